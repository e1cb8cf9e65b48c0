// The rows that edit one number or one switch: loop lengths, warm-up, noise offset, icosphere
// subdivisions, ribbon lag and noise settings, path rotation lifetime and stagger, spawn delay and
// single-shot decay, and the checkboxes of area filling, grid spawning, relative position and angle,
// orientation, sprite wrapping, ribbon noise and lag, colours and the spawn ratio. Each draws one
// undoable widget (a few draw two), shows its tooltip and returns its rectangle.
#include <stdio.h>

#include "interface/labels.h"
#include "platform/update_rate.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

// A row passes a pointer to the stored value, the descriptor that owns the edit and a text key to
// a property widget, which works through context.edit. The rectangle and the tooltip both refer to
// the widget drawn last, so they are taken directly after it; float_row and flag_row keep that
// order for the rows built on them. Rows with an unsigned value, a disabled state with its own
// tooltip, or a label of their own call the widget directly and keep the order themselves. The
// spawn delay and decay time rows also use float_row's result to refresh the effect's cached
// lifetime. This constant, 2 to the power 31, is the upper bound for drags with no practical
// maximum.
static constexpr float kNoLimit = 2147483648.0f;

// A float drag of the row; true when it recorded a revision.
static bool float_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* label,
                      float* value, float speed, float min, float max, const char* format, const char* name, EditorToolTip tooltip,
                      ImRect* rect) {
    // The width applies to the next widget, so it has to be set before the drag is drawn.
    SetRowItemWidth(context.properties, kDragWidth);
    // The pointer is to the live field, so code after the call reads the value as this frame left
    // it. The key names the field within the descriptor and has to belong to the same field as the
    // pointer.
    const bool recorded = DragFloatProperty(context.edit, descriptor, key, MakeRowLabel(row, label).c_str(), value, speed, min,
                                            max, format, name);
    *rect = LastItemRect();
    // Without the force argument this tooltip is not shown while the row is disabled; rows that
    // can be disabled supply another one for that state.
    RowToolTip(tooltip);
    return recorded;
}

// A checkbox of the row on one flag; true when its click was processed.
static bool flag_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* descriptor, const char* key, const char* label,
                     uint32_t* flags, uint32_t flag, const char* name, EditorToolTip tooltip, ImRect* rect) {
    // The flag must belong to the word that `flags` points to. The rows use several words (state,
    // property, ribbon and path flags), and a constant from one set applied to another would
    // switch an unrelated bit.
    const bool changed = CheckboxFlagProperty(context.edit, descriptor, key, MakeRowLabel(row, label).c_str(), flags, flag, name);
    *rect = LastItemRect();
    RowToolTip(tooltip);
    return changed;
}

// Called when an edit to an emitter has changed how long the effect runs. The result goes into the
// selection's preview_effect_lifetime, which keeps its old value until this runs again. A null
// effect leaves it untouched.
void UpdateEffectLifetime(PropertyContext& context, vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    // The lifetime is measured in steps of the current update interval. An interval that is zero
    // or negative falls back to one sixtieth of a second, 1000 / 60 or about 16.67 ms, so the step
    // passed on is above zero.
    const float step = context.update_rate->update_interval_ms > 0.0f ? context.update_rate->update_interval_ms : 1000.0f / 60.0f;
    context.edit.selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, step);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Number rows
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EffectLoopLength) {
    ImRect rect;
    // The emitter's loop length row uses this same key; the descriptor passed with it is what
    // tells the two edits apart.
    float_row(row, context, effect, "loop_length", "Effect Loop Length (millisecs)", &effect->common.loop_length, 1.0f, 0.0f, kNoLimit,
              "%.0f", "", ToolTip_EffectLoopLength, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EffectWarmUp) {
    ImRect rect;
    float_row(row, context, effect, "warmup_time", "Warm Up Time (millisecs)", &effect->warmup_time, 1.0f, 0.0f, kNoLimit, "%.0f", "",
              ToolTip_WarmUpTime, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EffectBaseNoiseOffset) {
    ImRect rect;
    float_row(row, context, effect, "noise_base_offset_range", "Base Noise Offset Range", &effect->noise_base_offset_range, 0.01f, 0.0f,
              kNoLimit, "%.2f", "", ToolTip_NoiseBaseOffsetRange, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterLoopLength) {
    ImRect rect;
    float_row(row, context, emitter, "loop_length", "Loop Length (millisecs)", &emitter->common.loop_length, 1.0f, 0.0f, kNoLimit, "%.0f", "",
              ToolTip_EmissionLoopLength, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterIcoSphereSubDivisions) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    ImRect rect;
    float_row(row, context, emitter, "grid_rows", "Icosphere Sub Divisions", &shared->grid_rows, 0.0f, 1.0f, 5.0f, "%.0f",
              "icoshere sub-divisions", ToolTip_EmissionIcosphere, &rect);
    // This runs on each frame the row is drawn, after the drag has written its value, so 7 becomes
    // 5 before the row returns. It limits the upper end only.
    if (shared->grid_rows > 5.0f) shared->grid_rows = 5.0f; // typed input can pass the drag's range
    return rect;
}

// The ribbon settings' float rows.
static ImRect ribbon_float_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* ribbon, const char* key, const char* label,
                               float vyr_ribbon_emitter_properties_s::*member, float speed, float max, const char* format, EditorToolTip tooltip) {
    // The values live in the ribbon's own properties rather than in the descriptor, so they are
    // looked up here and the member pointer picks the field. The lower bound is 0 for each row
    // using this helper; the caller chooses the upper one.
    vyr_ribbon_emitter_properties_s* properties = vyr_GetRibbonEmitterProperties(ribbon);
    ImRect rect;
    float_row(row, context, ribbon, key, label, &(properties->*member), speed, 0.0f, max, format, "", tooltip, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonLagTime) {
    // The value is in milliseconds, so the drag's range ends at two seconds.
    return ribbon_float_row(row, context, emitter, "ribbon_lag_time", "Lag Time", &vyr_ribbon_emitter_properties_s::ribbon_lag_time, 1.0f, 2000.0f,
                            "%.0fms", ToolTip_RibbonLagTime);
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseFrequency) {
    return ribbon_float_row(row, context, emitter, "ribbon_noise_frequency", "Noise Frequency",
                            &vyr_ribbon_emitter_properties_s::ribbon_noise_frequency, 0.05f, 256.0f, "%.2f", ToolTip_RibbonNoiseFrequency);
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseSpeed) {
    return ribbon_float_row(row, context, emitter, "ribbon_noise_speed", "Noise Speed", &vyr_ribbon_emitter_properties_s::ribbon_noise_speed,
                            0.05f, 256.0f, "%.2f", ToolTip_RibbonNoiseSpeed);
}

VYR_PROPERTY_DRAW_FN(RibbonNoisePhaseRange) {
    // The phase range may go up to 1024, while the frequency, speed and lock rate rows stop at
    // 256.
    return ribbon_float_row(row, context, emitter, "ribbon_noise_phase_range", "Noise Phase Range",
                            &vyr_ribbon_emitter_properties_s::ribbon_noise_phase_range, 0.05f, 1024.0f, "%.2f", ToolTip_RibbonNoisePhaseRange);
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseLockRate) {
    return ribbon_float_row(row, context, emitter, "ribbon_noise_lock_rate", "Noise Lock Rate",
                            &vyr_ribbon_emitter_properties_s::ribbon_noise_lock_rate, 0.05f, 256.0f, "%.2f", ToolTip_RibbonNoiseLockRate);
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseOctaves) {
    // The octave count is an unsigned integer, which float_row cannot edit, so the row repeats its
    // steps: width, drag, rectangle, tooltip. The drag runs from 1 to 4, so it does not offer zero
    // octaves.
    vyr_ribbon_emitter_properties_s* properties = vyr_GetRibbonEmitterProperties(emitter);
    SetRowItemWidth(context.properties, kDragWidth);
    DragUIntProperty(context.edit, emitter, "ribbon_noise_octaves", MakeRowLabel(row, "Noise Octaves").c_str(),
                     &properties->ribbon_noise_octaves, 0.05f, 1, 4, "");
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_RibbonNoiseOctaves);
    return rect;
}

// A float of the emitter's path, recorded on the emitter.
static ImRect path_float_row(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path,
                             const char* key, const char* label, float vyr_emitter_path_s::*member, EditorToolTip tooltip) {
    // RowPath picks the path passed in, or the emitter's first path when none was passed. If there
    // is neither, no widget is drawn and the caller gets an empty rectangle. The value belongs to
    // the path, but the edit is recorded on the emitter, so the key has to be one the emitter
    // knows.
    vyr_emitter_path_s* edited = RowPath(emitter, path);
    ImRect rect;
    if (edited) float_row(row, context, emitter, key, label, &(edited->*member), 1.0f, 0.0f, 9999999.0f, "%.3f", "", tooltip, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationCycleLength) {
    return path_float_row(row, context, emitter, path, "path_rotation_lifetime", "Rotation Lifetime", &vyr_emitter_path_s::path_rotation_lifetime,
                          ToolTip_PathRotationLifetime);
}

VYR_PROPERTY_DRAW_FN(PathRotationStagger) {
    return path_float_row(row, context, emitter, path, "path_rotation_stagger", "Rotation Stagger", &vyr_emitter_path_s::path_rotation_stagger,
                          ToolTip_PathStagger);
}

VYR_PROPERTY_DRAW_FN(EmitterDelaySpawning) {
    ImRect rect;
    // The delay moves the end of the effect, so the cached lifetime is refreshed once float_row
    // reports a recorded revision. Frames of a drag that record nothing leave the lifetime as it
    // was. The edit goes to the emitter, while the lifetime is that of the whole effect.
    if (float_row(row, context, emitter, "delay_spawning", "Delay Spawning (millisecs)", &emitter->common.delay_spawning, 1.0f, 0.0f, kNoLimit,
                  "%.0f", "", ToolTip_EmissionSpawnDelay, &rect)) {
        UpdateEffectLifetime(context, effect);
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterSingleDecayTime) {
    ImRect rect;
    // The drag's range starts at 1 ms instead of 0, unlike the other millisecond rows here. A
    // recorded change also refreshes the effect's lifetime, as it does for the spawn delay.
    if (float_row(row, context, emitter, "single_decay_time", "Decay Time (millisecs)", &vyr_GetSharedProperties(emitter)->single_decay_time,
                  1.0f, 1.0f, kNoLimit, "%.0f", "", ToolTip_DecayTime, &rect)) {
        UpdateEffectLifetime(context, effect);
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterSingleDecayShape) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    ImRect rect;
    float_row(row, context, emitter, "single_decay_shape", "Decay Shape", &shared->single_decay_shape, 0.01f, 0.0f, 8.0f, "%.2f", "",
              ToolTip_DecayShape, &rect);
    float samples[32];
    // Sampled after the drag, so the plot follows the value in the same frame. A shape of 1 gives
    // a straight line from 1 down to 0. A shape of 2 sags below it: sample 16 is (15 / 31)
    // squared, about 0.23 instead of 0.48.
    DecayShapeSamples(shared->single_decay_shape, samples);
    // An interface scale that is not above 0 counts as 1, so the plot keeps a visible size: 150 by
    // 40 at scale 1, 225 by 60 at scale 1.5.
    const float scale = context.properties->ui_scale > 0.0f ? context.properties->ui_scale : 1.0f;
    // The fixed range of 0 to 1 stops the plot from scaling itself to the samples, so curves of
    // different shapes can be compared by height.
    ImGui::PlotLines("##decay_shape_preview", samples, 32, 0, nullptr, 0.0f, 1.0f, ImVec2(150.0f * scale, 40.0f * scale));
    // The row consists of the drag and the plot below it, so the returned rectangle covers both.
    return SpanRects(rect, LastItemRect());
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Checkbox rows
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterFillArea) {
    ImRect rect;
    flag_row(row, context, emitter, "fill_area", "Fill Area", &emitter->common.state_flags, VYR_STATE_FILL_AREA, "", ToolTip_EmissionFillArea, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterIcoSphereSpawnRandomly) {
    ImRect rect;
    // The grid spawn row edits the same bit under the same key, so a change made in either shows
    // in both.
    flag_row(row, context, emitter, "grid_spawn_random", "Spawn Randomly", &emitter->common.state_flags, VYR_STATE_GRID_SPAWN_RANDOM, "",
             ToolTip_EmissionGridRandom, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterUniformDistribution) {
    ImRect rect;
    flag_row(row, context, emitter, "uniform_distribution", "Even Distribution", &emitter->common.state_flags, VYR_STATE_UNIFORM_DISTRIBUTION, "",
             ToolTip_EmissionUniformDistribution, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterOpenEndedArea) {
    ImRect rect;
    flag_row(row, context, emitter, "area_open_ends", "Open Ended Area", &emitter->common.property_flags, VYR_PROPERTY_AREA_OPEN_ENDS,
             "open ended area", ToolTip_EmissionOpenEnds, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterRelativeAngle) {
    ImRect rect;
    flag_row(row, context, emitter, "relative_angle", "Relative Angle", &emitter->common.property_flags, VYR_PROPERTY_RELATIVE_ANGLE,
             "relative angle", ToolTip_RelativeAngle, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterOrientToCamera) {
    ImRect rect;
    flag_row(row, context, emitter, "orient_to_camera", "Orient to Camera on Creation", &emitter->common.property_flags,
             VYR_PROPERTY_ORIENT_TO_CAMERA, "orient to camera", ToolTip_FaceCameraOnce, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterWrapSpriteInAnimation) {
    ImRect rect;
    flag_row(row, context, emitter, "wrap_single_sprite", "Wrap Sprite", &emitter->common.property_flags, VYR_PROPERTY_WRAP_SINGLE_SPRITE, "",
             ToolTip_WrapSingleSprite, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonOrientToSurfaceNormal) {
    ImRect rect;
    // The switch is a bit in the descriptor's own ribbon_flags, not in the ribbon properties that
    // hold the ribbon's numbers.
    flag_row(row, context, emitter, "ribbon_orient_to_surface_normal", "Orient to Surface Normal", &emitter->ribbon_flags,
             VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL, "", ToolTip_EmissionRibbonSurfaceNormal, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonNoiseEnable) {
    ImRect rect;
    // Only the bit changes here. The noise frequency, speed and other settings are separate
    // fields, which this row leaves as they are when noise is switched off.
    flag_row(row, context, emitter, "ribbon_noise", "Enable Noise", &emitter->ribbon_flags, VYR_RIBBON_NOISE, "", ToolTip_RibbonNoise, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(ParticleRandomColor) {
    ImRect rect;
    flag_row(row, context, emitter, "random_color", "Random Colour from Gradient", &emitter->common.state_flags, VYR_STATE_RANDOM_COLOR, "",
             ToolTip_OvertimeRandomColour, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(ParticleGlobalHueExclude) {
    ImRect rect;
    flag_row(row, context, emitter, "exclude_from_global_hue", "Exclude from Global Hue Adjustments", &emitter->common.state_flags,
             VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE, "", ToolTip_OvertimeExcludeFromHueAdjustments, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationRangeType) {
    vyr_emitter_path_s* edited = RowPath(emitter, path);
    // Without a path there is no flag word to edit, so nothing is drawn and the rectangle is
    // empty.
    if (!edited) return ImRect();
    SetRowItemWidth(context.properties, kDragWidth);
    ImRect rect;
    flag_row(row, context, emitter, "path_rotation_range_yaw_only", "Rotation Range on Y Axis Only", &edited->flags,
             VYR_PATH_ROTATION_RANGE_YAW_ONLY, "", ToolTip_PathRotateAboutYOnly, &rect);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterGridSpawnTypeEmission) {
    // Random spawning makes the direction irrelevant, so the first checkbox is disabled while this
    // bit is set. The bit is read once, which keeps BeginDisabled and EndDisabled paired. A click
    // on "Spawn Randomly" further down therefore greys the first checkbox from the next frame on.
    const bool random = emitter->common.state_flags & VYR_STATE_GRID_SPAWN_RANDOM;
    if (random) ImGui::BeginDisabled();
    ImRect first;
    flag_row(row, context, emitter, "grid_spawn_clockwise", "Reverse Spawn Direction", &emitter->common.state_flags, VYR_STATE_GRID_SPAWN_CLOCKWISE,
             "", ToolTip_EmissionGridClockwise, &first);
    // Disabling ends before the second checkbox, which must stay usable because it is the way to
    // turn random spawning off again.
    if (random) ImGui::EndDisabled();
    ImGui::SameLine();
    ImRect second;
    flag_row(row, context, emitter, "grid_spawn_random", "Spawn Randomly", &emitter->common.state_flags, VYR_STATE_GRID_SPAWN_RANDOM, "",
             ToolTip_EmissionGridRandom, &second);
    return SpanRects(first, second);
}

// Whether the descriptor's parent is an effect that spawns at the game's own locations.
static bool parent_spawns_at_user_locations(const vyr_effect_descriptor_s* descriptor) {
    // Only the direct parent is looked at. A descriptor without a parent, or with one that is not
    // an effect, gives false; the type is tested before effect_flags is read.
    const vyr_effect_descriptor_s* parent = descriptor->parent;
    return parent && parent->type == vyr_type_effect && (parent->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS);
}

VYR_PROPERTY_DRAW_FN(RibbonRelativePosition) {
    // Disabling only blocks the checkbox. The stored bit is not changed, so the earlier choice is
    // still there when the effect stops using user spawn locations.
    const bool disabled = parent_spawns_at_user_locations(emitter);
    if (disabled) ImGui::BeginDisabled();
    const bool processed = CheckboxFlagProperty(context.edit, emitter, "relative_position",
                                                MakeRowLabel(row, "Relative Position").c_str(), &emitter->common.state_flags,
                                                VYR_STATE_RELATIVE_POSITION, "");
    (void)processed;
    const ImRect rect = LastItemRect();
    if (disabled) ImGui::EndDisabled();
    // At most one of the two tooltips shows: this one needs the disabled state, and the plain one
    // below is not forced, so it stays hidden while the checkbox is disabled.
    ShowToolTipIfDisabled(ToolTip_RibbonLagIgnoredAtUserSpawnLocations, disabled);
    // The next row ("Orient to Camera on Creation") starts a line of its own: beside this one its
    // label would run past the panel's edge.
    RowToolTip(ToolTip_RelativePosition);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonLagEnable) {
    EditorToolTip reason = kNoToolTip; // lag is available
    // The order of the tests decides which reason is shown. At user spawn locations the relative
    // position checkbox is disabled too, so telling the user to switch it on would not help; that
    // reason is given only when the parent does not block lag. For example, with user locations
    // set and relative position off, the tooltip is the one about user locations.
    if (parent_spawns_at_user_locations(emitter)) reason = ToolTip_RibbonLagIgnoredAtUserSpawnLocations;
    else if (!(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION)) reason = ToolTip_RibbonLagNeedsRelativePosition;
    const bool disabled = reason != kNoToolTip;
    if (disabled) ImGui::BeginDisabled();
    CheckboxFlagProperty(context.edit, emitter, "ribbon_lag", MakeRowLabel(row, "Enable Lag").c_str(), &emitter->ribbon_flags,
                         VYR_RIBBON_LAG, "");
    const ImRect rect = LastItemRect();
    if (disabled) ImGui::EndDisabled();
    RowToolTip(ToolTip_RibbonLag);
    // `reason` is kNoToolTip when lag is available, but `disabled` is then false and nothing is
    // shown for it.
    ShowToolTipIfDisabled(reason, disabled);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterRelativePosition) {
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    const uint32_t flags = emitter->common.property_flags;
    // Both parts are needed: a line or path emission type, and edge traversal or use as a
    // trajectory. A traversal bit still set on an emitter of another type does not lock the
    // checkbox.
    const bool follows_path = (type == vyr_emission_line || type == vyr_emission_path) &&
                              (flags & (VYR_PROPERTY_EDGE_TRAVERSAL | VYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
    const bool other = type == vyr_emission_other_emitter;
    if (follows_path || other) DisableNext();
    CheckboxFlagProperty(context.edit, emitter, "relative_position", MakeRowLabel(row, "Relative Position").c_str(),
                         &emitter->common.state_flags, VYR_STATE_RELATIVE_POSITION, "");
    const ImRect rect = LastItemRect();
    if (follows_path || other) EndDisable();
    // The first two cases cannot both hold, since they need different emission types. Their
    // tooltips must be shown over a disabled widget, hence the force argument and
    // ShowToolTipIfDisabled; the last case is the enabled checkbox and needs neither.
    if (follows_path) RowToolTip(ToolTip_RelativePositionForcedByTraversal, true);
    else if (other) ShowToolTipIfDisabled(ToolTip_RelativePositionOtherEmitterNote, true);
    else RowToolTip(ToolTip_RelativePosition);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterBaseSpawnRateOnAreaSize) {
    ImGui::Spacing();
    const ImRect spacing = LastItemRect();
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    const bool single = emitter->common.state_flags & VYR_STATE_SINGLE;
    const char* label = "Base spawn amount on area size";
    EditorToolTip tooltip = ToolTip_EmissionSpawnRatio;
    // One stored bit serves three meanings, chosen by emission type: area size, particles of a
    // source emitter, or ribbons of a source ribbon emitter. Only the label and tooltip differ, so
    // the setting carries over when the emission type changes.
    if (type == vyr_emission_other_emitter || type == vyr_emission_spawn_on_ribbon) {
        // A single-shot emitter that spawns from another emitter or on ribbons gets no checkbox;
        // with other emission types, single-shot emitters still show it.
        if (single) return spacing;
        label = type == vyr_emission_other_emitter ? "Multiply spawn rate by particles in source emitter"
                                                   : "Multiply spawn rate by number of ribbons in source ribbon emitter";
        tooltip = ToolTip_EmissionAmountBySourceParticles;
    }
    // The area-size label's search variant ends in "###search", as stored layouts and links know it.
    char text[128];
    // The tooltip doubles as the marker for the area-size case, because the source branch above
    // replaces it.
    const bool area = tooltip == ToolTip_EmissionSpawnRatio;
    // MakeRowLabel is not used because it would append "##search" to every label. In Dear ImGui,
    // "###" makes the widget's identity depend only on what follows it, while "##" keeps the whole
    // text in the identity, so the two endings are not interchangeable. The longest label is 65
    // characters and the suffix at most 9, which fits the 128-byte buffer.
    snprintf(text, sizeof text, "%s%s", label, row->drawn_as_search_result ? (area ? "###search" : "##search") : "");
    CheckboxFlagProperty(context.edit, emitter, "use_spawn_ratio", text, &emitter->common.property_flags,
                         VYR_PROPERTY_USE_SPAWN_RATIO, "");
    const ImRect rect = LastItemRect();
    RowToolTip(tooltip);
    return rect;
}

} // namespace vyr_editor

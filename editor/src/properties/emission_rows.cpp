// The rows that decide where and how many particles an emitter spawns: the emission type and the
// emitter it spawns from, the emission direction, grid emission, the single-shot amounts with their
// loops and decay, the spawn impulse, spawning over travelled distance, and the effect's switch to
// spawn at the game's own locations.
#include <stdio.h>

#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/name_tables.h"
#include "interface/widget_edits.h"
#include "paths/paths.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

// The emission types in the order the list offers them, with each item's tooltip.
static const uint32_t kEmissionTypeOrder[11] = {vyr_emission_point,    vyr_emission_area,      vyr_emission_line,
                                                vyr_emission_ellipse,  vyr_emission_disc,      vyr_emission_cylinder,
                                                vyr_emission_icosphere, vyr_emission_path,     vyr_emission_other_emitter,
                                                vyr_emission_spawn_on_ribbon, vyr_emission_user};
// Matched to kEmissionTypeOrder by index. A new type needs its entry at the same place in both
// arrays, and the 11 in the list's loop raised with them.
static const EditorToolTip kEmissionTypeToolTips[11] = {ToolTip_EmissionPoint,   ToolTip_EmissionArea,      ToolTip_EmissionLine,
                                                     ToolTip_EmissionEllipse, ToolTip_EmissionDisc,      ToolTip_EmissionCylinder,
                                                     ToolTip_EmissionIcosphere, ToolTip_EmissionPath,   ToolTip_EmissionOtherEmitter,
                                                     ToolTip_EmissionSpawnOnRibbon, ToolTip_EmissionUser};

// An unsigned drag applied and recorded when it is let go.
static ImRect uint_drag_row(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* key, const char* label, uint32_t* value,
                            const uint32_t* min, const uint32_t* max, ImGuiSliderFlags flags, vyr_change_tier tier) {
    SetRowItemWidth(context.properties, kDragWidth);
    // The drag moves a copy, so the property changes only through the edit. LastItemRect has to
    // follow the drag directly, while that is still the last item.
    uint32_t copy = *value;
    // Null limits leave the drag unbounded within the unsigned range; only the loop amount row
    // passes a range.
    ImGui::DragScalar(label, ImGuiDataType_U32, &copy, 1.0f, min, max, nullptr, flags);
    const ImRect rect = LastItemRect();
    const ValueText text = UIntText(copy);
    // Runs on every frame with the copy's current text. The tooltip is left to the caller here,
    // whereas float_drag_row draws its own.
    HandHeldEdit(context.edit, PropertyValueEditOf(emitter, key, text.c_str(), tier));
    return rect;
}

// A float drag applied and recorded when it is let go.
static ImRect float_drag_row(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* key, const char* label, float* value,
                             float speed, float min, float max, const char* format, ImGuiSliderFlags flags, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    float copy = *value;
    ImGui::DragFloat(label, &copy, speed, min, max, format, flags);
    const ImRect rect = LastItemRect();
    const ValueText text = FloatText(copy);
    // The tier is fixed for the float rows, which is why this helper takes no tier argument as the
    // unsigned one does.
    HandHeldEdit(context.edit, PropertyValueEditOf(emitter, key, text.c_str(), vyr_change_tier_restart_when_single));
    RowToolTip(tooltip);
    return rect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Emission type, direction and the paired emitter
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterEmissionType) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const uint32_t current = shared->emission_type;
    // A stored type past the last known one is looked up as the user type, and a type without a
    // name shows as "Point". Only the displayed text is affected; the stored value stays until
    // another type is chosen.
    const char* closed = NameOf(context.names->emission_type_names, current > vyr_emission_user ? vyr_emission_user : current);
    SetRowComboWidth(context.properties, kComboWidth, closed ? closed : "Point");
    const bool open = ImGui::BeginCombo(MakeRowLabel(row, "Emission Type").c_str(), closed ? closed : "Point");
    const ImRect rect = LastItemRect();
    // The choice is only noted while the list is drawn and applied after EndCombo, so the emitter
    // does not change type halfway through its own list.
    uint32_t chosen = VYR_NONE;
    if (open) {
        const bool source = emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE;
        for (uint32_t i = 0; i < 11; i++) {
            const uint32_t value = kEmissionTypeOrder[i];
            const char* name = NameOf(context.names->emission_type_names, value);
            if (!name) continue;
            // An emitter that others spawn from may not itself spawn from another. The item stays
            // visible but disabled, with a note saying why, instead of being left out.
            if (value == vyr_emission_other_emitter && source) {
                ImGui::TextDisabled("%s", name);
                RowToolTip(ToolTip_EmissionTypeSourceEmitterNote, true);
                continue;
            }
            const bool selected = value == current;
            if (ImGui::Selectable(name, selected)) chosen = value;
            RowToolTip(kEmissionTypeToolTips[i]);
            // Gives the current type the focus when the list opens, so keyboard movement starts
            // from it.
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Picking the type that is already set does nothing, so it leaves no empty revision and causes
    // no restart.
    if (chosen != VYR_NONE && chosen != current) {
        // Path and other emitter ask for a full restart; the remaining types use the tier that
        // restarts when single.
        const bool restart = chosen == vyr_emission_path || chosen == vyr_emission_other_emitter;
        const ValueText text = UIntText(chosen);
        // A Path emitter without a path gets one with the type, from the door (the stage reads the paths),
        // and the revision names it, so that redo gives the emitter the same path again.
        ApplyEdit(context.edit, PropertyValueEditOf(emitter, "emission_type", text.c_str(), restart ? vyr_change_tier_restart : vyr_change_tier_restart_when_single));
        // Has to come after ApplyEdit: the emitter may have been given its path by that very edit,
        // and reading `common.path` earlier would select the old value.
        if (chosen == vyr_emission_path) SetCurrentPathAttributes(context.edit.selection, emitter->common.path, emitter->common.second_path);
        // Types other than path and other emitter clear the path selection. Choosing other emitter
        // does neither, so the selection stays as it was.
        if (!restart) SetCurrentPathAttributes(context.edit.selection, VYR_NONE, VYR_NONE);
    }
    RowToolTip(ToolTip_EmissionType);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterEmissionDirection) {
    vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(emitter);
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    // On a line or a path, edge traversal or following the path as a trajectory disables the
    // choice of direction. The same flags on other emission types do not.
    const bool disabled = (type == vyr_emission_line || type == vyr_emission_path) &&
                          (emitter->common.property_flags & (VYR_PROPERTY_EDGE_TRAVERSAL | VYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
    const uint32_t current = properties->emission_direction;
    const bool surface = type == vyr_emission_ellipse || type == vyr_emission_cylinder || type == vyr_emission_icosphere || type == vyr_emission_disc;
    if (disabled) DisableNext();
    // Values above 10 are looked up as 10, which keeps the lookup in a fixed range. As the stored
    // value is shown even when the list leaves it out, the closed combo can display a direction
    // that is not offered for the current type.
    const char* closed = NameOf(context.names->emission_direction_names, current > 10 ? 10 : current);
    SetRowComboWidth(context.properties, kComboWidth, closed ? closed : "Unknown");
    const bool open = ImGui::BeginCombo(MakeRowLabel(row, "Emission Direction").c_str(), closed ? closed : "Unknown");
    const ImRect rect = LastItemRect();
    uint32_t chosen = VYR_NONE;
    if (open) {
        // Walks the enumeration's values from the first to the last inclusive, so a direction
        // added between the two is offered by itself once it has a name.
        for (uint32_t value = vyr_direction_inwards; value <= vyr_direction_path_gradient; value++) {
            // The surface direction is offered only for ellipse, cylinder, icosphere and disc.
            if (value == vyr_direction_surface && !surface) continue;
            // The path gradient is left out only when the emitter spawns from another emitter;
            // other emission types keep it, not just path.
            if (value == vyr_direction_path_gradient && type == vyr_emission_other_emitter) continue;
            const char* name = NameOf(context.names->emission_direction_names, value);
            if (!name) continue;
            const bool selected = value == current;
            if (ImGui::Selectable(name, selected)) chosen = value;
            RowToolTip(EmissionDirectionToolTip(value), true);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Closed before the edit and the tooltip, whichever way the list went, because DisableNext was
    // called under the same condition.
    if (disabled) EndDisable();
    if (chosen != VYR_NONE && chosen != current) {
        const ValueText text = UIntText(chosen);
        Edit edit = PropertyValueEditOf(emitter, "emission_direction", text.c_str(), vyr_change_tier_restart, "emission direction");
        // The property is written as a number, and its readable name travels with the edit as the
        // value's text.
        edit.value_override = NameOf(context.names->emission_direction_names, chosen);
        ApplyEdit(context.edit, edit);
    }
    if (disabled) RowToolTip(ToolTip_DirectionDisabledNote, true);
    else RowToolTip(ToolTip_EmissionDirection);
    return rect;
}

// What the two paired-emitter rows differ in: which siblings they offer and their texts.
struct PairedChoice {
    // Also decides two rules in the code below: only particle emitters are checked for spawning
    // from another emitter, and only they are greyed out for running on the GPU.
    uint32_t kind;           // vyr_type_emitter or vyr_type_ribbon_emitter
    const char* button_id;   // after the icon
    // Passed to both OpenPopup and BeginPopup. ImGui matches the two by this text at the same id
    // level, so they must stay identical.
    const char* popup;
    const char* none_text;
    EditorToolTip tooltip;
};

// Whether `child` may be chosen as the emitter `emitter` spawns from: a visible sibling of the kind,
// never the emitter itself, nor (for particle emitters) one that spawns from another emitter itself.
static bool offered(const PairedChoice& choice, const vyr_effect_descriptor_s* emitter, const vyr_effect_descriptor_s* child) {
    // The null test comes first because the rest reads `child`. The emitter is excluded by path
    // hash as well as by address, so another descriptor with the same hash is not offered either.
    if (!child || child->type != choice.kind || child->path_hash == emitter->path_hash || child == emitter || vyr_IsDescriptorHidden(child))
        return false;
    // A ribbon emitter needs nothing more; the check below is for particle emitters.
    if (choice.kind != vyr_type_emitter) return true;
    const vyr_shared_emitter_properties_s* other = vyr_GetSharedProperties((vyr_effect_descriptor_s*)child);
    // Prevents chains: if B already spawns from C, then A is not offered B. A child without shared
    // properties is not offered either.
    return other && other->emission_type != vyr_emission_other_emitter;
}

static ImRect paired_row(const PairedChoice& choice, vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect,
                         vyr_effect_descriptor_s* emitter) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    char button[48];
    // Gives for example the icon followed by "##otheremittersearch". The suffix keeps the button's
    // identity apart when the same row is also drawn among the search results.
    snprintf(button, sizeof button, "%s%s%s", kIconChooseEmitter, choice.button_id, row->drawn_as_search_result ? "search" : "");
    if (ImGui::Button(button)) ImGui::OpenPopup(choice.popup);
    // Saved before the popup is drawn, because afterwards the button is no longer the last item.
    const ImRect first = LastItemRect();
    RowToolTip(choice.tooltip);
    if (ImGui::BeginPopup(choice.popup)) {
        uint32_t listed = 0;
        for (vyr_effect_descriptor_s* child : effect->children) {
            if (!offered(choice, emitter, child)) continue;
            listed++;
            // A particle emitter on the GPU cannot be chosen, but it is listed greyed out with
            // "Run on GPU" beside it. It still counts as listed, so the text for an empty list
            // appears only when no sibling qualifies at all.
            const bool gpu = choice.kind == vyr_type_emitter && (child->common.property_flags & VYR_PROPERTY_RUN_ON_GPU);
            // The uid goes into the label so that two siblings with the same name do not share an
            // ImGui identity.
            const std::string label = MakeLabel(child->name.c_str(), child->uid, "##emitter_selector");
            // Choosing the emitter that is already paired is ignored, which avoids a needless
            // restart and revision.
            if (ImGui::MenuItem(label.c_str(), gpu ? "Run on GPU" : "", false, !gpu) && child->path_hash != shared->paired_emitter_hash) {
                // The door marks the chosen emitter a source, and the one spawned from before a source no more.
                char text[32];
                // The hash is passed as decimal text. A 64-bit value has at most 20 digits, so 32
                // characters hold it with its terminator.
                snprintf(text, sizeof text, "%llu", (unsigned long long)child->path_hash);
                ApplyPropertyValue(context.edit, emitter, "paired_emitter_hash", text, vyr_change_tier_restart);
            }
        }
        if (!listed) ImGui::TextDisabled("%s", choice.none_text);
        ImGui::EndPopup();
    }
    ImGui::SameLine(0, -1);
    vyr_library_s* library = context.edit.document->library;
    // The hash is tested before the lookup. With no library, or with a hash the library does not
    // know, the row shows "Choose Emitter", for the ribbon variant as well.
    const vyr_effect_descriptor_s* paired = library && vyr_IsValidEffectKey(library, shared->paired_emitter_hash)
                                                ? vyr_GetLibraryEffectByKey(library, shared->paired_emitter_hash)
                                                : nullptr;
    ImGui::TextUnformatted(paired ? paired->name.c_str() : "Choose Emitter");
    return SpanRects(first, LastItemRect());
}

VYR_PROPERTY_DRAW_FN(PairedEmitter) {
    // The button identity and the popup name differ from those of the ribbon row, so the two rows
    // cannot open each other's popup.
    static const PairedChoice kChoice = {vyr_type_emitter, "##otheremitter", "Choose Emitter",
                                         "There are no other particle emitters to select in this effect", ToolTip_EmissionOtherEmitter};
    return paired_row(kChoice, row, context, effect, emitter);
}

VYR_PROPERTY_DRAW_FN(PairedRibbonEmitter) {
    static const PairedChoice kChoice = {vyr_type_ribbon_emitter, "##otherribbon", "Choose Ribbon Emitter",
                                         "There are no ribbons to select in this effect", ToolTip_EmissionSpawnOnRibbon};
    return paired_row(kChoice, row, context, effect, emitter);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Grid emission and the spawn amounts
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterGridEmission) {
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    const bool filled = emitter->common.state_flags & VYR_STATE_FILL_AREA;
    // Ellipse, icosphere and a filled cylinder have no grid checkbox. Returning an empty rectangle
    // leaves the row out, while the stored flag is kept as it is.
    if (type == vyr_emission_ellipse || type == vyr_emission_icosphere || (type == vyr_emission_cylinder && filled)) return ImRect();
    // On a path the checkbox continues the line of whatever was drawn just before it, so this row
    // depends on the order in which the rows are drawn.
    if (type == vyr_emission_path) ImGui::SameLine(0, -1);
    CheckboxFlagProperty(context.edit, emitter, "spawn_on_grid", MakeRowLabel(row, "Grid Emission").c_str(),
                         &emitter->common.state_flags, VYR_STATE_SPAWN_ON_GRID, "");
    const ImRect rect = LastItemRect();
    RowToolTip(type == vyr_emission_path ? ToolTip_EmissionSpawnPathNodes : ToolTip_EmissionSpawnGrid);
    return rect;
}

// Whether the spawn amount is drawn in grid mode (the amount can be matched to the grid's points).
static bool spawn_amount_in_grid_mode(const vyr_effect_descriptor_s* emitter, uint32_t type) {
    // Grid mode needs the flag itself, whatever the type. This list is wider than the checkbox
    // row's: ellipse and icosphere count here although their checkbox is not drawn, so a flag set
    // under another type still takes effect.
    if (!(emitter->common.state_flags & VYR_STATE_SPAWN_ON_GRID)) return false;
    if (type == vyr_emission_area || type == vyr_emission_ellipse || type == vyr_emission_line || type == vyr_emission_icosphere) return true;
    // Cylinder and disc count only while unfilled. The types named in neither test, path among
    // them, are not in grid mode.
    return (type == vyr_emission_cylinder || type == vyr_emission_disc) && !(emitter->common.state_flags & VYR_STATE_FILL_AREA);
}

VYR_PROPERTY_DRAW_FN(EmitterSpawnAmount) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    ImRect first;
    bool first_set = false;
    if (spawn_amount_in_grid_mode(emitter, shared->emission_type)) {
        CheckboxFlagProperty(context.edit, emitter, "match_amount_to_grid_points",
                             MakeRowLabel(row, "Match Amount to Grid Points").c_str(), &emitter->common.property_flags,
                             VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS, "");
        first = LastItemRect();
        first_set = true;
        RowToolTip(ToolTip_Single);
    }
    ImRect last;
    // Read after the checkbox above, not before it. `first_set` is tested as well because a match
    // flag left over from another type must not lock the amount outside grid mode.
    if (first_set && (emitter->common.property_flags & VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS)) {
        uint32_t shown = MatchedGridAmount(emitter); // a copy: what the grid spawns, not editable
        // Only this drag is disabled. It works on a local copy and is followed by no edit, so the
        // stored spawn_amount is untouched and shows again once matching is switched off.
        DisableNext();
        SetRowItemWidth(context.properties, kDragWidth);
        ImGui::DragScalar("Spawn Amount", ImGuiDataType_U32, &shown, 1.0f);
        EndDisable();
        last = LastItemRect();
    } else {
        last = uint_drag_row(context, emitter, "spawn_amount", "Spawn Amount", &shared->spawn_amount, nullptr, nullptr, 0, vyr_change_tier_restart);
        RowToolTip(ToolTip_SingleAmount);
    }
    // The amount graph belongs to the effect, not to the emitter. Any maximum other than exactly 1
    // brings up the note, so 0.5 does as well as 2.
    const vyr_graph_s* global_amount = FindDescriptorGraph(context.edit.tables, effect, vyr_graph_global_amount);
    if (global_amount && vyr_GetGraphMaxValue(global_amount) != 1.0f) {
        ImGui::SameLine(0, -1);
        ImGui::TextUnformatted(kIconAmountNote);
        RowToolTip(ToolTip_SpawnAmountGlobalNote, true);
        // Moves the end of the row to the icon, so that the returned rectangle includes it.
        last = LastItemRect();
    }
    // Without the checkbox there is no first rectangle, and the span is then just the last item.
    return SpanRects(first_set ? first : last, last);
}

VYR_PROPERTY_DRAW_FN(EmitterSpawnAmountVariation) {
    const ImRect rect = uint_drag_row(context, emitter, "spawn_amount_variation", "Spawn Amount Variation",
                                      &vyr_GetSharedProperties(emitter)->spawn_amount_variation, nullptr, nullptr, 0, vyr_change_tier_restart);
    RowToolTip(ToolTip_SingleAmountVariation);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterSingleSpawn) {
    const bool processed = CheckboxFlagProperty(context.edit, emitter, "single", MakeRowLabel(row, "Single").c_str(),
                                                &emitter->common.state_flags, VYR_STATE_SINGLE, "");
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_Single);
    // Sprite wrapping goes together with Single. The flag is read after the checkbox was
    // processed, so this runs only when Single has just been switched off, not on.
    if (processed && !(emitter->common.state_flags & VYR_STATE_SINGLE) && (emitter->common.property_flags & VYR_PROPERTY_WRAP_SINGLE_SPRITE)) {
        // An edit of its own, separate from the checkbox's, with the tier looked up by the
        // property's key. The decay row below puts the same clearing into its one revision
        // instead.
        ApplyPropertyValue(context.edit, emitter, "wrap_single_sprite", "0", GetPropertyChangeTier(context.edit.tables, "wrap_single_sprite"));
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterSingleLoopAmount) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    // A decay fixes the loop amount at 1 and a switch to the GPU rules it out, so in either case
    // the value is shown but cannot be changed.
    const bool disabled = shared->single_decay_amount != 0 || (emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU);
    // DragScalar takes its limits by pointer and reads them as the drag's data type, so both must
    // be uint32_t. With AlwaysClamp a typed 300 becomes 255.
    static const uint32_t kMin = 0, kMax = 255;
    if (disabled) DisableNext();
    const ImRect rect = uint_drag_row(context, emitter, "single_shot_limit", "Single Loop Amount", &shared->single_shot_limit, &kMin, &kMax,
                                      ImGuiSliderFlags_AlwaysClamp, vyr_change_tier_restart_when_single);
    if (disabled) EndDisable();
    RowToolTip(ToolTip_SingleLoopAmount, disabled);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterSingleDecayAmount) {
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    SetRowItemWidth(context.properties, kDragWidth);
    uint32_t amount = shared->single_decay_amount;
    ImGui::DragScalar(MakeRowLabel(row, "Decay Amount").c_str(), ImGuiDataType_U32, &amount, 1.0f);
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_DecayAmount);
    // A decay spawns one loop: the loop amount becomes 1 and sprite wrapping goes, in the same revision.
    const bool decays = ImGui::IsItemDeactivatedAfterEdit() && amount != 0;
    // Skipped when the limit is already 1, so the revision does not list a property that stays the
    // same.
    const bool limit_changed = decays && shared->single_shot_limit != 1;
    const bool wrap_cleared = decays && emitter->type == vyr_type_emitter && (emitter->common.property_flags & VYR_PROPERTY_WRAP_SINGLE_SPRITE);
    char text[16];
    snprintf(text, sizeof text, "%u", amount);
    const char* keys[3] = {"single_decay_amount"};
    const char* values[3] = {text};
    uint32_t count = 1;
    // The key goes in before `count++` on the value, so both land in the same slot. Releasing at
    // 20 with a limit of 0 and wrapping on gives three pairs: decay 20, limit 1, wrap 0. With
    // wrapping alone to clear, it takes slot 1 and the count is 2.
    if (limit_changed) keys[count] = "single_shot_limit", values[count++] = "1";
    if (wrap_cleared) keys[count] = "wrap_single_sprite", values[count++] = "0";
    const bool released =
        HandHeldEdit(context.edit, PropertiesValueEditOf(emitter, vyr_change_tier_restart, keys, values, count, "single decay amount", text));
    // Waits for the release, after the edit has been handed over, so that the lifetime is worked
    // out once per drag and not on each frame.
    if (released) UpdateEffectLifetime(context, effect);
    return rect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Impulse, distance and user locations
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterSpawnDistanceSpacing) {
    float* value = &vyr_GetParticleEmitterProperties(emitter)->spawn_distance_spacing;
    // The format follows the stored value: at 0 the field reads "Off", because a format without a
    // % is displayed as plain text. No clamp flag is passed, so the limits bind dragging but not a
    // typed value.
    return float_drag_row(context, emitter, "spawn_distance_spacing", MakeRowLabel(row, "Spawn Distance Spacing##base").c_str(), value, 0.001f,
                          0.0f, 99999.0f, *value > 0.0f ? "%.3f" : "Off", 0, ToolTip_EmitterSpawnDistance);
}

VYR_PROPERTY_DRAW_FN(EmitterSpawnDistanceMaxRate) {
    float* value = &vyr_GetParticleEmitterProperties(emitter)->spawn_distance_max_rate;
    const float min = (emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU) ? 1.0f : 0.0f;
    // A GPU emitter needs a rate of at least 1. A lower stored value, such as 0, is raised in
    // place as the row is drawn, not through an edit, so the drag starts inside its range.
    if (*value < min) *value = min;
    // "No limit" stands for 0 and can therefore appear only off the GPU, where the minimum is 0.
    // AlwaysClamp holds typed values to the same minimum.
    return float_drag_row(context, emitter, "spawn_distance_max_rate", MakeRowLabel(row, "Spawn Distance Max Rate##base").c_str(), value, 1.0f,
                          min, 99999.0f, *value > 0.0f ? "%.1f/s" : "No limit", ImGuiSliderFlags_AlwaysClamp, ToolTip_EmitterSpawnDistanceMaximumRate);
}

VYR_PROPERTY_DRAW_FN(ParticleSpawnImpulse) {
    // The impulse may be negative, unlike its variation below, which starts at 0.
    return float_drag_row(context, emitter, "spawn_impulse", MakeRowLabel(row, "Spawn Impulse##base").c_str(),
                          &vyr_GetParticleEmitterProperties(emitter)->spawn_impulse, 0.01f, -99999.0f, 99999.0f, "%.2f", 0, ToolTip_EmitterSpawnImpulse);
}

VYR_PROPERTY_DRAW_FN(ParticleSpawnImpulseVariation) {
    return float_drag_row(context, emitter, "spawn_impulse_variation", MakeRowLabel(row, "Spawn Impulse Variation##base").c_str(),
                          &vyr_GetParticleEmitterProperties(emitter)->spawn_impulse_variation, 0.01f, 0.0f, 99999.0f, "%.2f", 0, ToolTip_EmitterSpawnImpulseVariation);
}

VYR_PROPERTY_DRAW_FN(EffectUserSpawnLocations) {
    // Restrictions are worked out only for a descriptor of the effect type; for any other type the
    // test stops early and the checkbox stays enabled.
    const bool disabled = effect->type == vyr_type_effect && (EffectRestrictions(effect) & EffectNote_GpuSpawnsAtUserLocations);
    if (disabled) ImGui::BeginDisabled();
    // Edits the effect and its own flags, not the emitter's, although the row is drawn through the
    // same kind of function as the emitter rows.
    CheckboxFlagProperty(context.edit, effect, "user_spawn_locations", MakeRowLabel(row, "Spawn at User Locations").c_str(),
                         &effect->effect_flags, VYR_EFFECT_USER_SPAWN_LOCATIONS, "");
    const ImRect rect = LastItemRect();
    // Must be called under the same condition as BeginDisabled, since ImGui requires the two to be
    // paired. The rectangle is taken just before, while the checkbox is the last item.
    if (disabled) ImGui::EndDisabled();
    if (disabled) ShowToolTipIfDisabled(ToolTip_UserSpawnLocationsForcedByGpu, true);
    else RowToolTip(ToolTip_UserSpawnLocations);
    return rect;
}

} // namespace vyr_editor

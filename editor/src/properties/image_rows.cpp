// The rows that choose and place a particle's picture and orient it: the shape's thumbnail with its
// picker and the image handle dragged on it, the numeric image handle with its centre button, the
// animation options of an animated shape, the billboarding option with the vector aligned particles
// follow, and the roll angle of camera-facing particles; and the two offset rows that move the point
// an effect or an emitter is placed by.
#include <stdio.h>

#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/name_tables.h"
#include "interface/widget_edits.h"
#include "properties/row_widgets.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

// One shape size equals the side of the thumbnail, so the scaled side also converts mouse distance
// into handle units in EmitterImage.
static constexpr float kThumbnailSide = 100.0f;   // before the interface scale
static constexpr float kHandleLimit = 128.0f;     // an image handle stays within +-128 shape sizes

// Limits one coordinate: 150 becomes 128, -150 becomes -128 and 0.5 passes unchanged. The drag on
// the thumbnail needs it because the mouse can travel far outside the picture.
static float clamp_handle(float value) { return value < -kHandleLimit ? -kHandleLimit : value > kHandleLimit ? kHandleLimit : value; }

// The order matches handle[0] and handle[1]; ImageHandleEdit pairs keys and values by index.
static const char* const kImageHandleKeys[2] = {"image_handle_x", "image_handle_y"};

// The edit of a particle emitter's image handle to `handle`: the door writes both coordinates (which
// go to the GPU with the particle properties); finished, it is one revision of both. It points into
// itself, so it stays where it is made.
struct ImageHandleEdit {
    // The edit holds pointers into these buffers, so the whole object has to live until ApplyEdit
    // or HandHeldEdit has returned.
    char text[96];
    char coordinates[2][32];
    const char* values[2];
    Edit edit;

    // A handle of (0.5, 0.25) gives the text "0.500000, 0.250000" and the separate values
    // "0.500000" and "0.250000", one for each key.
    ImageHandleEdit(vyr_effect_descriptor_s* emitter, const float handle[2]) {
        snprintf(text, sizeof text, "%f, %f", (double)handle[0], (double)handle[1]);
        for (uint32_t i = 0; i < 2; i++) {
            snprintf(coordinates[i], sizeof coordinates[i], "%f", (double)handle[i]);
            values[i] = coordinates[i];
        }
        // The step and show fields keep their defaults here; move_image_handle overrides both to
        // turn the edit into a live one.
        edit.tier = vyr_change_tier_refresh;
        edit.descriptor = emitter;
        edit.record = EditRecord_Properties;
        edit.keys = kImageHandleKeys;
        edit.values = values;
        // Has to match the length of both kImageHandleKeys and values.
        edit.key_count = 2;
        edit.name = "image handle";
        // One string for the pair, next to the two separate values that belong to the keys.
        edit.value_override = text;
    }
    // A copy would keep pointing at the text and values of the object it came from, which dangle
    // once that object is gone. Declaring this also suppresses the implicit move.
    ImageHandleEdit(const ImageHandleEdit&) = delete;
};

// A finished or live edit of `key` of `descriptor` to the number `value`, which the door writes.
static Edit number_edit(vyr_effect_descriptor_s* descriptor, const char* key, vyr_change_tier tier, float value, char (&text)[32],
                        const char* name = "") {
    // The buffer belongs to the caller because the returned edit points at it: it must outlive the
    // edit's use. Taking the array by reference keeps sizeof at 32 instead of the size of a
    // pointer.
    snprintf(text, sizeof text, "%f", (double)value);
    Edit edit = PropertyEditOf(descriptor, key, tier, name);
    edit.value = text;
    return edit;
}

// One frame of the handle dragged on the thumbnail to `handle`: the door writes it, a live entry that
// takes the particle properties to the GPU and leaves the running preview as it is.
static void move_image_handle(PropertyContext& context, vyr_effect_descriptor_s* emitter, const vyr_gpu_particle_properties_s* gpu, const float handle[2]) {
    // A frame in which the handle equals the stored one makes no entry and leaves
    // image_handle_changed alone, so a press that never moves the handle records nothing on
    // release.
    if (gpu->image_handle_x == handle[0] && gpu->image_handle_y == handle[1]) return;
    ImageHandleEdit moved(emitter, handle);
    moved.edit.step = EditStep_Live;
    moved.edit.show = EditShow_None;
    ApplyEdit(context.edit, moved.edit);
    // EmitterImage reads this flag when the drag ends to decide whether a finished entry is due.
    context.properties->image_handle_changed = true;
}

// The frame of a shape the thumbnail shows: the start frame, or counted from the end when the
// animation plays in reverse; always one of the shape's frames.
static uint32_t thumbnail_frame(const vyr_effect_descriptor_s* emitter, uint32_t frame_count) {
    // Covers a count of 0 as well, for which frame_count - 1 below would wrap round to a huge
    // index.
    if (frame_count <= 1) return 0;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties((vyr_effect_descriptor_s*)emitter);
    float frame = shared ? shared->image_start_frame : 0.0f;
    // With an end frame of 15 and a start frame of 3, reverse play shows frame 12.
    if (emitter->common.state_flags & VYR_STATE_IMAGE_REVERSE_ANIMATION) frame = emitter->common.image_end_frame - frame;
    // Negative results become 0 before the conversion to an index, and a fraction is dropped: 3.7
    // gives frame 3.
    const int64_t whole = frame > 0.0f ? (int64_t)frame : 0;
    // The emitter's frame numbers may exceed the count passed in: frame 12 of a shape with 8
    // frames gives 7, its last one.
    return whole >= (int64_t)frame_count ? frame_count - 1 : (uint32_t)whole;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The particle shape and its handle
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterImage) {
    Properties* properties = context.properties;
    // Read before the thumbnail's button advances the layout: the drag further down needs the
    // position of the thumbnail's corner, not that of the next widget.
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 window = ImGui::GetWindowPos();
    const ImVec2 mouse = ImGui::GetMousePos();
    const ImVec2 scroll(ImGui::GetScrollX(), ImGui::GetScrollY());
    // A scale of zero or less counts as 1, which also keeps side above zero for the divisions that
    // turn mouse distance into a handle.
    const float scale = properties->ui_scale > 0.0f ? properties->ui_scale : 1.0f;
    const float side = kThumbnailSide * scale;
    // For other descriptor types gpu stays null below, so the picture and its picker are shown but
    // no handle is drawn or dragged.
    const bool particles = emitter->type == vyr_type_emitter;

    const vyr_image_data_s* image = emitter->common.image;
    // The count is stored as a float; a missing image or a count below 1 is treated as a single
    // frame.
    const uint32_t image_frames = image && image->frame_count >= 1.0f ? (uint32_t)image->frame_count : 1u;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const uint32_t shape_index = shared ? context.shapes->library_shapes.GetIndex(shared->image_hash) : VYR_NONE;
    // The bounds check turns an index outside the library into no shape, and the thumbnail then
    // falls back to an empty bordered square.
    const ParticleShape* shape = shape_index < context.shapes->library_shapes.data.size ? &context.shapes->library_shapes.data[shape_index] : nullptr;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // Reserves the square in the layout and takes the mouse press, so that dragging on the picture
    // does not drag the window. The picture itself goes through the draw list afterwards.
    ImGui::InvisibleButton("##particle_shape", ImVec2(side, side));
    const ImRect thumbnail = LastItemRect();
    // Kept now because ImGui's item queries refer to the last item, and the picker button soon
    // replaces the thumbnail as that item.
    const bool hovered = ImGui::IsItemHovered();
    vesk_atlas_region_t* region = nullptr;
    if (shape) {
        // The smaller count keeps the index inside frame_regions: a shape with 4 frames and an
        // image that claims 16 gives 4, so the thumbnail shows one of frames 0 to 3.
        const uint32_t frames = shape->frame_count < image_frames ? shape->frame_count : image_frames;
        region = shape->frame_regions ? &shape->frame_regions[thumbnail_frame(emitter, frames)] : shape->region;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A region without a bindless index has no picture to draw yet, so it gets the border too.
    if (region && region->image_bindless_index) draw->AddImage((ImTextureID)region, corner, ImVec2(corner.x + side, corner.y + side));
    else draw->AddRect(corner, ImVec2(corner.x + side, corner.y + side), ImGui::GetColorU32(ImGuiCol_Border));

    ImGui::SameLine(0, -1);
    // The flag keeps the drag going after the mouse leaves the thumbnail. The else branch below
    // clears it once the button is up, and in the same frame when there are no particle properties
    // to move.
    if (hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left)) properties->image_handle_dragging = true;
    char button[32];
    // ImGui takes the widget's id from the part starting at "###", so the icon in front does not
    // affect it.
    snprintf(button, sizeof button, "%s###changeimage", kIconChooseEmitter);
    if (ImGui::Button(button)) ImGui::OpenPopup("available_shapes");
    // Kept for the rectangle returned at the end, which may reach as far as this button.
    const ImRect picker = LastItemRect();
    RowToolTip(ToolTip_Shape);
    // The library's shapes to pick from: a click gives the edited emitter that shape as one
    // undoable change and closes the popup.
    if (ImGui::BeginPopup("available_shapes")) {
        DrawShapes(context.shape_list, true);
        CloseMenuOnEscape(context.ui);
        ImGui::EndPopup();
    }

    vyr_gpu_particle_properties_s* gpu = particles ? vyr_GetGPUParticleProperties(emitter) : nullptr;
    if (gpu && ImGui::IsMouseDown(ImGuiMouseButton_Left) && properties->image_handle_dragging) {
        // The cursor position counts from the top of the scrolled content, hence the scroll is
        // added back. With the window at y 100, the cursor at 300 and a scroll of 250, the corner
        // sits at screen y 150; a mouse at 175 and a side of 100 give 0.25.
        const float handle[2] = {clamp_handle((mouse.x - window.x - cursor.x + scroll.x) / side),
                                 clamp_handle((mouse.y - window.y - cursor.y + scroll.y) / side)};
        move_image_handle(context, emitter, gpu, handle);
    } else {
        // This branch runs in each frame without a drag, not just on release; image_handle_changed
        // is what limits the finished entry to one per drag.
        properties->image_handle_dragging = false;
        if (properties->image_handle_changed && gpu) {
            // Let go: one entry that records both coordinates as they stand.
            const float handle[2] = {gpu->image_handle_x, gpu->image_handle_y};
            // The step is left at its default, unlike in the live entries of move_image_handle.
            // The values come from the stored properties, which those entries have already moved.
            const ImageHandleEdit let_go(emitter, handle);
            ApplyEdit(context.edit, let_go.edit);
        }
        // Cleared even when there are no particle properties, so a pending change cannot later be
        // recorded against a different emitter.
        properties->image_handle_changed = false;
    }
    if (gpu) {
        // A handle may lie up to 128 shape sizes away, so its marker is clipped to the thumbnail
        // and to the window's bottom edge; otherwise it would be drawn over other rows.
        ImRect clip = thumbnail;
        const float window_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
        if (clip.Max.y > window_bottom) clip.Max.y = window_bottom;
        draw->PushClipRect(clip.Min, clip.Max, true);
        // Inverse of the mouse calculation: a handle of 0.5 on a side of 100 puts the marker 50
        // pixels from the corner, in the middle of the picture.
        draw->AddCircle(ImVec2(corner.x + gpu->image_handle_x * side, corner.y + gpu->image_handle_y * side), 5.0f, IM_COL32(255, 0, 0, 255), 8,
                        2.0f);
        draw->PopClipRect();
    }
    ImRect rect = thumbnail;
    // For a single-frame image the row's rectangle includes the picker button; for an animated one
    // it covers the thumbnail alone.
    if (image_frames <= 1) rect.Max.x = picker.Max.x;
    return rect;
}

// The numeric counterpart of the drag on the thumbnail: both write the same two keys through
// ImageHandleEdit. Without particle properties the row draws nothing and returns an empty
// rectangle.
VYR_PROPERTY_DRAW_FN(EmitterImageHandle) {
    const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(emitter);
    if (!gpu) return ImRect();
    SetRowValuesWidth(context.properties, kDragWidth, 2);
    // Drawn on a copy the door writes: a live entry a frame while it is dragged, one revision when let go.
    float handle[2] = {gpu->image_handle_x, gpu->image_handle_y};
    ImGui::DragFloat2(MakeRowLabel(row, "Image xy").c_str(), handle, 0.01f, -kHandleLimit, kHandleLimit, "%.3f");
    {
        // Built each frame, even when nothing moves; HandHeldEdit decides whether there is
        // something to apply. It is given no widget, so it has to run before the next one is
        // drawn. The named object keeps the edit's buffers alive during the call.
        const ImageHandleEdit dragged(emitter, handle);
        HandHeldEdit(context.edit, dragged.edit);
    }
    RowToolTip(ToolTip_ParticleHandle);
    ImGui::SameLine();
    BeginBareButton();
    char button[32];
    snprintf(button, sizeof button, "%s##centerhandle", kIconCenterHandle);
    // The click is remembered so that the button's style can be ended and its rectangle and
    // tooltip handled before the edit is applied.
    const bool centred = ImGui::Button(button);
    EndBareButton();
    const ImRect rect = LastItemRect();
    RowToolTip(ToolTip_ResetImageHandle);
    if (centred) {
        // Handles are fractions of the shape's side, so 0.5 on both axes is its middle.
        const float centre[2] = {0.5f, 0.5f};
        const ImageHandleEdit centring(emitter, centre);
        ApplyEdit(context.edit, centring.edit);
    }
    return rect;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Animation
//-------------------------------------------------------------------------------------------------

// Sets the emitter's lifetime to one play of its animation: the base-life graph to the length and the
// variation to 0, both in one revision. The door writes both graphs from copies reset to those values.
static void set_lifetime_to_animation(PropertyContext& context, vyr_effect_descriptor_s* emitter, float length) {
    // Pointers to the emitter's own graphs, used both as the source of the copies and as the
    // targets of the write. If either is absent nothing changes, so the pair is never half set.
    vyr_graph_s* graphs[2] = {FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_base_life),
                              FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_variation_life)};
    if (!graphs[0] || !graphs[1]) return;
    const float lives[2] = {length, 0.0f};
    vyr_graph_s reset[2];
    // The sources point into reset, and sources[i] belongs to graphs[i]: base life first,
    // variation second.
    const vyr_graph_s* sources[2] = {&reset[0], &reset[1]};
    for (uint32_t i = 0; i < 2; i++) {
        // The copy has to be initialised before it is filled, and filled before it is reset. The
        // emitter's own graphs stay untouched here; they are handed over as targets of the edit.
        vyr_InitGraph(&reset[i], VYR_GRAPH_BUCKET_SIZE);
        vyr_CopyGraph(graphs[i], &reset[i], true);
        vyr_ResetGraph(&reset[i], lives[i], graphs[i]->preset, true);
    }
    char text[128];
    // Names the base-life graph alone, as a node at time 0: a length of 1000 reads "changed to
    // 0.000000, 1000.000000".
    snprintf(text, sizeof text, "%s graph node changed to %f, %f.", vyr_GraphTypeName(vyr_graph_base_life).c_str(), 0.0,
             (double)length);
    Edit lifetime;
    lifetime.tier = vyr_change_tier_restart;
    lifetime.descriptor = emitter;
    lifetime.graph = graphs[0];
    lifetime.graph_write.kind = EditGraphWrite_Copies;
    lifetime.graph_write.targets = graphs;
    lifetime.graph_write.sources = sources;
    lifetime.graph_write.count = 2;
    lifetime.record = EditRecord_Graphs;
    lifetime.graphs = graphs;
    lifetime.graph_count = 2;
    lifetime.text = text;
    ApplyEdit(context.edit, lifetime);
    // Freed after ApplyEdit has returned, because the edit's sources point at these copies.
    for (vyr_graph_s& graph : reset) vyr_FreeGraph(&graph);
    // The message drops the fraction while the graph gets the full value: 533.3 is reported as
    // 533.
    AddUniqueNotificationWithProperty(context.notifications, context.properties, kIconUnavailable, 8, "base_lifetime", "Lifetime graph changes",
                                      "Life time of particles spawned by emitter was changed to %i.", (int)length);
}

// Applies to images of more than one frame; for others the row is empty. The returned rectangle
// runs from the start frame to the last widget drawn, which depends on whether the length and its
// button appear.
VYR_PROPERTY_DRAW_FN(EmitterAnimationOptions) {
    const vyr_image_data_s* image = emitter->common.image;
    if (!image || image->frame_count <= 1.0f) return ImRect();
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const float end = emitter->common.image_end_frame;
    SetRowItemWidth(context.properties, kDragWidth);
    // The drag works on a copy, so the emitter's own value changes through the edit and not
    // directly under the widget.
    float start = shared->image_start_frame;
    ImGui::DragFloat("Start Frame", &start, 1.0f, 0.0f, end, "%.0f");
    const ImRect first = LastItemRect();
    RowToolTip(ToolTip_StartFrame);
    if (start < 0.0f) start = 0.0f; // typed values can leave the drag's range
    if (start > end) start = end;
    char start_text[32];
    // Called in each frame, after the clamp, so a typed 40 with an end frame of 15 is handed on as
    // 15. The buffer is local to the row and outlives the call that reads it.
    HandHeldEdit(context.edit, number_edit(emitter, "image_start_frame", vyr_change_tier_restart_when_single, start, start_text));

    uint32_t* flags = &emitter->common.state_flags;
    CheckboxFlagProperty(context.edit, emitter, "image_animate", MakeRowLabel(row, "Animate").c_str(), flags,
                         VYR_STATE_IMAGE_ANIMATE, "");
    RowToolTip(ToolTip_Animate);
    ImGui::SameLine();
    CheckboxFlagProperty(context.edit, emitter, "image_play_once", MakeRowLabel(row, "Play Once").c_str(), flags,
                         VYR_STATE_IMAGE_PLAY_ONCE, "");
    RowToolTip(ToolTip_PlayOnce);
    CheckboxFlagProperty(context.edit, emitter, "image_random_start_frame", MakeRowLabel(row, "Random Start Frame").c_str(),
                         flags, VYR_STATE_IMAGE_RANDOM_START_FRAME, "");
    RowToolTip(ToolTip_RandomStartFrame);
    ImGui::SameLine();
    CheckboxFlagProperty(context.edit, emitter, "image_reverse_animation", MakeRowLabel(row, "Reverse Animation").c_str(), flags,
                         VYR_STATE_IMAGE_REVERSE_ANIMATION, "");
    RowToolTip(ToolTip_ReverseAnimation);
    SetRowItemWidth(context.properties, kDragWidth);
    DragFloatProperty(context.edit, emitter, "image_frame_rate", MakeRowLabel(row, "Frames Per Second").c_str(),
                      &shared->image_frame_rate, 0.1f, 0.0f, 1000.0f, "%.1f", "");
    ImRect last = LastItemRect();
    RowToolTip(ToolTip_FrameRate);

    // Without a frame rate the animation never ends: no length, and no lifetime to set from it.
    if ((*flags & VYR_STATE_IMAGE_PLAY_ONCE) && shared->image_frame_rate > 0.0f) {
        const float length = AnimationLengthMs(shared->image_start_frame, end, shared->image_frame_rate);
        ImGui::Text("Animation Length: %.1f (millisecs)", (double)length);
        last = LastItemRect();
        // The button is offered while the first value of the base-life graph differs from the
        // animation length. A missing graph hides it.
        const vyr_graph_s* base_life = FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_base_life);
        if (base_life && vyr_GetGraphFirstValue(base_life) != length) {
            // Makes the button's border invisible; the two colours and the one style variable are
            // popped by matching counts below.
            ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
            if (ImGui::Button("Set Lifetime to Animation Length")) set_lifetime_to_animation(context, emitter, length);
            last = LastItemRect();
            ImGui::PopStyleVar(1);
            ImGui::PopStyleColor(2);
        }
    }
    return SpanRects(first, last);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Alignment and roll
//-------------------------------------------------------------------------------------------------

VYR_PROPERTY_DRAW_FN(EmitterBillboarding) {
    const vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(emitter);
    if (!gpu) return ImRect();
    // The lowest two bits of the flags hold the option, a value from 0 to 3: flags of 22 give 2.
    // The other bits are masked out so that they cannot disturb the name lookup.
    const uint32_t current = gpu->flags & 3u;
    // A value without a name gives null, which the calls below replace with an empty label.
    const char* closed = NameOf(context.names->billboarding_names, current);
    SetRowComboWidth(context.properties, kComboWidth, closed ? closed : "");
    const bool open = ImGui::BeginCombo("Alignment", closed ? closed : "");
    // Taken straight after BeginCombo, before an open list draws items of its own and changes what
    // the last item is.
    const ImRect rect = LastItemRect();
    // The choice is held until the list has been closed, and is applied after that.
    uint32_t chosen = VYR_NONE;
    if (open) {
        for (uint32_t value = 0; value < 4; value++) {
            const char* name = NameOf(context.names->billboarding_names, value);
            // Options without a name are left out of the list and so cannot be picked.
            if (!name) continue;
            if (ImGui::Selectable(name, value == current)) chosen = value;
            if (value == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Picking the option already in force makes no entry and does not disturb the preview.
    if (chosen != VYR_NONE && chosen != current) {
        char value[16];
        snprintf(value, sizeof value, "%u", chosen);
        // The key receives the number as text; the option's name goes along as the readable form.
        ApplyPropertyValue(context.edit, emitter, "billboard_option", value, vyr_change_tier_restart_when_single, "billboard option",
                           NameOf(context.names->billboarding_names, chosen));
    }
    RowToolTip(ToolTip_Billboarding);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterVectorAlignment) {
    const vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(emitter);
    const uint32_t current = properties->vector_align_type;
    // A stored value above 3 is shown under the last name, so the array is not read past its four
    // entries. No line of the list is then marked as current, since the comparison below uses the
    // raw value.
    const char* align = context.names->vector_align_names[current > 3 ? 3 : current];
    SetRowComboWidth(context.properties, kComboWidth, align);
    const bool open = ImGui::BeginCombo("Vector Align Type", align);
    const ImRect rect = LastItemRect();
    uint32_t chosen = VYR_NONE;
    if (open) {
        for (uint32_t value = 0; value < 4; value++) {
            if (ImGui::Selectable(context.names->vector_align_names[value], value == current)) chosen = value;
            if (value == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // As with billboarding, a pick of the current type is ignored.
    if (chosen != VYR_NONE && chosen != current) {
        char value[16];
        snprintf(value, sizeof value, "%u", chosen);
        ApplyPropertyValue(context.edit, emitter, "vector_align_type", value, vyr_change_tier_restart_when_single, "vector align type",
                           context.names->vector_align_names[chosen]);
    }
    RowToolTip(ToolTip_VectorAlignment);
    return rect;
}

// Two exclusive roll modes share one angle field: the radio buttons pick the mode, and the drag
// below edits angle_offset as a range or as a fixed offset accordingly.
VYR_PROPERTY_DRAW_FN(EmitterCameraAlignedShapeAngle) {
    vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(emitter);
    // Holds the two roll bits alone, because a radio button lights up when its value matches
    // exactly; any other bit left in would keep both dark.
    int working = (int)(properties->angle_setting & (VYR_ANGLE_RANDOM_ROLL | VYR_ANGLE_SPECIFY_ROLL));
    // Each choice names the bit it sets and the rival bit it clears, which is what keeps the modes
    // exclusive.
    struct Choice {
        const char* label;
        uint32_t bit, cleared;
        EditorToolTip tooltip;
    } const choices[2] = {{"Random", VYR_ANGLE_RANDOM_ROLL, VYR_ANGLE_SPECIFY_ROLL, ToolTip_RandomAngle}, {"Specify", VYR_ANGLE_SPECIFY_ROLL, VYR_ANGLE_RANDOM_ROLL, ToolTip_SpecifiedAngle}};
    ImRect first;
    for (uint32_t i = 0; i < 2; i++) {
        if (i) ImGui::SameLine();
        ImGui::RadioButton(MakeRowLabel(row, choices[i].label).c_str(), &working, (int)choices[i].bit);
        if (!i) first = LastItemRect();
        RowToolTip(choices[i].tooltip);
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            char value[16];
            // Bits of the setting other than the two roll bits are preserved. If the roll bits
            // were 2 and 4, a setting of 3 switched to the second choice would give (3 & ~2) | 4 =
            // 5.
            snprintf(value, sizeof value, "%u", (properties->angle_setting & ~choices[i].cleared) | (uint32_t)working);
            ApplyPropertyValue(context.edit, emitter, "angle_setting", value, vyr_change_tier_restart_when_single, "angle setting",
                               NameOf(context.names->angle_setting_names, choices[i].bit));
        }
    }
    const bool random = properties->angle_setting & VYR_ANGLE_RANDOM_ROLL;
    SetRowItemWidth(context.properties, kDragWidth);
    // One stored value serves both modes, so switching between them carries the angle over under
    // the other label.
    float angle = emitter->common.angle_offset;
    DragAngleDegrees(MakeRowLabel(row, random ? "Angle Range" : "Angle Offset").c_str(), &angle, 0.5f, 0.0f, 360.0f, "%.1f");
    const ImRect last = LastItemRect();
    char angle_text[32];
    HandHeldEdit(context.edit,
                    number_edit(emitter, "angle_offset", vyr_change_tier_restart_when_single, angle, angle_text, random ? "angle range" : "angle offset"));
    RowToolTip(random ? ToolTip_RandomAngle : ToolTip_AngleValue);
    return SpanRects(first, last);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Offsets
//-------------------------------------------------------------------------------------------------

// The drag of the descriptor's handle, drawn on a copy the door writes; one revision of its three
// coordinates when let go.
static void handle_drag(PropertyContext& context, vyr_effect_descriptor_s* descriptor, const char* label, const char* name) {
    // In the order of the values array below, since keys and coordinates are matched by position.
    static const char* const kKeys[3] = {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z"};
    float values[3] = {descriptor->emitter_handle_x, descriptor->emitter_handle_y, descriptor->emitter_handle_z};
    // With minimum and maximum both 0, ImGui applies no limits, so the handle can be dragged any
    // distance.
    ImGui::DragFloat3(label, values, 0.01f, 0.0f, 0.0f, "%.2f");
    // Receives the drag's values but no widget, so it follows the drag before another item is
    // drawn.
    HandCoordinates(context, descriptor, vyr_change_tier_restart_when_single, kKeys, name, values);
}

// Moves the handle of the effect itself, whereas EmitterOffset passes the emitter to the same
// helper.
VYR_PROPERTY_DRAW_FN(EffectOffset) {
    SetRowValuesWidth(context.properties, kDragWidth, 3);
    handle_drag(context, effect, MakeRowLabel(row, "Effect Offset").c_str(), "effect handle");
    const ImRect rect = LastItemRect();
    // Read while the drag is still the last item. It is assigned each time the row is drawn, so it
    // returns to false on the first draw after the drag is let go.
    context.properties->effect_offset_active = ImGui::IsItemActive();
    RowToolTip(ToolTip_EffectOffset);
    return rect;
}

// While automatic centring is on, the manual offset drag is hidden and the row consists of the
// checkbox alone.
VYR_PROPERTY_DRAW_FN(EmitterOffset) {
    CheckboxFlagProperty(context.edit, emitter, "emitter_handle_auto_center", MakeRowLabel(row, "Center Emitter").c_str(),
                         &emitter->common.state_flags, VYR_STATE_EMITTER_HANDLE_AUTO_CENTER, "");
    const ImRect first = LastItemRect();
    // The flag is read after the checkbox has been handled, and the early return gives the
    // checkbox's rectangle because there is no second widget to span.
    if (emitter->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) return first;
    SetRowValuesWidth(context.properties, kDragWidth, 3);
    handle_drag(context, emitter, MakeRowLabel(row, "Emitter Offset").c_str(), "emitter offset");
    const ImRect last = LastItemRect();
    RowToolTip(ToolTip_EmitterHandle);
    return SpanRects(first, last);
}

} // namespace vyr_editor

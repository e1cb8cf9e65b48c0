// The rows that shape how an emitter uses its path: sampling lifetime graphs by the position on the
// path, path morphing of ribbons, the direction, rotation range, pitch and yaw, how many rotated
// copies are active and how often they cycle, arc or linear extrusion, the path's offset with its
// centring button, the path as a trajectory, and edge traversal with its end behaviour. An edit that
// changes the path's geometry rebuilds the path before the preview sees it.
#include <stdio.h>

#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/name_tables.h"
#include "interface/widget_edits.h"
#include "paths/paths.h"
#include "properties/row_widgets.h"

namespace vyr_editor {


// The path the row edits; null hides the row's widgets.
static vyr_emitter_path_s* edited_path(vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path) { return RowPath(emitter, path); }

// Hands the door a finished edit of the path's geometry that `write` makes (after the door's wait for
// the preview stage, which reads the path); the door records `edit` and the running ribbons take the
// path at the frame's end.
template <typename Write>
static void hand_in_path_geometry(PropertyContext& context, Edit edit, Write write) {
    edit.gpu |= EditGpu_RibbonPath;
    ApplyEdit(context.edit, edit, [&] {
        write();
        return true;
    });
}

VYR_PROPERTY_DRAW_FN(PathDictatesLife) {
    ImGui::TextWrapped("Check below to sample lifetime graphs based on the particle's position on the path");
    const bool gpu = emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU;
    struct Box {
        const char* label;
        const char* search_label;
        const char* key;
        uint32_t flag;
        EditorToolTip tooltip;
    } const boxes[3] = {
        {"Velocity Overtime##path_point", "Velocity Overtime##searchpath_point", "alt_velocity_lifetime_sampling",
         VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING, ToolTip_PathSampleVelocity},
        {"Color Overtime##path_point", "Color Overtime##searchpath_point", "alt_color_lifetime_sampling", VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING,
         ToolTip_PathSampleColour},
        {"Size Overtime##path_point", "Size Overtime##searchpath_point", "alt_size_lifetime_sampling", VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING, ToolTip_PathSampleSize},
    };
    if (gpu) DisableNext();
    ImRect first, last;
    for (uint32_t i = 0; i < 3; i++) {
        const Box& box = boxes[i];
        CheckboxFlagProperty(context.edit, emitter, box.key, row->drawn_as_search_result ? box.search_label : box.label,
                             &emitter->common.property_flags, box.flag, "", EditShow_Restart);
        last = LastItemRect();
        if (!i) first = last;
        RowToolTip(box.tooltip);
    }
    if (gpu) EndDisable();
    ShowToolTipIfDisabled(ToolTip_UnavailableOnGpu, gpu);
    return SpanRects(first, last);
}

uint32_t CreateRibbonMorphPath(vyr_effect_descriptor_s* ribbon) {
    vyr_library_s* library = ribbon->library;
    const vyr_emitter_path_s* first = vyr_GetEmitterPath(ribbon);
    if (!library) return VYR_NONE;
    const uint32_t index = vyr_AddLibraryPath(library);
    vyr_emitter_path_s* second = vyr_GetLibraryPath(library, index);
    if (!second) return VYR_NONE;
    if (first) vyr_CopyPath(first, "morph", second);
    vyr_BuildPathNodes(second);
    return index;
}

// Gives a morphing ribbon that has no morph path one, and makes its two paths the pair being edited.
static void ensure_morph_path(PropertyContext& context, vyr_effect_descriptor_s* ribbon) {
    if (!(ribbon->ribbon_flags & VYR_RIBBON_PATH_MORPH)) return;
    if (ribbon->common.second_path != VYR_NONE && vyr_GetLibraryPath(ribbon->library, ribbon->common.second_path)) return;
    // The library's paths grow: made inside the door, after its wait for the stage that reads them.
    Edit edit;
    edit.step = EditStep_Live;
    edit.tier = vyr_change_tier_restart;
    edit.show = EditShow_Restart;
    edit.descriptor = ribbon;
    ApplyEdit(context.edit, edit, [&] {
        const uint32_t second = CreateRibbonMorphPath(ribbon);
        if (second == VYR_NONE) return false;
        ribbon->common.second_path = second;
        SetCurrentPathAttributes(context.edit.selection, ribbon->common.path, second);
        return true;
    });
}

VYR_PROPERTY_DRAW_FN(PathMorph) {
    const bool changed = CheckboxFlagProperty(context.edit, emitter, "ribbon_path_morph",
                                              MakeRowLabel(row, "Enable Path Morphing").c_str(), &emitter->ribbon_flags, VYR_RIBBON_PATH_MORPH, "");
    const ImRect rect = LastItemRect();
    if (changed) ensure_morph_path(context, emitter);
    ImGui::SameLine();
    RowToolTip(ToolTip_EmissionPathMorphing);
    return rect;
}

VYR_PROPERTY_DRAW_FN(RibbonPathStaticToggle) {
    (void)effect, (void)path;
    CheckboxFlagProperty(context.edit, emitter, "static_ribbon", MakeRowLabel(row, "Static Ribbon").c_str(),
                         &emitter->ribbon_flags, VYR_RIBBON_STATIC, "");
    const ImRect rect = LastItemRect();
    ensure_morph_path(context, emitter);
    RowToolTip(ToolTip_RibbonStatic);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathReverseDirection) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    uint32_t flags = edited->flags;
    ImGui::CheckboxFlags(MakeRowLabel(row, "Reverse Path Direction").c_str(), &flags, VYR_PATH_REVERSE_DIRECTION);
    const ImRect rect = LastItemRect();
    if (ImGui::IsItemEdited()) {
        // A morphing ribbon's two paths run the same way.
        vyr_emitter_path_s* second =
            emitter->common.second_path != VYR_NONE ? vyr_GetLibraryPath(emitter->library, emitter->common.second_path) : nullptr;
        if (second == edited) second = nullptr;
        Edit edit = PropertyEditOf(emitter, "path_reverse_direction", vyr_change_tier_restart_when_single);
        edit.path_selector = second ? vyr_change_path_both : vyr_change_path_emitter;
        hand_in_path_geometry(context, edit, [&] {
            for (vyr_emitter_path_s* p : {edited, second}) {
                if (!p) continue;
                p->flags = (p->flags & ~VYR_PATH_REVERSE_DIRECTION) | (flags & VYR_PATH_REVERSE_DIRECTION);
                vyr_BuildPathNodes(p);
            }
        });
    }
    RowToolTip(ToolTip_PathReverse);
    return rect;
}

// An angle of the path, applied and recorded when it is let go.
static ImRect path_angle(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* label, const char* key, float* radians, float min,
                         float max, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    float copy = *radians;
    DragAngleDegrees(label, &copy, 0.1f, min, max, "%.1f");
    const ImRect rect = LastItemRect();
    // The angle belongs to the path the row shows (the emitter's own or its morph path).
    HandHeldCopy(context.edit, PropertyEditOf(emitter, key, vyr_change_tier_restart_when_single), [&] { *radians = copy; });
    RowToolTip(tooltip);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationRange) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_angle(context, emitter, MakeRowLabel(row, "Rotation Range").c_str(), "path_rotation_range", &edited->path_rotation_range, 0.0f,
                      360.0f, ToolTip_PathRotationRange);
}

VYR_PROPERTY_DRAW_FN(PathRotationPitchYaw) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    const ImRect first = path_angle(context, emitter, MakeRowLabel(row, "Rotation Pitch").c_str(), "path_rotation_pitch",
                                    &edited->path_rotation_pitch, -99999.0f, 99999.0f, ToolTip_PathPitch);
    const ImRect last = path_angle(context, emitter, MakeRowLabel(row, "Rotation Yaw").c_str(), "path_rotation_yaw", &edited->path_rotation_yaw,
                                   -99999.0f, 99999.0f, ToolTip_PathYaw);
    return SpanRects(first, last);
}

// A count of the path's rotated copies; the preview restarts with every change.
static ImRect path_count(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* label, const char* key, uint32_t* value,
                         uint32_t min, uint32_t max, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    uint32_t copy = *value;
    ImGui::DragScalar(label, ImGuiDataType_U32, &copy, 1.0f, &min, &max);
    const ImRect rect = LastItemRect();
    // One entry a frame, each restarting the preview; the revision is written when the drag ends.
    Edit edit;
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) {
        edit.tier = vyr_change_tier_restart_when_single;
        edit.descriptor = emitter;
        edit.key = key;
        edit.record = EditRecord_Property;
        edit.show = EditShow_Restart;
        // The count belongs to the path the row shows (the emitter's own or its morph path).
        ApplyEdit(context.edit, edit, [&] {
            *value = copy;
            return true;
        });
    }
    RowToolTip(tooltip);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationMaximumActivePaths) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_count(context, emitter, MakeRowLabel(row, "Maximum Active Paths").c_str(), "maximum_active_paths", &edited->maximum_active_paths, 1,
                      100, ToolTip_PathMaximumActivePaths);
}

VYR_PROPERTY_DRAW_FN(PathRotationMaximumCycles) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_count(context, emitter, MakeRowLabel(row, "Maximum Paths").c_str(), "maximum_path_cycles", &edited->maximum_path_cycles, 0,
                      99999999, ToolTip_PathTotalPaths);
}

// The two exclusive ways a Line or Path emitter moves its particles along the path, recorded together.
static void record_path_motion(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* first_key, const char* second_key,
                               const char* name, bool on, vyr_graph_s* velocity) {
    const char* const keys[2] = {first_key, second_key};
    ApplyPropertiesEdit(context.edit, emitter, vyr_change_tier_restart_when_single, keys, 2, name, on ? "on" : "off", velocity);
}

// A checkbox greyed while the emitter runs on the GPU, which neither traverses nor follows paths.
static ImRect path_motion_checkbox(vyr_property_t* row, vyr_effect_descriptor_s* emitter, const char* label, uint32_t flag, EditorToolTip tooltip) {
    const bool gpu = emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU;
    if (gpu) DisableNext();
    ImGui::CheckboxFlags(MakeRowLabel(row, label).c_str(), &emitter->common.property_flags, flag);
    const ImRect rect = LastItemRect();
    if (gpu) {
        EndDisable();
        ShowToolTipIfDisabled(ToolTip_UnavailableOnGpu, true);
    } else {
        RowToolTip(tooltip);
    }
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterUseAsTrajectory) {
    const ImRect rect = path_motion_checkbox(row, emitter, "Path is Trajectory", VYR_PROPERTY_USE_PATH_AS_TRAJECTORY, ToolTip_EmissionPathAsTrajectory);
    vyr_graph_s* velocity = FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_overtime_velocity);
    const bool on = emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        emitter->common.property_flags &= ~VYR_PROPERTY_EDGE_TRAVERSAL;
        ApplyTrajectoryVelocityPreset(emitter);
    }
    if (ImGui::IsItemDeactivatedAfterEdit())
        record_path_motion(context, emitter, "use_path_as_trajectory", "edge_traversal", "trajectory path line", on, velocity);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterEdgeTraversal) {
    vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(emitter);
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    ImGui::Separator();
    const ImRect first =
        path_motion_checkbox(row, emitter, type == vyr_emission_path ? "Traverse Path" : "Traverse Line", VYR_PROPERTY_EDGE_TRAVERSAL, ToolTip_EdgeTraversal);
    ImGui::SameLine();
    const uint32_t flags = emitter->common.property_flags;
    vyr_graph_s* velocity = FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_overtime_velocity);
    if (ImGui::IsItemDeactivatedAfterEdit() && (flags & VYR_PROPERTY_EDGE_TRAVERSAL) && (flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY)) {
        emitter->common.property_flags &= ~VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
        ApplyTrajectoryVelocityPreset(emitter);
    }
    const bool traversing = emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL;
    if (ImGui::IsItemDeactivatedAfterEdit())
        record_path_motion(context, emitter, "edge_traversal", "use_path_as_trajectory", "line traversal edge", traversing, velocity);

    struct Choice {
        const char* label;
        uint32_t value;
        EditorToolTip tooltip;
    } const choices[3] = {{"Loop Around", 0, ToolTip_EndBehaviourLoop}, {"Let Free", 2, ToolTip_EndBehaviourContinue}, {"Kill", 1, ToolTip_EndBehaviourKill}};
    ImRect last = first;
    bool placed = false;
    for (const Choice& choice : choices) {
        if (choice.value == 2 && type == vyr_emission_path) continue; // particles on a path cannot leave it
        if (placed) ImGui::SameLine();
        placed = true;
        if (!traversing) DisableNext();
        int value = (int)properties->end_behaviour;
        const bool pressed = ImGui::RadioButton(MakeRowLabel(row, choice.label).c_str(), &value, (int)choice.value);
        last = LastItemRect();
        if (!traversing) EndDisable();
        // A click writes and records the choice, whether or not it was the one already made.
        if (pressed) {
            char text[16];
            snprintf(text, sizeof text, "%u", choice.value);
            ApplyPropertyValue(context.edit, emitter, "end_behaviour", text, vyr_change_tier_restart_when_single, "end behaviour",
                               NameOf(context.names->end_behaviour_names, choice.value));
        }
        RowToolTip(choice.tooltip);
    }
    return SpanRects(first, last);
}

VYR_PROPERTY_DRAW_FN(PathExtrusionType) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    SetRowItemWidth(context.properties, kDragWidth);
    struct Choice {
        const char* label;
        uint32_t value;
        EditorToolTip tooltip;
    } const choices[2] = {{"Arc Extrusion", vyr_path_extrusion_arc, ToolTip_PathArcExtrusion},
                                {"Linear Extrusion", vyr_path_extrusion_linear, ToolTip_PathLinearExtrusion}};
    ImRect first, last;
    for (uint32_t i = 0; i < 2; i++) {
        if (i) ImGui::SameLine();
        int value = (int)edited->path_extrusion_type;
        if (ImGui::RadioButton(MakeRowLabel(row, choices[i].label).c_str(), &value, (int)choices[i].value)) {
            Edit edit = PropertyEditOf(emitter, "path_extrusion_type", vyr_change_tier_restart_when_single, "path extrusion type");
            edit.value_override = NameOf(context.names->path_extrusion_names, choices[i].value);
            hand_in_path_geometry(context, edit, [&] {
                edited->path_extrusion_type = choices[i].value;
                vyr_BuildPathNodes(edited);
            });
        }
        last = LastItemRect();
        if (!i) first = last;
        RowToolTip(choices[i].tooltip);
    }
    return SpanRects(first, last);
}

bool CentredPathOffset(const vyr_emitter_path_s* path, vyr_vec3_t* offset) {
    vyr_vec3_t centre;
    if (!PathNodeCentre(path, &centre)) return false;
    *offset = {path->offset.x - centre.x, path->offset.y - centre.y, path->offset.z - centre.z};
    return true;
}

// The edit of the path's offset to `offset`: the door writes it and builds the path's nodes again, the
// running ribbons take the path, and a finished one is one revision of its three coordinates.
static Edit path_offset_edit(vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path, const vyr_vec3_t& offset, EditStep step, char (&text)[256]) {
    static const char* const kKeys[3] = {"path_handle_x", "path_handle_y", "path_handle_z"};
    const float values[3] = {offset.x, offset.y, offset.z};
    Edit edit = CoordinatesEditOf(emitter, vyr_change_tier_restart_when_single, kKeys, "path handle", values, text);
    edit.step = step;
    edit.path_write.path = path;
    edit.path_write.offset = &offset;
    edit.gpu = EditGpu_RibbonPath;
    if (step == EditStep_Live) edit.show = EditShow_None;
    return edit;
}

VYR_PROPERTY_DRAW_FN(PathOffset) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    SetRowValuesWidth(context.properties, kComboWidth, 3);
    vyr_vec3_t offset = edited->offset;
    ImGui::DragFloat3(row->drawn_as_search_result ? "Offset##pathssearch" : "Offset##paths", &offset.x, 0.01f, -1000.0f, 1000.0f, "%.3f");
    const ImRect first = LastItemRect();
    ImRect last = first;
    // Drawn on a copy: a live entry a frame while it moves, one revision when let go.
    EditStep step;
    char text[256];
    if (WidgetEditStep(vyr_change_trigger_held, &step)) ApplyEdit(context.edit, path_offset_edit(emitter, edited, offset, step, text));
    if (edited->path_node_count > 3) {
        ImGui::SameLine();
        char button[32];
        snprintf(button, sizeof button, "%s##center_path", kIconCenterPath);
        vyr_vec3_t centred;
        if (ImGui::Button(button) && CentredPathOffset(edited, &centred))
            ApplyEdit(context.edit, path_offset_edit(emitter, edited, centred, EditStep_Done, text));
        last = LastItemRect();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Center path (set offset so the path is centered at the origin)");
    }
    RowToolTip(ToolTip_PathGenerationOffset);
    return SpanRects(first, last);
}

} // namespace vyr_editor

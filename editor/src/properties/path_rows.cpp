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

// Whether a morphing ribbon lacks its second path.
static bool lacks_morph_path(const vyr_effect_descriptor_s* ribbon) {
    if (!(ribbon->ribbon_flags & VYR_RIBBON_PATH_MORPH)) return false;
    return !(ribbon->common.second_path != VYR_NONE && vyr_GetLibraryPath(ribbon->library, ribbon->common.second_path));
}

// The path tools edit a ribbon's two paths as a pair once the door gave it a second one.
static void follow_morph_path(PropertyContext& context, vyr_effect_descriptor_s* ribbon, uint32_t second_before) {
    if (ribbon->common.second_path != second_before && ribbon->common.second_path != VYR_NONE)
        SetCurrentPathAttributes(context.edit.selection, ribbon->common.path, ribbon->common.second_path);
}

// Gives a morphing ribbon that has no morph path one (a morph switch written before a second path
// existed, an undo that took the path back): the door derives it, after its wait for the stage that
// reads the library's paths, and the preview restarts.
static void ensure_morph_path(PropertyContext& context, vyr_effect_descriptor_s* ribbon) {
    if (!lacks_morph_path(ribbon)) return;
    const uint32_t second_before = ribbon->common.second_path;
    Edit edit;
    edit.step = EditStep_Live;
    edit.tier = vyr_change_tier_restart;
    edit.show = EditShow_Restart;
    edit.descriptor = ribbon;
    edit.derive = EditDerive_MorphPath;
    ApplyEdit(context.edit, edit);
    follow_morph_path(context, ribbon, second_before);
}

VYR_PROPERTY_DRAW_FN(PathMorph) {
    // The switch's key gives a ribbon turned to morph a second path in the same door entry.
    const uint32_t second_before = emitter->common.second_path;
    const bool changed = CheckboxFlagProperty(context.edit, emitter, "ribbon_path_morph",
                                              MakeRowLabel(row, "Enable Path Morphing").c_str(), &emitter->ribbon_flags, VYR_RIBBON_PATH_MORPH, "");
    const ImRect rect = LastItemRect();
    if (changed) follow_morph_path(context, emitter, second_before);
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
        // The door writes the switch on each path and builds it again; the running ribbons take the path.
        Edit edit = PropertyValueEditOf(emitter, "path_reverse_direction", (flags & VYR_PATH_REVERSE_DIRECTION) ? "1" : "0",
                                        vyr_change_tier_restart_when_single);
        edit.path_selector = second ? vyr_change_path_both : vyr_change_path_emitter;
        ApplyEdit(context.edit, edit);
    }
    RowToolTip(ToolTip_PathReverse);
    return rect;
}

// An angle of the path, applied and recorded when it is let go.
static ImRect path_angle(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path, const char* label, const char* key,
                         const float* radians, float min, float max, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    float copy = *radians;
    DragAngleDegrees(label, &copy, 0.1f, min, max, "%.1f");
    const ImRect rect = LastItemRect();
    // The angle belongs to the path the row shows (the emitter's own or its morph path).
    const ValueText text = FloatText(copy);
    Edit edit = PropertyValueEditOf(emitter, key, text.c_str(), vyr_change_tier_restart_when_single);
    edit.path_selector = PathSlotOf(emitter, path);
    HandHeldEdit(context.edit, edit);
    RowToolTip(tooltip);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationRange) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_angle(context, emitter, edited, MakeRowLabel(row, "Rotation Range").c_str(), "path_rotation_range", &edited->path_rotation_range,
                      0.0f, 360.0f, ToolTip_PathRotationRange);
}

VYR_PROPERTY_DRAW_FN(PathRotationPitchYaw) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    const ImRect first = path_angle(context, emitter, edited, MakeRowLabel(row, "Rotation Pitch").c_str(), "path_rotation_pitch",
                                    &edited->path_rotation_pitch, -99999.0f, 99999.0f, ToolTip_PathPitch);
    const ImRect last = path_angle(context, emitter, edited, MakeRowLabel(row, "Rotation Yaw").c_str(), "path_rotation_yaw",
                                   &edited->path_rotation_yaw, -99999.0f, 99999.0f, ToolTip_PathYaw);
    return SpanRects(first, last);
}

// A count of the path's rotated copies; the preview restarts with every change.
static ImRect path_count(PropertyContext& context, vyr_effect_descriptor_s* emitter, vyr_emitter_path_s* path, const char* label, const char* key,
                         const uint32_t* value, uint32_t min, uint32_t max, EditorToolTip tooltip) {
    SetRowItemWidth(context.properties, kDragWidth);
    uint32_t copy = *value;
    ImGui::DragScalar(label, ImGuiDataType_U32, &copy, 1.0f, &min, &max);
    const ImRect rect = LastItemRect();
    // One entry a frame, each restarting the preview; the revision is written when the drag ends.
    const ValueText text = UIntText(copy);
    Edit edit = PropertyValueEditOf(emitter, key, text.c_str(), vyr_change_tier_restart_when_single);
    edit.show = EditShow_Restart;
    // The count belongs to the path the row shows (the emitter's own or its morph path).
    edit.path_selector = PathSlotOf(emitter, path);
    if (WidgetEditStep(vyr_change_trigger_held, &edit.step)) ApplyEdit(context.edit, edit);
    RowToolTip(tooltip);
    return rect;
}

VYR_PROPERTY_DRAW_FN(PathRotationMaximumActivePaths) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_count(context, emitter, edited, MakeRowLabel(row, "Maximum Active Paths").c_str(), "maximum_active_paths",
                      &edited->maximum_active_paths, 1, 100, ToolTip_PathMaximumActivePaths);
}

VYR_PROPERTY_DRAW_FN(PathRotationMaximumCycles) {
    vyr_emitter_path_s* edited = edited_path(emitter, path);
    if (!edited) return ImRect();
    return path_count(context, emitter, edited, MakeRowLabel(row, "Maximum Paths").c_str(), "maximum_path_cycles", &edited->maximum_path_cycles,
                      0, 99999999, ToolTip_PathTotalPaths);
}

// The two exclusive ways a Line or Path emitter moves its particles along the path, written and
// recorded together: the edited one as `on` says, the other as `other_on` says. The door reads the
// velocity graph as the trajectory switch says.
static void hand_in_path_motion(PropertyContext& context, vyr_effect_descriptor_s* emitter, const char* first_key, const char* second_key,
                                const char* name, bool on, bool other_on, vyr_graph_s* velocity) {
    const char* const keys[2] = {first_key, second_key};
    const char* const values[2] = {on ? "1" : "0", other_on ? "1" : "0"};
    Edit edit = PropertiesValueEditOf(emitter, vyr_change_tier_restart_when_single, keys, values, 2, name, on ? "on" : "off");
    edit.graph = velocity;
    ApplyEdit(context.edit, edit);
}

// A checkbox on a copy of the flags, greyed while the emitter runs on the GPU, which neither traverses
// nor follows paths; true when it was let go after a click, with the flags it shows in `flags`.
static bool path_motion_checkbox(vyr_property_t* row, vyr_effect_descriptor_s* emitter, const char* label, uint32_t flag, EditorToolTip tooltip,
                                 uint32_t* flags, ImRect* rect) {
    const bool gpu = emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU;
    if (gpu) DisableNext();
    *flags = emitter->common.property_flags;
    ImGui::CheckboxFlags(MakeRowLabel(row, label).c_str(), flags, flag);
    *rect = LastItemRect();
    const bool clicked = ImGui::IsItemDeactivatedAfterEdit();
    if (gpu) {
        EndDisable();
        ShowToolTipIfDisabled(ToolTip_UnavailableOnGpu, true);
    } else {
        RowToolTip(tooltip);
    }
    return clicked;
}

VYR_PROPERTY_DRAW_FN(EmitterUseAsTrajectory) {
    uint32_t flags = 0;
    ImRect rect;
    const bool clicked =
        path_motion_checkbox(row, emitter, "Path is Trajectory", VYR_PROPERTY_USE_PATH_AS_TRAJECTORY, ToolTip_EmissionPathAsTrajectory, &flags, &rect);
    vyr_graph_s* velocity = FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_overtime_velocity);
    // The trajectory turns edge traversal off whichever way it goes.
    if (clicked)
        hand_in_path_motion(context, emitter, "use_path_as_trajectory", "edge_traversal", "trajectory path line",
                            (flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0, false, velocity);
    return rect;
}

VYR_PROPERTY_DRAW_FN(EmitterEdgeTraversal) {
    vyr_particle_emitter_properties_s* properties = vyr_GetParticleEmitterProperties(emitter);
    const uint32_t type = vyr_GetSharedProperties(emitter)->emission_type;
    ImGui::Separator();
    uint32_t flags = 0;
    ImRect first;
    const bool clicked = path_motion_checkbox(row, emitter, type == vyr_emission_path ? "Traverse Path" : "Traverse Line", VYR_PROPERTY_EDGE_TRAVERSAL,
                                              ToolTip_EdgeTraversal, &flags, &first);
    ImGui::SameLine();
    vyr_graph_s* velocity = FindDescriptorGraph(context.edit.tables, emitter, vyr_graph_overtime_velocity);
    // Traversal turns the trajectory off; turned off itself, it leaves the trajectory as it is.
    const bool turned_on = (flags & VYR_PROPERTY_EDGE_TRAVERSAL) != 0;
    if (clicked)
        hand_in_path_motion(context, emitter, "edge_traversal", "use_path_as_trajectory", "line traversal edge", turned_on,
                            !turned_on && (flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY), velocity);
    const bool traversing = (emitter->common.property_flags & VYR_PROPERTY_EDGE_TRAVERSAL) != 0;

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
            // The door writes the type and builds the path again; the running ribbons take the path.
            const ValueText text = UIntText(choices[i].value);
            Edit edit = PropertyValueEditOf(emitter, "path_extrusion_type", text.c_str(), vyr_change_tier_restart_when_single, "path extrusion type");
            edit.value_override = NameOf(context.names->path_extrusion_names, choices[i].value);
            edit.path_selector = PathSlotOf(emitter, edited);
            ApplyEdit(context.edit, edit);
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

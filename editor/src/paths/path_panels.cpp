// The Edit Path window's tool sections: Path Length, Path Looping, Relax Nodes and Transform (see
// path_viewport.h). Their buttons hand the door the changed control points and store one undo
// snapshot; the Transform fields only set values, which the path gizmos apply in the same frame.
#include <algorithm>
#include <vector>

#include "paths/path_context.h"
#include "curves/graph_colors.h"
#include "paths/path_viewport.h"
#include "interface/icons.h"
#include "interface/tooltips.h"
#include "paths/paths.h"
#include "preview/preview.h"

namespace vyr_editor {

namespace {

void panel_tooltip(const PathToolContext& context, EditorToolTip tip) { ShowToolTip(context.ui, context.settings, tip); }

// The tooltips of the transform modes (move, rotate, scale) and of each mode's X, Y and Z fields.
constexpr EditorToolTip kModeToolTips[3] = {ToolTip_PathToolTranslateMode, ToolTip_PathToolRotateMode, ToolTip_PathToolScaleMode};
constexpr EditorToolTip kTranslateToolTips[3] = {ToolTip_PathToolTranslateX, ToolTip_PathToolTranslateY, ToolTip_PathToolTranslateZ};
// Index 0 is the binormal, 1 the normal and 2 the tangent, the order in which the rotate fields
// below are labelled and fill the drag values.
constexpr EditorToolTip kRotateToolTips[3] = {ToolTip_PathToolRotateAboutBinormal, ToolTip_PathToolRotateAboutNormal,
                                              ToolTip_PathToolRotateAboutTangent};
constexpr EditorToolTip kScaleToolTips[3] = {ToolTip_PathToolScaleX, ToolTip_PathToolScaleY, ToolTip_PathToolScaleZ};

// An action button filling the width, in the panels' style.
bool panel_button(const char* label) {
    // Two colours and two style variables are pushed, and the pops below take those same counts; a
    // push added here needs its pop raised too, or the style leaks into the widgets drawn next.
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    const bool clicked = ImGui::Button(label, ImVec2(-1.0f, 0.0f));
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return clicked;
}

// The control point range of the preview's selection start..end (mirrored on a reversed path).
void stored_range(const vyr_emitter_path_s* path, int32_t start, int32_t end, int32_t* first, int32_t* last) {
    const int32_t n = (int32_t)path->points.size;
    // Mirroring swaps the ends as well as the indices, so first stays at or below last: with 10
    // control points, a selection of 2..4 becomes 5..7.
    if (path->flags & VYR_PATH_REVERSE_DIRECTION) *first = n - 1 - end, *last = n - 1 - start;
    else *first = start, *last = end;
}

// After a value field: its finished edit is one undo snapshot, and while it is hovered or edited the
// gizmo part of its axis lights up.
void after_field(const PathToolContext& context, vyr_emitter_path_s* path, vesk_widget_part_index part, EditorToolTip tip) {
    panel_tooltip(context, tip);
    // ImGui reports this once, when the widget is let go after a change, so a long drag leaves one
    // snapshot and not one per frame. It asks about the last submitted item, so after_field has to
    // come straight after its field.
    if (ImGui::IsItemDeactivatedAfterEdit()) StorePathChange(context, path);
    // Fields that belong to no axis, such as the node count and the uniform scale, pass part none
    // and leave the gizmo highlight alone.
    if (part == vesk_widget_part_none || !(ImGui::IsItemHovered() || ImGui::IsItemActive())) return;
    PathViewport* v = &context.path_tools->path_viewport;
    // The highlight goes to the gizmo of the current mode; a mode that is neither rotate nor scale
    // falls through to the translate gizmo.
    vesk_widget_part_index* hovered = v->transform_mode == path_transform_rotate  ? &v->rotate.hovered
                                      : v->transform_mode == path_transform_scale ? &v->scale.hovered
                                                                                   : &v->translate.hovered;
    *hovered = part;
}

void falloff_field(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathViewport* v = &context.path_tools->path_viewport;
    // One count is shared by the weighted types of translate, rotate and scale, so a value set in
    // one mode carries over to the others. The clamp flag holds typed numbers to the range as well
    // as dragged ones.
    ImGui::DragInt("Node Count##path_node_influence_count", &v->falloff_count, 1.0f, 1, (int)kMaxPathControlPoints, "%d",
                   ImGuiSliderFlags_AlwaysClamp);
    after_field(context, path, vesk_widget_part_none, ToolTip_PathToolFalloffNodes);
}

// The pivot on the mean of the selected built nodes.
void centre_pivot(const PathToolContext& context, const vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    const int32_t n = path->nodes.x ? (int32_t)path->path_node_count : 0;
    // The end is cut to the last built node, so the sum below stays inside the node arrays. A path
    // that is not built has n = 0 and leaves the pivot where it was, as does a selection that
    // starts past the last node.
    const int32_t start = tools->path_selection_start, end = std::min(tools->path_selection_end, n - 1);
    if (start < 0 || end < start || n == 0) return;
    int32_t lo, hi;
    PathSelectionInBuiltOrder(start, end, &lo, &hi);
    vyr_vec3_t m = {0.0f, 0.0f, 0.0f};
    for (int32_t i = lo; i <= hi; i++) m.x += path->nodes.x[i], m.y += path->nodes.y[i], m.z += path->nodes.z[i];
    const float k = 1.0f / (float)(hi - lo + 1);
    m = {m.x * k, m.y * k, m.z * k};
    tools->path_gizmo_position = m;
    // The mean lies in the effect's own space; the world position is the same point moved by where
    // the preview places the effect, and the two have to be set together.
    const vyr_vec3_t at = context.preview->effect_position;
    tools->path_gizmo_world_position = {m.x + at.x, m.y + at.y, m.z + at.z};
    // The pivot now sits between nodes, so its ties to a single node are dropped. Clearing the
    // drag keeps values entered about the old pivot from being carried over to the new one.
    tools->path_pivot_node = tools->path_gizmo_node = kNoPathNode;
    tools->path_drag = {};
}

} // namespace

// Each pass moves the nodes strictly between the range's ends towards the midpoint of their two
// neighbours by `strength`; the end nodes stay put. With neighbours at 2 and 4, a node at 0 and
// strength 0.5, the node goes to 1.5; strength 1 puts it on the midpoint, 3.
bool RelaxPathNodes(vyr_emitter_path_s* path, int32_t selection_start, int32_t selection_end, int32_t iterations, float strength) {
    if (!path) return false;
    const int32_t n = (int32_t)path->points.size;
    int32_t first = 0, last = n - 1;
    // No selection, a single node or a selection reaching outside the path falls back to the whole
    // path.
    if (selection_start >= 0 && selection_start < selection_end && selection_end < n) stored_range(path, selection_start, selection_end, &first, &last);
    // Without a node between the ends there is nothing to move, so two adjacent selected nodes
    // give false and the caller stores no snapshot.
    if (n <= 3 || last - first < 2) return false;
    std::vector<vyr_vec3_t> copy(std::max(n, 8));
    for (int32_t pass = 0; pass < iterations; pass++) {
        // A pass reads the positions from before it began. Reading the path itself would let node
        // i see the already moved node i - 1, and the result would depend on the direction of the
        // walk.
        std::copy(path->points.data, path->points.data + n, copy.begin());
        for (int32_t i = first + 1; i < last; i++) {
            const vyr_vec3_t a = copy[i - 1], b = copy[i + 1], c = copy[i];
            path->points.data[i] = {c.x + ((a.x + b.x) * 0.5f - c.x) * strength, c.y + ((a.y + b.y) * 0.5f - c.y) * strength,
                                    c.z + ((a.z + b.z) * 0.5f - c.z) * strength};
        }
    }
    // The passes read and write control points alone, so one rebuild after the last of them is
    // enough.
    RebuildBuiltPath(path);
    return true;
}

void DrawPathLengthPanel(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathViewport* v = &context.path_tools->path_viewport;
    // The room left under the control point limit, but at least 4 so that the field's range stays
    // valid: with a limit of 1,024, a path of 1,000 nodes offers up to 24, and one of 1,022 still
    // shows 4.
    const int most = std::max(4, (int)kMaxPathControlPoints - (int)path->path_node_count);
    ImGui::SetNextItemWidth(200.0f);
    ImGui::DragInt("Nodes to Add##path_node_extend_count", &v->extend_count, 1.0f, 4, most, "%d", ImGuiSliderFlags_AlwaysClamp);
    panel_tooltip(context, ToolTip_PathToolNodesToAdd);
    // Counts down so that the button for the path's end is drawn above the one for its start.
    for (int end = 1; end >= 0; end--) {
        if (!panel_button(end ? "Add node count to end of path##path_extend" : "Add node count to start of path##path_prepend")) {
            panel_tooltip(context, end ? ToolTip_PathToolExtendEnd : ToolTip_PathToolExtendStart);
            continue;
        }
        PathDraft draft(path);
        // The extension works on a draft, and the path changes only when nodes were added. The
        // snapshot comes last because StorePathChange copies the path's current control points.
        if (ExtendPath(context.path_tools, &draft.path, v->extend_count, end != 0) > 0) {
            HandPathDraft(context, path, draft);
            StorePathChange(context, path);
        }
    }
}

void DrawPathLoopingPanel(const PathToolContext& context, vyr_emitter_path_s* path) {
    const uint32_t before = path->points.size;
    if (panel_button("Close path with extra nodes##path_close_path")) {
        PathDraft draft(path);
        ClosePath(context.path_tools, &draft.path);
        // ClosePath returns nothing, so a grown point count is the sign that it worked. A gap of 3
        // at an average spacing of 1 adds ceil(4.2) = 5 nodes. If none are added, for example on a
        // path already at its limit, the draft is dropped and no snapshot is stored.
        if (draft.path.points.size != before) HandPathDraft(context, path, draft), StorePathChange(context, path);
    }
    panel_tooltip(context, ToolTip_PathToolCloseWithNewNodes);
    if (panel_button("Close path with existing nodes only##path_form_loop")) {
        PathDraft draft(path);
        // The "Nodes to Add" value of the length section serves here as a cap on how many nodes at
        // the path's end are reshaped. A gap of 3 at spacing 1 asks for 5 + 2 = 7 nodes: a cap of
        // 10 leaves 7, a cap of 4 gives 4. The point count stays the same.
        FormPathLoop(context.path_tools, &draft.path, context.path_tools->path_viewport.extend_count);
        HandPathDraft(context, path, draft);
        StorePathChange(context, path);
    }
    panel_tooltip(context, ToolTip_PathToolCloseByReshaping);
}

void DrawPathRelaxPanel(const PathToolContext& context, vyr_emitter_path_s* path) {
    if (!path) return;
    PathViewport* v = &context.path_tools->path_viewport;
    ImGui::PushItemWidth(150.0f);
    ImGui::DragInt("Iterations##smoothing_iterations", &v->smooth_iterations, 0.1f, 1, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
    panel_tooltip(context, ToolTip_PathToolSmoothingIterations);
    ImGui::DragFloat("Strength##smoothing_strength", &v->smooth_strength, 0.01f, 0.01f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    panel_tooltip(context, ToolTip_PathToolSmoothingStrength);
    ImGui::PopItemWidth();
    if (panel_button("Apply##apply_smoothing")) {
        const PathTools* tools = context.path_tools;
        PathDraft draft(path);
        // The selection is passed in preview order, since RelaxPathNodes mirrors it itself on a
        // reversed path; mirroring it here too would relax the wrong nodes.
        if (RelaxPathNodes(&draft.path, tools->path_selection_start, tools->path_selection_end, v->smooth_iterations, v->smooth_strength)) {
            HandPathDraft(context, path, draft);
            StorePathChange(context, path);
        }
    }
    panel_tooltip(context, ToolTip_PathToolApplySmoothing);
}

void DrawPathTransformPanel(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    PathViewport* v = &tools->path_viewport;
    PathTransformDrag* drag = &tools->path_drag;
    // The start node alone is compared, so moving just the end of the selection keeps the values
    // typed so far.
    if (tools->path_selection_start != v->transform_selection) {
        // A new selection starts from untyped values.
        *drag = {};
        v->transform_selection = tools->path_selection_start;
    }
    const char* const mode_icons[3] = {kIconGizmo, kIconRotateNodes, kIconScaleNodes};
    const char* const mode_ids[3] = {"path_translate_mode", "path_rotate_mode", "path_scale_mode"};
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    for (int m = 0; m < 3; m++) {
        char label[48];
        // ImGui shows the text before ## and takes the whole string as the widget's identity, so
        // the buttons stay distinct whatever their icons are.
        snprintf(label, sizeof label, "%s##%s", mode_icons[m], mode_ids[m]);
        ImGui::PushStyleColor(ImGuiCol_Button, v->transform_mode == m ? ImVec4(0.86f, 0.31f, 0.02f, 0.53f) : ImVec4(0, 0, 0, 0));
        // The loop index is stored as the mode itself, so the icons, ids and tooltips have to keep
        // the order of the path_transform values.
        if (ImGui::Button(label)) v->transform_mode = m;
        ImGui::PopStyleColor();
        panel_tooltip(context, kModeToolTips[m]);
        ImGui::SameLine();
    }
    const float scale = ImGui::GetIO().FontGlobalScale;
    ImGui::Dummy(ImVec2(10.0f * scale, 5.0f));
    ImGui::SameLine();
    ImGui::TextUnformatted(kIconSeparator);
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10.0f * scale, 5.0f));
    ImGui::SameLine();
    char pivot[32];
    snprintf(pivot, sizeof pivot, "%s##center_pivot", kIconCenterHandle);
    // Moves the pivot alone: no control point changes, so no snapshot is stored.
    if (ImGui::Button(pivot)) centre_pivot(context, path);
    panel_tooltip(context, ToolTip_PathToolPivotToSelection);
    ImGui::PopStyleVar();

    ImGui::PushItemWidth(200.0f);
    // The vector's x, y and z are addressed as an array of three, and the same three numbers serve
    // as offsets, angles or scale values depending on the mode.
    float* values = &drag->values.x;
    switch (v->transform_mode) {
    case path_transform_translate: {
        const char* const types[] = {"Weighted", "Chain"};
        // The combo writes the chosen index straight into the type, so the names must stay in the
        // order of the path_translate values; the rotate and scale combos below work the same way.
        ImGui::Combo("Translation Type##path_node_translation_type", &v->translate_type, types, 2);
        panel_tooltip(context, ToolTip_PathToolFalloffMode);
        if (v->translate_type == path_translate_weighted) falloff_field(context, path);
        const char* const labels[3] = {"X##path_transform_x", "Y##path_transform_y", "Z##path_transform_z"};
        for (int a = 0; a < 3; a++) {
            // Equal minimum and maximum mean no limits to ImGui, so the field takes any value.
            ImGui::DragFloat(labels[a], &values[a], 0.001f, 0.0f, 0.0f, "%.3f");
            after_field(context, path, (vesk_widget_part_index)(vesk_widget_part_x + a), kTranslateToolTips[a]);
        }
        break;
    }
    case path_transform_rotate: {
        const char* const types[] = {"Whole Path", "Weighted", "Split"};
        ImGui::Combo("Rotation Type##path_node_rotate_type", &v->rotate_type, types, 3);
        panel_tooltip(context, ToolTip_PathToolRotationSpace);
        if (v->rotate_type == path_rotate_weighted) falloff_field(context, path);
        if (v->rotate_type == path_rotate_split) {
            // Split uses the first two values alone, one for each side, and lights the gizmo's x
            // and y parts for them.
            ImGui::DragFloat("Start Side##path_rotate_start", &values[0], 0.1f, 0.0f, 0.0f, "%.1f");
            after_field(context, path, vesk_widget_part_x, ToolTip_PathToolRotateNodesBefore);
            ImGui::DragFloat("End Side##path_rotate_end", &values[1], 0.1f, 0.0f, 0.0f, "%.1f");
            after_field(context, path, vesk_widget_part_y, ToolTip_PathToolRotateNodesAfter);
        } else {
            const char* const labels[3] = {"Binormal##path_rotate_binormal", "Normal##path_rotate_normal", "Tangent##path_rotate_tangent"};
            for (int a = 0; a < 3; a++) {
                ImGui::DragFloat(labels[a], &values[a], 0.1f, 0.0f, 0.0f, "%.1f");
                after_field(context, path, (vesk_widget_part_index)(vesk_widget_part_x + a), kRotateToolTips[a]);
            }
        }
        break;
    }
    case path_transform_scale: {
        const char* const types[] = {"Whole Path", "Weighted"};
        ImGui::Combo("Scale Type##path_node_scale_type", &v->scale_type, types, 2);
        panel_tooltip(context, ToolTip_PathToolScaleSpace);
        if (v->scale_type == path_scale_weighted) falloff_field(context, path);
        const char* const labels[3] = {"X##path_scale_x", "Y##path_scale_y", "Z##path_scale_z"};
        const char* const flatten_ids[3] = {"path_flatten_x", "path_flatten_y", "path_flatten_z"};
        for (int a = 0; a < 3; a++) {
            const vesk_widget_part_index part = (vesk_widget_part_index)(vesk_widget_part_x + a);
            ImGui::DragFloat(labels[a], &values[a], 0.001f, 0.0f, 0.0f, "%.3f");
            after_field(context, path, part, kScaleToolTips[a]);
            ImGui::SameLine();
            char flatten[32];
            snprintf(flatten, sizeof flatten, "%s##%s", kIconFlatten, flatten_ids[a]);
            if (ImGui::Button(flatten)) {
                // Flattening acts at once through the door. With `weighted` false the falloff
                // count has no effect and the whole path takes the pivot's coordinate less the
                // path's offset: a pivot at 3 and an offset of 1 set the control points to 2,
                // which builds the nodes at 3.
                FlattenPathToAxis(context, path, vyr_editor_path_axis_x + a, false, v->falloff_count);
                StorePathChange(context, path);
            }
            after_field(context, path, part, ToolTip_PathToolFlatten);
        }
        // Kept apart from the three axis values, so a uniform factor does not overwrite what was
        // typed for an axis.
        ImGui::DragFloat("Uniform Scale##path_scale_uniform", &drag->uniform_scale, 0.001f, 0.0f, 0.0f, "%.3f");
        after_field(context, path, vesk_widget_part_none, ToolTip_PathToolUniformScale);
        break;
    }
    default: break;
    }
    ImGui::PopItemWidth();
}

} // namespace vyr_editor

// The path toolbar over the preview's top-left corner (the path slots A and B, the Edit Path window
// toggle, presets, undo and redo, copy and paste), the Edit Path window with the selected node range
// and its accordion of tool sections, and the node context menu that runs the node operations.
// Every change a tool makes is one snapshot of the path's own undo list.
#include <math.h>

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "paths/path_context.h"
#include "curves/graph_colors.h"
#include "interface/interface.h"
#include "interface/name_tables.h"
#include "paths/path_viewport.h"
#include "interface/icons.h"
#include "interface/tooltips.h"
#include "paths/paths.h"
#include "preview/preview.h"

namespace vyr_editor {

namespace {

// Draws the path editing interface anew each frame from state held in PathTools, the selection and
// the edited emitter's data. DrawPathToolbar picks the path, handles the slot and tool buttons,
// then draws the popups and passes its right edge to DrawEditPathPopup, which places its window
// there. Tools don't write the path's points directly: they work on a draft or a point list, hand
// it over with HandPathDraft, HandPathPoints or ApplyEdit, and then call StorePathChange, in that
// order, to record one undo step. The node menu is drawn by a separate entry point but shares the
// same selection range.
const ImVec4 kActiveToggle = ImVec4(0.86f, 0.31f, 0.02f, 0.53f);
const ImVec4 kSeparatorColour = ImVec4(1.0f, 1.0f, 1.0f, 0.25f);
constexpr float kDisabledAlpha = 0.35f;

// Indexed by section number, so the order must follow the section constants.
const char* const kSectionHeaders[vyr_editor_path_section_count] = {"Path Length", "Path Looping", "Relax Nodes", "Transform",
                                                                    "Spiral",      "Bend",         "Wave",        "Free Draw"};
// The index is the stored free_draw_plane value; the clamp and the item count in free_draw_panel
// both assume three entries.
const char* const kPlaneNames[] = {"XZ (top)", "XY (front)", "YZ (side)"};

void tooltip(const PathToolContext& context, EditorToolTip tip) { ShowToolTip(context.ui, context.settings, tip); }

// Must be paired with end_disabled given the same value, since each push here is popped there. The
// alpha is multiplied into the current style, so an already faded area fades further.
void begin_disabled(bool disabled) {
    if (!disabled) return;
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
}

void end_disabled(bool disabled) {
    if (!disabled) return;
    ImGui::PopStyleVar();
    ImGui::PopItemFlag();
}

// A toolbar button followed by its one-pixel spacer; `active` draws it in the toggle colour.
bool tool_button(const char* icon, const char* id, bool active = false, bool disabled = false) {
    char label[64];
    // The part after ## is hidden but feeds ImGui's ID, which keeps two buttons with the same icon
    // apart, as with the two slot buttons. A label longer than the buffer would be cut, and its ID
    // with it.
    snprintf(label, sizeof label, "%s##%s", icon, id);
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, kActiveToggle);
    begin_disabled(disabled);
    const bool clicked = ImGui::Button(label);
    end_disabled(disabled);
    if (active) ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    return clicked && !disabled;
}

void toolbar_separator(float ui_scale) {
    ImGui::PushStyleColor(ImGuiCol_Separator, kSeparatorColour);
    ImGui::Dummy(ImVec2(5.0f, 10.0f * ui_scale));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(5.0f, 10.0f * ui_scale));
    ImGui::PopStyleColor();
}

// The letter of a path slot in a dark disc at the last item's lower right corner.
void slot_badge(const char* text) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    // Half the larger text side plus one pixel: text of 7 by 13 gives a radius of 7.5. The offsets
    // below then let the disc reach 5 pixels past the corner to the right and 3 pixels below it.
    const float r = std::max(size.x, size.y) * 0.5f + 1.0f;
    const ImVec2 corner = ImGui::GetItemRectMax();
    const ImVec2 centre(corner.x - r + 5.0f, corner.y - r + 3.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircleFilled(centre, r, 0x64000000);
    draw->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f - 1.0f), ImGui::GetColorU32(ImGuiCol_Text), text);
}

// Both ends are cleared together, because a start without an end, or the reverse, counts as no
// usable range in the node menu.
void clear_selection(PathTools* tools) { tools->path_selection_start = tools->path_selection_end = kNoPathNode; }

// A node operation run on a draft of the path: the door writes what it left, and the change is one undo step.
template <typename Operation>
void run_operation(const PathToolContext& context, vyr_emitter_path_s* path, Operation&& operation) {
    PathDraft draft(path);
    operation(&draft.path);
    HandPathDraft(context, path, draft);
    // Stored after the draft is handed over, so that the undo step is taken from the path as the
    // operation left it.
    StorePathChange(context, path);
}

// The path's control points become `points` (the node-count setting their count), through the door,
// as one undo step.
void replace_points(const PathToolContext& context, vyr_emitter_path_s* path, const vyr_vec3_t* points, uint32_t count) {
    HandPathPoints(context, path, points, count, EditStep_Done, &count);
    StorePathChange(context, path);
}

// The free-draw section's panel: the plane, the spacing and clearing the path.
bool free_draw_panel(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    ImGui::SetNextItemWidth(200.0f);
    // A stored value outside 0 to 2 is shown as the nearest plane, but is written back only when
    // the user picks one.
    int plane = std::clamp(tools->free_draw_plane, 0, 2);
    if (ImGui::Combo("Plane##free_draw_plane", &plane, kPlaneNames, 3)) {
        tools->free_draw_plane = plane;
        SnapCameraToFreeDrawPlane(context, path);
    }
    ImGui::SetNextItemWidth(200.0f);
    ImGui::DragFloat("Node Spacing##free_draw_distance", &tools->free_draw_distance, 0.01f, 0.01f, 10.0f, "%.2f");
    if (ImGui::Button("Clear Path##free_draw_clear")) {
        // Clearing leaves four nodes at the origin rather than none, the same count the text
        // import demands as a minimum.
        const vyr_vec3_t cleared[4] = {};
        // The old range could point past the four nodes that are left.
        clear_selection(tools);
        replace_points(context, path, cleared, 4);
    }
    ImGui::TextUnformatted("Hold the left mouse button in the preview to draw.");
    // The caller takes true as a request to close the section; this panel keeps itself open.
    return false;
}

} // namespace

// Replaces the whole path with the clipboard's nodes. A null path or a clipboard below the minimum
// count leaves the path and the selection untouched, and nodes beyond the maximum are dropped from
// the end.
void PastePathNodes(const PathToolContext& context, vyr_emitter_path_s* path) {
    const std::vector<vyr_vec3_t>& nodes = context.path_tools->path_node_clipboard;
    if (!path || nodes.size() < kMinPathControlPoints) return;
    const uint32_t n = (uint32_t)std::min<size_t>(nodes.size(), kMaxPathControlPoints);
    // The node-count setting follows the pasted points, and the paste is an undo step of its own,
    // so that it also reaches the effect's history when the edit mode is left.
    clear_selection(context.path_tools);
    replace_points(context, path, nodes.data(), n);
}

// Draws nothing unless the first slot has a path, the preview is live and an emitter is being
// edited. Within a frame the order matters: the stale selection is repaired first, the slot
// buttons may then switch the mode, the path is fetched again, and only then do the tools that
// change it run.
void DrawPathToolbar(const PathToolContext& context) {
    Selection* selection = context.edit.selection;
    PathTools* tools = context.path_tools;
    if (selection->current_path[0] == VYR_NONE || context.preview->preview_mode != PreviewMode_Live) return;
    vyr_emitter_path_s* path = GetCurrentEditingPath(context);
    EmitterData* data = selection->edited_emitter_data;
    if (!path || !data) return;
    const int32_t n = (int32_t)path->path_node_count;
    // The path may have shrunk since the range was set. With 6 nodes left, a range of 7 to 9 is
    // cleared whole, while 2 to 8 keeps its start and loses only its end.
    if (tools->path_selection_start >= n) clear_selection(tools);
    else if (tools->path_selection_end >= n) tools->path_selection_end = kNoPathNode;
    const bool has_second = selection->current_path[1] != VYR_NONE;
    // Read before the copy button runs, so paste becomes available on the frame after the first
    // copy.
    const bool clipboard_had_nodes = !tools->path_node_clipboard.empty();
    const float ui_scale = context.ui->ui_scale > 0.0f ? context.ui->ui_scale : 1.0f;

    ImGui::SetNextWindowPos(ImVec2(context.preview->canvas.canvas_position[0] + 10.0f, context.preview->canvas.canvas_position[1] + 10.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin("##PathToolbar", nullptr, flags);
    // Three colours and one style variable are pushed here. Both the early return and the normal
    // path must pop exactly that many before going on.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));

    const int32_t mode = context.edit.selection->path_mode;
    if (tool_button(kIconEditPath, "edit_path_node_0", mode == vyr_editor_path_mode_emitter)) {
        // Clicking the slot that is already being edited leaves the edit mode; clicking the other
        // one switches to it.
        SetPathEditMode(context, mode == vyr_editor_path_mode_emitter ? vyr_editor_path_mode_none : vyr_editor_path_mode_emitter);
    }
    // With no edit mode on, the pulse is drawn at the slot entries; otherwise a single outline
    // runs from tools_min down to the last tool. The mode is the one read before this frame's
    // clicks.
    const bool pulse = tools->path_tools_highlight_time <= kPathToolsPulseLength;
    const ImVec2 tools_min = ImGui::GetItemRectMin();
    if (pulse && mode == vyr_editor_path_mode_none) HighlightPathTools(context, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (has_second) slot_badge("A");
    tooltip(context, ToolTip_EditPath);
    if (has_second) {
        if (tool_button(kIconEditPath, "edit_path_node_1", mode == vyr_editor_path_mode_ribbon)) {
            SetPathEditMode(context, mode == vyr_editor_path_mode_ribbon ? vyr_editor_path_mode_none : vyr_editor_path_mode_ribbon);
        }
        if (pulse && mode == vyr_editor_path_mode_none) HighlightPathTools(context, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        slot_badge("B");
        tooltip(context, ToolTip_EditMorphPath);
    }
    // A slot button may have changed the mode, and with it the path.
    path = GetCurrentEditingPath(context);
    // Without an edit mode there is no path for the tools below, so the window flag is reset and
    // the style stack and the window are unwound here.
    if (context.edit.selection->path_mode == vyr_editor_path_mode_none || !path) {
        data->edit_path_window_open = 0;
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
        ImGui::End();
        return;
    }

    toolbar_separator(ui_scale);
    if (tool_button(kIconPathEditing, "enable_path_editing", data->edit_path_window_open != 0)) {
        data->edit_path_window_open ^= 1;
        if (!data->edit_path_window_open) {
            // Closing the window also drops the range and asks for a generator refresh, so
            // reopening doesn't start from the old selection.
            tools->path_generator_refresh = true;
            clear_selection(tools);
        }
    }
    tooltip(context, ToolTip_PathToolEditMode);
    if (tool_button(kIconNewPath, "path_initialisation")) ImGui::OpenPopup("new_path_popup");
    tooltip(context, ToolTip_PathToolNewPath);

    // The path as the toolbar first meets it is the slot's starting state, never a change.
    PathSnapshots* history = &data->path_history[CurrentPathSlot(context.edit.selection)];
    if (history->snapshots.size == 0) {
        StorePathChange(context, path);
        // Marking the first snapshot as committed keeps it from counting as an edit that still has
        // to be passed on.
        history->committed = history->position;
    }
    toolbar_separator(ui_scale);
    // The position is an index into the snapshots. With 3 of them, position 2 allows undo but not
    // redo (2 + 1 >= 3), and position 0 allows redo but not undo.
    if (tool_button(kIconUndoPath, "undo_path_change", false, history->position < 1)) UndoPath(context, path);
    if (tool_button(kIconRedoPath, "redo_path_change", false, history->position + 1 >= (int32_t)history->snapshots.size)) {
        RedoPath(context, path);
    }

    toolbar_separator(ui_scale);
    if (tool_button(kIconCopyPathNodes, "copy_path_nodes")) {
        // Copies the control points, not the built path, and replaces whatever the clipboard held.
        tools->path_node_clipboard.assign(path->points.begin(), path->points.end());
    }
    if (tool_button(kIconPastePathNodes, "paste_path_nodes", false, !clipboard_had_nodes)) PastePathNodes(context, path);
    toolbar_separator(ui_scale);
    if (tool_button(kIconExportPath, "export_path")) ImGui::OpenPopup("export_path_popup");
    if (tool_button(kIconImportPath, "import_path")) ImGui::OpenPopup("import_path_popup");
    if (tools->path_tools_highlight_time <= kPathToolsPulseLength) HighlightPathTools(context, tools_min, ImGui::GetItemRectMax());

    // Popped before the popups are drawn, so that they don't inherit the transparent buttons and
    // the zero item spacing.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);

    ImGui::PushItemWidth(150.0f);
    if (ImGui::BeginPopup("new_path_popup")) {
        for (int32_t j = 0; j < vyr_path_preset_count; j++) {
            const uint32_t index = context.names->preset_path_names.GetIndex((uint64_t)j);
            const char* name = index == VYR_NONE ? nullptr : context.names->preset_path_names.data.data[index];
            // A preset number with no entry in the name table, or with a null name, is left out of
            // the menu.
            if (!name || !ImGui::MenuItem(name)) continue;
            // The preset is built in a draft, so the edited path changes only when the points are
            // handed over along with the draft's node count.
            PathDraft draft(path);
            InitialisePath(&draft.path, 0, j);
            HandPathPoints(context, path, draft.path.points.data, draft.path.points.size, EditStep_Done, &draft.path.editor_node_count);
            StorePathChange(context, path);
            clear_selection(tools);
        }
        ImGui::EndPopup();
    }
    ImGui::PopItemWidth();
    // ImGui derives a popup's ID from the window it is opened in, so this must run before End, in
    // the same window as the OpenPopup calls above.
    DrawPathTextPopups(context, path);

    // Position and width refer to the current window, so both are read before End.
    const ImVec2 position = ImGui::GetWindowPos();
    const float width = ImGui::GetWindowWidth();
    ImGui::End();
    DrawEditPathPopup(context, path, ImVec2(position.x + width, position.y));
}

// Runs each frame the toolbar has a path, even while the window is closed, because the closed
// branch is what turns off the generator preview and free drawing. A click on the window's close
// button only clears the flag, and the next frame does that reset.
void DrawEditPathPopup(const PathToolContext& context, vyr_emitter_path_s* path, ImVec2 position) {
    EmitterData* data = context.edit.selection->edited_emitter_data;
    PathTools* tools = context.path_tools;
    if (!data || !path) return;
    if (!data->edit_path_window_open) {
        data->path_generator_preview = 0;
        tools->free_draw_open = false;
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(position.x + 5.0f, position.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(300.0f, 150.0f), ImVec2(500.0f, FLT_MAX));
    bool open = true;
    // Begin returns false when the window is collapsed or clipped, yet End is still required. The
    // close button has to be checked on this path too.
    if (!ImGui::Begin("Edit Path##morph_path_selection", &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        if (!open) data->edit_path_window_open = 0;
        return;
    }
    const int32_t last = (int32_t)path->path_node_count - 1;
    ImGui::TextUnformatted("Selected Node Range");
    ImGui::PushItemWidth(200.0f);
    if (ImGui::DragInt("Start Node", &tools->path_selection_start, 1.0f, 0, last, "%d")) {
        // Keeps start <= end by moving the other end along: dragging the start to 7 with the end
        // at 4 gives 7 to 7.
        if (tools->path_selection_end < tools->path_selection_start) tools->path_selection_end = tools->path_selection_start;
        // The pivot belonged to the former range, so it is dropped and the gizmo is placed anew.
        tools->path_pivot_node = kNoPathNode;
        UpdateTransformGizmoPosition(context, path, kNoPathNode);
    }
    tooltip(context, ToolTip_PathToolSelectionStart);
    if (ImGui::DragInt("End Node", &tools->path_selection_end, 1.0f, 0, last, "%d")) {
        // An end set with no start selects from the first node, so an end of 5 gives 0 to 5.
        // Otherwise the start is pulled down when needed: 6 to 3 becomes 3 to 3.
        if (tools->path_selection_start == kNoPathNode && tools->path_selection_end >= 0) tools->path_selection_start = 0;
        else if (tools->path_selection_start > tools->path_selection_end) tools->path_selection_start = tools->path_selection_end;
        tools->path_pivot_node = kNoPathNode;
        UpdateTransformGizmoPosition(context, path, kNoPathNode);
    }
    tooltip(context, ToolTip_PathToolSelectionEnd);
    ImGui::PopItemWidth();

    // An accordion: only the current section may be open, and a section that opens becomes current.
    const int32_t span = tools->path_selection_end - tools->path_selection_start;
    bool still_open[vyr_editor_path_section_count] = {};
    for (int32_t s = 0; s < vyr_editor_path_section_count; s++) {
        // Transform needs a start node. Spiral, bend and wave need a span above 1, so at least
        // three nodes; the range test relies on those three constants being consecutive. The other
        // sections work without a selection.
        const bool enabled = s == vyr_editor_path_section_transform                                 ? tools->path_selection_start != kNoPathNode
                             : s >= vyr_editor_path_section_spiral && s <= vyr_editor_path_section_wave ? span > 1
                                                                                                       : true;
        // Forces every section but the current one shut before its header is drawn. When a later
        // section is opened, the former one has already been drawn this frame and closes on the
        // next.
        if (tools->path_tool_section != s) ImGui::SetNextItemOpen(false);
        begin_disabled(!enabled);
        // A disabled header counts as closed even if ImGui still holds it open, as when the
        // selection shrinks under an open spiral section.
        const bool header = ImGui::CollapsingHeader(kSectionHeaders[s]) && enabled;
        end_disabled(!enabled);
        // Cleared for each frame the section isn't open, so the flag can't outlive its panel.
        if (s == vyr_editor_path_section_transform && !header) data->path_transform_open = 0;
        if (!header) continue;
        // True only on the frame a section takes over, which lets the cases below reset or refresh
        // once instead of on each frame.
        const bool became_current = tools->path_tool_section != s;
        tools->path_tool_section = s;
        still_open[s] = true;
        switch (s) {
        case vyr_editor_path_section_transform:
            if (became_current) tools->path_generator_refresh = true;
            data->path_transform_open = 1;
            data->path_generator_preview = 0;
            DrawPathTransformPanel(context, path);
            break;
        case vyr_editor_path_section_length:
            if (became_current) data->path_generator_preview = 0;
            DrawPathLengthPanel(context, path);
            break;
        case vyr_editor_path_section_looping:
            if (became_current) data->path_generator_preview = 0;
            DrawPathLoopingPanel(context, path);
            break;
        case vyr_editor_path_section_relax:
            if (became_current) data->path_generator_preview = 0;
            DrawPathRelaxPanel(context, path);
            break;
        case vyr_editor_path_section_spiral:
        case vyr_editor_path_section_bend:
        case vyr_editor_path_section_wave:
            // Set on each frame the section is open, whereas the refresh is asked for only on
            // entry; the other tool sections turn the preview off.
            data->path_generator_preview = 1;
            if (became_current) tools->path_generator_refresh = true;
            DrawPathGeneratorPanel(context, path, s);
            break;
        case vyr_editor_path_section_free_draw:
            if (became_current) {
                // The camera is turned to the drawing plane only on entry, which leaves the user
                // free to move it afterwards.
                tools->free_draw_open = true;
                SnapCameraToFreeDrawPlane(context, path);
            }
            data->path_generator_preview = 0;
            still_open[s] = !free_draw_panel(context, path);
            break;
        default:
            if (became_current) data->path_generator_preview = 0;
            break;
        }
    }
    // The current section was closed by the user or became disabled. The test for a negative
    // number comes first because no section is stored as kNoPathToolSection, which must not be
    // used as an index.
    if (tools->path_tool_section >= 0 && !still_open[tools->path_tool_section]) {
        tools->path_tool_section = kNoPathToolSection;
        data->path_generator_preview = 0;
        tools->free_draw_open = false;
    }
    ImGui::End();
    if (!open) data->edit_path_window_open = 0;
}

// The node menu's body for node k of the edited path.
static void node_menu_items(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    const int32_t k = tools->path_context_node;
    const int32_t n = (int32_t)path->path_node_count;
    const int32_t start = tools->path_selection_start, end = tools->path_selection_end;
    // Needs both ends; a range whose end was dropped after the path shrank doesn't qualify.
    const bool selected = start >= 0 && end >= 0;
    // Draws one entry with its tooltip and returns whether it was chosen; a disabled entry never
    // returns true, so the operations below need no second check.
    auto item = [&](const char* label, bool enabled, EditorToolTip tip) {
        const bool chosen = ImGui::MenuItem(label, nullptr, false, enabled);
        ShowToolTipIfDisabled(context.ui, context.settings, tip, true);
        return chosen;
    };
    if (item("Select All", true, ToolTip_PathToolSelectAll)) {
        tools->path_selection_start = 0;
        tools->path_selection_end = n - 1;
        UpdateTransformGizmoPosition(context, path, tools->path_gizmo_node);
    }
    ImGui::Separator();
    if (item("Set Path Offset To Here", true, ToolTip_PathToolNodeAsOrigin)) SetPathOffsetToNode(context, path, k);
    // The lookup comes first, so the entry is left out altogether, not greyed, when there is no
    // other path to align.
    if (GetOtherMorphPath(context.edit.selection, path) && item("Align Other Path To Here", true, ToolTip_PathToolAlignMorphNode)) {
        AlignOtherPathToNode(context, path, k);
    }
    ImGui::Separator();
    // Nodes 0 to k number k + 1, so k > 2 leaves at least four, and k < n - 1 means there is
    // something after k to cut.
    if (item("Trim End To Here", k > 2 && k < n - 1, ToolTip_PathToolTrimAfter)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { TrimPath(tools, draft, k); });
    }
    // Nodes k to n - 1 number n - k, so k < n - 3 leaves at least four. With 10 nodes the last
    // allowed k is 6, which leaves 6 to 9.
    if (item("Trim Start To Here", k >= 1 && k < n - 3, ToolTip_PathToolTrimBefore)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { TrimPathFromStart(tools, draft, k); });
    }
    ImGui::Separator();
    // A distance above 1 guarantees at least one node between the two ends for the operation to
    // work on.
    if (item("Straighten Selection", selected && end - start > 1, ToolTip_PathToolStraighten)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { StraightenPath(tools, draft); });
    }
    if (item("Curve Fit Selection", selected && end - start > 1, ToolTip_PathToolSmooth)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { SmoothPath(tools, draft); });
    }
    ImGui::Separator();
    // Two neighbouring nodes are enough here, since there only has to be a stretch between them to
    // divide.
    if (item("Subdivide Selection", selected && start < end, ToolTip_PathToolSubdivide)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { SubdividePath(tools, draft); });
    }
    if (item("Decimate Selection", selected && end - start > 1, ToolTip_PathToolDecimate)) {
        run_operation(context, path, [&](vyr_emitter_path_s* draft) { DecimatePath(tools, draft); });
    }
    ImGui::Separator();
    // A single selected node is no range, so the entry then acts on the whole path and its label
    // says so.
    const bool range = start >= 0 && start < end;
    if (item(range ? "Space Selected Nodes Evenly" : "Space All Nodes Evenly", true, ToolTip_PathToolRedistribute)) {
        // The selection counts nodes as the preview lists them; a backwards path stores them the other way.
        const int32_t stored = (int32_t)path->points.size;
        const bool backwards = (path->flags & VYR_PATH_REVERSE_DIRECTION) != 0;
        // Mirroring swaps the ends as well as their positions, which keeps first <= last. With 10
        // stored points, a selection of 2 to 4 on a backwards path becomes 5 to 7. With no range
        // both are -1, standing for all nodes.
        const int32_t first = !range ? -1 : backwards ? stored - 1 - end : start;
        const int32_t last = !range ? -1 : backwards ? stored - 1 - start : end;
        // The door spaces the path's points (the library's spacing) and builds it again.
        Edit edit;
        // Unlike the entries above, this one uses no draft: the edit names the path itself and
        // asks for the spacing, and the undo step is stored once it has been applied.
        edit.descriptor = PathOwner(context.edit.selection);
        edit.show = EditShow_None;
        edit.gpu = EditGpu_RibbonPath;
        edit.path_write.path = path;
        edit.path_write.spaced = true;
        edit.path_write.space_first = first;
        edit.path_write.space_last = last;
        ApplyEdit(context.edit, edit);
        StorePathChange(context, path);
    }
}

// Draws a pulsing frame around the given rectangle until the highlight time passes
// kPathToolsPulseLength. Setting that time back to a small value starts the pulse again.
void HighlightPathTools(const PathToolContext& context, ImVec2 min, ImVec2 max) {
    PathTools* tools = context.path_tools;
    if (tools->path_tools_highlight_time > kPathToolsPulseLength) return;
    const float s = context.ui->ui_scale > 0.0f ? context.ui->ui_scale : 1.0f;
    // DeltaTime is in seconds and the highlight time in microseconds, so a frame at 60 per second
    // adds about 16667.
    tools->path_tools_highlight_time += (double)ImGui::GetIO().DeltaTime * 1000000.0;
    // Maps the sine from -1..1 to an alpha of 0..255. It starts at 127 for time 0 and repeats
    // about every 0.63 seconds.
    const int alpha = (int)((sin(tools->path_tools_highlight_time * 0.00001) + 1.0) * 0.5 * 255.0);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    // The alpha fills the top byte of the packed colour and the constant supplies the rest. The
    // foreground list puts the frame above all windows.
    draw->AddRect(ImVec2(min.x - 10.0f * s, min.y - 4.0f * s), ImVec2(max.x + 10.0f * s, max.y + 4.0f * s), ((ImU32)alpha << 24) | 0x64FFu, 4.0f * s, 0,
                  2.0f * s);
}

// Opens the node menu when a request is waiting, and draws it while it stays open. The request is
// cleared as it is taken, so the popup is opened once and not again on each frame.
void DrawPathNodeContextMenu(const PathToolContext& context) {
    PathTools* tools = context.path_tools;
    if (tools->path_context_open_request) {
        tools->path_context_open_request = false;
        ImGui::OpenPopup("##path_node_context_menu");
    }
    if (!ImGui::BeginPopup("##path_node_context_menu")) {
        // Once the menu is closed its node is forgotten, unless a pending context action still
        // needs it.
        if (!tools->path_context_pending) tools->path_context_node = kNoPathNode;
        return;
    }
    // The path can be gone while the menu is open; the popup is then drawn empty, and EndPopup
    // still has to match BeginPopup.
    if (vyr_emitter_path_s* path = GetCurrentEditingPath(context)) node_menu_items(context, path);
    ImGui::EndPopup();
}

} // namespace vyr_editor

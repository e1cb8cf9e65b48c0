// The graph plot's context menu (node, graph and loop commands), the preset shapes and their list,
// and the compatibility of two graphs for pasting.
//
// Sections
//   [SECTION] Preset shapes
//   [SECTION] Compatibility and loop scaling
//   [SECTION] Menu items
//   [SECTION] Context menu
#include <stdlib.h>

#include <imgui.h>

#include "curves/curve_context.h"
#include "curves/curves.h"
#include "interface/interface.h"
#include "interface/widget_edits.h"
#include "platform/clock.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] Preset shapes
//-------------------------------------------------------------------------------------------------

const PresetGraphEntry kPresetGraphs[kPresetGraphCount] = {
    {"Linear Ascend##graph_presets", PresetGraph_LinearAscend, 108},
    {"Linear Descend##graph_presets", PresetGraph_LinearDescend, 109},
    {"Circle Ascend##graph_presets", PresetGraph_CircleAscend, 110},
    {"Circle Descend##graph_presets", PresetGraph_CircleDescend, 111},
    {"Expo Descend##graph_presets", PresetGraph_ExpoDescend, 113},
    {"Expo Ascend##graph_presets", PresetGraph_ExpoAscend, 112},
    {"Rise and Fall##graph_presets", PresetGraph_RiseAndFall, 118},
    {"Fall and Rise##graph_presets", PresetGraph_FallAndRise, 119},
    {"Bell Curve##graph_presets", PresetGraph_BellCurve, 114},
    {"Bell Curve Inverse##graph_presets", PresetGraph_BellCurveInverse, 115},
    {"S Curve Ascend##graph_presets", PresetGraph_SCurveAscend, 116},
    {"S Curve Descend##graph_presets", PresetGraph_SCurveDescend, 117},
};

// One row of the height and step tables: the maximum value it matches and its four results.
struct PresetScale {
    // Compared with ==, so a row serves this exact maximum and no range around it.
    float max_value;
    // The order matters to the brace initialisers below: the 3d value comes first of the two
    // heights but last of the two steps. The 4000 row therefore reads height_3d 0.25, height 500,
    // step 1 and step_3d 0.01.
    float height_3d, height, step, step_3d;
};

// Looks up one maximum value for the four getters below. Small maxima are answered first, then the
// table is searched for an exact match, and a value without a row gets ones throughout.
static PresetScale preset_scale(float m) {
    const float two_pi = vyr_DegreesToRadians(360.0f);
    // Takes zero and negative maxima too, so the table is searched with values above 20 (or not a
    // number, which matches no row and ends at the fallback).
    if (m <= 20.0f) return {m, 1.0f, 1.0f, 0.01f, 0.01f};
    // The zeros stand in for the full-turn values, which are computed at run time and filled in
    // after the match. A new row with a zero in it needs its own fill below, or the getters return
    // that zero.
    static const PresetScale kRows[] = {
        {100000.0f, 1000.0f, 1000.0f, 1.0f, 1.0f}, {1080.0f, 0, 0, 1.0f, 1.0f}, {180.0f, 180.0f, 180.0f, 1.0f, 1.0f},
        {4000.0f, 0.25f, 500.0f, 1.0f, 0.01f},     {10000.0f, 2.5f, 500.0f, 1.0f, 0.1f}, {2000.0f, 0, 0, 0, 0},
        {2500.0f, 2.5f, 50.0f, 1.0f, 0.1f},        {4320.0f, 0, 0, 0, 0},           {200.0f, 30.0f, 30.0f, 1.0f, 1.0f},
        {360.0f, 0, 0, 1.0f, 1.0f},                {5000.0f, 250.0f, 250.0f, 1.0f, 1.0f},
    };
    // The row is taken by value, so filling in the full turn changes this copy and leaves the
    // shared table as it is.
    for (PresetScale row : kRows) {
        if (row.max_value != m) continue;
        // The angle rows: heights of a full turn (and for 2000 and 4320 steps of one too).
        if (m == 1080.0f || m == 360.0f) row.height_3d = row.height = two_pi;
        if (m == 2000.0f || m == 4320.0f) row.height_3d = row.height = row.step = row.step_3d = two_pi;
        return row;
    }
    // A maximum without a row, such as 50 or 359.5, gets height 1 and step 1.
    return {m, 1.0f, 1.0f, 1.0f, 1.0f};
}

// For a maximum of 4000 this gives 0.25 where GetMaxPresetValue gives 500. MakeGraphPreset takes
// its height from this one.
float GetMaxPresetValue3d(vyr_vec2_t max) { return preset_scale(max.y).height_3d; }
float GetMaxPresetValue(vyr_vec2_t max) { return preset_scale(max.y).height; }
float GetIncrements(vyr_vec2_t max) { return preset_scale(max.y).step; }
float GetIncrements3d(vyr_vec2_t max) { return preset_scale(max.y).step_3d; }
// Keeps the frame within 1 to 5000: 8000 gives 5000, 0.5 gives 1, and a value that is not a number
// fails both comparisons and gives 1.
float GetMaxPresetFrame(vyr_vec2_t max) { return max.x > 5000.0f ? 5000.0f : max.x > 1.0f ? max.x : 1.0f; }

// Replaces the graph's nodes by a shape that runs from frame 0 to w and between the values 0 and
// h. It changes the graph it is given directly, so DrawPresetGraphsList calls it on the copy
// inside an edit.
void MakeGraphPreset(vyr_graph_s* graph, PresetGraphType value, float loop_length) {
    const vyr_vec2_t max = vyr_GetMaxGraphValues(graph->preset);
    const float h = GetMaxPresetValue3d(max);
    // The negated test also sends a range that is not a number to 1. Below 5000 the graph's own
    // range is the width; from 5000 on the loop length is, if there is one. A range of 5000 with a
    // loop of 1200 gives 1200, and with a loop of 0 it gives 5000.
    const float w = !(max.x > 1.0f) ? 1.0f : max.x < 5000.0f ? max.x : loop_length > 0.0f ? loop_length : 5000.0f;
    // Returns ahead of the reset, so a value that names no shape leaves the existing nodes in
    // place.
    if (value == PresetGraph_None || value > PresetGraph_LinearDescend) {
        vyr_ReindexGraph(graph);
        return;
    }
    // The old nodes have to go before the shape is appended, and max was read from the same preset
    // that is passed on here.
    vyr_ResetGraphNodes(graph, 0.0f, graph->preset, false);
    const float half = 0.5f * w, quarter = 0.25f * w, three_quarters = 0.75f * w, tenth = 0.1f * w, nine_tenths = 0.9f * w, mid = 0.5f * h;
    // A straight node (flag 0, handles at 0) or a curved one with its handles.
    auto straight = [&](float frame, float v) { vyr_AppendGraphNode(graph, frame, v, 0, 0, 0, 0, 0); };
    // Handles are absolute plot positions, not offsets from the node: lx, ly is the left one and
    // rx, ry the right one. The append can return null, in which case there is no node to mark.
    auto curved = [&](float frame, float v, float lx, float ly, float rx, float ry) {
        if (vyr_attribute_node_s* node = vyr_AppendGraphNode(graph, frame, v, VYR_NODE_CURVED, lx, ly, rx, ry))
            vyr_SetNodeCurvesInitialised(node);
    };
    // The shapes are two or three nodes each, appended in rising frame order. With w = 100 and h =
    // 2, PresetGraph_CircleDescend is a straight node at (0, 2) and a curved one at (100, 0) whose
    // left handle is at (100, 2) and right handle on the node itself.
    switch (value) {
    case PresetGraph_CircleDescend: straight(0, h), curved(w, 0, w, h, w, 0); break;
    case PresetGraph_CircleAscend: straight(0, 0), curved(w, h, 0, h, w, h); break;
    case PresetGraph_ExpoAscend: straight(0, 0), curved(w, h, w, 0, w, h); break;
    case PresetGraph_ExpoDescend: straight(0, h), curved(w, 0, 0, 0, w, h); break;
    case PresetGraph_RiseAndFall: straight(0, 0), curved(half, h, tenth, h, nine_tenths, h), straight(w, 0); break;
    case PresetGraph_FallAndRise: straight(0, h), curved(half, 0, tenth, 0, nine_tenths, 0), straight(w, h); break;
    // With w = 100 and h = 2 the nodes are (0, 0), (50, 2) and (100, 0). The peak has handles at
    // (25, 2) and (75, 2), and the ends have inner handles at (25, 0) and (75, 0), so the curve is
    // level at all three nodes.
    case PresetGraph_BellCurve:
        curved(0, 0, 0, 0, quarter, 0), curved(half, h, quarter, h, three_quarters, h), curved(w, 0, three_quarters, 0, w, 0);
        break;
    case PresetGraph_BellCurveInverse:
        curved(0, h, 0, h, quarter, h), curved(half, 0, quarter, 0, three_quarters, 0), curved(w, h, three_quarters, h, w, h);
        break;
    // The middle node sits at half the height with level handles at a tenth and nine tenths of the
    // width: for w = 100 and h = 2, node (50, 1) with handles (10, 1) and (90, 1).
    case PresetGraph_SCurveAscend: straight(0, 0), curved(half, mid, tenth, mid, nine_tenths, mid), straight(w, h); break;
    case PresetGraph_SCurveDescend: straight(0, h), curved(half, mid, tenth, mid, nine_tenths, mid), straight(w, 0); break;
    case PresetGraph_LinearAscend:
        vyr_AddGraphNode(graph, 0, 0, 0, 0, 0, 0, 0);
        vyr_AddGraphNode(graph, w, h, 0, 0, 0, 0, 0);
        break;
    case PresetGraph_LinearDescend:
        vyr_AddGraphNode(graph, 0, h, 0, 0, 0, 0, 0);
        vyr_AddGraphNode(graph, w, 0, 0, 0, 0, 0, 0);
        break;
    default: break;
    }
    vyr_ReindexGraph(graph);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Compatibility and loop scaling
//-------------------------------------------------------------------------------------------------

bool GraphsAreCompatible(const vyr_graph_s* a, const vyr_graph_s* b) {
    // A missing graph is compatible with nothing, so callers may pass null for either.
    if (!a || !b) return false;
    bool (*const classes[])(uint32_t) = {vyr_IsAngleGraphType, vyr_IsAngleOvertimeGraphType, vyr_IsGlobalPercentageGraphType,
                                         vyr_IsOvertimePercentageGraphType, vyr_IsOtherGraphType};
    // One class that holds both types is enough; the types themselves need not be equal.
    for (bool (*in_class)(uint32_t) : classes) {
        if (in_class(a->type) && in_class(b->type)) return true;
    }
    // This type is compared by itself, outside the class tests, and matches another graph of the
    // same type.
    return a->type == vyr_graph_overtime_velocity_adjuster && b->type == vyr_graph_overtime_velocity_adjuster;
}

// Stretches the graph in time so that its last node lands on loop_length, and returns whether a
// frame moved. With the last node at 50 and a loop of 200 the factor is 4, so a node at 10 goes to
// 40. Values and handle heights stay as they are.
bool ScaleGraphToLoopLength(vyr_graph_s* graph, float loop_length) {
    const vyr_attribute_node_s* last = vyr_GetGraphLastNode(graph);
    // A last node at frame 0 (or a frame that is not a number) gives no finite factor.
    if (vyr_GraphNodeCount(graph) < 2 || !last || !(last->frame > 0.0f)) return false;
    // Computed once before the loop, because the loop also rewrites the last node's frame, which
    // the factor is derived from.
    const float f = loop_length / last->frame;
    bool changed = false;
    for (uint32_t i = 0; i < vyr_GraphNodeCount(graph); ++i) {
        vyr_attribute_node_s* node = vyr_GraphNode(graph, i);
        const float frame = node->frame * f;
        // When the last node is already at the loop length the factor is 1, no frame differs and
        // the result is false; loop_items then drops its copy and writes nothing for that graph.
        changed |= frame != node->frame;
        node->frame = frame;
        // Handle positions are absolute, so they need the same factor as the frame to keep their
        // place relative to the node.
        node->left_x *= f;
        node->right_x *= f;
    }
    vyr_ClampGraphNodes(graph);
    return changed;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Menu items
//-------------------------------------------------------------------------------------------------


static void empty_selection(OpenGraph* slot) {
    // The selection holds node ids, which stop being useful once an edit has replaced or removed
    // the nodes. An index of -1 means no node.
    slot->node_selection.size = 0;
    slot->selected_node = -1;
    slot->context_node = -1;
}

// Sets or clears the curve bit of node `id` through an edit of a copy. The result is true when
// handles were set up or removed, and false when the node does not exist or the bit alone was
// written.
bool ApplyGraphNodeCurve(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, uint32_t id, bool curved) {
    // The edit below uses the node it finds in the copy without a null test, so the id has to be
    // checked here first.
    if (!FindGraphNode(g, id)) return false;
    bool toggled = false;
    const Edit edit = SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, 0, nullptr);
    ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy, Edit* filled) {
        vyr_attribute_node_s* n = FindGraphNode(copy, id);
        const uint32_t before = n->flags;
        n->flags = curved ? n->flags | VYR_NODE_CURVED : n->flags & ~(uint32_t)VYR_NODE_CURVED;
        if (vyr_IsNodeCurved(n) && !vyr_NodeCurvesAreInitialised(n)) {
            // New handles lie level with the node, one on each side. On a graph that is not
            // overtime a node at frame 500 with value 2 gets handles at (400, 2) and (600, 2); on
            // an overtime graph the distance is a third of a frame unit.
            const float k = vyr_IsOvertimeGraph(copy) ? 0.33333334f : 100.0f;
            n->left_x = n->frame - k, n->left_y = n->value;
            n->right_x = n->frame + k, n->right_y = n->value;
            vyr_SetNodeCurvesInitialised(n);
            vyr_SetNodeCurveFrames(copy);
        } else if (vyr_NodeCurvesAreInitialised(n)) {
            vyr_UnsetNodeCurves(copy, vyr_GraphNodePosition(copy, n));
            n->flags &= ~VYR_NODE_CURVES_INITIALISED;
        } else {
            return n->flags != before; // the bit alone
        }
        // Reached by the two branches that touch handles; the bit-only branch has returned
        // already, which is what keeps the result false for it.
        toggled = true;
        // The node is looked up again by id after the graph calls above, so the record describes
        // it as it now stands. If it is gone, the record is made with kind 0 and a null node.
        n = FindGraphNode(copy, id);
        SetSlotRecord(context, slot, slot->graph_type, n ? (uint32_t)Changes_CurveToggled : 0u, n, filled);
        return true;
    });
    return toggled;
}

void DeleteGraphNodeOf(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, vyr_attribute_node_s* node) {
    // The id is what carries over to the copy: `node` points into the graph being shown, and the
    // edit works on the copy's own node. Callers must not use `node` after this call.
    const uint32_t id = node->id;
    slot->context_node = slot->selected_node = -1;
    const Edit edit = SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, Changes_NodeDeleted, nullptr);
    ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
        vyr_DeleteGraphNode(copy, FindGraphNode(copy, id));
        // Deleting the last remaining node resets the graph, so that an empty graph is not what
        // gets committed.
        if (vyr_GraphNodeCount(copy) == 0) vyr_ResetGraphNodes(copy, 0.0f, copy->preset, true);
        return true;
    });
}

// Draws the commands for one node. Each commit can replace the graph's storage, so the code keeps
// the id across it, finds `n` again and leaves the menu for this frame if the node has gone.
static void single_node_items(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, vyr_attribute_node_s* n) {
    const uint32_t t = slot->graph_type;
    const bool overtime = vyr_IsOvertimeGraph(g);
    // Overtime graphs get the delete and curve items for these two types alone; graphs that are
    // not overtime get them for every type.
    if (!overtime || g->type == vyr_graph_overtime_blendfactor || g->type == vyr_graph_overtime_heat_response) {
        // The first node gets no delete item, so the graph keeps its start.
        if (vyr_GraphNodeCount(g) && n != vyr_GraphNode(g, 0) && ImGui::MenuItem("Delete Node")) {
            DeleteGraphNodeOf(context, slot, g, n);
            return; // the node is gone: the rest of the menu waits for the next frame
        }
        uint32_t flags = n->flags; // the door writes the bit
        ImGui::CheckboxFlags("Curve", &flags, VYR_NODE_CURVED);
        // Covers both ways a checkbox can report a change: on release after an edit, or as an edit
        // while the item is not active. Without this test the edit would be applied on frames
        // where nothing changed.
        if (ImGui::IsItemDeactivatedAfterEdit() || (ImGui::IsItemEdited() && !ImGui::IsItemActive())) {
            const int32_t id = (int32_t)n->id;
            ApplyGraphNodeCurve(context, slot, g, (uint32_t)id, (flags & VYR_NODE_CURVED) != 0);
            if (!(n = FindGraphNode(g, id))) return;
        }
    }
    // Filled once per opening of the menu; GraphContextMenu clears the flag while the menu is
    // closed. Filling it every frame would overwrite what is being typed.
    if (!slot->edit_buffer_filled) {
        // Angle graphs hold radians and show degrees, so a node at 3.14159 appears as about 180.
        slot->edit_value = slot->angle ? vyr_RadiansToDegrees(n->value) : n->value;
        slot->edit_time = n->frame;
        slot->edit_buffer_filled = 1;
    }
    bool typed = false;
    ImGui::SetNextItemWidth(150.0f * context.ui->ui_scale);
    ImGui::InputFloat("Value Axis", &slot->edit_value, 0.0f, 0.0f, "%.3f", 0);
    // True when the field is left after a change, so half-typed numbers are not committed. Both
    // fields feed one edit, which sends value and time together.
    typed |= ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SetNextItemWidth(150.0f * context.ui->ui_scale);
    ImGui::InputFloat("Time Axis", &slot->edit_time, 0.0f, 0.0f, "%.3f", 0);
    typed |= ImGui::IsItemDeactivatedAfterEdit();
    if (typed) {
        const int32_t id = (int32_t)n->id;
        const Edit edit = SlotEdit(context, slot, g, GraphEditTier(g), EditStep_Done, t, 0, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy, Edit* filled) {
            PositionNode(copy, FindGraphNode(copy, id), ImVec2(slot->edit_time, slot->edit_value), slot);
            const vyr_attribute_node_s* moved = FindGraphNode(copy, id);
            SetSlotRecord(context, slot, t, moved ? (uint32_t)Changes_NodeChanged : 0u, moved, filled);
            // If the node cannot be found after the move, the change is reported as not made.
            return moved != nullptr;
        });
        if (!(n = FindGraphNode(g, id))) return; // the commit read the graph back into new storage
    }
    ImGui::Separator();
    const vyr_attribute_node_s* last = vyr_GetGraphLastNode(g);
    // Offered on the last node alone, and only if it is not also the first.
    if (vyr_GraphNodeCount(g) > 1 && last == n && ImGui::MenuItem("Match to Start Node##match_end_start_nodes")) {
        // The node keeps its own frame and takes the first node's value: with a first value of
        // 0.5, a last node at (1000, 2) becomes (1000, 0.5).
        float frame = n->frame, value = vyr_GetGraphFirstValue(g);
        const int32_t id = (int32_t)n->id;
        const Edit edit = SlotEdit(context, slot, g, GraphEditTier(g), EditStep_Done, g->type, 0, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy, Edit* filled) {
            vyr_attribute_node_s* matched = FindGraphNode(copy, id);
            vyr_SetGraphNode(copy, matched, &frame, &value);
            matched = FindGraphNode(copy, id);
            // The node may have moved in value, so the curves next to it are set again on graphs
            // that hold several nodes.
            if (matched && (copy->flags & VYR_GRAPH_MULTI_NODE)) vyr_SetAdjacentNodeCurves(copy, matched);
            SetSlotRecord(context, slot, copy->type, matched ? (uint32_t)Changes_NodeMatchedToStart : 0u, matched, filled);
            return true;
        });
    }
}

static void delete_selected_nodes(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    if (slot->node_selection.size) {
        // One edit covers the whole selection, so the deletion is a single revision however many
        // nodes are selected.
        const Edit edit =
            SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, Changes_NodesDeleted, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
            // By id: deleting a node moves the later nodes in storage.
            for (uint32_t id : slot->node_selection) {
                // An id without a node in the copy is skipped.
                if (vyr_attribute_node_s* node = FindGraphNode(copy, (int32_t)id)) vyr_DeleteGraphNode(copy, node);
            }
            if (vyr_GraphNodeCount(copy) == 0) vyr_ResetGraphNodes(copy, 0.0f, copy->preset, true);
            return true;
        });
    }
    // Has to follow the edit, whose callback reads the ids from node_selection.
    empty_selection(slot);
}

// An edit of the graphs of a slot's group (X, Y, Z): each graph's copy changed by `change` and handed
// to the door, recorded by `kind` as a revision of its own, the first one shown; `others` leaves out
// the shown graph, which the edit does not change.
template <typename Change>
static void apply_group_edit(CurveContext& context, OpenGraph* slot, bool others, uint32_t kind, Change change) {
    vyr_library_s* library = context.edit.document->library;
    // Moves on after the first graph that is really edited, not after index 0. With the first
    // graph shown and `others` set, graph 1 goes out with EditStep_Done and graph 2 with
    // EditStep_Shown.
    EditStep step = EditStep_Done;
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        vyr_graph_s* graph = SlotGraph(slot, k, library);
        if (!graph || (others && k == slot->shown_id)) continue;
        const Edit edit = SlotEdit(context, slot, graph, vyr_change_tier_restart, step, slot->graph_ids[k].type, kind, nullptr);
        ApplyGraphCopyEdit(context, edit, graph, [&](vyr_graph_s* copy) {
            change(copy);
            return true;
        });
        step = EditStep_Shown;
    }
}

// The node of `g` at the frame a node added at `point` lands on (clamped to the graph's range) as the
// library text writes frames: two frames the text writes alike are one frame once the committed graph
// is read back. Null when no node holds that frame.
static vyr_attribute_node_s* node_at_landing_frame(vyr_graph_s* g, PlotPoint point) {
    // A scratch node that is never added to the graph; it is clamped against `g` to learn where
    // the real one would end up.
    vyr_attribute_node_s landing = {};
    landing.frame = (float)point.x;
    landing.value = (float)point.y;
    vyr_ClampGraphNode(g, &landing);
    const float frame = vyr_TextFloat(landing.frame);
    for (uint32_t i = 0; i < vyr_GraphNodeCount(g); ++i) {
        if (vyr_TextFloat(vyr_GraphNode(g, i)->frame) == frame) return vyr_GraphNode(g, i);
    }
    return nullptr;
}

// Adds a node at the plot point and returns whether the edit was applied. When the frame is
// already taken it returns false, yet still selects the node found there, so false does not mean
// that nothing is selected.
bool AddGraphNodeAt(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, PlotPoint point) {
    // A graph keeps one node a frame (reading it back keeps the first node at a frame and drops the
    // others, as the commit does): at a frame a node holds already, that node, with the graph's
    // value there, is the one the menu gives, and the graph stays as it is.
    if (const vyr_attribute_node_s* held = node_at_landing_frame(g, point)) {
        slot->selected_node = (int32_t)held->id;
        return false;
    }
    const vyr_change_tier tier = slot->id_count == 1 ? vyr_change_tier_restart : vyr_change_tier_restart_when_single;
    const Edit edit = SlotEdit(context, slot, g, tier, EditStep_Done, slot->graph_type, 0, nullptr);
    return ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy, Edit* filled) {
               vyr_attribute_node_s* node = vyr_InsertGraphNode(copy, (float)point.x, (float)point.y);
               // Leaves before selected_node is written, so a failed insert keeps the earlier
               // selection.
               if (!node) return false;
               // The id is stored in the slot before the next call, which is given the slot and
               // not the node, and it then serves to find the node again after it has been
               // positioned.
               slot->selected_node = (int32_t)node->id;
               PositionSelectedNodeImPlot(copy, point, slot);
               const vyr_attribute_node_s* added = FindGraphNode(copy, slot->selected_node);
               SetSlotRecord(context, slot, slot->graph_type, added ? (uint32_t)Changes_NodeAdded : 0u, added, filled);
               return true;
           })
        .applied;
}

static void graph_items(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    Curves* curves = context.curves;
    const uint32_t t = slot->graph_type;
    // Offered when no node is under the menu or selected, since the node commands apply then.
    if ((g->flags & VYR_GRAPH_MULTI_NODE) && slot->context_node < 0 && slot->selected_node < 0 && ImGui::MenuItem("Add Node")) {
        // Uses the point saved when the menu opened; by now the mouse is over the menu item.
        AddGraphNodeAt(context, slot, g, curves->menu_point);
    }
    // A slot with one graph gets a single clear command and returns; the commands for the
    // highlighted graph and its group follow for the others.
    if (slot->id_count == 1) {
        if (ImGui::MenuItem("Clear Graph")) {
            const Edit edit = SlotEdit(context, slot, g, vyr_change_tier_restart, EditStep_Done, t, Changes_GraphReset, nullptr);
            ApplyGraphCopyEdit(context, edit, g, [](vyr_graph_s* copy) {
                // Graphs with several nodes and those without the flag are cleared by different
                // calls.
                if (copy->flags & VYR_GRAPH_MULTI_NODE) vyr_ClearGraphToOne(copy, 0.0f);
                else vyr_ClearLerpGraph(copy);
                return true;
            });
            empty_selection(slot);
        }
        return;
    }
    if (ImGui::MenuItem("Clear Highlighted Graph")) {
        const Edit edit =
            SlotEdit(context, slot, g, vyr_change_tier_restart, EditStep_Done, slot->graph_ids[slot->shown_id].type, Changes_GraphReset, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [](vyr_graph_s* copy) {
            vyr_ResetGraphNodes(copy, 0.0f, copy->preset, true);
            return true;
        });
        empty_selection(slot);
    }
    if (ImGui::MenuItem("Clear All")) {
        apply_group_edit(context, slot, false, Changes_GraphReset, [](vyr_graph_s* copy) { vyr_ResetGraphNodes(copy, 0.0f, copy->preset, true); });
        empty_selection(slot);
    }
    if (ImGui::MenuItem("Copy Highlighted to Others")) {
        // `g` is the source and is left out of the group edit, so the shown graph is not copied
        // onto itself.
        apply_group_edit(context, slot, true, Changes_NodesPasted, [&](vyr_graph_s* copy) { vyr_CopyGraph(g, copy, false); });
        empty_selection(slot);
    }
}

static void loop_items(CurveContext& context, OpenGraph* slot, vyr_graph_s* g) {
    vyr_effect_descriptor_s* d = slot->descriptor;
    if (!d) return;
    // Greyed out below two nodes, where ScaleGraphToLoopLength would refuse anyway.
    if (ImGui::MenuItem("Scale nodes to Loop Length", "", false, vyr_GraphNodeCount(g) > 1)) {
        const Edit edit =
            SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, Changes_FramesScaled, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) { return ScaleGraphToLoopLength(copy, d->common.loop_length); });
    }
    if (ImGui::MenuItem("Scale all graphs in emitter to Loop Length")) {
        // Each graph scaled in a copy of its own; the door writes the copies that changed.
        vyr_vector_t<vyr_graph_s*> scaled = {};
        vyr_vector_t<vyr_graph_s*> copies = {};
        // Collects the graphs of one list that really change. `scaled` and `copies` grow together,
        // so the same index in both is a graph and its replacement. A null list is passed over by
        // the loop condition.
        auto scale_list = [&](vyr_graph_list_s* list, bool property_list) {
            for (uint32_t i = 0; list && i < list->graphs.size; ++i) {
                vyr_graph_s* graph = &list->graphs.data[i];
                // The emitter's property list leaves out single-value and colour graphs. The
                // transform list is taken whole, and ScaleGraphToLoopLength itself turns down
                // graphs with fewer than two nodes.
                if (property_list && (!(graph->flags & VYR_GRAPH_MULTI_NODE) || vyr_IsColorGraphType(graph->type))) continue;
                vyr_graph_s* copy = (vyr_graph_s*)calloc(1, sizeof(vyr_graph_s));
                vyr_InitGraph(copy, VYR_GRAPH_BUCKET_SIZE);
                vyr_CopyGraph(graph, copy, true);
                if (ScaleGraphToLoopLength(copy, d->common.loop_length)) {
                    scaled.push_back(graph);
                    copies.push_back(copy);
                } else {
                    // An unchanged copy is released here, while a changed one stays allocated
                    // until the edit has been applied.
                    vyr_FreeGraph(copy);
                    free(copy);
                }
            }
        };
        scale_list(vyr_GetLibraryGraphList(d->library, d->common.graph_list), true);
        scale_list(vyr_GetLibraryGraphList(d->library, d->common.transform_graph_list), false);
        // With nothing to change, no revision is made.
        if (scaled.size) {
            // One revision of every scaled graph; the preview and the graph lookups follow them.
            Edit edit;
            edit.graph_write.kind = EditGraphWrite_Copies;
            // The edit takes plain pointers to the vectors' arrays, so both vectors must stay
            // alive and unchanged until ApplyEdit returns.
            edit.graph_write.targets = scaled.data;
            edit.graph_write.sources = copies.data;
            edit.graph_write.count = scaled.size;
            edit.tier = vyr_change_tier_restart_when_single;
            edit.descriptor = d;
            edit.record = EditRecord_Graphs;
            edit.graphs = scaled.data;
            edit.graph_count = scaled.size;
            edit.text = "All graphs scaled to loop length";
            edit.gpu = EditGpu_GraphLookups;
            ApplyEdit(context.edit, edit);
        }
        // Runs after ApplyEdit, which reads from the copies. The graphs in `scaled` belong to the
        // library, so only the vector of pointers to them is freed.
        for (vyr_graph_s* copy : copies) {
            vyr_FreeGraph(copy);
            free(copy);
        }
        copies.free();
        scaled.free();
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Context menu
//-------------------------------------------------------------------------------------------------

void GraphContextMenu(CurveContext& context, OpenGraph* slot, PlotPoint point) {
    // Runs every frame for the shown graph: it resets the menu state while the popup is closed,
    // records where and on what it opened in the first open frame, then draws the items that fit.
    Curves* curves = context.curves;
    vyr_graph_s* g = SlotGraph(slot, slot->shown_id, context.edit.document->library);
    // A missing graph is tested first, so no popup is begun for it. Returning here skips EndPopup,
    // which may be called only after a begin that returned true.
    if (!g || !ImGui::BeginPopupContextItem(nullptr, ImGuiPopupFlags_MouseButtonRight)) {
        slot->edit_buffer_filled = 0;
        curves->menu_open = false;
        curves->menu_hovered = false;
        slot->context_node = -1;
        return;
    }
    const uint32_t now = curves->clock ? curves->clock() : RealtimeMs();
    // menu_open is still false in the first frame of an opening, so the time, point and node are
    // captured once and later mouse movement does not change them.
    if (!curves->menu_open) {
        curves->menu_opened_ms = now;
        curves->menu_point = point;
        // The node hovered when the menu opened is the one it acts on.
        slot->context_node = FindGraphNode(g, slot->selected_node) ? slot->selected_node : -1;
    }
    curves->menu_open = true;
    // Found by id in every frame, because an edit made from the menu in an earlier frame may have
    // moved or removed the node.
    vyr_attribute_node_s* node = FindGraphNode(g, slot->context_node);
    if (!node) slot->context_node = -1;

    // A selection takes precedence: its delete command replaces the single-node items.
    if (slot->node_selection.size) {
        if (ImGui::MenuItem("Delete Selected Nodes")) delete_selected_nodes(context, slot, g);
    } else if (node) {
        single_node_items(context, slot, g, node);
    }
    graph_items(context, slot, g);
    if (slot->loop_hovered) {
        ImGui::Separator();
        loop_items(context, slot, g);
    }

    // Closes the menu when the pointer has been inside it, has left, and more than 1000 ms have
    // passed since opening. Unsigned subtraction keeps the time right across a clock wrap: opened
    // at 4294967000 and now 500 gives 796 ms. An item still being held counts as hovered and keeps
    // the menu open.
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && curves->menu_hovered &&
        (uint32_t)(now - curves->menu_opened_ms) > 1000u) {
        ImGui::CloseCurrentPopup();
        curves->menu_hovered = false;
    } else if (ImGui::IsWindowHovered()) {
        curves->menu_hovered = true;
    }
    if (context.ui->close_popups_requested) CancelPopups(context.ui); // Escape
    ImGui::EndPopup();
}

void DrawPresetGraphsList(CurveContext& context, OpenGraph* slot) {
    if (!ImGui::BeginPopup("graph_preset_list", 0)) return;
    vyr_graph_s* g = SlotGraph(slot, slot->shown_id, context.edit.document->library);
    // Without a graph the popup stays empty, but EndPopup is still reached.
    for (uint32_t i = 0; g && i < kPresetGraphCount; ++i) {
        const PresetGraphEntry& entry = kPresetGraphs[i];
        // Choosing an entry leaves the popup open, so several shapes can be tried in turn.
        if (!ImGui::Selectable(entry.label, false, ImGuiSelectableFlags_DontClosePopups)) continue;
        const vyr_effect_descriptor_s* emitter = EmitterIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_emitter : nullptr;
        // A graph of 5000 frames or more takes the loop length of the emitter, else of its own descriptor.
        const float loop_length = emitter ? emitter->common.loop_length : slot->descriptor ? slot->descriptor->common.loop_length : 0.0f;
        // The preset replaces the nodes, so ids selected before it no longer fit.
        empty_selection(slot);
        const Edit edit =
            SlotEdit(context, slot, g, vyr_change_tier_restart_when_single, EditStep_Done, slot->graph_type, entry.change_kind, nullptr);
        ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
            MakeGraphPreset(copy, entry.value, loop_length);
            vyr_SetNodeCurveFrames(copy);
            return true;
        });
    }
    ImGui::EndPopup();
}

} // namespace vyr_editor

// The graphs of the open slot on the plot: their sampled curves and guide lines, the nodes and
// handles of the shown graph as drag tools, the snapping of what is dragged, the live preview while
// the mouse moves and one revision when a drag ends; and the easing tooltip's animated preview.
//
// Sections
//   [SECTION] Colours, easing and the oscillator
//   [SECTION] Curves and lines
//   [SECTION] Snapping
//   [SECTION] Nodes
//   [SECTION] Handles
//   [SECTION] Easing preview
#include <GLFW/glfw3.h>
#include <math.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "curves/curve_context.h"
#include "curves/curves.h"
#include "curves/graph_colors.h"
#include "interface/name_tables.h"
#include "interface/widget_edits.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] Colours, easing and the oscillator
//-------------------------------------------------------------------------------------------------

int GraphItemScope(GraphItemKind kind, uint32_t graph) { return (int)(kind * kOpenGraphIds + graph); }

// Maps progress t from 0 to 1 to an eased fraction, which DrawGraphCurve blends between two nodes.
// Constant returns 0 at every t, so callers that need movement or a held value test for it
// themselves. An easing not listed here behaves as linear.
double GetEasingValue(uint32_t easing, double t) {
    switch (easing) {
    case vyr_easing_constant: return 0.0;
    case vyr_easing_in_cubic: return t * t * t;
    case vyr_easing_out_cubic: return 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
    // The second half mirrors the first around 0.5: t = 0.25 gives 4 * 0.015625 = 0.0625, and t =
    // 0.75 gives 1 - 0.125 / 2 = 0.9375.
    case vyr_easing_in_out_cubic: return t < 0.5 ? 4.0 * t * t * t : 1.0 - ((2.0 - 2.0 * t) * (2.0 - 2.0 * t) * (2.0 - 2.0 * t)) / 2.0;
    case vyr_easing_linear: return t;
    case vyr_easing_smoothstep: return t * t * (3.0 - 2.0 * t);
    // Fast at both ends and flat in the middle. The halves meet at 0.5: t = 0.25 gives 0.375, t =
    // 0.5 gives 0.5 and t = 0.75 gives 0.625.
    case vyr_easing_out_in: return t < 0.5 ? t * (2.0 - 2.0 * t) : 2.0 * (t - 0.5) * (t - 0.5) + 0.5;
    default: return t;
    }
}

// The flag alone is not enough. With a zero amplitude or frequency the sine term is 0 and the
// factor would be a flat 0.5 + offset_y, which at offset 0 would halve the curve instead of
// leaving it alone.
bool GraphOscillates(const vyr_graph_s* graph) {
    return (graph->flags & VYR_GRAPH_OSCILLATOR) && graph->oscillator.amplitude != 0.0f && graph->oscillator.frequency != 0.0f;
}

float OscillatorFactor(const vyr_graph_s* graph, float x, float e) {
    if (!GraphOscillates(graph)) return 1.0f;
    const vyr_oscillator_s& o = graph->oscillator;
    // Multi-node graphs take the phase from the frame, so the wave runs on across segments: at
    // frequency 1 a full cycle spans 1000 frames. Other graphs take it from the eased progress, so
    // the wave stretches and bunches with the easing.
    const float u = (graph->flags & VYR_GRAPH_MULTI_NODE) ? x / 1000.0f + o.offset_x : e + o.offset_x;
    return o.amplitude * sinf(u * o.frequency * 6.28318f) + 0.5f + o.offset_y;
}

// Gives the places of the two Bezier handles as fractions of the span from the first node to the
// second. They decide just where the handles stand on the time axis; their heights come from the
// nodes. Constant puts both on the second node's frame, and an unlisted easing uses thirds.
void BezierHandlePlaces(uint32_t easing, float* first, float* second) {
    switch (easing) {
    case vyr_easing_constant: *first = 1.0f, *second = 1.0f; break;
    case vyr_easing_in_cubic: *first = 19.0f / 27.0f, *second = 26.0f / 27.0f; break;
    case vyr_easing_out_cubic: *first = 1.0f / 27.0f, *second = 8.0f / 27.0f; break;
    case vyr_easing_in_out_cubic: *first = 4.0f / 27.0f, *second = 23.0f / 27.0f; break;
    case vyr_easing_smoothstep: *first = 7.0f / 27.0f, *second = 20.0f / 27.0f; break;
    case vyr_easing_out_in: *first = 4.0f / 9.0f, *second = 5.0f / 9.0f; break;
    default: *first = 1.0f / 3.0f, *second = 2.0f / 3.0f; break;
    }
}

// Decides how much an edit of the graph redoes. MoveGraphNode also reads it to choose whether live
// steps are shown, so a change here alters what is seen during a drag as well as after it.
vyr_change_tier GraphEditTier(const vyr_graph_s* graph) {
    return vyr_IsOvertimeGraph(graph) && !vyr_IsPositionOvertimeGraph(graph) ? vyr_change_tier_refresh_and_redraw
                                                                                                   : vyr_change_tier_restart_when_single;
}

// Ids rather than pointers are kept across edits, as nodes can change place in storage. A negative
// id, the slot's mark for no node, gives null; so does an id the graph no longer holds. The result
// points into the graph's own storage, so look it up again after an edit.
vyr_attribute_node_s* FindGraphNode(vyr_graph_s* graph, int64_t id) {
    if (id < 0) return nullptr;
    for (uint32_t i = 0; i < vyr_GraphNodeCount(graph); ++i) {
        if (vyr_GraphNode(graph, i)->id == (uint64_t)id) return vyr_GraphNode(graph, i);
    }
    return nullptr;
}


//-------------------------------------------------------------------------------------------------
// [SECTION] Curves and lines
//-------------------------------------------------------------------------------------------------

void DrawGraphCurve(CurveContext& context, uint32_t easing) {
    Curves* curves = context.curves;
    const OpenGraph* slot = curves->current_graph;
    if (!slot) return;
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        const vyr_graph_s* g = SlotGraph(slot, k, context.edit.document->library);
        if (!g) continue;
        const bool shown = k == slot->shown_id;
        const bool oscillates = GraphOscillates(g);
        // With constant easing the segment holds the first node's value, so handles have no say
        // and the plain branch is taken even for a Bezier graph.
        const bool bezier = (g->flags & (VYR_GRAPH_BEZIER | VYR_GRAPH_MULTI_NODE)) && easing != vyr_easing_constant;
        // Written as i + 1 < count because count - 1 would wrap around for an empty graph.
        for (uint32_t i = 0; i + 1 < vyr_GraphNodeCount(g); ++i) {
            const vyr_attribute_node_s& s = *vyr_GraphNode(g, i);
            const vyr_attribute_node_s& n = *vyr_GraphNode(g, i + 1);
            // Both buffers are scratch shared by all segments and graphs, so each segment must
            // empty them before sampling.
            curves->curve_points.clear();
            curves->base_curve_points.clear();
            // 101 samples include both ends, so t = 1 lands on the next node's frame, where the
            // following segment starts.
            for (int j = 0; j <= 100; ++j) {
                const double t = j / 100.0;
                const double e = GetEasingValue(easing, t);
                const double x = s.frame + (n.frame - s.frame) * t;
                const float l = OscillatorFactor(g, (float)x, (float)e);
                if (!bezier) {
                    const double y = easing == vyr_easing_constant ? l * s.value : (s.value + (n.value - s.value) * e) * l;
                    curves->curve_points.push_back(PlotPoint{x, y});
                    continue;
                }
                const double u = 1.0 - e;
                // A cubic Bezier over the eased progress: e = 0 gives the first node's value and e
                // = 1 the second's. Just the handles' heights enter it, as x stays linear in t.
                // With both node values 0, both handles at 1 and e = 0.5, the result is 0.375 +
                // 0.375 = 0.75.
                const double b = u * u * u * s.value + 3.0 * e * u * u * s.right_y + 3.0 * e * e * u * n.left_y + e * e * e * n.value;
                curves->curve_points.push_back(PlotPoint{x, b * l});
                if (oscillates) curves->base_curve_points.push_back(PlotPoint{x, b});
            }
            vyr_plot::PlotLine("##bez", curves->curve_points.data, (int)curves->curve_points.size, CurveColor(k, shown), 2.0f);
            // Draws the curve without its wave as a guide. Pairs with no curved node are left out,
            // since DrawGraphConnectingLines covers those with straight lines.
            if (oscillates && curves->base_curve_points.size && (vyr_IsNodeCurved(&s) || vyr_IsNodeCurved(&n))) {
                vyr_plot::PlotLine("##bez2", curves->base_curve_points.data, (int)curves->base_curve_points.size,
                                   shown ? ToColor(kConnectingLineColor) : ImVec4(0, 0, 0, 0), 2.0f);
            }
        }
    }
}

// A two-point line between nodes a and b of graph k in `color`.
static void straight_line(const char* id, const vyr_attribute_node_s& a, const vyr_attribute_node_s& b, ImVec4 color) {
    const PlotPoint points[2] = {{a.frame, a.value}, {b.frame, b.value}};
    vyr_plot::PlotLine(id, points, 2, color, 2.0f);
}

// Draws straight lines over each graph of the slot with more than one node: between the first two
// nodes, or between every pair of consecutive uncurved nodes.
static void draw_straight_lines(CurveContext& context, const char* id, bool every_pair, bool curve_colored) {
    const OpenGraph* slot = context.curves->current_graph;
    if (!slot) return;
    for (uint32_t k = 0; k < slot->id_count; ++k) {
        const vyr_graph_s* g = SlotGraph(slot, k, context.edit.document->library);
        // Besides skipping graphs with nothing to join, this keeps count - 1 below from wrapping
        // around.
        if (!g || vyr_GraphNodeCount(g) < 2) continue;
        const bool shown = k == slot->shown_id;
        // Curve-coloured lines are visible for each graph of the slot. Guide lines are visible
        // just for the shown graph; the others' are still submitted, with zero alpha.
        const ImVec4 color = curve_colored ? CurveColor(k, true) : shown ? ToColor(kConnectingLineColor) : ImVec4(0, 0, 0, 0);
        const uint32_t pairs = every_pair ? vyr_GraphNodeCount(g) - 1 : 1;
        for (uint32_t i = 0; i < pairs; ++i) {
            const vyr_attribute_node_s& a = *vyr_GraphNode(g, i);
            const vyr_attribute_node_s& b = *vyr_GraphNode(g, i + 1);
            // A straight line would not follow a pair bent by a handle at either end, so
            // DrawGraphCurve draws the guide there.
            if (every_pair && (vyr_IsNodeCurved(&a) || vyr_IsNodeCurved(&b))) continue;
            straight_line(id, a, b, color);
        }
    }
}

void DrawGraphLinesLinear(CurveContext& context) { draw_straight_lines(context, "##linear_line", false, true); }
void DrawGraphConnectingLine(CurveContext& context) { draw_straight_lines(context, "##connecting_line", false, false); }
void DrawGraphConnectingLines(CurveContext& context) { draw_straight_lines(context, "##connecting_line", true, false); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Snapping
//-------------------------------------------------------------------------------------------------

float SnapNodeFrame(const vyr_graph_s* graph, float frame, bool free_move) {
    // These two graph types are capped at 1 and not rounded to steps. The test comes first, so a
    // free move does not lift the cap.
    if (graph->type == vyr_graph_overtime_blendfactor || graph->type == vyr_graph_overtime_heat_response) return frame < 1.0f ? frame : 1.0f;
    // Steps of 5 unless the move is free: 12.4 becomes 10 and 12.5 becomes 15.
    if ((graph->flags & VYR_GRAPH_MULTI_NODE) && !free_move) return roundf(frame / 5.0f) * 5.0f;
    return frame;
}

// Angles snap to 22.5 degree steps whatever the span: 1 radian is 57.3 degrees and lands on 67.5.
// Other values snap to the power of ten nearest the span on a log scale, so zooming in gives finer
// steps: a span of 0.03 gives a step of 0.01, and 0.237 becomes 0.24.
float SnapNodeValue(const vyr_graph_s* graph, float value, double span) {
    if (vyr_IsAngleGraph(graph)) return vyr_DegreesToRadians(roundf(vyr_RadiansToDegrees(value) / 22.5f) * 22.5f);
    // A zero span would make the step 0 and divide by it. The negated test also turns away NaN,
    // for which any comparison is false.
    if (!(span >= 2.220446049250313e-16)) return value;
    const double step = pow(10.0, round(log10(span)));
    return (float)(round(value / step) * step);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Nodes
//-------------------------------------------------------------------------------------------------

static void value_tooltip(const OpenGraph* slot, float value, const char* degrees_format, const float* frame) {
    // On an angle slot the format receives two numbers, the value and then its degrees, so it must
    // hold two floating-point conversions. Handles pass a null frame to leave that line out.
    ImGui::BeginTooltip();
    if (slot->angle) ImGui::Text(degrees_format, value, vyr_RadiansToDegrees(value));
    else ImGui::Text("Value: %.2f", value);
    if (frame) ImGui::Text("Frame: %.2f", *frame);
    ImGui::EndTooltip();
}

static bool node_is_marked(const OpenGraph* slot, uint32_t id) {
    for (uint32_t marked : slot->node_selection)
        if (marked == id) return true;
    return false;
}

// A plain click clears every mark, the clicked node's included; that node is highlighted through
// selected_node instead. With `add`, a click toggles the node's mark.
void ClickGraphNode(OpenGraph* slot, const vyr_graph_s* graph, uint32_t id, bool add) {
    if (!add) {
        slot->node_selection.size = 0;
        return;
    }
    if (vyr_GraphNodeCount(graph) && vyr_GraphNode(graph, 0)->id == id) return; // the first node stays
    for (uint32_t& marked : slot->node_selection) {
        if (marked != id) continue;
        // The last mark fills the gap, so the order of marks is not kept: removing 4 from {4, 7,
        // 9} leaves {9, 7}. The loop must stop here, because its end was taken before the size
        // shrank.
        marked = slot->node_selection.data[--slot->node_selection.size];
        return;
    }
    slot->node_selection.push_back(id);
}

// The frame a node dragged to (frame, value) may take: a graph keeps one node a frame (reading a
// graph back drops a second node at a frame, so the commit or a save would lose it), and a node
// dragged onto another node's frame, where the graph's range puts it, keeps its own frame.
static float unoccupied_frame(const vyr_graph_s* g, const vyr_attribute_node_s* node, float frame, float value) {
    // The clamp runs on a copy so that frames are compared as they will be stored. If the range
    // ended at 1000 and a node sat there, a drag to 1200 would match no frame until clamped. The
    // frame returned is still the unclamped one.
    vyr_attribute_node_s landing = *node;
    landing.frame = frame;
    landing.value = value;
    vyr_ClampGraphNode(g, &landing);
    for (uint32_t i = 0; i < vyr_GraphNodeCount(g); ++i) {
        const vyr_attribute_node_s* other = vyr_GraphNode(g, i);
        // The node is told from the others by address, so `node` must point into g. Just the frame
        // is refused; the value can still move.
        if (other != node && other->frame == landing.frame) return node->frame;
    }
    return frame;
}

// Whether two graphs' nodes differ (their places, handles, flags or ids).
static bool nodes_differ(const vyr_graph_s* a, const vyr_graph_s* b) {
    const uint32_t count = vyr_GraphNodeCount(a);
    if (count != vyr_GraphNodeCount(b)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const vyr_attribute_node_s* x = vyr_GraphNode(a, i);
        const vyr_attribute_node_s* y = vyr_GraphNode(b, i);
        if (x->id != y->id || x->frame != y->frame || x->value != y->value || x->flags != y->flags || x->left_x != y->left_x ||
            x->left_y != y->left_y || x->right_x != y->right_x || x->right_y != y->right_y)
            return true;
    }
    return false;
}

// Called each frame while a node is held; EndGraphDrag later records the result. The target frame
// is checked against the other nodes first, then the move is made on a copy of the graph.
void MoveGraphNode(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, uint32_t id, float frame, float value) {
    const vyr_attribute_node_s* node = FindGraphNode(g, id);
    if (!node) return;
    frame = unoccupied_frame(g, node, frame, value);
    // Raised just when a different place is asked for, so pressing and releasing a node without
    // moving it leads to no commit in DrawGraphNodes.
    if (frame != node->frame || value != node->value) slot->node_dragging = 1;
    slot->selected_node = (int32_t)id;
    // The node moves in a copy the door writes, a live step a frame while it moves. Over-life graphs
    // that move no particle are shown at every step; the others when let go, their GPU data meanwhile.
    const bool shown = GraphEditTier(g) == vyr_change_tier_refresh_and_redraw;
    Edit edit = SlotEdit(context, slot, g, GraphEditTier(g), EditStep_Live, slot->graph_type, 0, nullptr);
    if (!shown) edit.show = EditShow_None;
    edit.derive |= EditDerive_GraphLerp;
    ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
        // `node` belongs to g, so the copy's own node has to be found. It is looked up again after
        // it is set, since setting a new frame can re-sort the copy and leave another node at this
        // address.
        vyr_attribute_node_s* moved = FindGraphNode(copy, id);
        vyr_SetGraphNode(copy, moved, &frame, &value);
        moved = FindGraphNode(copy, id);
        if (moved && (copy->flags & VYR_GRAPH_MULTI_NODE)) vyr_SetAdjacentNodeCurves(copy, moved);
        return nodes_differ(copy, g);
    });
}

// Follows the same path as MoveGraphNode, but without any snapping or occupied-frame check, and
// its live steps are shown for every graph type.
void MoveGraphHandle(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, uint32_t id, bool left, float frame, float value) {
    const vyr_attribute_node_s* node = FindGraphNode(g, id);
    if (!node) return;
    const float old_x = left ? node->left_x : node->right_x, old_y = left ? node->left_y : node->right_y;
    if (frame != old_x || value != old_y) slot->node_dragging = 1;
    // The handle moves in a copy the door writes and shows, a live step a frame while it moves.
    Edit edit = SlotEdit(context, slot, g, GraphEditTier(g), EditStep_Live, slot->graph_type, 0, nullptr);
    edit.derive |= EditDerive_GraphLerp;
    ApplyGraphCopyEdit(context, edit, g, [&](vyr_graph_s* copy) {
        vyr_attribute_node_s* moved = FindGraphNode(copy, id);
        vyr_SetGraphNodeHandle(copy, moved, left, &frame, &value);
        if (copy->flags & VYR_GRAPH_MULTI_NODE) vyr_SetAdjacentNodeCurves(copy, moved);
        return nodes_differ(copy, g);
    });
}

// Records the finished drag. If the node is gone the edit still goes through, with change kind 0
// and no node. Node pointers taken before this call must not be used after it.
void EndGraphDrag(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, uint32_t id, uint32_t kind) {
    slot->node_dragging = 0;
    // The door derives the graph before it records it: what it derives is part of the state the
    // revision holds, and nothing changes it after the commit.
    const vyr_attribute_node_s* node = FindGraphNode(g, id);
    ApplySlotEdit(context, slot, g, GraphEditTier(g), EditStep_Done, slot->graph_type, node ? kind : 0, node);
}

void DrawGraphNodes(CurveContext& context) {
    Curves* curves = context.curves;
    OpenGraph* slot = curves->current_graph;
    if (!slot) return;
    const uint32_t s = slot->shown_id;
    vyr_graph_s* g = SlotGraph(slot, s, context.edit.document->library);
    if (!g) return;
    // A single-span graph with constant easing has one value, so it is shown as one horizontal
    // line that drags the first node's value and leaves its frame alone.
    const bool constant = !(g->flags & VYR_GRAPH_MULTI_NODE) && g->easing == vyr_easing_constant;
    // The ids first: a drag that re-sorts the nodes moves them in storage.
    uint32_t ids[256];
    vyr_vector_t<uint32_t> many = {};
    const uint32_t count = constant ? ImMin(1u, vyr_GraphNodeCount(g)) : vyr_GraphNodeCount(g);
    // Up to 256 ids stay on the stack. Beyond that the comma makes the resize happen before the
    // data pointer is read, as resizing is what allocates it.
    uint32_t* node_ids = count <= 256 ? ids : (many.resize(count), many.data);
    for (uint32_t i = 0; i < count; ++i) node_ids[i] = vyr_GraphNode(g, i)->id;

    ImGui::PushID(GraphItemScope(GraphItem_Node, s));
    for (uint32_t i = 0; i < count; ++i) {
        // The node is usually still at its old index, which saves a search per node; the lookup by
        // id is for when a move or commit earlier in this loop has shifted the storage.
        vyr_attribute_node_s* node = i < vyr_GraphNodeCount(g) && vyr_GraphNode(g, i)->id == node_ids[i] ? vyr_GraphNode(g, i)
                                                                                                               : FindGraphNode(g, node_ids[i]);
        if (!node) continue;
        const int32_t id = (int32_t)node->id;
        const bool selected = id == slot->selected_node || node_is_marked(slot, (uint32_t)id);
        double x = node->frame, y = node->value;
        bool hovered = false, held = false;
        if (constant) {
            vyr_plot::DragLineY(id, &y, selected ? ToColor(kSelectedColor) : CurveColor(s, true), 2.0f, vyr_plot::DragToolFlags_Delayed, nullptr,
                                &hovered, &held);
        } else {
            vyr_plot::DragPoint(id, &x, &y, selected ? ToColor(kSelectedColor) : ToColor(kNodeColor), 5.0f, vyr_plot::DragToolFlags_Delayed,
                                nullptr, &hovered, &held);
        }
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            const ImGuiIO& io = ImGui::GetIO();
            ClickGraphNode(slot, g, (uint32_t)id, io.KeyShift); // Ctrl is taken by free moves
        }
        if (hovered || held) {
            // Selection follows the mouse. It also names the node whose drag is to be ended below
            // once it is no longer held.
            slot->selected_node = id;
            value_tooltip(slot, node->value, "Value: %.2f (%.1f degrees)", &node->frame);
        }
        if (held) {
            float frame = constant ? node->frame : SnapNodeFrame(g, (float)x, ImGui::IsKeyDown(GLFW_KEY_LEFT_CONTROL));
            float value = (float)y;
            if (curves->value_snapping) {
                // Measures how much value 10 pixels cover at the current zoom, which SnapNodeValue
                // turns into a step. The absolute value is needed because pixel rows grow
                // downwards while plot values grow upwards.
                const float py = vyr_plot::PlotToPixels(0.0, y).y;
                value = SnapNodeValue(g, value, fabs(vyr_plot::PixelsToPlot(0.0f, py + 10.0f).y - y));
            }
            MoveGraphNode(context, slot, g, (uint32_t)id, frame, value);
            // Skips the release branch, which would end the drag in the same frame, and leaves
            // `node` behind, as the move may have shifted it.
            continue;
        }
        // Reached when the node is not held: a raised drag flag then means it was just let go. The
        // id test keeps the other nodes from committing the drag too.
        if (slot->node_dragging && id == slot->selected_node) {
            EndGraphDrag(context, slot, g, (uint32_t)id, Changes_NodeChanged);
            if (!hovered) slot->selected_node = -1;
        } else if (!hovered && id == slot->selected_node) {
            // Just the node that owns the selection clears it, so one that is not hovered cannot
            // wipe out another's highlight.
            slot->selected_node = -1;
        }
    }
    ImGui::PopID();
    // Frees the heap list used for more than 256 nodes. Leave the loop with continue or break, not
    // return, or this and the PopID above are skipped.
    many.free();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Handles
//-------------------------------------------------------------------------------------------------

// One curve handle of node `node_id` of the shown graph: `left` is the node's handle before it.
// `tracked` is the slot's hovered-handle field for this kind; `kind` the revision's change kind.
struct HandleDraw {
    GraphItemKind item;
    bool left;          // which handle of the node is dragged
    int32_t* tracked;
    uint32_t kind;
    float radius;
    ImVec4 color;
    const char* line_id;
};

// (hx, hy) is where the handle stands, which for two-node graphs is not its stored x. The handle
// is dragged from there, then a line is drawn back to its node.
static void draw_handle(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, uint32_t node_id, double hx, double hy, const HandleDraw& d) {
    vyr_attribute_node_s* node = FindGraphNode(g, node_id);
    if (!node) return;
    const uint32_t s = slot->shown_id;
    // Read before this frame's hover changes the field, so on release it still tells whether this
    // handle was the one being dragged.
    const bool mine = *d.tracked == (int32_t)node_id;
    bool hovered = false, held = false;
    double x = hx, y = hy;
    ImGui::PushID(GraphItemScope(d.item, s));
    vyr_plot::DragPoint((int)node_id, &x, &y, mine ? ToColor(kSelectedColor) : d.color, d.radius, vyr_plot::DragToolFlags_Delayed, nullptr,
                        &hovered, &held);
    ImGui::PopID();
    if (hovered || held) {
        *d.tracked = (int32_t)node_id;
        value_tooltip(slot, (float)hy, "Value: %.2f (%.0f degrees)", nullptr);
    }
    if (held) {
        MoveGraphHandle(context, slot, g, node_id, d.left, (float)x, (float)y);
    } else if (!hovered) {
        if (slot->node_dragging && mine) {
            EndGraphDrag(context, slot, g, node_id, d.kind);
            // The commit read the graph back into new storage: the node is found again by its id.
            if (!(node = FindGraphNode(g, node_id))) return;
        }
        // Comes after the commit above, which relies on `mine`, and clears the field just when
        // this handle holds it.
        if (mine) *d.tracked = -1;
    }
    const PlotPoint line[2] = {{node->frame, node->value}, {hx, hy}};
    vyr_plot::PlotLine(d.line_id, line, 2, ToColor(kHandleLineColor), hovered ? 2.0f : 1.0f);
}

void DrawGraphNodeCurvesBezier(CurveContext& context) {
    OpenGraph* slot = context.curves->current_graph;
    vyr_graph_s* g = slot ? SlotGraph(slot, slot->shown_id, context.edit.document->library) : nullptr;
    if (!g || vyr_GraphNodeCount(g) < 2) return;
    // Both nodes are copied by value: dragging or committing the first handle can move the graph's
    // storage before the second is drawn.
    const vyr_attribute_node_s a = *vyr_GraphNode(g, 0);
    const vyr_attribute_node_s b = *vyr_GraphNode(g, 1);
    float first = 0.0f, second = 0.0f;
    BezierHandlePlaces(g->easing, &first, &second);
    const double span = (double)b.frame - a.frame;
    // The first node's outgoing handle, hence `left` false, although it uses the left item scope
    // and field as the left one of the pair on the plot. The second handle mirrors this. With
    // frames 0 and 1 and linear easing they stand at 1/3 and 2/3.
    const HandleDraw first_handle{GraphItem_LeftHandle, false, &slot->left_handle_node, Changes_RightCurve, 6.0f, ToColor(kHandleColor), "##left_curve"};
    draw_handle(context, slot, g, a.id, a.frame + span * first, a.right_y, first_handle);
    const HandleDraw second_handle{GraphItem_RightHandle, true, &slot->right_handle_node, Changes_LeftCurve, 6.0f, ToColor(kHandleColor), "##right_curve"};
    draw_handle(context, slot, g, b.id, a.frame + span * second, b.left_y, second_handle);
}

void DrawGraphNodeCurves(CurveContext& context) {
    OpenGraph* slot = context.curves->current_graph;
    vyr_graph_s* g = slot ? SlotGraph(slot, slot->shown_id, context.edit.document->library) : nullptr;
    if (!g) return;
    const HandleDraw left{GraphItem_LeftHandle, true, &slot->left_handle_node, Changes_LeftCurve, 4.0f, ToColor(kNodeColor), "##left_curve"};
    const HandleDraw right{GraphItem_RightHandle, false, &slot->right_handle_node, Changes_RightCurve, 4.0f, ToColor(kNodeColor), "##right_curve"};
    for (uint32_t i = 0; i < vyr_GraphNodeCount(g); ++i) {
        // A copy, as drawing the left handle may edit the graph. For the same reason the right
        // handle's place is read from a fresh lookup below, and is skipped if the node has gone.
        const vyr_attribute_node_s c = *vyr_GraphNode(g, i);
        if (!vyr_IsNodeCurved(&c)) continue;
        draw_handle(context, slot, g, c.id, c.left_x, c.left_y, left);
        if (const vyr_attribute_node_s* now = FindGraphNode(g, c.id)) draw_handle(context, slot, g, c.id, now->right_x, now->right_y, right);
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Easing preview
//-------------------------------------------------------------------------------------------------

void DrawEasingToolTip(Curves* curves, const NameTables* names, uint64_t easing) {
    curves->easing_preview_ms += ImGui::GetIO().DeltaTime * 1000.0f;
    // Subtracting instead of resetting keeps the overshoot, so the loop does not stutter: 1016 ms
    // carries on at 16 ms.
    if (curves->easing_preview_ms > 1000.0f) curves->easing_preview_ms -= 1000.0f;
    const double t = curves->easing_preview_ms / 1000.0;
    // Constant easing would pin the dot at 0, so it moves at an even speed instead.
    double p = easing == vyr_easing_constant ? t : GetEasingValue((uint32_t)easing, t);
    vyr_plot::PlotStyle& style = vyr_plot::GetStyle();
    // The style is shared by all plots, so it is kept by value and put back at the end, outside
    // the BeginPlot test, so that it is restored even when the plot is not drawn.
    const vyr_plot::PlotStyle kept = style;
    style.plot_padding = ImVec2(0.0f, 0.0f);
    style.plot_background = ImGui::GetStyleColorVec4(ImGuiCol_FrameBg);
    if (vyr_plot::BeginPlot("##easing_tooltip", ImVec2(200, 100), vyr_plot::PlotFlags_CanvasOnly)) {
        vyr_plot::SetupAxes("Time", "Value", vyr_plot::AxisFlags_NoDecorations, vyr_plot::AxisFlags_NoDecorations);
        vyr_plot::SetupAxesLimits(0, 1, 0, 1, vyr_plot::Condition_Once);
        const uint32_t index = names->easing_curves.GetIndex((uint32_t)easing);
        if (index != VYR_NONE) {
            const vyr_vector_t<PlotPoint>& curve = names->easing_curves.data[index];
            vyr_plot::PlotLine("##oscillator_line", curve.data, (int)curve.size, ImVec4(1, 1, 1, 0.5f), 3.0f);
        }
        // The dot stays at mid height and moves sideways by the eased progress, so its speed shows
        // the easing against the curve behind it. It takes no input, and is drawn even when no
        // curve is found.
        double y = 0.5;
        vyr_plot::DragPoint(65535, &p, &y, ImVec4(1, 1, 1, 1), 5.0f, vyr_plot::DragToolFlags_NoFit | vyr_plot::DragToolFlags_NoInputs);
        vyr_plot::EndPlot();
    }
    style = kept;
}

} // namespace vyr_editor

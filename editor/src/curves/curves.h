// The curve editor: the slot of each graph type and the graph open in it, the Graphs window with its
// toolbar and plot, the nodes, handles and curves drawn and dragged on the plot, the oscillator
// popup, the loop line and the value limit, and the graph context menu with its preset shapes.
// Every edit is made on a copy of the graph and handed to the edit door, which writes it into the
// open library, derives what follows, shows it in the preview and records one revision when it
// ends. Main thread, inside the interface frame.
//
// Sections
//   [SECTION] Slots
//   [SECTION] The curve editor's record
//   [SECTION] Open graphs (open_graph.cpp)
//   [SECTION] Graphs window (graph_window.cpp)
//   [SECTION] Nodes, handles and curves (graph_nodes.cpp)
//   [SECTION] Oscillator, loop line and value limit (graph_oscillator.cpp)
//   [SECTION] Context menu and preset shapes (graph_menu.cpp)
#pragma once

#include <stdint.h>

#include <array>
#include <type_traits>

#include "document/edit_door.h"
#include "document/graph_tables.h"
#include "interface/plot.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

struct CurveContext;
struct Interface;
struct NameTables;
struct Selection;
struct ViewportHints;

//-------------------------------------------------------------------------------------------------
// [SECTION] Slots
//-------------------------------------------------------------------------------------------------

constexpr uint32_t kNoGraphType = 101; // an open slot that shows no graph

constexpr uint32_t kOpenGraphIds = 5; // graphs one slot can show together

// The curve editor's slot for one graph type: the texts it shows for that type, made once at
// start-up, the graph or graphs (X, Y, Z of a group) it is bound to while it is open, and the
// interaction state of its plot.
struct OpenGraph {
    vyr_graph_id_s graph_ids[kOpenGraphIds]; // the first id's type is 101 while the slot is closed
    uint32_t shown_id;                       // which of the ids is shown and edited (0 to 2)
    uint32_t id_count;                       // ids in use (1 to 3)
    float edit_time, edit_value;             // the context menu's typed time and value (degrees on an angle graph)
    vyr_effect_descriptor_s* descriptor;     // the descriptor whose graph is bound; null when none
    vyr_emitter_path_s* emitter_path;        // a path its owner rebuilds from this graph; null unless set, cleared on opening
    uint32_t graph_type;                     // the slot's own type (its index among the slots)
    int32_t selected_node;                   // node id of the hovered or dragged node; -1 for none
    int32_t left_handle_node;                // node id whose left (first) handle is hovered or dragged; -1 for none
    int32_t right_handle_node;               // node id whose right (second) handle is hovered or dragged; -1 for none
    int32_t context_node;                    // node id the open context menu acts on; -1 for none
    vyr_vector_t<uint32_t> node_selection;   // node ids marked for "Delete Selected Nodes"
    vyr_graph_s working_graphs[kOpenGraphIds]; // snapshots of the shown graphs when a loop drag begins; node buckets of 8
    float loop_length_at_drag_start;         // the descriptor's loop length when the loop drag began
    const char* y_caption;
    const char* alternative_y_caption;       // shown for a path trajectory (slot 59); null otherwise
    const char* x_caption;
    const char* graph_name;
    const char* plot_id;
    uint8_t uniform;
    uint8_t angle;                           // the graph holds angles (radians shown as degrees)
    uint8_t range;
    uint8_t fitted;                          // the plot was framed to its preset's default view once
    uint8_t time_graph;                      // the preset's maximum frame is above 1 (milliseconds)
    uint8_t node_dragging;                   // a node or handle moved in the drag under way
    uint8_t loop_hovered;                    // the loop line is hovered (or the context menu is open on it)
    uint8_t loop_dragging;                   // a loop-length drag is under way
    uint8_t scale_nodes_with_loop;           // the loop drag also scales the node frames (left Ctrl was down)
    uint8_t edit_buffer_filled;              // edit_time and edit_value hold the context node's values
    uint32_t descriptor_kind;
};

// The curve editor's sizes at interface scale 1; the style holds them times the interface scale.
constexpr std::array<float, 6> kGraphSizes = {60.0f, 40.0f, 4.0f, 4.0f, 5.0f, 5.0f};
constexpr std::array<float, 2> kGraphHandleSizes = {75.0f, 50.0f};
// Further values of the curve editor; the two at kScaledGraphValue follow the interface scale.
constexpr std::array<float, 9> kGraphValues = {10.0f, 500.0f, 500.0f, 0.0f, 0.0f, 20.0f, 10.0f, 0.1f, 100.0f};
constexpr uint32_t kScaledGraphValue = 5;

//-------------------------------------------------------------------------------------------------
// [SECTION] The curve editor's record
//-------------------------------------------------------------------------------------------------

constexpr uint32_t kOscillatorSamples = 100; // points of the oscillator popup's wave

struct Curves {
    OpenGraph* current_graph = nullptr; // the slot being edited
    std::array<float, 6> graph_sizes = kGraphSizes;
    std::array<float, 2> graph_handle_sizes = kGraphHandleSizes;
    std::array<float, 9> graph_values = kGraphValues;
    vyr_graph_s clipboard = {};            // the graph the toolbar copied (owned nodes)
    bool clipboard_filled = false;
    bool value_snapping = false;           // node values snap to the grid while dragged
    bool blend_or_heat_graph = false;      // the open graph is the blend-factor or heat-response graph
    bool gradient_mapper_graph = false;    // the open graph is the gradient-mapper graph
    float plot_rect[4] = {};               // left, top, right, bottom of the last fitted plot, in pixels
    double plot_limits[4] = {};            // x min, x max, y min, y max of that plot
    vyr_vector_t<PlotPoint> curve_points = {};      // samples of one curve segment (storage kept)
    vyr_vector_t<PlotPoint> base_curve_points = {}; // the same without the oscillator
    float easing_preview_ms = 0.0f;        // the easing tooltip's animation clock
    float oscillator_x[kOscillatorSamples] = {};
    float oscillator_y[kOscillatorSamples] = {};
    bool menu_open = false;                // the graph context menu is open
    bool menu_hovered = false;             // the mouse has been over the menu since it opened
    uint32_t menu_opened_ms = 0;           // real-time clock when it opened, in 32 bits
    PlotPoint menu_point = {};             // the plot point the menu was opened at
    uint32_t (*clock)() = nullptr;         // the menu's millisecond clock; null reads RealtimeMs
    vyr_vector_t<OpenGraph> graph_slots = {}; // slot N for graph type N, made by start-up
};

//-------------------------------------------------------------------------------------------------
// [SECTION] Open graphs (open_graph.cpp)
//-------------------------------------------------------------------------------------------------

// Closes the graph being edited; harmless when none is open.
void UnSetCurrentGraph(Curves* curves);
// Gives back the clipboard graph, the curve buffers and the slots.
void ReleaseCurves(Curves* curves);

//-------------------------------------------------------------------------------------------------
// [SECTION] The edit listeners' part (graph_listeners.cpp)
//-------------------------------------------------------------------------------------------------

// The slots bound to a descriptor of the subtree `top` (null: of the whole library) let go of it, and
// an open graph among them closes (with the library, the open graph closes whatever it was).
void ForgetGraphSlots(Curves* curves, const vyr_effect_descriptor_s* top);
// The selection moves from `previous` to `effect`: a graph open for another effect closes.
void CloseGraphOfOtherEffect(Curves* curves, const vyr_effect_descriptor_s* previous, const vyr_effect_descriptor_s* effect);
// After a revision move: the graph the revision rewrote opens (RevisionGraph_Open; none for a
// revision of no single graph), the open graph closes (RevisionGraph_Close) or stays.
void FollowRevisionGraph(Curves* curves, const GraphTables* tables, const vyr_effect_change_t& revision, RevisionGraph graph);
// The Graphs window's name of a graph type; null when it has none.
const char* GraphSlotTitle(const Curves* curves, uint32_t graph_type);
// Appends the 101 curve-editor slots, in type order, to `slots` (graph_slots.cpp).
void SetupGraphs(vyr_vector_t<OpenGraph>* slots);
// Opens graph `type` of `owner` in the curve editor: the type's slot becomes the open one, bound to
// the owner and showing the graph of the owner's list `list_slot` (a force wave's own list; other
// types take the owner's lists), with the X, Y and Z graphs of its group; `uniform` shows one graph
// for width and height. The selection starts empty. False, with the open graph closed, when the
// owner's kind has no such graph.
bool SetCurrentGraph(Curves* curves, const GraphTables* tables, vyr_effect_descriptor_s* owner, uint32_t type, uint32_t list_slot, bool uniform);
// Moves from the open slot to the slot of `type` in the same group (the X, Y and Z buttons).
void SwitchCurrentGraph(Curves* curves, const GraphTables* tables, uint32_t type);
// Fills the open slot's graph ids, shown index and id count for `type` of the descriptor.
void SetGraphID(Curves* curves, const GraphTables* tables, uint32_t type, vyr_effect_descriptor_s* descriptor, uint32_t list_slot);
// The open slot's name and y caption for the size graphs, by `uniform`.
void SetGraphTitle(OpenGraph* slot, const vyr_graph_s* graph, bool uniform);
// The graph the open slot shows; null when no graph is open.
vyr_graph_s* ShownGraph(const Curves* curves, vyr_library_s* library);
// The graph of id `k` of a slot; null when the id names none.
vyr_graph_s* SlotGraph(const OpenGraph* slot, uint32_t k, vyr_library_s* library);
// The library graph an id names; null for a type above 100.
vyr_graph_s* GetEditorGraph(vyr_library_s* library, vyr_graph_id_s id);
// Graph type classes: property (17-26), base (27-35) and variation (36-46) graphs.
bool IsPropertyGraph(uint32_t type);
bool IsBaseGraph(uint32_t type);
bool IsVariationGraph(uint32_t type);
// The graph type to open on a newly selected descriptor for a remembered `type`: an emitter-size
// graph by the emission type (none for Point and User, the height for Line), width for height where
// the sizes are uniform, the transform and emission-direction graphs as they are, none otherwise.
uint32_t GetNearestGraphType(uint32_t type, vyr_effect_descriptor_s* descriptor);
// The same for the open graph, and none when the descriptor's kind lacks the result or nothing is open.
uint32_t GetNearestGraphType(const Curves* curves, const GraphTables* tables, vyr_effect_descriptor_s* descriptor);
// Sets the curve editor's sizes to their unscaled values times the interface scale.
void UpdateGraphDPI(Curves* curves, float ui_scale);

//-------------------------------------------------------------------------------------------------
// [SECTION] Graphs window (graph_window.cpp)
//-------------------------------------------------------------------------------------------------

// The curve editor's functions below take its context (curves/curve_context.h), made by the
// composition root once a frame, or the records they need.
// Draws the Graphs window: a hint while no graph is open, else the toolbar and the plot of the
// open graph. The window's open state. The pane table calls it with the context the root makes.
bool DrawGraph(CurveContext& context);
// What the Graphs window asks the viewport to show this frame while it is `hovered`: the emission
// direction for the emission pitch, yaw and range graphs, the emitter area for its size and arc
// graphs, and the force whose wave graph is shown (when it is one of the edited emitter's forces).
// It only adds to what the interface frame cleared, so the rows' own requests stay.
void AskForViewportHints(ViewportHints* hints, const Selection* selection, const OpenGraph* slot, bool hovered);
// The toolbar, plot and context menu of the open graph; nothing when none is open.
void DrawImPlotGraph(CurveContext& context);
// A left click on node `id` of the shown graph: with `add` (Shift held) the node joins the
// slot's node selection, or leaves it when already marked; the first node is never marked, as it
// cannot be deleted. Without `add` the node selection is emptied.
void ClickGraphNode(OpenGraph* slot, const vyr_graph_s* graph, uint32_t id, bool add);
// Pushes the curve editor's own plot font (the small text font) around a plot; nothing is pushed
// while the interface has no fonts. PopPlotFont takes the same interface and undoes it.
void PushPlotFont(const Interface* ui);
void PopPlotFont(const Interface* ui);
// What an edit of the slot's graph brings up to date beside the graph, added to `edit` for the door
// and the preview: a colour graph re-plots its colour list (the GPU row, the ramps and the particle
// properties to the GPU), a graph the GPU particles read its descriptor's compute nodes (the graph
// lookups to the GPU, and a ribbon's running path resampled), and the slot's path is built again
// (the edited ribbon's running path with it).
void AddGraphFollowUps(const OpenGraph* slot, const vyr_graph_s* graph, Edit* edit);
// The edit of the slot's graph `g` at `step` with its follow-ups (AddGraphFollowUps); a finished one is
// recorded as one revision of the slot descriptor's graph `graph_type` by the Changes value `kind`
// (`node`: the edited node, or null), a `kind` of 0 or a slot without a descriptor records nothing.
Edit SlotEdit(const CurveContext& context, const OpenGraph* slot, vyr_graph_s* g, vyr_change_tier tier, EditStep step, uint32_t graph_type,
              uint32_t kind, const vyr_attribute_node_s* node);
// Sets `edit` to record a finished edit of the slot descriptor's graph `graph_type` as one revision by
// the Changes value `kind` (`node`: the edited node, or null); nothing for a `kind` of 0 or a slot
// without a descriptor.
void SetSlotRecord(const CurveContext& context, const OpenGraph* slot, uint32_t graph_type, uint32_t kind, const vyr_attribute_node_s* node,
                   Edit* edit);
// Hands `edit` to the door with the graph `g` as `change` leaves a copy of it: the window edits the
// copy, and the door writes it into `g` (EditGraphWrite_Copies) and derives what follows. `change`
// may fill what only the edited copy tells (the recorded node, SetSlotRecord) and returns false when
// it changed nothing (then nothing is handed in). What the door did.
EditResult ApplyGraphCopyEdit(const CurveContext& context, Edit edit, vyr_graph_s* g, bool (*change)(vyr_graph_s* copy, Edit* edit, void* user),
                              void* user);
// The same with a callable taking the copy, or the copy and the edit.
template <typename Change>
EditResult ApplyGraphCopyEdit(const CurveContext& context, const Edit& edit, vyr_graph_s* g, Change change) {
    auto call = [](vyr_graph_s* copy, Edit* filled, void* user) {
        Change& f = *(Change*)user;
        if constexpr (std::is_invocable_v<Change&, vyr_graph_s*, Edit*>) return (bool)f(copy, filled);
        else return (bool)f(copy);
    };
    return ApplyGraphCopyEdit(context, edit, g, call, (void*)&change);
}
// Hands the slot's edit (SlotEdit) to the edit door, after the window wrote the graph; true when a
// revision was added.
bool ApplySlotEdit(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, vyr_change_tier tier, EditStep step, uint32_t graph_type, uint32_t kind,
                   const vyr_attribute_node_s* node);
// A plot point in pixels, by the last fitted plot's rectangle and limits; its top-left corner for
// a zero range.
ImVec2 GraphPlotToScreen(const Curves* curves, double frame, double value);
// Moves the open slot's selected node of `g` (the shown graph, or the window's copy of it) to a plot
// point; the node is followed when the move re-sorts.
void PositionSelectedNodeImPlot(vyr_graph_s* g, PlotPoint point, OpenGraph* slot);
// Moves a node of `g` (the shown graph, or the window's copy of it) to (frame, value); on an angle graph
// the value is in degrees and is clamped to the preset.
void PositionNode(vyr_graph_s* g, vyr_attribute_node_s* node, ImVec2 position, const OpenGraph* slot);
// The frame snap of a dragged node: to 5 on a multi-node graph (free with `free_move`), at most 1
// on the blend-factor and heat-response graphs, none on a two-node graph.
float SnapNodeFrame(const vyr_graph_s* graph, float frame, bool free_move);
// The value snap of a dragged node: 22.5 degrees on an angle graph, else the power of ten nearest
// to `span` (the plot distance ten pixels cover); unsnapped for a span below double precision.
float SnapNodeValue(const vyr_graph_s* graph, float value, double span);

//-------------------------------------------------------------------------------------------------
// [SECTION] Nodes, handles and curves (graph_nodes.cpp)
//-------------------------------------------------------------------------------------------------

// Plot item scopes: each kind of item of each graph of a slot is drawn inside an id scope of its
// own (PushID of GraphItemScope) and takes the node id inside it, so nodes, their two handles and
// the fixed lines never share an id, whatever the node ids; `graph` is the graph's place in its slot.
enum GraphItemKind : uint32_t {
    GraphItem_Node = 0,
    GraphItem_LeftHandle = 1,
    GraphItem_RightHandle = 2,
    GraphItem_LoopLine = 3,
    GraphItem_ValueLimit = 4,
};
// The id scope of a kind of item of graph `graph` of the slot.
int GraphItemScope(GraphItemKind kind, uint32_t graph);
// The node of a graph with a node id; null when none has it (or for a negative id).
vyr_attribute_node_s* FindGraphNode(vyr_graph_s* graph, int64_t id);
// The change tier a graph edit reaches the preview with: 1 for an over-life graph that does not
// move particles, 4 otherwise.
vyr_change_tier GraphEditTier(const vyr_graph_s* graph);
// The steps of a drag on the plot, each frame of it and its end (the plot calls them; so do tests,
// as the plot would). One frame of a drag of node `id` of the slot's graph to (frame, value), already
// snapped: the node moves with its curve handles and its neighbours' automatic ones, the graph's
// derived data and the slot's path follow, and a graph over life that moves no particle reaches the
// preview at once.
void MoveGraphNode(CurveContext& context, OpenGraph* slot, vyr_graph_s* graph, uint32_t id, float frame, float value);
// One frame of a drag of a curve handle (the left one with `left`) of node `id` to (frame, value).
void MoveGraphHandle(CurveContext& context, OpenGraph* slot, vyr_graph_s* graph, uint32_t id, bool left, float frame, float value);
// The end of a drag that moved something: the preview takes the edit at the graph's tier, then it is
// recorded as one revision of change kind `kind` (a vyr_editor::Changes value) with the node `id`.
void EndGraphDrag(CurveContext& context, OpenGraph* slot, vyr_graph_s* graph, uint32_t id, uint32_t kind);
// The context menu's "Curve" checkbox set the curved bit of node `id` to `curved`: the door writes it,
// a node made curved gets handles of its own (level with it, a third of a life or 100 ms either side),
// a node made straight automatic handles again, and it is recorded. False when neither (the bit alone
// is written, recorded by nothing).
bool ApplyGraphNodeCurve(CurveContext& context, OpenGraph* slot, vyr_graph_s* graph, uint32_t id, bool curved);
// One frame of a drag of the loop line of descriptor `d` to `length` (in steps of 5, at least one
// step); with `scale_nodes` (left Ctrl held at any frame of the drag) the slot's graphs are scaled
// with it from their state when the drag began. The door writes the length and the scaled copies, a live
// entry a frame while the length moves.
void MoveGraphLoop(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d, float length, bool scale_nodes);
// The loop drag's end: one door entry that records one revision for the loop length, one for the scaled
// graphs, and rebuilds the preview once. The scaled frames are clamped to the preset and re-sorted first.
void EndGraphLoopDrag(CurveContext& context, OpenGraph* slot, vyr_effect_descriptor_s* d);
// The easing function by vyr_graph_easing_type: 0 for Constant, t for an unknown one.
double GetEasingValue(uint32_t easing, double t);
// The oscillator factor of a graph at frame x and eased position e (1 when it does not oscillate).
float OscillatorFactor(const vyr_graph_s* graph, float x, float e);
// Whether the graph oscillates: its oscillator is on with amplitude and frequency not 0.
bool GraphOscillates(const vyr_graph_s* graph);
// The horizontal places (fractions) of a two-node graph's two Bezier handles for an easing.
void BezierHandlePlaces(uint32_t easing, float* first, float* second);
// Samples and plots every segment of every graph of the open slot.
void DrawGraphCurve(CurveContext& context, uint32_t easing);
// Straight lines between the nodes of each graph: between the two nodes, faint, or between the
// consecutive uncurved nodes of a multi-node graph.
void DrawGraphLinesLinear(CurveContext& context);
void DrawGraphConnectingLine(CurveContext& context);
void DrawGraphConnectingLines(CurveContext& context);
// Draws and drags the nodes of the shown graph; one revision when a drag ends.
void DrawGraphNodes(CurveContext& context);
// The two Bezier handles of a two-node graph.
void DrawGraphNodeCurvesBezier(CurveContext& context);
// The handles of the curved nodes of a multi-node graph.
void DrawGraphNodeCurves(CurveContext& context);
// The animated easing preview (inside a tooltip).
void DrawEasingToolTip(Curves* curves, const NameTables* names, uint64_t easing);

//-------------------------------------------------------------------------------------------------
// [SECTION] Oscillator, loop line and value limit (graph_oscillator.cpp)
//-------------------------------------------------------------------------------------------------

// The oscillator popup of the shown graph while "oscillator_popup" is open.
void DrawOscillator(CurveContext& context, vyr_oscillator_s* oscillator);
// Draws and drags the loop-length line of a time graph (inside the plot).
void DrawGraphLoop(CurveContext& context);
// The fixed line at the preset's maximum value for presets whose curves may overshoot it.
void DrawGraphValueLimit(CurveContext& context);
// The lowest loop length a loop drag leaves.
constexpr float kMinimumLoopLength = 5.0f;

//-------------------------------------------------------------------------------------------------
// [SECTION] Context menu and preset shapes (graph_menu.cpp)
//-------------------------------------------------------------------------------------------------

// The preset shapes of the preset list; 0 and values above 12 write no shape.
enum PresetGraphType : uint32_t {
    PresetGraph_None = 0,
    PresetGraph_CircleDescend = 1,
    PresetGraph_CircleAscend = 2,
    PresetGraph_ExpoAscend = 3,
    PresetGraph_ExpoDescend = 4,
    PresetGraph_RiseAndFall = 5,
    PresetGraph_FallAndRise = 6,
    PresetGraph_BellCurve = 7,
    PresetGraph_BellCurveInverse = 8,
    PresetGraph_SCurveAscend = 9,
    PresetGraph_SCurveDescend = 10,
    PresetGraph_LinearAscend = 11,
    PresetGraph_LinearDescend = 12,
};
// One entry of the preset list, in list order.
struct PresetGraphEntry {
    const char* label;       // shown name with "##graph_presets"
    PresetGraphType value;
    uint32_t change_kind;    // the revision's kind (108 to 119)
};
constexpr uint32_t kPresetGraphCount = 12;
// The preset list in the order it shows.
extern const PresetGraphEntry kPresetGraphs[kPresetGraphCount];

// The menu's "Add Node" on the multi-node graph `g` at plot point `point`: the new node becomes the
// slot's selected node and the edit one revision. At a frame a node holds already (a graph keeps one
// node a frame) no node is added: that node, with the graph's value there, becomes the selected node
// and nothing is recorded. False when no node was added.
bool AddGraphNodeAt(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, PlotPoint point);
// The menu's "Delete Node" on node `node` of `g` (a graph left without nodes gets its preset's
// defaults again): one revision.
void DeleteGraphNodeOf(CurveContext& context, OpenGraph* slot, vyr_graph_s* g, vyr_attribute_node_s* node);
// The right-click menu of the graph plot; call it every frame right after the plot ended.
void GraphContextMenu(CurveContext& context, OpenGraph* slot, PlotPoint point);
// The popup "graph_preset_list" of preset shapes, while open.
void DrawPresetGraphsList(CurveContext& context, OpenGraph* slot);
// Replaces the graph's nodes with a preset shape sized by its preset's range; `loop_length` is the
// width used for presets of 5000 frames or more (5000 when not above 0).
void MakeGraphPreset(vyr_graph_s* graph, PresetGraphType value, float loop_length);
// Heights and steps of the preset shapes by a preset's (frame, value) maximum.
float GetMaxPresetValue3d(vyr_vec2_t max);
float GetMaxPresetValue(vyr_vec2_t max);
float GetIncrements(vyr_vec2_t max);
float GetIncrements3d(vyr_vec2_t max);
float GetMaxPresetFrame(vyr_vec2_t max);
// Whether one graph's nodes may be pasted onto the other (both of one class of graph types).
bool GraphsAreCompatible(const vyr_graph_s* a, const vyr_graph_s* b);
// Multiplies every node's frame and handle frames so that the last node sits at `loop_length`;
// false (nothing changed) when the last frame is not above 0 or the graph has fewer than two nodes.
bool ScaleGraphToLoopLength(vyr_graph_s* graph, float loop_length);

} // namespace vyr_editor

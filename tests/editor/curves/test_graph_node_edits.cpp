// The curve editor's edits through the edit door: a node dragged over several frames is shown at
// each step and recorded once at its release, which one undo gives back exactly; "Add Node" adds a
// node only at a frame no node holds (as the library text writes the frame), else selects the node
// there, and records nothing then.
#include <math.h>

#include "app/composition.h"
#include "curves/curve_context.h"
#include "curves/curves.h"
#include "editor.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;

using GraphNodeEdits = test_kit::EditorEmitterTest;

// A node of the curve editor dragged over several frames: its steps are shown without recording, its
// release is one revision, and one undo gives back every node exactly as it was.
TEST_F(GraphNodeEdits, ANodeDragIsOneRevisionThatUndoGivesBackExactly) {
    vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_blendfactor);
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_overtime_blendfactor, 0, false));
    OpenGraph* slot = editor->curves.current_graph;
    ASSERT_NE(slot, nullptr);
    ASSERT_GE(vyr__graph_node_count(graph), 1u);
    vyr_vector_t<vyr_attribute_node_s> before = {};
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) before.push_back(*vyr__graph_node(graph, i));
    const uint32_t id = vyr__graph_node(graph, 0)->id;
    const uint32_t start = Revisions();
    library->unsaved_changes = 0;

    CurveContext curves = CurveContextOf(editor.get());
    for (float value : {0.75f, 0.5f, 0.25f}) {
        MoveGraphNode(curves, slot, graph, id, 0.0f, value);
        EXPECT_EQ(Revisions(), start) << "a step of the drag records nothing";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    EndGraphDrag(curves, slot, graph, id, Changes_NodeChanged);
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_EQ(editor->edits.events.size, 1u) << "the release is shown once";
    graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_blendfactor);
    EXPECT_EQ(vyr__graph_node(graph, 0)->value, 0.25f);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_blendfactor);
    ASSERT_EQ(vyr__graph_node_count(graph), before.size);
    for (uint32_t i = 0; i < before.size; i++) {
        const vyr_attribute_node_s& a = before.data[i];
        const vyr_attribute_node_s& b = *vyr__graph_node(graph, i);
        EXPECT_EQ(a.frame, b.frame) << i;
        EXPECT_EQ(a.value, b.value) << i;
        EXPECT_EQ(a.left_x, b.left_x) << i;
        EXPECT_EQ(a.left_y, b.left_y) << i;
        EXPECT_EQ(a.right_x, b.right_x) << i;
        EXPECT_EQ(a.right_y, b.right_y) << i;
        EXPECT_EQ(a.flags & VYR_NODE_CURVED, b.flags & VYR_NODE_CURVED) << i;
    }
    before.free();
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// "Add Node" at a frame no node holds adds a node at the clicked point, one revision; at a frame a node
// holds already (a graph keeps one node a frame: reading it back keeps the first there) the node there
// stays with the graph's value at that frame and becomes the selected node, and nothing is recorded.
TEST_F(GraphNodeEdits, AddNodeAtAFrameANodeHoldsLeavesTheGraphsValueThere) {
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_base_velocity, 0, false));
    OpenGraph* slot = editor->curves.current_graph;
    vyr_graph_s* g = ShownGraph(&editor->curves, library);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->flags & VYR_GRAPH_MULTI_NODE);
    const struct {
        double frame, value;
        bool added;
    } rows[] = {{500.0, 0.5, true}, {500.0, 0.9, false}, {0.0, 0.9, false}, {1500.0, 0.25, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frame);
        g = ShownGraph(&editor->curves, library);
        const float graph_value = vyr__sample_multi_node_graph(g, (float)row.frame, 0.0);
        const uint32_t nodes = vyr__graph_node_count(g);
        const uint32_t start = Revisions();
        slot->selected_node = -1;
        WaitForPreviewStage(&editor->preview);
        CurveContext curves = CurveContextOf(editor.get());
        EXPECT_EQ(AddGraphNodeAt(curves, slot, g, PlotPoint{row.frame, row.value}), row.added);
        g = ShownGraph(&editor->curves, library);
        EXPECT_EQ(vyr__graph_node_count(g), nodes + (row.added ? 1u : 0u));
        EXPECT_EQ(Revisions(), start + (row.added ? 1u : 0u));
        const vyr_attribute_node_s* selected = FindGraphNode(g, slot->selected_node);
        ASSERT_NE(selected, nullptr) << "the node at the clicked frame is selected";
        EXPECT_EQ(selected->frame, (float)row.frame);
        EXPECT_EQ(selected->value, row.added ? (float)row.value : graph_value);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

// Frames the library text writes alike are one frame once the committed graph is read back: "Add
// Node" a float away from a node of a colour graph (over a particle's life, where floats are finer
// than the text) selects that node, records nothing and keeps every node through undo and redo.
TEST_F(GraphNodeEdits, AddNodeAtAFrameTheTextWritesAsAnotherNodesKeepsEveryNode) {
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_overtime_red, 0, false));
    OpenGraph* slot = editor->curves.current_graph;
    vyr_graph_s* g = ShownGraph(&editor->curves, library);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->flags & VYR_GRAPH_MULTI_NODE);
    CurveContext curves = CurveContextOf(editor.get());
    WaitForPreviewStage(&editor->preview);
    ASSERT_TRUE(AddGraphNodeAt(curves, slot, g, PlotPoint{0.5, 0.25}));
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    g = ShownGraph(&editor->curves, library);
    const uint32_t nodes = vyr__graph_node_count(g);
    const uint32_t start = Revisions();
    for (float frame : {nextafterf(0.5f, 1.0f), nextafterf(0.5f, 0.0f), 0.5000004f}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(vyr__text_float(frame), 0.5f) << "the text writes it as 0.5";
        slot->selected_node = -1;
        WaitForPreviewStage(&editor->preview);
        curves = CurveContextOf(editor.get());
        EXPECT_FALSE(AddGraphNodeAt(curves, slot, g, PlotPoint{frame, 0.75}));
        g = ShownGraph(&editor->curves, library);
        EXPECT_EQ(vyr__graph_node_count(g), nodes);
        EXPECT_EQ(Revisions(), start);
        const vyr_attribute_node_s* selected = FindGraphNode(g, slot->selected_node);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->frame, 0.5f) << "the node there is selected";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(vyr__graph_node_count(ShownGraph(&editor->curves, library)), nodes) << "every node after undo and redo";
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

} // namespace

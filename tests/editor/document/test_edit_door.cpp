// The edit door on a settled library: an edit is written through the library's own reader, marks the
// library unsaved and waits in the queue for the frame's end; only a finished one is recorded. A move
// to a revision goes through the same door, marked and queued as any edit, and leaves the selection
// and the curve editor to the command that moved (undo, redo, the History window).
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "app/composition.h"
#include "colours/colours.h"
#include "curves/curve_context.h"
#include "curves/curves.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "properties/row_widgets.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class EditDoor : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        SettleLibrary();
        SetupGraphs(&editor->curves.graph_slots); // the curve editor's slots, as start-up builds them
        Select(emitter);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    vyr_str_t<256> Value(const char* key) {
        const vyr_str_t<256> name(key);
        return vyr__get_property_as_string(emitter, &name);
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

// A finished edit that its live steps already showed is recorded without a second change event.
TEST_F(EditDoor, AnEditIsWrittenMarkedAndQueuedAndOnlyAFinishedOneIsRecorded) {
    const struct {
        EditStep step;
        const char* value;
        bool recorded;
        uint32_t events;
    } rows[] = {{EditStep_Live, "1.5", false, 1}, {EditStep_Done, "2.5", true, 1}, {EditStep_Shown, "3.5", true, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        library->unsaved_changes = 0;
        const uint32_t before = Revisions();
        EditContext context = EditContextOf(editor.get());
        Edit edit;
        edit.step = row.step;
        edit.descriptor = emitter;
        edit.key = "delay_spawning";
        edit.value = row.value;
        edit.record = EditRecord_Property;
        const EditResult result = ApplyEdit(context, edit);
        EXPECT_TRUE(result.applied);
        EXPECT_EQ(result.recorded, row.recorded);
        EXPECT_EQ(Revisions(), before + (row.recorded ? 1u : 0u));
        EXPECT_EQ(atof(Value("delay_spawning").c_str()), atof(row.value)) << "written through the library's reader";
        EXPECT_EQ(library->unsaved_changes, 1);
        EXPECT_EQ(editor->edits.events.size, row.events) << "the preview sees it at the frame's end";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(editor->edits.events.size, 0u);
    }
}

// The document reaches the panes above it through its listeners alone: with a table that only
// counts, an edit and its undo run whole (the undo selects again through `selected` and `shown`, and
// tells `revision_moved` once), and with an empty table the redo gives the edited value back; the
// preview, which neither table reaches, runs on as it was.
TEST_F(EditDoor, TheDocumentReachesThePanesOnlyThroughItsListeners) {
    struct Counts {
        int waits = 0, selected = 0, shown = 0, moved = 0;
        RevisionGraph graph = RevisionGraph_Close;
    } counts;
    EditListeners counting;
    counting.user = &counts;
    counting.stage_wait = [](void* user) { static_cast<Counts*>(user)->waits++; };
    counting.selected = [](void* user, const vyr_effect_descriptor_s*, vyr_effect_descriptor_s*) { static_cast<Counts*>(user)->selected++; };
    counting.shown = [](void* user, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*) {
        static_cast<Counts*>(user)->shown++;
    };
    counting.revision_moved = [](void* user, const vyr_effect_change_t*, RevisionGraph graph) {
        static_cast<Counts*>(user)->moved++;
        static_cast<Counts*>(user)->graph = graph;
    };
    EditContext context = EditContextOf(editor.get());
    context.listeners = &counting;
    const vyr_str_t<256> before = Value("delay_spawning");
    const uint32_t running = editor->preview.preview_effect;
    const uint32_t running_count = vyr_GetEffectCount(editor->preview.preview_stage);

    Edit edit;
    edit.descriptor = emitter;
    edit.key = "delay_spawning";
    edit.value = "2.5";
    edit.record = EditRecord_Property;
    ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    EXPECT_GE(counts.waits, 1) << "the stage's thread is idle before the write";
    const int32_t edited = GetEmitterData(&editor->history, effect)->current_revision;

    ASSERT_TRUE(Undo(context, effect));
    EXPECT_STREQ(Value("delay_spawning").c_str(), before.c_str());
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->current_revision, edited - 1);
    EXPECT_EQ(editor->selection.edited_emitter, emitter) << "the emitter is selected again";
    EXPECT_EQ(counts.selected, 1);
    EXPECT_EQ(counts.shown, 2) << "the effect, then its emitter";
    EXPECT_EQ(counts.moved, 1);
    EXPECT_EQ(counts.graph, RevisionGraph_Keep) << "the selection stayed: so does the graph";

    const EditListeners none;
    context.listeners = &none;
    ASSERT_TRUE(Redo(context, effect));
    EXPECT_EQ(atof(Value("delay_spawning").c_str()), 2.5);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->current_revision, edited);
    EXPECT_EQ(editor->preview.preview_effect, running) << "no listener of the editor was told: the stage runs on";
    EXPECT_EQ(vyr_GetEffectCount(editor->preview.preview_stage), running_count);
    editor->edits.events.size = 0; // the queue is the document's: its events were never the preview's
}

// Undo through the door restores the revision and nothing else: with nothing selected, nothing is
// selected after it, no graph opens and the preview runs on; the undo command selects what the
// revision changed and opens its graph.
TEST_F(EditDoor, AMoveToARevisionTouchesNoPane) {
    vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_velocity);
    ASSERT_NE(graph, nullptr);
    WaitForPreviewStage(&editor->preview);
    vyr__graph_node(graph, 0)->value = 42.0f;
    EditContext context = EditContextOf(editor.get());
    Edit edit;
    edit.descriptor = emitter;
    edit.graph = graph;
    edit.record = EditRecord_Graph;
    edit.graph_change = {vyr_graph_base_velocity, Changes_NodeChanged, *vyr__graph_node(graph, 0), false, {}};
    ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));

    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = effect;
    move.revision = 0;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_velocity);
    EXPECT_NE(vyr__graph_node(graph, 0)->value, 42.0f);
    UnSetCurrentGraph(&editor->curves);
    editor->selection.selected_tree_node = nullptr;
    const uint32_t running = editor->preview.preview_effect;
    move.revision = 1;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_velocity);
    EXPECT_EQ(vyr__graph_node(graph, 0)->value, 42.0f);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->current_revision, 1);
    EXPECT_EQ(editor->selection.selected_tree_node, nullptr);
    EXPECT_EQ(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->preview.preview_effect, running);
    move.revision = 2;
    EXPECT_FALSE(ApplyEdit(context, move).applied) << "no such revision";

    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), effect, 0));
    editor->selection.selected_tree_node = nullptr;
    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), effect, 1));
    EXPECT_EQ(editor->selection.selected_tree_node, emitter);
    ASSERT_NE(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->curves.current_graph->graph_type, (uint32_t)vyr_graph_base_velocity);
}

// Undo, redo and a History jump are edits like any other: after a save each marks the library
// unsaved and queues one event, which shows the selection again and takes the replayed library's
// records to the GPU; selecting again after the move queues no scene of its own.
TEST_F(EditDoor, UndoRedoAndAJumpMarkTheLibraryAndQueueOneEvent) {
    EditContext context = EditContextOf(editor.get());
    for (const char* value : {"1.5", "2.5"}) {
        Edit edit;
        edit.descriptor = emitter;
        edit.key = "delay_spawning";
        edit.value = value;
        edit.record = EditRecord_Property;
        ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    }
    const uint32_t last = Revisions() - 1;
    const struct {
        const char* move;
        bool (*run)(const EditContext&, vyr_effect_descriptor_s*, uint32_t);
    } rows[] = {
        {"undo", [](const EditContext& c, vyr_effect_descriptor_s* e, uint32_t) { return Undo(c, e); }},
        {"redo", [](const EditContext& c, vyr_effect_descriptor_s* e, uint32_t) { return Redo(c, e); }},
        {"jump", [](const EditContext& c, vyr_effect_descriptor_s* e, uint32_t to) { return RevertChanges(c, e, to - 2); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.move);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        library->unsaved_changes = 0; // saved
        const uint64_t entries = editor->edits.counts.door_entries;
        ASSERT_TRUE(row.run(context, effect, last));
        EXPECT_EQ(library->unsaved_changes, 1);
        EXPECT_EQ(editor->edits.counts.door_entries, entries + 1);
        ASSERT_EQ(editor->edits.events.size, 1u);
        const EditEvent& event = editor->edits.events.data[0];
        EXPECT_EQ(event.show, EditShow_Select);
        EXPECT_EQ(event.gpu, (uint32_t)EditGpu_All);
        EXPECT_EQ(editor->selection.edited_emitter, emitter) << "the emitter is selected again";
    }
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// Several keys, or several whole graphs, handed in as one edit are one revision: one undo gives all of
// them back.
TEST_F(EditDoor, SeveralKeysOrGraphsAreOneRevisionThatOneUndoGivesBack) {
    static const char* const kKeys[2] = {"delay_spawning", "spawn_amount"};
    const vyr_str_t<256> before[2] = {Value(kKeys[0]), Value(kKeys[1])};
    vyr_graph_s* graphs[2] = {FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_velocity),
                              FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_amount)};
    ASSERT_NE(graphs[0], nullptr);
    ASSERT_NE(graphs[1], nullptr);
    const float firsts[2] = {vyr__graph_node(graphs[0], 0)->value, vyr__graph_node(graphs[1], 0)->value};

    const uint32_t start = Revisions();
    EditContext door = EditContextOf(editor.get());
    WaitForPreviewStage(&editor->preview);
    for (const char* key : kKeys) vyr_AssignPropertyText(emitter, key, "7");
    EXPECT_TRUE(ApplyPropertiesEdit(door, emitter, vyr_change_tier_restart, kKeys, 2, "both", "7, 7"));
    EXPECT_EQ(Revisions(), start + 1);
    WaitForPreviewStage(&editor->preview);
    for (vyr_graph_s* graph : graphs) vyr__graph_node(graph, 0)->value = 3.0f;
    EXPECT_TRUE(ApplyGraphsEdit(door, emitter, vyr_change_tier_restart, graphs, 2, "both graphs", graphs[0]));
    EXPECT_EQ(Revisions(), start + 2);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(vyr__graph_node(graphs[i], 0)->value, firsts[i]) << i;
    EXPECT_EQ(atof(Value(kKeys[0]).c_str()), 7.0) << "the graphs' undo leaves the keys";
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_STREQ(Value(kKeys[i]).c_str(), before[i].c_str()) << kKeys[i];
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// A restart from the start is an event of its own, which records nothing.
TEST_F(EditDoor, ARestartFromTheStartIsQueuedAndRecordsNothing) {
    const uint32_t start = Revisions();
    EditContext door = EditContextOf(editor.get());
    ApplyRestartEdit(door, emitter);
    ASSERT_EQ(editor->edits.events.size, 1u);
    EXPECT_EQ(editor->edits.events.data[0].show, EditShow_Restart);
    EXPECT_EQ(Revisions(), start);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// A node of the curve editor dragged over several frames: its steps are shown without recording, its
// release is one revision, and one undo gives back every node exactly as it was.
TEST_F(EditDoor, ANodeDragIsOneRevisionThatUndoGivesBackExactly) {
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

// A gradient stop added on the colour bar is one revision, marks the library unsaved and is shown once.
TEST_F(EditDoor, AGradientStopEditMarksUnsavedAndQueuesOneEvent) {
    vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
    vyr_graph_s* green = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 1);
    vyr_graph_s* blue = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 2);
    const uint32_t stops = vyr__graph_node_count(red);
    const uint32_t start = Revisions();
    library->unsaved_changes = 0;
    WaitForPreviewStage(&editor->preview);
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    AddGradientStop(red, green, blue, 0.37f, rgb);
    EditContext door = EditContextOf(editor.get());
    RecordGradientAction(door, emitter, GradientAction_Added);
    EXPECT_EQ(vyr__graph_node_count(red), stops + 1);
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_EQ(editor->edits.events.size, 1u);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// A gradient edit that moves an emitter's colours off a ramp row another emitter shares leaves the
// running effect reading the old row: the refresh queues a restart for the frame's end, once, and an
// edit of the emitter's own row after it queues none.
TEST_F(EditDoor, AGradientLeavingASharedRampRowQueuesARestart) {
    ASSERT_TRUE(test_kit::ShareRampRow(library, emitter, effect->children.data[1]));
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));

    EditContext door = EditContextOf(editor.get());
    vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
    for (const float value : {0.125f, 0.625f}) {
        SCOPED_TRACE(value);
        const bool shared = (list->color_ramp_location & VYR_COLOR_RAMP_PRIVATE) == 0;
        WaitForPreviewStage(&editor->preview);
        vyr__graph_node(red, 0)->value = value;
        RefreshGradient(door, &editor->preview.render, emitter);
        EXPECT_NE(list->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u);
        ASSERT_EQ(editor->edits.events.size, shared ? 1u : 0u);
        if (shared) {
            EXPECT_EQ(editor->edits.events.data[0].show, EditShow_Restart);
            EXPECT_EQ(editor->edits.events.data[0].restart_ms, 0.0f);
        }
        ApplyColorEdit(door, emitter, vyr_change_tier_refresh, EditStep_Live, "", false); // the bar's step, as each frame of it hands in
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

// The hue rows re-tint the colour copies the records keep: a finished edit that sets the colours
// over life anew, by the gradient bar or by the curve editor on a colour graph, starts the copies and
// the effect's hue offset again from the edited colours.
TEST_F(EditDoor, AColourOverLifeEditStartsTheHueRowsCopiesAgain) {
    for (const bool curve_editor : {false, true}) {
        SCOPED_TRACE(curve_editor ? "curve editor" : "gradient bar");
        EmitterData* data = GetEmitterData(&editor->history, emitter);
        EmitterData* root = GetRootEmitterData(&editor->history, emitter);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(root, nullptr);
        root->hue = 30.0f;
        vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
        const uint32_t start = Revisions();
        const float value = curve_editor ? 0.125f : 0.375f;
        if (curve_editor) {
            ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_overtime_red, 0, false));
            OpenGraph* slot = editor->curves.current_graph;
            ASSERT_NE(slot, nullptr);
            ASSERT_EQ(ShownGraph(&editor->curves, library), red);
            const uint32_t id = vyr__graph_node(red, 0)->id;
            CurveContext curves = CurveContextOf(editor.get());
            MoveGraphNode(curves, slot, red, id, 0.0f, value);
            EndGraphDrag(curves, slot, red, id, Changes_NodeChanged);
        } else {
            WaitForPreviewStage(&editor->preview);
            const float rgb[3] = {value, value, value};
            SetGradientStopColor(red, vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 1),
                                 vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 2), 0, rgb);
            EditContext door = EditContextOf(editor.get());
            RecordGradientAction(door, emitter, GradientAction_Picked);
        }
        ASSERT_EQ(Revisions(), start + 1);
        red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
        data = GetEmitterData(&editor->history, emitter);
        ASSERT_EQ(vyr__graph_node(red, 0)->value, value);
        EXPECT_EQ(vyr__graph_node(&data->color_copies[0], 0)->value, value) << "the copies follow the edit";
        EXPECT_EQ(GetRootEmitterData(&editor->history, emitter)->hue, 0.0f);
        // Undo and redo give the same copies back.
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
        data = GetEmitterData(&editor->history, emitter);
        EXPECT_EQ(vyr__graph_node(&data->color_copies[0], 0)->value, value) << "after undo and redo";
        UnSetCurrentGraph(&editor->curves);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

// "Add Node" at a frame no node holds adds a node at the clicked point, one revision; at a frame a node
// holds already (a graph keeps one node a frame: reading it back keeps the first there) the node there
// stays with the graph's value at that frame and becomes the selected node, and nothing is recorded.
TEST_F(EditDoor, AddNodeAtAFrameANodeHoldsLeavesTheGraphsValueThere) {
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
TEST_F(EditDoor, AddNodeAtAFrameTheTextWritesAsAnotherNodesKeepsEveryNode) {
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

// A library command's change is recorded as its edit says, marks the library unsaved and queues how
// the preview shows it; a restart that changes nothing in the library only queues. Nothing restarts
// the preview in place: the queue's drain restarts it, once, brought to the time the event names.
TEST_F(EditDoor, LibraryEditsAndRestartsAreQueuedAndDrainedOnce) {
    enum How { Rename, RenameShown, Setting, RestartOnly };
    const struct {
        const char* name;
        How how;
        bool recorded;
        char unsaved;
        uint32_t events;
        float restart_ms;
    } rows[] = {
        {"a renamed emitter, restarting", Rename, true, 1, 1, 0.0f},
        {"a renamed emitter shown already", RenameShown, true, 1, 0, 0.0f},
        {"a library setting the preview does not show", Setting, false, 1, 0, 0.0f},
        {"a restart only, to 250 ms", RestartOnly, false, 0, 1, 250.0f},
    };
    Preview* preview = &editor->preview;
    UpdatePreviewStage(preview, 1000.0f / 60.0f); // the stage takes the effect on its first tick
    WaitForPreviewStage(&editor->preview);
    ASSERT_GT(vyr_GetEffectCount(preview->preview_stage), 0u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        library->unsaved_changes = 0;
        preview->loop_counter = 7; // a restart sets it back to 0
        preview->immediate_update = false;
        const uint32_t before = Revisions();
        EditContext context = EditContextOf(editor.get());
        bool recorded = false;
        if (row.how == RestartOnly) {
            QueueRestart(context, row.restart_ms);
        } else {
            Edit edit = row.how == Setting ? LibraryEdit(EditShow_None) : LibraryPropertyEdit(emitter, "name", "", nullptr, EditShow_Restart);
            if (row.how == RenameShown) edit.step = EditStep_Shown;
            if (row.how != Setting) edit.derive = EditDerive_EffectPaths; // a renamed emitter's path follows
            const EditResult result = ApplyLibraryEdit(context, edit, [&] {
                if (row.how != Setting) vyr_SetDescriptorName(emitter, row.how == Rename ? "Sparks" : "Embers");
                return true;
            });
            EXPECT_TRUE(result.applied);
            recorded = result.recorded;
        }
        EXPECT_EQ(recorded, row.recorded);
        EXPECT_EQ(Revisions(), before + (row.recorded ? 1u : 0u));
        EXPECT_EQ(library->unsaved_changes, row.unsaved);
        ASSERT_EQ(editor->edits.events.size, row.events);
        EXPECT_EQ(preview->loop_counter, 7) << "nothing restarts in place";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(preview->loop_counter, row.events ? 0 : 7);
        EXPECT_EQ(preview->immediate_update, row.restart_ms > 0.0f);
        preview->loop_counter = 7;
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(preview->loop_counter, 7) << "drained once";
    }
}

// What derives from a graph in the document: its nodes and sampling cache, bit for bit.
std::vector<uint8_t> derived_graph(const vyr_graph_s* graph) {
    std::vector<uint8_t> bytes((const uint8_t*)graph->cache, (const uint8_t*)graph->cache + sizeof graph->cache);
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) {
        const uint8_t* node = (const uint8_t*)vyr__graph_node(graph, i);
        bytes.insert(bytes.end(), node, node + sizeof(vyr_attribute_node_s));
    }
    return bytes;
}

// The rows of the GPU graph lookups a descriptor's two-node graphs fill, and its maximum life.
std::vector<uint8_t> derived_rows(const vyr_effect_descriptor_s* d) {
    const vyr_gpu_graph_lookups_s& lookups = vyrCurrentContext->graph_lookups;
    std::vector<uint8_t> bytes((const uint8_t*)&d->common.max_life, (const uint8_t*)&d->common.max_life + sizeof d->common.max_life);
    const uint32_t first = d->compute_node_start, end = first + VYR_COMPUTE_NODES_PER_EMITTER;
    if (lookups.rows && end <= lookups.count) {
        const uint8_t* rows = (const uint8_t*)lookups.rows;
        bytes.insert(bytes.end(), rows + (size_t)first * lookups.row_size, rows + (size_t)end * lookups.row_size);
    }
    return bytes;
}

// Several graphs handed in as one edit with no primary graph (the Graphs window's "Scale all graphs
// in emitter to Loop Length", a loop drag with its nodes) are each derived by the door at once: right
// after the call, before the frame's end, every graph's two-node form and its descriptor's graph
// lookups and maximum life are what a fresh derivation gives, whether the descriptor is the selected
// emitter, another emitter of the effect or a ribbon emitter.
TEST_F(EditDoor, SeveralGraphsWithNoPrimaryAreDerivedAtTheCall) {
    const struct {
        const char* name;
        uint32_t child;
        uint32_t types[3];
    } rows[] = {
        {"the selected emitter", 0, {vyr_graph_overtime_width, vyr_graph_factor_size, vyr_graph_factor_life}},
        {"another emitter", 1, {vyr_graph_overtime_velocity, vyr_graph_factor_intensity, vyr_graph_factor_life}},
        {"a ribbon emitter", 2, {vyr_graph_overlength_width, vyr_graph_overlength_intensity, vyr_graph_overtime_intensity}},
    };
    float value = 0.25f;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vyr_effect_descriptor_s* d = effect->children.data[row.child];
        ASSERT_LE(d->compute_node_start + VYR_COMPUTE_NODES_PER_EMITTER, vyrCurrentContext->graph_lookups.count) << "its lookup rows";
        vyr_graph_s* graphs[3] = {};
        for (uint32_t i = 0; i < 3; i++) {
            graphs[i] = FindDescriptorGraph(&editor->graph_tables, d, row.types[i]);
            ASSERT_NE(graphs[i], nullptr) << row.types[i];
            ASSERT_EQ(vyr__graph_node_count(graphs[i]), 2u) << row.types[i];
        }
        const uint32_t start = GetEmitterData(&editor->history, effect)->revisions.size;
        EditContext door = EditContextOf(editor.get());
        WaitForPreviewStage(&editor->preview);
        for (vyr_graph_s* graph : graphs) {
            vyr__graph_node(graph, 0)->value = value += 0.125f;
            vyr__graph_node(graph, 1)->value = value += 0.125f;
        }
        ASSERT_TRUE(ApplyGraphsEdit(door, d, vyr_change_tier_restart_when_single, graphs, 3, "All graphs scaled to loop length", nullptr));
        EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.size, start + 1);
        ASSERT_GT(editor->edits.events.size, 0u) << "not drained yet";
        std::vector<uint8_t> after[3];
        for (uint32_t i = 0; i < 3; i++) after[i] = derived_graph(graphs[i]);
        const std::vector<uint8_t> rows_after = derived_rows(d);
        for (vyr_graph_s* graph : graphs) vyr_UpdateLerpGraph(graph);
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterMaxLife(d);
        vyr_UpdateEmitterComputeNodes(d);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(after[i], derived_graph(graphs[i])) << "the two-node form of graph " << row.types[i];
        EXPECT_EQ(rows_after, derived_rows(d)) << "the graph lookups and the maximum life";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

// Colours over life set anew by an edit of several graphs (the three colour channels handed in as
// one edit) start the hue rows' colour copies again, at the edit and when undo or redo replays it:
// the effect's hue adjusted after it re-tints the new colours, after redo as at the edit.
TEST_F(EditDoor, ColoursSetBySeveralGraphsStartTheHueCopiesAgainWhenReplayed) {
    vyr_graph_s* rgb[3];
    for (uint32_t c = 0; c < 3; c++) rgb[c] = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c);
    const uint64_t first = HashEffectState(effect);
    EditContext door = EditContextOf(editor.get());
    WaitForPreviewStage(&editor->preview);
    const float colour[3] = {0.9f, 0.4f, 0.2f};
    for (uint32_t c = 0; c < 3; c++) vyr__graph_node(rgb[c], 0)->value = colour[c];
    ASSERT_TRUE(ApplyGraphsEdit(door, emitter, vyr_change_tier_refresh, rgb, 3, "Colours set", nullptr));
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    const uint64_t coloured = HashEffectState(effect);

    // The effect's hue row let go at 90 degrees: it re-tints every emitter from its colour copies.
    EmitterData* data = GetEmitterData(&editor->history, effect);
    Edit hue;
    hue.descriptor = effect;
    hue.record = EditRecord_EffectHue;
    hue.hue = 90.0f;
    hue.color_factor = data->color_factor;
    hue.hue_write = EditHueWrite{effect, hue.hue, hue.color_factor}; // the door re-tints, as the row hands it
    ASSERT_TRUE(ApplyEdit(door, hue).recorded);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    const uint64_t tinted = HashEffectState(effect);
    ASSERT_NE(tinted, coloured);

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), coloured) << "undo of the hue";
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), first) << "undo of the colours";
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), coloured) << "redo of the colours";
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), tinted) << "redo of the hue re-tints the colours the graphs set";
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// The door writes what a pane hands it: graph nodes (derived as the graph's kind asks), a path's
// points and offset (its nodes built again), and a hue, re-tinted from the colour copies each time,
// so handing the same hue twice leaves the colours as once.
TEST_F(EditDoor, TheDoorWritesTheGraphPathAndHueItIsHanded) {
    EditContext door = EditContextOf(editor.get());
    vyr_graph_s* graph = vyr_GetEffectGraph(emitter, vyr_emitter_graph_overtime_velocity);
    ASSERT_NE(graph, nullptr);
    const vyr_attribute_node_s nodes[2] = {{0.0f, 0.25f, 0, 0, 0, 0, 0, 0, 0}, {1.0f, 0.75f, 0, 0, 0, 0, 0, 0, 0}};
    Edit nodes_edit;
    nodes_edit.descriptor = emitter;
    nodes_edit.graph_write.kind = EditGraphWrite_Nodes;
    nodes_edit.graph_write.graph = graph;
    nodes_edit.graph_write.nodes = nodes;
    nodes_edit.graph_write.count = 2;
    const uint64_t marks = editor->edits.counts.marks;
    ASSERT_TRUE(ApplyEdit(door, nodes_edit).applied);
    ASSERT_EQ(vyr_GraphNodeCount(graph), 2u);
    EXPECT_EQ(vyr_GraphNode(graph, 0)->value, 0.25f);
    EXPECT_EQ(vyr_GraphNode(graph, 1)->value, 0.75f);
    ASSERT_GT(editor->edits.events.size, 0u);
    EXPECT_EQ(editor->edits.events.data[editor->edits.events.size - 1].graph_kind, (uint32_t)EditGraph_TwoNode) << "derived as a two-node graph";
    EXPECT_EQ(editor->edits.counts.marks, marks + 1);

    const uint32_t index = vyr_AddLibraryPath(library);
    vyr_emitter_path_s* path = vyr_GetLibraryPath(library, index);
    ASSERT_NE(path, nullptr);
    const vyr_vec3_t points[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const vyr_vec3_t offset = {0.5f, 0.0f, 0.0f};
    Edit path_edit;
    path_edit.descriptor = emitter;
    path_edit.path_write.path = path;
    path_edit.path_write.points = points;
    path_edit.path_write.count = 3;
    path_edit.path_write.offset = &offset;
    ApplyEdit(door, path_edit);
    ASSERT_EQ(path->points.size, 3u);
    EXPECT_EQ(path->points.data[2].y, 1.0f);
    EXPECT_EQ(path->offset.x, 0.5f);
    EXPECT_EQ(path->path_node_count, 3u) << "the nodes were built from the points";

    vyr_graph_s* red = vyr_GetEffectGraph(emitter, vyr_emitter_graph_overtime_red);
    ASSERT_NE(red, nullptr);
    Edit hue;
    hue.descriptor = effect;
    hue.hue_write.descriptor = effect;
    hue.hue_write.hue = 120.0f;
    ApplyEdit(door, hue);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->hue, 120.0f);
    std::vector<float> once;
    for (uint32_t i = 0; i < vyr_GraphNodeCount(red); i++) once.push_back(vyr_GraphNode(red, i)->value);
    ApplyEdit(door, hue);
    ASSERT_EQ(vyr_GraphNodeCount(red), (uint32_t)once.size());
    for (uint32_t i = 0; i < vyr_GraphNodeCount(red); i++) EXPECT_EQ(vyr_GraphNode(red, i)->value, once[i]) << "tinted from the copies, not again";
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// A ribbon emitter's base life handed to the door, as the graph row hands it, takes the ribbon's
// maximum life along, as an emitter's does: its effect keeps its spawn locations as long as its
// longest life.
TEST_F(EditDoor, ARibbonsLifeTakesItsMaximumLifeAlong) {
    vyr_effect_descriptor_s* ribbon = effect->children.data[2];
    ASSERT_EQ(ribbon->type, (uint32_t)vyr_type_ribbon_emitter);
    vyr_graph_s* life = FindDescriptorGraph(&editor->graph_tables, ribbon, vyr_graph_base_life);
    ASSERT_NE(life, nullptr);
    const float before = ribbon->common.max_life;
    Edit edit = test_kit::FirstNodeEdit(ribbon, life, before + 1500.0f);
    edit.tier = vyr__get_graph_change_tier(vyr_graph_base_life, false);
    ASSERT_TRUE(ApplyEdit(EditContextOf(editor.get()), edit).applied);
    EXPECT_FLOAT_EQ(ribbon->common.max_life, vyr__get_max_life(ribbon));
    EXPECT_GT(ribbon->common.max_life, before + 1000.0f);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

} // namespace

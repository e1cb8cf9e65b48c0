// The edit door on a settled library: an edit is written through the library's own reader, marks the
// library unsaved and waits in the queue for the frame's end; only a finished one is recorded. A move
// to a revision goes through the same door and leaves the selection, the curve editor and the
// preview to the command that moved (undo, redo, the History window).
#include <stdlib.h>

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
        SetupGraphs(&editor->properties.graph_slots); // the curve editor's slots, as start-up builds them
        Select(emitter);
        DrainEditQueue(editor.get());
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
        DrainEditQueue(editor.get());
        EXPECT_EQ(editor->edits.events.size, 0u);
    }
}

// Undo through the door restores the revision and nothing else: with nothing selected, nothing is
// selected after it, no graph opens and the preview runs on; the undo command selects what the
// revision changed and opens its graph.
TEST_F(EditDoor, AMoveToARevisionTouchesNoPane) {
    vyr_graph_s* graph = FindDescriptorGraph(editor.get(), emitter, vyr_graph_base_velocity);
    ASSERT_NE(graph, nullptr);
    WaitForPreviewStage(editor.get());
    vyr__graph_node(graph, 0)->value = 42.0f;
    EditContext context = EditContextOf(editor.get());
    Edit edit;
    edit.descriptor = emitter;
    edit.graph = graph;
    edit.record = EditRecord_Graph;
    edit.graph_change = {vyr_graph_base_velocity, Changes_NodeChanged, *vyr__graph_node(graph, 0), false};
    ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    DrainEditQueue(editor.get());

    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = effect;
    move.revision = 0;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(editor.get(), emitter, vyr_graph_base_velocity);
    EXPECT_NE(vyr__graph_node(graph, 0)->value, 42.0f);
    UnSetCurrentGraph(&editor->curves);
    editor->selection.selected_tree_node = nullptr;
    const uint32_t running = editor->preview.preview_effect;
    move.revision = 1;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(editor.get(), emitter, vyr_graph_base_velocity);
    EXPECT_EQ(vyr__graph_node(graph, 0)->value, 42.0f);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->current_revision, 1);
    EXPECT_EQ(editor->selection.selected_tree_node, nullptr);
    EXPECT_EQ(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->preview.preview_effect, running);
    move.revision = 2;
    EXPECT_FALSE(ApplyEdit(context, move).applied) << "no such revision";

    ASSERT_TRUE(RevertChanges(editor.get(), effect, 0));
    editor->selection.selected_tree_node = nullptr;
    ASSERT_TRUE(RevertChanges(editor.get(), effect, 1));
    EXPECT_EQ(editor->selection.selected_tree_node, emitter);
    ASSERT_NE(editor->curves.current_graph, nullptr);
    EXPECT_EQ(editor->curves.current_graph->graph_type, (uint32_t)vyr_graph_base_velocity);
}

// Several keys, or several whole graphs, handed in as one edit are one revision: one undo gives all of
// them back.
TEST_F(EditDoor, SeveralKeysOrGraphsAreOneRevisionThatOneUndoGivesBack) {
    static const char* const kKeys[2] = {"delay_spawning", "spawn_amount"};
    const vyr_str_t<256> before[2] = {Value(kKeys[0]), Value(kKeys[1])};
    vyr_graph_s* graphs[2] = {FindDescriptorGraph(editor.get(), emitter, vyr_graph_base_velocity),
                              FindDescriptorGraph(editor.get(), emitter, vyr_graph_base_amount)};
    ASSERT_NE(graphs[0], nullptr);
    ASSERT_NE(graphs[1], nullptr);
    const float firsts[2] = {vyr__graph_node(graphs[0], 0)->value, vyr__graph_node(graphs[1], 0)->value};

    const uint32_t start = Revisions();
    WaitForPreviewStage(editor.get());
    for (const char* key : kKeys) vyr_AssignPropertyText(emitter, key, "7");
    EXPECT_TRUE(ApplyPropertiesEdit(editor.get(), emitter, vyr_change_tier_restart, kKeys, 2, "both", "7, 7"));
    EXPECT_EQ(Revisions(), start + 1);
    WaitForPreviewStage(editor.get());
    for (vyr_graph_s* graph : graphs) vyr__graph_node(graph, 0)->value = 3.0f;
    EXPECT_TRUE(ApplyGraphsEdit(editor.get(), emitter, vyr_change_tier_restart, graphs, 2, "both graphs", graphs[0]));
    EXPECT_EQ(Revisions(), start + 2);
    DrainEditQueue(editor.get());

    ASSERT_TRUE(Undo(editor.get(), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(vyr__graph_node(graphs[i], 0)->value, firsts[i]) << i;
    EXPECT_EQ(atof(Value(kKeys[0]).c_str()), 7.0) << "the graphs' undo leaves the keys";
    ASSERT_TRUE(Undo(editor.get(), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_STREQ(Value(kKeys[i]).c_str(), before[i].c_str()) << kKeys[i];
    DrainEditQueue(editor.get());
}

// A restart from the start is an event of its own, which records nothing.
TEST_F(EditDoor, ARestartFromTheStartIsQueuedAndRecordsNothing) {
    const uint32_t start = Revisions();
    ApplyRestartEdit(editor.get(), emitter);
    ASSERT_EQ(editor->edits.events.size, 1u);
    EXPECT_TRUE(editor->edits.events.data[0].restart_from_start);
    EXPECT_EQ(Revisions(), start);
    DrainEditQueue(editor.get());
}

} // namespace

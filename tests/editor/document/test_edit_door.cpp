// The edit door on a settled library, with a listener table of the test's own: an edit is written
// through the library's own reader, marks the library unsaved and waits in the queue for the frame's
// end; only a finished one is recorded. A move to a revision goes through the same door, marked and
// queued as any edit, and leaves the selection and the graph to the command that moved (undo, redo,
// the History window), which tells the listeners.
#include <stdlib.h>

#include <vector>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::DoorCalls;

class EditDoor : public test_kit::DocumentEmitterTest {
protected:
    // Several whole graphs of `d` as one revision described by `text` (`graph`: the one the pane
    // shows, or none), as the Graphs window hands them in; true when a revision was added.
    bool GraphsEdit(vyr_effect_descriptor_s* d, vyr_change_tier tier, vyr_graph_s* const* graphs, uint32_t count, const char* text,
                    vyr_graph_s* graph) {
        Edit edit;
        edit.descriptor = d;
        edit.tier = tier;
        edit.record = EditRecord_Graphs;
        edit.graph = graph;
        edit.graphs = graphs;
        edit.graph_count = count;
        edit.text = text;
        return ApplyEdit(Door(), edit).recorded;
    }
    vyr_str_t<256> Value(const char* key) {
        const vyr_str_t<256> name(key);
        return vyr__get_property_as_string(emitter, &name);
    }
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
        EditContext context = Door();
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
        EXPECT_EQ(edits.events.size, row.events) << "the preview sees it at the frame's end";
        Drain();
        EXPECT_EQ(edits.events.size, 0u);
    }
}

// The document reaches the panes above it through its listeners alone: with a table that only
// counts, an edit and its undo run whole (the undo selects again through `selected` and `shown`, and
// tells `revision_moved` once), and with an empty table the redo gives the edited value back; the
// test's own table, which neither reaches, hears nothing.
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
    EditContext context = Door();
    context.listeners = &counting;
    const vyr_str_t<256> before = Value("delay_spawning");
    const DoorCalls heard = calls;

    Edit edit;
    edit.descriptor = emitter;
    edit.key = "delay_spawning";
    edit.value = "2.5";
    edit.record = EditRecord_Property;
    ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    EXPECT_GE(counts.waits, 1) << "the stage's thread is idle before the write";
    const int32_t edited = GetEmitterData(&history, effect)->current_revision;

    ASSERT_TRUE(Undo(context, effect));
    EXPECT_STREQ(Value("delay_spawning").c_str(), before.c_str());
    EXPECT_EQ(GetEmitterData(&history, effect)->current_revision, edited - 1);
    EXPECT_EQ(selection.edited_emitter, emitter) << "the emitter is selected again";
    EXPECT_EQ(counts.selected, 1);
    EXPECT_EQ(counts.shown, 2) << "the effect, then its emitter";
    EXPECT_EQ(counts.moved, 1);
    EXPECT_EQ(counts.graph, RevisionGraph_Keep) << "the selection stayed: so does the graph";

    const EditListeners none;
    context.listeners = &none;
    ASSERT_TRUE(Redo(context, effect));
    EXPECT_EQ(atof(Value("delay_spawning").c_str()), 2.5);
    EXPECT_EQ(GetEmitterData(&history, effect)->current_revision, edited);
    EXPECT_EQ(calls.stage_waits, heard.stage_waits) << "the context's table alone was told";
    EXPECT_EQ(calls.selected, heard.selected);
    EXPECT_EQ(calls.shown.size(), heard.shown.size());
    EXPECT_EQ(calls.revisions_moved, heard.revisions_moved);
    Drain();
}

// Undo through the door restores the revision and nothing else: with nothing selected, nothing is
// selected after it and no listener hears of it; the undo command selects what the revision changed
// and tells the listeners to open its graph.
TEST_F(EditDoor, AMoveToARevisionTouchesNoPane) {
    vyr_graph_s* graph = FindDescriptorGraph(&graph_tables, emitter, vyr_graph_base_velocity);
    ASSERT_NE(graph, nullptr);
    vyr__graph_node(graph, 0)->value = 42.0f;
    EditContext context = Door();
    Edit edit;
    edit.descriptor = emitter;
    edit.graph = graph;
    edit.record = EditRecord_Graph;
    edit.graph_change = {vyr_graph_base_velocity, Changes_NodeChanged, *vyr__graph_node(graph, 0), false, {}};
    ASSERT_TRUE(ApplyEdit(context, edit).recorded);
    Drain();

    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = effect;
    move.revision = 0;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(&graph_tables, emitter, vyr_graph_base_velocity);
    EXPECT_NE(vyr__graph_node(graph, 0)->value, 42.0f);
    selection.selected_tree_node = nullptr;
    const DoorCalls heard = calls;
    move.revision = 1;
    ASSERT_TRUE(ApplyEdit(context, move).applied);
    graph = FindDescriptorGraph(&graph_tables, emitter, vyr_graph_base_velocity);
    EXPECT_EQ(vyr__graph_node(graph, 0)->value, 42.0f);
    EXPECT_EQ(GetEmitterData(&history, effect)->current_revision, 1);
    EXPECT_EQ(selection.selected_tree_node, nullptr);
    EXPECT_EQ(calls.selected, heard.selected);
    EXPECT_EQ(calls.shown.size(), heard.shown.size());
    EXPECT_EQ(calls.revisions_moved, heard.revisions_moved) << "no graph follows a bare move";
    move.revision = 2;
    EXPECT_FALSE(ApplyEdit(context, move).applied) << "no such revision";

    ASSERT_TRUE(RevertChanges(Door(), effect, 0));
    selection.selected_tree_node = nullptr;
    ASSERT_TRUE(RevertChanges(Door(), effect, 1));
    EXPECT_EQ(selection.selected_tree_node, emitter);
    EXPECT_EQ(calls.revisions_moved, heard.revisions_moved + 2);
    EXPECT_EQ(calls.revision_graph, RevisionGraph_Open) << "the graph the revision changed opens";
    EXPECT_EQ(calls.revision_graph_type, (uint32_t)vyr_graph_base_velocity);
    EXPECT_EQ(calls.revision_descriptor, emitter);
    Drain();
}

// Undo, redo and a History jump are edits like any other: after a save each marks the library
// unsaved and queues one event, which shows the selection again and takes the replayed library's
// records to the GPU; selecting again after the move queues no scene of its own.
TEST_F(EditDoor, UndoRedoAndAJumpMarkTheLibraryAndQueueOneEvent) {
    EditContext context = Door();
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
        Drain();
        library->unsaved_changes = 0; // saved
        const uint64_t entries = edits.counts.door_entries;
        ASSERT_TRUE(row.run(context, effect, last));
        EXPECT_EQ(library->unsaved_changes, 1);
        EXPECT_EQ(edits.counts.door_entries, entries + 1);
        ASSERT_EQ(edits.events.size, 1u);
        const EditEvent& event = edits.events.data[0];
        EXPECT_EQ(event.show, EditShow_Select);
        EXPECT_EQ(event.gpu, (uint32_t)EditGpu_All);
        EXPECT_EQ(selection.edited_emitter, emitter) << "the emitter is selected again";
    }
    Drain();
}

// Several keys, or several whole graphs, handed in as one edit are one revision: one undo gives all of
// them back.
TEST_F(EditDoor, SeveralKeysOrGraphsAreOneRevisionThatOneUndoGivesBack) {
    static const char* const kKeys[2] = {"delay_spawning", "spawn_amount"};
    const vyr_str_t<256> before[2] = {Value(kKeys[0]), Value(kKeys[1])};
    vyr_graph_s* graphs[2] = {FindDescriptorGraph(&graph_tables, emitter, vyr_graph_base_velocity),
                              FindDescriptorGraph(&graph_tables, emitter, vyr_graph_base_amount)};
    ASSERT_NE(graphs[0], nullptr);
    ASSERT_NE(graphs[1], nullptr);
    const float firsts[2] = {vyr__graph_node(graphs[0], 0)->value, vyr__graph_node(graphs[1], 0)->value};

    const uint32_t start = Revisions();
    WaitForEditStage(Door());
    for (const char* key : kKeys) vyr_AssignPropertyText(emitter, key, "7");
    Edit keys;
    keys.descriptor = emitter;
    keys.tier = vyr_change_tier_restart;
    keys.record = EditRecord_Properties;
    keys.keys = kKeys;
    keys.key_count = 2;
    keys.name = "both";
    keys.value_override = "7, 7";
    EXPECT_TRUE(ApplyEdit(Door(), keys).recorded);
    EXPECT_EQ(Revisions(), start + 1);
    WaitForEditStage(Door());
    for (vyr_graph_s* graph : graphs) vyr__graph_node(graph, 0)->value = 3.0f;
    EXPECT_TRUE(GraphsEdit(emitter, vyr_change_tier_restart, graphs, 2, "both graphs", graphs[0]));
    EXPECT_EQ(Revisions(), start + 2);
    Drain();

    ASSERT_TRUE(Undo(Door(), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(vyr__graph_node(graphs[i], 0)->value, firsts[i]) << i;
    EXPECT_EQ(atof(Value(kKeys[0]).c_str()), 7.0) << "the graphs' undo leaves the keys";
    ASSERT_TRUE(Undo(Door(), effect));
    for (uint32_t i = 0; i < 2; i++) EXPECT_STREQ(Value(kKeys[i]).c_str(), before[i].c_str()) << kKeys[i];
    Drain();
}

// A restart from the start (the preview's restart button) is an event of its own, which records nothing.
TEST_F(EditDoor, ARestartFromTheStartIsQueuedAndRecordsNothing) {
    const uint32_t start = Revisions();
    Edit restart;
    restart.descriptor = emitter;
    restart.tier = vyr_change_tier_restart;
    restart.step = EditStep_Live;
    restart.show = EditShow_Restart;
    ApplyEdit(Door(), restart);
    ASSERT_EQ(edits.events.size, 1u);
    EXPECT_EQ(edits.events.data[0].show, EditShow_Restart);
    EXPECT_EQ(Revisions(), start);
    Drain();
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
            graphs[i] = FindDescriptorGraph(&graph_tables, d, row.types[i]);
            ASSERT_NE(graphs[i], nullptr) << row.types[i];
            ASSERT_EQ(vyr__graph_node_count(graphs[i]), 2u) << row.types[i];
        }
        const uint32_t start = GetEmitterData(&history, effect)->revisions.size;
        WaitForEditStage(Door());
        for (vyr_graph_s* graph : graphs) {
            vyr__graph_node(graph, 0)->value = value += 0.125f;
            vyr__graph_node(graph, 1)->value = value += 0.125f;
        }
        ASSERT_TRUE(GraphsEdit(d, vyr_change_tier_restart_when_single, graphs, 3, "All graphs scaled to loop length", nullptr));
        EXPECT_EQ(GetEmitterData(&history, effect)->revisions.size, start + 1);
        ASSERT_GT(edits.events.size, 0u) << "not drained yet";
        std::vector<uint8_t> after[3];
        for (uint32_t i = 0; i < 3; i++) after[i] = derived_graph(graphs[i]);
        const std::vector<uint8_t> rows_after = derived_rows(d);
        for (vyr_graph_s* graph : graphs) vyr_UpdateLerpGraph(graph);
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterMaxLife(d);
        vyr_UpdateEmitterComputeNodes(d);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(after[i], derived_graph(graphs[i])) << "the two-node form of graph " << row.types[i];
        EXPECT_EQ(rows_after, derived_rows(d)) << "the graph lookups and the maximum life";
        Drain();
    }
}

// Colours over life set anew by an edit of several graphs (the three colour channels handed in as
// one edit) start the hue rows' colour copies again, at the edit and when undo or redo replays it:
// the effect's hue adjusted after it re-tints the new colours, after redo as at the edit.
TEST_F(EditDoor, ColoursSetBySeveralGraphsStartTheHueCopiesAgainWhenReplayed) {
    vyr_graph_s* rgb[3];
    for (uint32_t c = 0; c < 3; c++) rgb[c] = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c);
    const uint64_t first = HashEffectState(effect);
    EditContext door = Door();
    WaitForEditStage(door);
    const float colour[3] = {0.9f, 0.4f, 0.2f};
    for (uint32_t c = 0; c < 3; c++) vyr__graph_node(rgb[c], 0)->value = colour[c];
    ASSERT_TRUE(GraphsEdit(emitter, vyr_change_tier_refresh, rgb, 3, "Colours set", nullptr));
    Drain();
    const uint64_t coloured = HashEffectState(effect);

    // The effect's hue row let go at 90 degrees: it re-tints every emitter from its colour copies.
    EmitterData* data = GetEmitterData(&history, effect);
    Edit hue;
    hue.descriptor = effect;
    hue.record = EditRecord_EffectHue;
    hue.hue = 90.0f;
    hue.color_factor = data->color_factor;
    ASSERT_TRUE(ApplyEdit(door, hue, [&] {
                    data->hue = hue.hue;
                    AdjustEffectColors(door, effect, data->hue, data->color_factor);
                    vyr__update_effect_gpu_properties(effect);
                    return true;
                }).recorded);
    Drain();
    const uint64_t tinted = HashEffectState(effect);
    ASSERT_NE(tinted, coloured);

    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), coloured) << "undo of the hue";
    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), first) << "undo of the colours";
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), coloured) << "redo of the colours";
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), tinted) << "redo of the hue re-tints the colours the graphs set";
    Drain();
}

// The door writes what a pane hands it: graph nodes (derived as the graph's kind asks), a path's
// points and offset (its nodes built again), and a hue, re-tinted from the colour copies each time,
// so handing the same hue twice leaves the colours as once.
TEST_F(EditDoor, TheDoorWritesTheGraphPathAndHueItIsHanded) {
    EditContext door = Door();
    vyr_graph_s* graph = vyr_GetEffectGraph(emitter, vyr_emitter_graph_overtime_velocity);
    ASSERT_NE(graph, nullptr);
    const vyr_attribute_node_s nodes[2] = {{0.0f, 0.25f, 0, 0, 0, 0, 0, 0, 0}, {1.0f, 0.75f, 0, 0, 0, 0, 0, 0, 0}};
    Edit nodes_edit;
    nodes_edit.descriptor = emitter;
    nodes_edit.graph_write.kind = EditGraphWrite_Nodes;
    nodes_edit.graph_write.graph = graph;
    nodes_edit.graph_write.nodes = nodes;
    nodes_edit.graph_write.count = 2;
    const uint64_t marks = edits.counts.marks;
    ASSERT_TRUE(ApplyEdit(door, nodes_edit).applied);
    ASSERT_EQ(vyr_GraphNodeCount(graph), 2u);
    EXPECT_EQ(vyr_GraphNode(graph, 0)->value, 0.25f);
    EXPECT_EQ(vyr_GraphNode(graph, 1)->value, 0.75f);
    ASSERT_GT(edits.events.size, 0u);
    EXPECT_EQ(edits.events.data[edits.events.size - 1].graph_kind, (uint32_t)EditGraph_TwoNode) << "derived as a two-node graph";
    EXPECT_EQ(edits.counts.marks, marks + 1);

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
    EXPECT_EQ(GetEmitterData(&history, effect)->hue, 120.0f);
    std::vector<float> once;
    for (uint32_t i = 0; i < vyr_GraphNodeCount(red); i++) once.push_back(vyr_GraphNode(red, i)->value);
    ApplyEdit(door, hue);
    ASSERT_EQ(vyr_GraphNodeCount(red), (uint32_t)once.size());
    for (uint32_t i = 0; i < vyr_GraphNodeCount(red); i++) EXPECT_EQ(vyr_GraphNode(red, i)->value, once[i]) << "tinted from the copies, not again";
    Drain();
}

} // namespace

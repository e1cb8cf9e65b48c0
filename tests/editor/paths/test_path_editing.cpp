// The path tools' shared state and their own undo: which path is edited in each mode, where the
// transform gizmo sits for forward and backwards paths, sampling a built path, moving a path's
// offset with its partner, flattening, refreshing a running ribbon from its edited path, and the
// snapshot list (cap, redo tail, commits) with the effect's history restoring a path edit.
#include <math.h>
#include <string.h>

#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "paths/path_context.h"
#include "preview/preview_instances.h"
#include "preview/ribbon_paths.h"
#include "editor/history_fixture.h"
#include "library/library.h"
#include "library/library_context.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class PathEditingTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        e0 = effect->children.data[0];
        ribbon = effect->children.data[1];
        SettleLibrary();
        Select(effect);
        Select(e0);
        ASSERT_NE(editor->selection.edited_emitter_data, nullptr);
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f); // the stage takes the effect on its first tick
        vyr_CompleteStageWork(editor->preview.preview_stage);
        ASSERT_GT(vyr_GetEffectCount(editor->preview.preview_stage), 0u);
        // E0 emits from a point: the Properties panel shows its path all the same.
        SetCurrentPathAttributes(&editor->selection, e0->common.path, e0->common.second_path);
    }
    vyr_emitter_path_s* Path(vyr_effect_descriptor_s* d) { return vyr__get_library_path(library, d->common.path); }
    // Gives E0 a second path: its first one moved by (0, 0, 2).
    vyr_emitter_path_s* AddSecondPath() {
        const uint32_t index = vyr__add_emitter_path_attributes(library);
        vyr_emitter_path_s* second = vyr__get_library_path(library, index);
        vyr__copy_path(Path(e0), "morph", second);
        for (vyr_vec3_t& p : second->points) p.z += 2.0f;
        vyr__build_path_nodes(second);
        e0->common.second_path = index;
        SetCurrentPathAttributes(&editor->selection, e0->common.path, index);
        return second;
    }
    // Replaces E0's control points with n points along x, 1 apart.
    void LinePath(uint32_t n, bool backwards) {
        vyr_emitter_path_s* path = Path(e0);
        path->points.resize(n);
        for (uint32_t i = 0; i < n; i++) path->points.data[i] = {(float)i, 0.0f, 0.0f};
        path->flags = backwards ? path->flags | VYR_PATH_REVERSE_DIRECTION : path->flags & ~VYR_PATH_REVERSE_DIRECTION;
        vyr__build_path_nodes(path);
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    PathSnapshots& Slot(uint32_t s) { return editor->selection.edited_emitter_data->path_history[s]; }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* e0 = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

TEST_F(PathEditingTest, TheEditedPathByModeAttributesAndStage) {
    vyr_emitter_path_s* first = Path(e0);
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), first); // mode 0 keeps the first path
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), first);
    EXPECT_EQ(GetOtherMorphPath(&editor->selection, first), nullptr);
    editor->selection.path_mode = vyr_editor_path_mode_ribbon;
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr); // no second path
    editor->selection.path_mode = 3;
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);
    editor->selection.path_mode = vyr_editor_path_mode_emitter;

    vyr_emitter_path_s* second = AddSecondPath();
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_ribbon);
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), second);
    EXPECT_EQ(GetOtherMorphPath(&editor->selection, second), first);
    EXPECT_EQ(GetOtherMorphPath(&editor->selection, first), second);
    EXPECT_EQ(GetOtherMorphPath(&editor->selection, Path(ribbon)), nullptr);

    // The second path going away ends its mode without a revision.
    const uint32_t before = Revisions();
    Slot(1).committed = 7; // a commit now would record
    SetCurrentPathAttributes(&editor->selection, e0->common.path, VYR_NONE);
    EXPECT_EQ(editor->selection.path_mode, vyr_editor_path_mode_none);
    EXPECT_EQ(Revisions(), before);
    SetCurrentPathAttributes(&editor->selection, VYR_NONE, e0->common.second_path);
    EXPECT_EQ(editor->selection.current_path[1], VYR_NONE); // no second without a first
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);

    // With the preview stage emptied the tools have no path, though one is assigned.
    SetCurrentPathAttributes(&editor->selection, e0->common.path, VYR_NONE);
    ASSERT_NE(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);
    vyr_ClearStage(editor->preview.preview_stage, false);
    EXPECT_EQ(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);
}

// Forward and backwards paths of 10 nodes 1 apart along x; the preview lists a backwards path from
// its last stored node, x = 9, down.
TEST_F(PathEditingTest, TheGizmoSitsOnTheSelectionsMiddleAsThePreviewListsIt) {
    struct Case {
        bool backwards;
        int32_t start, end, node;
        float x;
    };
    const Case cases[] = {
        {false, 2, 5, -1, 3.5f}, // an odd span: half-way between nodes 3 and 4
        {false, 2, 6, -1, 4.0f}, // an even span: on node 4
        {false, 2, 6, 8, 8.0f},  // a gizmo node wins
        {false, 0, 9, -1, 4.5f},
        {true, 2, 5, -1, 5.5f},  // listed nodes 3 and 4 are stored 6 and 5
        {true, 2, 6, -1, 5.0f},
        {true, 0, 0, -1, 9.0f},
        {true, 2, 6, 1, 8.0f},
    };
    PathTools* tools = &editor->path_tools;
    for (const Case& c : cases) {
        LinePath(10, c.backwards);
        tools->path_selection_start = c.start;
        tools->path_selection_end = c.end;
        UpdateTransformGizmoPosition(PathToolContextOf(editor.get()), Path(e0), c.node);
        EXPECT_NEAR(tools->path_gizmo_position.x, c.x, 1e-5f) << c.backwards << " " << c.start << ".." << c.end << " node " << c.node;
        EXPECT_EQ(tools->path_gizmo_node, c.node);
    }
    // The world position adds where the preview places the effect.
    editor->preview.effect_position = {0.0f, 10.0f, 0.0f};
    UpdateTransformGizmoPosition(PathToolContextOf(editor.get()), Path(e0), 3);
    EXPECT_EQ(tools->path_gizmo_world_position.y, tools->path_gizmo_position.y + 10.0f);
}

TEST_F(PathEditingTest, ASelectionBeyondAShorterPathIsClearedAndTheGizmoStays) {
    PathTools* tools = &editor->path_tools;
    LinePath(10, false);
    tools->path_selection_start = 2;
    tools->path_selection_end = 8;
    tools->path_gizmo_node = 8;
    tools->path_pivot_node = 8;
    UpdateTransformGizmoPosition(PathToolContextOf(editor.get()), Path(e0), 8);
    tools->path_drag.uniform_scale = 2.0f;
    LinePath(6, false);
    SyncPathTransformGizmoToSelection(PathToolContextOf(editor.get()), Path(e0));
    EXPECT_EQ(tools->path_selection_start, kNoPathNode);
    EXPECT_EQ(tools->path_selection_end, kNoPathNode);
    EXPECT_EQ(tools->path_gizmo_node, kNoPathNode);
    EXPECT_EQ(tools->path_pivot_node, kNoPathNode);
    EXPECT_EQ(tools->path_gizmo_position.x, 8.0f); // not moved
    EXPECT_EQ(tools->path_drag.uniform_scale, 0.0f);

    // A selection still inside moves the gizmo onto its middle and lets go of a gizmo node past the end.
    tools->path_selection_start = 1;
    tools->path_selection_end = 3;
    tools->path_gizmo_node = 7;
    SyncPathTransformGizmoToSelection(PathToolContextOf(editor.get()), Path(e0));
    EXPECT_EQ(tools->path_gizmo_node, kNoPathNode);
    EXPECT_EQ(tools->path_gizmo_position.x, 2.0f);
    SyncPathTransformGizmoToSelection(PathToolContextOf(editor.get()), nullptr); // nothing
}

TEST_F(PathEditingTest, SamplingABuiltPath) {
    LinePath(6, false);
    vyr_emitter_path_s* path = Path(e0);
    path->points.data[5] = {4.0f, 3.0f, 0.0f};
    vyr__build_path_nodes(path);
    const vyr_path_nodes_soa_s& nodes = path->nodes;
    for (int32_t bad : {-1, 6, 100}) {
        float out[3] = {};
        GetPathPosition(nodes, 6, bad, 0.5f, out);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 1.0f);
        EXPECT_EQ(GetPathGradient(nodes, 6, bad, 0.5f).y, 1.0f);
        EXPECT_EQ(GetPathVector(nodes, 6, bad).y, 1.0f);
    }
    float out[3];
    GetPathPosition(nodes, 6, 2, 0.0f, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    GetPathPosition(nodes, 6, 2, 0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 2.5f); // evenly spaced nodes on a line
    EXPECT_NEAR(GetPathGradient(nodes, 6, 2, 0.5f).x, 1.0f, 1e-6f);
    GetPathPosition(nodes, 6, 5, 1.0f, out); // the last node's segment repeats it
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    EXPECT_EQ(GetPathVector(nodes, 6, 0).x, 1.0f);
    EXPECT_EQ(GetPathVector(nodes, 6, 5).y, 3.0f); // the last node: from the one before
    EXPECT_TRUE(PathIsEmptyPlaceholder(nullptr) == false);
    LinePath(4, false);
    EXPECT_FALSE(PathIsEmptyPlaceholder(Path(e0)));
    for (vyr_vec3_t& p : Path(e0)->points) p = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(PathIsEmptyPlaceholder(Path(e0)));
}

TEST_F(PathEditingTest, OffsetToANodeMovesBothPathsAndIsUndoable) {
    vyr_emitter_path_s* first = Path(e0);
    vyr_emitter_path_s* second = AddSecondPath();
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    const uint32_t before = Revisions();
    const vyr_vec3_t node2 = {first->nodes.x[2], first->nodes.y[2], first->nodes.z[2]};
    const float second_z = second->nodes.z[2];
    SetPathOffsetToNode(PathToolContextOf(editor.get()), first, 2);
    EXPECT_EQ(first->nodes.x[2], 0.0f);
    EXPECT_EQ(first->nodes.y[2], 0.0f);
    EXPECT_EQ(first->nodes.z[2], 0.0f);
    EXPECT_FLOAT_EQ(second->nodes.z[2], second_z - node2.z); // the partner moved by the same amount
    EXPECT_FLOAT_EQ(second->nodes.y[2], 0.0f);
    EXPECT_EQ(Revisions(), before + 2);
    EXPECT_TRUE(editor->path_tools.path_generator_refresh);
    SetPathOffsetToNode(PathToolContextOf(editor.get()), first, (int32_t)first->path_node_count); // outside: nothing
    EXPECT_EQ(Revisions(), before + 2);

    // Aligning puts the partner's node of the same index (its last when shorter) on this one.
    second->points.resize(4);
    vyr__build_path_nodes(second);
    AlignOtherPathToNode(PathToolContextOf(editor.get()), first, 5);
    EXPECT_FLOAT_EQ(second->nodes.x[3], first->nodes.x[5]);
    EXPECT_FLOAT_EQ(second->nodes.y[3], first->nodes.y[5]);
    EXPECT_FLOAT_EQ(second->nodes.z[3], first->nodes.z[5]);
    EXPECT_EQ(Revisions(), before + 3);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_FLOAT_EQ(second->offset.y, 0.0f - node2.y);
}

TEST_F(PathEditingTest, FlatteningPlainAndWeighted) {
    PathTools* tools = &editor->path_tools;
    struct Case {
        bool weighted;
        int32_t start, end, falloff;
        float y[10];
    };
    // Nodes at y = 1; the gizmo at y = 3 with an offset of 1: the target is 2 in control-point space.
    const Case cases[] = {
        {false, -1, -1, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {true, -1, -1, 2, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}, // no selection: every node
        {true, 4, 5, 0, {1, 1, 1, 1, 2, 2, 1, 1, 1, 1}},
        {true, 4, 5, 2, {1, 1, 1, 1.5f, 2, 2, 1.5f, 1, 1, 1}},
        {true, 1, 2, 3, {1.74074f, 2, 2, 1.74074f, 1.25926f, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        LinePath(10, false);
        vyr_emitter_path_s* path = Path(e0);
        for (vyr_vec3_t& p : path->points) p.y = 1.0f;
        path->offset = {0.0f, 1.0f, 0.0f};
        tools->path_gizmo_position = {0.0f, 3.0f, 0.0f};
        tools->path_selection_start = c.start;
        tools->path_selection_end = c.end;
        FlattenPathToAxis(PathToolContextOf(editor.get()), path, vyr_editor_path_axis_y, c.weighted, c.falloff);
        for (uint32_t i = 0; i < 10; i++) {
            EXPECT_NEAR(path->points.data[i].y, c.y[i], 1e-5f) << c.start << ".." << c.end << " falloff " << c.falloff << " node " << i;
            EXPECT_EQ(path->points.data[i].x, (float)i);
        }
        EXPECT_FLOAT_EQ(path->nodes.y[0], c.y[0] + 1.0f); // rebuilt
    }
    LinePath(10, false);
    FlattenPathToAxis(PathToolContextOf(editor.get()), Path(e0), 6, false, 0); // not an axis: nothing moves
    EXPECT_EQ(Path(e0)->points.data[3].x, 3.0f);
}

// A running ribbon keeps the segments its path was sampled into; editing the edited ribbon's path
// samples them again in place.
TEST_F(PathEditingTest, EditingTheRibbonsPathRefreshesItsRunningSegments) {
    Select(ribbon);
    ASSERT_TRUE(RibbonIsBeingEdited(&editor->selection));
    for (int i = 0; i < 30; i++) UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
    vyr_stage_s* stage = editor->preview.preview_stage;
    vyr_CompleteStageWork(stage);
    const vyr_ribbon_emitter_state_s* state = GetPreviewRibbon(&editor->preview, ribbon);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->path_segment_start, VYR_NONE);
    const uint32_t count = state->path_segment_count;
    vyr_ribbon_bucket_s* bucket = nullptr;
    for (vyr_ribbon_bucket_s& b : stage->ribbon_buckets.data) {
        for (uint32_t row : b.emitter_lists[stage->active_list & 1]) {
            if (&stage->ribbon_emitter_states.data[row] == state) bucket = &b;
        }
    }
    ASSERT_NE(bucket, nullptr);
    ASSERT_LE(state->path_segment_start + count, bucket->path_segments.size);

    vyr_emitter_path_s* path = Path(ribbon);
    for (vyr_vec3_t& p : path->points) p.x += 5.0f;
    std::vector<vyr_ribbon_segment_s> expected((count + 3u) & ~3u);
    vyr__build_path_nodes(path);
    vyr__sample_path_into_segments(path, expected.data(), count);
    const vyr_ribbon_segment_s* running = bucket->path_segments.data + state->path_segment_start;
    EXPECT_NE(memcmp(running, expected.data(), count * sizeof(vyr_ribbon_segment_s)), 0); // stale before
    const vyr_ribbon_segment_s after = state->path_segment_start + count < bucket->path_segments.size ? running[count] : vyr_ribbon_segment_s{};
    BuildPathAndUpdateRibbon(&editor->selection, &editor->preview, path);
    EXPECT_EQ(memcmp(running, expected.data(), count * sizeof(vyr_ribbon_segment_s)), 0);
    if (state->path_segment_start + count < bucket->path_segments.size) {
        EXPECT_EQ(memcmp(&running[count], &after, sizeof after), 0); // the next run is left alone
    }
    // A path the ribbon does not use refreshes nothing.
    vyr_emitter_path_s* other = Path(e0);
    const std::vector<vyr_ribbon_segment_s> kept(running, running + count);
    BuildPathAndUpdateRibbon(&editor->selection, &editor->preview, other);
    EXPECT_EQ(memcmp(running, kept.data(), count * sizeof(vyr_ribbon_segment_s)), 0);
}

// ---- Path undo and redo ------------------------------------------------------------------------------

TEST_F(PathEditingTest, SnapshotsStepBackAndForthAndANewChangeCutsTheRedoTail) {
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    vyr_emitter_path_s* path = Path(e0);
    StorePathChange(PathToolContextOf(editor.get()), path); // the starting state
    Slot(0).committed = Slot(0).position;
    EXPECT_FALSE(UndoPath(PathToolContextOf(editor.get()), path)); // one snapshot: nothing
    EXPECT_FALSE(RedoPath(PathToolContextOf(editor.get()), path));
    for (int i = 1; i <= 3; i++) {
        path->points.data[0].x = (float)i;
        path->points.push_back({(float)i, 9.0f, 0.0f});
        BuildPathAndUpdateRibbon(&editor->selection, &editor->preview, path);
        StorePathChange(PathToolContextOf(editor.get()), path);
    }
    EXPECT_EQ(Slot(0).snapshots.size, 4u);
    EXPECT_FALSE(RedoPath(PathToolContextOf(editor.get()), path));
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    EXPECT_EQ(path->points.data[0].x, 1.0f);
    EXPECT_EQ(path->points.size, 7u);
    EXPECT_EQ(path->path_node_count, 7u);
    EXPECT_EQ(path->editor_node_count, 7u);
    path->points.data[0].x = 42.0f;
    StorePathChange(PathToolContextOf(editor.get()), path);
    EXPECT_EQ(Slot(0).snapshots.size, 3u); // the first, the second and the new one
    EXPECT_FALSE(RedoPath(PathToolContextOf(editor.get()), path));
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    ASSERT_TRUE(RedoPath(PathToolContextOf(editor.get()), path));
    EXPECT_EQ(path->points.data[0].x, 42.0f);
}

TEST_F(PathEditingTest, AnUndoShorteningThePathClearsTheSelection) {
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    LinePath(6, false);
    vyr_emitter_path_s* path = Path(e0);
    StorePathChange(PathToolContextOf(editor.get()), path);
    LinePath(12, false);
    StorePathChange(PathToolContextOf(editor.get()), path);
    PathTools* tools = &editor->path_tools;
    tools->path_selection_start = 4;
    tools->path_selection_end = 10;
    UpdateTransformGizmoPosition(PathToolContextOf(editor.get()), path, -1);
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    EXPECT_EQ(tools->path_selection_start, kNoPathNode);
    EXPECT_EQ(tools->path_gizmo_position.x, 7.0f); // stayed
}

TEST_F(PathEditingTest, TheSnapshotListIsCappedAndKeepsItsCommitRight) {
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    vyr_emitter_path_s* path = Path(e0);
    StorePathChange(PathToolContextOf(editor.get()), path);
    Slot(0).committed = 0;
    for (uint32_t i = 1; i < kMaxPathSnapshots + 20; i++) {
        path->points.data[1].x = (float)i;
        StorePathChange(PathToolContextOf(editor.get()), path);
    }
    EXPECT_EQ(Slot(0).snapshots.size, kMaxPathSnapshots);
    EXPECT_EQ(Slot(0).position, (int32_t)kMaxPathSnapshots - 1);
    EXPECT_EQ(Slot(0).committed, -1); // the committed snapshot was dropped: the next commit records
    EXPECT_EQ(Slot(0).snapshots.data[0].data[1].x, 20.0f);
    int undos = 0;
    while (UndoPath(PathToolContextOf(editor.get()), path)) undos++;
    EXPECT_EQ(undos, (int)kMaxPathSnapshots - 1);
    EXPECT_EQ(path->points.data[1].x, 20.0f);
}

// A path edit reaches the effect's history when the edit mode is left; the effect's undo and redo
// bring the path back, with the effect's state hash equal to the one of each revision.
TEST_F(PathEditingTest, LeavingTheModeRecordsOneRevisionThatUndoRestores) {
    vyr_emitter_path_s* path = Path(e0);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t before = Revisions();
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    StorePathChange(PathToolContextOf(editor.get()), path);
    Slot(0).committed = Slot(0).position;
    for (int i = 0; i < 3; i++) {
        path->points.data[2].z += 1.0f;
        BuildPathAndUpdateRibbon(&editor->selection, &editor->preview, path);
        StorePathChange(PathToolContextOf(editor.get()), path);
    }
    EXPECT_EQ(Revisions(), before); // the path's own steps are not revisions
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_none);
    ASSERT_EQ(Revisions(), before + 1);
    const uint64_t hash_after = HashEffectState(effect);
    EXPECT_NE(hash_after, hash_before);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.data[before].state_hash, hash_after);

    // Undoing back to the committed snapshot and leaving again records nothing.
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    ASSERT_TRUE(RedoPath(PathToolContextOf(editor.get()), path));
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_none);
    EXPECT_EQ(Revisions(), before + 1);

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    path = Path(e0);
    EXPECT_EQ(path->points.data[2].z, 0.0f);
    EXPECT_EQ(HashEffectState(effect), hash_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Path(e0)->points.data[2].z, 3.0f);
    EXPECT_EQ(HashEffectState(effect), hash_after);
}

// Each path tool that adds a revision marks the library unsaved, as every other edit does: the
// offset moved to a node, the other path aligned to a node, and the node edits committed on leaving
// the edit mode.
TEST_F(PathEditingTest, APathToolsRevisionMarksTheLibraryUnsaved) {
    AddSecondPath();
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    const struct {
        const char* tool;
        void (*use)(Editor*, vyr_emitter_path_s*);
        uint32_t revisions;
    } tools[] = {
        {"Set Path Offset To Here", [](Editor* e, vyr_emitter_path_s* path) { SetPathOffsetToNode(PathToolContextOf(e), path, 2); }, 2},
        {"Align Other Path To Here", [](Editor* e, vyr_emitter_path_s* path) { AlignOtherPathToNode(PathToolContextOf(e), path, 3); }, 1},
        {"a node edit, committed",
         [](Editor* e, vyr_emitter_path_s* path) {
             StorePathChange(PathToolContextOf(e), path);
             path->points.data[2].z += 1.0f;
             BuildPathAndUpdateRibbon(&e->selection, &e->preview, path);
             StorePathChange(PathToolContextOf(e), path);
             SetPathEditMode(PathToolContextOf(e), vyr_editor_path_mode_none);
             SetPathEditMode(PathToolContextOf(e), vyr_editor_path_mode_emitter);
         },
         1},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.tool);
        library->unsaved_changes = 0;
        const uint32_t before = Revisions();
        t.use(editor.get(), Path(e0));
        EXPECT_EQ(Revisions(), before + t.revisions);
        EXPECT_EQ(library->unsaved_changes, 1);
    }
}

// Undo below the committed snapshot followed by a new change records on leaving, even when the
// path ends up as it was committed.
TEST_F(PathEditingTest, AChangeAfterUndoingPastTheCommitAlwaysRecords) {
    vyr_emitter_path_s* path = Path(e0);
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    StorePathChange(PathToolContextOf(editor.get()), path);
    path->points.data[2].z = 1.0f;
    StorePathChange(PathToolContextOf(editor.get()), path);
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_none);
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    EXPECT_EQ(Slot(0).committed, 1);
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    path->points.data[2].z = 1.0f;
    StorePathChange(PathToolContextOf(editor.get()), path);
    EXPECT_EQ(Slot(0).committed, -1);
}

// Ctrl+Z and Ctrl+Shift+Z (and the Edit menu's items alike) step the path while a path is edited;
// once the mode is left, the one revision the path's changes became.
TEST_F(PathEditingTest, TheKeyboardsUndoAndRedoStepThePathWhileItIsEdited) {
    vyr_emitter_path_s* path = Path(e0);
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_emitter);
    StorePathChange(PathToolContextOf(editor.get()), path);
    path->points.data[2].z = 5.0f;
    StorePathChange(PathToolContextOf(editor.get()), path);
    const uint32_t before = Revisions();
    LibraryContext library_context = LibraryContextOf(editor.get());
    MenuUndo(library_context);
    EXPECT_EQ(Path(e0)->points.data[2].z, 0.0f);
    EXPECT_EQ(Slot(0).position, 0);
    editor->library_pane.menu_command_done = false; // a new frame: one command each
    MenuRedo(library_context);
    EXPECT_EQ(Path(e0)->points.data[2].z, 5.0f);
    EXPECT_EQ(Revisions(), before);
    SetPathEditMode(PathToolContextOf(editor.get()), vyr_editor_path_mode_none);
    ASSERT_EQ(Revisions(), before + 1);
    editor->library_pane.menu_command_done = false;
    MenuUndo(library_context); // no path edited: the effect's history
    EXPECT_EQ(Path(e0)->points.data[2].z, 0.0f);
}

} // namespace

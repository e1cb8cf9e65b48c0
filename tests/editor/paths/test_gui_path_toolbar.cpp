// The path toolbar, the Edit Path window and the node context menu through the GUI test driver:
// the slot buttons enter and leave a mode (leaving records the slot's edits), the first snapshot,
// undo and redo enabling, copy then paste a frame later recorded as an undo step, a preset, the
// accordion of sections, every item of the node menu with its enabling, and free drawing with
// synthetic rays: spacing, the placeholder, the plane, the node limit and one stroke per undo step.
#include <math.h>

#include <string>

#include "app/composition.h"
#include "editor.h"
#include "paths/path_context.h"
#include "editor/history_fixture.h"
#include "interface/icons.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;

constexpr const char* kToolbar = "##PathToolbar";
constexpr const char* kEditPath = "Edit Path##morph_path_selection";

std::string Label(const char* icon, const char* id) { return std::string(icon) + "##" + id; }

class PathToolbarTest : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        e0 = effect->children.data[0];
        SettleLibrary();
        Select(effect);
        Select(e0);
        UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
        vyr_CompleteStageWork(editor->preview.preview_stage);
        SetCurrentPathAttributes(&editor->selection, e0->common.path, e0->common.second_path);
        InitNameTables(&editor->names);
        editor->preview.canvas.canvas_position[0] = 0.0f;
        editor->preview.canvas.canvas_position[1] = 0.0f;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("Preview##test", nullptr, ImGuiWindowFlags_NoBringToFrontOnFocus);
            DrawPathNodeContextMenu(PathToolContextOf(editor.get()));
            ImGui::End();
            DrawPathToolbar(PathToolContextOf(editor.get()));
        };
        Step(2);
    }
    void TearDown() override {
        ReleaseNameTables(&editor->names);
        HistoryTestOn::TearDown();
    }
    vyr_emitter_path_s* Path() { return vyr__get_library_path(library, e0->common.path); }
    PathSnapshots& Slot() { return editor->selection.edited_emitter_data->path_history[0]; }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    void ClickTool(const char* icon, const char* id) { Click(kToolbar, Label(icon, id).c_str()); }
    bool ToolDisabled(const char* icon, const char* id) {
        return gui_driver_item_disabled(driver, {kToolbar, Label(icon, id).c_str()});
    }
    // Opens the node menu on node k, as a right click on a node does.
    void OpenNodeMenu(int32_t k) {
        editor->path_tools.path_context_node = k;
        editor->path_tools.path_context_open_request = true;
        Step(2);
    }
    void ReplacePath(uint32_t n) {
        vyr_emitter_path_s* path = Path();
        path->points.resize(n);
        for (uint32_t i = 0; i < n; i++) path->points.data[i] = {(float)i, sinf((float)i), 0.0f};
        path->editor_node_count = n;
        vyr__build_path_nodes(path);
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* e0 = nullptr;
};

TEST_F(PathToolbarTest, SlotButtonsEnterAndLeaveTheModeAndLeavingRecords) {
    // Without a second path only button A shows, and in mode 0 it is all there is.
    EXPECT_TRUE(gui_driver_item_exists(driver, {kToolbar, Label(kIconEditPath, "edit_path_node_0").c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {kToolbar, Label(kIconEditPath, "edit_path_node_1").c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {kToolbar, Label(kIconUndoPath, "undo_path_change").c_str()}));
    ClickTool(kIconEditPath, "edit_path_node_0");
    Step();
    EXPECT_EQ(editor->selection.path_mode, vyr_editor_path_mode_emitter);
    // The first snapshot is the starting state: undo and redo are off.
    EXPECT_EQ(Slot().snapshots.size, 1u);
    EXPECT_EQ(Slot().committed, 0);
    EXPECT_TRUE(ToolDisabled(kIconUndoPath, "undo_path_change"));
    EXPECT_TRUE(ToolDisabled(kIconRedoPath, "redo_path_change"));

    // A preset is one undo step; undo takes it back and redo brings it again.
    const uint32_t before = Path()->points.size;
    ClickTool(kIconNewPath, "path_initialisation");
    Step();
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "Spiral"})) << gui_driver_last_error(driver);
    Step();
    EXPECT_EQ(Path()->points.size, kPathPresetNodeCounts[vyr_path_preset_spiral]);
    EXPECT_EQ(Path()->editor_node_count, kPathPresetNodeCounts[vyr_path_preset_spiral]);
    EXPECT_FALSE(ToolDisabled(kIconUndoPath, "undo_path_change"));
    EXPECT_TRUE(ToolDisabled(kIconRedoPath, "redo_path_change"));
    ClickTool(kIconUndoPath, "undo_path_change");
    EXPECT_EQ(Path()->points.size, before);
    Step();
    EXPECT_FALSE(ToolDisabled(kIconRedoPath, "redo_path_change"));
    ClickTool(kIconRedoPath, "redo_path_change");
    EXPECT_EQ(Path()->points.size, kPathPresetNodeCounts[vyr_path_preset_spiral]);

    const uint32_t revisions = Revisions();
    ClickTool(kIconEditPath, "edit_path_node_0"); // leaving the mode records the slot's edits once
    Step();
    EXPECT_EQ(editor->selection.path_mode, vyr_editor_path_mode_none);
    EXPECT_EQ(Revisions(), revisions + 1);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Path()->points.size, before);
}

// A paste replaces the nodes as one undo step, so undo returns to before it and leaving the mode
// records it; the paste button enables only in the frame after a copy.
TEST_F(PathToolbarTest, APasteIsRecordedSoThatUndoReturnsToBeforeIt) {
    editor->selection.path_mode = vyr_editor_path_mode_emitter;
    Step(2);
    EXPECT_TRUE(ToolDisabled(kIconPastePathNodes, "paste_path_nodes"));
    ReplacePath(9);
    StorePathChange(PathToolContextOf(editor.get()), Path());
    ClickTool(kIconCopyPathNodes, "copy_path_nodes");
    EXPECT_EQ(editor->path_tools.path_node_clipboard.size(), 9u);
    Step();
    EXPECT_FALSE(ToolDisabled(kIconPastePathNodes, "paste_path_nodes"));
    ReplacePath(5);
    StorePathChange(PathToolContextOf(editor.get()), Path());
    editor->path_tools.path_selection_start = 1;
    editor->path_tools.path_selection_end = 3;
    ClickTool(kIconPastePathNodes, "paste_path_nodes");
    EXPECT_EQ(Path()->points.size, 9u);
    EXPECT_EQ(Path()->editor_node_count, 9u);
    EXPECT_EQ(Path()->path_node_count, 9u);
    EXPECT_EQ(editor->path_tools.path_selection_start, kNoPathNode);
    Step();
    ClickTool(kIconUndoPath, "undo_path_change");
    EXPECT_EQ(Path()->points.size, 5u);
    Step();
    ClickTool(kIconRedoPath, "redo_path_change");
    EXPECT_EQ(Path()->points.size, 9u);
}

TEST_F(PathToolbarTest, TheEditPathWindowsRangeAndAccordion) {
    editor->selection.path_mode = vyr_editor_path_mode_emitter;
    ReplacePath(10);
    Step(2);
    EXPECT_FALSE(gui_driver_window_open(driver, kEditPath));
    ClickTool(kIconPathEditing, "enable_path_editing");
    Step(2);
    ASSERT_TRUE(gui_driver_window_open(driver, kEditPath));
    // Transform needs a selection; Spiral, Bend and Wave three selected nodes.
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kEditPath, "Transform"}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kEditPath, "Spiral"}));
    editor->path_tools.path_selection_start = 2;
    editor->path_tools.path_selection_end = 3;
    Step();
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kEditPath, "Transform"}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kEditPath, "Wave"}));
    editor->path_tools.path_selection_end = 4;
    Step();
    EXPECT_FALSE(gui_driver_item_disabled(driver, {kEditPath, "Wave"}));

    // One section at a time.
    Click(kEditPath, "Path Length");
    Step();
    EXPECT_EQ(editor->path_tools.path_tool_section, vyr_editor_path_section_length);
    Click(kEditPath, "Transform");
    Step();
    EXPECT_EQ(editor->path_tools.path_tool_section, vyr_editor_path_section_transform);
    EXPECT_EQ(editor->selection.edited_emitter_data->path_transform_open, 1);
    EXPECT_TRUE(editor->path_tools.path_generator_refresh);
    Click(kEditPath, "Free Draw");
    Step();
    EXPECT_EQ(editor->path_tools.path_tool_section, vyr_editor_path_section_free_draw);
    EXPECT_EQ(editor->selection.edited_emitter_data->path_transform_open, 0);
    EXPECT_TRUE(editor->path_tools.free_draw_open);
    EXPECT_NEAR(editor->preview.camera.pitch, -89.9f * 3.14159265f / 180.0f, 1e-5f); // snapped above the path
    Click(kEditPath, "Free Draw"); // closing it leaves nothing open
    Step();
    EXPECT_EQ(editor->path_tools.path_tool_section, kNoPathToolSection);
    EXPECT_FALSE(editor->path_tools.free_draw_open);

    // The toggle closes the window; leaving the mode closes it too.
    Click(kEditPath, "Path Looping");
    ClickTool(kIconPathEditing, "enable_path_editing");
    Step(2);
    EXPECT_FALSE(gui_driver_window_open(driver, kEditPath));
    EXPECT_EQ(editor->path_tools.path_selection_start, kNoPathNode);
    EXPECT_EQ(editor->path_tools.path_tool_section, vyr_editor_path_section_looping); // kept for the next opening
    ClickTool(kIconPathEditing, "enable_path_editing");
    Step(2);
    ClickTool(kIconEditPath, "edit_path_node_0");
    Step(2);
    EXPECT_FALSE(gui_driver_window_open(driver, kEditPath));
    EXPECT_EQ(editor->selection.edited_emitter_data->edit_path_window_open, 0);
}

// The Spiral section's easing combo: hovering an entry shows its animated plot as the tooltip, whose
// one-second clock runs only while an entry is hovered and wraps; hovering chooses nothing.
TEST_F(PathToolbarTest, HoveringAnEasingEntryAnimatesItsPlot) {
    editor->selection.path_mode = vyr_editor_path_mode_emitter;
    ReplacePath(10);
    Step(2);
    ClickTool(kIconPathEditing, "enable_path_editing");
    editor->path_tools.path_selection_start = 2;
    editor->path_tools.path_selection_end = 5;
    Step(2);
    Click(kEditPath, "Spiral");
    Step();
    const int32_t chosen = editor->path_tools.path_generators.spiral_radius_easing;
    ASSERT_TRUE(gui_driver_click(driver, {kEditPath, "Easing##path_generation_easion"})) << gui_driver_last_error(driver);
    Step();
    float& clock = editor->curves.easing_preview_ms;
    clock = 0.0f;
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "In Cubic"}, 3)) << gui_driver_last_error(driver);
    EXPECT_TRUE(gui_driver_window_open(driver, "##Tooltip_00"));
    const float step = ImGui::GetIO().DeltaTime * 1000.0f;
    ASSERT_GT(step, 0.0f);
    EXPECT_GT(clock, 0.0f);
    EXPECT_LE(clock, 4.0f * step + 1e-3f);
    clock = 1000.0f - 0.5f * step; // the next frame passes the second
    Step();
    EXPECT_GE(clock, 0.0f);
    EXPECT_LT(clock, step);
    EXPECT_EQ(editor->path_tools.path_generators.spiral_radius_easing, chosen) << "hovering chooses nothing";
    // Away from the entries the clock stands still.
    ASSERT_TRUE(gui_driver_hover(driver, {kEditPath, "Spiral"})) << gui_driver_last_error(driver);
    const float stopped = clock;
    Step(3);
    EXPECT_EQ(clock, stopped);
}

// Each item of the node menu on a 10-node path: when it is enabled, and that choosing it changes
// the path as the operation does and stores one undo step (the offset items a revision instead).
TEST_F(PathToolbarTest, TheNodeMenuDrivesEachOperation) {
    editor->selection.path_mode = vyr_editor_path_mode_emitter;
    ReplacePath(10);
    Step(2);
    PathTools* tools = &editor->path_tools;
    struct Case {
        const char* item;
        int32_t node, start, end;
        bool enabled;
        uint32_t count;     // control points afterwards when enabled
        int32_t new_start, new_end;
    };
    const Case cases[] = {
        {"Trim End To Here", 2, -1, -1, false, 10, -1, -1},
        {"Trim End To Here", 3, -1, -1, true, 4, -1, -1},
        {"Trim End To Here", 9, -1, -1, false, 10, -1, -1},
        {"Trim Start To Here", 0, -1, -1, false, 10, -1, -1},
        {"Trim Start To Here", 6, -1, -1, true, 4, -1, -1},
        {"Trim Start To Here", 7, -1, -1, false, 10, -1, -1},
        {"Straighten Selection", 0, 2, 3, false, 10, 2, 3},
        {"Straighten Selection", 0, 2, 6, true, 10, 2, 6},
        {"Curve Fit Selection", 0, 2, 6, true, 10, 2, 6},
        {"Subdivide Selection", 0, -1, -1, false, 10, -1, -1},
        {"Subdivide Selection", 0, 2, 5, true, 13, 2, 8},
        {"Decimate Selection", 0, 0, 3, true, 9, 0, 2},
        {"Space All Nodes Evenly", 0, -1, -1, true, 10, -1, -1},
        {"Space Selected Nodes Evenly", 0, 4, 9, true, 10, 4, 9},
        {"Select All", 4, -1, -1, true, 10, 0, 9},
    };
    for (const Case& c : cases) {
        ReplacePath(10);
        StorePathChange(PathToolContextOf(editor.get()), Path());
        const int32_t position = Slot().position;
        tools->path_selection_start = c.start;
        tools->path_selection_end = c.end;
        OpenNodeMenu(c.node);
        ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, c.item})) << c.item << ": " << gui_driver_last_error(driver);
        EXPECT_EQ(gui_driver_item_disabled(driver, {nullptr, c.item}), !c.enabled) << c.item << " on node " << c.node;
        if (!c.enabled) {
            gui_driver_queue_mouse_move(driver, ImVec2(1200, 700)); // a click outside closes the menu
            gui_driver_queue_click(driver);
            gui_driver_run_queued(driver);
            Step();
            continue;
        }
        Click(nullptr, c.item);
        Step();
        EXPECT_EQ(Path()->points.size, c.count) << c.item;
        EXPECT_EQ(Path()->path_node_count, c.count) << c.item;
        EXPECT_EQ(tools->path_selection_start, c.new_start) << c.item;
        EXPECT_EQ(tools->path_selection_end, c.new_end) << c.item;
        const bool snapshot = strcmp(c.item, "Select All") != 0;
        EXPECT_EQ(Slot().position, position + (snapshot ? 1 : 0)) << c.item;
        EXPECT_FALSE(gui_driver_popup_open(driver, "##path_node_context_menu")) << c.item;
    }
    // The offset item moves the node to the origin and records a revision, no snapshot.
    ReplacePath(10);
    StorePathChange(PathToolContextOf(editor.get()), Path());
    const int32_t position = Slot().position;
    const uint32_t revisions = Revisions();
    OpenNodeMenu(4);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Align Other Path To Here"})); // no partner path
    Click(nullptr, "Set Path Offset To Here");
    EXPECT_EQ(Path()->nodes.x[4], 0.0f);
    EXPECT_EQ(Slot().position, position);
    EXPECT_EQ(Revisions(), revisions + 1);
}

// ---- Free drawing ------------------------------------------------------------------------------------

class FreeDrawTest : public PathToolbarTest {
protected:
    void SetUp() override {
        PathToolbarTest::SetUp();
        editor->selection.path_mode = vyr_editor_path_mode_emitter;
        editor->path_tools.free_draw_open = true;
        editor->preview.effect_position = {0.0f, 0.0f, 0.0f};
        Path()->offset = {0.0f, 0.0f, 0.0f};
        Path()->points.resize(4);
        for (vyr_vec3_t& p : Path()->points) p = {0.0f, 0.0f, 0.0f};
        vyr__build_path_nodes(Path());
        StorePathChange(PathToolContextOf(editor.get()), Path());
    }
    // One frame with the left button held, the ray coming straight down onto (x, z) from y = 10.
    void Down(float x, float z) { FreeDrawStep(PathToolContextOf(editor.get()), Path(), true, true, false, {x, 10.0f, z}, {0.0f, -1.0f, 0.0f}); }
    void Up() { FreeDrawStep(PathToolContextOf(editor.get()), Path(), true, false, false, {0, 10, 0}, {0.0f, -1.0f, 0.0f}); }
};

TEST_F(FreeDrawTest, AStrokeGivesNodesAtTheSpacingAndIsOneUndoStep) {
    editor->path_tools.free_draw_distance = 0.5f;
    const int32_t position = Slot().position;
    for (int i = 0; i <= 40; i++) Down(0.1f * (float)i, 0.0f); // 4 units in steps of 0.1
    EXPECT_TRUE(editor->path_tools.free_draw_drawing);
    Up();
    EXPECT_FALSE(editor->path_tools.free_draw_drawing);
    vyr_emitter_path_s* path = Path();
    ASSERT_EQ(path->points.size, 9u); // the placeholder went; a node every 0.5
    for (uint32_t i = 0; i < path->points.size; i++) {
        EXPECT_NEAR(path->points.data[i].x, 0.5f * (float)i, 1e-4f);
        EXPECT_EQ(path->points.data[i].y, 0.0f); // in the XZ plane
    }
    EXPECT_EQ(path->editor_node_count, 9u);
    EXPECT_EQ(path->path_node_count, 9u);
    EXPECT_EQ(Slot().position, position + 1);
    // A second stroke extends the path from its last node.
    Down(4.0f, 1.0f);
    Down(4.0f, 1.2f); // too close
    Up();
    EXPECT_EQ(path->points.size, 10u);
    EXPECT_EQ(Slot().position, position + 2);
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), path));
    EXPECT_EQ(path->points.size, 9u);
}

TEST_F(FreeDrawTest, AClickOnAnEmptyPathLeavesFourEqualNodes) {
    Path()->points.clear();
    Down(1.0f, 2.0f);
    Up();
    ASSERT_EQ(Path()->points.size, 4u);
    for (const vyr_vec3_t& p : Path()->points) {
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.z, 2.0f);
    }
    EXPECT_TRUE(PathIsEmptyPlaceholder(Path()));
}

TEST_F(FreeDrawTest, RaysThatMissThePlaneAppendNothing) {
    struct Case {
        int32_t plane;
        vyr_vec3_t origin, direction;
        bool hits;
    };
    const Case cases[] = {
        {vyr_editor_free_draw_xz, {0, 10, 0}, {1, 0, 0}, false},  // along the plane
        {vyr_editor_free_draw_xz, {0, 10, 0}, {0, 1, 0}, false},  // the plane behind the camera
        {vyr_editor_free_draw_xy, {1, 2, 5}, {0, 0, -1}, true},
        {vyr_editor_free_draw_yz, {5, 1, 2}, {-1, 0, 0}, true},
        {7, {0, 10, 0}, {0, -1, 0}, false},                       // no such plane
    };
    for (const Case& c : cases) {
        Path()->points.resize(4);
        for (vyr_vec3_t& p : Path()->points) p = {0, 0, 0};
        editor->path_tools.free_draw_plane = c.plane;
        FreeDrawStep(PathToolContextOf(editor.get()), Path(), true, true, false, c.origin, c.direction);
        EXPECT_EQ(Path()->points.size, c.hits ? 1u : 4u) << c.plane;
        if (c.hits) {
            const vyr_vec3_t p = Path()->points.data[0];
            EXPECT_EQ((&p.x)[c.plane == vyr_editor_free_draw_xy ? 2 : 0], 0.0f) << c.plane; // on the plane
        }
        Up();
    }
}

TEST_F(FreeDrawTest, AStrokeStopsAtTheNodeLimitAndEndsWhenTheSectionCloses) {
    editor->path_tools.free_draw_distance = 0.01f;
    for (int i = 0; i < 1500; i++) Down(0.02f * (float)i, 0.0f);
    EXPECT_EQ(Path()->points.size, kMaxPathControlPoints);
    editor->path_tools.free_draw_open = false;
    Down(0.0f, 0.0f); // the section closed: the stroke completes
    EXPECT_FALSE(editor->path_tools.free_draw_drawing);
    EXPECT_EQ(editor->path_tools.free_draw_stroke_count, 0);
    EXPECT_EQ(Slot().snapshots.data[Slot().position].size, kMaxPathControlPoints);
    // Leaving the canvas ends a stroke too.
    editor->path_tools.free_draw_open = true;
    Path()->points.resize(4);
    Down(0.0f, 0.0f);
    FreeDrawStep(PathToolContextOf(editor.get()), Path(), false, true, false, {0, 10, 0}, {0, -1, 0});
    EXPECT_FALSE(editor->path_tools.free_draw_drawing);
}

} // namespace

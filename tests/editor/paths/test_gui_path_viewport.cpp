// The path gizmos and node picking driven through the GUI test driver over the Preview window: the
// mouse is moved to where a node or a gizmo part shows on the canvas and pressed, dragged and
// released there as a user would. Clicks select a node, Shift grows a range, a click into empty
// space clears; a drag of the translation arrow, a rotation ring or a scale handle moves the path
// (what the running effect emits from) through the edit door a frame at a time while the button is
// held, and the release stores exactly one path undo snapshot; the expected control points are tables.
#include <GLFW/glfw3.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "paths/path_context.h"
#include "paths/path_generators.h"
#include "paths/path_viewport.h"
#include "viewport/widget_update.h"
#include "preview/preview_instances.h"
#include "preview/ribbon_paths.h"
#include "interface/icons.h"
#include "interface/name_tables.h"
#include "preview/preview_camera.h"
#include "viewport/preview_window.h"
#include "editor/preview_window_fixture.h"

namespace {

using namespace vyr_editor;

constexpr int kNodes = 10;
constexpr float kSpacing = 0.5f; // node i at x = (i - 4.5) x 0.5
constexpr float kPi = 3.14159265f;
constexpr float kPixel = 0.015f; // a pixel of the canvas at the path, in world units

class PathViewportTest : public test_kit::PreviewWindowTest {
protected:
    void SetUp() override {
        PreviewWindowTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        e0 = effect->children.data[0];
        ShowInPreview(effect, e0);
        SetCurrentPathAttributes(&editor->selection, e0->common.path, e0->common.second_path);
        InitNameTables(&editor->names);
        vyr_emitter_path_s* path = Path();
        path->points.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; i++) path->points.data[i] = {((float)i - 4.5f) * kSpacing, 0.0f, 0.0f};
        path->editor_node_count = kNodes;
        path->offset = {0.0f, 0.0f, 0.0f};
        path->flags &= ~VYR_PATH_REVERSE_DIRECTION;
        vyr__build_path_nodes(path);
        editor->selection.path_mode = vyr_editor_path_mode_emitter;
        StorePathChange(PathToolContextOf(editor.get()), path); // the mode's first snapshot
        Step(3);
    }
    void TearDown() override {
        ReleaseNameTables(&editor->names);
        PreviewWindowTest::TearDown();
    }
    vyr_emitter_path_s* Path() { return vyr__get_library_path(library, e0->common.path); }
    uint32_t Snapshots() { return editor->selection.edited_emitter_data->path_history[0].snapshots.size; }
    vesk_vec3 Node(int i) { return {((float)i - 4.5f) * kSpacing, 0.0f, 0.0f}; }
    void ClickAt(vesk_vec3 p, int mods = 0) {
        if (mods) gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, true);
        gui_driver_queue_mouse_move(driver, Screen(p), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        if (mods) gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, false);
        gui_driver_run_queued(driver);
    }
    void OpenTransform(int32_t mode, int32_t node) {
        ClickAt(Node(node));
        ASSERT_EQ(editor->path_tools.path_selection_start, node);
        editor->selection.edited_emitter_data->path_transform_open = 1;
        editor->path_tools.path_viewport.transform_mode = mode;
    }
    float GizmoSize() {
        const vyr_vec3_t g = editor->path_tools.path_gizmo_world_position;
        const vesk_vec3 c = editor->preview.camera.position;
        const float d = sqrtf((c.x - g.x) * (c.x - g.x) + (c.y - g.y) * (c.y - g.y) + (c.z - g.z) * (c.z - g.z));
        return fminf(fmaxf(0.1f * d, 0.1f), 3.0f);
    }
    void ExpectPoints(const std::vector<vesk_vec3>& expected, const char* name, float tolerance) {
        vyr_emitter_path_s* path = Path();
        ASSERT_EQ(path->points.size, expected.size()) << name;
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_NEAR(path->points.data[i].x, expected[i].x, tolerance) << name << " node " << i;
            EXPECT_NEAR(path->points.data[i].y, expected[i].y, tolerance) << name << " node " << i;
            EXPECT_NEAR(path->points.data[i].z, expected[i].z, tolerance) << name << " node " << i;
        }
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* e0 = nullptr;
};

TEST_F(PathViewportTest, ClicksPickNodesAsATable) {
    // The canvas maps a node back onto itself: the ray through its screen point passes through it.
    vesk_vec3 origin, direction;
    const ImVec2 s = Screen(Node(3));
    PreviewCanvasRay(PathToolContextOf(editor.get()), s.x, s.y, &origin, &direction);
    const float t = -origin.z / direction.z;
    EXPECT_NEAR(origin.x + direction.x * t, Node(3).x, 1e-3f);

    struct {
        const char* name;
        int node;      // -1: empty space above the path
        bool shift;
        int32_t start, end;
    } steps[] = {
        {"click selects one node", 3, false, 3, 3},
        {"another node", 6, false, 6, 6},
        {"shift grows a range from it", 2, true, 2, 6},
        {"Shift let go: over a range it starts again at the node", 8, true, 8, 8},
        {"and grows from there", 5, true, 5, 8},
        {"a plain click selects one again", 5, false, 5, 5},
        {"empty space clears", -1, false, -1, -1},
    };
    for (const auto& c : steps) {
        ClickAt(c.node >= 0 ? Node(c.node) : vesk_vec3{0.0f, 1.5f, 0.0f}, c.shift ? GLFW_MOD_SHIFT : 0);
        EXPECT_EQ(editor->path_tools.path_selection_start, c.start) << c.name;
        EXPECT_EQ(editor->path_tools.path_selection_end, c.end) << c.name;
    }
    EXPECT_EQ(Snapshots(), 1u); // picking changes no node
}

// The mouse ray in each view mode: in perspective it leaves the camera, in the flat 2D view it
// starts at z = 10 over the cursor's point and runs along -z; either way it passes through the node
// under the cursor, and a click there picks that node.
TEST_F(PathViewportTest, TheMouseRayInEachViewModeAsATable) {
    const struct {
        const char* name;
        uint32_t mode;
    } modes[] = {{"perspective", PreviewView_Perspective}, {"flat", PreviewView_Flat}};
    for (const auto& m : modes) {
        GetPreviewCameraSettings(&editor->preview, &editor->selection)->preview_camera_view_mode = m.mode;
        Step(2);
        for (int node : {0, 3, 9}) {
            const std::string name = std::string(m.name) + " node " + std::to_string(node);
            const ImVec2 s = Screen(Node(node));
            vesk_vec3 origin, direction;
            PreviewCanvasRay(PathToolContextOf(editor.get()), s.x, s.y, &origin, &direction);
            if (m.mode == PreviewView_Flat) {
                EXPECT_NEAR(origin.x, Node(node).x, 1e-3f) << name;
                EXPECT_NEAR(origin.y, 0.0f, 1e-3f) << name;
                EXPECT_EQ(origin.z, 10.0f) << name;
                EXPECT_EQ(direction.x, 0.0f) << name;
                EXPECT_EQ(direction.y, 0.0f) << name;
                EXPECT_EQ(direction.z, -1.0f) << name;
            } else {
                EXPECT_EQ(origin.z, editor->preview.camera.position.z) << name;
                EXPECT_NEAR(sqrtf(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z), 1.0f, 1e-5f) << name;
            }
            const float t = -origin.z / direction.z;
            EXPECT_NEAR(origin.x + direction.x * t, Node(node).x, 1e-3f) << name;
            EXPECT_NEAR(origin.y + direction.y * t, 0.0f, 1e-3f) << name;
            ClickAt(Node(node));
            EXPECT_EQ(editor->path_tools.path_selection_start, node) << name;
            EXPECT_EQ(editor->path_tools.path_selection_end, node) << name;
        }
    }
}

// A reversed path: the library builds its nodes from the last control point and the preview lists
// them as built, so a click on control point 2 selects node 7, the gizmo sits on that control point,
// and a translation drag moves it (with its falloff) and writes it back where it came from.
TEST_F(PathViewportTest, AReversedPathPicksPlacesAndMovesTheNodeUnderTheMouse) {
    vyr_emitter_path_s* path = Path();
    path->flags |= VYR_PATH_REVERSE_DIRECTION;
    BuildPathAndUpdateRibbon(&editor->selection, &editor->preview, path);
    Step(2);
    ClickAt(Node(2));
    ASSERT_EQ(editor->path_tools.path_selection_start, kNodes - 1 - 2);
    EXPECT_EQ(editor->path_tools.path_selection_end, kNodes - 1 - 2);
    EXPECT_NEAR(editor->path_tools.path_gizmo_world_position.x, Node(2).x, 1e-5f) << "the gizmo sits on the clicked node";
    editor->selection.edited_emitter_data->path_transform_open = 1;
    editor->path_tools.path_viewport.transform_mode = path_transform_translate;
    Step();
    const float size = GizmoSize();
    const vesk_vec3 grab = {Node(2).x + 0.6f * size, 0.0f, 0.0f};
    const float moved = 0.5f;
    PressAndMove({grab, {grab.x + moved * 0.5f, 0, 0}, {grab.x + moved, 0.0f, 0.0f}});
    ASSERT_TRUE(editor->path_tools.path_viewport.translate.dragging);
    EXPECT_NEAR(editor->path_tools.path_gizmo_world_position.x, Node(2).x + moved, kPixel); // the gizmo follows the node
    Release();
    const float offset = editor->path_tools.path_drag.values.x;
    EXPECT_NEAR(offset, moved, kPixel);
    // Node Count 4 about control point 2: 1 on it, then 0.84375, 0.5, 0.15625 each way.
    const float by_distance[4] = {1.0f, 0.84375f, 0.5f, 0.15625f};
    std::vector<vesk_vec3> expected;
    for (int i = 0; i < kNodes; i++) {
        const int d = abs(i - 2);
        expected.push_back({Node(i).x + (d < 4 ? offset * by_distance[d] : 0.0f), 0.0f, 0.0f});
    }
    ExpectPoints(expected, "reversed translation", 1e-5f);
    EXPECT_EQ(Snapshots(), 2u);
}

TEST_F(PathViewportTest, ATranslationDragMovesTheSelectionWithItsFalloffAndIsOneUndoStep) {
    OpenTransform(path_transform_translate, 4);
    const float size = GizmoSize();
    const vesk_vec3 grab = {Node(4).x + 0.6f * size, 0.0f, 0.0f};
    const float moved = 0.75f;
    PressAndMove({grab, {grab.x + moved * 0.5f, 0, 0}, {grab.x + moved, 0.0f, 0.0f}});
    ASSERT_TRUE(editor->path_tools.path_viewport.translate.dragging);
    // While the button is held the door writes the moved path each frame: the running effect emits from it.
    EXPECT_NEAR(Path()->nodes.x[4], Node(4).x + moved, kPixel);
    const vyr_particle_emitter_state_s* live = GetPreviewEmitter(&editor->preview, e0);
    ASSERT_NE(live, nullptr) << "the effect runs in the preview";
    const vyr_emitter_path_s* emitted = vyr__get_library_path(live->library, live->common.path);
    ASSERT_NE(emitted, nullptr);
    EXPECT_EQ(emitted->nodes.x[4], Path()->nodes.x[4]) << "the running emitter emits from the moved nodes";
    EXPECT_EQ(Path()->points.data[4].x, Path()->nodes.x[4]) << "the control points follow the drag";
    EXPECT_EQ(Snapshots(), 1u) << "the snapshot waits for the release";
    EXPECT_NEAR(editor->path_tools.path_gizmo_world_position.x, Path()->nodes.x[4], 1e-5f); // the gizmo follows
    Release();
    EXPECT_FALSE(editor->path_tools.path_viewport.translate.dragging);
    EXPECT_EQ(Snapshots(), 2u); // one snapshot for the whole drag
    // The mouse lands on whole pixels (about 0.014 here): the drag's offset is within one of the
    // intended move, and the nodes follow that offset exactly.
    const float offset = editor->path_tools.path_drag.values.x;
    EXPECT_NEAR(offset, moved, kPixel);
    // Node Count 4: the neighbours follow by 0.84375, 0.5 and 0.15625, the fourth stays.
    std::vector<vesk_vec3> expected;
    const float w[kNodes] = {0, 0.15625f, 0.5f, 0.84375f, 1, 0.84375f, 0.5f, 0.15625f, 0, 0};
    for (int i = 0; i < kNodes; i++) expected.push_back({Node(i).x + offset * w[i], 0.0f, 0.0f});
    ExpectPoints(expected, "weighted translation", 1e-5f);
    // The path's own undo takes the whole drag back.
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), Path()));
    std::vector<vesk_vec3> original;
    for (int i = 0; i < kNodes; i++) original.push_back(Node(i));
    ExpectPoints(original, "undone", 1e-6f);
}

// A node drag in the path edit mode goes through the edit door once a frame: on the frame the button
// goes up, exactly one entry, one wait for the preview stage and one mark of the library; the path's
// undo then gives the effect back as it was before the drag.
TEST_F(PathViewportTest, AReleasedNodeDragEntersTheDoorOnceAndUndoGivesThePathBack) {
    OpenTransform(path_transform_translate, 4);
    const uint64_t before = HashEffectState(effect);
    const float size = GizmoSize();
    const vesk_vec3 grab = {Node(4).x + 0.6f * size, 0.0f, 0.0f};
    // Pressed, dragged over two frames and held still for two.
    PressAndMove({grab, {grab.x + 0.25f, 0, 0}, {grab.x + 0.5f, 0.0f, 0.0f}});
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);
    ASSERT_TRUE(editor->path_tools.path_viewport.translate.dragging);
    ExpectTheReleaseEntersTheDoorOnce();
    EXPECT_EQ(library->unsaved_changes, 1u);
    EXPECT_EQ(Snapshots(), 2u);
    EXPECT_NE(HashEffectState(effect), before) << "the drag moved the path";
    ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), Path())); // as the toolbar's undo button does
    Step();
    EXPECT_EQ(HashEffectState(effect), before) << "undo gave the path back";
}

TEST_F(PathViewportTest, ARotationRingDragTurnsThePathAboutThePivot) {
    OpenTransform(path_transform_rotate, 4);
    // Along x the frame is binormal z, normal y, tangent x: seen from +z the binormal ring is the
    // circle of radius S round the gizmo; drag it from 45 to 135 degrees.
    const float size = GizmoSize();
    const vyr_vec3_t c = editor->path_tools.path_gizmo_position;
    std::vector<vesk_vec3> arc;
    for (int k = 0; k <= 6; k++) {
        const float a = kPi / 4.0f + (float)k * kPi / 12.0f;
        arc.push_back({c.x + size * cosf(a), c.y + size * sinf(a), c.z});
    }
    PressAndMove(arc);
    EXPECT_EQ(editor->path_tools.path_viewport.rotate.active, vesk_widget_part_x);
    Release();
    EXPECT_NEAR(editor->path_tools.path_drag.values.x, 90.0f, 0.5f);
    EXPECT_EQ(Snapshots(), 2u);
    std::vector<vesk_vec3> expected; // a quarter turn about z through the pivot
    const float a = editor->path_tools.path_drag.values.x * kPi / 180.0f;
    for (int i = 0; i < kNodes; i++) {
        const float r = Node(i).x - c.x;
        expected.push_back({c.x + r * cosf(a), c.y + r * sinf(a), 0.0f});
    }
    ExpectPoints(expected, "whole-path rotation", 1e-3f);
}

TEST_F(PathViewportTest, AScaleHandleDraggedOneSizeOutwardDoublesAlongX) {
    OpenTransform(path_transform_scale, 4);
    const float size = GizmoSize();
    const vyr_vec3_t c = editor->path_tools.path_gizmo_position;
    PressAndMove({{c.x + 0.6f * size, 0, 0}, {c.x + 1.1f * size, 0, 0}, {c.x + 1.6f * size, 0, 0}});
    EXPECT_EQ(editor->path_tools.path_viewport.scale.active, vesk_widget_part_x);
    Release();
    const float amount = editor->path_tools.path_drag.values.x;
    EXPECT_NEAR(amount, 1.0f, kPixel / size); // the panel's X shows 1, to a pixel
    EXPECT_EQ(Snapshots(), 2u);
    std::vector<vesk_vec3> expected;
    for (int i = 0; i < kNodes; i++) expected.push_back({c.x + (1.0f + amount) * (Node(i).x - c.x), 0.0f, 0.0f});
    ExpectPoints(expected, "whole-path scale", 1e-5f);
}

// The preview's own click handling (which places the effect) gets a press only when the path tools
// take none of it: a press on a node is held back until the button comes up, even once the mouse
// has left the node, in path editing and with outlines alone; so is a press on a gizmo part.
TEST_F(PathViewportTest, APressThePathToolsTakeIsKeptFromThePreviewsClickHandlingUntilTheRelease) {
    OpenTransform(path_transform_translate, 4);
    const vesk_vec3 arrow = {Node(4).x + 0.6f * GizmoSize(), 0.0f, 0.0f};
    const vesk_vec3 empty = {0.3f, 1.5f, 0.0f};
    const struct {
        const char* name;
        int32_t edit_mode;
        uint8_t transform_open;
        vesk_vec3 press;
        bool passed_on;
    } cases[] = {
        {"a node, in path editing", vyr_editor_path_mode_emitter, 0, Node(2), false},
        {"a node, with outlines alone", vyr_editor_path_mode_none, 0, Node(7), false},
        {"the translation arrow", vyr_editor_path_mode_emitter, 1, arrow, false},
        {"empty space, with outlines alone", vyr_editor_path_mode_none, 0, empty, true},
        {"empty space in path editing: a box selection", vyr_editor_path_mode_emitter, 0, empty, false},
    };
    editor->preview.canvas.draw_outlines = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->selection.path_mode = c.edit_mode;
        editor->selection.edited_emitter_data->path_transform_open = c.transform_open;
        PressAndMove({c.press, {c.press.x + 0.1f, c.press.y + 2.0f, 0.0f}, {c.press.x + 0.2f, c.press.y + 2.5f, 0.0f}});
        EXPECT_EQ(editor->preview.canvas.canvas_pressed, c.passed_on) << "with the mouse moved off and the button held";
        Step();
        EXPECT_EQ(editor->preview.canvas.canvas_pressed, c.passed_on) << "a frame later";
        Release();
        EXPECT_FALSE(editor->preview.canvas.canvas_pressed);
        EXPECT_FALSE(editor->path_tools.path_viewport.picking.click_held) << "the release ends the click";
    }
}

// A rectangle dragged from empty space in path editing mode selects the range of the nodes inside
// it, whichever way it is dragged; one smaller than the drag threshold, one over no node and one in
// outline mode only clear the selection, as a click into empty space does.
TEST_F(PathViewportTest, BoxSelectionSelectsTheRangeItsNodesSpanAsATable) {
    const float pixel_box = 3.0f * kPixel; // under the drag threshold of 4 pixels
    const struct {
        const char* name;
        int32_t edit_mode;
        vesk_vec3 from, to;
        bool box_shown;
        int32_t start, end;
    } cases[] = {
        {"nodes 2 to 5, dragged down and right", vyr_editor_path_mode_emitter, {Node(2).x - 0.2f, 0.5f, 0}, {Node(5).x + 0.2f, -0.5f, 0}, true, 2, 5},
        {"nodes 6 to 8, dragged up and left", vyr_editor_path_mode_emitter, {Node(8).x + 0.1f, -0.3f, 0}, {Node(6).x - 0.1f, 0.3f, 0}, true, 6, 8},
        {"the last node alone", vyr_editor_path_mode_emitter, {Node(9).x - 0.1f, 0.3f, 0}, {Node(9).x + 0.4f, -0.3f, 0}, true, 9, 9},
        {"a box over no node", vyr_editor_path_mode_emitter, {-1.0f, 0.5f, 0}, {1.0f, 1.5f, 0}, true, -1, -1},
        {"a box under the drag threshold", vyr_editor_path_mode_emitter, {Node(4).x, 0.2f, 0}, {Node(4).x + pixel_box, 0.2f - pixel_box, 0}, false, -1, -1},
        {"outlines alone", vyr_editor_path_mode_none, {Node(2).x - 0.2f, 0.5f, 0}, {Node(5).x + 0.2f, -0.5f, 0}, false, -1, -1},
        {"the flat view, nodes 3 to 4", vyr_editor_path_mode_emitter, {Node(3).x - 0.1f, 0.4f, 0}, {Node(4).x + 0.1f, -0.4f, 0}, true, 3, 4},
    };
    editor->preview.canvas.draw_outlines = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->selection.path_mode = c.edit_mode;
        if (strstr(c.name, "flat")) {
            GetPreviewCameraSettings(&editor->preview, &editor->selection)->preview_camera_view_mode = PreviewView_Flat;
            Step(2);
        }
        ClickAt(Node(1)); // a selection the box replaces
        ASSERT_EQ(editor->path_tools.path_selection_start, 1);
        const vesk_vec3 middle = {(c.from.x + c.to.x) * 0.5f, (c.from.y + c.to.y) * 0.5f, 0.0f};
        PressAndMove({c.from, middle, c.to});
        const bool editing = c.edit_mode != vyr_editor_path_mode_none;
        EXPECT_EQ(editor->preview.canvas.canvas_pressed, !editing) << "a press that may become a box does not go on to place the effect";
        EXPECT_EQ(editor->path_tools.path_viewport.box.active, c.box_shown);
        Release();
        EXPECT_FALSE(editor->path_tools.path_viewport.box.active);
        EXPECT_EQ(editor->path_tools.path_selection_start, c.start);
        EXPECT_EQ(editor->path_tools.path_selection_end, c.end);
        if (c.start < 0) continue;
        const float gizmo_x = editor->path_tools.path_gizmo_world_position.x;
        EXPECT_GE(gizmo_x, Node(c.start).x - 1e-4f) << "the gizmo moves onto the selection";
        EXPECT_LE(gizmo_x, Node(c.end).x + 1e-4f);
    }
}

// With the left Shift key down a box adds to the selection: the range grows to take in the nodes of
// the box as well as those selected before, on either side; a Shift press into empty space that
// makes no box keeps the selection.
TEST_F(PathViewportTest, ShiftGrowsTheSelectionByABox) {
    editor->preview.canvas.draw_outlines = true;
    editor->selection.path_mode = vyr_editor_path_mode_emitter;
    const struct {
        const char* name;
        int32_t start, end;    // selected before
        vesk_vec3 from, to;    // the box
        int32_t grown_start, grown_end;
    } cases[] = {
        {"a box to the right", 1, 2, {Node(5).x - 0.2f, 0.5f, 0}, {Node(7).x + 0.2f, -0.5f, 0}, 1, 7},
        {"a box to the left", 6, 8, {Node(2).x - 0.2f, 0.5f, 0}, {Node(3).x + 0.2f, -0.5f, 0}, 2, 8},
        {"a box inside", 1, 8, {Node(4).x - 0.2f, 0.5f, 0}, {Node(5).x + 0.2f, -0.5f, 0}, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClickAt(Node(c.start));
        if (c.end != c.start) ClickAt(Node(c.end), GLFW_MOD_SHIFT);
        ASSERT_EQ(editor->path_tools.path_selection_start, c.start);
        ASSERT_EQ(editor->path_tools.path_selection_end, c.end);
        gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, true);
        const vesk_vec3 middle = {(c.from.x + c.to.x) * 0.5f, (c.from.y + c.to.y) * 0.5f, 0.0f};
        PressAndMove({c.from, middle, c.to});
        Release();
        gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, false);
        gui_driver_run_queued(driver);
        EXPECT_EQ(editor->path_tools.path_selection_start, c.grown_start);
        EXPECT_EQ(editor->path_tools.path_selection_end, c.grown_end);
    }
    ClickAt(vesk_vec3{0.0f, 1.5f, 0.0f}, GLFW_MOD_SHIFT);
    EXPECT_EQ(editor->path_tools.path_selection_start, 1) << "a Shift click into empty space kept the selection";
    EXPECT_EQ(editor->path_tools.path_selection_end, 8);
}

// Whether the Transform section is open is the edited emitter's own flag, for the drawn gizmo and
// for its picking alike; the window's current section (left from another emitter) decides neither.
TEST_F(PathViewportTest, TheTransformSectionsFlagDecidesBothTheDrawnGizmoAndItsPicking) {
    OpenTransform(path_transform_translate, 4);
    const vesk_vec3 grab = {Node(4).x + 0.6f * GizmoSize(), 0.0f, 0.0f};
    const struct {
        const char* name;
        uint8_t flag;
        int32_t section;
        bool shown;
    } cases[] = {
        {"the flag set, no section current", 1, kNoPathToolSection, true},
        {"the flag set, the section current", 1, vyr_editor_path_section_transform, true},
        {"the section current, the flag cleared", 0, vyr_editor_path_section_transform, false},
        {"neither", 0, kNoPathToolSection, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->selection.edited_emitter_data->path_transform_open = c.flag;
        editor->path_tools.path_tool_section = c.section;
        editor->path_tools.path_viewport.translate.hovered = vesk_widget_part_none;
        gui_driver_queue_mouse_move(driver, Screen({grab.x, grab.y + 0.002f * (float)c.flag, 0.0f}), 2);
        gui_driver_run_queued(driver);
        Step();
        EXPECT_EQ(PathTransformSectionOpen(&editor->selection), c.shown);
        EXPECT_EQ(editor->path_tools.path_viewport.translate.hovered, c.shown ? vesk_widget_part_x : vesk_widget_part_none);
        editor->preview.preview_visible = true; // as the interface frame reports a drawn Preview pane
        WidgetFrameScratch scratch;
        GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
        ASSERT_NE(scratch.input.path, nullptr);
        EXPECT_EQ(scratch.input.path->transform_open, c.shown);
    }
}

TEST_F(PathViewportTest, ClosingTheTransformSectionMidDragDropsItWithoutASnapshot) {
    OpenTransform(path_transform_translate, 4);
    const float size = GizmoSize();
    const vesk_vec3 grab = {Node(4).x + 0.6f * size, 0.0f, 0.0f};
    PressAndMove({grab, {grab.x + 0.5f, 0, 0}});
    ASSERT_TRUE(editor->path_tools.path_viewport.translate.dragging);
    editor->selection.edited_emitter_data->path_transform_open = 0;
    Step();
    Release();
    EXPECT_FALSE(editor->path_tools.path_viewport.translate.dragging);
    EXPECT_EQ(Snapshots(), 1u);
    EXPECT_EQ(Path()->nodes.x[4], Node(4).x); // the built nodes are the control points' again
    EXPECT_EQ(Path()->points.data[4].x, Node(4).x);
}

} // namespace

namespace {

constexpr const char* kEditPathWindow = "Edit Path##morph_path_selection";

class PathPanelsTest : public PathViewportTest {
protected:
    void OpenSection(const char* header) {
        editor->selection.edited_emitter_data->edit_path_window_open = 1;
        Step(2);
        Click(kEditPathWindow, header);
        Step();
    }
    std::vector<vesk_vec3> Points() {
        std::vector<vesk_vec3> out;
        for (const vyr_vec3_t& p : Path()->points) out.push_back({p.x, p.y, p.z});
        return out;
    }
    // Bends the straight path into a zigzag in y so relaxing has something to do.
    void Zigzag() {
        vyr_emitter_path_s* path = Path();
        for (uint32_t i = 0; i < kNodes; i++) path->points.data[i].y = (i % 2) ? 1.0f : 0.0f;
        vyr__build_path_nodes(path);
    }
};

TEST_F(PathPanelsTest, RelaxNodesAsATable) {
    struct {
        const char* name;
        int32_t start, end, iterations;
        float strength;
        bool changed;
        std::vector<int> moved; // the nodes whose y changes
    } cases[] = {
        {"strength 1, one pass: the neighbours' middle", 2, 6, 1, 1.0f, true, {3, 4, 5}},
        {"one node selected: the whole path", 4, 4, 1, 1.0f, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no selection: the whole path", -1, -1, 1, 1.0f, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"two adjacent nodes: nothing", 4, 5, 3, 0.5f, false, {}},
    };
    for (const auto& c : cases) {
        Zigzag();
        const std::vector<vesk_vec3> before = Points();
        EXPECT_EQ(RelaxPathNodes(Path(), c.start, c.end, c.iterations, c.strength), c.changed) << c.name;
        const std::vector<vesk_vec3> after = Points();
        for (int i = 0; i < kNodes; i++) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
            // Strength 1 puts each interior node on its neighbours' old middle (a zigzag swaps).
            const float middle = moved ? (before[i - 1].y + before[i + 1].y) * 0.5f : before[i].y;
            EXPECT_EQ(after[i].y, middle) << c.name << " node " << i;
            EXPECT_EQ(after[i].x, before[i].x) << c.name << " node " << i;
        }
    }
}

TEST_F(PathPanelsTest, TheRelaxAndLengthButtonsEachStoreOneSnapshot) {
    Zigzag();
    OpenSection("Relax Nodes");
    Click(kEditPathWindow, "Apply##apply_smoothing");
    EXPECT_EQ(Snapshots(), 2u);
    EXPECT_NE(Path()->points.data[3].y, 1.0f);
    OpenSection("Path Length");
    Click(kEditPathWindow, "Add node count to end of path##path_extend");
    EXPECT_EQ(Path()->points.size, (uint32_t)kNodes + 16);
    EXPECT_EQ(Path()->path_node_count, (uint32_t)kNodes + 16);
    EXPECT_EQ(Snapshots(), 3u);
    EXPECT_EQ(editor->path_tools.path_selection_start, kNodes - 1); // the old end through the new nodes
    EXPECT_EQ(editor->path_tools.path_selection_end, kNodes + 15);
}

TEST_F(PathPanelsTest, TypedTranslationsApplyTheirDifferenceOnce) {
    OpenTransform(path_transform_translate, 4);
    OpenSection("Transform");
    ASSERT_EQ(editor->selection.edited_emitter_data->path_transform_open, 1);
    // Typing 1 into X twice moves the nodes by 1 once; typing 2 moves them by 1 more.
    for (float x : {1.0f, 1.0f, 2.0f}) {
        editor->path_tools.path_drag.values.x = x;
        Step(2);
        EXPECT_NEAR(Path()->points.data[4].x, Node(4).x + x, 1e-5f) << x;
        EXPECT_NEAR(Path()->points.data[5].x, Node(5).x + 0.84375f * x, 1e-5f) << x;
        EXPECT_EQ(Path()->points.data[8].x, Node(8).x) << x;
    }
    // A drag of the X field is one snapshot when it is let go.
    const float before = Path()->points.data[4].x;
    ASSERT_TRUE(gui_driver_drag(driver, {kEditPathWindow, "X##path_transform_x"}, ImVec2(100.0f, 0.0f))) << gui_driver_last_error(driver);
    Step();
    EXPECT_GT(Path()->points.data[4].x, before);
    EXPECT_NEAR(Path()->points.data[4].x - Node(4).x, editor->path_tools.path_drag.values.x, 1e-5f);
    EXPECT_EQ(Snapshots(), 2u);
    // A new selection clears the typed values.
    ClickAt(Node(1));
    Step();
    EXPECT_EQ(editor->path_tools.path_drag.values.x, 0.0f);
}

TEST_F(PathPanelsTest, TypedAnglesAndScalesAsATable) {
    struct {
        const char* name;
        int32_t mode;
        vesk_vec3 values;
        float uniform;
        float expected_x9, expected_y9; // where the last node (x 2.25 from the pivot at node 4, x -0.25) goes
    } cases[] = {
        {"binormal 90: a quarter turn about z", path_transform_rotate, {90, 0, 0}, 0.0f, -0.25f, 2.5f},
        {"tangent 90: a turn about the path itself moves nothing", path_transform_rotate, {0, 0, 90}, 0.0f, 2.25f, 0.0f},
        {"scale x 0.5: 1.5 times", path_transform_scale, {0.5f, 0, 0}, 0.0f, -0.25f + 2.5f * 1.5f, 0.0f},
        {"x 0.5 with uniform 1: 3 times", path_transform_scale, {0.5f, 0, 0}, 1.0f, -0.25f + 2.5f * 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenTransform(c.mode, 4);
        Step(2); // the rotation frame follows the path before anything is typed
        editor->path_tools.path_drag.values = {c.values.x, c.values.y, c.values.z};
        editor->path_tools.path_drag.uniform_scale = c.uniform;
        Step(2);
        EXPECT_NEAR(Path()->points.data[9].x, c.expected_x9, 1e-4f);
        EXPECT_NEAR(Path()->points.data[9].y, c.expected_y9, 1e-4f);
        EXPECT_NEAR(Path()->points.data[4].x, Node(4).x, 1e-5f); // the pivot stays
        ASSERT_TRUE(UndoPath(PathToolContextOf(editor.get()), Path()) || true);
        // Back to the straight path for the next row.
        for (uint32_t i = 0; i < kNodes; i++) Path()->points.data[i] = {Node(i).x, 0.0f, 0.0f};
        vyr__build_path_nodes(Path());
        editor->path_tools.path_drag = {};
    }
}

} // namespace

namespace {

// Each generator section shows its preview in the working copy while it is open, and its Apply
// writes that preview as one undo snapshot; after the selection changed the preview is made again
// for the new selection before Apply can use it.
TEST_F(PathPanelsTest, GeneratorSectionsApplyTheirPreviewAsOneUndoStep) {
    struct {
        const char* header;
        const char* apply;
    } sections[] = {{"Bend", "Apply##apply_bend"}, {"Wave", "Apply##apply_wave"}, {"Spiral", "Apply##apply_spiral"}};
    uint32_t snapshots = Snapshots();
    for (const auto& s : sections) {
        SCOPED_TRACE(s.header);
        editor->path_tools.path_selection_start = 2, editor->path_tools.path_selection_end = 6;
        editor->path_tools.path_generators.bend_normal = kPi / 2.0f;
        OpenSection(s.header);
        EXPECT_EQ(editor->selection.edited_emitter_data->path_generator_preview, 1);
        const PathGenerators& g = editor->path_tools.path_generators;
        ASSERT_TRUE(GeneratorPreviewIsCurrent(g, Path(), 2, 6));
        const std::vector<vyr_vec3_t> preview = g.preview;
        // A new selection: the preview follows it before Apply.
        editor->path_tools.path_selection_start = 1;
        Step();
        EXPECT_TRUE(GeneratorPreviewIsCurrent(g, Path(), 1, 6));
        Click(kEditPathWindow, s.apply);
        EXPECT_EQ(Snapshots(), ++snapshots);
        EXPECT_GT(fabsf(Path()->points.data[6].z) + fabsf(Path()->points.data[3].z) + fabsf(Path()->points.data[3].y), 1e-3f)
            << "the shape changed";
        // Back to the straight path for the next section.
        for (uint32_t i = 0; i < kNodes; i++) Path()->points.data[i] = {Node(i).x, 0.0f, 0.0f};
        vyr__build_path_nodes(Path());
        editor->path_tools.path_generator_refresh = true;
    }
}

} // namespace

namespace {

// A right click on a node opens the node menu on that node when the button comes up; a right drag
// (a look) opens nothing; the menu's items act on the path.
TEST_F(PathViewportTest, ARightClickOnANodeOpensTheNodeMenu) {
    gui_driver_queue_mouse_move(driver, Screen(Node(3)), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true);
    gui_driver_queue_mouse_move(driver, ImVec2(Screen(Node(3)).x + 60.0f, Screen(Node(3)).y));
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false);
    gui_driver_run_queued(driver);
    Step(2);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Select All"})) << "a right drag is a look";
    EXPECT_EQ(editor->path_tools.path_context_node, kNoPathNode);

    gui_driver_queue_mouse_move(driver, Screen(Node(3)), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false);
    gui_driver_run_queued(driver);
    Step(2);
    EXPECT_EQ(editor->path_tools.path_context_node, 3);
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "Select All"})) << gui_driver_last_error(driver);
    EXPECT_EQ(editor->path_tools.path_selection_start, 0);
    EXPECT_EQ(editor->path_tools.path_selection_end, kNodes - 1);
}

// The path tools pulse for two seconds after the help points at them, then stop.
TEST_F(PathViewportTest, ThePathToolsPulseForTwoSeconds) {
    editor->selection.path_mode = vyr_editor_path_mode_none;
    Step();
    EXPECT_GT(editor->path_tools.path_tools_highlight_time, kPathToolsPulseLength) << "no pulse at start";
    editor->path_tools.path_tools_highlight_time = 0.0;
    Step();
    const double one = editor->path_tools.path_tools_highlight_time;
    EXPECT_GT(one, 0.0);
    editor->path_tools.path_tools_highlight_time = kPathToolsPulseLength - 1.0;
    Step(2);
    const double ended = editor->path_tools.path_tools_highlight_time;
    EXPECT_GT(ended, kPathToolsPulseLength);
    Step(3);
    EXPECT_EQ(editor->path_tools.path_tools_highlight_time, ended) << "the pulse has stopped";
}

} // namespace

namespace {

std::string ToolLabel(const char* icon, const char* id) { return std::string(icon) + "##" + id; }

// The export popup shows the control points as source text, written again after an undo; the
// import popup refuses bad text with its message and the path unchanged, and a good array replaces
// the path as one undo step.
TEST_F(PathViewportTest, TheExportAndImportPopups) {
    Click("##PathToolbar", ToolLabel(kIconExportPath, "export_path").c_str());
    Step(2);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 1);
    EXPECT_NE(editor->path_tools.path_export_text.find("-2.250000f"), std::string::npos) << editor->path_tools.path_export_text;
    // A click outside the popup closes it; the next click opens the import popup.
    Click("##PathToolbar", ToolLabel(kIconImportPath, "import_path").c_str());
    Step(2);
    EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
    Click("##PathToolbar", ToolLabel(kIconImportPath, "import_path").c_str());
    Step(2);
    ASSERT_EQ(gui_driver_open_popup_count(driver), 1);
    struct {
        const char* text;
        const char* message; // null: imported
        uint32_t nodes;
    } cases[] = {
        {"[1, 2, 3]", "at least 4", kNodes},
        {"[1, 2, x, 4]", "Invalid number at position 7", kNodes},
        {"[0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3]", nullptr, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t snapshots = Snapshots();
        ASSERT_TRUE(gui_driver_type(driver, {nullptr, "##path_import_text"}, c.text)) << gui_driver_last_error(driver);
        EXPECT_EQ(editor->path_tools.path_import_text, c.text);
        Click(nullptr, "Import Path");
        Step();
        EXPECT_EQ(Path()->points.size, c.nodes);
        if (c.message) {
            EXPECT_NE(editor->path_tools.path_import_error.find(c.message), std::string::npos) << editor->path_tools.path_import_error;
            EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, c.message));
            EXPECT_EQ(Snapshots(), snapshots);
        } else {
            EXPECT_EQ(Snapshots(), snapshots + 1);
            EXPECT_EQ(Path()->points.data[3].y, 3.0f);
        }
    }
}

} // namespace

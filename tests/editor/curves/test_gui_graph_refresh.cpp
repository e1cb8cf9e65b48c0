// Editing a graph in the Graphs window refreshes what is built from it: the path its owner set on
// the slot is rebuilt, and a graph the GPU particles read marks the graph lookups for upload.
// Shift-clicks on nodes fill the node selection that the context menu deletes. A drag enters the edit
// door once a frame and once when let go.
#include <GLFW/glfw3.h>

#include "app/pane_table.h"
#include "gizmos/gizmos.h"
#include "editor/graph_window_fixture.h"
#include "support/editor/door_release.h"

namespace {

using namespace vyr_editor;
using test_kit::GraphWindowTest;

// A path of four control points along x, built, then moved up by 1 without being rebuilt.
static vyr_emitter_path_s* stale_path(vyr_library_s* library) {
    vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__add_emitter_path_attributes(library));
    path->points.resize(4);
    for (uint32_t i = 0; i < 4; ++i) path->points.data[i] = {(float)i, 0.0f, 0.0f};
    vyr__build_path_nodes(path);
    for (vyr_vec3_t& p : path->points) p.y = 1.0f;
    return path;
}

TEST_F(GraphWindowTest, DraggingANodeRebuildsTheSlotsPathOnlyWhileItIsSet) {
    vyr_emitter_path_s* path = stale_path(library);
    const float built_y = path->nodes.y[0];
    ASSERT_NE(built_y, path->points.data[0].y);

    // Opening a graph clears the path: a drag leaves the stale nodes alone.
    editor->curves.graph_slots.data[vyr_graph_base_amount].emitter_path = path;
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(editor->curves.current_graph->emitter_path, nullptr);
    const uint32_t id = vyr__insert_graph_node(g, 1000.0f, vyr__get_graph_first_value(g) * 0.5f + 1.0f)->id;
    Step(2);
    auto drag_node = [&](double by_pixels) {
        const vyr_attribute_node_s* n = FindGraphNode(g, id);
        const float before = n->value;
        const ImVec2 at = Screen(n->frame, n->value);
        Drag(at, ImVec2(at.x, at.y - (float)by_pixels));
        EXPECT_NE(FindGraphNode(g, id)->value, before);
    };
    drag_node(40.0); // pixels up
    EXPECT_EQ(path->nodes.y[0], built_y);

    // Set by its owner, the path follows the edit.
    editor->curves.current_graph->emitter_path = path;
    drag_node(-40.0);
    EXPECT_FLOAT_EQ(path->nodes.y[0], path->points.data[0].y);
}

TEST_F(GraphWindowTest, EditingAGraphTheGpuReadsMarksTheLookupsForUpload) {
    vyr_graph_s* g = Open(vyr_graph_overtime_intensity);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(vyr__is_gpu_graph_type(g->type));
    editor->preview.render.graph_lookups.dirty[0] = editor->preview.render.graph_lookups.dirty[1] = 0;
    const vyr_attribute_node_s* first = vyr__graph_node(g, 0);
    const float before = first->value;
    Drag(Screen(first->frame, first->value), Screen(first->frame, first->value + 0.3));
    ASSERT_NE(vyr__graph_node(g, 0)->value, before);
    EXPECT_TRUE(editor->preview.render.graph_lookups.dirty[0]);
    EXPECT_TRUE(editor->preview.render.graph_lookups.dirty[1]);
}

// A node dragged on the plot is handed to the edit door once a frame while it moves, the door waiting
// for the preview stage before it writes the node, and once when let go: one entry, one wait, one mark
// and one revision; held still, nothing. A graph the GPU particles read has its lookups marked on the
// frame of each step, whether the preview shows the step (an over-life graph that moves no particle)
// or shows the drag when it is let go (a base graph, the velocity over life).
TEST_F(GraphWindowTest, ANodeDragEntersTheDoorOnceAFrameAndOnceWhenLetGo) {
    const uint32_t types[] = {vyr_graph_base_amount, vyr_graph_overtime_velocity, vyr_graph_overtime_intensity};
    for (const uint32_t type : types) {
        SCOPED_TRACE(type);
        vyr_graph_s* g = Open(type);
        ASSERT_NE(g, nullptr);
        const vyr_attribute_node_s* first = vyr__graph_node(g, 0);
        const ImVec2 at = Screen(first->frame, first->value);
        // Towards the plot's middle, so the value is not held at a limit.
        const float middle = (editor->curves.plot_rect[1] + editor->curves.plot_rect[3]) * 0.5f;
        const float step = at.y > middle ? -5.0f : 5.0f;
        const uint32_t revisions = Revisions();
        gui_driver_queue_mouse_move(driver, at);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        for (int i = 1; i <= 6; i++) gui_driver_queue_mouse_move(driver, ImVec2(at.x, at.y + step * (float)i));
        gui_driver_run_queued(driver);

        // One frame that moves the node.
        const EditDoorCounts before = editor->edits.counts;
        const float value = vyr__graph_node(g, 0)->value;
        editor->preview.render.graph_lookups.dirty[0] = editor->preview.render.graph_lookups.dirty[1] = 0;
        gui_driver_queue_mouse_move(driver, ImVec2(at.x, at.y + step * 8.0f));
        gui_driver_run_queued(driver);
        ASSERT_NE(vyr__graph_node(g, 0)->value, value) << "the frame moved the node";
        const EditDoorCounts moved = editor->edits.counts;
        EXPECT_EQ(moved.door_entries, before.door_entries + 1) << "one entry for the frame's step";
        EXPECT_EQ(moved.stage_waits, before.stage_waits + 1) << "the stage waited for before the node was written";
        EXPECT_EQ(moved.marks, before.marks + 1);
        if (vyr__is_gpu_graph_type(type)) {
            EXPECT_TRUE(editor->preview.render.graph_lookups.dirty[0] && editor->preview.render.graph_lookups.dirty[1])
                << "the graph lookups follow the step on its frame";
        }
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(editor->edits.counts.door_entries, moved.door_entries) << "held still, nothing";

        const EditDoorCounts released = test_kit::ReleaseEntersTheDoorOnce(driver, &editor->edits).released;
        EXPECT_EQ(Revisions(), revisions + 1) << "one revision";
        gui_driver_queue_mouse_move(driver, ImVec2(2, 2));
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(editor->edits.counts.door_entries, released.door_entries) << "nothing after the release";
    }
}

// The loop line dragged is handed to the edit door the same way: a live entry a frame while the length
// (and, with left Ctrl, the graphs' node frames) moves, one entry when let go that records the loop
// length, and the scaled graphs after it. Undo gives back the state before the drag, redo the state after it.
TEST_F(GraphWindowTest, ALoopLineDragEntersTheDoorOnceAFrameAndOnceWhenLetGo) {
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "with Ctrl" : "without Ctrl");
        emitter->common.loop_length = 1000.0f;
        vyr_graph_s* g = Open(vyr_graph_base_amount);
        ASSERT_NE(g, nullptr);
        vyr__insert_graph_node(g, 500.0f, vyr__get_graph_first_value(g));
        // The state before the drag is the history's start.
        DeleteHistory(&editor->history, effect);
        InitialCommit(EditContextOf(editor.get()), effect);
        Step(2);
        const double mid = (editor->curves.plot_limits[2] + editor->curves.plot_limits[3]) * 0.5;
        const ImVec2 at = Screen(1000.0, mid);
        const float pixels_per_step = Screen(1010.0, mid).x - at.x; // two steps of 5
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        gui_driver_queue_mouse_move(driver, at);
        if (ctrl) gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, 0, true);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        for (int i = 1; i <= 4; i++) gui_driver_queue_mouse_move(driver, ImVec2(at.x + pixels_per_step * (float)i, at.y));
        gui_driver_run_queued(driver);
        ASSERT_TRUE(editor->curves.current_graph->loop_dragging);

        // One frame that moves the line.
        const EditDoorCounts before = editor->edits.counts;
        const float length = emitter->common.loop_length;
        gui_driver_queue_mouse_move(driver, ImVec2(at.x + pixels_per_step * 8.0f, at.y));
        gui_driver_run_queued(driver);
        ASSERT_NE(emitter->common.loop_length, length) << "the frame moved the line";
        const EditDoorCounts moved = editor->edits.counts;
        EXPECT_EQ(moved.door_entries, before.door_entries + 1) << "one entry for the frame's step";
        EXPECT_EQ(moved.stage_waits, before.stage_waits + 1) << "the stage waited for before the length was written";
        EXPECT_EQ(moved.marks, before.marks + 1);
        const float ratio = emitter->common.loop_length / 1000.0f;
        EXPECT_FLOAT_EQ(FindGraphNode(g, vyr__graph_node(g, 1)->id)->frame, ctrl ? 500.0f * ratio : 500.0f);
        EXPECT_EQ(Revisions(), revisions) << "nothing recorded while held";
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(editor->edits.counts.door_entries, moved.door_entries) << "held still, nothing";

        const EditDoorCounts released = test_kit::ReleaseEntersTheDoorOnce(driver, &editor->edits).released;
        ASSERT_EQ(Revisions(), revisions + (ctrl ? 2u : 1u));
        if (ctrl) gui_driver_queue_key(driver, GLFW_KEY_LEFT_CONTROL, 0, false);
        gui_driver_queue_mouse_move(driver, ImVec2(2, 2));
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(editor->edits.counts.door_entries, released.door_entries) << "nothing after the release";

        const uint64_t hash_after = HashEffectState(effect);
        for (uint32_t i = Revisions(); i > revisions; i--) ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(HashEffectState(effect), hash_before) << "undo gives back the state before the drag";
        EXPECT_EQ(emitter->common.loop_length, 1000.0f);
        for (uint32_t i = revisions; i < revisions + (ctrl ? 2u : 1u); i++) ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(HashEffectState(effect), hash_after) << "redo gives back the state after it";
        Step(2);
    }
}

// While the Graphs window is hovered it asks the viewport for the widget of the shown graph, on top
// of what the rows asked for earlier in the frame (the interface frame alone clears the requests):
// the emission direction, the emitter area, or the force whose wave graph is shown.
TEST_F(GraphWindowTest, HoveringTheWindowAsksTheViewportForTheShownGraphsWidget) {
    vyr_force_s* wind = vyr__add_emitter_force(emitter, vyr_force_wind);
    vyr_force_s* attract = vyr__add_emitter_force(emitter, vyr_force_attract);
    ASSERT_TRUE(wind && attract);
    ASSERT_NE(attract->wave_list, VYR_NONE);
    const uint32_t attract_wave = attract->wave_list;
    const int32_t attract_index = (int32_t)(attract - vyr__get_particle_emitter_properties(emitter)->forces);
    Gizmos* gizmos = &editor->gizmos;
    bool row_asked_for_area = false;
    draw = [&] {
        // What the interface frame clears and a row then asks for, before the window is drawn.
        gizmos->hints.show_emission_direction_widget = false;
        gizmos->hints.show_emitter_area_widget = row_asked_for_area;
        gizmos->hints.active_force_index = kNoForce;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 600));
        DrawPane(editor.get(), Pane_Graphs);
    };
    auto hover = [&](bool inside) {
        gui_driver_queue_mouse_move(driver, inside ? ImVec2(500, 300) : ImVec2(1100, 700), 2);
        gui_driver_run_queued(driver);
    };
    ASSERT_NE(Open(vyr_graph_property_emission_pitch), nullptr);
    hover(true);
    EXPECT_TRUE(gizmos->hints.show_emission_direction_widget);
    EXPECT_FALSE(gizmos->hints.show_emitter_area_widget);
    row_asked_for_area = true;
    Step(1);
    EXPECT_TRUE(gizmos->hints.show_emitter_area_widget) << "a row's request is kept";
    row_asked_for_area = false;
    hover(false);
    EXPECT_FALSE(gizmos->hints.show_emission_direction_widget);

    ASSERT_NE(Open(vyr_graph_property_arc_offset), nullptr);
    hover(true);
    EXPECT_TRUE(gizmos->hints.show_emitter_area_widget);
    EXPECT_FALSE(gizmos->hints.show_emission_direction_widget);
    EXPECT_EQ(gizmos->hints.active_force_index, kNoForce);

    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_force_wave, attract_wave, false));
    hover(true);
    EXPECT_EQ(gizmos->hints.active_force_index, attract_index) << "the attract force's wave is shown";
    EXPECT_FALSE(gizmos->hints.show_emitter_area_widget);
    hover(false);
    EXPECT_EQ(gizmos->hints.active_force_index, kNoForce);
    // A wave list that none of the emitter's forces uses shows no force.
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_force_wave, vyr__add_library_graphs(library, vyr_type_force), false));
    hover(true);
    EXPECT_EQ(gizmos->hints.active_force_index, kNoForce);
}

// Shift-clicks mark nodes for "Delete Selected Nodes" and unmark them; a plain click empties the
// marks; the first node is never marked; the menu deletes the marked nodes as one revision.
TEST_F(GraphWindowTest, ShiftClicksMarkNodesThatTheMenuDeletesTogether) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    const float y = vyr__get_graph_first_value(g) * 0.5f + 1.0f;
    const uint32_t a = vyr__insert_graph_node(g, 1000.0f, y)->id;
    const uint32_t b = vyr__insert_graph_node(g, 2000.0f, y)->id;
    const uint32_t first = vyr__graph_node(g, 0)->id;
    const uint32_t nodes = vyr__graph_node_count(g);
    Step(2);
    vyr_vector_t<uint32_t>& marked = editor->curves.current_graph->node_selection;
    auto click = [&](uint32_t id, bool shift) {
        const vyr_attribute_node_s* n = FindGraphNode(g, id);
        const ImVec2 at = Screen(n->frame, n->value);
        gui_driver_queue_mouse_move(driver, at);
        gui_driver_queue_wait(driver, 1);
        if (shift) gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, true);
        gui_driver_queue_click(driver, ImGuiMouseButton_Left);
        if (shift) gui_driver_queue_key(driver, GLFW_KEY_LEFT_SHIFT, 0, false);
        gui_driver_queue_mouse_move(driver, ImVec2(2, 2));
        gui_driver_queue_wait(driver, 1);
        gui_driver_run_queued(driver);
    };
    click(a, true);
    click(b, true);
    click(first, true);
    ASSERT_EQ(marked.size, 2u);
    EXPECT_EQ(marked.data[0], a);
    EXPECT_EQ(marked.data[1], b);
    click(a, true); // unmarked
    ASSERT_EQ(marked.size, 1u);
    EXPECT_EQ(marked.data[0], b);
    click(a, false); // a plain click empties the marks
    EXPECT_EQ(marked.size, 0u);

    click(a, true);
    click(b, true);
    const uint32_t revisions = Revisions();
    RightClick(Screen(3000.0, y));
    ClickItem("Delete Selected Nodes");
    EXPECT_EQ(vyr__graph_node_count(g), nodes - 2);
    EXPECT_EQ(FindGraphNode(g, a), nullptr);
    EXPECT_EQ(FindGraphNode(g, b), nullptr);
    EXPECT_EQ(marked.size, 0u);
    EXPECT_EQ(Revisions(), revisions + 1);
}

} // namespace

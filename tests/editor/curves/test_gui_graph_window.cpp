// The Graphs window through the GUI test driver: a graph edited end to end (a node added from the
// context menu, dragged, curved, its handle dragged, deleted), each edit one revision that undo
// takes back, the sampled value following the dragged node; item ids that never collide; the first
// and last nodes' rules; groups switched with X, Y and Z; a graph whose descriptor goes closes.
#include <GLFW/glfw3.h>
#include <math.h>
#include <string.h>

#include <set>
#include <string>

#include "editor/graph_window_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::GraphWindowTest;

TEST_F(GraphWindowTest, NothingOpenShowsTheHint) {
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Select a graph to edit"));
}

TEST_F(GraphWindowTest, AGraphIsEditedEndToEndAndEveryEditIsOneRevision) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->flags & VYR_GRAPH_MULTI_NODE);
    const uint32_t nodes = vyr__graph_node_count(g);
    const uint64_t start_hash = HashEffectState(effect);

    // Add a node where the menu opened.
    const double x = 1000.0, y = vyr__get_graph_first_value(g) * 0.5 + 1.0;
    RightClick(Screen(x, y));
    ClickItem("Add Node");
    ASSERT_EQ(vyr__graph_node_count(g), nodes + 1);
    uint32_t revisions = Revisions();
    EXPECT_NE(LastText().find("Added node to"), std::string::npos) << LastText();
    vyr_attribute_node_s* added = nullptr;
    for (uint32_t i = 0; i < vyr__graph_node_count(g); ++i)
        if (fabsf(vyr__graph_node(g, i)->frame - 1000.0f) < 50.0f) added = vyr__graph_node(g, i);
    ASSERT_NE(added, nullptr);
    const uint32_t id = added->id;
    const uint64_t added_hash = HashEffectState(effect);

    // Drag it: the sampled value at its old frame follows, the frame lands on a step of 5.
    const float probe = added->frame;
    const float sampled = vyr__sample_multi_node_graph(g, probe, 0.0);
    Drag(Screen(added->frame, added->value), Screen(added->frame + 400.0, added->value + 2.0));
    added = nullptr;
    for (uint32_t i = 0; i < vyr__graph_node_count(g); ++i)
        if (vyr__graph_node(g, i)->id == id) added = vyr__graph_node(g, i);
    ASSERT_NE(added, nullptr);
    EXPECT_GT(added->frame, 1200.0f);
    EXPECT_EQ(fmodf(added->frame, 5.0f), 0.0f);
    EXPECT_NE(vyr__sample_multi_node_graph(g, probe, 0.0), sampled);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("node changed to"), std::string::npos) << LastText();
    revisions = Revisions();

    // Curve it from the menu: its handles appear; then drag its left handle.
    RightClick(Screen(added->frame, added->value));
    ClickItem("Curve");
    EXPECT_TRUE(added->flags & VYR_NODE_CURVED);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("curve was toggled on"), std::string::npos) << LastText();
    revisions = Revisions();
    gui_driver_queue_mouse_move(driver, ImVec2(500, 20)); // a click away closes the menu
    gui_driver_queue_click(driver);
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);
    ASSERT_EQ(gui_driver_open_popup_count(driver), 0);
    const float left_y = added->left_y;
    Drag(Screen(added->left_x, added->left_y), Screen(added->left_x - 50.0, added->left_y + 300.0));
    EXPECT_NE(added->left_y, left_y);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("left curve changed"), std::string::npos) << LastText();
    revisions = Revisions();

    // Delete it.
    RightClick(Screen(added->frame, added->value));
    ClickItem("Delete Node");
    EXPECT_EQ(vyr__graph_node_count(g), nodes);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("was deleted"), std::string::npos) << LastText();

    // Undo walks back through every edit to the node as it was added, then to the start.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect)); // delete, handle, curve, drag
    EXPECT_EQ(HashEffectState(effect), added_hash);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), start_hash);
}

TEST_F(GraphWindowTest, AClickOnANodeRecordsNothingAndTheFirstNodeHasNoDelete) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    const vyr_attribute_node_s first = *vyr__graph_node(g, 0);
    const uint32_t revisions = Revisions();
    const ImVec2 at = Screen(first.frame, first.value);
    gui_driver_queue_mouse_move(driver, at);
    gui_driver_queue_click(driver);
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);
    EXPECT_EQ(Revisions(), revisions);
    EXPECT_EQ(vyr__graph_node(g, 0)->value, first.value);

    RightClick(at);
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Value Axis"}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Delete Node"}));
    // The only node is also the last: nothing to match it to.
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Match to Start Node##match_end_start_nodes"}));
}

TEST_F(GraphWindowTest, OnlyTheLastNodeMatchesTheStartNodeAndTheTypedValueMovesANode) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    vyr__insert_graph_node(g, 1000.0f, 900.0f);
    vyr__insert_graph_node(g, 2000.0f, 1500.0f);
    Step(2);
    const float first = vyr__get_graph_first_value(g);
    const vyr_attribute_node_s middle = *vyr__graph_node(g, 1);
    RightClick(Screen(middle.frame, middle.value));
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Delete Node"}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Match to Start Node##match_end_start_nodes"}));
    // Typing a value moves the node at its buffered time: one revision of kind "node changed".
    uint32_t revisions = Revisions();
    ASSERT_TRUE(gui_driver_type(driver, {nullptr, "Value Axis"}, "1200")) << gui_driver_last_error(driver);
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    EXPECT_FLOAT_EQ(vyr__graph_node(g, 1)->value, 1200.0f);
    EXPECT_EQ(vyr__graph_node(g, 1)->frame, middle.frame);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("node changed to"), std::string::npos) << LastText();
    gui_driver_press_key(driver, GLFW_KEY_ESCAPE);
    gui_driver_queue_mouse_move(driver, ImVec2(500, 20));
    gui_driver_queue_click(driver);
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);

    const vyr_attribute_node_s last = *vyr__get_graph_last_node(g);
    RightClick(Screen(last.frame, last.value));
    revisions = Revisions();
    ClickItem("Match to Start Node##match_end_start_nodes");
    EXPECT_EQ(vyr__get_graph_last_node(g)->value, first);
    EXPECT_EQ(vyr__get_graph_last_node(g)->frame, last.frame);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("matched to start node"), std::string::npos) << LastText();
}

TEST_F(GraphWindowTest, TheNearestGraphTypeFollowsTheEmissionTypeAndUniformSizes) {
    struct Case {
        uint32_t type, emission, flags, nearest;
    };
    const Case cases[] = {
        {vyr_graph_property_emitter_width, vyr_emission_line, 0, vyr_graph_property_emitter_height},
        {vyr_graph_property_emitter_width, vyr_emission_point, 0, vyr_graph_none},
        {vyr_graph_property_emitter_depth, vyr_emission_user, 0, vyr_graph_none},
        {vyr_graph_property_emitter_depth, vyr_emission_area, 0, vyr_graph_property_emitter_depth},
        {vyr_graph_base_height, vyr_emission_point, VYR_PROPERTY_BASE_UNIFORM_SIZE, vyr_graph_base_width},
        {vyr_graph_base_height, vyr_emission_point, 0, vyr_graph_base_height},
        {vyr_graph_variation_height, vyr_emission_point, VYR_PROPERTY_BASE_UNIFORM_SIZE, vyr_graph_variation_width},
        {vyr_graph_overtime_height, vyr_emission_point, VYR_PROPERTY_LIFETIME_UNIFORM_SIZE, vyr_graph_overtime_width},
        {vyr_graph_transform_pitch, vyr_emission_point, 0, vyr_graph_transform_pitch},
        {vyr_graph_property_emission_yaw, vyr_emission_point, 0, vyr_graph_property_emission_yaw},
        {vyr_graph_base_amount, vyr_emission_point, 0, vyr_graph_none},
    };
    for (const Case& c : cases) {
        vyr__get_shared_emitter_properties(emitter)->emission_type = c.emission;
        emitter->common.property_flags = c.flags;
        EXPECT_EQ(GetNearestGraphType(c.type, emitter), c.nearest) << c.type << " with emission " << c.emission;
    }
}

TEST_F(GraphWindowTest, NodeHandleAndLineIdsNeverCollide) {
    vyr_graph_s* g = Open(vyr_graph_base_amount);
    ASSERT_NE(g, nullptr);
    // Node ids on both sides of the old arithmetic's limits, all of them curved.
    g->node_id_counter = 9998;
    for (int i = 1; i <= 6; ++i) {
        vyr_attribute_node_s* node = vyr__insert_graph_node(g, 500.0f * i, 1.0f);
        ASSERT_NE(node, nullptr);
        node->flags |= VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    }
    g->node_id_counter = 19998;
    vyr__insert_graph_node(g, 4000.0f, 2.0f)->flags |= VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    vyr__set_node_curve_frames(g);
    emitter->common.loop_length = 3000.0f;
    Step(2);
    int count = 0;
    const gui_driver_item* items = gui_driver_items(driver, &count);
    std::set<ImGuiID> ids;
    int tools = 0;
    for (int i = 0; i < count; ++i) {
        if (!strstr(items[i].window_name, "###graphs1") || items[i].id == 0) continue;
        EXPECT_TRUE(ids.insert(items[i].id).second) << "item " << i << " shares its id";
        ++tools;
    }
    // Every node, both handles of every curved node and the loop line took the mouse as items.
    EXPECT_GE(tools, (int)vyr__graph_node_count(g) + 2 * 7 + 1);
}

TEST_F(GraphWindowTest, GroupsOpenTheirThreeGraphsAndSwitchWithTheAxisButtons) {
    Open(vyr_graph_property_emitter_height);
    OpenGraph* slot = editor->curves.current_graph;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->id_count, 3u);
    EXPECT_EQ(slot->shown_id, 1u);
    ClickItem("X");
    slot = editor->curves.current_graph;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->graph_type, (uint32_t)vyr_graph_property_emitter_width);
    EXPECT_EQ(slot->shown_id, 0u);
    EXPECT_EQ(slot->graph_ids[2].type, (uint32_t)vyr_graph_property_emitter_depth);
}

TEST_F(GraphWindowTest, AGraphWhoseDescriptorIsDeletedOrUndoneClosesSafely) {
    vyr_effect_descriptor_s* second = effect->children.data[1];
    ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, second, vyr_graph_base_amount,
                                vyr__get_effect_graph_index_by_type(second, vyr_graph_base_amount), false));
    Step(2);
    ASSERT_NE(editor->curves.current_graph, nullptr);
    ForgetDescriptors(EditContextOf(editor.get()), second); // what every path that frees a descriptor calls first
    Step(2);
    EXPECT_EQ(editor->curves.current_graph, nullptr);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Select a graph to edit"));

    // A slot whose descriptor pointer was kept while its graph list went closes on the next frame.
    Open(vyr_graph_base_amount);
    editor->curves.current_graph->graph_ids[0].list_slot = 0xFFFFFu;
    editor->curves.current_graph->shown_id = 0;
    Step(2);
    EXPECT_EQ(editor->curves.current_graph, nullptr);
}

} // namespace

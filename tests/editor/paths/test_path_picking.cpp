// Path node picking as tables of clicks: single clicks, clicking the selected node again (the
// node behind it), Shift ranges from an anchor in both directions, Shift over a range without an
// anchor, Ctrl pivots in the rotate mode (and not outside the selection or in the translate mode),
// clicks into empty space, a hovered gizmo, a held click, and picking switched off.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "paths/path_picking.h"

namespace {

using namespace vyr_editor;

// Eight nodes along x at z = 0 (node i at x = i), except node 5, which sits right behind node 2.
std::unique_ptr<PathPreviewNodes> line_of_nodes() {
    auto nodes = std::make_unique<PathPreviewNodes>();
    for (int i = 0; i < 8; i++) nodes->preview.x[i] = (float)i, nodes->preview.y[i] = 0, nodes->preview.z[i] = 0;
    nodes->preview.x[5] = 2, nodes->preview.z[5] = -1;
    nodes->preview.count = 8;
    return nodes;
}

struct click {
    float x;            // the ray runs along -z through (x, 0); x < 0 is empty space
    bool shift = false, ctrl = false;
    int32_t mode = path_transform_translate;
    bool transform_open = true;
};

path_pick_frame_t frame_of(const click& c) {
    path_pick_frame_t f = {};
    f.shown = true;
    f.node_count = 8;
    f.ray_origin = {c.x, 0, 10};
    f.ray_direction = {0, 0, -1};
    f.camera_position = {0, 0, 10}; // threshold 0.1
    f.preview_hovered = f.pressed = true;
    f.shift_down = c.shift, f.ctrl_down = c.ctrl;
    f.transform_mode = c.mode;
    f.transform_open = c.transform_open;
    return f;
}

TEST(PathPicking, ClicksAsATable) {
    const auto nodes = line_of_nodes();
    struct {
        const char* name;
        int32_t start, end; // the selection before
        std::vector<click> clicks;
        int32_t expected_start, expected_end, anchor, pivot;
        path_pick_event last;
    } cases[] = {
        {"single click", -1, -1, {{3}}, 3, 3, -1, -1, path_pick_selection},
        {"the selected node again: the one behind", 2, 2, {{2}}, 5, 5, -1, -1, path_pick_selection},
        {"again with nothing behind: stays", 3, 3, {{3}}, 3, 3, -1, -1, path_pick_selection},
        {"shift: a range from the selected node", 2, 2, {{6, true}}, 2, 6, 2, -1, path_pick_selection},
        {"shift both ways keeps the anchor", 2, 2, {{6, true}, {0, true}}, 0, 2, 2, -1, path_pick_selection},
        {"shift over a range without an anchor", 1, 4, {{6, true}}, 6, 6, -1, -1, path_pick_selection},
        {"shift on the far end again: the node behind it", 3, 3, {{2, true}, {2, true}}, 3, 5, 3, -1, path_pick_selection},
        {"ctrl in rotate inside the selection: pivot", 1, 4, {{3, false, true, path_transform_rotate}}, 1, 4, -1, 3, path_pick_pivot},
        {"ctrl in scale inside the selection: pivot", 1, 4, {{2, false, true, path_transform_scale}}, 1, 4, -1, 2, path_pick_pivot},
        {"ctrl in rotate outside the selection: selects", 1, 4, {{6, false, true, path_transform_rotate}}, 6, 6, -1, -1, path_pick_selection},
        {"ctrl in translate: selects", 1, 4, {{3, false, true, path_transform_translate}}, 3, 3, -1, -1, path_pick_selection},
        {"ctrl with the Transform section closed: selects", 1, 4, {{3, false, true, path_transform_rotate, false}}, 3, 3, -1, -1,
         path_pick_selection},
        {"empty space clears", 1, 4, {{-3}}, -1, -1, -1, -1, path_pick_cleared},
    };
    for (const auto& c : cases) {
        PathNodePicking p;
        p.selection_start = c.start, p.selection_end = c.end;
        path_pick_event event = path_pick_none;
        for (const click& k : c.clicks) {
            event = StepPathNodePicking(&p, nodes.get(), frame_of(k));
            p.click_held = false; // the button is released between clicks
        }
        EXPECT_EQ(event, c.last) << c.name;
        EXPECT_EQ(p.selection_start, c.expected_start) << c.name;
        EXPECT_EQ(p.selection_end, c.expected_end) << c.name;
        EXPECT_EQ(p.shift_anchor, c.anchor) << c.name;
        EXPECT_EQ(p.pivot_node, c.pivot) << c.name;
        if (c.last != path_pick_cleared) { EXPECT_TRUE(p.generator_refresh) << c.name; }
    }
}

TEST(PathPicking, HoverHeldClicksGizmosAndSwitchingOff) {
    const auto nodes = line_of_nodes();
    PathNodePicking p;
    path_pick_frame_t f = frame_of({4});
    f.pressed = false;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_none);
    EXPECT_EQ(p.hovered_node, 4);

    // A click while the last node click is held does nothing.
    p.selection_start = p.selection_end = 1;
    p.click_held = true;
    f.pressed = true;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_none);
    EXPECT_EQ(p.selection_start, 1);

    // Over a gizmo part no node hovers, and a click into the gizmo keeps the selection.
    p.click_held = false;
    f.gizmo_hovered = f.emitter_gizmo_hovered = true;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_none);
    EXPECT_EQ(p.hovered_node, -1);
    EXPECT_EQ(p.selection_start, 1);

    // While another drag goes on the hover is cleared and the selection stays.
    f = frame_of({4});
    f.other_drag = true;
    p.hovered_node = 4;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_none);
    EXPECT_EQ(p.hovered_node, -1);
    EXPECT_EQ(p.selection_start, 1);

    // Picking switched off (no outlines and no path editing) clears the selection at once.
    f = frame_of({4});
    f.shown = false;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_cleared);
    EXPECT_EQ(p.selection_start, -1);
    EXPECT_EQ(p.selection_end, -1);

    // A path of three nodes picks nothing.
    f = frame_of({1});
    f.node_count = 3;
    EXPECT_EQ(StepPathNodePicking(&p, nodes.get(), f), path_pick_none);
    EXPECT_EQ(p.selection_start, -1);
}

} // namespace

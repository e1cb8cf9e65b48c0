// The curve editor's pure parts: easing, snapping, preset shapes and their heights, graph
// compatibility, scaling to a loop length, the saved plot's screen mapping.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "curves/curves.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;

// Checks the curve editor's functions against values worked out by hand. Tests that need a graph
// fill the fixture's single one through Make, call the function under test and read the nodes or
// the result back; the easing and height tests use no graph, and the plot test writes straight
// into the editor's own curves record. The graph lives inside the base fixture's span: it is set
// up after the base and freed before it. Make can be called repeatedly within a test, since each
// call starts the graph afresh.
class CurveMathTest : public test_kit::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        vyr__init_graph(&graph, VYR_GRAPH_BUCKET_SIZE);
    }
    void TearDown() override {
        // Freed before the base tears down, the reverse of SetUp, so the graph never outlives what
        // the base fixture set up.
        vyr__free_graph(&graph);
        EditorTest::TearDown();
    }
    // A graph of `type` with `preset` and the nodes (frame, value) given.
    void Make(uint32_t type, uint32_t preset, std::initializer_list<std::pair<float, float>> nodes, bool multi = true) {
        // Clears the nodes left by an earlier Make; without it the node counts the tests compare
        // would add up from call to call.
        vyr__reset_graph_nodes(&graph, 0.0f, preset, false);
        graph.type = type;
        graph.preset = preset;
        // Assigned rather than or-ed, so no flag of an earlier Make carries over into a two-node
        // graph.
        graph.flags = multi ? VYR_GRAPH_MULTI_NODE : 0;
        // Nodes go in as listed, so callers give their frames in ascending order.
        for (const auto& node : nodes) vyr__append_graph_node_values(&graph, node.first, node.second, 0, 0, 0, 0, 0);
    }
    vyr_graph_s graph = {};
};

TEST_F(CurveMathTest, EasingsMatchTheirFormulas) {
    struct Case {
        uint32_t easing;
        double t, value;
    };
    // Worked values: in-out cubic at 0.25 is 4 * 0.25^3 = 0.0625, and at 0.75 its mirror, 1 -
    // 0.0625. Smoothstep at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625. Out-in is built from
    // squares: 0.5 * (1 - 0.5^2) = 0.375. The easing 99 is no known one and gives t back
    // unchanged.
    const Case cases[] = {
        {vyr_easing_constant, 0.7, 0.0},       {vyr_easing_in_cubic, 0.5, 0.125},       {vyr_easing_out_cubic, 0.5, 0.875},
        {vyr_easing_in_out_cubic, 0.25, 0.0625}, {vyr_easing_in_out_cubic, 0.75, 0.9375}, {vyr_easing_linear, 0.3, 0.3},
        {vyr_easing_smoothstep, 0.5, 0.5},     {vyr_easing_smoothstep, 0.25, 0.15625},  {vyr_easing_out_in, 0.25, 0.375},
        {vyr_easing_out_in, 0.75, 0.625},      {99, 0.4, 0.4},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(GetEasingValue(c.easing, c.t), c.value) << c.easing << " at " << c.t;
}

TEST_F(CurveMathTest, DraggedNodesSnapByTheirGraph) {
    Make(vyr_graph_base_amount, 9, {{0, 1}});
    EXPECT_EQ(SnapNodeFrame(&graph, 1237.4f, false), 1235.0f); // a multi-node graph: steps of 5
    EXPECT_EQ(SnapNodeFrame(&graph, 1237.4f, true), 1237.4f);  // left Ctrl: free
    Make(vyr_graph_overtime_intensity, 19, {{0, 1}, {1, 1}}, false);
    EXPECT_EQ(SnapNodeFrame(&graph, 0.4321f, false), 0.4321f); // a two-node graph never snaps its frames
    Make(vyr_graph_overtime_blendfactor, 19, {{0, 1}});
    // The free flag lifts only the snapping; the limit at frame 1 still holds for a graph over a
    // lifetime.
    EXPECT_EQ(SnapNodeFrame(&graph, 1.7f, true), 1.0f); // never beyond frame 1

    Make(vyr_graph_base_amount, 9, {{0, 1}});
    // Rounds to the nearest step: 0.4567 is 45.67 steps of 0.01, which becomes 46.
    EXPECT_FLOAT_EQ(SnapNodeValue(&graph, 0.4567f, 0.012), 0.46f);  // 10 pixels cover about 0.012: a step of 0.01
    EXPECT_FLOAT_EQ(SnapNodeValue(&graph, 1234.0f, 80.0), 1200.0f); // a step of 100
    EXPECT_EQ(SnapNodeValue(&graph, 0.4567f, 1e-20), 0.4567f);      // a span below double precision: unsnapped
    Make(vyr_graph_base_pitch_spin, 1, {{0, 1}});
    // Makes sure the type takes the angle path, or the next check would say nothing about angles.
    ASSERT_TRUE(vyr__is_angle_graph(&graph));
    // The graph holds radians but snaps to round degrees: 50 becomes 45. A decimal step of 0.01
    // radians would have left it near 50. The tolerance covers the conversion there and back.
    EXPECT_NEAR(vyr_RadiansToDegrees(SnapNodeValue(&graph, vyr_DegreesToRadians(50.0f), 0.01)), 45.0f, 1e-3f);
}

TEST_F(CurveMathTest, TheBellCurveSpansItsPresetsRange) {
    uint32_t unit = VYR_GRAPH_PRESET_COUNT; // a preset whose maximum is frame 1 and value 1
    // The count doubles as "not found", and the loop stops at the first match because its
    // condition asks for that value.
    for (uint32_t p = 0; p < VYR_GRAPH_PRESET_COUNT && unit == VYR_GRAPH_PRESET_COUNT; ++p)
        if (vyr__get_max_graph_values(p).x == 1.0f && vyr__get_max_graph_values(p).y == 1.0f) unit = p;
    ASSERT_LT(unit, (uint32_t)VYR_GRAPH_PRESET_COUNT);
    Make(vyr_graph_overtime_intensity, unit, {{0, 1}});
    MakeGraphPreset(&graph, PresetGraph_BellCurve, 0.0f);
    ASSERT_EQ(vyr__graph_node_count(&graph), 3u);
    // With a maximum of 1 by 1 the curve rises from 0 to the full height at half the width and
    // falls back to 0.
    const float frames[] = {0.0f, 0.5f, 1.0f}, values[] = {0.0f, 1.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(vyr__graph_node(&graph, i)->frame, frames[i]);
        EXPECT_FLOAT_EQ(vyr__graph_node(&graph, i)->value, values[i]);
        EXPECT_TRUE(vyr__graph_node(&graph, i)->flags & VYR_NODE_CURVES_INITIALISED);
    }
}

TEST_F(CurveMathTest, EveryPresetShapeStartsAtFrameZeroAndEndsAtTheWidth) {
    for (const PresetGraphEntry& entry : kPresetGraphs) {
        // Refilled for each shape, because the call below replaces the nodes and the next shape
        // must not start from them.
        Make(vyr_graph_overtime_intensity, 19, {{0, 1}});
        MakeGraphPreset(&graph, entry.value, 0.0f);
        // Stops before the first and last nodes are read if a shape made too few.
        ASSERT_GE(vyr__graph_node_count(&graph), 2u) << entry.label;
        EXPECT_EQ(vyr__graph_node(&graph, 0)->frame, 0.0f) << entry.label;
        EXPECT_EQ(vyr__get_graph_last_node(&graph)->frame, 1.0f) << entry.label;
        // Each node's stored index must equal its position in the graph.
        for (uint32_t i = 0; i < vyr__graph_node_count(&graph); ++i) EXPECT_EQ(vyr__graph_node(&graph, i)->index, i) << entry.label;
    }
    // Value 0 only renumbers.
    Make(vyr_graph_overtime_intensity, 19, {{0, 0.25f}, {0.5f, 0.75f}});
    MakeGraphPreset(&graph, PresetGraph_None, 0.0f);
    EXPECT_EQ(vyr__graph_node_count(&graph), 2u);
    EXPECT_EQ(vyr__graph_node(&graph, 1)->value, 0.75f);
}

TEST_F(CurveMathTest, PresetHeightsFollowTheMaximumValue) {
    struct Case {
        float max_value, height_3d, height, step;
    };
    const float two_pi = vyr_DegreesToRadians(360.0f);
    // The three results vary independently: 4000 gives a height of 0.25 in 3D but 500 otherwise,
    // while 1080 and 2000 share a full turn as height yet step by 1 and by a full turn.
    const Case cases[] = {{1.0f, 1, 1, 0.01f},      {20.0f, 1, 1, 0.01f},     {100000.0f, 1000, 1000, 1}, {1080.0f, two_pi, two_pi, 1},
                          {4000.0f, 0.25f, 500, 1}, {2500.0f, 2.5f, 50, 1},   {2000.0f, two_pi, two_pi, two_pi},
                          {5000.0f, 250, 250, 1},   {200.0f, 30, 30, 1},      {777.0f, 1, 1, 1}};
    for (const Case& c : cases) {
        const vyr_vec2_t max = {1.0f, c.max_value};
        EXPECT_FLOAT_EQ(GetMaxPresetValue3d(max), c.height_3d) << c.max_value;
        EXPECT_FLOAT_EQ(GetMaxPresetValue(max), c.height) << c.max_value;
        EXPECT_FLOAT_EQ(GetIncrements(max), c.step) << c.max_value;
    }
    // The width is held between 1 and 5000.
    EXPECT_EQ(GetMaxPresetFrame({0.5f, 1}), 1.0f);
    EXPECT_EQ(GetMaxPresetFrame({3000.0f, 1}), 3000.0f);
    EXPECT_EQ(GetMaxPresetFrame({9000.0f, 1}), 5000.0f);
    // NaN compares false with both limits, so plain comparisons could let it through; it must come
    // out as 1.
    EXPECT_EQ(GetMaxPresetFrame({NAN, 1}), 1.0f);
}

TEST_F(CurveMathTest, CompatibilityFollowsTheClassesOfGraphTypes) {
    struct Case {
        uint32_t a, b;
        bool compatible;
    };
    const Case cases[] = {
        {vyr_graph_overtime_velocity_adjuster, vyr_graph_overtime_velocity_adjuster, true},
        {vyr_graph_base_pitch_spin, vyr_graph_global_width, false},  // an angle graph and a global percentage
        {vyr_graph_global_width, vyr_graph_global_amount, true},     // two global percentages
        {vyr_graph_overtime_width, vyr_graph_overtime_intensity, true},
        {vyr_graph_overtime_direction, vyr_graph_overtime_direction, true},
        {vyr_graph_overtime_direction, vyr_graph_overtime_width, false},
        {vyr_graph_base_amount, vyr_graph_base_life, true},          // neither percentages nor angles
        {vyr_graph_base_amount, vyr_graph_overtime_width, false},
    };
    vyr_graph_s other = {};
    for (const Case& c : cases) {
        // Only the types change between rows, so the answer has to come from them alone.
        graph.type = c.a;
        other.type = c.b;
        EXPECT_EQ(GraphsAreCompatible(&graph, &other), c.compatible) << c.a << " and " << c.b;
    }
}

TEST_F(CurveMathTest, ScalingToTheLoopLengthNeedsALastFrameAboveZero) {
    Make(vyr_graph_base_amount, 9, {{0, 1}, {500, 2}, {1000, 3}});
    // The factor is 2000 / 1000 = 2, applied to every node: 0, 500, 1000 become 0, 1000, 2000.
    ASSERT_TRUE(ScaleGraphToLoopLength(&graph, 2000.0f));
    EXPECT_EQ(vyr__graph_node(&graph, 1)->frame, 1000.0f);
    EXPECT_EQ(vyr__get_graph_last_node(&graph)->frame, 2000.0f);
    EXPECT_FALSE(ScaleGraphToLoopLength(&graph, 2000.0f)); // already there: nothing changed

    Make(vyr_graph_base_amount, 9, {{0, 1}});
    EXPECT_FALSE(ScaleGraphToLoopLength(&graph, 2000.0f)); // one node
    Make(vyr_graph_base_amount, 9, {{0, 1}, {0, 2}});
    EXPECT_FALSE(ScaleGraphToLoopLength(&graph, 2000.0f)); // a last node at 0: no finite factor
    // Dividing by a last frame of 0 would give an infinite factor, and 0 times infinity is NaN,
    // which would spoil both frames.
    for (uint32_t i = 0; i < vyr__graph_node_count(&graph); ++i) EXPECT_TRUE(isfinite(vyr__graph_node(&graph, i)->frame));
}

TEST_F(CurveMathTest, TheSavedPlotMapsPointsToPixels) {
    Curves* curves = &editor->curves;
    EXPECT_EQ(GraphPlotToScreen(curves, 5.0, 5.0).x, 0.0f); // nothing drawn yet: the top-left corner
    // Left, top, right, bottom in pixels; the limits below are lowest and highest frame, then
    // lowest and highest value.
    const float rect[4] = {100, 50, 500, 250};
    memcpy(curves->plot_rect, rect, sizeof rect);
    const double limits[4] = {0, 1000, -1, 1};
    memcpy(curves->plot_limits, limits, sizeof limits);
    // Frame 500 is halfway along 0 to 1000: 100 + 0.5 * 400 = 300.
    EXPECT_FLOAT_EQ(GraphPlotToScreen(curves, 500.0, 0.0).x, 300.0f);
    EXPECT_FLOAT_EQ(GraphPlotToScreen(curves, 500.0, 0.0).y, 150.0f);
    // Screen y grows downwards, so the highest value lands on the top edge.
    EXPECT_FLOAT_EQ(GraphPlotToScreen(curves, 1000.0, 1.0).y, 50.0f);
    curves->plot_limits[3] = curves->plot_limits[2]; // a zero value range
    // The frame range is still valid and would give 300, but one empty range sends both
    // coordinates to the rectangle's corner.
    EXPECT_EQ(GraphPlotToScreen(curves, 500.0, 0.0).x, 100.0f);
    EXPECT_EQ(GraphPlotToScreen(curves, 500.0, 0.0).y, 50.0f);
}

} // namespace

// Graph editing: the preset table (ranges, handle limits, drag speeds), clamping nodes and handles,
// handle frames at the thirds of their spans, the curve range test and the bisections that keep the
// overshooting preset's curves in range, node deletion across buckets (never the last node), and a
// randomised run of edits after each of which every invariant of an edited graph holds.

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include <math.h>

#include <set>
#include <string>
#include <vector>

#include "support/vyr/graph_support.h"
#include "vyrelight.h"

namespace {

using GraphEditTest = test_kit::ContextTest;
using test_kit::Frames;
using test_kit::MakeGraph;
using test_kit::Values;

// Nodes meant to bend carry both bits. The initialised bit alone does not make a node curved:
// ClampGraphNodesPutsStraightHandlesOnTheirNode expects such a node to have its handles put back
// on it.
const uint32_t kCurved = VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
// The preset number is also the row index in the table test below, where row 35 has frames 0 to 1
// and values 0 to 1.
const vyr_graph_preset kBell = 35;
// The top of the bell's range with the range test's tolerance, plus a few units in the last place for
// sampling in single precision.
const float kTop = 1.0001f + 1e-6f;

// The noise-envelope bell: (0, 0) and (1, 0) with handles a third in at 4/3.
void AddBell(vyr_graph_s* graph) {
    // With both end values 0 and both handle values 4/3 the cubic is 3t(1-t) * 4/3 = 4t(1-t),
    // which peaks at exactly 1 when t is 0.5. The handles therefore lie above the range while the
    // curve only touches its top.
    vyr__add_graph_node_values(graph, 0.0f, 0.0f, kCurved, 0.0f, 0.0f, 0.33333334f, 1.3333334f);
    vyr__add_graph_node_values(graph, 1.0f, 0.0f, kCurved, 0.6666667f, 1.3333334f, 1.0f, 0.0f);
    graph->flags |= VYR_GRAPH_BEZIER;
}

// Largest and smallest of the curve over `samples` evenly spaced frames across the preset's frames.
std::pair<float, float> SampledRange(const vyr_graph_s* graph, int samples) {
    const float max_frame = vyr__get_max_graph_values(graph->preset).x;
    // Starting at opposite infinities lets the first sample set both ends, whatever the sign of
    // the values.
    float low = INFINITY, high = -INFINITY;
    for (int s = 0; s < samples; s++) {
        // Dividing by samples - 1 puts the first sample on frame 0 and the last on the preset's
        // last frame, so both end nodes are included. At least two samples are needed, since one
        // would divide zero by zero.
        const float v = test_kit::SampleAtFrame(graph, max_frame * (float)s / (float)(samples - 1));
        low = fminf(low, v);
        high = fmaxf(high, v);
    }
    return {low, high};
}

// ------------------------------------------------------------------------------------------------
// Presets
// ------------------------------------------------------------------------------------------------

TEST(GraphPresets, TableOfRangesAndDragSpeeds) {
    struct Row {
        float min_value, max_frame, max_value, frame_speed, value_speed;
    };
    // A row's position is its preset number, so rows must stay in order and a new preset needs its
    // row at the matching place. Fields run minimum value, last frame, maximum value, then the two
    // drag speeds.
    const Row rows[] = {
        {0, 20000, 20, 0.001f, 0.001f},   {1, 20000, 1, 1, 0.1f},           {-20, 20000, 20, 1, 0.1f},
        {-1080, 20000, 1080, 5, 0.1f},    {0, 20000, 360, 5, 0.1f},         {0, 20000, 360, 5, 0.1f},
        {0, 20000, 4000, 5, 1},           {-4000, 20000, 4000, 1, 0.1f},    {0, 20000, 100000, 5, 5},
        {0, 20000, 1000000, 5, 1},        {0, 20000, 10000, 5, 1},          {-10000, 20000, 10000, 5, 1},
        {0, 20000, 20000, 5, 1},          {0, 20000, 10000, 1, 0.1f},       {-2000, 20000, 2000, 5, 1},
        {0, 20000, 2000, 5, 1},           {0, 20000, 22.5f, 0.001f, 0.01f}, {0, 1, 200, 5, 1},
        {0, 1, 20, 0.001f, 0.01f},        {0, 1, 255, 0.001f, 1},           {-20, 1, 20, 0.001f, 0.01f},
        {-20, 1, 20, 0.001f, 0.01f},      {-20, 1, 20, 0.001f, 0.01f},      {-4320, 1, 4320, 0.001f, 0.1f},
        {-1080, 1, 1080, 0.001f, 0.01f},  {0, 1, 1, 0.001f, 0.001f},        {0, 1, 20, 0.05f, 0.05f},
        {0, 1, 20, 0.001f, 0.001f},       {0, 1, 10, 0.001f, 0.001f},       {-4320, 1, 4320, 1, 0.1f},
        {-1000, 1, 1000, 1, 0.1f},        {-1000, 1, 1000, 1, 0.1f},        {0, 1, 1, 1, 0.1f},
        {-100, 1, 100, 0.001f, 0.05f},    {-1, 1, 1, 0.001f, 0.001f},       {0, 1, 1, 0.001f, 0.001f},
        {0, 1, 20, 0.001f, 0.001f},       {-1000, 1, 1000, 1, 0.1f},        {0, 1, 1, 0.001f, 0.001f},
        {0, 1, 1, 0.001f, 0.001f},        {-1000, 1, 1000, 0.001f, 0.001f},
    };
    // What a preset number past the end of the table must give.
    const Row other = {0, 20000, 20, 1, 0.1f};
    // The loop indexes rows by any number below the preset count, so a missing row has to stop the
    // test here rather than be read past the array's end.
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), (size_t)VYR_GRAPH_PRESET_COUNT);
    // There are 41 rows, so presets 41 to 44 run past the table and are compared with the fallback
    // row.
    for (uint32_t preset = 0; preset < 45; preset++) {
        SCOPED_TRACE(preset);
        const Row& row = preset < VYR_GRAPH_PRESET_COUNT ? rows[preset] : other;
        const vyr_vec2_t low = vyr__get_min_graph_values(preset), high = vyr__get_max_graph_values(preset);
        EXPECT_EQ(low.x, 0.0f);
        EXPECT_EQ(low.y, row.min_value);
        EXPECT_EQ(high.x, row.max_frame);
        EXPECT_EQ(high.y, row.max_value);
        // No expected speed is negative, so an output that the call leaves unwritten fails the
        // comparison.
        float frame_speed = -1, value_speed = -1;
        vyr__drag_graph_values(preset, &frame_speed, &value_speed);
        EXPECT_EQ(frame_speed, row.frame_speed);
        EXPECT_EQ(value_speed, row.value_speed);
        // Handle limits equal the range except on the bell preset, the one preset that can overshoot.
        const vyr_vec2_t curve_low = vyr__get_min_graph_curve_values(preset);
        const vyr_vec2_t curve_high = vyr__get_max_graph_curve_values(preset);
        // The bell's nodes are held to 0 to 1 while its handles may go from -1.5 to 2.5. That
        // wider room is what makes a peak at 1 possible, and also what lets a curve leave the
        // range.
        EXPECT_EQ(curve_low.y, preset == kBell ? -1.5f : row.min_value);
        EXPECT_EQ(curve_high.y, preset == kBell ? 2.5f : row.max_value);
        EXPECT_EQ(curve_high.x, row.max_frame);
        EXPECT_EQ(vyr__graph_curves_can_overshoot(preset), preset == kBell);
    }
    float frame_speed, value_speed;
    // These two checks use literal speeds instead of the rows: preset 19 is in the table, and 99
    // is far enough out to take the fallback.
    vyr__drag_graph_values(19, &frame_speed, &value_speed);
    EXPECT_EQ(frame_speed, 0.001f);
    EXPECT_EQ(value_speed, 1.0f);
    vyr__drag_graph_values(99, &frame_speed, &value_speed);
    EXPECT_EQ(frame_speed, 1.0f);
    EXPECT_EQ(value_speed, 0.1f);
}

TEST(GraphPresets, ClampNodeIntoThePresetsRectangle) {
    struct Case {
        vyr_graph_preset preset;
        float frame, value;
        float clamped_frame, clamped_value;
    };
    // Both axes are clamped on their own, so an edit can change one and keep the other: preset 3
    // keeps frame 100 but lifts -2000 to -1080. NaN must come out as the lower bound, not as zero,
    // which the last case shows by expecting -4000 on preset 7.
    const Case cases[] = {
        {0, -5, 30, 0, 20},           {3, 100, -2000, 100, -1080}, {0, 30000, -1, 20000, 0},
        {17, 5, 250, 1, 200},         {1, 10, 0.5f, 10, 1},        {99, 25000, 25, 20000, 20},
        {35, 0.5f, 1.5f, 0.5f, 1},    {0, NAN, NAN, 0, 0},         {2, INFINITY, -INFINITY, 20000, -20},
        {7, -INFINITY, NAN, 0, -4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        vyr_graph_s graph = MakeGraph(c.preset, 0);
        // The node is a local that never joins the graph, so the clamp may depend on the graph's
        // settings but not on neighbours or on the node's position.
        vyr_attribute_node_s node = {};
        node.frame = c.frame;
        node.value = c.value;
        // 1234 lies outside the handle limits of every preset used here except 7, so a clamp that
        // also reached the handles would change it.
        node.left_y = 1234.0f;
        vyr__clamp_node(&graph, &node);
        EXPECT_EQ(node.frame, c.clamped_frame);
        EXPECT_EQ(node.value, c.clamped_value);
        EXPECT_EQ(node.left_y, 1234.0f) << "handles are not touched";
    }
}

// ------------------------------------------------------------------------------------------------
// Handles
// ------------------------------------------------------------------------------------------------

TEST_F(GraphEditTest, HandleFramesStayAtTheirNodeOrAtTheThirds) {
    vyr_graph_s graph = MakeGraph(2, vyr_graph_global_roll_spin);
    // Nodes lie at frames 0, 300 and 600, each with its handles on its own frame. No case below
    // moves a node, so the expected handle frames do not depend on the order of the cases.
    for (int i = 0; i < 3; i++) vyr__add_graph_node_values(&graph, i * 300.0f, (float)i, kCurved, i * 300.0f, 0, i * 300.0f, 0);
    struct Case {
        uint32_t node;
        bool left;
        float asked_frame, asked_value;
        float frame, value;
    };
    // The spans are 300 frames wide, so an inner handle can only land at 200 or 400 for the middle
    // node, 100 for the first and 500 for the last, whatever frame was asked. With control points
    // at the thirds, a cubic's frame grows evenly with its parameter, so a frame maps straight to
    // a point on the curve. The outer handles belong to no span and keep their dragged frame, as
    // long as they stay on their own side of the node.
    const Case cases[] = {
        {0, true, 50, 3, 0, 3},                      // first node's left handle dragged past the node
        {0, true, -40, 3, -40, 3},                   // ... or before it: kept where it was dragged
        {2, false, 450, -2, 600, -2},                // last node's right handle dragged before the node
        {2, false, 900, 25, 900, 20},                // ... or past it; the value is held to the limits
        {1, true, 10, 1, 200, 1},                    // every other handle: two thirds from the previous node
        {1, true, 299, 1, 200, 1},
        {1, false, 310, -30, 400, -20},              // a third toward the next node
        {0, false, 5, 7, 100, 7},
        {2, true, 1000, 0.5f, 500, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << (c.left ? " left" : " right") << " asked " << c.asked_frame);
        // The call takes frame and value by address and overwrites them with what it stored, so
        // they start as copies of the request and are compared with the result afterwards.
        float frame = c.asked_frame, value = c.asked_value;
        vyr_attribute_node_s* node = vyr__graph_node(&graph, c.node);
        vyr__set_node_curve(&graph, node, c.left, &frame, &value);
        EXPECT_FLOAT_EQ(frame, c.frame);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(c.left ? node->left_x : node->right_x, frame) << "written back as stored";
        EXPECT_EQ(c.left ? node->left_y : node->right_y, value);
    }
    vyr__free_graph(&graph);
}

TEST_F(GraphEditTest, ClampGraphNodesPutsStraightHandlesOnTheirNode) {
    vyr_graph_s graph = MakeGraph(25, vyr_graph_overtime_blendfactor);
    // Each of the three nodes gets handles far from where they belong, and each has different
    // flags: none, both, and the initialised bit alone. The first and last count as straight, and
    // only the middle one keeps handles of its own.
    vyr__append_graph_node_values(&graph, 0.0f, 0.5f, 0, -3, 9, 3, -9);
    vyr__append_graph_node_values(&graph, 0.5f, 0.25f, kCurved, 0.1f, 7.0f, 0.9f, -7.0f);
    vyr__append_graph_node_values(&graph, 1.0f, 1.0f, VYR_NODE_CURVES_INITIALISED, 2, 2, 2, 2);
    vyr__graph_node(&graph, 2)->value = 4.0f; // out of range behind the clamp's back
    vyr__clamp_graph_nodes(&graph);
    const vyr_attribute_node_s* a = vyr__graph_node(&graph, 0);
    const vyr_attribute_node_s* b = vyr__graph_node(&graph, 1);
    const vyr_attribute_node_s* c = vyr__graph_node(&graph, 2);
    EXPECT_EQ(a->left_x, 0.0f);
    EXPECT_EQ(a->right_x, 0.0f);
    EXPECT_EQ(a->left_y, 0.5f);
    EXPECT_EQ(a->right_y, 0.5f);
    // The value has to be clamped from 4 to 1 before the straight handles are placed, otherwise
    // they would be left at 4.
    EXPECT_EQ(c->value, 1.0f);
    EXPECT_EQ(c->left_x, 1.0f);
    EXPECT_EQ(c->left_y, 1.0f);
    // The curved node: values into the handle limits (the range, on this preset), frames at the thirds.
    EXPECT_EQ(b->left_y, 1.0f);
    EXPECT_EQ(b->right_y, 0.0f);
    // The node at 0.5 sits between nodes at 0 and 1, so its left handle goes to 0.5 * 2/3 = 0.333
    // and its right one to 0.5 + 0.5 * 1/3 = 0.667. The stored frames 0.1 and 0.9 play no part.
    EXPECT_FLOAT_EQ(b->left_x, 0.5f * 0.6666667f);
    EXPECT_FLOAT_EQ(b->right_x, 0.5f + 0.5f * 0.33333334f);
    vyr__free_graph(&graph);
}

// ------------------------------------------------------------------------------------------------
// Curves kept in range
// ------------------------------------------------------------------------------------------------

TEST(GraphCurves, RangeTestFindsTheTurningPoints) {
    // The graph has no nodes: the four control values are passed in directly, and the graph
    // supplies only the range to test against.
    vyr_graph_s graph = MakeGraph(kBell, vyr_graph_overlength_noise_envelope);
    struct Case {
        float p0, p1, p2, p3;
        bool fits;
    };
    // Control values outside the range do not decide the answer; the curve's turning points do.
    // Equal handles h between zero ends peak at 0.75h, so 1.34 gives 1.005 and fails. Ends of 1
    // with handles of -0.4 dip to 0.25 - 0.3 = -0.05 and fail too. For 0, 2, 1, 1 the turning
    // point is at t = 0.5, with value 0.75 + 0.375 + 0.125 = 1.25. Values that are not finite
    // never fit.
    const Case cases[] = {
        {0, 1.3333334f, 1.3333334f, 0, true}, // the bell peaks at exactly 1
        {0, 1.34f, 1.34f, 0, false},
        {0, 2, 0, 0, true},                   // peaks at 8/9
        {0, 2, 1, 1, false},                  // rises to 1.25
        {0, 0.33333334f, 0.6666667f, 1, true},
        {1, -0.4f, -0.4f, 1, false},
        {1, 1.5f, -0.5f, 0, false},           // rises above 1 early on
        {0.5f, 0.5f, 0.5f, 0.5f, true},
        {0, NAN, 0, 0, false},
        {0, 0, INFINITY, 0, false},
        {1.5f, 1, 1, 1, false},               // an end outside the range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__curve_stays_in_graph_range(&graph, c.p0, c.p1, c.p2, c.p3), c.fits)
            << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3;
    }
}

TEST_F(GraphEditTest, BellPresetStaysInItsRangeOverAThousandSamples) {
    vyr_graph_s graph = MakeGraph(kBell, vyr_graph_overlength_noise_envelope);
    AddBell(&graph);
    std::pair<float, float> range = SampledRange(&graph, 1000);
    // The lower tolerance mirrors kTop: the range test's 0.0001 plus a little for rounding in the
    // samples.
    EXPECT_GE(range.first, -0.0001f - 1e-6f);
    EXPECT_LE(range.second, kTop);
    EXPECT_GT(range.second, 0.99f) << "the bell reaches its top";

    // The cache rebuild keeps it, and so does a flattened or an overdrawn version clamped back.
    vyr__update_lerp_graph(&graph);
    EXPECT_EQ(vyr__graph_node(&graph, 0)->right_y, 1.3333334f) << "a bell that fits is not touched";
    // 2.5 is the bell's own handle limit, so clamping the handles alone would leave both as they
    // are with a peak of 0.75 * 2.5 = 1.875. Only the curve constraint can bring the peak back to
    // 1.
    vyr__graph_node(&graph, 0)->right_y = 2.5f;
    vyr__graph_node(&graph, 1)->left_y = 2.5f;
    vyr__clamp_graph_nodes(&graph);
    range = SampledRange(&graph, 1000);
    EXPECT_LE(range.second, kTop);
    EXPECT_GT(range.second, 0.99f) << "pulled back only as far as needed";
    vyr__free_graph(&graph);
}

TEST_F(GraphEditTest, OvershootingHandleIsPulledBackUntilTheCurveFits) {
    vyr_graph_s graph = MakeGraph(kBell, vyr_graph_overlength_noise_envelope);
    // The segment rises from 0 to 1 with the first handle on the straight line at 1/3, so it fits
    // before the drag. That old handle value is the good end from which a drag that goes too far
    // can be searched.
    vyr__add_graph_node_values(&graph, 0.0f, 0.0f, kCurved, 0.0f, 0.0f, 0.33333334f, 0.33333334f);
    vyr__add_graph_node_values(&graph, 1.0f, 1.0f, kCurved, 0.6666667f, 1.0f, 1.0f, 1.0f);
    vyr_attribute_node_s* first = vyr__graph_node(&graph, 0);
    vyr_attribute_node_s* last = vyr__graph_node(&graph, 1);

    // 2.0 would lift the segment to 1.25: the handle stops where the curve touches the top.
    float frame = 0.4f, value = 2.0f;
    vyr__set_node_curve(&graph, first, false, &frame, &value);
    // 0.34 is just above the handle's old value of 1/3, so giving up the drag and restoring the
    // old value would fail here. The handle has to travel as far as the curve allows.
    EXPECT_GT(value, 0.34f);
    EXPECT_LT(value, 2.0f);
    EXPECT_EQ(first->right_y, value);
    EXPECT_EQ(last->left_y, 1.0f) << "only the dragged handle moves";
    EXPECT_TRUE(vyr__curve_stays_in_graph_range(&graph, 0, value, 1, 1));
    EXPECT_FALSE(vyr__curve_stays_in_graph_range(&graph, 0, value + 0.001f, 1, 1)) << "no further back than needed";
    std::pair<float, float> range = SampledRange(&graph, 1000);
    EXPECT_LE(range.second, kTop);

    // The same handle may lie at 2.0 where the curve still fits.
    last->value = 0.0f;
    last->left_y = 0.0f;
    frame = 0.3f;
    value = 2.0f;
    vyr__set_node_curve(&graph, first, false, &frame, &value);
    EXPECT_EQ(value, 2.0f);
    range = SampledRange(&graph, 1000);
    EXPECT_LE(range.second, kTop);

    // When even the previous value does not fit, the whole segment is blended toward a straight line.
    last->value = 1.0f;
    last->left_y = 2.5f;
    first->right_y = 2.5f;
    frame = 0.3f;
    value = 2.5f;
    vyr__set_node_curve(&graph, first, false, &frame, &value);
    EXPECT_TRUE(vyr__curve_stays_in_graph_range(&graph, first->value, first->right_y, last->left_y, last->value));
    EXPECT_LT(last->left_y, 2.5f);
    // The straight line from 0 to 1 has its handles at 1/3 and 2/3. Each k is the share of the
    // handle's original distance from that line that is left after the blend, so equal shares mean
    // that both moved by the same factor.
    const float k1 = (first->right_y - 0.33333334f) / (2.5f - 0.33333334f);
    const float k2 = (last->left_y - 0.6666667f) / (2.5f - 0.6666667f);
    EXPECT_NEAR(k1, k2, 1e-5f) << "both handles blended by one factor";
    vyr__free_graph(&graph);
}

// On these presets the handle limits equal the value range, and a cubic never goes beyond the span
// of its control values. Clamped handles are therefore enough, and the constraint calls must leave
// them alone.
TEST_F(GraphEditTest, ConstraintsChangeNothingOnPresetsThatCannotOvershoot) {
    // The loop runs one past the table, so preset 41 covers the fallback range as well.
    for (vyr_graph_preset preset = 0; preset <= 41; preset++) {
        if (preset == kBell) continue;
        SCOPED_TRACE(preset);
        vyr_graph_s graph = MakeGraph(preset, vyr_graph_overtime_width);
        const vyr_vec2_t low = vyr__get_min_graph_values(preset), high = vyr__get_max_graph_values(preset);
        // Handles at the extremes of the range, so the curve leaves it between the nodes.
        vyr__append_graph_node_values(&graph, 0, low.y, kCurved, 0, low.y, high.x / 3, high.y);
        vyr__append_graph_node_values(&graph, high.x, low.y, kCurved, high.x * 2 / 3, high.y, high.x, low.y);
        vyr__append_graph_node_values(&graph, high.x, high.y, kCurved, high.x, low.y, high.x, low.y);
        // Copies are kept, not pointers, because the calls below work on the graph's own nodes and
        // the rebuild may change which node sits at an index.
        std::vector<vyr_attribute_node_s> before;
        for (uint32_t i = 0; i < 3; i++) before.push_back(*vyr__graph_node(&graph, i));
        vyr__constrain_graph_curves(&graph);
        vyr__constrain_curve_segment(&graph, vyr__graph_node(&graph, 0), vyr__graph_node(&graph, 1));
        // The first node's right handle is at high.y while low.y is passed in, so a call that
        // wrote that value would show up in the comparison.
        vyr__constrain_curve_handle(&graph, vyr__graph_node(&graph, 0), false, low.y);
        vyr__constrain_curve_handle(&graph, vyr__graph_node(&graph, 2), true, low.y);
        vyr__update_lerp_graph(&graph);
        for (uint32_t i = 0; i < 2; i++) {
            // Index 1 is compared with the third node as built, because the rebuild is expected to
            // leave the last node in second place. The two can be told apart: the middle node's
            // left handle was at high.y, the last one's at low.y.
            const vyr_attribute_node_s& a = before[i == 0 ? 0 : 2];
            const vyr_attribute_node_s* b = vyr__graph_node(&graph, i);
            EXPECT_EQ(a.left_y, b->left_y) << "node " << i;
            EXPECT_EQ(a.right_y, b->right_y) << "node " << i;
        }
        vyr__free_graph(&graph);
    }
}

// ------------------------------------------------------------------------------------------------
// Deleting
// ------------------------------------------------------------------------------------------------

TEST_F(GraphEditTest, DeleteAcrossBucketsReindexesAndKeepsTheLastNode) {
    // Nine nodes fill five buckets of 2, so a deletion has to close the gap across several
    // buckets. With buckets of 8 the ninth node sits alone in the second one.
    for (uint32_t bucket_size : {2u, 8u}) {
        for (uint32_t victim = 0; victim < 9; victim++) {
            SCOPED_TRACE(testing::Message() << "bucket " << bucket_size << " delete " << victim);
            vyr_graph_s graph = MakeGraph(0, vyr_graph_global_life, bucket_size);
            std::vector<float> frames;
            for (int i = 0; i < 9; i++) {
                vyr__add_graph_node_values(&graph, i * 100.0f, (float)i, 0, 0, 0, 0, 0);
                frames.push_back(i * 100.0f);
            }
            const uint32_t buckets_before = graph.nodes.buckets.size;
            EXPECT_TRUE(vyr__delete_graph_node(&graph, vyr__graph_node(&graph, victim)));
            // The plain vector gets the same deletion and serves as the expected order of frames.
            frames.erase(frames.begin() + victim);
            EXPECT_EQ(Frames(&graph), frames);
            for (uint32_t i = 0; i < vyr__graph_node_count(&graph); i++) EXPECT_EQ(vyr__graph_node(&graph, i)->index, i);
            // The bucket count must be the smallest that holds the eight remaining nodes: 4
            // buckets of 2, or 1 bucket of 8. An emptied bucket may not be kept as spare room.
            EXPECT_EQ(graph.nodes.buckets.size, (8 + bucket_size - 1) / bucket_size);
            EXPECT_EQ(graph.nodes.capacity, graph.nodes.buckets.size * bucket_size);
            EXPECT_LE(graph.nodes.buckets.size, buckets_before);
            // The neighbours of the gap got automatic handles over the new span.
            if (victim > 0 && victim < 8) {
                // After the deletion, the node that followed the victim has taken its index. For
                // victim 4 the neighbours are at 300 and 500, so the left handle of the later one
                // lies at 500 - 200/3 = 433.3.
                const vyr_attribute_node_s* after = vyr__graph_node(&graph, victim);
                EXPECT_FLOAT_EQ(after->left_x, after->frame - 200.0f * 0.33333334f);
            }
            vyr__free_graph(&graph);
        }
    }

    // Buckets of 2 put the third node alone in a second bucket, so deleting it is what empties
    // that bucket.
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_life, 2);
    vyr__add_graph_node_values(&graph, 0, 1, 0, 0, 0, 0, 0);
    vyr__add_graph_node_values(&graph, 10, 2, 0, 0, 0, 0, 0);
    vyr__add_graph_node_values(&graph, 20, 3, 0, 0, 0, 0, 0);
    vyr_graph_s other = MakeGraph(0, vyr_graph_global_life);
    vyr__add_graph_node_values(&other, 0, 9, 0, 0, 0, 0, 0);
    // The other graph's node also has position 0, so a delete that went by index alone would
    // remove this graph's first node.
    EXPECT_FALSE(vyr__delete_graph_node(&graph, vyr__graph_node(&other, 0))) << "a node of another graph";
    EXPECT_FALSE(vyr__delete_graph_node(&graph, nullptr));
    EXPECT_TRUE(vyr__delete_graph_node(&graph, vyr__graph_node(&graph, 2)));
    EXPECT_EQ(graph.nodes.buckets.size, 1u) << "the emptied bucket is freed";
    EXPECT_TRUE(vyr__delete_graph_node(&graph, vyr__graph_node(&graph, 0)));
    EXPECT_FALSE(vyr__delete_graph_node(&graph, vyr__graph_node(&graph, 0))) << "the last node stays";
    EXPECT_EQ(Values(&graph), (std::vector<float>{2.0f}));
    EXPECT_FALSE(vyr__delete_graph_node(&other, vyr__graph_node(&other, 0)));
    // The graph grows again into a new bucket.
    vyr__add_graph_node_values(&graph, 30, 4, 0, 0, 0, 0, 0);
    // The remaining bucket holds the values 2 and 4 by now, so this third node needs a new one.
    vyr__add_graph_node_values(&graph, 40, 5, 0, 0, 0, 0, 0);
    EXPECT_EQ(Values(&graph), (std::vector<float>{2.0f, 4.0f, 5.0f}));
    vyr__free_graph(&graph);
    vyr__free_graph(&other);
}

// ------------------------------------------------------------------------------------------------
// Random edits
// ------------------------------------------------------------------------------------------------

// Every invariant of an edited graph, as a message naming the first one broken (empty when all hold).
std::string BrokenInvariant(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    if (count == 0) return "no node left";
    const vyr_vec2_t low = vyr__get_min_graph_values(graph->preset), high = vyr__get_max_graph_values(graph->preset);
    const float handle_low = vyr__get_min_graph_curve_values(graph->preset).y;
    const float handle_high = vyr__get_max_graph_curve_values(graph->preset).y;
    // Handles get a tolerance that grows with the size of the limits, since single precision
    // rounding does: 2.5e-5 on the bell, 10 on a range of a million. Node frames and values get
    // none and must lie exactly within the rectangle.
    const float slack = 1e-5f * fmaxf(1.0f, fmaxf(fabsf(handle_low), fabsf(handle_high)));
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* n = vyr__graph_node(graph, i);
        const std::string at = " at node " + std::to_string(i);
        // This has to come before the range checks: every comparison with NaN is false, so a NaN
        // would pass through them unnoticed.
        for (float f : {n->frame, n->value, n->left_x, n->left_y, n->right_x, n->right_y}) {
            if (!isfinite(f)) return "not finite" + at;
        }
        if (n->frame < 0.0f || n->frame > high.x || n->value < low.y || n->value > high.y) return "outside the rectangle" + at;
        if (n->left_y < handle_low - slack || n->left_y > handle_high + slack) return "left handle outside its limits" + at;
        if (n->right_y < handle_low - slack || n->right_y > handle_high + slack) return "right handle outside its limits" + at;
        if (n->index != i) return "index not its position" + at;
        if (!ids.insert(n->id).second) return "repeated id" + at;
        // Ids are handed out from a counter, so an id at or above it could be given out again to a
        // later node.
        if (n->id >= graph->node_id_counter) return "id not taken from the counter" + at;
        // Equal frames are allowed; only a step backwards breaks the order.
        if (i > 0 && vyr__graph_node(graph, i - 1)->frame > n->frame) return "not sorted" + at;
        if (i > 0 && vyr__graph_curves_can_overshoot(graph->preset)) {
            const vyr_attribute_node_s* p = vyr__graph_node(graph, i - 1);
            // Each pair of neighbours is tested by its control values whether or not the nodes are
            // flagged as curved, so handles that are not in use must fit as well.
            if (!vyr__curve_stays_in_graph_range(graph, p->value, p->right_y, n->left_y, n->value)) return "curve out of range" + at;
        }
    }
    // The sort comes last because it may change the graph, which is also why the parameter is not
    // const. It reports whether it moved anything, so nodes that share a frame must stay in place
    // too.
    if (vyr__sort_graph(graph)) return "a sort moved nodes";
    return "";
}

TEST_F(GraphEditTest, RandomEditsKeepEveryInvariant) {
    const uint32_t multi_types[] = {vyr_graph_global_life, vyr_graph_base_life, vyr_graph_overtime_red,
                                    vyr_graph_overtime_velocity_adjuster, vyr_graph_transform_yaw};
    const uint32_t lerp_types[] = {vyr_graph_overtime_width, vyr_graph_overlength_noise_envelope, vyr_graph_force_wave};
    uint64_t steps_run = 0, bell_steps = 0;
    std::set<uint32_t> presets_seen, types_seen;
    for (uint32_t seed = 1; seed <= 16; seed++) {
        // Seeds spread over both words and a warm-up, so that the first draws are not all near 0.
        vyr_random_s random;
        vyr_RandomReseed2(&random, 0x9E3779B97F4A7C15ull * seed, 0xD1B54A32D192ED03ull ^ seed);
        for (int i = 0; i < 16; i++) vyr_AdvanceRandom(&random);
        // The remainder keeps the result below n even if the draw can return n itself. n must not
        // be zero. All draws share one generator, so adding or removing one changes the later
        // edits of that seed.
        auto pick = [&](uint32_t n) { return vyr_RandomRangeZeroToMaxUInt(&random, n) % n; };
        auto between = [&](float a, float b) { return vyr_RandomRangeFromTo(&random, a, b); };
        // Every other seed edits the bell preset; the rest any preset, with a type that suits it.
        const vyr_graph_preset preset = seed % 2 ? kBell : pick(42);
        const bool fraction = vyr__get_max_graph_values(preset).x == 1.0f;
        // Only presets whose frames run from 0 to 1 can get one of the lerp types, and they do so
        // for half of the draws. The others take a multi type without spending the extra draw.
        const uint32_t type = fraction && pick(2) ? lerp_types[pick(3)] : multi_types[pick(5)];
        vyr_graph_s graph = MakeGraph(preset, type, 1 + pick(8));
        presets_seen.insert(preset);
        types_seen.insert(type);
        if (pick(2)) graph.flags |= VYR_GRAPH_MULTI_NODE;
        const vyr_vec2_t low = vyr__get_min_graph_values(preset), high = vyr__get_max_graph_values(preset);
        const float handle_low = vyr__get_min_graph_curve_values(preset).y;
        const float handle_high = vyr__get_max_graph_curve_values(preset).y;
        // A quarter of the range plus 1, so that values overshoot noticeably even on small ranges:
        // on the bell they are drawn from -1.25 to 2.25.
        const float spread = (high.y - low.y) * 0.25f + 1.0f;
        auto any_frame = [&]() { return between(-0.1f * high.x, 1.1f * high.x); };
        auto any_value = [&]() { return between(low.y - spread, high.y + spread); };
        const float first_value = fminf(fmaxf(any_value(), low.y), high.y);
        // The graph needs a node before the loop starts, since each step picks one from the
        // current count and pick(0) would divide by zero. Deletion never takes the last node, so
        // this holds for all later steps.
        vyr__add_graph_node_values(&graph, 0, first_value, 0, 0, first_value, 0, first_value);

        for (int step = 0; step < 300; step++) {
            const uint32_t count = vyr__graph_node_count(&graph);
            // The pointer is fetched anew in each step, because an earlier edit may have moved or
            // removed the node it pointed to.
            vyr_attribute_node_s* node = vyr__graph_node(&graph, pick(count));
            uint32_t op = pick(8);
            // Adds and inserts turn into deletes once there are more than 24 nodes.
            if (count > 24 && op < 2) op = 5; // keep the graph small enough to reach every node
            std::string what;
            switch (op) {
            case 0: {
                const uint32_t flags[] = {0, VYR_NODE_CURVED, kCurved, VYR_NODE_CURVES_INITIALISED};
                const float f = any_frame();
                // The handles are asked for a tenth of the frame range to either side, not at the
                // thirds, and the frame itself may lie outside the range, so the add has to put
                // all of them right.
                vyr__add_graph_node_values(&graph, f, any_value(), flags[pick(4)], f - 0.1f * high.x,
                                           between(handle_low, handle_high), f + 0.1f * high.x, between(handle_low, handle_high));
                what = "add";
                break;
            }
            case 1:
                vyr__insert_graph_node(&graph, any_frame(), any_value());
                what = "insert";
                break;
            case 2:
            case 3: {
                float f = any_frame(), v = any_value();
                vyr__set_node(&graph, node, &f, &v);
                what = "set_node";
                break;
            }
            case 4: {
                // The value may lie beyond the handle limits, on the bell from -2.75 to 3.75, so
                // both the clamp and the pull-back get exercised.
                float f = any_frame(), v = between(handle_low - spread, handle_high + spread);
                const bool left = pick(2);
                vyr__set_node_curve(&graph, node, left, &f, &v);
                EXPECT_EQ(left ? node->left_y : node->right_y, v) << "the stored value is written back";
                EXPECT_EQ(left ? node->left_x : node->right_x, f) << "the stored frame is written back";
                what = left ? "set_node_curve left" : "set_node_curve right";
                break;
            }
            case 5: {
                const bool deleted = vyr__delete_graph_node(&graph, node);
                // A delete must succeed exactly when another node is left. The node pointer is not
                // used after this.
                EXPECT_EQ(deleted, count > 1) << "seed " << seed << " step " << step;
                what = "delete";
                break;
            }
            case 6:
                vyr__clamp_graph_nodes(&graph);
                what = "clamp_graph_nodes";
                break;
            default:
                // The rebuild is only run on lerp graphs. The other types get their handles
                // refreshed around the chosen node instead.
                if (vyr__is_lerp_graph(&graph)) vyr__update_lerp_graph(&graph);
                else vyr__set_adjacent_node_curves(&graph, node);
                what = "update_lerp_graph / set_adjacent_node_curves";
                break;
            }
            const std::string broken = BrokenInvariant(&graph);
            // Stopping at the first broken step keeps the message tied to the edit that caused it;
            // later steps would only build on a graph that is already broken.
            ASSERT_EQ(broken, "") << "after " << what << ", seed " << seed << " step " << step << ", preset " << preset
                                  << ", type " << type;
            steps_run++;
            bell_steps += preset == kBell;
        }
        vyr__free_graph(&graph);
    }
    EXPECT_EQ(steps_run, 4800u);
    // Eight odd seeds of 300 steps each make 2400. The total is exact, so it also needs every even
    // seed to draw a preset other than the bell.
    EXPECT_EQ(bell_steps, 2400u);
    // At most nine presets can be seen, the bell and one for each of the eight even seeds, so this
    // asks for at least five different ones among those eight draws.
    EXPECT_GE(presets_seen.size(), 6u) << "the other seeds reach several presets";
    EXPECT_GE(types_seen.size(), 5u);
}

} // namespace

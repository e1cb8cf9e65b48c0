// Graph sampling: multi-node graphs by frame (extrapolation, the end, one node, empty, graphs longer
// than a bucket), the straight percent-of-life reader, two-node graphs with every easing type and
// with Bezier, the oscillator's gates, the first/last/largest/last-frame readers, the peak of summed
// graphs, nodes sharing a frame (no NaN or infinity anywhere), and the 4-wide sampler against the
// scalar one over random graphs.

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include <math.h>

#include <initializer_list>
#include <string>

#include "vyrelight.h"
#include "simulation/control_policies.h"
#include "support/vyr/graph_support.h"

namespace {

using GraphSamplingTest = test_kit::ContextTest;

// A graph record that frees its nodes when the test body ends (before the leak check).
struct TestGraph {
    vyr_graph_s g;
    // The bucket size is a parameter because the scans must give the same results however the
    // nodes are split over buckets.
    explicit TestGraph(uint32_t bucket_size = 8) { vyr__init_graph(&g, bucket_size); }
    ~TestGraph() { vyr__free_graph(&g); }
    // With copying allowed, two objects could each free the same nodes at the end of their scope,
    // so a TestGraph is passed on through its `g` member instead.
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;
};

using Point = test_kit::GraphPoint;

// Both handles are put on the node's own frame. The samplers take no notice of handle x, so a test
// has to choose only the two handle values.
vyr_attribute_node_s make_node(float frame, float value, float left_y, float right_y) {
    return test_kit::HandleNode(frame, value, 0, frame, left_y, frame, right_y);
}

// Leaves the handles to the support code, which places them so that each segment is straight;
// tests that want a bend write the handles themselves.
void add_points(vyr_graph_s* graph, std::initializer_list<Point> points) {
    test_kit::AddStraightPoints(graph, points);
}

// A two-node graph at frames 0 and 1; `right_y` is node 0's handle, `left_y` node 1's.
void make_two_node(vyr_graph_s* graph, float start, float end, float right_y, float left_y, uint32_t easing,
                   uint32_t flags) {
    // The type is set because readers such as the maximum decide by it whether a graph has two
    // nodes or many.
    graph->type = vyr_graph_overtime_width;
    graph->easing = easing;
    graph->flags = flags;
    // The outer handles, left of the first node and right of the last, are set to the node's
    // value, since nothing between frames 0 and 1 uses them. The two inner ones are the Bezier
    // controls.
    graph->nodes.push_back(make_node(0.0f, start, start, right_y));
    graph->nodes.push_back(make_node(1.0f, end, left_y, end));
}

// The wide cache as the graph's cache update leaves it.
void fill_wide_cache(vyr_graph_s* graph) {
    // Must run after nodes, easing, flags and oscillator are set, since the wide sampler works
    // from the cache and would otherwise see old numbers. The scalar sampler needs no such call:
    // the pinned-value test uses it straight after building the graph.
    vyr__update_lerp_graph(graph);
    vyr__update_graph_wide_oscillator(graph);
}

// Has no 16-byte alignment, so it is read and written with the unaligned loads and stores.
struct Lanes {
    float v[4];
};

// Sets up a new sampler on each call, so a change to the graph's cache or flags is picked up
// without the caller holding any state.
Lanes wide_sample(const vyr_graph_s* graph, Lanes fractions) {
    vyr_wide_graph_sampler_s sampler;
    vyr__init_wide_graph_sampler(&sampler, graph);
    Lanes out;
    _mm_storeu_ps(out.v, vyr__sample_wide_graph(&sampler, _mm_loadu_ps(fractions.v)));
    return out;
}

// ------------------------------------------------------------------------------------------------
// Multi-node graphs
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, MultiNodeGraphByFrame) {
    struct Case {
        const char* name;
        // Aggregate initialisation keeps the arrays behind these lists alive as long as `cases`
        // itself, so the loop may read them. A row copied out to something longer-lived would be
        // left pointing at dead storage.
        std::initializer_list<Point> points;
        float frame;
        float expected;
    };
    // Before the first node the first segment is carried on: frame 0 is one whole span before the
    // node at 10, so the fraction is -1 and the value 0 - 10. Past the end the last value is held
    // instead, and a single node gives its value everywhere because it has no slope to extend.
    const Case cases[] = {
        {"automatic handles are straight", {{0, 0}, {1000, 10}}, 500, 5},
        {"start of a segment", {{0, 0}, {1000, 10}, {2000, 4}}, 1000, 10},
        {"inside the second segment", {{0, 0}, {1000, 10}, {2000, 4}}, 1500, 7},
        {"before the first node extrapolates", {{10, 0}, {20, 10}}, 0, -10},
        {"at the last node", {{0, 1}, {100, 3}}, 100, 3},
        {"past the end", {{0, 1}, {100, 3}}, 5000, 3},
        {"one node", {{0, 7}}, 250, 7},
        {"one node, before it", {{100, 7}}, 0, 7},
        {"empty", {}, 10, 0},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        add_points(&graph.g, c.points);
        // An oscillator time of 0 leaves the oscillator out, so this sampler and the reader by age
        // have to agree.
        EXPECT_NEAR(vyr__sample_multi_node_graph(&graph.g, c.frame, 0.0), c.expected, 1e-4f) << c.name;
        EXPECT_NEAR(vyr__get_graph_value_by_age(&graph.g, c.frame), c.expected, 1e-4f) << c.name;
    }
}

TEST_F(GraphSamplingTest, MultiNodeGraphFollowsTheHandleValuesNotTheirFrames) {
    // The parameter is the straight fraction of the frame span: handle x coordinates are ignored.
    TestGraph graph;
    // Both nodes have the value 0 and both inner handles 10, so the whole result comes from the
    // two middle terms of the cubic and a wrong handle or weight cannot hide.
    vyr_attribute_node_s a = make_node(0, 0, 0, 10), b = make_node(100, 0, 10, 0);
    a.right_x = 90; // would bend the curve if x were solved for
    b.left_x = 95;
    graph.g.nodes.push_back(a);
    graph.g.nodes.push_back(b);
    EXPECT_FLOAT_EQ(vyr__get_graph_value_by_age(&graph.g, 50), 7.5f); // 3·¼·½·10 + 3·½·¼·10
    EXPECT_FLOAT_EQ(vyr__get_graph_value_by_age(&graph.g, 25), 3 * 0.75f * 0.75f * 0.25f * 10 +
                                                                   3 * 0.75f * 0.25f * 0.25f * 10);
}

TEST_F(GraphSamplingTest, GraphsLongerThanABucketScanEveryBucket) {
    // The 40 nodes fill 5, 14, 20 or 40 buckets. At size 1 every segment crosses from one bucket
    // to the next.
    for (uint32_t bucket_size : {8u, 3u, 2u, 1u}) {
        TestGraph graph(bucket_size);
        for (int i = 0; i < 40; i++) add_points(&graph.g, {{i * 10.0f, i * 1.0f}});
        // Rebuild the handles so every segment is straight across the whole graph.
        for (uint32_t i = 0; i < graph.g.nodes.size; i++) {
            // Values rise by 1 per node, so handles a third above and below keep every segment
            // straight. The points were added one at a time, and the outermost handles stay level
            // because they have no neighbour.
            vyr_attribute_node_s& node = graph.g.nodes[i];
            node.left_y = node.value - (i ? 1.0f / 3 : 0);
            node.right_y = node.value + (i + 1 < graph.g.nodes.size ? 1.0f / 3 : 0);
        }
        // With buckets of 8, frames 80 and 240 are the first nodes of the second and fourth
        // bucket. Frame 75 lies between node 7 and node 8, so its two ends are in different
        // buckets. Frame 390 is the last node and 1000 is past it.
        for (float frame : {0.0f, 5.0f, 75.0f, 80.0f, 85.0f, 239.0f, 240.0f, 385.0f, 390.0f, 1000.0f}) {
            const float expected = fminf(frame / 10.0f, 39.0f);
            EXPECT_NEAR(vyr__get_graph_value_by_age(&graph.g, frame), expected, 1e-4f)
                << "bucket size " << bucket_size << ", frame " << frame;
            EXPECT_NEAR(vyr__get_linear_graph_value_by_percent_of_life(&graph.g, frame), expected, 1e-4f)
                << "bucket size " << bucket_size << ", frame " << frame;
        }
    }
}

TEST_F(GraphSamplingTest, LinearValueByPercentOfLife) {
    struct Case {
        const char* name;
        std::initializer_list<Point> points;
        float fraction;
        float expected;
    };
    // At -0.5 the first segment is carried on backwards: it rises 2 over half the life, so the
    // result is 2 - 2 = 0. At 0.75 the fall from 4 to 0 is half done, which gives 2.
    const Case cases[] = {
        {"first segment", {{0, 2}, {0.5f, 4}, {1, 0}}, 0.25f, 3},
        {"second segment", {{0, 2}, {0.5f, 4}, {1, 0}}, 0.75f, 2},
        {"on a node", {{0, 2}, {0.5f, 4}, {1, 0}}, 0.5f, 4},
        {"at the end", {{0, 2}, {0.5f, 4}, {1, 0}}, 1, 0},
        {"past the end", {{0, 2}, {0.5f, 4}, {1, 0}}, 1.5f, 0},
        {"before the first node", {{0, 2}, {0.5f, 4}, {1, 0}}, -0.5f, 0},
        {"one node", {{0, 6}}, 0.3f, 6},
        {"empty", {}, 0.3f, 0},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        add_points(&graph.g, c.points);
        // Handles far off the line show that the reader is straight.
        for (uint32_t i = 0; i < graph.g.nodes.size; i++) graph.g.nodes[i].left_y = graph.g.nodes[i].right_y = 100;
        // Had the handles at 100 been used, the results inside a segment would be far outside the
        // tolerance.
        EXPECT_NEAR(vyr__get_linear_graph_value_by_percent_of_life(&graph.g, c.fraction), c.expected, 1e-5f) << c.name;
    }
}

// ------------------------------------------------------------------------------------------------
// Two-node graphs
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, TwoNodeGraphWithEachEasing) {
    // Values 2 to 4: the result is 2 + 2 · easing(fraction).
    struct Case {
        uint32_t easing;
        float at_quarter, at_three_quarters;
    };
    // In-cubic at 0.25 is 0.015625, so 2 + 2 · 0.015625 = 2.03125; smoothstep there is 0.0625 ·
    // 2.5 = 0.15625, which gives 2.3125. Quarter and three quarters lie on either side of the
    // middle, so both halves of the two-part easings are read.
    const Case cases[] = {
        {vyr_easing_constant, 2.0f, 2.0f},     {vyr_easing_in_cubic, 2.03125f, 2.84375f},
        {vyr_easing_out_cubic, 3.15625f, 3.96875f}, {vyr_easing_in_out_cubic, 2.125f, 3.875f},
        {vyr_easing_linear, 2.5f, 3.5f},       {vyr_easing_smoothstep, 2.3125f, 3.6875f},
        {vyr_easing_out_in, 2.75f, 3.25f},     {3, 2.5f, 3.5f}, // unlisted types are linear
        {19, 2.5f, 3.5f},                      {0xFFFFFFFFu, 2.5f, 3.5f},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        make_two_node(&graph.g, 2, 4, 0, 0, c.easing, 0);
        fill_wide_cache(&graph.g);
        EXPECT_FLOAT_EQ(vyr__sample_graph(&graph.g, 0.25f), c.at_quarter) << "easing " << c.easing;
        EXPECT_FLOAT_EQ(vyr__sample_graph(&graph.g, 0.75f), c.at_three_quarters) << "easing " << c.easing;
        // The two fractions alternate over the lanes, so lanes next to each other take different
        // branches and a result spread from a single lane would be noticed.
        const Lanes wide = wide_sample(&graph.g, {{0.25f, 0.75f, 0.25f, 0.75f}});
        EXPECT_FLOAT_EQ(wide.v[0], c.at_quarter) << "easing " << c.easing;
        EXPECT_FLOAT_EQ(wide.v[1], c.at_three_quarters) << "easing " << c.easing;
    }
}

TEST_F(GraphSamplingTest, TwoNodeGraphPinnedValues) {
    // The wide cache is not filled here, so the scalar sampler is shown to work from the nodes and
    // the easing alone.
    TestGraph linear, constant;
    make_two_node(&linear.g, 2, 4, 0, 0, vyr_easing_linear, 0);
    make_two_node(&constant.g, 2, 4, 0, 0, vyr_easing_constant, 0);
    EXPECT_EQ(vyr__sample_graph(&linear.g, 0.25f), 2.5f);
    EXPECT_EQ(vyr__sample_graph(&linear.g, 1.5f), 5.0f); // no clamping
    for (float f : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) EXPECT_EQ(vyr__sample_graph(&constant.g, f), 2.0f) << f;
}

TEST_F(GraphSamplingTest, TwoNodeBezierUsesTheHandles) {
    struct Case {
        uint32_t easing;
        float fraction;
        float expected;
    };
    // The eased fraction is what goes into the cubic. For in-cubic at 0.5 it is ⅛, and 343/512 · 2
    // + 3 · 49/64 · ⅛ · 6 + 0 + 1/512 · 4 = 3.0703125. Constant easing makes the fraction 0, so
    // the handles drop out and the first value is returned.
    const Case cases[] = {
        {vyr_easing_linear, 0.5f, 3.0f},          // ⅛·2 + ⅜·6 + ⅜·0 + ⅛·4
        {vyr_easing_linear, 0.0f, 2.0f},
        {vyr_easing_linear, 1.0f, 4.0f},
        {vyr_easing_constant, 0.7f, 2.0f},
        {vyr_easing_in_cubic, 0.5f, 3.0703125f}, // e = ⅛
    };
    for (const Case& c : cases) {
        TestGraph graph;
        make_two_node(&graph.g, 2, 4, 6, 0, c.easing, VYR_GRAPH_BEZIER);
        fill_wide_cache(&graph.g);
        EXPECT_FLOAT_EQ(vyr__sample_graph(&graph.g, c.fraction), c.expected) << c.easing << " at " << c.fraction;
        EXPECT_FLOAT_EQ(wide_sample(&graph.g, {{c.fraction, c.fraction, c.fraction, c.fraction}}).v[3], c.expected);
    }
}

TEST_F(GraphSamplingTest, EmptyAndShortTwoNodeGraphsDoNotReadPastTheirNodes) {
    TestGraph empty, one;
    // The easing is linear on both graphs so that neither takes the constant path, which needs no
    // second node. The cache update is not run either, since it would add a second node to the
    // lone one.
    empty.g.easing = one.g.easing = vyr_easing_linear;
    add_points(&one.g, {{0, 5}});
    EXPECT_EQ(vyr__sample_graph(&empty.g, 0.5f), 0.0f);
    EXPECT_EQ(vyr__sample_graph(&one.g, 0.5f), 5.0f);
}

// ------------------------------------------------------------------------------------------------
// Nodes sharing a frame
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, NodesOnOneFrameGiveNoNaN) {
    struct Case {
        const char* name;
        std::initializer_list<Point> points;
        float frame;
        float expected;
    };
    // Where nodes share a frame the last of them counts from that frame on: at 0 the value is 5,
    // and at 5 it is half way from 5 to 9. Before the shared frame there is no slope to extend,
    // because the first span is empty, so the first node's value is taken instead of a division by
    // 0.
    const Case cases[] = {
        {"before two nodes on one frame", {{0, 1}, {0, 5}, {10, 9}}, -5, 1},
        {"on the shared frame", {{0, 1}, {0, 5}, {10, 9}}, 0, 5},
        {"after the shared frame", {{0, 1}, {0, 5}, {10, 9}}, 5, 7},
        {"every node on one frame, before it", {{5, 1}, {5, 2}, {5, 3}}, 0, 1},
        {"every node on one frame, on it", {{5, 1}, {5, 2}, {5, 3}}, 5, 3},
        {"a shared frame inside", {{0, 0}, {10, 4}, {10, 8}, {20, 8}}, 10, 8},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        add_points(&graph.g, c.points);
        // All three readers run on the same nodes, and because the handles are straight, the cubic
        // ones must give the same numbers as the linear one.
        const float cubic = vyr__get_graph_value_by_age(&graph.g, c.frame);
        const float sampled = vyr__sample_multi_node_graph(&graph.g, c.frame, 0.0);
        const float linear = vyr__get_linear_graph_value_by_percent_of_life(&graph.g, c.frame);
        EXPECT_TRUE(isfinite(cubic) && isfinite(sampled) && isfinite(linear)) << c.name;
        EXPECT_NEAR(cubic, c.expected, 1e-5f) << c.name;
        EXPECT_NEAR(sampled, c.expected, 1e-5f) << c.name;
        EXPECT_NEAR(linear, c.expected, 1e-5f) << c.name;
    }
}

// ------------------------------------------------------------------------------------------------
// The oscillator
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, TwoNodeOscillatorGates) {
    // Values 2 to 4 sampled at 0.5 give 3; the oscillator with amplitude 0.5, frequency 1 and no
    // offsets multiplies by sin(π)·0.5 + 0.5 = 0.5 there.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t easing;
        float amplitude, frequency;
        bool oscillates;
        float expected;
    };
    // Each row after the first changes one thing that must keep the oscillator out. The plain
    // value 3 then shows through unscaled, or 2 for constant easing, which holds the first value.
    const Case cases[] = {
        {"on", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 1, true, 1.5f},
        {"switched off", 0, vyr_easing_linear, 0.5f, 1, false, 3},
        {"amplitude 0", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0, 1, false, 3},
        {"frequency 0", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 0, false, 3},
        {"constant easing", VYR_GRAPH_OSCILLATOR, vyr_easing_constant, 0.5f, 1, false, 2},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        make_two_node(&graph.g, 2, 4, 0, 0, c.easing, c.flags);
        graph.g.oscillator = {c.frequency, c.amplitude, 0, 0};
        fill_wide_cache(&graph.g);
        vyr_wide_graph_sampler_s sampler;
        vyr__init_wide_graph_sampler(&sampler, &graph.g);
        // The wide sampler settles the question once, during setup, and not for each sample, so a
        // wrong gate shows here even where the sampled numbers would happen to agree.
        EXPECT_EQ(sampler.oscillate, c.oscillates) << c.name;
        EXPECT_NEAR(vyr__sample_graph(&graph.g, 0.5f), c.expected, 1e-5f) << c.name;
        EXPECT_NEAR(wide_sample(&graph.g, {{0.5f, 0.5f, 0.5f, 0.5f}}).v[2], c.expected, 1e-4f) << c.name;
    }
    // Offsets shift the phase and the level: (0.5 + 0.25)·1 turn → sin(3π/2) = -1, and offset y 0.25.
    TestGraph graph;
    make_two_node(&graph.g, 2, 4, 0, 0, vyr_easing_linear, VYR_GRAPH_OSCILLATOR);
    graph.g.oscillator = {1, 0.5f, 0.25f, 0.25f};
    fill_wide_cache(&graph.g);
    // The factor comes to 0.25, so both samplers should give 0.75. The wide check allows ten times
    // more because its cosine is a polynomial.
    EXPECT_NEAR(vyr__sample_graph(&graph.g, 0.5f), 3 * (-0.5f + 0.5f + 0.25f), 1e-5f);
    EXPECT_NEAR(wide_sample(&graph.g, {{0.5f, 0.5f, 0.5f, 0.5f}}).v[0], 3 * (-0.5f + 0.5f + 0.25f), 1e-4f);
}

TEST_F(GraphSamplingTest, MultiNodeOscillatorGates) {
    // A flat graph of 2; at oscillator time 0.75 with frequency 1 the sine is -1, so amplitude 0.5
    // takes the value to 0.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t easing;
        float amplitude, frequency;
        double time;
        float expected;
    };
    // Time 100000000.75 is exact in a double, but floats of that size are 8 apart and would lose
    // the 0.75, so the phase has to be reduced before it is narrowed. A time of 0 is a gate of its
    // own and gives the plain 2.
    const Case cases[] = {
        {"on", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 1, 0.75, 0},
        {"on, a long running time", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 1, 100000000.75, 0},
        {"oscillator time 0", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 1, 0, 2},
        {"switched off", 0, vyr_easing_linear, 0.5f, 1, 0.75, 2},
        {"amplitude 0", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0, 1, 0.75, 2},
        {"frequency 0", VYR_GRAPH_OSCILLATOR, vyr_easing_linear, 0.5f, 0, 0.75, 2},
        {"constant easing", VYR_GRAPH_OSCILLATOR, vyr_easing_constant, 0.5f, 1, 0.75, 2},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        // The graph is flat so that the sampled frame cannot change the value; any difference
        // between the frames below would have to come from the phase.
        add_points(&graph.g, {{0, 2}, {1000, 2}});
        graph.g.flags = c.flags | VYR_GRAPH_MULTI_NODE;
        graph.g.easing = c.easing;
        graph.g.oscillator = {c.frequency, c.amplitude, 0, 0};
        // The phase follows the oscillator time, not the sampled frame.
        for (float frame : {0.0f, 250.0f, 2000.0f})
            EXPECT_NEAR(vyr__sample_multi_node_graph(&graph.g, frame, c.time), c.expected, 1e-5f) << c.name;
        EXPECT_EQ(vyr__get_graph_value_by_age(&graph.g, 250), 2.0f) << c.name; // never oscillates
    }
}

// ------------------------------------------------------------------------------------------------
// Readers
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, FirstAndLastReaders) {
    // On an empty graph the readers that return a pointer give null and those that return a number
    // give 0, so a caller that needs to tell an empty graph from a value of 0 has to ask for the
    // node.
    TestGraph empty, graph;
    EXPECT_EQ(vyr__get_graph_first_node(&empty.g), nullptr);
    EXPECT_EQ(vyr__get_graph_last_node(&empty.g), nullptr);
    EXPECT_EQ(vyr__get_graph_first_value(&empty.g), 0.0f);
    EXPECT_EQ(vyr__get_graph_last_value(&empty.g), 0.0f);
    EXPECT_EQ(vyr__link_graph_first_value(&empty.g), nullptr);

    add_points(&graph.g, {{0, 3}, {10, 4}, {20, 5}});
    EXPECT_EQ(vyr__get_graph_first_node(&graph.g), &graph.g.nodes[0]);
    EXPECT_EQ(vyr__get_graph_last_node(&graph.g), &graph.g.nodes[2]);
    EXPECT_EQ(vyr__get_graph_first_value(&graph.g), 3.0f);
    EXPECT_EQ(vyr__get_graph_last_value(&graph.g), 5.0f);
    *vyr__link_graph_first_value(&graph.g) = 8.0f;
    // The link points into the node itself, so writing through it changes the graph. Like any
    // pointer to a node, it is good only while that node keeps its place.
    EXPECT_EQ(graph.g.nodes[0].value, 8.0f);
}

TEST_F(GraphSamplingTest, MaxValueRules) {
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t easing;
        std::initializer_list<Point> points;
        float expected;
    };
    // The all-negative row gives -2, so the search cannot start from 0. A constant two-node graph
    // stays at its first value and its 5 is out of reach, while on a multi-node type the same
    // easing is ignored. The type makes that decision, not the number of nodes.
    const Case cases[] = {
        {"empty", vyr_graph_base_life, vyr_easing_linear, {}, 0},
        {"largest node", vyr_graph_base_life, vyr_easing_linear, {{0, -3}, {10, 7}, {20, 2}}, 7},
        {"all negative", vyr_graph_base_life, vyr_easing_linear, {{0, -5}, {10, -2}}, -2},
        {"multi-node type ignores easing 0", vyr_graph_base_life, vyr_easing_constant, {{0, 1}, {10, 5}}, 5},
        {"constant two-node graph holds its first value", vyr_graph_overtime_width, vyr_easing_constant,
         {{0, 1}, {1, 5}}, 1},
        {"force wave is two-node", vyr_graph_force_wave, vyr_easing_constant, {{0, 1}, {1, 5}}, 1},
        {"eased two-node graph", vyr_graph_overtime_width, vyr_easing_smoothstep, {{0, 1}, {1, 5}}, 5},
        {"factor graph", vyr_graph_factor_intensity, vyr_easing_constant, {{0, 9}, {1, 5}}, 9},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        graph.g.type = c.type;
        graph.g.easing = c.easing;
        add_points(&graph.g, c.points);
        // Handles far above every node: overshoot between nodes is not considered.
        for (uint32_t i = 0; i < graph.g.nodes.size; i++) graph.g.nodes[i].left_y = graph.g.nodes[i].right_y = 1000;
        EXPECT_EQ(vyr__get_graph_max_value(&graph.g), c.expected) << c.name;
    }
}

TEST_F(GraphSamplingTest, LastFrame) {
    struct Case {
        const char* name;
        std::initializer_list<Point> points;
        float expected;
    };
    // The one-frame length is for several nodes that all end at frame 0, so that such a graph does
    // not last no time at all. A single node at 0 still gives 0.
    const Case cases[] = {
        {"three nodes ending at frame 0 last one frame", {{0, 1}, {0, 2}, {0, 3}}, VYR_FRAME_LENGTH_MS},
        {"one node at frame 0", {{0, 1}}, 0},
        {"empty", {}, 0},
        {"last node's frame", {{0, 1}, {250, 2}, {500, 3}}, 500},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        add_points(&graph.g, c.points);
        EXPECT_EQ(vyr__get_graph_last_frame(&graph.g, VYR_FRAME_LENGTH_MS), c.expected) << c.name;
    }
    EXPECT_EQ(VYR_FRAME_LENGTH_MS, 16.666666f);
}

// ------------------------------------------------------------------------------------------------
// Peak of summed graphs
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, PeakGraphSum) {
    struct Case {
        const char* name;
        // The result is the peak of (a + b), times c where there is one. An empty third list
        // cannot stand for a graph that is always 0, because it is passed as null.
        std::initializer_list<Point> a, b, c; // c empty: no third graph
        float limit;
        float expected;
    };
    const float inf = INFINITY;
    // The peak starts at 0, so sums below 0 give 0. With the falling third graph the product is
    // largest at frame 0, 10 · 1; with the rising one it is largest at the limit, (10 + 0) · 1 at
    // frame 50. The tiny and infinite limits check that no step or fraction between frames turns
    // into NaN.
    const Case cases[] = {
        {"limit 0 takes the sum at 0", {{0, 3}, {100, 50}}, {{0, 2}}, {}, 0, 5},
        {"limit 0 with a negative sum gives 0", {{0, -3}}, {{0, 1}}, {}, 0, 0},
        {"negative limit samples there", {{0, 0}, {100, 10}}, {{0, 1}}, {}, -100, 0},
        {"rising graph up to the limit", {{0, 0}, {100, 10}}, {{0, 1}}, {}, 50, 6},
        {"past the last node", {{0, 0}, {100, 10}}, {{0, 1}}, {}, 200, 11},
        {"a peak on a node frame", {{0, 0}, {50, 10}, {100, 0}}, {{0, 1}}, {}, 100, 11},
        {"negative sums never lower the peak", {{0, -5}, {100, -1}}, {{0, 0.5f}}, {}, 100, 0},
        {"times a falling third graph", {{0, 10}}, {{0, 0}}, {{0, 1}, {100, 0}}, 100, 10},
        {"a third graph that rises", {{0, 10}}, {{0, 0}}, {{0, 0}, {100, 2}}, 50, 10},
        {"limit on a node frame", {{0, 0}, {100, 10}}, {{0, 0}, {100, 0}}, {}, 100, 10},
        {"frames shared by both graphs", {{0, 0}, {10, 5}, {10, 5}}, {{0, 0}, {10, 1}}, {}, 30, 6},
        {"a tiny limit", {{0, 2}, {100, 12}}, {{0, 0}}, {}, 1e-30f, 2},
        {"an infinite limit", {{0, 2}, {100, 12}}, {{0, 0}}, {}, inf, 12},
        {"empty graphs", {}, {}, {}, 10, 0},
    };
    for (const Case& c : cases) {
        TestGraph a, b, third;
        add_points(&a.g, c.a);
        add_points(&b.g, c.b);
        add_points(&third.g, c.c);
        const float peak = vyr__peak_graph_sum(&a.g, &b.g, c.c.size() ? &third.g : nullptr, c.limit);
        EXPECT_TRUE(isfinite(peak)) << c.name;
        EXPECT_NEAR(peak, c.expected, 1e-4f) << c.name;
    }
    // A bump between two nodes (from their handles) is found by the samples inside the span.
    TestGraph bump, zero;
    // With end values 0 and handles 10 the curve is 30·t·(1-t), highest at 7.5 half way. Looking
    // at node frames alone would find 0, and the tight tolerance asks for a sample practically at
    // the middle of the span.
    bump.g.nodes.push_back(make_node(0, 0, 0, 10));
    bump.g.nodes.push_back(make_node(100, 0, 10, 0));
    add_points(&zero.g, {{0, 0}});
    EXPECT_NEAR(vyr__peak_graph_sum(&bump.g, &zero.g, nullptr, 1000), 7.5f, 1e-5f);
}

// ------------------------------------------------------------------------------------------------
// 4-wide against scalar
// ------------------------------------------------------------------------------------------------

TEST_F(GraphSamplingTest, WideSamplerMatchesTheScalarOne) {
    // Without the oscillator both evaluate the same expressions in the same order: equal results.
    // With it, the wide form's polynomial cosine (and 6.2831855 for 6.28318) differs from the scalar
    // sine by up to about 1e-4 for these phases, scaled by the amplitude and the value.
    const float kOscillatorTolerance = 2e-4f;
    // Holds easing types with a curve of their own next to others such as 7 and 100 that fall back
    // to linear, so both samplers have to make the same fallback.
    const uint32_t easings[] = {0, 4, 5, 6, 16, 17, 18, 1, 7, 100};
    // A fixed seed makes a failure repeatable with the same build.
    vyr_random_s random = vyr_CreateRandom(7);
    float worst = 0.0f;
    for (int round = 0; round < 4000; round++) {
        const uint32_t easing = easings[vyr_RandomRangeZeroToMaxUInt(&random, 10) % 10];
        const uint32_t flags = (vyr_GenerateRandom(&random) < 0.5f ? VYR_GRAPH_BEZIER : 0) |
                               (vyr_GenerateRandom(&random) < 0.5f ? VYR_GRAPH_OSCILLATOR : 0);
        TestGraph graph;
        // C++ leaves the order in which these arguments draw their numbers to the compiler, so one
        // seed may give other graphs elsewhere. The checks hold for any graph, so they do not
        // depend on it. The braces below do draw from left to right.
        make_two_node(&graph.g, vyr_RandomRangeFromTo(&random, -10, 10), vyr_RandomRangeFromTo(&random, -10, 10),
                      vyr_RandomRangeFromTo(&random, -20, 20), vyr_RandomRangeFromTo(&random, -20, 20), easing, flags);
        // The frequency starts at 0.1 and so cannot close the frequency gate, which the gate tests
        // cover on their own.
        graph.g.oscillator = {vyr_RandomRangeFromTo(&random, 0.1f, 5), vyr_RandomRangeFromTo(&random, -2, 2),
                              vyr_RandomRangeFromTo(&random, -1, 1), vyr_RandomRangeFromTo(&random, -1, 1)};
        fill_wide_cache(&graph.g);
        vyr_wide_graph_sampler_s sampler;
        vyr__init_wide_graph_sampler(&sampler, &graph.g);
        ASSERT_EQ(sampler.curved, (flags & VYR_GRAPH_BEZIER) != 0);
        ASSERT_EQ(sampler.easing, vyr__wide_easing_for_type(easing));

        Lanes fractions;
        // The range goes a little past both ends because neither sampler clamps the fraction, and
        // they have to agree there too.
        for (float& f : fractions.v) f = vyr_RandomRangeFromTo(&random, -0.1f, 1.1f);
        if (round % 16 == 0) fractions = {{0.0f, 0.5f, 1.0f, 0.25f}}; // the branch points of the easings
        const Lanes wide = wide_sample(&graph.g, fractions);
        for (int k = 0; k < 4; k++) {
            const float scalar = vyr__sample_graph(&graph.g, fractions.v[k]);
            // Asks the sampler and not the flag, since constant easing turns the oscillator off
            // even with the flag set; those graphs too must then match exactly.
            if (!sampler.oscillate) {
                ASSERT_EQ(wide.v[k], scalar) << "easing " << easing << " flags " << flags << " at " << fractions.v[k];
                continue;
            }
            // The plain value bounds how far the oscillator's factor can move the result.
            graph.g.flags &= ~VYR_GRAPH_OSCILLATOR;
            // Sampled with the flag taken off for this one call. The flag goes back on straight
            // after it, because the next lane's scalar sample needs it.
            const float plain = vyr__sample_graph(&graph.g, fractions.v[k]);
            graph.g.flags |= VYR_GRAPH_OSCILLATOR;
            // The error is measured against how far the oscillator can swing the value: for a
            // plain value of 5 and amplitude 2 the difference may be about 2e-4 · 10 = 0.002. The
            // small added term prevents a division by 0 when the plain value or the amplitude is
            // 0.
            const float error = fabsf(wide.v[k] - scalar) / (fabsf(plain) * fabsf(graph.g.oscillator.amplitude) + 1e-3f);
            worst = fmaxf(worst, error);
            ASSERT_LE(error, kOscillatorTolerance)
                << "easing " << easing << " flags " << flags << " at " << fractions.v[k] << ": " << wide.v[k]
                << " against " << scalar;
        }
    }
    // Puts the largest error into the test report, where it shows how much of the tolerance is in
    // use even when the test passes.
    RecordProperty("worst_relative_oscillator_error", std::to_string(worst));
}

} // namespace

// The control job's lookups pick their kind once; whatever the kind, each lane must hold the very
// bytes the sampler gives, -0, infinities and NaN fractions included.
TEST_F(GraphSamplingTest, PassLookupsGiveTheSamplersBytes) {
    const uint32_t easings[] = {0, 1, 4, 5, 6, 17, 18};
    const uint32_t flag_sets[] = {0, VYR_GRAPH_BEZIER, VYR_GRAPH_OSCILLATOR, VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR};
    // The zeros of either sign and the infinity are here because a shortcut can change them
    // without any visible error: adding 0 to -0 gives 0, and infinity times 0 gives NaN. The large
    // pair stays finite, with a difference of 2e30.
    const float ends[][2] = {{-0.0f, 0.0f}, {0.0f, -0.0f}, {2.5f, -7.25f}, {1e30f, -1e30f}, {INFINITY, 1.0f}};
    // Besides ordinary fractions there are -0, fractions outside 0 to 1, NaN and the infinities,
    // mixed with a plain 0.75 so that an odd lane cannot spoil its neighbour unnoticed.
    const Lanes fractions[] = {{{0.0f, 0.5f, 1.0f, 0.25f}}, {{-0.0f, 1.1f, -0.1f, 0.3333f}}, {{NAN, INFINITY, -INFINITY, 0.75f}}};
    for (uint32_t easing : easings) {
        for (uint32_t flags : flag_sets) {
            for (const auto& end : ends) {
                TestGraph graph;
                make_two_node(&graph.g, end[0], end[1], 3.0f, -2.0f, easing, flags);
                graph.g.oscillator = {1.5f, 0.25f, 0.5f, 0.1f};
                // The order matters: the cache is filled from the graph, the sampler is set up
                // from that, and the lookup is set up from the sampler.
                fill_wide_cache(&graph.g);
                vyr_wide_graph_sampler_s sampler;
                vyr__init_wide_graph_sampler(&sampler, &graph.g);
                vyr_wide_lookup_s lookup;
                vyr__setup_wide_lookup(&lookup, sampler);
                const bool plain = !sampler.curved && !sampler.oscillate;
                // Constant easing gives the fixed kind whatever the flags say, because neither
                // handles nor oscillator change a graph held at its first value. The straight kind
                // needs both of them off; every other combination goes through the full sampler.
                if (easing == 0) EXPECT_EQ(lookup.kind, (uint32_t)vyr_lookup_fixed);
                else if (easing == 1 && plain) EXPECT_EQ(lookup.kind, (uint32_t)vyr_lookup_straight);
                else EXPECT_EQ(lookup.kind, (uint32_t)vyr_lookup_sampled);
                for (const Lanes& x : fractions) {
                    // The aligned stores used below need 16-byte addresses, which a plain array of
                    // uint32_t does not promise.
                    alignas(16) uint32_t expected[4], got[4];
                    _mm_store_si128((__m128i*)expected, _mm_castps_si128(vyr__sample_wide_graph(&sampler, _mm_loadu_ps(x.v))));
                    _mm_store_si128((__m128i*)got, _mm_castps_si128(vyr__wide_lookup(lookup, _mm_loadu_ps(x.v))));
                    for (int k = 0; k < 4; k++) {
                        // Compared as integers, because as floats a NaN would fail against an
                        // identical NaN, and -0 would pass for 0.
                        ASSERT_EQ(got[k], expected[k]) << "easing " << easing << " flags " << flags << " from " << end[0] << " at " << x.v[k];
                    }
                }
            }
        }
    }
}

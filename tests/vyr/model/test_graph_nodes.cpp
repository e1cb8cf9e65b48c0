// Graph nodes: the two-node cache (a lone node held to frame 1, longer graphs cut to their first and
// last node with the spare buckets freed, straight and Bezier control values in all four lanes), copy
// without the copy-all flag, adding (an existing frame adds nothing, the first node lies at frame 0),
// sorted insertion matching append-then-sort, moving a node (re-sort, the storage place that was
// passed in), automatic handles, flipping, nodes sharing a frame, the bounds of the value reader, and
// node lines read in the "C" locale with NaN and infinity refused.

#include <gtest/gtest.h>

#include "support/comma_locale.h"

#include "support/vyr/test_support.h"

#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "support/vyr/graph_support.h"
#include "vyrelight.h"

namespace {

using GraphNodeTest = test_kit::ContextTest;
using test_kit::Frames;
using test_kit::MakeGraph;
using test_kit::Values;

// The unaligned store lets `lanes` be an ordinary local array. Returning a vector lets a test
// compare all four lanes in one expectation and print them together on failure; the comparison is
// by float value, so -0 and 0 count as equal here.
std::vector<float> LanesOf(__m128 v) {
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    return {lanes[0], lanes[1], lanes[2], lanes[3]};
}

// The expected content of a cache entry that holds one number in every lane.
std::vector<float> Four(float x) { return {x, x, x, x}; }

// Passes no flags and zero for all four handle coordinates, so the add path places the handles
// itself. Tests that need exact handles, or frames and values stored as given, call
// vyr__append_graph_node_values instead. The pointer returned is the node's place after sorting,
// and a later add or sort can put another node there.
vyr_attribute_node_s* AddPlain(vyr_graph_s* graph, float frame, float value) {
    return vyr__add_graph_node_values(graph, frame, value, 0, 0, 0, 0, 0);
}

// ------------------------------------------------------------------------------------------------
// Two-node cache
// ------------------------------------------------------------------------------------------------

TEST_F(GraphNodeTest, OneNodeLerpGraphGetsAConstantSecondNodeAtOne) {
    vyr_graph_s graph = MakeGraph(26, vyr_graph_overtime_width);
    graph.easing = vyr_easing_linear;
    // The flag is set by hand although the width graph is a two-node type, so that the check
    // further down can show the update clearing it.
    graph.flags = VYR_GRAPH_MULTI_NODE;
    AddPlain(&graph, 0.0f, 3.0f);
    // The id is copied out before the update so that the added second node can be shown to have an
    // id of its own rather than a copy of the first one's.
    const uint32_t first_id = vyr__graph_node(&graph, 0)->id;

    vyr__update_lerp_graph(&graph);
    ASSERT_EQ(vyr__graph_node_count(&graph), 2u);
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Values(&graph), (std::vector<float>{3.0f, 3.0f}));
    EXPECT_EQ(vyr__graph_node(&graph, 1)->index, 1u);
    EXPECT_NE(vyr__graph_node(&graph, 1)->id, first_id);
    // With 3 at both ends the graph has one value for every fraction, so the linear easing set
    // above is replaced by the constant one.
    EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_constant);
    EXPECT_EQ(graph.flags & VYR_GRAPH_MULTI_NODE, 0u);
    // The control entries must be filled as well: a straight line from 3 to 3 has its control
    // values at 3 + 0/3 and 3 + 0·2/3, which is 3 again.
    for (uint32_t lane : {vyr_cache_start, vyr_cache_end, vyr_cache_control_1, vyr_cache_control_2}) {
        EXPECT_EQ(LanesOf(graph.cache[lane]), Four(3.0f)) << "lane " << lane;
    }
    vyr__free_graph(&graph);

    // An empty two-node graph is left alone.
    vyr_graph_s empty = MakeGraph(26, vyr_graph_overtime_width);
    vyr__update_lerp_graph(&empty);
    EXPECT_EQ(vyr__graph_node_count(&empty), 0u);
    vyr__free_graph(&empty);
}

TEST_F(GraphNodeTest, LongLerpGraphKeepsItsFirstAndLastNodeAndFreesSpareBuckets) {
    // Five nodes need three buckets of 2 but a single bucket of 8, so the first size makes the cut
    // release two buckets and the second has none to release.
    for (uint32_t bucket_size : {2u, 8u}) {
        SCOPED_TRACE(bucket_size);
        vyr_graph_s graph = MakeGraph(26, vyr_graph_overtime_height, bucket_size);
        const float values[5] = {1, 2, 3, 4, 5};
        // The nodes lie at 0, 0.2, 0.4, 0.6 and 0.8. The last one is deliberately short of 1, so
        // the frames expected after the update also show that the kept last node is moved to frame
        // 1.
        for (int i = 0; i < 5; i++) vyr__append_graph_node_values(&graph, i * 0.2f, values[i], 0, 0, 0, 0, 0);
        // Read before the cut, because index 4 is gone afterwards. It tells the real last node,
        // moved into place 1, from the old second node with its frame and value overwritten.
        const uint32_t last_id = vyr__graph_node(&graph, 4)->id;

        vyr__update_lerp_graph(&graph);
        ASSERT_EQ(vyr__graph_node_count(&graph), 2u);
        EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 1.0f}));
        EXPECT_EQ(Values(&graph), (std::vector<float>{1.0f, 5.0f}));
        EXPECT_EQ(vyr__graph_node(&graph, 1)->id, last_id);
        EXPECT_EQ(vyr__graph_node(&graph, 1)->index, 1u);
        EXPECT_EQ(graph.nodes.capacity, bucket_size) << "buckets past the second node are freed";
        // The division rounds up to whole buckets: (2 + 1) / 2 and (2 + 7) / 8 both give 1.
        EXPECT_EQ(graph.nodes.buckets.size, (2 + bucket_size - 1) / bucket_size);
        // The graph still grows afterwards.
        AddPlain(&graph, 0.5f, 9.0f);
        // With buckets of 2 the remaining bucket is full, so this third node needs a new one, and
        // sorting 0.5 between 0 and 1 pushes the last node across the bucket boundary.
        EXPECT_EQ(Values(&graph), (std::vector<float>{1.0f, 9.0f, 5.0f}));
        vyr__free_graph(&graph);
    }
}

TEST_F(GraphNodeTest, CacheHoldsStraightOrBezierControlsInEveryLane) {
    // The two control values are what the cache should hold for the inner handles: the right
    // handle of the first node and the left handle of the second.
    struct Case {
        bool bezier;
        float control_1, control_2;
    };
    // The straight controls lie at one and two thirds of the way from 2 to 8, about 4 and 6. They
    // are written with float constants for the thirds because the lanes are compared exactly; a
    // differently rounded third could miss by the last bit. The Bezier controls are the stored
    // handle values 7.5 and -1.25.
    const Case cases[] = {{false, 2.0f + 6.0f * 0.33333334f, 2.0f + 6.0f * 0.6666667f}, {true, 7.5f, -1.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bezier);
        vyr_graph_s graph = MakeGraph(33, vyr_graph_overtime_velocity);
        // Both cases store the same curved handles. The straight case therefore also shows that
        // stored handles do not reach the cache unless the graph has the Bezier flag, even when
        // the nodes are marked as curved.
        vyr__append_graph_node_values(&graph, 0.0f, 2.0f, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 0, 2.0f, 0.3f, 7.5f);
        vyr__append_graph_node_values(&graph, 1.0f, 8.0f, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 0.7f, -1.25f, 1, 8.0f);
        graph.flags = VYR_GRAPH_MULTI_NODE | (c.bezier ? VYR_GRAPH_BEZIER : 0);
        graph.easing = vyr_easing_smoothstep;
        vyr__update_lerp_graph(&graph);
        EXPECT_EQ(LanesOf(graph.cache[vyr_cache_start]), Four(2.0f));
        EXPECT_EQ(LanesOf(graph.cache[vyr_cache_end]), Four(8.0f));
        EXPECT_EQ(LanesOf(graph.cache[vyr_cache_control_1]), Four(c.control_1));
        EXPECT_EQ(LanesOf(graph.cache[vyr_cache_control_2]), Four(c.control_2));
        EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_smoothstep) << "two nodes keep their easing";
        // Only the multi-node flag is dropped by the update; the Bezier flag has to survive it
        // because it decides which control values go into the cache.
        EXPECT_EQ(graph.flags, c.bezier ? VYR_GRAPH_BEZIER : 0u);
        vyr__free_graph(&graph);
    }
}

// A base graph is a multi-node type, so the update goes the other way from the width graph: it
// sets the multi-node flag, leaves a lone node alone and adds no second one. The easing has to
// become linear because constant easing switches the oscillator off when a multi-node graph is
// sampled.
TEST_F(GraphNodeTest, MultiNodeGraphsBecomeLinearAndOscillatorLanesFollow) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_base_life);
    graph.easing = vyr_easing_constant;
    AddPlain(&graph, 0.0f, 4.0f);
    vyr__update_lerp_graph(&graph);
    EXPECT_EQ(graph.easing, (uint32_t)vyr_easing_linear);
    EXPECT_EQ(graph.flags, VYR_GRAPH_MULTI_NODE);
    EXPECT_EQ(vyr__graph_node_count(&graph), 1u);

    // The order is frequency, amplitude, offset x, offset y. Four different numbers make a swapped
    // pair show up in the lanes below.
    graph.oscillator = {2.0f, 0.5f, 0.25f, -1.0f};
    vyr__update_graph_wide_oscillator(&graph);
    EXPECT_EQ(LanesOf(graph.cache[vyr_cache_frequency]), Four(2.0f));
    EXPECT_EQ(LanesOf(graph.cache[vyr_cache_amplitude]), Four(0.5f));
    EXPECT_EQ(LanesOf(graph.cache[vyr_cache_offset_x]), Four(0.25f));
    EXPECT_EQ(LanesOf(graph.cache[vyr_cache_offset_y]), Four(-1.0f));
    vyr__free_graph(&graph);
}

// Multiplying scales the node values and the y of all four handles, while frames and handle x
// stay: a left handle at (-0.1, 1) becomes (-0.1, -2). Clearing reaches less far: it zeroes the
// values and the two handles facing each other, and resets the oscillator and its flag.
TEST_F(GraphNodeTest, ClearingAndMultiplyingTouchOnlyValues) {
    vyr_graph_s graph = MakeGraph(33, vyr_graph_overtime_velocity);
    vyr__append_graph_node_values(&graph, 0.0f, 2.0f, VYR_NODE_CURVED, -0.1f, 1.0f, 0.3f, 3.0f);
    vyr__append_graph_node_values(&graph, 1.0f, 4.0f, VYR_NODE_CURVED, 0.7f, 5.0f, 1.1f, 6.0f);
    vyr__multiply_all_graph_values(&graph, -2.0f);
    // These pointers are read again after the clear. That works because neither multiplying nor
    // clearing adds, removes or reorders nodes.
    const vyr_attribute_node_s* a = vyr__graph_node(&graph, 0);
    const vyr_attribute_node_s* b = vyr__graph_node(&graph, 1);
    EXPECT_EQ(Values(&graph), (std::vector<float>{-4.0f, -8.0f}));
    EXPECT_EQ(a->left_y, -2.0f);
    EXPECT_EQ(a->right_y, -6.0f);
    EXPECT_EQ(b->left_y, -10.0f);
    EXPECT_EQ(b->right_y, -12.0f);
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(a->left_x, -0.1f);

    // All three flags are set so that one comparison shows which of them a clear removes: Bezier
    // and oscillator go, multi-node stays.
    graph.flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE;
    graph.oscillator = {1, 2, 3, 4};
    vyr__clear_lerp_graph(&graph);
    EXPECT_EQ(graph.flags, VYR_GRAPH_MULTI_NODE);
    EXPECT_EQ(graph.oscillator.frequency, 0.0f);
    EXPECT_EQ(graph.oscillator.offset_y, 0.0f);
    EXPECT_EQ(Values(&graph), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(a->right_y, 0.0f);
    EXPECT_EQ(b->left_y, 0.0f);
    EXPECT_EQ(a->left_y, -2.0f) << "outer handles stay";
    EXPECT_EQ(b->right_y, -12.0f);
    vyr__free_graph(&graph);

    vyr_graph_s empty = MakeGraph(0, 0);
    vyr__clear_lerp_graph(&empty); // nothing to read: no crash
    vyr__free_graph(&empty);
}

// ------------------------------------------------------------------------------------------------
// Copying
// ------------------------------------------------------------------------------------------------

TEST_F(GraphNodeTest, CopyWithoutCopyAllKeepsTheTargetsIdentity) {
    vyr_graph_s source = MakeGraph(27, vyr_graph_overtime_intensity);
    AddPlain(&source, 0.0f, 1.0f);
    AddPlain(&source, 0.5f, 2.0f);
    source.flags = VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR;
    source.easing = vyr_easing_out_cubic;
    source.oscillator = {1.0f, 2.0f, 3.0f, 4.0f};

    // The target starts with more nodes than the source, five in buckets of 2 against two, and all
    // of them have the value 9. Any node left over from before the copy would show in the values.
    vyr_graph_s target = MakeGraph(26, vyr_graph_overtime_width, 2);
    target.flags = VYR_GRAPH_MULTI_NODE;
    for (int i = 0; i < 5; i++) AddPlain(&target, i * 0.1f, 9.0f);
    vyr__copy_graph(&source, &target, false);
    EXPECT_EQ(target.preset, 26u);
    EXPECT_EQ(target.type, (uint32_t)vyr_graph_overtime_width);
    // The flags are merged here: the target keeps its own multi-node flag, which belongs to its
    // type, and takes Bezier and oscillator from the source.
    EXPECT_EQ(target.flags, VYR_GRAPH_MULTI_NODE | VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR);
    EXPECT_EQ(target.easing, (uint32_t)vyr_easing_out_cubic);
    EXPECT_EQ(target.oscillator.offset_y, 4.0f);
    // The counter drops from 5 to the source's 2. Ids are handed out from it, so it has to go with
    // the nodes it numbered.
    EXPECT_EQ(target.node_id_counter, source.node_id_counter);
    EXPECT_EQ(Values(&target), (std::vector<float>{1.0f, 2.0f}));

    // The same target is copied into again, now with everything. Its multi-node flag disappears,
    // because the source does not have it and the flags are replaced instead of merged.
    vyr__copy_graph(&source, &target, true);
    EXPECT_EQ(target.preset, 27u);
    EXPECT_EQ(target.type, (uint32_t)vyr_graph_overtime_intensity);
    EXPECT_EQ(target.flags, VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR);
    vyr__free_graph(&source);
    vyr__free_graph(&target);
}

// ------------------------------------------------------------------------------------------------
// Adding and inserting
// ------------------------------------------------------------------------------------------------

TEST_F(GraphNodeTest, AddingKeepsOrderClampsAndPutsTheFirstNodeAtZero) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_amount);
    vyr_attribute_node_s* first = AddPlain(&graph, 700.0f, 30.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frame, 0.0f) << "an empty graph stores its node at frame 0";
    EXPECT_EQ(first->value, 20.0f) << "clamped to the preset";

    // This node gets id 1 and the one at 400 gets id 2, although the latter sorts in front. Ids
    // follow the order of adding and index follows the order of frames, which is why the ids read
    // 0, 2, 1 from left to right.
    AddPlain(&graph, 1000.0f, 1.0f);
    // A node that sorts before the end is still the node returned.
    vyr_attribute_node_s* middle = AddPlain(&graph, 400.0f, 2.0f);
    EXPECT_EQ(middle->frame, 400.0f);
    EXPECT_EQ(middle->value, 2.0f);
    EXPECT_EQ(middle->index, 1u);
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 400.0f, 1000.0f}));
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 3; i++) ids.push_back(vyr__graph_node(&graph, i)->id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 1}));
    // The counter is the next id to hand out, so after ids 0 to 2 it stands at 3.
    EXPECT_EQ(graph.node_id_counter, 3u);
    vyr__free_graph(&graph);
}

TEST_F(GraphNodeTest, AddGraphNodeWithAnExistingFrameChangesNothing) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_amount);
    // Zeroed first, so the flags and handles are clear and the added node counts as one without
    // handles of its own.
    vyr_attribute_node_s line = {};
    line.frame = 0.0f;
    line.value = 2.0f;
    ASSERT_NE(vyr__add_graph_node(&graph, &line), nullptr);
    line.frame = 500.0f;
    line.value = 4.0f;
    ASSERT_NE(vyr__add_graph_node(&graph, &line), nullptr);
    // Kept to show that a refused add uses up no id: the counter is unchanged right after it, and
    // the next accepted node receives exactly this number.
    const uint32_t counter = graph.node_id_counter;

    line.value = 9.0f;
    EXPECT_EQ(vyr__add_graph_node(&graph, &line), nullptr);
    EXPECT_EQ(Values(&graph), (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(graph.node_id_counter, counter);

    // Out-of-order lines end sorted with automatic handles; values are not clamped (they are a file's).
    line.frame = 250.0f;
    line.value = 40.0f;
    vyr_attribute_node_s* added = vyr__add_graph_node(&graph, &line);
    ASSERT_NE(added, nullptr);
    // The node was added last but 250 sorts between 0 and 500, so it comes back with index 1. Its
    // value 40 is above the 20 that AddPlain is held to on the same kind of graph.
    EXPECT_EQ(added->index, 1u);
    EXPECT_EQ(added->id, counter);
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 250.0f, 500.0f}));
    EXPECT_EQ(Values(&graph), (std::vector<float>{2.0f, 40.0f, 4.0f}));
    EXPECT_FLOAT_EQ(added->left_x, 250.0f - 250.0f * 0.33333334f);

    // A line whose frame or value is not a number is refused.
    line.frame = NAN;
    // The refusal cannot come from the duplicate check, since NaN equals no frame. Storing it
    // would also leave the sort without a usable order, because every comparison with NaN is
    // false.
    EXPECT_EQ(vyr__add_graph_node(&graph, &line), nullptr);
    // The frame is made finite and unused again, so the infinite value is the one remaining reason
    // for the refusal that follows.
    line.frame = 600.0f;
    line.value = INFINITY;
    EXPECT_EQ(vyr__add_graph_node(&graph, &line), nullptr);
    EXPECT_EQ(vyr__graph_node_count(&graph), 3u);
    vyr__free_graph(&graph);
}

// Inserting gives exactly what appending the same node and sorting gives, in every bucket size.
TEST_F(GraphNodeTest, InsertStoresTheNodeAtItsSortedPlace) {
    // The list has appends at the end, inserts in the middle, repeats of 0, 1000 and 2000, and a
    // negative frame. That one is stored at 0 and joins the two nodes already there.
    const float frames[] = {0, 1000, 3000, 2000, 2000, 500, 4000, 1000, 0, 3500, 20000, -5};
    for (uint32_t bucket_size : {1u, 2u, 8u}) {
        SCOPED_TRACE(bucket_size);
        vyr_graph_s inserted = MakeGraph(0, vyr_graph_global_velocity, bucket_size);
        vyr_graph_s reference = MakeGraph(0, vyr_graph_global_velocity, bucket_size);
        float value = 1.0f;
        for (float frame : frames) {
            // The values run 7, 11, 1 and repeat, all exact in a float. The two nodes at 2000 get
            // 7 and 11, so swapping them would change the values as well as the ids.
            value = fmodf(value * 7.0f, 19.0f);
            vyr_attribute_node_s* node = vyr__insert_graph_node(&inserted, frame, value);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->id, inserted.node_id_counter - 1) << "the stored node is the one inserted";
            // The pointer must agree with a lookup by the node's own index, which fails if it
            // still names the place the node had before it was sorted in.
            EXPECT_EQ(node, vyr__graph_node(&inserted, node->index));

            // Repeats by hand the two frame rules of an insert, because appending applies neither:
            // the first node goes to 0, and a negative frame is raised to 0.
            const float stored = vyr__graph_node_count(&reference) == 0 ? 0.0f : (frame < 0 ? 0.0f : frame);
            // Flags are 0 and both handles sit on the node itself. An insert leaves its node like
            // this and places no automatic handles, and the byte comparison below depends on it.
            vyr__append_graph_node_values(&reference, stored, value, 0, stored, value, stored, value);
            // Sorting comes before reindexing: the index field is part of the comparison and has
            // to describe the final order.
            vyr__sort_graph(&reference);
            vyr__reindex_graph(&reference);

            ASSERT_EQ(vyr__graph_node_count(&inserted), vyr__graph_node_count(&reference));
            for (uint32_t i = 0; i < vyr__graph_node_count(&inserted); i++) {
                const vyr_attribute_node_s* a = vyr__graph_node(&inserted, i);
                const vyr_attribute_node_s* b = vyr__graph_node(&reference, i);
                // Comparing whole nodes covers id, index, flags and handles as well as frame and
                // value, and it is repeated after every single insert, so a failure names the
                // frame that caused it.
                ASSERT_EQ(memcmp(a, b, sizeof(*a)), 0) << "node " << i << " after inserting frame " << frame;
            }
        }
        for (uint32_t i = 1; i < vyr__graph_node_count(&inserted); i++) {
            EXPECT_LE(vyr__graph_node(&inserted, i - 1)->frame, vyr__graph_node(&inserted, i)->frame);
        }
        // Equal frames keep the order they came in: later ids after earlier ones.
        EXPECT_EQ(Frames(&inserted)[1], 0.0f);
        // Three nodes end at frame 0: ids 0 and 8, and id 11 from the frame of -5. The first two
        // must still be in the order in which they came.
        EXPECT_LT(vyr__graph_node(&inserted, 0)->id, vyr__graph_node(&inserted, 1)->id);
        // The sort returns whether it moved anything, so false here means the inserts left the
        // graph in order on their own.
        EXPECT_FALSE(vyr__sort_graph(&inserted));
        vyr__free_graph(&inserted);
        vyr__free_graph(&reference);
    }
}

// ------------------------------------------------------------------------------------------------
// Moving, sorting, flipping
// ------------------------------------------------------------------------------------------------

TEST_F(GraphNodeTest, SetNodeResortsAndThePointerNamesItsStoragePlace) {
    // Buckets of 2 put places 1 and 2 in different buckets, so the move below has to carry nodes
    // across a bucket boundary.
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_width, 2);
    for (int i = 0; i < 4; i++) AddPlain(&graph, i * 10.0f, (float)i);
    // This names a storage place, not a node. Both ids are saved now, because after the re-sort
    // they are the way to tell which node went where.
    vyr_attribute_node_s* place = vyr__graph_node(&graph, 1);
    const uint32_t moved_id = place->id;
    const uint32_t next_id = vyr__graph_node(&graph, 2)->id;

    float frame = 25.0f, value = 30.0f;
    // Frame 25 passes the node at 20 but not the one at 30, so one swap is needed and the result
    // is true. Frame and value go in by pointer, and the amounts actually stored come back through
    // them.
    EXPECT_TRUE(vyr__set_node(&graph, place, &frame, &value));
    EXPECT_EQ(frame, 25.0f);
    EXPECT_EQ(value, 20.0f) << "the clamped value is written back";
    EXPECT_EQ(place->id, next_id) << "the storage place now holds the node that moved down";
    EXPECT_EQ(vyr__graph_node(&graph, 2)->id, moved_id);
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 20.0f, 25.0f, 30.0f}));
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(vyr__graph_node(&graph, i)->index, i);
    // Its handles were re-placed a third of the way to its neighbours.
    const vyr_attribute_node_s* moved = vyr__graph_node(&graph, 2);
    // Both spans are 5 frames wide, from 20 to 25 and from 25 to 30, which puts the handles at
    // about 23.33 and 26.67.
    EXPECT_FLOAT_EQ(moved->left_x, 25.0f - 5.0f * 0.33333334f);
    EXPECT_FLOAT_EQ(moved->right_x, 25.0f + 5.0f * 0.33333334f);

    // Without a reorder the node stays; the first node keeps frame 0.
    frame = 26.0f;
    value = 1.0f;
    // Frame 26 is still between 20 and 30, so the order holds and the result is false. False does
    // not mean that nothing was stored.
    EXPECT_FALSE(vyr__set_node(&graph, vyr__graph_node(&graph, 2), &frame, &value));
    EXPECT_EQ(vyr__graph_node(&graph, 2)->id, moved_id);
    frame = 500.0f;
    value = 5.0f;
    // The first node asks for 500 and is held at 0, with that frame written back to the caller,
    // while its new value is accepted. Nothing is reordered as a result.
    EXPECT_FALSE(vyr__set_node(&graph, vyr__graph_node(&graph, 0), &frame, &value));
    EXPECT_EQ(frame, 0.0f);
    EXPECT_EQ(vyr__graph_node(&graph, 0)->value, 5.0f);

    // A node of another graph is not moved.
    vyr_graph_s other = MakeGraph(0, 0);
    AddPlain(&other, 0.0f, 1.0f);
    frame = 3.0f;
    // False has a second meaning here: the node is not in this graph. Its value stays 1 although 5
    // was passed, so the refusal comes before anything is written.
    EXPECT_FALSE(vyr__set_node(&graph, vyr__graph_node(&other, 0), &frame, &value));
    EXPECT_EQ(vyr__graph_node(&other, 0)->value, 1.0f);
    vyr__free_graph(&other);
    vyr__free_graph(&graph);
}

TEST_F(GraphNodeTest, SetNodeCarriesInitialisedHandlesAlong) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_width);
    AddPlain(&graph, 0.0f, 1.0f);
    const uint32_t curved = VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    // The left handle is one above the node's value and the right one half below it. Those y
    // distances are what the move has to keep.
    vyr__add_graph_node_values(&graph, 100.0f, 2.0f, curved, 80.0f, 3.0f, 120.0f, 1.5f);
    AddPlain(&graph, 400.0f, 1.0f);
    float frame = 130.0f, value = 2.5f;
    vyr_attribute_node_s* node = vyr__graph_node(&graph, 1);
    // The value rises from 2 to 2.5, so both handle values rise by 0.5, to 3.5 and 2. Frame 130
    // stays between 0 and 400, so nothing is reordered and `node` still names the moved node
    // afterwards.
    vyr__set_node(&graph, node, &frame, &value);
    EXPECT_FLOAT_EQ(node->left_y, 3.5f);
    EXPECT_FLOAT_EQ(node->right_y, 2.0f);
    // Handle frames are re-fitted to the thirds of their spans.
    EXPECT_FLOAT_EQ(node->left_x, 130.0f * 0.6666667f);
    // The right span is 400 - 130 = 270 frames, so the handle lands at about 220. Simply moving it
    // along by the 30 frames would have given 150.
    EXPECT_FLOAT_EQ(node->right_x, 130.0f + 270.0f * 0.33333334f);
    vyr__free_graph(&graph);
}

TEST_F(GraphNodeTest, AutomaticHandlesLeanOnInitialisedNeighbours) {
    vyr_graph_s graph = MakeGraph(2, vyr_graph_global_roll_spin);
    AddPlain(&graph, 0.0f, 0.0f);
    const uint32_t curved = VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    // Adding this node also re-places the handles of its neighbours. The first node is at (0, 0)
    // and the facing handle at (200, 9), so half way is (100, 4.5); on the other side, between
    // (600, 6) and (400, -9), it is (500, -1.5).
    vyr__add_graph_node_values(&graph, 300.0f, 3.0f, curved, 200.0f, 9.0f, 400.0f, -9.0f);
    AddPlain(&graph, 600.0f, 6.0f);
    const vyr_attribute_node_s* a = vyr__graph_node(&graph, 0);
    const vyr_attribute_node_s* c = vyr__graph_node(&graph, 2);
    // Half way toward the initialised neighbour's facing handle.
    EXPECT_FLOAT_EQ(a->right_x, 100.0f);
    EXPECT_FLOAT_EQ(a->right_y, 4.5f);
    EXPECT_FLOAT_EQ(c->left_x, 500.0f);
    EXPECT_FLOAT_EQ(c->left_y, -1.5f);
    // The initialised node keeps its handles.
    EXPECT_EQ(vyr__graph_node(&graph, 1)->left_y, 9.0f);
    // The last node's right handle is not placed: it keeps what it was given.
    EXPECT_EQ(c->right_x, 0.0f);
    EXPECT_EQ(c->right_y, 0.0f);

    // Straight neighbours: a third of the way, so a plain segment is a straight line.
    vyr_graph_s plain = MakeGraph(0, vyr_graph_global_life);
    AddPlain(&plain, 0.0f, 0.0f);
    AddPlain(&plain, 1000.0f, 10.0f);
    // The handle values are a third and two thirds of the rise, about 3.33 and 6.67. A cubic with
    // evenly spaced controls is a straight line, which gives 5 half way.
    EXPECT_FLOAT_EQ(test_kit::SampleAtFrame(&plain, 500.0f), 5.0f);
    EXPECT_FLOAT_EQ(vyr__graph_node(&plain, 0)->right_y, 10.0f * 0.33333334f);
    vyr__unset_curves(&plain, 7); // past the end: nothing
    vyr__free_graph(&plain);
    vyr__free_graph(&graph);
}

// A node moved in place and the same graph read back line by line have the same handles: the first
// node's left handle sits on the node, as it does on a node read into an empty graph.
TEST_F(GraphNodeTest, AMovedFirstNodeHasTheHandlesItsLinesReadBackWith) {
    // One value lies below the starting 1 and the other above every node of the graph, so the
    // handles next to the first node are tried sloping both ways.
    for (const float value : {0.5f, 7.0f}) {
        vyr_graph_s graph = MakeGraph(0, vyr_graph_global_life);
        graph.flags = VYR_GRAPH_MULTI_NODE;
        AddPlain(&graph, 0.0f, 1.0f);
        AddPlain(&graph, 500.0f, 2.0f);
        AddPlain(&graph, 1000.0f, 0.0f);
        vyr_attribute_node_s* first = vyr__graph_node(&graph, 0);
        float frame = 0.0f, moved = value;
        vyr__set_node(&graph, first, &frame, &moved);
        // Called after the move, since it works from the node's stored frame and value. The left
        // handle has no neighbour to lean on, so it has to follow the node to its new value
        // instead of staying at the old 1.
        vyr__set_adjacent_node_curves(&graph, first);
        EXPECT_EQ(first->left_x, 0.0f);
        EXPECT_EQ(first->left_y, value);

        // Read back as the library text reader adds nodes: one line at a time into an empty graph.
        vyr_graph_s read = MakeGraph(0, vyr_graph_global_life);
        read.flags = VYR_GRAPH_MULTI_NODE;
        for (uint32_t i = 0; i < vyr__graph_node_count(&graph); i++) vyr__add_graph_node(&read, vyr__graph_node(&graph, i));
        ASSERT_EQ(vyr__graph_node_count(&read), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            const vyr_attribute_node_s* a = vyr__graph_node(&graph, i);
            const vyr_attribute_node_s* b = vyr__graph_node(&read, i);
            // Compares the six floats that begin at `frame`: frame, value and both handles. It
            // relies on them lying next to each other in the node, and leaves out flags, id and
            // index.
            EXPECT_EQ(memcmp(&a->frame, &b->frame, 6 * sizeof(float)), 0) << "node " << i << " moved to " << value;
        }
        vyr__free_graph(&read);
        vyr__free_graph(&graph);
    }
}

TEST_F(GraphNodeTest, FlipReversesValuesOnly) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_life);
    for (int i = 0; i < 3; i++) AddPlain(&graph, i * 10.0f, i + 1.0f);
    // Flipping swaps values between nodes and recomputes no handles, so this must come out the
    // same afterwards.
    const float handle = vyr__graph_node(&graph, 1)->left_y;
    vyr__flip_graph(&graph);
    EXPECT_EQ(Values(&graph), (std::vector<float>{3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(Frames(&graph), (std::vector<float>{0.0f, 10.0f, 20.0f}));
    EXPECT_EQ(vyr__graph_node(&graph, 1)->left_y, handle);
    vyr__free_graph(&graph);

    vyr_graph_s one = MakeGraph(0, vyr_graph_global_life);
    AddPlain(&one, 0.0f, 4.0f);
    vyr__flip_graph(&one);
    EXPECT_EQ(Values(&one), (std::vector<float>{4.0f}));
    vyr__free_graph(&one);
}

// Two nodes on one frame: nothing divides by their empty span, so no NaN appears anywhere.
TEST_F(GraphNodeTest, NodesSharingAFrameStayFinite) {
    // The two types take different paths in the cache update: the life graph keeps all its nodes,
    // while the width graph is cut to two. Both have to cope with empty spans before and after it.
    for (uint32_t type : {(uint32_t)vyr_graph_global_life, (uint32_t)vyr_graph_overtime_width}) {
        SCOPED_TRACE(type);
        vyr_graph_s graph = MakeGraph(type == vyr_graph_global_life ? 0 : 26, type);
        AddPlain(&graph, 0.0f, 1.0f);
        AddPlain(&graph, 0.5f, 2.0f);
        AddPlain(&graph, 0.5f, 3.0f);
        vyr__insert_graph_node(&graph, 0.5f, 4.0f);
        float frame = 0.5f, value = 5.0f;
        // The first node is asked to join the other three at 0.5 but is held at 0. The next move
        // then sends the last node towards the first one, so shared frames are tried at both ends.
        vyr__set_node(&graph, vyr__graph_node(&graph, 0), &frame, &value);
        frame = 0.0f;
        vyr__set_node(&graph, vyr__graph_node(&graph, 3), &frame, &value);
        // From here each call that places or limits handles runs once on the crowded graph, as
        // each of them may work with the distance between neighbours.
        vyr__set_node_curve_frames(&graph);
        vyr__clamp_graph_nodes(&graph);
        frame = 0.5f;
        vyr__set_node_curve(&graph, vyr__graph_node(&graph, 2), false, &frame, &value);
        vyr__update_lerp_graph(&graph);
        for (uint32_t i = 0; i < vyr__graph_node_count(&graph); i++) {
            const vyr_attribute_node_s* n = vyr__graph_node(&graph, i);
            for (float f : {n->frame, n->value, n->left_x, n->left_y, n->right_x, n->right_y}) EXPECT_TRUE(isfinite(f));
        }
        // Covers the oscillator entries too, so a non-finite number in any part of the cache is
        // caught.
        for (uint32_t lane = 0; lane < 8; lane++) {
            for (float f : LanesOf(graph.cache[lane])) EXPECT_TRUE(isfinite(f));
        }
        for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) EXPECT_TRUE(isfinite(test_kit::SampleAtFrame(&graph, x)));
        vyr__free_graph(&graph);
    }
}

// ------------------------------------------------------------------------------------------------
// Reading
// ------------------------------------------------------------------------------------------------

TEST_F(GraphNodeTest, ValueByIndexAndFind) {
    vyr_graph_s graph = MakeGraph(0, vyr_graph_global_life);
    AddPlain(&graph, 0.0f, 1.5f);
    AddPlain(&graph, 10.0f, 2.5f);
    EXPECT_EQ(vyr__graph_value_by_index(&graph, 1), 2.5f);
    // The other fields stay zero and do not match the stored node, whose id and index are 1. The
    // search therefore goes by frame and value together; changing just the value below is enough
    // to miss.
    vyr_attribute_node_s probe = {};
    probe.frame = 10.0f;
    probe.value = 2.5f;
    EXPECT_EQ(vyr__find_graph_node(&graph, &probe), vyr__graph_node(&graph, 1));
    probe.value = 2.0f;
    EXPECT_EQ(vyr__find_graph_node(&graph, &probe), nullptr);
#if defined(VYR_ENABLE_ASSERTS)
    // The death test runs its statement in a child process, so the graph here is untouched and is
    // still freed below.
    EXPECT_DEATH(vyr__graph_value_by_index(&graph, 2), "");
#else
    EXPECT_EQ(vyr__graph_value_by_index(&graph, 2), 0.0f) << "past the end reads 0 where asserts are off";
#endif
    vyr__free_graph(&graph);
}

TEST_F(GraphNodeTest, NodeLinesReadNumbersAndRefuseNonFiniteOnes) {
    struct Case {
        // Field 0 is the graph's name and is skipped. Then come frame, value, the curve switch,
        // and the left and right handles as x and y, so the switch stands fourth in the text while
        // the flags come after the handles in the node.
        std::vector<const char*> fields;
        vyr_attribute_node_s expected; // frame, value, left x, left y, right x, right y, flags
    };
    const uint32_t curved = VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
    // The switch is read as a whole number and any non-zero one turns the curve on: -7 does, while
    // 0.9 reads as 0. Reading stops at the first character that does not fit, so 12abc gives 12
    // and 0,5 gives 0. The text -1e60 is finite as a double but too large for a float, and is
    // refused like infinity.
    const Case cases[] = {
        {{"base_life", "0.000000", "2000.000000", "0", "0", "0", "0", "0"}, {0, 2000, 0, 0, 0, 0, 0, 0, 0}},
        {{"g", "0.5", "-1.25", "1", "0.25", "3", "0.75", "-3"}, {0.5f, -1.25f, 0.25f, 3, 0.75f, -3, curved, 0, 0}},
        {{"g", "0.5", "1", "-7", "0", "0", "0", "0"}, {0.5f, 1, 0, 0, 0, 0, curved, 0, 0}},
        {{"g", "abc", "12abc", "x", "", " 4", "+2", "1e3"}, {0, 12, 0, 4, 2, 1000, 0, 0, 0}},
        {{"g", "nan", "inf", "1", "-inf", "NAN", "1e999", "-1e60"}, {0, 0, 0, 0, 0, 0, curved, 0, 0}},
        {{"g", "3.5", "7"}, {3.5f, 7, 0, 0, 0, 0, 0, 0, 0}}, // a short line: missing fields read 0
        {{"g", "0,5", "1.5e-3", "0.9"}, {0, 0.0015f, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields[1]);
        vyr_attribute_node_s node;
        // Filled with junk so that a field the reader forgets to write cannot pass as 0, which
        // matters most for the short line.
        memset(&node, 0xAB, sizeof(node));
        vyr__assign_node_data(&node, c.fields.data(), (uint32_t)c.fields.size());
        EXPECT_EQ(node.frame, c.expected.frame);
        EXPECT_EQ(node.value, c.expected.value);
        EXPECT_EQ(node.left_x, c.expected.left_x);
        EXPECT_EQ(node.left_y, c.expected.left_y);
        EXPECT_EQ(node.right_x, c.expected.right_x);
        EXPECT_EQ(node.right_y, c.expected.right_y);
        EXPECT_EQ(node.flags, c.expected.flags);
    }
}

TEST_F(GraphNodeTest, NodeLinesIgnoreTheProcessLocale) {
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_ALL)) << COMMA_LOCALE_MISSING;
    // Restores the locale from a destructor, so it also happens when an assertion below returns
    // early. Otherwise later tests in this process would go on reading and printing with a comma.
    struct restore_c_locale {
        ~restore_c_locale() { setlocale(LC_ALL, "C"); }
    } restore;
    char check[16];
    snprintf(check, sizeof(check), "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5"); // the process really reads and writes with a comma
    // Every number has an exact binary form, so the results can be compared without a tolerance. A
    // reader that followed the comma locale would stop at the point and turn 0.25 into 0.
    const char* fields[] = {"g", "0.25", "1.5", "1", "0.125", "2.75", "0.5", "-0.5"};
    vyr_attribute_node_s node;
    vyr__assign_node_data(&node, fields, 8);
    EXPECT_EQ(node.frame, 0.25f);
    EXPECT_EQ(node.value, 1.5f);
    EXPECT_EQ(node.left_x, 0.125f);
    EXPECT_EQ(node.left_y, 2.75f);
    EXPECT_EQ(node.right_x, 0.5f);
    EXPECT_EQ(node.right_y, -0.5f);
}

} // namespace

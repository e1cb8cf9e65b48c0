// Depth ordering: the comparator (NaN included), merging new particles into the ordered head, the
// bubble passes, the insertion-sort jobs of guaranteed draw order (inline and on workers), dropping
// removed pairs, and every step writing each particle's place back into its depth_index.

#include <math.h>

#include <algorithm>
#include <random>

#include "support/vyr/particle_ageing_fixture.h"

namespace {

// Checks how each layer's list of depth pairs is kept deepest first, and how each particle's
// depth_index is kept equal to its pair's place in the list. The helpers write pairs straight into
// a layer's current list and the matching bank rows, skipping emitters and spawning. Each test
// then calls one ordering step directly and reads the list back as depths or bank rows. A pair and
// its particle refer to each other, so a step that moves pairs without rewriting depth_index fails
// the place check even when the depths come out sorted.
class DepthOrdering : public test_kit::AgeingTest {
protected:
    // An effect of one emitter with `flags`, its bank grown to `rows` rows.
    uint32_t OrderedEffect(uint32_t flags, uint32_t rows = 100) {
        const uint32_t handle = AddEffect(flags, 1000.0f);
        vyr_soa_buffer_s* bank = Bank(handle, 0);
        // Pairs writes bank rows without checking capacity, so `rows` has to cover the highest row
        // a test will use, counted over all its layers.
        if (bank->capacity < rows + 4) vyr__grow_soa_arrays(bank, bank->capacity, rows + 4, true, false);
        return handle;
    }

    // Replaces a layer's current list with one pair per depth, for the particles in bank rows
    // `first_row` on, in order, each particle's depth_index at its pair.
    void Pairs(uint32_t handle, const std::vector<float>& depths, uint32_t layer = 0, uint32_t first_row = 0) {
        vyr_vector_t<vyr_depth_entry_s>* list = List(handle, layer);
        list->clear();
        for (uint32_t k = 0; k < depths.size(); k++) {
            Arrays(handle)->depth_index[first_row + k] = k;
            // The id holds the bank index above bit 20 and the bank row in the low 20 bits; the
            // readers below mask with 0xFFFFF to get the row back.
            list->push_back({(BankIndex(handle) << 20) | (first_row + k), depths[k]});
        }
        vyr_soa_buffer_s* bank = Bank(handle, 0);
        // With the ring starting at row 0, a particle's place in the ring is its row number.
        bank->start_index = 0;
        // The size is only raised, so filling one layer after another keeps the rows given to the
        // earlier layers.
        if (bank->size < first_row + depths.size()) bank->size = first_row + (uint32_t)depths.size();
    }

    std::vector<float> Depths(uint32_t handle, uint32_t layer = 0) {
        std::vector<float> depths;
        for (const vyr_depth_entry_s& pair : *List(handle, layer)) depths.push_back(pair.depth);
        return depths;
    }
    // Bank rows in list order. They tell apart pairs of equal depth, which the depths alone
    // cannot, so the tests of tie order rely on them.
    std::vector<uint32_t> Rows(uint32_t handle, uint32_t layer = 0) {
        std::vector<uint32_t> rows;
        for (const vyr_depth_entry_s& pair : *List(handle, layer)) rows.push_back(pair.particle_id & 0xFFFFF);
        return rows;
    }
    // Every pair's particle has the pair's place as its depth_index.
    void ExpectPlaces(uint32_t handle, uint32_t layer = 0) {
        vyr_vector_t<vyr_depth_entry_s>* list = List(handle, layer);
        for (uint32_t k = 0; k < list->size; k++) {
            // A failed ASSERT leaves only this helper; the calling test carries on.
            ASSERT_EQ(Arrays(handle)->depth_index[list->data[k].particle_id & 0xFFFFF], k) << "pair " << k << " of layer " << layer;
        }
    }
};

TEST_F(DepthOrdering, TheComparatorPutsDeeperPairsFirstAndNaNDeepest) {
    const float nan = NAN, inf = INFINITY;
    // A positive result puts `a` after `b`: depth 1 against 2 gives 1, so the deeper 2 comes
    // first. Two NaNs must compare equal and NaN must beat even infinity, or the order would
    // contradict itself.
    const struct {
        float a, b;
        int expected;
    } cases[] = {{1, 2, 1}, {2, 1, -1}, {1, 1, 0}, {-0.0f, 0.0f, 0}, {nan, 1, -1}, {1, nan, 1}, {nan, inf, -1}, {nan, nan, 0}, {-inf, 5, 1}};
    for (const auto& c : cases) {
        const vyr_depth_entry_s a = {0, c.a}, b = {1, c.b};
        EXPECT_EQ(vyr__sort_depth(&a, &b), c.expected) << c.a << " against " << c.b;
    }
    // qsort sees one consistent order with NaNs among the depths.
    std::vector<vyr_depth_entry_s> pairs;
    for (float depth : {3.0f, nan, 1.0f, 7.0f, nan, -2.0f, 5.0f}) pairs.push_back({0, depth});
    qsort(pairs.data(), pairs.size(), sizeof(vyr_depth_entry_s), vyr__sort_depth);
    // NaN is unequal even to itself, so the two leading pairs need isnan; the five ordinary depths
    // are compared from index 2 on.
    EXPECT_TRUE(isnan(pairs[0].depth) && isnan(pairs[1].depth));
    for (uint32_t k = 2; k < pairs.size(); k++) EXPECT_EQ(pairs[k].depth, (std::vector<float>{7, 5, 3, 1, -2}[k - 2]));
}

TEST_F(DepthOrdering, NewParticlesAreMergedAfterOldOnesOfTheSameDepth) {
    const uint32_t handle = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    vyr_effect_state_s* state = State(handle);
    // Rows 0 to 2 were in order at the spawn step's start; rows 3 to 5 are new.
    Pairs(handle, {9, 5, 1, 3, 7, 5});
    // The list start is the number of pairs already in order: the head is 9, 5, 1 and the tail 3,
    // 7, 5 is new.
    state->layer_ranges[VYR_LAYER_RANGE_LIST_START] = 3;
    // Read before the merge, which writes into the other of the layer's two lists and flips this
    // index.
    const uint32_t current = state->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST];
    vyr__merge_new_depth_entries(stage, state);
    EXPECT_EQ(state->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST], current ^ 1u);
    EXPECT_EQ(Depths(handle), (std::vector<float>{9, 7, 5, 5, 3, 1}));
    // The tail sorts to 7, 5, 3 (rows 4, 5, 3). At depth 5 the old row 1 stays ahead of the new
    // row 5.
    EXPECT_EQ(Rows(handle), (std::vector<uint32_t>{0, 4, 1, 5, 3, 2}));
    ExpectPlaces(handle);
    EXPECT_EQ(state->layer_instances[current].size, 0u) << "the old list is emptied";

    // Nothing new: the layer is left as it is.
    state->layer_ranges[VYR_LAYER_RANGE_LIST_START] = 6;
    vyr__merge_new_depth_entries(stage, state);
    EXPECT_EQ(state->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST], current ^ 1u);
    EXPECT_EQ(Rows(handle), (std::vector<uint32_t>{0, 4, 1, 5, 3, 2}));

    // Only new pairs (an empty head), in another layer.
    Pairs(handle, {2, 8, 4}, 3, 10);
    state->layer_ranges[VYR_LAYER_RANGE_LIST_START + 3] = 0;
    vyr__merge_new_depth_entries(stage, state);
    EXPECT_EQ(Depths(handle, 3), (std::vector<float>{8, 4, 2}));
    ExpectPlaces(handle, 3);

    // Effects drawn in neither order are not merged.
    const uint32_t plain = OrderedEffect(0);
    // Ascending depths, so a merge that did reorder them would show.
    Pairs(plain, {1, 2});
    vyr__merge_new_depth_entries(stage, State(plain));
    EXPECT_EQ(Depths(plain), (std::vector<float>{1, 2}));
}

TEST_F(DepthOrdering, EachBubblePassMovesTheDeepestPairOneStepFurther) {
    const uint32_t handle = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    State(handle)->sort_passes = 1;
    Pairs(handle, {1, 2, 3});
    vyr__begin_depth_sort(stage, 1);
    vyr__sort_effect_depth_lists(stage, State(handle));
    // One pass swaps 1 with 2, then 1 with 3: the shallowest pair reaches the end while 2 and 3
    // each move up one place. The second pass swaps 2 with 3 and finishes the order.
    EXPECT_EQ(Depths(handle), (std::vector<float>{2, 3, 1}));
    ExpectPlaces(handle);
    vyr__sort_effect_depth_lists(stage, State(handle));
    EXPECT_EQ(Depths(handle), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(Rows(handle), (std::vector<uint32_t>{2, 1, 0}));
    ExpectPlaces(handle);
    EXPECT_EQ(stage->sort_work_entries.size, 0u) << "bubble passes run on the tick thread";

    // No passes: no change. Depth order off: no change.
    State(handle)->sort_passes = 0;
    Pairs(handle, {1, 2, 3});
    vyr__sort_effect_depth_lists(stage, State(handle));
    EXPECT_EQ(Depths(handle), (std::vector<float>{1, 2, 3}));
    const uint32_t by_age = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_AGE);
    // Passes are set here so that only the missing depth-order flag can keep the list unsorted.
    State(by_age)->sort_passes = 3;
    Pairs(by_age, {1, 2, 3});
    vyr__sort_effect_depth_lists(stage, State(by_age));
    EXPECT_EQ(Depths(by_age), (std::vector<float>{1, 2, 3}));
}

TEST_F(DepthOrdering, TheInsertionSortIsStableAndWritesEveryPlace) {
    const uint32_t handle = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH, 4000);
    const struct {
        const char* name;
        std::vector<float> depths;
        std::vector<uint32_t> rows;
    } cases[] = {
        {"empty", {}, {}},
        {"one pair", {4}, {0}},
        {"equal depths keep their order", {2, 2, 2}, {0, 1, 2}},
        {"ties among others", {1, 5, 1, 5, 3}, {1, 3, 4, 0, 2}},
        {"reversed", {1, 2, 3, 4}, {3, 2, 1, 0}},
        {"NaN goes first", {1, NAN, 2}, {1, 2, 0}},
    };
    // One entry serves every case: it points at the list itself, which Pairs refills in place and
    // the sort reorders in place.
    vyr_sort_work_entry_s entry = {&stage->particle_arrays, List(handle)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs(handle, c.depths);
        vyr__insertion_sort_depth(&stage->work_queue, &entry);
        EXPECT_EQ(Rows(handle), c.rows);
        ExpectPlaces(handle);
    }

    // A long list against a stable sort of the same pairs.
    std::mt19937 random(7);
    std::vector<float> depths(3000);
    // 3000 pairs share 500 possible depths, so ties are plentiful and an unstable sort would show
    // in the particle ids.
    for (float& depth : depths) depth = (float)(random() % 500);
    Pairs(handle, depths);
    // Copied before the sort under test reorders the list.
    std::vector<vyr_depth_entry_s> expected(List(handle)->begin(), List(handle)->end());
    std::stable_sort(expected.begin(), expected.end(), [](const vyr_depth_entry_s& a, const vyr_depth_entry_s& b) { return a.depth > b.depth; });
    vyr__insertion_sort_depth(&stage->work_queue, &entry);
    for (uint32_t k = 0; k < expected.size(); k++) ASSERT_EQ(List(handle)->data[k].particle_id, expected[k].particle_id) << k;
    ExpectPlaces(handle);
}

// With guaranteed draw order every layer of every effect is sorted by its own job; on worker
// threads the four jobs of an effect run side by side.
TEST_F(DepthOrdering, GuaranteedOrderSortsEachLayerAsAJob) {
    // The inline round comes first because the workers, once started, stay for the rest of the
    // test.
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "on workers" : "inline");
        if (workers) StartWorkers();
        std::vector<uint32_t> effects;
        for (uint32_t e = 0; e < 3; e++) effects.push_back(OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER, 4 * 800));
        std::mt19937 random(11);
        for (uint32_t handle : effects) {
            for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
                std::vector<float> depths(800);
                for (float& depth : depths) depth = (float)(random() % 1000) * 0.25f;
                // Each layer gets its own 800 rows, so the jobs running side by side write
                // depth_index in separate ranges.
                Pairs(handle, depths, layer, layer * 800);
            }
        }
        // Makes room for one entry per layer, 3 effects x 4 layers = 12, before any job is queued.
        vyr__begin_depth_sort(stage, (uint32_t)effects.size());
        EXPECT_GE(stage->sort_work_entries.capacity, 12u);
        for (uint32_t handle : effects) vyr__sort_effect_depth_lists(stage, State(handle));
        // Jobs may still be moving pairs on the workers until this returns, so the lists are read
        // only afterwards.
        vyr__complete_work_queue(&stage->work_queue);
        // The second round also expects 12 rather than 24: entries of the round before must not
        // remain.
        ASSERT_EQ(stage->sort_work_entries.size, 12u);
        EXPECT_EQ(stage->sort_work_entries.data[5].banks, &stage->particle_arrays);
        // Entries follow the order of queuing, so entry 5 is effect 1 (entries 4 to 7), layer 1.
        EXPECT_EQ(stage->sort_work_entries.data[5].list, List(effects[1], 1));
        for (uint32_t handle : effects) {
            for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
                const std::vector<float> depths = Depths(handle, layer);
                EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end(), std::greater<float>())) << "layer " << layer;
                ExpectPlaces(handle, layer);
            }
        }
        for (uint32_t handle : effects) vyr__remove_effect_from_stage(stage, handle);
    }
}

TEST_F(DepthOrdering, RemovedPairsAreDroppedAndTheRestRenumbered) {
    const uint32_t handle = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    vyr_effect_state_s* state = State(handle);
    Pairs(handle, {5, 4, 3});
    // An id of VYR_NONE marks the pair as removed; its depth stays in the list until compaction.
    List(handle)->data[1].particle_id = VYR_NONE;
    Pairs(handle, {8, 6}, 2, 10);
    List(handle, 2)->data[0].particle_id = VYR_NONE;
    const uint32_t current = state->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST];
    vyr__compact_depth_lists(stage, state);
    EXPECT_EQ(state->layer_ranges[VYR_LAYER_RANGE_CURRENT_LIST], current ^ 1u);
    EXPECT_EQ(Depths(handle), (std::vector<float>{5, 3}));
    EXPECT_EQ(Arrays(handle)->depth_index[0], 0u);
    // Row 2 moves from place 2 to 1 once the pair ahead of it is gone; in layer 2, row 11 likewise
    // moves from 1 to 0.
    EXPECT_EQ(Arrays(handle)->depth_index[2], 1u);
    EXPECT_EQ(Depths(handle, 2), (std::vector<float>{6}));
    EXPECT_EQ(Arrays(handle)->depth_index[11], 0u);
    EXPECT_EQ(state->layer_instances[current].size, 0u);
}

TEST_F(DepthOrdering, MergingCompactingAndSortingAllocateNothingOnceTheListsHaveGrown) {
    const uint32_t handle = OrderedEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH, 2000);
    vyr_effect_state_s* state = State(handle);
    state->sort_passes = 2;
    std::mt19937 random(3);
    auto round = [&] {
        // 1500 old pairs, 500 new ones, every tenth removed by the ages.
        std::vector<float> depths(2000);
        for (float& depth : depths) depth = (float)(random() % 10000);
        // The merge needs its head already in order, so only the first 1500 are sorted; the last
        // 500 stay random, as new particles would be.
        std::sort(depths.begin(), depths.begin() + 1500, std::greater<float>());
        Pairs(handle, depths);
        state->layer_ranges[VYR_LAYER_RANGE_LIST_START] = 1500;
        vyr__merge_new_depth_entries(stage, state);
        const std::vector<float> merged = Depths(handle);
        ASSERT_TRUE(std::is_sorted(merged.begin(), merged.end(), std::greater<float>()));
        ExpectPlaces(handle);
        for (uint32_t k = 0; k < List(handle)->size; k += 10) List(handle)->data[k].particle_id = VYR_NONE;
        vyr__compact_depth_lists(stage, state);
        // Places 0, 10, ... 1990 were marked, 200 of 2000 pairs, which leaves 1800.
        EXPECT_EQ(List(handle)->size, 1800u);
        vyr__begin_depth_sort(stage, 1);
        vyr__sort_effect_depth_lists(stage, state);
        ExpectPlaces(handle);
    };
    // Merging and compacting each switch lists, so the warm-up rounds let both lists and the sort
    // entries reach their full size before the blocks are counted.
    round();
    round();
    const int32_t blocks = vyrGetAllocator()->blocks_in_use;
    for (uint32_t t = 0; t < 5; t++) round();
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks);
}

} // namespace

// Spawn amounts: the decay release of single shots, the sharing of a count over user spawn runs and
// the weighing of user spawn locations, and the counts an emitter in a stage spawns tick after tick
// (steady rates with the phase carried, rate changes, spawning over distance, area rates, single
// shots with and without decay, and the room left in the instance buffer).

#include <math.h>

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

namespace {

// ------------------------------------------------------------------------------------------------
// Single decay
// ------------------------------------------------------------------------------------------------

TEST(SingleDecay, ReleasesTheCurveBetweenTwoTimes) {
    struct Case {
        float n, t0, t1, T, shape;
        uint32_t expected;
    };
    const Case cases[] = {
        {100, 0, 500, 1000, 0, 50},      // linear: half the time, half the particles
        {100, 0, 500, 1000, 1, 75},      // 1 - (1/2)^2
        {100, 500, 1000, 1000, 1, 25},   // the rest
        {100, 900, 1200, 1000, 0, 10},   // an interval past the end takes what is left
        {100, 1200, 1300, 1000, 0, 0},   // after the end nothing
        {0, 0, 500, 1000, 0, 0},
        {NAN, 0, 500, 1000, 0, 0},       // no amount from a broken graph
        {100, 0, 16, 0, 0, 100},         // no decay time: everything in the first interval
        {100, 16, 32, 0, 0, 0},
        {1e12f, 0, 1, 1, 0, 0xFFFFFFFFu}, // saturates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__single_decay_spawn_amount(c.n, c.t0, c.t1, c.T, c.shape), c.expected)
            << c.n << " " << c.t0 << ".." << c.t1 << " of " << c.T << " shape " << c.shape;
    }
}

TEST(SingleDecay, ConsecutiveIntervalsReleaseTheWholeAmount) {
    for (float shape : {0.0f, 0.5f, 1.0f, 3.0f}) {
        for (float n : {37.5f, 100.0f, 1.0f}) {
            uint32_t total = 0;
            for (float t = 0.0f; t < 1000.0f; t += 16.666666f) total += vyr__single_decay_spawn_amount(n, t, t + 16.666666f, 1000.0f, shape);
            EXPECT_EQ(total, (uint32_t)floorf(n)) << "n " << n << " shape " << shape;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Sharing over user spawn runs
// ------------------------------------------------------------------------------------------------

class SpawnRuns : public test_kit::ContextTest {
protected:
    void TearDown() override {
        runs.free();
        ContextTest::TearDown();
    }
    void Make(std::initializer_list<float> weights) {
        runs.clear();
        uint32_t location = 0;
        for (float w : weights) runs.push_back({location++, 0, w, 0, {0, 0, 0}});
    }
    std::vector<uint32_t> Counts(uint32_t n) {
        std::vector<uint32_t> counts;
        for (uint32_t i = 0; i < n; i++) counts.push_back(runs.data[i].count);
        return counts;
    }
    vyr_vector_t<vyr_user_spawn_run_s> runs = {};
};

TEST_F(SpawnRuns, FixedPhaseSharesByWeightAndGivesTheRestToTheLastRunThatGotSome) {
    float phase = 0.3f;
    Make({1, 1, 2});
    EXPECT_EQ(vyr__share_user_spawn_runs(&runs, 0, 3, 8, true, &phase), 3u);
    EXPECT_EQ(Counts(3), (std::vector<uint32_t>{2, 2, 4}));
    Make({1, 1, 1});
    EXPECT_EQ(vyr__share_user_spawn_runs(&runs, 0, 3, 10, true, &phase), 3u);
    EXPECT_EQ(Counts(3), (std::vector<uint32_t>{3, 3, 4}));
    EXPECT_EQ(phase, 0.3f) << "a fixed phase is not advanced";

    // Runs that got nothing leave the range; the others keep their order at its front.
    Make({1, 0.25f, 1});
    EXPECT_EQ(vyr__share_user_spawn_runs(&runs, 0, 3, 2, true, &phase), 2u);
    EXPECT_EQ(runs.data[0].location, 1u);
    EXPECT_EQ(runs.data[1].location, 2u);
    EXPECT_EQ(Counts(2), (std::vector<uint32_t>{1, 1}));
}

TEST_F(SpawnRuns, AFreePhaseAdvancesByTheGoldenRatioAndStillGivesEveryParticle) {
    float phase = 0.0f;
    Make({1, 1, 1});
    runs.push_back({9, 0, 5, 0, {0, 0, 0}}); // runs of another emitter before this range stay
    EXPECT_LE(vyr__share_user_spawn_runs(&runs, 1, 3, 1, false, &phase), 1u);
    EXPECT_NEAR(phase, 0.618034f, 1e-6f);
    const uint32_t kept = vyr__share_user_spawn_runs(&runs, 1, 3, 7, false, &phase);
    EXPECT_NEAR(phase, 0.236068f, 1e-5f);
    uint32_t given = 0;
    for (uint32_t i = 0; i < kept; i++) given += runs.data[1 + i].count;
    EXPECT_EQ(given, 7u);
    EXPECT_EQ(runs.data[0].location, 0u);
}

// ------------------------------------------------------------------------------------------------
// Weighing user spawn locations
// ------------------------------------------------------------------------------------------------

class LocationRuns : public test_kit::ContextTest {
protected:
    void TearDown() override {
        runs.free();
        set.locations.free();
        set.settings.free();
        set.active.free();
        ContextTest::TearDown();
    }
    void AddLocation(uint32_t flags, double age, double previous_age) {
        vyr_user_spawn_location_s location = {};
        location.flags = VYR_LOCATION_IN_USE | flags;
        location.rotation = VYR_PACKED_IDENTITY_ROTATION;
        location.age = age;
        location.previous_age = previous_age;
        vyr_user_spawn_location_settings_s settings = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
        set.active.push_back(set.locations.size);
        set.locations.push_back(location);
        set.settings.push_back(settings);
    }
    vyr_user_spawn_locations_s set = {};
    vyr_vector_t<vyr_user_spawn_run_s> runs = {};
    vyr_random_s random = vyr_CreateRandom(5);
};

TEST_F(LocationRuns, PausedAndDelayedLocationsGiveNoRunAndSizeMultipliersScaleTheAmount) {
    vyr_graph_s base = {};
    vyr__init_graph(&base, VYR_GRAPH_BUCKET_SIZE);
    vyr__clear_graph_to_one(&base, 8.0f);
    vyr_graph_s global = {};
    vyr__init_graph(&global, VYR_GRAPH_BUCKET_SIZE);
    vyr__clear_graph_to_one(&global, 0.5f);

    AddLocation(VYR_LOCATION_PAUSED, 500, 480);
    AddLocation(0, 50, 30); // inside the 100 ms delay
    AddLocation(0, 500, 480);
    AddLocation(VYR_LOCATION_EMITTER_SIZED, 500, 480);
    set.settings.data[3].width = 3.0f;
    set.settings.data[3].height = 2.0f;

    vyr_user_spawn_amount_source_s source = {};
    source.base_amount = &base;
    source.global_amount = &global;
    source.frame_ms = 20.0f;
    source.delay = 100.0f;
    source.width_select = 1.0f; // an emitter that scales by width only

    runs.push_back({7, 1, 1, 0, {0, 0, 0}});
    uint32_t first = 0, count = 0;
    const double total = vyr__user_spawn_location_runs(&set, &runs, &random, &source, &first, &count);
    EXPECT_EQ(first, 1u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(runs.data[1].location, 2u);
    EXPECT_FLOAT_EQ(runs.data[1].weight, 4.0f);
    EXPECT_EQ(runs.data[2].location, 3u);
    EXPECT_FLOAT_EQ(runs.data[2].weight, 12.0f) << "times the width multiplier, not the height";
    EXPECT_DOUBLE_EQ(total, 16.0);
    vyr__free_graph(&base);
    vyr__free_graph(&global);
}

TEST_F(LocationRuns, ASingleShotSpawnsOnItsFirstTickPastTheDelayOnly) {
    vyr_graph_s global = {};
    vyr__init_graph(&global, VYR_GRAPH_BUCKET_SIZE);
    vyr__clear_graph_to_one(&global, 1.0f);
    AddLocation(0, 120, 90); // first tick past the 100 ms delay
    AddLocation(0, 140, 120); // spawned on the tick before

    vyr_user_spawn_amount_source_s source = {};
    source.global_amount = &global;
    source.spawn_amount = 12.0f;
    source.frame_ms = 20.0f;
    source.delay = 100.0f;
    source.single = 1;
    uint32_t first = 0, count = 0;
    EXPECT_DOUBLE_EQ(vyr__user_spawn_location_runs(&set, &runs, &random, &source, &first, &count), 12.0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(runs.data[0].location, 0u);

    // With decay the second location goes on releasing until the decay time has passed.
    source.decay_amount = 100.0f;
    source.decay_time = 200.0f;
    runs.clear();
    vyr__user_spawn_location_runs(&set, &runs, &random, &source, &first, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(runs.data[0].weight, 12.0f + 20.0f) << "the burst plus the release from 0 to t + a frame";
    EXPECT_FLOAT_EQ(runs.data[1].weight, 10.0f) << "the release from 40 to 60 ms of 200";
    vyr__free_graph(&global);
}

// ------------------------------------------------------------------------------------------------
// Counts in a stage
// ------------------------------------------------------------------------------------------------

class SpawnCounts : public test_kit::SpawnStageTest {};

TEST_F(SpawnCounts, SteadyRatesCarryTheirPhaseFromTickToTick) {
    struct Case {
        float rate;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {50.0f, {1, 1, 1, 1, 1, 1}},          // one per 20 ms tick from the first tick on
        {25.0f, {0, 1, 0, 1, 0, 1}},          // half a particle: the first one a whole interval late
        {100.0f, {2, 2, 2, 2, 2, 2}},
        {0.0f, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* effect = Effect("Steady");
        Emitter(effect, "E", c.rate);
        const uint32_t handle = Add(effect);
        EXPECT_EQ(Counts(EmitterRow(handle, 0), 6), c.counts) << c.rate << " per second";
        vyr_ClearStage(stage, false);
    }
}

TEST_F(SpawnCounts, AQuantityJustAboveOneSpawnsTwoOnTheFirstTickAndKeepsTheAverage) {
    vyr_effect_descriptor_s* effect = Effect("Fast");
    Emitter(effect, "E", 55.0f); // 1.1 per tick
    const uint32_t handle = Add(effect);
    const std::vector<uint32_t> counts = Counts(EmitterRow(handle, 0), 50);
    EXPECT_EQ(counts[0], 2u);
    const uint32_t total = std::accumulate(counts.begin(), counts.end(), 0u);
    EXPECT_NEAR((double)total, 55.0, 1.0);
}

TEST_F(SpawnCounts, ARateChangeMovesTheNextSpawnByTheChangeOfSpacing) {
    vyr_effect_descriptor_s* effect = Effect("Change");
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 25.0f);
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    EXPECT_EQ(Counts(row, 4), (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_DOUBLE_EQ(stage->particle_emitter_states.data[row].spawn_phase, 1.0);
    SetGraph(emitter, vyr_graph_base_amount, 50.0f);
    // From I = 2 to I = 1 the phase of 1 moves back by 1. The tick's bound was taken from the phase
    // before the move (1: nothing due), so this tick still spawns nothing; then one per tick.
    EXPECT_EQ(Counts(row, 1), (std::vector<uint32_t>{0}));
    EXPECT_DOUBLE_EQ(EntryOf(row)->spawn_phase, 0.0);
    EXPECT_DOUBLE_EQ(stage->particle_emitter_states.data[row].spawn_interval, 1.0);
    EXPECT_EQ(Counts(row, 3), (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(SpawnCounts, SpawningOverDistanceFollowsTheMoveAndItsCap) {
    struct Case {
        double frame_ms;
        float max_rate;
        double expected;
    };
    const Case cases[] = {
        {20.0, 0.0f, 3.5 * 0.5},           // 35 units at a spacing of 10, global amount 0.5
        {1000.0 / 60.0, 60.0f, 1.0 * 0.5}, // 60 per second at 60 ticks per second
    };
    for (const Case& c : cases) {
        SetStep(stage, c.frame_ms);
        vyr_effect_descriptor_s* effect = Effect("Trail");
        SetGraph(effect, vyr_graph_global_amount, 0.5f);
        vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 0.0f);
        Properties(emitter)->spawn_distance_spacing = 10.0f;
        Properties(emitter)->spawn_distance_max_rate = c.max_rate;
        const uint32_t handle = Add(effect);
        Tick();
        const uint32_t row = EmitterRow(handle, 0);
        EXPECT_EQ(stage->particle_emitter_states.data[row].spawn_quantity, 0.0) << "a teleport leaves no trail";
        State(handle)->local_position = {35.0f, 0.0f, 0.0f};
        Tick();
        EXPECT_NEAR(stage->particle_emitter_states.data[row].spawn_quantity, c.expected, 1e-4) << c.frame_ms << " ms";
        vyr_ClearStage(stage, false);
    }
}

TEST_F(SpawnCounts, UseSpawnRatioScalesTheRateByTheArea) {
    SetStep(stage, 100.0);
    vyr_effect_descriptor_s* effect = Effect("Area");
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 50.0f);
    Shared(emitter)->emission_type = vyr_emission_area;
    emitter->common.property_flags |= VYR_PROPERTY_USE_SPAWN_RATIO;
    SetGraph(emitter, vyr_graph_property_emitter_width, 10.0f);
    SetGraph(emitter, vyr_graph_property_emitter_height, 10.0f);
    SetGraph(emitter, vyr_graph_property_emitter_depth, 0.05f);
    const uint32_t handle = Add(effect);
    Tick();
    // 50 x 10 x 10 x 0.1 / 50 = 10 per second: one per 100 ms tick.
    EXPECT_NEAR(EmitterState(handle, 0)->spawn_quantity, 1.0, 1e-6);
}

TEST_F(SpawnCounts, SingleShotsWithAndWithoutDecay) {
    struct Case {
        uint32_t amount, decay_amount;
        float decay_time;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {10, 0, 0.0f, {10, 0, 0, 0, 0, 0, 0}},
        {10, 0, 100.0f, {10, 0, 0, 0, 0, 0, 0}},     // no decay amount: no decay
        {10, 100, 100.0f, {30, 20, 20, 20, 20, 0, 0}}, // the burst and 20 ms of 100, then 20 per tick
    };
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* effect = Effect("Shot");
        vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 0.0f);
        emitter->common.state_flags |= VYR_STATE_SINGLE;
        Shared(emitter)->spawn_amount = c.amount;
        Shared(emitter)->single_decay_amount = c.decay_amount;
        Shared(emitter)->single_decay_time = c.decay_time;
        Shared(emitter)->single_decay_shape = 0.0f;
        const uint32_t handle = Add(effect);
        const uint32_t row = EmitterRow(handle, 0);
        EXPECT_EQ(Counts(row, (uint32_t)c.counts.size()), c.counts) << c.amount << " decaying " << c.decay_amount;
        EXPECT_TRUE(stage->particle_emitter_states.data[row].state_flags & VYR_EMITTER_STATE_SINGLE_DONE) << "the shot is finished";
        vyr_ClearStage(stage, false);
    }
}

TEST_F(SpawnCounts, AnOtherEmitterSingleShotWithDecayKeepsATimerPerSource) {
    vyr_effect_descriptor_s* effect = Effect("Chain");
    vyr_effect_descriptor_s* source = Emitter(effect, "Source", 0.0f);
    source->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    vyr_effect_descriptor_s* follower = Emitter(effect, "Follower", 0.0f);
    follower->common.state_flags |= VYR_STATE_SINGLE;
    Shared(follower)->emission_type = vyr_emission_other_emitter;
    Shared(follower)->paired_emitter_hash = source->path_hash;
    Shared(follower)->spawn_amount = 4;
    Shared(follower)->single_decay_amount = 100;
    Shared(follower)->single_decay_time = 100.0f;
    Shared(follower)->single_decay_shape = 0.0f;
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 1);
    const uint32_t list_index = stage->particle_emitter_states.data[row].spawn_location_list;
    ASSERT_NE(list_index, VYR_NONE);
    ASSERT_EQ(list_index, EmitterState(handle, 0)->spawn_location_list) << "it reads its source's list";

    // Three source particles in a ring from row 2: two new, one whose release has ended.
    vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[list_index];
    vyr_spawn_location_soa_s* arrays = &stage->spawn_location_arrays[list_index];
    list->start_index = 2;
    list->size = 3;
    arrays->timer[2] = 0.0f;
    arrays->timer[3] = 500.0f;
    arrays->timer[4] = 0.0f;
    Tick();
    const vyr_spawn_work_entry_s* entry = EntryOf(row);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->source_count, 2u);
    EXPECT_EQ(entry->spawn_count, 48u) << "each new source: 4 at once and 20 ms of a 100-particle decay";
    EXPECT_EQ(arrays->amount[2], 24.0f);
    EXPECT_EQ(arrays->amount[3], 0.0f);
    EXPECT_EQ(arrays->timer[4], 20.0f);
    EXPECT_EQ(arrays->timer[3], 500.0f);
    ASSERT_EQ(stage->queued_spawn_entries.size, 1u) << "Other Emitter entries wait for the sources";
    Tick();
    EXPECT_EQ(EntryOf(row)->spawn_count, 40u) << "20 more from each";
    EXPECT_FALSE(stage->particle_emitter_states.data[row].state_flags & VYR_EMITTER_STATE_SINGLE_DONE) << "its sources decide when it ends";
}

// ------------------------------------------------------------------------------------------------
// Room in the instance buffer
// ------------------------------------------------------------------------------------------------

class InstanceRoom : public test_kit::SpawnStageTest {
protected:
    // One emitter with `live` particles in its bank and the buffer filled to leave `free_rows`.
    uint32_t Prepare(vyr_effect_descriptor_s* effect, uint32_t live, uint32_t free_rows) {
        const uint32_t handle = Add(effect);
        Bank(handle, 0)->size = live;
        stage->instances[0].count = stage->instances[0].capacity - free_rows;
        return handle;
    }
};

TEST_F(InstanceRoom, TheAmountIsClampedToTheFreeRowsAndTheBufferIsNeverCountedPastItsCapacity) {
    struct Case {
        float rate;       // per second, at 20 ms ticks
        bool single;
        uint32_t live, free_rows;
        uint32_t amount, count, instances;
    };
    const Case cases[] = {
        {1000.0f, false, 4, 10, 6, 6, 10},     // 20 due, 4 live, 10 free rows: 6 new, the buffer full
        {1000.0f, false, 4, 40, 21, 20, 24},   // room enough: the bound is 21, 20 are due
        {1000.0f, false, 12, 10, 0, 0, 10},    // the live particles alone do not fit
        {0.0f, true, 0, 10, 10, 10, 10},       // a single shot of 10000 takes only the free rows
        {1000.0f, false, 0, 0, 0, 0, 0},       // a full buffer: nothing
    };
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* effect = Effect("Room");
        vyr_effect_descriptor_s* emitter = Emitter(effect, "E", c.rate);
        if (c.single) {
            emitter->common.state_flags |= VYR_STATE_SINGLE;
            Shared(emitter)->spawn_amount = 10000;
        }
        const uint32_t handle = Prepare(effect, c.live, c.free_rows);
        const uint32_t row = EmitterRow(handle, 0);
        Tick(false);
        const vyr_spawn_work_entry_s* entry = EntryOf(row);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->amount, c.amount) << c.live << " live, " << c.free_rows << " free";
        EXPECT_EQ(entry->spawn_count, c.count);
        EXPECT_EQ(stage->particle_emitter_states.data[row].instance_count, c.instances);
        EXPECT_LE(stage->instances[0].count, stage->instances[0].capacity);
        EXPECT_EQ(stage->instances[0].count, stage->instances[0].capacity - c.free_rows + c.instances);
        EXPECT_EQ(stage->layer_counts[0], c.instances);
        EXPECT_EQ(State(handle)->layer_ranges[VYR_LAYER_RANGE_COUNT], c.instances);
        EXPECT_EQ(Bank(handle, 0)->size, c.live + c.count);
        vyr_ClearStage(stage, false);
    }
}

} // namespace

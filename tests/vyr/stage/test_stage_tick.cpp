// The stage tick: step sizes, control blocks, the order of the active list, the instance buffers on
// output and non-output ticks, the per-tick resets, warm-up (with its floor on the step and its cap
// on the time warmed up in one tick), and real effects spawning into their banks tick after tick,
// inline and on the stage's update thread.

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "simulation/particle_control.h"
#include "vyrelight.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

namespace {

class StageTick : public test_kit::SpawnStageTest {
protected:
    // Control blocks of every bank of the tick's controlled emitters.
    uint32_t Blocks() {
        uint32_t total = 0;
        for (uint32_t e : stage->control_emitters) total += vyr__control_block_count(stage, e);
        return total;
    }

    // An effect with one Point emitter of `rate` particles per second.
    vyr_effect_descriptor_s* Spawner(const char* name, float rate) {
        vyr_effect_descriptor_s* effect = Effect(name);
        Emitter(effect, "E", rate);
        return effect;
    }
};

// ------------------------------------------------------------------------------------------------
// Step sizes and control blocks of a tick
// ------------------------------------------------------------------------------------------------

TEST_F(StageTick, TheMillisecondStepIsClampedButTheSecondsStepIsNot) {
    struct Case {
        double elapsed, ms, seconds;
    };
    for (const Case& c : {Case{1000.0, 240.0, 1.0}, Case{10.0, 10.0, 0.01}, Case{240.0, 240.0, 0.24}}) {
        vyr_UpdateStage(stage, c.elapsed);
        EXPECT_EQ(stage->frame_delta_ms, c.ms) << c.elapsed;
        EXPECT_DOUBLE_EQ(vyr_GetUpdateTime(stage), c.seconds) << c.elapsed;
        for (uint32_t lane = 0; lane < 4; lane++) {
            EXPECT_EQ(stage->frame_delta_ms4[lane], (float)c.ms);
            EXPECT_EQ(stage->frame_delta_s4[lane], (float)c.seconds);
        }
    }
}

TEST_F(StageTick, TheControlBlocksOfATickAreCountedOverEveryControlledBank) {
    const uint32_t a = Add(Spawner("A", 100.0f));
    const uint32_t b = Add(Spawner("B", 100.0f));
    stage->control_block_size = 8;
    vyr_UpdateStage(stage, 20.0);
    ASSERT_EQ(stage->control_emitters.size, 2u);
    Bank(a, 0)->size = 17; // blocks of 8: 3
    Bank(b, 0)->size = 0;  // none, though it is still controlled
    Bank(b, 0)->start_index = 1;
    EXPECT_EQ(Blocks(), 3u);
    Bank(a, 0)->start_index = 3; // 17 particles from lane 3: 3 + 17 = 20 lanes
    EXPECT_EQ(Blocks(), 3u);
    Bank(a, 0)->size = 22; // 25 lanes
    EXPECT_EQ(Blocks(), 4u);
    stage->control_work_entries.free();
    vyr__reserve_control_blocks(stage);
    EXPECT_GE(stage->control_work_entries.capacity, 4u) << "room for every block before the first job";
}

// ------------------------------------------------------------------------------------------------
// The active list
// ------------------------------------------------------------------------------------------------

TEST_F(StageTick, TheActiveListIsOrderedByKeyThenByDepthDeepestFirst) {
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> state_keys; // the effect states' keys, copied with 0x1000000
        std::vector<vyr_effect_index_s> rows;
        std::vector<uint32_t> slots;       // the order expected
    };
    const Case cases[] = {
        {VYR_STAGE_SORT_KEYS_IN_USE, {3, 1, 2}, {{0, 0.0f, 0}, {1, 0.0f, 0}, {2, 0.0f, 0}}, {1, 2, 0}},
        {VYR_STAGE_SORT_KEYS_IN_USE, {5, 5, 5}, {{0, 1.0f, 0}, {1, 9.0f, 0}, {2, 4.0f, 0}}, {0, 1, 2}},
        {VYR_STAGE_SORT_KEYS_IN_USE | VYR_STAGE_ORDER_EFFECTS, {5, 5, 5}, {{0, 1.0f, 0}, {1, 9.0f, 0}, {2, 4.0f, 0}}, {1, 2, 0}},
        {VYR_STAGE_SORT_KEYS_IN_USE | VYR_STAGE_ORDER_EFFECTS, {2, 1, 2}, {{0, 1.0f, 0}, {1, 0.0f, 0}, {2, 4.0f, 0}}, {1, 2, 0}},
        // Ordering without sort keys in use keeps the rows' own keys.
        {VYR_STAGE_ORDER_EFFECTS, {9, 9, 9}, {{0, 1.0f, 1}, {1, 9.0f, 0}, {2, 4.0f, 1}}, {1, 2, 0}},
        {0, {3, 1, 2}, {{0, 0.0f, 0}, {1, 0.0f, 0}, {2, 0.0f, 0}}, {0, 1, 2}},
    };
    stage->effect_states.resize(3);
    memset((void*)stage->effect_states.data, 0, 3 * sizeof(vyr_effect_state_s));
    for (const Case& c : cases) {
        stage->flags = c.flags;
        vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[stage->active_list];
        list->clear();
        for (uint32_t i = 0; i < 3; i++) {
            stage->effect_states.data[i].sort_key = c.state_keys[i];
            list->push_back(c.rows[i]);
        }
        vyr__order_active_effects(stage);
        std::vector<uint32_t> slots;
        for (const vyr_effect_index_s& row : *list) slots.push_back(row.slot);
        EXPECT_EQ(slots, c.slots) << "flags " << std::hex << c.flags;
    }
    stage->active_effects[stage->active_list].clear();
    stage->flags = VYR_STAGE_KEEP_PREVIOUS_INSTANCES;
}

TEST_F(StageTick, EffectsAreSteppedInKeyOrderAndStayOrdered) {
    vyr_effect_descriptor_s* effect = Spawner("E", 100.0f);
    const uint32_t handles[] = {Add(effect), Add(effect), Add(effect)};
    vyr_SetEffectSortKey(stage, handles[0], 3);
    vyr_SetEffectSortKey(stage, handles[1], 1);
    vyr_SetEffectSortKey(stage, handles[2], 2);
    for (int tick = 0; tick < 3; tick++) {
        vyr_UpdateStage(stage, 20.0);
        const vyr_vector_t<vyr_effect_index_s>& list = stage->active_effects[stage->active_list];
        ASSERT_EQ(list.size, 3u);
        EXPECT_EQ(list.data[0].slot, handles[1] & 0xFFFF);
        EXPECT_EQ(list.data[1].slot, handles[2] & 0xFFFF);
        EXPECT_EQ(list.data[2].slot, handles[0] & 0xFFFF);
    }
}

// ------------------------------------------------------------------------------------------------
// Instance buffers and per-tick resets
// ------------------------------------------------------------------------------------------------

// Without effects the buffers stay empty: only output ticks flip the parity and swap the buffers.
TEST_F(StageTick, OnlyOutputTicksSwapTheInstanceBuffers) {
    void* first = stage->instances[0].data;
    void* second = stage->instances[1].data;
    ASSERT_NE(first, second);
    struct Step {
        uint32_t ticks;  // 0: one vyr_UpdateStageSubStep without output
        uint32_t parity; // after the step
        bool swapped;    // the current buffer is the second block
        bool last_tick_without_output;
    };
    const Step steps[] = {
        {0, 0, false, true},  // no output: nothing turns
        {1, 1, true, false},  // one output tick
        {4, 1, true, false},  // two of four ticks have output
        {3, 1, true, false},  // two of three
        {0, 1, true, true},
        {1, 0, false, false},
    };
    for (const Step& s : steps) {
        if (s.ticks == 0) vyr_UpdateStageSubStep(stage, 16.0, false);
        else vyr_UpdateStageSubSteps(stage, 16.0, s.ticks);
        EXPECT_EQ(stage->buffer_parity, s.parity) << s.ticks;
        EXPECT_EQ(stage->instances[0].data, s.swapped ? second : first) << s.ticks;
        EXPECT_EQ(stage->instances[1].data, s.swapped ? first : second) << s.ticks;
        EXPECT_EQ(vyr_GetInstanceCount(stage), 0u);
        EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), 0u);
        EXPECT_EQ((vyr__stage_flags(stage) & VYR_STAGE_LAST_TICK_NO_OUTPUT) != 0, s.last_tick_without_output) << s.ticks;
        EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_NO_OUTPUT);
    }

    // A stage that keeps no previous buffer holds the parity at 0.
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 8;
    info.keep_previous_instances = 0;
    vyr_stage_s* single = KeptStage(info);
    ASSERT_NE(single, nullptr);
    single->buffer_parity = 1;
    void* only = single->instances[0].data;
    vyr_UpdateStageSubSteps(single, 16.0, 3);
    EXPECT_EQ(single->buffer_parity, 0u);
    EXPECT_EQ(single->instances[0].data, only);
}

// With an effect spawning, the previous buffer after a run of sub-steps holds the second-last
// tick's instances: the same rows a stage stepped tick by tick has after that tick.
TEST_F(StageTick, AfterSubStepsThePreviousBufferHoldsTheSecondLastTick) {
    vyr_effect_descriptor_s* effect = Spawner("E", 500.0f);
    vyr_stage_s* twin = NewStage(5000);
    Add(effect, stage);
    Add(effect, twin);
    vyr_SetStageSeed(stage, 7);
    vyr_SetStageSeed(twin, 7);
    void* first = stage->instances[0].data;

    vyr_UpdateStageSubSteps(stage, 20.0, 4);
    std::vector<uint32_t> counts;
    for (bool output : {false, false, true, true}) {
        vyr_UpdateStageSubStep(twin, 20.0, output);
        counts.push_back(vyr_GetInstanceCount(twin));
    }
    ASSERT_GT(counts[2], 0u);
    ASSERT_GT(counts[3], counts[2]) << "within the first second every tick adds particles";
    EXPECT_EQ(vyr_GetInstanceCount(stage), counts[3]);
    EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), counts[2]);
    EXPECT_EQ(vyr_GetParticleCount(stage), counts[3]);
    EXPECT_EQ(stage->buffer_parity, 0u) << "two output ticks";
    EXPECT_EQ(stage->instances[0].data, first);
    EXPECT_EQ(twin->buffer_parity, 0u);
}

TEST_F(StageTick, EveryTickStartsItsCountersAndFramesAfreshAndKeepsItsRibbonEmitters) {
    vyr_ribbon_bucket_s bucket = {};
    bucket.counters[VYR_BUCKET_HIGHEST_RIBBON] = 9;
    bucket.counters[VYR_BUCKET_LOWEST_RIBBON] = 2;
    bucket.counters[VYR_BUCKET_HIGHEST_SEGMENT] = 40;
    bucket.counters[VYR_BUCKET_LOWEST_SEGMENT] = 8;
    stage->ribbon_buckets.SetIndex(0x100000010ull, bucket).emitter_lists[stage->active_list].push_back(5);
    // Row 5: an emitter of a live effect in slot 0 that starts no ribbons.
    if (stage->effect_states.size == 0) {
        stage->effect_states.resize(1);
        memset((void*)stage->effect_states.data, 0, sizeof(vyr_effect_state_s));
    }
    stage->ribbon_emitter_states.resize(6);
    memset((void*)stage->ribbon_emitter_states.data, 0, 6 * sizeof(vyr_ribbon_emitter_state_s));
    stage->ribbon_emitter_rows.resize(2);
    stage->ribbon_job_counters[0] = 5;
    stage->segment_bytes = stage->ribbon_bytes = stage->ribbon_emitter_bytes = 99;
    stage->gpu_spawn_rows.resize(16);
    stage->gpu_particle_rows.resize(2);
    stage->gpu_emitter_rows.resize(4);
    stage->gpu_frame_rows.resize(20);
    vyr__stage_set_flags(stage, VYR_STAGE_GPU_FRAME_TAKEN | VYR_STAGE_REFRESH_BASE_VALUES);

    vyr_UpdateStageSubStep(stage, 16.0, false);
    const uint32_t* counters = stage->ribbon_buckets.data.data[0].counters;
    EXPECT_EQ(counters[VYR_BUCKET_HIGHEST_RIBBON], 0u);
    EXPECT_EQ(counters[VYR_BUCKET_LOWEST_RIBBON], 0xFFFFFFFFu);
    EXPECT_EQ(counters[VYR_BUCKET_HIGHEST_SEGMENT], 0u);
    EXPECT_EQ(counters[VYR_BUCKET_LOWEST_SEGMENT], 0xFFFFFFFFu);
    EXPECT_EQ(stage->ribbon_job_counters[0], 0u);
    EXPECT_EQ(stage->segment_bytes, 0u) << "a bucket without live ribbons needs no segments";
    EXPECT_EQ(stage->ribbon_bytes, 0u);
    EXPECT_EQ(stage->ribbon_emitter_bytes, 2u * 416u);
    const vyr_vector_t<uint32_t>& emitters = stage->ribbon_buckets.data.data[0].emitter_lists[stage->active_list];
    ASSERT_EQ(emitters.size, 1u) << "the bucket's emitters are carried into the list that became current";
    EXPECT_EQ(emitters.data[0], 5u);
    EXPECT_EQ(stage->gpu_spawn_rows.size + stage->gpu_particle_rows.size + stage->gpu_emitter_rows.size + stage->gpu_frame_rows.size, 0u);
    const uint32_t flags = vyr__stage_flags(stage);
    EXPECT_FALSE(flags & (VYR_STAGE_GPU_FRAME_TAKEN | VYR_STAGE_REFRESH_BASE_VALUES | VYR_STAGE_NO_OUTPUT));
    EXPECT_TRUE(flags & VYR_STAGE_LAST_TICK_NO_OUTPUT);

    // A frame that was not taken is kept.
    stage->gpu_spawn_rows.resize(16);
    vyr_UpdateStage(stage, 16.0);
    EXPECT_EQ(stage->gpu_spawn_rows.size, 16u);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_LAST_TICK_NO_OUTPUT);
    stage->ribbon_emitter_rows.clear();
}

// ------------------------------------------------------------------------------------------------
// Warm-up
// ------------------------------------------------------------------------------------------------

// Rounds of `step` ms until a running time from 0 reaches `target`.
uint32_t WarmUpRounds(double step, float target) {
    double t = 0.0;
    uint32_t rounds = 0;
    while ((double)target > t) {
        t += step;
        rounds++;
    }
    return rounds;
}

TEST_F(StageTick, AWarmUpToTwoSecondsEndsWithinTheFirstTick) {
    vyr_effect_descriptor_s* effect = Spawner("Warm", 100.0f);
    effect->warmup_time = 2000.0f;
    const uint32_t handle = Add(effect);
    ASSERT_EQ(stage->warmup_lists[0].size, 1u);
    ASSERT_TRUE(State(handle)->state_flags & VYR_EFFECT_WARMUP_QUEUED);
    const double step = stage->warmup_step_ms;
    ASSERT_NEAR(step, 16.6667, 1e-3) << "the default frame length";

    vyr_UpdateStage(stage, 10.0);
    const vyr_effect_state_s* state = State(handle);
    EXPECT_NEAR(state->running_time, WarmUpRounds(step, 2000.0f) * step + 10.0, 1e-6) << "warm-up rounds, then the tick's own step";
    EXPECT_GE(state->running_time, 2010.0);
    EXPECT_FALSE(state->state_flags & (VYR_EFFECT_WARMUP_QUEUED | VYR_EFFECT_WARMING));
    EXPECT_EQ(stage->warmup_lists[0].size + stage->warmup_lists[1].size, 0u);
    EXPECT_FALSE(vyr__stage_flags(stage) & (VYR_STAGE_WARMING_UP | VYR_STAGE_NO_OUTPUT));
    EXPECT_EQ(stage->frame_delta_ms, 10.0);
    EXPECT_DOUBLE_EQ(vyr_GetUpdateTime(stage), 0.01);
    // Particles live one second: about a second's worth at 100 a second is left after two seconds
    // of warm-up, and every one of them is in the tick's instance buffer.
    const vyr_particle_emitter_state_s* emitter = EmitterState(handle, 0);
    ASSERT_FLOAT_EQ(emitter->common.max_life, 1000.0f);
    EXPECT_GE(Bank(handle, 0)->size, 95u);
    EXPECT_LE(Bank(handle, 0)->size, 105u);
    EXPECT_EQ(vyr_GetInstanceCount(stage), Bank(handle, 0)->size) << "the warm-up rows reserve no instances, the tick's do";
    EXPECT_EQ(stage->control_emitters.size, 1u) << "the tick's own emitters";

    // The next tick steps it once.
    const double before = state->running_time;
    vyr_UpdateStage(stage, 10.0);
    EXPECT_DOUBLE_EQ(State(handle)->running_time, before + 10.0);
}

// A warm-up step of 0 or less (or not a number) would never reach its target: it is taken as 1 ms.
TEST_F(StageTick, AWarmUpStepBelowOneMillisecondIsTakenAsOne) {
    vyr_effect_descriptor_s* effect = Effect("Empty");
    for (double step : {0.0, -5.0, 0.25, (double)NAN}) {
        const uint32_t handle = Add(effect);
        stage->warmup_step_ms = step;
        vyr__add_warmup_effect(stage, handle & 0xFFFF, 50.0f);
        vyr_UpdateStage(stage, 10.0);
        EXPECT_DOUBLE_EQ(State(handle)->running_time, 60.0) << "50 rounds of 1 ms, then 10 ms; step " << step;
        EXPECT_EQ(stage->warmup_lists[0].size, 0u);
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// However far an effect is to be advanced, one tick warms up by at most ten minutes.
TEST_F(StageTick, OneTickWarmsUpByAtMostTenMinutes) {
    const uint32_t handle = Add(Effect("Empty"));
    stage->warmup_step_ms = 240.0;
    vyr__add_warmup_effect(stage, handle & 0xFFFF, 1.0e9f);
    vyr_UpdateStage(stage, 10.0);
    EXPECT_DOUBLE_EQ(State(handle)->running_time, VYR_WARMUP_MAX_MS + 10.0);
    EXPECT_FALSE(State(handle)->state_flags & VYR_EFFECT_WARMUP_QUEUED);
    EXPECT_EQ(stage->warmup_lists[0].size + stage->warmup_lists[1].size, 0u);
}

// ------------------------------------------------------------------------------------------------
// Effects spawning tick after tick
// ------------------------------------------------------------------------------------------------

// A stage stepped by vyr_UpdateStage spawns into the banks of its effects tick after tick (within
// the particles' first second, so banks only grow), on the calling thread and on the stage's own update thread with
// worker threads taking the spawn jobs.
TEST_F(StageTick, EffectsSpawnIntoTheirBanksTickAfterTick) {
    for (uint32_t workers : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        if (workers) StartWorkers(workers);
        vyr_stage_s* s = NewStage(5000);
        vyr_effect_descriptor_s* plain = Spawner("Plain", 500.0f);
        vyr_effect_descriptor_s* ordered = Spawner("Ordered", 500.0f);
        ordered->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
        const uint32_t a = Add(plain, s);
        const uint32_t b = Add(ordered, s);

        uint32_t last_a = 0, last_b = 0;
        for (int tick = 0; tick < 6; tick++) {
            const uint32_t list_before = s->active_list;
            vyr_random_s expected = s->random_ribbons;
            vyr_AdvanceRandom(&expected);
            vyr_UpdateStage(s, 20.0);
            vyr_CompleteStageWork(s);

            EXPECT_EQ(s->active_list, list_before ^ 1u) << "the next list became current";
            ASSERT_EQ(vyr_GetEffectCount(s), 2u);
            EXPECT_EQ(s->random_ribbons.seeds[0], expected.seeds[0]) << "one step of the ribbon generator per tick";
            EXPECT_EQ(s->random_ribbons.seeds[1], expected.seeds[1]);
            EXPECT_EQ(vyr_GetEmitterCount(s), 2u);
            EXPECT_EQ(s->spawn_work_entries.size + s->queued_spawn_entries.size + s->user_spawn_runs.size, 0u);
            EXPECT_TRUE(vyr__work_queue_done(&s->work_queue));

            const vyr_effect_state_s* state_a = &s->effect_states.data[a & 0xFFFF];
            const vyr_effect_state_s* state_b = &s->effect_states.data[b & 0xFFFF];
            ASSERT_EQ(state_a->emitters[s->active_list].size, 1u);
            ASSERT_EQ(state_b->emitters[s->active_list].size, 1u);
            const vyr_particle_emitter_state_s* emitter_b = &s->particle_emitter_states.data[state_b->emitters[s->active_list].data[0]];
            const uint32_t bank_a = s->particle_emitter_states.data[state_a->emitters[s->active_list].data[0]].particle_bank;
            const uint32_t bank_b = emitter_b->particle_bank;
            const uint32_t size_a = s->particle_banks.data[bank_a].size;
            const uint32_t size_b = s->particle_banks.data[bank_b].size;
            EXPECT_GT(size_a, last_a) << "tick " << tick;
            EXPECT_GT(size_b, last_b) << "tick " << tick;
            last_a = size_a;
            last_b = size_b;
            EXPECT_EQ(vyr_GetParticleCount(s), size_a + size_b);
            EXPECT_EQ(vyr_GetInstanceCount(s), size_a + size_b);

            // The ordered effect's parked entries ran: every particle has its ordering record.
            const vyr_vector_t<vyr_depth_entry_s>* list = vyr__effect_ordering_list(&s->effect_states.data[b & 0xFFFF], 0);
            ASSERT_EQ(list->size, size_b);
            const vyr_particle_soa_s* arrays = &s->particle_arrays[bank_b];
            for (uint32_t k = 0; k < list->size; k++) {
                ASSERT_NE(list->data[k].particle_id, VYR_NONE) << "record " << k;
                ASSERT_EQ(list->data[k].particle_id >> 20, bank_b);
                ASSERT_EQ(arrays->depth_index[list->data[k].particle_id & 0xFFFFF], k);
            }
        }
        vyr_FreeStage(s);
        stages.pop_back();
        if (workers) vyr_SuspendVyrelight();
        vyrCurrentContext->requested_worker_count = 0;
    }
}

} // namespace

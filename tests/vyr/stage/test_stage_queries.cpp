// A stage's switches, camera, seed, spawn callback, instance buffers and counts: the seed table,
// the flag setters, the per-layer reads and their bounds, which reads wait for the update thread,
// and the non-waiting setters and counts racing a ticking thread.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include "vyrelight.h"
#include "stage/stage_update.h"

namespace {

// Each test gets its own stage. Most tests write the stage's fields directly and then call the
// public getter, so the expected values are known without running any real effects.
class StageQueryTest : public test_kit::ContextTest {
protected:
    void SetUp() override {
        test_kit::ContextTest::SetUp();
        vyr_stage_info_s info;
        // The struct is declared uninitialised, so this call must come before any field is
        // changed; the limit of 8 effects then overrides one of the values it filled in.
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 8;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
    }
    void TearDown() override {
        vyr_FreeStage(stage);
        // Undoes the ticking-thread test, which asks for workers and resumes the library. The
        // workers are suspended before the tick hook is cleared, so no tick can still be using the
        // hook while it changes.
        if (vyrCurrentContext->requested_worker_count) vyr_SuspendVyrelight();
        // The hook is a global rather than part of the stage, so left set it would also run in
        // later tests.
        vyr__stage_tick_hook = nullptr;
        vyrCurrentContext->stages.free();
        test_kit::ContextTest::TearDown();
    }
    // Plays the part of the update thread by marking the stage busy or idle by hand. The flag
    // changes under state_mutex, so a reader that checks it under the same lock cannot miss the
    // broadcast between its check and its wait. The broadcast wakes every waiter, and is only
    // needed when the stage goes idle.
    void SetBusy(uint8_t busy) {
        pthread_mutex_lock(&stage->state_mutex);
        stage->busy = busy;
        if (!busy) pthread_cond_broadcast(&stage->work_done);
        pthread_mutex_unlock(&stage->state_mutex);
    }
    vyr_stage_s* stage = nullptr;
};

// Takes the generator by value, so drawing advances a copy and leaves the stage's own state as the
// seeding left it.
std::vector<uint64_t> Draws(vyr_random_s random, int count) {
    std::vector<uint64_t> out;
    for (int i = 0; i < count; i++) out.push_back(vyr__random_next(&random));
    return out;
}

// Both generators get {seed, 2 x seed} advanced one step; seed 0 stands for 0xFFFFFFFF.
TEST_F(StageQueryTest, SeedingGivesBothGeneratorsTheSameState) {
    // The first word after the step is the second word before it, that is twice the seed: seed 1
    // gives 2, and 0xFFFFFFFF gives 0x1FFFFFFFE. Seed 0 shares the row values of 0xFFFFFFFF.
    const struct {
        uint64_t seed;
        uint64_t s0, s1;
    } cases[] = {
        {0, 0x1FFFFFFFEull, 0x7FFFE10F803FE1ull},
        {0xFFFFFFFF, 0x1FFFFFFFEull, 0x7FFFE10F803FE1ull},
        {1, 2, 0x800023ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        vyr_SetStageSeed(stage, c.seed);
        EXPECT_EQ(stage->random.seeds[0], c.s0);
        EXPECT_EQ(stage->random_ribbons.seeds[0], c.s0);
        EXPECT_EQ(stage->random_ribbons.seeds[1], stage->random.seeds[1]);
        EXPECT_EQ(stage->random.seeds[1], c.s1);
    }
    vyr_SetStageSeed(stage, 0);
    std::vector<uint64_t> zero = Draws(stage->random, 6);
    vyr_SetStageSeed(stage, 0xFFFFFFFF);
    EXPECT_EQ(Draws(stage->random, 6), zero);
    EXPECT_EQ(Draws(stage->random_ribbons, 6), zero);
    // Guards against a setter that ignores its argument, which would pass the equal-sequence
    // checks above.
    vyr_SetStageSeed(stage, 7);
    EXPECT_NE(Draws(stage->random, 6), zero);
}

// Each switch sets and clears its own bit and leaves the others alone; the base-value refresh
// lasts until the end of the next tick.
TEST_F(StageQueryTest, SwitchesSetAndClearTheirOwnBits) {
    const struct {
        void (*set)(vyr_stage_s*, bool);
        uint32_t bit;
    } cases[] = {
        {vyr_ToggleStageOrderEffects, VYR_STAGE_ORDER_EFFECTS},
        {vyr_ForceStageSingleThreaded, VYR_STAGE_SINGLE_THREADED},
        {vyr_KeepBoundingBoxesUpdated, VYR_STAGE_KEEP_BOUNDING_BOXES},
        {vyr_DisableStageSpawning, VYR_STAGE_SPAWNING_OFF},
    };
    // The word already holds one set bit, so a setter that overwrote the whole word instead of
    // changing its own bit would fail below.
    const uint32_t initial = vyr__stage_flags(stage);
    EXPECT_EQ(initial, VYR_STAGE_KEEP_PREVIOUS_INSTANCES);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit);
        c.set(stage, true);
        EXPECT_EQ(vyr__stage_flags(stage), initial | c.bit);
        // Setting a switch that is already on must change nothing; an implementation that flipped
        // the bit would turn it off here.
        c.set(stage, true);
        EXPECT_EQ(vyr__stage_flags(stage), initial | c.bit);
        c.set(stage, false);
        EXPECT_EQ(vyr__stage_flags(stage), initial);
    }
    // This flag has no call to switch it off; the tick clears it. The flags are read straight
    // after the update call, so the tick must be finished when that call returns.
    vyr_UpdateStageBaseValues(stage);
    EXPECT_EQ(vyr__stage_flags(stage), initial | VYR_STAGE_REFRESH_BASE_VALUES);
    vyr_UpdateStage(stage, 16.0);
    EXPECT_EQ(vyr__stage_flags(stage), initial);
}

TEST_F(StageQueryTest, CameraAndSpawnCallbackAreStored) {
    const vyr_vec3_t forward = {0.0f, 0.0f, -1.0f};
    const vyr_vec3_t position = {1.0f, 2.0f, 3.0f};
    vyr_SetStageCamera(stage, &forward, &position);
    EXPECT_EQ(stage->camera_forward.z, -1.0f);
    EXPECT_EQ(stage->camera_position.x, 1.0f);
    EXPECT_EQ(stage->camera_position.y, 2.0f);
    EXPECT_EQ(stage->camera_position.z, 3.0f);

    // A lambda without captures converts to a plain function pointer, which lets the stored value
    // be compared directly.
    vyr_spawn_callback callback = [](const vyr_spawn_callback_info_s*, float*, float*, float*, void*) {};
    int user_data = 0;
    vyr_SetStageSpawnCallback(stage, callback, &user_data);
    EXPECT_EQ(stage->spawn_callback, callback);
    EXPECT_EQ(stage->spawn_callback_user_data, &user_data);
    vyr_SetStageSpawnCallback(stage, nullptr, nullptr);
    EXPECT_EQ(stage->spawn_callback, nullptr);
}

// Layer reads start at the layer's first row; a layer past the fourth gives null and 0 instead
// of reading outside the arrays.
TEST_F(StageQueryTest, LayerReadsFollowTheLayerStartsAndRefuseLayersPastTheFourth) {
    // Each start is the sum of the counts before it: 0, 0+3=3, 3+2=5, 5+4=9, and 9+1 gives the
    // total of 10. The counts all differ, so reading the wrong layer shows up.
    const uint32_t starts[4] = {0, 3, 5, 9};
    const uint32_t counts[4] = {3, 2, 4, 1};
    memcpy(stage->layer_starts, starts, sizeof(starts));
    memcpy(stage->layer_counts, counts, sizeof(counts));
    stage->instances[0].count = 10;
    // The cast to bytes makes the offsets below byte offsets: layer 2 starts 5 * VYR_INSTANCE_SIZE
    // bytes in. Only addresses are compared, so the rows need no contents.
    uint8_t* rows = (uint8_t*)vyr_GetInstanceBuffer(stage);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(vyr_GetInstanceCount(stage), 10u);
    EXPECT_EQ(vyr_TotalSpriteCount(stage), 10u);
    for (uint32_t layer = 0; layer < 4; layer++) {
        EXPECT_EQ(vyr_GetInstanceBufferByLayer(stage, layer), rows + starts[layer] * VYR_INSTANCE_SIZE);
        EXPECT_EQ(vyr_GetInstanceCountByLayer(stage, layer), counts[layer]);
    }
    // 4 is the first index out of range; 0xFFFFFFFF catches a bound check that adds one and wraps
    // to 0, or that treats the layer as signed.
    for (uint32_t layer : {4u, 5u, 0xFFFFFFFFu}) {
        EXPECT_EQ(vyr_GetInstanceBufferByLayer(stage, layer), nullptr);
        EXPECT_EQ(vyr_GetInstanceCountByLayer(stage, layer), 0u);
    }
    EXPECT_NE(vyr_GetPreviousInstanceBuffer(stage), nullptr);
    EXPECT_EQ(vyr_GetPreviousInstanceBuffer(stage), stage->instances[1].data);
}

// A stage that keeps no previous output has no previous buffer.
TEST(StageQueryPrevious, NoPreviousBufferWithoutKeepingIt) {
    // This test builds its own context instead of using the fixture, whose stage is created with
    // previous output kept. The option has to be set before vyr_CreateStage.
    ASSERT_NE(vyr_InitialiseVyrelightMemory(16 << 20, nullptr), nullptr);
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.keep_previous_instances = 0;
    vyr_stage_s* stage = vyr_CreateStage(info);
    ASSERT_NE(stage, nullptr);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES);
    EXPECT_EQ(vyr_GetPreviousInstanceBuffer(stage), nullptr);
    EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), 0u);
    // A tick must not bring a previous buffer into being either.
    vyr_UpdateStage(stage, 10.0);
    EXPECT_EQ(vyr_GetPreviousInstanceBuffer(stage), nullptr);
    // The context's memory is released last, because the stage list is reached through that
    // context.
    vyr_FreeStage(stage);
    vyrCurrentContext->stages.free();
    vyr__release_context_memory(false);
}

TEST_F(StageQueryTest, CountsReadTheStage) {
    stage->particle_count = 11;
    stage->ribbon_count = 4;
    stage->active_effects[1].push_back({0, 0.0f, 0});
    stage->active_effects[1].push_back({1, 0.0f, 0});
    stage->active_effects[0].push_back({2, 0.0f, 0});
    stage->control_emitters.push_back(5);
    stage->free_effects.push_back({3, 0.0f, 0});
    stage->free_effects.push_back({4, 0.0f, 0});
    stage->free_effects.push_back({6, 0.0f, 0});
    EXPECT_EQ(vyr_GetParticleCount(stage), 11u);
    EXPECT_EQ(vyr_GetRibbonCount(stage), 4u);
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    // The effect count follows active_list: list 0 holds one entry and list 1 holds two, so the
    // answer moves from 1 to 2.
    stage->active_list = 1;
    EXPECT_EQ(vyr_GetEffectCount(stage), 2u);
    EXPECT_EQ(vyr_GetEmitterCount(stage), 1u);
    EXPECT_EQ(vyr_GetFreeEffectCount(stage), 3u);
    EXPECT_EQ(vyr_GetUpdateTime(stage), 0.0);
    // Puts the index back to the list the stage started on before clearing the hand-filled lists.
    stage->active_list = 0;
    vyr_ClearStage(stage, false);
}

// The buffer reads and the spawn-callback setter wait until the update thread is idle; the
// counts and switches do not.
TEST_F(StageQueryTest, BufferReadsWaitForTheUpdateThreadAndCountsDoNot) {
    const struct {
        const char* name;
        void (*call)(vyr_stage_s*);
    } waiting[] = {
        {"GetInstanceBuffer", [](vyr_stage_s* s) { (void)vyr_GetInstanceBuffer(s); }},
        {"GetInstanceCount", [](vyr_stage_s* s) { (void)vyr_GetInstanceCount(s); }},
        {"GetInstanceBufferByLayer", [](vyr_stage_s* s) { (void)vyr_GetInstanceBufferByLayer(s, 2); }},
        {"GetInstanceCountByLayer", [](vyr_stage_s* s) { (void)vyr_GetInstanceCountByLayer(s, 1); }},
        {"GetPreviousInstanceBuffer", [](vyr_stage_s* s) { (void)vyr_GetPreviousInstanceBuffer(s); }},
        {"GetPreviousInstanceCount", [](vyr_stage_s* s) { (void)vyr_GetPreviousInstanceCount(s); }},
        {"SetStageSpawnCallback", [](vyr_stage_s* s) { vyr_SetStageSpawnCallback(s, nullptr, nullptr); }},
        {"CompleteStageWork", [](vyr_stage_s* s) { vyr_CompleteStageWork(s); }},
    };
    for (const auto& c : waiting) {
        SCOPED_TRACE(c.name);
        // Busy is set before the reader starts, so the reader cannot slip through while the stage
        // is idle.
        SetBusy(1);
        std::atomic<bool> returned{false};
        std::thread reader([&] {
            c.call(stage);
            returned = true;
        });
        // Ten milliseconds gives a call that does not wait time to return and set the flag.
        usleep(10000);
        // A non-fatal check, so a failure still reaches the release and the join; destroying a
        // joinable std::thread would end the whole process.
        EXPECT_FALSE(returned) << "did not wait";
        SetBusy(0);
        EXPECT_TRUE(test_kit::WaitFor([&] { return returned.load(); }));
        reader.join();
    }

    // Everything up to the matching SetBusy(0) runs on this thread, and no other thread would
    // clear the flag, so a call that waited would hang the test here.
    SetBusy(1);
    (void)vyr_TotalSpriteCount(stage);
    (void)vyr_GetParticleCount(stage);
    (void)vyr_GetRibbonCount(stage);
    (void)vyr_GetUpdateTime(stage);
    (void)vyr_GetEffectCount(stage);
    (void)vyr_GetEmitterCount(stage);
    (void)vyr_GetFreeEffectCount(stage);
    vyr_ToggleStageOrderEffects(stage, true);
    vyr_SetStageSeed(stage, 3);
    SetBusy(0);
}

// The switches and counts may be used while the update thread ticks: the flag word is changed
// atomically and the counts read atomically (a ThreadSanitizer build checks this).
TEST_F(StageQueryTest, SwitchesAndCountsRunBesideATickingThread) {
    vyrCurrentContext->requested_worker_count = 2;
    vyr_ResumeVyrelight();
    // The hook is in place before the first update. It stores the count atomically because the
    // host thread reads counts at the same time.
    vyr__stage_tick_hook = [](vyr_stage_s* s, double, bool output) {
        if (output) __atomic_store_n(&s->instances[0].count, 3u, __ATOMIC_RELAXED);
    };
    std::atomic<bool> stop{false};
    std::thread host([&] {
        uint32_t seen = 0;
        // Each pass ends with both switches off, so whenever the loop stops, the final flag check
        // has a known answer.
        while (!stop) {
            vyr_KeepBoundingBoxesUpdated(stage, true);
            vyr_DisableStageSpawning(stage, true);
            // The refresh bit is left out of the final check, since this thread may set it again
            // after the last tick has cleared it.
            vyr_UpdateStageBaseValues(stage);
            vyr_KeepBoundingBoxesUpdated(stage, false);
            vyr_DisableStageSpawning(stage, false);
            seen += vyr_TotalSpriteCount(stage) + vyr_GetParticleCount(stage) + vyr_GetRibbonCount(stage);
            seen += (uint32_t)vyr_GetUpdateTime(stage) + vyr_GetEffectCount(stage) + vyr_GetEmitterCount(stage);
            seen += vyr_GetFreeEffectCount(stage);
        }
        // True of any unsigned sum; its purpose is to make use of the values read.
        EXPECT_GE(seen, 0u);
    });
    for (int i = 0; i < 300; i++) vyr_UpdateStageSubSteps(stage, 16.0, 2);
    stop = true;
    // The host is joined first so that nothing changes the flags any more, and then the last tick
    // is waited for before the results are read.
    host.join();
    vyr_CompleteStageWork(stage);
    // The hook writes only the instance count, so a 3 here means the update carried it over to the
    // particle count.
    EXPECT_EQ(vyr_GetParticleCount(stage), 3u);
    EXPECT_FALSE(vyr__stage_flags(stage) & (VYR_STAGE_KEEP_BOUNDING_BOXES | VYR_STAGE_SPAWNING_OFF));
    // No thread touches this bit, so it would go missing only if a change to another bit wrote
    // back a stale word.
    EXPECT_TRUE(vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES);
}

} // namespace

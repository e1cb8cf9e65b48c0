// Stage updates: which ticks a run has and which of them output, the spawn-location advance before
// them, the update thread (lazy creation, fallback when it cannot be created, hand-over and
// blocking, stop), the inline modes, the hold for recording, and clearing and freeing a stage while
// its thread ticks. A stand-in tick records every call.

#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include "vyrelight.h"
#include "stage/stage_update.h"

namespace {

struct TickCall {
    vyr_stage_s* stage;
    double elapsed_ms;
    bool output;
    uint32_t ticks_remaining;
    uint32_t flags;
    bool marked_as_updating; // the thread-local names the stage
    pthread_t thread;
    uint8_t busy;
    uint32_t mxcsr;
};

// What the stand-in tick and the spawn-location seam saw, in order.
struct Recorder {
    std::mutex mutex;
    std::vector<TickCall> ticks;
    std::vector<float> applied;
    std::vector<char> order; // 'a' for an application of the locations, 't' for a tick
    std::atomic<bool> gate_open{true};
    std::atomic<int> ticks_entered{0};
    uint32_t output_count = 0; // instances a tick with output writes; 0: none
    void (*inside)(vyr_stage_s* stage) = nullptr;
};
Recorder* g_recorder = nullptr;

void RecordTick(vyr_stage_s* stage, double elapsed_ms, bool output) {
    Recorder* r = g_recorder;
    r->ticks_entered++;
    while (!r->gate_open) usleep(100);
    TickCall call = {};
    call.stage = stage;
    call.elapsed_ms = elapsed_ms;
    call.output = output;
    call.ticks_remaining = stage->ticks_remaining;
    call.flags = vyr__stage_flags(stage);
    call.marked_as_updating = vyr__stage_updating_on_this_thread == stage;
    call.thread = pthread_self();
    call.mxcsr = _mm_getcsr();
    pthread_mutex_lock(&stage->state_mutex);
    call.busy = stage->busy;
    pthread_mutex_unlock(&stage->state_mutex);
    if (output && r->output_count) {
        std::lock_guard<std::mutex> lock(r->mutex);
        stage->instances[0].count = r->output_count + (uint32_t)r->ticks.size();
    }
    if (r->inside) r->inside(stage);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->ticks.push_back(call);
    r->order.push_back('t');
}

void RecordApply(vyr_stage_s* stage, float elapsed_ms) {
    std::lock_guard<std::mutex> lock(g_recorder->mutex);
    g_recorder->applied.push_back(elapsed_ms);
    g_recorder->order.push_back('a');
}

vyr_stage_info_s DefaultInfo() {
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 8;
    return info;
}

class StageUpdateTest : public test_kit::ContextTest {
protected:
    void SetUp() override {
        test_kit::ContextTest::SetUp();
        g_recorder = new Recorder;
        vyr__stage_tick_hook = RecordTick;
        vyr__user_spawn_apply_hook = RecordApply;
    }
    void TearDown() override {
        if (vyrCurrentContext->requested_worker_count) vyr_SuspendVyrelight();
        vyr__stage_tick_hook = nullptr;
        vyr__user_spawn_apply_hook = nullptr;
        vyr__failing_update_thread_creations = 0;
        delete g_recorder;
        g_recorder = nullptr;
        EXPECT_EQ(vyrCurrentContext->stages.size(), 0u) << "a stage was left registered";
        vyrCurrentContext->stages.free();
        test_kit::ContextTest::TearDown();
    }

    // The library's worker threads, so updates go to the stage's own thread.
    void StartWorkers(uint32_t workers = 2) {
        vyrCurrentContext->requested_worker_count = workers;
        vyr_ResumeVyrelight();
    }

    std::vector<TickCall> Ticks() {
        std::lock_guard<std::mutex> lock(g_recorder->mutex);
        return g_recorder->ticks;
    }
    std::vector<float> Applied() {
        std::lock_guard<std::mutex> lock(g_recorder->mutex);
        return g_recorder->applied;
    }
    std::vector<char> Order() {
        std::lock_guard<std::mutex> lock(g_recorder->mutex);
        return g_recorder->order;
    }

    static uint8_t Locked(vyr_stage_s* stage, uint8_t vyr_stage_s::*member) {
        pthread_mutex_lock(&stage->state_mutex);
        uint8_t value = stage->*member;
        pthread_mutex_unlock(&stage->state_mutex);
        return value;
    }
};

// The three calls make the same runs on the calling thread and on the update thread.
TEST_F(StageUpdateTest, RunsHaveTheirTicksOutputsAndOneLocationAdvance) {
    struct Case {
        const char* name;
        void (*update)(vyr_stage_s*);
        float advance;
        std::vector<double> elapsed;
        std::vector<bool> outputs;
    };
    const Case cases[] = {
        {"SubSteps(16.67, 3)", [](vyr_stage_s* s) { vyr_UpdateStageSubSteps(s, 16.67, 3); }, 50.01f, {16.67, 16.67, 16.67}, {false, true, true}},
        {"SubSteps(10, 1)", [](vyr_stage_s* s) { vyr_UpdateStageSubSteps(s, 10.0, 1); }, 10.0f, {10.0}, {true}},
        {"UpdateStage(500)", [](vyr_stage_s* s) { vyr_UpdateStage(s, 500.0); }, 240.0f, {500.0}, {true}},
        {"SubStep(8, false)", [](vyr_stage_s* s) { vyr_UpdateStageSubStep(s, 8.0, false); }, 8.0f, {8.0}, {false}},
        {"SubStep(8, true)", [](vyr_stage_s* s) { vyr_UpdateStageSubStep(s, 8.0, true); }, 8.0f, {8.0}, {true}},
        {"SubSteps(300, 2)", [](vyr_stage_s* s) { vyr_UpdateStageSubSteps(s, 300.0, 2); }, 480.0f, {300.0, 300.0}, {true, true}},
    };
    for (bool threaded : {false, true}) {
        if (threaded) StartWorkers();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threaded ? " threaded" : " inline"));
            vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
            ASSERT_NE(stage, nullptr);
            g_recorder->ticks.clear();
            g_recorder->applied.clear();
            g_recorder->order.clear();
            c.update(stage);
            vyr_CompleteStageWork(stage);
            std::vector<TickCall> ticks = Ticks();
            ASSERT_EQ(ticks.size(), c.elapsed.size());
            EXPECT_EQ(Applied(), std::vector<float>{c.advance});
            EXPECT_EQ(Order().front(), 'a') << "locations advance before the ticks";
            for (size_t i = 0; i < ticks.size(); i++) {
                EXPECT_EQ(ticks[i].elapsed_ms, c.elapsed[i]);
                EXPECT_EQ(ticks[i].output, c.outputs[i]) << "tick " << i;
                EXPECT_EQ(ticks[i].ticks_remaining, (uint32_t)(ticks.size() - i));
                EXPECT_TRUE(ticks[i].flags & VYR_STAGE_TICKS_RUNNING);
                EXPECT_TRUE(ticks[i].marked_as_updating);
                EXPECT_EQ(pthread_equal(ticks[i].thread, pthread_self()) != 0, !threaded);
                if (threaded) {
                    EXPECT_EQ(ticks[i].mxcsr & VYR_MXCSR_FTZ_DAZ, VYR_MXCSR_FTZ_DAZ);
                }
            }
            EXPECT_EQ(stage->ticks_remaining, 0u);
            EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_TICKS_RUNNING);
            EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), threaded ? 1 : 0);
            EXPECT_EQ(stage->update_request.ticks, (uint32_t)c.elapsed.size());
            vyr_FreeStage(stage);
        }
    }
    EXPECT_EQ(vyr__stage_updating_on_this_thread, nullptr);
}

// SubSteps with no ticks neither waits for a busy thread nor advances the locations nor ticks.
TEST_F(StageUpdateTest, ZeroSubStepsDoNothingAtAll) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    pthread_mutex_lock(&stage->state_mutex);
    stage->busy = 1; // a run that never ends: any wait would hang here
    pthread_mutex_unlock(&stage->state_mutex);
    vyr_UpdateStageSubSteps(stage, 16.67, 0);
    EXPECT_TRUE(Ticks().empty());
    EXPECT_TRUE(Applied().empty());
    EXPECT_EQ(stage->update_request.ticks, 0u);
    pthread_mutex_lock(&stage->state_mutex);
    stage->busy = 0;
    pthread_mutex_unlock(&stage->state_mutex);
    vyr_FreeStage(stage);
}

// Step sizes: milliseconds clamped to 240, seconds not; times that are not a finite length of
// time (negative, NaN, infinite) count as 0.
TEST_F(StageUpdateTest, StepSizesClampMillisecondsButNotSeconds) {
    const struct {
        double elapsed, ms, seconds;
    } cases[] = {{1000.0, 240.0, 1.0}, {10.0, 10.0, 0.01}, {240.0, 240.0, 0.24}, {0.0, 0.0, 0.0},
                 {-5.0, 0.0, 0.0}, {__builtin_nan(""), 0.0, 0.0}, {__builtin_inf(), 0.0, 0.0}};
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        vyr_UpdateStage(stage, c.elapsed);
        EXPECT_EQ(stage->frame_delta_ms, c.ms);
        EXPECT_DOUBLE_EQ(vyr_GetUpdateTime(stage), c.seconds);
        for (int lane = 0; lane < 4; lane++) {
            EXPECT_EQ(stage->frame_delta_ms4[lane], (float)c.ms);
            EXPECT_EQ(stage->frame_delta_s4[lane], (float)c.seconds);
        }
    }
    vyr_FreeStage(stage);
}

// Output ticks swap a kept previous buffer; a tick without output leaves an empty current buffer
// and marks itself. After SubSteps(3) the previous buffer holds the second tick's instances.
TEST_F(StageUpdateTest, OutputTicksTurnTheInstanceBuffers) {
    g_recorder->output_count = 100; // an output tick writes 100 + the ticks recorded before it
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    void* first = stage->instances[0].data;
    void* second = stage->instances[1].data;

    vyr_UpdateStageSubSteps(stage, 16.0, 3); // ticks 0 (no output), 1, 2
    EXPECT_EQ(vyr_GetInstanceCount(stage), 102u);
    EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), 101u);
    EXPECT_EQ(vyr_GetParticleCount(stage), 102u);
    EXPECT_EQ(stage->buffer_parity, 0u); // flipped twice
    EXPECT_EQ(vyr_GetInstanceBuffer(stage), first);
    EXPECT_FALSE(vyr__stage_flags(stage) & (VYR_STAGE_NO_OUTPUT | VYR_STAGE_LAST_TICK_NO_OUTPUT));

    vyr_UpdateStageSubStep(stage, 16.0, false);
    EXPECT_EQ(vyr_GetInstanceCount(stage), 0u);
    EXPECT_EQ(vyr_GetParticleCount(stage), 0u);
    EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), 101u) << "a tick without output swaps nothing";
    EXPECT_EQ(vyr_GetPreviousInstanceBuffer(stage), second);
    EXPECT_TRUE(vyr__stage_flags(stage) & VYR_STAGE_LAST_TICK_NO_OUTPUT);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_NO_OUTPUT);

    vyr_UpdateStage(stage, 16.0);
    EXPECT_EQ(vyr_GetInstanceCount(stage), 104u);
    EXPECT_EQ(stage->buffer_parity, 1u);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_LAST_TICK_NO_OUTPUT);
    vyr_FreeStage(stage);

    // Without a previous buffer nothing swaps and the parity stays 0.
    vyr_stage_info_s info = DefaultInfo();
    info.keep_previous_instances = 0;
    stage = vyr_CreateStage(info);
    ASSERT_NE(stage, nullptr);
    first = stage->instances[0].data;
    vyr_UpdateStageSubSteps(stage, 16.0, 3);
    EXPECT_EQ(vyr_GetInstanceBuffer(stage), first);
    EXPECT_EQ(stage->buffer_parity, 0u);
    EXPECT_EQ(vyr_GetPreviousInstanceBuffer(stage), nullptr);
    EXPECT_EQ(vyr_GetPreviousInstanceCount(stage), 0u);
    vyr_FreeStage(stage);
}

// An update made while the thread still runs the last one blocks until that run ends, then hands
// over its own run and returns.
TEST_F(StageUpdateTest, ASecondUpdateBlocksUntilTheFirstRunEnds) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    g_recorder->gate_open = false;
    vyr_UpdateStage(stage, 5.0); // returns at once; its tick waits at the gate
    ASSERT_TRUE(test_kit::WaitFor([] { return g_recorder->ticks_entered.load() == 1; }));
    EXPECT_EQ(Locked(stage, &vyr_stage_s::busy), 1);

    std::atomic<bool> returned{false};
    std::thread second([&] {
        vyr_UpdateStage(stage, 7.0);
        returned = true;
    });
    usleep(20000);
    EXPECT_FALSE(returned) << "handed over while the first run was still going";
    g_recorder->gate_open = true;
    EXPECT_TRUE(test_kit::WaitFor([&] { return returned.load(); }));
    second.join();
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(Locked(stage, &vyr_stage_s::busy), 0);
    std::vector<TickCall> ticks = Ticks();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].elapsed_ms, 5.0);
    EXPECT_EQ(ticks[1].elapsed_ms, 7.0);
    EXPECT_TRUE(pthread_equal(ticks[0].thread, ticks[1].thread)) << "one thread, created once and reused";
    EXPECT_EQ(ticks[0].busy, 1);
    vyr_FreeStage(stage);
}

// Single-threaded and workerless stages tick on the caller before the update returns and never
// set busy or create a thread.
TEST_F(StageUpdateTest, InlineModesTickOnTheCallerWithoutBusy) {
    for (bool single_threaded : {true, false}) {
        SCOPED_TRACE(single_threaded ? "single-threaded" : "no workers");
        if (single_threaded) StartWorkers();
        else {
            vyr_SuspendVyrelight();
            vyrCurrentContext->requested_worker_count = 0;
        }
        g_recorder->ticks.clear();
        vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
        ASSERT_NE(stage, nullptr);
        if (single_threaded) vyr_ForceStageSingleThreaded(stage, true);
        vyr_UpdateStageSubSteps(stage, 4.0, 2);
        std::vector<TickCall> ticks = Ticks(); // no wait: the ticks are done
        ASSERT_EQ(ticks.size(), 2u);
        for (const TickCall& call : ticks) {
            EXPECT_TRUE(pthread_equal(call.thread, pthread_self()));
            EXPECT_EQ(call.busy, 0);
        }
        EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), 0);
        EXPECT_EQ(stage->update_thread, (pthread_t)0);
        vyr_FreeStage(stage);
    }
}

// When the thread cannot be created the run goes on the caller, and the next update creates it.
TEST_F(StageUpdateTest, ThreadCreationFailureRunsInlineAndIsRetried) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr__failing_update_thread_creations = 1;
    vyr_UpdateStage(stage, 3.0);
    ASSERT_EQ(Ticks().size(), 1u);
    EXPECT_TRUE(pthread_equal(Ticks()[0].thread, pthread_self()));
    EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), 0);
    EXPECT_EQ(Ticks()[0].busy, 0);

    vyr_UpdateStage(stage, 4.0);
    vyr_CompleteStageWork(stage);
    ASSERT_EQ(Ticks().size(), 2u);
    EXPECT_FALSE(pthread_equal(Ticks()[1].thread, pthread_self()));
    EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), 1);
    // Named, so the system's thread list and a profiler tell it from the host's threads.
    char name[16] = {};
    ASSERT_EQ(pthread_getname_np(Ticks()[1].thread, name, sizeof name), 0);
    EXPECT_STREQ(name, "vyr stage");
    vyr_FreeStage(stage);
}

// Stopping the thread (the library's suspend) leaves it uncreated; the next update starts another.
TEST_F(StageUpdateTest, AStoppedThreadIsStartedAgainByTheNextUpdate) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_UpdateStage(stage, 1.0);
    vyr_SuspendVyrelight();
    EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), 0);
    EXPECT_EQ(stage->update_thread, (pthread_t)0);
    vyr_ResumeVyrelight();
    vyr_UpdateStage(stage, 2.0);
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(Ticks().size(), 2u);
    EXPECT_EQ(Locked(stage, &vyr_stage_s::thread_created), 1);
    vyr_FreeStage(stage);
}

// The host's thread-start callback runs first thing on each thread the library starts, on that
// thread, with its name: every worker and the stage's update thread, whose ticks then run there.
struct StartedThread {
    std::string name;
    pthread_t thread;
};
std::mutex g_started_lock;
std::vector<StartedThread> g_started;
void record_started(const char* name, void* user_data) {
    std::lock_guard<std::mutex> lock(g_started_lock);
    g_started.push_back({name, pthread_self()});
    EXPECT_EQ(user_data, (void*)&g_started);
}

TEST_F(StageUpdateTest, TheHostsThreadStartCallbackRunsOnEveryLibraryThread) {
    g_started.clear();
    vyr_SetThreadStartCallback(record_started, &g_started);
    StartWorkers(3);
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_UpdateStage(stage, 1.0);
    vyr_CompleteStageWork(stage);
    // A worker calls it as it begins to run, which may come after the start returned.
    EXPECT_TRUE(test_kit::WaitFor([] {
        std::lock_guard<std::mutex> lock(g_started_lock);
        return g_started.size() >= 4;
    }));
    vyr_SetThreadStartCallback(nullptr, nullptr);
    ASSERT_EQ(Ticks().size(), 1u);
    std::lock_guard<std::mutex> lock(g_started_lock);
    std::vector<std::string> names;
    for (const StartedThread& started : g_started) {
        names.push_back(started.name);
        EXPECT_FALSE(pthread_equal(started.thread, pthread_self()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{VYR_STAGE_THREAD_NAME, VYR_WORKER_THREAD_NAME, VYR_WORKER_THREAD_NAME, VYR_WORKER_THREAD_NAME}));
    size_t stage_threads = 0;
    for (const StartedThread& started : g_started)
        if (started.name == VYR_STAGE_THREAD_NAME) stage_threads += pthread_equal(started.thread, Ticks()[0].thread) ? 1 : 0;
    EXPECT_EQ(stage_threads, 1u); // the tick ran on the thread the callback saw start
    vyr_FreeStage(stage);
}

// A host callback inside a tick cannot update the stage again or wait for it: both return.
TEST_F(StageUpdateTest, UpdatesAndWaitsFromInsideTheTickReturn) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    g_recorder->inside = [](vyr_stage_s* s) {
        vyr_UpdateStage(s, 99.0);
        vyr_CompleteStageWork(s);
        (void)vyr_GetInstanceCount(s);
        EXPECT_FALSE(vyr__hold_stage_for_recording(s));
    };
    vyr_UpdateStage(stage, 1.0);
    vyr_CompleteStageWork(stage);
    g_recorder->inside = nullptr;
    vyr_ForceStageSingleThreaded(stage, true);
    g_recorder->inside = [](vyr_stage_s* s) { vyr_UpdateStage(s, 99.0); };
    vyr_UpdateStage(stage, 2.0);
    g_recorder->inside = nullptr;
    std::vector<TickCall> ticks = Ticks();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].elapsed_ms, 1.0);
    EXPECT_EQ(ticks[1].elapsed_ms, 2.0);
    EXPECT_EQ(Applied().size(), 2u);
    vyr_FreeStage(stage);
}

// Growing the work-entry vectors and freeing pooled banks wait for a running tick, since its jobs
// point into those vectors and it takes banks from those pools; from inside the tick they do nothing.
TEST_F(StageUpdateTest, WorkQueueSizesAndPoolFreeingWaitForTheTick) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_effect_descriptor_s emitter = {};
    emitter.type = vyr_type_emitter;
    emitter.path_hash = 0x5151;
    static std::atomic<bool> tick_ended;
    tick_ended = false;
    g_recorder->inside = [](vyr_stage_s*) {
        usleep(20000);
        tick_ended = true;
    };
    const uint32_t grown = stage->spawn_work_entries.capacity + 1000;
    vyr_UpdateStage(stage, 1.0);
    while (g_recorder->ticks_entered == 0) usleep(100);
    vyr_SetStageWorkQueueSizes(stage, grown, 0, 0);
    EXPECT_TRUE(tick_ended.load()) << "the vectors grew under a running tick";
    EXPECT_EQ(stage->spawn_work_entries.capacity, grown);

    vyr_CompleteStageWork(stage);
    tick_ended = false;
    vyr_UpdateStage(stage, 1.0);
    while (g_recorder->ticks_entered < 2) usleep(100);
    vyr_FreeParticleListsMemory(stage, &emitter);
    EXPECT_TRUE(tick_ended.load()) << "pooled banks were freed under a running tick";

    g_recorder->inside = [](vyr_stage_s* s) { vyr_SetStageWorkQueueSizes(s, s->spawn_work_entries.capacity + 1000, 0, 0); };
    const uint32_t before = stage->spawn_work_entries.capacity;
    vyr_UpdateStage(stage, 1.0);
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(stage->spawn_work_entries.capacity, before);
    g_recorder->inside = nullptr;
    vyr_FreeStage(stage);
}

// The hold waits for the running ticks; while it lasts updates are dropped on every thread, and
// clearing and freeing from another thread wait for the release. The holder runs its own ticks.
TEST_F(StageUpdateTest, AHeldStageDropsUpdatesAndMakesClearAndFreeWait) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    g_recorder->gate_open = false;
    vyr_UpdateStage(stage, 1.0);
    ASSERT_TRUE(test_kit::WaitFor([] { return g_recorder->ticks_entered.load() == 1; }));

    std::atomic<int> phase{0};
    std::thread holder([&] {
        EXPECT_TRUE(vyr__hold_stage_for_recording(stage)); // waits for the gated run
        phase = 1;
        vyr_UpdateStage(stage, 2.0); // dropped on the holder's thread too
        vyr_UpdateStageSubSteps(stage, 2.0, 4);
        vyr_ClearStage(stage, false); // the holder itself is let through
        vyr_update_request_s request = {stage, 33.0, 1, 1};
        vyr__run_stage_ticks(stage, &request);
        while (phase < 2) usleep(100);
        vyr__release_stage_hold(stage);
    });
    usleep(20000);
    EXPECT_EQ(phase.load(), 0) << "held while the update thread ran";
    g_recorder->gate_open = true;
    ASSERT_TRUE(test_kit::WaitFor([&] { return phase.load() == 1; }));
    EXPECT_TRUE(vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING);
    vyr_UpdateStage(stage, 3.0); // dropped here as well
    vyr__release_stage_hold(stage); // not this thread's hold: nothing

    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        vyr_ClearStage(stage, true);
        cleared = true;
    });
    usleep(20000);
    EXPECT_FALSE(cleared) << "cleared while another thread held the stage";
    phase = 2;
    EXPECT_TRUE(test_kit::WaitFor([&] { return cleared.load(); }));
    holder.join();
    clearer.join();
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING);
    EXPECT_EQ(stage->holder_thread, 0u);

    std::vector<TickCall> ticks = Ticks();
    ASSERT_EQ(ticks.size(), 2u) << "only the first run and the holder's own tick";
    EXPECT_EQ(ticks[1].elapsed_ms, 33.0);
    EXPECT_TRUE(ticks[1].marked_as_updating);
    EXPECT_TRUE(ticks[1].flags & VYR_STAGE_TICKS_RUNNING);
    EXPECT_EQ(Applied().size(), 1u);

    // Freeing from another thread waits for a hold as well.
    std::atomic<bool> freed{false};
    ASSERT_TRUE(vyr__hold_stage_for_recording(stage));
    std::thread freer([&] {
        vyr_FreeStage(stage);
        freed = true;
    });
    usleep(20000);
    EXPECT_FALSE(freed) << "freed while another thread held the stage";
    vyr__release_stage_hold(stage);
    EXPECT_TRUE(test_kit::WaitFor([&] { return freed.load(); }));
    freer.join();
}

// Clearing and freeing wait for the ticks the thread is running.
TEST_F(StageUpdateTest, ClearingAndFreeingWaitForTheRunningTicks) {
    StartWorkers();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    g_recorder->output_count = 10;
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which == 0 ? "clear" : "free");
        g_recorder->gate_open = false;
        g_recorder->ticks_entered = 0;
        vyr_UpdateStageSubSteps(stage, 2.0, 3);
        ASSERT_TRUE(test_kit::WaitFor([] { return g_recorder->ticks_entered.load() == 1; }));
        std::atomic<bool> done{false};
        std::thread other([&] {
            if (which == 0) vyr_ClearStage(stage, false);
            else vyr_FreeStage(stage);
            done = true;
        });
        usleep(20000);
        EXPECT_FALSE(done) << "went ahead while the thread ticked";
        g_recorder->gate_open = true;
        EXPECT_TRUE(test_kit::WaitFor([&] { return done.load(); }));
        other.join();
        EXPECT_EQ(g_recorder->ticks_entered.load(), 3);
        if (which == 0) {
            EXPECT_EQ(vyr_GetInstanceCount(stage), 0u);
            EXPECT_EQ(vyr_GetParticleCount(stage), 0u);
        }
    }
    EXPECT_EQ(vyrCurrentContext->stages.size(), 0u);
}

} // namespace

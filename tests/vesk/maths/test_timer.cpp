// The fixed-step timer driven by an injected clock: how many updates a frame runs, the caps that
// stop a stall from snowballing, the interpolation factor, and the clock readings themselves.

#include <gtest/gtest.h>

#include <math.h>
#include <time.h>

#include "maths/timer.h"
#include "vesk/vesk.h"

namespace {

constexpr double kStart = 5e6;           // µs: an arbitrary clock reading at creation
constexpr double kTick60 = 1e6 / 60.0;   // µs: one tick at 60 updates per second

// One host frame at clock reading now: accumulate, run every whole update (a runaway loop fails
// the test instead of hanging it), store the left-over fraction. Returns the updates run.
int run_frame(vesk_timer_t* timer, double now) {
    vesk__timer_accumulate_at(timer, now);
    int updates = 0;
    while (vesk_TimerDoUpdate(timer)) {
        vesk_TimerUnAccumulate(timer);
        if (++updates > 1000) break;
    }
    vesk_TimerSet(timer);
    return updates;
}

vesk_timer_t timer_at(double frequency) {
    vesk_timer_t timer;
    vesk__create_timer_at(&timer, frequency, kStart);
    return timer;
}

}  // namespace

TEST(VeskTimer, CreationSetsTheTickAndTheLimit) {
    vesk_timer_t timer;
    timer.accumulator = 99;
    timer.update_count = 7;
    EXPECT_EQ(vesk__create_timer_at(&timer, 60, kStart), &timer);
    EXPECT_NEAR(vesk_TimerFrameLength(&timer), 16666.67, 0.01);
    EXPECT_NEAR(vesk_TimerFrameLengthMillisecs(&timer), 16.66667, 1e-5);
    EXPECT_NEAR(vesk_TimerUpdateTime(&timer), 0.016667, 1e-6);
    EXPECT_EQ(vesk_TimerUpdateFrequency(&timer), 60.0);
    EXPECT_NEAR(timer.max_elapsed, 66666.67, 0.01);
    EXPECT_EQ(timer.start_time, kStart);
    EXPECT_EQ(timer.current_time, kStart);
    EXPECT_EQ(timer.accumulator, 0.0);
    EXPECT_EQ(timer.update_count, 0);

    EXPECT_EQ(vesk__timer_tick_at(&timer, kStart + 1234), 1234.0);
    EXPECT_EQ(vesk_TimerDeltaTime(&timer), 1234.0);
    vesk__timer_reset_at(&timer, kStart + 5000);
    EXPECT_EQ(vesk__timer_tick_at(&timer, kStart + 5100), 100.0);
    EXPECT_EQ(timer.current_time, kStart + 5000);
}

TEST(VeskTimer, AStallRunsExactlyTheCappedUpdates) {
    vesk_timer_t timer = timer_at(60);
    vesk__timer_accumulate_at(&timer, kStart + 2e6);  // one frame adds at most a second...
    EXPECT_NEAR(timer.accumulator, 66666.67, 0.01);   // ...and the accumulator stops at four ticks
    EXPECT_EQ(vesk_TimerPendingTicks(&timer), 4);

    vesk_timer_t stalled = timer_at(60);
    EXPECT_EQ(run_frame(&stalled, kStart + 2e6), 4);
    EXPECT_NEAR(stalled.lerp, 0.0, 1e-9);
    EXPECT_EQ(vesk_TimerLerp(&stalled), 1.0);
    EXPECT_EQ(run_frame(&stalled, kStart + 2e6 + 1000), 0);  // no debt carried into the next frame
    EXPECT_NEAR(stalled.time_passed, 4 / 60.0, 1e-12);
    EXPECT_NEAR(stalled.millisecs_passed, 4000 / 60.0, 1e-9);

    vesk_timer_t wider = timer_at(60);
    vesk_TimerSetMaxFrames(&wider, 10);
    EXPECT_EQ(run_frame(&wider, kStart + 2e6), 10);
}

TEST(VeskTimer, ABackwardsClockAddsTheSizeOfTheJump) {
    vesk_timer_t timer = timer_at(60);
    vesk__timer_accumulate_at(&timer, kStart - 5000);
    EXPECT_EQ(timer.accumulator, 5000.0);
    EXPECT_EQ(timer.current_time, kStart - 5000);

    vesk_TimerSetMaxFrames(&timer, 1000);
    vesk__timer_accumulate_at(&timer, kStart - 3e6 - 5000);  // three seconds back: capped at one
    EXPECT_EQ(timer.accumulator, 1005000.0);
}

TEST(VeskTimer, LeftOverFractionAndLerp) {
    struct Case {
        double ticks;
        int updates;
        double lerp, timer_lerp;
        bool ran;
    } cases[] = {
        {0.5, 0, 0.5, 0.5, false},
        {1.5, 1, 0.5, 0.5, true},
        {2.5, 2, 0.5, 1.0, true},
        {3.25, 3, 0.25, 1.0, true},
    };
    for (const auto& c : cases) {
        vesk_timer_t timer = timer_at(60);
        vesk__timer_accumulate_at(&timer, kStart + c.ticks * kTick60);
        EXPECT_EQ(vesk_TimerPendingTicks(&timer), c.updates) << c.ticks;
        int updates = 0;
        while (vesk_TimerDoUpdate(&timer)) {
            vesk_TimerUnAccumulate(&timer);
            ++updates;
        }
        EXPECT_EQ(updates, c.updates) << c.ticks;
        EXPECT_EQ(timer.update_count, c.updates) << c.ticks;
        EXPECT_NEAR(vesk_TimerSet(&timer), c.lerp, 1e-9) << c.ticks;
        EXPECT_NEAR(vesk_TimerLerp(&timer), c.timer_lerp, 1e-9) << c.ticks;
        EXPECT_EQ(vesk_TimerUpdateWasRun(&timer), c.ran) << c.ticks;
    }
}

// Frames shorter than a tick run, over a simulated second, one second's worth of updates.
TEST(VeskTimer, SteadyFramesKeepTheRate) {
    vesk_timer_t timer = timer_at(60);
    int total = 0;
    for (int frame = 1; frame <= 143; ++frame) total += run_frame(&timer, kStart + frame * 7000.0);
    EXPECT_EQ(total, (int)(143 * 7000.0 / kTick60));
}

// Changing the rate keeps the limit as a count of ticks: after a stall the new rate still runs
// four updates (not sixteen at four times the rate, and still at least one at a quarter of it).
TEST(VeskTimer, ChangingTheRateKeepsTheStallCap) {
    struct Case {
        double from, to;
    } cases[] = {{30, 120}, {240, 30}, {60, 60}};
    for (const Case& c : cases) {
        vesk_timer_t timer = timer_at(c.from);
        vesk_TimerSetUpdateFrequency(&timer, c.to);
        EXPECT_NEAR(vesk_TimerFrameLength(&timer), 1e6 / c.to, 1e-6);
        EXPECT_NEAR(vesk_TimerUpdateTime(&timer), 1 / c.to, 1e-12);
        EXPECT_EQ(run_frame(&timer, kStart + 5e6), 4) << c.from << " to " << c.to;
    }

    vesk_timer_t ten = timer_at(60);
    vesk_TimerSetMaxFrames(&ten, 10);
    vesk_TimerSetUpdateFrequency(&ten, 120);
    EXPECT_EQ(run_frame(&ten, kStart + 5e6), 10);

    // The accumulated time is kept and measured in new ticks.
    vesk_timer_t kept = timer_at(60);
    vesk__timer_accumulate_at(&kept, kStart + 1.5 * kTick60);
    vesk_TimerSetUpdateFrequency(&kept, 120);
    EXPECT_EQ(vesk_TimerPendingTicks(&kept), 3);
}

// A rate that is not a positive number runs no updates rather than an endless loop, and a pending
// count too large for an s32 saturates.
TEST(VeskTimer, UnusableRatesRunNothing) {
    for (double frequency : {-60.0, 0.0, (double)NAN}) {
        vesk_timer_t timer = timer_at(frequency);
        EXPECT_EQ(run_frame(&timer, kStart + 20000), 0) << frequency;
        EXPECT_EQ(vesk_TimerPendingTicks(&timer), 0) << frequency;
    }
    vesk_timer_t recovered = timer_at(0);
    vesk_TimerSetUpdateFrequency(&recovered, 60);
    EXPECT_EQ(run_frame(&recovered, kStart + 2e6), 4);

    vesk_timer_t fast = timer_at(1e12);
    vesk_TimerSetMaxFrames(&fast, 1e13);
    vesk__timer_accumulate_at(&fast, kStart + 1e6);
    EXPECT_EQ(vesk_TimerPendingTicks(&fast), INT32_MAX);
}

TEST(VeskTimer, ClockReadings) {
    timespec reading = {5, 123456789};
    EXPECT_EQ(vesk__microsecs_of(&reading), 5123456u);
    EXPECT_EQ(vesk__millisecs_of(&reading), 5123u);
    timespec late = {4294968, 5999999};  // 4,294,968,005 ms wraps past 2^32
    EXPECT_EQ(vesk__millisecs_of(&late), 709u);
}

// The clock is the steady one, so frame times never jump with the system's date.
TEST(VeskTimer, ClockIsSteady) {
    timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    uint64_t micros = vesk_Microsecs();
    uint32_t millis = vesk_Millisecs();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(micros, vesk__microsecs_of(&before));
    EXPECT_LE(micros, vesk__microsecs_of(&after));
    EXPECT_GE(millis, vesk__millisecs_of(&before));
    EXPECT_LE(millis, vesk__millisecs_of(&after));

    vesk_timer_t timer;
    vesk_CreateTimer(&timer, 60);
    EXPECT_GE(timer.start_time, (double)micros);
    EXPECT_LE(timer.start_time, (double)vesk_Microsecs());
    vesk_TimerAccumulate(&timer);
    EXPECT_LT(timer.accumulator, 1e6);
    EXPECT_GE(vesk_TimerTick(&timer), 0.0);
}

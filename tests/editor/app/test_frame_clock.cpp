// The main loop's frame clock as tables: update ticks per rendered frame at several frame rates,
// the cap after a stall and after skipped frames, pause, single step and refresh, the autoplay and
// resimulate restarts, and update rates from the settings that are not usable.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "app/frame_clock.h"

namespace {

using namespace vyr_editor;

constexpr float kInterval60Ms = 1000.0f / 60.0f;

// Frame deltas of `frames` frames at `rate` per second whose time stamps are whole microseconds.
std::vector<uint64_t> frame_deltas(double rate, int frames) {
    std::vector<uint64_t> deltas;
    uint64_t previous = 0;
    for (int i = 1; i <= frames; ++i) {
        uint64_t now = (uint64_t)ceil(i * 1000000.0 / rate);
        deltas.push_back(now - previous);
        previous = now;
    }
    return deltas;
}

FrameClockInput live(uint64_t delta_us, float updates_per_second = 60.0f) {
    FrameClockInput input;
    input.delta_us = delta_us;
    input.updates_per_second = updates_per_second;
    return input;
}

struct RateCase {
    double frame_rate;
    float updates_per_second;
    int frames;
    int ticking_frames;
    int ticks;
    int most_ticks_in_a_frame;
};

TEST(FrameClock, UpdateTicksPerRenderedFrameAtSeveralFrameRates) {
    const RateCase cases[] = {
        {144.0, 60.0f, 144, 60, 60, 1},   // 60 of every 144 frames build an interface frame
        {240.0, 60.0f, 240, 60, 60, 1},
        {60.0, 60.0f, 60, 60, 60, 1},
        {30.0, 60.0f, 30, 30, 60, 2},     // two interface frames per rendered frame
        {40.0, 120.0f, 40, 40, 120, 3},
        {20.0, 120.0f, 20, 20, 80, 4},    // six due each frame, four run: the cap
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_rate << " frames per second at " << c.updates_per_second << " updates per second");
        FrameClock clock;
        int ticking = 0, ticks = 0, most = 0, advanced = 0;
        float advanced_ms = 0.0f;
        for (uint64_t delta : frame_deltas(c.frame_rate, c.frames)) {
            FrameClockStep step = StepFrameClock(&clock, live(delta, c.updates_per_second));
            ticking += step.ticks > 0;
            ticks += step.ticks;
            most = std::max(most, step.ticks);
            // The preview advances once per rendered frame, by all the ticks that were due.
            advanced += step.preview_advanced;
            if (step.preview_advanced) advanced_ms += step.preview_advance_ms;
            EXPECT_EQ(step.preview_advanced, step.ticks > 0);
            EXPECT_NEAR(step.preset_advance_ms, step.ticks * 1000.0f / c.updates_per_second, 1e-3f);
        }
        EXPECT_EQ(ticking, c.ticking_frames);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(most, c.most_ticks_in_a_frame);
        EXPECT_EQ(advanced, c.ticking_frames);
        EXPECT_NEAR(advanced_ms, ticks * 1000.0f / c.updates_per_second, 0.05f);
    }
}

TEST(FrameClock, StallsAndSkippedFramesRunAtMostFourTicks) {
    struct StallCase {
        const char* name;
        std::vector<uint64_t> skipped_before; // frames the renderer could not begin
        uint64_t delta_us;
        int ticks;
    };
    const StallCase cases[] = {
        {"a frame 55 ms late", {}, 55000, 3},
        {"a five-second stall", {}, 5000000, 4},
        {"an hour", {}, 3600000000ull, 4},
        {"three skipped frames, then one", {16667, 16667, 16667}, 16667, 4},
        {"one skipped frame, then one", {16667}, 16667, 2},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        for (uint64_t skipped : c.skipped_before) {
            FrameClockInput input = live(skipped);
            input.frame_began = false;
            FrameClockStep step = StepFrameClock(&clock, input);
            EXPECT_EQ(step.ticks, 0);
            EXPECT_FALSE(step.preview_advanced);
        }
        const uint64_t animation_before = clock.animation_ticks;
        FrameClockStep step = StepFrameClock(&clock, live(c.delta_us));
        EXPECT_EQ(step.ticks, c.ticks);
        EXPECT_NEAR(step.preview_advance_ms, c.ticks * kInterval60Ms, 1e-3f);
        EXPECT_NEAR(step.preset_advance_ms, c.ticks * kInterval60Ms, 1e-3f);
        // At most one interval is counted per frame, and a long stall is dropped, not caught up.
        EXPECT_EQ(clock.animation_ticks, animation_before + 1);
        EXPECT_LT(clock.interval_accumulator_us, 2.0f * 16666.667f);
        if (c.delta_us >= 1000000) {
            EXPECT_EQ(clock.interval_accumulator_us, 0.0f);
        }
        // Nothing of the stall is left for the frames after it.
        EXPECT_EQ(StepFrameClock(&clock, live(1000)).ticks, 0);
    }
}

TEST(FrameClock, PauseStepAndRefreshInFixedAndVariableStep) {
    struct PauseCase {
        const char* name;
        int32_t update_mode;
        bool paused, step, refresh, visible;
        uint64_t delta_us;
        bool advanced;
        float advance_ms;
        bool step_after, refresh_after;
    };
    const PauseCase cases[] = {
        {"fixed, paused", 1, true, false, false, true, 16667, false, 0.0f, false, false},
        {"fixed, paused, Step", 1, true, true, false, true, 16667, true, kInterval60Ms, false, false},
        {"fixed, paused, Step late", 1, true, true, false, true, 50001, true, kInterval60Ms, false, false},
        {"fixed, paused, refresh", 1, true, false, true, true, 16667, true, 0.0f, true, false},
        {"fixed, running, hidden preview", 1, false, false, false, false, 16667, false, 0.0f, false, false},
        {"variable, running", 0, false, false, false, true, 20000, true, 20.0f, false, false},
        {"variable, running, a stall limited to four intervals", 0, false, false, false, true, 5000000, true, 4 * kInterval60Ms, false, false},
        {"variable, paused", 0, true, false, false, true, 20000, false, 0.0f, false, false},
        {"variable, paused, Step", 0, true, true, false, true, 20000, true, 20.0f, false, false},
        {"variable, running, hidden preview", 0, false, false, false, false, 20000, false, 0.0f, false, false},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        FrameClockInput input = live(c.delta_us);
        input.update_mode = c.update_mode;
        input.paused = c.paused;
        input.step_requested = c.step;
        input.refresh_requested = c.refresh;
        input.preview_visible = c.visible;
        FrameClockStep step = StepFrameClock(&clock, input);
        EXPECT_EQ(step.preview_advanced, c.advanced);
        EXPECT_NEAR(step.preview_advance_ms, c.advance_ms, 1e-3f);
        EXPECT_EQ(step.render_preview, c.advanced);
        EXPECT_EQ(step.step_requested, c.step_after);
        EXPECT_EQ(step.refresh_requested, c.refresh_after);
    }
}

TEST(FrameClock, ARefreshBecomesAOneUpdateStepInTheNextFrame) {
    FrameClock clock;
    FrameClockInput input = live(16667);
    input.paused = true;
    input.refresh_requested = true;
    input.refresh_frames = 1;
    std::vector<float> advances;
    for (int frame = 0; frame < 4; ++frame) {
        FrameClockStep step = StepFrameClock(&clock, input);
        advances.push_back(step.preview_advanced ? step.preview_advance_ms : -1.0f);
        input.step_requested = step.step_requested;
        input.refresh_requested = step.refresh_requested;
        input.refresh_frames = step.refresh_frames;
    }
    // Refresh (0 ms) with the frame count still at one, then the step the refresh became, then nothing.
    ASSERT_EQ(advances.size(), 4u);
    EXPECT_EQ(advances[0], 0.0f);
    EXPECT_NEAR(advances[1], kInterval60Ms, 1e-3f);
    EXPECT_EQ(advances[2], -1.0f);
    EXPECT_EQ(advances[3], -1.0f);
    EXPECT_EQ(input.refresh_frames, 0);
}

// Seconds (from the start, at 60 frames per second) at which the preview effect restarts.
std::vector<float> restarts(FrameClockInput input, float seconds, std::vector<int32_t>* kinds = nullptr) {
    FrameClock clock;
    std::vector<float> at;
    for (int frame = 1; frame <= (int)(seconds * 60.0f); ++frame) {
        input.delta_us = frame % 3 == 0 ? 16666 : 16667;
        FrameClockStep step = StepFrameClock(&clock, input);
        if (step.restart == kRestartNone) continue;
        at.push_back(frame / 60.0f);
        if (kinds) kinds->push_back(step.restart);
        input.play_time_ms = 0.0f;
        input.effect_done = false;
    }
    return at;
}

TEST(FrameClock, AutoplayAndResimulateRestartThePreview) {
    FrameClockInput input = live(0);
    input.effect_edited = true;
    input.stage_has_effect = true;

    input.autoplay_effect = 3; // every third second
    std::vector<float> at = restarts(input, 10.0f);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 3.0f, 0.05f);
    EXPECT_NEAR(at[1], 6.0f, 0.05f);
    EXPECT_NEAR(at[2], 9.0f, 0.05f);

    input.autoplay_effect = 0; // never by itself
    EXPECT_TRUE(restarts(input, 10.0f).empty());

    input.paused = true; // nothing while paused
    input.autoplay_effect = 1;
    EXPECT_TRUE(restarts(input, 3.0f).empty());
    input.paused = false;

    // -1: as soon as the effect has finished, at its play start when it resimulates on edit.
    input.autoplay_effect = -1;
    input.effect_done = true;
    std::vector<int32_t> kinds;
    EXPECT_EQ(restarts(input, 0.05f, &kinds).size(), 1u);
    EXPECT_EQ(kinds, std::vector<int32_t>{kRestartAtZero});
    input.stage_has_effect = false; // an empty stage has nothing to restart
    EXPECT_TRUE(restarts(input, 0.05f).empty());
    input.stage_has_effect = true;

    // Resimulate on edit, no lifetime: past 5000 ms of play time, or past 1000 x autoplay.
    struct ResimulateCase {
        int32_t autoplay;
        float lifetime_ms, play_end_ms, play_time_ms;
        bool restarts;
    };
    const ResimulateCase cases[] = {
        {0, 0.0f, 0.0f, 4999.0f, false}, {0, 0.0f, 0.0f, 5001.0f, true},  {2, 0.0f, 0.0f, 1999.0f, false},
        {2, 0.0f, 0.0f, 2001.0f, true},  {0, 800.0f, 0.0f, 801.0f, true}, {0, 800.0f, 0.0f, 799.0f, false},
        {0, 800.0f, 300.0f, 301.0f, true},
    };
    for (const ResimulateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "autoplay " << c.autoplay << ", lifetime " << c.lifetime_ms << ", play time " << c.play_time_ms);
        FrameClock clock;
        FrameClockInput frame = live(16667);
        frame.effect_edited = true;
        frame.stage_has_effect = true;
        frame.resimulate_on_edit = true;
        frame.autoplay_effect = c.autoplay;
        frame.lifetime_ms = c.lifetime_ms;
        frame.play_end_ms = c.play_end_ms;
        frame.play_time_ms = c.play_time_ms;
        FrameClockStep step = StepFrameClock(&clock, frame);
        EXPECT_EQ(step.restart, c.restarts ? kRestartAtPlayStart : kRestartNone);
    }
}

TEST(FrameClock, UnusableUpdateRatesAreClampedAndNeverHang) {
    struct RateCase {
        float setting;
        float used;
    };
    const RateCase cases[] = {
        {60.0f, 60.0f}, {0.0f, 1.0f}, {-5.0f, 1.0f}, {0.25f, 1.0f}, {1e9f, 1000.0f},
        {NAN, 60.0f},   {INFINITY, 60.0f}, {-INFINITY, 60.0f},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "updates_per_second " << c.setting);
        EXPECT_EQ(ClampUpdatesPerSecond(c.setting), c.used);
        // A minute of frames at 60 per second: ticks bounded, time accounted for, nothing runaway.
        FrameClock clock;
        int ticks = 0;
        for (int frame = 0; frame < 3600; ++frame) {
            FrameClockStep step = StepFrameClock(&clock, live(16667, c.setting));
            ASSERT_GE(step.ticks, 0);
            ASSERT_LE(step.ticks, kMaxTicksPerFrame);
            ASSERT_TRUE(isfinite(step.preview_advance_ms));
            ticks += step.ticks;
        }
        // Four ticks per frame at most: 240 a second at 60 frames per second.
        EXPECT_NEAR(ticks, std::min(c.used, 4.0f * 60.0f) * 60.0f, 2.0f);
        EXPECT_GE(clock.tick_accumulator_us, 0.0);
    }
}

TEST(FrameClock, FramesPerSecondCountsEveryFrame) {
    FrameClock clock;
    for (uint64_t delta : frame_deltas(144.0, 144)) {
        FrameClockInput input = live(delta);
        input.frame_began = delta % 2 == 0; // skipped frames count too
        StepFrameClock(&clock, input);
    }
    EXPECT_EQ(clock.fps, 144u);
    StepFrameClock(&clock, live(7000000)); // a stall does not leave seconds to count down
    EXPECT_LT(clock.us_this_second, 1000000u);
}

} // namespace

// When the main loop draws and when it rests, as tables: one decision per case (rest, input, GUI
// interaction, background work, a playing preview at its update rate, a moving notification, timers
// due, a frame the renderer could not begin), then runs of frames on a simulated clock (a playing
// preview draws once per update tick and no more, an input at rest draws a few settling frames and
// rests again, a long rest ends with one tick), and what the loop reads of the notifications, the
// recovery timer and the preview.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include "app/frame_clock.h"
#include "app/frame_pacing.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "preview/preview.h"
#include "support/editor/library_memory.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;

constexpr uint64_t kTick60Us = 16667;

struct PacingCase {
    const char* name;
    FramePacing before;
    FramePacingInput input;
    bool draw;
    bool woke;
    uint64_t wait_us;       // checked when not drawing
    int32_t settle_after;
    bool resting_after;
};

FramePacingInput with(void (*set)(FramePacingInput*)) {
    FramePacingInput input;
    input.us_to_next_tick = 0;
    input.tick_interval_us = kTick60Us;
    set(&input);
    return input;
}

TEST(FramePacing, EachDecisionFromWhatKeepsTheEditorBusy) {
    const FramePacing settled = {0, false};
    const FramePacing resting = {0, true};
    const FramePacing settling = {2, false};
    const PacingCase cases[] = {
        {"paused or empty preview, nothing else: rests as long as it may", settled, with([](FramePacingInput*) {}),
         false, false, kLongestRestUs, 0, true},
        {"resting with a recovery save in 5 s: waits for it", resting, with([](FramePacingInput* in) { in->us_to_next_timer = 5000000; }),
         false, false, 5000000, 0, true},
        {"resting, a timer due: one frame at once", resting, with([](FramePacingInput* in) { in->us_to_next_timer = 0; }),
         true, true, 0, 0, false},
        {"resting, an input: draws at once and settles", resting, with([](FramePacingInput* in) { in->input_seen = true; }),
         true, true, 0, kSettleFrames - 1, false},
        {"resting, an input before the next tick: no wait for the tick",
         resting, with([](FramePacingInput* in) { in->input_seen = true; in->us_to_next_tick = 9000; }),
         true, true, 0, kSettleFrames - 1, false},
        {"awake, an input before the next tick: waits for the tick",
         settled, with([](FramePacingInput* in) { in->input_seen = true; in->us_to_next_tick = 4000; }),
         false, false, 4000, kSettleFrames, false},
        {"GUI interaction, tick due", settled, with([](FramePacingInput* in) { in->gui_busy = true; }),
         true, false, 0, kSettleFrames - 1, false},
        {"a running operation, tick due", settled, with([](FramePacingInput* in) { in->background_work = true; }),
         true, false, 0, kSettleFrames - 1, false},
        {"a playing preview, tick due", settled, with([](FramePacingInput* in) { in->preview_playing = true; }),
         true, false, 0, kSettleFrames - 1, false},
        {"a playing preview between its ticks: waits, never draws faster",
         settled, with([](FramePacingInput* in) { in->preview_playing = true; in->us_to_next_tick = 12000; }),
         false, false, 12000, kSettleFrames, false},
        {"a notification fading in or out, tick due", settled, with([](FramePacingInput* in) { in->notifications_moving = true; }),
         true, false, 0, kSettleFrames - 1, false},
        {"a notification standing, its time up in 2 s: rests until then",
         settled, with([](FramePacingInput* in) { in->us_to_next_timer = 2000000; }), false, false, 2000000, 0, true},
        {"settling frames left, tick due: draws one of them", settling, with([](FramePacingInput*) {}),
         true, false, 0, 1, false},
        {"settling, the renderer could not begin the last frame: tries again a tick later",
         settling, with([](FramePacingInput* in) { in->frame_failed = true; }), false, false, kTick60Us, 2, false},
        {"settling, a tick waited since the failed frame: tries again", FramePacing{2, false, true},
         with([](FramePacingInput* in) { in->frame_failed = true; }), true, false, 0, 1, false},
        {"kept drawing, a tick waited since the failed frame: tries again", FramePacing{0, false, true},
         with([](FramePacingInput* in) { in->frame_failed = true; in->keep_drawing = true; }), true, false, 0, kSettleFrames - 1, false},
        {"kept drawing (tests that count frames)", settled, with([](FramePacingInput* in) { in->keep_drawing = true; }),
         true, false, 0, kSettleFrames - 1, false},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacing pacing = c.before;
        const FramePacingStep step = PaceFrame(&pacing, c.input);
        EXPECT_EQ(step.draw, c.draw);
        EXPECT_EQ(step.woke, c.woke);
        if (!c.draw) {
            EXPECT_EQ(step.wait_us, c.wait_us);
        }
        EXPECT_EQ(pacing.settle_frames_left, c.settle_after);
        EXPECT_EQ(pacing.resting, c.resting_after);
    }
}

// A simulated main loop: looks, draws or waits exactly as told (events end no wait here), on a
// clock of whole microseconds.
struct SimulatedLoop {
    FramePacing pacing;
    FrameClock clock;
    float updates_per_second = 60.0f;
    uint64_t now = 0, last_frame = 0;
    int frames = 0, ticks = 0, most_ticks = 0, looks = 0, failed = 0;
    bool (*begin_fails)(uint64_t now) = nullptr; // the renderer cannot begin a frame at that time
    bool frame_failed = false;

    // Runs until `until_us`; `playing` and `input` say what keeps the editor busy at a time.
    void run(uint64_t until_us, bool (*playing)(uint64_t now), bool (*input)(uint64_t now)) {
        while (now < until_us) {
            looks += 1;
            FramePacingInput in;
            in.tick_interval_us = kTick60Us;
            in.preview_playing = playing(now);
            in.input_seen = input(now);
            in.us_to_next_tick = UsToNextTick(clock, updates_per_second, now - last_frame);
            in.frame_failed = frame_failed;
            const FramePacingStep step = PaceFrame(&pacing, in);
            if (!step.draw) {
                now += step.wait_us;
                continue;
            }
            uint64_t delta = now - last_frame;
            if (step.woke) delta = WakeFrameClock(&clock, updates_per_second);
            last_frame = now;
            FrameClockInput frame;
            frame.delta_us = delta;
            frame.updates_per_second = updates_per_second;
            frame.paused = !in.preview_playing;
            frame_failed = begin_fails && begin_fails(now);
            frame.frame_began = !frame_failed;
            const FrameClockStep result = StepFrameClock(&clock, frame);
            if (frame_failed) {
                failed += 1;
                continue;
            }
            frames += 1;
            ticks += result.ticks;
            most_ticks = std::max(most_ticks, result.ticks);
            EXPECT_GE(result.ticks, 1) << "a frame drawn at " << now << " us runs no tick";
        }
    }
};

bool always(uint64_t) { return true; }
bool never(uint64_t) { return false; }

TEST(FramePacing, APlayingPreviewDrawsOncePerUpdateTickAndNoFaster) {
    for (float rate : {30.0f, 60.0f, 120.0f}) {
        SCOPED_TRACE(rate);
        SimulatedLoop loop;
        loop.updates_per_second = rate;
        loop.pacing = FramePacing{0, false};
        loop.run(2000000, always, never);
        EXPECT_NEAR(loop.frames, 2.0 * rate, 1.0);
        EXPECT_EQ(loop.ticks, loop.frames);
        EXPECT_EQ(loop.most_ticks, 1);
        EXPECT_LE(loop.looks, 2 * loop.frames + 2); // one wait between frames, no busy looking
    }
}

// The renderer could not begin the frames of a tenth of a second (a window resized under it).
bool fails_for_a_moment(uint64_t now) { return now >= 500000 && now < 600000; }

// A frame the renderer could not begin is tried again a tick later: the playing preview draws on
// at its rate once the window can be drawn again, and tries no faster than that while it cannot.
TEST(FramePacing, AFrameThatCouldNotBeginIsTriedAgainUntilOneDraws) {
    SimulatedLoop loop;
    loop.pacing = FramePacing{0, false};
    loop.begin_fails = fails_for_a_moment;
    loop.run(2000000, always, never);
    EXPECT_GE(loop.failed, 1);
    EXPECT_LE(loop.failed, 7); // a try a tick
    EXPECT_NEAR(loop.frames, 2.0 * 60.0 - 6.0, 2.0);
    EXPECT_LE(loop.looks, 2 * (loop.frames + loop.failed) + 2);
}

int inputs_left = 0;
bool one_input(uint64_t) { return inputs_left > 0 && inputs_left-- > 0; }

TEST(FramePacing, AnInputAtRestDrawsTheSettlingFramesAndRestsAgain) {
    SimulatedLoop loop;
    loop.pacing = FramePacing{0, false};
    loop.run(1000000, never, never);
    EXPECT_EQ(loop.frames, 0);
    EXPECT_TRUE(loop.pacing.resting);
    // One event, seen by the look that ends the rest.
    inputs_left = 1;
    loop.run(loop.now + 2000000, never, one_input);
    EXPECT_EQ(loop.frames, kSettleFrames);
    EXPECT_EQ(loop.ticks, kSettleFrames); // the minute of rest before them became one tick, not four
    EXPECT_TRUE(loop.pacing.resting);
}

TEST(FramePacing, TheFrameThatEndsALongRestRunsOneTick) {
    FrameClock clock;
    clock.tick_accumulator_us = 9000.0;
    clock.unaccounted_us = 123;
    FrameClockInput frame;
    frame.delta_us = WakeFrameClock(&clock, 60.0f);
    frame.paused = true;
    EXPECT_EQ(StepFrameClock(&clock, frame).ticks, 1);
    // Between ticks the clock says how long is left, and nothing once a tick is due.
    EXPECT_EQ(UsToNextTick(clock, 60.0f, 0), (uint64_t)ceil(UpdateIntervalUs(60.0f) - clock.tick_accumulator_us));
    EXPECT_EQ(UsToNextTick(clock, 60.0f, kTick60Us), 0u);
    EXPECT_EQ(UsToNextTick(clock, 60.0f, 10000000), 0u);
}

class FramePacingNotifications : public test_kit::LibraryMemoryTest {};

TEST_F(FramePacingNotifications, NotificationsMoveUntilTheyStandAndWakeTheRestWhenTheirTimeIsUp) {
    struct Case {
        const char* name;
        bool placed;
        int32_t frames_drawn;
        float off_target;
        int32_t expiry_from_now_ms;
        bool moving;
        uint32_t ms_to_expiry;
    };
    const Case cases[] = {
        {"new, not drawn yet", false, 0, 0.0f, 3000, true, 0},
        {"being measured", true, 1, 0.0f, 3000, true, 0},
        {"rising into its place", true, 5, 20.0f, 3000, true, 0},
        {"standing in its place", true, 5, 0.2f, 3000, false, 3001},
        {"its time up: leaving", true, 5, 0.0f, -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notifications list;
        list.clock_ms = [] { return 100000u; };
        Notification n = {};
        n.placed = c.placed;
        n.frames_drawn = c.frames_drawn;
        n.x = n.target_x = 500.0f;
        n.target_y = 300.0f;
        n.y = 300.0f + c.off_target;
        n.expiry_ms = (uint32_t)(100000 + c.expiry_from_now_ms);
        list.notifications.push_back(n);
        uint32_t ms = 0;
        EXPECT_EQ(NotificationsMoving(&list, 100000u, &ms), c.moving);
        if (!c.moving) {
            EXPECT_EQ(ms, c.ms_to_expiry);
        }
        list.notifications.free();
    }
    Notifications none;
    uint32_t ms = 0;
    EXPECT_FALSE(NotificationsMoving(&none, 100000u, &ms));
    EXPECT_EQ(ms, kNoNotificationExpiry);
}

TEST(FramePacing, TheRecoveryTimerIsDueWhenTheCheckWouldAct) {
    struct Case {
        const char* name;
        uint32_t elapsed_ms;
        bool blocked, enabled, running;
        uint32_t due_in_ms;
    };
    const Case cases[] = {
        {"just restarted", 0, false, true, false, kRecoveryIntervalMs + 1},
        {"a millisecond short", kRecoveryIntervalMs, false, true, false, 1},
        {"due", kRecoveryIntervalMs + 1, false, true, false, 0},
        {"long overdue", 10 * kRecoveryIntervalMs, false, true, false, 0},
        {"blocked (a file operation, closing)", kRecoveryIntervalMs + 1, true, true, false, kRecoveryNeverDue},
        {"the folder cannot be written", kRecoveryIntervalMs + 1, false, false, false, kRecoveryNeverDue},
        {"a save runs", kRecoveryIntervalMs + 1, false, true, true, kRecoveryNeverDue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jobs jobs;
        jobs.recovery_timer = 0xFFFFFF00u; // the 32-bit clock wraps in between
        jobs.recovery_blocked.store(c.blocked);
        jobs.recovery_enabled = c.enabled;
        jobs.recovery_running = c.running;
        EXPECT_EQ(RecoverySaveDueInMs(jobs, jobs.recovery_timer + c.elapsed_ms), c.due_in_ms);
    }
}

// A preview whose stage runs a real effect: the fountain of the library kit.
class FramePacingPreview : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        ASSERT_TRUE(fountain.Make());
        library = fountain.library, effect_template = fountain.effect_template, stage = fountain.stage;
    }
    void TearDown() override {
        fountain.Free();
        LibraryMemoryTest::TearDown();
    }
    test_kit::FountainStage fountain;
    vyr_library_s* library = nullptr;
    vyr_effect_template_s* effect_template = nullptr;
    vyr_stage_s* stage = nullptr;
};

TEST_F(FramePacingPreview, ThePreviewPlaysWhileShownUnpausedAndNotEmptyOrWhileAStepWaits) {
    struct Case {
        const char* name;
        void (*set)(Preview*);
        bool effect; // the stage runs the fountain
        bool playing;
        bool finished = false; // the fountain stopped spawning and its last particles died
    };
    auto shown = [](Preview* p) { p->preview_visible = true; };
    const Case cases[] = {
        {"shown, unpaused, empty stage", [](Preview* p) { p->preview_visible = true; }, false, false},
        {"shown, unpaused, an effect plays", [](Preview* p) { p->preview_visible = true; }, true, true},
        {"paused", [](Preview* p) { p->preview_visible = true; p->paused = true; }, true, false},
        {"hidden", [](Preview*) {}, true, false},
        {"paused, a step waits", [](Preview* p) { p->paused = true; p->step_requested = true; }, false, true},
        {"paused, a refresh waits", [](Preview* p) { p->paused = true; p->refresh_frames = 2; }, false, true},
        {"sprite sheet shown, nothing recorded", [](Preview* p) { p->preview_mode = PreviewMode_SpriteSheet; p->animation_visible = true; }, true, false},
        {"sprite data, not shown", [](Preview* p) { p->preview_mode = PreviewMode_SpriteData; }, true, false},
        {"hidden, the trail-mode hint counting down", [](Preview* p) { p->trail_mode_hint_seconds = 3; }, false, true},
        {"paused, the trail-mode hint waits", [](Preview* p) { p->paused = true; p->trail_mode_hint_seconds = 3; }, true, false},
        {"the GPU check runs", [](Preview* p) { p->paused = true; p->gpu_validation.state = GPUValidation_Running; }, false, true},
        // A finished effect draws on only while something will start it again.
        {"finished, autoplay off", shown, true, false, true},
        {"finished, restarted when it ends", [](Preview* p) { p->preview_visible = true; p->autoplay_effect = kAutoplayWhenEffectEnds; }, true, true, true},
        {"finished, restarted every 3 seconds", [](Preview* p) { p->preview_visible = true; p->autoplay_effect = 3; }, true, true, true},
        {"finished, looping its play range", [](Preview* p) { p->preview_visible = true; p->resimulate_on_edit = true; }, true, true, true},
        {"spawning still, autoplay off", shown, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_ClearStage(stage, false);
        vyr_DisableStageSpawning(stage, false);
        if (c.effect) {
            ASSERT_NE(vyr_AddEffectTemplateToStage(stage, effect_template), VYR_INVALID_EFFECT_HANDLE);
        }
        // Two and a half seconds of play; a finished fountain stops spawning after the first (its
        // particles live a second).
        for (int tick = 0; tick < 150; ++tick) {
            if (c.finished && tick == 60) vyr_DisableStageSpawning(stage, true);
            vyr_UpdateStage(stage, 1000.0 / 60.0);
        }
        Preview preview;
        preview.autoplay_effect = kAutoplayNever;
        preview.preview_stage = stage;
        c.set(&preview);
        EXPECT_EQ(PreviewPlaying(preview), c.playing);
    }
}

} // namespace

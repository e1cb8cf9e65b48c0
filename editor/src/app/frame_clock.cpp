// The main loop's clocks as one pure step (see frame_clock.h).
#include "app/frame_clock.h"

#include <math.h>

#include <algorithm>

namespace vyr_editor {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kElapsedSecondsWrap = 4294967296.0f; // elapsed_seconds starts again past 2^32

float ClampUpdatesPerSecond(float updates_per_second) {
    if (!isfinite(updates_per_second)) return kDefaultUpdatesPerSecond;
    return std::clamp(updates_per_second, kMinUpdatesPerSecond, kMaxUpdatesPerSecond);
}

float UpdateIntervalUs(float updates_per_second) {
    return (float)kMicrosecondsPerSecond / ClampUpdatesPerSecond(updates_per_second);
}

// Frames per second: counted over every frame, skipped ones included.
static void count_frame(FrameClock* clock, uint64_t delta_us) {
    clock->frames_this_second += 1;
    clock->us_this_second += delta_us;
    if (clock->us_this_second < kMicrosecondsPerSecond) return;
    clock->fps = (uint32_t)clock->frames_this_second;
    clock->frames_this_second = 0;
    // A stall of several seconds starts the next second afresh instead of reporting 1 frame per
    // second for as many frames as the stall lasted.
    clock->us_this_second %= kMicrosecondsPerSecond;
}

// One update interval counted at most per frame; a stall of two intervals or more is dropped.
static bool count_interval(FrameClock* clock, float interval_us) {
    if (clock->interval_accumulator_us < interval_us) return false;
    clock->animation_ticks += 1;
    if (clock->interval_accumulator_us < 2.0f * interval_us) {
        clock->interval_accumulator_us -= interval_us;
    } else {
        clock->interval_accumulator_us = 0.0f;
    }
    if (clock->elapsed_seconds > kElapsedSecondsWrap) clock->elapsed_seconds = 0.0f;
    return true;
}

// The live preview's clocks and its restarts by autoplay and by the effect's play range.
static void run_live_clocks(FrameClock* clock, const FrameClockInput& in, float delta_ms, FrameClockStep* step) {
    clock->elapsed_seconds += delta_ms / kMillisecondsPerSecond;
    clock->autoplay_clock_ms += delta_ms;
    const int32_t play_start = in.resimulate_on_edit ? kRestartAtPlayStart : kRestartAtZero;
    if (in.effect_edited && in.autoplay_effect == kAutoplayWhenEffectEnds && in.stage_has_effect && in.effect_done) step->restart = play_start;
    if (clock->autoplay_clock_ms >= kMillisecondsPerSecond) {
        if (in.autoplay_effect > 0) {
            clock->autoplay_seconds += 1;
            if (clock->autoplay_seconds >= in.autoplay_effect) {
                clock->autoplay_seconds = 0;
                step->restart = kRestartAtZero;
            }
        }
        clock->autoplay_clock_ms = 0.0f;
        step->second_counted = true;
    }
    if (in.resimulate_on_edit) {
        const float unbounded_limit =
            in.autoplay_effect > 0 ? kMillisecondsPerSecond * (float)in.autoplay_effect : kUnboundedEffectRestartMs;
        const float end = in.effect_edited ? in.play_end_ms : 0.0f;
        const bool past_lifetime = in.lifetime_ms != 0.0f && in.play_time_ms > in.lifetime_ms;
        const bool past_unbounded = in.lifetime_ms == 0.0f && in.play_time_ms > unbounded_limit;
        const bool past_end = end != 0.0f && in.play_time_ms > end;
        if (past_lifetime || past_unbounded || past_end) step->restart = in.effect_edited ? kRestartAtPlayStart : kRestartAtZero;
    }
}

// Real time into the tick accumulator: at most a second per frame, at most kMaxTicksPerFrame ticks held.
static int32_t accumulate_ticks(FrameClock* clock, double tick_us) {
    const uint64_t added = std::min(clock->unaccounted_us, kMaxFrameTimeUs);
    clock->unaccounted_us = 0;
    clock->tick_accumulator_us = std::min(clock->tick_accumulator_us + (double)added, tick_us * kMaxTicksPerFrame);
    return (int32_t)std::min<double>(floor(clock->tick_accumulator_us / tick_us), kMaxTicksPerFrame);
}

// Fixed step: the preview advances on the first tick by every due tick, a paused step by one
// interval, a refresh by nothing; it is drawn when it was advanced.
static void fixed_step_preview(const FrameClockInput& in, float interval_ms, FrameClockStep* step) {
    if (step->ticks == 0) return;
    if (!in.paused && in.preview_mode == PreviewMode_Live) {
        if (in.preview_visible) {
            step->preview_advanced = true;
            step->preview_advance_ms = (float)step->ticks * interval_ms;
        }
    } else if (in.step_requested) {
        step->preview_advanced = true;
        step->preview_advance_ms = interval_ms;
    } else if (in.refresh_frames != 0 || in.refresh_requested) {
        step->preview_advanced = true;
        step->preview_advance_ms = 0.0f;
    }
    if (!step->preview_advanced) return;
    if (in.preview_mode == PreviewMode_Live) step->render_preview = true;
    if (in.paused && in.preview_mode == PreviewMode_Live && (in.step_requested || in.refresh_frames != 0 || in.refresh_requested)) {
        // A pending refresh becomes a one-update step in the next frame.
        step->step_requested = in.refresh_requested;
        step->refresh_requested = false;
        step->refresh_frames = std::max(0, in.refresh_frames - 1);
    }
}

// Variable step: the preview advances by the frame's real time, limited to kMaxTicksPerFrame
// intervals so that a long stall does not become one huge step.
static void variable_step_preview(const FrameClockInput& in, float delta_ms, float interval_ms, FrameClockStep* step) {
    const float advance = std::min(delta_ms, interval_ms * kMaxTicksPerFrame);
    if (in.paused || in.preview_mode != PreviewMode_Live) {
        if (!in.step_requested) return;
        step->step_requested = false;
    } else if (!in.preview_visible) {
        return;
    }
    step->preview_advanced = true;
    step->preview_advance_ms = advance;
    step->render_preview = true;
}

uint64_t UsToNextTick(const FrameClock& clock, float updates_per_second, uint64_t since_frame_us) {
    const double held = clock.tick_accumulator_us + (double)std::min(clock.unaccounted_us + since_frame_us, kMaxFrameTimeUs);
    const double left = (double)UpdateIntervalUs(updates_per_second) - held;
    return left > 0.0 ? (uint64_t)ceil(left) : 0;
}

uint64_t WakeFrameClock(FrameClock* clock, float updates_per_second) {
    clock->tick_accumulator_us = 0.0;
    clock->unaccounted_us = 0;
    return (uint64_t)ceil((double)UpdateIntervalUs(updates_per_second));
}

FrameClockStep StepFrameClock(FrameClock* clock, const FrameClockInput& in) {
    FrameClockStep step;
    step.step_requested = in.step_requested;
    step.refresh_requested = in.refresh_requested;
    step.refresh_frames = in.refresh_frames;
    const float interval_us = UpdateIntervalUs(in.updates_per_second);
    const float interval_ms = interval_us / kMillisecondsPerSecond;
    const float delta_ms = (float)in.delta_us / kMillisecondsPerSecond;

    count_frame(clock, in.delta_us);
    clock->interval_accumulator_us += (float)in.delta_us;
    clock->unaccounted_us += in.delta_us;
    if (!in.frame_began) return step;

    step.interval_counted = count_interval(clock, interval_us);
    if (!in.paused && in.preview_mode == PreviewMode_Live) run_live_clocks(clock, in, delta_ms, &step);

    step.ticks = accumulate_ticks(clock, (double)interval_us);
    step.preset_advance_ms = (float)step.ticks * interval_ms;
    if (in.update_mode != UpdateMode_RealTime) {
        fixed_step_preview(in, interval_ms, &step);
    } else {
        variable_step_preview(in, delta_ms, interval_ms, &step);
    }
    clock->tick_accumulator_us -= (double)step.ticks * (double)interval_us;
    if (clock->tick_accumulator_us < 0.0) clock->tick_accumulator_us = 0.0;
    step.lerp = step.ticks > 1 ? 1.0f : (float)(clock->tick_accumulator_us / (double)interval_us);
    return step;
}

} // namespace vyr_editor

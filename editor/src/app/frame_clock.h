// The main loop's clocks as one pure step: given the real time a rendered frame took and the
// preview's state, how many fixed-step update ticks (whole interface frames) run, by how much the
// preview stage and the preset stage advance, whether the preview effect restarts, and the
// frame-rate and interval counters. The main loop does what the step says; nothing here reads a
// clock or touches the GUI, so every rule is tested as a table.
//
// Fixed step: real time goes into an accumulator (at most one second per frame, and at most
// kMaxTicksPerFrame ticks' worth held), and each whole tick in it is one update tick. A frame the
// renderer could not begin runs no tick; its time is added at the next frame that begins, within
// the same limits. The preview stage advances once per rendered frame, by all the ticks that were
// due, on the first tick.
//
// Real time (UpdateMode_RealTime): the ticks are counted the same way, but the preview stage
// advances once per rendered frame by the frame's own real time, at most kMaxTicksPerFrame
// intervals, after the ticks.
#pragma once

#include <stdint.h>

#include "platform/update_rate.h"
#include "settings/preview_modes.h"

namespace vyr_editor {

constexpr float kDefaultUpdatesPerSecond = 60.0f;   // the rate when the setting is not a usable number
constexpr int32_t kMaxTicksPerFrame = 4;            // update ticks the accumulator holds at most
constexpr uint64_t kMaxFrameTimeUs = 1000000;       // real time one frame adds at most
constexpr float kUnboundedEffectRestartMs = 5000.0f; // resimulate restart of an effect without a lifetime

// How the preview effect restarts this frame.
enum FrameRestart : int32_t {
    kRestartNone = 0,
    kRestartAtZero = 1,       // from time 0
    kRestartAtPlayStart = 2,  // from the edited effect's play start time
};

// The clocks kept between frames.
struct FrameClock {
    double tick_accumulator_us = 0.0;  // real time not yet taken by update ticks
    uint64_t unaccounted_us = 0;       // real time of frames the renderer skipped, added at the next one
    float interval_accumulator_us = 0.0f; // real time toward the next counted update interval
    uint64_t animation_ticks = 0;      // update intervals counted (at most one per frame)
    float elapsed_seconds = 0.0f;      // seconds of unpaused live preview
    float autoplay_clock_ms = 0.0f;    // toward the next whole second of live preview
    int32_t autoplay_seconds = 0;      // whole seconds toward the next autoplay restart
    int32_t frames_this_second = 0;
    uint64_t us_this_second = 0;
    uint32_t fps = 0;                  // frames counted in the last whole second
};

// What the frame knows before its ticks run.
struct FrameClockInput {
    uint64_t delta_us = 0;            // real time since the previous frame
    bool frame_began = true;          // the renderer began the frame (a skipped frame runs no tick)
    float updates_per_second = kDefaultUpdatesPerSecond;
    int32_t update_mode = kDefaultUpdateMode; // an UpdateMode
    bool paused = false;
    PreviewMode preview_mode = PreviewMode_Live;
    bool preview_visible = true;      // the preview window drew the live preview in the last interface frame
    bool step_requested = false;      // advance the paused preview by one update
    bool refresh_requested = false;   // refresh the preview once without advancing
    int32_t refresh_frames = 0;       // further refreshes without advancing
    bool effect_edited = false;       // an effect is being edited
    bool stage_has_effect = false;    // the preview stage holds at least one effect
    bool effect_done = false;         // the preview effect has finished
    int32_t autoplay_effect = kAutoplayNever; // kAutoplayWhenEffectEnds, kAutoplayNever, or every N seconds
    bool resimulate_on_edit = false;  // restart at the play start and loop within the play range
    float play_time_ms = 0.0f;        // the preview's play time
    float lifetime_ms = 0.0f;         // the edited effect's lifetime (0: unbounded)
    float play_end_ms = 0.0f;         // the edited effect's play end time (0: none)
};

// What the frame does.
struct FrameClockStep {
    int32_t ticks = 0;                // update ticks, each one whole interface frame (0 to kMaxTicksPerFrame)
    bool preview_advanced = false;    // the preview stage advances once this frame
    float preview_advance_ms = 0.0f;  // by this much (0 refreshes without advancing)
    float preset_advance_ms = 0.0f;   // the preset stage on the first tick; it advances 0 on the others
    bool render_preview = false;      // the preview's particles are drawn this frame
    int32_t restart = kRestartNone;   // a FrameRestart
    bool interval_counted = false;    // one update interval was counted (animation, key repeat)
    bool second_counted = false;      // a whole second of live preview passed (trail-mode hint)
    float lerp = 0.0f;                // interpolation factor after the ticks
    // The preview requests after the frame.
    bool step_requested = false;
    bool refresh_requested = false;
    int32_t refresh_frames = 0;
};

// The update rate the editor runs at: a rate that is not a number or is infinite gives the
// default; others are limited to [kMinUpdatesPerSecond, kMaxUpdatesPerSecond].
float ClampUpdatesPerSecond(float updates_per_second);
// One update interval in microseconds at the (clamped) rate.
float UpdateIntervalUs(float updates_per_second);
// Microseconds until the next update tick is due, `since_frame_us` after the last rendered frame; 0 when due.
uint64_t UsToNextTick(const FrameClock& clock, float updates_per_second, uint64_t since_frame_us);
// Starts the clocks' next frame afresh after the editor rested: the frame that ends a rest runs one
// tick, whatever the rest lasted. Returns the frame time the clock is then to be given.
uint64_t WakeFrameClock(FrameClock* clock, float updates_per_second);
// Advances the clocks by one rendered frame and says what the frame does.
FrameClockStep StepFrameClock(FrameClock* clock, const FrameClockInput& input);

} // namespace vyr_editor

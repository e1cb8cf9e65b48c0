// When the main loop draws: a pure step that, from what keeps the editor busy, says whether to
// draw a frame now or how long to wait for events first. Nothing here reads a clock or the GUI, so
// every rule is tested as a table.
//
// The editor draws only when an update tick is due (a frame without a tick would show nothing new),
// so a busy editor draws at its update rate and no faster. It is busy while there is input, GUI
// interaction, background work, a playing preview or a moving notification, and for a few frames
// after the last of them (Dear ImGui settles hover states and animations in the frames after an
// event). Otherwise it rests: it waits for events, at most until the next timed thing is due (a
// notification's expiry, a recovery save), and draws one frame then.
#pragma once

#include <stdint.h>

namespace vyr_editor {

constexpr int32_t kSettleFrames = 4;             // frames drawn after the editor was last busy
constexpr uint64_t kLongestRestUs = 60000000;    // a rest with nothing timed still looks again after a minute
constexpr uint64_t kNothingTimed = UINT64_MAX;   // no timer runs

// What keeps the editor drawing, as the main loop sees it before a frame.
struct FramePacingInput {
    bool input_seen = false;            // window events since the last look (keys, mouse, focus, size, exposure)
    bool gui_busy = false;              // GUI interaction goes on: a held key or button, an active widget, a modal fading in
    bool background_work = false;       // a file operation, a request, a recovery save or an encoding waits or runs
    bool preview_playing = false;       // the preview advances or plays back, or a step or refresh waits
    bool notifications_moving = false;  // a notification rises, moves into its place or leaves
    bool keep_drawing = false;          // draw at the update rate whatever happens (tests that count frames)
    bool frame_failed = false;          // the renderer could not begin the last frame
    uint64_t us_to_next_tick = 0;       // until the next update tick is due; 0: due now
    uint64_t us_to_next_timer = kNothingTimed; // until the next timed thing is due; 0: due now
    uint64_t tick_interval_us = 16667;  // one update interval
};

// What the pacing keeps between looks.
struct FramePacing {
    int32_t settle_frames_left = kSettleFrames; // busy frames still to draw; the editor starts busy
    bool resting = false;                       // the last look chose to rest
    bool failed_frame_waited = false;           // the last frame failed and a tick was waited since: try again
};

// What the main loop does now.
struct FramePacingStep {
    bool draw = false;      // draw a frame now
    bool woke = false;      // the frame ends a rest: it runs one tick, not the rest's time in ticks
    uint64_t wait_us = 0;   // when not drawing: wait for events at most this long, then look again
};

// Decides the next frame; `pacing` counts the settling frames and whether the editor rests.
FramePacingStep PaceFrame(FramePacing* pacing, const FramePacingInput& input);

} // namespace vyr_editor

// When the main loop draws (see frame_pacing.h).
#include "app/frame_pacing.h"

#include <algorithm>

namespace vyr_editor {

FramePacingStep PaceFrame(FramePacing* pacing, const FramePacingInput& in) {
    FramePacingStep step;
    const bool busy = in.keep_drawing || in.input_seen || in.gui_busy || in.background_work || in.preview_playing || in.notifications_moving;
    if (busy) pacing->settle_frames_left = kSettleFrames;
    const bool timer_due = in.us_to_next_timer == 0;
    if (pacing->settle_frames_left <= 0 && !timer_due) {
        pacing->resting = true;
        step.wait_us = std::min(in.us_to_next_timer, kLongestRestUs);
        return step;
    }
    if (pacing->resting) {
        // Nothing was due during the rest: the frame that ends it draws at once, with one tick.
        pacing->resting = false;
        step.woke = true;
    } else if (in.frame_failed && !pacing->failed_frame_waited) {
        // A window that cannot be drawn (minimised, resized away) is tried again a tick later: the
        // failure stands until a frame is tried, so the look after the wait tries one.
        pacing->failed_frame_waited = true;
        step.wait_us = in.tick_interval_us;
        return step;
    } else if (in.us_to_next_tick > 0) {
        step.wait_us = in.us_to_next_tick;
        return step;
    }
    step.draw = true;
    pacing->failed_frame_waited = false;
    if (pacing->settle_frames_left > 0) pacing->settle_frames_left -= 1;
    return step;
}

} // namespace vyr_editor

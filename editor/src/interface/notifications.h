// The notification record: a short-lived message window that rises at the lower right of the main
// window, stacks above the newer ones, and slides out to the right once its time is up.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

#include "properties/properties.h"

namespace vyr_editor {

constexpr uint32_t kNoNotification = 0xFFFFFFFFu;  // the key a caller of the unique forms starts from
constexpr uint32_t kCrashNoticeExtraMs = 3600000;   // the crash-report notice stays an extra hour

struct Notification {
    vyr_str_t<256> title;
    vyr_stream_s message;      // owned; empty (no buffer) when the formatted text is empty
    const char* icon;          // one glyph of the icon font, UTF-8; a static text, not owned
    uint32_t id;
    float target_x, target_y;  // where the window heads; y is 0 until the window was measured
    float x, y;                // the window's top-left corner this frame
    bool placed;               // x, y and target x were set by the first draw
    float exit_speed;          // pixels per frame added to x once expired; grows by half each frame
    uint32_t expiry_ms;        // wall-clock milliseconds at which it starts to leave
    bool show_ok_button;
    bool show_crash_report_button;
    int32_t frames_drawn;      // frames drawn since it was added or re-scaled
    bool has_related_property;
    PropertyIndexEntry related_property;
    vyr_str_t<256> related_property_key;
};

// Milliseconds of the realtime clock in 32 bits (seconds x 1000 + nanoseconds / 1,000,000).
uint32_t RealtimeMs();

// Whether the 32-bit millisecond time `now` lies after `moment`; read as a signed difference so that
// the counter's wrap every 49.7 days does not expire or keep a notification for ever.
inline bool TimeIsPast(uint32_t now, uint32_t moment) { return (int32_t)(now - moment) > 0; }

} // namespace vyr_editor

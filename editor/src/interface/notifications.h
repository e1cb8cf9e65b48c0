// Notifications: short-lived message windows that rise at the lower right of the main window,
// stack above the newer ones, and slide out to the right once their time is up (a sticky one, which
// must be read, stays until its OK is pressed). Any code of the editor posts one; the
// file-operation thread posts too, so the list is guarded by its lock.
#pragma once

#include <stdint.h>

#include <mutex>

#include "vyrelight_editing.h"

#include <stdarg.h>

#include "platform/clock.h"

namespace vyr_editor {

constexpr uint32_t kNoNotification = 0xFFFFFFFFu;  // the key a caller of the unique forms starts from

// One notification.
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
    uint32_t posted_ms;        // wall-clock milliseconds when it was posted
    bool risen;                // it has begun to rise into view: its time runs from then
    bool sticky;               // it stays, whatever its time, until its OK button is pressed
    bool show_ok_button;
    bool show_crash_report_button;
    int32_t frames_drawn;      // frames drawn since it was added or re-scaled
    bool has_related_property;          // its button brings the property related_property_key into view
    vyr_str_t<256> related_property_key;
};

// What a notification's button does outside the notifications: the root sets it (the Properties
// panel's highlight of the related property).
struct NotificationActions {
    void (*show_property)(void* user, const char* key) = nullptr; // brings the property `key` into view
    void* user = nullptr;
};

// The part of the main window the notifications take where they stand: the right-hand column from
// the top of the highest to the bottom of the newest, in the main window's pixels.
struct NotificationRoom {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool taken = false; // a measured notification stands there (or is on its way there)
};

// The notifications shown and what posting needs.
struct Notifications {
    vyr_vector_t<Notification> notifications = {}; // oldest first
    uint32_t notification_counter = 0;             // the next notification's id
    std::mutex notifications_lock;                 // guards the list and the counter
    uint32_t (*clock_ms)() = RealtimeMs;           // the clock the lifetimes are measured by; tests put their own in
    NotificationRoom room;                         // where the last drawing put them (main thread)
};

// Posts a message that stays extra_ms longer than its length alone would keep it; returns its id.
uint32_t AddNotification(Notifications* notifications, uint32_t extra_ms, const char* icon, const char* title,
                         const char* format, ...);
// Posts a message that stays at least 2.5 seconds.
void AddNotification(Notifications* notifications, const char* icon, const char* title, const char* format, ...);
// Posts a message that stays until its OK button is pressed; returns its id.
uint32_t AddStickyNotification(Notifications* notifications, const char* icon, const char* title, const char* format, ...);
// Posts a message unless the one with id `key` is still listed; returns the listed one's id.
uint32_t AddUniqueNotification(Notifications* notifications, const char* icon, uint32_t key, const char* title,
                               const char* format, ...);
// As AddUniqueNotification over a va_list; with a property key (not null), the notification has a
// button that brings that property into view (NotificationActions.show_property) in place of OK.
uint32_t AddUniqueNotificationV(Notifications* notifications, const char* icon, uint32_t key, const char* property_key,
                                const char* title, const char* format, va_list args);
// Re-places every notification after the interface scale changed.
void UpdateNotificaitonDPI(Notifications* notifications, float ui_scale);
// Gives the notification `id` the button that opens the crash report's folder.
void ShowCrashReportButton(Notifications* notifications, uint32_t id);
// Whether a notification is on its way: new, rising into its place or leaving. When none is, the
// time at `now` until the first one's time is up goes to ms_to_expiry (kNoNotificationExpiry: none listed).
bool NotificationsMoving(Notifications* notifications, uint32_t now, uint32_t* ms_to_expiry);
constexpr uint32_t kNoNotificationExpiry = UINT32_MAX;
// Frees every notification's text and the list.
void ReleaseNotifications(Notifications* notifications);
// Where the notifications drawn this frame stand; `taken` false when none does.
NotificationRoom NotificationsRoom(const Notifications* notifications);
// A window the editor places itself (x, y, w, h), given up where the notifications stand so that they
// cover none of its text: narrower when that leaves it at least min_width wide, else shorter when
// that leaves it at least min_height tall; as it is when it does not reach them or neither fits.
void LeaveRoomForNotifications(const NotificationRoom& room, float gap, float min_width, float min_height, float* x, float* y, float* w,
                               float* h);

struct CrashReports;
struct Interface;
// Draws, moves and retires the notifications; once per interface frame, at the interface's scale and
// with its bold font for the titles. A notification's button opens the folder of the crash report
// `crash` names, or brings its property into view through `actions`.
void DrawNotifications(Notifications* notifications, const Interface& ui, const CrashReports& crash, const NotificationActions& actions);

} // namespace vyr_editor

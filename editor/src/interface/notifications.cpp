// Notifications: posting in five forms (one of them sticky), and drawing them as windows that rise
// from below the main window's bottom edge, stack at its lower right, and slide out to the right
// when their time is up.
//
// The list is guarded by notifications_lock: the file-operation thread posts while the main thread
// draws. A post never waits for more than the drawing of one frame's notifications.
#include "interface/notifications.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/interface.h"
#include "interface/screen.h"
#include "platform/crash_reports.h"
#include "platform/wake.h"

namespace vyr_editor {

// Sizes in pixels at interface scale 1.
constexpr float kNotificationWidth = 450.0f;
constexpr float kNotificationWrap = 430.0f;
constexpr float kNotificationRightOffset = 500.0f;  // left edge from the window's right edge
constexpr float kNotificationBottomGap = 75.0f;     // newest window's bottom edge above the bottom
constexpr float kNotificationStartBelow = 50.0f;    // new windows start this far below the bottom
constexpr float kNotificationEase = 0.1f;           // share of the remaining distance moved per frame
constexpr float kNotificationExitGrowth = 1.5f;
constexpr int32_t kNotificationMeasureFrames = 2;
constexpr float kNotificationSettled = 0.5f;        // pixels from its place at which a window has arrived

// Lifetimes: a base, a share per message byte and, for the plain form, a minimum.
constexpr uint32_t kNotificationBaseMs = 1000;
constexpr uint32_t kNotificationMsPerByte = 50;
constexpr uint32_t kNotificationPlainMinimumMs = 2500;
constexpr uint32_t kNotificationTimedOkMs = 3000;   // the OK button shows when it stays longer
constexpr uint32_t kNotificationOkMs = 5000;

// Never written to the ini text: ids never repeat, so every notification would add a section.
constexpr ImGuiWindowFlags kNotificationWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoSavedSettings;

// How a post is timed.
struct NotificationTiming {
    uint32_t extra_ms;
    uint32_t minimum_ms;
    uint32_t ok_threshold_ms;
    bool sticky;
};

// Whether a notification's time is up at `now`: never for a sticky one.
static bool notification_expired(const Notification& n, uint32_t now) { return !n.sticky && TimeIsPast(now, n.expiry_ms); }

static bool notification_listed(const Notifications* list, uint32_t id) {
    for (const Notification& n : list->notifications)
        if (n.id == id) return true;
    return false;
}

// Builds the record and appends it; the caller holds the lock. Returns the new id.
static uint32_t post_notification(Notifications* list, const NotificationTiming& timing, const char* icon,
                                  const char* title, const char* property_key, const char* format, va_list args) {
    Notification n = {};
    n.exit_speed = 1.0f;
    n.message.Appendv(format, args);
    uint32_t length = n.message.size ? (uint32_t)strnlen(n.message.data, n.message.size) : 0;
    if (length == 0) n.message.Free();
    n.title = vyr_str_t<256>(title ? title : "");  // a longer title is cut at the capacity
    n.icon = icon ? icon : "";
    if (property_key) {
        n.has_related_property = true;
        n.related_property_key = vyr_str_t<256>(property_key);
    }
    n.id = list->notification_counter++;

    uint32_t lifetime = kNotificationBaseMs + timing.extra_ms + kNotificationMsPerByte * length;
    if (lifetime < timing.minimum_ms) lifetime = timing.minimum_ms;
    n.posted_ms = list->clock_ms();
    n.expiry_ms = n.posted_ms + lifetime;
    n.sticky = timing.sticky;
    n.show_ok_button = timing.sticky || n.expiry_ms - list->clock_ms() > timing.ok_threshold_ms;
    list->notifications.push_back(n);
    WakeMainLoop(); // a post from another thread is shown at once by a resting editor
    return n.id;
}

// The timed and sticky forms: the post under the list's lock.
static uint32_t post_locked(Notifications* list, const NotificationTiming& timing, const char* icon, const char* title, const char* format,
                            va_list args) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    return post_notification(list, timing, icon, title, nullptr, format, args);
}

uint32_t AddNotification(Notifications* list, uint32_t extra_ms, const char* icon, const char* title, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t id = post_locked(list, {extra_ms, 0, kNotificationTimedOkMs, false}, icon, title, format, args);
    va_end(args);
    return id;
}

uint32_t AddStickyNotification(Notifications* list, const char* icon, const char* title, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t id = post_locked(list, {0, 0, 0, true}, icon, title, format, args);
    va_end(args);
    return id;
}

void AddNotification(Notifications* list, const char* icon, const char* title, const char* format, ...) {
    va_list args;
    va_start(args, format);
    post_locked(list, {0, kNotificationPlainMinimumMs, kNotificationOkMs, false}, icon, title, format, args);
    va_end(args);
}

// The unique forms: nothing is added while the notification `key` is listed.
static uint32_t post_unique(Notifications* list, uint32_t key, const char* icon, const char* title, const char* property_key,
                            const char* format, va_list args) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    if (notification_listed(list, key)) return key;
    return post_notification(list, {0, 0, kNotificationOkMs, false}, icon, title, property_key, format, args);
}

uint32_t AddUniqueNotification(Notifications* list, const char* icon, uint32_t key, const char* title, const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t id = post_unique(list, key, icon, title, nullptr, format, args);
    va_end(args);
    return id;
}

uint32_t AddUniqueNotificationV(Notifications* list, const char* icon, uint32_t key, const char* property_key, const char* title,
                                const char* format, va_list args) {
    return post_unique(list, key, icon, title, property_key, format, args);
}

void UpdateNotificaitonDPI(Notifications* list, float ui_scale) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    for (uint32_t i = list->notifications.size; i-- > 0;) {
        list->notifications[i].target_x = ScreenWidth() - kNotificationRightOffset * ui_scale;
        list->notifications[i].frames_drawn = 0;
    }
}

void ShowCrashReportButton(Notifications* list, uint32_t id) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    for (Notification& n : list->notifications)
        if (n.id == id) n.show_crash_report_button = true;
}

bool NotificationsMoving(Notifications* list, uint32_t now, uint32_t* ms_to_expiry) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    *ms_to_expiry = kNoNotificationExpiry;
    for (const Notification& n : list->notifications) {
        if (!n.placed || n.frames_drawn < kNotificationMeasureFrames || notification_expired(n, now)) return true;
        if (fabsf(n.target_x - n.x) > kNotificationSettled || fabsf(n.target_y - n.y) > kNotificationSettled) return true;
        if (!n.sticky) *ms_to_expiry = std::min(*ms_to_expiry, n.expiry_ms - now + 1); // it leaves once the time is past
    }
    return false;
}

void ReleaseNotifications(Notifications* list) {
    for (Notification& notification : list->notifications) notification.message.Free();
    list->notifications.free();
}

NotificationRoom NotificationsRoom(const Notifications* list) { return list->room; }

void LeaveRoomForNotifications(const NotificationRoom& room, float gap, float min_width, float min_height, float* x, float* y, float* w,
                               float* h) {
    if (!room.taken || *x >= room.right || *x + *w <= room.left || *y >= room.bottom || *y + *h <= room.top) return;
    const float width = room.left - gap - *x;
    const float height = room.top - gap - *y;
    if (width >= min_width) *w = width;
    else if (height >= min_height) *h = height;
}

// The left edge of the right-hand column in the main window as it is now: never left of the
// window's left edge, so a window narrower than the column still shows its notifications whole.
static float column_x(float ui_scale, float width) {
    return std::max(0.0f, std::min(ScreenWidth() - kNotificationRightOffset * ui_scale, ScreenWidth() - width));
}

// Puts a new notification just below the bottom edge, heading for the right-hand column. Done on
// the main thread when it is first drawn, since a post may come from another thread and the
// window's size belongs to the main thread.
static void place_notification(float ui_scale, Notification* n, float width) {
    n->target_x = n->x = column_x(ui_scale, width);
    n->y = ScreenHeight() + kNotificationStartBelow;
    n->placed = true;
}

// Moves a measured notification toward its place and, once expired, out to the right. True when it
// has passed the right edge and may leave. Until it expires its place follows the main window's
// size, so a notification stays inside a window that was resized after it was posted. Its time
// runs from when it begins to rise into view: one posted while no frame could show it (during the
// start-up, or while a long operation held the main thread) is not half gone before it is seen.
static bool move_notification(float ui_scale, Notification* n, float width, uint32_t now) {
    if (!n->placed) place_notification(ui_scale, n, width);
    if (!notification_expired(*n, now)) n->target_x = column_x(ui_scale, width);
    if (n->frames_drawn < kNotificationMeasureFrames) return false;
    if (!n->risen) {
        n->risen = true;
        n->expiry_ms += now - n->posted_ms;
    }
    n->x += (n->target_x - n->x) * kNotificationEase;
    n->y += (n->target_y - n->y) * kNotificationEase;
    if (!notification_expired(*n, now)) return false;
    n->x += n->exit_speed;
    n->exit_speed *= kNotificationExitGrowth;
    if (n->x <= ScreenWidth() + width) return false;
    n->message.Free();
    return true;
}

static void draw_notification_text(ImFont* bold, const Notification& n, float s) {
    ImGui::TextUnformatted(n.icon);
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::PushTextWrapPos(kNotificationWrap * s);
    if (bold) ImGui::PushFont(bold);
    ImGui::TextWrapped("%s", n.title.text);
    if (bold) ImGui::PopFont();
    if (n.message.data) ImGui::TextWrapped("%s", n.message.data);
    ImGui::PopTextWrapPos();
}

// A full-width button drawn flat; true when pressed.
static bool flat_button(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    bool pressed = ImGui::Button(label, ImVec2(-1, 0));
    ImGui::PopStyleVar(1);
    ImGui::PopStyleColor(3);
    return pressed;
}

static void draw_notification_buttons(const CrashReports& crash, const NotificationActions& actions, Notification* n, uint32_t now) {
    if (n->show_crash_report_button && flat_button(kCrashReportButton)) ShowCrashReportInFileBrowser(crash.crash_report_path);
    if (n->has_related_property) {
        if (flat_button("Show Related Property")) {
            if (actions.show_property) actions.show_property(actions.user, n->related_property_key.c_str());
            n->expiry_ms = now;
        }
    } else if (n->show_ok_button && flat_button("OK")) {
        n->expiry_ms = now;
        n->sticky = false;
    }
}

void DrawNotifications(Notifications* list, const Interface& ui, const CrashReports& crash, const NotificationActions& actions) {
    std::lock_guard<std::mutex> lock(list->notifications_lock);
    vyr_vector_t<Notification>& notifications = list->notifications;
    list->room = NotificationRoom();
    if (notifications.empty()) return;
    float s = ui.ui_scale;
    float width = kNotificationWidth * s;
    if (ScreenWidth() > 0.0f) width = std::min(width, ScreenWidth()); // never wider than the main window
    float stack_height = 0.0f;
    int32_t leaving = -1;
    uint32_t now = list->clock_ms();
    NotificationRoom room;
    for (int32_t i = (int32_t)notifications.size - 1; i >= 0; --i) {
        Notification* n = &notifications[(uint32_t)i];
        if (move_notification(s, n, width, now)) leaving = i;  // the loop ends at the oldest

        ImGui::SetNextWindowPos(ImVec2(n->x, n->y), ImGuiCond_Always, ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
        vyr_str_t<32> name;
        name.Setf("notification##%u", n->id);
        const bool open = ImGui::Begin(name.text, nullptr, kNotificationWindowFlags);
        // Over every window, those that appeared later or were clicked since included (the About and
        // Help windows the editor places leave the notifications their room, NotificationsRoom, but
        // a window moved there lies under them); an open popup, menu or modal stays over it while it
        // is open.
        if (ImGui::GetCurrentContext()->OpenPopupStack.empty()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (open) draw_notification_text(ui.bold_font, *n, s);
        draw_notification_buttons(crash, actions, n, now);

        float h = ImGui::GetWindowSize().y;
        n->frames_drawn += 1;
        // Measured: the newest sits above the bottom edge (as the window is now), older ones on top.
        if (i != (int32_t)notifications.size - 1 && stack_height > 0.0f) n->target_y = stack_height - h;
        else if (n->frames_drawn >= kNotificationMeasureFrames) n->target_y = ScreenHeight() - (kNotificationBottomGap * s + h) - stack_height;
        if (n->frames_drawn >= kNotificationMeasureFrames) stack_height = n->target_y;
        if (n->frames_drawn >= kNotificationMeasureFrames) {
            // The column it stands in: from its place (or where it is, on its way out) to the newest's foot.
            const float top = std::min(n->target_y, n->y);
            room.left = room.taken ? std::min(room.left, n->target_x) : n->target_x;
            room.right = room.taken ? std::max(room.right, n->target_x + width) : n->target_x + width;
            room.top = room.taken ? std::min(room.top, top) : top;
            room.bottom = ScreenHeight() - kNotificationBottomGap * s;
            room.taken = true;
        }
        ImGui::End();
    }
    list->room = room;
    if (leaving < 0) return;
    uint32_t index = (uint32_t)leaving;
    notifications[index].message.Free();
    memmove(&notifications[index], &notifications[index] + 1, sizeof(Notification) * (notifications.size - index - 1));
    notifications.size -= 1;
}

} // namespace vyr_editor

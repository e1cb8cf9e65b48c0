// The editor's main loop: one iteration per rendered frame until the main window may close. The
// frame pacing (frame_pacing.h) decides whether a frame is drawn now or the loop waits for events:
// a frame is drawn when an update tick is due and something changes, else the editor rests. The
// frame clock (frame_clock.h) decides how many update ticks run; each tick builds one whole
// interface frame, and the first one advances the preview stage by every tick that was due.
#include "app/interface_frame.h"
#include "app/app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "app/orchestrator_contexts.h"
#include "app/program.h"
#include "app/view_settings.h"
#include "export/sprite_export.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "panes/dock_host.h"
#include "platform/crash_reports.h"
#include "platform/wake.h"
#include "preview/effect_done.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_instances.h"
#include "preview/preview_listener.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "viewport/preview_context.h"
#include "viewport/preview_window.h"
#include "viewport/widget_update.h"

namespace vyr_editor {

// The frame clock's view of the editor before this frame's ticks. The preview's play time, the
// effect's lifetime and play range stay 0 (unbounded) until the preview subsystem measures them.
static FrameClockInput clock_input(const LoopContext& context, uint64_t delta_us, bool began) {
    const Preview& preview = *context.preview;
    FrameClockInput in;
    in.delta_us = delta_us;
    in.frame_began = began;
    in.updates_per_second = context.app->update_rate.update_frequency;
    in.update_mode = preview.update_mode;
    in.paused = preview.paused;
    in.preview_mode = preview.preview_mode;
    in.preview_visible = preview.preview_visible;
    in.step_requested = preview.step_requested;
    in.refresh_requested = preview.refresh_requested;
    in.refresh_frames = preview.refresh_frames;
    in.effect_edited = context.selection->edited_effect != nullptr;
    in.stage_has_effect = preview.preview_stage && vyr_GetEffectCount(preview.preview_stage) > 0;
    // Only asked when the clock would act on it: an edited effect restarted when it ends.
    in.effect_done = in.effect_edited && in.stage_has_effect && preview.autoplay_effect == kAutoplayWhenEffectEnds &&
                     EffectIsDone(preview.preview_stage, preview.preview_effect);
    in.autoplay_effect = preview.autoplay_effect;
    in.resimulate_on_edit = preview.resimulate_on_edit;
    return in;
}

// The preview listener's context at the update interval of now (the Settings menu may have changed it).
static PreviewListenerContext listener_of(const LoopContext& context) {
    PreviewListenerContext listener = context.listener;
    listener.update_interval_ms = context.app->update_rate.update_interval_ms;
    return listener;
}

// What the clock counted, into the records the interface reads.
static void take_counters(const LoopContext& context, const FrameClockStep& step) {
    Preview* preview = context.preview;
    context.app->fps = context.app->frame_clock.fps;
    preview->canvas.update_lerp = step.lerp;
    if (step.second_counted && preview->trail_mode_hint_seconds > 0) preview->trail_mode_hint_seconds -= 1;
    if (step.restart != kRestartNone)
        RestartEffectFrom(listener_of(context), step.restart == kRestartAtPlayStart ? RestartFrom_PlayStart : RestartFrom_Start);
}

// Mouse look and the camera keys from the main window's cursor, buttons and keys.
static void move_camera(const LoopContext& context, float frame_ms) {
    GLFWwindow* window = context.app->context ? (GLFWwindow*)vesk_Window(context.app->context) : nullptr;
    if (!window) return;
    double x = 0.0, y = 0.0;
    if (!GuiPlatformCursorPos(&x, &y)) glfwGetCursorPos(window, &x, &y); // the platform layer's asks the X server nothing
    const bool right = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS;
    UpdateMouse(context.preview, context.selection, x, y, right);
    auto held = [window](int key) { return glfwGetKey(window, key) == GLFW_PRESS; };
    const CameraKeys keys = {held(GLFW_KEY_W), held(GLFW_KEY_S), held(GLFW_KEY_A), held(GLFW_KEY_D), held(GLFW_KEY_UP), held(GLFW_KEY_DOWN)};
    UpdateCameraKeys(context.preview, context.selection, keys, frame_ms);
}

// The update ticks: one whole interface frame each; the first advances the preview in fixed step.
static void run_ticks(const LoopContext& context, Editor* editor, const FrameClockStep& step) {
    Preview* preview = context.preview;
    const bool real_time = preview->update_mode == UpdateMode_RealTime;
    // Held arrow keys repeat by update frames: one count per rendered frame that has ticks, however many.
    if (step.ticks > 0) AdvanceKeyRepeat(context.library_pane);
    // The clock has taken the requests it was given: what it left of them goes back before the
    // interface frames run, so a request they make (Next Frame, the still frame's refresh after a
    // stop or an edit of a paused preview) waits for the next frame instead of being written over.
    preview->step_requested = step.step_requested;
    preview->refresh_requested = step.refresh_requested;
    preview->refresh_frames = step.refresh_frames;
    for (int32_t tick = 0; tick < step.ticks; ++tick) {
        if (tick == 0 && !real_time && step.preview_advanced) UpdatePreviewStage(preview, step.preview_advance_ms);
        // The preset preview plays while a preset item was hovered in the last interface frame.
        if (tick == 0 && preview->preset_preview_shown) StepPresetPreview(preview, step.preset_advance_ms);
        preview->running_clock_s += context.app->update_rate.update_interval_seconds;
        // The left button held on the canvas places the effect.
        if (preview->canvas.canvas_pressed && HandlePreviewMouseDown(context.preview_window)) context.app->frame_clock.autoplay_seconds = 0;
        // A font atlas built since the last upload (at start-up, or by a scale change in the last
        // tick) goes to the GPU first: the interface built now names its texture, and one built
        // before the upload would be drawn as nothing.
        vesk_imgui_UpdateTextures(&context.app->imgui);
        DrawUI(editor);
        ApplyRequestedUIScale(context.view);
        ApplyCursorMode(&preview->canvas.cursor_lock, context.app->context, preview->canvas.camera_look);
    }
    if (real_time && step.preview_advanced) UpdatePreviewStage(preview, step.preview_advance_ms);
}

// ---- Events and wake-ups ------------------------------------------------------------------------------

// Any event of the main window: input, focus, a size change, a part of it to draw again.
static App* watched_app = nullptr; // the app whose window WatchWindowEvents watches
static void note_event() { watched_app->events_seen = true; }
static void on_window_event(GLFWwindow*) { note_event(); }
static void on_flag_event(GLFWwindow*, int) { note_event(); }
static void (*renderer_size_event)(GLFWwindow*, int, int) = nullptr; // the renderer's window glue keeps the size
static void on_size_event(GLFWwindow* window, int width, int height) {
    if (renderer_size_event) renderer_size_event(window, width, height);
    note_event();
}
static void on_button_event(GLFWwindow*, int, int, int) { note_event(); }
static void on_key_event(GLFWwindow*, int, int, int, int) { note_event(); }
static void on_char_event(GLFWwindow*, unsigned int) { note_event(); }
static void on_position_event(GLFWwindow*, double, double) { note_event(); }
static void on_drop_event(GLFWwindow*, int, const char**) { note_event(); }

void WatchWindowEvents(App* app, GLFWwindow* window) {
    watched_app = app;
    glfwSetWindowFocusCallback(window, on_flag_event);
    glfwSetCursorEnterCallback(window, on_flag_event);
    glfwSetMouseButtonCallback(window, on_button_event);
    glfwSetScrollCallback(window, on_position_event);
    glfwSetKeyCallback(window, on_key_event);
    glfwSetCharCallback(window, on_char_event);
    glfwSetCursorPosCallback(window, on_position_event);
    glfwSetWindowRefreshCallback(window, on_window_event);
    renderer_size_event = glfwSetFramebufferSizeCallback(window, on_size_event);
    glfwSetWindowIconifyCallback(window, on_flag_event);
    glfwSetWindowMaximizeCallback(window, on_flag_event);
    glfwSetDropCallback(window, on_drop_event);
}

// A key event of the main window on its way to the GUI's callback (which passes it on to the
// watcher above).
static KeyEvents* held_key_events = nullptr; // the key events HoldMainWindowKeyEvents holds
static void on_held_key_event(GLFWwindow* window, int key, int scancode, int action, int mods) {
    TakeKeyEvent(held_key_events, window, key, scancode, action, mods);
}

void HoldMainWindowKeyEvents(App* app, GLFWwindow* window) {
    held_key_events = &app->key_events;
    HoldKeyEventsOf(&app->key_events, window, on_held_key_event);
}

static void post_empty_event() { glfwPostEmptyEvent(); }

// ---- Pacing ---------------------------------------------------------------------------------------------

// A timer's milliseconds of the editor's wall clock into the loop's microseconds; `never` means none runs.
static uint64_t timer_us(uint32_t ms, uint32_t never) { return ms == never ? kNothingTimed : (uint64_t)ms * 1000u; }

FramePacingInput FramePacingState(const LoopContext& context, uint64_t since_frame_us) {
    App* app = context.app;
    const Interface& ui = *context.ui;
    FramePacingInput in;
    in.keep_drawing = app->keep_drawing;
    in.input_seen = app->events_seen || KeyEventsHeld(app->key_events); // a held key event waits for a frame
    in.gui_busy = GuiBusy() || ui.confirm_save_requested || ui.please_wait_requested || ui.close_popups_requested ||
                  ui.error_modal_requested.load() || ui.print_frame_graph_requested || context.window_layouts->pending_layout.length != 0;
    in.background_work = EditorWorkPending(*context.jobs) || context.crash->crash_notice_pending;
    in.preview_playing = PreviewPlaying(*context.preview);
    in.frame_failed = app->frame_failed;
    in.tick_interval_us = (uint64_t)UpdateIntervalUs(app->update_rate.update_frequency);
    in.us_to_next_tick = UsToNextTick(app->frame_clock, app->update_rate.update_frequency, since_frame_us);
    // The timers a resting editor wakes for: a notification's time running out, a recovery save.
    const uint32_t now_ms = app->clock_ms();
    uint32_t notification_ms = kNoNotificationExpiry;
    in.notifications_moving = NotificationsMoving(context.notifications, now_ms, &notification_ms);
    in.us_to_next_timer = std::min(timer_us(notification_ms, kNoNotificationExpiry),
                                   timer_us(RecoverySaveDueInMs(*context.jobs, now_ms), kRecoveryNeverDue));
    return in;
}

// Waits for events at most `wait_us`; an event, a wake-up from another thread or the time ends it.
static void wait_for_events(uint64_t wait_us) {
    glfwWaitEventsTimeout((double)wait_us / 1e6);
}

// ---- The loop -----------------------------------------------------------------------------------------

void MainLoop(const LoopContext& context, Editor* editor) {
    App* app = context.app;
    Preview* preview = context.preview;
    app->last_frame_us = vesk_Microsecs();
    SetMainLoopWake(post_empty_event);
    while (!CloseFlagSet(*app)) {
        glfwPollEvents(); // the close and size callbacks run here
        // The steady clock: a clock set back by the user cannot make a frame last for ever.
        uint64_t now = vesk_Microsecs();
        const uint64_t since = now > app->last_frame_us ? now - app->last_frame_us : 0;
        const FramePacingStep pacing = PaceFrame(&app->pacing, FramePacingState(context, since));
        app->events_seen = false;
        if (!pacing.draw) {
            wait_for_events(pacing.wait_us);
            continue;
        }
        uint64_t delta = since;
        if (pacing.woke) delta = WakeFrameClock(&app->frame_clock, app->update_rate.update_frequency);
        app->last_frame_us = now;
        vesk_UpdateDevice(app->device);
        const bool began = vesk_BeginFrame(app->context) != 0;
        app->frame_failed = !began;
        const FrameClockStep step = StepFrameClock(&app->frame_clock, clock_input(context, delta, began));
        take_counters(context, step);
        UpdatePreviewSpawnLocations(preview, context.selection);
        if (began) {
            vesk_context_t* vk = app->context;
            move_camera(context, (float)delta / 1000.0f);
            ApplyCursorMode(&preview->canvas.cursor_lock, vk, preview->canvas.camera_look);
            vesk_BeginCPUProfile(vk, "Interface ticks");
            run_ticks(context, editor, step);
            vesk_EndCPUProfile(vk);
            UpdateRequestCounts(context.jobs);
            vesk_imgui_UpdateTextures(&app->imgui);
            UpdateUniform3d(preview, GetPreviewCameraSettings(preview, context.selection));
            UpdatePresetUniform3d(preview);
            if (app->interface_hook) app->interface_hook(app->frame_hook_user);
            vesk_BeginCPUProfile(vk, "Feed the passes");
            UpdateWidgetGeometry(context.widgets, vk);
            preview->render.hold_graph_lookups = context.jobs->file_op_pending || context.jobs->request_code.load() != vyrRequest_None;
            FeedPreviewParticles(preview, vk);
            FeedSheetFrame(context.sprite_export, preview, *context.settings);
            FeedPresetParticles(preview, vk, preview->preset_preview_shown);
            FetchGPUParticles(preview, vk);
            vesk_EndCPUProfile(vk);
            // The GUI's pane windows draw no background: the main window is cleared to it.
            const ImVec4 clear = PaneHostClearColour();
            vesk_SetSwapchainClearColor(vk, clear.x, clear.y, clear.z, clear.w);
            if (!app->first_frame_drawn) EndStartupPhase(&app->startup, "first interface");
            vesk_BeginCPUProfile(vk, "End frame");
            vesk_EndFrame(vk, MainFrameGraph(editor));
            vesk_EndCPUProfile(vk);
            if (!app->first_frame_drawn) {
                // The start-up's length, for the user's console and the start-up benchmark.
                app->first_frame_drawn = true;
                EndStartupPhase(&app->startup, "first end frame");
                printf(kStartupPhasesLine, app->startup.text.c_str());
                printf(kFirstFrameLine, (double)(vesk_Microsecs() - app->start_us) / 1e6);
                fflush(stdout);
                PrepareGPUParticlesOnce(preview, app->device); // what the first frame could do without, built beside the frames
                CrashNow(app->crash_on_purpose); // the crash reports' test asks for a crash here
            } else if (!app->second_frame_drawn) {
                // The frame after the first answers input: the interface is live from here on.
                app->second_frame_drawn = true;
                printf(kSecondFrameLine, (double)(vesk_Microsecs() - app->start_us) / 1e6);
                fflush(stdout);
            }
        }
        if (app->frame_hook) app->frame_hook(app->frame_hook_user);
    }
    SetMainLoopWake(nullptr);
}

} // namespace vyr_editor

// The editor's main loop: one iteration per rendered frame until the main window may close. The
// frame clock (frame_clock.h) decides how many update ticks run; each tick builds one whole
// interface frame, and the first one advances the preview stage by every tick that was due.
#include "app/app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor.h"

namespace vyr_editor {

void SetUpdateFrequency(App* app, float f) {
    app->update_frequency = f;
    app->update_interval_ms = 1000.0f / f;
    app->update_interval_seconds = 1.0f / f;
    app->update_interval_us = 1000.0f * (1000.0f / f);
}

// The frame clock's view of the editor before this frame's ticks. The preview's play time, the
// effect's lifetime and play range stay 0 (unbounded) until the preview subsystem measures them.
static FrameClockInput clock_input(const Editor* editor, uint64_t delta_us, bool began) {
    const Preview& preview = editor->preview;
    FrameClockInput in;
    in.delta_us = delta_us;
    in.frame_began = began;
    in.updates_per_second = editor->app.update_frequency;
    in.update_mode = preview.update_mode;
    in.paused = preview.paused;
    in.preview_mode = preview.preview_mode;
    in.preview_visible = preview.preview_visible;
    in.step_requested = preview.step_requested;
    in.refresh_requested = preview.refresh_requested;
    in.refresh_frames = preview.refresh_frames;
    in.effect_edited = editor->selection.edited_effect != nullptr;
    in.stage_has_effect = false; // no effect reaches the preview stage until the preview subsystem adds them
    in.effect_done = false;
    in.autoplay_effect = preview.autoplay_effect;
    in.resimulate_on_edit = preview.resimulate_on_edit;
    return in;
}

// What the clock counted, into the records the interface reads.
static void take_counters(Editor* editor, const FrameClockStep& step) {
    Preview* preview = &editor->preview;
    editor->app.fps = editor->app.frame_clock.fps;
    if (step.second_counted && preview->trail_mode_hint_seconds > 0) preview->trail_mode_hint_seconds -= 1;
    if (step.restart != kRestartNone) RestartEffect(editor, step.restart == kRestartAtPlayStart ? RestartFrom_PlayStart : RestartFrom_Start);
}

// The update ticks: one whole interface frame each; the first advances the preview in fixed step.
static void run_ticks(Editor* editor, const FrameClockStep& step) {
    Preview* preview = &editor->preview;
    const bool real_time = preview->update_mode == kUpdateModeRealTime;
    for (int32_t tick = 0; tick < step.ticks; ++tick) {
        if (tick == 0 && !real_time && step.preview_advanced) UpdatePreviewStage(preview, step.preview_advance_ms);
        DrawUI(editor);
    }
    if (real_time && step.preview_advanced) UpdatePreviewStage(preview, step.preview_advance_ms);
    preview->step_requested = step.step_requested;
    preview->refresh_requested = step.refresh_requested;
    preview->refresh_frames = step.refresh_frames;
}

void MainLoop(Editor* editor) {
    App* app = &editor->app;
    app->last_frame_us = vesk_Microsecs();
    while (!CloseFlagSet(*app)) {
        glfwPollEvents(); // the close and size callbacks run here
        // The steady clock: a clock set back by the user cannot make a frame last for ever.
        const uint64_t now = vesk_Microsecs();
        const uint64_t delta = now > app->last_frame_us ? now - app->last_frame_us : 0;
        app->last_frame_us = now;
        vesk_UpdateDevice(app->device);
        const bool began = vesk_BeginFrame(app->context) != 0;
        const FrameClockStep step = StepFrameClock(&app->frame_clock, clock_input(editor, delta, began));
        take_counters(editor, step);
        if (began) {
            run_ticks(editor, step);
            UpdateRequestCounts(&editor->jobs);
            vesk_imgui_UpdateTextures(&app->imgui);
            FeedPreviewParticles(&editor->preview, app->context);
            vesk_EndFrame(app->context, MainFrameGraph(editor));
        }
        if (app->frame_hook) app->frame_hook(app->frame_hook_user);
    }
}

} // namespace vyr_editor

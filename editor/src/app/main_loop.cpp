// The editor's main loop: one iteration per rendered frame until the main window may close. The
// frame clock (frame_clock.h) decides how many update ticks run; each tick builds one whole
// interface frame, and the first one advances the preview stage by every tick that was due.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor.h"
#include "preview/preview.h"

namespace vyr_editor {

// The frame clock's view of the editor before this frame's ticks.
static FrameClockInput clock_input(Editor* e, uint64_t delta_us, bool began) {
    FrameClockInput in;
    in.delta_us = delta_us;
    in.frame_began = began;
    in.updates_per_second = e->update_frequency;
    in.update_mode = e->update_mode;
    in.paused = e->paused;
    in.preview_mode = e->preview_mode;
    in.preview_visible = e->preview_visible;
    in.step_requested = e->step_requested;
    in.refresh_requested = e->refresh_requested;
    in.refresh_frames = e->refresh_frames;
    in.effect_edited = e->edited_effect != nullptr;
    in.stage_has_effect = false; // no effect reaches the preview stage until the preview subsystem adds them
    in.effect_done = false;
    in.autoplay_effect = e->autoplay_effect;
    in.resimulate_on_edit = e->resimulate_on_edit;
    in.play_time_ms = e->preview_play_time;
    in.lifetime_ms = e->effect_lifetime;
    return in;
}

// What the clock counted, into the members the interface reads.
static void take_counters(Editor* e, const FrameClockStep& step) {
    e->fps = e->frame_clock.fps;
    e->animation_ticks = e->frame_clock.animation_ticks;
    if (step.second_counted && e->trail_mode_hint_seconds > 0) e->trail_mode_hint_seconds -= 1;
    if (step.restart != kRestartNone) e->RestartEffect(step.restart == kRestartAtPlayStart ? 1 : 0);
}

// The update ticks: one whole interface frame each; the first advances the preview in fixed step.
static void run_ticks(Editor* e, const FrameClockStep& step) {
    for (int32_t tick = 0; tick < step.ticks; ++tick) {
        if (tick == 0 && e->update_mode != 0 && step.preview_advanced) {
            e->UpdatePreviewStage(step.preview_advance_ms);
            e->stage_updated = true;
        }
        e->DrawUI();
        if (e->ui_scale_requested) {
            e->ui_scale_requested = false;
            ImGui::GetIO().FontGlobalScale = e->ui_scale;
        }
    }
    if (e->update_mode == 0 && step.preview_advanced) e->UpdatePreviewStage(step.preview_advance_ms);
    e->step_requested = step.step_requested;
    e->refresh_requested = step.refresh_requested;
    e->refresh_frames = step.refresh_frames;
    e->stage_updated = false;
    e->update_lerp = step.lerp;
}

void Editor::MainLoop() {
    vesk_context_t* ctx = (vesk_context_t*)context;
    vesk_device_t* dev = (vesk_device_t*)device;
    last_frame_us = vesk_Microsecs();
    while (!CloseFlagSet()) {
        glfwPollEvents(); // the close and size callbacks run here
        // The steady clock: a clock set back by the user cannot make a frame last for ever.
        const uint64_t now = vesk_Microsecs();
        const uint64_t delta = now > last_frame_us ? now - last_frame_us : 0;
        last_frame_us = now;
        vesk_UpdateDevice(dev);
        const bool began = vesk_BeginFrame(ctx) != 0;
        const FrameClockStep step = StepFrameClock(&frame_clock, clock_input(this, delta, began));
        take_counters(this, step);
        if (began) {
            run_ticks(this, step);
            UpdateRequestCounts();
            vesk_imgui_UpdateTextures(&gui_backend);
            vesk_EndFrame(ctx, MainFrameGraph(this));
        }
        if (frame_hook) frame_hook(frame_hook_user);
    }
}

} // namespace vyr_editor

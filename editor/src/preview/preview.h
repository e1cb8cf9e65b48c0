// The preview: the stages that run the edited effect and the preset previews, what the preview
// shows and how it advances, the GPU resources it draws with (their code is in render/ and
// gpu_particles/), the debug window's GPU-versus-CPU check run, and the main window's frame graph for
// each frame (app/main_frame_graph.cpp). The Preview window is in viewport/, the Export window in
// export/.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight_editing.h"
#include "vesk/vesk.h"

#include "preview/background_tasks.h"
#include "preview/cursor_lock.h"
#include "preview/preview_canvas.h"
#include "render/frame_graph_plan.h"
#include "gpu_particles/gpu_particles.h"
#include "gpu_particles/gpu_validation.h"
#include "preview/gpu_validation_run.h"
#include "render/graph_lookups.h"
#include "render/pipelines.h"
#include "render/post_processing.h"
#include "settings/preview_modes.h"
#include "preview/preview_resources.h"
#include "render/render_resources.h"
#include "render/render_shaders.h"
#include "platform/resource_package.h"
#include "preview/playback_ribbons.h"
#include "preview/sprite_playback.h"
#include "preview/trail_mode.h"
#include "render/widget_pass.h"
#include "render/preview_render.h"

struct ImDrawList;
struct ImDrawCmd;

namespace vyr_editor {

struct EditContext;
struct PreviewListenerContext;

// The slot of an effect handle in its stage: handles are (generation << 16) | slot.
inline uint32_t EffectSlot(uint32_t effect_handle) { return effect_handle & 0xFFFFu; }

// The mouse over the preview, as its gizmos, the camera and the debug window read it: the cursor in
// window pixels and its last motion (previous position minus current).
struct vyr_mouse_t {
    float x, y;
    float delta_x, delta_y;
};

struct Preview {
    // The stages (made by start-up, freed by shutdown).
    vyr_stage_s* preview_stage = nullptr; // runs the edited effect
    vyr_stage_s* preset_stage = nullptr;  // runs the preset previews
    uint32_t preview_effect = 0;          // the edited effect in the preview stage; its slot in the low 16 bits
    // The edited effect in the preview (the revision history starts and restarts it).
    vyr_library_s* preview_library = nullptr; // whose render resources draw the preview
    vesk_camera_t camera = {};                // the preview camera, set from the edited effect's settings
    vesk_camera_t preset_camera = vesk_CreateCamera(); // the preset previews' camera
    vyr_effect_descriptor_s* preset_emitter = nullptr; // the preset emitter the preset stage plays soloed
    uint32_t preset_effect = VYR_INVALID_EFFECT_HANDLE; // its effect in the preset stage
    vesk_atlas_region_t preset_region = {};   // "Preset Target" as the interface draws it
    bool preset_preview_shown = false;        // a preset menu shows its preview this frame (the main menu bar clears it)
    uint64_t preview_seed = 0;                // re-seeds the stage for re-simulation on edit
    float preview_time_ms = 0.0f;             // the preview's play time, where a re-simulation runs to
    float elapsed_accumulator_ms = 0.0f;      // time gathered towards the next loop of the preview
    uint32_t loop_counter = 0;
    bool immediate_update = false;            // the next frame updates the stage at once
    bool only_play_selected_emitter = false;  // copy of the setting of the same name
    uint32_t listener_restarts = 0;           // times the listener started the stage's effect anew (restarts, a shown selection)

    // What the preview shows and how it advances.
    PreviewMode preview_mode = PreviewMode_Live;
    bool paused = false;
    bool step_requested = false;     // advance the paused preview by one update
    bool refresh_requested = false;  // refresh the paused preview once without advancing
    int32_t refresh_frames = 0;      // further frames in which the preview is refreshed
    int32_t autoplay_effect = kAutoplayNever; // copy of the setting of the same name
    int32_t update_mode = kDefaultUpdateMode; // an UpdateMode, copy of the setting of the same name
    bool resimulate_on_edit = false;          // copy of the setting of the same name
    bool preview_trail_mode = false;          // trail mode is on
    int32_t trail_mode_hint_seconds = 0;      // seconds left of the trail-mode hint: a click holds trail mode off meanwhile
    TrailFigure trail;                        // where trail mode's figure stands
    float running_clock_s = 0.0f;             // advanced by the update interval on every update (trail mode's clock)

    // The windows' reports of this interface frame (the interface frame clears them first).
    bool preview_visible = false;   // the Preview window drew the live preview
    bool animation_visible = false; // the Export window drew the sprite-sheet preview
    bool playback_visible = false;  // sprite-data playback was drawn
    bool animation_playing = false; // the Export window's sheet plays (so every frame shows a new one)
    bool playback_playing = false;  // the sprite-data view plays its recording

    // What the status bar and the debug window show.
    vyr_str_t<512> now_playing_text;  // name of the effect in the preview
    uint32_t gpu_particle_count = 0;
    vyr_mouse_t mouse_state = {};
    vyr_vec3_t effect_position = {};  // where the preview places the effect
    float camera_last_ray[3] = {};    // direction of the last picking ray

    // The Preview window's canvas and the camera's mouse look (viewport/preview_window.cpp, preview_camera.cpp),
    // the playback tool bar's scrubber and bookmarks.
    PreviewCanvas canvas;

    // The GPU resources of the open library, the import library and the presets (made at start-up
    // with the package's shaders), and sprite-data playback.
    PreviewRender render;
    SpritePlayback sprite_playback;   // the sprite-data view's playback compute and billboards
    PlaybackRibbons playback_ribbons; // the sprite-data view's recorded ribbons
    BackgroundTaskSource background_source; // what the background passes' tasks read (MainFrameGraph fills it)

    // GPU profiling and the GPU-versus-CPU check (the debug window).
    bool gpu_profiling_enabled = true;
    GPUValidation gpu_validation;   // the check run, its results and the shadow stage
    GPUParticles gpu_particles;     // the simulation of the preview stage's GPU emitters (PrepareGPUParticlesOnce)
    GPUComputeBuild gpu_compute_build; // its compute while it is built off the main thread
    bool gpu_particles_tried = false; // PrepareGPUParticlesOnce made them, or found that it could not
    // Reads the preview stage's GPU pool (waits for the stage's update thread); tests put their own in.
    vyr_gpu_particle_stats_s* (*gpu_stats_source)(vyr_gpu_particle_stats_s* stats, vyr_stage_s* stage) = vyr_GetGPUParticleStats;
};

// Whether the preview needs frames: the shown live preview plays (not paused, an effect in its
// stage), a shown playback runs, a step, a refresh or the GPU-versus-CPU check waits, the
// unpaused live preview counts the trail-mode hint's seconds down.
bool PreviewPlaying(const Preview& preview);
// Advances the preview stage by `elapsed_ms` (0 refreshes it without advancing time).
void UpdatePreviewStage(Preview* preview, float elapsed_ms);
// The edited effect's state in the preview stage's slot; null while the stage runs no effect.
const vyr_effect_state_s* RunningPreviewEffect(const Preview* preview);
// The edited effect's preview time in whole milliseconds: its age less its warm-up, 0 when not
// positive or when the preview stage runs no effect.
uint32_t PreviewTimeMilliseconds(const Preview* preview);
// Applies the render-selected-only toggle to the edited effect (only the edited emitter or ribbon
// renders while it is on) and refreshes the effect's emitters in the preview stage; a restart they
// need waits in the door's queue of `edit`, whose selection names the edited effect.
void UpdateEmittersRenderState(Preview* preview, const EditContext& edit);
// Its library part: the edited effect's emitters render all, or only the selected one with
// render-selected-only on.
void SetEmittersRenderFlags(const Preview* preview, Selection* selection);
// Starts the GPU-versus-CPU check of the edited effect (the context's selection): restarts it
// through the door at once, not queued, as the check takes the new effect's handle, and runs the check.
void StartGPUValidation(const PreviewListenerContext& context);
// Stops a running GPU-versus-CPU check (the effect is about to change or restart).
void CancelGPUValidation(Preview* preview);
// Starts making the GPU particle road unless it was tried already: the shader now, its compute on a
// thread of its own (gpu_compute_build; the largest single cost of a start, seconds on a software
// GPU), the pool once the compute is built (FetchGPUParticles takes it). Start-up leaves it until
// the first frame is drawn, or until a frame before that has an effect in the preview stage.
void PrepareGPUParticlesOnce(Preview* preview, vesk_device_t* device);
// Takes the preview stage's GPU particle frame and simulates it, finishing a check that waits for
// its capture; once per rendered frame. The road is made first when the preview stage holds an
// effect and it was not made yet.
void FetchGPUParticles(Preview* preview, vesk_context_t* context);
// Forgets the GPU particle instances drawn so far (the effect restarted or went away): nothing of
// the old effect is drawn or carried into the next frame, and the GPU particle count is 0.
void ClearGPUInstances(Preview* preview);
// Gives back what the preview took from the particle library's allocator (its playback manager);
// the stages go with shutdown.
void ReleasePreview(Preview* preview);

constexpr uint32_t kPreviewDepthLayers = 4; // depth layers of the preview stage, drawn 0 first

constexpr const char* kShapeTarget = "Shape Target";
// The "Draw Shape Preview" task (user data: the Preview): one full-target triangle with the "Shape
// Preview" pipeline and the shape preview's push constants, clipped to "Shape Target"; nothing when
// no shape was named this frame or the pipeline cannot be made.
void DrawShapePreview(vesk_command_list_t* list, void* user);
// Interface draw callback of the shape preview (user data: the Preview): points the shape preview's
// region at the GUI pass's "Shape Target" and draws it with "ImGui Sprite Blend" (additive). The
// caller resets the GUI's render state after the image.
void ImGuiShapePreviewTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

constexpr const char* kPresetTarget = "Preset Target";
// Where the preset preview places the preset effect `effect_name` soloing `emitter_name`: along the
// ray through the 256 x 256 view of `uniform` seen from `camera` (its eye), at the distance and
// offset the preset effect's name asks ("Trails" follows a moving point by `trail_time_s`).
vyr_vec3_t PresetEffectPlace(const vyr_uniform_record_s& uniform, vyr_vec3_t camera, const char* effect_name,
                             const char* emitter_name, float trail_time_s);
// Places the preset effect `handle` in the preset stage for the preset camera's view.
void PositionPresetEffect(Preview* preview, uint32_t handle);
// The hovered preset item's preview: the 256 x 256 image in a tooltip, and the preset stage
// restarted with `emitter` soloed when it is not the one playing or its effect has expired;
// `preset_preview_shown` says the preset preview is shown this frame.
void ShowPresetPreview(Preview* preview, vyr_effect_descriptor_s* emitter);
// Advances the preset stage `ms` and keeps the preset effect placed; once per frame while a preset
// item is hovered.
void StepPresetPreview(Preview* preview, float ms);
// Forgets the previewed preset emitter and empties the preset stage (the preset library goes).
void ForgetPresetPreview(Preview* preview);
// Queues the preset stage's instances into the preset set's layer at 256 x 256 and its ribbons into
// the preset ribbon batch; nothing while `visible` is false. Once per rendered frame before the frame
// graph, after the preview's own feed (which makes the graph lookups both batches read).
void FeedPresetParticles(Preview* preview, vesk_context_t* context, bool visible);
// The "Preset Preview Pass" task (user data: the Preview): the preset set's particle layer.
void DrawPresetScene(vesk_command_list_t* list, void* preview);
// Interface draw callback of the preset preview (user data: the Preview): points the preset region
// at the GUI pass's "Preset Target", drawn with the GUI's own pipeline.
void ImGuiPresetPreviewTargetCallback(const ImDrawList* list, const ImDrawCmd* command);

// Queues this frame's particles of the preview into the library set's layer, sized to the preview:
// the preview stage's current instances one instruction per depth layer, layer 0 first (or the
// instance source's in one), counting each layer's; once per rendered frame before the frame graph.
void FeedPreviewParticles(Preview* preview, vesk_context_t* context);
// The set whose colour ramps, shapes and particle properties the preview's particles are drawn with:
// the import set while an effect of the import library plays, else the library set. Its particles
// still go into the library set's layer, drawn with its pipeline and camera.
const vyr_library_render_resources_s* PreviewLooks(const Preview& preview);
// The Preview Pass's task (user data: the Preview): the particle layer, the GPU particles' instances
// of the slot this frame draws behind it, then the ribbons over them.
void DrawPreviewScene(vesk_command_list_t* list, void* preview);

} // namespace vyr_editor

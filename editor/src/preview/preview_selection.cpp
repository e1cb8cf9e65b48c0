// What the preview shows besides an edit: the edit listeners' preview part (the stage lets go of what
// a forget frees, the emitters that play for a selection are switched at once, a moved revision's
// library records go to the GPU), which the composition root registers with the door, and the
// queue's scene events at the frame's end: the selection in the stage in front of the camera, an
// import effect or a revision's copy alone, or nothing.
#include "preview/preview_listener.h"

#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "render/shape_images.h"

namespace vyr_editor {

constexpr uint32_t kFreeLookViewMode = 4;               // the effect sits one unit in front of the camera
constexpr uint32_t kEffectViewMode = 1;                 // the effect's own camera: placed at its z offset
constexpr uint32_t kIsometricProjection = 2;

static bool in_subtree(const vyr_effect_descriptor_s* candidate, const vyr_effect_descriptor_s* top) {
    for (const vyr_effect_descriptor_s* d = candidate; d; d = d->parent) {
        if (d == top) return true;
    }
    return false;
}

bool ForgetStageDescriptors(Preview* preview, vyr_effect_descriptor_s* top, const vyr_library_s* open) {
    vyr_stage_s* stage = preview->preview_stage;
    if (!top) {
        // The stage runs an effect of the library that goes: it stops before the library is freed.
        if (stage) {
            vyr_CompleteStageWork(stage);
            vyr_ClearStage(stage, false);
        }
        if (preview->preview_library == open) preview->preview_library = nullptr;
        return stage != nullptr;
    }
    // The stage may run the descriptor: it stops before the descriptor goes.
    if (!stage) return false;
    vyr_CompleteStageWork(stage);
    vyr_FreeParticleListsMemory(stage, top);
    bool runs_it = false;
    const vyr_effect_state_s* effect = vyr_GetEffectCount(stage) ? vyr_GetRunningEffect(stage, preview->preview_effect) : nullptr;
    if (effect) {
        const vyr_effect_descriptor_s* running = effect->descriptor;
        runs_it = running && (in_subtree(running, top) || in_subtree(top, running));
    }
    if (runs_it) vyr_ClearStage(stage, false);
    return runs_it;
}

void FollowSelectedEffect(Preview* preview, const vyr_effect_descriptor_s* effect) {
    preview->preview_library = effect->library;
    preview->elapsed_accumulator_ms = 0.0f;
    preview->loop_counter = 0;
}

// The preview camera takes the effect's own settings.
static void apply_camera_settings(Preview* preview, const vyr_preview_camera_settings_s* settings) {
    if (!settings) return;
    vesk_camera_t* camera = &preview->camera;
    camera->position = {settings->camera.position_x, settings->camera.position_y, settings->camera.position_z};
    camera->pitch = settings->camera.pitch;
    camera->yaw = settings->camera.yaw;
    camera->fov = settings->camera.fov;
    camera->ortho_scale = settings->camera.isometric_scale;
    camera->view_mode = settings->camera.isometric ? kIsometricProjection : 0;
    if (camera->up.x == 0.0f && camera->up.y == 0.0f && camera->up.z == 0.0f) camera->up = {0.0f, 1.0f, 0.0f};
    vesk_CameraUpdateFront(camera);
}

// Where a newly selected effect goes: on the floor where the view meets it within reach (one unit,
// or the effect's z offset in its own camera's view mode), else in front of the camera at that reach.
static vyr_vec3_t placement_in_front(const vesk_camera_t& camera, const vyr_preview_camera_settings_s* settings) {
    const uint32_t view_mode = settings ? settings->preview_camera_view_mode : 0;
    if (view_mode == kFreeLookViewMode) return {camera.front.x, camera.front.y, camera.front.z};
    const float reach = view_mode == kEffectViewMode && settings ? settings->preview_effect_z_offset : 1.0f;
    return PlaceInView(camera, settings ? settings->camera.floor_height : 0.0f, reach);
}

// An effect placed in view at its own camera's reach (an import effect, a revision's copy).
static void place_at_reach(Preview* preview, vyr_effect_descriptor_s* effect) {
    const vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
    const float floor_height = settings ? settings->camera.floor_height : 0.0f;
    const float reach = settings ? settings->preview_effect_z_offset : 1.0f;
    preview->effect_position = PlaceInView(preview->camera, floor_height, reach);
    vyr_TeleportEffectVec3(preview->preview_stage, preview->preview_effect, &preview->effect_position);
}

// Which emitters of the edited effect play: all of them, or only the selected one's line.
static void choose_playing_emitters(const PreviewListenerContext& context, vyr_effect_descriptor_s* chosen, vyr_effect_descriptor_s* parent) {
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(chosen);
    if (!context.preview->only_play_selected_emitter) {
        vyr_EnableAllEmitters(parent);
        return;
    }
    vyr_DisableAllEmitters(root);
    if (chosen != parent) vyr_DisableAllEmittersExcept(parent, chosen);
    EnableParentEmitters(context.edit.history, chosen);
    EnableSubEffectEmitters(chosen);
    if (chosen == parent) vyr_EnableAllEmitters(parent);
}

// The selected effect in the stage, in front of the camera; placed anew when `new_effect`. With
// `restarts` the stage is left to the restart that follows, which starts the effect.
static void show_effect(const PreviewListenerContext& context, vyr_effect_descriptor_s* effect, bool new_effect, bool restarts) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    vyr_stage_s* stage = preview->preview_stage;
    if (stage && !restarts) {
        vyr_ClearStage(stage, false);
        vyr_ReconfigureStage(stage, effect->sort_passes);
        preview->preview_effect = vyr_AddEffectToStage(stage, effect);
        preview->listener_restarts++;
        preview->now_playing_text = vyr_str_t<512>(effect->name.text); // the status bar names what plays
    }
    const float interval_ms = context.update_interval_ms;
    selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, interval_ms > 0 ? interval_ms : 1000.0f / 60.0f);

    vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
    apply_camera_settings(preview, settings);
    if (new_effect) {
        preview->effect_position = placement_in_front(preview->camera, settings);
        const EmitterData* data = GetEmitterData(context.edit.history, effect);
        preview->preview_mode = data && data->panel_settings.preview_playback ? PreviewMode_SpriteData : PreviewMode_Live;
    }
    if (stage && !restarts && vyr_IsEffectHandleValid(stage, preview->preview_effect)) {
        vyr_AttachEffectToCamera(stage, preview->preview_effect, settings && settings->preview_attach_effect_to_camera);
        vyr_TeleportEffectVec3(stage, preview->preview_effect, &preview->effect_position);
    }
    // With render-selected-only on, an effect chosen alone shows all its emitters again (and those an
    // earlier selection hid are not left hidden).
    UpdateEmittersRenderState(preview, context.edit);
}

// The selected emitter's line plays, and the effect restarts with it (`restart_ms`, re-simulated to
// where the preview was when re-simulating on edit).
static void show_emitter(const PreviewListenerContext& context, float* restart_ms) {
    Preview* preview = context.preview;
    UpdateEmittersRenderState(preview, context.edit); // render-selected-only follows the new selection
    *restart_ms = 0.0f;
    if (preview->resimulate_on_edit) {
        if (preview->preview_stage) vyr_SetStageSeed(preview->preview_stage, preview->preview_seed);
        const float time = preview->preview_time_ms - context.update_interval_ms;
        *restart_ms = time > 0.0f ? time : 0.0f;
        preview->refresh_frames = 1;
    }
}

void ShowSelection(const PreviewListenerContext& context, bool new_effect, bool* restart, float* restart_ms) {
    Selection* selection = context.edit.selection;
    vyr_effect_descriptor_s* effect = EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    if (effect && EmitterIsBeingEdited(selection)) emitter = selection->edited_emitter;
    else if (effect && RibbonIsBeingEdited(selection)) emitter = selection->edited_ribbon;
    if (!effect) {
        ClearPreviewStage(context.preview);
        return;
    }
    show_effect(context, effect, new_effect, *restart || emitter);
    if (!emitter) return;
    float time = 0.0f;
    show_emitter(context, &time);
    if (!*restart) *restart_ms = time;
    *restart = true;
}

void ChooseShownEmitters(const PreviewListenerContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter,
                         vyr_effect_descriptor_s* parent) {
    if (emitter) {
        choose_playing_emitters(context, emitter, parent);
    } else if (effect) {
        choose_playing_emitters(context, effect, effect);
        vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
        if (settings) MaybeResetCameraSettings(*settings); // a damaged record read from a file
    }
    SetEmittersRenderFlags(context.preview, context.edit.selection);
}

void ClearPreviewStage(Preview* preview) {
    if (preview->preview_stage) vyr_ClearStage(preview->preview_stage, false);
    ClearGPUInstances(preview);
}

// Puts `effect` alone in the stage; true when it runs.
static bool run_alone(Preview* preview, vyr_effect_descriptor_s* effect, uint32_t sort_passes) {
    vyr_stage_s* stage = preview->preview_stage;
    if (!stage) return false;
    vyr_ReconfigureStage(stage, sort_passes);
    ClearGPUInstances(preview);
    preview->preview_effect = vyr_AddEffectToStage(stage, effect);
    preview->listener_restarts++;
    preview->preview_library = effect->library;
    return vyr_IsEffectHandleValid(stage, preview->preview_effect);
}

void PlayImportEffect(const PreviewListenerContext& context) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    vyr_effect_descriptor_s* effect = selection->import_effect;
    if (!effect || !run_alone(preview, effect, effect->sort_passes)) {
        selection->import_effect = nullptr;
        return;
    }
    preview->now_playing_text = vyr_str_t<512>(effect->name.c_str());
    place_at_reach(preview, effect);
}

void PlayRevisionSnapshot(const PreviewListenerContext& context) {
    Preview* preview = context.preview;
    History* history = context.edit.history;
    vyr_effect_descriptor_s* snapshot = history->history_snapshot;
    if (!snapshot) {
        ClearPreviewStage(preview);
        return;
    }
    preview->now_playing_text = history->history_snapshot_name;
    apply_camera_settings(preview, vyr_GetEffectCameraSettings(snapshot)); // the camera the effect was selected with
    if (run_alone(preview, snapshot, 0)) place_at_reach(preview, snapshot);
}

// What of `library` goes to the GPU again, by EditGpu bits: its colour ramps and particle properties
// when it is the open library (`open`), the graph lookups in any case.
static void refresh_on_gpu(Preview* preview, vyr_library_s* library, bool open, uint32_t gpu) {
    vyr_library_render_resources_s* resources = library && open ? &preview->render.library_render_resources : nullptr;
    if ((gpu & EditGpu_ColorRamps) && resources && resources->device) PrepareColorRamps(library, resources);
    if ((gpu & EditGpu_Properties) && resources && resources->context && vyr_GetParticlePropertiesBufferSizeInBytes(library) > 0) {
        vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
    }
    if (gpu & EditGpu_GraphLookups) vesk_vyr_MarkGraphDataChanged(&preview->render.graph_lookups);
    if (resources) NoteGpuRowsTaken(preview, library, gpu & (EditGpu_ColorRamps | EditGpu_Properties));
}

void RefreshOpenLibraryOnGPU(const PreviewListenerContext& context, uint32_t gpu) {
    Preview* preview = context.preview;
    vyr_library_s* library = context.edit.document->library;
    if ((gpu & EditGpu_ShapeImages) && library) {
        // The images first, then the library's image rows, which name their bindless indexes.
        vyr_library_render_resources_s* resources = &preview->render.library_render_resources;
        UploadPendingShapeImages(context.library_images, resources);
        WaitForPreviewStage(preview); // the rows are library records the stage's thread reads
        UpdateGPUImageData(resources, library);
        NoteGpuRowsTaken(preview, library, EditGpu_ShapeImages | EditGpu_Properties);
    }
    refresh_on_gpu(preview, library, true, gpu);
    Selection* selection = context.edit.selection;
    if ((gpu & EditGpu_RibbonPath) && preview->preview_stage && RibbonIsBeingEdited(selection)) {
        vyr_effect_descriptor_s* ribbon = selection->edited_ribbon;
        for (uint32_t index : {ribbon->common.path, ribbon->common.second_path}) {
            if (index != VYR_NONE) vyr_RefreshRunningRibbonPath(preview->preview_stage, ribbon, vyr_GetLibraryPath(ribbon->library, index));
        }
    }
}


} // namespace vyr_editor

// The edit listeners' preview part: the stage lets go of what a forget frees, the selection is shown
// in the stage in front of the camera with the emitters that play, and a moved revision's library
// records go to the GPU. The composition root registers these with the door (EditListenersOf).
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

// Where a newly selected effect goes: on the floor where the view ray meets it within reach, else in
// front of the camera at that reach.
static vyr_vec3_t placement_in_front(const vesk_camera_t& camera, const vyr_preview_camera_settings_s* settings) {
    const vyr_vec3_t front = {camera.front.x, camera.front.y, camera.front.z};
    const uint32_t view_mode = settings ? settings->preview_camera_view_mode : 0;
    if (view_mode == kFreeLookViewMode) return front;
    const float limit = view_mode == kEffectViewMode && settings ? settings->preview_effect_z_offset : 1.0f;
    const vyr_vec3_t origin = {camera.position.x, camera.position.y, camera.position.z};
    const float floor_height = settings ? settings->camera.floor_height : 0.0f;
    // The floor's normal is +y: the ray meets it only while it points down towards it.
    if (front.y < 0.0f) {
        const float distance = (floor_height - origin.y) / front.y;
        if (distance >= 0.0f && distance < limit) return {origin.x + front.x * distance, floor_height, origin.z + front.z * distance};
    }
    return {origin.x + front.x * limit, origin.y + front.y * limit, origin.z + front.z * limit};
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

// The selected effect in the stage, in front of the camera.
static void show_effect(const PreviewListenerContext& context, vyr_effect_descriptor_s* effect, const vyr_effect_descriptor_s* previous) {
    Preview* preview = context.preview;
    Selection* selection = context.edit.selection;
    choose_playing_emitters(context, effect, effect);
    vyr_stage_s* stage = preview->preview_stage;
    if (stage) {
        vyr_ClearStage(stage, false);
        vyr_ReconfigureStage(stage, effect->sort_passes);
        preview->preview_effect = vyr_AddEffectToStage(stage, effect);
        preview->now_playing_text = vyr_str_t<512>(effect->name.text); // the status bar names what plays
    }
    const float interval_ms = context.update_interval_ms;
    selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, interval_ms > 0 ? interval_ms : 1000.0f / 60.0f);

    vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
    if (settings) MaybeResetCameraSettings(*settings); // a damaged record read from a file
    apply_camera_settings(preview, settings);
    if (effect != previous) {
        preview->effect_position = placement_in_front(preview->camera, settings);
        const EmitterData* data = GetEmitterData(context.edit.history, effect);
        preview->preview_mode = data && data->panel_settings.preview_playback ? PreviewMode_SpriteData : PreviewMode_Live;
    }
    if (stage && vyr_IsEffectHandleValid(stage, preview->preview_effect)) {
        vyr_AttachEffectToCamera(stage, preview->preview_effect, settings && settings->preview_attach_effect_to_camera);
        vyr_TeleportEffectVec3(stage, preview->preview_effect, &preview->effect_position);
    }
    // With render-selected-only on, an effect chosen alone shows all its emitters again (and those an
    // earlier selection hid are not left hidden).
    UpdateEmittersRenderState(preview, context.edit);
}

// The selected emitter's line plays, and the effect restarts with it at the frame's end.
static void show_emitter(const PreviewListenerContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    Preview* preview = context.preview;
    choose_playing_emitters(context, emitter, parent);
    UpdateEmittersRenderState(preview, context.edit); // render-selected-only follows the new selection
    if (preview->resimulate_on_edit) {
        if (preview->preview_stage) vyr_SetStageSeed(preview->preview_stage, preview->preview_seed);
        const float time = preview->preview_time_ms - context.update_interval_ms;
        QueueRestart(context.edit, time > 0.0f ? time : 0.0f);
        preview->refresh_frames = 1;
    } else {
        QueueRestart(context.edit);
    }
}

void ShowSelection(const PreviewListenerContext& context, vyr_effect_descriptor_s* effect, const vyr_effect_descriptor_s* previous,
                   vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    if (emitter) {
        show_emitter(context, emitter, parent);
    } else if (effect) {
        show_effect(context, effect, previous);
    } else {
        Preview* preview = context.preview;
        if (preview->preview_stage) vyr_ClearStage(preview->preview_stage, false);
        ClearGPUInstances(preview);
    }
}

void RefreshLibraryOnGPU(Preview* preview, vyr_library_s* library, const vyr_library_s* open) {
    vyr_library_render_resources_s* resources = library && library == open ? &preview->render.library_render_resources : nullptr;
    if (resources && resources->device) PrepareColorRamps(library, resources);
    if (resources && resources->context && vyr_GetParticlePropertiesBufferSizeInBytes(library) > 0) {
        vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
    }
    vesk_vyr_MarkGraphDataChanged(&preview->render.graph_lookups);
}

} // namespace vyr_editor

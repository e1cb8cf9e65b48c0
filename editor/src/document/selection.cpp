// The selection: which effect, emitter or ribbon the editor edits, putting the edited effect into the
// preview stage in front of the camera, and the checks that a selected descriptor still exists.
#include "document/history.h"

#include <math.h>

#include "editor.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"

namespace vyr_editor {

constexpr uint32_t kFreeLookViewMode = 4;               // the effect sits one unit in front of the camera
constexpr uint32_t kEffectViewMode = 1;                 // the effect's own camera: placed at its z offset
constexpr uint32_t kIsometricProjection = 2;

// A descriptor the selection may use. The freeing paths clear the selection first (ForgetDescriptors);
// the tag is a second check that catches a path that forgot.
static bool live(const vyr_effect_descriptor_s* descriptor) { return descriptor && descriptor->tag == VYR_EFFECT_DESCRIPTOR_TAG; }

void EnableParentEmitters(History* history, vyr_effect_descriptor_s* descriptor) {
    EmitterData* data = GetEmitterData(history, descriptor);
    vyr_effect_descriptor_s* parent = data ? data->parent : nullptr;
    while (parent) {
        parent->common.state_flags |= VYR_STATE_ENABLED;
        EmitterData* parent_data = GetEmitterData(history, parent);
        parent = parent_data ? parent_data->parent : nullptr;
    }
}

void EnableSubEffectEmitters(vyr_effect_descriptor_s* descriptor) {
    vyr_WalkDescriptors(&descriptor, 1, [](vyr_effect_descriptor_s* d) {
        d->common.state_flags |= VYR_STATE_ENABLED;
        return false;
    });
}

bool EffectIsBeingEdited(Selection* selection) {
    if (live(selection->edited_effect)) return true;
    selection->edited_effect = nullptr;
    return false;
}

bool EmitterIsBeingEdited(Selection* selection) {
    if (!selection->edited_effect) return false;
    if (live(selection->edited_emitter)) return true;
    if (selection->edited_emitter) selection->edited_emitter_data = nullptr;
    selection->edited_emitter = nullptr;
    return false;
}

bool RibbonIsBeingEdited(Selection* selection) {
    if (!selection->edited_effect) return false;
    if (live(selection->edited_ribbon)) return true;
    selection->edited_ribbon = nullptr;
    return false;
}

void UnsetAllDescriptors(Selection* selection) {
    selection->edited_effect = nullptr;
    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->selected_tree_node = nullptr;
    selection->edited_emitter_data = nullptr;
}

void UnSetCurrentEffect(const EditContext& context) {
    if (context.preview->preview_stage) vyr_ClearStage(context.preview->preview_stage, false);
    ClearGPUInstances(context.preview);
    Selection* selection = context.selection;
    UnsetAllDescriptors(selection);
    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    context.selection->path_node = kNoPathNode;
    if (context.selection->path_mode == vyr_editor_path_mode_ribbon) context.selection->path_mode = vyr_editor_path_mode_none;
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
static void choose_playing_emitters(const EditContext& context, vyr_effect_descriptor_s* chosen, vyr_effect_descriptor_s* parent) {
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(chosen);
    if (!context.preview->only_play_selected_emitter) {
        vyr_EnableAllEmitters(parent);
        return;
    }
    vyr_DisableAllEmitters(root);
    if (chosen != parent) vyr_DisableAllEmittersExcept(parent, chosen);
    EnableParentEmitters(context.history, chosen);
    EnableSubEffectEmitters(chosen);
    if (chosen == parent) vyr_EnableAllEmitters(parent);
}

bool SetCurrentEffect(const EditContext& context, vyr_effect_descriptor_s* effect) {
    Selection* selection = context.selection;
    Preview* preview = context.preview;
    // A descriptor without a record changes nothing, not even the preview library.
    if (!live(effect) || !vyr_GetDescriptorUserData(effect)) return false;
    selection->import_effect = nullptr;
    preview->preview_library = effect->library;
    vyr_effect_descriptor_s* previous = EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr;
    if (previous && previous->path_hash != effect->path_hash && context.curves->current_graph) UnSetCurrentGraph(context.curves);

    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->edited_emitter_data = nullptr;
    selection->camera_settings_index = effect->preview_camera_settings;
    selection->edited_effect = effect;
    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    if (context.selection->path_mode == vyr_editor_path_mode_ribbon) context.selection->path_mode = vyr_editor_path_mode_none;
    preview->elapsed_accumulator_ms = 0.0f;
    preview->loop_counter = 0;

    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data) {
        UnSetCurrentEffect(context);
        return false;
    }
    if (effect->type == vyr_type_effect && vyr_IsRootEffect(effect) && data->revisions.size == 0) InitialCommit(context, effect);
    choose_playing_emitters(context, effect, effect);

    vyr_stage_s* stage = preview->preview_stage;
    if (stage) {
        vyr_ClearStage(stage, false);
        vyr_ReconfigureStage(stage, effect->sort_passes);
        preview->preview_effect = vyr_AddEffectToStage(stage, effect);
        preview->now_playing_text = vyr_str_t<512>(effect->name.text); // the status bar names what plays
    }
    const float interval_ms = context.app->update_rate.update_interval_ms;
    selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, interval_ms > 0 ? interval_ms : 1000.0f / 60.0f);

    vyr_preview_camera_settings_s* settings = vyr_GetEffectCameraSettings(effect);
    if (settings) MaybeResetCameraSettings(*settings); // a damaged record read from a file
    apply_camera_settings(preview, settings);
    if (effect != previous) {
        preview->effect_position = placement_in_front(preview->camera, settings);
        data = GetEmitterData(context.history, effect);
        preview->preview_mode = data && data->panel_settings.preview_playback ? PreviewMode_SpriteData : PreviewMode_Live;
    }
    if (stage && vyr_IsEffectHandleValid(stage, preview->preview_effect)) {
        vyr_AttachEffectToCamera(stage, preview->preview_effect, settings && settings->preview_attach_effect_to_camera);
        vyr_TeleportEffectVec3(stage, preview->preview_effect, &preview->effect_position);
    }
    selection->edited_effect_name = vyr_str_t<512>(effect->name.text);
    // With render-selected-only on, an effect chosen alone shows all its emitters again (and those an
    // earlier selection hid are not left hidden).
    UpdateEmittersRenderState(context.preview, context);
    return true;
}

bool SelectFirstEffectWhenAsked(const EditContext& context) {
    Selection* selection = context.selection;
    Document* document = context.document;
    if (!document->select_first_effect) return false;
    document->select_first_effect = false;
    vyr_library_s* library = document->library;
    vyr_effect_descriptor_s* first = nullptr;
    if (library) {
        vyr_WalkDescriptors(library->effects.data, library->effects.size, [&](vyr_effect_descriptor_s* d) {
            if (d->type == vyr_type_effect) first = d;
            return first != nullptr;
        });
    }
    if (!first || !SetCurrentEffect(context, first)) return false;
    selection->selected_tree_node = first;
    return true;
}

void SetCurrentEmitter(const EditContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    EmitterData* data = GetEmitterData(context.history, emitter);
    if (!live(emitter) || !data || !data->root) return;
    if (!SetCurrentEffect(context, data->root)) return;
    Selection* selection = context.selection;
    data = GetEmitterData(context.history, emitter); // an initial commit may have grown the map
    if (emitter->type == vyr_type_emitter) {
        selection->edited_emitter = emitter;
        selection->edited_ribbon = nullptr;
    } else {
        selection->edited_ribbon = emitter;
        selection->edited_emitter = nullptr;
    }
    selection->selected_tree_node = emitter;

    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const bool path_emission = shared && shared->emission_type == vyr_emission_path;
    if (emitter->common.path != VYR_NONE && (emitter->type == vyr_type_ribbon_emitter || path_emission)) {
        selection->current_path[0] = emitter->common.path;
        selection->current_path[1] = emitter->common.second_path;
    }
    if (selection->current_path[1] == VYR_NONE && context.selection->path_mode == vyr_editor_path_mode_ribbon) {
        context.selection->path_mode = vyr_editor_path_mode_none;
    }
    choose_playing_emitters(context, emitter, parent ? parent : data->parent);
    selection->edited_emitter_data = data;
    UpdateEmittersRenderState(context.preview, context); // render-selected-only follows the new selection

    Preview* preview = context.preview;
    if (preview->resimulate_on_edit) {
        if (preview->preview_stage) vyr_SetStageSeed(preview->preview_stage, preview->preview_seed);
        const float time = preview->preview_time_ms - context.app->update_rate.update_interval_ms;
        QueueRestart(context, time > 0.0f ? time : 0.0f);
        preview->refresh_frames = 1;
    } else {
        QueueRestart(context);
    }
    selection->node_name_text = emitter->name;
    if (EffectIsBeingEdited(selection)) {
        vyr_effect_descriptor_s* effect = selection->edited_effect;
        if (vyr_sprite_sheet_settings_s* sheet = vyr_LibraryRecord(effect->library, &vyr_library_s::sprite_sheet_settings, effect->sprite_sheet_settings)) {
            sheet->animation_flags |= 4; // needs recording
        }
    }
}

bool IsValidLibraryKey(const Document* document, uint64_t* key) {
    if (*key != 0 && document->library && vyr_IsValidEffectKey(document->library, *key)) return true;
    *key = 0;
    return false;
}

vyr_effect_descriptor_s* GetEffectByKey(const Document* document, uint64_t key) {
    return document->library ? vyr_GetLibraryEffectByKey(document->library, key) : nullptr;
}

} // namespace vyr_editor

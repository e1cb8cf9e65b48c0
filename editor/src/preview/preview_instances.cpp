// The preview's running instances of the edited descriptors, the user spawn location that follows
// the preview effect, the preview camera settings in use and the graph last opened for a descriptor.
#include "preview/preview_instances.h"

#include "preview/preview.h"

namespace vyr_editor {

// The preview stage when it runs an effect; null otherwise.
static vyr_stage_s* running_stage(const Preview* preview) {
    vyr_stage_s* stage = preview->preview_stage;
    return stage && vyr_GetEffectCount(stage) > 0 ? stage : nullptr;
}

const vyr_particle_emitter_state_s* GetPreviewEmitter(const Preview* preview, const vyr_effect_descriptor_s* descriptor) {
    return vyr_FindRunningEmitter(preview->preview_stage, descriptor);
}

const vyr_ribbon_emitter_state_s* GetPreviewRibbon(const Preview* preview, const vyr_effect_descriptor_s* descriptor) {
    return vyr_FindRunningRibbon(preview->preview_stage, descriptor);
}

void UpdatePreviewSpawnLocations(const Preview* preview, Selection* selection) {
    const uint32_t effect = preview->preview_effect;
    vyr_stage_s* stage = running_stage(preview);
    if (stage && vyr_IsEffectHandleValid(stage, effect)) {
        vyr_CompleteStageWork(stage); // the stage's update reads the location requests
        const vyr_effect_state_s* slot = vyr_GetRunningEffect(stage, effect);
        if (slot->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS) {
            vyr_vec3_t position = {};
            vyr_GetEffectPositionVec3(stage, effect, &position);
            if (selection->preview_spawn_effect == effect) {
                vyr_UpdateSpawnLocation(stage, selection->preview_spawn_location, &position);
                return;
            }
            selection->preview_spawn_location = vyr_AddSpawnLocation(stage, effect, &position, 0);
            // A refused location is asked for again on the next frame instead of being updated for ever.
            const bool added = selection->preview_spawn_location != VYR_INVALID_SPAWN_LOCATION_HANDLE;
            selection->preview_spawn_effect = added ? effect : VYR_INVALID_EFFECT_HANDLE;
            return;
        }
    }
    selection->preview_spawn_location = VYR_INVALID_SPAWN_LOCATION_HANDLE;
    selection->preview_spawn_effect = VYR_INVALID_EFFECT_HANDLE;
}

vyr_preview_camera_settings_s* GetPreviewCameraSettings(const Preview* preview, Selection* selection) {
    if (EffectIsBeingEdited(selection)) {
        vyr_effect_descriptor_s* effect = selection->edited_effect;
        return vyr_LibraryRecord(effect->library, &vyr_library_s::preview_camera_settings, effect->preview_camera_settings);
    }
    vyr_library_s* library = preview->preview_library;
    vyr_stage_s* stage = running_stage(preview);
    const vyr_effect_state_s* running = stage ? vyr_GetRunningEffect(stage, preview->preview_effect) : nullptr;
    if (running && running->descriptor) library = running->descriptor->library;
    return vyr_LibraryRecord(library, &vyr_library_s::preview_camera_settings, selection->camera_settings_index);
}

} // namespace vyr_editor

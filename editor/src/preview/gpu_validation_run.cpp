// The GPU-versus-CPU check's run over the stages: the edited effect started in a CPU shadow stage
// beside the preview stage, and both stages advanced together until the capture (gpu_particles/
// gpu_validation.cpp captures and compares).
#include "preview/gpu_validation_run.h"

namespace vyr_editor {

static bool has_live_gpu_group(vyr_stage_s* stage) {
    vyr_CompleteStageWork(stage);
    for (uint32_t i = 0; i < stage->gpu_groups.size; i++) {
        const vyr_gpu_particle_group_s* group = &stage->gpu_groups.data[i];
        if (group->emitter != VYR_NONE && group->range_capacity != 0) return true;
    }
    return false;
}

bool StartGPUValidationRun(GPUValidation* run, const GPUParticles& gpu, vyr_stage_s* preview_stage, uint32_t preview_effect,
                           vyr_effect_descriptor_s* effect, uint64_t seed) {
    run->results.clear();
    EmptyGPUValidationRings(run);
    run->state = GPUValidation_Idle;
    if (!gpu.pool || !vyr_StageGPUSimulationIsOn(preview_stage) || !effect) {
        run->status = kGPUValidationNeedsEffectText;
        return false;
    }
    if (!run->shadow_stage) {
        run->shadow_stage = vyr_CreateStage(preview_stage->info);
        // The shadow runs every emitter on the CPU: its GPU road stays off.
        if (run->shadow_stage) vyr_SetStageGPUSimulation(run->shadow_stage, false);
    }
    if (!has_live_gpu_group(preview_stage)) {
        run->status = kGPUValidationNothingOnGPUText;
        return false;
    }
    run->shadow_effect = VYR_INVALID_EFFECT_HANDLE;
    if (run->shadow_stage) {
        vyr_ReconfigureStage(run->shadow_stage, effect->sort_passes);
        vyr_SetStageSeed(run->shadow_stage, seed);
        run->shadow_effect = vyr_AddEffectToStage(run->shadow_stage, effect);
    }
    if (run->shadow_effect == VYR_INVALID_EFFECT_HANDLE) {
        run->status = kGPUValidationShadowFailedText;
        return false;
    }
    vyr_vec3_t position = {0.0f, 0.0f, 0.0f};
    vyr_GetEffectPositionVec3(preview_stage, preview_effect, &position);
    vyr_SetEffectPositionVec3(run->shadow_stage, run->shadow_effect, &position);
    run->spawn_location = ~0ull;
    run->state = GPUValidation_Running;
    run->countdown = run->updates ? (int32_t)run->updates : 1;
    run->status = kGPUValidationRunningText;
    return true;
}

void AdvanceGPUValidationStages(GPUValidation* run, vyr_stage_s* preview_stage, uint32_t preview_effect, double ms) {
    const bool both = run->state == GPUValidation_Running || run->state == GPUValidation_Capture;
    if (!both || !run->shadow_stage) {
        vyr_UpdateStage(preview_stage, ms);
        return;
    }
    // Both stages' last updates run on their own threads: each is done before it is read or set.
    vyr_CompleteStageWork(preview_stage);
    vyr_CompleteStageWork(run->shadow_stage);
    // The shadow effect spawns where the preview effect is, at a user location when it takes them.
    vyr_vec3_t position = {0.0f, 0.0f, 0.0f};
    vyr_GetEffectPositionVec3(preview_stage, preview_effect, &position);
    if (run->spawn_location == ~0ull) {
        const uint64_t added = vyr_AddSpawnLocation(run->shadow_stage, run->shadow_effect, &position, 0);
        if (added != VYR_INVALID_SPAWN_LOCATION_HANDLE) run->spawn_location = added;
    } else {
        vyr_UpdateSpawnLocation(run->shadow_stage, run->spawn_location, &position);
    }
    vyr_SetStageCamera(run->shadow_stage, &preview_stage->camera_forward, &preview_stage->camera_position);
    vyr_UpdateStage(preview_stage, ms);
    vyr_UpdateStage(run->shadow_stage, ms);
    if (run->state == GPUValidation_Running && ms > 0.0 && --run->countdown <= 0) run->state = GPUValidation_Capture;
}

} // namespace vyr_editor

// GPU particle groups of a stage: which emitters run on the GPU, and taking and releasing their groups.

#include "vyr/stage_effects.h"

bool vyr__emitter_can_take_gpu_group(const vyr_stage_s* stage, const vyr_effect_state_s* effect, const vyr_particle_emitter_state_s* emitter) {
    if (!(emitter->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) return false;
    if (!stage->gpu_allocator) return false;
    if (vyr__stage_flags(stage) & (VYR_STAGE_GPU_SIMULATION_OFF | VYR_STAGE_HELD_FOR_RECORDING)) return false;
    if (emitter->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) return false;
    return !(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) || (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS);
}

// Takes no group yet: an emitter without one is simulated on the CPU.
uint32_t vyr__take_gpu_group(vyr_stage_s* stage, uint32_t emitter) {
    (void)stage;
    (void)emitter;
    return VYR_NONE;
}

// Only forgets the emitter's group, since none is taken yet.
void vyr__release_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter) {
    (void)stage;
    vyr__set_state_gpu_group(&emitter->common, VYR_NONE);
}

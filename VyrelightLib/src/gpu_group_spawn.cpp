// The GPU group of an emitter as the spawn step sees it. Groups keep no slot tracking yet: a group
// offers no room, holds no particles and takes no spawn entry, so its emitter spawns nothing.

#include "vyr/gpu_group_spawn.h"

vyr_gpu_particle_group_s* vyr__emitter_gpu_group(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    const uint32_t group = vyr__state_gpu_group(&emitter->common);
    if (group == VYR_NONE || group >= stage->gpu_groups.size) return nullptr;
    return &stage->gpu_groups.data[group];
}

// No tracking records to retire yet; no room.
uint32_t vyr__advance_gpu_group_for_spawn(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, uint32_t bank_count, bool warming_up) {
    (void)bank_count;
    (void)warming_up;
    return vyr__emitter_gpu_group(stage, emitter) ? 0u : VYR_NONE;
}

// No particles are counted in a group yet.
bool vyr__gpu_group_has_live_particles(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    (void)stage;
    (void)emitter;
    return false;
}

// No GPU frame records an entry yet.
void vyr__give_spawn_entry_to_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry) {
    (void)stage;
    (void)emitter;
    (void)entry;
}

// No running total is kept yet.
void vyr__count_unplaced_gpu_spawns(vyr_stage_s* stage, uint32_t count) {
    (void)stage;
    (void)count;
}

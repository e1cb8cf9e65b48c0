// The GPU group of an emitter as the spawn step sees it: the per-tick upkeep (marking the group for
// the recorder, retiring the batches whose particles have all expired, advancing its clock), its
// free slots (the group first resized for its effect's spawn locations), taking the tick's spawn entry and counting spawns that found no slot.

#include "gpu/gpu_group_spawn.h"
#include "gpu/gpu_particles.h"

vyr_gpu_particle_group_s* vyr__emitter_gpu_group(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    const uint32_t group = vyr__state_gpu_group(&emitter->common);
    if (group == VYR_NONE || group >= stage->gpu_groups.size) return nullptr;
    vyr_gpu_particle_group_s* found = &stage->gpu_groups.data[group];
    return found->emitter == VYR_NONE ? nullptr : found;
}

void vyr__age_gpu_group(vyr_stage_s* stage, vyr_gpu_particle_group_s* group, bool bank_has_particles) {
    group->expired_at_spawn = 0;
    group->flags |= VYR_GPU_GROUP_RECORD;
    if (bank_has_particles) group->flags |= VYR_GPU_GROUP_HAND_OVER;
    while (group->tracking_count && group->tracking[group->tracking_start].expiry_ms <= group->clock) {
        const uint32_t count = group->tracking[group->tracking_start].count;
        const uint32_t retiring = count < group->alive ? count : group->alive; // never below 0
        group->alive -= retiring;
        group->retired += retiring;
        if (group->range_capacity) group->head = (uint32_t)(((uint64_t)group->head + retiring) % group->range_capacity);
        group->tracking_start = (group->tracking_start + 1) % group->tracking_capacity;
        group->tracking_count--;
    }
    group->clock += stage->frame_delta_ms;
}

uint32_t vyr__advance_gpu_group_for_spawn(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, uint32_t bank_count, bool warming_up) {
    vyr_gpu_particle_group_s* group = vyr__emitter_gpu_group(stage, emitter);
    if (!group) return VYR_NONE;
    if (!warming_up) vyr__age_gpu_group(stage, group, bank_count > 0);
    // At user spawn locations every live location spawns the emitter's amount: the range is made
    // big enough for all of them (between frames; live particles are copied across by the host).
    const vyr_effect_state_s* effect = emitter->effect_slot < stage->effect_states.size ? &stage->effect_states.data[emitter->effect_slot] : nullptr;
    if (effect && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) && effect->spawn_locations && effect->spawn_locations->active.size > 1)
        vyr__fit_gpu_group_to_locations(stage, group, emitter->descriptor, effect->spawn_locations->active.size);
    const uint64_t used = (uint64_t)group->alive + bank_count;
    return used >= group->range_capacity ? 0u : (uint32_t)(group->range_capacity - used);
}

bool vyr__gpu_group_has_live_particles(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter) {
    const vyr_gpu_particle_group_s* group = vyr__emitter_gpu_group(stage, emitter);
    return group && group->alive > 0;
}

void vyr__give_spawn_entry_to_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry) {
    vyr_gpu_particle_group_s* group = vyr__emitter_gpu_group(stage, emitter);
    if (group) group->spawn_entry = entry;
}

void vyr__count_unplaced_gpu_spawns(vyr_stage_s* stage, uint32_t count) {
    stage->gpu_unplaced_spawns += count;
}

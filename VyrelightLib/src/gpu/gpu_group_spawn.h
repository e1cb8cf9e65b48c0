// What the spawn step asks of the GPU group of an emitter simulated on the GPU: its per-tick upkeep
// and room, whether it still holds particles, taking the tick's spawn entry, and counting spawns that
// did not fit.
#pragma once

#include "vyrelight.h"

// The group of an emitter's state; null without one.
vyr_gpu_particle_group_s* vyr__emitter_gpu_group(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter);
// The group's per-tick upkeep (none while warming up; the group is first given a range for every
// live spawn location of its effect) and its free slots minus the CPU particles of
// the emitter's bank (`bank_count`); VYR_NONE when the emitter has no group.
uint32_t vyr__advance_gpu_group_for_spawn(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, uint32_t bank_count, bool warming_up);
bool vyr__gpu_group_has_live_particles(vyr_stage_s* stage, const vyr_particle_emitter_state_s* emitter); // particles alive in its range
void vyr__give_spawn_entry_to_gpu_group(vyr_stage_s* stage, vyr_particle_emitter_state_s* emitter, vyr_spawn_work_entry_s* entry); // the GPU spawns the entry itself
void vyr__count_unplaced_gpu_spawns(vyr_stage_s* stage, uint32_t count);  // spawns that found no GPU slot this tick

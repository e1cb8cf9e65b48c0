// The record forms of the spawn value resolvers and the spawn anchor: they read the work entry and
// the emitter state, sample the emitter's graphs once per spawn job and place a particle along the
// emitter's movement within the tick or at its user spawn location. The spawn pipeline, the emission
// shapes and the micro-update call them.
#pragma once

#include "vyr/spawn_sequences.h"
#include "vyr/stage_records.h"

vyr_spawn_emission_s vyr__resolve_spawn_emission(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter); // splatter, pitch, yaw, range
vyr_spawn_spin_s vyr__resolve_spawn_spin(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);         // base spins and variations
vyr_spawn_size_s vyr__resolve_spawn_size(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);         // base width, height and variations
// Anchor of the entry's particle number j at sub-tick time t: the emitter's place within the tick, or
// its user spawn location's. Ask in ascending j: the run cursor only moves forward, and moving to
// another run updates the entry's rotation and size multipliers.
vyr_vec3_t vyr__spawn_anchor(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t j, float t);

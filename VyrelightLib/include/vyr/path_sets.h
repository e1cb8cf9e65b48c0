// What the spawn step asks of an emitter's path sets (the groups of path instances of a Path emitter,
// one for the emitter and one per user spawn location).
#pragma once

#include "vyr/stage_records.h"

// Binds and refreshes path set `set_index` of the emitter (0: its own; location index + 1: a user
// spawn location's, keyed by `key`, whose age is `location_age` ms) for this tick, and returns the
// share (0 to 1) of the set's slots that hold a live path.
float vyr__refresh_spawn_path_set(vyr_particle_emitter_state_s* emitter, uint32_t set_index, uint32_t key, double location_age);

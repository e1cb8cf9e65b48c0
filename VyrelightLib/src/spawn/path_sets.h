// The path sets of a Path emitter: binding a set to the emitter or to a user spawn location, keeping
// its slots (path instances) up to date with the set's clock, and the rotation of each instance.
// Sets and slots belong to one emitter state; the spawn-amount step and the emitter's spawn job use
// them one after the other within a tick, so no lock is taken.
#pragma once

#include "vyrelight.h"

#define VYR_MAX_PATH_SLOTS_PER_SET 4096u    // "maximum_active_paths" above this is taken as this
#define VYR_MAX_PATH_SLOTS_PER_EMITTER 0x100000u // a set whose slots would reach past this is refused

uint64_t vyr__mix64(uint64_t x); // the SplitMix64 step

// Slots per set of the emitter: "maximum_active_paths" (1 when 0, capped) with a rotation range, else 1.
uint32_t vyr__path_slots_per_set(const vyr_particle_emitter_state_s* emitter, const vyr_emitter_path_s* path);

// The emitter's set `set_index`, created (and the emitter's sets emptied when the slots per set
// changed) and bound to `key` with a seed from `random`'s first state word as needed; null when the
// set would need more slots than VYR_MAX_PATH_SLOTS_PER_EMITTER.
vyr_path_set_s* vyr__get_path_set(vyr_particle_emitter_state_s* emitter, const vyr_emitter_path_s* path, uint32_t set_index, uint32_t key,
                                  const vyr_random_s* random);

// Brings `count` slots from `first` up to the set's clock: stagger starts, instance renewal by the
// rotation lifetime (or, with `keep_slots`, slots kept once started at `start_progress`), rotations,
// and the set's active count under the cycle limit (no limit without `compute_rotations`).
void vyr__refresh_path_set(vyr_path_set_s* set, vyr_path_slot_s* first, uint32_t count, const vyr_emitter_path_s* path, bool compute_rotations,
                           bool keep_slots, float start_progress);

// The rotation of path instance `instance` of slot `slot` in a set seeded with `seed`.
vyr_quaternion_t vyr__path_instance_rotation(const vyr_emitter_path_s* path, uint32_t seed, uint32_t slot, uint32_t instance);

// Empties a set's slots and restarts its clock, cursor and count (a location's set when the
// location was reused); the key and seed stay.
void vyr__reset_path_set(vyr_path_set_s* set, vyr_path_slot_s* first, uint32_t count);

// The spawn-amount step's upkeep of one set for this tick: binds set `set_index` (0: the emitter's
// own, key 0; location index + 1: a location's, keyed by the location's id), moves its clock (the
// emitter's set by `time` ms, a location's set to the location's age `time`, resetting a set that
// would run backwards) and refreshes it; a grid walk's slots start from the ends the walk's
// direction and `shared`'s grid rows give. Returns the share (0 to 1) of the set's slots that hold a
// live path; 0 when the emitter has no usable path.
float vyr__refresh_spawn_path_set(vyr_particle_emitter_state_s* emitter, const vyr_shared_emitter_properties_s* shared, vyr_random_s* random,
                                  uint32_t set_index, uint32_t key, double time, bool location_clock);

// User spawn locations inside the stage: applying the host's requests before a run of ticks, and the
// sets that hold them. The host's calls (vyrelight.h) take a 64-bit handle, (effect handle << 32) |
// (generation << 20) | index, and only write the set's requests; the stage's next update applies
// them before its ticks.
//
// A handle stays valid from its add until its index is removed, cleared, runs out its countdown or,
// for a single-tick location, until the update that used it. Generations keep 12 bits, so a handle
// kept through 4096 reuses of its index would match again. A set hands out at most 1,048,576
// indexes (the 20 bits of a handle); adds beyond that are refused.
//
// No call takes a lock: the host calls them between stage updates (while the update thread ticks is
// fine: the ticks read only the applied records).
#pragma once

#include "vyrelight.h"


// ---- The apply step and its pieces -----------------------------------------------------------------
// vyr__apply_user_spawn_locations (stage/stage_update.h) applies every set of a stage.
void vyr__apply_user_spawn_location_set(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, float elapsed_ms); // one set: drops, ages and makes locations
void vyr__apply_user_spawn_location_request(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, uint32_t index); // copies one index's request into its location
float vyr__user_spawn_location_expire_time(vyr_stage_s* stage, uint32_t effect_slot); // ms: the longest maximum life among the effect's emitters that spawn at locations
uint64_t vyr__pack_location_rotation(float x, float y, float z, float w); // trunc(c x 32767) per component, x in bits 0-15 .. w in 48-63; clamped to [-1, 1], NaN as 0
vyr_user_spawn_locations_s* vyr__spawn_location_set_of(vyr_stage_s* stage, uint64_t handle, uint32_t* index_out); // the set a valid handle names and its index; null otherwise

// ---- Sets --------------------------------------------------------------------------------------------
void vyr__free_user_spawn_location_set(vyr_user_spawn_locations_s* set); // returns its arrays and the record
void vyr__release_user_spawn_location_index(vyr_user_spawn_locations_s* set, uint32_t index); // next generation, flags cleared, onto the free stack

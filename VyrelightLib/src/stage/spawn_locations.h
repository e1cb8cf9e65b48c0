// User spawn locations: an effect whose descriptor has the flag `user_spawn_locations` spawns at
// places the host adds, moves, pauses and removes instead of at its own position. The host's calls
// take a 64-bit handle, (effect handle << 32) | (generation << 20) | index, and only write the set's
// requests; the stage's next update applies them before its ticks.
//
// A handle stays valid from its add until its index is removed, cleared, runs out its countdown or,
// for a single-tick location, until the update that used it. Generations keep 12 bits, so a handle
// kept through 4096 reuses of its index would match again. A set hands out at most 1,048,576
// indexes (the 20 bits of a handle); adds beyond that are refused.
//
// No call takes a lock: the host calls them between stage updates (while the update thread ticks is
// fine: the ticks read only the applied records).
#pragma once

#include "vyr/stage.h"

#define VYR_SPAWN_LOCATION_SINGLE_TICK 0x1u  // vyr_AddSpawnLocation: the location lives for one update
#define VYR_SPAWN_LOCATION_NO_LIFETIME 0x2u  // vyr_AddSpawnLocation: the location lives until removed

// ---- Host operations -------------------------------------------------------------------------------
uint64_t vyr_AddSpawnLocation(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position, uint32_t flags); // a new location's handle; VYR_INVALID_SPAWN_LOCATION_HANDLE when refused
void vyr_UpdateSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position);   // moves it; spawning spreads along the move
void vyr_TeleportSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position); // moves it without spreading spawns along the way
void vyr_SetSpawnLocationRotation(vyr_stage_s* stage, uint64_t handle, float x, float y, float z, float w); // its rotation; components clamped to [-1, 1]
void vyr_SetSpawnLocationUserData(vyr_stage_s* stage, uint64_t handle, uint32_t user_data);       // the host's value kept with it
void vyr_SetSpawnLocationLifeMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);   // particle lives at this location
void vyr_SetSpawnLocationParticleWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationParticleHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationVelocityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationSpinMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationIntensityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationSplatterMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationWeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);
void vyr_SetSpawnLocationWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);  // emitter width at this location
void vyr_SetSpawnLocationHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier); // emitter height at this location
void vyr_SetSpawnLocationDepthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);  // emitter depth at this location
void vyr_SetSpawnLocationNoiseOffset(vyr_stage_s* stage, uint64_t handle, float offset);          // added to its particles' noise offset
void vyr_PauseSpawnLocation(vyr_stage_s* stage, uint64_t handle);   // no spawning, age held
void vyr_ResumeSpawnLocation(vyr_stage_s* stage, uint64_t handle);  // undoes a pause
void vyr_SoftExpireSpawnLocation(vyr_stage_s* stage, uint64_t handle, float time_ms); // stops spawning, freed after time_ms (0 or less: the effect's expire time x its life factor); once only
void vyr_RemoveSpawnLocation(vyr_stage_s* stage, uint64_t handle);  // gone at the next update; the handle is invalid at once
bool vyr_SpawnLocationIsSpawning(vyr_stage_s* stage, uint64_t handle); // valid, not paused and not soft-expired
bool vyr_SpawnLocationIsValid(vyr_stage_s* stage, uint64_t handle);    // the handle names a live index
void vyr_ClearSpawnLocations(vyr_stage_s* stage, uint32_t effect_handle); // removes every location of the effect; all its handles become invalid

// ---- The apply step and its pieces -----------------------------------------------------------------
// vyr__apply_user_spawn_locations (stage_update.h) applies every set of a stage.
void vyr__apply_user_spawn_location_set(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, float elapsed_ms); // one set: drops, ages and makes locations
void vyr__apply_user_spawn_location_request(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, uint32_t index); // copies one index's request into its location
float vyr__user_spawn_location_expire_time(vyr_stage_s* stage, uint32_t effect_slot); // ms: the longest maximum life among the effect's emitters that spawn at locations
uint64_t vyr__pack_location_rotation(float x, float y, float z, float w); // trunc(c x 32767) per component, x in bits 0-15 .. w in 48-63; clamped to [-1, 1], NaN as 0
vyr_user_spawn_locations_s* vyr__spawn_location_set_of(vyr_stage_s* stage, uint64_t handle, uint32_t* index_out); // the set a valid handle names and its index; null otherwise

// ---- Sets --------------------------------------------------------------------------------------------
void vyr__free_user_spawn_location_set(vyr_user_spawn_locations_s* set); // returns its arrays and the record
void vyr__release_user_spawn_location_index(vyr_user_spawn_locations_s* set, uint32_t index); // next generation, flags cleared, onto the free stack

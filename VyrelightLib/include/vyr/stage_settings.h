// A stage's switches, camera, random seed and spawn callback. The switches and the camera do not
// wait for the update thread: a change made while a run of ticks is under way may be seen from
// any of its ticks on. Setting the spawn callback waits until the update thread is idle.
#pragma once

#include "vyr/stage.h"

void vyr_ToggleStageOrderEffects(vyr_stage_s* stage, bool on);   // orders the active effects by sort key and depth each tick (flag 0x80000)
void vyr_ForceStageSingleThreaded(vyr_stage_s* stage, bool on);  // runs ticks on the updating thread, sort, age and GPU jobs inline (flag 0x1000)
void vyr_KeepBoundingBoxesUpdated(vyr_stage_s* stage, bool on);  // keeps every effect's bounding box updated (flag 0x20000)
void vyr_DisableStageSpawning(vyr_stage_s* stage, bool off);     // switches spawning off for the whole stage, or back on (flag 0x2)
void vyr_UpdateStageBaseValues(vyr_stage_s* stage);              // the next tick refreshes the base values (flag 0x40)
void vyr_SetStageCamera(vyr_stage_s* stage, const vyr_vec3_t* forward, const vyr_vec3_t* position); // the camera for camera-facing sprites and depth order
void vyr_SetStageSeed(vyr_stage_s* stage, uint64_t seed);        // re-seeds both generators alike; seed 0 counts as 0xFFFFFFFF
void vyr_SetStageSpawnCallback(vyr_stage_s* stage, vyr_spawn_callback callback, void* user_data); // waits, then stores the host's spawn callback

// A stage's switches, camera, random seed and spawn callback.

#include "vyrelight.h"
#include "stage/stage_update.h"

static void vyr__switch_stage_flag(vyr_stage_s* stage, uint32_t bit, bool on) {
    if (!stage) return;
    if (on) vyr__stage_set_flags(stage, bit);
    else vyr__stage_clear_flags(stage, bit);
}

void vyr_ToggleStageOrderEffects(vyr_stage_s* stage, bool on) {
    vyr__switch_stage_flag(stage, VYR_STAGE_ORDER_EFFECTS, on);
}

void vyr_ForceStageSingleThreaded(vyr_stage_s* stage, bool on) {
    vyr__switch_stage_flag(stage, VYR_STAGE_SINGLE_THREADED, on);
}

void vyr_KeepBoundingBoxesUpdated(vyr_stage_s* stage, bool on) {
    vyr__switch_stage_flag(stage, VYR_STAGE_KEEP_BOUNDING_BOXES, on);
}

void vyr_DisableStageSpawning(vyr_stage_s* stage, bool off) {
    vyr__switch_stage_flag(stage, VYR_STAGE_SPAWNING_OFF, off);
}

void vyr_UpdateStageBaseValues(vyr_stage_s* stage) {
    vyr__switch_stage_flag(stage, VYR_STAGE_REFRESH_BASE_VALUES, true);
}

void vyr_SetStageCamera(vyr_stage_s* stage, const vyr_vec3_t* forward, const vyr_vec3_t* position) {
    if (!stage) return;
    if (forward) stage->camera_forward = *forward;
    if (position) stage->camera_position = *position;
}

// Both generators get the state {seed, 2 x seed} advanced one step; seed 0 would make a state
// that never leaves 0, so it stands for 0xFFFFFFFF.
void vyr_SetStageSeed(vyr_stage_s* stage, uint64_t seed) {
    if (!stage) return;
    if (seed == 0) seed = 0xFFFFFFFFull;
    vyr_RandomReseed(&stage->random, seed);
    stage->random_ribbons = stage->random;
}

void vyr_SetStageSpawnCallback(vyr_stage_s* stage, vyr_spawn_callback callback, void* user_data) {
    if (!stage) return;
    vyr_CompleteStageWork(stage);
    stage->spawn_callback = callback;
    stage->spawn_callback_user_data = user_data;
}

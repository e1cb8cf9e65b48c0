// Applying the user spawn locations before a run of ticks. No effect takes user spawn locations
// yet, so there are no requests to turn into records; a test can watch the calls through
// vyr__user_spawn_apply_hook.

#include "vyr/stage_update.h"

void (*vyr__user_spawn_apply_hook)(vyr_stage_s* stage, float elapsed_ms) = nullptr;

void vyr__apply_user_spawn_locations(vyr_stage_s* stage, float elapsed_ms) {
    if (vyr__user_spawn_apply_hook) vyr__user_spawn_apply_hook(stage, elapsed_ms);
}

// An emitter's path sets as the spawn step sees them.

#include "vyr/path_sets.h"

// Path instances are not tracked yet: every slot of every set counts as live.
float vyr__refresh_spawn_path_set(vyr_particle_emitter_state_s* emitter, uint32_t set_index, uint32_t key, double location_age) {
    (void)emitter;
    (void)set_index;
    (void)key;
    (void)location_age;
    return 1.0f;
}

// Making the user spawn-location set of an effect that takes user spawn locations.

#include "vyr/stage_effects.h"

// A zeroed set appended to the stage's sets; its locations come with the spawn-location interface.
vyr_user_spawn_locations_s* vyr__create_user_spawn_location_set(vyr_stage_s* stage) {
    vyr_user_spawn_locations_s* set = (vyr_user_spawn_locations_s*)vyrAllocate(sizeof(vyr_user_spawn_locations_s));
    if (!set) return nullptr;
    memset((void*)set, 0, sizeof(*set));
    stage->user_spawn_location_sets.push_back(set);
    return set;
}

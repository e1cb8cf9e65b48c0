// The user spawn-location set of an effect: making, clearing and freeing it, and the expire time
// its countdowns are measured in.

#include <string.h>

#include "vyrelight.h"
#include "spawn/spawn_frame.h"
#include "stage/spawn_locations.h"
#include "stage/stage_effects.h"

// A zeroed set appended to the stage's sets.
vyr_user_spawn_locations_s* vyr__create_user_spawn_location_set(vyr_stage_s* stage) {
    vyr_user_spawn_locations_s* set = (vyr_user_spawn_locations_s*)vyrAllocate(sizeof(vyr_user_spawn_locations_s));
    if (!set) return nullptr;
    memset((void*)set, 0, sizeof(*set));
    stage->user_spawn_location_sets.push_back(set);
    return set;
}

void vyr__free_user_spawn_location_set(vyr_user_spawn_locations_s* set) {
    set->locations.free();
    set->settings.free();
    set->active.free();
    set->requests.free();
    set->request_settings.free();
    set->pending.free();
    set->free_indexes.free();
    vyr__context_free(set);
}

// The index's record is done with: its handles stop matching and the index can be taken again.
void vyr__release_user_spawn_location_index(vyr_user_spawn_locations_s* set, uint32_t index) {
    vyr_user_spawn_location_request_s* request = &set->requests.data[index];
    request->generation = (request->generation + 1) & VYR_LOCATION_GENERATION_MASK;
    request->flags = 0;
    set->free_indexes.push_back(index);
}

// Every index moves on a generation and goes onto the free stack, highest first, so index 0 is
// taken first afterwards. The live records stay until the next apply, which drops each of them
// because its generation no longer matches its request's.
void vyr__clear_user_spawn_locations(vyr_user_spawn_locations_s* set) {
    if (!set) return;
    set->free_indexes.clear();
    set->free_indexes.reserve(set->requests.size);
    for (uint32_t index = set->requests.size; index-- > 0;) vyr__release_user_spawn_location_index(set, index);
    set->pending.clear();
}

// Enabled, visible particle emitters that spawn at the locations (not on another emitter or on a
// ribbon) and ribbon emitters. A particle emitter without shared properties has no emission type
// and spawns nothing, so it does not count.
float vyr__user_spawn_location_expire_time(vyr_stage_s* stage, uint32_t effect_slot) {
    if (!stage || effect_slot >= stage->effect_states.size) return 0.0f;
    vyr_effect_descriptor_s* effect = stage->effect_states.data[effect_slot].descriptor;
    if (!effect) return 0.0f;
    float longest = 0.0f;
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        if (!child) continue;
        const uint32_t flags = child->common.state_flags;
        if (!(flags & VYR_STATE_ENABLED) || (flags & VYR_STATE_HIDDEN)) continue;
        if (child->type == vyr_type_emitter) {
            const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(child);
            if (!shared || vyr__emits_from_another_emitter(shared->emission_type)) continue;
        } else if (child->type != vyr_type_ribbon_emitter) {
            continue;
        }
        if (child->common.max_life > longest) longest = child->common.max_life;
    }
    return longest;
}

// Applying the user spawn locations before a run of ticks: the host's requests become live location
// records, live records are aged by their countdowns, and expired, removed and single-tick records
// are dropped. Runs on the thread that calls the update, before the ticks are handed on, so the
// ticks read the applied records only.

#include <string.h>

#include "stage/spawn_locations.h"
#include "stage/stage_update.h"

// Each set's requests, request settings, location records and settings are parallel arrays that
// share one index, and a generation number shows whether a record still belongs to its request.
// Applying a set first walks the live list, then turns pending requests into records, then sums up
// what the live records use. The live pass has to come first: an index that was removed and taken
// again since the last apply can be in both lists, and its old record must be dropped before the
// new one is built. Both passes end in apply_request, which copies the host's wishes onto a
// record.
void (*vyr__user_spawn_apply_hook)(vyr_stage_s* stage, float elapsed_ms) = nullptr;

namespace {

// The effect's expire time, looked up the first time a set's apply needs it.
struct expire_time_s {
    // The lookup walks all children of the effect, so its result is kept for one apply. A separate
    // known flag is needed because 0 is a valid result.
    vyr_stage_s* stage;
    uint32_t effect_slot;
    bool known;
    float value;

    float get() {
        if (!known) {
            value = vyr__user_spawn_location_expire_time(stage, effect_slot);
            known = true;
        }
        return value;
    }
};

// The values are positional and must follow the struct's field order. Assigning the whole struct
// to a new location also wipes what an earlier user of the index left behind.
const vyr_user_spawn_location_settings_s kDefaultSettings = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0u};

// Width, height and depth are left out because they have their own flag,
// VYR_LOCATION_EMITTER_SIZED. The noise offset is neutral at 0, the others at 1.
bool particle_multipliers_plain(const vyr_user_spawn_location_settings_s* s) {
    return s->particle_width == 1.0f && s->particle_height == 1.0f && s->velocity == 1.0f && s->life == 1.0f && s->spin == 1.0f &&
           s->intensity == 1.0f && s->splatter == 1.0f && s->weight == 1.0f && s->noise_offset == 0.0f;
}

// Callers must have checked that the index is inside all four arrays.
void apply_request(vyr_user_spawn_locations_s* set, uint32_t index, expire_time_s* expire) {
    vyr_user_spawn_location_request_s* request = &set->requests.data[index];
    const vyr_user_spawn_location_request_settings_s* wanted = &set->request_settings.data[index];
    vyr_user_spawn_location_s* location = &set->locations.data[index];
    vyr_user_spawn_location_settings_s* settings = &set->settings.data[index];

    location->position = request->position;
    // Without this the move from the old to the new position would remain visible as the
    // difference between the two positions.
    if (request->flags & VYR_LOCATION_REQUEST_TELEPORT) location->previous_position = request->position;

    if (request->flags & VYR_LOCATION_REQUEST_SETTINGS) {
        settings->particle_width = wanted->particle_width;
        settings->particle_height = wanted->particle_height;
        settings->velocity = wanted->velocity;
        settings->life = wanted->life;
        settings->spin = wanted->spin;
        settings->intensity = wanted->intensity;
        settings->splatter = wanted->splatter;
        settings->weight = wanted->weight;
        settings->noise_offset = wanted->noise_offset;
        settings->width = wanted->width;
        settings->height = wanted->height;
        settings->depth = wanted->depth;
        settings->user_data = wanted->user_data;
        location->rotation = wanted->rotation;
        // Both flags are worked out anew, so settings that return to neutral values also lose
        // their flag.
        location->flags &= ~(VYR_LOCATION_PARTICLE_SCALED | VYR_LOCATION_EMITTER_SIZED);
        if (!particle_multipliers_plain(settings)) location->flags |= VYR_LOCATION_PARTICLE_SCALED;
        if (!(settings->width == 1.0f && settings->height == 1.0f && settings->depth == 1.0f)) location->flags |= VYR_LOCATION_EMITTER_SIZED;
        // Longer lives at the location keep it counting down longer; the factor never decreases.
        const float factor = settings->life > 1.0f ? settings->life : 1.0f;
        if (settings->life_factor < factor) {
            // Only the growth of the factor is added. With an expire time of 2000 ms, going from
            // factor 1 to 1.5 adds 1000 ms, and going back to life 1 later changes nothing. An
            // expiring location keeps its countdown.
            if ((location->flags & (VYR_LOCATION_COUNTDOWN | VYR_LOCATION_EXPIRING)) == VYR_LOCATION_COUNTDOWN) {
                settings->countdown += (factor - settings->life_factor) * expire->get();
            }
            settings->life_factor = factor;
        }
    }
    // These two are one-shot and are used up here. Pause and soft expire stay set and are read
    // again at every apply.
    request->flags &= ~(VYR_LOCATION_REQUEST_TELEPORT | VYR_LOCATION_REQUEST_SETTINGS);

    if (location->flags & VYR_LOCATION_EXPIRING) return; // never resumes
    if (!(request->flags & VYR_LOCATION_REQUEST_SOFT_EXPIRE)) {
        if (request->flags & VYR_LOCATION_REQUEST_PAUSED) {
            location->flags |= VYR_LOCATION_PAUSED;
        } else {
            location->flags &= ~VYR_LOCATION_PAUSED;
        }
        return;
    }
    // Soft expire: no more spawning, and freed once its last particles can have finished.
    float time = wanted->expire_time > 0.0f ? wanted->expire_time : expire->get() * settings->life_factor;
    // A countdown already running may only be shortened: with 300 ms left and an expire time of
    // 3000 ms, 300 stays.
    if ((location->flags & VYR_LOCATION_COUNTDOWN) && settings->countdown < time) time = settings->countdown;
    location->flags |= VYR_LOCATION_COUNTDOWN | VYR_LOCATION_EXPIRING | VYR_LOCATION_PAUSED;
    settings->countdown = time;
}

// Makes the location records and settings reach `index`, new ones zeroed.
void reach_index(vyr_user_spawn_locations_s* set, uint32_t index) {
    // Growing the arrays can move their memory, so take pointers to records and settings only
    // after this call.
    if (index < set->locations.size) return;
    const uint32_t old_locations = set->locations.size;
    set->locations.resize(index + 1);
    memset((void*)(set->locations.data + old_locations), 0, (size_t)(index + 1 - old_locations) * sizeof(vyr_user_spawn_location_s));
    const uint32_t old_settings = set->settings.size;
    if (index + 1 > old_settings) {
        set->settings.resize(index + 1);
        memset((void*)(set->settings.data + old_settings), 0, (size_t)(index + 1 - old_settings) * sizeof(vyr_user_spawn_location_settings_s));
    }
}

} // namespace

// Applies one request outside the full pass: nothing is aged, and neither the generation nor the
// live list is checked. An index without a record yet is ignored.
void vyr__apply_user_spawn_location_request(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, uint32_t index) {
    if (!set || index >= set->requests.size || index >= set->request_settings.size || index >= set->locations.size || index >= set->settings.size) return;
    expire_time_s expire = {stage, set->effect_slot, false, 0.0f};
    apply_request(set, index, &expire);
}

void vyr__apply_user_spawn_location_set(vyr_stage_s* stage, vyr_user_spawn_locations_s* set, float elapsed_ms) {
    expire_time_s expire = {stage, set->effect_slot, false, 0.0f};
    const bool restart = (set->flags & VYR_LOCATION_SET_RESTART) != 0;
    const float lifetime = set->default_lifetime;

    // The live locations, kept in their order.
    uint32_t kept = 0;
    // The list is compacted in place. kept never passes i, so no unread entry is overwritten: {4,
    // 7, 9} with 7 expired becomes {4, 9}.
    for (uint32_t i = 0; i < set->active.size; i++) {
        const uint32_t g = set->active.data[i];
        if (g >= set->locations.size || g >= set->settings.size || g >= set->requests.size || g >= set->request_settings.size) continue;
        const vyr_user_spawn_location_request_s* request = &set->requests.data[g];
        vyr_user_spawn_location_s* location = &set->locations.data[g];
        vyr_user_spawn_location_settings_s* settings = &set->settings.data[g];
        // The index is not released here, because the release that moved the generation on already
        // put it on the free stack; a second release would hand it out twice.
        if (request->generation != location->generation) { // removed or cleared by the host
            location->flags = 0;
            continue;
        }
        // Tested before the restart, so a restart cannot renew such a location.
        if (location->flags & VYR_LOCATION_SINGLE_TICK) {
            location->flags = 0;
            vyr__release_user_spawn_location_index(set, g);
            continue;
        }
        if (restart) {
            location->previous_position = location->position;
            location->age = 0.0;
            location->previous_age = -1.0;
            location->flags |= VYR_LOCATION_NEW;
            if ((location->flags & (VYR_LOCATION_COUNTDOWN | VYR_LOCATION_EXPIRING)) == VYR_LOCATION_COUNTDOWN) {
                if (lifetime > 0.0f) {
                    // Gives the same total as a new location whose life factor grew: lifetime
                    // 5000, expire time 2000 and factor 1.5 make 6000 ms.
                    settings->countdown = settings->life_factor > 1.0f ? expire.get() * (settings->life_factor - 1.0f) + lifetime : lifetime;
                } else {
                    location->flags &= ~VYR_LOCATION_COUNTDOWN;
                }
            }
        } else {
            // A host pause holds the countdown; an expiring location (paused by its expiry) runs on.
            if ((location->flags & VYR_LOCATION_COUNTDOWN) && (location->flags & (VYR_LOCATION_EXPIRING | VYR_LOCATION_PAUSED)) != VYR_LOCATION_PAUSED) {
                // The pause flag tested here is from the previous apply, as apply_request runs
                // later, so a newly requested pause still pays for this elapsed time.
                settings->countdown -= elapsed_ms;
                if (settings->countdown <= 0.0f) {
                    location->flags = 0;
                    vyr__release_user_spawn_location_index(set, g);
                    continue;
                }
            }
            // Must come before apply_request, which overwrites the position.
            location->previous_position = location->position;
        }
        apply_request(set, g, &expire);
        set->active.data[kept++] = g;
    }
    set->active.size = kept;

    // A restart is done.
    set->flags &= ~VYR_LOCATION_SET_RESTART;

    // The locations added since the last apply. An index removed before now has lost its new flag.
    for (uint32_t i = 0; i < set->pending.size; i++) {
        const uint32_t g = set->pending.data[i];
        if (g >= set->requests.size || g >= set->request_settings.size) continue;
        vyr_user_spawn_location_request_s* request = &set->requests.data[g];
        if (!(request->flags & VYR_LOCATION_REQUEST_NEW)) continue;
        // An index added, removed and added again before an apply can be pending twice; clearing
        // the flag makes the second entry skip, so it enters the live list once.
        request->flags &= ~VYR_LOCATION_REQUEST_NEW;
        reach_index(set, g);
        vyr_user_spawn_location_s* location = &set->locations.data[g];
        vyr_user_spawn_location_settings_s* settings = &set->settings.data[g];
        location->position = request->position;
        location->previous_position = request->position;
        location->rotation = VYR_PACKED_IDENTITY_ROTATION;
        location->age = 0.0;
        location->previous_age = -1.0;
        location->generation = request->generation;
        *settings = kDefaultSettings;
        if (request->flags & VYR_LOCATION_REQUEST_SINGLE_TICK) {
            location->flags = VYR_LOCATION_NEW | VYR_LOCATION_SINGLE_TICK | VYR_LOCATION_IN_USE;
        } else if (lifetime > 0.0f && !(request->flags & VYR_LOCATION_REQUEST_NO_LIFETIME)) {
            location->flags = VYR_LOCATION_NEW | VYR_LOCATION_COUNTDOWN | VYR_LOCATION_IN_USE;
            // Set before apply_request, which may lengthen it for longer lives or cap a soft
            // expire with it.
            settings->countdown = lifetime;
        } else {
            location->flags = VYR_LOCATION_NEW | VYR_LOCATION_IN_USE;
        }
        apply_request(set, g, &expire);
        set->active.push_back(g);
    }

    set->pending.clear();

    // What the spawn code must look at, over the live locations.
    uint32_t flags = set->flags & ~(VYR_LOCATION_SET_ROTATED | VYR_LOCATION_SET_PARTICLE_SCALED | VYR_LOCATION_SET_EMITTER_SIZED);
    // Rebuilt from nothing at each apply, so a flag goes away with the last location that needed
    // it.
    for (uint32_t i = 0; i < set->active.size; i++) {
        const vyr_user_spawn_location_s* location = &set->locations.data[set->active.data[i]];
        if (location->rotation != VYR_PACKED_IDENTITY_ROTATION) flags |= VYR_LOCATION_SET_ROTATED;
        if (location->flags & VYR_LOCATION_PARTICLE_SCALED) flags |= VYR_LOCATION_SET_PARTICLE_SCALED;
        if (location->flags & VYR_LOCATION_EMITTER_SIZED) flags |= VYR_LOCATION_SET_EMITTER_SIZED;
    }
    set->flags = flags;
}

// The hook runs once per call, before the null check, so it can receive a null stage.
void vyr__apply_user_spawn_locations(vyr_stage_s* stage, float elapsed_ms) {
    if (vyr__user_spawn_apply_hook) vyr__user_spawn_apply_hook(stage, elapsed_ms);
    if (!stage) return;
    for (uint32_t i = 0; i < stage->user_spawn_location_sets.size; i++) {
        vyr_user_spawn_locations_s* set = stage->user_spawn_location_sets.data[i];
        if (set) vyr__apply_user_spawn_location_set(stage, set, elapsed_ms);
    }
}

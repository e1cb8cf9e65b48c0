// The anchor of a new particle along its emitter's movement within the tick, or at its user spawn
// location, and the run cursor of an entry that spawns at user spawn locations.

#include "spawn/spawn_anchor.h"

// Places a new particle either between its emitter's previous and current world positions, or at a
// user spawn location reached through the entry's runs. The cursor (current_run and run_end) lives
// in the entry, so vyr__begin_spawn_runs must set it before vyr__spawn_anchor is asked for
// particles in ascending j. Each time the cursor settles on another run, that location's rotation
// and size multipliers are written to the entry, where they stay until a later run replaces them.
vyr_quaternion_t vyr__unpack_location_rotation(uint64_t packed) {
    const float scale = 1.0f / 32767.0f;
    // Narrowing to 16 bits and then reading them as signed restores the sign: 0xFFFF becomes -1,
    // not 65535.
    const int16_t x = (int16_t)(uint16_t)(packed & 0xFFFFu);
    const int16_t y = (int16_t)(uint16_t)((packed >> 16) & 0xFFFFu);
    const int16_t z = (int16_t)(uint16_t)((packed >> 32) & 0xFFFFu);
    const int16_t w = (int16_t)(uint16_t)((packed >> 48) & 0xFFFFu);
    return {(float)w * scale, (float)x * scale, (float)y * scale, (float)z * scale};
}

// The location of the entry's current run; null when the run or its location is missing.
static const vyr_user_spawn_location_s* vyr__run_location(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s** run_out,
                                                           const vyr_user_spawn_location_settings_s** settings_out) {
    const vyr_stage_s* stage = entry->stage;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    // Summed in 64 bits, so a large first_run cannot wrap round to a small index that passes the
    // bounds check.
    const uint64_t index = (uint64_t)entry->first_run + entry->current_run;
    if (!stage || !set || index >= stage->user_spawn_runs.size) return nullptr;
    const vyr_user_spawn_run_s* run = &stage->user_spawn_runs.data[index];
    if (run->location >= set->locations.size) return nullptr;
    *run_out = run;
    *settings_out = run->location < set->settings.size ? &set->settings.data[run->location] : nullptr;
    return &set->locations.data[run->location];
}

// The rotation and size multipliers of the current run's location, as the set's flags ask.
static void vyr__take_run_location(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    const vyr_user_spawn_run_s* run = nullptr;
    const vyr_user_spawn_location_settings_s* settings = nullptr;
    const vyr_user_spawn_location_s* location = vyr__run_location(entry, &run, &settings);
    // Without a location the entry keeps the rotation and multipliers it already had.
    if (!location) return;
    const uint32_t set_flags = entry->spawn_locations->flags;
    if (set_flags & VYR_LOCATION_SET_ROTATED) entry->rotation = vyr__unpack_location_rotation(location->rotation) * emitter.rotation;
    if ((set_flags & VYR_LOCATION_SET_EMITTER_SIZED) && settings) {
        entry->size_multipliers[0] = settings->width;
        entry->size_multipliers[1] = settings->height;
        entry->size_multipliers[2] = settings->depth;
    }
}

void vyr__begin_spawn_runs(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    // The cursor is reset before the early return, so an entry without usable runs never keeps an
    // old run_end.
    entry->current_run = 0;
    entry->run_end = 0;
    if (entry->run_count == 0 || !entry->stage || entry->first_run >= entry->stage->user_spawn_runs.size) return;
    entry->run_end = entry->stage->user_spawn_runs.data[entry->first_run].count;
    vyr__take_run_location(entry, emitter);
}

vyr_vec3_t vyr__spawn_anchor(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t j, float t) {
    if (entry->run_count == 0) {
        const vyr_vec3_t now = emitter.world_position;
        const vyr_vec3_t before = emitter.previous_world_position;
        const float s = 1.0f - t;
        return {now.x * t + before.x * s, now.y * t + before.y * s, now.z * t + before.z * s};
    }

    const vyr_stage_s* stage = entry->stage;
    bool moved = false;
    // Empty runs are stepped over because they leave run_end unchanged: with counts 3, 0 and 2, j
    // = 3 moves through run 1 (end still 3) to run 2 (end 5).
    while (j >= entry->run_end && entry->current_run + 1 < entry->run_count) {
        const uint64_t next = (uint64_t)entry->first_run + entry->current_run + 1;
        if (next >= stage->user_spawn_runs.size) break;
        entry->current_run++;
        entry->run_end += stage->user_spawn_runs.data[next].count;
        moved = true;
    }
    // Applied once, after the loop, so runs that were only passed over leave no trace in the
    // entry.
    if (moved) vyr__take_run_location(entry, emitter);

    const vyr_user_spawn_run_s* run = nullptr;
    const vyr_user_spawn_location_settings_s* settings = nullptr;
    const vyr_user_spawn_location_s* location = vyr__run_location(entry, &run, &settings);
    if (!location) return emitter.world_position;
    const uint32_t c = run->count;
    // The place within the run; a j past the last run keeps the last run's first place.
    const uint32_t first_of_run = entry->run_end - c;
    const uint32_t i = (j >= first_of_run && j < entry->run_end) ? j - first_of_run : 0u;
    // With four particles, h is 1, 0.75, 0.5 and 0.25, so the first sits at the current position
    // and none quite reaches the previous one. An empty run takes h = 1 instead of dividing by
    // zero.
    const float h = c ? 1.0f - (float)i / (float)c : 1.0f;
    const float s = 1.0f - h;
    const vyr_vec3_t now = location->position;
    const vyr_vec3_t before = location->previous_position;
    return {now.x * h + before.x * s + run->offset.x, now.y * h + before.y * s + run->offset.y, now.z * h + before.z * s + run->offset.z};
}

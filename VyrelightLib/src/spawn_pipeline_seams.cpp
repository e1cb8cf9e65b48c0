// Stand-ins for what the spawn pipeline calls in modules that are still to come: the record forms
// of the spawn value resolvers and the spawn anchor (computed here as their modules will compute
// them, from the same plain-value cores), the random path rotation, and the placement stages of
// paths, ribbons and generated spawning (which, until they land, spawn their particles dead so that
// the next ageing removes them). Each is a weak definition: the real one replaces it at link time.
// Delete each stand-in when its module lands, so that a static link cannot keep the stand-in.

#include <math.h>

#include "vyr/gpu_packing.h"
#include "vyr/spawn_pipeline.h"
#include "vyr/spawn_resolve_decls.h"

#define VYR_STAND_IN __attribute__((weak))

VYR_STAND_IN vyr_spawn_emission_s vyr__resolve_spawn_emission(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    const float age = entry->emitter_age;
    return vyr__resolve_spawn_emission(vyr__sample_emitter_graph(emitter, vyr_emitter_graph_splatter, age),
                                       vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_pitch, age),
                                       vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_yaw, age),
                                       vyr__sample_emitter_graph(emitter, vyr_emitter_graph_emission_range, age), entry->global_values);
}

VYR_STAND_IN vyr_spawn_spin_s vyr__resolve_spawn_spin(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    const float age = entry->emitter_age;
    return vyr__resolve_spawn_spin(vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_roll_spin, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_pitch_spin, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_yaw_spin, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_roll_spin, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_pitch_spin, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_yaw_spin, age), entry->global_values);
}

VYR_STAND_IN vyr_spawn_size_s vyr__resolve_spawn_size(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter) {
    const float age = entry->emitter_age;
    return vyr__resolve_spawn_size(vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_width, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_base_height, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_width, age),
                                   vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_height, age), emitter.common.property_flags,
                                   entry->effect_flags, entry->global_values);
}

VYR_STAND_IN vyr_vec3_t vyr__spawn_anchor(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t j, float t) {
    const vyr_stage_s* stage = entry->stage;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    const bool runs = set && entry->run_count && entry->first_run <= stage->user_spawn_runs.size &&
                      entry->run_count <= stage->user_spawn_runs.size - entry->first_run;
    if (!runs) {
        const vyr_vec3_t now = emitter.world_position, before = emitter.previous_world_position;
        return {now.x * t + before.x * (1.0f - t), now.y * t + before.y * (1.0f - t), now.z * t + before.z * (1.0f - t)};
    }
    const vyr_user_spawn_run_s* first = stage->user_spawn_runs.data + entry->first_run;
    bool moved = false;
    while (j >= entry->run_end && entry->current_run + 1 < entry->run_count) {
        entry->current_run += 1;
        entry->run_end += first[entry->current_run].count;
        moved = true;
    }
    const vyr_user_spawn_run_s* run = &first[entry->current_run];
    const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
    if (moved && location) {
        if (set->flags & VYR_LOCATION_SET_ROTATIONS) {
            entry->rotation = vyr__unpack16bit_quaternion_from_gpu(location->rotation) * emitter.rotation;
        }
        const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
        if ((set->flags & VYR_LOCATION_SET_EMITTER_SIZE) && settings) {
            entry->size_multipliers[0] = settings->width;
            entry->size_multipliers[1] = settings->height;
            entry->size_multipliers[2] = settings->depth;
        }
    }
    if (!location || !run->count) return {0.0f, 0.0f, 0.0f};
    const uint32_t c = run->count;
    const float h = 1.0f - (float)(j - (entry->run_end - c)) / (float)c;
    return {location->position.x * h + location->previous_position.x * (1.0f - h) + run->offset.x,
            location->position.y * h + location->previous_position.y * (1.0f - h) + run->offset.y,
            location->position.z * h + location->previous_position.z * (1.0f - h) + run->offset.z};
}

namespace {

vyr_quaternion_t turn_about_x(float a) { return {cosf(a * 0.5f), sinf(a * 0.5f), 0.0f, 0.0f}; }
vyr_quaternion_t turn_about_y(float a) { return {cosf(a * 0.5f), 0.0f, sinf(a * 0.5f), 0.0f}; }

// A placement stage that has not landed: its particles are spawned dead and leave at the next ageing.
void spawn_dead(vyr_spawn_work_entry_s* entry) {
    const vyr_soa_buffer_s* bank = vyr__spawn_bank(entry);
    if (!bank->capacity || !entry->particles) return;
    for (uint32_t j = 0; j < entry->spawn_count; j++) {
        const uint32_t row = vyr__spawn_row(bank, entry, j);
        entry->particles->flags[row] |= VYR_PARTICLE_NO_PREVIOUS | VYR_PARTICLE_DEAD;
        entry->particles->position_x[row] = 0.0f;
        entry->particles->position_y[row] = 0.0f;
        entry->particles->position_z[row] = 0.0f;
    }
}

} // namespace

VYR_STAND_IN vyr_quaternion_t vyr__get_path_rotation_3d(vyr_random_s* random, float range, float pitch, float yaw, bool yaw_only) {
    if (yaw_only) {
        const float theta = yaw + range * 0.5f - vyr_GenerateRandom(random) * range;
        return turn_about_y(theta) * turn_about_x(pitch);
    }
    const vyr_quaternion_t q = turn_about_y(yaw) * turn_about_x(pitch);
    if (range == 0.0f) return q;
    const float r1 = vyr_GenerateRandom(random);
    const float r2 = vyr_GenerateRandom(random);
    const float r3 = vyr_GenerateRandom(random);
    const float a = VYR_TWO_PI - VYR_TWO_PI * r1;
    const float b = VYR_TWO_PI - VYR_TWO_PI * r2;
    const float polar = acosf(1.0f - r3 * (1.0f - cosf(range * 0.5f)));
    return (turn_about_y(a) * turn_about_x(polar) * turn_about_y(b)) * q;
}

VYR_STAND_IN void vyr__spawn_particle_generated(vyr_spawn_work_entry_s* entry) {
    const vyr_soa_buffer_s* bank = vyr__spawn_bank(entry);
    if (!bank->capacity || !entry->particles) return;
    for (uint32_t j = 0; j < entry->spawn_count; j++) entry->particles->flags[vyr__spawn_row(bank, entry, j)] = 0;
    spawn_dead(entry);
}

VYR_STAND_IN void vyr__spawn_particle_path(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
VYR_STAND_IN void vyr__spawn_particle_path_start(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
VYR_STAND_IN void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
VYR_STAND_IN float vyr__ribbon_source_progress(vyr_stage_s*, const vyr_particle_emitter_state_s&, uint32_t) { return 0.0f; }

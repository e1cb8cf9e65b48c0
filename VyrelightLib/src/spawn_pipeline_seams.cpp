// What the spawn pipeline calls in modules still to come: the random path rotation, and the
// placement stages of paths, ribbons and generated spawning, which until they land spawn their
// particles dead so that the next ageing removes them. Each module that lands takes its function
// out of this file.

#include <math.h>

#include "vyr/gpu_packing.h"
#include "vyr/spawn_pipeline.h"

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

vyr_quaternion_t vyr__get_path_rotation_3d(vyr_random_s* random, float range, float pitch, float yaw, bool yaw_only) {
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

void vyr__spawn_particle_generated(vyr_spawn_work_entry_s* entry) {
    const vyr_soa_buffer_s* bank = vyr__spawn_bank(entry);
    if (!bank->capacity || !entry->particles) return;
    for (uint32_t j = 0; j < entry->spawn_count; j++) entry->particles->flags[vyr__spawn_row(bank, entry, j)] = 0;
    spawn_dead(entry);
}

void vyr__spawn_particle_path(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
void vyr__spawn_particle_path_start(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry) { spawn_dead(entry); }
float vyr__ribbon_source_progress(vyr_stage_s*, const vyr_particle_emitter_state_s&, uint32_t) { return 0.0f; }

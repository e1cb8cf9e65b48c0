// The CPU road of generated spawning: a GPU emitter that spawns at user spawn locations builds its
// particles as the GPU would, from the tick's spawn block and one spawn run per location, and
// writes them into its CPU bank together with their ordering records.

#include <string.h>

#include "vyrelight.h"
#include "spawn/spawn_frame.h"

namespace {

// The ordering record of particle j of the entry, in the place the spawn step reserved for it.
void order_particle(vyr_spawn_work_entry_s* entry, uint32_t bank_index, uint32_t row, uint32_t j, float age, vyr_vec3_t position) {
    if (!entry->depth_list) return;
    const bool by_depth = (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) != 0;
    // With both flags set, depth wins; with neither, the particle gets no record.
    if (!by_depth && !(entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE)) return;
    // The place depends only on j, so records land in particle order whatever rows the particles
    // occupy.
    const uint32_t place = entry->depth_list_start + j;
    if (place >= entry->depth_list->size) return;
    float key = age;
    if (by_depth) {
        const vyr_vec3_t camera = entry->stage->camera_position;
        const float dx = position.x - camera.x, dy = position.y - camera.y, dz = position.z - camera.z;
        // The squared distance orders particles just as the distance would, without a square root.
        key = dx * dx + dy * dy + dz * dz;
    }
    // The row fills the low 20 bits and the bank index those above: bank 3, row 5 gives 3 x
    // 1048576 + 5 = 3145733. Rows must stay below 2^20, or they would spill into the bank's bits.
    entry->depth_list->data[place] = {bank_index << 20 | row, key};
    // The link back from the row to its record; it must change whenever the record's place does.
    entry->particles->depth_index[row] = place;
}

} // namespace

// Both loops advance the same j: the runs take particles from 0 upwards, and the last loop fills
// what remains, so each of the entry's new rows is written exactly once.
void vyr__spawn_particle_generated(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    const uint32_t count = job.count;
    // The frame also gives 0 for a bank without capacity, which keeps the modulo in vyr__spawn_row
    // from dividing by zero.
    if (!count) return;
    vyr_stage_s* stage = job.stage;
    const vyr_soa_buffer_s* bank = job.bank;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_particle_emitter_state_s* emitter = job.emitter;
    const uint32_t bank_index = emitter->particle_bank;

    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    uint32_t j = 0;
    if (runs.runs) {
        // Built once and shared by all runs; only the run record and multipliers change from
        // location to location.
        vyr_gpu_spawn_block_s block;
        vyr__build_gpu_spawn_block(stage, entry, emitter, &block);
        for (uint32_t r = 0; r < runs.run_count && j < count; r++) {
            vyr_gpu_spawn_run_s run;
            vyr_gpu_spawn_multipliers_s multipliers;
            // j is passed as the run's first particle, so this must come before the inner loop
            // advances it.
            const bool filled = vyr__build_gpu_spawn_run(entry, &runs.runs[r], j, &run, &multipliers);
            // Cuts the last run off at the reserved rows: with count 10, j 8 and a run of 5, end
            // is 10. Comparing with count - j first means j + run.count is only formed when it
            // cannot overflow.
            const uint32_t end = run.count < count - j ? j + run.count : count;
            for (; j < end; j++) {
                vyr_gpu_particle_spawn_s generated;
                float image_frame;
                // The multipliers are handed over only when the run build reported them filled;
                // otherwise null stands in for them.
                vyr__generate_gpu_spawn(&block, &run, filled ? &multipliers : nullptr, j, &generated, &image_frame);
                uint32_t v[VYR_GPU_SPAWN_VALUES];
                // The record is read as 32-bit words indexed by the vyr_gpu_spawn_ constants, so
                // its layout and those constants must change together.
                memcpy(v, &generated, sizeof v);
                // Reinterprets a word's bits as a float; a numeric conversion would give a
                // different value.
                const auto f = [&](uint32_t i) { return vyr__bits_float(v[i]); };
                const uint32_t row = vyr__spawn_row(bank, entry, j);
                particles->uid[row] = v[vyr_gpu_spawn_uid];
                particles->instance_index[row] = VYR_NONE;
                // Assigned rather than or-ed in, so a dead flag left by the row's former particle
                // is cleared.
                particles->flags[row] = VYR_PARTICLE_NO_PREVIOUS;
                particles->age[row] = f(vyr_gpu_spawn_age);
                particles->inverse_max_age[row] = f(vyr_gpu_spawn_inverse_max_age);
                // Age times inverse lifetime: an age of 50 with an inverse of 0.005 gives 0.25.
                particles->age_fraction[row] = f(vyr_gpu_spawn_age) * f(vyr_gpu_spawn_inverse_max_age);
                particles->position_x[row] = f(vyr_gpu_spawn_position);
                particles->position_y[row] = f(vyr_gpu_spawn_position + 1);
                particles->position_z[row] = f(vyr_gpu_spawn_position + 2);
                particles->velocity_x[row] = f(vyr_gpu_spawn_impulse);
                particles->velocity_y[row] = f(vyr_gpu_spawn_impulse + 1);
                particles->velocity_z[row] = f(vyr_gpu_spawn_impulse + 2);
                // Copied as raw bits, since the rotations array holds u32 values; the direction
                // and location id below are copied the same way.
                particles->rotations[row] = v[vyr_gpu_spawn_rotation];
                particles->velocity_normal[row] = v[vyr_gpu_spawn_direction];
                particles->spawn_location_id[row] = v[vyr_gpu_spawn_location_id];
                particles->base_velocity[row] = f(vyr_gpu_spawn_velocity);
                particles->base_weight[row] = f(vyr_gpu_spawn_weight);
                particles->base_width[row] = f(vyr_gpu_spawn_width);
                particles->base_height[row] = f(vyr_gpu_spawn_height);
                particles->noise_offset_x[row] = f(vyr_gpu_spawn_noise_offset);
                particles->noise_offset_y[row] = f(vyr_gpu_spawn_noise_offset + 1);
                particles->noise_offset_z[row] = f(vyr_gpu_spawn_noise_offset + 2);
                particles->noise_resolution[row] = f(vyr_gpu_spawn_noise_value);
                particles->base_spin_roll[row] = f(vyr_gpu_spawn_spin);
                particles->base_spin_pitch[row] = f(vyr_gpu_spawn_spin + 1);
                particles->base_spin_yaw[row] = f(vyr_gpu_spawn_spin + 2);
                particles->intensity_factor[row] = f(vyr_gpu_spawn_intensity);
                particles->gradient_position[row] = f(vyr_gpu_spawn_random_value);
                particles->image_frame[row] = image_frame;
                // Must follow the position writes above, as the depth key is computed from the
                // stored position.
                order_particle(entry, bank_index, row, j, f(vyr_gpu_spawn_age),
                               {particles->position_x[row], particles->position_y[row], particles->position_z[row]});
            }
        }
    }

    // Rows the runs did not fill (no runs, or runs sharing out fewer particles than the spawn step
    // reserved) would otherwise hold whatever their last particle left there: they are spawned dead,
    // so the next ageing removes them.
    for (; j < count; j++) {
        const uint32_t row = vyr__spawn_row(bank, entry, j);
        particles->uid[row] = 0;
        particles->instance_index[row] = VYR_NONE;
        particles->flags[row] = VYR_PARTICLE_NO_PREVIOUS | VYR_PARTICLE_DEAD;
        particles->age[row] = 0.0f;
        // A finite inverse lifetime that agrees with the zero age and zero age fraction.
        particles->inverse_max_age[row] = 1.0f;
        particles->age_fraction[row] = 0.0f;
        particles->position_x[row] = 0.0f;
        particles->position_y[row] = 0.0f;
        particles->position_z[row] = 0.0f;
        // Dead rows get a record too, because their places in the list were reserved and would
        // otherwise keep old contents.
        order_particle(entry, bank_index, row, j, 0.0f, {0.0f, 0.0f, 0.0f});
    }
}

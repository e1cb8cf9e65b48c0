// Spawning on another emitter's ribbons: the placement stage of the spawn pipeline for emitters of
// emission type Spawn on Ribbon. New particles go onto the live ribbons of the ribbon emitter they
// are linked to, one ribbon after another round the emitter's current ribbon list: each particle is
// put on the ribbon emitter's path, carried by its ribbon's position and orientation and scaled by
// the ribbon's overall scale over its life. The ribbon counter of the spawning emitter persists, so
// the next tick goes on with the ribbon after the last one used.
//
// A ribbon emitter whose path holds no Catmull-Rom segment (fewer than four built nodes), a list
// with no live ribbon, or a ribbon slot outside its bucket gives particles born expired, as path
// emission does, rather than a read past the arrays.

#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "ribbons/ribbon_simulation.h"
#include "ribbons/ribbon_spawning.h"
#include "spawn/emission_directions.h"
#include "spawn/path_emission.h"
#include "spawn/spawn_frame.h"

#define VYR_RIBBON_LIFE_FRACTION_SCALE 0.000015259022f // 1 / 65535

namespace {

// The linked ribbon emitter of a Spawn on Ribbon emitter, null when it has none.
vyr_ribbon_emitter_state_s* linked_ribbon_emitter(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter) {
    if (emitter.ribbon_source == VYR_NONE || emitter.ribbon_source >= stage->ribbon_emitter_states.size) return nullptr;
    return &stage->ribbon_emitter_states.data[emitter.ribbon_source];
}

// One of the per-ribbon arrays of a bucket's ribbon buffer, null when the buffer has not got it.
void* ribbon_array(const vyr_ribbon_bucket_s* bucket, uint32_t array) {
    const vyr_soa_buffer_s& buffer = bucket->ribbon_buffer;
    if (array >= buffer.arrays.size || !buffer.data) return nullptr;
    return buffer.arrays.data[array].pointer;
}

// Whether ribbon slot `slot` is a row of the bucket's buffer.
bool ribbon_slot_valid(const vyr_ribbon_bucket_s* bucket, uint32_t slot) {
    return slot < bucket->ribbon_buffer.size && slot < bucket->ribbon_buffer.capacity;
}

// The ribbon row of a slot, null when it is outside the bucket.
const vyr_ribbon_row_s* ribbon_row(const vyr_ribbon_bucket_s* bucket, uint32_t slot) {
    const vyr_ribbon_row_s* rows = (const vyr_ribbon_row_s*)ribbon_array(bucket, VYR_RIBBON_ARRAY_ROWS);
    return rows && ribbon_slot_valid(bucket, slot) ? &rows[slot] : nullptr;
}

float life_fraction(const vyr_ribbon_row_s& row) {
    return (float)(row.life & 0xFFFFu) * VYR_RIBBON_LIFE_FRACTION_SCALE;
}

uint64_t packed_orientation(const vyr_ribbon_row_s& row) {
    uint64_t packed = 0;
    for (uint32_t k = 0; k < 4; k++) packed |= (uint64_t)(uint16_t)row.orientation[k] << (16 * k);
    return packed;
}


// The job's new particles when they found no ribbon to sit on: born expired at the spawning emitter.
void spawn_expired(const vyr_spawn_frame_s& job) {
    vyr_particle_soa_s* particles = job.particles;
    const bool relative = (job.emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const vyr_vec3_t p = relative ? vyr_vec3_t{0.0f, 0.0f, 0.0f} : job.emitter->world_position;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, job.entry, j);
        particles->flags[row] |= VYR_PARTICLE_DEAD;
        particles->position_x[row] = p.x;
        particles->position_y[row] = p.y;
        particles->position_z[row] = p.z;
        particles->path_position[row] = 0.0f;
    }
}

} // namespace

void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    vyr_stage_s* stage = job.stage;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const vyr_soa_buffer_s* bank = job.bank;
    vyr_particle_soa_s* particles = job.particles;

    // 1. No link: nothing spawns. Rows the spawn step already reserved leave at the next ageing.
    const vyr_ribbon_emitter_state_s* ribbon = linked_ribbon_emitter(stage, emitter);
    if (!ribbon) {
        spawn_expired(job);
        entry->spawn_count = 0;
        return;
    }
    const uint32_t n = job.count;
    if (!n) return;

    vyr_ribbon_bucket_s* bucket = vyr__find_ribbon_bucket(stage, ribbon->bucket_key);
    const vyr_vector_t<uint32_t>& list = ribbon->ribbon_lists[stage->active_list & 1u];
    const uint32_t ribbons = list.size;
    const vyr_emitter_path_s* path = ribbon->descriptor ? vyr__get_path(ribbon->descriptor) : nullptr;
    vyr_ribbon_row_s* rows = bucket ? (vyr_ribbon_row_s*)ribbon_array(bucket, VYR_RIBBON_ARRAY_ROWS) : nullptr;
    if (!ribbons || !rows || !vyr__path_is_usable(path)) {
        spawn_expired(job);
        return;
    }
    float* path_parameters = (float*)ribbon_array(bucket, VYR_RIBBON_ARRAY_PATH_PARAMETER);

    // 2-4. Generator, space and the Path Gradient tilt.
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_ribbon);
    const vyr_effect_state_s* effect = entry->effect_slot < stage->effect_states.size ? &stage->effect_states.data[entry->effect_slot] : nullptr;
    const bool takes_locations = effect && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS);
    const bool ribbon_space = (ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION) && !takes_locations;
    const bool relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const uint32_t a_flags = emitter.common.state_flags;
    const bool grid = (a_flags & VYR_STATE_SPAWN_ON_GRID) != 0;
    const bool clockwise = (a_flags & VYR_STATE_GRID_SPAWN_CLOCKWISE) != 0;
    const vyr_path_gradient_s tilt = vyr__spawn_path_gradient(entry, emitter);
    const bool gradient = tilt.on;
    const float pitch = tilt.pitch, yaw = tilt.yaw, half_range = tilt.half_range;
    const vyr_graph_list_s* graphs = ribbon->library ? vyr__get_library_graph_list(ribbon->library, ribbon->common.graph_list) : nullptr;
    const vyr_graph_s* scale_graph =
        graphs && vyr_ribbon_graph_overtime_overall_scale < graphs->graphs.size ? &graphs->graphs.data[vyr_ribbon_graph_overtime_overall_scale] : nullptr;
    const float g = entry->overall_scale;
    const float segments = (float)(path->path_node_count - 3);
    const uint32_t last_segment = path->path_node_count - 4;
    const float* xs = path->nodes.x;
    const float* ys = path->nodes.y;
    const float* zs = path->nodes.z;

    // 5. The first ribbon of this tick.
    uint32_t k = vyr__first_ribbon_of_tick(stage, emitter);
    emitter.cursor[1] = (float)k;

    // 6. The particles.
    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < n; j++, t += entry->spawn_interval) {
        const uint32_t row = vyr__spawn_row(bank, entry, j);
        const uint32_t slot = list.data[k];
        emitter.ribbon_counter = (emitter.ribbon_counter + 1) % ribbons; // 7. on round the list
        k = emitter.ribbon_counter;
        if (!ribbon_slot_valid(bucket, slot)) {
            particles->flags[row] |= VYR_PARTICLE_DEAD;
            particles->position_x[row] = particles->position_y[row] = particles->position_z[row] = 0.0f;
            particles->path_position[row] = 0.0f;
            continue;
        }
        const vyr_ribbon_row_s& r = rows[slot];
        const float f_life = life_fraction(r);

        // Path parameter: the ribbon's progress on a grid, else drawn.
        float d;
        if (grid) {
            d = clockwise ? f_life * segments : segments - f_life * segments;
            // Riders of one ribbon emitter spawn in parallel jobs and may write the same word.
            if (path_parameters) __atomic_store_n((uint32_t*)&path_parameters[slot], vyr__float_bits(d), __ATOMIC_RELAXED);
        } else {
            const float r1 = vyr_GenerateRandom(&random);
            const float r2 = vyr_GenerateRandom(&random);
            d = truncf(r1 * segments) + r2;
        }
        uint32_t i = d > 0.0f ? (uint32_t)d : 0u;
        float f = d > 0.0f ? d - (float)i : 0.0f;
        if (i > last_segment) { // the far end of the path: the end of its last segment
            i = last_segment;
            f = 1.0f;
        }
        particles->path_position[row] = (float)i + f;

        vyr_vec3_t c;
        vyr__catmull_rom_spline_3d_soa(xs, ys, zs, i, f, &c);
        const float z = (scale_graph ? vyr__sample_graph(scale_graph, f_life) : 1.0f) * g;
        const uint64_t packed = packed_orientation(r);
        particles->orientation[row] = packed;
        const vyr_quaternion_t q = vyr__unpack16bit_quaternion_from_gpu(packed);
        const vyr_vec3_t base = {r.position[0], r.position[1], r.position[2]};

        vyr_vec3_t p;
        if (ribbon_space && relative) {
            p = vyr__scale_vec3(vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, c)), z);
        } else if (ribbon_space) {
            const float s = (float)t;
            const vyr_vec3_t from = ribbon->captured_position;
            const vyr_vec3_t to = ribbon->world_position;
            const vyr_vec3_t at = {from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s, from.z + (to.z - from.z) * s};
            p = vyr__add_vec3(at, vyr__scale_vec3(vyr__rotate_vector_quaternion(ribbon->rotation, vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, c))), z));
        } else {
            p = vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, vyr__scale_vec3(c, z)));
        }
        particles->position_x[row] = p.x;
        particles->position_y[row] = p.y;
        particles->position_z[row] = p.z;

        if (gradient) {
            const vyr_vec3_t tangent = vyr__catmull_rom_spline_gradient_3d_soa(xs + i, ys + i, zs + i, f);
            vyr_vec3_t e = vyr__rotate_vector_quaternion(q, vyr__tilt_direction_relative_to_frame(tangent, pitch, yaw));
            if (ribbon_space && !relative) e = vyr__rotate_vector_quaternion(ribbon->rotation, e);
            if (half_range != 0.0f) e = vyr__random_vector_in_cone(&random, e, half_range);
            particles->velocity_normal[row] = vyr__pack10bit_unsigned(e);
        }
    }
}

uint32_t vyr__first_ribbon_of_tick(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter) {
    const vyr_ribbon_emitter_state_s* ribbon = linked_ribbon_emitter(stage, emitter);
    const uint32_t ribbons = ribbon ? ribbon->ribbon_lists[stage->active_list & 1u].size : 0u;
    return ribbons ? emitter.ribbon_counter % ribbons : 0u;
}

float vyr__ribbon_source_progress(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter, uint32_t segment) {
    const vyr_ribbon_emitter_state_s* ribbon = linked_ribbon_emitter(stage, emitter);
    if (!ribbon) return 0.0f;
    const vyr_vector_t<uint32_t>& list = ribbon->ribbon_lists[stage->active_list & 1u];
    if (!list.size) return 0.0f;
    const vyr_ribbon_bucket_s* bucket = vyr__find_ribbon_bucket(stage, ribbon->bucket_key);
    const vyr_ribbon_row_s* row = bucket ? ribbon_row(bucket, list.data[segment % list.size]) : nullptr;
    return row ? life_fraction(*row) : 0.0f;
}

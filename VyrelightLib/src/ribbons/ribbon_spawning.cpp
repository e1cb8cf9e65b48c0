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

// What the placement of one job's particles on the linked ribbons reads.
struct ribbon_walk_s {
    const vyr_ribbon_emitter_state_s* ribbon;     // the linked ribbon emitter
    vyr_ribbon_bucket_s* bucket;
    const vyr_vector_t<uint32_t>* list;           // its current ribbons
    const vyr_ribbon_row_s* rows;
    float* path_parameters;                       // per ribbon slot; may be null
    const vyr_emitter_path_s* path;
    const vyr_graph_s* scale_graph;               // the ribbon's overall scale over its life; null when none
    bool ribbon_space;                            // positions in the ribbon emitter's space
    bool relative;                                // and the particles relative to it
    bool grid;                                    // path parameter from the ribbon's progress
    bool clockwise;
    vyr_path_gradient_s tilt;
    float g;                                      // the entry's overall scale
    float segments;                               // of the path
    uint32_t last_segment;
};

// The walk over the linked ribbon emitter's current ribbons; false (nothing to stand on) when it has
// no ribbons, rows or usable path.
bool begin_ribbon_walk(const vyr_spawn_frame_s& job, const vyr_ribbon_emitter_state_s* ribbon, ribbon_walk_s* walk) {
    vyr_stage_s* stage = job.stage;
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    walk->ribbon = ribbon;
    walk->bucket = vyr__find_ribbon_bucket(stage, ribbon->bucket_key);
    walk->list = &ribbon->ribbon_lists[stage->active_list & 1u];
    walk->path = ribbon->descriptor ? vyr__get_path(ribbon->descriptor) : nullptr;
    walk->rows = walk->bucket ? (const vyr_ribbon_row_s*)ribbon_array(walk->bucket, VYR_RIBBON_ARRAY_ROWS) : nullptr;
    if (!walk->list->size || !walk->rows || !vyr__path_is_usable(walk->path)) return false;
    walk->path_parameters = (float*)ribbon_array(walk->bucket, VYR_RIBBON_ARRAY_PATH_PARAMETER);
    const vyr_effect_state_s* effect = entry->effect_slot < stage->effect_states.size ? &stage->effect_states.data[entry->effect_slot] : nullptr;
    const bool takes_locations = effect && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS);
    walk->ribbon_space = (ribbon->common.state_flags & VYR_STATE_RELATIVE_POSITION) && !takes_locations;
    walk->relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    walk->grid = (emitter.common.state_flags & VYR_STATE_SPAWN_ON_GRID) != 0;
    walk->clockwise = (emitter.common.state_flags & VYR_STATE_GRID_SPAWN_CLOCKWISE) != 0;
    walk->tilt = vyr__spawn_path_gradient(entry, emitter);
    const vyr_graph_list_s* graphs = ribbon->library ? vyr__get_library_graph_list(ribbon->library, ribbon->common.graph_list) : nullptr;
    walk->scale_graph =
        graphs && vyr_ribbon_graph_overtime_overall_scale < graphs->graphs.size ? &graphs->graphs.data[vyr_ribbon_graph_overtime_overall_scale] : nullptr;
    walk->g = entry->overall_scale;
    walk->segments = (float)(walk->path->path_node_count - 3);
    walk->last_segment = walk->path->path_node_count - 4;
    return true;
}

// Where along the path a particle sits: its ribbon's progress on a grid (kept for the ribbon's
// riders), else drawn; the far end of the path is the end of its last segment.
void ribbon_path_place(const ribbon_walk_s& walk, uint32_t slot, float f_life, vyr_random_s* random, uint32_t* segment, float* fraction) {
    float d;
    if (walk.grid) {
        d = walk.clockwise ? f_life * walk.segments : walk.segments - f_life * walk.segments;
        // Riders of one ribbon emitter spawn in parallel jobs and may write the same word.
        if (walk.path_parameters) __atomic_store_n((uint32_t*)&walk.path_parameters[slot], vyr__float_bits(d), __ATOMIC_RELAXED);
    } else {
        const float r1 = vyr_GenerateRandom(random);
        const float r2 = vyr_GenerateRandom(random);
        d = truncf(r1 * walk.segments) + r2;
    }
    uint32_t i = d > 0.0f ? (uint32_t)d : 0u;
    float f = d > 0.0f ? d - (float)i : 0.0f;
    if (i > walk.last_segment) {
        i = walk.last_segment;
        f = 1.0f;
    }
    *segment = i;
    *fraction = f;
}

// The particle's position from its point `c` on the ribbon's path, turned by the ribbon row's
// orientation `q` about its base, scaled by `z`: in the ribbon's space (moved along with it between
// its last two places at the particle's time t when the particles are not relative), or in the world.
vyr_vec3_t ribbon_particle_position(const ribbon_walk_s& walk, const vyr_ribbon_row_s& r, vyr_quaternion_t q, vyr_vec3_t c, float z, double t) {
    const vyr_vec3_t base = {r.position[0], r.position[1], r.position[2]};
    if (walk.ribbon_space && walk.relative) return vyr__scale_vec3(vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, c)), z);
    if (walk.ribbon_space) {
        const float s = (float)t;
        const vyr_vec3_t from = walk.ribbon->captured_position;
        const vyr_vec3_t to = walk.ribbon->world_position;
        const vyr_vec3_t at = {from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s, from.z + (to.z - from.z) * s};
        return vyr__add_vec3(at, vyr__scale_vec3(vyr__rotate_vector_quaternion(walk.ribbon->rotation, vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, c))), z));
    }
    return vyr__add_vec3(base, vyr__rotate_vector_quaternion(q, vyr__scale_vec3(c, z)));
}

// A Path Gradient direction: the path's tangent at the particle, tilted, turned with the ribbon and
// scattered in the half range.
uint32_t ribbon_gradient_direction(const ribbon_walk_s& walk, vyr_quaternion_t q, uint32_t i, float f, vyr_random_s* random) {
    const vyr_emitter_path_s* path = walk.path;
    const vyr_vec3_t tangent = vyr__catmull_rom_spline_gradient_3d_soa(path->nodes.x + i, path->nodes.y + i, path->nodes.z + i, f);
    vyr_vec3_t e = vyr__rotate_vector_quaternion(q, vyr__tilt_direction_relative_to_frame(tangent, walk.tilt.pitch, walk.tilt.yaw));
    if (walk.ribbon_space && !walk.relative) e = vyr__rotate_vector_quaternion(walk.ribbon->rotation, e);
    if (walk.tilt.half_range != 0.0f) e = vyr__random_vector_in_cone(random, e, walk.tilt.half_range);
    return vyr__pack10bit_unsigned(e);
}

} // namespace

void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    vyr_stage_s* stage = job.stage;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;

    // Without a link nothing spawns: rows the spawn step already reserved leave at the next ageing.
    const vyr_ribbon_emitter_state_s* ribbon = linked_ribbon_emitter(stage, emitter);
    if (!ribbon) {
        spawn_expired(job);
        entry->spawn_count = 0;
        return;
    }
    if (!job.count) return;
    ribbon_walk_s walk;
    if (!begin_ribbon_walk(job, ribbon, &walk)) {
        spawn_expired(job);
        return;
    }
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_ribbon);
    const vyr_emitter_path_s* path = walk.path;
    const uint32_t ribbons = walk.list->size;

    // From the first ribbon of this tick, one ribbon after another round the list.
    uint32_t k = vyr__first_ribbon_of_tick(stage, emitter);
    emitter.cursor[1] = (float)k;
    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < job.count; j++, t += entry->spawn_interval) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        const uint32_t slot = walk.list->data[k];
        emitter.ribbon_counter = (emitter.ribbon_counter + 1) % ribbons;
        k = emitter.ribbon_counter;
        if (!ribbon_slot_valid(walk.bucket, slot)) {
            particles->flags[row] |= VYR_PARTICLE_DEAD;
            particles->position_x[row] = particles->position_y[row] = particles->position_z[row] = 0.0f;
            particles->path_position[row] = 0.0f;
            continue;
        }
        const vyr_ribbon_row_s& r = walk.rows[slot];
        const float f_life = life_fraction(r);
        uint32_t i;
        float f;
        ribbon_path_place(walk, slot, f_life, &random, &i, &f);
        particles->path_position[row] = (float)i + f;

        vyr_vec3_t c;
        vyr__catmull_rom_spline_3d_soa(path->nodes.x, path->nodes.y, path->nodes.z, i, f, &c);
        const float z = (walk.scale_graph ? vyr__sample_graph(walk.scale_graph, f_life) : 1.0f) * walk.g;
        const uint64_t packed = packed_orientation(r);
        particles->orientation[row] = packed;
        const vyr_quaternion_t q = vyr__unpack16bit_quaternion_from_gpu(packed);
        const vyr_vec3_t p = ribbon_particle_position(walk, r, q, c, z, t);
        particles->position_x[row] = p.x;
        particles->position_y[row] = p.y;
        particles->position_z[row] = p.z;
        if (walk.tilt.on) particles->velocity_normal[row] = ribbon_gradient_direction(walk, q, i, f, &random);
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

// Path emission: new particles on an emitter's path, in the path instances of its path sets, or at
// the path's start for particles that travel along it.
//
// Sections:
//   [SECTION] Rotations        the turn of a path instance and the random path rotation
//   [SECTION] Placement        spline point, extrusion and size shared by both steps
//   [SECTION] Path step        particles on the path
//   [SECTION] Path start step  particles at the path's start
//
// A path needs four built nodes for one Catmull-Rom segment: an emitter whose path has fewer (or no
// path at all) spawns its particles already expired instead of reading past the node arrays.

#include <math.h>

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "maths/gpu_packing.h"
#include "spawn/emission_directions.h"
#include "spawn/path_emission.h"
#include "spawn/path_sets.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_frame.h"

bool vyr__path_is_usable(const vyr_emitter_path_s* path) {
    return path && path->path_node_count >= 4 && path->nodes.x && path->nodes.y && path->nodes.z &&
           path->path_node_count <= path->node_buffer.capacity;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Rotations
// ------------------------------------------------------------------------------------------------

vyr_quaternion_t vyr__path_turn(float yaw, float pitch) {
    const vyr_quaternion_t about_y = {cosf(yaw * 0.5f), 0.0f, sinf(yaw * 0.5f), 0.0f};
    const vyr_quaternion_t about_x = {cosf(pitch * 0.5f), sinf(pitch * 0.5f), 0.0f, 0.0f};
    return about_y * about_x;
}

vyr_quaternion_t vyr__get_path_rotation_3d(vyr_random_s* random, float range, float pitch, float yaw, bool yaw_only) {
    if (yaw_only) {
        const float theta = yaw + range * 0.5f - vyr_GenerateRandom(random) * range;
        return vyr__path_turn(theta, pitch);
    }
    const vyr_quaternion_t q = vyr__path_turn(yaw, pitch);
    if (range == 0.0f) return q;
    const float r1 = vyr_GenerateRandom(random);
    const float r2 = vyr_GenerateRandom(random);
    const float r3 = vyr_GenerateRandom(random);
    const float a = VYR_TWO_PI - VYR_TWO_PI * r1;
    const float b = VYR_TWO_PI - VYR_TWO_PI * r2;
    const float polar = acosf(1.0f - r3 * (1.0f - cosf(range * 0.5f)));
    return (vyr__path_turn(a, polar) * vyr__path_turn(b, 0.0f)) * q;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Placement
// ------------------------------------------------------------------------------------------------

namespace {

// What both steps sample once per job.
struct path_shape_s {
    const vyr_emitter_path_s* path;
    float arc_size;
    float arc_offset;
    float extrusion;
    uint32_t last_segment; // node count - 4: the first node of the path's last segment
    bool linear;
};

path_shape_s sample_shape(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, const vyr_emitter_path_s* path) {
    path_shape_s shape;
    shape.path = path;
    shape.arc_size = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_size, entry->emitter_age);
    shape.arc_offset = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_offset, entry->emitter_age);
    shape.extrusion = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_extrusion, entry->emitter_age);
    shape.last_segment = path->path_node_count - 4;
    shape.linear = path->path_extrusion_type == 1;
    return shape;
}

// Node index and fraction of path parameter u; a parameter at or past the path's end (a draw of
// exactly 1) is the end of the last segment.
void split_parameter(const path_shape_s& shape, float u, uint32_t* node, float* fraction) {
    if (!(u > 0.0f)) {
        *node = 0;
        *fraction = 0.0f;
        return;
    }
    const float whole = truncf(u);
    if (whole > (float)shape.last_segment) {
        *node = shape.last_segment;
        *fraction = 1.0f;
        return;
    }
    *node = (uint32_t)whole;
    *fraction = u - whole;
}

// The extruded point of spline point c with extrusion draw r, scaled by size (w, h, d); the tangent,
// when given, is turned and scaled the same way. Writes the particle's extrusion value.
vyr_vec3_t extrude(const path_shape_s& shape, vyr_vec3_t c, float r, const float* size, float* extrusion, vyr_vec3_t* tangent) {
    if (shape.linear) {
        const float e = shape.extrusion * 0.5f - r * shape.extrusion;
        *extrusion = e;
        if (tangent) *tangent = {tangent->x * size[0], tangent->y * size[1], tangent->z * size[2]};
        return {(c.x + e) * size[0], c.y * size[1], c.z * size[2]};
    }
    const float alpha = r * shape.arc_size + shape.arc_offset;
    *extrusion = alpha;
    const float ca = cosf(alpha), sa = sinf(alpha);
    if (tangent) {
        const vyr_vec3_t t = *tangent;
        *tangent = {(t.x * ca - t.z * sa) * size[0], t.y * size[1], (t.x * sa + t.z * ca) * size[2]};
    }
    return {(c.x * ca - c.z * sa) * size[0], c.y * size[1], (c.x * sa + c.z * ca) * size[2]};
}

// A particle that found no place: expired at once, left where its emitter is.
void spawn_expired(vyr_particle_soa_s* particles, uint32_t row, const vyr_particle_emitter_state_s& emitter) {
    particles->flags[row] |= VYR_PARTICLE_DEAD;
    const bool relative = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const vyr_vec3_t p = relative ? vyr_vec3_t{0.0f, 0.0f, 0.0f} : emitter.world_position;
    particles->position_x[row] = p.x;
    particles->position_y[row] = p.y;
    particles->position_z[row] = p.z;
    particles->path_position[row] = 0.0f;
    particles->path_extrusion[row] = 0.0f;
}

void count_expired(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t expired) {
    if (!expired || !entry->stage) return;
    vyr_gpu_particle_group_s* group = vyr__emitter_gpu_group(entry->stage, &emitter);
    if (group) group->expired_at_spawn += expired;
}

// The emitter's path when the job's new particles can walk it; otherwise they are born expired and
// counted, and null comes back (as it does when nothing spawns).
const vyr_emitter_path_s* usable_path_or_expire(const vyr_spawn_frame_s& job) {
    if (!job.count) return nullptr;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const vyr_emitter_path_s* path = emitter.descriptor ? vyr__get_path(emitter.descriptor) : nullptr;
    if (vyr__path_is_usable(path)) return path;
    for (uint32_t j = 0; j < job.count; j++) spawn_expired(job.particles, vyr__spawn_row(job.bank, job.entry, j), emitter);
    count_expired(job.entry, emitter, job.count);
    return nullptr;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Path step
// ------------------------------------------------------------------------------------------------

namespace {

// How the step picks a particle's place on the path.
struct path_walk_s {
    const vyr_emitter_path_s* path;
    uint32_t slots_per_set;
    uint32_t cycle_limit;   // 0: no limit
    float segments;         // node count - 3
    float step;             // 1 / grid rows
    bool rotating;          // the path has a rotation range: slots are path instances
    bool walk;              // grid points in order: slots carry their progress
    bool clockwise;
};

bool slot_valid(const path_walk_s& walk, const vyr_path_slot_s* slot) {
    return slot->instance != VYR_PATH_SLOT_NOT_STARTED && (walk.cycle_limit == 0 || slot->instance < walk.cycle_limit);
}

// A slot whose walk ran off the path's end starts its next cycle as the next instance.
bool next_cycle(const path_walk_s& walk, vyr_path_set_s* set, vyr_path_slot_s* slot, uint32_t slot_index) {
    const uint64_t next = (uint64_t)slot->instance + walk.slots_per_set;
    slot->instance = next < 0xFFFFFFFEull ? (uint32_t)next : 0xFFFFFFFEu;
    if (!slot_valid(walk, slot)) {
        if (set->active_count) set->active_count--;
        return false;
    }
    slot->rotation = vyr__pack16bit_quaternion_for_gpu(vyr__path_instance_rotation(walk.path, set->seed, slot_index, slot->instance));
    return true;
}

// The slot of the set that takes the next particle, moving the set's cursor and the slot's walk;
// null when no slot can take it. `progress` receives the walk's parameter (walks only).
vyr_path_slot_s* take_slot(const path_walk_s& walk, vyr_path_set_s* set, vyr_path_slot_s* slots, float* progress) {
    const uint32_t d = walk.slots_per_set;
    for (uint32_t tries = 0; tries < d; tries++) {
        const uint32_t k = set->cursor < d ? set->cursor : 0;
        set->cursor = k + 1 < d ? k + 1 : 0;
        vyr_path_slot_s* slot = &slots[k];
        if (!walk.walk) {
            if (slot_valid(walk, slot)) return slot;
            continue;
        }
        if (!slot_valid(walk, slot)) continue;
        if (walk.clockwise) {
            slot->progress += walk.step;
            if (!(slot->progress < walk.segments)) {
                slot->progress = 0.0f;
                if (walk.rotating && !next_cycle(walk, set, slot, k)) continue;
            }
        } else {
            slot->progress -= walk.step;
            if (!(slot->progress >= 0.0f)) {
                slot->progress = walk.segments - walk.step;
                if (walk.rotating && !next_cycle(walk, set, slot, k)) continue;
            }
        }
        *progress = slot->progress;
        return slot;
    }
    return nullptr;
}

// What the path step reads once per job: the walk, the sampled shape, the Path Gradient tilt and the
// emitter's switches.
struct path_step_s {
    path_walk_s walk;
    path_shape_s shape;
    vyr_path_gradient_s tilt;
    float rows;          // grid rows as a whole number
    bool relative;       // positions relative to the emitter
    bool grid_random;    // grid points drawn at random
    bool use_sets;       // particles take their parameter or turn from path sets
    bool location_sizes; // user spawn locations scale the emitter's size
};

path_step_s path_step(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, const vyr_emitter_path_s* path) {
    const uint32_t a = emitter.common.state_flags;
    const uint32_t profile = emitter.common.control_profile;
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    const bool grid = (a & VYR_STATE_SPAWN_ON_GRID) != 0;
    path_step_s step;
    step.relative = (a & VYR_STATE_RELATIVE_POSITION) != 0;
    step.grid_random = grid && (a & VYR_STATE_GRID_SPAWN_RANDOM);
    step.rows = (float)vyr__spawn_grid_count(shared ? shared->grid_rows : 1.0f);

    path_walk_s& walk = step.walk;
    walk.path = path;
    walk.rotating = (emitter.state_flags & vyr_state_path_rotation_range) != 0;
    walk.walk = grid && !step.grid_random;
    walk.clockwise = (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) != 0;
    walk.slots_per_set = emitter.path_slots_per_set;
    walk.cycle_limit = walk.rotating ? path->maximum_path_cycles : 0;
    walk.segments = (float)(path->path_node_count - 3);
    walk.step = 1.0f / step.rows;
    step.use_sets = walk.rotating || walk.walk;

    step.shape = sample_shape(entry, emitter, path);
    step.tilt = vyr__spawn_path_gradient(entry, emitter);
    step.location_sizes = entry->spawn_locations && (entry->spawn_locations->flags & VYR_LOCATION_SET_EMITTER_SIZED) &&
                          !(profile & vyr_profile_edge_traversal);
    return step;
}

// The path parameter of a new particle in run `run`: from its slot's walk, or drawn. `slot` receives
// the path-set slot it took (path sets only); false when the sets have no slot to give.
bool path_parameter(const path_step_s& step, vyr_particle_emitter_state_s& emitter, const vyr_user_spawn_run_s* run, vyr_random_s* random,
                    vyr_path_slot_s** slot, float* u) {
    const path_walk_s& walk = step.walk;
    *slot = nullptr;
    *u = 0.0f;
    bool walked = false;
    if (step.use_sets) {
        const uint32_t set_index = run ? run->location + 1 : 0;
        const uint32_t d = walk.slots_per_set;
        if (d && set_index < emitter.path_sets.size && ((uint64_t)set_index + 1) * d <= emitter.path_slots.size) {
            vyr_path_set_s* set = &emitter.path_sets.data[set_index];
            *slot = take_slot(walk, set, &emitter.path_slots.data[(size_t)set_index * d], u);
            walked = walk.walk;
        }
        if (!*slot) return false;
    }
    if (!walked) {
        const float r1 = vyr_GenerateRandom(random);
        const float r2 = vyr_GenerateRandom(random);
        const float node = truncf(r1 * walk.segments);
        *u = node + (step.grid_random ? truncf(r2 * step.rows) / step.rows : r2);
    }
    return true;
}

// The extruded point at path parameter `u`, sized by the emitter (and its user spawn location); the
// particle's path position and extrusion are written. `tangent` receives the path's turned tangent
// when the direction follows the path's gradient.
vyr_vec3_t point_on_path(const path_step_s& step, vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter,
                         const vyr_user_spawn_run_s* run, float u, vyr_random_s* random, vyr_particle_soa_s* particles, uint32_t row,
                         vyr_vec3_t* tangent) {
    const vyr_emitter_path_s* path = step.walk.path;
    uint32_t i;
    float f;
    split_parameter(step.shape, u, &i, &f);
    particles->path_position[row] = (float)i + f;

    vyr_vec3_t c;
    vyr__catmull_rom_spline_3d_soa(path->nodes.x, path->nodes.y, path->nodes.z, i, f, &c);
    *tangent = {0.0f, 0.0f, 0.0f};
    if (step.tilt.on) *tangent = vyr__catmull_rom_spline_gradient_3d_soa(path->nodes.x + i, path->nodes.y + i, path->nodes.z + i, f);

    float size[3] = {emitter.emitter_size[0], emitter.emitter_size[1], emitter.emitter_size[2]};
    if (step.location_sizes && run) {
        const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
        if (settings) {
            size[0] *= settings->width;
            size[1] *= settings->height;
            size[2] *= settings->depth;
        }
    }
    return extrude(step.shape, c, vyr_GenerateRandom(random), size, &particles->path_extrusion[row], step.tilt.on ? tangent : nullptr);
}

// Point `p` of new particle `j` in the world: turned by its path instance (whose packed turn the
// particle keeps as its orientation), then, unless relative, by the emitter's handle, rotation,
// scale and anchor. `turn` receives the path instance's turn.
vyr_vec3_t place_in_world(const path_step_s& step, vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter,
                          const vyr_path_slot_s* slot, uint32_t j, vyr_vec3_t p, vyr_particle_soa_s* particles, uint32_t row,
                          vyr_quaternion_t* turn) {
    *turn = {1.0f, 0.0f, 0.0f, 0.0f};
    if (step.walk.rotating) {
        particles->orientation[row] = slot->rotation;
        *turn = vyr__unpack16bit_quaternion_from_gpu(slot->rotation);
        p = vyr__rotate_vector_quaternion(*turn, p);
    }
    if (!step.relative) {
        // The anchor may move the entry on to the next run, which changes its rotation: read it after.
        const float t = (float)(entry->spawn_phase + (double)j * entry->spawn_interval);
        const vyr_vec3_t anchor = vyr__spawn_anchor(entry, emitter, j, t);
        const vyr_vec3_t turned = vyr__rotate_vector_quaternion(entry->rotation, {p.x + emitter.handle.x, p.y + emitter.handle.y, p.z + emitter.handle.z});
        const float g = entry->overall_scale;
        p = {turned.x * g + anchor.x, turned.y * g + anchor.y, turned.z * g + anchor.z};
    }
    return p;
}

// A Path Gradient direction: the tangent tilted by the emission angles, turned as the point was, and
// spread within the emission range.
void write_gradient_direction(const path_step_s& step, const vyr_particle_emitter_state_s& emitter, vyr_vec3_t tangent, vyr_quaternion_t turn,
                              vyr_random_s* random, vyr_particle_soa_s* particles, uint32_t row) {
    vyr_vec3_t e = vyr__tilt_direction_relative_to_frame(tangent, step.tilt.pitch, step.tilt.yaw);
    if (step.walk.rotating) e = vyr__rotate_vector_quaternion(turn, e);
    if (!step.relative) e = vyr__rotate_vector_quaternion(emitter.rotation, e);
    if (step.tilt.half_range != 0.0f) e = vyr__random_vector_in_cone(random, e, step.tilt.half_range);
    particles->velocity_normal[row] = vyr__pack10bit_unsigned(e);
}

} // namespace

void vyr__spawn_particle_path(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    const vyr_emitter_path_s* path = usable_path_or_expire(job);
    if (!path) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const path_step_s step = path_step(entry, emitter, path);

    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_path);
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    uint32_t expired = 0;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        vyr__next_spawn_run_particle(&runs);

        vyr_path_slot_s* slot;
        float u;
        if (!path_parameter(step, emitter, run, &random, &slot, &u)) {
            spawn_expired(particles, row, emitter);
            expired++;
            continue;
        }
        vyr_vec3_t tangent;
        const vyr_vec3_t on_path = point_on_path(step, entry, emitter, run, u, &random, particles, row, &tangent);
        vyr_quaternion_t turn;
        const vyr_vec3_t p = place_in_world(step, entry, emitter, slot, j, on_path, particles, row, &turn);
        particles->position_x[row] = p.x;
        particles->position_y[row] = p.y;
        particles->position_z[row] = p.z;
        if (step.tilt.on) write_gradient_direction(step, emitter, tangent, turn, &random, particles, row);
    }
    count_expired(entry, emitter, expired);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Path start step
// ------------------------------------------------------------------------------------------------

void vyr__spawn_particle_path_start(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    const vyr_emitter_path_s* path = usable_path_or_expire(job);
    if (!path) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;

    const path_shape_s shape = sample_shape(entry, emitter, path);
    const float scale_variation = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_variation_path_trajectory_scale, entry->emitter_age);
    const bool rotating = (emitter.state_flags & vyr_state_path_rotation_range) != 0;
    const bool stepped = rotating && path->rotation_steps.distribution != vyr_angle_distribution_random;
    const bool restart = (path->rotation_steps.flags & 0x1u) != 0;
    const bool yaw_only = (path->flags & VYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0;
    const float range = path->path_rotation_range;
    const float pitch = path->path_rotation_pitch;
    const float yaw = path->path_rotation_yaw;

    // Every particle starts at the path's first point (node 1); only its extrusion differs.
    vyr_vec3_t c;
    vyr__catmull_rom_spline_3d_soa(path->nodes.x, path->nodes.y, path->nodes.z, 0, 0.0f, &c);

    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_path);
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    vyr_angle_step_iterator_s steps;
    const vyr_user_spawn_run_s* stepped_run = vyr__spawn_run(&runs);
    if (stepped) {
        const uint32_t start = restart ? 0 : (stepped_run ? stepped_run->sequence_start : entry->sequence_start);
        vyr__begin_angle_steps(&steps, &path->rotation_steps, range, yaw, start, emitter.emitter_index);
    }
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        vyr__next_spawn_run_particle(&runs);
        if (stepped && run && run != stepped_run) {
            stepped_run = run;
            vyr__begin_angle_steps(&steps, &path->rotation_steps, range, yaw, restart ? 0 : run->sequence_start, emitter.emitter_index);
        }

        particles->base_velocity[row] = 1.0f + vyr_GenerateRandom(&random) * scale_variation;
        particles->path_position[row] = 0.0f;
        const vyr_vec3_t p = extrude(shape, c, vyr_GenerateRandom(&random), emitter.emitter_size, &particles->path_extrusion[row], nullptr);
        particles->position_x[row] = p.x;
        particles->position_y[row] = p.y;
        particles->position_z[row] = p.z;
        if (rotating) {
            const vyr_quaternion_t q = stepped ? vyr__path_turn(vyr__next_angle_step(&steps, &random), pitch)
                                               : vyr__get_path_rotation_3d(&random, range, pitch, yaw, yaw_only);
            particles->orientation[row] = vyr__pack16bit_quaternion_for_gpu(q);
        }
    }
}

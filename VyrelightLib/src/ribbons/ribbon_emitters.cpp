// The per-tick update of ribbon emitters, one job per ribbon bucket: each emitter is placed, works
// out how many ribbons it starts, keeps its motion history when its ribbons lag, has its path (and
// morph path) sampled into its bucket's cache, writes its GPU row and starts its ribbons under the
// stage-wide limits that the jobs of a tick share through atomic counters. Emitters of an effect
// that ended release their ribbons and are retired.
//
// Jobs of several buckets run at once, so whatever depends on their order is settled on the tick
// thread once the queue is complete (vyr__finish_ribbon_emitter_jobs, in bucket order): the uids of
// the ribbons started in the tick and the free-list places of retired emitters. A seeded run then
// gives the same rows with any number of workers, as long as no stage limit is reached: which
// bucket takes the last ribbon slots or segments depends on which job gets there first.
//
// [SECTION] Helpers
// [SECTION] Motion history
// [SECTION] Paths and shapes
// [SECTION] Starting ribbons
// [SECTION] Emitter update
// [SECTION] Bucket job

#include <float.h>
#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "ribbons/ribbon_simulation.h"
#include "spawn/path_emission.h"
#include "spawn/spawn_amounts.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_sequences.h"
#include "spawn/spawn_step.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kNoSpawn = VYR_RIBBON_STATE_DONE_SPAWNING | VYR_RIBBON_STATE_SOFT_EXPIRED;

const vyr_graph_s* list_graph(const vyr_graph_list_s* list, uint32_t index) {
    return list && index < list->graphs.size ? &list->graphs.data[index] : nullptr;
}

void pack_rotation(int16_t* out, vyr_quaternion_t q) {
    out[0] = (int16_t)(uint16_t)vyr__pack16bit_quaternion_field(q.x);
    out[1] = (int16_t)(uint16_t)vyr__pack16bit_quaternion_field(q.y);
    out[2] = (int16_t)(uint16_t)vyr__pack16bit_quaternion_field(q.z);
    out[3] = (int16_t)(uint16_t)vyr__pack16bit_quaternion_field(q.w);
}

// Atomic reserve against a maximum: true when `amount` more stay within it, else given back.
bool reserve_counter(uint32_t* counter, uint32_t amount, uint32_t maximum) {
    const uint64_t before = __atomic_fetch_add(counter, amount, __ATOMIC_ACQ_REL);
    if (before + amount <= maximum && before + amount >= before) return true;
    __atomic_fetch_sub(counter, amount, __ATOMIC_ACQ_REL);
    return false;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Motion history
// ------------------------------------------------------------------------------------------------

static vyr_motion_sample_s* vyr__history_sample(vyr_ribbon_emitter_state_s* state, uint32_t back) {
    return &state->history[(state->history_head + VYR_RIBBON_MOTION_HISTORY - back) % VYR_RIBBON_MOTION_HISTORY];
}

// Keeps the last places of the emitter, at most 20, spaced by at least a step and 1/15 of the lag
// window, and interpolates 16 evenly spaced places over the window from them.
static void vyr__update_motion_history(vyr_ribbon_emitter_state_s* state, float step_ms, float lag_time) {
    state->lag_clock += step_ms;
    state->lag_window = lag_time + step_ms;
    if (state->lag_clock > VYR_RIBBON_LAG_CLOCK_WRAP) {
        for (uint32_t i = 0; i < VYR_RIBBON_MOTION_HISTORY; i++) state->history[i].time -= state->lag_clock;
        state->lag_clock = 0.0f;
    }
    if (state->history_count == 0 || state->history_count > VYR_RIBBON_MOTION_HISTORY || state->history_head >= VYR_RIBBON_MOTION_HISTORY) {
        state->history_head = 0;
        state->history_count = 1;
    } else {
        const float spacing = step_ms > state->lag_window / 15.0f ? step_ms : state->lag_window / 15.0f;
        bool advance = state->history_count == 1;
        if (!advance) advance = vyr__history_sample(state, 0)->time - vyr__history_sample(state, 1)->time >= spacing;
        if (advance) {
            state->history_head = (state->history_head + 1) % VYR_RIBBON_MOTION_HISTORY;
            if (state->history_count < VYR_RIBBON_MOTION_HISTORY) state->history_count++;
        }
    }
    const vyr_quaternion_t q = state->rotation;
    *vyr__history_sample(state, 0) = {state->lag_clock, state->world_position, {q.w, q.x, q.y, q.z}};

    const float clock = state->lag_clock;
    uint32_t k = 0; // the newer sample of the pair, counted back from the newest
    for (uint32_t i = 0; i < VYR_RIBBON_LAG_SAMPLES; i++) {
        const float a = (float)i / 15.0f * state->lag_window;
        while (k + 1 < state->history_count && !(clock - vyr__history_sample(state, k + 1)->time > a)) k++;
        vyr_vec3_t position;
        float r[4];
        if (k + 1 < state->history_count) {
            const vyr_motion_sample_s* e0 = vyr__history_sample(state, k);
            const vyr_motion_sample_s* e1 = vyr__history_sample(state, k + 1);
            const float span = e0->time - e1->time;
            const float f = span > 0.0f ? (a - (clock - e0->time)) / span : 0.0f;
            position = vyr__add_vec3(e0->position, vyr__scale_vec3(vyr__sub_vec3(e1->position, e0->position), f));
            const float dot = e0->rotation[0] * e1->rotation[0] + e0->rotation[1] * e1->rotation[1] + e0->rotation[2] * e1->rotation[2] +
                              e0->rotation[3] * e1->rotation[3];
            const float sign = dot < 0.0f ? -1.0f : 1.0f;
            float length = 0.0f;
            for (uint32_t c = 0; c < 4; c++) {
                r[c] = e0->rotation[c] + (sign * e1->rotation[c] - e0->rotation[c]) * f;
                length += r[c] * r[c];
            }
            const float inverse = length > 0.0f ? 1.0f / sqrtf(length) : 0.0f;
            for (uint32_t c = 0; c < 4; c++) r[c] *= inverse;
        } else {
            const vyr_motion_sample_s* oldest = vyr__history_sample(state, state->history_count - 1);
            position = oldest->position;
            memcpy(r, oldest->rotation, sizeof(r));
        }
        state->lag_x[i] = position.x;
        state->lag_y[i] = position.y;
        state->lag_z[i] = position.z;
        pack_rotation(state->lag_rotations[i], {r[0], r[1], r[2], r[3]});
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Paths and shapes
// ------------------------------------------------------------------------------------------------

// Appends a run of n segments sampled from the path and caches it; returns its first segment. The
// 4-wide sampling writes n rounded up to 4; the run itself is n long.
static uint32_t vyr__append_path_run(vyr_ribbon_bucket_s* bucket, vyr_library_s* library, uint32_t path_index, uint64_t key, uint32_t n) {
    const uint32_t start = bucket->path_segments.size;
    const uint32_t padded = (n + 3u) & ~3u;
    bucket->path_segments.resize(start + padded);
    const vyr_emitter_path_s* path = library ? vyr__get_library_path(library, path_index) : nullptr;
    vyr__sample_path_into_segments(path, bucket->path_segments.data + start, n);
    bucket->path_segments.resize(start + n);
    bucket->path_cache.SetIndex(key, start);
    return start;
}

// Makes sure the emitter's path run (and morph run when it morphs) is in the bucket: cached, or
// sampled under the stage's path segment counter. False when the path has no run.
static bool vyr__ensure_path_runs(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, vyr_ribbon_emitter_state_s* state) {
    const bool morphs = (state->ribbon_flags & VYR_RIBBON_PATH_MORPH) && state->common.second_path != VYR_NONE;
    if (!morphs) state->morph_segment_start = VYR_NONE;
    if (state->path_segment_start != VYR_NONE && (!morphs || state->morph_segment_start != VYR_NONE)) return true;
    const uint32_t samples = state->samples_per_segment;
    const uint64_t path_key = vyr__ribbon_path_cache_key(state->library, state->common.path, samples);
    const uint64_t morph_key = morphs ? vyr__ribbon_path_cache_key(state->library, state->common.second_path, samples) : 0u;
    if (state->path_segment_start == VYR_NONE) state->path_segment_start = vyr__cached_ribbon_path_run(bucket, path_key);
    if (morphs && state->morph_segment_start == VYR_NONE) state->morph_segment_start = vyr__cached_ribbon_path_run(bucket, morph_key);

    const bool path_missing = state->path_segment_start == VYR_NONE;
    const bool morph_missing = morphs && state->morph_segment_start == VYR_NONE;
    if (path_missing || morph_missing) {
        const uint32_t n = state->path_segment_count;
        const uint32_t runs = (path_missing ? 1u : 0u) + (morph_missing ? 1u : 0u);
        // A run must start where the 24-bit segment word of a row can name it.
        const bool addressable = (uint64_t)bucket->path_segments.size + (uint64_t)runs * n < VYR_RIBBON_ROW_SEGMENT_MASK;
        if (!addressable || !reserve_counter(&stage->ribbon_job_counters[VYR_RIBBON_COUNTER_PATH_SEGMENTS], runs * n, stage->info.max_ribbon_segments)) {
            state->path_segment_start = VYR_NONE;
            state->morph_segment_start = VYR_NONE;
            return false;
        }
        if (path_missing) {
            state->path_segment_start = vyr__append_path_run(bucket, state->library, state->common.path, path_key, n);
            bucket->buffer_info.ribbon_index_count = 12u * state->segment_count;
        }
        if (morph_missing) state->morph_segment_start = vyr__append_path_run(bucket, state->library, state->common.second_path, morph_key, n);
    }
    return state->path_segment_start != VYR_NONE;
}

// Where one new ribbon starts within the emitter's shape, and the shape's surface normal there.
static void vyr__ribbon_shape_point(uint32_t type, vyr_vec3_t size, bool fill, float arc_size, float arc_offset, vyr_random_s* random,
                                    vyr_vec3_t* offset, vyr_vec3_t* normal) {
    const float hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
    *offset = {0.0f, 0.0f, 0.0f};
    *normal = {0.0f, 0.0f, 0.0f};
    if (type == vyr_emission_area) {
        const float rx = vyr_GenerateRandom(random), ry = vyr_GenerateRandom(random), rz = vyr_GenerateRandom(random);
        *offset = {hx - rx * 2.0f * hx, hy - ry * 2.0f * hy, hz - rz * 2.0f * hz};
    } else if (type == vyr_emission_ellipse) {
        const float a0 = vyr__clamp_or_zero(arc_offset, 0.0f, VYR_PI);
        const float a1 = vyr__clamp_or_zero(a0 + arc_size, 0.0f, VYR_PI);
        const float u = cosf(a0) - vyr_GenerateRandom(random) * (cosf(a0) - cosf(a1));
        const float q = 1.0f - u * u;
        const float s = q > 0.0f ? sqrtf(q) : 0.0f;
        const float phi = vyr_GenerateRandom(random) * VYR_TWO_PI;
        const float rho = fill ? cbrtf(vyr_GenerateRandom(random)) : 1.0f;
        *offset = {rho * hx * s * cosf(phi), rho * hy * u, rho * hz * s * sinf(phi)};
        *normal = {hy * hz * s * cosf(phi), hx * hz * u, hx * hy * s * sinf(phi)};
    } else if (type == vyr_emission_cylinder) {
        const float angle = arc_offset + vyr_GenerateRandom(random) * arc_size;
        const float rho = fill ? sqrtf(vyr_GenerateRandom(random)) : 1.0f;
        *offset = {hx * cosf(angle) * rho, vyr_GenerateRandom(random) * size.y, -hz * sinf(angle) * rho};
        *normal = {hz * cosf(angle), 0.0f, -hx * sinf(angle)};
    }
}

// The turn that takes +y to the unit direction n, in the library's rotation convention; a half
// turn about x for a direction along -y.
vyr_quaternion_t vyr__turn_up_to(vyr_vec3_t n) {
    if (n.y < -0.9999f) return {0.0f, 1.0f, 0.0f, 0.0f};
    // The textbook turn is (1 + n.y, n.z, 0, -n.x) normalised; the library rotates by the conjugate.
    const float w = 1.0f + n.y;
    const float length = sqrtf(w * w + n.z * n.z + n.x * n.x);
    return {w / length, -n.z / length, 0.0f, n.x / length};
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Starting ribbons
// ------------------------------------------------------------------------------------------------

// What stays the same for every ribbon an emitter starts in one tick.
struct vyr_ribbon_start_s {
    vyr_stage_s* stage;
    vyr_ribbon_bucket_s* bucket;
    vyr_ribbon_emitter_state_s* state;
    vyr_ribbon_work_entry_s* entry;
    const vyr_emitter_path_s* path;
    const vyr_shared_emitter_properties_s* shared;
    uint32_t list;                     // the active list
    uint32_t emitter_row;
    uint32_t ramp;                     // colour-ramp assignment of the ribbon graphs
    uint32_t scale_half;
    float base_life, variation_life, base_width, variation_width;
    float global_life, global_width, global_splatter;
    float splatter, arc_size, arc_offset;
    uint32_t first_run;                // first of the emitter's user spawn runs in the bucket
};

// A free slot of the bucket, or a new one under the stage's ribbon and segment limits; VYR_NONE when
// a limit is reached (the counters are as they were).
static uint32_t vyr__take_ribbon_slot(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, uint32_t segment_count, uint32_t path_start) {
    if (bucket->free_ribbons.size) {
        bucket->live_ribbons++;
        return bucket->free_ribbons.data[--bucket->free_ribbons.size];
    }
    uint32_t* counters = stage->ribbon_job_counters;
    if (!reserve_counter(&counters[VYR_RIBBON_COUNTER_RIBBONS], 1, stage->info.max_ribbons)) return VYR_NONE;
    if (!reserve_counter(&counters[VYR_RIBBON_COUNTER_SEGMENTS], segment_count, stage->info.max_ribbon_segments)) {
        __atomic_fetch_sub(&counters[VYR_RIBBON_COUNTER_RIBBONS], 1u, __ATOMIC_ACQ_REL);
        return VYR_NONE;
    }
    vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
    if (buffer->size >= buffer->capacity && !vyr__grow_soa_arrays(buffer, buffer->capacity, buffer->size + 1, true, false)) {
        __atomic_fetch_sub(&counters[VYR_RIBBON_COUNTER_SEGMENTS], segment_count, __ATOMIC_ACQ_REL);
        __atomic_fetch_sub(&counters[VYR_RIBBON_COUNTER_RIBBONS], 1u, __ATOMIC_ACQ_REL);
        return VYR_NONE;
    }
    const uint32_t slot = buffer->size++;
    vyr__ribbon_array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[slot].segment = path_start & VYR_RIBBON_ROW_SEGMENT_MASK;
    bucket->live_ribbons++;
    return slot;
}

// The next path-rotation angle of the emitter (per user spawn location when it has some).
struct vyr_ribbon_angles_s {
    bool stepped;
    uint32_t location;                 // location whose walk is running; VYR_NONE for the emitter's own
    vyr_angle_step_iterator_s walk;
};

static void vyr__begin_ribbon_angles(vyr_ribbon_angles_s* angles, const vyr_ribbon_start_s* start, uint32_t location) {
    const vyr_emitter_path_s* path = start->path;
    vyr_ribbon_emitter_state_s* state = start->state;
    const bool restart = (path->rotation_steps.flags & 0x1u) != 0;
    uint32_t from = restart ? 0u : state->angle_step;
    if (location != VYR_NONE) {
        const vyr_user_spawn_locations_s* set = start->entry->spawn_locations;
        const uint32_t id = location < set->locations.size ? ((location & VYR_LOCATION_INDEX_MASK) | set->locations.data[location].generation << 20) : location;
        vyr_vector_t<vyr_location_angle_step_s>* steps = &state->location_angle_steps;
        if (location >= steps->size) {
            const uint32_t old = steps->size;
            steps->resize(location + 1);
            for (uint32_t i = old; i < steps->size; i++) steps->data[i] = {VYR_NONE, 0};
        }
        vyr_location_angle_step_s* pair = &steps->data[location];
        if (pair->location_id != id) *pair = {id, 0};
        from = restart ? 0u : pair->step;
    }
    angles->location = location;
    vyr__begin_angle_steps(&angles->walk, &path->rotation_steps, path->path_rotation_range, path->path_rotation_yaw, from, state->index_in_effect);
}

static void vyr__save_ribbon_angles(const vyr_ribbon_angles_s* angles, vyr_ribbon_emitter_state_s* state) {
    if (!angles->stepped) return;
    if (angles->location == VYR_NONE) state->angle_step = angles->walk.counter;
    else if (angles->location < state->location_angle_steps.size) state->location_angle_steps.data[angles->location].step = angles->walk.counter;
}

// What a new ribbon takes from its user spawn location (none: the emitter's own place and scale).
struct vyr_ribbon_place_s {
    const vyr_user_spawn_location_s* location;  // null without one
    float size_factor, life_factor, splatter_factor;
    vyr_vec3_t axis_scale;                      // the location's emitter size
    vyr_quaternion_t turn;                      // the emitter's rotation, turned by the location's
};

static vyr_ribbon_place_s vyr__ribbon_place(const vyr_ribbon_start_s* start, const vyr_user_spawn_location_s* location,
                                            const vyr_user_spawn_location_settings_s* settings) {
    const vyr_user_spawn_locations_s* set = start->entry->spawn_locations;
    vyr_ribbon_place_s place;
    place.location = location;
    place.size_factor = settings ? settings->particle_width : 1.0f;
    place.life_factor = settings ? settings->life : 1.0f;
    place.splatter_factor = settings ? settings->splatter : 1.0f;
    place.axis_scale = {1.0f, 1.0f, 1.0f};
    if (location && (location->flags & VYR_LOCATION_EMITTER_SIZED) && (set->flags & VYR_LOCATION_SET_EMITTER_SIZED)) {
        const uint32_t g = (uint32_t)(location - set->locations.data);
        if (g < set->settings.size) place.axis_scale = {set->settings.data[g].width, set->settings.data[g].height, set->settings.data[g].depth};
    }
    place.turn = start->state->rotation;
    if (location && (set->flags & VYR_LOCATION_SET_ROTATED) && location->rotation != VYR_PACKED_IDENTITY_ROTATION) {
        place.turn = vyr__unpack_location_rotation(location->rotation) * start->state->rotation;
    }
    return place;
}

// Where a new ribbon starts: its location or the emitter, a point of the emission shape (its normal
// into `normal`) and the splatter.
static vyr_vec3_t vyr__ribbon_start_position(const vyr_ribbon_start_s* start, const vyr_ribbon_place_s& place, vyr_random_s* random, vyr_vec3_t* normal) {
    const vyr_ribbon_emitter_state_s* state = start->state;
    const uint32_t flags = state->common.state_flags;
    const bool relative = (flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const uint32_t type = start->shared ? start->shared->emission_type : vyr_emission_point;
    const vyr_vec3_t size = state->emitter_size;
    const bool shaped = type != vyr_emission_point && (size.x != 0.0f || size.y != 0.0f || size.z != 0.0f);
    const float scale = start->entry->overall_scale;
    vyr_vec3_t position = relative ? vyr_vec3_t{0.0f, 0.0f, 0.0f} : state->world_position;
    if (place.location) position = place.location->position;
    *normal = {0.0f, 0.0f, 0.0f};
    if (shaped) {
        vyr_vec3_t offset;
        vyr__ribbon_shape_point(type, size, (flags & VYR_STATE_FILL_AREA) != 0, start->arc_size, start->arc_offset, random, &offset, normal);
        offset = {offset.x * place.axis_scale.x * scale, offset.y * place.axis_scale.y * scale, offset.z * place.axis_scale.z * scale};
        position = vyr__add_vec3(position, relative ? offset : vyr__rotate_vector_quaternion(place.turn, offset));
    }
    const float splatter = start->splatter * start->global_splatter;
    if (splatter != 0.0f && isfinite(splatter)) {
        vyr_vec3_t p;
        uint32_t tries = 0;
        do {
            p = {vyr_RandomRangeFromTo(random, -splatter, splatter), vyr_RandomRangeFromTo(random, -splatter, splatter),
                 vyr_RandomRangeFromTo(random, -splatter, splatter)};
        } while (p.x * p.x + p.y * p.y + p.z * p.z > splatter * splatter && ++tries < 64);
        position = vyr__add_vec3(position, vyr__scale_vec3(p, place.splatter_factor));
    }
    return position;
}

// How a new ribbon is turned: by its path's rotation (stepped or drawn), to the surface normal when
// asked, then with the emitter unless relative.
static vyr_quaternion_t vyr__ribbon_start_orientation(const vyr_ribbon_start_s* start, const vyr_ribbon_place_s& place, vyr_ribbon_angles_s* angles,
                                                      vyr_vec3_t normal, vyr_random_s* random) {
    const vyr_emitter_path_s* path = start->path;
    vyr_quaternion_t q = {1.0f, 0.0f, 0.0f, 0.0f};
    if (angles->stepped) q = vyr__path_turn(vyr__next_angle_step(&angles->walk, random), path->path_rotation_pitch);
    else if (path) q = vyr__get_path_rotation_3d(random, path->path_rotation_range, path->path_rotation_pitch, path->path_rotation_yaw,
                                                (path->flags & VYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0);
    if ((start->state->ribbon_flags & VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL) && (normal.x != 0.0f || normal.y != 0.0f || normal.z != 0.0f)) {
        q = q * vyr__turn_up_to(vyr__normalize_vec3(normal));
    }
    if (!(start->state->common.state_flags & VYR_STATE_RELATIVE_POSITION)) q = q * place.turn;
    return q;
}

// The new ribbon's row and per-ribbon arrays in its slot: start frame, width and life drawn (with the
// location's factors), age 0, and repeats and uid afresh.
static void vyr__write_started_ribbon(const vyr_ribbon_start_s* start, const vyr_ribbon_place_s& place, uint32_t slot, vyr_vec3_t position,
                                      vyr_quaternion_t q, vyr_random_s* random) {
    vyr_ribbon_bucket_s* bucket = start->bucket;
    const vyr_ribbon_emitter_state_s* state = start->state;
    const uint32_t flags = state->common.state_flags;
    const bool relative = (flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const uint32_t path_start = state->path_segment_start;
    const vyr_image_data_s* image = state->common.image;
    const bool random_start = (flags & VYR_STATE_IMAGE_RANDOM_START_FRAME) && image && image->frame_count > 1.0f;
    const float fixed_start = start->shared ? start->shared->image_start_frame : 0.0f;
    const float start_frame = random_start ? vyr_GenerateRandom(random) * image->frame_count : fixed_start;
    const float width = (vyr_GenerateRandom(random) * start->variation_width + start->base_width * start->global_width) * place.size_factor;
    const float life = (vyr_GenerateRandom(random) * start->variation_life + start->base_life) * start->global_life * place.life_factor;
    vyr_ribbon_row_s* row = &vyr__ribbon_array<vyr_ribbon_row_s>(bucket, VYR_RIBBON_ARRAY_ROWS)[slot];
    row->position[0] = position.x;
    row->position[1] = position.y;
    row->position[2] = position.z;
    row->life = (uint32_t)vyr__float_to_half(width) << 16;
    pack_rotation(row->orientation, q);
    row->segment = (path_start & VYR_RIBBON_ROW_SEGMENT_MASK) | VYR_RIBBON_ROW_ALIVE | (relative ? VYR_RIBBON_ROW_RELATIVE : 0u);
    row->uid_emitter = start->emitter_row & 0xFFFFu; // the uid comes once the tick's jobs are done
    const uint32_t frame_bits = start_frame > 0.0f ? (start_frame < 8191.0f ? (uint32_t)start_frame : 8191u) : 0u;
    row->image = (start->ramp << 24) | (start->ramp & 0x7FFF0000u) | frame_bits;
    memset(row->shading, 0, sizeof(row->shading));
    row->scale = start->scale_half;
    vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_AGE)[slot] = 0.0f;
    vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_IMAGE_FRAME)[slot] = start_frame;
    vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_LIFE)[slot] = life > 1.0f ? life : 1.0f;
    vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_RANDOM)[slot] = vyr_GenerateRandom(random);
    vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_PATH_PARAMETER)[slot] = 0.0f;
    vyr__ribbon_array<uint32_t>(bucket, VYR_RIBBON_ARRAY_REPEAT_COUNT)[slot] = 0; // a reused slot starts its repeats afresh
    vyr__ribbon_array<uint32_t>(bucket, VYR_RIBBON_ARRAY_UID)[slot] = 0;
}

// Starts up to `count` ribbons, each in the run of its user spawn location when the entry has runs;
// returns how many started.
static uint32_t vyr__start_ribbons(vyr_ribbon_start_s* start, vyr_random_s* random, uint32_t count) {
    vyr_ribbon_bucket_s* bucket = start->bucket;
    vyr_ribbon_emitter_state_s* state = start->state;
    vyr_ribbon_work_entry_s* entry = start->entry;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    vyr_ribbon_angles_s angles = {};
    angles.stepped = start->path && start->path->rotation_steps.distribution != 0;
    if (angles.stepped) vyr__begin_ribbon_angles(&angles, start, VYR_NONE);

    uint32_t run_left = 0;
    uint32_t run = 0;
    uint32_t started = 0;
    for (; started < count; started++) {
        const vyr_user_spawn_location_s* location = nullptr;
        const vyr_user_spawn_location_settings_s* settings = nullptr;
        if (set && entry->run_count) {
            while (run_left == 0 && run < entry->run_count) run_left = bucket->user_spawn_runs.data[start->first_run + run++].count;
            if (run_left == 0) break;
            run_left--;
            const uint32_t g = bucket->user_spawn_runs.data[start->first_run + run - 1].location;
            if (g < set->locations.size) location = &set->locations.data[g];
            if (g < set->settings.size && (set->locations.data[g].flags & VYR_LOCATION_PARTICLE_SCALED)) settings = &set->settings.data[g];
            if (angles.stepped && angles.location != g) {
                vyr__save_ribbon_angles(&angles, state);
                vyr__begin_ribbon_angles(&angles, start, g);
            }
        }
        const uint32_t slot = vyr__take_ribbon_slot(start->stage, bucket, state->segment_count, state->path_segment_start);
        if (slot == VYR_NONE) break;
        state->ribbon_lists[start->list].push_back(slot);
        const vyr_ribbon_place_s place = vyr__ribbon_place(start, location, settings);
        vyr_vec3_t normal;
        const vyr_vec3_t position = vyr__ribbon_start_position(start, place, random, &normal);
        const vyr_quaternion_t q = vyr__ribbon_start_orientation(start, place, &angles, normal, random);
        vyr__write_started_ribbon(start, place, slot, position, q, random);
        bucket->started_ribbons.push_back(slot);
        state->ribbon_count++;
    }
    vyr__save_ribbon_angles(&angles, state);
    return started;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Emitter update
// ------------------------------------------------------------------------------------------------

// The ribbons of this tick before the accumulator: step 10's available count. Writes the state's
// amount, decay timer and done flag, and the runs of user spawn locations.
static uint32_t vyr__available_ribbons(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, vyr_ribbon_emitter_state_s* state, vyr_ribbon_work_entry_s* entry,
                                       const vyr_effect_state_s* effect, const vyr_graph_list_s* graphs, const vyr_graph_s* global_amount,
                                       double amount, float global, vyr_random_s* random, uint32_t* first_run) {
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    const bool single = (state->common.state_flags & VYR_STATE_SINGLE) != 0;
    const float step_ms = (float)stage->frame_delta_ms;
    const bool decays = shared && single && shared->single_decay_amount != 0 && shared->single_decay_time > 0.0f;
    bool none = (state->state_flags & kNoSpawn) != 0;
    if (!none && entry->spawn_locations) {
        vyr_user_spawn_amount_source_s source = {};
        source.base_amount = list_graph(graphs, vyr_ribbon_graph_base_amount);
        source.variation_amount = list_graph(graphs, vyr_ribbon_graph_variation_amount);
        source.global_amount = global_amount;
        source.spawn_amount = shared ? (float)shared->spawn_amount : 0.0f;
        source.spawn_amount_variation = shared ? (float)shared->spawn_amount_variation : 0.0f;
        if (decays) {
            source.decay_amount = (float)shared->single_decay_amount;
            source.decay_time = shared->single_decay_time;
        }
        source.decay_shape = shared ? shared->single_decay_shape : 0.0f;
        source.frame_ms = step_ms;
        source.delay = state->common.delay_spawning;
        source.loop_length = state->common.loop_length;
        source.single = single ? 1 : 0;
        uint32_t count = 0;
        amount = vyr__user_spawn_location_runs(entry->spawn_locations, &bucket->user_spawn_runs, random, &source, first_run, &count);
        entry->run_count = count;
        if (!(amount > 0.0)) none = true;
    } else if (!none && (vyr__effect_flags(effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS)) {
        amount = 0.0;
    } else if (!none && decays) {
        if (state->single_elapsed >= shared->single_decay_time) {
            state->state_flags |= VYR_RIBBON_STATE_DONE_SPAWNING;
            amount = 0.0;
        } else {
            double a = state->single_elapsed == 0.0f ? amount : 0.0;
            const float n = global * (float)shared->single_decay_amount;
            if (n > 0.0f) {
                a += vyr__single_decay_spawn_amount(n, state->single_elapsed, state->single_elapsed + step_ms, shared->single_decay_time, shared->single_decay_shape);
            }
            state->single_elapsed += step_ms;
            amount = a;
        }
    }
    if (!single) amount *= stage->frame_delta_s;
    state->amount = amount;
    if (none) return 0;
    if (!(amount > 0.0)) return 0; // no ribbons, and no division by a non-positive amount
    const double interval = 1.0 / amount;
    if (state->age == 0.0 && amount < 1.0) {
        state->spawn_accumulator = 1.0;
        state->spawn_interval = interval;
        return 0;
    }
    return state->spawn_accumulator < 1.0 ? vyr__whole_count((1.0 - state->spawn_accumulator) / interval) + 1u : 0u;
}

// Step 14: the ribbons to start this tick from the accumulator.
static uint32_t vyr__ribbon_spawn_count(vyr_ribbon_emitter_state_s* state, uint32_t available) {
    const bool single = (state->common.state_flags & VYR_STATE_SINGLE) != 0;
    const double amount = state->amount;
    const double interval = amount > 0.0 ? 1.0 / amount : 0.0;
    if (interval != state->spawn_interval && !single) state->spawn_accumulator += interval - state->spawn_interval;
    state->spawn_interval = interval;
    if (state->spawn_accumulator >= 1.0) {
        state->spawn_accumulator -= 1.0;
        return 0;
    }
    // A single shot counts its amount as it is, but not once it is done or its effect soft-expired:
    // its amount then was never brought down to the tick's release.
    if (single) return (state->state_flags & kNoSpawn) ? 0u : vyr__whole_count(amount);
    if (interval == 0.0) {
        state->spawn_accumulator = 0.0;
        return 0;
    }
    const uint32_t count = vyr__whole_count(floor((1.0 - state->spawn_accumulator) / interval));
    if (count > available) {
        state->spawn_accumulator = 0.0;
        return available;
    }
    state->spawn_accumulator = state->spawn_accumulator + interval * count - 1.0;
    return count;
}

namespace {

// What the steps of one ribbon emitter's update share.
struct ribbon_tick_s {
    vyr_stage_s* stage;
    vyr_ribbon_bucket_s* bucket;
    vyr_ribbon_work_entry_s* entry;
    vyr_ribbon_emitter_state_s* state;
    vyr_effect_state_s* effect;
    vyr_library_s* library;
    const vyr_shared_emitter_properties_s* shared;       // null when the library lost the record
    const vyr_ribbon_emitter_properties_s* properties;   // likewise
    const vyr_graph_list_s* graphs;                     // the emitter's property graphs, may be null
    uint32_t list;                                      // the current list of the stage
    uint32_t type;                                      // emission type
    float step_ms;
    float age;                                          // the emitter's age, ms
    double clock;                                       // and in seconds
};

// The next list emptied and the entry reset for this tick, with the emitter's settings records.
void begin_ribbon_tick(ribbon_tick_s* t) {
    vyr_ribbon_emitter_state_s* state = t->state;
    vyr_ribbon_work_entry_s* entry = t->entry;
    vyr_library_s* library = t->library;
    state->ribbon_lists[t->list ^ 1u].clear();
    entry->shared_properties = library && state->common.shared_properties < library->shared_properties.size
                                   ? &library->shared_properties.data[state->common.shared_properties]
                                   : nullptr;
    entry->effect_slot = state->effect_slot;
    entry->current_run = 0;
    entry->run_count = 0;
    entry->spawned = 0;
    entry->spawn_count = 0;
    entry->spawn_locations = (vyr__effect_flags(t->effect) & VYR_EFFECT_HAS_SPAWN_LOCATIONS) ? t->effect->spawn_locations : nullptr;
    t->shared = entry->shared_properties;
    t->properties = library && state->common.emitter_properties < library->ribbon_properties.size
                        ? &library->ribbon_properties.data[state->common.emitter_properties]
                        : nullptr;
    state->age_seconds = state->age / 1000.0;
    t->age = (float)state->age;
    t->clock = state->age_seconds;
}

// The effect's flags, values and the emitter's graph list taken into the state and the entry.
void take_effect_values(ribbon_tick_s* t) {
    vyr_ribbon_emitter_state_s* state = t->state;
    vyr_effect_state_s* effect = t->effect;
    t->type = t->shared ? t->shared->emission_type : vyr_emission_point;
    state->state_flags |= vyr__effect_flags(effect) & (VYR_RIBBON_STATE_ATTACHED_TO_CAMERA | VYR_RIBBON_STATE_TELEPORT);
    if (t->type != vyr_emission_other_emitter) state->state_flags |= vyr__effect_flags(effect) & VYR_RIBBON_STATE_SOFT_EXPIRED;
    t->entry->effect_flags = effect->effect_flags;
    t->entry->global_values = effect->global_values;
    t->graphs = t->library ? vyr__get_library_graph_list(t->library, state->common.graph_list) : nullptr;
    t->entry->graph_list = (vyr_graph_list_s*)t->graphs;
}

// The emitter placed under its effect by its transform graphs (`transform`: roll, pitch, yaw and
// the translation), turned to face the camera once when asked; a teleport starts its motion anew.
void place_ribbon_emitter(ribbon_tick_s* t, const float transform[6]) {
    vyr_ribbon_emitter_state_s* state = t->state;
    const vyr_effect_state_s* effect = t->effect;
    const vyr_transform_state_s parent = {effect->world_position, effect->rotation, effect->overall_scale};
    const vyr_vec3_t translation = {transform[3], transform[4], transform[5]};
    if (state->state_flags & VYR_RIBBON_STATE_SOLVE_CAMERA_FACING) {
        vyr_vec3_t facing;
        if (vyr__solve_camera_facing_rotations(t->stage->camera_position, &parent, vyr__add_vec3(state->local_position, translation), &facing)) {
            state->local_rotation = facing;
            state->state_flags &= ~VYR_RIBBON_STATE_SOLVE_CAMERA_FACING;
        }
    }
    const vyr_vec3_t angles = {state->local_rotation.x + transform[1], state->local_rotation.y + transform[2], state->local_rotation.z + transform[0]};
    t->entry->overall_scale = 1.0f;
    vyr__transform_3d(angles, &t->entry->overall_scale, &state->world_position, state->local_position, translation, &state->rotation, &parent);
    if (state->state_flags & VYR_RIBBON_STATE_TELEPORT) {
        state->state_flags &= ~VYR_RIBBON_STATE_TELEPORT;
        state->captured_position = state->world_position;
    }
    state->bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
    state->bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// The emitter's size (none for Point emitters) and its handle.
void size_ribbon_emitter(ribbon_tick_s* t) {
    vyr_ribbon_emitter_state_s* state = t->state;
    const vyr_effect_state_s* effect = t->effect;
    if (t->type != vyr_emission_point) {
        state->emitter_size = {vyr__sample_list_graph(t->graphs, vyr_ribbon_graph_emitter_width, t->age, t->clock) * effect->emitter_size[0],
                               vyr__sample_list_graph(t->graphs, vyr_ribbon_graph_emitter_height, t->age, t->clock) * effect->emitter_size[1],
                               vyr__sample_list_graph(t->graphs, vyr_ribbon_graph_emitter_depth, t->age, t->clock) * effect->emitter_size[2]};
    } else {
        state->emitter_size = {0.0f, 0.0f, 0.0f};
    }
    const vyr_effect_descriptor_s* descriptor = state->descriptor;
    state->handle = (state->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) || !descriptor
                        ? vyr_vec3_t{0.0f, 0.0f, 0.0f}
                        : vyr_vec3_t{descriptor->emitter_handle_x, descriptor->emitter_handle_y, descriptor->emitter_handle_z};
}

// Ribbons the emitter asks for this tick, before the global amount: its base amount with variation,
// or a single shot's amount; one draw either way.
double ribbon_base_amount(const ribbon_tick_s* t, bool single, vyr_random_s* random) {
    if (!single) {
        double base = vyr__sample_list_graph(t->graphs, vyr_ribbon_graph_base_amount, t->age, t->clock);
        const float v = vyr__sample_list_graph(t->graphs, vyr_ribbon_graph_variation_amount, t->age, t->clock);
        const float r = vyr_GenerateRandom(random);
        if (v > 0.0f) base += v - r * (v - 1.0f);
        return base;
    }
    const float r = vyr_GenerateRandom(random);
    return t->shared ? (double)t->shared->spawn_amount + r * (double)t->shared->spawn_amount_variation : 0.0;
}

// The emitter's 416-byte GPU row: shape, positions, motion history (when lagging), noise, segment
// word and rotation. The motion history itself moves on first.
void write_ribbon_emitter_row(const ribbon_tick_s* t, vyr_ribbon_emitter_row_s* row) {
    vyr_ribbon_emitter_state_s* state = t->state;
    const vyr_ribbon_emitter_properties_s* properties = t->properties;
    const bool relative = (state->common.state_flags & VYR_STATE_RELATIVE_POSITION) != 0;
    const bool lag = relative && (state->ribbon_flags & VYR_RIBBON_LAG);
    if (lag) {
        vyr__update_motion_history(state, t->step_ms, properties ? properties->ribbon_lag_time : 0.0f);
    } else {
        state->lag_window = 0.0f;
    }
    if (!row) return;
    row->image_index = state->common.image ? state->common.image->image_index : 0u;
    const vyr_vec3_t zero = {0.0f, 0.0f, 0.0f};
    const vyr_vec3_t here = relative ? state->world_position : zero;
    const vyr_vec3_t before = relative ? state->captured_position : zero;
    memcpy(row->position, &here, sizeof(row->position));
    memcpy(row->previous_position, &before, sizeof(row->previous_position));
    if (lag) {
        row->lag_time = properties ? properties->ribbon_lag_time : 0.0f;
        row->lag_window = state->lag_window;
        memcpy(row->lag_x, state->lag_x, sizeof(row->lag_x));
        memcpy(row->lag_y, state->lag_y, sizeof(row->lag_y));
        memcpy(row->lag_z, state->lag_z, sizeof(row->lag_z));
        memcpy(row->lag_rotations, state->lag_rotations, sizeof(row->lag_rotations));
    } else {
        row->lag_time = 0.0f;
        row->lag_window = 0.0f;
        memset(row->lag_x, 0, sizeof(row->lag_x));
        memset(row->lag_y, 0, sizeof(row->lag_y));
        memset(row->lag_z, 0, sizeof(row->lag_z));
        memset(row->lag_rotations, 0, sizeof(row->lag_rotations));
    }
    if (properties) {
        row->noise[0] = properties->ribbon_noise_frequency;
        row->noise[1] = properties->ribbon_noise_speed;
        row->noise[2] = properties->ribbon_noise_phase_range;
        row->noise[3] = properties->ribbon_noise_lock_rate;
    }
    uint32_t word = state->path_segment_count & VYR_RIBBON_ROW_SEGMENT_MASK;
    if ((state->ribbon_flags & VYR_RIBBON_NOISE) && properties) {
        word |= (((properties->ribbon_noise_octaves << 4) | properties->ribbon_noise_algorithm) & 0xFFu) << 24;
    }
    row->segment_word = word;
    pack_rotation(row->rotation, state->rotation);
}

// The tick's spawn count into the entry, shared out over the user spawn runs when there are any.
uint32_t set_ribbon_spawn_count(const ribbon_tick_s* t, uint32_t available, uint32_t first_run, bool single) {
    vyr_ribbon_emitter_state_s* state = t->state;
    vyr_ribbon_work_entry_s* entry = t->entry;
    const uint32_t count = vyr__ribbon_spawn_count(state, available);
    entry->spawn_count = count;
    entry->accumulator = state->spawn_accumulator;
    entry->interval = state->spawn_interval;
    if (entry->spawn_locations && count && entry->run_count) {
        entry->run_count = vyr__share_user_spawn_runs(&t->bucket->user_spawn_runs, first_run, entry->run_count, count, single, &state->run_phase);
    } else {
        entry->run_count = 0;
    }
    return count;
}

// Ribbons start on static ribbon emitters that have not finished spawning; returns how many started.
uint32_t start_static_ribbons(const ribbon_tick_s* t, uint32_t count, uint32_t first_run, uint32_t emitter_row, vyr_random_s* random) {
    vyr_ribbon_emitter_state_s* state = t->state;
    if (!(state->ribbon_flags & VYR_RIBBON_STATIC) || (state->state_flags & VYR_RIBBON_STATE_DONE_SPAWNING)) return 0;
    const bool has_run = vyr__ensure_path_runs(t->stage, t->bucket, state);
    if (!has_run || !count) return 0;
    const vyr_graph_list_s* graphs = t->graphs;
    const float age = t->age;
    const double clock = t->clock;
    const float* global_values = t->effect->global_values;
    vyr_ribbon_start_s start = {};
    start.stage = t->stage;
    start.bucket = t->bucket;
    start.state = state;
    start.entry = t->entry;
    start.path = t->library ? vyr__get_library_path(t->library, state->common.path) : nullptr;
    start.shared = t->shared;
    start.list = t->list;
    start.emitter_row = emitter_row;
    start.ramp = graphs ? graphs->color_ramp_location : 0u;
    start.scale_half = vyr__float_to_half(t->entry->overall_scale);
    start.base_life = vyr__sample_list_graph(graphs, vyr_ribbon_graph_base_life, age, clock);
    start.variation_life = vyr__sample_list_graph(graphs, vyr_ribbon_graph_variation_life, age, clock);
    start.base_width = vyr__sample_list_graph(graphs, vyr_ribbon_graph_base_width, age, clock);
    start.variation_width = vyr__sample_list_graph(graphs, vyr_ribbon_graph_variation_width, age, clock);
    start.global_life = global_values[vyr_global_value_life];
    start.global_width = global_values[vyr_global_value_width];
    start.global_splatter = global_values[vyr_global_value_splatter];
    start.splatter = vyr__sample_list_graph(graphs, vyr_ribbon_graph_splatter, age, clock);
    start.arc_size = vyr__sample_list_graph(graphs, vyr_ribbon_graph_arc_size, age, clock);
    start.arc_offset = vyr__sample_list_graph(graphs, vyr_ribbon_graph_arc_offset, age, clock);
    start.first_run = first_run;
    return vyr__start_ribbons(&start, random, count);
}

// The end of the emitter's tick: a single shot without decay is done once it has started, the clock
// moves on (into the row too), and the effect lives on while the emitter has ribbons or a decay
// still to release.
void finish_ribbon_tick(const ribbon_tick_s* t, uint32_t count, bool single, vyr_ribbon_emitter_row_s* row) {
    vyr_ribbon_emitter_state_s* state = t->state;
    const vyr_shared_emitter_properties_s* shared = t->shared;
    if (single && count && !t->entry->spawn_locations && (!shared || shared->single_decay_amount == 0 || !(shared->single_decay_time > 0.0f))) {
        state->state_flags |= VYR_RIBBON_STATE_DONE_SPAWNING;
    }
    state->age = vyr__wrap_loop_age(state->age + t->step_ms, state->common.loop_length);
    if (row) {
        row->age = (float)state->age;
        row->morph_segment_start = state->morph_segment_start;
    }
    const bool releasing = state->single_elapsed > 0.0f && !(state->state_flags & kNoSpawn);
    if (state->ribbon_lists[t->list].size || releasing) __atomic_fetch_add(&t->effect->active_emitters, 1u, __ATOMIC_RELAXED);
}

} // namespace

void vyr__update_ribbon_emitter(uint32_t e, vyr_work_queue_s* queue, vyr_ribbon_work_entry_s* entry) {
    (void)queue;
    ribbon_tick_s t = {};
    t.stage = entry->stage;
    t.bucket = entry->bucket;
    t.entry = entry;
    t.state = &t.stage->ribbon_emitter_states.data[e];
    t.effect = &t.stage->effect_states.data[t.state->effect_slot];
    t.library = t.state->library;
    t.list = t.stage->active_list & 1u;
    t.step_ms = (float)t.stage->frame_delta_ms;
    vyr_ribbon_emitter_state_s* state = t.state;
    begin_ribbon_tick(&t);

    const vyr_graph_list_s* transform_graphs = t.library ? vyr__get_library_graph_list(t.library, state->common.transform_graph_list) : nullptr;
    float transform[6];
    for (uint32_t i = 0; i < 6; i++) transform[i] = vyr__sample_list_graph(transform_graphs, i, t.age, t.clock);
    state->captured_position = state->world_position;

    // A delayed emitter waits, keeping its effect alive, until the effect reaches its delay.
    if (t.effect->age < (double)state->common.delay_spawning && !entry->spawn_locations) {
        state->state_flags |= VYR_RIBBON_STATE_TELEPORT;
        __atomic_fetch_add(&t.effect->active_emitters, 1u, __ATOMIC_RELAXED);
        return;
    }

    take_effect_values(&t);
    place_ribbon_emitter(&t, transform);
    size_ribbon_emitter(&t);

    // The emitter's own random stream, then the amount it asks for and what the bucket has room for.
    vyr_AlterRandomSeedU32(&entry->random, state->index_in_effect + 25u);
    vyr_random_s* random = &entry->random;
    const bool single = (state->common.state_flags & VYR_STATE_SINGLE) != 0;
    const vyr_graph_list_s* effect_graphs = t.effect->library ? vyr__get_library_graph_list(t.effect->library, t.effect->graph_list_index) : nullptr;
    const vyr_graph_s* global_amount_graph = list_graph(effect_graphs, vyr_graph_global_amount);
    const float global_amount = global_amount_graph ? vyr__sample_multi_node_graph(global_amount_graph, (float)t.effect->age, t.effect->age_seconds) : 0.0f;
    const double amount = ribbon_base_amount(&t, single, random) * global_amount;
    uint32_t first_run = 0;
    const uint32_t available =
        vyr__available_ribbons(t.stage, t.bucket, state, entry, t.effect, t.graphs, global_amount_graph, amount, global_amount, random, &first_run);

    const uint32_t emitter_row = vyr__state_emitter_row(&state->common);
    vyr_ribbon_emitter_row_s* row = emitter_row < t.stage->ribbon_emitter_rows.size ? &t.stage->ribbon_emitter_rows.data[emitter_row] : nullptr;
    write_ribbon_emitter_row(&t, row);
    const uint32_t count = set_ribbon_spawn_count(&t, available, first_run, single);
    entry->spawned = start_static_ribbons(&t, count, first_run, emitter_row, random);
    finish_ribbon_tick(&t, count, single, row);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Bucket job
// ------------------------------------------------------------------------------------------------

// An emitter of a hard-expired effect: its ribbons are released and it waits in the bucket's retired
// list for the tick thread to give its rows back.
static void vyr__retire_ribbon_emitter(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, uint32_t e) {
    vyr__release_ribbon_emitter_ribbons(stage, bucket, &stage->ribbon_emitter_states.data[e]);
    bucket->retired_emitters.push_back(e);
}

void vyr__update_ribbon_bucket_emitters(vyr_work_queue_s* queue, void* data) {
    vyr_ribbon_work_entry_s* entry = (vyr_ribbon_work_entry_s*)data;
    vyr_stage_s* stage = entry->stage;
    vyr_ribbon_bucket_s* bucket = entry->bucket;
    const uint32_t c = stage->active_list & 1u;
    const bool warming_up = (vyr__stage_flags(stage) & VYR_STAGE_WARMING_UP) != 0;
    bucket->user_spawn_runs.clear();
    const vyr_vector_t<uint32_t>* emitters = &bucket->emitter_lists[c];
    for (uint32_t i = 0; i < emitters->size; i++) {
        const uint32_t e = emitters->data[i];
        if (e >= stage->ribbon_emitter_states.size) continue;
        vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[e];
        if (state->effect_slot >= stage->effect_states.size) continue;
        const uint32_t effect_flags = vyr__effect_flags(&stage->effect_states.data[state->effect_slot]);
        const bool expired = (effect_flags & VYR_EFFECT_HARD_EXPIRED) != 0;
        if (warming_up) {
            if (!(effect_flags & VYR_EFFECT_WARMING)) continue;
            if (expired) {
                state->state_flags |= VYR_RIBBON_STATE_RETIRED;
                continue;
            }
            vyr__update_ribbon_emitter(e, queue, entry);
            bucket->updated_emitters.push_back(e);
            continue;
        }
        if (expired) {
            vyr__retire_ribbon_emitter(stage, bucket, e);
            continue;
        }
        vyr__update_ribbon_emitter(e, queue, entry);
        bucket->emitter_lists[c ^ 1u].push_back(e);
        bucket->updated_emitters.push_back(e);
    }
}

void vyr__finish_ribbon_emitter_jobs(vyr_stage_s* stage) {
    bool retired = false;
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        if (bucket.started_ribbons.size && vyr__ribbon_buffer_readable(&bucket)) {
            vyr_ribbon_row_s* rows = vyr__ribbon_array<vyr_ribbon_row_s>(&bucket, VYR_RIBBON_ARRAY_ROWS);
            uint32_t* uids = vyr__ribbon_array<uint32_t>(&bucket, VYR_RIBBON_ARRAY_UID);
            for (uint32_t slot : bucket.started_ribbons) {
                if (slot >= bucket.ribbon_buffer.capacity) continue;
                const uint32_t uid = stage->ribbon_uid_counter++;
                uids[slot] = uid;
                rows[slot].uid_emitter = (uid << 16) | (rows[slot].uid_emitter & 0xFFFFu);
            }
        }
        bucket.started_ribbons.clear();
        retired |= bucket.retired_emitters.size != 0;
    }
    if (!retired) return;
    pthread_mutex_lock(&stage->slot_mutex);
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        for (uint32_t e : bucket.retired_emitters) {
            stage->free_ribbon_rows.push_back(vyr__state_emitter_row(&stage->ribbon_emitter_states.data[e].common));
            stage->free_ribbon_emitters.push_back(e);
        }
        bucket.retired_emitters.clear();
    }
    pthread_mutex_unlock(&stage->slot_mutex);
}

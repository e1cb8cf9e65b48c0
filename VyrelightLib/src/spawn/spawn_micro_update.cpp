// The spawn micro-update: splatter, emission direction, spawn impulse and ordering records of an
// entry's new particles. Two passes over the particles: the splatter pass, then the direction pass.
// Every draw comes from one private generator, in particle order.

#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "maths/lane_trig.h"
#include "ribbons/ribbon_spawning.h"
#include "simulation/position_update.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_micro_update.h"
#include "spawn/spawn_sequences.h"

#define VYR_GOLDEN_ANGLE 2.3999631f
#define VYR_PACKED_UP 0x1FFFF9FFu // (0, 1, 0) packed 10:10:10

namespace {

enum emission_layout : uint32_t { layout_fan = 0, layout_ring = 1, layout_cap = 2 };

// A point uniform in the ball of radius rho, from exactly three draws: a direction uniform on the
// sphere (its z cosine and its azimuth) and a distance whose cube is uniform.
vyr_vec3_t splatter_offset(float rho, vyr_random_s* random) {
    const float r1 = vyr_GenerateRandom(random);
    const float r2 = vyr_GenerateRandom(random);
    const float r3 = vyr_GenerateRandom(random);
    const float z = 1.0f - 2.0f * r1;
    const float sin_squared = 1.0f - z * z;
    const float s = sin_squared > 0.0f ? sqrtf(sin_squared) : 0.0f;
    float sp, cp;
    vyr__lane_sin_cos(VYR_TWO_PI * r2, &sp, &cp);
    const float r = rho * cbrtf(r3);
    return {r * s * cp, r * s * sp, r * z};
}

// Splatter of a job whose particles all share one radius (no ribbon width, no location splatter):
// splatter_offset four particles at a time, with the same bits, in particle order.
void splatter_particles_by_fours(const vyr_spawn_frame_s& job, float rho, float scale, vyr_random_s* shared_random) {
    vyr_random_s random = *shared_random;
    float* const xs = job.particles->position_x;
    float* const ys = job.particles->position_y;
    float* const zs = job.particles->position_z;
    const auto four = [&](uint32_t row, uint32_t) {
        __m128 r1, r2, r3;
        vyr__spawn_draw_triples_4(&random, &r1, &r2, &r3);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 z = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), r1));
        const __m128 sin_squared = _mm_sub_ps(one, _mm_mul_ps(z, z));
        const __m128 s = _mm_and_ps(_mm_sqrt_ps(_mm_max_ps(sin_squared, _mm_setzero_ps())), _mm_cmpgt_ps(sin_squared, _mm_setzero_ps()));
        __m128 sp, cp;
        vyr__wide_lane_sin_cos(_mm_mul_ps(_mm_set1_ps(VYR_TWO_PI), r2), &sp, &cp);
        alignas(16) float roots[4];
        _mm_store_ps(roots, r3);
        for (uint32_t k = 0; k < 4; k++) roots[k] = cbrtf(roots[k]);
        const __m128 r = _mm_mul_ps(_mm_set1_ps(rho), _mm_load_ps(roots));
        const __m128 rs = _mm_mul_ps(r, s);
        const __m128 m = _mm_set1_ps(scale);
        _mm_storeu_ps(xs + row, _mm_add_ps(_mm_loadu_ps(xs + row), _mm_mul_ps(_mm_mul_ps(rs, cp), m)));
        _mm_storeu_ps(ys + row, _mm_add_ps(_mm_loadu_ps(ys + row), _mm_mul_ps(_mm_mul_ps(rs, sp), m)));
        _mm_storeu_ps(zs + row, _mm_add_ps(_mm_loadu_ps(zs + row), _mm_mul_ps(_mm_mul_ps(r, z), m)));
    };
    const auto one = [&](uint32_t row, uint32_t) {
        const vyr_vec3_t o = splatter_offset(rho, &random);
        xs[row] += o.x * scale;
        ys[row] += o.y * scale;
        zs[row] += o.z * scale;
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, job.entry, job.count), four, one);
    *shared_random = random;
}

// Splatter: each new particle moved to a point uniform in the ball of the splatter radius (widened
// along a ribbon by its width, scaled by its location's splatter), in particle order, three draws
// each. Spawn on Ribbon emitters move their read cursor on by one a particle, splatter or not.
void splatter_particles(const vyr_spawn_frame_s& job, const vyr_spawn_emission_s& emission, vyr_random_s* random) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_stage_s* stage = job.stage;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const uint32_t type = entry->emission_type;
    if (emission.splatter == 0.0f && type != vyr_emission_spawn_on_ribbon) return;
    const vyr_graph_s* width_graph = nullptr;
    if (type == vyr_emission_spawn_on_ribbon && emitter.ribbon_source < stage->ribbon_emitter_states.size) {
        const vyr_ribbon_emitter_state_s& ribbon = stage->ribbon_emitter_states.data[emitter.ribbon_source];
        const vyr_graph_list_s* list = ribbon.library ? vyr__get_library_graph_list(ribbon.library, ribbon.common.graph_list) : nullptr;
        if (list && vyr_ribbon_graph_overlength_width < list->graphs.size) width_graph = &list->graphs.data[vyr_ribbon_graph_overlength_width];
    }
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    const bool location_splatter = set && (set->flags & VYR_LOCATION_SET_PARTICLE_SCALED);
    const float scale = (emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION) ? 1.0f : entry->overall_scale;
    if (type != vyr_emission_spawn_on_ribbon && !location_splatter) {
        splatter_particles_by_fours(job, emission.splatter * 1.0f, scale, random);
        return;
    }
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    for (uint32_t j = 0; j < job.count; j++) {
        float w = 1.0f;
        if (type == vyr_emission_spawn_on_ribbon) {
            if (width_graph) {
                const uint32_t segment = vyr__random_trunc_u32(emitter.cursor[0]);
                w = vyr__sample_graph(width_graph, vyr__ribbon_source_progress(stage, emitter, segment));
            }
            emitter.cursor[0] += 1.0f;
        }
        if (emission.splatter != 0.0f) {
            vyr_vec3_t o = splatter_offset(emission.splatter * w, random);
            if (location_splatter) {
                const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, vyr__spawn_run(&runs));
                if (settings) o = {o.x * settings->splatter, o.y * settings->splatter, o.z * settings->splatter};
            }
            const uint32_t row = vyr__spawn_row(job.bank, entry, j);
            particles->position_x[row] += o.x * scale;
            particles->position_y[row] += o.y * scale;
            particles->position_z[row] += o.z * scale;
        }
        vyr__next_spawn_run_particle(&runs);
    }
}

// What the direction pass decides once per job.
struct direction_pass_s {
    uint32_t direction;        // the emitter's emission direction
    bool stored;               // the placement stored the direction already (path gradient, area surface)
    bool point_case;           // Point and User emitters
    bool stepped;              // directions by angle steps
    uint32_t layout;           // of the steps: fan, ring or cap
    float half_range;
    float cap_band;            // the cap layout's band of cosines per division
    float step_arc;
    bool restart;              // the steps restart with every job
    bool local_mode;           // directions from the particle's offset in the emitter's frame
    bool location_sizes;       // surface directions stretched by the location's emitter size
    bool location_rotations;   // the emitter's frame turned by the location's rotation
    bool impulse;
    bool by_depth;             // ordering records keyed by depth (else by age)
    bool ordered;              // the entry writes ordering records
    float inverse_scale;
    vyr_emission_turn_s turn;
};

direction_pass_s prepare_directions(const vyr_spawn_frame_s& job, const vyr_spawn_emission_s& emission, vyr_emission_step_s* step) {
    const vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    const vyr_particle_emitter_properties_s* properties = entry->emitter_properties;
    const uint32_t type = entry->emission_type;
    const uint32_t a = emitter.common.state_flags;
    const vyr_user_spawn_locations_s* set = entry->spawn_locations;
    direction_pass_s d;
    d.direction = properties->emission_direction;
    d.stored = (d.direction == vyr_direction_path_gradient && (type == vyr_emission_path || type == vyr_emission_spawn_on_ribbon)) ||
               (d.direction == vyr_direction_surface && type == vyr_emission_area && !(a & VYR_STATE_FILL_AREA));
    d.point_case = type == vyr_emission_point || type == vyr_emission_user;
    const vyr_angle_steps_s& steps = properties->emission_steps;
    d.stepped = steps.distribution != vyr_angle_distribution_random && (d.point_case || d.direction == vyr_direction_specified);
    d.layout = (steps.flags & 0x4) ? layout_cap : ((steps.flags & 0x2) ? layout_ring : layout_fan);
    d.half_range = emission.range * 0.5f;
    *step = {};
    d.cap_band = 0.0f;
    if (d.layout == layout_ring) {
        step->ring = 1;
        step->polar_sine = sinf(d.half_range);
        step->polar_cosine = cosf(d.half_range);
    } else if (d.layout == layout_cap) {
        step->ring = 1;
        d.cap_band = steps.divisions > 1 ? (1.0f - cosf(d.half_range)) / (float)steps.divisions : 0.0f;
        step->jitter_cone = steps.jitter * 0.5f * sqrtf(VYR_TWO_PI * d.cap_band);
    }
    d.step_arc = d.layout == layout_fan ? emission.range : VYR_TWO_PI;
    d.restart = (steps.flags & 0x1) != 0;
    const bool relative = (a & VYR_STATE_RELATIVE_POSITION) != 0;
    d.local_mode = !d.point_case && !relative && !(emitter.common.control_profile & vyr_profile_edge_traversal) &&
                   (d.direction == vyr_direction_inwards || d.direction == vyr_direction_outwards || d.direction == vyr_direction_both_ways ||
                    d.direction == vyr_direction_surface);
    d.location_sizes = d.direction == vyr_direction_surface && set && (set->flags & VYR_LOCATION_SET_EMITTER_SIZED);
    d.location_rotations = set && (set->flags & VYR_LOCATION_SET_ROTATED);
    d.impulse = properties->spawn_impulse != 0.0f || properties->spawn_impulse_variation != 0.0f;
    d.by_depth = (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH) != 0;
    d.ordered = entry->depth_list && (d.by_depth || (entry->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE));
    const float g = entry->overall_scale;
    d.inverse_scale = g != 0.0f ? 1.0f / g : 0.0f;
    d.turn = vyr__emission_turn(emission.pitch, emission.yaw);
    return d;
}

// The next step angle (and, for the cap layout, its polar angle).
inline void next_step_angle(const direction_pass_s& d, vyr_angle_step_iterator_s* iterator, vyr_random_s* random, vyr_emission_step_s* step) {
    if (d.layout == layout_cap) {
        const uint32_t i = vyr__next_angle_step_index(iterator);
        const float c = 1.0f - ((float)i + 0.5f) * d.cap_band;
        const float s2 = 1.0f - c * c;
        step->polar_cosine = c;
        step->polar_sine = s2 > 0.0f ? sqrtf(s2) : 0.0f;
        step->angle = (float)i * VYR_GOLDEN_ANGLE;
    } else {
        step->angle = vyr__next_angle_step(iterator, random);
    }
}

// The position a direction is worked out from: the stored position with the emitter's handle, or in
// the local mode the particle's offset from its anchor (the run's location, or the emitter between
// its last two places at the particle's time t), unscaled and turned back out of `frame`.
inline vyr_vec3_t reference_position(const direction_pass_s& d, const vyr_spawn_frame_s& job, vyr_vec3_t stored_position,
                                     const vyr_user_spawn_run_s* run, const vyr_user_spawn_location_s* location, uint32_t run_index, double t,
                                     vyr_quaternion_t frame) {
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    if (!d.local_mode) return {stored_position.x + emitter.handle.x, stored_position.y + emitter.handle.y, stored_position.z + emitter.handle.z};
    vyr_vec3_t anchor;
    if (run && location) {
        const float f = run->count ? (float)run_index / (float)run->count : 0.0f;
        anchor = {location->position.x * (1.0f - f) + location->previous_position.x * f + run->offset.x,
                  location->position.y * (1.0f - f) + location->previous_position.y * f + run->offset.y,
                  location->position.z * (1.0f - f) + location->previous_position.z * f + run->offset.z};
    } else {
        const float s = (float)t;
        anchor = {emitter.world_position.x * s + emitter.previous_world_position.x * (1.0f - s),
                  emitter.world_position.y * s + emitter.previous_world_position.y * (1.0f - s),
                  emitter.world_position.z * s + emitter.previous_world_position.z * (1.0f - s)};
    }
    const vyr_vec3_t offset = {(stored_position.x - anchor.x) * d.inverse_scale, (stored_position.y - anchor.y) * d.inverse_scale,
                               (stored_position.z - anchor.z) * d.inverse_scale};
    return vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(frame), offset);
}

// The particle's packed direction: chosen by the emission type and direction mode, or (stored by the
// placement) turned by the emission pitch and yaw and scattered in the range.
inline void write_direction(const direction_pass_s& d, const vyr_spawn_frame_s& job, const vyr_spawn_emission_s& emission, uint32_t row,
                            vyr_vec3_t p, const vyr_user_spawn_run_s* run, const vyr_emission_step_s* step, vyr_random_s* random) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    const uint32_t type = entry->emission_type;
    if (!d.stored) {
        if (!d.point_case && (emitter.common.control_profile & vyr_profile_edge_traversal) && type == vyr_emission_line) {
            particles->velocity_normal[row] = VYR_PACKED_UP;
            return;
        }
        vyr_vec3_t f = {1.0f, 1.0f, 1.0f};
        if (d.location_sizes) {
            const vyr_user_spawn_location_settings_s* settings = vyr__spawn_run_settings(entry, run);
            if (settings) f = {settings->width, settings->height, settings->depth};
        }
        const vyr_vec3_t direction = vyr__get_emission_direction_3d(type, d.direction, random, &emitter, d.stepped ? step : nullptr, d.turn, emission.range, p, f);
        particles->velocity_normal[row] = vyr__pack10bit_unsigned(direction);
    } else if (d.direction == vyr_direction_surface) {
        vyr_vec3_t direction = vyr__orient_emission_direction(emitter, type, vyr__unpack10bit_unsigned(particles->velocity_normal[row]), d.turn, nullptr);
        if (emission.range != 0.0f) direction = vyr__random_vector_in_cone(random, direction, d.half_range);
        particles->velocity_normal[row] = vyr__pack10bit_unsigned(vyr__normalize_fast(direction));
    }
}

// The spawn impulse along the direction, from a hash of the uid so that it takes no draw.
inline void write_impulse(const direction_pass_s& d, const vyr_spawn_frame_s& job, uint32_t row) {
    vyr_particle_soa_s* particles = job.particles;
    if (!d.impulse) {
        particles->velocity_x[row] = 0.0f;
        particles->velocity_y[row] = 0.0f;
        particles->velocity_z[row] = 0.0f;
        return;
    }
    const vyr_particle_emitter_properties_s* properties = job.entry->emitter_properties;
    const float v = vyr__uid_signed_unit(particles->uid[row] ^ 0x2545F491u) * 2.0f;
    const float m = properties->spawn_impulse + v * properties->spawn_impulse_variation;
    const vyr_vec3_t direction = vyr__unpack10bit_unsigned(particles->velocity_normal[row]);
    particles->velocity_x[row] = direction.x * m;
    particles->velocity_y[row] = direction.y * m;
    particles->velocity_z[row] = direction.z * m;
}

// The particle's ordering record, in the row the spawn step reserved for particle j: its depth from
// the camera, or its age.
inline void write_ordering_record(const direction_pass_s& d, const vyr_spawn_frame_s& job, uint32_t j, uint32_t row, vyr_vec3_t stored_position) {
    vyr_spawn_work_entry_s* entry = job.entry;
    const uint32_t position = entry->depth_list_start + j;
    if (position >= entry->depth_list->size) return;
    vyr_particle_soa_s* particles = job.particles;
    float key = particles->age[row];
    if (d.by_depth) {
        const vyr_vec3_t camera = job.stage->camera_position;
        const float dx = stored_position.x - camera.x;
        const float dy = stored_position.y - camera.y;
        const float dz = stored_position.z - camera.z;
        key = dx * dx + dy * dy + dz * dz;
    }
    entry->depth_list->data[position] = {job.emitter->particle_bank << 20 | row, key};
    particles->depth_index[row] = position;
}

// Whether every direction of the job is scattered round one axis: the placement stored none, no
// steps turn it, and the base direction does not depend on the particle's place (Point and User
// emitters, Specified and Path Gradient directions of other shapes, except a line's edge traversal).
bool directions_round_one_axis(const direction_pass_s& d, const vyr_spawn_frame_s& job) {
    if (d.stored || d.stepped) return false;
    if (d.point_case) return true;
    const uint32_t type = job.entry->emission_type;
    if ((job.emitter->common.control_profile & vyr_profile_edge_traversal) && type == vyr_emission_line) return false;
    return d.direction == vyr_direction_specified || d.direction == vyr_direction_path_gradient;
}

// fmaf(c, 511, 511) of four clamped components (see vyr__fma511), truncated as vyr__pack10bit_field does.
inline __m128i wide_pack10bit_fields(__m128 c) {
    c = _mm_and_ps(c, _mm_cmpord_ps(c, c));
    c = _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128d scale = _mm_set1_pd(511.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), scale), scale);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), scale), scale);
    return _mm_cvttps_epi32(_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
}

// vyr__pack10bit_unsigned(vyr__normalize_fast(v)) of four vectors, lane by lane the same bits.
inline __m128i wide_pack_unit_direction(__m128 x, __m128 y, __m128 z) {
    const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 i = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srli_epi32(_mm_castps_si128(length2), 1)));
    const __m128 s = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), length2), i), i)), i);
    const __m128i px = wide_pack10bit_fields(_mm_mul_ps(x, s));
    const __m128i py = wide_pack10bit_fields(_mm_mul_ps(y, s));
    const __m128i pz = wide_pack10bit_fields(_mm_mul_ps(z, s));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(px, 20), _mm_slli_epi32(py, 10)), pz);
}

// The direction pass of a job whose directions all scatter round one axis (directions_round_one_axis):
// the axis is oriented once, and four particles at a time draw their two values each, in particle
// order, and take their directions, impulses and ordering records; particles left at the end of a
// span take the same steps one by one, with the same bits.
void direct_particles_round_one_axis(const vyr_spawn_frame_s& job, const vyr_spawn_emission_s& emission, const direction_pass_s& d,
                                     vyr_random_s* random) {
    vyr_spawn_work_entry_s* entry = job.entry;
    vyr_particle_soa_s* particles = job.particles;
    const vyr_vec3_t axis = vyr__orient_emission_direction(*job.emitter, entry->emission_type, {0.0f, 1.0f, 0.0f}, d.turn, nullptr);
    const float half_angle = emission.range * 0.5f;
    const bool scatter = half_angle != 0.0f;
    const vyr_cone_frame_s frame = vyr__cone_frame(axis);
    const float band = 1.0f - cosf(half_angle);
    const auto ordering = [&](uint32_t row, uint32_t j) {
        if (d.ordered) write_ordering_record(d, job, j, row, {particles->position_x[row], particles->position_y[row], particles->position_z[row]});
    };
    // What the groups of four read lives in locals (the generator, the frame, the arrays, the
    // switches): stores to the particle arrays could otherwise alias them and force reloads.
    vyr_random_s wide_random = *random;
    const vyr_cone_frame_s wide_frame = frame;
    const bool impulse = d.impulse, ordered = d.ordered;
    const float impulse_base = entry->emitter_properties->spawn_impulse, impulse_variation = entry->emitter_properties->spawn_impulse_variation;
    uint32_t* const normals = particles->velocity_normal;
    float* const velocity_x = particles->velocity_x;
    float* const velocity_y = particles->velocity_y;
    float* const velocity_z = particles->velocity_z;
    const uint32_t* const uids = particles->uid;
    const auto four = [&](uint32_t row, uint32_t j) {
        __m128 x = _mm_set1_ps(axis.x), y = _mm_set1_ps(axis.y), z = _mm_set1_ps(axis.z);
        if (scatter) {
            __m128 u1, u2;
            vyr__spawn_draw_pairs_4(&wide_random, &u1, &u2);
            const __m128 cos_theta = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(u1, _mm_set1_ps(band)));
            const __m128 phi = _mm_sub_ps(_mm_set1_ps(VYR_TWO_PI), _mm_mul_ps(u2, _mm_set1_ps(VYR_TWO_PI)));
            vyr__wide_vectors_in_cone_frame(wide_frame, cos_theta, phi, &x, &y, &z);
        }
        const __m128i packed = wide_pack_unit_direction(x, y, z);
        _mm_storeu_si128((__m128i*)(normals + row), packed);
        // write_impulse of the four particles.
        __m128 ix = _mm_setzero_ps(), iy = _mm_setzero_ps(), iz = _mm_setzero_ps();
        if (impulse) {
            const __m128i uid = _mm_loadu_si128((const __m128i*)(uids + row));
            const __m128 v = _mm_mul_ps(vyr__wide_uid_signed_unit(_mm_xor_si128(uid, _mm_set1_epi32(0x2545F491))), _mm_set1_ps(2.0f));
            const __m128 m = _mm_add_ps(_mm_set1_ps(impulse_base), _mm_mul_ps(v, _mm_set1_ps(impulse_variation)));
            vyr__wide_unpack_direction(packed, &ix, &iy, &iz);
            ix = _mm_mul_ps(ix, m);
            iy = _mm_mul_ps(iy, m);
            iz = _mm_mul_ps(iz, m);
        }
        _mm_storeu_ps(velocity_x + row, ix);
        _mm_storeu_ps(velocity_y + row, iy);
        _mm_storeu_ps(velocity_z + row, iz);
        if (ordered) {
            for (uint32_t k = 0; k < 4; k++) ordering(row + k, j + k);
        }
    };
    const auto one = [&](uint32_t row, uint32_t j) {
        vyr_vec3_t v = axis;
        if (scatter) {
            const float u1 = vyr_GenerateRandom(&wide_random);
            const float u2 = vyr_GenerateRandom(&wide_random);
            v = vyr__vector_in_cone_frame(frame, 1.0f - u1 * band, VYR_TWO_PI - u2 * VYR_TWO_PI);
        }
        particles->velocity_normal[row] = vyr__pack10bit_unsigned(vyr__normalize_fast(v));
        write_impulse(d, job, row);
        ordering(row, j);
    };
    vyr__for_spawn_rows(vyr__spawn_spans(job.bank, entry, job.count), four, one);
    *random = wide_random;
}

// The direction pass: per particle its step angle, reference position, direction, impulse and
// ordering record. Each run of user spawn locations restarts the steps and takes its location's frame.
void direct_particles(const vyr_spawn_frame_s& job, const vyr_spawn_emission_s& emission, vyr_random_s* random) {
    vyr_spawn_work_entry_s* entry = job.entry;
    const vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_particle_soa_s* particles = job.particles;
    vyr_emission_step_s step;
    const direction_pass_s d = prepare_directions(job, emission, &step);
    if (directions_round_one_axis(d, job)) {
        direct_particles_round_one_axis(job, emission, d, random);
        return;
    }
    const vyr_angle_steps_s& steps = entry->emitter_properties->emission_steps;
    vyr_spawn_run_cursor_s runs;
    vyr__begin_spawn_runs(&runs, entry);
    vyr_angle_step_iterator_s iterator;
    vyr_quaternion_t frame = emitter.rotation; // the rotation that the local mode undoes
    double t = entry->spawn_phase;
    uint32_t next_row = vyr__spawn_row(job.bank, entry, 0); // carried along, wrapping at the end of the arrays
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = next_row;
        if (++next_row == job.bank->capacity) next_row = 0;
        const vyr_user_spawn_run_s* run = vyr__spawn_run(&runs);
        const vyr_user_spawn_location_s* location = vyr__spawn_run_location(entry, run);
        if (j == 0 || (run && runs.index == 0)) {
            if (d.stepped) {
                const uint32_t start = d.restart ? 0u : (run ? run->sequence_start : entry->sequence_start);
                vyr__begin_angle_steps(&iterator, &steps, d.step_arc, 0.0f, start, emitter.emitter_index);
            }
            frame = emitter.rotation;
            if (d.location_rotations && location) frame = vyr__unpack16bit_quaternion_from_gpu(location->rotation) * emitter.rotation;
        }
        if (d.stepped) next_step_angle(d, &iterator, random, &step);
        const vyr_vec3_t stored_position = {particles->position_x[row], particles->position_y[row], particles->position_z[row]};
        const vyr_vec3_t p = reference_position(d, job, stored_position, run, location, runs.index, t, frame);
        write_direction(d, job, emission, row, p, run, &step, random);
        write_impulse(d, job, row);
        if (d.ordered) write_ordering_record(d, job, j, row, stored_position);
        t += entry->spawn_interval;
        vyr__next_spawn_run_particle(&runs);
    }
}

} // namespace

void vyr__spawn_particle_micro_update(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_micro_update);
    const vyr_spawn_emission_s emission = vyr__resolve_spawn_emission(entry, emitter);
    if (vyr__emits_from_another_emitter(entry->emission_type)) emitter.cursor[0] = emitter.cursor[1];
    splatter_particles(job, emission, &random);
    direct_particles(job, emission, &random);
}

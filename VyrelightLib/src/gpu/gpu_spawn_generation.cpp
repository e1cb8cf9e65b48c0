// Generating one particle of a GPU emitter from its spawn block, its spawn run, the run's
// multipliers and its number among the tick's particles: the CPU form of what the GPU's spawn
// shader does. Nothing is kept between particles: every random number is a hash of the particle's
// number and a channel, so particles come out alike in any order.
//
// Sections:
//   [SECTION] Hash channels
//   [SECTION] Shape points
//   [SECTION] Directions and angles
//   [SECTION] One particle

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "spawn/emission_directions.h"
#include "spawn/emission_shapes.h"
#include "spawn/spawn_frame.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Hash channels
// ------------------------------------------------------------------------------------------------

float vyr__gpu_spawn_channel(uint32_t x, uint32_t channel) {
    return (float)(vyr__hash_mix32(x ^ (VYR_GPU_SPAWN_CHANNEL_KEY | channel)) >> 8) * 0x1p-24f;
}

namespace {

enum channel_e : uint32_t {
    ch_life = 0x1,
    ch_random_value = 0x2,
    ch_image_frame = 0x3,
    ch_width = 0x4,
    ch_height = 0x5,
    ch_weight = 0x6,
    ch_roll_spin = 0x7,
    ch_pitch_spin = 0x8,
    ch_yaw_spin = 0x9,
    ch_pitch = 0xA,
    ch_yaw = 0xB,
    ch_roll = 0xC,
    ch_splatter_cosine = 0xD,
    ch_splatter_azimuth = 0xE,
    ch_splatter_radius = 0xF,
    ch_cone_cosine = 0x10,
    ch_cone_azimuth = 0x11,
    ch_noise_x = 0x12,
    ch_noise_y = 0x13,
    ch_noise_z = 0x14,
    ch_face = 0x15,
    ch_shape_a = 0x16,
    ch_shape_b = 0x17,
    ch_shape_c = 0x18,
    ch_shift_a = 0x19,
    ch_shift_b = 0x1A,
    ch_shift_c = 0x1B,
    ch_emission_jitter = 0x1C,
    ch_roll_jitter = 0x1D,
};

#define VYR_GOLDEN_ANGLE 2.3999631f
#define VYR_INVERSE_TWO_PI 0.15915494f

const vyr_vec3_t face_normals[6] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};

vyr_vec3_t load3(const float* v) {
    return {v[0], v[1], v[2]};
}

vyr_quaternion_t load_quaternion(const float* v) { // stored as (x, y, z, w)
    return {v[3], v[0], v[1], v[2]};
}

vyr_vec3_t add3(vyr_vec3_t a, vyr_vec3_t b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

vyr_vec3_t scale3(vyr_vec3_t a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// A value of [0, 1] times a count, truncated and kept below the count (a product may round up to it).
uint32_t cell(float u, uint32_t count) {
    const uint32_t c = vyr__random_trunc_u32(u * (float)count);
    return c < count ? c : count - 1;
}

// The spacing of a grid axis: the size over count - 1 gaps, or the whole size for one or two points.
float spacing(float size, uint32_t count) {
    return (float)count - 1.0f > 1.0f ? size / ((float)count - 1.0f) : size;
}

// A sequence value plus a shift, wrapped into [0, 1).
float wrapped(float v) {
    return v >= 1.0f ? v - 1.0f : v;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Shape points
// ------------------------------------------------------------------------------------------------

// What the shape gives a particle: its point and, on an Area's surface, the outward normal.
struct shape_point_s {
    vyr_vec3_t point;
    vyr_vec3_t normal;
};

shape_point_s grid_point(const vyr_gpu_spawn_block_s* block, uint32_t j, uint32_t x, vyr_vec3_t size) {
    const uint32_t flags = block->flags;
    const uint32_t type = block->emission_type;
    const uint32_t dims[3] = {block->grid_points[0] ? block->grid_points[0] : 1u, block->grid_points[1] ? block->grid_points[1] : 1u,
                              block->grid_points[2] ? block->grid_points[2] : 1u};
    const bool surface = type == vyr_emission_area && !(flags & VYR_GPU_SPAWN_FILL_AREA);
    shape_point_s out = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    uint32_t c[3];
    if (flags & VYR_GPU_SPAWN_GRID_RANDOM) {
        c[0] = cell(vyr__gpu_spawn_channel(x, ch_shape_a), dims[0]);
        c[1] = cell(vyr__gpu_spawn_channel(x, ch_shape_b), dims[1]);
        c[2] = cell(vyr__gpu_spawn_channel(x, ch_shape_c), dims[2]);
        if (surface) {
            const uint32_t f = cell(vyr__gpu_spawn_channel(x, ch_face), (flags & VYR_GPU_SPAWN_OPEN_ENDS) ? 4u : 6u);
            switch (f) {
            case 0: c[0] = 0; break;
            case 1: c[0] = dims[0] - 1; break;
            case 2: c[1] = 0; break;
            case 3: c[1] = dims[1] - 1; break;
            case 4: c[2] = dims[2] - 1; break;
            default: c[2] = 0; break;
            }
            out.normal = face_normals[f];
        }
    } else {
        uint64_t points = vyr__grid_pass_points(type, flags, dims);
        if (!points) points = 1;
        const uint64_t m = j % points;
        const uint64_t start = block->grid_start;
        const uint64_t n = (flags & VYR_GPU_SPAWN_GRID_REVERSE) ? (points + start - m - 1) % points : (m + start) % points;
        vyr__grid_march_point(type, flags, dims, (uint32_t)n, c);
        if (surface) {
            out.normal = {c[0] == 0 ? -1.0f : (c[0] == dims[0] - 1 ? 1.0f : 0.0f), c[1] == 0 ? -1.0f : (c[1] == dims[1] - 1 ? 1.0f : 0.0f),
                          c[2] == 0 ? -1.0f : (c[2] == dims[2] - 1 ? 1.0f : 0.0f)};
        }
    }
    const float arc = block->arc[0], off = block->arc[1];
    switch (type) {
    case vyr_emission_area:
        out.point = {(float)c[0] * spacing(size.x, dims[0]) - size.x * 0.5f, (float)c[1] * spacing(size.y, dims[1]) - size.y * 0.5f,
                     (float)c[2] * spacing(size.z, dims[2]) - size.z * 0.5f};
        break;
    case vyr_emission_line: out.point = {0.0f, (float)c[1] * spacing(size.y, dims[1]), 0.0f}; break;
    case vyr_emission_cylinder: {
        const float phi = (float)c[0] * arc / (float)dims[0] + off;
        out.point = {size.x * 0.5f * cosf(phi), (float)c[1] * spacing(size.y, dims[1]), -size.z * 0.5f * sinf(phi)};
        break;
    }
    case vyr_emission_disc: {
        const float phi = (float)c[0] * arc / (float)dims[0] + off;
        out.point = {size.x * 0.5f * cosf(phi), 0.0f, -size.z * 0.5f * sinf(phi)};
        break;
    }
    default: break;
    }
    return out;
}

// The shape point of particle j (W its uid counter, x its uid) on a shape of `size` (the emitter's
// size times the location's factors).
shape_point_s shape_point(const vyr_gpu_spawn_block_s* block, uint32_t j, uint32_t w, uint32_t x, vyr_vec3_t size) {
    const uint32_t flags = block->flags;
    if (flags & VYR_GPU_SPAWN_GRID) return grid_point(block, j, x, size);
    const float hw = size.x * 0.5f, hh = size.y * 0.5f, hd = size.z * 0.5f;
    const bool fill = (flags & VYR_GPU_SPAWN_FILL_AREA) != 0;
    const bool uniform = (flags & VYR_GPU_SPAWN_UNIFORM) != 0;
    float a = vyr__gpu_spawn_channel(x, ch_shape_a);
    float b = vyr__gpu_spawn_channel(x, ch_shape_b);
    float c = vyr__gpu_spawn_channel(x, ch_shape_c);
    const float arc = block->arc[0], off = block->arc[1];
    shape_point_s out = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    switch (block->emission_type) {
    case vyr_emission_area:
        out.point = {a * size.x - hw, b * size.y - hh, c * size.z - hd};
        if (!fill) {
            const uint32_t f = cell(vyr__gpu_spawn_channel(x, ch_face), (flags & VYR_GPU_SPAWN_OPEN_ENDS) ? 4u : 6u);
            switch (f) {
            case 0: out.point.x = -hw; break;
            case 1: out.point.x = hw; break;
            case 2: out.point.y = -hh; break;
            case 3: out.point.y = hh; break;
            case 4: out.point.z = hd; break;
            default: out.point.z = -hd; break;
            }
            out.normal = face_normals[f];
        }
        break;
    case vyr_emission_line: out.point = {0.0f, a * size.y, 0.0f}; break;
    case vyr_emission_ellipse: {
        if (uniform) {
            const uint32_t k = w + 1;
            a = vyr__shifted_sequence(k, 2, block->uid_counter, VYR_GPU_SPAWN_CHANNEL_KEY | ch_shift_a);
            b = wrapped(vyr__halton(k, 3) + vyr__gpu_spawn_channel(block->uid_counter, ch_shift_b));
            c = wrapped(vyr__halton(k, 5) + vyr__gpu_spawn_channel(block->uid_counter, ch_shift_c));
        }
        const float theta = VYR_TWO_PI * a;
        const float kappa = arc + b * (off - arc);
        const float s2 = 1.0f - kappa * kappa;
        const float s = s2 < 0.0f ? 0.0f : sqrtf(s2);
        const float rho = fill ? powf(c, 0.33333334f) : 1.0f;
        out.point = {hw * rho * s * cosf(theta), hh * rho * kappa, hd * rho * s * sinf(theta)};
        break;
    }
    case vyr_emission_cylinder:
        if (fill) {
            const float rho = sqrtf(a), phi = VYR_TWO_PI * b;
            out.point = {hw * rho * cosf(phi), c * size.y, hd * rho * sinf(phi)};
        } else {
            const float phi = a * arc + off;
            out.point = {hw * cosf(phi), b * size.y, -hd * sinf(phi)};
        }
        break;
    case vyr_emission_disc: {
        if (uniform) {
            const uint32_t k = w + 1;
            a = vyr__shifted_sequence(k, 2, block->uid_counter, VYR_GPU_SPAWN_CHANNEL_KEY | ch_shift_a);
            b = wrapped(vyr__halton(k, 3) + vyr__gpu_spawn_channel(block->uid_counter, ch_shift_c));
        }
        const float phi = a * arc + off;
        const float rho = fill ? sqrtf(b) : 1.0f;
        out.point = {hw * rho * cosf(phi), 0.0f, -hd * rho * sinf(phi)};
        break;
    }
    default: break;
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Directions and angles
// ------------------------------------------------------------------------------------------------

// The division of a stepped walk that count m reaches among n divisions, in the distribution's order.
uint32_t step_index(uint32_t m, uint32_t n, uint32_t distribution, uint32_t seed) {
    if (n < 2) return 0;
    if (distribution == vyr_angle_distribution_ping_pong) {
        const uint32_t cycle = 2 * n - 2;
        const uint32_t p = m % cycle;
        return p >= n ? cycle - p : p;
    }
    if (distribution == vyr_angle_distribution_shuffled) return vyr__permute_index(m % n, n, (m / n) * 0x9E3779B9u ^ seed);
    return m % n;
}

// The gradient of the ellipsoid of `size` at p: 2 p / (size / 2)², a zero semi-axis giving 0.
float gradient_component(float p, float size) {
    const float half = size * 0.5f;
    const float squared = half * half;
    return squared != 0.0f ? 2.0f * p / squared : 0.0f;
}

// The direction e stepped about the axis k: a Fan turns it by theta, a Ring or Cap puts it at the
// polar angle (cosine c, sine s) and azimuth theta.
vyr_vec3_t fan(vyr_vec3_t e, vyr_vec3_t k, float theta) {
    const vyr_vec3_t ke = vyr__cross_vec3(k, e);
    const float ct = cosf(theta), st = sinf(theta);
    return {e.x * ct + ke.x * st, e.y * ct + ke.y * st, e.z * ct + ke.z * st};
}

vyr_vec3_t ring(vyr_vec3_t e, vyr_vec3_t k, float theta, float c, float s) {
    const vyr_vec3_t ke = vyr__cross_vec3(k, e);
    const float ct = cosf(theta), st = sinf(theta);
    return {e.x * c + (k.x * ct - ke.x * st) * s, e.y * c + (k.y * ct - ke.y * st) * s, e.z * c + (k.z * ct - ke.z * st) * s};
}

vyr_vec3_t step_direction(const vyr_gpu_spawn_block_s* block, vyr_vec3_t e, uint32_t k, uint32_t step_start, uint32_t x) {
    const uint32_t n = block->divisions & 0xFFFFu;
    const uint32_t step_flags = (block->distributions >> 4) & 0xFu;
    const uint32_t m = (step_flags & 0x1u) ? k : k + step_start;
    const uint32_t i = step_index(m, n, block->distributions & 3u, block->emitter_position);
    const float range = block->emission_range;
    const vyr_vec3_t axis = load3(block->step_axis);
    if (step_flags & 0x4u) {
        const float h = n >= 2 ? (1.0f - cosf(range * 0.5f)) / (float)n : 0.0f;
        const float c = 1.0f - ((float)i + 0.5f) * h;
        const float s2 = 1.0f - c * c;
        vyr_vec3_t d = ring(e, axis, (float)i * VYR_GOLDEN_ANGLE, c, s2 > 0.0f ? sqrtf(s2) : 0.0f);
        const float half_angle = 0.5f * block->emission_jitter * sqrtf(VYR_TWO_PI * h);
        if (half_angle != 0.0f) {
            d = vyr__vector_in_cone(vyr__normalize_vec3(d), 1.0f - vyr__gpu_spawn_channel(x, ch_cone_cosine) * (1.0f - cosf(half_angle)),
                                    VYR_TWO_PI * vyr__gpu_spawn_channel(x, ch_cone_azimuth));
        }
        return d;
    }
    const float d = (float)(n > 1 ? n : 1);
    const bool is_ring = (step_flags & 0x2u) != 0;
    float step, start;
    if (is_ring) {
        step = VYR_TWO_PI / d;
        start = 0.0f;
    } else if (range >= VYR_FULL_CIRCLE_RANGE) {
        step = range / d;
        start = 0.0f;
    } else if (n < 2) {
        step = 0.0f;
        start = 0.0f;
    } else {
        step = range / (float)(n - 1);
        start = -range * 0.5f;
    }
    float theta = (float)i * step + start;
    const float jitter = 0.5f * step * block->emission_jitter;
    if (jitter > 0.0f) theta += (2.0f * vyr__gpu_spawn_channel(x, ch_emission_jitter) - 1.0f) * jitter;
    if (!is_ring) return fan(e, axis, theta);
    return ring(e, axis, theta, cosf(range * 0.5f), sinf(range * 0.5f));
}

// The stepped roll angle of the particle k of its run.
float roll_step(const vyr_gpu_spawn_block_s* block, uint32_t k, uint32_t step_start, uint32_t x) {
    const uint32_t d = block->divisions >> 16;
    const uint32_t m = (block->distributions & 0x100u) ? k : k + step_start;
    const uint32_t i = step_index(m, d, (block->distributions >> 2) & 3u, block->emitter_position);
    const float r = block->angle_offset_roll;
    float step;
    float angle;
    if (r >= VYR_FULL_CIRCLE_RANGE) {
        step = r / (float)(d > 1 ? d : 1);
        angle = (float)i * step;
    } else if (d >= 2) {
        step = r / (float)(d - 1);
        angle = (float)i * step;
    } else {
        step = 0.0f;
        angle = r * 0.5f;
    }
    const float jitter = 0.5f * step * block->roll_jitter;
    if (jitter > 0.0f) angle += (2.0f * vyr__gpu_spawn_channel(x, ch_roll_jitter) - 1.0f) * jitter;
    return angle;
}

vyr_quaternion_t half_angle_quaternion(float angle, float ax, float ay, float az) {
    const float s = sinf(angle * 0.5f);
    return {cosf(angle * 0.5f), ax * s, ay * s, az * s};
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] One particle
// ------------------------------------------------------------------------------------------------

void vyr__generate_gpu_spawn(const vyr_gpu_spawn_block_s* block, const vyr_gpu_spawn_run_s* run,
                             const vyr_gpu_spawn_multipliers_s* multipliers, uint32_t j, vyr_gpu_particle_spawn_s* out, float* image_frame) {
    static const vyr_gpu_spawn_run_s no_run = {0, 0, 1, VYR_NONE, {0.0f, 0.0f, 0.0f}, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0x7FFF000000000000ull, 0, 0};
    if (!run) run = &no_run;
    const vyr_gpu_spawn_multipliers_s* mult = multipliers;
    const uint32_t flags = block->flags;
    const bool relative = (flags & VYR_GPU_SPAWN_RELATIVE) != 0;
    const bool shaped = (flags & VYR_GPU_SPAWN_SHAPE) != 0;
    const bool rotated = (run->flags & VYR_GPU_RUN_ROTATED) && !relative;
    const vyr_quaternion_t location_rotation = vyr__unpack16bit_quaternion_from_gpu(run->rotation);

    // Random source.
    const uint32_t w = j + block->uid_counter;
    const uint32_t x = vyr__hash_mix32(w);
    const uint32_t k = j >= run->first_particle ? j - run->first_particle : 0u;

    // 1-2. Age and life.
    const float frame_length = block->frame_length;
    const float age = (float)k * frame_length / (float)(run->count ? run->count : 1u);
    const float life = vyr__gpu_spawn_channel(x, ch_life) * block->life_variation + block->base_life;
    float inverse_max_age = life > 1.0f ? 1.0f / life : 1.0f;
    if (mult && (run->flags & VYR_GPU_RUN_LIFE)) {
        inverse_max_age *= mult->inverse_life;
        if (block->inverse_frame_length > 0.0f) inverse_max_age = fminf(inverse_max_age, block->inverse_frame_length);
    }

    // 3. Anchor: the run's first particle at the location's current position, later ones towards its previous one.
    vyr_vec3_t anchor = {0.0f, 0.0f, 0.0f};
    if (!relative) {
        const float t = frame_length > 0.0f ? 1.0f - age / frame_length : 1.0f;
        anchor = add3(scale3(load3(run->position), t), scale3(load3(run->previous_position), 1.0f - t));
    }

    // 4. Splatter: uniform in a ball.
    vyr_vec3_t o = {0.0f, 0.0f, 0.0f};
    if (block->splatter != 0.0f) {
        const float c = 1.0f - 2.0f * vyr__gpu_spawn_channel(x, ch_splatter_cosine);
        const float phi = VYR_TWO_PI * vyr__gpu_spawn_channel(x, ch_splatter_azimuth);
        const float rho = cbrtf(vyr__gpu_spawn_channel(x, ch_splatter_radius)) * block->splatter;
        const float s2 = 1.0f - c * c;
        const float s = s2 < 0.0f ? 0.0f : sqrtf(s2);
        o = scale3({s * cosf(phi), s * sinf(phi), c}, rho);
        if (mult) o = scale3(o, mult->splatter);
    }

    // 5. Shape point.
    vyr_vec3_t size = load3(block->emitter_size);
    if (mult) size = {size.x * mult->emitter_size[0], size.y * mult->emitter_size[1], size.z * mult->emitter_size[2]};
    shape_point_s shape = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    if (shaped) {
        // The shape is laid out on the emitter's own size; the location's factors then stretch it.
        shape = shape_point(block, j, w, x, load3(block->emitter_size));
        if (mult) shape.point = {shape.point.x * mult->emitter_size[0], shape.point.y * mult->emitter_size[1], shape.point.z * mult->emitter_size[2]};
    }
    const vyr_vec3_t e = shape.point;

    // 6. Position.
    vyr_vec3_t position;
    if (shaped) {
        if (relative) {
            position = add3(o, e);
        } else {
            vyr_quaternion_t q = load_quaternion(block->rotation);
            if (rotated) q = location_rotation * q;
            position = add3(anchor, scale3(vyr__rotate_vector_quaternion(q, add3(add3(o, e), load3(block->handle))), block->overall_scale));
        }
    } else {
        position = relative ? o : add3(add3(anchor, load3(block->rotated_handle)), scale3(o, block->overall_scale));
    }

    // 7. Direction.
    vyr_vec3_t direction;
    if (!shaped) {
        direction = load3(block->direction);
    } else {
        vyr_vec3_t p = add3(add3(o, e), load3(block->handle));
        if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) p = size;
        vyr_vec3_t base = {0.0f, 1.0f, 0.0f};
        switch (block->emission_direction) {
        case vyr_direction_outwards: base = vyr__normalize_vec3(p); break;
        case vyr_direction_inwards: base = vyr__normalize_vec3({-p.x, -p.y, -p.z}); break;
        case vyr_direction_both_ways:
            base = ((j + block->spawned_before) & 1u) ? vyr__normalize_vec3(p) : vyr__normalize_vec3({-p.x, -p.y, -p.z});
            break;
        case vyr_direction_surface:
            if (block->emission_type == vyr_emission_ellipse || block->emission_type == vyr_emission_cylinder) {
                const vyr_vec3_t s = add3(o, e);
                vyr_vec3_t n = {gradient_component(s.x, size.x), gradient_component(s.y, size.y), gradient_component(s.z, size.z)};
                if (block->emission_type == vyr_emission_cylinder) n.y = 0.0f;
                const float length = 1.0f / vyr__fast_inverse_sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                base = {n.x / length, n.y / length, n.z / length};
            } else if (block->emission_type == vyr_emission_area && !(flags & VYR_GPU_SPAWN_FILL_AREA)) {
                base = shape.normal;
            }
            break;
        default: break;
        }
        direction = vyr__rotate_vector_quaternion(load_quaternion(block->orientation), base);
    }
    if (flags & VYR_GPU_SPAWN_EMISSION_STEPS) direction = step_direction(block, direction, k, run->step_start, x);
    if (flags & VYR_GPU_SPAWN_CONE) {
        direction = vyr__vector_in_cone(direction, 1.0f - vyr__gpu_spawn_channel(x, ch_cone_cosine) * (1.0f - block->cone_cos),
                                        VYR_TWO_PI * vyr__gpu_spawn_channel(x, ch_cone_azimuth));
    }
    direction = vyr__normalize_fast(direction);
    if (rotated) direction = vyr__rotate_vector_quaternion(location_rotation, direction);
    const uint32_t packed_direction = vyr__pack10bit_unsigned(direction);

    // 8. Spawn impulse.
    vyr_vec3_t impulse = {0.0f, 0.0f, 0.0f};
    if (block->impulse != 0.0f || block->impulse_variation != 0.0f) {
        const float v = (float)(int32_t)vyr__hash_mix32(x ^ 0x2545F491u) * 0x1p-32f * 2.0f;
        impulse = scale3(vyr__unpack10bit_unsigned(packed_direction), v * block->impulse_variation + block->impulse);
    }

    // 9-11. Size, weight, velocity, spins.
    const float width_draw = vyr__gpu_spawn_channel(x, ch_width);
    float width = width_draw * block->width_variation + block->base_width;
    float height = (flags & VYR_GPU_SPAWN_UNIFORM_SIZE) ? width_draw * block->width_variation + block->base_height
                                                         : vyr__gpu_spawn_channel(x, ch_height) * block->height_variation + block->base_height;
    float weight = 0.0f;
    if (block->base_weight != 0.0f) {
        weight = block->base_weight;
        if (block->weight_variation > 0.0f) weight += (2.0f * vyr__gpu_spawn_channel(x, ch_weight) - 1.0f) * block->weight_variation;
    }
    float velocity = block->velocity;
    float spin[3] = {(2.0f * vyr__gpu_spawn_channel(x, ch_roll_spin) - 1.0f) * block->spin_variation[0] + block->spin[0], 0.0f, 0.0f};
    if (flags & VYR_GPU_SPAWN_BILLBOARD_3D) {
        spin[1] = (2.0f * vyr__gpu_spawn_channel(x, ch_pitch_spin) - 1.0f) * block->spin_variation[1] + block->spin[1];
        spin[2] = (2.0f * vyr__gpu_spawn_channel(x, ch_yaw_spin) - 1.0f) * block->spin_variation[2] + block->spin[2];
    }
    if (mult) {
        width *= mult->particle_width;
        height *= mult->particle_height;
        weight *= mult->weight;
        velocity *= mult->velocity;
        for (float& s : spin) s *= mult->spin;
    }

    // 12. Rotation.
    uint32_t rotation;
    if (flags & VYR_GPU_SPAWN_BILLBOARD_3D) {
        float pitch = block->angle_offset_pitch, yaw = block->angle_offset_yaw, roll = block->angle_offset_roll;
        if (!(flags & VYR_GPU_SPAWN_FIXED_PITCH)) pitch *= vyr__gpu_spawn_channel(x, ch_pitch);
        if (!(flags & VYR_GPU_SPAWN_FIXED_YAW)) yaw *= vyr__gpu_spawn_channel(x, ch_yaw);
        if (!(flags & VYR_GPU_SPAWN_FIXED_ROLL)) roll *= vyr__gpu_spawn_channel(x, ch_roll);
        if (rotated && (flags & VYR_GPU_SPAWN_RELATIVE_ANGLE)) {
            const vyr_quaternion_t own = half_angle_quaternion(yaw, 0.0f, 1.0f, 0.0f) * half_angle_quaternion(pitch, 1.0f, 0.0f, 0.0f) *
                                         half_angle_quaternion(roll, 0.0f, 0.0f, 1.0f);
            const vyr_quaternion_t q = vyr__conjugate_quaternion(location_rotation) * own;
            const float sine = 2.0f * (q.w * q.x - q.y * q.z);
            pitch = asinf(sine > 1.0f ? 1.0f : (sine < -1.0f ? -1.0f : sine));
            yaw = atan2f(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
            roll = atan2f(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
        }
        rotation = vyr__pack10bit_unsigned({pitch * VYR_INVERSE_TWO_PI, yaw * VYR_INVERSE_TWO_PI, roll * VYR_INVERSE_TWO_PI});
    } else {
        float roll = block->angle_offset_roll;
        if (!(flags & VYR_GPU_SPAWN_FIXED_ROLL)) roll *= vyr__gpu_spawn_channel(x, ch_roll);
        if (flags & VYR_GPU_SPAWN_ROLL_STEPS) roll = roll_step(block, k, run->step_start, x);
        if (rotated && (flags & VYR_GPU_SPAWN_RELATIVE_ANGLE)) roll += run->roll;
        rotation = vyr__float_bits(roll);
    }

    // 13-14. Noise, image frame, intensity, random value.
    float noise[3] = {0.0f, 0.0f, 0.0f};
    if (flags & VYR_GPU_SPAWN_NOISE_OFFSETS) {
        const uint32_t channels[3] = {ch_noise_x, ch_noise_y, ch_noise_z};
        for (uint32_t i = 0; i < 3; i++) {
            noise[i] = vyr__gpu_spawn_channel(x, channels[i]) * block->noise_offset_variation + block->noise_offset + block->noise_step[i];
            if (mult) noise[i] += mult->noise_offset;
        }
    }
    const float noise_value = (flags & VYR_GPU_SPAWN_NOISE) ? block->noise_resolution : 0.0f;
    *image_frame = (flags & VYR_GPU_SPAWN_RANDOM_FRAME) ? vyr__gpu_spawn_channel(x, ch_image_frame) * block->frame_count : block->image_start_frame;
    const float intensity = mult ? mult->intensity : 1.0f;
    const float random_value = (flags & VYR_GPU_SPAWN_RANDOM_VALUE) ? vyr__gpu_spawn_channel(x, ch_random_value) : 0.0f;

    // The packed row.
    uint32_t v[VYR_GPU_SPAWN_VALUES];
    v[0] = vyr__float_bits(position.x);
    v[1] = vyr__float_bits(position.y);
    v[2] = vyr__float_bits(position.z);
    v[3] = 0;
    v[4] = vyr__float_bits(impulse.x);
    v[5] = vyr__float_bits(impulse.y);
    v[6] = vyr__float_bits(impulse.z);
    v[7] = vyr__float_bits(age);
    v[8] = x;
    v[9] = vyr__float_bits(inverse_max_age);
    v[10] = packed_direction;
    v[11] = vyr__float_bits(velocity);
    v[12] = vyr__float_bits(weight);
    v[13] = vyr__float_bits(width);
    v[14] = vyr__float_bits(height);
    v[15] = vyr__float_bits(intensity);
    v[16] = vyr__float_bits(random_value);
    v[17] = rotation;
    v[18] = vyr__float_bits(spin[0]);
    v[19] = vyr__float_bits(spin[1]);
    v[20] = vyr__float_bits(spin[2]);
    v[21] = 0;
    v[22] = run->location_id;
    v[23] = run->user_data;
    v[24] = vyr__float_bits(noise[0]);
    v[25] = vyr__float_bits(noise[1]);
    v[26] = vyr__float_bits(noise[2]);
    v[27] = vyr__float_bits(noise_value);
    static_assert(sizeof v == sizeof *out, "a generated particle fills one packed particle row");
    memcpy(out, v, sizeof v);
}

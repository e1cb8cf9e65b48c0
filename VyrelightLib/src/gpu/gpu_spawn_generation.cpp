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

namespace {

// One particle being generated: its block, run and multipliers (null when the run has none), the
// switches read from them, and the particle's numbers: j among the tick's particles, w its uid, x
// the hash every channel is drawn from, k its place within its run.
struct generated_s {
    const vyr_gpu_spawn_block_s* block;
    const vyr_gpu_spawn_run_s* run;
    const vyr_gpu_spawn_multipliers_s* mult;
    uint32_t flags;
    bool relative;
    bool shaped;
    bool rotated;
    vyr_quaternion_t location_rotation;
    uint32_t j, w, x, k;
};

// Age within the tick (the run's particles spread over the frame) and the inverse of the life, held
// by the run's life multiplier and the frame rate.
void generate_age_and_life(const generated_s& g, float* age, float* inverse_max_age) {
    const vyr_gpu_spawn_block_s* block = g.block;
    const float frame_length = block->frame_length;
    *age = (float)g.k * frame_length / (float)(g.run->count ? g.run->count : 1u);
    const float life = vyr__gpu_spawn_channel(g.x, ch_life) * block->life_variation + block->base_life;
    *inverse_max_age = life > 1.0f ? 1.0f / life : 1.0f;
    if (g.mult && (g.run->flags & VYR_GPU_RUN_LIFE)) {
        *inverse_max_age *= g.mult->inverse_life;
        if (block->inverse_frame_length > 0.0f) *inverse_max_age = fminf(*inverse_max_age, block->inverse_frame_length);
    }
}

// The anchor: the run's first particle at the location's current position, later ones towards its
// previous one (none for relative particles).
vyr_vec3_t generate_anchor(const generated_s& g, float age) {
    if (g.relative) return {0.0f, 0.0f, 0.0f};
    const float frame_length = g.block->frame_length;
    const float t = frame_length > 0.0f ? 1.0f - age / frame_length : 1.0f;
    return add3(scale3(load3(g.run->position), t), scale3(load3(g.run->previous_position), 1.0f - t));
}

// Splatter: an offset uniform in a ball of the splatter's radius.
vyr_vec3_t generate_splatter(const generated_s& g) {
    const vyr_gpu_spawn_block_s* block = g.block;
    if (block->splatter == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float c = 1.0f - 2.0f * vyr__gpu_spawn_channel(g.x, ch_splatter_cosine);
    const float phi = VYR_TWO_PI * vyr__gpu_spawn_channel(g.x, ch_splatter_azimuth);
    const float rho = cbrtf(vyr__gpu_spawn_channel(g.x, ch_splatter_radius)) * block->splatter;
    const float s2 = 1.0f - c * c;
    const float s = s2 < 0.0f ? 0.0f : sqrtf(s2);
    vyr_vec3_t o = scale3({s * cosf(phi), s * sinf(phi), c}, rho);
    if (g.mult) o = scale3(o, g.mult->splatter);
    return o;
}

// The point on the emission shape. The shape is laid out on the emitter's own size; the location's
// factors then stretch it (and `size`, the emitter's size at the location).
shape_point_s generate_shape_point(const generated_s& g, vyr_vec3_t* size) {
    const vyr_gpu_spawn_block_s* block = g.block;
    *size = load3(block->emitter_size);
    if (g.mult) *size = {size->x * g.mult->emitter_size[0], size->y * g.mult->emitter_size[1], size->z * g.mult->emitter_size[2]};
    shape_point_s shape = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    if (!g.shaped) return shape;
    shape = shape_point(block, g.j, g.w, g.x, load3(block->emitter_size));
    if (g.mult) shape.point = {shape.point.x * g.mult->emitter_size[0], shape.point.y * g.mult->emitter_size[1], shape.point.z * g.mult->emitter_size[2]};
    return shape;
}

// The position: splatter and shape point around the anchor, turned and scaled with the emitter (and
// the location's rotation), or kept relative.
vyr_vec3_t generate_position(const generated_s& g, vyr_vec3_t anchor, vyr_vec3_t o, vyr_vec3_t e) {
    const vyr_gpu_spawn_block_s* block = g.block;
    if (!g.shaped) return g.relative ? o : add3(add3(anchor, load3(block->rotated_handle)), scale3(o, block->overall_scale));
    if (g.relative) return add3(o, e);
    vyr_quaternion_t q = load_quaternion(block->rotation);
    if (g.rotated) q = g.location_rotation * q;
    return add3(anchor, scale3(vyr__rotate_vector_quaternion(q, add3(add3(o, e), load3(block->handle))), block->overall_scale));
}

// The base direction on an emission shape by the emitter's direction mode, before the emitter's
// orientation: outwards, inwards, both ways by turns, or the surface normal.
vyr_vec3_t shape_base_direction(const generated_s& g, vyr_vec3_t o, const shape_point_s& shape, vyr_vec3_t size) {
    const vyr_gpu_spawn_block_s* block = g.block;
    vyr_vec3_t p = add3(add3(o, shape.point), load3(block->handle));
    if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) p = size;
    vyr_vec3_t base = {0.0f, 1.0f, 0.0f};
    switch (block->emission_direction) {
    case vyr_direction_outwards: base = vyr__normalize_vec3(p); break;
    case vyr_direction_inwards: base = vyr__normalize_vec3({-p.x, -p.y, -p.z}); break;
    case vyr_direction_both_ways:
        base = ((g.j + block->spawned_before) & 1u) ? vyr__normalize_vec3(p) : vyr__normalize_vec3({-p.x, -p.y, -p.z});
        break;
    case vyr_direction_surface:
        if (block->emission_type == vyr_emission_ellipse || block->emission_type == vyr_emission_cylinder) {
            const vyr_vec3_t s = add3(o, shape.point);
            vyr_vec3_t n = {gradient_component(s.x, size.x), gradient_component(s.y, size.y), gradient_component(s.z, size.z)};
            if (block->emission_type == vyr_emission_cylinder) n.y = 0.0f;
            const float length = 1.0f / vyr__fast_inverse_sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            base = {n.x / length, n.y / length, n.z / length};
        } else if (block->emission_type == vyr_emission_area && !(g.flags & VYR_GPU_SPAWN_FILL_AREA)) {
            base = shape.normal;
        }
        break;
    default: break;
    }
    return base;
}

// The direction, packed: the emitter's direction, or the shape's turned by the emitter's orientation;
// then the emission step, the cone scatter and the location's rotation.
uint32_t generate_direction(const generated_s& g, vyr_vec3_t o, const shape_point_s& shape, vyr_vec3_t size) {
    const vyr_gpu_spawn_block_s* block = g.block;
    vyr_vec3_t direction = !g.shaped ? load3(block->direction)
                                     : vyr__rotate_vector_quaternion(load_quaternion(block->orientation), shape_base_direction(g, o, shape, size));
    if (g.flags & VYR_GPU_SPAWN_EMISSION_STEPS) direction = step_direction(block, direction, g.k, g.run->step_start, g.x);
    if (g.flags & VYR_GPU_SPAWN_CONE) {
        direction = vyr__vector_in_cone(direction, 1.0f - vyr__gpu_spawn_channel(g.x, ch_cone_cosine) * (1.0f - block->cone_cos),
                                        VYR_TWO_PI * vyr__gpu_spawn_channel(g.x, ch_cone_azimuth));
    }
    direction = vyr__normalize_fast(direction);
    if (g.rotated) direction = vyr__rotate_vector_quaternion(g.location_rotation, direction);
    return vyr__pack10bit_unsigned(direction);
}

// The spawn impulse along the packed direction, varied.
vyr_vec3_t generate_impulse(const generated_s& g, uint32_t packed_direction) {
    const vyr_gpu_spawn_block_s* block = g.block;
    if (block->impulse == 0.0f && block->impulse_variation == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float v = (float)(int32_t)vyr__hash_mix32(g.x ^ 0x2545F491u) * 0x1p-32f * 2.0f;
    return scale3(vyr__unpack10bit_unsigned(packed_direction), v * block->impulse_variation + block->impulse);
}

// Width, height, weight, velocity and the three spins, with the location's multipliers.
struct generated_body_s {
    float width, height, weight, velocity;
    float spin[3];
};
generated_body_s generate_body(const generated_s& g) {
    const vyr_gpu_spawn_block_s* block = g.block;
    const uint32_t x = g.x;
    generated_body_s b;
    const float width_draw = vyr__gpu_spawn_channel(x, ch_width);
    b.width = width_draw * block->width_variation + block->base_width;
    b.height = (g.flags & VYR_GPU_SPAWN_UNIFORM_SIZE) ? width_draw * block->width_variation + block->base_height
                                                      : vyr__gpu_spawn_channel(x, ch_height) * block->height_variation + block->base_height;
    b.weight = 0.0f;
    if (block->base_weight != 0.0f) {
        b.weight = block->base_weight;
        if (block->weight_variation > 0.0f) b.weight += (2.0f * vyr__gpu_spawn_channel(x, ch_weight) - 1.0f) * block->weight_variation;
    }
    b.velocity = block->velocity;
    b.spin[0] = (2.0f * vyr__gpu_spawn_channel(x, ch_roll_spin) - 1.0f) * block->spin_variation[0] + block->spin[0];
    b.spin[1] = b.spin[2] = 0.0f;
    if (g.flags & VYR_GPU_SPAWN_BILLBOARD_3D) {
        b.spin[1] = (2.0f * vyr__gpu_spawn_channel(x, ch_pitch_spin) - 1.0f) * block->spin_variation[1] + block->spin[1];
        b.spin[2] = (2.0f * vyr__gpu_spawn_channel(x, ch_yaw_spin) - 1.0f) * block->spin_variation[2] + block->spin[2];
    }
    if (g.mult) {
        b.width *= g.mult->particle_width;
        b.height *= g.mult->particle_height;
        b.weight *= g.mult->weight;
        b.velocity *= g.mult->velocity;
        for (float& s : b.spin) s *= g.mult->spin;
    }
    return b;
}

// The rotation word: 3D billboards pack pitch, yaw and roll (relative to the location's rotation
// when asked) as turns; others keep the roll angle's float bits.
uint32_t generate_rotation(const generated_s& g) {
    const vyr_gpu_spawn_block_s* block = g.block;
    const uint32_t flags = g.flags;
    const uint32_t x = g.x;
    if (!(flags & VYR_GPU_SPAWN_BILLBOARD_3D)) {
        float roll = block->angle_offset_roll;
        if (!(flags & VYR_GPU_SPAWN_FIXED_ROLL)) roll *= vyr__gpu_spawn_channel(x, ch_roll);
        if (flags & VYR_GPU_SPAWN_ROLL_STEPS) roll = roll_step(block, g.k, g.run->step_start, x);
        if (g.rotated && (flags & VYR_GPU_SPAWN_RELATIVE_ANGLE)) roll += g.run->roll;
        return vyr__float_bits(roll);
    }
    float pitch = block->angle_offset_pitch, yaw = block->angle_offset_yaw, roll = block->angle_offset_roll;
    if (!(flags & VYR_GPU_SPAWN_FIXED_PITCH)) pitch *= vyr__gpu_spawn_channel(x, ch_pitch);
    if (!(flags & VYR_GPU_SPAWN_FIXED_YAW)) yaw *= vyr__gpu_spawn_channel(x, ch_yaw);
    if (!(flags & VYR_GPU_SPAWN_FIXED_ROLL)) roll *= vyr__gpu_spawn_channel(x, ch_roll);
    if (g.rotated && (flags & VYR_GPU_SPAWN_RELATIVE_ANGLE)) {
        const vyr_quaternion_t own = half_angle_quaternion(yaw, 0.0f, 1.0f, 0.0f) * half_angle_quaternion(pitch, 1.0f, 0.0f, 0.0f) *
                                     half_angle_quaternion(roll, 0.0f, 0.0f, 1.0f);
        const vyr_quaternion_t q = vyr__conjugate_quaternion(g.location_rotation) * own;
        const float sine = 2.0f * (q.w * q.x - q.y * q.z);
        pitch = asinf(sine > 1.0f ? 1.0f : (sine < -1.0f ? -1.0f : sine));
        yaw = atan2f(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        roll = atan2f(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    return vyr__pack10bit_unsigned({pitch * VYR_INVERSE_TWO_PI, yaw * VYR_INVERSE_TWO_PI, roll * VYR_INVERSE_TWO_PI});
}

// The noise offsets of the three axes (with the location's offset).
void generate_noise_offsets(const generated_s& g, float noise[3]) {
    noise[0] = noise[1] = noise[2] = 0.0f;
    if (!(g.flags & VYR_GPU_SPAWN_NOISE_OFFSETS)) return;
    const vyr_gpu_spawn_block_s* block = g.block;
    const uint32_t channels[3] = {ch_noise_x, ch_noise_y, ch_noise_z};
    for (uint32_t i = 0; i < 3; i++) {
        noise[i] = vyr__gpu_spawn_channel(g.x, channels[i]) * block->noise_offset_variation + block->noise_offset + block->noise_step[i];
        if (g.mult) noise[i] += g.mult->noise_offset;
    }
}

} // namespace

void vyr__generate_gpu_spawn(const vyr_gpu_spawn_block_s* block, const vyr_gpu_spawn_run_s* run,
                             const vyr_gpu_spawn_multipliers_s* multipliers, uint32_t j, vyr_gpu_particle_spawn_s* out, float* image_frame) {
    static const vyr_gpu_spawn_run_s no_run = {0, 0, 1, VYR_NONE, {0.0f, 0.0f, 0.0f}, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0x7FFF000000000000ull, 0, 0};
    generated_s g;
    g.block = block;
    g.run = run ? run : &no_run;
    g.mult = multipliers;
    g.flags = block->flags;
    g.relative = (g.flags & VYR_GPU_SPAWN_RELATIVE) != 0;
    g.shaped = (g.flags & VYR_GPU_SPAWN_SHAPE) != 0;
    g.rotated = (g.run->flags & VYR_GPU_RUN_ROTATED) && !g.relative;
    g.location_rotation = vyr__unpack16bit_quaternion_from_gpu(g.run->rotation);
    g.j = j;
    g.w = j + block->uid_counter;
    g.x = vyr__hash_mix32(g.w);
    g.k = j >= g.run->first_particle ? j - g.run->first_particle : 0u;

    float age, inverse_max_age;
    generate_age_and_life(g, &age, &inverse_max_age);
    const vyr_vec3_t anchor = generate_anchor(g, age);
    const vyr_vec3_t o = generate_splatter(g);
    vyr_vec3_t size;
    const shape_point_s shape = generate_shape_point(g, &size);
    const vyr_vec3_t position = generate_position(g, anchor, o, shape.point);
    const uint32_t packed_direction = generate_direction(g, o, shape, size);
    const vyr_vec3_t impulse = generate_impulse(g, packed_direction);
    const generated_body_s body = generate_body(g);
    const uint32_t rotation = generate_rotation(g);
    float noise[3];
    generate_noise_offsets(g, noise);
    const float noise_value = (g.flags & VYR_GPU_SPAWN_NOISE) ? block->noise_resolution : 0.0f;
    *image_frame = (g.flags & VYR_GPU_SPAWN_RANDOM_FRAME) ? vyr__gpu_spawn_channel(g.x, ch_image_frame) * block->frame_count : block->image_start_frame;
    const float intensity = g.mult ? g.mult->intensity : 1.0f;
    const float random_value = (g.flags & VYR_GPU_SPAWN_RANDOM_VALUE) ? vyr__gpu_spawn_channel(g.x, ch_random_value) : 0.0f;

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
    v[8] = g.x;
    v[9] = vyr__float_bits(inverse_max_age);
    v[10] = packed_direction;
    v[11] = vyr__float_bits(body.velocity);
    v[12] = vyr__float_bits(body.weight);
    v[13] = vyr__float_bits(body.width);
    v[14] = vyr__float_bits(body.height);
    v[15] = vyr__float_bits(intensity);
    v[16] = vyr__float_bits(random_value);
    v[17] = rotation;
    v[18] = vyr__float_bits(body.spin[0]);
    v[19] = vyr__float_bits(body.spin[1]);
    v[20] = vyr__float_bits(body.spin[2]);
    v[21] = 0;
    v[22] = g.run->location_id;
    v[23] = g.run->user_data;
    v[24] = vyr__float_bits(noise[0]);
    v[25] = vyr__float_bits(noise[1]);
    v[26] = vyr__float_bits(noise[2]);
    v[27] = vyr__float_bits(noise_value);
    static_assert(sizeof v == sizeof *out, "a generated particle fills one packed particle row");
    memcpy(out, v, sizeof v);
}

// Emission directions: orienting a base direction by pitch, yaw and an emission step, choosing the
// base direction by the direction mode, scattering it within a cone, and tilting path tangents.

#include <math.h>

#include "vyrelight.h"
#include "spawn/emission_directions.h"
#include "spawn/spawn_frame.h"

// Works out the direction a particle leaves its emitter in. The 3D entry point picks a base from
// the direction mode and the local position, passes it through the orient step for pitch, yaw,
// emission step and emitter rotation, then scatters and normalises it. The overloads taking pitch
// and yaw as angles only build the turn and forward, so a caller with many particles can compute
// the sines and cosines once. Both Ways keeps its state in the emitter, so the order of calls
// decides which particle goes which way. Tilting a path tangent is separate and reads no emitter
// state.
vyr_vec3_t vyr__orient_emission_direction(const vyr_particle_emitter_state_s& emitter, uint32_t emission_type, vyr_vec3_t v, float pitch, float yaw,
                                          const vyr_emission_step_s* step) {
    return vyr__orient_emission_direction(emitter, emission_type, v, vyr__emission_turn(pitch, yaw), step);
}

vyr_vec3_t vyr__orient_emission_direction(const vyr_particle_emitter_state_s& emitter, uint32_t emission_type, vyr_vec3_t v,
                                          const vyr_emission_turn_s& turn, const vyr_emission_step_s* step) {
    const float ca = turn.pitch_cosine, sa = turn.pitch_sine;
    const float cb = turn.yaw_cosine, sb = turn.yaw_sine;
    const vyr_vec3_t e1 = {v.x, v.y * ca - v.z * sa, v.y * sa + v.z * ca};
    vyr_vec3_t e = {e1.x * cb - e1.z * sb, e1.y, e1.x * sb + e1.z * cb};
    if (step) {
        // The emitter's z axis carried by the same two turns.
        const vyr_vec3_t k = {-ca * sb, -sa, ca * cb};
        // k and e make the plane of the step: ke is the side vector that turns e about k. The
        // rotation's term along k is left out, which is exact while e is perpendicular to k, as
        // with the base (0, 1, 0).
        const vyr_vec3_t ke = vyr__cross_vec3(k, e);
        const float ct = cosf(step->angle), st = sinf(step->angle);
        if (!step->ring) {
            e = {e.x * ct + ke.x * st, e.y * ct + ke.y * st, e.z * ct + ke.z * st};
        } else {
            // The polar angle leans away from e and theta goes round it, starting at k: polar 0
            // gives e, polar 90 degrees with theta 0 gives k.
            const float c = step->polar_cosine, s = step->polar_sine;
            e = {e.x * c + (k.x * ct - ke.x * st) * s, e.y * c + (k.y * ct - ke.y * st) * s, e.z * c + (k.z * ct - ke.z * st) * s};
        }
    }
    // The swizzle must come before the emitter rotation, as it permutes local axes; an unturned
    // (0, 1, 0) becomes (-1, 0, 0).
    if ((emission_type == vyr_emission_point || emission_type == vyr_emission_user) && (emitter.common.property_flags & VYR_PROPERTY_ORIENT_TO_CAMERA)) {
        e = {-e.y, e.z, -e.x};
    }
    if (!(emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION)) e = vyr__rotate_vector_quaternion(emitter.rotation, e);
    return e;
}

namespace {

// One component of the ellipsoid's gradient: 2 (p - h) / (s / 2)². A zero semi-axis has no
// curvature to follow and contributes nothing (instead of an infinite component).
float surface_gradient(float p, float h, float s) {
    const float half = s * 0.5f;
    const float squared = half * half;
    // With p = 3, h = 1 and s = 4 the squared semi-axis is 4 and the result 1. Testing the square
    // also catches a size so small that its square underflows to 0.
    return squared != 0.0f ? 2.0f * (p - h) / squared : 0.0f;
}

} // namespace

vyr_vec3_t vyr__get_emission_direction_3d(uint32_t emission_type, uint32_t emission_direction, vyr_random_s* random,
                                          vyr_particle_emitter_state_s* emitter, const vyr_emission_step_s* step, float pitch, float yaw,
                                          float range, vyr_vec3_t p, vyr_vec3_t f) {
    return vyr__get_emission_direction_3d(emission_type, emission_direction, random, emitter, step, vyr__emission_turn(pitch, yaw), range, p, f);
}

vyr_vec3_t vyr__get_emission_direction_3d(uint32_t emission_type, uint32_t emission_direction, vyr_random_s* random,
                                          vyr_particle_emitter_state_s* emitter, const vyr_emission_step_s* step, const vyr_emission_turn_s& turn,
                                          float range, vyr_vec3_t p, vyr_vec3_t f) {
    const vyr_vec3_t s = {f.x * emitter->emitter_size[0], f.y * emitter->emitter_size[1], f.z * emitter->emitter_size[2]};
    // A particle exactly at the local origin has no direction of its own, so the scaled emitter
    // size stands in for its position.
    const vyr_vec3_t q = (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) ? p : s;
    vyr_vec3_t base = {0.0f, 1.0f, 0.0f};
    // Point and User emission ignore the direction mode: they keep the +y base and leave the Both
    // Ways toggle untouched.
    if (emission_type != vyr_emission_point && emission_type != vyr_emission_user) {
        switch (emission_direction) {
        case vyr_direction_outwards:
            base = vyr__normalize_vec3(q);
            break;
        case vyr_direction_inwards:
            base = vyr__normalize_vec3({-q.x, -q.y, -q.z});
            break;
        case vyr_direction_both_ways:
            // Starting from 0, the first particle goes inwards, the next outwards, and so on.
            if (emitter->both_ways_toggle == 0.0f) {
                base = vyr__normalize_vec3({-q.x, -q.y, -q.z});
                emitter->both_ways_toggle = 1.0f;
            } else {
                base = vyr__normalize_vec3(q);
                emitter->both_ways_toggle = 0.0f;
            }
            break;
        case vyr_direction_surface:
            // Other shapes keep the +y base in Surface mode.
            if (emission_type == vyr_emission_ellipse || emission_type == vyr_emission_icosphere || emission_type == vyr_emission_cylinder) {
                const vyr_vec3_t h = emitter->handle;
                vyr_vec3_t n = {surface_gradient(p.x, h.x, s.x), surface_gradient(p.y, h.y, s.y), surface_gradient(p.z, h.z, s.z)};
                // Dropping y makes the normal purely radial, so it points straight out of the
                // cylinder's side.
                if (emission_type == vyr_emission_cylinder) n.y = 0.0f;
                const float length = 1.0f / vyr__fast_inverse_sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                base = {n.x / length, n.y / length, n.z / length};
            }
            break;
        default: // Specified and Path Gradient
            break;
        }
    }
    vyr_vec3_t v = vyr__orient_emission_direction(*emitter, emission_type, base, turn, step);
    // A step replaces the range entirely, even when its jitter cone is 0. The range is a full
    // angle, so 1.0 scatters up to 0.5 either side.
    const float half_angle = step ? step->jitter_cone : range * 0.5f;
    if (half_angle != 0.0f) v = vyr__random_vector_in_cone(random, v, half_angle);
    return vyr__normalize_fast(v);
}

vyr_vec3_t vyr__tilt_direction_relative_to_frame(vyr_vec3_t d, float a, float b) {
    const float length = vyr__length_vec3(d);
    const vyr_vec3_t n = length > 0.0f ? vyr_vec3_t{d.x / length, d.y / length, d.z / length} : d;
    // Close to vertical, the cross product with +y would nearly vanish and leave the side axis
    // ill-defined, so +z takes over.
    const vyr_vec3_t up = fabsf(n.y) > 0.999f ? vyr_vec3_t{0.0f, 0.0f, 1.0f} : vyr_vec3_t{0.0f, 1.0f, 0.0f};
    vyr_vec3_t t = vyr__cross_vec3(up, n);
    const float t_length = vyr__length_vec3(t);
    // A zero d skips both this division and the one above, so it stays zero instead of turning
    // into NaN.
    if (t_length > 0.0f) t = {t.x / t_length, t.y / t_length, t.z / t_length};
    // n and t are perpendicular unit vectors, so m needs no normalising. For d = (0, 0, 2), t is
    // +x and m is +y.
    const vyr_vec3_t m = vyr__cross_vec3(n, t);
    const float sa = sinf(a * 0.5f), sb = sinf(b * 0.5f);
    const vyr_quaternion_t q1 = {cosf(a * 0.5f), sa * t.x, sa * t.y, sa * t.z};
    const vyr_quaternion_t q2 = {cosf(b * 0.5f), sb * m.x, sb * m.y, sb * m.z};
    // Both axes come from the untilted n, so b turns about the original m, not one already carried
    // by a.
    return vyr__rotate_vector_quaternion(q2 * q1, n);
}

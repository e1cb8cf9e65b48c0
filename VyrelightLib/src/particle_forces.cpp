// Forces acting on particles. Once per control block the setup resolves the emitter's enabled force
// slots into at most eight records in the block's space, each value broadcast to four lanes, and
// sums the winds; the forces step then adds each record's acceleration four particles at a time.

#include <math.h>
#include <string.h>

#include "vyr/control_profiles.h"
#include "vyr/graph.h"
#include "vyr/library.h"
#include "vyr/particle_forces.h"
#include "vyr/position_update.h"
#include "vyr/simulation_services.h"
#include "vyr/stage.h"

namespace {

vyr_vec3_t add(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vyr_vec3_t sub(vyr_vec3_t a, vyr_vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vyr_vec3_t scale(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float length(vyr_vec3_t a) { return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z); }
// Floor rather than truncation keeps negative input going forward through the cycle: -0.25 gives
// 0.75.
float frac(float x) { return x - floorf(x); }

// A direction in the force's space turned into the block's space.
vyr_vec3_t rotate_direction(const vyr_force_s* force, const vyr_force_space_s* space, vyr_vec3_t d) {
    // Effect and emitter directions are first turned into world space; a direction in another
    // space is taken as world already.
    if (force->space == vyr_force_space_effect) d = vyr__rotate_vector_quaternion(space->effect->rotation, d);
    else if (force->space == vyr_force_space_emitter) d = vyr__rotate_vector_quaternion(space->emitter->rotation, d);
    // A relative block works in the emitter's own frame, so the world direction is turned back.
    // For an emitter-space force the two turns cancel out.
    if (space->relative) d = vyr__rotate_vector_quaternion(space->inverse_rotation, d);
    return d;
}

// The first graph of the force's list, or null when there is no list, emitter, library or graph. A
// null profile samples as zero, so such a force adds nothing.
const vyr_graph_s* profile_graph(const vyr_force_s* force, const vyr_force_space_s* space) {
    if (force->wave_list == VYR_NONE || !space->emitter || !space->emitter->library) return nullptr;
    vyr_graph_list_s* list = vyr__get_library_graph_list(space->emitter->library, force->wave_list);
    return list && list->graphs.size > 0 ? &list->graphs.data[0] : nullptr;
}

// Approximate 1/sqrt(s2). The floor of 1e-12 caps the result near 1e6, so a particle exactly on
// the origin gives 0 x 1e6 = 0 for its distance instead of 0 x infinity, which is NaN.
__m128 rsqrt_clamped(__m128 s2) { return _mm_rsqrt_ps(_mm_max_ps(s2, _mm_set1_ps(1e-12f))); }

// The noise force's place in the forces step; its field sampling belongs with the noise forces.
void apply_noise_force(const vyr_force_resolved_s*, const __m128*, __m128*) {}

} // namespace

// Only the direction of the vector counts, not its length. With direction (0, 3, 4) and strength
// 10, l is 5 and the wind added is (0, 6, 8), whose length is 10. A zero direction adds nothing
// and returns false.
bool vyr__resolve_wind_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, vyr_vec3_t* accumulator) {
    const float l = length(force->direction);
    if (!(l > 0.0f)) return false;
    const vyr_vec3_t d = rotate_direction(force, space, force->direction);
    *accumulator = add(*accumulator, scale(d, strength / l));
    return true;
}

// Turns one attract, vortex or shockwave slot into scalars in the block's space. False means the
// force cannot act now: no radius, no profile list, a vortex without an axis, or a shockwave past
// its reach. `out` may be partly filled then and must not be used.
bool vyr__resolve_position_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, bool per_location,
                                 vyr_resolved_position_force_s* out) {
    memset(out, 0, sizeof(*out));
    // For a shockwave the profile spans the thickness of the band, while the radius limits how far
    // the front travels.
    const float r = (force->type == vyr_force_shockwave ? force->shockwave_thickness : force->radius) * space->radius_scale;
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (!(r > 0.0f) || force->wave_list == VYR_NONE) return false;
    vyr_vec3_t p = force->origin;
    if (force->space == vyr_force_space_effect)
        p = add(scale(vyr__rotate_vector_quaternion(space->effect->rotation, p), space->position_scale), space->effect->world_position);
    else if (force->space == vyr_force_space_emitter)
        p = add(scale(vyr__rotate_vector_quaternion(space->emitter->rotation, p), space->position_scale), space->emitter->world_position);
    // Undoes the emitter's placement in reverse order: position, rotation, scale, then the handle.
    // With no rotation or handle, scale 2 and the emitter at x = 10, an emitter-space origin of x
    // = 1 becomes 12 in the world and (12 - 10) x 0.5 = 1 here. A zero scale uses an inverse of 0
    // to avoid dividing by zero.
    if (space->relative) {
        const float inverse_scale = space->position_scale > 0.0f ? 1.0f / space->position_scale : 0.0f;
        p = sub(scale(vyr__rotate_vector_quaternion(space->inverse_rotation, sub(p, space->emitter->world_position)), inverse_scale),
                space->emitter->handle);
    }
    out->position = p;
    out->profile = profile_graph(force, space);
    // A Bezier graph with easing 0 leaves the flag clear and is sampled as a straight line between
    // its two end values.
    if (out->profile && (out->profile->flags & VYR_GRAPH_BEZIER) && out->profile->easing != 0) out->flags |= VYR_RESOLVED_FORCE_BEZIER;
    out->strength = strength;
    out->inverse_radius = 1.0f / r;
    if (force->type == vyr_force_vortex) {
        const float l = length(force->axis);
        if (!(l > 0.0f)) return false;
        const vyr_vec3_t a = scale(force->axis, 1.0f / l);
        // For an axis pointing straight down, the general formula below gives four zeros and the
        // normalisation would divide by zero. Axes with y under -0.9999 keep this fixed quaternion
        // instead.
        vyr_quaternion_t q = {0.0f, 1.0f, 0.0f, 0.0f};
        if (a.y >= -0.9999f) {
            q = {1.0f + a.y, -a.z, 0.0f, a.x};
            const float n = sqrtf(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            q = {q.w / n, q.x / n, q.y / n, q.z / n};
        }
        out->axis = rotate_direction(force, space, a);
        out->radial_ratio = force->radial_ratio;
        out->axial_ratio = force->axial_ratio;
        // Without fluctuation the basis, lobe and motion fields keep the zeros from the memset,
        // and the clear flag tells later steps not to read them.
        if (force->fluctuation > 0.0f) {
            const vyr_vec3_t u = rotate_direction(force, space, vyr__rotate_vector_quaternion(q, vyr_vec3_t{1.0f, 0.0f, 0.0f}));
            const vyr_vec3_t ax = out->axis;
            out->basis_u = u;
            // The second basis vector is axis x u, so lobe angles grow in the same sense as the
            // swirl that vortex() adds.
            out->basis_v = {ax.y * u.z - ax.z * u.y, ax.z * u.x - ax.x * u.z, ax.x * u.y - ax.y * u.x};
            out->flags |= VYR_RESOLVED_FORCE_FLUCTUATION;
            vyr_vortex_fluctuation_motion_s motion;
            vyr__get_vortex_fluctuation_motion(force, space->tick_seconds, &motion);
            const float speeds[3] = {motion.f0, motion.f1, motion.f2};
            const float phases[3] = {motion.phase0, motion.phase1, motion.phase2};
            const float amplitudes[3] = {motion.a0, motion.a1, motion.a2};
            out->lobe_count = motion.lobe_count;
            out->motion_half_interval = motion.time_offset;
            // The clock is in seconds since the force's delay ended, less time_offset; the
            // emitter's age and the delay are in milliseconds.
            const float t = (float)((space->emitter->age - force->delay) * 0.001) - motion.time_offset;
            for (int k = 0; k < 3; k++) {
                out->motion_speed[k] = speeds[k];
                out->motion_phase[k] = phases[k];
                out->motion_amplitude[k] = amplitudes[k];
                // With per_location the lobe terms stay zero, and the caller gets the speed, phase
                // and amplitude to work them out from a clock of its own.
                if (!per_location) {
                    // Speeds are whole turns per second. Dropping the whole turns before the
                    // multiplication keeps the angle small at high ages: 2.25 turns become 0.25, a
                    // quarter circle, plus the phase.
                    const float phi = frac(t * speeds[k]) * 6.2831855f + phases[k];
                    out->lobe_cos[k] = amplitudes[k] * cosf(phi);
                    out->lobe_sin[k] = amplitudes[k] * sinf(phi);
                }
            }
        }
    } else if (force->type == vyr_force_shockwave) {
        const float limit = force->radius * space->radius_scale;
        // Distance the front covers per millisecond. At speed 500 and radius scale 1 this is 0.5,
        // so 200 ms after the delay the front stands 100 units out.
        const float v = force->shockwave_speed * 0.001f * space->radius_scale;
        out->front_limit = limit;
        // The start is put behind zero by the delay, so front + front_speed x age gives the same
        // distance as the shared formula, with the age left to the caller.
        if (per_location) {
            out->front = -v * force->delay;
            out->front_speed = v;
        } else {
            out->front = (float)((space->emitter->age - (double)force->delay) * (double)v);
            // Once the front has passed its limit the whole force is dropped, so no record is
            // spent on it.
            if (out->front > limit) return false;
        }
    }
    return true;
}

// True when the result depends on how long the force has been running. Wind and attract are steady
// once started, so only a delay ties them to a clock; a vortex also needs one when its lobes turn,
// and a shockwave needs one for its moving front.
bool vyr__force_needs_location_clock(const vyr_force_s* force) {
    switch (force->type) {
    case vyr_force_shockwave: return true;
    case vyr_force_wind:
    case vyr_force_attract: return force->delay > 0.0f;
    case vyr_force_vortex: return force->delay > 0.0f || force->fluctuation > 0.0f;
    case vyr_force_noise: return force->delay > 0.0f && force->noise_algorithm != 0;
    default: return false;
    }
}

// Clearing the record first leaves the fields that belong to other force types at zero. What
// param_a means depends on the type: the radial ratio of a vortex, or the front distance of a
// shockwave.
void vyr__write_position_force_record(uint32_t type, const vyr_resolved_position_force_s* in, vyr_force_resolved_s* out) {
    memset(out, 0, sizeof(*out));
    out->origin[0] = _mm_set1_ps(in->position.x);
    out->origin[1] = _mm_set1_ps(in->position.y);
    out->origin[2] = _mm_set1_ps(in->position.z);
    out->strength = _mm_set1_ps(in->strength);
    out->inverse_radius = _mm_set1_ps(in->inverse_radius);
    out->profile = in->profile;
    out->flags = in->flags & (VYR_RESOLVED_FORCE_BEZIER | VYR_RESOLVED_FORCE_FLUCTUATION);
    if (type == vyr_force_vortex) {
        out->axis[0] = _mm_set1_ps(in->axis.x);
        out->axis[1] = _mm_set1_ps(in->axis.y);
        out->axis[2] = _mm_set1_ps(in->axis.z);
        out->param_a = _mm_set1_ps(in->radial_ratio);
        out->param_b = _mm_set1_ps(in->axial_ratio);
        // The lobe terms stay plain floats here; the vortex step broadcasts them when it uses the
        // record.
        if (in->flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
            const float u[3] = {in->basis_u.x, in->basis_u.y, in->basis_u.z};
            const float v[3] = {in->basis_v.x, in->basis_v.y, in->basis_v.z};
            memcpy(out->lobes.basis_u, u, sizeof(u));
            memcpy(out->lobes.basis_v, v, sizeof(v));
            out->lobes.lobe_count = in->lobe_count;
            memcpy(out->lobes.lobe_cos, in->lobe_cos, sizeof(in->lobe_cos));
            memcpy(out->lobes.lobe_sin, in->lobe_sin, sizeof(in->lobe_sin));
        }
    } else if (type == vyr_force_shockwave) {
        out->param_a = _mm_set1_ps(in->front);
    }
}

// Samples the profile at t, the distance as a fraction of the reach. With start 1 and end 0 on a
// straight line, t = 0.25 gives 0.75. There is no lower clamp, so callers must deal with negative
// t themselves.
__m128 vyr__wide_sample_force_profile(const vyr_force_resolved_s* record, __m128 t) {
    const vyr_graph_s* g = record->profile;
    if (!g) return _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tc = _mm_min_ps(t, one);
    const __m128 p0 = g->cache[vyr_cache_start], p3 = g->cache[vyr_cache_end];
    __m128 value;
    if (record->flags & VYR_RESOLVED_FORCE_BEZIER) {
        const __m128 u = _mm_sub_ps(one, tc);
        const __m128 three = _mm_set1_ps(3.0f);
        const __m128 uu = _mm_mul_ps(u, u), tt = _mm_mul_ps(tc, tc);
        // Cubic Bezier in Bernstein form: u³ p0 + 3u²t c1 + 3ut² c2 + t³ p3, with u = 1 - t.
        value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(uu, u), p0), _mm_mul_ps(_mm_mul_ps(three, _mm_mul_ps(uu, tc)), g->cache[vyr_cache_control_1])),
                           _mm_add_ps(_mm_mul_ps(_mm_mul_ps(three, _mm_mul_ps(u, tt)), g->cache[vyr_cache_control_2]), _mm_mul_ps(_mm_mul_ps(tt, tc), p3)));
    } else {
        value = _mm_add_ps(p0, _mm_mul_ps(_mm_sub_ps(p3, p0), tc));
    }
    // Lanes at or beyond the edge become exactly 0 whatever the graph's end value is, so the force
    // stops at its radius.
    return _mm_and_ps(value, _mm_cmplt_ps(t, one));
}

namespace {

// 1 + the three lobes' terms at the lanes' angle about the axis, from (c + i s) raised to the lobe
// count by repeated squaring; lc and ls hold amplitude x cos and x sin of each lobe's phase.
__m128 lobe_factor(const vyr_force_resolved_s* record, const __m128 lc[3], const __m128 ls[3], __m128 rx, __m128 ry, __m128 rz) {
    const auto& l = record->lobes;
    // c and s are the cosine and sine of the lane's angle from basis_u towards basis_v. That holds
    // only for a unit vector across the axis; another length would be raised to the lobe count
    // too.
    const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.basis_u[0]), rx), _mm_mul_ps(_mm_set1_ps(l.basis_u[1]), ry)),
                                _mm_mul_ps(_mm_set1_ps(l.basis_u[2]), rz));
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.basis_v[0]), rx), _mm_mul_ps(_mm_set1_ps(l.basis_v[1]), ry)),
                                _mm_mul_ps(_mm_set1_ps(l.basis_v[2]), rz));
    __m128 cn = _mm_set1_ps(1.0f), sn = _mm_setzero_ps(), bc = c, bs = s;
    // Each set bit of the count multiplies in the matching power. For 5, binary 101, the first
    // pass takes z, the second only squares, and the third multiplies by z to the fourth, giving z
    // to the fifth without a trigonometric call.
    for (uint32_t n = l.lobe_count; n; n >>= 1) {
        if (n & 1) {
            // Kept in a temporary because the next line still needs the old cn; qc below does the
            // same for bc.
            const __m128 nc = _mm_sub_ps(_mm_mul_ps(cn, bc), _mm_mul_ps(sn, bs));
            sn = _mm_add_ps(_mm_mul_ps(cn, bs), _mm_mul_ps(sn, bc));
            cn = nc;
        }
        const __m128 qc = _mm_sub_ps(_mm_mul_ps(bc, bc), _mm_mul_ps(bs, bs));
        bs = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(bc, bs));
        bc = qc;
    }
    // One more multiplication by z each gives the angles for the second and third lobes, at count
    // + 1 and count + 2. A count of 3 yields lobes of order 3, 4 and 5.
    const __m128 c1 = _mm_sub_ps(_mm_mul_ps(cn, c), _mm_mul_ps(sn, s)), s1 = _mm_add_ps(_mm_mul_ps(cn, s), _mm_mul_ps(sn, c));
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(c1, c), _mm_mul_ps(s1, s)), s2 = _mm_add_ps(_mm_mul_ps(c1, s), _mm_mul_ps(s1, c));
    __m128 f = _mm_set1_ps(1.0f);
    // Cosine and sine products add up to amplitude x cos(n x angle - phase), so a growing phase
    // turns the lobe pattern around the axis.
    f = _mm_add_ps(f, _mm_add_ps(_mm_mul_ps(lc[0], cn), _mm_mul_ps(ls[0], sn)));
    f = _mm_add_ps(f, _mm_add_ps(_mm_mul_ps(lc[1], c1), _mm_mul_ps(ls[1], s1)));
    f = _mm_add_ps(f, _mm_add_ps(_mm_mul_ps(lc[2], c2), _mm_mul_ps(ls[2], s2)));
    return f;
}

// The vortex step on positions p with lobe terms lc, ls (null without fluctuation), into a; mask
// selects the lanes it acts on.
void vortex(const vyr_force_resolved_s* r, const __m128 p[3], const __m128* lc, const __m128* ls, __m128 mask, __m128 a[3]) {
    const __m128 dx = _mm_sub_ps(p[0], r->origin[0]), dy = _mm_sub_ps(p[1], r->origin[1]), dz = _mm_sub_ps(p[2], r->origin[2]);
    const __m128 ax = r->axis[0], ay = r->axis[1], az = r->axis[2];
    // h is the height along the axis. Taking it out leaves the offset straight out from the axis,
    // so the profile depends on distance from the line and not from the origin.
    const __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, dx), _mm_mul_ps(ay, dy)), _mm_mul_ps(az, dz));
    const __m128 rx = _mm_sub_ps(dx, _mm_mul_ps(ax, h)), ry = _mm_sub_ps(dy, _mm_mul_ps(ay, h)), rz = _mm_sub_ps(dz, _mm_mul_ps(az, h));
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz));
    const __m128 inv = rsqrt_clamped(s2);
    const __m128 nx = _mm_mul_ps(rx, inv), ny = _mm_mul_ps(ry, inv), nz = _mm_mul_ps(rz, inv);
    // s2 x 1/sqrt(s2) is the distance without a separate square root. At s2 = 9 and radius 6 it is
    // 3, so t is 0.5.
    const __m128 t = _mm_mul_ps(_mm_mul_ps(s2, inv), r->inverse_radius);
    __m128 f = _mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength);
    if (lc) f = _mm_mul_ps(f, lobe_factor(r, lc, ls, nx, ny, nz));
    f = _mm_and_ps(f, mask);
    const __m128 ra = r->param_a, rb = r->param_b;
    // The direction is the outward part times the radial ratio, plus the swirl axis x n at weight
    // 1, plus the axis times the axial ratio. On the axis itself n is zero, so only the axial part
    // remains.
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, ra), _mm_sub_ps(_mm_mul_ps(ay, nz), _mm_mul_ps(az, ny))), _mm_mul_ps(ax, rb))));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ny, ra), _mm_sub_ps(_mm_mul_ps(az, nx), _mm_mul_ps(ax, nz))), _mm_mul_ps(ay, rb))));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nz, ra), _mm_sub_ps(_mm_mul_ps(ax, ny), _mm_mul_ps(ay, nx))), _mm_mul_ps(az, rb))));
}

void attract(const vyr_force_resolved_s* r, const __m128 p[3], __m128 mask, __m128 a[3]) {
    const __m128 dx = _mm_sub_ps(p[0], r->origin[0]), dy = _mm_sub_ps(p[1], r->origin[1]), dz = _mm_sub_ps(p[2], r->origin[2]);
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 t = _mm_mul_ps(_mm_mul_ps(s2, rsqrt_clamped(s2)), r->inverse_radius);
    const __m128 f = _mm_and_ps(_mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength), mask);
    // The offset is not normalised here, so the acceleration also scales with distance and is zero
    // at the origin.
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(dx, f));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(dy, f));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(dz, f));
}

void shockwave(const vyr_force_resolved_s* r, const __m128 p[3], __m128 front, __m128 a[3]) {
    const __m128 dx = _mm_sub_ps(p[0], r->origin[0]), dy = _mm_sub_ps(p[1], r->origin[1]), dz = _mm_sub_ps(p[2], r->origin[2]);
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 inv = rsqrt_clamped(s2);
    // t is 0 at the front and 1 one thickness behind it. With the front at 10 and thickness 2, a
    // particle at 9 gets 0.5, one at 11 gets -0.5 and one at 7 gets 1.5; only the first is pushed.
    const __m128 t = _mm_mul_ps(_mm_sub_ps(front, _mm_mul_ps(s2, inv)), r->inverse_radius);
    // Lanes the front has not reached have negative t, which the profile does not cut off, so they
    // are masked here.
    const __m128 band = _mm_cmpge_ps(t, _mm_setzero_ps());
    const __m128 f = _mm_and_ps(_mm_mul_ps(_mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength), inv), band);
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(dx, f));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(dy, f));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(dz, f));
}

// With each bit set, an AND leaves the force unchanged in all four lanes.
const __m128 all_lanes = _mm_castsi128_ps(_mm_set1_epi32(-1));

} // namespace

__m128 vyr__wide_vortex_lobe_factor(const vyr_force_resolved_s* record, __m128 rx, __m128 ry, __m128 rz) {
    const auto& l = record->lobes;
    const __m128 lc[3] = {_mm_set1_ps(l.lobe_cos[0]), _mm_set1_ps(l.lobe_cos[1]), _mm_set1_ps(l.lobe_cos[2])};
    const __m128 ls[3] = {_mm_set1_ps(l.lobe_sin[0]), _mm_set1_ps(l.lobe_sin[1]), _mm_set1_ps(l.lobe_sin[2])};
    return lobe_factor(record, lc, ls, rx, ry, rz);
}

void vyr__wide_apply_vortex_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) {
    // Null lobe pointers make vortex() skip the factor, so a record without fluctuation never has
    // its zeroed lobes read.
    if (r->flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
        const auto& l = r->lobes;
        const __m128 lc[3] = {_mm_set1_ps(l.lobe_cos[0]), _mm_set1_ps(l.lobe_cos[1]), _mm_set1_ps(l.lobe_cos[2])};
        const __m128 ls[3] = {_mm_set1_ps(l.lobe_sin[0]), _mm_set1_ps(l.lobe_sin[1]), _mm_set1_ps(l.lobe_sin[2])};
        vortex(r, p, lc, ls, all_lanes, a);
    } else {
        vortex(r, p, nullptr, nullptr, all_lanes, a);
    }
}

void vyr__wide_apply_attract_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) { attract(r, p, all_lanes, a); }

void vyr__wide_apply_shockwave_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) { shockwave(r, p, r->param_a, a); }

// Resolves the emitter's shared forces for the block and sums its winds. Forces timed per user spawn
// location are resolved in the fixed-time form, as for an effect without locations.
void vyr_setup_forces_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_particle_emitter_state_s* emitter = &entry->stage->particle_emitter_states.data[entry->emitter_index];
    context.emitter = emitter;
    vyr_forces_block_s* block = &entry->forces;
    // The block is emptied before the early return below, so the forces step finds empty ranges
    // rather than records from earlier use.
    block->resolved_count = 0;
    block->spawn_locations = nullptr;
    block->no_location_frames = 1;
    for (int k = 0; k < 5; k++) block->kind_start[k] = block->kind_count[k] = block->kind_shared_end[k] = 0;
    if (!(emitter->common.control_profile & vyr_profile_forces) || !entry->properties ||
        emitter->effect_slot >= entry->stage->effect_states.size) return;
    vyr_force_space_s space = {};
    space.emitter = emitter;
    space.effect = &entry->stage->effect_states.data[emitter->effect_slot];
    // The conjugate, which is the inverse for a unit quaternion.
    space.inverse_rotation = {emitter->rotation.w, -emitter->rotation.x, -emitter->rotation.y, -emitter->rotation.z};
    space.position_scale = entry->overall_scale;
    // Missing shared properties count as emission type 0. Type 8 turns the relative frame off
    // unless the top state bit is set.
    space.relative = (emitter->state_flags & VYR_STATE_RELATIVE_POSITION) &&
                     ((entry->shared_properties ? entry->shared_properties->emission_type : 0u) != 8 || (emitter->state_flags & 0x80000000u)) ? 1 : 0;
    // Relative positions are held before the overall scale is applied, so radii stay unscaled
    // there; in world space they grow with it.
    space.radius_scale = space.relative ? 1.0f : space.position_scale;
    space.tick_seconds = (float)(entry->stage->frame_delta_ms * 0.001);
    // Multiplies the strength of every force below, winds included.
    const float m = space.effect->noise;
    const float age = (float)emitter->age;
    vyr_vec3_t wind = {0.0f, 0.0f, 0.0f};
    const uint32_t count = entry->properties->force_count < VYR_MAX_FORCES ? entry->properties->force_count : VYR_MAX_FORCES;
    // Looping by kind first stores the records of one kind side by side, whatever order the slots
    // are in. The forces step can then walk each range without testing types.
    for (uint32_t kind = 0; kind < 5; kind++) {
        block->kind_start[kind] = block->resolved_count;
        for (uint32_t i = 0; i < count; i++) {
            const vyr_force_s* force = &entry->properties->forces[i];
            if (force->type != kind || !force->enabled || age < force->delay) continue;
            if (kind == vyr_force_wind) {
                // Winds take no record: they are the same for all particles, so their sum is
                // enough.
                vyr__resolve_wind_force(force, &space, m * force->strength, &wind);
            } else if (kind == vyr_force_noise) {
                vyr_force_resolved_s* record = &block->resolved[block->resolved_count++];
                memset(record, 0, sizeof(*record));
                // Copies the raw bits of the integer into the first lane; reading that lane as a
                // float would not give the number back.
                memcpy(&record->param_a, &force->noise_algorithm, sizeof(uint32_t));
                record->strength = _mm_set1_ps(m * force->strength);
                // Leaves only the slot loop. The first enabled noise slot past its delay wins, and
                // later ones are ignored.
                break; // one noise record acts
            } else {
                vyr_resolved_position_force_s resolved;
                // A refused force does not advance resolved_count, so the range has no gaps.
                if (!vyr__resolve_position_force(force, &space, m * force->strength, false, &resolved)) continue;
                vyr__write_position_force_record(kind, &resolved, &block->resolved[block->resolved_count++]);
                context.flags |= VYR_CONTEXT_SHARED_POSITION_FORCES;
            }
        }
        block->kind_shared_end[kind] = block->resolved_count;
        block->kind_count[kind] = block->resolved_count - block->kind_start[kind];
    }
    context.flags |= VYR_CONTEXT_FORCES_RESOLVED;
    context.constant_force[0] = _mm_set1_ps(wind.x);
    context.constant_force[1] = _mm_set1_ps(wind.y);
    context.constant_force[2] = _mm_set1_ps(wind.z);
}

namespace {
void apply_shared_forces(vyr_position_policy_context& context) {
    const vyr_forces_block_s* block = &context.entry->forces;
    // The wind sum is the starting value, and each force adds to it.
    __m128 a[3] = {context.constant_force[0], context.constant_force[1], context.constant_force[2]};
    // The literal indexes here must stay in step with the force type values, because the setup
    // files its ranges under the type.
    for (uint32_t i = block->kind_start[2]; i < block->kind_shared_end[2]; i++) vyr__wide_apply_vortex_force(&block->resolved[i], context.position, a);
    for (uint32_t i = block->kind_start[1]; i < block->kind_shared_end[1]; i++) vyr__wide_apply_attract_force(&block->resolved[i], context.position, a);
    for (uint32_t i = block->kind_start[3]; i < block->kind_shared_end[3]; i++) vyr__wide_apply_shockwave_force(&block->resolved[i], context.position, a);
    if (block->kind_count[4] > 0) apply_noise_force(&block->resolved[block->kind_start[4]], context.position, a);
    // Stored even when there are no records, so the wind alone still reaches the result.
    context.force_acceleration[0] = a[0];
    context.force_acceleration[1] = a[1];
    context.force_acceleration[2] = a[2];
}
} // namespace

// Forces timed per spawn location are not told apart yet: every record acts as a shared one.
template <>
void vyr_apply_forces_policy<true>::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context& context) {
    apply_shared_forces(context);
}

template <>
void vyr_apply_forces_policy<false>::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context& context) {
    apply_shared_forces(context);
}

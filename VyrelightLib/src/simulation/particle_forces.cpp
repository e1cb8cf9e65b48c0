// Forces acting on particles. Once per control block the setup resolves the emitter's enabled force
// slots into at most eight records in the block's space, each value broadcast to four lanes, and
// sums the winds; the forces step then adds each record's acceleration four particles at a time.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "simulation/noise_force.h"
#include "simulation/particle_forces.h"
#include "simulation/position_update.h"
#include "simulation/simulation_services.h"
#include "spawn/spawn_anchor.h"

namespace {

// Rounds towards minus infinity, so negative input wraps forward too: -0.25 gives 0.75. The lobe
// phases depend on this when a start time is subtracted from them.
float frac(float x) { return x - floorf(x); }

// A direction in the force's space turned into the block's space.
vyr_vec3_t rotate_direction(const vyr_force_s* force, const vyr_force_space_s* space, vyr_vec3_t d) {
    // A world-space force matches neither branch and keeps its direction. After this step d is in
    // world space whichever space the force was given in.
    if (force->space == vyr_force_space_effect) d = vyr__rotate_vector_quaternion(space->effect->rotation, d);
    else if (force->space == vyr_force_space_emitter) d = vyr__rotate_vector_quaternion(space->emitter->rotation, d);
    // A relative block keeps its particles in the emitter's own unrotated frame, so the world
    // direction is turned back by the emitter's inverse rotation. For an emitter-space force the
    // two turns cancel out, and the force follows the emitter as it rotates.
    if (space->relative) d = vyr__rotate_vector_quaternion(space->inverse_rotation, d);
    return d;
}

// Finds the curve that shapes strength over distance: the first graph of the force's list. Null
// comes back when there is no list, library or graph, and vyr__wide_sample_force_profile then
// reads zero, so such a record adds nothing. The record keeps this pointer into the library's
// storage, so the list must stay in place while the block's forces are applied.
const vyr_graph_s* profile_graph(const vyr_force_s* force, const vyr_force_space_s* space) {
    if (force->wave_list == VYR_NONE || !space->emitter || !space->emitter->library) return nullptr;
    vyr_graph_list_s* list = vyr__get_library_graph_list(space->emitter->library, force->wave_list);
    return list && list->graphs.size > 0 ? &list->graphs.data[0] : nullptr;
}

// The clamp keeps a particle sitting exactly on a force's origin finite: with s2 = 0 the result is
// about 1e6 instead of infinity, and the later product 0 * inv is 0, not NaN. The SSE reciprocal
// root is an estimate good to about 12 bits, so s2 * inv is a close approximation of the length.
__m128 rsqrt_clamped(__m128 s2) { return _mm_rsqrt_ps(_mm_max_ps(s2, _mm_set1_ps(1e-12f))); }


} // namespace

// Gathers what the resolve functions need to move a force into the block's space. It keeps
// pointers to the emitter and the effect, so both must stay in place while the space is used.
void vyr__setup_force_space(vyr_force_space_s* space, vyr_particle_emitter_state_s* emitter, vyr_effect_state_s* effect, float overall_scale,
                            uint32_t emission_type, double frame_delta_ms) {
    memset(space, 0, sizeof(*space));
    space->emitter = emitter;
    space->effect = effect;
    // The conjugate is the inverse only for a unit quaternion, so the emitter's rotation has to be
    // normalised.
    space->inverse_rotation = vyr__conjugate_quaternion(emitter->rotation);
    space->position_scale = overall_scale;
    // Ribbon-spawned particles count as relative only when the emitter also carries its own ribbon
    // flag; for other emission types the common flag alone decides. The choice steers each origin,
    // direction and radius resolved from this space.
    space->relative = (emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) &&
                              (emission_type != vyr_emission_spawn_on_ribbon || (emitter->state_flags & VYR_EMITTER_STATE_RELATIVE_RIBBON))
                          ? 1
                          : 0;
    // Relative positions are held before the overall scale is applied, so radii stay as given
    // there. With a scale of 2, a radius of 10 becomes 20 in a world-space block and stays 10 in a
    // relative one.
    space->radius_scale = space->relative ? 1.0f : space->position_scale;
    space->tick_seconds = (float)(frame_delta_ms * 0.001);
}

// Adds the wind to the accumulator as its direction brought to unit length times the strength, so
// the length of the given direction has no effect. Direction (0, 3, 4) with strength 10 has l = 5
// and adds (0, 6, 8) before any rotation.
bool vyr__resolve_wind_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, vyr_vec3_t* accumulator) {
    const float l = vyr__length_vec3(force->direction);
    // Written as a negated test so that NaN is refused along with zero. The accumulator is
    // untouched on this path.
    if (!(l > 0.0f)) return false;
    const vyr_vec3_t d = rotate_direction(force, space, force->direction);
    *accumulator = vyr__add_vec3(*accumulator, vyr__scale_vec3(d, strength / l));
    return true;
}

// Turns a vortex, attract or shockwave force into plain values in the block's space. On false the
// force has no effect and `out` may be half filled, so callers must drop it. With per_location the
// time-dependent parts are left as speeds and offsets to be evaluated later against each
// location's clock; otherwise they are fixed here from the emitter's age.
bool vyr__resolve_position_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, bool per_location,
                                 vyr_resolved_position_force_s* out) {
    memset(out, 0, sizeof(*out));
    // A shockwave's profile spans the thickness of its band, so that is the length its distances
    // are divided by. Its radius serves further down as the limit of the front's travel.
    const float r = (force->type == vyr_force_shockwave ? force->shockwave_thickness : force->radius) * space->radius_scale;
    // A zero, negative or NaN radius stops here, which keeps the 1 / r below finite and positive
    // for ordinary radii.
    if (!(r > 0.0f) || force->wave_list == VYR_NONE) return false;
    // An effect or emitter origin is rotated, then scaled, then moved to its owner's world
    // position. A world origin is used as it stands, without the overall scale.
    vyr_vec3_t p = force->origin;
    if (force->space == vyr_force_space_effect)
        p = vyr__add_vec3(vyr__scale_vec3(vyr__rotate_vector_quaternion(space->effect->rotation, p), space->position_scale), space->effect->world_position);
    else if (force->space == vyr_force_space_emitter)
        p = vyr__add_vec3(vyr__scale_vec3(vyr__rotate_vector_quaternion(space->emitter->rotation, p), space->position_scale), space->emitter->world_position);
    // Takes the world origin back into the emitter's frame: subtract the position, undo the
    // rotation, undo the scale, subtract the handle. With no rotation, scale 2, emitter x = 10,
    // origin x = 14 and handle 1, the result is (14 - 10) * 0.5 - 1 = 1.
    if (space->relative) {
        // A scale of zero gives a factor of zero rather than a division by zero, which puts the
        // origin at minus the handle.
        const float inverse_scale = space->position_scale > 0.0f ? 1.0f / space->position_scale : 0.0f;
        p = vyr__sub_vec3(vyr__scale_vec3(vyr__rotate_vector_quaternion(space->inverse_rotation, vyr__sub_vec3(p, space->emitter->world_position)), inverse_scale),
                space->emitter->handle);
    }
    out->position = p;
    out->profile = profile_graph(force, space);
    // Both the graph's flag and a non-zero easing are needed for the cubic; otherwise the sampler
    // draws a straight line between the graph's two ends.
    if (out->profile && (out->profile->flags & VYR_GRAPH_BEZIER) && out->profile->easing != 0) out->flags |= VYR_RESOLVED_FORCE_BEZIER;
    out->strength = strength;
    out->inverse_radius = 1.0f / r;
    if (force->type == vyr_force_vortex) {
        const float l = vyr__length_vec3(force->axis);
        // A vortex without an axis has no plane to turn in, so it is dropped before the division
        // by l.
        if (!(l > 0.0f)) return false;
        const vyr_vec3_t a = vyr__scale_vec3(force->axis, 1.0f / l);
        vyr_quaternion_t q = {0.0f, 1.0f, 0.0f, 0.0f};
        // The quaternion is built from 1 + a.y and the axis's other two components, and its length
        // shrinks to zero as the axis nears straight down. Past -0.9999 the half turn about x set
        // above is used instead, which avoids dividing by a vanishing n.
        if (a.y >= -0.9999f) {
            q = {1.0f + a.y, -a.z, 0.0f, a.x};
            const float n = sqrtf(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            q = {q.w / n, q.x / n, q.y / n, q.z / n};
        }
        out->axis = rotate_direction(force, space, a);
        out->radial_ratio = force->radial_ratio;
        out->axial_ratio = force->axial_ratio;
        // The two basis vectors give lobe_factor its zero direction and its sense of rotation
        // about the axis. Without fluctuation they stay zero and the flag stays clear, and
        // vortex() then skips the lobes altogether.
        if (force->fluctuation > 0.0f) {
            const vyr_vec3_t u = rotate_direction(force, space, vyr__rotate_vector_quaternion(q, vyr_vec3_t{1.0f, 0.0f, 0.0f}));
            out->basis_u = u;
            // v is built from the axis already turned into the block's space, so the axis has to
            // be set before this.
            out->basis_v = vyr__cross_vec3(out->axis, u);
            out->flags |= VYR_RESOLVED_FORCE_FLUCTUATION;
            vyr_vortex_fluctuation_motion_s motion;
            vyr__get_vortex_fluctuation_motion(force, space->tick_seconds, &motion);
            const float speeds[3] = {motion.f0, motion.f1, motion.f2};
            const float phases[3] = {motion.phase0, motion.phase1, motion.phase2};
            const float amplitudes[3] = {motion.a0, motion.a1, motion.a2};
            out->lobe_count = motion.lobe_count;
            out->motion_half_interval = motion.time_offset;
            // Seconds since the force's delay ran out, less the motion's own offset. The ages are
            // subtracted in double first, so an old emitter does not lose the small differences
            // that drive the lobes.
            const float t = (float)((space->emitter->age - force->delay) * 0.001) - motion.time_offset;
            for (int k = 0; k < 3; k++) {
                out->motion_speed[k] = speeds[k];
                out->motion_phase[k] = phases[k];
                out->motion_amplitude[k] = amplitudes[k];
                // A shared vortex has one phase for the whole block, so cosine and sine are taken
                // once here. Per-location vortices keep only speed, phase and amplitude, which
                // resolve_position_force turns into clock-based terms.
                if (!per_location) {
                    // Speeds are in turns per second and phases in radians. Whole turns are
                    // dropped before the conversion to radians to keep the argument small: t *
                    // speed = 12.25 turns leaves 0.25, which is 1.5708 radians plus the phase.
                    const float phi = frac(t * speeds[k]) * 6.2831855f + phases[k];
                    out->lobe_cos[k] = amplitudes[k] * cosf(phi);
                    out->lobe_sin[k] = amplitudes[k] * sinf(phi);
                }
            }
        }
    } else if (force->type == vyr_force_shockwave) {
        const float limit = force->radius * space->radius_scale;
        // Distance per millisecond, as ages and delays are in milliseconds.
        const float v = force->shockwave_speed * 0.001f * space->radius_scale;
        out->front_limit = limit;
        // Stores the front as a line over the location's age, front = age * v - v * delay. With v
        // = 0.5 and a delay of 200 the offset is -100, so a location aged 300 has its front at 50,
        // and one younger than the delay has a negative front, which acts on nothing.
        if (per_location) {
            out->front = -v * force->delay;
            out->front_speed = v;
        } else {
            // Taken in double and narrowed only at the end, for the sake of long-lived emitters.
            // Once the front is beyond the limit the wave is over and no record is wanted.
            out->front = (float)((space->emitter->age - (double)force->delay) * (double)v);
            if (out->front > limit) return false;
        }
    }
    return true;
}

// Working on a copy typed as attract makes the resolve use the plain radius and skip the vortex
// and shockwave parts. False means the noise has no usable radius or profile, and
// write_noise_record then lets it act without a falloff.
bool vyr__resolve_noise_falloff(const vyr_force_s* force, const vyr_force_space_s* space, float strength, vyr_resolved_position_force_s* out) {
    vyr_force_s placed = *force; // resolved as a point force for its centre
    placed.type = vyr_force_attract;
    return vyr__resolve_position_force(&placed, space, strength, false, out);
}

// Tells whether a force's effect changes with the age of a spawn location. A shockwave always
// does, since its front moves; a vortex does when delayed or when its lobes move; the others only
// while a delay can hold them back. Forces that answer false can use one shared timing, even in an
// effect with spawn locations.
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

// Broadcasts the resolved values to four lanes. The record is cleared first, so whatever a
// per-location force needs besides (delay, front speed, limit, lobe motion) has to be stored after
// this call, as resolve_position_force does.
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
        // What param_a and param_b hold depends on the kind: here the radial and axial ratios, for
        // a shockwave the front and its speed, and for noise param_a carries the algorithm's
        // number.
        out->param_a = _mm_set1_ps(in->radial_ratio);
        out->param_b = _mm_set1_ps(in->axial_ratio);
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

// Reads the profile at t, the distance as a fraction of the radius: 0 at the start of the graph, 1
// at its end. Lanes at 1 or beyond give zero, and so do NaN lanes, since the final comparison
// fails for them. Negative t is not clamped, so a caller that can produce it must mask those lanes
// itself, as shockwave() does.
__m128 vyr__wide_sample_force_profile(const vyr_force_resolved_s* record, __m128 t) {
    const vyr_graph_s* g = record->profile;
    if (!g) return _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tc = _mm_min_ps(t, one);
    const __m128 p0 = g->cache[vyr_cache_start], p3 = g->cache[vyr_cache_end];
    __m128 value;
    // The cubic Bezier in its expanded form. At t = 0.5 the two ends weigh 1/8 each and the two
    // control points 3/8 each.
    if (record->flags & VYR_RESOLVED_FORCE_BEZIER) {
        const __m128 u = _mm_sub_ps(one, tc);
        const __m128 three = _mm_set1_ps(3.0f);
        const __m128 uu = _mm_mul_ps(u, u), tt = _mm_mul_ps(tc, tc);
        value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(uu, u), p0), _mm_mul_ps(_mm_mul_ps(three, _mm_mul_ps(uu, tc)), g->cache[vyr_cache_control_1])),
                           _mm_add_ps(_mm_mul_ps(_mm_mul_ps(three, _mm_mul_ps(u, tt)), g->cache[vyr_cache_control_2]), _mm_mul_ps(_mm_mul_ps(tt, tc), p3)));
    } else {
        // With a start of 1 and an end of 0, t = 0.25 reads 0.75.
        value = _mm_add_ps(p0, _mm_mul_ps(_mm_sub_ps(p3, p0), tc));
    }
    return _mm_and_ps(value, _mm_cmplt_ps(t, one));
}

namespace {

// 1 + the three lobes' terms at the lanes' angle about the axis, from (c + i s) raised to the lobe
// count by repeated squaring; lc and ls hold amplitude x cos and x sin of each lobe's phase.
__m128 lobe_factor(const vyr_force_resolved_s* record, const __m128 lc[3], const __m128 ls[3], __m128 rx, __m128 ry, __m128 rz) {
    const auto& l = record->lobes;
    // The incoming direction has unit length and lies across the axis, so its products with the
    // two basis vectors are the cosine and sine of its angle, and no inverse trigonometry is
    // needed.
    const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.basis_u[0]), rx), _mm_mul_ps(_mm_set1_ps(l.basis_u[1]), ry)),
                                _mm_mul_ps(_mm_set1_ps(l.basis_u[2]), rz));
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.basis_v[0]), rx), _mm_mul_ps(_mm_set1_ps(l.basis_v[1]), ry)),
                                _mm_mul_ps(_mm_set1_ps(l.basis_v[2]), rz));
    // cn + i sn collects the result and bc + i bs runs through the powers 1, 2, 4 and so on. A
    // lobe count of 5 (binary 101) multiplies in the first and fourth powers; a count of 0 leaves
    // 1 + 0i.
    __m128 cn = _mm_set1_ps(1.0f), sn = _mm_setzero_ps(), bc = c, bs = s;
    for (uint32_t n = l.lobe_count; n; n >>= 1) {
        if (n & 1) {
            // The new cosine goes into a temporary because the sine on the next step still needs
            // the old cn.
            const __m128 nc = _mm_sub_ps(_mm_mul_ps(cn, bc), _mm_mul_ps(sn, bs));
            sn = _mm_add_ps(_mm_mul_ps(cn, bs), _mm_mul_ps(sn, bc));
            cn = nc;
        }
        const __m128 qc = _mm_sub_ps(_mm_mul_ps(bc, bc), _mm_mul_ps(bs, bs));
        bs = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(bc, bs));
        bc = qc;
    }
    // Two more multiplications by c + i s give the angle times count + 1 and count + 2, so the
    // three terms have neighbouring lobe numbers: a count of 3 gives 3, 4 and 5 lobes around the
    // axis.
    const __m128 c1 = _mm_sub_ps(_mm_mul_ps(cn, c), _mm_mul_ps(sn, s)), s1 = _mm_add_ps(_mm_mul_ps(cn, s), _mm_mul_ps(sn, c));
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(c1, c), _mm_mul_ps(s1, s)), s2 = _mm_add_ps(_mm_mul_ps(c1, s), _mm_mul_ps(s1, c));
    __m128 f = _mm_set1_ps(1.0f);
    // amplitude * (cos phi * cos(n angle) + sin phi * sin(n angle)) equals amplitude * cos(n angle
    // - phi), so a growing phase carries the lobes round the axis. On the axis itself the
    // direction is zero, the powers vanish for a count of 1 or more, and the factor stays 1.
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
    // h is the height along the axis; taking it off the offset leaves only the part across the
    // axis. Distance is measured on that part, so the vortex is a cylinder with no end along its
    // axis, not a sphere.
    const __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, dx), _mm_mul_ps(ay, dy)), _mm_mul_ps(az, dz));
    const __m128 rx = _mm_sub_ps(dx, _mm_mul_ps(ax, h)), ry = _mm_sub_ps(dy, _mm_mul_ps(ay, h)), rz = _mm_sub_ps(dz, _mm_mul_ps(az, h));
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz));
    const __m128 inv = rsqrt_clamped(s2);
    const __m128 nx = _mm_mul_ps(rx, inv), ny = _mm_mul_ps(ry, inv), nz = _mm_mul_ps(rz, inv);
    const __m128 t = _mm_mul_ps(_mm_mul_ps(s2, inv), r->inverse_radius);
    __m128 f = _mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength);
    if (lc) f = _mm_mul_ps(f, lobe_factor(r, lc, ls, nx, ny, nz));
    // The mask is applied to the scale factor, so an excluded lane adds zero to all three
    // components, whatever its profile or lobes came to.
    f = _mm_and_ps(f, mask);
    const __m128 ra = r->param_a, rb = r->param_b;
    // Three pushes share the factor f: outward along n times the radial ratio, around the axis
    // along axis x n, and along the axis times the axial ratio. With the axis on +y and a particle
    // on the +x side, the turning part points to -z.
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, ra), _mm_sub_ps(_mm_mul_ps(ay, nz), _mm_mul_ps(az, ny))), _mm_mul_ps(ax, rb))));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ny, ra), _mm_sub_ps(_mm_mul_ps(az, nx), _mm_mul_ps(ax, nz))), _mm_mul_ps(ay, rb))));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(f, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nz, ra), _mm_sub_ps(_mm_mul_ps(ax, ny), _mm_mul_ps(ay, nx))), _mm_mul_ps(az, rb))));
}

// The offset runs from the origin to the particle, so a negative strength with a positive profile
// pulls inwards and a positive one pushes away. The push is the offset itself times f, not a unit
// direction: f = -0.5 at distance 4 gives 2 towards the origin, and at the origin the push is
// zero.
void attract(const vyr_force_resolved_s* r, const __m128 p[3], __m128 mask, __m128 a[3]) {
    const __m128 dx = _mm_sub_ps(p[0], r->origin[0]), dy = _mm_sub_ps(p[1], r->origin[1]), dz = _mm_sub_ps(p[2], r->origin[2]);
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 t = _mm_mul_ps(_mm_mul_ps(s2, rsqrt_clamped(s2)), r->inverse_radius);
    const __m128 f = _mm_and_ps(_mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength), mask);
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(dx, f));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(dy, f));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(dz, f));
}

void shockwave(const vyr_force_resolved_s* r, const __m128 p[3], __m128 front, __m128 a[3]) {
    const __m128 dx = _mm_sub_ps(p[0], r->origin[0]), dy = _mm_sub_ps(p[1], r->origin[1]), dz = _mm_sub_ps(p[2], r->origin[2]);
    const __m128 s2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 inv = rsqrt_clamped(s2);
    // t is 0 at the front and grows to 1 one thickness behind it. With the front at 50 and a
    // thickness of 10, a particle at 45 has t = 0.5, while one at 52 has -0.2 and is not reached
    // yet.
    const __m128 t = _mm_mul_ps(_mm_sub_ps(front, _mm_mul_ps(s2, inv)), r->inverse_radius);
    // The sampler cuts off t >= 1 but not negative t, so this mask removes the lanes ahead of the
    // front. It is the last operation on f, so it also clears infinities or NaN that arise when
    // the front is the huge negative value used for a finished wave.
    const __m128 band = _mm_cmpge_ps(t, _mm_setzero_ps());
    const __m128 f = _mm_and_ps(_mm_mul_ps(_mm_mul_ps(vyr__wide_sample_force_profile(r, t), r->strength), inv), band);
    a[0] = _mm_add_ps(a[0], _mm_mul_ps(dx, f));
    a[1] = _mm_add_ps(a[1], _mm_mul_ps(dy, f));
    a[2] = _mm_add_ps(a[2], _mm_mul_ps(dz, f));
}

// All bits set, so an AND with it keeps a lane unchanged; it stands for "acts everywhere" wherever
// a mask is asked for.
const __m128 all_lanes = _mm_castsi128_ps(_mm_set1_epi32(-1));

// The lobe terms of a record timed alike on every lane: its stored amplitude x cos and x sin.
void shared_lobe_terms(const vyr_force_resolved_s* r, __m128 lc[3], __m128 ls[3]) {
    for (int k = 0; k < 3; k++) lc[k] = _mm_set1_ps(r->lobes.lobe_cos[k]), ls[k] = _mm_set1_ps(r->lobes.lobe_sin[k]);
}

} // namespace

__m128 vyr__wide_vortex_lobe_factor(const vyr_force_resolved_s* record, __m128 rx, __m128 ry, __m128 rz) {
    __m128 lc[3], ls[3];
    shared_lobe_terms(record, lc, ls);
    return lobe_factor(record, lc, ls, rx, ry, rz);
}

// For shared records only: the lobe terms come from the values stored at setup. A per-location
// vortex keeps its motion in other fields and goes through vyr__wide_apply_location_forces.
void vyr__wide_apply_vortex_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) {
    if (r->flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
        __m128 lc[3], ls[3];
        shared_lobe_terms(r, lc, ls);
        vortex(r, p, lc, ls, all_lanes, a);
    } else {
        vortex(r, p, nullptr, nullptr, all_lanes, a);
    }
}

void vyr__wide_apply_attract_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) { attract(r, p, all_lanes, a); }

// Param_a is the finished front only in a shared record. In a per-location one it is the offset of
// a line over the clock, so such a record must not be applied here.
void vyr__wide_apply_shockwave_force(const vyr_force_resolved_s* r, const __m128 p[3], __m128 a[3]) { shockwave(r, p, r->param_a, a); }

// Gives a location the time within its current loop, in milliseconds. The emitter's delay comes
// off first, then whole loops: age 2700 with a delay of 200 and a loop of 1000 gives 2500 - 2000 =
// 500.
float vyr__wrapped_location_age(const vyr_forces_block_s* block, double location_age) {
    float a = (float)location_age - block->emitter_delay;
    // Before the delay has passed the clock stands at 0, and the negated test sends NaN there too.
    if (!(a > 0.0f)) a = 0.0f;
    if (block->loop_length > 0.0f) a -= floorf(a * block->inverse_loop_length) * block->loop_length;
    return a;
}

// Tells how much of the location set a force acts on now: 0 none, 1 some, 2 all alike. 0 saves the
// record, and 2 lets the force run without a per-lane delay test. `resolved` is read for
// shockwaves alone, so it may be null for other kinds.
uint32_t vyr__location_force_reach(const vyr_user_spawn_locations_s* locations, const vyr_forces_block_s* block, const vyr_force_s* force,
                                   const vyr_resolved_position_force_s* resolved) {
    const bool wave = force->type == vyr_force_shockwave;
    if (!wave && force->delay <= 0.0f) return 2;
    bool some = false, not_all = false;
    for (uint32_t i = 0; i < locations->active.size; i++) {
        // The active list may name a slot beyond the current array, and such an entry is skipped
        // rather than read.
        const uint32_t index = locations->active.data[i];
        if (index >= locations->locations.size) continue;
        const float age = vyr__wrapped_location_age(block, locations->locations.data[index].age);
        if (wave) {
            // One location with its front between 0 and the limit is enough to need the record. A
            // shockwave never reports 2, because its front differs from location to location.
            const float front = age * resolved->front_speed + resolved->front;
            if (front >= 0.0f && front <= resolved->front_limit) return 1;
            continue;
        }
        if (age >= force->delay) some = true;
        else not_all = true;
        // Once both answers have been seen the result cannot change, so the walk stops early.
        if (some && not_all) return 1;
    }
    if (wave) return 0;
    // With no active locations nothing has passed the delay, and the result is 0.
    return some ? 2 : 0;
}

// Picks the clock for a wind or noise force. World-space forces and forces without a delay go by
// the emitter's age, which is the same for the whole block, so their answer is only 0 or 2. An age
// equal to the delay already counts as started.
uint32_t vyr__timed_force_reach(const vyr_user_spawn_locations_s* locations, const vyr_forces_block_s* block, const vyr_force_s* force,
                                float emitter_age) {
    if (locations && force->space != vyr_force_space_world && vyr__force_needs_location_clock(force))
        return vyr__location_force_reach(locations, block, force, nullptr);
    return emitter_age < force->delay ? 0u : 2u;
}

// Looks up the spawn location of four particles and lays its data out by lane. A lane whose
// location is missing or gone gets a zero mask, clock and position and the identity rotation, so
// later steps can compute on it and mask the result.
void vyr__wide_location_frame(const vyr_forces_block_s* block, const uint32_t ids[4], bool clocks, vyr_wide_location_frame_s* frame) {
    alignas(16) float located[4], clock[4], px[4], py[4], pz[4], rx[4], ry[4], rz[4], rw[4];
    const vyr_user_spawn_locations_s* set = block->spawn_locations;
    // Neighbouring particles often share a location, so when the four ids match, lanes 1 to 3 copy
    // lane 0 and the lookup is done once.
    const bool same = ids[0] == ids[1] && ids[0] == ids[2] && ids[0] == ids[3];
    frame->any_located = false;
    for (int i = 0; i < 4; i++) {
        if (i > 0 && same) {
            located[i] = located[0], clock[i] = clock[0], px[i] = px[0], py[i] = py[0], pz[i] = pz[0];
            rx[i] = rx[0], ry[i] = ry[0], rz[i] = rz[0], rw[i] = rw[0];
            continue;
        }
        // The low 20 bits are the slot and the upper 12 its generation: 0x00300005 means slot 5,
        // generation 3.
        const uint32_t index = ids[i] & 0xFFFFFu, generation = ids[i] >> 20;
        const vyr_user_spawn_location_s* location = nullptr;
        if (set && index < set->locations.size) {
            location = &set->locations.data[index];
            // A slot can be freed and used again while old particles still carry its id. The
            // generation test stops them from following the new occupant.
            if (!(location->flags & VYR_LOCATION_IN_USE) || location->generation != generation) location = nullptr;
        }
        // The mask is written as raw bits because it is not a meaningful float value; it is only
        // ever used in bitwise operations.
        uint32_t bits = location ? 0xFFFFFFFFu : 0u;
        memcpy(&located[i], &bits, sizeof(bits));
        // Clocks are worked out only on request, and otherwise read 0. A setup step that writes a
        // record depending on them must therefore also set VYR_CONTEXT_LOCATION_CLOCKS.
        clock[i] = location && clocks ? vyr__wrapped_location_age(block, location->age) : 0.0f;
        px[i] = location ? location->position.x : 0.0f;
        py[i] = location ? location->position.y : 0.0f;
        pz[i] = location ? location->position.z : 0.0f;
        const vyr_quaternion_t q = location ? vyr__unpack_location_rotation(location->rotation) : vyr_quaternion_t{1.0f, 0.0f, 0.0f, 0.0f};
        rx[i] = q.x, ry[i] = q.y, rz[i] = q.z, rw[i] = q.w;
        if (location) frame->any_located = true;
    }
    frame->located = _mm_load_ps(located);
    frame->clock = _mm_load_ps(clock);
    frame->position[0] = _mm_load_ps(px), frame->position[1] = _mm_load_ps(py), frame->position[2] = _mm_load_ps(pz);
    frame->rotation[0] = _mm_load_ps(rx), frame->rotation[1] = _mm_load_ps(ry), frame->rotation[2] = _mm_load_ps(rz), frame->rotation[3] = _mm_load_ps(rw);
    // Names the location only if the four lanes agree on it and it is still alive. The fluctuation
    // cache relies on this, since one stored value then fits the whole group.
    frame->shared_id = same && frame->any_located ? ids[0] : VYR_NONE;
    frame->rotated = !block->no_location_frames && set && (set->flags & VYR_LOCATION_SET_ROTATED);
}

namespace {

// v + 2 u x (w v + u x v) with u = sign (x, y, z): the location's rotation (sign 1) or its inverse (-1).
void rotate_lanes(const __m128 q[4], float sign, __m128 v[3]) {
    // q is ordered x, y, z, w. Negating only the vector part gives the inverse of a unit
    // quaternion, so one routine turns positions into the frame and accelerations back out.
    const __m128 ux = _mm_mul_ps(q[0], _mm_set1_ps(sign)), uy = _mm_mul_ps(q[1], _mm_set1_ps(sign)), uz = _mm_mul_ps(q[2], _mm_set1_ps(sign));
    const __m128 w = q[3];
    // The three t values are finished before v is overwritten below, since each of them reads the
    // old components of v.
    const __m128 tx = _mm_add_ps(_mm_mul_ps(w, v[0]), _mm_sub_ps(_mm_mul_ps(uy, v[2]), _mm_mul_ps(uz, v[1])));
    const __m128 ty = _mm_add_ps(_mm_mul_ps(w, v[1]), _mm_sub_ps(_mm_mul_ps(uz, v[0]), _mm_mul_ps(ux, v[2])));
    const __m128 tz = _mm_add_ps(_mm_mul_ps(w, v[2]), _mm_sub_ps(_mm_mul_ps(ux, v[1]), _mm_mul_ps(uy, v[0])));
    const __m128 two = _mm_set1_ps(2.0f);
    v[0] = _mm_add_ps(v[0], _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(uy, tz), _mm_mul_ps(uz, ty))));
    v[1] = _mm_add_ps(v[1], _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(uz, tx), _mm_mul_ps(ux, tz))));
    v[2] = _mm_add_ps(v[2], _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(ux, ty), _mm_mul_ps(uy, tx))));
}

__m128 wide_frac(__m128 x) { return _mm_sub_ps(x, _mm_floor_ps(x)); }

// Amplitude x cos and x sin of 2 pi (phase + speed Z) for the three lobes, from the wide polynomials.
void location_lobe_terms(const vyr_force_resolved_s* r, __m128 clock, __m128 lc[3], __m128 ls[3]) {
    for (int k = 0; k < 3; k++) {
        // The phase is in turns, and the added 0.5 centres the wrapped value, so x falls between
        // -pi/2 and pi/2, where the short polynomials hold. x is half the lobe's angle, not the
        // angle itself.
        const __m128 g = wide_frac(_mm_add_ps(_mm_set1_ps(0.5f + r->lobe_phase[k]), _mm_mul_ps(_mm_set1_ps(r->lobe_speed[k]), clock)));
        const __m128 x = _mm_mul_ps(_mm_sub_ps(g, _mm_set1_ps(0.5f)), _mm_set1_ps(3.1415927f));
        const __m128 x2 = _mm_mul_ps(x, x);
        __m128 sn = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.8363e-4f), x2), _mm_set1_ps(0.00830629f));
        sn = _mm_add_ps(_mm_mul_ps(sn, x2), _mm_set1_ps(-0.16664824f));
        sn = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(sn, x2), _mm_set1_ps(0.9999966f)), x);
        __m128 cs = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.0012712094f), x2), _mm_set1_ps(0.041487746f));
        cs = _mm_add_ps(_mm_mul_ps(cs, x2), _mm_set1_ps(-0.49991244f));
        cs = _mm_add_ps(_mm_mul_ps(cs, x2), _mm_set1_ps(0.9999933f));
        const __m128 amplitude = _mm_set1_ps(r->lobe_amplitude[k]);
        const __m128 two = _mm_set1_ps(2.0f);
        // Double-angle formulas bring the half angle back to the full one. For a quarter turn g =
        // 0.75 and x = 0.785, so both polynomials give about 0.707, the cosine term becomes 0 and
        // the sine term the amplitude.
        lc[k] = _mm_mul_ps(amplitude, _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(two, _mm_mul_ps(sn, sn))));
        ls[k] = _mm_mul_ps(amplitude, _mm_mul_ps(two, _mm_mul_ps(sn, cs)));
    }
}

// Lanes on which a record acts: every lane, or with a clocked record those whose clock has passed its delay.
__m128 clock_mask(const vyr_force_resolved_s* r, __m128 clock) {
    // A record without the clocked flag is not tested, because its delay has been passed at every
    // active location or it has none.
    return (r->flags & VYR_RESOLVED_FORCE_CLOCKED) ? _mm_cmple_ps(_mm_set1_ps(r->delay), clock) : all_lanes;
}

} // namespace

// Moves particles from their own location to where the emitter's own origin would have them, so
// one record with one origin serves all locations. Without rotation, a location at x = 100, a
// particle at 103 and an anchor of 10 give 13, still 3 away from the anchor. p is read again after
// q is written, so the two arrays must not overlap.
void vyr__wide_location_frame_position(const vyr_forces_block_s* block, const vyr_wide_location_frame_s* frame, const __m128 p[3], __m128 q[3]) {
    for (int j = 0; j < 3; j++) q[j] = p[j];
    if (block->no_location_frames) return;
    for (int j = 0; j < 3; j++) q[j] = _mm_sub_ps(p[j], frame->position[j]);
    if (frame->rotated) rotate_lanes(frame->rotation, 1.0f, q);
    const float anchor[3] = {block->location_anchor.x, block->location_anchor.y, block->location_anchor.z};
    for (int j = 0; j < 3; j++) q[j] = _mm_add_ps(q[j], _mm_set1_ps(anchor[j]));
    // Lanes without a location keep their own position.
    for (int j = 0; j < 3; j++) q[j] = _mm_or_ps(_mm_and_ps(frame->located, q[j]), _mm_andnot_ps(frame->located, p[j]));
}

void vyr__wide_apply_location_forces(const vyr_forces_block_s* block, const vyr_wide_location_frame_s* frame, const __m128 p[3],
                                     vyr_fluctuation_cache_s* caches, uint32_t context_flags, __m128 a[3]) {
    // Location-timed winds act once a lane's clock passes their delay, and at once without a location.
    const __m128 unlocated = _mm_andnot_ps(frame->located, all_lanes);
    // These winds keep their ready-made acceleration in the axis lanes. Winds that reach all
    // locations have no record here, as setup has already put them into the constant force.
    for (uint32_t i = block->kind_start[0]; i < block->kind_start[0] + block->kind_count[0]; i++) {
        const vyr_force_resolved_s* r = &block->resolved[i];
        const __m128 mask = _mm_or_ps(_mm_cmple_ps(_mm_set1_ps(r->delay), frame->clock), unlocated);
        for (int j = 0; j < 3; j++) a[j] = _mm_add_ps(a[j], _mm_and_ps(r->axis[j], mask));
    }
    if (!(context_flags & VYR_CONTEXT_LOCATION_POSITION_FORCES) || !frame->any_located) return;
    __m128 q[3];
    vyr__wide_location_frame_position(block, frame, p, q);
    // Accelerations gather in b, in the location's frame, so the turn back is made once at the end
    // instead of once per force.
    __m128 b[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // Starts at kind_shared_end, since the shared records of the kind before it were applied by
    // apply_shared_forces on untransformed positions. The attract and shockwave loops below split
    // in the same way.
    for (uint32_t i = block->kind_shared_end[2]; i < block->kind_start[2] + block->kind_count[2]; i++) {
        const vyr_force_resolved_s* r = &block->resolved[i];
        const __m128 mask = clock_mask(r, frame->clock);
        if (!(r->flags & VYR_RESOLVED_FORCE_FLUCTUATION)) {
            vortex(r, q, nullptr, nullptr, mask, b);
            continue;
        }
        __m128 lc[3], ls[3];
        // The cache has one slot per resolved record, found by the record's index.
        vyr_fluctuation_cache_s* cache = caches && i < 8 ? &caches[i] : nullptr;
        // Groups following one another from the same location reuse its sine and cosine. That
        // holds only while the location's clock stands still, so setup clears the stored id each
        // time it resolves the block's forces.
        if (cache && frame->shared_id != VYR_NONE && cache->location_id == frame->shared_id) {
            for (int k = 0; k < 3; k++) lc[k] = _mm_set1_ps(cache->values[k]), ls[k] = _mm_set1_ps(cache->values[3 + k]);
        } else {
            location_lobe_terms(r, frame->clock, lc, ls);
            if (cache && frame->shared_id != VYR_NONE) {
                cache->location_id = frame->shared_id;
                // Lane 0 speaks for the group, because a shared id means the same clock on all
                // four lanes.
                for (int k = 0; k < 3; k++) cache->values[k] = _mm_cvtss_f32(lc[k]), cache->values[3 + k] = _mm_cvtss_f32(ls[k]);
            }
        }
        vortex(r, q, lc, ls, mask, b);
    }
    for (uint32_t i = block->kind_shared_end[1]; i < block->kind_start[1] + block->kind_count[1]; i++)
        attract(&block->resolved[i], q, clock_mask(&block->resolved[i], frame->clock), b);
    for (uint32_t i = block->kind_shared_end[3]; i < block->kind_start[3] + block->kind_count[3]; i++) {
        const vyr_force_resolved_s* r = &block->resolved[i];
        __m128 front = _mm_add_ps(_mm_mul_ps(frame->clock, r->param_b), r->param_a);
        // A location whose wave has run past the limit gets the lowest finite float as its front.
        // That makes t negative in shockwave(), whose band mask then drops the lane, while other
        // locations' waves go on in the same group.
        const __m128 past = _mm_cmpgt_ps(front, r->front_limit);
        front = _mm_or_ps(_mm_andnot_ps(past, front), _mm_and_ps(past, _mm_set1_ps(-3.4028235e38f)));
        shockwave(r, q, front, b);
    }
    // Has to come after the last force has been added to b and before b is added to a, which is in
    // the block's space.
    if (frame->rotated) rotate_lanes(frame->rotation, -1.0f, b);
    for (int j = 0; j < 3; j++) a[j] = _mm_add_ps(a[j], _mm_and_ps(b[j], frame->located));
}

namespace {

// A noise force's record: its algorithm, strength and optional falloff around its origin.
void write_noise_record(const vyr_force_s* force, const vyr_force_space_s* space, float strength, vyr_force_resolved_s* out) {
    memset(out, 0, sizeof(*out));
    // The algorithm's number is stored as raw bits in the first lane, not converted to a float;
    // noise_algorithm_of reads it back the same way.
    memcpy(&out->param_a, &force->noise_algorithm, sizeof(uint32_t));
    out->strength = _mm_set1_ps(strength);
    vyr_resolved_position_force_s resolved;
    // Leaving here still gives a valid record: strength and algorithm are set, and without the
    // falloff flag the noise is not limited to a radius.
    if (!vyr__resolve_noise_falloff(force, space, strength, &resolved)) return;
    out->origin[0] = _mm_set1_ps(resolved.position.x);
    out->origin[1] = _mm_set1_ps(resolved.position.y);
    out->origin[2] = _mm_set1_ps(resolved.position.z);
    out->inverse_radius = _mm_set1_ps(resolved.inverse_radius);
    out->profile = resolved.profile;
    out->flags |= VYR_RESOLVED_FORCE_FALLOFF | (resolved.flags & VYR_RESOLVED_FORCE_BEZIER);
}

// What the forces of one block are resolved against.
struct forces_setup_s {
    vyr_control_work_entry_s* entry;
    vyr_particle_emitter_state_s* emitter;
    vyr_forces_block_s* block;
    vyr_force_space_s space;
    vyr_user_spawn_locations_s* clocks;  // locations that time the forces; null when none
    bool placed;                         // the locations also place them
    float m;                             // the effect's noise multiplier on every strength
    float age;                           // the emitter's, ms
};

// A wind or noise force: a wind reaching every location is summed into `wind`; one reaching some
// gets a clocked record of its own; a noise force gets its record and lookups. Returns whether a
// record was written.
bool resolve_timed_force(forces_setup_s* f, const vyr_force_s* force, vyr_force_resolved_s* record, vyr_vec3_t* wind,
                         vyr_position_policy_context& context) {
    // Works for wind and noise alike, as both have at most a delay to wait for. Reach 0 means no
    // location, or not the emitter, has got that far, so nothing is written.
    const uint32_t reach = vyr__timed_force_reach(f->clocks, f->block, force, f->age);
    if (reach == 0) return false;
    if (force->type == vyr_force_wind) {
        // Adding such a wind to the sum costs no record, so it takes none of the block's eight
        // places.
        if (reach == 2) {
            vyr__resolve_wind_force(force, &f->space, f->m * force->strength, wind);
            return false;
        }
        // Resolved into a vector of its own because it must be masked lane by lane, which is
        // impossible once it is part of the common sum.
        vyr_vec3_t alone = {0.0f, 0.0f, 0.0f};
        if (!vyr__resolve_wind_force(force, &f->space, f->m * force->strength, &alone)) return false;
        memset(record, 0, sizeof(*record));
        record->axis[0] = _mm_set1_ps(alone.x);
        record->axis[1] = _mm_set1_ps(alone.y);
        record->axis[2] = _mm_set1_ps(alone.z);
        record->flags = VYR_RESOLVED_FORCE_CLOCKED;
        record->delay = force->delay;
        context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
        return true;
    }
    write_noise_record(force, &f->space, f->m * force->strength, record);
    if (reach == 1) {
        record->flags |= VYR_RESOLVED_FORCE_CLOCKED;
        record->delay = force->delay;
        context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
    }
    // The falloff centre moves with the location only where locations place forces and the force
    // is not fixed in the world. The flag also keeps the location frames switched on at the end of
    // setup.
    if ((record->flags & VYR_RESOLVED_FORCE_FALLOFF) && f->placed && force->space != vyr_force_space_world) context.flags |= VYR_CONTEXT_LOCATION_NOISE_FALLOFF;
    vyr__setup_noise_lookups(f->entry, f->emitter, force->noise_algorithm, f->entry->properties->noise_speed_bias, context);
    return true;
}

// A vortex, attract or shockwave force of this pass (shared in the first, per location in the
// second): its record, with the per-location timing, front or fluctuation motion. Returns whether a
// record was written.
bool resolve_position_force(forces_setup_s* f, const vyr_force_s* force, uint32_t pass, vyr_force_resolved_s* record,
                            vyr_position_policy_context& context) {
    const uint32_t kind = force->type;
    // With spawn locations in use, a force is handled per location if they move its origin or if
    // its timing depends on their age. World-space forces stay shared.
    const bool per_location = f->clocks && force->space != vyr_force_space_world && (f->placed || vyr__force_needs_location_clock(force));
    // Each pass takes only its own sort, which puts a kind's shared records before its
    // per-location ones and makes kind_shared_end a clean dividing point.
    if (per_location != (pass == 1)) return false;
    // A shared force waits for the emitter's age. A per-location one must not be stopped here, as
    // its locations have ages of their own.
    if (!per_location && f->age < force->delay) return false;
    vyr_resolved_position_force_s resolved;
    if (!vyr__resolve_position_force(force, &f->space, f->m * force->strength, per_location, &resolved)) return false;
    uint32_t reach = 2;
    // The reach of a shockwave depends on the front values, so the force has to be resolved before
    // it can be asked for.
    if (per_location && (reach = vyr__location_force_reach(f->clocks, f->block, force, &resolved)) == 0) return false;
    vyr__write_position_force_record(kind, &resolved, record);
    if (!per_location) {
        context.flags |= VYR_CONTEXT_SHARED_POSITION_FORCES;
        return true;
    }
    record->delay = force->delay;
    if (kind == vyr_force_shockwave) {
        // Together with the offset already in param_a this makes the front a line over the clock.
        // No clocked flag is needed: before the delay the front is negative and reaches nothing.
        record->param_b = _mm_set1_ps(resolved.front_speed);
        record->front_limit = _mm_set1_ps(resolved.front_limit);
        context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
    } else {
        if (resolved.flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
            // Folds delay and offset into the phase, so the per-particle step only computes phase
            // + speed * clock, in turns and milliseconds. With 0.5 turns per second, a delay of
            // 1000, no offset and phase 0, lobe_phase is frac(-0.5) = 0.5; at clock 3000 that
            // gives 0.5 + 1.5 = 2 whole turns, the same angle as the shared formula's (3 - 1) *
            // 0.5 = 1 turn.
            const float t0 = 0.001f * force->delay + resolved.motion_half_interval;
            for (int k = 0; k < 3; k++) {
                record->lobe_speed[k] = resolved.motion_speed[k] * 0.001f;
                record->lobe_phase[k] = frac(resolved.motion_phase[k] / 6.2831855f - resolved.motion_speed[k] * t0);
                record->lobe_amplitude[k] = resolved.motion_amplitude[k];
            }
            // The record will take place resolved_count, which the caller raises only after this
            // returns, so this is the cache slot that belongs to it.
            context.fluctuation[f->block->resolved_count].location_id = VYR_NONE;
        }
        if (reach == 1) {
            record->flags |= VYR_RESOLVED_FORCE_CLOCKED;
            // A vortex that all locations have reached needs no delay mask, yet its lobes still
            // move with each location's clock, so the clocks are requested in that case as well.
            context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
        } else if (record->flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
            context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
        }
    }
    context.flags |= VYR_CONTEXT_LOCATION_POSITION_FORCES;
    return true;
}

} // namespace

// Resolves the emitter's forces for the block into its forces block, kind after kind (the shared
// ones of a kind, then its per-location ones), and sums its winds into the context's constant force
// lanes.
void vyr_setup_forces_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    vyr_particle_emitter_state_s* emitter = &entry->stage->particle_emitter_states.data[entry->emitter_index];
    context.emitter = emitter;
    vyr_forces_block_s* block = &entry->forces;
    // The block is emptied before the early return below, so an emitter without forces does not
    // run on records left from an earlier use of the entry.
    block->resolved_count = 0;
    block->spawn_locations = nullptr;
    block->no_location_frames = 1;
    for (int k = 0; k < 5; k++) block->kind_start[k] = block->kind_count[k] = block->kind_shared_end[k] = 0;
    if (!(emitter->common.control_profile & vyr_profile_forces) || !entry->properties ||
        emitter->effect_slot >= entry->stage->effect_states.size) return;
    const uint32_t emission_type = entry->shared_properties ? entry->shared_properties->emission_type : vyr_emission_point;
    forces_setup_s f;
    f.entry = entry;
    f.emitter = emitter;
    f.block = block;
    vyr__setup_force_space(&f.space, emitter, &entry->stage->effect_states.data[emitter->effect_slot], entry->overall_scale, emission_type,
                           entry->stage->frame_delta_ms);
    f.m = f.space.effect->noise;
    f.age = (float)emitter->age;
    // An emitter that spawns from another emitter's particles takes no timing or placement from
    // the effect's locations.
    f.clocks = !vyr__emits_from_another_emitter(emission_type) ? f.space.effect->spawn_locations : nullptr;
    const uint32_t profile = emitter->common.control_profile;
    // With relative positions, path movement or edge traversal the locations still time the forces
    // but do not place them, so the particles' own positions are used.
    f.placed = f.clocks && !(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION) && !(profile & (vyr_profile_path_trajectory | vyr_profile_edge_traversal));
    block->no_location_frames = f.placed ? 0 : 1;
    block->spawn_locations = f.clocks;
    // The point that stands for a location's origin in the emitter's layout;
    // vyr__wide_location_frame_position adds it after taking the location's position away.
    block->location_anchor = vyr__sub_vec3(emitter->world_position, emitter->location_offset);
    block->emitter_delay = emitter->common.delay_spawning;
    block->loop_length = emitter->common.loop_length;
    // Zero stands for no looping, and vyr__wrapped_location_age tests the length before it uses
    // the inverse.
    block->inverse_loop_length = block->loop_length > 0.0f ? 1.0f / block->loop_length : 0.0f;

    vyr_vec3_t wind = {0.0f, 0.0f, 0.0f};
    const uint32_t count = entry->properties->force_count < VYR_MAX_FORCES ? entry->properties->force_count : VYR_MAX_FORCES;
    const uint32_t passes = f.clocks ? 2 : 1;
    // Walking the list once per kind keeps each kind's records side by side, so the forces step
    // needs only a start and an end for each.
    for (uint32_t kind = 0; kind < 5; kind++) {
        block->kind_start[kind] = block->resolved_count;
        for (uint32_t pass = 0; pass < passes; pass++) {
            // The walk stops at eight records, the size of the block's array. Forces found after
            // that, in this kind or a later one, are left out.
            for (uint32_t i = 0; i < count && block->resolved_count < 8; i++) {
                const vyr_force_s* force = &entry->properties->forces[i];
                if (force->type != kind || !force->enabled) continue;
                vyr_force_resolved_s* record = &block->resolved[block->resolved_count];
                const bool timed = kind == vyr_force_wind || kind == vyr_force_noise;
                // Wind and noise are settled wholly in the first pass; a second visit would add
                // the same wind to the sum again.
                if (timed && pass != 0) continue;
                const bool written = timed ? resolve_timed_force(&f, force, record, &wind, context) : resolve_position_force(&f, force, pass, record, context);
                if (written) block->resolved_count++;
            }
            // Taken between the passes, so it equals the end of the kind when there are no
            // per-location records.
            if (pass == 0) block->kind_shared_end[kind] = block->resolved_count;
        }
        block->kind_count[kind] = block->resolved_count - block->kind_start[kind];
    }
    // If no record turned out to need a location's position, frames are switched off again, which
    // spares the forces step the move into them and the rotation.
    if (!(context.flags & (VYR_CONTEXT_LOCATION_POSITION_FORCES | VYR_CONTEXT_LOCATION_NOISE_FALLOFF))) block->no_location_frames = 1;
    context.flags |= VYR_CONTEXT_FORCES_RESOLVED;
    context.constant_force[0] = _mm_set1_ps(wind.x);
    context.constant_force[1] = _mm_set1_ps(wind.y);
    context.constant_force[2] = _mm_set1_ps(wind.z);
}

namespace {

static_assert(VYR_NOISE_RECORD_BEZIER_PROFILE == VYR_RESOLVED_FORCE_BEZIER && VYR_NOISE_RECORD_FALLOFF == VYR_RESOLVED_FORCE_FALLOFF,
              "the noise reads the resolved record's flags");

uint32_t noise_algorithm_of(const vyr_force_resolved_s* r) {
    uint32_t algorithm;
    memcpy(&algorithm, &r->param_a, sizeof(algorithm));
    return algorithm;
}

// A noise record that acts alike on every lane: the entry point of its algorithm adds to the
// context's force lanes, which carry the sum so far.
void apply_shared_noise(const vyr_force_resolved_s* r, vyr_particle_soa_s& bank, uint32_t row, vyr_position_policy_context& context, __m128 a[3]) {
    // The noise entry points add to the context's force lanes and not to a, so the running sum is
    // put there first and fetched back afterwards. An unknown algorithm leaves it unchanged.
    const vyr_wide_location_frame_s* no_frame = nullptr;
    for (int j = 0; j < 3; j++) context.force_acceleration[j] = a[j];
    switch (noise_algorithm_of(r)) {
    case vyr_noise_algorithm_value: vyr__wide_apply_noise_value_force(r, bank, row, context, no_frame); break;
    case vyr_noise_algorithm_white: vyr__wide_apply_white_noise_force(r, bank, row, context, no_frame); break;
    case vyr_noise_algorithm_simplex: vyr__wide_apply_noise_simplex_force(r, bank, row, context, no_frame); break;
    case vyr_noise_algorithm_curl: vyr__wide_apply_noise_curl_force(r, bank, row, context, no_frame); break;
    default: break;
    }
    for (int j = 0; j < 3; j++) a[j] = context.force_acceleration[j];
}

// A noise record among located lanes. The field is sampled at the block's own positions; a clocked
// record acts once a lane's clock has passed its delay (at once on lanes without a location); a
// falloff centred per location is measured in the lane's location frame and leaves lanes without a
// location untouched.
void apply_location_noise(const vyr_force_resolved_s* r, const vyr_forces_block_s* block, const vyr_wide_location_frame_s* frame,
                          vyr_particle_soa_s& bank, uint32_t row, vyr_position_policy_context& context, __m128 a[3]) {
    const vyr_noise_record_s record = vyr__noise_record_of(r);
    __m128 mask = all_lanes;
    if (r->flags & VYR_RESOLVED_FORCE_CLOCKED)
        mask = _mm_or_ps(_mm_cmple_ps(_mm_set1_ps(r->delay), frame->clock), _mm_andnot_ps(frame->located, all_lanes));
    // Only the distance for the falloff uses this centre position. It starts as the block's own
    // position, which is right for a falloff that is not placed per location.
    __m128 centre[3] = {context.position[0], context.position[1], context.position[2]};
    if (context.flags & VYR_CONTEXT_LOCATION_NOISE_FALLOFF) {
        vyr__wide_location_frame_position(block, frame, context.position, centre);
        mask = _mm_and_ps(mask, frame->located);
    }
    // The noise is written to lanes of its own so that the mask touches it alone and not the
    // forces already summed in a.
    __m128 g[3];
    vyr__wide_noise_acceleration(record.algorithm, record, bank, row, context, centre, g);
    for (int j = 0; j < 3; j++) a[j] = _mm_add_ps(a[j], _mm_and_ps(g[j], mask));
}

// Steps 1 to 3: the shared vortex, attract and shockwave records on the block's positions.
void apply_shared_forces(const vyr_forces_block_s* block, const __m128 p[3], __m128 a[3]) {
    // Each loop ends at kind_shared_end. Going on to the end of the kind would apply per-location
    // records a second time, and on positions that were never moved into their frame.
    for (uint32_t i = block->kind_start[2]; i < block->kind_shared_end[2]; i++) vyr__wide_apply_vortex_force(&block->resolved[i], p, a);
    for (uint32_t i = block->kind_start[1]; i < block->kind_shared_end[1]; i++) vyr__wide_apply_attract_force(&block->resolved[i], p, a);
    for (uint32_t i = block->kind_start[3]; i < block->kind_shared_end[3]; i++) vyr__wide_apply_shockwave_force(&block->resolved[i], p, a);
}

// The forces step of a block into the context's force lanes. Without `PerLocation` (or without
// location-timed records) the noise record is the shared one, with no location frames, clocks or masks.
template <bool PerLocation>
VYR_FORCE_INLINE void apply_forces(uint32_t row, vyr_particle_soa_s& bank, vyr_position_policy_context& context) {
    // One group of four particles per call. The sum starts from the block's winds, so the
    // context's force lanes are replaced for each group and carry nothing over from the one
    // before.
    const vyr_forces_block_s* block = &context.entry->forces;
    __m128 a[3] = {context.constant_force[0], context.constant_force[1], context.constant_force[2]};
    apply_shared_forces(block, context.position, a);
    if (PerLocation && (context.flags & VYR_CONTEXT_LOCATION_FORCES)) {
        vyr_wide_location_frame_s frame;
        // Reads four ids from `row` on, so row must be the first of a whole group of four in the
        // bank.
        vyr__wide_location_frame(block, &bank.spawn_location_id[row], (context.flags & VYR_CONTEXT_LOCATION_CLOCKS) != 0, &frame);
        vyr__wide_apply_location_forces(block, &frame, context.position, context.fluctuation, context.flags, a);
        if (block->kind_count[4] > 0) apply_location_noise(&block->resolved[block->kind_start[4]], block, &frame, bank, row, context, a);
    } else if (block->kind_count[4] > 0) {
        apply_shared_noise(&block->resolved[block->kind_start[4]], bank, row, context, a);
    }
    context.force_acceleration[0] = a[0];
    context.force_acceleration[1] = a[1];
    context.force_acceleration[2] = a[2];
}

} // namespace

// The per-location variant still tests the context's flags at run time, so it also handles blocks
// where no force turned out to depend on a location.
template <>
void vyr_apply_forces_policy<true>::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& context) {
    apply_forces<true>(row, bank, context);
}

// Here the test on PerLocation is constant and the location branch drops out. Per-location records
// are then not applied, so this variant suits only blocks that have none.
template <>
void vyr_apply_forces_policy<false>::apply(uint32_t row, vyr_stage_s*, vyr_particle_soa_s& bank, vyr_position_policy_context& context) {
    apply_forces<false>(row, bank, context);
}

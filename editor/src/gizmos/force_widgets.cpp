// The widget of the force the designer works on (see widget_geometry.h): wind, attract, vortex,
// shockwave and noise, placed in the force's space and coloured dim while its delay runs.
#include "gizmos/widget_geometry.h"

#include <initializer_list>

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// Turns a force into line and arrow primitives in the contexts the caller passes in, keeping
// nothing between calls. PushForceWidget drops missing or disabled forces, bundles colours and
// sign into a force_context, then branches on the type. Wind is anchored on the emitter and leaves
// before the radius test; the other types need a positive radius after scaling. Faint outlines go
// in first, and strength then decides whether arrows follow them.
constexpr float kDiagonal = 0.5773503f;
// The fourteen directions of the attract and shockwave arrows: the axes and the diagonals.
const vesk_vec3 kStarDirections[14] = {
    {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
    {kDiagonal, kDiagonal, kDiagonal}, {kDiagonal, kDiagonal, -kDiagonal}, {kDiagonal, -kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal, -kDiagonal},
    {-kDiagonal, kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal, kDiagonal}, {-kDiagonal, -kDiagonal, -kDiagonal},
};
// Quaternions are written with w first, so this one turns nothing.
const vyr_quaternion_t kIdentity = {1, 0, 0, 0};

// Holds references to the input and both contexts, so it must not outlive the PushForceWidget call
// that builds it.
struct force_context {
    const widget_force_input_t& in;
    widget_line_context_t& lines;
    widget_draw_context_t& draw;
    uint32_t strong, faint;
    float sign; // -1 for a negative strength

    // A direction of the force's space in the world (rotation only).
    vesk_vec3 place_direction(vyr_vec3_t v) const {
        // In a space other than the effect's or the emitter's, the direction is taken as a world
        // direction already.
        const vesk_vec3 d = to_vesk(v);
        if (in.force->space == vyr_force_space_effect) return rotate(&in.effect_rotation, d);
        if (in.force->space == vyr_force_space_emitter) return rotate(&in.emitter_rotation, d);
        return d;
    }
    // A position of the force's space in the world, scaled with the effect in both the effect's
    // and the emitter's space, as the simulation places the force.
    vesk_vec3 place_position(vyr_vec3_t v) const {
        // With scale 2, an unrotated effect at x = 5 and an origin at x = 1, the effect space
        // gives 7. The last return uses the unscaled origin, so there it stays 1.
        const vesk_vec3 p = mul(to_vesk(v), in.scale);
        if (in.force->space == vyr_force_space_effect) return add(in.effect_position, rotate(&in.effect_rotation, p));
        if (in.force->space == vyr_force_space_emitter) return add(in.emitter_position, rotate(&in.emitter_rotation, p));
        return to_vesk(v);
    }
    // Without a callback the profile is zero, so arrows sized by it fall under the minimum length
    // and just the outlines remain.
    float profile(float fraction) const { return in.profile ? in.profile(in.profile_user, fraction) : 0.0f; }
    // The arrow direction for a signed length: the force's sign times the length's.
    float arrow_sign(float signed_length) const { return signed_length < 0.0f ? -sign : sign; }
    void sphere(vesk_vec3 c, float r, float width, uint32_t colour) const {
        PushWidgetWireEllipsoid(lines, c, &kIdentity, v3(r, r, r), 0.0f, kPi, width, colour);
    }
    // The directions have unit length, kDiagonal being one over the square root of three, so each
    // arrow is placed exactly `radius` away from the centre.
    void star(vesk_vec3 c, float radius, float signed_length, float arrow_length, float width, uint32_t colour) const {
        const float s = arrow_sign(signed_length);
        for (const vesk_vec3& e : kStarDirections) PushWidgetForceArrow(lines, draw, add(c, mul(e, radius)), mul(e, s), arrow_length, width, colour);
    }
};

// The rotation turning +Y onto the unit axis a (a half turn about X when a points down).
vyr_quaternion_t rotation_onto(vesk_vec3 a) {
    // Close to straight down w and l approach zero and the division below would break, so the half
    // turn is returned directly. Elsewhere a = +Y gives w = l = 2, the identity.
    if (a.y < -0.9999f) return {0, 1, 0, 0};
    const float w = 1.0f + a.y, x = -a.z, z = a.x;
    const float l = sqrtf(w * w + x * x + z * z);
    return {w / l, x / l, 0.0f, z / l};
}

void wind(const force_context& f, vesk_vec3 camera) {
    const vyr_force_s& force = *f.in.force;
    // Written as a negated test so that a NaN length is rejected along with zero, before
    // direction() normalises.
    if (!(length(to_vesk(force.direction)) > 0.0f)) return;
    const vesk_vec3 d = direction(f.place_direction(force.direction));
    const vesk_vec3 e = f.in.emitter_position;
    // Grows with camera distance to keep the screen size steady: 10 units away gives 1.5, so
    // arrows 0.9 long and 0.525 apart.
    const float g = clampf(0.15f * length(sub(camera, e)), 0.1f, 5.0f);
    const float spacing = 0.35f * g, arrow = 0.6f * g, width = 0.009f * g;
    // The cross product with Y shrinks to nothing as the wind nears vertical, so X takes over from
    // there.
    const vesk_vec3 u = fabsf(d.y) < 0.9f ? direction(cross(d, v3(0, 1, 0))) : direction(cross(d, v3(1, 0, 0)));
    const vesk_vec3 v = cross(d, u);
    for (int i = -1; i <= 1; i++)
        for (int j = -1; j <= 1; j++) {
            // Starting half an arrow back centres each arrow on its point of the three by three
            // grid.
            const vesk_vec3 origin = sub(add(e, add(mul(u, (float)i * spacing), mul(v, (float)j * spacing))), mul(d, 0.5f * arrow));
            PushWidgetForceArrow(f.lines, f.draw, origin, d, arrow, width, f.strong);
        }
}

void vortex(const force_context& f, vesk_vec3 c, float r, float w) {
    const vyr_force_s& force = *f.in.force;
    const vesk_vec3 own_axis = to_vesk(force.axis);
    if (!(length(own_axis) > 0.0f)) return;
    const vesk_vec3 a = direction(f.place_direction(force.axis));
    const vyr_quaternion_t q = rotation_onto(a);
    // The cylinder and axis line are drawn before the strength test, so a vortex of zero strength
    // still shows its extent.
    PushWidgetWireCylinder(f.lines, c, &q, v3(r, r, r), 0.0f, kTwoPi, false, w, f.faint);
    PushWidgetLineInstance(f.lines, sub(c, mul(a, r)), add(c, mul(a, r)), w, f.faint);
    if (force.strength == 0.0f) return;
    // The ring's basis is built in the force's own space and placed afterwards, so theta = 0, and
    // the fluctuation pattern with it, turns with the force.
    const vyr_quaternion_t own = rotation_onto(direction(own_axis));
    const vesk_vec3 e1 = f.place_direction(to_vyr(rotate(&own, v3(1, 0, 0))));
    const vesk_vec3 e2 = f.place_direction(to_vyr(rotate(&own, v3(0, 0, 1))));
    const bool fluctuating = force.fluctuation > 0.0f;
    const int n = fluctuating ? 16 : 8;
    const vyr_vortex_fluctuation_s& fl = f.in.fluctuation;
    const struct {
        float fraction, height;
    } rings[2] = {{0.45f, -0.5f}, {0.85f, 0.5f}};
    for (const auto& ring : rings) {
        const float base = f.profile(ring.fraction) * r * 0.3f;
        for (int i = 0; i < n; i++) {
            const float theta = kTwoPi * (float)i / (float)n;
            const vesk_vec3 radial = add(mul(e1, cosf(theta)), mul(e2, sinf(theta)));
            float li = base;
            if (fluctuating) {
                float sum = 0.0f;
                for (uint32_t m = 0; m < 3; m++) {
                    // Whole multiples of theta make the pattern close on itself: a count of 2
                    // gives 2, 3 and 4 waves around the ring.
                    const float k = (float)(fl.count + m) * theta;
                    sum += fl.sin_terms[m] * sinf(k) + fl.cos_terms[m] * cosf(k);
                }
                // A sum below -1 makes the length negative, which arrow_sign turns into a reversed
                // arrow: base 0.2 and sum -1.5 give -0.1.
                li = base * (1.0f + sum);
            }
            const float arrow = minf(fabsf(li), 0.45f * r);
            if (arrow < 0.01f * r) continue;
            const vesk_vec3 origin = add(c, add(mul(radial, ring.fraction * r), mul(a, ring.height * r)));
            // With both ratios zero the arrow is purely tangential; the ratios tilt it along the
            // radius and the axis.
            const vesk_vec3 dir = add(cross(a, radial), add(mul(radial, force.radial_ratio), mul(a, force.axial_ratio)));
            PushWidgetForceArrow(f.lines, f.draw, origin, mul(dir, f.arrow_sign(li)), arrow, w, f.strong);
        }
    }
}

} // namespace

void PushForceWidget(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_force_input_t& in, vesk_vec3 camera) {
    const vyr_force_s* force = in.force;
    if (!force || !force->enabled) return;
    // Delay and age are both in milliseconds: a delay of 500 at age 200 is still waiting, at age
    // 500 it is not.
    const bool waiting = force->delay > in.age_ms;
    const force_context f{in, lines, draw, waiting ? kForceColourWaitingStrong : kForceColourStrong, waiting ? kForceColourWaitingFaint : kForceColourFaint,
                          force->strength < 0.0f ? -1.0f : 1.0f};
    if (force->type == vyr_force_wind) {
        wind(f, camera);
        return;
    }
    const vesk_vec3 c = f.place_position(force->origin);
    const float r = force->radius * in.scale;
    if (!(r > 0.0f)) return;
    const float w = 0.009f * clampf(0.15f * length(sub(camera, c)), 0.1f, 5.0f);
    switch (force->type) {
    case vyr_force_attract:
        f.sphere(c, r, w, f.faint);
        if (force->strength == 0.0f) return;
        for (float fraction : {0.33f, 0.66f, 0.95f}) {
            const float l = f.profile(fraction) * fraction * r * 0.3f;
            // For r = 2 arrows are capped at 0.9, and those under 0.02 are skipped without ending
            // the loop, since another shell may still be visible.
            const float arrow = minf(fabsf(l), 0.45f * r);
            if (arrow < 0.01f * r) continue;
            f.star(c, fraction * r, l, arrow, w, f.strong);
        }
        return;
    case vyr_force_vortex:
        vortex(f, c, r, w);
        return;
    case vyr_force_shockwave: {
        f.sphere(c, r, w, f.faint);
        // The 0.001 turns milliseconds into seconds: age 1500, delay 500, speed 4 and scale 1 put
        // the front at 4. Before the delay ends it is negative, and beyond r nothing but the
        // outline is left.
        const float front = (in.age_ms - force->delay) * force->shockwave_speed * 0.001f * in.scale;
        if (!(front > 0.0f && front <= r)) return;
        f.sphere(c, front, w, kForceColourShockFront);
        const float inner = front - force->shockwave_thickness * in.scale;
        // A young front can be thinner than the shock's thickness, in which case there is no inner
        // sphere yet.
        if (inner > 0.0f) f.sphere(c, inner, w, f.faint);
        if (force->strength == 0.0f) return;
        const float l = f.profile(0.0f) * r * 0.35f;
        const float arrow = minf(fabsf(l), 0.525f * r);
        if (arrow < 0.01f * r) return;
        f.star(c, front, l, arrow, w, kForceColourShockFront);
        return;
    }
    case vyr_force_noise:
        f.sphere(c, r, w, f.faint);
        return;
    default:
        return;
    }
}

} // namespace vyr_editor

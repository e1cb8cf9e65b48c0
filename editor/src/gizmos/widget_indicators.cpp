// The emitter and emission indicators: the effect offset, the emission arrow, cone and fan, the
// arrows at shape samples, the stepped directions and the force arrows (see widget_geometry.h).
#include "gizmos/widget_geometry.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

// The top byte is the alpha, as with_alpha in widget_outlines.cpp packs it: 0x96 is 150 of 255, so
// cone and fan lines are partly transparent. Both read this one constant and therefore stay the
// same colour.
const uint32_t vyr_emission_range_color = 0x965abeff;

// Lines go to one buffer and the sphere's triangles to another. The two fill up independently, so
// a full line buffer still leaves the sphere drawn.
void PushWidgetEffectOffsetIndicator(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 offset_point,
                                     float size, float width) {
    PushWidgetAxisCross(lines, origin, size, width);
    PushWidgetLineInstance(lines, origin, offset_point, width, kWidgetColourOffset);
    PushWidgetSolidSphere(draw, offset_point, 0.08f * size, kWidgetColourOffset, 6, 8);
}

// Every proportion follows the length: a length of 1 gives a head 0.18 long and a shaft of 0.82. A
// zero dir points up, because direction() falls back to (0, 1, 0).
void PushWidgetEmissionArrow(widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 dir, float length) {
    const vesk_vec3 d = direction(dir);
    PushWidgetArrow(draw, origin, add(origin, mul(d, length)), 0.02f * length, 0.06f * length, 0.18f * length, kWidgetColourEmission, 16);
}

// Outlines the part of a sphere within `angle` of dir, so `angle` is the half angle in radians. At
// 60 degrees and radius 2 the rim circle is centred 1 along dir with a radius of 1.73.
void PushWidgetEmissionCone(widget_line_context_t& lines, vesk_vec3 origin, vesk_vec3 dir, float angle, float radius, float width, bool rim_only,
                            int32_t segments) {
    // Written as a negated comparison so that a NaN angle is turned away too.
    if (!(angle > 0.001f)) return;
    float a = angle, ca, sa;
    if (a > kPi) {
        a = kPi, ca = -1.0f, sa = 0.0f;
    } else {
        ca = cosf(a), sa = sinf(a);
    }
    const vesk_vec3 d = direction(dir);
    const ring_frame f = make_ring_frame(d);
    const uint32_t colour = vyr_emission_range_color;
    // Near 180 degrees the rim shrinks to a point behind the origin, and a circle below a
    // thousandth of the radius is left out.
    if (radius * sa > 0.001f * radius) PushWidgetWireCircle(lines, add(origin, mul(d, radius * ca)), d, radius * sa, width, colour, segments);
    if (rim_only) return;
    // Past 90 degrees the rim is narrower than the sphere, so the widest circle is added through
    // the origin.
    if (a > kPi / 2) PushWidgetWireCircle(lines, origin, d, radius, width, colour, segments);
    // Keeps the piece size about even for any angle: 16 segments at 90 degrees give 8 * 0.5 = 4
    // pieces, and narrow cones still get 2.
    const int32_t pieces = (int32_t)maxf(2.0f, (float)(int32_t)((float)(segments / 2) * (a / kPi)));
    for (int32_t i = 0; i < 8; i++) {
        const float azimuth = (float)i * kTwoPi * 0.125f;
        const vesk_vec3 u = add(mul(f.p, cosf(azimuth)), mul(f.q, sinf(azimuth)));
        vesk_vec3 previous = add(origin, mul(d, radius));
        for (int32_t k = 1; k <= pieces; k++) {
            const float polar = (float)k * a / (float)pieces;
            const vesk_vec3 next = add(origin, mul(add(mul(d, cosf(polar)), mul(u, sinf(polar))), radius));
            PushWidgetLineInstance(lines, previous, next, width, colour);
            previous = next;
        }
        // After the inner loop `previous` is the rim point. Every second azimuth gets a straight
        // side, four in all, and only up to 90 degrees.
        if (i % 2 == 0 && a <= kPi / 2) PushWidgetLineInstance(lines, origin, previous, width, colour);
    }
}

void PushWidgetEmissionFanArc(widget_line_context_t& lines, vesk_vec3 origin, vesk_vec3 dir, vesk_vec3 plane_normal, float angle, float radius,
                              float width) {
    if (!(angle > 0.001f)) return;
    const float a = angle > kPi ? kPi : angle;
    const vesk_vec3 d = direction(dir);
    const vesk_vec3 s = cross(direction(plane_normal), d); // not normalised again: a tilted normal squashes the fan
    // A half angle of 90 degrees gives 24 pieces over the 180 degree arc; the minimum is 4.
    const int32_t pieces = (int32_t)maxf(4.0f, (float)(int32_t)(a / kPi * 48.0f));
    auto point = [&](int32_t k) {
        // Maps k = 0 to -a and k = pieces to +a, so the arc is centred on dir.
        const float t = (float)k * 2.0f * a / (float)pieces - a;
        return add(origin, mul(add(mul(d, cosf(t)), mul(s, sinf(t))), radius));
    };
    vesk_vec3 previous = point(0);
    for (int32_t k = 1; k <= pieces; k++) {
        const vesk_vec3 next = point(k);
        PushWidgetLineInstance(lines, previous, next, width, vyr_emission_range_color);
        previous = next;
    }
}

namespace {
// A line to three quarters of the length with a solid 8-sided head over the last quarter.
void push_line_arrow(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 d, float length, float width,
                     uint32_t colour) {
    // d must have unit length, which both callers see to before the call.
    const vesk_vec3 head = add(origin, mul(d, 0.75f * length));
    PushWidgetLineInstance(lines, origin, head, width, colour);
    PushWidgetSolidCone(draw, head, add(origin, mul(d, length)), 0.08f * length, colour, 8);
}
} // namespace

// The cone's radius equals the arrow's length, so the arrow tip touches the middle of the cone's
// cap. An angle of 0.001 or less leaves just the arrow.
void PushWidgetEmissionSampleArrow(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 dir, float angle,
                                   float length, float width) {
    const vesk_vec3 d = direction(dir);
    push_line_arrow(lines, draw, origin, d, length, width, kWidgetColourSampleArrow);
    PushWidgetEmissionCone(lines, origin, d, angle, length, width, false, 16);
}

void PushWidgetEmissionStepLines(widget_line_context_t& lines, vesk_vec3 origin, const vesk_vec3* directions, int32_t count, float length,
                                 float width) {
    for (int32_t i = 0; i < count; i++)
        PushWidgetLineInstance(lines, origin, add(origin, mul(direction(directions[i]), length)), width, kWidgetColourStepLines);
}

void PushWidgetForceArrow(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 dir, float arrow_length,
                          float width, uint32_t colour) {
    // The parameter is called arrow_length so that the helper length() is still reachable here.
    const float l = length(dir);
    // Unlike the emission arrows, a zero dir draws nothing instead of pointing up. The division
    // below relies on this test.
    if (!(arrow_length > 0.0f) || !(l > 0.0f)) return;
    push_line_arrow(lines, draw, origin, mul(dir, 1.0f / l), arrow_length, width, colour);
}

} // namespace vyr_editor

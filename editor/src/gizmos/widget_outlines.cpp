// Bounds and shape outlines: the bounding box and the area box with their corner ticks, the wire
// ellipsoid band and the wire cylinder arc (see widget_geometry.h).
#include "gizmos/widget_geometry.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

constexpr float kEdgeWidth = 0.005f;       // of the widget size
constexpr float kTickWidth = 0.012f;       // of the widget size
constexpr float kFadeExtent = 0.05f;       // half extent (of the widget size) below which ticks fade
constexpr uint32_t kAreaTickAlpha = 200;
// About 0.001 below two pi, so an arc that lost a little to rounding still counts as closed.
constexpr float kFullCircleArc = 6.2821856f; // an arc this long or longer is a whole circle
// 48 segments make 7.5 degrees each. The eight meridians of the ellipsoid are 45 degrees apart and
// so cross its rings at every sixth ring point.
constexpr int32_t kOutlineSegments = 48;

float full_tick_length(float s) { return maxf(0.03f * s, 0.045f * s); }
// alpha must be 0 to 255, since higher bits are shifted out of the word.
uint32_t with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha << 24); }

// A local point rotated and moved.
vesk_vec3 place(vesk_vec3 position, const vyr_quaternion_t* rotation, vesk_vec3 local) { return add(position, rotate(rotation, local)); }

} // namespace

// The edges are drawn at any size, while the corner ticks shrink and fade together on a small box.
// a is the lower corner on each axis and b the upper, so that the half extents come out positive.
void PushWidgetAABB(widget_line_context_t& lines, vesk_vec3 a, vesk_vec3 b, float scale, uint32_t colour) {
    const vesk_vec3 c = mul(add(a, b), 0.5f), h = mul(sub(b, a), 0.5f);
    PushWidgetWireBox(lines, c, h, kEdgeWidth * scale, colour);
    const float m = maxf(h.x, maxf(h.y, h.z));
    if (!(m > 0.0f)) return;
    // With scale 2 the limit is 0.1. A largest half extent of 0.05 gives t = 0.5, which turns an
    // alpha of 255 into 127 and a tick of 0.09 into 0.045.
    const float t = minf(1.0f, m / (kFadeExtent * scale));
    const uint32_t alpha = (uint32_t)((float)(colour >> 24) * t);
    if (alpha == 0) return;
    const float tick = t * full_tick_length(scale);
    // A scale of 0 makes the division above infinite and t = 1, so it is this test that ends the
    // call then.
    if (!(tick > 1e-5f)) return;
    // Capped at the half extent, so ticks from two neighbouring corners meet in the middle of the
    // edge at most.
    const float along[3] = {minf(tick, h.x), minf(tick, h.y), minf(tick, h.z)};
    const uint32_t tick_colour = with_alpha(colour, alpha);
    for (int k = 0; k < 8; k++) {
        const vesk_vec3 corner = BoxCorner(c, h, k);
        for (int axis = 0; axis < 3; axis++) {
            // Taking away the corner's sign times the length moves the end towards the box centre.
            // The axis index relies on x, y and z lying next to each other as floats.
            vesk_vec3 end = corner;
            (&end.x)[axis] -= kCornerSigns[k][axis] * along[axis];
            PushWidgetLineInstance(lines, corner, end, kTickWidth * scale, tick_colour);
        }
    }
}

// Ticks are worked out in the box's own space and placed afterwards, so they turn with it. For a
// flat box h.z must be 0, or the ticks would leave the z = 0 plane.
void PushWidgetCornerAccents(widget_line_context_t& lines, vesk_vec3 h, float tick_length, float width, uint32_t colour, bool flat,
                             vesk_vec3 position, const vyr_quaternion_t* rotation) {
    const float along[3] = {minf(tick_length, h.x), minf(tick_length, h.y), minf(tick_length, h.z)};
    // Corners 0 to 3 are the -z face in the shared numbering, which is why a flat box can simply
    // stop after four.
    const int corners = flat ? 4 : 8, axes = flat ? 2 : 3;
    for (int k = 0; k < corners; k++) {
        const vesk_vec3 corner = BoxCorner(v3(0, 0, 0), h, k);
        for (int axis = 0; axis < axes; axis++) {
            vesk_vec3 end = corner;
            (&end.x)[axis] -= kCornerSigns[k][axis] * along[axis];
            PushWidgetLineInstance(lines, place(position, rotation, corner), place(position, rotation, end), width, colour);
        }
    }
}

void PushWidgetAreaScaleBox(widget_line_context_t& lines, vesk_vec3 h, bool flat, float scale, vesk_vec3 position, const vyr_quaternion_t* rotation) {
    const float edge_width = kEdgeWidth * scale;
    if (flat) {
        // Listed in order around the rectangle, so (e + 1) % 4 joins each corner to the next and
        // closes the loop.
        const vesk_vec3 corners[4] = {{-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}};
        for (int e = 0; e < 4; e++)
            PushWidgetLineInstance(lines, place(position, rotation, corners[e]), place(position, rotation, corners[(e + 1) % 4]), edge_width,
                                   kWidgetColourOutline);
    } else {
        for (const auto& e : kBoxEdges)
            PushWidgetLineInstance(lines, place(position, rotation, BoxCorner(v3(0, 0, 0), h, e[0])),
                                   place(position, rotation, BoxCorner(v3(0, 0, 0), h, e[1])), edge_width, kWidgetColourOutline);
    }
    // A flat area ignores h.z, which must not keep the ticks at full size.
    const float m = flat ? maxf(h.x, h.y) : maxf(h.x, maxf(h.y, h.z));
    if (!(m > 0.0f)) return;
    const float r = m / (kFadeExtent * scale);
    const float full = full_tick_length(scale);
    uint32_t alpha = kAreaTickAlpha;
    float tick = full;
    if (!(r > 1.0f)) {
        // At r = 0.5 the alpha is 100 and the tick half as long. A very small area truncates to
        // alpha 0 and gets no ticks.
        alpha = (uint32_t)((float)kAreaTickAlpha * r);
        if (alpha == 0) return;
        tick = full * r;
    }
    if (!(tick > 1e-5f)) return;
    const vesk_vec3 ticked = flat ? v3(h.x, h.y, 0) : h;
    // All three colour channels are full, so the ticks are white whatever the outline colour is.
    PushWidgetCornerAccents(lines, ticked, tick, kTickWidth * scale, (alpha << 24) + 0xffffffu, flat, position, rotation);
}

// Angles are measured from the +y axis: 0 is the top pole and pi the bottom one. The band gets a
// ring at each end, rings at fixed 30 degree steps between them and eight meridians from end to
// end.
void PushWidgetWireEllipsoid(widget_line_context_t& lines, vesk_vec3 position, const vyr_quaternion_t* rotation, vesk_vec3 radii, float start_angle,
                             float end_angle, float width, uint32_t colour) {
    const float phi0 = start_angle, phi1 = end_angle;
    PushWidgetEllipsoidRing(lines, position, rotation, radii, phi0, width, colour, kOutlineSegments);
    // A band thinner than 0.01 would draw two rings almost on top of each other.
    if (phi1 - phi0 > 0.01f) PushWidgetEllipsoidRing(lines, position, rotation, radii, phi1, width, colour, kOutlineSegments);
    const float latitudes[5] = {0.5235988f, 1.0471976f, 1.5707964f, 2.0943952f, 2.617994f};
    // A latitude must lie more than 0.01 inside both ends, otherwise it would double an end ring.
    // For 0 to pi all five are drawn, while the end rings vanish at the poles.
    for (float latitude : latitudes)
        if (phi0 + 0.01f < latitude && phi1 - 0.01f > latitude)
            PushWidgetEllipsoidRing(lines, position, rotation, radii, latitude, width, colour, kOutlineSegments);
    // 24 pieces from pole to pole and 12 for half of that, but at least 2, which also keeps the
    // division in point() away from zero.
    const int32_t pieces = (int32_t)maxf(2.0f, (float)(int32_t)((phi1 - phi0) / kPi * 48.0f * 0.5f));
    for (int i = 0; i < 8; i++) {
        const float t = (float)i * 0.125f * kTwoPi;
        auto point = [&](int32_t k) {
            const float phi = phi0 + (float)k * (phi1 - phi0) / (float)pieces;
            return place(position, rotation, v3(radii.x * sinf(phi) * cosf(t), radii.y * cosf(phi), radii.z * sinf(phi) * sinf(t)));
        };
        vesk_vec3 previous = point(0);
        for (int32_t k = 1; k <= pieces; k++) {
            const vesk_vec3 next = point(k);
            PushWidgetLineInstance(lines, previous, next, width, colour);
            previous = next;
        }
    }
}

// size holds the x radius, the half height and the z radius. The arc starts at start_angle, and z
// takes the negative sine, so a quarter turn from +x lands on -z.
void PushWidgetWireCylinder(widget_line_context_t& lines, vesk_vec3 position, const vyr_quaternion_t* rotation, vesk_vec3 size, float start_angle,
                            float arc_in, bool pie, float width, uint32_t colour) {
    float arc = arc_in;
    int32_t pieces;
    if (arc < 0.0f) {
        arc = 0.0f, pieces = 2;
    } else if (arc > kTwoPi) {
        arc = kTwoPi, pieces = kOutlineSegments, pie = false;
    } else {
        // A closed circle has no cut faces, so pie is dropped for it.
        pie = pie && arc < kFullCircleArc;
        // Adding 0.5 rounds to the nearest count: a quarter turn gives 12 pieces.
        pieces = (int32_t)maxf(2.0f, (float)(int32_t)(arc / kTwoPi * 48.0f + 0.5f));
    }
    const float rx = size.x, hh = size.y, rz = size.z;
    auto rim = [&](float theta, float y) { return place(position, rotation, v3(rx * cosf(theta), y, -rz * sinf(theta))); };
    // Without height the two rims would coincide, so one is drawn.
    const int rings = hh > 0.0f ? 2 : 1;
    for (int ring = 0; ring < rings; ring++) {
        const float y = ring == 0 ? -hh : hh;
        const vesk_vec3 first = rim(start_angle, y);
        vesk_vec3 previous = first;
        for (int32_t k = 1; k <= pieces; k++) {
            const vesk_vec3 next = rim(start_angle + (float)k * arc / (float)pieces, y);
            PushWidgetLineInstance(lines, previous, next, width, colour);
            previous = next;
        }
        // `previous` has reached the end of the arc here, so these two lines are the straight
        // sides of the slice.
        if (pie) {
            const vesk_vec3 centre = place(position, rotation, v3(0, y, 0));
            PushWidgetLineInstance(lines, centre, first, width, colour);
            PushWidgetLineInstance(lines, centre, previous, width, colour);
        }
    }
    if (!(hh > 0.0f)) return;
    const bool whole = arc >= kFullCircleArc;
    // A closed cylinder needs 8 side lines, as a ninth would repeat the first. An open arc takes 9
    // so that both of its ends get one: a quarter turn places them every 11.25 degrees.
    const int sides = whole ? 8 : 9;
    for (int j = 0; j < sides; j++) {
        const float theta = start_angle + (whole ? (float)j * kPi / 4.0f : (float)j * arc / 8.0f);
        PushWidgetLineInstance(lines, rim(theta, -hh), rim(theta, hh), width, colour);
    }
    // The cylinder's axis, where the two cut faces of the slice meet.
    if (pie) PushWidgetLineInstance(lines, place(position, rotation, v3(0, -hh, 0)), place(position, rotation, v3(0, hh, 0)), width, colour);
}

} // namespace vyr_editor

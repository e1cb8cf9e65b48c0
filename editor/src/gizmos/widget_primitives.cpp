// The generic primitives every viewport widget is built from (see widget_geometry.h); the writers
// they append to are the widget pass's (render/widget_pass.cpp).
#include "gizmos/widget_geometry.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// Room for `count` more vertices: the number the first of them gets, or false (and nothing of the
// primitive is written) when they do not all fit.
bool reserve_vertices(widget_draw_context_t& draw, uint32_t count, uint32_t* first) {
    // The first test keeps the subtraction from wrapping below zero, and comparing with the room
    // left avoids a sum that could overflow.
    if (draw.vertex_count > draw.vertex_capacity || count > draw.vertex_capacity - draw.vertex_count) return false;
    *first = draw.vertex_count;
    // The slots count as used from here on, so a caller that gets true must fill all of them.
    draw.vertex_count += count;
    return true;
}

// No bounds check here: slot has to come from a range that reserve_vertices granted.
void set_vertex(widget_draw_context_t& draw, uint32_t slot, vesk_vec3 p, uint32_t colour) {
    widget_vertex_t& v = draw.vertices[slot];
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
    v.colour = colour;
}

// One triangle of vertices already written; dropped when the index buffer has no room for it.
void push_triangle(widget_draw_context_t& draw, uint32_t a, uint32_t b, uint32_t c) {
    // Summed in 64 bits so that a large index_count cannot wrap. Vertices stay in their buffer
    // even when their triangles are dropped.
    if ((uint64_t)draw.index_count + 3 > draw.index_capacity) return;
    draw.indices[draw.index_count] = a;
    draw.indices[draw.index_count + 1] = b;
    draw.indices[draw.index_count + 2] = c;
    draw.index_count += 3;
}

} // namespace

// ---- Primitives -------------------------------------------------------------------------------------

vesk_vec3 GetPerpendicular(vesk_vec3 v) {
    // v is expected to be a unit vector. Close to the y axis a cross product with y would be
    // nearly zero, so x takes over as the reference. For example (1, 0, 0) gives (0, 0, 1), and
    // (0, 1, 0) gives (0, 0, -1).
    const vesk_vec3 reference = fabsf(v.y) > 0.99f ? v3(1, 0, 0) : v3(0, 1, 0);
    const vesk_vec3 c = cross(v, reference);
    const float l = length(c);
    // A zero v ends here, so the result has unit length even then.
    return l < kShortest ? v3(0, 1, 0) : mul(c, 1.0f / l);
}

// Every wire shape ends in this call. A full buffer drops the line without a sign to the caller,
// and the lines already written stay.
void PushWidgetLineInstance(widget_line_context_t& lines, vesk_vec3 start, vesk_vec3 end, float width, uint32_t colour) {
    if (lines.count >= lines.capacity) return;
    widget_line_instance_t& l = lines.lines[lines.count++];
    l.start[0] = start.x, l.start[1] = start.y, l.start[2] = start.z;
    l.end[0] = end.x, l.end[1] = end.y, l.end[2] = end.z;
    l.colour = colour;
    l.width = width;
}

namespace widget_maths {
// The corners run around the -z face and then around the +z face in the same order. kBoxEdges and
// the flat case of PushWidgetCornerAccents depend on this numbering, so the three have to change
// together.
const float kCornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
// Four edges of the -z face, four of the +z face, then the four that join them.
const int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
vesk_vec3 BoxCorner(vesk_vec3 centre, vesk_vec3 h, int k) {
    return v3(centre.x + kCornerSigns[k][0] * h.x, centre.y + kCornerSigns[k][1] * h.y, centre.z + kCornerSigns[k][2] * h.z);
}
} // namespace widget_maths

void PushWidgetWireBox(widget_line_context_t& lines, vesk_vec3 centre, vesk_vec3 half_extents, float width, uint32_t colour) {
    for (const auto& e : kBoxEdges) PushWidgetLineInstance(lines, BoxCorner(centre, half_extents, e[0]), BoxCorner(centre, half_extents, e[1]), width, colour);
}

void PushWidgetWireCircle(widget_line_context_t& lines, vesk_vec3 centre, vesk_vec3 normal, float radius, float width, uint32_t colour,
                          int32_t segments) {
    // Also protects the division by segments below.
    if (segments <= 0) return;
    // The normal may have any length. A zero one gives a circle around the y axis.
    const ring_frame f = make_ring_frame(direction(normal));
    const float step = kTwoPi / (float)segments;
    vesk_vec3 previous = ring_point(f, centre, radius, 0.0f);
    for (int32_t k = 1; k <= segments; k++) {
        // Each angle is computed from k and not summed up, so rounding does not build up and the
        // last point falls back on the first.
        const vesk_vec3 next = ring_point(f, centre, radius, (float)k * step);
        PushWidgetLineInstance(lines, previous, next, width, colour);
        previous = next;
    }
}

void PushWidgetWireSphere(widget_line_context_t& lines, vesk_vec3 centre, float radius, float width, uint32_t colour, int32_t segments) {
    PushWidgetWireCircle(lines, centre, v3(1, 0, 0), radius, width, colour, segments);
    PushWidgetWireCircle(lines, centre, v3(0, 1, 0), radius, width, colour, segments);
    PushWidgetWireCircle(lines, centre, v3(0, 0, 1), radius, width, colour, segments);
}

// polar_angle is measured from the +y axis. Radii of (2, 1, 2) at 60 degrees give a ring at height
// 0.5 with a radius of 1.73. A null rotation leaves the ring unrotated.
void PushWidgetEllipsoidRing(widget_line_context_t& lines, vesk_vec3 centre, const vyr_quaternion_t* rotation, vesk_vec3 radii, float polar_angle,
                             float width, uint32_t colour, int32_t segments) {
    const float s = sinf(polar_angle), c = cosf(polar_angle);
    // At the poles the ring is just a point and is left out. Angles past pi have a negative sine
    // and are skipped as well.
    if (s < 0.001f || segments <= 0) return;
    const float step = kTwoPi / (float)segments;
    auto point = [&](int32_t k) {
        const float t = (float)k * step;
        return add(centre, rotate(rotation, v3(radii.x * s * cosf(t), radii.y * c, radii.z * s * sinf(t))));
    };
    vesk_vec3 previous = point(0);
    for (int32_t k = 1; k <= segments; k++) {
        const vesk_vec3 next = point(k);
        PushWidgetLineInstance(lines, previous, next, width, colour);
        previous = next;
    }
}

void PushWidgetAxisCross(widget_line_context_t& lines, vesk_vec3 centre, float length, float width) {
    PushWidgetLineInstance(lines, centre, add(centre, v3(length, 0, 0)), width, kWidgetColourX);
    PushWidgetLineInstance(lines, centre, add(centre, v3(0, length, 0)), width, kWidgetColourY);
    PushWidgetLineInstance(lines, centre, add(centre, v3(0, 0, length)), width, kWidgetColourZ);
}

// The vertices are the tip, the base centre and then one ring. 8 segments take 10 vertices and 16
// triangles.
void PushWidgetSolidCone(widget_draw_context_t& draw, vesk_vec3 base_centre, vesk_vec3 tip, float radius, uint32_t colour, int32_t segments) {
    // A negative count must not become a huge unsigned one. With 0 the loops below do not run, and
    // neither does the division by segments.
    const uint32_t ring = segments > 0 ? (uint32_t)segments : 0;
    uint32_t first;
    if (!reserve_vertices(draw, 2 + ring, &first)) return;
    const ring_frame f = make_ring_frame(direction(sub(tip, base_centre)));
    set_vertex(draw, first, tip, colour);
    set_vertex(draw, first + 1, base_centre, colour);
    for (uint32_t j = 0; j < ring; j++) set_vertex(draw, first + 2 + j, ring_point(f, base_centre, radius, (float)j * kTwoPi / (float)segments), colour);
    for (uint32_t j = 0; j < ring; j++) {
        // Wraps the last segment round to ring vertex 0.
        const uint32_t n = (j + 1) % ring;
        push_triangle(draw, first, first + 2 + j, first + 2 + n);
        // The ring vertices come in the opposite order to the side triangle above, so that the
        // base and the side wind consistently along their shared edge.
        push_triangle(draw, first + 1, first + 2 + n, first + 2 + j);
    }
}

// The vertices are the two cap centres, the ring around a and the ring around b. 16 segments take
// 34 vertices and 64 triangles.
void PushWidgetSolidCylinder(widget_draw_context_t& draw, vesk_vec3 a, vesk_vec3 b, float radius, uint32_t colour, int32_t segments) {
    const uint32_t ring = segments > 0 ? (uint32_t)segments : 0;
    uint32_t first;
    if (!reserve_vertices(draw, 2 + 2 * ring, &first)) return;
    const ring_frame f = make_ring_frame(direction(sub(b, a)));
    set_vertex(draw, first, a, colour);
    set_vertex(draw, first + 1, b, colour);
    // Both rings use the same frame and angles, so vertex j of one lies straight across from
    // vertex j of the other and the side does not twist.
    const uint32_t ring_a = first + 2, ring_b = first + 2 + ring;
    for (uint32_t j = 0; j < ring; j++) {
        const float t = (float)j * kTwoPi / (float)segments;
        set_vertex(draw, ring_a + j, ring_point(f, a, radius, t), colour);
        set_vertex(draw, ring_b + j, ring_point(f, b, radius, t), colour);
    }
    for (uint32_t j = 0; j < ring; j++) {
        const uint32_t n = (j + 1) % ring;
        push_triangle(draw, ring_a + j, ring_b + j, ring_b + n);
        push_triangle(draw, ring_a + j, ring_b + n, ring_a + n);
        push_triangle(draw, first, ring_a + n, ring_a + j);
        push_triangle(draw, first + 1, ring_b + j, ring_b + n);
    }
}

void PushWidgetArrow(widget_draw_context_t& draw, vesk_vec3 from, vesk_vec3 to, float shaft_radius, float head_radius, float head_length,
                     uint32_t colour, int32_t segments) {
    const vesk_vec3 along = sub(to, from);
    const float l = length(along);
    // Too short to take a direction from, so nothing is drawn.
    if (l < 1e-6f) return;
    const vesk_vec3 d = mul(along, 1.0f / l);
    // If the head is longer than the whole arrow the shaft is left out, and the cone fills the
    // full distance from `from` to `to`.
    const float shaft = maxf(l - head_length, 0.0f);
    const vesk_vec3 s = add(from, mul(d, shaft));
    // Shaft and head reserve their vertices separately, so a nearly full buffer can take one and
    // refuse the other.
    if (shaft > 0.0f) PushWidgetSolidCylinder(draw, from, s, shaft_radius, colour, segments);
    PushWidgetSolidCone(draw, s, to, head_radius, colour, segments);
}

// The vertices are the top pole, rings - 1 rings from top to bottom and the bottom pole. 6 rings
// and 8 segments make 2 + 5 * 8 = 42 vertices.
void PushWidgetSolidSphere(widget_draw_context_t& draw, vesk_vec3 centre, float radius, uint32_t colour, int32_t rings, int32_t segments) {
    // With fewer than two rings there would be no circle between the poles to build triangles on.
    if (rings < 2 || segments < 1) return;
    const uint32_t inner = (uint32_t)rings - 1, ring = (uint32_t)segments;
    uint32_t first;
    if (!reserve_vertices(draw, 2 + inner * ring, &first)) return;
    set_vertex(draw, first, add(centre, v3(0, radius, 0)), colour);
    for (uint32_t i = 1; i <= inner; i++) {
        const float phi = (float)i * kPi / (float)rings;
        const float sp = sinf(phi), cp = cosf(phi);
        for (uint32_t j = 0; j < ring; j++) {
            const float t = (float)j * kTwoPi / (float)segments;
            // The slot follows the same formula as at() below; the two must agree or the triangles
            // pick wrong vertices.
            set_vertex(draw, first + 1 + (i - 1) * ring + j, add(centre, mul(v3(sp * cosf(t), cp, sp * sinf(t)), radius)), colour);
        }
    }
    const uint32_t bottom = first + 1 + inner * ring;
    set_vertex(draw, bottom, sub(centre, v3(0, radius, 0)), colour);
    auto at = [&](uint32_t i, uint32_t j) { return first + 1 + (i - 1) * ring + j; };
    for (uint32_t j = 0; j < ring; j++) push_triangle(draw, first, at(1, j), at(1, (j + 1) % ring));
    // Joins neighbouring rings. With a single inner ring this does not run, and the two pole fans
    // share that ring.
    for (uint32_t i = 1; i + 1 <= inner; i++) {
        for (uint32_t j = 0; j < ring; j++) {
            const uint32_t n = (j + 1) % ring;
            push_triangle(draw, at(i, j), at(i + 1, j), at(i + 1, n));
            push_triangle(draw, at(i, j), at(i + 1, n), at(i, n));
        }
    }
    // The neighbours are swapped compared with the top fan, which keeps the winding consistent
    // with the bands above.
    for (uint32_t j = 0; j < ring; j++) push_triangle(draw, bottom, at(inner, (j + 1) % ring), at(inner, j));
}

} // namespace vyr_editor

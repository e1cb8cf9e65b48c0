// The transform gizmos' shapes (move arrows, scale stems, rotation rings) coloured by hover and
// drag, and their analytic picking with the mouse ray: axes, rings and path nodes, and the two
// projections a drag compares between frames (see widget_geometry.h).
#include "gizmos/widget_geometry.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

constexpr int32_t kGizmoArrowSegments = 16;
constexpr int32_t kGizmoStemSegments = 6;
constexpr int32_t kGizmoRingSegments = 48;

struct gizmo_axis {
    vesk_widget_part_index part;
    vesk_vec3 direction;
    uint32_t colour;
};
// The parts in the order they are drawn and tested; the order decides ties.
const gizmo_axis kGizmoAxes[3] = {
    {vesk_widget_part_x, {1, 0, 0}, kWidgetColourX},
    {vesk_widget_part_y, {0, 1, 0}, kWidgetColourY},
    {vesk_widget_part_z, {0, 0, 1}, kWidgetColourZ},
};
// Ring i takes its part and colour from kGizmoAxes[i], so both arrays must keep the same X, Y, Z
// order, or a world ring would show and report another axis.
const vesk_vec3 kWorldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A part's colour and line-width factor for this frame: active over hovered over its own.
struct highlight {
    uint32_t colour;
    // Read by the rotation rings alone; arrows and stems change colour but keep their thickness.
    float width_factor;
};
highlight highlight_of(vesk_widget_part_index part, uint32_t own, vesk_widget_part_index hovered, vesk_widget_part_index active) {
    if (part == active) return {kWidgetColourActive, 2.0f};
    if (part == hovered) return {kWidgetColourHovered, 1.5f};
    return {own, 1.0f};
}

} // namespace

// Dimensions are fractions of size: size 2 gives a shaft radius of 0.04, a head radius of 0.12 and
// a head length of 0.3. Picking lines up when HitTestAxisGizmo gets the same centre and size.
void PushWidgetTranslationGizmo(widget_draw_context_t& draw, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                                vesk_widget_part_index active) {
    for (const gizmo_axis& a : kGizmoAxes) {
        const highlight h = highlight_of(a.part, a.colour, hovered, active);
        PushWidgetArrow(draw, centre, add(centre, mul(a.direction, size)), 0.02f * size, 0.06f * size, 0.15f * size, h.colour, kGizmoArrowSegments);
    }
}

void PushWidgetScaleGizmo(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                          vesk_widget_part_index active) {
    for (const gizmo_axis& a : kGizmoAxes) {
        const highlight h = highlight_of(a.part, a.colour, hovered, active);
        const vesk_vec3 end = add(centre, mul(a.direction, size));
        PushWidgetSolidCylinder(draw, centre, end, 0.02f * size, h.colour, kGizmoStemSegments);
        // The cube is centred on the stem's end, so it reaches 1.04 size along the axis, inside
        // the 1.05 size that HitTestAxisGizmo accepts.
        PushWidgetWireBox(lines, end, v3(0.04f * size, 0.04f * size, 0.04f * size), 0.015f * size, h.colour);
    }
}

void PushWidgetRotationGizmo(widget_line_context_t& lines, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                             vesk_widget_part_index active, const vesk_vec3* axes) {
    const float base_width = 0.02f * size;
    for (int i = 0; i < 3; i++) {
        const highlight h = highlight_of(kGizmoAxes[i].part, kGizmoAxes[i].colour, hovered, active);
        const ring_frame f = make_ring_frame(direction(axes[i]));
        vesk_vec3 previous = ring_point(f, centre, size, 0.0f);
        // k includes the segment count itself, so the last line ends at a full turn and closes the
        // ring.
        for (int32_t k = 1; k <= kGizmoRingSegments; k++) {
            const vesk_vec3 next = ring_point(f, centre, size, (float)k * kTwoPi / (float)kGizmoRingSegments);
            PushWidgetLineInstance(lines, previous, next, base_width * h.width_factor, h.colour);
            previous = next;
        }
    }
}

void PushWidgetRotationGizmo(widget_line_context_t& lines, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                             vesk_widget_part_index active) {
    PushWidgetRotationGizmo(lines, centre, size, hovered, active, kWorldAxes);
}

// Solves for the closest points of two lines, o + s d and centre + t a. The axes are unit vectors,
// so t is a distance along the axis; d need not be unit. With centre 0, size 1, o (0.5, 0.01, 5)
// and d (0, 0, -1), X gets t 0.5 and distance 0.01, Y gets distance 0.5, and Z is parallel to the
// ray.
vesk_widget_part_index HitTestAxisGizmo(vesk_vec3 o, vesk_vec3 d, vesk_vec3 centre, float size, float threshold) {
    float best = threshold;
    vesk_widget_part_index result = vesk_widget_part_none;
    const vesk_vec3 w = sub(o, centre);
    for (const gizmo_axis& axis : kGizmoAxes) {
        const vesk_vec3 a = axis.direction;
        const float b = dot(d, a), dd = dot(d, d), aw = dot(a, w), dw = dot(d, w);
        const float den = dd - b * b;
        // An axis parallel to the ray keeps these values: t 0 passes the range test, so the huge
        // distance is what rejects it.
        float distance = 1e10f, t = 0.0f;
        if (fabsf(den) >= 1e-10f) {
            const float s = (b * aw - dw) / den;
            t = (aw * dd - b * dw) / den;
            distance = length(sub(add(o, mul(d, s)), add(centre, mul(a, t))));
        }
        // The solved line is endless; t cuts it to the drawn length with 5% of slack at both ends.
        // The strict comparison keeps the earlier axis on a tie.
        if (t >= -0.05f * size && t <= 1.05f * size && distance < best) {
            result = axis.part;
            best = distance;
        }
    }
    return result;
}

// Intersects the ray with each ring's plane and compares that point's distance from the centre
// with radius. With radius 1, centre 0 and a ray along -Z through (1.02, 0), the Z ring has an
// error of 0.02, and X and Y are edge-on.
vesk_widget_part_index HitTestRotationGizmo(vesk_vec3 o, vesk_vec3 d, vesk_vec3 centre, float radius, float threshold, const vesk_vec3* axes) {
    float best = threshold;
    vesk_widget_part_index result = vesk_widget_part_none;
    for (int i = 0; i < 3; i++) {
        const vesk_vec3 n = axes[i];
        const float den = dot(d, n);
        if (fabsf(den) < 1e-8f) continue; // seen edge-on
        const float t = dot(sub(centre, o), n) / den;
        if (t < 0.0f) continue; // the plane is behind the eye
        const float error = fabsf(length(sub(add(o, mul(d, t)), centre)) - radius);
        if (error < best) {
            result = kGizmoAxes[i].part;
            best = error;
        }
    }
    return result;
}

vesk_widget_part_index HitTestRotationGizmo(vesk_vec3 o, vesk_vec3 d, vesk_vec3 centre, float radius, float threshold) {
    return HitTestRotationGizmo(o, d, centre, radius, threshold, kWorldAxes);
}

// The same solution as t in HitTestAxisGizmo, but dot(a, a) stays in because a need not be unit: a
// ray along -Z through x 3 gives 3 for a (1, 0, 0) and 1.5 for (2, 0, 0), with the axis origin at
// 0.
float ProjectRayOntoAxis(vesk_vec3 o, vesk_vec3 d, vesk_vec3 axis_origin, vesk_vec3 a) {
    const vesk_vec3 w = sub(o, axis_origin);
    const float dd = dot(d, d), da = dot(d, a);
    const float den = dot(a, a) * dd - da * da;
    if (fabsf(den) < 1e-10f) return 0.0f;
    return (dd * dot(a, w) - dot(d, w) * da) / den;
}

// The angle runs from u towards v, both derived from n, so results compare between frames only for
// the same n. n must be unit, because v takes its length and would skew the angle. The result
// wraps: going from 3.1 to -3.1 is a difference of -6.2 for a turn of about 0.08.
float ProjectRayOntoPlane(vesk_vec3 o, vesk_vec3 d, vesk_vec3 plane_point, vesk_vec3 n) {
    const float den = dot(d, n);
    if (fabsf(den) < 1e-8f) return 0.0f;
    const float t = dot(sub(plane_point, o), n) / den;
    const vesk_vec3 h = sub(add(o, mul(d, t)), plane_point);
    const vesk_vec3 u = GetPerpendicular(n);
    const vesk_vec3 v = cross(n, u);
    return atan2f(dot(v, h), dot(u, h));
}

int32_t HitTestPathNodes(vesk_vec3 o, vesk_vec3 d, const PathPreviewNodes* nodes, const path_pick_state_t& state, int32_t node_count,
                         vesk_vec3 offset, float threshold, int32_t skip_index) {
    if (!nodes) return -1;
    const int32_t count = node_count < (int32_t)kPathPreviewNodeCapacity ? node_count : (int32_t)kPathPreviewNodeCapacity;
    const bool drag_for_selection = state.generator_preview && state.selection_start >= 0;
    float best = threshold;
    int32_t result = -1;
    for (int32_t j = 0; j < count; j++) {
        if (j == skip_index) continue;
        // During a generator preview the selected nodes are tested where the drag copy has them: a
        // selection of 2 to 4 takes nodes 2, 3 and 4 from drag and the rest from preview.
        const bool from_drag = drag_for_selection && j >= state.selection_start && j <= state.selection_end;
        const widget_path_nodes_t& from = from_drag ? nodes->drag : nodes->preview;
        const vesk_vec3 p = add(v3(from.x[j], from.y[j], from.z[j]), offset);
        // There is no division by dot(d, d), hence the unit direction: one of length 2 would put
        // the nearest point four times too far along.
        const float t = dot(sub(p, o), d);
        if (t < 0.0f) continue; // behind the eye
        const float distance = length(sub(add(o, mul(d, t)), p));
        if (distance < best) {
            best = distance;
            result = j;
        }
    }
    return result;
}

} // namespace vyr_editor

// Turning and scaling the selected path nodes (see path_rotation.h).
#include "paths/path_rotation.h"

#include <math.h>

#include "gizmos/gizmos.h"
#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

namespace {

// Turns a mouse ray into a ring angle and applies turns and scales to arrays of node positions.
// BuildPathRotationFrame supplies the axes that StepPathRotateGizmo picks and drags against; the
// step reports the whole angle since the press, not the change per frame, so it suits
// TurnPathNodes working from positions saved at the start of the drag. The step reports degrees,
// while TurnPathNodes takes radians. Turning and scaling share PathFalloffWeight, and the only
// state kept between frames is in PathRotateGizmo.
constexpr float kDegreesPerRadian = 57.2957763671875f;

// A tenth of the camera distance, so the gizmo looks about equally large from 1 to 30 units away;
// at 20 units the size is 2. The lower limit also keeps PathScaleAmount from dividing by zero.
float gizmo_size(vesk_vec3 camera, vesk_vec3 gizmo) { return clampf(0.1f * length(sub(camera, gizmo)), 0.1f, 3.0f); }

// p turned by `angle` about the unit axis k through c (Rodrigues).
vesk_vec3 turn_point(vesk_vec3 p, vesk_vec3 c, vesk_vec3 k, float angle) {
    // The axis must have unit length, or the turned point changes its distance from c. A point on
    // the axis stays where it is.
    const vesk_vec3 v = sub(p, c);
    const float co = cosf(angle), si = sinf(angle);
    return add(c, add(add(mul(v, co), mul(cross(k, v), si)), mul(k, dot(k, v) * (1.0f - co))));
}

} // namespace

void BuildPathRotationFrame(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t lo, int32_t hi, vesk_vec3 axes[3]) {
    const int32_t span = hi - lo;
    // An odd span has its middle between two nodes: 4..7 passes node 5 and 0.5, an even one such
    // as 4..6 passes node 5 and 0.
    const vyr_vec3_t g = GetPathGradient(nodes, count, (lo + hi) / 2, (float)(span % 2) * 0.5f);
    const vesk_vec3 gradient = to_vesk(g);
    const float l = length(gradient);
    // Without a direction, as when neighbouring nodes coincide, the division below would blow up.
    if (l < 1e-6f) {
        axes[0] = v3(1, 0, 0), axes[1] = v3(0, 1, 0), axes[2] = v3(0, 0, 1);
        return;
    }
    const vesk_vec3 t = mul(gradient, 1.0f / l);
    // Crossing the tangent with a nearly parallel Y would give a vanishing binormal, so X takes
    // over within about 8 degrees of vertical.
    const vesk_vec3 reference = fabsf(t.y) > 0.99f ? v3(1, 0, 0) : v3(0, 1, 0);
    vesk_vec3 b = cross(t, reference);
    const float bl = length(b);
    if (bl > 1e-6f) b = mul(b, 1.0f / bl);
    // b and t are perpendicular unit vectors here, so their cross product needs no normalising.
    axes[0] = b, axes[1] = cross(b, t), axes[2] = t;
}

// The range test comes first so the selection keeps full weight even with a falloff of 0, which
// the next line stops from becoming a divisor. For 10..12 with a falloff of 4, node 13 gets about
// 0.84, node 14 gets 0.5 and node 16 gets 0.
float PathFalloffWeight(int32_t i, int32_t lo, int32_t hi, int32_t falloff) {
    if (i >= lo && i <= hi) return 1.0f;
    if (falloff <= 0) return 0.0f;
    const float w = 1.0f - (float)(i < lo ? lo - i : i - hi) / (float)falloff;
    return w > 0.0f ? w * w * (3.0f - 2.0f * w) : 0.0f;
}

path_translate_event StepPathRotateGizmo(PathRotateGizmo* g, const path_rotate_frame_t& f, float* degrees) {
    // Hiding the gizmo in mid-drag reports dropped rather than released, so the caller can tell
    // the two apart.
    if (!f.shown) {
        const bool was = g->dragging;
        g->dragging = false;
        g->hovered = g->active = vesk_widget_part_none;
        return was ? path_translate_dropped : path_translate_idle;
    }
    const float size = gizmo_size(f.camera_position, f.gizmo_position);
    const vesk_vec3 tangent = f.axes[2];
    const bool split = f.rotate_type == path_rotate_split;
    auto centre_of = [&](vesk_widget_part_index part) {
        if (!split) return f.gizmo_position;
        return add(f.gizmo_position, mul(tangent, part == vesk_widget_part_x ? -0.3f * size : 0.3f * size));
    };
    auto normal_of = [&](vesk_widget_part_index part) {
        if (split) return tangent;
        return part == vesk_widget_part_x ? f.axes[0] : part == vesk_widget_part_y ? f.axes[1] : part == vesk_widget_part_z ? f.axes[2] : v3(0, 0, 0);
    };
    // The press frame falls through to the held branch below, where the same ray gives a step of
    // 0, and so returns started with 0 degrees.
    path_translate_event started = path_translate_moved;
    if (!g->dragging) {
        if (f.preview_hovered) {
            if (split) {
                // The two rings across the tangent, before and after the selected node; the one whose
                // circle the ray passes nearer wins, the first on a tie.
                g->hovered = vesk_widget_part_none;
                float best = 0.15f * size;
                const float d = dot(f.ray_direction, tangent);
                const vesk_widget_part_index rings[2] = {vesk_widget_part_x, vesk_widget_part_y};
                // A ring is offered only when there are nodes on its side to turn.
                const bool present[2] = {f.lo > 0, f.lo < f.count - 1};
                for (int r = 0; r < 2; r++) {
                    if (!present[r] || fabsf(d) < 1e-8f) continue;
                    const vesk_vec3 c = centre_of(rings[r]);
                    const float t = dot(sub(c, f.ray_origin), tangent) / d;
                    if (t < 0.0f) continue;
                    // How far the ray's hit on the ring's plane lies from the circle itself. At
                    // size 2 a hit 2.1 from the centre misses by 0.1, inside the tolerance of 0.3.
                    const float err = fabsf(length(sub(add(f.ray_origin, mul(f.ray_direction, t)), c)) - size);
                    if (err < best) g->hovered = rings[r], best = err;
                }
            } else {
                g->hovered = HitTestRotationGizmo(f.ray_origin, f.ray_direction, f.gizmo_position, size, 0.15f * size, f.axes);
            }
            if (f.button_pressed && g->hovered != vesk_widget_part_none) {
                g->active = g->hovered;
                g->dragging = true;
                // The centre is frozen for the drag, but normal_of still reads the current frame's
                // axes, so angles are comparable only while those hold still.
                g->plane_point = centre_of(g->active);
                g->last_angle = ProjectRayOntoPlane(f.ray_origin, f.ray_direction, g->plane_point, normal_of(g->active));
                g->accumulated = 0.0f;
                started = path_translate_started;
            }
        }
        if (!g->dragging) return path_translate_idle;
    }
    if (f.button_down) {
        const float a = ProjectRayOntoPlane(f.ray_origin, f.ray_direction, g->plane_point, normal_of(g->active));
        float delta = a - g->last_angle;
        // Crossing the seam from 3.1 to -3.1 radians gives -6.2, which becomes a step of about
        // 0.08. This reads each step as the shorter way round, so a move of more than half a turn
        // in one frame counts backwards.
        if (delta > kPi) delta -= kTwoPi;
        else if (delta < -kPi) delta += kTwoPi;
        g->accumulated += delta;
        g->last_angle = a;
        *degrees = g->accumulated * kDegreesPerRadian;
        return started;
    }
    // The release frame leaves degrees unwritten, so the last held frame's value stands.
    g->dragging = false;
    g->active = vesk_widget_part_none;
    return path_translate_released;
}

void TurnPathNodes(const float* bx, const float* by, const float* bz, float* ox, float* oy, float* oz, int32_t count, const path_turn_t& turn) {
    for (int32_t i = 0; i < count; i++) {
        float angle = turn.radians;
        bool turned = true;
        switch (turn.rotate_type) {
        case path_rotate_whole: break;
        case path_rotate_weighted: {
            const float w = PathFalloffWeight(i, turn.lo, turn.hi, turn.falloff);
            // Nodes of zero weight are copied instead of turned by 0, which spares them rounding.
            turned = w > 0.0f;
            angle *= w;
            break;
        }
        // The node at lo stays put in both cases, and hi plays no part.
        case path_rotate_split: turned = turn.part == vesk_widget_part_x ? i < turn.lo : i > turn.lo; break;
        default: turned = false; break;
        }
        // All three coordinates are read before any is written, which is what lets the output be
        // the base.
        const vesk_vec3 p = v3(bx[i], by[i], bz[i]);
        const vesk_vec3 q = turned ? turn_point(p, turn.centre, turn.axis, angle) : p;
        ox[i] = q.x, oy[i] = q.y, oz[i] = q.z;
    }
}

void ScalePathNodes(const float* bx, const float* by, const float* bz, float* ox, float* oy, float* oz, int32_t count, bool weighted, int32_t lo,
                    int32_t hi, int32_t falloff, vesk_vec3 pivot, vesk_vec3 factors) {
    for (int32_t i = 0; i < count; i++) {
        vesk_vec3 f = factors;
        if (weighted) {
            const float s = PathFalloffWeight(i, lo, hi, falloff);
            // The weight blends the factor towards 1, not towards 0: a factor of 3 at weight 0.5
            // becomes 2. Outside the falloff the factor is 1.
            if (s <= 0.0f) f = v3(1, 1, 1);
            else f = v3((f.x - 1.0f) * s + 1.0f, (f.y - 1.0f) * s + 1.0f, (f.z - 1.0f) * s + 1.0f);
        }
        ox[i] = pivot.x + (bx[i] - pivot.x) * f.x;
        oy[i] = pivot.y + (by[i] - pivot.y) * f.y;
        oz[i] = pivot.z + (bz[i] - pivot.z) * f.z;
    }
}

float PathScaleAmount(vesk_vec3 drag_offset, vesk_vec3 camera_position, vesk_vec3 gizmo_position) {
    // The sum serves as a signed length because an axis drag has one non-zero component. With a
    // size of 2, an offset of 3 gives 1.5 and an offset of -2 gives -1.
    return (drag_offset.x + drag_offset.y + drag_offset.z) / gizmo_size(camera_position, gizmo_position);
}

} // namespace vyr_editor

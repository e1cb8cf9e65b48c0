// Moving the selected path nodes (see path_translation.h).
#include "paths/path_translation.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

// An end below the start collapses the range to a single node: 5 and -1 give 5..5. The start
// passes through unchecked.
void PathSelectionInBuiltOrder(int32_t selection_start, int32_t selection_end, int32_t* lo, int32_t* hi) {
    *lo = selection_start;
    *hi = selection_end > selection_start ? selection_end : selection_start;
}

namespace {
// Has zero slope at w 0 and w 1, so the moved range blends into the still nodes without a crease;
// w 0.25 gives 0.156.
float smoothstep_weight(float w) { return w * w * (3.0f - 2.0f * w); }
} // namespace

void ApplyWeightedTranslation(const float* bx, const float* by, const float* bz, float* ox, float* oy, float* oz, int32_t lo, int32_t hi,
                              int32_t count, int32_t falloff, vesk_vec3 o) {
    const int32_t w_count = falloff > 0 ? falloff : 0;
    const int32_t a = lo - w_count > 0 ? lo - w_count : 0;
    const int32_t b = hi + w_count < count - 1 ? hi + w_count : count - 1;
    if (a > b) return;
    auto move = [&](int32_t i, float weight) {
        // Each node depends only on its own base entry, which is what lets the output alias the
        // base.
        ox[i] = bx[i] + o.x * weight, oy[i] = by[i] + o.y * weight, oz[i] = bz[i] + o.z * weight;
    };
    const int32_t before_end = b + 1 < lo ? b + 1 : lo;
    for (int32_t i = a; i < before_end; i++) {
        // With lo 5 and falloff 3, node 4 gets w 0.667 and takes 0.741 of the offset, while node 2
        // gets w 0 and is left alone. A falloff of 0 never reaches this division, since a is then
        // not below lo.
        const float w = 1.0f - (float)(lo - i) / (float)w_count;
        if (w > 0.0f) move(i, smoothstep_weight(w));
    }
    for (int32_t i = before_end; i <= b; i++) {
        if (i <= hi) {
            move(i, 1.0f);
            continue;
        }
        const float w = 1.0f - (float)(i - hi) / (float)w_count;
        if (w > 0.0f) move(i, smoothstep_weight(w));
    }
}

// The output must not alias the base: the walks outward read a neighbour's base position after its
// moved one has been written.
void ApplyChainTranslation(const float* bx, const float* by, const float* bz, float* ox, float* oy, float* oz, int32_t first, int32_t last,
                           int32_t count, vesk_vec3 d) {
    if (count <= 0 || first < 0 || last < first || last >= count) return;
    auto base = [&](int32_t i) { return v3(bx[i], by[i], bz[i]); };
    auto put = [&](int32_t i, vesk_vec3 p) { ox[i] = p.x, oy[i] = p.y, oz[i] = p.z; };
    for (int32_t i = first; i <= last; i++) put(i, add(base(i), d));
    // Each node beyond the range is pulled along the line from its moved neighbour toward its own
    // base position, at its base segment length.
    auto follow = [&](vesk_vec3 p, int32_t i, int32_t neighbour) {
        // If a neighbour at the origin moves to (0, 4, 0), a node at (3, 0, 0) lies 5 away and is
        // pulled to (1.8, 1.6, 0), again 3 from it.
        const vesk_vec3 segment = sub(base(i), base(neighbour));
        const vesk_vec3 v = sub(base(i), p);
        const float l = length(v);
        // A neighbour landing on the node's base position leaves no direction to pull along, so
        // the base segment is used unchanged.
        return l > 1e-8f ? add(p, mul(v, length(segment) / l)) : add(p, segment);
    };
    vesk_vec3 p = add(base(last), d);
    for (int32_t i = last + 1; i < count; i++) put(i, p = follow(p, i, i - 1));
    p = add(base(first), d);
    for (int32_t i = first - 1; i >= 0; i--) put(i, p = follow(p, i, i + 1));
}

void BuiltNodesToControlPoints(const vyr_emitter_path_s* path, const float* x, const float* y, const float* z, vyr_vec3_t* points) {
    if (!path || !x) return;
    // Points past the shorter of the two counts are not written, so the caller fills the array
    // with the current points first.
    const uint32_t n = path->points.size < path->path_node_count ? path->points.size : path->path_node_count;
    const bool reversed = path->flags & VYR_PATH_REVERSE_DIRECTION;
    for (uint32_t j = 0; j < n; j++) {
        // With 4 nodes on a reversed path, control point 0 takes built node 3.
        const uint32_t i = reversed ? n - 1 - j : j;
        points[j] = {x[i] - path->offset.x, y[i] - path->offset.y, z[i] - path->offset.z};
    }
}


path_translate_event StepPathTranslateGizmo(PathTranslateGizmo* g, const path_translate_frame_t& f, vesk_vec3* offset) {
    auto axis_of = [](vesk_widget_part_index part) {
        return part == vesk_widget_part_x ? v3(1, 0, 0) : part == vesk_widget_part_y ? v3(0, 1, 0) : part == vesk_widget_part_z ? v3(0, 0, 1) : v3(0, 0, 0);
    };
    if (!f.shown) {
        // Read before the reset so that a drag cut short reports dropped once, then idle.
        const bool was = g->dragging;
        g->dragging = false;
        g->hovered = g->active = vesk_widget_part_none;
        return was ? path_translate_dropped : path_translate_idle;
    }
    path_translate_event started = path_translate_moved;
    if (!g->dragging) {
        const float size = clampf(0.1f * length(sub(f.camera_position, f.gizmo_position)), 0.1f, 3.0f);
        if (f.preview_hovered) {
            g->hovered = HitTestAxisGizmo(f.ray_origin, f.ray_direction, f.gizmo_position, size, 0.08f * size);
            if (f.button_pressed && g->hovered != vesk_widget_part_none) {
                g->active = g->hovered;
                g->dragging = true;
                // The caller moves the gizmo along with the path, so the drag keeps measuring from
                // this fixed origin; otherwise each offset would feed into the next.
                g->start_position = f.gizmo_position;
                g->start_parameter = ProjectRayOntoAxis(f.ray_origin, f.ray_direction, f.gizmo_position, axis_of(g->active));
                started = path_translate_started;
            }
        }
        if (!g->dragging) return path_translate_idle;
    }
    if (f.button_down) {
        const vesk_vec3 a = axis_of(g->active);
        *offset = mul(a, ProjectRayOntoAxis(f.ray_origin, f.ray_direction, g->start_position, a) - g->start_parameter);
        return started;
    }
    // The offset is not written on release; the caller finishes with what the last live step left.
    g->dragging = false;
    g->active = vesk_widget_part_none;
    return path_translate_released;
}

} // namespace vyr_editor

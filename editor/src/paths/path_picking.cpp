// Path node picking (see path_picking.h).
#include "paths/path_picking.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

path_pick_event StepPathNodePicking(PathNodePicking* p, const PathPreviewNodes* nodes, const path_pick_frame_t& f) {
    if (!f.shown) {
        const bool had = p->selection_start >= 0;
        p->hovered_node = -1;
        p->selection_start = p->selection_end = -1;
        return had ? path_pick_cleared : path_pick_none;
    }
    if (f.other_drag || f.node_count < 4 || !nodes) {
        p->hovered_node = -1;
        return path_pick_none;
    }
    const path_pick_state_t state = {p->selection_start, p->selection_end, f.generator_preview};
    const float threshold = maxf(0.005f, 0.01f * length(sub(f.camera_position, f.effect_position)));
    auto pick = [&](int32_t skip) {
        return HitTestPathNodes(f.ray_origin, f.ray_direction, nodes, state, f.node_count, f.effect_position, threshold, skip);
    };
    p->hovered_node = f.preview_hovered && !f.gizmo_hovered ? pick(-1) : -1;
    if (!f.shift_down) p->shift_anchor = -1;
    const bool click = f.pressed && !p->click_held && f.preview_hovered && !f.emitter_gizmo_hovered;
    if (!click) return path_pick_none;
    int32_t j = p->hovered_node;
    if (j < 0) {
        // A Shift press into empty space keeps the selection: it adds to it (a box dragged from
        // there grows it).
        if (f.shift_down) return path_pick_none;
        p->selection_start = p->selection_end = -1;
        return path_pick_cleared;
    }
    const bool inside = p->selection_start >= 0 && j >= p->selection_start && j <= p->selection_end;
    const bool pivot_mode = f.transform_mode == path_transform_rotate || f.transform_mode == path_transform_scale;
    // The node behind j along the ray, or j when there is none.
    auto behind = [&](int32_t node) {
        const int32_t next = pick(node);
        return next >= 0 ? next : node;
    };
    path_pick_event event = path_pick_selection;
    if (pivot_mode && f.ctrl_down && f.transform_open && inside) {
        p->pivot_node = j;
        event = path_pick_pivot;
    } else if (f.shift_down) {
        p->pivot_node = -1;
        if (p->shift_anchor < 0 && p->selection_start >= 0 && p->selection_start == p->selection_end) p->shift_anchor = p->selection_start;
        const int32_t anchor = p->shift_anchor;
        if (anchor < 0) {
            p->selection_start = p->selection_end = j;
        } else {
            const int32_t far_end = anchor == p->selection_start ? p->selection_end : p->selection_start;
            if (far_end >= 0 && far_end == j) j = behind(j);
            p->selection_start = anchor < j ? anchor : j;
            p->selection_end = anchor < j ? j : anchor;
        }
    } else {
        p->pivot_node = -1;
        if (p->selection_start == j && p->selection_end == j) j = behind(j);
        p->selection_start = p->selection_end = j;
    }
    p->generator_refresh = true;
    p->click_held = true;
    return event;
}

bool PathNodesInBox(const vesk_vec3 origins[4], const vesk_vec3 directions[4], const PathPreviewNodes* nodes, int32_t node_count, vesk_vec3 offset,
                    int32_t* first, int32_t* last) {
    *first = *last = -1;
    if (!nodes) return false;
    // Each side is the plane through one corner ray and a point of the next; a node is inside when it
    // is on the inner side of all four, as the middle of the box a unit along its rays is.
    vesk_vec3 normals[4], centre = v3(0, 0, 0), eye = v3(0, 0, 0), forward = v3(0, 0, 0);
    for (int k = 0; k < 4; k++) {
        centre = add(centre, mul(add(origins[k], directions[k]), 0.25f));
        eye = add(eye, mul(origins[k], 0.25f));
        forward = add(forward, mul(directions[k], 0.25f));
    }
    for (int k = 0; k < 4; k++) {
        const int next = (k + 1) & 3;
        normals[k] = cross(directions[k], sub(add(origins[next], directions[next]), origins[k]));
        if (dot(normals[k], sub(centre, origins[k])) < 0.0f) normals[k] = mul(normals[k], -1.0f);
    }
    const int32_t count = node_count < (int32_t)kPathPreviewNodeCapacity ? node_count : (int32_t)kPathPreviewNodeCapacity;
    for (int32_t j = 0; j < count; j++) {
        const vesk_vec3 p = add(v3(nodes->preview.x[j], nodes->preview.y[j], nodes->preview.z[j]), offset);
        if (dot(sub(p, eye), forward) <= 0.0f) continue; // behind the eye
        bool inside = true;
        for (int k = 0; k < 4 && inside; k++) inside = dot(normals[k], sub(p, origins[k])) >= 0.0f;
        if (!inside) continue;
        if (*first < 0) *first = j;
        *last = j;
    }
    return *first >= 0;
}

} // namespace vyr_editor

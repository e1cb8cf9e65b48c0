// Path node picking (see path_picking.h).
#include "gizmos/path_picking.h"

#include "gizmos/widget_maths.h"

namespace vyr_editor {

using namespace widget_maths;

// Advances node hover and selection by one frame and reports what changed. Hover is worked out
// first, because a click acts on the node found there or clears the selection when there is none.
// A click on a node sets click_held, and further presses are ignored while it stays set; this
// function does not clear it.
path_pick_event StepPathNodePicking(PathNodePicking* p, const PathPreviewNodes* nodes, const path_pick_frame_t& f) {
    if (!f.shown) {
        const bool had = p->selection_start >= 0;
        p->hovered_node = -1;
        p->selection_start = p->selection_end = -1;
        return had ? path_pick_cleared : path_pick_none;
    }
    // Another drag suspends hovering but leaves the selection as it is.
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
        // A single selected node becomes the fixed end of the range. With anchor 3, clicking 6
        // selects 3 to 6, and clicking 1 next selects 1 to 3.
        if (p->shift_anchor < 0 && p->selection_start >= 0 && p->selection_start == p->selection_end) p->shift_anchor = p->selection_start;
        const int32_t anchor = p->shift_anchor;
        if (anchor < 0) {
            p->selection_start = p->selection_end = j;
        } else {
            const int32_t far_end = anchor == p->selection_start ? p->selection_end : p->selection_start;
            // Clicking the range's moving end again would change nothing, so the node behind it is
            // tried.
            if (far_end >= 0 && far_end == j) j = behind(j);
            p->selection_start = anchor < j ? anchor : j;
            p->selection_end = anchor < j ? j : anchor;
        }
    } else {
        p->pivot_node = -1;
        // Repeated clicks on the sole selected node reach one hidden behind it.
        if (p->selection_start == j && p->selection_end == j) j = behind(j);
        p->selection_start = p->selection_end = j;
    }
    p->generator_refresh = true;
    p->click_held = true;
    return event;
}

} // namespace vyr_editor

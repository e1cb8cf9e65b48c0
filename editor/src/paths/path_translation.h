// Moving the selected path nodes: the weighted falloff that carries a move to the nodes beside the
// selection, the chain that keeps segment lengths, writing the moved built nodes back into the
// control points, and the translation gizmo's drag from the mouse ray. Node ranges here are in
// built-node order (PathSelectionInBuiltOrder turns the preview's selection into it).
#pragma once

#include "gizmos/widget_geometry.h"

namespace vyr_editor {

// The selection lo..hi in built-node order. The library builds a reversed path's nodes from its
// last control point, and the preview lists built nodes as they are, so the preview's node j is
// built node j on every path: only the end is raised to the start when it lies below it.
void PathSelectionInBuiltOrder(int32_t selection_start, int32_t selection_end, int32_t* lo, int32_t* hi);
// Writes base + offset x weight into `out` for the nodes lo..hi (weight 1) and up to `falloff`
// nodes beyond each end (a smoothstep of 1 - distance / falloff); the rest of `out` is untouched.
// `out` may be the base itself.
void ApplyWeightedTranslation(const float* base_x, const float* base_y, const float* base_z, float* out_x, float* out_y, float* out_z, int32_t lo,
                              int32_t hi, int32_t count, int32_t falloff, vesk_vec3 offset);
// Writes nodes 0..count - 1 of `out`: the range first..last moved rigidly by `offset`, the nodes
// beyond it pulled after their moved neighbour at their base segment lengths. `out` is written from
// the base only, so growing offsets never accumulate.
void ApplyChainTranslation(const float* base_x, const float* base_y, const float* base_z, float* out_x, float* out_y, float* out_z, int32_t first,
                           int32_t last, int32_t count, vesk_vec3 offset);
// The control points that built nodes `x`, `y`, `z`, laid out as the path's, stand for (less the
// path's offset, in stored order), into `points` (as many as the path holds).
void BuiltNodesToControlPoints(const vyr_emitter_path_s* path, const float* x, const float* y, const float* z, vyr_vec3_t* points);

// The translation gizmo between frames.
struct PathTranslateGizmo {
    vesk_widget_part_index hovered = vesk_widget_part_none;
    vesk_widget_part_index active = vesk_widget_part_none;
    bool dragging = false;
    vesk_vec3 start_position = {}; // the gizmo's world position when the drag began
    float start_parameter = 0.0f;
};
// One frame of the translation gizmo.
struct path_translate_frame_t {
    bool shown;                  // the Transform section open, a selection, a path of 4 or more built nodes, the preview drawn
    vesk_vec3 ray_origin, ray_direction;
    vesk_vec3 gizmo_position;    // the gizmo's world position
    vesk_vec3 camera_position;
    bool preview_hovered, button_down, button_pressed;
};
// What a frame of the translation gizmo asks of the caller.
enum path_translate_event : int32_t {
    path_translate_idle = 0,
    path_translate_started = 1, // the drag began: copy the built nodes into the working copy, then move as for `moved`
    path_translate_moved = 2,   // move the nodes by `offset` from the working copy (the door writes them, live)
    path_translate_released = 3, // the moved path finished through the door, one undo snapshot stored
    path_translate_dropped = 4, // the gizmo went away mid-drag: the path as it began goes back, nothing stored
};
// Runs one frame of the translation gizmo; for a move, `offset` receives the drag's offset.
path_translate_event StepPathTranslateGizmo(PathTranslateGizmo* gizmo, const path_translate_frame_t& frame, vesk_vec3* offset);

} // namespace vyr_editor

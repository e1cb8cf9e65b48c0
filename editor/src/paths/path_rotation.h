// Turning and scaling the selected path nodes: the rotation frame that follows the path at the
// selection, the rotation gizmo's ring drag from the mouse ray (an angle accumulated from wrapped
// steps, so a drag past a full turn keeps counting), turning the nodes about the pivot for the three
// rotation types, and scaling them about the pivot along the world axes for the two scale types.
// Pure over float arrays in built-node order; the caller copies and writes back (path_viewport.h).
#pragma once

#include "paths/path_translation.h"

namespace vyr_editor {

// The binormal, normal and tangent of the path at the middle of the built-node range lo..hi: the
// world axes where the tangent vanishes, and X as the reference where it is nearly vertical.
void BuildPathRotationFrame(const vyr_path_nodes_soa_s& nodes, uint32_t count, int32_t lo, int32_t hi, vesk_vec3 axes[3]);

// The smoothstep weight of node i for the weighted falloff of `falloff` nodes beyond lo..hi: 1
// inside, 0 (the node stays) at `falloff` nodes away and beyond.
float PathFalloffWeight(int32_t i, int32_t lo, int32_t hi, int32_t falloff);

// The rotation gizmo between frames.
struct PathRotateGizmo {
    vesk_widget_part_index hovered = vesk_widget_part_none;
    vesk_widget_part_index active = vesk_widget_part_none;
    bool dragging = false;
    vesk_vec3 plane_point = {};  // the dragged ring's centre when the drag began
    float last_angle = 0.0f;     // radians, the ring angle of the last frame
    float accumulated = 0.0f;    // radians turned since the drag began
};
// One frame of the rotation gizmo.
struct path_rotate_frame_t {
    bool shown;                 // the Transform section open, a selection, a path of 4 or more built nodes, the preview drawn
    vesk_vec3 ray_origin, ray_direction;
    vesk_vec3 gizmo_position;   // the gizmo's world position
    vesk_vec3 camera_position;
    bool preview_hovered, button_down, button_pressed;
    int32_t rotate_type;        // a path_rotate_type
    vesk_vec3 axes[3];          // binormal, normal, tangent (BuildPathRotationFrame)
    int32_t lo, count;          // the selection's first built node and the built node count
};
// Runs one frame of the rotation gizmo (the events of the translation gizmo); while dragging,
// `degrees` receives the angle turned since the drag began.
path_translate_event StepPathRotateGizmo(PathRotateGizmo* gizmo, const path_rotate_frame_t& frame, float* degrees);

// Where a turn goes: the axis (unit) through the centre, the nodes it turns and by how much.
struct path_turn_t {
    int32_t rotate_type;  // a path_rotate_type
    vesk_widget_part_index part; // the split type: the ring before (x) or after (y) the selected node
    int32_t lo, hi, falloff;
    vesk_vec3 centre, axis;
    float radians;
};
// Writes every node 0..count - 1 of `out` from the base, turned by the node's angle (Whole Path:
// all; Weighted: the selection fully, the falloff by its weight; Split: the nodes before lo, or
// after it) about the axis; `out` may be the base itself.
void TurnPathNodes(const float* base_x, const float* base_y, const float* base_z, float* out_x, float* out_y, float* out_z, int32_t count,
                   const path_turn_t& turn);

// Writes every node 0..count - 1 of `out` from the base scaled about the pivot by `factors` (x, y,
// z), or with `weighted` by (factor - 1) x weight + 1 over the selection and its falloff; `out` may
// be the base itself.
void ScalePathNodes(const float* base_x, const float* base_y, const float* base_z, float* out_x, float* out_y, float* out_z, int32_t count,
                    bool weighted, int32_t lo, int32_t hi, int32_t falloff, vesk_vec3 pivot, vesk_vec3 factors);
// The scale gizmo's amount from a drag of its axis handle: the offset along the axis in gizmo
// sizes (dragging one size outward is 1, a factor of 2).
float PathScaleAmount(vesk_vec3 drag_offset, vesk_vec3 camera_position, vesk_vec3 gizmo_position);

} // namespace vyr_editor

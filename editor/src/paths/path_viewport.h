// The path tools in the preview: each frame the mouse over the canvas drives the path transform
// gizmos of the edited path (translation, rotation, scale) and then node picking, on the path
// editing state of the PathTools record. A drag hands the moved control points to the edit door once
// a frame, live while the button is held (the running effect emits from the moved path at once) and
// finished on the release, which stores one undo snapshot.
#pragma once

#include <memory>
#include <vector>

#include "paths/path_picking.h"
#include "paths/path_rotation.h"
#include "paths/path_translation.h"

namespace vyr_editor {

struct PathToolContext;

// What the path gizmos and picking keep between frames.
struct PathViewport {
    PathNodePicking picking;        // hover, Shift anchor and held click (the selection itself is the PathTools record's)
    PathBoxSelection box;           // a rectangle being dragged from empty space in path editing mode
    PathTranslateGizmo translate;
    PathRotateGizmo rotate;
    PathTranslateGizmo scale;       // the scale handles drag as the arrows do
    int32_t transform_mode = path_transform_translate; // a path_transform_mode
    int32_t translate_type = path_translate_weighted;  // a path_translate_type
    int32_t rotate_type = path_rotate_whole;           // a path_rotate_type
    int32_t scale_type = path_scale_whole;             // a path_scale_type
    int32_t falloff_count = 4;                         // "Node Count" of the weighted falloff
    vesk_vec3 rotate_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // binormal, normal, tangent at the selection
    // The tool panels' settings: "Nodes to Add", Relax Nodes' "Iterations" and "Strength", and the
    // selection start the Transform panel saw last (a new selection clears the typed values).
    int32_t extend_count = 16;
    int32_t smooth_iterations = 4;
    float smooth_strength = 0.5f;
    int32_t transform_selection = -1;
    // The working copy: the built nodes copied when a drag begins (built-node order, path space), and
    // the control points then, which a drag cut short gives back.
    std::vector<float> drag_x, drag_y, drag_z;
    std::vector<vyr_vec3_t> drag_points;
    // The edited path's nodes where the preview shows them, for picking (72 KB, made on first use).
    std::unique_ptr<PathPreviewNodes> nodes;
};

// One frame of the mouse over the preview canvas.
struct path_viewport_frame_t {
    bool preview_drawn;    // the Preview window drew the edited effect's canvas this frame
    bool preview_hovered;  // the mouse is over the canvas
    float mouse_x, mouse_y; // the mouse in screen pixels (where the ray passes)
    vesk_vec3 ray_origin, ray_direction; // the mouse ray (PreviewCanvasRay)
    bool button_down;      // the left button is held
    bool button_pressed;   // the left button went down this frame
    bool shift_down, ctrl_down; // the left Shift and left Ctrl keys
    bool right_pressed;    // the right button went down this frame
    bool right_dragged;    // the right button is held and has moved past the drag threshold (a look)
    bool right_released;   // the right button went up this frame
};

// The mouse ray through the canvas point (x, y), in screen pixels, of the preview's camera.
void PreviewCanvasRay(const PathToolContext& context, float x, float y, vesk_vec3* origin, vesk_vec3* direction);
// The preview camera's view and projection over the canvas (y down, as the preview target).
void PreviewCanvasMatrices(const PathToolContext& context, vesk_matrix4* view, vesk_matrix4* projection);
// One frame of the path gizmos, node picking and box selection from the mouse over the preview
// canvas. True when the path tools take the press (a node or gizmo part under the mouse, a drag, a
// box, a node click until the button comes up): the Preview window's own click handling, which
// would place the effect, does not get it.
bool UpdatePathViewport(const PathToolContext& context, const path_viewport_frame_t& frame);
// The same from ImGui's mouse and keys, as the Preview window calls it after its canvas.
bool UpdatePathViewportFromMouse(const PathToolContext& context);

// Moves every interior node of the selected control points (the whole path when fewer than two are
// selected as a range) toward the middle of its neighbours by `strength`, `iterations` times, all
// nodes of a pass together, and builds a built path again; false (nothing changed) for a path of 3 nodes or
// fewer or a range without an interior node.
bool RelaxPathNodes(vyr_emitter_path_s* path, int32_t selection_start, int32_t selection_end, int32_t iterations, float strength);
// The Edit Path window's sections: "Path Length", "Path Looping", "Relax Nodes" and "Transform".
void DrawPathLengthPanel(const PathToolContext& context, vyr_emitter_path_s* path);
void DrawPathLoopingPanel(const PathToolContext& context, vyr_emitter_path_s* path);
void DrawPathRelaxPanel(const PathToolContext& context, vyr_emitter_path_s* path);
void DrawPathTransformPanel(const PathToolContext& context, vyr_emitter_path_s* path);

} // namespace vyr_editor

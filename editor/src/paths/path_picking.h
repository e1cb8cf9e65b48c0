// Path node picking in the preview: the node under the mouse, a click selecting one node (again on
// the same node: the one behind it), Shift-clicks growing a range from an anchor, a Ctrl-click in
// the rotate and scale modes moving the pivot onto a selected node, and a click into empty space
// clearing the selection. Pure over the node arrays the path drawing fills (widget_geometry.h); the
// caller moves the transform gizmo as the result says.
#pragma once

#include "gizmos/widget_geometry.h"

namespace vyr_editor {

// The node selection and what a click keeps between frames; node indexes count nodes in the order
// the preview lists them.
struct PathNodePicking {
    int32_t hovered_node = -1;
    int32_t selection_start = -1; // inclusive range, start not above end; -1, -1 none
    int32_t selection_end = -1;
    int32_t shift_anchor = -1;    // the node a Shift range grows from; -1 while Shift is up
    int32_t pivot_node = -1;      // the node a Ctrl-click put the pivot on
    bool click_held = false;      // a node was clicked and the button not yet released (the caller clears it)
    bool generator_refresh = false; // set by every node click: the generators recompute their preview
};

// One frame of picking as the viewport sees it.
struct path_pick_frame_t {
    bool shown;            // a path attribute, the outlines or path editing on, the effect's preview drawn
    bool other_drag;       // the emitter or a path gizmo is dragged, or a preview click moves the effect
    int32_t node_count;    // built nodes of the edited path (no path: 0)
    vesk_vec3 ray_origin;  // the mouse ray (PreviewMouseRay)
    vesk_vec3 ray_direction;
    vesk_vec3 camera_position, effect_position;
    bool preview_hovered;
    bool gizmo_hovered;    // an emitter or path gizmo part is under the mouse
    bool emitter_gizmo_hovered;
    bool pressed;          // the left button went down this frame
    bool shift_down, ctrl_down; // the left Shift and left Ctrl keys
    int32_t transform_mode;     // a path_transform_mode
    bool transform_open;        // the Transform section of the Edit Path window is open
    bool generator_preview;     // a generator preview shows the working copy of the selected nodes
};
// What a frame of picking asks of the caller.
enum path_pick_event : int32_t {
    path_pick_none = 0,
    path_pick_selection = 1, // the selection changed by a node click: the gizmo goes to its middle
    path_pick_pivot = 2,     // the pivot moved onto `pivot_node`: the gizmo goes there, the typed values are zeroed
    path_pick_cleared = 3,   // a click into empty space, or picking no longer possible, cleared the selection
};

// A rectangle dragged over the canvas from empty space in path editing mode; at the release it
// selects the range of nodes it spans (the selection is a range, so the nodes between the first and
// the last node inside are selected with them).
struct PathBoxSelection {
    bool pending;           // the press landed on empty space and the button is still down
    bool active;            // the mouse has moved past the drag threshold: the box shows
    float start[2], end[2]; // screen pixels
};
constexpr float kPathBoxDragPixels = 4.0f; // the box starts once the mouse moves this far on either axis

// The first and last of the nodes (the preview's node arrays plus `offset`) inside the box whose
// edges are its four corner rays in order round the box (origins and directions); false when no
// node is inside. Works alike for the perspective and the flat view's parallel rays.
bool PathNodesInBox(const vesk_vec3 origins[4], const vesk_vec3 directions[4], const PathPreviewNodes* nodes, int32_t node_count, vesk_vec3 offset,
                    int32_t* first, int32_t* last);

// Runs one frame of node picking over the preview's node arrays.
path_pick_event StepPathNodePicking(PathNodePicking* picking, const PathPreviewNodes* nodes, const path_pick_frame_t& frame);

} // namespace vyr_editor

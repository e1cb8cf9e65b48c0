// Viewport gizmos and emitter paths: what the preview's widgets and the path tools keep. The
// gizmos, the path editing and the path tools are not built yet; the interface frame and the
// selection already clear what they will read.
#pragma once

#include <stdint.h>

struct vyr_emitter_path_s;

namespace vyr_editor {

// Which emitter path is being edited.
enum vyr_editor_path_mode : int32_t {
    vyr_editor_path_mode_none = 0,
    vyr_editor_path_mode_emitter = 1,
    vyr_editor_path_mode_ribbon = 2,
};

constexpr int32_t kNoPathNode = -1;  // no path node
constexpr int32_t kNoForce = -1;     // no force slot

// What the emission widgets of the viewport are drawn from, as the gizmos fill it each frame: the
// emission area's size and the arc of ring and ellipse shapes.
struct emission_widget_source_t {
    float width, height, depth;
    float arc_size;   // radians
    float arc_offset; // radians
};

struct Gizmos {
    int32_t path_edit_mode = vyr_editor_path_mode_none; // a vyr_editor_path_mode
    int32_t selected_path_node = kNoPathNode;           // the path node selected in the preview
    // What the property rows hovered or edited this frame ask the viewport to draw; the interface
    // frame clears them before the windows are drawn.
    bool show_emission_direction_widget = false;
    bool show_emitter_area_widget = false;
    int32_t active_force_index = kNoForce;
};

struct Editor;

// The emitter path the path tools edit: the edited emitter's path, or its second path while that
// is edited; null when no path is edited.
vyr_emitter_path_s* GetCurrentEditingPath(Editor* editor);
// Checks the path gizmo against the edited path after the path changed under it (undo and redo):
// a selected node the path no longer has is let go.
void SyncPathTransformGizmoToSelection(Editor* editor, const vyr_emitter_path_s* path);

} // namespace vyr_editor

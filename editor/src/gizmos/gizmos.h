// Viewport gizmos: what the preview's widgets keep (the path edit mode, the emitter's position gizmo,
// what the property rows ask the viewport to draw). The widget geometry is in widget_geometry.h,
// the emitter gizmo's drag in emitter_gizmo.h; the path tools' own record is paths/paths.h.
#pragma once

#include <stdint.h>

#include "gizmos/emitter_gizmo.h"

namespace vyr_editor {

// Which emitter path is being edited.
enum vyr_editor_path_mode : int32_t {
    vyr_editor_path_mode_none = 0,
    vyr_editor_path_mode_emitter = 1,
    vyr_editor_path_mode_ribbon = 2,
};

constexpr int32_t kNoPathNode = -1;  // no path node
constexpr int32_t kNoForce = -1;     // no force slot

// The viewport gizmos' state: the path edit mode and the selected path node, the edited emitter's position gizmo and what the
// property rows ask the viewport to draw.
struct Gizmos {
    int32_t path_edit_mode = vyr_editor_path_mode_none; // a vyr_editor_path_mode
    int32_t selected_path_node = kNoPathNode;           // the path node selected in the preview
    EmitterGizmo emitter_gizmo;                // the edited emitter's position gizmo in the preview
    // What the property rows hovered or edited this frame ask the viewport to draw; the interface
    // frame clears them before the windows are drawn.
    bool show_emission_direction_widget = false;
    bool show_emitter_area_widget = false;
    bool show_emission_steps = false;  // the emission step lines of the edited emitter
    bool show_emission_area = false;   // the emission area of the edited emitter
    int32_t active_force_index = kNoForce;
};

} // namespace vyr_editor

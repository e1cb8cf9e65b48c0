// Viewport gizmos: what the preview's widgets keep (the emitter's position gizmo, what the property
// rows ask the viewport to draw). The widget geometry is in widget_geometry.h, the emitter gizmo's
// drag in emitter_gizmo.h; the path tools' own record is paths/paths.h, the path edit mode the
// selection's (document/history.h).
#pragma once

#include <stdint.h>

#include "gizmos/emitter_gizmo.h"
#include "preview/viewport_hints.h"

namespace vyr_editor {

// The viewport gizmos' state: the edited emitter's position gizmo and what the property rows ask the viewport to draw.
struct Gizmos {
    EmitterGizmo emitter_gizmo;                // the edited emitter's position gizmo in the preview
    // What the property rows and the Graphs window hovered or edited this frame ask the viewport to
    // draw; the interface frame clears them before the windows are drawn.
    ViewportHints hints;
    bool show_emission_steps = false;  // the emission step lines of the edited emitter
    bool show_emission_area = false;   // the emission area of the edited emitter
};

} // namespace vyr_editor

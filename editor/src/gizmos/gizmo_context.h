// What the viewport gizmos reach: the edit door's context (the document, the selection, the history
// and the queue), the gizmos' own record and the preview they draw over and pick in (read only). The emitter
// gizmo takes it instead of the whole editor; the path tools take their own (paths/path_context.h).
#pragma once

#include "document/edit_door.h"

namespace vyr_editor {

struct Gizmos;
struct Preview;

struct GizmoContext {
    EditContext edit; // the emitter gizmo's moves go to the door with it
    Gizmos* gizmos;   // the gizmos' own state
    const Preview* preview; // the camera, the canvas and where the effect stands, read as the gizmos draw over the preview
};

} // namespace vyr_editor

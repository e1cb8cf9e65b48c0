// The composition root: what the editor's parts are handed, made in one place from the one editor.
#pragma once

#include "document/edit_door.h"
#include "preview/preview_listener.h"

namespace vyr_editor {

struct Editor;

// Edit door ---------------------------------------------------------------------------------------

// The edit listeners of the editor: the preview stage, the curve editor's graphs, the path gizmo and
// the shapes an undone import kept follow what the door tells; `user` is the editor. Made once, with
// the editor (Editor::edit_listeners).
EditListeners EditListenersOf(Editor* editor);
// The edit context of the editor's open library.
EditContext EditContextOf(Editor* editor);
// The preview listener's context: the preview, the edit context and the update interval.
PreviewListenerContext PreviewListenerContextOf(Editor* editor);

} // namespace vyr_editor

// The developer's debug window (debug_window.cpp).
#pragma once

namespace vyr_editor {

struct Editor;

// The developer's debug window: the debug values, the mouse, the preview stage's GPU simulation
// switches and pool, and the GPU-versus-CPU check with its results.
void DrawDebug(Editor* editor);

} // namespace vyr_editor

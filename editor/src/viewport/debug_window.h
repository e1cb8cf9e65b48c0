// The developer's debug window (debug_window.cpp).
#pragma once

#include "vesk/vesk.h"

namespace vyr_editor {

struct Interface;
struct PreviewListenerContext;

// The developer's debug window: the debug values, the mouse, the preview stage's GPU simulation
// switches and pool, and the GPU-versus-CPU check with its results. A switch that changes the
// simulation restarts the edited effect through the preview's listener; `renderer` is the main window's renderer
// context, or null.
void DrawDebug(const PreviewListenerContext& listener, Interface* ui, vesk_context_t* renderer);

} // namespace vyr_editor

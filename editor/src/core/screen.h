// The main window's size as the interface sees it. The renderer's window is not wired into the
// editor yet, so the size is the GUI's display size, which the window sets every frame.
#pragma once

#include <imgui.h>

namespace vyr_editor {

struct Editor;

// Width of the main window in pixels.
inline float ScreenWidth(const Editor*) { return ImGui::GetIO().DisplaySize.x; }
// Height of the main window in pixels.
inline float ScreenHeight(const Editor*) { return ImGui::GetIO().DisplaySize.y; }

} // namespace vyr_editor

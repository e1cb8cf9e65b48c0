// The main window's size as the interface sees it: the GUI's display size, which the interface
// frame sets from the main window's swapchain every frame (tests without a renderer set it).
#pragma once

#include <imgui.h>

namespace vyr_editor {

// Width of the main window in pixels.
inline float ScreenWidth() { return ImGui::GetIO().DisplaySize.x; }
// Height of the main window in pixels.
inline float ScreenHeight() { return ImGui::GetIO().DisplaySize.y; }

} // namespace vyr_editor

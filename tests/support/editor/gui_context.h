// A Dear ImGui context for benchmarks that draw the editor's windows without a window or a GPU:
// the display of the given size, no settings file, the library's default font built.
#pragma once

#include <imgui.h>

namespace test_kit {

// Creates the context and makes it current; destroy it with ImGui::DestroyContext.
inline ImGuiContext* CreateHeadlessGuiContext(float display_width, float display_height) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(display_width, display_height);
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return context;
}

} // namespace test_kit

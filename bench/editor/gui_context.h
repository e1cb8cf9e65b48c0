// A Dear ImGui context of a benchmark's own: no settings file, the default font built, the display
// the given size. Destroy it with ImGui::DestroyContext.
#pragma once

#include <imgui.h>

namespace editor_bench {

inline void CreateGuiContext(float width, float height) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int atlas_width = 0, atlas_height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlas_width, &atlas_height);
}

} // namespace editor_bench

// The help, insights, notes and About windows, as far as they are built: the About window shows
// the resource package's "docs/about.md" as plain text.
#include <imgui.h>

#include "editor.h"

namespace vyr_editor {

constexpr const char* kAboutWindow = "About Vyrelight";

void Editor::DrawHelp() {
    ImGui::TextDisabled("The help pages are not built yet.");
    ImGui::End();
}

void Editor::DrawInsights() {}

void Editor::DrawNotes() {}

// Appears without taking the focus: on a first start it opens in the frame the start-up load's
// modal first shows, which Dear ImGui 1.86 cannot order a focused new window behind.
void Editor::DrawAbout() {
    if (!show_about_window) return;
    const uint32_t index = help_index.GetIndex("About");
    const bool has_page = index != kNoIndexU32 && help_index.data[index] < help_files.size;
    ImGui::SetNextWindowSize(ImVec2(480.0f * ui_scale, 0.0f), ImGuiCond_Appearing);
    if (ImGui::Begin(kAboutWindow, &show_about_window, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
        if (has_page) ImGui::TextWrapped("%s", help_files[help_index.data[index]].text.data);
        if (ImGui::Button("Close")) show_about_window = false;
    }
    ImGui::End();
}

} // namespace vyr_editor

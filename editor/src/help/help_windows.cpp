// The help, insights, notes and About windows, as far as they are built: the About window shows
// the resource package's "docs/about.md" as plain text.
#include "help/help.h"

#include <imgui.h>

#include "preview/preview.h"

namespace vyr_editor {

constexpr const char* kAboutWindow = "About Vyrelight";
constexpr float kAboutWidth = 480.0f; // times the interface scale

void LoadAboutPage(Help* help) {
    vyr_stream_s text = {};
    if (ReadResourceStream(kAboutEntry, nullptr, &text) && text.size > 0) {
        HelpFile page = {};
        page.name = vyr_str_t<128>(kAboutPage);
        for (uint64_t i = 0; i < text.size; ++i) page.text.push_back(text.data[i]);
        if (page.text.empty() || page.text[page.text.size - 1] != '\0') page.text.push_back('\0');
        uint32_t index = help->help_index.GetIndex(kAboutPage);
        if (index != VYR_NONE && help->help_index.data[index] < help->help_files.size) {
            HelpFile& old = help->help_files[help->help_index.data[index]];
            old.text.free();
            old = page;
        } else {
            help->help_files.push_back(page);
            help->help_index.Insert(kAboutPage, help->help_files.size - 1);
        }
    }
    text.Free();
}

void DrawHelp(Editor* editor) {
    ImGui::TextDisabled("The help pages are not built yet.");
    ImGui::End();
}

void DrawInsights(Editor* editor) {}

void DrawNotes(Editor* editor) {}

// Appears without taking the focus: on a first start it opens in the frame the start-up load's
// modal first shows, which Dear ImGui 1.86 cannot order a focused new window behind.
void DrawAbout(Help* help, float ui_scale) {
    if (!help->show_about_window) return;
    const uint32_t index = help->help_index.GetIndex(kAboutPage);
    const bool has_page = index != VYR_NONE && help->help_index.data[index] < help->help_files.size;
    ImGui::SetNextWindowSize(ImVec2(kAboutWidth * ui_scale, 0.0f), ImGuiCond_Appearing);
    if (ImGui::Begin(kAboutWindow, &help->show_about_window,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
        if (has_page) ImGui::TextWrapped("%s", help->help_files[help->help_index.data[index]].text.data);
        if (ImGui::Button("Close")) help->show_about_window = false;
    }
    ImGui::End();
}

void ReleaseHelp(Help* help) {
    for (HelpFile& file : help->help_files) file.text.free();
    help->help_files.free();
    help->help_index.data.free();
    help->help_index.map.free();
}

} // namespace vyr_editor

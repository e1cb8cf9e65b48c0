// An editor GUI test that runs frames the way the interface frame does around the pane layer: the
// pending layout applied before NewFrame, the dock host over the area between the tool bar and the
// status bar, the first-run request after the (absent) menu bar, the editor's windows begun in
// their areas with a little content each, and the floating Help window. The shipped layouts sit in
// a resource package in a temporary working folder, which also holds "imgui.ini" and the user's
// "window_layouts.dat".
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "editor.h"
#include "panes/dock_host.h"
#include "panes/pane_text.h"
#include "support/editor/editor_gui_fixture.h"

namespace test_kit {

constexpr float kBarHeight = 37.0f;
constexpr float kToolBarOffset = 38.0f;

// The editor windows that live in areas, by the names they are begun with.
inline const std::vector<const char*>& PaneWindowNames() {
    static const std::vector<const char*> names = {"###effect_library_tab", "Import Library", "Preview", "Export",
                                                   "Graphs###graphs1", "History", "Shapes", "Properties"};
    return names;
}

// The lines of a settings text's "[Panes][Layout]" section.
inline std::string PaneSection(const char* text, size_t size) {
    std::string all(text, size);
    size_t start = all.find("[Panes][Layout]\n");
    if (start == std::string::npos) return "";
    start += strlen("[Panes][Layout]\n");
    size_t end = all.find("\n[", start);
    std::string section = all.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    while (section.size() >= 2 && section.compare(section.size() - 2, 2, "\n\n") == 0) section.pop_back();
    return section;
}

// The tree's settings lines.
inline std::string TreeText(const vyr_editor::PaneTree& tree) {
    vyr_stream_s stream = {};
    vyr_editor::PaneTreeWriteText(&tree, &stream);
    std::string text = stream.data ? std::string(stream.data) : std::string();
    stream.Free();
    return text;
}

class PaneFrameTest : public EditorGuiTest {
protected:
    void SetUp() override {
        display_width = 1280.0f;
        display_height = 768.0f;
        draw_runs_frame = true;
        EditorGuiTest::SetUp();
        editor->window_layouts.imgui_ini_path = folder.at("imgui.ini");
        editor->window_layouts.layouts_file_path = folder.at("window_layouts.dat");
        WriteResourcePackage(read_text_file(VYR_WINDOW_LAYOUTS_FILE));
        vyr_editor::InstallPaneSettings(&editor->panes);
        draw = [this] { InterfaceFrame(); };
    }
    void TearDown() override {
        vyr_editor::CloseResourcePackage();
        EditorGuiTest::TearDown();
    }

    // A resource package in the working folder whose "window_layouts.dat" holds these bytes.
    void WriteResourcePackage(const std::string& layouts) {
        vyr_package_s* package = vyr__create_package(folder.at("resources.pkg").c_str());
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        strcpy(entry.name, vyr_editor::kLayoutsEntryName);
        entry.name_length = (uint32_t)strlen(entry.name) + 1;
        entry.size = layouts.size();
        vyr__copy_data_to_stream(&entry.data, layouts.data(), layouts.size());
        vyr__add_entry_to_package(package, entry);
        ASSERT_TRUE(vyr__save_package_disk(package));
        vyr__free_package(package);
        vyr_editor::CloseResourcePackage();
        vyr_editor::SetResourcePackagePath(folder.at("resources.pkg").c_str());
    }

    // The host rectangle of the interface frame for the current display.
    vyr_editor::PaneRect Host() const {
        float s = editor->ui.ui_scale;
        float height = height_now - 2.0f * kToolBarOffset * s;
        return {0.0f, kToolBarOffset * s + editor->ui.menu_bar_height, width_now, height};
    }

    void InterfaceFrame() {
        ApplyPendingLayout(&editor->window_layouts);
        ImGui::GetIO().DisplaySize = ImVec2(width_now, height_now);
        ImGui::NewFrame();
        vyr_editor::PaneRect host = Host();
        vyr_editor::BeginDockHost(&editor->panes, ImVec2(host.x, host.y), ImVec2(host.w, host.h), editor->ui.ui_scale);
        RequestFirstRunLayout(&editor->window_layouts);
        for (const char* name : PaneWindowNames()) {
            if (vyr_editor::BeginPaneWindow(&editor->panes, name, nullptr, 0)) {
                ImGui::Text("%s body", name);
                ImGui::Button("Act");
            }
            ImGui::End();
        }
        if (ImGui::Begin("Help")) ImGui::TextUnformatted("Help body");
        ImGui::End();
        vyr_editor::EndDockHost();
        ImGui::Render();
    }

    // Sets the main window's size for the next frames (0 x 0: minimised).
    void Resize(float width, float height) {
        width_now = width;
        height_now = height;
    }

    // Requests a layout and runs the frame that applies it and one more.
    void Apply(const char* name) {
        editor->window_layouts.pending_layout = vyr_str_t<64>(name);
        Step(2);
    }

    // The pane section of a loaded layout, read back through the tree so it compares as written.
    std::string LayoutTreeText(const char* name) {
        uint32_t index = editor->window_layouts.layouts.GetIndex(name);
        if (index == VYR_NONE) return "<no layout " + std::string(name) + ">";
        const vyr_stream_s& text = editor->window_layouts.layouts.data[index].settings;
        std::string section = PaneSection(text.data, text.size);
        vyr_editor::PaneTree tree;
        if (!vyr_editor::PaneTreeReadText(section.data(), section.size(), &tree)) return "<unreadable>";
        return TreeText(tree);
    }

    temporary_folder folder;
    float width_now = 1280.0f;
    float height_now = 768.0f;
};

} // namespace test_kit

// The main menu bar and the library windows, as far as they are built: the File menu's Quit, the
// Layouts menu over the shipped and saved window layouts, and the library windows' panes.
#include <imgui.h>

#include "editor.h"
#include "panes/dock_host.h"

namespace vyr_editor {

void Editor::MainMenuBar() {
    RequestFirstRunLayout();
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Quit")) RequestClose();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Layouts")) {
        for (const WindowLayout& layout : layouts.data) {
            if (ImGui::MenuItem(layout.name.c_str())) pending_layout = vyr_str_t<64>(layout.name.c_str());
        }
        ImGui::EndMenu();
    }
    menu_bar_height = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
}

// The shortcuts come with the menu commands they run.
void Editor::HandlekeyboardShortcuts() {}

void Editor::EffectLibraries() {
    DrawPlaceholderPane(&panes, "Library###effect_library_tab", "The library tree is not built yet.");
}

void Editor::DrawImportWindow() {
    if (import_window_open) DrawPlaceholderPane(&panes, "Import Library", "Importing libraries is not built yet.");
}

} // namespace vyr_editor

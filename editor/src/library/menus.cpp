// The main menu bar and the edit commands, as far as they are built: the File menu's Quit and the
// Layouts menu over the shipped and saved window layouts; an edit command only marks the frame's
// one command as used.
#include "library/library.h"

#include <imgui.h>

#include "app/app.h"
#include "editor.h"

namespace vyr_editor {

void MainMenuBar(Editor* editor) {
    WindowLayouts* layouts = &editor->window_layouts;
    RequestFirstRunLayout(layouts);
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Quit")) RequestClose(editor);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Layouts")) {
        // The shipped layouts, then the user's own apart from them.
        for (uint32_t i = 0; i < layouts->layouts.size(); ++i) {
            const WindowLayout& layout = layouts->layouts.data[i];
            if (i == layouts->shipped_count && i > 0) ImGui::Separator();
            if (ImGui::MenuItem(layout.name.c_str())) layouts->pending_layout = vyr_str_t<64>(layout.name.c_str());
        }
        ImGui::EndMenu();
    }
    editor->ui.menu_bar_height = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
}

// The shortcuts come with the menu commands they run.
void HandlekeyboardShortcuts(Editor* editor) {}

void MenuOpen(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuSave(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuCopy(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuCut(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuPaste(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuMoveUp(Editor* editor) { editor->library_pane.menu_command_done = true; }
void MenuMoveDown(Editor* editor) { editor->library_pane.menu_command_done = true; }

} // namespace vyr_editor

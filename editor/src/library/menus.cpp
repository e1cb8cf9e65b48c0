// The main menu bar, as far as it is built: the File menu's Quit and the Layouts menu over the
// shipped and saved window layouts.
#include "library/library.h"

#include <imgui.h>

#include "app/app.h"
#include "editor.h"

namespace vyr_editor {

// The File menu's commands; "Open Recent" lists the recent files that are set.
static void file_menu_items(Editor* editor) {
    const bool idle = !editor->jobs.file_op_pending;
    if (ImGui::MenuItem("New", "Ctrl+N")) AskNewLibrary(editor);
    if (ImGui::MenuItem("Open Library", "Ctrl+O", false, idle)) MenuOpen(editor);
    if (ImGui::MenuItem("Open Library Folder", nullptr, false, idle)) MenuOpenFolder(editor);
    if (ImGui::BeginMenu("Open Recent", idle)) {
        for (const char* key : {"recent1", "recent2", "recent3", "recent4"}) {
            const char* path = SettingText(editor->settings, key);
            if (path && path[0] && ImGui::MenuItem(path)) OpenRecentLibrary(editor, path);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Import Library", nullptr, false, idle)) MenuImportLibrary(editor);
    ImGui::Separator();
    if (ImGui::MenuItem("Save", "Ctrl+S", false, idle)) MenuSave(editor);
    if (ImGui::MenuItem("Save As", "Ctrl+Shift+S", false, idle)) MenuSaveAs(editor);
    if (LibraryLivesInAFolder(editor->document)) {
        if (ImGui::MenuItem("Export Package", nullptr, false, idle)) MenuExportPackage(editor);
    } else if (ImGui::MenuItem("Convert to Folder Library", nullptr, false, idle)) {
        MenuConvertToFolder(editor);
    }
    if (ImGui::MenuItem("Export Sprite Data", nullptr, false, idle)) MenuExportSpriteData(editor, vyrFileOp_ExportSpriteData);
    ImGui::Separator();
    if (ImGui::MenuItem("Quit")) MenuQuit(editor);
}

void MainMenuBar(Editor* editor) {
    WindowLayouts* layouts = &editor->window_layouts;
    RequestFirstRunLayout(layouts);
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        file_menu_items(editor);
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

// The shortcuts come with the menu; the command guard clears in every frame in which no chord is held.
void HandlekeyboardShortcuts(Editor* editor) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl && !io.KeyShift && !io.KeyAlt) editor->library_pane.menu_command_done = false;
}

} // namespace vyr_editor

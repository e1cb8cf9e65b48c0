// The library-file entries and the menu commands of the tool bar, as far as the editor has them
// yet: saving is not built, so every saver reports failure and changes nothing; a menu command only
// marks the frame's one command as used.
#include "core/editor.h"

#include <imgui.h>

namespace vyr_editor {

static int32_t save_not_built(Editor* editor) {
    editor->file_op_result = vyrFileResult_Failed;
    return vyrFileResult_Failed;
}

int32_t SaveEffectLibraryFolder(Editor* editor) { return save_not_built(editor); }
int32_t SaveEffectLibraryAsFolder(Editor* editor) { return save_not_built(editor); }
int32_t SaveEffectLibraryPackage(Editor* editor) { return save_not_built(editor); }
int32_t SaveEffectLibraryAs(Editor* editor) { return save_not_built(editor); }

void Editor::MenuOpen() { menu_command_done = true; }
void Editor::MenuSave() { menu_command_done = true; }
void Editor::MenuCopy() { menu_command_done = true; }
void Editor::MenuCut() { menu_command_done = true; }
void Editor::MenuPaste() { menu_command_done = true; }
void Editor::MenuMoveUp() { menu_command_done = true; }
void Editor::MenuMoveDown() { menu_command_done = true; }

void Editor::AdoptExternalShapeEdits() {}

bool Editor::LibraryLivesInAFolder() {
    return library && library->file_path.data && vyr__path_is_folder(library->file_path.data);
}

void Editor::UpdateLibraryLabel() {}

void Editor::ShowToolTip(uint32_t id, const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

} // namespace vyr_editor

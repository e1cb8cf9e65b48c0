// The library-file entries and the menu commands of the tool bar, as far as the editor has them
// yet: saving, importing and exporting are not built, so those entries report failure and change
// nothing; a menu command only marks the frame's one command as used. Opening a library is built
// (library_loading.cpp).
#include "editor.h"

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
int32_t SaveEffectSpriteDataAs(Editor* editor) { return save_not_built(editor); }
int32_t ExportEffectLibraryPackage(Editor* editor) { return save_not_built(editor); }
int32_t ImportEffectLibrary(Editor* editor, const char* path, bool use_requests) { return save_not_built(editor); }

// The thread entries by operation; the loaders take the queued path.
static int32_t open_entry(Editor* editor) { return LoadEffectLibraryFromFile(editor, editor->file_op_path.c_str(), true); }
static int32_t import_entry(Editor* editor) { return ImportEffectLibrary(editor, editor->file_op_path.c_str(), true); }

FileOpEntries DefaultFileOpEntries() {
    FileOpEntries table = {};
    table.entries[vyrFileOp_Open] = open_entry;
    table.entries[vyrFileOp_Save] = SaveEffectLibraryPackage;
    table.entries[vyrFileOp_SaveAs] = SaveEffectLibraryAs;
    table.entries[vyrFileOp_Recover] = open_entry;
    table.entries[vyrFileOp_Import] = import_entry;
    table.entries[vyrFileOp_ExportSpriteData] = SaveEffectSpriteDataAs;
    table.entries[vyrFileOp_SaveFolder] = SaveEffectLibraryFolder;
    table.entries[vyrFileOp_SaveAsFolder] = SaveEffectLibraryAsFolder;
    table.entries[vyrFileOp_ExportPackage] = ExportEffectLibraryPackage;
    return table;
}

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

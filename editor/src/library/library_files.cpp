// The library-file entries as far as the editor has them yet: saving, importing and exporting are
// not built, so those entries report failure and change nothing. Opening a library is built
// (library_loading.cpp).
#include "library/library.h"

#include "editor.h"

namespace vyr_editor {

static int32_t save_not_built(Editor* editor) {
    editor->jobs.file_op_result = vyrFileResult_Failed;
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
static int32_t open_entry(Editor* editor) { return LoadEffectLibraryFromFile(editor, editor->jobs.file_op_path.c_str(), true); }
static int32_t import_entry(Editor* editor) { return ImportEffectLibrary(editor, editor->jobs.file_op_path.c_str(), true); }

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

void AdoptExternalShapeEdits(Editor* editor) {}

bool LibraryLivesInAFolder(const Document& document) {
    const vyr_library_s* library = document.library;
    return library && library->file_path.data && vyr__path_is_folder(library->file_path.data);
}

} // namespace vyr_editor

// The library-file entries the editor's file operations and its unsaved-changes modal call to save
// the open library. Each takes the editor, leaves its outcome in file_op_result and returns it:
// 0 saved, 3 the user cancelled a dialog, anything else failed (folder_save_error may say why).
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct Editor;

// Result codes of the file entries.
enum vyrFileResult : int32_t {
    vyrFileResult_Done = 0,
    vyrFileResult_Failed = 1,
    vyrFileResult_Cancelled = 3,
};

// One save entry.
typedef int32_t (*LibrarySaveFn)(Editor* editor);

// Saves a folder library into its own folder.
int32_t SaveEffectLibraryFolder(Editor* editor);
// Asks for a folder and saves the library into it.
int32_t SaveEffectLibraryAsFolder(Editor* editor);
// Saves the library into its package file.
int32_t SaveEffectLibraryPackage(Editor* editor);
// Asks for a path and saves the library there as a package.
int32_t SaveEffectLibraryAs(Editor* editor);

// The save entries a caller uses; tests put their own in.
struct LibrarySavers {
    LibrarySaveFn folder = SaveEffectLibraryFolder;
    LibrarySaveFn as_folder = SaveEffectLibraryAsFolder;
    LibrarySaveFn package = SaveEffectLibraryPackage;
    LibrarySaveFn save_as = SaveEffectLibraryAs;
};

} // namespace vyr_editor

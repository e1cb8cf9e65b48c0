// The library-file entries the editor's file operations and its unsaved-changes modal call to save
// the open library. Each takes the editor, leaves its outcome in file_op_result and returns it:
// vyrFileResult_Done, vyrFileResult_Cancelled (the user cancelled a dialog), anything else failed
// (folder_save_error may say why).
#pragma once

#include <stdint.h>

namespace vyr_editor {

struct Editor;

constexpr uint32_t kCurrentFileVersion = 6; // the library file format the editor writes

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

// The other thread entries of the file operations. A loader asks with a dialog when the path is
// empty, loads into a new library object and, with use_requests, hands it to the main thread by
// request (vyrRequest_LoadLibrary, then vyrRequest_FinishLoadLibrary); it leaves its load error
// flags in file_op_result (vyrFileResult_Cancelled when the dialog was cancelled).
int32_t LoadEffectLibraryFromFile(Editor* editor, const char* path, bool use_requests);
// Loads a library into the import library.
int32_t ImportEffectLibrary(Editor* editor, const char* path, bool use_requests);
// Asks for a path and exports the marked effects' sprite data there.
int32_t SaveEffectSpriteDataAs(Editor* editor);
// Asks for a path and writes a copy of the library there as a package.
int32_t ExportEffectLibraryPackage(Editor* editor);

// The thread entry of each file operation (index: vyrFileOpType); tests put their own in.
struct FileOpEntries {
    LibrarySaveFn entries[10];
};
// The editor's own entries.
FileOpEntries DefaultFileOpEntries();

// The save entries a caller uses; tests put their own in.
struct LibrarySavers {
    LibrarySaveFn folder = SaveEffectLibraryFolder;
    LibrarySaveFn as_folder = SaveEffectLibraryAsFolder;
    LibrarySaveFn package = SaveEffectLibraryPackage;
    LibrarySaveFn save_as = SaveEffectLibraryAs;
};

} // namespace vyr_editor

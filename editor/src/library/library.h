// The effect library as the editor holds it: the open document and the libraries beside it, the
// library and import windows with the main menu and the edit commands, opening, importing and
// saving a library on the file thread, New, and the recent files. The library tree and the
// commands that edit it are not built yet: the commands only count as the frame's one command.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight.h"

#include "library/library_files.h"
#include "shapes/shapes.h"

namespace vyr_editor {

struct Editor;
struct Settings;

constexpr const char* kLoadingLibraryMessage = "Loading library."; // the file modal's line while a library opens

// The shape files the editor has in the library folder as last opened or written: the keys of
// every shape it then had (a file holding any of them is the editor's own) and that folder (empty
// when the library did not live in a folder).
struct KnownShapeFiles {
    vyr_storage_map_t<uint8_t> keys = {};
    vyr_str_t<512> folder;
};

// One descriptor's author notes read with a library, waiting for the descriptor's record.
struct LoadedNotes {
    uint64_t path_hash = 0;
    std::string text;
};

// The open library and the libraries beside it. Only the main thread swaps or frees them.
struct Document {
    vyr_library_s* library = nullptr;        // the open library
    vyr_library_s* loaded_library = nullptr; // loaded on the file thread; the main thread swaps it in (vyrRequest_FinishLoadLibrary)
    vyr_library_s* import_library = nullptr; // the library of the Import Library window
    vyr_library_s* loaded_import_library = nullptr; // loaded on the file thread; swapped in by vyrRequest_FinishImportLibrary
    // The shape files of a library being loaded, kept as the file thread reads them; they become
    // the editor's shape map when the library is swapped in.
    vyr_storage_map_t<ParticleShape> loaded_shapes = {};
    vyr_storage_map_t<ParticleShape> loaded_import_shapes = {};
    std::vector<LoadedNotes> loaded_notes;   // the author notes of a library being loaded; given to the records at the swap
    KnownShapeFiles known_shape_files;       // main thread only
    vyr_vector_t<uint64_t> shape_reload_queue = {}; // keys of shapes to read again from the library folder at the next frame
};

// The library and import windows, the main menu and the edit commands of the tool bar.
struct LibraryPane {
    bool import_window_open = false;   // the "Import Library" window is shown
    bool focus_import_window = false;  // the next interface frame brings "Import Library" to the front
    // What the edit commands can do this frame, as the main menu found it; the tool bar reads them.
    bool edit_has_selection = false;
    bool edit_can_paste = false;
    bool edit_can_move_up = false;
    bool edit_can_move_down = false;
    bool menu_command_done = false;    // one menu command per frame
};

// ---- The main menu and the edit commands (menus.cpp) ------------------------------------------------
// The main menu bar along the top edge; measures the menu bar's height and asks for the first-run layout.
void MainMenuBar(Editor* editor);
// The editor's keyboard shortcuts.
void HandlekeyboardShortcuts(Editor* editor);
// The menu commands of the tool bar and the main menu.
void MenuOpen(Editor* editor);
void MenuSave(Editor* editor);
void MenuCopy(Editor* editor);
void MenuCut(Editor* editor);
void MenuPaste(Editor* editor);
void MenuMoveUp(Editor* editor);
void MenuMoveDown(Editor* editor);

// ---- The open library -------------------------------------------------------------------------------
// Replaces the open library with a new empty one (the New command and vyrRequest_NewLibrary).
void MenuNew(Editor* editor);
// The main-thread end of a load: the loaded library replaces the open one, which is freed.
void SwapInLoadedLibrary(Editor* editor);
// The main-thread end of an import: the loaded import library replaces the old one, which is freed.
void SwapInImportLibrary(Editor* editor);
// Frees every library of the document and the shapes staged by a load that was not swapped in.
void ReleaseDocument(Document* document);
// Frees the shapes and notes staged by a load that was not swapped in.
void ReleaseLoadStaging(Document* document);
// Frees the known shape files and the shape reload queue.
void ReleaseShapeFileRecords(Document* document);
// Whether the open library was loaded from or saved to a folder.
bool LibraryLivesInAFolder(const Document& document);

// ---- Shape files of a folder library on disk (library_shape_files.cpp) --------------------------------
// Takes shape files edited outside the editor into the library before a folder save: each shape
// whose file in the library's own folder holds bytes the editor does not know is adopted, with
// notifications saying what happened. Nothing unless the library lives in the known folder.
void AdoptExternalShapeEdits(Editor* editor);
// Remembers the keys of every shape of the editor's shape map as the known shape files of `folder`
// (none: the library does not live in a folder).
void RecordKnownShapeFiles(Editor* editor, const char* folder);
// Whether the file at `path` holds bytes the editor does not know: false when it cannot be read, is
// empty, or hashes to `expected_key` or to a known shape key. The file's hash goes to `hash`; its
// bytes stay in `scratch`.
bool ShapeFileHasUnknownContents(const KnownShapeFiles& known, const char* path, uint64_t expected_key, vyr_stream_s* scratch, uint64_t* hash);
// Whether two paths name the same existing file system object; false when either is empty.
bool FoldersMatch(const char* a, const char* b);
// What adopting a shape file did to the shape.
struct ShapeAdoption {
    bool adopted = false;      // the library now uses the file's bytes
    bool size_changed = false; // its frame size changed
    uint32_t width = 0;        // the frame size now
    uint32_t height = 0;
};
// Makes the shape of `key` use new file bytes (their XXH64 is `hash`): its image and key follow the
// file, emitters follow the key; bytes that are another shape's file merge this shape into that one.
ShapeAdoption AdoptShapeFile(Editor* editor, uint64_t key, const void* bytes, uint64_t size, uint64_t hash);
// Reads one shape of a folder library again from its file, with a notification of the outcome.
void ReloadShapeFromDisk(Editor* editor, uint64_t key);
// Reloads every shape of the reload queue in order and empties it; first thing in every interface frame.
void ReloadQueuedShapes(Editor* editor);
// Where Save As Folder's dialog starts: the library's folder, or beside its package a folder named
// after it, or `default_folder` (with no path, or when the library's own folder cannot be written).
std::string SaveAsFolderStartFolder(const vyr_library_s* library, const std::string& default_folder);
// Puts the path first in the recent files and makes it the last opened file; recovery files stay out.
void UpdateRecent(Settings* settings, const char* path);

} // namespace vyr_editor

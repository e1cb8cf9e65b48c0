// The effect library as the editor holds it: the open document and the libraries beside it, the
// library and import windows with the main menu and the edit commands, opening, importing and
// saving a library on the file thread, New, and the recent files. The library tree and the
// commands that edit it are not built yet: the commands only count as the frame's one command.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

#include "library/library_files.h"
#include "shapes/shapes.h"

namespace vyr_editor {

struct Editor;
struct Settings;

constexpr const char* kLoadingLibraryMessage = "Loading library."; // the file modal's line while a library opens

// The open library and the libraries beside it. Only the main thread swaps or frees them.
struct Document {
    vyr_library_s* library = nullptr;        // the open library
    bool select_first_effect = false;        // the next library swapped in has its first effect edited (the first run's samples)
    vyr_library_s* loaded_library = nullptr; // loaded on the file thread; the main thread swaps it in (vyrRequest_FinishLoadLibrary)
    vyr_library_s* import_library = nullptr; // the library of the Import Library window
    vyr_library_s* loaded_import_library = nullptr; // loaded on the file thread; swapped in by vyrRequest_FinishImportLibrary
    // The shape files of a library being loaded, kept as the file thread reads them; they become
    // the editor's shape map when the library is swapped in.
    vyr_storage_map_t<ParticleShape> loaded_shapes = {};
    vyr_storage_map_t<ParticleShape> loaded_import_shapes = {};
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
// Frees the shapes staged by a load that was not swapped in.
void ReleaseLoadStaging(Document* document);
// Whether the open library was loaded from or saved to a folder.
bool LibraryLivesInAFolder(const Document& document);
// Takes shape images edited on disk into the library before a save.
void AdoptExternalShapeEdits(Editor* editor);
// Puts the path first in the recent files and makes it the last opened file; recovery files stay out.
void UpdateRecent(Settings* settings, const char* path);

} // namespace vyr_editor

// The effect library as the editor holds it: the open document and the libraries beside it, the
// library and import windows with the main menu and the edit commands, opening, importing and
// saving a library on the file thread, the file and edit commands, New, and the recent files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight_editing.h"

#include "library/library_files.h"
#include "library/library_files_context.h"
#include "document/document.h"
#include "preview/library_uploads.h"
#include "shapes/shapes.h"

namespace vyr_editor {

struct Settings;

constexpr const char* kLoadingLibraryMessage = "Loading library."; // the file modal's line while a library opens

// The rename fields of the library tree, one per kind of node.
enum RenameKind : uint32_t {
    Rename_Effect = 0,
    Rename_Emitter = 1,
    Rename_Folder = 2,
    Rename_Count = 3,
};

// One rename field: the name being typed, the length of the selected node's name (bytes with the
// terminating zero; a rename needs more than 1) and whether the last confirm found the name taken.
struct RenameBuffer {
    char text[64];
    uint32_t length;
    bool name_exists;
};

// What a drag of a library-tree or import-tree row carries: the descriptor named by its library and
// path key, found again at every frame, so that a descriptor freed during the drag is never read.
struct TreeDragPayload {
    const vyr_library_s* library;
    uint64_t key;
};

// The drag-and-drop payload types of the library tree, the import tree and the editors that drop onto rows.
constexpr const char* kPayloadEffect = "dragging_effect";            // an effect or folder row of the library tree
constexpr const char* kPayloadEmitter = "dragging_emitter";          // a particle-emitter row
constexpr const char* kPayloadRibbon = "dragging_ribbon";            // a ribbon-emitter row
constexpr const char* kPayloadImportEffect = "dragging_import_effect";
constexpr const char* kPayloadImportEmitter = "dragging_import_emitter";
constexpr const char* kPayloadImportRibbon = "dragging_import_ribbon";
constexpr const char* kPayloadImportFolder = "dragging_import_folder";
constexpr const char* kPayloadGraph = "dragging_graph";              // a copy of the curve editor's open slot
constexpr const char* kPayloadGradient = "dragging_gradient";        // the path key of the emitter whose gradient is dragged
constexpr const char* kPayloadPropertyGroup = "dragging_property_group"; // the Properties panel's dragged group
// The drag hints: what a hovered drop target says it will do with the dragged node (printf, one %s).
constexpr const char* kDragHintPlain = "\xEF\x89\xAE  %s";             // U+F26E
constexpr const char* kDragHintMove = "\xEF\x8B\xB6  %s (move here)";  // U+F2F6
constexpr const char* kDragHintCopy = "\xEF\x94\x90  %s (copy here)";  // U+F510

constexpr uint32_t kFilterCapacity = 16;       // bytes of a filter box, with its terminating zero
constexpr uint32_t kFilterMinimumLength = 3;   // a shorter filter shows everything
constexpr float kKeyRepeatDelay = 25.0f;       // update frames a held arrow key waits before it repeats
constexpr float kKeyRepeatInterval = 5.0f;     // a held arrow key moves when the count passes this

// The library and import windows, the main menu and the edit commands of the tool bar.
struct LibraryPane {
    // The library window and its tree (library_window.cpp, library_tree.cpp).
    char filter[kFilterCapacity] = {};                       // the "Filter Effects" box
    vyr_vector_t<vyr_effect_descriptor_s*> nav_tree = {};    // the visible rows in the order key navigation walks them
    int32_t nav_index = 0;                                   // the keyboard cursor's place in nav_tree
    bool nav_scroll_pending = false;                         // navigation selected a row: the tree scrolls it into view
    vyr_str_t<64> drag_hint;                                 // a printf template with one %s: the drag tooltip of every tree row
    RenameBuffer rename[Rename_Count] = {};
    uint32_t row_counters[2] = {};                           // zeroed each window frame; the second counts effect rows
    bool sprite_data_export = false;                         // a root effect is marked for sprite-data export (found each window frame)
    bool scroll_to_end = false;                              // the tree scrolls to its end at its next frame
    // Key navigation and the jump highlight (library_navigation.cpp).
    bool key_navigating = false;                             // an Up or Down arrow key is held
    float key_repeat_delay = kKeyRepeatDelay;                // update frames still to wait before repeating
    float key_repeat_interval = kKeyRepeatInterval;
    float key_repeat_count = kKeyRepeatInterval + 1.0f;      // update frames since the last move once the delay ran out
    uint64_t highlight_key = 0;                              // the user-data key of the row the jump highlight outlines
    double highlight_elapsed = 0.0;                          // microseconds of update ticks since the highlight began
    bool library_highlight_active = false;
    // The Import Library window (import_window.cpp).
    char import_filter[kFilterCapacity] = {};

    bool import_window_open = false;   // the "Import Library" window is shown
    bool focus_import_window = false;  // the next interface frame brings "Import Library" to the front
    // What the edit commands can do this frame, as the main menu found it; the tool bar reads them.
    bool edit_has_selection = false;
    bool edit_can_paste = false;
    bool edit_can_move_up = false;
    bool edit_can_move_down = false;
    bool menu_command_done = false;    // the command guard: a command ran and its key chord may still be held
};

// ---- The edit commands -------------------------------------------------------------------------------------
// The edit commands of the tool bar, the main menu and the tree's menus (edit_commands.cpp). They
// and the steps the tree, its tasks and the presets share take the library windows' context
// (library/library_context.h; app/composition.h's LibraryCommand runs a command from the editor) or
// the records they use.
struct History;
struct Interface;
struct LibraryContext;
void MenuCopy(LibraryContext& context);
void MenuCut(LibraryContext& context);
void MenuPaste(LibraryContext& context);
void MenuMoveUp(LibraryContext& context);
void MenuMoveDown(LibraryContext& context);

void MenuClone(LibraryContext& context);
// Paste and Clone without the command guard: the tree's drag and drop runs them from its tasks.
void PasteClipboard(LibraryContext& context);
void CloneSelected(LibraryContext& context);
void MenuDelete(LibraryContext& context);
// Copies the selected effect inside another (a sub-effect) to the library's roots under a free name
// and edits the copy; the copy gets camera and sprite-sheet records of its own.
void MenuCopyIntoLibrary(LibraryContext& context);
void MenuAddFolder(LibraryContext& context);
// Undo and Redo (the Edit menu and the shortcuts alike): the latest step of the undo order (History::order)
// that the document can take: in a path edit mode the edited path's change, else a delete, an import or
// a revision of the edited effect; without one, the edited effect's history.
void MenuUndo(LibraryContext& context);
void MenuRedo(LibraryContext& context);
// Whether Undo or Redo has something to do.
bool CanUndo(const LibraryContext& context);
bool CanRedo(const LibraryContext& context);
// Shows a deleted effect or folder of the bin again and selects it.
void RestoreDeletedEffect(LibraryContext& context, vyr_effect_descriptor_s* descriptor);
// Places a detached copy in the tree by the selected node (a root effect before `insert_before`
// when given); clears *stays_inside when it went to the roots or into a folder. Null, changing
// nothing, when there is no place for it.
vyr_effect_descriptor_s* CopyEffectEmitter(LibraryContext& context, vyr_effect_descriptor_s* descriptor, bool* stays_inside,
                                           vyr_effect_descriptor_s* insert_before);
// Places a detached copy as CopyEffectEmitter does, and frees it when it has no place (null then).
vyr_effect_descriptor_s* PlaceCopy(LibraryContext& context, vyr_effect_descriptor_s* copy, bool* stays_inside, vyr_effect_descriptor_s* insert_before);
// What follows a placed copy: its own settings as a new root, the library renumbered, and an edit the
// door derives every compute node by (with the EditDerive bits `derive` of the copy) and marks, whose
// event takes the library's properties, colour ramps and graph lookups to the GPU again.
void SettlePlacedCopy(LibraryContext& context, vyr_effect_descriptor_s* placed, uint32_t derive = 0);
// A copy placed inside an effect becomes a revision of its root ("<word> emitter"), so that Undo hides it.
void RecordAddedCopy(LibraryContext& context, vyr_effect_descriptor_s* placed, const char* word);
// The nearest visible sibling emitter: later ones first, then earlier ones backwards; null for none.
vyr_effect_descriptor_s* GetAdjacentEmitter(vyr_effect_descriptor_s* emitter);
// Gives a new root effect copies of the camera and sprite-sheet records it points at, or new ones.
void GiveRootEffectOwnSettings(vyr_library_s* library, vyr_effect_descriptor_s* effect);

// ---- The library window (library_window.cpp) -------------------------------------------------------
// The "Library" pane: the library's tab, the filter, the tree and its drop targets; true when its
// content was drawn. The pane table's row hands it its context.
bool DrawLibraryWindow(LibraryContext& context);
// Draws the library window once per interface frame (from DrawLibraryWindow); the
// value Begin returned (false while a library loads or a request is pending).
bool EffectLibraries(LibraryContext& context);
// Clears the filtered-out mark of every root and of every effect directly inside a root folder.
void UnFilterEffects(vyr_library_s* library, History* history);
// Applies the filter text to the roots and the effects of root folders (a text under three
// characters shows everything); a folder holding a match opens.
void FilterEffects(vyr_library_s* library, History* history, const char* filter);
// Whether the sprite-data export writes this descriptor: a visible root effect marked for export.
bool MarkedForSpriteData(const vyr_effect_descriptor_s* descriptor);
// Whether the sprite-data export would write any effect of the library.
bool AnyMarkedForSpriteData(const vyr_library_s* library);
// Whether `name` contains `filter`, ignoring letter case; a name shorter than the filter never does.
bool NameContainsFilter(const char* name, const char* filter);
// Refills the navigation list from the library without drawing, in display order.
void RebuildNavTree(LibraryContext& context);
// The selection rules of a click on a row that is not the selected tree node; false when it is.
bool HandleEffectListClick(LibraryContext& context, vyr_effect_descriptor_s* node);
// Whether a rename field takes the character: control characters and " * / : < > ? \ | = , are refused.
bool RenameCharacterAllowed(uint32_t c);
// Whether a name may be given to a node: not empty and not blank.
bool RenameNameUsable(const char* name);
// A drag payload naming a descriptor of the open or the import library.
TreeDragPayload MakeDragPayload(const vyr_effect_descriptor_s* descriptor);
// The descriptor a payload names, when its library is still the open or the import library and the
// key still names a visible descriptor; null otherwise.
vyr_effect_descriptor_s* ResolveDragPayload(LibraryContext& context, const TreeDragPayload* payload);
// Small buttons drawn as bare icons (the filter's clear button, the import tool bar); pop after them.
void PushToolButtonStyle();
void PopToolButtonStyle();
// Makes the last item a drag source of a library-tree or import-tree row: the drag hint as its
// tooltip, the payload naming the descriptor by library and path key.
void TreeDragSource(LibraryContext& context, vyr_effect_descriptor_s* descriptor, const char* type);
// Frees the navigation list.
void ReleaseLibraryPane(LibraryPane* pane);

// ---- The library tree's rows (library_tree.cpp) -----------------------------------------------------
// A folder row and, while it is open, its effects.
void FolderTreeNode(LibraryContext& context, vyr_effect_descriptor_s* folder, bool scroll_to);
// An effect row (under `parent`: its folder or emitter, null for a root) and, while open, its emitters.
void EffectTreeNode(LibraryContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to);
// The same row with its record already found (null or filtered out: no row); a closed row out of sight costs its height only.
void EffectRow(LibraryContext& context, vyr_effect_descriptor_s* effect, EmitterData* data, bool scroll_to);
// A particle-emitter or ribbon-emitter row of `parent`, whose row rectangle ends the insertion line.
void EmitterTreeNode(LibraryContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to);
// Renames a node to the text of its kind's rename buffer, with its undo line; false (and the
// buffer's name-exists mark) when the name is refused.
bool RenameTreeNode(LibraryContext& context, vyr_effect_descriptor_s* node, RenameKind kind);
// Copies the graph named by an open curve-editor slot onto the node's graph of that type, as one
// undoable revision; false when the node has no such graph.
bool DropGraphOnNode(LibraryContext& context, const struct OpenGraph* slot, vyr_effect_descriptor_s* node);
// Copies the colour gradient of the emitter at `source_key` onto `node`, as one undoable revision;
// false when no emitter has the key.
bool DropGradientOnNode(LibraryContext& context, uint64_t source_key, vyr_effect_descriptor_s* node);
// The frame of an emitter's shape that its row's thumbnail shows at update tick `tick`.
uint32_t ThumbnailFrame(uint64_t tick, float frame_count, float frame_rate, float start_frame, uint32_t property_flags);

// ---- Key navigation and the jump highlight (library_navigation.cpp) -----------------------------------
// Reads the arrow keys and Escape for the library tree; only while no text field takes the keyboard.
void HandleKeyNavigation(LibraryContext& context);
// Advances the key-repeat counters by one update frame (the main loop, while key_navigating).
void AdvanceKeyRepeat(LibraryPane* pane);
// Clamps the navigation index and selects the row there; nothing for an empty list.
void Navigate(LibraryContext& context);
void NavigateDown(LibraryContext& context);
void NavigateUp(LibraryContext& context);
// Starts the jump highlight on a node: its ancestors open and its row is outlined for about two seconds.
void StartLibraryHighlight(LibraryPane* pane, History* history, vyr_effect_descriptor_s* node);
// Scrolls the highlighted row into the middle of the library window and outlines it; ends the
// highlight at a trough of its pulse after two seconds of update time.
void DrawLibraryHighlightedRect(LibraryContext& context);
// Asks every ancestor of the descriptor to open at its next drawing.
void OpenLibraryToHere(History* history, vyr_effect_descriptor_s* descriptor);

// ---- The Import Library window (import_window.cpp) -----------------------------------------------------
// The "Import Library" pane; true when its content was drawn.
bool DrawImportLibraryWindow(LibraryContext& context);
// Draws the import window when there is an import library to show (from DrawImportLibraryWindow).
void DrawImportWindow(LibraryContext& context);
// Frees the import library and its shapes and hides the window; the preview goes back to the open library.
void FinishImport(LibraryContext& context);

// ---- Deferred tree tasks (tree_tasks.cpp) ------------------------------------------------------------
// Carries out the queued tree tasks in order and empties the queue; at the start of the interface frame.
void MoveThings(LibraryContext& context);

// ---- Presets (presets.cpp) -----------------------------------------------------------------------
// Loads the preset library from the resource package's "preset_emitters.vyr"; false when it is missing.
bool LoadPresetEffects(const LibraryContext& context);
// Loads the preset library from a package's bytes (replacing one loaded before); false when it cannot.
bool LoadPresetLibrary(const LibraryContext& context, const void* bytes, uint32_t size);
// The preset menu `label`: a sub-menu per preset effect, an item per emitter; a chosen emitter
// becomes a new effect (as_effect; in the selected folder with into_folder) or joins the edited effect,
// drawing `shape` when one is given (a shape's context menu) instead of the preset's own.
void PresetEmitterMenu(LibraryContext& context, const char* label, bool enabled, bool as_effect, bool into_folder,
                       const ParticleShape* shape = nullptr);
// A copy of a preset emitter wrapped in a new effect "New Effect" (in the selected folder with
// into_folder), with the shape when given; the new effect is selected.
void MenuAddPresetEffect(LibraryContext& context, vyr_effect_descriptor_s* preset, bool into_folder, const ParticleShape* shape);
// A copy of a preset emitter added to the edited effect as an undoable revision.
void MenuAddPresetEmitter(LibraryContext& context, vyr_effect_descriptor_s* preset, const ParticleShape* shape);
// A new root effect "New Effect" (a free name) holding the detached emitter; selected.
vyr_effect_descriptor_s* CreateLibraryEffect(LibraryContext& context, vyr_effect_descriptor_s* emitter, const ParticleShape* shape);
// The same as the last child of a folder; it becomes the selected node.
vyr_effect_descriptor_s* CreateEffectInFolder(LibraryContext& context, vyr_effect_descriptor_s* folder, vyr_effect_descriptor_s* emitter,
                                              const ParticleShape* shape);

// ---- The file commands (file_commands.cpp) -----------------------------------------------------------
// The commands take the library files' context, which their callers (the main menu, the shortcuts,
// the tool bar) make; Quit takes the editor, whose close it asks for.
struct Jobs;
// Tests and sets the command guard (menu_command_done); true when the command may run: the guard was
// clear and, with test_pending, no file operation is pending.
bool BeginCommand(LibraryPane* pane, const Jobs& jobs, bool test_pending);
// New from the menu, the tool bar or Ctrl+N: asks about unsaved changes first, else asks for a new library.
void AskNewLibrary(const LibraryFilesContext& context);
// Queues opening a library (a folder library with `folder`); asks about unsaved changes first.
void OpenLibrary(const LibraryFilesContext& context, bool folder);
void MenuOpen(const LibraryFilesContext& context);
void MenuOpenFolder(const LibraryFilesContext& context);
// Queues opening a recent file; asks about unsaved changes first.
void OpenRecentLibrary(const LibraryFilesContext& context, const char* path);
// Queues loading a library into the Import Library window.
void MenuImportLibrary(const LibraryFilesContext& context);
// Queues saving the library in place, or as a new file or folder where it cannot be saved in place.
void MenuSave(const LibraryFilesContext& context);
// Queues saving the library under a new name (a folder library as a folder library).
void MenuSaveAs(const LibraryFilesContext& context);
// Queues exporting a copy of a folder library as a package.
void MenuExportPackage(const LibraryFilesContext& context);
// Queues saving the library as a folder library.
void MenuConvertToFolder(const LibraryFilesContext& context);
// Queues exporting sprite data with operation `op`.
void MenuExportSpriteData(const LibraryFilesContext& context, int32_t op);

// ---- The open library -------------------------------------------------------------------------------
// Replaces the open library with a new empty one (the New command and vyrRequest_NewLibrary).
void MenuNew(const LibraryFilesContext& context);
// The main-thread end of a load: the loaded library replaces the open one, which is freed.
void SwapInLoadedLibrary(const LibraryFilesContext& context);
// The main-thread end of an import: the staged import library replaces the document's, which is
// freed, and its staged shapes become the import shapes.
void SwapInImportLibrary(Document* document, LoadStaging* staging, Shapes* shapes);
// Frees every library of the document and of the staging, and the shapes staged by a load that was not swapped in.
void ReleaseDocument(Document* document, LoadStaging* staging);
// Frees the shapes and notes staged by a load that was not swapped in.
void ReleaseLoadStaging(LoadStaging* staging);
// Frees the known shape files.
void ReleaseShapeFileRecords(LoadStaging* staging);

// ---- Temporary files killed saves left (save_leftovers.cpp) ------------------------------------------
// Sweeps the temporary files ("<file>.vyrtmp") that killed saves of the library at `path` left: its
// package's, or a folder library's "effects.txt" and shape files'. A whole copy written after the
// library is kept, named in a notice (with notifications) and returned; every other one is removed.
std::vector<std::string> SweepSaveLeftovers(Notifications* notifications, const std::string& path);

// ---- A library that did not load whole (partial_load.cpp) ---------------------------------------------
// The load status flags of a library that loaded, but not whole: lines not read, shape files not
// read, and items left out by name.
constexpr uint32_t kPartialLoadFlags = VYR_LOAD_SOME_DATA_NOT_LOADED | VYR_LOAD_SHAPE_ERROR | VYR_LOAD_CONTENT_NOT_LOADED;
// The load report of a library: what it left out, a line each; empty when it loaded whole.
std::string LoadReportText(const vyr_library_s* library);
// The load report cut to its first `lines` lines, with a count of the rest.
std::string ShortLoadReport(const std::string& report, uint32_t lines);
// Remembers what the document's newly swapped-in library left out, and the file it came from.
void RecordPartialLoad(LoadStaging* staging, const Document& document);
// Whether saving to `target` would write over the file or folder the open library did not load
// whole from, without the designer having chosen to.
bool SaveWouldLoseUnloaded(const LoadStaging& staging, const std::string& target);
// Why such a save writes nothing (the error modal's text).
std::string UnloadedSaveRefusal(const LoadStaging& staging);
// Queues the save the Save command starts (the file commands' guard already passed): in place, or as
// a new file or folder where the library cannot be saved in place. Saving in place over a library
// that did not load whole asks first.
void QueueSave(const LibraryFilesContext& context);
// Queues the save the Save As command starts (the guard already passed).
void QueueSaveAs(const LibraryFilesContext& context);
constexpr const char* kUnloadedSaveTitle = "Save over a library not loaded whole?##unloaded"; // the question's title
constexpr const char* kNotLoadedWholeTitle = "Library not loaded whole"; // the notice of an open that left something out

// ---- A library changed on disk by another program (library_changes.cpp) ------------------------------
// Stamps the library at `path` as it is on disk now: a package's file, or a folder library's
// "effects.txt" (hashed with `hash`) and the files of its "shapes" folder (never hashed).
LibraryFileStamps StampLibraryFiles(const std::string& path, bool hash);
// The stamps of the library at `path` just loaded, hashed; `before` (taken unhashed before it was
// read) tells whether it was written while it was read, which leaves them unsettled.
LibraryFileStamps StampLoadedLibrary(const std::string& path, const LibraryFileStamps& before);
// What a save of the open library to `target` (a folder library with `folder`) would write over that
// another program changed since this editor loaded or last saved it (the save sources' stamps): the
// changed files ("fx.vyr", or "effects.txt" and "shapes/<name>"); none when the target is not the
// library's own file or folder (by device and inode, whatever path names it), is as stamped, or is gone.
std::vector<std::string> LibraryChangesOnDisk(const LibraryFilesContext& context, const std::string& target, bool folder);
// The answers of the question before saving over a library changed on disk.
enum ChangedLibraryAnswer : int32_t {
    ChangedLibrary_SaveAs = 0,  // save under another name, the changed library kept as it is
    ChangedLibrary_Replace = 1, // write over it
    ChangedLibrary_Cancel = 2,  // write nothing (also a question closed unanswered)
};
// Asks through the dialogs' question what to do about `changes` at `target`.
ChangedLibraryAnswer AskAboutLibraryChanges(const LibraryFilesContext& context, const std::string& target, const std::vector<std::string>& changes);
constexpr const char* kLibraryChangedTitle = "Library changed on disk"; // the question's title

// ---- Shape files of a folder library on disk (library_shape_files.cpp) --------------------------------
// Takes shape files edited outside the editor into the library before a folder save: each shape
// whose file in the library's own folder holds bytes the editor does not know is adopted, with
// notifications saying what happened. Nothing unless the library lives in the known folder.
void AdoptExternalShapeEdits(const LibraryFilesContext& context);
// Remembers the keys of every shape of the editor's shape map as the known shape files of `folder`
// (none: the library does not live in a folder).
void RecordKnownShapeFiles(KnownShapeFiles* known, const Shapes& shapes, const char* folder);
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
// Bytes the editor can't decode change nothing (not adopted).
ShapeAdoption AdoptShapeFile(const LibraryFilesContext& context, uint64_t key, const void* bytes, uint64_t size, uint64_t hash);
// Reads one shape of a folder library again from its file, with a notification of the outcome.
void ReloadShapeFromDisk(const LibraryFilesContext& context, uint64_t key);
// Reloads every shape of the reload queue in order and empties it; first thing in every interface frame.
void ReloadQueuedShapes(const LibraryFilesContext& context);
// Where Save As Folder's dialog starts: the library's folder (also one that cannot be written), or
// beside its package a folder named after it, or `default_folder` without a path.
std::string SaveAsFolderStartFolder(const vyr_library_s* library, const std::string& default_folder);
// The settings keys of the recent files, newest first.
inline constexpr const char* kRecentKeys[] = {"recent1", "recent2", "recent3", "recent4"};
// Puts the path first in the recent files and makes it the last opened file; recovery files stay out.
void UpdateRecent(Settings* settings, const char* path);

} // namespace vyr_editor

// The library-file entries the editor's file operations and its unsaved-changes modal call to save
// the open library. Each takes the library files' context (library/library_files_context.h), which
// the file operation's thread or the modal makes, leaves its outcome in file_op_result and returns it:
// vyrFileResult_Done, vyrFileResult_Cancelled (the user cancelled a dialog), anything else failed
// (folder_save_error may say why).
//
// A save reads the library and what PrepareLibrarySave gathered on the main thread; it writes
// nothing the main thread uses: the saved path and the library's new name wait in the jobs record
// until the main thread applies them (ApplySaveOutcome). Every file goes through the particle
// library's safe save (temporary sibling, sync, rename), so a failed or killed save leaves the old
// file whole.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight_editing.h"

#include "jobs/file_ops.h"

namespace vyr_editor {

struct Document;
struct LoadStaging;
struct History;
struct Jobs;
struct LibraryFilesContext;
struct RecoveryBuild;
struct RecoverySnapshot;
struct Shapes;

// Gives the four sprite-sheet settings that are exactly 0 their working values (frame width and
// height 256, zoom and scale 1) in the library itself, so that the text writer finds nothing to
// repair and only reads the library. On the main thread, before any writer runs.
void SettleSpriteSheetSettings(vyr_library_s* library);
// The shape bytes of the editor's shape map and the built-in shape's key.
LibrarySaveSources GatherSaveSources(const Shapes& shapes, uint64_t default_shape_key);
// The same with the author notes of every descriptor of the library (hidden ones included) that
// has any, from the history's records.
LibrarySaveSources GatherSaveSources(const Shapes& shapes, uint64_t default_shape_key, History* history, vyr_library_s* library);
// The particle library's save description over the gathered sources; valid while they are.
vyr_library_save_info_s SaveInfo(const LibrarySaveSources& sources, bool recovery);
// The whole library text of `library` as a package ("data.txt") or, with folder_names, as a folder
// library ("effects.txt") names its shapes; null when memory ran out. The caller frees it.
vyr_stream_s* StreamLibraryData(vyr_library_s* library, const LibrarySaveSources& sources, bool folder_names);
// Settles the open library's sprite-sheet settings and gathers the save's sources (the shapes, the
// history's author notes, the known shape files, the preview camera) into the jobs record; the
// main thread calls it before a save entry runs.
void PrepareLibrarySave(const LibraryFilesContext& context);
// Applies the jobs record's finished save to the document's open library on the main thread: the
// saved path, name and has-a-file flag, the unsaved flag cleared, and for a folder the shapes as its
// known shape files. Nothing when the last save wrote nothing or exported. True when the library's
// own file was written (its recovery file then holds nothing newer).
bool ApplySaveOutcome(Jobs* jobs, Document* document, LoadStaging* staging, const Shapes& shapes);

// The error modal's text of a library load's result flags: one line per named flag, each ending in
// a line feed, "Could not add shape" first; flags without a name add nothing.
std::string ErrorCodeToString(uint32_t flags);

constexpr uint32_t kCurrentFileVersion = 6; // the library file format the editor writes

// The free bytes a folder save of `library` with the gathered sources into `folder` needs: what its
// files grow by over the ones there, and room for the largest one (written before the old one goes).
uint64_t FolderSaveBytesNeeded(vyr_library_s* library, const LibrarySaveSources& sources, const std::string& folder);
// Saves a folder library into its own folder.
int32_t SaveEffectLibraryFolder(const LibraryFilesContext& context);
// Asks for a folder and saves the library into it.
int32_t SaveEffectLibraryAsFolder(const LibraryFilesContext& context);
// Saves the library into its package file.
int32_t SaveEffectLibraryPackage(const LibraryFilesContext& context);
// Asks for a path and saves the library there as a package.
int32_t SaveEffectLibraryAs(const LibraryFilesContext& context);
// The file a save dialog suggests: in the library's own folder (when it can be written), named after
// the library without its extension ("Untitled" for a new one), with `extension` (".vyr").
std::string SuggestedSaveFile(const LibraryFilesContext& context, const char* extension);

// The other thread entries of the file operations. A loader asks with a dialog when the path is
// empty, loads into a new library object and, with use_requests, hands it to the main thread by
// request (vyrRequest_LoadLibrary, then vyrRequest_FinishLoadLibrary); it leaves its load error
// flags in file_op_result (vyrFileResult_Cancelled when the dialog was cancelled). On the main
// thread (without requests, or called there) it swaps the library in on the spot, which releases
// the old library's records everywhere through the context's door.
int32_t LoadEffectLibraryFromFile(const LibraryFilesContext& context, const char* path, bool use_requests);
// Loads a library into the import library.
int32_t ImportEffectLibrary(const LibraryFilesContext& context, const char* path, bool use_requests);
// Asks for a path and exports the marked effects' sprite data there.
int32_t SaveEffectSpriteDataAs(const LibraryFilesContext& context);
// Records the library's marked root effects on a stage of its own and writes their sprite data to
// `path`; vyrFileResult_Cancelled in file_op_result (and a notification) when none is marked.
int32_t SaveEffectSpriteData(const LibraryFilesContext& context, const char* path);
// The sprite-data export's bounds callback (`context`: a LibraryFilesContext): every marked
// effect's frames get their boxes and spheres, sprites and ribbons. On the file-operation thread of
// a running export the main thread works them out (vyrRequest_BoundingBoxes, on the GPU when it
// can) while the caller waits; elsewhere they are worked out on the spot.
void FillExportBoundingBoxes(vyr_animation_manager_s* manager, void* context);
// Asks for a path and writes a copy of the library there as a package.
int32_t ExportEffectLibraryPackage(const LibraryFilesContext& context);

// ---- The recovery snapshot (recovery_snapshot.cpp) ----
// Goes on taking the open library's recovery snapshot in `build`: writes the text of each visible
// root item that has none yet, or that an edit changed since its text was written (EditedSince),
// until `budget_ms` of this call have gone (one item at least; no bound once the snapshot has gone on
// for kMostSnapshotFrames calls, about ten seconds of frames). Once every item's text stands, takes
// the rest (the text's head and end line, the saved shapes' names and bytes) and returns the whole
// snapshot, the build empty again; else null: the next frame goes on. The text stands for the
// library as it is at the call that completes it. *failed: the library could not be written (a
// tree nested too deep, or memory ran out); the build is dropped.
RecoverySnapshot* ContinueRecoverySnapshot(const LibraryFilesContext& context, RecoveryBuild* build, double budget_ms, bool* failed);
// The whole recovery snapshot of the open library at once; null when it could not be written.
RecoverySnapshot* BuildRecoverySnapshot(const LibraryFilesContext& context);

// The editor's own thread entries of the file operations (index: vyrFileOpType).
FileOpEntries DefaultFileOpEntries();
// The editor's own save entries: the folder, as-folder, package and save-as savers.
LibrarySavers DefaultLibrarySavers();
// The library just swapped in (the import library when `import`) goes to the preview: its shapes' images,
// its colour ramps and image rows to the render set (the edit listeners' library_opened).
void HandSwappedLibraryToPreview(const LibraryFilesContext& context, bool import);


} // namespace vyr_editor

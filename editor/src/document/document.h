// The document: the open library and the libraries beside it, the built-in shape each falls back
// to, the import library's author notes, and the library tree's edits (the descriptor clipboard,
// undoing an import, the tree tasks queued during a frame). What a load stages on the
// file thread is the library's (LoadStaging, library/library_files_context.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vyrelight_editing.h"

namespace vyr_editor {

// The kinds of deferred library-tree task (EffectEmitterTask::kind); any other value does nothing.
enum TreeTaskKind : uint32_t {
    TreeTask_Reorder = 0,           // move the source before or after the target among its siblings, or out of its folder
    TreeTask_IntoFolder = 1,        // move the source effect into the target folder
    TreeTask_CopyEmitter = 2,       // copy the source emitter into the target effect
    TreeTask_Clone = 3,             // Clone on the selected node
    TreeTask_Paste = 4,             // Paste onto the selected node
    TreeTask_ImportEffect = 5,      // import an effect of the import library as a new root
    TreeTask_ImportEmitter = 6,     // import an emitter into the target effect
    TreeTask_ImportAmongRoots = 7,  // import an effect placed before or after the target root
    TreeTask_ImportIntoFolder = 8,  // import an effect into the target folder
    TreeTask_ImportFolder = 9,      // import a folder with its effects as a new root
    TreeTask_ImportAll = 10,        // import every root of the import library
    TreeTask_ImportAllShapes = 11,  // import every shape of the import library
    TreeTask_ImportShape = 12,      // import one shape
};

// Where a reorder places the source beside the target (EffectEmitterTask::position).
enum TreeTaskPosition : uint32_t {
    TreeTask_Before = 0,
    TreeTask_After = 1,
};

// One deferred library-tree task: descriptors are named by path hash, never by pointer, because
// the tree may change before the task runs.
struct EffectEmitterTask {
    uint64_t source_key; // the dragged descriptor (in the import library for imports)
    uint64_t target_key; // the descriptor it was dropped on in the open library; 0 for none
    uint32_t position;   // a TreeTaskPosition
    uint32_t kind;       // a TreeTaskKind
};

// The edit commands' state: the descriptor clipboard, undoing an import, and the tree tasks queued
// during a frame. The pointers are borrowed from the open library; ForgetDescriptors clears them.
struct TreeEdits {
    vyr_effect_descriptor_s* clipboard = nullptr;     // what Copy or Cut took
    bool clipboard_has_content = false;
    bool refresh_requested = false;                   // the library window rebuilds its tree
    bool tree_rebuilt_after_delete = true;            // the library window rebuilt its navigation since the last delete
    vyr_vector_t<EffectEmitterTask> tasks = {};       // run in order at the start of the next frame (MoveThings)
    // The effects and folders this frame's import adds as roots or into folders, by user-data key, and the
    // shapes it adds to the library, by key: at the frame's end they become the import's step of the
    // undo order (History::order), whose Undo puts them in the bin and Redo takes them out again.
    vyr_vector_t<uint64_t> imported = {};
    vyr_vector_t<uint64_t> imported_shapes = {};
};

// One descriptor's author notes read with a library, waiting for the descriptor's record.
struct LoadedNotes {
    uint64_t path_hash = 0;
    std::string text;
};

// The open library and the libraries beside it. Only the main thread swaps or frees them.
struct Document {
    vyr_library_s* library = nullptr;        // the open library
    bool select_first_effect = false;        // the next library swapped in has its first effect edited (the first run's samples)
    vyr_library_s* import_library = nullptr; // the library of the Import Library window
    vyr_library_s* preset_library = nullptr; // the presets of the resource package; never edited or saved
    uint64_t default_shape_key = 0;          // the built-in shape of the open library; 0 until the shapes are loaded
    uint64_t import_default_shape_key = 0;   // the same for the import library
    std::vector<LoadedNotes> import_notes;   // the import library's author notes; an imported descriptor takes its own along
    TreeEdits tree_edits;                    // the descriptor clipboard, undoing imports, the queued tree tasks
    uint64_t edit_count = 0;                 // door entries that changed the open library, counted (NoteEditedItems)
    uint64_t whole_library_edited_at = 0;    // the count at the last of them that may have changed any root item
};

// ---- The tree's edits (library_records.cpp) ------------------------------------------------------------
// Queues a tree task for the start of the next interface frame.
void QueueTreeTask(TreeEdits* edits, uint32_t kind, uint64_t source_key, uint64_t target_key, uint32_t position);
// Forgets what this frame's import collected so far.
void ForgetCollectedImport(TreeEdits* edits);
// Drops every pointer and queued task of the open library (it is being replaced); the queue keeps its memory.
void ForgetTreeEdits(TreeEdits* edits);
// Frees the queued tree tasks.
void ReleaseTreeEdits(TreeEdits* edits);

// ---- The library's records (library_records.cpp) --------------------------------------------------------
// Whether a borrowed descriptor pointer still names a descriptor (its tag is intact).
bool DescriptorIsLive(const vyr_effect_descriptor_s* descriptor);
// Whether the open library was loaded from or saved to a folder.
bool LibraryLivesInAFolder(const Document& document);
// Links an emitter or ribbon emitter to the library's shape of the key its shared settings name,
// or to the default shape (key `default_key`) when that shape is gone; its key is kept. A particle
// emitter's GPU row takes that shape's image index.
void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key);

} // namespace vyr_editor

// The edit listeners: what the document tells the panes above it while an edit, a selection or a
// revision move runs, so that it reaches none of them itself. The composition root fills the table
// once (app/composition.cpp, EditListenersOf) with functions of the folders that keep those records
// (the preview's stage, the curve editor's graphs, the path tools' gizmo); each may be null, and a
// null one does nothing. `user` is handed back to each, opaque here.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct Shapes;
struct vyr_effect_change_t;

// What the curve editor's open graph does after a revision move.
enum RevisionGraph : uint32_t {
    RevisionGraph_Keep = 0,  // the selection stayed where it was: so does the graph
    RevisionGraph_Open = 1,  // the selection went to what the revision changed: its graph opens
    RevisionGraph_Close = 2, // the selection went to the effect: the graph closes
};

struct EditListeners {
    void* user = nullptr;
    // Before a write of what the preview stage's thread reads: that thread is idle.
    void (*stage_wait)(void* user) = nullptr;
    // A subtree (null: the whole open library) goes: the open graphs bound to it let go, and the
    // preview stage stops running it. True when the stage was cleared for it.
    bool (*forget)(void* user, vyr_effect_descriptor_s* top) = nullptr;
    // The selection moves from `previous` (null: none) to the effect `effect`: a graph of another
    // effect closes, the preview takes the effect's library and starts its clock over.
    void (*selected)(void* user, const vyr_effect_descriptor_s* previous, vyr_effect_descriptor_s* effect) = nullptr;
    // The selection moved to the effect `effect` or, with `emitter` set, to the emitter of `parent`:
    // the emitters that play and render for it are switched in the library at once (the preview shows
    // the selection at the frame's end, by the Select event the selection queues).
    void (*shown)(void* user, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) = nullptr;
    // Undo, redo or a History jump moved an effect to `revision` and selected again: the curve
    // editor's graph follows as `graph` says, and the path gizmo sits on the edited path again.
    void (*revision_moved)(void* user, const vyr_effect_change_t* revision, RevisionGraph graph) = nullptr;
    // Before a write that frees or moves library records: the stage runs nothing of the library.
    void (*stage_let_go)(void* user) = nullptr;
    // The name the Graphs window gives a graph type (a revision's description names it so); null: the type's own name.
    const char* (*graph_title)(void* user, uint32_t graph_type) = nullptr;
    // `descriptor` leaves its place in the tree (moved, renamed): the preview stage frees the pooled
    // particle memory of its running copies, of the whole effect's lists when `effect`.
    void (*running_memory_freed)(void* user, vyr_effect_descriptor_s* descriptor, bool effect) = nullptr;
    // The open library was replaced by `library` (a load or New): the preview draws from it now.
    void (*library_drawn)(void* user, vyr_library_s* library) = nullptr;
    // `library` was swapped in (the import library when `import`, with its default shape `import_default_key`) with
    // `shapes`: their images and the library's colour ramps and image rows go to the preview's render set, and
    // the preset preview, which ran with the shapes that went, is forgotten.
    void (*library_opened)(void* user, Shapes* shapes, vyr_library_s* library, bool import, uint64_t import_default_key) = nullptr;
};

} // namespace vyr_editor

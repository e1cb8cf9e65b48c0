// Deferred library-tree tasks: the tree and the Import Library window are drawn while the tree is
// walked, so a drop, a reorder, a clone, a paste or an import is only queued during the frame and
// carried out at the start of the next one, before anything is drawn. Tasks name descriptors by
// path hash, never by pointer: a task whose descriptors are gone by then does nothing.
#include "library/library.h"
#include "library/library_context.h"

#include "curves/curves.h"
#include "render/graph_lookups.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

// ---- Shared steps ---------------------------------------------------------------------------------

// The descriptor of a library at a path hash; null for none.
static vyr_effect_descriptor_s* find(vyr_library_s* library, uint64_t key) {
    if (!library || key == 0) return nullptr;
    vyr_effect_descriptor_s* d = vyr_GetLibraryEffectByKey(library, key);
    return DescriptorIsLive(d) ? d : nullptr;
}

// The tree changed: indexes and editor records follow, and the door marks the library. The path map
// followed each change already (the model's placements, detaches and attaches keep it).
static void commit_structure(LibraryContext& context) {
    vyr_library_s* library = context.edit.document->library;
    vyr_ReindexLibrary(library);
    ReIndexRootParent(context.edit.history, library);
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None)); // the frame's restart shows it (MoveThings)
}

static void rename_among(vyr_effect_descriptor_s* d, const vyr_vector_t<vyr_effect_descriptor_s*>& siblings) {
    vyr_SetDescriptorName(d, FindNewEffectName(siblings, d->name).c_str());
}

static uint32_t index_in(const vyr_vector_t<vyr_effect_descriptor_s*>& list, const vyr_effect_descriptor_s* d) {
    for (uint32_t i = 0; i < list.size; i++)
        if (list.data[i] == d) return i;
    return VYR_NONE;
}

// Takes `d` out of its parent's children or the roots (and its paths out of the map), leaving it detached.
static void detach(vyr_library_s* library, vyr_effect_descriptor_s* d) { vyr_DetachDescriptor(library, d); }

// Where a drop before (position 0) or after (1) `t` puts `s`, a sibling of it: its index once moved,
// as if it had been moved one place at a time until it stood there.
static uint32_t drop_index(const vyr_effect_descriptor_s* s, const vyr_effect_descriptor_s* t, uint32_t position) {
    const uint32_t from = s->library_index, at = t->library_index;
    if (from > at) return from < at + position ? from : at + position;
    return at - 1 + (position ? 1 : 0);
}

// A descriptor that leaves its place: its particles' pooled memory in the preview stage goes first.
static void free_running_memory(LibraryContext& context, vyr_effect_descriptor_s* d) { FreeRunningMemory(context.edit, d, true); }

// Emitters that spawn from another emitter name it by path hash: after a move they name its new path.
static void repoint_pairs(const vyr_vector_t<vyr_paired_emitter_s>& pairs) {
    for (const vyr_paired_emitter_s& pair : pairs) {
        if (vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(pair.emitter))
            shared->paired_emitter_hash = pair.partner->path_hash;
    }
}

// Revision 0 of the effect's root before the task changes it, so that undo can take the change back.
static vyr_effect_descriptor_s* root_with_history(LibraryContext& context, vyr_effect_descriptor_s* effect) {
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(effect);
    EmitterData* data = GetEmitterData(context.edit.history, root);
    if (data && data->revisions.size == 0) InitialCommit(context.edit, root);
    return root;
}

static const char* kind_word(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_ribbon_emitter ? "ribbon" : "emitter"; }

// ---- Moves within the open library ---------------------------------------------------------------------

// Kind 0: before or after a sibling, or out of a folder to the roots.
static void reorder(LibraryContext& context, vyr_effect_descriptor_s* s, vyr_effect_descriptor_s* t, uint32_t position) {
    vyr_library_s* library = context.edit.document->library;
    if (s->parent && s->parent == t->parent) {
        vyr_MoveDescriptorTo(library, s, drop_index(s, t, position));
        ReIndexRootParent(context.edit.history, library);
        ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
        if (vyr_IsEmitter(s) && EffectIsBeingEdited(context.edit.selection)) RecordEmitterMove(context.edit, s);
        return;
    }
    if (!s->parent && !t->parent) {
        vyr_MoveDescriptorTo(library, s, drop_index(s, t, position));
        ReIndexRootParent(context.edit.history, library);
        ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
        return;
    }
    // Only an effect in a folder can become a root; an emitter stays in its effect.
    if (!s->parent || t->parent || s->type != vyr_type_effect || s->parent->type != vyr_type_folder) return;
    vyr_vector_t<vyr_paired_emitter_s> pairs = {};
    StorePairedEmitters(s, &pairs);
    free_running_memory(context, s);
    detach(library, s);
    if (vyr_DescriptorNameTaken(library, nullptr, s, s->name.c_str())) rename_among(s, library->effects);
    const uint32_t target = index_in(library->effects, t);
    vyr_PlaceLibraryEffect(library, s, target != VYR_NONE ? target + position : library->effects.size);
    commit_structure(context);
    repoint_pairs(pairs);
    pairs.free();
    SetCurrentEffect(context.edit, s);
}

// Kind 1: an effect into a folder.
static void into_folder(LibraryContext& context, vyr_effect_descriptor_s* s, vyr_effect_descriptor_s* t) {
    vyr_library_s* library = context.edit.document->library;
    if (t->type != vyr_type_folder || s->type != vyr_type_effect || s->parent == t) return;
    if (s->parent && s->parent->type != vyr_type_folder) return; // a sub-effect stays with its emitter
    vyr_vector_t<vyr_paired_emitter_s> pairs = {};
    StorePairedEmitters(s, &pairs);
    free_running_memory(context, s);
    const bool from_folder = s->parent != nullptr;
    detach(library, s);
    if (vyr_DescriptorNameTaken(library, t, s, s->name.c_str())) rename_among(s, t->children);
    vyr_AddEffectToEmitter(t, s);
    commit_structure(context);
    repoint_pairs(pairs);
    pairs.free();
    if (!from_folder) return;
    UnsetAllDescriptors(context.edit.selection);
    LetGoOfEditStage(context.edit);
}

// Kind 2: a copy of an emitter into an effect, undoable in the effect's root.
static vyr_effect_descriptor_s* copy_emitter(LibraryContext& context, vyr_effect_descriptor_s* s, vyr_effect_descriptor_s* t, const char* word) {
    if (!vyr_IsEmitter(s) || t->type != vyr_type_effect) return nullptr;
    vyr_library_s* library = context.edit.document->library;
    vyr_effect_descriptor_s* clone = vyr_CloneEmitter(s, library, VYR_CLONE_EDITOR_FLAGS);
    if (!clone) return nullptr;
    rename_among(clone, t->children);
    vyr_effect_descriptor_s* root = root_with_history(context, t);
    vyr_AddEmitterToEffect(t, clone, s->type);
    commit_structure(context);
    AddToBaseEffect(context.edit.history, clone, root);
    RecordCopy(context.edit, root, clone, "hidden", word, kind_word(clone));
    return clone; // the properties and colour ramps go to the GPU with the tasks' edit (MoveThings)
}

// ---- Imports from the import library ------------------------------------------------------------------

// Every effect of the added tree gets its own sprite-sheet and sprite-data settings.
static void give_sprite_settings(vyr_library_s* library, vyr_effect_descriptor_s* added) {
    if (added->type == vyr_type_effect) {
        vyr_AddSpriteSheetSettings(library, added);
        vyr_AddSpriteDataSettings(library, added);
        return;
    }
    for (vyr_effect_descriptor_s* child : added->children) {
        if (child->type != vyr_type_effect) continue;
        vyr_AddSpriteSheetSettings(library, child);
        vyr_AddSpriteDataSettings(library, child);
    }
}

// The open library's emitters name shapes it may not hold: those of an imported tree are copied
// from the import library, the rest fall back to the built-in shape (by the tasks' edit).
// `added_keys`, when given, gets the shapes added.
static void relink_shapes(LibraryContext& context, vyr_effect_descriptor_s* imported, vyr_vector_t<uint64_t>* added_keys = nullptr) {
    ImportShapesOfTree(context.shapes, imported, added_keys); // linked and uploaded by the tasks' edit (MoveThings)
}

// A copy of an import-library effect or folder, renamed among `siblings`; null when it cannot be made.
static vyr_effect_descriptor_s* import_copy(LibraryContext& context, vyr_effect_descriptor_s* source, const vyr_vector_t<vyr_effect_descriptor_s*>& siblings) {
    vyr_effect_descriptor_s* clone = vyr_CloneEffectIntoLibrary(source, context.edit.document->library, VYR_CLONE_EDITOR_FLAGS);
    if (!clone) return nullptr;
    rename_among(clone, siblings);
    return clone;
}

// The import library's author notes go with what is imported: `added` (a copy of `source`, of the
// same shape) and each descriptor under it take the notes of their originals.
static void take_import_notes(LibraryContext& context, const vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* added) {
    const std::vector<LoadedNotes>& notes = context.edit.document->import_notes;
    if (notes.empty() || !source || !added) return;
    for (const LoadedNotes& loaded : notes) {
        if (loaded.path_hash != source->path_hash) continue;
        EmitterData* data = GetEmitterData(context.edit.history, added);
        if (!data) break;
        data->author_notes.Free();
        if (vyr_WriteBytesToStream(&data->author_notes, loaded.text.data(), loaded.text.size())) data->notes_shown = 1;
        break;
    }
    for (uint32_t i = 0; i < source->children.size && i < added->children.size; i++)
        take_import_notes(context, source->children.data[i], added->children.data[i]);
}

// An import added `added` where no effect's history holds it: Undo takes it back through the bin.
// It is named by its record's key: a later import of the same effect may take the same path.
static void note_import(LibraryContext& context, const vyr_effect_descriptor_s* added) { context.tree_edits->imported.push_back(DescriptorKey(added)); }

// Whether a task adds roots or folder contents from the import library (an imported emitter is a
// revision of its effect instead).
static bool imports_outside_history(uint32_t kind) {
    return kind == TreeTask_ImportEffect || kind == TreeTask_ImportAmongRoots || kind == TreeTask_ImportIntoFolder ||
           kind == TreeTask_ImportFolder || kind == TreeTask_ImportAll;
}

// Kinds 5, 7 and 9: an import-library root as a new root, placed beside `t` when given; the copy
// placed, or null.
static vyr_effect_descriptor_s* import_root(LibraryContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* t, uint32_t position) {
    vyr_library_s* library = context.edit.document->library;
    vyr_effect_descriptor_s* added = import_copy(context, source, library->effects);
    if (!added) return nullptr;
    const uint32_t target = t ? index_in(library->effects, t) : VYR_NONE;
    vyr_PlaceLibraryEffect(library, added, target != VYR_NONE ? target + position : library->effects.size);
    if (target == VYR_NONE) context.pane->scroll_to_end = true;
    give_sprite_settings(library, added);
    commit_structure(context);
    take_import_notes(context, source, added);
    relink_shapes(context, added, &context.tree_edits->imported_shapes);
    note_import(context, added);
    return added;
}

// Kind 8: an import-library effect into a folder; the copy placed, or null.
static vyr_effect_descriptor_s* import_into_folder(LibraryContext& context, vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* t) {
    if (t->type != vyr_type_folder || source->type != vyr_type_effect) return nullptr;
    vyr_effect_descriptor_s* added = import_copy(context, source, t->children);
    if (!added) return nullptr;
    vyr_AddEffectToEmitter(t, added);
    give_sprite_settings(context.edit.document->library, added);
    commit_structure(context);
    take_import_notes(context, source, added);
    relink_shapes(context, added, &context.tree_edits->imported_shapes);
    note_import(context, added);
    return added;
}

// ---- Running the queue ----------------------------------------------------------------------------------

// Runs one task; what it placed in the tree (a copy or an import) is added to `placed`.
static void run_task(LibraryContext& context, const EffectEmitterTask& task, vyr_vector_t<vyr_effect_descriptor_s*>* placed) {
    auto add = [placed](vyr_effect_descriptor_s* d) {
        if (d) placed->push_back(d);
        return d;
    };
    vyr_library_s* library = context.edit.document->library;
    vyr_library_s* import = context.edit.document->import_library;
    if (task.kind == TreeTask_Clone || task.kind == TreeTask_Paste) {
        vyr_effect_descriptor_s** node = &context.edit.selection->selected_tree_node;
        if (!DescriptorIsLive(*node)) {
            *node = nullptr;
            return;
        }
        task.kind == TreeTask_Clone ? CloneSelected(context) : PasteClipboard(context);
        return;
    }
    const bool imports = task.kind >= TreeTask_ImportEffect;
    vyr_effect_descriptor_s* s = find(imports ? import : library, task.source_key);
    vyr_effect_descriptor_s* t = find(library, task.target_key);
    switch (task.kind) {
    case TreeTask_Reorder:
    case TreeTask_IntoFolder:
    case TreeTask_CopyEmitter:
        if (!s || !t || task.source_key == task.target_key) return;
        vyr_ReindexLibrary(library);
        if (task.kind == TreeTask_Reorder) reorder(context, s, t, task.position);
        else if (task.kind == TreeTask_IntoFolder) into_folder(context, s, t);
        else add(copy_emitter(context, s, t, "copied"));
        break;
    case TreeTask_ImportEffect:
        if (s && s->type == vyr_type_effect) add(import_root(context, s, nullptr, 0));
        break;
    case TreeTask_ImportEmitter: {
        if (!s || !t) return;
        vyr_effect_descriptor_s* added = add(copy_emitter(context, s, t, "imported"));
        take_import_notes(context, s, added);
        relink_shapes(context, added);
        break;
    }
    case TreeTask_ImportAmongRoots:
        if (s && t && !t->parent && s->type == vyr_type_effect) add(import_root(context, s, t, task.position));
        break;
    case TreeTask_ImportIntoFolder:
        if (s && t) add(import_into_folder(context, s, t));
        break;
    case TreeTask_ImportFolder:
        if (s && s->type == vyr_type_folder) add(import_root(context, s, nullptr, 0));
        break;
    case TreeTask_ImportAll:
        if (!import) return;
        for (uint32_t i = 0; i < import->effects.size; i++) {
            vyr_effect_descriptor_s* root = import->effects.data[i];
            if (DescriptorIsLive(root) && !vyr_IsDescriptorHidden(root)) add(import_root(context, root, nullptr, 0));
        }
        break;
    case TreeTask_ImportAllShapes:
        ImportAllShapes(context.shapes, context.shapes.shapes->import_shapes);
        break;
    case TreeTask_ImportShape:
        ImportOneShape(context.shapes, task.source_key);
        break;
    default: break; // other kinds do nothing
    }
}

void MoveThings(LibraryContext& context) {
    TreeEdits* edits = context.tree_edits;
    if (edits->tasks.size == 0 || !context.edit.document->library) return;
    // The tasks write records that the stage's update thread reads: the door waits for it first.
    WaitForEditStage(context.edit);
    UnSetCurrentGraph(context.curves);
    // This frame's imports become one step of the undo order; an earlier import stays below it.
    bool imports = false;
    for (uint32_t i = 0; i < edits->tasks.size; i++) imports = imports || imports_outside_history(edits->tasks.data[i].kind);
    if (imports) ForgetCollectedImport(edits);
    // A task may queue no further task; each runs on a copy, so the queue may grow meanwhile.
    const uint64_t marks = context.edit.queue->counts.marks;
    vyr_vector_t<vyr_effect_descriptor_s*> placed = {};
    for (uint32_t i = 0; i < edits->tasks.size; i++) {
        const EffectEmitterTask task = edits->tasks.data[i];
        run_task(context, task, &placed);
    }
    if (imports) PushImportStep(&context.edit.history->order, edits);
    edits->tasks.clear();
    // The preview restarts at the frame's end. Each task that changed the library marked it: then the
    // door derives, once for all of them, the emitters' links to their shapes and the compute nodes of
    // what the tasks placed (a move keeps every emitter's rows), and the preview takes the library's
    // properties, colour ramps, graph lookups and new shape images.
    if (context.edit.queue->counts.marks == marks) {
        placed.free();
        QueueRestart(context.edit);
        return;
    }
    Edit edit = LibraryEdit(EditShow_Restart);
    edit.derive = EditDerive_PlacedNodes | EditDerive_ShapeRefs;
    edit.descriptors = placed.data;
    edit.descriptor_count = placed.size;
    edit.gpu = EditGpu_All | EditGpu_ShapeImages;
    ApplyLibraryEdit(context.edit, edit);
    placed.free();
}

} // namespace vyr_editor

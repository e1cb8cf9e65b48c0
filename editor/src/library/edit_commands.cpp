// The edit commands of the library tree: Cut, Copy, Paste, Clone, Delete, Undo and Redo through the
// one undo order (a revision, a path change, a delete or an import), restoring deleted effects, Move Up, Move Down and Add Folder, and the placement rule that
// decides where a pasted, cloned or preset copy goes. Each acts at once on the open library and
// keeps the preview, the selection and the edited effect's history in step: what changes inside
// an effect becomes a revision, so that Undo takes it back.
#include "library/library.h"
#include "curves/curves.h"
#include "platform/update_rate.h"
#include "library/library_context.h"

#include "paths/paths.h"
#include "preview/preview.h"
#include "preview/preview_listener.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

constexpr uint32_t kSpriteNeedsRecording = 4; // the out-of-date mark of an effect's sprite-sheet and sprite-data settings
constexpr const char* kNewFolderName = "New Folder";

// ---- What a descriptor is ------------------------------------------------------------------------------

static bool is_emitter_type(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter; }
static bool is_effect(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_effect; }
static bool is_folder_entry(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_folder; }
// An effect at the library's roots or directly in a folder.
static bool is_root_effect(const vyr_effect_descriptor_s* d) { return is_effect(d) && (!d->parent || is_folder_entry(d->parent)); }

// The kind word of a revision's description.
static const char* kind_word(const vyr_effect_descriptor_s* d) {
    return d->type == vyr_type_emitter ? "emitter" : d->type == vyr_type_ribbon_emitter ? "ribbon" : "effect";
}

// The selected tree node when it is live; a stale pointer is cleared.
static vyr_effect_descriptor_s* selected_node(const LibraryContext& context) {
    vyr_effect_descriptor_s** node = &context.edit.selection->selected_tree_node;
    if (!DescriptorIsLive(*node)) *node = nullptr;
    return *node;
}

static vyr_effect_descriptor_s* edited_effect(const LibraryContext& context) {
    return EffectIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_effect : nullptr;
}

// ---- Shared steps -------------------------------------------------------------------------------------

// The command guard as the edit commands test it, without the pending file operation: true when the
// guard was clear; it is set either way.
static bool begin_edit_command(const LibraryContext& context) { return BeginCommand(context.pane, *context.jobs, false); }

static void renumber(LibraryContext& context) {
    vyr_ReindexLibrary(context.edit.document->library);
    ReIndexRootParent(context.edit.history, context.edit.document->library);
}

static void clear_preview_stage(LibraryContext& context) { LetGoOfEditStage(context.edit); }

// A node hidden or shown again: the door records its "hidden" line in its root's history and marks
// the library unsaved.
static void record_hidden(LibraryContext& context, vyr_effect_descriptor_s* node, const char* name, const char* value) {
    ApplyLibraryEdit(context.edit, LibraryPropertyEdit(node, "hidden", name, value, EditShow_None));
}

static void recompute_lifetime(LibraryContext& context, vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    const float step = context.update_rate->update_interval_ms > 0.0f ? context.update_rate->update_interval_ms : 1000.0f / 60.0f;
    context.edit.selection->preview_effect_lifetime = vyr_GetEffectLifetime(effect, step);
}

// Opens a folder's tree node at the next frame.
static void open_in_tree(LibraryContext& context, vyr_effect_descriptor_s* folder) {
    if (EmitterData* data = GetEmitterData(context.edit.history, folder)) data->open_request = 1;
}

// ---- Placement ---------------------------------------------------------------------------------------

// Renames `d` to a name no visible sibling uses.
static void name_among(vyr_effect_descriptor_s* d, const vyr_vector_t<vyr_effect_descriptor_s*>& siblings) {
    vyr_SetDescriptorName(d, FindNewEffectName(siblings, d->name).c_str());
}

static int32_t root_index(const vyr_library_s* library, const vyr_effect_descriptor_s* d) {
    for (uint32_t i = 0; i < library->effects.size; i++)
        if (library->effects.data[i] == d) return (int32_t)i;
    return -1;
}

// Places `d` among the roots just before `before` (when that is a root), else at the end; a root left
// at the end scrolls the library window down to it.
static vyr_effect_descriptor_s* add_root(LibraryContext& context, vyr_effect_descriptor_s* d, vyr_effect_descriptor_s* before) {
    vyr_library_s* library = context.edit.document->library;
    name_among(d, library->effects);
    const int32_t target = before ? root_index(library, before) : -1;
    vyr_PlaceLibraryEffect(library, d, target < 0 ? library->effects.size : (uint32_t)target);
    if (target < 0) context.pane->scroll_to_end = true;
    return d;
}

static vyr_effect_descriptor_s* add_child_effect(vyr_effect_descriptor_s* parent, vyr_effect_descriptor_s* d) {
    name_among(d, parent->children);
    return vyr_AddEffectToEmitter(parent, d);
}

static vyr_effect_descriptor_s* add_emitter(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* d) {
    name_among(d, effect->children);
    return vyr_AddEmitterToEffect(effect, d, d->type);
}

// Where the copy goes by the selected node and its own kind, one row per case of the rule; the
// first that matches decides.
static vyr_effect_descriptor_s* place(LibraryContext& context, vyr_effect_descriptor_s* d, bool* stays_inside, vyr_effect_descriptor_s* insert_before,
                                      vyr_effect_descriptor_s** folder_used) {
    vyr_effect_descriptor_s* t = selected_node(context);
    vyr_effect_descriptor_s* edited = edited_effect(context);
    const bool d_effect = is_effect(d), d_emitter = is_emitter_type(d);
    if (!t || is_folder_entry(d)) {
        if (d_emitter) return nullptr;
        *stays_inside = false;
        return add_root(context, d, nullptr);
    }
    if (is_effect(t) && !t->parent && d_effect) {
        *stays_inside = false;
        return add_root(context, d, insert_before);
    }
    if (is_effect(t) && t->parent && is_folder_entry(t->parent) && d_effect) {
        *stays_inside = false;
        *folder_used = t->parent;
        return add_child_effect(t->parent, d);
    }
    if (is_effect(t) && t->parent && is_emitter_type(t->parent) && d_effect) return edited ? add_child_effect(t->parent, d) : nullptr;
    if (is_folder_entry(t)) {
        if (!d_effect) return nullptr;
        *stays_inside = false;
        *folder_used = t;
        return add_child_effect(t, d);
    }
    if (is_emitter_type(t) && t->parent && d_emitter) return add_emitter(t->parent, d);
    if (is_effect(t) && d_emitter) return edited ? add_emitter(t, d) : nullptr;
    if (t->type == vyr_type_emitter && d_effect) return edited ? add_child_effect(t, d) : nullptr;
    if (t->type == vyr_type_ribbon_emitter && d_effect) return nullptr;
    if (is_emitter_type(t) && d_emitter) return edited ? add_emitter(edited, d) : nullptr;
    return nullptr;
}

vyr_effect_descriptor_s* CopyEffectEmitter(LibraryContext& context, vyr_effect_descriptor_s* descriptor, bool* stays_inside,
                                           vyr_effect_descriptor_s* insert_before) {
    if (!DescriptorIsLive(descriptor) || !context.edit.document->library) return nullptr;
    vyr_effect_descriptor_s* folder = nullptr;
    vyr_effect_descriptor_s* placed = place(context, descriptor, stays_inside, insert_before, &folder);
    if (!placed) return nullptr;
    if (!*stays_inside) context.tree_edits->refresh_requested = true;
    if (folder) open_in_tree(context, folder);
    return placed; // SettlePlacedCopy's edit derives the compute nodes and sends the graph lookups
}

vyr_effect_descriptor_s* PlaceCopy(LibraryContext& context, vyr_effect_descriptor_s* copy, bool* stays_inside, vyr_effect_descriptor_s* insert_before) {
    vyr_effect_descriptor_s* placed = CopyEffectEmitter(context, copy, stays_inside, insert_before);
    if (!placed) vyr_FreeDescriptor(copy); // no place for it: the copy goes, the tree is as it was
    return placed;
}

// Appends a copy of record `index` of `records` and returns the copy's index; VYR_NONE when the
// index names no record.
template <typename T>
static uint32_t copy_record(vyr_vector_t<T>* records, uint32_t index) {
    if (index >= records->size) return VYR_NONE;
    const T copy = records->data[index];
    records->push_back(copy);
    return records->size - 1;
}

void GiveRootEffectOwnSettings(vyr_library_s* library, vyr_effect_descriptor_s* effect) {
    if (!is_effect(effect) || effect->parent) return;
    const uint32_t camera = copy_record(&library->preview_camera_settings, effect->preview_camera_settings);
    effect->preview_camera_settings = camera != VYR_NONE ? camera : vyr_AllocatePreviewCameraSettings(library);
    const uint32_t sheet = copy_record(&library->sprite_sheet_settings, effect->sprite_sheet_settings);
    if (sheet != VYR_NONE) {
        effect->sprite_sheet_settings = sheet;
        return;
    }
    vyr_AddSpriteSheetSettings(library, effect);
    vyr_AddSpriteDataSettings(library, effect);
}

vyr_effect_descriptor_s* GetAdjacentEmitter(vyr_effect_descriptor_s* emitter) {
    if (!DescriptorIsLive(emitter) || !is_emitter_type(emitter) || !emitter->parent) return nullptr;
    const vyr_vector_t<vyr_effect_descriptor_s*>& siblings = emitter->parent->children;
    uint32_t at = 0;
    while (at < siblings.size && siblings.data[at] != emitter) at++;
    for (uint32_t i = at + 1; i < siblings.size; i++)
        if (is_emitter_type(siblings.data[i]) && !vyr_IsDescriptorHidden(siblings.data[i])) return siblings.data[i];
    for (uint32_t i = at < siblings.size ? at : siblings.size; i-- > 0;)
        if (is_emitter_type(siblings.data[i]) && !vyr_IsDescriptorHidden(siblings.data[i])) return siblings.data[i];
    return nullptr;
}

// ---- Copy, Cut, Paste, Clone ----------------------------------------------------------------------------

void MenuCopy(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    if (vyr_effect_descriptor_s* node = selected_node(context)) {
        context.tree_edits->clipboard = node;
        context.tree_edits->clipboard_has_content = true;
    }
}

void MenuCut(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    vyr_effect_descriptor_s* node = selected_node(context);
    if (!node) return;
    context.tree_edits->clipboard = node;
    vyr_HideDescriptor(node);
    if (is_emitter_type(node)) {
        record_hidden(context, node, "removed", "from effect");
        recompute_lifetime(context, node->parent);
    }
    if (is_effect(node)) UnSetCurrentEffect(context.edit);
    context.tree_edits->clipboard_has_content = true;
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
}

// Selects what a paste or a clone placed: an effect, or an emitter (ribbons too with `ribbons`).
static void select_placed(LibraryContext& context, vyr_effect_descriptor_s* placed, bool ribbons) {
    if (is_effect(placed)) {
        if (SetCurrentEffect(context.edit, placed)) context.edit.selection->selected_tree_node = placed;
    } else if (placed->type == vyr_type_emitter || (ribbons && placed->type == vyr_type_ribbon_emitter)) {
        SetCurrentEmitter(context.edit, placed, placed->parent);
    }
}

void SettlePlacedCopy(LibraryContext& context, vyr_effect_descriptor_s* placed, uint32_t derive) {
    GiveRootEffectOwnSettings(context.edit.document->library, placed);
    renumber(context);
    UnSetCurrentGraph(context.curves);
    // The door derives the copy's compute nodes (the rows of the rest stay) and what the caller names
    // for it; the preview takes the library's properties, colour ramps and graph lookups to the GPU again.
    Edit edit = LibraryEdit(EditShow_None);
    edit.descriptor = placed;
    edit.derive = EditDerive_PlacedNodes | derive;
    edit.gpu = EditGpu_All;
    ApplyLibraryEdit(context.edit, edit);
}

void RecordAddedCopy(LibraryContext& context, vyr_effect_descriptor_s* placed, const char* word) {
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(placed);
    if (!root || root == placed) return;
    AddToBaseEffect(context.edit.history, placed, root);
    RecordCopy(context.edit, root, placed, "hidden", word, kind_word(placed));
}

// Puts a cut emitter back where it was when the paste lands in its own effect; true when it did.
static bool put_back_cut(LibraryContext& context, vyr_effect_descriptor_s* clip) {
    vyr_effect_descriptor_s* t = selected_node(context);
    if (!t || is_folder_entry(t) || !is_emitter_type(clip) || !vyr_IsDescriptorHidden(clip)) return false;
    vyr_effect_descriptor_s* p = is_effect(t) ? t : t->parent;
    if (!p || clip->parent != p) return false;
    vyr_ShowDescriptor(clip);
    const char* text = clip->type == vyr_type_emitter ? "previously removed emitter" : "previously removed ribbon";
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(p);
    RecordCopy(context.edit, root ? root : p, clip, "hidden", "pasted", text);
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
    return true;
}

// The detached copy of a paste or clone, by the edited state and the source's kind.
static vyr_effect_descriptor_s* clone_of(LibraryContext& context, vyr_effect_descriptor_s* source, bool edited) {
    vyr_library_s* library = context.edit.document->library;
    if (edited && is_emitter_type(source)) return vyr_CloneEmitter(source, library, VYR_CLONE_EDITOR_FLAGS);
    return vyr_CloneEffectIntoLibrary(source, library, VYR_CLONE_EDITOR_FLAGS);
}

void MenuPaste(LibraryContext& context) {
    if (begin_edit_command(context)) PasteClipboard(context);
}

void PasteClipboard(LibraryContext& context) {
    TreeEdits* edits = context.tree_edits;
    vyr_effect_descriptor_s* clip = edits->clipboard_has_content && DescriptorIsLive(edits->clipboard) ? edits->clipboard : nullptr;
    if (!clip || !context.edit.document->library) return;
    renumber(context);
    if (put_back_cut(context, clip)) return;
    vyr_effect_descriptor_s* before = edited_effect(context);
    if (before) clear_preview_stage(context);
    vyr_effect_descriptor_s* copy = clone_of(context, clip, before != nullptr);
    if (!copy) return;
    bool stays_inside = true;
    vyr_effect_descriptor_s* placed = PlaceCopy(context, copy, &stays_inside, before);
    if (!placed) return;
    vyr_ShowDescriptor(placed);
    SettlePlacedCopy(context, placed, EditDerive_TreeLerp);
    select_placed(context, placed, false);
    if (!stays_inside) return;
    if (before && DescriptorIsLive(before)) SetCurrentEffect(context.edit, vyr_GetRootEffect(placed));
    RecordAddedCopy(context, placed, "pasted");
}

void MenuClone(LibraryContext& context) {
    if (begin_edit_command(context)) CloneSelected(context);
}

void CloneSelected(LibraryContext& context) {
    vyr_effect_descriptor_s* node = selected_node(context);
    if (!node || !context.edit.document->library) return;
    vyr_ReindexLibrary(context.edit.document->library);
    clear_preview_stage(context);
    vyr_effect_descriptor_s* edited = edited_effect(context);
    if (!edited && is_emitter_type(node)) return;
    vyr_effect_descriptor_s* copy = clone_of(context, node, edited != nullptr);
    if (!copy) return;
    bool stays_inside = true;
    vyr_effect_descriptor_s* placed = PlaceCopy(context, copy, &stays_inside, edited);
    if (!placed) return;
    SettlePlacedCopy(context, placed);
    if (!is_folder_entry(placed)) {
        select_placed(context, placed, true);
        context.edit.selection->selected_tree_node = placed;
    }
    if (!stays_inside) return;
    if (edited) QueueRestart(context.edit); // the copy was marked unsaved as it settled
    RecordAddedCopy(context, placed, "cloned");
}

void MenuCopyIntoLibrary(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    vyr_effect_descriptor_s* node = selected_node(context);
    vyr_library_s* library = context.edit.document->library;
    if (!node || !library || !is_effect(node) || is_root_effect(node) || !edited_effect(context)) return;
    clear_preview_stage(context);
    renumber(context);
    vyr_effect_descriptor_s* copy = vyr_CloneEffectIntoLibrary(node, library, VYR_CLONE_EDITOR_FLAGS);
    if (!copy) return;
    copy->name = FindNewEffectName(library->effects, node->name);
    vyr_effect_descriptor_s* added = vyr_AddLibraryEffect(library, copy);
    if (!added) {
        vyr_FreeDescriptor(copy);
        return;
    }
    context.tree_edits->refresh_requested = true;
    context.pane->scroll_to_end = true;
    GiveRootEffectOwnSettings(library, added); // its own camera and sprite-sheet records, not its old root's
    renumber(context);
    UnSetCurrentGraph(context.curves);
    Edit edit = LibraryEdit(EditShow_None);
    edit.gpu = EditGpu_Properties;
    ApplyLibraryEdit(context.edit, edit);
    if (SetCurrentEffect(context.edit, added)) context.edit.selection->selected_tree_node = added;
}

// ---- Delete, Undo, Redo, restoring -------------------------------------------------------------------

void MenuDelete(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    vyr_effect_descriptor_s* node = selected_node(context);
    if (!node || !context.edit.document->library) return;
    History* history = context.edit.history;
    TreeEdits* edits = context.tree_edits;
    vyr_ReindexLibrary(context.edit.document->library);
    clear_preview_stage(context);
    if (is_root_effect(node) || is_folder_entry(node)) {
        // The folder is cleared from the selection too: a second Delete would put it in the bin twice.
        PushUndoStep(&history->order, {UndoStep_Delete, 0, DescriptorKey(node), 0, 0});
        MoveEffectToBin(history, node);
        RemovePreviewEffect(context.edit);
        context.edit.selection->selected_tree_node = nullptr;
        edits->tree_rebuilt_after_delete = false;
    } else if (is_effect(node)) { // a sub-effect: hidden, undoable in its root's history
        vyr_HideDescriptor(node);
        record_hidden(context, node, "deleted", "from emitter");
        RemovePreviewEffect(context.edit);
        context.edit.selection->selected_tree_node = nullptr;
        edits->tree_rebuilt_after_delete = false;
    } else {
        vyr_HideDescriptor(node);
        record_hidden(context, node, "deleted", "from effect");
        vyr_effect_descriptor_s* effect = edited_effect(context);
        if (effect) {
            vyr_library_s* library = effect->library;
            if (auto* sheet = vyr_LibraryRecord(library, &vyr_library_s::sprite_sheet_settings, effect->sprite_sheet_settings))
                sheet->animation_flags |= kSpriteNeedsRecording;
            if (auto* data = vyr_LibraryRecord(library, &vyr_library_s::sprite_data_settings, effect->sprite_data_settings))
                data->flags |= kSpriteNeedsRecording;
            vyr_ReindexEffect(effect);
        }
        if (vyr_effect_descriptor_s* next = GetAdjacentEmitter(node)) {
            SetCurrentEmitter(context.edit, next, next->parent);
        } else if (effect && SetCurrentEffect(context.edit, effect)) {
            context.edit.selection->selected_tree_node = effect;
        }
        recompute_lifetime(context, effect);
    }
    ReIndexRootParent(history, context.edit.document->library);
    UnSetCurrentGraph(context.curves);
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_Restart));
}

// Takes `descriptor` out of the bin (keeping the others' order), shows it and renumbers the library:
// the write of a restore, inside the door.
static void take_out_of_bin(LibraryContext& context, vyr_effect_descriptor_s* descriptor) {
    History* history = context.edit.history;
    history->bin.find_erase(descriptor);
    vyr_ShowDescriptor(descriptor);
    renumber(context);
    context.edit.selection->selected_tree_node = descriptor;
}

// A restore from the bin as the door takes it: the library's paths derived again (with `lerp`, the
// two-node forms of the restored tree too), its properties and colour ramps taken to the GPU. It
// records no revision: an undone delete or import is a step of the undo order already.
static Edit restore_edit(vyr_effect_descriptor_s* descriptor, bool lerp) {
    Edit edit = LibraryEdit(EditShow_None);
    edit.descriptor = descriptor;
    edit.derive = EditDerive_EffectPaths | (lerp ? (uint32_t)EditDerive_TreeLerp : 0u);
    edit.gpu = EditGpu_Properties | EditGpu_ColorRamps;
    return edit;
}

void RestoreDeletedEffect(LibraryContext& context, vyr_effect_descriptor_s* descriptor) {
    History* history = context.edit.history;
    bool in_bin = false;
    for (vyr_effect_descriptor_s* d : history->bin) in_bin = in_bin || d == descriptor;
    if (!in_bin || !DescriptorIsLive(descriptor)) return;
    UnSetCurrentGraph(context.curves);
    // The door marks the library unsaved: the restored effect is in it again.
    ApplyLibraryEdit(context.edit, restore_edit(descriptor, true), [&] {
        take_out_of_bin(context, descriptor);
        return true;
    });
    if (!is_folder_entry(descriptor)) SetCurrentEffect(context.edit, descriptor);
}

// The edited effect's root and its history record, when an effect is edited and a node selected.
static EmitterData* edited_history(const LibraryContext& context, vyr_effect_descriptor_s** root) {
    vyr_effect_descriptor_s* effect = edited_effect(context);
    if (!effect || !selected_node(context)) return nullptr;
    *root = vyr_GetRootEffect(effect);
    return GetRootEmitterData(context.edit.history, effect);
}

// Whether `d` is `top` or lies below it.
static bool within(const vyr_effect_descriptor_s* d, const vyr_effect_descriptor_s* top) {
    for (; d; d = d->parent)
        if (d == top) return true;
    return false;
}

// Undo of an import: what it added goes to the bin (Restore Deleted Effects lists it too). The
// edited effect is left alone unless it is among them.
static void undo_import(LibraryContext& context, const UndoReach& reach, const UndoImport& import) {
    vyr_vector_t<vyr_effect_descriptor_s*> added = {};
    ImportedDescriptors(reach, import, true, &added);
    Selection* selection = context.edit.selection;
    bool selection_goes = false;
    for (vyr_effect_descriptor_s* d : added) {
        selection_goes = selection_goes || within(edited_effect(context), d) ||
                         (DescriptorIsLive(selection->selected_tree_node) && within(selection->selected_tree_node, d));
    }
    if (selection_goes) {
        clear_preview_stage(context);
        RemovePreviewEffect(context.edit);
        selection->selected_tree_node = nullptr;
        context.tree_edits->tree_rebuilt_after_delete = false; // the tree selects the row at the cursor
    }
    // The shapes the import brought go too, unless something still visible draws them. They are kept
    // for its redo beside those of other undone imports; an import whose redo a later change cut
    // keeps none any more.
    vyr_vector_t<ParticleShape>* kept = &context.shapes.shapes->undone_shapes;
    bool other_undone = false;
    for (const UndoStep& step : context.edit.history->order.steps) other_undone = other_undone || (step.kind == UndoStep_Import && step.undone);
    ApplyLibraryEdit(context.edit, ShapesChangedEdit(), [&] {
        for (vyr_effect_descriptor_s* d : added) MoveEffectToBin(context.edit.history, d);
        if (!other_undone) ForgetKeptShapes(kept);
        for (uint64_t key : import.shapes) TakeOutLibraryShape(context.shapes, key, kept);
        ReIndexRootParent(context.edit.history, context.edit.document->library);
        return true;
    });
    added.free();
    UnSetCurrentGraph(context.curves);
}

// Redo of an import: what Undo put in the bin comes back where it was, with the shapes it took out.
static void redo_import(LibraryContext& context, const UndoReach& reach, const UndoImport& import) {
    vyr_vector_t<vyr_effect_descriptor_s*> added = {};
    ImportedDescriptors(reach, import, false, &added);
    UnSetCurrentGraph(context.curves);
    vyr_effect_descriptor_s* selected = context.edit.selection->selected_tree_node;
    vyr_vector_t<ParticleShape>* kept = &context.shapes.shapes->undone_shapes;
    vyr_vector_t<ParticleShape> own = {};
    uint32_t others = 0;
    for (const ParticleShape& shape : *kept) {
        bool its = false;
        for (uint64_t key : import.shapes) its = its || key == shape.key;
        if (its) own.push_back(shape);
        else kept->data[others++] = shape;
    }
    kept->size = others;
    // One door entry for the whole import: the shapes and effects come back, then the door links the
    // emitters to the shapes and derives the restored trees' two-node forms and the library's paths.
    Edit edit = restore_edit(nullptr, true);
    const Edit shapes = ShapesChangedEdit();
    edit.derive |= shapes.derive;
    edit.gpu |= shapes.gpu;
    edit.descriptors = added.data;
    edit.descriptor_count = added.size;
    ApplyLibraryEdit(context.edit, edit, [&] {
        PutBackLibraryShapes(context.shapes, &own);
        for (vyr_effect_descriptor_s* d : added) take_out_of_bin(context, d);
        ReIndexRootParent(context.edit.history, context.edit.document->library);
        return true;
    });
    own.free();
    context.edit.selection->selected_tree_node = selected; // the selection stays where it was
    added.free();
}

// Undo of a delete: the effect or folder comes out of the bin, selected (an effect is edited).
static void undo_delete(LibraryContext& context, vyr_effect_descriptor_s* restored) {
    ApplyLibraryEdit(context.edit, restore_edit(restored, false), [&] {
        take_out_of_bin(context, restored);
        return true;
    });
    if (is_effect(restored)) SetCurrentEffect(context.edit, restored);
    context.edit.selection->selected_tree_node = restored;
}

// Redo of a delete: the restored effect or folder goes back to the bin.
static void redo_delete(LibraryContext& context, vyr_effect_descriptor_s* restored) {
    clear_preview_stage(context);
    MoveEffectToBin(context.edit.history, restored);
    RemovePreviewEffect(context.edit);
    context.tree_edits->tree_rebuilt_after_delete = false;
    context.edit.selection->selected_tree_node = nullptr;
    ReIndexRootParent(context.edit.history, context.edit.document->library);
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
    UnSetCurrentGraph(context.curves);
}

// The path Undo and Redo step first: the edited path while a path edit mode is on; null otherwise.
static vyr_emitter_path_s* edited_path(const LibraryContext& context) {
    if (context.edit.selection->path_mode == vyr_editor_path_mode_none) return nullptr;
    return GetCurrentEditingPath(context.path_tools);
}

// What the undo order may reach now: the edited root effect's revisions, the edited path's
// snapshots, the bin and the last import.
static UndoReach reach_of(const LibraryContext& context) {
    UndoReach reach;
    reach.history = context.edit.history;
    reach.library = context.edit.document->library;
    vyr_effect_descriptor_s* root = nullptr;
    if (edited_history(context, &root)) reach.edited_root = DescriptorKey(root);
    Selection* selection = context.edit.selection;
    vyr_effect_descriptor_s* owner = EmitterIsBeingEdited(selection) ? selection->edited_emitter
                                     : RibbonIsBeingEdited(selection) ? selection->edited_ribbon
                                                                       : nullptr;
    if (vyr_emitter_path_s* path = owner ? edited_path(context) : nullptr) {
        reach.path_owner = DescriptorKey(owner);
        reach.path_slot = PathSlotOf(owner, path);
    }
    return reach;
}

bool CanUndo(const LibraryContext& context) {
    if (PickUndoStep(&context.edit.history->order, reach_of(context)) != VYR_NONE) return true;
    vyr_effect_descriptor_s* root = nullptr;
    const EmitterData* data = edited_history(context, &root);
    return data && data->current_revision > 0;
}

bool CanRedo(const LibraryContext& context) {
    if (PickRedoStep(&context.edit.history->order, reach_of(context)) != VYR_NONE) return true;
    vyr_effect_descriptor_s* root = nullptr;
    const EmitterData* data = edited_history(context, &root);
    return data && data->current_revision >= 0 && (uint32_t)data->current_revision + 1 < data->revisions.size;
}

void MenuUndo(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    const UndoReach reach = reach_of(context);
    UndoOrder* order = &context.edit.history->order;
    const uint32_t index = PickUndoStep(order, reach);
    const UndoStep step = index == VYR_NONE ? UndoStep{} : order->steps.data[index];
    if (index != VYR_NONE && step.kind == UndoStep_PathSnapshot) {
        UndoPath(context.path_tools, edited_path(context)); // marks its step
        return;
    }
    if (index != VYR_NONE && step.kind == UndoStep_Delete) {
        MarkUndone(order, index);
        undo_delete(context, BinnedDescriptor(reach, step));
        return;
    }
    if (index != VYR_NONE && step.kind == UndoStep_Import) {
        undo_import(context, reach, *ImportOf(order, step)); // reads which other imports are undone
        MarkUndone(order, index);
        return;
    }
    // A revision step, or none: the edited effect's history one back (the move marks its steps).
    vyr_effect_descriptor_s* root = nullptr;
    EmitterData* data = edited_history(context, &root);
    if (data && data->current_revision > 0) Undo(context.edit, root);
}

void MenuRedo(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    const UndoReach reach = reach_of(context);
    UndoOrder* order = &context.edit.history->order;
    const uint32_t index = PickRedoStep(order, reach);
    const UndoStep step = index == VYR_NONE ? UndoStep{} : order->steps.data[index];
    if (index != VYR_NONE && step.kind == UndoStep_PathSnapshot) {
        RedoPath(context.path_tools, edited_path(context));
        return;
    }
    if (index != VYR_NONE && step.kind == UndoStep_Delete) {
        MarkRedone(order, index);
        redo_delete(context, RestoredDescriptor(reach, step));
        return;
    }
    if (index != VYR_NONE && step.kind == UndoStep_Import) {
        MarkRedone(order, index);
        redo_import(context, reach, *ImportOf(order, step));
        return;
    }
    vyr_effect_descriptor_s* root = nullptr;
    EmitterData* data = edited_history(context, &root);
    if (data && data->current_revision >= 0 && (uint32_t)data->current_revision + 1 < data->revisions.size) Redo(context.edit, root);
}

// ---- Moving and folders ---------------------------------------------------------------------------------

// Moves the selected node one place up (or down) among its siblings.
static void move_selected(LibraryContext& context, bool up) {
    if (!begin_edit_command(context)) return;
    vyr_effect_descriptor_s* node = selected_node(context);
    vyr_library_s* library = context.edit.document->library;
    if (!node || !library) return;
    if (is_effect(node) || is_folder_entry(node)) {
        vyr_ReindexLibrary(library);
        up ? vyr_MoveDescriptorUp(library, node) : vyr_MoveDescriptorDown(library, node);
        renumber(context);
        if (is_effect(node)) {
            EmitterData* data = GetEmitterData(context.edit.history, node);
            if (data && data->root) SetCurrentEffect(context.edit, data->root);
            UnSetCurrentGraph(context.curves);
            context.edit.selection->edited_emitter = nullptr;
            context.edit.selection->edited_emitter_data = nullptr;
        }
    } else if (node->type == vyr_type_emitter) {
        up ? vyr_MoveDescriptorUp(library, node) : vyr_MoveDescriptorDown(library, node);
        context.edit.selection->selected_tree_node = node;
        SetCurrentEmitter(context.edit, node, edited_effect(context));
        renumber(context);
        UnSetCurrentGraph(context.curves);
        RecordEmitterMove(context.edit, node);
    }
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None)); // a ribbon emitter does not move, but the library still counts as changed
}

void MenuMoveUp(LibraryContext& context) { move_selected(context, true); }

void MenuMoveDown(LibraryContext& context) { move_selected(context, false); }

void MenuAddFolder(LibraryContext& context) {
    if (!begin_edit_command(context)) return;
    vyr_library_s* library = context.edit.document->library;
    if (!library) return;
    const vyr_str_t<64> name = FindNewEffectName(library->effects, vyr_str_t<64>(kNewFolderName));
    if (!vyr_AddLibraryFolder(library, &name)) return;
    context.pane->scroll_to_end = true;
    ReIndexRootParent(context.edit.history, library);
    ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None)); // a new folder is a change: quitting must ask before it is lost
}

} // namespace vyr_editor

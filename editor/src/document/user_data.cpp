// The editor's per-descriptor records: keys, links to the root effect and the parent, the bin, the
// release of what the records own, and the one hook that clears every editor reference to
// descriptors about to be freed.
#include "document/history.h"

#include "document/edit_door.h"

namespace vyr_editor {

// The key a prepared descriptor carries in its user data; 0 while it is not prepared.
static uint64_t user_data_key(const vyr_effect_descriptor_s* descriptor) {
    return (uint64_t)(uintptr_t)vyr_GetDescriptorUserData(descriptor);
}

EmitterData* GetEmitterData(History* history, uint64_t key) {
    if (key == 0) return nullptr;
    const uint32_t index = history->emitter_data.GetIndex(key);
    return index == VYR_NONE ? nullptr : &history->emitter_data.data.data[index];
}

EmitterData* GetEmitterData(History* history, const vyr_effect_descriptor_s* descriptor) {
    return descriptor ? GetEmitterData(history, user_data_key(descriptor)) : nullptr;
}

EmitterData* GetRootEmitterData(History* history, const vyr_effect_descriptor_s* descriptor) {
    EmitterData* data = GetEmitterData(history, descriptor);
    return data && data->root ? GetEmitterData(history, data->root) : nullptr;
}

// The graph list index of the red colour graph of a descriptor's kind; VYR_NONE for other kinds.
static uint32_t red_color_graph_index(uint32_t type) {
    if (type == vyr_type_emitter) return vyr_emitter_graph_overtime_red;
    if (type == vyr_type_ribbon_emitter) return vyr_ribbon_graph_overtime_red;
    return VYR_NONE;
}

void PrepareUserData(History* history, vyr_effect_descriptor_s* descriptor, bool set_name) {
    (void)set_name; // the record keeps no name of its own
    if (!descriptor || user_data_key(descriptor) != 0) return;
    const uint64_t key = history->next_user_data_key;
    EmitterData record = {};
    history->tree_changes++; // the tree closes the new row at its next frame
    record.close_request = 1;
    record.quiet_close = 1;
    record.insights_stale = 1;
    record.current_revision = -1;
    record.saved_version = descriptor->version;
    record.recent_graph_type = vyr_graph_none;
    record.color_factor = 1.0f;
    record.preview_post_processing = kDefaultPostProcessing;
    record.sheet_post_processing = kDefaultPostProcessing;
    for (PathSnapshots& slot : record.path_history) slot.committed = -1;
    const uint32_t red = red_color_graph_index(descriptor->type);
    for (uint32_t c = 0; c < 3; c++) {
        vyr_InitGraph(&record.color_copies[c], VYR_GRAPH_BUCKET_SIZE);
        const vyr_graph_s* source = red == VYR_NONE ? nullptr : vyr_GetEffectGraph(descriptor, red + c);
        if (source) vyr_CopyGraph(source, &record.color_copies[c], false);
    }
    // The records hold 16-byte aligned graphs: their array is aligned to match.
    if (history->emitter_data.data.capacity == 0) history->emitter_data.data.alignment = alignof(EmitterData);
    history->emitter_data.SetIndex(key, record);
    vyr_SetDescriptorUserData(descriptor, (void*)(uintptr_t)key);
    history->next_user_data_key = key + 1;
}

void UpdateDataColors(History* history, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    const uint32_t red = red_color_graph_index(descriptor->type);
    EmitterData* data = GetEmitterData(history, descriptor);
    if (data && red != VYR_NONE) {
        data->hue = 0.0f;
        for (uint32_t c = 0; c < 3; c++) {
            if (const vyr_graph_s* source = vyr_GetEffectGraph(descriptor, red + c)) vyr_CopyGraph(source, &data->color_copies[c], false);
        }
    }
    for (vyr_effect_descriptor_s* child : descriptor->children) UpdateDataColors(history, child);
}

void RestartColorCopies(History* history, vyr_effect_descriptor_s* descriptor) {
    UpdateDataColors(history, descriptor);
    if (EmitterData* root = GetRootEmitterData(history, descriptor)) root->hue = 0.0f;
}

// ReIndexRootEmitter with the caller's stack (left empty), so a walk over every root allocates once.
static void reindex_below(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root,
                          vyr_vector_t<vyr_effect_descriptor_s*>* stack) {
    // An explicit stack: effect trees may nest deeper than the call stack likes.
    stack->push_back(descriptor);
    while (stack->size) {
        vyr_effect_descriptor_s* parent = stack->data[--stack->size];
        for (vyr_effect_descriptor_s* child : parent->children) {
            PrepareUserData(history, child, false);
            EmitterData* data = GetEmitterData(history, child);
            data->root = root;
            data->parent = parent;
        }
        for (uint32_t i = parent->children.size; i-- > 0;) stack->push_back(parent->children.data[i]);
    }
}

void ReIndexRootEmitter(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root) {
    vyr_vector_t<vyr_effect_descriptor_s*> stack = {};
    reindex_below(history, descriptor, root, &stack);
    stack.free();
}

void ReIndexRootEffect(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root) {
    ReIndexRootEmitter(history, descriptor, root);
}

// A root-level item: its own root, no parent.
static void prepare_root(History* history, vyr_effect_descriptor_s* descriptor) {
    PrepareUserData(history, descriptor, true);
    EmitterData* data = GetEmitterData(history, descriptor);
    data->root = descriptor;
    data->parent = nullptr;
}

// Prepares the items on the stack (roots, or items of a folder) and everything below them, leaving
// the stack empty. Every item of a folder, at any depth, is a root of its own: an effect in a folder
// inside a folder is a root effect with its own history, as one at the top is.
static void reindex_items(History* history, vyr_vector_t<vyr_effect_descriptor_s*>* stack) {
    vyr_vector_t<vyr_effect_descriptor_s*> below = {};
    while (stack->size) {
        vyr_effect_descriptor_s* item = stack->data[--stack->size];
        prepare_root(history, item);
        if (item->type != vyr_type_folder) {
            reindex_below(history, item, item, &below);
            continue;
        }
        for (uint32_t i = item->children.size; i-- > 0;) stack->push_back(item->children.data[i]);
    }
    below.free();
}

void ReIndexRootParent(History* history, vyr_library_s* library) {
    if (!library) return;
    vyr_vector_t<vyr_effect_descriptor_s*> stack = {};
    for (uint32_t i = library->effects.size; i-- > 0;) stack.push_back(library->effects.data[i]);
    reindex_items(history, &stack);
    stack.free();
}

void ReIndexTreeItem(History* history, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_effect_descriptor_s* item = descriptor;
    while (item->parent && item->parent->type != vyr_type_folder) item = item->parent;
    vyr_vector_t<vyr_effect_descriptor_s*> stack = {};
    stack.push_back(item);
    reindex_items(history, &stack);
    stack.free();
}

void FreeAllUserData(History* history) {
    for (EmitterData& data : history->emitter_data.data) {
        FreeBaseEffect(&data.base_snapshot, nullptr); // the library's end releases the slots
        FreeKeptSnapshots(history, &data, nullptr);
        data.made_path_revisions.free();
        for (vyr_effect_change_t& change : data.revisions) FreeEffectChange(&change);
        data.revisions.free();
        data.author_notes.Free();
        data.insights_report.Free();
        for (vyr_graph_s& copy : data.color_copies) vyr_FreeGraph(&copy);
        for (PathSnapshots& slot : data.path_history) FreePathSnapshots(&slot);
    }
    history->emitter_data.data.size = 0;
    history->emitter_data.map.size = 0;
    history->kept_snapshot_owners.size = 0;
}

void RequestTreeRow(History* history, EmitterData* data, bool open) {
    if (!data) return;
    if (open) data->open_request = 1;
    else data->close_request = 1;
    history->tree_changes++;
}

void MoveEffectToBin(History* history, vyr_effect_descriptor_s* descriptor) {
    history->bin.push_back(descriptor);
    vyr_HideDescriptor(descriptor);
    history->tree_changes++;
}

// True when `candidate` is `top` or lies below it. Both are live descriptors.
static bool in_subtree(const vyr_effect_descriptor_s* candidate, const vyr_effect_descriptor_s* top) {
    for (const vyr_effect_descriptor_s* d = candidate; d; d = d->parent) {
        if (d == top) return true;
    }
    return false;
}

// Clears *pointer when it names a descriptor of the subtree; true when it did.
static bool forget(vyr_effect_descriptor_s** pointer, const vyr_effect_descriptor_s* top) {
    if (!*pointer || !in_subtree(*pointer, top)) return false;
    *pointer = nullptr;
    return true;
}

bool ForgetDescriptors(const EditContext& context, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return false;
    Selection* selection = context.selection;
    const bool emitter_forgotten = forget(&selection->edited_emitter, descriptor);
    const bool ribbon_forgotten = forget(&selection->edited_ribbon, descriptor);
    if (emitter_forgotten || ribbon_forgotten) {
        selection->edited_emitter_data = nullptr;
        selection->current_path[0] = selection->current_path[1] = VYR_NONE;
        context.selection->path_mode = vyr_editor_path_mode_none;
        context.selection->path_node = kNoPathNode;
    }
    forget(&selection->edited_effect, descriptor);
    forget(&selection->selected_tree_node, descriptor);
    forget(&selection->import_effect, descriptor);

    History* history = context.history;
    if (forget(&history->emitter_properties_clipboard.emitter, descriptor)) history->emitter_properties_clipboard = {};
    TreeEdits* edits = &context.document->tree_edits;
    if (forget(&edits->clipboard, descriptor)) edits->clipboard_has_content = false;
    for (uint32_t i = history->bin.size; i-- > 0;) {
        if (in_subtree(history->bin.data[i], descriptor)) history->bin.find_erase(history->bin.data[i]);
    }
    for (EmitterData& data : history->emitter_data.data) {
        forget(&data.root, descriptor);
        forget(&data.parent, descriptor);
    }

    // The curve editor's slots bound to a graph of the subtree let go, and the preview stage, which
    // may run the descriptor, stops before the descriptor goes.
    const EditListeners* listeners = context.listeners;
    return listeners->forget && listeners->forget(listeners->user, descriptor);
}

void ReleaseLibraryUserData(const EditContext& context) {
    History* history = context.history;
    Selection* selection = context.selection;
    // The preview stage, which runs an effect of the library that goes, stops before the library is
    // freed, and the curve editor's slots let go of its graphs.
    const EditListeners* listeners = context.listeners;
    if (listeners->forget) listeners->forget(listeners->user, nullptr);
    FreeAllUserData(history);
    history->emitter_data.free();
    history->bin.free();
    ClearUndoOrder(&history->order);
    history->emitter_properties_clipboard = {};
    ForgetTreeEdits(&context.document->tree_edits);
    FreeEffectChange(&history->drop.change);
    history->drop = {};
    selection->edited_emitter_data = nullptr;
    if (history->history_snapshot) vyr_FreeDescriptor(history->history_snapshot);
    history->history_snapshot = nullptr;
}

void ResetClipboard(History* history) { history->emitter_properties_clipboard = {}; }

void ReleaseHistory(History* history) {
    FreeEffectChange(&history->drop.change);
    history->drop = {};
    FreeAllUserData(history); // walks emitter_data: before the map goes
    history->emitter_data.free();
    history->kept_snapshot_owners.free();
    history->bin.free();
    FreeUndoOrder(&history->order);
}

} // namespace vyr_editor

// Undo, redo and the History window's jumps: the edit door moves the root effect to the revision,
// then the selection follows it, and the listeners move the curve editor's graph and the path gizmo.
#include "document/edit_door.h"
#include "document/change_commit.h"

namespace vyr_editor {

static bool is_visible(const vyr_effect_descriptor_s* descriptor) { return descriptor && !vyr_IsDescriptorHidden(descriptor); }

// Makes a descriptor the one being edited: an emitter or ribbon emitter under its parent, anything
// else as the selected tree node with its effect.
static void select_again(const EditContext& context, vyr_effect_descriptor_s* descriptor) {
    if (vyr_IsEmitter(descriptor)) {
        const EmitterData* data = GetEmitterData(context.history, descriptor);
        SetCurrentEmitter(context, descriptor, data ? data->parent : nullptr);
        return;
    }
    Selection* selection = context.selection;
    selection->selected_tree_node = descriptor;
    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->edited_emitter_data = nullptr;
    SetCurrentEffect(context, descriptor);
}

// The door queued the move's one event, which shows the selection: the scenes selecting again queued
// after it go, and a newly selected effect is placed in view by that one event.
static void keep_one_scene(EditQueue* queue, uint32_t queued) {
    uint32_t kept = queued;
    for (uint32_t i = queued; i < queue->events.size; i++) {
        const EditEvent event = queue->events.data[i];
        if (event.show != EditShow_Select) queue->events.data[kept++] = event;
        else if (event.new_effect && queued) queue->events.data[queued - 1].new_effect = true;
    }
    queue->events.size = kept;
}

bool RevertChanges(const EditContext& context, vyr_effect_descriptor_s* effect, uint32_t target) {
    Selection* selection = context.selection;
    vyr_effect_descriptor_s* remembered = selection->selected_tree_node;
    const EmitterData* before = GetEmitterData(context.history, effect);
    const int32_t from = before ? before->current_revision : -1;
    Edit move;
    move.kind = EditKind_Revision;
    move.descriptor = effect;
    move.revision = target;
    if (!ApplyEdit(context, move).applied) return false;
    const uint32_t queued = context.queue->events.size; // the door's event is the last
    // The steps of the order the move crossed are undone or in effect again (a jump crosses several).
    NoteRevisionMove(&context.history->order, DescriptorKey(effect), from, (int32_t)target);

    // The selection: what was selected when it is still shown, else what the revision changed with
    // its graph open, else the effect.
    const EmitterData* data = GetEmitterData(context.history, effect);
    const vyr_effect_change_t& revision = data->revisions.data[target];
    RevisionGraph graph = RevisionGraph_Keep;
    if (is_visible(remembered)) {
        select_again(context, remembered);
    } else if (is_visible(revision.descriptor)) {
        select_again(context, revision.descriptor);
        graph = RevisionGraph_Open;
    } else {
        graph = RevisionGraph_Close;
        selection->selected_tree_node = effect;
        SetCurrentEffect(context, effect);
    }
    keep_one_scene(context.queue, queued);
    if (vyr_effect_descriptor_s* edited = EditedEffect(selection)) MarkSpriteSettingsStale(edited);
    const EditListeners* listeners = context.listeners;
    if (listeners->revision_moved) listeners->revision_moved(listeners->user, &revision, graph);
    return true;
}

bool Undo(const EditContext& context, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data || data->current_revision <= 0) return false;
    return RevertChanges(context, effect, (uint32_t)data->current_revision - 1);
}

bool Redo(const EditContext& context, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data || data->current_revision < 0 || (uint32_t)data->current_revision + 1 >= data->revisions.size) return false;
    return RevertChanges(context, effect, (uint32_t)data->current_revision + 1);
}

} // namespace vyr_editor

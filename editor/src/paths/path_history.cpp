// The path tools' own undo and redo: each finished path change appends a copy of the edited path's
// control points to its slot's list in the edited emitter's record, and undo and redo copy one back.
// The list keeps at most kMaxPathSnapshots copies, dropping the oldest, so a long session on a large
// path cannot grow without bound. Each change is a step of the undo order behind Ctrl+Z, and undo and
// redo (by the order or the tool bar's buttons) mark its steps. Leaving the path edit mode folds the
// slot's changes into one revision of the effect (CommitPathSlot).
#include <string.h>

#include "paths/path_context.h"
#include "paths/paths.h"

namespace vyr_editor {

namespace {

// The undo list of the path's slot in the edited emitter's (else ribbon's) record, with the record's
// key and the slot as the undo order names them; null when nothing is edited or the record is missing.
PathSnapshots* slot_of(const PathToolContext& context, const vyr_emitter_path_s* path, UndoStep* step) {
    Selection* selection = context.edit.selection;
    vyr_effect_descriptor_s* descriptor = EmitterIsBeingEdited(selection) ? selection->edited_emitter
                                          : RibbonIsBeingEdited(selection) ? selection->edited_ribbon
                                                                            : nullptr;
    if (!descriptor || !path) return nullptr;
    EmitterData* data = GetEmitterData(context.edit.history, descriptor);
    if (!data) return nullptr;
    step->kind = UndoStep_PathSnapshot;
    step->key = DescriptorKey(descriptor);
    step->slot = PathSlotOf(descriptor, path);
    return &data->path_history[step->slot];
}

void copy_points(const vyr_vector_t<vyr_vec3_t>& from, vyr_vector_t<vyr_vec3_t>* to) {
    if (to->capacity < from.size) to->grow_to(to->grow_capacity(from.size));
    to->size = from.size;
    if (from.size) memcpy((void*)to->data, from.data, (size_t)from.size * sizeof(vyr_vec3_t));
}

// Hands the door snapshot `position` as the path's control points (it writes and builds the path, and
// the running ribbons follow it at the frame's end), then checks the selection and gizmo against it.
// The snapshots are the path's own undo: the door records nothing, leaving the edit mode does.
void restore(const PathToolContext& context, vyr_emitter_path_s* path, PathSnapshots* history) {
    const vyr_vector_t<vyr_vec3_t>& points = history->snapshots.data[history->position];
    // The node-count setting follows the control points the snapshot gives back.
    const uint32_t node_count = points.size;
    HandPathPoints(context, path, points.data, points.size, EditStep_Done, &node_count);
    SyncPathTransformGizmoToSelection(context, path);
}

} // namespace

void StorePathChange(const PathToolContext& context, const vyr_emitter_path_s* path) {
    UndoStep step;
    PathSnapshots* history = slot_of(context, path, &step);
    if (!history) return;
    UndoOrder* order = &context.edit.history->order;
    vyr_vector_t<vyr_vector_t<vyr_vec3_t>>* list = &history->snapshots;
    const bool first = list->size == 0; // the starting state: no change, no step
    int32_t p = history->position;
    // The committed snapshot is about to go: the next commit must record.
    if (p < history->committed) history->committed = -1;
    if (list->size) {
        for (uint32_t i = (uint32_t)p + 1; i < list->size; i++) list->data[i].free();
        list->size = (uint32_t)p + 1;
    }
    if (list->size >= kMaxPathSnapshots) {
        list->data[0].free();
        memmove((void*)list->data, list->data + 1, (size_t)(list->size - 1) * sizeof(list->data[0]));
        list->size--;
        history->committed = history->committed > 0 ? history->committed - 1 : -1;
        ShiftPathSteps(order, step.key, step.slot);
        p--;
    }
    list->push_back(vyr_vector_t<vyr_vec3_t>{});
    copy_points(path->points, &list->data[list->size - 1]);
    history->position = (int32_t)list->size - 1;
    if (first) return;
    step.from = p;
    step.to = history->position;
    PushUndoStep(order, step);
}

bool UndoPath(const PathToolContext& context, vyr_emitter_path_s* path) {
    UndoStep step;
    PathSnapshots* history = slot_of(context, path, &step);
    if (!history || history->position <= 0 || (uint32_t)history->position > history->snapshots.size) return false;
    history->position--;
    restore(context, path, history);
    NotePathMove(&context.edit.history->order, step.key, step.slot, history->position + 1, history->position);
    return true;
}

bool RedoPath(const PathToolContext& context, vyr_emitter_path_s* path) {
    UndoStep step;
    PathSnapshots* history = slot_of(context, path, &step);
    if (!history || history->position + 1 >= (int32_t)history->snapshots.size) return false;
    history->position++;
    restore(context, path, history);
    NotePathMove(&context.edit.history->order, step.key, step.slot, history->position - 1, history->position);
    return true;
}

} // namespace vyr_editor

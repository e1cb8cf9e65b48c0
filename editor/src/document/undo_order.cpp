// The one order behind Ctrl+Z: pushing steps, picking the one Undo or Redo takes, and keeping the
// steps' undone marks in step with what moved the histories they name.
#include "document/undo_order.h"

#include "document/document.h"
#include "document/history.h"

namespace vyr_editor {

namespace {

// Keeps the steps for which keep(step) is true, in order.
template <typename Keep>
void keep_steps(UndoOrder* order, Keep keep) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < order->steps.size; i++) {
        if (keep(order->steps.data[i])) order->steps.data[kept++] = order->steps.data[i];
    }
    order->steps.size = kept;
}

// The revision record of a root effect step, when the effect still has one.
const EmitterData* revisions_of(const UndoReach& reach, const UndoStep& step) {
    const EmitterData* data = GetEmitterData(reach.history, step.key);
    if (!data || step.from < 0 || step.to < 0) return nullptr;
    if ((uint32_t)step.from >= data->revisions.size || (uint32_t)step.to >= data->revisions.size) return nullptr;
    return data;
}

// The path slot's snapshots of a path step, when its emitter is the one whose path is edited.
const PathSnapshots* snapshots_of(const UndoReach& reach, const UndoStep& step) {
    if (!reach.path_owner || step.key != reach.path_owner || step.slot != reach.path_slot || step.slot > 1) return nullptr;
    const EmitterData* data = GetEmitterData(reach.history, step.key);
    if (!data || step.from < 0 || step.to < 0) return nullptr;
    const PathSnapshots* slot = &data->path_history[step.slot];
    if ((uint32_t)step.from >= slot->snapshots.size || (uint32_t)step.to >= slot->snapshots.size) return nullptr;
    return slot;
}

// Finds the descriptor carrying `key` below `descriptor` (itself included).
vyr_effect_descriptor_s* find_by_key(vyr_effect_descriptor_s* descriptor, uint64_t key) {
    if (!DescriptorIsLive(descriptor)) return nullptr;
    if (DescriptorKey(descriptor) == key) return descriptor;
    for (vyr_effect_descriptor_s* child : descriptor->children) {
        if (vyr_effect_descriptor_s* found = find_by_key(child, key)) return found;
    }
    return nullptr;
}

// The descriptor carrying `key` in the bin; null when none does.
vyr_effect_descriptor_s* binned_by_key(const UndoReach& reach, uint64_t key) {
    if (!key || !reach.history) return nullptr;
    for (uint32_t i = reach.history->bin.size; i-- > 0;) {
        vyr_effect_descriptor_s* d = reach.history->bin.data[i];
        if (DescriptorIsLive(d) && DescriptorKey(d) == key) return d;
    }
    return nullptr;
}

// The descriptor carrying `key` shown in the library, out of the bin; null when none is.
vyr_effect_descriptor_s* restored_by_key(const UndoReach& reach, uint64_t key) {
    if (!key || !reach.library || binned_by_key(reach, key)) return nullptr;
    // Among the children of the parent its record names first (the menus ask every frame), else anywhere.
    vyr_effect_descriptor_s* found = nullptr;
    const EmitterData* data = GetEmitterData(reach.history, key);
    if (!data) return nullptr;
    const vyr_vector_t<vyr_effect_descriptor_s*>& siblings = DescriptorIsLive(data->parent) ? data->parent->children : reach.library->effects;
    for (vyr_effect_descriptor_s* d : siblings)
        if (DescriptorIsLive(d) && DescriptorKey(d) == key) found = d;
    for (uint32_t i = 0; !found && i < reach.library->effects.size; i++) found = find_by_key(reach.library->effects.data[i], key);
    return found && !vyr_IsDescriptorHidden(found) ? found : nullptr;
}

// Whether the document is where the step leaves it (in effect: Undo may take it) or where it found it
// (undone: Redo may take it).
bool matches(const UndoReach& reach, const UndoStep& step, bool in_effect) {
    switch (step.kind) {
    case UndoStep_Revision: {
        if (step.key != reach.edited_root) return false; // Undo steps the edited effect's history only
        const EmitterData* data = revisions_of(reach, step);
        return data && data->current_revision == (in_effect ? step.to : step.from);
    }
    case UndoStep_PathSnapshot: {
        const PathSnapshots* slot = snapshots_of(reach, step);
        return slot && slot->position == (in_effect ? step.to : step.from);
    }
    case UndoStep_Delete: return in_effect ? BinnedDescriptor(reach, step) != nullptr : RestoredDescriptor(reach, step) != nullptr;
    case UndoStep_Import: {
        // In effect while something it added is shown; undone while something it added is in the bin.
        const UndoImport* import = ImportOf(&reach.history->order, step);
        for (uint32_t i = 0; import && i < import->roots.size; i++) {
            const uint64_t key = import->roots.data[i];
            if (in_effect ? restored_by_key(reach, key) != nullptr : binned_by_key(reach, key) != nullptr) return true;
        }
        return false;
    }
    case UndoStepKind_Count: return false;
    }
    return false;
}

// A revision step of an effect other than the edited one that its effect still stands at (`to` in
// effect, `from` undone): Undo and Redo cannot take it, and the steps behind it wait for it.
bool waits_for_its_effect(const UndoReach& reach, const UndoStep& step, bool in_effect) {
    if (step.kind != UndoStep_Revision || step.key == reach.edited_root) return false;
    const EmitterData* data = revisions_of(reach, step);
    return data && data->current_revision == (in_effect ? step.to : step.from);
}

// The latest step in effect that matches, of the given kind (or any kind for VYR_NONE); VYR_NONE
// when there is none, or when a change of another effect comes first.
uint32_t latest_in_effect(const UndoOrder* order, const UndoReach& reach, uint32_t kind) {
    for (uint32_t i = order->steps.size; i-- > 0;) {
        const UndoStep& step = order->steps.data[i];
        if (step.undone || (kind != VYR_NONE && step.kind != kind)) continue;
        if (matches(reach, step, true)) return i;
        if (kind == VYR_NONE && waits_for_its_effect(reach, step, true)) return VYR_NONE;
    }
    return VYR_NONE;
}

void free_import(UndoImport* import) {
    import->roots.free();
    import->shapes.free();
}

// Frees the imports no step names any more.
void drop_unnamed_imports(UndoOrder* order) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < order->imports.size; i++) {
        UndoImport* import = &order->imports.data[i];
        bool named = false;
        for (const UndoStep& step : order->steps) named = named || (step.kind == UndoStep_Import && step.key == import->id);
        if (named) order->imports.data[kept++] = *import;
        else free_import(import);
    }
    order->imports.size = kept;
}

} // namespace

uint64_t DescriptorKey(const vyr_effect_descriptor_s* descriptor) {
    return descriptor ? (uint64_t)(uintptr_t)vyr_GetDescriptorUserData(descriptor) : 0;
}

void PushUndoStep(UndoOrder* order, const UndoStep& step) {
    keep_steps(order, [](const UndoStep& s) { return !s.undone; });
    if (order->steps.size >= kMaxUndoSteps) {
        const uint32_t drop = order->steps.size - kMaxUndoSteps + 1;
        uint32_t seen = 0;
        keep_steps(order, [&seen, drop](const UndoStep&) { return seen++ >= drop; });
    }
    UndoStep pushed = step;
    pushed.undone = 0;
    order->steps.push_back(pushed);
    drop_unnamed_imports(order);
}

void PushImportStep(UndoOrder* order, TreeEdits* edits) {
    if (!edits->imported.size) return;
    UndoImport import;
    import.id = order->next_import++;
    import.roots = edits->imported;
    import.shapes = edits->imported_shapes;
    edits->imported = {};
    edits->imported_shapes = {};
    order->imports.push_back(import);
    PushUndoStep(order, {UndoStep_Import, 0, import.id, 0, 0});
}

const UndoImport* ImportOf(const UndoOrder* order, const UndoStep& step) {
    if (step.kind != UndoStep_Import) return nullptr;
    for (const UndoImport& import : order->imports)
        if (import.id == step.key) return &import;
    return nullptr;
}

void ImportedDescriptors(const UndoReach& reach, const UndoImport& import, bool in_tree, vyr_vector_t<vyr_effect_descriptor_s*>* out) {
    for (uint64_t key : import.roots) {
        if (!reach.library) continue;
        if (vyr_effect_descriptor_s* d = in_tree ? restored_by_key(reach, key) : binned_by_key(reach, key)) out->push_back(d);
    }
}

uint32_t PickUndoStep(const UndoOrder* order, const UndoReach& reach) {
    if (reach.path_owner) {
        const uint32_t path = latest_in_effect(order, reach, UndoStep_PathSnapshot);
        if (path != VYR_NONE) return path;
    }
    return latest_in_effect(order, reach, VYR_NONE);
}

uint32_t PickRedoStep(const UndoOrder* order, const UndoReach& reach) {
    // The undos are walked back: in a path edit mode that is the path's first, as Undo took them.
    uint32_t best = VYR_NONE;
    uint64_t waiting = 0; // the latest undo of another effect's revision: what was undone before it waits
    for (uint32_t i = 0; i < order->steps.size; i++) {
        const UndoStep& step = order->steps.data[i];
        if (!step.undone) continue;
        if (waits_for_its_effect(reach, step, false) && step.undone > waiting) waiting = step.undone;
        if (!matches(reach, step, false)) continue;
        if (best == VYR_NONE || step.undone > order->steps.data[best].undone) best = i;
    }
    return best != VYR_NONE && order->steps.data[best].undone > waiting ? best : VYR_NONE;
}

void MarkUndone(UndoOrder* order, uint32_t index) {
    if (index < order->steps.size) order->steps.data[index].undone = ++order->stamp;
}

void MarkRedone(UndoOrder* order, uint32_t index) {
    if (index < order->steps.size) order->steps.data[index].undone = 0;
}

vyr_effect_descriptor_s* BinnedDescriptor(const UndoReach& reach, const UndoStep& step) {
    return step.kind == UndoStep_Delete ? binned_by_key(reach, step.key) : nullptr;
}

vyr_effect_descriptor_s* RestoredDescriptor(const UndoReach& reach, const UndoStep& step) {
    return step.kind == UndoStep_Delete ? restored_by_key(reach, step.key) : nullptr;
}

// Steps crossed going back are undone latest first, so Redo takes the earliest of them first.
template <typename Same>
static void note_move(UndoOrder* order, int32_t from, int32_t to, Same same) {
    if (to < from) {
        for (uint32_t i = order->steps.size; i-- > 0;) {
            UndoStep& step = order->steps.data[i];
            if (same(step) && !step.undone && step.to <= from && step.from >= to) step.undone = ++order->stamp;
        }
    } else if (to > from) {
        for (UndoStep& step : order->steps)
            if (same(step) && step.undone && step.from >= from && step.to <= to) step.undone = 0;
    }
}

void NoteRevisionMove(UndoOrder* order, uint64_t key, int32_t from, int32_t to) {
    note_move(order, from, to, [key](const UndoStep& s) { return s.kind == UndoStep_Revision && s.key == key; });
}

void NotePathMove(UndoOrder* order, uint64_t key, uint32_t slot, int32_t from, int32_t to) {
    note_move(order, from, to, [key, slot](const UndoStep& s) { return s.kind == UndoStep_PathSnapshot && s.key == key && s.slot == slot; });
}

void ShiftPathSteps(UndoOrder* order, uint64_t key, uint32_t slot) {
    for (UndoStep& step : order->steps) {
        if (step.kind != UndoStep_PathSnapshot || step.key != key || step.slot != slot) continue;
        step.from--;
        step.to--;
    }
    keep_steps(order, [](const UndoStep& s) { return s.kind != UndoStep_PathSnapshot || s.from >= 0; });
}

void ForgetPathSteps(UndoOrder* order, uint64_t key, uint32_t slot) {
    keep_steps(order, [key, slot](const UndoStep& s) { return s.kind != UndoStep_PathSnapshot || s.key != key || s.slot != slot; });
}

void ClearUndoOrder(UndoOrder* order) {
    order->steps.clear();
    drop_unnamed_imports(order);
    order->stamp = 0;
}

void FreeUndoOrder(UndoOrder* order) {
    ClearUndoOrder(order);
    order->steps.free();
    order->imports.free();
}

} // namespace vyr_editor

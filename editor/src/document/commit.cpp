// History commits: an edit becomes a revision of its root effect only when the effect's state hash
// changed; a commit made after undo drops the revisions that could have been redone and frees the
// descriptors only those revisions still needed. Also revision 0 of every effect, emptying a
// history, and the versions of a saved library.
#include "document/history.h"

#include <stdio.h>

#include "document/edit_door.h"

namespace vyr_editor {

void FreeEffectChange(vyr_effect_change_t* change) {
    change->lines.Free();
    change->path_points.free();
    change->second_path_points.free();
    change->child_order.free();
}

void ClearCurrentRevisions(vyr_vector_t<vyr_effect_change_t>* revisions) {
    for (vyr_effect_change_t& revision : *revisions) revision.current = 0;
}

// Whether any revision of the list names `descriptor` as the descriptor it changes.
static bool named_by_revisions(const vyr_vector_t<vyr_effect_change_t>& revisions, const vyr_effect_descriptor_s* descriptor) {
    for (const vyr_effect_change_t& revision : revisions) {
        if (revision.descriptor == descriptor) return true;
    }
    return false;
}

// Drops the revisions after the current one and frees the hidden descriptors that only they named;
// not the one the incoming revision names (a delete hides its descriptor before it is recorded).
// Returns true when the preview stage was cleared for a freed descriptor.
static bool drop_redo_tail(const EditContext& context, EmitterData* data, const vyr_effect_descriptor_s* incoming) {
    vyr_vector_t<vyr_effect_descriptor_s*> candidates = {};
    while (data->revisions.size > 1) {
        vyr_effect_change_t* last = &data->revisions.data[data->revisions.size - 1];
        if (last->current) break;
        vyr_effect_descriptor_s* descriptor = last->descriptor;
        if (descriptor && vyr_IsDescriptorHidden(descriptor)) {
            bool listed = false;
            for (vyr_effect_descriptor_s* candidate : candidates) listed = listed || candidate == descriptor;
            if (!listed) candidates.push_back(descriptor);
        }
        FreeEffectChange(last);
        data->revisions.size -= 1;
    }
    bool preview_cleared = false;
    for (vyr_effect_descriptor_s* candidate : candidates) {
        if (candidate == incoming || named_by_revisions(data->revisions, candidate)) continue;
        if (RemoveFromBaseEffect(context, candidate, &data->base_snapshot, &preview_cleared)) printf("Effect removed\n");
    }
    candidates.free();
    return preview_cleared;
}

// The revisions from `first` on are new or gone: replay looks at them again for the paths they made.
static void forget_made_paths_from(EmitterData* data, uint32_t first) {
    if (data->made_paths_scanned > first) data->made_paths_scanned = first;
    while (data->made_path_revisions.size && data->made_path_revisions.data[data->made_path_revisions.size - 1] >= first)
        data->made_path_revisions.size -= 1;
}

void MarkSpriteSettingsStale(vyr_effect_descriptor_s* effect) {
    vyr_library_s* library = effect->library;
    constexpr uint32_t kNeedsRecording = 4;
    if (vyr_sprite_data_settings_s* data = vyr_LibraryRecord(library, &vyr_library_s::sprite_data_settings, effect->sprite_data_settings)) {
        data->flags |= kNeedsRecording;
    }
    if (vyr_sprite_sheet_settings_s* sheet = vyr_LibraryRecord(library, &vyr_library_s::sprite_sheet_settings, effect->sprite_sheet_settings)) {
        sheet->animation_flags |= kNeedsRecording;
    }
}

vyr_effect_change_t* AddHistory(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change, bool initial) {
    History* history = context.history;
    EmitterData* data = GetEmitterData(history, effect);
    if (!data) {
        FreeEffectChange(change);
        return nullptr;
    }
    if (!initial) {
        if (data->revisions.size == 0) {
            InitialCommit(context, effect);
            data = GetEmitterData(history, effect);
        }
        SettleCommit(context, effect, change);
        const uint64_t hash = HashEffectState(effect);
        change->state_hash = hash;
        const int32_t current = data->current_revision;
        if (current >= 0 && (uint32_t)current < data->revisions.size && data->revisions.data[current].state_hash == hash) {
            FreeEffectChange(change);
            return &data->revisions.data[current];
        }
    }
    const int32_t from = data->current_revision;
    // The kept states of the revisions that go, go with them.
    DropKeptSnapshots(history, data, effect->library, from > 0 ? (uint32_t)from : 0);
    const bool preview_cleared = drop_redo_tail(context, data, change->descriptor);
    data = GetEmitterData(history, effect); // freeing records' descriptors never moves the map, but look again
    ClearCurrentRevisions(&data->revisions);
    forget_made_paths_from(data, data->revisions.size);
    data->current_revision = (int32_t)data->revisions.size;
    change->revision_index = data->revisions.size;
    change->current = 1;
    data->revisions.push_back(*change);
    *change = vyr_effect_change_t(); // the history owns the buffers now
    if (!initial) effect->version = data->saved_version + 1;
    // The revision is the latest step behind Ctrl+Z; what was undone before it, of any kind, is no
    // longer redone. A delete or an import made before it stays in the order, below it.
    if (!initial) PushUndoStep(&history->order, {UndoStep_Revision, 0, DescriptorKey(effect), from, data->current_revision});
    if (!initial) KeepSnapshotIfDue(context, effect);
    // The committed effect's exports are stale (not the edited effect's, which may be another).
    MarkSpriteSettingsStale(effect);
    // The stage let go of what the dropped revisions freed: the effect starts again at the frame's end.
    if (preview_cleared) QueueRestart(context, 0.0f);
    return &data->revisions.data[data->revisions.size - 1];
}

void InitialCommit(const EditContext& context, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data) return;
    FreeBaseEffect(&data->base_snapshot, effect->library); // a snapshot made before is replaced whole
    DropKeptSnapshots(context.history, data, effect->library, 0);
    data->base_snapshot = vyr_base_effect_state_t{};
    CreateBaseEffect(effect, &data->base_snapshot);
    ClearCurrentRevisions(&data->revisions);
    vyr_effect_change_t change;
    change.descriptor = effect;
    change.revision_index = data->revisions.size;
    change.current = 1;
    change.description.Setf("%s: Initial revision.###", effect->name.text);
    AddHistory(context, effect, &change, true); // no hash: revision 0 keeps 0, so the first edit always commits
}

// Calls visit(descriptor) for every root-level descriptor of the library that is no folder, inside
// folders at any depth too.
template <typename Visit>
static void for_each_root_item(vyr_library_s* library, Visit visit) {
    if (!library) return;
    vyr_vector_t<vyr_effect_descriptor_s*> stack = {};
    for (vyr_effect_descriptor_s* root : library->effects) stack.push_back(root);
    while (stack.size) {
        vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
        if (descriptor->type == vyr_type_folder) {
            for (vyr_effect_descriptor_s* child : descriptor->children) stack.push_back(child);
        } else {
            visit(descriptor);
        }
    }
    stack.free();
}

void CreateInitialCommits(const EditContext& context, vyr_library_s* library) {
    for_each_root_item(library, [&](vyr_effect_descriptor_s* descriptor) {
        EmitterData* data = descriptor->type == vyr_type_effect ? GetEmitterData(context.history, descriptor) : nullptr;
        if (data && data->revisions.size == 0) InitialCommit(context, descriptor);
    });
}

void DeleteHistory(History* history, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(history, effect);
    if (!data || data->revisions.size < 2) return;
    DropKeptSnapshots(history, data, effect->library, 0);
    forget_made_paths_from(data, 1);
    data->state_off_history = 1; // the effect stays as it is, the base snapshot as it was
    for (uint32_t i = 1; i < data->revisions.size; i++) FreeEffectChange(&data->revisions.data[i]);
    data->revisions.size = 1;
    data->current_revision = 0;
    data->revisions.data[0].current = 1;
}

void MarkEffectVersionsSaved(History* history, vyr_library_s* library) {
    for_each_root_item(library, [&](vyr_effect_descriptor_s* descriptor) {
        EmitterData* data = GetEmitterData(history, descriptor);
        if (!data) return;
        data->saved_version = descriptor->version;
        // The History window marks the revision the file now holds.
        if (data->current_revision >= 0 && (uint32_t)data->current_revision < data->revisions.size) {
            data->saved_state_hash = data->revisions.data[data->current_revision].state_hash;
            data->saved_revision_known = 1;
        }
    });
}

} // namespace vyr_editor

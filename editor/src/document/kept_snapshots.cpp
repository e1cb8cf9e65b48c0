// Kept snapshots: a root effect's state every so many revisions, taken as the revision is committed,
// so that undo, redo and a History jump restore the nearest kept state at or below their target and
// replay only the revisions after it, however long the history. Each is a snapshot tree of the effect
// at its revision (private copies of its descriptors' slots in the library's arrays, as the base
// snapshot holds them) with what the editor's records held then: each descriptor's own path slots and
// the hue rows' colour copies, hue and colour factor. Their memory is bounded: an effect keeps at
// most kMaxKeptSnapshots (past it, its interval doubles and every other one goes), and all effects'
// kept snapshots together at most the history's budget, kKeptSnapshotBytes (past it, the effect
// holding the most is thinned the same way).
#include "document/history.h"

#include "document/edit_door.h"

namespace vyr_editor {

namespace {

// Calls visit on the descriptor and every descendant, hidden ones too, parents first.
template <typename Visit>
void visit_tree(vyr_effect_descriptor_s* root, Visit visit) {
    vyr_WalkDescriptors(&root, 1, [&](vyr_effect_descriptor_s* d) {
        visit(d);
        return false;
    });
}

uint64_t graph_bytes(const vyr_graph_s* graph) { return sizeof(*graph) + (uint64_t)vyr_GraphNodeCount(graph) * sizeof(vyr_attribute_node_s); }

uint64_t list_bytes(vyr_library_s* library, uint32_t slot) {
    const vyr_graph_list_s* list = slot == VYR_NONE ? nullptr : vyr_GetLibraryGraphList(library, slot);
    uint64_t bytes = 0;
    for (uint32_t i = 0; list && i < list->graphs.size; i++) bytes += graph_bytes(&list->graphs.data[i]);
    return bytes;
}

uint64_t path_bytes(vyr_library_s* library, uint32_t slot) {
    const vyr_emitter_path_s* path = slot == VYR_NONE ? nullptr : vyr_GetLibraryPath(library, slot);
    return path ? sizeof(*path) + (uint64_t)path->points.size * sizeof(vyr_vec3_t) : 0;
}

// What a snapshot tree's private slots hold: graphs with their nodes, force wave lists, paths and
// property records.
uint64_t tree_bytes(vyr_library_s* library, const vyr_base_effect_state_t& node) {
    const vyr_common_state_properties_s& c = node.common;
    uint64_t bytes = sizeof(node) + list_bytes(library, c.graph_list) + list_bytes(library, c.transform_graph_list) +
                     path_bytes(library, c.path) + path_bytes(library, c.second_path);
    if (c.shared_properties != VYR_NONE) bytes += sizeof(vyr_shared_emitter_properties_s);
    if (c.gpu_particle_properties != VYR_NONE) bytes += sizeof(vyr_gpu_particle_properties_s);
    if (node.type == vyr_type_emitter && c.emitter_properties != VYR_NONE) {
        bytes += sizeof(vyr_particle_emitter_properties_s);
        if (const vyr_particle_emitter_properties_s* p = vyr_LibraryRecord(library, &vyr_library_s::particle_emitter_properties, c.emitter_properties)) {
            const uint32_t forces = p->force_count < VYR_MAX_FORCES ? p->force_count : VYR_MAX_FORCES;
            for (uint32_t f = 0; f < forces; f++) bytes += list_bytes(library, p->forces[f].wave_list);
        }
    } else if (node.type == vyr_type_ribbon_emitter && c.emitter_properties != VYR_NONE) {
        bytes += sizeof(vyr_ribbon_emitter_properties_s);
    }
    for (const vyr_base_effect_state_t& child : node.children) bytes += tree_bytes(library, child);
    return bytes;
}

uint64_t snapshot_bytes(vyr_library_s* library, const KeptSnapshot& kept) {
    uint64_t bytes = tree_bytes(library, kept.state) + (uint64_t)kept.records.capacity * sizeof(KeptRecord);
    for (const KeptRecord& record : kept.records)
        for (const vyr_graph_s& copy : record.color_copies) bytes += graph_bytes(&copy);
    return bytes;
}

// Counts a snapshot's memory again after its tree changed.
void recount(History* history, vyr_library_s* library, KeptSnapshot* kept) {
    history->kept_snapshot_bytes -= kept->bytes;
    kept->bytes = snapshot_bytes(library, *kept);
    history->kept_snapshot_bytes += kept->bytes;
}

void free_snapshot(History* history, KeptSnapshot* kept, vyr_library_s* library) {
    FreeBaseEffect(&kept->state, library);
    if (library) vyr_FreeLibraryStateSlots(library, kept->state.type, &kept->state.common);
    for (KeptRecord& record : kept->records)
        for (vyr_graph_s& copy : record.color_copies) vyr_FreeGraph(&copy);
    kept->records.free();
    history->kept_snapshot_bytes -= kept->bytes;
    *kept = KeptSnapshot{};
}

// Whether the path tools hold changes of a path of the effect that no revision records yet: the
// effect's state then is not the state of its current revision.
bool path_tools_hold_changes(History* history, vyr_effect_descriptor_s* effect) {
    bool held = false;
    visit_tree(effect, [&](vyr_effect_descriptor_s* d) {
        const EmitterData* data = GetEmitterData(history, d);
        for (uint32_t slot = 0; data && slot < 2; slot++) {
            const PathSnapshots& snapshots = data->path_history[slot];
            held = held || (snapshots.snapshots.size && snapshots.position != snapshots.committed) ||
                   data->panel_settings.path_change_counter[slot] != data->panel_settings.path_commit_counter[slot];
        }
    });
    return held;
}

// The state bits no file holds and no revision writes (which emitters the preview runs and draws):
// a replay from revision 0 leaves them as the base snapshot holds them, so a kept snapshot does too.
constexpr uint32_t kPreviewStateBits = VYR_STATE_ENABLED | VYR_STATE_DO_NOT_RENDER;

// Depth-first search of a snapshot tree for the node of `descriptor`.
const vyr_base_effect_state_t* node_of(const vyr_base_effect_state_t& node, const vyr_effect_descriptor_s* descriptor) {
    if (node.descriptor == descriptor) return &node;
    for (const vyr_base_effect_state_t& child : node.children)
        if (const vyr_base_effect_state_t* found = node_of(child, descriptor)) return found;
    return nullptr;
}

void take_preview_bits(vyr_base_effect_state_t* node, const vyr_base_effect_state_t& base) {
    if (const vyr_base_effect_state_t* own = node_of(base, node->descriptor))
        node->common.state_flags = (node->common.state_flags & ~kPreviewStateBits) | (own->common.state_flags & kPreviewStateBits);
    for (vyr_base_effect_state_t& child : node->children) take_preview_bits(&child, base);
}

// Every other kept snapshot of the record goes (the first, the third, ...) and its interval doubles.
void thin(History* history, EmitterData* data, vyr_library_s* library) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < data->kept_snapshots.size; i++) {
        if (i % 2 == 0) free_snapshot(history, &data->kept_snapshots.data[i], library);
        else data->kept_snapshots.data[kept++] = data->kept_snapshots.data[i];
    }
    data->kept_snapshots.size = kept;
    data->kept_interval *= 2;
}

// The record whose kept snapshots hold the most; null when none holds any. Keys of records that hold
// none leave the list of owners.
EmitterData* largest_owner(History* history) {
    EmitterData* largest = nullptr;
    uint64_t most = 0;
    uint32_t owners = 0;
    for (uint32_t i = 0; i < history->kept_snapshot_owners.size; i++) {
        const uint64_t key = history->kept_snapshot_owners.data[i];
        EmitterData* data = GetEmitterData(history, key);
        if (!data || !data->kept_snapshots.size) continue;
        history->kept_snapshot_owners.data[owners++] = key;
        uint64_t bytes = 0;
        for (const KeptSnapshot& kept : data->kept_snapshots) bytes += kept.bytes;
        if (bytes > most) {
            most = bytes;
            largest = data;
        }
    }
    history->kept_snapshot_owners.size = owners;
    return largest;
}

} // namespace

void KeepSnapshotIfDue(const EditContext& context, vyr_effect_descriptor_s* effect) {
    History* history = context.history;
    EmitterData* data = GetEmitterData(history, effect);
    if (!data || data->current_revision <= 0 || (uint32_t)data->current_revision >= data->revisions.size) return;
    const uint32_t revision = (uint32_t)data->current_revision;
    if (!data->kept_interval) data->kept_interval = history->kept_snapshot_interval ? history->kept_snapshot_interval : 1;
    const uint32_t last = data->kept_snapshots.size ? data->kept_snapshots.data[data->kept_snapshots.size - 1].revision : 0;
    if (revision < last + data->kept_interval || data->state_off_history) return;
    // The door takes new colour copies after such a revision is recorded: kept at the next one.
    if (data->revisions.data[revision].refresh_color_copies || path_tools_hold_changes(history, effect)) return;

    vyr_library_s* library = effect->library;
    KeptSnapshot kept = {};
    kept.revision = revision;
    CreateBaseEffect(effect, &kept.state);
    take_preview_bits(&kept.state, data->base_snapshot);
    visit_tree(effect, [&](vyr_effect_descriptor_s* d) {
        KeptRecord& record = kept.records.push_back(KeptRecord{});
        record.descriptor = d;
        record.path = d->common.path;
        record.second_path = d->common.second_path;
        const EmitterData* own = GetEmitterData(history, d);
        record.hue = own ? own->hue : 0.0f;
        record.color_factor = own ? own->color_factor : 1.0f;
        for (uint32_t c = 0; c < 3; c++) {
            vyr_InitGraph(&record.color_copies[c], VYR_GRAPH_BUCKET_SIZE);
            if (own) vyr_CopyGraph(&own->color_copies[c], &record.color_copies[c], true);
        }
    });
    kept.bytes = snapshot_bytes(library, kept);
    history->kept_snapshot_bytes += kept.bytes;
    if (!data->kept_snapshots.size) history->kept_snapshot_owners.push_back(DescriptorKey(effect));
    data->kept_snapshots.push_back(kept);
    if (data->kept_snapshots.size > kMaxKeptSnapshots) thin(history, data, library);
    while (history->kept_snapshot_bytes > history->kept_snapshot_budget) {
        EmitterData* largest = largest_owner(history);
        if (!largest) break;
        thin(history, largest, library);
    }
}

const KeptSnapshot* NearestKeptSnapshot(const EmitterData* data, uint32_t target) {
    // The kept revisions rise: the last one at or below the target, by halving.
    uint32_t low = 0, high = data->kept_snapshots.size;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (data->kept_snapshots.data[middle].revision <= target) low = middle + 1;
        else high = middle;
    }
    return low ? &data->kept_snapshots.data[low - 1] : nullptr;
}

void RestoreKeptSnapshot(History* history, vyr_effect_descriptor_s* effect, const KeptSnapshot* kept) {
    // The paths the descriptors had then (a switch to Path made one later): the tree's path copies
    // are written into them.
    for (const KeptRecord& record : kept->records) {
        record.descriptor->common.path = record.path;
        record.descriptor->common.second_path = record.second_path;
    }
    RestoreSnapshotTree((vyr_base_effect_state_t*)&kept->state);
    // The hue rows' records: those of descriptors that joined later as at revision 0, the rest as kept.
    UpdateDataColors(history, effect);
    if (EmitterData* data = GetEmitterData(history, effect)) {
        data->hue = 0.0f;
        data->color_factor = 1.0f;
    }
    for (const KeptRecord& record : kept->records) {
        EmitterData* own = GetEmitterData(history, record.descriptor);
        if (!own) continue;
        own->hue = record.hue;
        own->color_factor = record.color_factor;
        for (uint32_t c = 0; c < 3; c++) vyr_CopyGraph(&record.color_copies[c], &own->color_copies[c], true);
    }
}

void DropKeptSnapshots(History* history, EmitterData* data, vyr_library_s* library, uint32_t revision) {
    while (data->kept_snapshots.size && data->kept_snapshots.data[data->kept_snapshots.size - 1].revision > revision) {
        free_snapshot(history, &data->kept_snapshots.data[data->kept_snapshots.size - 1], library);
        data->kept_snapshots.size -= 1;
    }
    if (revision == 0) data->kept_interval = 0; // a new history starts with the first interval again
}

void AddToKeptSnapshots(History* history, EmitterData* data, vyr_effect_descriptor_s* descriptor) {
    for (KeptSnapshot& kept : data->kept_snapshots) {
        if (AddSnapshotNode(&kept.state, descriptor)) recount(history, descriptor->library, &kept);
    }
}

void RemoveFromKeptSnapshots(History* history, EmitterData* data, const vyr_effect_descriptor_s* descriptor) {
    vyr_library_s* library = descriptor->library;
    // Whether a record's descriptor is the freed one or lies below it.
    auto below = [descriptor](const vyr_effect_descriptor_s* d) {
        for (; d; d = d->parent)
            if (d == descriptor) return true;
        return false;
    };
    for (KeptSnapshot& kept : data->kept_snapshots) {
        RemoveSnapshotNode(&kept.state, descriptor, library);
        uint32_t records = 0;
        for (uint32_t i = 0; i < kept.records.size; i++) {
            KeptRecord& record = kept.records.data[i];
            if (!below(record.descriptor)) {
                kept.records.data[records++] = record;
                continue;
            }
            for (vyr_graph_s& copy : record.color_copies) vyr_FreeGraph(&copy);
        }
        kept.records.size = records;
        recount(history, library, &kept);
    }
}

void FreeKeptSnapshots(History* history, EmitterData* data, vyr_library_s* library) {
    for (KeptSnapshot& kept : data->kept_snapshots) free_snapshot(history, &kept, library);
    data->kept_snapshots.free();
    data->kept_interval = 0;
}

} // namespace vyr_editor

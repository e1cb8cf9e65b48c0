// The base snapshot of an effect: its state at revision 0, one node per descriptor, each holding
// private copies of its descriptor's graph lists, paths and property records in slots of the
// library's own arrays. Undo restores it and replays the later revisions on top.
#include "document/history.h"

#include "document/edit_door.h"

namespace vyr_editor {

// A new list of the same kind as the descriptor's list in `slot`, holding a copy of it; VYR_NONE
// when the descriptor has none. Taking the new slot may move the array, so both lists are looked up
// after it.
static uint32_t copy_graph_list_slot(vyr_library_s* library, uint32_t slot) {
    const vyr_graph_list_s* source = vyr_GetLibraryGraphList(library, slot);
    if (slot == VYR_NONE || !source) return VYR_NONE;
    // The kind is read as an argument, before the call can move the array. `source` must not be
    // used after this line.
    const uint32_t copy = vyr_AddLibraryGraphs(library, source->kind);
    vyr_CopyGraphList(vyr_GetLibraryGraphList(library, slot), vyr_GetLibraryGraphList(library, copy));
    return copy;
}

// A new path holding a copy of the descriptor's path in `slot`; VYR_NONE when it has none.
static uint32_t copy_path_slot(vyr_library_s* library, uint32_t slot) {
    // The path follows the same order as the graph list: test, allocate, then look both up by
    // index, because a pointer taken before the allocation could be stale.
    if (slot == VYR_NONE || !vyr_GetLibraryPath(library, slot)) return VYR_NONE;
    const uint32_t copy = vyr_AllocateLibraryPath(library);
    vyr_CopyPath(vyr_GetLibraryPath(library, slot), "snapshot", vyr_GetLibraryPath(library, copy));
    return copy;
}

// Expects a fresh node. Children are appended and slot indexes are overwritten without being
// released, so filling a node twice would double its children and lose its slots.
void CreateBaseEffect(vyr_effect_descriptor_s* descriptor, vyr_base_effect_state_t* node) {
    vyr_library_s* library = descriptor->library;
    const vyr_common_state_properties_s& common = descriptor->common;
    node->descriptor = descriptor;
    node->type = descriptor->type;
    // Copies the whole state, slot indexes included, and the lines below replace each index with
    // one of a private copy. Any new slot field needs the same treatment, or the node would share
    // the descriptor's slot and give it back when the node is released.
    node->common = common;
    node->name = descriptor->name;
    node->common.graph_list = copy_graph_list_slot(library, common.graph_list);
    node->common.transform_graph_list = copy_graph_list_slot(library, common.transform_graph_list);
    node->common.path = copy_path_slot(library, common.path);
    node->common.second_path = copy_path_slot(library, common.second_path);
    node->common.shared_properties =
        common.shared_properties == VYR_NONE ? VYR_NONE : vyr_CloneSharedProperties(library, common.shared_properties, library);
    // The indexes just copied still name the descriptor's records. They are cleared first so that
    // a kind which clones nothing below owns nothing. emitter_properties indexes a different array
    // for particle and ribbon emitters, which is why the clone is chosen by type.
    node->common.emitter_properties = VYR_NONE;
    node->common.gpu_particle_properties = VYR_NONE;
    if (descriptor->type == vyr_type_emitter) {
        if (common.emitter_properties != VYR_NONE) {
            node->common.emitter_properties = vyr_CloneParticleEmitterProperties(library, common.emitter_properties, library);
        }
        if (common.gpu_particle_properties != VYR_NONE) {
            node->common.gpu_particle_properties = vyr_CloneGPUParticleProperties(library, common.gpu_particle_properties, library);
        }
    } else if (descriptor->type == vyr_type_ribbon_emitter && common.emitter_properties != VYR_NONE) {
        node->common.emitter_properties = vyr_CloneRibbonEmitterProperties(library, common.emitter_properties, library);
    }
    node->ribbon_flags = descriptor->ribbon_flags;
    node->effect_flags = descriptor->effect_flags;
    node->warmup_time = descriptor->warmup_time;
    node->noise_base_offset_range = descriptor->noise_base_offset_range;
    node->sort_passes = descriptor->sort_passes;
    node->emitter_handle[0] = descriptor->emitter_handle_x;
    node->emitter_handle[1] = descriptor->emitter_handle_y;
    node->emitter_handle[2] = descriptor->emitter_handle_z;
    for (vyr_effect_descriptor_s* child : descriptor->children) {
        // The reference stays good during the recursion, which appends to child_node's own
        // children and not to this array. It must not be kept past the next turn of the loop, when
        // this array may grow.
        vyr_base_effect_state_t& child_node = node->children.push_back(vyr_base_effect_state_t{});
        CreateBaseEffect(child, &child_node);
    }
}

// Gives the library slots a node owns back to the library.
static void release_node_slots(vyr_base_effect_state_t* node, vyr_library_s* library) {
    if (library) vyr_FreeLibraryStateSlots(library, node->type, &node->common);
}

// Releases everything below the node but not the slots of the node itself; a caller that drops the
// node must also call release_node_slots on it, as RemoveSnapshotNode does. Each child is handled
// the same way here, its subtree first, and the array is freed last because the loop reads from
// it.
void FreeBaseEffect(vyr_base_effect_state_t* node, vyr_library_s* library) {
    for (vyr_base_effect_state_t& child : node->children) {
        FreeBaseEffect(&child, library);
        release_node_slots(&child, library);
    }
    node->children.free();
}

// Depth-first search of the snapshot for the node of `descriptor`.
static vyr_base_effect_state_t* find_node(vyr_base_effect_state_t* root, const vyr_effect_descriptor_s* descriptor) {
    // An explicit stack replaces recursion. The result points into a parent's children array, so
    // it is good only until that array grows or is shifted by a removal.
    vyr_vector_t<vyr_base_effect_state_t*> stack = {};
    stack.reserve(8);
    stack.push_back(root);
    vyr_base_effect_state_t* found = nullptr;
    while (stack.size && !found) {
        vyr_base_effect_state_t* node = stack.data[--stack.size];
        if (node->descriptor == descriptor) found = node;
        for (vyr_base_effect_state_t& child : node->children) stack.push_back(&child);
    }
    stack.free();
    return found;
}

bool AddSnapshotNode(vyr_base_effect_state_t* root, vyr_effect_descriptor_s* descriptor) {
    // A descriptor without a parent is refused, since its node could only be the root, and so is
    // one whose parent the snapshot does not hold.
    if (!root || !root->descriptor || !descriptor || !descriptor->parent) return false;
    vyr_base_effect_state_t* parent = find_node(root, descriptor->parent);
    if (!parent) return false;
    // Appending may move the siblings, so pointers to their nodes taken earlier are no longer
    // good.
    vyr_base_effect_state_t& child = parent->children.push_back(vyr_base_effect_state_t{});
    CreateBaseEffect(descriptor, &child);
    // Set on the node alone, so the live descriptor stays as it is until a restore copies the
    // common state back.
    child.common.state_flags |= VYR_STATE_HIDDEN; // restoring the snapshot hides what joined later
    return true;
}

bool AddToBaseEffect(History* history, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* root_effect) {
    EmitterData* data = GetEmitterData(history, root_effect);
    // The kept snapshots are extended only after the base snapshot took the node, so a refusal
    // changes neither.
    if (!data || !AddSnapshotNode(&data->base_snapshot, descriptor)) return false;
    AddToKeptSnapshots(history, data, descriptor);
    return true;
}

// Looks only below `node`, which is itself never matched, so the root of a snapshot cannot be
// removed this way. The search goes into a child's subtree before moving on to the next child, and
// stops at the first match.
bool RemoveSnapshotNode(vyr_base_effect_state_t* node, const vyr_effect_descriptor_s* descriptor, vyr_library_s* library) {
    for (uint32_t i = 0; i < node->children.size; i++) {
        vyr_base_effect_state_t* child = &node->children.data[i];
        if (child->descriptor != descriptor) {
            if (RemoveSnapshotNode(child, descriptor, library)) return true;
            continue;
        }
        // Both calls are needed, and before the entry is overwritten: the first gives back the
        // slots of the descendants, the second those of the child.
        FreeBaseEffect(child, library);
        release_node_slots(child, library);
        // Closes the gap by moving the later nodes as raw bytes, which carries their children
        // arrays along without copying them. With 5 children and i = 1, 3 nodes move down; for the
        // last child nothing moves. The stale bytes left at the end fall outside the reduced size.
        memmove((void*)child, (const void*)(child + 1), (node->children.size - i - 1) * sizeof(*child));
        node->children.size -= 1;
        return true;
    }
    return false;
}

// On success the descriptor itself is freed, so the caller's pointer is dead afterwards. If the
// snapshot does not hold it, nothing is touched and the result is false. preview_cleared may be
// null and is only ever set to true, so the caller must start it at false.
bool RemoveFromBaseEffect(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_base_effect_state_t* node, bool* preview_cleared) {
    if (!RemoveSnapshotNode(node, descriptor, descriptor->library)) return false;
    // The kept snapshots of the effect whose snapshot this is name it too.
    if (EmitterData* data = GetEmitterData(context.history, node->descriptor)) RemoveFromKeptSnapshots(context.history, data, descriptor);
    // Nothing of the editor may keep pointing at it, and the stage must not run it, once it is freed.
    if (ForgetDescriptors(context, descriptor) && preview_cleared) *preview_cleared = true;
    // Unlinked before it is freed, so that the parent never lists a dead child, and reindexed
    // because the later siblings have moved up.
    if (vyr_effect_descriptor_s* parent = descriptor->parent) {
        parent->children.find_erase(descriptor);
        vyr_ReindexEffect(parent);
    }
    vyr_FreeDescriptor(descriptor);
    return true;
}

static void restore_node(vyr_base_effect_state_t* node, bool* renamed) {
    vyr_effect_descriptor_s* descriptor = node->descriptor;
    vyr_library_s* library = descriptor->library;
    vyr_common_state_properties_s* common = &descriptor->common;
    // The contents are copied into the descriptor's own lists and the slots are not exchanged, so
    // the snapshot stays intact and can be restored again.
    vyr_CopyGraphList(vyr_GetLibraryGraphList(library, node->common.graph_list), vyr_GetLibraryGraphList(library, common->graph_list));
    vyr_CopyGraphList(vyr_GetLibraryGraphList(library, node->common.transform_graph_list),
                         vyr_GetLibraryGraphList(library, common->transform_graph_list));

    // Everything of the common state but the descriptor's own slots, so pointers into them stay good.
    const vyr_common_state_properties_s own = *common;
    *common = node->common;
    // The assignment above also brought in the node's slot indexes. Left there, live edits would
    // write into the snapshot, and both sides would release the same slots. A new slot field in
    // the common state must be put back here too.
    common->graph_list = own.graph_list;
    common->transform_graph_list = own.transform_graph_list;
    common->path = own.path;
    common->second_path = own.second_path;
    common->emitter_properties = own.emitter_properties;
    common->shared_properties = own.shared_properties;
    common->gpu_particle_properties = own.gpu_particle_properties;

    descriptor->effect_flags = node->effect_flags;
    descriptor->warmup_time = node->warmup_time;
    descriptor->ribbon_flags = node->ribbon_flags;
    descriptor->noise_base_offset_range = node->noise_base_offset_range;
    descriptor->sort_passes = node->sort_passes;
    descriptor->emitter_handle_x = node->emitter_handle[0];
    descriptor->emitter_handle_y = node->emitter_handle[1];
    descriptor->emitter_handle_z = node->emitter_handle[2];
    // Compared before the name is overwritten. The flag is never reset, so one renamed descriptor
    // anywhere in the tree is enough to report it.
    if (strcmp(descriptor->name.text, node->name.text) != 0) *renamed = true;
    descriptor->name = node->name;

    if (descriptor->type == vyr_type_emitter) {
        // The target is found through the descriptor, so its own indexes must already be back in
        // the common state; the source is found through the node's index.
        vyr_particle_emitter_properties_s* target = vyr_GetParticleEmitterProperties(descriptor);
        vyr_particle_emitter_properties_s* source = vyr_LibraryRecord(library, &vyr_library_s::particle_emitter_properties, node->common.emitter_properties);
        if (target && source) vyr_CopyParticleEmitterProperties(library, source, target);
        vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(descriptor);
        vyr_gpu_particle_properties_s* gpu_source = vyr_LibraryRecord(library, &vyr_library_s::gpu_particle_properties, node->common.gpu_particle_properties);
        if (gpu && gpu_source) *gpu = *gpu_source;
    } else if (descriptor->type == vyr_type_ribbon_emitter) {
        vyr_ribbon_emitter_properties_s* target = vyr_GetRibbonEmitterProperties(descriptor);
        vyr_ribbon_emitter_properties_s* source = vyr_LibraryRecord(library, &vyr_library_s::ribbon_properties, node->common.emitter_properties);
        if (target && source) *target = *source;
    }
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    vyr_shared_emitter_properties_s* shared_source = vyr_LibraryRecord(library, &vyr_library_s::shared_properties, node->common.shared_properties);
    // Either record can be absent, for a folder for instance, and then nothing is copied.
    if (shared && shared_source) {
        *shared = *shared_source;
        if (vyr_IsEmitter(descriptor)) {
            // The shape record may have moved since the snapshot: find it again by its key.
            const uint32_t index = library->particle_shapes.GetIndex(shared->image_hash);
            if (index != VYR_NONE) common->image = &library->particle_shapes.data.data[index];
        }
    }

    const uint32_t node_paths[2] = {node->common.path, node->common.second_path};
    const uint32_t own_paths[2] = {own.path, own.second_path};
    for (uint32_t p = 0; p < 2; p++) {
        // Contents are copied only when both sides have a path; this step neither creates nor
        // removes one.
        if (node_paths[p] == VYR_NONE || own_paths[p] == VYR_NONE) continue;
        vyr_emitter_path_s* target = vyr_GetLibraryPath(library, own_paths[p]);
        vyr_CopyPath(vyr_GetLibraryPath(library, node_paths[p]), "restore", target);
        // The copy changes the path's data, so its nodes are built again from it.
        vyr_BuildPathNodes(target);
    }

    // Children are restored before they are reordered. The order is taken from the snapshot's
    // nodes, and live children it does not name end up behind those it does.
    for (vyr_base_effect_state_t& child : node->children) restore_node(&child, renamed);
    if (node->children.size >= 2) {
        vyr_vector_t<vyr_effect_descriptor_s*> order = {};
        for (const vyr_base_effect_state_t& child : node->children) order.push_back(child.descriptor);
        ReorderChildrenToMatch(descriptor, order.data, order.size);
        order.free();
    }
}

// Restores the states only. The rename result is dropped and the library's effect paths are not
// refreshed, so a caller that needs them current must see to that itself or use
// RestoreToBaseEffect.
void RestoreSnapshotTree(vyr_base_effect_state_t* node) {
    bool renamed = false;
    if (node && node->descriptor) restore_node(node, &renamed);
}

void RestoreToBaseEffect(vyr_base_effect_state_t* node) {
    if (!node || !node->descriptor) return;
    bool renamed = false;
    restore_node(node, &renamed);
    vyr_library_s* library = node->descriptor->library;
    // The path names are rebuilt only after a rename, and before the map below is updated from the
    // restored tree.
    if (renamed) vyr_SetEffectLibraryPaths(node->descriptor);
    // Hidden bits came back with the common states: the path map follows them.
    if (library) vyr_UpdateLibraryEffectPaths(library);
}

// Rearranges the existing children and never adds or drops one. With children A, B, C, D and an
// order of C, X, A, A the result is C, A, B, D: X is not a child, the second A is a repeat, and B
// and D follow in their old relative order.
void ReorderChildrenToMatch(vyr_effect_descriptor_s* parent, vyr_effect_descriptor_s* const* order, uint32_t count) {
    if (!parent || parent->children.size < 2) return;
    vyr_vector_t<vyr_effect_descriptor_s*>& children = parent->children;
    auto holds = [](const vyr_vector_t<vyr_effect_descriptor_s*>& list, const vyr_effect_descriptor_s* d) {
        for (const vyr_effect_descriptor_s* entry : list) {
            if (entry == d) return true;
        }
        return false;
    };
    vyr_vector_t<vyr_effect_descriptor_s*> list = {};
    for (uint32_t i = 0; i < count; i++) {
        // Skips entries that are not children of this parent as well as repeats, so `order` may be
        // out of date.
        if (holds(children, order[i]) && !holds(list, order[i])) list.push_back(order[i]);
    }
    for (vyr_effect_descriptor_s* child : children) {
        if (!holds(list, child)) list.push_back(child);
    }
    // Equal sizes mean the list is a pure rearrangement and fits the existing storage exactly. If
    // children held the same pointer twice, the list would come out shorter and the order would be
    // left alone.
    if (list.size == children.size) {
        memcpy((void*)children.data, (const void*)list.data, list.size * sizeof(*list.data));
        // Positions have changed, so the stored indexes are renewed from the new order.
        vyr_ReindexEffect(parent);
    }
    list.free();
}

} // namespace vyr_editor

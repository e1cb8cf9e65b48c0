// Deep copies of effects and emitters, within one library or into another: every record the source
// owns is copied into new slots of the destination, its children are copied in order, and an
// emitter that spawns from a sibling is pointed at the copy of that sibling. Also overwriting a
// descriptor with a copy, and registering a template's copy under its paths.
//
// A copy into another library never keeps a slot index of the source's library: graph lists,
// preview-camera, sprite-sheet and sprite-data records are all copied there whatever the flags say,
// and an emitter's shape link is looked up again among the destination's shapes.

#include <string.h>

#include "vyrelight.h"

namespace {

// The global graph list that nested effects share with the effect at the top of their chain: the
// source's and the copy's. A nested effect whose source shares the chain's list shares the copy's.
struct clone_chain_s {
    uint32_t source_list;
    uint32_t copy_list;
};

const clone_chain_s no_chain = {VYR_NONE, VYR_NONE};

template <typename T>
bool holds_slot(const vyr_vector_t<T>* array, uint32_t index) {
    return index != VYR_NONE && index < array->size;
}

bool is_emitter_type(uint32_t type) {
    return type == vyr_type_emitter || type == vyr_type_ribbon_emitter;
}

// A new list in `to` holding a copy of list `slot` of `from` (graphs, nodes, colour mode).
uint32_t copy_graph_list(vyr_library_s* from, uint32_t slot, vyr_library_s* to) {
    const vyr_graph_list_s* source = vyr__get_library_graph_list(from, slot);
    if (!source) return VYR_NONE;
    const uint32_t copy = vyr__add_library_graphs(to, source->kind);
    // Looked up again: taking the new list may have moved the source's array.
    vyr__copy_graph_list(vyr__get_library_graph_list(from, slot), vyr__get_library_graph_list(to, copy));
    return copy;
}

// A new settings record in `to`: a copy of record `index` of `from`, or `defaults` when it has none.
template <typename T>
uint32_t copy_settings_record(const vyr_vector_t<T>* from, uint32_t index, vyr_vector_t<T>* to, const T& defaults) {
    T record = from && holds_slot(from, index) ? from->data[index] : defaults;
    to->push_back(record);
    return to->size - 1;
}

// The copy's colour row. Within a library a list keeps a row of its own (its private row
// re-plotted, or a new one); in another library equal ramps share one row there.
void give_color_ramp(vyr_library_s* library, vyr_graph_list_s* list, bool other_library) {
    if (!other_library) {
        vyr__edit_color_ramp_bitmap(library, list);
        return;
    }
    vyr_color_ramp_bitmap_data_t* ramps = &library->color_ramps;
    const uint64_t hash = vyr__hash_color_graphs(list);
    const uint32_t index = ramps->color_ramp_ids.GetIndex(hash);
    if (index != VYR_NONE && index < ramps->color_ramp_ids.data.size) {
        list->color_ramp_location = ramps->color_ramp_ids.data.data[index];
        return;
    }
    list->color_ramp_location = vyr__add_color_ramp_to_bitmap(ramps, list);
    ramps->color_ramp_ids.SetIndex(hash, list->color_ramp_location);
}

// The shape of the same key among the library's own shapes, or none.
void relink_shape(vyr_effect_descriptor_s* descriptor, vyr_library_s* library) {
    descriptor->common.image = nullptr;
    const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    if (!shared) return;
    const uint32_t index = library->particle_shapes.GetIndex(shared->image_hash);
    if ((int32_t)index < 0 || index >= library->particle_shapes.data.size) return;
    descriptor->common.image = &library->particle_shapes.data.data[index];
}

// The records the copy owns, in new slots of the destination: shared settings, and the particle
// emitter (also an effect's, between libraries), GPU or ribbon emitter record.
void clone_records(const vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* from, vyr_library_s* library) {
    const vyr_common_state_properties_s* original = &source->common;
    vyr_common_state_properties_s* common = &target->common;
    const uint32_t type = target->type;
    const bool other_library = from != library;
    common->shared_properties = from && holds_slot(&from->shared_properties, original->shared_properties)
                                    ? vyr__clone_library_shared_properties(from, original->shared_properties, library)
                                    : VYR_NONE;
    if (type == vyr_type_emitter || (type == vyr_type_effect && other_library)) {
        common->emitter_properties = from && holds_slot(&from->particle_emitter_properties, original->emitter_properties)
                                         ? vyr__clone_library_particle_emitter_properties(from, original->emitter_properties, library)
                                         : VYR_NONE;
    }
    if (type == vyr_type_emitter) {
        common->gpu_particle_properties = from && holds_slot(&from->gpu_particle_properties, original->gpu_particle_properties)
                                              ? vyr__clone_library_gpu_particle_properties(from, original->gpu_particle_properties, library)
                                              : VYR_NONE;
    } else if (type == vyr_type_ribbon_emitter) {
        common->emitter_properties = from && holds_slot(&from->ribbon_properties, original->emitter_properties)
                                         ? vyr__clone_library_ribbon_emitter_properties(from, original->emitter_properties, library)
                                         : VYR_NONE;
    }
}

// Graph lists: own copies (a nested effect on its chain's list takes the chain's copy), or the
// source's slots (one library only). Returns the chain the copy's children follow.
clone_chain_s clone_graph_lists(const vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* from, vyr_library_s* library,
                                uint32_t flags, clone_chain_s chain) {
    const vyr_common_state_properties_s* original = &source->common;
    vyr_common_state_properties_s* common = &target->common;
    const uint32_t type = target->type;
    if (flags & VYR_CLONE_OWN_GRAPH_LISTS) {
        const bool shares_chain = type == vyr_type_effect && chain.source_list != VYR_NONE && original->graph_list == chain.source_list;
        common->graph_list = shares_chain ? chain.copy_list : copy_graph_list(from, original->graph_list, library);
        common->transform_graph_list = copy_graph_list(from, original->transform_graph_list, library);
    }
    if (type == vyr_type_folder) return no_chain;
    if (type == vyr_type_effect && chain.source_list == VYR_NONE) return {original->graph_list, common->graph_list};
    return chain;
}

// An effect's settings records: its own preview camera when asked (always between libraries), and
// its sprite settings between libraries. Other kinds own none, so between libraries their indexes go.
void clone_settings_records(const vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* from, vyr_library_s* library,
                            uint32_t flags) {
    const bool other_library = from != library;
    if (target->type != vyr_type_effect) {
        if (other_library) {
            target->sprite_sheet_settings = 0;
            target->sprite_data_settings = 0;
            target->preview_camera_settings = 0;
        }
        return;
    }
    if (flags & VYR_CLONE_MARK_EFFECTS) target->effect_flags |= VYR_EFFECT_CLONE_MARK;
    const bool has_camera = from && holds_slot(&from->preview_camera_settings, source->preview_camera_settings);
    if (other_library || ((flags & VYR_CLONE_OWN_PREVIEW_CAMERA) && has_camera)) {
        target->preview_camera_settings = copy_settings_record(from ? &from->preview_camera_settings : nullptr, source->preview_camera_settings,
                                                               &library->preview_camera_settings, vyr__default_preview_camera_settings(1));
    }
    if (other_library) {
        target->sprite_sheet_settings = copy_settings_record(from ? &from->sprite_sheet_settings : nullptr, source->sprite_sheet_settings,
                                                             &library->sprite_sheet_settings, vyr__default_sprite_sheet_settings());
        target->sprite_data_settings = copy_settings_record(from ? &from->sprite_data_settings : nullptr, source->sprite_data_settings,
                                                            &library->sprite_data_settings, vyr__default_sprite_data_settings());
    }
}

// An emitter's derived state made for its new home: shape, maximum life, graph caches, colour ramp
// and GPU row; and its paths in new slots holding the source's settings and control points, built.
void clone_emitter_parts(const vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* from, vyr_library_s* library) {
    const bool other_library = from != library;
    vyr_common_state_properties_s* common = &target->common;
    if (other_library) relink_shape(target, library);
    vyr__update_emitter_max_life(target);
    vyr__update_lerp_graphs_of_effect(target, false);
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, common->graph_list);
    if (list) give_color_ramp(library, list, other_library);
    vyr__update_emitter_gpu_properties(target);
    uint32_t* slots[2] = {&common->path, &common->second_path};
    const uint32_t source_slots[2] = {source->common.path, source->common.second_path};
    for (uint32_t i = 0; i < 2; i++) {
        vyr_emitter_path_s* source_path = from ? vyr__get_library_path(from, source_slots[i]) : nullptr;
        if (source_slots[i] == VYR_NONE || !source_path) {
            *slots[i] = VYR_NONE;
            continue;
        }
        const uint32_t copy = vyr__allocate_library_path(library);
        vyr_emitter_path_s* copy_path = vyr__get_library_path(library, copy);
        // Paths live in buckets, so the source's address survives the take.
        vyr__copy_path(source_path, "", copy_path);
        vyr__build_path_nodes(copy_path);
        *slots[i] = copy;
    }
}

void clone_into(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* library, uint32_t flags, clone_chain_s chain);

// The source's children copied in order under the copy: emitters through the tree operation,
// sub-effects and folders attached by hand.
void clone_children(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* library, uint32_t flags, clone_chain_s chain) {
    for (uint32_t i = 0; i < source->children.size; i++) {
        vyr_effect_descriptor_s* child = source->children.data[i];
        if (!child) continue;
        if (is_emitter_type(child->type)) {
            vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(child->type);
            if (!copy) continue;
            clone_into(child, copy, library, flags, chain);
            vyr__add_emitter_to_effect(target, copy, child->type);
        } else {
            vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(vyr_type_effect);
            if (!copy) continue;
            clone_into(child, copy, library, flags, chain);
            if (copy->type != vyr_type_folder) copy->type = vyr_type_effect;
            copy->parent = target;
            copy->library = target->library;
            copy->uid = ++library->uid;
            target->children.push_back(copy);
            vyr__reindex_effect(target);
            vyr__settle_descriptor_paths(library, copy);
        }
    }
}

void clone_into(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* library, uint32_t flags, clone_chain_s chain) {
    vyr_library_s* from = vyr__has_tag(source->library, VYR_LIBRARY_TAG) ? source->library : nullptr;
    if (from != library) flags |= VYR_CLONE_OWN_GRAPH_LISTS;
    // Every field, then no children of its own yet.
    memcpy((void*)target, (const void*)source, sizeof(*target));
    memset((void*)&target->children, 0, sizeof(target->children));
    clone_records(source, target, from, library);
    target->common.state_flags |= VYR_STATE_ENABLED;
    if (!(flags & VYR_CLONE_KEEP_USER_DATA)) target->user_data = nullptr;
    target->library = library;
    const clone_chain_s children_chain = clone_graph_lists(source, target, from, library, flags, chain);
    clone_settings_records(source, target, from, library, flags);
    if (is_emitter_type(target->type)) clone_emitter_parts(source, target, from, library);
    clone_children(source, target, library, flags, children_chain);
}

// ------------------------------------------------------------------------------------------------
// Paired emitters of a copy
// ------------------------------------------------------------------------------------------------

struct pair_s {
    uint32_t child;   // position of the emitter that spawns from another
    uint32_t partner; // position of its source among the same children
};

// The pairs among `parent`'s children whose key names a sibling in the library's path map.
void collect_pairs(vyr_effect_descriptor_s* parent, vyr_vector_t<pair_s>* pairs) {
    pairs->clear();
    vyr_library_s* library = parent->library;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    for (uint32_t i = 0; i < parent->children.size; i++) {
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(parent->children.data[i]);
        if (!shared || !vyr__emits_from_another_emitter(shared->emission_type) || !shared->paired_emitter_hash) continue;
        vyr_effect_descriptor_s* partner = vyr__get_library_effect_by_key(library, shared->paired_emitter_hash);
        for (uint32_t j = 0; partner && j < parent->children.size; j++) {
            if (parent->children.data[j] == partner) {
                pairs->push_back({i, j});
                break;
            }
        }
    }
}

bool subtree_has_pairs(vyr_effect_descriptor_s* source, vyr_vector_t<pair_s>* scratch) {
    collect_pairs(source, scratch);
    if (scratch->size) return true;
    for (uint32_t i = 0; i < source->children.size; i++) {
        if (subtree_has_pairs(source->children.data[i], scratch)) return true;
    }
    return false;
}

// Walks source and copy side by side (same shape): each copied emitter that spawns from a sibling
// takes the path hash of the copy of that sibling.
void assign_pairs(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* copy, vyr_vector_t<pair_s>* scratch) {
    collect_pairs(source, scratch);
    for (uint32_t p = 0; p < scratch->size; p++) {
        const pair_s pair = scratch->data[p];
        if (pair.child >= copy->children.size || pair.partner >= copy->children.size) continue;
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(copy->children.data[pair.child]);
        if (shared) shared->paired_emitter_hash = copy->children.data[pair.partner]->path_hash;
    }
    const uint32_t count = source->children.size < copy->children.size ? source->children.size : copy->children.size;
    for (uint32_t i = 0; i < count; i++) assign_pairs(source->children.data[i], copy->children.data[i], scratch);
}

// Points the copy's paired emitters, at every depth, at the copy's own emitters. A copy in the tree
// has its paths where it stands; a detached copy is registered first (as the remapping of paired
// emitters does) so that its descriptors have the paths they will be found by. True when a
// detached copy was registered.
bool remap_copy_pairs(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* copy, bool attached) {
    vyr_vector_t<pair_s> scratch;
    memset((void*)&scratch, 0, sizeof(scratch));
    bool registered = false;
    if (subtree_has_pairs(source, &scratch)) {
        vyr_library_s* library = copy->library;
        vyr__reindex_effect(copy);
        if (attached) {
            vyr__update_library_effect_paths(library);
        } else if (!copy->parent) {
            vyr__set_effect_library_paths(copy);
            registered = true;
        }
        assign_pairs(source, copy, &scratch);
    }
    scratch.free();
    return registered;
}

// True when `descriptor` stands in its parent's children or among its library's roots.
bool is_attached(vyr_effect_descriptor_s* descriptor) {
    const vyr_vector_t<vyr_effect_descriptor_s*>* siblings = nullptr;
    if (descriptor->parent) siblings = vyr__has_tag(descriptor->parent, VYR_EFFECT_DESCRIPTOR_TAG) ? &descriptor->parent->children : nullptr;
    else if (vyr__has_tag(descriptor->library, VYR_LIBRARY_TAG)) siblings = &descriptor->library->effects;
    for (uint32_t i = 0; siblings && i < siblings->size; i++) {
        if (siblings->data[i] == descriptor) return true;
    }
    return false;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Copying
// ------------------------------------------------------------------------------------------------

void vyr__clone_effect(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, vyr_library_s* library, uint32_t flags) {
    if (!source || !target || source == target || !vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    clone_into(source, target, library, flags, no_chain);
}

// The copy made for a template stays registered in the library's path map, where the simulation
// finds the sources of its paired emitters; the template takes it out again when it is freed.
vyr_effect_descriptor_s* vyr__clone_effect_for_template(vyr_effect_descriptor_s* source, vyr_library_s* library) {
    if (!source || !vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(source->type);
    if (!copy) return nullptr;
    vyr__clone_effect(source, copy, library, VYR_CLONE_OWN_GRAPH_LISTS);
    remap_copy_pairs(source, copy, false);
    return copy;
}

vyr_effect_descriptor_s* vyr__clone_effect_into_library(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* ignored, vyr_library_s* library, uint32_t flags) {
    if (!source || !vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(source->type);
    if (!copy) return nullptr;
    vyr__clone_effect(source, copy, library, flags);
    // A detached copy (an undo snapshot, a copy thrown away) must not stay in the path map, where
    // lookups would find it, or find it freed.
    if (remap_copy_pairs(source, copy, false)) vyr__update_library_effect_paths(library);
    return copy;
}

vyr_effect_descriptor_s* vyr__clone_emitter(vyr_effect_descriptor_s* source, vyr_library_s* library, uint32_t flags) {
    if (!source || !vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(source->type);
    if (!copy) return nullptr;
    vyr__clone_effect(source, copy, library, flags);
    return copy;
}

void vyr__overwrite_effect(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s** target) {
    if (!source || !target) return;
    vyr_effect_descriptor_s* copy = *target;
    const bool live = vyr__has_tag(copy, VYR_EFFECT_DESCRIPTOR_TAG);
    if (live && copy == source) return;
    vyr_library_s* library = source->library;
    if (live && vyr__has_tag(copy->library, VYR_LIBRARY_TAG)) library = copy->library;
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;

    // A live target keeps its object and its place in the tree: parent, position, uid and path.
    bool attached = false;
    vyr_effect_descriptor_s* parent = nullptr;
    uint32_t library_index = VYR_NONE, uid = 0;
    uint64_t path_hash = 0;
    vyr_str_t<512> path;
    if (live) {
        attached = is_attached(copy);
        parent = copy->parent;
        library_index = copy->library_index;
        uid = copy->uid;
        path_hash = copy->path_hash;
        path = copy->path;
        const bool own_library = copy->library == library;
        vyr__clear_effect(copy);
        // Its old children are freed: the path map must not name them while the copy is built.
        if (own_library) vyr__update_library_effect_paths(library);
    } else {
        copy = vyr_CreateEffectDescriptor(source->type);
        if (!copy) return;
        *target = copy;
    }

    vyr__clone_effect(source, copy, library, VYR_CLONE_OVERWRITE_FLAGS);
    if (live) {
        copy->parent = parent;
        copy->library_index = library_index;
        copy->uid = uid;
        copy->path_hash = path_hash;
        copy->path = path;
    }
    const bool registered = remap_copy_pairs(source, copy, attached);
    // The copy's new descriptors get their paths where it stands; a detached one leaves the map.
    if (attached || registered) vyr__update_library_effect_paths(library);
}

// ------------------------------------------------------------------------------------------------
// Template paths
// ------------------------------------------------------------------------------------------------

void vyr__add_template_path(vyr_effect_template_s* effect_template, vyr_effect_descriptor_s* descriptor, const char* path) {
    if (!effect_template || !descriptor || !path) return;
    effect_template->descriptors.SetIndex(vyr__hash_name(&effect_template->descriptors.hasher, path), descriptor);
    // Hidden children too: a template reaches every descriptor of its copy.
    for (uint32_t i = 0; i < descriptor->children.size; i++) {
        vyr_effect_descriptor_s* child = descriptor->children.data[i];
        if (!child) continue;
        vyr_str_t<512> child_path;
        child_path.Setf("%s/%s", path, child->name.text);
        vyr__add_template_path(effect_template, child, child_path.text);
    }
}

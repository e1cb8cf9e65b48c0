// Graph lists: the library slots that hold one descriptor's graphs (or one force's wave graph),
// taking and releasing them, copying one into another, reaching a graph through its descriptor or
// its id, and which graph type each index of each kind of list holds.

#include <string.h>

#include "vyrelight.h"

// Graph count and node bucket size of each list kind; kinds without graphs (folders) get none.
static uint32_t vyr__graph_count_of_kind(uint32_t kind) {
    switch (kind) {
    case vyr_type_effect: return VYR_EFFECT_GRAPH_COUNT;
    case vyr_type_emitter: return VYR_EMITTER_GRAPH_COUNT;
    case vyr_type_ribbon_emitter: return VYR_RIBBON_GRAPH_COUNT;
    case vyr_type_force: return VYR_FORCE_GRAPH_COUNT;
    case vyr_type_transform: return VYR_TRANSFORM_GRAPH_COUNT;
    default: return 0;
    }
}

// ------------------------------------------------------------------------------------------------
// Taking and releasing lists
// ------------------------------------------------------------------------------------------------

uint32_t vyr__add_library_graphs(vyr_library_s* library, uint32_t kind) {
    uint32_t slot = vyr__pop_free_slot(&library->free_graph_lists);
    if (slot == VYR_NONE) {
        vyr_graph_list_s empty;
        memset((void*)&empty, 0, sizeof(empty));
        library->graph_lists.push_back(empty);
        slot = library->graph_lists.size - 1;
    }
    // A reused slot starts like a fresh one: no graphs, no colour row of its own.
    vyr_graph_list_s* list = &library->graph_lists.data[slot];
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
    list->graphs.free();
    memset((void*)list, 0, sizeof(*list));
    list->graphs.alignment = 16;
    list->kind = kind;

    uint32_t count = vyr__graph_count_of_kind(kind);
    uint32_t bucket_size = kind == vyr_type_force ? VYR_FORCE_GRAPH_BUCKET_SIZE : VYR_GRAPH_BUCKET_SIZE;
    if (count) {
        list->graphs.reserve(count);
        list->graphs.size = count;
        for (uint32_t g = 0; g < count; g++) vyr__init_graph(&list->graphs.data[g], bucket_size);
    }
    return slot;
}

uint32_t vyr__add_library_transform_graphs(vyr_library_s* library) {
    return vyr__add_library_graphs(library, vyr_type_transform);
}

void vyr__add_library_effect_graphs(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    // A nested effect shares the global graphs of the effect at the top of its chain.
    if (descriptor->parent && descriptor->parent->type != vyr_type_folder) {
        vyr_effect_descriptor_s* top = vyr__get_root_effect(descriptor);
        descriptor->common.graph_list = top->common.graph_list;
        return;
    }
    descriptor->common.graph_list = vyr__add_library_graphs(library, vyr_type_effect);
}

void vyr__free_library_graph_list(vyr_library_s* library, uint32_t slot) {
    if (!vyr__slot_can_be_released(&library->free_graph_lists, slot, library->graph_lists.size)) return;
    library->free_graph_lists.push_back(slot);
    vyr_graph_list_s* list = &library->graph_lists.data[slot];
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
    list->graphs.free();
}

void vyr__free_graph_list_graphs(vyr_graph_list_s* list) {
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
}

// ------------------------------------------------------------------------------------------------
// Reaching lists and graphs
// ------------------------------------------------------------------------------------------------

vyr_graph_list_s* vyr__get_library_graph_list(vyr_library_s* library, uint32_t slot) {
    if (!library || slot >= library->graph_lists.size) return nullptr;
    return &library->graph_lists.data[slot];
}

static vyr_graph_s* vyr__graph_in_slot(vyr_library_s* library, uint32_t slot, uint32_t index) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list || index >= list->graphs.size) return nullptr;
    return &list->graphs.data[index];
}

vyr_graph_s* vyr__get_effect_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return vyr__graph_in_slot(descriptor->library, descriptor->common.graph_list, index);
}

vyr_graph_s* vyr__get_effect_transform_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return vyr__graph_in_slot(descriptor->library, descriptor->common.transform_graph_list, index);
}

uint32_t vyr__get_effect_graph_index_by_type(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    return type < vyr_graph_transform_roll ? descriptor->common.graph_list : descriptor->common.transform_graph_list;
}

vyr_graph_s* vyr__get_graph(vyr_library_s* library, vyr_graph_id_s id) {
    return vyr__graph_in_slot(library, id.list_slot, id.graph_index);
}

void vyr__copy_graph_list(vyr_graph_list_s* source, vyr_graph_list_s* target) {
    if (!source || !target || source == target) return;
    uint32_t count = source->graphs.size < target->graphs.size ? source->graphs.size : target->graphs.size;
    for (uint32_t g = 0; g < count; g++) vyr__copy_graph(&source->graphs.data[g], &target->graphs.data[g], true);
    target->color_interpolation_mode = source->color_interpolation_mode;
}

// ------------------------------------------------------------------------------------------------
// Which graph type each list index holds
// ------------------------------------------------------------------------------------------------

// Emitter list (58 graphs).
static const uint8_t vyr__emitter_list_types[VYR_EMITTER_GRAPH_COUNT] = {
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, // 0-19
    37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,                     // 20-34
    53, 55, 56, 57, 52, 58, 59, 60, 61,                                             // 35-43
    63, 64, 65, 66, 67, 68, 69, 70, 71, 72,                                         // 44-53
    90, 91, 92, 93,                                                                 // 54-57
};

// Ribbon emitter list (41 graphs).
static const uint8_t vyr__ribbon_list_types[VYR_RIBBON_GRAPH_COUNT] = {
    20, 21, 22, 23, 24, 25, 26, 27, 28,                                     // 0-8
    30, 36, 37, 39, 48, 49, 50, 51, 55, 56, 57, 58, 52, 60, 62,             // 9-23
    73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89,     // 24-40
};

uint32_t vyr__graph_type_of_list_index(uint32_t kind, uint32_t index) {
    switch (kind) {
    case vyr_type_effect:
        return index < VYR_EFFECT_GRAPH_COUNT ? index : (uint32_t)vyr_graph_none;
    case vyr_type_emitter:
        return index < VYR_EMITTER_GRAPH_COUNT ? vyr__emitter_list_types[index] : (uint32_t)vyr_graph_none;
    case vyr_type_ribbon_emitter:
        return index < VYR_RIBBON_GRAPH_COUNT ? vyr__ribbon_list_types[index] : (uint32_t)vyr_graph_none;
    case vyr_type_force:
        return index < VYR_FORCE_GRAPH_COUNT ? (uint32_t)vyr_graph_force_wave : (uint32_t)vyr_graph_none;
    case vyr_type_transform:
        return index < VYR_TRANSFORM_GRAPH_COUNT ? vyr_graph_transform_roll + index : (uint32_t)vyr_graph_none;
    default:
        return vyr_graph_none;
    }
}

uint32_t vyr__graph_list_index_of_type(uint32_t kind, uint32_t type) {
    if (type == vyr_graph_none) return VYR_NONE;
    uint32_t count = vyr__graph_count_of_kind(kind);
    for (uint32_t index = 0; index < count; index++) {
        if (vyr__graph_type_of_list_index(kind, index) == type) return index;
    }
    return VYR_NONE;
}

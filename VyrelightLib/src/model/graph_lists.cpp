// Graph lists: the library slots that hold one descriptor's graphs (or one force's wave graph),
// taking and releasing them, copying one into another, reaching a graph through its descriptor or
// its id, and which graph type each index of each kind of list holds.

#include <string.h>

#include "vyrelight.h"

// Graph count and node bucket size of each list kind; kinds without graphs (folders) get none.
static uint32_t vyr__graph_count_of_kind(uint32_t kind) {
    // This count sizes a new list and bounds the search by type, so a new kind of list needs a
    // case here as well as in vyr__graph_type_of_list_index. With 0 for a kind, its lists stay
    // empty and no type is ever found in them.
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
    // Released slots are used before the array grows. VYR_NONE means that none is free, and the
    // new slot is then the last element.
    uint32_t slot = vyr__pop_free_slot(&library->free_graph_lists);
    if (slot == VYR_NONE) {
        vyr_graph_list_s empty;
        // The zeroed entry counts no graphs, so the clean-up below, which fresh and reused slots
        // both pass through, has no graph to release here.
        memset((void*)&empty, 0, sizeof(empty));
        library->graph_lists.push_back(empty);
        slot = library->graph_lists.size - 1;
    }
    // A reused slot starts like a fresh one: no graphs, no colour row of its own.
    vyr_graph_list_s* list = &library->graph_lists.data[slot];
    // Graphs the slot still counts go first, then their array. Both steps must precede the memset,
    // which wipes the pointer and size needed to find them.
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
    list->graphs.free();
    memset((void*)list, 0, sizeof(*list));
    // The memset has just cleared the alignment, so it is set again here, ahead of the reserve
    // that takes the storage.
    list->graphs.alignment = 16;
    list->kind = kind;

    uint32_t count = vyr__graph_count_of_kind(kind);
    uint32_t bucket_size = kind == vyr_type_force ? VYR_FORCE_GRAPH_BUCKET_SIZE : VYR_GRAPH_BUCKET_SIZE;
    if (count) {
        list->graphs.reserve(count);
        // The size is set by hand rather than by pushing elements, so vyr__init_graph has to run
        // on every graph before the list is used.
        list->graphs.size = count;
        for (uint32_t g = 0; g < count; g++) vyr__init_graph(&list->graphs.data[g], bucket_size);
    }
    // Callers keep the slot number and look the list up through it. A kind without graphs still
    // takes a slot, with an empty list in it.
    return slot;
}

// No descriptor is written here: the caller has to store the returned slot, whereas
// vyr__add_library_effect_graphs stores its own.
uint32_t vyr__add_library_transform_graphs(vyr_library_s* library) {
    return vyr__add_library_graphs(library, vyr_type_transform);
}

// The top effect must have its list before this runs for a nested one, because the slot number is
// copied as it stands and later changes to the top are not followed. If the top holds slot 5, the
// nested effect gets 5 too, and an edit through either reaches the same graphs. A folder as parent
// does not count as nesting, so an effect directly inside one takes a list of its own.
void vyr__add_library_effect_graphs(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    // A nested effect shares the global graphs of the effect at the top of its chain.
    if (descriptor->parent && descriptor->parent->type != vyr_type_folder) {
        vyr_effect_descriptor_s* top = vyr__get_root_effect(descriptor);
        descriptor->common.graph_list = top->common.graph_list;
        return;
    }
    descriptor->common.graph_list = vyr__add_library_graphs(library, vyr_type_effect);
}

// The entry stays in the array, emptied, so the numbers of all other slots remain valid. Nested
// effects may hold the same slot number as their top effect, so one release takes the graphs from
// all of them. A slot that vyr__slot_can_be_released refuses is left untouched.
void vyr__free_library_graph_list(vyr_library_s* library, uint32_t slot) {
    if (!vyr__slot_can_be_released(&library->free_graph_lists, slot, library->graph_lists.size)) return;
    library->free_graph_lists.push_back(slot);
    vyr_graph_list_s* list = &library->graph_lists.data[slot];
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
    list->graphs.free();
}

// Releases what the graphs hold but keeps the list's array and count, and does not put the slot on
// the free list, unlike vyr__free_library_graph_list.
void vyr__free_graph_list_graphs(vyr_graph_list_s* list) {
    for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
}

// ------------------------------------------------------------------------------------------------
// Reaching lists and graphs
// ------------------------------------------------------------------------------------------------

vyr_graph_list_s* vyr__get_library_graph_list(vyr_library_s* library, uint32_t slot) {
    // Only the range is checked: a slot on the free list still gives its entry, so a result that
    // is not null does not prove the slot is in use.
    if (!library || slot >= library->graph_lists.size) return nullptr;
    return &library->graph_lists.data[slot];
}

// The shared path of the lookups below: a missing library, a slot out of range and an index past
// the list's graphs all end in null.
static vyr_graph_s* vyr__graph_in_slot(vyr_library_s* library, uint32_t slot, uint32_t index) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list || index >= list->graphs.size) return nullptr;
    return &list->graphs.data[index];
}

// The index is a position in the list, not a graph type; vyr__graph_list_index_of_type turns one
// into the other. The descriptor itself must not be null.
vyr_graph_s* vyr__get_effect_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return vyr__graph_in_slot(descriptor->library, descriptor->common.graph_list, index);
}

vyr_graph_s* vyr__get_effect_transform_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return vyr__graph_in_slot(descriptor->library, descriptor->common.transform_graph_list, index);
}

// The result is the slot of the list that holds the type, not the graph's position in it. Types
// from vyr_graph_transform_roll upward go to the transform list, all lower ones to the
// descriptor's main list.
uint32_t vyr__get_effect_graph_index_by_type(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    return type < vyr_graph_transform_roll ? descriptor->common.graph_list : descriptor->common.transform_graph_list;
}

// An id names a place, not a particular graph: once its slot is released and taken again, the same
// id reaches the new list's graph.
vyr_graph_s* vyr__get_graph(vyr_library_s* library, vyr_graph_id_s id) {
    return vyr__graph_in_slot(library, id.list_slot, id.graph_index);
}

// Graphs are paired by position and the kinds are not compared, so both lists should be of one
// kind: position 0 is emission pitch in an emitter list but splatter in a ribbon list.
void vyr__copy_graph_list(vyr_graph_list_s* source, vyr_graph_list_s* target) {
    if (!source || !target || source == target) return;
    // The shorter list sets the limit. With 6 graphs in the source and 4 in the target, positions
    // 0 to 3 are copied; the other way round, the target's last two keep what they had.
    uint32_t count = source->graphs.size < target->graphs.size ? source->graphs.size : target->graphs.size;
    for (uint32_t g = 0; g < count; g++) vyr__copy_graph(&source->graphs.data[g], &target->graphs.data[g], true);
    target->color_interpolation_mode = source->color_interpolation_mode;
}

// ------------------------------------------------------------------------------------------------
// Which graph type each list index holds
// ------------------------------------------------------------------------------------------------

// The type of each graph of an emitter list, in vyr_emitter_graph_index order.
static const uint8_t vyr__emitter_list_types[VYR_EMITTER_GRAPH_COUNT] = {
    vyr_graph_property_emission_pitch,
    vyr_graph_property_emission_yaw,
    vyr_graph_property_emission_range,
    vyr_graph_property_splatter,
    vyr_graph_property_emitter_width,
    vyr_graph_property_emitter_height,
    vyr_graph_property_emitter_depth,
    vyr_graph_property_extrusion,
    vyr_graph_property_arc_size,
    vyr_graph_property_arc_offset,
    vyr_graph_base_life,
    vyr_graph_base_amount,
    vyr_graph_base_velocity,
    vyr_graph_base_width,
    vyr_graph_base_height,
    vyr_graph_base_weight,
    vyr_graph_base_pitch_spin,
    vyr_graph_base_yaw_spin,
    vyr_graph_base_roll_spin,
    vyr_graph_variation_life,
    vyr_graph_variation_amount,
    vyr_graph_variation_velocity,
    vyr_graph_variation_width,
    vyr_graph_variation_height,
    vyr_graph_variation_weight,
    vyr_graph_variation_path_trajectory_scale,
    vyr_graph_variation_pitch_spin,
    vyr_graph_variation_yaw_spin,
    vyr_graph_variation_roll_spin,
    vyr_graph_variation_noise_resolution,
    vyr_graph_variation_motion_randomness,
    vyr_graph_overtime_red,
    vyr_graph_overtime_green,
    vyr_graph_overtime_blue,
    vyr_graph_overtime_blendfactor,
    vyr_graph_overtime_velocity_adjuster,
    vyr_graph_overtime_intensity,
    vyr_graph_overtime_alpha_sharpness,
    vyr_graph_overtime_curved_alpha,
    vyr_graph_overtime_heat_response,
    vyr_graph_overtime_gradient_mapper,
    vyr_graph_overtime_velocity,
    vyr_graph_overtime_width,
    vyr_graph_overtime_height,
    vyr_graph_overtime_weight,
    vyr_graph_overtime_pitch_spin,
    vyr_graph_overtime_yaw_spin,
    vyr_graph_overtime_roll_spin,
    vyr_graph_overtime_stretch,
    vyr_graph_overtime_velocity_turbulance,
    vyr_graph_overtime_direction_turbulance,
    vyr_graph_overtime_direction,
    vyr_graph_overtime_noise_resolution,
    vyr_graph_overtime_motion_randomness,
    vyr_graph_factor_life,
    vyr_graph_factor_size,
    vyr_graph_factor_velocity,
    vyr_graph_factor_intensity,
};

// The type of each graph of a ribbon emitter list, in vyr_ribbon_graph_index order.
static const uint8_t vyr__ribbon_list_types[VYR_RIBBON_GRAPH_COUNT] = {
    vyr_graph_property_splatter,
    vyr_graph_property_emitter_width,
    vyr_graph_property_emitter_height,
    vyr_graph_property_emitter_depth,
    vyr_graph_property_extrusion,
    vyr_graph_property_arc_size,
    vyr_graph_property_arc_offset,
    vyr_graph_base_life,
    vyr_graph_base_amount,
    vyr_graph_base_width,
    vyr_graph_variation_life,
    vyr_graph_variation_amount,
    vyr_graph_variation_width,
    vyr_graph_overtime_red,
    vyr_graph_overtime_green,
    vyr_graph_overtime_blue,
    vyr_graph_overtime_blendfactor,
    vyr_graph_overtime_intensity,
    vyr_graph_overtime_alpha_sharpness,
    vyr_graph_overtime_curved_alpha,
    vyr_graph_overtime_gradient_mapper,
    vyr_graph_overtime_heat_response,
    vyr_graph_overtime_width,
    vyr_graph_overtime_overall_scale,
    vyr_graph_overtime_uv_offset_y,
    vyr_graph_overtime_uv_scale_y,
    vyr_graph_overtime_clip_offset,
    vyr_graph_overtime_clip_size,
    vyr_graph_overtime_morph_amount,
    vyr_graph_overtime_noise_amount,
    vyr_graph_overtime_noise_scroll,
    vyr_graph_overtime_lag_amount,
    vyr_graph_overlength_intensity,
    vyr_graph_overlength_alpha_sharpness,
    vyr_graph_overlength_curved_alpha,
    vyr_graph_overlength_gradient_map,
    vyr_graph_overlength_width,
    vyr_graph_overlength_fixed_angle,
    vyr_graph_overlength_morph_bias,
    vyr_graph_overlength_noise_envelope,
    vyr_graph_overlength_lag_profile,
};

// This ties the enum counts to the table sizes but does not check the entries. A table one entry
// short would still compile, its last element reading as type 0, which belongs to the effect list,
// and swapped entries would go unnoticed.
static_assert(vyr_emitter_graph_count == VYR_EMITTER_GRAPH_COUNT && vyr_ribbon_graph_count == VYR_RIBBON_GRAPH_COUNT &&
                  vyr_transform_graph_count == VYR_TRANSFORM_GRAPH_COUNT,
              "one index name per graph of each list");

uint32_t vyr__graph_type_of_list_index(uint32_t kind, uint32_t index) {
    switch (kind) {
    case vyr_type_effect:
        // Effect graph types start at 0 in list order, so the index is already the type.
        return index < VYR_EFFECT_GRAPH_COUNT ? index : (uint32_t)vyr_graph_none;
    case vyr_type_emitter:
        return index < VYR_EMITTER_GRAPH_COUNT ? vyr__emitter_list_types[index] : (uint32_t)vyr_graph_none;
    case vyr_type_ribbon_emitter:
        return index < VYR_RIBBON_GRAPH_COUNT ? vyr__ribbon_list_types[index] : (uint32_t)vyr_graph_none;
    case vyr_type_force:
        return index < VYR_FORCE_GRAPH_COUNT ? (uint32_t)vyr_graph_force_wave : (uint32_t)vyr_graph_none;
    case vyr_type_transform:
        // Transform types follow one another from vyr_graph_transform_roll in list order, so index
        // 2 is that value plus 2. Reordering the enum would change what each position holds.
        return index < VYR_TRANSFORM_GRAPH_COUNT ? vyr_graph_transform_roll + index : (uint32_t)vyr_graph_none;
    default:
        return vyr_graph_none;
    }
}

// Searches forward through vyr__graph_type_of_list_index, so the two directions cannot disagree.
// The position depends on the kind: base life is at 10 in an emitter list and at 7 in a ribbon
// list. A type the kind does not hold gives VYR_NONE, which callers must test before using the
// result as an index.
uint32_t vyr__graph_list_index_of_type(uint32_t kind, uint32_t type) {
    if (type == vyr_graph_none) return VYR_NONE;
    uint32_t count = vyr__graph_count_of_kind(kind);
    for (uint32_t index = 0; index < count; index++) {
        if (vyr__graph_type_of_list_index(kind, index) == type) return index;
    }
    return VYR_NONE;
}

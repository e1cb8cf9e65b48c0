// Taking, cloning and releasing the slots of a library's record arrays. Arrays whose records come
// and go with descriptors hand out their last released slot first; a taken record always holds its
// defaults (a GPU row all zero). A slot that is already on its free list is not released again, so
// two descriptors can never be handed one record.

#include <string.h>

#include "vyrelight.h"

bool vyr__slot_can_be_released(const vyr_vector_t<uint32_t>* free_list, uint32_t slot, uint32_t count) {
    if (slot >= count) return false; // none (VYR_NONE) or past the array
    for (uint32_t i = 0; i < free_list->size; i++) {
        if (free_list->data[i] == slot) return false;
    }
    return true;
}

uint32_t vyr__pop_free_slot(vyr_vector_t<uint32_t>* free_list) {
    if (free_list->size == 0) return VYR_NONE;
    return free_list->data[--free_list->size];
}

// Takes a slot of `array`: the last released one, else a new one; either way it holds `defaults`.
template <typename T>
static uint32_t vyr__take_slot(vyr_vector_t<T>* array, vyr_vector_t<uint32_t>* free_list, const T& defaults) {
    uint32_t index = vyr__pop_free_slot(free_list);
    if (index != VYR_NONE) {
        memcpy((void*)&array->data[index], (const void*)&defaults, sizeof(T));
        return index;
    }
    array->push_back(defaults);
    return array->size - 1;
}

// Takes a slot of `array` in `destination` holding a copy of `source`'s record `index`. The record is
// copied out first: when the two arrays are one, the take may move it.
template <typename T>
static uint32_t vyr__clone_slot(const vyr_vector_t<T>* source, uint32_t index, vyr_vector_t<T>* array,
                                vyr_vector_t<uint32_t>* free_list) {
    T copy;
    memcpy((void*)&copy, (const void*)&source->data[index], sizeof(T));
    return vyr__take_slot(array, free_list, copy);
}

// ------------------------------------------------------------------------------------------------
// Taking slots
// ------------------------------------------------------------------------------------------------

uint32_t vyr__allocate_library_particle_emitter_properties(vyr_library_s* library) {
    return vyr__take_slot(&library->particle_emitter_properties, &library->free_particle_emitter_properties,
                          vyr__default_particle_emitter_properties());
}

uint32_t vyr__allocate_library_shared_properties(vyr_library_s* library) {
    return vyr__take_slot(&library->shared_properties, &library->free_shared_properties, vyr__default_shared_emitter_properties());
}

uint32_t vyr__allocate_library_ribbon_emitter_properties(vyr_library_s* library) {
    return vyr__take_slot(&library->ribbon_properties, &library->free_ribbon_properties, vyr__default_ribbon_emitter_properties());
}

uint32_t vyr__allocate_library_particle_gpu_properties(vyr_library_s* library) {
    vyr_gpu_particle_properties_s row;
    memset((void*)&row, 0, sizeof(row));
    return vyr__take_slot(&library->gpu_particle_properties, &library->free_gpu_particle_properties, row);
}

uint32_t vyr__allocate_library_preview_camera_settings(vyr_library_s* library) {
    library->preview_camera_settings.push_back(vyr__default_preview_camera_settings(0));
    return library->preview_camera_settings.size - 1;
}

void vyr__add_library_sprite_sheet_settings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    library->sprite_sheet_settings.push_back(vyr__default_sprite_sheet_settings());
    descriptor->sprite_sheet_settings = library->sprite_sheet_settings.size - 1;
}

void vyr__add_library_sprite_data_settings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    library->sprite_data_settings.push_back(vyr__default_sprite_data_settings());
    descriptor->sprite_data_settings = library->sprite_data_settings.size - 1;
}

void vyr__add_library_preview_camera_settings_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    library->preview_camera_settings.push_back(vyr__default_preview_camera_settings(1));
    descriptor->preview_camera_settings = library->preview_camera_settings.size - 1;
}

// ------------------------------------------------------------------------------------------------
// Cloning slots. The source record is copied out before the destination slot is taken: when the two
// libraries are one, the take may move the array.
// ------------------------------------------------------------------------------------------------

uint32_t vyr__clone_library_particle_emitter_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) {
    uint32_t new_index = vyr__clone_slot(&source->particle_emitter_properties, index, &destination->particle_emitter_properties,
                                         &destination->free_particle_emitter_properties);
    // The copy's forces get lists of their own.
    vyr_particle_emitter_properties_s* copy = &destination->particle_emitter_properties.data[new_index];
    uint32_t force_count = copy->force_count < VYR_MAX_FORCES ? copy->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < force_count; i++) {
        uint32_t source_slot = copy->forces[i].wave_list;
        if (source_slot == VYR_NONE) continue;
        if (source_slot >= source->graph_lists.size) {
            // Nothing to copy: the number would name a list of the destination that the copy does not own.
            copy->forces[i].wave_list = VYR_NONE;
            continue;
        }
        uint32_t new_slot = vyr__add_library_graphs(destination, source->graph_lists.data[source_slot].kind);
        // Both lists are looked up after the new one exists, since taking it may move the lists.
        vyr__copy_graph_list(vyr__get_library_graph_list(source, source_slot), vyr__get_library_graph_list(destination, new_slot));
        destination->particle_emitter_properties.data[new_index].forces[i].wave_list = new_slot;
    }
    return new_index;
}

uint32_t vyr__clone_library_shared_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) {
    return vyr__clone_slot(&source->shared_properties, index, &destination->shared_properties, &destination->free_shared_properties);
}

uint32_t vyr__clone_library_ribbon_emitter_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) {
    return vyr__clone_slot(&source->ribbon_properties, index, &destination->ribbon_properties, &destination->free_ribbon_properties);
}

uint32_t vyr__clone_library_gpu_particle_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination) {
    return vyr__clone_slot(&source->gpu_particle_properties, index, &destination->gpu_particle_properties,
                           &destination->free_gpu_particle_properties);
}

// ------------------------------------------------------------------------------------------------
// Releasing slots
// ------------------------------------------------------------------------------------------------

void vyr__free_library_property_slots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common) {
    uint32_t shared = common->shared_properties;
    if (vyr__slot_can_be_released(&library->free_shared_properties, shared, library->shared_properties.size)) {
        library->free_shared_properties.push_back(shared);
    }

    uint32_t properties = common->emitter_properties;
    if (type == vyr_type_emitter) {
        if (vyr__slot_can_be_released(&library->free_particle_emitter_properties, properties, library->particle_emitter_properties.size)) {
            vyr_particle_emitter_properties_s* record = &library->particle_emitter_properties.data[properties];
            uint32_t force_count = record->force_count < VYR_MAX_FORCES ? record->force_count : VYR_MAX_FORCES;
            for (uint32_t i = 0; i < force_count; i++) {
                if (record->forces[i].wave_list != VYR_NONE) vyr__free_library_graph_list(library, record->forces[i].wave_list);
            }
            // Releasing the wave lists never touches this array, so the pointer is still good.
            memset((void*)record, 0, sizeof(*record));
            library->free_particle_emitter_properties.push_back(properties);
        }
        uint32_t gpu = common->gpu_particle_properties;
        if (vyr__slot_can_be_released(&library->free_gpu_particle_properties, gpu, library->gpu_particle_properties.size)) {
            memset((void*)&library->gpu_particle_properties.data[gpu], 0, sizeof(vyr_gpu_particle_properties_s));
            library->free_gpu_particle_properties.push_back(gpu);
        }
    } else if (type == vyr_type_ribbon_emitter) {
        if (vyr__slot_can_be_released(&library->free_ribbon_properties, properties, library->ribbon_properties.size)) {
            memset((void*)&library->ribbon_properties.data[properties], 0, sizeof(vyr_ribbon_emitter_properties_s));
            library->free_ribbon_properties.push_back(properties);
        }
    }

    if (common->path != VYR_NONE) vyr__free_library_path(library, common->path);
    if (common->second_path != VYR_NONE) vyr__free_library_path(library, common->second_path);
}

void vyr__free_library_state_slots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common) {
    if (common->graph_list != VYR_NONE) vyr__free_library_graph_list(library, common->graph_list);
    if (common->transform_graph_list != VYR_NONE) vyr__free_library_graph_list(library, common->transform_graph_list);
    vyr__free_library_property_slots(library, type, common);
}

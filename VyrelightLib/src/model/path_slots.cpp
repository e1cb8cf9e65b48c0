// The library's path slots: taking one (last released first), releasing one, and the memory a
// path owns. A released slot keeps its settings and counts its generation up; it is marked freed
// while it waits on the free list, so releasing it again changes nothing.

#include <string.h>

#include "vyrelight.h"

void vyr__initialise_path(vyr_emitter_path_s* path) {
    uint32_t generation = path->generation;
    memset((void*)path, 0, sizeof(*path));
    vyr__init_soa_buffer(&path->node_buffer);
    path->generation = generation;
}

void vyr__free_path_memory(vyr_emitter_path_s* path) {
    vyr__free_soa_buffer(&path->node_buffer);
    path->points.free();
    path->arc_lengths.free();
    memset((void*)&path->nodes, 0, sizeof(path->nodes));
}

uint32_t vyr__allocate_library_path(vyr_library_s* library) {
    uint32_t index = vyr__pop_free_slot(&library->free_paths);
    if (index == VYR_NONE) {
        vyr_emitter_path_s empty;
        memset((void*)&empty, 0, sizeof(empty));
        if (library->paths.bucket_size == 0) library->paths.bucket_size = 8;
        library->paths.push_back(empty);
        index = library->paths.size - 1;
    }
    vyr_emitter_path_s* path = &library->paths[index];
    // A slot that still holds memory (never released through vyr__free_library_path) gives it back.
    vyr__free_path_memory(path);
    vyr__initialise_path(path);
    return index;
}

void vyr__free_library_path(vyr_library_s* library, uint32_t index) {
    if (index >= library->paths.size) return;
    vyr_emitter_path_s* path = &library->paths[index];
    if (path->freed) return;
    vyr__free_path_memory(path);
    path->generation++;
    path->freed = 1;
    library->free_paths.push_back(index);
}

vyr_emitter_path_s* vyr__get_library_path(vyr_library_s* library, uint32_t index) {
    if (index >= library->paths.size) return nullptr;
    return &library->paths[index];
}

// The settings of a new path: 32 nodes, one active path of one cycle, rotation steps of 12.
static void vyr__set_default_path_settings(vyr_emitter_path_s* path) {
    path->path_node_count = 32;
    path->editor_node_count = 32;
    path->rotation_steps.divisions = 12;
    path->maximum_active_paths = 1;
    path->maximum_path_cycles = 1;
}

uint32_t vyr__create_emitter_path_attributes(vyr_effect_descriptor_s* descriptor) {
    if (descriptor->common.path != VYR_NONE) return descriptor->common.path;
    vyr_library_s* library = descriptor->library;
    uint32_t index = vyr__allocate_library_path(library);
    vyr__set_default_path_settings(&library->paths[index]);
    descriptor->common.path = index;
    return index;
}

uint32_t vyr__add_emitter_path_attributes(vyr_library_s* library) {
    uint32_t index = vyr__allocate_library_path(library);
    vyr_emitter_path_s* path = &library->paths[index];
    vyr__set_default_path_settings(path);
    // A vertical line of 32 points from the origin to 7.75.
    path->points.reserve(32);
    for (uint32_t i = 0; i < 32; i++) path->points.push_back({0.0f, 0.25f * (float)i, 0.0f});
    return index;
}

vyr_emitter_path_s* vyr__get_path(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor->library || descriptor->common.path == VYR_NONE) return nullptr;
    return vyr__get_library_path(descriptor->library, descriptor->common.path);
}

vyr_emitter_path_s* vyr_GetEmitterPath(vyr_effect_descriptor_s* descriptor) {
    return vyr__get_path(descriptor);
}

// The library's path slots: taking one (last released first), releasing one, and the memory a
// path owns. A released slot keeps its settings and counts its generation up; it is marked freed
// while it waits on the free list, so releasing it again changes nothing.

#include <string.h>

#include "vyr/library.h"
#include "vyr/path.h"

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

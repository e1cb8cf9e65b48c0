// The effect library object: creating, initialising and freeing it, its registration in the
// context, the getters, the root-name check, the list of roots the whole-library walks start from,
// and the statistics saved beside a library.

#include "vyrelight.h"

#include <string.h>


// Overwrites a container's bytes without releasing what it owns, so it is only fit for raw memory
// or a container that has already been freed; on a filled one the storage would leak. The cast to
// void* lets memset take types that are not plain data.
template <typename T>
static void zero_container(T* container) {
    memset((void*)container, 0, sizeof(T));
}

// ------------------------------------------------------------------------------------------------
// Creating and freeing
// ------------------------------------------------------------------------------------------------

void vyr__init_library(vyr_library_s* library) {
    // This function leaves the tag, the versions, library_id and load_report alone, which is why
    // vyr_CreateLibrary can set its identity fields first and still have them afterwards.
    zero_container(&library->effect_paths);
    zero_container(&library->effects);
    zero_container(&library->particle_shapes);
    zero_container(&library->shape_files);
    zero_container(&library->particle_emitter_properties);
    zero_container(&library->shared_properties);
    zero_container(&library->ribbon_properties);
    zero_container(&library->gpu_particle_properties);
    zero_container(&library->sprite_data);
    zero_container(&library->paths);
    zero_container(&library->graph_lists);
    zero_container(&library->sprite_sheet_settings);
    zero_container(&library->sprite_data_settings);
    zero_container(&library->preview_camera_settings);
    zero_container(&library->free_graph_lists);
    zero_container(&library->free_particle_emitter_properties);
    zero_container(&library->free_shared_properties);
    zero_container(&library->free_ribbon_properties);
    zero_container(&library->free_gpu_particle_properties);
    zero_container(&library->free_paths);
    zero_container(&library->color_ramps);
    zero_container(&library->effect_templates);
    zero_container(&library->file_path);
    // These two settings must follow the zeroing above, which would otherwise wipe them.
    library->paths.bucket_size = 8;
    library->graph_lists.alignment = 16;

    // There is no return value to report a failed allocation: gpu_shapes simply stays null, and
    // the caller has to check it, as vyr_CreateLibrary does.
    library->gpu_shapes = (vyr_gpu_shapes_s*)vyrAllocate(sizeof(vyr_gpu_shapes_s));
    if (library->gpu_shapes) {
        memset((void*)library->gpu_shapes, 0, sizeof(vyr_gpu_shapes_s));
        // vyr_UpdateLibraryGPUImageData and vyr_FreeLibrary test this tag before they touch the
        // rows, so a list without it would be neither rebuilt nor freed.
        library->gpu_shapes->tag = VYR_GPU_SHAPES_TAG;
        library->gpu_shapes->rows.alignment = 16;
    }
    library->file_path.SetText("");
    library->uid = 0;
    library->uv_lookup = nullptr;
    library->error_status = 0;
}

// Returns null when there is no current context or when either allocation fails. On success the
// caller owns the library and ends its life with vyr_FreeLibrary.
vyr_library_s* vyr_CreateLibrary(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return nullptr;
    vyr_library_s* library = (vyr_library_s*)vyrAllocate(sizeof(vyr_library_s));
    if (!library) return nullptr;
    // Clears the fields that vyr__init_library does not set, such as load_report, which
    // vyr_FreeLibrary later hands to vyr__free_report.
    memset((void*)library, 0, sizeof(vyr_library_s));
    library->tag = VYR_LIBRARY_TAG;
    library->library_version = VYR_LIBRARY_VERSION;
    library->file_version = VYR_LIBRARY_FILE_VERSION;
    // The fetch-and-add returns the value before the increment: with the counter at 5 this library
    // gets 5 and the next one 6. Relaxed order is enough because only the uniqueness of the number
    // matters, and no other data is published through it.
    library->library_id = __atomic_fetch_add(&context->next_library_id, 1u, __ATOMIC_RELAXED);
    vyr__init_library(library);
    // The library is not registered yet, so undoing the work takes only the path text and the
    // object itself.
    if (!library->gpu_shapes) {
        library->file_path.Free();
        vyr_Free(vyrGetAllocator(), library);
        return nullptr;
    }
    // The key is the library's own address; vyr_FreeLibrary rebuilds the same key to find the
    // entry.
    context->libraries.SetIndex((uint64_t)(uintptr_t)library, library);
    return library;
}

// Tears down in order of ownership: templates and effects first, while the record arrays still
// exist, then the memory held by single records, then the arrays, and last the registration and
// the object. An object without the library tag is left untouched.
void vyr_FreeLibrary(vyr_library_s* library) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    vyr_allocator* allocator = vyrGetAllocator();

    // Templates take themselves out of the list; one that does not is dropped here, so the loop ends.
    while (library->effect_templates.size) {
        // The size is read before the call so that a template that stayed in the list can be
        // detected. With three templates, entry 2 is freed; if the size is still 3 afterwards, it
        // is lowered to 2 here.
        uint32_t count = library->effect_templates.size;
        vyr_FreeEffectTemplate(library->effect_templates.data[count - 1]);
        if (library->effect_templates.size == count) library->effect_templates.size--;
    }

    // The forward index counts on library->effects keeping its entries during these calls; one
    // removed midway would make the loop skip its neighbour.
    for (uint32_t i = 0; i < library->effects.size; i++) vyr__free_effect(library->effects.data[i]);
    library->effects.free();

    library->effect_paths.free();
    library->particle_shapes.free();
    library->shape_files.free();

    // A damaged list pointer is left alone.
    if (vyr__has_tag(library->gpu_shapes, VYR_GPU_SHAPES_TAG)) {
        library->gpu_shapes->rows.free();
        library->gpu_shapes->tag = 0;
        vyr_Free(allocator, library->gpu_shapes);
    }
    library->gpu_shapes = nullptr;

    // Visits every slot, including those on free_graph_lists, because that list holds only slot
    // numbers. Graphs go before the array that contains them, or their own memory could no longer
    // be reached.
    for (uint32_t i = 0; i < library->graph_lists.size; i++) {
        vyr_graph_list_s* list = &library->graph_lists.data[i];
        for (uint32_t g = 0; g < list->graphs.size; g++) vyr__free_graph(&list->graphs.data[g]);
        list->graphs.free();
    }
    vyr__free_color_ramps(&library->color_ramps);
    for (uint32_t i = 0; i < library->paths.size; i++) vyr__free_path_memory(&library->paths[i]);
    for (uint32_t i = 0; i < library->sprite_data.data.size; i++) vyr__free_sprite_data(&library->sprite_data.data.data[i]);

    library->effect_templates.free();
    library->sprite_sheet_settings.free();
    library->sprite_data_settings.free();
    library->preview_camera_settings.free();
    library->graph_lists.free();
    library->paths.free();
    library->particle_emitter_properties.free();
    library->shared_properties.free();
    library->ribbon_properties.free();
    library->gpu_particle_properties.free();
    library->sprite_data.free();
    library->free_graph_lists.free();
    library->free_particle_emitter_properties.free();
    library->free_shared_properties.free();
    library->free_ribbon_properties.free();
    library->free_gpu_particle_properties.free();
    library->free_paths.free();

    library->uid = 0;
    library->color_ramps.row_count = 0;
    library->file_path.Free();
    vyr__free_report(&library->load_report);

    // Without a current context there is no registry to update. The entry goes before the memory
    // does, since a later library may be allocated at the same address and would share the key.
    if (vyrCurrentContext) {
        vyr_storage_map_t<vyr_library_s*>* registry = &vyrCurrentContext->libraries;
        uint64_t key = (uint64_t)(uintptr_t)library;
        uint32_t index = registry->GetIndex(key);
        if (index != VYR_NONE && index < registry->data.size) registry->Remove(key);
    }

    // A stale pointer to the freed object no longer carries the tag.
    library->tag = 0;
    vyr_Free(allocator, library);
}

// ------------------------------------------------------------------------------------------------
// Getters and queries
// ------------------------------------------------------------------------------------------------

bool vyr_LibraryIsInitialised(const vyr_library_s* library) {
    return vyr__has_tag(library, VYR_LIBRARY_TAG);
}

// Unlike vyr_LibraryIsInitialised, this getter and the next read the object without checking the
// tag, so the caller must pass a live library.
uint32_t vyr_GetLibraryErrorStatus(const vyr_library_s* library) {
    return library->error_status;
}

uint32_t vyr_GetLibraryFileVersion(const vyr_library_s* library) {
    return library->file_version;
}

// Shape lookup in vyr__find_library_shape uses this comparison too, so a change here affects more
// than effect names.
bool vyr__names_equal(const char* a, const char* b) {
    return vyr__names_match_ignoring_case(a, b);
}

// Compares against root effects only, not their children or the templates. With roots 0 "Fire" and
// 1 "Smoke", asking for root 1 finds "fire" taken but "smoke" free, because its own entry is
// skipped.
bool vyr__library_name_exists(vyr_library_s* library, const vyr_effect_descriptor_s* descriptor, const char* name) {
    // A descriptor not yet in the library has sibling index VYR_NONE and meets every root.
    uint32_t own_index = descriptor ? descriptor->library_index : VYR_NONE;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        const vyr_effect_descriptor_s* root = library->effects.data[i];
        if (root->library_index == own_index) continue;
        if (vyr__names_equal(root->name.text, name)) return true;
    }
    return false;
}

// Appends to `out` without clearing it, effects first and then the templates that have an effect.
void vyr__push_library_roots(vyr_library_s* library, vyr_vector_t<vyr_effect_descriptor_s*>* out) {
    for (uint32_t i = 0; i < library->effects.size; i++) out->push_back(library->effects.data[i]);
    for (uint32_t i = 0; i < library->effect_templates.size; i++) {
        vyr_effect_template_s* effect_template = library->effect_templates.data[i];
        if (effect_template && effect_template->effect) out->push_back(effect_template->effect);
    }
}

// Covers library->effects alone, so effects held by templates are not counted, unlike in
// vyr__push_library_roots.
vyr_library_stats_s vyr__create_library_stats(vyr_library_s* library) {
    vyr_library_stats_s stats;
    memset(&stats, 0, sizeof(stats));
    stats.root_count = library->effects.size;

    vyr__walk_descriptors(library->effects.data, library->effects.size, [&stats](vyr_effect_descriptor_s* descriptor) {
        // A root has no parent and is already in root_count, so only nested emitters are counted
        // here.
        if (descriptor->parent) {
            if (descriptor->type == vyr_type_emitter) stats.emitter_count++;
            else if (descriptor->type == vyr_type_ribbon_emitter) stats.ribbon_emitter_count++;
        }
        // Returning true would end the walk early, as the shape searches do; a count has to see
        // every descriptor.
        return false;
    });

    stats.shape_count = library->particle_shapes.size();
    return stats;
}

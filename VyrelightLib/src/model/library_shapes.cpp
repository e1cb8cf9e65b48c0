// A library's shapes: the shape map (keyed by the XXH64 of each image file) and the shape-file map,
// finding, testing and removing shapes, linking emitters to their shapes, the image indexes of the
// GPU particle rows, building the library's GPU shape rows, packing UVs, and the getters.
//
// Emitters hold plain pointers into the shape map's value array. Adding, removing or replacing a
// shape moves that array, so every such change is followed by re-linking the emitters
// (vyr__update_library_particle_shape_references), which also drops links it cannot renew.
//
// [SECTION] Walking descriptors
// [SECTION] Shape records
// [SECTION] Linking and image indexes
// [SECTION] GPU rows
// [SECTION] Getters

#include <string.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Walking descriptors
// ------------------------------------------------------------------------------------------------

// The index of `key`'s value in `map`, or VYR_NONE when the map does not hold it (no pair, an index
// negative as a signed 32-bit value, or one past the values).
template <typename T>
static uint32_t vyr__held_index(const vyr_storage_map_t<T>* map, uint64_t key) {
    uint32_t index = map->GetIndex(key);
    if ((int32_t)index < 0 || index >= map->data.size) return VYR_NONE;
    return index;
}

// The shape an emitter is linked to, when the link points at a shape of its library's current list.
static vyr_image_data_s* vyr__linked_shape(const vyr_effect_descriptor_s* descriptor) {
    vyr_image_data_s* image = descriptor->common.image;
    const vyr_library_s* library = descriptor->library;
    if (!image || !library) return image;
    const vyr_vector_t<vyr_image_data_s>& shapes = library->particle_shapes.data;
    uintptr_t start = (uintptr_t)shapes.data, at = (uintptr_t)image;
    if (!shapes.data || at < start || at >= start + (uintptr_t)shapes.size * sizeof(vyr_image_data_s)) return nullptr;
    if ((at - start) % sizeof(vyr_image_data_s) != 0) return nullptr;
    return image;
}

static bool vyr__is_emitter_type(uint32_t type) {
    return type == vyr_type_emitter || type == vyr_type_ribbon_emitter;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Shape records
// ------------------------------------------------------------------------------------------------

void vyr__record_library_shape_file(vyr_library_s* library, uint64_t key, const char* file_name, const void* data, uint64_t size) {
    if (!library) return;
    vyr_shape_file_s entry;
    memset((void*)&entry, 0, sizeof(entry));
    entry.file_name = vyr_str_t<256>(file_name); // cut at 255 characters
    uint32_t width = 0, height = 0;
    if (vyr__read_image_dimensions(data, size, &width, &height, nullptr, nullptr)) {
        entry.width = width;
        entry.height = height;
    }
    library->shape_files.SetIndex(key, entry);
}

vyr_image_data_s* vyr__find_library_shape(vyr_library_s* library, const char* path) {
    if (!library || !path) return nullptr;
    const char* component = path;
    for (const char* c = path; *c; c++) {
        if (*c == '/' || *c == '\\') component = c + 1;
    }
    vyr_vector_t<vyr_image_data_s>* shapes = &library->particle_shapes.data;
    for (uint32_t i = 0; i < shapes->size; i++) {
        vyr_image_data_s* shape = &shapes->data[i];
        if (vyr__names_equal(shape->name.text, component)) return shape;
        uint32_t file = vyr__held_index(&library->shape_files, shape->image_hash);
        if (file != VYR_NONE && vyr__names_equal(library->shape_files.data.data[file].file_name.text, component)) return shape;
    }
    return nullptr;
}

bool vyr__library_shape_exists(vyr_library_s* library, uint64_t key) {
    return library && vyr__held_index(&library->particle_shapes, key) != VYR_NONE;
}

bool vyr__is_library_shape_used(vyr_library_s* library, uint64_t key) {
    if (!library) return false;
    return vyr__walk_descriptors(library->effects.data, library->effects.size, [key](vyr_effect_descriptor_s* descriptor) {
        if (descriptor->type != vyr_type_emitter) return false;
        const vyr_image_data_s* shape = vyr__linked_shape(descriptor);
        return shape && shape->image_hash == key;
    });
}

bool vyr__effect_uses_shape(vyr_effect_descriptor_s* descriptor, uint64_t key) {
    if (!descriptor) return false;
    return vyr__walk_descriptors(&descriptor, 1, [key](vyr_effect_descriptor_s* d) {
        if (!vyr__is_emitter_type(d->type)) return false;
        const vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d);
        return shared && shared->image_hash == key;
    });
}

bool vyr__remove_library_shape(vyr_library_s* library, uint64_t key) {
    if (!vyr__library_shape_exists(library, key)) return false;
    vyr_storage_map_t<vyr_image_data_s>* shapes = &library->particle_shapes;
    shapes->Remove(key);
    // Each remaining shape carries its own key again.
    for (uint32_t i = 0; i < shapes->map.size; i++) {
        const vyr_key_index_pair_s& pair = shapes->map.data[i];
        if (pair.index < shapes->data.size) shapes->data.data[pair.index].image_hash = pair.key;
    }
    if (vyr__held_index(&library->shape_files, key) != VYR_NONE) library->shape_files.Remove(key);
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Linking and image indexes
// ------------------------------------------------------------------------------------------------

void vyr__update_library_particle_shape_references(vyr_library_s* library, uint64_t fallback_key) {
    if (!library) return;
    vyr_storage_map_t<vyr_image_data_s>* shapes = &library->particle_shapes;
    vyr__walk_library(library, [shapes, fallback_key](vyr_effect_descriptor_s* descriptor) {
        if (!vyr__is_emitter_type(descriptor->type)) return false;
        vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
        if (!shared) return false;
        uint32_t index = vyr__held_index(shapes, shared->image_hash);
        if (index == VYR_NONE) {
            index = vyr__held_index(shapes, fallback_key);
            if (index != VYR_NONE) shared->image_hash = fallback_key;
        }
        if (index == VYR_NONE) {
            // Neither shape exists: the key and the end frame stay, but a pointer into the shape list
            // can only be stale now, so the emitter is left unlinked.
            descriptor->common.image = nullptr;
            return false;
        }
        vyr_image_data_s* shape = &shapes->data.data[index];
        descriptor->common.image = shape;
        descriptor->common.image_end_frame = shape->frame_count - 1.0f;
        return false;
    });
}

void vyr__update_emitter_image_index(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type != vyr_type_emitter) return;
    vyr_gpu_particle_properties_s* row = vyr__get_gpu_particle_properties(descriptor);
    if (!row) return;
    const vyr_image_data_s* shape = vyr__linked_shape(descriptor);
    row->image_index = shape ? shape->image_index : 0;
}

void vyr__update_library_image_indexes(vyr_library_s* library) {
    if (!library) return;
    vyr__walk_library(library, [](vyr_effect_descriptor_s* descriptor) {
        vyr__update_emitter_image_index(descriptor);
        return false;
    });
}

// ------------------------------------------------------------------------------------------------
// [SECTION] GPU rows
// ------------------------------------------------------------------------------------------------

void vyr_UpdateLibraryGPUImageData(vyr_library_s* library) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    vyr_gpu_shapes_s* list = library->gpu_shapes;
    if (vyr__has_tag(list, VYR_GPU_SHAPES_TAG)) {
        if (list->rows.data) list->rows.free();
        if (library->particle_shapes.size()) vyr__build_gpu_shape_data(&library->particle_shapes.data, list, library->uv_lookup);
    }
    vyr__update_library_image_indexes(library);
}

void vyr_BuildLibraryGPUShapeData(vyr_library_s* library, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !list) return;
    vyr__build_gpu_shape_data(&library->particle_shapes.data, list, uv_lookup);
}

void vyr_SetLibraryUVLookup(vyr_library_s* library, vyr_uv_lookup_callback uv_lookup) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    library->uv_lookup = uv_lookup;
}

// v × 32767 truncated toward zero, its low 16 bits. Values whose product lies outside the int32
// range are first clamped into it, and NaN counts as 0, so the conversion is always defined.
static uint64_t vyr__pack_uv(float v) {
    const float scaled = vyr__clamp_or_zero(v * 32767.0f, -2147483648.0f, 2147483520.0f);
    return (uint64_t)((uint32_t)(int32_t)scaled & 0xFFFFu);
}

void vyr_SetGPUImageTextureInfo(vyr_gpu_image_data_s* row, uint32_t texture_index, float x, float y, float z, float w) {
    if (!row) return;
    row->texture_index = texture_index;
    row->uv[0] = x;
    row->uv[1] = y;
    row->uv[2] = z;
    row->uv[3] = w;
    row->packed_uv = vyr__pack_uv(x) | vyr__pack_uv(y) << 16 | vyr__pack_uv(z) << 32 | vyr__pack_uv(w) << 48;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Getters
// ------------------------------------------------------------------------------------------------

// A float field as an int, truncated; NaN gives 0 and values beyond the int range its nearest end.
static int vyr__truncate_to_int(float value) {
    return (int)vyr__clamp_or_zero(value, -2147483648.0f, 2147483520.0f);
}

uint32_t vyr_GetLibraryImageCount(vyr_library_s* library) {
    return library->particle_shapes.size();
}

vyr_image_data_s* vyr_GetLibraryImage(vyr_library_s* library, uint32_t i) {
    return &library->particle_shapes.data.data[i];
}

vyr_image_data_s* vyr_GetParticleShapesLibrary(vyr_library_s* library, uint32_t* count) {
    if (count) *count = library->particle_shapes.data.size;
    return library->particle_shapes.data.data;
}

void vyr_SetImagePointer(vyr_image_data_s* image, void* pointer) {
    image->image = pointer;
}

void* vyr_GetImagePointer(const vyr_image_data_s* image) {
    return image->image;
}

int vyr_GetImageWidth(const vyr_image_data_s* image) {
    return vyr__truncate_to_int(image->width);
}

int vyr_GetImageHeight(const vyr_image_data_s* image) {
    return vyr__truncate_to_int(image->height);
}

int vyr_GetImageFrameCount(const vyr_image_data_s* image) {
    return vyr__truncate_to_int(image->frame_count);
}

vyr_image_format vyr_GetImageFormat(const vyr_image_data_s* image) {
    return (vyr_image_format)image->format;
}

vyr_gpu_shapes_s* vyr_GetLibraryGPUShapes(vyr_library_s* library) {
    return library->gpu_shapes;
}

vyr_gpu_image_data_s* vyr_GetGPUShapesArray(vyr_gpu_shapes_s* list) {
    return list->rows.data;
}

void* vyr_GetBitmapData(vyr_bitmap_s* bitmap) {
    return bitmap->pixels;
}

uint32_t vyr_GetBitmapWidth(const vyr_bitmap_s* bitmap) {
    return bitmap->width;
}

uint32_t vyr_GetBitmapHeight(const vyr_bitmap_s* bitmap) {
    return bitmap->height;
}

uint64_t vyr_GetBitmapSize(const vyr_bitmap_s* bitmap) {
    return bitmap->size;
}

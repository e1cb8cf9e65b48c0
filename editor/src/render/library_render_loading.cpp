// Loading, finalising and refreshing a library or sprite data for a host: the particle library's
// loaders run with the set's shape loader, UV lookup and shape remover, then the set's uploads make
// the result drawable.

#include <stdio.h>
#include <string.h>

#include "render/graph_lookups.h"
#include "render/render_resources.h"

namespace vyr_editor {

namespace {

// The sprite-data loader hands over 64-bit sizes; the set's shape loader reads an int's worth (a
// larger shape file than that is refused by it as having no bytes).
void load_sprite_shape(const char* name, vyr_image_data_s* image, const void* bytes, uint64_t size, void* resources) {
    vesk_vyr_ShapeLoader(name, image, bytes, size <= (uint64_t)INT32_MAX ? (int)size : -1, resources);
}

const vyr_bitmap_s* manager_ramp(void* manager, uint32_t i) {
    return vyr_GetAnimationColorRampBitmap((vyr_animation_manager_s*)manager, i);
}

// Gives a storage buffer and its index back once no frame in flight can read them.
void release_storage(vesk_context_t* context, vesk_buffer_t** buffer, uint32_t* index) {
    if (*buffer) {
        if (*index != VESK_NO_BINDLESS_INDEX) vesk_ReleaseStorageBufferIndexDeferred(context, *index);
        vesk_FreeBuffer(*buffer);
    }
    *buffer = nullptr;
    *index = VESK_NO_BINDLESS_INDEX;
}

// A device-local storage buffer of `bytes` (0: none); false when it cannot be made.
bool make_storage(vesk_device_t* device, uint64_t bytes, vesk_buffer_t** buffer) {
    *buffer = nullptr;
    if (bytes == 0) return true;
    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    *buffer = vesk_CreateDedicatedBuffer(device, bytes, &info);
    return *buffer != nullptr;
}

// Copies the sprite rows and emitter properties into their buffers through staging buffers of
// their own, in one immediate transfer; the staging buffers are freed at once.
bool fill_sprite_buffers(vesk_device_t* device, vyr_animation_manager_s* manager, vesk_buffer_t* sprites, uint64_t sprite_bytes,
                         vesk_buffer_t* properties, uint64_t property_bytes) {
    vesk_buffer_t* sprite_staging = sprite_bytes ? vesk_CreateDedicatedStagingBuffer(device, sprite_bytes, vyr_GetSpriteDataBufferPointer(manager)) : nullptr;
    vesk_buffer_t* property_staging =
        property_bytes ? vesk_CreateDedicatedStagingBuffer(device, property_bytes, vyr_GetAnimationEmitterPropertiesBufferPointer(manager)) : nullptr;
    bool done = (!sprite_bytes || sprite_staging) && (!property_bytes || property_staging);
    if (done && (sprite_bytes || property_bytes)) {
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_transfer);
        if (!queue) queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
        if (sprite_bytes) vesk_imm_CopyBuffer(queue, sprite_staging, sprites, sprite_bytes);
        if (property_bytes) vesk_imm_CopyBuffer(queue, property_staging, properties, property_bytes);
        done = queue && vesk_imm_EndCommandBuffer(queue);
    }
    if (sprite_staging) vesk_FreeBufferNow(sprite_staging);
    if (property_staging) vesk_FreeBufferNow(property_staging);
    return done;
}

} // namespace

vyr_library_s* vesk_vyr_LoadLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, const char* path) {
    if (!context || !resources) return nullptr;
    resources->device = vesk_GetContextDevice(context);
    vyr_library_s* library = vyr_LoadEffectLibrary(path, vesk_vyr_ShapeLoader, vesk_vyr_GetUV, resources);
    if (resources->images.pending) vesk__vyr_upload_pending_shapes(resources);
    return library;
}

uint32_t vesk_vyr_LoadSpriteData(vesk_context_t* context, vyr_library_render_resources_s* resources, const char* path,
                                 vyr_animation_manager_s* manager) {
    if (!context || !resources || !manager) return VYR_PACKAGE_INVALID_HANDLE;
    resources->device = vesk_GetContextDevice(context);
    const uint32_t result = vyr_LoadSpriteData(path, manager, load_sprite_shape, resources);
    // The shapes a load made are drawn also when it left something else out (named in its report).
    if (resources->images.pending) vesk__vyr_upload_pending_shapes(resources);
    return result;
}

void vesk_vyr_FinaliseLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_library_s* library) {
    if (!context || !resources || !library) return;
    vesk__vyr_build_color_ramps_texture(resources, library);
    vyr_UpdateLibraryGPUImageData(library);
    vesk_vyr_UpdateVyrelightImageData(context, resources, vyr_GetLibraryGPUShapes(library));
    vesk_vyr_UpdateVyrelightParticleProperties(context, resources, library);
}

bool vesk_vyr_FinaliseSpriteData(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_animation_manager_s* manager,
                                 vyr_gpu_shapes_s* shapes) {
    if (!context || !resources || !manager || !shapes) return false;
    vesk_device_t* device = vesk_GetContextDevice(context);
    bool done = vesk__vyr_build_ramp_image(resources, vyr_GetAnimationColorRampBitmapCount(manager), manager_ramp, manager);
    vyr_BuildAnimationManagerGPUShapeData(manager, shapes, vesk_vyr_GetUV);
    done = vesk_vyr_UpdateVyrelightImageData(context, resources, shapes) && done;

    // A second finalise replaces the buffers: the old ones may still be read by a frame in flight.
    release_storage(context, &resources->sprite_data, &resources->sprite_data_index);
    release_storage(context, &resources->emitter_properties, &resources->emitter_properties_index);
    const uint64_t sprite_bytes = vyr_GetSpriteDataSizeInBytes(manager);
    const uint64_t property_bytes = vyr_GetAnimationEmitterPropertySizeInBytes(manager);
    vesk_buffer_t *sprites = nullptr, *properties = nullptr;
    if (!make_storage(device, sprite_bytes, &sprites) || !make_storage(device, property_bytes, &properties) ||
        !fill_sprite_buffers(device, manager, sprites, sprite_bytes, properties, property_bytes)) {
        printf("Unable to make the sprite-data buffers (%llu bytes of sprites, %llu of emitter properties).\n",
               (unsigned long long)sprite_bytes, (unsigned long long)property_bytes);
        if (sprites) vesk_FreeBufferNow(sprites);
        if (properties) vesk_FreeBufferNow(properties);
        return false;
    }
    resources->sprite_data = sprites;
    resources->emitter_properties = properties;
    if (sprites) resources->sprite_data_index = vesk_AcquireStorageBufferIndex(device, sprites);
    if (properties) resources->emitter_properties_index = vesk_AcquireStorageBufferIndex(device, properties);
    return done;
}

uint32_t vesk_vyr_RefreshLibrary(vesk_context_t* context, vyr_library_render_resources_s* resources, vyr_library_s* library,
                                 vyr_graph_lookup_buffers_s* lookups, vyr_refresh_result_s* result) {
    if (!result) return 0;
    memset(result, 0, sizeof(*result));
    if (!context || !resources || !library) return 0;
    const uint32_t count_before = resources->images.count;
    resources->images.removed = 0;
    vyr_RefreshLibrary(library, vesk_vyr_ShapeLoader, vesk_vyr_GetUV, vesk_vyr_ShapeRemover, resources, result);
    const uint32_t changes = VYR_REFRESH_EFFECTS_ADDED | VYR_REFRESH_EFFECTS_MISSING | VYR_REFRESH_SHAPES_CHANGED | VYR_REFRESH_MERGED;
    if (!(result->flags & changes)) return 0;

    vesk_WaitForIdleDevice(vesk_GetContextDevice(context));
    result->shapes_removed = resources->images.removed;
    if (result->flags & VYR_REFRESH_SHAPES_CHANGED) {
        vesk__vyr_upload_pending_shapes(resources);
        result->shapes_added = resources->images.removed + resources->images.count - count_before;
    }
    vesk__vyr_build_color_ramps_texture(resources, library);
    vyr_UpdateLibraryGPUImageData(library);
    vesk_vyr_UpdateVyrelightImageData(context, resources, vyr_GetLibraryGPUShapes(library));
    vesk_vyr_UpdateVyrelightParticleProperties(context, resources, library);
    if (lookups) vesk_vyr_MarkGraphDataChanged(lookups);
    return 1;
}

} // namespace vyr_editor

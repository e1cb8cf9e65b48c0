// Moving pixels between host memory and images through immediate command buffers: uploads (with the
// mip chain generated), read-backs, and images created with their pixels.

#include <string.h>

#include "buffers/buffers.h"
#include "device/device.h"
#include "resources/images.h"

// The resource state whose layout a recorded layout is (Vulkan numbering); undefined for others.
static uint32_t state_of_layout(uint32_t layout) {
    switch (layout) {
    case 1: return vesk_resource_state_general;
    case 2: return vesk_resource_state_color_attachment;
    case 3: return vesk_resource_state_depth_attachment;
    case 4: return vesk_resource_state_depth_read_only;
    case 5: return vesk_resource_state_shader_read;
    case 6: return vesk_resource_state_transfer_source;
    case 7: return vesk_resource_state_transfer_destination;
    case 1000001002: return vesk_resource_state_present;
    default: return vesk_resource_state_undefined;
    }
}

// Bytes of mip 0 of a width x height region of the image (its depth slices included).
static uint64_t upload_size(const vesk_image_t* image, uint32_t width, uint32_t height) {
    vesk_image_info_t region = image->info;
    region.width = width;
    region.height = height;
    return vesk__image_level_size(&region);
}

int vesk_CopyBitmapToImage(vesk_device_t* device, const void* pixels, uint64_t size, vesk_image_t* image, uint32_t width,
                           uint32_t height) {
    if (!image || width == 0 || height == 0 || width > image->info.width || height > image->info.height) return 0;
    // The copy reads every byte of the region from the staging buffer: a smaller buffer would be read
    // past its end.
    uint64_t needed = upload_size(image, width, height);
    if (needed == 0 || size < needed) return 0;
    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(device, size, pixels);
    if (!staging) return 0;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) {
        vesk_FreeBufferNow(staging);
        return 0;
    }
    const vesk_image_info_t& info = image->info;
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, info.mip_levels, 0, info.layer_count);
    vesk_buffer_image_region_t region = {};
    region.aspect_mask = vesk_image_aspect_color;
    region.layer_count = 1;
    region.width = width;
    region.height = height;
    region.depth = info.depth ? info.depth : 1;
    vesk_imm_CopyBufferRegionsToImage(queue, &region, 1, staging, image);
    bool ready = info.mip_levels > 1
                     ? vesk_imm_GenerateMipMaps(queue, image) != 0
                     : vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, 1, 0, info.layer_count) != 0;
    bool done = vesk_imm_EndCommandBuffer(queue);
    vesk_FreeBufferNow(staging);
    return ready && done ? 1 : 0;
}

uint64_t vesk_ImageReadBackSize(vesk_image_t* image) {
    if (!image) return 0;
    vesk_image_info_t level = image->info;
    level.depth = 1;
    return vesk__image_level_size(&level);
}

int vesk_CopyImageToBitmap(vesk_device_t* device, vesk_image_t* image, void* destination) {
    uint64_t size = vesk_ImageReadBackSize(image);
    // An image never written has nothing to read, and could not be moved back to its layout.
    if (size == 0 || !destination || image->layout == 0) return 0;
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(device, size, nullptr);
    if (!buffer) return 0;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) {
        vesk_FreeBufferNow(buffer);
        return 0;
    }
    uint32_t state = state_of_layout(image->layout);
    bool copied = vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_source, 0, 1, 0, 1) &&
                  vesk_imm_CopyImageToBuffer(queue, image, buffer);
    vesk_imm_TransitionImage(queue, image, state, 0, 1, 0, 1);
    bool done = vesk_imm_EndCommandBuffer(queue);
    if (copied && done) memcpy(destination, vesk_BufferData(buffer), size);
    vesk_FreeBufferNow(buffer);
    return copied && done ? 1 : 0;
}

vesk_image_handle vesk_CreateImageWithPixels(vesk_device_t* device, const void* pixels, uint64_t size, const vesk_image_info_t* info) {
    vesk_image_handle handle = vesk__create_image(device, info);
    vesk_image_t* image = vesk__reserved_image(handle);
    if (!image) return handle;
    // A failed upload leaves an image of undefined contents: the caller gets no image rather than a
    // garbage one.
    if (!vesk_CopyBitmapToImage(device, pixels, size, image, image->info.width, image->info.height)) {
        vesk__cleanup_image(image);
        return vesk_image_handle{};
    }
    vesk__mark_image_alive(handle);
    return handle;
}

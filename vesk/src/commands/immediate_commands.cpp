// The immediate recording functions that go through the backend operation table: buffer copies,
// copies into images, mip generation and layout transitions. Each does nothing and returns 0 for a
// null queue. (Begin, end and the commands the backend records directly live with the backend.)

#include "buffers/buffers.h"
#include "core/platform.h"
#include "device/device.h"
#include "device/queues.h"
#include "resources/images.h"

static vesk_platform_t* platform_of(const vesk_queue_t* queue) { return queue->device->platform; }

int vesk_imm_CopyBuffer(vesk_queue_t* queue, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size) {
    if (!queue || !source || !target) return 0;
    return platform_of(queue)->cmd_copy_buffer_one_time(queue, source, target, size, 0, 0) ? 1 : 0;
}

int vesk_imm_CopyBufferRegion(vesk_queue_t* queue, vesk_buffer_t* source, uint64_t source_offset, vesk_buffer_t* target,
                              uint64_t target_offset, uint64_t size) {
    if (!queue || !source || !target) return 0;
    return platform_of(queue)->cmd_copy_buffer_one_time(queue, source, target, size, source_offset, target_offset) ? 1 : 0;
}

int vesk_imm_CopyBufferToImage(vesk_queue_t* queue, vesk_buffer_t* buffer, vesk_image_t* image) {
    if (!queue || !buffer || !image) return 0;
    return platform_of(queue)->copy_buffer_to_image(queue, buffer, buffer->offset, image, image->info.width, image->info.height) ? 1
                                                                                                                                 : 0;
}

int vesk_imm_CopyBufferRegionsToImage(vesk_queue_t* queue, const vesk_buffer_image_region_t* regions, uint32_t count,
                                      vesk_buffer_t* buffer, vesk_image_t* image) {
    if (!queue || !regions || count == 0 || !buffer || !image) return 0;
    return platform_of(queue)->copy_buffer_regions_to_image(queue, regions, count, buffer, buffer->offset, image) ? 1 : 0;
}

int vesk_imm_GenerateMipMaps(vesk_queue_t* queue, vesk_image_t* image) {
    if (!queue || !image) return 0;
    return platform_of(queue)->generate_mipmaps(queue, image) ? 1 : 0;
}

int vesk_imm_TransitionImage(vesk_queue_t* queue, vesk_image_t* image, uint32_t resource_state, uint32_t base_mip,
                             uint32_t mip_count, uint32_t base_layer, uint32_t layer_count) {
    if (!queue || !image) return 0;
    // The counts are lowered to what the image has past the base, so a range never leaves it.
    if (base_mip >= image->info.mip_levels || base_layer >= image->info.layer_count) return 0;
    if (mip_count > image->info.mip_levels - base_mip) mip_count = image->info.mip_levels - base_mip;
    if (layer_count > image->info.layer_count - base_layer) layer_count = image->info.layer_count - base_layer;
    return platform_of(queue)->transition_image(queue, image, resource_state, base_mip, mip_count, base_layer, layer_count) ? 1 : 0;
}

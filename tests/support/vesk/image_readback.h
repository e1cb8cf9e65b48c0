// Reads every mip level and layer of an image back from the GPU, for upload round trips:
//
//   std::vector<uint8_t> bytes = test_kit::read_back_levels(gpu.device, image); // empty on failure
//
// The bytes come level after level, each level its layers one after the other, each layer tightly
// packed rows of whole blocks: the layout of a loaded texture's pixel buffer. The image must have
// been made with the transfer-source flag and be in a layout (it is left ready for sampling).
#pragma once

#include <string.h>

#include <vector>

#include <vulkan/vulkan.h>

#include "buffers/buffers.h"
#include "core/platform.h"
#include "device/device.h"
#include "resources/images.h"
#include "vesk/vesk.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_immediate.h"

namespace test_kit {

// Bytes of one layer of a mip level, whole blocks.
inline uint64_t level_layer_bytes(const vesk_image_info_t& info, uint32_t level) {
    uint32_t block_width = 1, block_height = 1, bytes_per_block = 0;
    vesk_GetFormatPixelData(info.format, nullptr, nullptr, &block_width, &block_height, &bytes_per_block);
    const uint64_t width = info.width >> level ? info.width >> level : 1;
    const uint64_t height = info.height >> level ? info.height >> level : 1;
    return (width + block_width - 1) / block_width * ((height + block_height - 1) / block_height) * bytes_per_block;
}

inline std::vector<uint8_t> read_back_levels(vesk_device_t* device, vesk_image_t* image) {
    const vesk_image_info_t& info = image->info;
    std::vector<VkBufferImageCopy> copies;
    uint64_t total = 0;
    for (uint32_t level = 0; level < info.mip_levels; level++) {
        VkBufferImageCopy copy = {};
        copy.bufferOffset = total;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, info.layer_count};
        copy.imageExtent = {info.width >> level ? info.width >> level : 1, info.height >> level ? info.height >> level : 1, 1};
        copies.push_back(copy);
        total += level_layer_bytes(info, level) * info.layer_count;
    }
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(device, total, nullptr);
    if (!buffer) return {};
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) {
        vesk_FreeBufferNow(buffer);
        return {};
    }
    for (VkBufferImageCopy& copy : copies) copy.bufferOffset += buffer->offset;
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_source, 0, info.mip_levels, 0, info.layer_count);
    vkCmdCopyImageToBuffer(vesk__vk_immediate_command_buffer(queue), ((vesk_image_backend_t*)image->backend)->image,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, (VkBuffer)device->platform->get_buffer_ptr(buffer),
                           (uint32_t)copies.size(), copies.data());
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, info.mip_levels, 0, info.layer_count);
    std::vector<uint8_t> bytes;
    if (vesk_imm_EndCommandBuffer(queue)) {
        const uint8_t* data = (const uint8_t*)vesk_BufferData(buffer);
        bytes.assign(data, data + total);
    }
    vesk_FreeBufferNow(buffer);
    return bytes;
}

} // namespace test_kit

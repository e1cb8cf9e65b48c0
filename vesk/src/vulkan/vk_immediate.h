// What the Vulkan immediate-command code shares with the rest of the backend.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "core/platform.h"

// Fills the immediate copy and mip slots (27, 36, 41, 42) (vk_immediate.cpp).
void vesk__vk_fill_immediate_operations(vesk_platform_t* table);
// The command buffer an immediate queue is recording; null when none.
VkCommandBuffer vesk__vk_immediate_command_buffer(const vesk_queue_t* queue);
// True when a mip chain can be generated for images of the format: blit source and destination
// with linear filtering in optimal tiling, and not block-compressed or depth.
bool vesk__vk_can_generate_mipmaps(vesk_device_t* device, uint32_t format);

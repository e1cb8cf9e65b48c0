// What the Vulkan image code shares with the rest of the backend: the image's Vulkan handle and
// flag translations, format features, and the memory of an image pool.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "core/platform.h"

// Fills the image slots (vk_images.cpp).
void vesk__vk_fill_image_operations(vesk_platform_t* table);
// Fills the transient placement slots (vk_transients.cpp).
void vesk__vk_fill_transient_operations(vesk_platform_t* table);
// The Vulkan image of the record's settled info, without memory, in the record's backend; false
// when Vulkan refuses it (its result kept).
bool vesk__vk_create_image_handle(vesk_device_t* device, vesk_image_t* image, uint32_t layer_count, uint32_t sample_count,
                                  uint32_t flags);
// The Vulkan image of an image record; null without a backend.
VkImage vesk__vk_image(const vesk_image_t* image);
// The Vulkan usage of image flags.
uint32_t vesk__vk_image_usage(uint32_t image_flags);
// The memory properties of image flags: their low three bits, device local when none.
uint32_t vesk__vk_image_memory_properties(uint32_t image_flags);
// The format's features in linear or optimal tiling (VkFormatFeatureFlags).
uint32_t vesk__vk_format_features(vesk_device_t* device, uint32_t format, bool linear_tiling);
// The Vulkan memory of a device memory pool (vk_memory.cpp); null without a backend.
VkDeviceMemory vesk__vk_pool_memory(const vesk_device_memory_pool_t* pool);

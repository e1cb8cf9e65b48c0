// The Vulkan record behind an image record (vesk_image_t::backend): the image, its layout as the
// renderer last left it, its aspect masks, format and size. Swapchain images have one too, holding
// the swapchain's image (which the swapchain owns).
#pragma once

#include <vulkan/vulkan.h>

struct vesk_image_backend_t {
    VkImage image;
    VkImageLayout layout;          // current layout, undefined at creation
    uint32_t aspect;               // aspect mask of the whole format (barriers)
    uint32_t view_aspect;          // aspect mask views use
    VkFormat format;
    uint32_t width, height, depth;
};

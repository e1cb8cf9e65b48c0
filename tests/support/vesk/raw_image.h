// An image record made straight with Vulkan for frame-graph tests: a 2D RGBA8 image with its
// memory, backend record and default view, filled in the way image creation fills them, so a graph
// can import it. A host-visible one is linear and mapped, for reading pixels back. ok tells whether
// it was made (tests assert it; benchmarks skip without it).
//
//   test_kit::raw_image target(gpu.device, 64, 64, test_kit::raw_image::attachment);
//   test_kit::raw_image readback(gpu.device, 64, 64, test_kit::raw_image::host_readable);
//   test_kit::declare_clear_and_copy(target, readback, colour); ... run the graph ..., then readback.pixel(x, y)
#pragma once

#include <string.h>

#include <vector>

#include "device/device.h"
#include "resources/images.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"

namespace test_kit {

struct raw_image {
    enum kind { attachment, host_readable };

    vesk_device_t* device = nullptr;
    vesk_image_t image = {};
    vesk_image_backend_t backend = {};
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSubresourceLayout layout = {};
    void* mapped = nullptr;

    bool ok = false;                   // every part was made

    raw_image(vesk_device_t* owner, uint32_t width, uint32_t height, kind what) : device(owner) { build(width, height, what); }

    void build(uint32_t width, uint32_t height, kind what) {
        vesk_device_backend_t* vk = vesk__vk_device_backend(device);
        bool host = what == host_readable;
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {width, height, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = host ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
        info.usage = host ? VK_IMAGE_USAGE_TRANSFER_DST_BIT
                          : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkCreateImage(vk->device, &info, nullptr, &backend.image) != VK_SUCCESS) return;
        VkMemoryRequirements needs;
        vkGetImageMemoryRequirements(vk->device, backend.image, &needs);
        VkMemoryPropertyFlags wanted = host ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        VkMemoryAllocateInfo allocation = {};
        allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocation.allocationSize = needs.size;
        for (uint32_t i = 0; i < vk->memory_properties.memoryTypeCount; ++i) {
            if ((needs.memoryTypeBits & (1u << i)) && (vk->memory_properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
                allocation.memoryTypeIndex = i;
                break;
            }
        }
        if (vkAllocateMemory(vk->device, &allocation, nullptr, &memory) != VK_SUCCESS) return;
        if (vkBindImageMemory(vk->device, backend.image, memory, 0) != VK_SUCCESS) return;
        if (host) {
            VkImageSubresource subresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
            vkGetImageSubresourceLayout(vk->device, backend.image, &subresource, &layout);
            if (vkMapMemory(vk->device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) return;
        } else {
            VkImageViewCreateInfo view_info = {};
            view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            view_info.image = backend.image;
            view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
            view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
            view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            if (vkCreateImageView(vk->device, &view_info, nullptr, &view) != VK_SUCCESS) return;
        }
        backend.layout = VK_IMAGE_LAYOUT_UNDEFINED;
        backend.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        backend.view_aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        backend.format = VK_FORMAT_R8G8B8A8_UNORM;
        backend.width = width;
        backend.height = height;
        backend.depth = 1;
        image.header = vesk__object_word(vesk_struct_type_image);
        image.backend = &backend;
        for (uint32_t& index : image.bindless_indexes) index = VESK_NO_BINDLESS_INDEX;
        image.info = {width, height, 1, 1, 1, vesk_format_r8g8b8a8_unorm, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                      host ? (uint32_t)(vesk_image_flag_host_visible | vesk_image_flag_transfer_dst)
                           : (uint32_t)(vesk_image_flag_color_attachment | vesk_image_flag_transfer_src),
                      0, 0, 0, 0};
        image.default_view.header = vesk__object_word(vesk_struct_type_image_view);
        image.default_view.image = &image;
        image.default_view.view = (void*)view;
        ok = true;
    }
    ~raw_image() {
        VkDevice handle = vesk__vk_device_backend(device)->device;
        vkDeviceWaitIdle(handle);
        if (view) vkDestroyImageView(handle, view, nullptr);
        if (backend.image) vkDestroyImage(handle, backend.image, nullptr);
        if (memory) vkFreeMemory(handle, memory, nullptr);
    }
    raw_image(const raw_image&) = delete;
    raw_image& operator=(const raw_image&) = delete;

    // The RGBA bytes of a pixel of a host-readable image.
    uint32_t pixel(uint32_t x, uint32_t y) const {
        uint32_t value = 0;
        memcpy(&value, (const char*)mapped + layout.offset + y * layout.rowPitch + x * 4u, 4);
        return value;
    }
    // Every pixel of a host-readable image, row by row.
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> all;
        for (uint32_t y = 0; y < image.info.height; ++y) {
            for (uint32_t x = 0; x < image.info.width; ++x) all.push_back(pixel(x, y));
        }
        return all;
    }
};

// The copy task of declare_clear_and_copy: mip 0 of "Target" into "Readback".
inline void copy_target_to_readback(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageMip(list, vesk_GetPassInputResource(list, "Target"), vesk_GetPassOutputResource(list, "Readback"), 0,
                          vesk_pipeline_stage_fragment);
}

// Declares, in the graph being built, a transient width x height RGBA8 image "Target" with the
// resource flags.
inline vesk_resource_node_t* add_transient_target(uint32_t width, uint32_t height, uint32_t flags) {
    vesk_image_resource_info_t info = {};
    info.format = vesk_format_r8g8b8a8_unorm;
    info.flags = flags;
    info.width = width;
    info.height = height;
    return vesk_AddTransientImageResource("Target", &info);
}

// Declares, in the graph being built, a transfer pass "Copy" reading the colour node "Target" and
// writing the image "Readback" with the task copy.
inline void declare_copy_to_readback(vesk_resource_node_t* color, vesk_image_t* readback,
                                     vesk_pass_task_t copy = copy_target_to_readback, void* copy_data = nullptr) {
    vesk_resource_node_t* host = vesk_ImportImageResource("Readback", readback, nullptr);
    vesk_BeginTransferPass("Copy");
    vesk_ConnectInput(color);
    vesk_ConnectOutput(host);
    vesk_SetPassTask(copy, copy_data);
    vesk_EndPass();
}

// Declares the colour node "Target" cleared to the colour and drawn by draw in a render pass, then
// copied into "Readback".
inline void declare_draw_and_copy(vesk_resource_node_t* color, vesk_image_t* readback, const float clear[4],
                                  vesk_pass_task_t draw, void* draw_data = nullptr) {
    vesk_SetResourceClearColor(color, clear[0], clear[1], clear[2], clear[3]);
    vesk_BeginRenderPass("Draw");
    vesk_ConnectOutput(color);
    vesk_SetPassTask(draw, draw_data);
    vesk_EndPass();
    declare_copy_to_readback(color, readback);
}

// Declares, in the graph being built, the image "Target" cleared to the colour in a render pass and
// copied into "Readback" in a transfer pass whose task is copy (copy_target_to_readback by default).
inline void declare_clear_and_copy(vesk_image_t* target, vesk_image_t* readback, const float clear[4],
                                   vesk_pass_task_t copy = copy_target_to_readback, void* copy_data = nullptr) {
    vesk_resource_node_t* color = vesk_ImportImageResource("Target", target, nullptr);
    vesk_SetResourceClearColor(color, clear[0], clear[1], clear[2], clear[3]);
    vesk_BeginRenderPass("Clear");
    vesk_ConnectOutput(color);
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_EndPass();
    declare_copy_to_readback(color, readback, copy, copy_data);
}

// The same for two raw images.
inline void declare_clear_and_copy(raw_image& target, raw_image& readback, const float clear[4]) {
    declare_clear_and_copy(&target.image, &readback.image, clear);
}

} // namespace test_kit

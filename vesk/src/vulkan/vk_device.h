// The Vulkan backend's device record, made by new_device_backend and kept by the device. It starts
// with the allocation callbacks, so its address is the allocator of every Vulkan create and
// destroy call of the device.
#pragma once

#include <vulkan/vulkan.h>

#include "device/device.h"

struct vesk_device_backend_t {
    // ---- Diagnostics ----
    VkAllocationCallbacks callbacks;                       // user data: the device
    VkInstance instance;
    VkPhysicalDevice physical_device;
    VkDevice device;
    VkDebugUtilsMessengerEXT messenger;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name;      // null without the debug-utils extension
    VkResult last_result;                                  // the result of the device's last Vulkan call (vesk__vk_note_result)

    // ---- The chosen GPU and the logical device ----
    uint32_t max_sample_count;                             // highest usable sample count
    VkPhysicalDeviceProperties properties;
    VkPhysicalDeviceFeatures features;                     // core features as queried
    VkPhysicalDeviceMemoryProperties memory_properties;
    VkPhysicalDeviceVulkan11Features features_11;          // as queried (pNext cleared)
    VkPhysicalDeviceVulkan12Features features_12;          // as queried (pNext cleared)
    VkPhysicalDeviceSynchronization2Features features_synchronization2;
    VkPhysicalDeviceDynamicRenderingFeatures features_dynamic_rendering;
    VkQueueFamilyProperties* queue_family_properties;      // renderer vector, by family index
    PFN_vkCmdBeginRenderingKHR cmd_begin_rendering;        // null on classic render passes
    PFN_vkCmdEndRenderingKHR cmd_end_rendering;
    PFN_vkQueueSubmit2 queue_submit2;                      // core, or the KHR alias
    PFN_vkCmdPipelineBarrier2 cmd_pipeline_barrier2;
    PFN_vkCmdWriteTimestamp2 cmd_write_timestamp2;
    VkPipelineCache pipeline_cache;
    uint32_t dynamic_rendering;                            // 1 when dynamic rendering is in use
    uint32_t memory_budget;                                // 1 when the memory-budget extension is enabled
    uint32_t synchronization2_extension;                   // 1 when synchronization-2 comes through its extension

    // ---- Classic render passes (vk_render_pass.cpp) ----
    struct vesk_classic_render_passes_t* classic_render_passes; // by rendering hash; null until the first classic begin

    // ---- Shaders ----
    struct shaderc_compiler* shader_compiler;              // made by the first compile, released by the backend cleanup (slot 95)
};

// The backend record of a device.
inline vesk_device_backend_t* vesk__vk_device_backend(const vesk_device_t* device) {
    return (vesk_device_backend_t*)device->backend;
}

// Keeps a Vulkan call's result as the device's last: stored atomically, as a pipeline may be built on
// another thread while the frames are drawn.
inline void vesk__vk_note_result(vesk_device_backend_t* backend, VkResult result) {
    __atomic_store_n(&backend->last_result, result, __ATOMIC_RELAXED);
}
// The device's last result.
inline VkResult vesk__vk_last_result(const vesk_device_backend_t* backend) { return __atomic_load_n(&backend->last_result, __ATOMIC_RELAXED); }

// The allocation callbacks every Vulkan call of a device passes.
inline const VkAllocationCallbacks* vesk__vk_callbacks(const vesk_device_t* device) {
    return &vesk__vk_device_backend(device)->callbacks;
}

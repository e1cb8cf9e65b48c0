// The Vulkan backend's device record, made by new_device_backend and kept by the device. It starts
// with the allocation callbacks, so its address is the allocator of every Vulkan create and
// destroy call of the device. This holds what the diagnostics use; device selection adds the rest.
#pragma once

#include <vulkan/vulkan.h>

struct vesk_device_backend_t {
    VkAllocationCallbacks callbacks;                       // user data: the device
    VkInstance instance;
    VkPhysicalDevice physical_device;
    VkDevice device;
    VkDebugUtilsMessengerEXT messenger;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name;      // null without the debug-utils extension
    VkResult last_result;                                  // the result of the device's last Vulkan call
    struct shaderc_compiler* shader_compiler;              // made by the first compile, released with the backend
};

// The one-call device of a GLFW application: GLFW initialised, its instance extensions added to a
// Vulkan device builder.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "device/device_builder.h"
#include "window/window.h"

#define VESK__GLFW_DEVICE_MEMORY_POOL_SIZE 0x2000000ull // 32 MiB

vesk_device_t* vesk_implglfw_CreateVulkanDevice(uint32_t flags) { return vesk_implglfw_CreateVulkanDeviceLoggingTo(flags, VESK_DEFAULT_LOG_PATH); }

vesk_device_t* vesk_implglfw_CreateVulkanDeviceLoggingTo(uint32_t flags, const char* log_folder) {
    if (!glfwInit()) return nullptr;
    uint32_t count = 0;
    const char** extensions = glfwGetRequiredInstanceExtensions(&count);
    vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(flags);
    if (!builder) return nullptr;
    if (extensions) vesk_AddDeviceBuilderExtensions(builder, extensions, count);
    vesk_DeviceBuilderLogPath(builder, log_folder);
    vesk_SetDeviceBuilderMemoryPoolSize(builder, VESK__GLFW_DEVICE_MEMORY_POOL_SIZE);
    return vesk_EndDeviceBuilder(builder);
}

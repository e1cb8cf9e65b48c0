// The Vulkan backend: the one module that calls Vulkan. It fills the backend operation table with
// its vesk__vk_ operations; each file of the module fills the slots of the operations it holds,
// through its vesk__vk_fill_ function, which the setup function calls in turn.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "core/platform.h"

#define VESK_VULKAN_SOURCE_PATH "submodules/vesk/vesk_vulkan" // the source named by Vulkan error messages

// The setup function of platform 1: fills slots 0 to 147 of a zeroed table.
void vesk__vk_initialise_platform_callbacks(vesk_platform_t* table);

// Per-file fills (vk_diagnostics.cpp, ...): each writes the slots of its own operations.
void vesk__vk_fill_diagnostic_operations(vesk_platform_t* table);
void vesk__vk_fill_shader_operations(vesk_platform_t* table);

// Diagnostics (vk_diagnostics.cpp)
const char* vesk__vk_result_name(int32_t result); // the result's enumerator without "VK_"; "UNKNOWN_ERROR" for others
// Prints a failed or unexpected Vulkan result on standard output (error form below 0, warning form
// from 0) with its name, and appends it to the device's log. line: the caller's source line.
void vesk__log_vulkan_error(vesk_device_t* device, VkResult result, uint32_t line);
#define VESK__LOG_VULKAN_ERROR(device, result) vesk__log_vulkan_error((device), (result), __LINE__)
// The validation-layer messenger callback; user data: the device. Never aborts the call.
VKAPI_ATTR VkBool32 VKAPI_CALL vesk__vk_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data);
// Names a Vulkan object for debugging tools; nothing without the debug-utils naming entry point.
void vesk__vk_set_object_name(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name);

// Shaders (vk_shaders.cpp): GLSL to SPIR-V through the device's shaderc compiler, made on first use.
// Slot 68: true when the GLSL compiles (entry point "main", no macros); a failure is logged and printed.
bool vesk__vk_validate_shader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name);
// Slot 69: compiles length bytes of source as the type's kind with the options' macros; success
// stores the SPIR-V on the shader and clears its last error, failure sets the last error to the
// compiler's message, logs and prints it. The shader's SPIR-V is kept on failure.
bool vesk__vk_compile_shader(vesk_shader_t* shader, const char* source, uint64_t length, uint32_t shader_type,
                             const char* name, const char* entry_point, vesk_shader_options_t* options);
// Releases the device's shader compiler when one was made (cleanup of the device backend).
void vesk__vk_release_shader_compiler(vesk_device_t* device);

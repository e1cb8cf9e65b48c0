// The Vulkan side of the diagnostics: result names for failed calls, the validation-layer
// messenger callback and debug names of objects.

#include <stdio.h>

#include "core/log.h"
#include "device/device.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

// Turns Vulkan results and validation messages into output, and passes debug names to the driver.
// vesk__vk_check is where results come in: it keeps each one in the backend, if there is one, and
// hands everything but VK_SUCCESS to vesk__log_vulkan_error, which gets its text from
// vesk__vk_result_name. Validation messages arrive through vesk__vk_debug_callback, whose user
// data must be the device. Naming is reached through the platform table filled here.
void vesk__vk_fill_diagnostic_operations(vesk_platform_t* table) {
    table->set_object_name = vesk__vk_set_object_name;
}

// The names are string literals, so callers may keep them and must not free them. A value without
// a case gives UNKNOWN_ERROR, even if it is a positive status.
const char* vesk__vk_result_name(int32_t result) {
    switch (result) {
// SUCCESS becomes "case VK_SUCCESS" returning the text without its VK_ prefix. An alias with the
// value of a listed result cannot be added, as duplicate cases do not compile.
#define VESK__RESULT(name) \
    case VK_##name: return #name;
        VESK__RESULT(SUCCESS)
        VESK__RESULT(NOT_READY)
        VESK__RESULT(TIMEOUT)
        VESK__RESULT(EVENT_SET)
        VESK__RESULT(EVENT_RESET)
        VESK__RESULT(INCOMPLETE)
        VESK__RESULT(ERROR_OUT_OF_HOST_MEMORY)
        VESK__RESULT(ERROR_OUT_OF_DEVICE_MEMORY)
        VESK__RESULT(ERROR_INITIALIZATION_FAILED)
        VESK__RESULT(ERROR_DEVICE_LOST)
        VESK__RESULT(ERROR_MEMORY_MAP_FAILED)
        VESK__RESULT(ERROR_LAYER_NOT_PRESENT)
        VESK__RESULT(ERROR_EXTENSION_NOT_PRESENT)
        VESK__RESULT(ERROR_FEATURE_NOT_PRESENT)
        VESK__RESULT(ERROR_INCOMPATIBLE_DRIVER)
        VESK__RESULT(ERROR_TOO_MANY_OBJECTS)
        VESK__RESULT(ERROR_FORMAT_NOT_SUPPORTED)
        VESK__RESULT(ERROR_FRAGMENTED_POOL)
        VESK__RESULT(ERROR_UNKNOWN)
        VESK__RESULT(ERROR_OUT_OF_POOL_MEMORY)
        VESK__RESULT(ERROR_INVALID_EXTERNAL_HANDLE)
        VESK__RESULT(ERROR_FRAGMENTATION)
        VESK__RESULT(ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        VESK__RESULT(ERROR_SURFACE_LOST_KHR)
        VESK__RESULT(ERROR_NATIVE_WINDOW_IN_USE_KHR)
        VESK__RESULT(ERROR_OUT_OF_DATE_KHR)
        VESK__RESULT(ERROR_INCOMPATIBLE_DISPLAY_KHR)
        VESK__RESULT(ERROR_VALIDATION_FAILED_EXT)
        VESK__RESULT(ERROR_INVALID_SHADER_NV)
        VESK__RESULT(ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT)
        VESK__RESULT(ERROR_NOT_PERMITTED_KHR)
        VESK__RESULT(ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
        VESK__RESULT(SUBOPTIMAL_KHR)
        VESK__RESULT(THREAD_IDLE_KHR)
        VESK__RESULT(THREAD_DONE_KHR)
        VESK__RESULT(OPERATION_DEFERRED_KHR)
        VESK__RESULT(OPERATION_NOT_DEFERRED_KHR)
        VESK__RESULT(PIPELINE_COMPILE_REQUIRED)
#undef VESK__RESULT
    default: return "UNKNOWN_ERROR";
    }
}

void vesk__log_vulkan_error(vesk_device_t* device, VkResult result, uint32_t line) {
    const char* name = vesk__vk_result_name(result);
    // Vulkan's errors are negative and its other statuses positive, so VK_SUBOPTIMAL_KHR is
    // reported as a warning and VK_ERROR_OUT_OF_DATE_KHR as an error.
    bool error = result < 0;
    if (error) {
        vesk__print_warning("Vesk Vulkan Error in %s at line %d\n", VESK_VULKAN_SOURCE_PATH, (int)line);
    } else {
        vesk__print_warning("Vesk Vulkan Warning: in %s at line %d\n", VESK_VULKAN_SOURCE_PATH, (int)line);
    }
    printf("%s\n", name);
    fflush(stdout);
    // Both formats take name, path and line in the same order, which lets them share one argument
    // list.
    vesk__log(device, error ? "Vesk Vulkan Error: %s in %s at line %d\n" : "Vesk Vulkan Warning: %s in %s at line %d\n", name,
              VESK_VULKAN_SOURCE_PATH, (int)line);
}

// True for VK_SUCCESS alone. Positive statuses such as VK_INCOMPLETE are logged and give false, so
// a caller that accepts them has to test the result itself.
bool vesk__vk_check(vesk_device_t* device, VkResult result, uint32_t line) {
    vesk_device_backend_t* backend = (vesk_device_backend_t*)device->backend;
    if (backend) vesk__vk_note_result(backend, result);
    if (result == VK_SUCCESS) return true;
    vesk__log_vulkan_error(device, result, line);
    return false;
}

VKAPI_ATTR VkBool32 VKAPI_CALL vesk__vk_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data) {
    if (!data || !user_data) return VK_FALSE;
    vesk_device_t* device = (vesk_device_t*)user_data;
    // The severity bits rise with gravity (verbose 1, info 16, warning 256, error 4096), so the
    // comparison picks out the first two.
    if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        // Verbose and informational chatter (the loader's, mostly) is no finding: it goes to the log
        // file only, and is neither printed nor collected.
        if (data->messageIdNumber != VESK_IGNORED_VALIDATION_MESSAGE_ID) {
            vesk__log(device, "Validation Layer: %s\n", data->pMessage ? data->pMessage : "");
        }
        return VK_FALSE;
    }
    vesk__handle_validation_message(device, data->messageIdNumber, data->pMessageIdName, data->pMessage);
    // VK_FALSE lets the Vulkan call that raised the message go on; VK_TRUE would ask the layer to
    // abort it.
    return VK_FALSE;
}

void vesk__vk_set_object_name(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name) {
    vesk_device_backend_t* backend = (vesk_device_backend_t*)device->backend;
    if (!backend || !backend->set_object_name) return;
    VkDebugUtilsObjectNameInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = (VkObjectType)object_type;
    info.objectHandle = object;
    info.pObjectName = name;
    // The result is dropped, so a failed naming is neither logged nor kept as the device's last
    // result.
    backend->set_object_name(backend->device, &info);
}

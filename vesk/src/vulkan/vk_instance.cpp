// The device's Vulkan host memory and its instance: the backend record, the host-allocation
// callbacks, the validation layer check, the instance with its debug messenger.

#include <stdio.h>
#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "device/device_selection.h"
#include "memory/vector.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

#define VESK__DEBUG_UTILS_EXTENSION "VK_EXT_debug_utils"
#define VESK__SURFACE_EXTENSION "VK_KHR_surface"
// The information bit (0x10) is left out: 0x1101 is 0x1000 for errors, 0x100 for warnings and 0x1
// for verbose messages.
#define VESK__MESSENGER_SEVERITIES 0x1101u // verbose, warning and error
#define VESK__MESSENGER_TYPES 7u           // general, validation and performance
#define VESK__APPLICATION_VERSION 1u
#define VESK__ENGINE_VERSION 1u

// enabledLayerCount is written as a literal 1 where this array is used, so a second entry also
// needs that count raised.
static const char* const vesk_validation_layers[] = {VESK_VALIDATION_LAYER_NAME};

// ------------------------------------------------------------------------------------------------
// Host memory
// ------------------------------------------------------------------------------------------------

void vesk__vk_tag(vesk_device_t* device, uint32_t memory_context, uint32_t command) {
    // Vulkan's allocation callbacks carry no hint of which object is being made, so the tag goes
    // into the same memory record the callbacks allocate from. Set it right before the Vulkan call
    // it describes, since it is state of the device and not an argument of that call.
    vesk__set_allocation_tag(&device->memory, vesk__allocation_category(memory_context, command));
}

// Vulkan hands back pUserData here, which vesk__vk_new_device_backend sets to the device. The
// block must meet the requested alignment, hence the alignment is passed on along with the size.
// The allocation scope stays unnamed because nothing here uses it.
VKAPI_ATTR void* VKAPI_CALL vesk__vk_device_allocate_callback(void* user_data, size_t size, size_t alignment,
                                                              VkSystemAllocationScope) {
    return vesk__host_allocation(&((vesk_device_t*)user_data)->memory, size, alignment);
}

// Vulkan may pass a null original to ask for a fresh block, or size 0 to ask for a free. Both
// cases are forwarded unchanged, so the host reallocation is where they are told apart.
VKAPI_ATTR void* VKAPI_CALL vesk__vk_device_reallocate_callback(void* user_data, void* original, size_t size, size_t alignment,
                                                                VkSystemAllocationScope) {
    return vesk__host_reallocation(&((vesk_device_t*)user_data)->memory, original, size, alignment);
}

// Vulkan is allowed to call this with a null pointer, which is passed on as it is.
VKAPI_ATTR void VKAPI_CALL vesk__vk_device_free_callback(void* user_data, void* pointer) {
    vesk__host_free(&((vesk_device_t*)user_data)->memory, pointer);
}

// Makes the record but does not attach it to the device; the caller gets the pointer, or null when
// the allocation fails. The device's address is stored as the callbacks' user data, so the device
// must stay at that address for as long as Vulkan objects made with these callbacks exist.
void* vesk__vk_new_device_backend(vesk_device_t* device) {
    vesk_device_backend_t* backend =
        (vesk_device_backend_t*)vesk__allocate(vesk__device_allocator(device), sizeof(vesk_device_backend_t));
    if (!backend) return nullptr;
    // Zeroing gives null handles, which the teardown relies on to tell what was created. It also
    // leaves the two internal-allocation notification callbacks null, which Vulkan accepts as a
    // pair.
    memset(backend, 0, sizeof(*backend));
    backend->callbacks.pUserData = device;
    backend->callbacks.pfnAllocation = vesk__vk_device_allocate_callback;
    backend->callbacks.pfnReallocation = vesk__vk_device_reallocate_callback;
    backend->callbacks.pfnFree = vesk__vk_device_free_callback;
    return backend;
}

// ------------------------------------------------------------------------------------------------
// Validation
// ------------------------------------------------------------------------------------------------

bool vesk__vk_check_validation_layer_support(vesk_device_t* device) {
    uint32_t count = 0;
    // The first call asks for the number alone. Zero layers end the check here, before a block of
    // size 0 would be requested.
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS || count == 0) return false;
    yorp_allocator* allocator = vesk__device_allocator(device);
    VkLayerProperties* layers = (VkLayerProperties*)vesk__allocate(allocator, sizeof(VkLayerProperties) * count);
    if (!layers) return false;
    bool found = false;
    // The comparison lets VK_INCOMPLETE through, which is positive: if layers were added between
    // the two calls, the entries that fitted are still valid and count holds how many were
    // written. Error codes are negative and leave found false.
    if (vkEnumerateInstanceLayerProperties(&count, layers) >= VK_SUCCESS) {
        for (uint32_t i = 0; i < count && !found; ++i) found = strcmp(layers[i].layerName, VESK_VALIDATION_LAYER_NAME) == 0;
    }
    yorp_Free(allocator, layers);
    return found;
}

// Step 1: the validation layer, or validation turned off for this device.
static void check_validation(vesk_device_t* device) {
    // A missing layer is no failure of the bring-up, it just turns validation off. This has to run
    // before the extension list and the create infos are built, because they consult the flag
    // through validation_enabled, and naming an absent layer would make vkCreateInstance fail.
    if (!(device->options.flags & vesk_device_flag_validation)) return;
    vesk__log(device, "Checking for validation support\n");
    if (vesk__vk_check_validation_layer_support(device)) return;
    vesk__log(device, "Validation layers not supported. Disabling.\n");
    // The flag is held in two words, the options and the device's own flags. Both are cleared so
    // that readers of either see the same answer.
    device->options.flags &= ~(uint32_t)vesk_device_flag_validation;
    device->flags &= ~(uint32_t)vesk_device_flag_validation;
}

static bool validation_enabled(const vesk_device_t* device) {
    return (device->options.flags & vesk_device_flag_validation) != 0;
}

// Used twice with the same settings: chained into the instance's create info, where it covers
// messages from creating and destroying the instance itself, and for the lasting messenger in
// create_messenger. The device travels as user data to reach the debug callback.
static VkDebugUtilsMessengerCreateInfoEXT messenger_info(vesk_device_t* device) {
    VkDebugUtilsMessengerCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VESK__MESSENGER_SEVERITIES;
    info.messageType = VESK__MESSENGER_TYPES;
    info.pfnUserCallback = vesk__vk_debug_callback;
    info.pUserData = device;
    return info;
}

// ------------------------------------------------------------------------------------------------
// The instance
// ------------------------------------------------------------------------------------------------

// The instance version, or 0 (with the messages) when the loader predates the query.
static uint32_t query_instance_version(vesk_device_t* device) {
    // No instance exists yet, so the lookup is made with a null one, which Vulkan permits for this
    // function. Looking it up at run time lets the program start on a 1.0 loader, which does not
    // have it. Returning 0 for failure is unambiguous, since even version 1.0.0 packs to 4194304.
    PFN_vkEnumerateInstanceVersion enumerate =
        (PFN_vkEnumerateInstanceVersion)vkGetInstanceProcAddr(nullptr, "vkEnumerateInstanceVersion");
    uint32_t version = 0;
    if (!enumerate || enumerate(&version) != VK_SUCCESS) {
        vesk__print_warning("Vulkan 1.0 detected (vkEnumerateInstanceVersion not found). Vesk requires Vulkan 1.2+.\n");
        vesk__log(device, "Vulkan 1.0 detected (vkEnumerateInstanceVersion not found). Vesk requiresVulkan 1.2+.\n");
        return 0;
    }
    return version;
}

static bool has_extension(const vesk_device_t* device, const char* name) {
    for (uint32_t i = 0; i < vesk__vec_count(device->instance_extensions); ++i) {
        if (strcmp(device->instance_extensions[i], name) == 0) return true;
    }
    return false;
}

// The list stores pointers to copies of the names, so the caller's string may go away afterwards.
// A copy belongs to the list once the push succeeds; when the push fails it is freed here, as
// nothing else would hold it.
static bool add_extension(vesk_device_t* device, const char* name) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_text_t copy = nullptr;
    if (!vesk_SetText(allocator, &copy, name)) return false;
    const char* entry = copy;
    if (vesk__vec_push(allocator, device->instance_extensions, entry)) return true;
    vesk_FreeText(allocator, &copy);
    return false;
}

// The instance extensions the loader offers, in a temporary block of the device allocator.
static VkExtensionProperties* enumerate_instance_extensions(vesk_device_t* device, uint32_t* count) {
    *count = 0;
    if (vkEnumerateInstanceExtensionProperties(nullptr, count, nullptr) != VK_SUCCESS || *count == 0) return nullptr;
    VkExtensionProperties* extensions =
        (VkExtensionProperties*)vesk__allocate(vesk__device_allocator(device), sizeof(VkExtensionProperties) * *count);
    // A negative result means the block's contents can't be used, so the count drops to 0 while
    // the block is still returned for the caller to free. VK_INCOMPLETE is positive and keeps the
    // entries that were written.
    if (extensions && vkEnumerateInstanceExtensionProperties(nullptr, count, extensions) < VK_SUCCESS) *count = 0;
    return extensions;
}

// With a count of 0 the array isn't touched and the answer is false.
static bool offered(const VkExtensionProperties* extensions, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(extensions[i].extensionName, name) == 0) return true;
    }
    return false;
}

// The extensions the instance is made with: the caller's, the debug utils with validation, and the
// surface extension the device's swapchain extension depends on.
static bool add_required_extensions(vesk_device_t* device, const VkExtensionProperties* extensions, uint32_t count) {
    if (validation_enabled(device) && !add_extension(device, VESK__DEBUG_UTILS_EXTENSION)) return false;
    // The surface extension is added when the caller has not listed it already and the loader
    // offers it. Where the loader does not offer it, this still succeeds and the instance is made
    // without it.
    if (!has_extension(device, VESK__SURFACE_EXTENSION) && offered(extensions, count, VESK__SURFACE_EXTENSION)) {
        return add_extension(device, VESK__SURFACE_EXTENSION);
    }
    return true;
}

// The instance's extension list completed and logged.
static bool prepare_extensions(vesk_device_t* device) {
    uint32_t offered_count = 0;
    VkExtensionProperties* offered_extensions = enumerate_instance_extensions(device, &offered_count);
    bool ready = add_required_extensions(device, offered_extensions, offered_count);
    // Freed before the outcome is looked at, so the block is released on the failing path too. The
    // list keeps its own copies of the names and does not point into it.
    if (offered_extensions) yorp_Free(vesk__device_allocator(device), offered_extensions);
    if (!ready) return false;
    for (uint32_t i = 0; i < vesk__vec_count(device->instance_extensions); ++i) {
        vesk__log(device, "Extension: %s\n\n", device->instance_extensions[i]);
    }
    return true;
}

// Needs a finished instance, because both functions are extension functions looked up through it.
// A failure is reported through VESK__VK_CHECK but does not stop the bring-up, as nothing is
// returned.
static void create_messenger(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    vesk__log(device, "Enabling validation layers\n\n");
    VkDebugUtilsMessengerCreateInfoEXT info = messenger_info(device);
    PFN_vkCreateDebugUtilsMessengerEXT create =
        (PFN_vkCreateDebugUtilsMessengerEXT)vkGetInstanceProcAddr(backend->instance, "vkCreateDebugUtilsMessengerEXT");
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_debug_messenger);
    // With no entry point the call is replaced by an error code, so both kinds of failure take the
    // same reporting path, and the messenger keeps its null handle for the teardown to skip.
    VkResult result = create ? create(backend->instance, &info, &backend->callbacks, &backend->messenger)
                             : VK_ERROR_EXTENSION_NOT_PRESENT;
    VESK__VK_CHECK(device, result);
    backend->set_object_name =
        (PFN_vkSetDebugUtilsObjectNameEXT)vkGetInstanceProcAddr(backend->instance, "vkSetDebugUtilsObjectNameEXT");
}

bool vesk__vk_create_instance(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    check_validation(device);
    uint32_t version = query_instance_version(device);
    if (version == 0) return false;
    // A packed version holds the major number in 7 bits from bit 22, the minor in 10 bits from bit
    // 12 and the patch in the low 12. For 1.3.250 the value is 4206842: shifted by 22 it gives 1,
    // shifted by 12 it gives 1027, which masks to 3, and the low bits give 250.
    vesk__log(device, "System supports Vulkan API Version: %d.%d.%d\n", (int)((version >> 22) & 0x7F),
              (int)((version >> 12) & 0x3FF), (int)(version & 0xFFF));
    // Packed versions compare correctly as plain numbers because the major number sits highest:
    // 1.2.0 is 4202496, and the greatest possible 1.1 version is one less.
    if (version < VESK_API_VERSION_1_2) {
        vesk__log(device, "Vesk requires minumum Vulkan version: 1.2+. Version found: %u\n", version);
        return false;
    }

    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vesk";
    application.applicationVersion = VESK__APPLICATION_VERSION;
    application.pEngineName = "No Engine";
    application.engineVersion = VESK__ENGINE_VERSION;
    application.apiVersion = vesk__requested_api_version(version);
    // Keeps the version that was asked for, which need not be the one the loader reported.
    device->api_version = application.apiVersion;

    if (!prepare_extensions(device)) return false;

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = vesk__vec_count(device->instance_extensions);
    info.ppEnabledExtensionNames = device->instance_extensions;
    // Declared outside the validation branch, like the structures after it, because
    // vkCreateInstance follows the pointers to them once that branch has ended. Without validation
    // it is filled but not linked.
    VkDebugUtilsMessengerCreateInfoEXT messenger = messenger_info(device);
    // The order matters: the count set below takes the first entry alone or both, so
    // synchronization validation comes with validation and best practices need their own flag.
    VkValidationFeatureEnableEXT features[2] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT,
                                                VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT};
    VkValidationFeaturesEXT validation_features = {};
    if (validation_enabled(device)) {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = vesk_validation_layers;
        validation_features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
        validation_features.pNext = &messenger;
        validation_features.enabledValidationFeatureCount = (device->options.flags & vesk_device_flag_best_practices) ? 2 : 1;
        validation_features.pEnabledValidationFeatures = features;
        // Completes the chain from the instance info to the validation features to the messenger
        // info.
        info.pNext = &validation_features;
    }
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_instance);
    backend->last_result = vkCreateInstance(&info, &backend->callbacks, &backend->instance);
    if (backend->last_result != VK_SUCCESS) {
        // After a failure the handle's content can't be relied on, and the teardown destroys
        // whatever is not null.
        backend->instance = VK_NULL_HANDLE;
        return false;
    }
    vesk__log(device, "Validating Vulkan Instance\n");
    if (validation_enabled(device)) create_messenger(device);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Getters for callers that make Vulkan objects of their own
// ------------------------------------------------------------------------------------------------

void* vesk_GetVKInstance(vesk_context_t* context) {
    // The handle remains the device's own and is destroyed with the backend; callers cast it to
    // VkInstance and must not destroy it.
    return vesk__vk_device_backend(context->device)->instance;
}

// Points into the backend record, so it is valid until the backend is cleaned up. Vulkan expects
// an object made with callbacks to be destroyed with compatible ones, so pass the same pointer to
// both calls.
const void* vesk_GetVKAllocationCallbacks(vesk_context_t* context) {
    return &vesk__vk_device_backend(context->device)->callbacks;
}

// Choosing the physical device and reading what it offers: the description of each GPU, the
// choice, the limits, the required and optional features, the bindless ceilings, the depth format
// and the sample count.

#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "device/device_selection.h"
#include "memory/vector.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

// Picks a physical device and fills the device and backend records with what it offers.
// vesk__vk_choose_physical_device describes every enumerated GPU, lets vesk__choose_gpu pick an
// index and records the winner's handle, properties and limits. The other entry points read that
// recorded state, so they need a successful choice first. vesk__vk_query_device_capabilities
// queries the feature and property chains, stops if a required feature is absent, and otherwise
// records the optional features, bindless ceilings and extension flags.
#define VESK__DEPTH_STENCIL_ATTACHMENT_FEATURE 0x200u

// What bring-up looks for among a GPU's extensions.
static const struct {
    const char* name;
    // Or'ed into the description's extensions word when the name is found, so each entry needs a
    // bit of its own.
    uint32_t bit;
} known_extensions[] = {
    {"VK_KHR_swapchain", vesk_gpu_extension_swapchain},
    {"VK_KHR_synchronization2", vesk_gpu_extension_synchronization2},
    {"VK_KHR_dynamic_rendering", vesk_gpu_extension_dynamic_rendering},
    {"VK_EXT_memory_budget", vesk_gpu_extension_memory_budget},
};

// ------------------------------------------------------------------------------------------------
// Describing a GPU
// ------------------------------------------------------------------------------------------------

// The extension part of a description: the enumeration's result and count, and which of the known
// extensions are present. The list is a temporary block of the device allocator.
static void describe_extensions(vesk_device_t* device, VkPhysicalDevice gpu, vesk_gpu_description_t* description) {
    // The list is read in two calls: the first, without an array, gives the count to allocate for,
    // the second fills the array.
    uint32_t count = 0;
    VkResult result = vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr);
    VkExtensionProperties* extensions = nullptr;
    if ((result == VK_SUCCESS || result == VK_INCOMPLETE) && count > 0) {
        extensions = (VkExtensionProperties*)vesk__allocate(vesk__device_allocator(device), sizeof(VkExtensionProperties) * count);
        // count goes in as the capacity and comes back as the number of entries written. If the
        // list grew between the calls the result is VK_INCOMPLETE, and the entries that did fit
        // are still used below.
        result = extensions ? vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, extensions) : VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    // Result and count are stored on failure too. After a failed allocation the count is still
    // that of the first call, so a nonzero count alone does not mean that the list was read; the
    // result has to be looked at as well.
    description->extension_result = result;
    description->extension_count = count;
    // Cleared before the scan, because the caller's descriptions come from raw allocated memory
    // and the loop only adds bits.
    description->extensions = 0;
    if (extensions && (result == VK_SUCCESS || result == VK_INCOMPLETE)) {
        for (uint32_t i = 0; i < count; ++i) {
            for (const auto& known : known_extensions) {
                // The whole name must match. A GPU that lists the swapchain and memory-budget
                // extensions but neither of the others ends with exactly those two bits set.
                if (strcmp(extensions[i].extensionName, known.name) == 0) description->extensions |= known.bit;
            }
        }
    }
    if (extensions) yorp_Free(vesk__device_allocator(device), extensions);
}

// Fills a description from properties the caller has already queried, and from features and
// extensions queried here. It serves both the choice among all GPUs and the later second look at
// the chosen one.
static void describe(vesk_device_t* device, VkPhysicalDevice gpu, const VkPhysicalDeviceProperties* properties,
                     vesk_gpu_description_t* description) {
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(gpu, &features);
    // The name refers to the text inside properties, so the properties must outlive the
    // description.
    description->name = properties->deviceName;
    description->device_type = properties->deviceType;
    description->api_version = properties->apiVersion;
    description->vendor_id = properties->vendorID;
    description->driver_version = properties->driverVersion;
    description->sampler_anisotropy = features.samplerAnisotropy;
    describe_extensions(device, gpu, description);
}

// ------------------------------------------------------------------------------------------------
// The choice
// ------------------------------------------------------------------------------------------------

// Records the chosen GPU: its properties, features, memory, limits, sample count; logs its memory.
static void record_chosen_gpu(vesk_device_t* device, VkPhysicalDevice gpu) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // Every later query in this backend goes to this handle, so it is set only once a GPU has been
    // chosen.
    backend->physical_device = gpu;
    vkGetPhysicalDeviceProperties(gpu, &backend->properties);
    vkGetPhysicalDeviceFeatures(gpu, &backend->features);
    vkGetPhysicalDeviceMemoryProperties(gpu, &backend->memory_properties);
    const VkPhysicalDeviceLimits* limits = &backend->properties.limits;
    // Colour and depth attachments used together normally share one sample count, so the masks of
    // both go into the result.
    backend->max_sample_count =
        vesk__max_usable_sample_count(limits->framebufferColorSampleCounts, limits->framebufferDepthSampleCounts);
    device->uniform_buffer_alignment = limits->minUniformBufferOffsetAlignment;
    // The general alignment suits buffers whatever their use, so it is worked out from the
    // uniform, storage and texel offset alignments together. nonCoherentAtomSize joins them
    // because flushes and invalidations of mapped non-coherent memory work in units of that size.
    device->buffer_alignment =
        vesk__general_buffer_alignment(limits->minUniformBufferOffsetAlignment, limits->minStorageBufferOffsetAlignment,
                                       limits->minTexelBufferOffsetAlignment, limits->nonCoherentAtomSize);
    device->max_uniform_buffer_range = limits->maxUniformBufferRange;
    device->max_storage_buffer_range = limits->maxStorageBufferRange;
    device->max_memory_allocation_count = limits->maxMemoryAllocationCount;

    const VkPhysicalDeviceMemoryProperties* memory = &backend->memory_properties;
    vesk__log(device, "Max Memory Allocation Count: %i\n", (int)limits->maxMemoryAllocationCount);
    vesk__log(device, "Memory available in GPU:\n");
    for (uint32_t i = 0; i < memory->memoryHeapCount; ++i) {
        vesk__log(device, "    Heap flags: %i, Size: %llu\n", (int)memory->memoryHeaps[i].flags,
                  (unsigned long long)memory->memoryHeaps[i].size);
    }
    vesk__log(device, "Memory types mapping in GPU:\n");
    // The heap index counts from 0 in the order of the heaps logged above. Property flags print as
    // a decimal sum of bits: 7 is device-local (1) plus host-visible (2) plus host-coherent (4).
    for (uint32_t i = 0; i < memory->memoryTypeCount; ++i) {
        vesk__log(device, "    %i) Heap Index: %i, Property Flags: %i\n", (int)i, (int)memory->memoryTypes[i].heapIndex,
                  (int)memory->memoryTypes[i].propertyFlags);
    }
}

// Returns whether a GPU was chosen; if not, the backend's physical device is left as it was. A
// failed enumeration, a failed allocation and a machine without GPUs all come down to a count of
// 0, and vesk__choose_gpu is still called with it, possibly with null descriptions. The backend's
// instance must exist already.
bool vesk__vk_choose_physical_device(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    uint32_t count = 0;
    if (!VESK__VK_CHECK(device, vkEnumeratePhysicalDevices(backend->instance, &count, nullptr))) count = 0;
    VkPhysicalDevice* gpus = nullptr;
    VkPhysicalDeviceProperties* properties = nullptr;
    vesk_gpu_description_t* descriptions = nullptr;
    if (count > 0) {
        gpus = (VkPhysicalDevice*)vesk__allocate(allocator, sizeof(VkPhysicalDevice) * count);
        properties = (VkPhysicalDeviceProperties*)vesk__allocate(allocator, sizeof(VkPhysicalDeviceProperties) * count);
        descriptions = (vesk_gpu_description_t*)vesk__allocate(allocator, sizeof(vesk_gpu_description_t) * count);
        // The handles are fetched only when all three blocks exist. Vulkan errors are negative, so
        // the comparison lets the positive VK_INCOMPLETE through: count then holds the number of
        // handles written, and the choice goes on among those.
        if (!gpus || !properties || !descriptions || vkEnumeratePhysicalDevices(backend->instance, &count, gpus) < VK_SUCCESS) {
            count = 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each GPU keeps its own properties slot, as its description refers to the name stored
        // there.
        vkGetPhysicalDeviceProperties(gpus[i], &properties[i]);
        describe(device, gpus[i], &properties[i], &descriptions[i]);
    }
    // The three arrays run in parallel, so the index chosen among the descriptions also picks the
    // handle in gpus.
    uint32_t chosen = vesk__choose_gpu(device, descriptions, count, device->api_version);
    if (chosen != VESK_NO_GPU_CHOSEN) record_chosen_gpu(device, gpus[chosen]);
    // Freed only now, since the choice reads names out of properties and the recording reads the
    // handle out of gpus. Each pointer is tested by itself because any one of the allocations may
    // have failed.
    if (gpus) yorp_Free(allocator, gpus);
    if (properties) yorp_Free(allocator, properties);
    if (descriptions) yorp_Free(allocator, descriptions);
    return chosen != VESK_NO_GPU_CHOSEN;
}

// ------------------------------------------------------------------------------------------------
// Capabilities
// ------------------------------------------------------------------------------------------------

// Queries the features with the synchronization-2, dynamic rendering, 1.1 and 1.2 structures
// chained; the backend keeps copies with their chains cleared.
static void query_features(vesk_device_backend_t* backend) {
    // The chain is built from its tail: features, synchronization2, dynamic_rendering,
    // features_11, features_12. Each sType must be set before the query, as it is how the driver
    // recognises a structure, and the zeroed fields mean "not supported" until the driver writes
    // them.
    VkPhysicalDeviceVulkan12Features features_12 = {};
    features_12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    VkPhysicalDeviceVulkan11Features features_11 = {};
    features_11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    features_11.pNext = &features_12;
    VkPhysicalDeviceDynamicRenderingFeatures dynamic_rendering = {};
    dynamic_rendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES;
    dynamic_rendering.pNext = &features_11;
    VkPhysicalDeviceSynchronization2Features synchronization2 = {};
    synchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES;
    synchronization2.pNext = &dynamic_rendering;
    VkPhysicalDeviceFeatures2 features = {};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &synchronization2;
    vkGetPhysicalDeviceFeatures2(backend->physical_device, &features);

    backend->features = features.features;
    backend->features_11 = features_11;
    backend->features_12 = features_12;
    backend->features_synchronization2 = synchronization2;
    backend->features_dynamic_rendering = dynamic_rendering;
    // The copied links point at locals of this function and would dangle after the return.
    // Cleared, the copies can be read at any time or linked into a new chain.
    backend->features_11.pNext = nullptr;
    backend->features_12.pNext = nullptr;
    backend->features_synchronization2.pNext = nullptr;
    backend->features_dynamic_rendering.pNext = nullptr;
}

// Tests the features the renderer cannot do without, using the copies made by query_features,
// which must have run before. Update-after-bind for uniform buffers is not among them:
// vesk__vk_bindless_binding_flags takes its absence into account.
static bool required_features_present(vesk_device_t* device) {
    const vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    const VkPhysicalDeviceFeatures* core = &backend->features;
    const VkPhysicalDeviceVulkan12Features* features_12 = &backend->features_12;
    // The array carries no names, so an entry's position is all that tells
    // vesk__check_required_features which feature it stands for. Adding or moving an entry means
    // changing that side and VESK_REQUIRED_FEATURE_COUNT as well; with too few entries the last
    // slots would be false and read as missing features.
    const bool present[VESK_REQUIRED_FEATURE_COUNT] = {
        core->shaderSampledImageArrayDynamicIndexing != 0,
        core->shaderUniformBufferArrayDynamicIndexing != 0,
        core->shaderStorageBufferArrayDynamicIndexing != 0,
        core->shaderStorageImageArrayDynamicIndexing != 0,
        features_12->descriptorBindingPartiallyBound != 0,
        features_12->runtimeDescriptorArray != 0,
        features_12->descriptorBindingSampledImageUpdateAfterBind != 0,
        features_12->descriptorBindingStorageImageUpdateAfterBind != 0,
        features_12->descriptorBindingStorageBufferUpdateAfterBind != 0,
        features_12->timelineSemaphore != 0,
        backend->features_synchronization2.synchronization2 != 0,
    };
    return vesk__check_required_features(device, present);
}

// Folds the optional features into one word, which becomes the device's supported_features. A
// feature missing here only leaves its bit clear and does not reject the GPU.
static uint32_t supported_feature_word(const vesk_device_backend_t* backend) {
    const VkPhysicalDeviceFeatures* core = &backend->features;
    const VkPhysicalDeviceVulkan12Features* features_12 = &backend->features_12;
    // Each feature stands beside its bit, so unlike in the required list the order is free.
    const struct {
        VkBool32 present;
        uint32_t bit;
    } features[] = {
        {core->multiDrawIndirect, vesk_device_feature_multi_draw_indirect},
        {features_12->bufferDeviceAddress, vesk_device_feature_buffer_device_address},
        {features_12->shaderStorageBufferArrayNonUniformIndexing, vesk_device_feature_nonuniform_storage_buffer_indexing},
        {features_12->shaderUniformBufferArrayNonUniformIndexing, vesk_device_feature_nonuniform_uniform_buffer_indexing},
        {features_12->shaderStorageImageArrayNonUniformIndexing, vesk_device_feature_nonuniform_storage_image_indexing},
        {core->samplerAnisotropy, vesk_device_feature_anisotropic_filtering},
        {core->fillModeNonSolid, vesk_device_feature_wireframe},
        {core->imageCubeArray, vesk_device_feature_image_cube_array},
        {core->tessellationShader, vesk_device_feature_tessellation},
        {core->geometryShader, vesk_device_feature_geometry_shader},
        {core->shaderInt64, vesk_device_feature_shader_int64},
        {core->fragmentStoresAndAtomics, vesk_device_feature_fragment_stores_and_atomics},
        {features_12->shaderSampledImageArrayNonUniformIndexing, vesk_device_feature_nonuniform_sampled_image_indexing},
        {core->textureCompressionBC, vesk_device_feature_texture_compression_bc},
        {core->textureCompressionASTC_LDR, vesk_device_feature_texture_compression_astc_ldr},
        {core->textureCompressionETC2, vesk_device_feature_texture_compression_etc2},
        {features_12->scalarBlockLayout, vesk_device_feature_scalar_block_layout},
    };
    uint32_t word = 0;
    for (const auto& feature : features) {
        if (feature.present) word |= feature.bit;
    }
    return word;
}

static uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// A binding in a bindless set must fit both the limit for a whole set and the limit for one shader
// stage, so the lower one is the ceiling: 1000000 per set and 500000 per stage give 500000. The
// update-after-bind limits are the ones that apply to sets made for updating after binding.
static void record_ceilings(vesk_device_t* device, const VkPhysicalDeviceDescriptorIndexingProperties* indexing) {
    uint32_t* ceilings = device->bindless_ceilings;
    ceilings[vesk_bindless_ceiling_samplers] = smaller(indexing->maxDescriptorSetUpdateAfterBindSamplers,
                                                       indexing->maxPerStageDescriptorUpdateAfterBindSamplers);
    ceilings[vesk_bindless_ceiling_sampled_images] = smaller(indexing->maxDescriptorSetUpdateAfterBindSampledImages,
                                                             indexing->maxPerStageDescriptorUpdateAfterBindSampledImages);
    ceilings[vesk_bindless_ceiling_storage_buffers] = smaller(indexing->maxDescriptorSetUpdateAfterBindStorageBuffers,
                                                              indexing->maxPerStageDescriptorUpdateAfterBindStorageBuffers);
    ceilings[vesk_bindless_ceiling_storage_images] = smaller(indexing->maxDescriptorSetUpdateAfterBindStorageImages,
                                                             indexing->maxPerStageDescriptorUpdateAfterBindStorageImages);
    ceilings[vesk_bindless_ceiling_uniform_buffers] = smaller(indexing->maxDescriptorSetUpdateAfterBindUniformBuffers,
                                                              indexing->maxPerStageDescriptorUpdateAfterBindUniformBuffers);
}

// The extension check run again on the chosen GPU, which sets the backend's extension flags.
static void record_extension_flags(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // The descriptions made for the choice are freed by now, so the chosen GPU is described
    // afresh, this time from the properties kept in the backend.
    vesk_gpu_description_t description = {};
    describe(device, backend->physical_device, &backend->properties, &description);
    vesk__check_gpu_extensions(device, &description, device->api_version);
    // Both are needed: a listed extension whose feature bit is off leaves this 0, and classic
    // render passes are used.
    backend->dynamic_rendering = (description.extensions & vesk_gpu_extension_dynamic_rendering) &&
                                 backend->features_dynamic_rendering.dynamicRendering;
    backend->memory_budget = (description.extensions & vesk_gpu_extension_memory_budget) != 0;
    // The required-feature check has passed before this runs, so 0 means that synchronization2
    // comes with the core API. A driver that has it in core and still lists the extension gives 1.
    backend->synchronization2_extension = (description.extensions & vesk_gpu_extension_synchronization2) != 0;
}

// Keeps what the GPU and its driver report of themselves, for callers that describe the GPU.
static void record_gpu_identity(vesk_device_t* device, const VkPhysicalDeviceProperties* gpu,
                                const VkPhysicalDeviceDriverProperties* driver) {
    // The copies below take their length from the destination, so equal field sizes keep them from
    // reading past the end of Vulkan's arrays.
    static_assert(sizeof(vesk_gpu_identity_t::device_name) == VK_MAX_PHYSICAL_DEVICE_NAME_SIZE, "Vulkan's field size");
    static_assert(sizeof(vesk_gpu_identity_t::driver_name) == VK_MAX_DRIVER_NAME_SIZE, "Vulkan's field size");
    static_assert(sizeof(vesk_gpu_identity_t::driver_info) == VK_MAX_DRIVER_INFO_SIZE, "Vulkan's field size");
    // Zeroing the record provides the final NUL: in a field of 256 bytes, 255 are copied and the
    // last stays 0.
    vesk_gpu_identity_t* identity = &device->gpu_identity;
    *identity = {};
    // Vulkan's texts are NUL-terminated within their fields; the copy stays so even if a driver's is not.
    memcpy(identity->device_name, gpu->deviceName, sizeof(identity->device_name) - 1);
    memcpy(identity->driver_name, driver->driverName, sizeof(identity->driver_name) - 1);
    memcpy(identity->driver_info, driver->driverInfo, sizeof(identity->driver_info) - 1);
    identity->vendor_id = gpu->vendorID;
    identity->device_id = gpu->deviceID;
    identity->api_version = gpu->apiVersion;
    identity->driver_version = gpu->driverVersion;
}

// Returns false, with minimum_met at 0, when a required feature is missing. The features and the
// GPU's identity are recorded by then, but the feature word, ceilings and extension flags are not,
// so callers must not rely on those after a failure.
bool vesk__vk_query_device_capabilities(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    query_features(backend);

    VkPhysicalDeviceDescriptorIndexingProperties indexing = {};
    indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES;
    VkPhysicalDeviceDriverProperties driver = {};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    // One query fills all three structures: properties links to driver, and driver to indexing.
    driver.pNext = &indexing;
    VkPhysicalDeviceProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &driver;
    vkGetPhysicalDeviceProperties2(backend->physical_device, &properties);
    const VkPhysicalDeviceProperties* gpu = &properties.properties;

    // Identity and report come before the feature check, so a GPU that is turned down is still
    // described in the log.
    record_gpu_identity(device, gpu, &driver);
    vesk__log(device, "=== Device Compatibility Report ===\n");
    vesk__log(device, "Device: %s (type %i)\n", gpu->deviceName, (int)gpu->deviceType);
    // A Vulkan version packs major, minor and patch into bits 22 to 28, 12 to 21 and 0 to 11:
    // 4206842 is 4194304 + 12288 + 250 and prints as 1.3.250. The driver version is printed raw
    // because vendors pack it in their own ways.
    vesk__log(device, "Vulkan API: %d.%d.%d, Driver version: %u, Vendor: 0x%04X, Device ID: 0x%04X\n",
              (int)((gpu->apiVersion >> 22) & 0x7F), (int)((gpu->apiVersion >> 12) & 0x3FF), (int)(gpu->apiVersion & 0xFFF),
              gpu->driverVersion, gpu->vendorID, gpu->deviceID);
    vesk__log(device, "Driver: %s (%s)\n", driver.driverName, driver.driverInfo);
    if (!required_features_present(device)) {
        device->minimum_met = 0;
        return false;
    }
    device->minimum_met = 1;
    device->supported_features = supported_feature_word(backend);
    record_ceilings(device, &indexing);
    // Reads the dynamic rendering feature kept by query_features, and must come before the lines
    // below that log the flags it sets.
    record_extension_flags(device);

    const uint32_t* ceilings = device->bindless_ceilings;
    vesk__log(device, "Bindless descriptor ceilings: samplers %u, sampled images %u, storage buffers %u, storage images %u, uniform buffers %u\n",
              ceilings[vesk_bindless_ceiling_samplers], ceilings[vesk_bindless_ceiling_sampled_images],
              ceilings[vesk_bindless_ceiling_storage_buffers], ceilings[vesk_bindless_ceiling_storage_images],
              ceilings[vesk_bindless_ceiling_uniform_buffers]);
    vesk__log(device, "Dynamic rendering supported: %s\n", backend->dynamic_rendering ? "yes" : "no (legacy render passes)");
    vesk__log(device, "synchronization2 provided by: %s\n",
              backend->synchronization2_extension ? "VK_KHR_synchronization2 extension" : "core (Vulkan 1.3+)");
    vesk__log_optional_capabilities(device, device->supported_features);
    return true;
}

// ------------------------------------------------------------------------------------------------
// Limits, depth format, samples
// ------------------------------------------------------------------------------------------------

void vesk__vk_set_limit_data(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // The multiview limit is not part of the core limits, so the Vulkan 1.1 properties are chained
    // to the same query.
    VkPhysicalDeviceVulkan11Properties properties_11 = {};
    properties_11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES;
    VkPhysicalDeviceProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &properties_11;
    vkGetPhysicalDeviceProperties2(backend->physical_device, &properties);
    device->max_image_size = properties.properties.limits.maxImageDimension2D;
    device->max_cube_image_size = properties.properties.limits.maxImageDimensionCube;
    // A cube takes six layers, so a limit of 2048 layers allows at most 341 cubes in a cube array.
    device->max_image_layers = properties.properties.limits.maxImageArrayLayers;
    device->max_multiview_view_count = properties_11.maxMultiviewViewCount;
}

// The candidates and their order belong to vesk__choose_depth_format; this supplies the test of
// whether the chosen GPU can use a given format as a depth attachment.
void vesk__vk_set_depth_format(vesk_device_t* device) {
    VkPhysicalDevice gpu = vesk__vk_device_backend(device)->physical_device;
    device->depth_format = vesk__choose_depth_format([&](uint32_t format) {
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(gpu, (VkFormat)format, &properties);
        // Only optimal tiling is looked at, so a format that offers depth attachments with linear
        // tiling alone is refused.
        return (properties.optimalTilingFeatures & VESK__DEPTH_STENCIL_ATTACHMENT_FEATURE) != 0;
    });
}

// Returns the GPU's highest usable count as recorded at the choice, not a count the context is
// using; the context only leads to its device.
uint32_t vesk__vk_get_msaa_sample_count(vesk_context_t* context) {
    return vesk__vk_device_backend(context->device)->max_sample_count;
}

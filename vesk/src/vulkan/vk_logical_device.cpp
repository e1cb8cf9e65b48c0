// The logical device: device bring-up as a whole, the device with every queue of the families it
// uses, the feature chains and extensions, the synchronization-2 entry points, the queues with
// their command pools and timelines, the pipeline cache, rebuilding, and the backend's teardown.

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "device/device_selection.h"
#include "memory/vector.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_queues.h"

// Room for the swapchain, synchronization2, memory budget and dynamic rendering names, the most
// choose_extensions can write. It does no bounds check, so another extension there needs a larger
// number here.
#define VESK__MAX_DEVICE_EXTENSIONS 4
#define VESK__QUEUE_PRIORITY 1.0f

// Of these slots, new_device_backend has to be used first, since initialise_device works on the
// backend record it returns.
void vesk__vk_fill_device_operations(vesk_platform_t* table) {
    table->set_depth_format = vesk__vk_set_depth_format;
    table->get_msaa_sample_count = vesk__vk_get_msaa_sample_count;
    table->wait_for_idle_device = vesk__vk_wait_for_idle_device;
    table->initialise_device = vesk__vk_initialise_device;
    table->query_device_capabilities = vesk__vk_query_device_capabilities;
    table->new_device_backend = vesk__vk_new_device_backend;
    table->cleanup_device_backend = vesk__vk_cleanup_device_backend;
    table->reinit_logical_device = vesk__vk_reinit_logical_device;
}

// ------------------------------------------------------------------------------------------------
// Queue families
// ------------------------------------------------------------------------------------------------

// Reads the families into the backend, logs them, and builds the device's family records.
static bool read_queue_families(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(backend->physical_device, &count, nullptr);
    // Room for at least one entry is reserved, so a count of 0 does not turn into an empty
    // request. The vector belongs to the backend and is freed by destroy_logical_device, also when
    // a later step here fails.
    if (!vesk__vec_reserve_to(allocator, backend->queue_family_properties, count > 0 ? count : 1)) return false;
    vkGetPhysicalDeviceQueueFamilyProperties(backend->physical_device, &count, backend->queue_family_properties);
    // Vulkan wrote straight into the vector's storage, so its count has to be set by hand
    // afterwards.
    vesk__vec_set_count(backend->queue_family_properties, count);

    vesk_queue_family_description_t* families =
        (vesk_queue_family_description_t*)vesk__allocate(allocator, sizeof(vesk_queue_family_description_t) * (count > 0 ? count : 1));
    if (!families) return false;
    vesk__log(device, "Iterate available queues:\n");
    for (uint32_t i = 0; i < count; ++i) {
        const VkQueueFamilyProperties* family = &backend->queue_family_properties[i];
        vesk_text_t flags = vesk__queue_flags_to_string(allocator, family->queueFlags);
        vesk__log(device, "Index: %i) %s, Queue count: %i\n", (int)i, flags ? flags : "", (int)family->queueCount);
        vesk_FreeText(allocator, &flags);
        // The position in this block equals the Vulkan family index, so no family may be skipped
        // when filling it.
        families[i] = {family->queueFlags, family->queueCount};
    }
    bool made = vesk__create_queue_families(device, families, count) != 0;
    yorp_Free(allocator, families);
    return made;
}

// ------------------------------------------------------------------------------------------------
// Features and extensions
// ------------------------------------------------------------------------------------------------

// The feature chain of the logical device, built from the enabled-feature word.
struct enabled_features_t {
    // Head of the chain. choose_features links the members by address, so the struct must not be
    // copied or moved afterwards and has to live until vkCreateDevice returns.
    VkPhysicalDeviceFeatures2 core;
    VkPhysicalDeviceVulkan12Features features_12;
    VkPhysicalDeviceDynamicRenderingFeatures dynamic_rendering;
    VkPhysicalDeviceSynchronization2Features synchronization2;
    VkPhysicalDeviceVulkan11Features features_11;
};

// Vulkan booleans must be exactly 0 or 1, while a masked bit could be 0x40, for example.
static VkBool32 enabled(uint32_t word, uint32_t bit) { return (word & bit) ? VK_TRUE : VK_FALSE; }

static void choose_features(vesk_device_t* device, enabled_features_t* chain) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    uint32_t requested = device->options.requested_features;
    // Leaves the bits that are requested, opt-in and not supported. With supported 0011, requested
    // 0110 and opt-in 0110, the result is 0100. It is used for the log message alone and does not
    // fail the bring-up.
    uint32_t missing = ~device->supported_features & requested & VESK_OPTIONAL_FEATURES_OPT_IN;
    if (missing) {
        vesk__log(device, "Requested opt-in features not supported by this GPU (0x%X) - they will be disabled.\n", missing);
    }
    uint32_t word = vesk__enabled_feature_word(device->supported_features, requested);
    // Recorded on the device, so that later code can ask what was really enabled and not just what
    // was requested.
    device->enabled_features = word;
    // Everything not assigned below stays off, and the pNext pointers start out null. It must come
    // before the first assignment to the chain.
    memset(chain, 0, sizeof(*chain));

    VkPhysicalDeviceFeatures* core = &chain->core.features;
    core->multiDrawIndirect = enabled(word, vesk_device_feature_multi_draw_indirect);
    core->samplerAnisotropy = enabled(word, vesk_device_feature_anisotropic_filtering);
    core->fillModeNonSolid = enabled(word, vesk_device_feature_wireframe);
    core->imageCubeArray = enabled(word, vesk_device_feature_image_cube_array);
    core->tessellationShader = enabled(word, vesk_device_feature_tessellation);
    core->geometryShader = enabled(word, vesk_device_feature_geometry_shader);
    core->shaderInt64 = enabled(word, vesk_device_feature_shader_int64);
    core->fragmentStoresAndAtomics = enabled(word, vesk_device_feature_fragment_stores_and_atomics);
    core->textureCompressionBC = enabled(word, vesk_device_feature_texture_compression_bc);
    core->textureCompressionASTC_LDR = enabled(word, vesk_device_feature_texture_compression_astc_ldr);
    core->textureCompressionETC2 = enabled(word, vesk_device_feature_texture_compression_etc2);
    // These four are switched on without consulting the feature word, so they are requirements:
    // vkCreateDevice returns VK_ERROR_FEATURE_NOT_PRESENT on a GPU that lacks one of them.
    core->shaderSampledImageArrayDynamicIndexing = VK_TRUE;
    core->shaderUniformBufferArrayDynamicIndexing = VK_TRUE;
    core->shaderStorageBufferArrayDynamicIndexing = VK_TRUE;
    core->shaderStorageImageArrayDynamicIndexing = VK_TRUE;
    // Wanted when either stage is enabled, and then still subject to what the GPU offers. The
    // logical operators reduce the masked word to 0 or 1.
    core->shaderTessellationAndGeometryPointSize =
        (word & (vesk_device_feature_tessellation | vesk_device_feature_geometry_shader)) &&
        backend->features.shaderTessellationAndGeometryPointSize;

    VkPhysicalDeviceVulkan12Features* features_12 = &chain->features_12;
    const VkPhysicalDeviceVulkan12Features* offered = &backend->features_12;
    // The six features up to the timeline semaphore are requirements as well. The queues'
    // timelines and the update-after-bind descriptors can't be had without them.
    features_12->descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    features_12->descriptorBindingStorageImageUpdateAfterBind = VK_TRUE;
    features_12->descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    features_12->descriptorBindingPartiallyBound = VK_TRUE;
    features_12->runtimeDescriptorArray = VK_TRUE;
    features_12->timelineSemaphore = VK_TRUE;
    // From here to hostQueryReset the GPU's own answer is copied. These are used where present,
    // and their absence neither fails the device creation nor gets logged.
    features_12->samplerMirrorClampToEdge = offered->samplerMirrorClampToEdge;
    features_12->descriptorBindingUniformBufferUpdateAfterBind = offered->descriptorBindingUniformBufferUpdateAfterBind;
    features_12->descriptorBindingUniformTexelBufferUpdateAfterBind = offered->descriptorBindingUniformTexelBufferUpdateAfterBind;
    features_12->descriptorBindingStorageTexelBufferUpdateAfterBind = offered->descriptorBindingStorageTexelBufferUpdateAfterBind;
    features_12->descriptorBindingVariableDescriptorCount = offered->descriptorBindingVariableDescriptorCount;
    features_12->hostQueryReset = offered->hostQueryReset;
    features_12->shaderStorageBufferArrayNonUniformIndexing = enabled(word, vesk_device_feature_nonuniform_storage_buffer_indexing);
    features_12->shaderUniformBufferArrayNonUniformIndexing = enabled(word, vesk_device_feature_nonuniform_uniform_buffer_indexing);
    features_12->shaderStorageImageArrayNonUniformIndexing = enabled(word, vesk_device_feature_nonuniform_storage_image_indexing);
    features_12->shaderSampledImageArrayNonUniformIndexing = enabled(word, vesk_device_feature_nonuniform_sampled_image_indexing);
    features_12->scalarBlockLayout = enabled(word, vesk_device_feature_scalar_block_layout);
    features_12->bufferDeviceAddress = enabled(word, vesk_device_feature_buffer_device_address);

    // The chain is linked from its tail: the 1.1 features come last, before them synchronization2,
    // then dynamic rendering, then the 1.2 features, with the core structure in front.
    chain->features_11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    chain->features_11.multiview = backend->features_11.multiview;
    chain->synchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES;
    chain->synchronization2.synchronization2 = VK_TRUE;
    chain->synchronization2.pNext = &chain->features_11;
    chain->dynamic_rendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES;
    chain->dynamic_rendering.dynamicRendering = VK_TRUE;
    chain->dynamic_rendering.pNext = &chain->synchronization2;
    features_12->sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    // Leaves the dynamic rendering structure out by pointing past it when the backend's flag is 0.
    // The rest of the chain is the same in both cases.
    features_12->pNext = backend->dynamic_rendering ? (void*)&chain->dynamic_rendering : (void*)&chain->synchronization2;
    chain->core.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    chain->core.pNext = features_12;
}

// The device extensions, in their order; decides dynamic rendering and the memory budget.
static uint32_t choose_extensions(vesk_device_t* device, const char** names) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    uint32_t count = 0;
    // The names are string literals, so the pointers stay valid after this returns and need no
    // freeing.
    names[count++] = "VK_KHR_swapchain";
    if (backend->synchronization2_extension) names[count++] = "VK_KHR_synchronization2";
    // The field has two meanings: on entry it tells whether the GPU offers the extension, on exit
    // whether it was enabled. It therefore has to be read before it is cleared.
    bool budget_offered = backend->memory_budget != 0;
    backend->memory_budget = 0;
    if (device->options.flags & vesk_device_flag_memory_budget) {
        if (budget_offered) {
            names[count++] = "VK_EXT_memory_budget";
            backend->memory_budget = 1;
            vesk__log(device, "Memory budget extension enabled, vesk_GetDeviceMemoryBudget will report per heap budget and usage\n");
        } else {
            vesk__log(device, "Memory budget was requested but %s does not advertise it, vesk_GetDeviceMemoryBudget will report unsupported\n",
                      backend->properties.deviceName);
        }
    }
    if (backend->dynamic_rendering && !(device->options.flags & vesk_device_flag_force_legacy_render_pass)) {
        names[count++] = "VK_KHR_dynamic_rendering";
        vesk__log(device, "Dynamic rendering extension available, using dynamic render passes\n");
    } else {
        // Clearing this makes resolve_entry_points take the classic render pass branch. The legacy
        // flag is put into both flag words so that they agree.
        backend->dynamic_rendering = 0;
        vesk__log(device, "Dynamic rendering not available, using legacy VkRenderPass fallback\n");
        device->flags |= vesk_device_flag_legacy_render_pass;
        device->options.flags |= vesk_device_flag_legacy_render_pass;
    }
    return count;
}

// ------------------------------------------------------------------------------------------------
// Entry points and queues
// ------------------------------------------------------------------------------------------------

static PFN_vkVoidFunction device_function(VkDevice device, const char* core_name, bool* used_alias) {
    // Tries the core name first, then the same name with KHR appended, under which the extension
    // exports it: vkQueueSubmit2 becomes vkQueueSubmit2KHR. The flag is set on success with the
    // alias and never cleared here, so one variable can collect the answer over several lookups.
    // Null means neither name resolved.
    PFN_vkVoidFunction function = vkGetDeviceProcAddr(device, core_name);
    if (function) return function;
    char alias[64];
    // At most 60 characters are copied, the terminator goes to index 60, and KHR with its own
    // terminator then fills indices 60 to 63, exactly the end of the buffer.
    strncpy(alias, core_name, sizeof(alias) - 4);
    alias[sizeof(alias) - 4] = '\0';
    strcat(alias, "KHR");
    function = vkGetDeviceProcAddr(device, alias);
    if (function) *used_alias = true;
    return function;
}

// Function pointers from vkGetDeviceProcAddr belong to one VkDevice, so this has to run again
// after a rebuild. It depends on choose_extensions having settled whether dynamic rendering is
// used.
static bool resolve_entry_points(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (backend->dynamic_rendering) {
        // Looked up by the KHR names because the feature is enabled through its KHR extension.
        backend->cmd_begin_rendering = (PFN_vkCmdBeginRenderingKHR)vkGetDeviceProcAddr(backend->device, "vkCmdBeginRenderingKHR");
        backend->cmd_end_rendering = (PFN_vkCmdEndRenderingKHR)vkGetDeviceProcAddr(backend->device, "vkCmdEndRenderingKHR");
    } else {
        // Nulling these drops pointers that a previous logical device may have left in the record.
        backend->cmd_begin_rendering = nullptr;
        backend->cmd_end_rendering = nullptr;
        vesk__vk_use_classic_render_pass_operations(device->platform);
    }
    bool alias = false;
    backend->cmd_pipeline_barrier2 = (PFN_vkCmdPipelineBarrier2)device_function(backend->device, "vkCmdPipelineBarrier2", &alias);
    backend->queue_submit2 = (PFN_vkQueueSubmit2)device_function(backend->device, "vkQueueSubmit2", &alias);
    backend->cmd_write_timestamp2 = (PFN_vkCmdWriteTimestamp2)device_function(backend->device, "vkCmdWriteTimestamp2", &alias);
    // Recording barriers and submitting have no fallback, so the bring-up stops here. The VkDevice
    // already exists at this point and stays in the backend for the teardown to destroy.
    if (!backend->cmd_pipeline_barrier2 || !backend->queue_submit2) {
        vesk__log(device, "Fatal Error: could not resolve the synchronization2 entry points (neither core nor KHR).\n");
        return false;
    }
    vesk__log(device, "synchronization2 entry points resolved: %s\n", alias ? "KHR aliases" : "core");
    return true;
}

// Every queue of every used family: its command pool, its timeline (tracked for deferred frees)
// and its Vulkan queue. False when a timeline could not be made.
static bool create_queues(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // A return inside the lambda would leave just that one visit, so failures are gathered here
    // while the remaining queues are still set up.
    bool timelines_made = true;
    vesk__for_each_queue(&device->queues, [&](vesk_queue_t* queue) {
        queue->backend = vesk__vk_new_queue_backend(device, queue->family_index);
        // A timeline is tracked only once its semaphore exists; a failure of either step counts
        // the same.
        if (!vesk__vk_create_execution_timeline_backend(device, &queue->timeline)) {
            timelines_made = false;
        } else if (!vesk__track_submission_timeline(device, &queue->timeline)) {
            timelines_made = false;
        }
        if (queue->backend) {
            // This fetches a queue that came into being with the device and creates nothing, so
            // there is no matching destroy. The family and index must lie within what
            // make_queue_infos requested.
            vkGetDeviceQueue(backend->device, queue->family_index, queue->queue_index,
                             &((vesk_queue_backend_t*)queue->backend)->queue);
        }
    });
    return timelines_made;
}

// ------------------------------------------------------------------------------------------------
// The logical device
// ------------------------------------------------------------------------------------------------

// One create info per used family, with all of its queues at priority 1, in two temporary blocks
// of the device allocator (the caller frees both). False when they cannot be had.
struct queue_infos_t {
    // The entries point into the priorities block, so both blocks must stay until vkCreateDevice
    // has returned. The count covers used families and can be smaller than the number of families.
    VkDeviceQueueCreateInfo* infos;
    uint32_t count;
    float* priorities;
};

static bool make_queue_infos(vesk_device_t* device, queue_infos_t* queues) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    uint32_t family_count = vesk__vec_count(device->queues.families);
    // One priority array serves every family, because the values are equal, so it must be as long
    // as the largest family. With 16, 2 and 8 queues, 16 floats are made, and the smaller families
    // read just the start of them.
    uint32_t most_queues = 1;
    for (uint32_t i = 0; i < family_count; ++i) {
        const vesk_queue_family_t* family = device->queues.families[i];
        if (family && family->queue_count > most_queues) most_queues = family->queue_count;
    }
    queues->count = 0;
    queues->infos = (VkDeviceQueueCreateInfo*)vesk__allocate(allocator, sizeof(VkDeviceQueueCreateInfo) * (family_count > 0 ? family_count : 1));
    queues->priorities = (float*)vesk__allocate(allocator, sizeof(float) * most_queues);
    // One of the two blocks may exist at this point. It is left in the record, because the caller
    // runs free_queue_infos on failure too.
    if (!queues->infos || !queues->priorities) return false;
    for (uint32_t i = 0; i < most_queues; ++i) queues->priorities[i] = VESK__QUEUE_PRIORITY;
    for (uint32_t i = 0; i < family_count; ++i) {
        const vesk_queue_family_t* family = device->queues.families[i];
        // A null entry is a family without a record. Skipping it keeps the infos packed: if
        // families 0 and 2 are used, they land at positions 0 and 1, and queueFamilyIndex carries
        // the real number.
        if (!family) continue;
        VkDeviceQueueCreateInfo* info = &queues->infos[queues->count++];
        memset(info, 0, sizeof(*info));
        info->sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        info->queueFamilyIndex = family->family_index;
        info->queueCount = family->queue_count;
        info->pQueuePriorities = queues->priorities;
    }
    return true;
}

// Checks the blocks separately, so it also handles a record in which just one allocation
// succeeded.
static void free_queue_infos(vesk_device_t* device, queue_infos_t* queues) {
    if (queues->infos) yorp_Free(vesk__device_allocator(device), queues->infos);
    if (queues->priorities) yorp_Free(vesk__device_allocator(device), queues->priorities);
}

// The device itself, with the chosen features and extensions, and the layer when validating.
static bool create_device(vesk_device_t* device, const queue_infos_t* queues) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // Kept in this frame because the create info points into it; vkCreateDevice has read the whole
    // chain by the time it returns.
    enabled_features_t features;
    choose_features(device, &features);
    const char* extensions[VESK__MAX_DEVICE_EXTENSIONS];
    uint32_t extension_count = choose_extensions(device, extensions);
    const char* layer = VESK_VALIDATION_LAYER_NAME;

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &features.core;
    info.queueCreateInfoCount = queues->count;
    info.pQueueCreateInfos = queues->infos;
    info.enabledExtensionCount = extension_count;
    info.ppEnabledExtensionNames = extensions;
    // Reads the flag that check_validation may have cleared, so the layer is named only if it was
    // found. Newer Vulkan implementations ignore device layers and go by the instance's.
    if (device->options.flags & vesk_device_flag_validation) {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &layer;
    }
    vesk__log(device, "Creating logical device\n");
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_device_instance);
    if (VESK__VK_CHECK(device, vkCreateDevice(backend->physical_device, &info, &backend->callbacks, &backend->device))) return true;
    // Gives the teardown a reliable sign that there is no device to destroy.
    backend->device = VK_NULL_HANDLE;
    return false;
}

// Reads the families first, because the queue infos and the graphics check are built from them,
// and fetches the queues last, because they need the device. On failure it undoes nothing but its
// temporary blocks; what was made stays on the device for destroy_logical_device.
bool vesk__vk_create_logical_device(vesk_device_t* device) {
    if (!read_queue_families(device)) return false;
    if (!device->queues.kinds[vesk_queue_kind_graphics]) {
        vesk__log(device, "Fatal Error: Unable to find graphics queue/present support!\n");
        return false;
    }
    queue_infos_t queues = {};
    bool created = make_queue_infos(device, &queues) && create_device(device, &queues);
    // Reached whether or not the device was made. Vulkan keeps no pointers to the create info
    // after the call, so the blocks can go at once.
    free_queue_infos(device, &queues);
    if (!created || !resolve_entry_points(device)) return false;

    bool timelines_made = create_queues(device);
    // Done before the queue result is examined, so the scratch memory is reset on the failing path
    // too. The check skips a device that has no scratch block.
    if (device->scratch.data) yorp_ResetLinearAllocator(&device->scratch);
    if (!timelines_made) {
        vesk__log(device, "Fatal Error: could not create the queue timeline semaphores.\n");
        return false;
    }
    return true;
}

// The cache starts empty, as no initial data is given. Its memory is tagged as the renderer's and
// not the device's.
bool vesk__vk_create_pipeline_cache(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    vesk__vk_tag(device, vesk_platform_memory_context_renderer, vesk_platform_command_pipeline_cache);
    bool made = VESK__VK_CHECK(device, vkCreatePipelineCache(backend->device, &info, &backend->callbacks, &backend->pipeline_cache));
    if (!made) backend->pipeline_cache = VK_NULL_HANDLE;
    return made;
}

// Can be called twice, because the handle is nulled afterwards. It must come before the device is
// destroyed, since the cache is a child of it.
void vesk__vk_destroy_pipeline_cache(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (backend->pipeline_cache) vkDestroyPipelineCache(backend->device, backend->pipeline_cache, &backend->callbacks);
    backend->pipeline_cache = VK_NULL_HANDLE;
}

// Each step up to the logical device builds on the one before: the physical device is picked
// through the instance, and its capabilities decide the features and extensions chosen. A failing
// step returns at once without undoing earlier ones, leaving that to
// vesk__vk_cleanup_device_backend, which tests the handles.
bool vesk__vk_initialise_device(vesk_device_t* device) {
    if (!vesk__vk_create_instance(device)) return false;
    if (!vesk__vk_choose_physical_device(device)) return false;
    if (!vesk__vk_query_device_capabilities(device)) return false;
    if (!vesk__vk_create_logical_device(device)) return false;
    vesk__vk_set_limit_data(device);
    vesk__set_default_memory_pool_sizes(device);
    return vesk__vk_create_pipeline_cache(device);
}

// Everything of the logical device: caches, queues, the family table, the device itself.
static void destroy_logical_device(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // The two caches hold objects of the device, so they go first and only if there is one.
    if (backend->device) {
        vesk__vk_cleanup_legacy_render_pass_cache(device);
        vesk__vk_destroy_pipeline_cache(device);
    }
    // Outside the check on purpose: the family records are made before the device, so they can
    // exist although its creation failed. It also has to come before vkDestroyDevice, as the
    // queues' Vulkan objects belong to the device.
    vesk__release_device_queues(device);
    vesk__vec_free(vesk__device_allocator(device), backend->queue_family_properties);
    if (backend->device) vkDestroyDevice(backend->device, &backend->callbacks);
    backend->device = VK_NULL_HANDLE;
}

// The instance, the physical device and its queried capabilities are kept, while features and
// extensions are chosen anew from the current options. Objects that other code made from the old
// VkDevice, and queue handles taken from it, are no longer valid afterwards.
bool vesk__vk_reinit_logical_device(vesk_device_t* device) {
    // Vulkan forbids destroying a device while its queues still have work running.
    vesk__vk_wait_for_idle_device(device);
    destroy_logical_device(device);
    if (!vesk__vk_create_logical_device(device)) return false;
    return vesk__vk_create_pipeline_cache(device);
}

// Without a backend or a device there is nothing to wait for, which counts as success. Otherwise
// the raw Vulkan result is returned after it has been reported. No other thread may submit to the
// device's queues during the wait, as Vulkan requires outside synchronization for them.
vesk_backend_result vesk__vk_wait_for_idle_device(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (!backend || !backend->device) return VK_SUCCESS;
    VkResult result = vkDeviceWaitIdle(backend->device);
    VESK__VK_CHECK(device, result);
    return result;
}

// The logical device goes before the debug messenger, so that what the validation layer reports
// about objects left at the device's destruction still reaches the device's log.
void vesk__vk_cleanup_device_backend(vesk_device_t* device) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    // Makes a second call harmless, since the pointer is nulled at the end of the first. The
    // queues have to be idle by the time of the call, as destroying the device demands.
    if (!backend) return;
    vesk__vk_release_shader_compiler(device);
    destroy_logical_device(device);
    if (backend->messenger) {
        // The destroy function is looked up through the instance, so the messenger has to go while
        // the instance still exists.
        PFN_vkDestroyDebugUtilsMessengerEXT destroy =
            (PFN_vkDestroyDebugUtilsMessengerEXT)vkGetInstanceProcAddr(backend->instance, "vkDestroyDebugUtilsMessengerEXT");
        if (destroy) destroy(backend->instance, backend->messenger, &backend->callbacks);
        backend->messenger = VK_NULL_HANDLE;
    }
    // The callbacks passed here live inside the backend record, so the record can be freed only
    // after this call has returned.
    if (backend->instance) vkDestroyInstance(backend->instance, &backend->callbacks);
    yorp_Free(vesk__device_allocator(device), backend);
    device->backend = nullptr;
}

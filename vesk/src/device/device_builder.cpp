// The device builder: defaults and setters, and vesk_EndDeviceBuilder, which makes the device in a
// fixed order: host memory, backend table, log file, backend device, stores, bindless counts,
// bindless layout, default images, depth format, debug font.

#include "device/device_builder.h"

#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "core/platform.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/vector.h"

// Gathers a device's options in a builder that sits in a malloc block of its own, then turns them
// into a live device. The setters only write fields of the builder; the GPU is first touched
// inside vesk_EndDeviceBuilder, which makes the record, copies the options and runs build_device.
// Each step there leans on what earlier steps left in the device, so their order matters. A failed
// step returns false up to vesk_EndDeviceBuilder, which has the half-made device destroyed and
// returns null.
#define VESK__DEVICE_RECORD_ALIGNMENT 16

// The values follow the field order of vesk_bindless_counts_t: 64 samplers, the five sampled
// bindings, 1024 storage buffers, 1024 storage images, 64 uniform buffers. The sampled ones add up
// to 3 * 1024 + 2 * 256 = 3584, the total that is later held against the GPU's single
// sampled-image ceiling.
static const vesk_bindless_counts_t default_bindless_counts = {64, {1024, 1024, 1024, 256, 256}, 1024, 1024, 64};

// ------------------------------------------------------------------------------------------------
// Starting, setting, freeing
// ------------------------------------------------------------------------------------------------

vesk_device_builder_t* vesk__begin_device_builder(void) {
    void* block = malloc(VESK_DEVICE_BUILDER_BLOCK_SIZE);
    if (!block) return nullptr;
    // The allocator is set up inside the block it manages, so the record and the extension names
    // share one block and one free returns them together.
    yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, VESK_DEVICE_BUILDER_BLOCK_SIZE);
    vesk_device_builder_t* builder =
        allocator ? (vesk_device_builder_t*)yorp_AllocateAligned(allocator, sizeof(vesk_device_builder_t), 16) : nullptr;
    if (!builder) {
        free(block);
        return nullptr;
    }
    memset(builder, 0, sizeof(*builder));
    // Must come after the memset, which would wipe the header word.
    builder->magic = vesk__object_word(vesk_struct_type_device_builder);
    builder->allocator = allocator;
    builder->memory_pool_size = VESK_DEFAULT_DEVICE_MEMORY_POOL_SIZE;
    builder->bindless = default_bindless_counts;
    builder->small_buffer_threshold = VESK_DEFAULT_SMALL_BUFFER_THRESHOLD;
    builder->dedicated_image_threshold = VESK_DEFAULT_DEDICATED_IMAGE_THRESHOLD;
    builder->log_path = VESK_DEFAULT_LOG_PATH;
    return builder;
}

// The extension names and their vector lie in the same block and need no frees of their own. The
// builder pointer itself is dead after this call.
void vesk__free_device_builder(vesk_device_builder_t* builder) {
    // The allocator header sits at the start of the block.
    if (builder) free(builder->allocator);
}

// The name is copied into the builder's block, so the caller's string may go away after the call.
// It must not be null, as its length is taken at once.
void vesk_AddDeviceBuilderExtension(vesk_device_builder_t* builder, const char* name) {
    char* copy = (char*)yorp_Allocate(builder->allocator, strlen(name) + 1);
    if (!copy) return;
    memcpy(copy, name, strlen(name) + 1);
    const char* entry = copy;
    // The vector holds only the pointer. If the push fails, nothing else refers to the copy, so it
    // is given back here.
    if (!vesk__vec_push(builder->allocator, builder->extensions, entry)) yorp_Free(builder->allocator, copy);
}

void vesk_AddDeviceBuilderExtensions(vesk_device_builder_t* builder, const char* const* names, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) vesk_AddDeviceBuilderExtension(builder, names[i]);
}

// Bits are added to those of earlier calls; a later call cannot take one back.
void vesk_RequestDeviceFeature(vesk_device_builder_t* builder, uint32_t bits) { builder->requested_features |= bits; }
void vesk_AddDeviceBuilderValidation(vesk_device_builder_t* builder) {
    builder->flags |= vesk_device_flag_validation | vesk_device_flag_synchronization_validation;
}
void vesk_AddDeviceBuilderFullValidation(vesk_device_builder_t* builder) {
    builder->flags |= vesk_device_flag_validation | vesk_device_flag_synchronization_validation | vesk_device_flag_best_practices;
}
void vesk_DeviceBuilderPrintMemoryInfo(vesk_device_builder_t* builder) { builder->flags |= vesk_device_flag_print_memory_info; }
void vesk_DeviceBuilderEnableMemoryBudget(vesk_device_builder_t* builder) { builder->flags |= vesk_device_flag_memory_budget; }
void vesk_DeviceBuilderLogToConsole(vesk_device_builder_t* builder) { builder->flags |= vesk_device_flag_log_to_console; }
void vesk_DeviceBuilderLogToMemory(vesk_device_builder_t* builder) { builder->flags |= vesk_device_flag_log_to_memory; }
// Only the pointer is stored, so the string must stay valid until vesk_EndDeviceBuilder returns.
// Null leaves the device without a log file.
void vesk_DeviceBuilderLogPath(vesk_device_builder_t* builder, const char* path) { builder->log_path = path; }
void vesk_DeviceBuilderForceLegacyRenderPass(vesk_device_builder_t* builder) {
    builder->flags |= vesk_device_flag_force_legacy_render_pass;
}
// The size is not checked here. new_device_record refuses one too small for the allocator and the
// record, and vesk_EndDeviceBuilder then returns null.
void vesk_SetDeviceBuilderMemoryPoolSize(vesk_device_builder_t* builder, uint64_t bytes) { builder->memory_pool_size = bytes; }
void vesk_SetDeviceBuilderDedicatedImageThreshold(vesk_device_builder_t* builder, uint64_t bytes) {
    builder->dedicated_image_threshold = bytes;
}
// Keeps the caller's pointer until the device is made; build_device then copies the text and takes
// null as "".
void vesk_SetDeviceBuilderCacheShaderPath(vesk_device_builder_t* builder, const char* path) { builder->shader_cache_path = path; }
void vesk_DeviceBuilderCacheShaders(vesk_device_builder_t* builder) { builder->flags |= vesk_device_flag_cache_shaders; }

// True when at least one of the bits is present, not only when all are: asking for 0x3 on a device
// with 0x1 gives true. Test one bit per call when each is needed.
bool vesk_DeviceSupports(vesk_device_t* device, uint32_t bits) { return (device->supported_features & bits) != 0; }
bool vesk_DeviceFeatureEnabled(vesk_device_t* device, uint32_t bits) { return (device->enabled_features & bits) != 0; }
bool vesk_GetGPUIdentity(vesk_device_t* device, vesk_gpu_identity_t* identity) {
    *identity = {};
    // An api_version of 0 marks an identity that was not queried yet. The output was already
    // zeroed, so a caller that gets false reads no stale values.
    if (!device || !device->backend || device->gpu_identity.api_version == 0) return false;
    *identity = device->gpu_identity;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Clamping the bindless counts
// ------------------------------------------------------------------------------------------------

static void clamp_single(vesk_device_t* device, const char* name, uint32_t* count, uint32_t ceiling) {
    if (*count <= ceiling) return;
    vesk__log(device, "Bindless %s count reduced from %u to the device limit of %u.\n", name, *count, ceiling);
    *count = ceiling;
}

bool vesk__clamp_bindless_counts(vesk_device_t* device, vesk_bindless_counts_t* counts, const vesk_bindless_ceilings_t* ceilings) {
    // Leaves the other four kinds as they are too. Without this return, a ceiling of 0 would count
    // as a limit below five and fail the creation for the default counts.
    if (ceilings->sampled_images == 0) return true;
    clamp_single(device, "sampler", &counts->samplers, ceilings->samplers);
    clamp_single(device, "storage buffer", &counts->storage_buffers, ceilings->storage_buffers);
    clamp_single(device, "storage image", &counts->storage_images, ceilings->storage_images);
    clamp_single(device, "uniform buffer", &counts->uniform_buffers, ceilings->uniform_buffers);

    // Summed in 64 bits, as five 32-bit counts together can pass the 32-bit range.
    uint64_t total = 0;
    for (uint32_t count : counts->sampled_images) total += count;
    uint32_t limit = ceilings->sampled_images;
    if (total <= limit) return true;
    vesk__log(device, "Bindless sampled image counts total %u but the device allows %u, scaling them down proportionally.\n",
              (uint32_t)total, limit);
    // Each of the five bindings needs at least one descriptor, so below five no split exists and
    // the scaling loop could not keep its promise.
    if (limit < VESK_SAMPLED_BINDING_COUNT) {
        vesk__log(device, "Device sampled image limit of %u is below the five bindings the global layout declares.\n", limit);
        for (uint32_t& count : counts->sampled_images) count = 1;
        vesk__print_warning("The GPU's bindless sampled image limit of %u is below the five bindings the global layout "
                            "declares; no device can be made on it.\n",
                            limit);
        return false;
    }
    // Each count gets its share of the limit, at least 1, leaving at least 1 for every binding after it.
    uint32_t remaining = limit;
    for (uint32_t k = 0; k < VESK_SAMPLED_BINDING_COUNT; ++k) {
        // The product is taken in 64 bits before the division, which rounds down. With the default
        // counts and a limit of 1000, 1024 * 1000 / 3584 gives 285 and 256 * 1000 / 3584 gives 71,
        // so the five sum to 997.
        uint64_t share = (uint64_t)counts->sampled_images[k] * limit / total;
        if (share == 0) share = 1;
        uint32_t room_after = VESK_SAMPLED_BINDING_COUNT - 1 - k;
        // Shares raised to 1 could push the sum over the limit, so this one is capped. With counts
        // 1000, 1, 1, 1, 1 and a limit of 5, the first share is 4, but 5 - 4 leaves 1, and all
        // five end at 1. Before each pass, remaining is at least the number of bindings still to
        // serve, so the subtraction cannot wrap.
        if (share > remaining - room_after) share = remaining - room_after;
        counts->sampled_images[k] = (uint32_t)share;
        remaining -= (uint32_t)share;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// Making the device
// ------------------------------------------------------------------------------------------------

// Steps 1 to 3: the host block with the device allocator, and the device record in it. Null when
// the block cannot be had or is too small to hold the allocator and the record.
static vesk_device_t* new_device_record(const vesk_device_builder_t* builder) {
    uint64_t size = builder->memory_pool_size;
    // A size below the allocator's own needs skips the malloc and ends like a failed one.
    void* block = size >= YORP_ALLOCATOR_SIZE ? malloc(size) : nullptr;
    if (!block) return nullptr;
    yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, size);
    vesk_device_t* device =
        allocator ? (vesk_device_t*)yorp_AllocateAligned(allocator, sizeof(vesk_device_t), VESK__DEVICE_RECORD_ALIGNMENT) : nullptr;
    if (!device) {
        free(block);
        return nullptr;
    }
    memset(device, 0, sizeof(*device));
    device->magic = vesk__object_word(vesk_struct_type_device);
    device->flags = builder->flags;
    // Hands the block to the device's memory record, which vesk__destroy_device uses to free it.
    // It reads device->magic, so the header word has to be set first.
    vesk__initialise_host_memory(&device->memory, device->magic, device, nullptr, allocator, block, size, size);
    return device;
}

// Step 4: the device's copy of its options. The caller's strings and the builder's memory are not
// kept: the device holds its own copies of the paths and extension names.
static void copy_options(vesk_device_t* device, const vesk_device_builder_t* builder) {
    // The plain copy also takes pointers into the builder's block and to the caller's strings.
    // They are nulled below because that block is freed at the end of vesk_EndDeviceBuilder; the
    // later steps read them from the builder instead.
    device->options = *builder;
    device->options.allocator = nullptr;
    device->options.log_path = nullptr;
    device->options.shader_cache_path = nullptr;
    device->options.extensions = nullptr;
}

// A missing scratch does not fail the creation: the record stays zeroed, and free_device_tables
// checks its data pointer before freeing.
static void create_scratch(vesk_device_t* device) {
    void* data = vesk__allocate(vesk__device_allocator(device), VESK_DEVICE_SCRATCH_SIZE);
    if (data && !yorp_InitialiseLinearAllocator(&device->scratch, data, VESK_DEVICE_SCRATCH_SIZE)) {
        yorp_Free(vesk__device_allocator(device), data);
    }
}

// Step 10: every extension name of the builder, copied into the device allocator in order.
static bool copy_extensions(vesk_device_t* device, const vesk_device_builder_t* builder) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    for (uint32_t i = 0; i < vesk__vec_count(builder->extensions); ++i) {
        vesk_text_t name = nullptr;
        if (!vesk_SetText(allocator, &name, builder->extensions[i])) return false;
        const char* entry = name;
        if (!vesk__vec_push(allocator, device->instance_extensions, entry)) {
            // This name is not in the list yet, so it is freed here. Those already pushed are
            // freed by free_device_tables when the failed device is destroyed.
            vesk_FreeText(allocator, &name);
            return false;
        }
    }
    return true;
}

// Step 13: the bindless counts lowered to what the GPU allows.
static bool clamp_options(vesk_device_t* device) {
    vesk_bindless_ceilings_t ceilings = {
        device->bindless_ceilings[vesk_bindless_ceiling_samplers],
        device->bindless_ceilings[vesk_bindless_ceiling_sampled_images],
        device->bindless_ceilings[vesk_bindless_ceiling_storage_buffers],
        device->bindless_ceilings[vesk_bindless_ceiling_storage_images],
        device->bindless_ceilings[vesk_bindless_ceiling_uniform_buffers],
    };
    return vesk__clamp_bindless_counts(device, &device->options.bindless, &ceilings);
}

// Steps 5 to 18 on a device whose record and options exist. False when a step fails.
static bool build_device(vesk_device_t* device, const vesk_device_builder_t* builder) {
    create_scratch(device);
    // Set before the backend comes up, so that messages of the bring-up can reach the log file.
    if (builder->log_path) vesk_SetErrorLogPath(device, builder->log_path);
    if (!vesk_SetText(vesk__device_allocator(device), &device->shader_cache_path,
                      builder->shader_cache_path ? builder->shader_cache_path : "")) {
        return false;
    }
    if (!vesk__initialise_device_platform(device, builder->platform)) return false;
    // The names must be on the device before initialise_device runs, since the backend is brought
    // up there.
    if (!copy_extensions(device, builder)) return false;
    if (!device->platform->initialise_device(device)) return false;
    if (!vesk__initialise_device_stores(device)) return false;
    // Needs the ceilings that bring-up filled in, and has to precede the global layout, which
    // depends on the final counts.
    if (!clamp_options(device)) return false;
    if (!vesk__create_global_bindless_layout(device)) return false;
    if (!vesk__create_default_images(device)) return false;
    vesk__log(device, "Create standard pipelines\n");
    // Returns no result: a GPU without a usable depth format leaves depth_format at 0 and the
    // creation goes on.
    device->platform->set_depth_format(device);
    return vesk__initialise_debug_font(device);
}

vesk_device_t* vesk_EndDeviceBuilder(vesk_device_builder_t* builder) {
    if (!builder) return nullptr;
    // The flag implies the feature bit. It is added before copy_options, so the device's own
    // options carry it as well.
    if (builder->flags & vesk_device_flag_fragment_stores) builder->requested_features |= vesk_device_feature_fragment_stores_and_atomics;
    vesk_device_t* device = new_device_record(builder);
    if (device) {
        copy_options(device, builder);
        if (!build_device(device, builder)) {
            vesk__destroy_device(device, false);
            device = nullptr;
        }
    }
    // Runs after success and failure alike, and only once build_device has finished reading the
    // builder's strings and names.
    vesk__free_device_builder(builder);
    return device;
}

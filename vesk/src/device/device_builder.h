// The device builder: a small record that collects a device's options before vesk_EndDeviceBuilder
// turns it into a live device. It lives in a 1 MiB block of its own with a yorp allocator, which
// also holds the copied instance-extension names; vesk_EndDeviceBuilder copies what the device
// keeps into the device's own memory and returns the block to the system, so a builder is used
// exactly once.
//
// The device keeps a copy of the record as its options (bindless counts as clamped to the GPU).
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_DEVICE_BUILDER_BLOCK_SIZE 0x100000ull        // the builder's own block
#define VESK_DEFAULT_DEVICE_MEMORY_POOL_SIZE 0x4000000ull  // 64 MiB: the device's host block
#define VESK_DEVICE_SCRATCH_SIZE 0x100000ull              // the device's scratch linear allocator
#define VESK_DEFAULT_SMALL_BUFFER_THRESHOLD 0x10000ull
#define VESK_DEFAULT_DEDICATED_IMAGE_THRESHOLD 0x400000ull
#define VESK_DEFAULT_LOG_PATH "./"
#define VESK_DEFAULT_SHADER_CACHE_PATH "./spv/"           // set by the Vulkan entry points
#define VESK_SAMPLED_BINDING_COUNT 5                      // bindless bindings 1, 2, 3, 4 and 8

// The bindless descriptor counts of the global layout, in the builder's field order.
typedef struct vesk_bindless_counts_t {
    uint32_t samplers;                                     // binding 0
    uint32_t sampled_images[VESK_SAMPLED_BINDING_COUNT];   // bindings 1, 2, 3, 4 and 8
    uint32_t storage_buffers;                              // binding 5
    uint32_t storage_images;                               // binding 6
    uint32_t uniform_buffers;                              // binding 7
} vesk_bindless_counts_t;

// The GPU's limits on those counts (one total for the five sampled bindings).
typedef struct vesk_bindless_ceilings_t {
    uint32_t samplers;
    uint32_t sampled_images;
    uint32_t storage_buffers;
    uint32_t storage_images;
    uint32_t uniform_buffers;
} vesk_bindless_ceilings_t;

struct vesk_device_builder_t {
    uint32_t magic;                        // 0x2E4E57
    yorp_allocator* allocator;             // the builder's own; null in the device's copy
    uint32_t flags;                        // vesk_device_flags
    uint32_t platform;                     // backend number (1 Vulkan)
    uint64_t memory_pool_size;             // the device's host block and its pool size setting
    vesk_bindless_counts_t bindless;
    uint32_t requested_features;           // vesk_device_feature bits wanted
    uint64_t small_buffer_threshold;       // buffer creation compares sizes against it
    uint64_t dedicated_image_threshold;    // images this large or larger get their own memory
    const char* log_path;                  // folder of the log file; null: no log file (the caller's string)
    const char* shader_cache_path;         // folder of compiled shaders (the caller's string); null in the device's copy
    const char** extensions;               // renderer vector of extra instance extension names; null in the device's copy
};

// A builder with the defaults: its own block, pool 64 MiB, the bindless counts, thresholds, log
// path "./", platform 0. Null when the block cannot be had.
vesk_device_builder_t* vesk__begin_device_builder(void);
// Returns a builder's block to the system.
void vesk__free_device_builder(vesk_device_builder_t* builder);

// Lowers the bindless counts to the GPU's ceilings, logging each change; nothing when the
// sampled-image ceiling is 0. Sampled images are scaled down together when their total is over
// the ceiling. False when the ceiling cannot hold one descriptor in each of the five sampled
// bindings: the counts are then all 1 and the device cannot be made.
bool vesk__clamp_bindless_counts(vesk_device_t* device, vesk_bindless_counts_t* counts, const vesk_bindless_ceilings_t* ceilings);

// The device record: everything the renderer makes on one GPU hangs off it. It lives in a block of
// its own host allocator and starts with its header word, as the host memory convention asks
// (memory.owner points back at the device).
//
// The fields come in groups, each commented with what it serves; modules add theirs as a group.
#pragma once

#include <stdint.h>

#include "core/log.h"
#include "core/platform.h"
#include "core/stores.h"
#include "device/deferred_frees.h"
#include "device/device_builder.h"
#include "device/queues.h"
#include "memory/containers.h"
#include "memory/host_memory.h"
#include "profiling/debug_overlay.h"
#include "resources/descriptors.h"
#include "vesk/vesk.h"

// The five bindless ceilings, by position.
enum vesk_bindless_ceiling : uint32_t {
    vesk_bindless_ceiling_samplers = 0,
    vesk_bindless_ceiling_sampled_images = 1,
    vesk_bindless_ceiling_storage_buffers = 2,
    vesk_bindless_ceiling_storage_images = 3,
    vesk_bindless_ceiling_uniform_buffers = 4,
    vesk_bindless_ceiling_count = 5,
};

struct vesk_device_t {
    // ---- Objects, backend table and diagnostics ----
    uint32_t magic;                      // 0x204E57
    uint32_t flags;                      // vesk_device_flags
    int32_t live_execution_timelines;    // atomic: +1 per timeline made, -1 per timeline released
    vesk_host_memory_t memory;           // the device allocator, its pools and its allocation tag
    vesk_platform_t* platform;           // the backend operation table (a block of the device allocator)
    void* backend;                       // the backend's device record, from new_device_backend
    vesk_device_log_t log;               // log file, reports and collected validation messages
    vesk_resource_store_t stores[vesk_device_store_count]; // in vesk_device_store order

    // ---- What the GPU offers (filled by bring-up) ----
    uint32_t api_version;                // 0x403000 (1.3) or 0x402000 (1.2)
    uint32_t depth_format;               // first usable depth format (a Vulkan format number), 0 when none
    uint32_t max_image_size;             // maxImageDimension2D
    uint32_t max_cube_image_size;        // maxImageDimensionCube
    uint32_t max_image_layers;           // maxImageArrayLayers
    uint32_t max_multiview_view_count;
    uint64_t uniform_buffer_alignment;   // minUniformBufferOffsetAlignment
    uint64_t buffer_alignment;           // general alignment of buffer ranges: the largest offset alignment, at least 256
    uint32_t max_uniform_buffer_range;
    uint32_t max_storage_buffer_range;
    uint32_t bindless_ceilings[vesk_bindless_ceiling_count]; // by vesk_bindless_ceiling
    uint32_t max_memory_allocation_count;
    int32_t live_device_memory_allocations; // atomic: +1 per Vulkan memory allocation, -1 per free
    uint32_t supported_features;         // vesk_device_feature bits the GPU has
    uint32_t enabled_features;           // vesk_device_feature bits enabled on the logical device
    uint32_t minimum_met;                // 1 when the required feature set is present
    vesk_gpu_identity_t gpu_identity;    // names, ids and versions of the chosen GPU; zero until it is queried

    // ---- Creation and lifecycle ----
    const char** instance_extensions;    // renderer vector of names (each a renderer text of the device allocator)
    yorp_linear_allocator_t scratch;     // 1 MiB of the device allocator for short-lived records; empty when it could not be had
    vesk_device_queues_t queues;         // queue families, queues and the kind lists
    vesk_device_builder_t options;       // the device's copy of its builder (bindless counts as clamped)
    uint32_t update_counter;             // incremented by every vesk_UpdateDevice
    vesk_deferred_frees_t deferred;      // objects and buffers waiting for release
    vesk_context_t** contexts;           // renderer vector, in creation order

    // ---- Bindless descriptors: what the frame graph binds. Made with the device, again on reset ----
    vesk_set_layout_t* bindless_layout;  // the global bindless set layout
    vesk_descriptor_set_t* bindless_set; // the global bindless set
    vesk_pipeline_layout_t* default_pipeline_layout; // the pipeline layout of the global bindless set

    // ---- Device memory: pool sizes, buffer allocators and dedicated buffers ----
    vesk_map pool_sizes;                 // pool size key hash -> vesk_buffer_pool_size_t* (blocks of the device allocator)
    vesk_map buffer_allocators;          // allocator key -> registered vesk_buffer_allocator_t*, in key order
    uint32_t dedicated_buffer_count;     // live dedicated buffer allocators
    uint64_t dedicated_buffer_bytes;     // their pool sizes together
    uint32_t dedicated_image_count;      // live images with memory of their own
    uint64_t dedicated_image_bytes;      // their memory together

    // ---- Bindless indexes of images: what a given-back slot shows, and the per-mip index lists ----
    vesk_image_t* default_image;              // 1x1 2D image shown by free slots of bindings 1, 3, 4; set by the default images, null until then
    vesk_image_view_t* default_array_view;    // a 2D-array view of the default image, shown by free slots of binding 3
    vesk_image_t* default_cube_image;         // shown by free slots of binding 2 (and 8 through the view below)
    vesk_image_view_t* default_cube_array_view; // shown by free slots of binding 8; null without cube-array support
    vesk_mip_index_table_t mip_indexes;       // per-mip index lists of images, by image key

    // ---- Shaders ----
    vesk_text_t shader_cache_path;       // folder of compiled shaders, used as a prefix ("": the working folder);
                                         // copied from the builder at creation, kept across a reset, freed at destruction
    uint32_t shader_hot_reload_counter;  // the number of the last hot-reload pass; never 0 once one ran

    // ---- Debug overlay font: made with the device, again on reset; the image store's sweep destroys it ----
    vesk_debug_font_t debug_font;
};

// The device allocator.
inline yorp_allocator* vesk__device_allocator(const vesk_device_t* device) { return device->memory.allocator; }

// Destroys a device: the shutdown sequence, with the leak reports and the closing line when report
// is set (vesk_DestroyDevice), silently for a creation that failed part-way. Every part still
// missing is skipped. The device's host blocks go back to the system.
void vesk__destroy_device(vesk_device_t* device, bool report);

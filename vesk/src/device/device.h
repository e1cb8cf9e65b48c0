// The device record: everything the renderer makes on one GPU hangs off it. This holds the fields
// the object stores, the backend operation table and the diagnostics use; device creation,
// selection and lifecycle add theirs.
//
// The record lives in a block of its own host allocator and starts with its header word, as the
// host memory convention asks (memory.owner points back at the device).
#pragma once

#include <stdint.h>

#include "core/log.h"
#include "core/platform.h"
#include "core/stores.h"
#include "memory/host_memory.h"
#include "vesk/vesk.h"

struct vesk_device_t {
    uint32_t magic;                      // 0x204E57
    uint32_t flags;                      // vesk_device_flags
    int32_t live_execution_timelines;    // atomic: +1 per timeline made, -1 per timeline released
    vesk_host_memory_t memory;           // the device allocator, its pools and its allocation tag
    vesk_platform_t* platform;           // the backend operation table (a block of the device allocator)
    void* backend;                       // the backend's device record, from new_device_backend
    vesk_device_log_t log;               // log file, reports and collected validation messages
    vesk_resource_store_t stores[vesk_device_store_count]; // in vesk_device_store order

    // --- What the frame graph reads. Device creation and the bindless descriptors fill these in.
    uint32_t depth_format;               // the depth format the device chose (a Vulkan format number)
    uint64_t buffer_alignment;           // general alignment of buffer ranges, bytes
    vesk_set_layout_t* bindless_layout;  // the global bindless set layout
    vesk_descriptor_set_t* bindless_set; // the global bindless set
    vesk_pipeline_layout_t* default_pipeline_layout; // the pipeline layout of the global bindless set

    // --- Shaders. Device creation copies the builder's cache path in; device destruction frees it.
    vesk_text_t shader_cache_path;       // folder of the compiled-shader cache, used as given (null: the working folder)
    uint32_t shader_hot_reload_counter;  // the number of the last hot-reload pass; never 0 once one ran
};

// The device allocator.
inline yorp_allocator* vesk__device_allocator(const vesk_device_t* device) { return device->memory.allocator; }

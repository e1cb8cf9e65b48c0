// The context record: one rendering target of a device, with a host allocator of its own. The
// fields come in groups, each commented with what it serves; context creation adds the rest.
//
// The record starts with its header word, as the host memory convention asks (memory.owner points
// back at the context).
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "device/queues.h"
#include "memory/containers.h"
#include "memory/host_memory.h"
#include "vesk/vesk.h"

#define VESK_FRAMES_IN_FLIGHT 2 // a context's frame-in-flight slots (frame counter & 1)

// A context's stores, in order.
enum vesk_context_store : uint32_t {
    vesk_context_store_uniform_buffers = 0, // type code 0x0D
    vesk_context_store_layers = 1,          // type code 0x07
    vesk_context_store_count = 2,
};

// Context flags.
enum vesk_context_flags : uint32_t {
    vesk_context_flag_headless = 0x8000,    // no window or swapchain
};

struct vesk_context_t {
    // ---- Objects and diagnostics ----
    uint32_t magic;                      // 0x2D4E57
    vesk_host_memory_t memory;           // the context allocator, carved from the device's
    vesk_resource_store_t stores[vesk_context_store_count];
    vesk_device_t* device;               // the owning device

    // ---- Frame cycle state the queue records read ----
    uint32_t flags;                      // vesk_context_flags
    uint32_t frame_in_flight;            // the current slot, 0 or 1
    uint32_t frame_update_mark;          // the device update counter at the last frame begin

    // ---- Queues: default records per kind, device queues taken per queue index, graph records ----
    vesk_context_queue_t* queues[VESK_QUEUE_INDEX_COUNT];     // default records by kind index (0 graphics, 1 compute, 2 transfer)
    uint32_t kind_index[VESK_QUEUE_INDEX_COUNT];              // the record serving graphics, compute, transfer (0 when a kind falls back to graphics)
    uint32_t last_device_queue[VESK_QUEUE_INDEX_COUNT];       // device queue index taken last, per queue index
    uint32_t device_queue_taken[VESK_QUEUE_INDEX_COUNT];      // 1 once a device queue was taken for the queue index
    vesk_map graph_queues[VESK_QUEUE_INDEX_COUNT];            // per queue index: name hash -> vesk_context_queue_t*
    vesk_execution_timeline_t* utility_timeline;              // made on first use
};

// The context allocator.
inline yorp_allocator* vesk__context_allocator(const vesk_context_t* context) { return context->memory.allocator; }

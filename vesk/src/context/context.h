// The context record: one rendering target of a device, with a host allocator of its own. This
// holds the fields the stores and the diagnostics use; context creation adds the rest.
//
// The record starts with its header word, as the host memory convention asks (memory.owner points
// back at the context).
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "memory/host_memory.h"
#include "vesk/vesk.h"

// A context's stores, in order.
enum vesk_context_store : uint32_t {
    vesk_context_store_uniform_buffers = 0, // type code 0x0D
    vesk_context_store_layers = 1,          // type code 0x07
    vesk_context_store_count = 2,
};

struct vesk_context_t {
    uint32_t magic;                      // 0x2D4E57
    vesk_host_memory_t memory;           // the context allocator, carved from the device's
    vesk_resource_store_t stores[vesk_context_store_count];
    vesk_device_t* device;               // the owning device
};

// The context allocator.
inline yorp_allocator* vesk__context_allocator(const vesk_context_t* context) { return context->memory.allocator; }

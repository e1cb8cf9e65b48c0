// The buffer records: a buffer request and a buffer (a range of a device memory pool). This holds
// the fields the frame graph reads and fills; buffer allocators and creation add the rest.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

struct vesk_device_memory_pool_t;

// A request for buffer (or image) memory.
struct vesk_buffer_info_t {
    uint32_t image;                   // non-zero for image memory requests
    uint32_t usage;                   // Vulkan buffer usage flags
    uint32_t memory_properties;       // Vulkan memory property flags
    uint64_t alignment;               // image memory requests: the image's alignment
    uint32_t allocator_key;           // keeps requests apart in their own allocator when non-zero
    uint32_t memory_type_bits;        // image memory requests
};

// A buffer: the extension record of its remote block.
struct vesk_buffer_t {
    uint64_t size;                    // bytes of the range
    uint64_t offset;                  // in its device memory pool
    vesk_device_memory_pool_t* pool;  // the pool it is a range of
    uint32_t usage;                   // the request's usage flags; bit 31 once queued for release
};

static_assert(sizeof(vesk_buffer_t) == 32, "a buffer is a 32-byte block extension");
static_assert(offsetof(vesk_buffer_t, offset) == 8 && offsetof(vesk_buffer_t, pool) == 16 && offsetof(vesk_buffer_t, usage) == 24,
              "size, offset, pool, usage");

// Vulkan buffer usage and memory property bits the renderer asks for by name.
enum vesk_buffer_usage : uint32_t {
    vesk_buffer_usage_transfer_src = 0x1,
    vesk_buffer_usage_transfer_dst = 0x2,
    vesk_buffer_usage_uniform = 0x10,
    vesk_buffer_usage_storage = 0x20,
    vesk_buffer_usage_index = 0x40,
    vesk_buffer_usage_vertex = 0x80,
    vesk_buffer_usage_indirect = 0x100,
};
enum vesk_memory_property : uint32_t {
    vesk_memory_property_device_local = 0x1,
    vesk_memory_property_host_visible = 0x2,
    vesk_memory_property_host_coherent = 0x4,
    vesk_memory_property_host_cached = 0x8,
};

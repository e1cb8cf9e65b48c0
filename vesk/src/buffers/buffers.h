// Buffers inside the renderer: the buffer record, the usage and memory bits asked for by name, the
// checks on the buffer records, and the steps of buffer creation and release other modules call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

// A buffer: a range of a device memory pool, and the 32-byte extension record of its range block.
// Its Vulkan buffer for binding and copies is its pool's, used at the buffer's offset.
struct vesk_buffer_t {
    uint64_t size;                    // bytes of the range (at least the request, rounded to the allocator's alignment)
    uint64_t offset;                  // where the range starts in its pool (and in the pool's Vulkan buffer)
    vesk_device_memory_pool_t* pool;  // the pool it is a range of
    uint32_t usage;                   // the request's usage flags; VESK_BUFFER_QUEUED once queued for release
};

#define VESK_BUFFER_QUEUED 0x80000000u  // usage bit: the buffer has been queued for release

static_assert(sizeof(vesk_buffer_t) == 32, "a buffer is a 32-byte block extension");
static_assert(offsetof(vesk_buffer_t, offset) == 8 && offsetof(vesk_buffer_t, pool) == 16 && offsetof(vesk_buffer_t, usage) == 24,
              "size, offset, pool, usage");
static_assert(offsetof(vesk_buffer_t, size) == offsetof(yorp_remote_extension, remote_size) &&
                  offsetof(vesk_buffer_t, offset) == offsetof(yorp_remote_extension, remote_offset),
              "a buffer's size and offset are its block's remote size and offset");
static_assert(offsetof(vesk_buffer_info_t, usage) == 4 && offsetof(vesk_buffer_info_t, memory_properties) == 8 &&
                  offsetof(vesk_buffer_info_t, alignment) == 16 && offsetof(vesk_buffer_info_t, allocator_key) == 24 &&
                  offsetof(vesk_buffer_info_t, memory_type_bits) == 28 && sizeof(vesk_buffer_info_t) == 32,
              "a buffer request's layout");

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

// Grows a buffer to size (rounded to its allocator's alignment): in place when its range can grow
// where it is, else into a new range (host-visible contents copied) with the old one queued for
// release. 1 on success (also when already large enough) with *buffer replaced; 0 with the buffer
// unchanged.
int vesk__reallocate_buffer(vesk_buffer_t** buffer, uint64_t size);

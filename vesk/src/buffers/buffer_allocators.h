// Device memory pools and buffer allocators. A buffer allocator serves every request with the same
// memory properties and pool kind: it owns a list of device memory pools (each one Vulkan buffer
// over one Vulkan memory allocation) and a remote yorp allocator whose blocks, in header pools of
// host memory, stand for ranges of those pools. A block's 32-byte extension record is the
// vesk_buffer_t of its range. The callbacks below keep each block's range, pool and offset right
// as blocks split, merge and move.
//
// The device keeps a table of pool sizes by (memory properties, pool kind) and its registered
// allocators by allocator key; registered allocators live until the device is destroyed and
// never give memory back before that (pools are only added). Dedicated allocators serve one buffer
// and die with it.
#pragma once

#include <stdint.h>

#include "buffers/buffers.h"
#include "vesk/vesk.h"

// What kind of pool a request goes to.
enum vesk_pool_kind : uint32_t {
    vesk_pool_kind_normal = 0,
    vesk_pool_kind_image = 1,       // image memory (the request's image word is non-zero)
    vesk_pool_kind_small = 2,       // buffers no larger than the device's small-buffer threshold
};

#define VESK_POOL_KIND_SHIFT 32                    // the pool kind's place in a pool size key's first word
#define VESK_DERIVED_POOL_MINIMUM (4ull << 20)     // a derived pool is at least 4 MiB
#define VESK_DERIVED_MINIMUM_ALLOCATION 65536ull   // and hands out at most 64 KiB as its smallest range
#define VESK_DERIVED_POOL_DIVISOR 128ull           // or pool size / 128 when that is smaller
#define VESK_IMAGE_POOL_FIRST_CAP (2ull << 20)     // the first image pool is capped at max(2 MiB, the request)
#define VESK_MAX_DEVICE_POOL_SIZE 0x80000000ull    // largest pool: ranges are filed below 4 GiB, so pools stay at 2 GiB
#define VESK_BUFFER_EXTENSION_SIZE 32              // a range block's extension record: the vesk_buffer_t
#define VESK_POOL_BUFFER_USAGE 0x1F3u              // every pool buffer: transfer both ways, uniform, storage, index, vertex, indirect
#define VESK_POOL_BUFFER_DEVICE_ADDRESS 0x20000u   // shader device address, added when the device has it enabled
#define VESK_DERIVED_POOL_NAME "Derived Pool"

static_assert(sizeof(vesk_buffer_t) == VESK_BUFFER_EXTENSION_SIZE, "the extension record is the buffer");

// The 16-byte key of the pool size table (hashed) and the pool part of an allocator key.
struct vesk_buffer_pool_key_t {
    uint32_t memory_properties;
    uint32_t pool_kind;
    uint64_t alignment_word;        // image memory: the request's alignment; else 0
};
static_assert(sizeof(vesk_buffer_pool_key_t) == 16, "memory properties, pool kind, alignment word");

// A buffer allocator (type code 0x0E).
struct vesk_buffer_allocator_t {
    uint32_t header;                         // 0xE4E57
    const char* name;                        // the pool size record's name, or "Derived Pool"
    void* backend;                           // the backend's record (create_buffer_allocator_backend)
    vesk_device_t* device;
    vesk_context_t* context;                 // null for device allocators (every one made here)
    vesk_buffer_info_t info;                 // the request that made it
    vesk_buffer_pool_key_t pool_key;
    yorp_allocator* remote;                  // the range allocator, in a block of the owner's allocator
    vesk_device_memory_pool_t** pools;       // renderer vector, in the owner's allocator
    void** header_pools;                     // renderer vector: one host block per pool, holding its range blocks
    uint64_t pool_size;
    uint64_t minimum_allocation;             // a multiple of the alignment
    uint64_t alignment;
    uint32_t dedicated;                      // 1 for an allocator made for one dedicated buffer
};

// A device memory pool (type code 0x12).
struct vesk_device_memory_pool_t {
    uint32_t header;                         // 0x124E57
    void* backend;                           // the Vulkan buffer, memory, create info and memory type
    vesk_device_t* device;
    vesk_buffer_allocator_t* allocator;
    uint64_t size;                           // as allocated
    uint64_t minimum_allocation;
    uint64_t alignment;                      // of the memory, as Vulkan requires it
    void* mapped;                            // host-visible pools: the whole pool mapped; else null
};

// Pool size records and defaults
void vesk__set_default_pool_sizes(vesk_device_t* device);  // the seven default records, then "Set device pool sizes" in the log
uint64_t vesk__pool_size_key(uint64_t first_word, uint64_t second_word); // the table's key hash
// The pool kind of a request of size bytes (image, small or normal).
uint32_t vesk__pool_kind(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info);
// The pool key of a request of size bytes: its memory properties, pool kind and alignment word.
vesk_buffer_pool_key_t vesk__request_pool_key(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info);
// The allocator key of a request: hash of its pool key, a zero word, its allocator key word and its
// memory type bits. Usage is not part of it.
uint64_t vesk__allocator_key(const vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info);

// Allocators and pools
// Makes an allocator for the request (name, sizes and alignment from the pool size table, or
// derived), registered under key when register_allocator is set. Null when memory runs out.
vesk_buffer_allocator_t* vesk__create_buffer_allocator(vesk_device_t* device, const vesk_buffer_info_t* info, uint64_t key,
                                                       const vesk_buffer_pool_key_t* pool_key, uint64_t size,
                                                       uint32_t memory_type_bits, bool register_allocator);
// The size of the pool added for a request of size bytes (before the 2 GiB limit is applied).
uint64_t vesk__next_pool_size(const vesk_buffer_allocator_t* allocator, uint64_t size);
// Adds a device memory pool able to hold size bytes: 1 with *out the pool, 0 on failure (logged).
int vesk__add_gpu_memory_pool(vesk_buffer_allocator_t* allocator, uint64_t size, vesk_device_memory_pool_t** out);
// Frees every pool, header pool and record of the allocator (a dedicated one also leaves the
// device's dedicated figures). A registered allocator's map entry is cleared, so the map never
// names a destroyed allocator.
void vesk__destroy_buffer_allocator(vesk_buffer_allocator_t* allocator);
// Destroys every registered allocator and frees the allocator map and the pool size table
// (device destruction and reset).
void vesk__free_buffer_allocators(vesk_device_t* device);
// The registered allocator of a key, null when there is none.
vesk_buffer_allocator_t* vesk__find_buffer_allocator(const vesk_device_t* device, uint64_t key);

// The allocator a buffer's range belongs to.
inline vesk_buffer_allocator_t* vesk__buffer_allocator(const vesk_buffer_t* buffer) { return buffer->pool->allocator; }
// True while a buffer's range block is in use (not already returned to its allocator).
bool vesk__buffer_block_in_use(const vesk_buffer_t* buffer);

// Remote allocator callbacks
void vesk__on_add_pool(void* user_data, void* first_block_extension, void* arguments);
void vesk__on_split_block(void* user_data, yorp_header* block, yorp_header* new_block, uint64_t remote_size);
void vesk__on_reallocation_copy(void* user_data, yorp_header* old_block, yorp_header* new_block);
void vesk__remote_merge_next_callback(void* user_data, yorp_header* first, yorp_header* second);
void vesk__remote_merge_prev_callback(void* user_data, yorp_header* first, yorp_header* second);

// The renderer's host memory: every host allocation of the renderer comes from a yorp allocator
// owned by the device or by a context. This header holds the record each owner keeps for its
// allocator, the growing entry points (a failed request adds one pool and is retried once), the
// host-allocation callbacks' bodies for Vulkan, and the growing linear allocate.
//
// Owner convention: a device or context record embeds a vesk_host_memory_t and points its
// allocator's owner field (and its frame linear chains' user data) at that record. The record
// starts with the owner's object header word, so growing code tells a device from a context, and
// reaches the owning object through `owner`.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/objects.h"
#include "vesk/yorp.h"

#define VESK_MAX_HOST_POOLS 64            // pools one owner's allocator can run in, its first block included

// What a Vulkan host allocation was made for: the call that asked for it (printed names in the
// memory reports).
enum vesk_platform_command : uint32_t {
    vesk_platform_command_surface = 1,
    vesk_platform_command_instance = 2,
    vesk_platform_command_instance_2 = 3,
    vesk_platform_command_debug_messenger = 4,
    vesk_platform_command_device_instance = 5,
    vesk_platform_command_semaphore = 6,
    vesk_platform_command_command_pool = 7,
    vesk_platform_command_command_buffer = 8,
    vesk_platform_command_buffer = 9,
    vesk_platform_command_allocate_memory_pool = 10,
    vesk_platform_command_allocate_memory_image = 11,
    vesk_platform_command_fence = 12,
    vesk_platform_command_swapchain = 13,
    vesk_platform_command_pipeline_cache = 14,
    vesk_platform_command_descriptor_layout = 15,
    vesk_platform_command_descriptor_pool = 16,
    vesk_platform_command_pipeline_layout = 17,
    vesk_platform_command_pipelines = 18,
    vesk_platform_command_shader_module = 19,
    vesk_platform_command_sampler = 20,
    vesk_platform_command_image = 21,
    vesk_platform_command_image_view = 22,
    vesk_platform_command_render_pass = 23,
    vesk_platform_command_frame_buffer = 24,
    vesk_platform_command_query_pool = 25,
    vesk_platform_command_compute_pipeline = 26,
};

// Which memory a Vulkan host allocation belongs to.
enum vesk_platform_memory_context : uint32_t {
    vesk_platform_memory_context_renderer = 1, // the renderer, or a context
    vesk_platform_memory_context_device = 2,
};

#define VESK_TAG_CONTEXT_SHIFT 16
#define VESK_TAG_COMMAND_SHIFT 24

// The category word of an allocation tag: 0x4E57 | memory context << 16 | command << 24.
constexpr uint32_t vesk__allocation_category(uint32_t memory_context, uint32_t command) {
    return VESK_OBJECT_MAGIC | memory_context << VESK_TAG_CONTEXT_SHIFT | command << VESK_TAG_COMMAND_SHIFT;
}
constexpr uint32_t vesk__category_context(uint32_t category) { return (category >> VESK_TAG_CONTEXT_SHIFT) & 0xFFu; } // the memory context byte
constexpr uint32_t vesk__category_command(uint32_t category) { return category >> VESK_TAG_COMMAND_SHIFT; }         // the command byte

#define VESK_TAG_CATEGORY_CREATE_BUFFER vesk__allocation_category(vesk_platform_memory_context_renderer, vesk_platform_command_buffer) // 0x9014E57: creating a Vulkan buffer
#define VESK_TAG_CATEGORY_ALLOCATE_MEMORY vesk__allocation_category(vesk_platform_memory_context_renderer, vesk_platform_command_allocate_memory_pool) // 0xA014E57: allocating device memory

// The 8 bytes the Vulkan host-allocation callbacks put in front of every block they hand out, so
// leak reports can name what each block was made for.
typedef struct vesk_allocation_tag_t {
    uint32_t id;                          // running number; never has 0x4E57 in its low 16 bits
    uint32_t category;                    // memory context and the call, 0x4E57 in the low 16 bits
} vesk_allocation_tag_t;

// What a device or a context keeps for the allocator it runs in.
typedef struct vesk_host_memory_t {
    uint32_t owner_type;                  // the owner's header word: device 0x204E57, context 0x2D4E57
    uint32_t vector_id;                   // stamped on each vector (re)allocated in the allocator, then incremented
    void* owner;                          // the device or context record
    struct vesk_host_memory_t* parent;    // a context's device host memory, which its pools are carved from
    yorp_allocator* allocator;
    uint64_t pool_size;                   // the pool size setting (device builder, or context create info)
    alignas(8) vesk_allocation_tag_t allocation_tag; // copied in front of each Vulkan host block; stored and read whole, atomically
    uint32_t next_allocation_id;          // the tag's id counter
    uint32_t pool_count;
    uint32_t growth_lock;                 // serialises adding pools to the allocator
    void* pools[VESK_MAX_HOST_POOLS];     // entry 0: the block the allocator header itself sits in
    uint64_t pool_sizes[VESK_MAX_HOST_POOLS];
} vesk_host_memory_t;

static_assert(sizeof(vesk_allocation_tag_t) == 8, "the allocation tag is two u32");

// A lock word for rare, short waits: 0 is unlocked, so a zeroed record needs no setting up. A waiter
// gives its time slice away rather than spinning.
void vesk__lock_yielding(uint32_t* lock);
void vesk__unlock_yielding(uint32_t* lock);

// Sets up the record of an allocator that runs in first_block (entry 0 of the pool list) and points
// the allocator's owner field at it. parent: the device's record for a context, else null.
void vesk__initialise_host_memory(vesk_host_memory_t* memory, uint32_t owner_type, void* owner, vesk_host_memory_t* parent,
                                  yorp_allocator* allocator, void* first_block, uint64_t first_block_size, uint64_t pool_size);
// Gives back every pool added after the first (a device's to the system, a context's to its device);
// entry 0 holds the owner record itself and is released by the owner.
void vesk__release_host_pools(vesk_host_memory_t* memory);
// The host memory record an allocator's owner field names, when it is a device's or a context's.
vesk_host_memory_t* vesk__allocator_host_memory(const yorp_allocator* allocator);

// Size of the pool added for a request: the smallest power of two strictly above
// max(next power above size, setting). 0 when the request can never be served.
uint64_t vesk__host_pool_size(uint64_t size, uint64_t pool_size_setting);

// Grows a device or context allocator by one pool able to serve size bytes; 1 when a pool was
// added. Nothing for other owners, or once the pool list is full.
int vesk__add_memory_pool(yorp_allocator* allocator, uint64_t size);
// Allocate, growing the allocator once and retrying when the first attempt fails; null only when
// the retry fails too. Growth is serialised per owner, and a thread that waited for another's
// growth tries again before adding a pool of its own.
void* vesk__allocate(yorp_allocator* allocator, uint64_t size);
void* vesk__allocate_aligned(yorp_allocator* allocator, uint64_t size, uint64_t alignment);
void* vesk__allocate_aligned_at(yorp_allocator* allocator, uint64_t size, uint64_t alignment, uint64_t offset); // body B with B + offset aligned
void* vesk__reallocate(yorp_allocator* allocator, void* pointer, uint64_t size); // null on failure, the block untouched

// Stamps the owner's allocation tag before a Vulkan call that may allocate host memory: the next
// id (skipping ids whose low 16 bits are 0x4E57, so a Vulkan block never reads as an object
// header) and the category word of the call. Calls on several threads (a pipeline built beside
// the frames) share the owner's tag: a block may carry the other thread's latest tag, never a torn one.
void vesk__set_allocation_tag(vesk_host_memory_t* memory, uint32_t category);
// Bodies of the Vulkan host-allocation callbacks (the Vulkan module passes its user data's host
// memory). Each block holds the owner's current tag in the 8 bytes before the returned address,
// which meets the alignment asked for.
void* vesk__host_allocation(vesk_host_memory_t* memory, size_t size, size_t alignment);
void* vesk__host_reallocation(vesk_host_memory_t* memory, void* original, size_t size, size_t alignment); // size 0 frees
void vesk__host_free(vesk_host_memory_t* memory, void* pointer); // null ignored

// yorp_LinearAllocation; when the chain is full and its first block's user data is a context's
// host memory, a block of max(next power above size, twice the chain's largest block) is chained
// from the context allocator and the request retried. Null when it still fails.
void* vesk__linear_allocate(yorp_linear_allocator_t* allocator, uint64_t size);

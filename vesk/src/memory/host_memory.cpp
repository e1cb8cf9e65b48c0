// Growing the renderer's allocators, the growing entry points, allocation tags with the bodies of
// the Vulkan host-allocation callbacks, and the growing linear allocate.

#include "memory/host_memory.h"

#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include "vesk/vesk.h"

#define VESK__TAG_BYTES sizeof(vesk_allocation_tag_t)

static const uint32_t device_word = vesk__object_word(vesk_struct_type_device);
static const uint32_t context_word = vesk__object_word(vesk_struct_type_context);

// ------------------------------------------------------------------------------------------------
// Owner records
// ------------------------------------------------------------------------------------------------

// A device's pools come from the system heap; a context's are carved from its device's allocator.
static void* obtain_pool(vesk_host_memory_t* memory, uint64_t size) {
    if (memory->owner_type == device_word) return malloc(size);
    return memory->parent ? vesk__allocate(memory->parent->allocator, size) : nullptr;
}

static void give_back_pool(vesk_host_memory_t* memory, void* pool) {
    if (memory->owner_type == device_word) {
        free(pool);
    } else {
        yorp_Free(memory->parent->allocator, pool);
    }
}

void vesk__initialise_host_memory(vesk_host_memory_t* memory, uint32_t owner_type, void* owner, vesk_host_memory_t* parent,
                                  yorp_allocator* allocator, void* first_block, uint64_t first_block_size, uint64_t pool_size) {
    memset(memory, 0, sizeof(*memory));
    memory->owner_type = owner_type;
    memory->owner = owner;
    memory->parent = parent;
    memory->allocator = allocator;
    memory->pool_size = pool_size;
    memory->pools[0] = first_block;
    memory->pool_sizes[0] = first_block_size;
    memory->pool_count = 1;
    allocator->owner = memory;
}

void vesk__release_host_pools(vesk_host_memory_t* memory) {
    for (uint32_t i = 1; i < memory->pool_count; ++i) {
        give_back_pool(memory, memory->pools[i]);
        memory->pools[i] = nullptr;
        memory->pool_sizes[i] = 0;
    }
    if (memory->pool_count > 1) memory->pool_count = 1;
}

vesk_host_memory_t* vesk__allocator_host_memory(const yorp_allocator* allocator) {
    if (!allocator || !allocator->owner) return nullptr;
    vesk_host_memory_t* memory = (vesk_host_memory_t*)allocator->owner;
    return memory->owner_type == device_word || memory->owner_type == context_word ? memory : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Growing
// ------------------------------------------------------------------------------------------------

uint64_t vesk__host_pool_size(uint64_t size, uint64_t pool_size_setting) {
    if (size > YORP_MAXIMUM_BLOCK_SIZE) return 0;
    uint64_t wanted = vesk_GetNextPower(size);
    if (pool_size_setting > wanted) wanted = pool_size_setting;
    return vesk_GetNextPower(wanted);
}

void vesk__lock_yielding(uint32_t* lock) {
    for (;;) {
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(lock, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
        sched_yield();
    }
}

void vesk__unlock_yielding(uint32_t* lock) {
    __atomic_store_n(lock, 0u, __ATOMIC_RELEASE);
}

// Growth is rare (a pool is large), so a waiter gives its time slice away rather than spinning.
static void lock_growth(vesk_host_memory_t* memory) { vesk__lock_yielding(&memory->growth_lock); }
static void unlock_growth(vesk_host_memory_t* memory) { vesk__unlock_yielding(&memory->growth_lock); }

// Adds one pool able to serve size bytes; the caller holds the growth lock.
static int add_pool_locked(vesk_host_memory_t* memory, yorp_allocator* allocator, uint64_t size) {
    uint64_t pool_size = vesk__host_pool_size(size, memory->pool_size);
    if (pool_size == 0 || memory->pool_count >= VESK_MAX_HOST_POOLS) return 0;
    void* pool = obtain_pool(memory, pool_size);
    if (!pool) return 0;
    if (!yorp_AddPool(allocator, pool, pool_size)) {
        give_back_pool(memory, pool);
        return 0;
    }
    memory->pools[memory->pool_count] = pool;
    memory->pool_sizes[memory->pool_count] = pool_size;
    memory->pool_count++;
    return 1;
}

int vesk__add_memory_pool(yorp_allocator* allocator, uint64_t size) {
    vesk_host_memory_t* memory = vesk__allocator_host_memory(allocator);
    if (!memory) return 0;
    lock_growth(memory);
    int added = add_pool_locked(memory, allocator, size);
    unlock_growth(memory);
    return added;
}

// Runs an allocation; when it fails, grows the allocator by one pool and runs it once more. A
// thread that finds another one growing the allocator waits, then tries again before growing it
// itself: the pool just added may serve it, and one shortage adds one pool.
template <typename Attempt>
static void* allocate_growing(yorp_allocator* allocator, uint64_t size, Attempt attempt) {
    void* pointer = attempt();
    if (pointer) return pointer;
    vesk_host_memory_t* memory = vesk__allocator_host_memory(allocator);
    if (!memory) return nullptr;
    lock_growth(memory);
    pointer = attempt();
    if (!pointer && add_pool_locked(memory, allocator, size)) pointer = attempt();
    unlock_growth(memory);
    return pointer;
}

void* vesk__allocate(yorp_allocator* allocator, uint64_t size) {
    return allocate_growing(allocator, size, [&] { return yorp_Allocate(allocator, size); });
}

void* vesk__allocate_aligned(yorp_allocator* allocator, uint64_t size, uint64_t alignment) {
    return vesk__allocate_aligned_at(allocator, size, alignment, 0);
}

void* vesk__allocate_aligned_at(yorp_allocator* allocator, uint64_t size, uint64_t alignment, uint64_t offset) {
    return allocate_growing(allocator, size, [&] { return yorp__allocate_aligned_at(allocator, size, alignment, offset); });
}

void* vesk__reallocate(yorp_allocator* allocator, void* pointer, uint64_t size) {
    if (size == 0) return yorp_Reallocate(allocator, pointer, 0);
    return allocate_growing(allocator, size, [&] { return yorp_Reallocate(allocator, pointer, size); });
}

// ------------------------------------------------------------------------------------------------
// Allocation tags and the Vulkan host-allocation callbacks
// ------------------------------------------------------------------------------------------------

void vesk__set_allocation_tag(vesk_host_memory_t* memory, uint32_t category) {
    uint32_t id = __atomic_fetch_add(&memory->next_allocation_id, 1u, __ATOMIC_RELAXED);
    if (vesk__is_object_word(id)) id = __atomic_fetch_add(&memory->next_allocation_id, 1u, __ATOMIC_RELAXED);
    vesk_allocation_tag_t tag = {id, category};
    __atomic_store(&memory->allocation_tag, &tag, __ATOMIC_RELAXED); // another thread may be stamping a block with it
}

// A block whose body starts 8 bytes before an address that meets the alignment: the tag goes in
// those 8 bytes, so the block is found again from the address alone.
static void* allocate_tagged_block(yorp_allocator* allocator, uint64_t size, uint64_t alignment) {
    if (size > YORP_MAXIMUM_BLOCK_SIZE - VESK__TAG_BYTES) return nullptr;
    if (alignment <= VESK__TAG_BYTES) return vesk__allocate(allocator, size + VESK__TAG_BYTES);
    return vesk__allocate_aligned_at(allocator, size + VESK__TAG_BYTES, alignment, VESK__TAG_BYTES);
}

static void* stamp_tag(vesk_host_memory_t* memory, void* block) {
    vesk_allocation_tag_t tag;
    __atomic_load(&memory->allocation_tag, &tag, __ATOMIC_RELAXED);
    memcpy(block, &tag, VESK__TAG_BYTES);
    return (char*)block + VESK__TAG_BYTES;
}

void* vesk__host_allocation(vesk_host_memory_t* memory, size_t size, size_t alignment) {
    if (!memory) return nullptr;
    // Drivers ask for zero bytes (a copy of an empty array) and take null as running out of memory:
    // the request gets the smallest block.
    if (size == 0) size = 1;
    void* block = allocate_tagged_block(memory->allocator, size, alignment);
    return block ? stamp_tag(memory, block) : nullptr;
}

void* vesk__host_reallocation(vesk_host_memory_t* memory, void* original, size_t size, size_t alignment) {
    if (!memory) return nullptr;
    if (!original) return vesk__host_allocation(memory, size, alignment);
    void* block = (char*)original - VESK__TAG_BYTES;
    if (size == 0) {
        yorp_Free(memory->allocator, block);
        return nullptr;
    }
    if (size > YORP_MAXIMUM_BLOCK_SIZE - VESK__TAG_BYTES) return nullptr;
    if (alignment <= VESK__TAG_BYTES) {
        void* resized = vesk__reallocate(memory->allocator, block, size + VESK__TAG_BYTES);
        return resized ? stamp_tag(memory, resized) : nullptr;
    }
    // A block the allocator moved would land at any 8-byte boundary, so an over-aligned block is
    // moved here: a new block with the alignment, the contents copied, the old block freed.
    void* moved = allocate_tagged_block(memory->allocator, size, alignment);
    if (!moved) return nullptr;
    uint64_t old_size = yorp_BlockSize(yorp_BlockHeader(block)) - VESK__TAG_BYTES;
    memcpy((char*)moved + VESK__TAG_BYTES, original, old_size < size ? old_size : size);
    yorp_Free(memory->allocator, block);
    return stamp_tag(memory, moved);
}

void vesk__host_free(vesk_host_memory_t* memory, void* pointer) {
    if (!memory || !pointer) return;
    yorp_Free(memory->allocator, (char*)pointer - VESK__TAG_BYTES);
}

// ------------------------------------------------------------------------------------------------
// Growing linear chains
// ------------------------------------------------------------------------------------------------

static uint64_t largest_capacity(const yorp_linear_allocator_t* chain) {
    uint64_t largest = 0;
    for (const yorp_linear_allocator_t* block = chain; block; block = block->next) {
        if (block->capacity > largest) largest = block->capacity;
    }
    return largest;
}

void* vesk__linear_allocate(yorp_linear_allocator_t* allocator, uint64_t size) {
    void* pointer = yorp_LinearAllocation(allocator, size);
    if (pointer) return pointer;
    vesk_host_memory_t* memory = (vesk_host_memory_t*)allocator->user_data;
    if (!memory || memory->owner_type != context_word || size > YORP_MAXIMUM_BLOCK_SIZE) return nullptr;

    uint64_t capacity = vesk_GetNextPower(size);
    uint64_t doubled = 2 * largest_capacity(allocator);
    if (doubled > capacity) capacity = doubled;
    yorp_linear_allocator_t* block =
        (yorp_linear_allocator_t*)vesk__allocate(memory->allocator, sizeof(yorp_linear_allocator_t));
    if (!block) return nullptr;
    // The memory is 16-byte aligned so that a request just below the power of two still fits.
    void* data = vesk__allocate_aligned(memory->allocator, capacity, YORP_LINEAR_ALIGNMENT);
    if (!yorp_InitialiseLinearAllocator(block, data, capacity)) {
        yorp_Free(memory->allocator, data);
        yorp_Free(memory->allocator, block);
        return nullptr;
    }
    block->user_data = memory;
    yorp_AddNextLinearAllocator(allocator, block);
    return yorp_LinearAllocation(allocator, size);
}

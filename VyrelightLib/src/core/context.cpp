// The library context and its host memory: creating the first host allocation with the allocator
// and the context inside it, the context-level allocation functions with pool growth, the memory
// report and the release of the context's memory at the end of the library.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"
#include "spawn/icospheres.h"

// One global pointer carries the whole library state, and the allocation functions here read it on
// entry and give up when it is null. The context sits in a block of the very pool its allocator
// manages, so start-up builds the allocator first and shutdown copies what it needs out of the
// context before freeing it. Allocation tries the existing pools without the pool lock, then
// retries under it, adding host pools until the request fits or growth fails. The pool addresses
// and sizes recorded along the way drive the leak report and the return of memory to the host.
vyr_storage_s* vyrCurrentContext = nullptr;
const char* vyrStringVersion = "Alpha 38";

// Pools are added with this margin above a request: the pool's own 24 bytes plus slack.
#define VYR_POOL_GROWTH_MARGIN 40
#define VYR_ALIGNED_POOL_GROWTH_MARGIN 72
#define VYR_HOST_ALIGNMENT 16

static const char* const vyr_notice_label = "Vyrelight Notice";

// The user data and the alignment are ignored, so a block from the default callback has malloc's
// own alignment.
void* vyr__default_memory_allocate(void*, size_t size, size_t) {
    return malloc(size);
}

void vyr__default_memory_deallocate(void*, void* pointer, size_t, size_t) {
    free(pointer);
}

// ------------------------------------------------------------------------------------------------
// Creating the context
// ------------------------------------------------------------------------------------------------

vyr_storage_s* vyr_InitialiseVyrelightMemory(size_t size, const vyr_host_allocator_s* host) {
    // A second call returns the existing context and ignores both arguments; a new size or host
    // takes effect only after a release.
    if (vyrCurrentContext) return vyrCurrentContext;
    // A host must supply both callbacks, since memory from one allocator cannot go back through
    // another. Its user_data may be null.
    if (host && (!host->allocate || !host->deallocate)) return nullptr;

    vyr_host_allocator_s callbacks = {nullptr, vyr__default_memory_allocate, vyr__default_memory_deallocate};
    if (host) callbacks = *host;

    void* memory = callbacks.allocate(callbacks.user_data, size, VYR_HOST_ALIGNMENT);
    if (!memory) return nullptr;
    // The allocator's own structure has to fit in the host memory before it is written there. The
    // host has already been called by now, so a size that is too small gives the memory back.
    if (size < vyr_AllocatorSize() + 8) {
        callbacks.deallocate(callbacks.user_data, memory, size, VYR_HOST_ALIGNMENT);
        return nullptr;
    }
    // The release hands the allocator's address to the host as the first allocation, so the
    // allocator must stay at the very start of this memory.
    vyr_allocator* allocator = vyr_InitialiseAllocatorWithPool(memory, size);
    // A null allocator and a pool too small for the context end in the same null, so one branch
    // below undoes both.
    vyr_storage_s* context =
        allocator ? (vyr_storage_s*)vyr_AllocateAligned(allocator, sizeof(vyr_storage_s), 16) : nullptr;
    if (!context) {
        callbacks.deallocate(callbacks.user_data, memory, size, VYR_HOST_ALIGNMENT);
        return nullptr;
    }

    memset((void*)context, 0, sizeof(vyr_storage_s));
    // The pointer is set before the fields are filled because vyrAllocate, called below for the
    // ribbon totals, reads it. The allocator, pool and host fields must therefore be set before
    // that call.
    vyrCurrentContext = context;
    static uint64_t contexts_made = 0;
    // The count is incremented before it is read, so the first context gets 1 and a later one a
    // different number. That leaves 0 free for vyr__context_serial to mean that no context exists.
    context->serial = __atomic_add_fetch(&contexts_made, 1, __ATOMIC_RELAXED);
    context->threads_stopped = 1;
    // This entry is the pool inside the first host allocation, not the pointer the host returned,
    // while entries added later hold the host pointer itself. The release treats index 0
    // separately for that reason.
    context->pools[0] = vyr_GetPool(allocator);
    // The full host size is kept, allocator included, because the host's deallocate is given the
    // size it was asked for.
    context->pool_sizes[0] = size;
    context->memory_pool_count = 1;
    context->default_pool_size = size;
    context->allocator = allocator;
    context->host = callbacks;

    // A failure here does not fail the start-up: the pointer stays null and the context is still
    // returned.
    context->ribbon_totals = (vyr_ribbon_totals_s*)vyrAllocate(sizeof(vyr_ribbon_totals_s));
    if (context->ribbon_totals) memset(context->ribbon_totals, 0, sizeof(vyr_ribbon_totals_s));
    context->graph_lookups.count = 0;
    context->graph_lookups.capacity = 0;
    context->graph_lookups.row_size = 48;
    context->graph_lookups.alignment = 16;
    context->graph_lookups.rows = nullptr;
    context->graph_lookups.owners = nullptr;
    context->graph_lookups.generation = 0;
    // The registries, the graph index table and the data-type dictionary are empty: zeroed above.
    return context;
}

vyr_storage_s* vyr_GetContext(void) {
    return vyrCurrentContext;
}

vyr_allocator* vyrGetAllocator(void) {
    return vyrCurrentContext ? vyrCurrentContext->allocator : nullptr;
}

void vyr_SetColorRampFormat(uint32_t format) {
    if (vyrCurrentContext) vyrCurrentContext->color_ramp_format = format;
}

void vyr_GetVersion(vyr_version_s* version) {
    version->label = "Alpha";
    version->major = 0;
    version->minor = 37;
    version->patch = 0;
    version->build = 0;
}

// ------------------------------------------------------------------------------------------------
// Allocation with pool growth
// ------------------------------------------------------------------------------------------------

// Adds one host pool: the default size, or the power of two above `needed` when the default is
// too small. Prints the notice first. The caller holds the pool lock; false at 32 pools or when the
// host refuses.
static bool add_host_pool_locked(vyr_storage_s* context, uint64_t needed) {
    // The count is also the next index into pools and pool_sizes, so this test keeps the writes
    // below inside the arrays.
    if (context->memory_pool_count >= VYR_MAX_MEMORY_POOLS) return false;
    uint64_t pool_size = context->default_pool_size;
    // With a default of 1048576, a needed size of 5000 adds a pool of 1048576 bytes, while 2000040
    // adds one of 2097152.
    if (needed > pool_size) pool_size = vyrGetNextPower(needed);
    if (pool_size == 0) return false;
    printf("\33[0m%s: Ran out of memory, creating a new pool of size %zu. \n\33[0m", vyr_notice_label, (size_t)pool_size);
    fflush(stdout);
    void* memory = context->host.allocate(context->host.user_data, pool_size, VYR_HOST_ALIGNMENT);
    if (!memory) return false;
    // Until the allocator accepts the memory nothing is recorded, so a refusal only has to return
    // it to the host.
    if (!vyr_AddPool(context->allocator, memory, pool_size)) {
        context->host.deallocate(context->host.user_data, memory, pool_size, VYR_HOST_ALIGNMENT);
        return false;
    }
    uint32_t index = context->memory_pool_count;
    context->pools[index] = memory;
    context->pool_sizes[index] = pool_size;
    context->memory_pool_count = index + 1;
    return true;
}

// The size is a minimum, not the exact pool size: a request below the default still adds a pool of
// the default size.
bool vyrAddHostMemoryPool(size_t size) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return false;
    vyr__spin_lock(&context->pool_lock);
    bool added = add_host_pool_locked(context, (uint64_t)size + VYR_POOL_GROWTH_MARGIN);
    vyr__spin_unlock(&context->pool_lock);
    return added;
}

uint64_t vyr__context_serial(void) {
    const vyr_storage_s* context = vyrCurrentContext;
    return context ? context->serial : 0;
}

void* vyrAllocate(size_t size) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr; // no pool could ever serve it
    void* pointer = vyr_Allocate(context->allocator, size);
    if (pointer) return pointer;

    vyr__spin_lock(&context->pool_lock);
    // Another thread may have added a pool while this one waited for the lock, so the allocation
    // is tried again before growing. Without this, several threads that ran out together would
    // each add a pool.
    pointer = vyr_Allocate(context->allocator, size);
    while (!pointer && add_host_pool_locked(context, (uint64_t)size + VYR_POOL_GROWTH_MARGIN))
        pointer = vyr_Allocate(context->allocator, size);
    vyr__spin_unlock(&context->pool_lock);
    return pointer;
}

void* vyrAllocateAligned(size_t size, size_t alignment) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    // The rounding masks below work only for powers of two, so any other alignment is refused
    // here.
    if (alignment < 8 || (alignment & (alignment - 1)) != 0 || alignment > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    void* pointer = vyr_AllocateAligned(context->allocator, size, alignment);
    if (pointer) return pointer;

    // A new pool must hold the search size the allocator uses (the size rounded to the alignment,
    // plus the alignment and 32), which can exceed size + alignment for large alignments.
    uint64_t rounded = (size + alignment - 1) & ~(uint64_t)(alignment - 1);
    // For size 100 and alignment 64, rounded is 128 and search is 287 cut down to 256. The plain
    // sum is 100 + 64 + 72 = 236, but 256 + 40 = 296 is larger, so 296 is requested.
    uint64_t search = (rounded + alignment + 32 + alignment - 1) & ~(uint64_t)(alignment - 1);
    uint64_t needed = (uint64_t)size + alignment + VYR_ALIGNED_POOL_GROWTH_MARGIN;
    if (search + VYR_POOL_GROWTH_MARGIN > needed) needed = search + VYR_POOL_GROWTH_MARGIN;

    vyr__spin_lock(&context->pool_lock);
    pointer = vyr_AllocateAligned(context->allocator, size, alignment);
    while (!pointer && add_host_pool_locked(context, needed))
        pointer = vyr_AllocateAligned(context->allocator, size, alignment);
    vyr__spin_unlock(&context->pool_lock);
    return pointer;
}

void* vyrReallocate(void* pointer, size_t size) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return nullptr;
    // Size zero acts as a free, so a null result here does not mean failure.
    if (size == 0) {
        if (pointer) vyr_Free(context->allocator, pointer);
        return nullptr;
    }
    if (size > VYR_MAXIMUM_BLOCK_SIZE) return nullptr;
    void* result = vyr_Reallocate(context->allocator, pointer, size);
    if (result) return result;

    vyr__spin_lock(&context->pool_lock);
    // The retries pass the same pointer again, which relies on a failed vyr_Reallocate leaving the
    // old block in place.
    result = vyr_Reallocate(context->allocator, pointer, size);
    while (!result && add_host_pool_locked(context, (uint64_t)size + VYR_POOL_GROWTH_MARGIN))
        result = vyr_Reallocate(context->allocator, pointer, size);
    vyr__spin_unlock(&context->pool_lock);
    return result;
}

void vyr__context_free(void* pointer) {
    vyr_allocator* allocator = vyrGetAllocator();
    if (allocator) vyr_Free(allocator, pointer);
}

void vyr__container_free(void* pointer) {
    vyr_allocator* allocator = vyrGetAllocator();
    if (allocator) vyr_Free(allocator, pointer);
}

// ------------------------------------------------------------------------------------------------
// Memory report and snapshot
// ------------------------------------------------------------------------------------------------

void vyrPrintMemoryBlocks(vyr_allocator* allocator, vyr_header* first_block, bool print_used) {
    printf("Current used blocks in vyrelight memory\n");
    uint32_t free_count = 0;
    uint32_t used_count = 0;
    vyr_header* block = first_block;
    // A block of size zero ends the pool. It is left out of both counts but is printed after the
    // loop, so three used blocks give four lines.
    for (; vyr__block_size(block) != 0; block = vyr__next_physical_block(block)) {
        if (vyr__block_is_free(block)) {
            free_count++;
        } else {
            used_count++;
            if (print_used) vyr__print_block_info(allocator, vyr__block_user_ptr(block), block->size);
        }
    }
    if (print_used) vyr__print_block_info(allocator, &block->size, block->size); // the pool's sentinel
    printf("Free blocks: %u, Used blocks: %u\n", free_count, used_count);
    fflush(stdout);
}

void vyr_CreateMemorySnapshot(vyr_memory_snapshot* snapshot, vyr_header* first_block) {
    memset(snapshot, 0, sizeof(*snapshot));
    vyr_header* block = first_block;
    for (;; block = vyr__next_physical_block(block)) {
        uint64_t size = vyr__block_size(block);
        if (vyr__block_is_free(block)) {
            snapshot->free_blocks++;
            snapshot->free_size += size;
        } else {
            snapshot->blocks_in_use++; // the closing sentinel is counted here too
            snapshot->used_size += size;
        }
        // The test comes after the counting, so the sentinel adds to a block count but adds no
        // bytes.
        if (size == 0) break;
    }
}

// ------------------------------------------------------------------------------------------------
// Releasing the context's memory
// ------------------------------------------------------------------------------------------------

template <typename T>
static void free_vector(vyr_vector_t<T>* vector) {
    // Only the array is freed, not anything its elements point to. Clearing the fields makes a
    // second call harmless.
    if (vector->data) vyr__context_free((void*)vector->data);
    vector->data = nullptr;
    vector->size = 0;
    vector->capacity = 0;
}

template <typename T>
static void free_map(vyr_storage_map_t<T>* map) {
    free_vector(&map->map);
    free_vector(&map->data);
}

// The context must still be current, because vyr__context_free finds the allocator through the
// global pointer and does nothing without it.
void vyr__free_context_tables(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    if (context->ribbon_totals) vyr__context_free(context->ribbon_totals);
    context->ribbon_totals = nullptr;
    vyr__free_graph_lookups();
    free_map(&context->data_types.kinds);
    context->data_types.initialised = 0;
    free_map(&context->stages);
    free_map(&context->libraries);
    free_map(&context->animation_managers);
    free_map(&context->graph_indexes);
    vyr__free_icospheres();
}

// The leak report. Blocks left in pools added after the first are leaks too: the first pool's
// listing is always printed, a later pool's only when it holds a block.
static void print_leak_report(vyr_allocator* allocator, void* const* pools, uint32_t pool_count) {
    uint32_t used_in_pool[VYR_MAX_MEMORY_POOLS];
    bool leaked = false;
    // Every pool is measured before anything is printed, since the headline depends on all of
    // them.
    for (uint32_t i = 0; i < pool_count; ++i) {
        vyr_memory_snapshot snapshot;
        vyr_CreateMemorySnapshot(&snapshot, pools[i]);
        used_in_pool[i] = snapshot.blocks_in_use;
        leaked |= snapshot.blocks_in_use != 0;
    }
    if (!leaked) {
        printf("Successful shutdown of Vyrelight.\n");
    } else {
        printf("There are still used memory blocks in Vyrelight, this indicates a memory leak and a possible bug!\n");
        for (uint32_t i = 0; i < pool_count; ++i) {
            if (i == 0 || used_in_pool[i]) vyrPrintMemoryBlocks(allocator, vyr__pool_first_block(pools[i]), true);
        }
    }
    fflush(stdout);
}

void vyr__release_context_memory(bool report_leaks) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    vyr_allocator* allocator = context->allocator;
    vyr__free_context_tables();

    // Keep what the hand-back needs before the context's own block is freed.
    vyr_host_allocator_s host = context->host;
    uint32_t pool_count = context->memory_pool_count;
    void* pools[VYR_MAX_MEMORY_POOLS];
    uint64_t pool_sizes[VYR_MAX_MEMORY_POOLS];
    memcpy(pools, context->pools, sizeof(pools));
    memcpy(pool_sizes, context->pool_sizes, sizeof(pool_sizes));
    void* first_allocation = (void*)allocator;

    // The context goes before the report so that its own block is not listed as a leak. The
    // allocator stays usable because it lies in the host memory, outside that block.
    vyr_Free(allocator, context);
    if (report_leaks) print_leak_report(allocator, pools, pool_count);

    vyrCurrentContext = nullptr;
    // Later pools go back newest first: with three pools, i takes 2 and then 1, and with a single
    // pool the loop does not run.
    for (uint32_t i = pool_count; i-- > 1;)
        host.deallocate(host.user_data, pools[i], pool_sizes[i], VYR_HOST_ALIGNMENT);
    // The first allocation is returned last, by the allocator's address rather than pools[0],
    // which points inside it.
    host.deallocate(host.user_data, first_allocation, pool_sizes[0], VYR_HOST_ALIGNMENT);
}

// Memory reports: host allocator statistics, one row per buffer allocator, the renderer's memory at
// a glance, the GPU's memory budget, and a walk over every range block of the buffer allocators.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "context/context.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/vector.h"

// Gathers read-only figures from the device, the context and the buffer allocators. The allocator
// reports share one walker, visit_allocators, which hands each registered allocator to a callback;
// fill_pool_usage turns one allocator into a row, and vesk_GetMemoryUsage sums such rows into
// totals. Bytes in use come from walking the header pools block by block, so a report costs time
// in proportion to the number of blocks. The budget functions ask the platform instead, and only
// when the device has the budget flag.
yorp_allocator_stats vesk_GetDeviceMemoryStats(vesk_device_t* device) { return vesk__device_allocator(device)->stats; }
yorp_allocator_stats vesk_GetContextMemoryStats(vesk_context_t* context) { return vesk__context_allocator(context)->stats; }

// Bytes of the ranges in use in one of the allocator's header pools.
static uint64_t bytes_in_use(void* header_pool) {
    // The walk ends at a block of size zero. What is summed is the size in each used block's
    // extension, the device memory range it stands for, not the size of the header block itself.
    uint64_t bytes = 0;
    for (yorp_header* block = yorp_PoolFirstBlock(header_pool); yorp_BlockSize(block) != 0; block = yorp_NextBlock(block)) {
        if (!yorp_BlockIsFree(block)) bytes += ((const vesk_buffer_t*)yorp_BlockUserExtensionPtr(block))->size;
    }
    return bytes;
}

static void fill_pool_usage(const vesk_buffer_allocator_t* allocator, vesk_buffer_pool_usage_t* row) {
    // Zeroed first because the byte totals below are built with += and a caller may pass an
    // uninitialized row, as vesk_GetMemoryUsage does with its local one.
    memset(row, 0, sizeof(*row));
    row->name = allocator->name;
    row->image_memory = allocator->info.image ? 1 : 0;
    row->host_visible = (allocator->info.memory_properties & vesk_memory_property_host_visible) ? 1 : 0;
    row->context_owned = allocator->context ? 1 : 0;
    row->pool_count = vesk__vec_count(allocator->pools);
    row->blocks_in_use = allocator->remote ? allocator->remote->stats.blocks_in_use : 0;
    for (uint32_t i = 0; i < row->pool_count; ++i) {
        // The total takes in every pool, while the array keeps only as many leading sizes as it
        // has room for; with fewer pools its tail stays zero.
        row->total_pool_bytes += allocator->pools[i]->size;
        if (i < sizeof(row->first_pool_sizes) / sizeof(row->first_pool_sizes[0])) row->first_pool_sizes[i] = allocator->pools[i]->size;
    }
    for (uint32_t i = 0; i < vesk__vec_count(allocator->header_pools); ++i) row->bytes_in_use += bytes_in_use(allocator->header_pools[i]);
    row->memory_properties = allocator->pool_key.memory_properties;
    row->pool_kind = allocator->pool_key.pool_kind;
    row->usage = allocator->info.usage;
    row->image_word = allocator->info.image;
    row->alignment_word = allocator->pool_key.alignment_word;
    row->memory_type_bits = allocator->info.memory_type_bits;
    row->allocator_key = allocator->info.allocator_key;
    row->pool_size = allocator->pool_size;
    row->minimum_allocation = allocator->minimum_allocation;
    row->alignment = allocator->alignment;
}

// The device's registered allocators in key order: the map's entries are sorted by key.
template <typename Visit>
static uint32_t visit_allocators(const vesk_device_t* device, Visit visit) {
    const vesk_map* map = &device->buffer_allocators;
    uint32_t count = 0;
    for (uint32_t i = 0; i < vesk__vec_count(map->entries); ++i) {
        const vesk_buffer_allocator_t* allocator = (const vesk_buffer_allocator_t*)map->values[map->entries[i].index];
        // A null value is skipped without advancing count, so the indexes given to visit have no
        // gaps and the return value is the number visited.
        if (!allocator) continue;
        visit(allocator, count);
        count++;
    }
    return count;
}

// Every allocator made here belongs to the device; a context has none of its own, so the
// context's rows (which would follow the device's) are always empty.
uint32_t vesk_GetBufferPoolUsages(vesk_context_t* context, vesk_buffer_pool_usage_t* rows, uint32_t capacity) {
    // The return value counts allocators, not rows written: with 5 allocators and capacity 3, rows
    // 0 to 2 are filled and 5 comes back. Passing null rows therefore asks for the count alone.
    return visit_allocators(context->device, [&](const vesk_buffer_allocator_t* allocator, uint32_t index) {
        if (rows && index < capacity) fill_pool_usage(allocator, &rows[index]);
    });
}

int yorp_VerifyAllRemoteBlocks(vesk_context_t* context, yorp_block_walker callback) {
    int result = YORP_VERIFY_OK;
    visit_allocators(context->device, [&](const vesk_buffer_allocator_t* allocator, uint32_t) {
        // The visitor cannot stop the walk, so the result is tested in the loop condition: after
        // the first failure the remaining allocators are visited without checking a block, and
        // that failure is returned.
        for (uint32_t i = 0; result == YORP_VERIFY_OK && i < vesk__vec_count(allocator->header_pools); ++i) {
            result = yorp_VerifyRemoteBlocks(yorp_PoolFirstBlock(allocator->header_pools[i]), callback);
        }
    });
    return result;
}

void vesk_GetMemoryUsage(vesk_memory_usage_t* usage, vesk_context_t* context) {
    memset(usage, 0, sizeof(*usage));
    vesk_device_t* device = context->device;
    yorp_allocator_stats device_stats = vesk_GetDeviceMemoryStats(device);
    usage->device_capacity = device_stats.pool_bytes;
    // Used bytes are derived: 1024 pool bytes with 256 free give 768 in use.
    usage->device_in_use = device_stats.pool_bytes - device_stats.free_bytes;
    usage->device_pool_count = device->memory.pool_count;
    yorp_allocator_stats context_stats = vesk_GetContextMemoryStats(context);
    usage->context_capacity = context_stats.pool_bytes;
    usage->context_in_use = context_stats.pool_bytes - context_stats.free_bytes;
    usage->context_pool_count = context->memory.pool_count;
    visit_allocators(device, [&](const vesk_buffer_allocator_t* allocator, uint32_t) {
        vesk_buffer_pool_usage_t row;
        fill_pool_usage(allocator, &row);
        usage->buffer_pool_bytes += row.total_pool_bytes;
        usage->buffer_bytes_in_use += row.bytes_in_use;
    });
    for (uint32_t i = 0; i < vesk__vec_count(context->transient_arenas); ++i) {
        const vesk_transient_arena_t* arena = context->transient_arenas[i];
        usage->arena_count++;
        for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) {
            // A slot without backing adds nothing to the backing bytes, but its high water is
            // still counted.
            if (arena->backing[slot]) usage->arena_backing_bytes += arena->backing[slot]->pool.size;
            usage->arena_bytes += arena->high_water[slot];
        }
    }
    usage->dedicated_bytes = device->dedicated_buffer_bytes + device->dedicated_image_bytes;
    usage->dedicated_count = device->dedicated_buffer_count + device->dedicated_image_count;
    usage->live_allocations = (uint32_t)__atomic_load_n(&device->live_device_memory_allocations, __ATOMIC_RELAXED);
    usage->max_allocations = device->max_memory_allocation_count;
}

vesk_device_memory_budget_t* vesk_GetDeviceMemoryBudget(vesk_device_memory_budget_t* budget, vesk_device_t* device) {
    memset(budget, 0, sizeof(*budget));
    // Without the flag the platform is not asked and the budget stays zeroed, so its valid field
    // reads as 0.
    if (device->flags & vesk_device_flag_memory_budget) device->platform->get_memory_budget(device, budget);
    return budget;
}

int vesk_DeviceHasMemoryBudget(vesk_device_t* device) {
    // The flag alone does not settle it: with the flag set, the platform is queried into a scratch
    // record whose valid field gives the answer.
    if (!(device->flags & vesk_device_flag_memory_budget)) return 0;
    vesk_device_memory_budget_t scratch;
    return vesk_GetDeviceMemoryBudget(&scratch, device)->valid ? 1 : 0;
}

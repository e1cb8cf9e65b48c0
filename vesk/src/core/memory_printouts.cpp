// Printouts of the renderer's memory: the pools of a device, and every used block of a host
// allocator's pool with what it was made for.

#include <stdio.h>
#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "memory/vector.h"

// Prints memory reports to standard output: the host pool sizes of a device, and a walk over the
// blocks of a single pool. The walk counts free and used blocks, sorts marked Vulkan allocations
// by context, and can pass each used block on to be printed as a named renderer object, a Vulkan
// allocation or an unknown block, judged by the data at its start. The leftover check repeats that
// walk, unfiltered, for each pool that still has used blocks. The walk steps through block headers
// in place, so the pool must not change while it runs.
#define VESK__MEGABYTE_SHIFT 20
#define VESK__UNKNOWN_BLOCK_MINIMUM 4 // untagged blocks this small are not worth a line

// Both instance commands give the same name, so a report cannot tell them apart. Values without a
// case give "UNKNOWN", never null, so the result can go straight to a %s.
const char* vesk__platform_command_to_string(uint32_t command) {
    switch (command) {
    case vesk_platform_command_surface: return "Surface";
    case vesk_platform_command_instance:
    case vesk_platform_command_instance_2: return "Instance";
    case vesk_platform_command_debug_messenger: return "Debug Messenger";
    case vesk_platform_command_device_instance: return "Device Instance";
    case vesk_platform_command_semaphore: return "Semaphore";
    case vesk_platform_command_command_pool: return "Command Pool";
    case vesk_platform_command_command_buffer: return "Command Buffer";
    case vesk_platform_command_buffer: return "Buffer";
    case vesk_platform_command_allocate_memory_pool: return "Allocate Memory Pool";
    case vesk_platform_command_allocate_memory_image: return "Allocate Memory Image";
    case vesk_platform_command_fence: return "Fence";
    case vesk_platform_command_swapchain: return "Swapchain";
    case vesk_platform_command_pipeline_cache: return "Pipeline Cache";
    case vesk_platform_command_descriptor_layout: return "Descriptor Layout";
    case vesk_platform_command_descriptor_pool: return "Descriptor Pool";
    case vesk_platform_command_pipeline_layout: return "Pipeline Layout";
    case vesk_platform_command_pipelines: return "Pipelines";
    case vesk_platform_command_shader_module: return "Shader Module";
    case vesk_platform_command_sampler: return "Sampler";
    case vesk_platform_command_image: return "Image";
    case vesk_platform_command_image_view: return "Image View";
    case vesk_platform_command_render_pass: return "Render Pass";
    case vesk_platform_command_frame_buffer: return "Frame Buffer";
    case vesk_platform_command_query_pool: return "Query Pool";
    case vesk_platform_command_compute_pipeline: return "Compute Pipeline";
    default: return "UNKNOWN";
    }
}

const char* vesk__platform_context_to_string(uint32_t memory_context) {
    switch (memory_context) {
    case vesk_platform_memory_context_renderer: return "Renderer";
    case vesk_platform_memory_context_device: return "Device";
    default: return "UNKNOWN";
    }
}

// Reads the pools of the context's device; pools of the context's own allocator are not part of
// the total.
void vesk_OutputMemoryUsage(vesk_context_t* context) {
    const vesk_host_memory_t* memory = &context->device->memory;
    uint64_t host_total = 0;
    printf("Host Memory Pools\n");
    for (uint32_t i = 0; i < memory->pool_count; ++i) {
        printf("\tMemory Pool Size: %llu\n", (unsigned long long)memory->pool_sizes[i]);
        host_total += memory->pool_sizes[i];
    }
    // The device's buffer allocators and their memory pools are listed here once the device has them.
    uint64_t device_total = 0;
    printf("Device Memory Pools\n");
    // The shift divides by 1,048,576 and drops the remainder: 3,000,000 bytes print as 2 MB, and
    // anything under 1,048,576 as 0 MB.
    printf("Total Host Memory: %llu (%llu MB)\n", (unsigned long long)host_total,
           (unsigned long long)(host_total >> VESK__MEGABYTE_SHIFT));
    printf("Total Device Memory: %llu (%llu MB)\n", (unsigned long long)device_total,
           (unsigned long long)(device_total >> VESK__MEGABYTE_SHIFT));
    printf("\n\t\t\t\t-- * --\n\n");
    fflush(stdout);
}

// The category word of the allocation tag a Vulkan host block starts with.
static uint32_t tag_category(const void* allocation) {
    return ((const vesk_allocation_tag_t*)allocation)->category;
}

// Prints at most one line for a used block. The named-object test comes first and ends the call,
// so the context and command filters affect only blocks that fail it, while type_code affects both
// kinds. A filter of 0 is off.
void vesk__print_block_info(void* allocator, void* allocation, yorp_header* block, uint32_t context_filter,
                            uint32_t command_filter, uint32_t type_code) {
    // Signed, because a pool other than the allocator's own may lie at a lower address than the
    // allocator.
    long long offset = (long long)((char*)allocation - (char*)allocator);
    uint32_t header = vesk__object_header(allocation);
    const char* type_name = vesk__struct_type_to_string(header);
    // The mark alone is not enough: a context (code 0x2D) carries it but has no report name, so it
    // falls through to the tag handling below.
    if (vesk__is_object_word(header) && strcmp(type_name, "UNKNOWN") != 0) {
        // type_code is the bare code, not a header word: 0x02 selects images, whose header word is
        // 0x00024E57.
        if (type_code != 0 && vesk__object_type(header) != type_code) return;
        if (header == VESK_VECTOR_IDENTIFIER) {
            printf("Allocation: %p, id: %i, size: %llu, offset: %lli, type: %s\n", allocation,
                   (int)((const vesk_vector_header_t*)allocation)->id, (unsigned long long)block->size, offset, type_name);
        } else {
            printf("Allocation: %p, size: %llu, offset: %lli, type: %s\n", allocation, (unsigned long long)block->size, offset,
                   type_name);
        }
        return;
    }
    // With a type filter set, blocks that are not named objects are left out entirely.
    if (type_code != 0) return;
    uint32_t category = tag_category(allocation);
    uint32_t command = vesk__category_command(category);
    uint32_t memory_context = vesk__category_context(category);
    // Each nonzero filter must match. This runs before the category's mark is checked, so an
    // untagged block is also filtered, by whatever its bytes decode to.
    if ((command_filter != 0 && command_filter != command) || (context_filter != 0 && context_filter != memory_context)) return;
    // The object mark in the category word is what tells a tagged Vulkan block from other data.
    if (vesk__is_object_word(category)) {
        printf("Vulkan allocation: %p, Timestamp: %u, Category: %s, Command: %s\n", allocation,
               ((const vesk_allocation_tag_t*)allocation)->id, vesk__platform_context_to_string(memory_context),
               vesk__platform_command_to_string(command));
    } else if (yorp_BlockSize(block) >= VESK__UNKNOWN_BLOCK_MINIMUM) {
        printf("Unknown Block - size: %llu (%p) Offset from allocator: %lli\n", (unsigned long long)yorp_BlockSize(block),
               allocation, offset);
    }
}

// Walks one pool and prints its totals, preceded by a line per block if print_each is set. The
// allocator serves only as the base for the printed offsets; the filters do not change the free,
// used, device and renderer counts.
void vesk_PrintMemoryBlocks(yorp_allocator* allocator, void* pool, bool print_each, uint32_t context_filter, uint32_t command_filter,
                            uint32_t type_code) {
    printf("Current used blocks in VESK memory\n");
    yorp_header* first_block = yorp_PoolFirstBlock(pool);
    uint32_t free_blocks = 0, used_blocks = 0;
    uint32_t device_allocations = 0, renderer_allocations = 0, filter_allocations = 0;
    // A block of size 0 ends the pool, so the loop needs no block count.
    for (yorp_header* block = first_block; yorp_BlockSize(block) != 0; block = yorp_NextBlock(block)) {
        if (yorp_BlockIsFree(block)) {
            free_blocks++;
            // Free blocks are skipped before their body is read, as it holds no live tag or
            // object.
            continue;
        }
        used_blocks++;
        void* allocation = yorp_BlockBody(block);
        uint32_t category = tag_category(allocation);
        // Used blocks without the mark count only as used, so the device and renderer counts need
        // not add up to the used count.
        if (vesk__is_object_word(category)) {
            uint32_t memory_context = vesk__category_context(category);
            uint32_t command = vesk__category_command(category);
            if (memory_context == vesk_platform_memory_context_device) device_allocations++;
            if (memory_context == vesk_platform_memory_context_renderer) renderer_allocations++;
            // Both values must be equal here; 0 is compared like any other value instead of
            // switching the filter off.
            if (command == command_filter && memory_context == context_filter) filter_allocations++;
        }
        if (print_each) vesk__print_block_info(allocator, allocation, block, context_filter, command_filter, type_code);
    }
    printf("Free blocks: %u, Used blocks: %u\n", free_blocks, used_blocks);
    printf("Device allocations: %u, Renderer Allocations: %u, Filter Allocations: %u\n", device_allocations,
           renderer_allocations, filter_allocations);
    fflush(stdout);
}

// Returns true if any pool still has a used block, after listing those blocks; pools without one
// print nothing.
bool vesk__print_used_host_blocks(const vesk_host_memory_t* memory, const char* warning) {
    bool leaked = false;
    for (uint32_t pool = 0; pool < memory->pool_count; ++pool) {
        // Pool 0 also holds the allocator itself, so its blocks are reached through yorp_GetPool
        // rather than the stored entry.
        void* start = pool == 0 ? yorp_GetPool(memory->allocator) : memory->pools[pool];
        if (yorp_CreateMemorySnapshot(start).used_blocks == 0) continue;
        // Printed once, ahead of the first listing. Passing the text through "%s" keeps percent
        // signs in it from being read as formats.
        if (!leaked) vesk__print_warning("%s", warning);
        leaked = true;
        vesk_PrintMemoryBlocks(memory->allocator, start, true, 0, 0, 0);
    }
    return leaked;
}

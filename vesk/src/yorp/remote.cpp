// Remote pools: the allocator's machinery run over header pools in host memory whose blocks each
// stand for a range of remote memory (size and offset in their extension record). The size callback
// files blocks by remote size, the merge callbacks add ranges together, and the owner's split
// callback divides them.

#include <stdio.h>
#include <sys/types.h>

#include "yorp/yorp_blocks.h"

yorp_allocator* yorp_InitialiseAllocatorForRemote(void* memory) {
    yorp_allocator* allocator = yorp_InitialiseAllocator(memory);
    if (!allocator) return nullptr;
    allocator->size_callback = yorp__get_remote_size;
    allocator->merge_next_callback = yorp__remote_merge_next_callback;
    allocator->merge_prev_callback = yorp__remote_merge_prev_callback;
    return allocator;
}

void yorp_SetBlockExtensionSize(yorp_allocator* allocator, uint64_t size) {
    allocator->block_extension_size = yorp__round8(size);
}

uint64_t yorp_CalculateRemoteBlockPoolSize(yorp_allocator* allocator, uint64_t remote_pool_size) {
    uint64_t extension = yorp__extension_size(allocator);
    return (extension + YORP_POOL_OVERHEAD) * (remote_pool_size / allocator->minimum_allocation_size) + YORP_BLOCK_HEADER_SIZE;
}

void* yorp_AddRemotePool(yorp_allocator* allocator, void* memory, uint64_t size, void* arguments) {
    if (!allocator || !memory || yorp__pool_body(size) == 0) return nullptr;
    // The owner writes the first block's range before the block is filed, since filing reads it.
    allocator->add_pool_callback(allocator->user_data, yorp_BlockUserExtensionPtr(yorp_PoolFirstBlock(memory)), arguments);
    return yorp_AddPool(allocator, memory, size);
}

// The header-pool body a remote request takes, and the request raised to the minimum allocation
// size; false when either passes the class table.
static bool remote_request(const yorp_allocator* allocator, uint64_t remote_size, uint64_t* header_size, uint64_t* key) {
    uint64_t granule = allocator->minimum_allocation_size;
    uint64_t wanted = remote_size > granule ? remote_size : granule;
    if (wanted > YORP_MAXIMUM_SIZE_KEY) return false;
    uint64_t size = yorp__round8((yorp__extension_size(allocator) + YORP_BLOCK_HEADER_SIZE) * (wanted / granule));
    if (size < YORP_MINIMUM_BLOCK_SIZE) size = YORP_MINIMUM_BLOCK_SIZE;
    if (size > YORP_MAXIMUM_BLOCK_SIZE) return false;
    *header_size = size;
    *key = wanted;
    return true;
}

void* yorp_AllocateRemote(yorp_allocator* allocator, uint64_t remote_size) {
    uint64_t header_size, key;
    if (!allocator || !remote_request(allocator, remote_size, &header_size, &key)) return nullptr;
    yorp__lock(allocator);
    yorp_header* block = yorp__find_free_block(allocator, header_size, key);
    yorp__unlock(allocator);
    return block ? yorp_BlockUserExtensionPtr(block) : nullptr;
}

void* yorp_ReallocateRemote(yorp_allocator* allocator, void* extension, uint64_t remote_size) {
    if (!extension) return yorp_AllocateRemote(allocator, remote_size);
    uint64_t header_size, key;
    if (!allocator || !remote_request(allocator, remote_size, &header_size, &key)) return nullptr;
    yorp_header* block = yorp__header_of(yorp_AllocationFromExtensionPtr(extension));
    if (!yorp__lock_used_block(allocator, block)) return nullptr;
    uint64_t body = yorp__body(block);
    uint64_t range = yorp__remote(block)->remote_size;
    yorp_header* next = yorp__next(block);
    bool next_covers = yorp__is_free(next) && body + yorp__body(next) >= header_size &&
                       range + yorp__remote(next)->remote_size >= key;
    if (next_covers || key <= range) {
        if (key > range) yorp__absorb_next(allocator, block);
        yorp__trim_block(allocator, block, header_size, key);
        yorp__unlock(allocator);
        return extension;
    }
    yorp_header* moved = yorp__find_free_block(allocator, header_size, key);
    if (!moved) {
        yorp__unlock(allocator);
        return nullptr;
    }
    // Nothing is copied here: the owner's move callback copies remote contents if it wants them,
    // and the caller rewrites its own fields of the new extension record.
    allocator->move_callback(allocator->user_data, block, moved);
    allocator->stats.blocks_in_use--;
    yorp__release_block(allocator, block);
    yorp__unlock(allocator);
    return yorp_BlockUserExtensionPtr(moved);
}

int yorp_FreeRemote(yorp_allocator* allocator, void* extension) {
    if (!extension) return 0;
    return yorp_Free(allocator, yorp_AllocationFromExtensionPtr(extension));
}

uint64_t yorp__get_remote_size(yorp_header* block) {
    return yorp__remote(block)->remote_size;
}

static void merge_ranges(yorp_header* first, yorp_header* second) {
    yorp_remote_extension* kept = yorp__remote(first);
    yorp_remote_extension* absorbed = yorp__remote(second);
    kept->remote_size += absorbed->remote_size;
    absorbed->remote_size = 0;
    absorbed->remote_offset = 0;
}

void yorp__remote_merge_next_callback(void*, yorp_header* first, yorp_header* second) {
    merge_ranges(first, second);
}

void yorp__remote_merge_prev_callback(void*, yorp_header* first, yorp_header* second) {
    merge_ranges(first, second);
}

void* yorp_BlockUserExtensionPtr(yorp_header* block) {
    return (char*)block + YORP_REMOTE_EXTENSION_OFFSET;
}

void* yorp_AllocationFromExtensionPtr(void* extension) {
    return (char*)extension - (YORP_REMOTE_EXTENSION_OFFSET - YORP_BLOCK_HEADER_SIZE);
}

int yorp_VerifyRemoteBlocks(yorp_header* first_block, yorp_block_walker callback) {
    int number = 1;
    for (yorp_header* block = first_block; !yorp__is_end_block(block); ++number) {
        if (callback) callback(block, yorp__body(block), yorp__is_free(block) ? 1 : 0, yorp_BlockUserExtensionPtr(block), number);
        yorp_header* next = yorp__next(block);
        if (next->prev_physical_block != block) return YORP_VERIFY_BROKEN_CHAIN;
        block = next;
    }
    return YORP_VERIFY_OK;
}

void yorp__output_buffer_info(yorp_header*, uint64_t size, int is_free, void* extension, int block_number) {
    const yorp_remote_extension* range = (const yorp_remote_extension*)extension;
    printf("%i) \t%s range size: \t%zi \tbuffer size: %llu \toffset: %llu \n", block_number, is_free ? "free" : "used",
           (ssize_t)size, (unsigned long long)range->remote_size, (unsigned long long)range->remote_offset);
}

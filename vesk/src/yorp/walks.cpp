// Reading blocks without the lock: safe copies, pool walks, counts and snapshots, and the block
// accessors the renderer's reports use. Meant for quiet moments, when no other thread allocates.

#include "yorp/yorp_blocks.h"

// Walks step from header to header: the body size in each size word gives the distance to the next
// header, and a block with body 0 ends the walk. The copies bound their writes by that same size
// word, returning 0 with nothing written when the bytes would not fit. The small accessors at the
// end let callers make the same steps themselves.
int yorp_SafeCopy(void* block_pointer, const void* source, uint64_t count) {
    if (!block_pointer) return 0;
    if (count > yorp__body(yorp__header_of(block_pointer))) return 0;
    if (count) memcpy(block_pointer, source, count);
    return 1;
}

int yorp_SafeCopyBlock(void* block_pointer, void* destination, const void* source, uint64_t count) {
    if (!block_pointer || !destination) return 0;
    uintptr_t begin = (uintptr_t)block_pointer;
    uintptr_t end = begin + yorp__body(yorp__header_of(block_pointer));
    uintptr_t at = (uintptr_t)destination;
    // Testing at > end first keeps end - at from wrapping, and subtracting avoids an overflow in
    // at + count. With a 64-byte body and a destination 48 bytes in, 16 bytes pass and 17 are
    // refused.
    if (at < begin || at > end || count > end - at) return 0;
    if (count) memcpy(destination, source, count);
    return 1;
}

void yorp_VerifyPool(yorp_allocator* allocator, void* pool) {
    for (yorp_header* block = yorp_PoolFirstBlock(pool); !yorp__is_end_block(block); block = yorp__next(block)) {
        allocator->size_callback(block);
    }
}

int yorp_VerifyBlocks(yorp_header* first_block, yorp_block_walker callback, void* user) {
    for (yorp_header* block = first_block; !yorp__is_end_block(block);) {
        if (callback) callback(block, yorp__body(block), yorp__is_free(block) ? 1 : 0, user, 0);
        // Read after the callback, so a size changed there redirects the walk.
        yorp_header* next = yorp__next(block);
        // The end block's back link is checked too, since next may be that block.
        if (next->prev_physical_block != block) return YORP_VERIFY_BROKEN_CHAIN;
        block = next;
    }
    return YORP_VERIFY_OK;
}

// Counts free and used blocks alike, but not the end block.
uint32_t yorp_CountBlocks(yorp_header* first_block) {
    uint32_t count = 0;
    for (yorp_header* block = first_block; !yorp__is_end_block(block); block = yorp__next(block)) count++;
    return count;
}

yorp_memory_snapshot yorp_CreateMemorySnapshot(void* pool) {
    yorp_memory_snapshot snapshot = {};
    for (yorp_header* block = yorp_PoolFirstBlock(pool); !yorp__is_end_block(block); block = yorp__next(block)) {
        if (yorp__is_free(block)) {
            snapshot.free_blocks++;
            // Bodies only; header bytes appear in neither total.
            snapshot.free_bytes += yorp__body(block);
        } else {
            snapshot.used_blocks++;
            snapshot.used_bytes += yorp__body(block);
        }
    }
    return snapshot;
}

yorp_header* yorp_PoolFirstBlock(void* pool) {
    // The first header starts 8 bytes before the pool so that its size word is the pool's first word.
    return (yorp_header*)((char*)pool - sizeof(yorp_header*));
}

yorp_header* yorp_NextBlock(yorp_header* block) {
    return yorp__next(block);
}

// Plain subtraction, so pointer must be the start of a body.
yorp_header* yorp_BlockHeader(void* pointer) {
    return yorp__header_of(pointer);
}

void* yorp_BlockBody(yorp_header* block) {
    return yorp__user(block);
}

uint64_t yorp_BlockSize(const yorp_header* block) {
    return yorp__body(block);
}

int yorp_BlockIsFree(const yorp_header* block) {
    return yorp__is_free(block) ? 1 : 0;
}

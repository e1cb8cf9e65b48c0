// Internal block helpers of yorp: layout arithmetic, the spin lock and the free-list operations
// shared by the host allocator, the remote mode and the walks. Everything marked "lock held" must be
// called with the allocator's spin lock taken.
#pragma once

#include <string.h>

#include "vesk/yorp.h"

static_assert(sizeof(yorp_header) == YORP_BLOCK_HEADER_SIZE, "a block header is three words");
static_assert(sizeof(yorp_free_links) == 16, "a free block keeps two links in its body");
static_assert(sizeof(yorp_allocator_stats) == 24, "the statistics record is 24 bytes");
static_assert(sizeof(yorp_remote_extension) == 16, "the remote words are two u64");
static_assert(sizeof(yorp_linear_allocator_t) == 40, "a linear block record is five words");
static_assert(sizeof(yorp_allocator) == YORP_ALLOCATOR_SIZE, "the allocator header is 8,488 bytes");
static_assert(offsetof(yorp_allocator, null_block) == 0, "the null block is the allocator's own address");
static_assert(offsetof(yorp_allocator, null_block_links) == YORP_BLOCK_HEADER_SIZE, "the sentinel's links sit where a body would");
static_assert(offsetof(yorp_allocator, lock) == 40, "lock word after the five sentinel words");
static_assert(offsetof(yorp_allocator, user_data) == 48, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, size_callback) == 56, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, move_callback) == 96, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, block_extension_size) == 104, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, owner) == 112, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, minimum_allocation_size) == 120, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, first_level_bitmap) == 128, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, second_level_bitmaps) == 136, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, free_lists) == 264, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, stats) == 8456, "field order of the allocator header");
static_assert(offsetof(yorp_allocator, reserved_tail) == YORP_ALLOCATOR_SIZE - 8,
              "the first pool's header overlaps the header's last word");

// ------------------------------------------------------------------------------------------------
// Layout arithmetic
// ------------------------------------------------------------------------------------------------

#define YORP__SECOND_LEVEL_SHIFT 5 // log2 of YORP_SECOND_LEVEL_COUNT
#define YORP__SMALL_KEY_SHIFT 3    // keys below 64: eight bytes per class

inline uint64_t yorp__body(const yorp_header* block) { return block->size & ~YORP_BLOCK_FLAGS; }
inline bool yorp__is_free(const yorp_header* block) { return (block->size & YORP_BLOCK_FREE) != 0; }
inline bool yorp__is_end_block(const yorp_header* block) { return yorp__body(block) == 0; }
inline void yorp__set_body(yorp_header* block, uint64_t body) { block->size = body | (block->size & YORP_BLOCK_FLAGS); }
inline yorp_header* yorp__next(const yorp_header* block) {
    return (yorp_header*)((char*)block + YORP_BLOCK_HEADER_SIZE + yorp__body(block));
}
// A header absorbed into a neighbour keeps only its free bit (body 0), so freeing its old user
// pointer a second time is recognised and refused while the memory has not been handed out again.
inline void yorp__retire_header(yorp_header* block) {
    block->prev_physical_block = nullptr;
    block->size = YORP_BLOCK_FREE;
}
inline yorp_header* yorp__header_at(void* address) { return (yorp_header*)address; }
inline yorp_free_links* yorp__links(yorp_header* block) {
    return (yorp_free_links*)((char*)block + YORP_BLOCK_HEADER_SIZE);
}
inline void* yorp__user(yorp_header* block) { return (char*)block + YORP_BLOCK_HEADER_SIZE; }
inline yorp_header* yorp__header_of(void* pointer) { return (yorp_header*)((char*)pointer - YORP_BLOCK_HEADER_SIZE); }
inline yorp_header* yorp__null(yorp_allocator* allocator) { return &allocator->null_block; }
inline yorp_remote_extension* yorp__remote(yorp_header* block) {
    return (yorp_remote_extension*)((char*)block + YORP_REMOTE_EXTENSION_OFFSET);
}
inline uint64_t yorp__extension_size(const yorp_allocator* allocator) { return allocator->block_extension_size & ~1ull; }
inline uint64_t yorp__round8(uint64_t size) { return (size + 7) & ~7ull; }
inline uint64_t yorp__round_up(uint64_t size, uint64_t alignment) { return (size + alignment - 1) & ~(alignment - 1); }

// The body a pool of `size` bytes gives its first block; 0 when the pool cannot be used (too small
// for one minimum block, or a body beyond the class table).
inline uint64_t yorp__pool_body(uint64_t size) {
    if (size < YORP_MINIMUM_POOL_SIZE) return 0;
    uint64_t body = (size - YORP_POOL_OVERHEAD) & ~7ull;
    return body <= YORP_MAXIMUM_BLOCK_SIZE ? body : 0;
}

// Maps a size key to its class. Keys beyond the table (only remote sizes can be, when an owner adds
// a range of 4 GiB or more) are filed in the last class rather than outside the table.
inline void yorp__size_class(uint64_t key, uint32_t* first, uint32_t* second) {
    if (key < YORP_SMALL_KEY_LIMIT) {
        *first = 0;
        *second = (uint32_t)(key >> YORP__SMALL_KEY_SHIFT);
        return;
    }
    if (key > YORP_MAXIMUM_SIZE_KEY) {
        *first = YORP_FIRST_LEVEL_COUNT - 1;
        *second = YORP_SECOND_LEVEL_COUNT - 1;
        return;
    }
    uint32_t top = 63u - (uint32_t)__builtin_clzll(key);
    *first = top;
    *second = (uint32_t)((key - (1ull << top)) >> (top - YORP__SECOND_LEVEL_SHIFT));
}

// ------------------------------------------------------------------------------------------------
// Spin lock
// ------------------------------------------------------------------------------------------------

void yorp__lock(yorp_allocator* allocator);   // compare-and-swap 0 -> 1, spinning without yielding
void yorp__unlock(yorp_allocator* allocator); // store 0 with release ordering

// ------------------------------------------------------------------------------------------------
// Free lists and blocks (lock held)
// ------------------------------------------------------------------------------------------------

void yorp__file_free_block(yorp_allocator* allocator, yorp_header* block);   // heads its class list, sets both free bits, counts it free
void yorp__unlink_free_block(yorp_allocator* allocator, yorp_header* block); // takes it off its list and out of the free counts; flags untouched
void yorp__mark_used(yorp_allocator* allocator, yorp_header* block);         // clears both free bits, stamps the owner, counts it in use
yorp_header* yorp__find_free_block(yorp_allocator* allocator, uint64_t size, uint64_t key); // takes a block for size (filed by key when not 0), split as needed
void yorp__release_block(yorp_allocator* allocator, yorp_header* block);     // merges a used block with free neighbours and files it (not counted out of use)
void yorp__absorb_next(yorp_allocator* allocator, yorp_header* block);       // merges the free physical successor into block
void yorp__trim_block(yorp_allocator* allocator, yorp_header* block, uint64_t kept, uint64_t remote_size); // frees the tail beyond kept + E when it can stand as a block
yorp_header* yorp__carve_tail(yorp_allocator* allocator, yorp_header* block, uint64_t keep); // the body beyond keep bytes as a new block, not yet filed
void yorp__free_tail(yorp_allocator* allocator, yorp_header* tail);          // files a carved tail, merged with a free successor first
bool yorp__lock_used_block(yorp_allocator* allocator, yorp_header* block);   // takes the lock; false (lock released) when the block is free

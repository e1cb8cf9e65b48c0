// Consistency checker for yorp allocators, shared by the allocator's tests, benchmarks and fuzz
// target. It walks every pool with the allocator's own verifier (yorp_VerifyBlocks), then checks
// the flag bits, the free lists and bitmaps, the statistics, and (optionally) a shadow model of the
// live allocations.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/allocator_shadow.h"
#include "vesk/yorp.h"

namespace test_kit {

// One entry of a pool walk, with the size and free flag the verifier reported. A sound pool's
// closing end block has no entry, which is why the checker below steps to it from the last entry.
struct walked_block {
    yorp_header* block;
    uint64_t size;
    int is_free;
};

// Callback for yorp_VerifyBlocks; `user` must point to a std::vector<walked_block>, which is
// appended to and not cleared.
inline void collect_block(yorp_header* block, uint64_t size, int is_free, void* user, int) {
    ((std::vector<walked_block>*)user)->push_back({block, size, is_free});
}

// The first-block body a pool of `size` bytes gets.
inline uint64_t pool_body(uint64_t size) {
    // Rounds down to a multiple of 8. `size` must be at least YORP_POOL_OVERHEAD, or the unsigned
    // subtraction wraps.
    return (size - YORP_POOL_OVERHEAD) & ~7ull;
}

// Works out the list a key belongs in without asking the allocator, so the two can be compared.
// Between the two limits the top bit gives the row and the next five bits the column: for 1000 the
// top bit is 9 (512), and 488 >> 4 gives column 30.
inline void size_class(uint64_t key, uint32_t* first, uint32_t* second) {
    // Small keys share row 0 in steps of 8, so a key of 24 goes to column 3.
    if (key < YORP_SMALL_KEY_LIMIT) {
        *first = 0;
        *second = (uint32_t)(key / 8);
        return;
    }
    // Larger keys all share the very last list, whatever their top bit.
    if (key > YORP_MAXIMUM_SIZE_KEY) {
        *first = YORP_FIRST_LEVEL_COUNT - 1;
        *second = YORP_SECOND_LEVEL_COUNT - 1;
        return;
    }
    *first = 63u - (uint32_t)__builtin_clzll(key);
    *second = (uint32_t)((key - (1ull << *first)) >> (*first - 5));
}


// The largest free body over the pools (for fragmentation figures).
inline uint64_t largest_free_block(const std::vector<pool_range>& pools) {
    // Stays 0 when no pool has a free block; sizes are bodies, without headers.
    uint64_t largest = 0;
    for (const pool_range& pool : pools) {
        std::vector<walked_block> blocks;
        yorp_VerifyBlocks(yorp_PoolFirstBlock(pool.memory), collect_block, &blocks);
        for (const walked_block& b : blocks) {
            if (b.is_free && b.size > largest) largest = b.size;
        }
    }
    return largest;
}

// "" when everything is consistent, else a description of the first fault found.
inline std::string check_allocator(yorp_allocator* a, const std::vector<pool_range>& pools,
                                   const std::vector<live_block>* live = nullptr, bool check_contents = false) {
    char message[256];
// Returns from the whole function at the first failed condition. The do/while makes it a single
// statement, so it can follow an unbraced if. The condition is evaluated once, which the counting
// check on `listed` relies on.
#define YORP_CHECK(condition, ...)                             \
    do {                                                       \
        if (!(condition)) {                                    \
            snprintf(message, sizeof(message), __VA_ARGS__);   \
            return std::string(message);                       \
        }                                                      \
    } while (0)

    // The null block ends every free list in place of a null pointer, and its own links must keep
    // pointing back to itself.
    yorp_header* null_block = &a->null_block;
    YORP_CHECK(a->null_block_links.prev_free_block == null_block && a->null_block_links.next_free_block == null_block,
               "the null block's links moved");
    // The checker reads the allocator without taking the lock, so no other thread may be using it
    // meanwhile.
    YORP_CHECK(a->lock == 0, "the lock is held");

    std::vector<yorp_header*> free_blocks;
    std::vector<std::pair<uintptr_t, uint64_t>> used; // body address, body size
    uint64_t free_bytes = 0;
    uint64_t pool_bytes = 0;
    for (const pool_range& pool : pools) {
        std::vector<walked_block> blocks;
        yorp_header* first = yorp_PoolFirstBlock(pool.memory);
        YORP_CHECK(yorp_VerifyBlocks(first, collect_block, &blocks) == YORP_VERIFY_OK, "broken chain in pool %p", pool.memory);
        YORP_CHECK(yorp_CountBlocks(first) == blocks.size(), "yorp_CountBlocks disagrees with the walk");
        pool_bytes += pool_body(pool.size);
        // The first block's header may begin up to 8 bytes before the pool's memory.
        uintptr_t begin = (uintptr_t)pool.memory - 8;
        uintptr_t end = (uintptr_t)pool.memory + pool.size;
        bool previous_free = false;
        for (const walked_block& b : blocks) {
            YORP_CHECK((uintptr_t)b.block >= begin && (uintptr_t)b.block + YORP_BLOCK_HEADER_SIZE + b.size <= end,
                       "block %p outside its pool", (void*)b.block);
            YORP_CHECK(b.size % 8 == 0 && b.size >= YORP_MINIMUM_BLOCK_SIZE, "bad body size %llu at %p",
                       (unsigned long long)b.size, (void*)b.block);
            // A block's flag records whether its predecessor is free. Nothing precedes the first
            // block, so there it must be clear.
            YORP_CHECK(((b.block->size & YORP_PREVIOUS_BLOCK_FREE) != 0) == previous_free, "bit 1 wrong at %p", (void*)b.block);
            if (b.is_free) {
                // Neighbouring free blocks must have been merged into one.
                YORP_CHECK(!previous_free, "two free blocks side by side at %p", (void*)b.block);
                free_blocks.push_back(b.block);
                free_bytes += b.size;
            } else {
                YORP_CHECK(b.block->allocator == a, "used block %p names another allocator", (void*)b.block);
                used.push_back({(uintptr_t)yorp_BlockBody(b.block), b.size});
            }
            previous_free = b.is_free != 0;
        }
        // With no blocks in the pool, the first header is itself the end block.
        yorp_header* end_block = blocks.empty() ? first : yorp_NextBlock(blocks.back().block);
        YORP_CHECK(yorp_BlockSize(end_block) == 0 && !yorp_BlockIsFree(end_block), "pool %p does not end in an end block", pool.memory);
        YORP_CHECK(((end_block->size & YORP_PREVIOUS_BLOCK_FREE) != 0) == previous_free, "end block's bit 1 wrong");
        YORP_CHECK((uintptr_t)end_block + YORP_BLOCK_HEADER_SIZE <= end, "end block outside pool %p", pool.memory);
    }
    // The pools may come in any order, and the binary searches below need sorted addresses.
    std::sort(free_blocks.begin(), free_blocks.end());
    std::sort(used.begin(), used.end());

    uint32_t listed = 0;
    for (uint32_t f = 0; f < YORP_FIRST_LEVEL_COUNT; ++f) {
        YORP_CHECK(((a->first_level_bitmap >> f) & 1) == (a->second_level_bitmaps[f] != 0), "first-level bit %u wrong", f);
        for (uint32_t s = 0; s < YORP_SECOND_LEVEL_COUNT; ++s) {
            yorp_header* head = a->free_lists[f][s];
            YORP_CHECK(((a->second_level_bitmaps[f] >> s) & 1) == (head != null_block), "second-level bit %u,%u wrong", f, s);
            yorp_header* expected_prev = null_block;
            for (yorp_header* b = head; b != null_block;) {
                // Membership is tested before the links are read, so a stray pointer is reported
                // and not followed.
                YORP_CHECK(std::binary_search(free_blocks.begin(), free_blocks.end(), b), "list %u,%u holds %p, not a free block", f, s, (void*)b);
                yorp_free_links* links = (yorp_free_links*)yorp_BlockBody(b);
                YORP_CHECK(links->prev_free_block == expected_prev, "back link wrong in list %u,%u", f, s);
                uint32_t bf, bs;
                // The key comes from the allocator's own callback, which need not return the body
                // size.
                size_class(a->size_callback(b), &bf, &bs);
                YORP_CHECK(bf == f && bs == s, "block %p filed in %u,%u but belongs in %u,%u", (void*)b, f, s, bf, bs);
                // Counts over all lists together, which also stops the walk if a list is circular.
                YORP_CHECK(++listed <= free_blocks.size(), "a free list loops or holds a block twice");
                expected_prev = b;
                b = links->next_free_block;
            }
        }
    }
    // Every listed block was found by the walk, so a smaller count here means a free block is
    // missing from the lists.
    YORP_CHECK(listed == free_blocks.size(), "free lists hold %u blocks, the walk found %zu", listed, free_blocks.size());
    YORP_CHECK(a->stats.free_blocks == free_blocks.size(), "free_blocks %u, walk %zu", a->stats.free_blocks, free_blocks.size());
    YORP_CHECK(a->stats.blocks_in_use == used.size(), "blocks_in_use %u, walk %zu", a->stats.blocks_in_use, used.size());
    YORP_CHECK(a->stats.free_bytes == free_bytes, "free_bytes %llu, walk %llu", (unsigned long long)a->stats.free_bytes,
               (unsigned long long)free_bytes);
    YORP_CHECK(a->stats.pool_bytes == pool_bytes, "pool_bytes %llu, pools %llu", (unsigned long long)a->stats.pool_bytes,
               (unsigned long long)pool_bytes);

    // `live` must name every allocation in the pools, since the counts have to match exactly.
    if (live) {
        YORP_CHECK(live->size() == used.size(), "%zu live allocations, %zu used blocks", live->size(), used.size());
        for (const live_block& l : *live) {
            // Pairing the address with size 0 makes the search land on that address's entry
            // whatever its size.
            auto it = std::lower_bound(used.begin(), used.end(), std::make_pair((uintptr_t)l.pointer, (uint64_t)0));
            YORP_CHECK(it != used.end() && it->first == (uintptr_t)l.pointer, "live allocation %p is not a used block", l.pointer);
            // A block may be larger than the request, but not smaller.
            YORP_CHECK(it->second >= l.size, "block %p holds %llu bytes, %llu asked", l.pointer, (unsigned long long)it->second,
                       (unsigned long long)l.size);
            YORP_CHECK((uintptr_t)l.pointer % l.alignment == 0, "block %p not aligned to %llu", l.pointer, (unsigned long long)l.alignment);
            // A negative fill means the contents are not compared.
            if (check_contents && l.fill >= 0)
                YORP_CHECK(bytes_equal(l.pointer, l.size, (uint8_t)l.fill), "contents of %p overwritten", l.pointer);
        }
    }
    return std::string();
#undef YORP_CHECK
}

// An allocator whose header and first pool share one block of the system heap.
struct arena {
    void* memory = nullptr;
    yorp_allocator* allocator = nullptr;
    std::vector<pool_range> pools;

    explicit arena(uint64_t bytes) {
        // aligned_alloc is given a multiple of its alignment, so 1000 bytes become 1008, while the
        // allocator is still told 1000.
        memory = aligned_alloc(16, (bytes + 15) & ~15ull);
        allocator = yorp_InitialiseAllocatorWithPool(memory, bytes);
        // Only a remainder big enough for a pool is recorded. A pool added later must be pushed to
        // `pools` by the test, or the totals will not match.
        if (allocator && bytes - YORP_ALLOCATOR_SIZE >= YORP_MINIMUM_POOL_SIZE)
            pools.push_back({yorp_GetPool(allocator), bytes - YORP_ALLOCATOR_SIZE});
    }
    // The allocator and its first pool lie inside this memory, so pointers into them end with the
    // arena.
    ~arena() { free(memory); }
    arena(const arena&) = delete;
    arena& operator=(const arena&) = delete;

    // `allocator` must not be null here, as the checker reads it straight away.
    std::string check(const std::vector<live_block>* live = nullptr, bool contents = false) {
        return check_allocator(allocator, pools, live, contents);
    }
};

// The body size of the block whose body starts at pointer.
inline uint64_t body_of(void* pointer) {
    // `pointer` must be the exact start of a body, because the header is located from it.
    return yorp_BlockSize(yorp_BlockHeader(pointer));
}

} // namespace test_kit

// Consistency checker for the block allocator, shared by its tests and its fuzz target: walks every
// pool block by block and every free list, and compares what it finds with a shadow model of the
// live allocations and with a saved image of the control block's fixed fields.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/allocator_shadow.h"
#include "vyrelight.h"

namespace test_kit {

// The control block's fields that no operation may change (everything but the lists, bitmaps and
// statistics), and the reserved tail word that the first pool's header overlaps.
struct control_image {
    vyr_header null_block;
    uint32_t lock;
    void* user_data;
    void* callbacks[6];
    uint64_t block_extension_size;
    uint64_t minimum_allocation_size;
    uint64_t reserved_tail;

    static control_image capture(const vyr_allocator* a) {
        control_image image;
        memset(&image, 0, sizeof(image));
        image.null_block = a->null_block;
        image.lock = a->lock;
        image.user_data = a->user_data;
        image.callbacks[0] = (void*)a->get_block_size;
        image.callbacks[1] = (void*)a->merge_next_callback;
        image.callbacks[2] = (void*)a->merge_prev_callback;
        image.callbacks[3] = (void*)a->split_callback;
        image.callbacks[4] = (void*)a->add_pool_callback;
        image.callbacks[5] = (void*)a->unable_to_reallocate_callback;
        image.block_extension_size = a->block_extension_size;
        image.minimum_allocation_size = a->minimum_allocation_size;
        image.reserved_tail = a->reserved_tail;
        return image;
    }
    bool operator==(const control_image& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};


inline void class_of(uint64_t n, uint32_t* f, uint32_t* s) {
    if (n < 64) {
        *f = 0;
        *s = (uint32_t)(n / 8);
        return;
    }
    *f = 63u - (uint32_t)__builtin_clzll(n);
    *s = (uint32_t)((n ^ (1ull << *f)) >> (*f - 5));
}

// What one walk found, for tests that look at the layout itself.
struct walk_result {
    std::vector<vyr_header*> blocks; // every block header in address order, sentinels excluded
    uint64_t free_size = 0;
    int32_t free_blocks = 0;
    int32_t used_blocks = 0;
};

// Checks everything; returns "" when consistent, else a description of the first fault found.
// `live` (optional) must list every allocation in the pools; `control` (optional) the saved image.
inline std::string check_allocator(vyr_allocator* a, const std::vector<pool_range>& pools,
                                   const std::vector<live_block>* live, const control_image* control,
                                   bool check_contents, walk_result* out = nullptr) {
    char message[256];
#define VYR_CHECK(cond, ...)                                   \
    do {                                                       \
        if (!(cond)) {                                         \
            snprintf(message, sizeof(message), __VA_ARGS__);   \
            return std::string(message);                       \
        }                                                      \
    } while (0)

    if (control) VYR_CHECK(control_image::capture(a) == *control, "control block fields changed");
    VYR_CHECK(a->null_block.prev_free_block == &a->null_block && a->null_block.next_free_block == &a->null_block,
              "null block links moved");
    VYR_CHECK(a->null_block.size == 0 && a->null_block.prev_physical_block == nullptr, "null block header written");

    // Sorted vectors rather than node containers: this runs after every step of the stress test
    // and the fuzz target, so it should allocate little.
    std::vector<vyr_header*> free_headers;
    std::vector<std::pair<uintptr_t, uint64_t>> used; // user pointer -> block size, in address order
    walk_result walk;
    uint64_t pool_total = 0;
    for (const pool_range& pool : pools) {
        char* begin = (char*)pool.memory;
        char* end = begin + pool.size;
        vyr_header* prev = nullptr;
        vyr_header* block = vyr__pool_first_block(pool.memory);
        for (;;) {
            VYR_CHECK((char*)block >= begin - 8 && (char*)block + 16 <= end, "walk left pool %p at %p", begin, (void*)block);
            if (prev) VYR_CHECK(block->prev_physical_block == prev, "previous-physical link wrong at %p", (void*)block);
            bool prev_free = prev && vyr__block_is_free(prev);
            VYR_CHECK(((block->size & VYR_PREV_FREE_BIT) != 0) == prev_free, "bit 1 wrong at %p", (void*)block);
            uint64_t size = vyr__block_size(block);
            if (size == 0) {
                VYR_CHECK(!vyr__block_is_free(block), "sentinel marked free");
                pool_total += (uint64_t)((char*)block + 16 - begin); // the pool's bytes in use: blocks + 24
                break;
            }
            VYR_CHECK(size % 8 == 0 && size >= 16, "bad block size %llu at %p", (unsigned long long)size, (void*)block);
            walk.blocks.push_back(block);
            if (vyr__block_is_free(block)) {
                VYR_CHECK(!prev_free, "two free blocks side by side at %p", (void*)block);
                free_headers.push_back(block);
                walk.free_size += size;
                walk.free_blocks++;
            } else {
                used.push_back({(uintptr_t)vyr__block_user_ptr(block), size});
                walk.used_blocks++;
            }
            prev = block;
            block = vyr__next_physical_block(block);
        }
    }

    // Blocks of one pool come in address order; pools may be listed in any order.
    std::sort(free_headers.begin(), free_headers.end());
    std::sort(used.begin(), used.end());

    // Free lists against bitmaps and the walk.
    int32_t listed = 0;
    for (uint32_t f = 0; f < VYR_FIRST_LEVEL_COUNT; ++f) {
        VYR_CHECK(((a->first_level_bitmap >> f) & 1) == (a->second_level_bitmaps[f] != 0), "first-level bit %u wrong", f);
        for (uint32_t s = 0; s < VYR_SECOND_LEVEL_COUNT; ++s) {
            vyr_header* head = a->segregated_lists[f][s];
            VYR_CHECK(((a->second_level_bitmaps[f] >> s) & 1) == (head != &a->null_block), "second-level bit %u,%u wrong", f, s);
            vyr_header* expected_prev = &a->null_block;
            for (vyr_header* b = head; b != &a->null_block; b = b->next_free_block) {
                VYR_CHECK(std::binary_search(free_headers.begin(), free_headers.end(), b), "list %u,%u holds %p, not a free block of the pools", f, s, (void*)b);
                VYR_CHECK(b->prev_free_block == expected_prev, "back link wrong in list %u,%u", f, s);
                uint32_t bf, bs;
                class_of(a->get_block_size(b), &bf, &bs);
                VYR_CHECK(bf == f && bs == s, "block %p filed in %u,%u but belongs in %u,%u", (void*)b, f, s, bf, bs);
                expected_prev = b;
                VYR_CHECK(++listed <= walk.free_blocks, "a free list loops or holds a block twice");
            }
        }
    }
    VYR_CHECK(listed == walk.free_blocks, "free lists hold %d blocks, walk found %d", listed, walk.free_blocks);
    VYR_CHECK(a->blocks_free == walk.free_blocks, "blocks_free %d, walk %d", a->blocks_free, walk.free_blocks);
    VYR_CHECK(a->blocks_in_use == walk.used_blocks, "blocks_in_use %d, walk %d", a->blocks_in_use, walk.used_blocks);
    VYR_CHECK(a->total_free_size == walk.free_size, "total_free_size %llu, walk %llu",
              (unsigned long long)a->total_free_size, (unsigned long long)walk.free_size);
    VYR_CHECK(a->total_pool_size == pool_total, "total_pool_size %llu, pools %llu",
              (unsigned long long)a->total_pool_size, (unsigned long long)pool_total);

    if (live) {
        VYR_CHECK(live->size() == used.size(), "%zu live allocations, %zu used blocks", live->size(), used.size());
        for (const live_block& l : *live) {
            auto it = std::lower_bound(used.begin(), used.end(), std::make_pair((uintptr_t)l.pointer, (uint64_t)0));
            VYR_CHECK(it != used.end() && it->first == (uintptr_t)l.pointer, "live allocation %p is not a used block", l.pointer);
            VYR_CHECK(it->second >= l.size, "block %p holds %llu bytes, %zu asked", l.pointer, (unsigned long long)it->second, l.size);
            VYR_CHECK((uintptr_t)l.pointer % l.alignment == 0, "block %p not aligned to %zu", l.pointer, l.alignment);
            if (check_contents && l.fill >= 0)
                VYR_CHECK(bytes_equal(l.pointer, l.size, (uint8_t)l.fill), "contents of %p overwritten", l.pointer);
        }
    }
    if (out) *out = std::move(walk);
    return std::string();
#undef VYR_CHECK
}

} // namespace test_kit

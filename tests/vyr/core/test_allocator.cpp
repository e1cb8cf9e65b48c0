// Block allocator: a randomized million-operation run checked against a shadow model by walking the
// pools, eight threads on one allocator, and the layout cases that the size classes, splits, merges,
// reallocation, aligned allocation, remote mode and the helpers must get exactly right.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "vyrelight.h"
#include "support/vyr/allocator_check.h"

using test_kit::check_allocator;
using test_kit::control_image;
using test_kit::live_block;
using test_kit::pool_range;

namespace {

// Steps back from the pointer a caller holds to the header that sits directly in front of it, so
// it is meant only for pointers the allocator handed out. It still finds the header after the
// block is freed, which several tests use to look at the free flag.
vyr_header* header_of(void* p) {
    return (vyr_header*)((char*)p - VYR_BLOCK_HEADER_SIZE);
}

uint64_t block_size_of(void* p) {
    return vyr__block_size(header_of(p));
}

// An allocator whose control block and pools live in memory owned by the test.
struct test_allocator {
    // Owns every buffer that take() hands out, including the one holding the control block. The
    // destructor releases them all, so memory from the stack must never be put in here.
    std::vector<void*> buffers;
    // The ranges check() walks. A pool added without add_pool() has to be pushed here by hand, as
    // the remote test does, or the walk misses it.
    std::vector<pool_range> pools;
    vyr_allocator* a = nullptr;

    // A pool_size of 0 leaves the allocator without any pool, so a test can set the extension size
    // or callbacks first and add its own pool afterwards.
    explicit test_allocator(size_t pool_size = 64 * 1024) {
        a = vyr_InitialiseAllocator(take(vyr_AllocatorSize()));
        if (pool_size) add_pool(pool_size);
    }
    ~test_allocator() {
        for (void* b : buffers) free(b);
    }
    void* take(size_t size) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 43 becomes 48, while 48 stays 48.
        void* memory = aligned_alloc(16, (size + 15) & ~(size_t)15);
        // Fills the memory with a non-zero pattern, so set-up code that counts on zeroed memory
        // does not pass by luck.
        memset(memory, 0xCD, size);
        buffers.push_back(memory);
        return memory;
    }
    void* add_pool(size_t size) {
        void* memory = take(size);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(vyr_AddPool(a, memory, size), memory);
        pools.push_back({memory, size});
        return memory;
    }
    std::string check(const std::vector<live_block>* live = nullptr, test_kit::walk_result* walk = nullptr) {
        return check_allocator(a, pools, live, nullptr, false, walk);
    }
};

// ------------------------------------------------------------------------------------------------
// Randomized run against the shadow model
// ------------------------------------------------------------------------------------------------

size_t random_size(std::mt19937_64& rng) {
    // Two draws in a thousand take this path and give a size from 256 KiB to one byte below 2 MiB.
    if (rng() % 1000 < 2) return 256 * 1024 + rng() % (2 * 1024 * 1024 - 256 * 1024); // some large
    // The number of bits is drawn first and the size second: 0 bits always gives 1, 4 bits give 1
    // to 16, and 16 bits give 1 to 65536. Small sizes therefore come up as often as large ones,
    // and 0 never does.
    uint32_t bits = (uint32_t)(rng() % 17);                                             // 1 B .. 64 KiB, log-uniform
    return 1 + rng() % (1ull << bits);
}

TEST(AllocatorStress, MillionOperationsMatchShadowModel) {
    const size_t first_size = 48u << 20, second_size = 16u << 20, guard = 64;
    const size_t first_total = vyr_AllocatorSize() + first_size;
    // The guard bytes start directly behind the memory the allocator is told about, so a write
    // past the end of the last block lands in them and shows up in the comparison after the run.
    // Only the sum is rounded up to 16; first_total itself stays exact.
    uint8_t* first = (uint8_t*)aligned_alloc(16, (first_total + guard + 15) & ~(size_t)15);
    uint8_t* second = (uint8_t*)aligned_alloc(16, second_size + guard);
    memset(first + first_total, 0xEE, guard);
    memset(second + second_size, 0xEE, guard);

    vyr_allocator* a = vyr_InitialiseAllocatorWithPool(first, first_total);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(vyr_GetPool(a), first + vyr_AllocatorSize());
    a->reserved_tail = 0x5AFE5AFE5AFE5AFEull; // the first pool's header overlaps this word: it must survive
    ASSERT_EQ(vyr_AddPool(a, second, second_size), second);
    const std::vector<pool_range> pools = {{vyr_GetPool(a), first_size}, {second, second_size}};
    // Captured only once reserved_tail is written and both pools are added. Each check in this
    // test is given this same image to compare the control block with.
    const control_image control = control_image::capture(a);

    std::mt19937_64 rng(12345);
    std::vector<live_block> live;
    const size_t alignments[] = {8, 16, 32, 64, 256, 4096};
    uint64_t operations = 0, failures = 0, moved = 0;
    // Yields 1 to 255 and never 0, so zeroed memory cannot pass for a block's contents.
    auto fill_byte = [&]() { return (int)(rng() % 255) + 1; };
    // Fills the hole with the last entry instead of shifting the rest. The order of live changes,
    // which does no harm because entries are picked at random.
    auto remove_at = [&](size_t i) {
        live[i] = live.back();
        live.pop_back();
    };

    // A million operations that succeed; refused requests are counted apart.
    for (uint64_t step = 0; operations < 1000000; ++step) {
        uint32_t r = (uint32_t)(rng() % 100);
        // With fewer than 64 live blocks the step always allocates, so the other branches never
        // meet an empty list. At 3000 live blocks a draw below 40 falls through to the
        // reallocation branch, which keeps the list from growing further.
        if (live.size() < 64 || (r < 40 && live.size() < 3000)) {
            size_t size = random_size(rng);
            size_t alignment = 8;
            void* p;
            if (rng() % 10 < 3) {
                alignment = alignments[rng() % 6];
                p = vyr_AllocateAligned(a, size, alignment);
            } else {
                p = vyr_Allocate(a, size);
            }
            if (!p) {
                failures++;
                continue;
            }
            int fill = fill_byte();
            memset(p, fill, size);
            live.push_back({p, size, alignment, fill});
        } else if (r < 60) {
            size_t i = rng() % live.size();
            live_block& l = live[i];
            // The contents are checked before the call as well, so a mismatch after it can be
            // blamed on the reallocation and not on an earlier stray write.
            ASSERT_TRUE(test_kit::bytes_equal(l.pointer, l.size, (uint8_t)l.fill)) << "before reallocate, step " << step;
            size_t size = random_size(rng);
            void* p = vyr_Reallocate(a, l.pointer, size);
            // The entry in live is left as it was: a refused reallocation must keep the old block
            // with its size and fill, and later checks still expect to find it.
            if (!p) {
                failures++;
                continue;
            }
            // Only the bytes that both sizes share are carried over: going from 100 to 40 compares
            // 40 bytes, and going from 40 to 100 also compares 40.
            ASSERT_TRUE(test_kit::bytes_equal(p, std::min(size, l.size), (uint8_t)l.fill)) << "reallocate lost data, step " << step;
            if (p != l.pointer) moved++;
            int fill = fill_byte();
            memset(p, fill, size);
            // A block that stayed in place keeps its alignment, but a moved one is only owed 8.
            // The new entry is built in full before it is assigned, so l.pointer and l.alignment
            // are still the old values here.
            l = {p, size, p == l.pointer ? l.alignment : 8, fill};
        } else if (r < 63) {
            size_t i = rng() % live.size();
            live_block& l = live[i];
            // Sizes below 16 are skipped because the next line would break on them: 15 would take
            // a remainder by 0, and 14 would wrap round to a huge unsigned number.
            if (l.size < 16) continue;
            // Gives 16 up to the full size: a 16-byte block can only yield 16, and a 100-byte
            // block yields 16 to 100. Using the full size is a valid promotion that frees nothing.
            size_t used = 16 + rng() % (l.size - 15);
            ASSERT_EQ(vyr_PromoteLinearBlock(a, l.pointer, used), l.pointer);
            // Only the size changes; the fill stays, since promotion has to leave the used bytes
            // untouched.
            l.size = used;
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(test_kit::bytes_equal(live[i].pointer, live[i].size, (uint8_t)live[i].fill)) << "before free, step " << step;
            ASSERT_TRUE(vyr_Free(a, live[i].pointer));
            remove_at(i);
        }
        operations++;
        if (step % 2048 == 0) {
            // Walking the pools is slow next to a single operation, so it is done only at
            // multiples of 2048 steps, and the last flag is set only at multiples of 65536, which
            // is every 32nd of those.
            std::string fault = check_allocator(a, pools, &live, &control, step % 65536 == 0);
            ASSERT_EQ(fault, "") << "step " << step;
        }
    }
    ASSERT_EQ(check_allocator(a, pools, &live, &control, true), "");
    for (const live_block& l : live) ASSERT_TRUE(vyr_Free(a, l.pointer));
    live.clear();
    test_kit::walk_result walk;
    // With live emptied, the model now expects no used block at all, so a block that was left
    // behind by a free shows up here.
    ASSERT_EQ(check_allocator(a, pools, &live, &control, true, &walk), "");
    EXPECT_EQ(walk.free_blocks, 2) << "each pool is one free block again";
    EXPECT_EQ(walk.used_blocks, 0);
    EXPECT_TRUE(test_kit::bytes_equal(first + first_total, guard, 0xEE));
    EXPECT_TRUE(test_kit::bytes_equal(second + second_size, guard, 0xEE));
    // The loop ends at exactly 1,000,000 operations, so the limit is 20,000 refusals.
    EXPECT_LT(failures, operations / 50) << "pools of 64 MiB should rarely be full";
    printf("%llu operations, %llu refused, %llu moved by reallocation\n", (unsigned long long)operations,
           (unsigned long long)failures, (unsigned long long)moved);
    // Makes sure the run really took the path that copies to a new block; without it, a run that
    // only resized in place would pass as well.
    EXPECT_GT(moved, 1000u);
    // The control block lies at the start of first, so neither buffer may be released before the
    // last use of the allocator.
    free(first);
    free(second);
}

TEST(AllocatorStress, EightThreadsShareOneAllocator) {
    // The pool is far larger than the load: eight threads with at most 200 blocks of at most 8192
    // bytes hold 12.5 MiB of payload, against 32 MiB here.
    test_allocator t(32u << 20);
    const int thread_count = 8;
    const int steps = 40000;
    std::vector<std::thread> threads;
    // One slot for each thread. Every thread writes only its own element, so the counters need no
    // lock, and the main thread reads them after the joins.
    std::vector<int> errors(thread_count, 0);
    for (int id = 0; id < thread_count; ++id) {
        threads.emplace_back([&, id]() {
            // Each thread has its own fixed seed, so its sequence of draws repeats from run to run
            // while the interleaving with the other threads does not.
            std::mt19937_64 rng(1000 + id);
            std::vector<live_block> live;
            // A different byte for each thread, 0x10 to 0x17, so a block handed to two threads at
            // once shows the wrong fill in one of them.
            const int fill = 0x10 + id;
            for (int step = 0; step < steps; ++step) {
                uint32_t r = (uint32_t)(rng() % 100);
                if (live.empty() || (r < 45 && live.size() < 200)) {
                    size_t size = 1 + rng() % 4096;
                    // Reuses the draw that chose the branch: of the values 0 to 44, twelve are
                    // multiples of 4 and ask for 64-byte alignment.
                    size_t alignment = (r % 4 == 0) ? 64 : 8;
                    void* p = alignment == 8 ? vyr_Allocate(t.a, size) : vyr_AllocateAligned(t.a, size, alignment);
                    // A refusal is not an error in this test; the step is simply used up.
                    if (!p) continue;
                    if ((uintptr_t)p % alignment) errors[id]++;
                    memset(p, fill, size);
                    live.push_back({p, size, alignment, fill});
                } else if (r < 65) {
                    live_block& l = live[rng() % live.size()];
                    size_t size = 1 + rng() % 8192;
                    void* p = vyr_Reallocate(t.a, l.pointer, size);
                    if (!p) continue;
                    if (!test_kit::bytes_equal(p, std::min(size, l.size), (uint8_t)fill)) errors[id]++;
                    memset(p, fill, size);
                    l = {p, size, 8, fill};
                } else {
                    size_t i = rng() % live.size();
                    if (!test_kit::bytes_equal(live[i].pointer, live[i].size, (uint8_t)fill)) errors[id]++;
                    if (!vyr_Free(t.a, live[i].pointer)) errors[id]++;
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            // What is still held has to be freed here, or the pool could not come back to a single
            // free block after the joins.
            for (const live_block& l : live) {
                if (!test_kit::bytes_equal(l.pointer, l.size, (uint8_t)fill)) errors[id]++;
                vyr_Free(t.a, l.pointer);
            }
        });
    }
    // All threads must have finished before the errors are read and the pool is walked, as the
    // walk needs a pool that nobody is changing.
    for (std::thread& th : threads) th.join();
    for (int id = 0; id < thread_count; ++id) EXPECT_EQ(errors[id], 0) << "thread " << id;
    std::vector<live_block> none;
    test_kit::walk_result walk;
    ASSERT_EQ(t.check(&none, &walk), "");
    EXPECT_EQ(walk.free_blocks, 1);
    // The lock word must read 0 once no call is running; any other value would mean that some path
    // returned without releasing it.
    EXPECT_EQ(t.a->lock, 0u);
}

// ------------------------------------------------------------------------------------------------
// Sizes, classes and the search
// ------------------------------------------------------------------------------------------------

TEST(Allocator, RequestsAreRoundedToEightWithSixteenAtLeast) {
    // Sizes below 16 are lifted to 16, larger ones go up to the next multiple of 8: 17 becomes 24,
    // 4097 becomes 4104, and 1000 is already a multiple and stays.
    struct {
        size_t request;
        uint64_t block;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 24}, {24, 24}, {100, 104}, {1000, 1000}, {4097, 4104}};
    for (const auto& c : cases) {
        // A fresh allocator for each case, so the block is cut from the untouched pool and not
        // taken whole from one that an earlier case freed.
        test_allocator t;
        void* p = vyr_Allocate(t.a, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(block_size_of(p), c.block) << "request " << c.request;
        EXPECT_EQ((uintptr_t)p % 8, 0u);
    }
}

TEST(Allocator, ExactClassHeadIsHandedOutWholeAndOnlyTheHeadIsSeen) {
    test_allocator t;
    // 1024..1055 is one second-level list (first level 10, second level 0).
    void* a = vyr_Allocate(t.a, 1032);
    // The two 16-byte blocks stay in use to keep a, b and the rest of the pool apart. Without them
    // the freed blocks would merge and the 1024 list would not hold the two sizes the test needs.
    vyr_Allocate(t.a, 16);
    void* b = vyr_Allocate(t.a, 1048);
    vyr_Allocate(t.a, 16);
    vyr_Free(t.a, b);
    vyr_Free(t.a, a); // list: a (1032) at the head, then b (1048)

    void* p = vyr_Allocate(t.a, 1024);
    EXPECT_EQ(p, a);
    EXPECT_EQ(block_size_of(p), 1032u) << "a block from its own class is never split";

    // Puts a back at the head in front of b, so the next request meets the 1032-byte block first
    // although b, with 1048 bytes, would fit.
    vyr_Free(t.a, a);
    void* q = vyr_Allocate(t.a, 1040); // head a is too small; b deeper in the list is not looked at
    EXPECT_NE(q, a);
    EXPECT_NE(q, b);
    EXPECT_EQ(block_size_of(q), 1040u) << "taken from a higher class and split exactly";
    EXPECT_EQ(t.check(), "");
}

TEST(Allocator, SplitOnlyWhenTheRemainderIsWorthABlock) {
    // A split takes 16 bytes for the new header: 96 - 56 - 16 leaves 24, 104 - 64 - 16 leaves 24,
    // and 136 - 80 - 16 leaves 40. Equality with the limit does not split, which the 96/64 and
    // 128/64 cases pin down.
    struct {
        uint64_t block;      // the pool's one free block
        uint64_t extension;  // block extension size
        size_t request;
        uint64_t kept;       // size of the block handed out
        int free_after;      // free blocks left
    } cases[] = {
        {96, 0, 56, 56, 1},    // 96 > 56 + 32: 24-byte remainder
        {96, 0, 64, 96, 0},    // 96 is not above 64 + 32: handed out whole
        {104, 0, 64, 64, 1},   // 104 > 96: remainder of 24
        {4096, 0, 1000, 1000, 1},
        {128, 16, 64, 128, 0}, // with an extension of 16: 128 - 16 is not above 64 + 16 + 32
        {136, 16, 64, 80, 1},  // 136 - 16 > 112: the block keeps 64 + 16, remainder 40
    };
    for (const auto& c : cases) {
        // Starts without a pool so that the extension size is in force before the pool's first
        // block is laid out.
        test_allocator t(0);
        vyr_SetBlockExtensionSize(t.a, c.extension);
        // Adding the overhead makes the single free block come out at exactly c.block bytes, for
        // instance a pool of 120 bytes for a block of 96.
        t.add_pool(c.block + VYR_POOL_OVERHEAD);
        void* p = vyr_Allocate(t.a, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(block_size_of(p), c.kept) << "block " << c.block << " request " << c.request;
        EXPECT_EQ(t.a->blocks_free, c.free_after);
        EXPECT_EQ(t.check(), "");
    }
}

TEST(Allocator, ThreeAdjacentFreesMergeInEveryOrder) {
    int order[3] = {0, 1, 2};
    do {
        test_allocator t;
        void* blocks[3] = {vyr_Allocate(t.a, 40), vyr_Allocate(t.a, 48), vyr_Allocate(t.a, 56)};
        // Stays in use so that the third block cannot merge with the free rest of the pool; the
        // merged block and that rest then count as two free blocks.
        void* guard = vyr_Allocate(t.a, 16);
        for (int i : order) {
            ASSERT_TRUE(vyr_Free(t.a, blocks[order[i]]));
            ASSERT_EQ(t.check(), "");
        }
        EXPECT_TRUE(vyr__block_is_free(header_of(blocks[0])));
        // The headers of the second and third block turn into payload of the first: 40 + 48 + 56 +
        // 2 * 16 = 176.
        EXPECT_EQ(block_size_of(blocks[0]), 40u + 48u + 56u + 2 * VYR_BLOCK_HEADER_SIZE);
        EXPECT_EQ(vyr__next_physical_block(header_of(blocks[0])), header_of(guard));
        EXPECT_EQ(t.a->blocks_free, 2);
        EXPECT_EQ(t.a->blocks_in_use, 1);
    } while (std::next_permutation(order, order + 3));
}

TEST(Allocator, DoubleFreeIsRefusedAndChangesNothing) {
    test_allocator t;
    void* p = vyr_Allocate(t.a, 100);
    // Separates p from the free rest of the pool, so the first free leaves a block of its own with
    // nothing merged into it.
    vyr_Allocate(t.a, 16);
    EXPECT_FALSE(vyr_Free(t.a, nullptr));
    EXPECT_TRUE(vyr_Free(t.a, p));
    // Noted after the first free, so that the refused second one can be shown to add nothing to
    // the total.
    const uint64_t free_total = t.a->total_free_size;
    EXPECT_FALSE(vyr_Free(t.a, p));
    EXPECT_EQ(t.a->total_free_size, free_total);
    EXPECT_EQ(vyr_Reallocate(t.a, p, 200), nullptr) << "a freed block is not reallocated";
    EXPECT_EQ(vyr_PromoteLinearBlock(t.a, p, 16), nullptr);
    EXPECT_EQ(t.check(), "");
}

TEST(Allocator, RefusesImpossibleRequests) {
    test_allocator t;
    EXPECT_EQ(vyr_Allocate(t.a, 1ull << 32), nullptr);
    // Rounding this value up by adding 7 would wrap past zero and end as a tiny request, so the
    // size has to be refused before any such arithmetic counts.
    EXPECT_EQ(vyr_Allocate(t.a, ~(size_t)0), nullptr);
    EXPECT_EQ(vyr_Allocate(t.a, VYR_MAXIMUM_BLOCK_SIZE), nullptr) << "fits no pool, but is a valid class";
    EXPECT_EQ(vyr_AllocateAligned(t.a, 1ull << 32, 16), nullptr);
    EXPECT_EQ(vyr_AllocateRemote(t.a, 1ull << 33), nullptr);
    // 0, 1, 2 and 4 are below the smallest alignment of 8, while 12, 24 and 48 are large enough
    // but not powers of two.
    for (size_t alignment : {0, 1, 2, 4, 12, 24, 48}) EXPECT_EQ(vyr_AllocateAligned(t.a, 32, alignment), nullptr) << alignment;
    void* p = vyr_Allocate(t.a, 64);
    memset(p, 7, 64);
    EXPECT_EQ(vyr_Reallocate(t.a, p, 1ull << 32), nullptr);
    EXPECT_EQ(vyr_Reallocate(t.a, p, 1u << 20), nullptr) << "does not fit the 64 KiB pool";
    EXPECT_TRUE(test_kit::bytes_equal(p, 64, 7)) << "a failed reallocation keeps the block";
    EXPECT_EQ(t.check(), "");
}

TEST(Allocator, PoolsAndControlBlockSetUp) {
    alignas(16) uint8_t bytes[272];
    uint8_t* memory = bytes + 16; // a pool's first header starts 8 bytes before the pool
    // The pools here are passed to vyr_AddPool directly and not through add_pool(), because the
    // memory is on the stack and the destructor would otherwise try to free it.
    test_allocator t(0);
    EXPECT_EQ(vyr_AddPool(t.a, memory, 39), nullptr) << "below 24 bytes of overhead plus a 16-byte block";
    EXPECT_EQ(vyr_AddPool(t.a, nullptr, 256), nullptr);
    EXPECT_EQ(t.a->total_pool_size, 0u);
    EXPECT_EQ(vyr_AddPool(t.a, memory, 43), memory); // 40 usable: one 16-byte block
    // The first header starts at memory - 8 and takes 16 bytes, so the first block's user memory
    // begins at memory + 8.
    EXPECT_EQ(block_size_of(memory + 8), 16u);
    EXPECT_EQ(t.a->total_pool_size, 40u);

    EXPECT_EQ(vyr_InitialiseAllocator(nullptr), nullptr);
    EXPECT_EQ(vyr_InitialiseAllocatorWithPool(nullptr, 1 << 20), nullptr);
    // Seven bytes beyond the control block are not enough for a pool, so the combined set-up must
    // fail as a whole.
    std::vector<uint8_t> small(vyr_AllocatorSize() + 7);
    EXPECT_EQ(vyr_InitialiseAllocatorWithPool(small.data(), small.size()), nullptr);

    // A minimum below 16 is raised to 16, while 64 is taken as given. The extension size further
    // down is rounded up, from 13 to 16.
    vyr_SetMinimumAllocationSize(t.a, 4);
    EXPECT_EQ(t.a->minimum_allocation_size, 16u);
    vyr_SetMinimumAllocationSize(t.a, 64);
    EXPECT_EQ(t.a->minimum_allocation_size, 64u);
    vyr_SetBlockExtensionSize(t.a, 13);
    EXPECT_EQ(t.a->block_extension_size, 16u);
}

TEST(Allocator, RemovePoolOnlyWhenNothingIsAllocated) {
    test_allocator t(0);
    void* pool = t.add_pool(4096);
    const uint64_t pool_total = t.a->total_pool_size;
    void* p = vyr_Allocate(t.a, 100);
    void* q = vyr_Allocate(t.a, 100);
    EXPECT_FALSE(vyr_RemovePool(t.a, pool));
    EXPECT_EQ(t.a->total_pool_size, pool_total);
    vyr_Free(t.a, p);
    // One block still in use is enough to refuse, even though the other has already been freed.
    EXPECT_FALSE(vyr_RemovePool(t.a, pool));
    vyr_Free(t.a, q);
    // t.pools still lists this pool after the removal, so from here on the test reads the counters
    // and the bitmap instead of walking the pools.
    EXPECT_TRUE(vyr_RemovePool(t.a, pool));
    EXPECT_EQ(t.a->total_pool_size, 0u);
    EXPECT_EQ(t.a->total_free_size, 0u);
    EXPECT_EQ(t.a->blocks_free, 0);
    EXPECT_EQ(t.a->first_level_bitmap, 0u);
    EXPECT_EQ(vyr_Allocate(t.a, 16), nullptr);
}

// ------------------------------------------------------------------------------------------------
// Reallocation
// ------------------------------------------------------------------------------------------------

struct realloc_record {
    int calls = 0;
    vyr_header* old_block = nullptr;
    vyr_header* new_block = nullptr;
    // First user byte of each block, copied during the callback. Reading them later through the
    // pointers would not do, because the old block is freed once the callback has returned.
    uint8_t old_first = 0, new_first = 0;
};

// Has the signature of unable_to_reallocate_callback and finds its record through the allocator's
// user_data.
void record_move(void* user_data, vyr_header* old_block, vyr_header* new_block) {
    realloc_record* r = (realloc_record*)user_data;
    r->calls++;
    r->old_block = old_block;
    r->new_block = new_block;
    r->old_first = *(uint8_t*)vyr__block_user_ptr(old_block);
    r->new_first = *(uint8_t*)vyr__block_user_ptr(new_block);
}

TEST(Allocator, ReallocateShrinksInPlace) {
    // The tail is cut off only if the block is larger than the new size plus 32. For 40 bytes that
    // limit is 72, so 64 and 72 keep their size, while 80 is cut to 40 and leaves 80 - 40 - 16 =
    // 24 bytes.
    struct {
        size_t first, shrink_to;
        uint64_t kept;
    } cases[] = {{1000, 100, 104}, {64, 40, 64}, {72, 40, 72}, {80, 40, 40}, {1000, 1000, 1000}};
    for (const auto& c : cases) {
        test_allocator t;
        void* p = vyr_Allocate(t.a, c.first);
        memset(p, 3, c.first);
        EXPECT_EQ(vyr_Reallocate(t.a, p, c.shrink_to), p);
        EXPECT_EQ(block_size_of(p), c.kept) << c.first << " -> " << c.shrink_to;
        EXPECT_TRUE(test_kit::bytes_equal(p, c.shrink_to, 3));
        // Holds for every case: where nothing is trimmed, the one free block is the untouched rest
        // of the pool.
        EXPECT_EQ(t.a->blocks_free, 1) << "the trimmed tail joins the free block behind it";
        std::vector<live_block> live = {{p, c.shrink_to, 8, 3}};
        EXPECT_EQ(t.check(&live), "");
    }
}

TEST(Allocator, ReallocateGrowsIntoAFreeNextBlock) {
    test_allocator t;
    void* p = vyr_Allocate(t.a, 100);
    void* q = vyr_Allocate(t.a, 200);
    // Keeps q from merging with the rest of the pool when it is freed, so there are exactly 200
    // bytes plus one header to absorb.
    void* guard = vyr_Allocate(t.a, 16);
    memset(p, 9, 100);
    vyr_Free(t.a, q);
    EXPECT_EQ(vyr_Reallocate(t.a, p, 250), p);
    EXPECT_TRUE(test_kit::bytes_equal(p, 100, 9));
    // 104 + 200 + 16 = 320 after absorbing; 320 > 256 + 32, so a 48-byte tail is split off again.
    EXPECT_EQ(block_size_of(p), 256u);
    vyr_header* tail = vyr__next_physical_block(header_of(p));
    EXPECT_TRUE(vyr__block_is_free(tail));
    EXPECT_EQ(vyr__block_size(tail), 48u);
    EXPECT_EQ(vyr__next_physical_block(tail), header_of(guard));
    // Neither block is filled with one byte throughout, since only the first 100 bytes of p were
    // written and guard was never touched, hence -1 in place of a fill.
    std::vector<live_block> live = {{p, 250, 8, -1}, {guard, 16, 8, -1}};
    EXPECT_EQ(t.check(&live), "");
}

TEST(Allocator, ReallocateMovesAndTellsTheCallback) {
    test_allocator t;
    realloc_record record;
    t.a->user_data = &record;
    t.a->unable_to_reallocate_callback = record_move;
    void* p = vyr_Allocate(t.a, 100);
    // Occupies the space directly behind p, so growing in place is impossible and the block has to
    // move.
    void* guard = vyr_Allocate(t.a, 16);
    memset(p, 0x42, 100);
    void* moved = vyr_Reallocate(t.a, p, 500);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.old_block, header_of(p));
    EXPECT_EQ(record.new_block, header_of(moved));
    EXPECT_EQ(record.old_first, 0x42) << "the callback sees the old block still intact";
    EXPECT_EQ(record.new_first, 0x42) << "and the new block already filled";
    EXPECT_TRUE(test_kit::bytes_equal(moved, 100, 0x42));
    EXPECT_TRUE(vyr__block_is_free(header_of(p)));
    std::vector<live_block> live = {{moved, 500, 8, -1}, {guard, 16, 8, -1}};
    EXPECT_EQ(t.check(&live), "");

    // A size of 0 acts as a free and returns null, and a null pointer acts as a plain allocation.
    // Neither is a move, so the callback count stays at 1.
    EXPECT_EQ(vyr_Reallocate(t.a, moved, 0), nullptr);
    EXPECT_TRUE(vyr__block_is_free(header_of(moved)));
    void* fresh = vyr_Reallocate(t.a, nullptr, 40);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(record.calls, 1);
}

// ------------------------------------------------------------------------------------------------
// Aligned allocation, promotion
// ------------------------------------------------------------------------------------------------

TEST(Allocator, AlignedAllocationLeavesAFreeGapOfAtLeast32Bytes) {
    int gaps = 0;
    for (size_t alignment : {16, 64, 4096}) {
        for (size_t offset = 0; offset < 16; ++offset) {
            test_allocator t;
            // Sizes from 16 to 136 in steps of 8 shift the start of the following block, so the
            // aligned request meets many different distances to the next aligned address.
            void* before = vyr_Allocate(t.a, 16 + offset * 8); // moves the start of the next block
            void* p = vyr_AllocateAligned(t.a, 100, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((uintptr_t)p % alignment, 0u) << alignment;
            EXPECT_GE(block_size_of(p), 100u);
            // If the block in front of p is not the one allocated before it, the allocator has put
            // a free gap block between the two.
            vyr_header* prev = header_of(p)->prev_physical_block;
            if (prev != header_of(before)) {
                gaps++;
                EXPECT_TRUE(vyr__block_is_free(prev));
                EXPECT_GE(vyr__block_size(prev) + VYR_BLOCK_HEADER_SIZE, 32u) << "gap of at least 32 bytes";
                EXPECT_EQ(prev->prev_physical_block, header_of(before));
            } else {
                // Without a gap the neighbour in front is the block still in use, so the bit that
                // marks a free predecessor must be clear.
                EXPECT_FALSE(header_of(p)->size & VYR_PREV_FREE_BIT);
            }
            memset(p, 1, 100);
            std::vector<live_block> live = {{before, 16, 8, -1}, {p, 100, alignment, 1}};
            EXPECT_EQ(t.check(&live), "");
            EXPECT_TRUE(vyr_Free(t.a, p));
            EXPECT_TRUE(vyr_Free(t.a, before));
            // Freeing both must also swallow the gap and the free rest, which leaves the pool as
            // one block.
            EXPECT_EQ(t.a->blocks_free, 1);
        }
    }
    // Out of 48 combinations more than 10 must have produced a gap, or the checks in that branch
    // would have proved little.
    EXPECT_GT(gaps, 10);
    test_allocator t;
    void* p = vyr_AllocateAligned(t.a, 20, 8);
    EXPECT_EQ(block_size_of(p), 24u) << "alignment 8 needs no gap";
}

TEST(Allocator, PromoteKeepsTheUsedBytesAndFreesTheTail) {
    test_allocator t;
    void* p = vyr_Allocate(t.a, 1000);
    memset(p, 5, 1000);
    // The 100 used bytes round up to 104, and 1000 - 104 - 16 leaves a tail of 880 bytes to give
    // back.
    EXPECT_EQ(vyr_PromoteLinearBlock(t.a, p, 100), p);
    EXPECT_EQ(block_size_of(p), 104u);
    EXPECT_TRUE(test_kit::bytes_equal(p, 100, 5));
    EXPECT_EQ(t.a->blocks_free, 1) << "the tail merged with the free block behind it";

    void* small = vyr_Allocate(t.a, 48);
    // Shuts small off from the free rest of the pool, so only its own 16 spare bytes decide
    // whether a tail can be split off.
    vyr_Allocate(t.a, 16);
    EXPECT_EQ(vyr_PromoteLinearBlock(t.a, small, 32), small);
    EXPECT_EQ(block_size_of(small), 48u) << "a 16-byte tail cannot hold a header and a block";
    EXPECT_EQ(vyr_PromoteLinearBlock(t.a, small, 8), nullptr);
    EXPECT_EQ(vyr_PromoteLinearBlock(t.a, nullptr, 32), nullptr);
    EXPECT_EQ(vyr_PromoteLinearBlock(nullptr, small, 32), nullptr);
    EXPECT_EQ(t.check(), "");
}

// ------------------------------------------------------------------------------------------------
// Remote allocators
// ------------------------------------------------------------------------------------------------

// Keeps remote offsets the way a stage does for its GPU buffer.
struct remote_host {
    // Size of the pretend remote buffer. No such buffer exists; only the numbers in the block
    // extensions are tracked.
    uint64_t buffer_size = 0;
    int splits = 0;
};

// The extension holds two words: the first is the size of the block's remote range, the second its
// offset in the remote buffer.
uint64_t* remote_words(vyr_header* block) {
    return (uint64_t*)vyr_BlockUserExtensionPtr(block);
}

// Gives the pool's first block the entire remote buffer, starting at offset 0; each later range is
// cut from this one.
void remote_add_pool(void* user_data, void* extension) {
    uint64_t* words = (uint64_t*)extension;
    words[0] = ((remote_host*)user_data)->buffer_size;
    words[1] = 0;
}

// The block keeps its offset and the front part of the range, and the remainder gets what follows:
// splitting 128 from 65536 at offset 0 leaves 65408 at offset 128. old[0] must be overwritten
// last, because the remainder's size is computed from it.
void remote_split(void* user_data, vyr_header* block, vyr_header* remainder, uint64_t remote_size) {
    ((remote_host*)user_data)->splits++;
    uint64_t* old = remote_words(block);
    uint64_t* rest = remote_words(remainder);
    rest[0] = old[0] - remote_size;
    rest[1] = old[1] + remote_size;
    old[0] = remote_size;
}

TEST(Allocator, RemoteAllocatorKeepsOffsetsContiguous) {
    remote_host host;
    host.buffer_size = 64 * 1024;
    test_allocator t(0);
    ASSERT_EQ(vyr_InitialiseAllocatorForRemote(t.a), t.a);
    // The extension size, the minimum and the callbacks are all set before the pool is sized and
    // added: the size calculation depends on the first two, and the pool's first block gets its
    // range through the callback.
    vyr_SetBlockExtensionSize(t.a, 16);
    vyr_SetMinimumAllocationSize(t.a, 64);
    t.a->user_data = &host;
    t.a->split_callback = remote_split;
    t.a->add_pool_callback = remote_add_pool;

    // The 65536 remote bytes make 1024 pieces of the 64-byte minimum; at 48 local bytes each plus
    // 16 that comes to 49168.
    const size_t local_size = vyr_CalculateRemoteBlockPoolSize(t.a, host.buffer_size);
    EXPECT_EQ(local_size, (16u + 32u) * 1024u + 16u);
    void* pool = t.take(local_size);
    ASSERT_EQ(vyr_AddRemotePool(t.a, pool, local_size), pool);
    t.pools.push_back({pool, local_size});
    EXPECT_EQ(vyr_AddRemotePool(t.a, t.take(48), 48), nullptr) << "too small to hold the first block's extension";

    // Walks the local blocks: remote ranges follow each other from 0 and cover the whole buffer.
    auto check_ranges = [&]() {
        test_kit::walk_result walk;
        std::string fault = t.check(nullptr, &walk);
        if (!fault.empty()) return fault;
        uint64_t offset = 0;
        for (vyr_header* b : walk.blocks) {
            if (remote_words(b)[1] != offset) return std::string("remote offsets not contiguous");
            offset += remote_words(b)[0];
        }
        return offset == host.buffer_size ? std::string() : std::string("remote sizes do not add up");
    };

    std::mt19937_64 rng(7);
    std::vector<std::pair<void*, uint64_t>> live;
    for (int step = 0; step < 2000; ++step) {
        if (live.empty() || rng() % 2) {
            // Multiples of 64 from 64 to 1024. As every split is then made at a multiple of 64,
            // the offsets stay multiples of 64 too, which is checked below.
            uint64_t request = 64 * (1 + rng() % 16);
            void* extension = vyr_AllocateRemote(t.a, request);
            if (!extension) continue;
            EXPECT_EQ(vyr_AllocationFromExtensionPtr(extension), (char*)extension - 16);
            uint64_t* words = (uint64_t*)extension;
            // The range may be larger than the request, because a block that is not worth
            // splitting is handed out whole.
            EXPECT_GE(words[0], request);
            EXPECT_EQ(words[1] % 64, 0u);
            live.push_back({extension, request});
        } else {
            size_t i = rng() % live.size();
            EXPECT_TRUE(vyr_FreeRemote(t.a, live[i].first));
            live[i] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(check_ranges(), "") << "step " << step;
    }
    for (auto& l : live) vyr_FreeRemote(t.a, l.first);
    ASSERT_EQ(check_ranges(), "");
    EXPECT_EQ(t.a->blocks_free, 1);
    // Once everything is freed, the merges must have added the ranges up again to the full buffer
    // at offset 0. The test sets no callback for merging, so this is left to the allocator.
    vyr_header* whole = vyr__pool_first_block(pool);
    EXPECT_EQ(remote_words(whole)[0], host.buffer_size);
    EXPECT_EQ(remote_words(whole)[1], 0u);
    EXPECT_GT(host.splits, 100);
}

// ------------------------------------------------------------------------------------------------
// Helpers: safe copies, snapshot, block report, next power, linear allocator
// ------------------------------------------------------------------------------------------------

TEST(Allocator, SafeCopiesStopAtTheBlockEnd) {
    test_allocator t;
    // A request of 24 gives a block of exactly 24 bytes, so each limit below falls on the byte: 8
    // + 16 and 20 + 4 just fit, and one more does not.
    uint8_t* p = (uint8_t*)vyr_Allocate(t.a, 24);
    uint8_t source[32] = {};
    EXPECT_TRUE(vyr_SafeMemset(p, p + 8, 0xAB, 16)) << "ends exactly at the block end";
    EXPECT_FALSE(vyr_SafeMemset(p, p + 8, 0xAB, 17));
    EXPECT_TRUE(vyr_SafeCopyBlock(p, p + 20, source, 4));
    EXPECT_FALSE(vyr_SafeCopyBlock(p, p + 20, source, 5));
    EXPECT_FALSE(vyr_SafeCopyBlock(p, p + 25, source, 0)) << "starts past the end";
    EXPECT_TRUE(vyr_SafeCopy(p, source, 24));
    EXPECT_FALSE(vyr_SafeCopy(p, source, 25));
    EXPECT_EQ(t.check(), "");
}

TEST(Allocator, SnapshotCountsBlocksButNotTheSentinel) {
    test_allocator t(4096);
    void* a = vyr_Allocate(t.a, 100);
    vyr_Allocate(t.a, 200);
    // The 200-byte block behind it is in use, so this stays a free block of its own next to the
    // rest of the pool.
    vyr_Free(t.a, a);
    vyr_memory_snapshot s;
    vyr_CreateMemorySnapshot(&s, t.pools[0].memory);
    EXPECT_EQ(s.blocks_in_use, 1u);
    EXPECT_EQ(s.used_size, 200u);
    EXPECT_EQ(s.free_blocks, 2u);
    // The rest of the pool is 4096 - 24 - 104 - 16 - 200 - 16 = 3736 bytes, which together with
    // the freed 104 makes 3840.
    EXPECT_EQ(s.free_size, 104u + (4096u - 24u - 104u - 16u - 200u - 16u));
    vyr_VerifyPool(t.a, t.pools[0].memory);
}

TEST(Allocator, BlockReportNamesObjectTags) {
    // The object tags share the low half 0x71F8 and are told apart by the high half; 0x871F8, one
    // past the last, is UNKNOWN. Without a tag, a size word of 2 gives the dummy text and 0 gives
    // UNKNOWN. The names are compared letter for letter.
    struct {
        uint32_t first_word;
        uint64_t size_word;
        const char* type;
    } cases[] = {
        {0x71F8, 64, "effect_library"}, {0x171F8, 64, "stage"}, {0x271F8, 64, "stream"},
        {0x371F8, 64, "animation_mananger"}, {0x471F8, 64, "effect_descriptor"}, {0x571F8, 64, "gpu_shapes"},
        {0x671F8, 64, "package"}, {0x771F8, 66, "effect_template"}, {0x871F8, 64, "UNKNOWN"},
        {0x2, 2, "Dummy Block In Allocator, ignore"}, {0x0, 0, "UNKNOWN"}, {0x1234, 2, "Dummy Block In Allocator, ignore"},
    };
    for (const auto& c : cases) {
        alignas(8) uint8_t memory[64] = {};
        uint8_t* block = memory + 48;
        memcpy(block, &c.first_word, 4);
        // Plain zeroed bytes stand in as the base, not an initialised allocator. The expected
        // offset of 48 is the distance from here to block.
        vyr_allocator* base = (vyr_allocator*)memory;
        testing::internal::CaptureStdout();
        vyr__print_block_info(base, block, c.size_word);
        std::string line = testing::internal::GetCapturedStdout();
        char expected[200];
        snprintf(expected, sizeof(expected), "Allocation: %p, size: %zu, offset: 48, type: %s\n", (void*)block,
                 (size_t)c.size_word, c.type);
        EXPECT_EQ(line, expected);
    }
}

TEST(Allocator, NextPower) {
    // The result is strictly greater than the input, so 8 gives 16 and not 8. For 1 << 63 the next
    // power does not fit into 64 bits and the result is 0.
    struct {
        uint64_t n, power;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {7, 8}, {8, 16}, {9, 16}, {200ull << 20, 256ull << 20},
                 {(128ull << 20) + 40, 256ull << 20}, {1ull << 40, 1ull << 41}, {1ull << 62, 1ull << 63}, {1ull << 63, 0}};
    for (const auto& c : cases) EXPECT_EQ(vyrGetNextPower(c.n), c.power) << c.n;
}

TEST(Allocator, LinearAllocatorChain) {
    alignas(8) uint8_t first_data[64], second_data[64];
    vyr_linear_allocator first, second;
    // 16 bytes are too few, and the refused call must leave data null.
    EXPECT_FALSE(vyr_InitialiseLinearAllocator(&first, first_data, 16));
    EXPECT_EQ(first.data, nullptr);
    EXPECT_FALSE(vyr_InitialiseLinearAllocator(&first, nullptr, 64));
    ASSERT_TRUE(vyr_InitialiseLinearAllocator(&first, first_data, 64));
    ASSERT_TRUE(vyr_InitialiseLinearAllocator(&second, second_data, 64));
    vyr_AddNextLinearAllocator(&first, &second);
    EXPECT_EQ(vyr_GetLinearAllocatorCapacity(&first), 128u);

    EXPECT_EQ(vyr_LinearAllocation(&first, 3), first_data);
    // The first 3 bytes leave the offset at 3, which is rounded up to 8 for this request; 8 more
    // bytes bring the marker to 16.
    EXPECT_EQ(vyr_LinearAllocation(&first, 8), first_data + 8) << "8-byte aligned";
    EXPECT_EQ(vyr_GetMarker(&first), 16u);
    EXPECT_EQ(vyr_LinearAllocation(&first, 48), first_data + 16) << "exactly fills the first block";
    EXPECT_EQ(vyr_LinearAllocation(&first, 40), second_data) << "moves on to the next block";
    // The first block is full and the second has 64 - 40 = 24 bytes left, so 40 fit nowhere.
    EXPECT_EQ(vyr_LinearAllocation(&first, 40), nullptr) << "the whole chain is full";
    vyr_ResetToMarker(&first, 16);
    EXPECT_EQ(vyr_LinearAllocation(&first, 8), first_data + 16);
    // Called on the first allocator alone, this has to rewind the second one in the chain as well.
    vyr_ResetLinearAllocator(&first);
    EXPECT_EQ(first.current_offset, 0u);
    EXPECT_EQ(second.current_offset, 0u);
    vyr_SetLinearAllocatorUserData(&first, &second);
    EXPECT_EQ(first.user_data, &second);
}

} // namespace

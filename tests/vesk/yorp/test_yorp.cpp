// The yorp block allocator's edge cases: rounding, pool layout, merges in every order, the
// exact-class shortcut, reallocation (trim, grow in place, move), aligned requests with a front
// gap, removing pools, promotion, safe copies and walks; and the faults mended in it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

using test_kit::arena;
using test_kit::body_of;

namespace {

// Drives the block allocator through small pools and compares body sizes, neighbouring blocks and
// statistics with figures worked out by hand. Each block has a 24-byte header and a body that is a
// multiple of eight and at least 16 bytes, and most expected numbers follow from that. A typical
// test allocates a block, places a guard after it so that it cannot merge with the pool's free
// rest, changes the block and then lets the checker go over the whole pool. The checker returns an
// empty string when it has nothing to report.
constexpr uint64_t kArena = 256 * 1024;

// The block lying directly behind a body in memory, free or in use. This is where a split-off tail
// has to appear.
yorp_header* next_of(void* pointer) {
    return yorp_NextBlock(yorp_BlockHeader(pointer));
}

TEST(YorpAllocate, RoundsRequestsToEightWithASixteenByteMinimum) {
    struct Case {
        uint64_t request, body;
    } cases[] = {{0, 16}, {1, 16}, {8, 16}, {16, 16}, {17, 24}, {24, 24}, {100, 104}, {4095, 4096}};
    arena pool(kArena);
    for (const Case& c : cases) {
        void* p = yorp_Allocate(pool.allocator, c.request);
        ASSERT_NE(p, nullptr) << c.request;
        // A request is rounded up to a multiple of eight and then raised to 16 if needed: 17
        // becomes 24, 100 becomes 104, and both 0 and 1 become 16. A request of 0 still yields a
        // block of its own.
        EXPECT_EQ(body_of(p), c.body) << c.request;
        EXPECT_EQ((uintptr_t)p % 8, 0u);
    }
    EXPECT_EQ(pool.check(), "");
}

TEST(YorpPools, FirstBlockIsThePoolLessFortyRoundedDownToEight) {
    struct Case {
        uint64_t pool, body; // body 0: the pool is refused
    } cases[] = {{40, 0}, {55, 0}, {56, 16}, {63, 16}, {64, 24}, {100, 56}, {1000, 960}, {4097, 4056}};
    for (const Case& c : cases) {
        alignas(16) static uint8_t header[YORP_ALLOCATOR_SIZE];
        // The static header is initialised anew for each case, so the statistics start from zero
        // and nothing refers to the memory freed by the previous case.
        yorp_allocator* a = yorp_InitialiseAllocator(header);
        // Exactly the pool's bytes (plus the 8 before it that its first header starts on), so the
        // address sanitizer sees any write past the range.
        uint8_t* memory = (uint8_t*)malloc(c.pool + 8);
        void* added = yorp_AddPool(a, memory + 8, c.pool);
        // The body is the pool less 40, rounded down to eight. 63 leaves 23 and so 16, the
        // smallest body; 55 leaves 15 and so 8, which is too small, and the pool is refused with
        // the statistics untouched.
        if (c.body == 0) {
            EXPECT_EQ(added, nullptr) << c.pool;
            EXPECT_EQ(a->stats.pool_bytes, 0u);
        } else {
            ASSERT_EQ(added, memory + 8) << c.pool;
            EXPECT_EQ(a->stats.pool_bytes, c.body);
            EXPECT_EQ(a->stats.free_bytes, c.body);
            EXPECT_EQ(yorp_BlockSize(yorp_PoolFirstBlock(memory + 8)), c.body);
            EXPECT_EQ(test_kit::check_allocator(a, {{memory + 8, c.pool}}), "");
        }
        free(memory);
    }
}

TEST(YorpPools, InitialisingWithAPoolNeedsTheHeaderPlusEightBytes) {
    EXPECT_EQ(yorp_InitialiseAllocatorWithPool(nullptr, 1 << 20), nullptr);
    // One byte less than the 8,488-byte allocator plus eight, so the call must return null.
    void* short_block = malloc(8495);
    EXPECT_EQ(yorp_InitialiseAllocatorWithPool(short_block, 8495), nullptr);
    free(short_block);

    // 8,496 bytes make an allocator whose eight-byte rest cannot hold a block: it is not laid out
    // (which would write past the range) and every request fails.
    void* exact = malloc(8496);
    yorp_allocator* a = yorp_InitialiseAllocatorWithPool(exact, 8496);
    ASSERT_EQ(a, exact);
    EXPECT_EQ(yorp_AllocatorSize(), 8488u);
    EXPECT_EQ(yorp_GetPool(a), (char*)exact + 8488);
    EXPECT_EQ(yorp_Allocate(a, 1), nullptr);
    EXPECT_EQ(a->stats.pool_bytes, 0u);
    free(exact);
}

TEST(YorpFree, MergesNeighboursInEveryOrder) {
    const uint64_t sizes[3] = {64, 96, 128};
    int order[3] = {0, 1, 2};
    // Runs all six orders in which three blocks can be freed, so each block gets to be first,
    // middle and last. The array has to start sorted for next_permutation to reach every order.
    do {
        arena pool(kArena);
        void* blocks[3];
        for (int i = 0; i < 3; ++i) blocks[i] = yorp_Allocate(pool.allocator, sizes[i]);
        void* guard = yorp_Allocate(pool.allocator, 32); // keeps the three apart from the pool's free rest
        ASSERT_NE(guard, nullptr);
        for (int step = 0; step < 3; ++step) {
            int which = order[step];
            // A copy and not a reference, because the free changes the statistics in place.
            yorp_allocator_stats before = pool.allocator->stats;
            ASSERT_EQ(yorp_Free(pool.allocator, blocks[which]), 1);
            ASSERT_EQ(pool.check(), "") << "order " << order[0] << order[1] << order[2] << " step " << step;
            EXPECT_EQ(pool.allocator->stats.blocks_in_use, before.blocks_in_use - 1);
            // With the outer two already free, the free list holds them and the pool's rest, three
            // blocks. Freeing the middle one adds a block and absorbs two neighbours, which leaves
            // two.
            if (step == 2 && which == 1) {
                // Freed between two free blocks: one free block where there were two.
                EXPECT_EQ(pool.allocator->stats.free_blocks, before.free_blocks - 1);
            }
        }
        yorp_header* merged = yorp_BlockHeader(blocks[0]);
        EXPECT_TRUE(yorp_BlockIsFree(merged));
        // Merging three blocks turns the second and third headers into body bytes: 64 + 96 + 128 +
        // 2 * 24 = 336.
        EXPECT_EQ(yorp_BlockSize(merged), 64u + 96 + 128 + 2 * YORP_BLOCK_HEADER_SIZE);
        EXPECT_EQ(yorp_NextBlock(merged), yorp_BlockHeader(guard));
        EXPECT_EQ(pool.allocator->stats.free_blocks, 2u); // the merged block and the pool's rest
    } while (std::next_permutation(order, order + 3));
}

TEST(YorpAllocate, TakesTheHeadOfItsOwnClassWholeWhenItIsLargeEnough) {
    arena pool(1 << 20);
    // A free block of 67,000 bytes alone in class [65,536, 67,584).
    void* lone = yorp_Allocate(pool.allocator, 67000);
    // Without this block the freed one would merge with the pool's rest and no longer be alone in
    // its class.
    void* guard = yorp_Allocate(pool.allocator, 16);
    ASSERT_NE(guard, nullptr);
    yorp_Free(pool.allocator, lone);

    void* taken = yorp_Allocate(pool.allocator, 65600);
    EXPECT_EQ(taken, lone);
    EXPECT_EQ(body_of(taken), 67000u); // not split, though 1,400 bytes are spare
    EXPECT_EQ(pool.check(), "");

    // A head below the request is passed over: a larger class is split instead.
    yorp_Free(pool.allocator, taken);
    // 67,008 falls in the same class as the free 67,000-byte block but is eight bytes larger.
    // Being in the right class is therefore not enough; the size of the head has to be compared as
    // well.
    void* other = yorp_Allocate(pool.allocator, 67008);
    EXPECT_NE(other, lone);
    EXPECT_EQ(body_of(other), 67008u);
    EXPECT_EQ(pool.check(), "");
}

TEST(YorpReallocate, ShrinkingSplitsTheTailOnlyWhenItLeavesTwentyFourBytes) {
    struct Case {
        uint64_t size, body, tail; // tail 0: nothing split off
    } cases[] = {{200, 200, 0}, {160, 200, 0}, {153, 200, 0}, {152, 152, 24}, {100, 104, 72}, {1, 16, 160}};
    for (const Case& c : cases) {
        arena pool(kArena);
        void* p = yorp_Allocate(pool.allocator, 200);
        void* guard = yorp_Allocate(pool.allocator, 16);
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(yorp_Reallocate(pool.allocator, p, c.size), p) << c.size;
        // The tail is what remains after the rounded size and a new 24-byte header. From 200
        // bytes, 152 leaves 24 and is split; 153 rounds up to 160, which would leave only 16, so
        // the block keeps all 200 bytes. A caller may thus hold more than it asked for.
        EXPECT_EQ(body_of(p), c.body) << c.size;
        yorp_header* after = next_of(p);
        if (c.tail) {
            EXPECT_TRUE(yorp_BlockIsFree(after)) << c.size;
            EXPECT_EQ(yorp_BlockSize(after), c.tail) << c.size;
        } else {
            EXPECT_EQ(after, yorp_BlockHeader(guard)) << c.size;
        }
        EXPECT_EQ(pool.check(), "") << c.size;
    }
}

TEST(YorpReallocate, GrowsIntoAFreeNeighbourOrMovesWithItsContents) {
    arena pool(kArena);
    std::vector<test_kit::live_block> live;
    uint8_t* p = (uint8_t*)yorp_Allocate(pool.allocator, 100);
    void* neighbour = yorp_Allocate(pool.allocator, 200);
    void* guard = yorp_Allocate(pool.allocator, 16);
    memset(p, 0xAB, 100);
    yorp_Free(pool.allocator, neighbour);

    // In place: 104 + 200 + 24 bytes after the merge, trimmed back to 256 with a 48-byte tail.
    EXPECT_EQ(yorp_Reallocate(pool.allocator, p, 250), p);
    EXPECT_EQ(body_of(p), 256u);
    EXPECT_EQ(yorp_BlockSize(next_of(p)), 48u);
    EXPECT_TRUE(test_kit::bytes_equal(p, 100, 0xAB));
    live = {{p, 250, 8, -1}, {guard, 16, 8, -1}};
    EXPECT_EQ(pool.check(&live), "");

    // Moved: the guard blocks growth, so the contents go to a new block and the old one is freed.
    memset(p, 0xCD, 250);
    uint8_t* moved = (uint8_t*)yorp_Reallocate(pool.allocator, p, 5000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_TRUE(test_kit::bytes_equal(moved, 250, 0xCD));
    live = {{moved, 5000, 8, -1}, {guard, 16, 8, -1}};
    EXPECT_EQ(pool.check(&live), "");

    // Too large: null, and the block stays as it was.
    EXPECT_EQ(yorp_Reallocate(pool.allocator, moved, 10 << 20), nullptr);
    EXPECT_TRUE(test_kit::bytes_equal(moved, 250, 0xCD));
    EXPECT_EQ(pool.check(&live), "");

    // Size 0 frees; a null pointer allocates.
    EXPECT_EQ(yorp_Reallocate(pool.allocator, moved, 0), nullptr);
    void* fresh = yorp_Reallocate(pool.allocator, nullptr, 17);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(body_of(fresh), 24u);
    live = {{fresh, 17, 8, -1}, {guard, 16, 8, -1}};
    EXPECT_EQ(pool.check(&live), "");
}

TEST(YorpAllocateAligned, MeetsTheAlignmentAndFilesAFrontGapOfFortyBytesOrMore) {
    const uint64_t alignments[] = {8, 16, 32, 64, 256, 4096};
    for (uint64_t alignment : alignments) {
        for (int shift = 0; shift < 4; ++shift) {
            arena pool(kArena);
            std::vector<test_kit::live_block> live;
            // Each small block takes 40 bytes with its header, so the aligned request starts from
            // a different offset for every shift and meets gaps of different widths.
            for (int i = 0; i < shift; ++i) live.push_back({yorp_Allocate(pool.allocator, 16), 16, 8, -1});
            void* p = yorp_AllocateAligned(pool.allocator, 100, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((uintptr_t)p % alignment, 0u) << alignment;
            EXPECT_GE(body_of(p), 100u);
            yorp_header* header = yorp_BlockHeader(p);
            // The flag is kept in the header's size field and says whether the block before this
            // one is free. A gap in front needs 24 bytes for a header and 16 for the smallest
            // body, hence the 40.
            if (header->size & YORP_PREVIOUS_BLOCK_FREE) {
                // The gap (its header included) is at least 40 bytes and stands as a free block.
                EXPECT_GE(yorp_BlockSize(header->prev_physical_block), YORP_MINIMUM_BLOCK_SIZE);
            }
            live.push_back({p, 100, alignment, -1});
            EXPECT_EQ(pool.check(&live), "") << alignment << " shift " << shift;
        }
    }
}

TEST(YorpPools, APoolCanBeRemovedOnlyWhileItIsOneFreeBlock) {
    alignas(16) static uint8_t header[YORP_ALLOCATOR_SIZE];
    alignas(16) static uint8_t memory[4096 + 8];
    yorp_allocator* a = yorp_InitialiseAllocator(header);
    void* pool = memory + 8;
    ASSERT_EQ(yorp_AddPool(a, pool, 4096), pool);
    // Removal succeeds only when the pool is a single free block. It also takes that block off the
    // free lists, so the next allocation finds nothing.
    EXPECT_EQ(yorp_RemovePool(a, pool), 1);
    EXPECT_EQ(a->stats.pool_bytes, 0u); // the allocator no longer counts memory it gave back
    EXPECT_EQ(a->stats.free_blocks, 0u);
    EXPECT_EQ(yorp_Allocate(a, 16), nullptr);

    ASSERT_EQ(yorp_AddPool(a, pool, 4096), pool);
    void* p = yorp_Allocate(a, 16);
    // One 16-byte block in use is enough to refuse the removal, and the checker confirms that the
    // refusal left the pool as it was.
    EXPECT_EQ(yorp_RemovePool(a, pool), 0);
    EXPECT_EQ(test_kit::check_allocator(a, {{pool, 4096}}), "");
    yorp_Free(a, p);
    // Freeing the last block merges it with the rest, which makes the pool removable again without
    // further steps.
    EXPECT_EQ(yorp_RemovePool(a, pool), 1);
    EXPECT_EQ(a->stats.pool_bytes, 0u);
}

void count_block(yorp_header*, uint64_t, int, void* user, int number) {
    EXPECT_EQ(number, 0);
    // The walk hands the user pointer through untouched, and here it is a counter that the test
    // reads afterwards.
    ++*(int*)user;
}

TEST(YorpWalks, VerifyBlocksVisitsEachBlockAndFindsABrokenChain) {
    arena pool(kArena);
    void* a = yorp_Allocate(pool.allocator, 100);
    void* b = yorp_Allocate(pool.allocator, 100);
    yorp_Allocate(pool.allocator, 100);
    yorp_Free(pool.allocator, a);
    yorp_header* first = yorp_PoolFirstBlock(yorp_GetPool(pool.allocator));
    int visits = 0;
    EXPECT_EQ(yorp_VerifyBlocks(first, count_block, &visits), YORP_VERIFY_OK);
    EXPECT_EQ(visits, 4); // three blocks and the pool's free rest
    EXPECT_EQ(yorp_CountBlocks(first), 4u);
    yorp_VerifyPool(pool.allocator, yorp_GetPool(pool.allocator));

    yorp_header* broken = yorp_BlockHeader(b);
    yorp_header* saved = broken->prev_physical_block;
    // Pointing the block at itself breaks the rule that each block's back link names the block
    // before it. The link must be put back before the pool is used again, because the snapshot
    // below walks the same blocks.
    broken->prev_physical_block = broken;
    EXPECT_EQ(yorp_VerifyBlocks(first, nullptr, nullptr), YORP_VERIFY_BROKEN_CHAIN);
    broken->prev_physical_block = saved;

    yorp_memory_snapshot snapshot = yorp_CreateMemorySnapshot(yorp_GetPool(pool.allocator));
    EXPECT_EQ(snapshot.used_blocks, 2u);
    // The freed first block and the pool's rest stay apart because two used blocks lie between
    // them. Those two hold 104 bytes each, which makes the 208.
    EXPECT_EQ(snapshot.free_blocks, 2u);
    EXPECT_EQ(snapshot.used_bytes, 208u);
    EXPECT_EQ(snapshot.free_bytes, pool.allocator->stats.free_bytes);
}

TEST(YorpPromote, KeepsTheFrontAndFreesATailOfAtLeastTheMinimum) {
    struct Case {
        uint64_t minimum, length, body, tail; // tail 0: unchanged
    } cases[] = {
        {16, 960, 960, 16}, {16, 968, 1000, 0}, {16, 961, 1000, 0}, {64, 896, 896, 80},
        {64, 920, 1000, 0}, {16, 2000, 1000, 0}, {16, 16, 16, 960},
    };
    for (const Case& c : cases) {
        arena pool(kArena);
        // The minimum decides whether a tail is worth splitting off. With 64, a length of 920
        // leaves 1000 - 920 - 24 = 56 bytes, too few, so all 1000 are kept; 896 leaves 80 and is
        // split. With 16, a length of 968 leaves only 8 and changes nothing.
        yorp_SetMinimumAllocationSize(pool.allocator, c.minimum);
        void* p = yorp_Allocate(pool.allocator, 1000);
        void* guard = yorp_Allocate(pool.allocator, 16);
        ASSERT_NE(guard, nullptr);
        // A length past the end of the body, such as 2000, still returns the block unchanged and
        // is not an error.
        EXPECT_EQ(yorp_PromoteLinearBlock(pool.allocator, p, c.length), p) << c.length;
        EXPECT_EQ(body_of(p), c.body) << c.length;
        if (c.tail) {
            EXPECT_TRUE(yorp_BlockIsFree(next_of(p)));
            EXPECT_EQ(yorp_BlockSize(next_of(p)), c.tail);
        }
        EXPECT_EQ(pool.check(), "") << c.length;
    }
    arena pool(kArena);
    void* p = yorp_Allocate(pool.allocator, 100);
    yorp_Allocate(pool.allocator, 16);
    // These return null instead of an unchanged block: a length under 16 bytes, a missing block or
    // allocator and, further down, a block that was already freed.
    EXPECT_EQ(yorp_PromoteLinearBlock(pool.allocator, p, 15), nullptr);
    EXPECT_EQ(yorp_PromoteLinearBlock(pool.allocator, nullptr, 64), nullptr);
    EXPECT_EQ(yorp_PromoteLinearBlock(nullptr, p, 64), nullptr);
    yorp_Free(pool.allocator, p);
    EXPECT_EQ(yorp_PromoteLinearBlock(pool.allocator, p, 64), nullptr);
}

TEST(YorpSafeCopy, CopiesOnlyWithinTheBody) {
    arena pool(kArena);
    uint8_t source[64];
    memset(source, 7, sizeof(source));
    uint8_t* p = (uint8_t*)yorp_Allocate(pool.allocator, 32);
    EXPECT_EQ(yorp_SafeCopy(p, source, 32), 1);
    EXPECT_EQ(yorp_SafeCopy(p, source, 33), 0);
    // The limit is measured from the destination to the end of the body. From offset 16 of 32
    // bytes, 16 still fit and 17 do not.
    EXPECT_EQ(yorp_SafeCopyBlock(p, p + 16, source, 16), 1);
    EXPECT_EQ(yorp_SafeCopyBlock(p, p + 16, source, 17), 0);
    EXPECT_EQ(yorp_SafeCopyBlock(p, p - 1, source, 1), 0);
    // The end of the body is a valid destination for zero bytes, while an address before the body
    // is refused whatever the length.
    EXPECT_EQ(yorp_SafeCopyBlock(p, p + 32, source, 0), 1);
    EXPECT_EQ(pool.check(), "");
}

// ------------------------------------------------------------------------------------------------
// Faults mended
// ------------------------------------------------------------------------------------------------

void* shrink_by_reallocating(yorp_allocator* allocator, void* pointer, uint64_t size) {
    return yorp_Reallocate(allocator, pointer, size);
}

TEST(YorpFaults, AFreedTailMergesWithAFreeSuccessor) {
    // Both ways of shrinking split off a tail, so both must merge it with a free block behind it.
    // Otherwise two free blocks would lie side by side.
    void* (*shrinks[])(yorp_allocator*, void*, uint64_t) = {shrink_by_reallocating, yorp_PromoteLinearBlock};
    for (auto shrink : shrinks) {
        arena pool(kArena);
        void* p = yorp_Allocate(pool.allocator, 1000);
        void* neighbour = yorp_Allocate(pool.allocator, 200);
        void* guard = yorp_Allocate(pool.allocator, 16);
        yorp_Free(pool.allocator, neighbour);
        ASSERT_EQ(shrink(pool.allocator, p, 100), p);
        // One free block: the 872-byte tail, the neighbour's header and its 200 bytes.
        EXPECT_EQ(yorp_BlockSize(next_of(p)), 872u + 24 + 200);
        EXPECT_EQ(yorp_NextBlock(next_of(p)), yorp_BlockHeader(guard));
        EXPECT_EQ(pool.check(), "");
        // With nothing allocated the pool is one free block again, so it can be removed.
        yorp_Free(pool.allocator, p);
        yorp_Free(pool.allocator, guard);
        EXPECT_EQ(yorp_RemovePool(pool.allocator, yorp_GetPool(pool.allocator)), 1);
    }
}

TEST(YorpFaults, ASecondFreeOfABlockIsRefused) {
    arena pool(kArena);
    void* a = yorp_Allocate(pool.allocator, 64);
    void* b = yorp_Allocate(pool.allocator, 64);
    void* c = yorp_Allocate(pool.allocator, 64);
    yorp_Allocate(pool.allocator, 64);
    EXPECT_EQ(yorp_Free(pool.allocator, b), 1);
    EXPECT_EQ(yorp_Free(pool.allocator, b), 0); // still a free block of its own
    EXPECT_EQ(pool.check(), "");
    EXPECT_EQ(yorp_Free(pool.allocator, c), 1); // merges into b
    // A block that has been merged away no longer has a live header, so the refusal has to work
    // from what is still written in the old one.
    EXPECT_EQ(yorp_Free(pool.allocator, c), 0); // its header now lies inside b
    EXPECT_EQ(yorp_Free(pool.allocator, a), 1); // b merges into a
    EXPECT_EQ(yorp_Free(pool.allocator, b), 0);
    EXPECT_EQ(yorp_Reallocate(pool.allocator, c, 100), nullptr);
    EXPECT_EQ(yorp_Free(pool.allocator, nullptr), 0);
    EXPECT_EQ(pool.check(), "");
}

TEST(YorpFaults, RequestsBeyondTheClassTableAreRefused) {
    arena pool(kArena);
    void* p = yorp_Allocate(pool.allocator, 64);
    memset(p, 0x5A, 64);
    // The sizes cover the first value past the limit and those that arithmetic could turn into
    // small ones: cut to 32 bits, 2^32 + 8 would read as 8, and rounding UINT64_MAX up to eight
    // would wrap to 0.
    const uint64_t huge[] = {YORP_MAXIMUM_BLOCK_SIZE + 1, 1ull << 32, (1ull << 32) + 8, UINT64_MAX};
    for (uint64_t size : huge) {
        EXPECT_EQ(yorp_Allocate(pool.allocator, size), nullptr);
        EXPECT_EQ(yorp_AllocateAligned(pool.allocator, size, 16), nullptr);
        EXPECT_EQ(yorp_AllocateAligned(pool.allocator, size, 8), nullptr);
        EXPECT_EQ(yorp_Reallocate(pool.allocator, p, size), nullptr);
        // Promotion treats a length beyond the body as nothing to trim and returns the block,
        // while reallocation with the same size returns null. Neither may alter the block, as the
        // size and content checks below confirm.
        EXPECT_EQ(yorp_PromoteLinearBlock(pool.allocator, p, size), p);
    }
    // A power of two, but far too large for any pool to meet, so it must be refused and not
    // overflow the address arithmetic.
    EXPECT_EQ(yorp_AllocateAligned(pool.allocator, 64, 1ull << 63), nullptr);
    EXPECT_EQ(yorp_AllocateAligned(pool.allocator, 64, 0), nullptr);
    EXPECT_EQ(yorp_AllocateAligned(pool.allocator, 64, 24), nullptr); // not a power of two
    EXPECT_EQ(body_of(p), 64u);
    EXPECT_TRUE(test_kit::bytes_equal(p, 64, 0x5A));
    std::vector<test_kit::live_block> live = {{p, 64, 8, 0x5A}};
    EXPECT_EQ(pool.check(&live, true), "");
}

TEST(YorpFaults, AMinimumThatIsNoMultipleOfEightKeepsBodiesAligned) {
    arena pool(kArena);
    yorp_SetMinimumAllocationSize(pool.allocator, 20);
    // The minimum is stored just as it was given. Rounding happens where a body is sized, so the
    // 8-byte request ends at 24, the next multiple of eight above 20.
    EXPECT_EQ(pool.allocator->minimum_allocation_size, 20u);
    void* p = yorp_Allocate(pool.allocator, 200);
    ASSERT_EQ(yorp_Reallocate(pool.allocator, p, 8), p);
    EXPECT_EQ(body_of(p), 24u);
    // The aligned path is tried both with the ordinary alignment of eight and with 64, because the
    // minimum has to be rounded in either case.
    void* q = yorp_AllocateAligned(pool.allocator, 4, 8);
    EXPECT_EQ(body_of(q) % 8, 0u);
    void* r = yorp_AllocateAligned(pool.allocator, 4, 64);
    EXPECT_EQ(body_of(r) % 8, 0u);
    EXPECT_EQ(pool.check(), "");
}

} // namespace

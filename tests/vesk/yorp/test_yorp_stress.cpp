// yorp under load: a long randomized run (allocate, aligned allocate, free, reallocate, promote and
// refused double frees) against a shadow model of the live blocks, walked and checked after every
// batch; and four threads allocating and freeing from one allocator under its spin lock.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <thread>
#include <vector>

#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

namespace {

// The sanitizer builds run a tenth of the work: each operation costs them many times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kOperations = 100000;
constexpr uint32_t kThreadOperations = 20000;
#else
constexpr uint32_t kOperations = 1000000;
constexpr uint32_t kThreadOperations = 200000;
#endif
constexpr uint32_t kBatch = 1000;
constexpr uint32_t kThreads = 4;

using test_kit::live_block;

// Mostly small requests, some medium, a few up to 64 KiB.
uint64_t random_size(std::mt19937_64& rng) {
    uint32_t pick = (uint32_t)(rng() % 100);
    if (pick < 80) return rng() % 513;
    if (pick < 98) return 512 + rng() % (8192 - 512);
    return 8192 + rng() % (65536 - 8192);
}

struct shadow_run {
    test_kit::arena pool{4 << 20};
    void* second_pool = nullptr;
    std::vector<live_block> live;
    std::mt19937_64 rng{0x5EED};
    uint32_t fills = 0;

    shadow_run() {
        second_pool = malloc((1 << 20) + 8);
        void* pool_memory = (char*)second_pool + 8;
        yorp_AddPool(pool.allocator, pool_memory, 1 << 20);
        pool.pools.push_back({pool_memory, 1 << 20});
    }
    ~shadow_run() { free(second_pool); }

    int next_fill() { return (int)(++fills & 0xFF); }

    void add(void* pointer, uint64_t size, uint64_t alignment) {
        int fill = next_fill();
        memset(pointer, fill, size);
        live.push_back({pointer, size, alignment, fill});
    }

    // Removes a random live block from the model after checking its contents.
    live_block take(size_t index) {
        live_block block = live[index];
        EXPECT_TRUE(test_kit::bytes_equal(block.pointer, block.size, (uint8_t)block.fill)) << block.pointer;
        live[index] = live.back();
        live.pop_back();
        return block;
    }

    void step(uint32_t target_live) {
        // Allocations take half the picks while the model is below its target, a fifth above it.
        uint32_t pick = (uint32_t)(rng() % 100);
        bool grow = live.size() < target_live;
        uint32_t plain_end = grow ? 40 : 15;
        uint32_t aligned_end = grow ? 50 : 20;
        if (live.empty() || pick < plain_end) {
            uint64_t size = random_size(rng);
            void* p = yorp_Allocate(pool.allocator, size);
            if (p) add(p, size, 8);
            return;
        }
        if (pick < aligned_end) {
            uint64_t alignment = 16ull << (rng() % 9);
            uint64_t size = random_size(rng);
            void* p = yorp_AllocateAligned(pool.allocator, size, alignment);
            if (p) add(p, size, alignment);
            return;
        }
        size_t index = rng() % live.size();
        if (pick < 80) {
            live_block block = take(index);
            ASSERT_EQ(yorp_Free(pool.allocator, block.pointer), 1);
        } else if (pick < 93) {
            uint64_t size = random_size(rng);
            if (size == 0) { // frees the block
                ASSERT_EQ(yorp_Reallocate(pool.allocator, take(index).pointer, 0), nullptr);
                return;
            }
            live_block block = live[index];
            void* p = yorp_Reallocate(pool.allocator, block.pointer, size);
            if (!p) return; // no room: the block stays as it was
            uint64_t kept = block.size < size ? block.size : size;
            ASSERT_TRUE(test_kit::bytes_equal(p, kept, (uint8_t)block.fill)) << "reallocation lost contents";
            take_without_check(index);
            add(p, size, 8);
        } else if (pick < 97) {
            live_block& block = live[index];
            uint64_t length = 16 + rng() % (block.size + 16);
            ASSERT_EQ(yorp_PromoteLinearBlock(pool.allocator, block.pointer, length), block.pointer);
            if (length < block.size) block.size = length;
        } else {
            live_block block = take(index);
            ASSERT_EQ(yorp_Free(pool.allocator, block.pointer), 1);
            ASSERT_EQ(yorp_Free(pool.allocator, block.pointer), 0);
        }
    }

    void take_without_check(size_t index) {
        live[index] = live.back();
        live.pop_back();
    }
};

TEST(YorpStress, AMillionRandomOperationsAgreeWithAShadowModel) {
    shadow_run run;
    for (uint32_t done = 0; done < kOperations; done += kBatch) {
        // The number of live blocks swings between a few hundred and a few thousand.
        uint32_t target = (done / 50000) % 2 ? 3000 : 300;
        for (uint32_t i = 0; i < kBatch; ++i) {
            run.step(target);
            if (testing::Test::HasFatalFailure()) return;
        }
        ASSERT_EQ(run.pool.check(&run.live), "") << "after " << done + kBatch << " operations";
    }
    ASSERT_EQ(run.pool.check(&run.live, true), "");
    while (!run.live.empty()) ASSERT_EQ(yorp_Free(run.pool.allocator, run.take(0).pointer), 1);
    ASSERT_EQ(run.pool.check(&run.live), "");
    // Everything merged back: each pool is one free block and can be removed.
    for (const test_kit::pool_range& p : run.pool.pools) EXPECT_EQ(yorp_RemovePool(run.pool.allocator, p.memory), 1);
    EXPECT_EQ(run.pool.allocator->stats.pool_bytes, 0u);
}

// One thread's share: a window of live blocks marked with the thread's own byte, checked before
// each is freed or moved.
void churn(yorp_allocator* allocator, uint32_t thread, uint32_t operations, int* faults) {
    std::mt19937_64 rng(thread * 7919 + 1);
    std::vector<live_block> live;
    uint8_t mark = (uint8_t)(0x40 + thread);
    for (uint32_t i = 0; i < operations; ++i) {
        uint32_t pick = (uint32_t)(rng() % 100);
        if (live.size() < 64 && (pick < 55 || live.empty())) {
            uint64_t size = 1 + rng() % 4096;
            uint64_t alignment = pick < 10 ? 64 : 8;
            void* p = alignment > 8 ? yorp_AllocateAligned(allocator, size, alignment) : yorp_Allocate(allocator, size);
            if (!p) continue;
            memset(p, mark, size);
            live.push_back({p, size, alignment, mark});
            continue;
        }
        size_t index = rng() % live.size();
        live_block block = live[index];
        if (!test_kit::bytes_equal(block.pointer, block.size, mark)) ++*faults;
        if (pick < 85) {
            if (yorp_Free(allocator, block.pointer) != 1) ++*faults;
            live[index] = live.back();
            live.pop_back();
        } else {
            uint64_t size = 1 + rng() % 4096;
            void* p = yorp_Reallocate(allocator, block.pointer, size);
            if (!p) continue;
            memset(p, mark, size);
            live[index] = {p, size, 8, mark};
        }
    }
    for (const live_block& block : live) {
        if (!test_kit::bytes_equal(block.pointer, block.size, mark)) ++*faults;
        yorp_Free(allocator, block.pointer);
    }
}

TEST(YorpStress, FourThreadsShareOneAllocator) {
    test_kit::arena pool(32 << 20);
    std::vector<std::thread> threads;
    int faults[kThreads] = {};
    for (uint32_t t = 0; t < kThreads; ++t) threads.emplace_back(churn, pool.allocator, t, kThreadOperations, &faults[t]);
    for (std::thread& thread : threads) thread.join();
    for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
    EXPECT_EQ(pool.check(), "");
    EXPECT_EQ(pool.allocator->stats.blocks_in_use, 0u);
    EXPECT_EQ(pool.allocator->stats.free_blocks, 1u);
}

} // namespace

// yorp against glibc malloc in the same run: allocate+free pairs of random sizes (16 B to 64 KiB,
// log-uniform, from one pre-generated table) on 1 and 4 threads, on an empty allocator and with
// 100,000 blocks live around the pairs; and fragmentation after a churn phase (free bytes against
// the largest free block).
//
// Each iteration of the pair benchmarks is one allocate and one free: "Time" is the wall time per
// pair, items_per_second the pairs per second of all threads together.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <random>
#include <vector>

#include "support/vesk/yorp_check.h"
#include "vesk/vesk.h"

namespace {

constexpr size_t kSizeCount = 1 << 14;
constexpr size_t kLiveBlocks = 100000;

const std::vector<uint32_t>& size_table() {
    static const std::vector<uint32_t> sizes = [] {
        std::mt19937_64 rng(42);
        std::vector<uint32_t> table(kSizeCount);
        for (uint32_t& size : table) {
            uint32_t bits = 4 + (uint32_t)(rng() % 12); // 16 B .. 64 KiB
            uint64_t low = 1ull << bits;
            size = (uint32_t)std::min<uint64_t>(65536, low + rng() % low);
        }
        return table;
    }();
    return sizes;
}

// An allocator over one pool of `size` bytes, kept for the whole process.
yorp_allocator* make_allocator(uint64_t size) {
    void* memory = aligned_alloc(16, size);
    return yorp_InitialiseAllocatorWithPool(memory, size);
}

yorp_allocator* shared_allocator() {
    static yorp_allocator* allocator = make_allocator(256ull << 20);
    return allocator;
}

// An allocator with kLiveBlocks small blocks left live in a scattered pattern.
yorp_allocator* fragmented_allocator() {
    static yorp_allocator* allocator = [] {
        yorp_allocator* a = make_allocator(512ull << 20);
        std::mt19937_64 rng(7);
        std::vector<void*> blocks;
        for (size_t i = 0; i < 2 * kLiveBlocks; ++i) blocks.push_back(yorp_Allocate(a, 16 + rng() % 1024));
        for (size_t i = 0; i < blocks.size(); i += 2) yorp_Free(a, blocks[i]);
        return a;
    }();
    return allocator;
}

template <yorp_allocator* (*Allocator)()>
void BM_YorpAllocateFree(benchmark::State& state) {
    const std::vector<uint32_t>& sizes = size_table();
    yorp_allocator* allocator = Allocator();
    size_t i = (size_t)state.thread_index() * 977;
    for (auto _ : state) {
        void* p = yorp_Allocate(allocator, sizes[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        yorp_Free(allocator, p);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MallocFree(benchmark::State& state) {
    const std::vector<uint32_t>& sizes = size_table();
    size_t i = (size_t)state.thread_index() * 977;
    for (auto _ : state) {
        void* p = malloc(sizes[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// glibc malloc with the same 100,000 scattered live blocks.
void BM_MallocFreeWithLiveBlocks(benchmark::State& state) {
    static std::vector<void*>* live = [] {
        std::mt19937_64 rng(7);
        std::vector<void*>* blocks = new std::vector<void*>;
        for (size_t i = 0; i < 2 * kLiveBlocks; ++i) blocks->push_back(malloc(16 + rng() % 1024));
        for (size_t i = 0; i < blocks->size(); i += 2) free((*blocks)[i]);
        return blocks;
    }();
    benchmark::DoNotOptimize(live);
    BM_MallocFree(state);
}

// Churn: a million random allocations and frees holding about `live` blocks of 16 B to 64 KiB in
// a 64 MiB pool, then the free bytes against the largest free block. fragmentation = 1 - largest /
// free: 0 when all free memory is one block.
void BM_YorpFragmentationAfterChurn(benchmark::State& state) {
    const uint64_t pool_size = 64ull << 20;
    const size_t live_target = (size_t)state.range(0);
    for (auto _ : state) {
        test_kit::arena arena(pool_size);
        std::mt19937_64 rng(11);
        const std::vector<uint32_t>& sizes = size_table();
        std::vector<void*> live;
        uint64_t failed = 0;
        for (size_t op = 0; op < 1000000; ++op) {
            // Three in five operations allocate below the target, two in five above it.
            bool allocate = (rng() % 5) < (live.size() < live_target ? 3u : 2u);
            if (allocate || live.empty()) {
                void* p = yorp_Allocate(arena.allocator, sizes[rng() & (kSizeCount - 1)]);
                if (p) {
                    live.push_back(p);
                } else {
                    ++failed;
                }
            } else if (!live.empty()) {
                size_t index = rng() % live.size();
                yorp_Free(arena.allocator, live[index]);
                live[index] = live.back();
                live.pop_back();
            }
        }
        state.PauseTiming();
        uint64_t free_bytes = arena.allocator->stats.free_bytes;
        uint64_t largest = test_kit::largest_free_block(arena.pools);
        state.counters["live_blocks"] = (double)live.size();
        state.counters["free_MiB"] = (double)free_bytes / (1 << 20);
        state.counters["largest_free_MiB"] = (double)largest / (1 << 20);
        state.counters["free_blocks"] = arena.allocator->stats.free_blocks;
        state.counters["fragmentation"] = free_bytes ? 1.0 - (double)largest / (double)free_bytes : 0.0;
        state.counters["failed_allocations"] = (double)failed;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_YorpAllocateFree<shared_allocator>)->Name("BM_YorpAllocateFree")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_YorpAllocateFree<fragmented_allocator>)->Name("BM_YorpAllocateFreeWithLiveBlocks")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFreeWithLiveBlocks)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_YorpFragmentationAfterChurn)->Arg(1000)->Arg(4000)->Arg(7000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

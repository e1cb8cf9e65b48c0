// Block allocator against glibc malloc: allocate+free pairs of random sizes (16 B to 64 KiB from one
// pre-generated table) on 1 and 8 threads, and the same pairs while a million blocks stay live in
// a fragmented pool, to show that the cost does not grow with the number of blocks.
//
// Each iteration is one allocate and one free; "Time" is wall time per pair on one thread, and
// items_per_second the pairs per second of all threads together.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <random>
#include <vector>

#include "vyrelight.h"

namespace {

constexpr size_t kSizeCount = 1 << 14;
constexpr size_t kLiveBlocks = 1000000;

const std::vector<uint32_t>& size_table() {
    static const std::vector<uint32_t> sizes = [] {
        std::mt19937_64 rng(42);
        std::vector<uint32_t> table(kSizeCount);
        for (uint32_t& size : table) {
            uint32_t bits = 4 + (uint32_t)(rng() % 13); // 16 B .. 64 KiB, log-uniform
            uint64_t low = 1ull << bits;
            size = (uint32_t)std::min<uint64_t>(65536, low + rng() % low);
        }
        return table;
    }();
    return sizes;
}

// An allocator over one pool of `size` bytes, never released (the process ends after the run).
vyr_allocator* make_allocator(size_t size) {
    void* memory = aligned_alloc(16, size);
    return vyr_InitialiseAllocatorWithPool(memory, size);
}

vyr_allocator* shared_allocator() {
    static vyr_allocator* allocator = make_allocator(512ull << 20);
    return allocator;
}

void BM_VyrAllocateFree(benchmark::State& state) {
    const std::vector<uint32_t>& sizes = size_table();
    vyr_allocator* allocator = shared_allocator();
    size_t i = (size_t)state.thread_index() * 977;
    for (auto _ : state) {
        void* p = vyr_Allocate(allocator, sizes[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        vyr_Free(allocator, p);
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

// A million live blocks of 16 to 256 bytes, left with holes: twice as many are allocated and every
// other one, in random order, is freed again.
template <typename Allocate, typename Free>
std::vector<void*> fill_live(Allocate allocate, Free release) {
    std::mt19937_64 rng(7);
    std::vector<void*> all(2 * kLiveBlocks);
    for (void*& p : all) p = allocate(16 + rng() % 241);
    std::vector<void*> live;
    live.reserve(kLiveBlocks);
    for (size_t i = 0; i < all.size(); ++i) {
        if ((rng() & 1) && live.size() < kLiveBlocks)
            live.push_back(all[i]);
        else
            release(all[i]);
    }
    return live;
}

void BM_VyrAllocateFreeMillionLive(benchmark::State& state) {
    static vyr_allocator* allocator = make_allocator(1ull << 30);
    static std::vector<void*> live = fill_live([](size_t n) { return vyr_Allocate(allocator, n); },
                                               [](void* p) { vyr_Free(allocator, p); });
    const std::vector<uint32_t>& sizes = size_table();
    size_t i = 0;
    for (auto _ : state) {
        void* p = vyr_Allocate(allocator, sizes[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        vyr_Free(allocator, p);
    }
    state.counters["live_blocks"] = (double)allocator->blocks_in_use;
    state.counters["free_blocks"] = (double)allocator->blocks_free;
    state.SetItemsProcessed(state.iterations());
}

void BM_MallocFreeMillionLive(benchmark::State& state) {
    static std::vector<void*> live = fill_live([](size_t n) { return malloc(n); }, [](void* p) { free(p); });
    const std::vector<uint32_t>& sizes = size_table();
    size_t i = 0;
    for (auto _ : state) {
        void* p = malloc(sizes[i++ & (kSizeCount - 1)]);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    state.counters["live_blocks"] = (double)live.size();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_VyrAllocateFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_VyrAllocateFreeMillionLive)->UseRealTime();
BENCHMARK(BM_MallocFreeMillionLive)->UseRealTime();

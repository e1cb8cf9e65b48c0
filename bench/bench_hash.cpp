// XXH64 throughput, ours against the system xxhash library in the same program, and random draws.

#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "vyrelight.h"

#if defined(VYR_HAVE_XXHASH)
#include <xxhash.h>
#endif

namespace {

// Times the library's 64-bit hash in one call and in small pieces, with the same work done by the
// system xxHash where VYR_HAVE_XXHASH is defined, then name hashing and random draws. The buffer
// hashes share these bytes, built on first use from a fixed engine seed, and both sides hash with
// seed 0, so their byte rates compare like with like.
const std::vector<uint8_t>& input_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        // The largest size hashed is 1 MiB, so the last 64 bytes are spare.
        std::vector<uint8_t> b((1u << 20) + 64);
        std::mt19937_64 engine(1);
        for (auto& x : b) x = (uint8_t)engine();
        return b;
    }();
    return bytes;
}

// One list for both one-call benchmarks, so each size has a result on both sides.
void size_args(benchmark::internal::Benchmark* b) {
    for (int64_t size : {16, 256, 4096, 1 << 20}) b->Arg(size);
}

void BM_VyrHash(benchmark::State& state) {
    const uint8_t* data = input_bytes().data();
    const uint64_t size = (uint64_t)state.range(0);
    vyr_hasher_s hasher;
    for (auto _ : state) {
        // Data and size never change, so without this the compiler could hash once and reuse the
        // result.
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(vyr_Hash(&hasher, data, size, 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_VyrHash)->Apply(size_args);

#if defined(VYR_HAVE_XXHASH)
void BM_SystemXxh64(benchmark::State& state) {
    const uint8_t* data = input_bytes().data();
    const size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(XXH64(data, size, 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_SystemXxh64)->Apply(size_args);
#endif

// Streaming in uneven pieces (37 bytes each), as a reader feeding file chunks would.
void BM_VyrHashStreamed(benchmark::State& state) {
    const uint8_t* data = input_bytes().data();
    const uint64_t size = (uint64_t)state.range(0);
    vyr_hasher_s hasher;
    for (auto _ : state) {
        // The hasher carries state between adds, so each iteration has to start it afresh.
        vyr__hasher_reset(&hasher, 0);
        // The last piece is cut to what remains: 4096 bytes make 110 full pieces (4070 bytes) and
        // one of 26.
        for (uint64_t at = 0; at < size; at += 37) vyr__hasher_add(&hasher, data + at, size - at < 37 ? size - at : 37);
        benchmark::DoNotOptimize(vyr__get_hash(&hasher));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_VyrHashStreamed)->Arg(4096)->Arg(1 << 20);

#if defined(VYR_HAVE_XXHASH)
void BM_SystemXxh64Streamed(benchmark::State& state) {
    const uint8_t* data = input_bytes().data();
    const size_t size = (size_t)state.range(0);
    // Allocated once outside the timed loop, which only resets it, and freed after the loop.
    XXH64_state_t* xxh = XXH64_createState();
    for (auto _ : state) {
        XXH64_reset(xxh, 0);
        // Same piece size as the library's benchmark, so both make the same number of calls.
        for (size_t at = 0; at < size; at += 37) XXH64_update(xxh, data + at, size - at < 37 ? size - at : 37);
        benchmark::DoNotOptimize(XXH64_digest(xxh));
    }
    XXH64_freeState(xxh);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_SystemXxh64Streamed)->Arg(4096)->Arg(1 << 20);
#endif

void BM_HashName(benchmark::State& state) {
    vyr_hasher_s hasher;
    const char* name = "Emitter/Spawn/Amount";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(vyr__hash_name(&hasher, name));
    }
    // The rate is names per second, not bytes.
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_HashName);

// Batching the draws spreads the cost of the benchmark loop over 1024 of them.
constexpr int kDrawsPerIteration = 1024;

void BM_RandomGenerate(benchmark::State& state) {
    // Created once, so the sequence runs on across iterations instead of repeating.
    vyr_random_s random = vyr_CreateRandom(12345);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kDrawsPerIteration; ++i) sum += vyr_GenerateRandom(&random);
        // The sum depends on every draw, so keeping it alive keeps them all.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_RandomGenerate);

void BM_RandomFromToInt(benchmark::State& state) {
    vyr_random_s random = vyr_CreateRandom(12345);
    for (auto _ : state) {
        // With draws between -50 and 50 the sum stays within 51,200 either way, far from overflow.
        int32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i) sum += vyr_RandomRangeFromToInt(&random, -50, 50);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_RandomFromToInt);

} // namespace

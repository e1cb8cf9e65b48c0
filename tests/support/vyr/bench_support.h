// Shared pieces of the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <smmintrin.h>
#include <stdint.h>

namespace test_kit {

// Reports the counter "per_4_lanes": the time of one group of four lanes (one 4-wide call, or four
// scalar calls) when every iteration runs `groups` groups.
inline void SetTimePerFourLanes(benchmark::State& state, uint32_t groups) {
    state.counters["per_4_lanes"] =
        benchmark::Counter(groups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times one pass over `lanes` lanes: `body(i)` for i = 0, step, 2 step ... (step 4 for a 4-wide call
// per group, 1 for a scalar call per lane), and reports "per_4_lanes".
template <typename Body>
inline void TimeLanes(benchmark::State& state, uint32_t lanes, uint32_t step, Body body) {
    for (auto _ : state) {
        for (uint32_t i = 0; i < lanes; i += step) body(i);
        benchmark::ClobberMemory();
    }
    SetTimePerFourLanes(state, lanes / 4);
}

// Stores three 4-wide results at lane i of three arrays.
inline void StoreWide3(float* x, float* y, float* z, uint32_t i, __m128 a, __m128 b, __m128 c) {
    _mm_store_ps(x + i, a);
    _mm_store_ps(y + i, b);
    _mm_store_ps(z + i, c);
}

} // namespace test_kit

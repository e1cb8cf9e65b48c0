// Shared pieces of the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <stdint.h>

namespace vyr_bench {

// Reports the counter "per_4_lanes": the time of one group of four lanes (one 4-wide call, or four
// scalar calls) when every iteration runs `groups` groups.
inline void SetTimePerFourLanes(benchmark::State& state, uint32_t groups) {
    state.counters["per_4_lanes"] =
        benchmark::Counter(groups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace vyr_bench

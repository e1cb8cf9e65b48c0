// What a small transfer's staging costs on lavapipe (validation off), made, filled and freed at once
// as a view's playback does for every frame it shows (instance rows, running totals, ribbon rows):
// - TransferStaging: vesk_CreateTransferStagingBuffer, a range of the shared staging pools;
// - DedicatedStaging: vesk_CreateDedicatedStagingBuffer, a buffer and device memory of its own each
//   time (a driver allocation, a mapping and their release).
// The argument is the transfer's size in bytes; "Time" is the CPU time of one made-and-freed buffer.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/vesk/bench_window.h"
#include "vesk/vesk.h"

namespace {

template <typename Make>
void run_staging(benchmark::State& state, Make make) {
    test_kit::bench_headless gpu;
    if (!gpu.ready(state)) return;
    const std::vector<uint8_t> bytes((size_t)state.range(0), 0x5A);
    vesk_FreeBufferNow(make(gpu.device, bytes.size(), bytes.data())); // the shared pools made up front
    for (auto _ : state) {
        vesk_buffer_t* buffer = make(gpu.device, bytes.size(), bytes.data());
        benchmark::DoNotOptimize(buffer);
        vesk_FreeBufferNow(buffer);
    }
}

void BM_TransferStaging(benchmark::State& state) { run_staging(state, vesk_CreateTransferStagingBuffer); }
BENCHMARK(BM_TransferStaging)->Arg(64)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_DedicatedStaging(benchmark::State& state) { run_staging(state, vesk_CreateDedicatedStagingBuffer); }
BENCHMARK(BM_DedicatedStaging)->Arg(64)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace

// The frame cycle's own cost on lavapipe (validation off):
// - CachedClearAndCopyFrame: CPU time of one headless frame whose cached graph clears an imported
//   image in a render pass and copies it into a linear image (BeginFrame, cache fetch, EndFrame);
// - EmptyWindowedLoop: frames per second of a window's loop with nothing to draw (acquire,
//   present-only submission, present). It needs an X display: run it under xvfb-run -a; without
//   DISPLAY it is skipped.

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "support/vesk/bench_window.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kImageSize = 256;
constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

void BM_CachedClearAndCopyFrame(benchmark::State& state) {
    test_kit::bench_headless gpu;
    if (!gpu.ready(state)) return;
    test_kit::raw_image target(gpu.device, kImageSize, kImageSize, test_kit::raw_image::attachment);
    test_kit::raw_image readback(gpu.device, kImageSize, kImageSize, test_kit::raw_image::host_readable);
    vesk_frame_graph_cache_key_t key;
    vesk_InitialiseCacheKey(&key, gpu.context, nullptr, 0);
    for (auto _ : state) {
        vesk_UpdateDevice(gpu.device);
        if (!vesk_BeginFrame(gpu.context)) continue;
        vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(gpu.context, &key);
        if (!graph) {
            vesk_BeginFrameGraph(gpu.context, "Clear And Copy", &key);
            test_kit::declare_clear_and_copy(target, readback, kClear);
            graph = vesk_EndFrameGraph();
        }
        vesk_EndFrame(gpu.context, graph);
    }
    vesk_WaitForIdleDevice(gpu.device);
}
BENCHMARK(BM_CachedClearAndCopyFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyWindowedLoop(benchmark::State& state) {
    test_kit::bench_window window;
    if (!window.open(state, "Empty Loop", 640, 480)) return;
    int64_t frames = 0;
    for (auto _ : state) {
        vesk_UpdateDevice(window.device);
        if (!vesk_BeginFrame(window.context)) continue;
        vesk_EndFrame(window.context, nullptr);
        ++frames;
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyWindowedLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

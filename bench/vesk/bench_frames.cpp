// The frame cycle's own cost on lavapipe (validation off):
// - CachedClearAndCopyFrame: CPU time of one headless frame whose cached graph clears an imported
//   image in a render pass and copies it into a linear image (BeginFrame, cache fetch, EndFrame);
// - EmptyWindowedLoop: frames per second of a window's loop with nothing to draw (acquire,
//   present-only submission, present). It needs an X display: run it under xvfb-run -a; without
//   DISPLAY it is skipped.

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kImageSize = 256;

vesk_device_t* lavapipe_device(bool window) {
    if (window) return vesk_implglfw_CreateVulkanDevice(0);
    vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(0);
    return builder ? vesk_EndDeviceBuilder(builder) : nullptr;
}

void copy_task(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageMip(list, vesk_GetPassInputResource(list, "Target"), vesk_GetPassOutputResource(list, "Readback"), 0,
                          vesk_pipeline_stage_fragment);
}

void BM_CachedClearAndCopyFrame(benchmark::State& state) {
    vesk_device_t* device = lavapipe_device(false);
    if (!device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    vesk_create_context_info_t info;
    vesk_CreateContextInfo(&info);
    vesk_context_t* context = vesk_CreateHeadlessContext(device, &info);
    {
        vesk_test::raw_image target(device, kImageSize, kImageSize, vesk_test::raw_image::attachment);
        vesk_test::raw_image readback(device, kImageSize, kImageSize, vesk_test::raw_image::host_readable);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        for (auto _ : state) {
            vesk_UpdateDevice(device);
            if (!vesk_BeginFrame(context)) continue;
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
            if (!graph) {
                vesk_BeginFrameGraph(context, "Clear And Copy", &key);
                vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
                vesk_resource_node_t* host = vesk_ImportImageResource("Readback", &readback.image, nullptr);
                vesk_SetResourceClearColor(color, 0.25f, 0.5f, 0.75f, 1.0f);
                vesk_BeginRenderPass("Clear");
                vesk_ConnectOutput(color);
                vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
                vesk_EndPass();
                vesk_BeginTransferPass("Copy");
                vesk_ConnectInput(color);
                vesk_ConnectOutput(host);
                vesk_SetPassTask(copy_task, nullptr);
                vesk_EndPass();
                graph = vesk_EndFrameGraph();
            }
            vesk_EndFrame(context, graph);
        }
        vesk_WaitForIdleDevice(device);
    }
    vesk_DestroyContext(context);
    vesk_DestroyDevice(device);
}
BENCHMARK(BM_CachedClearAndCopyFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyWindowedLoop(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return;
    }
    vesk_device_t* device = lavapipe_device(true);
    if (!device) {
        state.SkipWithError("no lavapipe device with window support");
        return;
    }
    vesk_window_data_t window;
    vesk_implglfw_CreateWindow(&window, 0, 0, 640, 480, false, "Empty Loop");
    vesk_create_context_info_t info;
    vesk_CreateContextInfo(&info);
    vesk_context_t* context = vesk_CreateContext(device, &window, &info);
    if (!context) {
        state.SkipWithError("no window context");
        vesk_DestroyDevice(device);
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        vesk_UpdateDevice(device);
        if (!vesk_BeginFrame(context)) continue;
        vesk_EndFrame(context, nullptr);
        ++frames;
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    vesk_DestroyContext(context);
    glfwDestroyWindow((GLFWwindow*)window.window);
    vesk_DestroyDevice(device);
}
BENCHMARK(BM_EmptyWindowedLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

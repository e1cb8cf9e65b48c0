// The GUI backend on lavapipe (validation off), with Dear ImGui's demo window open:
// - DemoLibraryFrame: CPU time of the library's own frame (new frame, the demo window, render),
//   the part the backend does not own, for scale;
// - DemoGuiFrameHeadless: CPU time of one headless frame that uploads and records the demo
//   window's draw data through a cached graph (font check, begin frame, staging, recording, submit);
// - DemoGuiWindowedLoop: frames per second of a window's loop showing the demo window through
//   vesk_imgui_RenderViewport. It needs an X display: run it under xvfb-run -a; without DISPLAY it
//   is skipped.

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "support/vesk/bench_window.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"
#include "vesk/vesk_imgui.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

void demo_frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2((float)kWidth, (float)kHeight);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetWindowPos("Dear ImGui Demo", ImVec2(10, 10));
    ImGui::SetWindowSize("Dear ImGui Demo", ImVec2(600, 460));
    ImGui::ShowDemoWindow();
    ImGui::Render();
}

void BM_DemoLibraryFrame(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    for (auto _ : state) demo_frame();
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_DemoLibraryFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoGuiFrameHeadless(benchmark::State& state) {
    test_kit::bench_headless gpu;
    if (!gpu.ready(state)) return;
    vesk_imgui_t imgui;
    vesk_imgui_Initialise(gpu.context, &imgui);
    ImGui::GetIO().IniFilename = nullptr;
    vesk_imgui_UpdateTextures(&imgui);
    for (int frame = 0; frame < 3; ++frame) demo_frame();
    {
        test_kit::raw_image target(gpu.device, kWidth, kHeight, test_kit::raw_image::attachment);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, gpu.context, nullptr, 0);
        for (auto _ : state) {
            vesk_UpdateDevice(gpu.device);
            vesk_imgui_UpdateTextures(&imgui);
            if (!vesk_BeginFrame(gpu.context)) continue;
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(gpu.context, &key);
            if (!graph) {
                vesk_BeginFrameGraph(gpu.context, "GUI", &key);
                vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
                if (vesk_imgui_BeginPass(&imgui, imgui.main_viewport)) {
                    vesk_ConnectOutput(color);
                    vesk_EndPass();
                }
                graph = vesk_EndFrameGraph();
            }
            vesk_EndFrame(gpu.context, graph);
        }
        vesk_WaitForIdleDevice(gpu.device);
    }
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
    vesk_imgui_Destroy(&imgui);
}
BENCHMARK(BM_DemoGuiFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_DemoGuiWindowedLoop(benchmark::State& state) {
    test_kit::bench_window window;
    if (!window.open(state, "GUI Loop", (int32_t)kWidth, (int32_t)kHeight)) return;
    vesk_imgui_t imgui;
    vesk_imgui_Initialise(window.context, &imgui);
    ImGui::GetIO().IniFilename = nullptr;
    int64_t frames = 0;
    for (auto _ : state) {
        glfwPollEvents();
        vesk_UpdateDevice(window.device);
        vesk_imgui_UpdateTextures(&imgui);
        demo_frame();
        vesk_imgui_RenderViewport(imgui.main_viewport);
        ++frames;
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    vesk_WaitForIdleDevice(window.device);
    vesk_imgui_Destroy(&imgui);
}
BENCHMARK(BM_DemoGuiWindowedLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

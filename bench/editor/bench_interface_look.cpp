// The look of the interface on the main thread: a frame of 500 buttons each followed by its
// tooltip call with the mouse away from them (the cost every frame pays for tooltips, beside the
// same frame without the calls) and with one button hovered; the font atlas built from the resource
// package (start-up); an interface scale change.
#include <benchmark/benchmark.h>

#include <memory>

#include <imgui.h>

#include "app/composition.h"
#include "app/view_settings.h"
#include "editor.h"
#include "support/editor/gui_context.h"

namespace {

using namespace vyr_editor;

constexpr int kButtons = 500;

// An editor with its settings and tooltips, and a Dear ImGui context of its own with the default font.
struct Bench {
    Bench() {
        vyr_InitialiseVyrelightMemory(64 << 20, nullptr);
        editor = std::make_unique<Editor>();
        InitConfig(&editor->settings, "");
        LoadToolTips(&editor->ui.tooltips);
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        test_kit::CreateHeadlessGuiContext(1280, 20000);
    }
    ~Bench() {
        ImGui::DestroyContext();
        CloseResourcePackage();
        vyr_CleanupEditorMemory(editor.get());
        editor.reset();
        vyr__release_context_memory(false);
    }
    // One frame of the buttons, each with its tooltip call when `tooltips`; the mouse at `mouse`.
    void Frame(bool tooltips, ImVec2 mouse) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 20000));
        ImGui::Begin("Controls");
        for (int i = 0; i < kButtons; ++i) {
            ImGui::PushID(i);
            ImGui::Button("Control");
            if (tooltips) ShowToolTip(&editor->ui, &editor->settings, (EditorToolTip)(i % ToolTip_Count));
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
    }
    std::unique_ptr<Editor> editor;
};

void BM_ButtonsWithoutToolTips(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) bench.Frame(false, ImVec2(-100, -100));
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_ButtonsWithoutToolTips)->Unit(benchmark::kMicrosecond);

void BM_ButtonsWithToolTipsNoneHovered(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) bench.Frame(true, ImVec2(-100, -100));
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_ButtonsWithToolTipsNoneHovered)->Unit(benchmark::kMicrosecond);

void BM_ButtonsWithToolTipsOneHovered(benchmark::State& state) {
    Bench bench;
    bench.Frame(true, ImVec2(30, 36)); // the window becomes the hovered one
    for (auto _ : state) bench.Frame(true, ImVec2(30, 36));
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_ButtonsWithToolTipsOneHovered)->Unit(benchmark::kMicrosecond);

void BM_BuildInterfaceFonts(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) benchmark::DoNotOptimize(ResizeFonts(ViewContextOf(bench.editor.get())));
}
BENCHMARK(BM_BuildInterfaceFonts)->Unit(benchmark::kMillisecond);

void BM_ApplyUIScale(benchmark::State& state) {
    Bench bench;
    float scale = 1.0f;
    for (auto _ : state) {
        scale = scale == 1.0f ? 1.5f : 1.0f;
        MenuDPI(&bench.editor->settings, &bench.editor->ui.view, scale);
        ApplyRequestedUIScale(ViewContextOf(bench.editor.get()));
    }
}
BENCHMARK(BM_ApplyUIScale)->Unit(benchmark::kMicrosecond);

} // namespace

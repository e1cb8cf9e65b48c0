// The Library window's costs on the main thread: one frame of the window over a library of 1,000
// effects (900 roots and 10 folders of 10, each effect with two emitters), with every row closed and
// with every effect open (Dear ImGui's own work and its draw lists included; no GPU), and one run of
// the filter over the whole library. BM_LibraryWindowFrameAtSize draws the window over the sample
// library's four effects repeated to 4, 40, 400 and 2,000 effects (sample_library.h), every row closed.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/composition.h"
#include "editor.h"
#include "library/library_context.h"
#include "window_bench.h"
#include "support/editor/gui_context.h"
#include "support/vyr/library_builder.h"
#include "support/vyr/sample_library.h"

namespace {

using namespace vyr_editor;

constexpr uint32_t kRootEffects = 900;
constexpr uint32_t kFolders = 10;
constexpr uint32_t kEffectsPerFolder = 10;

struct Bench {
    // The sample library of `effects` roots, loaded.
    explicit Bench(uint32_t effects) {
        vyr_InitialiseVyrelightMemory(1024u << 20, nullptr);
        editor = std::make_unique<Editor>();
        const std::string image = test_kit::SampleLibraryPackage(effects);
        library = editor->document.library = vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), nullptr, nullptr, nullptr);
        Settle();
    }
    Bench() {
        vyr_InitialiseVyrelightMemory(512 << 20, nullptr);
        editor = std::make_unique<Editor>();
        library = editor->document.library = vyr_CreateLibrary();
        char name[32];
        for (uint32_t i = 0; i < kRootEffects; i++) {
            snprintf(name, sizeof name, "Effect %u", i);
            add_effect(nullptr, name);
        }
        for (uint32_t f = 0; f < kFolders; f++) {
            snprintf(name, sizeof name, "Folder %u", f);
            vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, name);
            for (uint32_t i = 0; i < kEffectsPerFolder; i++) {
                snprintf(name, sizeof name, "Folder effect %u", f * kEffectsPerFolder + i);
                add_effect(folder, name);
            }
        }
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        Settle();
    }
    // The editor's records of the library, and a GUI context.
    void Settle() {
        ReIndexRootParent(&editor->history, library);
        UpdateLibraryLabel(&editor->document, &editor->history);
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
        test_kit::CreateHeadlessGuiContext(1280, 1000);
    }
    ~Bench() { editor_bench::ReleaseWindowBench(&editor, library); }
    void add_effect(vyr_effect_descriptor_s* folder, const char* name) {
        vyr_effect_descriptor_s* effect = folder ? test_kit::NewDescriptor(library, folder, vyr_type_effect, name) : test_kit::NewEffect(library, name);
        if (folder) {
            vyr__reset_effect_graphs(effect, true);
            vyr__reset_transform_graphs(effect, true);
        }
        test_kit::NewPointEmitter(effect, "Sparks", 10.0f);
        test_kit::NewPointEmitter(effect, "Smoke", 5.0f);
    }
    // Asks every effect and folder to open at the next frame.
    void OpenEverything() {
        vyr__walk_descriptors(library->effects.data, library->effects.size, [this](vyr_effect_descriptor_s* d) {
            if (!vyr__is_emitter_type(d))
                if (EmitterData* data = GetEmitterData(&editor->history, d)) data->open_request = 1;
            return false;
        });
    }
    // One whole frame of the window.
    void Frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 1000));
        LibraryContext library_context = LibraryContextOf(editor.get());
        EffectLibraries(library_context);
        ImGui::Render();
    }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
};

void BM_LibraryWindowFrame(benchmark::State& state) {
    Bench bench;
    bench.Frame(); // the window exists before its rows are opened
    if (state.range(0)) bench.OpenEverything();
    for (int i = 0; i < 3; i++) bench.Frame(); // folders open first, then the effects inside them
    for (auto _ : state) bench.Frame();
    state.counters["rows"] = (double)bench.editor->library_pane.nav_tree.size;
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_LibraryWindowFrame)->Arg(0)->Arg(1)->ArgName("open")->Unit(benchmark::kMicrosecond);

void BM_LibraryWindowFrameAtSize(benchmark::State& state) {
    Bench bench((uint32_t)state.range(0));
    for (int i = 0; i < 4; i++) bench.Frame();
    for (auto _ : state) bench.Frame();
    state.counters["roots"] = (double)bench.library->effects.size;
    state.counters["rows"] = (double)bench.editor->library_pane.nav_tree.size;
}
BENCHMARK(BM_LibraryWindowFrameAtSize)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_LibraryFilterOverEveryEffect(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        FilterEffects(bench.editor->document.library, &bench.editor->history, "ect 5");
        benchmark::DoNotOptimize(bench.library->effects.data);
    }
}
BENCHMARK(BM_LibraryFilterOverEveryEffect)->Unit(benchmark::kMicrosecond);

} // namespace

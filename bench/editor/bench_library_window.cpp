// The Library window's costs on the main thread: one frame of the window over a library of 1,000
// effects (900 roots and 10 folders of 10, each effect with two emitters), with every row closed and
// with every effect open (Dear ImGui's own work and its draw lists included; no GPU), and one run of
// the filter over the whole library. BM_LibraryWindowFrameAtSize draws the window over the sample
// library's four effects repeated to 4, 40, 400 and 2,000 effects (sample_library.h), every row closed,
// with the caches warm or cooled by the rest of a frame, idle or with a key held.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>
#include <vector>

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

// Reads a block larger than the processor's caches, as the rest of the editor's frame does between
// two frames of the window: the window then meets its library's records as it meets them for real.
void cool_caches() {
    static std::vector<uint64_t> block(64u << 17); // 64 MB
    uint64_t sum = 0;
    for (size_t i = 0; i < block.size(); i += 8) sum += block[i]++;
    benchmark::DoNotOptimize(sum);
}

// cold:1 cools the caches before each frame; key:1 holds a key down, as a frame with a click or a key
// press does, so that the window goes through every root (it may change rows out of sight).
void BM_LibraryWindowFrameAtSize(benchmark::State& state) {
    Bench bench((uint32_t)state.range(0));
    const bool cold = state.range(1) != 0;
    ImGui::GetIO().KeysDown[300] = state.range(2) != 0; // a key the window does not read
    for (int i = 0; i < 4; i++) bench.Frame();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cool_caches();
            state.ResumeTiming();
        }
        bench.Frame();
    }
    state.counters["roots"] = (double)bench.library->effects.size;
    state.counters["rows"] = (double)bench.editor->library_pane.nav_tree.size;
}
BENCHMARK(BM_LibraryWindowFrameAtSize)->ArgNames({"effects", "cold", "key"})->ArgsProduct({{4, 40, 400, 2000}, {0}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryWindowFrameAtSize)->ArgNames({"effects", "cold", "key"})->ArgsProduct({{4, 40, 400, 2000}, {1}, {0, 1}})->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_LibraryFilterOverEveryEffect(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        FilterEffects(bench.editor->document.library, &bench.editor->history, "ect 5");
        benchmark::DoNotOptimize(bench.library->effects.data);
    }
}
BENCHMARK(BM_LibraryFilterOverEveryEffect)->Unit(benchmark::kMicrosecond);

} // namespace

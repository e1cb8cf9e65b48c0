// The revision history's costs on the main thread: the state hash of an effect of 8 emitters (each
// with its 58 graphs, transform graphs, a force and a path), the commit of one edit (hash, compare,
// append), and the selection of an effect into the preview stage (clear, reconfigure, add with its
// warm-up, place).
#include <benchmark/benchmark.h>

#include <memory>

#include "editor.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;

// An editor with a library of one 8-emitter effect, its records made, in a library context of its own.
struct Bench {
    Bench() {
        vyr_InitialiseVyrelightMemory(256 << 20, nullptr);
        editor = std::make_unique<Editor>();
        library = editor->document.library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(library, "Fire", 8);
        ReIndexRootParent(&editor->history, library);
        editor->app.update_interval_ms = 1000.0f / 60.0f;
    }
    ~Bench() {
        if (editor->preview.preview_stage) vyr_FreeStage(editor->preview.preview_stage);
        vyr_CleanupEditorMemory(editor.get());
        vyr_FreeLibrary(library);
        editor.reset();
        vyr__release_context_memory(false);
    }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
};

void BM_HashEffectOf8Emitters(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) benchmark::DoNotOptimize(HashEffectState(bench.effect));
}
BENCHMARK(BM_HashEffectOf8Emitters)->Unit(benchmark::kMicrosecond);

// One edit of an emitter value, committed: every iteration's value differs from the last, so every
// commit hashes the effect and appends a revision. The history is emptied now and then, untimed.
void BM_CommitOneEdit(benchmark::State& state) {
    Bench bench;
    InitialCommit(bench.editor.get(), bench.effect);
    vyr_effect_descriptor_s* emitter = bench.effect->children.data[3];
    uint32_t edits = 0;
    for (auto _ : state) {
        emitter->common.angle_offset = (float)(++edits % 1000);
        vyr_effect_change_t change;
        change.descriptor = emitter;
        change.lines.AddLine("angle_offset=%f", (double)emitter->common.angle_offset);
        benchmark::DoNotOptimize(AddHistory(bench.editor.get(), bench.effect, &change, false));
        if (edits % 512 == 0) {
            state.PauseTiming();
            DeleteHistory(&bench.editor->history, bench.effect);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CommitOneEdit)->Unit(benchmark::kMicrosecond);

// Selecting the effect: the preview stage is cleared and reconfigured and the effect added to it.
void BM_SelectEffectIntoPreviewStage(benchmark::State& state) {
    Bench bench;
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = 20000;
    info.max_effects = 4;
    bench.editor->preview.preview_stage = vyr_CreateStage(info);
    for (auto _ : state) benchmark::DoNotOptimize(SetCurrentEffect(bench.editor.get(), bench.effect));
}
BENCHMARK(BM_SelectEffectIntoPreviewStage)->Unit(benchmark::kMicrosecond);

} // namespace

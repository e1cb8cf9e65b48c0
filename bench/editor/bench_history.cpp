// The revision history's costs on the main thread: the state hash of an effect of 8 emitters (each
// with its 58 graphs, transform graphs, a force and a path), the commit of one edit (hash, compare,
// append), the selection of an effect into the preview stage (clear, reconfigure, add with its
// warm-up, place), and one undo step in a history of 10, 100 and 1,000 revisions (restore the base
// snapshot, replay every revision up to the target, refresh what the preview derives).
#include <benchmark/benchmark.h>

#include <stdio.h>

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
        editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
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
    InitialCommit(EditContextOf(bench.editor.get()), bench.effect);
    vyr_effect_descriptor_s* emitter = bench.effect->children.data[3];
    uint32_t edits = 0;
    for (auto _ : state) {
        emitter->common.angle_offset = (float)(++edits % 1000);
        vyr_effect_change_t change;
        change.descriptor = emitter;
        change.lines.AddLine("angle_offset=%f", (double)emitter->common.angle_offset);
        benchmark::DoNotOptimize(AddHistory(EditContextOf(bench.editor.get()), bench.effect, &change, false));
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
    for (auto _ : state) benchmark::DoNotOptimize(SetCurrentEffect(EditContextOf(bench.editor.get()), bench.effect));
}
BENCHMARK(BM_SelectEffectIntoPreviewStage)->Unit(benchmark::kMicrosecond);

// One undo step at the newest of `range(0)` revisions of mixed property and graph edits, then a redo
// (untimed) so that every iteration undoes the same step.
void BM_UndoOneStep(benchmark::State& state) {
    Bench bench;
    SetGraphTypeToIndexes(&bench.editor->properties);
    CreateInitialCommits(EditContextOf(bench.editor.get()), bench.library);
    bench.editor->selection.edited_effect = bench.effect;
    Editor* editor = bench.editor.get();
    const uint32_t revisions = (uint32_t)state.range(0);
    for (uint32_t i = 1; i < revisions; i++) {
        vyr_effect_descriptor_s* emitter = bench.effect->children.data[i % 8];
        if (i % 2) {
            char value[32];
            snprintf(value, sizeof value, "%u", i);
            vyr__assign_property_from_string(emitter, vyr_str_t<256>("delay_spawning"), value);
            RecordPropertyChange(EditContextOf(editor), emitter, "delay_spawning", "", "", VYR_NONE);
        } else {
            const uint32_t index = editor->properties.graph_type_indexes[vyr_type_emitter].data[vyr_graph_base_velocity];
            vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, index);
            vyr_attribute_node_s* node = vyr__graph_node(graph, 0);
            float frame = node->frame, value = (float)i;
            vyr__set_node(graph, node, &frame, &value);
            RecordGraphChange(EditContextOf(editor), emitter, {vyr_graph_base_velocity, Changes_NodeChanged, *node, false, {}});
        }
    }
    const EmitterData* data = GetEmitterData(&editor->history, bench.effect);
    if (data->revisions.size != revisions) state.SkipWithError("the edits did not all become revisions");
    for (auto _ : state) {
        Undo(EditContextOf(editor), bench.effect);
        state.PauseTiming();
        Redo(EditContextOf(editor), bench.effect);
        state.ResumeTiming();
    }
    state.counters["revisions"] = (double)revisions;
}
BENCHMARK(BM_UndoOneStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

// The edit door's costs on the main thread, on an effect of 8 emitters (each with its graphs, a force
// and a path) with one emitter selected and running in the preview stage: one property value handed
// in (written, derived, recorded, marked, queued) and its undo through the same door; and an edit of
// several graphs with no primary graph, as the Graphs window scales them to the loop length (3 graphs,
// and every multi-node graph of the emitter), each derived at the call and recorded as one revision.
// The frame's end (the preview's drain of the queue) is left out of the timing, but for the drain's
// own benchmark. Each runs with the door's checked mode off (as the editor runs) and on (as the tests
// and fuzz targets run: every entry's derived data derived afresh and compared, the GPU rows compared
// at the drain), as the last argument says (0 off, 1 on): the mode's cost per edit is the difference.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>
#include <vector>

#include "bench_editor.h"
#include "document/edit_check.h"
#include "editor.h"
#include "interface/widget_edits.h"
#include "properties/row_widgets.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;

// An editor with a library of one 8-emitter effect, its records and first revisions made, the fourth
// emitter selected into a preview stage, in a library context of its own.
struct DoorBench {
    DoorBench() {
        editor = editor_bench::MakeEditor(256);
        InitPropertyChangeTiers(&editor->graph_tables);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        effect = editor_bench::OpenRichEffect(editor.get());
        library = editor->document.library;
        emitter = effect->children.data[3];
        SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    ~DoorBench() { editor_bench::FreeEditor(&editor, library); }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    // The emitter's spawn amount handed to the door as its row hands it (the next of 200 values);
    // true when a revision was recorded.
    bool HandInValue() {
        char value[16];
        snprintf(value, sizeof value, "%u", 1 + ++edits % 200);
        return ApplyPropertyValue(EditContextOf(editor.get()), emitter, "spawn_amount", value, vyr_change_tier_refresh);
    }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    uint32_t edits = 0;
};

// The checked mode as `on` says while it lives; off again after.
struct CheckedModeFor {
    explicit CheckedModeFor(bool on) { SetEditCheckMode(on, &CheckedModeFor::fail, nullptr); }
    ~CheckedModeFor() { SetEditCheckMode(false); }
    static void fail(void*, const char* message) { fprintf(stderr, "%s\n", message); }
};

// One value of the emitter handed to the door (ApplyPropertyValue) and undone: a revision recorded
// and taken back, the history holding two revisions throughout.
void BM_DoorPropertyEditAndUndo(benchmark::State& state) {
    DoorBench bench;
    const CheckedModeFor mode(state.range(0) != 0);
    Editor* editor = bench.editor.get();
    for (auto _ : state) {
        const bool recorded = bench.HandInValue();
        const bool undone = Undo(EditContextOf(editor), bench.effect);
        if (!recorded || !undone) state.SkipWithError("the edit was not recorded and undone");
        state.PauseTiming();
        DrainEditQueue(PreviewListenerContextOf(editor));
        state.ResumeTiming();
    }
    state.counters["revisions"] = (double)bench.Revisions();
    state.counters["checked"] = (double)state.range(0);
}
BENCHMARK(BM_DoorPropertyEditAndUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The frame's end after one value handed in: the preview's drain of the queue (the edit and its undo
// untimed), with the checked mode's comparison of the GPU rows when on.
void BM_DoorDrainAfterAnEdit(benchmark::State& state) {
    DoorBench bench;
    const CheckedModeFor mode(state.range(0) != 0);
    Editor* editor = bench.editor.get();
    for (auto _ : state) {
        state.PauseTiming();
        bench.HandInValue();
        state.ResumeTiming();
        DrainEditQueue(PreviewListenerContextOf(editor));
        state.PauseTiming();
        Undo(EditContextOf(editor), bench.effect);
        DrainEditQueue(PreviewListenerContextOf(editor));
        state.ResumeTiming();
    }
    state.counters["checked"] = (double)state.range(0);
}
BENCHMARK(BM_DoorDrainAfterAnEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// `range(0)` graphs of the emitter (0: every multi-node graph but the colours', and every transform
// graph, as "Scale all graphs in emitter to Loop Length" takes them) handed in as one edit with no
// primary graph; the revision is undone untimed.
void BM_DoorGraphsEditWithNoPrimary(benchmark::State& state) {
    DoorBench bench;
    const CheckedModeFor mode(state.range(1) != 0);
    Editor* editor = bench.editor.get();
    std::vector<vyr_graph_s*> graphs;
    if (state.range(0) == 0) {
        vyr_graph_list_s* list = vyr_GetLibraryGraphList(bench.library, bench.emitter->common.graph_list);
        for (uint32_t i = 0; i < list->graphs.size; i++) {
            vyr_graph_s* graph = &list->graphs.data[i];
            if ((graph->flags & VYR_GRAPH_MULTI_NODE) && !vyr_IsColorGraphType(graph->type) && vyr_GraphNodeCount(graph)) graphs.push_back(graph);
        }
        vyr_graph_list_s* transforms = vyr_GetLibraryGraphList(bench.library, bench.emitter->common.transform_graph_list);
        for (uint32_t i = 0; transforms && i < transforms->graphs.size; i++)
            if (vyr_GraphNodeCount(&transforms->graphs.data[i])) graphs.push_back(&transforms->graphs.data[i]);
    } else {
        for (uint32_t type : {vyr_graph_overtime_width, vyr_graph_factor_size, vyr_graph_factor_life})
            graphs.push_back(FindDescriptorGraph(&editor->graph_tables, bench.emitter, type));
    }
    uint32_t edits = 0;
    for (auto _ : state) {
        const float value = 0.25f + (float)(++edits % 64) / 128.0f;
        WaitForPreviewStage(&editor->preview);
        for (vyr_graph_s* graph : graphs) vyr_GraphNode(graph, 0)->value = value;
        const bool recorded = ApplyGraphsEdit(EditContextOf(editor), bench.emitter, vyr_change_tier_restart_when_single, graphs.data(),
                                              (uint32_t)graphs.size(), "All graphs scaled to loop length", nullptr);
        state.PauseTiming();
        if (!recorded || !Undo(EditContextOf(editor), bench.effect)) state.SkipWithError("the edit was not recorded and undone");
        DrainEditQueue(PreviewListenerContextOf(editor));
        state.ResumeTiming();
    }
    state.counters["graphs"] = (double)graphs.size();
    state.counters["checked"] = (double)state.range(1);
}
BENCHMARK(BM_DoorGraphsEditWithNoPrimary)->Args({3, 0})->Args({3, 1})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);

} // namespace

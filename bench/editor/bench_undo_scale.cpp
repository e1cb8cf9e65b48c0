// Undo and redo at the size of a production library and after a working day's edits, on the main
// thread, the preview's drain of the queue left out of the timing:
// - one effect's change undone and redone in a library of the sample library's four effects repeated
//   to 4, 40, 400 and 2,000 effects (sample_library.h), opened as the editor opens a folder library,
//   the second root's emitter edited through the door;
// - one undo at a history of 100, 10,000 and 30,000 revisions of one effect of 8 emitters (mixed
//   property and graph edits), each iteration at a revision picked at random (a History jump there,
//   untimed), the least of three undos from it; the slowest of those is a counter;
// - every revision of a history of 100 and 10,000 revisions undone one after the other.
// The counter "graph_MB" is what the library's graph lists and paths hold at the end (the base
// snapshot's copies and any kept snapshots among them), "graph_MB_at_0" the same before the edits.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/composition.h"
#include "bench_editor.h"
#include "editor.h"
#include "interface/widget_edits.h"
#include "library/library_files.h"
#include "support/editor/effect_builder.h"
#include "support/vyr/sample_library.h"

namespace {

using namespace vyr_editor;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bytes the library's graph lists (nodes included) and paths hold.
double library_graph_megabytes(vyr_library_s* library) {
    double bytes = 0.0;
    for (uint32_t l = 0; l < library->graph_lists.size; l++) {
        const vyr_graph_list_s& list = library->graph_lists.data[l];
        bytes += sizeof(list) + (double)list.graphs.size * sizeof(vyr_graph_s);
        for (uint32_t g = 0; g < list.graphs.size; g++) bytes += (double)vyr_GraphNodeCount(&list.graphs.data[g]) * sizeof(vyr_attribute_node_s);
    }
    for (uint32_t p = 0; p < library->paths.size; p++) bytes += sizeof(vyr_emitter_path_s) + (double)library->paths[p].points.size * sizeof(vyr_vec3_t);
    return bytes / (1024.0 * 1024.0);
}

// An editor with a preview stage, either with the sample library of `effects` roots open (its second
// root's first emitter selected) or, for 0, with a library of one 8-emitter effect (its fourth
// emitter selected).
struct UndoBench {
    explicit UndoBench(uint32_t effects) {
        editor = editor_bench::MakeEditor(1024);
        InitPropertyChangeTiers(&editor->graph_tables);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        if (effects) {
            if (LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), test_kit::TemporarySampleLibraryFolder(effects).c_str(), false) != vyrFileResult_Done) abort();
            library = editor->document.library;
            effect = library->effects.data[1];
            emitter = effect->children.data[0];
        } else {
            effect = editor_bench::OpenRichEffect(editor.get());
            library = editor->document.library;
            emitter = effect->children.data[3];
        }
        SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
        Drain();
    }
    ~UndoBench() { editor_bench::FreeEditor(&editor, library); }
    EditContext Context() { return EditContextOf(editor.get()); }
    void Drain() { DrainEditQueue(PreviewListenerContextOf(editor.get())); }
    EmitterData* Data() { return GetEmitterData(&editor->history, effect); }
    int32_t Current() { return Data()->current_revision; }
    // `count` edits of the effect, as panes hand them to the door: a spawn amount of an emitter and
    // the first velocity node of another in turn, each a revision.
    void Edit(uint32_t count) {
        std::vector<vyr_effect_descriptor_s*> emitters;
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_emitter) emitters.push_back(child);
        for (uint32_t i = 1; i <= count; i++) {
            vyr_effect_descriptor_s* target = emitters[i % emitters.size()];
            if (i % 2) {
                char value[32];
                snprintf(value, sizeof value, "%u", 1 + i % 997);
                ApplyPropertyValue(Context(), target, "spawn_amount", value, vyr_change_tier_refresh);
            } else {
                vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, target, vyr_graph_base_velocity);
                vyr_GraphNode(graph, 0)->value = (float)(i % 1000) + 0.5f;
                ApplyGraphsEdit(Context(), target, vyr_change_tier_refresh, &graph, 1, "Velocity", nullptr);
            }
            if (i % 64 == 0) Drain();
        }
        Drain();
    }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

// One change of the second root's emitter, undone and redone in turn (each iteration one of them).
void BM_UndoRedoInLibrary(benchmark::State& state) {
    UndoBench bench((uint32_t)state.range(0));
    bench.Edit(1);
    if (bench.Current() < 1) {
        state.SkipWithError("the edit was not recorded");
        return;
    }
    bool undo = true;
    for (auto _ : state) {
        const bool moved = undo ? Undo(bench.Context(), bench.effect) : Redo(bench.Context(), bench.effect);
        undo = !undo;
        state.PauseTiming();
        bench.Drain();
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the move did not happen");
            break;
        }
    }
    state.counters["roots"] = (double)bench.library->effects.size;
}
BENCHMARK(BM_UndoRedoInLibrary)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// One undo at a revision picked at random among `range(0)` revisions (the jump there untimed).
void BM_UndoAtRandomRevision(benchmark::State& state) {
    UndoBench bench(0);
    const double before = library_graph_megabytes(bench.library);
    const uint32_t revisions = (uint32_t)state.range(0);
    bench.Edit(revisions - 1);
    if ((uint32_t)bench.Current() != revisions - 1) {
        state.SkipWithError("the edits did not all become revisions");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> pick(1, revisions - 1);
    double slowest = 0.0;
    for (auto _ : state) {
        // The least of three undos from the revision: what the undo costs there, without the moments
        // another process took the processor.
        const uint32_t revision = pick(random);
        double least = 0.0;
        bool undone = true;
        for (uint32_t trial = 0; trial < 3 && undone; trial++) {
            RevertChanges(bench.Context(), bench.effect, revision);
            bench.Drain();
            const Clock::time_point start = Clock::now();
            undone = Undo(bench.Context(), bench.effect);
            const double took = seconds_since(start);
            least = trial == 0 || took < least ? took : least;
            bench.Drain();
        }
        state.SetIterationTime(least);
        slowest = least > slowest ? least : slowest;
        if (!undone) {
            state.SkipWithError("the undo did not happen");
            break;
        }
    }
    state.counters["revisions"] = (double)revisions;
    state.counters["slowest_ms"] = slowest * 1000.0;
    state.counters["graph_MB_at_0"] = before;
    state.counters["graph_MB"] = library_graph_megabytes(bench.library);
}
BENCHMARK(BM_UndoAtRandomRevision)->ArgName("revisions")->Arg(100)->Arg(10000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every revision undone, newest first; the time is the mean of one undo.
void BM_UndoWholeHistory(benchmark::State& state) {
    UndoBench bench(0);
    const uint32_t revisions = (uint32_t)state.range(0);
    bench.Edit(revisions - 1);
    double slowest = 0.0;
    for (auto _ : state) {
        RevertChanges(bench.Context(), bench.effect, revisions - 1);
        bench.Drain();
        double total = 0.0;
        uint32_t undos = 0;
        while (bench.Current() > 0) {
            const Clock::time_point start = Clock::now();
            Undo(bench.Context(), bench.effect);
            const double took = seconds_since(start);
            total += took;
            slowest = took > slowest ? took : slowest;
            undos++;
            bench.Drain();
        }
        state.SetIterationTime(undos ? total / undos : 0.0);
    }
    state.counters["revisions"] = (double)revisions;
    state.counters["slowest_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_UndoWholeHistory)->ArgName("revisions")->Arg(100)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The file and edit commands' costs on the main thread: New (the open library freed with its
// editor records, a new empty one made and set up), and Paste of an effect of 8 emitters (each
// with its graphs, a force and a path) while another effect is edited: the deep copy, its
// placement before the edited effect, the library renumbered, the graph lookups rebuilt, and the
// copy selected into the preview stage with its first revision.
//
// The tree commands at the size of a production library: the sample library's four effects repeated
// to 4, 40, 400 and 2,000 effects (sample_library.h), opened as the editor opens a folder library,
// the second root selected and edited. Each benchmark times one command on the main thread, the door's
// derivations included: Paste of an effect (placed before the edited one), Clone of the edited
// effect, Move Up and Move Down of a root, Delete of a root, a root dropped before the second root,
// and an effect of the import library imported before it. What a command added is taken out again,
// untimed, so the library keeps its size.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/composition.h"
#include "bench_editor.h"
#include "editor.h"
#include "library/library_context.h"
#include "library/library_files.h"
#include "support/editor/effect_builder.h"
#include "support/vyr/sample_library.h"

namespace {

using namespace vyr_editor;

// An editor with a library of one 8-emitter effect and a preview stage, in a library context of its own.
struct Bench {
    Bench() {
        editor = editor_bench::MakeEditor(512);
        editor->document.library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(editor->document.library, "Fire", 8);
        ReIndexRootParent(&editor->history, editor->document.library);
    }
    ~Bench() {
        vyr_FreeStage(editor->preview.preview_stage);
        vyr_CleanupEditorMemory(editor.get());
        vyr_FreeLibrary(editor->document.library);
        editor.reset();
        vyr__release_context_memory(false);
    }
    std::unique_ptr<Editor> editor;
    vyr_effect_descriptor_s* effect = nullptr;
};

void BM_NewLibrary(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        MenuNew(LibraryFilesContextOf(bench.editor.get()));
        benchmark::DoNotOptimize(bench.editor->document.library);
    }
}
BENCHMARK(BM_NewLibrary)->Unit(benchmark::kMillisecond);

// The pasted copies are taken out again now and then, untimed, so the library stays small.
void BM_PasteEffectOf8Emitters(benchmark::State& state) {
    Bench bench;
    Editor* editor = bench.editor.get();
    LibraryContext context = LibraryContextOf(editor);
    vyr_library_s* library = editor->document.library;
    SetCurrentEffect(EditContextOf(editor), bench.effect);
    editor->document.tree_edits.clipboard = bench.effect;
    editor->document.tree_edits.clipboard_has_content = true;
    uint32_t pastes = 0;
    for (auto _ : state) {
        editor->selection.selected_tree_node = bench.effect;
        SetCurrentEffect(EditContextOf(editor), bench.effect);
        PasteClipboard(context);
        if (++pastes % 16 != 0) continue;
        state.PauseTiming();
        UnSetCurrentEffect(EditContextOf(editor));
        while (library->effects.size > 1) {
            vyr_effect_descriptor_s* copy = library->effects.data[0] == bench.effect ? library->effects.data[1] : library->effects.data[0];
            ForgetDescriptors(EditContextOf(editor), copy);
            library->effects.find_erase(copy);
            vyr__free_effect(copy);
        }
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        ReIndexRootParent(&editor->history, library);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteEffectOf8Emitters)->Unit(benchmark::kMillisecond);

// ---- The tree commands at a library's size ---------------------------------------------------------

// An editor with a preview stage and the sample library of `effects` roots open, its second root
// selected and edited.
struct SizedBench {
    explicit SizedBench(uint32_t effects) {
        editor = editor_bench::MakeEditor(1024);
        if (LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), test_kit::TemporarySampleLibraryFolder(effects).c_str(), false) != vyrFileResult_Done) abort();
        library = editor->document.library;
        Select(library->effects.data[1]);
    }
    ~SizedBench() {
        ReleaseDocument(&editor->document, &editor->load_staging);
        vyr_FreeStage(editor->preview.preview_stage);
        vyr_CleanupEditorMemory(editor.get());
        editor.reset();
        vyr__release_context_memory(false);
    }
    void Select(vyr_effect_descriptor_s* effect) {
        SetCurrentEffect(EditContextOf(editor.get()), effect);
        editor->selection.selected_tree_node = effect;
    }
    // Takes root `root` out of the library again (untimed), as if it had never been added.
    void TakeOut(vyr_effect_descriptor_s* root) {
        ForgetDescriptors(EditContextOf(editor.get()), root);
        library->effects.find_erase(root);
        vyr__free_effect(root);
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        ReIndexRootParent(&editor->history, library);
    }
    LibraryContext Context() { return LibraryContextOf(editor.get()); }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
};

void SizeCounters(benchmark::State& state, const SizedBench& bench) { state.counters["roots"] = (double)bench.library->effects.size; }

// Times `command`, which puts a copy before the edited second root; the copy is taken out untimed.
void TimeCopyBeforeSecondRoot(benchmark::State& state, SizedBench& bench, void (*command)(LibraryContext&)) {
    vyr_effect_descriptor_s* second = bench.library->effects.data[1];
    for (auto _ : state) {
        LibraryContext context = bench.Context();
        command(context);
        state.PauseTiming();
        const bool failed = bench.library->effects.data[1] == second;
        if (!failed) bench.TakeOut(bench.library->effects.data[1]);
        bench.Select(second);
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the copy did not go before the edited effect");
            break;
        }
    }
    SizeCounters(state, bench);
}

// Paste of the first root with the second edited: the copy goes before it.
void BM_PasteBeforeSecondRoot(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    bench.editor->document.tree_edits.clipboard = bench.library->effects.data[0];
    bench.editor->document.tree_edits.clipboard_has_content = true;
    TimeCopyBeforeSecondRoot(state, bench, PasteClipboard);
}
BENCHMARK(BM_PasteBeforeSecondRoot)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// Clone of the edited second root: the copy goes before it.
void BM_CloneSecondRoot(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    TimeCopyBeforeSecondRoot(state, bench, CloneSelected);
}
BENCHMARK(BM_CloneSecondRoot)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// Move Up and Move Down in turn, of a root at the library's middle.
void BM_MoveRootUpOrDown(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    bench.Select(bench.library->effects.data[bench.library->effects.size / 2]);
    bool up = true;
    for (auto _ : state) {
        LibraryContext context = bench.Context();
        bench.editor->library_pane.menu_command_done = false; // a fresh key press
        up ? MenuMoveUp(context) : MenuMoveDown(context);
        up = !up;
    }
    SizeCounters(state, bench);
}
BENCHMARK(BM_MoveRootUpOrDown)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// Delete of the second root; it comes back from the bin untimed.
void BM_DeleteRoot(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    vyr_effect_descriptor_s* second = bench.library->effects.data[1];
    for (auto _ : state) {
        LibraryContext context = bench.Context();
        bench.editor->library_pane.menu_command_done = false; // a fresh key press
        MenuDelete(context);
        state.PauseTiming();
        const bool failed = !vyr_IsDescriptorHidden(second);
        RestoreDeletedEffect(context, second);
        bench.Select(second);
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the root was not deleted");
            break;
        }
    }
    SizeCounters(state, bench);
}
BENCHMARK(BM_DeleteRoot)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// The last root dragged and dropped before the second, then back to the end, in turn (one drop a
// iteration, run at the start of the next frame as the tree queues it).
void BM_DropRootBeforeSecond(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    vyr_library_s* library = bench.library;
    vyr_effect_descriptor_s* moved = library->effects.data[library->effects.size - 1];
    bool to_top = true;
    for (auto _ : state) {
        vyr_effect_descriptor_s* target = to_top ? library->effects.data[1] : library->effects.data[library->effects.size - 1];
        bench.editor->document.tree_edits.tasks.push_back({moved->path_hash, target->path_hash, to_top ? (uint32_t)TreeTask_Before : (uint32_t)TreeTask_After,
                                                          TreeTask_Reorder});
        LibraryContext context = bench.Context();
        MoveThings(context);
        to_top = !to_top;
    }
    SizeCounters(state, bench);
}
BENCHMARK(BM_DropRootBeforeSecond)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// The sample library opened in the Import Library window and its Fire dropped before the second root.
void BM_ImportBeforeSecondRoot(benchmark::State& state) {
    SizedBench bench((uint32_t)state.range(0));
    if (ImportEffectLibrary(LibraryFilesContextOf(bench.editor.get()), test_kit::TemporarySampleLibraryFolder(4).c_str(), false) != vyrFileResult_Done ||
        !bench.editor->document.import_library) {
        state.SkipWithError("the import library did not open");
        return;
    }
    vyr_effect_descriptor_s* fire = bench.editor->document.import_library->effects.data[0];
    vyr_effect_descriptor_s* second = bench.library->effects.data[1];
    for (auto _ : state) {
        bench.editor->document.tree_edits.tasks.push_back({fire->path_hash, second->path_hash, TreeTask_Before, TreeTask_ImportAmongRoots});
        LibraryContext context = bench.Context();
        MoveThings(context);
        state.PauseTiming();
        const bool failed = bench.library->effects.data[1] == second;
        if (!failed) bench.TakeOut(bench.library->effects.data[1]);
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("the import did not go before the second root");
            break;
        }
    }
    SizeCounters(state, bench);
}
BENCHMARK(BM_ImportBeforeSecondRoot)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

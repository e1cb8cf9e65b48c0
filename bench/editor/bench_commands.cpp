// The file and edit commands' costs on the main thread: New (the open library freed with its
// editor records, a new empty one made and set up), and Paste of an effect of 8 emitters (each
// with its graphs, a force and a path) while another effect is edited: the deep copy, its
// placement before the edited effect, the library renumbered, the graph lookups rebuilt, and the
// copy selected into the preview stage with its first revision.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/composition.h"
#include "editor.h"
#include "library/library_context.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;

// An editor with a library of one 8-emitter effect and a preview stage, in a library context of its own.
struct Bench {
    Bench() {
        vyr_InitialiseVyrelightMemory(512 << 20, nullptr);
        editor = std::make_unique<Editor>();
        editor->document.library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(editor->document.library, "Fire", 8);
        ReIndexRootParent(&editor->history, editor->document.library);
        editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
        editor->app.base_folder = "/tmp/";
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 20000;
        info.max_effects = 4;
        editor->preview.preview_stage = vyr_CreateStage(info);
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

} // namespace

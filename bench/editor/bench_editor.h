// The editor record that the benchmarks of the edit door, undo and the tree commands drive without a
// window: the particle library's memory, the main thread's id, a 60 Hz frame, "/tmp/" as its base
// folder and a preview stage (20,000 particles, 4 effects).
//
//   std::unique_ptr<vyr_editor::Editor> editor = editor_bench::MakeEditor(1024);
//   vyr_effect_descriptor_s* effect = editor_bench::OpenRichEffect(editor.get()); // or a library opened
//   editor_bench::FreeEditor(&editor, library);           // the stage, the records, the library, the memory
#pragma once

#include <pthread.h>

#include <memory>

#include "app/composition.h"
#include "editor.h"
#include "support/editor/effect_builder.h"

namespace editor_bench {

// A new editor record with a preview stage, in a library context of `memory_mb` megabytes.
inline std::unique_ptr<vyr_editor::Editor> MakeEditor(uint32_t memory_mb) {
    vyr_InitialiseVyrelightMemory((size_t)memory_mb << 20, nullptr);
    auto editor = std::make_unique<vyr_editor::Editor>();
    editor->app.main_thread_id = pthread_self();
    editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
    editor->app.base_folder = "/tmp/";
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = 20000;
    info.max_effects = 4;
    editor->preview.preview_stage = vyr_CreateStage(info);
    return editor;
}

// Gives the editor a new library of one effect "Fire" of 8 emitters (each with its graphs, a force and
// a path), indexed, with its records and first revisions made; returns the effect.
inline vyr_effect_descriptor_s* OpenRichEffect(vyr_editor::Editor* editor) {
    vyr_library_s* library = editor->document.library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 8);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    vyr_editor::ReIndexRootParent(&editor->history, library);
    vyr__update_library_compute_nodes();
    vyr_editor::CreateInitialCommits(vyr_editor::EditContextOf(editor), library);
    return effect;
}

// Frees the preview stage, the library's editor records, the editor's memory, `library`, the editor
// record and the library context.
inline void FreeEditor(std::unique_ptr<vyr_editor::Editor>* editor, vyr_library_s* library) {
    vyr_FreeStage((*editor)->preview.preview_stage);
    (*editor)->preview.preview_stage = nullptr;
    vyr_editor::ReleaseLibraryUserData(vyr_editor::EditContextOf(editor->get()));
    vyr_CleanupEditorMemory(editor->get());
    vyr_FreeLibrary(library);
    editor->reset();
    vyr__release_context_memory(false);
}

} // namespace editor_bench

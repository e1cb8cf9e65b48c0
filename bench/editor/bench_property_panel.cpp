// The Properties panel's costs on the main thread: one frame of the Properties window for a Path
// particle emitter with every section and group open (conditions, read-only rows, the section
// hooks, Dear ImGui's own work and its draw lists; no GPU), and one run of the search over every
// row of the effect and emitter sections.
#include <benchmark/benchmark.h>

#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/pane_table.h"
#include "editor.h"
#include "window_bench.h"
#include "support/editor/effect_builder.h"
#include "support/editor/gui_context.h"

namespace {

using namespace vyr_editor;

// An editor with an effect of 2 emitters and a ribbon, the first emitter selected and emitting on its
// path, the property tables built, and a Dear ImGui context of its own with the default font.
struct Bench {
    Bench() {
        vyr_InitialiseVyrelightMemory(256 << 20, nullptr);
        editor = std::make_unique<Editor>();
        library = editor->document.library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_path;
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        AddAllProperties(&editor->properties);
        LoadPropertyConditionTypes(&editor->properties);
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = emitter;
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
        test_kit::CreateHeadlessGuiContext(1280, 8000);
    }
    ~Bench() { editor_bench::ReleaseWindowBench(&editor, library); }
    // One whole frame of the window.
    void Frame(bool open_everything) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(520, 8000));
        if (open_everything) OpenEverything();
        DrawPane(editor.get(), Pane_Properties);
        ImGui::Render();
    }
    // Marks every section header and group node of the window open, as a user who opened them all.
    void OpenEverything() {
        ImGui::Begin("Properties");
        for (uint32_t s = 0; s < editor->properties.sections.size; s++) {
            const vyr_property_section_t& section = editor->properties.sections.data[s];
            ImGui::PushID((int)s);
            ImGui::GetStateStorage()->SetInt(ImGui::GetID(section.name.c_str()), 1);
            for (const vyr_property_group_t& group : section.groups) ImGui::GetStateStorage()->SetInt(ImGui::GetID(group.name.c_str()), 1);
            ImGui::PopID();
        }
        ImGui::End();
    }
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

void BM_PropertiesFrameEverySectionOpen(benchmark::State& state) {
    Bench bench;
    bench.Frame(true);
    bench.Frame(false);
    for (auto _ : state) bench.Frame(false);
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_PropertiesFrameEverySectionOpen)->Unit(benchmark::kMicrosecond);

void BM_PropertySearchOverEveryRow(benchmark::State& state) {
    Bench bench;
    snprintf(bench.editor->properties.search_text, sizeof bench.editor->properties.search_text, "%s", "overtime");
    for (auto _ : state) {
        RunPropertySearch(&bench.editor->properties, bench.emitter);
        benchmark::DoNotOptimize(bench.editor->properties.search_results.size());
    }
    state.counters["matches"] = (double)bench.editor->properties.search_results.size();
}
BENCHMARK(BM_PropertySearchOverEveryRow)->Unit(benchmark::kMicrosecond);

} // namespace

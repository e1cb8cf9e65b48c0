// The Graphs window's cost on the main thread (Dear ImGui's own work and its draw lists included,
// no GPU): one frame that draws 8 graphs of 64 nodes, every other node curved, each opened in turn
// in a window of its own; and one frame of a three-graph group (X, Y, Z) of 64 nodes each, all drawn.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>

#include <imgui.h>

#include "app/composition.h"
#include "app/pane_table.h"
#include "curves/curve_context.h"
#include "editor.h"
#include "window_bench.h"
#include "support/editor/effect_builder.h"
#include "support/editor/gui_context.h"

namespace {

using namespace vyr_editor;

// Must stay at least 2, since Fill divides by kNodes - 1 to space the nodes.
constexpr uint32_t kNodes = 64;
// Eight multi-node time graphs of an emitter.
constexpr uint32_t kGraphTypes[8] = {vyr_graph_base_life,          vyr_graph_base_amount,      vyr_graph_base_velocity,
                                     vyr_graph_base_width,         vyr_graph_variation_life,   vyr_graph_variation_amount,
                                     vyr_graph_variation_velocity, vyr_graph_property_emitter_width};

// The editor state both benchmarks draw from, built without a window or GPU. Construction order
// matters: the library's memory comes before anything allocated from it, and the graph tables come
// before Fill, which looks up graph indexes in them.
struct Bench {
    Bench() {
        vyr_InitialiseVyrelightMemory(256 << 20, nullptr);
        editor = std::make_unique<Editor>();
        library = editor->document.library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = emitter;
        for (uint32_t type : kGraphTypes) Fill(type);
        // The loop relies on the emitter size types being consecutive enum values. The width graph
        // was already filled through kGraphTypes; filling it again is harmless because Fill resets
        // the nodes first.
        for (uint32_t type = vyr_graph_property_emitter_width; type <= vyr_graph_property_emitter_depth; ++type) Fill(type);
        test_kit::CreateHeadlessGuiContext(1280, 720);
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; // as the editor's GUI backend: draw lists beyond 64k vertices
    }
    ~Bench() { editor_bench::ReleaseWindowBench(&editor, library); }
    // 64 nodes over the graph's range, every other one curved, and an oscillator.
    void Fill(uint32_t type) {
        // A graph type is not a position in the emitter's graph list, so the table filled by
        // SetGraphTypeToIndexes translates it.
        const uint32_t index = editor->graph_tables.graph_type_indexes[GraphListKind_Emitter].data[type];
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, index);
        const vyr_vec2_t max = vyr__get_max_graph_values(graph->preset);
        vyr__reset_graph_nodes(graph, 0.0f, graph->preset, false);
        for (uint32_t i = 0; i < kNodes; ++i) {
            // Frames run from 0 at node 0 to exactly max.x at node 63. Values repeat every three
            // nodes at 0.5, 0.625 and 0.75 of max.y, so neighbouring nodes always differ in height
            // and no segment is flat.
            const float frame = max.x * i / (kNodes - 1), value = max.y * 0.5f * (1.0f + (i % 3) * 0.25f);
            vyr_attribute_node_s* node = vyr__append_graph_node_values(graph, frame, value, 0, 0, 0, 0, 0);
            if (node && (i & 1)) node->flags |= VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED;
        }
        // Runs after the loop, once every node and its curve flags are in place.
        vyr__set_node_curve_frames(graph);
        vyr__reindex_graph(graph);
        graph->flags |= VYR_GRAPH_OSCILLATOR;
        graph->oscillator = {2.0f, 0.2f, 0.0f, 0.0f};
    }
    void Open(uint32_t type) {
        SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, type, vyr__get_effect_graph_index_by_type(emitter, type), false);
    }
    // The position and size apply to the next window begun, so they must directly precede
    // DrawPane.
    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 600));
        DrawPane(editor.get(), Pane_Graphs);
    }
    std::unique_ptr<Editor> editor;
    // The same pointer as editor->document.library, kept here so the destructor can hand it over
    // with the editor.
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

void BM_EightGraphsOf64Nodes(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        // No platform backend runs here to set the time step, and ImGui expects a positive one at
        // NewFrame.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        for (uint32_t k = 0; k < 8; ++k) {
            // The editor holds one current graph, so each must be opened before CurveContextOf and
            // the drawing; the switch is therefore part of the measured frame.
            bench.Open(kGraphTypes[k]);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 600));
            char name[16];
            // ImGui identifies windows by name, so distinct names give eight separate windows.
            // They overlap completely, yet each still builds its draw list, as ImGui does not cull
            // covered windows.
            snprintf(name, sizeof name, "Graph %u", k);
            ImGui::Begin(name);
            CurveContext context = CurveContextOf(bench.editor.get());
            DrawImPlotGraph(context);
            ImGui::End();
        }
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Draw data stays valid until the next NewFrame, so this is the last frame's count.
    state.counters["vertices"] = (double)ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_EightGraphsOf64Nodes)->Unit(benchmark::kMillisecond);

void BM_XYZGroupOf64Nodes(benchmark::State& state) {
    Bench bench;
    // Opened once outside the loop, so unlike the eight-graph benchmark the timing covers drawing
    // without switching graphs.
    bench.Open(vyr_graph_property_emitter_height);
    for (auto _ : state) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        bench.Draw();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Read from the current graph's own id count, not a constant, so the result shows the size of
    // the group that was open.
    state.counters["graphs"] = (double)bench.editor->curves.current_graph->id_count;
}
BENCHMARK(BM_XYZGroupOf64Nodes)->Unit(benchmark::kMillisecond);

} // namespace

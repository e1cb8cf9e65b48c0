// Colour ramps: the full rebuild of a library's ramps with sharing (2,000 emitters, half of them one
// colour, half each their own), and re-plotting one private row after an edit, in each mode.

#include <benchmark/benchmark.h>

#include <stdio.h>

#include "vyrelight.h"

#include "support/vyr/bench_libraries.h"

namespace {

bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

vyr_graph_s* ColorGraph(vyr_effect_descriptor_s* emitter, uint32_t place) {
    return vyr__get_effect_graph_by_index(emitter, place);
}

// Red fading from `red` to half of it, orange-ish, opacity fading out, heat 1.
void SetColors(vyr_effect_descriptor_s* emitter, float red) {
    vyr__add_graph_node_values(ColorGraph(emitter, 31), 0, red, 0, 0, red, 0, red);
    vyr__add_graph_node_values(ColorGraph(emitter, 31), 1, red * 0.5f, 0, 1, red * 0.5f, 1, red * 0.5f);
    vyr__add_graph_node_values(ColorGraph(emitter, 32), 0, 0.5f, 0, 0, 0.5f, 0, 0.5f);
    vyr__add_graph_node_values(ColorGraph(emitter, 32), 0.5f, 0.25f, 0, 0.5f, 0.25f, 0.5f, 0.25f);
    vyr__add_graph_node_values(ColorGraph(emitter, 33), 0, 0.2f, 0, 0, 0.2f, 0, 0.2f);
    vyr__add_graph_node_values(ColorGraph(emitter, 34), 0, 1, 0, 0, 1, 0, 1);
    vyr__add_graph_node_values(ColorGraph(emitter, 34), 1, 0, 0, 0.6666667f, 0, 1, 0);
    vyr__add_graph_node_values(ColorGraph(emitter, 39), 0, 1, 0, 0, 1, 0, 1);
}

// 200 effects of 10 emitters; even emitters share one colour, odd ones each have their own.
vyr_library_s* ColorLibrary(uint32_t emitters) {
    return test_kit::LibraryOfEmitters(emitters, [emitters](vyr_effect_descriptor_s* emitter, uint32_t i) {
        SetColors(emitter, i % 2 ? (float)i / (float)emitters : 1.0f);
    });
}

void BM_RebuildLibraryColorRamps(benchmark::State& state) {
    const uint32_t emitters = (uint32_t)state.range(0);
    vyr_library_s* library = ColorLibrary(emitters);
    for (auto _ : state) {
        vyr__rebuild_library_color_ramps(library);
        benchmark::DoNotOptimize(library->color_ramps.row_count);
    }
    state.counters["rows"] = library->color_ramps.row_count;
    state.counters["bitmaps"] = library->color_ramps.color_ramp_bitmaps.size;
    state.SetItemsProcessed(state.iterations() * emitters);
    vyr_FreeLibrary(library);
}
BENCHMARK(BM_RebuildLibraryColorRamps)->Arg(2000)->Unit(benchmark::kMillisecond);

// One edited emitter on its own row: re-plotted in place. The argument is the interpolation mode.
void BM_ReplotPrivateRow(benchmark::State& state) {
    vyr_library_s* library = ColorLibrary(10);
    vyr__rebuild_library_color_ramps(library);
    vyr_effect_descriptor_s* emitter = library->effects.data[0]->children.data[3];
    const uint32_t slot = emitter->common.graph_list;
    vyr__get_library_graph_list(library, slot)->color_interpolation_mode = (uint32_t)state.range(0);
    vyr__update_library_color_graphs(library, slot); // moves it to a private row
    for (auto _ : state) {
        benchmark::DoNotOptimize(vyr__update_library_color_graphs(library, slot));
    }
    state.SetItemsProcessed(state.iterations() * 256);
    vyr_FreeLibrary(library);
}
BENCHMARK(BM_ReplotPrivateRow)->DenseRange(0, 3)->ArgName("mode");

} // namespace

// The context-wide compute-node buffer: the full rebuild over a library of 5,000 emitters whose
// graphs hold default-like nodes, and the in-place rewrite of one emitter's rows after a graph edit.

#include <benchmark/benchmark.h>

#include <stdio.h>

#include "vyrelight.h"

#include "support/vyr/bench_libraries.h"

namespace {

bool started = vyr_InitialiseVyrelightMemory(512 << 20, nullptr) != nullptr;

// Effects of 10 emitters each.
vyr_library_s* NodeLibrary(uint32_t emitters) {
    return test_kit::LibraryOfEmitters(emitters, [](vyr_effect_descriptor_s* emitter, uint32_t i) {
        test_kit::FillEmitterGraphs(emitter, 1.0f + (float)(i % 7));
    });
}

void BM_RebuildComputeNodes(benchmark::State& state) {
    const uint32_t emitters = (uint32_t)state.range(0);
    vyr_library_s* library = NodeLibrary(emitters);
    for (auto _ : state) {
        vyr__update_library_compute_nodes();
        benchmark::DoNotOptimize(vyr_GetGPUGraphLookupsBuffer());
    }
    state.counters["bytes"] = vyr_GetGPUGraphLookupsBufferSizeInBytes();
    state.SetItemsProcessed(state.iterations() * emitters);
    vyr_FreeLibrary(library);
    vyr__free_graph_lookups();
}
BENCHMARK(BM_RebuildComputeNodes)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_RewriteEmitterComputeNodes(benchmark::State& state) {
    vyr_library_s* library = NodeLibrary(5000);
    vyr__update_library_compute_nodes();
    vyr_effect_descriptor_s* emitter = library->effects.data[10]->children.data[3];
    for (auto _ : state) {
        vyr__update_library_emitter_compute_nodes(emitter);
        benchmark::DoNotOptimize(vyr_GetGPUGraphLookupsBuffer());
    }
    vyr_FreeLibrary(library);
    vyr__free_graph_lookups();
}
BENCHMARK(BM_RewriteEmitterComputeNodes);

} // namespace

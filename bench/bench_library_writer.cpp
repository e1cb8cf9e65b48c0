// Writing the whole library text of a synthetic library: 500 effects of 4 particle emitters each,
// every graph holding the default nodes a reset gives, each effect with its sprite and preview
// settings. Reports the time of one whole text, its lines per second and its size in bytes.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include "library_builder.h"
#include "vyr/context.h"
#include "vyr/graph_defaults.h"
#include "vyr/library_writer.h"

namespace {

bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

constexpr uint32_t kEffects = 500;
constexpr uint32_t kEmittersPerEffect = 4;

vyr_library_s* BuildLibrary() {
    vyr_library_s* library = vyr_CreateLibrary();
    char name[64];
    for (uint32_t e = 0; e < kEffects; e++) {
        snprintf(name, sizeof(name), "Effect %u", e);
        vyr_effect_descriptor_s* effect = vyr_bench::AddEffect(library, name);
        vyr__add_library_sprite_sheet_settings(library, effect);
        vyr__add_library_sprite_data_settings(library, effect);
        vyr__add_library_preview_camera_settings_effect(library, effect);
        vyr__reset_effect_graphs(effect, true);
        vyr__reset_transform_graphs(effect, true);
        for (uint32_t m = 0; m < kEmittersPerEffect; m++) {
            snprintf(name, sizeof(name), "Emitter %u", m);
            vyr_effect_descriptor_s* emitter = vyr_bench::AddEmitter(effect, name);
            vyr__reset_emitter_graphs(emitter, true);
            vyr__reset_transform_graphs(emitter, true);
            vyr__add_emitter_force(emitter, vyr_force_wind);
        }
    }
    return library;
}

void BM_WriteLibraryText(benchmark::State& state) {
    vyr_library_s* library = BuildLibrary();
    uint64_t bytes = 0, lines = 0;
    for (auto _ : state) {
        vyr_stream_s* text = vyr_StreamLibraryData(library, nullptr, 0, nullptr);
        if (!text) {
            state.SkipWithError("the library text could not be written");
            break;
        }
        bytes = text->size - 1;
        benchmark::DoNotOptimize(text->data);
        state.PauseTiming();
        lines = 0;
        for (uint64_t i = 0; i < bytes; i++) lines += text->data[i] == '\n';
        vyr__free_stream(text);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["lines"] = (double)lines;
    state.counters["bytes"] = (double)bytes;
    state.counters["lines_per_second"] = benchmark::Counter((double)lines, benchmark::Counter::kIsIterationInvariantRate);
    vyr_FreeLibrary(library);
}
BENCHMARK(BM_WriteLibraryText)->Unit(benchmark::kMillisecond);

} // namespace

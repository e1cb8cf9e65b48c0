// Writing the whole library text of the synthetic library the loader benchmark reads (500 effects of
// 4 particle emitters, saved_library.h), with the shape entry names a package save gives it. Reports
// the time of one whole text, its lines per second and its size in bytes.

#include <benchmark/benchmark.h>

#include "support/vyr/saved_library.h"
#include "vyrelight.h"

namespace {

bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

void BM_WriteLibraryText(benchmark::State& state) {
    test_kit::SavedLibrary saved;
    saved.Build();
    vyr_vector_t<vyr_package_entry_name_s> names;
    memset((void*)&names, 0, sizeof(names));
    vyr_MakePackageEntryNames(saved.library, &saved.info, &names);
    uint64_t bytes = 0, lines = 0;
    for (auto _ : state) {
        vyr_stream_s* text = vyr_StreamLibraryData(saved.library, names.data, names.size, &saved.info);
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
    names.free();
    saved.Free();
}
BENCHMARK(BM_WriteLibraryText)->Unit(benchmark::kMillisecond);

} // namespace

// Writing the whole library text of the synthetic library the loader benchmark reads (500 effects of
// 4 particle emitters, saved_library.h), with the shape entry names a package save gives it. Reports
// the time of one whole text, its lines per second and its size in bytes. BM_SaveSampleLibrary saves
// the sample library's four effects repeated to 4, 40, 400 and 2,000 effects (sample_library.h),
// loaded once, as a package in memory (the text, the package image and its check: a save but for the
// file write).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/vyr/sample_library.h"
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

void BM_SaveSampleLibrary(benchmark::State& state) {
    const std::string image = test_kit::SampleLibraryPackage((uint32_t)state.range(0));
    vyr_library_s* library = vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), nullptr, nullptr, nullptr);
    const auto files = test_kit::SampleShapeFiles();
    std::vector<vyr_shape_bytes_s> shapes;
    for (const auto& file : files) {
        vyr_hasher_s hasher;
        shapes.push_back({vyr_Hash(&hasher, file.second.data(), file.second.size(), 0), file.second.data(), file.second.size()});
    }
    vyr_library_save_info_s info = {};
    info.shapes = shapes.data();
    info.shape_count = (uint32_t)shapes.size();
    uint64_t bytes = 0;
    // One save untimed first: the pools it grows are the process's from then on, as in an editor
    // that has saved before.
    if (vyr_stream_s* warm = vyr_BuildEffectLibraryPackage(library, &info)) vyr__free_stream(warm);
    for (auto _ : state) {
        vyr_stream_s* saved = vyr_BuildEffectLibraryPackage(library, &info);
        if (!saved) {
            state.SkipWithError("the library could not be saved");
            break;
        }
        bytes = saved->size;
        state.PauseTiming();
        vyr__free_stream(saved);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["roots"] = (double)library->effects.size;
    state.counters["file_MiB"] = (double)bytes / (1024.0 * 1024.0);
    vyr_FreeLibrary(library);
    vyr__free_graph_lookups();
}
BENCHMARK(BM_SaveSampleLibrary)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

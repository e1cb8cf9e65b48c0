// Loading a large library: the synthetic library of saved_library.h (500 effects of 4 emitters, every
// graph, path, force, bookmark and setting a saved library carries, 50 shapes of 1 MiB) saved once as
// a package by the library's own saver, outside the timed loops. Reports the load time, lines per
// second, and the library's memory: the peak during the load (sampled from the allocator's statistics
// in the shape loader and the UV lookup, which run with the package still open) and what the loaded
// library keeps. A second pair of benchmarks opens the same package file once (as the loader does)
// and the way of reading it three times over (whole file, file again into the package, then every
// entry copied out), to show what reading in place saves. BM_LoadSampleLibrary loads the sample
// library's four effects repeated to 4, 40, 400 and 2,000 effects (sample_library.h) from a package
// image in memory, with the peak memory of one load above what was held before it.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/vyr/sample_library.h"
#include "support/vyr/saved_library.h"
#include "vyrelight.h"

namespace {

bool started = [] {
    if (!vyr_InitialiseVyrelightMemory(512u << 20, nullptr)) return false;
    vyr__initialise_dictionary(&vyrCurrentContext->data_types);
    vyr__initialise_graph_indexes();
    return true;
}();

uint64_t used_bytes(void) {
    vyr_allocator* allocator = vyrGetAllocator();
    return allocator->total_pool_size - allocator->total_free_size;
}

char package_file[] = "/tmp/vyr_bench_library_XXXXXX";

void remove_package_file(void) {
    unlink(package_file);
}

struct library_files_s {
    std::string text;  // "data.txt"
    size_t lines = 0;
    std::string image; // the package
    std::string path;  // the package saved to a temporary file, removed when the program ends
};

// The synthetic library saved once by vyr_SaveEffectLibraryPackage; the library itself is freed
// before any load is measured.
const library_files_s& library_files(void) {
    static library_files_s files = [] {
        library_files_s f;
        test_kit::SavedLibrary saved;
        saved.Build();
        const int fd = mkstemp(package_file);
        if (fd < 0) abort();
        close(fd);
        atexit(remove_package_file);
        f.path = package_file;
        if (!vyr_SaveEffectLibraryPackage(saved.library, f.path.c_str(), &saved.info)) abort();

        vyr_vector_t<vyr_package_entry_name_s> names;
        memset((void*)&names, 0, sizeof(names));
        vyr_MakePackageEntryNames(saved.library, &saved.info, &names);
        vyr_stream_s* text = vyr_StreamLibraryData(saved.library, names.data, names.size, &saved.info);
        if (!text) abort();
        f.text.assign(text->data, text->size - 1);
        vyr__free_stream(text);
        names.free();
        saved.Free();
        vyr__free_graph_lookups();
        for (char c : f.text) f.lines += c == '\n';

        vyr_stream_s image;
        memset((void*)&image, 0, sizeof(image));
        vyr__read_entire_file(f.path.c_str(), &image, false);
        if (!image.data || image.size == 0) abort();
        f.image.assign(image.data, image.size);
        image.Free();
        return f;
    }();
    return files;
}

// The largest allocator use seen while the loader's callbacks run.
struct peak_probe_s {
    uint64_t peak = 0;
    void sample() {
        uint64_t used = used_bytes();
        if (used > peak) peak = used;
    }
};

void probe_shape(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    ((peak_probe_s*)user_data)->sample();
    vyr_SetImagePointer(image, user_data);
}

peak_probe_s* uv_probe = nullptr;
void probe_uv(void* image, vyr_gpu_image_data_s* row, int frame) {
    if (uv_probe && frame == 0) uv_probe->sample();
}

std::string package_path(void) {
    return library_files().path;
}

void report(benchmark::State& state, uint64_t before, uint64_t peak, uint64_t retained) {
    const double mib = 1024.0 * 1024.0;
    state.counters["lines_per_s"] = benchmark::Counter((double)library_files().lines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = (double)library_files().lines;
    state.counters["text_MiB"] = (double)library_files().text.size() / mib;
    state.counters["file_MiB"] = (double)library_files().image.size() / mib;
    state.counters["peak_MiB"] = (double)(peak - before) / mib;
    state.counters["retained_MiB"] = (double)(retained - before) / mib;
}

// One timed load per iteration; the library is freed outside the timing.
template <typename Load>
void MeasureLoads(benchmark::State& state, Load load) {
    const uint64_t before = used_bytes();
    peak_probe_s probe;
    uv_probe = &probe;
    uint64_t retained = 0;
    for (auto _ : state) {
        vyr_library_s* library = load(&probe);
        probe.sample();
        retained = used_bytes();
        if (vyr_GetLibraryErrorStatus(library) != 0) state.SkipWithError("the library did not load cleanly");
        state.PauseTiming();
        vyr_FreeLibrary(library);
        vyr__free_graph_lookups();
        state.ResumeTiming();
    }
    uv_probe = nullptr;
    report(state, before, probe.peak, retained);
}

void BM_LoadLibraryFromMemory(benchmark::State& state) {
    const std::string& image = library_files().image;
    MeasureLoads(state, [&](peak_probe_s* probe) {
        return vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), probe_shape, probe_uv, probe);
    });
}
BENCHMARK(BM_LoadLibraryFromMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLibraryFromFile(benchmark::State& state) {
    const std::string path = package_path();
    MeasureLoads(state, [&](peak_probe_s* probe) {
        return vyr_LoadEffectLibrary(path.c_str(), probe_shape, probe_uv, probe);
    });
}
BENCHMARK(BM_LoadLibraryFromFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The largest allocator use seen while `run` runs, sampled every 50 us on a thread of its own under
// the allocator's lock (its statistics pass through larger values inside an allocation).
template <typename Run>
uint64_t SampledPeak(Run run) {
    std::atomic<bool> running{true};
    uint64_t peak = used_bytes();
    std::thread sampler([&] {
        vyr_allocator* allocator = vyrGetAllocator();
        while (running.load()) {
            vyr__spin_lock(&allocator->lock);
            const uint64_t used = allocator->total_pool_size - allocator->total_free_size;
            vyr__spin_unlock(&allocator->lock);
            if (used > peak) peak = used;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    run();
    running = false;
    sampler.join();
    return peak;
}

void BM_LoadSampleLibrary(benchmark::State& state) {
    const std::string image = test_kit::SampleLibraryPackage((uint32_t)state.range(0));
    auto load = [&] { return vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), nullptr, nullptr, nullptr); };
    // One load untimed with the memory sampler beside it, then the timed ones.
    const uint64_t before = used_bytes();
    vyr_library_s* sampled = nullptr;
    const uint64_t peak = SampledPeak([&] { sampled = load(); });
    const uint64_t retained = used_bytes();
    uint32_t roots = sampled->effects.size;
    vyr_FreeLibrary(sampled);
    vyr__free_graph_lookups();
    for (auto _ : state) {
        vyr_library_s* library = load();
        if (vyr_GetLibraryErrorStatus(library) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED) state.SkipWithError("the library did not load cleanly");
        roots = library->effects.size;
        state.PauseTiming();
        vyr_FreeLibrary(library);
        vyr__free_graph_lookups();
        state.ResumeTiming();
    }
    const double mib = 1024.0 * 1024.0;
    state.SetBytesProcessed((int64_t)(state.iterations() * image.size()));
    state.counters["roots"] = (double)roots;
    state.counters["file_MiB"] = (double)image.size() / mib;
    state.counters["peak_MiB"] = (double)(peak - before) / mib;
    state.counters["retained_MiB"] = (double)(retained - before) / mib;
}
BENCHMARK(BM_LoadSampleLibrary)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// Opening the package and reaching every entry's bytes: once, in place (the loader's way).
void BM_OpenPackageOnce(benchmark::State& state) {
    const std::string path = package_path();
    const uint64_t before = used_bytes();
    uint64_t peak = 0;
    for (auto _ : state) {
        vyr_package_s* package = vyr__create_package("");
        vyr__read_regular_file(path.c_str(), package->image, true);
        vyr__load_package_stream(package->image, package);
        uint64_t total = 0;
        for (uint32_t i = 0; i < package->entries.size(); i++) {
            const char* bytes = nullptr;
            uint64_t size = 0;
            if (vyr__package_entry_bytes(package, package->entries.data[i].name, &bytes, &size)) total += size;
        }
        benchmark::DoNotOptimize(total);
        peak = used_bytes();
        vyr__free_package(package);
    }
    state.counters["peak_MiB"] = (double)(peak - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenPackageOnce)->Unit(benchmark::kMillisecond);

// The same the long way: the whole file into a stream, the file again into the package, then every
// entry copied out of the package's image.
void BM_OpenPackageThreeReads(benchmark::State& state) {
    const std::string path = package_path();
    const uint64_t before = used_bytes();
    uint64_t peak = 0;
    for (auto _ : state) {
        vyr_stream_s whole;
        memset((void*)&whole, 0, sizeof(whole));
        vyr__read_entire_file(path.c_str(), &whole, false);
        vyr_package_s* package = vyr__create_package("");
        vyr__load_package_file(path.c_str(), package);
        uint64_t total = 0;
        for (uint32_t i = 0; i < package->entries.size(); i++) {
            vyr_package_entry_info_t* entry = vyr__get_package_file(package, package->entries.data[i].name);
            if (entry) total += entry->data.size;
        }
        benchmark::DoNotOptimize(total);
        peak = used_bytes();
        vyr__free_package(package);
        whole.Free();
    }
    state.counters["peak_MiB"] = (double)(peak - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenPackageThreeReads)->Unit(benchmark::kMillisecond);

} // namespace

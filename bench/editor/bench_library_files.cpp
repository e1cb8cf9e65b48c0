// Saving and opening a 100-effect library through the editor's file entries (every_tag_library.h:
// 100 root effects of 4 emitters with paths, forces and a bookmark, every tenth with a ribbon,
// three 1 MiB shapes), each with the file's bytes per second and the particle library's peak memory
// above what it held before (peak_MiB, sampled every 50 us):
// - SavePackage, OpenPackage: as a ".vyr" package (the save's main-thread preparation included);
// - SaveFolder, OpenFolder: as a folder library ("effects.txt" and "shapes/");
// - RecoverySnapshotTaken: the recovery save's part on the main thread (the library text and the
//   shapes' bytes copied), all in one call, and RecoveryWrite: its part on the recovery thread (the
//   package made of them and written safely).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/composition.h"
#include "support/editor/every_tag_library.h"

using namespace vyr_editor;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kEffects = 100;
constexpr uint32_t kEmitters = 4;
constexpr size_t kShapeSize = 1u << 20;

struct LibraryMemory {
    LibraryMemory() { vyr_InitialiseVyrelightMemory(512 << 20, nullptr); }
} library_memory;

uint64_t UsedBytes() {
    const vyr_allocator* allocator = vyrGetAllocator();
    return __atomic_load_n(&allocator->total_pool_size, __ATOMIC_RELAXED) - __atomic_load_n(&allocator->total_free_size, __ATOMIC_RELAXED);
}

// The highest memory in use above the start while it runs (read without the allocator's lock: a
// figure to the nearest sample).
struct PeakSampler {
    std::atomic<bool> running{true};
    uint64_t start = UsedBytes();
    uint64_t peak = start;
    std::thread thread{[this] {
        while (running.load()) {
            const uint64_t used = UsedBytes();
            if (used > peak) peak = used;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }};
    double StopMiB() {
        running = false;
        thread.join();
        return (double)(peak - start) / (1024.0 * 1024.0);
    }
};

uint64_t SizeOf(const std::string& path) {
    if (!fs::is_directory(path)) return fs::file_size(path);
    uint64_t total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// An editor with the 100-effect library open, and a folder for its files.
struct Bench {
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();
    std::string folder;
    Bench() {
        char name[] = "/tmp/vyr_bench_files_XXXXXX";
        if (!mkdtemp(name)) abort();
        folder = name;
        editor->app.main_thread_id = pthread_self();
        editor->app.base_folder = folder + "/";
        test_kit::OpenEveryTagLibrary(editor.get(), kEffects, kEmitters, kShapeSize);
    }
    ~Bench() {
        ReleaseDocument(&editor->document, &editor->load_staging);
        vyr_CleanupEditorMemory(editor.get());
        fs::remove_all(folder);
    }
    std::string Path(const char* name) const { return folder + "/" + name; }
    int32_t Save(LibrarySaveFn entry, const std::string& path) {
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        editor->jobs.file_op_path = path;
        const int32_t result = entry(LibraryFilesContextOf(editor.get()));
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        return result;
    }
};

void Report(benchmark::State& state, uint64_t bytes, double peak_mib) {
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
    state.counters["file_MiB"] = (double)bytes / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak_mib;
}

void Save(benchmark::State& state, LibrarySaveFn entry, const char* name) {
    Bench bench;
    const std::string path = bench.Path(name);
    double peak = 0.0;
    for (auto _ : state) {
        PeakSampler sampler;
        if (bench.Save(entry, path) != vyrFileResult_Done) state.SkipWithError("the save failed");
        const double iteration_peak = sampler.StopMiB();
        if (iteration_peak > peak) peak = iteration_peak;
    }
    Report(state, SizeOf(path), peak);
}

void Open(benchmark::State& state, LibrarySaveFn entry, const char* name) {
    Bench bench;
    const std::string path = bench.Path(name);
    if (bench.Save(entry, path) != vyrFileResult_Done) state.SkipWithError("the save failed");
    double peak = 0.0;
    for (auto _ : state) {
        PeakSampler sampler;
        if (LoadEffectLibraryFromFile(LibraryFilesContextOf(bench.editor.get()), path.c_str(), false) != vyrFileResult_Done) state.SkipWithError("the open failed");
        const double iteration_peak = sampler.StopMiB();
        if (iteration_peak > peak) peak = iteration_peak;
    }
    Report(state, SizeOf(path), peak);
}

void SavePackage(benchmark::State& state) { Save(state, SaveEffectLibraryPackage, "library.vyr"); }
void OpenPackage(benchmark::State& state) { Open(state, SaveEffectLibraryPackage, "library.vyr"); }
void SaveFolder(benchmark::State& state) { Save(state, SaveEffectLibraryFolder, "library"); }
void OpenFolder(benchmark::State& state) { Open(state, SaveEffectLibraryFolder, "library"); }

// The text of a snapshot in bytes.
uint64_t SnapshotBytes(const vyr_editor::RecoverySnapshot& snapshot) {
    uint64_t bytes = 0;
    for (const vyr_stream_s* piece : snapshot.text) bytes += piece ? piece->size : 0;
    return bytes;
}

void RecoverySnapshotTaken(benchmark::State& state) {
    Bench bench;
    uint64_t bytes = 0;
    for (auto _ : state) {
        vyr_editor::RecoverySnapshot* snapshot = BuildRecoverySnapshot(LibraryFilesContextOf(bench.editor.get()));
        if (!snapshot) state.SkipWithError("no snapshot");
        bytes = snapshot ? SnapshotBytes(*snapshot) : 0;
        FreeRecoverySnapshot(snapshot);
    }
    Report(state, bytes, 0.0);
}

void RecoveryWrite(benchmark::State& state) {
    Bench bench;
    vyr_editor::RecoverySnapshot* snapshot = BuildRecoverySnapshot(LibraryFilesContextOf(bench.editor.get()));
    const std::string path = bench.Path("library.vyr_r");
    for (auto _ : state) {
        bench.editor->jobs.recovery_done = false;
        std::thread thread(SaveRecoveryPackage, &bench.editor->jobs, snapshot, path);
        thread.join();
        if (bench.editor->jobs.recovery_result != Recovery_Saved) state.SkipWithError("the recovery save failed");
    }
    Report(state, SizeOf(path), 0.0);
    FreeRecoverySnapshot(snapshot);
}

BENCHMARK(SavePackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecoverySnapshotTaken)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecoveryWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace


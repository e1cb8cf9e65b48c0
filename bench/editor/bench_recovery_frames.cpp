// The recovery save as the interface frame meets it, at the size of a production library: the sample
// library's four effects repeated to 4, 40, 400 and 2,000 effects (sample_library.h), opened as the
// editor opens a folder library, with unsaved changes and its recovery save due. Each iteration is
// one recovery save from the frame it comes due to the frame that reports it written: every frame's
// call of MaybeSaveRecoveryFile is timed (the recovery thread's packing and writing run beside them,
// untimed, 1 ms between frames), by the main thread's processor time (its work, without the moments
// another process had the processor or the disk kept it waiting) and by the clock. The time is the
// slowest frame's work; the counters are the frames the save took, the main thread's work in all of
// them, the slowest frame's work of any iteration ("slowest_ms") and by the clock ("slowest_wall_ms", the greatest of any iteration), and the
// recovery file's size.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/composition.h"
#include "editor.h"
#include "library/library_files.h"
#include "support/vyr/sample_library.h"

namespace {

using namespace vyr_editor;
using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_now{1000};

// The calling thread's processor time in seconds.
double ThreadSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void BM_RecoverySaveFrames(benchmark::State& state) {
    const uint32_t effects = (uint32_t)state.range(0);
    const std::string folder = test_kit::TemporarySampleLibraryFolder(effects);
    vyr_InitialiseVyrelightMemory(1024u << 20, nullptr);
    auto editor = std::make_unique<Editor>();
    editor->app.main_thread_id = pthread_self();
    editor->app.base_folder = std::filesystem::path(folder).parent_path().string() + "/";
    InitConfig(&editor->settings, editor->app.base_folder);
    vyr__initialise_dictionary(&editor->settings.data_types);
    AddCustomDataTypes(&editor->settings);
    editor->settings.config_file_path = editor->app.base_folder + "config.cfg";
    editor->app.clock_ms = [] { return g_now.load(); };
    editor->notifications.clock_ms = editor->app.clock_ms;
    if (LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), folder.c_str(), false) != vyrFileResult_Done) {
        state.SkipWithError("the library did not open");
        return;
    }
    SetAutoRecoveryFile(&editor->jobs, &editor->notifications, folder.c_str());
    const std::string recovery = editor->jobs.recovery_file_path.c_str();
    double slowest_work = 0.0, slowest_wall = 0.0, frames_total = 0.0, main_total = 0.0;
    for (auto _ : state) {
        editor->document.library->unsaved_changes = 1;
        g_now = g_now + editor->jobs.recovery_interval_ms + 1;
        double slowest = 0.0;
        bool started = false;
        for (uint32_t frame = 0;; frame++) {
            const Clock::time_point start = Clock::now();
            const double work_start = ThreadSeconds();
            MaybeSaveRecoveryFile(editor.get());
            const double work = ThreadSeconds() - work_start;
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            slowest = work > slowest ? work : slowest;
            slowest_wall = wall > slowest_wall ? wall : slowest_wall;
            main_total += work;
            frames_total += 1.0;
            started = started || editor->jobs.recovery_running;
            if (started && !editor->jobs.recovery_running) break; // written and reported
            if (frame > 1000000) {
                state.SkipWithError("the recovery save did not end");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(slowest);
        slowest_work = slowest > slowest_work ? slowest : slowest_work;
    }
    const double iterations = (double)state.iterations();
    state.counters["frames"] = frames_total / iterations;
    state.counters["main_ms"] = main_total * 1000.0 / iterations;
    state.counters["slowest_ms"] = slowest_work * 1000.0;
    state.counters["slowest_wall_ms"] = slowest_wall * 1000.0;
    std::error_code error;
    state.counters["file_MB"] = (double)std::filesystem::file_size(recovery, error) / (1024.0 * 1024.0);
    state.counters["roots"] = (double)editor->document.library->effects.size;
    JoinEditorThreads(&editor->jobs);
    ReleaseDocument(&editor->document, &editor->load_staging);
    vyr_CleanupEditorMemory(editor.get());
    editor.reset();
    vyr__release_context_memory(false);
}
BENCHMARK(BM_RecoverySaveFrames)->ArgName("effects")->Arg(4)->Arg(40)->Arg(400)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

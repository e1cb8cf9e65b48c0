// The whole editor idle on lavapipe (validation off) in a 1280x768 window, kept drawing at its
// update rate (at rest it would draw nothing): the main thread's CPU time per rendered frame, the
// process's (lavapipe renders on its own threads) and the frames per second, over a stretch of
// frames after the start-up has settled. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_editor_idle
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor.h"
#include "app/program.h"

namespace {

constexpr int kSettleFrames = 30;   // start-up, first layout, font atlas
constexpr int kMeasuredFrames = 240;

uint64_t clock_ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

struct Session {
    int frames = 0;
    uint64_t thread_cpu = 0, process_cpu = 0, wall = 0; // at the start of the measured stretch
    double thread_us_per_frame = 0.0, process_us_per_frame = 0.0, fps = 0.0;
};

void on_frame(void* user) {
    Session* s = (Session*)user;
    s->frames += 1;
    if (s->frames == kSettleFrames) {
        s->thread_cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        s->process_cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        s->wall = clock_ns(CLOCK_MONOTONIC);
    }
    if (s->frames == kSettleFrames + kMeasuredFrames) {
        s->thread_us_per_frame = (double)(clock_ns(CLOCK_THREAD_CPUTIME_ID) - s->thread_cpu) / 1000.0 / kMeasuredFrames;
        s->process_us_per_frame = (double)(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - s->process_cpu) / 1000.0 / kMeasuredFrames;
        s->fps = kMeasuredFrames / ((double)(clock_ns(CLOCK_MONOTONIC) - s->wall) / 1e9);
        SetCloseFlag(&vyr_editor::editor.app, true);
    }
}

void BM_EditorIdleFrame(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return;
    }
    char pattern[] = "/tmp/vyr_editor_bench_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::ofstream(folder + "/config.cfg") << "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\n"
                                             "window_maximised=0\nwindow_width=1280\nwindow_height=768\nsync_refresh_rate=0\n";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Session session;
    for (auto _ : state) {
        vyr_editor::EditorLaunch launch;
        launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
        launch.frame_hook = on_frame;
        launch.keep_drawing = true; // the cost of a frame, drawn at the update rate though nothing changes
        launch.frame_hook_user = &session;
        if (vyr_editor::RunEditor(launch) != vyr_editor::kExitOk) state.SkipWithError("the editor did not start");
    }
    std::filesystem::current_path(previous);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    state.counters["main_thread_cpu_us_per_frame"] = session.thread_us_per_frame;
    state.counters["process_cpu_us_per_frame"] = session.process_us_per_frame;
    state.counters["frames_per_second"] = session.fps;
}
BENCHMARK(BM_EditorIdleFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

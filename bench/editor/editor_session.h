// One run of the whole editor for a benchmark, on lavapipe (validation off) in a 1280x768 window:
// a fresh working folder holding the user folders, with a settings file for that window, the editor started from the built
// resource package, and a frame hook that times the main thread's CPU, the process's CPU (lavapipe
// renders on its own threads) and the wall clock over a stretch of frames after the start-up has
// settled, then closes the editor. Needs a display (xvfb-run -a -s "-screen 0 1920x1080x24").
//
//   editor_bench::Session session;
//   session.on_frame = ...;                     // optional: called with the frame number first
//   session.library = "/tmp/.../Library";        // optional: a library to open, as on the command line
//   editor_bench::Run(state, &session);         // the three figures as counters
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/program.h"
#include "editor.h"
#include "support/editor/user_folders.h"

namespace editor_bench {

constexpr int kSettleFrames = 30;   // start-up, first layout, font atlas
constexpr int kMeasuredFrames = 240;

inline uint64_t clock_ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

struct Session {
    int frames = 0;
    uint64_t thread_cpu = 0, process_cpu = 0, wall = 0; // at the start of the measured stretch
    double thread_us_per_frame = 0.0, process_us_per_frame = 0.0, fps = 0.0;
    void (*on_frame)(Session* session, int frame) = nullptr; // the benchmark's own work after each frame
    void (*on_close)(Session* session) = nullptr;             // before the editor closes
    void* user = nullptr;
    int settle_frames = kSettleFrames; // frames before the measured stretch
    std::string library;               // a library the editor opens as its command line's argument; empty for none
};

inline void on_frame(void* user) {
    Session* s = (Session*)user;
    s->frames += 1;
    if (s->on_frame) s->on_frame(s, s->frames);
    if (s->frames == s->settle_frames) {
        s->thread_cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        s->process_cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        s->wall = clock_ns(CLOCK_MONOTONIC);
    }
    if (s->frames == s->settle_frames + kMeasuredFrames) {
        s->thread_us_per_frame = (double)(clock_ns(CLOCK_THREAD_CPUTIME_ID) - s->thread_cpu) / 1000.0 / kMeasuredFrames;
        s->process_us_per_frame = (double)(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - s->process_cpu) / 1000.0 / kMeasuredFrames;
        s->fps = kMeasuredFrames / ((double)(clock_ns(CLOCK_MONOTONIC) - s->wall) / 1e9);
        if (s->on_close) s->on_close(s);
        SetCloseFlag(&vyr_editor::editor.app, true);
    }
}

// Runs the editor once per iteration with the session's hook; reports the figures as counters.
inline void Run(benchmark::State& state, Session* session) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return;
    }
    test_kit::temporary_folder folder;
    test_kit::user_folders folders(folder); // the editor's settings and log are the run's own
    std::ofstream(folders.config("config.cfg")) << "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\n"
                                                   "window_maximised=0\nwindow_width=1280\nwindow_height=768\nsync_refresh_rate=0\n";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    for (auto _ : state) {
        vyr_editor::EditorLaunch launch;
        char program[] = "vyr_editor";
        char* argv[] = {program, session->library.data(), nullptr};
        if (!session->library.empty()) {
            launch.argc = 2;
            launch.argv = argv;
        }
        launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
        launch.frame_hook = on_frame;
        launch.frame_hook_user = session;
        launch.keep_drawing = true; // the cost of a frame, drawn at the update rate even when nothing changes
        if (vyr_editor::RunEditor(launch) != vyr_editor::kExitOk) state.SkipWithError("the editor did not start");
    }
    std::filesystem::current_path(previous);
    state.counters["main_thread_cpu_us_per_frame"] = session->thread_us_per_frame;
    state.counters["process_cpu_us_per_frame"] = session->process_us_per_frame;
    state.counters["frames_per_second"] = session->fps;
}

} // namespace editor_bench

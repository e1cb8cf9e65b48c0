// The whole editor on lavapipe (validation off) in a 1280x768 window with 100,000 particles in the
// preview: the main thread's CPU time per rendered frame, the process's (lavapipe renders on its
// own threads) and the frames per second. The particles come from an instance source in place of
// the preview stage (a 400 x 250 grid of small billboards before the preview camera), so the figure
// is the renderer's and the editor's frame (feeding, upload, the frame graph, drawing, the
// interface), not the simulation's. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_particle_frame
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor.h"

namespace {

constexpr int kSettleFrames = 30;
constexpr int kMeasuredFrames = 240;
constexpr uint32_t kColumns = 400, kRows = 250; // 100,000 particles

uint64_t clock_ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

struct Session {
    int frames = 0;
    uint64_t thread_cpu = 0, process_cpu = 0, wall = 0;
    double thread_us_per_frame = 0.0, process_us_per_frame = 0.0, fps = 0.0;
    std::vector<vyr_instance_s> instances;
    uint32_t drawn = 0;
};

void particle_source(void* user, const void** instances, uint32_t* count) {
    Session* s = (Session*)user;
    *instances = s->instances.data();
    *count = (uint32_t)s->instances.size();
    s->drawn = *count;
}

// The preview's camera looks along +x from the origin: a wall of particles 8 units ahead.
void make_particles(Session* s) {
    s->instances.resize(kColumns * kRows);
    for (uint32_t row = 0; row < kRows; ++row) {
        for (uint32_t column = 0; column < kColumns; ++column) {
            vyr_instance_s& p = s->instances[row * kColumns + column];
            memset(&p, 0, sizeof(p));
            p.position[0] = 8.0f + (float)((row * 7 + column * 13) % 17) * 0.01f;
            p.position[1] = -3.0f + 6.0f * (float)row / kRows;
            p.position[2] = -5.0f + 10.0f * (float)column / kColumns;
            p.quaternion[3] = 32767;
            const uint32_t size = (uint32_t)(0.04f * 511.984375f);
            p.size = size | size << 16;
            p.intensity = 255;
            p.alpha = 255u | 255u << 8 | 128u << 16;
        }
    }
}

// Gives the library's render resources the rows the particles read: one property row, one shape row
// and the colour-ramp image.
void prepare_rows(vyr_editor::Editor* e) {
    vyr_editor::vyr_library_render_resources_s* resources = &e->preview.library_render_resources;
    vyr_gpu_particle_properties_s properties = {};
    vyr_gpu_image_data_s shape = {};
    shape.uv[2] = shape.uv[3] = 1.0f;
    shape.frame_count = 1.0f;
    vyr_editor::vesk__vyr_upload_rows(e->app.context, &resources->particle_properties, &resources->particle_properties_index, &properties,
                                      sizeof(properties), sizeof(properties), "particle properties", "%zu\n");
    vyr_editor::vesk__vyr_upload_rows(e->app.context, &resources->image_data, &resources->image_data_index, &shape, sizeof(shape),
                                      sizeof(shape), "image data", "%zu\n");
    vyr_editor::vesk__vyr_build_color_ramps_texture(resources, e->document.library);
}

void on_frame(void* user) {
    Session* s = (Session*)user;
    vyr_editor::Editor* e = &vyr_editor::editor;
    s->frames += 1;
    if (s->frames == 1) {
        prepare_rows(e);
        e->preview.instance_source = particle_source;
        e->preview.instance_source_user = s;
    }
    if (s->frames == kSettleFrames) {
        s->thread_cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        s->process_cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        s->wall = clock_ns(CLOCK_MONOTONIC);
    }
    if (s->frames == kSettleFrames + kMeasuredFrames) {
        s->thread_us_per_frame = (double)(clock_ns(CLOCK_THREAD_CPUTIME_ID) - s->thread_cpu) / 1000.0 / kMeasuredFrames;
        s->process_us_per_frame = (double)(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - s->process_cpu) / 1000.0 / kMeasuredFrames;
        s->fps = kMeasuredFrames / ((double)(clock_ns(CLOCK_MONOTONIC) - s->wall) / 1e9);
        e->preview.instance_source = nullptr;
        SetCloseFlag(&e->app, true);
    }
}

void BM_EditorFrameWith100kParticles(benchmark::State& state) {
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
    make_particles(&session);
    for (auto _ : state) {
        vyr_editor::EditorLaunch launch;
        launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
        launch.frame_hook = on_frame;
        launch.frame_hook_user = &session;
        if (vyr_editor::RunEditor(launch) != vyr_editor::kExitOk) state.SkipWithError("the editor did not start");
    }
    std::filesystem::current_path(previous);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    state.counters["particles_fed"] = session.drawn;
    state.counters["main_thread_cpu_us_per_frame"] = session.thread_us_per_frame;
    state.counters["process_cpu_us_per_frame"] = session.process_us_per_frame;
    state.counters["frames_per_second"] = session.fps;
}
BENCHMARK(BM_EditorFrameWith100kParticles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

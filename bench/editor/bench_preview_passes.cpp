// The preview's cost by pass: the whole editor on lavapipe (validation off) in a 1600x1000 window on
// a first run, so the shipped sample library opens with its fire playing in the Preview window, and
// the renderer's GPU profiler (timestamps round every pass of the frame graph) and CPU profiler
// (the main loop's phases and the recording of every pass) on. Over a stretch of frames after the
// start-up has settled, each zone's median time per frame is printed as a counter: gpu_us:<pass>
// for the GPU's time in a pass (lavapipe's own threads), cpu_us:<zone> for the main thread's, with
// the frames per second, the process's CPU time per frame and how many of the frames drew.
//
// BM_PreviewPasses/playing:1 lets the fire play, as a user sees it; playing:0 pauses it first, so
// the stretch shows what a frame costs when the preview shows nothing new (the editor draws such
// frames only while something else changes; this benchmark keeps drawing every update tick);
// bloom:0 turns the preview's bloom off, to show what its passes cost.
// BM_PreviewPassCosts measures what each drawing pass of the playing preview costs the whole
// process (the main thread's recording and lavapipe's threads that run it), which GPU timestamps on
// lavapipe cannot tell: in one run, stretches of frames with every pass as it is alternate with
// stretches in which one pass's task is swapped for one that records nothing (the passes in turn),
// and cpu_ms:<pass> is the process's CPU per frame with the pass less without it. Taken side by side
// in one run, the figures hold on a loaded machine where whole runs differ by half.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_preview_passes
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "context/context.h"
#include "editor.h"
#include "graph/frame_graph.h"
#include "support/editor/user_folders.h"
#include "vesk/vesk.h"

namespace {

constexpr int kSettleFrames = 60;    // start-up, the sample library's load, the first layout, the font atlas
constexpr int kMeasuredFrames = 120;
constexpr const char* kSettings = "first_run=1\nshow_about_at_start=0\nshow_help_window=0\nwindow_maximised=0\n"
                                  "window_width=1600\nwindow_height=1000\nwindow_x=0\nwindow_y=0\n";

uint64_t clock_ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

struct Passes {
    bool playing = true;
    bool bloom = true;
    int frames = 0;
    uint64_t process_cpu = 0, wall = 0;
    double process_us_per_frame = 0.0, fps = 0.0;
    // Each zone's time in each measured frame it was seen in, microseconds (a zone seen more than
    // once in a frame adds up).
    std::map<std::string, std::vector<double>> gpu, cpu;
};

// The last read-back frame's GPU zones, added up by name into `into`: a pass under its own name, a
// zone inside a pass (a bloom level) after a "/".
void take_gpu_zones(const vesk_gpu_profile_zone_s* zones, uint32_t count, std::map<std::string, std::vector<double>>* into) {
    std::map<std::string, double> frame;
    for (uint32_t i = 0; i < count; ++i) frame[(zones[i].depth > 0 ? "/" : "") + std::string(zones[i].name)] += zones[i].time;
    for (const auto& [name, time] : frame) (*into)[name].push_back(time);
}

void on_frame(void* user) {
    Passes* p = (Passes*)user;
    vyr_editor::Editor* e = &vyr_editor::editor;
    vesk_context_t* context = e->app.context;
    p->frames += 1;
    if (p->frames == kSettleFrames / 2 && !p->playing) e->preview.paused = true;
    if (p->frames == kSettleFrames / 2) e->preview.render.bloom = p->bloom;
    if (p->frames == kSettleFrames) {
        p->process_cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        p->wall = clock_ns(CLOCK_MONOTONIC);
    }
    if (p->frames > kSettleFrames) {
        uint32_t count = 0;
        const vesk_gpu_profile_zone_s* gpu = vesk_GetGPUProfileResults(context, &count);
        take_gpu_zones(gpu, count, &p->gpu);
        const vesk_cpu_profile_zone_s* cpu = vesk_GetCPUProfileResults(context, &count);
        // The main loop's phases and the graph's run; the passes' recording inside it is kept too.
        std::map<std::string, double> frame;
        for (uint32_t i = 0; i < count; ++i) {
            if (cpu[i].depth == 1 || strncmp(cpu[i].name, "Pass ", 5) != 0) frame[cpu[i].name] += cpu[i].time;
        }
        for (const auto& [name, time] : frame) p->cpu[name].push_back(time);
    }
    if (p->frames == kSettleFrames + kMeasuredFrames) {
        p->process_us_per_frame = (double)(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - p->process_cpu) / 1000.0 / kMeasuredFrames;
        p->fps = kMeasuredFrames / ((double)(clock_ns(CLOCK_MONOTONIC) - p->wall) / 1e9);
        SetCloseFlag(&e->app, true);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the editor once per iteration on a first run in a temporary folder of its own, drawing every
// update tick, `hook` called after each frame; false when there is no display to run it on.
bool RunFirstRun(benchmark::State& state, void (*hook)(void*), void* user, uint32_t context_flags) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run -a)");
        return false;
    }
    test_kit::temporary_folder folder;
    test_kit::user_folders folders(folder); // settings, log and the first run's copy of the samples go there
    std::ofstream(folders.config("config.cfg")) << kSettings;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    for (auto _ : state) {
        vyr_editor::EditorLaunch launch;
        launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
        launch.frame_hook = hook;
        launch.frame_hook_user = user;
        launch.keep_drawing = true;
        launch.context_flags = context_flags;
        if (vyr_editor::RunEditor(launch) != vyr_editor::kExitOk) state.SkipWithError("the editor did not start");
    }
    std::filesystem::current_path(previous);
    return true;
}

void BM_PreviewPasses(benchmark::State& state) {
    Passes passes;
    passes.playing = state.range(0) != 0;
    passes.bloom = state.range(1) != 0;
    if (!RunFirstRun(state, on_frame, &passes, vesk_context_info_flag_gpu_profiler | vesk_context_info_flag_cpu_profiler)) return;
    if (passes.frames < kSettleFrames + kMeasuredFrames) {
        state.SkipWithError("the editor closed early");
        return;
    }
    double gpu_total = 0.0;
    for (const auto& [name, times] : passes.gpu) {
        const double us = median(times) * (double)times.size() / kMeasuredFrames; // a zone not in every frame counts by its share
        state.counters["gpu_us:" + name] = us;
        if (name[0] != '/') gpu_total += us;
    }
    for (const auto& [name, times] : passes.cpu) state.counters["cpu_us:" + name] = median(times) * (double)times.size() / kMeasuredFrames;
    state.counters["gpu_us_all_passes"] = gpu_total;
    state.counters["process_cpu_us_per_frame"] = passes.process_us_per_frame;
    state.counters["frames_per_second"] = passes.fps;
}
BENCHMARK(BM_PreviewPasses)->ArgNames({"playing", "bloom"})->Args({1, 1})->Args({0, 1})->Args({1, 0})->Iterations(1)->Unit(benchmark::kSecond);

// The passes BM_PreviewPassCosts weighs, by their names in the main window's frame graph. A preview
// target of the canvas's size is tone-mapped by the GUI pass straight into the window: its tone
// mapping is then part of "Dear ImGui Viewport Pass", and "Tonemap Pass" (only at a texture scale
// above 1) weighs nothing.
constexpr const char* kWeighedPasses[] = {"Background Pass", "Preview Pass",  "Downsampler Pass", "Upsampler Pass",
                                          "Tonemap Pass",    "Dear ImGui Viewport Pass"};
constexpr int kWeighedCount = (int)(sizeof(kWeighedPasses) / sizeof(kWeighedPasses[0]));
constexpr int kStretchFrames = 12;  // frames of one stretch; the first kStretchSettle are not counted
constexpr int kStretchSettle = 2;   // the frames in flight finish what the stretch before recorded
constexpr int kCostRounds = 6;      // rounds of (all passes, without pass 1, all passes, without pass 2, ...)

struct PassCosts {
    int frames = 0;
    int stretch = 0;                      // stretch number; even: all passes, odd: without pass (stretch / 2) % kWeighedCount
    uint64_t last_cpu = 0;
    double cpu[kWeighedCount + 1] = {};   // process CPU nanoseconds counted: [0] all passes, [1 + p] without pass p
    int counted[kWeighedCount + 1] = {};
    bool done = false;
};

// Swaps the task of every pass named `name` in the context's cached frame graphs for `task`, keeping
// the one it had in `kept` (by pass node); with restore, puts the kept ones back.
std::map<vesk_pass_node_t*, vesk_pass_task_t> g_kept_tasks;
void swap_pass_tasks(vesk_context_t* context, const char* name, bool restore) {
    const vesk_map& cache = context->frame_graph_cache;
    for (uint32_t e = 0; e < vesk__vec_count(cache.entries); ++e) {
        auto* graph = (vesk_frame_graph_t*)cache.values[cache.entries[e].index];
        for (uint32_t g = 0; graph && g < vesk__pass_group_count(graph); ++g) {
            vesk_pass_group_t* group = vesk__pass_group(graph, g);
            for (uint32_t i = 0; i < vesk__vec_count(group->pass_nodes); ++i) {
                vesk_pass_node_t* pass = group->pass_nodes[i];
                if (!pass->name || strcmp(pass->name, name) != 0) continue;
                if (!restore) {
                    g_kept_tasks.emplace(pass, pass->task);
                    pass->task = vesk_EmptyRenderPass;
                } else if (auto kept = g_kept_tasks.find(pass); kept != g_kept_tasks.end()) {
                    pass->task = kept->second;
                }
            }
        }
    }
    if (restore) g_kept_tasks.clear();
}

void on_cost_frame(void* user) {
    PassCosts* p = (PassCosts*)user;
    vyr_editor::Editor* e = &vyr_editor::editor;
    p->frames += 1;
    if (p->frames < kSettleFrames) return;
    const uint64_t now = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
    const int in_stretch = (p->frames - kSettleFrames) % kStretchFrames;
    const int slot = p->stretch % 2 == 0 ? 0 : 1 + (p->stretch / 2) % kWeighedCount;
    if (p->frames > kSettleFrames && in_stretch > kStretchSettle) {
        p->cpu[slot] += (double)(now - p->last_cpu);
        p->counted[slot] += 1;
    }
    p->last_cpu = now;
    if (in_stretch == kStretchFrames - 1) {
        if (slot > 0) swap_pass_tasks(e->app.context, kWeighedPasses[slot - 1], true);
        p->stretch += 1;
        if (p->stretch == 2 * kWeighedCount * kCostRounds) {
            p->done = true;
            SetCloseFlag(&e->app, true);
            return;
        }
        if (p->stretch % 2 == 1) swap_pass_tasks(e->app.context, kWeighedPasses[(p->stretch / 2) % kWeighedCount], false);
    }
}

void BM_PreviewPassCosts(benchmark::State& state) {
    PassCosts costs;
    if (!RunFirstRun(state, on_cost_frame, &costs, 0)) return;
    if (!costs.done || costs.counted[0] == 0) {
        state.SkipWithError("the editor closed early");
        return;
    }
    const double all = costs.cpu[0] / costs.counted[0] / 1e6;
    state.counters["cpu_ms_per_frame"] = all;
    for (int pass = 0; pass < kWeighedCount; ++pass) {
        if (costs.counted[1 + pass] == 0) continue;
        state.counters[std::string("cpu_ms:") + kWeighedPasses[pass]] = all - costs.cpu[1 + pass] / costs.counted[1 + pass] / 1e6;
    }
}
BENCHMARK(BM_PreviewPassCosts)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

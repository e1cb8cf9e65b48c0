// The real editor program (vyr_editor) as a user starts it, on lavapipe under an Xvfb display of
// the benchmark's own, in a temporary working folder (holding its user folders: settings, window
// settings, log), its window 1600 x 1000:
// - BM_EditorProcessAtRest and BM_EditorProcessPreviewPlaying: the whole process's CPU time per
//   second of wall time (lavapipe renders on the editor's own threads, so they count too) beside the
//   frames it presents per second, left alone on its first screen and while its preview plays. Each
//   figure is the median of several windows of a few seconds, taken after the start-up has settled.
//   At rest it is not a first run (no library opens); playing, it is a first run, which opens the
//   shipped sample library with its fire playing in the Preview window.
// - BM_EditorStartWarm and BM_EditorStartFirstRun: the time from starting the program to its first
//   drawn frame (the line the editor prints then), and to the frame after it, the first that answers
//   input (seconds_to_second_frame). Warm: a folder whose settings were written by an
//   earlier start, the program and its files in the system's caches (a first start is not counted);
//   first run: each start in an empty folder (no config.cfg, no recovery file), as a new user's, so
//   the sample library opens too.
//
// Beside the whole process, each figure of frames is split by kind of thread (see kind_of_thread):
// the main thread, the particle library's stage and worker threads, lavapipe's rasterizer threads,
// the driver's queue thread and compute workers, the window system's threads and the rest, as
// milliseconds of CPU per presented frame.
//
// The frames are counted by Mesa's overlay layer (VK_LAYER_MESA_overlay, which Mesa's Vulkan drivers
// ship) writing its frame counts to a file and drawing nothing; without the layer the frame counters
// are left out.
//
//   build/release/bench/editor/editor_bench_editor_process
// VYR_EDITOR_BENCH_PROGRAM names another build of the program (an older one, its resource package
// beside it): each benchmark then runs for it too, beside this build's (the argument 1, after 0), so
// one run compares them on the same machine at the same time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kSettleSeconds = 6.0;  // start-up, the first layout and the font atlas, then rest
constexpr double kWindowSeconds = 3.0;  // one measured stretch
constexpr int kWindows = 5;             // stretches per figure; the median is reported
constexpr int kStarts = 5;              // measured starts per start-up figure; the median is reported
constexpr double kLongestStartSeconds = 60.0;
constexpr const char* kScreen = "1920x1080x24";
constexpr const char* kSettings = "window_maximised=0\nwindow_width=1600\nwindow_height=1000\nwindow_x=0\nwindow_y=0\n"
                                  "show_about_at_start=0\nshow_help_window=0\n";
constexpr const char* kNotFirstRun = "first_run=0\nload_last_file=0\n";
constexpr const char* kFirstRun = "first_run=1\n";
constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.json";
constexpr const char* kOverlayLayer = "/usr/share/vulkan/explicit_layer.d/VkLayer_MESA_overlay.json";
constexpr const char* kFrameCounts = "frame_counts.csv"; // the overlay's file, in the working folder
constexpr const char* kFirstFrameText = "First frame drawn"; // the editor's line at its first frame
constexpr const char* kSecondFrameText = "Second frame drawn"; // and at the next, the first that answers input

double wall_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

void sleep_seconds(double seconds) {
    timespec span = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&span, nullptr);
}

// CPU seconds of process `pid` so far: the run time of all its threads, in nanoseconds as the
// scheduler counts them (the tick-counted times of /proc/<pid>/stat cannot tell 1% from 0 in a few
// seconds); negative once it is gone.
double process_cpu_seconds(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    unsigned long long run_ns = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream file(task.path() / "schedstat");
        unsigned long long thread_ns = 0;
        if (file >> thread_ns) {
            run_ns += thread_ns;
            any = true;
        }
    }
    return any ? (double)run_ns / 1e9 : -1.0;
}

// The threads of a process by what runs on them, told apart by thread id, name and age: the main
// thread (the interface, the preview stage's feeding, the frame graph, command recording and the
// present call), the particle library's stage and worker threads ("vyr stage", "vyr worker"),
// lavapipe's rasterizer threads ("llvmpipe-N"), Mesa's window-system threads ("WSI ..."), and the
// driver's threads that keep the program's name: the queue thread, which the device makes before its
// rasterizer threads, and the compute workers made after them (with an older program's unnamed
// stage and worker threads among them).
enum ThreadKind { kMainThread, kStageWorkers, kRasterizer, kDriverQueue, kDriverCompute, kWindowSystem, kOtherThreads, kThreadKinds };
constexpr const char* kThreadKindNames[kThreadKinds] = {"main",         "stage_workers", "llvmpipe", "driver_queue",
                                                        "driver_compute", "window_system", "other_threads"};

struct ThreadTime {
    pid_t tid;
    std::string name;
    double seconds;
};

ThreadKind kind_of_thread(pid_t pid, const ThreadTime& thread, const std::string& program_name, pid_t first_rasterizer) {
    if (thread.tid == pid) return kMainThread;
    if (thread.name.rfind("vyr ", 0) == 0) return kStageWorkers;
    if (thread.name.rfind("llvmpipe", 0) == 0) return kRasterizer;
    if (thread.name.rfind("WSI", 0) == 0) return kWindowSystem;
    if (thread.name == program_name && first_rasterizer > 0) return thread.tid < first_rasterizer ? kDriverQueue : kDriverCompute;
    return kOtherThreads;
}

// CPU seconds of process `pid` so far by kind of thread (as process_cpu_seconds counts them); false
// once it is gone.
bool thread_cpu_seconds(pid_t pid, double (&seconds)[kThreadKinds]) {
    for (double& s : seconds) s = 0.0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<ThreadTime> threads;
    std::string program_name;
    pid_t first_rasterizer = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        std::ifstream comm(task.path() / "comm");
        unsigned long long thread_ns = 0;
        ThreadTime thread = {(pid_t)atol(task.path().filename().c_str()), "", 0.0};
        std::getline(comm, thread.name);
        if (!(stat >> thread_ns)) continue;
        thread.seconds = (double)thread_ns / 1e9;
        if (thread.tid == pid) program_name = thread.name;
        if (thread.name.rfind("llvmpipe", 0) == 0 && (first_rasterizer == 0 || thread.tid < first_rasterizer)) first_rasterizer = thread.tid;
        threads.push_back(thread);
    }
    for (const ThreadTime& thread : threads) seconds[kind_of_thread(pid, thread, program_name, first_rasterizer)] += thread.seconds;
    return !threads.empty();
}

void stop_process(pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;
            return;
        }
        sleep_seconds(0.1);
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

// An Xvfb server on a free display number (it reports the number it took); ends with the scope.
struct Display {
    pid_t pid = -1;
    std::string name;
    Display() {
        int fds[2];
        if (pipe(fds) != 0) return;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", kScreen, "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, (char* const*)argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd ready = {fds[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~Display() { stop_process(&pid); }
};

// The settings of an editor started in `folder`: in its config folder (start_editor points
// XDG_CONFIG_HOME at folder/CONFIG), and in the folder itself for an older build that reads them there.
void write_settings(const std::string& folder, const std::string& settings) {
    std::filesystem::create_directories(folder + "/CONFIG/Vyrelight");
    std::ofstream(folder + "/CONFIG/Vyrelight/config.cfg") << settings;
    std::ofstream(folder + "/config.cfg") << settings;
}

// A started editor: its process and the read end of its standard output.
struct Editor {
    pid_t pid = -1;
    int output = -1;
    double started = 0.0; // wall seconds when it was started
};

void stop_editor(Editor* editor) {
    stop_process(&editor->pid);
    if (editor->output >= 0) close(editor->output);
    editor->output = -1;
}

// The program a benchmark runs: this build's (argument 0), or VYR_EDITOR_BENCH_PROGRAM's (1).
std::string program_of(const benchmark::State& state) {
    const char* other = getenv("VYR_EDITOR_BENCH_PROGRAM");
    return state.range(0) == 1 && other && other[0] ? other : VYR_EDITOR_PROGRAM;
}

// Each benchmark for this build and, when VYR_EDITOR_BENCH_PROGRAM names one, the other build.
void each_program(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(0);
    const char* other = getenv("VYR_EDITOR_BENCH_PROGRAM");
    if (other && other[0]) benchmark->Arg(1);
}

// The editor `program` started in `folder` on `display`, its frames counted into the folder's kFrameCounts.
Editor start_editor(const std::string& program, const std::string& folder, const std::string& display) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("VK_INSTANCE_LAYERS=", 0) == 0 || text.rfind("XDG_", 0) == 0) continue;
        variables.push_back(text);
    }
    variables.push_back("DISPLAY=" + display);
    // The user's folders are the folder's own: its settings, log and the first run's copy of the samples.
    for (const char* kind : {"CONFIG", "STATE", "DATA"}) variables.push_back(std::string("XDG_") + kind + "_HOME=" + folder + "/" + kind);
    if (!getenv("VK_ICD_FILENAMES") && std::filesystem::exists(kLavapipeIcd)) variables.push_back(std::string("VK_ICD_FILENAMES=") + kLavapipeIcd);
    if (std::filesystem::exists(kOverlayLayer)) {
        variables.push_back("VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay");
        variables.push_back("VK_LAYER_MESA_OVERLAY_CONFIG=no_display,fps_sampling_period=100,frame,output_file=" + folder + "/" + kFrameCounts);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    Editor editor;
    int fds[2];
    if (pipe(fds) != 0) return editor;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    editor.started = wall_seconds();
    if (posix_spawn(&editor.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) editor.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    editor.output = fds[0];
    fcntl(editor.output, F_SETFL, O_NONBLOCK);
    return editor;
}

// Reads what the editor printed so far (the pipe must not fill while it runs); true once the
// first-frame line was among it. `text` keeps what was read.
bool read_output(Editor* editor, std::string* text, const char* line = kFirstFrameText) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(editor->output, buffer, sizeof buffer);
        if (got <= 0) break;
        text->append(buffer, (size_t)got);
    }
    return text->find(line) != std::string::npos;
}

// Seconds from the editor's start to its line `line` (the first frame's unless said; and in `cpu`,
// the CPU seconds of all its threads by then, which a loaded machine disturbs less); negative when
// it ended or took too long. `text` keeps what was read, for a later line.
double wait_for_first_frame(Editor* editor, double* cpu, const char* line = kFirstFrameText, std::string* read = nullptr) {
    std::string own;
    std::string& text = read ? *read : own;
    while (wall_seconds() - editor->started < kLongestStartSeconds) {
        pollfd ready = {editor->output, POLLIN, 0};
        poll(&ready, 1, 20);
        if (read_output(editor, &text, line)) {
            *cpu = process_cpu_seconds(editor->pid);
            return wall_seconds() - editor->started;
        }
        if (waitpid(editor->pid, nullptr, WNOHANG) == editor->pid) {
            editor->pid = -1;
            return -1.0;
        }
    }
    return -1.0;
}

// Frames the overlay counted so far (the sum of its "frame" column); negative without its file.
double frames_counted(const std::string& folder) {
    std::ifstream file(folder + "/" + kFrameCounts);
    if (!file) return -1.0;
    std::string line;
    std::getline(file, line); // the header: device, format, then the columns asked for
    std::vector<std::string> names;
    for (size_t at = 0; at <= line.size();) {
        size_t comma = line.find(',', at);
        if (comma == std::string::npos) comma = line.size();
        std::string name = line.substr(at, comma - at);
        name.erase(0, name.find_first_not_of(' '));
        names.push_back(name);
        at = comma + 1;
    }
    const size_t column = std::find(names.begin(), names.end(), "frame") - names.begin();
    if (column >= names.size()) return -1.0;
    double frames = 0.0;
    while (std::getline(file, line)) {
        size_t at = 0;
        for (size_t c = 0; c < column && at != std::string::npos; ++c) at = line.find(',', at) + 1;
        if (at == 0 || at >= line.size()) continue;
        frames += atof(line.c_str() + at);
    }
    return frames;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs the editor with `run_settings` added to the window's, lets it settle, and reports the median
// CPU seconds per second and frames per second over the windows.
void run_editor(benchmark::State& state, const char* run_settings) {
    Display display;
    if (display.name.empty()) {
        state.SkipWithError("Xvfb could not be started");
        return;
    }
    char pattern[] = "/tmp/vyr_editor_process_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    write_settings(folder, std::string(kSettings) + run_settings);
    std::vector<double> per_second, frames_per_second;
    std::vector<double> thread_ms_per_frame[kThreadKinds];
    for (auto _ : state) {
        Editor editor = start_editor(program_of(state), folder, display.name);
        if (editor.pid <= 0) {
            state.SkipWithError("the editor could not be started");
            break;
        }
        std::string output;
        sleep_seconds(kSettleSeconds);
        for (int window = 0; window < kWindows; ++window) {
            read_output(&editor, &output);
            double threads_start[kThreadKinds], threads_end[kThreadKinds];
            thread_cpu_seconds(editor.pid, threads_start);
            const double cpu_start = process_cpu_seconds(editor.pid), frames_start = frames_counted(folder), wall_start = wall_seconds();
            sleep_seconds(kWindowSeconds);
            const double cpu_end = process_cpu_seconds(editor.pid), frames_end = frames_counted(folder), wall_end = wall_seconds();
            thread_cpu_seconds(editor.pid, threads_end);
            if (cpu_start < 0.0 || cpu_end < 0.0) break;
            per_second.push_back((cpu_end - cpu_start) / (wall_end - wall_start));
            if (frames_start >= 0.0 && frames_end >= 0.0) {
                frames_per_second.push_back((frames_end - frames_start) / (wall_end - wall_start));
                const double frames = frames_end - frames_start;
                for (int kind = 0; kind < kThreadKinds; ++kind) {
                    if (frames > 0.0) thread_ms_per_frame[kind].push_back((threads_end[kind] - threads_start[kind]) * 1000.0 / frames);
                }
            }
        }
        stop_editor(&editor);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (per_second.size() < (size_t)kWindows) {
        state.SkipWithError("the editor ended early");
        return;
    }
    std::sort(per_second.begin(), per_second.end());
    state.counters["cpu_share_of_a_core_median"] = per_second[per_second.size() / 2];
    state.counters["cpu_share_of_a_core_min"] = per_second.front();
    state.counters["cpu_share_of_a_core_max"] = per_second.back();
    if (frames_per_second.size() == per_second.size()) {
        const double fps = median_of(frames_per_second);
        state.counters["frames_per_second_median"] = fps;
        // The CPU one presented frame costs, with the median CPU and frame rate of the same run.
        if (fps > 0.0) state.counters["cpu_ms_per_frame"] = per_second[per_second.size() / 2] * 1000.0 / fps;
        // Each kind of thread's CPU per presented frame, the median of the windows: the main
        // thread's is the editor's own frame (on lavapipe it also copies the picture to the window).
        for (int kind = 0; kind < kThreadKinds; ++kind) {
            if (thread_ms_per_frame[kind].size() == per_second.size()) {
                state.counters[std::string(kThreadKindNames[kind]) + "_cpu_ms_per_frame"] = median_of(thread_ms_per_frame[kind]);
            }
        }
    }
}

// Starts the editor kStarts times (after `unmeasured` starts), each in the folder `make_folder`
// prepares, and reports the median seconds to its first drawn frame.
void run_starts(benchmark::State& state, std::string (*make_folder)(const std::string& base), int unmeasured) {
    Display display;
    if (display.name.empty()) {
        state.SkipWithError("Xvfb could not be started");
        return;
    }
    char pattern[] = "/tmp/vyr_editor_start_XXXXXX";
    const std::string base = mkdtemp(pattern);
    std::vector<double> seconds, cpu_seconds, live_seconds;
    for (auto _ : state) {
        for (int start = 0; start < unmeasured + kStarts; ++start) {
            const std::string folder = make_folder(base);
            Editor editor = start_editor(program_of(state), folder, display.name);
            double cpu = 0.0, live_cpu = 0.0;
            std::string text;
            const double took = editor.pid > 0 ? wait_for_first_frame(&editor, &cpu, kFirstFrameText, &text) : -1.0;
            // The next frame, the first that answers input (an older build without the line: none).
            const double live = took >= 0.0 ? wait_for_first_frame(&editor, &live_cpu, kSecondFrameText, &text) : -1.0;
            stop_editor(&editor);
            if (took < 0.0) {
                state.SkipWithError("the editor drew no frame");
                break;
            }
            if (start >= unmeasured) seconds.push_back(took), cpu_seconds.push_back(cpu);
            if (start >= unmeasured && live >= 0.0) live_seconds.push_back(live);
        }
    }
    std::error_code error;
    std::filesystem::remove_all(base, error);
    if (seconds.size() < (size_t)kStarts) return;
    std::sort(seconds.begin(), seconds.end());
    state.counters["seconds_to_first_frame_median"] = seconds[seconds.size() / 2];
    state.counters["seconds_to_first_frame_min"] = seconds.front();
    state.counters["seconds_to_first_frame_max"] = seconds.back();
    state.counters["cpu_seconds_to_first_frame_median"] = median_of(cpu_seconds);
    if (live_seconds.size() == seconds.size()) state.counters["seconds_to_second_frame_median"] = median_of(live_seconds);
}

// The same folder each time, its settings written afresh (a killed editor leaves its run marked
// unfinished, and its layout and GUI settings stay as the last start left them).
std::string warm_folder(const std::string& base) {
    write_settings(base, std::string(kSettings) + kNotFirstRun);
    return base;
}

// A new empty folder each time: a new user's first start.
std::string first_run_folder(const std::string& base) {
    static int count = 0;
    const std::string folder = base + "/start" + std::to_string(count++);
    std::filesystem::create_directory(folder);
    return folder;
}

// Left alone on its first screen: nothing changes, nothing is drawn.
void BM_EditorProcessAtRest(benchmark::State& state) { run_editor(state, kNotFirstRun); }
BENCHMARK(BM_EditorProcessAtRest)->Apply(each_program)->Iterations(1)->Unit(benchmark::kSecond);

// The sample library's fire playing in the preview: frames at the update rate.
void BM_EditorProcessPreviewPlaying(benchmark::State& state) { run_editor(state, kFirstRun); }
BENCHMARK(BM_EditorProcessPreviewPlaying)->Apply(each_program)->Iterations(1)->Unit(benchmark::kSecond);

// Start-up to the first drawn frame, warm: the settings of an earlier start, nothing to open.
void BM_EditorStartWarm(benchmark::State& state) { run_starts(state, warm_folder, 1); }
BENCHMARK(BM_EditorStartWarm)->Apply(each_program)->Iterations(1)->Unit(benchmark::kSecond);

// Start-up to the first drawn frame of a new user's first start (the sample library opens).
void BM_EditorStartFirstRun(benchmark::State& state) { run_starts(state, first_run_folder, 1); }
BENCHMARK(BM_EditorStartFirstRun)->Apply(each_program)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

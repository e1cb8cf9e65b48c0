// The real editor program (vyr_editor) as a user starts it, on lavapipe under an Xvfb display of
// the benchmark's own, in a temporary working folder (its settings, window settings and log): the
// whole process's CPU time per second of wall time (lavapipe renders on the editor's own threads,
// so they count too), left alone on its first screen and while its preview plays. Each figure is the
// median of several windows of a few seconds, taken after the start-up has settled.
//
// At rest it is not a first run (no library opens); playing, it is a first run, which opens the
// shipped sample library with its fire playing in the Preview window.
//
//   build/release/bench/editor/editor_bench_editor_process
// VYR_EDITOR_BENCH_PROGRAM names another build of the program to measure (an older one, to compare;
// its resource package beside it).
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
constexpr const char* kScreen = "1920x1080x24";
constexpr const char* kSettings = "window_maximised=0\nwindow_width=1280\nwindow_height=800\nwindow_x=0\nwindow_y=0\n"
                                  "show_about_at_start=0\nshow_help_window=0\n";
constexpr const char* kNotFirstRun = "first_run=0\nload_last_file=0\n";
constexpr const char* kFirstRun = "first_run=1\n";
constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.json";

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

// The editor started in `folder` on `display`.
pid_t start_editor(const std::string& folder, const std::string& display) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) == 0) continue;
        variables.push_back(text);
    }
    variables.push_back("DISPLAY=" + display);
    if (!getenv("VK_ICD_FILENAMES") && std::filesystem::exists(kLavapipeIcd)) variables.push_back(std::string("VK_ICD_FILENAMES=") + kLavapipeIcd);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const char* other = getenv("VYR_EDITOR_BENCH_PROGRAM");
    std::string program = other && other[0] ? other : VYR_EDITOR_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the editor with `run_settings` added to the window's, lets it settle, and reports the median
// CPU seconds per second over the windows.
void run_editor(benchmark::State& state, const char* run_settings) {
    Display display;
    if (display.name.empty()) {
        state.SkipWithError("Xvfb could not be started");
        return;
    }
    char pattern[] = "/tmp/vyr_editor_process_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::ofstream(folder + "/config.cfg") << kSettings << run_settings;
    std::vector<double> per_second;
    for (auto _ : state) {
        pid_t editor = start_editor(folder, display.name);
        if (editor <= 0) {
            state.SkipWithError("the editor could not be started");
            break;
        }
        sleep_seconds(kSettleSeconds);
        for (int window = 0; window < kWindows; ++window) {
            const double cpu_start = process_cpu_seconds(editor), wall_start = wall_seconds();
            sleep_seconds(kWindowSeconds);
            const double cpu_end = process_cpu_seconds(editor), wall_end = wall_seconds();
            if (cpu_start < 0.0 || cpu_end < 0.0) break;
            per_second.push_back((cpu_end - cpu_start) / (wall_end - wall_start));
        }
        stop_process(&editor);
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
}

// Left alone on its first screen: nothing changes, nothing is drawn.
void BM_EditorProcessAtRest(benchmark::State& state) { run_editor(state, kNotFirstRun); }
BENCHMARK(BM_EditorProcessAtRest)->Iterations(1)->Unit(benchmark::kSecond);

// The sample library's fire playing in the preview: frames at the update rate.
void BM_EditorProcessPreviewPlaying(benchmark::State& state) { run_editor(state, kFirstRun); }
BENCHMARK(BM_EditorProcessPreviewPlaying)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// A watchdog for tests whose failure mode is a hang (a deadlock between threads): when the scope has
// not ended within the time given, it reports what was being waited for, prints every thread's stack
// (through gdb, when it is installed) and ends the process, so the test fails at once instead of
// running into CTest's time-out, and a hang seen once on a loaded machine can be read afterwards.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace test_kit {

// Prints the stacks of every thread of this process to stderr through gdb, run as its own program
// (no shell); waits for it at most `seconds`. Nothing happens when gdb is not installed.
inline void print_all_stacks(int seconds) {
    if (access("/usr/bin/gdb", X_OK) != 0) return;
    char pid[32];
    snprintf(pid, sizeof pid, "%d", (int)getpid());
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); // a Yama-restricted kernel lets gdb attach
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        dup2(2, 1);
        execl("/usr/bin/gdb", "gdb", "-nx", "-batch", "-p", pid, "-ex", "set pagination off", "-ex", "thread apply all bt 30",
              (char*)nullptr);
        _exit(127);
    }
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// How many times longer than its figure a wait may take in this build: a loaded machine running
// lavapipe for many test programs at once slows every frame (twice the figure), and the sanitizers
// slow it several times over again (four times). A watchdog guards against hangs, not slowness.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kWatchdogSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kWatchdogSlowdown = 4;
#else
constexpr int kWatchdogSlowdown = 2;
#endif
#else
constexpr int kWatchdogSlowdown = 2;
#endif

struct watchdog {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    // Ends the process when the scope lasts longer than `seconds` (times the build's slowdown).
    watchdog(int seconds, const char* what) {
        seconds *= kWatchdogSlowdown;
        thread = std::thread([this, seconds, what] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                fprintf(stderr, "watchdog: %s did not finish within %d s\n", what, seconds);
                fflush(stderr);
                print_all_stacks(90);
                fflush(stderr);
                _exit(3);
            }
        });
    }
    ~watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;
};

} // namespace test_kit

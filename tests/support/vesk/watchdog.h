// A watchdog for tests whose failure mode is a hang (a deadlock between threads): when the scope has
// not ended within the time given, it reports what was being waited for and ends the process, so
// the test fails at once instead of running into CTest's time-out.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace test_kit {

struct watchdog {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    watchdog(int seconds, const char* what) {
        thread = std::thread([this, seconds, what] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                fprintf(stderr, "watchdog: %s did not finish within %d s\n", what, seconds);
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

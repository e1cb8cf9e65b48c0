// A display of the test's own: an Xvfb server started for the scope and stopped at its end, with
// DISPLAY pointing at it meanwhile. Xvfb picks a free display number itself (-displayfd), so tests
// run the same with or without a display of the machine's, and side by side.
//
//   test_kit::xvfb_display display;                  // display.ready(), else the test has failed
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace test_kit {

constexpr int kXvfbStartMilliseconds = 10000;

struct xvfb_display {
    pid_t pid = -1;
    std::string name;                  // ":N"
    std::string previous;              // DISPLAY before the scope
    bool had_previous = false;

    explicit xvfb_display(const char* screen = "1920x1080x24") {
        const char* current = getenv("DISPLAY");
        had_previous = current != nullptr;
        if (current) previous = current;
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe for Xvfb";
            return;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, (char* const*)argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid = -1;
            close(fds[0]);
            ADD_FAILURE() << "Xvfb could not be started";
            return;
        }
        name = ":" + read_display_number(fds[0]);
        close(fds[0]);
        if (name == ":") {
            ADD_FAILURE() << "Xvfb did not report its display";
            stop();
            return;
        }
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~xvfb_display() { stop(); }
    xvfb_display(const xvfb_display&) = delete;
    xvfb_display& operator=(const xvfb_display&) = delete;

    bool ready() const { return pid > 0 && name.size() > 1; }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (had_previous) {
            setenv("DISPLAY", previous.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

private:
    // Xvfb writes the display number and a newline once it accepts connections.
    static std::string read_display_number(int fd) {
        std::string digits;
        pollfd waiting = {fd, POLLIN, 0};
        while (poll(&waiting, 1, kXvfbStartMilliseconds) > 0) {
            char c;
            if (read(fd, &c, 1) != 1 || c == '\n') break;
            digits += c;
        }
        return digits;
    }
};

} // namespace test_kit

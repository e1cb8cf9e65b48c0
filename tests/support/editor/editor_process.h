// The editor program run as a child process, as a user starts it: in a working folder of the test's,
// with the test's environment (its display, its user folders) and variables of its own on top, its
// standard output and error kept in a file. The test waits for it to end, or ends it itself
// (SIGKILL, as a crash or a killed session would).
//
//   test_kit::editor_process editor;
//   editor.start(VYR_EDITOR_PROGRAM, folder.path, {"VYR_EDITOR_TEST_CRASH=segv"});
//   test_kit::editor_process_end end = editor.wait(60);  // end.signal == SIGSEGV
#pragma once

#include <fcntl.h>
#include <stdint.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temporary_folder.h"

extern char** environ;

namespace test_kit {

// How a child editor ended.
struct editor_process_end {
    bool ended = false;     // it ended (false: it was still running at the time-out and was killed)
    int exit_code = -1;     // its exit code when it exited
    int signal = 0;         // the signal that ended it, 0 when it exited
    std::string output;     // what it wrote to standard output and error
};

struct editor_process {
    pid_t pid = -1;
    std::string output_path;

    // Starts `program` in `folder` with the current environment, `variables` ("NAME=value") set over
    // it, and the arguments after the program's name; false when it could not be started.
    bool start(const std::string& program, const std::string& folder, const std::vector<std::string>& variables,
               const std::vector<std::string>& arguments = {}) {
        // Kept outside the working folder, which a test may have made read-only.
        output_path = "/tmp/vyr_editor_output." + std::to_string(getpid()) + "." + std::to_string((uintptr_t)this);
        auto name_of = [](const std::string& variable) { return variable.substr(0, variable.find('=') + 1); };
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            bool replaced = false;
            for (const std::string& mine : variables) replaced = replaced || name_of(variable) == name_of(mine);
            if (!replaced) environment.push_back(variable);
        }
        for (const std::string& mine : variables) environment.push_back(mine);
        std::vector<char*> env;
        for (std::string& variable : environment) env.push_back(variable.data());
        env.push_back(nullptr);
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid = -1;
        return pid > 0;
    }

    // Whether it still runs; collects its end when it does not.
    bool running(editor_process_end* end = nullptr) {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return true;
        pid = -1;
        if (end) {
            end->ended = true;
            end->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            end->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            end->output = read_text_file(output_path);
        }
        return false;
    }

    // Waits up to `seconds` for it to end; past that it is killed and counted as not ended.
    editor_process_end wait(double seconds) {
        editor_process_end end;
        const timespec step = {0, 10 * 1000 * 1000};
        for (double waited = 0.0; waited < seconds; waited += 0.01) {
            if (!running(&end)) return end;
            nanosleep(&step, nullptr);
        }
        kill_now();
        end.output = read_text_file(output_path);
        return end;
    }

    // Ends it at once with SIGKILL.
    void kill_now() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    ~editor_process() {
        kill_now();
        if (!output_path.empty()) unlink(output_path.c_str());
    }
};

} // namespace test_kit

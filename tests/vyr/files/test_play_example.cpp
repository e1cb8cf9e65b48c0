// The consumer example's game loop (examples/consumer/play.cpp) run as a game runs it: when nothing
// loads it says why in the load's own words (a missing file, a pipe, a file that is no package), when
// the effect is not in the library it says so, and a library that loads plays with sprites to draw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temporary_folder.h"
#include "support/vyr/file_support.h"

extern char** environ;

namespace {

using test_kit::temporary_folder;

// What `play` printed for the arguments, and whether it ended within a minute (it is killed if not).
struct Played {
    std::string output;
    int exit_code = -1;
    bool ended = false;
};

Played Play(const temporary_folder& folder, const std::vector<std::string>& arguments) {
    const std::string output = folder.at("play_output.txt");
    std::vector<char*> argv = {(char*)VYR_PLAY_PROGRAM};
    for (const std::string& argument : arguments) argv.push_back((char*)argument.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Played played;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VYR_PLAY_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return played;
    int status = 0;
    for (int waited = 0; waited < 600 && !played.ended; waited++) {
        played.ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!played.ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!played.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    played.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    played.output = test_kit::ReadFile(output);
    return played;
}

TEST(PlayExample, SaysWhyNothingLoadedAndWhenTheEffectIsMissing) {
    temporary_folder folder;
    const std::string pipe = folder.at("pipe.vyr");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string text = folder.at("notes.vyr");
    ASSERT_TRUE(test_kit::WriteFile(text, "these are notes, not a library\nof effects at all, long enough for a package header\n"));
    const std::string samples = VYR_SAMPLES_FOLDER "/Sample Effects";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string said; // a line `play` must print
        int exit_code;
    };
    const Case cases[] = {
        {"a missing file", {folder.at("missing.vyr")}, "could not be loaded (status 0x40):\nUnable to read file\n", 1},
        {"a pipe", {pipe}, "could not be loaded (status 0x40):\nUnable to read file\n", 1},
        {"a file that is no package", {text}, "could not be loaded (status 0x100):\nInvalid format\n", 1},
        {"an effect the library lacks", {samples, "Nope"}, ": no effect \"Nope\" to play\n", 1},
        {"the sample library's fire", {samples}, " sprites to draw\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played played = Play(folder, c.arguments);
        EXPECT_TRUE(played.ended) << "play waited";
        EXPECT_EQ(played.exit_code, c.exit_code) << played.output;
        EXPECT_NE(played.output.find(c.said), std::string::npos) << played.output;
    }
}

} // namespace

// Starting desktop programs with an argument vector: an argument full of characters a shell would
// act on reaches the program untouched, a missing program is reported, and the launcher can be
// replaced and put back. The real launcher runs `touch` only; each child is reaped by a thread of
// the launcher's own.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "support/editor/editor_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_kit::temporary_folder;

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProgramLauncher, AnArgumentReachesTheProgramAsItStands) {
    temporary_folder folder;
    // Through a shell this would run commands and split into several words.
    std::string name = folder.at("a \"b\" $(touch c) `touch d`; touch e & 'f'\\ |g*");
    const char* argv[] = {"touch", name.c_str(), nullptr};
    ASSERT_TRUE(vyr_editor::SpawnProgram(argv));
    ASSERT_TRUE(WaitForFile(name));
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
        EXPECT_EQ(entry.path().string(), name);
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "nothing else was created";
}

TEST(ProgramLauncher, AProgramThatCannotStartIsReported) {
    const char* missing[] = {"vyr-no-such-program", "x", nullptr};
    EXPECT_FALSE(vyr_editor::SpawnProgram(missing));
    const char* empty[] = {nullptr};
    EXPECT_FALSE(vyr_editor::SpawnProgram(empty));
    EXPECT_FALSE(vyr_editor::LaunchProgram(empty));
    EXPECT_FALSE(vyr_editor::LaunchProgram(nullptr));
}

int g_calls = 0;
bool CountingLauncher(const char* const* argv) {
    ++g_calls;
    return false;
}

TEST(ProgramLauncher, ALauncherPutInPlaceIsUsedUntilTheRealOneIsPutBack) {
    EXPECT_EQ(vyr_editor::SetProgramLauncher(CountingLauncher), vyr_editor::SpawnProgram);
    const char* argv[] = {"xdg-open", ".", nullptr};
    EXPECT_FALSE(vyr_editor::LaunchProgram(argv));
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(vyr_editor::SetProgramLauncher(nullptr), CountingLauncher);
    EXPECT_EQ(vyr_editor::SetProgramLauncher(nullptr), vyr_editor::SpawnProgram);
}

} // namespace

// The user's copy of the sample library: made once in the user's data folder from the samples the
// build ships beside the program, never written over, so that a rebuild (which replaces the build's
// copy) leaves what the designer saved alone.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/user_data.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"

namespace {

using test_kit::read_text_file;
using test_kit::scoped_variable;
using test_kit::temporary_folder;
using test_kit::WriteFile;
using namespace vyr_editor;
namespace fs = std::filesystem;

// A shipped sample library of one effects file and one shape, with `text` as its effects.
void ship_samples(const std::string& folder, const std::string& text) {
    fs::remove_all(folder);
    fs::create_directories(folder + "/shapes");
    WriteFile(folder + "/effects.txt", text);
    WriteFile(folder + "/shapes/glow.png", "png bytes");
}

TEST(UserData, TheDataFolderIsXdgDataHomeThenTheHomesLocalShare) {
    struct Case {
        const char* data_home;  // null: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/ann", "/data/Vyrelight"},
        {nullptr, "/home/ann", "/home/ann/.local/share/Vyrelight"},
        {"", "/home/ann", "/home/ann/.local/share/Vyrelight"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/Vyrelight"}, // only an absolute path counts
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data_home ? c.data_home : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
        scoped_variable data_home("XDG_DATA_HOME", c.data_home);
        scoped_variable home("HOME", c.home);
        EXPECT_EQ(UserDataFolder(), c.expected);
    }
}

TEST(UserData, TheUsersCopyIsMadeOnceAndARebuildOfTheShippedSamplesLeavesItsEditsAlone) {
    temporary_folder folder;
    const std::string shipped = folder.at("build/samples/Sample Effects");
    const std::string data = folder.at("data/Vyrelight");
    ship_samples(shipped, "name=Fire\n");

    std::string path;
    ASSERT_EQ(PrepareUserSampleLibrary(shipped, data, &path), UserSamples_Copied);
    EXPECT_EQ(path, data + "/Sample Effects");
    EXPECT_EQ(read_text_file(path + "/effects.txt"), "name=Fire\n");
    EXPECT_EQ(read_text_file(path + "/shapes/glow.png"), "png bytes");

    // The designer saves an edit into the copy; then a rebuild ships new samples.
    WriteFile(path + "/effects.txt", "name=My Fire\n");
    ship_samples(shipped, "name=Fire\nwarmup_time=1.0\n");

    std::string again;
    EXPECT_EQ(PrepareUserSampleLibrary(shipped + "/", data, &again), UserSamples_Kept);
    EXPECT_EQ(again, path);
    EXPECT_EQ(read_text_file(path + "/effects.txt"), "name=My Fire\n");
    EXPECT_EQ(read_text_file(shipped + "/effects.txt"), "name=Fire\nwarmup_time=1.0\n");
    // Nothing but the copy is left in the data folder (no half-made copy).
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(data)) entries += entry.path().filename() == "Sample Effects" ? 1 : 100;
    EXPECT_EQ(entries, 1u);
}

// An editor killed while it copied left a partial copy under a temporary name: the next start
// removes it and makes the copy again, whole; a partial copy of an editor still running is its own.
TEST(UserData, APartialCopyOfAKilledEditorIsRemovedAndTheCopyMadeAgainWhole) {
    temporary_folder folder;
    const std::string shipped = folder.at("samples/Sample Effects");
    const std::string data = folder.at("data/Vyrelight");
    ship_samples(shipped, "name=Fire\n");
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string killed = data + "/.Sample Effects" + kPartialCopyInfix + std::to_string(gone);
    const std::string running = data + "/.Sample Effects" + kPartialCopyInfix + std::to_string(getppid());
    for (const std::string& partial : {killed, running}) {
        fs::create_directories(partial + "/shapes");
        WriteFile(partial + "/effects.txt", "name=Fi");
    }

    std::string path;
    ASSERT_EQ(PrepareUserSampleLibrary(shipped, data, &path), UserSamples_Copied);
    EXPECT_EQ(read_text_file(path + "/effects.txt"), "name=Fire\n");
    EXPECT_EQ(read_text_file(path + "/shapes/glow.png"), "png bytes");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(read_text_file(running + "/effects.txt"), "name=Fi");
}

TEST(UserData, WithoutAWritableDataFolderTheShippedSamplesAreOpenedAndNothingIsLeftBehind) {
    temporary_folder folder;
    const std::string shipped = folder.at("samples/Sample Effects");
    ship_samples(shipped, "name=Fire\n");
    WriteFile(folder.at("file"), "in the way");
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"no data folder", ""},
        {"a file where the folder would be", folder.at("file/Vyrelight")},
        {"a file where the copy would be", folder.at("taken")},
    };
    fs::create_directories(folder.at("taken"));
    WriteFile(folder.at("taken/Sample Effects"), "a file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        EXPECT_EQ(PrepareUserSampleLibrary(shipped, c.data, &path), UserSamples_Failed);
        EXPECT_EQ(path, shipped);
    }
    EXPECT_EQ(read_text_file(folder.at("taken/Sample Effects")), "a file");
    EXPECT_EQ(read_text_file(shipped + "/effects.txt"), "name=Fire\n");
}

} // namespace

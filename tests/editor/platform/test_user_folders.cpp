// The editor's own folders: settings and layouts in the config folder, the log, crash reports and
// the new library's recovery file in the state folder, each found from its XDG variable (else under
// the home folder); made at start-up, a folder that cannot be written named with the system's
// reason, and what an older editor kept in its working folder moved in once.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/user_folders.h"
#include "settings/settings.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"

namespace {

using test_kit::read_text_file;
using test_kit::scoped_variable;
using test_kit::temporary_folder;
using test_kit::WriteFile;
using namespace vyr_editor;
namespace fs = std::filesystem;

constexpr const char* kUnwritable = "/proc"; // no one, root included, can make files here

TEST(UserFolders, EachFolderIsItsXdgVariableThenUnderTheHomeFolder) {
    struct Case {
        const char* config_home; // null: unset
        const char* state_home;
        const char* home;
        const char* config;
        const char* state;
        const char* dialogs; // where a dialog without a start opens
    } cases[] = {
        {"/cfg", "/st", "/home/ann", "/cfg/Vyrelight", "/st/Vyrelight", "/home/ann/"},
        {nullptr, nullptr, "/home/ann", "/home/ann/.config/Vyrelight", "/home/ann/.local/state/Vyrelight", "/home/ann/"},
        {"", "", "/home/ann/", "/home/ann/.config/Vyrelight", "/home/ann/.local/state/Vyrelight", "/home/ann/"},
        {"relative", "relative", "/home/ann", "/home/ann/.config/Vyrelight", "/home/ann/.local/state/Vyrelight", "/home/ann/"},
        {nullptr, nullptr, nullptr, "", "", "./"},
        {"/cfg", nullptr, "relative", "/cfg/Vyrelight", "", "./"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config_home ? c.config_home : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
        scoped_variable config_home("XDG_CONFIG_HOME", c.config_home);
        scoped_variable state_home("XDG_STATE_HOME", c.state_home);
        scoped_variable home("HOME", c.home);
        EXPECT_EQ(UserConfigFolder(), c.config);
        EXPECT_EQ(UserStateFolder(), c.state);
        EXPECT_EQ(UserHomeFolder(), c.dialogs);
        // A dialog opens in the home folder unless given an absolute start; never in the working folder.
        EXPECT_EQ(DialogStartPath(""), c.dialogs);
        EXPECT_EQ(DialogStartPath("Untitled.vyr"), std::string(c.dialogs) + "Untitled.vyr");
        EXPECT_EQ(DialogStartPath("/lib/fx.vyr"), "/lib/fx.vyr");
    }
}

TEST(UserFolders, StartUpMakesBothFoldersAndTheNewLibrarysRecoveryFileIsInTheStateFolder) {
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    fs::remove_all(folder.at("config"));
    fs::remove_all(folder.at("state"));
    const EditorFolders made = PrepareEditorFolders(folder.at("work"), vyr_editor::IsEditorSettingKey);
    EXPECT_EQ(made.config, folder.at("config/Vyrelight/"));
    EXPECT_EQ(made.state, folder.at("state/Vyrelight/"));
    EXPECT_TRUE(fs::is_directory(made.config));
    EXPECT_TRUE(fs::is_directory(made.state));
    EXPECT_TRUE(made.problems.empty());
    EXPECT_TRUE(made.moved.empty());
    EXPECT_EQ(UnsavedRecoveryPath(made.state), folder.at("state/Vyrelight/UnsavedEffects"));
    // The probe of each folder leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(made.config));
    EXPECT_TRUE(fs::is_empty(made.state));
}

TEST(UserFolders, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    temporary_folder folder;
    test_kit::user_folders folders(folder);
    WriteFile(folder.at("a file"), "in the way");
    fs::create_directories(folder.at("work"));
    struct Case {
        const char* what;
        const char* variable;
        std::string value;
        const char* holds;
    } cases[] = {
        {"config under a read-only folder", "XDG_CONFIG_HOME", kUnwritable, "settings and window layouts"},
        {"state under a file", "XDG_STATE_HOME", folder.at("a file"), "the log, crash reports and the new library's recovery file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scoped_variable unwritable(c.variable, c.value.c_str());
        WriteFile(folder.at("work/config.cfg"), "first_run=0\n");
        const EditorFolders made = PrepareEditorFolders(folder.at("work"), vyr_editor::IsEditorSettingKey);
        ASSERT_EQ(made.problems.size(), 1u);
        EXPECT_EQ(made.problems[0].folder, c.value + "/Vyrelight/");
        EXPECT_FALSE(made.problems[0].reason.empty());
        EXPECT_STREQ(made.problems[0].holds, c.holds);
        // Nothing moves while a folder cannot take it: the old settings stay where they are.
        EXPECT_TRUE(made.moved.empty());
        EXPECT_EQ(read_text_file(folder.at("work/config.cfg")), "first_run=0\n");
    }
}

// An older editor kept its files in its working folder: they move into the user's folders once,
// and never over a file already there, nor from a folder whose "config.cfg" is another program's.
TEST(UserFolders, AnOlderEditorsWorkingFolderIsMovedInOnce) {
    struct Case {
        const char* what;
        const char* old_settings;  // the working folder's config.cfg
        bool config_there;         // the config folder already holds settings
        bool moved;                // the working folder's files moved
    } cases[] = {
        {"the editor's working folder", "window_width=800\nfirst_run=0\nautorecovery_file=./UnsavedEffects.vyr_r\n", false, true},
        {"another program's config.cfg", "colour=blue\nname=Fire\n", false, false},
        {"settings already in the config folder", "window_width=800\nfirst_run=0\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temporary_folder folder;
        test_kit::user_folders folders(folder);
        const std::string work = folder.at("work");
        fs::create_directories(work + "/crashes");
        WriteFile(work + "/config.cfg", c.old_settings);
        WriteFile(work + "/imgui.ini", "[Window][Preview]\nPos=1,2\n");
        WriteFile(work + "/window_layouts.dat", "VYR! layouts");
        WriteFile(work + "/UnsavedEffects.vyr_r", "recovered work");
        WriteFile(work + "/vesk_log.txt", "Start of Log\n");
        WriteFile(work + "/crashes/a.dmp", "dump");
        WriteFile(work + "/crashes/a.txt", "report");
        WriteFile(work + "/effects.txt", "a library of the user's, not the editor's own file");
        if (c.config_there) WriteFile(folders.config("config.cfg"), "window_width=1200\n");

        const EditorFolders made = PrepareEditorFolders(work, vyr_editor::IsEditorSettingKey);
        EXPECT_TRUE(made.problems.empty());
        const std::string settings_now = read_text_file(folders.config("config.cfg"));
        if (!c.moved) {
            EXPECT_TRUE(made.moved.empty());
            EXPECT_EQ(read_text_file(work + "/config.cfg"), c.old_settings);
            EXPECT_TRUE(fs::exists(work + "/imgui.ini"));
            EXPECT_FALSE(fs::exists(folders.config("config.cfg")));
            continue;
        }
        // The settings already in the config folder are kept; the old ones stay in the working folder.
        EXPECT_EQ(settings_now, c.config_there ? "window_width=1200\n" : c.old_settings);
        EXPECT_EQ(fs::exists(work + "/config.cfg"), c.config_there);
        EXPECT_EQ(read_text_file(folders.config("imgui.ini")), "[Window][Preview]\nPos=1,2\n");
        EXPECT_EQ(read_text_file(folders.config("window_layouts.dat")), "VYR! layouts");
        EXPECT_EQ(read_text_file(folders.state("UnsavedEffects.vyr_r")), "recovered work");
        EXPECT_EQ(read_text_file(folders.state("vesk_log.txt")), "Start of Log\n");
        EXPECT_EQ(read_text_file(folders.state("crashes/a.dmp")), "dump");
        EXPECT_EQ(read_text_file(folders.state("crashes/a.txt")), "report");
        EXPECT_EQ(made.old_recovery_file, fs::path(work + "/UnsavedEffects.vyr_r").lexically_normal().string());
        for (const char* gone : {"imgui.ini", "window_layouts.dat", "UnsavedEffects.vyr_r", "vesk_log.txt", "crashes"})
            EXPECT_FALSE(fs::exists(work + "/" + gone)) << gone;
        EXPECT_TRUE(fs::exists(work + "/effects.txt")); // only the editor's own files move
        EXPECT_EQ(made.moved.size(), c.config_there ? 6u : 7u);

        // Once: a second start finds nothing more to move.
        EXPECT_TRUE(PrepareEditorFolders(work, vyr_editor::IsEditorSettingKey).moved.empty());
    }
}

} // namespace

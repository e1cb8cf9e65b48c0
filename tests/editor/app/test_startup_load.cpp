// The library start-up opens: the recovery file of a run that did not quit cleanly, the library
// named on the command line, else the last library while it is still there. A last library that is
// gone is no error: the editor starts with its new library, and a notification says so except on a
// first run, whose default last library never existed.
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"

namespace {

using test_kit::EditorTest;
using test_kit::temporary_folder;
using test_kit::WriteFile;
using namespace vyr_editor;

class StartupLoad : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterSettings();
        WriteFile(folder.at("Effects.vyr"), "a library");
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (const Notification& n : editor->notifications.notifications) titles.push_back(n.title.c_str());
        return titles;
    }
    void TearDown() override {
        ReleaseNotifications(&editor->notifications);
        EditorTest::TearDown();
    }
    temporary_folder folder;
};

TEST_F(StartupLoad, TheLastLibraryOpensOnlyWhileItIsThere) {
    struct Case {
        const char* what;
        bool first_run;
        const char* last;        // in the temporary folder
        bool queued;             // an open of the last library is queued
        bool notified;           // a notification says the last library is gone
    } cases[] = {
        {"there", false, "Effects.vyr", true, false},
        {"there on a first run", true, "Effects.vyr", true, false},
        {"gone", false, "Moved.vyr", false, true},
        {"the default of a first run", true, "Moved.vyr", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseNotifications(&editor->notifications);
        editor->jobs.file_op_pending = false;
        editor->window_layouts.is_first_run = c.first_run;
        const std::string last = folder.at(c.last);
        vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", last.c_str());
        QueueStartupLoad(editor.get());
        EXPECT_EQ(editor->jobs.file_op_pending, c.queued);
        if (c.queued) {
            EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
            EXPECT_EQ(editor->jobs.file_op_path, last);
        }
        EXPECT_EQ(Titles(), c.notified ? std::vector<std::string>{"Library not found"} : std::vector<std::string>{});
        if (c.notified) {
            const vyr_stream_s& message = editor->notifications.notifications.data[0].message;
            ASSERT_NE(message.data, nullptr);
            EXPECT_NE(std::string(message.data).find(last), std::string::npos);
        }
        EXPECT_FALSE(editor->ui.error_modal_requested.load());
    }
    // The last library's default ("Effects.vyr", bare as it is registered, or in the state folder)
    // names a library no one made: gone, it is not spoken of, first run or not.
    editor->app.base_folder = folder.at("state/");
    for (const std::string& never_made : {std::string("Effects.vyr"), folder.at("state/Effects.vyr")}) {
        SCOPED_TRACE(never_made);
        ReleaseNotifications(&editor->notifications);
        editor->jobs.file_op_pending = false;
        editor->window_layouts.is_first_run = false;
        vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", never_made.c_str());
        QueueStartupLoad(editor.get());
        EXPECT_FALSE(editor->jobs.file_op_pending);
        EXPECT_EQ(Titles(), std::vector<std::string>{});
    }
}

// A first run with no last library opens the user's copy of the sample library, made in the data
// folder from the shipped one, and a notification names where it is.
TEST_F(StartupLoad, AFirstRunOpensTheUsersCopyOfTheSamplesAndSaysWhere) {
    const std::string shipped = folder.at("samples/Sample Effects");
    std::filesystem::create_directories(shipped);
    WriteFile(shipped + "/effects.txt", "name=Fire\n");
    test_kit::user_folders folders(folder);
    editor->app.sample_library_path = shipped;
    editor->window_layouts.is_first_run = true;
    vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", folder.at("Never.vyr").c_str());
    QueueStartupLoad(editor.get());

    const std::string copy = folders.data("Sample Effects");
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
    EXPECT_EQ(editor->jobs.file_op_path, copy);
    EXPECT_EQ(test_kit::read_text_file(copy + "/effects.txt"), "name=Fire\n");
    ASSERT_EQ(Titles(), std::vector<std::string>{"Sample library"});
    const vyr_stream_s& message = editor->notifications.notifications.data[0].message;
    ASSERT_NE(message.data, nullptr);
    EXPECT_NE(std::string(message.data).find(copy), std::string::npos);
}

// A library named on the command line is opened whether or not it is there: the user asked for it,
// and a failure to open it is reported by the open. A recovery file to offer comes before it.
TEST_F(StartupLoad, RecoveryAndTheNamedLibraryComeFirst) {
    vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", folder.at("Effects.vyr").c_str());
    editor->app.startup_load_path = folder.at("Named.vyr");
    QueueStartupLoad(editor.get());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
    EXPECT_EQ(editor->jobs.file_op_path, folder.at("Named.vyr"));

    editor->jobs.file_op_pending = false;
    WriteFile(folder.at("UnsavedEffects.vyr_r"), "recovered work");
    vyr__add_data_value_bool(&editor->settings.config, "try_autorecover", true);
    vyr__add_data_value_str(&editor->settings.config, "autorecovery_file", folder.at("UnsavedEffects.vyr_r").c_str());
    QueueStartupLoad(editor.get());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Recover);
    EXPECT_EQ(editor->jobs.file_op_path, folder.at("UnsavedEffects.vyr_r"));
}

// A recovery file is offered only while it holds work newer than the library it stands for. One the
// library was saved over since is not offered again: the library opens as saved, the recovery file
// is left where it is, and a notice names both. A recovery file that is gone offers nothing.
TEST_F(StartupLoad, ARecoveryFileIsOfferedOnlyWhenNewerThanItsLibrary) {
    struct Case {
        const char* what;
        const char* recovery;    // in the folder; null: not there
        int recovery_minutes;    // written this many minutes ago
        const char* library;     // what it stands for, in the folder; "" for a library never saved
        int library_minutes;     // saved this many minutes ago; -1: not there
        bool offered;
        bool notice;
    } cases[] = {
        {"newer than its library", "fx.vyr_r", 1, "fx.vyr", 5, true, false},
        {"older than its library", "fx.vyr_r", 5, "fx.vyr", 1, false, true},
        {"its library moved away", "fx.vyr_r", 5, "moved.vyr", -1, true, false},
        {"of a library never saved", "UnsavedEffects.vyr_r", 5, "", -1, true, false},
        {"newer than its folder library", "Sparks.vyr_r", 1, "Sparks", 5, true, false},
        {"older than its folder library", "Sparks.vyr_r", 5, "Sparks", 1, false, true},
        {"gone", nullptr, 0, "fx.vyr", 1, false, false},
    };
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temporary_folder here;
        ReleaseNotifications(&editor->notifications);
        editor->jobs.file_op_pending = false;
        editor->jobs.file_op = vyrFileOp_None;
        const std::string recovery = here.at(c.recovery ? c.recovery : "fx.vyr_r");
        const std::string library = c.library[0] ? here.at(c.library) : std::string();
        if (c.recovery) {
            WriteFile(recovery, "recovered work");
            std::filesystem::last_write_time(recovery, now - std::chrono::minutes(c.recovery_minutes));
        }
        if (c.library_minutes >= 0) {
            // A folder library's last save is its "effects.txt", written last.
            const bool folder_library = strcmp(c.library, "Sparks") == 0;
            if (folder_library) std::filesystem::create_directories(library);
            const std::string saved = folder_library ? library + "/effects.txt" : library;
            WriteFile(saved, "library_version=1\n");
            std::filesystem::last_write_time(saved, now - std::chrono::minutes(c.library_minutes));
        }
        vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", folder.at("Effects.vyr").c_str());
        vyr__add_data_value_bool(&editor->settings.config, "try_autorecover", true);
        vyr__add_data_value_str(&editor->settings.config, "autorecovery_file", recovery.c_str());
        vyr__add_data_value_str(&editor->settings.config, "autorecovery_library", library.c_str());
        QueueStartupLoad(editor.get());
        EXPECT_EQ(editor->jobs.file_op, c.offered ? vyrFileOp_Recover : vyrFileOp_Open);
        EXPECT_EQ(editor->jobs.file_op_path, c.offered ? recovery : folder.at("Effects.vyr"));
        EXPECT_EQ(SettingBool(editor->settings, "try_autorecover"), c.offered);
        EXPECT_EQ(std::filesystem::exists(recovery), c.recovery != nullptr) << "a recovery file was removed at start-up";
        const std::vector<std::string> titles = Titles();
        EXPECT_EQ(titles, c.notice ? std::vector<std::string>{"Recovery file not loaded"} : std::vector<std::string>{});
        if (c.notice && titles.size() == 1) {
            const std::string message = editor->notifications.notifications.data[0].message.data;
            EXPECT_NE(message.find(recovery), std::string::npos) << message;
            EXPECT_NE(message.find(library), std::string::npos) << message;
        }
    }
}

} // namespace

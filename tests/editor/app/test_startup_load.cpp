// The library start-up opens: the recovery file of a run that did not quit cleanly, the library
// named on the command line, else the last library while it is still there. A last library that is
// gone is no error: the editor starts with its new library, and a notification says so except on a
// first run, whose default last library never existed.
#include <stdlib.h>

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

// A recovery file and a library named on the command line are opened whether or not they are
// there: the user asked for them, and a failure to open them is reported by the open.
TEST_F(StartupLoad, RecoveryAndTheNamedLibraryComeFirst) {
    vyr__add_data_value_str(&editor->settings.config, "load_last_file_path", folder.at("Effects.vyr").c_str());
    editor->app.startup_load_path = vyr_str_t<256>(folder.at("Named.vyr").c_str());
    QueueStartupLoad(editor.get());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Open);
    EXPECT_EQ(editor->jobs.file_op_path, folder.at("Named.vyr"));

    editor->jobs.file_op_pending = false;
    vyr__add_data_value_bool(&editor->settings.config, "try_autorecover", true);
    vyr__add_data_value_str(&editor->settings.config, "autorecovery_file", folder.at("Gone.vyr_r").c_str());
    QueueStartupLoad(editor.get());
    EXPECT_EQ(editor->jobs.file_op, vyrFileOp_Recover);
    EXPECT_EQ(editor->jobs.file_op_path, folder.at("Gone.vyr_r"));
}

} // namespace

// The close negotiation through whole interface frames: a close while a file operation runs keeps
// the editor open until the operation has finished and then closes by itself; a close with unsaved
// changes asks first and keeps the recovery mark; F10 held while closing writes every default.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/interface_frame.h"
#include "panes/dock_host.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using namespace vyr_editor;

std::atomic<bool> g_release_operation{false};

// A file operation that runs until the test releases it, then reports a cancelled dialog.
int32_t held_operation(const LibraryFilesContext&) {
    while (!g_release_operation.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 3;
}

bool setting_is(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

class MainRoadTest : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        draw_runs_frame = true; // the interface frame runs NewFrame and Render itself
        EditorGuiTest::SetUp();
        AllowLibraries();
        RegisterSettings();
        editor->settings.config_file_path = folder.at("config.cfg");
        editor->window_layouts.imgui_ini_path = folder.at("imgui.ini");
        editor->document.library = vyr_CreateLibrary();
        InstallPaneSettings(&editor->panes);
        for (FileOpEntry& entry : editor->jobs.file_op_entries.entries) entry = held_operation;
        g_release_operation = false;
        draw = [this] { DrawUI(editor.get()); };
    }
    void TearDown() override {
        g_release_operation = true;
        JoinEditorThreads(&editor->jobs);
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        EditorGuiTest::TearDown();
    }
    temporary_folder folder;
};

TEST_F(MainRoadTest, CloseDuringAFileOperationWaitsForItThenClosesByItself) {
    ASSERT_TRUE(QueueFileOperation(&editor->jobs, vyrFileOp_Open, "effects.vyr", "Loading library."));
    ASSERT_TRUE(StepUntil([&] { return editor->jobs.file_op_thread.joinable(); }));
    RequestClose(editor.get()); // as the window manager's close button
    EXPECT_TRUE(editor->jobs.quit_requested.load());
    EXPECT_FALSE(CloseFlagSet(editor->app));
    Step(10);
    EXPECT_FALSE(CloseFlagSet(editor->app)) << "closed while the file operation ran";
    EXPECT_EQ(read_text_file(folder.at("config.cfg")), "");
    g_release_operation = true;
    ASSERT_TRUE(StepUntil([&] { return CloseFlagSet(editor->app); })) << "the postponed close never happened";
    EXPECT_FALSE(editor->jobs.quit_requested.load());
    EXPECT_FALSE(editor->jobs.file_op_thread.joinable());
    EXPECT_TRUE(setting_is(read_text_file(folder.at("config.cfg")), "try_autorecover=0"));
}

TEST_F(MainRoadTest, CloseWithUnsavedChangesAsksAndKeepsTheRecoveryMark) {
    Step();
    vyr__add_data_value_bool(&editor->settings.config, "try_autorecover", true);
    editor->document.library->unsaved_changes = 1;
    RequestClose(editor.get());
    EXPECT_FALSE(CloseFlagSet(editor->app));
    EXPECT_TRUE(editor->ui.confirm_save_requested);
    EXPECT_EQ(editor->ui.confirm_save_message, "There are unsaved changes, do you want to save them before closing?");
    // The settings are stored, but the close may still be cancelled: a crash after that must still
    // find the recovery file.
    EXPECT_TRUE(setting_is(read_text_file(folder.at("config.cfg")), "try_autorecover=1"));
    EXPECT_FALSE(editor->app.clean_quit_saved);
}

TEST_F(MainRoadTest, HoldingF10WhileClosingWritesEveryDefault) {
    Step();
    vyr__add_data_value_bool(&editor->settings.config, "first_run", false);
    vyr__add_data_value_float(&editor->settings.config, "updates_per_second", 120.0f);
    ImGui::GetIO().KeysDown[GLFW_KEY_F10] = true;
    RequestClose(editor.get());
    ImGui::GetIO().KeysDown[GLFW_KEY_F10] = false;
    EXPECT_TRUE(CloseFlagSet(editor->app));
    const std::string settings = read_text_file(folder.at("config.cfg"));
    EXPECT_TRUE(setting_is(settings, "first_run=1")) << settings;
    EXPECT_TRUE(setting_is(settings, "updates_per_second=60.000000")) << settings;
}

} // namespace

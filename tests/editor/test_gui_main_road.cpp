// The close negotiation through whole interface frames: a close while a file operation runs keeps
// the editor open until the operation has finished and then closes by itself; a close with unsaved
// changes asks first and keeps the recovery mark; F10 held while closing writes every default.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "panes/dock_host.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using namespace vyr_editor;

std::atomic<bool> g_release_operation{false};

// A file operation that runs until the test releases it, then reports a cancelled dialog.
int32_t held_operation(Editor*) {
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
        editor->config_file_path = folder.at("config.cfg");
        editor->imgui_ini_path = folder.at("imgui.ini");
        editor->library = vyr_CreateLibrary();
        InstallPaneSettings(&editor->panes);
        for (LibrarySaveFn& entry : editor->file_op_entries.entries) entry = held_operation;
        g_release_operation = false;
        draw = [this] { editor->DrawUI(); };
    }
    void TearDown() override {
        g_release_operation = true;
        editor->JoinBackgroundThreads();
        vyr_FreeLibrary(editor->library);
        editor->library = nullptr;
        EditorGuiTest::TearDown();
    }
    // Frames until `done` holds, at most `limit`; whether it came to hold.
    template <typename Done>
    bool StepUntil(Done done, int limit = 500) {
        for (int frame = 0; frame < limit && !done(); ++frame) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    temporary_folder folder;
};

TEST_F(MainRoadTest, CloseDuringAFileOperationWaitsForItThenClosesByItself) {
    ASSERT_TRUE(editor->QueueFileOperation(vyrFileOp_Open, "effects.vyr", "Loading library."));
    ASSERT_TRUE(StepUntil([&] { return editor->file_op_thread.joinable(); }));
    editor->RequestClose(); // as the window manager's close button
    EXPECT_TRUE(editor->quit_requested.load());
    EXPECT_FALSE(editor->CloseFlagSet());
    Step(10);
    EXPECT_FALSE(editor->CloseFlagSet()) << "closed while the file operation ran";
    EXPECT_EQ(read_text_file(folder.at("config.cfg")), "");
    g_release_operation = true;
    ASSERT_TRUE(StepUntil([&] { return editor->CloseFlagSet(); })) << "the postponed close never happened";
    EXPECT_FALSE(editor->quit_requested.load());
    EXPECT_FALSE(editor->file_op_thread.joinable());
    EXPECT_TRUE(setting_is(read_text_file(folder.at("config.cfg")), "try_autorecover=0"));
}

TEST_F(MainRoadTest, CloseWithUnsavedChangesAsksAndKeepsTheRecoveryMark) {
    Step();
    vyr__add_data_value_bool(&editor->config, "try_autorecover", true);
    editor->library->unsaved_changes = 1;
    editor->RequestClose();
    EXPECT_FALSE(editor->CloseFlagSet());
    EXPECT_TRUE(editor->confirm_save_requested);
    EXPECT_EQ(editor->confirm_save_message, "There are unsaved changes, do you want to save them before closing?");
    // The settings are stored, but the close may still be cancelled: a crash after that must still
    // find the recovery file.
    EXPECT_TRUE(setting_is(read_text_file(folder.at("config.cfg")), "try_autorecover=1"));
    EXPECT_FALSE(editor->clean_quit_saved);
}

TEST_F(MainRoadTest, HoldingF10WhileClosingWritesEveryDefault) {
    Step();
    vyr__add_data_value_bool(&editor->config, "first_run", false);
    vyr__add_data_value_float(&editor->config, "updates_per_second", 120.0f);
    ImGui::GetIO().KeysDown[GLFW_KEY_F10] = true;
    editor->RequestClose();
    ImGui::GetIO().KeysDown[GLFW_KEY_F10] = false;
    EXPECT_TRUE(editor->CloseFlagSet());
    const std::string settings = read_text_file(folder.at("config.cfg"));
    EXPECT_TRUE(setting_is(settings, "first_run=1")) << settings;
    EXPECT_TRUE(setting_is(settings, "updates_per_second=60.000000")) << settings;
}

} // namespace

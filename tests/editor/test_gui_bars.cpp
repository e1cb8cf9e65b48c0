// The tool bar and the status bar drawn through the GUI test driver: the status items of each
// documented state, the tool bar's disabled buttons, the new-library button's two paths, and where
// both bars sit.
#include <string>
#include <vector>

#include "support/editor/editor_gui_fixture.h"

namespace {

using editor_test::EditorGuiTest;
using editor_test::kDisplayHeight;
using editor_test::kDisplayWidth;

// These strings serve as the item names by which the driver finds buttons inside "MenuBar", so
// they have to match the labels the tool bar draws.
constexpr const char* kIconCopy = "\xEF\x93\x8C";
constexpr const char* kIconCut = "\xEF\x93\x94";
constexpr const char* kIconPaste = "\xEF\x9A\x87";
constexpr const char* kIconMoveUp = "\xEF\x94\xAE";
constexpr const char* kIconMoveDown = "\xEF\x8E\xB8";
constexpr const char* kIconNew = "\xEF\x95\x95";
constexpr const char* kIconOpen = "\xEF\x94\xA3";

// The tests set editor fields directly, step frames through the draw callback, then query the
// driver or the command count.
class BarTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        // No main menu is drawn here, so its height is set by hand; the layout test expects the
        // tool bar to start at this y.
        editor->menu_bar_height = 19.0f;
        draw = [this] {
            // Cleared before the bars draw, so a command left from an earlier frame is not counted
            // again; commands therefore counts frames in which a command was done.
            editor->menu_command_done = false;
            editor->DrawMenuBar();
            editor->DrawStatusBar();
            if (editor->menu_command_done) ++commands;
        };
    }
    bool Shown(const char* text) { return gui_driver_text_shown(driver, "Status", text); }
    int commands = 0;
};

TEST_F(BarTest, StatusItemsForEachState) {
    struct Case {
        const char* state;
        // Seconds when positive; 0 reads as disabled and -1 as waiting for the effect to end.
        int32_t autoplay;
        bool trail;
        // With 0 the trail text carries no timeout part.
        int32_t hint;
        bool file_op;
        int32_t mode;
        bool paused;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // The file operation and sprite-sheet rows set paused yet expect no "PAUSED", so both states
    // take precedence over it. Only the last row shows it, and there the FPS text goes away.
    const Case cases[] = {
        {"live", 5, false, 0, false, 0, false, {"Autoplay Effect: Every 5 seconds", "FPS: 60"}, {"PAUSED", "Trail Mode", "Now Playing"}},
        {"autoplay off", 0, false, 0, false, 0, false, {"Autoplay Effect: Disabled", "FPS: 60"}, {"PAUSED"}},
        {"autoplay when ends", -1, false, 0, false, 0, false, {"Autoplay Effect: When Effect Ends"}, {}},
        {"trail with hint", 0, true, 3, false, 0, false, {"Trail Mode Active (Timeout: 3)", "FPS: 60"}, {}},
        {"trail", 0, true, 0, false, 0, false, {"Trail Mode Active"}, {"Timeout"}},
        {"file operation", 0, false, 0, true, 0, true, {"Autoplay Effect: Disabled", "FPS: 60"}, {"PAUSED", "Now Playing"}},
        {"sprite-sheet mode", 0, false, 0, false, 1, true, {"FPS: 60"}, {"PAUSED", "Now Playing"}},
        {"paused, nothing playing", 0, false, 0, false, 0, true, {"PAUSED"}, {"FPS", "millisecs", "Now Playing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Every case writes all of these fields, so no state carries over from the row before.
        editor->autoplay_effect = c.autoplay;
        editor->preview_trail_mode = c.trail;
        editor->trail_mode_hint_seconds = c.hint;
        editor->file_op_pending = c.file_op;
        editor->preview_mode = c.mode;
        editor->paused = c.paused;
        editor->fps = 60;
        Step(2);
        for (const char* text : c.shown) EXPECT_TRUE(Shown(text)) << text;
        for (const char* text : c.hidden) EXPECT_FALSE(Shown(text)) << text;
        // Checked in every state: even when paused, the button is absent while nothing plays.
        EXPECT_FALSE(gui_driver_item_exists(driver, {"Status", "Next Frame (N)"}));
    }
}

TEST_F(BarTest, DisabledButtonsCannotBePressed) {
    const char* buttons[] = {kIconCopy, kIconCut, kIconPaste, kIconMoveUp, kIconMoveDown};
    Step(2);
    for (const char* button : buttons) {
        EXPECT_TRUE(gui_driver_item_disabled(driver, {"MenuBar", button}));
        Click("MenuBar", button);
        // An extra frame gives a wrongly accepted click the chance to reach the counter before it
        // is checked.
        Step();
    }
    EXPECT_EQ(commands, 0);

    // These four flags are enough to enable all five buttons.
    editor->edit_has_selection = true;
    editor->edit_can_paste = true;
    editor->edit_can_move_up = true;
    editor->edit_can_move_down = true;
    Step(2);
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        EXPECT_FALSE(gui_driver_item_disabled(driver, {"MenuBar", button}));
        // Comparing with the count just before the click catches a button that does nothing as
        // well as one that fires in several frames.
        int before = commands;
        Click("MenuBar", button);
        EXPECT_EQ(commands, before + 1);
    }
    Click("MenuBar", kIconOpen);
    // Five edit buttons plus Open make 6.
    EXPECT_EQ(commands, 6);
}

TEST_F(BarTest, NewLibraryAsksFirstOnlyWithUnsavedChanges) {
    vyr_library_s record = {};  // only the flag the button reads
    vyr_library_s* library = &record;
    editor->library = library;
    Step(2);
    library->unsaved_changes = 1;
    // A nonzero start makes the reset to 0 on the direct path visible.
    editor->request_counter = 7;
    Click("MenuBar", kIconNew);
    EXPECT_TRUE(editor->confirm_save_requested);
    EXPECT_EQ(editor->confirm_save_action, 1);
    EXPECT_EQ(editor->confirm_save_message,
              "There are unsaved changes, do you want to save them before creating a new library?");
    // While the question is pending, no request has been issued.
    EXPECT_EQ(editor->request_code.load(), 0u);

    // Nothing answers the question in this test, so the flag is lowered by hand; otherwise the
    // check after the second click would see the old value.
    editor->confirm_save_requested = false;
    library->unsaved_changes = 0;
    Click("MenuBar", kIconNew);
    EXPECT_FALSE(editor->confirm_save_requested);
    EXPECT_EQ(editor->request_code.load(), 1u);
    EXPECT_EQ(editor->request_counter.load(), 0u);
    // The record lives on this test's stack, so the editor must let go of the pointer before the
    // test returns.
    editor->library = nullptr;
}

TEST_F(BarTest, BarsSpanTheWidthUnderTheMenuAndOnTheBottomEdge) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        editor->ui_scale = scale;
        Step(3);
        gui_driver_window tool = {}, status = {};
        ASSERT_TRUE(gui_driver_find_window(driver, "MenuBar", &tool));
        ASSERT_TRUE(gui_driver_find_window(driver, "Status", &status));
        // The menu height is a fixed field, so this offset stays 19 at both scales while the bar's
        // own height goes from 37 to 74.
        EXPECT_FLOAT_EQ(tool.pos.y, 19.0f);
        EXPECT_FLOAT_EQ(tool.size.x, kDisplayWidth);
        EXPECT_FLOAT_EQ(tool.size.y, 37.0f * scale);
        // The top edge sits one scaled bar height above the display's bottom: 37 up at scale 1, 74
        // at scale 2.
        EXPECT_FLOAT_EQ(status.pos.y, kDisplayHeight - 37.0f * scale);
        EXPECT_FLOAT_EQ(status.size.x, kDisplayWidth);
    }
}

} // namespace

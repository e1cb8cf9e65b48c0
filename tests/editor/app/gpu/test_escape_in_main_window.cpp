// Escape in the editor's main window, as a person presses it on the first start with the samples:
// it closes an open menu of the menu bar (File, Edit, Settings, Help), so the Library window's rows
// it covered are seen again, and with no menu open it leaves every pane as it was.
#include <gtest/gtest.h>

#include <string.h>

#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using vyr_editor::editor;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kStartFrames = 240;      // the sample library is open and its fire playing by then
constexpr size_t kMenuPixels = 1000;   // pixels of the Library window an open menu changes at the least
constexpr size_t kSamePixels = 40;     // pixels of the Library window that may differ in pictures of one state
constexpr const char* kLibrary = "###effect_library_tab"; // the Library window, titled by its library
constexpr const char* kRows[] = {"Fire", "Smoke", "Sparks", "Ribbon Trail"}; // the samples' effects

// The picture of the Library window now.
scenario_picture library_picture(scenario* s) {
    test_kit::screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    return scenario_crop(shot, scenario_window_rect(s, kLibrary));
}

// Every sample's row is drawn in the Library window and no popup is open over it.
void expect_rows_drawn(scenario* s, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "a menu is still open";
    for (const char* row : kRows) {
        scenario_item item;
        EXPECT_TRUE(scenario_find(s, {kLibrary, row}, &item) && item.visible) << row << "\n" << scenario_labels(s, kLibrary);
    }
}

class EscapeInTheMainWindow : public test_kit::DisplaySuite {};

TEST_F(EscapeInTheMainWindow, ClosesTheOpenMenuAndLeavesTheLibraryRowsDrawn) {
    test_kit::temporary_folder folder;
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kStartFrames, [] { return editor.selection.edited_effect != nullptr; }, "the samples' fire"));
        ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the samples' notice"));
        ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
        scenario_frames(s, 3);
        expect_rows_drawn(s, "at the start");
        const scenario_picture start = library_picture(s);
        ASSERT_GT(start.width, 0u);

        // Escape with nothing open changes nothing.
        scenario_key(s, "Escape");
        scenario_frames(s, 3);
        expect_rows_drawn(s, "after an Escape with nothing open");
        EXPECT_LT(scenario_pixels_changed(start, library_picture(s), 24), kSamePixels);

        // Each menu of the bar opens over the Library window, and Escape closes it: the rows are drawn
        // again as before.
        for (const char* menu : {"File", "Edit", "Settings", "Help"}) {
            SCOPED_TRACE(menu);
            ASSERT_TRUE(scenario_click(s, {"##MainMenuBar", menu})) << scenario_last_error(s);
            scenario_frames(s, 3);
            ASSERT_EQ(GImGui->OpenPopupStack.Size, 1) << "the menu did not open";
            if (strcmp(menu, "File") == 0) {
                EXPECT_GT(scenario_pixels_changed(start, library_picture(s), 24), kMenuPixels) << "the menu was not drawn over the Library";
            }
            scenario_key(s, "Escape");
            scenario_frames(s, 3);
            expect_rows_drawn(s, "after Escape closed the menu");
            EXPECT_LT(scenario_pixels_changed(start, library_picture(s), 24), kSamePixels) << "the Library window is not as it was";
        }
        // A submenu open (File > Open Recent): one Escape closes both.
        ASSERT_TRUE(scenario_click(s, {"##MainMenuBar", "File"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_hover(s, {nullptr, "Open Recent"}, 3)) << scenario_last_error(s);
        ASSERT_TRUE(scenario_until(s, 20, [] { return GImGui->OpenPopupStack.Size == 2; }, "the Open Recent submenu"));
        scenario_key(s, "Escape");
        scenario_frames(s, 3);
        expect_rows_drawn(s, "after Escape closed the menu and its submenu");

        // A menu closed by its own title, then Escape: the rows stay drawn.
        ASSERT_TRUE(scenario_click(s, {"##MainMenuBar", "File"})) << scenario_last_error(s);
        scenario_frames(s, 3);
        ASSERT_TRUE(scenario_click(s, {"##MainMenuBar", "File"})) << scenario_last_error(s);
        scenario_frames(s, 3);
        scenario_key(s, "Escape");
        scenario_frames(s, 3);
        expect_rows_drawn(s, "after Escape once the menu was closed by its title");
        EXPECT_LT(scenario_pixels_changed(start, library_picture(s), 24), kSamePixels);

        // The rows take the pointer again: a click on the Smoke row selects it.
        ASSERT_TRUE(scenario_click(s, {kLibrary, "Smoke"})) << scenario_last_error(s);
        scenario_frames(s, 2);
        ASSERT_NE(editor.selection.edited_effect, nullptr);
        EXPECT_STREQ(editor.selection.edited_effect->name.text, "Smoke");
    });
}

} // namespace

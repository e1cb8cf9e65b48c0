// Settings a designer sets in the window come back at the next start, run for real on lavapipe
// under an Xvfb display of the suite's own:
// - the preview's background colour chosen with Settings > Background Color: after a restart the
//   canvas's background pixels and the picker's swatch show it;
// - the main window's place: started again and again, the program's window opens where the last
//   run closed it, as the X server reports it each time (no window manager: no frame moves it).
#include <gtest/gtest.h>

#include <imgui.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "editor.h"
#include "preview/preview.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_process.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vesk/reference_image.h"
#include "support/vesk/watchdog.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr int kPickerFrames = 60;      // the menu and its picker open by then
constexpr int kSettleFrames = 20;      // a chosen colour has reached the canvas by then
constexpr int kColourTolerance = 6;    // per channel, out of 255
constexpr double kChildSeconds = 120.0; // a child editor's longest start or close

class SettingsKept : public test_kit::DisplaySuite {};

// A colour as the screen shows it: each channel times 255, rounded.
uint32_t screen_rgb(const float* colour) {
    uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i) rgb = rgb << 8 | (uint32_t)(colour[i] * 255.0f + 0.5f);
    return rgb;
}

// The share of a picture's pixels within the tolerance of the colour (0xRRGGBB).
float share_of_colour(const scenario_picture& picture, uint32_t rgb) {
    size_t near = 0;
    for (uint32_t p : picture.pixels) { // 0xAABBGGRR
        const int r = (int)(p & 0xFF), g = (int)(p >> 8 & 0xFF), b = (int)(p >> 16 & 0xFF);
        near += abs(r - (int)(rgb >> 16)) <= kColourTolerance && abs(g - (int)(rgb >> 8 & 0xFF)) <= kColourTolerance &&
                abs(b - (int)(rgb & 0xFF)) <= kColourTolerance;
    }
    return picture.pixels.empty() ? 0.0f : (float)near / (float)picture.pixels.size();
}

// Opens Settings > Background Color; false when its picker did not show.
bool open_background_picker(scenario* s, scenario_item* square) {
    if (!scenario_menu(s, {"Settings", "Background Color"})) return false;
    return scenario_wait_item(s, {nullptr, "sv"}, square, kPickerFrames);
}

// The picker's swatch of the colour it holds, as the screen shows it.
scenario_picture picker_swatch(scenario* s) {
    scenario_item swatch;
    EXPECT_TRUE(scenario_wait_item(s, {nullptr, "##current"}, &swatch, kPickerFrames)) << scenario_labels(s, nullptr);
    test_kit::screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    ImRect inner = swatch.rect;
    inner.Expand(-3.0f); // clear of its border and rounded corners
    return scenario_crop(shot, inner);
}

// The preview canvas (an empty library: the background and the floor grid), as the screen shows it.
scenario_picture canvas_picture(scenario* s) {
    test_kit::screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    return scenario_crop(shot, scenario_preview_canvas(s));
}

// A colour chosen in the picker (a click in its square's top right corner: full saturation and
// value) is the preview's background after a restart: the canvas shows it behind the grid, and the
// picker opened again holds it.
TEST_F(SettingsKept, TheBackgroundColourChosenInTheSettingsMenuComesBackAtTheNextStart) {
    test_kit::watchdog guard(300, "two runs of the editor with a background colour chosen");
    temporary_folder folder;
    const std::string settings = scenario_settings(960, 540, false);
    float chosen[4] = {};
    scenario_picture canvas_before;
    scenario_play(folder.path, display->name, settings, [&](scenario* s) {
        scenario_frames(s, kSettleFrames);
        canvas_before = canvas_picture(s);
        scenario_item square;
        ASSERT_TRUE(open_background_picker(s, &square)) << scenario_last_error(s) << scenario_labels(s, nullptr);
        scenario_click_at(s, ImVec2(square.rect.Max.x - 2.0f, square.rect.Min.y + 2.0f));
        scenario_frames(s, 2);
        memcpy(chosen, vyr_editor::editor.preview.canvas.background_color, sizeof(chosen));
        scenario_key(s, "Escape");
        scenario_frames(s, kSettleFrames);
    });
    const uint32_t rgb = screen_rgb(chosen), default_rgb = screen_rgb(vyr_editor::kDefaultBackgroundColor);
    ASSERT_GT(test_kit::rgb_difference(rgb, default_rgb), 60) << std::hex << rgb << " was chosen";
    EXPECT_GT(share_of_colour(canvas_before, default_rgb), 0.5f) << "the default background before the choice";
    const std::string written = read_text_file(folder.path + "/config/Vyrelight/config.cfg");
    EXPECT_NE(written.find("\nbackground_color_red="), std::string::npos) << written;

    float after[4] = {};
    scenario_picture canvas_after, swatch_after;
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display->name;
    const scenario_result result = scenario_run(desc, [&](scenario* s) {
        scenario_frames(s, kSettleFrames);
        memcpy(after, vyr_editor::editor.preview.canvas.background_color, sizeof(after));
        canvas_after = canvas_picture(s);
        scenario_item square;
        ASSERT_TRUE(open_background_picker(s, &square)) << scenario_last_error(s);
        swatch_after = picker_swatch(s);
        scenario_key(s, "Escape");
        scenario_frames(s, 2);
    });
    scenario_expect_clean(result);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], chosen[i], 1e-5f) << "channel " << i;
    EXPECT_EQ(after[3], 1.0f);
    EXPECT_GT(share_of_colour(canvas_after, rgb), 0.5f) << "the canvas's background shows " << std::hex << rgb;
    EXPECT_GT(share_of_colour(swatch_after, rgb), 0.9f) << "the picker holds " << std::hex << rgb;
}

// The integer setting `key` of a settings text; -1000000 when it is not there.
int setting_of(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    return at == std::string::npos ? -1000000 : atoi(text.c_str() + at + key.size() + 2);
}

// The program started three times: the first run opens maximised (the settings' default), each
// later one where the run before closed, with its place stored as the X server had it.
TEST_F(SettingsKept, TheWindowOpensWhereTheLastRunClosedItStartAfterStart) {
    test_kit::watchdog guard(600, "three runs of the editor program");
    temporary_folder folder;
    test_kit::editor_process run(folder.path);
    WriteFile(run.settings_file(), "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\nwindow_width=900\n"
                                   "window_height=600\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n");
    run.extra_environment = {"DISPLAY=" + display->name};
    int last_x = 0, last_y = 0;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const size_t from = run.output().size();
        ASSERT_TRUE(run.start());
        ASSERT_NE(run.wait_for_output("First frame drawn", kChildSeconds, from), 0u) << run.output();
        int x = -1, y = -1;
        ASSERT_TRUE(run.window_origin(&x, &y));
        if (start > 1) {
            EXPECT_EQ(x, last_x);
            EXPECT_EQ(y, last_y);
        }
        ASSERT_TRUE(run.request_close());
        ASSERT_EQ(run.wait_for_exit(kChildSeconds), 0) << run.output();
        const std::string settings = read_text_file(run.settings_file());
        EXPECT_EQ(setting_of(settings, "window_x"), x) << settings;
        EXPECT_EQ(setting_of(settings, "window_y"), y) << settings;
        last_x = x, last_y = y;
    }
}

} // namespace

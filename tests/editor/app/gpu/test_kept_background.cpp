// The preview's kept background in the whole editor: the sample fire's first run with its particles
// hidden, so the canvas shows the ground grid alone; the camera moved by the keys during a
// right-button look. The canvas after the move shows the grid as the moved camera sees it: as a
// redraw of the background in that frame shows it, and not as before the move.
#include <gtest/gtest.h>

#include <imgui.h>

#include "editor.h"
#include "preview/preview.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

using namespace test_kit;

namespace {

constexpr const char* kSettings = "first_run=1\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=960\n"
                                  "window_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n";
constexpr int kOpenFrames = 600;   // the sample library opens and its fire shows by then
constexpr int kSettleFrames = 20;  // the hidden particles are gone and the background is kept by then
constexpr int kWalkFrames = 12;    // frames with "W" held during the look
constexpr int kTolerance = 8;      // per channel

void no_particles(void*, const void** instances, uint32_t* count) {
    *instances = nullptr;
    *count = 0;
}

// The canvas of a screenshot taken now, in whole pixels.
scenario_picture canvas_picture(scenario* s) {
    const ImRect canvas = scenario_preview_canvas(s);
    const ImVec2 corner = ImFloor(canvas.Min), size = ImFloor(canvas.GetSize());
    const ImRect whole(corner, ImVec2(corner.x + size.x, corner.y + size.y));
    screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    return scenario_crop(shot, whole);
}

class KeptBackground : public DisplaySuite {};

TEST_F(KeptBackground, TheGridFollowsACameraMovedByTheKeysAsARedrawShowsIt) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    scenario_picture before, moved, redrawn;
    bool kept_before = false, looked = false;
    temporary_folder folder;
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display->name;
    const scenario_result result = scenario_play(desc, kSettings, [&](scenario* s) {
        ASSERT_TRUE(scenario_until(s, kOpenFrames, [&] { return editor.selection.edited_effect && editor.preview.preview_visible; },
                                   "the fire in the preview"));
        scenario_on_main(s, [&] { editor.preview.render.instance_source = no_particles; });
        scenario_frames(s, kSettleFrames);
        kept_before = editor.preview.render.kept_background.drawn;
        before = canvas_picture(s);

        // The look, and "W" held through it: the camera walks forward over the floor.
        scenario_move(s, ImFloor(scenario_preview_canvas(s).GetCenter()));
        scenario_button_event(s, scenario_right, true);
        scenario_frames(s, 2);
        scenario_hold_key(s, "w", true);
        scenario_frames(s, kWalkFrames);
        looked = editor.preview.canvas.camera_look;
        scenario_hold_key(s, "w", false);
        scenario_button_event(s, scenario_right, false);
        scenario_frames(s, kSettleFrames);
        moved = canvas_picture(s);

        // The same camera with the background drawn afresh in the next frame.
        scenario_on_main(s, [&] { editor.preview.render.kept_background.drawn = false; });
        scenario_frames(s, 4);
        redrawn = canvas_picture(s);
        scenario_on_main(s, [&] { editor.preview.render.instance_source = nullptr; });
    });
    scenario_expect_clean(result);
    EXPECT_TRUE(kept_before) << "the background was kept before the move";
    EXPECT_TRUE(looked) << "the look was on while the key was held";
    ASSERT_GT(moved.width, 100u);
    ASSERT_EQ(moved.width, before.width);
    ASSERT_EQ(moved.height, before.height);
    ASSERT_EQ(redrawn.width, moved.width);
    ASSERT_EQ(redrawn.height, moved.height);
    EXPECT_GT(scenario_pixels_changed(before, moved, kTolerance), moved.width * moved.height / 100) << "the camera moved the grid";
    EXPECT_EQ(scenario_pixels_changed(moved, redrawn, kTolerance), 0u) << "the grid after the move is the one a redraw draws";
}

} // namespace

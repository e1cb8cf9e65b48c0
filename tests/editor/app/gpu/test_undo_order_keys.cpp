// Ctrl+Z takes the latest change first, as a person goes: the whole editor through the scenario
// driver (real X events in, the drawn windows out) on the samples' fire. Flames is chosen in the
// Library window, its Base Size dragged, then Flames deleted with Ctrl+D. The first Ctrl+Z brings
// Flames back into the Library tree with the dragged size kept; the second takes the drag back; and
// Ctrl+Shift+Z walks them again in turn. With both undone the Preview window's canvas draws the fire.
#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr size_t kPlayingFire = 2000; // lit canvas pixels of the fire playing (it lights ~10% of the canvas)

class UndoOrderKeys : public test_kit::DisplaySuite {};

TEST_F(UndoOrderKeys, CtrlZBringsADeletedEmitterBackBeforeTheValueEditedBeforeIt) {
    temporary_folder folder;
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        vyr_effect_descriptor_s* fire = nullptr;
        vyr_effect_descriptor_s* flames = test_kit::ClickSampleFireEmitter(s, "Flames", &fire);
        ASSERT_NE(flames, nullptr);
        const uint64_t untouched = vyr_editor::HashEffectState(fire);

        // Base Size dragged, then Flames deleted from the keyboard.
        ASSERT_TRUE(test_kit::DragBaseSize(s));
        scenario_frames(s, 3);
        const uint64_t dragged = vyr_editor::HashEffectState(fire);
        ASSERT_NE(dragged, untouched);
        ASSERT_TRUE(scenario_click(s, {test_kit::kLibraryTab, "Flames"})) << scenario_last_error(s);
        scenario_key(s, "ctrl+d");
        scenario_frames(s, 3);
        ASSERT_TRUE(vyr__is_descriptor_hidden(flames));
        scenario_item gone;
        EXPECT_FALSE(scenario_find(s, {test_kit::kLibraryTab, "Flames"}, &gone)) << scenario_labels(s, test_kit::kLibraryTab);
        const uint64_t deleted = vyr_editor::HashEffectState(fire);

        // Ctrl+Z: Flames is back in the tree, its size still the dragged one.
        scenario_key(s, "ctrl+z");
        scenario_frames(s, 3);
        scenario_item row;
        EXPECT_TRUE(scenario_wait_item(s, {test_kit::kLibraryTab, "Flames"}, &row)) << scenario_last_error(s) << scenario_labels(s, test_kit::kLibraryTab);
        EXPECT_EQ(vyr_editor::HashEffectState(fire), dragged) << "the delete is undone first";

        // Ctrl+Z again: the drag.
        scenario_key(s, "ctrl+z");
        scenario_frames(s, 3);
        EXPECT_EQ(vyr_editor::HashEffectState(fire), untouched) << "then the value";
        EXPECT_TRUE(scenario_wait_item(s, {test_kit::kLibraryTab, "Flames"}, &row)) << scenario_last_error(s);

        // The whole fire plays again in the drawn preview.
        scenario_frames(s, 10);
        test_kit::screenshot shot;
        ASSERT_TRUE(scenario_shoot(s, &shot));
        EXPECT_GT(scenario_lit_pixels(shot, scenario_preview_canvas(s)), kPlayingFire) << "lit pixels of the Preview's canvas";

        // Ctrl+Shift+Z walks them back: the drag, then the delete.
        scenario_key(s, "ctrl+shift+z");
        scenario_frames(s, 3);
        EXPECT_EQ(vyr_editor::HashEffectState(fire), dragged);
        scenario_key(s, "ctrl+shift+z");
        scenario_frames(s, 3);
        EXPECT_EQ(vyr_editor::HashEffectState(fire), deleted);
        EXPECT_FALSE(scenario_find(s, {test_kit::kLibraryTab, "Flames"}, &gone)) << scenario_labels(s, test_kit::kLibraryTab);


        // Saved, so the close asks nothing.
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    });
}

} // namespace

// The History window's row buttons, as a person uses them: the whole editor through the scenario
// driver (real X events in, the drawn windows out) on the samples' fire. Flames is chosen in the
// Library window and its Base Size dragged; in the History window the first revision's preview
// button plays that revision's copy in the Preview window's canvas, and its new-effect button adds
// the revision as an effect of its own, which the canvas draws once it is selected.
#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "editor.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr size_t kPlayingFire = 2000; // lit canvas pixels of the fire playing (it lights ~10% of the canvas)
constexpr const char* kDockHost = "Vyrelight Docspace"; // the window holding the panes' tabs

class HistoryRevisionPreview : public test_kit::DisplaySuite {};

// The copy is made at the revision and the fire moved back after it, which rebuilds the library's
// colour ramps: a copy whose GPU rows kept the ramp rows of before the rebuild ran its particles
// unlit, drawn with rows nobody plotted any more.
TEST_F(HistoryRevisionPreview, ARevisionPlaysInThePreviewAndAddedAsAnEffectIsDrawn) {
    temporary_folder folder;
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        vyr_effect_descriptor_s* fire = nullptr;
        vyr_effect_descriptor_s* flames = test_kit::ClickSampleFireEmitter(s, "Flames", &fire);
        ASSERT_NE(flames, nullptr);
        ASSERT_TRUE(test_kit::DragBaseSize(s));
        scenario_frames(s, 3);
        const uint64_t dragged = vyr_editor::HashEffectState(fire);
        const uint32_t effects = editor.document.library->effects.size;

        // The first revision's preview button: its copy plays, named in the status bar, the effect as it was left.
        ASSERT_TRUE(scenario_click(s, {kDockHost, "History"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
        scenario_frames(s, 10);
        ASSERT_GT(test_kit::PreviewLitPixels(s), kPlayingFire) << "the fire plays before";
        const std::string preview = vyr_editor::MakeLabel(vyr_editor::kIconPreviewRevision, 0, "##");
        ASSERT_TRUE(scenario_click(s, {"History", preview.c_str()})) << scenario_last_error(s) << scenario_labels(s, "History");
        scenario_frames(s, 10);
        EXPECT_TRUE(editor.history_tab.snapshot_previewed);
        EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFire) << "lit pixels of the revision's copy in the Preview's canvas";
        EXPECT_EQ(vyr_editor::HashEffectState(fire), dragged) << "the previewed revision leaves the effect where it was";

        // Its new-effect button: the library holds one more effect, selected and drawn.
        const std::string added = vyr_editor::MakeLabel(vyr_editor::kIconNewFromRevision, 0, "##");
        ASSERT_TRUE(scenario_click(s, {"History", added.c_str()})) << scenario_last_error(s) << scenario_labels(s, "History");
        scenario_frames(s, 10);
        ASSERT_EQ(editor.document.library->effects.size, effects + 1);
        EXPECT_EQ(editor.selection.edited_effect, editor.document.library->effects.data[effects]);
        EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFire) << "lit pixels of the added effect in the Preview's canvas";

        // The fire itself, chosen again, is drawn again.
        ASSERT_TRUE(scenario_click(s, {test_kit::kLibraryTab, "Fire"})) << scenario_last_error(s);
        scenario_frames(s, 10);
        EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFire) << "lit pixels of the fire in the Preview's canvas";

        // Saved, so the close asks nothing.
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    });
}

} // namespace

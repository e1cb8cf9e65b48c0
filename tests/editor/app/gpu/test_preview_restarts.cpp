// Undo with an emitter selected, as a person goes: the whole editor through the scenario driver (real
// X events in, the drawn preview out) on the samples' fire. Flames is chosen in the Library window,
// its Base Size dragged, and Ctrl+Z takes the drag back: the preview restarts the fire once for the
// undo (the selection the undo shows again and the restart it asks for are one restart at the
// frame's end), and the Preview window's canvas still draws the fire.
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

int32_t current_revision(vyr_effect_descriptor_s* effect) {
    const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, effect);
    return data ? data->current_revision : -2;
}

class PreviewRestarts : public test_kit::DisplaySuite {};

TEST_F(PreviewRestarts, CtrlZWithAnEmitterSelectedRestartsThePreviewOnce) {
    temporary_folder folder;
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        vyr_effect_descriptor_s* fire = nullptr;
        vyr_effect_descriptor_s* flames = test_kit::ClickSampleFireEmitter(s, "Flames", &fire);
        ASSERT_NE(flames, nullptr);

        // Base Size dragged: one revision.
        const int32_t revision_before = current_revision(fire);
        ASSERT_TRUE(test_kit::DragBaseSize(s));
        scenario_frames(s, 3);
        ASSERT_EQ(current_revision(fire), revision_before + 1);

        // Ctrl+Z: the drag is undone, Flames stays selected, and the preview restarted once.
        const uint32_t restarts = editor.preview.listener_restarts;
        scenario_key(s, "ctrl+z");
        scenario_frames(s, 1);
        EXPECT_EQ(current_revision(fire), revision_before);
        EXPECT_EQ(editor.selection.edited_emitter, flames);
        EXPECT_EQ(editor.preview.listener_restarts - restarts, 1u) << "one restart for one undo";

        // The fire still plays in the drawn preview.
        scenario_frames(s, 10);
        test_kit::screenshot shot;
        ASSERT_TRUE(scenario_shoot(s, &shot));
        EXPECT_GT(scenario_lit_pixels(shot, scenario_preview_canvas(s)), kPlayingFire) << "lit pixels of the Preview's canvas";
        EXPECT_TRUE(scenario_text_shown(s, "Status", "Now Playing: Fire")) << scenario_texts(s, "Status");

        // Saved, so the close asks nothing.
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    });
}

} // namespace

// The rows whose graphs the colour ramp bakes, and the colour interpolation, as a person edits them:
// the whole editor through the scenario driver (real X events in, the drawn preview out) on the
// samples' fire, with Flames chosen in the Library window. Its Heat Response dragged in Color and
// Blending, or its colour interpolation chosen: the edit door plots the emitter's ramp row again and
// points its particles at it, and the preview takes the ramps and the particle rows to the GPU at the
// frame's end, so the stopped preview stepped on from the start draws the fire otherwise; Ctrl+Z gives
// back the picture it drew before.
#include <gtest/gtest.h>

#include <functional>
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
constexpr int kWindowHeight = 960;  // room for Color and Blending's rows below the section header
constexpr int kStartFrames = 240;   // the sample library is open and its fire playing by then
constexpr int kStillSteps = 12;     // updates a still of the preview is stepped on from the effect's start
constexpr size_t kSteppedFire = 200; // lit canvas pixels of the fire's first updates at the least
constexpr const char* kLibrary = "###effect_library_tab";

int32_t current_revision(vyr_effect_descriptor_s* effect) {
    const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, effect);
    return data ? data->current_revision : -2;
}

// The Preview window's canvas, the preview stopped by the playback tool bar's Stop (back at the
// effect's start, paused) and stepped on by kStillSteps updates, the pointer off the panes.
scenario_picture canvas_still(scenario* s) {
    test_kit::screenshot shot;
    EXPECT_TRUE(test_kit::ShootStoppedPreview(s, kStillSteps, &shot));
    EXPECT_GT(scenario_lit_pixels(shot, scenario_preview_canvas(s)), kSteppedFire) << "the stopped preview stepped on";
    return scenario_crop(shot, scenario_preview_canvas(s));
}

// From the first start: the samples' notice answered, Fire opened in the Library window and its Flames
// chosen, Particle Behaviour Overtime's Color and Blending opened, and re-simulation on edits turned on
// (it brings the playback tool bar, whose Stop the stills start from); `fire` is the selected effect.
void open_flames_colours(scenario* s, vyr_effect_descriptor_s** fire) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    ASSERT_TRUE(scenario_until(s, kStartFrames, [&] { return editor.selection.edited_effect != nullptr; }, "the samples' fire"));
    ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the notice"));
    ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
    scenario_item row;
    ASSERT_TRUE(scenario_wait_item(s, {kLibrary, "Fire"}, &row)) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    scenario_click_at(s, ImVec2(row.rect.Min.x + 10.0f, row.rect.GetCenter().y));
    ASSERT_TRUE(scenario_click(s, {kLibrary, "Flames"})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    ASSERT_NE(editor.selection.edited_emitter, nullptr);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Behaviour Overtime"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Color and Blending"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Preview", "Resimulate on edit"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, 5, [&] { return editor.preview.resimulate_on_edit; }, "the preview to re-simulate on edits"));
    scenario_frames(s, 2);
    *fire = editor.selection.edited_effect;
}

class ColourRampRows : public test_kit::DisplaySuite {};

// One edit of Flames' colours, as a person makes it, and how far the stopped preview's picture moves.
struct ColourEdit {
    const char* name;
    std::function<bool(scenario*)> make; // false when the driver could not reach the widget
    int tolerance;                       // levels a pixel may move by and count as unchanged
};

// Heat Response dragged up draws the fire brighter. The colour interpolation chosen in its combo:
// Flames' colours share a ramp row with another list's, so the list takes a row of its own, the
// particles' row is pointed at it, and the fire is drawn in HSL, which moves its colours between the
// stops by a few levels (the particles read the shared row, and the picture stayed as it was, when
// only the list moved).
const ColourEdit kColourEdits[] = {
    {"Heat Response dragged",
     [](scenario* s) { return scenario_drag(s, {"Properties", "Heat Response##overtime"}, ImVec2(80.0f, 0.0f), 4); }, 8},
    {"colour interpolation chosen",
     [](scenario* s) { return scenario_click(s, {"Properties", "Color Interpolation"}) && scenario_click(s, {nullptr, "HSL"}); }, 0},
};

TEST_F(ColourRampRows, AnEditOfTheColoursRedrawsTheFireAndUndoGivesThePictureBack) {
    for (const ColourEdit& edit : kColourEdits) {
        SCOPED_TRACE(edit.name);
        temporary_folder folder;
        scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
            vyr_editor::Editor& editor = vyr_editor::editor;
            vyr_effect_descriptor_s* fire = nullptr;
            open_flames_colours(s, &fire);
            ASSERT_NE(fire, nullptr);
            const scenario_picture before = canvas_still(s);
            ASSERT_EQ(scenario_pixels_changed(before, canvas_still(s), edit.tolerance), 0u) << "a still is the same picture each time";

            // The edit: one revision, the particles pointed at the list's own row, the fire drawn otherwise.
            const int32_t revision_before = current_revision(fire);
            ASSERT_TRUE(edit.make(s)) << scenario_last_error(s) << scenario_labels(s, nullptr);
            EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision_before + 1; }, "the edit's revision"));
            vyr_effect_descriptor_s* flames = editor.selection.edited_emitter;
            const vyr_graph_list_s* list = vyr_GetLibraryGraphList(flames->library, flames->common.graph_list);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(vyr_GetGPUParticleProperties(flames)->color_ramp_location, vyr_PackColorRampLocation(list->color_ramp_location))
                << "the particles read the list's own row";
            EXPECT_GT(scenario_pixels_changed(before, canvas_still(s), edit.tolerance), 1000u) << "the fire is drawn with the new ramp";

            // Ctrl+Z: the ramp and the picture come back.
            scenario_key(s, "ctrl+z");
            scenario_frames(s, 3);
            EXPECT_EQ(current_revision(fire), revision_before);
            EXPECT_EQ(scenario_pixels_changed(before, canvas_still(s), edit.tolerance), 0u) << "undo draws the fire as before";

            // Saved, so the close asks nothing.
            scenario_key(s, "ctrl+s");
            EXPECT_TRUE(scenario_until(
                s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
        });
    }
}

} // namespace

// A shape imported for the edited emitter is what the preview draws next, as a person goes: the whole
// editor through the scenario driver (real X events in, the drawn preview out) on the samples' fire.
// Flames (Fire's only emitter) is chosen in the Library window; Properties' Particle Image button,
// "Load" and the file dialog bring in a picture of nothing but transparent pixels, given to Flames by
// the import dialog's OK. The image and the rows that point at it reach the GPU with the frame's
// events: the Preview window's canvas, lit by the flames before, goes dark, because the flames are
// drawn with the new, empty picture and no longer with the old one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/program.h"
#include "editor.h"
#include "shapes/shapes_panel.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/scenario.h"
#include "support/editor/shape_records.h"
#include "support/temporary_folder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kImportFrames = 600;    // the encoder's job and the frame that applies it
constexpr size_t kPlayingFire = 2000; // lit canvas pixels of the fire playing (it lights ~10% of the canvas)
constexpr size_t kDarkCanvas = 200;   // at most this many lit pixels once the flames draw an empty picture

uint64_t shape_key_of(const vyr_effect_descriptor_s* emitter) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties((vyr_effect_descriptor_s*)emitter);
    return shared ? shared->image_hash : 0;
}

class ShapeImportPreview : public test_kit::DisplaySuite {};

TEST_F(ShapeImportPreview, AShapeLoadedForTheEditedEmitterIsWhatThePreviewDrawsNext) {
    temporary_folder folder;
    const std::string picture = folder.at("nothing.png");
    {
        std::ofstream file(picture, std::ios::binary);
        file << test_kit::PngBytes(32, 32, 0); // every pixel transparent black
    }
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        // Fire opened by its arrow, its emitter Flames clicked; the flames light the canvas.
        vyr_effect_descriptor_s* fire = nullptr;
        vyr_effect_descriptor_s* flames = test_kit::ClickSampleFireEmitter(s, "Flames", &fire);
        ASSERT_NE(flames, nullptr);
        scenario_frames(s, 10);
        test_kit::screenshot before;
        ASSERT_TRUE(scenario_shoot(s, &before));
        ASSERT_GT(scenario_lit_pixels(before, scenario_preview_canvas(s)), kPlayingFire) << "lit pixels of the flames before";
        const uint64_t old_shape = shape_key_of(flames);

        // Particle Image's button, "Load", the picture chosen in the dialog, the import dialog's OK.
        ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Image"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_click(s, {"Properties", "###changeimage"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
        scenario_answer_dialog(s, picture);
        ASSERT_TRUE(scenario_click(s, {nullptr, "Load"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
        ASSERT_TRUE(scenario_click(s, {vyr_editor::kImportShapeModal, "OK##importshape"})) << scenario_last_error(s)
                                                                                           << scenario_labels(s, vyr_editor::kImportShapeModal);
        ASSERT_TRUE(scenario_until(s, kImportFrames, [&] { return shape_key_of(flames) != old_shape; }, "the shape given to Flames"));
        EXPECT_EQ(editor.selection.edited_emitter, flames);

        // The next frames draw the flames with the empty picture: the canvas goes dark.
        scenario_frames(s, 10);
        test_kit::screenshot after;
        ASSERT_TRUE(scenario_shoot(s, &after));
        EXPECT_LT(scenario_lit_pixels(after, scenario_preview_canvas(s)), kDarkCanvas) << "lit pixels of the canvas after the import";

        // Saved, so the close asks nothing.
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    });
}

} // namespace

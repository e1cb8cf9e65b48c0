// A new particle image chosen as a designer chooses it: the whole editor through the scenario driver
// (real X events in, the drawn preview and the written sheet out) on the samples, in a window of
// 1600 x 1000. Smoke's Puffs is chosen in the Library window; Properties' Particle Image hand button
// opens the list of the library's shapes and a click gives Puffs another one. The stopped preview,
// stepped on from the effect's start, draws the puffs with the new image, and a sprite sheet exported
// then is not the one exported before; the old image chosen again, Ctrl+Z, and Ctrl+Shift+Z each
// bring back the picture of the image they leave Puffs with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;
constexpr int kStartFrames = 240;     // the sample library is open and its fire playing by then
constexpr int kStillSteps = 24;       // updates a still of the preview is stepped on from the effect's start
constexpr size_t kSteppedPuffs = 200; // lit canvas pixels of the puffs' first updates at the least
constexpr size_t kRedrawn = 1000;     // canvas pixels that change at the least when the puffs are drawn with another image
constexpr const char* kLibrary = "###effect_library_tab";
constexpr const char* kPuffsImage = "smoke.png"; // the samples give Puffs this image
constexpr const char* kOtherImage = "spark.png";

uint64_t image_of(const vyr_effect_descriptor_s* emitter) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties((vyr_effect_descriptor_s*)emitter);
    return shared ? shared->image_hash : 0;
}

// The key of the library's shape of that name; 0 when there is none.
uint64_t shape_key(const char* name) {
    for (const vyr_editor::ParticleShape& shape : vyr_editor::editor.shapes.library_shapes.data)
        if (strcmp(shape.name.c_str(), name) == 0) return shape.key;
    return 0;
}

// The Preview window's canvas, the preview stopped by the playback tool bar's Stop (back at the
// effect's start, paused) and stepped on by kStillSteps updates, the pointer off the panes.
scenario_picture canvas_still(scenario* s) {
    test_kit::screenshot shot;
    EXPECT_TRUE(test_kit::ShootStoppedPreview(s, kStillSteps, &shot));
    EXPECT_GT(scenario_lit_pixels(shot, scenario_preview_canvas(s)), kSteppedPuffs) << "the stopped preview stepped on";
    return scenario_crop(shot, scenario_preview_canvas(s));
}

// From the first start: the samples' notice answered, Smoke opened in the Library window and its Puffs
// chosen, Properties' Particle Image group opened, and re-simulation on edits turned on (it brings the
// playback tool bar, whose Stop the stills start from). Puffs, or null with the failure added.
vyr_effect_descriptor_s* open_puffs(scenario* s) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (!scenario_until(s, kStartFrames, [&] { return editor.selection.edited_effect != nullptr; }, "the samples") ||
        !scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the notice") ||
        !scenario_click(s, {nullptr, "OK"}) || !scenario_open_row(s, {kLibrary, "Smoke"}) || !scenario_click(s, {kLibrary, "Puffs"})) {
        ADD_FAILURE() << scenario_last_error(s) << scenario_labels(s, kLibrary);
        return nullptr;
    }
    vyr_effect_descriptor_s* puffs = editor.selection.edited_emitter;
    if (!puffs || strcmp(puffs->name.c_str(), "Puffs") != 0 || !scenario_click(s, {"Properties", "Particle Image"}) ||
        !scenario_click(s, {"Preview", "Resimulate on edit"})) {
        ADD_FAILURE() << "Puffs and its Particle Image: " << scenario_last_error(s) << scenario_labels(s, "Properties");
        return nullptr;
    }
    scenario_frames(s, 2);
    return puffs;
}

// Particle Image's hand button, then the shape of that name in the list it opens: Puffs takes it.
void choose_image(scenario* s, vyr_effect_descriptor_s* puffs, const char* name) {
    const uint64_t key = shape_key(name);
    ASSERT_NE(key, 0u) << name << " is one of the samples' shapes";
    ASSERT_TRUE(scenario_click(s, {"Properties", "###changeimage"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
    ASSERT_TRUE(scenario_click(s, {nullptr, name})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    ASSERT_TRUE(scenario_until(s, 5, [&] { return image_of(puffs) == key; }, name));
}

// The edited effect's sheet written from the Export tab to `path` with the settings it has; the
// Preview tab shown again after it.
void export_sheet(scenario* s, const std::string& path) {
    ASSERT_TRUE(test_kit::ExportSheetFromExportTab(s, path));
    scenario_frames(s, 2);
    ASSERT_TRUE(scenario_click(s, {test_kit::kDockHost, "Preview"})) << scenario_last_error(s) << scenario_labels(s, test_kit::kDockHost);
    scenario_frames(s, 2);
}

// Saved, so the close asks nothing.
void save(scenario* s) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    scenario_key(s, "ctrl+s");
    EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
}

class ParticleImageChoice : public test_kit::DisplaySuite {};

// The road: another image chosen for Puffs is what the preview draws and what the next
// sheet holds; the old image chosen again draws the old picture.
TEST_F(ParticleImageChoice, TheChosenImageIsDrawnAndExported) {
    temporary_folder folder;
    const std::string sheet_before = folder.at("before.png"), sheet_after = folder.at("after.png");
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_effect_descriptor_s* puffs = open_puffs(s);
        ASSERT_NE(puffs, nullptr);
        const scenario_picture before = canvas_still(s);
        ASSERT_EQ(scenario_pixels_changed(before, canvas_still(s), 0), 0u) << "a still is the same picture each time";
        export_sheet(s, sheet_before);
        if (HasFatalFailure()) return;

        choose_image(s, puffs, kOtherImage);
        if (HasFatalFailure()) return;
        const scenario_picture other = canvas_still(s);
        EXPECT_GT(scenario_pixels_changed(before, other, 8), kRedrawn) << "the puffs are drawn with " << kOtherImage;
        export_sheet(s, sheet_after);
        if (HasFatalFailure()) return;
        const std::string bytes_before = test_kit::read_text_file(sheet_before), bytes_after = test_kit::read_text_file(sheet_after);
        EXPECT_FALSE(bytes_before.empty());
        EXPECT_TRUE(bytes_after != bytes_before) << "the sheet exported after the choice holds the chosen image";

        choose_image(s, puffs, kPuffsImage);
        if (HasFatalFailure()) return;
        EXPECT_EQ(scenario_pixels_changed(before, canvas_still(s), 0), 0u) << "the puffs are drawn with " << kPuffsImage << " again";
        save(s);
    });
}

// Ctrl+Z after the choice draws the old image again, and Ctrl+Shift+Z the chosen one.
TEST_F(ParticleImageChoice, UndoAndRedoOfTheChoiceRedrawTheImage) {
    temporary_folder folder;
    scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
        vyr_effect_descriptor_s* puffs = open_puffs(s);
        ASSERT_NE(puffs, nullptr);
        const uint64_t old_image = image_of(puffs);
        const scenario_picture before = canvas_still(s);
        choose_image(s, puffs, kOtherImage);
        if (HasFatalFailure()) return;
        const scenario_picture chosen = canvas_still(s);
        EXPECT_GT(scenario_pixels_changed(before, chosen, 8), kRedrawn) << "the puffs are drawn with " << kOtherImage;

        scenario_key(s, "ctrl+z");
        scenario_frames(s, 3);
        EXPECT_EQ(image_of(puffs), old_image);
        EXPECT_EQ(scenario_pixels_changed(before, canvas_still(s), 0), 0u) << "undo draws the old image";

        scenario_key(s, "ctrl+shift+z");
        scenario_frames(s, 3);
        EXPECT_EQ(image_of(puffs), shape_key(kOtherImage));
        EXPECT_EQ(scenario_pixels_changed(chosen, canvas_still(s), 0), 0u) << "redo draws the chosen image";
        save(s);
    });
}

} // namespace

// Sprite sheets exported from the whole editor, as a designer exports them: input events in through
// the window (the effect picked in the Library window, the Export tab, its Save popup, the file dialog
// answered), the written PNG and the renderer's log read back.
//
// - After a jump in the History to an effect's initial revision and a change of selection, the
//   transparent sheet of the newly selected effect shows it; recording it again and again (the
//   Export window's Refresh) keeps the particle library within its memory, and a sheet that plays in
//   the Export window makes no device memory pool frame after frame.
// - The sample Ribbon Trail's sheet holds the whole ribbon in every cell: no cell's edge row or
//   column holds the ribbon's body.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "app/program.h"
#include "editor.h"
#include "support/editor/scenario.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/user_folders.h"
#include "support/temporary_folder.h"
#include "support/vesk/xvfb_display.h"

namespace {

using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kStartFrames = 240; // the sample library is open and its fire playing by then
constexpr const char* kLibrary = "###effect_library_tab";
constexpr const char* kDockHost = "Vyrelight Docspace";
constexpr uint32_t kCell = 256;   // the samples' sheets: 32 frames of 256 x 256
constexpr uint32_t kBody = 230;   // alpha of a pixel the effect covers nearly whole

struct Png {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    uint32_t alpha(uint32_t x, uint32_t y) const { return pixels[(size_t)y * width + x] >> 24; }
};

Png read_png(const std::string& path) {
    Png png;
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!data) return png;
    png.width = (uint32_t)width, png.height = (uint32_t)height;
    png.pixels.resize((size_t)width * height);
    memcpy(png.pixels.data(), data, png.pixels.size() * 4);
    stbi_image_free(data);
    return png;
}

// Device memory pools the renderer's log of the run in `folder` counts so far.
size_t pools_made(const temporary_folder& folder) {
    const std::string log = test_kit::read_text_file(test_kit::user_state_path(folder, "vesk_log.txt"));
    size_t pools = 0;
    for (size_t at = log.find("Allocating buffer memory pool"); at != std::string::npos; at = log.find("Allocating buffer memory pool", at + 1))
        pools++;
    return pools;
}

class ExportSheets : public test_kit::DisplaySuite {
protected:

    // Runs the story as a first start (the sample library's copy open, its fire selected); the
    // editor must shut down cleanly with the validation layer silent.
    scenario_result Play(const std::function<void(scenario*)>& story) {
        return scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, kWindowHeight, true), [&](scenario* s) {
            ASSERT_TRUE(scenario_until(s, kStartFrames, [] { return vyr_editor::editor.selection.edited_effect != nullptr; }, "the samples"));
            ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the notice"));
            ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
            story(s);
        });
    }

    // Picks a root effect in the Library window by its name.
    void Select(scenario* s, const char* name) {
        scenario_item row;
        ASSERT_TRUE(scenario_wait_item(s, {kLibrary, name}, &row)) << scenario_last_error(s) << scenario_labels(s, kLibrary);
        scenario_click_at(s, ImVec2(row.rect.Min.x + 10.0f, row.rect.GetCenter().y));
        ASSERT_TRUE(scenario_until(s, 60, [&] {
            const vyr_effect_descriptor_s* edited = vyr_editor::editor.selection.edited_effect;
            return edited && strcmp(edited->name.c_str(), name) == 0;
        }, name));
    }

    // Exports the selected effect's sheet from the Export tab to `path` with the settings it has.
    void ExportSheet(scenario* s, const std::string& path) {
        ASSERT_TRUE(test_kit::ExportSheetFromExportTab(s, path));
        scenario_frames(s, 2);
    }

    temporary_folder folder;
};

// The road: Fire edited twice, the History's jump back to its initial revision, Smoke
// selected and exported as a transparent sheet: every cell shows smoke. The Export window's Refresh
// then records Smoke again and again, as the edits of an hour do, and the particle library never
// needs a further memory pool; the sheet playing on the canvas makes no device memory pool.
TEST_F(ExportSheets, AfterAHistoryJumpAndAnotherSelectionTheSheetShowsTheEffect) {
    const std::string sheet = folder.at("smoke.png");
    const scenario_result result = Play([&](scenario* s) {
        Select(s, "Fire");
        vyr_effect_descriptor_s* fire = vyr_editor::editor.selection.edited_effect;
        ASSERT_TRUE(scenario_click(s, {"Properties", "Effect Properties"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
        for (int edit = 0; edit < 2; edit++) {
            ASSERT_TRUE(scenario_click(s, {"Properties", "Draw in Age Order"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
            scenario_frames(s, 3);
        }
        const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, fire);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->current_revision, 2) << "two edits made";
        ASSERT_TRUE(scenario_click(s, {kDockHost, "History"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
        ASSERT_TRUE(scenario_click(s, {nullptr, "###snapshot0"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
        ASSERT_TRUE(scenario_until(s, 30, [&] { return data->current_revision == 0; }, "the jump to the initial revision"));
        Select(s, "Smoke");
        ExportSheet(s, sheet);
        if (testing::Test::HasFatalFailure()) return;

        for (int refresh = 0; refresh < 8; refresh++) {
            ASSERT_TRUE(scenario_click(s, {"Export", "Refresh##refreshanimation"})) << scenario_last_error(s);
            scenario_frames(s, 4);
        }
        ASSERT_TRUE(scenario_click(s, {"Export", "Play##effect_animation"})) << scenario_last_error(s);
        scenario_frames(s, 20);
        const size_t pools = pools_made(folder);
        scenario_frames(s, 120);
        EXPECT_EQ(pools_made(folder), pools) << "the playing sheet made memory pools";
        // The edits are kept, so closing asks nothing.
        vyr_editor::Editor& editor = vyr_editor::editor;
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    });
    EXPECT_EQ(result.console.find("Ran out of memory"), std::string::npos) << result.console;

    const Png png = read_png(sheet);
    ASSERT_EQ(png.width, 8 * kCell);
    ASSERT_EQ(png.height, 4 * kCell);
    for (uint32_t cell = 0; cell < 32; cell++) {
        const uint32_t x0 = (cell % 8) * kCell, y0 = (cell / 8) * kCell;
        size_t covered = 0;
        for (uint32_t y = y0; y < y0 + kCell; y++)
            for (uint32_t x = x0; x < x0 + kCell; x++) covered += png.alpha(x, y) > 8;
        EXPECT_GT(covered, 50u) << "cell " << cell << " shows the smoke";
    }
}

// The sample Ribbon Trail's sheet: the default camera sees its path only up to about half its height,
// and every cell still holds the whole ribbon, its body on no edge row or column of the cell.
TEST_F(ExportSheets, TheSampleRibbonTrailShowsWholeInEveryCell) {
    const std::string sheet = folder.at("trail.png");
    Play([&](scenario* s) {
        Select(s, "Ribbon Trail");
        ExportSheet(s, sheet);
    });
    const Png png = read_png(sheet);
    ASSERT_EQ(png.width, 8 * kCell);
    ASSERT_EQ(png.height, 4 * kCell);
    for (uint32_t cell = 0; cell < 32; cell++) {
        const uint32_t x0 = (cell % 8) * kCell, y0 = (cell / 8) * kCell;
        size_t body = 0, cut = 0;
        for (uint32_t y = 0; y < kCell; y++)
            for (uint32_t x = 0; x < kCell; x++) {
                if (png.alpha(x0 + x, y0 + y) < kBody) continue;
                body++;
                cut += x == 0 || y == 0 || x + 1 == kCell || y + 1 == kCell;
            }
        EXPECT_GT(body, 200u) << "cell " << cell << " shows the ribbon";
        EXPECT_EQ(cut, 0u) << "cell " << cell << " cuts the ribbon at its edge";
    }
}

} // namespace

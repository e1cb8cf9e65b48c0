// The whole editor (the scenario driver: real X events in, the drawn window out) reading images
// through File > Load Particle Shape as a designer does, the machine's available memory given by the
// story (the editor's seam) so that every machine sees the same:
// - a PNG cut short is refused with the error that names it and says why ("The file ends ... into its
//   IDAT chunk ...: it is cut short.");
// - a valid 16384 x 16384 PNG of 300 KB, when the machine has 4 GB available, is refused before it is
//   decoded with the memory its import needs and the memory it may plan on;
// - the same image with plenty of memory is read on the encoder's thread: "Reading Image" shows its
//   size and rows while the window keeps drawing (frame after frame while the rows come), and its
//   Cancel stops the read: the window goes, no Import Shape dialog comes, the encoder is idle;
// - a 2048 x 2048 image opens Import Shape, whose picture is its thumbnail (at most 512 pixels on a
//   side, not a texture of the whole image that every frame would sample) and shows the image.
#include <gtest/gtest.h>

#include <string>


#include "app/program.h"
#include "editor.h"
#include "shapes/shape_encoder.h"
#include "shapes/shapes_panel.h"
#include "support/editor/display_suite.h"
#include "support/editor/png_writer.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"

namespace {
namespace shape_image_reads {

using test_kit::temporary_folder;

constexpr int kReadFrames = 1200;   // frames a small image's read and the dialog take at most
constexpr int kDecodeFrames = 6000; // frames the huge image's first rows take at most (a loaded sanitizer build)

bool plenty_of_memory(uint64_t* bytes) {
    *bytes = 64ull << 30;
    return true;
}
bool four_gigabytes(uint64_t* bytes) {
    *bytes = 4ull << 30;
    return true;
}

class ShapeImageReads : public test_kit::DisplaySuite {};

TEST_F(ShapeImageReads, ImagesAreReadOffTheWindowWithTheirProgressACancelAndTheirReasons) {
    temporary_folder folder;
    const std::string huge = folder.at("huge.png"), small = folder.at("gradient.png"), cut = folder.at("cut.png");
    ASSERT_TRUE(test_kit::WriteFile(huge, test_kit::GreyGradientPng(16384)));
    const std::string gradient = test_kit::GreyGradientPng(2048);
    ASSERT_TRUE(test_kit::WriteFile(small, gradient));
    ASSERT_TRUE(test_kit::WriteFile(cut, gradient.substr(0, gradient.size() / 2)));

    std::string cut_error, refusal;
    bool cut_error_drawn = false, refusal_drawn = false, reading_drawn = false, size_drawn = false, cancel_closed = false;
    int frames_while_decoding = 0;
    uint64_t rows_seen = 0, rows_in_all = 0;
    uint32_t thumbnail_width = 0, thumbnail_height = 0;
    size_t bright = 0, dark = 0;
    bool through = false;
    scenario_play(folder.path, display->name, scenario_settings(1280, 800, false), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        vyr_editor::ShapePanel& panel = editor.shapes.panel;
        scenario_on_main(s, [&] { editor.app.available_memory = plenty_of_memory; });
        auto load = [&](const std::string& path) {
            scenario_answer_dialog(s, path);
            ASSERT_TRUE(scenario_menu(s, {"File", "Load Particle Shape"})) << scenario_last_error(s);
        };
        auto take_error = [&](std::string* message, bool* drawn, const char* fragment) {
            ASSERT_TRUE(scenario_until(s, kReadFrames, [&] { return editor.ui.error_modal_requested.load(); }, "the error"));
            scenario_frames(s, 3);
            *message = editor.ui.error_message;
            *drawn = scenario_text_shown(s, "Error", fragment);
            ASSERT_TRUE(scenario_click(s, {"Error", "OK"})) << scenario_last_error(s);
            scenario_frames(s, 3);
        };

        // A PNG cut short: why it cannot be read.
        load(cut);
        take_error(&cut_error, &cut_error_drawn, "it is cut short");

        // Too large for the memory the machine has available: refused before it is decoded.
        scenario_on_main(s, [&] { editor.app.available_memory = four_gigabytes; });
        load(huge);
        take_error(&refusal, &refusal_drawn, "importing it takes about");
        scenario_on_main(s, [&] { editor.app.available_memory = plenty_of_memory; });

        // Read with its progress shown while the window keeps drawing, then cancelled.
        scenario_on_frame(s, [&] {
            vyr_editor::ShapeReadProgress progress;
            if (!panel.import_read_job || !vyr_editor::GetShapeReadProgress(panel.import_read_job, &progress) || !progress.rows) return;
            if (progress.rows_done > rows_seen) frames_while_decoding++; // a frame drawn while new rows came
            rows_seen = progress.rows_done;
            rows_in_all = progress.rows;
        });
        load(huge);
        scenario_item cancel;
        ASSERT_TRUE(scenario_wait_item(s, {"Reading Image", "Cancel##readimage"}, &cancel, kReadFrames)) << scenario_last_error(s);
        ASSERT_TRUE(scenario_until(s, kDecodeFrames, [&] { return rows_in_all && rows_seen >= rows_in_all / 20 && frames_while_decoding >= 10; },
                                   "a twentieth of the rows, read while frames are drawn"));
        reading_drawn = scenario_text_shown(s, "Reading Image", "Reading 'huge.png'");
        size_drawn = scenario_text_shown(s, "Reading Image", "16384 x 16384 pixels");
        scenario_on_frame(s, {});
        ASSERT_TRUE(scenario_click(s, {"Reading Image", "Cancel##readimage"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_until(s, kReadFrames, [&] { return !vyr_editor::ShapeEncodingBusy(); }, "the encoder idle"));
        scenario_frames(s, 60);
        cancel_closed = panel.import_read_job == 0 && !panel.import_dialog_open && scenario_window_rect(s, "Reading Image").GetWidth() == 0.0f;

        // A smaller image: Import Shape, drawn from its thumbnail.
        load(small);
        ASSERT_TRUE(scenario_until(s, kReadFrames, [&] { return panel.import_dialog_open && panel.import_preview_region.width; }, "Import Shape"));
        scenario_frames(s, 10);
        thumbnail_width = panel.import_preview_region.width;
        thumbnail_height = panel.import_preview_region.height;
        test_kit::screenshot shot;
        ASSERT_TRUE(scenario_shoot(s, &shot));
        const scenario_picture picture = scenario_crop(shot, scenario_window_rect(s, vyr_editor::kImportShapeModal));
        for (uint32_t pixel : picture.pixels) {
            const uint32_t green = pixel >> 8 & 0xFF;
            bright += green > 230;
            dark += green < 10;
        }
        ASSERT_TRUE(scenario_click(s, {vyr_editor::kImportShapeModal, "Cancel##importshape"})) << scenario_last_error(s);
        scenario_frames(s, 5);
        through = true;
    });
    EXPECT_TRUE(through) << "the story did not reach its end";

    EXPECT_EQ(cut_error.rfind(std::string(vyr_editor::kImageNotRead) + cut + "\nThe file ends ", 0), 0u) << cut_error;
    EXPECT_NE(cut_error.find("into its IDAT chunk of "), std::string::npos) << cut_error;
    EXPECT_TRUE(cut_error_drawn) << cut_error;

    EXPECT_EQ(refusal, "The image is 16384 x 16384 pixels: importing it takes about 6.0 GB of memory, and 3.0 GB can be spared now (three "
                       "quarters of the 4.0 GB available). Make it smaller in an image editor, or close other programs and load it again: " +
                           huge);
    EXPECT_TRUE(refusal_drawn);

    EXPECT_TRUE(reading_drawn);
    EXPECT_TRUE(size_drawn);
    EXPECT_GE(frames_while_decoding, 10);
    EXPECT_LT(rows_seen, rows_in_all) << "cancelled before the end";
    EXPECT_TRUE(cancel_closed);

    EXPECT_LE(thumbnail_width, 512u);
    EXPECT_LE(thumbnail_height, 512u);
    EXPECT_GT(thumbnail_width, 0u);
    EXPECT_GT(bright, 5000u) << "the right of the picture: white";
    EXPECT_GT(dark, 5000u) << "its left: black";
}

} // namespace shape_image_reads
} // namespace

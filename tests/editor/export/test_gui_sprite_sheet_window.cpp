// The "Export" window driven through the GUI test driver: the effect is recorded for the sheet when
// the window first shows; the frame-size buttons, "Length", "Frames to Record" and "Save As" change
// the settings, a changed length records again (frames to record does not) and the sheet's image
// size follows; "Export Animation" with a cancelled save dialog writes nothing and finishes the
// export; the settings saved with the library read back equal.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <set>
#include <vector>

#include <imgui_internal.h>

#include "app/pane_table.h"
#include "editor.h"
#include "interface/name_tables.h"
#include "export/sheet_canvas.h"
#include "export/sprite_export.h"
#include "settings/settings.h"
#include "support/vyr/graph_support.h"
#include "editor/history_fixture.h"
#include "preview/preview.h"
#include "viewport/preview_window.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/library_files_fixture.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

bool CancelDialog(const char*, const char*, FilePatterns, std::string*) { return false; }

class SpriteSheetWindow : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        ASSERT_TRUE(test_kit::PrimeLibraryContext(folder)); // what a first library load keeps, before the count
        AllowLibraries();
        MakePreviewStage(true);
        library = vyr_CreateLibrary();
        editor->document.library = library; // the open library, which the door marks unsaved
        effect = test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
        test_kit::DeriveAsLoaded(library); // as an opened library holds it
        vyr__update_library_compute_nodes();
        editor->sprite_export.exported_effect = effect;
        editor->app.dialogs.save_file = CancelDialog;
        ASSERT_TRUE(SetUpdateFrequency(&editor->app.update_rate, 60.0f));
        sheet = SpriteSheetSettingsOf(effect);
        ASSERT_NE(sheet, nullptr);
        *sheet = vyr__default_sprite_sheet_settings();
        sheet->frames = 8;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(50.0f, 50.0f));
            ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
            DrawPane(editor.get(), Pane_Export);
        };
        Step(2);
    }
    void TearDown() override {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        editor->document.library = nullptr;
        vyr_FreeLibrary(library);
        blocks_before -= test_kit::ReleaseLibraryContextTables(); // the tables library loads build
        EditorGuiTest::TearDown();
    }
    uint32_t RecordedFrames() const { return editor->sprite_export.sheet_sprite_data.compressed.frames.size; }
    // Types `value` into the drag `label` (a double-click turns it into a text field) and ends the edit.
    void TypeInto(const char* label, const char* value) {
        ASSERT_TRUE(gui_driver_double_click(driver, {nullptr, label})) << gui_driver_last_error(driver);
        gui_driver_press_key(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
        gui_driver_type_text(driver, value);
        gui_driver_press_key(driver, GLFW_KEY_ENTER);
        Step(2);
    }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_sprite_sheet_settings_s* sheet = nullptr;
    test_kit::temporary_folder folder;
};

TEST_F(SpriteSheetWindow, SettingsChangeTheRecordingAndTheSheet) {
    // The first frame recorded the effect: 8 frames, all of them exported, 256-pixel frames.
    EXPECT_EQ(RecordedFrames(), 8u);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording);
    EXPECT_EQ(sheet->export_frame_count, 8u);
    EXPECT_EQ(editor->sprite_export.sheet_recording_loaded, 1u);
    EXPECT_EQ(editor->sprite_export.sheet_image_size.width, 1024u); // 8 x 256² fits 1024 x 512
    EXPECT_EQ(editor->sprite_export.sheet_image_size.height, 512u);

    Click("Export", "Options##sheet_options");
    Click(nullptr, "-##halfframewidth");
    EXPECT_EQ(sheet->frame_width, 128.0f);
    Click(nullptr, "+##doubleframeheight");
    EXPECT_EQ(sheet->frame_height, 384.0f);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "a frame size does not record again";
    Step(1);
    EXPECT_EQ(editor->sprite_export.sheet_image_size.width, 1024u); // 8 x 128 x 384 fills one row of 1024
    EXPECT_EQ(editor->sprite_export.sheet_image_size.height, 384u);

    // "Frames to Record" does not record again; "Length" does.
    TypeInto("Frames to Record", "4");
    EXPECT_EQ(sheet->export_frame_count, 4u);
    EXPECT_EQ(RecordedFrames(), 8u);
    TypeInto("Length", "12");
    EXPECT_EQ(sheet->frames, 12u);
    EXPECT_EQ(RecordedFrames(), 12u) << "the preview shows the new recording";

    // "Save As" a strip, then "Export Animation": the cancelled dialog writes nothing, the export ends.
    // A click in an empty corner of the window closes the options popup (it covers the toolbar).
    gui_driver_queue_mouse_move(driver, ImVec2(700.0f, 520.0f));
    gui_driver_queue_click(driver);
    Step(4);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Frames to Record"}));
    Click("Export", "Save##save_animation");
    sheet->export_option = SheetLayout_Strip;
    Step(1);
    EXPECT_EQ(editor->sprite_export.sheet_image_size.width, 4u * 128u);
    Click(nullptr, "Export Animation");
    Step(2);
    EXPECT_EQ(sheet->export_state, (uint32_t)SheetExport_Exported);
    EXPECT_EQ(editor->sprite_export.last_export_result, SheetExportResult_Cancelled);
    EXPECT_TRUE(editor->sprite_export.sheet_done);

    // The settings travel with the library.
    vyr__update_library_effect_paths(library);
    const std::string path = folder.at("sheet.vyr");
    ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr));
    vyr_library_s* back = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->effects.size, 1u);
    const vyr_sprite_sheet_settings_s* read = SpriteSheetSettingsOf(back->effects.data[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->frame_width, 128.0f);
    EXPECT_EQ(read->frame_height, 384.0f);
    EXPECT_EQ(read->frames, 12u);
    EXPECT_EQ(read->export_frame_count, 4u);
    EXPECT_EQ(read->export_option, (uint32_t)SheetLayout_Strip);
    vyr_FreeLibrary(back);
}

TEST(SpriteSheetFrameSides, TheButtonsStepByHalvesOrBy128) {
    EXPECT_EQ(HalvedFrameSide(200.0f), 72.0f);
    EXPECT_EQ(HalvedFrameSide(100.0f), 50.0f);
    EXPECT_EQ(HalvedFrameSide(20.0f), 16.0f);
    EXPECT_EQ(DoubledFrameSide(200.0f), 328.0f);
    EXPECT_EQ(DoubledFrameSide(1000.0f), 1024.0f);
    EXPECT_EQ(DoubledFrameSide(100.0f), 200.0f);
}

// About a frame pixel's worth of the ray at the default camera: the mouse lands within a pixel.
constexpr float kPlacementTolerance = 0.03f;

TEST_F(SpriteSheetWindow, AClickOnTheCanvasPlacesTheEffectAndAPopupsClosingClickDoesNot) {
    const SpriteExport& sprite_export = editor->sprite_export;
    const float cx = sprite_export.canvas_position[0] + sprite_export.canvas_centre[0];
    const float cy = sprite_export.canvas_position[1] + sprite_export.canvas_centre[1];
    ASSERT_GT(sprite_export.canvas_size[0], 100.0f);
    ASSERT_GT(sprite_export.canvas_size[1], 100.0f);

    // A click 20 pixels right of and 10 above the canvas centre places the effect along the ray
    // through that frame pixel (zoom 1: a screen pixel is a frame pixel).
    gui_driver_queue_mouse_move(driver, ImVec2(cx + 20.0f, cy - 10.0f));
    gui_driver_queue_click(driver);
    Step(3);
    vesk_vec3 expected = {};
    const SheetCanvasPoint pixel = {(float)((int)sheet->frame_width / 2) + 20.0f, (float)((int)sheet->frame_height / 2) - 10.0f};
    SheetPlacementRay(*sheet, sprite_export.sheet_camera, pixel, &expected);
    EXPECT_NEAR(sheet->position_x, expected.x, kPlacementTolerance);
    EXPECT_NEAR(sheet->position_y, expected.y, kPlacementTolerance);
    EXPECT_NEAR(sheet->position_z, expected.z, kPlacementTolerance);
    EXPECT_FALSE(sprite_export.positioning) << "the button was released";

    // The click that closes the "Zoom" popup places nothing.
    Click("Export", "Zoom##sheet_zoom");
    Step(1);
    EXPECT_TRUE(sprite_export.sheet_popup_open);
    editor->sprite_export.sheet_zoom = 2.0f;
    const float before[3] = {sheet->position_x, sheet->position_y, sheet->position_z};
    gui_driver_queue_mouse_move(driver, ImVec2(cx - 60.0f, cy + 40.0f));
    gui_driver_queue_click(driver);
    Step(4);
    EXPECT_FALSE(sprite_export.sheet_popup_open) << "released after the popup closed";
    EXPECT_EQ(sheet->position_x, before[0]);
    EXPECT_EQ(sheet->position_y, before[1]);
    EXPECT_EQ(sheet->position_z, before[2]);

    // At zoom 2 the next click lands on half as many frame pixels from the centre.
    gui_driver_queue_mouse_move(driver, ImVec2(cx - 60.0f, cy + 40.0f));
    gui_driver_queue_click(driver);
    Step(3);
    const SheetCanvasPoint half = {(float)((int)sheet->frame_width / 2) - 30.0f, (float)((int)sheet->frame_height / 2) + 20.0f};
    SheetPlacementRay(*sheet, sprite_export.sheet_camera, half, &expected);
    EXPECT_NEAR(sheet->position_x, expected.x, kPlacementTolerance);
    EXPECT_NEAR(sheet->position_y, expected.y, kPlacementTolerance);
    EXPECT_NEAR(sheet->position_z, expected.z, kPlacementTolerance);
}

// What the Export window's draw list holds for the canvas: the frame images (quads drawn with the
// frame region), the callbacks pointing the region at the frame's target, and whether any vertex
// has the frame border's colour.
struct CanvasDrawing {
    size_t images = 0, callbacks = 0;
    bool border = false;
};

CanvasDrawing CanvasDrawingOf(const SpriteExport& sprite_export) {
    CanvasDrawing drawing;
    ImGuiWindow* window = ImGui::FindWindowByName("Export");
    if (!window) return drawing;
    const ImDrawList* list = window->DrawList;
    for (const ImDrawCmd& command : list->CmdBuffer) {
        if (command.UserCallback == ImGuiSpriteSheetTargetCallback) drawing.callbacks++;
        if (!command.UserCallback && command.TextureId == (ImTextureID)&sprite_export.frame_region) drawing.images += command.ElemCount / 6;
    }
    for (const ImDrawVert& vertex : list->VtxBuffer) drawing.border |= vertex.col == kSheetFrameBorderColour;
    return drawing;
}

// The canvas draws the frame image centred with the callback; "Seamless" tiles the canvas with
// copies that carry none, and "Show Frame Border" outlines the centred frame.
TEST_F(SpriteSheetWindow, TheCanvasDrawsTheFrameImageAndSeamlessTilesWithTheirBorder) {
    CanvasDrawing drawing = CanvasDrawingOf(editor->sprite_export);
    EXPECT_EQ(drawing.images, 1u);
    EXPECT_EQ(drawing.callbacks, 1u);
    EXPECT_FALSE(drawing.border);
    const vesk_atlas_region_t& region = editor->sprite_export.frame_region;
    EXPECT_EQ(region.width, 256u);
    EXPECT_EQ(region.height, 256u);

    // 100-pixel frames at zoom 1 over the canvas: every tile reaching into it, one callback.
    sheet->frame_width = sheet->frame_height = 100.0f;
    editor->sprite_export.frame_size_edit[0] = editor->sprite_export.frame_size_edit[1] = 100.0f;
    sheet->animation_flags |= kSpriteFlagSeamless;
    Step(2);
    const SpriteExport& sprite_export = editor->sprite_export;
    const SheetCanvasPoint canvas = {sprite_export.canvas_position[0], sprite_export.canvas_position[1]};
    const SheetCanvasPoint centre = {sprite_export.canvas_centre[0], sprite_export.canvas_centre[1]};
    std::vector<SheetCanvasPoint> tiles;
    SheetTiles(SheetFrameTopLeft(canvas, centre, 1.0f, 100.0f, 100.0f), {100.0f, 100.0f}, canvas,
               {canvas.x + sprite_export.canvas_size[0], canvas.y + sprite_export.canvas_size[1]}, &tiles);
    ASSERT_GT(tiles.size(), 20u) << "a 700 x 500 window holds many 100-pixel tiles";
    drawing = CanvasDrawingOf(sprite_export);
    EXPECT_EQ(drawing.images, tiles.size());
    EXPECT_EQ(drawing.callbacks, 1u);
    EXPECT_FALSE(drawing.border) << "no border until asked for";

    Click("Export", "Options##sheet_options");
    Click(nullptr, "Show Frame Border");
    EXPECT_TRUE(sprite_export.show_frame_border);
    Step(1);
    EXPECT_TRUE(CanvasDrawingOf(sprite_export).border);
    Click(nullptr, "Seamless");
    Step(1);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagSeamless);
    drawing = CanvasDrawingOf(sprite_export);
    EXPECT_EQ(drawing.images, 1u);
    EXPECT_FALSE(drawing.border) << "the border belongs to the tiles";
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Show Frame Border"}));
}

// Play runs the clock through the recording; the "Frame" slider stops it at the chosen frame.
TEST_F(SpriteSheetWindow, PlayRunsTheFramesAndTheFrameSliderStopsAtItsFrame) {
    ASSERT_EQ(RecordedFrames(), 8u);
    sheet->current_time = 0.0f;
    Click("Export", "Play##effect_animation");
    EXPECT_TRUE(editor->sprite_export.sheet_playing);
    std::vector<uint32_t> frames;
    for (int i = 0; i < 12; i++) {
        Step(1);
        frames.push_back(sheet->current_frame);
    }
    EXPECT_GT(sheet->current_time, 0.0f);
    for (uint32_t frame : frames) {
        EXPECT_GE(frame, 1u);
        EXPECT_LE(frame, 8u);
    }
    EXPECT_GT(std::set<uint32_t>(frames.begin(), frames.end()).size(), 1u) << "the frames move on while playing";

    Click("Export", "Frame");
    EXPECT_FALSE(editor->sprite_export.sheet_playing);
    const uint32_t chosen = sheet->current_frame;
    EXPECT_FLOAT_EQ(sheet->current_time, (float)chosen * kSheetFrameMs);
    EXPECT_EQ(SheetFrameAtTime(sheet->current_time, RecordedFrames()), chosen - 1);
    Step(3);
    EXPECT_EQ(sheet->current_frame, chosen) << "stopped";
    EXPECT_TRUE(gui_driver_item_exists(driver, {"Export", "Play##effect_animation"}));
}

// "Offset Into Frame" moves the effect along the camera ray; in the 2D view "Zoom" (the view's scale)
// takes its place.
TEST_F(SpriteSheetWindow, OffsetIntoFrameMovesTheEffectAlongTheRayAndTheFlatViewHasZoomInstead) {
    editor->sprite_export.camera_ray = {0.0f, 0.0f, -1.0f};
    Click("Export", "Options##sheet_options");
    TypeInto("Offset Into Frame", "4");
    EXPECT_FLOAT_EQ(sheet->animation_offset_into_camera, 4.0f);
    EXPECT_NEAR(sheet->position_x, sheet->camera.position_x, 1e-5f);
    EXPECT_NEAR(sheet->position_y, sheet->camera.position_y, 1e-5f);
    EXPECT_NEAR(sheet->position_z, sheet->camera.position_z - 4.0f, 1e-5f);
    EXPECT_EQ(effect->library->unsaved_changes, 1u) << "the edit is kept with the library";

    sheet->animation_view_mode = 4;
    Step(2);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Offset Into Frame"}));
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Zoom"})) << "the view's scale in its place";
}

// The camera popup: copy, change and paste back through the preview's camera clipboard, "Hide
// Floor", "Reset Defaults", and "2D Flat" from the view-mode combo moving the effect to the camera
// ray and dropping the camera's position and floor fields; the sheet camera follows the settings.
TEST_F(SpriteSheetWindow, TheCameraPopupCopiesPastesResetsAndChangesTheView) {
    InitNameTables(&editor->names);
    sheet->camera.position_x = 1.0f, sheet->camera.position_y = 2.0f, sheet->camera.position_z = 9.0f;
    Click("Export", "Camera##sheet_camera");
    Click(nullptr, "Copy##copycamerasettings");
    EXPECT_TRUE(editor->preview.canvas.camera_clipboard_full);
    EXPECT_EQ(editor->preview.canvas.camera_clipboard.position_z, 9.0f);
    Click(nullptr, "Hide Floor");
    EXPECT_EQ(sheet->camera.hide_floor, 1u);
    Click(nullptr, "Reset Defaults");
    const vyr_camera_settings_s defaults = vyr__default_sprite_sheet_settings().camera;
    EXPECT_EQ(sheet->camera.position_z, defaults.position_z);
    EXPECT_EQ(sheet->camera.hide_floor, 0u);
    Step(1);
    EXPECT_EQ(editor->sprite_export.sheet_camera.position.z, defaults.position_z) << "the sheet camera follows";
    Click(nullptr, "Paste##pastecamerasettings");
    EXPECT_EQ(sheet->camera.position_x, 1.0f);
    EXPECT_EQ(sheet->camera.position_z, 9.0f);

    editor->sprite_export.camera_ray = {0.25f, -0.5f, 0.0f};
    Click(nullptr, "View Mode");
    Click(nullptr, "2D Flat");
    EXPECT_EQ(sheet->animation_view_mode, 4u);
    EXPECT_EQ(sheet->position_x, 0.25f);
    EXPECT_EQ(sheet->position_y, -0.5f);
    Step(1);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Hide Floor"}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Field of View"}));
}

// The "Post" button opens the sheet's post-processing popup: its drags edit the effect's
// sprite-sheet record, never the preview's.
TEST_F(SpriteSheetWindow, ThePostProcessingPopupEditsTheSheetsOwnRecord) {
    editor->document.library = library;
    ReIndexRootParent(&editor->history, library);
    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_NE(data, nullptr);
    Step(1);
    Click("Export", "Post##post_processing_controls");
    Step(2);
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Bloom Mip Levels"}));
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Exposure"}, ImVec2(40.0f, 0.0f))) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_GT(data->sheet_post_processing.exposure, 1.1f);
    EXPECT_EQ(data->preview_post_processing.exposure, 1.0f) << "the preview keeps its own";
    ReleaseLibraryUserData(EditContextOf(editor.get()));
    editor->document.library = nullptr;
}

// The positions of recorded frame `frame`'s rows in the sheet recording, placed at the origin.
std::vector<float> FramePositions(const SpriteExport& sprite_export, uint32_t frame) {
    std::vector<vyr_instance_s> rows;
    uint32_t counts[VYR_SPRITE_DATA_LAYERS];
    SheetFrameRows(sprite_export.sheet_sprite_data, frame, {0.0f, 0.0f, 0.0f}, 1.0f, &rows, counts);
    std::vector<float> positions;
    for (const vyr_instance_s& row : rows) positions.insert(positions.end(), row.position, row.position + 3);
    return positions;
}

// Makes the fountain's emitter finite: 120 particles a second for 100 ms, then none.
void MakeFinite(vyr_library_s* library, vyr_effect_descriptor_s* effect) {
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    vyr_graph_s* amount = vyr__get_effect_graph_by_index(emitter, vyr_graph_base_amount - vyr_graph_property_emission_pitch);
    amount->nodes.size = 0;
    test_kit::AddStraightPoints(amount, {{0.0f, 120.0f}, {100.0f, 120.0f}, {100.5f, 0.0f}, {2000.0f, 0.0f}});
    vyr__update_all_library_graphs(library);
}

// "Seed" typed and the seed button both record again with the new seed (the particles fly elsewhere);
// "Offset" records from later in the effect: its first frames are the earlier recording's later ones.
TEST_F(SpriteSheetWindow, SeedAndOffsetRecordAgain) {
    ASSERT_EQ(RecordedFrames(), 8u);
    const std::vector<float> seed0 = FramePositions(editor->sprite_export, 5);
    ASSERT_FALSE(seed0.empty());
    Click("Export", "Options##sheet_options");
    TypeInto("Seed", "1234");
    EXPECT_EQ(sheet->seed, 1234u);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "recorded in the next frame";
    const std::vector<float> seed1234 = FramePositions(editor->sprite_export, 5);
    EXPECT_NE(seed1234, seed0) << "another seed, other directions";
    EXPECT_EQ(effect->library->unsaved_changes, 1u);

    std::set<uint32_t> seeds;
    for (int i = 0; i < 4; i++) {
        Click(nullptr, "Random##generate_seed");
        Step(1);
        EXPECT_LE(sheet->seed, 0x7FFFFFFFu);
        seeds.insert(sheet->seed);
        EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording);
    }
    EXPECT_EQ(seeds.size(), 4u) << "each press draws a new seed";
    EXPECT_NE(FramePositions(editor->sprite_export, 5), seed1234);

    TypeInto("Seed", "0");
    ASSERT_EQ(FramePositions(editor->sprite_export, 5), seed0) << "the same seed records the same frames";
    TypeInto("Offset", "3");
    EXPECT_EQ(sheet->frame_offset, 3u);
    EXPECT_EQ(RecordedFrames(), 8u);
    EXPECT_EQ(FramePositions(editor->sprite_export, 2), seed0) << "three frames run before the recording starts";
}

// A sheet field's drag goes through the edit door once a frame: the value is written inside the door,
// after its wait for the preview stage, on every frame that moves it while the button is held, and on
// the frame the button goes up exactly one entry, one wait and one mark of the library follow.
TEST_F(SpriteSheetWindow, ADraggedSheetFieldEntersTheDoorOnceOnItsRelease) {
    Click("Export", "Options##sheet_options");
    Step(2); // the popup takes its size
    gui_driver_item item;
    ASSERT_TRUE(gui_driver_find(driver, {nullptr, "Scale"}, &item)) << gui_driver_last_error(driver);
    const ImVec2 start = item.hit_rect.GetCenter();
    const float scale = sheet->scale;
    library->unsaved_changes = 0;
    const EditDoorCounts before = editor->edits.counts;
    // Pressed, dragged right over six frames and held still for two.
    gui_driver_queue_mouse_move(driver, start);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    for (int i = 1; i <= 6; i++) gui_driver_queue_mouse_move(driver, ImVec2(start.x + 8.0f * (float)i, start.y));
    gui_driver_queue_wait(driver, 2);
    gui_driver_run_queued(driver);
    EXPECT_GT(sheet->scale, scale) << "written while held";
    const EditDoorCounts held = editor->edits.counts;
    EXPECT_GE(held.door_entries, before.door_entries + 6) << "each frame that moved the value wrote it inside the door";
    EXPECT_EQ(held.stage_waits - before.stage_waits, held.door_entries - before.door_entries) << "after a wait for the preview stage";
    ExpectTheReleaseEntersTheDoorOnce();
    EXPECT_EQ(library->unsaved_changes, 1u);
}

// Refresh asks for a new recording through the edit door: the sheet's settings are handed in with the
// needs-recording mark, written after a wait for the preview stage and the library marked; the sheet
// is recorded again.
TEST_F(SpriteSheetWindow, RefreshAsksForANewRecordingThroughTheDoor) {
    Step(4);
    ASSERT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "recorded once";
    library->unsaved_changes = 0;
    const EditDoorCounts before = editor->edits.counts;
    ASSERT_TRUE(gui_driver_click(driver, {"Export", "Refresh##refreshanimation"})) << gui_driver_last_error(driver);
    const EditDoorCounts after = editor->edits.counts;
    EXPECT_EQ(after.door_entries, before.door_entries + 1) << "the click's one entry";
    EXPECT_EQ(after.stage_waits - before.stage_waits, after.door_entries - before.door_entries) << "after a wait for the preview stage";
    EXPECT_EQ(library->unsaved_changes, 1u);
    Step(4);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "recorded again";
    EXPECT_EQ(RecordedFrames(), 8u);
}

// "Record Extra Frames" shows only while looping and "Auto Set Frames" only for a finite effect that
// does not loop; auto-set frames records the effect to its end and locks "Length".
TEST_F(SpriteSheetWindow, ExtraFramesWhileLoopingAndAutoSetFramesForAFiniteEffect) {
    Click("Export", "Options##sheet_options");
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Record Extra Frames"}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Auto Set Frames"})) << "the fountain never ends";
    Click(nullptr, "Loop Animation");
    Step(1);
    EXPECT_TRUE(sheet->animation_flags & kSpriteFlagLoop);
    TypeInto("Record Extra Frames", "2");
    EXPECT_EQ(sheet->extra_frames_count, 2u);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "recorded again";

    MakeFinite(library, effect);
    Step(1);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Auto Set Frames"})) << "not while looping";
    Click(nullptr, "Loop Animation");
    Step(1);
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Record Extra Frames"}));
    ASSERT_TRUE(gui_driver_item_exists(driver, {nullptr, "Auto Set Frames"}));
    Click(nullptr, "Auto Set Frames");
    Step(2);
    EXPECT_TRUE(sheet->animation_flags & kSpriteFlagAutoSetFrames);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording);
    // 100 ms of spawning and 900 ms of life at 60 frames a second: about a second of frames.
    EXPECT_GT(sheet->frames, 50u);
    EXPECT_LT(sheet->frames, 80u);
    EXPECT_EQ(RecordedFrames(), sheet->frames);
    EXPECT_EQ(editor->sprite_export.sheet_length_edit, (int32_t)sheet->frames);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Length"})) << "locked while the frames are set automatically";
    // Looping hides the flag and records the loop's length: "Length" is free again meanwhile.
    Click(nullptr, "Loop Animation");
    Step(2);
    EXPECT_TRUE(sheet->animation_flags & kSpriteFlagAutoSetFrames) << "kept, hidden";
    EXPECT_FALSE(gui_driver_item_disabled(driver, {nullptr, "Length"}));
    Click(nullptr, "Loop Animation");
    Step(2);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Length"}));
    Click(nullptr, "Auto Set Frames");
    Step(1);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagAutoSetFrames);
    EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "clearing it does not record again";
    TypeInto("Length", "12");
    EXPECT_EQ(sheet->frames, 12u);

    // The fields travel with the library.
    sheet->seed = 99;
    TypeInto("Offset", "4");
    vyr__update_library_effect_paths(library);
    const std::string path = folder.at("fields.vyr");
    ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr));
    vyr_library_s* back = vyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    const vyr_sprite_sheet_settings_s* read = SpriteSheetSettingsOf(back->effects.data[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->seed, 99u);
    EXPECT_EQ(read->frame_offset, 4u);
    EXPECT_EQ(read->extra_frames_count, 2u);
    EXPECT_EQ(read->frames, 12u);
    EXPECT_EQ(read->animation_flags & (kSpriteFlagLoop | kSpriteFlagAutoSetFrames), 0u);
    vyr_FreeLibrary(back);
}

// The two mask settings: "Always Draw Masked" masks the frame whenever the window drives the sheet
// view and locks the other; "Draw Masked When Moving or Scaling" masks it only while a field or the
// mouse moves the effect. A recording that is due is never masked.
TEST_F(SpriteSheetWindow, TheMagentaMaskSettings) {
    editor->preview.preview_mode = PreviewMode_SpriteSheet;
    vyr__add_data_value_bool(&editor->settings.config, kMagentaMaskSetting, true);
    vyr__add_data_value_bool(&editor->settings.config, kMagentaMaskAlwaysSetting, false);
    Step(1);
    EXPECT_FALSE(SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings)) << "nothing moves";
    Click("Export", "Options##sheet_options");
    Click(nullptr, "Always Draw Masked");
    EXPECT_TRUE(SettingBool(editor->settings, kMagentaMaskAlwaysSetting));
    EXPECT_TRUE(SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings));
    Step(1);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Draw Masked When Moving or Scaling"})) << "locked while always masked";
    sheet->animation_flags |= kSpriteFlagNeedsRecording;
    EXPECT_FALSE(SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings)) << "not while a recording is due";
    Step(2);
    editor->preview.preview_mode = PreviewMode_Live;
    EXPECT_FALSE(SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings)) << "only while the window drives the view";
    editor->preview.preview_mode = PreviewMode_SpriteSheet;
    Click(nullptr, "Always Draw Masked");
    EXPECT_FALSE(SettingBool(editor->settings, kMagentaMaskAlwaysSetting));
    Click(nullptr, "Draw Masked When Moving or Scaling");
    EXPECT_FALSE(SettingBool(editor->settings, kMagentaMaskSetting));
    Click(nullptr, "Draw Masked When Moving or Scaling");
    EXPECT_TRUE(SettingBool(editor->settings, kMagentaMaskSetting));

    // Dragging "Scale" moves the effect: masked while the drag lasts, not after.
    bool masked_while_dragging = false;
    draw = [this, &masked_while_dragging] {
        ImGui::SetNextWindowPos(ImVec2(50.0f, 50.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
        DrawPane(editor.get(), Pane_Export);
        masked_while_dragging |= SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings);
    };
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Scale"}, ImVec2(40.0f, 0.0f))) << gui_driver_last_error(driver);
    EXPECT_TRUE(masked_while_dragging);
    EXPECT_NE(sheet->scale, 1.0f) << "the drag scaled the effect";
    Step(2);
    EXPECT_FALSE(SheetMagentaMaskWanted(&editor->sprite_export, &editor->preview, editor->settings)) << "the drag is over";
}

// Play keeps the editor drawing while the sheet plays (the editor otherwise rests until an event),
// and the sheet's time moves on with every frame; Pause lets it rest again.
TEST_F(SpriteSheetWindow, APlayingSheetKeepsTheEditorDrawing) {
    editor->preview.preview_mode = PreviewMode_SpriteSheet;
    editor->preview.animation_visible = true; // as the interface frame marks the drawn Export pane
    EXPECT_FALSE(PreviewPlaying(editor->preview)) << "a still sheet lets the editor rest";
    Click("Export", "Play##effect_animation");
    Step(1);
    EXPECT_TRUE(PreviewPlaying(editor->preview));
    const float before = sheet->current_time;
    Step(3);
    EXPECT_GT(sheet->current_time, before);
    Click("Export", "Pause##effect_animation");
    Step(1);
    EXPECT_FALSE(PreviewPlaying(editor->preview));
}

// The Preview window (left) and the Export window (right) drawn side by side for two fountains of
// a settled library, focused by clicks on their title bars.
class PreviewAndExportWindows : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        first = test_kit::Fountain(library, "First", 2, 120.0f, 900.0f, 2.0f);
        second = test_kit::Fountain(library, "Second", 1, 120.0f, 900.0f, 2.0f);
        SettleLibrary();
        const int32_t before = vyrGetAllocator()->blocks_in_use; // what the first manager keeps for its context
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(10, 1000));
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
        ASSERT_TRUE(SetUpdateFrequency(&editor->app.update_rate, 60.0f));
        for (vyr_effect_descriptor_s* effect : {first, second}) {
            vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(effect);
            ASSERT_NE(sheet, nullptr);
            *sheet = vyr__default_sprite_sheet_settings();
            sheet->frames = 8;
        }
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(620.0f, 700.0f));
            DrawPane(editor.get(), Pane_Preview);
            ImGui::SetNextWindowPos(ImVec2(640.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(620.0f, 700.0f));
            DrawPane(editor.get(), Pane_Export);
        };
    }
    void TearDown() override {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        HistoryTestOn::TearDown();
    }
    void Focus(float x) {
        gui_driver_queue_mouse_move(driver, ImVec2(x, 8.0f));
        gui_driver_queue_click(driver);
        Step(3);
    }
    void FocusPreview() { Focus(300.0f); }
    void FocusExport() { Focus(940.0f); }
    // The preview stage's effect in its slot, null when it runs none.
    const vyr_effect_state_s* PreviewEffect() {
        vyr_stage_s* stage = editor->preview.preview_stage;
        vyr_CompleteStageWork(stage);
        if (vyr_GetEffectCount(stage) == 0 || !vyr__effect_handle_valid(stage, editor->preview.preview_effect)) return nullptr;
        return &stage->effect_states.data[EffectSlot(editor->preview.preview_effect)];
    }

    vyr_effect_descriptor_s* first = nullptr;
    vyr_effect_descriptor_s* second = nullptr;
};

// Back in the Preview window from the sheet (whose recording borrowed the preview stage), the
// camera ray is aimed at the effect again and the effect starts over.
TEST_F(PreviewAndExportWindows, FocusBackFromTheSheetReAimsTheRayAndRestarts) {
    Select(first);
    Step(2);
    FocusExport();
    EXPECT_EQ(editor->preview.preview_mode, PreviewMode_SpriteSheet);
    EXPECT_EQ(editor->sprite_export.sheet_sprite_data.compressed.frames.size, 8u) << "the sheet was recorded";
    for (int i = 0; i < 6; i++) UpdatePreviewStage(&editor->preview, 100.0f);
    ASSERT_NE(PreviewEffect(), nullptr);
    EXPECT_GE(PreviewEffect()->running_time, 500.0);
    editor->preview.camera_last_ray[0] = 1.0f, editor->preview.camera_last_ray[1] = 0.0f, editor->preview.camera_last_ray[2] = 0.0f;

    FocusPreview();
    EXPECT_EQ(editor->preview.preview_mode, PreviewMode_Live);
    ASSERT_NE(PreviewEffect(), nullptr);
    EXPECT_LT(PreviewEffect()->running_time, 100.0) << "the effect started over";
    const vesk_vec3 towards = vesk_NormalizeVec3(vesk_SubVec3(
        {editor->preview.effect_position.x, editor->preview.effect_position.y, editor->preview.effect_position.z}, editor->preview.camera.position));
    const vesk_vec3 ray = vesk_NormalizeVec3({editor->preview.camera_last_ray[0], editor->preview.camera_last_ray[1], editor->preview.camera_last_ray[2]});
    EXPECT_NEAR(ray.x, towards.x, 0.01f);
    EXPECT_NEAR(ray.y, towards.y, 0.01f);
    EXPECT_NEAR(ray.z, towards.z, 0.01f);
}

// An effect selected while the Export window shows becomes the window's (its sheet recorded), and
// the Preview window shows it running when it is focused again, though the recording borrowed the
// preview stage after the selection.
TEST_F(PreviewAndExportWindows, AnEffectSelectedWhileTheSheetShowsRunsInThePreviewAfterwards) {
    Select(first);
    Step(2);
    FocusExport();
    EXPECT_EQ(editor->sprite_export.exported_effect, first);
    Select(second); // as a click in the library tree, which leaves the Export window shown
    Step(2);
    EXPECT_EQ(editor->sprite_export.exported_effect, second);
    EXPECT_EQ(editor->sprite_export.sheet_recorded_effect, second) << "the sheet shows the selected effect";
    FocusPreview();
    const vyr_effect_state_s* running = PreviewEffect();
    ASSERT_NE(running, nullptr) << "the preview is empty";
    EXPECT_EQ(running->descriptor, second);
}

// Another emitter of the shown effect selected: the Export window notes it and records the sheet
// again, without marking the library unsaved; the same emitter selected again records nothing.
TEST_F(PreviewAndExportWindows, AnotherEmitterSelectedRecordsTheSheetAgain) {
    Select(first);
    Step(2);
    FocusExport();
    ASSERT_EQ(first->children.size, 2u);
    vyr_effect_descriptor_s* e0 = first->children[0];
    vyr_effect_descriptor_s* e1 = first->children[1];
    const vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(first);
    struct Case {
        vyr_effect_descriptor_s* emitter;
        bool records;
    };
    for (const Case& c : {Case{e0, true}, Case{e0, false}, Case{e1, true}, Case{e0, true}}) {
        editor->sprite_export.sheet_done = false;
        library->unsaved_changes = 0;
        Select(c.emitter);
        Step(1);
        EXPECT_EQ(editor->sprite_export.sheet_done, c.records) << c.emitter->name.c_str();
        EXPECT_FALSE(sheet->animation_flags & kSpriteFlagNeedsRecording) << "recorded in the frame it was noted";
        EXPECT_FALSE(library->unsaved_changes) << "a selection changes nothing to save";
    }
}

} // namespace

// The Preview window's sprite-data view driven through the GUI test driver: with "Sprite Data
// Baking" on, settings that need a recording ask the recording thread for one and nothing plays
// meanwhile; a recording in the library plays in the canvas (the preview's instance source holds
// the rows of the frame at the playback time), play runs the time and the "Time (ms)" slider stops
// it; the options popup's length rules; switching the view off gives the canvas back to the live
// simulation; the options' export mark, interpolation combo and loop length; the stats tooltip; the
// camera and post-processing popups over the view. Also the debug print of an animation manager's
// rows.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <math.h>

#include <algorithm>
#include <string>

#include "app/composition.h"
#include "app/pane_table.h"
#include "editor.h"
#include "document/history.h"
#include "viewport/preview_window.h"
#include "export/sprite_export.h"
#include "settings/settings.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr float kViewFrameMs = 1000.0f / 60.0f;

class SpriteDataView : public test_kit::EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        AllowLibraries();
        AllowPropertyText(); // the options' export mark is written by its key
        InitNameTables(&editor->names);
        library = vyr_CreateLibrary();
        editor->document.library = library;
        MakePreviewStage(true);
        effect = test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
        vyr__update_library_effect_paths(library);
        ReIndexRootParent(&editor->history, library);
        editor->app.update_rate.update_interval_ms = kViewFrameMs;
        ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
        settings = SpriteDataSettingsOf(effect);
        ASSERT_NE(settings, nullptr);
        *settings = vyr__default_sprite_data_settings();
        settings->frames = settings->frames_after_compression = 16;
        settings->playback_speed = 1.0f;
        settings->flags &= ~kSpriteFlagNeedsRecording;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(50.0f, 50.0f));
            ImGui::SetNextWindowSize(ImVec2(900.0f, 600.0f));
            DrawPane(editor.get(), Pane_Preview);
        };
        Step(2);
    }
    void TearDown() override {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        ReleaseNameTables(&editor->names);
        vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        ReleaseLibraryUserData(EditContextOf(editor.get()));
        vyr_FreeLibrary(editor->document.library);
        editor->document.library = nullptr;
        EditorGuiTest::TearDown();
    }
    void SwitchView(bool on) {
        EmitterData* data = GetEmitterData(&editor->history, effect);
        ASSERT_NE(data, nullptr);
        data->panel_settings.preview_playback = on ? 1 : 0;
        Step(2);
    }
    // Records the effect into the library's record as the recording thread does.
    void RecordIntoLibrary() {
        vyr_sprite_data_s* record = vyr__library_sprite_data(library, effect->path_hash, true);
        ASSERT_NE(record, nullptr);
        vyr__record_sprite_data(editor->preview.preview_stage, effect, settings, record, 60.0f, nullptr, nullptr);
        vyr__bind_sprite_data(record);
        settings->flags &= ~kSpriteFlagNeedsRecording;
    }
    // Closes the open popups with a click on the window's title bar, away from them.
    void ClickAwayFromPopups() {
        gui_driver_queue_mouse_move(driver, ImVec2(880.0f, 56.0f));
        gui_driver_queue_click(driver);
        gui_driver_run_queued(driver);
        Step(2);
        EXPECT_EQ(gui_driver_open_popup_count(driver), 0);
    }
    uint32_t SourceRows() {
        const void* rows = nullptr;
        uint32_t count = 0;
        if (editor->preview.render.instance_source) editor->preview.render.instance_source(editor->preview.render.instance_source_user, &rows, &count);
        return rows ? count : 0;
    }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_sprite_data_settings_s* settings = nullptr;
};

TEST_F(SpriteDataView, SettingsThatNeedARecordingAskForOneAndNothingPlays) {
    settings->flags |= kSpriteFlagNeedsRecording;
    SwitchView(true);
    EXPECT_TRUE(editor->sprite_export.start_recording) << "the recording thread is asked for";
    EXPECT_EQ(editor->sprite_export.exported_effect, effect);
    EXPECT_EQ(editor->sprite_export.length_edit, 16);
    EXPECT_EQ(editor->preview.render.instance_source, nullptr) << "nothing recorded plays yet";
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Time (ms)"}));
}

TEST_F(SpriteDataView, TheRecordingPlaysAndTheTimeSliderStopsIt) {
    RecordIntoLibrary();
    const vyr_sprite_data_s* record = SpriteDataOf(effect);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->compressed.frames.size, 16u);
    SwitchView(true);
    ASSERT_NE(editor->preview.render.instance_source, nullptr);
    // At the start the first frame plays; the last frame holds more of the fountain.
    editor->sprite_export.sprite_data_time_ms = 0.0f;
    EXPECT_EQ(SourceRows(), record->compressed.frames.data[0].total_sprites);
    editor->sprite_export.sprite_data_time_ms = record->compressed.animation_length_in_time - 1.0f;
    EXPECT_EQ(SourceRows(), record->compressed.frames.data[15].total_sprites);
    EXPECT_GT(SourceRows(), 0u);

    editor->sprite_export.sprite_data_time_ms = 0.0f;
    Click(nullptr, "Play##effect_animation");
    EXPECT_TRUE(editor->sprite_export.sprite_data_playing);
    Step(5);
    EXPECT_GT(editor->sprite_export.sprite_data_time_ms, 0.0f);
    EXPECT_LT(editor->sprite_export.sprite_data_time_ms, record->compressed.animation_length_in_time);
    Click(nullptr, "Time (ms)");
    EXPECT_FALSE(editor->sprite_export.sprite_data_playing);
    const float stopped = editor->sprite_export.sprite_data_time_ms;
    Step(3);
    EXPECT_EQ(editor->sprite_export.sprite_data_time_ms, stopped);

    // The refresh button asks for a new recording; switching the view off gives the canvas back.
    Click(nullptr, "Refresh##refreshanimation");
    EXPECT_TRUE(settings->flags & kSpriteFlagNeedsRecording);
    settings->flags &= ~kSpriteFlagNeedsRecording;
    SwitchView(false);
    EXPECT_EQ(editor->preview.render.instance_source, nullptr);
}

TEST_F(SpriteDataView, TheOptionsLengthRulesHold) {
    RecordIntoLibrary();
    settings->frames = 32, settings->frames_after_compression = 16, settings->playback_speed = 0.5f;
    SwitchView(true);
    editor->sprite_export.length_edit = 32;
    Click(nullptr, "Options##sprite_data_options");
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Compressed Length"}));
    ASSERT_TRUE(gui_driver_double_click(driver, {nullptr, "Length"})) << gui_driver_last_error(driver);
    gui_driver_press_key(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_type_text(driver, "10");
    gui_driver_press_key(driver, GLFW_KEY_ENTER);
    Step(2);
    EXPECT_EQ(settings->frames, 10u);
    EXPECT_EQ(settings->frames_after_compression, 10u);
    EXPECT_EQ(settings->playback_speed, 1.0f);
    EXPECT_TRUE(settings->flags & kSpriteFlagNeedsRecording);
}

// The options' export mark is the effect's flag (the library is marked changed); the interpolation
// combo stores its entry in the setting and the editor's copy; "Match Length to Effect Loop" shows
// only for an effect with a loop and takes the loop's frames as an edited length would.
TEST_F(SpriteDataView, TheOptionsMarkTheEffectSetTheInterpolationAndMatchTheLoop) {
    RecordIntoLibrary();
    settings->frames = 32, settings->frames_after_compression = 16, settings->playback_speed = 0.5f;
    SwitchView(true);
    Click(nullptr, "Options##sprite_data_options");
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Match Length to Effect Loop"})) << "no loop, no button";
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, "Record Extra Frames"})) << "only while looping";

    library->unsaved_changes = 0;
    Click(nullptr, "Include In Export");
    EXPECT_TRUE(effect->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    EXPECT_TRUE(library->unsaved_changes);
    Click(nullptr, "Include In Export");
    EXPECT_FALSE(effect->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    EXPECT_FALSE(settings->flags & kSpriteFlagNeedsRecording) << "the mark needs no recording";

    for (const auto& entry : {std::make_pair("No Interpolation", 0), std::make_pair("GPU Interpolation", 1)}) {
        Click(nullptr, "Interpolation Mode");
        Click(nullptr, entry.first);
        Step(2);
        EXPECT_EQ(SettingInt(editor->settings, "sprite_data_tab_use_compute"), entry.second) << entry.first;
        EXPECT_EQ(editor->sprite_export.interpolation_mode, entry.second) << entry.first;
    }

    // A loop of half a second at 60 frames a second: 30 frames, the compression kept at 16.
    ClickAwayFromPopups();
    effect->common.loop_length = 500.0f;
    Click(nullptr, "Options##sprite_data_options");
    Click(nullptr, "Match Length to Effect Loop");
    EXPECT_EQ(settings->frames, 30u);
    EXPECT_EQ(editor->sprite_export.length_edit, 30);
    EXPECT_EQ(settings->frames_after_compression, 16u);
    EXPECT_FLOAT_EQ(settings->playback_speed, 16.0f / 30.0f);
    EXPECT_TRUE(settings->flags & kSpriteFlagNeedsRecording);
}

TEST(SpriteDataLoopLength, FramesOfALoopAreTruncatedAndKeptWithinOneToAThousand) {
    const float frame = 1000.0f / 60.0f;
    const struct {
        float loop, frame_ms;
        int32_t frames;
    } cases[] = {{500.0f, frame, 30}, {1000.0f, frame, 60}, {510.0f, frame, 30}, {5.0f, frame, 1}, {100000.0f, frame, 1000},
                 {0.0f, frame, 0}, {-5.0f, frame, 0}, {500.0f, 0.0f, 0}, {NAN, frame, 0}, {INFINITY, frame, 1000}};
    for (const auto& c : cases) EXPECT_EQ(SpriteDataLoopLength(c.loop, c.frame_ms), c.frames) << c.loop << " " << c.frame_ms;
}

TEST(SpriteDataStatsTable, CompressedAgainstRealAndTheMemorySaved) {
    vyr_sprite_data_settings_s settings = {};
    settings.frames = 32, settings.frames_after_compression = 16;
    const SpriteDataStats none = SpriteDataStatsOf(settings, nullptr);
    EXPECT_EQ(none.frames_compressed, 16u);
    EXPECT_EQ(none.frames_real, 32u);
    EXPECT_EQ(none.sprites_real, 0u);
    EXPECT_EQ(none.memory_saved_percent, 0.0f);
    vyr_sprite_data_s record = {};
    const struct {
        uint32_t sprites_compressed, sprites_real;
        uint32_t kb_compressed, kb_real;
        float saved;
    } cases[] = {{1000, 2000, 46, 93, 50.0f}, {2000, 2000, 93, 93, 0.0f}, {0, 0, 0, 0, 0.0f}, {10, 40, 0, 1, 75.0f}};
    for (const auto& c : cases) {
        record.compressed.total_sprites = c.sprites_compressed, record.recorded.total_sprites = c.sprites_real;
        record.compressed.total_memory_for_sprites = c.sprites_compressed * 48;
        record.recorded.total_memory_for_sprites = c.sprites_real * 48;
        const SpriteDataStats stats = SpriteDataStatsOf(settings, &record);
        EXPECT_EQ(stats.sprites_compressed, c.sprites_compressed);
        EXPECT_EQ(stats.sprites_real, c.sprites_real);
        EXPECT_EQ(stats.kb_compressed, c.kb_compressed) << c.sprites_compressed;
        EXPECT_EQ(stats.kb_real, c.kb_real) << c.sprites_real;
        EXPECT_FLOAT_EQ(stats.memory_saved_percent, c.saved) << c.sprites_compressed << " of " << c.sprites_real;
    }
}

// Hovering the info button shows the recording's stats table; the Preview window's camera and
// post-processing popups work over the view (its post-processing record is the preview's).
TEST_F(SpriteDataView, TheInfoTooltipAndTheCameraAndPostProcessingPopups) {
    RecordIntoLibrary();
    SwitchView(true);
    ASSERT_TRUE(gui_driver_hover(driver, {nullptr, "Info##sprite_data_info"}, 3)) << gui_driver_last_error(driver);
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Total Sprites"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Memory Saved: 0.0%"));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Compressed"));

    EmitterData* data = GetEmitterData(&editor->history, effect);
    ASSERT_NE(data, nullptr);
    Click("Preview", "\xEF\x92\x99##post_processing_controls");
    Step(2);
    ASSERT_TRUE(gui_driver_drag(driver, {nullptr, "Exposure"}, ImVec2(40.0f, 0.0f))) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_GT(data->preview_post_processing.exposure, 1.1f);
    EXPECT_EQ(data->sheet_post_processing.exposure, 1.0f) << "the sheet keeps its own";
    ClickAwayFromPopups();
    Click("Preview", "\xEF\x91\xB5##camera_controls");
    Step(2);
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "Camera Speed"}));
    EXPECT_NE(editor->preview.render.instance_source, nullptr) << "the view still plays";
}

// The debug print: the rows to draw from the frame's first row of the first instance's record,
// between two rules; a frame past the recording prints the rules only.
TEST_F(SpriteDataView, DumpSpriteDataPrintsTheRowsToDrawOfAFrame) {
    RecordIntoLibrary();
    AddSpriteDataToAnimationManager(SpriteExportContextOf(editor.get()), effect, nullptr, 16);
    vyr_animation_manager_s* manager = editor->sprite_export.manager;
    ASSERT_NE(manager, nullptr);
    ASSERT_GT(manager->instances.size, 0u);
    manager->buffer_metrics.total_sprites_to_draw = 2;
    const std::string rule = "--------------------------\n";
    testing::internal::CaptureStdout();
    DumpSpriteData(*manager, 15);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(printed.compare(0, rule.size(), rule), 0) << printed;
    ASSERT_GE(printed.size(), 2 * rule.size());
    EXPECT_EQ(printed.substr(printed.size() - rule.size()), rule);
    const std::string rows = printed.substr(rule.size(), printed.size() - 2 * rule.size());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_NE(rows.find(") P "), std::string::npos);
    EXPECT_NE(rows.find(" - S "), std::string::npos);
    testing::internal::CaptureStdout();
    DumpSpriteData(*manager, 99);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), rule + rule);
}

TEST(SpriteDataFrames, TheTimeTakesItsShareOfTheRecording) {
    vyr_sprite_data_s record = {};
    vyr_frame_meta_s frames[8] = {};
    record.compressed.frames.data = frames;
    record.compressed.frames.size = 8;
    record.compressed.animation_length_in_time = 800.0f;
    const struct {
        float time;
        uint32_t frame;
    } cases[] = {{0.0f, 0}, {99.0f, 0}, {100.0f, 1}, {799.0f, 7}, {800.0f, 7}, {5000.0f, 7}, {-3.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(SpriteDataFrameAtTime(record, c.time), c.frame) << c.time;
    record.compressed.animation_length_in_time = 0.0f;
    EXPECT_EQ(SpriteDataFrameAtTime(record, 100.0f), 0u) << "no length: no division";
    record.compressed.frames.data = nullptr;
    record.compressed.frames.size = 0;
}

} // namespace

// Sprite recording: the recording thread borrows the preview stage through the request word,
// reports its progress and records the exported effect into the library, which saves it as sprite
// data that reads back frame for frame equal; a Cancel withdraws the request and leaves the library
// as it was; recordings of 0 and 1 frames and the length and compression rules never divide by zero
// or leave an empty range; the sheet recording runs at 60 x its playback speed and puts the
// editor's update timing back.
#include <math.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/composition.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

// ---- Progress and the settings' rules -------------------------------------------------------------

struct ProgressCase {
    int32_t step;
    bool compressed;
    float fraction;
};
const ProgressCase kProgress[] = {
    {0, false, 0.0f}, {1, false, 0.5f},  {2, false, 1.0f},   {3, false, 1.0f},  {5, false, 1.0f},  {6, false, 1.0f}, {9, false, 0.0f},
    {0, true, 0.0f},  {1, true, 0.25f},  {2, true, 0.5f},    {3, true, 0.625f}, {4, true, 0.75f},  {5, true, 0.875f}, {6, true, 1.0f},
    {-1, true, 0.0f},
};

TEST(SpriteRecordingProgress, TheBarFollowsTheStepInHalvesOrQuarters) {
    for (const ProgressCase& c : kProgress) {
        EXPECT_FLOAT_EQ(RecordingProgressFraction(c.step, c.compressed), c.fraction) << c.step << (c.compressed ? " compressed" : "");
    }
    EXPECT_STREQ(RecordingStepText(1), "Baking Sprite Data");
    EXPECT_STREQ(RecordingStepText(5), "Compressing Ribbon Frames");
    EXPECT_STREQ(RecordingStepText(6), "");
}

vyr_sprite_data_settings_s RecordingSettings(uint32_t frames, uint32_t compressed, float speed) {
    vyr_sprite_data_settings_s s = {};
    s.frames = frames;
    s.frames_after_compression = compressed;
    s.playback_speed = speed;
    s.recording_frame_rate = 60.0f;
    s.reserved_a = 1;
    return s;
}

struct LengthCase {
    uint32_t frames, compressed;
    float speed;
    int32_t length;
    uint32_t want_frames, want_compressed;
    float want_speed;
};
const LengthCase kLengths[] = {
    {32, 32, 1.0f, 40, 40, 40, 1.0f},   // uncompressed stays uncompressed
    {32, 16, 0.5f, 64, 64, 16, 0.25f},  // longer: the compression deepens
    {32, 16, 0.5f, 10, 10, 10, 1.0f},   // shorter than the compressed length: compression ends
    {32, 16, 0.5f, 0, 1, 1, 1.0f},      // 0 frames counts as 1
    {0, 0, 0.0f, 1, 1, 1, 1.0f},        // an empty record
};

TEST(SpriteDataSettingsRules, LengthEditsCarryTheCompressionAlong) {
    for (const LengthCase& c : kLengths) {
        vyr_sprite_data_settings_s s = RecordingSettings(c.frames, c.compressed, c.speed);
        SpriteDataLengthEdited(&s, c.length);
        EXPECT_EQ(s.frames, c.want_frames) << c.length;
        EXPECT_EQ(s.frames_after_compression, c.want_compressed) << c.length;
        EXPECT_FLOAT_EQ(s.playback_speed, c.want_speed) << c.length;
        EXPECT_TRUE(s.flags & kSpriteFlagNeedsRecording);
        EXPECT_LE(s.reserved_a, s.frames);
    }
}

struct CompressedCase {
    uint32_t frames;
    int32_t compressed;
    uint32_t want;
    float want_speed;
};
const CompressedCase kCompressed[] = {
    {32, 16, 16, 0.5f}, {32, 1, 2, 0.0625f}, {32, 99, 32, 1.0f},
    {1, 2, 1, 1.0f},    // one frame: the range 2..1 would be empty, the recording stays uncompressed
    {0, 2, 0, 1.0f},    // no frames: no division by zero
};

TEST(SpriteDataSettingsRules, CompressedLengthStaysInRangeEvenBelowTwoFrames) {
    for (const CompressedCase& c : kCompressed) {
        vyr_sprite_data_settings_s s = RecordingSettings(c.frames, c.frames, 1.0f);
        SpriteDataCompressedLengthEdited(&s, c.compressed);
        EXPECT_EQ(s.frames_after_compression, c.want) << c.frames << " " << c.compressed;
        EXPECT_FLOAT_EQ(s.playback_speed, c.want_speed) << c.frames << " " << c.compressed;
        EXPECT_TRUE(isfinite(s.playback_speed));
    }
    EXPECT_EQ((int)(100.0f * (1.0f - RecordingSettings(32, 16, 0.5f).playback_speed)), 50) << "the compression amount line";
}

TEST(SpriteDataSettingsRules, FrameRateIsClampedAndUnsetRecordsTakeTheirDefaults) {
    vyr_sprite_data_settings_s s = RecordingSettings(8, 8, 1.0f);
    SpriteDataFrameRateEdited(&s, 500.0f);
    EXPECT_EQ(s.recording_frame_rate, 240.0f);
    SpriteDataFrameRateEdited(&s, 10.0f);
    EXPECT_EQ(s.recording_frame_rate, 30.0f);
    SpriteDataFrameRateEdited(&s, NAN);
    EXPECT_EQ(s.recording_frame_rate, 30.0f);
    s.frame_offset = (uint32_t)-1;
    s.frames = 7;
    ResetSpriteDataSettingsIfUnset(&s);
    EXPECT_EQ(s.frames, 32u);
    EXPECT_EQ(s.frames_after_compression, 32u);
    EXPECT_EQ(s.frame_offset, 0u);
    EXPECT_EQ(s.flags, 0x0Cu);
    EXPECT_EQ(s.playback_speed, 1.0f);
}

// ---- Recording through the thread ----------------------------------------------------------------

class SpriteRecording : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        vyr_stage_info_s info;
        vyr_FreeStage(vyr_CreateStage(*vyr_CreateStageInfo(&info, 0)));
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(10, 1000));
        blocks_before = vyrGetAllocator()->blocks_in_use; // the registries of stages and managers grew once
        OpenEveryTagLibrary(2, 1);
        library = editor->document.library;
        for (uint32_t i = 0; i < library->effects.size; i++)
            if (strcmp(library->effects.data[i]->name.c_str(), "Effect 1") == 0) effect = library->effects.data[i];
        ASSERT_NE(effect, nullptr);
        for (uint32_t i = 0; i < effect->children.size; i++) {
            vyr_effect_descriptor_s* emitter = effect->children.data[i];
            emitter->common.state_flags |= VYR_STATE_ENABLED;
            if (emitter->type == vyr_type_emitter) test_kit::SetGraph(emitter, vyr_graph_base_amount, 300.0f);
        }
        vyr__update_all_library_graphs(library);
        SettingsOf()->frames = 8;
        SettingsOf()->frames_after_compression = 8;
        SettingsOf()->playback_speed = 1.0f;
        SettingsOf()->recording_frame_rate = 60.0f;
        stage = vyr_CreateStage(*vyr_CreateStageInfo(&stage_info, 0));
        ASSERT_NE(stage, nullptr);
        editor->preview.preview_stage = stage;
        editor->sprite_export.exported_effect = effect;
    }
    void TearDown() override {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        editor->preview.preview_stage = nullptr;
        if (stage) vyr_FreeStage(stage);
        LibraryFilesTest::TearDown();
    }
    vyr_sprite_data_settings_s* SettingsOf() { return SpriteDataSettingsOf(effect); }

    // Serves the main thread's side (the request word) until the recording is collected; the step
    // codes the thread reported on the way.
    std::set<int32_t> RunRecording() {
        std::set<int32_t> steps;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!CollectSpriteRecording(&editor->sprite_export, &editor->jobs)) {
            ProcessRequests(editor.get());
            steps.insert(__atomic_load_n(&editor->sprite_export.recording_step, __ATOMIC_ACQUIRE));
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the recording never finished";
                editor->sprite_export.recording_cancelled.store(true);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        steps.insert(__atomic_load_n(&editor->sprite_export.recording_step, __ATOMIC_ACQUIRE));
        return steps;
    }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_stage_info_s stage_info;
    vyr_stage_s* stage = nullptr;
};

TEST_F(SpriteRecording, TheThreadRecordsIntoTheLibraryAndTheSavedDataReadsBackEqual) {
    SettingsOf()->flags |= kSpriteFlagNeedsRecording;
    ASSERT_TRUE(StartSpriteRecording(&editor->sprite_export, &editor->jobs, editor->preview.preview_stage));
    EXPECT_TRUE(editor->sprite_export.recording_busy.load());
    EXPECT_FALSE(StartSpriteRecording(&editor->sprite_export, &editor->jobs, editor->preview.preview_stage)) << "one recording at a time";
    const std::set<int32_t> steps = RunRecording();
    EXPECT_TRUE(steps.count(kRecordingStepDone));
    EXPECT_FALSE(editor->sprite_export.recording_busy.load());
    EXPECT_TRUE(editor->sprite_export.reload_sprite_data);
    EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_None);
    EXPECT_FALSE(SettingsOf()->flags & kSpriteFlagNeedsRecording);
    EXPECT_EQ(editor->sprite_export.length_edit, 8);
    EXPECT_EQ(SettingsOf()->reserved_a, 1u) << "the current frame";

    vyr_sprite_data_s* recorded = vyr__library_sprite_data(library, effect->path_hash, false);
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->compressed.frames.size, 8u);
    EXPECT_GT(recorded->compressed.total_sprites, 0u);

    // Loaded for playback: boxes and spheres of every frame; then saved and read back.
    AddSpriteDataToAnimationManager(SpriteExportContextOf(editor.get()), effect, nullptr, SettingsOf()->frames_after_compression);
    vyr_animation_manager_s* played = editor->sprite_export.manager;
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(editor->sprite_export.loaded_effect, effect);
    const uint32_t index = played->sprite_data.GetIndex(effect->path_hash);
    ASSERT_NE(index, VYR_NONE);
    const vyr_sprite_data_metrics_s& ours = played->sprite_data.data.data[index];

    effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    const std::string path = folder.at("recorded.vyrsd");
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    ASSERT_EQ(SaveEffectSpriteData(LibraryFilesContextOf(editor.get()), path.c_str()), vyrFileResult_Done);
    vyr_animation_manager_s* back = vyr_CreateAnimationManager(10, 1000);
    ASSERT_NE(back, nullptr);
    vyr_LoadSpriteData(path.c_str(), back, nullptr, nullptr); // no shape loader: the shapes are not needed here
    const uint32_t back_index = back->sprite_data.GetIndex(effect->path_hash);
    ASSERT_NE(back_index, VYR_NONE);
    const vyr_sprite_data_metrics_s& theirs = back->sprite_data.data.data[back_index];
    ASSERT_EQ(theirs.frames.size, ours.frames.size);
    for (uint32_t f = 0; f < ours.frames.size; f++) {
        const vyr_frame_meta_s& a = ours.frames.data[f];
        const vyr_frame_meta_s& b = theirs.frames.data[f];
        ASSERT_EQ(a.total_sprites, b.total_sprites) << "frame " << f;
        for (uint32_t layer = 0; layer < VYR_SPRITE_DATA_LAYERS; layer++) {
            ASSERT_EQ(a.sprite_count[layer], b.sprite_count[layer]);
            for (uint32_t i = 0; i < a.sprite_count[layer]; i++) {
                const vyr_instance_s& ra = played->sprite_rows.data[a.index_offset[layer] + i];
                const vyr_instance_s& rb = back->sprite_rows.data[b.index_offset[layer] + i];
                for (int c = 0; c < 3; c++) ASSERT_NEAR(ra.position[c], rb.position[c], 1e-4f) << "frame " << f << " row " << i;
                ASSERT_EQ(ra.size, rb.size);
            }
        }
        if (a.total_sprites) { EXPECT_GT(a.bounding_sphere[3], 0.0f) << "frame " << f; }
    }
    // Played back at the same time, both managers draw the same rows.
    const int32_t mine = vyr_AddAnimationInstanceByKey(back, effect->path_hash, 0);
    ASSERT_GE(mine, 0);
    vyr_CycleAnimationManager(played);
    vyr_CycleAnimationManager(back);
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(played), vyr_GetTotalSpritesThatNeedDrawing(back));
    vyr_FreeAnimationManager(back);
}

TEST_F(SpriteRecording, CancelWithdrawsTheRequestAndKeepsTheLibraryAsItWas) {
    ASSERT_TRUE(StartSpriteRecording(&editor->sprite_export, &editor->jobs, editor->preview.preview_stage));
    editor->sprite_export.recording_cancelled.store(true); // before the main thread serves the stage
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!CollectSpriteRecording(&editor->sprite_export, &editor->jobs) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(editor->jobs.sprite_recording_thread.joinable());
    EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_None) << "no request is left for nobody";
    EXPECT_EQ(vyr__library_sprite_data(library, effect->path_hash, false), nullptr);
    EXPECT_FALSE(editor->sprite_export.recording_busy.load());
}

TEST_F(SpriteRecording, ZeroAndOneFrameRecordingsFinishWithoutAnEmptyRange) {
    for (uint32_t frames : {1u, 0u}) {
        SCOPED_TRACE(frames);
        SettingsOf()->frames = frames;
        SettingsOf()->frames_after_compression = frames;
        SettingsOf()->playback_speed = 1.0f;
        SettingsOf()->recording_frame_rate = 0.0f; // a rate of 0 records at the default rate
        ASSERT_TRUE(StartSpriteRecording(&editor->sprite_export, &editor->jobs, editor->preview.preview_stage));
        RunRecording();
        EXPECT_TRUE(isfinite(SettingsOf()->playback_speed));
        EXPECT_GT(SettingsOf()->recording_frame_rate, 0.0f);
        EXPECT_LE(SettingsOf()->frames_after_compression, SettingsOf()->frames > 1 ? SettingsOf()->frames : 1u);
        SpriteDataCompressedLengthEdited(SettingsOf(), 2);
        EXPECT_LE(SettingsOf()->frames_after_compression, SettingsOf()->frames > 1 ? SettingsOf()->frames : 1u);
        EXPECT_EQ(SettingsOf()->playback_speed, 1.0f);
        AddSpriteDataToAnimationManager(SpriteExportContextOf(editor.get()), effect, nullptr, SettingsOf()->frames_after_compression);
    }
}

TEST_F(SpriteRecording, SheetRecordingRunsAtItsSpeedAndRestoresTheUpdateTiming) {
    ASSERT_TRUE(SetUpdateFrequency(&editor->app.update_rate, 60.0f));
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(effect);
    ASSERT_NE(sheet, nullptr);
    const float speeds[] = {0.5f, 0.0f};
    const float rates[] = {30.0f, 60.0f}; // a speed of 0 would divide by zero: it records at 60
    for (int i = 0; i < 2; i++) {
        sheet->frames = 6;
        sheet->playback_speed = speeds[i];
        RecordFrames(&editor->sprite_export, &editor->app.update_rate, stage);
        const vyr_sprite_data_s& record = editor->sprite_export.sheet_sprite_data;
        ASSERT_EQ(record.compressed.frames.size, 6u);
        EXPECT_NEAR(record.compressed.animation_length_in_time, 6.0f * 1000.0f / rates[i], 0.01f);
        EXPECT_EQ(editor->sprite_export.sheet_length_edit, 6);
        EXPECT_EQ(editor->app.update_rate.update_frequency, 60.0f);
        EXPECT_NEAR(editor->app.update_rate.update_interval_ms, 1000.0f / 60.0f, 1e-4f);
    }
}

} // namespace

// ---- Bounding boxes and framing of known effects -------------------------------------------------

namespace {

struct BoxRow {
    float centre[3];
    float extent[3]; // max - min
    float radius;
};

class SpriteBounds : public SpriteRecording {
protected:
    // Records `subject` for `frames` frames at 60 a second and loads it with its boxes; the boxes.
    std::vector<BoxRow> Boxes(vyr_effect_descriptor_s* subject, uint32_t frames) {
        vyr_sprite_data_settings_s settings = {};
        settings.frames = frames;
        settings.playback_speed = 1.0f;
        settings.recording_frame_rate = 60.0f;
        vyr_RecordEffect(subject, &settings, &record, stage, nullptr, 60.0f);
        editor->sprite_export.exported_effect = subject;
        AddSpriteDataToAnimationManager(SpriteExportContextOf(editor.get()), subject, &record, frames);
        std::vector<BoxRow> rows;
        vyr_animation_manager_s* manager = editor->sprite_export.manager;
        const uint32_t index = manager ? manager->sprite_data.GetIndex(subject->path_hash) : VYR_NONE;
        if (index == VYR_NONE) return rows;
        for (const vyr_frame_meta_s& frame : manager->sprite_data.data.data[index].frames) {
            BoxRow row = {};
            for (int a = 0; a < 3; a++) {
                row.centre[a] = frame.bounding_sphere[a];
                row.extent[a] = frame.max_corner[a] - frame.min_corner[a];
            }
            row.radius = frame.bounding_sphere[3];
            rows.push_back(row);
        }
        return rows;
    }
    void TearDown() override {
        vyr__free_sprite_data(&record);
        SpriteRecording::TearDown();
    }
    vyr_effect_descriptor_s* NewFountain(const char* name, float speed) {
        vyr_effect_descriptor_s* fountain = test_kit::Fountain(library, name, 1, 300.0f, 2000.0f, speed);
        vyr__update_library_effect_paths(library);
        return fountain;
    }
    vyr_sprite_data_s record = {};
};

TEST_F(SpriteBounds, KnownEffectsGiveTheirBoxes) {
    // A point emitter at rest: every frame's box sits on the origin, no larger than a sprite's reach.
    const std::vector<BoxRow> rest = Boxes(NewFountain("Rest", 0.0f), 12);
    ASSERT_EQ(rest.size(), 12u);
    for (const BoxRow& row : rest) {
        if (row.radius == 0.0f) continue; // a frame before the first particle: all zero
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(row.centre[a], 0.0f, 1e-3f);
            EXPECT_LT(row.extent[a], 4.0f);
        }
    }
    // A fountain: the particles fly out in every direction, so the box grows from frame to frame
    // around the emitter.
    const std::vector<BoxRow> fountain = Boxes(NewFountain("Spray", 3.0f), 12);
    ASSERT_EQ(fountain.size(), 12u);
    EXPECT_GT(fountain[11].radius, fountain[0].radius + 0.05f);
    for (uint32_t f = 1; f < 12; f++) EXPECT_GT(fountain[f].radius, fountain[f - 1].radius) << f;
    for (uint32_t f = 0; f < 12; f++) EXPECT_LT(vesk_LengthVec3({fountain[f].centre[0], fountain[f].centre[1], fountain[f].centre[2]}), 0.05f) << f;
    EXPECT_GT(fountain[11].radius, rest[11].radius);
    // A stream in one direction (the emission range closed): the box's centre moves away from the
    // emitter frame after frame.
    vyr_effect_descriptor_s* stream = NewFountain("Stream", 30.0f);
    test_kit::SetGraph(stream->children.data[0], vyr_graph_property_emission_range, 0.0f);
    vyr__update_all_library_graphs(library);
    const std::vector<BoxRow> slid = Boxes(stream, 24);
    ASSERT_EQ(slid.size(), 24u);
    auto distance = [](const BoxRow& row) { return vesk_LengthVec3({row.centre[0], row.centre[1], row.centre[2]}); };
    EXPECT_GT(distance(slid[23]), distance(slid[4]) + 0.05f) << "the box follows the stream";
    for (uint32_t f = 5; f < 24; f++) EXPECT_GT(distance(slid[f]), distance(slid[f - 1])) << f;
    // An empty frame is all zero.
    for (const std::vector<BoxRow>* table : {&rest, &fountain, &slid})
        for (const BoxRow& row : *table)
            if (row.radius == 0.0f) {
                for (int a = 0; a < 3; a++) EXPECT_EQ(row.extent[a], 0.0f);
            }
}

// The largest |x| or |y| of the record's box corners in normalised device coordinates through `vp`
// (corners at or behind the camera count as out of view).
float LargestProjectedCorner(const vyr_sprite_data_metrics_s& record, const vesk_matrix4& vp) {
    float largest = 0.0f;
    for (const vyr_frame_meta_s& frame : record.frames) {
        if (frame.bounding_sphere[3] == 0.0f) continue;
        for (int k = 0; k < 8; k++) {
            const vesk_vec4 corner = {k & 1 ? frame.max_corner[0] : frame.min_corner[0], k & 2 ? frame.max_corner[1] : frame.min_corner[1],
                                      k & 4 ? frame.max_corner[2] : frame.min_corner[2], 1.0f};
            const vesk_vec4 clip = vesk_MatrixTransformVector(&vp, corner);
            if (clip.w <= 0.001f) return INFINITY;
            largest = fmaxf(largest, fmaxf(fabsf(clip.x / clip.w), fabsf(clip.y / clip.w)));
        }
    }
    return largest;
}

TEST_F(SpriteBounds, AutoFitAndFramingPutTheEffectInsideTheFrame) {
    vyr_effect_descriptor_s* spray = NewFountain("Spray", 3.0f);
    ASSERT_EQ(Boxes(spray, 16).size(), 16u);
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(spray);
    ASSERT_NE(sheet, nullptr);
    *sheet = vyr__default_sprite_sheet_settings();
    // Perspective: the camera moves back along its view until every frame's box shows.
    AutoFitAnimation(&editor->sprite_export, sheet);
    const vesk_camera_t& camera = editor->sprite_export.sheet_camera;
    vyr_animation_manager_s* manager = editor->sprite_export.manager;
    const uint32_t index = manager->sprite_data.GetIndex(spray->path_hash);
    vesk_matrix4 view, projection;
    SheetViewProjection(camera, sheet->animation_view_mode, 1.0f, &view, &projection);
    const vesk_matrix4 vp = vesk_MatrixTransform(&projection, &view);
    const vyr_sprite_data_metrics_s& record = manager->sprite_data.data.data[index];
    EXPECT_LE(LargestProjectedCorner(record, vp), 1.0f) << "every box in view";
    EXPECT_GE(vesk_LengthVec3(camera.position), 0.5f);
    // Isometric: only the zoom changes, never below 0.01.
    sheet->animation_view_mode = 2;
    const float x = sheet->camera.position_x;
    AutoFitAnimation(&editor->sprite_export, sheet);
    EXPECT_EQ(sheet->camera.position_x, x);
    EXPECT_GE(sheet->camera.isometric_scale, 0.01f);

    // The framing projection maps every box into the margin-reduced square.
    const AutoFraming framing = ComputeAutoFraming(camera, 1, manager, spray, 16, 128.0f, 128.0f, 0.1f);
    ASSERT_TRUE(framing.framed);
    SheetViewProjection(camera, 1, 1.0f, &view, &projection);
    const vesk_matrix4 framed = vesk_MatrixTransform(&framing.projection, &view);
    EXPECT_LE(LargestProjectedCorner(record, framed), 0.9f + 1e-3f) << "every box inside the margin";
    // Nothing recorded: no framing and no division by a zero extent.
    const AutoFraming none = ComputeAutoFraming(camera, 1, manager, effect, 16, 0.0f, 0.0f, 0.1f);
    EXPECT_FALSE(none.framed);
}

// ---- Ribbons: their boxes, their placement and the framed sheet view -------------------------------

// The sample library's ribbon trail, recorded and loaded into the views' manager as the Export window
// loads it: its two ribbon emitters draw along a path that rises some 7.5 units from the effect.
class SheetRibbons : public SpriteBounds {
protected:
    void SetUp() override {
        SpriteBounds::SetUp();
        if (HasFatalFailure()) return;
        samples = vyr_LoadEffectLibrary(VYR_EDITOR_TEST_SOURCE_DIR "/../../editor/samples/Sample Effects", nullptr, nullptr, nullptr);
        ASSERT_NE(samples, nullptr);
        for (vyr_effect_descriptor_s* root : samples->effects)
            if (strcmp(root->name.c_str(), "Ribbon Trail") == 0) trail = root;
        ASSERT_NE(trail, nullptr);
        vyr__enable_all_emitters(trail);
        boxes = Boxes(trail, kFrames);
        ASSERT_EQ(boxes.size(), kFrames);
        ASSERT_GT(record.compressed.ribbon_frames.size, 0u);
        for (const vyr_ribbon_segment_s& segment : record.ribbon_segments) path_top = fmaxf(path_top, segment.position[1]);
        ASSERT_GT(path_top, 7.0f) << "the recorded path rises";
    }
    void TearDown() override {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        vyr__free_sprite_data(&record);
        if (samples) vyr_FreeLibrary(samples);
        SpriteBounds::TearDown();
    }
    const vyr_sprite_data_metrics_s* Loaded() { return SheetRecordingBoxes(&editor->sprite_export); }

    static constexpr uint32_t kFrames = 32;
    float path_top = -INFINITY; // the highest recorded path sample
    vyr_library_s* samples = nullptr;
    vyr_effect_descriptor_s* trail = nullptr;
    std::vector<BoxRow> boxes;
};

// A ribbon is drawn through its path run, not at the point it was born: every frame's box holds the
// whole rising path (half a ribbon's width round it), though every ribbon was born at the origin.
TEST_F(SheetRibbons, EveryFramesBoxHoldsThePathItsRibbonsAreDrawnThrough) {
    const vyr_sprite_data_metrics_s* loaded = Loaded();
    ASSERT_NE(loaded, nullptr);
    for (uint32_t f = 0; f < kFrames; f++) {
        const vyr_frame_meta_s& frame = loaded->frames.data[f];
        ASSERT_GT(frame.bounding_sphere[3], 0.0f) << f;
        EXPECT_GE(frame.max_corner[1], path_top) << "frame " << f << " holds the path's top";
        EXPECT_LT(frame.min_corner[1], 0.5f) << f;
        EXPECT_LT(frame.max_corner[1], path_top + 0.5f) << f;
        for (int a : {0, 2}) EXPECT_LT(frame.max_corner[a] - frame.min_corner[a], 1.0f) << "frame " << f << " axis " << a;
    }
}

// The played ribbons are placed as the sheet places the recording, each axis by its own coordinate:
// every path sample scaled about the origin and moved by the sheet's position, x by x, y by y, z by z.
TEST_F(SheetRibbons, PlayedRibbonsArePlacedAxisByAxis) {
    const vyr_vec3_t position = {1.5f, -2.25f, 3.75f};
    const float scale = 2.0f;
    PlaybackRibbonFrame frame;
    PlaybackRibbonFrameOfRecord(record, samples, kFrames - 1, position, scale, &frame);
    ASSERT_EQ(frame.path.size(), (size_t)record.ribbon_segments.size);
    ASSERT_FALSE(frame.rows.empty());
    const float place[3] = {position.x, position.y, position.z};
    float top = -INFINITY;
    for (size_t i = 0; i < frame.path.size(); i++) {
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(frame.path[i].position[a], record.ribbon_segments.data[i].position[a] * scale + place[a])
                << "sample " << i << " axis " << a;
        }
        top = fmaxf(top, frame.path[i].position[1]);
    }
    EXPECT_FLOAT_EQ(top, path_top * scale + position.y) << "the path rises from the sheet's y, not its x or z";
    for (const vyr_ribbon_row_s& row : frame.rows) EXPECT_FLOAT_EQ(vyr_HalfToFloat((uint16_t)row.scale), scale) << "drawn twice as wide";
}

// The sheet view frames the recording: the default camera sees the trail's path only up to about
// half its height, so the view is shrunk until every frame's box, placed where the sheet puts the
// effect, shows inside the margin; placed low and small in the view, the trail shows whole and the
// view is left as the camera has it.
TEST_F(SheetRibbons, TheSheetViewFramesEveryRecordedBox) {
    vyr_sprite_sheet_settings_s sheet = vyr__default_sprite_sheet_settings();
    vesk_camera_t camera = {};
    SheetCameraFromSettings(sheet, &camera);
    vesk_matrix4 view, projection, framing;
    SheetViewProjection(camera, sheet.animation_view_mode, 1.0f, &view, &projection);
    struct Case {
        const char* name;
        vyr_vec3_t position;
        float scale;
        bool framed;
    };
    const Case cases[] = {
        {"at the origin", {0.0f, 0.0f, 0.0f}, 1.0f, true},
        {"moved by x, y and z at once", {0.75f, -1.5f, -2.0f}, 1.0f, true},
        {"doubled", {0.0f, 0.0f, 0.0f}, 2.0f, true},
        {"low and small", {0.0f, 1.5f, 0.0f}, 0.2f, false},
    };
    for (const Case& c : cases) {
        const bool framed = SheetRecordingFraming(editor->sprite_export.manager, Loaded(), c.position, c.scale, view, projection, &framing);
        EXPECT_EQ(framed, c.framed) << c.name;
        vyr_sprite_data_metrics_s placed = {};
        vyr_vector_t<vyr_frame_meta_s> frames = {};
        for (const vyr_frame_meta_s& frame : Loaded()->frames) {
            vyr_frame_meta_s moved = frame;
            const float place[3] = {c.position.x, c.position.y, c.position.z};
            for (int a = 0; a < 3; a++) {
                moved.min_corner[a] = frame.min_corner[a] * c.scale + place[a];
                moved.max_corner[a] = frame.max_corner[a] * c.scale + place[a];
            }
            frames.push_back(moved);
        }
        placed.frames = frames;
        const vesk_matrix4 unframed = vesk_MatrixTransform(&projection, &view);
        const vesk_matrix4 framed_projection = vesk_MatrixTransform(&framing, &projection);
        const vesk_matrix4 seen = vesk_MatrixTransform(&framed_projection, &view);
        if (c.framed) {
            EXPECT_GT(LargestProjectedCorner(placed, unframed), 1.0f) << c.name << ": cut by the camera alone";
            EXPECT_LE(LargestProjectedCorner(placed, seen), 1.0f - kSheetFramingMargin + 1e-4f) << c.name << ": framed inside the margin";
        } else {
            EXPECT_LE(LargestProjectedCorner(placed, unframed), 1.0f) << c.name;
            const vesk_matrix4 identity = vesk_M4(1.0f);
            EXPECT_EQ(memcmp(&framing, &identity, sizeof(framing)), 0) << c.name << ": the camera's own view";
        }
        frames.free();
    }
    // Nothing recorded: nothing to frame.
    EXPECT_FALSE(SheetRecordingFraming(editor->sprite_export.manager, nullptr, {0.0f, 0.0f, 0.0f}, 1.0f, view, projection, &framing));
}

} // namespace

// ---- Sheet sizes, names and the alpha correction ----------------------------------------------------

namespace {

struct SheetCase {
    uint32_t w, h, frames, layout;
    uint32_t width, height, columns, rows;
};
const SheetCase kSheets[] = {
    {128, 128, 8, SheetLayout_Sheet, 512, 256, 4, 2},
    {100, 100, 10, SheetLayout_Sheet, 512, 200, 5, 2},
    {128, 128, 16, SheetLayout_Sheet, 512, 512, 4, 4},
    {64, 32, 10, SheetLayout_Strip, 640, 32, 10, 1},
    {64, 32, 10, SheetLayout_SeparateImages, 64, 32, 1, 1},
    {64, 32, 1, SheetLayout_Sheet, 64, 32, 1, 1},
    {64, 32, 0, SheetLayout_Sheet, 64, 32, 1, 1},
    // Widths that do not divide the sheet: each frame still gets a whole cell of its own.
    {96, 64, 7, SheetLayout_Sheet, 256, 256, 2, 4},     // the area alone asks for 256 x 192: 6 cells
    {512, 32, 2, SheetLayout_Sheet, 512, 64, 1, 2},     // the area alone asks for a 256-wide sheet
    {600, 100, 3, SheetLayout_Sheet, 1024, 300, 1, 3},
    {16, 16, 1000, SheetLayout_Sheet, 512, 512, 32, 32},
};

TEST(SpriteSheetSizes, LayoutsGiveTheirImageSizes) {
    for (const SheetCase& c : kSheets) {
        vyr_Extent size, grid;
        SheetImageSize(c.w, c.h, c.frames, c.layout, &size, &grid);
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h << " x" << c.frames << " layout " << c.layout;
        EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h << " x" << c.frames << " layout " << c.layout;
        EXPECT_EQ(grid.width, c.columns);
        EXPECT_EQ(grid.height, c.rows);
    }
    EXPECT_FALSE(SheetTooLarge(512, 512, 64, SheetLayout_Sheet));
    EXPECT_TRUE(SheetTooLarge(512, 512, 65, SheetLayout_Sheet));
    EXPECT_TRUE(SheetTooLarge(512, 512, 65, SheetLayout_Strip));
    EXPECT_FALSE(SheetTooLarge(512, 512, 65, SheetLayout_SeparateImages));
}

// Frames of any size and count, in a packed sheet: every frame lands whole in its own cell inside
// the image, in order, row by row; the width is the smallest power of two at least one frame wide
// whose square reaches the frames' pixels, and the height holds just the rows the frames fill.
TEST(SpriteSheetSizes, EveryFrameLandsWholeInItsOwnCellOfTheSmallestSheet) {
    for (uint32_t seed = 1; seed <= 400; seed++) {
        vyr_random_s random = {{0x9E3779B97F4A7C15ull * seed, 0xBF58476D1CE4E5B9ull ^ seed}};
        const uint32_t w = 1 + vyr_RandomRangeZeroToMaxUInt(&random, 699), h = 1 + vyr_RandomRangeZeroToMaxUInt(&random, 699);
        const uint32_t n = 2 + vyr_RandomRangeZeroToMaxUInt(&random, 298);
        vyr_Extent size, grid;
        SheetImageSize(w, h, n, SheetLayout_Sheet, &size, &grid);
        const uint64_t area = (uint64_t)w * h * n;
        ASSERT_EQ(size.width & (size.width - 1), 0u) << "seed " << seed;
        ASSERT_GE(size.width, w) << "seed " << seed;
        ASSERT_GE((uint64_t)size.width * size.width, area) << "seed " << seed;
        ASSERT_TRUE(size.width / 2 < w || (uint64_t)(size.width / 2) * (size.width / 2) < area) << "seed " << seed << ": not the smallest";
        ASSERT_EQ(grid.width, size.width / w) << "seed " << seed;
        ASSERT_GE((uint64_t)grid.width * grid.height, n) << "seed " << seed;
        ASSERT_LT((uint64_t)grid.width * (grid.height - 1), n) << "seed " << seed << ": a row more than the frames fill";
        ASSERT_EQ(size.height, grid.height * h) << "seed " << seed;
        vyr_Extent last = {};
        for (uint32_t i = 0; i < n; i++) {
            const vyr_Extent cell = SheetCell(i, SheetLayout_Sheet, grid, w, h);
            ASSERT_LE(cell.width + w, size.width) << "seed " << seed << " frame " << i << ": cut at the right edge";
            ASSERT_LE(cell.height + h, size.height) << "seed " << seed << " frame " << i << ": cut at the bottom";
            ASSERT_EQ(cell.width % w, 0u) << "seed " << seed;
            ASSERT_EQ(cell.height % h, 0u) << "seed " << seed;
            // Row by row: the next cell along, or the first of the next row.
            if (i > 0) {
                const bool along = cell.height == last.height && cell.width == last.width + w;
                const bool next_row = cell.height == last.height + h && cell.width == 0;
                ASSERT_TRUE(along || next_row) << "seed " << seed << " frame " << i;
            }
            last = cell;
        }
    }
    // A strip runs across one row; a separate image is the frame itself.
    EXPECT_EQ(SheetCell(3, SheetLayout_Strip, {10, 1}, 64, 32).width, 192u);
    EXPECT_EQ(SheetCell(3, SheetLayout_SeparateImages, {1, 1}, 64, 32).width, 0u);
    EXPECT_EQ(SheetCell(3, SheetLayout_SeparateImages, {1, 1}, 64, 32).height, 0u);
}

TEST(SpriteSheetSizes, SeparateImagesAreNamedByFrameWithoutShorteningFolders) {
    EXPECT_EQ(SeparateFrameFileName("/exports/smoke.big.png", 0), "/exports/smoke0000.png");
    EXPECT_EQ(SeparateFrameFileName("/fx.old/smoke.png", 0), "/fx.old/smoke0000.png");
    EXPECT_EQ(SeparateFrameFileName("/fx.old/smoke", 11), "/fx.old/smoke0011.png");
    EXPECT_EQ(SeparateFrameFileName("smoke.png", 1000), "smoke1000.png");
    EXPECT_EQ(SeparateFrameFileName("smoke.png", 999), "smoke0999.png");
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

TEST(SpriteSheetAlpha, PremultipliedFramesBecomeStraightOrOpaque) {
    // Half-covered red (premultiplied 128, alpha 128), and an empty pixel.
    const uint32_t frame[2] = {Rgba(128, 0, 0, 128), Rgba(0, 0, 0, 0)};
    uint32_t sheet[4] = {};
    CorrectAlphaIntoSheet(frame, 2, 1, SheetColor_Full, true, sheet, 2, 2, 0, 1);
    EXPECT_EQ(sheet[2], Rgba(255, 0, 0, 128)) << "straight alpha with transparency";
    EXPECT_EQ(sheet[3], Rgba(0, 0, 0, 0));
    EXPECT_EQ(sheet[0], 0u) << "only the cell is written";
    CorrectAlphaIntoSheet(frame, 2, 1, SheetColor_Full, false, sheet, 2, 2, 0, 0);
    EXPECT_EQ(sheet[0], Rgba(128, 0, 0, 255)) << "opaque without transparency";
    CorrectAlphaIntoSheet(frame, 2, 1, SheetColor_GreyScale, true, sheet, 2, 2, 0, 0);
    EXPECT_EQ(sheet[0], Rgba(54, 54, 54, 128));
    CorrectAlphaIntoSheet(frame, 2, 1, SheetColor_OneColorAlpha, true, sheet, 2, 2, 0, 0);
    EXPECT_EQ(sheet[0], Rgba(255, 255, 255, 128));
    CorrectAlphaIntoSheet(frame, 2, 1, SheetColor_Full, true, sheet, 2, 2, 1, 1); // clipped at the right edge
    EXPECT_EQ(sheet[3], Rgba(255, 0, 0, 128));
}

// A transparent sheet shows what the opaque one shows: over seeded random premultiplied pixels of
// alpha-blended particles (colour at most the alpha), additive light (colour with alpha 0) and both
// mixed (colour above the alpha), the straight colour laid over black at its alpha gives back the
// drawn colour, and additive light keeps a coverage of its own.
TEST(SpriteSheetAlpha, TransparentPixelsOverBlackShowTheDrawnColour) {
    for (uint32_t seed = 1; seed <= 300; seed++) {
        vyr_random_s random = {{0x2545F4914F6CDD1Dull * seed, 0x9E3779B97F4A7C15ull ^ seed}};
        auto draw = [&](uint32_t below) { return vyr_RandomRangeZeroToMaxUInt(&random, below + 1); };
        uint32_t frame[3];
        const uint32_t a = draw(255);
        frame[0] = Rgba(draw(a), draw(a), draw(a), a);             // alpha blended
        frame[1] = Rgba(draw(255), draw(255), draw(255), 0);       // additive
        const uint32_t m = draw(255);
        frame[2] = Rgba(draw(255), draw(255), draw(255), m);       // additive over alpha blended
        uint32_t sheet[3] = {};
        CorrectAlphaIntoSheet(frame, 3, 1, SheetColor_Full, true, sheet, 3, 1, 0, 0);
        for (int p = 0; p < 3; p++) {
            const uint32_t coverage = sheet[p] >> 24;
            EXPECT_GE(coverage, frame[p] >> 24) << "seed " << seed << " pixel " << p;
            for (int c = 0; c < 3; c++) {
                const float drawn = (float)((frame[p] >> (8 * c)) & 0xFF);
                const float over_black = (float)((sheet[p] >> (8 * c)) & 0xFF) * (float)coverage / 255.0f;
                EXPECT_NEAR(over_black, drawn, 1.01f) << "seed " << seed << " pixel " << p << " channel " << c;
            }
        }
    }
}

} // namespace

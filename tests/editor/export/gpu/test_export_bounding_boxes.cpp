// The sprite-data export's bounding boxes (vyrRequest_BoundingBoxes) on lavapipe with the
// validation layer on: the export's file-operation thread hands its manager over and waits while
// the main thread, serving its requests frame by frame, works the boxes out with the bounding-box
// compute; every frame's box and sphere of every marked effect equal the CPU's, and an effect not
// marked keeps what it had. Whatever the main thread finds (no device, no recorded frames, no
// manager handed over, another file operation pending) the waiting thread is released with the
// request word back at 0.
#include <gtest/gtest.h>

#include <math.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "library/library_files.h"
#include "export/sprite_export.h"
#include "support/editor/recording_scene.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kFrames = 20;
constexpr std::chrono::seconds kServeBound{120}; // generous: lavapipe under a loaded machine

class ExportBoundingBoxes : public test_kit::RecordingSceneTest {
protected:
    void SetUp() override {
        RecordingSceneTest::SetUp();
        editor = std::make_unique<Editor>();
        editor->document.library = library;
        editor->app.device = gpu.device;
        editor->app.main_thread_id = pthread_self();
        editor->jobs.file_op_pending = true;
        editor->jobs.file_op = vyrFileOp_ExportSpriteData;
    }
    void TearDown() override {
        if (editor) {
            ReleaseGpuSpriteBounds(&editor->sprite_export.gpu_bounds);
            editor->document.library = nullptr;
            editor->jobs.file_op_pending = false;
        }
        editor.reset();
        for (vyr_sprite_data_s& record : records) vyr__free_sprite_data(&record);
        RecordingSceneTest::TearDown();
    }
    // A fountain recorded for kFrames frames at 60 a second into the manager, marked for export or not.
    vyr_effect_descriptor_s* AddRecorded(const char* name, float rate, float speed, bool marked) {
        vyr_effect_descriptor_s* effect = test_kit::Fountain(library, name, 1, rate, 2000.0f, speed);
        if (marked) effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        records.emplace_back();
        RecordInto(effect, kFrames, &records.back());
        return effect;
    }
    // Every frame's box and sphere set to NaN, so a frame left unworked shows.
    void Scramble(vyr_sprite_data_metrics_s* record) {
        for (vyr_frame_meta_s& frame : record->frames) {
            for (int a = 0; a < 3; a++) frame.min_corner[a] = frame.max_corner[a] = NAN;
            for (int a = 0; a < 4; a++) frame.bounding_sphere[a] = NAN;
        }
    }
    // The export's callback on a thread of its own while this (main) thread serves requests as the
    // main loop does; true when the callback returned and the word is 0. A thread still waiting at
    // the bound is released by hand so the test ends.
    bool ExportThreadServed(vyr_animation_manager_s* handed) {
        std::atomic<bool> returned{false};
        const LibraryFilesContext files = LibraryFilesContextOf(editor.get());
        std::thread export_thread([&] {
            FillExportBoundingBoxes(handed, (void*)&files);
            returned.store(true);
        });
        const auto start = std::chrono::steady_clock::now();
        while (!returned.load() && std::chrono::steady_clock::now() - start < kServeBound) {
            ProcessRequests(editor.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool released = returned.load();
        if (!released) editor->jobs.request_code.exchange(vyrRequest_None);
        export_thread.join();
        return released && editor->jobs.request_code.load() == vyrRequest_None;
    }

    std::vector<vyr_sprite_data_s> records;
    std::unique_ptr<Editor> editor;
};

void ExpectSameFrames(const std::vector<vyr_frame_meta_s>& want, const vyr_sprite_data_metrics_s& got, const char* name) {
    ASSERT_EQ(got.frames.size, want.size()) << name;
    for (uint32_t f = 0; f < got.frames.size; f++) {
        const vyr_frame_meta_s& w = want[f];
        const vyr_frame_meta_s& g = got.frames.data[f];
        for (int a = 0; a < 3; a++) {
            const float tolerance = 1e-5f * (1.0f + fabsf(w.max_corner[a]) + fabsf(w.min_corner[a]));
            EXPECT_NEAR(g.min_corner[a], w.min_corner[a], tolerance) << name << " frame " << f << " axis " << a;
            EXPECT_NEAR(g.max_corner[a], w.max_corner[a], tolerance) << name << " frame " << f << " axis " << a;
            EXPECT_NEAR(g.bounding_sphere[a], w.bounding_sphere[a], tolerance) << name << " frame " << f << " axis " << a;
        }
        EXPECT_NEAR(g.bounding_sphere[3], w.bounding_sphere[3], 1e-5f * (1.0f + w.bounding_sphere[3])) << name << " frame " << f;
    }
}

// Two marked fountains (one dense enough that its frames span several groups of 256) and one not
// marked: the export's boxes come from the compute and equal the CPU's; the unmarked effect's
// frames are not touched.
TEST_F(ExportBoundingBoxes, TheExportThreadsBoxesComeFromTheGpuAndEqualTheCpus) {
    vyr_effect_descriptor_s* marked[] = {AddRecorded("Fountain", 300.0f, 3.0f, true), AddRecorded("Dense", 6000.0f, 2.0f, true)};
    vyr_effect_descriptor_s* unmarked = AddRecorded("Not exported", 300.0f, 3.0f, false);
    std::vector<std::vector<vyr_frame_meta_s>> want;
    for (vyr_effect_descriptor_s* effect : marked) {
        vyr_sprite_data_metrics_s* record = RecordOf(effect);
        ASSERT_NE(record, nullptr) << effect->name.c_str();
        ASSERT_EQ(record->frames.size, kFrames);
        ASSERT_TRUE(CalculateRecordBoundingBoxes(manager, effect->path_hash, kFrames));
        want.emplace_back(record->frames.data, record->frames.data + record->frames.size);
        Scramble(record);
    }
    uint64_t most_sprites = 0;
    for (const vyr_frame_meta_s& frame : want[1]) most_sprites = std::max<uint64_t>(most_sprites, frame.total_sprites);
    EXPECT_GE(SpriteBoundsGroups(most_sprites), 3u) << "the dense fountain spans several groups";
    ASSERT_NE(RecordOf(unmarked), nullptr);
    Scramble(RecordOf(unmarked));

    ASSERT_TRUE(ExportThreadServed(manager)) << gpu.log_text();
    EXPECT_NE(editor->sprite_export.gpu_bounds.sprites.rows, nullptr) << "the compute worked the boxes out";
    EXPECT_EQ(editor->sprite_export.export_manager.load(), nullptr) << "the manager is handed back";
    for (size_t e = 0; e < 2; e++) ExpectSameFrames(want[e], *RecordOf(marked[e]), marked[e]->name.c_str());
    EXPECT_GT(RecordOf(marked[0])->frames.data[kFrames - 1].bounding_sphere[3], 0.1f);
    for (const vyr_frame_meta_s& frame : RecordOf(unmarked)->frames) EXPECT_TRUE(isnan(frame.bounding_sphere[3]));
}

// Every path of the main thread's service releases the waiting thread with the word at 0: without
// a device the boxes are the CPU's; a manager without recorded frames and a request without a
// manager do nothing; with another file operation pending the request only clears the word.
TEST_F(ExportBoundingBoxes, TheWaitingThreadIsReleasedOnEveryPath) {
    vyr_effect_descriptor_s* effect = AddRecorded("Fountain", 300.0f, 3.0f, true);
    vyr_sprite_data_metrics_s* record = RecordOf(effect);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(CalculateRecordBoundingBoxes(manager, effect->path_hash, kFrames));
    const std::vector<vyr_frame_meta_s> want(record->frames.data, record->frames.data + record->frames.size);

    // No device: the CPU's boxes, the compute never made.
    editor->app.device = nullptr;
    Scramble(record);
    ASSERT_TRUE(ExportThreadServed(manager));
    ExpectSameFrames(want, *record, "no device");
    EXPECT_EQ(editor->sprite_export.gpu_bounds.sprites.rows, nullptr);
    editor->app.device = gpu.device;

    // An export manager that recorded nothing.
    vyr_animation_manager_s* empty = vyr_CreateAnimationManager(2, 1000);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(ExportThreadServed(empty)) << "no sprite data";
    vyr_FreeAnimationManager(empty);

    // The effect no longer marked when the main thread serves: nothing of it is worked out.
    effect->effect_flags &= ~VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    Scramble(record);
    EXPECT_TRUE(ExportThreadServed(manager)) << "nothing marked";
    EXPECT_TRUE(isnan(record->frames.data[0].bounding_sphere[3]));
    effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;

    // vyrRequest_BoundingBoxes posted with no manager handed over, or while another file operation
    // is pending: served once, the word back at 0, nothing worked out.
    const struct {
        const char* name;
        int32_t op;
        bool pending;
        bool handed;
    } cases[] = {
        {"no manager handed over", vyrFileOp_ExportSpriteData, true, false},
        {"another file operation", vyrFileOp_Save, true, true},
        {"no file operation", vyrFileOp_ExportSpriteData, false, true},
    };
    for (const auto& c : cases) {
        editor->jobs.file_op = c.op;
        editor->jobs.file_op_pending = c.pending;
        editor->sprite_export.export_manager.store(c.handed ? manager : nullptr);
        ASSERT_TRUE(PostRequest(&editor->jobs, vyrRequest_BoundingBoxes)) << c.name;
        ProcessRequests(editor.get());
        EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_None) << c.name;
        EXPECT_TRUE(isnan(record->frames.data[0].bounding_sphere[3])) << c.name;
    }
    editor->sprite_export.export_manager.store(nullptr);

    // Outside a running export (a direct call) the boxes are worked out on the spot, no request posted.
    editor->jobs.file_op = vyrFileOp_ExportSpriteData;
    editor->jobs.file_op_pending = false;
    const LibraryFilesContext files = LibraryFilesContextOf(editor.get());
    FillExportBoundingBoxes(manager, (void*)&files);
    EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_None);
    ExpectSameFrames(want, *record, "on the spot");
}

} // namespace

// The request word between background threads and the main thread: when each code is served, what
// its service does, that a second poster is refused instead of overwriting a pending request, and
// that a waiting thread sleeps instead of spinning. A "frame" here is what the main loop does: the
// interface frame (ProcessRequests) and then the rendered frame's count (UpdateRequestCounts).
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "shapes/default_shape.h"
#include "support/editor/editor_fixture.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::EditorTest;
using namespace vyr_editor;

class RequestTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        AllowLibraries();
        editor->app.base_folder = folder.path + "/";
        editor->document.library = vyr_CreateLibrary();
    }
    void TearDown() override {
        vyr_FreeLibrary(editor->document.library);
        vyr_FreeLibrary(editor->load_staging.loaded_library);
        EditorTest::TearDown();
    }
    // One main-loop frame: its interface frame, then the rendered frame is counted.
    void Frame() {
        ProcessRequests(editor.get());
        UpdateRequestCounts(&editor->jobs);
    }
    // Frames until the word reads 0; the number of frames it took (0 when never).
    int FramesUntilServed(int limit = 10) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (editor->jobs.request_code.load() == vyrRequest_None) return frame;
        }
        return 0;
    }
    void AddShape(vyr_storage_map_t<ParticleShape>* shapes, const char* name) {
        ParticleShape shape = {};
        shape.file_bytes.SetText("png bytes");
        shapes->Insert(name, shape);
    }
    test_kit::temporary_folder folder;
};

// A request stored just after frame N's interface frame is served in frame N + 2 when it frees GPU
// images (codes 1 to 3) and in frame N + 1 otherwise; each service does its own work.
TEST_F(RequestTest, EachCodeIsServedInItsFrameAndDoesItsWork) {
    struct Case {
        uint32_t code;
        int served_in_frame;
    };
    const Case cases[] = {{vyrRequest_NewLibrary, 2},         {vyrRequest_LoadLibrary, 2},        {vyrRequest_ResetImportLibrary, 2},
                          {vyrRequest_BoundingBoxes, 1},      {vyrRequest_ClearPreviewStage, 1}, {vyrRequest_FinishLoadLibrary, 1},
                          {vyrRequest_FinishImportLibrary, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        vyr_library_s* before = editor->document.library;
        AddShape(&editor->shapes.library_shapes, "flame.png");
        AddShape(&editor->shapes.import_shapes, "smoke.png");
        editor->selection.edited_effect = (vyr_effect_descriptor_s*)editor.get(); // any non-null selection
        editor->preview.render.library_render_resources.color_ramps.value = 11;
        editor->preview.render.import_render_resources.color_ramps.value = 12;
        vyr_library_s* swapped = vyr_CreateLibrary();
        if (c.code == vyrRequest_FinishLoadLibrary) editor->load_staging.loaded_library = swapped;
        const uint32_t generation = editor->shapes.shape_generation;

        editor->jobs.request_counter = 9; // left over from an earlier request: a new post counts from 0
        ASSERT_TRUE(PostRequest(&editor->jobs, c.code)); // after frame N's interface frame
        UpdateRequestCounts(&editor->jobs);            // the rest of frame N
        EXPECT_EQ(FramesUntilServed(), c.served_in_frame);
        EXPECT_EQ(editor->jobs.request_counter.load(), 0u);

        const bool new_library = c.code == vyrRequest_NewLibrary;
        const bool releases_library = c.code == vyrRequest_LoadLibrary || new_library;
        const bool releases_import = c.code == vyrRequest_ResetImportLibrary;
        // A new library starts with the built-in shape alone.
        EXPECT_EQ(editor->shapes.library_shapes.data.size == (new_library ? 1u : 0u), releases_library);
        if (new_library) { EXPECT_NE(editor->shapes.library_shapes.GetIndex(DefaultShapeKey()), VYR_NONE); }
        EXPECT_EQ(editor->shapes.shape_generation != generation, releases_library);
        EXPECT_EQ(editor->preview.render.library_render_resources.color_ramps.value == 0, releases_library);
        EXPECT_EQ(editor->shapes.import_shapes.data.size == 0, releases_import);
        EXPECT_EQ(editor->preview.render.import_render_resources.color_ramps.value == 0, releases_import);
        EXPECT_EQ(editor->selection.edited_effect == nullptr, releases_library);
        if (new_library) {
            EXPECT_NE(editor->document.library, before);
            EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(editor->document.library), 0u);
            EXPECT_STREQ(editor->jobs.recovery_file_path.c_str(), (folder.path + "/UnsavedEffects.vyr_r").c_str());
            EXPECT_TRUE(editor->jobs.recovery_enabled);
        }
        if (c.code == vyrRequest_FinishLoadLibrary) {
            EXPECT_EQ(editor->document.library, swapped);
            EXPECT_EQ(editor->load_staging.loaded_library, nullptr);
        } else {
            if (!new_library) {
                EXPECT_EQ(editor->document.library, before);
            }
            vyr_FreeLibrary(swapped);
        }
        editor->selection.edited_effect = nullptr;
        ClearShapes(&editor->shapes.library_shapes, nullptr);
        ClearShapes(&editor->shapes.import_shapes, nullptr);
    }
}

// With the counter at 1 a code that frees images waits; a word nobody serves stays as it is; a
// frame without a request leaves the counter alone.
TEST_F(RequestTest, UnripeAndUnknownRequestsWait) {
    ASSERT_TRUE(RequestNewLibrary(&editor->jobs));
    UpdateRequestCounts(&editor->jobs);
    vyr_library_s* before = editor->document.library;
    ProcessRequests(editor.get());
    EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_NewLibrary);
    EXPECT_EQ(editor->document.library, before);

    editor->jobs.request_code = 4; // no such code
    editor->jobs.request_counter = 0;
    Frame();
    Frame();
    EXPECT_EQ(editor->jobs.request_code.load(), 4u);

    editor->jobs.request_code = 0;
    editor->jobs.request_counter = 3;
    UpdateRequestCounts(&editor->jobs);
    EXPECT_EQ(editor->jobs.request_counter.load(), 3u);
}

// A second poster never overwrites a pending request: a main-thread poster is refused, and a
// background poster waits until the first request was served, then posts its own.
TEST_F(RequestTest, SecondPosterIsRefusedOrWaitsItsTurn) {
    ASSERT_TRUE(RequestLoadLibrary(&editor->jobs));
    EXPECT_FALSE(RequestNewLibrary(&editor->jobs));
    EXPECT_FALSE(RequestResetImportLibrary(&editor->jobs));
    EXPECT_FALSE(RequestFinishImportLibrary(&editor->jobs));
    EXPECT_EQ(editor->jobs.request_code.load(), (uint32_t)vyrRequest_LoadLibrary);

    // While a file operation runs its thread may read the library, so New waits for it to end.
    editor->jobs.request_code = 0;
    editor->jobs.file_op_pending = true;
    EXPECT_FALSE(RequestNewLibrary(&editor->jobs));
    editor->jobs.file_op_pending = false;
    editor->jobs.library_loading = true;
    EXPECT_FALSE(RequestNewLibrary(&editor->jobs));
    EXPECT_TRUE(LibraryWorkHeldOff(editor->jobs));
    editor->jobs.library_loading = false;
    EXPECT_FALSE(LibraryWorkHeldOff(editor->jobs));

    ASSERT_TRUE(RequestLoadLibrary(&editor->jobs));
    EXPECT_TRUE(LibraryWorkHeldOff(editor->jobs));
    std::atomic<bool> finished{false};
    std::thread poster([&] {
        PostRequestAndWait(&editor->jobs, vyrRequest_FinishImportLibrary);
        finished = true;
    });
    // Frames run only while a code is pending: a code posted between reading an empty word and the
    // frame would otherwise be served unseen. No one can post over a pending code, so the word can
    // only leave `code` by being served.
    std::vector<uint32_t> served;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < limit) {
        const uint32_t code = editor->jobs.request_code.load();
        if (code != 0) {
            Frame();
            if (editor->jobs.request_code.load() != code) served.push_back(code);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    poster.join();
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(served, (std::vector<uint32_t>{vyrRequest_LoadLibrary, vyrRequest_FinishImportLibrary}));
}

static double thread_cpu_ms() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// A thread that waits 150 ms for its request (a minimised window renders no frames) uses a few
// milliseconds of CPU, not the whole wait. Each look after a sleep costs more on a loaded machine
// (one run in a few hundred came to just over the bound there), so the wait is tried up to three
// times and one try under the bound is enough: a spinning waiter is over it every time.
TEST_F(RequestTest, WaitingSleepsInsteadOfSpinning) {
    constexpr int kWaitMs = 150;
    constexpr int kTries = 3;
    double cpu_ms = 0.0, wall_ms = 0.0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::atomic<bool> posted{false};
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_ms();
            PostRequest(&editor->jobs, vyrRequest_ClearPreviewStage);
            posted = true;
            WaitForRequest(&editor->jobs);
            cpu_ms = thread_cpu_ms() - cpu_start;
            wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
        while (!posted) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        Frame();
        waiter.join();
        EXPECT_GE(wall_ms, kWaitMs);
        if (cpu_ms < kWaitMs / 5.0) break;
    }
    EXPECT_LT(cpu_ms, kWaitMs / 5.0) << "the waiting thread spun for " << cpu_ms << " ms of " << wall_ms << " in every try";
}

// A code-5 requester waits only until the word no longer holds 5.
TEST_F(RequestTest, BoundingBoxWaiterWaitsForAnotherValue) {
    editor->jobs.request_code = vyrRequest_BoundingBoxes;
    std::thread waiter([&] { WaitWhileRequest(&editor->jobs, vyrRequest_BoundingBoxes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    editor->jobs.request_code.exchange(vyrRequest_FinishLoadLibrary); // anything but vyrRequest_BoundingBoxes releases it
    waiter.join();
    EXPECT_EQ(editor->jobs.request_code.load(), 7u);
    editor->jobs.request_code = 0;
}

// Releasing the images of an empty store still frees the colour ramps and clears their handle.
TEST_F(RequestTest, FreeingAnEmptyStoreStillFreesTheColourRamps) {
    vyr_library_render_resources_s resources = {};
    resources.color_ramps.value = 5;
    ShapeImageStore store = {};
    FreeLibraryImages(&store, &resources);
    EXPECT_EQ(resources.color_ramps.value, 0u);
    EXPECT_EQ(store.images.size, 0u);
}

// What the load and the import requests clear, each only its own: the load's release
// (vyrRequest_LoadLibrary) stops the preview stage's effects, drops the GPU particle count and the
// selection and resets a live playback manager, leaving the preset previews alone; the import's end
// (vyrRequest_FinishImportLibrary) clears the preset stage, leaving the preview and playback alone.
TEST_F(RequestTest, LoadAndImportRequestsClearTheirOwnStagesAndPlayback) {
    vyr_library_s* effects = vyr_CreateLibrary();
    test_kit::Fountain(effects, "Sparks", 1, 100.0f, 1000.0f, 10.0f);
    vyr_effect_template_s* sparks = vyr_CreateEffectTemplate(effects, "Sparks");
    ASSERT_NE(sparks, nullptr);
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = 1000;
    Preview& preview = editor->preview;
    preview.preview_stage = vyr_CreateStage(info);
    preview.preset_stage = vyr_CreateStage(info);
    preview.render.playback_manager = vyr_CreateAnimationManager(16, 4);
    for (vyr_stage_s* stage : {preview.preview_stage, preview.preset_stage}) vyr_ForceStageSingleThreaded(stage, true);
    // Fills the two stages with an effect each and marks the playback manager as in use.
    auto fill = [&] {
        for (vyr_stage_s* stage : {preview.preview_stage, preview.preset_stage}) {
            if (vyr_GetEffectCount(stage) == 0) {
                ASSERT_NE(vyr_AddEffectTemplateToStage(stage, sparks), VYR_INVALID_EFFECT_HANDLE);
            }
        }
        preview.render.playback_manager->current_list = 1;
        preview.gpu_particle_count = 7;
        editor->selection.edited_effect = (vyr_effect_descriptor_s*)editor.get(); // any non-null selection
    };
    struct Case {
        uint32_t code;
        bool clears_preview;  // the preview stage, the GPU count, the selection and playback
        bool clears_preset;
    } cases[] = {{vyrRequest_LoadLibrary, true, false}, {vyrRequest_FinishImportLibrary, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        fill();
        ASSERT_TRUE(PostRequest(&editor->jobs, c.code));
        ASSERT_GT(FramesUntilServed(), 0);
        EXPECT_EQ(vyr_GetEffectCount(preview.preview_stage) == 0, c.clears_preview);
        EXPECT_EQ(preview.gpu_particle_count == 0, c.clears_preview);
        EXPECT_EQ(editor->selection.edited_effect == nullptr, c.clears_preview);
        EXPECT_EQ(preview.render.playback_manager->current_list == 0, c.clears_preview);
        EXPECT_EQ(vyr_GetEffectCount(preview.preset_stage) == 0, c.clears_preset);
    }
    editor->selection.edited_effect = nullptr;
    for (vyr_stage_s** stage : {&preview.preview_stage, &preview.preset_stage}) {
        vyr_FreeStage(*stage);
        *stage = nullptr;
    }
    vyr_FreeAnimationManager(preview.render.playback_manager);
    preview.render.playback_manager = nullptr;
    vyr_FreeEffectTemplate(sparks);
    vyr_FreeLibrary(effects);
    // The registries keep their arrays once they have held an object; they are the context's.
    vyrCurrentContext->stages.free();
    vyrCurrentContext->animation_managers.free();
}

} // namespace

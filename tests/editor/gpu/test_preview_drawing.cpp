// The preview's particles on lavapipe with the validation layer on: a seeded fountain of small
// sparks and a smoke of large puffs in the second depth layer run in a real preview stage to fixed times, are fed
// into the library set's layer one instruction per depth layer, drawn with the resource package's
// particle shaders, read back and compared with reference images; the same frames come out pixel
// for pixel whether the particle library runs 1 or 4 workers.
//
// The references, tests/editor/gpu/preview_<name>.ppm, are regenerated on purpose with
// VESK_UPDATE_REFERENCE_IMAGES=1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/preview.h"
#include "support/editor/render_set.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kSize = 96;
constexpr double kTickMs = 1000.0 / 60.0;
constexpr int kReferenceTolerance = 8;   // lavapipe's rounding, per channel
constexpr size_t kReferenceAllowance = 20; // pixels
constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/gpu/";

class PreviewDrawing : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        vesk_vyr_InitVyrelightRenderResources(context, &preview.library_render_resources, shaders[0], shaders[1], shaders[2], shaders[3],
                                              shaders[4]);
        set = &preview.library_render_resources;
        ASSERT_NE(vesk_GetLayer(set->layer), nullptr);
        // A camera six units back and one up, looking along -z at the fountain.
        vesk_camera_t& camera = set->camera;
        camera.position = {0.0f, 1.0f, 6.0f};
        camera.up = {0.0f, 1.0f, 0.0f};
        camera.yaw = -1.5707963f;
        camera.pitch = 0.0f;
        camera.fov = 1.0471976f;
        vesk_CameraUpdateFront(&camera);
    }
    void TearDown() override {
        StopStage();
        vesk_vyr_FreeVyrelightRenderResources(&preview.library_render_resources);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    // The library of the two effects with `workers` library workers, its colour ramps, property rows
    // and white shape rows (whichever row an emitter names) on the GPU.
    void StartLibrary(uint32_t workers) {
        worker_count = workers;
        vyrCurrentContext->requested_worker_count = workers;
        if (workers) vyr_ResumeVyrelight();
        library = vyr_CreateLibrary();
        fountain = test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
        smoke = test_kit::Fountain(library, "Smoke", 1, 40.0f, 900.0f, 1.0f);
        vyr_effect_descriptor_s* puff = smoke->children.data[0];
        test_kit::SetGraph(puff, vyr_graph_base_width, 3.0f);
        test_kit::SetGraph(puff, vyr_graph_base_height, 3.0f);
        vyr__get_shared_emitter_properties(puff)->layer = 1;
        // The kit's emitters leave the over-time blend factor at 0 (additive); both are made alpha
        // blended, so the written alpha (the coverage the tone mapping lays over the background) is
        // the particles' opacity.
        for (vyr_effect_descriptor_s* effect : {fountain, smoke}) {
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect->children.data[0], vyr_emitter_graph_overtime_blendfactor), 1.0f);
        }
        vyr__update_all_library_graphs(library);

        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(set, library)) << gpu.log_text();
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        shape.format = vyr_image_format_rgba_raw;
        shape.width = shape.height = 2;
        shape.frame_count = 1;
        vesk_vyr_ShapeLoader("white", &shape, white, sizeof(white), set);
        ASSERT_EQ(vesk__vyr_upload_pending_shapes(set), 1u);
        vyr_gpu_image_data_s rows[8] = {};
        for (vyr_gpu_image_data_s& row : rows) {
            row.uv[2] = row.uv[3] = 1.0f;
            row.texture_index = ((vyr_render_image_s*)vyr_GetImagePointer(&shape))->index << 16;
            row.frame_count = 1.0f;
        }
        ASSERT_TRUE(vesk__vyr_upload_rows(context, &set->image_data, &set->image_data_index, rows, sizeof(rows), 48, "image data", "%zu"));
        ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, set, library));

        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 4000;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        preview.preview_stage = stage;
        preview.preview_visible = true;
        preview.frame_graph_sizes.preview_width = preview.frame_graph_sizes.preview_height = kSize;
    }
    void StopStage() {
        if (stage) vyr_FreeStage(stage);
        stage = nullptr;
        preview.preview_stage = nullptr;
        if (library) vyr_FreeLibrary(library);
        library = nullptr;
        if (worker_count) vyr_SuspendVyrelight();
        worker_count = 0;
        vyrCurrentContext->stages.free();
    }

    // Runs `effect` alone in the stage from a fixed seed for `ticks` updates.
    void Run(vyr_effect_descriptor_s* effect, uint32_t ticks) {
        vyr_ClearStage(stage, false);
        vyr_SetStageSeed(stage, 7);
        ASSERT_NE(vyr__add_effect_to_stage(stage, effect), VYR_INVALID_EFFECT_HANDLE);
        for (uint32_t tick = 0; tick < ticks; ++tick) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
    }

    // Feeds the stage's instances as the main loop does and draws them into a cleared target: the
    // pixels read back.
    std::vector<uint32_t> Draw() {
        FeedPreviewParticles(&preview, context);
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        EXPECT_EQ(test_kit::draw_set_layer(context, set, readback), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    }

    Preview preview = {};
    vyr_library_render_resources_s* set = nullptr;
    vesk_shader_handle shaders[RenderShader_Count] = {};
    vyr_image_data_s shape = {};
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* fountain = nullptr;
    vyr_effect_descriptor_s* smoke = nullptr;
    vyr_stage_s* stage = nullptr;
    uint32_t worker_count = 0;
};

// Pixels brighter than the clear colour.
size_t LitPixels(const std::vector<uint32_t>& pixels) {
    size_t lit = 0;
    for (uint32_t pixel : pixels) lit += (pixel & 0x00FFFFFFu) != 0 ? 1 : 0;
    return lit;
}

struct Frame {
    const char* name;
    bool smoke;
    uint32_t ticks;
    uint32_t layer; // the depth layer its instances are fed in
};
const Frame kFrames[] = {
    {"fountain_0500ms", false, 30, 0},
    {"fountain_1000ms", false, 60, 0},
    {"smoke_1000ms", true, 60, 1},
};

TEST_F(PreviewDrawing, SeededEffectsMatchTheirReferences) {
    StartLibrary(1);
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        Run(frame.smoke ? smoke : fountain, frame.ticks);
        const std::vector<uint32_t> pixels = Draw();
        for (uint32_t layer = 0; layer < kPreviewDepthLayers; ++layer) {
            if (layer == frame.layer) EXPECT_GT(preview.layer_instance_counts[layer], 0u) << "layer " << layer;
            else EXPECT_EQ(preview.layer_instance_counts[layer], 0u) << "layer " << layer;
        }
        EXPECT_GT(LitPixels(pixels), 20u) << "the particles are drawn";
        const std::string file = std::string(kReferenceFolder) + "preview_" + frame.name + ".ppm";
        const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kSize, kSize);
        ASSERT_FALSE(reference.empty()) << file;
        EXPECT_LE(test_kit::pixels_off(pixels, reference, kReferenceTolerance), kReferenceAllowance);
    }
}

// The stage's workers share out the particles' jobs; the picture does not depend on how many.
TEST_F(PreviewDrawing, OneAndFourWorkersDrawTheSameImage) {
    std::vector<std::vector<uint32_t>> images[2];
    const uint32_t workers[2] = {1, 4};
    for (uint32_t run = 0; run < 2; ++run) {
        StartLibrary(workers[run]);
        for (const Frame& frame : kFrames) {
            Run(frame.smoke ? smoke : fountain, frame.ticks);
            images[run].push_back(Draw());
        }
        StopStage();
    }
    for (size_t i = 0; i < images[0].size(); ++i) {
        EXPECT_GT(LitPixels(images[0][i]), 20u) << kFrames[i].name;
        EXPECT_TRUE(images[0][i] == images[1][i]) << kFrames[i].name << ": " << test_kit::pixels_off(images[0][i], images[1][i], 0)
                                                  << " pixels differ";
    }
}

} // namespace

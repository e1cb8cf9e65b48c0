// The pipeline configuration on lavapipe with the validation layer on: every template shader of the
// resource package makes a shader, every template is made and builds a pipeline in a pass drawing
// into a half-float target with depth (as the preview's passes do) and into an 8-bit one (as the GUI
// and the preset preview do), and the image and bloom computes build; without the package nothing
// is made and each missing piece gets its line; the package read into library memory that was
// released and made again is read anew.
#include <gtest/gtest.h>

#include <string>

#include "gui/imgui_backend.h"
#include "render/background_pass.h"
#include "render/pipelines.h"
#include "render/preview_render.h"
#include "preview/preview_camera.h"
#include "support/editor/render_set.h"
#include "support/vesk/layer_frame.h"

using namespace vyr_editor;

namespace {

class PreviewPipelinesOnGpu : public test_kit::RenderSetTest {
protected:
    void TearDown() override {
        ReleasePipelines(&pipelines);
        vesk_FreePipelineTemplate(gui);
        for (vesk_shader_handle shader : gui_shaders) {
            if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
        }
        CloseResourcePackage();
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        RenderSetTest::TearDown();
    }

    // A stand-in for the GUI backend's template: its shaders and vertex layout (position, UV,
    // colour), which the copies that swap the fragment shader read from.
    void MakeGuiTemplate() {
        gui_shaders[0] = vesk_CreateShaderFromBinary(gpu.device, "imgui_vert", vesk__imgui_vertex_spirv.words, vesk__imgui_vertex_spirv.bytes,
                                                     vesk_shader_type_vertex);
        gui_shaders[1] = vesk_CreateShaderFromBinary(gpu.device, "imgui_frag", vesk__imgui_fragment_spirv.words,
                                                     vesk__imgui_fragment_spirv.bytes, vesk_shader_type_fragment);
        gui = vesk_CreatePipelineTemplate(gpu.device, "pipeline_imgui");
        ASSERT_NE(gui, nullptr);
        vesk_SetPipelineEnableVertexInput(gui);
        vesk_AddVertexInputBindingDescription(gui, 0, 20, 0);
        vesk_AddVertexAttribute(gui, 0, 0, vesk_format_r32g32_sfloat, 0);
        vesk_AddVertexAttribute(gui, 0, 1, vesk_format_r32g32_sfloat, 8);
        vesk_AddVertexAttribute(gui, 0, 2, vesk_format_r8g8b8a8_unorm, 16);
        vesk_SetPipelineShaders(gui, gui_shaders[0], gui_shaders[1]);
    }

    PreviewPipelines pipelines = {};
    vesk_pipeline_template_t* gui = nullptr;
    vesk_shader_handle gui_shaders[2] = {};
};

// What one pass task builds: each template's pipeline for the pass, or null.
struct Built {
    PreviewPipelines* pipelines;
    vesk_pipeline_t* pipeline[PreviewPipeline_Count];
    bool ran;
};

void BuildEvery(vesk_command_list_t* list, void* user) {
    Built* built = (Built*)user;
    built->ran = true;
    for (uint32_t i = 0; i < PreviewPipeline_Count; ++i) built->pipeline[i] = vesk_GetPipeline(built->pipelines->templates[i], list);
}

TEST_F(PreviewPipelinesOnGpu, EveryTemplateBuildsAPipeline) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    MakeGuiTemplate();
    ASSERT_TRUE(ConfigurePreviewPipelines(&pipelines, gpu.device, gui)) << gpu.log_text();
    for (uint32_t i = 0; i < PipelineShader_Count; ++i) EXPECT_TRUE(vesk_IsValidHandle(pipelines.shaders[i])) << kPipelineShaderEntries[i].name;
    EXPECT_NE(vesk_GetCompute(pipelines.image_processor), nullptr);
    for (uint32_t i = 0; i < BloomShader_Count; ++i) EXPECT_NE(vesk_GetCompute(pipelines.bloom.computes[i]), nullptr);
    EXPECT_NE(pipelines.repeat_sampler_index, VESK_NO_BINDLESS_INDEX);

    struct Target {
        const char* name;
        uint32_t format;
        bool depth;
    };
    const Target targets[] = {{"half-float with depth", vesk_format_r16g16b16a16_sfloat, true}, {"8-bit", vesk_format_r8g8b8a8_unorm, false}};
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        Built built = {&pipelines, {}, false};
        vesk_BeginCommandGraph(context, "Pipelines", nullptr);
        vesk_image_resource_info_t colour_info = {target.format, 0, 16, 16, 1, 1};
        vesk_resource_node_t* colour = vesk_AddTransientImageResource("Target", &colour_info);
        vesk_FlagResourceAsEssential(colour);
        vesk_resource_node_t* depth = nullptr;
        if (target.depth) {
            vesk_image_resource_info_t depth_info = {VESK_DEVICE_DEPTH_FORMAT, 0, 16, 16, 1, 1};
            depth = vesk_AddTransientImageResource("Depth", &depth_info);
        }
        vesk_BeginRenderPass("Build Pipelines");
        vesk_ConnectOutput(colour);
        if (depth) vesk_ConnectOutput(depth);
        vesk_SetPassTask(BuildEvery, &built);
        vesk_EndPass();
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        ASSERT_TRUE(built.ran);
        for (uint32_t i = 0; i < PreviewPipeline_Count; ++i) EXPECT_NE(built.pipeline[i], nullptr) << kPreviewPipelineNames[i] << "\n" << gpu.log_text();
    }
}

// The particle shaders read from the package, then the post-processing pipelines made, with the
// particle library's memory (where the package is read into) released and made again between the
// two, as a benchmark's or a test's scene does: the package went with the released memory, so it is
// read anew rather than read or freed where it was. Every shader and template is made and builds its
// pipeline, and closing the package afterwards, also once its memory has gone again, is safe.
TEST_F(PreviewPipelinesOnGpu, PipelinesMadeAfterTheParticleShadersReadThePackageAnewInNewLibraryMemory) {
    vesk_shader_handle particle[RenderShader_Count] = {};
    LoadPackageShaders(particle);
    if (HasFatalFailure()) return;
    vyr__release_context_memory(false);
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    // Fill the new memory where the old package lay, as a scene's first allocations would (they go
    // with the memory).
    for (uint32_t i = 0; i < 64; ++i) {
        if (void* block = vyrAllocate(64u << 10)) memset(block, 0xA5, 64u << 10);
    }
    MakeGuiTemplate();
    ASSERT_TRUE(ConfigurePreviewPipelines(&pipelines, gpu.device, gui)) << gpu.log_text();
    for (uint32_t i = 0; i < PipelineShader_Count; ++i) EXPECT_TRUE(vesk_IsValidHandle(pipelines.shaders[i])) << kPipelineShaderEntries[i].name;
    Built built = {&pipelines, {}, false};
    vesk_BeginCommandGraph(context, "Pipelines", nullptr);
    vesk_image_resource_info_t colour_info = {vesk_format_r16g16b16a16_sfloat, 0, 16, 16, 1, 1};
    vesk_resource_node_t* colour = vesk_AddTransientImageResource("Target", &colour_info);
    vesk_FlagResourceAsEssential(colour);
    vesk_image_resource_info_t depth_info = {VESK_DEVICE_DEPTH_FORMAT, 0, 16, 16, 1, 1};
    vesk_resource_node_t* depth = vesk_AddTransientImageResource("Depth", &depth_info);
    vesk_BeginRenderPass("Build Pipelines");
    vesk_ConnectOutput(colour);
    vesk_ConnectOutput(depth);
    vesk_SetPassTask(BuildEvery, &built);
    vesk_EndPass();
    EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
    ASSERT_TRUE(built.ran);
    for (uint32_t i = 0; i < PreviewPipeline_Count; ++i) EXPECT_NE(built.pipeline[i], nullptr) << kPreviewPipelineNames[i];
    for (vesk_shader_handle shader : particle) vesk_FreeShader(shader);
    // The package was read into this memory: released with it, it is not freed again afterwards.
    vyr__release_context_memory(false);
    CloseResourcePackage();
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr); // for the fixture's end
}

// The ground-plane task of the test's pass.
struct GroundDraw {
    PreviewPipelines* pipelines;
    vesk_layer_t* layer;
    GroundPlanePush push;
};
void DrawGround(vesk_command_list_t* list, void* user) {
    GroundDraw* d = (GroundDraw*)user;
    DrawGroundPlane(list, d->pipelines->templates[PreviewPipeline_GroundPlane], d->layer, d->push);
}

TEST_F(PreviewPipelinesOnGpu, TheGroundPlaneDrawsItsGridBelowTheHorizonOnly) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    MakeGuiTemplate();
    ASSERT_TRUE(ConfigurePreviewPipelines(&pipelines, gpu.device, gui)) << gpu.log_text();
    ASSERT_NE(pipelines.floor_checker_index, VESK_NO_BINDLESS_INDEX);
    vesk_shader_handle shaders[RenderShader_Count] = {};
    LoadPackageShaders(shaders);
    MakeSet(shaders);
    constexpr uint32_t kW = 96, kH = 64;
    // The default camera, looking 10 degrees down: the horizon lies a third of the way down.
    vyr_preview_camera_settings_s settings = vyr__default_preview_camera_settings(1);
    settings.camera.pitch = -10.0f * 0.017453292f;
    vesk_camera_t camera = {};
    UpdateCamera(settings.camera, camera);
    const vyr_uniform_record_s record = PreviewUniformRecord(camera, PreviewView_Perspective, (float)kW, (float)kH);
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources.uniform_buffer);
    ASSERT_NE(uniform, nullptr);
    memcpy(vesk_GetUniformBufferData(uniform), &record, sizeof(record));
    vesk_layer_t* layer = vesk_GetLayer(resources.layer);
    ASSERT_NE(layer, nullptr);
    vesk_SetLayerViewPort(layer, 0, 0, kW, kH, (float)kW, (float)kH);
    const float background[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GroundPlaneInputs in = {1.0f, 50.0f, 150.0f, background, camera.position, 0.0f, pipelines.floor_checker_index,
                            pipelines.repeat_sampler_index, vesk_GetUniformBufferDescriptorIndex(uniform)};
    GroundDraw draw = {&pipelines, layer, GroundPlanePushOf(in)};
    EXPECT_FLOAT_EQ(draw.push.line_colour[1], 0.2f);
    EXPECT_FLOAT_EQ(draw.push.fade_end_again, 150.0f);

    test_kit::raw_image readback(gpu.device, kW, kH, test_kit::raw_image::host_readable);
    ASSERT_TRUE(readback.ok);
    vesk_BeginCommandGraph(context, "Ground", nullptr);
    vesk_resource_node_t* target = test_kit::add_transient_target(kW, kH, vesk_image_resource_transfer_source);
    vesk_SetResourceClearColor(target, background[0], background[1], background[2], 1.0f);
    vesk_image_resource_info_t depth_info = {VESK_DEVICE_DEPTH_FORMAT, 0, kW, kH, 1, 1};
    vesk_resource_node_t* depth = vesk_AddTransientImageResource("Depth", &depth_info);
    vesk_BeginRenderPass("Background Pass");
    vesk_ConnectOutput(target);
    vesk_ConnectOutput(depth);
    vesk_SetPassTask(DrawGround, &draw);
    vesk_EndPass();
    vesk_resource_node_t* host = vesk_ImportImageResource("Readback", &readback.image, nullptr);
    vesk_BeginTransferPass("Copy");
    vesk_ConnectInput(target);
    vesk_ConnectOutput(host);
    vesk_SetPassTask(test_kit::copy_target_to_readback, nullptr);
    vesk_EndPass();
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();

    // Above the horizon only the background; below it the grid's darker lines near the camera.
    const uint32_t clear = readback.pixel(0, 0);
    uint32_t sky_others = 0, floor_darker = 0;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t p = readback.pixel(x, y);
            if (y < kH / 4 && p != clear) ++sky_others;
            const uint32_t green = (p >> 8) & 0xFF, clear_green = (clear >> 8) & 0xFF;
            if (y > kH * 3 / 4 && green + 8 < clear_green) ++floor_darker;
        }
    }
    EXPECT_EQ(sky_others, 0u);
    EXPECT_GT(floor_darker, kW / 2) << "the grid's lines near the camera";
    for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
}

TEST_F(PreviewPipelinesOnGpu, WithoutThePackageEachMissingPieceIsSaid) {
    CloseResourcePackage();
    SetResourcePackagePath("no such folder/resources.pkg");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr));
    const std::string printed = testing::internal::GetCapturedStdout();
    for (uint32_t i = 0; i < PipelineShader_Count; ++i) {
        EXPECT_FALSE(vesk_IsValidHandle(pipelines.shaders[i]));
        EXPECT_NE(printed.find(std::string("The shader \"") + kPipelineShaderEntries[i].name + "\" of the resource package \"no such folder/resources.pkg\""),
                  std::string::npos)
            << printed;
    }
    EXPECT_NE(printed.find("The image compute of the shader \"compute.comp.spv\" could not be made"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to create the pipeline template \"ImGui Sprite Blend\""), std::string::npos) << printed;
    EXPECT_FALSE(vesk_IsValidHandle(pipelines.image_processor));
}

} // namespace

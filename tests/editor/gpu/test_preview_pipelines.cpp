// The pipeline configuration on lavapipe with the validation layer on: every template shader of the
// resource package makes a shader, every template is made and builds a pipeline in a pass drawing
// into a half-float target with depth (as the preview's passes do) and into an 8-bit one (as the GUI
// and the preset preview do), and the image and bloom computes build; without the package nothing
// is made and each missing piece gets its line.
#include <gtest/gtest.h>

#include <string>

#include "preview/pipelines.h"
#include "preview/preview.h"
#include "support/editor/render_set.h"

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

    // A stand-in for the GUI backend's template: a full-screen triangle.
    void MakeGuiTemplate() {
        gui_shaders[0] = LoadShaderFromPackage(gpu.device, "fullscreen.spv", vesk_shader_type_vertex);
        gui_shaders[1] = LoadShaderFromPackage(gpu.device, "composite_soft_particles_frag.spv", vesk_shader_type_fragment);
        gui = vesk_CreatePipelineTemplate(gpu.device, "pipeline_imgui");
        ASSERT_NE(gui, nullptr);
        vesk_SetPipelineDisableVertexInput(gui);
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

TEST_F(PreviewPipelinesOnGpu, WithoutThePackageEachMissingPieceIsSaid) {
    SetResourcePackagePath("no such folder/resources.pkg");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr));
    const std::string printed = testing::internal::GetCapturedStdout();
    for (uint32_t i = 0; i < PipelineShader_Count; ++i) {
        EXPECT_FALSE(vesk_IsValidHandle(pipelines.shaders[i]));
        EXPECT_NE(printed.find(std::string("The shader \"") + kPipelineShaderEntries[i].name + "\""), std::string::npos) << printed;
    }
    EXPECT_NE(printed.find("The image compute of the shader \"compute.comp.spv\" could not be made"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to create the pipeline template \"ImGui Sprite Blend\""), std::string::npos) << printed;
    EXPECT_FALSE(vesk_IsValidHandle(pipelines.image_processor));
}

} // namespace

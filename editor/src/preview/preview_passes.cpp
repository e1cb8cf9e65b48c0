// The passes that show the preview: the tone-mapping pass, which lays the HDR particles (written
// premultiplied) over the background in one full-screen triangle, and its pipeline.
#include "preview/preview_window.h"

#include <stdio.h>

#include "editor.h"

namespace vyr_editor {

// Draws the preview's final image from a pipeline and two shader handles kept in Preview.
// ConfigureTonemapPipeline must succeed before DrawTonemap has anything to draw with; while the
// template is null the draw returns without recording a command. Each draw starts from the default
// push constants, where a field not named is zero, then fills in the image indices, the sampler
// and the output size.
TonemapPushConstants DefaultTonemapPushConstants() {
    TonemapPushConstants push = {};
    push.exposure = push.white_point = push.contrast = push.saturation = 1.0f;
    push.vignette_radius = 0.65f;
    for (int i = 0; i < 3; ++i) push.gamma[i] = push.gain[i] = 1.0f;
    push.blur_centre[0] = push.blur_centre[1] = 0.5f;
    push.blur_falloff = push.blur_radius = 1.0f;
    push.blur_radius_falloff = 0.5f;
    return push;
}

// On false tonemap_pipeline is left as it was, and a shader that did load stays in its slot until
// ReleaseTonemapPipeline frees it. The slots are overwritten without being freed, so release
// before configuring again.
bool ConfigureTonemapPipeline(Preview* preview, vesk_device_t* device) {
    preview->tonemap_shaders[0] = LoadShaderFromPackage(device, "fullscreen.spv", vesk_shader_type_vertex);
    preview->tonemap_shaders[1] = LoadShaderFromPackage(device, "tonemap.spv", vesk_shader_type_fragment);
    if (!vesk_IsValidHandle(preview->tonemap_shaders[0]) || !vesk_IsValidHandle(preview->tonemap_shaders[1])) {
        printf("The tone-mapping shaders are missing from the resource package; the preview is not drawn.\n");
        return false;
    }
    vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(device, "Tonemap");
    if (!pipeline) return false;
    // DrawTonemap binds no vertex buffer, so the vertex shader has to make its three corners
    // itself.
    vesk_SetPipelineDisableVertexInput(pipeline);
    vesk_SetPipelineShaders(pipeline, preview->tonemap_shaders[0], preview->tonemap_shaders[1]);
    preview->tonemap_pipeline = pipeline;
    return true;
}

// Works after a configure that stopped halfway, and a second call does nothing, because each
// handle is tested before it is freed and cleared afterwards.
void ReleaseTonemapPipeline(Preview* preview) {
    if (preview->tonemap_pipeline) vesk_FreePipelineTemplate(preview->tonemap_pipeline);
    preview->tonemap_pipeline = nullptr;
    for (vesk_shader_handle& shader : preview->tonemap_shaders) {
        if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
        shader = {};
    }
}

void DrawBackground(vesk_command_list_t*, void*) {}

// `user` must be the Editor, not the Preview that DrawPreviewScene takes.
void DrawTonemap(vesk_command_list_t* list, void* user) {
    Editor* editor = (Editor*)user;
    Preview* preview = &editor->preview;
    vesk_pipeline_t* pipeline = preview->tonemap_pipeline ? vesk_GetPipeline(preview->tonemap_pipeline, list) : nullptr;
    if (!pipeline) return;
    TonemapPushConstants push = DefaultTonemapPushConstants();
    // The composite wins when the pass has it as an input; the preview tab's target is asked for
    // only without it.
    vesk_resource_node_t* source = vesk_GetPassInputResource(list, kCompositeTarget);
    if (!source) source = vesk_GetPassInputResource(list, kPreviewTabTarget);
    if (source) push.source_index = vesk_GetTransientSampledImageBindlessIndex(list, source, kSampledArrayBinding);
    if (vesk_resource_node_t* background = vesk_GetPassInputResource(list, kBackgroundTarget)) {
        push.background_index = vesk_GetTransientSampledImageBindlessIndex(list, background, kSampledArrayBinding);
        // Without a background input both the index and the flag stay 0, so the flag is what tells
        // that case from a real index 0.
        push.background_flag = 1;
    }
    push.sampler_index = preview->library_render_resources.sampler_index;
    if (vesk_resource_node_t* output = vesk_GetPassOutputResource(list, kTonemappedTarget)) {
        const uint32_t width = vesk_GetResourceWidth(output), height = vesk_GetResourceHeight(output);
        vesk_viewport_t viewport;
        vesk_cmd_ViewPort(list, *vesk_CreateViewport(&viewport, 0.0f, 0.0f, (float)width, (float)height, 0.0f, 1.0f));
        vesk_cmd_Scissor(list, vesk_rect_t{0, 0, width, height});
        // An output 1920 wide gives 1/1920, about 0.00052; a side of 0 counts as 1 so that nothing
        // divides by zero.
        push.inverse_size[0] = 1.0f / (float)(width ? width : 1);
        push.inverse_size[1] = 1.0f / (float)(height ? height : 1);
    }
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    vesk_cmd_Draw(list, 3, 1, 0, 0);
}

} // namespace vyr_editor

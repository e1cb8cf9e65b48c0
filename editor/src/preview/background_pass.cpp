// The preview's background pass. The pass's target is cleared by the frame graph to the background
// colour; the ground plane then draws its grid over it and writes the depth the particles test.
#include "preview/background_pass.h"

#include "editor.h"
#include "history/preview_instances.h"

namespace vyr_editor {

// Draws the preview's floor grid from the editor's state. DrawBackground, the pass's task, asks
// FloorOf for the floor, then gathers the menu's grid settings, the camera and the bindless
// indices into GroundPlaneInputs. GroundPlanePushOf packs these into push constants and
// DrawGroundPlane records the draw. When an input is missing or the floor is hidden, no command is
// recorded and the target keeps its clear colour.
GroundPlanePush GroundPlanePushOf(const GroundPlaneInputs& in) {
    GroundPlanePush push = {};
    push.grid_scale = in.grid_scale;
    push.fade_start = in.grid_fade_start;
    push.fade_end = in.grid_fade_end;
    push.one0 = 1.0f;
    for (int c = 0; c < 4; ++c) {
        push.background[c] = in.background ? in.background[c] : 0.0f;
        // Grid lines take half of each background component, alpha included: 0.2 gives 0.1, and an
        // alpha of 1 gives 0.5. A null background makes both colours zero.
        push.line_colour[c] = push.background[c] * 0.5f;
    }
    push.camera[0] = in.camera.x, push.camera[1] = in.camera.y, push.camera[2] = in.camera.z;
    push.one1 = 1.0f;
    push.floor_height = in.floor_height;
    push.fade_end_again = in.grid_fade_end;
    push.image_index = in.image_index;
    push.sampler_index = in.sampler_index;
    push.uniform_index = in.uniform_index;
    return push;
}

// Without an edited effect or its camera settings the floor lies at height 0 and is shown, so the
// grid stays as a reference.
FloorPlacement FloorOf(Editor* editor) {
    if (!EffectIsBeingEdited(&editor->selection)) return {0.0f, false};
    const vyr_preview_camera_settings_s* settings = GetPreviewCameraSettings(editor);
    if (!settings) return {0.0f, false};
    return {settings->camera.floor_height, settings->camera.hide_floor != 0};
}

void DrawGroundPlane(vesk_command_list_t* list, vesk_pipeline_template_t* ground, vesk_layer_t* layer, const GroundPlanePush& push) {
    vesk_pipeline_t* pipeline = ground ? vesk_GetPipeline(ground, list) : nullptr;
    // Checked before the first command, so the list never gets a push or draw without its
    // pipeline.
    if (!pipeline || !layer) return;
    const vesk_viewport_t v = vesk_GetLayerViewport(layer);
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_Clip(list, v.x, v.y, v.width, v.height, 0.0f, 1.0f);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    vesk_cmd_Draw(list, 6, 1, 0, 0);
}

void DrawBackground(vesk_command_list_t* list, void* user) {
    Editor* editor = (Editor*)user;
    if (!editor) return;
    const FloorPlacement floor = FloorOf(editor);
    if (floor.hidden) return;
    Preview* preview = &editor->preview;
    vyr_library_render_resources_s* resources = &preview->library_render_resources;
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources->uniform_buffer);
    // The sentinel index names no descriptor, so the checker must exist before its index goes into
    // the push.
    if (!uniform || preview->pipelines.floor_checker_index == VESK_NO_BINDLESS_INDEX) return;
    const MainMenu& menu = editor->main_menu;
    GroundPlaneInputs in = {};
    in.grid_scale = menu.grid_scale;
    in.grid_fade_start = menu.grid_fade_start;
    in.grid_fade_end = menu.grid_fade_end;
    in.background = preview->background_color;
    in.camera = preview->camera.position;
    in.floor_height = floor.height;
    in.image_index = preview->pipelines.floor_checker_index;
    in.sampler_index = preview->pipelines.repeat_sampler_index;
    in.uniform_index = vesk_GetUniformBufferDescriptorIndex(uniform);
    DrawGroundPlane(list, preview->pipelines.templates[PreviewPipeline_GroundPlane], vesk_GetLayer(resources->layer), GroundPlanePushOf(in));
}

} // namespace vyr_editor

// The preview's background pass. The pass's target is cleared by the frame graph to the background
// colour; the ground plane then draws its grid over it.
#include "render/background_pass.h"

#include "editor.h"
#include "history/preview_instances.h"
#include "export/sprite_export.h"

namespace vyr_editor {

GroundPlanePush GroundPlanePushOf(const GroundPlaneInputs& in) {
    GroundPlanePush push = {};
    push.grid_scale = in.grid_scale;
    push.fade_start = in.grid_fade_start;
    push.fade_end = in.grid_fade_end;
    push.one0 = 1.0f;
    for (int c = 0; c < 4; ++c) {
        push.background[c] = in.background ? in.background[c] : 0.0f;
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

constexpr uint32_t kSpriteSheetSeamless = 0x2u; // a sprite sheet's animation flag: its frames tile

FloorPlacement FloorFrom(bool sprite_sheet_tab, const vyr_preview_camera_settings_s* preview, const vyr_sprite_sheet_settings_s* sheet) {
    if (!preview) return {0.0f, false};
    if (sprite_sheet_tab && sheet) return {preview->camera.floor_height, (sheet->animation_flags & kSpriteSheetSeamless) || sheet->camera.hide_floor};
    return {preview->camera.floor_height, preview->camera.hide_floor != 0};
}

bool BackgroundForSpriteSheet(const Editor* editor) { return editor->preview.animation_visible && !editor->preview.preview_visible; }

FloorPlacement FloorOf(Editor* editor) {
    if (!EffectIsBeingEdited(&editor->selection)) return {0.0f, false};
    return FloorFrom(false, GetPreviewCameraSettings(editor), nullptr);
}

FloorPlacement SheetFloorOf(Editor* editor) {
    if (!EffectIsBeingEdited(&editor->selection)) return {0.0f, false};
    return FloorFrom(true, GetPreviewCameraSettings(editor), SpriteSheetSettingsOf(editor->selection.edited_effect));
}

void DrawGroundPlaneIn(vesk_command_list_t* list, vesk_pipeline_template_t* ground, const vesk_viewport_t& v, const GroundPlanePush& push) {
    vesk_pipeline_t* pipeline = ground ? vesk_GetPipeline(ground, list) : nullptr;
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_Clip(list, v.x, v.y, v.width, v.height, 0.0f, 1.0f);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    vesk_cmd_Draw(list, 6, 1, 0, 0);
}

void DrawGroundPlane(vesk_command_list_t* list, vesk_pipeline_template_t* ground, vesk_layer_t* layer, const GroundPlanePush& push) {
    if (layer) DrawGroundPlaneIn(list, ground, vesk_GetLayerViewport(layer), push);
}

// The ground plane's inputs but for the camera and uniform: the grid settings, the background
// colour, the floor and the checker; false when the uniform or checker is missing.
static bool ground_inputs(Editor* editor, const FloorPlacement& floor, GroundPlaneInputs* in) {
    Preview* preview = &editor->preview;
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview->library_render_resources.uniform_buffer);
    if (!uniform || preview->pipelines.floor_checker_index == VESK_NO_BINDLESS_INDEX) return false;
    const MainMenu& menu = editor->main_menu;
    *in = {};
    in->grid_scale = menu.grid_scale;
    in->grid_fade_start = menu.grid_fade_start;
    in->grid_fade_end = menu.grid_fade_end;
    in->background = preview->background_color;
    in->camera = preview->camera.position;
    in->floor_height = floor.height;
    in->image_index = preview->pipelines.floor_checker_index;
    in->sampler_index = preview->pipelines.repeat_sampler_index;
    in->uniform_index = vesk_GetUniformBufferDescriptorIndex(uniform);
    return true;
}

void DrawBackground(vesk_command_list_t* list, void* user) {
    Editor* editor = (Editor*)user;
    if (!editor) return;
    const FloorPlacement floor = FloorOf(editor);
    GroundPlaneInputs in;
    if (floor.hidden || !ground_inputs(editor, floor, &in)) return;
    Preview* preview = &editor->preview;
    vesk_pipeline_template_t* ground = preview->pipelines.templates[PreviewPipeline_GroundPlane];
    DrawGroundPlane(list, ground, vesk_GetLayer(preview->library_render_resources.layer), GroundPlanePushOf(in));
}

void DrawSheetBackground(vesk_command_list_t* list, void* user) {
    Editor* editor = (Editor*)user;
    if (!editor) return;
    const FloorPlacement floor = SheetFloorOf(editor);
    GroundPlaneInputs in;
    const MainFrameGraphSizes& sizes = editor->preview.frame_graph_sizes;
    if (floor.hidden || !sizes.sprite_sheet_width || !sizes.sprite_sheet_height || !ground_inputs(editor, floor, &in)) return;
    const SpriteExport& sprite_export = editor->sprite_export;
    vesk_uniform_buffer_t* sheet_uniform = vesk_GetUniformBuffer(sprite_export.sheet_uniform);
    if (!sheet_uniform) return;
    in.uniform_index = vesk_GetUniformBufferDescriptorIndex(sheet_uniform);
    in.camera = sprite_export.sheet_camera.position;
    const vesk_viewport_t frame = {0.0f, 0.0f, (float)sizes.sprite_sheet_width, (float)sizes.sprite_sheet_height, 0.0f, 1.0f};
    DrawGroundPlaneIn(list, editor->preview.pipelines.templates[PreviewPipeline_GroundPlane], frame, GroundPlanePushOf(in));
}

} // namespace vyr_editor

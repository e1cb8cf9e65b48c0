// The preview's background pass. The pass's target is cleared by the frame graph to the background
// colour; the ground plane then draws its grid over it.
#include "render/background_pass.h"

namespace vyr_editor {

// Prepares and records the draw of the ground plane's grid. The caller packs its settings into
// push constants here, asks FloorFrom for the height and visibility, then draws through a layer or
// with its own viewport. The draw functions don't know about the hidden flag, so the caller has to
// act on it.
GroundPlanePush GroundPlanePushOf(const GroundPlaneInputs& in) {
    GroundPlanePush push = {};
    push.grid_scale = in.grid_scale;
    push.fade_start = in.grid_fade_start;
    push.fade_end = in.grid_fade_end;
    push.one0 = 1.0f;
    for (int c = 0; c < 4; ++c) {
        // Without a background colour both colours become zero, alpha included.
        push.background[c] = in.background ? in.background[c] : 0.0f;
        // Alpha is halved too: a background of (0.2, 0.4, 0.6, 1.0) gives lines of (0.1, 0.2, 0.3,
        // 0.5).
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
    // The preview's own hide flag is ignored here, though its height still applies.
    if (sprite_sheet_tab && sheet) return {preview->camera.floor_height, (sheet->animation_flags & kSpriteSheetSeamless) || sheet->camera.hide_floor};
    return {preview->camera.floor_height, preview->camera.hide_floor != 0};
}

void DrawGroundPlaneIn(vesk_command_list_t* list, vesk_pipeline_template_t* ground, const vesk_viewport_t& v, const GroundPlanePush& push) {
    // The pipeline is fetched per command list, and without one nothing is recorded.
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

} // namespace vyr_editor

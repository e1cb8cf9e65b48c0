// The background passes' tasks with the editor's state: where the floor is in the preview and in
// the sprite-sheet tab, and the ground plane drawn under each camera by render/background_pass.h.
#include "preview/background_tasks.h"

#include "document/history.h"
#include "preview/preview_instances.h"
#include "export/sprite_export.h"
#include "library/main_menu.h"
#include "preview/preview.h"

namespace vyr_editor {

bool BackgroundForSpriteSheet(const Preview* preview) { return preview->animation_visible && !preview->preview_visible; }

FloorPlacement FloorOf(const Preview* preview, Selection* selection) {
    if (!EffectIsBeingEdited(selection)) return {0.0f, false};
    return FloorFrom(false, GetPreviewCameraSettings(preview, selection), nullptr);
}

FloorPlacement SheetFloorOf(const Preview* preview, Selection* selection) {
    if (!EffectIsBeingEdited(selection)) return {0.0f, false};
    return FloorFrom(true, GetPreviewCameraSettings(preview, selection), SpriteSheetSettingsOf(selection->edited_effect));
}

// The ground plane's inputs but for the camera and uniform: the grid settings, the background
// colour, the floor and the checker; false when the uniform or checker is missing.
static bool ground_inputs(const Preview* preview, const MainMenu& menu, const FloorPlacement& floor, GroundPlaneInputs* in) {
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview->render.library_render_resources.uniform_buffer);
    if (!uniform || preview->render.pipelines.floor_checker_index == VESK_NO_BINDLESS_INDEX) return false;
    *in = {};
    in->grid_scale = menu.grid_scale;
    in->grid_fade_start = menu.grid_fade_start;
    in->grid_fade_end = menu.grid_fade_end;
    in->background = preview->canvas.background_color;
    in->camera = preview->camera.position;
    in->floor_height = floor.height;
    in->image_index = preview->render.pipelines.floor_checker_index;
    in->sampler_index = preview->render.pipelines.repeat_sampler_index;
    in->uniform_index = vesk_GetUniformBufferDescriptorIndex(uniform);
    return true;
}

void DrawBackground(vesk_command_list_t* list, void* user) {
    const BackgroundTaskSource* source = (const BackgroundTaskSource*)user;
    if (!source || !source->preview) return;
    const Preview* preview = source->preview;
    const FloorPlacement floor = FloorOf(preview, source->selection);
    GroundPlaneInputs in;
    if (floor.hidden || !ground_inputs(preview, *source->menu, floor, &in)) return;
    vesk_pipeline_template_t* ground = preview->render.pipelines.templates[PreviewPipeline_GroundPlane];
    DrawGroundPlane(list, ground, vesk_GetLayer(preview->render.library_render_resources.layer), GroundPlanePushOf(in));
}

void DrawSheetBackground(vesk_command_list_t* list, void* user) {
    const BackgroundTaskSource* source = (const BackgroundTaskSource*)user;
    if (!source || !source->preview) return;
    const Preview* preview = source->preview;
    const FloorPlacement floor = SheetFloorOf(preview, source->selection);
    GroundPlaneInputs in;
    const MainFrameGraphSizes& sizes = preview->render.frame_graph_sizes;
    if (floor.hidden || !sizes.sprite_sheet_width || !sizes.sprite_sheet_height) return;
    if (!ground_inputs(preview, *source->menu, floor, &in)) return;
    const SpriteExport& sprite_export = *source->sprite_export;
    vesk_uniform_buffer_t* sheet_uniform = vesk_GetUniformBuffer(sprite_export.sheet_uniform);
    if (!sheet_uniform) return;
    in.uniform_index = vesk_GetUniformBufferDescriptorIndex(sheet_uniform);
    in.camera = sprite_export.sheet_camera.position;
    const vesk_viewport_t frame = {0.0f, 0.0f, (float)sizes.sprite_sheet_width, (float)sizes.sprite_sheet_height, 0.0f, 1.0f};
    DrawGroundPlaneIn(list, preview->render.pipelines.templates[PreviewPipeline_GroundPlane], frame, GroundPlanePushOf(in));
}

} // namespace vyr_editor

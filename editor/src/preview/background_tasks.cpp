// The background passes' tasks with the editor's state: where the floor is in the preview and in
// the sprite-sheet tab, and the ground plane drawn under each camera by render/background_pass.h.
#include "preview/background_tasks.h"

#include <string.h>

#include "document/history.h"
#include "preview/preview_instances.h"
#include "preview/preview.h"

namespace vyr_editor {

// Draws the ground plane for the preview and sprite-sheet passes, and decides whether the
// preview's background can be reused from an earlier frame. KeptPreviewBackground must run before
// the pass: it compares this frame's BackgroundLook with the kept one and, when they differ, names
// the image in the source's redrawn field, which DrawBackground reads later. The look and both
// tasks fill their inputs through ground_inputs, so an input added there reaches the comparison as
// well as the drawing.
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
static bool ground_inputs(const BackgroundTaskSource& source, const FloorPlacement& floor, GroundPlaneInputs* in) {
    const Preview* preview = source.preview;
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview->render.library_render_resources.uniform_buffer);
    // Returns before writing to the inputs, so a caller must not read them after false.
    if (!uniform || preview->render.pipelines.floor_checker_index == VESK_NO_BINDLESS_INDEX) return false;
    *in = {};
    in->grid_scale = source.grid_scale;
    in->grid_fade_start = source.grid_fade_start;
    in->grid_fade_end = source.grid_fade_end;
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
    // Noted ahead of the early return below, because with a hidden floor the cleared target is
    // already the whole background and must count as drawn too.
    if (source->redrawn) NoteKeptBackgroundDrawn(source->redrawn); // cleared, and the plane drawn below as its look says
    const Preview* preview = source->preview;
    const FloorPlacement floor = FloorOf(preview, source->selection);
    GroundPlaneInputs in;
    if (floor.hidden || !ground_inputs(*source, floor, &in)) return;
    vesk_pipeline_template_t* ground = preview->render.pipelines.templates[PreviewPipeline_GroundPlane];
    DrawGroundPlane(list, ground, vesk_GetLayer(preview->render.library_render_resources.layer), GroundPlanePushOf(in));
}

bool BackgroundLookOf(const BackgroundTaskSource& source, uint32_t width, uint32_t height, BackgroundLook* look) {
    // Zeroes the padding along with the fields, which setting the members one by one would not do.
    // After a false return, fields not yet reached read as zero.
    memset((void*)look, 0, sizeof(*look));
    const Preview* preview = source.preview;
    if (!preview) return false;
    const FloorPlacement floor = FloorOf(preview, source.selection);
    look->width = width;
    look->height = height;
    GroundPlaneInputs in;
    // Needed even when the floor is hidden, unlike in DrawBackground, so a missing uniform or
    // checker prevents keeping in both cases.
    if (!ground_inputs(source, floor, &in)) return false;
    // The colour the target is cleared to is the push's background too. The uniform's index is the
    // frame in flight's record, whose view and projection the look holds below.
    look->push = GroundPlanePushOf(in);
    // Left in, the index would make looks differ between frames in flight: 3 on one frame and 4 on
    // the next, with the same camera, would force a redraw of the same picture.
    look->push.uniform_index = 0;
    // Part of the look so that hiding or showing the floor changes it even when camera, grid and
    // colours stay the same.
    look->hidden = floor.hidden ? 1u : 0u;
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(preview->render.library_render_resources.uniform_buffer);
    const void* data = uniform ? vesk_GetUniformBufferData(uniform) : nullptr;
    vesk_layer_t* layer = vesk_GetLayer(preview->render.library_render_resources.layer);
    if (!data || !layer) return false;
    vyr_uniform_record_s record;
    // The uniform must already hold this frame's camera here, else the look would describe an
    // older view.
    memcpy(&record, data, sizeof(record));
    memcpy(look->view, &record.view, sizeof(look->view));
    memcpy(look->projection, &record.projection, sizeof(look->projection));
    look->viewport = vesk_GetLayerViewport(layer);
    return true;
}

vesk_image_t* KeptPreviewBackground(KeptBackground* kept, vesk_context_t* context, BackgroundTaskSource* source, uint32_t width,
                                   uint32_t height, bool* as_kept) {
    *as_kept = false;
    // Cleared each time, so a name left from an earlier frame cannot make DrawBackground mark the
    // kept image as drawn when the pass draws elsewhere.
    source->redrawn = nullptr;
    // A collapsed preview of 0 x 720 becomes 1 x 720, and the look and the image both get this
    // clamped size.
    width = width ? width : 1;
    height = height ? height : 1;
    BackgroundLook look;
    // The look comes first: when it fails, the kept image is not prepared, and the caller gets
    // null with nothing named for redrawing.
    if (!BackgroundLookOf(*source, width, height, &look) || !PrepareKeptBackground(kept, context, width, height)) return nullptr;
    *as_kept = KeepBackgroundFor(kept, look);
    if (!*as_kept) source->redrawn = kept;
    return KeptBackgroundImage(*kept);
}

void DrawSheetBackground(vesk_command_list_t* list, void* user) {
    const BackgroundTaskSource* source = (const BackgroundTaskSource*)user;
    if (!source || !source->preview) return;
    const Preview* preview = source->preview;
    const FloorPlacement floor = SheetFloorOf(preview, source->selection);
    GroundPlaneInputs in;
    const MainFrameGraphSizes& sizes = preview->render.frame_graph_sizes;
    // A zero width or height means there is no sheet frame to draw into.
    if (floor.hidden || !sizes.sprite_sheet_width || !sizes.sprite_sheet_height) return;
    if (!source->sheet_camera || !ground_inputs(*source, floor, &in)) return;
    vesk_uniform_buffer_t* sheet_uniform = vesk_GetUniformBuffer(source->sheet_uniform);
    if (!sheet_uniform) return;
    // The shared inputs carry the preview's uniform and camera. Both must be replaced before the
    // push is packed, or it would mix the two views.
    in.uniform_index = vesk_GetUniformBufferDescriptorIndex(sheet_uniform);
    in.camera = source->sheet_camera->position;
    // Covers the whole sheet frame instead of the layer's viewport: a 512 x 256 sheet gives 0, 0,
    // 512, 256 with depth 0 to 1.
    const vesk_viewport_t frame = {0.0f, 0.0f, (float)sizes.sprite_sheet_width, (float)sizes.sprite_sheet_height, 0.0f, 1.0f};
    DrawGroundPlaneIn(list, preview->render.pipelines.templates[PreviewPipeline_GroundPlane], frame, GroundPlanePushOf(in));
}

} // namespace vyr_editor

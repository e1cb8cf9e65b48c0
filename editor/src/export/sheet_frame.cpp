// The Export window's picture: each rendered frame the recorded frame the canvas shows is fed into
// the "Anim Billboard Layer" (placed and scaled as the sheet settings say) and drawn in the sheet
// tab's "Sprite Data Pass" with the library set's pipeline, shape rows and colour ramps, through a
// uniform of its own that holds the sheet camera; the interface shows the tone-mapped result through
// ImGuiSpriteSheetTargetCallback.
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <imgui.h>

#include "vesk/vesk_imgui.h"
#include "preview/background_tasks.h"
#include "render/pipelines.h"
#include "preview/preview.h"
#include "export/sheet_canvas.h"
#include "export/sprite_export.h"

namespace vyr_editor {

constexpr const char* kAnimLayerName = "Anim Billboard Layer";
constexpr const char* kSheetUniformName = "Sprite Sheet uniform";
constexpr uint32_t kAnimLayerCapacity = 10000; // instances the layer holds before it grows
// What the GUI pass reads for the canvas, the first found.
constexpr const char* kSheetShownTargets[] = {kSheetChainNames.tonemapped, kSheetChainNames.composite, "Sprite Sheet Tab Target"};

// The 64 bytes of layer push constants the recorded-billboard templates read: the world position
// the rows are played at (0 here: the rows come placed), then the library set's indexes.
struct SheetMaskPush {
    float position[3];
    uint32_t zero0;
    uint32_t color_ramp_index, image_data_index, particle_properties_index, sampler_index;
    uint32_t zero1, zero2;
    uint32_t uniform_index;
    uint32_t zero3[5];
};
static_assert(sizeof(SheetMaskPush) == 64 && offsetof(SheetMaskPush, color_ramp_index) == 16 && offsetof(SheetMaskPush, uniform_index) == 40,
              "the recorded billboards' push constants");

// One depth layer's rows drawn as their coverage (the alpha-billboard template): the magenta mask.
static uint32_t render_masked_instances(vyr_library_render_resources_s* set, vesk_pipeline_template_t* mask_template,
                                        const vyr_instance_s* rows, uint32_t count) {
    vesk_layer_t* layer = vesk_GetLayer(set->layer);
    if (!layer || !mask_template || !rows || count == 0) return vesk_draw_instances_copied;
    const vyr_push_constants_s indexes = vesk_vyr_PushConstants(set);
    SheetMaskPush push = {};
    push.color_ramp_index = indexes.color_ramp_index;
    push.image_data_index = indexes.image_data_index;
    push.particle_properties_index = indexes.particle_properties_index;
    push.sampler_index = indexes.sampler_index;
    push.uniform_index = indexes.uniform_index;
    vesk_StartInstanceDrawing(layer, mask_template);
    vesk_SetLayerPushConstants(layer, &push, sizeof(push));
    const uint32_t result = vesk_DrawInstanceBuffer(layer, rows, count);
    vesk_EndInstanceInstructions(layer);
    return result;
}

// Makes the layer and the uniform once; true when both are there.
static bool make_sheet_frame_set(SpriteExport* sprite_export, vesk_context_t* context, vesk_device_t* device) {
    if (!sprite_export->frame_set_tried && context && device) {
        sprite_export->frame_set_tried = true;
        sprite_export->anim_layer = vesk_CreateFIFInstanceLayer(context, kAnimLayerName, kInstanceBytes, kAnimLayerCapacity);
        if (vesk_layer_t* layer = vesk_GetLayer(sprite_export->anim_layer)) {
            vesk_AcquireInstanceLayerBufferIndex(device, layer);
        } else {
            printf("Unable to create the sprite-sheet instance layer.\n");
        }
        sprite_export->sheet_uniform = vesk_CreateUniformBuffer(context, kSheetUniformName, sizeof(vyr_uniform_record_s));
        if (!vesk_IsValidHandle(sprite_export->sheet_uniform)) printf("Unable to create the sprite-sheet uniform buffer.\n");
    }
    return vesk_GetLayer(sprite_export->anim_layer) && vesk_GetUniformBuffer(sprite_export->sheet_uniform);
}

vesk_layer_t* SheetFrameLayer(SpriteExport* sprite_export, const vyr_library_render_resources_s& library_set) {
    make_sheet_frame_set(sprite_export, library_set.context, library_set.device);
    return vesk_GetLayer(sprite_export->anim_layer);
}

void FeedSheetFrame(SpriteExport* sprite_export, Preview* preview, const Settings& settings) {
    vyr_library_render_resources_s* library_set = &preview->render.library_render_resources;
    sprite_export->frame_instances = 0;
    sprite_export->sheet_playback.drawn_slot = 0xFFFFFFFFu;
    sprite_export->sheet_ribbons.drawn_slot = 0xFFFFFFFFu;
    const bool shown = preview->animation_visible && sprite_export->sheet_drawn;
    sprite_export->magenta_mask = shown && SheetMagentaMaskWanted(sprite_export, preview, settings);
    sprite_export->sheet_drawn = false; // the window sets it again in the next interface frame
    if (!shown || !make_sheet_frame_set(sprite_export, library_set->context, library_set->device)) return;
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(ExportedEffect(sprite_export));
    if (!sheet) return;

    // The library set's pipeline and indexes as they are this frame, with the sheet's layer and uniform.
    vyr_library_render_resources_s* set = &sprite_export->frame_set;
    memcpy((void*)set, (const void*)library_set, sizeof(*set));
    set->layer = sprite_export->anim_layer;
    set->uniform_buffer = sprite_export->sheet_uniform;

    const uint32_t width = SheetFrameSide(sheet->frame_width), height = SheetFrameSide(sheet->frame_height);
    MainFrameGraphSizes& sizes = preview->render.frame_graph_sizes;
    sizes.sprite_sheet_width = width;
    sizes.sprite_sheet_height = height;
    // Alone, the sheet tab leaves the preview's images unseen: they take the frame's small size.
    if (BackgroundForSpriteSheet(preview)) sizes.preview_width = width, sizes.preview_height = height;

    vesk_layer_t* layer = vesk_GetLayer(sprite_export->anim_layer);
    vesk_ResetInstanceLayer(layer);
    vesk_SetLayerViewPort(layer, 0, 0, width, height, (float)width, (float)height);
    SheetCameraFromSettings(*sheet, &sprite_export->sheet_camera);
    const vyr_sprite_data_s& record = sprite_export->sheet_sprite_data;
    const uint32_t recorded = sprite_export->sheet_sprite_data_made ? record.compressed.frames.size : 0;
    sprite_export->shown_frame = SheetFrameAtTime(sheet->current_time, recorded);
    // The canvas shows what the export writes: the view framed to the recording, the framing kept
    // while the effect is being placed (the placing ray goes through the picture shown).
    if (!sprite_export->positioning) FrameSheetRecording(sprite_export, *sheet);
    WriteSheetUniform(set, sprite_export->sheet_camera, sheet->animation_view_mode, width, height,
                      (uint32_t)(sprite_export->shown_frame * kSheetFrameMs), sprite_export->sheet_framed ? &sprite_export->sheet_framing : nullptr);
    if (!recorded) return;
    const vyr_vec3_t position = {sheet->position_x, sheet->position_y, sheet->position_z};
    const float scale = sheet->scale > 0.0f && isfinite(sheet->scale) ? sheet->scale : 1.0f;
    PlayRecordRibbons(library_set->context, set, &sprite_export->sheet_ribbons, record, ExportedEffect(sprite_export), sprite_export->shown_frame,
                      position, scale, SheetViewEye(sprite_export->sheet_camera, sheet->animation_view_mode));
    // The mask draws each layer as its coverage through the CPU-fed rows below.
    if (!sprite_export->magenta_mask && PlaySheetFrameOnGPU(sprite_export, settings, record, sprite_export->shown_frame, position, scale))
        return;
    uint32_t counts[VYR_SPRITE_DATA_LAYERS];
    SheetFrameRows(record, sprite_export->shown_frame, position, scale, &sprite_export->frame_rows, counts);
    // With the mask on, every layer is drawn as its coverage; the tone mapping puts magenta behind it.
    vesk_pipeline_template_t* mask_template = sprite_export->magenta_mask ? preview->render.pipelines.templates[PreviewPipeline_AlphaBillboard] : nullptr;
    const vyr_instance_s* next = sprite_export->frame_rows.data();
    for (uint32_t l = 0; l < VYR_SPRITE_DATA_LAYERS; next += counts[l], l++) {
        if (!counts[l]) continue;
        const uint32_t result =
            mask_template ? render_masked_instances(set, mask_template, next, counts[l]) : vesk_vyr_RenderInstances(set, next, counts[l]);
        if (result != vesk_draw_instances_failed) sprite_export->frame_instances += counts[l];
    }
}

void ReleaseSheetFrame(SpriteExport* sprite_export) {
    if (vesk_IsValidHandle(sprite_export->anim_layer)) vesk_FreeLayer(sprite_export->anim_layer);
    if (vesk_IsValidHandle(sprite_export->sheet_uniform)) vesk_FreeUniformBuffer(sprite_export->sheet_uniform);
    sprite_export->anim_layer = {};
    sprite_export->sheet_uniform = {};
    memset((void*)&sprite_export->frame_set, 0, sizeof(sprite_export->frame_set));
    sprite_export->frame_set_tried = false;
    sprite_export->frame_rows.clear();
    sprite_export->frame_rows.shrink_to_fit();
    ReleaseSpritePlayback(&sprite_export->sheet_playback);
    ReleasePlaybackRibbons(&sprite_export->sheet_ribbons);
    ReleaseGpuSpriteBounds(&sprite_export->gpu_bounds);
}

void ImGuiSpriteSheetTargetCallback(const ImDrawList*, const ImDrawCmd* command) {
    vesk_imgui_callback_data_t* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    if (!data) return;
    SpriteExport* sprite_export = (SpriteExport*)data->user_data;
    for (const char* name : kSheetShownTargets) {
        if (vesk_resource_node_t* target = vesk_GetPassInputResource(data->list, name)) {
            sprite_export->frame_region.image_bindless_index =
                vesk_GetTransientSampledImageBindlessIndex(data->list, target, kSampledArrayBinding);
            break;
        }
    }
    *data->pipeline = nullptr; // the GUI's own pipeline
}

} // namespace vyr_editor

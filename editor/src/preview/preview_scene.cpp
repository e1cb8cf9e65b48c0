// The preview's particles for the main window's frame graph: this frame's instances queued into the
// library set's layer (the preview stage's, or a playback's), the set they are drawn with, and the
// Preview Pass's task drawing them, the GPU particles and the ribbons.
#include "preview/preview.h"

namespace vyr_editor {

const vyr_library_render_resources_s* PreviewLooks(const Preview& preview) {
    const bool import_plays = preview.preview_library && preview.preview_library == preview.render.import_set_library;
    return import_plays && preview.render.import_render_resources.context ? &preview.render.import_render_resources : &preview.render.library_render_resources;
}

void DrawPreviewScene(vesk_command_list_t* list, void* user) {
    Preview* preview = (Preview*)user;
    vesk_vyr_DrawParticleLayer(list, &preview->render.library_render_resources);
    const GPUParticles& gpu = preview->gpu_particles;
    if (preview->preview_visible && !preview->render.instance_source && gpu.drawn_slot < kGPUInstanceFrames)
        DrawGPUParticleInstances(list, &preview->render.library_render_resources, gpu.instances[gpu.drawn_slot], PreviewLooks(*preview));
    if (preview->preview_visible && preview->render.instance_source) {
        DrawPlaybackBillboards(list, &preview->render.library_render_resources, preview->sprite_playback);
        DrawPlaybackRibbons(list, &preview->render.library_render_resources, preview->playback_ribbons);
    }
    DrawRibbonBatch(list, &preview->render.ribbons, kPreviewRibbonBuffers);
}

// This frame's ribbon batch: the preview stage's live ribbons while the preview shows.
static void BatchPreviewRibbons(Preview* preview, vesk_context_t* context) {
    vyr_ribbon_renderer_s* renderer = &preview->render.ribbons;
    if (!preview->render.graph_lookups_tried) {
        preview->render.graph_lookups_tried = true;
        vesk_vyr_CreateGlobalBuffers(context, &preview->render.graph_lookups);
    }
    // While a library loads on the file thread (or a request is served) the table may be rebuilt:
    // it is not read until that is over, and the copies keep what they hold.
    if (!preview->render.hold_graph_lookups) vesk_vyr_PrepareGraphData(context, &preview->render.graph_lookups);
    if (!renderer->context) vesk_vyr_CreateRibbonRenderer(context, renderer, &preview->render.library_render_resources, &preview->render.graph_lookups);
    renderer->looks = PreviewLooks(*preview);
    vesk_vyr_BeginRibbons(renderer);
    if (!preview->preview_visible || preview->render.instance_source || !preview->preview_stage) return;
    if (vyr_HasRibbonsToDraw(preview->preview_stage)) vesk_vyr_AddRibbonStage(renderer, preview->preview_stage);
}

void FeedPreviewParticles(Preview* preview, vesk_context_t* context) {
    vyr_library_render_resources_s* resources = &preview->render.library_render_resources;
    preview->sprite_playback.drawn_slot = 0xFFFFFFFFu; // drawn only when played this frame
    preview->playback_ribbons.drawn_slot = 0xFFFFFFFFu;
    vesk_layer_t* layer = vesk_GetLayer(resources->layer);
    if (!layer) return;
    BatchPreviewRibbons(preview, context);
    vesk_ResetInstanceLayer(layer);
    MainFrameGraphSizes& sizes = preview->render.frame_graph_sizes;
    if (sizes.preview_width == 0 || sizes.preview_height == 0) {
        sizes.preview_width = vesk_ScreenWidth(context);
        sizes.preview_height = vesk_ScreenHeight(context);
    }
    const uint32_t width = sizes.preview_width ? sizes.preview_width : 1, height = sizes.preview_height ? sizes.preview_height : 1;
    vesk_SetLayerViewPort(layer, 0, 0, width, height, (float)width, (float)height);
    if (!preview->preview_visible) return;
    for (uint32_t& count : preview->render.layer_instance_counts) count = 0;
    if (preview->render.instance_source) {
        if (preview->render.ribbon_playback) preview->render.ribbon_playback(preview->render.ribbon_playback_user);
        if (preview->render.gpu_playback && preview->render.gpu_playback(preview->render.gpu_playback_user)) return;
        const void* instances = nullptr;
        uint32_t count = 0;
        preview->render.instance_source(preview->render.instance_source_user, &instances, &count);
        preview->render.layer_instance_counts[0] = count;
        vesk_vyr_RenderInstances(resources, instances, count);
        return;
    }
    if (!preview->preview_stage) return;
    // One instruction per depth layer, the lower layers first, so the later ones draw over them
    // with their own blending.
    for (uint32_t layer_index = 0; layer_index < kPreviewDepthLayers; ++layer_index) {
        const uint32_t count = vyr_GetInstanceCountByLayer(preview->preview_stage, layer_index);
        if (count == 0) continue;
        preview->render.layer_instance_counts[layer_index] = count;
        vesk_vyr_RenderInstances(resources, vyr_GetInstanceBufferByLayer(preview->preview_stage, layer_index), count, PreviewLooks(*preview));
    }
}

} // namespace vyr_editor

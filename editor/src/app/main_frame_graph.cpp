// The main window's frame graph for this frame: the editor's states gathered into the graph's key
// (render/frame_graph_plan.h), the graph taken from the renderer's cache or built, the GUI last
// into the swapchain. The drawing passes record nothing until the preview drawing joins them.
#include "render/frame_graph_plan.h"
#include "preview/preview.h"

#include <imgui.h>

#include "app/app.h"
#include "app/orchestrator_contexts.h"
#include "document/history.h"
#include "library/main_menu.h"
#include "preview/background_tasks.h"
#include "preview/preview_camera.h"
#include "viewport/preview_window.h"
#include "export/sprite_export.h"

namespace vyr_editor {

namespace {

vesk_pass_node_t* BeginGuiPass(void* user) {
    vesk_imgui_t* gui = (vesk_imgui_t*)user;
    return vesk_imgui_BeginPass(gui, gui->main_viewport);
}

} // namespace

vesk_frame_graph_t* MainFrameGraph(const FrameGraphContext& frame) {
    vesk_context_t* context = frame.app->context;
    Preview& preview = *frame.preview;
    MainFrameGraphState state = {};
    state.preview_tab = preview.preview_visible;
    state.sprite_sheet_tab = preview.animation_visible;
    state.sprite_data_tab = preview.playback_visible && preview.render.playback_manager;
    state.bloom = preview.render.bloom;
    state.preset_visible = frame.preview->preset_preview_shown;
    state.preview_ribbons = state.preview_tab && vesk_vyr_HasRibbonsToDraw(&preview.render.ribbons);
    state.preset_ribbons = state.preset_visible && vesk_vyr_HasRibbonsToDraw(&preview.render.preset_ribbons);
    // The edited effect's preview post-processing (the sprite sheet's chain reads its own below).
    const vyr_post_processing_t* settings = nullptr;
    if (const EmitterData* data = GetEmitterData(frame.history, frame.selection->edited_effect)) {
        settings = &data->preview_post_processing;
    }
    state.bloom_mips = BloomMipLevels(settings ? *settings : kDefaultPostProcessing);
    PreparePostProcessingPasses(&preview.render.post_passes, &preview.render.pipelines, preview.render.library_render_resources.sampler_index, settings, false);
    preview.render.post_passes.tonemap.widgets = &preview.render.widgets; // the preview's and the playback's tone mapping draw them
    state.gui_draw_data = vesk_imgui_HasGuiToDraw(&frame.app->imgui);
    state.emitter_edited = EmitterIsBeingEdited(frame.selection) || RibbonIsBeingEdited(frame.selection);

    MainFrameGraphSizes& sizes = preview.render.frame_graph_sizes;
    // A target of the canvas's own size is tone-mapped by the GUI pass straight into the window; a
    // smaller one (a texture scale above 1), or a window whose pixels are not the interface's units,
    // is tone-mapped into its own image the GUI stretches over the canvas.
    const ImVec2 pixels_per_unit = ImGui::GetIO().DisplayFramebufferScale;
    state.tone_map_in_gui = sizes.preview_width == (uint32_t)preview.canvas.preview_size[0] &&
                            sizes.preview_height == (uint32_t)preview.canvas.preview_size[1] && pixels_per_unit.x == 1.0f &&
                            pixels_per_unit.y == 1.0f;
    RibbonBatchBytes(&preview.render.ribbons, sizes.preview_ribbon_bytes);
    RibbonBatchBytes(&preview.render.preset_ribbons, sizes.preset_ribbon_bytes);
    MainFrameGraphInputs inputs = {};
    inputs.library_layer = vesk_GetLayer(preview.render.library_render_resources.layer);
    inputs.preset_layer = vesk_GetLayer(preview.render.preset_render_resources.layer);
    inputs.sizes = &sizes;
    inputs.begin_gui_pass = BeginGuiPass;
    inputs.gui_user = &frame.app->imgui;
    BackgroundTaskSource& background = preview.background_source;
    background = BackgroundTaskSource{};
    background.preview = &preview;
    background.selection = frame.selection;
    background.grid_scale = frame.main_menu->grid_scale;
    background.grid_fade_start = frame.main_menu->grid_fade_start;
    background.grid_fade_end = frame.main_menu->grid_fade_end;
    background.sheet_camera = &frame.sprite_export->sheet_camera;
    background.sheet_uniform = frame.sprite_export->sheet_uniform;
    inputs.task_user = &preview.background_source;
    inputs.background_task = DrawBackground;
    inputs.preview_task = DrawPreviewScene;
    inputs.preview_user = &preview;
    inputs.preview_ribbons = &preview.render.ribbons;
    inputs.bloom_user = &preview.render.post_passes.bloom;
    inputs.tonemap_user = &preview.render.post_passes.tonemap;
    inputs.background_color = preview.canvas.background_color;
    inputs.shape_task = DrawShapePreview;
    inputs.shape_user = &preview;
    inputs.preset_task = DrawPresetScene;
    inputs.preset_user = &preview;
    inputs.preset_ribbons = &preview.render.preset_ribbons;
    if (state.sprite_sheet_tab) {
        // The sheet's own bloom and tone mapping: the exported effect's sheet record, its own
        // images and passes, no viewport widgets.
        SpriteExport& sprite_export = *frame.sprite_export;
        const EmitterData* exported = GetEmitterData(frame.history, ExportedEffect(&sprite_export));
        const vyr_post_processing_t* sheet_settings = exported ? &exported->sheet_post_processing : nullptr;
        state.sheet_bloom_mips = BloomMipLevels(sheet_settings ? *sheet_settings : kDefaultPostProcessing);
        state.magenta_mask = sprite_export.magenta_mask;
        PreparePostProcessingPasses(&sprite_export.sheet_post_passes, &preview.render.pipelines, preview.render.library_render_resources.sampler_index,
                                    sheet_settings, sprite_export.magenta_mask);
        sprite_export.sheet_post_passes.bloom.names = &kSheetChainNames;
        sprite_export.sheet_post_passes.tonemap.names = &kSheetChainNames;
        sprite_export.sheet_post_passes.tonemap.widgets = nullptr;
        inputs.sheet_layer = SheetFrameLayer(&sprite_export, preview.render.library_render_resources);
        inputs.sheet_task = DrawSheetFrame;
        inputs.sheet_user = &sprite_export;
        inputs.sheet_background_task = DrawSheetBackground;
        inputs.sheet_bloom_user = &sprite_export.sheet_post_passes.bloom;
        inputs.sheet_tonemap_user = &sprite_export.sheet_post_passes.tonemap;
    }
    // The preview's background is kept from frame to frame while a tab that shows it is open.
    if (state.preview_tab || (state.sprite_data_tab && !state.sprite_sheet_tab)) {
        inputs.kept_background = KeptPreviewBackground(&preview.render.kept_background, context, &background, sizes.preview_width,
                                                       sizes.preview_height, &state.background_as_kept);
        state.kept_background = inputs.kept_background != nullptr;
    }
    return MainFrameGraphFor(context, state, inputs, nullptr);
}

} // namespace vyr_editor

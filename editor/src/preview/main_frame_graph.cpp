// The main window's frame graph for this frame: the editor's states gathered into the graph's key
// (preview/frame_graph_plan.h), the graph taken from the renderer's cache or built, the GUI last
// into the swapchain. The drawing passes record nothing until the preview drawing joins them.
#include "preview/frame_graph_plan.h"
#include "preview/preview.h"

#include "editor.h"

namespace vyr_editor {

namespace {

// `user` is the `gui_user` that MainFrameGraph sets to the editor's own GUI object, so the cast
// holds only while the two are changed together.
vesk_pass_node_t* BeginGuiPass(void* user) {
    vesk_imgui_t* gui = (vesk_imgui_t*)user;
    return vesk_imgui_BeginPass(gui, gui->main_viewport);
}

} // namespace

// Fills the library layer that MainFrameGraph later hands to the graph as `library_layer`. The
// reset comes before the visibility test, so a hidden preview does not keep the instances of an
// earlier frame.
void FeedPreviewParticles(Preview* preview, vesk_context_t* context) {
    vyr_library_render_resources_s* resources = &preview->library_render_resources;
    vesk_layer_t* layer = vesk_GetLayer(resources->layer);
    if (!layer) return;
    vesk_ResetInstanceLayer(layer);
    MainFrameGraphSizes& sizes = preview->frame_graph_sizes;
    // One missing side replaces both with the screen's: 0 by 600 does not keep its 600. The sizes
    // are written through the reference, so MainFrameGraph passes on the same values.
    if (sizes.preview_width == 0 || sizes.preview_height == 0) {
        sizes.preview_width = vesk_ScreenWidth(context);
        sizes.preview_height = vesk_ScreenHeight(context);
    }
    // A screen of size zero still gives a viewport of at least 1 by 1; the stored sizes keep their
    // zero.
    const uint32_t width = sizes.preview_width ? sizes.preview_width : 1, height = sizes.preview_height ? sizes.preview_height : 1;
    vesk_SetLayerViewPort(layer, 0, 0, width, height, (float)width, (float)height);
    if (!preview->preview_visible) return;
    const void* instances = nullptr;
    uint32_t count = 0;
    // An instance source takes precedence over the stage. With neither, the render call below
    // still runs, with null and a count of 0.
    if (preview->instance_source) {
        preview->instance_source(preview->instance_source_user, &instances, &count);
    } else if (preview->preview_stage) {
        count = vyr_GetInstanceCount(preview->preview_stage);
        instances = count ? vyr_GetInstanceBuffer(preview->preview_stage) : nullptr;
    }
    vesk_vyr_UpdateUniformBuffer(context, resources);
    vesk_vyr_RenderInstances(resources, instances, count);
}

vesk_frame_graph_t* MainFrameGraph(Editor* editor) {
    vesk_context_t* context = editor->app.context;
    Preview& preview = editor->preview;
    MainFrameGraphState state = {};
    state.preview_tab = preview.preview_visible;
    state.sprite_sheet_tab = preview.animation_visible;
    state.sprite_data_tab = preview.playback_visible && preview.playback_manager;
    state.bloom = preview.bloom;
    state.gui_draw_data = vesk_imgui_HasGuiToDraw(&editor->app.imgui);

    // The sizes and the user pointers handed over below belong to the editor, while `state` and
    // `inputs` end with this call.
    MainFrameGraphSizes& sizes = preview.frame_graph_sizes;
    MainFrameGraphInputs inputs = {};
    inputs.library_layer = vesk_GetLayer(preview.library_render_resources.layer);
    inputs.preset_layer = vesk_GetLayer(preview.preset_render_resources.layer);
    inputs.sizes = &sizes;
    inputs.begin_gui_pass = BeginGuiPass;
    inputs.gui_user = &editor->app.imgui;
    inputs.task_user = editor;
    inputs.preview_task = vesk_vyr_DrawParticleLayer;
    inputs.preview_user = &preview.library_render_resources;
    return MainFrameGraphFor(context, state, inputs, nullptr);
}

} // namespace vyr_editor

// The main window's frame graph. The preview's particle passes are not built yet: the graph clears
// the swapchain and draws the interface over it.
#include "preview/preview.h"

#include "editor.h"

namespace vyr_editor {

vesk_frame_graph_t* MainFrameGraph(Editor* editor) {
    vesk_context_t* context = editor->app.context;
    vesk_imgui_t* gui = &editor->app.imgui;
    // Whether there is interface to draw selects the cached graph: a graph cached without the
    // interface's passes would stay blank once the interface appears.
    uint32_t has_gui = vesk_imgui_HasGuiToDraw(gui) ? 1u : 0u;
    vesk_frame_graph_cache_key_t key;
    vesk_InitialiseCacheKey(&key, context, &has_gui, sizeof(has_gui));
    if (vesk_frame_graph_t* cached = vesk_GetCachedFrameGraph(context, &key)) return cached;
    vesk_BeginFrameGraph(context, "Vyrelight Editor", &key);
    vesk_ImportSwapchainResource();
    if (has_gui && vesk_imgui_BeginPass(gui, gui->main_viewport)) {
        vesk_ConnectSwapChainOutput();
    } else {
        vesk_BeginRenderPass("Editor Background");
        vesk_ConnectSwapChainOutput();
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    }
    vesk_EndPass();
    return vesk_EndFrameGraph();
}

} // namespace vyr_editor

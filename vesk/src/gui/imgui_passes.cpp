// The GUI in a frame graph: an upload pass that stages the whole draw data and copies it into two
// transient buffers, and a render pass that records the library's draw lists from them. Providers
// size the transients from the draw data at every execution, so a cached graph follows the GUI as
// it grows and shrinks. The library's 16-bit indices are widened to 32 bits on upload; each
// command's own vertex offset (set by the library past 65,536 vertices in one draw list) is added
// to its draw.

#include <string.h>

#include "gui/imgui_backend.h"

static uint64_t vertex_bytes(const ImDrawData* draw_data) { return (uint64_t)draw_data->TotalVtxCount * VESK_IMGUI_VERTEX_SIZE; }
static uint64_t index_bytes(const ImDrawData* draw_data) { return (uint64_t)draw_data->TotalIdxCount * VESK_IMGUI_INDEX_SIZE; }

//-------------------------------------------------------------------------------------------------
// Resources and passes
//-------------------------------------------------------------------------------------------------

// Providers: the draw data as it stands when the graph runs (a cached graph's included) sizes the
// transient buffers, so one graph serves a GUI that grows and shrinks. Draw data without geometry
// (between the library's new frame and its render) gives no buffer at all.
void vesk__imgui_get_vertex_buffer_size(vesk_context_t*, vesk_resource_node_t* resource) {
    auto* draw_data = (const ImDrawData*)vesk_GetResourceUserData(resource);
    vesk_SetResourceBufferSize(resource, vesk__imgui_has_geometry(draw_data) ? vertex_bytes(draw_data) : 0);
}

void vesk__imgui_get_index_buffer_size(vesk_context_t*, vesk_resource_node_t* resource) {
    auto* draw_data = (const ImDrawData*)vesk_GetResourceUserData(resource);
    vesk_SetResourceBufferSize(resource, vesk__imgui_has_geometry(draw_data) ? index_bytes(draw_data) : 0);
}

static vesk_resource_node_t* add_buffer(ImDrawData* draw_data, const char* name, uint32_t usage, uint64_t size,
                                        vesk_resource_provider_t provider) {
    if (!draw_data) return nullptr;
    vesk_buffer_resource_info_t info = {usage, size};
    vesk_resource_node_t* resource = vesk_AddTransientBufferResource(name, &info);
    if (!resource) return nullptr;
    vesk_SetResourceUserData(resource, draw_data);
    vesk_SetResourceBufferProvider(resource, provider);
    return resource;
}

vesk_resource_node_t* vesk_imgui_AddVertexResources(ImDrawData* draw_data, const char* name) {
    return add_buffer(draw_data, name, vesk_buffer_resource_vertex, draw_data ? vertex_bytes(draw_data) : 0,
                      vesk__imgui_get_vertex_buffer_size);
}

vesk_resource_node_t* vesk_imgui_AddIndexResources(ImDrawData* draw_data, const char* name) {
    return add_buffer(draw_data, name, vesk_buffer_resource_index, draw_data ? index_bytes(draw_data) : 0,
                      vesk__imgui_get_index_buffer_size);
}

vesk_pass_node_t* vesk_imgui_BeginPass(vesk_imgui_t* imgui, vesk_imgui_viewport_t* viewport) {
    if (!imgui || !viewport) return nullptr;
    vesk_imgui_UpdateTextures(imgui);
    ImDrawData* draw_data = vesk__imgui_draw_data(imgui);
    if (!vesk__imgui_has_geometry(draw_data)) return nullptr;
    vesk_resource_node_t* vertices = vesk_imgui_AddVertexResources(draw_data, VESK_IMGUI_VERTEX_BUFFER);
    vesk_resource_node_t* indices = vesk_imgui_AddIndexResources(draw_data, VESK_IMGUI_INDEX_BUFFER);
    if (!vertices || !indices) return nullptr;
    vesk_BeginTransferPass("Upload ImGui Viewport");
    vesk_ConnectOutput(vertices);
    vesk_ConnectOutput(indices);
    vesk_SetPassTask(vesk_imgui_UploadImGuiPass, viewport);
    vesk_EndPass();
    vesk_pass_node_t* pass = vesk_BeginRenderPass("Dear ImGui Viewport Pass");
    vesk_ConnectInput(vertices);
    vesk_ConnectInput(indices);
    vesk_SetPassTask(vesk_imgui_DrawImGuiViewportRenderPass, viewport);
    return pass;
}

//-------------------------------------------------------------------------------------------------
// Upload
//-------------------------------------------------------------------------------------------------

// Every draw list's vertices and (widened) indices, in draw-list order, back to back.
static void stage_draw_data(const ImDrawData* draw_data, ImDrawVert* vertices, uint32_t* indices) {
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* list = draw_data->CmdLists[n];
        memcpy(vertices, list->VtxBuffer.Data, (size_t)list->VtxBuffer.Size * sizeof(ImDrawVert));
        vertices += list->VtxBuffer.Size;
        for (int i = 0; i < list->IdxBuffer.Size; ++i) indices[i] = list->IdxBuffer.Data[i];
        indices += list->IdxBuffer.Size;
    }
}

static bool fits(vesk_buffer_t* buffer, uint64_t bytes) { return buffer && vesk_GetBufferSize(buffer) >= bytes; }

static void write_transform(vesk_imgui_viewport_t* viewport, const ImDrawData* draw_data) {
    float scale_x = draw_data->DisplaySize.x > 0.0f ? 2.0f / draw_data->DisplaySize.x : 0.0f;
    float scale_y = draw_data->DisplaySize.y > 0.0f ? 2.0f / draw_data->DisplaySize.y : 0.0f;
    float* transform = viewport->push_constants.transform;
    transform[0] = scale_x;
    transform[1] = scale_y;
    transform[2] = -1.0f - draw_data->DisplayPos.x * scale_x;
    transform[3] = -1.0f - draw_data->DisplayPos.y * scale_y;
}

void vesk_imgui_UploadImGuiPass(vesk_command_list_t* list, void* user_data) {
    auto* viewport = (vesk_imgui_viewport_t*)user_data;
    uint32_t slot = vesk_CurrentFIF(vesk_GetContext(list));
    if (viewport->vertex_staging[slot]) vesk_FreeBuffer(viewport->vertex_staging[slot]);
    if (viewport->index_staging[slot]) vesk_FreeBuffer(viewport->index_staging[slot]);
    viewport->vertex_staging[slot] = viewport->index_staging[slot] = nullptr;

    ImDrawData* draw_data = vesk__imgui_draw_data(viewport->backend);
    if (!vesk__imgui_has_geometry(draw_data)) return;
    uint64_t vertex_size = vertex_bytes(draw_data), index_size = index_bytes(draw_data);
    // The transients share their arena with the graph's others: a copy past their end (draw data
    // other than the one their providers measured) would overwrite those.
    vesk_buffer_t* vertex_target = vesk_GetPassOutputBuffer(list, VESK_IMGUI_VERTEX_BUFFER);
    vesk_buffer_t* index_target = vesk_GetPassOutputBuffer(list, VESK_IMGUI_INDEX_BUFFER);
    if (!fits(vertex_target, vertex_size) || !fits(index_target, index_size)) return;
    vesk_device_t* device = viewport->backend->device;
    vesk_buffer_t* vertex_staging = vesk_CreateStagingBuffer(device, vertex_size, nullptr);
    vesk_buffer_t* index_staging = vesk_CreateStagingBuffer(device, index_size, nullptr);
    viewport->vertex_staging[slot] = vertex_staging;
    viewport->index_staging[slot] = index_staging;
    if (!vertex_staging || !index_staging) return;
    write_transform(viewport, draw_data);
    stage_draw_data(draw_data, (ImDrawVert*)vesk_BufferData(vertex_staging), (uint32_t*)vesk_BufferData(index_staging));

    vesk_buffer_uploader_t vertex_upload = {}, index_upload = {};
    vesk_AddCopyCommand(&vertex_upload, vertex_staging, vertex_target, vertex_size);
    vesk_AddCopyCommand(&index_upload, index_staging, index_target, index_size);
    vesk_cmd_UploadBuffer(list, &vertex_upload);
    vesk_cmd_UploadBuffer(list, &index_upload);
}

//-------------------------------------------------------------------------------------------------
// Recording
//-------------------------------------------------------------------------------------------------

bool vesk_imgui_ClipToScissor(const float clip[4], float display_x, float display_y, float scale_x, float scale_y,
                              uint32_t screen_width, uint32_t screen_height, vesk_rect_t* scissor) {
    float min_x = (clip[0] - display_x) * scale_x, min_y = (clip[1] - display_y) * scale_y;
    float max_x = (clip[2] - display_x) * scale_x, max_y = (clip[3] - display_y) * scale_y;
    if (max_x > (float)screen_width) max_x = (float)screen_width;
    if (max_y > (float)screen_height) max_y = (float)screen_height;
    if (min_x < 0.0f) min_x = 0.0f;
    if (min_y < 0.0f) min_y = 0.0f;
    if (!(min_x < max_x) || !(min_y < max_y)) return false;
    scissor->x = (int32_t)min_x;
    scissor->y = (int32_t)min_y;
    scissor->width = (uint32_t)(max_x - (float)scissor->x);
    scissor->height = (uint32_t)(max_y - (float)scissor->y);
    return true;
}

// What the recording of one viewport keeps between commands.
struct recording_state {
    vesk_command_list_t* list;
    vesk_imgui_viewport_t* viewport;
    vesk_buffer_t* vertex;
    vesk_buffer_t* index;
    const ImDrawData* draw_data;
    vesk_extent_t screen;
    vesk_pipeline_t* pipeline;        // the current-pipeline variable callbacks may overwrite
    vesk_pipeline_t* bound;           // what the command buffer has bound now
};

static void bind_pipeline(recording_state* state, vesk_pipeline_t* pipeline) {
    if (!pipeline || pipeline == state->bound) return;
    vesk_cmd_BindPipeline(state->list, pipeline);
    state->bound = pipeline;
}

// The GUI's own state: buffers, viewport and pipeline. At the start, and again on the library's
// reset-render-state callback (after a callback of the application changed them).
static void set_up_render_state(recording_state* state) {
    vesk_cmd_BindVertexBuffer(state->list, 0, state->vertex);
    vesk_cmd_BindIndexBuffer(state->list, state->index);
    vesk_cmd_SetScreenSizedViewport(state->list, 0.0f, 1.0f);
    state->bound = nullptr;
    state->pipeline = vesk__imgui_pipeline(state->viewport->backend, state->list);
    bind_pipeline(state, state->pipeline);
}

static void run_callback(recording_state* state, const ImDrawList* draw_list, const ImDrawCmd* command) {
    if (command->UserCallback == ImDrawCallback_ResetRenderState) {
        set_up_render_state(state);
        return;
    }
    vesk_imgui_callback_data_t data = {command->UserCallbackData, state->list, &state->pipeline};
    auto* writable = const_cast<ImDrawCmd*>(command);
    void* own = writable->UserCallbackData;
    writable->UserCallbackData = &data;
    command->UserCallback(draw_list, command);
    writable->UserCallbackData = own;
    // A callback may have bound anything: the next draw binds its pipeline again.
    state->bound = nullptr;
}

static bool region_is_drawable(vesk_device_t* device, const vesk_atlas_region_t* region) {
    return region && vesk_IsBindlessIndexValid(device, region->image_bindless_index, vesk_bindless_binding_texture_arrays) &&
           vesk_IsBindlessIndexValid(device, region->sampler_bindless_index, vesk_bindless_binding_samplers);
}

// Binds the pipeline of a command: the GUI pipeline for the font atlas; for an application's image,
// whatever the current-pipeline variable holds (a callback may have put its own there), or the GUI
// pipeline while it holds nothing.
static void choose_pipeline(recording_state* state, const vesk_atlas_region_t* region) {
    vesk_imgui_t* imgui = state->viewport->backend;
    bool library_texture = imgui->font_texture && region == &imgui->font_texture->region;
    if (library_texture || !state->pipeline) {
        vesk_pipeline_t* gui = vesk__imgui_pipeline(imgui, state->list);
        if (gui != state->pipeline) state->pipeline = gui;
    }
    bind_pipeline(state, state->pipeline);
}

static void draw_command(recording_state* state, const ImDrawCmd* command, uint32_t global_index, uint32_t global_vertex) {
    auto* region = (const vesk_atlas_region_t*)command->TextureId;
    vesk_imgui_viewport_t* viewport = state->viewport;
    if (!region_is_drawable(viewport->backend->device, region)) return;
    vesk_rect_t scissor;
    const ImDrawData* draw_data = state->draw_data;
    if (!vesk_imgui_ClipToScissor(&command->ClipRect.x, draw_data->DisplayPos.x, draw_data->DisplayPos.y,
                                  draw_data->FramebufferScale.x, draw_data->FramebufferScale.y, state->screen.width,
                                  state->screen.height, &scissor)) {
        return;
    }
    choose_pipeline(state, region);
    if (!state->bound) return;
    viewport->push_constants.texture_index = region->image_bindless_index;
    viewport->push_constants.sampler_index = region->sampler_bindless_index;
    viewport->push_constants.image_layer = vesk_RegionLayerIndex(region);
    viewport->push_constants.padding = 0;
    vesk_cmd_SendPushConstants(state->list, &viewport->push_constants, sizeof(viewport->push_constants));
    vesk_cmd_Scissor(state->list, scissor);
    vesk_cmd_DrawIndexed(state->list, command->ElemCount, 1, command->IdxOffset + global_index,
                         (int32_t)(command->VtxOffset + global_vertex), 0);
}

void vesk_imgui_RecordViewport(vesk_command_list_t* list, vesk_imgui_viewport_t* viewport, vesk_buffer_t* vertex,
                               vesk_buffer_t* index) {
    if (!list || !viewport) return;
    ImDrawData* draw_data = vesk__imgui_draw_data(viewport->backend);
    if (!vesk__imgui_has_geometry(draw_data)) return;
    if (!fits(vertex, vertex_bytes(draw_data)) || !fits(index, index_bytes(draw_data))) return;
    recording_state state = {list, viewport, vertex, index, draw_data, vesk_GetRenderAreaExtent(list), nullptr, nullptr};
    set_up_render_state(&state);
    uint32_t global_index = 0, global_vertex = 0;
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* draw_list = draw_data->CmdLists[n];
        for (int c = 0; c < draw_list->CmdBuffer.Size; ++c) {
            const ImDrawCmd* command = &draw_list->CmdBuffer[c];
            if (command->UserCallback) {
                run_callback(&state, draw_list, command);
            } else {
                draw_command(&state, command, global_index, global_vertex);
            }
        }
        global_index += (uint32_t)draw_list->IdxBuffer.Size;
        global_vertex += (uint32_t)draw_list->VtxBuffer.Size;
    }
    vesk_cmd_Scissor(list, vesk_rect_t{0, 0, state.screen.width, state.screen.height});
}

void vesk_imgui_DrawImGuiViewportRenderPass(vesk_command_list_t* list, void* viewport) {
    vesk_imgui_RecordViewport(list, (vesk_imgui_viewport_t*)viewport, vesk_GetPassInputBuffer(list, VESK_IMGUI_VERTEX_BUFFER),
                              vesk_GetPassInputBuffer(list, VESK_IMGUI_INDEX_BUFFER));
}

//-------------------------------------------------------------------------------------------------
// A viewport as a frame of its own
//-------------------------------------------------------------------------------------------------

void vesk_imgui_RenderViewport(vesk_imgui_viewport_t* viewport) {
    if (!viewport || !viewport->backend) return;
    vesk_imgui_UpdateTextures(viewport->backend);
    vesk_context_t* context = viewport->context;
    // Whether there is a GUI selects the cached graph: a graph cached blank would otherwise stay
    // blank once the GUI appears (and one with GUI passes would draw stale data once it goes).
    uint32_t has_gui = vesk_imgui_HasGuiToDraw(viewport->backend) ? 1u : 0u;
    vesk_frame_graph_cache_key_t key;
    vesk_InitialiseCacheKey(&key, context, &has_gui, sizeof(has_gui));
    if (!vesk_BeginFrame(context)) return;
    vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
    if (!graph) {
        vesk_BeginFrameGraph(context, "ImGui Viewport", &key);
        vesk_ImportSwapchainResource();
        if (vesk_imgui_BeginPass(viewport->backend, viewport)) {
            vesk_ConnectSwapChainOutput();
        } else {
            vesk_BeginRenderPass("Blank Viewport");
            vesk_ConnectSwapChainOutput();
            vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
        }
        vesk_EndPass();
        graph = vesk_EndFrameGraph();
    }
    vesk_EndFrame(context, graph);
}

// The ribbon renderer: batch staging, the upload, compute and draw tasks, and the passes of a graph.
#include "render/ribbon_renderer.h"

#include <string.h>

#include <initializer_list>

#include "render/graph_lookups.h"

namespace vyr_editor {

namespace {

// Gathers the ribbons of several stages into one batch a frame and carries it through three graph
// passes: staged rows are copied to transient buffers, a compute shader expands them into vertices
// and indices, and those are drawn. vesk_vyr_BeginRibbons has to come first, since it picks the
// frame-in-flight slot and starts the batch; stages are then added, and the pass tasks only read
// the result. The renderer is the user data of tasks and size providers, so it must outlive the
// graph that holds them. Names, flags, sizes and providers all follow this enum's order and must
// change together.
enum RibbonBuffer : uint32_t { Ribbon_Segments, Ribbon_Instances, Ribbon_Emitters, Ribbon_Vertices, Ribbon_Indices };

// Indexed by RibbonBuffer: the two buffers that DrawRibbonBatch binds as vertex and index buffers
// carry the matching flag, the three row buffers none.
constexpr uint32_t kRibbonBufferFlags[5] = {0, 0, 0, vesk_buffer_resource_vertex, vesk_buffer_resource_index};

// This frame in flight, as the set's layer counts it.
uint32_t CurrentSlot(const vyr_ribbon_renderer_s* renderer) {
    vesk_layer_t* layer = renderer->resources ? vesk_GetLayer(renderer->resources->layer) : nullptr;
    // The remainder keeps the slot inside the staging arrays whatever the layer counts to; without
    // a set or a layer, slot 0 is used.
    return layer ? vesk_GetLayerFrameInFlight(layer) % kRibbonFramesInFlight : 0;
}

// Grows one staging buffer to `bytes` (a maximum below 2 counts as 1 byte); false when it cannot.
bool EnsureStaging(vesk_context_t* context, vesk_buffer_t** buffer, uint64_t bytes) {
    if (bytes < 2) bytes = 1;
    if (*buffer && vesk_BufferSize(*buffer) >= bytes) return true;
    // The old contents are not carried over. The caller grows its buffers before it begins a
    // batch, so no rows of the new batch are lost.
    if (*buffer) vesk_FreeBuffer(*buffer);
    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, vesk_buffer_type_transfer_only, vesk_memory_type_cpu_to_gpu);
    *buffer = vesk_CreateBuffer(vesk_GetContextDevice(context), bytes, &info);
    return *buffer != nullptr;
}

// Finds a buffer by name among the current pass's resources; `output` has to match the side on
// which the pass connected it, and a name not found gives null.
vesk_buffer_t* PassBuffer(vesk_command_list_t* list, const char* name, bool output) {
    vesk_resource_node_t* node = output ? vesk_GetPassOutputResource(list, name) : vesk_GetPassInputResource(list, name);
    return node ? vesk_GetResourceBuffer(node) : nullptr;
}

// The same lookup for shaders, which reach a buffer by its bindless index; a missing node gives
// VESK_NO_BINDLESS_INDEX.
uint32_t BufferIndex(vesk_command_list_t* list, const char* name, bool output) {
    vesk_resource_node_t* node = output ? vesk_GetPassOutputResource(list, name) : vesk_GetPassInputResource(list, name);
    return node ? vesk_GetTransientBufferBindlessIndex(list, node) : VESK_NO_BINDLESS_INDEX;
}

// The push constants of one dispatch: its block, then the set's indexes and timings.
RibbonPush PushOf(const vyr_ribbon_renderer_s* renderer, const vyr_ribbon_dispatch_s& dispatch) {
    RibbonPush push = {};
    if (const vyr_ribbon_dispatch_block_s* block = vyr_GetRibbonDispatchGlobals(&dispatch)) {
        static_assert(sizeof(vyr_ribbon_dispatch_block_s) == sizeof(RibbonPush), "the block is the push record's first bytes");
        // The 44 bytes are the camera (12) and the eight words up to segment_rebase (32).
        // emitter_row_base lies at byte 104, past the renderer's own words, so it is copied by
        // name and the words between stay zero until they are set.
        memcpy(&push, block, 44);
        push.emitter_row_base = block->emitter_row_base;
    }
    const vyr_library_render_resources_s* resources = renderer->resources;
    // Another set's looks replace only the images, the sampler and the colour ramps; the uniform
    // buffer and the timings still come from the renderer's own set.
    const vyr_library_render_resources_s* looks = renderer->looks ? renderer->looks : resources;
    push.uniform_index = vesk_GetUniformBufferDescriptorIndex(vesk_GetUniformBuffer(resources->uniform_buffer));
    push.image_data_index = looks->image_data_index;
    push.sampler_index = looks->sampler_index;
    push.color_ramp_index = looks->color_ramp_index;
    push.alpha = (float)resources->timer.lerp;
    push.elapsed_ms = (float)resources->timer.millisecs_passed;
    return push;
}

// Calls `step` for each dispatch of each stage in the batch, in the order the stages were added.
// The compute and draw passes both walk the batch through here, so they see the same dispatches
// with the same offsets, and each draw reads the indices its own dispatch wrote.
template <typename Step>
void ForEachDispatch(const vyr_ribbon_renderer_s* renderer, Step step) {
    for (uint32_t n = 0; n < renderer->batch.stage_count && n < kRibbonBatchStages; ++n) {
        vyr_ribbon_dispatch_s dispatch;
        // The record saved when the stage was added places its first dispatch in the batch, after
        // the stages before it.
        vyr_CreateRibbonBatchDispatch(&dispatch, &renderer->dispatch_records[n]);
        while (vyr_NextRibbonDispatch(renderer->stages[n], &dispatch)) step(dispatch);
    }
}

void SetBufferSize(vesk_resource_node_t* resource, uint32_t which) {
    const vyr_ribbon_renderer_s* renderer = (const vyr_ribbon_renderer_s*)vesk_GetResourceUserData(resource);
    uint64_t bytes[5] = {};
    if (renderer) RibbonBatchBytes(renderer, bytes);
    // An empty batch, or a node without a renderer, still asks for 4 bytes, so the graph is never
    // given a size of zero.
    vesk_SetResourceBufferSize(resource, bytes[which] ? bytes[which] : 4);
}

} // namespace

void vesk_vyr_CreateRibbonRenderer(vesk_context_t* context, vyr_ribbon_renderer_s* renderer, vyr_library_render_resources_s* resources,
                                   vyr_graph_lookup_buffers_s* lookups) {
    *renderer = {};
    // The rest stays zero: staging buffers are first made by vesk_vyr_BeginRibbons, and a null
    // `looks` makes PushOf use `resources`.
    renderer->context = context;
    renderer->resources = resources;
    renderer->lookups = lookups;
}

void vesk_vyr_FreeRibbonRenderer(vyr_ribbon_renderer_s* renderer) {
    for (uint32_t slot = 0; slot < kRibbonFramesInFlight; ++slot) {
        // Both slots are visited, whichever was staged last; a slot that was never used holds null
        // pointers and is skipped.
        for (vesk_buffer_t* buffer : {renderer->segment_staging[slot], renderer->ribbon_staging[slot], renderer->emitter_staging[slot]}) {
            if (buffer) vesk_FreeBuffer(buffer);
        }
    }
    *renderer = {};
}

void vesk_vyr_BeginRibbons(vyr_ribbon_renderer_s* renderer) {
    const uint32_t slot = CurrentSlot(renderer);
    renderer->slot = slot;
    // Cleared before the staging is tried, so that on failure batch.segments stays null, which is
    // what vesk_vyr_AddRibbonStage tests before it adds anything.
    renderer->batch = {};
    // Each buffer is asked for at the library's maximum, so it is replaced only when that maximum
    // outgrows it, not when the ribbon count changes from frame to frame.
    const bool staged = renderer->context && EnsureStaging(renderer->context, &renderer->segment_staging[slot], vyr_GetTotalSegmentBufferMaxSizeInBytes()) &&
                        EnsureStaging(renderer->context, &renderer->ribbon_staging[slot], vyr_GetTotalRibbonBufferMaxSizeInBytes()) &&
                        EnsureStaging(renderer->context, &renderer->emitter_staging[slot], vyr_GetTotalEmitterBufferMaxSizeInBytes());
    if (!staged) return; // an empty batch over no memory: nothing fits, nothing is drawn
    vesk_buffer_t* segments = renderer->segment_staging[slot];
    vesk_buffer_t* ribbons = renderer->ribbon_staging[slot];
    vesk_buffer_t* emitters = renderer->emitter_staging[slot];
    // The batch gets the buffers' real sizes as its limits; these can exceed the current maximum
    // when a buffer was made for an earlier, larger one.
    vyr_BeginRibbonBatch(&renderer->batch, vesk_BufferData(segments), vesk_BufferSize(segments), vesk_BufferData(ribbons), vesk_BufferSize(ribbons),
                         vesk_BufferData(emitters), vesk_BufferSize(emitters));
}

bool vesk_vyr_AddRibbonStage(vyr_ribbon_renderer_s* renderer, vyr_stage_s* stage) {
    // Taken before the add, so that the dispatch record and the stage pointer share one index,
    // which ForEachDispatch relies on.
    const uint32_t n = renderer->batch.stage_count;
    if (!stage || n >= kRibbonBatchStages || !renderer->batch.segments) return false;
    if (!vyr_AddStageToRibbonBatch(&renderer->batch, stage, &renderer->dispatch_records[n])) return false;
    // Only the pointer is kept, and the compute and draw tasks read the stage through it, so the
    // stage must live until this frame's passes have been recorded.
    renderer->stages[n] = stage;
    return true;
}

// Decided by indices rather than by ribbons, because a ribbon of one segment has 12 * (1 - 1) = 0
// indices and nothing to show.
bool vesk_vyr_HasRibbonsToDraw(const vyr_ribbon_renderer_s* renderer) { return renderer && renderer->batch.index_count != 0; }

void RibbonBatchBytes(const vyr_ribbon_renderer_s* renderer, uint64_t bytes[5]) {
    vyr_ribbon_batch_sizes_s sizes = {};
    vyr_GetRibbonBatchSizes(&sizes, &renderer->batch, 0);
    // The order must stay that of RibbonBuffer, since callers pick their entry by that enum.
    const uint64_t values[5] = {sizes.segment_bytes, sizes.ribbon_bytes, sizes.emitter_bytes, sizes.vertex_bytes, sizes.index_bytes};
    memcpy(bytes, values, sizeof(values));
}

void UploadRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names) {
    uint64_t bytes[5] = {};
    RibbonBatchBytes(renderer, bytes);
    // The slot saved at Begin is used rather than asked for again, so the copy reads the buffers
    // this batch was written to.
    const uint32_t slot = renderer->slot;
    vesk_buffer_t* staging[3] = {renderer->segment_staging[slot], renderer->ribbon_staging[slot], renderer->emitter_staging[slot]};
    // Only the first three buffers are copied; the vertices and indices have no staging because
    // the compute pass writes them.
    for (uint32_t i = Ribbon_Segments; i <= Ribbon_Emitters; ++i) {
        vesk_buffer_t* target = PassBuffer(list, names.names[i], true);
        if (!target || !staging[i] || bytes[i] == 0) continue;
        uint64_t size = bytes[i];
        // Cut to the smaller of the two buffers so the copy runs past neither: 4800 bytes into a
        // target of 4096 copies 4096.
        if (size > vesk_BufferSize(staging[i])) size = vesk_BufferSize(staging[i]);
        if (size > vesk_BufferSize(target)) size = vesk_BufferSize(target);
        vesk_cmd_CopyBuffer(list, staging[i], target, size);
    }
}

void ComputeRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names) {
    if (!vesk_vyr_HasRibbonsToDraw(renderer)) return;
    vesk_compute_t* compute = vesk_GetCompute(renderer->resources->ribbon_compute);
    if (!compute) return;
    const uint32_t emitter = BufferIndex(list, names.names[Ribbon_Emitters], false);
    const uint32_t segments = BufferIndex(list, names.names[Ribbon_Segments], false);
    const uint32_t ribbons = BufferIndex(list, names.names[Ribbon_Instances], false);
    const uint32_t vertices = BufferIndex(list, names.names[Ribbon_Vertices], true);
    const uint32_t indices = BufferIndex(list, names.names[Ribbon_Indices], true);
    // Tested before the pipeline is bound, so a missing buffer leaves the command list as it was.
    if (segments == VESK_NO_BINDLESS_INDEX || ribbons == VESK_NO_BINDLESS_INDEX || vertices == VESK_NO_BINDLESS_INDEX ||
        indices == VESK_NO_BINDLESS_INDEX) {
        return;
    }
    vesk_cmd_BindComputePipeline(list, compute);
    ForEachDispatch(renderer, [&](const vyr_ribbon_dispatch_s& dispatch) {
        // Built anew for each dispatch because the block's counts and offsets differ, while the
        // buffer indexes below are the same for the whole batch.
        RibbonPush push = PushOf(renderer, dispatch);
        push.emitter_buffer = emitter;
        push.lookup_buffer = RibbonLookupIndex(renderer);
        push.ribbon_buffer = ribbons;
        push.segment_buffer = segments;
        push.vertex_buffer = vertices;
        push.index_buffer = indices;
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        // Groups hold 1024 invocations: a segment_count of 1000 gives 1 group, 2500 gives 3, and
        // exactly 1024 gives 2, the second wholly past the count.
        vesk_cmd_DispatchCompute(list, RibbonWorkGroups(dispatch.segment_count), 1, 1);
    });
}

void SetRibbonViewport(vesk_command_list_t* list, const vyr_library_render_resources_s* resources) {
    vesk_layer_t* layer = resources ? vesk_GetLayer(resources->layer) : nullptr;
    const vesk_viewport_t viewport = layer ? vesk_GetLayerViewport(layer) : vesk_viewport_t{};
    // A missing layer leaves the viewport zeroed and so takes the other branch; the layer is
    // therefore never null where its scissor is read.
    if (viewport.width > 0.0f && viewport.height > 0.0f) {
        vesk_cmd_ViewPort(list, viewport);
        vesk_cmd_Scissor(list, vesk_GetLayerScissor(layer));
    } else {
        vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    }
}

uint32_t RibbonLookupIndex(const vyr_ribbon_renderer_s* renderer) {
    const uint32_t index = vesk_vyr_GraphLookupIndex(renderer->lookups, renderer->slot);
    // The value 0xFFFFFFFF stands for no index, and 0 is sent in its place.
    return index == 0xFFFFFFFFu ? 0u : index;
}

void DrawRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names) {
    if (!vesk_vyr_HasRibbonsToDraw(renderer)) return;
    vesk_buffer_t* vertices = PassBuffer(list, names.names[Ribbon_Vertices], false);
    vesk_buffer_t* indices = PassBuffer(list, names.names[Ribbon_Indices], false);
    vesk_pipeline_t* pipeline = vesk_GetPipeline(renderer->resources->ribbon_pipeline, list);
    // All three are needed for a draw, and the test comes before anything is bound, so a frame
    // without them records nothing here.
    if (!vertices || !indices || !pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    SetRibbonViewport(list, renderer->resources);
    vesk_cmd_BindVertexBuffer(list, 0, vertices);
    vesk_cmd_BindIndexBuffer(list, indices);
    ForEachDispatch(renderer, [&](const vyr_ribbon_dispatch_s& dispatch) {
        // Leaves only this call of the lambda; the batch's later dispatches are still drawn.
        if (dispatch.index_count == 0) return;
        // The buffer indexes set in ComputeRibbonBatch stay zero here, since the draw takes its
        // vertices and indices from the bound buffers.
        RibbonPush push = PushOf(renderer, dispatch);
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        // The dispatch starts at its own index_offset in the shared index buffer. The vertex
        // offset stays 0 because the indices already count from the dispatch's vertex_offset, and
        // adding it here would apply it twice.
        vesk_cmd_DrawIndexed(list, dispatch.index_count, 1, push.index_offset, 0, 0);
    });
}

// Like the two tasks below, casts the user data back to the renderer given to vesk_SetPassTask.
// The batch is read when the pass runs, not when the graph is built.
void vesk_vyr_UploadRibbonData(vesk_command_list_t* list, void* renderer) {
    UploadRibbonBatch(list, (const vyr_ribbon_renderer_s*)renderer, kRibbonBufferNames);
}
void vesk_vyr_RibbonComputeFunction(vesk_command_list_t* list, void* renderer) {
    ComputeRibbonBatch(list, (const vyr_ribbon_renderer_s*)renderer, kRibbonBufferNames);
}
void vesk_vyr_RenderRibbons(vesk_command_list_t* list, void* renderer) {
    DrawRibbonBatch(list, (const vyr_ribbon_renderer_s*)renderer, kRibbonBufferNames);
}

// One provider per buffer, because the callback receives only the node and the node's user data is
// the same renderer for all five.
void vesk__vyr_ribbon_segment_size(vesk_context_t*, vesk_resource_node_t* resource) { SetBufferSize(resource, Ribbon_Segments); }
void vesk__vyr_ribbon_instance_size(vesk_context_t*, vesk_resource_node_t* resource) { SetBufferSize(resource, Ribbon_Instances); }
void vesk__vyr_ribbon_emitter_size(vesk_context_t*, vesk_resource_node_t* resource) { SetBufferSize(resource, Ribbon_Emitters); }
void vesk__vyr_ribbon_vertex_size(vesk_context_t*, vesk_resource_node_t* resource) { SetBufferSize(resource, Ribbon_Vertices); }
void vesk__vyr_ribbon_index_size(vesk_context_t*, vesk_resource_node_t* resource) { SetBufferSize(resource, Ribbon_Indices); }

void vesk_vyr_AddRibbonsToFrameGraph(vyr_ribbon_renderer_s* renderer, vesk_resource_node_t* output) {
    constexpr vesk_resource_provider_t kProviders[5] = {vesk__vyr_ribbon_segment_size, vesk__vyr_ribbon_instance_size,
                                                        vesk__vyr_ribbon_emitter_size, vesk__vyr_ribbon_vertex_size,
                                                        vesk__vyr_ribbon_index_size};
    uint64_t bytes[5] = {};
    RibbonBatchBytes(renderer, bytes);
    vesk_resource_node_t* nodes[5] = {};
    for (uint32_t i = 0; i < 5; ++i) {
        // The size is only a starting value; the provider set below works it out again from the
        // batch of the moment.
        vesk_buffer_resource_info_t info = {kRibbonBufferFlags[i], bytes[i] ? bytes[i] : 4};
        nodes[i] = vesk_AddTransientBufferResource(kRibbonBufferNames.names[i], &info);
        // Leaves before any pass has been begun, so a failed buffer never results in a partial
        // chain of passes.
        if (!nodes[i]) return;
        vesk_SetResourceUserData(nodes[i], renderer);
        vesk_SetResourceBufferProvider(nodes[i], kProviders[i]);
    }
    // The passes are added whether or not the batch is empty, as their tasks do nothing without
    // data; the graph then also fits a later frame that has ribbons.
    vesk_BeginTransferPass("Transfer Ribbon Data");
    for (uint32_t i = Ribbon_Segments; i <= Ribbon_Emitters; ++i) vesk_ConnectOutput(nodes[i]);
    vesk_SetPassTask(vesk_vyr_UploadRibbonData, renderer);
    vesk_EndPass();
    vesk_BeginComputePass("Compute Ribbons");
    // Connecting the nodes the transfer pass wrote as inputs links the two passes; the vertex and
    // index nodes link compute to draw in the same way.
    for (uint32_t i = Ribbon_Segments; i <= Ribbon_Emitters; ++i) vesk_ConnectInput(nodes[i]);
    vesk_ConnectOutput(nodes[Ribbon_Vertices]), vesk_ConnectOutput(nodes[Ribbon_Indices]);
    vesk_SetPassTask(vesk_vyr_RibbonComputeFunction, renderer);
    vesk_EndPass();
    vesk_BeginRenderPass("Draw Ribbons Pass");
    vesk_ConnectInput(nodes[Ribbon_Vertices]), vesk_ConnectInput(nodes[Ribbon_Indices]);
    if (output) vesk_ConnectOutput(output);
    else vesk_ConnectSwapChainOutput();
    vesk_SetPassTask(vesk_vyr_RenderRibbons, renderer);
    vesk_EndPass();
}

} // namespace vyr_editor

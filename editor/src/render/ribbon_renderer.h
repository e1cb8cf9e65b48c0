// The ribbon renderer: the ribbons of up to 16 stages gathered into one batch a frame, staged in
// host-visible buffers per frame in flight, turned into triangles by the ribbon compute shader and
// drawn with the set's ribbon pipeline. The editor has one for the preview (its passes are built by
// the main frame graph under the preview's own names) and the same passes serve any other graph
// through `vesk_vyr_AddRibbonsToFrameGraph`.
//
// Main thread only. A batch is overwritten by the next Begin, so its passes run in the frame it was
// built in; its buffers are transients sized by providers, so a cached graph stays valid while the
// ribbon counts change.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "render/render_resources.h"

namespace vyr_editor {

constexpr uint32_t kRibbonBatchStages = 16;   // stages one batch holds
constexpr uint32_t kRibbonFramesInFlight = 2; // staging buffers per kind
constexpr uint32_t kRibbonGroupSize = 1024;   // invocations of one ribbon compute work group

// The GPU copies of the particle library's graph-lookup table (render/graph_lookups.h); the ribbon
// compute is given the staged frame in flight's index (0 when the renderer has none).
struct vyr_graph_lookup_buffers_s;

// The 108 bytes of ribbon push constants: the library's dispatch block, then the renderer's words.
struct RibbonPush {
    float camera[3];
    uint32_t zero, segment_count, one, index_offset, vertex_offset, ribbon_span, ribbon_offset, segment_rebase;
    uint32_t uniform_index, emitter_buffer, lookup_buffer, ribbon_buffer, segment_buffer, vertex_buffer, index_buffer;
    uint32_t image_data_index, sampler_index, spare80, color_ramp_index;
    float alpha, elapsed_ms;
    uint32_t spare96, spare100, emitter_row_base;
};
static_assert(sizeof(RibbonPush) == 108, "the ribbon push constants");

// One batch of ribbons and what draws it.
struct vyr_ribbon_renderer_s {
    vesk_context_t* context;
    vyr_library_render_resources_s* resources;       // pipeline, layer, uniform buffer, timer and indexes
    const vyr_library_render_resources_s* looks;     // colour ramps, shapes and sampler when another set's (null: resources)
    vyr_graph_lookup_buffers_s* lookups;
    vesk_buffer_t* segment_staging[kRibbonFramesInFlight]; // 16-byte path segments
    vesk_buffer_t* ribbon_staging[kRibbonFramesInFlight];  // 48-byte ribbon rows
    vesk_buffer_t* emitter_staging[kRibbonFramesInFlight]; // 416-byte ribbon-emitter rows
    vyr_ribbon_batch_s batch;
    vyr_stage_s* stages[kRibbonBatchStages];         // added this frame, in order
    vyr_ribbon_batch_totals_s dispatch_records[kRibbonBatchStages]; // where each stage starts in the batch
    uint32_t slot;                                   // the frame in flight the batch was staged for
};

// The names of a ribbon pass chain's five buffers (segment, instance, emitter, vertex, index).
struct RibbonBufferNames {
    const char* names[5];
};
// The names `vesk_vyr_AddRibbonsToFrameGraph` gives them.
constexpr RibbonBufferNames kRibbonBufferNames = {
    {"Ribbon Segment Buffer", "Ribbon Instance Buffer", "Emitter Buffer", "Ribbon Vertex Buffer", "Ribbon Index Buffer"}};

// Zeroes the renderer and keeps the three pointers.
void vesk_vyr_CreateRibbonRenderer(vesk_context_t* context, vyr_ribbon_renderer_s* renderer, vyr_library_render_resources_s* resources,
                                   vyr_graph_lookup_buffers_s* lookups);
// Frees the staging buffers (once the GPU is done with them) and zeroes the renderer.
void vesk_vyr_FreeRibbonRenderer(vyr_ribbon_renderer_s* renderer);
// Once a frame before stages are added: grows this frame in flight's staging buffers to the
// library's largest batch and starts an empty batch in them.
void vesk_vyr_BeginRibbons(vyr_ribbon_renderer_s* renderer);
// Adds a stage's live ribbons to the batch; false (nothing added) when they do not fit.
bool vesk_vyr_AddRibbonStage(vyr_ribbon_renderer_s* renderer, vyr_stage_s* stage);
// True when the batch has indices to draw.
bool vesk_vyr_HasRibbonsToDraw(const vyr_ribbon_renderer_s* renderer);
// Adds the ribbon buffers and the upload, compute and draw passes to the graph being built; the
// ribbons are drawn into `output`, or the swapchain when it is null.
void vesk_vyr_AddRibbonsToFrameGraph(vyr_ribbon_renderer_s* renderer, vesk_resource_node_t* output);

// The graph-lookup index the compute pass sends for the staged batch: the lookup copy of the frame
// in flight it was staged for, 0 without lookup buffers.
uint32_t RibbonLookupIndex(const vyr_ribbon_renderer_s* renderer);

// Pass tasks (user data: the renderer) over the buffers of `vesk_vyr_AddRibbonsToFrameGraph`.
void vesk_vyr_UploadRibbonData(vesk_command_list_t* list, void* renderer);
void vesk_vyr_RibbonComputeFunction(vesk_command_list_t* list, void* renderer);
void vesk_vyr_RenderRibbons(vesk_command_list_t* list, void* renderer);

// The same three steps over buffers of other names (the preview's own passes).
void UploadRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names);
void ComputeRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names);
void DrawRibbonBatch(vesk_command_list_t* list, const vyr_ribbon_renderer_s* renderer, const RibbonBufferNames& names);

// Ribbons are drawn through the viewport and scissor of the set's layer, which the set's particles
// are drawn through (the target's size, not the window's); a layer without one gives the render area.
void SetRibbonViewport(vesk_command_list_t* list, const vyr_library_render_resources_s* resources);
// The batch's bytes per buffer, in the names' order (segment, instance, emitter, vertex, index).
void RibbonBatchBytes(const vyr_ribbon_renderer_s* renderer, uint64_t bytes[5]);
// Work groups of a dispatch of `elements` invocations: elements / 1024 + 1.
inline uint32_t RibbonWorkGroups(uint32_t elements) { return elements / kRibbonGroupSize + 1; }

// Buffer size providers (user data: the renderer).
void vesk__vyr_ribbon_segment_size(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__vyr_ribbon_instance_size(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__vyr_ribbon_emitter_size(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__vyr_ribbon_vertex_size(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__vyr_ribbon_index_size(vesk_context_t* context, vesk_resource_node_t* resource);

} // namespace vyr_editor

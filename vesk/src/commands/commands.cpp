// The recording functions of pass tasks: each goes from the command list to its device's backend
// table and calls one operation there.

#include "commands/command_list.h"
#include "core/platform.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "layers/layers.h"

// Forwards recording calls to the backend through this one lookup, so a list needs its device set
// before any of them is used. Hardly any state is kept or checked here: handles, counts and ranges
// mostly go on as given, and keeping them valid is up to the pass task. The exceptions are the
// upload, which skips empty work, the image-to-buffer copy, which checks its nodes, and the layer
// viewport, which makes two calls. As in Vulkan, pipelines, bindings and dynamic state must be
// recorded before the draws or dispatches that use them.
static vesk_platform_t* table(const vesk_command_list_t* list) { return list->device->platform; }


// A null uploader or one without regions records nothing and gives 0, the same result as a backend
// failure, so 0 alone does not tell the two apart.
int vesk_cmd_UploadBuffer(vesk_command_list_t* list, vesk_buffer_uploader_t* upload) {
    if (!upload || vesk__vec_count(upload->regions) == 0) return 0;
    return table(list)->upload_buffer(list, upload) ? 1 : 0;
}

// Takes no offsets: each buffer record carries its own offset within its pool's Vulkan buffer.
// Unlike vesk_imm_CopyBuffer, it does not test for null, so both buffers must exist.
void vesk_cmd_CopyBuffer(vesk_command_list_t* list, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size) {
    table(list)->copy_buffer(list, source, target, size);
}

void vesk_cmd_DrawIndexed(vesk_command_list_t* list, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                          int32_t vertex_offset, uint32_t first_instance) {
    table(list)->draw_indexed(list, index_count, instance_count, first_index, vertex_offset, first_instance);
}

// draw_index is handed on as an index; no byte offset is formed from it and stride at this level.
void vesk_cmd_DrawIndexedIndirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                                  uint32_t stride) {
    table(list)->draw_indexed_indirect(list, buffer, draw_index, draw_count, stride);
}

void vesk_cmd_DrawIndirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count, uint32_t stride) {
    table(list)->draw_indirect(list, buffer, draw_index, draw_count, stride);
}

void vesk_cmd_Draw(vesk_command_list_t* list, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                   uint32_t first_instance) {
    table(list)->draw(list, vertex_count, instance_count, first_vertex, first_instance);
}

void vesk_cmd_DrawLayerInstruction(vesk_command_list_t* list, uint32_t vertex_count, const vesk_layer_instruction_t* instruction) {
    table(list)->draw_layer_instruction(list, vertex_count, instruction);
}

// The sizes count workgroups, not pixels or invocations: a shader with an 8 by 8 local size covers
// 1920 by 1080 with 240 by 135 groups.
void vesk_cmd_DispatchCompute(vesk_command_list_t* list, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) {
    table(list)->dispatch_compute(list, groups_x, groups_y, groups_z);
}

// The clamp sits between the two factors, as in vkCmdSetDepthBias. All three are floats, so
// swapped arguments would still compile.
void vesk_cmd_SetDepthBias(vesk_command_list_t* list, float constant_factor, float clamp, float slope_factor) {
    table(list)->set_depth_bias(list, constant_factor, clamp, slope_factor);
}

void vesk_cmd_BindPipeline(vesk_command_list_t* list, vesk_pipeline_t* pipeline) { table(list)->bind_pipeline(list, pipeline); }

void vesk_cmd_BindComputePipeline(vesk_command_list_t* list, vesk_compute_t* compute) { table(list)->bind_compute_pipeline(list, compute); }

// As in vkCmdBindDescriptorSets, sets[0] goes to set number first_set: two sets with first_set 1
// take numbers 1 and 2.
void vesk_cmd_BindDescriptorSets(vesk_command_list_t* list, uint32_t bind_point, vesk_pipeline_layout_t* layout,
                                 vesk_descriptor_set_t** sets, uint32_t set_count, uint32_t first_set) {
    table(list)->bind_descriptor_sets(list, bind_point, layout, sets, set_count, first_set);
}

void vesk_cmd_BindVertexBuffer(vesk_command_list_t* list, uint32_t binding, vesk_buffer_t* buffer) {
    table(list)->bind_vertex_buffer(list, binding, buffer);
}

void vesk_cmd_BindIndexBuffer(vesk_command_list_t* list, vesk_buffer_t* buffer) { table(list)->bind_index_buffer(list, buffer); }

void vesk_cmd_BindMeshVertexBuffer(vesk_command_list_t* list, vesk_layer_t* layer) { table(list)->bind_mesh_vertex_buffer(list, layer); }

void vesk_cmd_BindMeshIndexBuffer(vesk_command_list_t* list, vesk_layer_t* layer) { table(list)->bind_mesh_index_buffer(list, layer); }

// Sent with the device's default pipeline layout, whichever pipeline is bound. Vulkan keeps the
// values for a pipeline only if its layout has compatible push constant ranges.
void vesk_cmd_SendPushConstants(vesk_command_list_t* list, const void* data, uint32_t size) {
    table(list)->send_push_constants(list, list->device->default_pipeline_layout, data, size);
}

void vesk_cmd_ViewPort(vesk_command_list_t* list, vesk_viewport_t viewport) { table(list)->view_port(list, viewport); }

void vesk_cmd_Scissor(vesk_command_list_t* list, vesk_rect_t rectangle) { table(list)->scissor(list, rectangle); }

void vesk_cmd_Clip(vesk_command_list_t* list, float x, float y, float width, float height, float min_depth, float max_depth) {
    table(list)->clip(list, x, y, width, height, min_depth, max_depth);
}

// Sets both rectangles from the layer's stored values, so a later scissor or viewport call in the
// same task replaces just its own half.
void vesk_cmd_LayerViewport(vesk_command_list_t* list, vesk_layer_t* layer) {
    table(list)->scissor(list, layer->scissor);
    table(list)->view_port(list, layer->viewport);
}

void vesk_cmd_SetScreenSizedViewport(vesk_command_list_t* list, float min_depth, float max_depth) {
    table(list)->set_screen_sized_viewport(list, min_depth, max_depth);
}

// The one mip argument serves both nodes, so a caller cannot name separate source and target
// levels.
void vesk_cmd_BlitImageMip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask) {
    table(list)->blit_image_mip(list, source, target, mip, stage_mask);
}

void vesk_cmd_CopyImageMip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask) {
    table(list)->copy_image_mip(list, source, target, mip, stage_mask);
}

// Shares the backend's copy_image_mip, with the buffer node as target and a stage mask of 0. The
// kind checks hold the direction to image then buffer; a null or wrongly typed node makes the call
// return with nothing recorded and no error reported.
void vesk_cmd_CopyImageToBuffer(vesk_command_list_t* list, vesk_resource_node_t* image, vesk_resource_node_t* buffer, uint32_t mip) {
    if (!image || !buffer || !vesk__is_image_kind(image->kind) || vesk__is_image_kind(buffer->kind)) return;
    table(list)->copy_image_mip(list, image, buffer, mip, 0);
}

void vesk_cmd_InsertComputeImageBarrier(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t mip) {
    table(list)->insert_compute_image_barrier(list, resource, mip);
}

// Whatever nonzero value the backend returns is reduced to 1, so callers can compare with 1.
int vesk_cmd_ImageClear(vesk_command_list_t* list, vesk_image_t* image) { return table(list)->image_clear(list, image) ? 1 : 0; }

// The Vulkan halves of the recording functions pass tasks call: copies, draws, dispatches, binds,
// viewports and scissors, mip copies and blits, and image clears, recorded into the command
// buffer of the executing command list. Scratch lists come from the slot's frame linear allocator.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "layers/layers.h"
#include "memory/host_memory.h"
#include "resources/descriptors.h"
#include "resources/pipeline_layouts.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_frame.h"
#include "vulkan/vk_image_backend.h"

#define VESK__UPLOAD_REGION_CAPACITY 16 // first capacity of an upload's region list
#define VESK__SET_LIST_CAPACITY 8       // first capacity of a descriptor-set list

static VkBuffer pool_buffer(const vesk_buffer_t* buffer) {
    return buffer && buffer->pool && buffer->pool->backend ? *(const VkBuffer*)buffer->pool->backend : VK_NULL_HANDLE;
}

static yorp_linear_allocator_t* frame_allocator(const vesk_command_list_t* list) {
    return &list->context->frame_graph_allocators[list->context->frame_in_flight];
}

static VkCommandBuffer command_buffer(const vesk_command_list_t* list) { return vesk__vk_command_buffer(list); }

// ------------------------------------------------------------------------------------------------
// Copies
// ------------------------------------------------------------------------------------------------

static bool copy_buffer(vesk_command_list_t* list, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size) {
    VkBufferCopy region = {source->offset, target->offset, size};
    vkCmdCopyBuffer(command_buffer(list), pool_buffer(source), pool_buffer(target), 1, &region);
    return true;
}

static bool upload_buffer(vesk_command_list_t* list, vesk_buffer_uploader_t* upload) {
    uint32_t count = vesk__vec_count(upload->regions);
    VkBufferCopy* regions = nullptr;
    if (!vesk__vec_reserve_to(frame_allocator(list), regions, count > VESK__UPLOAD_REGION_CAPACITY ? count : VESK__UPLOAD_REGION_CAPACITY)) {
        return false;
    }
    static_assert(sizeof(VkBufferCopy) == sizeof(vesk_buffer_copy_region_t), "copy regions are Vulkan buffer copies");
    memcpy(regions, upload->regions, sizeof(VkBufferCopy) * count);
    vesk__vec_set_count(regions, count);
    vkCmdCopyBuffer(command_buffer(list), pool_buffer(upload->source), pool_buffer(upload->target), count, regions);
    vesk__vec_set_count(upload->regions, 0);
    upload->flags = 0;
    upload->source = nullptr;
    upload->target = nullptr;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Draws and dispatches
// ------------------------------------------------------------------------------------------------

static void draw(vesk_command_list_t* list, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {
    vkCmdDraw(command_buffer(list), vertex_count, instance_count, first_vertex, first_instance);
}

static void draw_indexed(vesk_command_list_t* list, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                         int32_t vertex_offset, uint32_t first_instance) {
    vkCmdDrawIndexed(command_buffer(list), index_count, instance_count, first_index, vertex_offset, first_instance);
}

static void draw_indexed_indirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                                  uint32_t stride) {
    vkCmdDrawIndexedIndirect(command_buffer(list), pool_buffer(buffer), buffer->offset + (uint64_t)draw_index * stride, draw_count, stride);
}

static void draw_indirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count, uint32_t stride) {
    vkCmdDrawIndirect(command_buffer(list), pool_buffer(buffer), buffer->offset + (uint64_t)draw_index * stride, draw_count, stride);
}

static void dispatch_compute(vesk_command_list_t* list, uint32_t x, uint32_t y, uint32_t z) { vkCmdDispatch(command_buffer(list), x, y, z); }

static void set_depth_bias(vesk_command_list_t* list, float constant_factor, float clamp, float slope_factor) {
    vkCmdSetDepthBias(command_buffer(list), constant_factor, clamp, slope_factor);
}

// ------------------------------------------------------------------------------------------------
// Binds and push constants
// ------------------------------------------------------------------------------------------------

static void bind_descriptor_sets(vesk_command_list_t* list, uint32_t bind_point, vesk_pipeline_layout_t* layout,
                                 vesk_descriptor_set_t** sets, uint32_t set_count, uint32_t first_set) {
    VkDescriptorSet* handles = nullptr;
    uint32_t capacity = set_count > VESK__SET_LIST_CAPACITY ? set_count : VESK__SET_LIST_CAPACITY;
    if (!vesk__vec_reserve_to(frame_allocator(list), handles, capacity)) return;
    for (uint32_t i = 0; i < set_count; ++i) handles[i] = vesk__vk_descriptor_set(sets[i]);
    vesk__vec_set_count(handles, set_count);
    VkPipelineBindPoint point = bind_point == 1 ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
    vkCmdBindDescriptorSets(command_buffer(list), point, vesk__vk_pipeline_layout(layout), first_set, set_count, handles, 0, nullptr);
}

static void bind_vertex_buffer(vesk_command_list_t* list, uint32_t binding, vesk_buffer_t* buffer) {
    VkBuffer handle = pool_buffer(buffer);
    VkDeviceSize offset = buffer->offset;
    vkCmdBindVertexBuffers(command_buffer(list), binding, 1, &handle, &offset);
}

static void bind_index_buffer(vesk_command_list_t* list, vesk_buffer_t* buffer) {
    vkCmdBindIndexBuffer(command_buffer(list), pool_buffer(buffer), buffer->offset, VK_INDEX_TYPE_UINT32);
}

// The mesh buffers of an instanced-mesh layer, at their starts (meshes are addressed by offsets).
static void bind_mesh_vertex_buffer(vesk_command_list_t* list, vesk_layer_t* layer) {
    if (layer && layer->mesh_vertices) bind_vertex_buffer(list, 0, layer->mesh_vertices);
}

static void bind_mesh_index_buffer(vesk_command_list_t* list, vesk_layer_t* layer) {
    if (layer && layer->mesh_indices) bind_index_buffer(list, layer->mesh_indices);
}

static void draw_layer_instruction(vesk_command_list_t* list, uint32_t vertex_count, const vesk_layer_instruction_t* instruction) {
    if (instruction && instruction->count) vkCmdDraw(command_buffer(list), vertex_count, instruction->count, 0, instruction->first);
}

static void send_push_constants(vesk_command_list_t* list, vesk_pipeline_layout_t* layout, const void* data, uint32_t size) {
    vkCmdPushConstants(command_buffer(list), vesk__vk_pipeline_layout(layout), layout->push_constant_stages, 0, size, data);
}

// ------------------------------------------------------------------------------------------------
// Viewports and scissors
// ------------------------------------------------------------------------------------------------

static void view_port(vesk_command_list_t* list, vesk_viewport_t viewport) {
    static_assert(sizeof(VkViewport) == sizeof(vesk_viewport_t), "viewports are laid out as Vulkan's");
    vkCmdSetViewport(command_buffer(list), 0, 1, (const VkViewport*)&viewport);
}

static void scissor(vesk_command_list_t* list, vesk_rect_t rectangle) {
    static_assert(sizeof(VkRect2D) == sizeof(vesk_rect_t), "rectangles are laid out as Vulkan's");
    vkCmdSetScissor(command_buffer(list), 0, 1, (const VkRect2D*)&rectangle);
}

// The scissor of a clip keeps to what Vulkan accepts: a negative offset is cut off (with the width
// or height it covered), so a clip partly off the left or top edge still draws its visible part.
static void clip(vesk_command_list_t* list, float x, float y, float width, float height, float min_depth, float max_depth) {
    view_port(list, vesk_viewport_t{x, y, width, height, min_depth, max_depth});
    int32_t left = (int32_t)x, top = (int32_t)y;
    int32_t w = (int32_t)width, h = (int32_t)height;
    if (left < 0) { w += left; left = 0; }
    if (top < 0) { h += top; top = 0; }
    scissor(list, vesk_rect_t{left, top, (uint32_t)(w > 0 ? w : 0), (uint32_t)(h > 0 ? h : 0)});
}

// The swapchain's size; a graph without a swapchain (headless) takes the render area of the pass
// being recorded instead of reading through a null swapchain.
static void set_screen_sized_viewport(vesk_command_list_t* list, float min_depth, float max_depth) {
    vesk_extent_t extent = vesk_GetRenderAreaExtent(list);
    view_port(list, vesk_viewport_t{0, 0, (float)extent.width, (float)extent.height, min_depth, max_depth});
    scissor(list, vesk_rect_t{0, 0, extent.width, extent.height});
}

// ------------------------------------------------------------------------------------------------
// Mip copies, blits, image barriers and clears
// ------------------------------------------------------------------------------------------------

// Stages that read the copied mip: vertex, fragment and compute bits; none of them means all commands.
static VkPipelineStageFlags2 stages_from_shader_stages(uint32_t mask) {
    VkPipelineStageFlags2 stages = 0;
    if (mask & vesk_pipeline_stage_vertex) stages |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
    if (mask & vesk_pipeline_stage_fragment) stages |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    if (mask & vesk_pipeline_stage_compute) stages |= VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    return stages ? stages : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
}

// What a resource's current use says about it: its layout, the stages and the access of that use.
struct resource_use {
    VkImage image;
    uint32_t aspect;
    uint32_t width, height;
    VkImageLayout layout;
    VkPipelineStageFlags2 stage;
    VkAccessFlags2 access;
};

static resource_use use_of(const vesk_resource_node_t* resource) {
    const vesk_resource_node_t* root = resource->root ? resource->root : resource;
    resource_use use = {};
    use.image = vesk__vk_resource_image(resource);
    use.aspect = vesk__determine_aspect_flag(resource->image.info.format);
    use.width = resource->image.info.width;
    use.height = resource->image.info.height;
    use.layout = (VkImageLayout)root->layout;
    use.stage = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    if (root->current_use < vesk__vec_count(root->events)) {
        const vesk_resource_usage_t& usage = root->events[root->current_use].usage;
        use.layout = (VkImageLayout)usage.layout;
        use.stage = vesk__vk_stage(usage.stage);
        use.access = usage.access & vesk_access_write_mask;
    }
    return use;
}

static VkImageMemoryBarrier2 mip_barrier(VkImage image, uint32_t aspect, uint32_t mip, VkPipelineStageFlags2 source_stage,
                                         VkAccessFlags2 source_access, VkPipelineStageFlags2 destination_stage,
                                         VkAccessFlags2 destination_access, VkImageLayout old_layout, VkImageLayout new_layout) {
    VkImageMemoryBarrier2 barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = source_stage;
    barrier.srcAccessMask = source_access;
    barrier.dstStageMask = destination_stage;
    barrier.dstAccessMask = destination_access;
    barrier.oldLayout = old_layout;
    barrier.newLayout = new_layout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {aspect, mip, 1, 0, 1};
    return barrier;
}

static void pipeline_barrier(const vesk_command_list_t* list, const VkImageMemoryBarrier2& barrier) {
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vesk__vk_device_backend(list->device)->cmd_pipeline_barrier2(command_buffer(list), &dependency);
}

static uint32_t mip_size(uint32_t size, uint32_t mip) {
    uint32_t reduced = mip < 32 ? size >> mip : 0;
    return reduced ? reduced : 1;
}

// The source scope of the opening barriers is the resource's current use (its stages and writes),
// so that writes made earlier in the frame to the source or target are visible to the transfer.
template <typename Record>
static void transfer_mip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                         uint32_t stage_mask, Record record) {
    resource_use from = use_of(source);
    resource_use to = use_of(target);
    VkPipelineStageFlags2 readers = stages_from_shader_stages(stage_mask);
    pipeline_barrier(list, mip_barrier(from.image, from.aspect, mip, from.stage, from.access, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                       VK_ACCESS_2_TRANSFER_READ_BIT, from.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
    pipeline_barrier(list, mip_barrier(to.image, to.aspect, mip, to.stage, to.access, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                       VK_ACCESS_2_TRANSFER_WRITE_BIT, to.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL));
    record(from, to, mip_size(from.width, mip), mip_size(from.height, mip));
    pipeline_barrier(list, mip_barrier(from.image, from.aspect, mip, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                       readers, VK_ACCESS_2_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, from.layout));
    pipeline_barrier(list, mip_barrier(to.image, to.aspect, mip, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                       readers, VK_ACCESS_2_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, to.layout));
}

// One mip (layer 0) of an image resource into a buffer resource, rows tightly packed from the
// buffer's start; nothing when either has no GPU object or the buffer is too small for the mip. The
// image is moved to the transfer-source layout and back round the copy; the graph's own barriers
// order the buffer.
static void copy_image_mip_to_buffer(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target,
                                     uint32_t mip) {
    resource_use from = use_of(source);
    vesk_buffer_t* buffer = target->buffer;
    VkBuffer handle = pool_buffer(buffer);
    if (!from.image || !handle || mip >= (source->image.info.mip_levels ? source->image.info.mip_levels : 1)) return;
    uint32_t width = mip_size(from.width, mip), height = mip_size(from.height, mip);
    uint32_t block_width = 1, block_height = 1, block_bytes = 0;
    vesk_GetFormatPixelData(source->image.info.format, nullptr, nullptr, &block_width, &block_height, &block_bytes);
    uint64_t bytes = (uint64_t)((width + block_width - 1) / block_width) * ((height + block_height - 1) / block_height) * block_bytes;
    if (bytes == 0 || bytes > buffer->size) return;
    uint32_t aspect = vesk__determine_aspect_flag_for_view(source->image.info.format);
    pipeline_barrier(list, mip_barrier(from.image, from.aspect, mip, from.stage, from.access, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                       VK_ACCESS_2_TRANSFER_READ_BIT, from.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
    VkBufferImageCopy region = {};
    region.bufferOffset = buffer->offset;
    region.imageSubresource = {aspect, mip, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(command_buffer(list), from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, handle, 1, &region);
    pipeline_barrier(list, mip_barrier(from.image, from.aspect, mip, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                       VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, 0, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, from.layout));
}

// A mip of an image into another image, or, when the target is a buffer resource, into that buffer.
static void copy_image_mip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask) {
    if (!vesk__is_image_kind(target->kind)) {
        copy_image_mip_to_buffer(list, source, target, mip);
        return;
    }
    transfer_mip(list, source, target, mip, stage_mask, [&](const resource_use& from, const resource_use& to, uint32_t w, uint32_t h) {
        VkImageCopy copy = {};
        copy.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        copy.extent = {w, h, 1};
        vkCmdCopyImage(command_buffer(list), from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    });
}

static void blit_image_mip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask) {
    transfer_mip(list, source, target, mip, stage_mask, [&](const resource_use& from, const resource_use& to, uint32_t w, uint32_t h) {
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        blit.srcOffsets[1] = {(int32_t)w, (int32_t)h, 1};
        blit.dstOffsets[1] = {(int32_t)w, (int32_t)h, 1};
        vkCmdBlitImage(command_buffer(list), from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       1, &blit, VK_FILTER_NEAREST);
    });
}

// The image barriers here are synchronization-2 barriers like every other barrier of the renderer
// (lavapipe fails a submission that holds a classic one).
// Compute reads and writes of the level (or of every level) before the next compute reads and
// writes: a shader reaching its images through bindless arrays may touch any view of them, as the
// synchronisation checks assume.
static void insert_compute_image_barrier(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t mip) {
    const VkAccessFlags2 access = VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT;
    VkImageMemoryBarrier2 barrier =
        mip_barrier(vesk__vk_resource_image(resource), VK_IMAGE_ASPECT_COLOR_BIT, mip == VESK_ALL_MIPS ? 0 : mip,
                    VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, access, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, access, VK_IMAGE_LAYOUT_GENERAL,
                    VK_IMAGE_LAYOUT_GENERAL);
    if (mip == VESK_ALL_MIPS) barrier.subresourceRange.levelCount = VK_REMAINING_MIP_LEVELS;
    // The shaders reach images through the bindless arrays, any view of which they may touch: a
    // memory barrier orders the rest of them alike.
    VkMemoryBarrier2 memory = {};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    memory.srcStageMask = memory.dstStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    memory.srcAccessMask = memory.dstAccessMask = access;
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vesk__vk_device_backend(list->device)->cmd_pipeline_barrier2(command_buffer(list), &dependency);
}

// Clears mip 0, layer 0 to zero in the transfer-destination layout, then returns the image to the
// layout its record names, so the next barrier's old layout is right.
static bool image_clear(vesk_command_list_t* list, vesk_image_t* image) {
    auto* backend = (vesk_image_backend_t*)image->backend;
    if (!backend) return false;
    VkImageLayout recorded = backend->layout;
    pipeline_barrier(list, mip_barrier(backend->image, VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_PIPELINE_STAGE_2_TRANSFER_BIT, 0,
                                       VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, recorded,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL));
    VkClearColorValue zero = {};
    VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(command_buffer(list), backend->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    if (recorded != VK_IMAGE_LAYOUT_UNDEFINED && recorded != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        pipeline_barrier(list, mip_barrier(backend->image, VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                           VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                           VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
                                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, recorded));
    } else {
        backend->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        image->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    return true;
}

void vesk__vk_fill_command_operations(vesk_platform_t* table) {
    table->copy_buffer = copy_buffer;
    table->upload_buffer = upload_buffer;
    table->draw = draw;
    table->draw_indexed = draw_indexed;
    table->draw_indexed_indirect = draw_indexed_indirect;
    table->draw_indirect = draw_indirect;
    table->dispatch_compute = dispatch_compute;
    table->set_depth_bias = set_depth_bias;
    table->bind_descriptor_sets = bind_descriptor_sets;
    table->bind_vertex_buffer = bind_vertex_buffer;
    table->bind_index_buffer = bind_index_buffer;
    table->bind_mesh_vertex_buffer = bind_mesh_vertex_buffer;
    table->bind_mesh_index_buffer = bind_mesh_index_buffer;
    table->draw_layer_instruction = draw_layer_instruction;
    table->send_push_constants = send_push_constants;
    table->view_port = view_port;
    table->scissor = scissor;
    table->clip = clip;
    table->set_screen_sized_viewport = set_screen_sized_viewport;
    table->copy_image_mip = copy_image_mip;
    table->blit_image_mip = blit_image_mip;
    table->insert_compute_image_barrier = insert_compute_image_barrier;
    table->image_clear = image_clear;
}

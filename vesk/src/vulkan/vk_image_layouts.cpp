// Image layout transitions outside frame graphs (see vk_image_layouts.h).

#include "vulkan/vk_image_layouts.h"

#include "context/context.h"
#include "device/device.h"
#include "device/queues.h"
#include "resources/images.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_images.h"
#include "vulkan/vk_queues.h"

// The renderer's resource states (vesk_resource_state), as the table below reads them.
static const uint32_t state_layouts[] = {
    VK_IMAGE_LAYOUT_UNDEFINED,                        // 0 nothing kept
    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,         // 1 shader read (depth read-only for depth formats)
    VK_IMAGE_LAYOUT_GENERAL,                          // 2 general
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,             // 3 transfer source
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,             // 4 transfer destination
    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,         // 5 colour attachment
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, // 6 depth attachment
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,  // 7 depth read-only
    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,                  // 8 present
};

// Moves images between layouts with classic pipeline barriers. A request enters as a resource
// state, is mapped to a layout through the state table, and ends in
// vesk__vk_record_image_transition, which derives both sides of the barrier from the old and new
// layouts. The old layout comes from the image's backend record and is overwritten after
// recording, so transitions must be recorded in the order in which they will execute. Callers with
// their own command buffer can enter at the recording step; the others go through a queue's
// immediate command buffer.
uint32_t vesk__vk_transition_aspect(uint32_t format) { return vesk__format_barrier_aspect(format); }

uint32_t vesk__vk_get_access_mask_for_layout(uint32_t layout) {
    switch (layout) {
    // Undefined contents are discarded, so there are no earlier writes to make available.
    case VK_IMAGE_LAYOUT_UNDEFINED: return 0;
    case VK_IMAGE_LAYOUT_GENERAL: return VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL: return VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL: return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return VK_ACCESS_TRANSFER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return VK_ACCESS_MEMORY_READ_BIT;
    default: return VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    }
}

uint32_t vesk__vk_get_stage_for_layout(uint32_t layout, uint32_t queue_kinds) {
    // A barrier may only name stages that the queue's family supports, so the graphics and shader
    // stages below are chosen by these two bits. For the shader-read layout, a graphics family
    // gets vertex, fragment and compute, a compute-only family gets compute, and a family with
    // neither gets bottom of pipe.
    bool graphics = queue_kinds & vesk_queue_kind_graphics;
    bool compute = queue_kinds & vesk_queue_kind_compute;
    switch (layout) {
    case VK_IMAGE_LAYOUT_UNDEFINED: return VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    // The general layout is tied to compute shader work, on graphics families as well.
    case VK_IMAGE_LAYOUT_GENERAL: return graphics || compute ? VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
        return graphics ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return graphics ? VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT
                        : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        if (graphics) {
            return VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        }
        return compute ? VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    // Graphics, compute and transfer queues all support the transfer stage, so the queue kinds are
    // not consulted.
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_PIPELINE_STAGE_TRANSFER_BIT;
    default: return VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
}

uint32_t vesk__vk_image_layout_from_resource_state(uint32_t resource_state, const vesk_image_t* image) {
    // The table has nine entries, so state 8 is the last one looked up and 9 already falls back to
    // undefined.
    if (resource_state >= sizeof(state_layouts) / sizeof(state_layouts[0])) return VK_IMAGE_LAYOUT_UNDEFINED;
    uint32_t layout = state_layouts[resource_state];
    // Only state 1 is affected: a depth image gets the depth read-only layout and a colour image
    // keeps shader read-only. Without an image the format is unknown and the table's layout
    // stands.
    if (layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL && image && vesk__is_depth_stencil_format(image->info.format)) {
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    }
    return layout;
}

void vesk__vk_record_image_transition(VkCommandBuffer command_buffer, uint32_t queue_kinds, vesk_image_t* image,
                                      uint32_t new_layout, uint32_t base_mip, uint32_t mip_count, uint32_t base_layer,
                                      uint32_t layer_count) {
    auto* backend = (vesk_image_backend_t*)image->backend;
    // Read before anything is changed, because the source access, the source stage and the
    // barrier's old layout must all describe the same state.
    uint32_t old_layout = backend->layout;
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = vesk__vk_get_access_mask_for_layout(old_layout);
    barrier.dstAccessMask = vesk__vk_get_access_mask_for_layout(new_layout);
    barrier.oldLayout = (VkImageLayout)old_layout;
    barrier.newLayout = (VkImageLayout)new_layout;
    // No ownership moves between queue families here; the barrier changes only the layout and
    // orders the accesses.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = backend->image;
    barrier.subresourceRange = {vesk__vk_transition_aspect(image->info.format), base_mip, mip_count, base_layer, layer_count};
    // For an upload, undefined to transfer destination waits on top of pipe with no access and
    // opens transfer writes. The next move, to shader read on a graphics family, waits for those
    // writes at the transfer stage and opens shader reads in the vertex, fragment and compute
    // stages.
    vkCmdPipelineBarrier(command_buffer, vesk__vk_get_stage_for_layout(old_layout, queue_kinds),
                         vesk__vk_get_stage_for_layout(new_layout, queue_kinds), 0, 0, nullptr, 0, nullptr, 1, &barrier);
    // One layout is held per image, not per mip or layer, so the stored value stands for the whole
    // image whatever range was passed. Both records are written together and become the start of
    // the next transition.
    backend->layout = (VkImageLayout)new_layout;
    image->layout = new_layout;
}

bool vesk__vk_transition_image_layout(vesk_queue_t* queue, vesk_image_t* image, uint32_t new_layout, uint32_t base_mip,
                                      uint32_t mip_count, uint32_t base_layer, uint32_t layer_count) {
    auto* record = queue ? (vesk_queue_backend_t*)queue->backend : nullptr;
    // On false nothing was recorded and the image's layout is unchanged. A missing queue also ends
    // here, since its record was set to null above.
    if (!record || !record->command_buffer || !image || !image->backend) return false;
    // The stages follow the family of the queue that owns this command buffer, which is where the
    // barrier will execute.
    vesk__vk_record_image_transition(record->command_buffer, queue->family->kinds, image, new_layout, base_mip, mip_count,
                                     base_layer, layer_count);
    return true;
}

bool vesk__vk_transition_image(vesk_queue_t* queue, vesk_image_t* image, uint32_t resource_state, uint32_t base_mip,
                               uint32_t mip_count, uint32_t base_layer, uint32_t layer_count) {
    // The image is passed to the mapping as well, because the layout of a read state depends on
    // its format.
    return vesk__vk_transition_image_layout(queue, image, vesk__vk_image_layout_from_resource_state(resource_state, image),
                                            base_mip, mip_count, base_layer, layer_count);
}

bool vesk__vk_has_blit_support(vesk_context_t* context, uint32_t format) {
    vesk_device_t* device = context->device;
    uint32_t source = vesk__vk_format_features(device, format, false);
    uint32_t target = vesk__vk_format_features(device, VK_FORMAT_R8G8B8A8_UNORM, true);
    // Both halves are needed, as a blit reads one image and writes the other: a format that can
    // only be a blit destination fails on the source side.
    return (source & VK_FORMAT_FEATURE_BLIT_SRC_BIT) && (target & VK_FORMAT_FEATURE_BLIT_DST_BIT);
}

void vesk__vk_fill_image_layout_operations(vesk_platform_t* table) { table->transition_image = vesk__vk_transition_image; }

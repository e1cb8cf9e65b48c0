// Image layout transitions outside frame graphs: what a layout means for barriers (its access mask
// and pipeline stage on a queue of some kinds), the renderer's resource states as layouts, and the
// recording of one transition. Immediate commands and uploads use them on their command buffer;
// frame execution may record the same transitions on a command list's buffer.
//
// A transition always starts from the layout the image's backend recorded last and records the new
// layout there and in the image record, so the two never disagree.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "core/platform.h"

// The aspect transitions of a format use: depth and stencil for the combined formats, depth for the
// depth-only ones (X8 D24 included), stencil for S8, colour for every other format.
uint32_t vesk__vk_transition_aspect(uint32_t format);
// The accesses a layout stands for (classic access bits): what a barrier waits on when leaving it and
// makes visible when entering it.
uint32_t vesk__vk_get_access_mask_for_layout(uint32_t layout);
// The pipeline stage (classic stage bits) where a layout is used on a queue whose family can run
// queue_kinds (vesk_queue_kind bits).
uint32_t vesk__vk_get_stage_for_layout(uint32_t layout, uint32_t queue_kinds);
// The layout of a resource state (vesk_resource_state) for an image: read states of depth formats
// become the depth read-only layout. Unknown states give undefined.
uint32_t vesk__vk_image_layout_from_resource_state(uint32_t resource_state, const vesk_image_t* image);
// Records one classic barrier moving mips [base_mip, base_mip + mip_count) and layers
// [base_layer, base_layer + layer_count) of the image from its recorded layout to new_layout on
// command_buffer, with stages for a queue of queue_kinds, then records the new layout.
void vesk__vk_record_image_transition(VkCommandBuffer command_buffer, uint32_t queue_kinds, vesk_image_t* image,
                                      uint32_t new_layout, uint32_t base_mip, uint32_t mip_count, uint32_t base_layer,
                                      uint32_t layer_count);
// The same on an immediate command buffer being recorded; false when the queue has none.
bool vesk__vk_transition_image_layout(vesk_queue_t* queue, vesk_image_t* image, uint32_t new_layout, uint32_t base_mip,
                                      uint32_t mip_count, uint32_t base_layer, uint32_t layer_count);
// Slot 37: the transition to a resource state's layout.
bool vesk__vk_transition_image(vesk_queue_t* queue, vesk_image_t* image, uint32_t resource_state, uint32_t base_mip,
                               uint32_t mip_count, uint32_t base_layer, uint32_t layer_count);
// True when the format can be blitted from in optimal tiling and R8G8B8A8 unorm blitted to in linear
// tiling (a screenshot read-back by blit).
bool vesk__vk_has_blit_support(vesk_context_t* context, uint32_t format);
// Fills the transition slot.
void vesk__vk_fill_image_layout_operations(vesk_platform_t* table);

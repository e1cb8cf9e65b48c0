// The Vulkan records of frame execution: barrier lists of a pass group, the execution backend that
// carries semaphores from wave to wave, a command list's backend, and the helpers the submission,
// frame and recording files share.
#pragma once

#include <vulkan/vulkan.h>

#include "commands/command_list.h"
#include "core/platform.h"
#include "vesk/vesk.h"

struct vesk_resource_node_t;

// A pass group's barriers in synchronization-2 form (renderer vectors in the graph's memory); the
// images, buffers, offsets and sizes are written when they are recorded.
struct vesk_barriers_backend_t {
    VkImageMemoryBarrier2* acquire_images;
    VkBufferMemoryBarrier2* acquire_buffers;
    VkImageMemoryBarrier2* release_images;
    VkBufferMemoryBarrier2* release_buffers;
};

// What one execution carries from a wave to the next: the semaphores the next wave waits for.
struct vesk_execution_backend_t {
    yorp_linear_allocator_t* allocator; // the execution's linear allocator
    VkSemaphore* wait_semaphores;       // renderer vectors
    uint64_t* wait_values;
};

// A command list's backend: the command buffer being recorded.
struct vesk_command_list_backend_t {
    VkCommandBuffer command_buffer;
};

#define VESK_STAGE_INDEX_INPUT_RENDERER 0x20000ull          // the renderer's own bit for the index-input stage
#define VESK_STAGE_INDEX_INPUT_VULKAN 0x1000000000ull       // VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT
#define VESK_QUEUE_STAGES_GRAPHICS 0x1004u                  // vertex input and transfer
#define VESK_QUEUE_STAGES_COMPUTE 0x800u
#define VESK_QUEUE_STAGES_TRANSFER 0x1000u

// A renderer stage mask as Vulkan takes it: the index-input bit moved to its Vulkan place.
inline uint64_t vesk__vk_stage(uint64_t mask) {
    return mask & VESK_STAGE_INDEX_INPUT_RENDERER ? (mask & ~VESK_STAGE_INDEX_INPUT_RENDERER) | VESK_STAGE_INDEX_INPUT_VULKAN : mask;
}

// The command buffer a command list records into.
inline VkCommandBuffer vesk__vk_command_buffer(const vesk_command_list_t* list) {
    return ((const vesk_command_list_backend_t*)list->backend)->command_buffer;
}

// The VkImage behind a frame-graph resource (its current view's image, else its own image record);
// null when it has none.
VkImage vesk__vk_resource_image(const vesk_resource_node_t* resource);
// The queue stages of a queue index (0x1004 graphics, 0x800 compute, 0x1000 transfer).
uint32_t vesk__vk_queue_stages(uint32_t queue_index);

// Operation fills of the execution files.
void vesk__vk_fill_submission_operations(vesk_platform_t* table);   // vk_submit.cpp
void vesk__vk_fill_render_pass_operations(vesk_platform_t* table);  // vk_render_pass.cpp
void vesk__vk_fill_frame_operations(vesk_platform_t* table);        // vk_frame.cpp
void vesk__vk_fill_command_operations(vesk_platform_t* table);      // vk_commands.cpp

// Frame-graph semaphore sets (vk_submit.cpp)
void vesk__vk_cleanup_frame_graph_semaphore(vesk_context_t* context, vesk_frame_graph_semaphores_t* semaphores); // slot 88
// Adds the queue-ordering wait (when the device queue changed) and signal of a queue index to the
// lists; returns the ordering timeline.
vesk_execution_timeline_t* vesk__vk_add_queue_ordering_semaphores(vesk_context_t* context, int queue_changed, uint32_t queue_index,
                                                                  yorp_linear_allocator_t* allocator, VkSemaphoreSubmitInfo** waits,
                                                                  VkSemaphoreSubmitInfo** signals);

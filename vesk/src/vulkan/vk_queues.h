// The Vulkan records behind device queues, execution timelines and context queue records.
#pragma once

#include <vulkan/vulkan.h>

#include "context/context.h"
#include "device/queues.h"

// A device queue's backend (device allocator).
struct vesk_queue_backend_t {
    VkQueue queue;
    VkCommandPool command_pool;               // made on the queue's family with no flags
    VkCommandBuffer command_buffer;           // the immediate command buffer being recorded, null when none
};

// A context queue record's backend: per frame in flight a command pool on the record's family and
// the primary command buffers allocated from it.
struct vesk_context_queue_backend_t {
    VkCommandPool command_pools[VESK_FRAMES_IN_FLIGHT];
    VkCommandBuffer* command_buffers[VESK_FRAMES_IN_FLIGHT]; // renderer vectors
};

// The timeline semaphore of an execution timeline (its backend is a block holding the handle).
inline VkSemaphore vesk__vk_timeline_semaphore(const vesk_execution_timeline_t* timeline) {
    return timeline->backend ? *(const VkSemaphore*)timeline->backend : VK_NULL_HANDLE;
}

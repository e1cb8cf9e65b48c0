// The Vulkan side of queues and execution timelines: a queue's command pool, timeline semaphores,
// waiting on a timeline, and resetting a context queue record's command pool.

#include <string.h>

#include "context/context.h"
#include "device/device.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_queues.h"

// Gives queues their command pools and tracks GPU progress with timeline semaphores. Each device
// queue gets a backend record holding one command pool, and each execution timeline points at a
// separately allocated semaphore handle. Waiting reads the timeline's current value and blocks
// until the semaphore reaches it or the time runs out. Context queue records hold several pools
// and pick one by the frame in flight, so resetting one leaves the others alone. The creating
// functions pair with cleanups that use the same device allocator and callbacks.
#define VESK__NANOSECONDS_PER_MICROSECOND 1000ull

void vesk__vk_fill_queue_operations(vesk_platform_t* table) {
    table->create_execution_timeline_backend = vesk__vk_create_execution_timeline_backend;
    table->cleanup_execution_timeline_backend = vesk__vk_cleanup_execution_timeline_backend;
    table->wait_for_timeline = vesk__vk_wait_for_timeline;
    table->reset_queue_command_pool = vesk__vk_reset_queue_command_pool;
    table->new_queue_backend = vesk__vk_new_queue_backend;
    table->cleanup_queue_backend = vesk__vk_cleanup_queue_backend;
}

// ------------------------------------------------------------------------------------------------
// Device queues
// ------------------------------------------------------------------------------------------------

void* vesk__vk_new_queue_backend(vesk_device_t* device, uint32_t family_index) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_queue_backend_t* queue = (vesk_queue_backend_t*)vesk__allocate(allocator, sizeof(vesk_queue_backend_t));
    if (!queue) return nullptr;
    // Leaves fields that are not set below at zero, so cleanup can test command_pool.
    memset(queue, 0, sizeof(*queue));
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // No flags are set, so command buffers from this pool cannot be reset one by one; they are
    // recycled by resetting the whole pool.
    info.queueFamilyIndex = family_index;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_command_pool);
    if (!VESK__VK_CHECK(device, vkCreateCommandPool(backend->device, &info, &backend->callbacks, &queue->command_pool))) {
        // The record is useless without its pool, so it is freed here and the caller gets either a
        // complete record or null.
        yorp_Free(allocator, queue);
        return nullptr;
    }
    return queue;
}

void vesk__vk_cleanup_queue_backend(vesk_device_t* device, vesk_queue_t* queue) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    vesk_queue_backend_t* record = (vesk_queue_backend_t*)queue->backend;
    if (!record) return;
    // The handle can only be destroyed while the device exists, but the record is freed either
    // way.
    if (record->command_pool && backend && backend->device) {
        vkDestroyCommandPool(backend->device, record->command_pool, &backend->callbacks);
    }
    yorp_Free(vesk__device_allocator(device), record);
    queue->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Execution timelines
// ------------------------------------------------------------------------------------------------

bool vesk__vk_create_execution_timeline_backend(vesk_device_t* device, vesk_execution_timeline_t* timeline) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    // The backend is just a heap cell holding the handle, so it has to be freed as well as the
    // semaphore destroyed.
    VkSemaphore* semaphore = (VkSemaphore*)vesk__allocate(allocator, sizeof(VkSemaphore));
    if (!semaphore) return false;
    VkSemaphoreTypeCreateInfo type = {};
    type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = 0;
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Without this chained structure Vulkan would create a binary semaphore, which has no counter
    // to wait on.
    info.pNext = &type;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_semaphore);
    VkResult result = vkCreateSemaphore(backend->device, &info, &backend->callbacks, semaphore);
    vesk__vk_note_result(backend, result);
    if (result != VK_SUCCESS) {
        yorp_Free(allocator, semaphore);
        timeline->backend = nullptr;
        return false;
    }
    timeline->backend = semaphore;
    return true;
}

// No pending work may still signal or wait on the semaphore. The handle is read out before its
// cell is freed, and the cleared backend makes a second call harmless.
void vesk__vk_cleanup_execution_timeline_backend(vesk_execution_timeline_t* timeline) {
    if (!timeline->backend) return;
    vesk_device_t* device = timeline->device;
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    VkSemaphore semaphore = vesk__vk_timeline_semaphore(timeline);
    if (semaphore && backend && backend->device) vkDestroySemaphore(backend->device, semaphore, &backend->callbacks);
    yorp_Free(vesk__device_allocator(device), timeline->backend);
    timeline->backend = nullptr;
}

vesk_wait_status vesk__vk_wait_for_timeline(vesk_execution_timeline_t* timeline, uint64_t timeout_microseconds) {
    VkSemaphore semaphore = vesk__vk_timeline_semaphore(timeline);
    // A timeline without a semaphore reports an error, not completion, so a caller cannot take it
    // for finished work.
    if (!semaphore) return vesk_wait_error;
    vesk_device_backend_t* backend = vesk__vk_device_backend(timeline->device);
    // Read once before the wait, so work given a higher value afterwards is not waited for.
    uint64_t value = vesk__timeline_value(timeline);
    VkSemaphoreWaitInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    info.semaphoreCount = 1;
    info.pSemaphores = &semaphore;
    info.pValues = &value;
    // Converts to nanoseconds without overflow: 5000 microseconds become 5000000, while anything
    // above UINT64_MAX / 1000 becomes UINT64_MAX, in effect an endless wait.
    uint64_t timeout = timeout_microseconds > UINT64_MAX / VESK__NANOSECONDS_PER_MICROSECOND
                           ? UINT64_MAX
                           : timeout_microseconds * VESK__NANOSECONDS_PER_MICROSECOND;
    // Succeeds once the counter is at or past the value. A timeout of 0 only polls, giving timed
    // out if the value has not been reached.
    VkResult result = vkWaitSemaphores(backend->device, &info, timeout);
    if (result == VK_SUCCESS) return vesk_wait_done;
    if (result == VK_TIMEOUT) return vesk_wait_timed_out;
    return vesk_wait_error;
}

// ------------------------------------------------------------------------------------------------
// Context queue records
// ------------------------------------------------------------------------------------------------

vesk_backend_result vesk__vk_reset_queue_command_pool(vesk_context_t* context, vesk_context_queue_t* queue, int release) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(context->device);
    vesk_context_queue_backend_t* record = (vesk_context_queue_backend_t*)queue->backend;
    if (!record) return VK_ERROR_INITIALIZATION_FAILED;
    // The modulo keeps the index inside the array: with two frames in flight, a value of 5 would
    // pick pool 1. The GPU must have finished with the buffers of that pool, since the reset takes
    // them all back to their initial state.
    VkCommandPool pool = record->command_pools[context->frame_in_flight % VESK_FRAMES_IN_FLIGHT];
    // Nonzero release gives the pool's memory back to the system; zero keeps it for the next
    // recording, which is cheaper when the pool is refilled each frame.
    VkResult result = vkResetCommandPool(backend->device, pool, release ? VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT : 0);
    VESK__VK_CHECK(context->device, result);
    // The raw Vulkan result is passed on, so the caller can tell failures apart.
    return result;
}

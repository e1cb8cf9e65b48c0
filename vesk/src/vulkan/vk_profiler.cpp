// The Vulkan side of the GPU profiler: two timestamp query pools (one per frame-in-flight slot)
// reset from the host, timestamps written into a command list's buffer, and the read-back.

#include <string.h>

#include "commands/command_list.h"
#include "context/context.h"
#include "device/device.h"
#include "memory/host_memory.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_context.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_frame.h"

// Measures GPU time with timestamp queries, keeping a query pool and a host buffer of the same
// capacity for each slot. A slot goes through a fixed cycle: reset its pool, record timestamps
// into command lists, wait for that work to finish, then read the results back. The profiler's
// timestamps pointers refer to the backend's own buffers, so a read-back updates what the profiler
// sees without a copy. Without host query reset on the device no backend is created, and later
// calls return early.
#define VESK__STAGE_TOP_OF_PIPE 0x1ull       // a zone's start
#define VESK__STAGE_BOTTOM_OF_PIPE 0x2000ull // a zone's end

// The profiler's backend record, in the context allocator.
struct vesk_gpu_profiler_backend_t {
    vesk_context_t* context;
    VkDevice device;
    vesk_device_backend_t* device_backend;
    VkQueryPool pools[VESK_PROFILE_SLOTS];
    // Owned by this record. profiler->timestamps holds the same pointers, so it must be cleared
    // whenever these are freed.
    uint64_t* results[VESK_PROFILE_SLOTS];
};

static vesk_gpu_profiler_backend_t* profiler_backend(const vesk_gpu_profiler_t* profiler) {
    return (vesk_gpu_profiler_backend_t*)profiler->backend;
}

// Also works on a half-built backend, because the record starts zeroed and null pools and buffers
// are skipped. It frees the record itself too, so the caller must drop its pointer.
static void release_backend(vesk_gpu_profiler_backend_t* backend) {
    vesk_context_t* context = backend->context;
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t slot = 0; slot < VESK_PROFILE_SLOTS; ++slot) {
        if (backend->pools[slot]) vkDestroyQueryPool(backend->device, backend->pools[slot], vesk__vk_context_callbacks(context));
        if (backend->results[slot]) yorp_Free(allocator, backend->results[slot]);
    }
    yorp_Free(allocator, backend);
}

// On failure, whatever was already made stays in the backend, and the caller hands it to
// release_backend.
static bool create_pool(vesk_context_t* context, vesk_gpu_profiler_backend_t* backend, uint32_t slot, uint32_t capacity) {
    VkQueryPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = capacity;
    vesk__vk_context_tag(context, vesk_platform_command_query_pool);
    VkResult result = vkCreateQueryPool(backend->device, &info, vesk__vk_context_callbacks(context), &backend->pools[slot]);
    if (!VESK__VK_CHECK(context->device, result)) return false;
    // A new pool's queries are in an undefined state, and Vulkan requires a reset before their
    // first use.
    vkResetQueryPool(backend->device, backend->pools[slot], 0, capacity);
    // Eight bytes a query, so a capacity of 256 needs 2048 bytes.
    uint64_t bytes = sizeof(uint64_t) * capacity;
    backend->results[slot] = (uint64_t*)vesk__allocate(vesk__context_allocator(context), bytes);
    if (!backend->results[slot]) return false;
    // Until the first read-back the profiler sees zeros here, not leftover memory.
    memset(backend->results[slot], 0, bytes);
    return true;
}

bool vesk__vk_create_gpu_profiler_backend(vesk_context_t* context, vesk_gpu_profiler_t* profiler) {
    vesk_device_backend_t* device = vesk__vk_device_backend(context->device);
    // Host resets of the pools need the feature; without it the profiler stays off.
    if (!device || !device->features_12.hostQueryReset) return false;
    auto* backend = (vesk_gpu_profiler_backend_t*)vesk__allocate(vesk__context_allocator(context), sizeof(vesk_gpu_profiler_backend_t));
    if (!backend) return false;
    memset(backend, 0, sizeof(*backend));
    backend->context = context;
    backend->device = device->device;
    backend->device_backend = device;
    for (uint32_t slot = 0; slot < VESK_PROFILE_SLOTS; ++slot) {
        if (!create_pool(context, backend, slot, profiler->query_capacity)) {
            release_backend(backend);
            return false;
        }
    }
    // Published only once both slots are complete, so a failed creation leaves the profiler's
    // fields as they were.
    profiler->backend = backend;
    for (uint32_t slot = 0; slot < VESK_PROFILE_SLOTS; ++slot) profiler->timestamps[slot] = backend->results[slot];
    // Nanoseconds per timestamp tick: with a period of 10, a difference of 300 ticks is 3000 ns.
    profiler->timestamp_period = device->properties.limits.timestampPeriod;
    return true;
}

void vesk__vk_cleanup_gpu_profiler_backend(vesk_gpu_profiler_t* profiler) {
    if (!profiler->backend) return;
    release_backend(profiler_backend(profiler));
    profiler->backend = nullptr;
    // These pointed into the buffers just freed.
    for (auto*& stamps : profiler->timestamps) stamps = nullptr;
}

// Resets the whole pool from the host, so the GPU must be done with the slot's queries, and
// earlier results must be read back before this.
void vesk__vk_reset_gpu_query_pool(vesk_gpu_profiler_t* profiler, uint32_t slot) {
    vesk_gpu_profiler_backend_t* backend = profiler_backend(profiler);
    if (backend && slot < VESK_PROFILE_SLOTS) vkResetQueryPool(backend->device, backend->pools[slot], 0, profiler->query_capacity);
}

// query has to be below the profiler's query_capacity and must have been reset since it was last
// written. When the device has no timestamp function loaded, nothing is recorded.
void vesk__vk_write_timestamp(vesk_command_list_t* list, vesk_gpu_profiler_t* profiler, uint32_t slot, uint32_t query, int end) {
    vesk_gpu_profiler_backend_t* backend = profiler_backend(profiler);
    if (!backend || slot >= VESK_PROFILE_SLOTS || !backend->device_backend->cmd_write_timestamp2) return;
    VkPipelineStageFlags2 stage = end ? VESK__STAGE_BOTTOM_OF_PIPE : VESK__STAGE_TOP_OF_PIPE;
    backend->device_backend->cmd_write_timestamp2(vesk__vk_command_buffer(list), stage, backend->pools[slot], query);
}

bool vesk__vk_readback_gpu_timestamps(vesk_gpu_profiler_t* profiler, uint32_t slot, uint32_t count) {
    // Comes before the backend check, so reading nothing succeeds even when the profiler is off.
    if (count == 0) return true;
    vesk_gpu_profiler_backend_t* backend = profiler_backend(profiler);
    if (!backend || slot >= VESK_PROFILE_SLOTS || count > profiler->query_capacity) return false;
    // The slot's work is finished when this runs (frame begin waited for it); a query that was
    // never written reads as not ready rather than being waited for.
    VkResult result = vkGetQueryPoolResults(backend->device, backend->pools[slot], 0, count, sizeof(uint64_t) * count,
                                            backend->results[slot], sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    return result == VK_SUCCESS;
}

void vesk__vk_fill_profiler_operations(vesk_platform_t* table) {
    table->create_gpu_profiler_backend = vesk__vk_create_gpu_profiler_backend;
    table->cleanup_gpu_profiler_backend = vesk__vk_cleanup_gpu_profiler_backend;
    table->reset_gpu_query_pool = vesk__vk_reset_gpu_query_pool;
    table->write_timestamp = vesk__vk_write_timestamp;
    table->readback_gpu_timestamps = vesk__vk_readback_gpu_timestamps;
}

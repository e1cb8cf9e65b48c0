// Buffers on lavapipe with the validation layer: host-visible growth keeping its bytes, a
// device-local buffer growing while a submission still copies through its old range, uniform
// buffers per frame in flight, the memory usage and budget reports, and transfer staging that reuses
// the shared pools.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "buffers/buffer_allocators.h"
#include "buffers/uniform_buffers.h"
#include "device/device.h"
#include "device/queues.h"
#include "support/vesk/buffer_context.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_queues.h"

using test_kit::buffer_context;
using test_kit::test_device;

namespace {

constexpr uint64_t kSecond = 1000000; // µs

// lavapipe keeps allocations of its code generator from the first command buffer it executes
// (until the process exits); ASan's fast unwinder cannot walk the generator's frames, so the
// report names no library and the driver suppressions cannot match it. Under ASan the submission
// that holds the old range carries no command buffer; the copies through it run in the other
// configurations.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecordCopies = false;
#else
constexpr bool kRecordCopies = true;
#endif

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = (uint8_t)(i * 31 + seed);
    return bytes;
}

bool holds(vesk_buffer_t* buffer, const std::vector<uint8_t>& bytes) {
    return vesk_BufferData(buffer) && memcmp(vesk_BufferData(buffer), bytes.data(), bytes.size()) == 0;
}

VkBuffer vk_buffer(vesk_device_t* device, vesk_buffer_t* buffer) { return (VkBuffer)device->platform->get_buffer_ptr(buffer); }

void copy(VkCommandBuffer commands, vesk_device_t* device, vesk_buffer_t* from, vesk_buffer_t* to, uint64_t size) {
    VkBufferCopy region = {from->offset, to->offset, size};
    vkCmdCopyBuffer(commands, vk_buffer(device, from), vk_buffer(device, to), 1, &region);
}

// A synchronization-2 barrier from transfer writes to the given stage and access (the renderer's
// own barrier path).
void barrier(vesk_device_t* device, VkCommandBuffer commands, VkPipelineStageFlags2 to_stage, VkAccessFlags2 to_access) {
    VkMemoryBarrier2 memory = {};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    memory.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    memory.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    memory.dstStageMask = to_stage;
    memory.dstAccessMask = to_access;
    VkDependencyInfo dependency = {};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    vesk__vk_device_backend(device)->cmd_pipeline_barrier2(commands, &dependency);
}

// Records source -> middle -> target and submits it on the queue, held on the GPU until gate
// reaches 1, signalling the queue's timeline. *commands receives the command buffer, for freeing.
bool submit_copies(vesk_queue_t* queue, vesk_execution_timeline_t* gate, vesk_buffer_t* source, vesk_buffer_t* middle,
                   vesk_buffer_t* target, uint64_t size, VkCommandBuffer* out) {
    vesk_device_t* device = queue->device;
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    vesk_queue_backend_t* queue_backend = (vesk_queue_backend_t*)queue->backend;
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = queue_backend->command_pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (kRecordCopies && vkAllocateCommandBuffers(backend->device, &allocate, &commands) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (kRecordCopies) {
        vkBeginCommandBuffer(commands, &begin);
        copy(commands, device, source, middle, size);
        barrier(device, commands, VK_PIPELINE_STAGE_2_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
        copy(commands, device, middle, target, size);
        barrier(device, commands, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
        vkEndCommandBuffer(commands);
    }

    VkSemaphoreSubmitInfo wait = {};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = vesk__vk_timeline_semaphore(gate);
    wait.value = 1;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSemaphoreSubmitInfo done = {};
    done.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    done.semaphore = vesk__vk_timeline_semaphore(&queue->timeline);
    done.value = __atomic_add_fetch(&queue->timeline.value, 1, __ATOMIC_ACQ_REL);
    done.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkCommandBufferSubmitInfo command_info = {};
    command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    command_info.commandBuffer = commands;
    VkSubmitInfo2 submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.waitSemaphoreInfoCount = 1;
    submit.pWaitSemaphoreInfos = &wait;
    submit.commandBufferInfoCount = kRecordCopies ? 1 : 0;
    submit.pCommandBufferInfos = &command_info;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &done;
    *out = commands;
    return backend->queue_submit2(queue_backend->queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS;
}

void open_gate(vesk_execution_timeline_t* gate) {
    VkSemaphoreSignalInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
    info.semaphore = vesk__vk_timeline_semaphore(gate);
    info.value = 1;
    ASSERT_EQ(vkSignalSemaphore(vesk__vk_device_backend(gate->device)->device, &info), VK_SUCCESS);
    gate->value = 1;
}

TEST(GpuBuffers, AHostVisibleBufferGrowsKeepingItsBytes) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    std::vector<uint8_t> bytes = pattern(1000, 7);
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, bytes.size(), bytes.data());
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(holds(buffer, bytes));
    EXPECT_EQ((char*)vesk_BufferDataEnd(buffer) - (char*)vesk_BufferData(buffer), (ptrdiff_t)buffer->size);

    // In place: the next range is free.
    vesk_buffer_t* before = buffer;
    ASSERT_EQ(vesk_GrowBuffer(&buffer, 256, 3000), 1);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(buffer->offset, 0u);
    EXPECT_GE(buffer->size, 3000u);
    EXPECT_TRUE(holds(buffer, bytes));

    // Moved: a neighbour holds the next range; the bytes are copied, the old range queued.
    vesk_buffer_t* neighbour = vesk_CreateStagingBuffer(gpu.device, 64, nullptr);
    ASSERT_NE(neighbour, nullptr);
    ASSERT_EQ(vesk_ResizeBuffer(&buffer, 64 * 1024), 1);
    EXPECT_NE(buffer, before);
    EXPECT_TRUE(holds(buffer, bytes));
    EXPECT_TRUE(vesk__buffer_block_in_use(before));
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    EXPECT_FALSE(vesk__buffer_block_in_use(before));

    vesk_buffer_t* dedicated = vesk_CreateDedicatedStagingBuffer(gpu.device, bytes.size(), bytes.data());
    ASSERT_NE(dedicated, nullptr);
    EXPECT_TRUE(holds(dedicated, bytes));
    ASSERT_EQ(vesk_ResizeBuffer(&dedicated, 1 << 20), 1);
    EXPECT_TRUE(holds(dedicated, bytes));
    vesk_FreeBuffer(dedicated);
    vesk_FreeBuffer(buffer);
    vesk_FreeBufferNow(neighbour);

    // Staging more than a buffer holds stops at its end, leaving the next range as it was.
    std::vector<uint8_t> next_bytes = pattern(1024, 9);
    vesk_buffer_t* first = vesk_CreateStagingBuffer(gpu.device, 1024, nullptr);
    vesk_buffer_t* next = vesk_CreateStagingBuffer(gpu.device, 1024, next_bytes.data());
    ASSERT_TRUE(first && next);
    ASSERT_EQ(next->offset, first->offset + first->size);
    std::vector<uint8_t> too_many(4096, 0xFF);
    vesk_StageData(too_many.data(), first, too_many.size());
    EXPECT_EQ(((uint8_t*)vesk_BufferData(first))[first->size - 1], 0xFF);
    EXPECT_TRUE(holds(next, next_bytes));
    vesk_FreeBufferNow(first);
    vesk_FreeBufferNow(next);
}

TEST(GpuBuffers, ADeviceLocalBufferGrowsWhileASubmissionStillUsesItsOldRange) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    constexpr uint64_t kSize = 4096;
    std::vector<uint8_t> bytes = pattern(kSize, 3);
    vesk_buffer_info_t local_info;
    vesk_CreateBufferInfo(&local_info, vesk_buffer_type_vertex, vesk_memory_type_gpu_only);
    vesk_buffer_t* source = vesk_CreateStagingBuffer(gpu.device, kSize, bytes.data());
    vesk_buffer_t* local = vesk_CreateBuffer(gpu.device, kSize, &local_info);
    vesk_buffer_t* target = vesk_CreateStagingBuffer(gpu.device, kSize, nullptr);
    ASSERT_TRUE(source && local && target);
    EXPECT_EQ(vesk_BufferData(local), nullptr) << "device-local memory is not mapped";

    vesk_execution_timeline_t* gate = vesk_CreateExecutionTimeline(gpu.device);
    vesk_queue_t* queue = vesk__acquire_queue(gpu.device, vesk_queue_kind_graphics);
    ASSERT_TRUE(gate && queue);
    VkCommandBuffer commands = VK_NULL_HANDLE;
    ASSERT_TRUE(submit_copies(queue, gate, source, local, target, kSize, &commands));
    vesk__release_queue(queue);

    // The frame that uses the old range is still on the GPU: growing queues the range, and no
    // number of updates releases it before that work is done.
    vesk_buffer_t* old = local;
    ASSERT_EQ(vesk_ResizeBuffer(&local, 3 * kSize), 1);
    EXPECT_NE(local, old);
    EXPECT_NE(local->offset, old->offset);
    EXPECT_EQ(local->usage, 0x83u);
    for (int update = 0; update < 4; ++update) EXPECT_EQ(vesk_UpdateDevice(gpu.device), 0u) << update;
    EXPECT_TRUE(vesk__buffer_block_in_use(old));

    open_gate(gate);
    ASSERT_EQ(gpu.device->platform->wait_for_timeline(&queue->timeline, kSecond), vesk_wait_done);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
    EXPECT_FALSE(vesk__buffer_block_in_use(old));
    if (kRecordCopies) {
        EXPECT_TRUE(holds(target, bytes)) << "the copy went through the old range while it was kept";
    }

    if (commands != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(vesk__vk_device_backend(gpu.device)->device, ((vesk_queue_backend_t*)queue->backend)->command_pool, 1,
                             &commands);
    }
    vesk_FreeExecutionTimeline(gate);
    vesk_FreeBuffer(source);
    vesk_FreeBuffer(local);
    vesk_FreeBuffer(target);
}

TEST(GpuBuffers, UniformBuffersPerFrameInFlight) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    {
        buffer_context context(gpu.device);
        vesk_uniform_buffer_handle handle = vesk_CreateUniformBuffer(context.context, "Frame Constants", 256);
        vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(handle);
        ASSERT_NE(uniform, nullptr);
        void* frame0 = vesk_GetUniformBufferData(uniform);
        context.begin_frame(1);
        void* frame1 = vesk_GetUniformBufferData(uniform);
        ASSERT_TRUE(frame0 && frame1);
        EXPECT_NE(frame0, frame1);
        memset(frame1, 0x5A, 256);
        EXPECT_EQ(((uint8_t*)vesk_BufferData(uniform->buffers[1]))[255], 0x5A);
        EXPECT_EQ(uniform->buffers[0]->offset % gpu.device->uniform_buffer_alignment, 0u);

        vesk_FreeUniformBuffer(handle);
        context.begin_frame(0);
        EXPECT_EQ(vesk_GetUniformBuffer(handle), uniform);
        context.begin_frame(1);
        EXPECT_EQ(vesk_GetUniformBuffer(handle), nullptr);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
    }
}

TEST(GpuBuffers, MemoryUsageAndBudget) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_memory_budget));
    ASSERT_NE(gpu.device, nullptr);
    // What the device holds of its own (the default images' memory) before the test's buffers.
    vesk_memory_usage_t start;
    uint32_t start_allocators;
    {
        buffer_context context(gpu.device);
        vesk_GetMemoryUsage(&start, context.context);
        start_allocators = vesk_GetBufferPoolUsages(context.context, nullptr, 0);
    }
    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    vesk_buffer_t* local = vesk_CreateBuffer(gpu.device, 1 << 20, &info);
    vesk_buffer_t* staging = vesk_CreateStagingBuffer(gpu.device, 100, nullptr);
    vesk_buffer_t* dedicated = vesk_CreateDedicatedBuffer(gpu.device, 100000, &info);
    ASSERT_TRUE(local && staging && dedicated);
    {
        buffer_context context(gpu.device);
        vesk_memory_usage_t usage;
        vesk_GetMemoryUsage(&usage, context.context);
        EXPECT_GT(usage.device_capacity, 0u);
        EXPECT_GT(usage.device_in_use, 0u);
        EXPECT_LE(usage.device_in_use, usage.device_capacity);
        EXPECT_GE(usage.device_pool_count, 1u);
        EXPECT_GT(usage.context_capacity, 0u);
        EXPECT_EQ(usage.buffer_pool_bytes - start.buffer_pool_bytes, (32u << 20) + (4u << 20));
        EXPECT_EQ(usage.buffer_bytes_in_use - start.buffer_bytes_in_use, local->size + staging->size);
        EXPECT_EQ(usage.dedicated_count - start.dedicated_count, 1u);
        EXPECT_GE(usage.dedicated_bytes - start.dedicated_bytes, 100000u);
        EXPECT_EQ(usage.live_allocations - start.live_allocations, 3u) << "two shared pools and the dedicated one";
        EXPECT_EQ(usage.max_allocations, gpu.device->max_memory_allocation_count);
        EXPECT_EQ(vesk_GetBufferPoolUsages(context.context, nullptr, 0), start_allocators + 2);
        yorp_allocator_stats stats = vesk_GetContextMemoryStats(context.context);
        EXPECT_GT(stats.blocks_in_use, 0u);
    }
    EXPECT_EQ(vesk_GetDeviceMemoryStats(gpu.device).pool_bytes, gpu.device->memory.allocator->stats.pool_bytes);

    ASSERT_EQ(vesk_DeviceHasMemoryBudget(gpu.device), 1);
    vesk_device_memory_budget_t budget;
    EXPECT_EQ(vesk_GetDeviceMemoryBudget(&budget, gpu.device), &budget);
    EXPECT_EQ(budget.valid, 1u);
    ASSERT_GE(budget.heap_count, 1u);
    EXPECT_LE(budget.heap_count, (uint32_t)VESK_MAX_BUDGET_HEAPS);
    EXPECT_GT(budget.device_local_size, 0u);
    EXPECT_GT(budget.device_local_budget, 0u);
    EXPECT_LE(budget.device_local_budget, budget.device_local_size);
    uint64_t local_size = 0;
    for (uint32_t i = 0; i < budget.heap_count; ++i) {
        EXPECT_GT(budget.heaps[i].size, 0u);
        if (budget.heaps[i].device_local) local_size += budget.heaps[i].size;
    }
    EXPECT_EQ(local_size, budget.device_local_size);
    vesk_FreeBufferNow(local);
    vesk_FreeBufferNow(staging);
    vesk_FreeBufferNow(dedicated);
}

// Staging for transfers made and freed every frame: the small and middling ones are ranges of the
// shared staging pools, taken again transfer after transfer (a mix of sizes, in a different order each
// round, made and freed again and again, adds no device memory); a large one has memory of its own
// that goes with it. Each keeps the bytes it was given.
TEST(GpuBuffers, TransferStagingReusesTheSharedPools) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    const uint64_t sizes[] = {4, 64, 48 * 7, 4096, 65536, 65537, 300000, VESK_SHARED_TRANSFER_LIMIT};
    const size_t count = sizeof(sizes) / sizeof(sizes[0]);
    auto round = [&](uint32_t r) {
        std::vector<vesk_buffer_t*> held;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t size = sizes[(i * 3 + r) % count];
            const std::vector<uint8_t> bytes = pattern((size_t)size, (uint8_t)r);
            vesk_buffer_t* buffer = vesk_CreateTransferStagingBuffer(gpu.device, size, bytes.data());
            ASSERT_NE(buffer, nullptr) << size;
            ASSERT_EQ(memcmp(vesk_BufferData(buffer), bytes.data(), (size_t)size), 0) << size;
            EXPECT_EQ(vesk__buffer_allocator(buffer)->dedicated, 0u) << size;
            // Every other one is freed at once, the rest at the end of the round.
            if (i % 2) vesk_FreeBufferNow(buffer);
            else held.push_back(buffer);
        }
        for (vesk_buffer_t* buffer : held) vesk_FreeBufferNow(buffer);
    };
    round(0);
    if (testing::Test::HasFatalFailure()) return;
    buffer_context context(gpu.device);
    vesk_memory_usage_t before = {};
    vesk_GetMemoryUsage(&before, context.context);
    const int32_t memory = gpu.device->live_device_memory_allocations;
    for (uint32_t r = 1; r < 60 && !testing::Test::HasFatalFailure(); ++r) round(r);
    vesk_memory_usage_t after = {};
    vesk_GetMemoryUsage(&after, context.context);
    EXPECT_EQ(gpu.device->live_device_memory_allocations, memory);
    EXPECT_EQ(after.buffer_pool_bytes, before.buffer_pool_bytes);
    EXPECT_EQ(after.buffer_bytes_in_use, before.buffer_bytes_in_use);

    vesk_buffer_t* large = vesk_CreateTransferStagingBuffer(gpu.device, VESK_SHARED_TRANSFER_LIMIT + 1, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(vesk__buffer_allocator(large)->dedicated, 1u);
    EXPECT_EQ(gpu.device->live_device_memory_allocations, memory + 1);
    vesk_FreeBufferNow(large);
    EXPECT_EQ(gpu.device->live_device_memory_allocations, memory);
}

TEST(GpuBuffers, NoBudgetWithoutTheOption) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_EQ(vesk_DeviceHasMemoryBudget(gpu.device), 0);
    vesk_device_memory_budget_t budget;
    memset(&budget, 0xAB, sizeof(budget));
    vesk_GetDeviceMemoryBudget(&budget, gpu.device);
    EXPECT_EQ(budget.valid, 0u);
    EXPECT_EQ(budget.heap_count, 0u);

    // A buffer no pool can hold is refused with its log lines, and no device memory is asked for.
    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    int32_t start = gpu.device->live_device_memory_allocations; // the default images' memory
    vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, 1 << 20, &info);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(vesk_CreateBuffer(gpu.device, 3ull << 30, &info), nullptr);
    EXPECT_EQ(gpu.device->live_device_memory_allocations, start + 1);
    vesk_FreeBuffer(buffer);
    std::string log = gpu.log_text();
    EXPECT_NE(log.find("Unable to allocate memory for buffer memory pool. Tried to allocate 3221225472.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to allocate 3221225472 of memory.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Set device pool sizes\n"), std::string::npos);
}

} // namespace

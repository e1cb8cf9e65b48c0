// Queues and execution timelines on lavapipe, whose one queue every lender shares: timelines made,
// signalled by real submissions, waited for (through the backend and vesk_WaitForSignal) and freed;
// a free held back while a submission made before it still runs; lenders on several threads; a
// waiting lender that must not block the holder.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "device/queues.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_queues.h"

using test_kit::test_device;

namespace {

constexpr uint64_t kSecond = 1000000; // µs

// Submits an empty batch to a queue that signals the timeline's next value, after waiting for gate
// to reach 1 when a gate is given.
bool submit_signal(vesk_queue_t* queue, vesk_execution_timeline_t* signal, vesk_execution_timeline_t* gate = nullptr) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(queue->device);
    VkSemaphoreSubmitInfo wait = {};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = gate ? vesk__vk_timeline_semaphore(gate) : VK_NULL_HANDLE;
    wait.value = 1;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSemaphoreSubmitInfo done = {};
    done.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    done.semaphore = vesk__vk_timeline_semaphore(signal);
    done.value = __atomic_add_fetch(&signal->value, 1, __ATOMIC_ACQ_REL);
    done.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.waitSemaphoreInfoCount = gate ? 1 : 0;
    submit.pWaitSemaphoreInfos = &wait;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &done;
    return backend->queue_submit2(((vesk_queue_backend_t*)queue->backend)->queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS;
}

// Signals a timeline to value 1 from the host, as the GPU work it stands for finishing would.
void open_gate(vesk_execution_timeline_t* gate) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(gate->device);
    VkSemaphoreSignalInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
    info.semaphore = vesk__vk_timeline_semaphore(gate);
    info.value = 1;
    ASSERT_EQ(vkSignalSemaphore(backend->device, &info), VK_SUCCESS);
    gate->value = 1;
}

TEST(GpuTimelines, CreatedSignalledWaitedAndFreed) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_platform_t* platform = gpu.device->platform;
    vesk_execution_timeline_t* timeline = vesk_CreateExecutionTimeline(gpu.device);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->value, 0u);
    EXPECT_EQ(gpu.device->live_execution_timelines, 1);
    EXPECT_EQ(platform->wait_for_timeline(timeline, 0), vesk_wait_done) << "value 0 is reached from the start";

    vesk_queue_t* queue = vesk__acquire_queue(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(submit_signal(queue, timeline));
    ASSERT_TRUE(submit_signal(queue, timeline));
    EXPECT_EQ(timeline->value, 2u);
    EXPECT_EQ(platform->wait_for_timeline(timeline, kSecond), vesk_wait_done);
    vesk__release_queue(queue);

    // A value nothing will signal times out.
    timeline->value = 3;
    EXPECT_EQ(platform->wait_for_timeline(timeline, 1000), vesk_wait_timed_out);
    timeline->value = 2;

    vesk_FreeExecutionTimeline(timeline);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 0u);
    EXPECT_EQ(gpu.device->live_execution_timelines, 1);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
    EXPECT_EQ(gpu.device->live_execution_timelines, 0);

    // One made and never freed is reported at destruction, and still destroyed.
    ASSERT_NE(vesk_CreateExecutionTimeline(gpu.device), nullptr);
    gpu.destroy();
    EXPECT_NE(gpu.shutdown_console.find("1 execution timeline created with vesk_CreateExecutionTimeline was never freed with "
                                        "vesk_FreeExecutionTimeline. Each one holds a backend semaphore and a heap "
                                        "allocation for as long as the device lives.\n"),
              std::string::npos)
        << gpu.shutdown_console;
}

TEST(GpuTimelines, AFreeWaitsForTheSubmissionStillRunningOnTheGpu) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_execution_timeline_t* gate = vesk_CreateExecutionTimeline(gpu.device);
    vesk_execution_timeline_t* in_use = vesk_CreateExecutionTimeline(gpu.device);
    vesk_queue_t* queue = vesk__acquire_queue(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    // Work that may use the object, held on the GPU until the gate opens: a frame still in flight.
    ASSERT_TRUE(submit_signal(queue, &queue->timeline, gate));
    vesk__release_queue(queue);

    vesk_FreeExecutionTimeline(in_use);
    for (int update = 0; update < 4; ++update) EXPECT_EQ(vesk_UpdateDevice(gpu.device), 0u) << update;
    EXPECT_EQ(gpu.device->live_execution_timelines, 2) << "still in use by the running submission";
    // Waiting for the signal the held submission will give: it does not come before the gate opens.
    EXPECT_EQ(vesk_WaitForSignal(&queue->timeline, 1000), vesk_wait_timed_out);
    EXPECT_EQ(vesk_WaitForSignal(nullptr, kSecond), vesk_wait_error);

    open_gate(gate);
    ASSERT_EQ(vesk_WaitForSignal(&queue->timeline, kSecond), vesk_wait_done);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
    EXPECT_EQ(gpu.device->live_execution_timelines, 1);

    vesk_FreeExecutionTimeline(gate);
    vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_UpdateDevice(gpu.device), 1u);
}

TEST(GpuTimelines, LendersOnSeveralThreadsShareTheOneQueue) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    test_kit::watchdog guard(60, "the lenders of the one queue");
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // The device's own set-up (its default images) has submitted on the queue already.
    uint64_t start = gpu.device->queues.families[0]->queues[0].timeline.value;
    std::atomic<int> holding{0}, overlaps{0}, failures{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                vesk_queue_t* queue = vesk__wait_for_queue(gpu.device, vesk_queue_kind_compute, 30 * kSecond);
                if (!queue) {
                    failures++;
                    continue;
                }
                if (holding.fetch_add(1) != 0) overlaps++;
                if (!submit_signal(queue, &queue->timeline) ||
                    gpu.device->platform->wait_for_timeline(&queue->timeline, 10 * kSecond) != vesk_wait_done) {
                    failures++;
                }
                holding.fetch_sub(1);
                vesk__release_queue(queue);
                done++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(done.load(), kThreads * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(gpu.device->queues.families[0]->queues[0].timeline.value, start + (uint64_t)(kThreads * kRounds));
}

TEST(GpuTimelines, AWaitingLenderDoesNotDeadlockTheHolderOfTheOnlyQueue) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    test_kit::watchdog guard(60, "the holder and the waiting lender");
    vesk_execution_timeline_t* gate = vesk_CreateExecutionTimeline(gpu.device);
    {
        test_kit::mock_context context(gpu.device);
        vesk_context_queue_t frame = {}, other = {};
        frame.family = gpu.device->queues.families[0];
        other.family = frame.family;

        // The holder takes the queue for a frame whose work is still running.
        ASSERT_EQ(vesk__acquire_context_queue(context.context, &frame, 0), vesk_context_queue_same);
        ASSERT_TRUE(submit_signal(frame.device_queue, &frame.device_queue->timeline, gate));

        // Another thread asks for the queue and waits.
        std::atomic<bool> asked{false};
        int32_t waiter_result = -2;
        bool waiter_submitted = false;
        std::thread waiter([&] {
            asked = true;
            vesk_queue_t* queue = vesk__wait_for_queue(gpu.device, vesk_queue_kind_transfer, 30 * kSecond);
            waiter_result = queue ? 0 : -1;
            if (queue) {
                waiter_submitted = submit_signal(queue, &queue->timeline) &&
                                   gpu.device->platform->wait_for_timeline(&queue->timeline, 10 * kSecond) == vesk_wait_done;
                vesk__release_queue(queue);
            }
        });
        while (!asked) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        // The holder is not blocked: asking again for the queue it holds fails at once, its work
        // finishes, and it gives the queue back.
        testing::internal::CaptureStdout();
        EXPECT_EQ(vesk__acquire_context_queue(context.context, &other, 0), vesk_context_queue_unavailable);
        testing::internal::GetCapturedStdout();
        open_gate(gate);
        EXPECT_EQ(gpu.device->platform->wait_for_timeline(&frame.device_queue->timeline, 10 * kSecond), vesk_wait_done);
        context.context->queues[0] = &frame;
        vesk__release_context_queues(context.context);
        waiter.join();
        EXPECT_EQ(waiter_result, 0);
        EXPECT_TRUE(waiter_submitted);
        EXPECT_EQ(frame.family->available, 1);
    }
    vesk_FreeExecutionTimeline(gate);
}

} // namespace

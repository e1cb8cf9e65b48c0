// Immediate command buffers on lavapipe, with the validation layer (synchronization validation
// included) failing the test on any message: begin and end, buffer copies, fills and updates read
// back from host-visible buffers, clears read back from images, transitions, and the refusals that
// keep an immediate command from waiting for ever on lavapipe's one queue.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "buffers/buffers.h"
#include "commands/immediate_guard.h"
#include "context/context.h"
#include "device/device.h"
#include "device/queues.h"
#include "resources/images.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_image_backend.h"

using test_kit::test_device;

namespace {

// Each test makes its own device, records between vesk_imm_BeginCommandBuffer and
// vesk_imm_EndCommandBuffer, and looks at buffers and images once the end has returned, with no
// other wait in between. The refusal tests first put the thread, the family or the queue into a
// state where a wait could not end. They then ask for a command buffer and expect null within
// kSecondMicroseconds. Afterwards they undo that state and begin once more, because a refusal must
// leave the queue usable. guarded_context and microseconds_of serve those tests.
constexpr uint64_t kSecondMicroseconds = 1000000;

// Copies the bytes out of the buffer's host memory, so the result does not change with later
// commands. The size is not checked against the buffer, so the caller must ask for no more than it
// holds.
std::vector<uint8_t> buffer_bytes(vesk_buffer_t* buffer, uint64_t size) {
    const uint8_t* data = (const uint8_t*)vesk_BufferData(buffer);
    return std::vector<uint8_t>(data, data + size);
}

TEST(GpuImmediateCommands, BuffersAreCopiedFilledAndUpdated) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_device_t* device = gpu.device;
    std::vector<uint8_t> source_bytes(256);
    for (size_t i = 0; i < source_bytes.size(); ++i) source_bytes[i] = (uint8_t)i;
    vesk_buffer_t* source = vesk_CreateStagingBuffer(device, 256, source_bytes.data());
    vesk_buffer_t* target = vesk_CreateStagingBuffer(device, 256, nullptr);
    vesk_buffer_t* filled = vesk_CreateStagingBuffer(device, 64, nullptr);
    // The two copies write only 16 + 8 of the 256 bytes, and the check below expects zero in the
    // rest, so the target needs known contents before recording.
    memset(vesk_BufferData(target), 0, 256);

    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    // Taken before anything is recorded: two copies and a fill share one submission, so the value
    // has to rise by exactly one, not by one per command.
    uint64_t timeline_before = vesk__timeline_value(&queue->timeline);
    EXPECT_EQ(vesk_imm_CopyBuffer(queue, source, target, 16), 1);
    EXPECT_EQ(vesk_imm_CopyBufferRegion(queue, source, 100, target, 200, 8), 1);
    vesk_imm_FillBuffer(queue, filled, 0xA5A5A5A5u);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    EXPECT_EQ(vesk__timeline_value(&queue->timeline), timeline_before + 1) << "one signal per submission";

    std::vector<uint8_t> got = buffer_bytes(target, 256);
    for (uint32_t i = 0; i < 256; ++i) {
        // Bytes 0 to 15 come from the whole-buffer copy and 200 to 207 from the region copy, which
        // reads from offset 100. For i = 203 the wanted value is 100 + 203 - 200 = 103.
        uint8_t want = i < 16 ? (uint8_t)i : (i >= 200 && i < 208) ? (uint8_t)(100 + i - 200) : 0;
        ASSERT_EQ(got[i], want) << i;
    }
    // The fill is given no range, so the check runs over the buffer's own size field. All four
    // bytes of the pattern are equal, which makes byte order irrelevant.
    for (uint8_t b : buffer_bytes(filled, filled->size)) ASSERT_EQ(b, 0xA5);

    // Updates: a size that is not a multiple of 4 reads nothing past the caller's bytes (10 bytes,
    // the last two of the word zero), and more than 64 KiB goes in pieces, none lost.
    const uint64_t big = 100000;
    vesk_buffer_t* large = vesk_CreateStagingBuffer(device, 1 << 20, nullptr);
    // The buffer is larger than the update and starts as 0xEE, so a write past the end of the data
    // shows up.
    memset(vesk_BufferData(large), 0xEE, 1 << 20);
    std::vector<uint8_t> data(big);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 3);
    std::vector<uint8_t> ten(data.begin(), data.begin() + 10); // exactly 10 bytes: ASan sees any read past them
    vesk_buffer_t* small = vesk_CreateStagingBuffer(device, 64, nullptr);
    memset(vesk_BufferData(small), 0xEE, 64);
    queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    // Vulkan takes at most 65,536 bytes in one vkCmdUpdateBuffer, and 100,000 is 65,536 + 34,464,
    // so at least two pieces are needed.
    vesk_imm_UpdateBuffer(queue, large, data.data(), big);
    vesk_imm_UpdateBuffer(queue, small, ten.data(), 10);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    // Four bytes more than were written, so that index 100,000 exists. That size is a multiple of
    // 4, so no padding may touch the byte there.
    std::vector<uint8_t> large_bytes = buffer_bytes(large, big + 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), large_bytes.begin())) << "every one of 100,000 bytes";
    EXPECT_EQ(large_bytes[big], 0xEE) << "nothing past them";
    std::vector<uint8_t> small_bytes = buffer_bytes(small, 16);
    EXPECT_TRUE(std::equal(ten.begin(), ten.end(), small_bytes.begin()));
    // Ten bytes round up to 12: bytes 10 and 11 are padding and turn from 0xEE to 0, while byte 12
    // starts the next word and must stay as it was.
    EXPECT_EQ(small_bytes[10], 0);
    EXPECT_EQ(small_bytes[11], 0);
    EXPECT_EQ(small_bytes[12], 0xEE);

    for (vesk_buffer_t* buffer : {source, target, filled, large, small}) vesk_FreeBufferNow(buffer);
}

TEST(GpuImmediateCommands, NullQueuesDoNothing) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_FALSE(vesk_imm_EndCommandBuffer(nullptr));
    // The buffers are null as well, so the call has to turn back on the queue before it reads
    // either of them.
    EXPECT_EQ(vesk_imm_CopyBuffer(nullptr, nullptr, nullptr, 4), 0);
    EXPECT_EQ(vesk_imm_DispatchCompute(nullptr, 1, 1, 1), 0);
    EXPECT_EQ(vesk_imm_BeginCommandBuffer(gpu.device, 0), nullptr) << "no kind";
    // lavapipe's one family serves every kind: a transfer command buffer is on it too.
    vesk_queue_t* transfer = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_transfer);
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(transfer));
}

TEST(GpuImmediateCommands, ClearsReadBackAndKeepLayouts) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = vesk_CreateImageInfo(6, 4);
    info.flags = vesk_image_flag_sampled | vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst;
    // Three levels are the full chain for 6 x 4: 6 x 4, 3 x 2 and 1 x 1. The transition below asks
    // for 100 and has to be cut down to what exists.
    info.mip_levels = 3;
    vesk_image_t* image = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    ASSERT_NE(image, nullptr);

    const uint32_t color[4] = {0x3F800000u, 0x3F000000u, 0, 0x3F800000u}; // 1, 0.5, 0, 1 as floats
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    EXPECT_EQ(vesk_imm_ClearColorImage(queue, image, color), 1);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    // There was no earlier layout to go back to, so the image stays in the one the clear itself
    // used. Compare the second clear, which returns to shader read.
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) << "an image that had no layout";
    // The read-back call is given no size, so the vector must already hold the whole top level: 6
    // x 4 pixels of 4 bytes, 96 in all.
    std::vector<uint8_t> back(6 * 4 * 4);
    ASSERT_EQ(vesk_CopyImageToBitmap(gpu.device, image, back.data()), 1);
    for (size_t i = 0; i < back.size(); i += 4) {
        ASSERT_EQ(back[i], 255) << i;
        // 0.5 x 255 = 127.5, which is stored as 128.
        ASSERT_EQ(back[i + 1], 128) << i;
        ASSERT_EQ(back[i + 2], 0) << i;
        ASSERT_EQ(back[i + 3], 255) << i;
    }

    // A second clear of an image with a layout leaves it there; a transition clamps its counts.
    queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    EXPECT_EQ(vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, 100, 0, 100), 1);
    const uint32_t black[4] = {0, 0, 0, 0};
    // Recorded in the same command buffer as the transition, so the layout to restore is the one
    // the transition has just recorded, not the one the image had at the begin.
    EXPECT_EQ(vesk_imm_ClearColorImage(queue, image, black), 1);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    ASSERT_EQ(vesk_CopyImageToBitmap(gpu.device, image, back.data()), 1);
    for (uint8_t b : back) ASSERT_EQ(b, 0);

    // Depth and stencil: D24 S8 clears both aspects.
    vesk_image_info_t depth_info = vesk_CreateImageInfo(4, 4);
    depth_info.format = vesk_format_d24_unorm_s8_uint;
    depth_info.flags = vesk_image_flag_depth_attachment | vesk_image_flag_transfer_dst;
    vesk_image_t* depth = vesk_GetImage(vesk_CreateImage(gpu.device, &depth_info));
    ASSERT_NE(depth, nullptr);
    queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    EXPECT_EQ(vesk_imm_ClearDepthStencilImage(queue, depth, 1.0f, 3), 1);
    // The image has no transfer source flag and is not read back. The return values and the
    // silence of the validation layer are what this part checks.
    EXPECT_EQ(vesk_imm_TransitionImage(queue, depth, vesk_resource_state_depth_attachment, 0, 1, 0, 1), 1);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
}

TEST(GpuImmediateCommands, BlitsAndResolvesKeepTheLayouts) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = vesk_CreateImageInfo(4, 4);
    info.flags = vesk_image_flag_sampled | vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst;
    vesk_image_t* source = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    vesk_image_t* target = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    std::vector<uint8_t> pixels(64);
    // The largest value is 63 x 3 = 189, so nothing wraps and all 64 bytes differ. A shifted or
    // swapped pixel therefore cannot compare equal.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 3);
    ASSERT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), pixels.size(), source, 4, 4), 1);
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    // Source and target rectangles are both 4 x 4, so nothing is scaled and the result can be
    // compared byte for byte.
    EXPECT_EQ(vesk_imm_BlitImage(queue, source, target, 0, 0, 4, 4, 0, 0, 4, 4, 0), 1);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    EXPECT_EQ(vesk_ImageRawLayout(source), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    std::vector<uint8_t> back(64);
    ASSERT_EQ(vesk_CopyImageToBitmap(gpu.device, target, back.data()), 1);
    EXPECT_EQ(back, pixels);
}

// A context record on the real device whose graphics record uses the device's one family, as the
// frame code's context would.
struct guarded_context {
    test_kit::mock_context owner;
    vesk_context_queue_t record = {};
    explicit guarded_context(vesk_device_t* device) : owner(device) {
        // This is the device's own family object, not a copy, so a hold counted through the
        // context is seen by a begin that knows only the device.
        record.family = device->queues.kinds[vesk_queue_kind_graphics]->families[0];
        // The context keeps a pointer into this object, so a guarded_context must stay where it
        // was built for as long as its context is used.
        owner.context->queues[0] = &record;
    }
};

// Runs the work on the calling thread and returns the elapsed time; results of the work come back
// through what the lambda captures.
uint64_t microseconds_of(const std::function<void()>& work) {
    uint64_t start = vesk_Microsecs();
    work();
    return vesk_Microsecs() - start;
}

TEST(GpuImmediateCommands, InsideAPassTaskTheyFailAtOnceWithALogLine) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    guarded_context context(gpu.device);
    vesk__enter_pass_task(context.owner.context);
    testing::internal::CaptureStdout();
    vesk_queue_t* queue = nullptr;
    uint64_t spent = microseconds_of([&] { queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics); });
    std::string printed = testing::internal::GetCapturedStdout();
    // Leaving takes no context, so every enter needs its own leave, and the begin at the end of
    // the test succeeds only after the last one.
    vesk__leave_pass_task();
    EXPECT_EQ(queue, nullptr);
    EXPECT_LT(spent, kSecondMicroseconds);
    EXPECT_NE(printed.find("inside a pass task"), std::string::npos) << printed;
    EXPECT_NE(gpu.log_text().find("Immediate command refused: asked for inside a pass task"), std::string::npos);
    // The upload of an image made inside a pass task fails the same way, and leaves no image.
    vesk__enter_pass_task(context.owner.context);
    testing::internal::CaptureStdout();
    vesk_image_info_t info = vesk_CreateImageInfo(2, 2);
    info.flags = vesk_image_flag_sampled | vesk_image_flag_transfer_dst;
    uint8_t pixels[16] = {};
    // The pixel size is right, 2 x 2 x 4 = 16 bytes, so the refused command buffer is what makes
    // this return the null handle.
    EXPECT_EQ(vesk_CreateImageWithPixels(gpu.device, pixels, sizeof(pixels), &info).value, 0u);
    // Ends the capture begun above and drops the text; gtest allows only one stdout capture at a
    // time.
    testing::internal::GetCapturedStdout();
    vesk__leave_pass_task();

    queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr) << "outside the task all is well again";
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
}

TEST(GpuImmediateCommands, WhileTheFrameHoldsTheOnlyQueueTheyFailAtOnce) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    guarded_context context(gpu.device);
    vesk__set_frame_queue_held(context.owner.context, 0, true);
    vesk__set_frame_queue_held(context.owner.context, 0, true); // counted once
    // The second call for the same context and record must not add a hold, or the count would no
    // longer match the single frame that holds the queue.
    EXPECT_EQ(context.record.family->frame_holds, 1);

    // From this thread and from another (a loader thread), neither waits.
    for (int from_other_thread = 0; from_other_thread < 2; ++from_other_thread) {
        vesk_queue_t* queue = nullptr;
        uint64_t spent = 0;
        testing::internal::CaptureStdout();
        // Compute is asked for although the hold was set on the graphics record: one family serves
        // both kinds, so the hold covers this request too.
        auto ask = [&] { spent = microseconds_of([&] { queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_compute); }); };
        if (from_other_thread) {
            // Joining at once makes it safe to read queue and spent below. The hold is lifted only
            // after the loop, so a begin that waited for it would block this join as well.
            std::thread(ask).join();
        } else {
            ask();
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(queue, nullptr) << from_other_thread;
        EXPECT_LT(spent, kSecondMicroseconds) << from_other_thread;
        EXPECT_NE(printed.find("while a frame holds every queue"), std::string::npos) << printed;
    }
    vesk__clear_frame_queue_holds(context.owner.context);
    EXPECT_EQ(context.record.family->frame_holds, 0);

    // The queue really held by this thread (as a frame's submission takes it): the wait could never
    // end, so it is refused at once too.
    vesk_queue_t* held = vesk__acquire_queue(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(held, nullptr);
    testing::internal::CaptureStdout();
    vesk_queue_t* queue = nullptr;
    // The family's hold count is back at 0 here, so the refusal has to come from noticing that the
    // calling thread itself has the queue.
    uint64_t spent = microseconds_of([&] { queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(queue, nullptr);
    EXPECT_LT(spent, kSecondMicroseconds);
    vesk__release_queue(held);

    queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
}

TEST(GpuImmediateCommands, ThreadsTakeTurnsOnTheOneQueue) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    std::vector<vesk_buffer_t*> buffers;
    // All buffers exist before the first thread starts, so the vector does not change while the
    // threads index it, and each thread fills only its own buffer.
    for (int t = 0; t < 4; ++t) buffers.push_back(vesk_CreateStagingBuffer(gpu.device, 256, nullptr));
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
                // Here another thread has the queue and will give it back, so the begin should
                // wait its turn rather than refuse. A null is skipped and leaves the total below 4
                // x 5 = 20.
                if (!queue) continue;
                // The multiplication puts t + 1 in all four bytes: t = 2 gives 0x03030303. The
                // last byte of each buffer is then enough to tell whose fill reached the end.
                vesk_imm_FillBuffer(queue, buffers[t], 0x01010101u * (uint32_t)(t + 1));
                if (vesk_imm_EndCommandBuffer(queue)) done++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(done.load(), 20);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(((uint8_t*)vesk_BufferData(buffers[t]))[255], t + 1);
        vesk_FreeBufferNow(buffers[t]);
    }
}

} // namespace

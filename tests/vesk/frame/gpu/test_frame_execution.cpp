// Frame graphs executed for real on lavapipe, headless, with synchronization validation on: a
// command graph clears an imported image through a render pass and copies it into a linear image
// read back on the host, with dynamic rendering and with classic render passes; a cached graph runs
// again frame after frame; a change of submission layout waits for the device once; a flush from
// inside a pass task fails at once.

#include <gtest/gtest.h>

#include <vector>

#include "context/context.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kSize = 32;
constexpr float kClear[4] = {1.0f, 0.5f, 0.0f, 1.0f};
constexpr uint32_t kClearBytes = 0xFF0080FFu; // R 255, G 128, B 0, A 255, little-endian RGBA

vesk_context_t* headless(test_device& gpu) {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    return vesk_CreateHeadlessContext(gpu.device, &info);
}

void declare_clear_and_copy(raw_image& target, raw_image& readback) { test_kit::declare_clear_and_copy(target, readback, kClear); }

std::vector<uint32_t> clear_and_copy(test_device& gpu) {
    vesk_context_t* context = headless(gpu);
    EXPECT_NE(context, nullptr) << gpu.log_text();
    if (!context) return {};
    std::vector<uint32_t> pixels;
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        EXPECT_TRUE(target.ok && readback.ok);
        EXPECT_EQ(vesk_BeginCommandGraph(context, "Clear And Copy", nullptr), 1);
        declare_clear_and_copy(target, readback);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
        pixels = readback.pixels();
        EXPECT_EQ(target.image.layout, (uint32_t)VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL); // the tracked layout follows the barriers
    }
    vesk_DestroyContext(context);
    return pixels;
}

TEST(FrameExecution, CommandGraphClearsAndCopiesAnImportedImage) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    std::vector<uint32_t> pixels = clear_and_copy(gpu);
    ASSERT_EQ(pixels.size(), (size_t)kSize * kSize);
    for (uint32_t value : pixels) ASSERT_EQ(value, kClearBytes);
}

TEST(FrameExecution, ClassicRenderPassesGiveTheSameBytes) {
    std::vector<uint32_t> dynamic_pixels;
    {
        test_device gpu;
        ASSERT_NE(gpu.device, nullptr);
        dynamic_pixels = clear_and_copy(gpu);
    }
    test_device gpu(test_kit::lavapipe(vesk_device_flag_force_legacy_render_pass));
    ASSERT_NE(gpu.device, nullptr);
    ASSERT_TRUE(gpu.device->flags & vesk_device_flag_legacy_render_pass);
    std::vector<uint32_t> classic_pixels = clear_and_copy(gpu);
    EXPECT_EQ(classic_pixels, dynamic_pixels);
    EXPECT_EQ(test_kit::count_lines_with(gpu.log_text(), "Created legacy VkRenderPass (cache size: 1)"), 1u);
}

// The same road with the renderer's own images: two images made with vesk_CreateImage, the first
// cleared in a render pass and copied into the second, which is read back with
// vesk_CopyImageToBitmap; the bytes are the clear colour with dynamic rendering and with classic
// render passes. An immediate read-back asked for inside a pass task fails at once.
struct created_images {
    vesk_image_handle target, copy;
    int task_read_back = -1;
};

void copy_and_read_inside_task(vesk_command_list_t* list, void* data) {
    test_kit::copy_target_to_readback(list, nullptr);
    auto* images = (created_images*)data;
    uint32_t pixels[kSize * kSize];
    images->task_read_back = vesk_CopyImageToBitmap(list->device, vesk_GetImage(images->copy), pixels);
}

std::vector<uint32_t> clear_copy_and_read_back(uint32_t device_flags) {
    test_device gpu(test_kit::lavapipe(device_flags));
    EXPECT_NE(gpu.device, nullptr);
    if (!gpu.device) return {};
    vesk_context_t* context = headless(gpu);
    vesk_image_info_t info = vesk_CreateImageInfo(kSize, kSize);
    info.flags = vesk_image_flag_device_local | vesk_image_flag_color_attachment | vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst;
    created_images images = {vesk_CreateImage(gpu.device, &info), vesk_CreateImage(gpu.device, &info)};
    std::vector<uint32_t> pixels(kSize * kSize);
    if (vesk_GetImage(images.target) && vesk_GetImage(images.copy)) {
        vesk_BeginCommandGraph(context, "Created Images", nullptr);
        test_kit::declare_clear_and_copy(vesk_GetImage(images.target), vesk_GetImage(images.copy), kClear, copy_and_read_inside_task,
                                          &images);
        std::string console;
        int status = -1;
        console = test_kit::stdout_of([&] { status = vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()); });
        EXPECT_EQ(status, vesk_flush_done) << gpu.log_text();
        EXPECT_EQ(images.task_read_back, 0) << "an immediate read-back inside a pass task is refused";
        EXPECT_EQ(vesk_CopyImageToBitmap(gpu.device, vesk_GetImage(images.copy), pixels.data()), 1);
    } else {
        ADD_FAILURE() << "images could not be made";
    }
    vesk_FreeImageNow(images.target);
    vesk_FreeImageNow(images.copy);
    vesk_DestroyContext(context);
    return pixels;
}

TEST(FrameExecution, CreatedImageIsClearedCopiedAndReadBack) {
    std::vector<uint32_t> dynamic_pixels = clear_copy_and_read_back(0);
    for (uint32_t value : dynamic_pixels) ASSERT_EQ(value, kClearBytes);
    EXPECT_EQ(clear_copy_and_read_back(vesk_device_flag_force_legacy_render_pass), dynamic_pixels);
}

// A cached frame graph on a headless context runs frame after frame, alternating slots, and each
// run clears anew (the readback is spoiled between runs to prove it).
TEST(FrameExecution, CachedGraphRunsEveryFrame) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless(gpu);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        ASSERT_TRUE(target.ok);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        for (int frame = 0; frame < 6; ++frame) {
            ASSERT_EQ(vesk_BeginFrame(context), 1);
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
            if (!graph) {
                ASSERT_EQ(frame, 0);
                vesk_BeginFrameGraph(context, "Cached", &key);
                declare_clear_and_copy(target, readback);
                graph = vesk_EndFrameGraph();
                ASSERT_NE(vesk_GetFrameGraphCachedSize(graph), 0u);
            }
            vesk_EndFrame(context, graph);
            ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph));
            ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
            EXPECT_EQ(readback.pixel(kSize - 1, kSize - 1), kClearBytes) << "frame " << frame;
            memset((char*)readback.mapped + readback.layout.offset, 0, readback.layout.size);
        }
        EXPECT_EQ(vesk_GetDeviceIdleWaitCount(context), 0u);
    }
    vesk_DestroyContext(context);
}

void clear_only(raw_image& target) {
    vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
    vesk_SetResourceClearColor(color, kClear[0], kClear[1], kClear[2], kClear[3]);
    vesk_BeginRenderPass("Clear");
    vesk_ConnectOutput(color);
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_EndPass();
}

// Graphs A and B of different submission layouts alternate in runs: the device is waited idle only when
// the layout changes, never when the same layout runs again.
TEST(FrameExecution, SubmissionLayoutChangeWaitsForTheDeviceOnce) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless(gpu);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        ASSERT_TRUE(target.ok);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        const char* order = "AAABBBBA";
        uint32_t expected_waits[] = {0, 0, 0, 1, 1, 1, 1, 2};
        for (int frame = 0; order[frame]; ++frame) {
            ASSERT_EQ(vesk_BeginFrame(context), 1);
            vesk_BeginFrameGraph(context, order[frame] == 'A' ? "Layout A" : "Layout B", nullptr);
            if (order[frame] == 'A') clear_only(target);
            else declare_clear_and_copy(target, readback);
            vesk_frame_graph_t* graph = vesk_EndFrameGraph();
            // lavapipe's one queue family puts every graph on one queue, so every layout is the
            // same there; graph B is given a layout of its own, as a second family would give it.
            if (order[frame] == 'B') graph->submission_layout_hash ^= 1;
            vesk_EndFrame(context, graph);
            EXPECT_EQ(vesk_GetDeviceIdleWaitCount(context), expected_waits[frame]) << "frame " << frame;
        }
        vesk_WaitForIdleDevice(gpu.device);
    }
    vesk_DestroyContext(context);
}

// Recording helpers that the renderer keeps valid: a clip partly off the top-left edge gets a
// scissor at 0 (a negative offset is invalid), a screen-sized viewport in a headless graph takes
// the pass's render area instead of reading a swapchain, and an image cleared inside a task is back
// in its recorded layout for the copy that follows. Any validation message fails the test.
void clip_and_viewport_task(vesk_command_list_t* list, void*) {
    vesk_cmd_Clip(list, -10.7f, 4.2f, 99.9f, 20.0f, 0.0f, 1.0f);
    vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
}

void clear_then_copy_task(vesk_command_list_t* list, void*) {
    vesk_cmd_ImageClear(list, vesk_GetResourceImage(vesk_GetPassInputResource(list, "Target")));
    test_kit::copy_target_to_readback(list, nullptr);
}

TEST(FrameExecution, RecordingHelpersStayValid) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless(gpu);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(target.ok && readback.ok);
        vesk_BeginCommandGraph(context, "Helpers", nullptr);
        vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
        vesk_resource_node_t* host = vesk_ImportImageResource("Readback", &readback.image, nullptr);
        vesk_SetResourceClearColor(color, kClear[0], kClear[1], kClear[2], kClear[3]);
        vesk_BeginRenderPass("Clear");
        vesk_ConnectOutput(color);
        vesk_SetPassTask(clip_and_viewport_task, nullptr);
        vesk_EndPass();
        vesk_BeginTransferPass("Wipe And Copy");
        vesk_ConnectInput(color);
        vesk_ConnectOutput(host);
        vesk_SetPassTask(clear_then_copy_task, nullptr);
        vesk_EndPass();
        ASSERT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), vesk_flush_done);
        EXPECT_EQ(readback.pixel(3, 3), 0u); // wiped before the copy
        EXPECT_EQ(readback.pixel(kSize - 1, kSize - 1), 0u);
        EXPECT_EQ(target.backend.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    }
    vesk_DestroyContext(context);
}

struct nested_flush {
    vesk_frame_graph_t* graph;
    int status;
};

void flush_inside(vesk_command_list_t*, void* data) {
    auto* nested = (nested_flush*)data;
    nested->status = vesk_FlushFrameGraph(nested->graph);
}

// A flush asked for inside a pass task fails at once with a message, and the frame goes on.
TEST(FrameExecution, FlushInsideAPassTaskFailsAtOnce) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless(gpu);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        ASSERT_TRUE(target.ok);
        nested_flush nested = {nullptr, -1};
        vesk_BeginCommandGraph(context, "Nested", nullptr);
        vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
        vesk_BeginRenderPass("Clear");
        vesk_ConnectOutput(color);
        vesk_SetPassTask(flush_inside, &nested);
        vesk_EndPass();
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        nested.graph = graph;
        std::string console = test_kit::stdout_of([&] { EXPECT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done); });
        EXPECT_EQ(nested.status, vesk_flush_failed);
        EXPECT_NE(console.find("cannot be flushed from inside a pass task"), std::string::npos) << console;
        EXPECT_EQ(vesk__in_pass_task(), 0);
    }
    vesk_DestroyContext(context);
}

} // namespace

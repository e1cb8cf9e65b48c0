// The frame cycle in a real window: a GLFW window on an Xvfb display of the test's own, presenting
// through lavapipe with synchronization validation on. Frames whose graph clears the swapchain
// image show the clear colour in a screenshot of the display (xwd); a frame whose graph has nothing
// for the swapchain still presents; a resize rebuilds the swapchain and later frames draw at the
// new size; a vsync toggle rebuilds once. Any validation message fails the test.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/context.h"
#include "context/swapchain.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/watchdog.h"
#include "support/vesk/glfw_suite.h"
#include "vesk/vesk_glfw.h"

extern char** environ;

namespace {

using test_kit::test_device;
using test_kit::screenshot;
using test_kit::take_screenshot;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr float kFrameClear[4] = {0.2f, 0.4f, 0.6f, 1.0f}; // 51, 102, 153 exactly
constexpr uint32_t kClearRgb = 51u << 16 | 102u << 8 | 153u;

class Frames : public test_kit::glfw_suite<Frames> {
public:
    static constexpr const char* kScreen = "640x480x24";

protected:
    static vesk_context_t* open(test_device& gpu, vesk_window_data_t* window) {
        vesk_implglfw_CreateWindow(window, 0, 0, kWidth, kHeight, false, "Frames");
        vesk_create_context_info_t info = {};
        info.title = "Frames";
        info.context_memory_size = 4u << 20;
        vesk_context_t* context = vesk_CreateContext(gpu.device, window, &info);
        if (context) vesk_SetSwapchainClearColor(context, kFrameClear[0], kFrameClear[1], kFrameClear[2], kFrameClear[3]);
        return context;
    }
    static void close(vesk_context_t* context, vesk_window_data_t* window) {
        vesk_DestroyContext(context);
        glfwDestroyWindow((GLFWwindow*)window->window);
    }

    // One frame whose graph (cached under the swapchain's size) clears the swapchain image. False
    // when the frame was skipped.
    static bool clear_frame(vesk_context_t* context) {
        glfwPollEvents();
        if (!vesk_BeginFrame(context)) return false;
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
        if (!graph) {
            vesk_BeginFrameGraph(context, "Clear Swapchain", &key);
            vesk_ImportSwapchainResource();
            vesk_BeginRenderPass("Clear");
            vesk_ConnectSwapChainOutput();
            vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
            vesk_EndPass();
            graph = vesk_EndFrameGraph();
        }
        vesk_EndFrame(context, graph);
        return true;
    }

    std::string screenshot_path() const { return std::string(testing::TempDir()) + "vesk_frames.xwd"; }
};

TEST_F(Frames, ClearedSwapchainShowsTheClearColour) {
    test_kit::watchdog guard(60, "120 windowed frames");
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    int drawn = 0;
    for (int frame = 0; frame < 120; ++frame) drawn += clear_frame(context) ? 1 : 0;
    EXPECT_EQ(drawn, 120);
    vesk_WaitForIdleDevice(gpu.device);
    screenshot shot;
    ASSERT_TRUE(take_screenshot(display->name, screenshot_path(), &shot));
    ASSERT_GE(shot.width, (uint32_t)kWidth);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < (uint32_t)kHeight; y += 7) {
        for (uint32_t x = 0; x < (uint32_t)kWidth; x += 7) wrong += shot.at(x, y) != kClearRgb ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "pixel (10, 10) is " << std::hex << shot.at(10, 10);
    EXPECT_EQ(shot.at(kWidth + 20, kHeight + 20) == kClearRgb, false); // outside the window: the root
    close(context, &window);
}

// Frames with no graph, or with a graph that draws only an offscreen image, still present the
// acquired image (otherwise the swapchain's images run out and the next acquire never returns).
TEST_F(Frames, GraphsWithNothingForTheSwapchainStillPresent) {
    test_kit::watchdog guard(60, "frames without a swapchain pass");
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    {
        test_kit::raw_image target(gpu.device, 16, 16, test_kit::raw_image::attachment);
        ASSERT_TRUE(target.ok);
        for (int frame = 0; frame < 12; ++frame) {
            ASSERT_EQ(vesk_BeginFrame(context), 1) << frame;
            if (frame % 2 == 0) {
                vesk_EndFrame(context, nullptr);
                continue;
            }
            vesk_BeginFrameGraph(context, "Offscreen", nullptr);
            vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
            vesk_BeginRenderPass("Clear");
            vesk_ConnectOutput(color);
            vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
            vesk_EndPass();
            vesk_EndFrame(context, vesk_EndFrameGraph());
        }
        vesk_WaitForIdleDevice(gpu.device);
    }
    close(context, &window);
}

TEST_F(Frames, ResizeRebuildsAndLaterFramesDrawAtTheNewSize) {
    test_kit::watchdog guard(60, "frames across a resize");
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(clear_frame(context));
    glfwSetWindowSize((GLFWwindow*)window.window, 400, 300);
    bool recreated = false;
    for (int frame = 0; frame < 100 && !recreated; ++frame) {
        clear_frame(context);
        recreated = vesk_GetSwapChainExtent(context).width == 400;
        if (!recreated) glfwWaitEventsTimeout(0.01);
    }
    ASSERT_TRUE(recreated);
    EXPECT_EQ(vesk_GetSwapChainExtent(context).height, 300u);
    for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(clear_frame(context));
    vesk_WaitForIdleDevice(gpu.device);
    screenshot shot;
    ASSERT_TRUE(take_screenshot(display->name, screenshot_path(), &shot));
    EXPECT_EQ(shot.at(390, 290), kClearRgb) << std::hex << shot.at(390, 290);
    close(context, &window);
}

TEST_F(Frames, VsyncToggleRebuildsOnce) {
    test_kit::watchdog guard(60, "frames across a vsync change");
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    ASSERT_TRUE(clear_frame(context));
    uint32_t image_count = context->swapchain->image_count;
    vesk_EnableVSync(context);
    int rebuilds = 0;
    for (int frame = 0; frame < 8; ++frame) { // a rebuild at a present shows until the next frame begins
        ASSERT_TRUE(clear_frame(context));
        rebuilds += vesk_SwapchainWasRecreated(context) ? 1 : 0;
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(vesk_VSyncEnabled(context));
    EXPECT_EQ(context->swapchain->present_mode, (uint32_t)vesk_present_mode_fifo);
    EXPECT_EQ(context->swapchain->image_count, image_count);
    vesk_WaitForIdleDevice(gpu.device);
    close(context, &window);
}

} // namespace

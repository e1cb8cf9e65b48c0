// Windowed contexts for real: a GLFW window on an Xvfb display of the test's own, presenting through
// lavapipe with the validation layer on. The swapchain takes the image count, format and present
// mode the rules give for this surface; vsync requests take effect at the next present; a resize
// rebuilds the swapchain at the new size; a minimised window keeps the last size; destroying the
// context leaves no leak. Any validation message fails the test.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>

#include "context/context.h"
#include "context/swapchain.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/vesk/glfw_suite.h"
#include "window/window.h"

namespace {

using test_kit::count_lines_with;
using test_kit::test_device;
using test_kit::stdout_of;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr const char* kContextLeakLine = "There are still used memory blocks in a vesk context";

// What lavapipe offers a window under Xvfb.
constexpr uint32_t kXvfbImageCount = 4;                      // minimum 3, no maximum: 3 + 1
constexpr uint32_t kDefaultFormat = vesk_format_b8g8r8a8_unorm; // the default preference, offered

// One Xvfb display and GLFW for the whole suite; each test makes its own device and window.
class Windows : public test_kit::glfw_suite<Windows> {
public:
    static constexpr const char* kScreen = "1920x1080x24";

protected:
    static vesk_create_context_info_t window_info(uint32_t flags = 0) {
        vesk_create_context_info_t info = {};
        info.title = "Window Test";
        info.context_memory_size = 2u << 20;
        info.flags = flags;
        return info;
    }

    // The present step's part in vsync: a pending request flips the state and rebuilds.
    static bool present_step(vesk_context_t* context) {
        return vesk__take_vsync_request(context) && vesk__recreate_swapchain(context);
    }

    // Destroys the context and returns what it printed (a leak would be printed).
    static std::string destroy(vesk_context_t* context) {
        return stdout_of([&] { vesk_DestroyContext(context); });
    }

    // A kWidth x kHeight window at the origin and a context on it (null when it could not be made).
    static vesk_context_t* open(test_device& gpu, vesk_window_data_t* window, uint32_t flags = 0) {
        vesk_implglfw_CreateWindow(window, 0, 0, kWidth, kHeight, false, "Window Test");
        vesk_create_context_info_t info = window_info(flags);
        return vesk_CreateContext(gpu.device, window, &info);
    }
    // Polls events until the window data's size callback reports a framebuffer and a window of
    // width x height (the server applies a size asynchronously, then GLFW reports it); false when
    // it never does.
    static bool size_events_report(vesk_window_data_t* data, int32_t width, int32_t height) {
        for (int i = 0; i < 100; ++i) {
            glfwPollEvents();
            int32_t fb_width = 0, fb_height = 0, window_width = 0, window_height = 0;
            data->size_callback(data, &fb_width, &fb_height, &window_width, &window_height);
            if (fb_width == width && fb_height == height && window_width == width && window_height == height) return true;
            glfwWaitEventsTimeout(0.02);
        }
        return false;
    }
    // Destroys the context, expecting no leak, then its window.
    static void close(vesk_context_t* context, vesk_window_data_t* window) {
        EXPECT_EQ(destroy(context).find(kContextLeakLine), std::string::npos);
        glfwDestroyWindow((GLFWwindow*)window->window);
    }
};

TEST_F(Windows, SwapchainTakesTheSurfacesFormatImageCountAndPresentMode) {
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_implglfw_CreateWindow(&window, 10, 20, kWidth, kHeight, false, "Window Test");
    ASSERT_NE(window.window, nullptr);
    EXPECT_NE(window.native_window, nullptr);
    EXPECT_NE(window.native_display, nullptr);
    EXPECT_EQ(window.size_callback, &vesk_implglfw_GetWindowSizeCallback);

    vesk_create_context_info_t info = window_info();
    vesk_context_t* context = vesk_CreateContext(gpu.device, &window, &info);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    vesk_swapchain_t* swapchain = vesk_GetSwapchain(context);
    ASSERT_NE(swapchain, nullptr);
    EXPECT_EQ(swapchain->image_count, kXvfbImageCount);
    EXPECT_EQ(vesk_GetSwapchainFormat(swapchain), kDefaultFormat);
    EXPECT_EQ(swapchain->color_space, 0u);
    EXPECT_EQ(swapchain->present_mode, (uint32_t)vesk_present_mode_immediate); // vsync off: first of the offered
    EXPECT_EQ(vesk_ScreenWidth(context), (uint32_t)kWidth);
    EXPECT_EQ(vesk_ScreenHeight(context), (uint32_t)kHeight);
    EXPECT_EQ(vesk_GetWindowExtent(context).width, (uint32_t)kWidth);
    EXPECT_FLOAT_EQ(vesk_DPIScale(context), 1.0f);
    EXPECT_EQ(vesk_Window(context), window.window);
    EXPECT_EQ(vesk_NativeWindow(context), window.native_window);
    EXPECT_FALSE(vesk_SwapchainWasRecreated(context));
    for (uint32_t i = 0; i < swapchain->image_count; ++i) {
        EXPECT_NE(swapchain->views[i], nullptr) << i;
        EXPECT_EQ(swapchain->images[i].info.width, (uint32_t)kWidth);
        EXPECT_EQ(swapchain->images[i].info.format, kDefaultFormat);
    }
    EXPECT_EQ(context->queue_count, 1u); // lavapipe: one family does everything
    std::string log = gpu.log_text();
    EXPECT_EQ(count_lines_with(log, "Swapchain: Found exact user preference: Format 44, Colorspace 0"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "Queue family 0 present support: yes"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "Finished vesk initialisation"), 1u) << log;

    close(context, &window);
}

TEST_F(Windows, VsyncRequestsTakeEffectAtTheNextPresent) {
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window, vesk_context_info_flag_vsync);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    EXPECT_EQ(context->swapchain->present_mode, (uint32_t)vesk_present_mode_fifo);
    EXPECT_TRUE(vesk_VSyncEnabled(context));

    vesk_EnableVSync(context); // already on: nothing to do at the present
    EXPECT_FALSE(present_step(context));
    EXPECT_EQ(context->swapchain->present_mode, (uint32_t)vesk_present_mode_fifo);

    vesk_DisableVSync(context);
    vesk_DisableVSync(context); // asked twice: still one change
    EXPECT_TRUE(vesk_VSyncEnabled(context)); // not before the present
    EXPECT_TRUE(present_step(context));
    EXPECT_FALSE(vesk_VSyncEnabled(context));
    EXPECT_EQ(context->swapchain->present_mode, (uint32_t)vesk_present_mode_immediate);
    EXPECT_TRUE(vesk_SwapchainWasRecreated(context));
    EXPECT_FALSE(present_step(context));

    vesk_EnableVSync(context);
    EXPECT_TRUE(present_step(context));
    EXPECT_EQ(context->swapchain->present_mode, (uint32_t)vesk_present_mode_fifo);
    EXPECT_EQ(context->swapchain->image_count, kXvfbImageCount);

    close(context, &window);
}

TEST_F(Windows, ResizeRebuildsAtTheNewSizeAndAMinimisedWindowKeepsTheLastSize) {
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_context_t* context = open(gpu, &window);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    vesk_SetSwapchainClearColor(context, 0.25f, 0.5f, 0.75f, 1.0f);

    glfwSetWindowSize((GLFWwindow*)window.window, 800, 600);
    ASSERT_TRUE(size_events_report(&context->window, 800, 600));
    ASSERT_TRUE(vesk__recreate_swapchain(context)) << gpu.log_text();
    EXPECT_EQ(vesk_GetSwapChainExtent(context).width, 800u);
    EXPECT_EQ(vesk_GetSwapChainExtent(context).height, 600u);
    EXPECT_EQ(context->window.window_width, 800);
    EXPECT_TRUE(vesk_SwapchainWasRecreated(context));
    EXPECT_FLOAT_EQ(context->swapchain->clear_color[2], 0.75f); // the caller's clear colour outlives the rebuild

    // Minimised: GLFW reports a 0 x 0 framebuffer, which Xvfb (no window manager) never does, so the
    // callback is given that size; it answers with the last valid one and the rebuild keeps it.
    context->window.size_callback = [](vesk_window_data_t* data, int32_t* fb_width, int32_t* fb_height, int32_t* width,
                                       int32_t* height) {
        *fb_width = *fb_height = 0;
        *width = *height = 0;
        vesk__keep_last_framebuffer_size(data, fb_width, fb_height);
        return *fb_height;
    };
    ASSERT_TRUE(vesk__recreate_swapchain(context)) << gpu.log_text();
    EXPECT_EQ(vesk_GetSwapChainExtent(context).width, 800u);
    EXPECT_EQ(vesk_GetSwapChainExtent(context).height, 600u);
    EXPECT_FLOAT_EQ(vesk_DPIScale(context), 1.0f); // a window width of 0 leaves the scale as it was

    close(context, &window);
}

// The present asks for the window's size every frame; GLFW's own queries would each wait for the X
// server. The size callback answers from the sizes of the window's size events: a size the server
// has not reported yet is not seen, one it reported is, also through an application's size callbacks
// installed afterwards that pass the events on, and a minimised window still keeps its last size.
TEST_F(Windows, TheSizeCallbackReportsTheSizesOfTheWindowsSizeEvents) {
    vesk_window_data_t window;
    vesk_implglfw_CreateWindow(&window, 0, 0, kWidth, kHeight, false, "Window Test");
    ASSERT_NE(window.window, nullptr);
    GLFWwindow* glfw_window = (GLFWwindow*)window.window;
    int32_t fb_width = 0, fb_height = 0, width = 0, height = 0;
    EXPECT_EQ(window.size_callback(&window, &fb_width, &fb_height, &width, &height), kHeight);
    EXPECT_EQ(fb_width, kWidth);
    EXPECT_EQ(width, kWidth);

    glfwSetWindowSize(glfw_window, 800, 600);
    int32_t server_width = 0, server_height = 0;
    glfwGetWindowSize(glfw_window, &server_width, &server_height); // asks the server, which has it already
    EXPECT_EQ(server_width, 800);
    window.size_callback(&window, &fb_width, &fb_height, &width, &height);
    EXPECT_EQ(fb_width, kWidth) << "no size event was polled yet";
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(size_events_report(&window, 800, 600));

    // An application's callbacks in front, passing the events on.
    static GLFWwindowsizefun window_size_before = nullptr;
    static GLFWframebuffersizefun framebuffer_size_before = nullptr;
    static int application_events = 0;
    window_size_before = glfwSetWindowSizeCallback(glfw_window, [](GLFWwindow* w, int x, int y) {
        application_events++;
        window_size_before(w, x, y);
    });
    framebuffer_size_before = glfwSetFramebufferSizeCallback(glfw_window, [](GLFWwindow* w, int x, int y) {
        application_events++;
        framebuffer_size_before(w, x, y);
    });
    glfwSetWindowSize(glfw_window, 700, 500);
    EXPECT_TRUE(size_events_report(&window, 700, 500));
    EXPECT_EQ(application_events, 2);

    // A minimised window reports a 0 x 0 framebuffer (Xvfb without a window manager never does): the
    // event is given by hand, and the last valid size is kept.
    framebuffer_size_before(glfw_window, 0, 0);
    window.size_callback(&window, &fb_width, &fb_height, &width, &height);
    EXPECT_EQ(fb_width, 700);
    EXPECT_EQ(fb_height, 500);
    glfwDestroyWindow(glfw_window);
}

// glfwCreateWindow can fail; the window data then has no window, and a context on it is refused
// with the surface message instead of crashing inside GLFW.
TEST_F(Windows, AContextOnAWindowThatCouldNotBeMadeFailsCleanly) {
    test_device gpu(test_kit::lavapipe(0, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window = {};
    vesk_create_context_info_t info = window_info();
    vesk_context_t* context = nullptr;
    std::string printed = stdout_of([&] { context = vesk_CreateContext(gpu.device, &window, &info); });
    EXPECT_EQ(context, nullptr);
    EXPECT_NE(printed.find("Unable to create window surface!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to initialise the renderer. Check any validation errors."), std::string::npos);
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device), 0u);
}

// The editor's one-call device, with a context that the device's destruction cleans up.
TEST_F(Windows, GlfwDeviceMakesWindowedContextsAndDestroysThemWithItself) {
    test_kit::temporary_folder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0); // the device logs to "./"
    test_kit::keep_validation_layer_loaded();
    vesk_device_t* device = vesk_implglfw_CreateVulkanDevice(vesk_device_flag_validation | vesk_device_flag_synchronization_validation |
                                                             vesk_device_flag_log_to_memory);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->options.memory_pool_size, 0x2000000u);
    vesk_window_data_t window;
    vesk_implglfw_CreateWindow(&window, 0, 0, kWidth, kHeight, false, "Window Test");
    vesk_create_context_info_t info = window_info();
    vesk_context_t* context = vesk_CreateContext(device, &window, &info);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(vesk_GetDeviceContextCount(device), 1u);
    EXPECT_EQ(vesk_GetValidationErrorCount(device), 0u);
    std::string printed = stdout_of([&] { vesk_DestroyDevice(device); });
    EXPECT_NE(printed.find("Successful shutdown of Vesk Device."), std::string::npos) << printed;
    glfwDestroyWindow((GLFWwindow*)window.window);
    EXPECT_EQ(chdir(previous), 0);
}

} // namespace

// Devices and windows for the renderer's benchmarks on lavapipe (validation off):
//
//   vesk_test::bench_window window;
//   if (!window.open(state, "Loop", 640, 480)) return;   // skipped, with the reason, otherwise
//   ... window.device, window.context ...                 // all closed at the end of the scope
//
//   vesk_test::bench_headless gpu;                          // the same without a window
//   if (!gpu.ready(state)) return;
#pragma once

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "vesk/vesk.h"
#include "vesk/vesk_glfw.h"

namespace vesk_test {

// A lavapipe device without validation; with window support (GLFW started) when asked.
inline vesk_device_t* lavapipe_device(bool window) {
    if (window) return vesk_implglfw_CreateVulkanDevice(0);
    vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(0);
    return builder ? vesk_EndDeviceBuilder(builder) : nullptr;
}

// A device and a headless context on it, for benchmarks that draw offscreen; both destroyed at the
// end of the scope.
struct bench_headless {
    vesk_device_t* device = lavapipe_device(false);
    vesk_context_t* context = nullptr;

    bench_headless() {
        if (!device) return;
        vesk_create_context_info_t info = {};
        context = vesk_CreateHeadlessContext(device, &info);
    }
    // False, with the benchmark skipped and told why, without a device or a context.
    bool ready(benchmark::State& state) const {
        if (!context) state.SkipWithError(device ? "no headless context" : "no lavapipe device");
        return context != nullptr;
    }
    ~bench_headless() {
        if (context) vesk_DestroyContext(context);
        if (device) vesk_DestroyDevice(device);
    }
};

// A window on the X display with its own device and context.
struct bench_window {
    vesk_device_t* device = nullptr;
    vesk_window_data_t window = {};
    vesk_context_t* context = nullptr;

    // False, with the benchmark skipped and told why, without a display, a device or a context.
    bool open(benchmark::State& state, const char* title, int32_t width, int32_t height) {
        if (!getenv("DISPLAY")) {
            state.SkipWithError("no X display (run under xvfb-run -a)");
            return false;
        }
        device = lavapipe_device(true);
        if (!device) {
            state.SkipWithError("no lavapipe device with window support");
            return false;
        }
        vesk_implglfw_CreateWindow(&window, 0, 0, width, height, false, title);
        vesk_create_context_info_t info = {};
        context = vesk_CreateContext(device, &window, &info);
        if (!context) state.SkipWithError("no window context");
        return context != nullptr;
    }
    ~bench_window() {
        if (context) vesk_DestroyContext(context);
        if (window.window) glfwDestroyWindow((GLFWwindow*)window.window);
        if (device) vesk_DestroyDevice(device);
    }
};

} // namespace vesk_test

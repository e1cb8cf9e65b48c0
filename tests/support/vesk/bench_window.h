// Headless contexts and windows for the renderer's benchmarks on lavapipe, on the kit's device without
// validation:
//
//   test_kit::bench_window window;
//   if (!window.open(state, "Loop", 640, 480)) return;   // skipped, with the reason, otherwise
//   ... window.device, window.context ...                 // all closed at the end of the scope
//
//   test_kit::bench_headless gpu;                          // the same without a window
//   if (!gpu.ready(state)) return;
#pragma once

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vesk/vesk_glfw.h"

namespace test_kit {

// A device and a headless context on it, for benchmarks that draw offscreen; both destroyed at the
// end of the scope.
struct bench_headless {
    test_device gpu{lavapipe_for_benchmarks()};
    vesk_device_t* device = gpu.device;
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
    }
};

// A window on the X display with its own device and context.
struct bench_window {
    std::unique_ptr<test_device> gpu;
    vesk_device_t* device = nullptr;
    vesk_window_data_t window = {};
    vesk_context_t* context = nullptr;

    // False, with the benchmark skipped and told why, without a display, a device or a context.
    bool open(benchmark::State& state, const char* title, int32_t width, int32_t height) {
        if (!getenv("DISPLAY")) {
            state.SkipWithError("no X display (run under xvfb-run -a)");
            return false;
        }
        gpu = std::make_unique<test_device>(lavapipe_for_benchmarks(true));
        device = gpu->device;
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
        gpu.reset();
    }
};

} // namespace test_kit

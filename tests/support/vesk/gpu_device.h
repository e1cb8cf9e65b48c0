// A real device on lavapipe for GPU tests, with the validation layer (synchronization validation
// included) and validation messages collected in memory. One line gets a device:
//
//   vesk_test::gpu_device gpu;                      // gpu.device is ready, or the test has failed
//   vesk_test::gpu_device gpu(vesk_device_flag_memory_budget, [](vesk_device_builder_t* b) { ... });
//
// At the end of the test the device is destroyed, and the test fails when
// - the number of distinct validation messages collected differs from the expected number (0 unless
//   the test calls expect_validation_messages), listing them;
// - the validation layer reported anything while the device was being destroyed;
// - destruction did not end with "Successful shutdown of Vesk Device." (a leak of the renderer's).
// The log goes to a temporary folder of the test's own (log_text() reads it), removed afterwards.
// CTest sets VK_ICD_FILENAMES and XDG_RUNTIME_DIR, so only lavapipe is seen.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/device.h"
#include "support/vesk/temporary_folder.h"
#include "vesk/vesk.h"

namespace vesk_test {

// What every device makes at creation: the default 2D and cube images and the debug overlay's font
// image, and the font's sampler (which takes index 0 of the sampler binding and of binding 3).
constexpr uint32_t kDeviceImages = 3;
constexpr uint32_t kDeviceSamplers = 1;

#define VESK_TEST_SHUTDOWN_LINE "Successful shutdown of Vesk Device."
#define VESK_TEST_LAYER_LINE "Validation Layer: Validation" // how the layer's own findings start in the log

// The validation layer stays loaded for the whole process: the loader unloads it with each
// instance, and a leak report must still be able to name it (its own leaks are suppressed by
// library name, which an unloaded library no longer has).
inline void keep_validation_layer_loaded() {
    static void* layer = dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_LOCAL);
    (void)layer;
}

struct gpu_device {
    temporary_folder folder;
    vesk_device_t* device = nullptr;
    uint32_t expected_messages = 0;
    std::string shutdown_console;          // what destruction printed

    explicit gpu_device(uint32_t flags = 0, const std::function<void(vesk_device_builder_t*)>& configure = nullptr) {
        keep_validation_layer_loaded();
        vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(flags);
        vesk_AddDeviceBuilderValidation(builder);
        vesk_DeviceBuilderLogToMemory(builder);
        vesk_DeviceBuilderLogPath(builder, folder.path.c_str());
        if (configure) configure(builder);
        device = vesk_EndDeviceBuilder(builder);
        EXPECT_NE(device, nullptr) << "no device on lavapipe; the log says:\n" << log_text();
    }
    ~gpu_device() { destroy(); }
    gpu_device(const gpu_device&) = delete;
    gpu_device& operator=(const gpu_device&) = delete;

    // The test expects this many distinct validation messages by the end.
    void expect_validation_messages(uint32_t count) { expected_messages = count; }
    std::string log_text() const { return read_text_file(folder.log_path()); }

    // Destroys the device now and runs the end-of-test checks (the destructor does it otherwise).
    void destroy() {
        if (!device) return;
        uint32_t collected = vesk_GetValidationErrorCount(device);
        EXPECT_EQ(collected, expected_messages) << "validation messages collected:\n" << collected_messages();
        uint32_t layer_lines_before = count_lines_with(log_text(), VESK_TEST_LAYER_LINE);
        testing::internal::CaptureStdout();
        vesk_DestroyDevice(device);
        shutdown_console = testing::internal::GetCapturedStdout();
        device = nullptr;
        EXPECT_EQ(count_lines_with(log_text(), VESK_TEST_LAYER_LINE), layer_lines_before)
            << "the validation layer reported while the device was destroyed:\n" << log_text();
        EXPECT_NE(shutdown_console.find(VESK_TEST_SHUTDOWN_LINE), std::string::npos) << shutdown_console;
    }

    // The first text of every collected validation message.
    std::string collected_messages() const {
        std::string texts;
        const vesk_map* validation = &device->log.validation;
        for (uint32_t i = 0; i < vesk__vec_count(validation->values); ++i) {
            if (validation->values[i]) texts += std::string((const char*)validation->values[i]) + "\n";
        }
        return texts;
    }
};

} // namespace vesk_test

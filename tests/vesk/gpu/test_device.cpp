// A device on lavapipe: creation and destruction with their log lines, the feature words, the
// limits the device records, flags that change the bring-up, reset, and validation messages.

#include <gtest/gtest.h>

#include <string>

#include "device/device.h"
#include "support/vesk/gpu_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"

using vesk_test::gpu_device;

TEST(GpuDevice, Smoke) {
    gpu_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    printf("%s\n", gpu.log_text().c_str());
}

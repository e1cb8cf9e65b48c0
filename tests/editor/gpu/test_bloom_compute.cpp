// The preview's bloom chain on lavapipe with the validation layer on: both compute shaders of the
// resource package build their compute objects; without the package neither is made, each with a line.
#include <gtest/gtest.h>

#include <string>

#include "preview/preview.h"
#include "preview/render_shaders.h"
#include "support/editor/library_memory.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

// The package is read into the library's memory.
class BloomComputeOnGpu : public test_kit::LibraryMemoryTest {};

// Frees the record, lets the device destroy what it deferred, then runs the device's own checks.
void Release(test_kit::test_device& gpu, BloomComputes* bloom) {
    ReleaseBloomCompute(bloom);
    vesk_WaitForIdleDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    gpu.destroy();
}

TEST_F(BloomComputeOnGpu, BothComputesAreBuiltFromThePackage) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    BloomComputes bloom = {};
    EXPECT_TRUE(PrepareBloomCompute(gpu.device, &bloom)) << gpu.log_text();
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        EXPECT_NE(vesk_GetCompute(bloom.computes[i]), nullptr) << kBloomShaderEntries[i].name;
    }
    Release(gpu, &bloom);
    for (uint32_t i = 0; i < BloomShader_Count; ++i) EXPECT_FALSE(vesk_IsValidHandle(bloom.shaders[i]));
    CloseResourcePackage();
}

TEST_F(BloomComputeOnGpu, WithoutThePackageNeitherIsMadeAndEachGetsALine) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    SetResourcePackagePath("no such folder/resources.pkg");
    BloomComputes bloom = {};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PrepareBloomCompute(gpu.device, &bloom));
    const std::string printed = testing::internal::GetCapturedStdout();
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        EXPECT_FALSE(vesk_IsValidHandle(bloom.computes[i]));
        EXPECT_NE(printed.find(std::string("The bloom compute of the shader \"") + kBloomShaderEntries[i].name + "\" could not be made"),
                  std::string::npos)
            << printed;
    }
    Release(gpu, &bloom);
    CloseResourcePackage();
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
}

} // namespace

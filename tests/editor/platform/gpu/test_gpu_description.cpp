// The crash report's GPU description on lavapipe: the format holds with this machine's values,
// checked by pattern so that driver and Vulkan versions may change.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/crash_reports.h"
#include "support/vesk/test_device.h"

namespace {

TEST(GpuDescription, DescribesLavapipeInTheCrashReportFormat) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    char text[vyr_editor::kGpuDescriptionSize];
    ASSERT_TRUE(vyr_editor::DescribeGpuForCrashReport(gpu.device, text));
    // "llvmpipe (LLVM 15.0.6, 256 bits) | vendor 0x10005 device 0x0000 | Vulkan 1.4.305 | driver llvmpipe Mesa 25.0.7 (LLVM 15.0.6) (raw 104857607)"
    const std::regex format(R"(llvmpipe \(LLVM [^|]+\) \| vendor 0x10005 device 0x[0-9A-F]{4,} \| )"
                            R"(Vulkan 1\.([2-9]|[1-9][0-9])\.[0-9]+ \| driver llvmpipe Mesa .+ \(raw [0-9]+\))");
    EXPECT_TRUE(std::regex_match(std::string(text), format)) << text;
    vyr_editor::RecordGpuInfoForCrashReport(gpu.device); // hands it to the crash handler, of which there is none
}

} // namespace

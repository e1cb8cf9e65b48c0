// Headless contexts on lavapipe with the validation layer on: made, reset and destroyed with no leak
// message and no validation message, and a context left alive destroyed with its device.

#include <gtest/gtest.h>

#include <string>

#include "context/context.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"

namespace {

using test_kit::count_lines_with;
using test_kit::test_device;
using test_kit::stdout_of;

constexpr const char* kContextLeakLine = "There are still used memory blocks in a vesk context";

vesk_create_context_info_t headless_info() {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    return info;
}

TEST(HeadlessContexts, MadeUsedAndDestroyedWithoutLeaks) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_create_context_info_t info = headless_info();
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device, &info);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    EXPECT_TRUE(vesk_ContextIsHeadless(context));
    EXPECT_EQ(vesk_GetSwapchain(context), nullptr);
    EXPECT_EQ(context->queue_count, 1u); // lavapipe: one family does everything
    EXPECT_EQ(context->kind_index[1], 0u);
    EXPECT_EQ(context->kind_index[2], 0u);
    for (const vesk_execution_timeline_t& timeline : context->frame_timelines) EXPECT_NE(timeline.backend, nullptr);
    for (const vesk_execution_timeline_t& timeline : context->queue_timelines) EXPECT_NE(timeline.backend, nullptr);
    ASSERT_NE(vesk_GetUtilityTimeline(context), nullptr); // a caller-made timeline the context releases itself
    std::string log = gpu.log_text();
    EXPECT_EQ(count_lines_with(log, "Create context queue command buffer pools"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "Finished vesk initialisation"), 1u) << log;

    EXPECT_TRUE(vesk_ResetContext(context, nullptr));
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device), 1u);
    EXPECT_EQ(context->queue_count, 1u);

    std::string printed = stdout_of([&] { vesk_DestroyContext(context); });
    EXPECT_EQ(printed.find(kContextLeakLine), std::string::npos) << printed;
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device), 0u);
}

TEST(HeadlessContexts, AContextLeftAliveIsDestroyedWithItsDevice) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_create_context_info_t info = headless_info();
    ASSERT_NE(vesk_CreateHeadlessContext(gpu.device, &info), nullptr);
    ASSERT_NE(vesk_CreateHeadlessContext(gpu.device, &info), nullptr);
    EXPECT_EQ(vesk_GetDeviceContextCount(gpu.device), 2u);
    gpu.destroy(); // fails on a leak, a validation message, or a missing shutdown line
    EXPECT_EQ(gpu.shutdown_console.find(kContextLeakLine), std::string::npos) << gpu.shutdown_console;
}

} // namespace

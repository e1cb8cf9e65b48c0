// The profilers on lavapipe: a headless context with both profilers runs frames whose render pass
// opens nested GPU zones of its own. The timestamps read back are non-zero and ordered (each pass
// zone brackets the zones inside it), the times are positive, a ninth nested zone is ignored, and the
// CPU zones of compilation and execution appear with their nesting. The validation layer watches every frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "profiling/profilers.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kProfiledSize = 32;

// "Outer" holds "Inner", which holds seven more: nine opens, of which the ninth is ignored.
void zoned_task(vesk_command_list_t* list, void*) {
    vesk_BeginGPUProfile(list, "Outer");
    vesk_BeginGPUProfile(list, "Inner %d", 1);
    for (int i = 0; i < 7; ++i) vesk_BeginGPUProfile(list, "Deep %d", i);
    for (int i = 0; i < 7; ++i) vesk_EndGPUProfile(list);
    vesk_EndGPUProfile(list);
    vesk_EndGPUProfile(list);
    vesk_EndGPUProfile(list); // nothing open: nothing happens
}

void run_frame(vesk_context_t* context, raw_image& target) {
    ASSERT_EQ(vesk_BeginFrame(context), 1);
    vesk_BeginFrameGraph(context, "Profiled", nullptr);
    vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
    vesk_SetResourceClearColor(color, 0.1f, 0.2f, 0.3f, 1.0f);
    vesk_BeginRenderPass("Scene");
    vesk_ConnectOutput(color);
    vesk_SetPassTask(zoned_task, nullptr);
    vesk_EndPass();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_EndFrame(context, graph);
}

TEST(ProfilersOnGpu, TimestampsAreNonZeroAndOrdered) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_create_context_info_t info = {};
    info.context_memory_size = 4u << 20;
    info.flags = vesk_context_info_flag_gpu_profiler | vesk_context_info_flag_cpu_profiler;
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device, &info);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    EXPECT_TRUE(context->flags & vesk_context_flag_gpu_profiling);
    EXPECT_TRUE(context->flags & vesk_context_flag_cpu_profiling);
    {
        raw_image target(gpu.device, kProfiledSize, kProfiledSize, raw_image::attachment);
        ASSERT_TRUE(target.ok);
        for (int frame = 0; frame < 4; ++frame) run_frame(context, target);
        ASSERT_EQ(vesk_BeginFrame(context), 1); // collects the slot of frame 3
        vesk_EndFrame(context, nullptr);

        uint32_t count = 0;
        const vesk_gpu_profile_zone_s* zones = vesk_GetGPUProfileResults(context, &count);
        ASSERT_EQ(count, 9u) << "the pass zone and eight of the nine opens";
        EXPECT_STREQ(zones[0].name, "Scene");
        EXPECT_EQ(zones[0].depth, 0u);
        EXPECT_EQ(zones[0].queue_kind, 1u);
        EXPECT_STREQ(zones[1].name, "Outer");
        EXPECT_EQ(zones[1].depth, 1u);
        EXPECT_STREQ(zones[2].name, "Inner 1");
        EXPECT_EQ(zones[2].depth, 2u);
        EXPECT_STREQ(zones[8].name, "Deep 5");
        EXPECT_EQ(zones[8].depth, 8u);
        // The raw values of the slot just read: every start before its end, and the pass zone's
        // start first and its end last (the zones inside it nest).
        const uint64_t* stamps = context->gpu_profiler.timestamps[context->frame_in_flight];
        for (uint32_t z = 0; z < count; ++z) {
            EXPECT_NE(stamps[2 * z], 0u) << z;
            EXPECT_LE(stamps[2 * z], stamps[2 * z + 1]) << z;
            if (z > 0) {
                EXPECT_LE(stamps[2 * (z - 1)], stamps[2 * z]) << "starts in order, " << z;
                EXPECT_GE(stamps[2 * (z - 1) + 1], stamps[2 * z + 1]) << "inner ends first, " << z;
            }
        }
        EXPECT_GT(vesk_GetGPUProfileTotalTime(context), 0.0);
        EXPECT_GT(vesk_GetGPUProfileSmoothedTotalTime(context), 0.0);
        uint32_t smoothed = 0;
        vesk_GetGPUProfileSmoothedResults(context, &smoothed);
        EXPECT_EQ(smoothed, 9u);

        // The CPU side: execution's zones, nested in the frame's graph run.
        uint32_t cpu_count = 0;
        const vesk_cpu_profile_smoothed_s* cpu = vesk_GetCPUProfileSmoothedResults(context, &cpu_count);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < cpu_count; ++i) names.push_back(std::string(cpu[i].name) + "@" + std::to_string(cpu[i].depth));
        std::vector<std::string> expected = {"Compile Profiled@1", "Run Profiled@1", "Update resources@2", "Place Transients@2", "Wave Submission 0@2",
                                             "Queue 0@3", "Pass 0@4", "Scene@5", "Submit Batch@4", "Reset Resources@2",
                                             "Retire Transient Views@2"};
        EXPECT_EQ(names, expected);
        EXPECT_GT(vesk_GetCPUProfileSmoothedTotalTime(context), 0.0);

        // Switched off, a frame records no zones and the last results stay.
        vesk_EnableGPUProfiling(context, false);
        uint32_t used[2] = {context->gpu_profiler.used_queries[0], context->gpu_profiler.used_queries[1]};
        run_frame(context, target);
        EXPECT_EQ(context->gpu_profiler.used_queries[0], used[0]);
        EXPECT_EQ(context->gpu_profiler.used_queries[1], used[1]);
        EXPECT_EQ(vesk_GetGPUProfileResults(context, &count), zones);
        EXPECT_EQ(count, 9u);
        vesk_EnableGPUProfiling(context, true);
        vesk_WaitForIdleDevice(gpu.device);
    }
    vesk_DestroyContext(context);
}

} // namespace

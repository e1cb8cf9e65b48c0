// Transient placement on lavapipe: a transient image cleared, copied into an imported image and
// read back, frame after frame, where a steady state makes no image, view or arena (counted through
// the backend table) and keeps its offset; transients whose lifetimes do not overlap share an
// offset; arena backings of whole MiB that grow by at least half. Synchronization validation watches
// every run.

#include <gtest/gtest.h>

#include <string.h>

#include "context/context.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kPlacementSize = 32;
constexpr uint64_t kMiB = 0x100000;
const float kClear[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr uint32_t kClearBytes = 0xFF00FF00u; // RGBA8 green, red in the lowest byte

// Counts of the backend operations that make Vulkan objects for transients.
struct creation_counts {
    uint32_t unbound_images = 0;
    uint32_t views = 0;
    uint32_t backings = 0;
    uint32_t images = 0;
};

creation_counts counts;
vesk_platform_t original;

bool counting_unbound(vesk_device_t* device, vesk_context_t* context, vesk_image_t* image, uint32_t layers, uint32_t samples,
                      uint32_t flags, uint64_t* size, uint64_t* alignment, uint32_t* category) {
    counts.unbound_images++;
    return original.create_transient_image_unbound(device, context, image, layers, samples, flags, size, alignment, category);
}
vesk_image_view_t* counting_view(vesk_device_t* device, vesk_image_t* image, uint32_t type, uint32_t mips, uint32_t base_mip,
                                 uint32_t base_layer, uint32_t layers, yorp_linear_allocator_t* allocator) {
    counts.views++;
    return original.create_image_view(device, image, type, mips, base_mip, base_layer, layers, allocator);
}
vesk_arena_backing_t* counting_backing(vesk_device_t* device, vesk_context_t* context, uint32_t category, uint64_t size) {
    counts.backings++;
    return original.create_arena_backing(device, context, category, size);
}
bool counting_image(vesk_device_t* device, vesk_image_t* image, uint32_t layers, uint32_t samples, uint32_t flags) {
    counts.images++;
    return original.create_image(device, image, layers, samples, flags);
}

void count_creations(vesk_device_t* device) {
    original = *device->platform;
    counts = {};
    device->platform->create_transient_image_unbound = counting_unbound;
    device->platform->create_image_view = counting_view;
    device->platform->create_arena_backing = counting_backing;
    device->platform->create_image = counting_image;
}

// "Target", a transient, cleared in a render pass and copied into the imported "Readback".
void declare_transient_clear_and_copy(raw_image& readback) {
    vesk_resource_node_t* target = test_kit::add_transient_target(kPlacementSize, kPlacementSize, vesk_image_resource_transfer_source);
    test_kit::declare_draw_and_copy(target, &readback.image, kClear, vesk_EmptyRenderPass);
}

TEST(TransientPlacement, ATransientImageIsClearedCopiedAndKeptInASteadyState) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    count_creations(gpu.device);
    {
        raw_image readback(gpu.device, kPlacementSize, kPlacementSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        creation_counts after_warm_up = {};
        void* images[2] = {};
        for (int frame = 0; frame < 6; ++frame) {
            ASSERT_EQ(vesk_BeginFrame(context), 1);
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
            if (!graph) {
                vesk_BeginFrameGraph(context, "Transient", &key);
                declare_transient_clear_and_copy(readback);
                graph = vesk_EndFrameGraph();
            }
            vesk_EndFrame(context, graph);
            ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph)) << gpu.log_text();
            ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
            EXPECT_EQ(readback.pixel(kPlacementSize - 1, kPlacementSize - 1), kClearBytes) << "frame " << frame;
            memset((char*)readback.mapped + readback.layout.offset, 0, readback.layout.size);

            ASSERT_EQ(vesk__vec_count(graph->transient_allocations), 1u);
            const vesk_transient_allocation_t& allocation = graph->transient_allocations[0];
            EXPECT_EQ(allocation.offset, 0u);
            uint32_t slot = context->frame_in_flight;
            ASSERT_TRUE(allocation.cache[slot].valid);
            if (frame < 2) {
                images[slot] = allocation.cache[slot].image_backend;
            } else {
                EXPECT_EQ(allocation.cache[slot].image_backend, images[slot]) << "frame " << frame << " made a new image";
            }
            if (frame == 1) after_warm_up = counts;
        }
        // One image, view and backing per slot while warming up, nothing after.
        EXPECT_EQ(after_warm_up.unbound_images, 2u);
        EXPECT_EQ(after_warm_up.views, 2u);
        EXPECT_EQ(counts.unbound_images, after_warm_up.unbound_images);
        EXPECT_EQ(counts.views, after_warm_up.views);
        EXPECT_EQ(counts.backings, after_warm_up.backings);
        EXPECT_EQ(counts.images, 0u);
        EXPECT_GE(vesk_GetContextTransientArenaCount(context), 1u);
    }
    vesk_DestroyContext(context);
}

// An image declared with more mips than its size allows (a size provider shrank it below the chain
// it was declared for, as the preview's bloom chain in a small window) is placed with its full
// chain only: Vulkan refuses more, which the validation layer reports.
TEST(TransientPlacement, AnImageSmallerThanItsDeclaredMipChainGetsItsFullChainOnly) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        raw_image readback(gpu.device, 8, 8, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        ASSERT_EQ(vesk_BeginFrame(context), 1);
        vesk_BeginFrameGraph(context, "Short chain", nullptr);
        vesk_image_resource_info_t info = {};
        info.format = vesk_format_r8g8b8a8_unorm;
        info.flags = vesk_image_resource_transfer_source;
        info.width = 8;
        info.height = 8;
        info.mip_levels = 7; // an 8 x 8 image has 4
        vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &info);
        test_kit::declare_draw_and_copy(target, &readback.image, kClear, vesk_EmptyRenderPass);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        vesk_EndFrame(context, graph);
        ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph)) << gpu.log_text();
        ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
        EXPECT_EQ(vesk_GetResourceMipLevels(target), 4u);
        EXPECT_EQ(readback.pixel(7, 7), kClearBytes);
    }
    vesk_DestroyContext(context);
}

// ------------------------------------------------------------------------------------------------
// Aliasing
// ------------------------------------------------------------------------------------------------

// A chain of three transfer passes over three transient buffers: the first writes A; the second
// reads A and writes B; the third reads B and writes C. A's life ends before C's begins, so C
// takes A's bytes; B overlaps both.
void declare_chain(uint64_t size) {
    vesk_buffer_resource_info_t info = {};
    info.size = size;
    const char* names[3] = {"A", "B", "C"};
    vesk_resource_node_t* buffers[3];
    for (int i = 0; i < 3; ++i) buffers[i] = vesk_AddTransientBufferResource(names[i], &info);
    vesk_FlagResourceAsEssential(buffers[2]);
    const char* passes[3] = {"Write A", "A to B", "B to C"};
    for (int i = 0; i < 3; ++i) {
        vesk_BeginTransferPass(passes[i]);
        if (i > 0) vesk_ConnectInput(buffers[i - 1]);
        vesk_ConnectOutput(buffers[i]);
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
        vesk_EndPass();
    }
}

uint64_t offset_of(vesk_frame_graph_t* graph, const char* name) {
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        if (strcmp(graph->transient_allocations[t].resource->name, name) == 0) return graph->transient_allocations[t].offset;
    }
    ADD_FAILURE() << "no transient " << name;
    return UINT64_MAX;
}

TEST(TransientPlacement, TransientsThatDoNotOverlapShareBytesAtTheSameOffsetEveryRun) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    const uint64_t size = 4096;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(vesk_BeginCommandGraph(context, "Chain", nullptr), 1);
        declare_chain(size);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        ASSERT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
        EXPECT_EQ(offset_of(graph, "A"), 0u) << "run " << run;
        EXPECT_EQ(offset_of(graph, "B"), size) << "run " << run;
        EXPECT_EQ(offset_of(graph, "C"), 0u) << "run " << run;
    }
    EXPECT_EQ(vesk_GetContextTransientArenaCount(context), 1u);
    EXPECT_EQ(vesk_GetContextCheckedOutArenaCount(context), 0);
    vesk_DestroyContext(context);
}

// ------------------------------------------------------------------------------------------------
// Backings
// ------------------------------------------------------------------------------------------------

void run_one_buffer(test_device& gpu, vesk_context_t* context, uint64_t size) {
    ASSERT_EQ(vesk_BeginCommandGraph(context, "One buffer", nullptr), 1);
    vesk_buffer_resource_info_t info = {};
    info.size = size;
    vesk_resource_node_t* buffer = vesk_AddTransientBufferResource("Scratch", &info);
    vesk_FlagResourceAsEssential(buffer);
    vesk_BeginTransferPass("Write");
    vesk_ConnectOutput(buffer);
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    vesk_EndPass();
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), vesk_flush_done) << gpu.log_text();
}

TEST(TransientPlacement, BackingsAreWholeMiBAndGrowByAtLeastHalf) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    struct step {
        uint64_t required;
        uint64_t backing;        // bytes of the slot's backing afterwards
        uint32_t growth_count;
    };
    const step steps[] = {
        {100, kMiB, 0},                     // the smallest backing is 1 MiB
        {kMiB, kMiB, 0},                    // fits exactly: kept
        {kMiB + kMiB / 5, 2 * kMiB, 1},     // max(1.2 MiB, 1.5 MiB) in whole MiB
        {100, 2 * kMiB, 1},                 // never shrinks
        {5 * kMiB + 1, 6 * kMiB, 2},        // more than half again: the requirement, in whole MiB
    };
    for (const step& s : steps) {
        run_one_buffer(gpu, context, s.required);
        ASSERT_EQ(vesk_GetContextTransientArenaCount(context), 1u);
        vesk_transient_arena_t* arena = context->transient_arenas[0];
        uint32_t slot = context->frame_in_flight;
        ASSERT_NE(arena->backing[slot], nullptr);
        EXPECT_EQ(arena->backing[slot]->pool.size, s.backing) << "required " << s.required;
        EXPECT_EQ(arena->growth_count[slot], s.growth_count) << "required " << s.required;
    }
    vesk_memory_usage_t usage = {};
    vesk_GetMemoryUsage(&usage, context);
    EXPECT_EQ(usage.arena_count, 1u);
    EXPECT_EQ(usage.arena_backing_bytes, 6 * kMiB);
    EXPECT_EQ(vesk_TrimContextTransientMemory(context), 6 * kMiB);
    vesk_DestroyContext(context);
    EXPECT_NE(gpu.log_text().find("Allocating transient buffer arena, size: 1048576"), std::string::npos);
}

} // namespace

// Frame-graph passes drawn and copied on lavapipe with synchronization validation watching, read
// back and looked at: depth testing against a depth image no later pass reads, a multisampled pass
// resolved into a single-sample image, an image copied into a buffer by a transfer pass, and a
// cached graph that keeps its barriers in step with its images after a frame in which an imported
// image had no GPU image; a cached graph clears to the colour set on it by name before each frame.

#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <vector>

#include "buffers/buffers.h"
#include "graph/frame_graph.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::headless_context;
using test_kit::raw_image;

constexpr uint32_t kSize = 64;
constexpr float kBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u; // RGBA bytes, red lowest

// A square of half side `half_size` (in device coordinates) at depth `depth`, in one colour: the
// push constants of the square shaders.
struct square {
    float colour[4];
    float depth;
    float half_size;
};

const char* const kSquareVertex = R"(#version 450
layout(push_constant) uniform Square { vec4 colour; float depth; float half_size; } square;
layout(location = 0) out vec4 colour;
const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
    colour = square.colour;
    gl_Position = vec4(corners[gl_VertexIndex] * square.half_size, square.depth, 1.0);
}
)";
const char* const kSquareFragment = R"(#version 450
layout(location = 0) in vec4 colour;
layout(location = 0) out vec4 target;
void main() { target = colour; }
)";
// A triangle with slanted edges over most of the target.
const char* const kTriangleVertex = R"(#version 450
layout(location = 0) out vec4 colour;
const vec2 corners[3] = vec2[](vec2(-0.9, 0.9), vec2(0.9, 0.7), vec2(0.1, -0.9));
void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0); }
)";

// The square shaders and a template drawing with them, depth tested and written when asked.
struct square_pipeline {
    vesk_shader_handle vertex, fragment;
    vesk_pipeline_template_t* pipeline = nullptr;

    square_pipeline(vesk_device_t* device, const char* vertex_source, bool depth_test) {
        vertex = vesk_CreateShader(device, vertex_source, vesk_shader_type_vertex, "square_vert", nullptr, 1);
        fragment = vesk_CreateShader(device, kSquareFragment, vesk_shader_type_fragment, "square_frag", nullptr, 1);
        pipeline = vesk_CreatePipelineTemplate(device, "squares");
        vesk_SetPipelineShaders(pipeline, vertex, fragment);
        vesk_SetPipelineBlend(pipeline, vesk_BlendStateOpaque());
        if (depth_test) vesk_SetPipelineDepthTest(pipeline, 1, 1);
    }
    ~square_pipeline() {
        vesk_FreePipelineTemplate(pipeline);
        vesk_FreeShader(vertex);
        vesk_FreeShader(fragment);
    }
};

// Draws a near red square, then a larger blue one farther away.
void draw_near_then_far(vesk_command_list_t* list, void* user_data) {
    vesk_pipeline_t* pipeline = vesk_GetPipeline((vesk_pipeline_template_t*)user_data, list);
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    const square squares[] = {{{1, 0, 0, 1}, 0.25f, 0.5f}, {{0, 0, 1, 1}, 0.75f, 0.9f}};
    for (const square& s : squares) {
        vesk_cmd_SendPushConstants(list, &s, sizeof(s));
        vesk_cmd_Draw(list, 6, 1, 0, 0);
    }
}

void draw_triangle(vesk_command_list_t* list, void* user_data) {
    vesk_pipeline_t* pipeline = vesk_GetPipeline((vesk_pipeline_template_t*)user_data, list);
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    vesk_cmd_Draw(list, 3, 1, 0, 0);
}

vesk_resource_node_t* transient(const char* name, uint32_t format, uint32_t flags = 0) {
    vesk_image_resource_info_t info = {format, flags, kSize, kSize, 1, 1};
    return vesk_AddTransientImageResource(name, &info);
}

// Runs the graph being built now and waits for it.
void flush(test_device& gpu) {
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
}

// A pass draws a near square, then a farther, larger one, testing against a depth image that no
// later pass reads: the near square stays in front, the far one shows only round it.
TEST(GraphPasses, ADepthImageNobodyReadsStillTestsDepth) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        square_pipeline squares(gpu.device, kSquareVertex, true);
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(target.ok && readback.ok);
        vesk_BeginCommandGraph(context, "Depth", nullptr);
        vesk_resource_node_t* colour = vesk_ImportImageResource("Target", &target.image, nullptr);
        vesk_resource_node_t* depth = transient("Depth", VESK_DEVICE_DEPTH_FORMAT);
        vesk_SetResourceClearColor(colour, kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        vesk_BeginRenderPass("Draw");
        vesk_ConnectOutput(colour);
        vesk_ConnectOutput(depth);
        vesk_SetPassTask(draw_near_then_far, squares.pipeline);
        vesk_EndPass();
        test_kit::declare_copy_to_readback(colour, &readback.image);
        flush(gpu);
        EXPECT_EQ(readback.pixel(kSize / 2, kSize / 2), kRed) << "the near square is in front";
        EXPECT_EQ(readback.pixel(20, 40), kRed);
        EXPECT_EQ(readback.pixel(6, kSize / 2), kBlue) << "the far square round it";
        EXPECT_EQ(readback.pixel(0, 0), kBlack);
        EXPECT_TRUE(vesk_PipelineIsValid(squares.pipeline));
    }
    vesk_DestroyContext(context);
}

// A multisampled pass resolved into a single-sample image: its pipeline is built for the pass's
// sample count, and the triangle's slanted edges come out blended with the background.
TEST(GraphPasses, AMultisampledPassIsResolvedWithSmoothEdges) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    std::map<uint32_t, uint32_t> counts;
    {
        square_pipeline triangle(gpu.device, kTriangleVertex, false);
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(target.ok && readback.ok);
        vesk_BeginCommandGraph(context, "Multisampled", nullptr);
        vesk_resource_node_t* samples = transient("Samples", vesk_format_r8g8b8a8_unorm, vesk_image_resource_multisampled);
        vesk_resource_node_t* resolved = vesk_ImportImageResource("Target", &target.image, nullptr);
        vesk_SetResourceClearColor(samples, kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        vesk_BeginRenderPass("Draw");
        vesk_ConnectOutput(samples);
        vesk_ConnectOutput(resolved);
        vesk_SetPassTask(draw_triangle, triangle.pipeline);
        vesk_EndPass();
        test_kit::declare_copy_to_readback(resolved, &readback.image);
        flush(gpu);
        EXPECT_TRUE(vesk_PipelineIsValid(triangle.pipeline));
        counts = test_kit::colour_counts(readback);
    }
    vesk_DestroyContext(context);
    uint32_t edge = 0;
    for (const auto& [colour, count] : counts) {
        if (colour != kBlack && colour != kRed) edge += count;
    }
    EXPECT_GT(counts[kRed], kSize * kSize / 4);
    EXPECT_GT(counts[kBlack], kSize * kSize / 8);
    EXPECT_GT(edge, 20u) << "edge pixels between the triangle and the background";
}

void copy_target_to_pixels(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageToBuffer(list, vesk_GetPassInputResource(list, "Target"), vesk_GetPassOutputResource(list, "Pixels"), 0);
}

// A transfer pass copies a cleared image into a buffer; a buffer too small for the image is left
// as it was.
TEST(GraphPasses, ATransferPassCopiesAnImageIntoABuffer) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    const uint64_t bytes = kSize * kSize * 4;
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        ASSERT_TRUE(target.ok);
        for (uint64_t size : {bytes, bytes / 2}) {
            SCOPED_TRACE(size);
            vesk_buffer_t* pixels = vesk_CreateStagingBuffer(gpu.device, size, nullptr);
            ASSERT_NE(pixels, nullptr);
            memset(vesk_BufferData(pixels), 0x5A, size);
            vesk_BeginCommandGraph(context, "Copy Into A Buffer", nullptr);
            vesk_resource_node_t* colour = vesk_ImportImageResource("Target", &target.image, nullptr);
            vesk_SetResourceClearColor(colour, 1.0f, 0.0f, 0.0f, 1.0f);
            vesk_BeginRenderPass("Clear");
            vesk_ConnectOutput(colour);
            vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
            vesk_EndPass();
            vesk_resource_node_t* buffer = vesk_ImportBufferResource("Pixels", pixels, nullptr);
            vesk_BeginTransferPass("Read Back");
            vesk_ConnectInput(colour);
            vesk_ConnectOutput(buffer);
            vesk_SetPassTask(copy_target_to_pixels, nullptr);
            vesk_EndPass();
            flush(gpu);
            const uint32_t* words = (const uint32_t*)vesk_BufferData(pixels);
            uint32_t expected = size == bytes ? kRed : 0x5A5A5A5Au;
            uint32_t matching = 0;
            for (uint64_t i = 0; i < size / 4; ++i) matching += words[i] == expected;
            EXPECT_EQ(matching, size / 4);
            vesk_FreeBufferNow(pixels);
        }
    }
    vesk_DestroyContext(context);
}

// The imported image of the cached graph below that has no GPU image for one frame.
struct missing_image {
    raw_image* target;
    bool missing;
};

void copy_source_to_target(vesk_command_list_t* list, void* user_data) {
    if (((missing_image*)user_data)->missing) return;
    vesk_cmd_CopyImageMip(list, vesk_GetPassInputResource(list, "Source"), vesk_GetPassOutputResource(list, "Target"), 0, 0);
}

// A cached graph whose transfer pass copies one imported image into another runs frame after
// frame; in one frame the target has no GPU image (its barrier is skipped), and the frames after
// still give each image its own barrier: the target its transfer-destination layout, the source its
// transfer-source layout.
TEST(GraphPasses, ACachedGraphKeepsEachImagesBarrierAfterAFrameWithoutOne) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image source(gpu.device, kSize, kSize, raw_image::attachment);
        ASSERT_TRUE(target.ok && source.ok);
        missing_image state = {&target, false};
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        VkImage kept = target.backend.image;
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            state.missing = frame == 1;
            target.backend.image = state.missing ? VK_NULL_HANDLE : kept;
            ASSERT_EQ(vesk_BeginFrame(context), 1);
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
            if (!graph) {
                ASSERT_EQ(frame, 0);
                vesk_BeginFrameGraph(context, "Cached Copy", &key);
                // The target first: its barrier comes before the source's in the pass's list.
                vesk_resource_node_t* to = vesk_ImportImageResource("Target", &target.image, nullptr);
                vesk_resource_node_t* from = vesk_ImportImageResource("Source", &source.image, nullptr);
                vesk_BeginTransferPass("Copy");
                vesk_ConnectInput(from);
                vesk_ConnectOutput(to);
                vesk_SetPassTask(copy_source_to_target, &state);
                vesk_EndPass();
                graph = vesk_EndFrameGraph();
                ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
                ASSERT_NE(vesk_GetFrameGraphCachedSize(graph), 0u);
            }
            vesk_EndFrame(context, graph);
            ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph));
            ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
            EXPECT_EQ(target.image.layout, (uint32_t)VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            EXPECT_EQ(source.image.layout, (uint32_t)VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            EXPECT_EQ(target.backend.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        }
        target.backend.image = kept;
    }
    vesk_DestroyContext(context);
}

// A cached graph clears its target to the colour last set on it by name, frame after frame, without
// being built again; a name the graph does not have changes nothing.
TEST(GraphPasses, ACachedGraphClearsToTheColourSetOnItByName) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        ASSERT_TRUE(target.ok && readback.ok);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, context, nullptr, 0);
        struct Frame {
            float colour[4];
            uint32_t pixel;
        };
        const Frame frames[] = {{{1.0f, 0.0f, 0.0f, 1.0f}, kRed}, {{0.0f, 0.0f, 1.0f, 1.0f}, kBlue}, {{0.0f, 0.0f, 0.0f, 1.0f}, kBlack}};
        vesk_frame_graph_t* first = nullptr;
        for (const Frame& frame : frames) {
            SCOPED_TRACE(frame.pixel);
            ASSERT_EQ(vesk_BeginFrame(context), 1);
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(context, &key);
            if (!graph) {
                ASSERT_EQ(first, nullptr) << "the graph was built again";
                vesk_BeginFrameGraph(context, "Cached Clear", &key);
                test_kit::declare_clear_and_copy(target, readback, frame.colour);
                graph = first = vesk_EndFrameGraph();
                ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
            }
            EXPECT_EQ(graph, first);
            const float* c = frame.colour;
            EXPECT_EQ(vesk_SetFrameGraphClearColor(graph, "Target", c[0], c[1], c[2], c[3]), 1);
            EXPECT_EQ(vesk_SetFrameGraphClearColor(graph, "Not In The Graph", 0.0f, 1.0f, 0.0f, 1.0f), 0);
            vesk_EndFrame(context, graph);
            ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph));
            ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);
            EXPECT_EQ(readback.pixel(0, 0), frame.pixel) << gpu.log_text();
            EXPECT_EQ(readback.pixel(kSize / 2, kSize - 1), frame.pixel);
        }
        EXPECT_EQ(vesk_SetFrameGraphClearColor(nullptr, "Target", 0.0f, 0.0f, 0.0f, 1.0f), 0);
    }
    vesk_DestroyContext(context);
}

} // namespace

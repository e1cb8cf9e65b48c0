// The first drawing: a triangle drawn by a pass of a command graph into an imported image, copied
// into a linear image and compared with the reference image beside this file, with dynamic
// rendering and with classic render passes forced (the same bytes both ways); a pipeline without a
// fragment shader drawn into a colour pass, leaving the clear; and a compute pass
// filling a storage buffer through the bindless set, read back, then again after the compute
// shader was hot-reloaded, and once more through an immediate command buffer. Synchronization
// validation watches every run.
//
// The reference, tests/vesk/gpu/triangle_reference.ppm (binary PPM, 64 x 64), is regenerated on
// purpose by running this test with VESK_UPDATE_REFERENCE_IMAGES=1 in the environment, e.g.
//   VESK_UPDATE_REFERENCE_IMAGES=1 ctest --test-dir build/release -R PipelineDrawing.TriangleMatchesTheReference
// which writes the rendered image over it (and says so); review the picture before committing it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "frame/frame.h"
#include "graph/frame_graph.h"
#include "support/vesk/console.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kSize = 64;
constexpr float kBackground[4] = {0.1f, 0.1f, 0.1f, 1.0f}; // the dark clear behind the triangle
constexpr int kChannelTolerance = 3;      // per channel, against the reference
constexpr uint32_t kEdgePixelAllowance = 16; // pixels (on the triangle's edges) that may differ by more
constexpr const char* kReferenceFile = VESK_TEST_SOURCE_DIR "/gpu/triangle_reference.ppm";

// Red, green and blue corners, interpolated; the vertices come from the vertex index.
const char* const kTriangleVertex = R"(#version 450
layout(location = 0) out vec3 colour;
const vec2 corners[3] = vec2[](vec2(-0.8, 0.8), vec2(0.8, 0.8), vec2(0.0, -0.8));
const vec3 colours[3] = vec3[](vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0));
void main() {
    colour = colours[gl_VertexIndex];
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
)";
const char* const kTriangleFragment = R"(#version 450
layout(location = 0) in vec3 colour;
layout(location = 0) out vec4 target;
void main() { target = vec4(colour, 1.0); }
)";

vesk_context_t* headless(test_device& gpu) {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    return vesk_CreateHeadlessContext(gpu.device, &info);
}

// ------------------------------------------------------------------------------------------------
// The triangle
// ------------------------------------------------------------------------------------------------

void triangle_task(vesk_command_list_t* list, void* user_data) {
    vesk_pipeline_t* pipeline = vesk_GetPipeline((vesk_pipeline_template_t*)user_data, list);
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    vesk_cmd_Draw(list, 3, 1, 0, 0);
}

// The triangle drawn on a dark clear and read back, RGBA bytes row by row; empty on failure.
std::vector<uint32_t> draw_triangle(test_device& gpu, bool with_fragment = true) {
    vesk_context_t* context = headless(gpu);
    EXPECT_NE(context, nullptr) << gpu.log_text();
    if (!context) return {};
    vesk_shader_handle vertex = vesk_CreateShader(gpu.device, kTriangleVertex, vesk_shader_type_vertex, "triangle_vert", nullptr, 1);
    vesk_shader_handle fragment = vesk_CreateShader(gpu.device, kTriangleFragment, vesk_shader_type_fragment, "triangle_frag", nullptr, 1);
    vesk_pipeline_template_t* triangle = vesk_CreatePipelineTemplate(gpu.device, "triangle");
    vesk_SetPipelineShaders(triangle, vertex, with_fragment ? fragment : vesk_shader_handle{});
    vesk_SetPipelineBlend(triangle, vesk_BlendStateOpaque());
    std::vector<uint32_t> pixels;
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        EXPECT_TRUE(target.ok && readback.ok);
        EXPECT_EQ(vesk_BeginCommandGraph(context, "Triangle", nullptr), 1);
        vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
        test_kit::declare_draw_and_copy(color, &readback.image, kBackground, triangle_task, triangle);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
        EXPECT_TRUE(vesk_PipelineIsValid(triangle)) << gpu.log_text();
        pixels = readback.pixels();
    }
    vesk_DestroyContext(context);
    vesk_FreePipelineTemplate(triangle);
    vesk_FreeShader(vertex);
    vesk_FreeShader(fragment);
    return pixels;
}

TEST(PipelineDrawing, TriangleMatchesTheReference) {
    std::vector<uint32_t> dynamic_pixels;
    {
        test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
        ASSERT_NE(gpu.device, nullptr);
        dynamic_pixels = draw_triangle(gpu);
        EXPECT_EQ(test_kit::count_lines_with(gpu.log_text(), "Built pipeline triangle"), 1u) << gpu.log_text();
    }
    ASSERT_EQ(dynamic_pixels.size(), (size_t)kSize * kSize);

    std::vector<uint32_t> reference = test_kit::reference_pixels(kReferenceFile, dynamic_pixels, kSize, kSize);
    ASSERT_EQ(reference.size(), (size_t)kSize * kSize) << "no usable reference at " << kReferenceFile << "; run with "
                                                      << test_kit::kUpdateReferenceVariable << "=1 to write it";
    uint32_t off = 0, worst = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        int difference = test_kit::channel_difference(dynamic_pixels[i], reference[i]);
        if (difference > kChannelTolerance) off++;
        worst = std::max(worst, (uint32_t)difference);
    }
    EXPECT_LE(off, kEdgePixelAllowance) << "worst channel difference " << worst;

    // The picture is what it should be, whatever the reference says: the clear in the corners, the
    // colours near their vertices, every pixel opaque.
    auto at = [&](uint32_t x, uint32_t y) { return dynamic_pixels[y * kSize + x]; };
    EXPECT_EQ(at(0, 0), 0xFF1A1A1Au);  // 0.1 of 255, rounded
    EXPECT_EQ(at(63, 63), 0xFF1A1A1Au);
    for (uint32_t value : dynamic_pixels) ASSERT_EQ(value >> 24, 0xFFu);
    EXPECT_GT(at(10, 56) & 0xFF, 200u);          // red near the bottom-left vertex
    EXPECT_GT(at(53, 56) >> 8 & 0xFF, 200u);     // green near the bottom-right vertex
    EXPECT_GT(at(32, 9) >> 16 & 0xFF, 200u);     // blue near the top vertex

    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation | vesk_device_flag_force_legacy_render_pass));
    ASSERT_NE(gpu.device, nullptr);
    ASSERT_TRUE(gpu.device->flags & vesk_device_flag_legacy_render_pass);
    std::vector<uint32_t> classic_pixels = draw_triangle(gpu);
    EXPECT_EQ(classic_pixels, dynamic_pixels);
    EXPECT_EQ(test_kit::count_lines_with(gpu.log_text(), "Built legacy pipeline triangle"), 1u) << gpu.log_text();
}

// A pipeline without a fragment stage (a depth pre-pass, say) drawn in a pass with a colour
// attachment: it writes no colour, and its blend states still cover every attachment, as the API
// asks, so the draw leaves the clear and the validation layer says nothing.
TEST(PipelineDrawing, APipelineWithoutAFragmentShaderDrawsIntoAColourPass) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    std::vector<uint32_t> pixels = draw_triangle(gpu, false);
    ASSERT_EQ(pixels.size(), (size_t)kSize * kSize);
    for (uint32_t value : pixels) ASSERT_EQ(value, 0xFF1A1A1Au);
}

// ------------------------------------------------------------------------------------------------
// A compute dispatch
// ------------------------------------------------------------------------------------------------

constexpr uint32_t kValues = 256;

// values[i] = i * i + BASE, in the storage buffer whose bindless index comes in the push constants.
std::string fill_shader(uint32_t base) {
    return "#version 450\n#extension GL_EXT_nonuniform_qualifier : require\nlayout(local_size_x = 64) in;\n"
           "layout(set = 0, binding = 5) buffer Values { uint values[]; } buffers[];\n"
           "layout(push_constant) uniform Push { uint buffer_index; } push;\n"
           "void main() {\n    uint i = gl_GlobalInvocationID.x;\n"
           "    buffers[nonuniformEXT(push.buffer_index)].values[i] = i * i + " + std::to_string(base) + "u;\n}\n";
}

struct dispatch_data {
    vesk_compute_t* compute;
    uint32_t buffer_index;
};

void fill_task(vesk_command_list_t* list, void* user_data) {
    auto* data = (dispatch_data*)user_data;
    vesk_cmd_BindComputePipeline(list, data->compute);
    vesk_cmd_SendPushConstants(list, &data->buffer_index, sizeof(data->buffer_index));
    vesk_cmd_DispatchCompute(list, kValues / 64, 1, 1);
}

// Runs one compute pass writing the buffer; false when the graph did not run.
bool dispatch(vesk_context_t* context, vesk_buffer_t* buffer, dispatch_data* data) {
    vesk_device_t* device = context->device;
    vesk_BeginCommandGraph(context, "Fill", nullptr);
    vesk_descriptor_set_t* sets[] = {device->bindless_set};
    vesk_SetDescriptorSets(vesk_GetDefaultPipelineLayout(device), sets, 1);
    vesk_resource_node_t* values = vesk_ImportBufferResource("Values", buffer, nullptr);
    vesk_FlagResourceAsEssential(values);
    vesk_BeginComputePass("Fill");
    vesk_ConnectOutput(values);
    vesk_SetPassTask(fill_task, data);
    vesk_EndPass();
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    return vesk_GetFrameGraphResult(graph) == 0 && vesk_FlushFrameGraphAndWait(graph) == vesk_flush_done;
}

void write_drawing_file(const std::string& path, const std::string& text, long seconds) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(PipelineDrawing, ComputeFillsAStorageBufferAndAReloadChangesWhatItWrites) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless(gpu);
    ASSERT_NE(context, nullptr);
    std::string path = gpu.folder.path + "/fill.comp";
    write_drawing_file(path, fill_shader(7), 100);
    vesk_shader_handle shader = vesk_CreateShaderFromFile(gpu.device, path.c_str(), "fill", vesk_shader_type_compute, nullptr, 1);
    vesk_SetShaderHotReload(shader, 1);
    vesk_compute_handle handle = vesk_CreateCompute(gpu.device, shader);
    ASSERT_NE(vesk_GetCompute(handle), nullptr) << gpu.log_text();

    vesk_buffer_info_t info;
    vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_to_cpu);
    vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, kValues * sizeof(uint32_t), &info);
    ASSERT_NE(buffer, nullptr);
    dispatch_data data = {vesk_GetCompute(handle), vesk_AcquireStorageBufferIndex(gpu.device, buffer)};
    ASSERT_NE(data.buffer_index, VESK_NO_BINDLESS_INDEX);
    memset(vesk_BufferData(buffer), 0xEE, kValues * sizeof(uint32_t));

    ASSERT_TRUE(dispatch(context, buffer, &data)) << gpu.log_text();
    const uint32_t* values = (const uint32_t*)vesk_BufferData(buffer);
    for (uint32_t i = 0; i < kValues; ++i) ASSERT_EQ(values[i], i * i + 7) << i;

    write_drawing_file(path, fill_shader(1000), 101);
    EXPECT_EQ(vesk_CheckShaderHotReload(gpu.device), 1u);
    EXPECT_EQ(vesk_GetCompute(handle), data.compute); // rebuilt in place
    ASSERT_TRUE(dispatch(context, buffer, &data)) << gpu.log_text();
    for (uint32_t i = 0; i < kValues; ++i) ASSERT_EQ(values[i], i * i + 1000) << i;

    // The same dispatch outside any graph, through an immediate command buffer.
    memset(vesk_BufferData(buffer), 0xEE, kValues * sizeof(uint32_t));
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_compute);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(vesk_imm_BindComputePipeline(queue, data.compute), 1);
    vesk_imm_SendPushConstants(queue, &data.buffer_index, sizeof(data.buffer_index));
    EXPECT_EQ(vesk_imm_DispatchCompute(queue, kValues / 64, 1, 1), 1);
    ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
    for (uint32_t i = 0; i < kValues; ++i) ASSERT_EQ(values[i], i * i + 1000) << i;

    vesk_DestroyContext(context);
    vesk_FreeBufferNow(buffer);
}

} // namespace

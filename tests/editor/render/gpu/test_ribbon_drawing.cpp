// Ribbons on lavapipe with the validation layer on, through the resource package's own shaders:
// every shader entry makes a shader and the ribbon compute object builds; the compute shader writes
// the geometry the CPU reference computes (straight, curved, degenerate and dead ribbons in one
// dispatch, from an offset); two ribbons on two path runs each stay on their own run, reading
// nothing past the segment buffer and writing no index past their dispatch's count; a ribbon drawn
// with the ribbon pipeline and the colour ramp covers the pixels its corners enclose, read back;
// the particle pipeline builds in the same pass; and a particle queued into the set's layer is
// drawn with its shape, property row and colour ramp.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "render/preview_render.h"
#include "render/ribbon_geometry.h"
#include "render/ribbon_renderer.h"
#include "support/editor/render_set.h"
#include "support/editor/ribbon_rows.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kSize = 64;
constexpr uint32_t kUnwritten = 0xDEADBEEFu;

using test_kit::RibbonRow;

class RibbonsOnGpu : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        MakeSet(shaders);
        ASSERT_NE(vesk_GetCompute(resources.ribbon_compute), nullptr) << gpu.log_text();
    }
    void TearDown() override {
        for (vesk_buffer_t* buffer : buffers) vesk_FreeBufferNow(buffer);
        for (uint32_t index : indexes) vesk_ReleaseStorageBufferIndex(gpu.device, index);
        vesk_vyr_FreeVyrelightRenderResources(&resources);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    // A host-visible buffer of `type` holding `bytes` (zeroed when null), with its storage index.
    vesk_buffer_t* Buffer(uint32_t type, const void* bytes, uint64_t size, uint32_t* index) {
        vesk_buffer_info_t info;
        vesk_CreateBufferInfo(&info, type, vesk_memory_type_gpu_to_cpu);
        vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, size, &info);
        EXPECT_NE(buffer, nullptr);
        if (!buffer) return nullptr;
        if (bytes) memcpy(vesk_BufferData(buffer), bytes, size);
        else memset(vesk_BufferData(buffer), 0, size);
        *index = vesk_AcquireStorageBufferIndex(gpu.device, buffer);
        buffers.push_back(buffer);
        indexes.push_back(*index);
        return buffer;
    }

    // Runs the ribbon compute over the rows into fresh vertex and index buffers; fills `push`. The
    // index buffer holds `index_room` indices, each kUnwritten, when that is given.
    void Compute(const std::vector<vyr_ribbon_segment_s>& path, const std::vector<vyr_ribbon_row_s>& rows, RibbonPush* push,
                 uint32_t index_room = 0) {
        const uint32_t n = push->segment_count;
        vertices = Buffer(vesk_buffer_type_vertex_storage, nullptr, (uint64_t)(push->vertex_offset + push->ribbon_span * RibbonVertexCount(n)) * 32,
                          &push->vertex_buffer);
        const std::vector<uint32_t> unwritten(index_room, kUnwritten);
        if (index_room) {
            indices = Buffer(vesk_buffer_type_index_storage, unwritten.data(), (uint64_t)index_room * 4, &push->index_buffer);
        } else {
            indices = Buffer(vesk_buffer_type_index_storage, nullptr, (uint64_t)(push->index_offset + push->ribbon_span * RibbonIndexCount(n)) * 4,
                             &push->index_buffer);
        }
        Buffer(vesk_buffer_type_storage, path.data(), path.size() * sizeof(path[0]), &push->segment_buffer);
        Buffer(vesk_buffer_type_storage, rows.data(), rows.size() * sizeof(rows[0]), &push->ribbon_buffer);
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_compute);
        ASSERT_EQ(vesk_imm_BindComputePipeline(queue, vesk_GetCompute(resources.ribbon_compute)), 1);
        vesk_imm_SendPushConstants(queue, push, sizeof(*push));
        vesk_imm_DispatchCompute(queue, RibbonWorkGroups(push->ribbon_span * n), 1, 1);
        ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
    }

    // The set's colour ramps all (1, 0.5, 0, 1), and a camera whose clip space is world space.
    void OrangeRampAndIdentityCamera() {
        vyr_library_s* library = vyr_CreateLibrary();
        vyr_bitmap_s* ramp = vyr__append_color_ramp_bitmap(&library->color_ramps);
        ASSERT_NE(ramp, nullptr);
        uint16_t* pixels = (uint16_t*)ramp->pixels;
        for (uint32_t i = 0; i < kColorRampSide * kColorRampSide; ++i) {
            pixels[4 * i + 0] = vyr__float_to_half(1.0f);
            pixels[4 * i + 1] = vyr__float_to_half(0.5f);
            pixels[4 * i + 2] = vyr__float_to_half(0.0f);
            pixels[4 * i + 3] = vyr__float_to_half(1.0f);
        }
        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library));
        vyr_FreeLibrary(library);
        vyr_uniform_record_s record = {};
        for (int i = 0; i < 4; ++i) {
            (&record.view.v[i].x)[i] = 1.0f;
            (&record.projection.v[i].x)[i] = 1.0f;
        }
        memcpy(vesk_GetUniformBufferData(vesk_GetUniformBuffer(resources.uniform_buffer)), &record, sizeof(record));
    }

    vesk_shader_handle shaders[RenderShader_Count] = {};
    std::vector<vesk_buffer_t*> buffers;
    std::vector<uint32_t> indexes;
    vesk_buffer_t* vertices = nullptr;
    vesk_buffer_t* indices = nullptr;
};

// One dispatch of a straight, a curved, a repeated-sample and a dead ribbon of three samples each,
// from ribbon 1 of the rows and with vertex and index offsets: the GPU writes what the CPU computes.
TEST_F(RibbonsOnGpu, ComputeWritesTheGeometryTheCpuComputes) {
    const std::vector<vyr_ribbon_segment_s> path = {
        {{9, 9, 9}, 0},                                            // before the rebase
        {{0, 0, 0}, 0},   {{1, 0, 0}, 0}, {{2, 0, 0}, 0},           // straight
        {{0, 0, 0}, 0},   {{1, 0, 0}, 0}, {{1, 1, 0}, 0},           // curved
        {{3, 3, 3}, 0},   {{3, 3, 3}, 0}, {{3, 3, 3}, 0},           // repeated samples
    };
    const std::vector<vyr_ribbon_row_s> rows = {RibbonRow(6, 9.0f), RibbonRow(0, 0.5f), RibbonRow(3, 0.75f), RibbonRow(6, 1.0f), RibbonRow(0, 1.0f, false)};
    RibbonPush push = {};
    push.camera[0] = 0.5f;
    push.camera[2] = 10.0f;
    push.segment_count = 3;
    push.one = 1;
    push.index_offset = 24;
    push.vertex_offset = 6;
    push.ribbon_span = 4;
    push.ribbon_offset = 1;
    push.segment_rebase = 1;
    Compute(path, rows, &push);

    RibbonGeometryInput input = {path.data(), (uint32_t)path.size(), rows.data(), 1, 4, 3, 1, {0.5f, 0.0f, 10.0f}};
    std::vector<vyr_ribbon_vertex_s> expected_vertices(4 * RibbonVertexCount(3));
    std::vector<uint32_t> expected_indices(4 * RibbonIndexCount(3));
    ASSERT_TRUE(BuildRibbonGeometry(input, push.vertex_offset, expected_vertices.data(), expected_indices.data()));
    const vyr_ribbon_vertex_s* got_vertices = (const vyr_ribbon_vertex_s*)vesk_BufferData(vertices) + push.vertex_offset;
    const uint32_t* got_indices = (const uint32_t*)vesk_BufferData(indices) + push.index_offset;
    for (size_t i = 0; i < expected_vertices.size(); ++i) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(got_vertices[i].position[axis], expected_vertices[i].position[axis], 1e-5f) << "vertex " << i << " axis " << axis;
        }
        EXPECT_EQ(got_vertices[i].normal, expected_vertices[i].normal) << "vertex " << i;
        EXPECT_EQ(got_vertices[i].uv[0], expected_vertices[i].uv[0]) << "vertex " << i;
        EXPECT_EQ(got_vertices[i].uv[1], expected_vertices[i].uv[1]) << "vertex " << i;
    }
    for (size_t i = 0; i < expected_indices.size(); ++i) EXPECT_EQ(got_indices[i], expected_indices[i]) << "index " << i;
}

// Two ribbons on two path runs of three samples, the second run ending the segment buffer as a
// batch's last run does: each ribbon's corners lie on its own run and its last pair on the run's
// last sample (the first does not join the second run, the second draws no segment to the origin
// from past the buffer), the GPU writes what the CPU computes, and no index is written past the
// 12(n - 1) a ribbon is given by the particle library's dispatch counts.
TEST_F(RibbonsOnGpu, EachRibbonStaysOnItsOwnPathRun) {
    constexpr uint32_t n = 3, kRibbons = 2;
    const std::vector<vyr_ribbon_segment_s> path = {
        {{1, 1, 0}, 0},  {{2, 1, 0}, 0},  {{3, 1, 0}, 0},  // run 0
        {{1, -1, 0}, 0}, {{2, -1, 0}, 0}, {{3, -1, 0}, 0}, // run 1, the buffer's last samples
    };
    const std::vector<vyr_ribbon_row_s> rows = {RibbonRow(0, 0.5f), RibbonRow(n, 0.5f)};
    RibbonPush push = {};
    push.camera[0] = 2.0f;
    push.camera[2] = 10.0f;
    push.segment_count = n;
    push.one = 1;
    push.ribbon_span = kRibbons;
    const uint32_t given = kRibbons * 12 * (n - 1); // the dispatch's index count
    Compute(path, rows, &push, given + 24);

    const uint32_t per_ribbon = RibbonVertexCount(n);
    const vyr_ribbon_vertex_s* got_vertices = (const vyr_ribbon_vertex_s*)vesk_BufferData(vertices);
    const uint32_t* got_indices = (const uint32_t*)vesk_BufferData(indices);
    for (uint32_t r = 0; r < kRibbons; ++r) {
        SCOPED_TRACE(r);
        const uint32_t run = r * n;
        for (uint32_t v = r * per_ribbon; v < (r + 1) * per_ribbon; ++v) {
            EXPECT_LE(test_kit::DistanceToRun(path.data(), run, n, got_vertices[v].position), 0.25f + 1e-4f) << "vertex " << v << " leaves its run";
        }
        const vyr_ribbon_vertex_s* last = &got_vertices[(r + 1) * per_ribbon - 2];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(0.5f * (last[0].position[axis] + last[1].position[axis]), path[run + n - 1].position[axis], 1e-4f) << "axis " << axis;
        }
    }
    for (uint32_t i = given; i < given + 24; ++i) EXPECT_EQ(got_indices[i], kUnwritten) << "index " << i << " past the dispatch's indices";

    RibbonGeometryInput input = {path.data(), (uint32_t)path.size(), rows.data(), 0, kRibbons, n, 0, {2.0f, 0.0f, 10.0f}};
    std::vector<vyr_ribbon_vertex_s> expected_vertices(kRibbons * per_ribbon);
    std::vector<uint32_t> expected_indices(kRibbons * RibbonIndexCount(n));
    ASSERT_TRUE(BuildRibbonGeometry(input, 0, expected_vertices.data(), expected_indices.data()));
    for (size_t i = 0; i < expected_vertices.size(); ++i) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(got_vertices[i].position[axis], expected_vertices[i].position[axis], 1e-5f) << "vertex " << i << " axis " << axis;
        }
    }
    for (size_t i = 0; i < expected_indices.size(); ++i) EXPECT_EQ(got_indices[i], expected_indices[i]) << "index " << i;
}

struct DrawData {
    vyr_library_render_resources_s* resources;
    vesk_buffer_t* vertices;
    vesk_buffer_t* indices;
    RibbonPush push;
    uint32_t index_count;
    bool ribbon_pipeline_built, particle_pipeline_built;
};

void DrawRibbons(vesk_command_list_t* list, void* user_data) {
    DrawData* data = (DrawData*)user_data;
    data->particle_pipeline_built = vesk_GetPipeline(data->resources->pipeline, list) != nullptr;
    vesk_pipeline_t* pipeline = vesk_GetPipeline(data->resources->ribbon_pipeline, list);
    data->ribbon_pipeline_built = pipeline != nullptr;
    if (!pipeline) return;
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    vesk_cmd_BindVertexBuffer(list, 0, data->vertices);
    vesk_cmd_BindIndexBuffer(list, data->indices);
    vesk_cmd_SendPushConstants(list, &data->push, sizeof(data->push));
    vesk_cmd_DrawIndexed(list, data->index_count, 1, 0, 0, 0);
}

// A straight ribbon across the middle of the target, drawn with the ramp's colour: the pixels
// between its corners take the colour premultiplied, the rest keep the clear colour.
TEST_F(RibbonsOnGpu, ARibbonIsDrawnWithTheRampColour) {
    OrangeRampAndIdentityCamera();
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources.uniform_buffer);

    const std::vector<vyr_ribbon_segment_s> path = {{{-0.5f, 0, 0.5f}, 0}, {{0, 0, 0.5f}, 0}, {{0.5f, 0, 0.5f}, 0}};
    const std::vector<vyr_ribbon_row_s> rows = {RibbonRow(0, 0.5f)};
    DrawData data = {};
    data.push.camera[2] = 10.0f;
    data.push.segment_count = 3;
    data.push.one = 1;
    data.push.ribbon_span = 1;
    Compute(path, rows, &data.push);
    data.resources = &resources;
    data.vertices = vertices;
    data.indices = indices;
    data.index_count = RibbonIndexCount(3);
    data.push.uniform_index = vesk_GetUniformBufferDescriptorIndex(uniform);
    data.push.sampler_index = resources.sampler_index;
    data.push.color_ramp_index = resources.color_ramp_index;
    data.push.image_data_index = resources.image_data_index;

    test_kit::raw_image target(gpu.device, kSize, kSize, test_kit::raw_image::attachment);
    test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
    ASSERT_TRUE(target.ok && readback.ok);
    vesk_BeginCommandGraph(context, "Ribbon", nullptr);
    vesk_resource_node_t* colour = vesk_ImportImageResource("Target", &target.image, nullptr);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    test_kit::declare_draw_and_copy(colour, &readback.image, clear, DrawRibbons, &data);
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
    EXPECT_TRUE(data.ribbon_pipeline_built);
    EXPECT_TRUE(data.particle_pipeline_built);

    // The ribbon spans x from -0.5 to 0.5 and y from -0.25 to 0.25: pixels 16 to 48 and 24 to 40.
    auto channel = [&](uint32_t x, uint32_t y, uint32_t c) { return (int)((readback.pixel(x, y) >> (8 * c)) & 0xFFu); };
    const uint32_t inside[][2] = {{32, 32}, {18, 26}, {46, 38}};
    for (const auto& p : inside) {
        EXPECT_EQ(channel(p[0], p[1], 0), 255) << p[0] << "," << p[1];
        EXPECT_NEAR(channel(p[0], p[1], 1), 128, 1) << p[0] << "," << p[1];
        EXPECT_EQ(channel(p[0], p[1], 2), 0) << p[0] << "," << p[1];
        EXPECT_EQ(channel(p[0], p[1], 3), 255) << p[0] << "," << p[1];
    }
    const uint32_t outside[][2] = {{32, 20}, {32, 44}, {12, 32}, {52, 32}, {0, 0}};
    for (const auto& p : outside) EXPECT_EQ(readback.pixel(p[0], p[1]), 0u) << p[0] << "," << p[1];
}

// One camera-facing particle of half a target's width at the centre, white shape, orange ramp: the
// pixels it covers take the ramp's colour times its intensity, the rest keep the clear colour.
TEST_F(RibbonsOnGpu, AParticleIsDrawnWithItsShapeAndRamp) {
    OrangeRampAndIdentityCamera();
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    vyr_image_data_s shape = {};
    shape.format = vyr_image_format_rgba_raw;
    shape.width = shape.height = 2;
    shape.frame_count = 1;
    vesk_vyr_ShapeLoader("white", &shape, white, sizeof(white), &resources);
    ASSERT_EQ(vesk__vyr_upload_pending_shapes(&resources), 1u);
    vyr_gpu_image_data_s row = {};
    row.uv[2] = row.uv[3] = 1.0f;
    row.texture_index = ((vyr_render_image_s*)vyr_GetImagePointer(&shape))->index << 16;
    row.frame_count = 1.0f;
    vyr_gpu_particle_properties_s properties = {};
    ASSERT_TRUE(vesk__vyr_upload_rows(context, &resources.image_data, &resources.image_data_index, &row, sizeof(row), 48, "image data", "%zu"));
    ASSERT_TRUE(vesk__vyr_upload_rows(context, &resources.particle_properties, &resources.particle_properties_index, &properties,
                                      sizeof(properties), 32, "particle properties", "%zu"));

    vyr_instance_s particle = {};
    particle.position[0] = particle.position[1] = -0.25f;
    particle.position[2] = 0.5f;
    particle.quaternion[3] = 32767;
    particle.size = 255u | 255u << 16; // 0.5 x 0.5
    particle.intensity = 255;
    particle.alpha = 255u | 255u << 8 | 128u << 16;
    vesk_layer_t* layer = vesk_GetLayer(resources.layer);
    ASSERT_NE(layer, nullptr);
    vesk_ResetInstanceLayer(layer); // once a frame, as the preview's feeding does
    vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
    EXPECT_EQ(vesk_vyr_RenderInstances(&resources, &particle, 1), (uint32_t)vesk_draw_instances_copied);
    EXPECT_EQ(vesk_GetLayerInstructionCount(layer), 1u);

    test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
    ASSERT_TRUE(readback.ok);
    ASSERT_EQ(test_kit::draw_set_layer(context, &resources, readback), (uint32_t)vesk_flush_done) << gpu.log_text();

    // The quad spans -0.25 to 0.25 on both axes: pixels 24 to 40.
    auto channel = [&](uint32_t x, uint32_t y, uint32_t c) { return (int)((readback.pixel(x, y) >> (8 * c)) & 0xFFu); };
    const uint32_t inside[][2] = {{32, 32}, {25, 25}, {39, 39}};
    for (const auto& p : inside) {
        EXPECT_NEAR(channel(p[0], p[1], 0), 254, 2) << p[0] << "," << p[1];
        EXPECT_NEAR(channel(p[0], p[1], 1), 127, 2) << p[0] << "," << p[1];
        EXPECT_EQ(channel(p[0], p[1], 2), 0) << p[0] << "," << p[1];
        EXPECT_EQ(channel(p[0], p[1], 3), 255) << p[0] << "," << p[1];
    }
    const uint32_t outside[][2] = {{32, 20}, {32, 44}, {20, 32}, {44, 32}};
    for (const auto& p : outside) EXPECT_EQ(readback.pixel(p[0], p[1]), 0xFF000000u) << p[0] << "," << p[1];
}

} // namespace

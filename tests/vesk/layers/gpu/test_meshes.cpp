// Meshes on lavapipe: the generators' vertex and index counts and normals as a table, normals of a
// degenerate triangle, mesh offsets as meshes are added to an instanced-mesh layer (and a mesh too
// large for the layer refused), and an instanced mesh drawn into a transient image, copied into an
// imported one and counted pixel by pixel. Synchronization validation watches every run.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <map>

#include "layers/layers.h"
#include "layers/meshes.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::headless_context;
using test_kit::raw_image;

constexpr uint32_t kMeshSize = 64;
constexpr uint32_t kColour = 0xFF00FFFFu; // yellow, red lowest

const vesk_mesh_vertex_t* vertex(vesk_mesh_t* mesh, uint32_t i) { return (const vesk_mesh_vertex_t*)vesk_GetMeshVertex(mesh, i); }

TEST(Meshes, GeneratorsGiveTheirVertexAndIndexCounts) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    struct row {
        const char* what;
        vesk_mesh_t* mesh;
        uint32_t vertices, indices;
    };
    const row rows[] = {
        {"sphere 8 x 8", vesk_CreateSphere(context, 8, 8, kColour, 1.0f), 81, 336},
        {"cylinder of 6 with caps", vesk_CreateCylinder(context, 6, kColour, 1, 1.0f, 2.0f), 24, (12 + 4 + 4) * 3},
        {"cylinder of 6 without caps", vesk_CreateCylinder(context, 6, kColour, 0, 1.0f, 2.0f), 12, 12 * 3},
        {"cylinder of 2 with caps", vesk_CreateCylinder(context, 2, kColour, 1, 1.0f, 2.0f), 8, 4 * 3},
        {"cone of 5", vesk_CreateCone(context, 5, kColour, 1.0f, 2.0f), 12, 10 * 3},
        {"cube", vesk_CreateCube(context, kColour, 2.0f), 24, 36},
        {"rounded rectangle of 4", vesk_CreateRoundedRectangle(context, 4, 0, kColour, 10.0f, 6.0f, 1.0f), 21, 20 * 3},
        {"rounded rectangle of 4, both sides", vesk_CreateRoundedRectangle(context, 4, 1, kColour, 10.0f, 6.0f, 1.0f), 21, 40 * 3},
        {"sphere of negative stacks", vesk_CreateSphere(context, -1, 8, kColour, 1.0f), 0, 0},
    };
    for (const row& r : rows) {
        ASSERT_NE(r.mesh, nullptr) << r.what;
        EXPECT_EQ(vesk_MeshVertexCount(r.mesh), r.vertices) << r.what;
        EXPECT_EQ(vesk_MeshIndexCount(r.mesh), r.indices) << r.what;
        for (uint32_t i = 0; i < vesk_MeshIndexCount(r.mesh); ++i) ASSERT_LT(vesk_MeshIndexData(r.mesh)[i], r.vertices) << r.what;
        EXPECT_EQ(vertex(r.mesh, 0) ? vertex(r.mesh, 0)->colour : kColour, kColour) << r.what;
    }
    // The cube's first face looks down -z.
    vesk_mesh_t* cube = rows[5].mesh;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(vertex(cube, i)->normal[0], 0.0f);
        EXPECT_FLOAT_EQ(vertex(cube, i)->normal[1], 0.0f);
        EXPECT_FLOAT_EQ(vertex(cube, i)->normal[2], -1.0f);
    }
    // Every sphere normal is of unit length, but for the two pole vertices that no triangle uses
    // (the first of the top row, the last of the bottom row): theirs stay zero.
    vesk_mesh_t* sphere = rows[0].mesh;
    for (uint32_t i = 0; i < vesk_MeshVertexCount(sphere); ++i) {
        const float* n = vertex(sphere, i)->normal;
        float expected = i == 0 || i == 80 ? 0.0f : 1.0f;
        EXPECT_NEAR(sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), expected, 1e-4f) << "vertex " << i;
    }
    // A rectangle narrower than three radii gets the inner width r, so it comes out wider than asked.
    vesk_mesh_t* narrow = vesk_CreateRoundedRectangle(context, 4, 0, kColour, 2.0f, 6.0f, 1.0f);
    float right = 0.0f;
    for (uint32_t i = 0; i < vesk_MeshVertexCount(narrow); ++i) right = fmaxf(right, vertex(narrow, i)->position[0]);
    EXPECT_FLOAT_EQ(right, 1.5f);
    vesk_FreeMesh(narrow);
    for (const row& r : rows) vesk_FreeMesh(r.mesh);
    vesk_DestroyContext(context);
}

// A triangle whose corners coincide has no direction: its vertices get zero normals, not NaN.
TEST(Meshes, DegenerateTrianglesLeaveZeroNormals) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    for (int i = 0; i < 3; ++i) vesk_PushVertexPositionOnly(mesh, 1.0f, 1.0f, 1.0f, kColour);
    vesk_PushMeshTriangle(mesh, 0, 1, 2);
    vesk_CalculateNormals(mesh);
    for (uint32_t i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(vertex(mesh, i)->normal[k], 0.0f);
    }
    vesk_FreeMesh(mesh);
    vesk_DestroyContext(context);
}

TEST(Meshes, TransformsBoundsAndMerging) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    vesk_PushVertexPositionOnly(mesh, 1.0f, 0.0f, 0.0f, kColour);
    vesk_PushVertexPositionOnly(mesh, 0.0f, 2.0f, 0.0f, kColour);
    vesk_PushMeshTriangle(mesh, 0, 1, 0);

    // Rz by a quarter turn, with the columns as given: (1, 0, 0) goes to (0, -1, 0).
    vesk_matrix4 m;
    vesk_RotateMesh(&m, mesh, 0.0f, 0.0f, 3.14159265f / 2.0f);
    EXPECT_NEAR(vertex(mesh, 0)->position[0], 0.0f, 1e-6f);
    EXPECT_NEAR(vertex(mesh, 0)->position[1], -1.0f, 1e-6f);
    // No rotation, then a move: the stored a, b, c do not touch the positions.
    vesk_TransformMesh(&m, mesh, 0.0f, 0.0f, 0.0f, 5.0f, 6.0f, 7.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(m.v[0].w, 5.0f);
    EXPECT_NEAR(vertex(mesh, 0)->position[1], 0.0f, 1e-6f);
    EXPECT_NEAR(vertex(mesh, 0)->position[2], 1.0f, 1e-6f);
    vesk_PositionMesh(mesh, vesk_vec3{0.0f, 0.0f, -1.0f});
    vesk_bounding_box_t box;
    vesk_GetMeshBoundingBox(&box, mesh);
    EXPECT_NEAR(box.min_x, 1.0f, 1e-6f);
    EXPECT_NEAR(box.max_x, 3.0f, 1e-6f);
    EXPECT_NEAR(box.min_z, 0.0f, 1e-6f);
    EXPECT_EQ(vesk_NewBoundingBox(&box)->max_y, -9999999.0f);

    // Merging shifts the source's indices past the destination's vertices.
    vesk_mesh_t* merged = vesk_CreateCube(context, kColour, 1.0f);
    vesk_AddMeshToMesh(merged, mesh);
    EXPECT_EQ(vesk_MeshVertexCount(merged), 26u);
    EXPECT_EQ(vesk_MeshIndexCount(merged), 39u);
    EXPECT_EQ(vesk_MeshIndexData(merged)[37], 25u);
    vesk_SetMeshGroupID(merged, 4);
    EXPECT_EQ(vertex(merged, 25)->group_id, 4u);

    // Walking stops at the last vertex; copying 0 bytes leaves no vertices.
    EXPECT_EQ(vesk_NextMeshVertex(mesh, vesk_FirstMeshVertex(mesh)), vesk_GetMeshVertex(mesh, 1));
    EXPECT_EQ(vesk_NextMeshVertex(mesh, vesk_GetMeshVertex(mesh, 1)), nullptr);
    vesk_CopyMeshVertexData(mesh, nullptr, 0);
    EXPECT_EQ(vesk_MeshVertexCount(mesh), 0u);
    vesk_FreeMesh(mesh);
    vesk_FreeMesh(merged);
    vesk_DestroyContext(context);
}

// A mesh of count vertices and 3 x count indices.
vesk_mesh_t* strip(vesk_context_t* context, uint32_t count) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    for (uint32_t i = 0; i < count; ++i) vesk_PushVertexPositionOnly(mesh, (float)i, 0.0f, 0.0f, kColour);
    for (uint32_t i = 0; i < count; ++i) vesk_PushMeshTriangle(mesh, i, (i + 1) % count, (i + 2) % count);
    return mesh;
}

TEST(Meshes, MeshesAddedToALayerGetConsecutiveOffsets) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_layer_handle handle = vesk_CreateInstanceMeshLayer(context, "Meshes", 16, 56 * 40, 4 * 120);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    vesk_mesh_t* small = strip(context, 10);
    vesk_mesh_t* large = strip(context, 20);
    EXPECT_EQ(vesk_AddMeshToLayer(layer, small, 7), 0u);
    EXPECT_EQ(vesk_AddMeshToLayer(layer, large, 9), 1u);
    struct row {
        uint32_t vertex_offset, first_index, vertex_count, index_count, texture;
    };
    const row expected[2] = {{0, 0, 10, 30, 7}, {10, 30, 20, 60, 9}};
    for (uint32_t i = 0; i < 2; ++i) {
        const vesk_mesh_offsets_t* offsets = vesk_GetLayerMeshOffsets(layer, i);
        ASSERT_NE(offsets, nullptr);
        EXPECT_EQ(offsets->vertex_offset, expected[i].vertex_offset);
        EXPECT_EQ(offsets->first_index, expected[i].first_index);
        EXPECT_EQ(offsets->vertex_count, expected[i].vertex_count);
        EXPECT_EQ(offsets->index_count, expected[i].index_count);
        EXPECT_EQ(vesk_GetLayerMeshTextureIndex(layer, i), expected[i].texture);
    }
    // The layer's vertex buffer holds 40 vertices: 20 more do not fit and are refused.
    EXPECT_EQ(vesk_AddMeshToLayer(layer, large, 0), VESK_NO_MESH);
    EXPECT_EQ(vesk_GetLayerMeshOffsets(layer, 2), nullptr);
    vesk_FreeMesh(small);
    vesk_FreeMesh(large);
    vesk_FreeLayer(handle);
    vesk_DestroyContext(context);
}

// A plain mesh layer's index buffer grows as indices are pushed, keeping every index; closing a
// mesh instruction counts its indices into the index bytes only.
TEST(Meshes, PlainMeshLayerIndicesGrowAndAreCounted) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_layer_handle handle = vesk_CreateMeshLayer(context, "Plain", sizeof(vesk_mesh_vertex_t));
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    vesk_SetMeshDrawing(layer, nullptr);
    const uint32_t pushed = 600; // more than the first 1,000 bytes hold
    for (uint32_t i = 0; i < pushed; ++i) vesk_PushIndex(layer, i);
    vesk_SetMeshDrawing(layer, nullptr);
    EXPECT_EQ(vesk_GetLayerInstructionCount(layer), 1u);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 0)->count, pushed);
    EXPECT_EQ(vesk_GetLayerInstruction(layer, 0)->draw_mode, (uint32_t)vesk_layer_draw_mesh);
    EXPECT_EQ(vesk_GetLayerIndexMemoryInUse(layer), pushed * 4u);
    EXPECT_EQ(vesk_GetLayerVertexMemoryInUse(layer), 0u);
    const uint32_t* indices = (const uint32_t*)vesk_BufferData(vesk_GetLayerStagingIndexBuffer(layer));
    for (uint32_t i = 0; i < pushed; ++i) ASSERT_EQ(indices[i], i);
    EXPECT_EQ(vesk_GrowMeshIndexBuffers(layer), 0u); // already large enough
    vesk_FreeLayer(handle);
    vesk_DestroyContext(context);
}

// ------------------------------------------------------------------------------------------------
// Drawing
// ------------------------------------------------------------------------------------------------

const char* const kMeshVertex = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 offset;
layout(location = 0) out vec4 tint;
void main() {
    gl_Position = vec4(position.xy + offset, 0.0, 1.0);
    tint = colour;
}
)";

const char* const kMeshFragment = R"(#version 450
layout(location = 0) in vec4 tint;
layout(location = 0) out vec4 target;
void main() { target = tint; }
)";

TEST(Meshes, AnInstancedMeshIsDrawnOncePerInstance) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_shader_handle vertex_shader = vesk_CreateShader(gpu.device, kMeshVertex, vesk_shader_type_vertex, "mesh_vert", nullptr, 1);
    vesk_shader_handle fragment_shader = vesk_CreateShader(gpu.device, kMeshFragment, vesk_shader_type_fragment, "mesh_frag", nullptr, 1);
    vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(gpu.device, "meshes");
    vesk_SetPipelineShaders(pipeline, vertex_shader, fragment_shader);
    vesk_SetPipelineBlend(pipeline, vesk_BlendStateOpaque());
    vesk_SetPipelineCullMode(pipeline, 0);
    vesk_SetPipelineEnableVertexInput(pipeline);
    vesk_AddVertexInputBindingDescription(pipeline, 0, sizeof(vesk_mesh_vertex_t), 0);
    vesk_AddVertexInputBindingDescription(pipeline, 1, 2 * sizeof(float), 1);
    vesk_AddVertexAttribute(pipeline, 0, 0, 106 /* R32G32B32 float */, 0);
    vesk_AddVertexAttribute(pipeline, 0, 1, vesk_format_r8g8b8a8_unorm, 12);
    vesk_AddVertexAttribute(pipeline, 1, 2, 103 /* R32G32 float */, 0);
    {
        raw_image readback(gpu.device, kMeshSize, kMeshSize, raw_image::host_readable);
        ASSERT_TRUE(readback.ok);
        vesk_layer_handle handle = vesk_CreateInstanceMeshLayer(context, "Squares", 2 * sizeof(float), 1 << 16, 1 << 14);
        vesk_layer_t* layer = vesk_GetLayer(handle);
        ASSERT_NE(layer, nullptr);
        vesk_SetLayerViewPort(layer, 0, 0, kMeshSize, kMeshSize, (float)kMeshSize, (float)kMeshSize);
        // A cube first, so the square lies at non-zero vertex and index offsets.
        vesk_mesh_t* cube = vesk_CreateCube(context, 0xFFFFFFFFu, 0.1f);
        vesk_mesh_t* square = vesk_NewStandardMesh(context);
        const float corners[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}, {-0.25f, 0.25f}};
        for (const auto& c : corners) vesk_PushVertexPositionOnly(square, c[0], c[1], 0.0f, kColour);
        vesk_PushMeshTriangle(square, 0, 1, 2);
        vesk_PushMeshTriangle(square, 0, 2, 3);
        EXPECT_EQ(vesk_AddMeshToLayer(layer, cube, 0), 0u);
        uint32_t square_index = vesk_AddMeshToLayer(layer, square, 0);
        EXPECT_EQ(square_index, 1u);
        vesk_FreeMesh(cube);
        vesk_FreeMesh(square);

        ASSERT_EQ(vesk_BeginFrame(context), 1);
        vesk_StartInstanceMeshDrawing(layer, square_index, pipeline);
        const float offsets[3][2] = {{-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
        EXPECT_EQ(vesk_DrawInstanceBuffer(layer, offsets, 3), (uint32_t)vesk_draw_instances_copied);
        vesk_BeginFrameGraph(context, "Meshes", nullptr);
        test_kit::declare_layer_frame(layer, readback, test_kit::draw_instance_mesh_layer);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        ASSERT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        vesk_EndFrame(context, graph);
        ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph)) << gpu.log_text();
        ASSERT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);

        std::map<uint32_t, uint32_t> counts = test_kit::colour_counts(readback);
        // Each square is a quarter of the target's width a side: 16 x 16 pixels, three of them.
        EXPECT_EQ(counts[kColour], 3u * 16u * 16u);
        EXPECT_EQ(counts[0xFF000000u], kMeshSize * kMeshSize - 3u * 16u * 16u);
        vesk_FreeLayer(handle);
    }
    vesk_FreePipelineTemplate(pipeline);
    vesk_FreeShader(vertex_shader);
    vesk_FreeShader(fragment_shader);
    vesk_DestroyContext(context);
}

} // namespace

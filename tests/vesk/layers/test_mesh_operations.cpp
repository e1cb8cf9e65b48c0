// CPU meshes on the mock device: the transform, bound, normal and group-id operations step through
// a mesh by its own vertex size (smaller and larger vertices than the standard one), a mesh merged
// into itself is added once, and the sphere and cylinder generators wind every face outward.

#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "layers/meshes.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "vesk/vesk.h"

namespace {

using test_kit::mock_context;
using test_kit::test_device;


constexpr uint8_t kFill = 0xAB; // every vertex byte the operations must leave alone

struct MeshTest : ::testing::Test {
    test_device device{test_kit::mock()};
    mock_context context{device};
};

float* position(vesk_mesh_t* mesh, uint32_t i) { return (float*)((uint8_t*)vesk_GetMeshVertex(mesh, i) + offsetof(vesk_mesh_vertex_t, position)); }
float* normal(vesk_mesh_t* mesh, uint32_t i) { return (float*)((uint8_t*)vesk_GetMeshVertex(mesh, i) + offsetof(vesk_mesh_vertex_t, normal)); }

// A mesh of three vertices of `size` bytes, every byte kFill but the positions (1, 0, 0), (0, 2, 0),
// (0, 0, 3), in a block that holds exactly those three, and one triangle.
vesk_mesh_t* three_vertices(vesk_context_t* context, uint64_t size) {
    vesk_mesh_t* mesh = vesk_NewMesh(context, size);
    vesk_ReserveMeshVertices(mesh, 3);
    const float corners[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    std::vector<uint8_t> vertex(size, kFill);
    for (const auto& corner : corners) {
        if (size >= sizeof(corner)) memcpy(vertex.data(), corner, sizeof(corner));
        vesk_PushMeshVertexData(mesh, vertex.data());
    }
    vesk_PushMeshTriangle(mesh, 0, 1, 2);
    return mesh;
}

// The bytes of vertex i from `from` to `to` are all kFill.
bool untouched(vesk_mesh_t* mesh, uint32_t i, size_t from, size_t to) {
    const uint8_t* bytes = (const uint8_t*)vesk_GetMeshVertex(mesh, i);
    for (size_t b = from; b < to; ++b) {
        if (bytes[b] != kFill) return false;
    }
    return true;
}

// Vertices smaller and larger than the standard 56 bytes: each operation finds every vertex's
// fields by the mesh's own size and writes only the fields its vertices hold.
TEST_F(MeshTest, OperationsStepByTheMeshsOwnVertexSize) {
    struct size_case {
        uint64_t size;
        bool normals, group_ids;
    };
    const size_case cases[] = {{12, false, false}, {28, true, false}, {56, true, true}, {72, true, true}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.size);
        vesk_mesh_t* mesh = three_vertices(context.context, c.size);
        ASSERT_EQ(vesk_MeshVertexCount(mesh), 3u);

        vesk_PositionMesh(mesh, vesk_vec3{1.0f, 0.0f, 0.0f});
        EXPECT_FLOAT_EQ(position(mesh, 1)[0], 1.0f);
        EXPECT_FLOAT_EQ(position(mesh, 2)[0], 1.0f);
        EXPECT_FLOAT_EQ(position(mesh, 2)[2], 3.0f);
        vesk_matrix4 m;
        vesk_TransformMesh(&m, mesh, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(position(mesh, 2)[0], 0.0f);
        // A quarter turn about z takes (0, 2, 0) to (2, 0, 0).
        vesk_RotateMesh(&m, mesh, 0.0f, 0.0f, 3.14159265f / 2.0f);
        EXPECT_NEAR(position(mesh, 1)[0], 2.0f, 1e-5f);
        EXPECT_NEAR(position(mesh, 1)[1], 0.0f, 1e-5f);
        EXPECT_NEAR(position(mesh, 2)[2], 3.0f, 1e-5f);
        vesk_bounding_box_t box;
        vesk_GetMeshBoundingBox(&box, mesh);
        EXPECT_NEAR(box.max_x, 2.0f, 1e-5f);
        EXPECT_NEAR(box.max_z, 3.0f, 1e-5f);
        EXPECT_NEAR(box.min_y, -1.0f, 1e-5f);

        vesk_CalculateNormals(mesh);
        vesk_SetMeshGroupID(mesh, 7);
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            size_t written = 12;
            if (c.normals) {
                const float* n = normal(mesh, i);
                EXPECT_NEAR(sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f);
                EXPECT_TRUE(untouched(mesh, i, 12, offsetof(vesk_mesh_vertex_t, normal)));
                written = offsetof(vesk_mesh_vertex_t, normal) + 12;
            }
            if (c.group_ids) {
                uint32_t group = 0;
                memcpy(&group, (uint8_t*)vesk_GetMeshVertex(mesh, i) + offsetof(vesk_mesh_vertex_t, group_id), sizeof(group));
                EXPECT_EQ(group, 7u);
                EXPECT_TRUE(untouched(mesh, i, written, offsetof(vesk_mesh_vertex_t, group_id)));
                written = offsetof(vesk_mesh_vertex_t, group_id) + 4;
            }
            EXPECT_TRUE(untouched(mesh, i, written, c.size)) << "bytes past the fields written";
        }
        vesk_FreeMesh(mesh);
    }
}

// Merging a mesh into itself adds what it held once: its vertices again and its indices shifted
// past them.
TEST_F(MeshTest, AMeshMergedIntoItselfIsAddedOnce) {
    test_kit::watchdog guard(10, "merging a mesh into itself");
    vesk_mesh_t* mesh = three_vertices(context.context, sizeof(vesk_mesh_vertex_t));
    vesk_PushMeshTriangle(mesh, 2, 1, 0);
    vesk_AddMeshToMesh(mesh, mesh);
    ASSERT_EQ(vesk_MeshVertexCount(mesh), 6u);
    const uint32_t expected[] = {0, 1, 2, 2, 1, 0, 3, 4, 5, 5, 4, 3};
    ASSERT_EQ(vesk_MeshIndexCount(mesh), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(vesk_MeshIndexData(mesh)[i], expected[i]) << "index " << i;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(memcmp(vesk_GetMeshVertex(mesh, i), vesk_GetMeshVertex(mesh, i + 3), 56), 0);
    vesk_FreeMesh(mesh);
}

// Every face of a closed generated shape centred on the origin turns its front, (b - a) x (c - a),
// away from the centre, and so does every vertex normal: lit from outside, culled from inside.
TEST_F(MeshTest, SphereAndCylinderFacesPointOutward) {
    struct shape_case {
        const char* what;
        vesk_mesh_t* mesh;
    };
    const shape_case cases[] = {
        {"sphere 8 x 8", vesk_CreateSphere(context.context, 8, 8, 0xFFFFFFFFu, 1.0f)},
        {"sphere 5 x 12", vesk_CreateSphere(context.context, 5, 12, 0xFFFFFFFFu, 2.0f)},
        {"cylinder of 6 with caps", vesk_CreateCylinder(context.context, 6, 0xFFFFFFFFu, 1, 1.0f, 2.0f)},
        {"cylinder of 16 without caps", vesk_CreateCylinder(context.context, 16, 0xFFFFFFFFu, 0, 0.5f, 3.0f)},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk_mesh_t* mesh = c.mesh;
        ASSERT_NE(mesh, nullptr);
        uint32_t faces = 0;
        for (uint32_t i = 0; i + 2 < vesk_MeshIndexCount(mesh); i += 3) {
            const uint32_t* t = vesk_MeshIndexData(mesh) + i;
            const float *a = position(mesh, t[0]), *b = position(mesh, t[1]), *cc = position(mesh, t[2]);
            vesk_vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            vesk_vec3 w = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
            vesk_vec3 n = vesk_CrossProduct(u, w);
            if (vesk_LengthVec3(n) < 1e-6f) continue; // a triangle squeezed to a line at a pole
            vesk_vec3 centroid = {(a[0] + b[0] + cc[0]) / 3.0f, (a[1] + b[1] + cc[1]) / 3.0f, (a[2] + b[2] + cc[2]) / 3.0f};
            EXPECT_GT(vesk_DotProduct3(n, centroid), 0.0f) << "triangle " << i / 3 << " faces inward";
            faces++;
        }
        EXPECT_GT(faces, 0u);
        for (uint32_t v = 0; v < vesk_MeshVertexCount(mesh); ++v) {
            const float* p = position(mesh, v);
            const float* nv = normal(mesh, v);
            if (vesk_LengthVec3(vesk_vec3{nv[0], nv[1], nv[2]}) == 0.0f) continue; // a vertex no triangle uses
            EXPECT_GT(vesk_DotProduct3(vesk_vec3{nv[0], nv[1], nv[2]}, vesk_vec3{p[0], p[1], p[2]}), 0.0f) << "vertex " << v;
        }
        vesk_FreeMesh(mesh);
    }
}

} // namespace

// The glTF document layer, on fixtures the test kit's writer makes: primitives gathered by
// material (with a slot of their own for primitives without one), a mesh under two nodes, world
// matrices of a node hierarchy in any file order with a scene scale, index offsets and indexes that
// name no vertex, interleaved views with a byte stride, normalised integer components, sparse
// accessors, attribute defaults and the texture-coordinate set, base-colour images in a buffer view
// or a data URI, .glb and external .bin files; and the files it refuses: truncated ones, every range
// that runs past its view or buffer, sparse indexes out of range or order, absurd counts, broken
// references and node cycles, containers whose chunks overrun, JSON nested too deep, buffers that
// make tinygltf throw, and external files outside the document's folder.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/vesk/gltf_writer.h"

#include "assets/gltf_document.h"
#include "vesk/vesk.h"

namespace {

using test_kit::GltfBytes;
using test_kit::GltfWriter;

constexpr float kTolerance = 1e-5f;

// A document opened from memory; freed at the end of the scope.
struct Document {
    vesk__gltf_document_t* d = nullptr;
    vesk__gltf_error_t error = {};
    explicit Document(const GltfBytes& bytes, const char* base_dir = nullptr) {
        d = vesk__gltf_open_memory(bytes.data(), bytes.size(), base_dir, &error);
    }
    explicit Document(const std::string& path) { d = vesk__gltf_open_file(path.c_str(), &error); }
    ~Document() { vesk__gltf_free(d); }
};

void ExpectVec3(vesk_vec3 v, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(v.x, x, kTolerance) << what;
    EXPECT_NEAR(v.y, y, kTolerance) << what;
    EXPECT_NEAR(v.z, z, kTolerance) << what;
}

std::vector<vesk__gltf_vertex_t> Vertices(const vesk__gltf_document_t* document, uint32_t primitive, const vesk_matrix4& world,
                                          float scale = 1.0f) {
    std::vector<vesk__gltf_vertex_t> vertices(vesk__gltf_primitive_vertex_count(document, primitive));
    EXPECT_TRUE(vesk__gltf_read_primitive_vertices(document, primitive, &world, scale, vertices.data()));
    return vertices;
}

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A triangle mesh under one node: the smallest valid document, which refusal cases break.
GltfWriter TriangleWriter() {
    GltfWriter writer;
    const uint32_t position = writer.AddVec3(kTriangle);
    const uint32_t indices = writer.AddIndexes16({0, 1, 2});
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}}, indices)});
    writer.AddNode(0);
    return writer;
}

// A fresh folder under the test's temporary directory.
std::string MakeFolder(const std::string& name) {
    const std::string folder = testing::TempDir() + "vesk_gltf_" + std::to_string(getpid()) + "_" + name;
    mkdir(folder.c_str(), 0755);
    return folder;
}

//-------------------------------------------------------------------------------------------------
// Materials, meshes and nodes
//-------------------------------------------------------------------------------------------------

TEST(GltfDocument, TwoMaterialsGiveTwoSlotsWithTheirBaseColours) {
    GltfWriter writer;
    const uint32_t a = writer.AddVec3(kTriangle);
    const uint32_t b = writer.AddVec3({5, 5, 5, 6, 5, 5});
    writer.AddMaterial(1.0f, 0.5f, 0.25f, 1.0f);
    writer.AddMaterial(0.0f, 0.0f, 1.0f, 0.5f);
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", a}}, -1, 1), GltfWriter::Primitive({{"POSITION", b}}, -1, 0)});
    writer.AddNode(0);
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    ASSERT_EQ(doc.d->material_count, 2u);
    EXPECT_EQ(vesk__gltf_material_slot_count(doc.d), 2u);
    EXPECT_EQ(vesk__gltf_material_slot(doc.d, 0), 1u);
    EXPECT_EQ(vesk__gltf_material_slot(doc.d, 1), 0u);
    // Without COLOR the vertices take their material's base-colour factor.
    const std::vector<vesk__gltf_vertex_t> first = Vertices(doc.d, 0, doc.d->nodes[0].world);
    const std::vector<vesk__gltf_vertex_t> second = Vertices(doc.d, 1, doc.d->nodes[0].world);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FLOAT_EQ(first[2].color.z, 1.0f);
    EXPECT_FLOAT_EQ(first[2].color.w, 0.5f);
    EXPECT_FLOAT_EQ(second[0].color.y, 0.5f);
    EXPECT_FLOAT_EQ(second[0].color.z, 0.25f);
    ExpectVec3(second[1].position, 6, 5, 5);
}

// A primitive without material in a file with materials gets a slot of its own after the
// materials' slots (a material-indexed lookup would read before the material list), and white
// vertices; in a file without materials every primitive shares slot 0.
TEST(GltfDocument, PrimitiveWithoutMaterialGetsItsOwnSlotAndWhiteVertices) {
    GltfWriter writer;
    const uint32_t position = writer.AddVec3(kTriangle);
    writer.AddMaterial(0.2f, 0.3f, 0.4f, 1.0f);
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}}, -1, 0), GltfWriter::Primitive({{"POSITION", position}})});
    writer.AddNode(0);
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    EXPECT_EQ(vesk__gltf_material_slot_count(doc.d), 2u);
    EXPECT_EQ(vesk__gltf_material_slot(doc.d, 0), 0u);
    EXPECT_EQ(vesk__gltf_material_slot(doc.d, 1), 1u);
    const std::vector<vesk__gltf_vertex_t> vertices = Vertices(doc.d, 1, doc.d->nodes[0].world);
    for (const vesk__gltf_vertex_t& v : vertices) {
        EXPECT_EQ(v.color.x, 1.0f);
        EXPECT_EQ(v.color.w, 1.0f);
    }

    GltfWriter plain = TriangleWriter();
    Document no_materials(plain.Gltf());
    ASSERT_NE(no_materials.d, nullptr) << no_materials.error.message;
    EXPECT_EQ(vesk__gltf_material_slot_count(no_materials.d), 1u);
    EXPECT_EQ(vesk__gltf_material_slot(no_materials.d, 0), 0u);
}

TEST(GltfDocument, MissingAttributesTakeTheirDefaults) {
    GltfWriter writer = TriangleWriter();
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    const std::vector<vesk__gltf_vertex_t> vertices = Vertices(doc.d, 0, doc.d->nodes[0].world);
    ASSERT_EQ(vertices.size(), 3u);
    for (const vesk__gltf_vertex_t& v : vertices) {
        ExpectVec3(v.normal, 0, 0, 1, "normal");
        EXPECT_EQ(v.uv.x, 0.0f);
        EXPECT_EQ(v.uv.y, 0.0f);
        EXPECT_EQ(v.tangent.x, 0.0f);
        EXPECT_EQ(v.tangent.w, 0.0f);
        EXPECT_EQ(v.color.x, 1.0f);
        EXPECT_EQ(v.color.w, 1.0f);
    }
    // A primitive without POSITION has no vertices: a loader skips it.
    GltfWriter no_position;
    const uint32_t normals = no_position.AddVec3(kTriangle);
    no_position.AddMesh({GltfWriter::Primitive({{"NORMAL", normals}})});
    Document skipped(no_position.Gltf());
    ASSERT_NE(skipped.d, nullptr) << skipped.error.message;
    EXPECT_EQ(vesk__gltf_primitive_vertex_count(skipped.d, 0), 0u);
    vesk__gltf_vertex_t vertex;
    const vesk_matrix4 identity = vesk_M4(1.0f);
    EXPECT_FALSE(vesk__gltf_read_primitive_vertices(skipped.d, 0, &identity, 1.0f, &vertex));

    // Empty accessors read into no memory at all.
    GltfWriter empty = TriangleWriter();
    const uint32_t no_positions = empty.AddAccessor(0, GltfWriter::kFloat, "VEC3", 0);
    const uint32_t no_indexes = empty.AddAccessor(1, GltfWriter::kUnsignedShort, "SCALAR", 0);
    empty.AddMesh({GltfWriter::Primitive({{"POSITION", no_positions}}, no_indexes)});
    Document nothing(empty.Gltf());
    ASSERT_NE(nothing.d, nullptr) << nothing.error.message;
    EXPECT_EQ(vesk__gltf_primitive_vertex_count(nothing.d, 1), 0u);
    EXPECT_TRUE(vesk__gltf_read_primitive_vertices(nothing.d, 1, &identity, 1.0f, nullptr));
    EXPECT_TRUE(vesk__gltf_read_primitive_indexes(nothing.d, 1, 0, nullptr));
    EXPECT_TRUE(vesk__gltf_unpack_floats(nothing.d, no_positions, nullptr, 3));
}

TEST(GltfDocument, MeshUnderTwoNodesTakesEachNodesTransform) {
    GltfWriter writer;
    const uint32_t position = writer.AddVec3(kTriangle);
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}})});
    writer.AddNode(0, "\"translation\":[10,0,0]");
    writer.AddNode(-1);
    writer.AddNode(0, "\"translation\":[0,0,-3]");
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    ASSERT_EQ(doc.d->node_count, 3u);
    EXPECT_EQ(doc.d->nodes[1].mesh, vesk__gltf_none);
    ExpectVec3(Vertices(doc.d, 0, doc.d->nodes[0].world)[1].position, 11, 0, 0);
    ExpectVec3(Vertices(doc.d, 0, doc.d->nodes[2].world)[1].position, 1, 0, -3);
}

// Three generations listed grandchild, parent, child: TRS nodes and a matrix node, composed parent
// first whatever the file order; the scene scale multiplies positions only.
TEST(GltfDocument, HierarchyWorldMatricesWithSceneScale) {
    GltfWriter writer;
    const uint32_t position = writer.AddVec3({1, 0, 0, 0, 0, 0});
    const uint32_t normal = writer.AddVec3({1, 0, 0, 1, 0, 0});
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}, {"NORMAL", normal}})});
    char quarter_turn[96];
    snprintf(quarter_turn, sizeof(quarter_turn), "\"translation\":[10,0,0],\"rotation\":[0,0,%.17g,%.17g]", sqrt(0.5), sqrt(0.5));
    writer.AddNode(0, "\"matrix\":[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1]"); // 0: grandchild
    writer.AddNode(-1, quarter_turn, {2});                                  // 1: root, 90 degrees about z
    writer.AddNode(0, "\"translation\":[1,0,0],\"scale\":[2,2,2]", {0});   // 2: child
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    EXPECT_EQ(doc.d->nodes[1].parent, vesk__gltf_none);
    EXPECT_EQ(doc.d->nodes[2].parent, 1u);
    EXPECT_EQ(doc.d->nodes[0].parent, 2u);

    // Child: (1, 0, 0) scaled to (2, 0, 0), moved to (3, 0, 0), turned to (0, 3, 0), moved to (10, 3, 0).
    std::vector<vesk__gltf_vertex_t> child = Vertices(doc.d, 0, doc.d->nodes[2].world);
    ExpectVec3(child[0].position, 10, 3, 0, "child");
    ExpectVec3(child[0].normal, 0, 1, 0, "child normal");
    // Grandchild: the origin moved to (0, 0, 5), scaled to (0, 0, 10), then (1, 0, 10), (0, 1, 10), (10, 1, 10).
    ExpectVec3(Vertices(doc.d, 0, doc.d->nodes[0].world)[1].position, 10, 1, 10, "grandchild");
    // Scene scale 2: positions double, normals stay unit length.
    std::vector<vesk__gltf_vertex_t> scaled = Vertices(doc.d, 0, doc.d->nodes[0].world, 2.0f);
    ExpectVec3(scaled[1].position, 20, 2, 20, "scaled");
    EXPECT_NEAR(vesk_LengthVec3(scaled[0].normal), 1.0f, kTolerance);
    ExpectVec3(scaled[0].normal, 0, 1, 0, "scaled normal");
}

// Under a non-uniform scale, normals follow the inverse transpose and stay perpendicular to their
// surface; the upper 3 x 3 alone would tilt them. Tangents follow the matrix itself.
TEST(GltfDocument, NormalsStayPerpendicularUnderNonUniformScale) {
    const double translation[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 1}, scale[3] = {2, 1, 1};
    const vesk_matrix4 m = vesk__gltf_trs_matrix(translation, rotation, scale);
    const float r = sqrtf(0.5f);
    const vesk_vec3 surface = vesk__gltf_transform_direction(&m, vesk_Vec3Set(r, r, 0));
    const vesk_vec3 normal = vesk__gltf_transform_normal(&m, vesk_Vec3Set(r, -r, 0));
    EXPECT_NEAR(vesk_DotProduct3(surface, normal), 0.0f, kTolerance);
    EXPECT_NEAR(vesk_LengthVec3(normal), 1.0f, kTolerance);
    ExpectVec3(normal, 1 / sqrtf(5), -2 / sqrtf(5), 0);
    // A mirror keeps normals facing out; a flattening matrix leaves a short normal as it is.
    const double mirror[3] = {-1, 1, 1}, flat[3] = {0, 0, 0};
    const vesk_matrix4 mirrored = vesk__gltf_trs_matrix(translation, rotation, mirror);
    ExpectVec3(vesk__gltf_transform_normal(&mirrored, vesk_Vec3Set(1, 0, 0)), -1, 0, 0, "mirrored");
    const vesk_matrix4 flattened = vesk__gltf_trs_matrix(translation, rotation, flat);
    ExpectVec3(vesk__gltf_transform_normal(&flattened, vesk_Vec3Set(0, 0, 1)), 0, 0, 0, "flattened");
}

//-------------------------------------------------------------------------------------------------
// Indexes and accessor reads
//-------------------------------------------------------------------------------------------------

TEST(GltfDocument, IndexesAreOffsetByTheBaseAndCheckedAgainstTheVertices) {
    GltfWriter writer;
    const uint32_t first = writer.AddVec3(kTriangle);
    const uint32_t second = writer.AddVec3({0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1});
    const uint32_t i16 = writer.AddIndexes16({0, 1, 2});
    const uint32_t i32 = writer.AddIndexes32({0, 1, 2, 2, 1, 3});
    const uint8_t bytes[] = {2, 1, 0};
    const uint32_t i8 = writer.AddAccessor(writer.AddView(bytes, 3), GltfWriter::kUnsignedByte, "SCALAR", 3);
    const uint32_t too_far = writer.AddIndexes16({0, 1, 3});
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", first}}, i16), GltfWriter::Primitive({{"POSITION", second}}, i32),
                    GltfWriter::Primitive({{"POSITION", first}}, i8), GltfWriter::Primitive({{"POSITION", first}}, too_far),
                    GltfWriter::Primitive({{"POSITION", first}})});
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;

    // Two primitives gathered into one mesh: the second's indexes follow the first's 3 vertices.
    std::vector<uint32_t> out(6);
    ASSERT_EQ(vesk__gltf_primitive_index_count(doc.d, 0), 3u);
    ASSERT_TRUE(vesk__gltf_read_primitive_indexes(doc.d, 0, 0, out.data()));
    EXPECT_EQ(out[2], 2u);
    ASSERT_EQ(vesk__gltf_primitive_index_count(doc.d, 1), 6u);
    ASSERT_TRUE(vesk__gltf_read_primitive_indexes(doc.d, 1, 3, out.data()));
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 4, 5, 5, 4, 6}));
    ASSERT_TRUE(vesk__gltf_read_primitive_indexes(doc.d, 2, 7, out.data()));
    EXPECT_EQ(out[0], 9u);
    EXPECT_EQ(out[2], 7u);
    // An index naming no vertex, or one that would pass u32 with the base, refuses the primitive.
    EXPECT_FALSE(vesk__gltf_read_primitive_indexes(doc.d, 3, 0, out.data()));
    EXPECT_FALSE(vesk__gltf_read_primitive_indexes(doc.d, 0, UINT32_MAX - 1, out.data()));
    EXPECT_EQ(vesk__gltf_primitive_index_count(doc.d, 4), 0u);
    EXPECT_FALSE(vesk__gltf_read_primitive_indexes(doc.d, 4, 0, out.data()));
    // Index reads refuse float accessors and elements past the count.
    uint32_t index = 0;
    EXPECT_TRUE(vesk__gltf_read_index(doc.d, i8, 0, &index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(vesk__gltf_read_index(doc.d, i8, 3, &index));
    EXPECT_FALSE(vesk__gltf_read_index(doc.d, first, 0, &index));
}

// Position, texture coordinates and a 4-byte pad interleaved with a 24-byte stride; 3-byte normalised
// colours 4 bytes apart, whose alpha stays 1.
TEST(GltfDocument, InterleavedAttributesWithAByteStride) {
    GltfWriter writer;
    std::vector<float> interleaved;
    for (int v = 0; v < 3; v++) {
        const float values[6] = {(float)v, 2.0f * v, 3.0f * v, 0.5f * v, 0.25f * v, -99.0f};
        interleaved.insert(interleaved.end(), values, values + 6);
    }
    const uint32_t view = writer.AddView(interleaved.data(), interleaved.size() * sizeof(float), 24);
    const uint32_t position = writer.AddAccessor(view, GltfWriter::kFloat, "VEC3", 3, 0);
    const uint32_t uv = writer.AddAccessor(view, GltfWriter::kFloat, "VEC2", 3, 12);
    const uint8_t colours[] = {255, 0, 0, 7, 0, 255, 0, 7, 0, 0, 255, 7};
    const uint32_t colour = writer.AddAccessor(writer.AddView(colours, sizeof(colours), 4), GltfWriter::kUnsignedByte, "VEC3", 3, 0, true);
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}, {"TEXCOORD_0", uv}, {"COLOR_0", colour}})});
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    EXPECT_EQ(doc.d->accessors[position].stride, 24u);
    const std::vector<vesk__gltf_vertex_t> vertices = Vertices(doc.d, 0, vesk_M4(1.0f));
    ExpectVec3(vertices[2].position, 2, 4, 6);
    EXPECT_FLOAT_EQ(vertices[2].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(vertices[2].uv.y, 0.5f);
    EXPECT_FLOAT_EQ(vertices[1].color.y, 1.0f);
    EXPECT_FLOAT_EQ(vertices[1].color.x, 0.0f);
    EXPECT_FLOAT_EQ(vertices[1].color.w, 1.0f);
}

// Integer components: normalised unsigned ones map to 0..1, signed ones to -1..1 (the most
// negative value clamped at -1), the others convert as they are. Texture coordinates of u8 and u16
// come out of a primitive the same way.
TEST(GltfDocument, NormalisedIntegerComponents) {
    struct Case {
        const char* name;
        uint32_t component;
        bool normalized;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    };
    auto bytes16 = [](std::vector<uint16_t> values) {
        std::vector<uint8_t> out(values.size() * 2);
        memcpy(out.data(), values.data(), out.size());
        return out;
    };
    const Case cases[] = {
        {"u8", GltfWriter::kUnsignedByte, true, {0, 51, 255, 128}, {0.0f, 0.2f, 1.0f, 128 / 255.0f}},
        {"i8", GltfWriter::kByte, true, {0x80, 0x81, 0, 127}, {-1.0f, -1.0f, 0.0f, 1.0f}},
        {"u16", GltfWriter::kUnsignedShort, true, bytes16({0, 65535, 13107, 32768}), {0.0f, 1.0f, 0.2f, 32768 / 65535.0f}},
        {"i16", GltfWriter::kShort, true, bytes16({0x8000, 0x8001, 0, 32767}), {-1.0f, -1.0f, 0.0f, 1.0f}},
        {"u8 plain", GltfWriter::kUnsignedByte, false, {0, 3, 255, 9}, {0.0f, 3.0f, 255.0f, 9.0f}},
        {"i16 plain", GltfWriter::kShort, false, bytes16({0xFFFE, 7, 0, 100}), {-2.0f, 7.0f, 0.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        GltfWriter writer;
        const uint32_t position = writer.AddVec3({0, 0, 0, 1, 1, 1});
        const uint32_t uv = writer.AddAccessor(writer.AddView(c.bytes.data(), c.bytes.size()), c.component, "VEC2", 2, 0, c.normalized);
        writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}, {"TEXCOORD_0", uv}})});
        Document doc(writer.Gltf());
        ASSERT_NE(doc.d, nullptr) << c.name << ": " << doc.error.message;
        float element[2] = {};
        for (int e = 0; e < 2; e++) {
            ASSERT_TRUE(vesk__gltf_read_float(doc.d, uv, e, element, 2)) << c.name;
            EXPECT_FLOAT_EQ(element[0], c.expected[e * 2]) << c.name << " element " << e;
            EXPECT_FLOAT_EQ(element[1], c.expected[e * 2 + 1]) << c.name << " element " << e;
        }
        const std::vector<vesk__gltf_vertex_t> vertices = Vertices(doc.d, 0, vesk_M4(1.0f));
        EXPECT_FLOAT_EQ(vertices[1].uv.x, c.expected[2]) << c.name;
        EXPECT_FLOAT_EQ(vertices[1].uv.y, c.expected[3]) << c.name;
    }
}

// The texture coordinates are the set the material's base-colour texture samples; a primitive
// without that set falls back to its highest one.
TEST(GltfDocument, TextureCoordinatesFollowTheBaseColourTexturesSet) {
    GltfWriter writer;
    const uint32_t position = writer.AddVec3({0, 0, 0});
    const uint32_t set0 = writer.AddVec2({0.25f, 0.25f});
    const uint32_t set1 = writer.AddVec2({0.75f, 0.75f});
    const uint32_t texture = writer.AddUriTexture("albedo.png");
    writer.AddMaterial(1, 1, 1, 1, texture, 0);
    writer.AddMaterial(1, 1, 1, 1, texture, 1);
    const std::vector<test_kit::GltfAttribute> both = {{"POSITION", position}, {"TEXCOORD_0", set0}, {"TEXCOORD_1", set1}};
    writer.AddMesh({GltfWriter::Primitive(both, -1, 0), GltfWriter::Primitive(both, -1, 1), GltfWriter::Primitive(both),
                    GltfWriter::Primitive({{"POSITION", position}, {"TEXCOORD_1", set1}}, -1, 0)});
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    const float expected[] = {0.25f, 0.75f, 0.25f, 0.75f};
    for (uint32_t p = 0; p < 4; p++) EXPECT_FLOAT_EQ(Vertices(doc.d, p, vesk_M4(1.0f))[0].uv.x, expected[p]) << "primitive " << p;
    EXPECT_EQ(vesk__gltf_find_attribute(doc.d, 0, vesk__gltf_attribute_texcoord, 7), set1);
    EXPECT_EQ(vesk__gltf_find_attribute(doc.d, 0, vesk__gltf_attribute_tangent, 0), vesk__gltf_none);
}

// Sparse substitution over a dense view and over an accessor without one (zeros), element by
// element and in bulk alike; sparse index lists of u8.
TEST(GltfDocument, SparseAccessorsSubstituteTheirElements) {
    GltfWriter writer;
    const std::vector<float> dense = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    const uint32_t dense_view = writer.AddView(dense.data(), dense.size() * sizeof(float));
    const uint16_t indexes[] = {1, 3};
    const uint32_t index_view = writer.AddView(indexes, sizeof(indexes));
    const std::vector<float> values = {10, 11, 12, 30, 31, 32};
    const uint32_t value_view = writer.AddView(values.data(), values.size() * sizeof(float));
    const std::string sparse = ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":" + std::to_string(index_view) +
                               ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(value_view) + "}}";
    const uint32_t over_dense = writer.AddAccessor(dense_view, GltfWriter::kFloat, "VEC3", 4, 0, false, sparse);
    const uint32_t over_zeros = writer.AddAccessor(-1, GltfWriter::kFloat, "VEC3", 4, 0, false, sparse);
    const uint8_t small_indexes[] = {0, 2};
    const uint32_t values_u32[] = {7, 9};
    const std::string index_sparse = ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":" +
                                     std::to_string(writer.AddView(small_indexes, 2)) +
                                     ",\"componentType\":5121},\"values\":{\"bufferView\":" +
                                     std::to_string(writer.AddView(values_u32, sizeof(values_u32))) + "}}";
    const uint32_t index_list = writer.AddAccessor(-1, GltfWriter::kUnsignedInt, "SCALAR", 3, 0, false, index_sparse);
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;

    const float expected_dense[] = {0, 0, 0, 10, 11, 12, 2, 2, 2, 30, 31, 32};
    const float expected_zeros[] = {0, 0, 0, 10, 11, 12, 0, 0, 0, 30, 31, 32};
    const struct {
        uint32_t accessor;
        const float* expected;
    } accessors[] = {{over_dense, expected_dense}, {over_zeros, expected_zeros}};
    for (const auto& a : accessors) {
        std::vector<float> bulk(12, -1.0f);
        ASSERT_TRUE(vesk__gltf_unpack_floats(doc.d, a.accessor, bulk.data(), 3));
        for (int e = 0; e < 4; e++) {
            float element[3];
            ASSERT_TRUE(vesk__gltf_read_float(doc.d, a.accessor, e, element, 3));
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(element[k], a.expected[e * 3 + k]) << "accessor " << a.accessor << " element " << e;
                EXPECT_EQ(bulk[e * 3 + k], a.expected[e * 3 + k]) << "accessor " << a.accessor << " element " << e;
            }
        }
        float element[3];
        EXPECT_FALSE(vesk__gltf_read_float(doc.d, a.accessor, 4, element, 3));
    }
    std::vector<uint32_t> list(3);
    ASSERT_TRUE(vesk__gltf_unpack_indexes(doc.d, index_list, list.data()));
    EXPECT_EQ(list, (std::vector<uint32_t>{7, 0, 9}));
    uint32_t index = 0;
    ASSERT_TRUE(vesk__gltf_read_index(doc.d, index_list, 2, &index));
    EXPECT_EQ(index, 9u);
}

//-------------------------------------------------------------------------------------------------
// Images, containers and files
//-------------------------------------------------------------------------------------------------

// Base-colour images in a buffer view or a data URI keep their encoded bytes and decode to four
// channels; an external image is only named.
TEST(GltfDocument, BaseColourImagesFromABufferViewOrADataUri) {
    const GltfBytes bmp = test_kit::Bmp24(2, 1, {255, 0, 0, 0, 0, 255});
    GltfWriter writer = TriangleWriter();
    writer.AddMaterial(1, 1, 1, 1, writer.AddBufferViewTexture(bmp, "image/bmp"));
    writer.AddMaterial(1, 1, 1, 1, writer.AddUriTexture("data:image/bmp;base64," + test_kit::Base64(bmp.data(), bmp.size())));
    writer.AddMaterial(1, 1, 1, 1, writer.AddUriTexture("textures/albedo.png"));
    writer.AddMaterial(1, 1, 1, 1);
    Document doc(writer.Gltf());
    ASSERT_NE(doc.d, nullptr) << doc.error.message;
    ASSERT_EQ(doc.d->material_count, 4u);
    for (uint32_t m = 0; m < 2; m++) {
        const uint32_t image = doc.d->materials[m].base_color_image;
        ASSERT_NE(image, vesk__gltf_none);
        ASSERT_EQ(doc.d->images[image].size, bmp.size());
        EXPECT_EQ(memcmp(doc.d->images[image].bytes, bmp.data(), bmp.size()), 0);
        uint32_t width = 0, height = 0;
        uint8_t* pixels = vesk__gltf_decode_image(doc.d, image, &width, &height);
        ASSERT_NE(pixels, nullptr) << "material " << m;
        EXPECT_EQ(width, 2u);
        EXPECT_EQ(height, 1u);
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
        vesk__gltf_free_pixels(pixels);
    }
    const vesk__gltf_image_t& external = doc.d->images[doc.d->materials[2].base_color_image];
    EXPECT_EQ(external.bytes, nullptr);
    EXPECT_STREQ(external.uri, "textures/albedo.png");
    uint32_t width = 0, height = 0;
    EXPECT_EQ(vesk__gltf_decode_image(doc.d, doc.d->materials[2].base_color_image, &width, &height), nullptr);
    EXPECT_EQ(doc.d->materials[3].base_color_image, vesk__gltf_none);

    // Bytes stb_image cannot read decode to nothing.
    GltfWriter broken = TriangleWriter();
    const GltfBytes junk(40, 0x5A);
    broken.AddMaterial(1, 1, 1, 1, broken.AddBufferViewTexture(junk, "image/png"));
    Document undecodable(broken.Gltf());
    ASSERT_NE(undecodable.d, nullptr) << undecodable.error.message;
    EXPECT_EQ(vesk__gltf_decode_image(undecodable.d, 0, &width, &height), nullptr);
}

TEST(GltfDocument, GlbAndExternalBuffersReadLikeDataUris) {
    GltfWriter writer = TriangleWriter();
    writer.nodes[0] = "{\"mesh\":0,\"translation\":[0,2,0]}";
    const std::string folder = MakeFolder("files");
    ASSERT_TRUE(test_kit::WriteGltfFile(folder + "/model.glb", writer.Glb()));
    ASSERT_TRUE(test_kit::WriteGltfFile(folder + "/model.gltf", writer.GltfWithUri("buffers/model%20data.bin")));
    mkdir((folder + "/buffers").c_str(), 0755);
    ASSERT_TRUE(test_kit::WriteGltfFile(folder + "/buffers/model data.bin", writer.PaddedBin()));

    Document from_data_uri(writer.Gltf());
    Document from_glb_memory(writer.Glb());
    Document from_glb_file(folder + "/model.glb");
    Document from_bin_file(folder + "/model.gltf");
    for (const Document* doc : {&from_data_uri, &from_glb_memory, &from_glb_file, &from_bin_file}) {
        ASSERT_NE(doc->d, nullptr) << doc->error.message;
        ASSERT_EQ(doc->d->buffer_count, 1u);
        const std::vector<vesk__gltf_vertex_t> vertices = Vertices(doc->d, 0, doc->d->nodes[0].world);
        ASSERT_EQ(vertices.size(), 3u);
        ExpectVec3(vertices[2].position, 0, 3, 0);
    }
    // From memory, an external buffer needs a folder to resolve in.
    const GltfBytes text = writer.GltfWithUri("buffers/model%20data.bin");
    Document without_folder(text);
    EXPECT_EQ(without_folder.d, nullptr);
    EXPECT_EQ(without_folder.error.status, vesk__gltf_parse_failed);
    Document with_folder(text, folder.c_str());
    EXPECT_NE(with_folder.d, nullptr) << with_folder.error.message;
}

// Buffer URIs reach only files inside the document's folder: no parent component (encoded or
// not), no absolute path.
TEST(GltfDocument, ExternalFilesOutsideTheFolderAreRefused) {
    GltfWriter writer = TriangleWriter();
    const std::string outside = MakeFolder("outside");
    const std::string folder = outside + "/model";
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(test_kit::WriteGltfFile(outside + "/secret.bin", writer.PaddedBin()));
    const std::string uris[] = {"../secret.bin", "%2E%2E/secret.bin", "sub/../../secret.bin", outside + "/secret.bin",
                                "/" + outside + "/secret.bin"};
    for (const std::string& uri : uris) {
        ASSERT_TRUE(test_kit::WriteGltfFile(folder + "/model.gltf", writer.GltfWithUri(uri)));
        Document doc(folder + "/model.gltf");
        EXPECT_EQ(doc.d, nullptr) << uri;
        EXPECT_EQ(doc.error.status, vesk__gltf_parse_failed) << uri;
    }
    Document missing(folder + "/none.gltf");
    EXPECT_EQ(missing.d, nullptr);
    EXPECT_EQ(missing.error.status, vesk__gltf_file_error);
}

//-------------------------------------------------------------------------------------------------
// Refusals
//-------------------------------------------------------------------------------------------------

TEST(GltfDocument, TruncatedFilesAreRefused) {
    const GltfWriter writer = TriangleWriter();
    const GltfBytes text = writer.Gltf();
    for (size_t cut = 0; cut < text.size(); cut += 7) {
        Document doc(GltfBytes(text.begin(), text.begin() + cut));
        EXPECT_EQ(doc.d, nullptr) << "cut at " << cut;
        EXPECT_EQ(doc.error.status, vesk__gltf_parse_failed) << "cut at " << cut;
    }
    const GltfBytes glb = writer.Glb();
    for (size_t cut = 4; cut < glb.size(); cut++) {
        Document doc(GltfBytes(glb.begin(), glb.begin() + cut));
        EXPECT_EQ(doc.d, nullptr) << "cut at " << cut;
        EXPECT_EQ(doc.error.status, vesk__gltf_bad_container) << "cut at " << cut;
    }
}

// Containers tinygltf would read past: a BIN chunk whose data runs past the container by its own
// 8-byte header, a chunk header cut short, a wrong chunk type.
TEST(GltfDocument, GlbChunksThatOverrunAreRefused) {
    const GltfBytes glb = TriangleWriter().Glb();
    uint32_t json_size;
    memcpy(&json_size, glb.data() + 12, 4);
    const size_t bin_header = 20 + json_size;
    auto with = [&](size_t at, uint32_t value) {
        GltfBytes bytes = glb;
        memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    uint32_t bin_size;
    memcpy(&bin_size, glb.data() + bin_header, 4);
    const GltfBytes cases[] = {
        with(bin_header, bin_size + 8),            // BIN data past the container
        with(bin_header + 4, 0x12345678),          // not a BIN chunk
        with(16, 0x12345678),                      // not a JSON chunk
        with(12, (uint32_t)glb.size()),            // JSON past the container
        with(8, (uint32_t)glb.size() + 4),         // stated length past the bytes
        with(4, 1),                                // version 1
        with(8, (uint32_t)bin_header + 4),         // a chunk header cut by the stated length
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        Document doc(cases[i]);
        EXPECT_EQ(doc.d, nullptr) << "case " << i;
        EXPECT_EQ(doc.error.status, vesk__gltf_bad_container) << "case " << i;
    }
}

// tinygltf throws out of its loader on a .glb buffer of byteLength 0; the throw ends at the import
// as a refusal.
TEST(GltfDocument, WhatTinygltfThrowsBecomesARefusal) {
    GltfWriter writer = TriangleWriter();
    GltfBytes glb = writer.Glb();
    const std::string from = "\"buffers\":[{\"byteLength\":" + std::to_string(writer.PaddedBin().size()) + "}]";
    std::string to = "\"buffers\":[{\"byteLength\":0}]";
    to.resize(from.size(), ' ');
    std::string bytes(glb.begin(), glb.end());
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    Document doc(GltfBytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(doc.d, nullptr);
    EXPECT_EQ(doc.error.status, vesk__gltf_parse_failed);
    EXPECT_NE(strstr(doc.error.message, "tinygltf"), nullptr) << doc.error.message;
}

// The shape of a .glb a long fuzz run found refused without a reason: skins (given as JSON), a root
// "extras" array shaped like primitives, and base-colour textures from a buffer view and a data URI.
GltfWriter SkinnedWriter(const std::string& skins) {
    GltfWriter writer = TriangleWriter();
    const GltfBytes bmp = test_kit::Bmp24(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    writer.AddMaterial(1, 1, 1, 1, writer.AddBufferViewTexture(bmp, "image/bmp"));
    writer.AddMaterial(1, 1, 1, 1, writer.AddUriTexture("data:image/bmp;base64," + test_kit::Base64(bmp.data(), bmp.size())));
    writer.extra_root = "\"extras\":[{\"primitives\":[{\"attributes\":{\"POSITION\":1},\"indices\":1,\"material\":0},"
                        "{\"attrIbutes\":{\"POSITION\":0}}]}],\"skins\":" + skins + ",";
    return writer;
}

// Where it holds together, such a document opens: the extras are left alone, both images decode.
TEST(GltfDocument, SkinsExtrasAndBothImageSourcesOpen) {
    for (const GltfBytes& bytes : {SkinnedWriter("[{\"joints\":[0]}]").Glb(), SkinnedWriter("[{\"joints\":[0]}]").Gltf()}) {
        Document doc(bytes);
        ASSERT_NE(doc.d, nullptr) << doc.error.message;
        EXPECT_EQ(doc.d->primitive_count, 1u);
        ASSERT_EQ(doc.d->material_count, 2u);
        for (uint32_t m = 0; m < 2; m++) {
            uint32_t width = 0, height = 0;
            uint8_t* pixels = vesk__gltf_decode_image(doc.d, doc.d->materials[m].base_color_image, &width, &height);
            ASSERT_NE(pixels, nullptr) << "material " << m;
            EXPECT_EQ(width, 2u);
            EXPECT_EQ(pixels[0], 255);
            EXPECT_EQ(pixels[1], 0);
            vesk__gltf_free_pixels(pixels);
        }
    }
}

// Every refusal says why, tinygltf's included: the rules it enforces without a word (skins without
// joints, a .glb buffer of byteLength 0 that makes it throw) are named by the document layer, and
// its own reason is the last line of its text, not an earlier complaint about an entry it skipped.
TEST(GltfDocument, EveryRefusalSaysWhy) {
    struct Case {
        const char* name;
        GltfBytes bytes;
        vesk__gltf_status status;
        const char* reason; // a part of the message
    };
    GltfWriter no_type = TriangleWriter();
    no_type.accessors.push_back("{\"componentType\":5126,\"count\":1}");
    GltfWriter both_sources = TriangleWriter();
    both_sources.meshes.push_back("{\"primitives\":[{\"indices\":1}]}"); // skipped, with a complaint
    both_sources.images.push_back("{\"bufferView\":0,\"uri\":\"a.png\"}");
    GltfBytes glb = TriangleWriter().Glb();
    const std::string from = "\"buffers\":[{\"byteLength\":";
    std::string empty_buffer(glb.begin(), glb.end());
    empty_buffer.replace(empty_buffer.find(from) + from.size(), 2, "0 ");
    GltfBytes version_1 = glb;
    version_1[4] = 1;
    const std::string text = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[}";
    const std::string deep = std::string(vesk__gltf_max_json_depth + 1, '[');
    const Case cases[] = {
        {"skin without joints", SkinnedWriter("[{\"joints\":[0]},{\"skeleton\":0}]").Glb(), vesk__gltf_parse_failed, "skin 1 has no joints"},
        {"joints not an array", SkinnedWriter("[{\"joints\":0}]").Gltf(), vesk__gltf_parse_failed, "skin 0: joints is not an array"},
        {"a joint not an integer", SkinnedWriter("[{\"joints\":[0,1.5]}]").Gltf(), vesk__gltf_parse_failed, "skin 0: joint 1 is not an integer"},
        {"joints named with an escape", SkinnedWriter("[{\"joint\\u0073\":[0]},{\"joints\":[-9223372036854775809]}]").Gltf(),
         vesk__gltf_parse_failed, "skin 1: joint 0 is not an integer"},
        {"buffer of byteLength 0", GltfBytes(empty_buffer.begin(), empty_buffer.end()), vesk__gltf_parse_failed, "buffer 0 has a byteLength of 0"},
        {"accessor without type", no_type.Gltf(), vesk__gltf_parse_failed, "'type' property is missing"},
        {"image with two sources", both_sources.Gltf(), vesk__gltf_parse_failed, "Only one of `bufferView` or `uri`"},
        {"JSON cut short", GltfBytes(text.begin(), text.end()), vesk__gltf_parse_failed, "parse error"},
        {"no bytes", GltfBytes(), vesk__gltf_parse_failed, "no bytes"},
        {"JSON too deep", GltfBytes(deep.begin(), deep.end()), vesk__gltf_too_deep, "nested deeper"},
        {"container cut short", GltfBytes(glb.begin(), glb.begin() + 16), vesk__gltf_bad_container, "a .glb of 16 bytes"},
        {"container of version 1", version_1, vesk__gltf_bad_container, "not a version 2 .glb"},
    };
    for (const Case& c : cases) {
        Document doc(c.bytes);
        EXPECT_EQ(doc.d, nullptr) << c.name;
        EXPECT_EQ(doc.error.status, c.status) << c.name << ": " << doc.error.message;
        EXPECT_NE(strstr(doc.error.message, c.reason), nullptr) << c.name << ": \"" << doc.error.message << "\"";
    }
}

// The file the long fuzz run found, kept as a seed of the glTF document fuzz target: its skins have
// no joints, so it is refused, saying so; without its skins, its index list, which runs past its
// buffer view, refuses it still.
TEST(GltfDocument, TheFuzzRunsSkinsWithoutJointsAreRefusedWithTheReason) {
    const std::string path = std::string(VESK_TEST_SOURCE_DIR) + "/../../../fuzz/corpus/gltf_document/skins_without_joints_glb";
    Document doc(path);
    EXPECT_EQ(doc.d, nullptr);
    EXPECT_EQ(doc.error.status, vesk__gltf_parse_failed);
    EXPECT_STREQ(doc.error.message, "skin 0 has no joints");

    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes(2048, 0);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);
    const size_t skins = bytes.find("\"skins\":"), materials = bytes.find("\"materials\":");
    ASSERT_TRUE(skins != std::string::npos && materials > skins);
    bytes.replace(skins, materials - skins, materials - skins, ' ');
    Document without_skins{GltfBytes(bytes.begin(), bytes.end())};
    EXPECT_EQ(without_skins.d, nullptr);
    EXPECT_EQ(without_skins.error.status, vesk__gltf_invalid) << without_skins.error.message;
    EXPECT_NE(strstr(without_skins.error.message, "accessor 1:"), nullptr) << without_skins.error.message;
}

// Deep nesting would overflow the stack in tinygltf's recursive copy of "extras".
TEST(GltfDocument, JsonNestedTooDeepIsRefused) {
    auto nested = [](uint32_t depth) {
        GltfWriter writer = TriangleWriter();
        writer.extra_root = "\"extras\":" + std::string(depth, '[') + "1" + std::string(depth, ']') + ",\"note\":\"[[[[\",";
        return writer.Gltf();
    };
    Document shallow(nested(vesk__gltf_max_json_depth - 1));
    EXPECT_NE(shallow.d, nullptr) << shallow.error.message;
    Document deep(nested(100000));
    EXPECT_EQ(deep.d, nullptr);
    EXPECT_EQ(deep.error.status, vesk__gltf_too_deep);
    EXPECT_EQ(vesk__gltf_json_depth("{\"a\":\"[[[\\\"[[\",\"b\":[[]]}", 24, 100), 3u);
}

// Every range, count and reference a file gives is checked before anything is read through it.
TEST(GltfDocument, RangesCountsAndReferencesThatDoNotHoldAreRefused) {
    struct Case {
        const char* name;
        std::function<void(GltfWriter&)> breaks;
    };
    auto sparse = [](GltfWriter& w, std::vector<uint16_t> indexes, int count, size_t values) {
        const uint32_t index_view = w.AddView(indexes.data(), indexes.size() * 2);
        const std::vector<float> floats(values * 3, 1.0f);
        const uint32_t value_view = w.AddView(floats.data(), floats.size() * 4);
        w.AddAccessor(0, GltfWriter::kFloat, "VEC3", 3, 0, false,
                      ",\"sparse\":{\"count\":" + std::to_string(count) + ",\"indices\":{\"bufferView\":" + std::to_string(index_view) +
                          ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(value_view) + "}}");
    };
    const Case cases[] = {
        {"accessor past its view", [](GltfWriter& w) { w.accessors[0] = "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"}"; }},
        {"accessor offset past its view", [](GltfWriter& w) { w.AddAccessor(0, GltfWriter::kFloat, "VEC3", 1, 28); }},
        {"view past its buffer", [](GltfWriter& w) { w.views.push_back("{\"buffer\":0,\"byteOffset\":40,\"byteLength\":8}"); }},
        {"view offset overflowing", [](GltfWriter& w) { w.views.push_back("{\"buffer\":0,\"byteOffset\":18446744073709551615,\"byteLength\":2}"); }},
        {"view of no buffer", [](GltfWriter& w) { w.views.push_back("{\"buffer\":3,\"byteLength\":4}"); }},
        {"stride under the element", [](GltfWriter& w) { w.AddAccessor(w.AddView(kTriangle.data(), 36, 8), GltfWriter::kFloat, "VEC3", 2); }},
        {"absurd count", [](GltfWriter& w) { w.AddAccessor(0, GltfWriter::kFloat, "VEC3", 1000000000000000ull); }},
        {"count overflowing with the stride", [](GltfWriter& w) { w.AddAccessor(0, GltfWriter::kFloat, "SCALAR", 4611686018427387905ull); }},
        {"absurd count without a view", [](GltfWriter& w) { w.AddAccessor(-1, GltfWriter::kFloat, "VEC4", 1ull << 40); }},
        {"sparse index out of range", [&](GltfWriter& w) { sparse(w, {1, 3}, 2, 2); }},
        {"sparse indexes out of order", [&](GltfWriter& w) { sparse(w, {2, 1}, 2, 2); }},
        {"sparse indexes repeated", [&](GltfWriter& w) { sparse(w, {1, 1}, 2, 2); }},
        {"sparse count past the accessor", [&](GltfWriter& w) { sparse(w, {0, 1, 2, 3}, 4, 4); }},
        {"sparse values past their view", [&](GltfWriter& w) { sparse(w, {0, 1}, 2, 1); }},
        {"sparse count of zero", [&](GltfWriter& w) { sparse(w, {0}, 0, 1); }},
        {"integer components", [](GltfWriter& w) { w.AddAccessor(0, 5124, "SCALAR", 1); }},
        {"no such attribute accessor", [](GltfWriter& w) { w.AddMesh({GltfWriter::Primitive({{"POSITION", 9}})}); }},
        {"attributes of different counts", [](GltfWriter& w) {
             w.AddMesh({GltfWriter::Primitive({{"POSITION", 0}, {"NORMAL", w.AddVec3({0, 0, 1})}})});
         }},
        {"float indexes", [](GltfWriter& w) { w.AddMesh({GltfWriter::Primitive({{"POSITION", 0}}, 0)}); }},
        {"no such material", [](GltfWriter& w) { w.AddMesh({GltfWriter::Primitive({{"POSITION", 0}}, -1, 2)}); }},
        {"no such mesh", [](GltfWriter& w) { w.AddNode(4); }},
        {"negative mesh", [](GltfWriter& w) { w.nodes.push_back("{\"mesh\":-5}"); }},
        {"no such child", [](GltfWriter& w) { w.AddNode(-1, "", {7}); }},
        {"two parents", [](GltfWriter& w) { w.AddNode(-1, "", {0}), w.AddNode(-1, "", {0}); }},
        {"a node its own child", [](GltfWriter& w) { w.AddNode(-1, "", {1}); }},
        {"a cycle", [](GltfWriter& w) { w.AddNode(-1, "", {2}), w.AddNode(-1, "", {1}); }},
        {"matrix of five numbers", [](GltfWriter& w) { w.AddNode(-1, "\"matrix\":[1,0,0,0,1]"); }},
        {"rotation of three numbers", [](GltfWriter& w) { w.AddNode(-1, "\"rotation\":[0,0,1]"); }},
        {"no such texture", [](GltfWriter& w) { w.AddMaterial(1, 1, 1, 1, 3); }},
        {"no such image", [](GltfWriter& w) { w.textures.push_back("{\"source\":2}"), w.AddMaterial(1, 1, 1, 1, 0); }},
        {"no mode like it", [](GltfWriter& w) { w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"mode\":9}]}"); }},
    };
    for (const Case& c : cases) {
        GltfWriter writer = TriangleWriter();
        c.breaks(writer);
        Document doc(writer.Gltf());
        EXPECT_EQ(doc.d, nullptr) << c.name;
        EXPECT_EQ(doc.error.status, vesk__gltf_invalid) << c.name << ": " << doc.error.message;
        EXPECT_NE(doc.error.message[0], 0) << c.name;
    }
}

} // namespace

// glTF models on lavapipe with the validation layer on, from fixtures the test writes: two materials
// give two meshes with their group ids and a primitive without material a third; a mesh under two
// nodes is added twice with each node's world transform; indexes are offset by the vertices before
// them; missing attributes take their defaults; a sparse accessor substitutes its elements; the
// scene loader merges everything and scales positions only; strips, fans and unindexed primitives
// become triangle lists while points and primitives with bad indexes add nothing; a material's
// embedded image arrives on the GPU with a bindless index; files that do not open give nothing.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/vesk/gltf_writer.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"

#include "layers/meshes.h"

#include "vesk/vesk.h"

namespace {

using test_kit::GltfAttribute;
using test_kit::GltfBytes;
using test_kit::GltfWriter;

// A device with a headless context, and a folder for the test's files.
struct model_test {
    test_kit::test_device gpu;
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    std::vector<std::string> files;
    ~model_test() {
        for (const std::string& file : files) unlink(file.c_str());
        if (context) vesk_DestroyContext(context);
    }
    std::string Write(const char* name, const GltfBytes& bytes) {
        files.push_back(gpu.folder.path + "/" + name);
        EXPECT_TRUE(test_kit::WriteGltfFile(files.back(), bytes));
        return files.back();
    }
};

const vesk_mesh_vertex_t& Vertex(vesk_mesh_t* mesh, uint32_t i) { return *(const vesk_mesh_vertex_t*)vesk_GetMeshVertex(mesh, i); }
std::vector<uint32_t> Indexes(vesk_mesh_t* mesh) {
    return std::vector<uint32_t>(vesk_MeshIndexData(mesh), vesk_MeshIndexData(mesh) + vesk_MeshIndexCount(mesh));
}

void ExpectVec3(const float* v, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(v[0], x, 1e-5f) << what;
    EXPECT_NEAR(v[1], y, 1e-5f) << what;
    EXPECT_NEAR(v[2], z, 1e-5f) << what;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Material 0's base-colour factor (1, 0.5, 0.25, 1) as a vertex colour: each x 255, truncated.
constexpr uint32_t kMaterial0Colour = 0xFF3F7FFFu;
// The texture of material 1: 2 x 2 pixels.
const std::vector<uint8_t> kTexturePixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// Mesh 0: primitive 0 (material 0, normals (1, 0, 0)), primitive 1 (material 1, a quad with uvs and
// colours, one colour outside 0..1), primitive 2 (material 0, no normals, indexes reversed). Mesh 1:
// one primitive without material and without indexes whose positions are a sparse accessor.
// Nodes: 0 carries mesh 0 moved by (10, 0, 0); 1 carries mesh 0 moved by (0, 5, 0) under node 2,
// which scales by 2; 3 carries mesh 1.
GltfWriter ModelWriter() {
    GltfWriter w;
    const uint32_t triangle = w.AddVec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const uint32_t normals = w.AddVec3({1, 0, 0, 1, 0, 0, 1, 0, 0});
    const uint32_t quad = w.AddVec3({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    const uint32_t uvs = w.AddVec2({0, 0, 1, 0, 1, 1, 0, 1});
    const uint32_t colours = w.AddVec4({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 2, -1, 0.5f, 1});
    const uint32_t forward = w.AddIndexes16({0, 1, 2});
    const uint32_t quad_indexes = w.AddIndexes16({0, 1, 2, 0, 2, 3});
    const uint32_t reversed = w.AddIndexes32({2, 1, 0});
    // Sparse: element 1 of the triangle's positions becomes (7, 8, 9).
    const uint32_t dense = w.AddView(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}.data(), 9 * sizeof(float));
    const uint32_t sparse_index = 1;
    const uint32_t index_view = w.AddView(&sparse_index, 4);
    const uint32_t value_view = w.AddView(std::vector<float>{7, 8, 9}.data(), 3 * sizeof(float));
    const uint32_t sparse_positions = w.AddAccessor(
        dense, GltfWriter::kFloat, "VEC3", 3, 0, false,
        ",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":" + std::to_string(index_view) +
            ",\"componentType\":5125},\"values\":{\"bufferView\":" + std::to_string(value_view) + "}}");

    w.AddMaterial(1.0f, 0.5f, 0.25f, 1.0f);
    const uint32_t texture = w.AddBufferViewTexture(test_kit::Bmp24(2, 2, kTexturePixels), "image/bmp");
    w.AddMaterial(0.0f, 1.0f, 0.0f, 1.0f, texture);
    w.AddMesh({GltfWriter::Primitive({{"POSITION", triangle}, {"NORMAL", normals}}, forward, 0),
               GltfWriter::Primitive({{"POSITION", quad}, {"TEXCOORD_0", uvs}, {"COLOR_0", colours}}, quad_indexes, 1),
               GltfWriter::Primitive({{"POSITION", triangle}}, reversed, 0)});
    w.AddMesh({GltfWriter::Primitive({{"POSITION", sparse_positions}})});
    w.AddNode(0, "\"translation\":[10,0,0]");
    w.AddNode(0, "\"translation\":[0,5,0]");
    w.AddNode(-1, "\"scale\":[2,2,2]", {1});
    w.AddNode(1);
    return w;
}

TEST(GltfModels, MaterialsGiveMeshesWithTheirVerticesAndIndexes) {
    model_test t;
    ASSERT_NE(t.context, nullptr);
    vesk_gltf_t model = LoadGLTF(t.context, t.Write("model.glb", ModelWriter().Glb()).c_str());
    ASSERT_EQ(model.mesh_count, 3u) << "two materials and the slot of the primitive without one";
    for (uint32_t slot = 0; slot < 3; slot++) {
        ASSERT_NE(model.meshes[slot], nullptr) << slot;
        EXPECT_EQ(model.meshes[slot]->group_id, slot);
    }

    // Slot 0: primitives 0 and 2 under node 0, then under node 1; indexes offset by what came before.
    vesk_mesh_t* first = model.meshes[0];
    ASSERT_EQ(vesk_MeshVertexCount(first), 12u);
    EXPECT_EQ(Indexes(first), (std::vector<uint32_t>{0, 1, 2, 5, 4, 3, 6, 7, 8, 11, 10, 9}));
    ExpectVec3(Vertex(first, 1).position, 11, 0, 0, "node 0 moves by (10, 0, 0)");
    ExpectVec3(Vertex(first, 7).position, 2, 10, 0, "node 1: (1, 0, 0) moved by (0, 5, 0) then scaled by 2");
    ExpectVec3(Vertex(first, 8).position, 0, 12, 0, "node 1: (0, 1, 0)");
    ExpectVec3(Vertex(first, 0).normal, 1, 0, 0, "the file's normal");
    ExpectVec3(Vertex(first, 6).normal, 1, 0, 0, "the file's normal stays unit length under a scale");
    ExpectVec3(Vertex(first, 3).normal, 0, 0, 1, "no NORMAL: the default");
    for (uint32_t i = 0; i < 12; i++) {
        const vesk_mesh_vertex_t& v = Vertex(first, i);
        EXPECT_EQ(v.colour, kMaterial0Colour) << i;
        EXPECT_EQ(v.uv[0], 0.0f);
        EXPECT_EQ(v.uv[1], 0.0f);
        EXPECT_EQ(v.tangent[0] | v.tangent[1] | v.tangent[2] | v.tangent[3], 0) << "no TANGENT: zero";
        EXPECT_EQ(v.group_id, 0u);
    }

    // Slot 1: the quad twice, its uvs and colours (clamped to 0..1).
    vesk_mesh_t* second = model.meshes[1];
    ASSERT_EQ(vesk_MeshVertexCount(second), 8u);
    EXPECT_EQ(Indexes(second), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(Vertex(second, 0).colour, 0xFF0000FFu);
    EXPECT_EQ(Vertex(second, 1).colour, 0xFF00FF00u);
    EXPECT_EQ(Vertex(second, 3).colour, 0xFF7F00FFu) << "(2, -1, 0.5, 1) clamped";
    EXPECT_EQ(Vertex(second, 6).uv[0], 1.0f);
    EXPECT_EQ(Vertex(second, 6).uv[1], 1.0f);
    ExpectVec3(Vertex(second, 6).position, 2, 12, 0, "(1, 1, 0) under node 1");

    // Slot 2: the sparse triangle, white, one index per vertex.
    vesk_mesh_t* third = model.meshes[2];
    ASSERT_EQ(vesk_MeshVertexCount(third), 3u);
    EXPECT_EQ(Indexes(third), (std::vector<uint32_t>{0, 1, 2}));
    ExpectVec3(Vertex(third, 1).position, 7, 8, 9, "the sparse element");
    ExpectVec3(Vertex(third, 2).position, 0, 1, 0, "a dense element");
    EXPECT_EQ(Vertex(third, 0).colour, kWhite);

    // Textures: material 0 has none; material 1's image is on the GPU with a binding-1 index.
    ASSERT_NE(model.textures, nullptr);
    ASSERT_EQ(model.texture_count, 2u);
    EXPECT_EQ(model.textures[0].image.value, 0u);
    EXPECT_EQ(model.textures[0].bindless_index, VESK_NO_BINDLESS_INDEX);
    vesk_image_t* image = vesk_GetImage(model.textures[1].image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(model.textures[1].bindless_index, vesk_ImageDescriptorIndex(image, vesk_bindless_binding_textures));
    EXPECT_NE(model.textures[1].bindless_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_EQ(image->info.flags & 0xFFFF, 0x1189u);
    EXPECT_EQ(image->info.mip_levels, 2u);
    std::vector<uint8_t> back(vesk_ImageReadBackSize(image));
    ASSERT_EQ(back.size(), 16u);
    ASSERT_EQ(vesk_CopyImageToBitmap(t.gpu.device, image, back.data()), 1);
    for (uint32_t p = 0; p < 4; p++) {
        EXPECT_EQ(std::vector<uint8_t>(back.begin() + p * 4, back.begin() + p * 4 + 4),
                  (std::vector<uint8_t>{kTexturePixels[p * 3], kTexturePixels[p * 3 + 1], kTexturePixels[p * 3 + 2], 255}))
            << "pixel " << p;
    }

    vesk_FreeGLTF(&model);
    EXPECT_EQ(model.meshes, nullptr);
    EXPECT_EQ(model.mesh_count, 0u);
    ASSERT_NE(vesk_GetImage(model.textures[1].image), nullptr) << "the images outlive the meshes";
    vesk_FreeGLTFTextures(&model);
    EXPECT_EQ(model.textures, nullptr);
}

TEST(GltfModels, SceneMergesEverythingAndScalesPositionsOnly) {
    model_test t;
    ASSERT_NE(t.context, nullptr);
    const std::string path = t.Write("model.gltf", ModelWriter().Gltf());
    vesk_mesh_t* scene = LoadGLTFScene(t.context, path.c_str(), 2.0f);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->group_id, 0u);
    // Node 0: 3 + 4 + 3 vertices, node 1 the same, node 3: 3.
    ASSERT_EQ(vesk_MeshVertexCount(scene), 23u);
    ASSERT_EQ(vesk_MeshIndexCount(scene), 2u * (3 + 6 + 3) + 3);
    ExpectVec3(Vertex(scene, 0).position, 20, 0, 0, "(0, 0, 0) under node 0, doubled");
    ExpectVec3(Vertex(scene, 11).position, 4, 20, 0, "(1, 0, 0) under node 1, doubled");
    ExpectVec3(Vertex(scene, 21).position, 14, 16, 18, "the sparse element, doubled");
    ExpectVec3(Vertex(scene, 0).normal, 1, 0, 0, "normals stay unit length");
    const std::vector<uint32_t> indexes = Indexes(scene);
    EXPECT_EQ(std::vector<uint32_t>(indexes.begin() + 3, indexes.begin() + 9), (std::vector<uint32_t>{3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(std::vector<uint32_t>(indexes.end() - 3, indexes.end()), (std::vector<uint32_t>{20, 21, 22}));
    for (uint32_t i = 0; i < 23; i++) EXPECT_EQ(Vertex(scene, i).group_id, 0u);
    vesk_FreeMesh(scene);
}

TEST(GltfModels, PrimitivesBecomeTriangleLists) {
    model_test t;
    ASSERT_NE(t.context, nullptr);
    GltfWriter w;
    const uint32_t five = w.AddVec3({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0});
    const uint32_t fan_indexes = w.AddIndexes16({4, 0, 1, 3});
    const uint32_t bad_indexes = w.AddIndexes16({0, 1, 7});
    auto with_mode = [](std::string primitive, uint32_t mode) {
        return primitive.insert(primitive.size() - 1, ",\"mode\":" + std::to_string(mode));
    };
    w.AddMesh({with_mode(GltfWriter::Primitive({{"POSITION", five}}), 5),              // strip of 5 vertices
               with_mode(GltfWriter::Primitive({{"POSITION", five}}, fan_indexes), 6), // fan of 4 indexes
               with_mode(GltfWriter::Primitive({{"POSITION", five}}), 0),              // points: nothing
               GltfWriter::Primitive({{"POSITION", five}}, bad_indexes),               // index 7 of 5 vertices: nothing
               GltfWriter::Primitive({{"POSITION", five}})});                          // a list without indexes
    w.AddNode(0);
    vesk_gltf_t model = LoadGLTF(t.context, t.Write("topology.glb", w.Glb()).c_str());
    ASSERT_EQ(model.mesh_count, 1u) << "a file without materials: one slot";
    EXPECT_EQ(model.textures, nullptr);
    vesk_mesh_t* mesh = model.meshes[0];
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(vesk_MeshVertexCount(mesh), 15u);
    EXPECT_EQ(Indexes(mesh), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4,  // the strip, every triangle wound alike
                                                    9, 5, 6, 9, 6, 8,           // the fan around vertex 4
                                                    10, 11, 12, 13, 14}));      // one index per vertex
    vesk_FreeGLTF(&model);
}

TEST(GltfModels, FilesThatDoNotOpenGiveNothing) {
    model_test t;
    ASSERT_NE(t.context, nullptr);
    const GltfBytes glb = ModelWriter().Glb();
    GltfWriter no_meshes;
    no_meshes.AddNode(-1);
    GltfWriter external;
    external.AddMaterial(1, 1, 1, 1, external.AddUriTexture("texture.png"));
    external.AddMesh({GltfWriter::Primitive({{"POSITION", external.AddVec3({0, 0, 0, 1, 0, 0, 0, 1, 0})}}, -1, 0)});
    external.AddNode(0);
    struct Case {
        const char* name;
        std::string path;
        const char* reason; // a part of the line that says why it did not open; null when it opens
    };
    GltfWriter skins = ModelWriter();
    skins.extra_root = "\"skins\":[{\"skeleton\":0}],";
    const std::vector<Case> cases = {
        {"missing", t.gpu.folder.path + "/missing.glb", "cannot open"},
        {"cut short", t.Write("cut.glb", GltfBytes(glb.begin(), glb.begin() + glb.size() / 2)), "stated length"},
        {"not JSON", t.Write("text.gltf", GltfBytes{'{', 'x'}), "too short"},
        {"skins without joints", t.Write("skins.glb", skins.Glb()), "skin 0 has no joints"},
        {"without meshes", t.Write("empty.gltf", no_meshes.Gltf()), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        vesk_gltf_t model = LoadGLTF(t.context, c.path.c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(model.meshes, nullptr);
        EXPECT_EQ(model.mesh_count, 0u);
        EXPECT_EQ(model.textures, nullptr);
        if (c.reason) {
            EXPECT_EQ(said.rfind("glTF file " + c.path + ": ", 0), 0u) << said;
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            EXPECT_EQ(LoadGLTFScene(t.context, c.path.c_str(), 1.0f), nullptr);
        } else {
            EXPECT_EQ(said, "");
        }
    }
    // An external image is reported and skipped; the meshes load.
    testing::internal::CaptureStdout();
    vesk_gltf_t model = LoadGLTF(t.context, t.Write("external.gltf", external.Gltf()).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image is external: texture.png\n\n");
    ASSERT_EQ(model.mesh_count, 1u);
    EXPECT_EQ(vesk_MeshVertexCount(model.meshes[0]), 3u);
    EXPECT_EQ(model.textures[0].image.value, 0u);
    EXPECT_EQ(model.textures[0].bindless_index, VESK_NO_BINDLESS_INDEX);
    vesk_FreeGLTF(&model);
    vesk_FreeGLTFTextures(&model);
}

} // namespace

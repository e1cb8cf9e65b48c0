// glTF load throughput on a generated model of about 3.6 MB of buffer data: a 256 x 256 grid with
// positions, normals and texture coordinates and 32-bit indexes, in one mesh under four nodes.
// Bytes per second count the file's bytes (with its external .bin): opening a .glb, a .gltf whose
// buffer is a base64 data URI, and a .gltf with a .bin file; then building every vertex and index
// of an open document as a loader does, and both together; and the loaders themselves on lavapipe
// (validation off), from the .glb file to built meshes: LoadGLTF (a mesh per material) and
// LoadGLTFScene (one merged mesh).

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/vesk/bench_window.h"
#include "support/vesk/gltf_writer.h"

#include "assets/gltf_document.h"

namespace {

using test_kit::GltfBytes;
using test_kit::GltfWriter;

// Gives 256 * 256 = 65536 vertices of 32 bytes and 255 * 255 * 6 = 390150 indexes of 4 bytes,
// which is 2097152 + 1560600 = 3657752 bytes of buffer data.
constexpr uint32_t kGridSide = 256;

// Fills plain arrays first, then hands them to the writer; the number each Add call returns is how
// later parts refer to that data, so accessors come before the mesh and child nodes before their
// parent.
GltfWriter GridWriter() {
    std::vector<float> positions, normals, uvs;
    for (uint32_t y = 0; y < kGridSide; y++) {
        for (uint32_t x = 0; x < kGridSide; x++) {
            // The height cycles through 17 steps from 0 to 0.16, so the surface isn't flat: x = 1,
            // y = 1 gives 20 % 17 = 3, a height of 0.03. The normals stay straight up and don't
            // follow it.
            positions.insert(positions.end(), {(float)x, 0.01f * (float)((x * 7 + y * 13) % 17), (float)y});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {(float)x / (kGridSide - 1), (float)y / (kGridSide - 1)});
        }
    }
    std::vector<uint32_t> indexes;
    // Both loops stop one short because a cell also uses the next row and column. Cell 0 gives
    // triangles 0, 256, 1 and 1, 256, 257, wound so that they face up like the normals; the last
    // cell ends at vertex 65535.
    for (uint32_t y = 0; y + 1 < kGridSide; y++) {
        for (uint32_t x = 0; x + 1 < kGridSide; x++) {
            const uint32_t i = y * kGridSide + x;
            indexes.insert(indexes.end(), {i, i + kGridSide, i + 1, i + 1, i + kGridSide, i + kGridSide + 1});
        }
    }
    GltfWriter writer;
    const uint32_t position = writer.AddVec3(positions);
    const uint32_t normal = writer.AddVec3(normals);
    const uint32_t uv = writer.AddVec2(uvs);
    const uint32_t index = writer.AddIndexes32(indexes);
    writer.AddMaterial(0.8f, 0.8f, 0.8f, 1.0f);
    writer.AddMesh({GltfWriter::Primitive({{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}}, index, 0)});
    const uint32_t a = writer.AddNode(0, "\"translation\":[0,0,0]");
    const uint32_t b = writer.AddNode(0, "\"translation\":[300,0,0]");
    const uint32_t c = writer.AddNode(0, "\"rotation\":[0,0.70710678,0,0.70710678]");
    // The other three nodes are children of this one, so its scale reaches them too: the second
    // one's offset of 300 becomes 600 in world space. A loader has to combine parent and child
    // transforms.
    writer.AddNode(0, "\"scale\":[2,2,2]", {a, b, c});
    return writer;
}

// Built on the first call and kept, since the library may call a benchmark function several times
// while it settles the iteration count. Callers fetch their bytes before the timed loop.
const GltfWriter& Grid() {
    static const GltfWriter writer = GridWriter();
    return writer;
}

// Freeing is timed along with opening, so each iteration starts with no document left over.
void Open(benchmark::State& state, const GltfBytes& bytes) {
    for (auto _ : state) {
        vesk__gltf_document_t* document = vesk__gltf_open_memory(bytes.data(), bytes.size(), nullptr, nullptr);
        if (!document) {
            state.SkipWithError("the model did not open");
            return;
        }
        benchmark::DoNotOptimize(document->buffers[0].data);
        vesk__gltf_free(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void BM_OpenGlb(benchmark::State& state) { Open(state, Grid().Glb()); }
// Base64 turns 3 bytes into 4 characters, so this text is about 4.9 MB for the same model, and its
// bytes per second are counted on that larger size.
void BM_OpenGltfDataUri(benchmark::State& state) { Open(state, Grid().Gltf()); }

void BM_OpenGltfWithBinFile(benchmark::State& state) {
    const std::string folder = "/tmp/vesk_bench_gltf_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    // The URI is relative, so grid.bin has to sit beside grid.gltf in the folder.
    const GltfBytes text = Grid().GltfWithUri("grid.bin");
    const GltfBytes bin = Grid().PaddedBin();
    if (!test_kit::WriteGltfFile(folder + "/grid.gltf", text) || !test_kit::WriteGltfFile(folder + "/grid.bin", bin)) {
        state.SkipWithError("cannot write the model");
        return;
    }
    const std::string path = folder + "/grid.gltf";
    for (auto _ : state) {
        vesk__gltf_document_t* document = vesk__gltf_open_file(path.c_str(), nullptr);
        if (!document) {
            state.SkipWithError("the model did not open");
            // Leaves the loop rather than the function, so the files below are still removed.
            break;
        }
        vesk__gltf_free(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(text.size() + bin.size()));
    // Both files go before the folder, as rmdir only removes an empty one.
    unlink((folder + "/grid.bin").c_str());
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// Every node's primitives as a loader builds them: vertices under the world matrix, indexes offset.
size_t BuildAll(const vesk__gltf_document_t* document, std::vector<vesk__gltf_vertex_t>* vertices, std::vector<uint32_t>* indexes) {
    size_t built = 0;
    for (uint32_t n = 0; n < document->node_count; n++) {
        const vesk__gltf_node_t& node = document->nodes[n];
        // A node may exist only to place its children, with no mesh to build.
        if (node.mesh == vesk__gltf_none) continue;
        const vesk__gltf_mesh_t& mesh = document->meshes[node.mesh];
        for (uint32_t p = mesh.first_primitive; p < mesh.first_primitive + mesh.primitive_count; p++) {
            // The vectors are overwritten by each primitive, so they end up holding just the last
            // one. Their capacity is kept, so later passes over the same model don't allocate.
            vertices->resize(vesk__gltf_primitive_vertex_count(document, p));
            indexes->resize(vesk__gltf_primitive_index_count(document, p));
            vesk__gltf_read_primitive_vertices(document, p, &node.world, 1.0f, vertices->data());
            // The index offset is 0 because each primitive's vertices start at the front of the
            // vector.
            vesk__gltf_read_primitive_indexes(document, p, 0, indexes->data());
            built += vertices->size();
        }
    }
    // For the grid this is 4 nodes * 65536 = 262144 vertices.
    return built;
}

// The document is opened and freed outside the loop, so only building is timed. The rate still
// counts the .glb file's size, not the larger amount written for four nodes.
void BM_BuildVerticesAndIndexes(benchmark::State& state) {
    const GltfBytes glb = Grid().Glb();
    vesk__gltf_document_t* document = vesk__gltf_open_memory(glb.data(), glb.size(), nullptr, nullptr);
    std::vector<vesk__gltf_vertex_t> vertices;
    std::vector<uint32_t> indexes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildAll(document, &vertices, &indexes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)glb.size());
    vesk__gltf_free(document);
}

void BM_OpenGlbAndBuild(benchmark::State& state) {
    const GltfBytes glb = Grid().Glb();
    std::vector<vesk__gltf_vertex_t> vertices;
    std::vector<uint32_t> indexes;
    for (auto _ : state) {
        vesk__gltf_document_t* document = vesk__gltf_open_memory(glb.data(), glb.size(), nullptr, nullptr);
        benchmark::DoNotOptimize(BuildAll(document, &vertices, &indexes));
        vesk__gltf_free(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)glb.size());
}

// The grid as a .glb file, and a lavapipe device with a headless context, for the loaders.
struct loader_setup {
    std::string path = "/tmp/vesk_bench_gltf_" + std::to_string(getpid()) + ".glb";
    size_t size = 0;
    test_kit::bench_headless gpu;
    // Members are initialised in declaration order, so gpu must stay above this line.
    vesk_context_t* context = gpu.context;
    explicit loader_setup(benchmark::State& state) {
        const GltfBytes glb = Grid().Glb();
        if (test_kit::WriteGltfFile(path, glb)) size = glb.size();
        // An error set here, before the timed loop starts, makes that loop run no iterations.
        if (!size) state.SkipWithError("no model file");
        else gpu.ready(state);
    }
    ~loader_setup() { unlink(path.c_str()); }
};

void BM_LoadGLTF(benchmark::State& state) {
    loader_setup setup(state);
    if (!setup.context) return;
    for (auto _ : state) {
        vesk_gltf_t model = LoadGLTF(setup.context, setup.path.c_str());
        // The model comes back by value, so a failed load shows as a mesh count of zero.
        if (!model.mesh_count) {
            state.SkipWithError("the model did not load");
            break;
        }
        // Meshes and textures are released by separate calls, both inside the loop, so models
        // don't pile up over the iterations.
        vesk_FreeGLTF(&model);
        vesk_FreeGLTFTextures(&model);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)setup.size);
}

void BM_LoadGLTFScene(benchmark::State& state) {
    loader_setup setup(state);
    if (!setup.context) return;
    for (auto _ : state) {
        vesk_mesh_t* mesh = LoadGLTFScene(setup.context, setup.path.c_str(), 2.0f);
        if (!mesh) {
            state.SkipWithError("the model did not load");
            break;
        }
        vesk_FreeMesh(mesh);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)setup.size);
}

} // namespace

// The unit changes only how times are printed, not the bytes per second.
BENCHMARK(BM_OpenGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGltfDataUri)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGltfWithBinFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildVerticesAndIndexes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGlbAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGLTF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGLTFScene)->Unit(benchmark::kMillisecond);

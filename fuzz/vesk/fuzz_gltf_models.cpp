// glTF model fuzz target: arbitrary bytes (JSON text or a .glb) opened from memory without a folder
// are built into meshes as both loaders build them (a mesh per material slot, and one merged mesh)
// on a mock device's context, under these checks:
// - every mesh's group id is its slot (0 for the merged mesh);
// - every index names a vertex of its mesh;
// - the merged mesh holds as many vertices as the slot meshes together.
// Meshes are freed after each input, so leaks show.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "support/vesk/test_device.h"

#include "assets/gltf_models.h"
#include "layers/meshes.h"
#include "vesk/vesk.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "glTF model fuzz: %s\n", what);
    abort();
}

void check_mesh(vesk_mesh_t* mesh, uint32_t group_id) {
    if (mesh->group_id != group_id) fail("a mesh with another slot's group id");
    const uint32_t* indexes = vesk_MeshIndexData(mesh);
    for (uint32_t i = 0; i < vesk_MeshIndexCount(mesh); i++) {
        if (indexes[i] >= vesk_MeshVertexCount(mesh)) fail("an index past the mesh's vertices");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test_kit::test_device device{test_kit::mock()};
    static test_kit::mock_context context(device);
    vesk__gltf_document_t* document = vesk__gltf_open_memory(data, size, nullptr, nullptr);
    if (!document) return 0;
    const uint32_t slots = vesk__gltf_material_slot_count(document);
    vesk_mesh_t** by_material = vesk__gltf_build_meshes(document, context.context, true, 1.0f, slots);
    vesk_mesh_t** merged = vesk__gltf_build_meshes(document, context.context, false, 2.0f, 1);
    uint64_t slot_vertices = 0;
    if (by_material) {
        for (uint32_t slot = 0; slot < slots; slot++) {
            if (!by_material[slot]) continue;
            check_mesh(by_material[slot], slot);
            slot_vertices += vesk_MeshVertexCount(by_material[slot]);
        }
    }
    if (merged && merged[0]) {
        check_mesh(merged[0], 0);
        if (by_material && slot_vertices != vesk_MeshVertexCount(merged[0])) fail("the merged mesh lost or gained vertices");
    }
    vesk__gltf_free_meshes(by_material, slots);
    vesk__gltf_free_meshes(merged, 1);
    vesk__gltf_free(document);
    return 0;
}

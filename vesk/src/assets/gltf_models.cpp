// glTF models: a glTF 2.0 document (assets/gltf_document.h) turned into standard meshes in world
// space. LoadGLTF gathers primitives into one mesh per material slot and uploads each material's
// embedded base-colour image; LoadGLTFScene merges every primitive into one scaled mesh.
//
// Both walk the document's node list (not its scene graph), so every node that carries a mesh
// contributes once, with its world transform. Loading runs in two passes: the first counts the
// vertices and indexes each slot will get, so every mesh is allocated once and a model whose counts
// do not fit a mesh is refused before anything is built; the second builds them.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets/gltf_models.h"
#include "layers/meshes.h"
#include "memory/host_memory.h"
#include "memory/vector.h"
#include "context/context.h"
#include "device/device.h"

namespace {

// What material images become: R8G8B8A8 unorm, device local, sampled, transfer source and
// destination, with a mip chain.
constexpr uint32_t kModelImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_src |
                                      vesk_image_flag_transfer_dst | vesk_image_flag_generate_mipmaps;
static_assert(kModelImageFlags == 0x1189, "model image flags");

// How a primitive's vertices are drawn as a triangle list, or not at all.
bool DrawsTriangles(uint32_t mode) {
    return mode == vesk__gltf_mode_triangles || mode == vesk__gltf_mode_triangle_strip || mode == vesk__gltf_mode_triangle_fan;
}

// Indexes of the triangle list a primitive of `mode` with `count` indexes (or vertices) becomes.
uint64_t TriangleListIndexCount(uint32_t mode, uint64_t count) {
    if (mode == vesk__gltf_mode_triangles) return count;
    return count >= 3 ? (count - 2) * 3 : 0;
}

// Rewrites a strip or a fan of `count` indexes as a triangle list into `out` (room for
// TriangleListIndexCount); a list is copied as it is. Strips alternate their winding so every
// triangle faces the same way.
void WriteTriangleList(uint32_t mode, const uint32_t* in, uint64_t count, uint32_t* out) {
    if (mode == vesk__gltf_mode_triangles) {
        memcpy(out, in, count * sizeof(uint32_t));
        return;
    }
    for (uint64_t i = 0; i + 2 < count; i++, out += 3) {
        if (mode == vesk__gltf_mode_triangle_fan) {
            out[0] = in[0], out[1] = in[i + 1], out[2] = in[i + 2];
        } else if (i % 2 == 0) {
            out[0] = in[i], out[1] = in[i + 1], out[2] = in[i + 2];
        } else {
            out[0] = in[i + 1], out[1] = in[i], out[2] = in[i + 2];
        }
    }
}

// A value clamped to low..high; NaN becomes low.
inline float Clamp(float value, float low, float high) { return value >= low ? (value <= high ? value : high) : low; }

// A float in 0..1 times 255, truncated.
inline uint32_t UnitByte(float value) { return (uint32_t)(Clamp(value, 0.0f, 1.0f) * 255.0f); }

// A float in -1..1 times 32767, truncated.
inline int16_t UnitShort(float value) { return (int16_t)(Clamp(value, -1.0f, 1.0f) * 32767.0f); }

// The standard vertex of a built glTF vertex. Colours and tangents outside their range are clamped
// (a float outside an integer's range has no defined conversion).
vesk_mesh_vertex_t StandardVertex(const vesk__gltf_vertex_t& v) {
    vesk_mesh_vertex_t out = {};
    out.position[0] = v.position.x, out.position[1] = v.position.y, out.position[2] = v.position.z;
    out.colour = UnitByte(v.color.x) | UnitByte(v.color.y) << 8 | UnitByte(v.color.z) << 16 | UnitByte(v.color.w) << 24;
    out.normal[0] = v.normal.x, out.normal[1] = v.normal.y, out.normal[2] = v.normal.z;
    out.uv[0] = v.uv.x, out.uv[1] = v.uv.y;
    out.tangent[0] = UnitShort(v.tangent.x), out.tangent[1] = UnitShort(v.tangent.y);
    out.tangent[2] = UnitShort(v.tangent.z), out.tangent[3] = UnitShort(v.tangent.w);
    return out;
}

// Scratch memory that only grows, from malloc.
struct scratch_t {
    void* memory = nullptr;
    uint64_t size = 0;
    void* take(uint64_t bytes) {
        if (bytes <= size) return memory;
        void* grown = realloc(memory, bytes);
        if (!grown) return nullptr;
        memory = grown, size = bytes;
        return memory;
    }
    ~scratch_t() { free(memory); }
};

// One load: the document, the meshes being built (one per slot) and what each slot will get.
struct model_build_t {
    const vesk__gltf_document_t* document;
    vesk_context_t* context;
    bool by_material;      // LoadGLTF: a slot per material; LoadGLTFScene: everything into slot 0
    float scale;
    uint32_t slot_count;
    vesk_mesh_t** meshes;  // slot_count, from calloc
    uint64_t* vertices;    // per slot, counted by the first pass
    uint64_t* indexes;
    scratch_t built_vertices, read_indexes, list_indexes;
};

uint32_t SlotOf(const model_build_t& build, uint32_t primitive) {
    return build.by_material ? vesk__gltf_material_slot(build.document, primitive) : 0;
}

// True when the primitive adds to its mesh: it has positions and draws triangles.
bool Builds(const vesk__gltf_document_t* document, uint32_t primitive) {
    return vesk__gltf_primitive_vertex_count(document, primitive) > 0 && DrawsTriangles(document->primitives[primitive].mode);
}

// Indexes a primitive reads: its index list, else one per vertex.
uint64_t SourceIndexCount(const vesk__gltf_document_t* document, uint32_t primitive) {
    return document->primitives[primitive].indices == vesk__gltf_none ? vesk__gltf_primitive_vertex_count(document, primitive)
                                                                      : vesk__gltf_primitive_index_count(document, primitive);
}

// Calls visit(primitive) for every primitive of every node that carries a mesh, in node order.
template <typename Visit>
bool ForEachPlacedPrimitive(const vesk__gltf_document_t* document, Visit visit) {
    for (uint32_t n = 0; n < document->node_count; n++) {
        const vesk__gltf_node_t& node = document->nodes[n];
        if (node.mesh == vesk__gltf_none) continue;
        const vesk__gltf_mesh_t& mesh = document->meshes[node.mesh];
        for (uint32_t p = 0; p < mesh.primitive_count; p++) {
            if (!visit(node, mesh.first_primitive + p)) return false;
        }
    }
    return true;
}

// First pass: what every slot gets, and its mesh made (a slot a primitive names gets one even when
// the primitive adds nothing). False when a slot would hold more than a mesh can count, or memory
// runs out.
bool CountAndMakeMeshes(model_build_t& build) {
    const vesk__gltf_document_t* document = build.document;
    const bool counted = ForEachPlacedPrimitive(document, [&](const vesk__gltf_node_t&, uint32_t primitive) {
        const uint32_t slot = SlotOf(build, primitive);
        if (!build.meshes[slot]) {
            build.meshes[slot] = vesk_NewStandardMesh(build.context);
            if (!build.meshes[slot]) return false;
            build.meshes[slot]->group_id = build.by_material ? slot : 0;
        }
        if (!Builds(document, primitive)) return true;
        build.vertices[slot] += vesk__gltf_primitive_vertex_count(document, primitive);
        build.indexes[slot] += TriangleListIndexCount(document->primitives[primitive].mode, SourceIndexCount(document, primitive));
        return build.vertices[slot] <= UINT32_MAX && build.indexes[slot] <= UINT32_MAX;
    });
    if (!counted) return false;
    for (uint32_t slot = 0; slot < build.slot_count; slot++) {
        vesk_mesh_t* mesh = build.meshes[slot];
        if (!mesh || build.vertices[slot] == 0) continue;
        vesk_ReserveMeshVertices(mesh, (uint32_t)build.vertices[slot]);
        if (mesh->vertex_capacity < build.vertices[slot]) return false;
        if (build.indexes[slot] &&
            !vesk__vec_reserve_to(vesk__device_allocator(build.context->device), mesh->indices, (uint32_t)build.indexes[slot])) {
            return false;
        }
    }
    return true;
}

// Second pass, one primitive: its vertices under the node's world matrix and its indexes as a
// triangle list, appended to its slot's mesh. A primitive whose indexes name no vertex of it adds
// nothing. False when memory runs out.
bool AddPrimitive(model_build_t& build, const vesk__gltf_node_t& node, uint32_t primitive) {
    const vesk__gltf_document_t* document = build.document;
    if (!Builds(document, primitive)) return true;
    vesk_mesh_t* mesh = build.meshes[SlotOf(build, primitive)];
    const uint32_t mode = document->primitives[primitive].mode;
    const uint64_t vertex_count = vesk__gltf_primitive_vertex_count(document, primitive);
    const uint64_t source_count = SourceIndexCount(document, primitive);
    const uint64_t list_count = TriangleListIndexCount(mode, source_count);
    const uint32_t base = mesh->vertex_count;

    auto* source = (uint32_t*)build.read_indexes.take(source_count * sizeof(uint32_t) + 1);
    auto* list = (uint32_t*)build.list_indexes.take(list_count * sizeof(uint32_t) + 1);
    auto* built = (vesk__gltf_vertex_t*)build.built_vertices.take(vertex_count * sizeof(vesk__gltf_vertex_t));
    if (!source || !list || !built) return false;
    if (document->primitives[primitive].indices == vesk__gltf_none) {
        for (uint64_t i = 0; i < source_count; i++) source[i] = base + (uint32_t)i;
    } else if (!vesk__gltf_read_primitive_indexes(document, primitive, base, source)) {
        return true;
    }
    WriteTriangleList(mode, source, source_count, list);
    if (!vesk__gltf_read_primitive_vertices(document, primitive, &node.world, build.scale, built)) return true;

    auto* vertices = (vesk_mesh_vertex_t*)mesh->vertices + base;
    for (uint64_t i = 0; i < vertex_count; i++) vertices[i] = StandardVertex(built[i]);
    mesh->vertex_count = base + (uint32_t)vertex_count;
    const uint32_t index_count = vesk__vec_count(mesh->indices);
    if (list_count) {
        memcpy(mesh->indices + index_count, list, list_count * sizeof(uint32_t));
        vesk__vec_set_count(mesh->indices, index_count + (uint32_t)list_count);
    }
    return true;
}

} // namespace

void vesk__gltf_free_meshes(vesk_mesh_t** meshes, uint32_t slot_count) {
    if (!meshes) return;
    for (uint32_t slot = 0; slot < slot_count; slot++) vesk_FreeMesh(meshes[slot]);
    free(meshes);
}

vesk_mesh_t** vesk__gltf_build_meshes(const vesk__gltf_document_t* document, vesk_context_t* context, bool by_material,
                                      float scale, uint32_t slot_count) {
    model_build_t build = {document, context, by_material, scale, slot_count, nullptr, nullptr, nullptr, {}, {}, {}};
    build.meshes = (vesk_mesh_t**)calloc(slot_count, sizeof(vesk_mesh_t*));
    build.vertices = (uint64_t*)calloc(slot_count, sizeof(uint64_t));
    build.indexes = (uint64_t*)calloc(slot_count, sizeof(uint64_t));
    bool built = build.meshes && build.vertices && build.indexes && CountAndMakeMeshes(build);
    built = built && ForEachPlacedPrimitive(document, [&](const vesk__gltf_node_t& node, uint32_t primitive) {
                return AddPrimitive(build, node, primitive);
            });
    free(build.vertices);
    free(build.indexes);
    if (!built) {
        vesk__gltf_free_meshes(build.meshes, slot_count);
        return nullptr;
    }
    return build.meshes;
}

namespace {

// One material's base-colour image, decoded and uploaded with its bindless index; the record stays
// empty when the image is external, cannot be decoded or cannot be made.
void LoadMaterialImage(vesk_device_t* device, const vesk__gltf_document_t* document, uint32_t image_index,
                       vesk_gltf_texture_t* texture) {
    const vesk__gltf_image_t& image = document->images[image_index];
    if (!image.bytes) {
        if (image.uri) printf("Image is external: %s\n\n", image.uri);
        return;
    }
    uint32_t width = 0, height = 0;
    uint8_t* pixels = vesk__gltf_decode_image(document, image_index, &width, &height);
    if (!pixels) {
        printf("Image %u of the model could not be decoded\n", image_index);
        return;
    }
    vesk_image_info_t info = vesk_CreateImageInfo(width, height);
    info.format = vesk_format_r8g8b8a8_unorm;
    info.flags = kModelImageFlags;
    texture->image = vesk_CreateImageWithPixels(device, pixels, (uint64_t)width * height * 4, &info);
    vesk__gltf_free_pixels(pixels);
    if (vesk_image_t* made = vesk_GetImage(texture->image)) {
        texture->bindless_index = vesk_AcquireSampledImageIndex(device, made, vesk_bindless_binding_textures);
    }
}

// One record per material, each with its base-colour image when the material has an embedded one.
vesk_gltf_texture_t* LoadMaterialImages(vesk_device_t* device, const vesk__gltf_document_t* document) {
    auto* textures = (vesk_gltf_texture_t*)calloc(document->material_count, sizeof(vesk_gltf_texture_t));
    if (!textures) return nullptr;
    for (uint32_t m = 0; m < document->material_count; m++) {
        textures[m].bindless_index = VESK_NO_BINDLESS_INDEX;
        const uint32_t image = document->materials[m].base_color_image;
        if (image != vesk__gltf_none) LoadMaterialImage(device, document, image, &textures[m]);
    }
    return textures;
}

// Opens a model's document; a file that does not open is reported on standard output with why,
// as the other loaders of outside files report theirs.
vesk__gltf_document_t* OpenModel(const char* path) {
    vesk__gltf_error_t error;
    vesk__gltf_document_t* document = vesk__gltf_open_file(path, &error);
    if (!document) printf("glTF file %s: %s\n", path, error.message);
    return document;
}

} // namespace

vesk_gltf_t LoadGLTF(vesk_context_t* context, const char* path) {
    vesk_gltf_t model = {};
    if (!context || !path) return model;
    vesk__gltf_document_t* document = OpenModel(path);
    if (!document) return model;
    if (document->mesh_count == 0) {
        vesk__gltf_free(document);
        return model;
    }
    const uint32_t slots = vesk__gltf_material_slot_count(document);
    vesk_mesh_t** meshes = vesk__gltf_build_meshes(document, context, true, 1.0f, slots);
    vesk_gltf_texture_t* textures = nullptr;
    if (meshes && document->material_count) {
        textures = LoadMaterialImages(vesk_GetContextDevice(context), document);
        if (!textures) vesk__gltf_free_meshes(meshes, slots), meshes = nullptr;
    }
    if (meshes) model = {meshes, slots, textures, textures ? document->material_count : 0};
    vesk__gltf_free(document);
    return model;
}

vesk_mesh_t* LoadGLTFScene(vesk_context_t* context, const char* path, float scale) {
    if (!context || !path) return nullptr;
    vesk__gltf_document_t* document = OpenModel(path);
    if (!document) return nullptr;
    vesk_mesh_t** meshes = vesk__gltf_build_meshes(document, context, false, scale, 1);
    vesk__gltf_free(document);
    if (!meshes) return nullptr;
    // A document with no placed primitive still gives its (empty) mesh.
    vesk_mesh_t* mesh = meshes[0] ? meshes[0] : vesk_NewStandardMesh(context);
    free(meshes);
    return mesh;
}

void vesk_FreeGLTF(vesk_gltf_t* model) {
    if (!model) return;
    vesk__gltf_free_meshes(model->meshes, model->mesh_count);
    model->meshes = nullptr;
    model->mesh_count = 0;
}

void vesk_FreeGLTFTextures(vesk_gltf_t* model) {
    if (!model || !model->textures) return;
    for (uint32_t m = 0; m < model->texture_count; m++) vesk_FreeImage(model->textures[m].image);
    free(model->textures);
    model->textures = nullptr;
    model->texture_count = 0;
}

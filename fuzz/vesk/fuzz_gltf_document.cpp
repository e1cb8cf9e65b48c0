// glTF document fuzz target: arbitrary bytes (JSON text or a .glb) are opened from memory without a
// folder, so no file is touched, and everything an open document offers is read as a loader would,
// under these checks:
// - a refused document says why (a status and a message);
// - the walk that names the rules tinygltf enforces without a word stays inside any bytes given as
//   JSON, and a reason it gives is a terminated, non-empty line;
// - every node's world matrix is its parent's world times its local matrix;
// - every accessor reads element by element exactly as it unpacks in bulk, and refuses the element
//   past its count;
// - every primitive's vertices and indexes read (indexes either all within the vertices or refused);
// - small images decode to width x height RGBA pixels.

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <stb/stb_image.h>

#include "assets/gltf_document.h"
#include "assets/gltf_refusal_reasons.h"
#include "vesk/vesk.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "glTF document fuzz: %s\n", what);
    abort();
}

// Floats equal bit for bit, or both NaN.
bool same(float a, float b) { return memcmp(&a, &b, sizeof(float)) == 0 || (isnan(a) && isnan(b)); }

void check_nodes(const vesk__gltf_document_t* document) {
    for (uint32_t n = 0; n < document->node_count; n++) {
        const vesk__gltf_node_t& node = document->nodes[n];
        if (node.parent == vesk__gltf_none) continue;
        if (node.parent >= document->node_count) fail("a parent out of range");
        const vesk_matrix4 world = vesk_MatrixTransform(&document->nodes[node.parent].world, &node.local);
        for (int c = 0; c < 4; c++) {
            const float* a = &world.v[c].x;
            const float* b = &node.world.v[c].x;
            for (int r = 0; r < 4; r++) {
                if (!same(a[r], b[r])) fail("a world matrix that is not parent world x local");
            }
        }
    }
}

void check_accessors(const vesk__gltf_document_t* document) {
    std::vector<float> bulk;
    for (uint32_t a = 0; a < document->accessor_count; a++) {
        const vesk__gltf_accessor_t& accessor = document->accessors[a];
        const uint32_t components = vesk__gltf_accessor_components(&accessor);
        if (accessor.count > document->source_bytes) fail("more elements than document bytes");
        bulk.assign(accessor.count * components, -7.0f);
        if (!vesk__gltf_unpack_floats(document, a, bulk.data(), components)) fail("an accessor that does not unpack");
        float element[16];
        for (uint64_t i = 0; i < accessor.count; i++) {
            if (!vesk__gltf_read_float(document, a, i, element, components)) fail("an element that does not read");
            for (uint32_t k = 0; k < components; k++) {
                if (!same(element[k], bulk[i * components + k])) fail("element and bulk reads disagree");
            }
        }
        if (vesk__gltf_read_float(document, a, accessor.count, element, components)) fail("an element past the count reads");
        std::vector<uint32_t> indexes(accessor.count);
        if (vesk__gltf_unpack_indexes(document, a, indexes.data())) {
            for (uint64_t i = 0; i < accessor.count; i++) {
                uint32_t index = 0;
                if (!vesk__gltf_read_index(document, a, i, &index) || index != indexes[i]) fail("index reads disagree");
            }
        }
    }
}

void check_primitives(const vesk__gltf_document_t* document) {
    std::vector<vesk__gltf_vertex_t> vertices;
    std::vector<uint32_t> indexes;
    const uint32_t slots = vesk__gltf_material_slot_count(document);
    for (uint32_t p = 0; p < document->primitive_count; p++) {
        if (vesk__gltf_material_slot(document, p) >= slots) fail("a material slot out of range");
        const uint64_t vertex_count = vesk__gltf_primitive_vertex_count(document, p);
        vertices.resize(vertex_count);
        const vesk_matrix4 world = document->node_count ? document->nodes[0].world : vesk_M4(1.0f);
        const bool has_position = vesk__gltf_find_attribute(document, p, vesk__gltf_attribute_position, 0) != vesk__gltf_none;
        if (vesk__gltf_read_primitive_vertices(document, p, &world, 2.0f, vertices.data()) != has_position) {
            fail("vertices read without POSITION, or not read with it");
        }
        indexes.resize(vesk__gltf_primitive_index_count(document, p));
        if (vesk__gltf_read_primitive_indexes(document, p, 5, indexes.data())) {
            for (uint32_t index : indexes) {
                if (index < 5 || index - 5 >= vertex_count) fail("an index past the vertices");
            }
        }
    }
}

void check_images(const vesk__gltf_document_t* document) {
    for (uint32_t i = 0; i < document->image_count; i++) {
        const vesk__gltf_image_t& image = document->images[i];
        int w = 0, h = 0, channels = 0;
        if (!image.bytes || image.size > (1u << 20) ||
            !stbi_info_from_memory(image.bytes, (int)image.size, &w, &h, &channels) || (int64_t)w * h > 256 * 256) {
            continue;
        }
        uint32_t width = 0, height = 0;
        uint8_t* pixels = vesk__gltf_decode_image(document, i, &width, &height);
        if (!pixels) continue;
        if ((int)width != w || (int)height != h) fail("decoded size differs from the image's header");
        volatile uint8_t last = pixels[(uint64_t)width * height * 4 - 1];
        (void)last;
        vesk__gltf_free_pixels(pixels);
    }
}

void check_silent_refusal_reason(const uint8_t* data, size_t size) {
    // libFuzzer's bytes end without a terminator, so a read past them is caught.
    char reason[64];
    memset(reason, 'x', sizeof(reason));
    for (bool glb : {false, true}) {
        if (!vesk__gltf_silent_refusal_reason((const char*)data, size, glb, reason, sizeof(reason))) continue;
        if (memchr(reason, 0, sizeof(reason)) == nullptr || reason[0] == 0) fail("a silent refusal's reason that is empty or unterminated");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_silent_refusal_reason(data, size);
    vesk__gltf_error_t error;
    vesk__gltf_document_t* document = vesk__gltf_open_memory(data, size, nullptr, &error);
    if (!document) {
        if (error.status == vesk__gltf_ok || error.message[0] == 0) fail("a refused document without a reason");
        return 0;
    }
    if (error.status != vesk__gltf_ok) fail("an open document with a failure status");
    check_nodes(document);
    check_accessors(document);
    check_primitives(document);
    check_images(document);
    vesk__gltf_free(document);
    return 0;
}

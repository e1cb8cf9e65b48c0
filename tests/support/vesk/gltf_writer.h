// A small glTF writer for test fixtures, benchmarks and fuzz seeds: one binary buffer that buffer
// views append to, and each top-level array as a list of JSON objects. Helpers add the usual entries
// (typed data with its view and accessor, primitives, nodes, materials); a test that needs a broken
// file pushes its own JSON text into a list. The document comes out as .gltf text with the buffer as
// a base64 data URI, as .gltf text naming an external .bin, or as a .glb.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace test_kit {

using GltfBytes = std::vector<uint8_t>;

inline std::string Base64(const uint8_t* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = data[i], b1 = i + 1 < size ? data[i + 1] : 0, b2 = i + 2 < size ? data[i + 2] : 0;
        const uint32_t word = b0 << 16 | b1 << 8 | b2;
        out += kDigits[word >> 18 & 63];
        out += kDigits[word >> 12 & 63];
        out += i + 1 < size ? kDigits[word >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[word & 63] : '=';
    }
    return out;
}

// A 24-bit uncompressed BMP of width x height pixels given as RGB triples, top row first: an image
// stb_image decodes (to four channels when asked), small enough to build by hand.
inline GltfBytes Bmp24(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    const uint32_t row_bytes = (width * 3 + 3) & ~3u;
    const uint32_t pixel_bytes = row_bytes * height;
    GltfBytes out(54 + pixel_bytes, 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = (uint8_t)v, out[at + 1] = (uint8_t)(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    out[0] = 'B', out[1] = 'M';
    put32(2, (uint32_t)out.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixel_bytes);
    for (uint32_t y = 0; y < height; y++) {
        uint8_t* row = out.data() + 54 + (height - 1 - y) * row_bytes; // stored bottom-up
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = &rgb[(y * width + x) * 3];
            row[x * 3] = p[2], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[0]; // BGR
        }
    }
    return out;
}

// One attribute of a primitive: its glTF name and accessor.
struct GltfAttribute {
    std::string name;
    uint32_t accessor;
};

struct GltfWriter {
    GltfBytes bin; // the document's one buffer
    std::vector<std::string> views, accessors, meshes, nodes, materials, textures, images;
    std::string extra_root; // more root members, each followed by a comma ("\"scene\":0,")

    static constexpr uint32_t kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123,
                              kUnsignedInt = 5125, kFloat = 5126;

    // Appends bytes to the buffer (at a 4-byte boundary) under a new buffer view; returns the view.
    uint32_t AddView(const void* data, size_t size, uint32_t stride = 0) {
        while (bin.size() % 4) bin.push_back(0);
        const size_t offset = bin.size();
        bin.insert(bin.end(), (const uint8_t*)data, (const uint8_t*)data + size);
        std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
        if (stride) view += ",\"byteStride\":" + std::to_string(stride);
        views.push_back(view + "}");
        return (uint32_t)views.size() - 1;
    }

    // An accessor over a view; `more` adds members (",\"sparse\":{...}").
    uint32_t AddAccessor(int64_t view, uint32_t component, const char* type, uint64_t count, uint64_t offset = 0,
                         bool normalized = false, const std::string& more = "") {
        std::string accessor = "{";
        if (view >= 0) accessor += "\"bufferView\":" + std::to_string(view) + ",";
        accessor += "\"byteOffset\":" + std::to_string(offset) + ",\"componentType\":" + std::to_string(component) +
                    ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"";
        if (normalized) accessor += ",\"normalized\":true";
        accessors.push_back(accessor + more + "}");
        return (uint32_t)accessors.size() - 1;
    }

    // Values of one component type, tightly packed in a view of their own, and their accessor.
    template <typename T>
    uint32_t AddData(const std::vector<T>& values, uint32_t component, const char* type, uint32_t components,
                     bool normalized = false) {
        const uint32_t view = AddView(values.data(), values.size() * sizeof(T));
        return AddAccessor(view, component, type, values.size() / components, 0, normalized);
    }
    uint32_t AddVec3(const std::vector<float>& values) { return AddData(values, kFloat, "VEC3", 3); }
    uint32_t AddVec2(const std::vector<float>& values) { return AddData(values, kFloat, "VEC2", 2); }
    uint32_t AddVec4(const std::vector<float>& values) { return AddData(values, kFloat, "VEC4", 4); }
    uint32_t AddIndexes16(const std::vector<uint16_t>& values) { return AddData(values, kUnsignedShort, "SCALAR", 1); }
    uint32_t AddIndexes32(const std::vector<uint32_t>& values) { return AddData(values, kUnsignedInt, "SCALAR", 1); }

    // A primitive's JSON: attributes, then indexes and material when not negative.
    static std::string Primitive(const std::vector<GltfAttribute>& attributes, int64_t indices = -1, int64_t material = -1) {
        std::string primitive = "{\"attributes\":{";
        for (size_t i = 0; i < attributes.size(); i++) {
            primitive += (i ? ",\"" : "\"") + attributes[i].name + "\":" + std::to_string(attributes[i].accessor);
        }
        primitive += "}";
        if (indices >= 0) primitive += ",\"indices\":" + std::to_string(indices);
        if (material >= 0) primitive += ",\"material\":" + std::to_string(material);
        return primitive + "}";
    }
    uint32_t AddMesh(const std::vector<std::string>& primitives) {
        std::string mesh = "{\"primitives\":[";
        for (size_t i = 0; i < primitives.size(); i++) mesh += (i ? "," : "") + primitives[i];
        meshes.push_back(mesh + "]}");
        return (uint32_t)meshes.size() - 1;
    }
    // A node; `transform` holds its transform members ("\"translation\":[1,0,0]") or is empty.
    uint32_t AddNode(int64_t mesh, const std::string& transform = "", const std::vector<uint32_t>& children = {}) {
        std::string node = "{";
        std::string separator;
        if (mesh >= 0) node += "\"mesh\":" + std::to_string(mesh), separator = ",";
        if (!transform.empty()) node += separator + transform, separator = ",";
        if (!children.empty()) {
            node += separator + "\"children\":[";
            for (size_t i = 0; i < children.size(); i++) node += (i ? "," : "") + std::to_string(children[i]);
            node += "]";
        }
        nodes.push_back(node + "}");
        return (uint32_t)nodes.size() - 1;
    }
    // A material with a base-colour factor and, when texture is not negative, a base-colour texture.
    uint32_t AddMaterial(float r, float g, float b, float a, int64_t texture = -1, uint32_t texcoord = 0) {
        char factor[128];
        snprintf(factor, sizeof(factor), "\"baseColorFactor\":[%.9g,%.9g,%.9g,%.9g]", r, g, b, a);
        std::string material = std::string("{\"pbrMetallicRoughness\":{") + factor;
        if (texture >= 0) {
            material += ",\"baseColorTexture\":{\"index\":" + std::to_string(texture) + ",\"texCoord\":" + std::to_string(texcoord) + "}";
        }
        materials.push_back(material + "}}");
        return (uint32_t)materials.size() - 1;
    }
    // An image stored in a buffer view, and a texture of it; returns the texture.
    uint32_t AddBufferViewTexture(const GltfBytes& encoded, const char* mime_type) {
        const uint32_t view = AddView(encoded.data(), encoded.size());
        images.push_back("{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"" + mime_type + "\"}");
        textures.push_back("{\"source\":" + std::to_string(images.size() - 1) + "}");
        return (uint32_t)textures.size() - 1;
    }
    // An image by URI (external, or a data URI), and a texture of it; returns the texture.
    uint32_t AddUriTexture(const std::string& uri) {
        images.push_back("{\"uri\":\"" + uri + "\"}");
        textures.push_back("{\"source\":" + std::to_string(images.size() - 1) + "}");
        return (uint32_t)textures.size() - 1;
    }

    static std::string List(const char* name, const std::vector<std::string>& entries) {
        if (entries.empty()) return "";
        std::string list = std::string(",\"") + name + "\":[";
        for (size_t i = 0; i < entries.size(); i++) list += (i ? "," : "") + entries[i];
        return list + "]";
    }
    // The document's JSON; `buffer` is the buffer's JSON object, or empty for none.
    std::string Json(const std::string& buffer) const {
        std::string json = "{" + extra_root + "\"asset\":{\"version\":\"2.0\"}";
        if (!buffer.empty()) json += ",\"buffers\":[" + buffer + "]";
        json += List("bufferViews", views) + List("accessors", accessors) + List("meshes", meshes) + List("nodes", nodes) +
                List("materials", materials) + List("textures", textures) + List("images", images);
        return json + "}";
    }
    // The buffer's bytes as stored: padded to 4 bytes.
    GltfBytes PaddedBin() const {
        GltfBytes padded = bin;
        while (padded.size() % 4) padded.push_back(0);
        return padded;
    }
    // .gltf text with the buffer as a base64 data URI.
    GltfBytes Gltf() const {
        const GltfBytes padded = PaddedBin();
        std::string buffer;
        if (!padded.empty()) {
            buffer = "{\"byteLength\":" + std::to_string(padded.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
                     Base64(padded.data(), padded.size()) + "\"}";
        }
        const std::string json = Json(buffer);
        return GltfBytes(json.begin(), json.end());
    }
    // .gltf text naming the buffer by an external URI (written with WriteBin).
    GltfBytes GltfWithUri(const std::string& uri) const {
        const std::string json = Json("{\"byteLength\":" + std::to_string(PaddedBin().size()) + ",\"uri\":\"" + uri + "\"}");
        return GltfBytes(json.begin(), json.end());
    }
    // A .glb: the JSON chunk, then the buffer as the BIN chunk.
    GltfBytes Glb() const {
        const GltfBytes padded = PaddedBin();
        std::string json = Json(padded.empty() ? "" : "{\"byteLength\":" + std::to_string(padded.size()) + "}");
        while (json.size() % 4) json += ' ';
        GltfBytes out;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
        };
        const uint32_t length = (uint32_t)(12 + 8 + json.size() + (padded.empty() ? 0 : 8 + padded.size()));
        put32(0x46546C67);
        put32(2);
        put32(length);
        put32((uint32_t)json.size());
        put32(0x4E4F534A);
        out.insert(out.end(), json.begin(), json.end());
        if (!padded.empty()) {
            put32((uint32_t)padded.size());
            put32(0x004E4942);
            out.insert(out.end(), padded.begin(), padded.end());
        }
        return out;
    }
};

// Writes bytes to a file; false when it cannot.
inline bool WriteGltfFile(const std::string& path, const GltfBytes& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

} // namespace test_kit

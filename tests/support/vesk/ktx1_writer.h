// A small KTX 1 writer for test fixtures, and a memory file that hands bytes to the KTX 1 reader's
// callbacks while it counts what the reader allocates.
//
// A texture is described by its GL format, its header counts and its levels tightly packed (the
// reader's own output form: layers one after the other, each array element's six faces in a row);
// the writer adds what the file format wants (row padding to 4 bytes for uncompressed formats, cube
// padding, mip padding) and can write the other byte order.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/ktx1_reader.h"

namespace test_kit {

// A GL format as a KTX 1 header names it, with the size of its pixels or blocks.
struct Ktx1Format {
    uint32_t gl_type;        // 0 for compressed formats
    uint32_t gl_type_size;   // unit of byte swapping
    uint32_t gl_format;      // 0 for compressed formats
    uint32_t gl_internal_format;
    uint32_t gl_base_internal_format;
    uint32_t bytes_per_pixel; // uncompressed formats
    uint32_t block_width, block_height, bytes_per_block; // compressed formats
};

inline Ktx1Format Ktx1Uncompressed(uint32_t internal_format, uint32_t format, uint32_t type, uint32_t type_size,
                                   uint32_t bytes_per_pixel) {
    return {type, type_size, format, internal_format, format, bytes_per_pixel, 1, 1, 0};
}
inline Ktx1Format Ktx1Compressed(uint32_t internal_format, uint32_t base_format, uint32_t block_width,
                                 uint32_t block_height, uint32_t bytes_per_block) {
    return {0, 1, 0, internal_format, base_format, 0, block_width, block_height, bytes_per_block};
}
inline Ktx1Format Ktx1Rgba8() { return Ktx1Uncompressed(vesk__gl_rgba8, vesk__gl_rgba, vesk__gl_unsigned_byte, 1, 4); }
inline Ktx1Format Ktx1Rgb8() { return Ktx1Uncompressed(vesk__gl_rgb8, vesk__gl_rgb, vesk__gl_unsigned_byte, 1, 3); }
inline Ktx1Format Ktx1R16f() { return Ktx1Uncompressed(vesk__gl_r16f, vesk__gl_red, vesk__gl_half_float, 2, 2); }
inline Ktx1Format Ktx1Rgba32f() { return Ktx1Uncompressed(vesk__gl_rgba32f, vesk__gl_rgba, vesk__gl_float, 4, 16); }
inline Ktx1Format Ktx1Bc1() { return Ktx1Compressed(vesk__gl_compressed_rgb_s3tc_dxt1, vesk__gl_rgb, 4, 4, 8); }
inline Ktx1Format Ktx1Bc7() { return Ktx1Compressed(vesk__gl_compressed_rgba_bptc_unorm, vesk__gl_rgba, 4, 4, 16); }
// R8G8B8A8 USCALED, as the reader names it: integer storage read through a normalised format.
inline Ktx1Format Ktx1Rgba8Uscaled() {
    return Ktx1Uncompressed(vesk__gl_rgba8ui, vesk__gl_rgba, vesk__gl_unsigned_byte, 1, 4);
}

struct Ktx1Texture {
    Ktx1Format format;
    uint32_t width = 1, height = 1, depth = 0; // header values: height 0 is 1D, depth 0 is not 3D
    uint32_t array_elements = 0;               // 0: not an array
    uint32_t faces = 1;                        // 6 for a cube map
    uint32_t mip_levels = 1;                   // header value; 0 writes one level
    std::vector<uint8_t> key_values;           // the key/value data as stored
    bool other_byte_order = false;             // write the file in the byte order that is not the machine's
    std::vector<std::vector<uint8_t>> levels;  // each level tightly packed, all layers
};

inline uint32_t Ktx1LevelExtent(uint32_t size, uint32_t level) {
    const uint32_t extent = size >> level;
    return extent ? extent : 1;
}
inline uint32_t Ktx1StoredLevels(const Ktx1Texture& texture) { return texture.mip_levels ? texture.mip_levels : 1; }
inline uint32_t Ktx1Images(const Ktx1Texture& texture) {
    return (texture.array_elements ? texture.array_elements : 1) * texture.faces;
}

// Bytes of one row (or row of blocks) of a level tightly packed, and the number of such rows in one image.
inline void Ktx1LevelRows(const Ktx1Texture& texture, uint32_t level, uint64_t* row_bytes, uint64_t* rows) {
    const Ktx1Format& f = texture.format;
    const uint64_t width = Ktx1LevelExtent(texture.width, level);
    const uint64_t height = Ktx1LevelExtent(texture.height, level);
    const uint64_t depth = Ktx1LevelExtent(texture.depth, level);
    if (f.gl_type == 0) {
        *row_bytes = (width + f.block_width - 1) / f.block_width * f.bytes_per_block;
        *rows = (height + f.block_height - 1) / f.block_height * depth;
    } else {
        *row_bytes = width * f.bytes_per_pixel;
        *rows = height * depth;
    }
}

// The bytes of a level tightly packed: what the reader hands back.
inline uint64_t Ktx1PackedLevelSize(const Ktx1Texture& texture, uint32_t level) {
    uint64_t row_bytes = 0, rows = 0;
    Ktx1LevelRows(texture, level, &row_bytes, &rows);
    return row_bytes * rows * Ktx1Images(texture);
}

// Fills every level with bytes that differ from level to level, layer to layer and byte to byte.
inline void Ktx1FillLevels(Ktx1Texture& texture, uint32_t seed = 1) {
    texture.levels.clear();
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t level = 0; level < Ktx1StoredLevels(texture); level++) {
        std::vector<uint8_t> bytes(Ktx1PackedLevelSize(texture, level));
        for (uint8_t& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = (uint8_t)(state >> 24);
        }
        texture.levels.push_back(bytes);
    }
}

inline Ktx1Texture MakeKtx1(const Ktx1Format& format, uint32_t width, uint32_t height, uint32_t mip_levels,
                            uint32_t array_elements = 0, uint32_t faces = 1) {
    Ktx1Texture texture;
    texture.format = format;
    texture.width = width;
    texture.height = height;
    texture.mip_levels = mip_levels;
    texture.array_elements = array_elements;
    texture.faces = faces;
    Ktx1FillLevels(texture);
    return texture;
}

// One key/value pair as stored: its byte count, the key and its NUL, the value, padding to 4 bytes.
inline std::vector<uint8_t> Ktx1KeyValue(const std::string& key, const std::string& value) {
    const uint32_t pair_bytes = (uint32_t)(key.size() + 1 + value.size());
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &pair_bytes, 4);
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), value.begin(), value.end());
    while (bytes.size() % 4) bytes.push_back(0);
    return bytes;
}

inline void Ktx1PutU32(std::vector<uint8_t>& out, uint32_t value, bool other_byte_order) {
    if (other_byte_order) value = __builtin_bswap32(value);
    const uint8_t* bytes = (const uint8_t*)&value;
    out.insert(out.end(), bytes, bytes + 4);
}

inline void Ktx1Pad4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// Byte offsets of the header fields, for tests that damage one.
enum Ktx1Field : size_t {
    ktx1_endianness = 12,
    ktx1_gl_type = 16,
    ktx1_gl_type_size = 20,
    ktx1_gl_format = 24,
    ktx1_gl_internal_format = 28,
    ktx1_gl_base_internal_format = 32,
    ktx1_pixel_width = 36,
    ktx1_pixel_height = 40,
    ktx1_pixel_depth = 44,
    ktx1_array_elements = 48,
    ktx1_faces = 52,
    ktx1_mip_levels = 56,
    ktx1_key_value_bytes = 60,
};

// Overwrites one u32 of a file in the machine's byte order.
inline void Ktx1SetU32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    memcpy(file.data() + offset, &value, 4);
}

inline std::vector<uint8_t> WriteKtx1(const Ktx1Texture& texture) {
    const Ktx1Format& f = texture.format;
    const bool swap = texture.other_byte_order;
    std::vector<uint8_t> out(vesk__ktx1_identifier, vesk__ktx1_identifier + sizeof(vesk__ktx1_identifier));
    const uint32_t fields[13] = {vesk__ktx1_endianness, f.gl_type, f.gl_type_size, f.gl_format,
                                 f.gl_internal_format, f.gl_base_internal_format, texture.width, texture.height,
                                 texture.depth, texture.array_elements, texture.faces, texture.mip_levels,
                                 (uint32_t)texture.key_values.size()};
    for (uint32_t field : fields) Ktx1PutU32(out, field, swap);
    out.insert(out.end(), texture.key_values.begin(), texture.key_values.end());

    const bool single_cube = texture.faces == 6 && texture.array_elements == 0;
    const uint32_t images = Ktx1Images(texture);
    for (uint32_t level = 0; level < Ktx1StoredLevels(texture) && level < texture.levels.size(); level++) {
        uint64_t row_bytes = 0, rows = 0;
        Ktx1LevelRows(texture, level, &row_bytes, &rows);
        const uint64_t padded_row = f.gl_type == 0 ? row_bytes : (row_bytes + 3) / 4 * 4;
        const uint64_t image_bytes = padded_row * rows;
        Ktx1PutU32(out, (uint32_t)(single_cube ? image_bytes : image_bytes * images), swap);
        const uint8_t* packed = texture.levels[level].data();
        for (uint64_t image = 0; image < images; image++) {
            for (uint64_t row = 0; row < rows; row++, packed += row_bytes) {
                const size_t start = out.size();
                out.insert(out.end(), packed, packed + row_bytes);
                if (swap && f.gl_type != 0 && f.gl_type_size > 1) {
                    for (size_t at = start; at + f.gl_type_size <= out.size(); at += f.gl_type_size) {
                        for (uint32_t i = 0; i < f.gl_type_size / 2; i++) {
                            std::swap(out[at + i], out[at + f.gl_type_size - 1 - i]);
                        }
                    }
                }
                out.resize(start + padded_row, 0);
            }
            if (single_cube) Ktx1Pad4(out); // cube padding
        }
        Ktx1Pad4(out); // mip padding
    }
    return out;
}

// A file in memory read through the KTX 1 reader's callbacks. Counts the reader's allocations and
// keeps its error messages.
struct Ktx1MemoryFile {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    int64_t position = 0;
    size_t allocations = 0;     // every allocation, the context's included
    size_t largest_allocation = 0;
    std::vector<std::string> errors;

    Ktx1MemoryFile(const void* data, size_t data_size) : bytes((const uint8_t*)data), size(data_size) {}
    explicit Ktx1MemoryFile(const std::vector<uint8_t>& file) : Ktx1MemoryFile(file.data(), file.size()) {}

    static Ktx1MemoryFile* Self(void* user) { return (Ktx1MemoryFile*)user; }
    static void Error(void* user, const char* message) { Self(user)->errors.push_back(message); }
    static void* Alloc(void* user, size_t size) {
        Ktx1MemoryFile* self = Self(user);
        self->allocations++;
        if (size > self->largest_allocation) self->largest_allocation = size;
        return malloc(size);
    }
    static void Free(void*, void* memory) { free(memory); }
    static size_t Read(void* user, void* buffer, size_t count) {
        Ktx1MemoryFile* self = Self(user);
        if (self->position < 0 || (uint64_t)self->position >= self->size) return 0;
        const size_t left = self->size - (size_t)self->position;
        const size_t n = count < left ? count : left;
        memcpy(buffer, self->bytes + self->position, n);
        self->position += (int64_t)n;
        return n;
    }
    // Like a FILE, a seek past the end succeeds and the next read finds nothing.
    static bool Seek(void* user, int64_t offset) {
        if (offset < 0) return false;
        Self(user)->position = offset;
        return true;
    }
    static int64_t Tell(void* user) { return Self(user)->position; }

    static vesk__ktx1_callbacks_t Callbacks() { return {Error, Alloc, Free, Read, Seek, Tell}; }
};

} // namespace test_kit

// KTX2 shape files for the tests and the fuzz seeds: the editor's own files as byte vectors, fields
// read and patched in place, and a file put together by hand from its parts.
//
//   std::vector<uint8_t> file = ktx2_test::ShapeFile(9, 64, 64, 1, false);   // one 64 x 64 BC7 frame
//   ktx2_test::PutU32(&file, ktx2_test::kLevelCount, 8);                     // a damaged copy
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <zstd.h>

#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"
#include "support/editor/shape_images.h"

namespace ktx2_test {

// Header field offsets.
enum : uint32_t {
    kVkFormat = 12,
    kTypeSize = 16,
    kPixelWidth = 20,
    kPixelHeight = 24,
    kPixelDepth = 28,
    kLayerCount = 32,
    kFaceCount = 36,
    kLevelCount = 40,
    kScheme = 44,
    kDfdOffset = 48,
    kDfdLength = 52,
    kKvdOffset = 56,
    kKvdLength = 60,
};

// Offset of a level index entry's field: 0 byteOffset, 8 byteLength, 16 uncompressedByteLength.
inline uint32_t LevelField(uint32_t level, uint32_t field) { return 80 + 24 * level + field; }

inline uint32_t U32(const std::vector<uint8_t>& bytes, uint64_t offset) {
    uint32_t value = 0;
    for (uint32_t b = 0; b < 4; ++b) value |= (uint32_t)bytes[offset + b] << (8 * b);
    return value;
}

inline uint64_t U64(const std::vector<uint8_t>& bytes, uint64_t offset) { return U32(bytes, offset) | (uint64_t)U32(bytes, offset + 4) << 32; }

inline void PutU32(std::vector<uint8_t>* bytes, uint64_t offset, uint32_t value) {
    for (uint32_t b = 0; b < 4; ++b) (*bytes)[offset + b] = (uint8_t)(value >> (8 * b));
}

inline void PutU64(std::vector<uint8_t>* bytes, uint64_t offset, uint64_t value) {
    PutU32(bytes, offset, (uint32_t)value);
    PutU32(bytes, offset + 4, (uint32_t)(value >> 32));
}

// An RGBA bitmap over the caller's pixels.
inline vesk_bitmap_t WrapRgba(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    vesk_bitmap_t bitmap = {};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = bitmap.bytes_per_pixel = 4;
    bitmap.stride = width * 4;
    bitmap.size = rgba.size();
    bitmap.format = vesk_format_r8g8b8a8_unorm;
    bitmap.data = rgba.data();
    bitmap.no_ownership = 1;
    return bitmap;
}

// The editor's shape file of a generated sheet of `frames` frames of width x height, laid out in
// one row; empty when writing fails.
inline std::vector<uint8_t> ShapeFile(uint32_t format, uint32_t width, uint32_t height, uint32_t frames, bool supercompress,
                                      uint32_t kind = shape_test::kGlow) {
    std::vector<uint8_t> rgba = shape_test::MakeImage(kind, width * frames, height);
    vesk_bitmap_t bitmap = WrapRgba(rgba, width * frames, height);
    vyr_vector_t<uint8_t> output = {};
    std::vector<uint8_t> file;
    if (vyr_editor::EncodeShapePixels(&bitmap, format, frames, width, height, supercompress, &output)) {
        file.assign(output.data, output.data + output.size);
    }
    output.free();
    return file;
}

// A KTX2 file assembled field by field: header, level index, no descriptor or key/value data, and
// the levels' bytes (stored as given, or each as one zstd frame) from the smallest level up.
inline std::vector<uint8_t> HandMadeFile(uint32_t vk_format, uint32_t width, uint32_t height, uint32_t layers,
                                         const std::vector<std::vector<uint8_t>>& levels, bool supercompress) {
    const uint32_t count = (uint32_t)levels.size();
    std::vector<uint8_t> file(80 + 24 * count, 0);
    memcpy(file.data(), vyr_editor::ktx2_identifier, 12);
    PutU32(&file, kVkFormat, vk_format);
    PutU32(&file, kTypeSize, 1);
    PutU32(&file, kPixelWidth, width);
    PutU32(&file, kPixelHeight, height);
    PutU32(&file, kLayerCount, layers);
    PutU32(&file, kFaceCount, 1);
    PutU32(&file, kLevelCount, count);
    PutU32(&file, kScheme, supercompress ? 2 : 0);
    for (uint32_t level = count; level-- > 0;) {
        std::vector<uint8_t> stored = levels[level];
        if (supercompress) {
            stored.resize(ZSTD_compressBound(levels[level].size()));
            stored.resize(ZSTD_compress(stored.data(), stored.size(), levels[level].data(), levels[level].size(), 3));
        } else {
            while (file.size() % 16) file.push_back(0);
        }
        PutU64(&file, LevelField(level, 0), file.size());
        PutU64(&file, LevelField(level, 8), stored.size());
        PutU64(&file, LevelField(level, 16), levels[level].size());
        file.insert(file.end(), stored.begin(), stored.end());
    }
    return file;
}

// A file of one level of `fill` bytes that leaves the rest of its mip chain to the reader
// (levelCount 0), as tools write when they ask the reader to make the mips.
inline std::vector<uint8_t> BaseLevelFile(uint32_t vk_format, uint32_t width, uint32_t height, uint32_t bytes_per_block, uint8_t fill) {
    const uint64_t level0 = (uint64_t)(width + 3) / 4 * ((height + 3) / 4) * bytes_per_block;
    std::vector<uint8_t> file = HandMadeFile(vk_format, width, height, 0, {std::vector<uint8_t>(level0, fill)}, false);
    PutU32(&file, kLevelCount, 0);
    return file;
}

} // namespace ktx2_test

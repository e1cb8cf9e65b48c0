// Shape files: the KTX2 layout the writer produces (checked field by field), the writer and the
// reader against each other (every block format, with and without zstd) and against files put
// together by hand, crafted headers refused, PNG files, decoding to RGBA sheets, names, frame
// copies and the safe save.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shape_files/block_codec.h"
#include "support/editor/library_memory.h"
#include "shape_files/shape_files.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/ktx2_files.h"

using namespace vyr_editor;
using namespace ktx2_test;

namespace {

class ShapeFiles : public test_kit::LibraryMemoryTest {};

std::string Text(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) {
    return std::string((const char*)bytes.data() + offset, length);
}

// Decodes file bytes to an RGBA sheet as a vector; empty when decoding fails.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, uint32_t format, uint32_t* width = nullptr, uint32_t* height = nullptr) {
    vesk_bitmap_t bitmap;
    if (!DecodeShapePixels(file.data(), (int64_t)file.size(), format, 0, 0, &bitmap)) return {};
    std::vector<uint8_t> rgba(bitmap.data, bitmap.data + bitmap.size);
    if (width) *width = bitmap.width;
    if (height) *height = bitmap.height;
    EXPECT_EQ(bitmap.format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(bitmap.stride, bitmap.width * 4);
    free(bitmap.data);
    return rgba;
}

// ------------------------------------------------------------------------------------------------
// The layout the writer produces
// ------------------------------------------------------------------------------------------------

TEST_F(ShapeFiles, OneBc7FrameLaidOutFieldByField) {
    const std::vector<uint8_t> file = ShapeFile(9, 64, 64, 1, false);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(memcmp(file.data(), ktx2_identifier, 12), 0);
    const uint32_t header[][2] = {{kVkFormat, 145}, {kTypeSize, 1}, {kPixelWidth, 64}, {kPixelHeight, 64}, {kPixelDepth, 0},
                                  {kLayerCount, 0}, {kFaceCount, 1}, {kLevelCount, 7},  {kScheme, 0},        {kDfdOffset, 248},
                                  {kDfdLength, 44}, {kKvdOffset, 292}, {kKvdLength, 32}};
    for (const auto& field : header) EXPECT_EQ(U32(file, field[0]), field[1]) << "field at " << field[0];
    EXPECT_EQ(U64(file, 64), 0u);
    EXPECT_EQ(U64(file, 72), 0u);
    const uint64_t sizes[7] = {4096, 1024, 256, 64, 16, 16, 16};
    for (uint32_t level = 0; level < 7; ++level) {
        EXPECT_EQ(U64(file, LevelField(level, 8)), sizes[level]) << level;
        EXPECT_EQ(U64(file, LevelField(level, 16)), sizes[level]) << level;
        EXPECT_EQ(U64(file, LevelField(level, 0)) % 16, 0u) << level;
    }
    EXPECT_EQ(U64(file, LevelField(6, 0)), 336u); // the first multiple of 16 after the key/value data
    for (uint32_t level = 6; level > 0; --level) {
        EXPECT_EQ(U64(file, LevelField(level - 1, 0)), U64(file, LevelField(level, 0)) + sizes[level]) << level;
    }
    EXPECT_EQ(U64(file, LevelField(0, 0)) + 4096, file.size()); // level 0 ends the file
    // The data format descriptor.
    const uint8_t descriptor[44] = {44, 0, 0, 0, 0, 0, 0, 0, 2, 0, 40, 0, 134, 1, 1, 0, 3, 3, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(file.data() + 248, descriptor, 44), 0);
    // The writer's key/value entry, padded to 4 bytes.
    EXPECT_EQ(U32(file, 292), 27u);
    EXPECT_EQ(Text(file, 296, 27), std::string("KTXwriter\0Vyrelight Editor\0", 27));
    EXPECT_EQ(file[323], 0);
}

TEST_F(ShapeFiles, Bc5FileHasTwoSamplesAndItsSwizzle) {
    const std::vector<uint8_t> file = ShapeFile(8, 64, 64, 1, false);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(U32(file, kVkFormat), 141u);
    EXPECT_EQ(U32(file, kDfdLength), 60u);
    const uint64_t dfd = U32(file, kDfdOffset);
    EXPECT_EQ(U32(file, dfd), 60u);
    EXPECT_EQ(file[dfd + 10], 56); // descriptor block size
    EXPECT_EQ(file[dfd + 12], 132);
    EXPECT_EQ(file[dfd + 20], 16); // bytesPlane0
    for (uint32_t s = 0; s < 2; ++s) {
        const uint64_t sample = dfd + 28 + 16 * s;
        EXPECT_EQ(file[sample] | file[sample + 1] << 8, (int)(64 * s));
        EXPECT_EQ(file[sample + 2], 63);
        EXPECT_EQ(file[sample + 3], s);
        EXPECT_EQ(U32(file, sample + 12), 0xFFFFFFFFu);
    }
    const uint64_t kvd = U32(file, kKvdOffset);
    EXPECT_EQ(U32(file, kvd), 16u);
    EXPECT_EQ(Text(file, kvd + 4, 16), std::string("KTXswizzle\0rrrg\0", 16));
    EXPECT_EQ(U32(file, kvd + 20), 27u);
    EXPECT_EQ(Text(file, kvd + 24, 9), "KTXwriter");
}

TEST_F(ShapeFiles, SupercompressedLevelsAreZstdFramesWithoutPadding) {
    const std::vector<uint8_t> file = ShapeFile(9, 64, 64, 1, true);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(U32(file, kScheme), 2u);
    EXPECT_EQ(file[U32(file, kDfdOffset) + 20], 0); // bytesPlane0
    uint64_t expected_offset = U32(file, kKvdOffset) + U32(file, kKvdLength);
    const uint64_t sizes[7] = {4096, 1024, 256, 64, 16, 16, 16};
    for (uint32_t level = 7; level-- > 0;) {
        const uint64_t offset = U64(file, LevelField(level, 0)), length = U64(file, LevelField(level, 8));
        EXPECT_EQ(offset, expected_offset) << level;
        EXPECT_EQ(U64(file, LevelField(level, 16)), sizes[level]);
        EXPECT_EQ(ZSTD_findFrameCompressedSize(file.data() + offset, length), length) << level;
        EXPECT_EQ(ZSTD_getFrameContentSize(file.data() + offset, length), sizes[level]) << level;
        expected_offset += length;
    }
    EXPECT_EQ(expected_offset, file.size());
    EXPECT_TRUE(ShapeKtx2IsSupercompressed(file.data(), file.size()));
    EXPECT_FALSE(ShapeKtx2IsSupercompressed(file.data(), 79));
    const std::vector<uint8_t> plain = ShapeFile(9, 64, 64, 1, false);
    EXPECT_FALSE(ShapeKtx2IsSupercompressed(plain.data(), plain.size()));
}

// ------------------------------------------------------------------------------------------------
// Writer and reader against each other
// ------------------------------------------------------------------------------------------------

// Every block format, plain and supercompressed, sizes that are and are not multiples of 4: the
// reader accepts the file, its levels hold the block streams of the frames' mip chain, and level 0
// decodes to the compressed look of the sheet.
TEST_F(ShapeFiles, BlockFilesRoundTrip) {
    struct Size {
        uint32_t width, height, frames;
    };
    const Size sizes[] = {{64, 64, 1}, {30, 18, 1}, {16, 16, 3}, {5, 1, 2}};
    for (uint32_t format = 6; format <= 9; ++format) {
        for (bool supercompress : {false, true}) {
            for (const Size& size : sizes) {
                SCOPED_TRACE("format " + std::to_string(format) + (supercompress ? " zstd " : " plain ") +
                             std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(size.frames));
                const std::vector<uint8_t> file = ShapeFile(format, size.width, size.height, size.frames, supercompress);
                ASSERT_FALSE(file.empty());
                ShapeKtx2Info info;
                ASSERT_TRUE(ParseShapeKtx2(file.data(), file.size(), &info));
                EXPECT_EQ(info.width, size.width);
                EXPECT_EQ(info.height, size.height);
                EXPECT_EQ(info.layers, size.frames);
                EXPECT_EQ(info.level_count, Ktx2MaxLevelCount(size.width, size.height));
                EXPECT_EQ(info.vulkan_format, ShapeFormatVulkanBlockFormat(format));
                EXPECT_EQ(info.bytes_per_block, ShapeBlockFormatRow(format)->bytes_per_block);
                EXPECT_EQ(info.decoded_data[0] != nullptr, !supercompress);
                ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
                ASSERT_NE(levels, nullptr);
                for (uint32_t level = 0; level < levels->level_count; ++level) {
                    EXPECT_EQ(levels->uncompressed_sizes[level],
                              Ktx2LevelBytes(size.width, size.height, size.frames, levels->bytes_per_block, level));
                }
                // Level 0 holds each frame's block stream, frame after frame.
                std::vector<uint8_t> sheet = shape_test::MakeImage(shape_test::kGlow, size.width * size.frames, size.height);
                vesk_bitmap_t bitmap = WrapRgba(sheet, size.width * size.frames, size.height);
                vyr_vector_t<uint8_t> expected = {};
                std::vector<uint8_t> plane(size.width * size.height * ShapeFormatChannels(format));
                for (uint32_t frame = 0; frame < size.frames; ++frame) {
                    CopyShapeFrameTexels(&bitmap, frame * size.width, 0, size.width, size.height, format, plane.data());
                    EncodeBlockPlane(*ShapeBlockFormatRow(format), plane.data(), size.width, size.height, &expected);
                }
                ASSERT_EQ(expected.size, levels->uncompressed_sizes[0]);
                EXPECT_EQ(memcmp(expected.data, levels->decoded_data[0], expected.size), 0);
                expected.free();
                free(levels);
                if (size.frames == 1) {
                    PreviewShapeCompression(&bitmap, format);
                    EXPECT_EQ(Decode(file, format), sheet);
                }
            }
        }
    }
}

// A 64 x 32 sheet of two 32 x 32 frames is two layers of six levels and decodes back to a 64 x 32
// sheet; three frames decode into a 2 x 2 grid whose fourth cell is transparent black.
TEST_F(ShapeFiles, AnimatedSheetsDecodeIntoAGrid) {
    const std::vector<uint8_t> two = ShapeFile(9, 32, 32, 2, false, shape_test::kCutout);
    EXPECT_EQ(U32(two, kLayerCount), 2u);
    EXPECT_EQ(U32(two, kLevelCount), 6u);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba = Decode(two, 9, &width, &height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 32u);
    std::vector<uint8_t> sheet = shape_test::MakeImage(shape_test::kCutout, 64, 32);
    EXPECT_GE(shape_test::Psnr(sheet, rgba, 4), 40.0);

    const std::vector<uint8_t> three = ShapeFile(9, 16, 16, 3, true, shape_test::kStillLife);
    rgba = Decode(three, 9, &width, &height);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 32u);
    sheet = shape_test::MakeImage(shape_test::kStillLife, 48, 16);
    for (uint32_t frame = 0; frame < 4; ++frame) {
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                const uint8_t* texel = &rgba[(((frame / 2) * 16 + y) * 32 + (frame % 2) * 16 + x) * 4];
                if (frame == 3) {
                    ASSERT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0) << x << "," << y;
                } else {
                    const uint8_t* source = &sheet[(y * 48 + frame * 16 + x) * 4];
                    ASSERT_LE(abs(texel[0] - source[0]), 24) << frame << ": " << x << "," << y;
                }
            }
        }
    }
}

// A file put together by hand: two levels of an 8 x 4 BC4 alpha shape with known blocks.
TEST_F(ShapeFiles, HandMadeFilesAreRead) {
    const std::vector<uint8_t> level0 = {200, 10, 0, 0, 0, 0, 0, 0, /* second block: all index 1 */ 200, 10, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    const std::vector<uint8_t> level1 = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (bool supercompress : {false, true}) {
        SCOPED_TRACE(supercompress ? "zstd" : "plain");
        const std::vector<uint8_t> file = HandMadeFile(139, 8, 4, 0, {level0, level1}, supercompress);
        ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
        ASSERT_NE(levels, nullptr);
        EXPECT_EQ(levels->level_count, 2u);
        EXPECT_EQ(memcmp(levels->decoded_data[1], level1.data(), 8), 0);
        free(levels);
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> rgba = Decode(file, 6, &width, &height);
        ASSERT_EQ(width, 8u);
        ASSERT_EQ(height, 4u);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* texel = &rgba[(y * 8 + x) * 4];
                EXPECT_EQ(texel[0], 255);
                EXPECT_EQ(texel[3], x < 4 ? 200 : 10) << x << "," << y;
            }
        }
        // The same bytes as luminance: (v, v, v, 255).
        const std::vector<uint8_t> grey = Decode(file, 7);
        ASSERT_EQ(grey.size(), 8u * 4 * 4);
        EXPECT_EQ(grey[0], 200);
        EXPECT_EQ(grey[3], 255);
        // A BC4 file is not a BC7 shape.
        EXPECT_TRUE(Decode(file, 9).empty());
    }
}

// The record of an uncompressed file holds its own copy of the levels: the file's bytes may go.
TEST_F(ShapeFiles, LoadedLevelsOutliveTheFileBytes) {
    std::vector<uint8_t> file = ShapeFile(7, 16, 16, 1, false);
    ShapeKtx2Info parsed;
    ASSERT_TRUE(ParseShapeKtx2(file.data(), file.size(), &parsed));
    const std::vector<uint8_t> level0(parsed.decoded_data[0], parsed.decoded_data[0] + parsed.uncompressed_sizes[0]);
    ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
    ASSERT_NE(levels, nullptr);
    std::fill(file.begin(), file.end(), 0xCD);
    file.clear();
    file.shrink_to_fit();
    EXPECT_EQ(memcmp(levels->decoded_data[0], level0.data(), level0.size()), 0);
    EXPECT_EQ(memcmp(levels->level_data[0], level0.data(), level0.size()), 0);
    free(levels);
}

// ------------------------------------------------------------------------------------------------
// Damaged and crafted files
// ------------------------------------------------------------------------------------------------

struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>*);
};

// Ways to damage a valid one-frame 64 x 64 BC7 file (seven levels); each must be refused.
const Damage kDamages[] = {
    {"79 bytes", [](std::vector<uint8_t>* f) { f->resize(79); }},
    {"identifier", [](std::vector<uint8_t>* f) { (*f)[5] ^= 1; }},
    {"vkFormat of BC1", [](std::vector<uint8_t>* f) { PutU32(f, kVkFormat, 131); }},
    {"vkFormat of sRGB BC7", [](std::vector<uint8_t>* f) { PutU32(f, kVkFormat, 146); }},
    {"six faces", [](std::vector<uint8_t>* f) { PutU32(f, kFaceCount, 6); }},
    {"a depth", [](std::vector<uint8_t>* f) { PutU32(f, kPixelDepth, 1); }},
    {"width 0", [](std::vector<uint8_t>* f) { PutU32(f, kPixelWidth, 0); }},
    {"scheme 1", [](std::vector<uint8_t>* f) { PutU32(f, kScheme, 1); }},
    {"level count 8", [](std::vector<uint8_t>* f) { PutU32(f, kLevelCount, 8); }},
    {"level count past the index", [](std::vector<uint8_t>* f) { PutU32(f, kLevelCount, 0xFFFFFFFFu); }},
    {"width of 2^32 - 1", [](std::vector<uint8_t>* f) { PutU32(f, kPixelWidth, 0xFFFFFFFFu); }},
    {"overflowing level size", [](std::vector<uint8_t>* f) {
         PutU32(f, kPixelWidth, 0x80000000u), PutU32(f, kPixelHeight, 0x80000000u), PutU32(f, kLayerCount, 0xFFFFFFFFu);
     }},
    {"layers beyond the file", [](std::vector<uint8_t>* f) { PutU32(f, kLayerCount, 2); }},
    {"level 0 one byte short", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(0, 8), 4095); }},
    {"uncompressed length off", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(2, 16), 255); }},
    {"byteLength 0", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(3, 8), 0); }},
    {"offset at the end", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(0, 0), f->size()); }},
    {"offset past the end", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(5, 0), f->size() + 100); }},
    {"offset plus length wraps", [](std::vector<uint8_t>* f) { PutU64(f, LevelField(6, 0), ~0ull - 7); }},
    {"level 0 runs past the end", [](std::vector<uint8_t>* f) { f->pop_back(); }},
};

TEST_F(ShapeFiles, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = ShapeFile(9, 64, 64, 1, false);
    ShapeKtx2Info info;
    ASSERT_TRUE(ParseShapeKtx2(good.data(), good.size(), &info));
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> file = good;
        damage.apply(&file);
        EXPECT_FALSE(ParseShapeKtx2(file.data(), file.size(), &info));
        EXPECT_EQ(info.level_count, 0u); // cleared
        EXPECT_EQ(LoadShapeKtx2Levels(file.data(), file.size()), nullptr);
        EXPECT_TRUE(Decode(file, 9).empty());
    }
    EXPECT_FALSE(ParseShapeKtx2(nullptr, 100, &info));
}

// Supercompressed levels must inflate to exactly their size.
TEST_F(ShapeFiles, ZstdLevelsThatDoNotInflateExactlyAreRefused) {
    const std::vector<uint8_t> good = ShapeFile(9, 16, 16, 1, true);
    ShapeKtx2Info* loaded = LoadShapeKtx2Levels(good.data(), good.size());
    ASSERT_NE(loaded, nullptr);
    free(loaded);
    // A level 0 frame one byte short, its index entry claiming the whole size.
    std::vector<uint8_t> level0(255, 7);
    std::vector<uint8_t> file = HandMadeFile(145, 16, 16, 0, {level0}, true);
    PutU64(&file, LevelField(0, 16), 256);
    ShapeKtx2Info info;
    EXPECT_TRUE(ParseShapeKtx2(file.data(), file.size(), &info)); // the sizes are right; the frame is not
    EXPECT_EQ(LoadShapeKtx2Levels(file.data(), file.size()), nullptr);
    // Bytes that are no zstd frame at all.
    file = good;
    const uint64_t offset = U64(file, LevelField(0, 0));
    file[offset] ^= 0xFF;
    EXPECT_EQ(LoadShapeKtx2Levels(file.data(), file.size()), nullptr);
}

// ------------------------------------------------------------------------------------------------
// PNG files and other decodes
// ------------------------------------------------------------------------------------------------

TEST_F(ShapeFiles, PngFilesKeepTheirFormatsChannels) {
    const std::vector<uint8_t> sheet = shape_test::MakeImage(shape_test::kSmoke, 20, 12);
    struct Case {
        uint32_t format;
        uint32_t file_channels;
    };
    const Case cases[] = {{1, 4}, {2, 2}, {3, 1}, {4, 1}, {5, 4}, {0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> rgba = sheet;
        vesk_bitmap_t bitmap = WrapRgba(rgba, 20, 12);
        vyr_vector_t<uint8_t> output = {};
        ASSERT_TRUE(EncodeShapePixels(&bitmap, c.format, 1, 0, 0, false, &output));
        const std::vector<uint8_t> file(output.data, output.data + output.size);
        output.free();
        int width = 0, height = 0, channels = 0;
        ASSERT_TRUE(stbi_info_from_memory(file.data(), (int)file.size(), &width, &height, &channels));
        EXPECT_EQ(width, 20);
        EXPECT_EQ(height, 12);
        EXPECT_EQ((uint32_t)channels, c.file_channels);
        const std::vector<uint8_t> decoded = Decode(file, c.format == 5 ? 1 : c.format);
        ASSERT_EQ(decoded.size(), sheet.size());
        for (size_t i = 0; i < sheet.size(); i += 4) {
            const uint8_t* s = &sheet[i];
            uint8_t expected[4] = {s[0], s[1], s[2], s[3]};
            if (c.format == 2) expected[1] = expected[2] = s[0];
            if (c.format == 3) expected[1] = expected[2] = s[0], expected[3] = 255;
            if (c.format == 4) expected[0] = expected[1] = expected[2] = 255;
            ASSERT_EQ(memcmp(&decoded[i], expected, 4), 0) << i / 4;
        }
    }
}

TEST_F(ShapeFiles, GreyPngAsAlphaAndRawBytes) {
    // A grey PNG decoded as an alpha shape: white texels whose alpha is the grey value.
    const uint8_t grey[4] = {0, 90, 180, 255};
    vyr_vector_t<uint8_t> png = {};
    ASSERT_TRUE(stbi_write_png_to_func(AppendPngBytes, &png, 2, 2, 1, grey, 2));
    const std::vector<uint8_t> file(png.data, png.data + png.size);
    png.free();
    const std::vector<uint8_t> alpha = Decode(file, 4);
    ASSERT_EQ(alpha.size(), 16u);
    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(alpha[4 * t], 255);
        EXPECT_EQ(alpha[4 * t + 3], grey[t]);
    }
    // Format 0 detects the PNG.
    EXPECT_EQ(Decode(file, 0).size(), 16u);

    // Raw RGBA: the given size, the bytes there are, transparent black after them.
    const uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    vesk_bitmap_t bitmap;
    EXPECT_FALSE(DecodeShapePixels(raw, 8, 5, 0, 2, &bitmap));
    ASSERT_TRUE(DecodeShapePixels(raw, 8, 5, 2, 2, &bitmap));
    const uint8_t expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bitmap.size, 16u);
    EXPECT_EQ(memcmp(bitmap.data, expected, 16), 0);
    free(bitmap.data);
    // Bytes that are no PNG detect as raw.
    ASSERT_TRUE(DecodeShapePixels(raw, 8, 0, 1, 1, &bitmap));
    EXPECT_EQ(bitmap.width, 1u);
    free(bitmap.data);
    // Refused arguments, and a raw size past the limit.
    EXPECT_FALSE(DecodeShapePixels(raw, 0, 1, 0, 0, &bitmap));
    EXPECT_FALSE(DecodeShapePixels(raw, 8, 10, 0, 0, &bitmap));
    EXPECT_FALSE(DecodeShapePixels(nullptr, 8, 1, 0, 0, &bitmap));
    EXPECT_FALSE(DecodeShapePixels(raw, 8, 5, 65536, 65536, &bitmap));
    EXPECT_FALSE(DecodeShapePixels(raw, 8, 3, 0, 0, &bitmap)); // not a PNG
    EXPECT_EQ(bitmap.data, nullptr);
}

// The file's bytes, read whole.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The decoder first checks that a PNG's image data inflates to its whole image, which it works out
// from the header's size, depth, colour type and interlacing: files of every layout (made by
// another encoder, tests/editor/shape_files/png_layouts/) pass that check and decode.
TEST_F(ShapeFiles, PngsOfEveryLayoutDecode) {
    struct Case {
        const char* file;
        uint32_t width, height;
    };
    const Case cases[] = {{"rgba8_interlaced.png", 37, 23}, {"grey1_interlaced.png", 37, 23}, {"palette4_interlaced.png", 5, 6},
                          {"rgb16.png", 37, 23},            {"greyalpha_1x1_interlaced.png", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> file = ReadBytes(std::string(VYR_EDITOR_TEST_SOURCE_DIR) + "/shape_files/png_layouts/" + c.file);
        ASSERT_FALSE(file.empty());
        uint32_t width = 0, height = 0;
        EXPECT_EQ(Decode(file, 0, &width, &height).size(), (size_t)c.width * c.height * 4);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// A PNG one pixel past the side limit, tall or wide, is refused by the decoder (the writer never
// writes one, so such a file comes from elsewhere); one at the limit decodes.
TEST_F(ShapeFiles, PngsPastTheSideLimitAreRefusedWhenRead) {
    struct Case {
        uint32_t width, height;
        bool read;
    };
    const Case cases[] = {{1, kShapeMaxSide + 1, false}, {kShapeMaxSide + 1, 1, false}, {1, kShapeMaxSide, true}, {kShapeMaxSide, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> grey((size_t)c.width * c.height, 128);
        vyr_vector_t<uint8_t> png = {};
        ASSERT_TRUE(stbi_write_png_to_func(AppendPngBytes, &png, (int)c.width, (int)c.height, 1, grey.data(), (int)c.width));
        const std::vector<uint8_t> file(png.data, png.data + png.size);
        png.free();
        uint32_t width = 0, height = 0;
        uint8_t* pixels = DecodeShapePng(file.data(), file.size(), 4, &width, &height, nullptr);
        EXPECT_EQ(pixels != nullptr, c.read);
        free(pixels);
        EXPECT_EQ(Decode(file, vyr_image_format_luminance_png).empty(), !c.read);
    }
}

TEST_F(ShapeFiles, EncodingRefusesWhatItCannotWrite) {
    vyr_vector_t<uint8_t> output = {};
    output.push_back(1);
    vesk_bitmap_t empty = {};
    EXPECT_FALSE(EncodeShapePixels(&empty, 9, 1, 0, 0, false, &output));
    EXPECT_EQ(output.size, 0u);
    std::vector<uint8_t> rgba(16 * 4, 200);
    vesk_bitmap_t bitmap = WrapRgba(rgba, 4, 4);
    bitmap.size = 8; // fewer bytes than its size says
    EXPECT_FALSE(EncodeShapePixels(&bitmap, 1, 1, 0, 0, false, &output));
    bitmap = WrapRgba(rgba, 4, 4);
    EXPECT_FALSE(EncodeShapePixels(&bitmap, 9, 1, kShapeMaxSide + 1, 4, false, &output));
    EXPECT_EQ(output.size, 0u);
    // A frame wider than the sheet: one frame per row, the part outside it zero.
    ASSERT_TRUE(EncodeShapePixels(&bitmap, 9, 2, 8, 4, false, &output));
    EXPECT_EQ(U32(std::vector<uint8_t>(output.data, output.data + output.size), kPixelWidth), 8u);
    output.free();
}

// One side limit for the writer and every reader: what the writer writes reads back, and a PNG
// sheet past the limit (a strip of 65 frames of 256 pixels) is refused when written, not when read.
// A block-compressed file keeps each frame apart, so the same strip writes as frames and reads
// back as a grid.
TEST_F(ShapeFiles, WhatIsWrittenWithinTheSideLimitReadsBack) {
    struct Case {
        const char* what;
        uint32_t format, frames, frame_width, frame_height;
        bool written;
        uint32_t read_width, read_height;
    };
    const Case cases[] = {
        {"PNG at the limit", 1, 1, 16384, 2, true, 16384, 2},
        {"PNG strip at the limit", 3, 64, 256, 2, true, 16384, 2},
        {"PNG one pixel past the limit", 1, 1, 16385, 2, false, 0, 0},
        {"PNG one pixel past in height", 4, 1, 2, 16385, false, 0, 0},
        {"PNG strip of 65 frames", 2, 65, 256, 2, false, 0, 0},
        {"BC4 strip of 65 frames", 7, 65, 256, 2, true, 9 * 256, 8 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t sheet_width = c.frames * c.frame_width;
        std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kSmoke, sheet_width, c.frame_height);
        vesk_bitmap_t bitmap = WrapRgba(rgba, sheet_width, c.frame_height);
        vyr_vector_t<uint8_t> output = {};
        EXPECT_EQ(EncodeShapePixels(&bitmap, c.format, c.frames, c.frame_width, c.frame_height, false, &output), c.written);
        const std::vector<uint8_t> file(output.data, output.data + output.size);
        output.free();
        if (!c.written) {
            EXPECT_TRUE(file.empty());
            continue;
        }
        uint32_t width = 0, height = 0;
        EXPECT_FALSE(Decode(file, c.format, &width, &height).empty());
        EXPECT_EQ(width, c.read_width);
        EXPECT_EQ(height, c.read_height);
    }
}

// ------------------------------------------------------------------------------------------------
// Names, copies and saving
// ------------------------------------------------------------------------------------------------

TEST_F(ShapeFiles, NamesTakeTheirFormatsExtension) {
    struct Case {
        const char* name;
        uint32_t format;
        const char* expected;
    };
    const Case cases[] = {{"shapes/fire.tga", 7, "shapes/fire.ktx2"}, {"fire", 1, "fire.png"},    {".png", 6, ".png.ktx2"},
                          {"fire.png", 5, "fire.png"},                {"dir.v/fire", 6, "dir.v/fire.ktx2"},
                          {"smoke.PNG", 7, "smoke.ktx2"},             {"smoke.old", 7, "smoke.old.ktx2"},
                          {"a\\b.c\\fire", 9, "a\\b.c\\fire.ktx2"},   {"glow.ktx2", 4, "glow.png"},
                          {"x.JPEG", 2, "x.png"},                     {"x.ktx", 0, "x.ktx"}};
    for (const Case& c : cases) EXPECT_EQ(ShapeNameForFormat(c.name, c.format), c.expected) << c.name << " " << c.format;
}

TEST_F(ShapeFiles, FrameTexelsAreCopiedInTheFormatsChannels) {
    std::vector<uint8_t> sheet(4 * 3 * 4);
    for (size_t i = 0; i < sheet.size(); ++i) sheet[i] = (uint8_t)i;
    vesk_bitmap_t bitmap = WrapRgba(sheet, 4, 3);
    // A 3 x 3 rectangle at (2, 1): only 2 x 2 lie inside; the rest of the output is left alone.
    std::vector<uint8_t> out(3 * 3 * 2, 0xEE);
    CopyShapeFrameTexels(&bitmap, 2, 1, 3, 3, 2, out.data());
    const uint8_t expected[18] = {24, 27, 28, 31, 0xEE, 0xEE, 40, 43, 44, 47, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(out.data(), expected, 18), 0);
    std::vector<uint8_t> one(2, 0xEE);
    CopyShapeFrameTexels(&bitmap, 3, 2, 2, 1, 4, one.data()); // alpha of the last texel
    EXPECT_EQ(one[0], 47);
    EXPECT_EQ(one[1], 0xEE);
    std::fill(one.begin(), one.end(), 0xEE);
    CopyShapeFrameTexels(&bitmap, 4, 0, 1, 1, 3, one.data()); // x outside: nothing
    CopyShapeFrameTexels(&bitmap, 0, 3, 1, 1, 3, one.data()); // y outside: nothing
    CopyShapeFrameTexels(&bitmap, 0, 0, 1, 0, 3, one.data()); // no rows
    EXPECT_EQ(one[0], 0xEE);

    vesk_bitmap_t copy;
    ASSERT_TRUE(CopyShapePixels(&bitmap, &copy));
    EXPECT_NE(copy.data, bitmap.data);
    EXPECT_EQ(memcmp(copy.data, sheet.data(), sheet.size()), 0);
    EXPECT_EQ(copy.width, 4u);
    EXPECT_EQ(copy.stride, 16u);
    free(copy.data);
    vesk_bitmap_t nothing = {};
    EXPECT_FALSE(CopyShapePixels(&nothing, &copy));
    EXPECT_EQ(copy.data, nullptr);
}

TEST_F(ShapeFiles, SavesReplaceTheFileWholeOrNotAtAll) {
    test_kit::temporary_folder folder;
    const std::string path = folder.path + "/smoke.ktx2";
    const std::vector<uint8_t> first = ShapeFile(9, 8, 8, 1, false), second = ShapeFile(6, 8, 8, 1, true);
    ASSERT_TRUE(SaveShapeFile(path.c_str(), first.data(), first.size()));
    ASSERT_TRUE(SaveShapeFile(path.c_str(), second.data(), second.size()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), std::filesystem::directory_iterator()), 1);
    const std::string missing = folder.path + "/no such folder/smoke.ktx2";
    EXPECT_FALSE(SaveShapeFile(missing.c_str(), first.data(), first.size()));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace

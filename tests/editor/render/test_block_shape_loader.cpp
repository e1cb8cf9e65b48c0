// Block shapes loaded for the renderer without a GPU: every refusal with its reason, and the CPU
// fallback's decoded frames stacked top to bottom (the GPU's block path is tested on lavapipe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/block_shapes.h"
#include "shape_files/block_codec.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"

using namespace vyr_editor;
using namespace ktx2_test;

namespace {

// Drives the block shape loader with a null first argument, so the outcome is a reason string and
// a bitmap in CPU memory. ShapeFile or HandMadeFile builds a KTX2 file in memory, a test may patch
// its header or level index with PutU32 and PutU64, and Load passes the bytes on, with Reason
// turning the answer into comparable text. The two CPU fallback tests check the bitmap against a
// direct DecodeBlockPlane call on the same level data. A loaded bitmap belongs to the test, which
// frees it.
class BlockShapeLoader : public test_kit::LibraryMemoryTest {
protected:
    // gtest calls this even after an ASSERT has left the test body early, so a forced fallback
    // can't carry over into the next test.
    void TearDown() override {
        ForceBlockShapeCpuFallback(false);
        LibraryMemoryTest::TearDown();
    }
};

// The loader returns null for success. Going through std::string makes EXPECT_EQ compare the text
// instead of two pointers, and gives success a name that a failure message can print.
std::string Reason(const char* reason) { return reason ? reason : "(loaded)"; }

const char* Load(uint32_t shape_format, const std::vector<uint8_t>& file, vyr_render_image_s* image) {
    const vyr_shape_format_info_s info = ShapeFormatUploadInfo(shape_format);
    return vesk__vyr_load_block_shape(nullptr, &info, file.data(), file.size(), image);
}

TEST_F(BlockShapeLoader, UploadInfoFollowsTheFormatTable) {
    // Indexed by shape format; the columns are block_format, pixel_format and channels. Only
    // formats 6 to 9 have a block format, and 6 and 7 share one row of values, so the swizzle is
    // checked separately below.
    const uint32_t expected[11][3] = {{0, 37, 4}, {0, 37, 4}, {0, 16, 2}, {0, 9, 1},   {0, 9, 1}, {0, 37, 4},
                                      {139, 9, 1}, {139, 9, 1}, {141, 16, 2}, {145, 37, 4}, {0, 37, 4}};
    for (uint32_t format = 0; format <= 10; ++format) {
        const vyr_shape_format_info_s info = ShapeFormatUploadInfo(format);
        EXPECT_EQ(info.block_format, expected[format][0]) << format;
        EXPECT_EQ(info.pixel_format, expected[format][1]) << format;
        EXPECT_EQ(info.channels, expected[format][2]) << format;
    }
    EXPECT_EQ(ShapeFormatUploadInfo(6).swizzle.a, (uint32_t)kSwizzleRed);
}

// Damaged one-frame 16 x 16 BC7 files (five levels), each refused with its reason and nothing kept.
TEST_F(BlockShapeLoader, RefusalsGiveTheirReasons) {
    // Built once and copied for each case, so one case's damage never reaches the next.
    const std::vector<uint8_t> plain = ShapeFile(9, 16, 16, 1, false), packed = ShapeFile(9, 16, 16, 1, true);
    struct Case {
        const char* name;
        bool supercompressed;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(std::vector<uint8_t>*);
        const char* reason;
    };
    // The numbers come from the undamaged file: BC7 takes 16 bytes per 4 x 4 block, so its levels
    // hold 256, 64, 16, 16 and 16 bytes. Hence 63 is one short for level 1 and 255 one short for
    // level 0, and a second layer would need 512 at level 0. The header takes 80 bytes and each
    // index entry 24, so 80 + 24 * 5 - 1 cuts the last entry. A byteLength of 0 is also a wrong
    // size, but the range check must answer first. Offset ~0 plus 16 would wrap to 15, which looks
    // in range if the sum is tested.
    const Case cases[] = {
        {"79 bytes", false, [](std::vector<uint8_t>* f) { f->resize(79); }, "it is not a KTX2 file"},
        {"identifier", false, [](std::vector<uint8_t>* f) { (*f)[0] = 0; }, "it is not a KTX2 file"},
        {"vkFormat", false, [](std::vector<uint8_t>* f) { PutU32(f, kVkFormat, 141); }, "the KTX2 vkFormat does not match its shape format"},
        {"faces", false, [](std::vector<uint8_t>* f) { PutU32(f, kFaceCount, 6); }, "it is not a 2D KTX2 file with a single face"},
        {"depth", false, [](std::vector<uint8_t>* f) { PutU32(f, kPixelDepth, 2); }, "it is not a 2D KTX2 file with a single face"},
        {"scheme 1", false, [](std::vector<uint8_t>* f) { PutU32(f, kScheme, 1); }, "it uses a KTX2 supercompression scheme this loader can't inflate"},
        {"height 0", false, [](std::vector<uint8_t>* f) { PutU32(f, kPixelHeight, 0); }, "the KTX2 file has no size"},
        {"huge", false, [](std::vector<uint8_t>* f) { PutU32(f, kPixelWidth, 0xFFFFFFFFu); }, "the KTX2 file is larger than this loader accepts"},
        {"huge layers", false, [](std::vector<uint8_t>* f) { PutU32(f, kLayerCount, 0xFFFFFFFFu); }, "the KTX2 file is larger than this loader accepts"},
        {"six levels", false, [](std::vector<uint8_t>* f) { PutU32(f, kLevelCount, 6); }, "the KTX2 file has more mip levels than its size allows"},
        {"index cut", false, [](std::vector<uint8_t>* f) { f->resize(80 + 24 * 5 - 1); }, "the KTX2 level index is truncated"},
        {"uncompressed length", false, [](std::vector<uint8_t>* f) { PutU64(f, LevelField(1, 16), 63); }, "a KTX2 mip level has the wrong size"},
        {"two layers", false, [](std::vector<uint8_t>* f) { PutU32(f, kLayerCount, 2); }, "a KTX2 mip level has the wrong size"},
        {"byteLength 0", false, [](std::vector<uint8_t>* f) { PutU64(f, LevelField(2, 8), 0); }, "a KTX2 mip level lies outside the file"},
        {"offset past", false, [](std::vector<uint8_t>* f) { PutU64(f, LevelField(0, 0), f->size() + 1); }, "a KTX2 mip level lies outside the file"},
        {"offset wraps", false, [](std::vector<uint8_t>* f) { PutU64(f, LevelField(4, 0), ~0ull); }, "a KTX2 mip level lies outside the file"},
        {"cut short", false, [](std::vector<uint8_t>* f) { f->pop_back(); }, "a KTX2 mip level lies outside the file"},
        // Plain levels: the stored length must be the level's size even when the uncompressed one is.
        {"stored length", false, [](std::vector<uint8_t>* f) { PutU64(f, LevelField(0, 8), 255); }, "a KTX2 mip level has the wrong size"},
        {"zstd frame damaged", true, [](std::vector<uint8_t>* f) { (*f)[U64(*f, LevelField(0, 0))] ^= 0xFF; },
         "a zstd supercompressed mip level could not be inflated"},
    };
    for (const Case& c : cases) {
        // The reason must not depend on whether the fallback is forced.
        for (bool forced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (forced ? " (CPU fallback)" : ""));
            ForceBlockShapeCpuFallback(forced);
            std::vector<uint8_t> file = c.supercompressed ? packed : plain;
            c.damage(&file);
            // Starts zeroed, so the null check after the load shows that a refusal left no bitmap
            // behind, and there is nothing to free.
            vyr_render_image_s image = {};
            EXPECT_EQ(Reason(Load(9, file, &image)), c.reason);
            EXPECT_EQ(image.bitmap.data, nullptr);
        }
    }
    vyr_render_image_s image = {};
    const vyr_shape_format_info_s info = ShapeFormatUploadInfo(9);
    // The size of 100 is more than the 80-byte header, so a length check alone would let this null
    // pointer through.
    EXPECT_EQ(Reason(vesk__vyr_load_block_shape(nullptr, &info, nullptr, 100, &image)), "it is not a KTX2 file");
    // A luminance BC4 shape is no BC7 file.
    EXPECT_EQ(Reason(Load(7, plain, &image)), "the KTX2 vkFormat does not match its shape format");
}

// A zstd level whose frame inflates to one byte less than its uncompressed length.
TEST_F(BlockShapeLoader, ShortZstdLevelIsNotInflated) {
    std::vector<uint8_t> file = HandMadeFile(145, 4, 4, 0, {std::vector<uint8_t>(15, 3)}, true);
    // 16 bytes is what one 4 x 4 BC7 block needs, so the size check passes and only inflating the
    // frame shows that it holds 15.
    PutU64(&file, LevelField(0, 16), 16);
    vyr_render_image_s image = {};
    EXPECT_EQ(Reason(Load(9, file, &image)), "a zstd supercompressed mip level could not be inflated");
}

// Without a device that samples the format, level 0 of every layer is decoded: a 4-layer 64 x 64
// BC7 shape becomes a 64 x 256 RGBA bitmap, frame 2 in rows 128 to 191.
TEST_F(BlockShapeLoader, CpuFallbackStacksDecodedFrames) {
    for (bool supercompress : {false, true}) {
        SCOPED_TRACE(supercompress ? "zstd" : "plain");
        const std::vector<uint8_t> file = ShapeFile(9, 64, 64, 4, supercompress, shape_test::kStillLife);
        vyr_render_image_s image = {};
        // ASSERT rather than EXPECT, since the checks below read through the bitmap pointer.
        ASSERT_EQ(Reason(Load(9, file, &image)), "(loaded)");
        EXPECT_EQ(image.frames, 4u);
        EXPECT_EQ(image.width, 64u);
        EXPECT_EQ(image.height, 64u);
        EXPECT_EQ(image.levels, 0u);
        EXPECT_EQ(image.format, 37u);
        EXPECT_EQ(image.bitmap.width, 64u);
        EXPECT_EQ(image.bitmap.height, 256u);
        EXPECT_EQ(image.bitmap.channels, 4u);
        EXPECT_EQ(image.bitmap.bytes_per_pixel, 4u);
        // 64 texels of 4 bytes; the rows follow each other without padding.
        EXPECT_EQ(image.bitmap.stride, 256u);
        EXPECT_EQ(image.bitmap.size, 64u * 256 * 4);
        // Gives the level data already inflated, so the same comparison serves the plain and the
        // zstd file.
        ShapeKtx2Info* levels = LoadShapeKtx2Levels(file.data(), file.size());
        ASSERT_NE(levels, nullptr);
        std::vector<uint8_t> frame2(64 * 64 * 4);
        // A 64 x 64 layer is 16 x 16 blocks of 16 bytes, 4096 in all, so layer 2 starts at byte
        // 8192 of level 0.
        DecodeBlockPlane(*ShapeBlockFormatRow(9), levels->decoded_data[0] + 2 * 4096, 64, 64, frame2.data());
        // Frame 2 starts at row 2 * 64 = 128, and each row is 256 bytes long.
        EXPECT_EQ(memcmp(image.bitmap.data + 128 * 256, frame2.data(), frame2.size()), 0);
        free(levels);
        free(image.bitmap.data);
    }
}

// Each block format decodes into its own channel count; a 30 x 30 frame (8 x 8 blocks of which the
// last row and column are cut) keeps exactly 30 x 30 texels.
TEST_F(BlockShapeLoader, CpuFallbackChannelsAndPartialBlocks) {
    ForceBlockShapeCpuFallback(true);
    for (uint32_t format = 6; format <= 9; ++format) {
        SCOPED_TRACE(format);
        const std::vector<uint8_t> file = ShapeFile(format, 30, 30, 1, false, shape_test::kSmoke);
        ShapeKtx2Info info;
        ASSERT_TRUE(ParseShapeKtx2(file.data(), file.size(), &info));
        // 30 texels round up to 8 blocks a side, so format 9 stores 8 * 8 * 16 = 1024 bytes, the
        // same as a 32 x 32 frame would.
        EXPECT_EQ(info.uncompressed_sizes[0], 8u * 8 * ShapeBlockFormatRow(format)->bytes_per_block);
        vyr_render_image_s image = {};
        ASSERT_EQ(Reason(Load(format, file, &image)), "(loaded)");
        const uint32_t channels = ShapeFormatChannels(format);
        EXPECT_EQ(image.bitmap.channels, channels);
        // For format 9 this is 3600 bytes; keeping the cut texels would give 32 * 32 * 4 = 4096.
        EXPECT_EQ(image.bitmap.size, 30u * 30 * channels);
        EXPECT_EQ(image.format, ShapeFormatGpuFormat(format));
        const vesk_swizzle_t swizzle = ShapeFormatSwizzle(format);
        EXPECT_EQ(memcmp(&image.swizzle, &swizzle, sizeof(swizzle)), 0);
        std::vector<uint8_t> expected(30 * 30 * channels);
        // The file is not supercompressed, so the parsed level data can be decoded as it is.
        DecodeBlockPlane(*ShapeBlockFormatRow(format), info.decoded_data[0], 30, 30, expected.data());
        EXPECT_EQ(memcmp(image.bitmap.data, expected.data(), expected.size()), 0);
        free(image.bitmap.data);
    }
}

// Both readers take the same level counts: at most 1 + floor(log2(the longer side)) levels, and 0,
// which stores level 0 alone and leaves the mip chain to the reader. Every file here has a whole,
// valid level for each level it counts, so only the count decides.
TEST_F(BlockShapeLoader, BothReadersTakeTheSameLevelCounts) {
    struct Size {
        uint32_t width, height, most_levels;
    };
    // The longer side decides, whichever it is: 3 x 40 gives 1 + floor(log2(40)) = 6, and 5 x 3
    // gives 1 + 2 = 3.
    const Size sizes[] = {{16, 16, 5}, {64, 16, 7}, {5, 3, 3}, {1, 1, 1}, {3, 40, 6}};
    for (const Size& size : sizes) {
        // The highest count allowed, the first one refused, and 0.
        for (uint32_t count : {size.most_levels, size.most_levels + 1, 0u}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", levelCount " + std::to_string(count));
            std::vector<std::vector<uint8_t>> levels;
            // A count of 0 still needs the bytes of level 0 in the file.
            for (uint32_t level = 0; level < (count ? count : 1); ++level)
                levels.push_back(std::vector<uint8_t>(Ktx2LevelBytes(size.width, size.height, 1, 16, level), (uint8_t)(0x40 + level)));
            std::vector<uint8_t> file = HandMadeFile(145, size.width, size.height, 0, levels, false);
            // The list holds one level when count is 0, so the header field has to be set by hand.
            PutU32(&file, kLevelCount, count);
            const bool taken = count <= size.most_levels;

            ShapeKtx2Info info;
            EXPECT_EQ(ParseShapeKtx2(file.data(), file.size(), &info), taken);
            // A count of 0 is reported as the one level stored, and a refused file as no levels.
            EXPECT_EQ(info.level_count, taken ? (count ? count : 1) : 0u);
            vesk_bitmap_t pixels = {};
            EXPECT_EQ(DecodeShapePixels(file.data(), (int64_t)file.size(), 9, 0, 0, &pixels), taken);
            // Zeroed before the call, so after a refusal that stores nothing this frees null,
            // which does nothing.
            free(pixels.data);
            vyr_render_image_s image = {};
            EXPECT_EQ(Reason(Load(9, file, &image)), taken ? "(loaded)" : "the KTX2 file has more mip levels than its size allows");
            free(image.bitmap.data);
            // Depends on the stored count alone: it is false for the refused count too.
            EXPECT_EQ(Ktx2ReaderMakesMips(file.data(), file.size()), count == 0);
        }
    }
}

} // namespace

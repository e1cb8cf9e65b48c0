// Shape formats and pixel analysis: the format table's answers, the analysis and the format it
// picks for typical images, the conversion of texels and the loss texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shape_files/shape_formats.h"

using namespace vyr_editor;

namespace {

// Four single bytes in r, g, b, a order leave no padding, so a vector of these has the same layout
// as the r8g8b8a8 pixels that Wrap declares. Reordering or widening a field would break the cast
// there.
struct Texel {
    uint8_t r, g, b, a;
};

// An RGBA bitmap wrapping the texels (no ownership).
vesk_bitmap_t Wrap(std::vector<Texel>& texels) {
    // The texels become a single row: three of them give width 3, stride 12 and size 12. The
    // bitmap borrows the vector's storage, so the vector must outlive it and must not grow while
    // it is in use.
    vesk_bitmap_t bitmap = {};
    bitmap.width = (uint32_t)texels.size();
    bitmap.height = 1;
    bitmap.channels = 4;
    bitmap.bytes_per_pixel = 4;
    bitmap.stride = bitmap.width * 4;
    bitmap.size = texels.size() * 4;
    bitmap.format = vesk_format_r8g8b8a8_unorm;
    bitmap.data = (uint8_t*)texels.data();
    bitmap.no_ownership = 1;
    return bitmap;
}

// A std::string can't be built from a null pointer, so null becomes a visible marker. Comparing
// the results then checks the characters rather than the addresses and prints readably on failure.
std::string TextOrNone(const char* text) { return text ? text : "(none)"; }

TEST(ShapeFormats, TableAnswersForEveryFormat) {
    struct Row {
        uint32_t format;
        const char* name;
        bool block;
        // For a block format, gpu holds the same value as its uncompressed base and block_gpu the
        // compressed one: format 9 has 37, like RGBA, and 145. Plain formats have 0 in block_gpu.
        uint32_t base, channels, gpu, block_gpu;
        vesk_swizzle_t swizzle;
    };
    // In these swizzles 3 selects r, 4 selects g, 2 gives a constant one and 0 leaves the channel
    // as it is. So alpha, {2, 2, 2, 3}, is white with its alpha read from r, matching "111r" in
    // the block table.
    const vesk_swizzle_t identity = {0, 0, 0, 0}, la = {3, 3, 3, 4}, lum = {3, 3, 3, 2}, alpha = {2, 2, 2, 3};
    const Row rows[] = {
        {0, "Unknown", false, 0, 4, 37, 0, identity},
        {1, "RGBA", false, 1, 4, 37, 0, identity},
        {2, "Luminance + Alpha", false, 2, 2, 16, 0, la},
        {3, "Luminance", false, 3, 1, 9, 0, lum},
        {4, "Alpha", false, 4, 1, 9, 0, alpha},
        {5, "RGBA (raw)", false, 5, 4, 37, 0, identity},
        {6, "Alpha (BC4)", true, 4, 1, 9, 139, alpha},
        {7, "Luminance (BC4)", true, 3, 1, 9, 139, lum},
        {8, "Luminance + Alpha (BC5)", true, 2, 2, 16, 141, la},
        {9, "RGBA (BC7)", true, 1, 4, 37, 145, identity},
        {12, "Unknown", false, 12, 4, 37, 0, identity},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_STREQ(ShapeFormatName(row.format), row.name);
        // Format 0 counts as known although its name is "Unknown". Past 9, as with 12, the answers
        // fall back to four channels and 37, while the base stays the number passed in.
        EXPECT_EQ(ShapeFormatIsKnown(row.format), row.format <= 9);
        EXPECT_EQ(ShapeFormatIsBlockCompressed(row.format), row.block);
        EXPECT_EQ(ShapeFormatBase(row.format), row.base);
        EXPECT_EQ(ShapeFormatChannels(row.format), row.channels);
        EXPECT_EQ(ShapeFormatGpuFormat(row.format), row.gpu);
        EXPECT_EQ(ShapeFormatBlockGpuFormat(row.format), row.block_gpu);
        EXPECT_EQ(ShapeFormatVulkanBlockFormat(row.format), row.block_gpu);
        const vesk_swizzle_t swizzle = ShapeFormatSwizzle(row.format);
        EXPECT_EQ(swizzle.r, row.swizzle.r);
        EXPECT_EQ(swizzle.g, row.swizzle.g);
        EXPECT_EQ(swizzle.b, row.swizzle.b);
        EXPECT_EQ(swizzle.a, row.swizzle.a);
    }
    EXPECT_FALSE(ShapeFormatIsKnown(10));
}

// Rows are compared by index, so reordering block_formats fails here even if each row is still
// right. A new block format needs an entry in both local arrays, because the loop runs to
// kBlockFormatCount.
TEST(ShapeFormats, BlockRowsInTheirOrder) {
    const uint32_t expected[4][6] = {{6, 139, 8, 1, 131, 0}, {7, 139, 8, 1, 131, 0}, {8, 141, 16, 2, 132, 0}, {9, 145, 16, 4, 134, 0}};
    const char* swizzles[4] = {"111r", "rrr1", "rrrg", nullptr};
    for (uint32_t i = 0; i < kBlockFormatCount; ++i) {
        const BlockFormatInfo& row = block_formats[i];
        EXPECT_EQ(row.shape_format, expected[i][0]);
        EXPECT_EQ(row.vulkan_format, expected[i][1]);
        EXPECT_EQ(row.gpu_format, expected[i][1]);
        EXPECT_EQ(row.bytes_per_block, expected[i][2]);
        EXPECT_EQ(row.channels, expected[i][3]);
        EXPECT_EQ(row.color_model, expected[i][4]);
        EXPECT_EQ(TextOrNone(row.swizzle), TextOrNone(swizzles[i]));
        // Comparing addresses requires the lookup to return the table's own entry, not a copy.
        EXPECT_EQ(ShapeBlockFormatRow(row.shape_format), &row);
    }
    EXPECT_EQ(ShapeBlockFormatRow(5), nullptr);
}

// The expected size is the top level plus a third of it, rounded down, rather than a sum over real
// mip levels. For 64 x 64 RGBA that is 16384 + 5461 = 21845.
TEST(ShapeFormats, GpuMemoryWithMipChain) {
    EXPECT_EQ(ShapeFormatGpuBytes(1, 1, 64, 64), 21845u);
    EXPECT_EQ(ShapeFormatGpuBytes(9, 1, 64, 64), 5461u);
    // Partial blocks count as whole ones: 5 x 5 needs 2 x 2 blocks of 8 bytes, so 32 + 10 = 42.
    EXPECT_EQ(ShapeFormatGpuBytes(6, 1, 5, 5), 42u);
    EXPECT_EQ(ShapeFormatGpuBytes(2, 1, 1, 1), 2u);
    EXPECT_EQ(ShapeFormatGpuBytes(3, 256, 1024, 1024), 268435456u + 268435456u / 3); // 64-bit amounts
}

// The analysis of typical images and the format it picks, plain and block-compressed.
TEST(ShapeFormats, AnalysisPicksTheNarrowestFormat) {
    struct Case {
        const char* name;
        std::vector<Texel> texels;
        bool grey, opaque, white;
        uint32_t lossless, block;
    };
    // White is decided before opaque grey: the empty image has all three flags set and still
    // expects 4. Texels with alpha 0 don't affect grey or white, whatever their colour, but they
    // do clear opaque.
    std::vector<Case> cases = {
        {"no pixels", {}, true, true, true, 4, 6},
        {"opaque colour photo", {{200, 30, 10, 255}, {10, 40, 220, 255}}, false, true, false, 1, 9},
        {"opaque grey", {{10, 10, 10, 255}, {250, 250, 250, 255}}, true, true, false, 3, 7},
        {"alpha-cut white", {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}}, true, false, true, 4, 6},
        {"soft-alpha white", {{255, 255, 255, 10}, {255, 255, 255, 200}}, true, false, true, 4, 6},
        {"soft-alpha grey", {{200, 200, 200, 128}, {255, 255, 255, 255}}, true, false, false, 2, 8},
        {"soft-alpha colour", {{255, 0, 0, 200}}, false, false, false, 1, 9},
        {"hidden colour under alpha 0", {{255, 255, 255, 255}, {255, 0, 0, 0}}, true, false, true, 4, 6},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesk_bitmap_t bitmap = Wrap(c.texels);
        // An empty vector's data() may or may not be null, so null is set explicitly to make this
        // case the same everywhere.
        if (c.texels.empty()) bitmap.data = nullptr;
        const ShapePixelAnalysis analysis = AnalyseShapePixels(&bitmap);
        EXPECT_EQ(analysis.grey, c.grey);
        EXPECT_EQ(analysis.opaque, c.opaque);
        EXPECT_EQ(analysis.white, c.white);
        EXPECT_EQ(NarrowestLosslessShapeFormat(analysis), c.lossless);
        EXPECT_EQ(MinimumChannelShapeFormat(analysis, false), c.lossless);
        EXPECT_EQ(MinimumChannelShapeFormat(analysis, true), c.block);
    }
}

TEST(ShapeFormats, ConversionKeepsWhatTheBaseKeeps) {
    struct Case {
        uint32_t format;
        Texel expected;
    };
    // Red has luminance 54. The alpha formats fold it into the alpha, 54 * 200 / 255 = 42, and
    // turn the colour white. Format 3 drops the alpha to 255, format 2 keeps it, and 1 and 5
    // change nothing.
    const Case cases[] = {{4, {255, 255, 255, 42}}, {6, {255, 255, 255, 42}}, {3, {54, 54, 54, 255}},
                          {2, {54, 54, 54, 200}}, {1, {255, 0, 0, 200}},     {5, {255, 0, 0, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Conversion writes through the bitmap into this vector, so each case needs a fresh texel.
        std::vector<Texel> texels = {{255, 0, 0, 200}};
        vesk_bitmap_t bitmap = Wrap(texels);
        ConvertShapePixels(&bitmap, c.format);
        EXPECT_EQ(texels[0].r, c.expected.r);
        EXPECT_EQ(texels[0].g, c.expected.g);
        EXPECT_EQ(texels[0].b, c.expected.b);
        EXPECT_EQ(texels[0].a, c.expected.a);
    }
    EXPECT_EQ(ShapeLuminance(0, 255, 0), 182);
    EXPECT_EQ(ShapeLuminance(0, 0, 255), 18);
    // The channels alone give 54, 182 and 18, which add up to 254. White must still reach 255, so
    // rounding each channel before adding would fail.
    EXPECT_EQ(ShapeLuminance(255, 255, 255), 255);
    // Black opaque becomes fully transparent white as an alpha shape.
    std::vector<Texel> black = {{0, 0, 0, 255}};
    vesk_bitmap_t bitmap = Wrap(black);
    ConvertShapePixels(&bitmap, 4);
    EXPECT_EQ(black[0].r, 255);
    EXPECT_EQ(black[0].a, 0);
}

TEST(ShapeFormats, LossTexts) {
    const std::string block = "Block compression is lossy: small errors show most at hard edges and wherever the alpha threshold dissolves the shape.";
    // The initialisers are positional, in the order grey, opaque, white. Reordering the struct's
    // fields would silently change what these images mean.
    ShapePixelAnalysis grey_opaque{true, true, false}, colour_soft{false, false, false}, grey_soft{true, false, false},
        colour_opaque{false, true, false}, white{true, false, true};
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(grey_opaque, 7)), block);
    EXPECT_EQ(ShapeConversionLoss(grey_opaque, 3), nullptr);
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(colour_opaque, 3)), "Colour is converted to greyscale.");
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(colour_soft, 3)), "Colour is converted to greyscale and the alpha channel is discarded.");
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(grey_soft, 3)), "The alpha channel is discarded.");
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(grey_soft, 4)), "Colour is discarded and brightness is folded into the alpha channel.");
    // White has luminance 255, so folding it into the alpha leaves the alpha as it was and nothing
    // is lost.
    EXPECT_EQ(ShapeConversionLoss(white, 4), nullptr);
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(colour_soft, 2)), "Colour is converted to greyscale.");
    EXPECT_EQ(ShapeConversionLoss(colour_soft, 1), nullptr);
    // A block format reports its base's loss first, then the block text after a space. Format 9
    // below has a base that keeps everything, so only the block text remains.
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(colour_soft, 8)), "Colour is converted to greyscale. " + block);
    EXPECT_EQ(TextOrNone(ShapeConversionLoss(colour_soft, 9)), block);
    // Only the presence of a note is checked, so its wording can change freely. Both luminance
    // formats need one, and format 6 must return null.
    EXPECT_NE(ShapeFormatUsageNote(7), nullptr);
    EXPECT_NE(ShapeFormatUsageNote(3), nullptr);
    EXPECT_EQ(ShapeFormatUsageNote(6), nullptr);
}

} // namespace

// The pixel-format table: every row of formats (unorm to srgb, 16- and 32-bit, every block family),
// the formats it leaves out (scaled, 64-bit, packed) and numbers past its end, null outputs, and the
// format names against Vulkan's own numbers.

#include <gtest/gtest.h>

#include <vulkan/vulkan_core.h>

#include "resources/pixel_formats.h"
#include "vesk/vesk.h"

namespace {

// A format number and the five values the lookup must write for it. Block formats expect 0 bytes
// per pixel, since a pixel has no whole byte size of its own there, while pixel formats expect a 1
// x 1 block as large as the pixel.
struct FormatCase {
    uint32_t format;
    uint32_t channels, bytes_per_pixel, block_width, block_height, bytes_per_block;
};

// Samples the table by family instead of listing every row. The last group holds formats without a
// row, which must come back as 0 channels, 0 bytes and a 1 x 1 block, so a caller that divides by
// the block size never divides by zero. Numbers past the table, 185 and 0xFFFFFFFF, must give the
// same defaults.
TEST(PixelFormats, TableRows) {
    const FormatCase cases[] = {
        {VK_FORMAT_UNDEFINED, 1, 1, 1, 1, 1},
        {VK_FORMAT_R8_UNORM, 1, 1, 1, 1, 1},
        {VK_FORMAT_R8_SNORM, 1, 1, 1, 1, 1},
        {VK_FORMAT_R8_SRGB, 1, 1, 1, 1, 1},
        {VK_FORMAT_R8G8_UNORM, 2, 2, 1, 1, 2},
        {VK_FORMAT_R8G8_SRGB, 2, 2, 1, 1, 2},
        {VK_FORMAT_R8G8B8_SNORM, 3, 3, 1, 1, 3},
        {VK_FORMAT_R8G8B8_UINT, 3, 3, 1, 1, 3},
        {VK_FORMAT_B8G8R8_SRGB, 3, 3, 1, 1, 3},
        {VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, 4},
        {VK_FORMAT_R8G8B8A8_SRGB, 4, 4, 1, 1, 4},
        {VK_FORMAT_B8G8R8A8_UNORM, 4, 4, 1, 1, 4},
        {VK_FORMAT_B8G8R8A8_SRGB, 4, 4, 1, 1, 4},
        {VK_FORMAT_R16_UINT, 1, 2, 1, 1, 2},
        {VK_FORMAT_R16_SFLOAT, 1, 2, 1, 1, 2},
        {VK_FORMAT_R16G16_SINT, 2, 4, 1, 1, 4},
        {VK_FORMAT_R16G16B16_SFLOAT, 3, 6, 1, 1, 6},
        {VK_FORMAT_R16G16B16A16_SFLOAT, 4, 8, 1, 1, 8},
        {VK_FORMAT_R32_SFLOAT, 1, 4, 1, 1, 4},
        {VK_FORMAT_R32G32_UINT, 2, 8, 1, 1, 8},
        {VK_FORMAT_R32G32B32_SINT, 3, 12, 1, 1, 12},
        {VK_FORMAT_R32G32B32A32_SFLOAT, 4, 16, 1, 1, 16},
        {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 3, 0, 4, 4, 8},
        {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 4, 0, 4, 4, 8},
        {VK_FORMAT_BC2_UNORM_BLOCK, 4, 0, 4, 4, 16},
        {VK_FORMAT_BC3_SRGB_BLOCK, 4, 0, 4, 4, 16},
        {VK_FORMAT_BC4_SNORM_BLOCK, 1, 0, 4, 4, 8},
        {VK_FORMAT_BC5_UNORM_BLOCK, 2, 0, 4, 4, 16},
        {VK_FORMAT_BC6H_UFLOAT_BLOCK, 3, 0, 4, 4, 16},
        {VK_FORMAT_BC7_SRGB_BLOCK, 4, 0, 4, 4, 16},
        {VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, 3, 0, 4, 4, 8},
        {VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, 4, 0, 4, 4, 8},
        {VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK, 4, 0, 4, 4, 16},
        {VK_FORMAT_EAC_R11_SNORM_BLOCK, 1, 0, 4, 4, 8},
        {VK_FORMAT_EAC_R11G11_UNORM_BLOCK, 2, 0, 4, 4, 16},
        {VK_FORMAT_ASTC_4x4_SRGB_BLOCK, 4, 0, 4, 4, 16},
        {VK_FORMAT_ASTC_5x4_UNORM_BLOCK, 4, 0, 5, 4, 16},
        {VK_FORMAT_ASTC_6x5_SRGB_BLOCK, 4, 0, 6, 5, 16},
        {VK_FORMAT_ASTC_8x6_UNORM_BLOCK, 4, 0, 8, 6, 16},
        {VK_FORMAT_ASTC_10x5_SRGB_BLOCK, 4, 0, 10, 5, 16},
        {VK_FORMAT_ASTC_10x10_UNORM_BLOCK, 4, 0, 10, 10, 16},
        {VK_FORMAT_ASTC_12x10_SRGB_BLOCK, 4, 0, 12, 10, 16},
        {VK_FORMAT_ASTC_12x12_SRGB_BLOCK, 4, 0, 12, 12, 16},
        // Left out: keep the defaults.
        {VK_FORMAT_R4G4B4A4_UNORM_PACK16, 0, 0, 1, 1, 0},
        {VK_FORMAT_R8_USCALED, 0, 0, 1, 1, 0},
        {VK_FORMAT_R8_UINT, 0, 0, 1, 1, 0},
        {VK_FORMAT_R8G8_SSCALED, 0, 0, 1, 1, 0},
        {VK_FORMAT_R8G8B8A8_USCALED, 0, 0, 1, 1, 0},
        {VK_FORMAT_A8B8G8R8_UNORM_PACK32, 0, 0, 1, 1, 0},
        {VK_FORMAT_R16_UNORM, 0, 0, 1, 1, 0},
        {VK_FORMAT_R16G16B16A16_UNORM, 0, 0, 1, 1, 0},
        {VK_FORMAT_R64_UINT, 0, 0, 1, 1, 0},
        {VK_FORMAT_D32_SFLOAT, 0, 0, 1, 1, 0},
        {185, 0, 0, 1, 1, 0},
        {VK_FORMAT_G8B8G8R8_422_UNORM, 0, 0, 1, 1, 0},
        {0xFFFFFFFFu, 0, 0, 1, 1, 0},
    };
    for (const FormatCase& c : cases) {
        // No row expects 99, so an output the lookup leaves unwritten fails its check. This
        // matters most for the left-out formats, whose defaults have to be written too.
        uint32_t channels = 99, bytes_per_pixel = 99, block_width = 99, block_height = 99, bytes_per_block = 99;
        // All the outputs are uint32_t pointers, so swapped arguments would still compile. Rows
        // with unequal block sides, such as ASTC 10x5, catch a swap of width and height.
        vesk_GetFormatPixelData(c.format, &channels, &bytes_per_pixel, &block_width, &block_height, &bytes_per_block);
        EXPECT_EQ(channels, c.channels) << "format " << c.format;
        EXPECT_EQ(bytes_per_pixel, c.bytes_per_pixel) << "format " << c.format;
        EXPECT_EQ(block_width, c.block_width) << "format " << c.format;
        EXPECT_EQ(block_height, c.block_height) << "format " << c.format;
        EXPECT_EQ(bytes_per_block, c.bytes_per_block) << "format " << c.format;
    }
}

// Checks rules that hold across the whole table, where TableRows checks exact values for a sample.
// Each format has to fall into one of three kinds, told apart by which byte size is nonzero.
TEST(PixelFormats, EveryFormatIsAPixelOrABlockFormatOrNothing) {
    // Starts at 0, so the undefined format is covered too; its row is a one-byte, one-channel
    // pixel and takes the first branch.
    for (uint32_t format = 0; format < vesk_format_count; format++) {
        const vesk__format_info info = vesk__get_format_info(format);
        if (info.bytes_per_pixel) {
            EXPECT_EQ(info.bytes_per_block, info.bytes_per_pixel) << format;
            // A product of 1 in unsigned numbers that small means both sides are 1.
            EXPECT_EQ(info.block_width * info.block_height, 1u) << format;
            // Channels of a pixel format are equally wide: 12 bytes over 3 channels leaves no
            // remainder. A row with a pixel size must therefore have at least one channel, as the
            // remainder is taken by that count.
            EXPECT_EQ(info.bytes_per_pixel % info.channels, 0u) << format;
        } else if (info.bytes_per_block) {
            // Vulkan's core numbers put the compressed formats after all the plain, depth and
            // stencil ones, with BC1 first, so a block row below it would sit at the wrong index.
            EXPECT_GE(format, (uint32_t)VK_FORMAT_BC1_RGB_UNORM_BLOCK) << format;
            // 4 is the smallest block width among the BC, ETC2, EAC and ASTC families.
            EXPECT_GE(info.block_width, 4u) << format;
        } else {
            // With neither byte size set the format has no row, and a channel count without a size
            // would be a half-filled one.
            EXPECT_EQ(info.channels, 0u) << format;
        }
    }
}

// A caller may ask for just the values it needs. Here the first four outputs are null and the last
// is still written, so a null must be skipped without ending the lookup early.
TEST(PixelFormats, NullOutputsAreSkipped) {
    // Starts at 0 so that the 16 checked below can only come from the lookup.
    uint32_t bytes_per_block = 0;
    vesk_GetFormatPixelData(VK_FORMAT_BC7_UNORM_BLOCK, nullptr, nullptr, nullptr, nullptr, &bytes_per_block);
    EXPECT_EQ(bytes_per_block, 16u);
}

// The format names are Vulkan's numbers.
static_assert(vesk_format_undefined == (uint32_t)VK_FORMAT_UNDEFINED);
// The cast turns the Vulkan side into a plain integer, so numbers are compared and not two enum
// types. A mismatch stops the build before any test runs. This format has no row in the pixel
// table, and the image tests use it to get a level size of 0.
static_assert(vesk_format_r4g4_unorm_pack8 == (uint32_t)VK_FORMAT_R4G4_UNORM_PACK8);
static_assert(vesk_format_r4g4b4a4_unorm_pack16 == (uint32_t)VK_FORMAT_R4G4B4A4_UNORM_PACK16);
static_assert(vesk_format_b4g4r4a4_unorm_pack16 == (uint32_t)VK_FORMAT_B4G4R4A4_UNORM_PACK16);
// This and the next name differ in the order of red and blue alone. Both are 16 bits wide, so a
// swap would not show up in any size, only in these checks.
static_assert(vesk_format_r5g6b5_unorm_pack16 == (uint32_t)VK_FORMAT_R5G6B5_UNORM_PACK16);
static_assert(vesk_format_b5g6r5_unorm_pack16 == (uint32_t)VK_FORMAT_B5G6R5_UNORM_PACK16);
static_assert(vesk_format_r5g5b5a1_unorm_pack16 == (uint32_t)VK_FORMAT_R5G5B5A1_UNORM_PACK16);
static_assert(vesk_format_b5g5r5a1_unorm_pack16 == (uint32_t)VK_FORMAT_B5G5R5A1_UNORM_PACK16);
static_assert(vesk_format_a1r5g5b5_unorm_pack16 == (uint32_t)VK_FORMAT_A1R5G5B5_UNORM_PACK16);
// From here the 8-bit layouts take seven numbers each, in the order unorm, snorm, uscaled,
// sscaled, uint, sint, srgb. R8 runs from 9 to 15 and R8G8 starts at 16, so one missing name would
// shift all that follow.
static_assert(vesk_format_r8_unorm == (uint32_t)VK_FORMAT_R8_UNORM);
static_assert(vesk_format_r8_snorm == (uint32_t)VK_FORMAT_R8_SNORM);
// The scaled variants have names but no pixel data: TableRows expects the defaults for this one.
static_assert(vesk_format_r8_uscaled == (uint32_t)VK_FORMAT_R8_USCALED);
static_assert(vesk_format_r8_sscaled == (uint32_t)VK_FORMAT_R8_SSCALED);
// Named here but without a row in the pixel table, while R8G8B8_UINT has one. A name that matches
// Vulkan says nothing about whether sizes are known for it.
static_assert(vesk_format_r8_uint == (uint32_t)VK_FORMAT_R8_UINT);
static_assert(vesk_format_r8_sint == (uint32_t)VK_FORMAT_R8_SINT);
static_assert(vesk_format_r8_srgb == (uint32_t)VK_FORMAT_R8_SRGB);
static_assert(vesk_format_r8g8_unorm == (uint32_t)VK_FORMAT_R8G8_UNORM);
static_assert(vesk_format_r8g8_snorm == (uint32_t)VK_FORMAT_R8G8_SNORM);
static_assert(vesk_format_r8g8_uscaled == (uint32_t)VK_FORMAT_R8G8_USCALED);
static_assert(vesk_format_r8g8_sscaled == (uint32_t)VK_FORMAT_R8G8_SSCALED);
static_assert(vesk_format_r8g8_uint == (uint32_t)VK_FORMAT_R8G8_UINT);
static_assert(vesk_format_r8g8_sint == (uint32_t)VK_FORMAT_R8G8_SINT);
// Srgb closes each 8-bit layout and has the same size as its unorm partner: 2 channels and 2 bytes
// here.
static_assert(vesk_format_r8g8_srgb == (uint32_t)VK_FORMAT_R8G8_SRGB);
static_assert(vesk_format_r8g8b8_unorm == (uint32_t)VK_FORMAT_R8G8B8_UNORM);
static_assert(vesk_format_r8g8b8_snorm == (uint32_t)VK_FORMAT_R8G8B8_SNORM);
static_assert(vesk_format_r8g8b8_uscaled == (uint32_t)VK_FORMAT_R8G8B8_USCALED);
static_assert(vesk_format_r8g8b8_sscaled == (uint32_t)VK_FORMAT_R8G8B8_SSCALED);
// Has a row of 3 channels and 3 bytes, as TableRows checks.
static_assert(vesk_format_r8g8b8_uint == (uint32_t)VK_FORMAT_R8G8B8_UINT);
static_assert(vesk_format_r8g8b8_sint == (uint32_t)VK_FORMAT_R8G8B8_SINT);
static_assert(vesk_format_r8g8b8_srgb == (uint32_t)VK_FORMAT_R8G8B8_SRGB);
// The blue-first layouts repeat the seven variants with the same sizes as the red-first ones, so
// the pixel table alone cannot tell the two orders apart.
static_assert(vesk_format_b8g8r8_unorm == (uint32_t)VK_FORMAT_B8G8R8_UNORM);
static_assert(vesk_format_b8g8r8_snorm == (uint32_t)VK_FORMAT_B8G8R8_SNORM);
static_assert(vesk_format_b8g8r8_uscaled == (uint32_t)VK_FORMAT_B8G8R8_USCALED);
static_assert(vesk_format_b8g8r8_sscaled == (uint32_t)VK_FORMAT_B8G8R8_SSCALED);
static_assert(vesk_format_b8g8r8_uint == (uint32_t)VK_FORMAT_B8G8R8_UINT);
static_assert(vesk_format_b8g8r8_sint == (uint32_t)VK_FORMAT_B8G8R8_SINT);
static_assert(vesk_format_b8g8r8_srgb == (uint32_t)VK_FORMAT_B8G8R8_SRGB);
// Number 37, the format the image info constructors fill in and the one written as a bare 37 in
// the image tests.
static_assert(vesk_format_r8g8b8a8_unorm == (uint32_t)VK_FORMAT_R8G8B8A8_UNORM);
static_assert(vesk_format_r8g8b8a8_snorm == (uint32_t)VK_FORMAT_R8G8B8A8_SNORM);
static_assert(vesk_format_r8g8b8a8_uscaled == (uint32_t)VK_FORMAT_R8G8B8A8_USCALED);
static_assert(vesk_format_r8g8b8a8_sscaled == (uint32_t)VK_FORMAT_R8G8B8A8_SSCALED);
static_assert(vesk_format_r8g8b8a8_uint == (uint32_t)VK_FORMAT_R8G8B8A8_UINT);
static_assert(vesk_format_r8g8b8a8_sint == (uint32_t)VK_FORMAT_R8G8B8A8_SINT);
static_assert(vesk_format_r8g8b8a8_srgb == (uint32_t)VK_FORMAT_R8G8B8A8_SRGB);
// Number 44, seven after the red-first layout. Mixing the two up would keep every size right and
// swap red and blue on screen.
static_assert(vesk_format_b8g8r8a8_unorm == (uint32_t)VK_FORMAT_B8G8R8A8_UNORM);
static_assert(vesk_format_b8g8r8a8_snorm == (uint32_t)VK_FORMAT_B8G8R8A8_SNORM);
static_assert(vesk_format_b8g8r8a8_uscaled == (uint32_t)VK_FORMAT_B8G8R8A8_USCALED);
static_assert(vesk_format_b8g8r8a8_sscaled == (uint32_t)VK_FORMAT_B8G8R8A8_SSCALED);
static_assert(vesk_format_b8g8r8a8_uint == (uint32_t)VK_FORMAT_B8G8R8A8_UINT);
static_assert(vesk_format_b8g8r8a8_sint == (uint32_t)VK_FORMAT_B8G8R8A8_SINT);
static_assert(vesk_format_b8g8r8a8_srgb == (uint32_t)VK_FORMAT_B8G8R8A8_SRGB);
// Four bytes wide like R8G8B8A8, yet left out of the pixel table, which has no rows for packed
// formats.
static_assert(vesk_format_a8b8g8r8_unorm_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_UNORM_PACK32);
static_assert(vesk_format_a8b8g8r8_snorm_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_SNORM_PACK32);
static_assert(vesk_format_a8b8g8r8_uscaled_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_USCALED_PACK32);
static_assert(vesk_format_a8b8g8r8_sscaled_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_SSCALED_PACK32);
static_assert(vesk_format_a8b8g8r8_uint_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_UINT_PACK32);
static_assert(vesk_format_a8b8g8r8_sint_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_SINT_PACK32);
static_assert(vesk_format_a8b8g8r8_srgb_pack32 == (uint32_t)VK_FORMAT_A8B8G8R8_SRGB_PACK32);
// The 10-bit layouts have six variants, with no srgb, so the step between them is 6 and not 7: 58
// here, 64 for the blue-first one.
static_assert(vesk_format_a2r10g10b10_unorm_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_UNORM_PACK32);
static_assert(vesk_format_a2r10g10b10_snorm_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_SNORM_PACK32);
static_assert(vesk_format_a2r10g10b10_uscaled_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_USCALED_PACK32);
static_assert(vesk_format_a2r10g10b10_sscaled_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_SSCALED_PACK32);
static_assert(vesk_format_a2r10g10b10_uint_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_UINT_PACK32);
static_assert(vesk_format_a2r10g10b10_sint_pack32 == (uint32_t)VK_FORMAT_A2R10G10B10_SINT_PACK32);
// Same bits and variants as the block above with red and blue exchanged, which makes it easy to
// paste one over the other.
static_assert(vesk_format_a2b10g10r10_unorm_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_UNORM_PACK32);
static_assert(vesk_format_a2b10g10r10_snorm_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_SNORM_PACK32);
static_assert(vesk_format_a2b10g10r10_uscaled_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_USCALED_PACK32);
static_assert(vesk_format_a2b10g10r10_sscaled_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_SSCALED_PACK32);
static_assert(vesk_format_a2b10g10r10_uint_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_UINT_PACK32);
static_assert(vesk_format_a2b10g10r10_sint_pack32 == (uint32_t)VK_FORMAT_A2B10G10R10_SINT_PACK32);
// The 16-bit normalized formats have no row in the pixel table, unlike the 16-bit integer and
// float ones. An upload size for this format would come out as 0.
static_assert(vesk_format_r16_unorm == (uint32_t)VK_FORMAT_R16_UNORM);
static_assert(vesk_format_r16_snorm == (uint32_t)VK_FORMAT_R16_SNORM);
static_assert(vesk_format_r16_uscaled == (uint32_t)VK_FORMAT_R16_USCALED);
static_assert(vesk_format_r16_sscaled == (uint32_t)VK_FORMAT_R16_SSCALED);
// Has a row: 1 channel, 2 bytes.
static_assert(vesk_format_r16_uint == (uint32_t)VK_FORMAT_R16_UINT);
static_assert(vesk_format_r16_sint == (uint32_t)VK_FORMAT_R16_SINT);
// Float takes the seventh place that srgb has in the 8-bit layouts, so the 16-bit layouts step by
// 7 again.
static_assert(vesk_format_r16_sfloat == (uint32_t)VK_FORMAT_R16_SFLOAT);
static_assert(vesk_format_r16g16_unorm == (uint32_t)VK_FORMAT_R16G16_UNORM);
static_assert(vesk_format_r16g16_snorm == (uint32_t)VK_FORMAT_R16G16_SNORM);
static_assert(vesk_format_r16g16_uscaled == (uint32_t)VK_FORMAT_R16G16_USCALED);
static_assert(vesk_format_r16g16_sscaled == (uint32_t)VK_FORMAT_R16G16_SSCALED);
static_assert(vesk_format_r16g16_uint == (uint32_t)VK_FORMAT_R16G16_UINT);
static_assert(vesk_format_r16g16_sint == (uint32_t)VK_FORMAT_R16G16_SINT);
static_assert(vesk_format_r16g16_sfloat == (uint32_t)VK_FORMAT_R16G16_SFLOAT);
static_assert(vesk_format_r16g16b16_unorm == (uint32_t)VK_FORMAT_R16G16B16_UNORM);
static_assert(vesk_format_r16g16b16_snorm == (uint32_t)VK_FORMAT_R16G16B16_SNORM);
static_assert(vesk_format_r16g16b16_uscaled == (uint32_t)VK_FORMAT_R16G16B16_USCALED);
static_assert(vesk_format_r16g16b16_sscaled == (uint32_t)VK_FORMAT_R16G16B16_SSCALED);
static_assert(vesk_format_r16g16b16_uint == (uint32_t)VK_FORMAT_R16G16B16_UINT);
static_assert(vesk_format_r16g16b16_sint == (uint32_t)VK_FORMAT_R16G16B16_SINT);
static_assert(vesk_format_r16g16b16_sfloat == (uint32_t)VK_FORMAT_R16G16B16_SFLOAT);
// Left out of the pixel table as well, like R16_UNORM.
static_assert(vesk_format_r16g16b16a16_unorm == (uint32_t)VK_FORMAT_R16G16B16A16_UNORM);
static_assert(vesk_format_r16g16b16a16_snorm == (uint32_t)VK_FORMAT_R16G16B16A16_SNORM);
static_assert(vesk_format_r16g16b16a16_uscaled == (uint32_t)VK_FORMAT_R16G16B16A16_USCALED);
static_assert(vesk_format_r16g16b16a16_sscaled == (uint32_t)VK_FORMAT_R16G16B16A16_SSCALED);
static_assert(vesk_format_r16g16b16a16_uint == (uint32_t)VK_FORMAT_R16G16B16A16_UINT);
static_assert(vesk_format_r16g16b16a16_sint == (uint32_t)VK_FORMAT_R16G16B16A16_SINT);
// Has a row of 4 channels and 8 bytes, so a 2 x 2 level holds 32 bytes.
static_assert(vesk_format_r16g16b16a16_sfloat == (uint32_t)VK_FORMAT_R16G16B16A16_SFLOAT);
// The 32-bit layouts have just uint, sint and float, so each takes three numbers.
static_assert(vesk_format_r32_uint == (uint32_t)VK_FORMAT_R32_UINT);
static_assert(vesk_format_r32_sint == (uint32_t)VK_FORMAT_R32_SINT);
static_assert(vesk_format_r32_sfloat == (uint32_t)VK_FORMAT_R32_SFLOAT);
static_assert(vesk_format_r32g32_uint == (uint32_t)VK_FORMAT_R32G32_UINT);
static_assert(vesk_format_r32g32_sint == (uint32_t)VK_FORMAT_R32G32_SINT);
static_assert(vesk_format_r32g32_sfloat == (uint32_t)VK_FORMAT_R32G32_SFLOAT);
static_assert(vesk_format_r32g32b32_uint == (uint32_t)VK_FORMAT_R32G32B32_UINT);
static_assert(vesk_format_r32g32b32_sint == (uint32_t)VK_FORMAT_R32G32B32_SINT);
// Three channels of 4 bytes make a 12-byte pixel, a size that is not a power of two; code that
// aligns buffer offsets cannot assume one.
static_assert(vesk_format_r32g32b32_sfloat == (uint32_t)VK_FORMAT_R32G32B32_SFLOAT);
static_assert(vesk_format_r32g32b32a32_uint == (uint32_t)VK_FORMAT_R32G32B32A32_UINT);
static_assert(vesk_format_r32g32b32a32_sint == (uint32_t)VK_FORMAT_R32G32B32A32_SINT);
// At 16 bytes, one pixel is as large as a whole BC7 or ASTC block.
static_assert(vesk_format_r32g32b32a32_sfloat == (uint32_t)VK_FORMAT_R32G32B32A32_SFLOAT);
// The 64-bit formats are named for completeness of the numbering; TableRows expects the defaults
// for R64_UINT.
static_assert(vesk_format_r64_uint == (uint32_t)VK_FORMAT_R64_UINT);
static_assert(vesk_format_r64_sint == (uint32_t)VK_FORMAT_R64_SINT);
static_assert(vesk_format_r64_sfloat == (uint32_t)VK_FORMAT_R64_SFLOAT);
static_assert(vesk_format_r64g64_uint == (uint32_t)VK_FORMAT_R64G64_UINT);
static_assert(vesk_format_r64g64_sint == (uint32_t)VK_FORMAT_R64G64_SINT);
static_assert(vesk_format_r64g64_sfloat == (uint32_t)VK_FORMAT_R64G64_SFLOAT);
static_assert(vesk_format_r64g64b64_uint == (uint32_t)VK_FORMAT_R64G64B64_UINT);
static_assert(vesk_format_r64g64b64_sint == (uint32_t)VK_FORMAT_R64G64B64_SINT);
static_assert(vesk_format_r64g64b64_sfloat == (uint32_t)VK_FORMAT_R64G64B64_SFLOAT);
static_assert(vesk_format_r64g64b64a64_uint == (uint32_t)VK_FORMAT_R64G64B64A64_UINT);
static_assert(vesk_format_r64g64b64a64_sint == (uint32_t)VK_FORMAT_R64G64B64A64_SINT);
static_assert(vesk_format_r64g64b64a64_sfloat == (uint32_t)VK_FORMAT_R64G64B64A64_SFLOAT);
// The two packed float formats have no variants, and each takes a single number.
static_assert(vesk_format_b10g11r11_ufloat_pack32 == (uint32_t)VK_FORMAT_B10G11R11_UFLOAT_PACK32);
static_assert(vesk_format_e5b9g9r9_ufloat_pack32 == (uint32_t)VK_FORMAT_E5B9G9R9_UFLOAT_PACK32);
// Depth and stencil formats begin here. Their names matter to image creation, which picks the
// aspects from the format number.
static_assert(vesk_format_d16_unorm == (uint32_t)VK_FORMAT_D16_UNORM);
// The X8 bits are unused, so this counts as depth alone: the image tests expect aspect 2 for both
// the image and its barriers.
static_assert(vesk_format_x8_d24_unorm_pack32 == (uint32_t)VK_FORMAT_X8_D24_UNORM_PACK32);
// Depth formats get no pixel data either; TableRows expects the defaults here.
static_assert(vesk_format_d32_sfloat == (uint32_t)VK_FORMAT_D32_SFLOAT);
// Stencil alone, aspect 4. It sits between the depth-only and the combined formats, so a range
// check for depth has to step around it.
static_assert(vesk_format_s8_uint == (uint32_t)VK_FORMAT_S8_UINT);
static_assert(vesk_format_d16_unorm_s8_uint == (uint32_t)VK_FORMAT_D16_UNORM_S8_UINT);
// Combined formats need care: the settled aspect is depth alone (2), while a barrier covers depth
// and stencil (6).
static_assert(vesk_format_d24_unorm_s8_uint == (uint32_t)VK_FORMAT_D24_UNORM_S8_UINT);
static_assert(vesk_format_d32_sfloat_s8_uint == (uint32_t)VK_FORMAT_D32_SFLOAT_S8_UINT);
// Number 131, the first block format and the lower bound that the whole-table test above relies
// on.
static_assert(vesk_format_bc1_rgb_unorm_block == (uint32_t)VK_FORMAT_BC1_RGB_UNORM_BLOCK);
static_assert(vesk_format_bc1_rgb_srgb_block == (uint32_t)VK_FORMAT_BC1_RGB_SRGB_BLOCK);
// Same 8-byte block as the RGB variant; the table differs in the channel count, 4 here and 3
// there.
static_assert(vesk_format_bc1_rgba_unorm_block == (uint32_t)VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
static_assert(vesk_format_bc1_rgba_srgb_block == (uint32_t)VK_FORMAT_BC1_RGBA_SRGB_BLOCK);
// BC2 and BC3 double the block to 16 bytes, so treating them as BC1 would halve the upload size.
static_assert(vesk_format_bc2_unorm_block == (uint32_t)VK_FORMAT_BC2_UNORM_BLOCK);
static_assert(vesk_format_bc2_srgb_block == (uint32_t)VK_FORMAT_BC2_SRGB_BLOCK);
static_assert(vesk_format_bc3_unorm_block == (uint32_t)VK_FORMAT_BC3_UNORM_BLOCK);
static_assert(vesk_format_bc3_srgb_block == (uint32_t)VK_FORMAT_BC3_SRGB_BLOCK);
// One channel in 8 bytes; BC5 stores two channels in 16. This pair is unorm and snorm, not unorm
// and srgb.
static_assert(vesk_format_bc4_unorm_block == (uint32_t)VK_FORMAT_BC4_UNORM_BLOCK);
static_assert(vesk_format_bc4_snorm_block == (uint32_t)VK_FORMAT_BC4_SNORM_BLOCK);
static_assert(vesk_format_bc5_unorm_block == (uint32_t)VK_FORMAT_BC5_UNORM_BLOCK);
static_assert(vesk_format_bc5_snorm_block == (uint32_t)VK_FORMAT_BC5_SNORM_BLOCK);
// The pair is unsigned and signed float, with 3 channels and no alpha.
static_assert(vesk_format_bc6h_ufloat_block == (uint32_t)VK_FORMAT_BC6H_UFLOAT_BLOCK);
static_assert(vesk_format_bc6h_sfloat_block == (uint32_t)VK_FORMAT_BC6H_SFLOAT_BLOCK);
// The image tests use this one: 8 x 8 pixels are 2 x 2 blocks of 16 bytes, so 64.
static_assert(vesk_format_bc7_unorm_block == (uint32_t)VK_FORMAT_BC7_UNORM_BLOCK);
static_assert(vesk_format_bc7_srgb_block == (uint32_t)VK_FORMAT_BC7_SRGB_BLOCK);
// ETC2 without alpha packs 4 x 4 pixels into 8 bytes, the same as BC1.
static_assert(vesk_format_etc2_r8g8b8_unorm_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK);
static_assert(vesk_format_etc2_r8g8b8_srgb_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK);
// One-bit alpha raises the channel count to 4 but leaves the block at 8 bytes.
static_assert(vesk_format_etc2_r8g8b8a1_unorm_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK);
static_assert(vesk_format_etc2_r8g8b8a1_srgb_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK);
// Full alpha doubles the block to 16 bytes.
static_assert(vesk_format_etc2_r8g8b8a8_unorm_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK);
static_assert(vesk_format_etc2_r8g8b8a8_srgb_block == (uint32_t)VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK);
// EAC follows the BC4 and BC5 pattern: 8 bytes for one channel, 16 for two.
static_assert(vesk_format_eac_r11_unorm_block == (uint32_t)VK_FORMAT_EAC_R11_UNORM_BLOCK);
static_assert(vesk_format_eac_r11_snorm_block == (uint32_t)VK_FORMAT_EAC_R11_SNORM_BLOCK);
static_assert(vesk_format_eac_r11g11_unorm_block == (uint32_t)VK_FORMAT_EAC_R11G11_UNORM_BLOCK);
static_assert(vesk_format_eac_r11g11_snorm_block == (uint32_t)VK_FORMAT_EAC_R11G11_SNORM_BLOCK);
// ASTC blocks are 16 bytes whatever their footprint, so the pixel area sets the rate: 4x4 gives 8
// bits per pixel and 12x12 under 1.
static_assert(vesk_format_astc_4x4_unorm_block == (uint32_t)VK_FORMAT_ASTC_4x4_UNORM_BLOCK);
static_assert(vesk_format_astc_4x4_srgb_block == (uint32_t)VK_FORMAT_ASTC_4x4_SRGB_BLOCK);
// The first footprint with unequal sides. The name gives width before height, and so does the
// table: 5 wide, 4 high.
static_assert(vesk_format_astc_5x4_unorm_block == (uint32_t)VK_FORMAT_ASTC_5x4_UNORM_BLOCK);
static_assert(vesk_format_astc_5x4_srgb_block == (uint32_t)VK_FORMAT_ASTC_5x4_SRGB_BLOCK);
static_assert(vesk_format_astc_5x5_unorm_block == (uint32_t)VK_FORMAT_ASTC_5x5_UNORM_BLOCK);
static_assert(vesk_format_astc_5x5_srgb_block == (uint32_t)VK_FORMAT_ASTC_5x5_SRGB_BLOCK);
static_assert(vesk_format_astc_6x5_unorm_block == (uint32_t)VK_FORMAT_ASTC_6x5_UNORM_BLOCK);
static_assert(vesk_format_astc_6x5_srgb_block == (uint32_t)VK_FORMAT_ASTC_6x5_SRGB_BLOCK);
static_assert(vesk_format_astc_6x6_unorm_block == (uint32_t)VK_FORMAT_ASTC_6x6_UNORM_BLOCK);
static_assert(vesk_format_astc_6x6_srgb_block == (uint32_t)VK_FORMAT_ASTC_6x6_SRGB_BLOCK);
// The footprints grow by width first and then by height, each as a unorm and srgb pair, so srgb is
// always one number above its unorm partner.
static_assert(vesk_format_astc_8x5_unorm_block == (uint32_t)VK_FORMAT_ASTC_8x5_UNORM_BLOCK);
static_assert(vesk_format_astc_8x5_srgb_block == (uint32_t)VK_FORMAT_ASTC_8x5_SRGB_BLOCK);
static_assert(vesk_format_astc_8x6_unorm_block == (uint32_t)VK_FORMAT_ASTC_8x6_UNORM_BLOCK);
static_assert(vesk_format_astc_8x6_srgb_block == (uint32_t)VK_FORMAT_ASTC_8x6_SRGB_BLOCK);
static_assert(vesk_format_astc_8x8_unorm_block == (uint32_t)VK_FORMAT_ASTC_8x8_UNORM_BLOCK);
static_assert(vesk_format_astc_8x8_srgb_block == (uint32_t)VK_FORMAT_ASTC_8x8_SRGB_BLOCK);
// With blocks 10 wide and 5 high, a 16 x 16 image needs 2 x 4 blocks, or 128 bytes; swapped sides
// would give the same total here but not for other shapes.
static_assert(vesk_format_astc_10x5_unorm_block == (uint32_t)VK_FORMAT_ASTC_10x5_UNORM_BLOCK);
static_assert(vesk_format_astc_10x5_srgb_block == (uint32_t)VK_FORMAT_ASTC_10x5_SRGB_BLOCK);
static_assert(vesk_format_astc_10x6_unorm_block == (uint32_t)VK_FORMAT_ASTC_10x6_UNORM_BLOCK);
static_assert(vesk_format_astc_10x6_srgb_block == (uint32_t)VK_FORMAT_ASTC_10x6_SRGB_BLOCK);
static_assert(vesk_format_astc_10x8_unorm_block == (uint32_t)VK_FORMAT_ASTC_10x8_UNORM_BLOCK);
static_assert(vesk_format_astc_10x8_srgb_block == (uint32_t)VK_FORMAT_ASTC_10x8_SRGB_BLOCK);
static_assert(vesk_format_astc_10x10_unorm_block == (uint32_t)VK_FORMAT_ASTC_10x10_UNORM_BLOCK);
static_assert(vesk_format_astc_10x10_srgb_block == (uint32_t)VK_FORMAT_ASTC_10x10_SRGB_BLOCK);
static_assert(vesk_format_astc_12x10_unorm_block == (uint32_t)VK_FORMAT_ASTC_12x10_UNORM_BLOCK);
static_assert(vesk_format_astc_12x10_srgb_block == (uint32_t)VK_FORMAT_ASTC_12x10_SRGB_BLOCK);
static_assert(vesk_format_astc_12x12_unorm_block == (uint32_t)VK_FORMAT_ASTC_12x12_UNORM_BLOCK);
// Number 184, the last in Vulkan's first unbroken run. Later formats have numbers far above it,
// which is why TableRows uses 185 as the first number past the end.
static_assert(vesk_format_astc_12x12_srgb_block == (uint32_t)VK_FORMAT_ASTC_12x12_SRGB_BLOCK);

} // namespace

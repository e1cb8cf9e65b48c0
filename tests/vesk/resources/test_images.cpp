// What image creation settles from a description, without a GPU: mip counts, layer counts, aspects,
// view types of whole-image views, and the bytes a level holds (upload and read-back sizes).

#include <gtest/gtest.h>

#include "resources/images.h"
#include "vesk/vesk.h"

namespace {

// One row of the settle test. Rows are filled by position, so the field order here must match the
// table, and a new field needs a value in every row.
struct settle_case {
    const char* name;
    // The inputs as a caller would give them, with 0 allowed for mips and layers. Format 37 in the
    // rows is vesk_format_r8g8b8a8_unorm.
    uint32_t width, height, depth, mip_levels, layer_count, format, flags;
    // The two aspects are kept apart because they can differ: D24 S8 settles to 2 (depth) for the
    // image but needs 6 (depth 2 plus stencil 4) in a barrier.
    uint32_t want_mips, want_layers, want_aspect, want_barrier_aspect, want_view_type;
};

// A full chain halves the longer side until it reaches 1: 300 gives 300, 150, 75, 37, 18, 9, 4, 2,
// 1, so 9 levels. With the mipmap flag, a count of 0 or 1 asks for that chain and 5 is kept;
// without the flag, 0 becomes 1.
TEST(ImageInfo, CreationSettlesCountsAspectsAndViewTypes) {
    const uint32_t gen = vesk_image_flag_generate_mipmaps;
    const settle_case cases[] = {
        {"zero mips and layers", 16, 16, 1, 0, 0, 37, 0, 1, 1, 1, 1, vesk_view_type_2d},
        {"full chain of 1024 x 512", 1024, 512, 1, 1, 1, 37, gen, 11, 1, 1, 1, vesk_view_type_2d},
        {"full chain asked with 0", 256, 256, 1, 0, 1, 37, gen, 9, 1, 1, 1, vesk_view_type_2d},
        {"300 x 200", 300, 200, 1, 1, 1, 37, gen, 9, 1, 1, 1, vesk_view_type_2d},
        {"explicit 5 kept", 1024, 1024, 1, 5, 1, 37, gen, 5, 1, 1, 1, vesk_view_type_2d},
        {"1 x 1 chain", 1, 1, 1, 1, 1, 37, gen, 1, 1, 1, 1, vesk_view_type_2d},
        {"cube", 8, 8, 1, 1, 6, 37, vesk_image_flag_cubemap, 1, 6, 1, 1, vesk_view_type_cube},
        {"cube array", 8, 8, 1, 1, 12, 37, vesk_image_flag_cubemap, 1, 12, 1, 1, vesk_view_type_cube_array},
        {"one layer with array view", 8, 8, 1, 1, 1, 37, vesk_image_flag_array_view, 1, 1, 1, 1, vesk_view_type_2d_array},
        {"layers", 8, 8, 1, 1, 4, 37, 0, 1, 4, 1, 1, vesk_view_type_2d_array},
        {"volume whatever the flags", 8, 8, 4, 1, 1, 37, vesk_image_flag_cubemap | vesk_image_flag_array_view, 1, 1, 1, 1,
         vesk_view_type_3d},
        {"S8", 8, 8, 1, 1, 1, vesk_format_s8_uint, 0, 1, 1, 4, 4, vesk_view_type_2d},
        {"D24 S8", 8, 8, 1, 1, 1, vesk_format_d24_unorm_s8_uint, 0, 1, 1, 2, 6, vesk_view_type_2d},
        {"D32", 8, 8, 1, 1, 1, vesk_format_d32_sfloat, 0, 1, 1, 2, 2, vesk_view_type_2d},
        {"X8 D24", 8, 8, 1, 1, 1, vesk_format_x8_d24_unorm_pack32, 0, 1, 1, 2, 2, vesk_view_type_2d},
        {"BC7", 8, 8, 1, 1, 1, vesk_format_bc7_unorm_block, 0, 1, 1, 1, 1, vesk_view_type_2d},
    };
    for (const settle_case& c : cases) {
        vesk_image_info_t info = vesk_CreateImageInfo3D(c.width, c.height, c.depth);
        info.mip_levels = c.mip_levels;
        info.layer_count = c.layer_count;
        info.format = c.format;
        // Set on every input, so the last check of the loop proves that settling clears it.
        info.flags = c.flags | vesk_image_flag_dedicated_memory; // never taken from the caller
        vesk_image_info_t settled = vesk__settle_image_info(&info);
        EXPECT_EQ(settled.mip_levels, c.want_mips) << c.name;
        EXPECT_EQ(settled.layer_count, c.want_layers) << c.name;
        EXPECT_EQ(settled.aspect_flags, c.want_aspect) << c.name;
        EXPECT_EQ(vesk__format_barrier_aspect(c.format), c.want_barrier_aspect) << c.name;
        // Depth is decided first: the volume row sets both the cube and array flags and still has
        // to give a 3D view.
        EXPECT_EQ(vesk__whole_image_view_type(&settled), c.want_view_type) << c.name;
        EXPECT_EQ(settled.flags & vesk_image_flag_dedicated_memory, 0u) << c.name;
    }
}

TEST(ImageInfo, DefaultsOfTheInfoConstructors) {
    vesk_image_info_t info = vesk_CreateImageInfo(3, 2);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.mip_levels, 1u);
    EXPECT_EQ(info.layer_count, 1u);
    EXPECT_EQ(info.format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(info.sample_count, 1u);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(vesk_CreateImageInfo3D(3, 2, 7).depth, 7u);
    vesk_swizzle_t alpha = vesk_SwizzleAlphaOnly();
    vesk_swizzle_t luminance = vesk_SwizzleLuminanceAlpha();
    // Packs the four components into one number, one byte each with r on top, so a single
    // comparison covers them all.
    EXPECT_EQ((alpha.r << 24) | (alpha.g << 16) | (alpha.b << 8) | alpha.a, 0x02020203u);
    EXPECT_EQ((luminance.r << 24) | (luminance.g << 16) | (luminance.b << 8) | luminance.a, 0x03030304u);
}

// Sizes round up to whole blocks: 5 x 5 in BC1 takes 2 x 2 blocks of 8 bytes, so 32.
TEST(ImageInfo, LevelSizesCountWholeBlocks) {
    struct {
        uint32_t width, height, format;
        uint64_t bytes;
    } cases[] = {
        {4, 4, vesk_format_bc1_rgb_unorm_block, 8},  {5, 5, vesk_format_bc1_rgb_unorm_block, 32},
        {3, 2, vesk_format_r8g8b8a8_unorm, 24},      {7, 5, vesk_format_r8_unorm, 35},
        {8, 8, vesk_format_bc7_unorm_block, 64},     {1, 1, vesk_format_r4g4_unorm_pack8, 0}, // not in the table
    };
    for (const auto& c : cases) {
        vesk_image_info_t info = vesk_CreateImageInfo(c.width, c.height);
        info.format = c.format;
        EXPECT_EQ(vesk__image_level_size(&info), c.bytes) << c.width << "x" << c.height << " format " << c.format;
    }
    // 2 x 2 x 3 pixels of 4 bytes make 48.
    vesk_image_info_t volume = vesk_CreateImageInfo3D(2, 2, 3);
    EXPECT_EQ(vesk__image_level_size(&volume), 48u) << "every depth slice";
    // 65536 x 65536 pixels of 4 bytes come to 16 GiB, and the size is reported as 0, as for a
    // format without a table row.
    vesk_image_info_t huge = vesk_CreateImageInfo(65536, 65536);
    EXPECT_EQ(vesk__image_level_size(&huge), 0u) << "past 4 GiB";
}

} // namespace

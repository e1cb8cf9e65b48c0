// The KTX 1 reader: header checks, the GL to Vulkan format table, the level layout and the level reads.
//
// Index:
//   [SECTION] Format table
//   [SECTION] Context
//   [SECTION] Header and layout
//   [SECTION] Level data

#include "assets/ktx1_reader.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "resources/pixel_formats.h"
#include "vesk/vesk.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Format table
//-------------------------------------------------------------------------------------------------

namespace {

// Uncompressed rows come first, ordered so that the first row of a pixel format and type is the
// plain one (unorm before srgb, normalised before scaled): a file with an unsized internal format
// matches by format and type alone and takes that first row. Compressed rows are matched by their
// internal format alone.
constexpr vesk__ktx1_gl_format_row kGlFormats[] = {
    // Packed 16-bit formats
    {vesk__gl_rgba4, vesk__gl_rgba, vesk__gl_unsigned_short_4_4_4_4, vesk_format_r4g4b4a4_unorm_pack16},
    {vesk__gl_rgba4, vesk__gl_bgra, vesk__gl_unsigned_short_4_4_4_4, vesk_format_b4g4r4a4_unorm_pack16},
    {vesk__gl_rgb565, vesk__gl_rgb, vesk__gl_unsigned_short_5_6_5, vesk_format_r5g6b5_unorm_pack16},
    {vesk__gl_rgb565, vesk__gl_rgb, vesk__gl_unsigned_short_5_6_5_rev, vesk_format_b5g6r5_unorm_pack16},
    {vesk__gl_rgb5_a1, vesk__gl_rgba, vesk__gl_unsigned_short_5_5_5_1, vesk_format_r5g5b5a1_unorm_pack16},
    {vesk__gl_rgb5_a1, vesk__gl_bgra, vesk__gl_unsigned_short_5_5_5_1, vesk_format_b5g5r5a1_unorm_pack16},
    {vesk__gl_rgb5_a1, vesk__gl_bgra, vesk__gl_unsigned_short_1_5_5_5_rev, vesk_format_a1r5g5b5_unorm_pack16},

    // 8-bit channels
    {vesk__gl_r8, vesk__gl_red, vesk__gl_unsigned_byte, vesk_format_r8_unorm},
    {vesk__gl_r8_snorm, vesk__gl_red, vesk__gl_byte, vesk_format_r8_snorm},
    {vesk__gl_r8ui, vesk__gl_red_integer, vesk__gl_unsigned_byte, vesk_format_r8_uint},
    {vesk__gl_r8i, vesk__gl_red_integer, vesk__gl_byte, vesk_format_r8_sint},
    {vesk__gl_sr8, vesk__gl_red, vesk__gl_unsigned_byte, vesk_format_r8_srgb},
    {vesk__gl_rg8, vesk__gl_rg, vesk__gl_unsigned_byte, vesk_format_r8g8_unorm},
    {vesk__gl_rg8_snorm, vesk__gl_rg, vesk__gl_byte, vesk_format_r8g8_snorm},
    {vesk__gl_rg8ui, vesk__gl_rg_integer, vesk__gl_unsigned_byte, vesk_format_r8g8_uint},
    {vesk__gl_rg8i, vesk__gl_rg_integer, vesk__gl_byte, vesk_format_r8g8_sint},
    {vesk__gl_srg8, vesk__gl_rg, vesk__gl_unsigned_byte, vesk_format_r8g8_srgb},
    {vesk__gl_rgb8, vesk__gl_rgb, vesk__gl_unsigned_byte, vesk_format_r8g8b8_unorm},
    {vesk__gl_rgb8_snorm, vesk__gl_rgb, vesk__gl_byte, vesk_format_r8g8b8_snorm},
    {vesk__gl_rgb8ui, vesk__gl_rgb_integer, vesk__gl_unsigned_byte, vesk_format_r8g8b8_uint},
    {vesk__gl_rgb8i, vesk__gl_rgb_integer, vesk__gl_byte, vesk_format_r8g8b8_sint},
    {vesk__gl_srgb8, vesk__gl_rgb, vesk__gl_unsigned_byte, vesk_format_r8g8b8_srgb},
    {vesk__gl_rgb8, vesk__gl_bgr, vesk__gl_unsigned_byte, vesk_format_b8g8r8_unorm},
    {vesk__gl_rgb8_snorm, vesk__gl_bgr, vesk__gl_byte, vesk_format_b8g8r8_snorm},
    {vesk__gl_rgb8ui, vesk__gl_bgr_integer, vesk__gl_unsigned_byte, vesk_format_b8g8r8_uint},
    {vesk__gl_rgb8i, vesk__gl_bgr_integer, vesk__gl_byte, vesk_format_b8g8r8_sint},
    {vesk__gl_srgb8, vesk__gl_bgr, vesk__gl_unsigned_byte, vesk_format_b8g8r8_srgb},
    {vesk__gl_rgba8, vesk__gl_rgba, vesk__gl_unsigned_byte, vesk_format_r8g8b8a8_unorm},
    {vesk__gl_rgba8_snorm, vesk__gl_rgba, vesk__gl_byte, vesk_format_r8g8b8a8_snorm},
    {vesk__gl_rgba8ui, vesk__gl_rgba_integer, vesk__gl_unsigned_byte, vesk_format_r8g8b8a8_uint},
    {vesk__gl_rgba8i, vesk__gl_rgba_integer, vesk__gl_byte, vesk_format_r8g8b8a8_sint},
    {vesk__gl_srgb8_alpha8, vesk__gl_rgba, vesk__gl_unsigned_byte, vesk_format_r8g8b8a8_srgb},
    {vesk__gl_rgba8, vesk__gl_bgra, vesk__gl_unsigned_byte, vesk_format_b8g8r8a8_unorm},
    {vesk__gl_rgba8_snorm, vesk__gl_bgra, vesk__gl_byte, vesk_format_b8g8r8a8_snorm},
    {vesk__gl_rgba8ui, vesk__gl_bgra_integer, vesk__gl_unsigned_byte, vesk_format_b8g8r8a8_uint},
    {vesk__gl_rgba8i, vesk__gl_bgra_integer, vesk__gl_byte, vesk_format_b8g8r8a8_sint},
    {vesk__gl_srgb8_alpha8, vesk__gl_bgra, vesk__gl_unsigned_byte, vesk_format_b8g8r8a8_srgb},
    {vesk__gl_rgba8, vesk__gl_rgba, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_unorm_pack32},
    {vesk__gl_rgba8_snorm, vesk__gl_rgba, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_snorm_pack32},
    {vesk__gl_rgba8ui, vesk__gl_rgba_integer, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_uint_pack32},
    {vesk__gl_rgba8i, vesk__gl_rgba_integer, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_sint_pack32},
    {vesk__gl_srgb8_alpha8, vesk__gl_rgba, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_srgb_pack32},

    // Packed 10-bit channels
    {vesk__gl_rgb10_a2, vesk__gl_bgra, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2r10g10b10_unorm_pack32},
    {vesk__gl_rgb10_a2ui, vesk__gl_bgra_integer, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2r10g10b10_uint_pack32},
    {vesk__gl_rgb10_a2, vesk__gl_rgba, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2b10g10r10_unorm_pack32},
    {vesk__gl_rgb10_a2ui, vesk__gl_rgba_integer, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2b10g10r10_uint_pack32},

    // 16-bit channels
    {vesk__gl_r16, vesk__gl_red, vesk__gl_unsigned_short, vesk_format_r16_unorm},
    {vesk__gl_r16_snorm, vesk__gl_red, vesk__gl_short, vesk_format_r16_snorm},
    {vesk__gl_r16ui, vesk__gl_red_integer, vesk__gl_unsigned_short, vesk_format_r16_uint},
    {vesk__gl_r16i, vesk__gl_red_integer, vesk__gl_short, vesk_format_r16_sint},
    {vesk__gl_r16f, vesk__gl_red, vesk__gl_half_float, vesk_format_r16_sfloat},
    {vesk__gl_rg16, vesk__gl_rg, vesk__gl_unsigned_short, vesk_format_r16g16_unorm},
    {vesk__gl_rg16_snorm, vesk__gl_rg, vesk__gl_short, vesk_format_r16g16_snorm},
    {vesk__gl_rg16ui, vesk__gl_rg_integer, vesk__gl_unsigned_short, vesk_format_r16g16_uint},
    {vesk__gl_rg16i, vesk__gl_rg_integer, vesk__gl_short, vesk_format_r16g16_sint},
    {vesk__gl_rg16f, vesk__gl_rg, vesk__gl_half_float, vesk_format_r16g16_sfloat},
    {vesk__gl_rgb16, vesk__gl_rgb, vesk__gl_unsigned_short, vesk_format_r16g16b16_unorm},
    {vesk__gl_rgb16_snorm, vesk__gl_rgb, vesk__gl_short, vesk_format_r16g16b16_snorm},
    {vesk__gl_rgb16ui, vesk__gl_rgb_integer, vesk__gl_unsigned_short, vesk_format_r16g16b16_uint},
    {vesk__gl_rgb16i, vesk__gl_rgb_integer, vesk__gl_short, vesk_format_r16g16b16_sint},
    {vesk__gl_rgb16f, vesk__gl_rgb, vesk__gl_half_float, vesk_format_r16g16b16_sfloat},
    {vesk__gl_rgba16, vesk__gl_rgba, vesk__gl_unsigned_short, vesk_format_r16g16b16a16_unorm},
    {vesk__gl_rgba16_snorm, vesk__gl_rgba, vesk__gl_short, vesk_format_r16g16b16a16_snorm},
    {vesk__gl_rgba16ui, vesk__gl_rgba_integer, vesk__gl_unsigned_short, vesk_format_r16g16b16a16_uint},
    {vesk__gl_rgba16i, vesk__gl_rgba_integer, vesk__gl_short, vesk_format_r16g16b16a16_sint},
    {vesk__gl_rgba16f, vesk__gl_rgba, vesk__gl_half_float, vesk_format_r16g16b16a16_sfloat},

    // 32-bit channels
    {vesk__gl_r32ui, vesk__gl_red_integer, vesk__gl_unsigned_int, vesk_format_r32_uint},
    {vesk__gl_r32i, vesk__gl_red_integer, vesk__gl_int, vesk_format_r32_sint},
    {vesk__gl_r32f, vesk__gl_red, vesk__gl_float, vesk_format_r32_sfloat},
    {vesk__gl_rg32ui, vesk__gl_rg_integer, vesk__gl_unsigned_int, vesk_format_r32g32_uint},
    {vesk__gl_rg32i, vesk__gl_rg_integer, vesk__gl_int, vesk_format_r32g32_sint},
    {vesk__gl_rg32f, vesk__gl_rg, vesk__gl_float, vesk_format_r32g32_sfloat},
    {vesk__gl_rgb32ui, vesk__gl_rgb_integer, vesk__gl_unsigned_int, vesk_format_r32g32b32_uint},
    {vesk__gl_rgb32i, vesk__gl_rgb_integer, vesk__gl_int, vesk_format_r32g32b32_sint},
    {vesk__gl_rgb32f, vesk__gl_rgb, vesk__gl_float, vesk_format_r32g32b32_sfloat},
    {vesk__gl_rgba32ui, vesk__gl_rgba_integer, vesk__gl_unsigned_int, vesk_format_r32g32b32a32_uint},
    {vesk__gl_rgba32i, vesk__gl_rgba_integer, vesk__gl_int, vesk_format_r32g32b32a32_sint},
    {vesk__gl_rgba32f, vesk__gl_rgba, vesk__gl_float, vesk_format_r32g32b32a32_sfloat},

    // Packed floats, depth and stencil
    {vesk__gl_r11f_g11f_b10f, vesk__gl_rgb, vesk__gl_unsigned_int_10f_11f_11f_rev, vesk_format_b10g11r11_ufloat_pack32},
    {vesk__gl_rgb9_e5, vesk__gl_rgb, vesk__gl_unsigned_int_5_9_9_9_rev, vesk_format_e5b9g9r9_ufloat_pack32},
    {vesk__gl_depth_component16, vesk__gl_depth_component, vesk__gl_unsigned_short, vesk_format_d16_unorm},
    {vesk__gl_depth_component32f, vesk__gl_depth_component, vesk__gl_float, vesk_format_d32_sfloat},
    {vesk__gl_stencil_index8, vesk__gl_stencil_index, vesk__gl_unsigned_byte, vesk_format_s8_uint},

    // Scaled integers: integer storage read through a normalised pixel format.
    {vesk__gl_r8ui, vesk__gl_red, vesk__gl_unsigned_byte, vesk_format_r8_uscaled},
    {vesk__gl_r8i, vesk__gl_red, vesk__gl_byte, vesk_format_r8_sscaled},
    {vesk__gl_rg8ui, vesk__gl_rg, vesk__gl_unsigned_byte, vesk_format_r8g8_uscaled},
    {vesk__gl_rg8i, vesk__gl_rg, vesk__gl_byte, vesk_format_r8g8_sscaled},
    {vesk__gl_rgb8ui, vesk__gl_rgb, vesk__gl_unsigned_byte, vesk_format_r8g8b8_uscaled},
    {vesk__gl_rgb8i, vesk__gl_rgb, vesk__gl_byte, vesk_format_r8g8b8_sscaled},
    {vesk__gl_rgb8ui, vesk__gl_bgr, vesk__gl_unsigned_byte, vesk_format_b8g8r8_uscaled},
    {vesk__gl_rgb8i, vesk__gl_bgr, vesk__gl_byte, vesk_format_b8g8r8_sscaled},
    {vesk__gl_rgba8ui, vesk__gl_rgba, vesk__gl_unsigned_byte, vesk_format_r8g8b8a8_uscaled},
    {vesk__gl_rgba8i, vesk__gl_rgba, vesk__gl_byte, vesk_format_r8g8b8a8_sscaled},
    {vesk__gl_rgba8ui, vesk__gl_bgra, vesk__gl_unsigned_byte, vesk_format_b8g8r8a8_uscaled},
    {vesk__gl_rgba8i, vesk__gl_bgra, vesk__gl_byte, vesk_format_b8g8r8a8_sscaled},
    {vesk__gl_rgba8ui, vesk__gl_rgba, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_uscaled_pack32},
    {vesk__gl_rgba8i, vesk__gl_rgba, vesk__gl_unsigned_int_8_8_8_8_rev, vesk_format_a8b8g8r8_sscaled_pack32},
    {vesk__gl_rgb10_a2ui, vesk__gl_bgra, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2r10g10b10_uscaled_pack32},
    {vesk__gl_rgb10_a2ui, vesk__gl_rgba, vesk__gl_unsigned_int_2_10_10_10_rev, vesk_format_a2b10g10r10_uscaled_pack32},
    {vesk__gl_r16ui, vesk__gl_red, vesk__gl_unsigned_short, vesk_format_r16_uscaled},
    {vesk__gl_r16i, vesk__gl_red, vesk__gl_short, vesk_format_r16_sscaled},
    {vesk__gl_rg16ui, vesk__gl_rg, vesk__gl_unsigned_short, vesk_format_r16g16_uscaled},
    {vesk__gl_rg16i, vesk__gl_rg, vesk__gl_short, vesk_format_r16g16_sscaled},
    {vesk__gl_rgb16ui, vesk__gl_rgb, vesk__gl_unsigned_short, vesk_format_r16g16b16_uscaled},
    {vesk__gl_rgb16i, vesk__gl_rgb, vesk__gl_short, vesk_format_r16g16b16_sscaled},
    {vesk__gl_rgba16ui, vesk__gl_rgba, vesk__gl_unsigned_short, vesk_format_r16g16b16a16_uscaled},
    {vesk__gl_rgba16i, vesk__gl_rgba, vesk__gl_short, vesk_format_r16g16b16a16_sscaled},

    // Block-compressed formats
    {vesk__gl_compressed_rgb_s3tc_dxt1, 0, 0, vesk_format_bc1_rgb_unorm_block},
    {vesk__gl_compressed_srgb_s3tc_dxt1, 0, 0, vesk_format_bc1_rgb_srgb_block},
    {vesk__gl_compressed_rgba_s3tc_dxt1, 0, 0, vesk_format_bc1_rgba_unorm_block},
    {vesk__gl_compressed_srgb_alpha_s3tc_dxt1, 0, 0, vesk_format_bc1_rgba_srgb_block},
    {vesk__gl_compressed_rgba_s3tc_dxt3, 0, 0, vesk_format_bc2_unorm_block},
    {vesk__gl_compressed_srgb_alpha_s3tc_dxt3, 0, 0, vesk_format_bc2_srgb_block},
    {vesk__gl_compressed_rgba_s3tc_dxt5, 0, 0, vesk_format_bc3_unorm_block},
    {vesk__gl_compressed_srgb_alpha_s3tc_dxt5, 0, 0, vesk_format_bc3_srgb_block},
    {vesk__gl_compressed_red_rgtc1, 0, 0, vesk_format_bc4_unorm_block},
    {vesk__gl_compressed_signed_red_rgtc1, 0, 0, vesk_format_bc4_snorm_block},
    {vesk__gl_compressed_rg_rgtc2, 0, 0, vesk_format_bc5_unorm_block},
    {vesk__gl_compressed_signed_rg_rgtc2, 0, 0, vesk_format_bc5_snorm_block},
    {vesk__gl_compressed_rgb_bptc_unsigned_float, 0, 0, vesk_format_bc6h_ufloat_block},
    {vesk__gl_compressed_rgb_bptc_signed_float, 0, 0, vesk_format_bc6h_sfloat_block},
    {vesk__gl_compressed_rgba_bptc_unorm, 0, 0, vesk_format_bc7_unorm_block},
    {vesk__gl_compressed_srgb_alpha_bptc_unorm, 0, 0, vesk_format_bc7_srgb_block},
    {vesk__gl_etc1_rgb8, 0, 0, vesk_format_etc2_r8g8b8_unorm_block}, // ETC2 decodes ETC1
    {vesk__gl_compressed_rgb8_etc2, 0, 0, vesk_format_etc2_r8g8b8_unorm_block},
    {vesk__gl_compressed_srgb8_etc2, 0, 0, vesk_format_etc2_r8g8b8_srgb_block},
    {vesk__gl_compressed_rgb8_punchthrough_alpha1_etc2, 0, 0, vesk_format_etc2_r8g8b8a1_unorm_block},
    {vesk__gl_compressed_srgb8_punchthrough_alpha1_etc2, 0, 0, vesk_format_etc2_r8g8b8a1_srgb_block},
    {vesk__gl_compressed_rgba8_etc2_eac, 0, 0, vesk_format_etc2_r8g8b8a8_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_etc2_eac, 0, 0, vesk_format_etc2_r8g8b8a8_srgb_block},
    {vesk__gl_compressed_r11_eac, 0, 0, vesk_format_eac_r11_unorm_block},
    {vesk__gl_compressed_signed_r11_eac, 0, 0, vesk_format_eac_r11_snorm_block},
    {vesk__gl_compressed_rg11_eac, 0, 0, vesk_format_eac_r11g11_unorm_block},
    {vesk__gl_compressed_signed_rg11_eac, 0, 0, vesk_format_eac_r11g11_snorm_block},
    {vesk__gl_compressed_rgba_astc_4x4, 0, 0, vesk_format_astc_4x4_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_4x4, 0, 0, vesk_format_astc_4x4_srgb_block},
    {vesk__gl_compressed_rgba_astc_5x4, 0, 0, vesk_format_astc_5x4_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_5x4, 0, 0, vesk_format_astc_5x4_srgb_block},
    {vesk__gl_compressed_rgba_astc_5x5, 0, 0, vesk_format_astc_5x5_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_5x5, 0, 0, vesk_format_astc_5x5_srgb_block},
    {vesk__gl_compressed_rgba_astc_6x5, 0, 0, vesk_format_astc_6x5_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_6x5, 0, 0, vesk_format_astc_6x5_srgb_block},
    {vesk__gl_compressed_rgba_astc_6x6, 0, 0, vesk_format_astc_6x6_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_6x6, 0, 0, vesk_format_astc_6x6_srgb_block},
    {vesk__gl_compressed_rgba_astc_8x5, 0, 0, vesk_format_astc_8x5_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_8x5, 0, 0, vesk_format_astc_8x5_srgb_block},
    {vesk__gl_compressed_rgba_astc_8x6, 0, 0, vesk_format_astc_8x6_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_8x6, 0, 0, vesk_format_astc_8x6_srgb_block},
    {vesk__gl_compressed_rgba_astc_8x8, 0, 0, vesk_format_astc_8x8_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_8x8, 0, 0, vesk_format_astc_8x8_srgb_block},
    {vesk__gl_compressed_rgba_astc_10x5, 0, 0, vesk_format_astc_10x5_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_10x5, 0, 0, vesk_format_astc_10x5_srgb_block},
    {vesk__gl_compressed_rgba_astc_10x6, 0, 0, vesk_format_astc_10x6_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_10x6, 0, 0, vesk_format_astc_10x6_srgb_block},
    {vesk__gl_compressed_rgba_astc_10x8, 0, 0, vesk_format_astc_10x8_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_10x8, 0, 0, vesk_format_astc_10x8_srgb_block},
    {vesk__gl_compressed_rgba_astc_10x10, 0, 0, vesk_format_astc_10x10_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_10x10, 0, 0, vesk_format_astc_10x10_srgb_block},
    {vesk__gl_compressed_rgba_astc_12x10, 0, 0, vesk_format_astc_12x10_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_12x10, 0, 0, vesk_format_astc_12x10_srgb_block},
    {vesk__gl_compressed_rgba_astc_12x12, 0, 0, vesk_format_astc_12x12_unorm_block},
    {vesk__gl_compressed_srgb8_alpha8_astc_12x12, 0, 0, vesk_format_astc_12x12_srgb_block},
};

// Taken from the array itself, so rows can be added or removed without a second number to update.
constexpr uint32_t kGlFormatCount = sizeof(kGlFormats) / sizeof(kGlFormats[0]);

// Channels per pixel for formats whose channels are stored as separate units. An unknown format
// gives 0, which makes the pixel size 0 and lets PlanLevel refuse the level.
uint32_t GlComponents(uint32_t gl_format) {
    switch (gl_format) {
    case vesk__gl_red: case vesk__gl_red_integer: case vesk__gl_alpha: case vesk__gl_luminance:
    case vesk__gl_depth_component: case vesk__gl_stencil_index:
        return 1;
    case vesk__gl_rg: case vesk__gl_rg_integer: case vesk__gl_luminance_alpha:
        return 2;
    case vesk__gl_rgb: case vesk__gl_rgb_integer: case vesk__gl_bgr: case vesk__gl_bgr_integer:
        return 3;
    case vesk__gl_rgba: case vesk__gl_rgba_integer: case vesk__gl_bgra: case vesk__gl_bgra_integer:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Hands out the table itself, not a copy. It is constant data that lives as long as the program,
// so the caller has nothing to free.
const vesk__ktx1_gl_format_row* vesk__ktx1_gl_format_table(uint32_t* count) {
    *count = kGlFormatCount;
    return kGlFormats;
}

// Bytes of one uncompressed pixel, worked out from the GL type and format rather than from the
// Vulkan format. Four floats (type float, format rgba) give 4 x 4 = 16. An unknown type or format
// gives 0.
uint32_t vesk__ktx1_gl_pixel_bytes(uint32_t gl_type, uint32_t gl_format) {
    // Packed types hold a whole pixel in one unit.
    switch (gl_type) {
    // For these types the channel count must not be multiplied in: rgba with 4_4_4_4 is 2 bytes
    // altogether, not 2 for each channel.
    case vesk__gl_unsigned_short_4_4_4_4: case vesk__gl_unsigned_short_4_4_4_4_rev:
    case vesk__gl_unsigned_short_5_5_5_1: case vesk__gl_unsigned_short_1_5_5_5_rev:
    case vesk__gl_unsigned_short_5_6_5: case vesk__gl_unsigned_short_5_6_5_rev:
        return 2;
    case vesk__gl_unsigned_int_8_8_8_8: case vesk__gl_unsigned_int_8_8_8_8_rev:
    case vesk__gl_unsigned_int_10_10_10_2: case vesk__gl_unsigned_int_2_10_10_10_rev:
    case vesk__gl_unsigned_int_10f_11f_11f_rev: case vesk__gl_unsigned_int_5_9_9_9_rev:
    case vesk__gl_unsigned_int_24_8:
        return 4;
    case vesk__gl_float_32_unsigned_int_24_8_rev:
        return 8;
    default:
        break;
    }
    // For the other types the unit is the size of one channel, multiplied by the number of
    // channels below.
    uint32_t unit = 0;
    switch (gl_type) {
    case vesk__gl_byte: case vesk__gl_unsigned_byte: unit = 1; break;
    case vesk__gl_short: case vesk__gl_unsigned_short: case vesk__gl_half_float: unit = 2; break;
    case vesk__gl_int: case vesk__gl_unsigned_int: case vesk__gl_float: unit = 4; break;
    default: return 0;
    }
    return unit * GlComponents(gl_format);
}

// Finds the Vulkan format for the header's GL fields, or 0 when there is none. Three searches are
// possible: by internal format alone for compressed data, by all three fields for sized formats,
// and by format and type for unsized ones. The exact match has to come before the loose one, or an
// srgb or scaled file would be read as the plain format that stands earlier in the table.
uint32_t vesk__ktx1_crack_format_from_gl(uint32_t gl_type, uint32_t gl_format, uint32_t gl_internal_format,
                                         uint32_t gl_base_internal_format) {
    // A GL type of 0 marks compressed data in KTX 1, and the same 0 marks the compressed rows of
    // the table.
    if (gl_type == 0) {
        for (const vesk__ktx1_gl_format_row& row : kGlFormats) {
            if (row.gl_type == 0 && row.gl_internal_format == gl_internal_format) return row.vk_format;
        }
        return 0;
    }
    for (const vesk__ktx1_gl_format_row& row : kGlFormats) {
        if (row.gl_type == gl_type && row.gl_format == gl_format && row.gl_internal_format == gl_internal_format) {
            return row.vk_format;
        }
    }
    // An unsized internal format names only the base format: the pixel format and type decide.
    const bool unsized = gl_internal_format == gl_format || gl_internal_format == gl_base_internal_format;
    // A sized internal format without an exact row is refused here. Falling through would pair it
    // with a row of a different internal format and misread its pixels.
    if (!unsized) return 0;
    for (const vesk__ktx1_gl_format_row& row : kGlFormats) {
        // The first hit wins, so the order of the rows decides. Unsigned bytes with format and
        // internal format both rgba give r8g8b8a8_unorm, not the srgb or scaled row further down.
        if (row.gl_type == gl_type && row.gl_format == gl_format) return row.vk_format;
    }
    return 0;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Context
//-------------------------------------------------------------------------------------------------

// Where one mip level lies in the file and how it unpacks.
struct vesk__ktx1_level {
    uint64_t data_offset;    // first byte after the level's imageSize, from the start of the file
    uint64_t image_bytes;    // bytes of one image (one face of one array element) in the file
    uint64_t image_stride;   // from one image to the next in the file (cube padding included)
    uint64_t packed_size;    // bytes of the whole level tightly packed
    uint32_t row_count;      // rows (or rows of blocks) of one image, all depth slices
    uint32_t row_bytes;      // bytes of one row tightly packed
    uint32_t padded_row_bytes; // bytes of one row in the file
    void* data;              // the level once read, tightly packed
};

// All state of one reader. The callbacks and user pointer last as long as the context; the other
// fields describe one file and are cleared by vesk__ktx1_reset. The counts, the format and the
// levels are to be relied on only while header_read is set, which is what the public functions
// check first.
struct vesk__ktx1_context {
    vesk__ktx1_callbacks_t callbacks;
    // Handed unchanged to every callback; the reader does not look inside it.
    void* user;
    bool header_read;
    bool swapped;          // the file's byte order is not the machine's
    // Offsets in the reader count from this position, so a KTX file may begin in the middle of a
    // longer stream.
    int64_t base;          // the offset of the file's first byte
    vesk__ktx1_header_t header;
    uint32_t format;       // Vulkan format number
    uint32_t level_count;
    uint32_t image_count;  // images per level: array elements (at least 1) x faces
    // Only the first level_count entries are filled; the others stay zero with null data.
    vesk__ktx1_level levels[vesk__ktx1_max_mip_levels];
};

namespace {

void* DefaultAlloc(void*, size_t size) { return malloc(size); }
void DefaultFree(void*, void* memory) { free(memory); }

// The attribute makes the compiler check each message's arguments against its format string: the
// format is parameter 2 and the values start at parameter 3.
void Refuse(vesk__ktx1_context* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports why a file was refused. Without an error callback it does nothing, so the caller's
// return value remains the only sign. Messages beyond 255 characters are cut by vsnprintf, and the
// text lives on the stack, so a callback that wants to keep it has to copy it.
void Refuse(vesk__ktx1_context* context, const char* format, ...) {
    if (!context->callbacks.error) return;
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    context->callbacks.error(context->user, message);
}

uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }

// Reads exactly `size` bytes at `offset` from the start of the file.
bool ReadAt(vesk__ktx1_context* context, uint64_t offset, void* buffer, size_t size) {
    // Checks that base + offset stays within a signed 64-bit position before adding them. The
    // subtraction cannot wrap, because vesk__ktx1_read_header refuses a negative base before
    // anything is read.
    if (offset > (uint64_t)INT64_MAX - (uint64_t)context->base) return false;
    if (!context->callbacks.seek(context->user, context->base + (int64_t)offset)) return false;
    // A short read counts as a failure, even though part of the buffer may then have been written.
    return context->callbacks.read(context->user, buffer, size) == size;
}

// Reads one 32-bit number in the machine's byte order. It depends on `swapped`, so ReadFields has
// to have looked at the endianness field first. On failure the output is left alone.
bool ReadU32At(vesk__ktx1_context* context, uint64_t offset, uint32_t* value) {
    uint32_t raw = 0;
    if (!ReadAt(context, offset, &raw, sizeof(raw))) return false;
    *value = context->swapped ? Swap32(raw) : raw;
    return true;
}

// True when the file has a byte at `offset`: the end of a range is checked before anything is
// allocated for it.
bool HasByteAt(vesk__ktx1_context* context, uint64_t offset) {
    // The callbacks offer no file size, so reading a single byte is how the reader learns that the
    // file reaches this far.
    uint8_t byte = 0;
    return ReadAt(context, offset, &byte, 1);
}

// Next multiple of 4: 5 gives 8, while 8 stays 8. Working in 64 bits matters for lengths taken
// from the file, since 0xFFFFFFFF rounds to 0x100000000 instead of wrapping to 0.
uint64_t RoundUp4(uint64_t value) { return (value + 3) & ~(uint64_t)3; }

// Walks every slot rather than the first level_count, which works at any stage because unused
// slots hold null. Clearing the pointer keeps a second call from freeing the same block.
void FreeLevels(vesk__ktx1_context* context) {
    for (vesk__ktx1_level& level : context->levels) {
        if (level.data) context->callbacks.free(context->user, level.data);
        level.data = nullptr;
    }
}

} // namespace

// Makes an empty reader; no byte of the file is read until vesk__ktx1_read_header. The callbacks
// are copied, so the caller's struct need not outlive this call, but whatever `user` points to
// must remain as long as the context is used.
vesk__ktx1_context* vesk__ktx1_create_context(const vesk__ktx1_callbacks_t* callbacks, void* user) {
    if (!callbacks || !callbacks->read || !callbacks->seek || !callbacks->tell) return nullptr;
    vesk__ktx1_callbacks_t filled = *callbacks;
    // Both functions are replaced when either is missing. Keeping just one would release memory
    // with a function that does not belong to its allocator.
    if (!filled.alloc || !filled.free) {
        filled.alloc = DefaultAlloc;
        filled.free = DefaultFree;
    }
    vesk__ktx1_context* context = (vesk__ktx1_context*)filled.alloc(user, sizeof(vesk__ktx1_context));
    if (!context) return nullptr;
    // The alloc callback need not return zeroed memory, while FreeLevels and the header_read
    // checks rely on null pointers and false.
    memset((void*)context, 0, sizeof(*context));
    context->callbacks = filled;
    context->user = user;
    return context;
}

// Returns the context to its state after creation, keeping the callbacks and user pointer, so it
// can read another file. Pointers handed out by vesk__ktx1_image_raw_data are no longer valid
// afterwards.
void vesk__ktx1_reset(vesk__ktx1_context* context) {
    if (!context) return;
    // Has to come before the levels are zeroed below, or the pointers to their buffers would be
    // lost.
    FreeLevels(context);
    context->header_read = false;
    context->swapped = false;
    context->base = 0;
    context->header = vesk__ktx1_header_t{};
    context->format = 0;
    context->level_count = 0;
    context->image_count = 0;
    memset((void*)context->levels, 0, sizeof(context->levels));
}

// Releases the level buffers, then the context itself, through the free callback it was created
// with. Null is accepted.
void vesk__ktx1_destroy_context(vesk__ktx1_context* context) {
    if (!context) return;
    vesk__ktx1_reset(context);
    context->callbacks.free(context->user, context);
}

// Gives the header in the machine's byte order, or null until a header has been read and has
// passed its checks. The pointer leads into the context, so a reset or another
// vesk__ktx1_read_header changes what it shows.
const vesk__ktx1_header_t* vesk__ktx1_header(const vesk__ktx1_context* context) {
    return context && context->header_read ? &context->header : nullptr;
}

// At least 1 once a header has been read, even for a file whose level field is 0; 0 itself means
// there is no header yet.
uint32_t vesk__ktx1_mip_level_count(const vesk__ktx1_context* context) {
    return context && context->header_read ? context->level_count : 0;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Header and layout
//-------------------------------------------------------------------------------------------------

namespace {

// The identifier and the thirteen fields, in the machine's byte order.
bool ReadFields(vesk__ktx1_context* context) {
    uint8_t bytes[vesk__ktx1_header_bytes];
    if (!ReadAt(context, 0, bytes, sizeof(bytes))) {
        Refuse(context, "the file is shorter than a KTX 1 header (%u bytes)", vesk__ktx1_header_bytes);
        return false;
    }
    if (memcmp(bytes, vesk__ktx1_identifier, sizeof(vesk__ktx1_identifier)) != 0) {
        Refuse(context, "the file does not start with the KTX 1 identifier");
        return false;
    }
    vesk__ktx1_header_t header;
    // Copied out of the byte array rather than read through a cast pointer, since the array has no
    // promised alignment for 32-bit fields.
    memcpy(&header, bytes + sizeof(vesk__ktx1_identifier), sizeof(header));
    // The field was written as a known number, so seeing its bytes reversed shows that the file
    // comes from a machine of the other byte order. The header consists of 32-bit fields alone, so
    // one loop can turn them all, the endianness field included.
    if (header.endianness == vesk__ktx1_endianness_swapped) {
        context->swapped = true;
        uint32_t* fields = (uint32_t*)&header;
        for (size_t i = 0; i < sizeof(header) / sizeof(uint32_t); i++) fields[i] = Swap32(fields[i]);
    } else if (header.endianness != vesk__ktx1_endianness) {
        Refuse(context, "the endianness field 0x%08x is neither 0x04030201 nor its byte swap", header.endianness);
        return false;
    }
    context->header = header;
    return true;
}

// Counts and dimensions against the limits and against one another.
bool CheckCounts(vesk__ktx1_context* context) {
    const vesk__ktx1_header_t& h = context->header;
    // The width has to be nonzero for the bit count further down as well, because __builtin_clz(0)
    // is undefined.
    if (h.pixel_width == 0) {
        Refuse(context, "the texture has no width");
        return false;
    }
    if (h.pixel_width > vesk__ktx1_max_dimension || h.pixel_height > vesk__ktx1_max_dimension ||
        h.pixel_depth > vesk__ktx1_max_dimension) {
        Refuse(context, "the texture's size %u x %u x %u passes the limit of %u", h.pixel_width, h.pixel_height,
               h.pixel_depth, vesk__ktx1_max_dimension);
        return false;
    }
    // Height 0 stands for a 1D texture and depth 0 for one that is not 3D, so a depth without a
    // height describes nothing.
    if (h.pixel_depth > 0 && h.pixel_height == 0) {
        Refuse(context, "a 3D texture without a height");
        return false;
    }
    if (h.number_of_faces != 1 && h.number_of_faces != vesk__ktx1_cube_faces) {
        Refuse(context, "%u faces: a texture has 1, a cube map 6", h.number_of_faces);
        return false;
    }
    if (h.number_of_faces == vesk__ktx1_cube_faces && (h.pixel_width != h.pixel_height || h.pixel_depth != 0)) {
        Refuse(context, "cube map faces of %u x %u x %u are not square 2D images", h.pixel_width, h.pixel_height,
               h.pixel_depth);
        return false;
    }
    if (h.number_of_array_elements > vesk__ktx1_max_array_elements) {
        Refuse(context, "%u array elements pass the limit of %u", h.number_of_array_elements,
               vesk__ktx1_max_array_elements);
        return false;
    }
    uint32_t largest = h.pixel_width;
    if (h.pixel_height > largest) largest = h.pixel_height;
    if (h.pixel_depth > largest) largest = h.pixel_depth;
    // The position of the highest set bit gives the length of a full chain. For 256, clz is 23 and
    // the result 9, from 256 down to 1. For 300 it is 9 as well: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    const uint32_t full_chain = 32 - (uint32_t)__builtin_clz(largest); // floor(log2(largest)) + 1
    if (h.number_of_mipmap_levels > full_chain) {
        Refuse(context, "%u mip levels where a %u-pixel texture has at most %u", h.number_of_mipmap_levels, largest,
               full_chain);
        return false;
    }
    // A level count of 0 asks the loader to generate mip levels; the file still holds the first
    // one, so 1 is read.
    context->level_count = h.number_of_mipmap_levels ? h.number_of_mipmap_levels : 1;
    // An element count of 0 means the texture is not an array, which still makes one image for
    // each face. A plain 2D texture gives 1, a cube map 6 and a cube array of 4 elements 24.
    // CheckLevels subtracts 1 from this count, so it must not be 0.
    context->image_count = (h.number_of_array_elements ? h.number_of_array_elements : 1) * h.number_of_faces;
    return true;
}

// The Vulkan format, and with it the bytes per pixel or per block.
bool CheckFormat(vesk__ktx1_context* context) {
    const vesk__ktx1_header_t& h = context->header;
    context->format = vesk__ktx1_crack_format_from_gl(h.gl_type, h.gl_format, h.gl_internal_format,
                                                      h.gl_base_internal_format);
    if (context->format == 0) {
        Refuse(context, "the GL type 0x%x, format 0x%x and internal format 0x%x name no format the reader knows",
               h.gl_type, h.gl_format, h.gl_internal_format);
        return false;
    }
    // The type size becomes the unit for SwapUnits when the file has the other byte order, and
    // that function handles units of 2 and 4, with 1 needing no swap. Compressed data is not
    // swapped, so its type size is not looked at.
    if (h.gl_type != 0 && h.gl_type_size != 1 && h.gl_type_size != 2 && h.gl_type_size != 4) {
        Refuse(context, "a GL type size of %u (1, 2 or 4 expected)", h.gl_type_size);
        return false;
    }
    return true;
}

// Skips the key/value data, checking that every pair lies inside it. Returns the offset after it.
bool SkipKeyValueData(vesk__ktx1_context* context, uint64_t* end_offset) {
    // Added in 64 bits, so a very large length in the header cannot wrap the end to before the
    // start.
    const uint64_t end = (uint64_t)vesk__ktx1_header_bytes + context->header.bytes_of_key_value_data;
    uint64_t at = vesk__ktx1_header_bytes;
    while (at < end) {
        uint32_t pair_bytes = 0;
        // `at` does not pass `end`, so the subtraction cannot wrap. Fewer than 4 bytes left means
        // there is no room for another pair's length.
        if (end - at < sizeof(uint32_t) || !ReadU32At(context, at, &pair_bytes)) {
            Refuse(context, "the key/value data is cut short at byte %llu", (unsigned long long)at);
            return false;
        }
        at += sizeof(uint32_t);
        // A pair takes its length field plus its bytes rounded up to 4, so one of 10 bytes takes 4
        // + 12 = 16. Every turn moves on by at least the 4 bytes of the length field, so even
        // pairs of length 0 cannot keep the loop going for ever.
        if (RoundUp4(pair_bytes) > end - at) {
            Refuse(context, "a key/value pair of %u bytes runs past the key/value data", pair_bytes);
            return false;
        }
        at += RoundUp4(pair_bytes);
    }
    *end_offset = end;
    return true;
}

// How one image of mip level `index` is laid out; false when it does not fit the counters.
bool PlanLevel(const vesk__ktx1_context* context, uint32_t index, vesk__ktx1_level* level) {
    const vesk__ktx1_header_t& h = context->header;
    // Each level halves the size, rounded down and not below 1. The same rule turns a height or
    // depth of 0 into 1, so 1D and 2D textures go through the same arithmetic as 3D ones.
    const uint32_t width = h.pixel_width >> index ? h.pixel_width >> index : 1;
    const uint32_t height = h.pixel_height >> index ? h.pixel_height >> index : 1;
    const uint32_t depth = h.pixel_depth >> index ? h.pixel_depth >> index : 1;

    uint64_t row_bytes = 0, padded_row_bytes = 0, rows = 0;
    if (h.gl_type == 0) {
        const vesk__format_info block = vesk__get_format_info(context->format);
        // A partly covered block is stored whole, so the division rounds up: with 4-pixel blocks,
        // a width of 10 takes 3. At 8 bytes a block that is a row of 24 bytes, and such rows have
        // no padding.
        const uint64_t blocks_wide = (width + block.block_width - 1) / block.block_width;
        const uint64_t blocks_high = (height + block.block_height - 1) / block.block_height;
        row_bytes = padded_row_bytes = blocks_wide * block.bytes_per_block;
        rows = blocks_high * depth;
    } else {
        row_bytes = (uint64_t)width * vesk__ktx1_gl_pixel_bytes(h.gl_type, h.gl_format);
        // With 3 bytes a pixel, a row of 5 pixels is 15 bytes and takes 16 in the file. Both sizes
        // are kept: the padded one to find data in the file, the tight one for what callers
        // receive.
        padded_row_bytes = RoundUp4(row_bytes); // rows of uncompressed images are 4-byte aligned
        rows = (uint64_t)height * depth;
    }
    // Dimensions are at most 2^16 and pixels at most 16 bytes, so these products stay far inside u64;
    // only the level total needs the check.
    level->row_bytes = (uint32_t)row_bytes;
    level->padded_row_bytes = (uint32_t)padded_row_bytes;
    level->row_count = (uint32_t)rows;
    level->image_bytes = padded_row_bytes * rows;
    // Counts the tight rows of all images in the level, so it can be smaller than what the file
    // holds. This is the size callers are given for their buffers.
    if (__builtin_mul_overflow(row_bytes * rows, (uint64_t)context->image_count, &level->packed_size)) return false;
    // A row of 0 bytes means the pixel size is unknown. The 32-bit fields above were filled by
    // casts, so they may be used only when this returns true.
    return row_bytes > 0 && row_bytes <= UINT32_MAX && rows <= UINT32_MAX;
}

// Reads every level's imageSize, checks it against the layout, and checks that the level's last byte
// is in the file.
bool CheckLevels(vesk__ktx1_context* context, uint64_t at) {
    const vesk__ktx1_header_t& h = context->header;
    // A cube map that is not an array stores the size of one face, and pads each face to 4 bytes.
    const bool single_cube = h.number_of_faces == vesk__ktx1_cube_faces && h.number_of_array_elements == 0;
    for (uint32_t index = 0; index < context->level_count; index++) {
        vesk__ktx1_level& level = context->levels[index];
        uint32_t image_size = 0;
        // Each level's position follows from the one before it, so the levels have to be walked in
        // order and no table of offsets is needed.
        if (!ReadU32At(context, at, &image_size)) {
            Refuse(context, "the file ends before the size of mip level %u", index);
            return false;
        }
        uint64_t expected = 0;
        // For a 4 x 4 texture of 4-byte pixels one image is 64 bytes. An array of 3 must say 192,
        // while a plain cube map must say 64 although six faces follow.
        if (!PlanLevel(context, index, &level) ||
            __builtin_mul_overflow(level.image_bytes, single_cube ? 1 : (uint64_t)context->image_count, &expected)) {
            Refuse(context, "mip level %u is too large", index);
            return false;
        }
        // Requires an exact match, so the later reads and allocations rest on the computed layout
        // rather than on a number from the file. The stored field has 32 bits, so a level whose
        // expected size does not fit them is refused here too.
        if (image_size != expected) {
            Refuse(context, "mip level %u says %u bytes where its images need %llu", index, image_size,
                   (unsigned long long)expected);
            return false;
        }
        level.data_offset = at + sizeof(uint32_t);
        // Uncompressed rows are already padded to 4 bytes, so rounding leaves their image size as
        // it is.
        level.image_stride = single_cube ? RoundUp4(level.image_bytes) : level.image_bytes;
        // Counts the padding between images but not after the last one, as nothing has to follow
        // it yet. For the cube map of 64-byte faces this is 64 x 5 + 64 = 384 bytes.
        const uint64_t data_bytes = level.image_stride * (context->image_count - 1) + level.image_bytes;
        // Asks for the last byte of the level. With the size field at 64, the data of that cube
        // map starts at 68, its last byte is 451 and the next level's size is read at 452.
        if (!HasByteAt(context, level.data_offset + data_bytes - 1)) {
            Refuse(context, "the file ends inside mip level %u", index);
            return false;
        }
        at = RoundUp4(level.data_offset + data_bytes); // mip padding
    }
    return true;
}

} // namespace

// Reads and checks everything except the pixels, and must succeed before levels can be read. The
// stream has to stand at the file's first byte, for a repeated call too, because that position
// becomes the base of all offsets. Any failure clears the context, leaving no half-read header
// behind.
bool vesk__ktx1_read_header(vesk__ktx1_context* context) {
    if (!context) return false;
    vesk__ktx1_reset(context);
    context->base = context->callbacks.tell(context->user);
    if (context->base < 0) {
        Refuse(context, "the stream cannot tell its position");
        return false;
    }
    uint64_t levels_start = 0;
    // The order matters. ReadFields settles the byte order that the later number reads use,
    // CheckCounts sets the level and image counts, and CheckFormat sets the format that the level
    // layout of compressed textures needs. SkipKeyValueData then finds where the first level
    // starts.
    if (!ReadFields(context) || !CheckCounts(context) || !CheckFormat(context) ||
        !SkipKeyValueData(context, &levels_start) || !CheckLevels(context, levels_start)) {
        vesk__ktx1_reset(context);
        return false;
    }
    // Set last, so the public functions answer as if no header were there until every check has
    // passed.
    context->header_read = true;
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Level data
//-------------------------------------------------------------------------------------------------

uint64_t vesk__ktx1_image_size(const vesk__ktx1_context* context, uint32_t mip_level) {
    // Gives the size after row and cube padding is dropped, which is how much
    // vesk__ktx1_read_image_into writes. A result of 0 means no header or no such level.
    if (!context || !context->header_read || mip_level >= context->level_count) return 0;
    return context->levels[mip_level].packed_size;
}

namespace {

// Drops the row padding of `rows` rows in place.
void PackRows(uint8_t* bytes, uint64_t rows, uint32_t row_bytes, uint32_t padded_row_bytes) {
    if (row_bytes == padded_row_bytes) return;
    // Row 0 is already in place. Each later row moves towards the start, so going upwards does not
    // overwrite a row still to be moved. Source and destination can overlap, hence memmove: with
    // rows of 15 bytes padded to 16, row 1 moves from 16 to 15 and row 2 from 32 to 30.
    for (uint64_t row = 1; row < rows; row++) memmove(bytes + row * row_bytes, bytes + row * padded_row_bytes, row_bytes);
}

// Reverses the bytes of each 2- or 4-byte unit in place. Other units, 1 among them, leave the data
// alone, and so do bytes at the end that do not fill a unit.
void SwapUnits(uint8_t* bytes, uint64_t size, uint32_t unit) {
    if (unit == 2) {
        for (uint64_t at = 0; at + 2 <= size; at += 2) {
            const uint8_t first = bytes[at];
            bytes[at] = bytes[at + 1];
            bytes[at + 1] = first;
        }
    } else if (unit == 4) {
        for (uint64_t at = 0; at + 4 <= size; at += 4) {
            uint32_t value;
            // memcpy is used because the bytes may belong to a caller's buffer with no promised
            // 32-bit alignment.
            memcpy(&value, bytes + at, 4);
            value = Swap32(value);
            memcpy(bytes + at, &value, 4);
        }
    }
}

} // namespace

// Returns a level tightly packed and in the machine's byte order, reading it on the first call and
// keeping it for later ones. The buffer belongs to the context and must not be freed by the
// caller. It lasts until a reset, a new header read or the context's end, or until
// vesk__ktx1_read_image_into is called for the same level.
const void* vesk__ktx1_image_raw_data(vesk__ktx1_context* context, uint32_t mip_level) {
    if (!context || !context->header_read || mip_level >= context->level_count) return nullptr;
    vesk__ktx1_level& level = context->levels[mip_level];
    if (level.data) return level.data;

    // The images as the file holds them (row padding included, cube padding left out), then packed
    // in place. CheckLevels has seen the last byte, so the allocation is no larger than the file.
    const uint64_t file_bytes = level.image_bytes * context->image_count;
    // Matters where size_t has 32 bits: the cast below would otherwise allocate less than the
    // reads then write.
    if (file_bytes > SIZE_MAX) return nullptr;
    uint8_t* bytes = (uint8_t*)context->callbacks.alloc(context->user, (size_t)file_bytes);
    if (!bytes) {
        Refuse(context, "no memory for the %llu bytes of mip level %u", (unsigned long long)file_bytes, mip_level);
        return nullptr;
    }
    // Without padding between images the whole level is one run of bytes, and a single read
    // replaces one for each image.
    const bool contiguous = level.image_stride == level.image_bytes;
    const uint32_t reads = contiguous ? 1 : context->image_count;
    const uint64_t read_bytes = contiguous ? file_bytes : level.image_bytes;
    for (uint32_t image = 0; image < reads; image++) {
        // The source advances by the stride and the destination by the image size, which is what
        // leaves the padding between images out.
        if (!ReadAt(context, level.data_offset + image * level.image_stride, bytes + image * level.image_bytes,
                    (size_t)read_bytes)) {
            Refuse(context, "the file ends inside mip level %u", mip_level);
            context->callbacks.free(context->user, bytes);
            return nullptr;
        }
    }
    // The images now lie end to end, so the rows of all of them can be packed in one pass.
    // Swapping has to wait until afterwards: it covers packed_size bytes, which before packing
    // would include row padding and miss the end of the data.
    PackRows(bytes, (uint64_t)level.row_count * context->image_count, level.row_bytes, level.padded_row_bytes);
    if (context->swapped && context->header.gl_type != 0) SwapUnits(bytes, level.packed_size, context->header.gl_type_size);
    // Stored only once the level is complete, so after a failure the next call starts reading
    // afresh.
    level.data = bytes;
    return bytes;
}

// Copies one level into the caller's buffer, which must hold at least vesk__ktx1_image_size bytes.
// The context keeps no copy of the level afterwards. If a read fails on the direct path, part of
// the buffer may already have been written.
bool vesk__ktx1_read_image_into(vesk__ktx1_context* context, uint32_t mip_level, void* out) {
    if (!context || !context->header_read || mip_level >= context->level_count || !out) return false;
    vesk__ktx1_level& level = context->levels[mip_level];
    if (level.data || level.row_bytes != level.padded_row_bytes) {
        // Read before, or rows padded in the file: through the level's own buffer, which is then let go.
        const void* data = vesk__ktx1_image_raw_data(context, mip_level);
        if (!data) return false;
        memcpy(out, data, (size_t)level.packed_size);
        // This also releases a buffer that an earlier vesk__ktx1_image_raw_data returned for the
        // level, so a pointer kept from that call must not be used after this one.
        context->callbacks.free(context->user, level.data);
        level.data = nullptr;
        return true;
    }
    // Rows are stored as they pack: the images go straight into place (cube padding skipped).
    uint8_t* bytes = (uint8_t*)out;
    const bool contiguous = level.image_stride == level.image_bytes;
    const uint32_t reads = contiguous ? 1 : context->image_count;
    // Tight and padded rows are equal on this path, so image_bytes x image_count is the same
    // number as packed_size and the reads stay within the size promised to the caller.
    const uint64_t read_bytes = contiguous ? level.image_bytes * context->image_count : level.image_bytes;
    for (uint32_t image = 0; image < reads; image++) {
        if (!ReadAt(context, level.data_offset + image * level.image_stride, bytes + image * level.image_bytes,
                    (size_t)read_bytes)) {
            Refuse(context, "the file ends inside mip level %u", mip_level);
            return false;
        }
    }
    // Swapped directly in the caller's buffer, as there is no copy in between. Compressed blocks
    // are left as stored.
    if (context->swapped && context->header.gl_type != 0) SwapUnits(bytes, level.packed_size, context->header.gl_type_size);
    return true;
}

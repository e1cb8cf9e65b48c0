// The pixel-format table. Only the formats listed here have a size; every other format keeps the
// defaults (no channels, no bytes, a 1 x 1 block), which callers read as "not supported".

#include "resources/pixel_formats.h"

#include <array>

namespace {

// A run of consecutive format numbers that share one record.
struct FormatRun {
    // Both ends are included, so a run for a single format repeats its number.
    uint32_t first, last;
    vesk__format_info info;
};

// The byte count fills both size fields, so code that counts in blocks also works for plain
// pixels: Pixel(4, 8) gives {4, 8, 1, 1, 8}.
constexpr vesk__format_info Pixel(uint32_t channels, uint32_t bytes) { return {channels, bytes, 1, 1, bytes}; }
// A compressed texel may take less than a byte, so bytes_per_pixel stays 0 and sizes must be
// worked out in whole blocks. With Block(4, 4, 4, 16), a 10 x 10 image rounds up to 3 x 3 blocks,
// which is 144 bytes.
constexpr vesk__format_info Block(uint32_t channels, uint32_t width, uint32_t height, uint32_t bytes) {
    return {channels, 0, width, height, bytes};
}

// The rows rely on Vulkan's numbering, where related formats are neighbours. A run may therefore
// cross from one channel order or format family to the next: r8g8b8_uint to b8g8r8_snorm covers 27
// to 31, and bc2_unorm to bc3_srgb covers four formats with the same block. Before widening a run,
// check that every number inside it really has the same record. Depth formats have no row, so they
// keep the defaults.
constexpr FormatRun kFormatRuns[] = {
    // 8-bit channels: unorm, snorm, uint, sint and srgb (scaled formats are left out), and undefined,
    // which the renderer has always treated as one byte.
    {vesk_format_undefined, vesk_format_undefined, Pixel(1, 1)},
    {vesk_format_r8_unorm, vesk_format_r8_snorm, Pixel(1, 1)},
    {vesk_format_r8_srgb, vesk_format_r8_srgb, Pixel(1, 1)},
    {vesk_format_r8g8_unorm, vesk_format_r8g8_snorm, Pixel(2, 2)},
    {vesk_format_r8g8_uint, vesk_format_r8g8_srgb, Pixel(2, 2)},
    {vesk_format_r8g8b8_unorm, vesk_format_r8g8b8_snorm, Pixel(3, 3)},
    {vesk_format_r8g8b8_uint, vesk_format_b8g8r8_snorm, Pixel(3, 3)},
    {vesk_format_b8g8r8_uint, vesk_format_b8g8r8_srgb, Pixel(3, 3)},
    {vesk_format_r8g8b8a8_unorm, vesk_format_r8g8b8a8_snorm, Pixel(4, 4)},
    {vesk_format_r8g8b8a8_uint, vesk_format_b8g8r8a8_snorm, Pixel(4, 4)},
    {vesk_format_b8g8r8a8_uint, vesk_format_b8g8r8a8_srgb, Pixel(4, 4)},
    // 16-bit channels: uint, sint and sfloat.
    {vesk_format_r16_uint, vesk_format_r16_sfloat, Pixel(1, 2)},
    {vesk_format_r16g16_uint, vesk_format_r16g16_sfloat, Pixel(2, 4)},
    {vesk_format_r16g16b16_uint, vesk_format_r16g16b16_sfloat, Pixel(3, 6)},
    {vesk_format_r16g16b16a16_uint, vesk_format_r16g16b16a16_sfloat, Pixel(4, 8)},
    // 32-bit channels: uint, sint and sfloat.
    {vesk_format_r32_uint, vesk_format_r32_sfloat, Pixel(1, 4)},
    {vesk_format_r32g32_uint, vesk_format_r32g32_sfloat, Pixel(2, 8)},
    {vesk_format_r32g32b32_uint, vesk_format_r32g32b32_sfloat, Pixel(3, 12)},
    {vesk_format_r32g32b32a32_uint, vesk_format_r32g32b32a32_sfloat, Pixel(4, 16)},
    // Block-compressed formats, unorm and srgb (or snorm, or ufloat and sfloat) of each.
    {vesk_format_bc1_rgb_unorm_block, vesk_format_bc1_rgb_srgb_block, Block(3, 4, 4, 8)},
    {vesk_format_bc1_rgba_unorm_block, vesk_format_bc1_rgba_srgb_block, Block(4, 4, 4, 8)},
    {vesk_format_bc2_unorm_block, vesk_format_bc3_srgb_block, Block(4, 4, 4, 16)},
    {vesk_format_bc4_unorm_block, vesk_format_bc4_snorm_block, Block(1, 4, 4, 8)},
    {vesk_format_bc5_unorm_block, vesk_format_bc5_snorm_block, Block(2, 4, 4, 16)},
    {vesk_format_bc6h_ufloat_block, vesk_format_bc6h_sfloat_block, Block(3, 4, 4, 16)},
    {vesk_format_bc7_unorm_block, vesk_format_bc7_srgb_block, Block(4, 4, 4, 16)},
    {vesk_format_etc2_r8g8b8_unorm_block, vesk_format_etc2_r8g8b8_srgb_block, Block(3, 4, 4, 8)},
    {vesk_format_etc2_r8g8b8a1_unorm_block, vesk_format_etc2_r8g8b8a1_srgb_block, Block(4, 4, 4, 8)},
    {vesk_format_etc2_r8g8b8a8_unorm_block, vesk_format_etc2_r8g8b8a8_srgb_block, Block(4, 4, 4, 16)},
    {vesk_format_eac_r11_unorm_block, vesk_format_eac_r11_snorm_block, Block(1, 4, 4, 8)},
    {vesk_format_eac_r11g11_unorm_block, vesk_format_eac_r11g11_snorm_block, Block(2, 4, 4, 16)},
    {vesk_format_astc_4x4_unorm_block, vesk_format_astc_4x4_srgb_block, Block(4, 4, 4, 16)},
    {vesk_format_astc_5x4_unorm_block, vesk_format_astc_5x4_srgb_block, Block(4, 5, 4, 16)},
    {vesk_format_astc_5x5_unorm_block, vesk_format_astc_5x5_srgb_block, Block(4, 5, 5, 16)},
    {vesk_format_astc_6x5_unorm_block, vesk_format_astc_6x5_srgb_block, Block(4, 6, 5, 16)},
    {vesk_format_astc_6x6_unorm_block, vesk_format_astc_6x6_srgb_block, Block(4, 6, 6, 16)},
    {vesk_format_astc_8x5_unorm_block, vesk_format_astc_8x5_srgb_block, Block(4, 8, 5, 16)},
    {vesk_format_astc_8x6_unorm_block, vesk_format_astc_8x6_srgb_block, Block(4, 8, 6, 16)},
    {vesk_format_astc_8x8_unorm_block, vesk_format_astc_8x8_srgb_block, Block(4, 8, 8, 16)},
    {vesk_format_astc_10x5_unorm_block, vesk_format_astc_10x5_srgb_block, Block(4, 10, 5, 16)},
    {vesk_format_astc_10x6_unorm_block, vesk_format_astc_10x6_srgb_block, Block(4, 10, 6, 16)},
    {vesk_format_astc_10x8_unorm_block, vesk_format_astc_10x8_srgb_block, Block(4, 10, 8, 16)},
    {vesk_format_astc_10x10_unorm_block, vesk_format_astc_10x10_srgb_block, Block(4, 10, 10, 16)},
    {vesk_format_astc_12x10_unorm_block, vesk_format_astc_12x10_srgb_block, Block(4, 12, 10, 16)},
    {vesk_format_astc_12x12_unorm_block, vesk_format_astc_12x12_srgb_block, Block(4, 12, 12, 16)},
};

// The block is 1 x 1 rather than 0 x 0, so dividing an extent by the block size stays valid even
// for a format without a record. The zero byte counts are what mark it.
constexpr vesk__format_info kUnknownFormat = {0, 0, 1, 1, 0};

// Defaults go in first and the runs are laid over them; if two runs shared a number, the later row
// would win. Because kFormatTable is constexpr, this runs during compilation, and a run reaching
// past vesk_format_count fails the build instead of writing out of bounds.
constexpr std::array<vesk__format_info, vesk_format_count> BuildFormatTable() {
    std::array<vesk__format_info, vesk_format_count> table{};
    // Value initialisation alone would leave block widths and heights of 0.
    for (vesk__format_info& info : table) info = kUnknownFormat;
    for (const FormatRun& run : kFormatRuns) {
        // The end is inclusive: r8_unorm to r8_snorm, 9 to 10, writes two entries. A run with its
        // ends swapped would write none.
        for (uint32_t format = run.first; format <= run.last; format++) table[format] = run.info;
    }
    return table;
}

// Constant data, so lookups need no set-up call and no lock.
constexpr std::array<vesk__format_info, vesk_format_count> kFormatTable = BuildFormatTable();

} // namespace

// The number is unsigned, so one comparison covers every value outside the table. Numbers past the
// end and unlisted numbers inside it give the same record, and a caller cannot tell them apart.
vesk__format_info vesk__get_format_info(uint32_t format) {
    return format < vesk_format_count ? kFormatTable[format] : kUnknownFormat;
}

// Each output pointer may be null when the caller does not want that value. No error is returned:
// an unlisted format writes 0, 0, 1, 1, 0, so test bytes_per_block for 0. Testing bytes_per_pixel
// would also reject compressed formats, as bc7 writes 4, 0, 4, 4, 16.
void vesk_GetFormatPixelData(uint32_t format, uint32_t* channels, uint32_t* bytes_per_pixel,
                             uint32_t* block_width, uint32_t* block_height, uint32_t* bytes_per_block) {
    const vesk__format_info info = vesk__get_format_info(format);
    if (channels) *channels = info.channels;
    if (bytes_per_pixel) *bytes_per_pixel = info.bytes_per_pixel;
    if (block_width) *block_width = info.block_width;
    if (block_height) *block_height = info.block_height;
    if (bytes_per_block) *bytes_per_block = info.bytes_per_block;
}

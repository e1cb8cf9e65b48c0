// The published BC7 tables: mode layouts, partitions, anchor texels and index weights.
#include "shape_files/bc7_tables.h"

namespace vyr_editor {

// The row index is the mode number, and each row must account for a block's 128 bits. Mode 1
// spends 2 mode bits, 6 partition bits, 4 endpoints x 3 components x 6 = 72, 2 shared p-bits and
// 16 x 3 - 2 = 46 index bits, as each subset's anchor texel stores one bit less.
const Bc7ModeLayout kBc7Modes[8] = {
    // subsets, partition, rotation, selection, colour, alpha, endpoint p, shared p, index, index 2
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Entry 0, 0xCCCC, sets bits 2 and 3 of every row of four, so the right half of the block is
// subset 1. Bit 0 is clear in every entry, which is why Bc7Anchor can return texel 0 for subset 0.
const uint16_t kBc7Partitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// The low byte is the top row: in entry 0, 0x50 puts texels 0 and 1 in subset 0 and texels 2 and 3
// in subset 1. No pair holds 3. Mode 0 has 4 partition bits and reaches only the first 16 entries.
const uint32_t kBc7Partitions3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// Each anchor must lie in subset 1 of the same entry of kBc7Partitions2. Entry 17, 0x008E, has bit
// 15 clear, so its anchor is texel 2.
const uint8_t kBc7Anchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,  8,  15, 2, 8,  2,  2,
    8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6, 6,  2, 6,  8, 15, 15, 2, 2,
    15, 15, 15, 15, 15, 2,  2,  15,
};

// Not always the lower anchor of the two: partition 3 has 15 here and 3 in kBc7Anchor3Third.
const uint8_t kBc7Anchor3Second[64] = {
    3, 3, 15, 15, 8,  3,  15, 15, 8,  8, 6,  6, 6, 5,  3,  3,  3,  3, 8,  15, 3,  3, 6, 10, 5, 8,  8,  6, 8, 5, 15, 15,
    8, 15, 3, 5,  6,  10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5,  8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
};

const uint8_t kBc7Anchor3Third[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Weights mirror around 32 (21 + 43 = 64), so swapping the endpoints and inverting the indices
// gives the same colours. Between 0 and 255, weight 21 gives (21 x 255 + 32) >> 6 = 84.
const uint8_t kBc7Weights2[4] = {0, 21, 43, 64};
const uint8_t kBc7Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
// The end weights 0 and 64 make Bc7Interpolate return the endpoints exactly.
const uint8_t kBc7Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

} // namespace vyr_editor

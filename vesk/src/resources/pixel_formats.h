// The pixel-format table: channels, bytes per pixel and block size of each Vulkan format number.
#pragma once

#include "vesk/vesk.h"

// What the table says of one format. Pixel formats have a 1 x 1 block of bytes_per_pixel bytes;
// block-compressed formats have bytes_per_pixel 0 and a block of bytes_per_block bytes.
struct vesk__format_info {
    uint32_t channels;
    uint32_t bytes_per_pixel;
    uint32_t block_width;
    uint32_t block_height;
    uint32_t bytes_per_block;
};

// The table's record for `format`; an unknown format gives {0, 0, 1, 1, 0}.
vesk__format_info vesk__get_format_info(uint32_t format);

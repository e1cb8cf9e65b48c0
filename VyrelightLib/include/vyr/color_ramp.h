// Colour ramps: each emitter's colour graphs plotted into one 256-pixel row of half-float RGBA
// bitmaps (256 x 256 pixels, 512 KiB each). Lists with equal colour graphs share a row.
#pragma once

#include "vyr/containers.h"
#include "vyr/shapes.h"

#define VYR_COLOR_RAMP_SIZE 256
#define VYR_COLOR_RAMP_PRIVATE 0x80000000u // location bit: the row belongs to one list alone

enum vyr_color_interpolation_mode : uint32_t {
    vyr_color_linear_srgb = 0,
    vyr_color_oklch = 1,
    vyr_color_hsl = 2,
    vyr_color_linear_rgb = 3,
};

struct vyr_color_ramp_bitmap_data_t {
    vyr_storage_map_t<uint32_t> color_ramp_ids; // hash of a list's colour graphs -> shared row location
    vyr_vector_t<vyr_bitmap_s> color_ramp_bitmaps;
    uint32_t row_count;                         // rows handed out; row n is bitmap n >> 8, row n & 0xFF
};

void vyr__free_color_ramps(vyr_color_ramp_bitmap_data_t* ramps); // pixels, map and bitmap array; row count 0

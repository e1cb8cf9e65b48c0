// MSDF glyph generation: turns a glyph's stb_truetype outline into a multi-channel signed distance
// field, one RGBA8 bitmap per glyph, for the renderer's MSDF fonts.
//
// Encoding of every channel byte: round(clamp(0.5 + d / range, 0, 1) x 255), where d is a signed
// distance in pixels, positive inside the glyph and negative outside. The outline therefore lies where
// a distance reads 0.5 (byte 127.5), and the field holds distances from -range / 2 to +range / 2.
//   R, G, B: the multi-channel field; the median of the three is the distance to draw with, and it
//            keeps corners sharp under bilinear filtering.
//   A:       the plain (single-channel) signed distance to the outline, for soft effects such as
//            shadows and glows.
// Rows run top down: row 0 is the top of the bitmap. The bitmap covers the glyph box scaled to pixels
// with `border` pixels added on every side; `left` and `top` place it against the pen and baseline.
//
// The generator is pure CPU code with no shared state: any thread may call it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <stb/stb_truetype.h>

// Allocates `size` bytes for the generator (bitmaps and scratch memory); null means out of memory.
typedef void* (*vesk__msdf_allocate_fn)(size_t size, void* user);
// Releases memory from the matching allocate callback.
typedef void (*vesk__msdf_free_fn)(void* pointer, void* user);

// The allocation callbacks and the user pointer handed to both. A null allocator, or one missing a
// callback, means malloc and free.
struct vesk__msdf_allocator_t {
    vesk__msdf_allocate_fn allocate;
    vesk__msdf_free_fn free;
    void* user;
};

// One generated glyph. Zeroed (no pixels) when the glyph has no outline or generation failed.
struct vesk__msdf_bitmap_t {
    uint32_t width;  // pixels: ceil(box width x scale) + 2 x border
    uint32_t height;  // pixels: ceil(box height x scale) + 2 x border
    float left;  // the bitmap's left edge right of the pen, pixels: box left x scale - border
    float top;  // the bitmap's top edge above the baseline, pixels: box top x scale + border
    uint8_t* pixels;  // width x height RGBA8 texels, rows top down, from the allocator; null for none
};

// A glyph box in font units (y up), as stbtt_GetGlyphBox gives it.
struct vesk__msdf_box_t {
    int x0, y0, x1, y1;
};

// Largest bitmap side the generator makes; a bigger request fails.
constexpr uint32_t VESK_MSDF_MAX_BITMAP_SIDE = 4096;
// Bytes per texel of a generated bitmap (RGBA8).
constexpr uint32_t VESK_MSDF_BYTES_PER_TEXEL = 4;

// Generates the distance field of one glyph of `font` (a glyph index, not a code point) at `scale`
// pixels per font unit, with `border` pixels of margin and distances spanning `range` pixels.
// Returns true with a bitmap in `out`; false with `out` zeroed for a glyph without an outline (a
// space), a glyph index outside the font, invalid sizes or a failed allocation.
bool vesk__msdf_gen_glyph(vesk__msdf_bitmap_t* out, const stbtt_fontinfo* font, int glyph_index, uint32_t border,
                          float scale, float range, const vesk__msdf_allocator_t* allocator);

// The same from an outline given as stb_truetype vertices in font units (moves, lines, quadratic and
// cubic curves) with its box; the glyph form reads both from the font and calls this.
bool vesk__msdf_gen_shape(vesk__msdf_bitmap_t* out, const stbtt_vertex* vertices, int vertex_count,
                          vesk__msdf_box_t box, uint32_t border, float scale, float range,
                          const vesk__msdf_allocator_t* allocator);

// Frees a generated bitmap's pixels through the allocator it was made with and zeroes the record.
void vesk__msdf_free_bitmap(vesk__msdf_bitmap_t* bitmap, const vesk__msdf_allocator_t* allocator);

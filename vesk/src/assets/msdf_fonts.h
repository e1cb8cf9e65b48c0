// MSDF fonts in host memory: the glyph set generated from TrueType bytes, the font cache file read
// from bytes, and the defaults both share.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

// Layout of the font cache file: little-endian, every value 4 bytes.
constexpr uint64_t VESK_FONT_FILE_HEADER_BYTES = 24;  // magic, version, size, range, max top, count
constexpr uint64_t VESK_FONT_FILE_RECORD_VALUES = 14; // left, top, width, height, advance, flags,
                                                      // region top, left, width, height, uv[4]
constexpr uint64_t VESK_FONT_FILE_RECORD_BYTES = VESK_FONT_FILE_RECORD_VALUES * 4;
constexpr uint32_t VESK_FONT_GLYPH_BORDER = 8;        // pixels of margin round every glyph bitmap
constexpr uint32_t VESK_FONT_ATLAS_SPACING = 2;       // pixels between glyphs in the atlas

// The whole file at `path` in a malloc'd buffer (size bytes, at least one byte allocated); null when
// it cannot be opened or read whole.
uint8_t* vesk__read_font_bytes(const char* path, uint64_t* size);

// Generates the glyph set of a TrueType font held in `ttf` (size bytes) into `out`, as
// vesk_GenerateMSDF does after reading the file.
bool vesk__generate_font_glyphs(vesk_msdf_font_t* out, const uint8_t* ttf, uint64_t ttf_size, float size,
                                float range);

// Reads a font cache file held in `bytes` into `out`, as vesk_ReadMSDF does after reading the file;
// `name` names it in the console lines.
bool vesk__parse_font_file(vesk_msdf_font_t* out, const uint8_t* bytes, uint64_t size, const char* name);

// The push-constant defaults that follow from the font's range and atlas: shadow, distance scale,
// settings, no bindless indexes yet, and the binding its layer count asks for.
void vesk__set_font_push_constant_defaults(vesk_msdf_font_t* font);

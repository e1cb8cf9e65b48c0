// MSDF font cache file fuzz target: arbitrary bytes go through the reader as a file would, and the
// answers must hold together:
// - a refused file leaves the font zeroed;
// - an accepted file has one RGBA8 atlas layer of the size its records say, no larger than a font's
//   atlas may be, with one copy region, and every character measures without reading outside the font;
// - a second read of the same bytes gives the same font.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets/msdf_fonts.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "MSDF font file fuzz: %s\n", what);
    abort();
}

static bool IsZeroed(const vesk_msdf_font_t& font) {
    const uint8_t* raw = (const uint8_t*)&font;
    for (size_t i = 0; i < sizeof(font); i++) {
        if (raw[i]) return false;
    }
    return true;
}

static void CheckAccepted(const vesk_msdf_font_t& font) {
    const vesk_bitmap_array_t& array = font.collection.bitmap_array;
    if (font.loaded != 1) fail("an accepted file not marked loaded");
    if (array.layer_count != 1 || !array.layers || !array.data) fail("an accepted file without one atlas layer");
    const vesk_bitmap_meta_t& layer = array.layers[0];
    if (layer.width == 0 || layer.height == 0 || layer.width > VESK_FONT_MAX_ATLAS_SIDE ||
        layer.height > VESK_FONT_MAX_ATLAS_SIDE) {
        fail("an atlas layer of a size no layer may have");
    }
    if (layer.channels != 4 || layer.stride != layer.width * 4 || array.total_size != (uint64_t)layer.stride * layer.height) {
        fail("an atlas layer that is not tightly packed RGBA8");
    }
    if (!font.collection.copy_regions || font.collection.copy_regions[0].width != layer.width) fail("no copy region");
    // Touch the first and last texel, and measure every character.
    volatile uint8_t touch = array.data[0] ^ array.data[array.total_size - 1];
    (void)touch;
    char text[VESK_FONT_CHARACTER_COUNT];
    for (int i = 0; i < VESK_FONT_CHARACTER_COUNT - 1; i++) text[i] = (char)(i + 1);
    text[VESK_FONT_CHARACTER_COUNT - 1] = 0;
    volatile float width = vesk_TextWidth(&font, text, 1.0f, 0.0f);
    (void)width;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Console lines of refused files are expected; keep them out of the fuzzer's output.
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    vesk_msdf_font_t* first = (vesk_msdf_font_t*)malloc(sizeof(vesk_msdf_font_t));
    vesk_msdf_font_t* second = (vesk_msdf_font_t*)malloc(sizeof(vesk_msdf_font_t));
    if (!first || !second) fail("no memory for the font records");
    const bool accepted = vesk__parse_font_file(first, data, size, "fuzz");
    if (!accepted && !IsZeroed(*first)) fail("a refused file leaves a font behind");
    if (accepted) CheckAccepted(*first);

    if (vesk__parse_font_file(second, data, size, "fuzz") != accepted) fail("two reads of the same bytes disagree");
    if (accepted) {
        const vesk_bitmap_array_t &a = first->collection.bitmap_array, &b = second->collection.bitmap_array;
        if (memcmp(first->characters, second->characters, sizeof(first->characters)) != 0 ||
            a.total_size != b.total_size || memcmp(a.data, b.data, (size_t)a.total_size) != 0) {
            fail("two reads of the same bytes give different fonts");
        }
    }
    vesk_FreeFont(first);
    vesk_FreeFont(second);
    free(first);
    free(second);
    return 0;
}

// MSDF fonts: the glyph set of a TrueType font (one distance-field bitmap per printable ASCII
// character, packed into atlas layers), text measuring and the font's drawing settings.

#include "assets/msdf_fonts.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "assets/image_collections.h"
#include "assets/msdf_generator.h"

namespace {

constexpr uint32_t kGlyphCapacity = 255;                  // bitmaps a font's collection has room for
constexpr float kDistanceScalePerRange = 1.0f / 512.0f;  // distance scale = range / 512
constexpr uint32_t kSingleLayerBinding = 1;              // bindless binding of 2D images
constexpr uint32_t kLayeredBinding = 3;                  // bindless binding of 2D-array images
constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kLastAsciiByte = 127;

// The glyph's metrics and, when it has an outline, its bitmap added to the collection. False only
// when the collection refuses the bitmap.
// True when the font's table directory, and every table it lists, lies inside its `size` bytes, so
// stb_truetype's table look-ups stay in the buffer.
bool TableDirectoryFits(const uint8_t* ttf, uint64_t size) {
    constexpr uint64_t kOffsetTableBytes = 12, kTableRecordBytes = 16;
    auto u16 = [&](uint64_t at) { return (uint32_t)ttf[at] << 8 | ttf[at + 1]; };
    auto u32 = [&](uint64_t at) { return u16(at) << 16 | u16(at + 2); };
    if (size < kOffsetTableBytes) return false;
    const uint64_t tables = u16(4);
    if (kOffsetTableBytes + tables * kTableRecordBytes > size) return false;
    for (uint64_t i = 0; i < tables; i++) {
        const uint64_t record = kOffsetTableBytes + i * kTableRecordBytes;
        if ((uint64_t)u32(record + 8) + u32(record + 12) > size) return false;
    }
    return true;
}

bool AddGlyph(vesk_msdf_font_t* font, const stbtt_fontinfo* info, int code, float scale, uint64_t* area) {
    vesk_font_character_t& character = font->characters[code];
    const int glyph = stbtt_FindGlyphIndex(info, code);
    int advance_width = 0, left_side_bearing = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance_width, &left_side_bearing);
    character.advance = (float)advance_width * scale;

    vesk__msdf_bitmap_t generated;
    if (!vesk__msdf_gen_glyph(&generated, info, glyph, VESK_FONT_GLYPH_BORDER, scale, font->range, nullptr)) {
        character.flags |= vesk_font_character_no_bitmap;
        return true;
    }
    // The generated pixels come from malloc (no allocator given), so the collection frees them.
    vesk_bitmap_t bitmap = {};
    vesk_CreateBitmapFromRawBuffer(&bitmap, generated.pixels,
                                   (uint64_t)generated.width * generated.height * VESK_MSDF_BYTES_PER_TEXEL,
                                   generated.width, generated.height, vesk_format_r8g8b8a8_unorm);
    bitmap.no_ownership = 0;
    if (!vesk_AddImageAtlasBitmap(&font->collection, &bitmap)) {
        vesk__msdf_free_bitmap(&generated, nullptr);
        return false;
    }
    *area += (uint64_t)generated.width * generated.height;
    character.left = generated.left;
    character.top = generated.top;
    character.width = (float)generated.width;
    character.height = (float)generated.height;
    if (character.top > font->max_top) font->max_top = character.top;
    return true;
}

// Gives every character with a bitmap its packed region, in character order (the order the bitmaps
// were added).
void CopyRegionsToCharacters(vesk_msdf_font_t* font) {
    uint32_t next = 0;
    for (int code = VESK_FONT_FIRST_GLYPH; code <= VESK_FONT_LAST_GLYPH; code++) {
        vesk_font_character_t& character = font->characters[code];
        if (character.flags & vesk_font_character_no_bitmap) continue;
        if (next < font->collection.count) character.region = font->collection.regions[next++];
    }
}

// Finds the smallest layer that holds every glyph, starting from the side of a square of their
// total area, and packs them into it; false when that layer would pass VESK_FONT_MAX_ATLAS_SIDE (a
// font cache file could not be read back).
bool PackGlyphs(vesk_msdf_font_t* font, uint64_t area) {
    font->collection.spacing = VESK_FONT_ATLAS_SPACING;
    uint32_t width = (uint32_t)vesk_GetNextPower((uint64_t)sqrt((double)area));
    uint32_t height = width;
    return vesk_GetBestFit(&font->collection, &width, &height) && width <= VESK_FONT_MAX_ATLAS_SIDE &&
           height <= VESK_FONT_MAX_ATLAS_SIDE && vesk__pack_images(&font->collection, width, height);
}

} // namespace

uint8_t* vesk__read_font_bytes(const char* path, uint64_t* size) {
    *size = 0;
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return nullptr;
    uint8_t* bytes = nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && (uint64_t)status.st_size < SIZE_MAX) {
        const size_t length = (size_t)status.st_size;
        bytes = (uint8_t*)malloc(length + 1);
        if (bytes && fread(bytes, 1, length, file) != length) {
            free(bytes);
            bytes = nullptr;
        }
        if (bytes) *size = length;
    }
    fclose(file);
    return bytes;
}

void vesk__set_font_push_constant_defaults(vesk_msdf_font_t* font) {
    vesk_font_push_constants_t& push = font->push_constants;
    const float shadow_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float settings[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(push.shadow_color, shadow_color, sizeof(shadow_color));
    memcpy(push.settings, settings, sizeof(settings));
    push.shadow_offset[0] = push.shadow_offset[1] = 2.0f;
    push.distance_scale[0] = push.distance_scale[1] = font->range * kDistanceScalePerRange;
    push.sampler_index = VESK_NO_BINDLESS_INDEX;
    push.image_index = VESK_NO_BINDLESS_INDEX;
    push.image_binding = font->collection.bitmap_array.layer_count > 1 ? kLayeredBinding : kSingleLayerBinding;
    push.reserved = 0;
    font->bindless_index = VESK_NO_BINDLESS_INDEX;
}

bool vesk__generate_font_glyphs(vesk_msdf_font_t* out, const uint8_t* ttf, uint64_t ttf_size, float size,
                                float range) {
    memset(out, 0, sizeof(*out));
    out->range = range;
    stbtt_fontinfo info;
    if (!ttf || !TableDirectoryFits(ttf, ttf_size) || !stbtt_InitFont(&info, ttf, 0)) {
        puts("Error initializing font\n");
        return false;
    }
    vesk_CreateImageAtlasCollection(&out->collection, vesk_format_r8g8b8a8_unorm, kGlyphCapacity);
    out->size = size;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, size);
    uint64_t area = 0;
    bool added = out->collection.capacity == kGlyphCapacity;
    for (int code = VESK_FONT_FIRST_GLYPH; added && code <= VESK_FONT_LAST_GLYPH; code++) {
        added = AddGlyph(out, &info, code, scale, &area);
    }
    if (!added || !PackGlyphs(out, area)) {
        puts("Unable to pack all fonts in to the image!");
        vesk_FreeImageCollection(&out->collection);
        memset(out, 0, sizeof(*out));
        out->range = range;
        return false;
    }
    CopyRegionsToCharacters(out);
    out->characters[kLineFeed].flags = vesk_font_character_line_break;
    vesk__set_font_push_constant_defaults(out);
    return true;
}

bool vesk_GenerateMSDF(vesk_msdf_font_t* out, const char* ttf_path, float size, float range) {
    uint64_t ttf_size = 0;
    uint8_t* ttf = vesk__read_font_bytes(ttf_path, &ttf_size);
    const bool generated = vesk__generate_font_glyphs(out, ttf, ttf_size, size, range);
    free(ttf);
    return generated;
}

void vesk_FreeFont(vesk_msdf_font_t* font) { vesk_FreeImageCollection(&font->collection); }

//-------------------------------------------------------------------------------------------------
// Measuring and settings
//-------------------------------------------------------------------------------------------------

float vesk_TextWidth(const vesk_msdf_font_t* font, const char* text, float size, float letter_spacing) {
    if (!font || !text) return 0.0f;
    float pen = 0.0f, widest = 0.0f;
    for (const unsigned char* byte = (const unsigned char*)text; *byte; byte++) {
        if (*byte > kLastAsciiByte) continue;
        const vesk_font_character_t& character = font->characters[*byte];
        if (character.flags == vesk_font_character_line_break) pen = 0.0f;
        pen += character.advance * size + letter_spacing;
        if (pen > widest) widest = pen;
    }
    return widest;
}

void vesk_SetFontTransform(vesk_msdf_font_t* font, const float transform[4]) {
    memcpy(font->push_constants.transform, transform, sizeof(font->push_constants.transform));
}

void vesk_SetFontShadowColor(vesk_msdf_font_t* font, float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    memcpy(font->push_constants.shadow_color, color, sizeof(color));
}

void vesk_SetFontShadowOffset(vesk_msdf_font_t* font, float x, float y) {
    font->push_constants.shadow_offset[0] = x;
    font->push_constants.shadow_offset[1] = y;
}

void vesk_SetFontSettings(vesk_msdf_font_t* font, float value) {
    for (float& setting : font->push_constants.settings) setting = value;
}

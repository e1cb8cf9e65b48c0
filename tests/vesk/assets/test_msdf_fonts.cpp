// MSDF fonts in host memory: the glyph set of DejaVu Sans (metrics from the font, every glyph packed
// into the atlas with the right inside and outside signs against stb_truetype's own raster), the font
// cache file saved and read back with equal metrics and atlas, text measuring (bytes above 127 skipped,
// line breaks), and truncated, damaged or odd cache files refused or read safely, never a crash.

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "assets/msdf_fonts.h"
#include "support/vesk/dejavu_font.h"
#include "support/temporary_folder.h"
#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both go to the generator and into the sign thresholds below. A field byte spans 255 steps over a
// range of 4 pixels, so one pixel of distance is 63.75 steps and the outline itself sits at 127.5.
constexpr float kSize = 32.0f, kRange = 4.0f;

// DejaVu Sans at 32 pixels, generated once for the whole program.
const vesk_msdf_font_t& Font() {
    // The lambda runs once, at the first call, and the font is kept until the program ends. Tests
    // share it, so they take it as const. A failed generation is recorded as a test failure but
    // the font is still returned, so callers get a reference either way.
    static vesk_msdf_font_t* font = [] {
        vesk_msdf_font_t* f = new vesk_msdf_font_t;
        if (!vesk_GenerateMSDF(f, test_kit::kDejaVuSansPath, kSize, kRange)) ADD_FAILURE() << "no font";
        return f;
    }();
    return *font;
}

// Gives an empty vector when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        // A short read is still appended; the loop ends at the first read that returns 0 bytes,
        // which is the end of the file or a read error.
        for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(file);
    }
    return bytes;
}

// The saved cache file of Font().
const Bytes& SavedFont() {
    // Saved and read back once, then held in memory, so the damage tests need no disk. The bytes
    // are shared between tests: one that wants to change them must work on a copy.
    static const Bytes* bytes = [] {
        test_kit::temporary_folder folder;
        const std::string path = folder.path + "/font.vfnt";
        EXPECT_TRUE(vesk_SaveMSDF(&Font(), path.c_str()));
        Bytes* b = new Bytes(ReadFile(path));
        unlink(path.c_str());
        return b;
    }();
    return *bytes;
}

// Reads four bytes, lowest first. The top byte is widened to uint32_t before the shift because a
// byte of 0x80 or more shifted by 24 would reach the sign bit of an int. The caller must make sure
// that at + 4 lies within bytes.
uint32_t U32At(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}
// Writes lowest byte first and overwrites in place, so the four bytes must already exist:
// 0x12345678 is stored as 78 56 34 12. PNG fields are big-endian, so values meant for them have to
// be passed with their bytes reversed.
void PutU32(Bytes* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

// Offset of the record count within the header. The records follow the header, then a 4-byte PNG
// length, then the PNG.
constexpr size_t kCountAt = 20;
constexpr size_t kRecordsAt = VESK_FONT_FILE_HEADER_BYTES;
// Holds just for files with the full VESK_FONT_CHARACTER_COUNT records; with another count the PNG
// length moves along with the end of the records.
constexpr size_t kPngLengthAt = kRecordsAt + VESK_FONT_CHARACTER_COUNT * VESK_FONT_FILE_RECORD_BYTES;

// A cache file without characters whose atlas is a 2 x 2 RGB PNG.
Bytes TinyRgbFontFile() {
    // Twelve different values, so that a swapped channel or pixel shows up when the atlas is
    // compared later.
    const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes png;
    // The writer hands its output to the callback, which appends it to png through the context
    // pointer. The last argument is the row stride: 2 pixels of 3 bytes make 6.
    stbi_write_png_to_func([](void* context, void* data, int size) {
        Bytes* out = (Bytes*)context;
        out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
    }, &png, 2, 2, 3, rgb, 6);
    // Zero-filled, so the record count in the header stays 0 and the PNG length can come straight
    // after the header. The extra 4 bytes are that length field.
    Bytes bytes(VESK_FONT_FILE_HEADER_BYTES + 4 + png.size(), 0);
    PutU32(&bytes, 0, VESK_FONT_FILE_MAGIC);
    PutU32(&bytes, 4, VESK_FONT_FILE_VERSION);
    PutU32(&bytes, VESK_FONT_FILE_HEADER_BYTES, (uint32_t)png.size());
    memcpy(bytes.data() + VESK_FONT_FILE_HEADER_BYTES + 4, png.data(), png.size());
    return bytes;
}

// Parses bytes as a cache file, with the console lines it printed.
bool Parse(vesk_msdf_font_t* font, const Bytes& bytes, std::string* out = nullptr) {
    // Capturing must end before the return, or the next capture would fail; the printed text is
    // therefore fetched even when the caller passes no out. The name "test.vfnt" is what the
    // parser's messages are expected to repeat.
    testing::internal::CaptureStdout();
    const bool read = vesk__parse_font_file(font, bytes.data(), bytes.size(), "test.vfnt");
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return read;
}

// Looks at the raw bytes, padding included, so a parser that reset the members one by one could
// still fail here.
void ExpectZeroed(const vesk_msdf_font_t& font) {
    const uint8_t* raw = (const uint8_t*)&font;
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(font), [](uint8_t b) { return b == 0; })) << "a refused file leaves a zeroed font";
}

// The middle of the three channels is the distance an MSDF encodes. For 200, 40, 120: the smaller
// of the first two is 40, the larger is 200, the smaller of 200 and 120 is 120, and the larger of
// 40 and 120 gives 120.
float MedianOfRgb(const uint8_t* texel) {
    const float r = texel[0], g = texel[1], b = texel[2];
    return std::max(std::min(r, g), std::min(std::max(r, g), b));
}

// ------------------------------------------------------------------------------------------------
// The glyph set
// ------------------------------------------------------------------------------------------------

TEST(MsdfFonts, GlyphSetAndMetricsFollowTheFont) {
    const vesk_msdf_font_t& font = Font();
    const test_kit::loaded_font& ttf = test_kit::dejavu_sans();
    ASSERT_TRUE(ttf.loaded);
    // Turns font units into pixels so that one em is kSize pixels; the expected metrics below are
    // all font units times this factor.
    const float scale = stbtt_ScaleForMappingEmToPixels(&ttf.info, kSize);
    EXPECT_EQ(font.size, kSize);
    EXPECT_EQ(font.range, kRange);
    // A font read from a cache file has 1 here instead, which the round trip test checks.
    EXPECT_EQ(font.loaded, 0u);
    // From '!' (33) to '~' (126) there are 126 - 33 + 1 = 94 characters.
    ASSERT_EQ(font.collection.count, 94u) << "every printable character but the space has a bitmap";
    ASSERT_EQ(font.collection.bitmap_array.layer_count, 1u);
    const vesk_bitmap_meta_t& layer = font.collection.bitmap_array.layers[0];

    float max_top = 0;
    for (int code = 0; code < VESK_FONT_CHARACTER_COUNT; code++) {
        SCOPED_TRACE(code);
        const vesk_font_character_t& c = font.characters[code];
        // Characters outside the glyph range keep an empty entry, but the line break carries its
        // flag so that text code can recognise it.
        if (code < VESK_FONT_FIRST_GLYPH || code > VESK_FONT_LAST_GLYPH) {
            EXPECT_EQ(c.advance, 0.0f);
            EXPECT_EQ(c.flags, code == '\n' ? (uint32_t)vesk_font_character_line_break : 0u);
            continue;
        }
        const int glyph = stbtt_FindGlyphIndex(&ttf.info, code);
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&ttf.info, glyph, &advance, &bearing);
        EXPECT_FLOAT_EQ(c.advance, advance * scale);
        // The space has an advance but no outline, so it takes no place in the atlas and must skip
        // the box checks below.
        if (code == ' ') {
            EXPECT_EQ(c.flags, (uint32_t)vesk_font_character_no_bitmap);
            EXPECT_EQ(c.region.width, 0u);
            continue;
        }
        EXPECT_EQ(c.flags, 0u);
        stbtt_GetGlyphBox(&ttf.info, glyph, &x0, &y0, &x1, &y1);
        // The quad starts one border left of the outline's box and one border above it, which
        // leaves room for the distance field to fall off outside the glyph.
        EXPECT_FLOAT_EQ(c.left, x0 * scale - VESK_FONT_GLYPH_BORDER);
        EXPECT_FLOAT_EQ(c.top, y1 * scale + VESK_FONT_GLYPH_BORDER);
        // A box of 10.3 pixels needs 11 texels, since the last part of a pixel takes a whole one;
        // the border is then added on both sides.
        EXPECT_EQ(c.width, ceilf((x1 - x0) * scale) + 2 * VESK_FONT_GLYPH_BORDER);
        EXPECT_EQ(c.height, ceilf((y1 - y0) * scale) + 2 * VESK_FONT_GLYPH_BORDER);
        EXPECT_EQ((float)c.region.width, c.width);
        EXPECT_EQ((float)c.region.height, c.height);
        EXPECT_GE(c.region.left, VESK_FONT_ATLAS_SPACING);
        // Region and spacing together must still fit in the layer, so a glyph packed last in a row
        // or column keeps its distance from the edge too.
        EXPECT_LE(c.region.left + c.region.width + VESK_FONT_ATLAS_SPACING, layer.width);
        EXPECT_LE(c.region.top + c.region.height + VESK_FONT_ATLAS_SPACING, layer.height);
        // Texture coordinates point at texel centres, hence the half: a left of 10 in a layer 256
        // wide gives 10.5 / 256.
        EXPECT_FLOAT_EQ(c.region.uv[0], (c.region.left + 0.5f) / layer.width);
        max_top = std::max(max_top, c.top);
    }
    // The highest top among the glyphs with a bitmap. The space and the characters outside the
    // range leave the loop body before they can count.
    EXPECT_EQ(font.max_top, max_top);

    const vesk_font_push_constants_t& push = font.push_constants;
    EXPECT_FLOAT_EQ(push.distance_scale[0], kRange / 512);
    EXPECT_EQ(push.shadow_color[3], 1.0f);
    EXPECT_EQ(push.shadow_offset[0], 2.0f);
    EXPECT_EQ(push.settings[3], 1.0f);
    EXPECT_EQ(push.image_binding, 1u) << "one layer";
    EXPECT_EQ(font.bindless_index, VESK_NO_BINDLESS_INDEX);
}

// Every atlas texel of every glyph agrees in sign with stb_truetype's own raster of the outline: a
// texel a whole pixel inside (or outside) the raster's coverage reads inside (or outside), and a texel
// that reads clearly inside (or outside) lies in a pixel the outline covers (or leaves) at least in
// part. So the glyphs were generated with the right signs and packed where their regions say.
TEST(MsdfFonts, AtlasTexelsHaveTheOutlinesInsideAndOutsideSigns) {
    const vesk_msdf_font_t& font = Font();
    const test_kit::loaded_font& ttf = test_kit::dejavu_sans();
    const float scale = stbtt_ScaleForMappingEmToPixels(&ttf.info, kSize);
    const vesk_bitmap_meta_t& layer = font.collection.bitmap_array.layers[0];
    const uint8_t* atlas = font.collection.bitmap_array.data;
    // Half a pixel inside or outside, in the field's bytes (range 4: a pixel is 255 / 4).
    constexpr float kClearlyInside = 127.5f + 255.0f / kRange / 2, kClearlyOutside = 127.5f - 255.0f / kRange / 2;
    // Starts at '!' because the space has no region to compare.
    for (int code = '!'; code <= VESK_FONT_LAST_GLYPH; code++) {
        SCOPED_TRACE(std::string(1, (char)code));
        const vesk_font_character_t& c = font.characters[code];
        int w = 0, h = 0, x_offset = 0, y_offset = 0;
        // The raster has its own size and origin: the offsets say where its top left pixel lies
        // relative to the pen, and they are needed to line it up with the atlas region. The buffer
        // belongs to the caller and is freed after the loops.
        unsigned char* coverage = stbtt_GetGlyphBitmap(&ttf.info, scale, scale, stbtt_FindGlyphIndex(&ttf.info, code),
                                                       &w, &h, &x_offset, &y_offset);
        // The atlas region has a border and so reaches beyond the raster. Positions outside count
        // as uncovered, and the bounds are tested before the buffer is read.
        auto covered = [&](int u, int v) { return u < 0 || v < 0 || u >= w || v >= h ? 0 : coverage[v * w + u]; };
        uint32_t inside = 0, outside = 0;
        for (uint32_t j = 0; j < c.region.height; j++) {
            for (uint32_t i = 0; i < c.region.width; i++) {
                // The texel's centre in stb_truetype's raster: pixels right of the pen, down from the baseline.
                const int u = (int)floorf(c.left + i + 0.5f - x_offset), v = (int)floorf(-c.top + j + 0.5f - y_offset);
                // Over the 3 x 3 pixels around the texel. At most one of the two can stay true, as
                // the middle pixel cannot be both full and empty; near the outline both turn false
                // and the strict sign test is skipped.
                bool all_in = true, all_out = true;
                for (int dv = -1; dv <= 1; dv++) {
                    for (int du = -1; du <= 1; du++) {
                        all_in = all_in && covered(u + du, v + dv) == 255;
                        all_out = all_out && covered(u + du, v + dv) == 0;
                    }
                }
                // Rows are stride bytes apart and a texel is 4 bytes. The row is widened to 64
                // bits before the multiplication so that the offset does not wrap.
                const uint8_t* texel = atlas + (uint64_t)(c.region.top + j) * layer.stride + (c.region.left + i) * 4;
                const float median = MedianOfRgb(texel);
                // One comparison serves both cases: when all_out holds, all_in is false, so the
                // median must then be at or below 127.5. Alpha has to agree with the median's
                // sign.
                if (all_in || all_out) {
                    ASSERT_EQ(median > 127.5f, all_in) << "texel " << i << ", " << j;
                    ASSERT_EQ(texel[3] > 127, all_in) << "alpha of texel " << i << ", " << j;
                }
                // The opposite direction, from field to raster. At range 4 the bounds are 127.5 +
                // 31.875 = 159.375 and 127.5 - 31.875 = 95.625; between them the edge passes too
                // close to say anything about coverage.
                if (median > kClearlyInside) {
                    ASSERT_GT(covered(u, v), 0) << "texel " << i << ", " << j;
                    inside++;
                }
                if (median < kClearlyOutside) {
                    ASSERT_LT(covered(u, v), 255) << "texel " << i << ", " << j;
                    outside++;
                }
            }
        }
        stbtt_FreeBitmap(coverage, nullptr);
        // Guards against an empty loop: a glyph with no region, or a field that is the same
        // everywhere, would otherwise pass without one real comparison.
        EXPECT_GT(inside, 0u);
        EXPECT_GT(outside, 0u);
    }

    // The hole of 'O' is outside, its ring inside.
    const vesk_font_character_t& o = font.characters['O'];
    // The middle texel of the region, which for 'O' falls into the hole.
    const uint8_t* centre = atlas + (uint64_t)(o.region.top + o.region.height / 2) * layer.stride +
                            (o.region.left + o.region.width / 2) * 4;
    EXPECT_LT(MedianOfRgb(centre), 100.0f);
    // Same row, but two texels past the left border, where the stroke of the 'O' is.
    const uint8_t* ring = atlas + (uint64_t)(o.region.top + o.region.height / 2) * layer.stride +
                          (o.region.left + VESK_FONT_GLYPH_BORDER + 2) * 4;
    EXPECT_GT(MedianOfRgb(ring), 155.0f);
}

TEST(MsdfFonts, GeneratingFromWhatIsNotAFontIsRefused) {
    test_kit::temporary_folder folder;
    const Bytes& ttf = test_kit::dejavu_sans().bytes;
    // Contents to write into a .ttf file, from nothing at all to a real font cut short, so that
    // both a missing header and tables beyond the end are met.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"the first kilobyte of a font: its tables lie past the end", Bytes(ttf.begin(), ttf.begin() + 1024)},
        {"a table directory cut short", Bytes(ttf.begin(), ttf.begin() + 40)},
    };
    const std::string path = folder.path + "/font.ttf";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FILE* file = fopen(path.c_str(), "wb");
        // data() of an empty vector may be null, so the empty case opens and closes the file
        // without a write.
        if (!k.bytes.empty()) fwrite(k.bytes.data(), 1, k.bytes.size(), file);
        fclose(file);
        vesk_msdf_font_t font;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(vesk_GenerateMSDF(&font, path.c_str(), 24, 3));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error initializing font\n\n");
        // A range of 3 shows that the arguments are stored even when the font cannot be read, and
        // the count of 0 that no glyph was added.
        EXPECT_EQ(font.range, 3.0f);
        EXPECT_EQ(font.collection.count, 0u);
    }
    unlink(path.c_str());
    vesk_msdf_font_t font;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_GenerateMSDF(&font, (folder.path + "/missing.ttf").c_str(), 24, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error initializing font\n\n");
    // On Linux a folder can be opened for reading and fails at the first read, so this takes
    // another way than a missing file. The text printed is captured but not compared.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_GenerateMSDF(&font, folder.path.c_str(), 24, 3)) << "a folder";
    testing::internal::GetCapturedStdout();
}

// ------------------------------------------------------------------------------------------------
// The font cache file
// ------------------------------------------------------------------------------------------------

void ExpectSameCharacters(const vesk_msdf_font_t& a, const vesk_msdf_font_t& b, int count) {
    // Compares exactly, without a float tolerance, because a saved value has to come back bit for
    // bit. The first count characters are compared; a count of 0 compares nothing.
    for (int code = 0; code < count; code++) {
        SCOPED_TRACE(code);
        const vesk_font_character_t &x = a.characters[code], &y = b.characters[code];
        EXPECT_EQ(x.left, y.left);
        EXPECT_EQ(x.top, y.top);
        EXPECT_EQ(x.width, y.width);
        EXPECT_EQ(x.height, y.height);
        EXPECT_EQ(x.advance, y.advance);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.region.top, y.region.top);
        EXPECT_EQ(x.region.left, y.region.left);
        EXPECT_EQ(x.region.width, y.region.width);
        EXPECT_EQ(x.region.height, y.region.height);
        EXPECT_EQ(memcmp(x.region.uv, y.region.uv, sizeof(x.region.uv)), 0);
        EXPECT_EQ(x.region.uv_packed, y.region.uv_packed);
    }
}

TEST(MsdfFonts, SavedFontReadsBackWithEqualMetricsAndAtlas) {
    const vesk_msdf_font_t& font = Font();
    test_kit::temporary_folder folder;
    const std::string path = folder.path + "/font.vfnt";
    ASSERT_TRUE(vesk_SaveMSDF(&font, path.c_str()));
    const Bytes bytes = ReadFile(path);
    // Makes sure the fields read below exist, as U32At does not check its offset.
    ASSERT_GT(bytes.size(), kPngLengthAt + 4);
    EXPECT_EQ(U32At(bytes, 0), VESK_FONT_FILE_MAGIC);
    EXPECT_EQ(U32At(bytes, 4), VESK_FONT_FILE_VERSION);
    EXPECT_EQ(U32At(bytes, kCountAt), 256u);
    EXPECT_EQ(U32At(bytes, kPngLengthAt), bytes.size() - kPngLengthAt - 4) << "the PNG is stored at its exact size";

    vesk_msdf_font_t read;
    ASSERT_TRUE(vesk_ReadMSDF(&read, path.c_str()));
    EXPECT_EQ(read.loaded, 1u);
    EXPECT_EQ(read.size, font.size);
    EXPECT_EQ(read.range, font.range);
    EXPECT_EQ(read.max_top, font.max_top);
    ExpectSameCharacters(font, read, VESK_FONT_CHARACTER_COUNT);
    EXPECT_EQ(vesk_TextWidth(&read, "Hello, world", 1.5f, 1), vesk_TextWidth(&font, "Hello, world", 1.5f, 1));
    ASSERT_EQ(read.collection.bitmap_array.layer_count, 1u);
    const vesk_bitmap_meta_t &a = font.collection.bitmap_array.layers[0], &b = read.collection.bitmap_array.layers[0];
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(b.channels, 4u);
    // Must stop the test on a mismatch, since memcmp reads a.size bytes from both atlases.
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(memcmp(font.collection.bitmap_array.data, read.collection.bitmap_array.data, a.size), 0);
    EXPECT_EQ(read.collection.copy_regions[0].width, a.width);
    EXPECT_EQ(memcmp(&read.push_constants, &font.push_constants, sizeof(read.push_constants)), 0);

    // A read font saves again to the same bytes.
    const std::string again = folder.path + "/again.vfnt";
    // Has to come before vesk_FreeFont, while the read font still owns its atlas.
    ASSERT_TRUE(vesk_SaveMSDF(&read, again.c_str()));
    EXPECT_EQ(ReadFile(again), bytes);
    vesk_FreeFont(&read);
    unlink(path.c_str());
    unlink(again.c_str());
}

TEST(MsdfFonts, SavingWithoutAnAtlasOrAPlaceToWriteFails) {
    test_kit::temporary_folder folder;
    // A zeroed font has no atlas layer, so there is nothing to save.
    vesk_msdf_font_t empty = {};
    const std::string path = folder.path + "/font.vfnt";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_SaveMSDF(&empty, path.c_str()));
    testing::internal::GetCapturedStdout();
    // True both when no file was made and when an empty one was left.
    EXPECT_TRUE(ReadFile(path).empty());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_SaveMSDF(&Font(), (folder.path + "/no/such/folder.vfnt").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open font file for writing!\n");

    // A failed save leaves the file that was there.
    FILE* file = fopen(path.c_str(), "wb");
    fputs("old", file);
    fclose(file);
    testing::internal::CaptureStdout();
    // Opening a file for writing empties it, so the missing atlas has to be noticed before path is
    // touched; otherwise "old" would be gone.
    EXPECT_FALSE(vesk_SaveMSDF(&empty, path.c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    unlink(path.c_str());
}

TEST(MsdfFonts, TruncatedFilesAreRefused) {
    const Bytes& saved = SavedFont();
    ASSERT_FALSE(saved.empty());
    // Every cut through the header, the first records and the last record with the PNG length; every
    // 13th byte between; a hundred cuts through the PNG.
    std::vector<size_t> cuts;
    // Steps by 1 below 200 and in the last 64 bytes before the PNG length, by 13 between. The end
    // of the range also cuts inside the length field and the first bytes of the PNG, and n = 0 is
    // the empty file.
    for (size_t n = 0; n < kPngLengthAt + 8; n += n < 200 || n + 64 > kPngLengthAt ? 1 : 13) cuts.push_back(n);
    // Each step is longer than a 97th of the file, so this adds at most 97 cuts. The bound is
    // strict because the whole file would be read successfully.
    for (size_t n = kPngLengthAt + 8; n < saved.size(); n += saved.size() / 97 + 1) cuts.push_back(n);
    cuts.push_back(saved.size() - 1);
    testing::internal::CaptureStdout();
    for (size_t n : cuts) {
        vesk_msdf_font_t font;
        // The same buffer is used throughout; the length n alone makes the file shorter.
        ASSERT_FALSE(vesk__parse_font_file(&font, saved.data(), n, "test.vfnt")) << n;
        ExpectZeroed(font);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // One message for each cut. A cut that appears twice in the list is parsed twice and so still
    // matches the size.
    EXPECT_EQ(test_kit::count_lines_with(printed, "Font file is truncated or damaged: test.vfnt"), cuts.size());
    vesk_msdf_font_t font;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vesk_ReadMSDF(&font, "/nonexistent/font.vfnt"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open font file: /nonexistent/font.vfnt\n");
}

TEST(MsdfFonts, DamagedFilesAreRefused) {
    const Bytes& saved = SavedFont();
    const size_t png_at = kPngLengthAt + 4;
    // Each case overwrites one 32-bit value in an otherwise good file. The last two are PNG
    // fields, so their bytes are reversed: 0x01100000 is stored as 00 00 10 01, which reads
    // big-endian as 0x1001 = 4097. A count of 257 moves the place of the PNG length one record on,
    // into the PNG itself.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"another magic", 0, 0x464E5456, "Unknown font file format (magic: 0x464E5456). Please regenerate the font cache.\n"},
        {"a count of 2^32 - 1", kCountAt, 0xFFFFFFFFu, "truncated or damaged"},
        {"a count one record too many", kCountAt, 257, "truncated or damaged"},
        {"a PNG length past the end", kPngLengthAt, (uint32_t)(saved.size() - png_at + 1), "truncated or damaged"},
        {"a PNG length of 2^32 - 1", kPngLengthAt, 0xFFFFFFFFu, "truncated or damaged"},
        {"a PNG length of 0", kPngLengthAt, 0, "truncated or damaged"},
        {"not a PNG", png_at, 0x12345678, "truncated or damaged"},
        {"a PNG 2^31 pixels wide", png_at + 16, 0x00000080, "truncated or damaged"},      // IHDR width, big-endian
        {"a PNG 4097 pixels tall", png_at + 20, 0x01100000, "truncated or damaged"},      // IHDR height
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A copy for each case, so that one damage does not carry over to the next or into
        // SavedFont().
        Bytes bytes = saved;
        PutU32(&bytes, k.at, k.value);
        vesk_msdf_font_t font;
        std::string printed;
        EXPECT_FALSE(Parse(&font, bytes, &printed));
        EXPECT_NE(printed.find(k.message), std::string::npos) << printed;
        // Holds for the PNG cases as well, where the records before the fault are good: characters
        // already read must not remain.
        ExpectZeroed(font);
    }

    // A PNG of some 80 bytes that says it is 1000 x 1000 (more pixels than its bytes can hold), or
    // whose pixel chunk claims close to a gigabyte: refused before anything that size is allocated.
    const size_t tiny_png_at = VESK_FONT_FILE_HEADER_BYTES + 4;
    // The signature takes 8 bytes. The header chunk takes 25: length 4, type 4, data 13 and
    // checksum 4.
    const size_t pixel_chunk_length_at = tiny_png_at + 8 + 25; // after the signature and the header chunk
    // Values are again given with reversed bytes: 0xE8030000 is stored as 00 00 03 E8, big-endian
    // 1000. A value of 0 marks the case whose length depends on the file's size and is worked out
    // in the loop.
    struct Tiny {
        const char* name;
        size_t at;
        uint32_t value;
    } tiny[] = {
        {"1000 wide", tiny_png_at + 16, 0xE8030000}, // big-endian
        {"1000 tall", tiny_png_at + 20, 0xE8030000},
        {"a pixel chunk of 989,855,764 bytes", pixel_chunk_length_at, 0x14A9003B},
        {"a pixel chunk one byte past the end", pixel_chunk_length_at, 0},
    };
    // Confirms that the chunk after the header is the pixel chunk, so the offsets above hit its
    // length. The temporary vector lives to the end of the expression, so the pointer into it is
    // valid during the compare.
    ASSERT_EQ(memcmp(&TinyRgbFontFile()[pixel_chunk_length_at + 4], "IDAT", 4), 0);
    for (const Tiny& k : tiny) {
        SCOPED_TRACE(k.name);
        Bytes bytes = TinyRgbFontFile();
        if (k.value) {
            PutU32(&bytes, k.at, k.value);
        } else {
            // Length, type and checksum take 12 bytes of the chunk. With 40 bytes left from k.at,
            // 28 is the longest data that still fits, and this gives 29.
            const uint32_t length = (uint32_t)(bytes.size() - k.at - 12 + 1);
            // PutU32 writes the lowest byte first, so swapping beforehand leaves the big-endian
            // order a PNG needs.
            PutU32(&bytes, k.at, __builtin_bswap32(length));
        }
        vesk_msdf_font_t font;
        std::string printed;
        EXPECT_FALSE(Parse(&font, bytes, &printed));
        EXPECT_NE(printed.find("truncated or damaged"), std::string::npos) << printed;
        ExpectZeroed(font);
    }
}

// Files whose count or version differ from what is written today, and an RGB atlas.
TEST(MsdfFonts, OlderAndOddFilesReadSafely) {
    const Bytes& saved = SavedFont();
    const Bytes records(saved.begin() + kRecordsAt, saved.begin() + kPngLengthAt);
    const Bytes png_part(saved.begin() + kPngLengthAt, saved.end());
    // Puts a file together from the saved header with a new count, the given records, and the
    // saved PNG with its length. The body must hold exactly count records, or the parser will look
    // for the PNG length in the wrong place.
    auto with_records = [&](uint32_t count, const Bytes& body) {
        Bytes bytes(saved.begin(), saved.begin() + kRecordsAt);
        PutU32(&bytes, kCountAt, count);
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.insert(bytes.end(), png_part.begin(), png_part.end());
        return bytes;
    };

    {
        SCOPED_TRACE("version 1 warns and reads");
        Bytes bytes = saved;
        PutU32(&bytes, 4, 1);
        vesk_msdf_font_t font;
        std::string printed;
        EXPECT_TRUE(Parse(&font, bytes, &printed));
        // The current version is spelled out in the text, so raising VESK_FONT_FILE_VERSION means
        // changing it here.
        EXPECT_EQ(printed, "Warning: Font file version 1 is older than current version 2\n");
        ExpectSameCharacters(font, Font(), VESK_FONT_CHARACTER_COUNT);
        vesk_FreeFont(&font);
    }
    {
        SCOPED_TRACE("300 records: 256 read, the rest skipped, the atlas still found");
        Bytes body = records;
        // 256 + 44 = 300. The added records are copies of the first one; they must not be written
        // past the character table, yet have to be stepped over to reach the PNG length.
        for (int i = 0; i < 44; i++) body.insert(body.end(), records.begin(), records.begin() + VESK_FONT_FILE_RECORD_BYTES);
        vesk_msdf_font_t font;
        EXPECT_TRUE(Parse(&font, with_records(300, body)));
        ExpectSameCharacters(font, Font(), VESK_FONT_CHARACTER_COUNT);
        EXPECT_EQ(font.collection.bitmap_array.layer_count, 1u);
        vesk_FreeFont(&font);
    }
    {
        SCOPED_TRACE("10 records fill characters 0 to 9");
        vesk_msdf_font_t font;
        Bytes body(records.begin(), records.begin() + 10 * VESK_FONT_FILE_RECORD_BYTES);
        body[0] = 0x11; // character 0's left, so that the first record is seen to be read
        EXPECT_TRUE(Parse(&font, with_records(10, body)));
        EXPECT_NE(font.characters[0].left, 0.0f);
        ExpectSameCharacters(font, Font(), 0);
        // Characters without a record stay zero. The line break is character 10, but its flags are
        // not looked at here.
        for (int code = 10; code < VESK_FONT_CHARACTER_COUNT; code++) {
            ASSERT_EQ(font.characters[code].advance, 0.0f) << code;
            ASSERT_EQ(font.characters[code].region.width, 0u) << code;
        }
        vesk_FreeFont(&font);
    }
    {
        SCOPED_TRACE("an RGB atlas is read as RGBA");
        vesk_msdf_font_t font;
        const Bytes bytes = TinyRgbFontFile();
        ASSERT_TRUE(Parse(&font, bytes));
        const vesk_bitmap_meta_t& layer = font.collection.bitmap_array.layers[0];
        EXPECT_EQ(layer.channels, 4u);
        // 2 pixels of 4 bytes make a row of 8, and two rows make the 16 bytes in total. The
        // missing alpha is filled with 255.
        EXPECT_EQ(layer.stride, 8u);
        EXPECT_EQ(font.collection.bitmap_array.total_size, 16u);
        EXPECT_EQ(Bytes(font.collection.bitmap_array.data, font.collection.bitmap_array.data + 16),
                  (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
        vesk_FreeFont(&font);
    }
}

// ------------------------------------------------------------------------------------------------
// Measuring and settings
// ------------------------------------------------------------------------------------------------

TEST(MsdfFonts, TextWidth) {
    // Advances are set by hand to small whole numbers, so the widths can be worked out and
    // compared exactly.
    vesk_msdf_font_t font = {};
    font.characters['a'].advance = 10;
    font.characters['b'].advance = 12;
    font.characters[' '].advance = 5;
    font.characters[' '].flags = vesk_font_character_no_bitmap;
    font.characters['\n'].flags = vesk_font_character_line_break;
    // Every character up to 127 adds advance x size + spacing, the last one included. In "a\nab"
    // the first line is 21; the break has no advance but adds its spacing of 1 to the second,
    // which becomes 1 + 21 + 25 = 47.
    struct Case {
        const char* text;
        float size, spacing, width;
    } cases[] = {
        {"ab", 2, 1, 46},               // (10 x 2 + 1) + (12 x 2 + 1)
        {"", 2, 1, 0},
        {"a\xC3\xA9" "b", 2, 1, 46},    // the two bytes of an accented letter count for nothing
        {"\xFF\x80", 2, 1, 0},
        {"a b", 1, 0, 27},              // a space without a bitmap still advances
        {"ab\na", 2, 1, 46},            // the widest line
        {"a\nab", 2, 1, 47},            // the line break's spacing starts the second line
    };
    for (const Case& k : cases) EXPECT_EQ(vesk_TextWidth(&font, k.text, k.size, k.spacing), k.width) << k.text;
    // A null text measures 0, like an empty one.
    EXPECT_EQ(vesk_TextWidth(&font, nullptr, 1, 1), 0.0f);

    const vesk_msdf_font_t& dejavu = Font();
    float sum = 0;
    // The cast keeps the index from going negative where char is signed. The sum is compared with
    // a float tolerance, since these advances are not whole numbers.
    for (const char* c = "Width"; *c; c++) sum += dejavu.characters[(unsigned char)*c].advance * 0.5f;
    EXPECT_FLOAT_EQ(vesk_TextWidth(&dejavu, "Width", 0.5f, 0), sum);
}

TEST(MsdfFonts, Settings) {
    vesk_msdf_font_t font = {};
    const float transform[4] = {0.1f, 0.2f, -1, -1};
    vesk_SetFontTransform(&font, transform);
    // The four components differ from each other, so one stored in another's place would show in
    // the checked entries.
    vesk_SetFontShadowColor(&font, 1, 0.5f, 0.25f, 0.75f);
    vesk_SetFontShadowOffset(&font, 3, 4);
    vesk_SetFontSettings(&font, 0.5f);
    const vesk_font_push_constants_t& push = font.push_constants;
    EXPECT_EQ(memcmp(push.transform, transform, sizeof(transform)), 0);
    EXPECT_EQ(push.shadow_color[1], 0.5f);
    EXPECT_EQ(push.shadow_color[3], 0.75f);
    EXPECT_EQ(push.shadow_offset[1], 4.0f);
    // The single argument is spread over all the entries of settings.
    for (float setting : push.settings) EXPECT_EQ(setting, 0.5f);
}

} // namespace

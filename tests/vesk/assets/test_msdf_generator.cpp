// MSDF glyph generation on DejaVu Sans: every printable ASCII glyph against stb_truetype's own
// rasteriser (sides of the outline and where the outline lies), sharp corners of "I" and "A", the
// encoding on "O", glyphs without outlines and bad requests, outlines given directly (cubic curves,
// overlapping and reversed contours, degenerate contours) and the allocation callbacks.

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "assets/msdf_generator.h"
#include "support/vesk/dejavu_font.h"

namespace {

constexpr uint32_t kBorder = 8;
constexpr float kGeneratorRange = 4.0f;
constexpr int kOracleOversampling = 16;  // the fine rasterisation that classifies probe points

using test_kit::dejavu_sans;
using test_kit::loaded_font;

// A generated bitmap, freed on scope exit, with decoding helpers in bitmap pixels (texel centres at
// i + 0.5, y down) and distances in pixels (positive inside).
struct glyph_field {
    vesk__msdf_bitmap_t bitmap = {};
    bool generated = false;
    float range = kGeneratorRange;

    glyph_field() = default;
    glyph_field(const glyph_field&) = delete;
    glyph_field& operator=(const glyph_field&) = delete;
    ~glyph_field() { vesk__msdf_free_bitmap(&bitmap, nullptr); }

    float channel(int x, int y, int c) const {
        x = x < 0 ? 0 : x >= (int)bitmap.width ? (int)bitmap.width - 1 : x;
        y = y < 0 ? 0 : y >= (int)bitmap.height ? (int)bitmap.height - 1 : y;
        return (bitmap.pixels[((size_t)y * bitmap.width + x) * 4 + c] / 255.0f - 0.5f) * range;
    }
    static float median(float a, float b, float c) { return fmaxf(fminf(a, b), fminf(fmaxf(a, b), c)); }
    float texel_median(int x, int y) const { return median(channel(x, y, 0), channel(x, y, 1), channel(x, y, 2)); }
    int channel_spread(int x, int y) const {  // bytes between the largest and smallest colour channel
        const uint8_t* t = bitmap.pixels + ((size_t)y * bitmap.width + x) * 4;
        int lo = t[0] < t[1] ? t[0] : t[1], hi = t[0] < t[1] ? t[1] : t[0];
        return (t[2] > hi ? t[2] : hi) - (t[2] < lo ? t[2] : lo);
    }
    // Bilinear sample as a GPU sampler reads it; channel 3 is the plain distance.
    float sample(float bx, float by, int c) const {
        float u = bx - 0.5f, v = by - 0.5f;
        int x0 = (int)floorf(u), y0 = (int)floorf(v);
        float fx = u - x0, fy = v - y0;
        return (channel(x0, y0, c) * (1 - fx) + channel(x0 + 1, y0, c) * fx) * (1 - fy) +
               (channel(x0, y0 + 1, c) * (1 - fx) + channel(x0 + 1, y0 + 1, c) * fx) * fy;
    }
    float sample_median(float bx, float by) const {
        return median(sample(bx, by, 0), sample(bx, by, 1), sample(bx, by, 2));
    }
};

void generate_glyph(glyph_field* field, int codepoint, float size, float range = kGeneratorRange) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded) << test_kit::kDejaVuSansPath << " is missing (package fonts-dejavu-core)";
    float scale = stbtt_ScaleForMappingEmToPixels(&font.info, size);
    field->range = range;
    field->generated = vesk__msdf_gen_glyph(&field->bitmap, &font.info, stbtt_FindGlyphIndex(&font.info, codepoint),
                                            kBorder, scale, range, nullptr);
}

// stb_truetype's coverage raster of a glyph at `scale`, read at points in font pixels (x right, y down).
struct raster {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, x_offset = 0, y_offset = 0;
    float oversampling = 1.0f;

    raster(int glyph, float scale, float oversampling_) : oversampling(oversampling_) {
        pixels = stbtt_GetGlyphBitmap(&dejavu_sans().info, scale * oversampling, scale * oversampling, glyph, &width,
                                      &height, &x_offset, &y_offset);
    }
    raster(const raster&) = delete;
    raster& operator=(const raster&) = delete;
    ~raster() { stbtt_FreeBitmap(pixels, nullptr); }

    int coverage(double px, double py) const {
        int u = (int)floor(px * oversampling - x_offset), v = (int)floor(py * oversampling - y_offset);
        return (u < 0 || v < 0 || u >= width || v >= height) ? 0 : pixels[v * width + u];
    }
};

constexpr int kFull = 250, kEmpty = 5;  // coverage read as wholly inside or wholly outside

//-------------------------------------------------------------------------------------------------
// Glyphs of DejaVu Sans
//-------------------------------------------------------------------------------------------------

// Every printable glyph at two sizes: texels whose whole neighbourhood the rasteriser covers (or leaves
// empty) read inside (outside) in the median and in the plain distance, so the outline lies within
// about a texel of the rasteriser's; and a texel the median puts 1.5 pixels or more from the outline
// is on that side in the raster.
TEST(MsdfGenerator, EveryPrintableGlyphAgreesWithTheRasteriser) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded) << test_kit::kDejaVuSansPath << " is missing (package fonts-dejavu-core)";
    int inside_total = 0;
    for (float size : {24.0f, 48.0f})
        for (int codepoint = 33; codepoint <= 126; ++codepoint) {
            SCOPED_TRACE(testing::Message() << "'" << (char)codepoint << "' at " << size << " px");
            int glyph = stbtt_FindGlyphIndex(&font.info, codepoint);
            float scale = stbtt_ScaleForMappingEmToPixels(&font.info, size);
            glyph_field field;
            generate_glyph(&field, codepoint, size);
            ASSERT_TRUE(field.generated);
            const vesk__msdf_bitmap_t& b = field.bitmap;

            int x0, y0, x1, y1;
            ASSERT_TRUE(stbtt_GetGlyphBox(&font.info, glyph, &x0, &y0, &x1, &y1));
            EXPECT_EQ(b.width, (uint32_t)ceil((x1 - x0) * (double)scale) + 2 * kBorder);
            EXPECT_EQ(b.height, (uint32_t)ceil((y1 - y0) * (double)scale) + 2 * kBorder);
            EXPECT_NEAR(b.left, x0 * scale - kBorder, 1e-3);
            EXPECT_NEAR(b.top, y1 * scale + kBorder, 1e-3);

            raster oracle(glyph, scale, 1.0f);
            int inside = 0, outside = 0;
            for (uint32_t y = 0; y < b.height; ++y)
                for (uint32_t x = 0; x < b.width; ++x) {
                    double px = b.left + x + 0.5, py = -b.top + y + 0.5;  // the texel centre in font pixels
                    int full = 0, empty = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            int c = oracle.coverage(px + dx, py + dy);
                            full += c >= kFull, empty += c <= kEmpty;
                        }
                    float median = field.texel_median(x, y), plain = field.channel(x, y, 3);
                    if (full == 9) {
                        ++inside;
                        ASSERT_GT(median, 0.0f) << "texel " << x << ", " << y;
                        ASSERT_GT(plain, 0.0f) << "texel " << x << ", " << y;
                    } else if (empty == 9) {
                        ++outside;
                        ASSERT_LT(median, 0.0f) << "texel " << x << ", " << y;
                        ASSERT_LT(plain, 0.0f) << "texel " << x << ", " << y;
                    }
                    if (median >= 1.5f) {
                        ASSERT_GE(oracle.coverage(px, py), 128) << "texel " << x << ", " << y;
                    }
                    if (median <= -1.5f) {
                        ASSERT_LT(oracle.coverage(px, py), 128) << "texel " << x << ", " << y;
                    }
                }
            EXPECT_GT(outside, (int)(b.width * b.height) / 4);
            inside_total += inside;
        }
    EXPECT_GT(inside_total, 5000);
}

// A fine raster's verdict on points in font pixels: +1 wholly inside and -1 wholly outside, for points
// whose fine pixels within a quarter pixel all agree; 0 near the outline.
struct fine_verdicts {
    static constexpr int kOversampling = 8, kReach = 2;  // fine pixels per pixel; a quarter pixel of them
    std::vector<int8_t> verdicts;
    int width = 0, height = 0, x_offset = 0, y_offset = 0;

    fine_verdicts(int glyph, float scale) {
        raster fine(glyph, scale, (float)kOversampling);
        width = fine.width + 2 * kReach, height = fine.height + 2 * kReach;
        x_offset = fine.x_offset - kReach, y_offset = fine.y_offset - kReach;
        auto at = [&](int u, int v) {
            u -= kReach, v -= kReach;
            return (u < 0 || v < 0 || u >= fine.width || v >= fine.height) ? 0 : (int)fine.pixels[v * fine.width + u];
        };
        // Smallest and largest coverage in each window, rows then columns.
        std::vector<uint8_t> row_lo(width * height), row_hi(width * height);
        for (int v = 0; v < height; ++v)
            for (int u = 0; u < width; ++u) {
                int lo = 255, hi = 0;
                for (int d = -kReach; d <= kReach; ++d)
                    lo = std::min(lo, at(u + d, v)), hi = std::max(hi, at(u + d, v));
                row_lo[v * width + u] = (uint8_t)lo, row_hi[v * width + u] = (uint8_t)hi;
            }
        verdicts.assign(width * height, 0);
        for (int v = 0; v < height; ++v)
            for (int u = 0; u < width; ++u) {
                int lo = 255, hi = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    int w = std::clamp(v + d, 0, height - 1);
                    lo = std::min(lo, (int)row_lo[w * width + u]), hi = std::max(hi, (int)row_hi[w * width + u]);
                }
                verdicts[v * width + u] = lo >= kFull ? 1 : hi <= kEmpty ? -1 : 0;
            }
    }
    int at(double px, double py) const {
        int u = (int)floor(px * kOversampling - x_offset), v = (int)floor(py * kOversampling - y_offset);
        return (u < 0 || v < 0 || u >= width || v >= height) ? -1 : verdicts[v * width + u];
    }
};

// What a GPU draws: the bilinearly sampled median, probed 16 times per texel over every printable glyph
// at small sizes, never lies on the wrong side of the outline by more than a small fraction of a pixel
// where the fine raster puts the point a quarter pixel or more from it. Without the clash repair, thin
// stems and inner corners ("a", "f", "+") show artefacts of up to half a pixel here.
TEST(MsdfGenerator, SampledMedianHasNoArtefacts) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    constexpr int kProbes = 4;  // per texel side
    constexpr float kWorstAllowed = 0.15f;  // pixels on the wrong side
    for (float size : {16.0f, 32.0f})
        for (int codepoint = 33; codepoint <= 126; ++codepoint) {
            SCOPED_TRACE(testing::Message() << "'" << (char)codepoint << "' at " << size << " px");
            int glyph = stbtt_FindGlyphIndex(&font.info, codepoint);
            glyph_field field;
            generate_glyph(&field, codepoint, size);
            ASSERT_TRUE(field.generated);
            const vesk__msdf_bitmap_t& b = field.bitmap;
            fine_verdicts truth(glyph, stbtt_ScaleForMappingEmToPixels(&font.info, size));
            float worst = 0.0f, worst_x = 0.0f, worst_y = 0.0f;
            for (uint32_t y = 0; y < b.height * kProbes; ++y)
                for (uint32_t x = 0; x < b.width * kProbes; ++x) {
                    float bx = (x + 0.5f) / kProbes, by = (y + 0.5f) / kProbes;
                    int verdict = truth.at(b.left + bx, -b.top + by);
                    if (verdict == 0) continue;
                    float wrong = -(float)verdict * field.sample_median(bx, by);
                    if (wrong > worst) worst = wrong, worst_x = bx, worst_y = by;
                }
            EXPECT_LE(worst, kWorstAllowed) << "at " << worst_x << ", " << worst_y;
        }
}

// The encoding: 0.5 (byte 127.5) is the outline, more is inside. Across the left side of "O" at mid
// height, where the outline is vertical, the sampled median crosses 0.5 at the outline within a
// quarter pixel and grows inward; the counter is outside, the stroke inside, far texels saturate.
TEST(MsdfGenerator, OReadsInsideInItsStrokeAndOutsideInItsCounter) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    const float size = 48.0f, scale = stbtt_ScaleForMappingEmToPixels(&font.info, size);
    int glyph = stbtt_FindGlyphIndex(&font.info, 'O');
    stbtt_vertex* vertices = nullptr;
    int count = stbtt_GetGlyphShape(&font.info, glyph, &vertices);
    // Each contour's leftmost point (an on-curve extreme, where the outline is vertical); the outer
    // contour's is the further left.
    struct extreme {
        int x = INT_MAX, y = 0;
    } lefts[2];
    int contour = -1;
    for (int i = 0; i < count; ++i) {
        contour += vertices[i].type == STBTT_vmove;
        if (contour < 2 && vertices[i].x < lefts[contour].x) lefts[contour] = {vertices[i].x, vertices[i].y};
    }
    stbtt_FreeShape(&font.info, vertices);
    ASSERT_EQ(contour, 1);
    const extreme outer = lefts[0].x < lefts[1].x ? lefts[0] : lefts[1];
    const extreme inner = lefts[0].x < lefts[1].x ? lefts[1] : lefts[0];
    int x0, y0, x1, y1;
    ASSERT_TRUE(stbtt_GetGlyphBox(&font.info, glyph, &x0, &y0, &x1, &y1));

    glyph_field field;
    generate_glyph(&field, 'O', size);
    ASSERT_TRUE(field.generated);
    const vesk__msdf_bitmap_t& b = field.bitmap;
    auto bx = [&](double x) { return (float)(x * scale - b.left); };
    auto by = [&](double y) { return (float)(b.top - y * scale); };

    float edge = bx(outer.x), row = by(outer.y);
    for (float offset = -1.5f; offset <= 1.5f; offset += 0.25f) {
        float distance = field.sample_median(edge + offset, row);
        EXPECT_NEAR(distance, offset, 0.25f) << "offset " << offset;
    }
    EXPECT_GT(field.sample_median(0.5f * (bx(outer.x) + bx(inner.x)), row), 1.0f);  // the stroke
    EXPECT_LT(field.sample_median(bx(0.5 * (x0 + x1)), by(0.5 * (y0 + y1))), -1.0f);  // the counter
    const uint8_t* corner = b.pixels;  // the top-left texel, far outside: every channel saturates to 0
    EXPECT_EQ(corner[0] | corner[1] | corner[2] | corner[3], 0);
}

struct point {
    int x, y;
};

// The contours of a glyph made of lines only, as their corner points in font units (the closing point
// that repeats the first is left out).
std::vector<std::vector<point>> line_contours(int glyph) {
    stbtt_vertex* v = nullptr;
    int count = stbtt_GetGlyphShape(&dejavu_sans().info, glyph, &v);
    std::vector<std::vector<point>> contours;
    for (int i = 0; i < count; ++i) {
        if (v[i].type == STBTT_vmove) contours.emplace_back();
        EXPECT_TRUE(v[i].type == STBTT_vmove || v[i].type == STBTT_vline);
        contours.back().push_back({v[i].x, v[i].y});
    }
    stbtt_FreeShape(&dejavu_sans().info, v);
    for (std::vector<point>& contour : contours)
        if (contour.size() > 1 && contour.back().x == contour[0].x && contour.back().y == contour[0].y)
            contour.pop_back();
    return contours;
}

// At each corner of "I" and "A" the colour channels differ, and the sampled median keeps the corner:
// points a third of a pixel either side of it along the bisector read on the same side as a 16-times
// finer raster says. The plain distance rounds corners off, and misreads some of the same points.
TEST(MsdfGenerator, CornersOfIAndAStaySharp) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    const float size = 48.0f, scale = stbtt_ScaleForMappingEmToPixels(&font.info, size), probe = 0.33f;
    int plain_misses = 0;
    for (int codepoint : {'I', 'A'}) {
        SCOPED_TRACE(testing::Message() << "'" << (char)codepoint << "'");
        int glyph = stbtt_FindGlyphIndex(&font.info, codepoint);
        glyph_field field;
        generate_glyph(&field, codepoint, size);
        ASSERT_TRUE(field.generated);
        const vesk__msdf_bitmap_t& b = field.bitmap;
        raster fine(glyph, scale, (float)kOracleOversampling);

        int corners = 0, probes = 0;
        for (const std::vector<point>& contour : line_contours(glyph)) {
            const size_t n = contour.size();
            for (size_t i = 0; i < n; ++i) {
                const point& at = contour[i];
                const point& before = contour[(i + n - 1) % n];
                const point& after = contour[(i + 1) % n];
                double in_x = at.x - before.x, in_y = at.y - before.y, out_x = after.x - at.x, out_y = after.y - at.y;
                double in_l = hypot(in_x, in_y), out_l = hypot(out_x, out_y);
                in_x /= in_l, in_y /= in_l, out_x /= out_l, out_y /= out_l;
                if (in_x * out_x + in_y * out_y > 0.85) continue;  // a turn under about 30 degrees
                ++corners;
                SCOPED_TRACE(testing::Message() << "corner at " << at.x << ", " << at.y);

                // The corner and the bisector in bitmap pixels (y down).
                float cx = (float)(at.x * scale - b.left), cy = (float)(b.top - at.y * scale);
                double bis_x = out_x - in_x, bis_y = in_y - out_y, bis_l = hypot(bis_x, bis_y);
                int tx = (int)floorf(cx - 0.5f), ty = (int)floorf(cy - 0.5f), spread = 0;
                for (int dy = 0; dy <= 1; ++dy)
                    for (int dx = 0; dx <= 1; ++dx) {
                        int s = field.channel_spread(tx + dx, ty + dy);
                        spread = s > spread ? s : spread;
                    }
                EXPECT_GE(spread, 32);

                for (float side : {-1.0f, 1.0f}) {
                    float px = cx + side * probe * (float)(bis_x / bis_l),
                          py = cy + side * probe * (float)(bis_y / bis_l);
                    int c = fine.coverage(b.left + px, -b.top + py);
                    if (c != 0 && c != 255) continue;
                    ++probes;
                    EXPECT_EQ(field.sample_median(px, py) > 0.0f, c == 255) << "probe side " << side;
                    plain_misses += (field.sample(px, py, 3) > 0.0f) != (c == 255);
                }
            }
        }
        EXPECT_GE(corners, codepoint == 'I' ? 4 : 10);
        EXPECT_GE(probes, corners);
    }
    EXPECT_GT(plain_misses, 0);
}

TEST(MsdfGenerator, GlyphsWithoutAnOutlineGiveNoBitmap) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    for (int codepoint : {0x20, 0xA0 /* space, no-break space */}) {
        glyph_field field;
        generate_glyph(&field, codepoint, 32.0f);
        EXPECT_FALSE(field.generated);
        EXPECT_EQ(field.bitmap.pixels, nullptr);
        EXPECT_EQ(field.bitmap.width, 0u);
        EXPECT_EQ(field.bitmap.height, 0u);
    }
}

// Glyph indexes outside the font (a negative one would make stb_truetype read before its tables),
// sizes that are not positive and finite, bitmaps beyond the largest side, and null arguments all fail
// with a zeroed record.
TEST(MsdfGenerator, BadRequestsFailWithAZeroedRecord) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    const int a = stbtt_FindGlyphIndex(&font.info, 'A');
    const float scale = stbtt_ScaleForMappingEmToPixels(&font.info, 32.0f);
    struct request {
        const char* name;
        int glyph;
        uint32_t border;
        float scale, range;
    };
    const request requests[] = {
        {"negative glyph", -1, kBorder, scale, kGeneratorRange},
        {"glyph past the font", font.info.numGlyphs, kBorder, scale, kGeneratorRange},
        {"largest glyph index", INT_MAX, kBorder, scale, kGeneratorRange},
        {"zero scale", a, kBorder, 0.0f, kGeneratorRange},
        {"negative scale", a, kBorder, -scale, kGeneratorRange},
        {"NaN scale", a, kBorder, NAN, kGeneratorRange},
        {"infinite scale", a, kBorder, INFINITY, kGeneratorRange},
        {"bitmap too large", a, kBorder, 4.0f, kGeneratorRange},
        {"zero range", a, kBorder, scale, 0.0f},
        {"negative range", a, kBorder, scale, -kGeneratorRange},
        {"NaN range", a, kBorder, scale, NAN},
        {"huge border", a, 100000, scale, kGeneratorRange},
    };
    for (const request& r : requests) {
        vesk__msdf_bitmap_t bitmap;
        memset(&bitmap, 0xAB, sizeof(bitmap));
        EXPECT_FALSE(vesk__msdf_gen_glyph(&bitmap, &font.info, r.glyph, r.border, r.scale, r.range, nullptr)) << r.name;
        EXPECT_EQ(bitmap.pixels, nullptr) << r.name;
        EXPECT_EQ(bitmap.width, 0u) << r.name;
    }
    vesk__msdf_bitmap_t bitmap;
    EXPECT_FALSE(vesk__msdf_gen_glyph(&bitmap, nullptr, a, kBorder, scale, kGeneratorRange, nullptr));
    EXPECT_FALSE(vesk__msdf_gen_glyph(nullptr, &font.info, a, kBorder, scale, kGeneratorRange, nullptr));
    stbtt_fontinfo empty = {};
    EXPECT_FALSE(vesk__msdf_gen_glyph(&bitmap, &empty, 0, kBorder, scale, kGeneratorRange, nullptr));
    vesk__msdf_free_bitmap(nullptr, nullptr);
}

//-------------------------------------------------------------------------------------------------
// Outlines given directly
//-------------------------------------------------------------------------------------------------

stbtt_vertex vertex(unsigned char type, int x, int y, int cx = 0, int cy = 0, int cx1 = 0, int cy1 = 0) {
    stbtt_vertex v = {};
    v.type = type;
    v.x = (short)x, v.y = (short)y, v.cx = (short)cx, v.cy = (short)cy, v.cx1 = (short)cx1, v.cy1 = (short)cy1;
    return v;
}

// A square contour from (x0, y0) to (x1, y1), counter-clockwise in font units unless reversed.
void add_square(std::vector<stbtt_vertex>* out, int x0, int y0, int x1, int y1, bool reversed = false) {
    int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    out->push_back(vertex(STBTT_vmove, xs[0], ys[0]));
    for (int k = 1; k <= 4; ++k) {
        int j = reversed ? (4 - k) % 4 : k % 4;
        out->push_back(vertex(STBTT_vline, xs[j], ys[j]));
    }
}

// A circle of four cubic curves (the usual 0.5523 control distance), counter-clockwise unless reversed.
std::vector<stbtt_vertex> cubic_circle(int cx, int cy, int r, bool reversed) {
    const int k = (int)lround(0.5523 * r);
    // Quarter arcs from angle 0 round to 360 degrees: end point and the two control points.
    const int arcs[4][6] = {{cx, cy + r, cx + r, cy + k, cx + k, cy + r},
                            {cx - r, cy, cx - k, cy + r, cx - r, cy + k},
                            {cx, cy - r, cx - r, cy - k, cx - k, cy - r},
                            {cx + r, cy, cx + k, cy - r, cx + r, cy - k}};
    std::vector<stbtt_vertex> out = {vertex(STBTT_vmove, cx + r, cy)};
    if (!reversed) {
        for (const auto& a : arcs) out.push_back(vertex(STBTT_vcubic, a[0], a[1], a[2], a[3], a[4], a[5]));
        return out;
    }
    // The same arcs walked backwards: each ends where the one before it started, controls swapped.
    const int starts[4][2] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    for (int i = 3; i >= 0; --i)
        out.push_back(vertex(STBTT_vcubic, starts[i][0], starts[i][1], arcs[i][4], arcs[i][5], arcs[i][2], arcs[i][3]));
    return out;
}

bool generate_shape(glyph_field* field, const std::vector<stbtt_vertex>& vertices, vesk__msdf_box_t box,
                    uint32_t border, float scale, float range) {
    field->range = range;
    field->generated =
        vesk__msdf_gen_shape(&field->bitmap, vertices.data(), (int)vertices.size(), box, border, scale, range, nullptr);
    return field->generated;
}

// Cubic curves (as CFF fonts give them): texels within the stored range of a circle read their true
// distance to it, whichever way the circle is wound, and the two windings give the same bitmap (to rounding).
TEST(MsdfGenerator, CubicCircleReadsItsDistanceEitherWinding) {
    const int cx = 40, cy = 40, r = 20;
    const vesk__msdf_box_t box = {cx - r, cy - r, cx + r, cy + r};
    glyph_field forward, backward;
    ASSERT_TRUE(generate_shape(&forward, cubic_circle(cx, cy, r, false), box, 4, 1.0f, 8.0f));
    ASSERT_TRUE(generate_shape(&backward, cubic_circle(cx, cy, r, true), box, 4, 1.0f, 8.0f));
    const vesk__msdf_bitmap_t& b = forward.bitmap;
    ASSERT_EQ(b.width, 48u);
    ASSERT_EQ(b.height, 48u);
    int largest_difference = 0;
    for (size_t i = 0; i < (size_t)b.width * b.height * 4; ++i)
        largest_difference = std::max(largest_difference, abs(b.pixels[i] - backward.bitmap.pixels[i]));
    EXPECT_LE(largest_difference, 1);
    int checked = 0;
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x) {
            double fx = b.left + x + 0.5, fy = b.top - (y + 0.5);  // font units at scale 1
            double truth = r - hypot(fx - cx, fy - cy);
            if (fabs(truth) > 3.5) continue;
            ++checked;
            EXPECT_NEAR(forward.texel_median(x, y), truth, 0.08) << "texel " << x << ", " << y;
            EXPECT_NEAR(forward.channel(x, y, 3), truth, 0.08) << "texel " << x << ", " << y;
        }
    EXPECT_GT(checked, 500);
}

// Overlapping contours wound the same way fill their overlap (the non-zero rule), and so do the texels
// there that lie near the other contour's edges, where the nearest edge alone would say outside.
TEST(MsdfGenerator, OverlappingContoursFillTheirOverlap) {
    std::vector<stbtt_vertex> vertices;
    add_square(&vertices, 0, 0, 40, 40);
    add_square(&vertices, 20, 10, 60, 30);
    glyph_field field;
    ASSERT_TRUE(generate_shape(&field, vertices, {0, 0, 60, 40}, 4, 1.0f, 4.0f));
    const vesk__msdf_bitmap_t& b = field.bitmap;
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x) {
            double fx = b.left + x + 0.5, fy = b.top - (y + 0.5);
            bool in_first = fx > 0 && fx < 40 && fy > 0 && fy<40, in_second = fx> 20 && fx < 60 && fy > 10 && fy < 30;
            ASSERT_EQ(field.texel_median(x, y) > 0.0f, in_first || in_second) << "texel " << x << ", " << y;
            ASSERT_EQ(field.channel(x, y, 3) > 0.0f, in_first || in_second) << "texel " << x << ", " << y;
        }
    // A texel just inside the first square's right edge, within the second square: inside.
    EXPECT_GT(field.sample_median((float)(39.5 - b.left), (float)(b.top - 20.0)), 0.0f);
}

// Degenerate outlines never crash: a lone move, zero-length edges and points, contours of one or two
// edges with a single corner (split to take three colours), a lens of two curves, a zero-area spike,
// edges before any move, unknown vertex kinds and extreme coordinates. Those with an inside read so.
TEST(MsdfGenerator, DegenerateOutlinesAreHandled) {
    struct shape_case {
        const char* name;
        std::vector<stbtt_vertex> vertices;
        bool generates;
        int inside_x = INT_MIN, inside_y = 0;  // a point inside the outline, in font units, if any
    };
    const shape_case cases[] = {
        {"lone move", {vertex(STBTT_vmove, 10, 10)}, false},
        {"zero-length lines",
         {vertex(STBTT_vmove, 10, 10), vertex(STBTT_vline, 10, 10), vertex(STBTT_vline, 10, 10)},
         false},
        {"collapsed curve",
         {vertex(STBTT_vmove, 5, 5), vertex(STBTT_vcurve, 5, 5, 5, 5), vertex(STBTT_vcubic, 5, 5, 5, 5, 5, 5)},
         false},
        {"one-curve loop", {vertex(STBTT_vmove, 0, 0), vertex(STBTT_vcurve, 0, 0, 40, 20)}, true},
        {"line and cubic, one corner",
         {vertex(STBTT_vmove, 0, -20), vertex(STBTT_vline, 0, 20), vertex(STBTT_vcubic, 0, -20, 0, 40, 40, -40)},
         true, 5, 0},
        {"two-curve lens",
         {vertex(STBTT_vmove, 0, 0), vertex(STBTT_vcurve, 40, 0, 20, 20), vertex(STBTT_vcurve, 0, 0, 20, -20)},
         true, 20, 0},
        {"zero-area spike", {vertex(STBTT_vmove, 0, 0), vertex(STBTT_vline, 40, 0), vertex(STBTT_vline, 0, 0)}, true},
        {"edges before a move",
         {vertex(STBTT_vline, 0, 0), vertex(STBTT_vline, 30, 0), vertex(STBTT_vline, 30, 30)},
         true, 20, 10},
        {"unknown vertex kind",
         {vertex(STBTT_vmove, 0, 0), vertex(9, 30, 30), vertex(STBTT_vline, 30, 0), vertex(STBTT_vline, 0, 30)},
         true, 10, 10},
        {"extreme coordinates",
         {vertex(STBTT_vmove, -32768, -32768), vertex(STBTT_vline, 32767, -32768), vertex(STBTT_vline, 0, 32767)},
         true},
        {"unclosed open contours",
         {vertex(STBTT_vmove, 0, 0), vertex(STBTT_vline, 20, 0), vertex(STBTT_vmove, 0, 10),
          vertex(STBTT_vline, 20, 30)},
         true},
    };
    for (const shape_case& c : cases) {
        vesk__msdf_box_t box = {-40, -40, 40, 40};
        float scale = c.vertices[0].x == -32768 ? 0.01f : 1.0f;
        glyph_field field;
        EXPECT_EQ(generate_shape(&field, c.vertices, box, 4, scale, 4.0f), c.generates) << c.name;
        EXPECT_EQ(field.bitmap.pixels != nullptr, c.generates) << c.name;
        if (c.inside_x != INT_MIN && field.generated) {
            const vesk__msdf_bitmap_t& b = field.bitmap;
            EXPECT_GT(field.sample_median(c.inside_x * scale - b.left, b.top - c.inside_y * scale), 1.0f) << c.name;
        }
    }
    glyph_field field;
    EXPECT_FALSE(vesk__msdf_gen_shape(&field.bitmap, nullptr, 3, {0, 0, 10, 10}, 4, 1.0f, 4.0f, nullptr));
    std::vector<stbtt_vertex> square;
    add_square(&square, 0, 0, 10, 10);
    EXPECT_FALSE(vesk__msdf_gen_shape(&field.bitmap, square.data(), 0, {0, 0, 10, 10}, 4, 1.0f, 4.0f, nullptr));
    EXPECT_FALSE(vesk__msdf_gen_shape(&field.bitmap, square.data(), -5, {0, 0, 10, 10}, 4, 1.0f, 4.0f, nullptr));
    // An upside-down box, and a box with no area and no border, give no bitmap.
    EXPECT_FALSE(generate_shape(&field, square, {10, 10, 0, 0}, 4, 1.0f, 4.0f));
    EXPECT_FALSE(generate_shape(&field, square, {0, 0, 0, 0}, 0, 1.0f, 4.0f));
}

//-------------------------------------------------------------------------------------------------
// Allocation
//-------------------------------------------------------------------------------------------------

struct counting_allocator {
    int live = 0, calls = 0, fail_at = -1;
    int null_frees = 0;

    static void* allocate(size_t size, void* user) {
        auto* self = (counting_allocator*)user;
        if (self->calls++ == self->fail_at) return nullptr;
        ++self->live;
        return malloc(size);
    }
    static void release(void* pointer, void* user) {
        auto* self = (counting_allocator*)user;
        self->null_frees += pointer == nullptr;
        --self->live;
        free(pointer);
    }
};

// Every block goes through the callbacks with their user pointer and comes back; the bitmap is one of
// them. A failure at any allocation fails the generation with nothing left allocated. Callbacks given
// in part fall back to malloc and free for both.
TEST(MsdfGenerator, AllocationsGoThroughTheCallbacksAndFailCleanly) {
    const loaded_font& font = dejavu_sans();
    ASSERT_TRUE(font.loaded);
    const int glyph = stbtt_FindGlyphIndex(&font.info, 'g');
    const float scale = stbtt_ScaleForMappingEmToPixels(&font.info, 32.0f);

    counting_allocator counter;
    vesk__msdf_allocator_t allocator = {counting_allocator::allocate, counting_allocator::release, &counter};
    vesk__msdf_bitmap_t bitmap;
    ASSERT_TRUE(vesk__msdf_gen_glyph(&bitmap, &font.info, glyph, kBorder, scale, kGeneratorRange, &allocator));
    EXPECT_EQ(counter.live, 1);  // the bitmap
    const int calls = counter.calls;
    vesk__msdf_free_bitmap(&bitmap, &allocator);
    EXPECT_EQ(counter.live, 0);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(counter.null_frees, 0);

    // Callbacks given only in part are not mixed with malloc and free: neither is used.
    counting_allocator unused;
    vesk__msdf_allocator_t half = {counting_allocator::allocate, nullptr, &unused};
    ASSERT_TRUE(vesk__msdf_gen_glyph(&bitmap, &font.info, glyph, kBorder, scale, kGeneratorRange, &half));
    vesk__msdf_free_bitmap(&bitmap, &half);
    EXPECT_EQ(unused.calls, 0);

    for (int fail_at = 0; fail_at < calls; ++fail_at) {
        counting_allocator failing;
        failing.fail_at = fail_at;
        vesk__msdf_allocator_t callbacks = {counting_allocator::allocate, counting_allocator::release, &failing};
        EXPECT_FALSE(vesk__msdf_gen_glyph(&bitmap, &font.info, glyph, kBorder, scale, kGeneratorRange, &callbacks)) << fail_at;
        EXPECT_EQ(bitmap.pixels, nullptr) << fail_at;
        EXPECT_EQ(failing.live, 0) << fail_at;
    }
}

}  // namespace

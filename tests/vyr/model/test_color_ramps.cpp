// Colour ramps: the half-float pixel conversion, plotted rows in each interpolation mode, handing out
// and sharing rows, moving an edited list to a private row, the colour-graph hash, copying colours,
// and the library-wide graph refresh that rebuilds the ramps.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "vyrelight.h"

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

namespace {

using test_kit::GraphPoint;

// Places of the colour graphs in an emitter list and in a ribbon list.
enum { RED = 31, GREEN = 32, BLUE = 33, OPACITY = 34, HEAT = 39 };
// The ribbon places are the emitter places minus 18, for example 31 - 18 = 13 for red and 39 - 18
// = 21 for heat. They are plain positions in the graph list, so a change in either list's layout
// must be carried over here.
enum { RIBBON_RED = 13, RIBBON_GREEN = 14, RIBBON_BLUE = 15, RIBBON_OPACITY = 16, RIBBON_HEAT = 21 };

// Copies the bits instead of converting the number, so that tables can name exact patterns such as
// signalling NaNs, subnormals and rounding ties.
float BitsFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void SetNodes(vyr_graph_s* graph, std::initializer_list<GraphPoint> points) {
    // AddStraightPoints appends, so the node count is reset first to replace the old nodes.
    graph->nodes.size = 0;
    test_kit::AddStraightPoints(graph, points);
}

// Mirrors one stored pixel: four half floats in r, g, b, a order, 8 bytes in all. Tests compare
// the raw fields where the result must be exact and use the float readers where a tolerance
// applies.
struct Pixel {
    uint16_t r, g, b, a;
    float R() const { return vyr__half_to_float(r); }
    float G() const { return vyr__half_to_float(g); }
    float B() const { return vyr__half_to_float(b); }
    float A() const { return vyr__half_to_float(a); }
};

Pixel ReadPixel(const vyr_bitmap_s* bitmap, uint32_t row, uint32_t x) {
    Pixel p;
    // The offset is in bytes. Row 2, column 255 lies at 2 * 2048 + 255 * 8 = 6136.
    memcpy(&p, (const uint8_t*)bitmap->pixels + row * bitmap->stride + x * bitmap->bytes_per_pixel, sizeof(p));
    return p;
}

// Copies the row out, so a snapshot stays unchanged while the bitmap is written to later.
std::vector<uint8_t> RowBytes(const vyr_bitmap_s* bitmap, uint32_t row) {
    const uint8_t* start = (const uint8_t*)bitmap->pixels + row * bitmap->stride;
    return std::vector<uint8_t>(start, start + bitmap->stride);
}

// ------------------------------------------------------------------------------------------------
// Half-float conversion
// ------------------------------------------------------------------------------------------------

TEST(HalfFloat, BitPatternsRoundToNearestEven) {
    // A half keeps 10 mantissa bits, so a normal float loses its lowest 13, and a tie is a lost
    // part of exactly 0x1000. 0x3F801000 lies between mantissa 0 and 1 and goes down to the even
    // 0; 0x3F803000 lies between 1 and 2 and goes up to 2.
    struct Case {
        uint32_t float_bits;
        uint16_t half;
        const char* what;
    };
    const Case cases[] = {
        {0x00000000u, 0x0000, "zero"},
        {0x80000000u, 0x8000, "negative zero"},
        {0x3F800000u, 0x3C00, "1"},
        {0xC0000000u, 0xC000, "-2"},
        {0x3DCCCCCDu, 0x2E66, "0.1"},
        {0x477FE000u, 0x7BFF, "65504, the largest half"},
        {0x477FEFFFu, 0x7BFF, "just below the tie with 65536"},
        {0x477FF000u, 0x7C00, "65520: tie, the even neighbour is infinity"},
        {0x49742400u, 0x7C00, "1e6 overflows"},
        {0xC9742400u, 0xFC00, "-1e6 overflows to negative infinity"},
        {0x7F800000u, 0x7C00, "infinity"},
        {0xFF800000u, 0xFC00, "negative infinity"},
        {0x7FC00000u, 0x7E00, "quiet NaN"},
        {0x7F800001u, 0x7E00, "signalling NaN becomes the quiet NaN"},
        {0xFFC12345u, 0xFE00, "negative NaN keeps its sign"},
        {0x3F801000u, 0x3C00, "1 + 2^-11: tie, down to the even mantissa"},
        {0x3F803000u, 0x3C02, "1 + 3 * 2^-11: tie, up to the even mantissa"},
        {0x3F801001u, 0x3C01, "just above the tie"},
        {0x3FFFF000u, 0x4000, "tie below 2 carries into the exponent"},
        {0x38800000u, 0x0400, "2^-14, the smallest normal"},
        {0x387FE000u, 0x0400, "2^-14 - 2^-25: tie, up to the even smallest normal"},
        {0x387FC000u, 0x03FF, "the largest subnormal"},
        {0x33800000u, 0x0001, "2^-24, the smallest subnormal"},
        {0x33C00000u, 0x0002, "3 * 2^-25: tie between 1 and 2 units, up to 2"},
        {0x34200000u, 0x0002, "5 * 2^-25: tie between 2 and 3 units, down to 2"},
        {0x33000000u, 0x0000, "2^-25: tie between 0 and 1 unit, down to 0"},
        {0x33000001u, 0x0001, "just above 2^-25"},
        {0xB3000001u, 0x8001, "negative, just above 2^-25"},
        {0x32FFFFFFu, 0x0000, "below 2^-25"},
        {0xB2800000u, 0x8000, "-2^-26 keeps its sign"},
        {0x00000001u, 0x0000, "the smallest float subnormal"},
    };
    for (const Case& c : cases) {
        // Comparing bit patterns separates 0 from -0 and lets NaN results be checked, which a
        // float comparison could not do.
        EXPECT_EQ(vyr__float_to_half(BitsFloat(c.float_bits)), c.half) << c.what;
    }
}

TEST(HalfFloat, AgreesWithTheCompilersConversionAndRoundTrips) {
    // Every half comes back unchanged through a float; NaNs stay NaNs.
    for (uint32_t h = 0; h < 0x10000u; h++) {
        const float f = vyr__half_to_float((uint16_t)h);
        // An exponent of all ones means infinity when the mantissa is 0 and NaN otherwise, so both
        // infinities still take the exact round trip below.
        const bool nan = (h & 0x7C00u) == 0x7C00u && (h & 0x3FFu);
        if (nan) {
            // NaN is the one value that differs from itself. Its bits are not compared, because
            // converting back turns a signalling NaN into the quiet one.
            EXPECT_TRUE(f != f) << h;
        } else {
            ASSERT_EQ(vyr__float_to_half(f), h) << h;
            // Passing the float through the compiler's own half type without change proves that it
            // is exactly a half value, independent of the library's reverse conversion.
            ASSERT_EQ((float)(_Float16)f, f) << h;
        }
    }
    // A spread of float bit patterns over every exponent, against the compiler's binary16.
    for (uint64_t bits = 0; bits < 0x100000000ull; bits += 65521) {
        const float f = BitsFloat((uint32_t)bits);
        // NaN payloads may differ between the two conversions, so they are left to the table
        // above.
        if (f != f) continue;
        const _Float16 expected = (_Float16)f;
        uint16_t expected_bits;
        memcpy(&expected_bits, &expected, sizeof(expected_bits));
        ASSERT_EQ(vyr__float_to_half(f), expected_bits) << std::hex << bits;
    }
}

TEST(ColorRampLocation, RowNumbersPackIntoBitmapAndRow) {
    EXPECT_EQ(vyr__color_ramp_row_location(0), 0x00000000u);
    EXPECT_EQ(vyr__color_ramp_row_location(255), 0x000000FFu);
    // The low 16 bits hold the row within a bitmap and the bits above hold the bitmap. Row 256 is
    // therefore bitmap 1, row 0.
    EXPECT_EQ(vyr__color_ramp_row_location(256), 0x00010000u);
    EXPECT_EQ(vyr__color_ramp_row_location(VYR_COLOR_RAMP_MAX_ROWS - 1), 0x7FFF00FFu);
    // Past the 15-bit bitmap index there is no row: the last one is named, never a wrapped one.
    EXPECT_EQ(vyr__color_ramp_row_location(VYR_COLOR_RAMP_MAX_ROWS), 0x7FFF00FFu);
    EXPECT_EQ(vyr__color_ramp_row_location(0xFFFFFFFFu), 0x7FFF00FFu);
    // Packing drops the private flag and closes the gap between the two fields, giving bitmap *
    // 256 + row: 0x7FFF * 256 + 0xFF = 0x7FFFFF.
    EXPECT_EQ(vyr__pack_color_ramp_location(0x7FFF00FFu | VYR_COLOR_RAMP_PRIVATE), 0x7FFFFFu);
}

// ------------------------------------------------------------------------------------------------
// Plotting rows
// ------------------------------------------------------------------------------------------------

class ColorRampTest : public test_kit::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // All zero is the empty state of a ramp set, from which the first added row creates the
        // first bitmap.
        memset((void*)&ramps, 0, sizeof(ramps));
    }
    void TearDown() override {
        // The library does not own this set, so it is freed here, before the base class takes the
        // library down.
        vyr__free_color_ramps(&ramps);
        LibraryTest::TearDown();
    }

    // A fresh emitter list (kind 1) in the library; its address holds until the next list is taken.
    uint32_t NewList(uint32_t kind = vyr_type_emitter) { return vyr__add_library_graphs(library, kind); }
    vyr_graph_list_s* List(uint32_t slot) { return vyr__get_library_graph_list(library, slot); }
    static vyr_graph_s* Graph(vyr_graph_list_s* list, uint32_t place) { return &list->graphs.data[place]; }

    // White-ish constant colour at heat 1 and full opacity.
    static void SetPlainColors(vyr_graph_list_s* list, float r, float g, float b) {
        // A graph with a single node holds its value over the whole row, and heat 1 leaves the
        // colours unscaled.
        SetNodes(Graph(list, RED), {{0, r}});
        SetNodes(Graph(list, GREEN), {{0, g}});
        SetNodes(Graph(list, BLUE), {{0, b}});
        SetNodes(Graph(list, OPACITY), {{0, 1}});
        SetNodes(Graph(list, HEAT), {{0, 1}});
    }

    // Plots the list into a new row of the test's own set and returns that row's bitmap and row.
    const vyr_bitmap_s* Plot(vyr_graph_list_s* list, uint32_t* row) {
        // The shift yields a bitmap index only because a newly added row carries no private flag.
        // With the top bit set, the index would be 0x8000 too high.
        const uint32_t location = vyr__add_color_ramp_to_bitmap(&ramps, list);
        *row = location & 0xFFFFu;
        return &ramps.color_ramp_bitmaps.data[location >> 16];
    }

    // Kept apart from the library's own ramps, so a test's first Plot always lands in row 0 of
    // bitmap 0.
    vyr_color_ramp_bitmap_data_t ramps;
};

TEST_F(ColorRampTest, LinearSrgbRowIsTheColourTimesTheHeatWithTheLastColumnFromTheLastNodes) {
    vyr_graph_list_s* list = List(NewList());
    SetNodes(Graph(list, RED), {{0, 0}, {1, 1}});
    SetNodes(Graph(list, GREEN), {{0, 0.5f}});
    SetNodes(Graph(list, BLUE), {{0, 0.25f}});
    SetNodes(Graph(list, HEAT), {{0, 2}});
    SetNodes(Graph(list, OPACITY), {{0, 0.75f}, {1, 0.25f}});
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);

    // Column x samples the graphs at x / 256. The loop stops at 254 because the last column
    // follows another rule, checked below.
    for (uint32_t x = 0; x < 255; x++) {
        const Pixel p = ReadPixel(bitmap, row, x);
        EXPECT_EQ(p.r, vyr__float_to_half((float)x / 128.0f)) << x; // x / 256 at heat 2
        EXPECT_EQ(p.g, 0x3C00) << x;                                 // 0.5 * 2
        EXPECT_EQ(p.b, 0x3800) << x;                                 // 0.25 * 2
        // Opacity is not scaled by the heat of 2: column 128 holds 0.75 - 0.25 = 0.5.
        EXPECT_NEAR(p.A(), 0.75f - 0.5f * x / 256.0f, 1e-3f) << x;
    }
    EXPECT_EQ(ReadPixel(bitmap, row, 64).r, 0x3800);
    EXPECT_EQ(ReadPixel(bitmap, row, 128).r, 0x3C00);
    // Column 255 is not sampled at 255 / 256: it is each graph's last node.
    const Pixel last = ReadPixel(bitmap, row, 255);
    // Sampling at 255 / 256 would give about 1.992 here. Taking the last node makes the ramp end
    // on exactly the colour that was set.
    EXPECT_EQ(last.r, 0x4000); // white end at heat 2 stores 2.0
    EXPECT_EQ(last.g, 0x3C00);
    EXPECT_EQ(last.b, 0x3800);
    EXPECT_EQ(last.a, 0x3400); // 0.25
}

TEST_F(ColorRampTest, LinearRgbModeBlendsInLinearLightAndKeepsEndValuesUnconverted) {
    vyr_graph_list_s* list = List(NewList());
    SetPlainColors(list, 0, 0.3f, 0);
    SetNodes(Graph(list, RED), {{0, 0}, {1, 1}});
    SetNodes(Graph(list, BLUE), {{0, 0.2f}, {0.5f, 0.6f}});
    list->color_interpolation_mode = vyr_color_linear_rgb;
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);

    // Column 128 is halfway from 0 to 1. The blend gives 0.5 in linear light, which is then
    // converted back to sRGB for storage.
    EXPECT_EQ(ReadPixel(bitmap, row, 128).r, vyr__float_to_half(vyr__linear_to_srgb(0.5f)));
    // Column 64 is frame 0.25, halfway between the blue nodes at 0 and 0.5, so both node values
    // weigh the same.
    const float blue_mid = vyr__linear_to_srgb((vyr__srgb_to_linear(0.2f) + vyr__srgb_to_linear(0.6f)) * 0.5f);
    EXPECT_NEAR(ReadPixel(bitmap, row, 64).B(), blue_mid, 1e-3f);
    // Guards the test data: the expected value, about 0.456, must be far enough from 0.4 for the
    // 1e-3 tolerance to tell the two blends apart.
    EXPECT_GT(blue_mid, 0.45f); // a straight sRGB blend would give 0.4
    // A single node, and any time past the last node, give the node's value as stored.
    for (uint32_t x : {0u, 100u, 254u}) EXPECT_EQ(ReadPixel(bitmap, row, x).g, vyr__float_to_half(0.3f)) << x;
    // Column 192 is frame 0.75, past the last blue node at 0.5. The exact comparison works because
    // the value skips the trip through linear light.
    EXPECT_EQ(ReadPixel(bitmap, row, 192).b, vyr__float_to_half(0.6f));

    // The channel reader on its own: the line extends in linear light before the first node.
    vyr_graph_s* red = Graph(list, RED);
    SetNodes(red, {{0.5f, 0.5f}, {1, 1}});
    const float l0 = vyr__srgb_to_linear(0.5f);
    // Time 0.25 lies half a segment before the node at 0.5, so the factor is (0.25 - 0.5) / 0.5 =
    // -0.5. The linear result is about -0.18, so the conversion to sRGB has to accept negative
    // input.
    EXPECT_FLOAT_EQ(vyr__get_linear_rgb_graph_value(red, 0.25f), vyr__linear_to_srgb(l0 - 0.5f * (1.0f - l0)));
}

TEST_F(ColorRampTest, HslHueWrapsTheShortWayRoundThroughRed) {
    vyr_graph_list_s* list = List(NewList());
    SetPlainColors(list, 0, 0, 0);
    // The graphs store sRGB channels, so the two end hues are converted first, and the plotter
    // must recover the hues from those channels.
    const vyr_rgb_s from = vyr__hsl_to_srgb(0.9f, 1, 0.5f);
    const vyr_rgb_s to = vyr__hsl_to_srgb(0.1f, 1, 0.5f);
    SetNodes(Graph(list, RED), {{0, from.r}, {1, to.r}});
    SetNodes(Graph(list, GREEN), {{0, from.g}, {1, to.g}});
    SetNodes(Graph(list, BLUE), {{0, from.b}, {1, to.b}});
    list->color_interpolation_mode = vyr_color_hsl;
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);

    struct Case {
        uint32_t x;
        float hue;
    };
    // From 0.9 to 0.1 the short way is +0.2 across 1.0, so a quarter of the way is 0.95 and
    // halfway is 1.0, the same hue as 0. Blending the numbers directly would pass through 0.5, the
    // opposite side of the colour wheel.
    for (const Case& c : {Case{64, 0.95f}, Case{128, 0.0f}, Case{192, 0.05f}}) {
        const vyr_rgb_s expected = vyr__hsl_to_srgb(c.hue, 1, 0.5f);
        const Pixel p = ReadPixel(bitmap, row, c.x);
        // The tolerance, about one step of an 8-bit channel, absorbs the conversions between sRGB,
        // HSL and half floats.
        EXPECT_NEAR(p.R(), expected.r, 4e-3f) << c.x;
        EXPECT_NEAR(p.G(), expected.g, 4e-3f) << c.x;
        EXPECT_NEAR(p.B(), expected.b, 4e-3f) << c.x;
    }
}

TEST_F(ColorRampTest, OklchKeysMergeFramesCloserThanATenThousandth) {
    vyr_graph_list_s* list = List(NewList());
    SetPlainColors(list, 0, 0, 0);
    SetNodes(Graph(list, RED), {{0, 1}, {0.5f, 1}});
    // Green jumps to 1 just after 0.5; its node at 0.50005 falls into the key at 0.5.
    SetNodes(Graph(list, GREEN), {{0, 0}, {0.5f, 0}, {0.50005f, 1}});
    list->color_interpolation_mode = vyr_color_oklch;
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);
    const Pixel p = ReadPixel(bitmap, row, 192); // after the last key: the key at 0.5, pure red
    EXPECT_NEAR(p.R(), 1.0f, 4e-3f);
    EXPECT_LT(p.G(), 0.01f);

    list->color_interpolation_mode = vyr_color_linear_srgb; // per channel, green is 1 there
    // Each Plot takes a further row, so both the bitmap and the row number are replaced before
    // reading.
    bitmap = Plot(list, &row);
    EXPECT_EQ(ReadPixel(bitmap, row, 192).g, 0x3C00);
}

TEST_F(ColorRampTest, OklchKeepsTheFirst256KeyFrames) {
    vyr_graph_list_s* list = List(NewList());
    SetPlainColors(list, 0, 0, 0);
    vyr_graph_s* red = Graph(list, RED);
    // The nodes are appended one at a time at i / 300, so the node count has to be cleared by hand
    // first.
    red->nodes.size = 0;
    for (int i = 0; i < 300; i++) test_kit::AddStraightPoints(red, {{i / 300.0f, i / 300.0f}});
    list->color_interpolation_mode = vyr_color_oklch;
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);
    // Past the 256th key (frame 255 / 300 = 0.85) the row holds that key's colour.
    EXPECT_NEAR(ReadPixel(bitmap, row, 250).R(), 0.85f, 0.01f);
    // Frame 0.5 lies before the last kept key, so the earlier part of the ramp is unaffected by
    // the limit.
    EXPECT_NEAR(ReadPixel(bitmap, row, 128).R(), 0.5f, 0.01f);
}

// ------------------------------------------------------------------------------------------------
// Rows, sharing and edits
// ------------------------------------------------------------------------------------------------

TEST_F(ColorRampTest, NewBitmapsStartTransparentBlack) {
    // Leave a dirty block of the bitmap's size behind, so the new bitmap likely reuses it.
    void* dirty = vyrAllocateAligned(VYR_COLOR_RAMP_BITMAP_BYTES, 16);
    // The fill value is nonzero so that any byte the new bitmap fails to clear shows up in the
    // count below.
    memset(dirty, 0xAB, VYR_COLOR_RAMP_BITMAP_BYTES);
    vyr_Free(vyrGetAllocator(), dirty);

    vyr_graph_list_s* list = List(NewList());
    SetPlainColors(list, 1, 1, 1);
    uint32_t row;
    const vyr_bitmap_s* bitmap = Plot(list, &row);
    ASSERT_EQ(row, 0u);
    EXPECT_EQ(bitmap->width, 256u);
    // 256 pixels of 8 bytes make 2048 bytes a row, and 256 rows make the 524288 bytes checked
    // next.
    EXPECT_EQ(bitmap->stride, 2048u);
    EXPECT_EQ(bitmap->size, 524288u);
    EXPECT_EQ((uintptr_t)bitmap->pixels % 16, 0u);
    const uint8_t* bytes = (const uint8_t*)bitmap->pixels;
    size_t nonzero = 0;
    // Starts one stride in, because row 0 holds the white ramp just plotted. Every other row must
    // still be zero.
    for (size_t i = bitmap->stride; i < bitmap->size; i++) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

TEST_F(ColorRampTest, EqualRampsShareARowUntilAnEditMovesOneToAPrivateRow) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
    vyr_effect_descriptor_s* c = AddChild(effect, vyr_type_emitter, "C");
    // A and B get identical colour graphs and C gets a different one, so three emitters should
    // need only two rows.
    for (vyr_effect_descriptor_s* e : {a, b}) {
        vyr_graph_list_s* list = List(e->common.graph_list);
        SetPlainColors(list, 1, 0.5f, 0);
        SetNodes(Graph(list, RED), {{0, 1}, {1, 0.25f}});
    }
    SetPlainColors(List(c->common.graph_list), 0, 0, 1);

    vyr__update_all_library_graphs(library);
    // These pointers stay usable for the rest of the test because no further list is added to the
    // library.
    vyr_graph_list_s* la = List(a->common.graph_list);
    vyr_graph_list_s* lb = List(b->common.graph_list);
    vyr_graph_list_s* lc = List(c->common.graph_list);
    EXPECT_EQ(la->color_ramp_location, lb->color_ramp_location);
    EXPECT_NE(la->color_ramp_location, lc->color_ramp_location);
    EXPECT_EQ(la->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u);
    // Rows 0 and 1 are now in use, which is why the first private row below is number 2.
    EXPECT_EQ(library->color_ramps.row_count, 2u);
    ASSERT_EQ(vyr_GetColorRampBitmapCount(library), 1u);
    // The rebuild refreshed the GPU rows.
    EXPECT_EQ(vyr__get_gpu_particle_properties(b)->color_ramp_location, vyr__pack_color_ramp_location(la->color_ramp_location));
    EXPECT_EQ(vyr__get_gpu_particle_properties(c)->color_ramp_location, vyr__pack_color_ramp_location(lc->color_ramp_location));

    const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, 0);
    const uint32_t shared_row = la->color_ramp_location & 0xFFFF;
    // Keeps a copy of the row that A and B share, to prove later that editing B did not write into
    // A's colours.
    const std::vector<uint8_t> shared_before = RowBytes(bitmap, shared_row);
    EXPECT_EQ(ReadPixel(bitmap, shared_row, 255).r, vyr__float_to_half(0.25f));

    SetNodes(Graph(lb, RED), {{0, 0}, {1, 1}});
    // True means that the list moved to another row. The GPU properties then still name the old
    // one until they are updated, as done a few lines below.
    EXPECT_TRUE(vyr__update_library_color_graphs(library, b->common.graph_list));
    EXPECT_EQ(lb->color_ramp_location, 2u | VYR_COLOR_RAMP_PRIVATE);
    EXPECT_EQ(RowBytes(bitmap, shared_row), shared_before);
    EXPECT_EQ(ReadPixel(bitmap, 2, 255).r, 0x3C00);
    vyr__update_emitter_gpu_properties(b);
    EXPECT_EQ(vyr__get_gpu_particle_properties(b)->color_ramp_location, 2u);

    // A private row is re-plotted in place.
    SetNodes(Graph(lb, RED), {{0, 0}, {1, 0.5f}});
    // False because the list already owns its row: the pixels change but the location does not, so
    // the GPU properties stay correct and no row is added.
    EXPECT_FALSE(vyr__update_library_color_graphs(library, b->common.graph_list));
    EXPECT_EQ(lb->color_ramp_location, 2u | VYR_COLOR_RAMP_PRIVATE);
    EXPECT_EQ(ReadPixel(bitmap, 2, 255).r, 0x3800);
    EXPECT_EQ(library->color_ramps.row_count, 3u);

    // Restoring the effect moves every child still on a shared row.
    EXPECT_TRUE(vyr__update_effect_color_graphs(effect));
    EXPECT_NE(la->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u);
    EXPECT_NE(lc->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u);
    EXPECT_FALSE(vyr__update_effect_color_graphs(effect));
    EXPECT_FALSE(vyr__update_effect_color_graphs(a)); // not an effect

    // The next full rebuild shares equal ramps again.
    SetNodes(Graph(lb, RED), {{0, 1}, {1, 0.25f}});
    vyr__rebuild_library_color_ramps(library);
    EXPECT_EQ(la->color_ramp_location, lb->color_ramp_location);
    // The rebuild starts the rows again from nothing, so the private rows handed out above no
    // longer count.
    EXPECT_EQ(library->color_ramps.row_count, 2u);
}

TEST_F(ColorRampTest, Row256IsTheFirstRowOfTheSecondBitmap) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_graph_list_s* list = List(emitter->common.graph_list);
    SetPlainColors(list, 1, 1, 1);
    // Adding a row directly does no sharing, so 256 equal ramps fill the whole first bitmap. With
    // bitmap index 0, the location is simply the row number.
    for (uint32_t n = 0; n < 256; n++) ASSERT_EQ(vyr__add_color_ramp_to_bitmap(&library->color_ramps, list), n);
    EXPECT_EQ(vyr_GetColorRampBitmapCount(library), 1u);

    EXPECT_TRUE(vyr__update_library_color_graphs(library, emitter->common.graph_list));
    // Reads as the private flag in the top bit, bitmap 1 and row 0. Packed for the GPU below it
    // becomes 1 * 256 + 0 = 256.
    EXPECT_EQ(list->color_ramp_location, 0x80010000u);
    EXPECT_EQ(vyr_GetColorRampBitmapCount(library), 2u);
    EXPECT_EQ(ReadPixel(vyr_GetColorRampBitmap(library, 1), 0, 0).r, 0x3C00);
    vyr__update_emitter_gpu_properties(emitter);
    EXPECT_EQ(vyr__get_gpu_particle_properties(emitter)->color_ramp_location, 256u);
    // Private and shared rows come from the same sequence, so the next one follows the private row
    // just taken.
    EXPECT_EQ(vyr__add_color_ramp_to_bitmap(&library->color_ramps, list), 0x00010001u);
}

// ------------------------------------------------------------------------------------------------
// The colour-graph hash
// ------------------------------------------------------------------------------------------------

TEST_F(ColorRampTest, HashIsEqualExactlyWhenThePlottedInputsAre) {
    // Each change is applied to a list that otherwise matches the base. An unequal hash is
    // expected where the ramp could differ. Handles and flags of colour nodes do not count, but an
    // opacity handle and the heat graph's flags do.
    struct Case {
        const char* what;
        void (*change)(vyr_graph_list_s* list);
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](vyr_graph_list_s*) {}, true},
        {"a colour node's handle", [](vyr_graph_list_s* l) { Graph(l, RED)->nodes[0].left_y = 7; }, true},
        {"a colour node's flags", [](vyr_graph_list_s* l) { Graph(l, GREEN)->nodes[0].flags = 1; }, true},
        {"a graph outside the ramp", [](vyr_graph_list_s* l) { SetNodes(Graph(l, 0), {{0, 3}}); }, true},
        {"the mode", [](vyr_graph_list_s* l) { l->color_interpolation_mode = vyr_color_hsl; }, false},
        {"a red value", [](vyr_graph_list_s* l) { Graph(l, RED)->nodes[1].value = 0.5f; }, false},
        {"a blue frame", [](vyr_graph_list_s* l) { Graph(l, BLUE)->nodes[0].frame = 0.1f; }, false},
        {"an opacity handle", [](vyr_graph_list_s* l) { Graph(l, OPACITY)->nodes[0].right_y = 0.5f; }, false},
        {"the heat-response flags", [](vyr_graph_list_s* l) { Graph(l, HEAT)->flags |= VYR_GRAPH_OSCILLATOR; }, false},
        {"a node moved from red to green", [](vyr_graph_list_s* l) {
             // The same frames and values in the same order, split differently between the graphs.
             SetNodes(Graph(l, RED), {{0.2f, 1}});
             // Read end to end, the nodes are still 0.2, 0.6, 0.7 with values 1, 0.25, 0.5. Only
             // the boundary between red and green moved, so the hash must depend on where each
             // graph ends.
             SetNodes(Graph(l, GREEN), {{0.6f, 0.25f}, {0.7f, 0.5f}});
         }, false},
    };
    auto fill = [](vyr_graph_list_s* l) {
        SetNodes(Graph(l, RED), {{0.2f, 1}, {0.6f, 0.25f}});
        SetNodes(Graph(l, GREEN), {{0.7f, 0.5f}});
        SetNodes(Graph(l, BLUE), {{0, 0}, {1, 1}});
        SetNodes(Graph(l, OPACITY), {{0, 1}, {1, 0}});
        SetNodes(Graph(l, HEAT), {{0, 1}});
    };
    const uint32_t base_slot = NewList();
    // Both lists are added before any pointer is taken, since adding a list can invalidate the
    // address of an earlier one.
    const uint32_t other_slot = NewList();
    fill(List(base_slot));
    const uint64_t base = vyr__hash_color_graphs(List(base_slot));
    for (const Case& c : cases) {
        vyr_graph_list_s* other = List(other_slot);
        // The fill step replaces nodes only, so the mode and the heat flags set by earlier cases
        // are reset here. Nodes left in graph 0 can stay, because the hash ignores that graph.
        other->color_interpolation_mode = 0;
        Graph(other, HEAT)->flags = 0;
        fill(other);
        c.change(other);
        EXPECT_EQ(vyr__hash_color_graphs(other) == base, c.equal) << c.what;
    }
}

// ------------------------------------------------------------------------------------------------
// Copying colours
// ------------------------------------------------------------------------------------------------

TEST_F(ColorRampTest, CopyingColoursReplacesOnlyTheRedGreenAndBlueNodes) {
    const uint32_t emitter_slot = NewList(vyr_type_emitter);
    const uint32_t ribbon_slot = NewList(vyr_type_ribbon_emitter);
    // Both slots exist by now, so neither pointer is invalidated by a later addition.
    vyr_graph_list_s* emitter = List(emitter_slot);
    vyr_graph_list_s* ribbon = List(ribbon_slot);
    SetNodes(Graph(emitter, RED), {{0, 1}, {0.5f, 0.5f}, {1, 0}});
    SetNodes(Graph(emitter, GREEN), {{0, 0.25f}});
    SetNodes(Graph(emitter, BLUE), {{0, 0.75f}, {1, 1}});
    SetNodes(Graph(emitter, OPACITY), {{0, 0.1f}});
    // The target starts with nine nodes and receives three, so the copy has to shorten the graph
    // as well as overwrite it.
    SetNodes(Graph(ribbon, RIBBON_RED), {{0, 0}, {0.2f, 0}, {0.4f, 0}, {0.6f, 0}, {0.8f, 0}, {0.9f, 0}, {1, 0}, {1, 0}, {1, 0}});
    SetNodes(Graph(ribbon, RIBBON_OPACITY), {{0, 0.9f}});
    emitter->color_interpolation_mode = vyr_color_oklch;

    // The two kinds tell the copy where the colour graphs sit in each list, since red is at 31 in
    // one and at 13 in the other.
    vyr__copy_graph_color(emitter, ribbon, vyr_type_emitter, vyr_type_ribbon_emitter);
    const std::pair<uint32_t, uint32_t> places[] = {{RED, RIBBON_RED}, {GREEN, RIBBON_GREEN}, {BLUE, RIBBON_BLUE}};
    for (auto [from, to] : places) {
        EXPECT_EQ(test_kit::Frames(Graph(ribbon, to)), test_kit::Frames(Graph(emitter, from))) << to;
        EXPECT_EQ(test_kit::Values(Graph(ribbon, to)), test_kit::Values(Graph(emitter, from))) << to;
    }
    // The copies get fresh ids of their graph and their positions as indexes.
    vyr_graph_s* red = Graph(ribbon, RIBBON_RED);
    EXPECT_EQ(red->nodes[2].index, 2u);
    EXPECT_NE(red->nodes[0].id, red->nodes[1].id);
    // The nine replaced nodes used up earlier ids. An id of at least 9 shows that numbering went
    // on instead of starting again or taking over the source's ids.
    EXPECT_GE(red->nodes[2].id, 9u);
    EXPECT_EQ(test_kit::Values(Graph(ribbon, RIBBON_OPACITY)), std::vector<float>{0.9f});
    // The source uses OKLCH, but the interpolation mode is not part of the copy, so the same nodes
    // may plot differently in the target.
    EXPECT_EQ(ribbon->color_interpolation_mode, 0u);

    // The sources are passed as blue, green, red. Red therefore receives {0.75, 1} and blue
    // receives {1, 0.5, 0}, which shows that graphs are paired by argument position alone.
    vyr__copy_graph_colors(Graph(ribbon, RIBBON_BLUE), Graph(ribbon, RIBBON_GREEN), Graph(ribbon, RIBBON_RED),
                           Graph(emitter, RED), Graph(emitter, GREEN), Graph(emitter, BLUE));
    EXPECT_EQ(test_kit::Values(Graph(emitter, RED)), (std::vector<float>{0.75f, 1}));
    EXPECT_EQ(test_kit::Values(Graph(emitter, BLUE)), (std::vector<float>{1, 0.5f, 0}));
}

// ------------------------------------------------------------------------------------------------
// The library-wide graph refresh
// ------------------------------------------------------------------------------------------------

TEST_F(ColorRampTest, LibraryRefreshSetsSamplingStateByGraphType) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_graph_list_s* list = List(emitter->common.graph_list);
    // Every graph starts with the same easing and one node, so any difference after the refresh
    // comes from its type.
    for (uint32_t g = 0; g < list->graphs.size; g++) {
        vyr_graph_s* graph = Graph(list, g);
        // The refresh decides by graph type, so the type must be set before it runs.
        graph->type = vyr__graph_type_of_list_index(vyr_type_emitter, g);
        graph->easing = vyr_easing_out_cubic;
        SetNodes(graph, {{0, 0.5f}});
    }
    vyr_graph_s* intensity = Graph(list, vyr__graph_list_index_of_type(vyr_type_emitter, vyr_graph_overtime_intensity));
    // The first two values are the frequency and the amplitude, which the cache checks below read
    // back as 2 and 0.25.
    intensity->oscillator = {2, 0.25f, 0, 0};

    vyr__update_all_library_graphs(library);
    const vyr_graph_s* blend = Graph(list, vyr__graph_list_index_of_type(vyr_type_emitter, vyr_graph_overtime_blendfactor));
    // The blend factor is forced to linear easing, while red and base life, given the same easing
    // above, keep theirs.
    EXPECT_EQ(blend->easing, vyr_easing_linear);
    EXPECT_TRUE(blend->flags & VYR_GRAPH_MULTI_NODE);
    const vyr_graph_s* red = Graph(list, RED);
    EXPECT_EQ(red->easing, vyr_easing_out_cubic);
    const vyr_graph_s* base_life = Graph(list, vyr__graph_list_index_of_type(vyr_type_emitter, vyr_graph_base_life));
    EXPECT_EQ(base_life->easing, vyr_easing_out_cubic);
    EXPECT_TRUE(base_life->flags & VYR_GRAPH_MULTI_NODE);
    // A two-node graph gets its cache: a second node, constant easing for a lone node, the oscillator.
    EXPECT_EQ(vyr__graph_node_count(intensity), 2u);
    EXPECT_FALSE(intensity->flags & VYR_GRAPH_MULTI_NODE);
    EXPECT_EQ(intensity->easing, vyr_easing_constant);
    // The cache holds SSE vectors, and this reads the lowest lane only.
    EXPECT_EQ(_mm_cvtss_f32(intensity->cache[vyr_cache_start]), 0.5f);
    EXPECT_EQ(_mm_cvtss_f32(intensity->cache[vyr_cache_frequency]), 2.0f);
    EXPECT_EQ(_mm_cvtss_f32(intensity->cache[vyr_cache_amplitude]), 0.25f);
    // The refresh also rebuilt the ramps. The single emitter takes the first row as a shared one,
    // so its location is 0 with no private flag.
    EXPECT_EQ(list->color_ramp_location, 0u);
    EXPECT_EQ(vyr_GetColorRampBitmapCount(library), 1u);
}

} // namespace

// The GUI's colour conversions against published values (CSS Color 4 for HSL, Björn Ottosson's
// OKLab reference for OKLab) and round trips; the in-gamut chroma search; the picker triangle's
// corners; the preset adjustment, the swatch table, the preset gradients and the shape frame choice.
#include <math.h>

#include <gtest/gtest.h>

#include "colours/colours.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;

struct Rgb {
    float r, g, b;
};

TEST(ColourConversions, HslMatchesPublishedValues) {
    // Hue h is a fraction of a full turn, not degrees: yellow at 60 degrees is 1/6, blue at 240
    // degrees is 2/3.
    struct Case {
        Rgb rgb;
        float h, s, l;
    };
    // Greys have no hue of their own, so the table fixes both h and s at 0 for them. The last row
    // by hand: max 0.25 and min 0 give l = 0.125, s = 0.25 / (2 * 0.125) = 1 and h = (0.125 /
    // 0.25) / 6 = 1/12.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0},           {{1, 1, 1}, 0, 0, 1},           {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
        {{1, 0, 0}, 0, 1, 0.5f},        {{1, 1, 0}, 1 / 6.0f, 1, 0.5f}, {{0, 1, 0}, 1 / 3.0f, 1, 0.5f},
        {{0, 1, 1}, 0.5f, 1, 0.5f},     {{0, 0, 1}, 2 / 3.0f, 1, 0.5f}, {{1, 0, 1}, 5 / 6.0f, 1, 0.5f},
        {{0.5f, 0.25f, 0.75f}, 0.75f, 0.5f, 0.5f}, // rebeccapurple-like: hsl(270, 50%, 50%)
        {{1, 0.5f, 0.5f}, 0, 1, 0.75f}, {{0.25f, 0.125f, 0}, 1 / 12.0f, 1, 0.125f},
    };
    for (const Case& c : cases) {
        float h, s, l;
        ImGui::ColorConvertRGBtoHSL(c.rgb.r, c.rgb.g, c.rgb.b, h, s, l);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_NEAR(l, c.l, 1e-5f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        float r, g, b;
        // The way back starts from the table's HSL rather than the values just computed, so an
        // error in one direction can't hide behind the opposite error in the other.
        ImGui::ColorConvertHSLtoRGB(c.h, c.s, c.l, r, g, b);
        EXPECT_NEAR(r, c.rgb.r, 1e-5f);
        EXPECT_NEAR(g, c.rgb.g, 1e-5f);
        EXPECT_NEAR(b, c.rgb.b, 1e-5f);
    }
}

TEST(ColourConversions, OklabMatchesPublishedValues) {
    struct Case {
        Rgb rgb;
        float L, a, b;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{1, 1, 1}, 1.0f, 0.0f, 0.0f},
        {{1, 0, 0}, 0.627955f, 0.224863f, 0.125846f},
        {{0, 1, 0}, 0.866440f, -0.233888f, 0.179498f},
        {{0, 0, 1}, 0.452014f, -0.032457f, -0.311528f},
        {{1, 1, 0}, 0.967983f, -0.071369f, 0.198570f},
        {{0, 1, 1}, 0.905399f, -0.149444f, -0.039398f},
        {{1, 0, 1}, 0.701674f, 0.274566f, -0.169156f},
    };
    for (const Case& c : cases) {
        float L, a, b;
        // Despite the LCH in its name, the function gives lightness and the rectangular a and b,
        // not chroma and hue. For red that is a = 0.224863 and b = 0.125846; its chroma, about
        // 0.258, is sqrt(a * a + b * b).
        ImGui::ColorConvertRGBtoOKLCH(c.rgb.r, c.rgb.g, c.rgb.b, L, a, b);
        EXPECT_NEAR(L, c.L, 2e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_NEAR(a, c.a, 2e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_NEAR(b, c.b, 2e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        float r, g, bl;
        ImGui::ColorConvertOKLCHtoRGB(c.L, c.a, c.b, r, g, bl);
        // The inverse gets a wider tolerance than the forward check: the table's inputs are
        // rounded to six decimals and the error grows through the cube and the transfer curve.
        EXPECT_NEAR(r, c.rgb.r, 1e-3f);
        EXPECT_NEAR(g, c.rgb.g, 1e-3f);
        EXPECT_NEAR(bl, c.rgb.b, 1e-3f);
    }
}

// Every colour of a grid survives both round trips: HSL to float precision, OKLab within a
// thousandth (the cube roots and the transfer curve in 32-bit floats).
TEST(ColourConversions, RoundTripsOverAGrid) {
    // Only the largest error over all colours and channels is kept, so a failure reports one
    // number per conversion instead of one per grid point.
    float worst_hsl = 0.0f, worst_oklab = 0.0f;
    for (int ri = 0; ri <= 8; ++ri) {
        for (int gi = 0; gi <= 8; ++gi) {
            for (int bi = 0; bi <= 8; ++bi) {
                // Steps of 1/8 are exact in binary floats, so the inputs carry no rounding of
                // their own. Both ends, 0 and 1, are on the grid, which puts the corners, edges
                // and greys of the colour cube among its 729 colours.
                const float in[3] = {ri / 8.0f, gi / 8.0f, bi / 8.0f};
                float h, s, l, out[3];
                ImGui::ColorConvertRGBtoHSL(in[0], in[1], in[2], h, s, l);
                ImGui::ColorConvertHSLtoRGB(h, s, l, out[0], out[1], out[2]);
                for (int c = 0; c < 3; ++c) worst_hsl = fmaxf(worst_hsl, fabsf(out[c] - in[c]));
                float L, a, b;
                ImGui::ColorConvertRGBtoOKLCH(in[0], in[1], in[2], L, a, b);
                ImGui::ColorConvertOKLCHtoRGB(L, a, b, out[0], out[1], out[2]);
                for (int c = 0; c < 3; ++c) worst_oklab = fmaxf(worst_oklab, fabsf(out[c] - in[c]));
            }
        }
    }
    EXPECT_LT(worst_hsl, 1e-5f);
    EXPECT_LT(worst_oklab, 1e-3f);
}

// Colours outside the range come back clamped to 0..1; a saturation below 0.00001 is grey.
TEST(ColourConversions, OutOfRangeInputsGiveClampedColours) {
    struct Case {
        float x, y, z;
    };
    // Each row pushes one coordinate out of range: lightness above 1, saturation above 1, hue
    // above one turn, hue below 0, lightness below 0.
    const Case hsl_inputs[] = {{0.0f, 1.0f, 1.5f}, {0.3f, 2.0f, 0.5f}, {1.7f, 1.0f, 0.5f}, {-0.4f, 1.0f, 0.5f}, {0.5f, 1.0f, -0.5f}};
    for (const Case& c : hsl_inputs) {
        float r, g, b;
        ImGui::ColorConvertHSLtoRGB(c.x, c.y, c.z, r, g, b);
        for (float v : {r, g, b}) {
            EXPECT_GE(v, 0.0f) << c.x << "," << c.y << "," << c.z;
            EXPECT_LE(v, 1.0f) << c.x << "," << c.y << "," << c.z;
        }
    }
    // The first two rows leave the lightness range with no colour at all. The last two keep an
    // ordinary lightness but ask for a chroma of about 0.57, more than sRGB can show, so single
    // channels overflow.
    const Case lab_inputs[] = {{1.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {0.7f, 0.4f, -0.4f}, {0.5f, -0.4f, 0.4f}};
    for (const Case& c : lab_inputs) {
        float r, g, b;
        ImGui::ColorConvertOKLCHtoRGB(c.x, c.y, c.z, r, g, b);
        for (float v : {r, g, b}) {
            EXPECT_GE(v, 0.0f) << c.x << "," << c.y << "," << c.z;
            EXPECT_LE(v, 1.0f) << c.x << "," << c.y << "," << c.z;
        }
    }
    float r, g, b;
    ImGui::ColorConvertOKLCHtoRGB(1.5f, 0.0f, 0.0f, r, g, b);
    // An exact comparison, because a clamped channel is the limit itself and not a value near it.
    EXPECT_EQ(r, 1.0f);
    // The saturation is half the grey threshold, so the hue must have no effect and each channel
    // must be exactly the lightness.
    ImGui::ColorConvertHSLtoRGB(0.3f, 0.000005f, 0.4f, r, g, b);
    EXPECT_EQ(r, 0.4f);
    EXPECT_EQ(g, 0.4f);
    EXPECT_EQ(b, 0.4f);
    // RGB beyond the range still gives finite HSL (no division by zero) and unclamped OKLab.
    float h, s, l;
    ImGui::ColorConvertRGBtoHSL(2.0f, -1.0f, 0.5f, h, s, l);
    EXPECT_TRUE(isfinite(h) && isfinite(s) && isfinite(l));
    float L, a, bb;
    ImGui::ColorConvertRGBtoOKLCH(2.0f, 2.0f, 2.0f, L, a, bb);
    EXPECT_GT(L, 1.0f);
}

// The chroma slider reaches nearly but not quite a primary's own chroma; greys have none.
TEST(ColourConversions, InGamutChromaStaysBelowTheEdge) {
    struct Case {
        Rgb rgb;
    };
    for (const Case& c : {Case{{1, 0, 0}}, Case{{0, 1, 0}}, Case{{0, 0, 1}}, Case{{0.8f, 0.4f, 0.2f}}}) {
        float L, a, b;
        ImGui::ColorConvertRGBtoOKLCH(c.rgb.r, c.rgb.g, c.rgb.b, L, a, b);
        const float chroma = sqrtf(a * a + b * b);
        const float h = atan2f(b, a);
        // The hue goes in as its cosine and sine, not as an angle, the same pair that turns a
        // chroma back into a and b below.
        const float max = MaxInGamutChroma(L, cosf(h), sinf(h));
        // The channel sum tells the two kinds of case apart: a pure primary sums to exactly 1,
        // while the inner colour sums to about 1.4. A new inner colour whose channels add up to 1
        // would be checked as a primary.
        const bool primary = c.rgb.r + c.rgb.g + c.rgb.b == 1.0f;
        if (primary) {
            EXPECT_LT(max, chroma);
            // The lower bound catches a search that stops far too early; without it a result of 0
            // would pass.
            EXPECT_GT(max, chroma * 0.8f);
        } else {
            EXPECT_GT(max, chroma); // an inner colour can be saturated further
        }
        float r, g, bl;
        ImGui::ColorConvertOKLCHtoRGB(L, max * cosf(h), max * sinf(h), r, g, bl);
        // The search keeps every channel a thousandth away from 0 and 1. A primary has channels
        // exactly at those limits, which is why its own chroma is out of reach.
        for (float v : {r, g, bl}) EXPECT_TRUE(v >= 0.001f && v <= 0.999f);
    }
    // White and black touch the channel limits before any chroma is added, so the result is
    // exactly 0 whatever the hue; 1, 0 is simply the angle 0.
    EXPECT_EQ(MaxInGamutChroma(1.0f, 1.0f, 0.0f), 0.0f); // white
    EXPECT_EQ(MaxInGamutChroma(0.0f, 1.0f, 0.0f), 0.0f); // black
}

TEST(ColourPicker, TriangleCornersInEachMode) {
    // The weights u, v and w belong to the hue, black and white corners and add up to 1. The field
    // value is the lightness when hsl is true and the HSV value otherwise.
    struct Case {
        bool hsl;
        float u, v, w;
        float saturation, value;
    };
    // Results stop at 0.0001 short of grey, black and, in HSL, white, where a colour no longer
    // carries a hue. Inner points follow the blend of the corners: in HSL 0.5, 0.25, 0.25 mixes
    // channels from 0.25 to 0.75, so lightness and saturation are 0.5; in HSV 0.5, 0.5, 0 is the
    // hue at half value, still fully saturated.
    const Case cases[] = {
        {true, 0, 0, 1, 0.0001f, 0.9999f}, // white corner
        {true, 0, 1, 0, 0.0001f, 0.0001f}, // black corner
        {true, 1, 0, 0, 1.0f, 0.5f},       // hue corner
        {true, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f},
        {false, 0, 0, 1, 0.0001f, 1.0f},
        {false, 0, 1, 0, 0.0001f, 0.0001f},
        {false, 1, 0, 0, 1.0f, 1.0f},
        {false, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        float s, x;
        PickerTriangleToTriple(c.hsl, c.u, c.v, c.w, &s, &x);
        EXPECT_NEAR(s, c.saturation, 1e-6f) << c.hsl << " " << c.u << " " << c.v << " " << c.w;
        EXPECT_NEAR(x, c.value, 1e-6f) << c.hsl << " " << c.u << " " << c.v << " " << c.w;
    }
}

TEST(PresetGradients, AdjustmentCases) {
    const vyr_rgb_s orange = {1.0f, 0.5f, 0.25f};
    // A default adjustment must change nothing; the cases below each set a single field, so a
    // failure points at that field.
    PresetAdjustment none;
    vyr_rgb_s c = AdjustPresetColor(none, orange);
    EXPECT_NEAR(c.r, 1.0f, 1e-5f);
    EXPECT_NEAR(c.g, 0.5f, 1e-5f);
    EXPECT_NEAR(c.b, 0.25f, 1e-5f);

    PresetAdjustment dark;
    dark.brightness = 0.0f;
    c = AdjustPresetColor(dark, orange);
    EXPECT_EQ(c.r + c.g + c.b, 0.0f);

    PresetAdjustment full_turn;
    // Hue is in degrees here, unlike the 0..1 hue of the conversions, and a whole turn must wrap
    // back to the same colour.
    full_turn.hue = 360.0f;
    c = AdjustPresetColor(full_turn, orange);
    EXPECT_NEAR(c.r, 1.0f, 1e-5f);
    EXPECT_NEAR(c.g, 0.5f, 1e-5f);
    EXPECT_NEAR(c.b, 0.25f, 1e-5f);

    PresetAdjustment flat;
    // Contrast 0 pulls the value from 1 to the middle, 0.5. With hue and saturation kept, each
    // channel is halved.
    flat.contrast = 0.0f;
    c = AdjustPresetColor(flat, orange); // value 0.5, saturation kept
    EXPECT_NEAR(c.r, 0.5f, 1e-5f);
    EXPECT_NEAR(c.g, 0.25f, 1e-5f);
    EXPECT_NEAR(c.b, 0.125f, 1e-5f);

    PresetAdjustment bright;
    // Tripling gives 3, 1.5 and 0.75, limited to 1, 1 and 0.75. Limiting first turns the orange
    // yellowish, as the expected green of 1 shows.
    bright.brightness = 3.0f; // channels limited to 1 before the rest
    c = AdjustPresetColor(bright, orange);
    EXPECT_NEAR(c.r, 1.0f, 1e-5f);
    EXPECT_NEAR(c.g, 1.0f, 1e-5f);
    EXPECT_NEAR(c.b, 0.75f, 1e-5f);

    PresetAdjustment grey;
    grey.saturation = 0.0f;
    c = AdjustPresetColor(grey, orange);
    // Red and blue are the channels of this orange that lie furthest apart, so they show best that
    // the colour is gone.
    EXPECT_NEAR(c.r, c.b, 1e-6f);
}

TEST(PresetGradients, PaletteIsPackedRgbaWithOpaqueAlpha) {
    EXPECT_EQ(vyr_color_palette[0], 0xFFF0FCFFu); // FFFCF0: red in the low byte
    // Read from the high byte down the entry is alpha, blue, green, red: FF, 32, D2, F0.
    EXPECT_EQ(vyr_color_palette[9], 0xFF32D2F0u); // F0D232
    EXPECT_EQ(vyr_color_palette[32], 0xFFFFFFFFu);
    EXPECT_EQ(vyr_color_palette[47], 0xFF282D37u); // 372D28
    for (uint32_t color : vyr_color_palette) EXPECT_EQ(color >> 24, 0xFFu);
}

class PresetGradientTable : public test_kit::EditorTest {};

TEST_F(PresetGradientTable, FifteenPresetsWithEqualStopTimes) {
    Colours colours;
    CreatePresetGadients(&colours);
    ASSERT_EQ(colours.preset_gradients.size, kPresetGradientCount);
    // Listed in the order the presets are created, so adding, removing or reordering a preset
    // means changing this row too.
    const uint32_t stop_counts[kPresetGradientCount] = {5, 4, 4, 4, 3, 4, 3, 3, 4, 3, 3, 3, 2, 2, 5};
    for (uint32_t i = 0; i < kPresetGradientCount; ++i) {
        const PresetGradient& preset = colours.preset_gradients[i];
        for (uint32_t c = 0; c < 3; ++c) {
            // Relies on the red, green and blue graph types being consecutive enumerators.
            EXPECT_EQ(preset.graphs[c].type, (uint32_t)vyr_graph_overtime_red + c);
            EXPECT_EQ(preset.graphs[c].preset, kColorGraphPreset);
            // Asserted rather than expected because the loop below reads that many nodes from the
            // graph.
            ASSERT_EQ(vyr__graph_node_count(&preset.graphs[c]), stop_counts[i]) << i;
            for (uint32_t k = 0; k < stop_counts[i]; ++k) {
                // Node k of the three graphs together makes one colour stop, so the times must
                // match exactly, not nearly.
                EXPECT_EQ(vyr__graph_node(&preset.graphs[c], k)->frame, vyr__graph_node(&preset.graphs[0], k)->frame);
            }
        }
        EXPECT_EQ(vyr__graph_node(&preset.graphs[0], 0)->frame, 0.0f);
        EXPECT_EQ(vyr__graph_node(&preset.graphs[0], stop_counts[i] - 1)->frame, 1.0f);
    }
    // The first preset's third stop: 0.4: (0.9, 0.3, 0.05).
    EXPECT_FLOAT_EQ(vyr__graph_node(&colours.preset_gradients[0].graphs[0], 2)->frame, 0.4f);
    EXPECT_FLOAT_EQ(vyr__graph_node(&colours.preset_gradients[0].graphs[0], 2)->value, 0.9f);
    EXPECT_FLOAT_EQ(vyr__graph_node(&colours.preset_gradients[0].graphs[1], 2)->value, 0.3f);
    EXPECT_FLOAT_EQ(vyr__graph_node(&colours.preset_gradients[0].graphs[2], 2)->value, 0.05f);
    ReleaseColours(&colours);
}

TEST(ShapePreview, FrameChoice) {
    // The flag bits are written out as numbers and must stay equal to the ones ShapePreviewFrame
    // tests.
    constexpr uint32_t kAnimate = 0x80, kReverse = 0x100, kRandom = 0x400;
    struct Case {
        uint32_t frames, flags;
        float start, rate, ms;
        uint32_t random, expected;
    };
    // The rate is in frames a second and ms is the elapsed time, so 250 ms at 10 is 2.5 frames,
    // cut to 2. Backwards from frame 0, one frame gives -1, which wraps to 7. The random number is
    // reduced by the frame count, 13 % 8 = 5, and counts only with its flag set.
    const Case cases[] = {
        {0, kAnimate, 0, 10, 500, 0, 0},            // no frames
        {1, kAnimate, 3, 10, 500, 0, 0},            // one frame
        {8, kAnimate, 0, 10, 250, 0, 2},            // 2.5 frames in
        {8, kAnimate, 3, 10, 250, 0, 5},            // from the start frame
        {8, kAnimate, 11, 10, 950, 0, 4},           // (9 + 11 % 8) % 8
        {8, kAnimate | kReverse, 3, 10, 250, 0, 1}, // backwards
        {8, kAnimate | kReverse, 0, 10, 100, 0, 7},
        {8, kRandom, 3, 10, 250, 13, 5},            // the random frame, not animated
        {8, 0, 3, 10, 250, 13, 3},                  // the start frame
        {8, kAnimate, -2, 10, 0, 0, 0},             // a negative start counts as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapePreviewFrame(c.frames, c.flags, c.start, c.rate, c.ms, c.random), c.expected)
            << c.frames << " " << c.flags << " " << c.start << " " << c.ms;
    }
}

TEST(GradientActions, TextsOfTheUndoSteps) {
    // Both ends of the enumeration, None and Count, name no edit and give a null pointer, so a
    // caller has to check before using the text.
    EXPECT_EQ(GradientActionText(GradientAction_None), nullptr);
    // The revision descriptions hold these texts with ### appended, and the gradient editor's GUI
    // tests compare them, so a new wording has to be changed there as well.
    EXPECT_STREQ(GradientActionText(GradientAction_Adjusted), "Color was adjusted.");
    EXPECT_STREQ(GradientActionText(GradientAction_Moved), "Color stop was moved.");
    EXPECT_STREQ(GradientActionText(GradientAction_Pasted), "Color ramp was pasted.");
    EXPECT_EQ(GradientActionText(GradientAction_Count), nullptr);
}

} // namespace

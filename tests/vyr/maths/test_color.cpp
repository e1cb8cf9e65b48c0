// Colour spaces and GPU packing: pinned conversions, round trips over random colours, OKLab values
// of the published definition, the packing layouts and the clamps of out-of-range inputs (which
// would otherwise be undefined float-to-integer conversions).

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>

#include "vyrelight.h"
#include "maths/gpu_packing.h"

namespace {

float from_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// ---------------------------------------------------------------------------------------------------
// Packing
// ---------------------------------------------------------------------------------------------------

TEST(GpuPacking, TenBitVector) {
    struct {
        vyr_vec3_t v;
        uint32_t packed;
    } const cases[] = {
        {{1, 0, -1}, 1022u << 20 | 511u << 10 | 0u},
        {{0, 0, 0}, 511u << 20 | 511u << 10 | 511u},
        {{-1, 1, 0.5f}, 0u << 20 | 1022u << 10 | 766u},   // 0.5 * 511 + 511 = 766.5
        {{-0.5f, 0.999f, -0.999f}, 255u << 20 | 1021u << 10 | 0u},
        // One rounding: fmaf gives 766.99997, separate roundings 767.0.
        {{from_bits(0x3F00401Fu), 0, 0}, 766u << 20 | 511u << 10 | 511u},
        // Clamped: beyond -1..1 and NaN (as 0) stay inside their field, bits 30 and 31 stay zero.
        {{2, -3, NAN}, 1022u << 20 | 0u << 10 | 511u},
        {{INFINITY, -INFINITY, 1e30f}, 1022u << 20 | 0u << 10 | 1022u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyr__pack10bit_unsigned(c.v), c.packed) << c.v.x << ", " << c.v.y << ", " << c.v.z;
    }
    // Decoding a field gives the value back within one step.
    for (float c = -1.0f; c <= 1.0f; c += 0.0625f) {
        const uint32_t field = vyr__pack10bit_unsigned({c, 0, 0}) >> 20;
        EXPECT_NEAR((float)field * 0.0019569471f - 1.0f, c, 0.0019569471f);
    }
}

// The double-precision form of fmaf(x, 511, 511) matches the fused one bit for bit: every float of
// -1..1 (and the spin range beyond it), stepped through their bit patterns.
TEST(GpuPacking, DoubleFormOfTheFusedMultiplyAddMatchesFmaf) {
    uint32_t mismatches = 0;
    for (uint32_t bits = 0; bits < 0x40A00000u; bits += 29) { // 0 .. 5.0, both signs
        for (float x : {from_bits(bits), -from_bits(bits)}) {
            if (vyr__fma511(x) != fmaf(x, 511.0f, 511.0f)) mismatches++;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(GpuPacking, EightBitVector) {
    struct {
        float x, y, z;
        uint32_t packed;
    } const cases[] = {
        {1, -1, 0, 0x00817Fu},             // 127, -127, 0
        {0.5f, -0.5f, 0.01f, 0x01C13Fu},   // trunc 63.5 = 63, -63 = 0xC1, trunc 1.27 = 1
        {-0.001f, 0, 0, 0u},               // truncated toward zero
        {5, -5, NAN, 0x00817Fu},           // clamped; NaN as 0
        {-INFINITY, INFINITY, -2, 0x817F81u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyr__pack8bit_xyz(c.x, c.y, c.z), c.packed) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST(GpuPacking, SixteenBitScaledPair) {
    struct {
        float x, y, scale;
        uint32_t packed;
    } const cases[] = {
        {1, -1, 1, 0x80017FFFu},
        {0.5f, 0.25f, 2, 0x0FFF1FFFu}, // trunc 8191.75, trunc 4095.875
        {-3, 1.5f, 4, 0x2FFFA001u},    // trunc -24575.25 = -24575 (0xA001), trunc 12287.625
        {1, 0, -1, 0x00008001u},       // a negative scale flips the sign
        {3, -3, 1, 0x80017FFFu},       // beyond the scale: clamped to +-32767
        {1, 2, 0, 0u},                 // scale 0: both fields 0
        {NAN, 1, 1, 0x7FFF0000u},      // NaN as 0
        {1, 1, NAN, 0u},
        {1e30f, -1e30f, 1e-30f, 0x80017FFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyr__pack16bit_sscaled(c.x, c.y, c.scale), c.packed) << c.x << ", " << c.y << " / " << c.scale;
    }
}

TEST(GpuPacking, QuaternionLayoutAndClamps) {
    struct {
        vyr_quaternion_t q;
        uint64_t packed;
    } const cases[] = {
        {{1, 0, 0, 0}, 0x7FFFull << 48},
        {{0, 1, 0, 0}, 0x7FFFull},
        {{0, 0, -1, 0}, 0x8001ull << 16},
        {{0.5f, -0.5f, 0.25f, -0.25f}, 0x3FFFull << 48 | 0xE001ull << 32 | 0x1FFFull << 16 | 0xC001ull},
        {{1.5f, -2, NAN, INFINITY}, 0x7FFFull << 48 | 0x7FFFull << 32 | 0x0000ull << 16 | 0x8001ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyr__pack16bit_quaternion_for_gpu(c.q), c.packed);
    }
    const vyr_quaternion_t q = vyr__unpack16bit_quaternion_from_gpu(0x7FFFull << 48 | 0x8001ull << 16);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, -1.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(vyr__unpack16bit_quaternion_from_gpu(0x8000ull).x, -32768.0f / 32767.0f); // the one field below -1
}

TEST(GpuPacking, QuaternionRoundTripTruncatesTowardZero) {
    std::mt19937 engine(11);
    std::normal_distribution<float> normal;
    for (int n = 0; n < 10000; ++n) {
        vyr_quaternion_t q = {normal(engine), normal(engine), normal(engine), normal(engine)};
        const float length = sqrtf(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        q = {q.w / length, q.x / length, q.y / length, q.z / length};
        const vyr_quaternion_t back = vyr__unpack16bit_quaternion_from_gpu(vyr__pack16bit_quaternion_for_gpu(q));
        const float original[4] = {q.w, q.x, q.y, q.z}, decoded[4] = {back.w, back.x, back.y, back.z};
        for (int i = 0; i < 4; ++i) {
            const float c = original[i] > 1.0f ? 1.0f : (original[i] < -1.0f ? -1.0f : original[i]);
            ASSERT_NEAR(decoded[i], c, 1.0f / 32767.0f) << i;
            ASSERT_LE(fabsf(decoded[i]), fabsf(c) + 1e-7f) << i; // toward zero
            ASSERT_TRUE(decoded[i] == 0.0f || (decoded[i] > 0) == (c > 0)) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------------

TEST(Color, Rgba8LayoutAndFloatConversion) {
    const vyr_rgba8_s c = {0x11, 0x22, 0x33, 0x44};
    uint32_t memory;
    memcpy(&memory, &c, 4);
    EXPECT_EQ(memory, 0x44332211u); // red in the low byte of the stored word
    EXPECT_EQ(vyr__rgba8_to_u32(c), 0x44332211u);
    const vyr_rgba8_s back = vyr__rgba8_from_u32(0x44332211u);
    EXPECT_EQ(memcmp(&back, &c, 4), 0);

    struct {
        float rgba[4];
        uint32_t packed;
    } const cases[] = {
        {{0, 0.5f, 1, 0.999f}, 0xFEFF7F00u},              // trunc 127.5, 255, trunc 254.745
        {{0.2f, 0.6f, 0.8f, 0.0039f}, 0x00CC9933u},       // 51.000001, 153.000006, 204.000003, 0.9945
        {{-0.5f, 2, NAN, 1.0039f}, 0xFF00FF00u},           // clamped; NaN as 0
        {{-INFINITY, INFINITY, 1e30f, -1e30f}, 0x00FFFF00u},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(vyr__rgba8_to_u32(vyr__convert_float_color(k.rgba)), k.packed)
            << k.rgba[0] << " " << k.rgba[1] << " " << k.rgba[2] << " " << k.rgba[3];
    }
}

void expect_hsv(vyr_hsv_s actual, vyr_hsv_s expected, const char* what) {
    EXPECT_NEAR(actual.h, expected.h, 1e-4f) << what;
    EXPECT_NEAR(actual.s, expected.s, 1e-6f) << what;
    EXPECT_NEAR(actual.v, expected.v, 1e-6f) << what;
}

TEST(Color, RgbToHsvCases) {
    expect_hsv(vyr__rgb_to_hsv({1, 0, 0}), {0, 1, 1}, "red");
    expect_hsv(vyr__rgb_to_hsv({0, 1, 0}), {120, 1, 1}, "green");
    expect_hsv(vyr__rgb_to_hsv({0, 0, 1}), {240, 1, 1}, "blue");
    expect_hsv(vyr__rgb_to_hsv({1, 0, 0.5f}), {330, 1, 1}, "rose, negative sixth wrapped");
    expect_hsv(vyr__rgb_to_hsv({0.2f, 0.2f, 0.2f}), {0, 0, 0.2f}, "grey");
    expect_hsv(vyr__rgb_to_hsv({0.5f, 0.5f, 0.500001f}), {0, 0, 0.500001f}, "grey within 0.00001");
    expect_hsv(vyr__rgb_to_hsv({0.5f, 0.25f, 0}), {30, 1, 0.5f}, "orange");
    // Nothing above 0: hue 0 and saturation 0, not a NaN hue.
    const vyr_hsv_s below = vyr__rgb_to_hsv({-0.5f, -0.1f, -0.2f});
    EXPECT_EQ(below.h, 0.0f);
    EXPECT_EQ(below.s, 0.0f);
    EXPECT_EQ(below.v, -0.1f);
    EXPECT_FALSE(isnan(vyr__rgb_to_hsv({0, -1, 0}).h));
}

TEST(Color, HsvToRgbCases) {
    struct {
        vyr_hsv_s hsv;
        vyr_rgb_s rgb;
    } const cases[] = {
        {{0, 1, 1}, {1, 0, 0}},       {{60, 1, 1}, {1, 1, 0}},   {{120, 1, 1}, {0, 1, 0}},
        {{180, 1, 1}, {0, 1, 1}},     {{240, 1, 1}, {0, 0, 1}},  {{300, 1, 1}, {1, 0, 1}},
        {{330, 1, 1}, {1, 0, 0.5f}},  {{30, 0.5f, 0.8f}, {0.8f, 0.6f, 0.4f}},
        {{200, 0, 0.3f}, {0.3f, 0.3f, 0.3f}}, // no saturation: grey whatever the hue
        {{500, 1, 1}, {1, 0, 0}},             // 360 and above: the hue-0 colour
    };
    for (const auto& c : cases) {
        const vyr_rgb_s rgb = vyr__hsv_to_rgb(c.hsv);
        EXPECT_NEAR(rgb.r, c.rgb.r, 1e-5f) << c.hsv.h;
        EXPECT_NEAR(rgb.g, c.rgb.g, 1e-5f) << c.hsv.h;
        EXPECT_NEAR(rgb.b, c.rgb.b, 1e-5f) << c.hsv.h;
    }
    const vyr_rgb_s at360 = vyr__hsv_to_rgb({360, 0.7f, 0.9f}), at0 = vyr__hsv_to_rgb({0, 0.7f, 0.9f});
    EXPECT_EQ(memcmp(&at360, &at0, sizeof at0), 0);
    // Hues outside 0..360 and NaN never reach an integer conversion.
    for (float h : {-30.0f, -1e30f, NAN, 1e30f}) {
        const vyr_rgb_s rgb = vyr__hsv_to_rgb({h, 0.5f, 0.5f});
        (void)rgb;
    }
}

TEST(Color, HsvRoundTrip) {
    std::mt19937 engine(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const vyr_rgb_s rgb = {unit(engine), unit(engine), unit(engine)};
        const vyr_hsv_s hsv = vyr__rgb_to_hsv(rgb);
        ASSERT_GE(hsv.h, 0.0f);
        ASSERT_LT(hsv.h, 360.0f);
        const vyr_rgb_s back = vyr__hsv_to_rgb(hsv);
        ASSERT_NEAR(back.r, rgb.r, 2e-5f);
        ASSERT_NEAR(back.g, rgb.g, 2e-5f);
        ASSERT_NEAR(back.b, rgb.b, 2e-5f);
    }
}

TEST(Color, HslCasesAndRoundTrip) {
    const vyr_hsl_s red = vyr__srgb_to_hsl(1, 0, 0);
    EXPECT_NEAR(red.h, 0.0f, 1e-6f);
    EXPECT_NEAR(red.s, 1.0f, 1e-6f);
    EXPECT_NEAR(red.l, 0.5f, 1e-6f);
    const vyr_hsl_s rose = vyr__srgb_to_hsl(1, 0, 0.5f); // (g - b) / delta negative: wrapped by fmod + 6
    EXPECT_NEAR(rose.h, 11.0f / 12.0f, 1e-6f);
    const vyr_hsl_s grey = vyr__srgb_to_hsl(0.4f, 0.4f, 0.4f);
    EXPECT_EQ(grey.h, 0.0f);
    EXPECT_EQ(grey.s, 0.0f);
    EXPECT_NEAR(grey.l, 0.4f, 1e-7f);
    const vyr_rgb_s green = vyr__hsl_to_srgb(1.0f / 3.0f, 1, 0.5f);
    EXPECT_NEAR(green.r, 0.0f, 1e-6f);
    EXPECT_NEAR(green.g, 1.0f, 1e-6f);
    EXPECT_NEAR(green.b, 0.0f, 1e-6f);
    const vyr_rgb_s unsaturated = vyr__hsl_to_srgb(0.3f, 0.000001f, 1.7f); // grey, not clamped
    EXPECT_EQ(unsaturated.r, 1.7f);
    // Beyond 0..1 with the lightness at 1: a finite saturation, not a division by zero.
    const vyr_hsl_s bright = vyr__srgb_to_hsl(2, 0, 0);
    EXPECT_TRUE(isfinite(bright.s));

    std::mt19937 engine(22);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const float r = unit(engine), g = unit(engine), b = unit(engine);
        const vyr_hsl_s hsl = vyr__srgb_to_hsl(r, g, b);
        ASSERT_GE(hsl.h, 0.0f);
        ASSERT_LE(hsl.h, 1.0f);
        const vyr_rgb_s back = vyr__hsl_to_srgb(hsl.h, hsl.s, hsl.l);
        ASSERT_NEAR(back.r, r, 2e-5f) << r << " " << g << " " << b;
        ASSERT_NEAR(back.g, g, 2e-5f) << r << " " << g << " " << b;
        ASSERT_NEAR(back.b, b, 2e-5f) << r << " " << g << " " << b;
    }
}

TEST(Color, SrgbTransferCurve) {
    EXPECT_EQ(vyr__srgb_to_linear(0), 0.0f);
    EXPECT_NEAR(vyr__srgb_to_linear(1), 1.0f, 1e-6f);
    EXPECT_NEAR(vyr__srgb_to_linear(0.5f), 0.21404114f, 1e-6f);
    EXPECT_EQ(vyr__srgb_to_linear(0.04045f), 0.04045f / 12.92f); // the linear segment includes its end
    EXPECT_EQ(vyr__linear_to_srgb(0), 0.0f);
    EXPECT_NEAR(vyr__linear_to_srgb(1), 1.0f, 1e-6f);
    EXPECT_NEAR(vyr__linear_to_srgb(0.21404114f), 0.5f, 1e-6f);
    EXPECT_EQ(vyr__linear_to_srgb(0.0031308f), 0.0031308f * 12.92f);
    // The two segments meet: no visible step at either threshold.
    EXPECT_NEAR(vyr__srgb_to_linear(0.04045f), vyr__srgb_to_linear(0.040451f), 1e-6f);
    EXPECT_NEAR(vyr__linear_to_srgb(0.0031308f), vyr__linear_to_srgb(0.0031309f), 1e-5f);
    for (float c = 0.0f; c <= 1.0f; c += 1.0f / 64) {
        EXPECT_NEAR(vyr__linear_to_srgb(vyr__srgb_to_linear(c)), c, 1e-6f) << c;
    }
}

TEST(Color, OklabKnownValues) {
    // Values of the published definition: white is L 1 with no chroma; the sRGB primaries as
    // CSS Color 4 lists them.
    struct {
        float r, g, b;
        float L, a, bb;
    } const cases[] = {
        {1, 1, 1, 1.0f, 0.0f, 0.0f},
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
        {1, 0, 0, 0.62796f, 0.22486f, 0.12585f},
        {0, 1, 0, 0.86644f, -0.23389f, 0.17950f},
        {0, 0, 1, 0.45201f, -0.03246f, -0.31153f},
    };
    for (const auto& c : cases) {
        const vyr_oklab_s lab = vyr__srgb_to_oklch(c.r, c.g, c.b);
        EXPECT_NEAR(lab.L, c.L, 1e-3f) << c.r << c.g << c.b;
        EXPECT_NEAR(lab.a, c.a, 1e-3f) << c.r << c.g << c.b;
        EXPECT_NEAR(lab.b, c.bb, 1e-3f) << c.r << c.g << c.b;
    }
    // Greys have no chroma at any lightness.
    for (float v : {0.1f, 0.5f, 0.9f}) {
        const vyr_oklab_s lab = vyr__srgb_to_oklch(v, v, v);
        EXPECT_NEAR(lab.a, 0.0f, 1e-4f);
        EXPECT_NEAR(lab.b, 0.0f, 1e-4f);
    }
}

TEST(Color, OklabRoundTripAndGamutClamp) {
    std::mt19937 engine(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float worst = 0.0f;
    for (int n = 0; n < 20000; ++n) {
        const float rgb[3] = {unit(engine), unit(engine), unit(engine)};
        const vyr_oklab_s lab = vyr__srgb_to_oklch(rgb[0], rgb[1], rgb[2]);
        const vyr_rgb_s back = vyr__oklch_to_srgb(lab.L, lab.a, lab.b);
        const float out[3] = {back.r, back.g, back.b};
        for (int i = 0; i < 3; ++i) worst = fmaxf(worst, fabsf(out[i] - rgb[i]));
    }
    EXPECT_LT(worst, 2e-4f); // float cube roots and powers

    // Outside the sRGB gamut every channel is clamped into 0..1.
    const float outside[][3] = {{0.7f, 0.4f, 0.0f}, {0.5f, -0.4f, 0.3f}, {2.0f, 0, 0}, {-1.0f, 0, 0}, {0.6f, 0, -1}};
    for (const auto& lab : outside) {
        const vyr_rgb_s rgb = vyr__oklch_to_srgb(lab[0], lab[1], lab[2]);
        for (float c : {rgb.r, rgb.g, rgb.b}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
    }
    const vyr_rgb_s white = vyr__oklch_to_srgb(2.0f, 0, 0);
    EXPECT_EQ(white.r, 1.0f);
    const vyr_rgb_s black = vyr__oklch_to_srgb(-1.0f, 0, 0);
    EXPECT_EQ(black.g, 0.0f);
    const vyr_rgb_s vivid = vyr__oklch_to_srgb(0.7f, 0.4f, 0.0f); // a red beyond sRGB: green clamped to 0
    EXPECT_EQ(vivid.r, 1.0f);
    EXPECT_EQ(vivid.g, 0.0f);
}

TEST(Color, LerpHueShortest) {
    struct {
        float a, b, t, hue;
    } const cases[] = {
        {0.9f, 0.1f, 0.5f, 0.0f}, // through 1, not back through 0.5
        {0.1f, 0.9f, 0.5f, 0.0f}, // through 0 the other way
        {0.2f, 0.4f, 0.5f, 0.3f},
        {0.0f, 0.6f, 0.5f, 0.8f}, // 0.6 ahead is 0.4 behind
        {0.3f, 0.7f, 0.25f, 0.4f},
        {0.25f, 0.75f, 1.0f, 0.75f},
        {0.8f, 0.1f, 0.0f, 0.8f},
    };
    // Compared round the circle: a result just below 0 that gains 1 may round to exactly 1.0,
    // the same hue as 0.
    for (const auto& c : cases) {
        const float d = fabsf(vyr__lerp_hue_shortest(c.a, c.b, c.t) - c.hue);
        EXPECT_LT(fminf(d, 1.0f - d), 1e-6f) << c.a << " " << c.b << " " << c.t;
    }
    EXPECT_EQ(vyr__lerp_hue_shortest(0.9f, 0.1f, 0.5f), 0.0f);
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
        const float h = vyr__lerp_hue_shortest(0.95f, 0.05f, t);
        EXPECT_GE(h, 0.0f);
        EXPECT_LE(h, 1.0f);
        EXPECT_TRUE(h >= 0.95f - 1e-6f || h <= 0.05f + 1e-6f) << t; // never the long way through 0.5
    }
}

} // namespace

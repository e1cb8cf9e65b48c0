// Colour-space conversions and the float-to-byte colour packing.

#include "vyrelight.h"

#include <math.h>


namespace {

float max3(float a, float b, float c) {
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}

float min3(float a, float b, float c) {
    const float ab = a < b ? a : b;
    return ab < c ? ab : c;
}

} // namespace

vyr_rgba8_s vyr__convert_float_color(const float rgba[4]) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Clamped first: converting a negative, huge or NaN product to an integer is undefined.
        const uint32_t value = (uint32_t)(vyr__clamp_or_zero(rgba[i], 0.0f, 1.0f) * 255.0f);
        bytes[i] = (uint8_t)(value > 255 ? 255 : value);
    }
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

vyr_hsv_s vyr__rgb_to_hsv(vyr_rgb_s rgb) {
    const float max = max3(rgb.r, rgb.g, rgb.b);
    const float min = min3(rgb.r, rgb.g, rgb.b);
    const float delta = max - min;
    if (delta < 0.00001f) return {0.0f, 0.0f, max};
    // Black or below: no hue. Reported as hue 0 (a NaN hue would spread into whatever the caller
    // computes from it); saturation 0 makes the hue irrelevant to vyr__hsv_to_rgb.
    if (!(max > 0.0f)) return {0.0f, 0.0f, max};
    float hue;
    if (rgb.r >= max) {
        hue = (rgb.g - rgb.b) / delta;
    } else if (rgb.g >= max) {
        hue = 2.0f + (rgb.b - rgb.r) / delta;
    } else {
        hue = 4.0f + (rgb.r - rgb.g) / delta;
    }
    float h = 60.0f * hue;
    if (h < 0.0f) h += 360.0f;
    return {h, delta / max, max};
}

vyr_rgb_s vyr__hsv_to_rgb(vyr_hsv_s hsv) {
    const float v = hsv.v, s = hsv.s;
    if (s <= 0.0f) return {v, v, v};
    const float p = v * (1.0f - s);
    if (hsv.h >= 360.0f) return {v, p, p};
    const float hh = hsv.h / 60.0f;
    const float whole = truncf(hh);
    const float f = hh - whole;
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // The sector is chosen on the float, so a negative or NaN hue never reaches an integer
    // conversion; anything outside 0..4 takes the last sector's formula.
    if (whole == 0.0f) return {v, t, p};
    if (whole == 1.0f) return {q, v, p};
    if (whole == 2.0f) return {p, v, t};
    if (whole == 3.0f) return {p, q, v};
    if (whole == 4.0f) return {t, p, v};
    return {v, p, q};
}

float vyr__srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

float vyr__linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * powf(c, 0.41666666f) - 0.055f;
}

// OKLab as Björn Ottosson defined it (2020): linear sRGB to cone responses (LMS), cube root, then to
// Lab; the inverse runs the inverse matrices in the opposite order.
vyr_oklab_s vyr__srgb_to_oklch(float r, float g, float b) {
    const float lr = vyr__srgb_to_linear(r), lg = vyr__srgb_to_linear(g), lb = vyr__srgb_to_linear(b);
    const float l = cbrtf(0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb);
    const float m = cbrtf(0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb);
    const float s = cbrtf(0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

vyr_rgb_s vyr__oklch_to_srgb(float L, float a, float b) {
    const float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const float linear[3] = {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
                             -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
                             -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = linear[i] < 0.0f ? 0.0f : vyr__clamp_or_zero(vyr__linear_to_srgb(linear[i]), 0.0f, 1.0f);
    }
    return {out[0], out[1], out[2]};
}

vyr_hsl_s vyr__srgb_to_hsl(float r, float g, float b) {
    const float max = max3(r, g, b);
    const float min = min3(r, g, b);
    const float l = (max + min) * 0.5f;
    const float delta = max - min;
    if (delta < 0.00001f) return {0.0f, 0.0f, l};
    // Within 0..1 the divisor is positive whenever delta is; a colour beyond that range with its
    // lightness at 0 or 1 or outside gets saturation 0 rather than an infinite or negative one.
    const float divisor = 1.0f - fabsf(2.0f * l - 1.0f);
    const float s = divisor > 0.0f ? delta / divisor : 0.0f;
    float hue;
    if (r >= max) {
        hue = fmodf((g - b) / delta, 6.0f);
        if (hue < 0.0f) hue += 6.0f;
    } else if (g >= max) {
        hue = (b - r) / delta + 2.0f;
    } else {
        hue = (r - g) / delta + 4.0f;
    }
    return {hue / 6.0f, s, l};
}

vyr_rgb_s vyr__hsl_to_srgb(float h, float s, float l) {
    if (s < 0.00001f) return {l, l, l};
    const float h6 = h * 6.0f;
    const float c = (1.0f - fabsf(2.0f * l - 1.0f)) * s;
    const float x = (1.0f - fabsf(fmodf(h6, 2.0f) - 1.0f)) * c;
    float r, g, b;
    if (h6 < 1.0f) {
        r = c, g = x, b = 0.0f;
    } else if (h6 < 2.0f) {
        r = x, g = c, b = 0.0f;
    } else if (h6 < 3.0f) {
        r = 0.0f, g = c, b = x;
    } else if (h6 < 4.0f) {
        r = 0.0f, g = x, b = c;
    } else if (h6 < 5.0f) {
        r = x, g = 0.0f, b = c;
    } else {
        r = c, g = 0.0f, b = x;
    }
    const float m = l - c * 0.5f;
    return {vyr__clamp_or_zero(r + m, 0.0f, 1.0f), vyr__clamp_or_zero(g + m, 0.0f, 1.0f),
            vyr__clamp_or_zero(b + m, 0.0f, 1.0f)};
}

float vyr__lerp_hue_shortest(float a, float b, float t) {
    float d = b - a;
    if (d > 0.5f) {
        d -= 1.0f;
    } else if (d < -0.5f) {
        d += 1.0f;
    }
    float h = a + d * t;
    if (h < 0.0f) {
        h += 1.0f;
    } else if (h >= 1.0f) {
        h -= 1.0f;
    }
    return h;
}

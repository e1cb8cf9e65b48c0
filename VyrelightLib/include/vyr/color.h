// Colour spaces of the editor and the colour ramps: HSV (hue in degrees), HSL (hue in turns), the
// sRGB transfer curve, OKLab, the shortest-way hue blend, and the packing of a float colour into
// four bytes.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

struct vyr_rgb_s {
    float r, g, b;
};

struct vyr_hsv_s {
    float h; // degrees, 0 to 360
    float s, v;
};

struct vyr_hsl_s {
    float h; // turns, 0 to 1
    float s, l;
};

struct vyr_oklab_s {
    float L, a, b;
};

// Four bytes r, g, b, a; as a packed u32 (little-endian, the form stored in files and uploaded to
// the GPU) r is the low byte.
struct vyr_rgba8_s {
    uint8_t r, g, b, a;
};

static_assert(sizeof(vyr_rgba8_s) == 4, "vyr_rgba8_s is four bytes");
static_assert(offsetof(vyr_rgba8_s, r) == 0 && offsetof(vyr_rgba8_s, a) == 3, "vyr_rgba8_s is r, g, b, a");

constexpr uint32_t vyr__rgba8_to_u32(vyr_rgba8_s c) { // packed: r | g << 8 | b << 16 | a << 24
    return (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
}
constexpr vyr_rgba8_s vyr__rgba8_from_u32(uint32_t packed) { // the inverse of vyr__rgba8_to_u32
    return {(uint8_t)packed, (uint8_t)(packed >> 8), (uint8_t)(packed >> 16), (uint8_t)(packed >> 24)};
}
static_assert(vyr__rgba8_to_u32({0x11, 0x22, 0x33, 0x44}) == 0x44332211u, "red is the low byte");

vyr_rgba8_s vyr__convert_float_color(const float rgba[4]); // each channel trunc(c * 255) with c clamped to 0..1 (NaN gives 0)

vyr_hsv_s vyr__rgb_to_hsv(vyr_rgb_s rgb); // hue in degrees; a grey or a colour with max <= 0 has hue 0, saturation 0
vyr_rgb_s vyr__hsv_to_rgb(vyr_hsv_s hsv); // hue in degrees; 360 and above give the hue-0 sector

float vyr__srgb_to_linear(float c); // sRGB transfer curve decoded
float vyr__linear_to_srgb(float c); // sRGB transfer curve encoded

vyr_oklab_s vyr__srgb_to_oklch(float r, float g, float b);   // sRGB 0..1 to OKLab L, a, b (not L, C, h despite the name)
vyr_rgb_s vyr__oklch_to_srgb(float L, float a, float b);     // OKLab to sRGB, each channel clamped to 0..1
vyr_hsl_s vyr__srgb_to_hsl(float r, float g, float b);       // hue in turns 0..1
vyr_rgb_s vyr__hsl_to_srgb(float h, float s, float l);       // hue in turns; channels clamped to 0..1
float vyr__lerp_hue_shortest(float a, float b, float t);     // hues in turns, blended the short way round, result in 0..1

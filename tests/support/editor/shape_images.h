// Test images for the shape codecs, made deterministically (no image is read from anywhere), and
// the error measures their tests and benchmarks quote:
//
//   std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kLandscape, 256, 256);
//   double psnr = shape_test::Psnr(rgba, decoded, 4);
//
// The photograph-like kinds mix smooth gradients, fractal texture at several scales, soft and hard
// edges and fine grain, with correlated channels as in real photographs; the sprite kinds are what
// particle shapes look like: soft glows, smoke and hard cut-outs with alpha.
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

namespace shape_test {

enum ImageKind : uint32_t {
    kLandscape = 0, // sky gradient, clouds, hills, textured ground
    kFoliage = 1,   // dense high-frequency colour texture
    kStillLife = 2, // overlapping soft-edged coloured discs over a gradient, with grain
    kGlow = 3,      // a soft radial sprite with a colour ramp and soft alpha
    kSmoke = 4,     // grey fractal smoke with fractal alpha
    kCutout = 5,    // a textured shape with hard alpha (0 or 255)
};
constexpr uint32_t kPhotoKinds[] = {kLandscape, kFoliage, kStillLife};
constexpr uint32_t kSpriteKinds[] = {kGlow, kSmoke, kCutout};
inline const char* ImageKindName(uint32_t kind) {
    static const char* const names[] = {"landscape", "foliage", "still_life", "glow", "smoke", "cutout"};
    return kind < 6 ? names[kind] : "unknown";
}

inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise in [0, 1] with smooth interpolation between lattice points `scale` pixels apart.
inline float ValueNoise(float x, float y, float scale, uint32_t seed) {
    const float fx = x / scale, fy = y / scale;
    const float ix = floorf(fx), iy = floorf(fy);
    float tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const uint32_t x0 = (uint32_t)(int32_t)ix, y0 = (uint32_t)(int32_t)iy;
    auto corner = [&](uint32_t dx, uint32_t dy) { return (float)(Hash(x0 + dx, y0 + dy, seed) & 0xFFFF) / 65535.0f; };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// Fractal noise in about [0, 1]: octaves from `scale` down, each half the size and weight.
inline float Fractal(float x, float y, float scale, uint32_t octaves, uint32_t seed) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (uint32_t o = 0; o < octaves; ++o, scale *= 0.5f, weight *= 0.5f) {
        sum += ValueNoise(x, y, scale, seed + o * 101u) * weight;
        total += weight;
    }
    return sum / total;
}

inline uint8_t ToByte(float v) {
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return (uint8_t)(v * 255.0f + 0.5f);
}

inline float Grain(uint32_t x, uint32_t y, uint32_t seed, float amount) {
    return ((float)(Hash(x, y, seed) & 0xFF) / 255.0f - 0.5f) * amount;
}

// Coverage of a disc of radius r around (cx, cy) with an edge `softness` pixels wide.
inline float Disc(float x, float y, float cx, float cy, float r, float softness) {
    const float d = sqrtf((x - cx) * (x - cx) + (y - cy) * (y - cy));
    const float t = (r - d) / softness + 0.5f;
    return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

inline void Pixel(uint32_t kind, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* out) {
    const float fx = (float)x, fy = (float)y;
    const float u = fx / (float)width, v = fy / (float)height;
    const float s = (float)(width < height ? width : height);
    float r = 0, g = 0, b = 0, a = 1;
    switch (kind) {
        case kLandscape: {
            const float horizon = 0.45f + 0.12f * Fractal(fx, 0.0f, s * 0.5f, 3, 7) ;
            if (v < horizon) {
                const float cloud = Fractal(fx, fy * 2.0f, s * 0.4f, 5, 11);
                const float c = cloud > 0.55f ? (cloud - 0.55f) * 2.2f : 0.0f;
                r = 0.35f + 0.3f * v + c;
                g = 0.55f + 0.25f * v + c;
                b = 0.95f - 0.2f * v + c * 0.8f;
            } else {
                const float ground = Fractal(fx, fy, s * 0.25f, 6, 23);
                const float detail = Fractal(fx, fy, 6.0f, 2, 29);
                r = 0.25f + 0.35f * ground + 0.15f * detail;
                g = 0.35f + 0.4f * ground + 0.1f * detail;
                b = 0.12f + 0.15f * ground;
            }
            r += Grain(x, y, 1, 0.03f), g += Grain(x, y, 2, 0.03f), b += Grain(x, y, 3, 0.03f);
            break;
        }
        case kFoliage: {
            const float leaf = Fractal(fx, fy, s * 0.1f, 6, 41);
            const float vein = Fractal(fx, fy, 4.0f, 2, 43);
            const float shade = Fractal(fx, fy, s * 0.5f, 2, 47);
            g = 0.2f + 0.6f * leaf * shade + 0.15f * vein;
            r = 0.1f + 0.45f * leaf * leaf + 0.2f * vein * shade;
            b = 0.05f + 0.25f * shade * vein;
            break;
        }
        case kStillLife: {
            r = 0.6f - 0.3f * v, g = 0.5f - 0.2f * u, b = 0.4f + 0.2f * u * v;
            const float discs[5][6] = {{0.3f, 0.35f, 0.22f, 0.9f, 0.2f, 0.1f}, {0.65f, 0.4f, 0.18f, 0.95f, 0.75f, 0.1f},
                                       {0.5f, 0.7f, 0.25f, 0.3f, 0.5f, 0.85f}, {0.8f, 0.8f, 0.12f, 0.2f, 0.7f, 0.3f},
                                       {0.2f, 0.75f, 0.1f, 0.85f, 0.85f, 0.8f}};
            for (const auto& d : discs) {
                const float cover = Disc(fx, fy, d[0] * width, d[1] * height, d[2] * s, 1.5f + 6.0f * d[2]);
                const float light = 0.75f + 0.25f * (1.0f - Disc(fx, fy, (d[0] - 0.05f) * width, (d[1] - 0.05f) * height, d[2] * s, d[2] * s));
                r += (d[3] * light - r) * cover, g += (d[4] * light - g) * cover, b += (d[5] * light - b) * cover;
            }
            r += Grain(x, y, 4, 0.04f), g += Grain(x, y, 5, 0.04f), b += Grain(x, y, 6, 0.04f);
            break;
        }
        case kGlow: {
            const float d = sqrtf((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
            const float core = d < 1.0f ? (1.0f - d) : 0.0f;
            a = core * core;
            r = 1.0f, g = 0.4f + 0.6f * core, b = 0.1f + 0.9f * core * core * core;
            break;
        }
        case kSmoke: {
            const float density = Fractal(fx, fy, s * 0.3f, 5, 61);
            const float fade = 1.0f - sqrtf((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
            a = (density - 0.35f) * 2.0f * (fade > 0.0f ? fade : 0.0f);
            r = g = b = 0.5f + 0.5f * Fractal(fx, fy, s * 0.15f, 3, 67);
            break;
        }
        default: {
            const float edge = Fractal(fx, fy, s * 0.2f, 3, 71);
            const float d = sqrtf((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
            a = d + 0.4f * (edge - 0.5f) < 0.8f ? 1.0f : 0.0f;
            r = 0.8f * Fractal(fx, fy, 8.0f, 3, 73), g = 0.3f + 0.3f * v, b = 0.6f * u;
            break;
        }
    }
    out[0] = ToByte(r), out[1] = ToByte(g), out[2] = ToByte(b), out[3] = ToByte(a);
}

// A width x height RGBA image of the kind.
inline std::vector<uint8_t> MakeImage(uint32_t kind, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) Pixel(kind, x, y, width, height, &rgba[((size_t)y * width + x) * 4]);
    }
    return rgba;
}

// Mean squared error over the first `channels` bytes of every texel (4 bytes per texel).
inline double MeanSquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t channels) {
    double sum = 0.0;
    const size_t texels = a.size() / 4;
    for (size_t i = 0; i < texels; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            const double d = (double)a[4 * i + c] - (double)b[4 * i + c];
            sum += d * d;
        }
    }
    return sum / (double)(texels * channels);
}

// Peak signal-to-noise ratio in dB over the first `channels` of each RGBA texel (99 when equal).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t channels) {
    const double mse = MeanSquaredError(a, b, channels);
    return mse <= 0.0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

} // namespace shape_test

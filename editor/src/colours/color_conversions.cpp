// The GUI's colour conversions, in Dear ImGui's calling form: the particle library's own HSL and
// OKLab conversions (the ones its colour ramps blend in), so the picker and the ramps agree.
#include "colours/colours.h"

#include <math.h>

namespace ImGui {

void ColorConvertRGBtoHSL(float r, float g, float b, float& out_h, float& out_s, float& out_l) {
    const vyr_hsl_s hsl = vyr_SRGBToHSL(r, g, b);
    out_h = hsl.h;
    out_s = hsl.s;
    out_l = hsl.l;
}

void ColorConvertHSLtoRGB(float h, float s, float l, float& out_r, float& out_g, float& out_b) {
    const vyr_rgb_s rgb = vyr_HSLToSRGB(h, s, l);
    out_r = rgb.r;
    out_g = rgb.g;
    out_b = rgb.b;
}

void ColorConvertRGBtoOKLCH(float r, float g, float b, float& out_L, float& out_a, float& out_b) {
    const vyr_oklab_s lab = vyr_SRGBToOKLab(r, g, b);
    out_L = lab.L;
    out_a = lab.a;
    out_b = lab.b;
}

void ColorConvertOKLCHtoRGB(float L, float a, float b, float& out_r, float& out_g, float& out_b) {
    const vyr_rgb_s rgb = vyr_OKLabToSRGB(L, a, b);
    out_r = rgb.r;
    out_g = rgb.g;
    out_b = rgb.b;
}

} // namespace ImGui

namespace vyr_editor {

const char* const kColorInterpolationNames[4] = {"Linear sRGB", "OKLCH", "HSL", "Linear RGB"};

float MaxInGamutChroma(float L, float cos_h, float sin_h) {
    float lo = 0.0f, hi = 0.4f;
    for (int i = 0; i < 16; ++i) {
        const float mid = (lo + hi) * 0.5f;
        float r, g, b;
        ImGui::ColorConvertOKLCHtoRGB(L, mid * cos_h, mid * sin_h, r, g, b);
        float back_L, back_a, back_b;
        ImGui::ColorConvertRGBtoOKLCH(r, g, b, back_L, back_a, back_b);
        const float chroma = sqrtf(back_a * back_a + back_b * back_b);
        // Clamping pulls a colour outside the gamut back in, so its chroma comes back smaller; a
        // channel at its end counts as outside too.
        const bool inside = fabsf(chroma - mid) < 0.001f && r >= 0.001f && r <= 0.999f && g >= 0.001f && g <= 0.999f && b >= 0.001f &&
                            b <= 0.999f;
        if (inside) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void PickerTriangleToTriple(bool hsl, float u, float v, float w, float* saturation, float* value_or_lightness) {
    if (hsl) {
        const float L = ImClamp(0.5f * u + w, 0.0001f, 0.9999f);
        *value_or_lightness = L;
        *saturation = ImClamp(u / (1.0f - fabsf(2.0f * L - 1.0f)), 0.0001f, 1.0f);
        return;
    }
    const float V = ImClamp(1.0f - v, 0.0001f, 1.0f);
    *value_or_lightness = V;
    *saturation = ImClamp(u / V, 0.0001f, 1.0f);
}

} // namespace vyr_editor

#version 450
#extension GL_GOOGLE_include_directive : require
// The preview's tone mapping and grading, over the background. The 120 bytes of push constants are
// the editor's TonemapPush (render/pipelines.h), 128 bytes. In order, for a premultiplied HDR colour c
// with alpha a:
//   bloom: when a bloom chain comes before, c is the source plus the top of the chain (the upsample
//     chain's level 1, half the source's size, read bilinearly) times the bloom scale, as the bloom
//     composite would have written it (the source's alpha kept), read where each tap reads;
//   radial blur: the mean of 8 taps from uv toward the blur centre, spread by radial blur times
//     the distance from the centre (weighted by blur falloff beyond blur radius); chromatic
//     aberration moves the red tap outward and the blue tap inward by that much times the distance;
//   sharpen: c += sharpen * (c - the mean of the four neighbours);
//   exposure: c *= exposure; the tone curve c * (1 + c / w^2) / (1 + c) with w the white point
//     (the identity at w = 1);
//   over the background (colour + background * (1 - a), alpha 1), or over magenta for the
//     exporter's mask, or kept transparent with a coverage of max(a, r, g, b) (the grading then
//     works on the straight colour);
//   contrast about 0.5, saturation about the luminance, lift, gamma and gain
//     (gain * (c + lift * (1 - c)))^(1 / gamma), and the vignette
//     1 - strength * smoothstep(radius, radius + 0.5, distance from the centre * sqrt 2);
//   clamped to 0..1. The defaults (1, 1, 1, 1, no vignette, no blur, lift 0, gamma and gain 1) leave
//   the colour as it is.
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"

layout(push_constant) uniform TonemapPush {
    uint source;
    uint background;
    uint sampler_index;
    float exposure, white_point, contrast, saturation;
    float vignette_strength, vignette_radius, chromatic_aberration;
    float lift_r, lift_g, lift_b;
    float gamma_r, gamma_g, gamma_b;
    float gain_r, gain_g, gain_b;
    float radial_blur;
    vec2 blur_center;
    float blur_falloff, blur_radius, blur_radius_falloff, sharpen;
    vec2 texel;          // 1 / the output's width and height
    uint magenta;        // 1: the exporter's magenta mask
    uint has_background; // 1: "Background Target" is there
    uint bloom;          // sampled index (binding 1) of the upsample chain
    float bloom_scale;   // 0: no bloom
} push;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec4 Sample(uint image, vec2 uv) { return textureLod(sampler2D(textures[image], samplers[push.sampler_index]), uv, 0.0); }

// The bloom at uv (none without a chain).
vec4 Bloom(vec2 uv) {
    if (push.bloom_scale <= 0.0) return vec4(0.0);
    vec3 bloom = textureLod(sampler2D(textures[push.bloom], samplers[push.sampler_index]), uv, 1.0).rgb;
    return vec4(bloom * push.bloom_scale, 0.0);
}

// The HDR colour at uv: the source with its bloom.
vec4 Source(vec2 uv) { return Sample(push.source, uv) + Bloom(uv); }

// The image's texel under the fragment: the source and the background have the output's size (the
// preview's, the sheet's and the exporter's chains make them so), so this is what a bilinear read at
// the pixel's centre gives, without the filtering a software rasterizer pays for. The texel is found
// from uv, not from the fragment's place in the target: drawn in the GUI's pass, the output is the
// preview canvas's rectangle of the window, away from its top left.
vec4 TexelHere(uint image) {
    return texelFetch(sampler2D(textures[image], samplers[push.sampler_index]), ivec2(in_uv / push.texel), 0);
}

// One tap: `colour`, the source's at uv, with the red and blue channels pulled apart by the
// chromatic aberration.
vec4 Tap(vec4 colour, vec2 uv, vec2 from_centre) {
    if (push.chromatic_aberration > 0.0) {
        vec2 shift = from_centre * push.chromatic_aberration;
        colour.r = Source(uv + shift).r;
        colour.b = Source(uv - shift).b;
    }
    return colour;
}

void main() {
    vec2 uv = in_uv;
    vec2 from_centre = uv - push.blur_center;
    vec4 colour;
    if (push.radial_blur > 0.0) {
        float distance = length(from_centre);
        float beyond = smoothstep(push.blur_radius * (1.0 - push.blur_radius_falloff), push.blur_radius, distance);
        float spread = push.radial_blur * mix(1.0, beyond, push.blur_falloff);
        colour = vec4(0.0);
        for (int i = 0; i < 8; ++i) {
            vec2 at = uv - from_centre * spread * (float(i) / 8.0);
            colour += Tap(Source(at), at, from_centre);
        }
        colour /= 8.0;
    } else {
        colour = Tap(TexelHere(push.source) + Bloom(uv), uv, uv - vec2(0.5));
    }
    if (push.sharpen > 0.0) {
        vec4 around = Source(uv + vec2(push.texel.x, 0.0)) + Source(uv - vec2(push.texel.x, 0.0)) + Source(uv + vec2(0.0, push.texel.y)) +
                      Source(uv - vec2(0.0, push.texel.y));
        colour = max(colour + push.sharpen * (colour - around * 0.25), vec4(0.0));
    }
    vec3 c = max(colour.rgb, vec3(0.0)) * push.exposure;
    float white = max(push.white_point, 1e-3);
    c = c * (1.0 + c / (white * white)) / (1.0 + c);
    float a = clamp(colour.a, 0.0, 1.0);

    bool opaque = push.magenta != 0u || push.has_background != 0u;
    if (push.magenta != 0u) c += vec3(1.0, 0.0, 1.0) * (1.0 - a);
    else if (push.has_background != 0u) c += TexelHere(push.background).rgb * (1.0 - a);
    else {
        // Kept transparent: additive light brings colour without coverage, so the brightest
        // channel counts as coverage too (as the sheet's own alpha correction has it) and the light
        // is not lost over nothing.
        a = min(max(a, max(c.r, max(c.g, c.b))), 1.0);
        if (a > 0.0) c /= a;
    }

    c = (c - 0.5) * push.contrast + 0.5;
    float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luminance), c, push.saturation);
    vec3 lift = vec3(push.lift_r, push.lift_g, push.lift_b);
    vec3 gamma = max(vec3(push.gamma_r, push.gamma_g, push.gamma_b), vec3(1e-3));
    vec3 gain = vec3(push.gain_r, push.gain_g, push.gain_b);
    c = max(gain * (c + lift * (1.0 - c)), vec3(0.0));
    if (any(notEqual(gamma, vec3(1.0)))) c = pow(c, 1.0 / gamma); // a power of 1 is the colour itself, and costs a software rasterizer a log and an exponential a channel
    if (push.vignette_strength > 0.0) {
        float distance = length(uv - vec2(0.5)) * 1.41421356;
        c *= max(1.0 - push.vignette_strength * smoothstep(push.vignette_radius, push.vignette_radius + 0.5, distance), 0.0);
    }
    c = clamp(c, 0.0, 1.0);
    out_colour = opaque ? vec4(c, 1.0) : vec4(c * a, a);
}

#version 450
#extension GL_GOOGLE_include_directive : require
// The preview's HDR particles (premultiplied) brought to the display range and laid over the
// background. The default settings leave colours below 1 as they are: exposure 1, white point 1,
// contrast and saturation 1, lift 0, gamma and gain 1, no vignette, blur or sharpening.
#include "vyr_common.glsl"
#include "vyr_tonemap_push.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec4 Source(vec2 uv) {
    return texture(sampler2DArray(texture_arrays[nonuniformEXT(push.source_index)], samplers[nonuniformEXT(push.sampler_index)]),
                   vec3(uv, 0.0));
}

// Extended Reinhard: white_point maps to 1; at white point 1 a colour up to 1 is unchanged.
vec3 ToneMap(vec3 c) {
    float w = max(push.white_point, 1e-3);
    return c * (1.0 + c / (w * w)) / (1.0 + c);
}

void main() {
    vec2 uv = in_uv;
    vec4 hdr = Source(uv);
    if (push.chromatic_aberration > 0.0) {
        vec2 shift = (uv - 0.5) * push.chromatic_aberration * 0.01;
        hdr.r = Source(uv + shift).r;
        hdr.b = Source(uv - shift).b;
    }
    if (push.sharpen > 0.0) {
        vec2 d = push.inverse_size;
        vec4 around = Source(uv + vec2(d.x, 0)) + Source(uv - vec2(d.x, 0)) + Source(uv + vec2(0, d.y)) + Source(uv - vec2(0, d.y));
        hdr = hdr + (hdr * 4.0 - around) * push.sharpen * 0.25;
    }
    vec3 colour = hdr.rgb * push.exposure;
    if (push.white_point != 1.0 || max(colour.r, max(colour.g, colour.b)) > 1.0) colour = ToneMap(max(colour, vec3(0.0)));
    colour = (colour - 0.5) * push.contrast + 0.5;
    float luma = dot(colour, vec3(0.2126, 0.7152, 0.0722));
    colour = mix(vec3(luma), colour, push.saturation);
    vec3 lift = vec3(push.lift_r, push.lift_g, push.lift_b);
    vec3 gamma = max(vec3(push.gamma_r, push.gamma_g, push.gamma_b), vec3(1e-3));
    vec3 gain = vec3(push.gain_r, push.gain_g, push.gain_b);
    colour = pow(max(colour * gain + lift * (1.0 - colour), vec3(0.0)), 1.0 / gamma);
    if (push.vignette_strength > 0.0) {
        float distance_from_centre = length(uv - 0.5) * 1.41421356;
        colour *= 1.0 - push.vignette_strength * smoothstep(push.vignette_radius, 1.0, distance_from_centre);
    }
    float coverage = clamp(hdr.a, 0.0, 1.0);
    vec3 background = vec3(0.0);
    if (push.background_flag != 0u) {
        background = texture(sampler2DArray(texture_arrays[nonuniformEXT(push.background_index)], samplers[nonuniformEXT(push.sampler_index)]),
                             vec3(uv, 0.0)).rgb;
    }
    if (push.magenta_flag != 0u) background = vec3(1.0, 0.0, 1.0);
    // The particles are premultiplied: the background shows through what they do not cover.
    out_colour = vec4(clamp(colour, 0.0, 1.0) + background * (1.0 - coverage), 1.0);
}

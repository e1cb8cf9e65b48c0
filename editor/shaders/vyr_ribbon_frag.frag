#version 450
#extension GL_GOOGLE_include_directive : require
// Ribbons: the colour ramp along the ribbon's length, written premultiplied; the ramp's alpha is
// the blend factor (0 additive, 1 alpha blended), as for particles.
#include "vyr_common.glsl"
#include "vyr_ribbon_push.glsl"

layout(location = 0) in vec2 in_uv;
layout(location = 1) flat in uint in_ramp_location;

layout(location = 0) out vec4 out_colour;

void main() {
    vec4 ramp = RampColour(push.color_ramp_index, push.sampler_index, in_ramp_location, in_uv.x);
    out_colour = vec4(ramp.rgb, clamp(ramp.a, 0.0, 1.0));
}

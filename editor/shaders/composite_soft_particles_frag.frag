#version 450
#extension GL_GOOGLE_include_directive : require
// Puts a half-size premultiplied layer (soft particles) over the target, stretched to its size.
#include "vyr_common.glsl"

layout(push_constant) uniform SoftPush {
    uint source;        // sampled index (binding 1) of the half-size layer
    uint sampler_index;
} push;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() { out_colour = textureLod(sampler2D(textures[nonuniformEXT(push.source)], samplers[nonuniformEXT(push.sampler_index)]), in_uv, 0.0); }

#version 450
#extension GL_GOOGLE_include_directive : require
// The bloom composite: the HDR source plus the top of the bloom chain times the bloom alpha; the
// source's alpha is kept, so glow over empty parts lies over whatever the background is.
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"

layout(push_constant) uniform CompositePush {
    uint source;        // sampled index (binding 1) of the HDR source
    uint bloom;         // sampled index (binding 1) of the upsample chain's level 0
    uint sampler_index;
    float bloom_alpha;
} push;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec4 Sample(uint image) { return textureLod(sampler2D(textures[image], samplers[push.sampler_index]), in_uv, 0.0); }

void main() {
    vec4 source = Sample(push.source);
    vec3 bloom = Sample(push.bloom).rgb;
    out_colour = vec4(source.rgb + bloom * push.bloom_alpha, source.a);
}

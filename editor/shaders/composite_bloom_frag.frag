#version 450
#extension GL_GOOGLE_include_directive : require
// The bloom composite: the HDR source plus the top of the bloom chain (the upsample chain's level 1,
// half the source's size, read bilinearly) times the bloom scale; the source's alpha is kept, so
// glow over empty parts lies over whatever the background is. The target has the source's size
// (AddBloomPasses sizes both alike): the source's texel under the fragment is read as it is, which
// is what a bilinear read at its centre gives, without the filtering a software rasterizer pays for.
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"

layout(push_constant) uniform CompositePush {
    uint source;        // sampled index (binding 1) of the HDR source
    uint bloom;         // sampled index (binding 1) of the upsample chain
    uint sampler_index;
    float bloom_scale;  // the bloom alpha (twice it for a chain of two levels)
} push;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

vec4 Sample(uint image, float level) { return textureLod(sampler2D(textures[image], samplers[push.sampler_index]), in_uv, level); }

void main() {
    vec4 source = texelFetch(sampler2D(textures[push.source], samplers[push.sampler_index]), ivec2(gl_FragCoord.xy), 0);
    vec3 bloom = Sample(push.bloom, 1.0).rgb;
    out_colour = vec4(source.rgb + bloom * push.bloom_scale, source.a);
}

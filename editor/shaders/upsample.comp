#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the way back up the bloom chain: each texel is the smaller level above it, widened
// by a 3 x 3 tent filter, plus the downsample chain's level read at the same place.
#include "vyr_bloom_push.glsl"

void main() {
    ivec2 size = imageSize(storage_images[nonuniformEXT(push.destination)]);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (texel.x >= size.x || texel.y >= size.y) return;
    vec2 uv = (vec2(texel) + 0.5) / vec2(size);
    vec2 d = 1.0 / vec2(size);
    vec4 tent = Sample(push.source, uv) * 4.0;
    tent += (Sample(push.source, uv + vec2(-d.x, 0.0)) + Sample(push.source, uv + vec2(d.x, 0.0)) +
             Sample(push.source, uv + vec2(0.0, -d.y)) + Sample(push.source, uv + vec2(0.0, d.y))) * 2.0;
    tent += Sample(push.source, uv + vec2(-d.x, -d.y)) + Sample(push.source, uv + vec2(d.x, -d.y)) +
            Sample(push.source, uv + vec2(-d.x, d.y)) + Sample(push.source, uv + vec2(d.x, d.y));
    vec4 colour = tent / 16.0 + Sample(push.second_source, uv);
    imageStore(storage_images[nonuniformEXT(push.destination)], texel, vec4(colour.rgb, 1.0));
}

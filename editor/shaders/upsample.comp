#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the way back up the bloom chain: each texel is the smaller level above it, widened
// by a 3 x 3 tent filter, plus the downsample chain's level of that size read at the same place
// (and at level 1, the last one written, plus the downsample chain's own texel of level 1). The
// levels are read as storage images (bilinear taps clamped at the edges, as a clamping sampler would give), so
// the pass reaches only the two chains' images.
#include "vyr_bloom_push.glsl"

void main() {
    ivec2 size = imageSize(storage_images[push.destination]);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (texel.x >= size.x || texel.y >= size.y) return;
    vec2 uv = (vec2(texel) + 0.5) / vec2(size);
    vec2 above = vec2(imageSize(chain_images[push.source]));
    vec2 centre = uv * above;
    vec2 d = above / vec2(size); // one texel of this level, in the level above
    vec4 tent = Bilinear(push.source, centre) * 4.0;
    tent += (Bilinear(push.source, centre + vec2(-d.x, 0.0)) + Bilinear(push.source, centre + vec2(d.x, 0.0)) +
             Bilinear(push.source, centre + vec2(0.0, -d.y)) + Bilinear(push.source, centre + vec2(0.0, d.y))) * 2.0;
    tent += Bilinear(push.source, centre + vec2(-d.x, -d.y)) + Bilinear(push.source, centre + vec2(d.x, -d.y)) +
            Bilinear(push.source, centre + vec2(-d.x, d.y)) + Bilinear(push.source, centre + vec2(d.x, d.y));
    vec2 beside = vec2(imageSize(chain_images[push.second_source]));
    vec4 colour = tent / 16.0 + Bilinear(push.second_source, uv * beside);
    if (push.same_level != 0xFFFFFFFFu) colour += imageLoad(chain_images[push.same_level], texel);
    imageStore(storage_images[push.destination], texel, vec4(colour.rgb, 1.0));
}

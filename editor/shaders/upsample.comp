#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the way back up the bloom chain: each texel is the smaller level above it, widened
// by a 3 x 3 tent filter, plus the downsample chain's level of that size read at the same place
// (and at level 1, the last one written, plus the downsample chain's own texel of level 1). The
// levels are read as storage images (bilinear taps clamped at the edges, as a clamping sampler would give), so
// the pass reaches only the two chains' images.
#include "vyr_bloom_push.glsl"

// One axis of the tent: the taps at centre - d, centre and centre + d (weighted 1, 2, 1) are each a
// clamped linear read, as Bilinear reads; their weights on the three texels from `first` on. One
// texel of this level is at most half a texel of the level above (or the level above is one texel
// wide, where every tap clamps to it), so the taps reach three texels at most.
vec3 TentWeights(float centre, float d, int size, out int first) {
    const ivec3 columns = ivec3(0, 1, 2);
    first = int(floor(clamp(centre - d - 0.5, 0.0, float(size - 1))));
    vec3 weights = vec3(0.0);
    for (int k = 0; k < 3; ++k) {
        float p = clamp(centre + float(k - 1) * d - 0.5, 0.0, float(size - 1));
        int a = int(floor(p));
        int b = min(a + 1, size - 1);
        float f = p - float(a);
        float tap = k == 1 ? 2.0 : 1.0;
        weights += tap * ((1.0 - f) * vec3(equal(ivec3(a - first), columns)) + f * vec3(equal(ivec3(b - first), columns)));
    }
    return weights;
}

void main() {
    ivec2 size = imageSize(storage_images[push.destination]);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (texel.x >= size.x || texel.y >= size.y) return;
    vec2 uv = (vec2(texel) + 0.5) / vec2(size);
    ivec2 above_size = imageSize(chain_images[push.source]);
    vec2 above = vec2(above_size);
    vec2 centre = uv * above;
    vec2 d = above / vec2(size); // one texel of this level, in the level above
    // The 3 x 3 tent of bilinear taps, as the sum of the 3 x 3 texels under it (each read once).
    ivec2 first;
    vec3 across = TentWeights(centre.x, d.x, above_size.x, first.x);
    vec3 down = TentWeights(centre.y, d.y, above_size.y, first.y);
    vec4 tent = vec4(0.0);
    for (int j = 0; j < 3; ++j) {
        vec4 row = vec4(0.0);
        for (int i = 0; i < 3; ++i) row += across[i] * imageLoad(chain_images[push.source], min(first + ivec2(i, j), above_size - 1));
        tent += down[j] * row;
    }
    vec2 beside = vec2(imageSize(chain_images[push.second_source]));
    vec4 colour = tent / 16.0 + Bilinear(push.second_source, uv * beside);
    if (push.same_level != 0xFFFFFFFFu) colour += imageLoad(chain_images[push.same_level], texel);
    imageStore(storage_images[push.destination], texel, vec4(colour.rgb, 1.0));
}

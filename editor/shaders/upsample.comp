#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the way back up the bloom chain: each texel is the smaller level above it, widened
// by a 3 x 3 tent filter, plus the downsample chain's level of that size read at the same place
// (and at level 1, the last one written, plus the downsample chain's own texel of level 1). The
// levels are read as storage images (bilinear taps clamped at the edges, as a clamping sampler would give), so
// the pass reaches only the two chains' images. Each invocation writes a 2 x 2 block of texels,
// whose four tents lie on the same 4 x 4 texels of the level above: each is read once for all four
// (a software rasterizer's loads of half floats cost more than the sums).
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

// One axis of the tents of the pair of texels 2 pair and 2 pair + 1 of this level (`size` texels,
// the level above `above_size`): returns where their reads start, and gives each one's weights on
// the four texels from there. Two texels of this level span at most one texel of the level above,
// so the second tent starts at most one texel after the first and the two reach four texels at most.
int TentPair(int pair, int size, int above_size, out vec4 first_weights, out vec4 second_weights) {
    float above = float(above_size);
    float d = above / float(size); // one texel of this level, in the level above
    int first, second;
    vec3 w0 = TentWeights((float(2 * pair) + 0.5) / float(size) * above, d, above_size, first);
    vec3 w1 = TentWeights((float(2 * pair) + 1.5) / float(size) * above, d, above_size, second);
    first_weights = vec4(w0, 0.0);
    second_weights = second > first ? vec4(0.0, w1) : vec4(w1, 0.0);
    return first;
}

// One texel of the level (none beyond its edge): its tent's sum over 16, plus the downsample
// chain's level beside it at its place (and the chain's own texel of level 1).
void Store(ivec2 texel, ivec2 size, vec4 tent) {
    if (texel.x >= size.x || texel.y >= size.y) return;
    vec2 uv = (vec2(texel) + 0.5) / vec2(size);
    vec2 beside = vec2(imageSize(chain_images[push.second_source]));
    vec4 colour = tent / 16.0 + Bilinear(push.second_source, uv * beside);
    if (push.same_level != 0xFFFFFFFFu) colour += imageLoad(chain_images[push.same_level], texel);
    imageStore(storage_images[push.destination], texel, vec4(colour.rgb, 1.0));
}

void main() {
    ivec2 size = imageSize(storage_images[push.destination]);
    ivec2 corner = 2 * ivec2(gl_GlobalInvocationID.xy);
    if (corner.x >= size.x || corner.y >= size.y) return;
    ivec2 above_size = imageSize(chain_images[push.source]);
    // The 3 x 3 tents of bilinear taps, as the sums of the 3 x 3 texels under them, the block's
    // four from the 4 x 4 texels under all of them, each read once.
    ivec2 first;
    vec4 across[2], down[2];
    first.x = TentPair(corner.x / 2, size.x, above_size.x, across[0], across[1]);
    first.y = TentPair(corner.y / 2, size.y, above_size.y, down[0], down[1]);
    vec4 tent[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0)); // (0, 0), (1, 0), (0, 1), (1, 1)
    for (int j = 0; j < 4; ++j) {
        vec4 left = vec4(0.0), right = vec4(0.0);
        for (int i = 0; i < 4; ++i) {
            vec4 texel = imageLoad(chain_images[push.source], min(first + ivec2(i, j), above_size - 1));
            left += across[0][i] * texel;
            right += across[1][i] * texel;
        }
        tent[0] += down[0][j] * left;
        tent[1] += down[0][j] * right;
        tent[2] += down[1][j] * left;
        tent[3] += down[1][j] * right;
    }
    Store(corner, size, tent[0]);
    Store(corner + ivec2(1, 0), size, tent[1]);
    Store(corner + ivec2(0, 1), size, tent[2]);
    Store(corner + ivec2(1, 1), size, tent[3]);
}

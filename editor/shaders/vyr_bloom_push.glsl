// The 28 bytes of push constants of the bloom chain's compute passes, and the bindless images they
// use: sampled images (binding 1) read through a sampler, storage images (binding 6) of the
// half-float chain written one mip level a dispatch in 16 x 16 groups (the upsampling reads its two
// levels as storage images too). Groups of 256 invocations: a software rasterizer pays for each
// group it starts, and runs a chain in 8 x 8 groups at a seventh more CPU time.
#extension GL_EXT_nonuniform_qualifier : require
// Every image and sampler index here comes from the push constants, the same for the whole dispatch:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.

layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D storage_images[];

layout(push_constant) uniform BloomPush {
    uint destination;   // storage index of the level written
    uint source;        // downsampling: the HDR source's sampled index, or the level before's storage index; upsampling: storage index of the level above
    uint second_source; // upsampling: storage index of the downsample chain's level beside the one written;
                        // downsampling: 1 when the source is the chain's level before (a storage index), 0 for the HDR source
    uint sampler_index;
    float threshold;    // downsampling the first level: brightness below it is dropped (0: all kept)
    float knee;         // the width of the soft step around the threshold
    uint same_level;    // upsampling level 1: storage index of the downsample chain's level 1, added texel for texel; else 0xFFFFFFFF
} push;

layout(local_size_x = 16, local_size_y = 16) in;

vec4 Sample(uint image, vec2 uv) { return textureLod(sampler2D(textures[image], samplers[push.sampler_index]), uv, 0.0); }

layout(set = 0, binding = 6, rgba16f) uniform readonly image2D chain_images[];

// A level of a chain read at `position` (its own texel units, texel centres at .5) bilinearly,
// clamped at its edges as a clamping sampler would read it.
vec4 Bilinear(uint image, vec2 position) {
    ivec2 size = imageSize(chain_images[image]);
    vec2 p = clamp(position - 0.5, vec2(0.0), vec2(size - 1));
    ivec2 a = ivec2(floor(p));
    ivec2 b = min(a + 1, size - 1);
    vec2 f = p - vec2(a);
    vec4 top = mix(imageLoad(chain_images[image], a), imageLoad(chain_images[image], ivec2(b.x, a.y)), f.x);
    vec4 bottom = mix(imageLoad(chain_images[image], ivec2(a.x, b.y)), imageLoad(chain_images[image], b), f.x);
    return mix(top, bottom, f.y);
}

// The 24 bytes of push constants of the bloom chain's compute passes, and the bindless images they
// use: sampled images (binding 1) read through a sampler, storage images (binding 6) of the
// half-float chain written one mip level a dispatch in 8 x 8 groups.
#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D storage_images[];

layout(push_constant) uniform BloomPush {
    uint destination;   // storage index of the level written
    uint source;        // sampled index of the level (or image) read
    uint second_source; // upsampling: sampled index of the downsample chain's level beside the source
    uint sampler_index;
    float threshold;    // downsampling the first level: brightness below it is dropped (0: all kept)
    float knee;         // the width of the soft step around the threshold
} push;

layout(local_size_x = 8, local_size_y = 8) in;

vec4 Sample(uint image, vec2 uv) { return textureLod(sampler2D(textures[nonuniformEXT(image)], samplers[push.sampler_index]), uv, 0.0); }

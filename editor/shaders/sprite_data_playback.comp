#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Sprite-data playback: one work item per sprite drawn this frame. The item finds the animation
// instance it belongs to through the running sprite totals (the first total above the item), takes
// the instance's recorded row of the current frame and writes the billboard instance the particle
// pipeline draws: the row placed at the instance's position and scaled by its scale. With
// interpolation on, a row linked to its particle's row of the frame before is drawn on the way
// from there, by how far the instance's time has gone into the frame (the frame the animation
// manager shows at time t is trunc(t / length x frames) + 1, so the fraction of t / length x frames
// runs from the frame before to it). The same sums are made in the same order on the CPU
// (preview/sprite_playback.cpp), which the tests compare with.
layout(local_size_x = 128) in;

struct Sprite {          // the library's 48-byte instance
    uint words[12];
};
struct AnimationInstance { // the animation manager's 64-byte instance row
    uint words[16];
};

layout(std430, set = 0, binding = 5) readonly buffer SpriteRows { Sprite rows[]; } sprite_rows[];
layout(std430, set = 0, binding = 5) readonly buffer AnimationInstances { AnimationInstance rows[]; } animation_instances[];
layout(std430, set = 0, binding = 5) readonly buffer SpriteOffsets { uint totals[]; } sprite_offsets[];
layout(std430, set = 0, binding = 5) writeonly buffer Billboards { Sprite rows[]; } billboards[];

layout(push_constant) uniform PlaybackPush {
    uint instance_count;
    uint sprites_to_draw;
    uint animated_shapes;   // bit 0 of the manager's flags
    uint offsets_index;
    uint instances_index;
    uint billboards_index;
    uint sprite_data_index;
    uint shapes_index;
    uint properties_index;
    uint interpolation;     // 1: rows move from their linked row of the frame before
} push;

const uint kNoLink = 0xFFFFFFFFu;
const uint kLinkRowMask = 0x3FFFFFFFu;

uint ScaledSide(uint half_word, float scale) {
    float side = float(bitfieldExtract(int(half_word), 0, 16)) * scale;
    return uint(int(clamp(side, -32767.0, 32767.0))) & 0xFFFFu;
}

void main() {
    uint item = gl_GlobalInvocationID.x;
    if (item >= push.sprites_to_draw) return;
    uint low = 0u, high = push.instance_count;
    while (low < high) {
        uint middle = (low + high) / 2u;
        if (sprite_offsets[nonuniformEXT(push.offsets_index)].totals[middle] > item) high = middle;
        else low = middle + 1u;
    }
    Sprite result;
    for (int i = 0; i < 12; i++) result.words[i] = 0u;
    if (low < push.instance_count) {
        AnimationInstance instance = animation_instances[nonuniformEXT(push.instances_index)].rows[low];
        uint before = low == 0u ? 0u : sprite_offsets[nonuniformEXT(push.offsets_index)].totals[low - 1u];
        uint row = instance.words[7] + (item - before);
        uint row_count = uint(sprite_rows[nonuniformEXT(push.sprite_data_index)].rows.length());
        if (row < row_count) {
            result = sprite_rows[nonuniformEXT(push.sprite_data_index)].rows[row];
            precise vec3 at = vec3(uintBitsToFloat(result.words[0]), uintBitsToFloat(result.words[1]), uintBitsToFloat(result.words[2]));
            uint link = result.words[11];
            float animation_length = uintBitsToFloat(instance.words[11]);
            if (push.interpolation == 1u && link != kNoLink && (link & kLinkRowMask) < row_count && animation_length > 0.0) {
                Sprite earlier = sprite_rows[nonuniformEXT(push.sprite_data_index)].rows[link & kLinkRowMask];
                vec3 from = vec3(uintBitsToFloat(earlier.words[0]), uintBitsToFloat(earlier.words[1]), uintBitsToFloat(earlier.words[2]));
                precise float position = uintBitsToFloat(instance.words[10]) / animation_length * float(instance.words[6]);
                float t = clamp(position - floor(position), 0.0, 1.0);
                at = from + (at - from) * t;
            }
            float scale = uintBitsToFloat(instance.words[3]);
            precise vec3 placed = at * scale + vec3(uintBitsToFloat(instance.words[0]), uintBitsToFloat(instance.words[1]), uintBitsToFloat(instance.words[2]));
            result.words[0] = floatBitsToUint(placed.x);
            result.words[1] = floatBitsToUint(placed.y);
            result.words[2] = floatBitsToUint(placed.z);
            if (scale != 1.0) {
                uint size = result.words[6];
                result.words[6] = ScaledSide(size & 0xFFFFu, scale) | (ScaledSide(size >> 16, scale) << 16);
            }
        }
    }
    billboards[nonuniformEXT(push.billboards_index)].rows[item] = result;
}

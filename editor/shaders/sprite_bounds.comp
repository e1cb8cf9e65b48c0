#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Bounding boxes of a recorded frame's sprites, one box per group of 256 sprites: every sprite is
// grown by its reach (its larger side, times its stretch when that lengthens it), the group's
// corners are reduced in shared memory and the first invocation writes them (min corner in bytes
// 0 to 11, max corner in bytes 16 to 27 of the group's 32-byte box). The frame's sprites are the
// rows of its four depth layers, one after the other; a group past the last sprite, and sprites
// whose position is not a finite number, leave min = FLT_MAX and max = -FLT_MAX, which never widen
// the union the CPU makes of the groups.
struct SpriteRow {
    vec3 position;
    float stretch;
    uvec2 quaternion;
    uint size;       // width and height, signed 16 bits each, times 511.984375
    uint alignment;
    uint intensity;
    uint alpha;
    uint frame;
    uint captured_index;
};
layout(std430, set = 0, binding = 5) readonly buffer SpriteRows { SpriteRow rows[]; } sprite_rows[];

struct GroupBox {
    vec4 min_corner;
    vec4 max_corner;
};
layout(std430, set = 0, binding = 5) writeonly buffer GroupBoxes { GroupBox boxes[]; } group_boxes[];

layout(push_constant) uniform BoundsPush {
    uvec4 layer_first; // first row of each depth layer of the frame
    uvec4 layer_count; // rows of each depth layer
    uint rows_index;   // storage index of the rows
    uint boxes_index;  // storage index of the boxes
    uint first_box;    // the frame's first box
    uint unused;
} push;

layout(local_size_x = 256) in;

const float kLargest = 3.402823466e38;
const float kSizeScale = 511.984375;

shared vec3 lows[256];
shared vec3 highs[256];

float Reach(SpriteRow sprite) {
    float width = abs(float(int(sprite.size << 16) >> 16) / kSizeScale);
    float height = abs(float(int(sprite.size) >> 16) / kSizeScale);
    float side = max(width, height);
    bool finite_stretch = !isinf(sprite.stretch) && !isnan(sprite.stretch);
    return side * (finite_stretch && sprite.stretch > 1.0 ? sprite.stretch : 1.0);
}

void main() {
    uint local = gl_LocalInvocationID.x;
    uint index = gl_GlobalInvocationID.x;
    vec3 low = vec3(kLargest), high = vec3(-kLargest);
    bool found = false;
    uint row = 0u;
    for (int layer = 0; layer < 4; layer++) {
        if (found) continue;
        if (index < push.layer_count[layer]) {
            row = push.layer_first[layer] + index;
            found = true;
        } else {
            index -= push.layer_count[layer];
        }
    }
    if (found) {
        SpriteRow sprite = sprite_rows[nonuniformEXT(push.rows_index)].rows[row];
        if (!any(isinf(sprite.position)) && !any(isnan(sprite.position))) {
            float reach = Reach(sprite);
            low = sprite.position - vec3(reach);
            high = sprite.position + vec3(reach);
        }
    }
    lows[local] = low;
    highs[local] = high;
    barrier();
    for (uint stride = 128u; stride > 0u; stride >>= 1u) {
        if (local < stride) {
            lows[local] = min(lows[local], lows[local + stride]);
            highs[local] = max(highs[local], highs[local + stride]);
        }
        barrier();
    }
    if (local == 0u) {
        group_boxes[nonuniformEXT(push.boxes_index)].boxes[push.first_box + gl_WorkGroupID.x] =
            GroupBox(vec4(lows[0], 0.0), vec4(highs[0], 0.0));
    }
}

#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Bounding boxes of a recorded frame's ribbons, one box per group of 256 ribbons, as the sprites'
// boxes are made (sprite_bounds.comp): every ribbon point is grown by half its width (no reach when
// the width is not a finite number), the group's corners are reduced in shared memory and the first
// invocation writes them (min corner in bytes 0 to 11, max corner in bytes 16 to 27 of the group's
// 32-byte box). A group past the last ribbon, and ribbons whose position is not a finite number,
// leave min = FLT_MAX and max = -FLT_MAX, which never widen the union the CPU makes of the groups.
struct RibbonRow {
    vec3 position;
    float life_fraction;
    float width;
    uint segment_start;
    uint flags;
    uint captured_index;
    uvec4 rest[2]; // orientation, scale, image word, shading, playback, row uid: 64 bytes in all
};
layout(std430, set = 0, binding = 5) readonly buffer RibbonRows { RibbonRow rows[]; } ribbon_rows[];

struct GroupBox {
    vec4 min_corner;
    vec4 max_corner;
};
layout(std430, set = 0, binding = 5) writeonly buffer GroupBoxes { GroupBox boxes[]; } group_boxes[];

layout(push_constant) uniform BoundsPush {
    uint first_row;   // the frame's first ribbon row
    uint row_count;   // its ribbons
    uint rows_index;  // storage index of the rows
    uint boxes_index; // storage index of the boxes
    uint first_box;   // the frame's first box
} push;

layout(local_size_x = 256) in;

const float kLargest = 3.402823466e38;

shared vec3 lows[256];
shared vec3 highs[256];

bool Finite(float v) { return !isinf(v) && !isnan(v); }

void main() {
    uint local = gl_LocalInvocationID.x;
    uint index = gl_GlobalInvocationID.x;
    vec3 low = vec3(kLargest), high = vec3(-kLargest);
    if (index < push.row_count) {
        RibbonRow ribbon = ribbon_rows[nonuniformEXT(push.rows_index)].rows[push.first_row + index];
        if (!any(isinf(ribbon.position)) && !any(isnan(ribbon.position))) {
            float reach = Finite(ribbon.width) ? abs(ribbon.width) * 0.5 : 0.0;
            low = ribbon.position - vec3(reach);
            high = ribbon.position + vec3(reach);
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

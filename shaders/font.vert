#version 450
// MSDF text: each instance is one glyph, expanded into two triangles (six vertices). Positions are
// pixels (y down) mapped to device coordinates by the font's transform.

layout(push_constant) uniform font_push {
    vec4 transform;      // scale x, scale y, offset x, offset y
    vec4 shadow_colour;
    vec2 shadow_offset;  // pixels
    vec2 distance_scale; // distance range / 512
    vec4 settings;       // weight, softness, shadow strength, opacity
    uint sampler_index;
    uint image_index;
    uint image_binding;  // 1: a 2D atlas, 3: a 2D-array atlas
    uint reserved;
} push;

layout(location = 0) in vec2 in_position; // top-left corner of the glyph's bitmap, pixels
layout(location = 1) in vec4 in_uv;       // u0, v0, u1, v1
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_size;     // pixels x 32767 / 4096
layout(location = 4) in uint in_layer;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_colour;
layout(location = 2) flat out uint out_layer;

const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
const float size_unpack = 4096.0 / 32767.0;

void main() {
    vec2 corner = corners[gl_VertexIndex];
    vec2 pixel = in_position + corner * in_size * size_unpack;
    gl_Position = vec4(pixel * push.transform.xy + push.transform.zw, 0.0, 1.0);
    out_uv = mix(in_uv.xy, in_uv.zw, corner);
    out_colour = in_colour;
    out_layer = in_layer;
}

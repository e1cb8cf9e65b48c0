#version 450
#extension GL_GOOGLE_include_directive : require
// The viewport's lines: six vertices per instance, a quad from start to end that is `thickness`
// pixels wide on the target.
#include "vyr_common.glsl"

layout(push_constant) uniform WidgetPush { uint uniform_index; } push;

layout(location = 0) in vec3 start;
layout(location = 1) in vec3 end;
layout(location = 2) in vec4 colour;
layout(location = 3) in float thickness;
layout(location = 0) out vec4 out_colour;

const vec2 kCorners[6] = vec2[](vec2(0, -1), vec2(1, -1), vec2(0, 1), vec2(1, -1), vec2(1, 1), vec2(0, 1));

void main() {
    mat4 to_clip = uniforms[nonuniformEXT(push.uniform_index)].projection * uniforms[nonuniformEXT(push.uniform_index)].view;
    vec2 size = max(uniforms[nonuniformEXT(push.uniform_index)].target_size, vec2(1.0));
    vec4 a = to_clip * vec4(start, 1.0);
    vec4 b = to_clip * vec4(end, 1.0);
    vec2 corner = kCorners[gl_VertexIndex % 6];
    vec2 pa = a.xy / max(abs(a.w), 1e-5) * size;
    vec2 pb = b.xy / max(abs(b.w), 1e-5) * size;
    vec2 along = pb - pa;
    vec2 across = length(along) > 1e-5 ? normalize(vec2(-along.y, along.x)) : vec2(0.0, 1.0);
    vec4 point = corner.x < 0.5 ? a : b;
    point.xy += across * corner.y * max(thickness, 1.0) / size * point.w;
    out_colour = colour;
    gl_Position = point;
}

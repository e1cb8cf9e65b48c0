#version 450
#extension GL_GOOGLE_include_directive : require
// The viewport's mesh widgets (path nodes): one mesh drawn per instance at the instance's position
// and scale, its colour times the instance's, lit from above the camera.
#include "vyr_common.glsl"

layout(push_constant) uniform WidgetPush { uint uniform_index; } push;

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec2 uv;
layout(location = 4) in vec4 tangent;
layout(location = 5) in uint material;
layout(location = 6) in vec3 instance_position;
layout(location = 7) in vec4 instance_colour;
layout(location = 8) in vec3 instance_scale;
layout(location = 0) out vec4 out_colour;

void main() {
    mat4 view = uniforms[nonuniformEXT(push.uniform_index)].view;
    vec3 light = normalize(vec3(view[0][1], view[1][1], view[2][1]) - vec3(view[0][2], view[1][2], view[2][2]));
    float lit = 0.45 + 0.55 * max(dot(normalize(normal + vec3(1e-6)), light), 0.0);
    vec4 tint = colour * instance_colour;
    out_colour = vec4(tint.rgb * lit, tint.a);
    vec3 world = instance_position + position * instance_scale;
    gl_Position = uniforms[nonuniformEXT(push.uniform_index)].projection * view * vec4(world, 1.0);
}

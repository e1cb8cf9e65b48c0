#version 450
#extension GL_GOOGLE_include_directive : require
// The viewport's widget triangles: world positions with a colour each.
#include "vyr_common.glsl"

layout(push_constant) uniform WidgetPush { uint uniform_index; } push;

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = colour;
    gl_Position = uniforms[nonuniformEXT(push.uniform_index)].projection * uniforms[nonuniformEXT(push.uniform_index)].view * vec4(position, 1.0);
}

#version 450
#extension GL_GOOGLE_include_directive : require
// Ribbon geometry as the compute pass wrote it: world positions through the set's camera.
#include "vyr_common.glsl"
#include "vyr_ribbon_push.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in uint normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in uint image_word;

layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out uint out_ramp_location;

void main() {
    gl_Position = uniforms[nonuniformEXT(push.uniform_index)].projection * uniforms[nonuniformEXT(push.uniform_index)].view * vec4(position, 1.0);
    out_uv = uv;
    out_ramp_location = image_word >> 13;
}

#version 450
// The GUI's vertex shader "imgui_vert", compiled to SPIR-V with the build (gui/imgui_shaders.cpp).
layout(push_constant) uniform imgui_push {
    vec4 transform;
    uint font_index;
    uint sampler_index;
    uint image_layer;
} push;
layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec3 out_uv;
void main() {
    out_colour = in_colour;
    out_uv = vec3(in_uv, float(push.image_layer));
    gl_Position = vec4(in_position * push.transform.xy + push.transform.zw, 0.0, 1.0);
}

#version 450
// The GUI's fragment shader "imgui_frag", compiled to SPIR-V with the build (gui/imgui_shaders.cpp).
// Every texture is sampled as a 2D array (binding 3), so one pipeline draws the font atlas and any
// atlas layer alike. The image and sampler indexes come from the push constants, the same for the
// whole draw: they are not marked non-uniform, which would have a software rasterizer sample each
// lane alone.
#extension GL_EXT_nonuniform_qualifier : require
layout(push_constant) uniform imgui_push {
    vec4 transform;
    uint texture_index;
    uint sampler_index;
    uint image_layer;
} push;
layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];
layout(location = 0) in vec4 in_colour;
layout(location = 1) in vec3 in_uv;
layout(location = 0) out vec4 out_colour;
void main() {
    out_colour = in_colour * texture(sampler2DArray(texture_arrays[push.texture_index], samplers[push.sampler_index]), in_uv);
}

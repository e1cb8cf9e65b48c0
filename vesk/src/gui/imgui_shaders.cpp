// The GUI's two shaders, compiled at start by vesk_imgui_Initialise. Every texture is sampled as a
// 2D array (binding 3), so one pipeline draws the font atlas and any atlas layer alike. The image
// and sampler indexes come from the push constants, the same for the whole draw: they are not
// marked non-uniform, which would have a software rasterizer sample each lane alone.

#include "gui/imgui_backend.h"

const char* const vesk__imgui_vertex_source = R"(#version 450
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
)";

const char* const vesk__imgui_fragment_source = R"(#version 450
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
)";

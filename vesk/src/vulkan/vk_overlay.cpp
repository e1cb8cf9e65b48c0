// The debug overlay's two built-in shaders (backend slots 62 and 63): compiled from their GLSL at
// every context creation, never through the shader cache folder.

#include "core/platform.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"

// transform.xy scales the position and transform.zw shifts it: with a scale of 0.0025 and a shift
// of -1, x = 400 lands at 0 and x = 800 at 1. The character index is passed on flat, so it isn't
// interpolated across the triangle.
static const char* const overlay_vertex_source = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(push_constant) uniform imgui_push { vec4 transform; uint font_index; uint sampler_index; } pc;
layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in uint in_character_index;
layout(location = 0) out vec4 out_color;
layout(location = 1) out vec2 out_uv;
layout(location = 2) flat out float out_layer;
void main() {
    gl_Position = vec4(in_position * pc.transform.xy + pc.transform.zw, 0.0, 1.0);
    out_uv = in_uv;
    out_layer = float(in_character_index);
    out_color = in_color;
}
)";

// The character index selects the array layer, and the red channel scales only the alpha: a vertex
// alpha of 0.8 with a sample of 0.5 gives 0.4. The push constant block must keep the vertex
// shader's layout; its third member has another name there but the same offset, 16.
static const char* const overlay_fragment_source = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];
layout(push_constant) uniform imgui_push { vec4 transform; uint texture_index; uint sampler_index; } pc;
layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_uv;
layout(location = 2) flat in float in_layer;
layout(location = 0) out vec4 out_color;
void main() {
    float alpha = texture(sampler2DArray(texture_arrays[pc.texture_index], samplers[pc.sampler_index]), vec3(in_uv, in_layer)).r;
    out_color = vec4(in_color.rgb, in_color.a * alpha);
}
)";

// Passed as the last argument of both vesk_CreateShader calls.
#define VESK__NO_SHADER_CACHE 1

// Each call creates a shader again; no handle is kept here.
vesk_shader_handle vesk__vk_get_db_overlay_vertex_shader(vesk_device_t* device) {
    return vesk_CreateShader(device, overlay_vertex_source, vesk_shader_type_vertex, "DB Overlay Vertex", nullptr, VESK__NO_SHADER_CACHE);
}

vesk_shader_handle vesk__vk_get_db_overlay_fragment_shader(vesk_device_t* device) {
    return vesk_CreateShader(device, overlay_fragment_source, vesk_shader_type_fragment, "DB Overlay fragment", nullptr,
                             VESK__NO_SHADER_CACHE);
}

// Sets just the two overlay entries and leaves the rest of the table as it was.
void vesk__vk_fill_overlay_operations(vesk_platform_t* table) {
    table->get_db_overlay_vertex_shader = vesk__vk_get_db_overlay_vertex_shader;
    table->get_db_overlay_fragment_shader = vesk__vk_get_db_overlay_fragment_shader;
}

#version 450
// The GUI's fragment shader for an image drawn at its own size, one texel to a pixel: each pixel
// takes the texel under it (the GUI's vertex shader hands the quad's UVs, 0..1 across the image),
// tinted by the vertex colour as the GUI's own shader tints. On texel centres this is what the
// GUI's filtered read gives, without the filtering a software rasterizer pays for at every pixel.
// The image and sampler indexes come from the GUI's push constants, the same for the whole draw.
#extension GL_EXT_nonuniform_qualifier : require
layout(push_constant) uniform imgui_push {
    vec4 transform;
    uint texture_index;
    uint sampler_index;
    uint image_layer;
} push;
layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];
layout(location = 0) in vec4 in_colour;
layout(location = 1) in vec3 in_uv;
layout(location = 0) out vec4 out_colour;
#define IMAGE sampler2DArray(texture_arrays[push.texture_index], samplers[push.sampler_index])
void main() {
    ivec2 size = textureSize(IMAGE, 0).xy;
    ivec2 texel = clamp(ivec2(in_uv.xy * vec2(size)), ivec2(0), size - 1);
    out_colour = in_colour * texelFetch(IMAGE, ivec3(texel, int(in_uv.z)), 0);
}

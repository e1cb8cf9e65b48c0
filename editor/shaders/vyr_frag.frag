#version 450
#extension GL_GOOGLE_include_directive : require
// Particle billboards: the shape's texel times the emitter's colour ramp at the instance's colour
// lookup, scaled by intensity, written premultiplied.
#include "vyr_common.glsl"
#include "vyr_particle_push.glsl"

layout(location = 0) in vec3 in_uv;
layout(location = 1) flat in uint in_texture;
layout(location = 2) flat in uint in_ramp_location;
layout(location = 3) in vec4 in_shading;
layout(location = 4) in float in_lookup;

layout(location = 0) out vec4 out_colour;

void main() {
    vec4 shape = texture(sampler2DArray(texture_arrays[nonuniformEXT(in_texture)], samplers[nonuniformEXT(push.sampler_index)]), in_uv);
    vec4 ramp = RampColour(push.color_ramp_index, push.sampler_index, in_ramp_location, in_lookup);
    float sharpness = max(in_shading.w, 1.0 / 255.0);
    float alpha = clamp(pow(shape.a, 1.0 / sharpness) * ramp.a * in_shading.z, 0.0, 1.0);
    vec3 colour = shape.rgb * ramp.rgb * in_shading.x;
    out_colour = vec4(colour * alpha, alpha * (1.0 - clamp(in_shading.y, 0.0, 1.0)));
}

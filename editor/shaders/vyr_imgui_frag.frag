#version 450
#extension GL_GOOGLE_include_directive : require
// The shape preview of the gradient editor: one frame of a particle shape, coloured by the
// emitter's colour ramp at its gradient and shaded with its curved alpha, sharpness and intensity
// at the previewed age, premultiplied, as the particles are. The 56 bytes of push constants are the editor's
// ShapePreviewPush (render/pipelines.h).
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"

layout(push_constant) uniform ShapePreviewPush {
    vec4 uv;             // the frame's rectangle in its image
    uint texture_index;  // sampled index (binding 3) of the shape image
    uint frame;          // the image layer of the frame
    uint color_ramp_index;
    uint ramp_location;  // bitmap * 256 + row
    uint sampler_index;
    float curved_alpha;
    float sharpness;
    float intensity;
    float gradient;      // where along the ramp
    uint spare;
} push;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() {
    vec3 coordinate = vec3(mix(push.uv.xy, push.uv.zw, in_uv), float(push.frame));
    vec4 shape = texture(sampler2DArray(texture_arrays[push.texture_index], samplers[push.sampler_index]), coordinate);
    vec4 ramp = RampColour(push.color_ramp_index, push.sampler_index, push.ramp_location, push.gradient);
    // As the particles shade it (vyr_sprite_colour.glsl): the curved alpha dissolves the fainter
    // texels first, with an edge from soft (sharpness 0) to a hard cut (1), times the intensity.
    float threshold = 1.0 - clamp(push.curved_alpha, 0.0, 1.0);
    float soft = clamp((shape.a - threshold) / max(1.0 - threshold, 1e-3), 0.0, 1.0);
    float hard = shape.a > threshold ? shape.a : 0.0;
    float opacity = mix(soft, hard, clamp(push.sharpness, 0.0, 1.0)) * max(push.intensity, 0.0);
    out_colour = vec4(shape.rgb * ramp.rgb * opacity, min(opacity, 1.0));
}

// A particle billboard's colour, written premultiplied for the blend (one, one minus source alpha):
// - the colour ramp is read at the instance's point on the gradient (the gradient mapper's value,
//   or the particle's random point), once per instance by the vertex shader (vyr_billboard.glsl);
//   its RGB tints the shape and its alpha is the blend factor;
// - the opacity is the shape's alpha, dissolved by the curved alpha (below 1 the fainter texels go
//   first, with an edge from soft at sharpness 0 to a hard cut at 1), times the intensity;
// - the written alpha is the opacity times the blend factor: 0 adds the colour to what is behind
//   (additive), 1 covers it (alpha blended), values between mix the two.
layout(location = 0) in vec3 in_uv;
layout(location = 1) flat in uint in_texture;
layout(location = 2) flat in vec4 in_ramp;
layout(location = 3) in vec4 in_shading; // intensity, point on the gradient, curved alpha, alpha sharpness
layout(location = 4) in float in_lookup;

layout(location = 0) out vec4 out_colour;

// The premultiplied colour and, in `coverage`, the particle's opacity before the blend factor lowers it.
vec4 SpriteColour(uint sampler_index, out float coverage) {
    // The shape's image is the instance's own (instances of one draw may differ); the sampler is the draw's.
    vec4 shape = texture(sampler2DArray(texture_arrays[nonuniformEXT(in_texture)], samplers[sampler_index]), in_uv);
    vec4 ramp = in_ramp;
    float threshold = 1.0 - clamp(in_shading.z, 0.0, 1.0);
    float soft = clamp((shape.a - threshold) / max(1.0 - threshold, 1e-3), 0.0, 1.0);
    float hard = shape.a > threshold ? shape.a : 0.0;
    float opacity = mix(soft, hard, clamp(in_shading.w, 0.0, 1.0)) * max(in_shading.x, 0.0);
    float blend_factor = clamp(ramp.a, 0.0, 1.0);
    coverage = min(opacity, 1.0);
    return vec4(shape.rgb * ramp.rgb * opacity, coverage * blend_factor);
}

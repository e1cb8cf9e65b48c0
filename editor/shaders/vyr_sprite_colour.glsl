// A particle billboard's colour: the shape's texel times the emitter's colour ramp at the instance's
// colour lookup, scaled by intensity, premultiplied; the alpha is lowered by the gradient (additive
// particles keep their colour and give up their coverage).
layout(location = 0) in vec3 in_uv;
layout(location = 1) flat in uint in_texture;
layout(location = 2) flat in uint in_ramp_location;
layout(location = 3) in vec4 in_shading;
layout(location = 4) in float in_lookup;

layout(location = 0) out vec4 out_colour;

// The premultiplied colour and, in `coverage`, the particle's alpha before the gradient lowers it.
vec4 SpriteColour(uint ramp_index, uint sampler_index, out float coverage) {
    vec4 shape = texture(sampler2DArray(texture_arrays[nonuniformEXT(in_texture)], samplers[nonuniformEXT(sampler_index)]), in_uv);
    vec4 ramp = RampColour(ramp_index, sampler_index, in_ramp_location, in_lookup);
    float sharpness = max(in_shading.w, 1.0 / 255.0);
    float alpha = clamp(pow(shape.a, 1.0 / sharpness) * ramp.a * in_shading.z, 0.0, 1.0);
    vec3 colour = shape.rgb * ramp.rgb * in_shading.x;
    coverage = alpha;
    return vec4(colour * alpha, alpha * (1.0 - clamp(in_shading.y, 0.0, 1.0)));
}

#version 450
#extension GL_EXT_nonuniform_qualifier : require
// MSDF text: the median of the three distance channels gives the signed distance to the glyph's
// edge; it is turned into coverage over about one screen pixel. An optional shadow (settings.z > 0)
// is the same coverage sampled shadow_offset pixels back, drawn under the glyph. Output is
// premultiplied (the pipeline's default blend).

layout(push_constant) uniform font_push {
    vec4 transform;
    vec4 shadow_colour;
    vec2 shadow_offset;
    vec2 distance_scale;
    vec4 settings;
    uint sampler_index;
    uint image_index;
    uint image_binding;
    uint reserved;
} push;

layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_colour;
layout(location = 2) flat in uint in_layer;

layout(location = 0) out vec4 out_colour;

const uint plain_binding = 1;
const float atlas_scale = 512.0; // distance_scale is the range over 512

float median(vec3 v) { return max(min(v.r, v.g), min(max(v.r, v.g), v.b)); }

vec3 sample_atlas(vec2 uv) {
    if (push.image_binding == plain_binding) {
        return texture(sampler2D(textures[nonuniformEXT(push.image_index)], samplers[nonuniformEXT(push.sampler_index)]), uv).rgb;
    }
    return texture(sampler2DArray(texture_arrays[nonuniformEXT(push.image_index)], samplers[nonuniformEXT(push.sampler_index)]),
                   vec3(uv, float(in_layer))).rgb;
}

vec2 atlas_size() {
    if (push.image_binding == plain_binding) {
        return vec2(textureSize(sampler2D(textures[nonuniformEXT(push.image_index)], samplers[nonuniformEXT(push.sampler_index)]), 0));
    }
    return vec2(textureSize(sampler2DArray(texture_arrays[nonuniformEXT(push.image_index)],
                                           samplers[nonuniformEXT(push.sampler_index)]), 0).xy);
}

// Coverage of the glyph at uv: its signed distance (in screen pixels) plus the weight, over an edge
// one pixel wide (wider by the softness).
float coverage(vec2 uv, float screen_range) {
    float distance = (median(sample_atlas(uv)) - 0.5 + push.settings.x) * screen_range;
    return clamp(distance / (1.0 + max(push.settings.y, 0.0)) + 0.5, 0.0, 1.0);
}

void main() {
    // Distance range in texels, and texels per screen pixel, give the range in screen pixels.
    vec2 unit_range = push.distance_scale * atlas_scale / atlas_size();
    vec2 texels_per_pixel = fwidth(in_uv);
    float screen_range = max(0.5 * dot(unit_range, 1.0 / max(texels_per_pixel, vec2(1e-6))), 1.0);

    float opacity = clamp(push.settings.w, 0.0, 1.0);
    float glyph = coverage(in_uv, screen_range) * in_colour.a * opacity;
    vec4 colour = vec4(in_colour.rgb * glyph, glyph);
    if (push.settings.z > 0.0) {
        vec2 back = dFdx(in_uv) * push.shadow_offset.x + dFdy(in_uv) * push.shadow_offset.y;
        float shadow = coverage(in_uv - back, screen_range) * push.shadow_colour.a * min(push.settings.z, 1.0) * opacity;
        colour += vec4(push.shadow_colour.rgb * shadow, shadow) * (1.0 - glyph);
    }
    out_colour = colour;
}

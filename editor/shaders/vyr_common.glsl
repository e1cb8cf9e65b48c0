// What every particle, ribbon, bloom and export shader shares: the bindless set as the renderer
// builds it, and the 160-byte uniform record of a render-resource set (render/render_resources.h).
#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];

layout(set = 0, binding = 7) uniform VyrUniform {
    mat4 view;
    mat4 projection;
    vec2 target_size;
    uint preview_time_ms;
    float alpha;
    float update_time_ms;
    uint reserved0, reserved1, reserved2;
} uniforms[];

// One GPU shape row (48 bytes): UV rectangle, packed UVs, shape key, texture word
// (bindless index << 16 | frame), frame count.
struct ShapeRow {
    vec4 uv;
    uvec2 packed_uv;
    uvec2 image_key;
    uint texture_word;
    float frame_count;
    uint zero0, zero1;
};
layout(std430, set = 0, binding = 5) readonly buffer ShapeRows { ShapeRow rows[]; } shape_rows[];

// One particle-property row (32 bytes) per emitter.
struct PropertyRow {
    vec2 image_handle;
    uint color_ramp_location; // bitmap * 256 + row
    uint flags;               // bits 0-1: billboard option
    uint image_index;         // first GPU shape row of the emitter's shape
    uint reserved0, reserved1, reserved2;
};
layout(std430, set = 0, binding = 5) readonly buffer PropertyRows { PropertyRow rows[]; } property_rows[];

const float kRampSide = 256.0;

// The colour of a ramp location at position t (0 to 1) along it. The ramp image's and the
// sampler's indexes come from the push constants of every caller, the same for the whole draw (the
// location picks the row and layer): they are not marked non-uniform, which would have a software
// rasterizer read each lane alone.
vec4 RampColour(uint ramp_index, uint sampler_index, uint location, float t) {
    vec3 coordinate = vec3(clamp(t, 0.0, 1.0) * (kRampSide - 1.0) / kRampSide + 0.5 / kRampSide,
                           (float(location & 0xFFu) + 0.5) / kRampSide, float(location >> 8));
    return texture(sampler2DArray(texture_arrays[ramp_index], samplers[sampler_index]), coordinate);
}

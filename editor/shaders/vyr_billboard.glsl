// The particle billboard both particle vertex shaders build: six vertices per 48-byte instance,
// facing the camera (billboard option 0), or laid along the instance's alignment vector (options 1
// and 2), turned by its quaternion; moved by `offset` in the world (sprite-data playback places a
// recording there).
layout(location = 0) in vec4 position_stretch;
layout(location = 1) in vec4 quaternion;
layout(location = 2) in vec2 size_scaled;      // x 511.984375
layout(location = 3) in vec3 alignment;
layout(location = 4) in vec2 intensity_scaled; // intensity, gradient x 255.9921875
layout(location = 5) in vec3 alpha_settings;   // curved alpha, sharpness, colour lookup
layout(location = 6) in uint frame_word;       // frame bits 0-14, properties slot above bit 15
layout(location = 7) in uint captured_index;

layout(location = 0) out vec3 out_uv;          // u, v, array layer
layout(location = 1) flat out uint out_texture;
layout(location = 2) flat out vec4 out_ramp;   // the colour ramp at the instance's point on the gradient
layout(location = 3) out vec4 out_shading;     // intensity, gradient, curved alpha, sharpness
layout(location = 4) out float out_lookup;

const vec2 kCorners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));

vec3 Rotate(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }

void Billboard(uint properties_index, uint image_data_index, uint uniform_index, vec3 offset, uint ramp_index, uint sampler_index) {
    PropertyRow properties = property_rows[nonuniformEXT(properties_index)].rows[frame_word >> 16];
    ShapeRow shape = shape_rows[nonuniformEXT(image_data_index)].rows[properties.image_index + (frame_word & 0x7FFFu)];
    mat4 view = uniforms[nonuniformEXT(uniform_index)].view;
    mat4 projection = uniforms[nonuniformEXT(uniform_index)].projection;

    vec2 corner = kCorners[gl_VertexIndex % 6];
    vec2 size = size_scaled / 511.984375;
    vec2 local = (corner - properties.image_handle) * size * vec2(1.0, 1.0 + position_stretch.w);
    vec4 q = length(quaternion) > 0.0 ? normalize(quaternion) : vec4(0, 0, 0, 1);
    vec3 right, up;
    uint option = properties.flags & 3u;
    if (option == 0u) {
        right = vec3(view[0][0], view[1][0], view[2][0]);
        up = vec3(view[0][1], view[1][1], view[2][1]);
        float roll = 2.0 * atan(q.z, q.w);
        vec2 turned = vec2(cos(roll) * local.x - sin(roll) * local.y, sin(roll) * local.x + cos(roll) * local.y);
        local = turned;
    } else {
        vec3 along = length(alignment) > 0.0 ? normalize(alignment) : vec3(0, 1, 0);
        vec3 eye = -vec3(view[0][2], view[1][2], view[2][2]);
        vec3 side = cross(along, eye);
        right = length(side) > 1e-6 ? normalize(side) : Rotate(q, vec3(1, 0, 0));
        up = along;
    }
    vec3 world = position_stretch.xyz + offset + right * local.x + up * local.y;
    gl_Position = projection * view * vec4(world, 1.0);

    out_uv = vec3(mix(shape.uv.xy, shape.uv.zw, vec2(corner.x, 1.0 - corner.y)), float(shape.texture_word & 0xFFFFu));
    out_texture = shape.texture_word >> 16;
    out_shading = vec4(intensity_scaled / 255.9921875, alpha_settings.xy);
    // One read of the ramp an instance, where every fragment of the billboard would read the same texel.
    out_ramp = RampColour(ramp_index, sampler_index, properties.color_ramp_location, out_shading.y);
    out_lookup = alpha_settings.z;
}

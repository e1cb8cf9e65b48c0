// The 28 bytes of push constants of every particle draw (vyr_push_constants_s).
layout(push_constant) uniform ParticlePush {
    uint color_ramp_index;
    uint image_data_index;
    uint particle_properties_index;
    uint sampler_index;
    uint instance_buffer_index;
    uint unused;
    uint uniform_index;
} push;

// The 64 bytes of layer push constants of sprite-data playback and export (the particle push
// constants' indexes, after the world position the recording is played at).
layout(push_constant) uniform PlaybackPush {
    vec3 position;
    uint zero0;
    uint color_ramp_index;
    uint image_data_index;
    uint particle_properties_index;
    uint sampler_index;
    uint zero1, zero2;
    uint uniform_index;
    uint zero3, zero4, zero5, zero6, zero7;
} push;

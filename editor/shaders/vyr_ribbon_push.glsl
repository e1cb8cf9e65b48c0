// The 108 bytes of push constants of the ribbon passes: the particle library's dispatch block in
// the first 44 bytes, the renderer's indexes and timings after it.
layout(push_constant) uniform RibbonPush {
    vec3 camera_position;
    uint zero;
    uint segment_count;   // segments per ribbon
    uint one;
    uint index_offset;
    uint vertex_offset;
    uint ribbon_span;
    uint ribbon_offset;
    uint segment_rebase;
    uint uniform_index;   // 44
    uint emitter_buffer;
    uint lookup_buffer;
    uint ribbon_buffer;
    uint segment_buffer;
    uint vertex_buffer;
    uint index_buffer;
    uint image_data_index; // 72
    uint sampler_index;
    uint spare80;
    uint color_ramp_index; // 84
    float alpha;           // 88
    float elapsed_ms;
    uint spare96, spare100;
    uint emitter_row_base; // 104
} push;

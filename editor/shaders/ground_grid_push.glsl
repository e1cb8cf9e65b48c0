// The 96 bytes of push constants of the ground plane (the editor's GroundPlanePush,
// render/pipelines.h).
layout(push_constant) uniform GroundPush {
    float grid_scale;    // world units between grid lines
    float fade_start;    // distance from the camera where the grid starts to fade
    float fade_end;      // where it is gone (also the plane's half size)
    float one0;
    vec4 background;     // the background colour
    vec4 line_colour;    // the background colour halved: the lines
    vec3 camera;         // the camera position
    float one1;
    float floor_height;
    float fade_end_again;
    uint image_index;    // sampled index (binding 3, a 2D-array view) of the floor's faint checker
    uint sampler_index;  // the repeat sampler
    uint uniform_index;
    uint zero0, zero1, zero2;
} push;

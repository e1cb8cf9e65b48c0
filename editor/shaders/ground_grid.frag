#version 450
#extension GL_GOOGLE_include_directive : require
// The ground plane's grid: antialiased lines every grid scale units in the halved background
// colour over a faint checker, fading out between the fade start and end distances from the
// camera; premultiplied.
// Every image and sampler index here comes from the push constants, the same for the whole draw:
// none is marked non-uniform, which would have a software rasterizer take each lane's alone.
#include "vyr_common.glsl"
#include "ground_grid_push.glsl"

layout(location = 0) in vec3 in_world;
layout(location = 0) out vec4 out_colour;

void main() {
    vec2 coordinate = in_world.xz / max(push.grid_scale, 1e-3);
    vec2 width = max(fwidth(coordinate), vec2(1e-4));
    vec2 distance_to_line = abs(fract(coordinate - 0.5) - 0.5) / width;
    float line = 1.0 - clamp(min(distance_to_line.x, distance_to_line.y), 0.0, 1.0);
    // The checker's 2D-array view (binding 3): the pass reads nothing of the 2D binding, whose
    // indexes may name the kept background this pass draws into.
    float checker = textureLod(sampler2DArray(texture_arrays[push.image_index], samplers[push.sampler_index]),
                               vec3(coordinate / 2.0, 0.0), 0.0).r;
    float fade = 1.0 - smoothstep(push.fade_start, max(push.fade_end, push.fade_start + 1e-3), length(in_world - push.camera));
    float alpha = clamp(max(line, 0.08 * checker) * fade, 0.0, 1.0);
    out_colour = vec4(push.line_colour.rgb * alpha, alpha);
}

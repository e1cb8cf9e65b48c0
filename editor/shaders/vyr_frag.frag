#version 450
#extension GL_GOOGLE_include_directive : require
// Particle billboards of the preview (vyr_sprite_colour.glsl) with the 28-byte particle push constants.
#include "vyr_common.glsl"
#include "vyr_particle_push.glsl"
#include "vyr_sprite_colour.glsl"

void main() {
    float coverage;
    out_colour = SpriteColour(push.sampler_index, coverage);
}

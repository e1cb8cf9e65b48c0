#version 450
#extension GL_GOOGLE_include_directive : require
// Recorded particle billboards in full colour, premultiplied.
#include "vyr_common.glsl"
#include "vyr_playback_push.glsl"
#include "vyr_sprite_colour.glsl"

void main() {
    float coverage;
    out_colour = SpriteColour(push.sampler_index, coverage);
}

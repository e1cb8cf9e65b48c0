#version 450
#extension GL_GOOGLE_include_directive : require
// Recorded particle billboards drawn solid: the particle's own colour at full coverage wherever it
// covers anything; nothing where it is transparent.
#include "vyr_common.glsl"
#include "vyr_playback_push.glsl"
#include "vyr_sprite_colour.glsl"

void main() {
    float coverage;
    vec4 colour = SpriteColour(push.sampler_index, coverage);
    if (coverage < 1.0 / 255.0) discard;
    out_colour = vec4(colour.rgb / coverage, 1.0);
}

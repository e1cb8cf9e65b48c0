#version 450
#extension GL_GOOGLE_include_directive : require
// Recorded particle billboards drawn as their coverage only, white premultiplied: the mask the
// exporter's magenta background is cut with.
#include "vyr_common.glsl"
#include "vyr_playback_push.glsl"
#include "vyr_sprite_colour.glsl"

void main() {
    float coverage;
    SpriteColour(push.sampler_index, coverage);
    out_colour = vec4(coverage);
}

#version 450
#extension GL_GOOGLE_include_directive : require
// Recorded particle billboards (vyr_billboard.glsl) played back at the push constants' position.
#include "vyr_common.glsl"
#include "vyr_playback_push.glsl"
#include "vyr_billboard.glsl"

void main() {
    Billboard(push.particle_properties_index, push.image_data_index, push.uniform_index, push.position, push.color_ramp_index, push.sampler_index);
}

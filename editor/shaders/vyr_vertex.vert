#version 450
#extension GL_GOOGLE_include_directive : require
// Particle billboards of the preview (vyr_billboard.glsl) with the 28-byte particle push constants.
#include "vyr_common.glsl"
#include "vyr_particle_push.glsl"
#include "vyr_billboard.glsl"

void main() {
    Billboard(push.particle_properties_index, push.image_data_index, push.uniform_index, vec3(0.0), push.color_ramp_index, push.sampler_index);
}

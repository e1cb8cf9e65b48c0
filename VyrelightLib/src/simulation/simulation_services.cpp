// What the effect model asks of the particle simulation: the vortex fluctuation motion. The icosphere
// point sets are built in icospheres.cpp, the run-time flag words derived in control_profiles.cpp.

#include "simulation/simulation_services.h"

#include <math.h>

namespace {

// A hash as a value in [-1, 1): its signed 32-bit value over 2^31.
float signed_unit(uint32_t x) {
    return (float)(int32_t)x * 4.656612873077393e-10f;
}

// sin(x) / x, the average of a sine over a window; 1 for a vanishing x.
float fluctuation_sinc(float x) {
    return x > 0.0001f ? sinf(x) / x : 1.0f;
}

} // namespace

void vyr__get_vortex_fluctuation_motion(const vyr_force_s* force, float window, vyr_vortex_fluctuation_motion_s* motion) {
    const float pi = 3.1415927f;
    uint32_t count = force->lobes;
    if (count < 1) count = 1;
    if (count > 8) count = 8;
    const float depth = force->fluctuation;
    const float speed = force->fluctuation_speed;
    const uint32_t c = vyr__hash_mix32(force->seed);

    float speeds[3], phases[3];
    speeds[0] = (float)count * speed;
    phases[0] = signed_unit(vyr__hash_mix32(c ^ 0x68E31DA6u)) * pi;
    for (uint32_t k = 1; k < 3; k++) {
        const uint32_t ck = c + k;
        float factor = signed_unit(vyr__hash_mix32(ck ^ 0x68E31DA4u)) * 0.6f + 1.0f;
        if (signed_unit(vyr__hash_mix32(ck ^ 0x68E31DA5u)) < -0.4f) factor = -factor;
        speeds[k] = (float)(count + k) * speed * factor;
        phases[k] = signed_unit(vyr__hash_mix32(ck ^ 0x68E31DA6u)) * pi;
    }
    // Each lobe's amplitude is its share of the depth, averaged over the window.
    const float shares[3] = {0.5f, 0.3f, 0.2f};
    float amplitudes[3];
    for (int k = 0; k < 3; k++) amplitudes[k] = shares[k] * depth * fluctuation_sinc(fabsf(speeds[k]) * pi * window);

    motion->lobe_count = count;
    motion->f0 = speeds[0];
    motion->f1 = speeds[1];
    motion->f2 = speeds[2];
    motion->phase0 = phases[0];
    motion->phase1 = phases[1];
    motion->phase2 = phases[2];
    motion->a0 = amplitudes[0];
    motion->a1 = amplitudes[1];
    motion->a2 = amplitudes[2];
    motion->time_offset = 0.5f * window;
}

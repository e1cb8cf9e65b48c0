// What the effect model asks of the particle simulation: the icosphere point sets, the run-time flag
// words it derives per emitter (control_profiles.h), and the vortex fluctuation motion.
#pragma once

#include "vyrelight.h"
#include "spawn/icospheres.h"

struct vyr_vortex_fluctuation_motion_s {
    uint32_t lobe_count;
    float f0, f1, f2;        // revolutions per second
    float phase0, phase1, phase2;
    float a0, a1, a2;
    float time_offset;
};

void vyr__get_vortex_fluctuation_motion(const vyr_force_s* force, float window, vyr_vortex_fluctuation_motion_s* motion);

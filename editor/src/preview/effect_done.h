// Whether a running effect instance has finished, so the main loop may restart it, and the ordering
// of a recorded frame's particles by depth.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr double kEffectDoneMinimumAgeMs = 1000.0; // an effect younger than this is never done
constexpr double kEffectDoneDelayMarginMs = 100.0; // added to each emitter's spawn delay

// One emitter of the effect as the finishing test weighs it.
struct EffectDoneEmitter {
    float spawn_delay_ms;  // its "delay_spawning"
    bool single;           // it spawns a single shot (its life does not extend the effect)
    float life_last_ms;    // last node value of its base life graph
    float variation_last_ms; // last node value of its life variation graph
};

// What the finishing test reads of a stage and an effect; zeroed means nothing runs at age 0.
struct EffectDoneFacts {
    double age_ms;                       // the effect's age
    bool particles_alive;                // some active emitter still holds particles
    bool emitter_time_not_behind;        // some active emitter's float time (its single-shot clock) is not below the age
    bool gpu_or_ribbons_alive;           // a GPU particle group or a ribbon bucket still holds some
    const EffectDoneEmitter* emitters;   // the effect's emitters, in their order
    uint32_t emitter_count;
};

// Whether the effect described by `facts` has finished: no particles, GPU particles or ribbon
// segments left, older than a second, past every emitter's spawn delay and its longest life.
bool EffectDoneFromFacts(const EffectDoneFacts& facts);
// Whether the effect instance `handle` of `stage` has finished; false for a slot out of range.
bool EffectIsDone(vyr_stage_s* stage, uint32_t handle);
// Whether every effect the stage runs has finished; false for a stage that runs none.
bool StageIsDone(vyr_stage_s* stage);

// One particle of a recorded frame, with the key it is drawn in order of.
struct vyr_particle_frame_t {
    float position[3];
    float scale[2];
    uint32_t index;  // its row in the frame
    float depth;     // larger keys are drawn first
};

// Sorts the frame's particles by depth key, larger keys first; equal keys keep their order.
void InsertionSortParticleFrame(vyr_vector_t<vyr_particle_frame_t>* frame);

} // namespace vyr_editor

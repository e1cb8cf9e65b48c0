// Estimates from an emitter's or effect's graphs, without simulating: a fast estimate of the longest
// particle life of an emitter, how many particles an emitter has alive at once (to size GPU particle
// ranges) and how long a finite effect runs until its last particle dies (so that a user spawn
// location knows when its effect has finished). The exact longest life is vyr__get_max_life
// (stage_services.h). All of them only read the descriptors and their graphs.
#pragma once

#include "vyrelight.h"

#define VYR_LIFETIME_MAX_STEPS 100000u       // samples of one stepped walk at most; longer spans take longer steps
#define VYR_LIFETIME_PATH_WALK_LIMIT 600000.0f // ms: the walk over grid paths stops here
#define VYR_ESTIMATE_MAX_DEPTH 3u            // emitters spawning from emitters are followed this deep

float vyr__estimate_max_life(vyr_effect_descriptor_s* descriptor); // longest particle life of an emitter or ribbon emitter from its peak graph sums, ms
uint32_t vyr__estimate_particles_in_flight(vyr_effect_descriptor_s* descriptor, uint32_t depth); // particles alive at once, at least 1; callers pass depth 0
// vyr__get_effect_lifetime(effect, frame_ms) is declared with the stage services: the end time in ms
// of the last particle of a finite effect; 0 for an effect that never ends or has no children.

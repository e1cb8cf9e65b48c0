// Spawning on another emitter's ribbons: where a Spawn on Ribbon emitter's walk round its ribbon
// emitter's list starts in a tick. The placement stage itself and the ribbon progress the later
// spawn stages read are declared with the spawn pipeline (spawn_pipeline.h).
#pragma once

#include "vyrelight.h"

// The list entry of the linked ribbon emitter's current ribbons that the emitter's first new particle
// of this tick goes onto: its ribbon counter modulo the list's length; 0 without a link or ribbons.
uint32_t vyr__first_ribbon_of_tick(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter);

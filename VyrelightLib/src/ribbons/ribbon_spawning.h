// Spawning on another emitter's ribbons: the placement stage of the spawn pipeline for Spawn on
// Ribbon emitters, where an emitter's walk round its ribbon emitter's list starts in a tick, and the
// ribbon progress the later spawn stages read.
#pragma once

#include "spawn/spawn_frame.h"

void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry); // Spawn on Ribbon: particles on the linked ribbons
// The list entry of the linked ribbon emitter's current ribbons that the emitter's first new particle
// of this tick goes onto: its ribbon counter modulo the list's length; 0 without a link or ribbons.
uint32_t vyr__first_ribbon_of_tick(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter);
float vyr__ribbon_source_progress(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter, uint32_t segment); // life fraction (0-1) of the ribbon at entry `segment` (taken round the list) of the linked ribbon emitter's current list

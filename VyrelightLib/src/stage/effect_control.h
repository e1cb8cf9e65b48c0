// Releasing an effect's emitters and retiring its slot: the steps that removing an effect, purging
// expired effects and restarting an effect in place share. The host's controls of a live effect
// (placement, multipliers, expiry, time; effect_control.cpp) are declared in vyrelight.h: their
// setters write the effect state without a lock while the update thread is idle, and the state-flag
// bits 0x100, 0x200 and 0x400 they set tell the next tick that scale, orientation and emitter size
// are the host's from then on.
#pragma once

#include "vyrelight.h"

// ---- Releasing an effect's emitters (shared by removal, purging and restarting) -----------------
// Gives back every particle emitter of the slot's current emitter list: its bank and a source's
// spawn-location list to the pools, its GPU group, and its row to the free rows. The lists and
// counts of the effect are left for the caller to empty.
void vyr__release_effect_particle_emitters(vyr_stage_s* stage, uint32_t slot);
// Gives a ribbon emitter's ribbons back to its bucket, empties its ribbon lists and count, and
// frees its state row and its GPU row.
void vyr__release_ribbon_emitter(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, uint32_t row);
// Both: every particle emitter of the slot released, its ribbon emitters taken out of both lists of
// every bucket (those of the current lists released), its emitter lists and counts emptied. The
// slot stays live.
void vyr__release_effect_emitters(vyr_stage_s* stage, uint32_t slot);
void vyr__drop_effect_warmup(vyr_stage_s* stage, uint32_t slot); // takes the slot out of both warm-up lists and clears its queued mark
// The slot's own records once its emitters are gone (removal and purging): its user spawn locations
// cleared and no longer taken, its warm-up dropped, its generation moved on so that its handles stop
// matching. The caller puts the slot onto the free slots.
void vyr__retire_effect_slot(vyr_stage_s* stage, uint32_t slot);

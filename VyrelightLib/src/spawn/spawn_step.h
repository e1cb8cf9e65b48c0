// The per-effect spawn step: once per tick, for one effect of the current active list, on the tick
// thread. It advances the effect's clocks, samples its global and transform graphs, places it,
// decides whether it lives on, and for each of its particle emitters advances the emitter, works out
// its spawn count, reserves room in its particle bank and in the stage's instance buffer, and fills
// one spawn work entry for the spawn job. It builds the next active list and emitter lists and gives
// expired effects and emitters back to the free lists.
//
// A small plain entry is run on the tick thread once its emitter's step is complete (after the
// emitter's clock has advanced: the job reads the spawn's age from the entry's emitter_age); every
// other entry is parked on the stage's queued_spawn_entries, and the tick publishes them as one
// phase after the last effect: the plain ones first, then those of ordered effects, Other Emitter
// emitters and user spawn locations in their order.
#pragma once

#include "vyrelight.h"
#include "spawn/spawn_pipeline.h" // vyr__do_spawn_work, the job the step queues

// Effect state flags the spawn step reads besides those of stage_records.h.
#define VYR_EFFECT_HOST_PLACED 0x40u          // the host placed the effect: position and rotation left as they are
#define VYR_EFFECT_WARMING 0x800u             // in the warm-up step of the tick
#define VYR_EFFECT_NO_TRAIL 0x100000u         // placed without interpolation or motion trail, like a teleport

// Advances one effect (its row {slot, depth, sort key} of the current active list) by one tick;
// `next_list` (0 or 1) is the active list being built (outside warm-up, the other one).
void vyr__simulate_effect_spawn(vyr_stage_s* stage, vyr_effect_index_s index, uint32_t next_list);
bool vyr__spawn_job_stays_inline(const vyr_spawn_work_entry_s* entry); // fewer particles than vyr__spawn_particles_per_job: the tick thread runs the job itself
bool vyr__spawn_entry_keeps_order(const vyr_spawn_work_entry_s* entry); // an ordered effect's, an Other Emitter emitter's or a user-location entry: runs after the plain ones
double vyr__wrap_loop_age(double age, float loop_length); // age wrapped by a loop length (fully after a step longer than the loop); a length not above 0 is no loop

// The current ordering list of a depth layer of an effect.
vyr_vector_t<vyr_depth_entry_s>* vyr__effect_ordering_list(vyr_effect_state_s* effect, uint32_t layer);

// The instance buffer a spawn step reserves in for a depth layer: the current buffer, or the layer's
// capture buffer of the current set while the stage is held for recording with capture on.
vyr_buffer_t* vyr__spawn_instance_target(vyr_stage_s* stage, uint32_t layer);

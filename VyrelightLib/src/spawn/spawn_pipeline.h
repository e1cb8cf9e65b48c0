// The spawn job and its pipeline. The per-effect spawn step leaves one spawn work entry per particle
// emitter and tick, with the new particles' bank rows already reserved; the spawn job fills those
// rows through a fixed sequence of stages, each one loop over the entry's new particles:
//   generated spawning (GPU emitters at user locations) | age and life | spawn-source timers |
//   user-run ages | placement by emission type | location emitter-size multipliers | velocity |
//   weight | micro-update (splatter, direction, impulse, ordering) | noise values | image frame |
//   size | spin and angles | user-location modifiers | the host's spawn callback.
// Every stage that draws random numbers re-seeds its own copy of the entry's generator with a salt
// of its own, so the stages never disturb each other's streams; the age stage draws from the entry's
// generator itself.
//
// This is the dispatcher, above its stages: the stages share the job's frame (spawn_frame.h) and the
// dispatcher runs them in order.
#pragma once

#include "spawn/spawn_frame.h"

// ---- The job and the pipeline ------------------------------------------------------------------
void vyr__do_spawn_work(vyr_work_queue_s* queue, void* entry); // the spawn job of one vyr_spawn_work_entry_s
void vyr__run_spawn_pipeline(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s& emitter); // every stage in order
void vyr__spawn_particle_age(vyr_work_queue_s* queue, void* entry);      // flags, age, uid, life, intensity and gradient position
void vyr__spawn_particle_velocity(vyr_work_queue_s* queue, void* entry); // base velocity from the global velocity
void vyr__spawn_particle_size(vyr_work_queue_s* queue, void* entry);     // base width and height
void vyr__call_spawn_callback(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter); // the host's callback, chunk by chunk (User emitters)

// Advancing a stage: what the three update calls of vyrelight.h share, the stage's lazily created
// update thread and its handshake, running a run of ticks, waiting for the update thread, and
// holding a stage for recording.
//
// An update hands a run of ticks to the stage's own thread and returns at once, or runs them on the
// calling thread when the stage is single-threaded (flag 0x1000), the library is configured without
// worker threads, or the thread cannot be created. Each tick of a run gets the same elapsed time;
// ticks count down from the run's count to 1 and a tick has output when its count is at most the
// run's output-tick count. Readers of the output wait with vyr_CompleteStageWork first.
#pragma once

#include "vyrelight.h"

bool vyr__stage_wait_for_work(vyr_stage_s* stage);   // vyr_CompleteStageWork; false (no wait) on the stage's own update thread

void vyr__do_stage_update(vyr_stage_s* stage, double elapsed_ms, uint32_t ticks, uint32_t output_ticks); // what the three update calls share
void vyr__run_stage_ticks(vyr_stage_s* stage, const vyr_update_request_s* request); // runs a request's ticks on the calling thread under tick_mutex (also recording)
void* vyr__update_stage_thread(void* stage);                                         // the update thread's body; returns null when told to quit

// Holding a stage for recording. While held, updates are dropped (also on the holder's thread),
// clearing and freeing from other threads wait for the release, and the holder runs its own ticks
// with vyr__run_stage_ticks.
bool vyr__hold_stage_for_recording(vyr_stage_s* stage); // waits out another holder and the update thread, then holds; false from the stage's own tick
void vyr__release_stage_hold(vyr_stage_s* stage);       // ends the calling thread's hold; nothing when another thread holds it

// One tick (stage_tick.cpp) and applying the user spawn locations before a run of ticks.
void vyr__update_stage_tick(vyr_stage_s* stage, double elapsed_ms, bool output); // advances every effect by one step; output ticks fill the instance buffer
void vyr__apply_user_spawn_locations(vyr_stage_s* stage, float elapsed_ms);      // turns location requests into live records and ages them

// Test seams. Each is null or 0 unless a test sets it; set them while no stage updates.
extern void (*vyr__stage_tick_hook)(vyr_stage_s* stage, double elapsed_ms, bool output); // called by every tick after its step sizes are set
extern void (*vyr__user_spawn_apply_hook)(vyr_stage_s* stage, float elapsed_ms);        // called by every application of the user spawn locations
extern uint32_t vyr__failing_update_thread_creations; // the next this many update-thread creations fail (atomic)

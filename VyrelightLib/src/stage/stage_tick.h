// Pieces of the stage tick that stand on their own: ordering the active-effect list and the warm-up
// limits. The tick itself is vyr__update_stage_tick (stage_update.h); the control blocks it cuts
// banks into are particle_control.h's.
#pragma once

#include "vyrelight.h"

#define VYR_WARMUP_MIN_STEP_MS 1.0       // a warm-up step below this (or not a number) is taken as this
#define VYR_WARMUP_MAX_MS 600000.0       // one tick warms its effects up by at most this much time

// Places of a ribbon bucket's four per-tick counters: its draw bounds, reset by every tick and
// widened by its ribbon age jobs.
#define VYR_BUCKET_HIGHEST_RIBBON 0u     // highest live ribbon slot
#define VYR_BUCKET_LOWEST_RIBBON 1u      // lowest live ribbon slot; 0xFFFFFFFF when none
#define VYR_BUCKET_HIGHEST_SEGMENT 2u    // highest segment end
#define VYR_BUCKET_LOWEST_SEGMENT 3u     // lowest segment start; 0xFFFFFFFF when none

// The least work that pays for handing a share of a tick phase to a worker (waking it, and the
// particle rows it pulls into another core's cache), in particles per thread: control costs some
// tens of nanoseconds a particle, ageing a few. A phase below twice this runs on the tick thread
// alone, and a spawn job of fewer particles than vyr__spawn_particles_per_job (some hundred
// nanoseconds each) runs on the tick thread where it would be queued. Tests lower them to 0 to
// share out even the smallest phases.
extern uint64_t vyr__control_particles_per_thread; // 8192
extern uint64_t vyr__age_particles_per_thread;     // 32768
extern uint32_t vyr__spawn_particles_per_job;      // 512

// Orders the current active list when the stage uses sort keys (0x1000000: copies each effect's key
// first) or orders its effects (0x80000): by sort key, and with 0x80000 the deepest first among
// equal keys; otherwise equal keys keep their order.
void vyr__order_active_effects(vyr_stage_s* stage);

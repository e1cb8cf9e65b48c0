// Work phases: one tick phase's jobs published to the workers at once, each job given to a fixed
// share (0: the publishing thread; s >= 1: the worker in slot s - 1), the workers woken once, and
// one join. A job's share is where it runs unless its owner is late: once a thread has run its own
// share it takes the remaining jobs of the other shares from their backs, so the phase never waits
// for a busy worker. Jobs of a phase must not depend on one another. With one share (no workers,
// or too little work to share) every job runs on the publishing thread, in order.
#pragma once

#include "vyrelight.h"

// Shares worth using for `work` units split over threads of at least `min_work` units each (0: any
// work is worth a thread): at most `workers` + 1 and at most `jobs`, at least 1.
uint32_t vyr__phase_share_count(uint64_t work, uint64_t min_work, uint32_t jobs, uint32_t workers);

// The share owning ring row `row` when a ring of `capacity` rows is cut into `share_count` equal
// regions of its memory, the regions turned by `turn` (so the small rings of many owners do not
// all start on share 0). A row keeps its share from tick to tick while the capacity does.
uint32_t vyr__ring_region_share(uint64_t row, uint64_t capacity, uint32_t share_count, uint32_t turn);

// Publishes `count` jobs in `share_count` shares: orders them by share into `order` (room for
// `count`, untouched until the join), keeping their order within a share, and, with more than one
// share and workers running, posts the phase and wakes the workers once. Neither `jobs` nor the
// phase record may be reused before the join.
void vyr__publish_work_phase(vyr_work_phase_s* phase, vyr_work_queue_s* queue, const vyr_phase_job_s* jobs, uint32_t count, uint32_t share_count,
                             vyr_work_queue_entry_s* order);

// Runs share 0 and then whatever the workers have not taken, with FTZ/DAZ set, takes the phase off
// the pool's list and waits for the workers inside it to leave: every job of the phase has then
// finished and its writes are visible to the caller.
void vyr__join_work_phase(vyr_work_phase_s* phase);

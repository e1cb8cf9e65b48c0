// Job batches: the entries of one tick phase shared out between the calling thread and a few
// helper jobs on a work queue. Each thread claims the next entry with an atomic counter until none
// is left, so a phase of many entries costs a handful of queue hand-offs instead of one per entry,
// and the threads stay busy until the last entry whatever each one costs. With no helpers every
// entry runs on the calling thread. Entries must not depend on one another: they run in any order.
#pragma once

#include "vyrelight.h"

struct vyr_job_batch_s {
    vyr_work_queue_callback callback; // run once per entry, with the entry's address
    char* entries;                    // the first entry
    uint64_t stride;                  // bytes from one entry to the next
    uint32_t count;                   // entries in the batch
    uint32_t next;                    // atomic: the next entry to claim
};

// Runs every entry of the batch: queues `helpers` share jobs (at most count - 1) on `queue`, takes
// its own share with FTZ/DAZ set, then, when it queued any, completes the queue (a share job still
// pending then finds nothing left), so the batch may live on the caller's stack.
void vyr__run_job_batch(vyr_work_queue_s* queue, vyr_job_batch_s* batch, uint32_t helpers);

// Helpers worth queueing for `work` units split over threads of at least `min_work` units each
// (0: any work is worth one), at most `workers` and one fewer than the entries.
uint32_t vyr__job_batch_helpers(uint64_t work, uint64_t min_work, uint32_t entries, uint32_t workers);

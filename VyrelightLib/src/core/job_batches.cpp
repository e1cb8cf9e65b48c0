// Job batches: one phase's entries claimed one at a time by the calling thread and its helpers.

#include "core/job_batches.h"

// A share: claims and runs entries until the batch has none left. The entries were written before
// the share job was queued, and the queue's publication orders those writes before the claim.
static void vyr__job_batch_share(vyr_work_queue_s* queue, void* data) {
    vyr_job_batch_s* batch = (vyr_job_batch_s*)data;
    for (;;) {
        const uint32_t index = __atomic_fetch_add(&batch->next, 1u, __ATOMIC_RELAXED);
        if (index >= batch->count) return;
        batch->callback(queue, batch->entries + (uint64_t)index * batch->stride);
    }
}

void vyr__run_job_batch(vyr_work_queue_s* queue, vyr_job_batch_s* batch, uint32_t helpers) {
    __atomic_store_n(&batch->next, 0u, __ATOMIC_RELAXED);
    if (batch->count == 0) return;
    if (helpers > batch->count - 1) helpers = batch->count - 1;
    for (uint32_t i = 0; i < helpers; i++) vyr__add_work_queue_entry(queue, batch, vyr__job_batch_share);
    vyr__run_job(queue, vyr_work_queue_entry_s{vyr__job_batch_share, batch});
    if (helpers) vyr__complete_work_queue(queue);
}

uint32_t vyr__job_batch_helpers(uint64_t work, uint64_t min_work, uint32_t entries, uint32_t workers) {
    if (entries < 2 || workers == 0) return 0;
    const uint64_t threads = min_work ? work / min_work : entries;
    uint64_t helpers = threads > 1 ? threads - 1 : 0;
    if (helpers > workers) helpers = workers;
    if (helpers > entries - 1) helpers = entries - 1;
    return (uint32_t)helpers;
}

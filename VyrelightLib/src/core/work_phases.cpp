// Work phases: publishing a phase's jobs in shares, the shares' ranges, and joining.

#include <sched.h>
#include <string.h>
#include <xmmintrin.h>

#include "core/work_phases.h"

// ------------------------------------------------------------------------------------------------
// Shares
// ------------------------------------------------------------------------------------------------

static inline uint64_t vyr__pack_range(uint32_t next, uint32_t end) {
    // The next job sits in the low half and the end in the high half, so one swap moves either
    // bound against a consistent view of both: next 3 and end 8 pack to 0x0000000800000003.
    return (uint64_t)next | ((uint64_t)end << 32);
}

// Takes the first job left in `share` (its owner's side); false when none is left.
static bool vyr__take_front(vyr_phase_share_s* share, uint32_t* index) {
    uint64_t range = __atomic_load_n(&share->range, __ATOMIC_RELAXED);
    for (;;) {
        const uint32_t next = (uint32_t)range, end = (uint32_t)(range >> 32);
        if (next >= end) return false;
        // Owner and helpers swap the same word, so each index goes to one thread. A failed swap,
        // which the weak form also allows without contention, reloads `range` for the next try.
        if (__atomic_compare_exchange_n(&share->range, &range, vyr__pack_range(next + 1, end), true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            *index = next;
            return true;
        }
    }
}

// Takes the last job left in `share` (a helper's side); false when none is left.
static bool vyr__take_back(vyr_phase_share_s* share, uint32_t* index) {
    uint64_t range = __atomic_load_n(&share->range, __ATOMIC_RELAXED);
    for (;;) {
        const uint32_t next = (uint32_t)range, end = (uint32_t)(range >> 32);
        // Tested before `end - 1` is used, so an empty range such as 3 to 3 is never shrunk below
        // its start.
        if (next >= end) return false;
        // Taking from the end keeps helpers away from the owner's side until the share is nearly
        // empty: 3 to 8 yields job 7 and leaves 3 to 7.
        if (__atomic_compare_exchange_n(&share->range, &range, vyr__pack_range(next, end - 1), true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            *index = end - 1;
            return true;
        }
    }
}

// Returning means that no job is left to take, not that all have finished: another thread may
// still be inside its last one, which is why the join also waits for `entered`.
void vyr__work_on_phase(vyr_work_phase_s* phase, uint32_t own) {
    const uint32_t shares = phase->share_count;
    uint32_t index;
    if (own < shares) {
        while (vyr__take_front(&phase->shares[own], &index)) phase->jobs[index].callback(phase->queue, phase->jobs[index].data);
    }
    // One pass is enough, since ranges only shrink after publishing. Starting at the neighbour
    // spreads the helpers: with 4 shares, share 2 visits 3, 0 and 1.
    for (uint32_t k = 1; k < shares; k++) {
        vyr_phase_share_s* other = &phase->shares[(own + k) % shares];
        while (vyr__take_back(other, &index)) phase->jobs[index].callback(phase->queue, phase->jobs[index].data);
    }
}

uint32_t vyr__phase_share_count(uint64_t work, uint64_t min_work, uint32_t jobs, uint32_t workers) {
    if (jobs < 2 || workers == 0) return 1;
    // A zero `min_work` starts from the job count and avoids the division. Work 1000 with
    // `min_work` 300 gives 3 threads, which 8 jobs and 2 workers leave at 3.
    const uint64_t threads = min_work ? work / min_work : jobs;
    uint64_t shares = threads > 1 ? threads : 1;
    // Widened before adding, so the largest worker count cannot wrap to 0.
    if (shares > (uint64_t)workers + 1) shares = (uint64_t)workers + 1;
    if (shares > jobs) shares = jobs;
    if (shares > VYR_MAX_PHASE_SHARES) shares = VYR_MAX_PHASE_SHARES;
    return (uint32_t)shares;
}

uint32_t vyr__ring_region_share(uint64_t row, uint64_t capacity, uint32_t share_count, uint32_t turn) {
    if (share_count <= 1 || capacity == 0) return 0;
    // The remainder is below `capacity`, so the region is below `share_count`. Row 100 in a ring
    // of 64 with 4 shares is slot 36, region 2; a turn of 1 makes it share 3.
    const uint64_t region = (row % capacity) * share_count / capacity;
    return (uint32_t)((region + turn) % share_count);
}

// ------------------------------------------------------------------------------------------------
// Publishing and joining
// ------------------------------------------------------------------------------------------------

static inline uint32_t vyr__phase_workers(void) {
    // Without a context the count is 0, which forces a single share and makes publishing return
    // before it reaches for the context's pool.
    return vyrCurrentContext ? __atomic_load_n(&vyrCurrentContext->worker_count, __ATOMIC_ACQUIRE) : 0u;
}

void vyr__publish_work_phase(vyr_work_phase_s* phase, vyr_work_queue_s* queue, const vyr_phase_job_s* jobs, uint32_t count, uint32_t share_count,
                             vyr_work_queue_entry_s* order) {
    const uint32_t workers = vyr__phase_workers();
    if (share_count > workers + 1) share_count = workers + 1;
    if (share_count > VYR_MAX_PHASE_SHARES) share_count = VYR_MAX_PHASE_SHARES;
    if (share_count == 0 || count < 2) share_count = 1;
    phase->queue = queue;
    phase->jobs = order;
    phase->share_count = share_count;
    phase->posted = 0;
    __atomic_store_n(&phase->entered, 0u, __ATOMIC_RELAXED);
    memset(phase->joined, 0, sizeof(phase->joined));

    // Counting sort by share, stable: each share's jobs keep the order they were added in.
    uint32_t starts[VYR_MAX_PHASE_SHARES + 1] = {};
    // Counted one place up, so the sums below turn counts into start positions: shares 1, 0, 1 of
    // two give 0, 1, 3. The remainder folds shares cut off by the limits above into those left.
    for (uint32_t i = 0; i < count; i++) starts[jobs[i].share % share_count + 1]++;
    for (uint32_t s = 0; s < share_count; s++) starts[s + 1] += starts[s];
    // Stored before the jobs are placed, because placing them advances `starts`.
    for (uint32_t s = 0; s < share_count; s++) __atomic_store_n(&phase->shares[s].range, vyr__pack_range(starts[s], starts[s + 1]), __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < count; i++) order[starts[jobs[i].share % share_count]++] = {jobs[i].callback, jobs[i].data};
    if (share_count == 1) return;

    // Posted under the pool's mutex, which hands the jobs and ranges above to every worker that
    // finds the phase; a full list leaves every job to the publisher.
    vyr_worker_pool_s* pool = &vyrCurrentContext->work_pool;
    vyr__sync_lock(&pool->sync);
    // Workers leave once quit is raised, so nothing is posted to them from then on.
    if (pool->phase_count < VYR_MAX_OPEN_PHASES && !__atomic_load_n(&pool->quit, __ATOMIC_ACQUIRE)) {
        pool->phases[pool->phase_count++] = phase;
        phase->posted = 1;
        __atomic_add_fetch(&pool->phases_posted, 1u, __ATOMIC_RELAXED);
        vyr__sync_broadcast_full(&pool->sync);
    }
    vyr__sync_unlock(&pool->sync);
}

void vyr__join_work_phase(vyr_work_phase_s* phase) {
    const uint32_t saved = _mm_getcsr();
    if ((saved & VYR_MXCSR_FTZ_DAZ) != VYR_MXCSR_FTZ_DAZ) _mm_setcsr(saved | VYR_MXCSR_FTZ_DAZ);
    vyr__work_on_phase(phase, 0);
    _mm_setcsr(saved);
    // Never posted means that no worker could enter, so the call above has already finished every
    // job.
    if (!phase->posted) return;

    // Off the list first, so no worker comes in any more; then the ones inside finish their jobs.
    vyr_worker_pool_s* pool = &vyrCurrentContext->work_pool;
    // Workers raise `entered` under this same mutex, so after the removal the count can only fall.
    vyr__sync_lock(&pool->sync);
    for (uint32_t i = 0; i < pool->phase_count; i++) {
        if (pool->phases[i] != phase) continue;
        pool->phases[i] = pool->phases[--pool->phase_count];
        pool->phases[pool->phase_count] = nullptr;
        break;
    }
    vyr__sync_unlock(&pool->sync);
    phase->posted = 0;
    // The acquire load pairs with each worker's releasing decrement. Short waits spin; longer ones
    // yield the processor to workers that still need it.
    for (uint32_t spins = 0; __atomic_load_n(&phase->entered, __ATOMIC_ACQUIRE) != 0; spins++) {
        if (spins < 4096) _mm_pause();
        else sched_yield();
    }
}

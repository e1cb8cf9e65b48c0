// Worker threads and work queues.
//
// [SECTION] Atomic access and job running
// [SECTION] Queues: adding, claiming, completing, purging
// [SECTION] Workers
// [SECTION] Starting, draining and stopping the pool
// [SECTION] Processor counts and thread helpers
// [SECTION] Synchronisation wrappers
//
// A producer owns its queue: only it writes entries, advances the write index and resets the
// counters. Workers and the producer claim jobs by compare-and-swap on the read index; completion
// is an atomic add. Every counter, index and entry field is reached only through __atomic builtins,
// so a zeroed queue stays a valid empty queue and the record keeps its plain layout.

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Atomic access and job running
// ------------------------------------------------------------------------------------------------

static inline uint32_t vyr__load_acquire(const uint32_t* value) {
    return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}

static inline void vyr__store_release(uint32_t* value, uint32_t v) {
    __atomic_store_n(value, v, __ATOMIC_RELEASE);
}

static inline vyr_worker_pool_s* vyr__current_pool(void) {
    return vyrCurrentContext ? &vyrCurrentContext->work_pool : nullptr;
}

static inline uint32_t vyr__running_workers(void) {
    return vyrCurrentContext ? __atomic_load_n(&vyrCurrentContext->worker_count, __ATOMIC_ACQUIRE) : 0;
}

void vyr__run_job(vyr_work_queue_s* queue, vyr_work_queue_entry_s entry) {
    uint32_t saved = _mm_getcsr();
    if ((saved & VYR_MXCSR_FTZ_DAZ) != VYR_MXCSR_FTZ_DAZ) {
        _mm_setcsr(saved | VYR_MXCSR_FTZ_DAZ);
    }
    entry.callback(queue, entry.data);
    _mm_setcsr(saved);
}

void vyr__set_thread_flush_to_zero(void) {
    _mm_setcsr(_mm_getcsr() | VYR_MXCSR_FTZ_DAZ);
}

// The host's thread-start callback: process-wide, so it may be set before any context exists and
// covers the workers of every context. Stored and read as a pair under a small lock.
static vyr_thread_start_callback vyr__thread_start_callback = nullptr;
static void* vyr__thread_start_user_data = nullptr;
static uint32_t vyr__thread_start_lock = 0;

void vyr_SetThreadStartCallback(vyr_thread_start_callback callback, void* user_data) {
    while (__atomic_exchange_n(&vyr__thread_start_lock, 1u, __ATOMIC_ACQUIRE)) {
    }
    vyr__thread_start_callback = callback;
    vyr__thread_start_user_data = user_data;
    __atomic_store_n(&vyr__thread_start_lock, 0u, __ATOMIC_RELEASE);
}

void vyr__library_thread_started(const char* name) {
    vyr__set_thread_flush_to_zero();
    while (__atomic_exchange_n(&vyr__thread_start_lock, 1u, __ATOMIC_ACQUIRE)) {
    }
    const vyr_thread_start_callback callback = vyr__thread_start_callback;
    void* user_data = vyr__thread_start_user_data;
    __atomic_store_n(&vyr__thread_start_lock, 0u, __ATOMIC_RELEASE);
    if (callback) callback(name, user_data);
}

void vyrEndThread(vyr_work_queue_s* queue, void* data) {
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Queues: adding, claiming, completing, purging
// ------------------------------------------------------------------------------------------------

// Claims the oldest pending job into `entry`. The entry is read before the compare-and-swap: once
// the read index has moved on, the producer may reuse the slot, so reading it afterwards could
// see the next job. A won swap proves the read index never left `read` in between (the indexes
// run freely and do not come back), so the slot still held job `read` when it was copied.
static bool vyr__claim_entry(vyr_work_queue_s* queue, vyr_work_queue_entry_s* entry) {
    uint32_t read = vyr__load_acquire(&queue->next_read_index);
    uint32_t write = vyr__load_acquire(&queue->next_write_index);
    if (read == write) {
        return false;
    }
    vyr_work_queue_entry_s* slot = &queue->entries[read % VYR_WORK_QUEUE_SIZE];
    entry->callback = __atomic_load_n(&slot->callback, __ATOMIC_RELAXED);
    entry->data = __atomic_load_n(&slot->data, __ATOMIC_RELAXED);
    return __atomic_compare_exchange_n(&queue->next_read_index, &read, read + 1, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
}

// The producer's side: claims and runs one job with FTZ/DAZ set; false when nothing was claimed.
static bool vyr__run_next_entry(vyr_work_queue_s* queue) {
    vyr_work_queue_entry_s entry;
    if (!vyr__claim_entry(queue, &entry)) {
        return false;
    }
    vyr__run_job(queue, entry);
    __atomic_add_fetch(&queue->completion_count, 1, __ATOMIC_ACQ_REL);
    return true;
}

void vyr__do_next_work_queue_entry(vyr_work_queue_s* queue) {
    vyr__run_next_entry(queue);
}

void vyr__add_work_queue_entry(vyr_work_queue_s* queue, void* data, vyr_work_queue_callback callback) {
    if (vyr__running_workers() == 0) {
        vyr__run_job(queue, vyr_work_queue_entry_s{callback, data});
        return;
    }
    vyr_worker_pool_s* pool = vyr__current_pool();

    // Only this thread moves the write index. While the ring is full, work instead of waiting.
    uint32_t write = __atomic_load_n(&queue->next_write_index, __ATOMIC_RELAXED);
    while (write - vyr__load_acquire(&queue->next_read_index) >= VYR_WORK_QUEUE_SIZE - 1) {
        if (!vyr__run_next_entry(queue)) {
            _mm_pause();
        }
    }

    vyr_work_queue_entry_s* slot = &queue->entries[write % VYR_WORK_QUEUE_SIZE];
    __atomic_store_n(&slot->callback, callback, __ATOMIC_RELAXED);
    __atomic_store_n(&slot->data, data, __ATOMIC_RELAXED);
    __atomic_add_fetch(&queue->completion_goal, 1, __ATOMIC_ACQ_REL);

    vyr__sync_lock(&pool->sync);
    while (pool->pending_count >= VYR_MAX_PENDING_QUEUES) {
        vyr__sync_wait_empty(&pool->sync);
    }
    pool->pending[pool->pending_count++] = queue;
    vyr__sync_signal_full(&pool->sync);
    vyr__sync_unlock(&pool->sync);

    // Published last: a worker woken before this finds no new job and waits for the next token;
    // the job is then run by a later token or by the producer's own completion loop.
    vyr__store_release(&queue->next_write_index, write + 1);
}

bool vyr__work_queue_done(vyr_work_queue_s* queue) {
    return vyr__load_acquire(&queue->completion_count) == vyr__load_acquire(&queue->completion_goal);
}

void vyr__complete_work_queue(vyr_work_queue_s* queue) {
    while (vyr__load_acquire(&queue->completion_count) != __atomic_load_n(&queue->completion_goal, __ATOMIC_RELAXED)) {
        if (!vyr__run_next_entry(queue)) {
            _mm_pause();
        }
    }
    vyr__store_release(&queue->completion_goal, 0);
    vyr__store_release(&queue->completion_count, 0);
}

void vyr__purge_work_queue(vyr_work_queue_s* queue) {
    if (vyr__running_workers() == 0) {
        return; // no tokens are pushed without workers, and none survive a stop
    }
    vyr_worker_pool_s* pool = vyr__current_pool();

    vyr__sync_lock(&pool->sync);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pool->pending_count; i++) {
        if (pool->pending[i] != queue) {
            pool->pending[kept++] = pool->pending[i];
        }
    }
    bool removed = kept != pool->pending_count;
    for (uint32_t i = kept; i < pool->pending_count; i++) {
        pool->pending[i] = nullptr;
    }
    pool->pending_count = kept;
    if (removed) {
        vyr__sync_broadcast_empty(&pool->sync);
    }
    vyr__sync_unlock(&pool->sync);

    // A worker that popped a token of this queue before the lock above records it in `active`
    // (under the same lock) until it has finished with the queue. No new token can appear, so
    // once no slot names the queue nothing will touch it again.
    for (;;) {
        bool touched = false;
        for (uint32_t i = 0; i < VYR_MAX_WORKER_THREADS; i++) {
            if (__atomic_load_n(&pool->active[i], __ATOMIC_ACQUIRE) == queue) {
                touched = true;
                break;
            }
        }
        if (!touched) {
            return;
        }
        sched_yield();
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Workers
// ------------------------------------------------------------------------------------------------

// An open phase with a share for worker `slot` that the worker has not come into yet, marked as
// entered; null when there is none. The pool's mutex is held.
static vyr_work_phase_s* vyr__enter_phase(vyr_worker_pool_s* pool, uint32_t slot) {
    for (uint32_t i = 0; i < pool->phase_count; i++) {
        vyr_work_phase_s* phase = pool->phases[i];
        if (slot + 1 >= phase->share_count || phase->joined[slot]) continue;
        phase->joined[slot] = 1;
        __atomic_add_fetch(&phase->entered, 1u, __ATOMIC_RELAXED);
        return phase;
    }
    return nullptr;
}

void* vyr__thread_worker(void* pool_pointer) {
    vyr_worker_pool_s* pool = (vyr_worker_pool_s*)pool_pointer;
    vyr__library_thread_started(VYR_WORKER_THREAD_NAME);
    uint32_t slot = __atomic_fetch_add(&pool->next_worker_slot, 1, __ATOMIC_RELAXED);
    if (slot >= VYR_MAX_WORKER_THREADS) {
        return nullptr; // cannot happen: the pool never starts more workers than slots
    }

    bool worked = false;
    for (;;) {
        vyr__sync_lock(&pool->sync);
        vyr_work_phase_s* phase = nullptr;
        for (;;) {
            phase = vyr__enter_phase(pool, slot);
            if (phase || pool->pending_count) break;
            if (__atomic_load_n(&pool->quit, __ATOMIC_ACQUIRE)) {
                vyr__sync_unlock(&pool->sync);
                return nullptr;
            }
            // Fresh from a phase, the next one of the same tick is usually microseconds away:
            // watch for it a little before sleeping, so it needs no wake-up.
            if (worked) {
                worked = false;
                const uint32_t posted = __atomic_load_n(&pool->phases_posted, __ATOMIC_RELAXED);
                vyr__sync_unlock(&pool->sync);
                for (uint32_t spin = 0; spin < VYR_WORKER_SPINS && __atomic_load_n(&pool->phases_posted, __ATOMIC_RELAXED) == posted; spin++) _mm_pause();
                vyr__sync_lock(&pool->sync);
                continue;
            }
            vyr__sync_wait_full(&pool->sync);
        }

        // A phase first: its publisher is waiting for it, and the worker's share is its own.
        // Leaving is the release that hands the phase's results to the publisher's join.
        if (phase) {
            vyr__sync_unlock(&pool->sync);
            vyr__work_on_phase(phase, slot + 1);
            __atomic_sub_fetch(&phase->entered, 1u, __ATOMIC_RELEASE);
            worked = true;
            continue;
        }

        vyr_work_queue_s* queue = pool->pending[--pool->pending_count];
        pool->pending[pool->pending_count] = nullptr;
        __atomic_store_n(&pool->active[slot], queue, __ATOMIC_RELAXED);
        vyr__sync_signal_empty(&pool->sync);
        vyr__sync_unlock(&pool->sync);

        // One token runs at most one job. The bits were set once above, so the callback is called
        // directly.
        vyr_work_queue_entry_s entry;
        if (vyr__claim_entry(queue, &entry)) {
            entry.callback(queue, entry.data);
            __atomic_add_fetch(&queue->completion_count, 1, __ATOMIC_ACQ_REL);
        }
        __atomic_store_n(&pool->active[slot], (vyr_work_queue_s*)nullptr, __ATOMIC_RELEASE);

        if (__atomic_load_n(&pool->quit, __ATOMIC_ACQUIRE)) {
            return nullptr;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Starting, draining and stopping the pool
// ------------------------------------------------------------------------------------------------

bool vyr_InitialiseThreads(vyr_storage_s* context) {
    uint32_t wanted = vyrCurrentContext ? vyrCurrentContext->requested_worker_count : 0;
    if (wanted > VYR_MAX_WORKER_THREADS) {
        wanted = VYR_MAX_WORKER_THREADS;
    }
    uint32_t created = context->worker_count;
    for (uint32_t i = 0; i < wanted && created < VYR_MAX_WORKER_THREADS; i++) {
        pthread_t handle;
        if (pthread_create(&handle, nullptr, vyr__thread_worker, &context->work_pool) == 0) {
            pthread_setname_np(handle, VYR_WORKER_THREAD_NAME); // how a profiler or the system's thread list tells it apart
            context->worker_threads[created++] = handle;
        }
    }
    __atomic_store_n(&context->worker_count, created, __ATOMIC_RELEASE);
    return true;
}

void vyr_ResumeVyrelight(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || !context->threads_stopped) {
        return;
    }
    vyr_worker_pool_s* pool = &context->work_pool;
    pool->pending_count = 0;
    memset(pool->pending, 0, sizeof(pool->pending));
    memset(pool->active, 0, sizeof(pool->active));
    pool->next_worker_slot = 0;
    pool->phase_count = 0;
    memset(pool->phases, 0, sizeof(pool->phases));
    pool->quit = 0;
    vyr__sync_init(&pool->sync);
    context->worker_count = 0;
    memset(context->worker_threads, 0, sizeof(context->worker_threads));
    vyr_InitialiseThreads(context);
    context->threads_stopped = 0;
}

void vyr_DrainAllThreadWork(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) {
        return;
    }
    for (uint32_t i = 0; i < context->stages.data.size; i++) {
        vyr__stage_wait_until_idle(context->stages.data.data[i]);
    }
}

void vyr_SuspendVyrelight(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || context->threads_stopped) {
        return;
    }
    vyr_DrainAllThreadWork();
    for (uint32_t i = 0; i < context->stages.data.size; i++) {
        vyr__stage_stop_update_thread(context->stages.data.data[i]);
    }

    // Quit is raised and every pending token dropped in one step under the lock. Tokens left over
    // from batches their producers finished alone would otherwise be able to fill the stack while
    // the workers, seeing the flag right after their current job, end without taking any more:
    // the wake-up jobs below would then wait for a free slot forever. Dropping a token loses no
    // job, since every producer completes its own queue; sleeping workers are woken to see the flag.
    vyr_worker_pool_s* pool = &context->work_pool;
    vyr__sync_lock(&pool->sync);
    __atomic_store_n(&pool->quit, (uint8_t)1, __ATOMIC_RELEASE);
    memset(pool->pending, 0, sizeof(pool->pending));
    pool->pending_count = 0;
    vyr__sync_broadcast_empty(&pool->sync);
    vyr__sync_broadcast_full(&pool->sync);
    vyr__sync_unlock(&pool->sync);

    // Each wake-up job's token makes one worker still running see the flag and end.
    vyr_work_queue_s wake_queue;
    memset(&wake_queue, 0, sizeof(wake_queue));
    uint32_t workers = context->worker_count;
    for (uint32_t i = 0; i < workers; i++) {
        vyr__add_work_queue_entry(&wake_queue, nullptr, vyrEndThread);
        vyr__complete_work_queue(&wake_queue);
    }

    for (uint32_t i = 0; i < workers; i++) {
        vyr__cleanup_thread(context, i);
    }
    __atomic_store_n(&context->worker_count, 0u, __ATOMIC_RELEASE);
    pool->pending_count = 0;
    memset(pool->pending, 0, sizeof(pool->pending));
    vyr__sync_cleanup(&pool->sync);
    context->threads_stopped = 1;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Processor counts and thread helpers
// ------------------------------------------------------------------------------------------------

uint32_t vyr_HardwareConcurrency(void) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0) {
        return 0;
    }
    return count > 0xFFFFFFFFl ? 0xFFFFFFFFu : (uint32_t)count;
}

uint32_t vyr_HardwareConcurrencySafe(void) {
    uint32_t count = vyr_HardwareConcurrency();
    return count ? count : 1;
}

uint32_t vyr_GetDefaultThreadCount(void) {
    uint32_t count = vyr_HardwareConcurrency();
    return (count > 2 ? count : 2) - 1;
}

uint64_t vyr__current_thread_id(void) {
    return (uint64_t)pthread_self();
}

void vyr__thread_sleep_ms(uint32_t ms) {
    struct timespec remaining;
    remaining.tv_sec = ms / 1000;
    remaining.tv_nsec = (long)(ms % 1000) * 1000000l;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void vyr__join_thread(pthread_t* handle) {
    if (*handle != 0) {
        pthread_join(*handle, nullptr);
        *handle = 0;
    }
}

void vyr__cleanup_thread(vyr_storage_s* context, uint32_t index) {
    if (index < VYR_MAX_WORKER_THREADS) {
        vyr__join_thread(&context->worker_threads[index]);
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Synchronisation wrappers
// ------------------------------------------------------------------------------------------------

void vyr__sync_init(vyr_sync_s* sync) {
    pthread_mutex_init(&sync->mutex, nullptr);
    pthread_cond_init(&sync->slot_freed, nullptr);
    pthread_cond_init(&sync->queue_pushed, nullptr);
}

void vyr__sync_cleanup(vyr_sync_s* sync) {
    pthread_cond_destroy(&sync->queue_pushed);
    pthread_cond_destroy(&sync->slot_freed);
    pthread_mutex_destroy(&sync->mutex);
}

void vyr__sync_lock(vyr_sync_s* sync) {
    pthread_mutex_lock(&sync->mutex);
}

void vyr__sync_unlock(vyr_sync_s* sync) {
    pthread_mutex_unlock(&sync->mutex);
}

void vyr__sync_wait_empty(vyr_sync_s* sync) {
    pthread_cond_wait(&sync->slot_freed, &sync->mutex);
}

void vyr__sync_wait_full(vyr_sync_s* sync) {
    pthread_cond_wait(&sync->queue_pushed, &sync->mutex);
}

void vyr__sync_signal_empty(vyr_sync_s* sync) {
    pthread_cond_signal(&sync->slot_freed);
}

void vyr__sync_signal_full(vyr_sync_s* sync) {
    pthread_cond_signal(&sync->queue_pushed);
}

void vyr__sync_broadcast_empty(vyr_sync_s* sync) {
    pthread_cond_broadcast(&sync->slot_freed);
}

void vyr__sync_broadcast_full(vyr_sync_s* sync) {
    pthread_cond_broadcast(&sync->queue_pushed);
}

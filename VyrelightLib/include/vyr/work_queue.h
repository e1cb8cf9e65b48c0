// Worker threads and work queues. A producer puts jobs into its own 128-slot ring and pushes one
// token per job onto the pool's stack; idle workers pop a token and run at most one job of that
// queue; the producer runs jobs itself while it waits for its queue to finish. Every job runs with
// flush-to-zero and denormals-are-zero set. With no workers, adding a job runs it at once.
//
// A work phase is the other way in: all of a phase's jobs are published at once, already shared
// out between the publishing thread (share 0) and fixed worker slots (share s goes to the worker in
// slot s - 1), with one wake-up of the workers and one join. Each thread runs its own share from
// the front, then takes jobs from the back of the shares still unfinished, so a late or busy
// worker delays nothing. The phase functions are in core/work_phases.h.
//
// Tokens can outlive their jobs (the producer may have run the job itself), so while workers run,
// a queue's memory must not go away before vyr__purge_work_queue: when its owner is freed, and for
// a queue on the stack before its function returns.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <pthread.h>

#include "vyr/config.h"

#define VYR_WORK_QUEUE_SIZE 128     // ring slots; at most 127 jobs pending
#define VYR_MAX_PENDING_QUEUES 64   // tokens on the pool's stack
#define VYR_MAX_WORKER_THREADS 64
#define VYR_MXCSR_FTZ_DAZ 0x8040u
#define VYR_MAX_OPEN_PHASES 64      // phases published at once, over every stage of the context
#define VYR_MAX_PHASE_SHARES (VYR_MAX_WORKER_THREADS + 1) // the publishing thread and every worker
#define VYR_WORKER_SPINS 4096       // pauses a worker watches for the next phase after one before it sleeps

struct vyr_work_queue_s;
typedef void (*vyr_work_queue_callback)(vyr_work_queue_s* queue, void* data);

struct vyr_work_queue_entry_s {
    vyr_work_queue_callback callback;
    void* data;
};

// One producer's ring. A zeroed queue is a valid empty queue. The four counters are only touched
// through atomic operations (acquire/release). The two indexes run freely (wrapping at 2^32) and
// name slot index % 128: the ring is empty when they are equal and full when write - read is 127.
// Free-running indexes keep a claimer that stalled between reading `read` and its compare-and-swap
// from succeeding after the ring went once around (a job run twice, or an empty slot claimed).
struct vyr_work_queue_s {
    uint32_t completion_goal;    // jobs added since the producer last reset
    uint32_t completion_count;   // jobs finished since then
    uint32_t next_read_index;    // next job to claim (slot: % 128)
    uint32_t next_write_index;   // next job to add (slot: % 128)
    vyr_work_queue_entry_s entries[VYR_WORK_QUEUE_SIZE];
};

// A job of a phase being built, with the share it belongs to.
struct vyr_phase_job_s {
    vyr_work_queue_callback callback;
    void* data;
    uint32_t share; // taken modulo the phase's share count
};

// One thread's part of a phase: jobs next .. end - 1 of the phase's list, packed into one word
// (low half next, high half end) so the owner takes jobs from the front and other threads from the
// back, each with one compare-and-swap. Padded to 64 bytes so owners do not share a cache line.
struct vyr_phase_share_s {
    uint64_t range;       // atomic
    uint64_t padding[7];
};

// A published phase. The jobs stay where they are until the publisher has joined the phase.
struct vyr_work_phase_s {
    vyr_work_queue_s* queue;                       // every job's first argument
    vyr_work_queue_entry_s* jobs;                  // the jobs, grouped by share
    uint32_t share_count;                          // 1 + the worker slots taking part
    uint32_t entered;                              // atomic: workers inside the phase
    uint8_t posted;                                // on the pool's list of open phases
    uint8_t joined[VYR_MAX_WORKER_THREADS];        // under the pool's mutex: slot s came in
    vyr_phase_share_s shares[VYR_MAX_PHASE_SHARES];
};

// Mutex and the two conditions of the pool; the synchronisation wrappers work on this record.
struct vyr_sync_s {
    pthread_mutex_t mutex;
    pthread_cond_t slot_freed;    // a token was taken off the stack
    pthread_cond_t queue_pushed;  // a token was pushed
};

struct vyr_worker_pool_s {
    vyr_sync_s sync;
    uint32_t pending_count;                              // tokens on the stack
    uint8_t quit;                                        // read without the lock after a job: atomic access
    vyr_work_queue_s* pending[VYR_MAX_PENDING_QUEUES];   // token stack; the top is popped first
    // The queue whose token each worker popped and may still be touching (null when idle). Set
    // under the mutex when popping, cleared with a release store after the claim/run; lets a queue's
    // owner wait out workers before it frees the queue.
    vyr_work_queue_s* active[VYR_MAX_WORKER_THREADS];
    uint32_t next_worker_slot;                           // atomic: each starting worker takes its `active` index
    uint32_t phase_count;                                // open phases, under the mutex
    uint32_t phases_posted;                              // atomic: phases posted so far (changed under the mutex)
    vyr_work_phase_s* phases[VYR_MAX_OPEN_PHASES];       // published and not yet joined
};

struct vyr_storage_s;

void vyr__add_work_queue_entry(vyr_work_queue_s* queue, void* data, vyr_work_queue_callback callback); // adds (or, with no workers, runs) a job
void vyr__do_next_work_queue_entry(vyr_work_queue_s* queue);    // claims and runs one pending job, if any
bool vyr__work_queue_done(vyr_work_queue_s* queue);              // completion count equals goal
void vyr__complete_work_queue(vyr_work_queue_s* queue);          // runs/waits until done, then resets goal and count to 0
void vyr__purge_work_queue(vyr_work_queue_s* queue);             // drops the queue's tokens and waits out workers touching it; call before its memory goes away
void* vyr__thread_worker(void* pool);                            // body of every worker thread
void vyr__work_on_phase(vyr_work_phase_s* phase, uint32_t share); // runs share `share` from the front, then helps the other shares from their backs
void vyr__run_job(vyr_work_queue_s* queue, vyr_work_queue_entry_s entry); // runs one job with FTZ/DAZ set, restoring MXCSR
void vyr__set_thread_flush_to_zero(void);   // sets FTZ/DAZ for the rest of the calling thread's life (workers, stage update threads)
void vyr__library_thread_started(const char* name); // first thing on every thread the library starts: FTZ/DAZ, then the host's thread-start callback

uint64_t vyr__current_thread_id(void);     // the calling thread's id
void vyr__thread_sleep_ms(uint32_t ms);     // sleeps ms milliseconds (resumes after signals)
void vyr__join_thread(pthread_t* handle);   // joins and zeroes a non-zero handle
void vyr__cleanup_thread(vyr_storage_s* context, uint32_t index); // joins worker `index`

void vyr__sync_init(vyr_sync_s* sync);          // initialises the mutex and both conditions
void vyr__sync_cleanup(vyr_sync_s* sync);       // destroys the mutex and both conditions
void vyr__sync_lock(vyr_sync_s* sync);          // locks the mutex
void vyr__sync_unlock(vyr_sync_s* sync);        // unlocks the mutex
void vyr__sync_wait_empty(vyr_sync_s* sync);    // waits for a freed stack slot (mutex held)
void vyr__sync_wait_full(vyr_sync_s* sync);     // waits for a pushed token (mutex held)
void vyr__sync_signal_empty(vyr_sync_s* sync);  // a stack slot was freed
void vyr__sync_signal_full(vyr_sync_s* sync);   // a token was pushed
void vyr__sync_broadcast_empty(vyr_sync_s* sync); // several stack slots were freed
void vyr__sync_broadcast_full(vyr_sync_s* sync);  // wakes every worker waiting for a token (stopping)

// Advancing a stage: the update calls, the update thread and its handshake, running a run of
// ticks, waiting for the update thread and holding a stage for recording.
//
// Handshake: `busy` is set only by an updating thread under state_mutex and cleared only by the
// update thread under state_mutex, followed by a broadcast of work_done; every waiter tests it
// again after each wake-up. No one holds state_mutex while taking tick_mutex.

#include "stage/stage_update.h"

#include <math.h>

#include "vyrelight.h"

uint32_t vyr__failing_update_thread_creations = 0;

// Ticks run on the calling thread for a single-threaded stage and when the library is configured
// without worker threads.
bool vyr__stage_runs_inline(const vyr_stage_s* stage) {
    if (vyr__stage_flags(stage) & VYR_STAGE_SINGLE_THREADED) return true;
    return !vyrCurrentContext || vyrCurrentContext->requested_worker_count == 0;
}

// Starts the update thread into update_thread; false when it cannot be created.
static bool vyr__start_update_thread(vyr_stage_s* stage) {
    uint32_t failing = __atomic_load_n(&vyr__failing_update_thread_creations, __ATOMIC_ACQUIRE);
    while (failing) {
        if (__atomic_compare_exchange_n(&vyr__failing_update_thread_creations, &failing, failing - 1, false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            return false;
        }
    }
    pthread_t handle;
    if (pthread_create(&handle, nullptr, vyr__update_stage_thread, stage) != 0) return false;
    pthread_setname_np(handle, VYR_STAGE_THREAD_NAME); // how a profiler or the system's thread list tells it apart
    stage->update_thread = handle;
    return true;
}

void vyr__run_stage_ticks(vyr_stage_s* stage, const vyr_update_request_s* request) {
    const vyr_update_request_s run = *request; // the request may be the stage's own, rewritten by the next update
    pthread_mutex_lock(&stage->tick_mutex);
    // A run on an updating thread that a hold overtook before it took tick_mutex is dropped.
    if ((vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING) && vyr__stage_held_by_other_thread(stage)) {
        pthread_mutex_unlock(&stage->tick_mutex);
        return;
    }
    vyr__stage_set_flags(stage, VYR_STAGE_TICKS_RUNNING);
    vyr__stage_updating_on_this_thread = stage;
    for (uint32_t n = run.ticks; n > 0; n--) {
        stage->ticks_remaining = n;
        vyr__update_stage_tick(stage, run.elapsed_ms, n <= run.output_ticks);
    }
    stage->ticks_remaining = 0;
    vyr__stage_clear_flags(stage, VYR_STAGE_TICKS_RUNNING);
    vyr__stage_updating_on_this_thread = nullptr;
    pthread_mutex_unlock(&stage->tick_mutex);
}

void vyr__do_stage_update(vyr_stage_s* stage, double elapsed_ms, uint32_t ticks, uint32_t output_ticks) {
    if (!stage || ticks == 0) return;
    // From inside the stage's own tick the wait below would never end, and tick_mutex is held.
    if (vyr__stage_updating_on_this_thread == stage) return;
    // A step that is not a finite length of time (NaN, infinite, negative) would poison every age.
    if (!(elapsed_ms >= 0.0) || isinf(elapsed_ms)) elapsed_ms = 0.0;

    const vyr_update_request_s request = {stage, elapsed_ms, ticks, output_ticks};
    const double step = elapsed_ms < (double)stage->max_step_ms ? elapsed_ms : (double)stage->max_step_ms;
    const float advance = (float)((double)ticks * step);
    const bool run_inline = vyr__stage_runs_inline(stage);

    pthread_mutex_lock(&stage->state_mutex);
    // A hold can begin while this call waits for the busy flag, so it is tested after the wait.
    while (stage->busy) pthread_cond_wait(&stage->work_done, &stage->state_mutex);
    if (vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING) {
        pthread_mutex_unlock(&stage->state_mutex); // dropped, whichever thread calls
        return;
    }
    stage->update_request = request;

    if (run_inline) {
        pthread_mutex_unlock(&stage->state_mutex);
        // The locations are applied under tick_mutex: a hold taken since the test above waits for
        // them (it takes tick_mutex once before it is won), and one already won drops them with
        // the ticks, as the holder applies its own.
        pthread_mutex_lock(&stage->tick_mutex);
        const bool dropped = (vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING) && vyr__stage_held_by_other_thread(stage);
        if (!dropped) vyr__apply_user_spawn_locations(stage, advance);
        pthread_mutex_unlock(&stage->tick_mutex);
        if (!dropped) vyr__run_stage_ticks(stage, &request);
        return;
    }

    vyr__apply_user_spawn_locations(stage, advance);
    if (stage->thread_created) {
        // A thread told to quit is being joined: it will not run this request, and a new one
        // cannot be started until the stop has finished, so the ticks run here.
        if (!stage->thread_quit) {
            stage->busy = 1;
            pthread_cond_signal(&stage->work_start);
            pthread_mutex_unlock(&stage->state_mutex);
            return;
        }
    } else {
        stage->thread_quit = 0;
        if (vyr__start_update_thread(stage)) {
            stage->thread_created = 1;
            stage->busy = 1;
            pthread_cond_signal(&stage->work_start);
            pthread_mutex_unlock(&stage->state_mutex);
            return;
        }
    }
    // No thread to hand the run to: it runs here, and the next update tries to create one again.
    pthread_mutex_unlock(&stage->state_mutex);
    vyr__run_stage_ticks(stage, &request);
}

void vyr_UpdateStage(vyr_stage_s* stage, double elapsed_ms) {
    vyr__do_stage_update(stage, elapsed_ms, 1, 1);
}

void vyr_UpdateStageSubSteps(vyr_stage_s* stage, double elapsed_ms, uint32_t ticks) {
    vyr__do_stage_update(stage, elapsed_ms, ticks, 2);
}

void vyr_UpdateStageSubStep(vyr_stage_s* stage, double elapsed_ms, bool output) {
    vyr__do_stage_update(stage, elapsed_ms, 1, output ? 1 : 0);
}

bool vyr__stage_wait_for_work(vyr_stage_s* stage) {
    // Called from inside the stage's own tick (a host callback) it would wait for itself.
    if (!stage || vyr__stage_updating_on_this_thread == stage) return false;
    pthread_mutex_lock(&stage->state_mutex);
    while (stage->busy) pthread_cond_wait(&stage->work_done, &stage->state_mutex);
    pthread_mutex_unlock(&stage->state_mutex);
    // Ticks another thread runs itself (inline) end before the hold is taken as won.
    pthread_mutex_lock(&stage->tick_mutex);
    pthread_mutex_unlock(&stage->tick_mutex);
    return true;
}

void vyr_CompleteStageWork(vyr_stage_s* stage) {
    vyr__stage_wait_for_work(stage);
}

void* vyr__update_stage_thread(void* argument) {
    vyr_stage_s* stage = (vyr_stage_s*)argument;
    vyr__library_thread_started(VYR_STAGE_THREAD_NAME);
    pthread_mutex_lock(&stage->state_mutex);
    for (;;) {
        if (stage->thread_quit) break;
        if (stage->busy) {
            const vyr_update_request_s request = stage->update_request;
            pthread_mutex_unlock(&stage->state_mutex);
            vyr__run_stage_ticks(stage, &request);
            pthread_mutex_lock(&stage->state_mutex);
            stage->busy = 0;
            pthread_cond_broadcast(&stage->work_done);
            continue;
        }
        pthread_cond_wait(&stage->work_start, &stage->state_mutex);
    }
    pthread_mutex_unlock(&stage->state_mutex);
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Holding for recording
// ------------------------------------------------------------------------------------------------

bool vyr__hold_stage_for_recording(vyr_stage_s* stage) {
    if (!stage || vyr__stage_updating_on_this_thread == stage) return false;
    const uint64_t self = vyr__current_thread_id();
    pthread_mutex_lock(&stage->state_mutex);
    // One holder at a time: a second recording waits for the first, as clearing does.
    vyr__stage_wait_out_hold_locked(stage, self);
    stage->holder_thread = self;
    vyr__stage_set_flags(stage, VYR_STAGE_HELD_FOR_RECORDING);
    while (stage->busy) pthread_cond_wait(&stage->work_done, &stage->state_mutex);
    pthread_mutex_unlock(&stage->state_mutex);
    // Ticks another thread runs itself (inline) end before the hold is taken as won.
    pthread_mutex_lock(&stage->tick_mutex);
    pthread_mutex_unlock(&stage->tick_mutex);
    return true;
}

void vyr__release_stage_hold(vyr_stage_s* stage) {
    if (!stage) return;
    const uint64_t self = vyr__current_thread_id();
    pthread_mutex_lock(&stage->state_mutex);
    if ((vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING) && stage->holder_thread == self) {
        vyr__stage_clear_flags(stage, VYR_STAGE_HELD_FOR_RECORDING);
        stage->holder_thread = 0;
    }
    pthread_mutex_unlock(&stage->state_mutex);
}

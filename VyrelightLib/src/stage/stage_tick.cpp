// One tick of a stage: order the active effects, step each effect (its emitters decide what they
// spawn), run the spawn, ribbon, control, age and depth-sort jobs phase after phase, keep the
// depth-ordered lists of ordered effects, and on output ticks leave the instance buffer the host
// draws. A queued warm-up runs first, inside the same tick.
//
// The spawn, ribbon-emitter, control and age phases are work phases (core/work_phases.h): each is
// built whole, published to the workers at once and joined once. Control blocks are given to the
// thread owning their place in the bank's memory, so while a bank keeps its capacity each thread
// streams the rows it moved the tick before, wherever the ring start has got to; a thread done
// with its own blocks takes what is left of the others'.
//
// [SECTION] Helpers
// [SECTION] Phases
// [SECTION] Ordering the active list
// [SECTION] Steps of the tick
// [SECTION] Job phases
// [SECTION] Warm-up
// [SECTION] The tick
//
// Values the non-waiting queries read (instance count, particle count, seconds step, list sizes,
// active list) are written with atomic stores, as the flag word is changed with atomic operations.
// vyr__stage_tick_hook lets a test stand in for the effects of a tick; it runs once the step sizes
// are set.

#include <float.h>
#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "core/work_phases.h"
#include "gpu/gpu_particles.h"
#include "ribbons/ribbon_simulation.h"
#include "simulation/depth_ordering.h"
#include "simulation/particle_ageing.h"
#include "simulation/particle_control.h"
#include "spawn/spawn_step.h"
#include "stage/stage_tick.h"
#include "stage/stage_update.h"

void (*vyr__stage_tick_hook)(vyr_stage_s* stage, double elapsed_ms, bool output) = nullptr;

// ------------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ------------------------------------------------------------------------------------------------

static const uint32_t kOrderedEffect = VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_DRAW_ORDER_BY_AGE;
static const uint32_t kCaptureFlags = VYR_STAGE_HELD_FOR_RECORDING | VYR_STAGE_CAPTURE_ON;

uint64_t vyr__control_particles_per_thread = 8192;
uint64_t vyr__age_particles_per_thread = 32768;
uint32_t vyr__spawn_particles_per_job = 512;

// Workers running now (0 when stopped or without a context).
static inline uint32_t vyr__worker_count(void) {
    return vyrCurrentContext ? __atomic_load_n(&vyrCurrentContext->worker_count, __ATOMIC_ACQUIRE) : 0u;
}

static inline void vyr__store_count(uint32_t* count, uint32_t value) {
    __atomic_store_n(count, value, __ATOMIC_RELAXED);
}

template <typename T>
static inline void vyr__empty(vyr_vector_t<T>* vector) {
    vyr__store_count(&vector->size, 0);
}

// Completing the queue: the tick thread runs pending jobs itself until every job added since the
// last completion has finished, then both counters start again from 0.
static inline void vyr__complete_stage_queue(vyr_stage_s* stage) {
    vyr__complete_work_queue(&stage->work_queue);
}

// The step sizes of a tick (or of a warm-up round): milliseconds per step, also in four lanes,
// and seconds, also in four lanes.
static void vyr__store_step_sizes(vyr_stage_s* stage, double step_ms, double step_s) {
    stage->frame_delta_ms = step_ms;
    __atomic_store(&stage->frame_delta_s, &step_s, __ATOMIC_RELAXED);
    for (uint32_t lane = 0; lane < 4; lane++) {
        stage->frame_delta_ms4[lane] = (float)step_ms;
        stage->frame_delta_s4[lane] = (float)step_s;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Phases
// ------------------------------------------------------------------------------------------------

// A phase is built in the stage's phase_jobs, then published and joined; the vectors keep their
// room from tick to tick, so a steady tick allocates nothing for them.
static inline void vyr__begin_phase(vyr_stage_s* stage) {
    stage->phase_jobs.clear();
}

static inline void vyr__add_phase_job(vyr_stage_s* stage, vyr_work_queue_callback callback, void* data, uint32_t share) {
    stage->phase_jobs.push_back(vyr_phase_job_s{callback, data, share});
}

// Publishes the jobs built in `shares` shares (1: the tick thread runs them all, in order).
static void vyr__publish_phase(vyr_stage_s* stage, uint32_t shares) {
    const uint32_t count = stage->phase_jobs.size;
    if (count > stage->phase_order.capacity) stage->phase_order.reserve(count);
    vyr__publish_work_phase(&stage->phase, &stage->work_queue, stage->phase_jobs.data, count, shares, stage->phase_order.data);
}

// The tick thread runs its share and what is left, then waits for the workers inside the phase.
static inline void vyr__join_phase(vyr_stage_s* stage) {
    vyr__join_work_phase(&stage->phase);
}

// The share of a particle emitter's job over rows around `offset` (from its bank's ring start):
// the region of the bank's memory holding that row, turned by the emitter's index so the small
// banks of many emitters spread over the threads.
static uint32_t vyr__bank_row_share(const vyr_stage_s* stage, uint32_t emitter, uint64_t offset, uint32_t shares) {
    if (shares <= 1 || emitter >= stage->particle_emitter_states.size) return 0;
    const uint32_t b = stage->particle_emitter_states.data[emitter].particle_bank;
    if (b >= stage->particle_banks.size) return emitter % shares;
    const vyr_soa_buffer_s* bank = &stage->particle_banks.data[b];
    return vyr__ring_region_share((uint64_t)bank->start_index + offset, bank->capacity, shares, emitter);
}

// A control block belongs to the thread owning its middle row.
static uint32_t vyr__control_block_share(const vyr_stage_s* stage, const vyr_control_work_entry_s* entry, uint32_t shares) {
    const uint64_t middle = ((uint64_t)entry->block_start + entry->block_end_aligned) / 2;
    return vyr__bank_row_share(stage, entry->emitter_index, middle, shares);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Ordering the active list
// ------------------------------------------------------------------------------------------------

void vyr__order_active_effects(vyr_stage_s* stage) {
    const uint32_t flags = vyr__stage_flags(stage);
    if (!(flags & (VYR_STAGE_SORT_KEYS_IN_USE | VYR_STAGE_ORDER_EFFECTS))) return;
    vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[stage->active_list & 1u];
    if (flags & VYR_STAGE_SORT_KEYS_IN_USE) {
        for (vyr_effect_index_s& row : *list) {
            if (row.slot < stage->effect_states.size) row.sort_key = stage->effect_states.data[row.slot].sort_key;
        }
    }
    if (list->size < 2) return;

    // Insertion sort: stable, and cheap for a list that is nearly in order from the last tick.
    const bool by_depth = (flags & VYR_STAGE_ORDER_EFFECTS) != 0;
    for (uint32_t i = 1; i < list->size; i++) {
        const vyr_effect_index_s row = list->data[i];
        uint32_t j = i;
        while (j > 0) {
            const vyr_effect_index_s& before = list->data[j - 1];
            const bool goes_first = row.sort_key < before.sort_key || (by_depth && row.sort_key == before.sort_key && row.depth > before.depth);
            if (!goes_first) break;
            list->data[j] = before;
            j--;
        }
        list->data[j] = row;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Steps of the tick
// ------------------------------------------------------------------------------------------------

// A taken GPU frame is emptied for the next one.
static void vyr__reset_gpu_frame(vyr_stage_s* stage) {
    if (!(vyr__stage_flags(stage) & VYR_STAGE_GPU_FRAME_TAKEN)) return;
    vyr__stage_clear_flags(stage, VYR_STAGE_GPU_FRAME_TAKEN);
    vyr__empty_gpu_frame(stage);
}

// On an output tick a kept previous buffer takes the last output: the two buffers swap counts,
// capacities and memory (their row size and alignment are the same) and the capture set flips.
// Every tick then starts with an empty current buffer.
static void vyr__turn_instance_buffers(vyr_stage_s* stage, bool output) {
    if (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) {
        if (output) {
            stage->buffer_parity ^= 1u;
            vyr_buffer_t* current = &stage->instances[0];
            vyr_buffer_t* previous = &stage->instances[1];
            const uint32_t current_count = current->count;
            vyr__store_count(&current->count, previous->count);
            vyr__store_count(&previous->count, current_count);
            void* data = current->data;
            current->data = previous->data;
            previous->data = data;
            const uint32_t capacity = current->capacity;
            current->capacity = previous->capacity;
            previous->capacity = capacity;
        }
    } else {
        stage->buffer_parity = 0;
    }
    vyr__stage_clear_flags(stage, VYR_STAGE_RIBBONS_TO_DRAW);
    memset(stage->layer_counts, 0, sizeof(stage->layer_counts));
    vyr__store_count(&stage->instances[0].count, 0);
}

// The ribbon sizes of the tick start from 0 and every bucket's draw bounds from empty; so does the
// flag the age jobs set when they widen some bounds (warm-up rounds set it too).
static void vyr__reset_ribbon_counters(vyr_stage_s* stage) {
    vyr__stage_clear_flags(stage, VYR_STAGE_RIBBONS_TO_DRAW);
    stage->segment_bytes = 0;
    stage->ribbon_bytes = 0;
    stage->ribbon_emitter_bytes = 0;
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        bucket.counters[VYR_BUCKET_HIGHEST_RIBBON] = 0;
        bucket.counters[VYR_BUCKET_LOWEST_RIBBON] = 0xFFFFFFFFu;
        bucket.counters[VYR_BUCKET_HIGHEST_SEGMENT] = 0;
        bucket.counters[VYR_BUCKET_LOWEST_SEGMENT] = 0xFFFFFFFFu;
    }
}

// The tick's step: milliseconds clamped to max_step_ms, seconds from the unclamped time.
static void vyr__set_step_sizes(vyr_stage_s* stage, double elapsed_ms) {
    const double step_ms = elapsed_ms < (double)stage->max_step_ms ? elapsed_ms : (double)stage->max_step_ms;
    vyr__store_step_sizes(stage, step_ms, elapsed_ms / 1000.0);
}

// Every layer's first instance: 0 each when every layer goes to its own capture buffer, else the
// running sums of the rows the spawn steps reserved per layer.
static void vyr__set_layer_starts(vyr_stage_s* stage) {
    const bool capturing = (vyr__stage_flags(stage) & kCaptureFlags) == kCaptureFlags;
    uint32_t start = 0;
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        stage->layer_starts[layer] = capturing ? 0u : start;
        start += stage->layer_counts[layer];
    }
}

// The spawn phase: the entries the spawn steps parked, the plain ones first and then those parked
// for their order (ordered effects, other-emitter sources, user spawn locations), as one phase of
// one share per job up to a share per thread, job k in share k; the small ones among the latter
// run on the tick thread while the workers have the phase, or after it when the tick thread is
// alone (the larger ones first, as they always ran). The phase is joined before anything reads
// the rows.
static void vyr__run_parked_spawn_jobs(vyr_stage_s* stage) {
    const vyr_vector_t<vyr_spawn_work_entry_s*>& parked = stage->queued_spawn_entries;
    vyr__begin_phase(stage);
    for (uint32_t pass = 0; pass < 2; pass++) {
        for (uint32_t i = 0; i < parked.size; i++) {
            vyr_spawn_work_entry_s* entry = parked.data[i];
            if (vyr__spawn_entry_keeps_order(entry) != (pass == 1) || vyr__spawn_job_stays_inline(entry)) continue;
            vyr__add_phase_job(stage, vyr__do_spawn_work, entry, stage->phase_jobs.size);
        }
    }
    vyr__publish_phase(stage, vyr__phase_share_count(0, 0, stage->phase_jobs.size, vyr__worker_count()));
    const bool alone = stage->phase.share_count == 1;
    if (alone) vyr__join_phase(stage);
    for (uint32_t i = 0; i < parked.size; i++) {
        vyr_spawn_work_entry_s* entry = parked.data[i];
        if (vyr__spawn_job_stays_inline(entry)) vyr__run_job(&stage->work_queue, vyr_work_queue_entry_s{vyr__do_spawn_work, entry});
    }
    if (!alone) vyr__join_phase(stage);
    stage->queued_spawn_entries.clear();
}

// Each effect's box is the union of the boxes its particle emitters' control jobs wrote.
static void vyr__update_bounding_boxes(vyr_stage_s* stage) {
    const uint32_t current = stage->active_list & 1u;
    for (const vyr_effect_index_s& row : stage->active_effects[current]) {
        if (row.slot >= stage->effect_states.size) continue;
        vyr_effect_state_s* effect = &stage->effect_states.data[row.slot];
        vyr_vec3_t low = {FLT_MAX, FLT_MAX, FLT_MAX};
        vyr_vec3_t high = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (uint32_t e : effect->emitters[current]) {
            if (e >= stage->particle_emitter_states.size) continue;
            const vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[e];
            low = {fminf(low.x, emitter->bounds_min.x), fminf(low.y, emitter->bounds_min.y), fminf(low.z, emitter->bounds_min.z)};
            high = {fmaxf(high.x, emitter->bounds_max.x), fmaxf(high.y, emitter->bounds_max.y), fmaxf(high.z, emitter->bounds_max.z)};
        }
        effect->bounds_min = low;
        effect->bounds_max = high;
    }
}

// The ribbon sizes the batches need: segments and ribbon rows of each bucket's live range (the
// range a batch copies, so a bucket whose ribbons all died this tick needs nothing), and one row
// per ribbon emitter.
static void vyr__add_up_ribbon_sizes(vyr_stage_s* stage) {
    uint32_t ribbons = 0;
    for (const vyr_control_ribbon_work_entry_s& entry : stage->control_ribbon_work_entries) ribbons += entry.live_ribbons;
    vyr__store_count(&stage->ribbon_count, ribbons);
    for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        vyr_ribbon_bucket_range_s range;
        if (!vyr__ribbon_bucket_live_range(&bucket, &range)) continue;
        stage->segment_bytes += range.segment_count * 16u; // 16-byte segment rows
        stage->ribbon_bytes += range.slot_count * 48u;     // 48-byte ribbon rows
    }
    stage->ribbon_emitter_bytes += stage->ribbon_emitter_rows.size * (uint32_t)sizeof(vyr_ribbon_emitter_row_s);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Job phases
// ------------------------------------------------------------------------------------------------

// One control-ribbon entry per bucket whose emitters were updated this tick, appended to the
// stage's entries (their room reserved first, so none moves under a running job); the number
// appended.
static uint32_t vyr__add_ribbon_bucket_entries(vyr_stage_s* stage) {
    vyr_vector_t<vyr_control_ribbon_work_entry_s>* entries = &stage->control_ribbon_work_entries;
    const uint64_t needed = (uint64_t)entries->size + stage->ribbon_buckets.data.size;
    if (needed > entries->capacity) entries->reserve((uint32_t)needed);
    const uint32_t first = entries->size;
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        if (bucket.updated_emitters.size == 0) continue;
        entries->data[entries->size++] = {0u, stage, &bucket, 0u};
    }
    return entries->size - first;
}

// The last `count` control-ribbon entries join the phase being built, bucket k in share k.
static void vyr__add_ribbon_bucket_jobs(vyr_stage_s* stage, vyr_work_queue_callback job, uint32_t count) {
    vyr_vector_t<vyr_control_ribbon_work_entry_s>* entries = &stage->control_ribbon_work_entries;
    for (uint32_t k = entries->size - count; k < entries->size; k++) vyr__add_phase_job(stage, job, &entries->data[k], k);
}

// Step 16: the control jobs, as a phase of their own or (with `ribbons`) with the ribbon control
// jobs of step 17. A spawn-location source's list takes its bank's size and ring start, then every
// block of every controlled bank gets an entry. The entries of the whole phase are in place before
// it is published, so none moves under a running job. There is a share for every
// vyr__control_particles_per_thread particles, up to one per thread, and one per ribbon job as
// well; each block goes to the share owning its rows. Warm-up rounds write into the current
// buffer whatever the capture flags say (`capture_targets` false).
static void vyr__run_control_phase(vyr_stage_s* stage, bool capture_targets, bool ribbons) {
    vyr__reserve_control_blocks(stage);
    vyr_vector_t<vyr_control_work_entry_s>* entries = &stage->control_work_entries;
    const uint32_t first = entries->size;
    uint64_t particles = 0;
    for (uint32_t i = 0; i < stage->control_emitters.size; i++) {
        // Plain trimming emitters are aged by their own control blocks (see vyr__finish_control_ages).
        const uint32_t e = stage->control_emitters.data[i];
        const uint32_t from = entries->size;
        vyr__append_control_entries(stage, e);
        const bool ages = from < entries->size && vyr__ages_with_control(stage, e, entries->data[from].shared_properties);
        for (uint32_t k = from; k < entries->size; k++) entries->data[k].ages = ages;
    }
    for (uint32_t k = first; k < entries->size; k++) {
        vyr_control_work_entry_s* entry = &entries->data[k];
        if (!capture_targets) entry->instance_target = &stage->instances[0];
        particles += entry->block_end - entry->block_start;
    }
    const uint32_t workers = vyr__worker_count();
    const uint32_t blocks = entries->size - first;
    const uint32_t ribbon_jobs = ribbons ? vyr__add_ribbon_bucket_entries(stage) : 0u;
    uint32_t shares = vyr__phase_share_count(particles, vyr__control_particles_per_thread, blocks, workers);
    if (ribbon_jobs) shares = vyr__phase_share_count(shares + ribbon_jobs, 1, blocks + ribbon_jobs, workers);
    vyr__begin_phase(stage);
    for (uint32_t k = first; k < entries->size; k++) {
        vyr__add_phase_job(stage, vyr__control_particles, &entries->data[k], vyr__control_block_share(stage, &entries->data[k], shares));
    }
    vyr__add_ribbon_bucket_jobs(stage, vyr__control_ribbons, ribbon_jobs);
    vyr__publish_phase(stage, shares);
    vyr__join_phase(stage);
}

// Step 18, for the emitters their control blocks aged: each one's blocks, in order, give its front
// and the trim. Runs on the tick thread once the control phase is complete.
static void vyr__finish_control_ages(vyr_stage_s* stage) {
    const vyr_vector_t<vyr_control_work_entry_s>& blocks = stage->control_work_entries;
    for (uint32_t k = 0; k < blocks.size;) {
        uint32_t end = k + 1;
        while (end < blocks.size && blocks.data[end].emitter_index == blocks.data[k].emitter_index) end++;
        if (blocks.data[k].ages) vyr__finish_control_ageing(stage, blocks.data + k, end - k);
        k = end;
    }
}

// Step 18: one age job per controlled particle emitter that its control blocks did not age, empty
// banks too, and (with `ribbons`) the ribbon age jobs, as one phase: a share for every
// vyr__age_particles_per_thread particles (one per ribbon job as well), each emitter's job in the
// share its index names. While the phase runs, the tick thread trims the emitters their control
// blocks aged (they are in no job of the phase). The entries are reserved first, so the ageing
// never has to wait for running jobs to make room.
static void vyr__run_age_phase(vyr_stage_s* stage, bool ribbons) {
    const uint64_t needed = (uint64_t)stage->age_work_entries.size + stage->control_emitters.size;
    if (needed > stage->age_work_entries.capacity) stage->age_work_entries.reserve((uint32_t)needed);
    vyr_vector_t<vyr_age_work_entry_s>* entries = &stage->age_work_entries;
    const uint32_t first = entries->size;
    uint64_t particles = 0;
    // The control entries are still those of this phase, emitter by emitter in the same order.
    const vyr_vector_t<vyr_control_work_entry_s>& blocks = stage->control_work_entries;
    uint32_t block = 0;
    for (uint32_t i = 0; i < stage->control_emitters.size; i++) {
        const uint32_t e = stage->control_emitters.data[i];
        bool aged = false;
        for (; block < blocks.size && blocks.data[block].emitter_index == e; block++) aged = blocks.data[block].ages;
        if (aged) continue;
        if (const vyr_age_work_entry_s* entry = vyr__append_age_entry(stage, e)) particles += (uint64_t)(entry->last_row + 1);
    }
    const uint32_t workers = vyr__stage_runs_inline(stage) ? 0u : vyr__worker_count();
    const uint32_t ages = entries->size - first;
    const uint32_t ribbon_jobs = ribbons ? vyr__add_ribbon_bucket_entries(stage) : 0u;
    uint32_t shares = vyr__phase_share_count(particles, vyr__age_particles_per_thread, ages, workers);
    if (ribbon_jobs) shares = vyr__phase_share_count(shares + ribbon_jobs, 1, ages + ribbon_jobs, workers);
    vyr__begin_phase(stage);
    for (uint32_t k = first; k < entries->size; k++) vyr__add_phase_job(stage, vyr__control_particle_age, &entries->data[k], entries->data[k].emitter_index);
    vyr__add_ribbon_bucket_jobs(stage, vyr__control_ribbons_ages, ribbon_jobs);
    vyr__publish_phase(stage, shares);
    vyr__finish_control_ages(stage);
    vyr__join_phase(stage);
}

// The warm-up's ribbon age jobs, as a phase of one share per job up to a share per thread.
static void vyr__run_ribbon_age_phase(vyr_stage_s* stage) {
    const uint32_t count = vyr__add_ribbon_bucket_entries(stage);
    vyr__begin_phase(stage);
    vyr__add_ribbon_bucket_jobs(stage, vyr__control_ribbons_ages, count);
    vyr__publish_phase(stage, vyr__phase_share_count(0, 0, count, vyr__worker_count()));
    vyr__join_phase(stage);
}

// Step 22: depth sorting of the effects of the next list: sort jobs per layer for guaranteed draw
// order, bubble passes on the tick thread otherwise. The tick completes the queue later.
static void vyr__sort_depth_lists(vyr_stage_s* stage, uint32_t next_list) {
    vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[next_list];
    vyr__begin_depth_sort(stage, list->size);
    for (const vyr_effect_index_s& row : *list) {
        if (row.slot < stage->effect_states.size) vyr__sort_effect_depth_lists(stage, &stage->effect_states.data[row.slot]);
    }
}

// Step 13: one emitter job per bucket with live emitters, each entry with a copy of the ribbon
// generator, as a phase of one share per job up to a share per thread. The jobs carry the
// surviving emitters into the bucket's list of the next index (the warm-up keeps its lists). What
// depends on the order the jobs ran in is settled once the phase is joined.
static void vyr__run_ribbon_emitter_jobs(vyr_stage_s* stage) {
    const uint32_t current = stage->active_list & 1u;
    vyr_vector_t<vyr_ribbon_work_entry_s>* entries = &stage->ribbon_work_entries;
    const uint64_t needed = (uint64_t)entries->size + stage->ribbon_buckets.data.size;
    if (needed > entries->capacity) entries->reserve((uint32_t)needed);
    vyr__begin_phase(stage);
    for (vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        bucket.updated_emitters.clear();
        bucket.emitter_lists[current ^ 1u].clear();
        if (bucket.emitter_lists[current].size == 0) continue;
        vyr_ribbon_work_entry_s* entry = &entries->data[entries->size++];
        memset((void*)entry, 0, sizeof(*entry));
        entry->random = stage->random_ribbons;
        entry->stage = stage;
        entry->bucket = &bucket;
        vyr__add_phase_job(stage, vyr__update_ribbon_bucket_emitters, entry, stage->phase_jobs.size);
    }
    vyr__publish_phase(stage, vyr__phase_share_count(0, 0, stage->phase_jobs.size, vyr__worker_count()));
    vyr__join_phase(stage);
    vyr__finish_ribbon_emitter_jobs(stage);
}

// The warm-up keeps the active list, so the ribbons the age jobs kept in each updated emitter's other
// list become its current list again.
static void vyr__keep_warmed_ribbons(vyr_stage_s* stage) {
    const uint32_t current = stage->active_list & 1u;
    for (const vyr_ribbon_bucket_s& bucket : stage->ribbon_buckets.data) {
        for (uint32_t e : bucket.updated_emitters) {
            if (e >= stage->ribbon_emitter_states.size) continue;
            vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[e];
            vyr_vector_t<uint32_t>* to = &state->ribbon_lists[current];
            const vyr_vector_t<uint32_t>* from = &state->ribbon_lists[current ^ 1u];
            to->clear();
            if (from->size) {
                to->reserve(from->size);
                memcpy(to->data, from->data, (size_t)from->size * sizeof(uint32_t));
                to->size = from->size;
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Warm-up
// ------------------------------------------------------------------------------------------------

// The effects queued for warm-up are stepped together, round after round, without output, until
// each has reached its target running time. A step below 1 ms is taken as 1 ms and one tick warms
// up by at most VYR_WARMUP_MAX_MS, so a tick always ends.
static void vyr__warm_up(vyr_stage_s* stage) {
    vyr__stage_set_flags(stage, VYR_STAGE_NO_OUTPUT | VYR_STAGE_WARMING_UP);
    double step = stage->warmup_step_ms;
    if (!(step >= VYR_WARMUP_MIN_STEP_MS)) step = VYR_WARMUP_MIN_STEP_MS;
    else if (isinf(step)) step = (double)stage->max_step_ms;
    double step_ms = step < (double)stage->max_step_ms ? step : (double)stage->max_step_ms;
    if (!(step_ms >= VYR_WARMUP_MIN_STEP_MS)) step_ms = VYR_WARMUP_MIN_STEP_MS;
    vyr__store_step_sizes(stage, step_ms, step / 1000.0);

    const uint32_t current = stage->active_list & 1u;
    uint32_t in = 0;
    double warmed_ms = 0.0;
    for (;;) {
        vyr_vector_t<vyr_warmup_entry_s>* list_in = &stage->warmup_lists[in];
        vyr_vector_t<vyr_warmup_entry_s>* list_out = &stage->warmup_lists[in ^ 1u];
        list_out->clear();
        vyr__empty(&stage->control_emitters);
        stage->spawn_work_entries.clear();
        vyr__store_count(&stage->instances[0].count, 0);

        // Spawn steps.
        warmed_ms += step_ms;
        const bool out_of_time = warmed_ms >= VYR_WARMUP_MAX_MS;
        for (uint32_t i = 0; i < list_in->size; i++) {
            const vyr_warmup_entry_s pair = list_in->data[i];
            if (pair.effect_slot >= stage->effect_states.size) continue;
            vyr__effect_set_flags(&stage->effect_states.data[pair.effect_slot], VYR_EFFECT_WARMING);
            vyr__simulate_effect_spawn(stage, {pair.effect_slot, 0.0f, 0u}, current);
            vyr_effect_state_s* effect = &stage->effect_states.data[pair.effect_slot];
            if (!out_of_time && (double)pair.target_ms > effect->running_time) list_out->push_back(pair);
            else vyr__effect_clear_flags(effect, VYR_EFFECT_WARMUP_QUEUED);
        }

        // Spawn jobs.
        vyr__set_layer_starts(stage);
        vyr__run_parked_spawn_jobs(stage);
        stage->user_spawn_runs.clear();
        vyr_AdvanceRandom(&stage->random_ribbons);

        // Control jobs, always into the current buffer, which the control jobs leave empty here.
        vyr__run_control_phase(stage, false, false);

        // Ages of the particle emitters.
        vyr__run_age_phase(stage, false);
        stage->control_work_entries.clear();
        stage->age_work_entries.clear();

        // Depth lists of ordered effects. The spawn step lists no particle of an emitter with a GPU
        // group, so the compaction drops none of theirs when an effect finishes warming.
        for (uint32_t i = 0; i < list_in->size; i++) {
            const uint32_t slot = list_in->data[i].effect_slot;
            if (slot >= stage->effect_states.size) continue;
            vyr_effect_state_s* effect = &stage->effect_states.data[slot];
            if (effect->effect_flags & kOrderedEffect) vyr__compact_depth_lists(stage, effect);
        }

        // Ribbons (the warm-up keeps the active list, so the emitter jobs work within it).
        vyr__run_ribbon_emitter_jobs(stage);
        vyr_AdvanceRandom(&stage->random_ribbons);
        stage->ribbon_work_entries.clear();
        vyr__run_ribbon_age_phase(stage);
        vyr__keep_warmed_ribbons(stage);
        stage->control_ribbon_work_entries.clear();

        for (uint32_t i = 0; i < list_in->size; i++) {
            const uint32_t slot = list_in->data[i].effect_slot;
            if (slot < stage->effect_states.size) vyr__effect_clear_flags(&stage->effect_states.data[slot], VYR_EFFECT_WARMING);
        }

        if (list_out->size == 0) break;
        in ^= 1u;
    }

    stage->warmup_lists[0].clear();
    stage->warmup_lists[1].clear();
    vyr__stage_clear_flags(stage, VYR_STAGE_NO_OUTPUT | VYR_STAGE_WARMING_UP);
    vyr__empty(&stage->control_emitters);
    stage->spawn_work_entries.clear();
    vyr__reset_ribbon_counters(stage);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The tick
// ------------------------------------------------------------------------------------------------

void vyr__update_stage_tick(vyr_stage_s* stage, double elapsed_ms, bool output) {
    // Order, GPU frame, instance buffers, ribbon counters, controlled emitters.
    vyr__order_active_effects(stage);
    vyr__reset_gpu_frame(stage);
    vyr__turn_instance_buffers(stage, output);
    stage->ribbon_job_counters[0] = 0;
    vyr__reset_ribbon_counters(stage);
    const uint32_t current = stage->active_list & 1u;
    const uint32_t next = current ^ 1u;
    const uint32_t effect_count = stage->active_effects[current].size;
    vyr__empty(&stage->control_emitters);

    // Warm-up, then the tick's own step.
    if (stage->warmup_lists[0].size) vyr__warm_up(stage);
    vyr__set_step_sizes(stage, elapsed_ms);
    if (!output) vyr__stage_set_flags(stage, VYR_STAGE_NO_OUTPUT);

    if (vyr__stage_tick_hook) vyr__stage_tick_hook(stage, elapsed_ms, output);

    // The spawn step of every effect, into the next list. Effects added from inside the tick
    // (by an update callback) wait for the next one.
    vyr__empty(&stage->active_effects[next]);
    for (uint32_t i = 0; i < effect_count && i < stage->active_effects[current].size; i++) {
        vyr__simulate_effect_spawn(stage, stage->active_effects[current].data[i], next);
    }

    // Layer starts, spawn jobs, GPU groups, user spawn runs.
    vyr__set_layer_starts(stage);
    vyr__run_parked_spawn_jobs(stage);
    if (stage->gpu_groups.size) vyr__record_gpu_groups(stage);
    stage->user_spawn_runs.clear();

    // Ribbon emitters; the generator moves on.
    vyr__run_ribbon_emitter_jobs(stage);
    vyr_AdvanceRandom(&stage->random_ribbons);
    stage->spawn_work_entries.clear();
    stage->ribbon_work_entries.clear();

    // New particles of ordered effects.
    for (const vyr_effect_index_s& row : stage->active_effects[next]) {
        if (row.slot >= stage->effect_states.size) continue;
        vyr_effect_state_s* effect = &stage->effect_states.data[row.slot];
        vyr__effect_clear_flags(effect, VYR_EFFECT_TELEPORT);
        if (effect->effect_flags & kOrderedEffect) vyr__merge_new_depth_entries(stage, effect);
    }

    // Control jobs and ribbon control jobs run together.
    stage->control_ribbon_work_entries.reserve(2 * stage->ribbon_buckets.data.size);
    vyr__run_control_phase(stage, true, true);

    // Ages: the emitters their control blocks did not age get age jobs, run together with the
    // ribbon age jobs; the others get their trims.
    vyr__run_age_phase(stage, true);
    stage->control_work_entries.clear();
    stage->age_work_entries.clear();

    // Ribbon sizes; GPU instances follow the CPU instances, layer by layer.
    vyr__add_up_ribbon_sizes(stage);
    stage->control_ribbon_work_entries.clear();
    if (stage->gpu_groups.size) vyr__record_gpu_instance_offsets(stage);

    // Depth lists of the effects that live on.
    for (const vyr_effect_index_s& row : stage->active_effects[next]) {
        if (row.slot >= stage->effect_states.size) continue;
        vyr_effect_state_s* effect = &stage->effect_states.data[row.slot];
        if (effect->effect_flags & kOrderedEffect) vyr__compact_depth_lists(stage, effect);
    }
    vyr__sort_depth_lists(stage, next);

    // The next list becomes current; bounding boxes.
    vyr__store_count(&stage->active_list, next);
    if ((vyr__stage_flags(stage) & VYR_STAGE_KEEP_BOUNDING_BOXES) && stage->active_effects[next].size) vyr__update_bounding_boxes(stage);

    // The sort jobs finish; the tick's marks.
    vyr__complete_stage_queue(stage);
    vyr__stage_clear_flags(stage, VYR_STAGE_REFRESH_BASE_VALUES | VYR_STAGE_NO_OUTPUT | VYR_STAGE_LAST_TICK_NO_OUTPUT);
    if (!output) vyr__stage_set_flags(stage, VYR_STAGE_LAST_TICK_NO_OUTPUT);
    vyr__store_count(&stage->particle_count, __atomic_load_n(&stage->instances[0].count, __ATOMIC_RELAXED));
}

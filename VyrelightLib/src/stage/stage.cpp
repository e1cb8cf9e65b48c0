// Creating, clearing, reconfiguring and freeing a stage, its handles and its registry entry.
//
// [SECTION] Creation record and sizes
// [SECTION] Handles
// [SECTION] Creating
// [SECTION] Waiting and the update thread
// [SECTION] Clearing and reconfiguring
// [SECTION] Freeing

#include "vyrelight.h"
#include "stage/stage_update.h"

#include <string.h>
#include <time.h>


// Builds a stage from a creation record, tells live effect and spawn location handles from stale
// ones, and takes the stage down again by clearing or freeing. Clearing, reconfiguring and freeing
// share one path: refuse a call from inside the stage's own tick, wait until no other thread holds
// the stage and its work is done, then touch the memory. Clearing keeps the stage usable and moves
// the effect generations on, so old handles fail; freeing also stops the update thread first. The
// pointer below is kept per thread and is what those calls compare to recognise their own tick.
thread_local constinit vyr_stage_s* vyr__stage_updating_on_this_thread = nullptr;

// ------------------------------------------------------------------------------------------------
// [SECTION] Creation record and sizes
// ------------------------------------------------------------------------------------------------

vyr_stage_info_s* vyr_CreateStageInfo(vyr_stage_info_s* info, uint32_t order_effects) {
    // Zeroes the whole record first, so a field not named below starts at zero.
    memset((void*)info, 0, sizeof(*info));
    info->frame_length = 1000.0 / 60.0;
    info->max_particles = 5000;
    info->max_effects = 1000;
    // Zero asks vyr_CreateStage to derive the count from max_effects; max_ribbon_emitters below
    // works the same way.
    info->max_emitters = 0;
    info->max_ribbon_segments = 32678;
    info->max_ribbons = 1000;
    info->max_ribbon_emitters = 0;
    info->ribbon_segment_subdivisions = 1;
    info->control_block_size = 4096;
    // Zero means the stage gets no GPU range allocator.
    info->gpu_particle_capacity = 0;
    info->keep_previous_instances = 1;
    // Only the exact value 1 turns ordering on; 2, for example, gives 0.
    info->order_effects = order_effects == 1 ? 1 : 0;
    return info;
}

// Rounds down to a multiple of four and adds four, so there is always at least one row beyond
// max_particles: 4999 gives 5000, and 5000 gives 5004. The minimum is 8. The sum is made in 64
// bits because 0xFFFFFFFF would wrap to 0; it is capped at the largest 32-bit multiple of four.
uint32_t vyr__stage_instance_capacity(uint32_t max_particles) {
    uint64_t rows = (uint64_t)(max_particles & ~3u) + 4;
    if (rows < 8) rows = 8;
    return rows > 0xFFFFFFFCull ? 0xFFFFFFFCu : (uint32_t)rows;
}

// Rounds up to whole granules: one granule stays as it is, one granule plus one becomes two, and
// zero stays zero. Adding in 64 bits keeps a capacity near the 32-bit limit from wrapping before
// the cap applies.
uint32_t vyr__stage_gpu_capacity(uint32_t capacity) {
    uint64_t rounded = ((uint64_t)capacity + VYR_GPU_CAPACITY_GRANULE - 1) / VYR_GPU_CAPACITY_GRANULE * VYR_GPU_CAPACITY_GRANULE;
    return rounded > 0xFFFFFFC0ull ? 0xFFFFFFC0u : (uint32_t)rounded;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Handles
// ------------------------------------------------------------------------------------------------

// The host tests spawn-location handles while the update thread ticks, and a tick that ends an
// effect moves its slot's generation on: the generation is read and moved on atomically.
uint32_t vyr__effect_handle(const vyr_stage_s* stage, uint32_t slot) {
    // Generation in the high 16 bits, slot in the low 16: slot 5 in generation 1 gives 0x00010005.
    // Higher generation bits are shifted out, so a slot's handles repeat after 65536 generations.
    return (__atomic_load_n(&stage->effect_generations.data[slot], __ATOMIC_RELAXED) << 16) | slot;
}

// Rebuilds the handle the slot would give out now and compares it whole, so a slot reused since
// then fails on its generation. The slot is checked against both arrays before either is read.
bool vyr__effect_handle_valid(const vyr_stage_s* stage, uint32_t handle) {
    if (!stage || handle == VYR_INVALID_EFFECT_HANDLE) return false;
    uint32_t slot = handle & 0xFFFFu;
    if (slot >= stage->effect_states.size || slot >= stage->effect_generations.size) return false;
    return vyr__effect_handle(stage, slot) == handle;
}

// Checks from the outside in: the effect's handle, its descriptor and flag, its set, the index
// range, and last the generation. Each step makes the next read possible, so the order matters. A
// null stage is turned away by the effect handle test, before stage is dereferenced here.
bool vyr__spawn_location_handle_valid(const vyr_stage_s* stage, uint64_t handle) {
    if (handle == VYR_INVALID_SPAWN_LOCATION_HANDLE) return false;
    uint32_t effect_handle = (uint32_t)(handle >> 32);
    if (effect_handle == VYR_INVALID_EFFECT_HANDLE || !vyr__effect_handle_valid(stage, effect_handle)) return false;
    const vyr_effect_state_s* state = &stage->effect_states.data[effect_handle & 0xFFFFu];
    if (!state->descriptor || !(state->descriptor->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS)) return false;
    const vyr_user_spawn_locations_s* set = state->spawn_locations;
    if (!set) return false;
    uint32_t low = (uint32_t)handle;
    uint32_t index = low & 0xFFFFFu;
    if (index >= set->requests.size) return false;
    // Compares the low 32 bits whole. Generation 3 at index 5 gives 0x00300005; once the index has
    // been released, its generation is 4 and the old handle no longer matches.
    return ((set->requests.data[index].generation << 20) | index) == low;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Creating
// ------------------------------------------------------------------------------------------------

// Seed of one realtime-clock reading: milliseconds, truncated to 32 bits.
static uint32_t vyr__clock_seed(void) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // 5 s and 250,000,000 ns give 5250. The sum is made in 64 bits and then cut, so the seed wraps
    // after about 49.7 days of milliseconds.
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

// The GPU range allocator's split and add-pool hooks: each block's extension is {size, start} of
// its range of the stage's GPU particle buffer.
static void vyr__gpu_range_split(void* user_data, vyr_header* block, vyr_header* remainder, uint64_t remote_size) {
    uint64_t* kept = (uint64_t*)vyr_BlockUserExtensionPtr(block);
    uint64_t* rest = (uint64_t*)vyr_BlockUserExtensionPtr(remainder);
    // The remainder is worked out before the kept size is overwritten, since both lines need the
    // old values. Splitting 256 off a range of size 1024 at start 0 leaves the block {256, 0} and
    // the remainder {768, 256}.
    rest[0] = kept[0] - remote_size;
    rest[1] = kept[1] + remote_size;
    kept[0] = remote_size;
}

// The first block of the pool covers the whole GPU buffer, from start 0; later splits divide this
// range.
static void vyr__gpu_range_add_pool(void* user_data, void* first_block_extension) {
    vyr_stage_s* stage = (vyr_stage_s*)user_data;
    uint64_t* words = (uint64_t*)first_block_extension;
    words[0] = stage->info.gpu_particle_capacity;
    words[1] = 0;
}

// Sets up an allocator that hands out ranges of the GPU buffer while its own block records stay in
// host memory. It reads the capacity from stage->info, so the rounded value must be stored there
// first. The record memory is sized for one record per granule, the most pieces the buffer can be
// cut into, plus 16 bytes.
static void vyr__create_gpu_allocator(vyr_stage_s* stage) {
    const uint32_t capacity = stage->info.gpu_particle_capacity;
    void* control = vyrAllocateAligned(vyr_AllocatorSize(), 16);
    const size_t record_bytes = (size_t)(capacity / VYR_GPU_CAPACITY_GRANULE) * VYR_GPU_RANGE_RECORD_BYTES + 16;
    void* records = vyrAllocateAligned(record_bytes, 16);
    if (!control || !records) {
        // Either allocation may be the one that failed, so both are handed back. The stage then
        // carries on with a null gpu_allocator.
        vyr__context_free(control);
        vyr__context_free(records);
        return;
    }
    vyr_allocator* allocator = vyr_InitialiseAllocatorForRemote(control);
    // The extension holds the two 64-bit words, size and start, that the split and add-pool hooks
    // write. It and the callbacks are set before the pool is added, because adding the pool fills
    // in the first block's extension.
    vyr_SetBlockExtensionSize(allocator, 16);
    vyr_SetMinimumAllocationSize(allocator, VYR_GPU_CAPACITY_GRANULE);
    allocator->user_data = stage;
    allocator->split_callback = vyr__gpu_range_split;
    allocator->add_pool_callback = vyr__gpu_range_add_pool;
    vyr_AddRemotePool(allocator, records, record_bytes);
    stage->gpu_allocator = allocator;
    stage->gpu_allocator_memory = records;
}

// Element size and alignment are filled in even for a zero capacity, which leaves a valid empty
// buffer that owns no memory.
static void vyr__init_buffer(vyr_buffer_t* buffer, uint32_t capacity) {
    buffer->count = 0;
    buffer->capacity = 0;
    buffer->element_size = VYR_INSTANCE_SIZE;
    buffer->alignment = VYR_INSTANCE_ALIGNMENT;
    buffer->data = nullptr;
    if (!capacity) return;
    buffer->data = vyrAllocateAligned((size_t)capacity * VYR_INSTANCE_SIZE, VYR_INSTANCE_ALIGNMENT);
    // Capacity is raised only when the allocation succeeded, so it never promises rows that data
    // does not have.
    if (buffer->data) buffer->capacity = capacity;
}

// Resets pointer and counts, so the buffer reads as empty afterwards and not as a dangling one.
static void vyr__free_buffer(vyr_buffer_t* buffer) {
    vyr__context_free(buffer->data);
    buffer->data = nullptr;
    buffer->count = 0;
    buffer->capacity = 0;
}

// The stage's own address is the key, so it can be removed later from the pointer alone.
static void vyr__register_stage(vyr_stage_s* stage) {
    vyr_storage_map_t<vyr_stage_s*>* registry = &vyrCurrentContext->stages;
    registry->SetIndex((uint64_t)(uintptr_t)stage, stage);
}

// Does nothing when the context is already gone or the stage is not in the registry, so it can be
// called without checking either.
static void vyr__unregister_stage(vyr_stage_s* stage) {
    if (!vyrCurrentContext) return;
    vyr_storage_map_t<vyr_stage_s*>* registry = &vyrCurrentContext->stages;
    uint32_t index = registry->GetIndex((uint64_t)(uintptr_t)stage);
    if (index == VYR_NONE || index >= registry->data.size) return;
    registry->Remove((uint64_t)(uintptr_t)stage);
}

// Needs a current context, since the stage is registered there and takes its id from it. The info
// record is a copy: its limits are clamped and defaulted here, and stage->info keeps the adjusted
// values. Returns null only without a context or when the stage record itself cannot be allocated;
// a failed instance buffer or GPU allocator leaves that part empty instead.
vyr_stage_s* vyr_CreateStage(vyr_stage_info_s info) {
    if (!vyrCurrentContext) return nullptr;
    vyr_stage_s* stage = (vyr_stage_s*)vyrAllocateAligned(sizeof(vyr_stage_s), 16);
    if (!stage) return nullptr;
    // The record is raw memory and no constructor runs, so zero bytes are the starting state of
    // its vectors, pointers and counters; the reserve calls below depend on it.
    memset((void*)stage, 0, sizeof(*stage));
    vyr__register_stage(stage);
    stage->tag = VYR_STAGE_TAG;
    // Atomic, so stages created on two threads at once get different ids.
    stage->id = __atomic_fetch_add(&vyrCurrentContext->next_stage_id, 1u, __ATOMIC_RELAXED);

    if (info.max_effects > 0x10000u) info.max_effects = 0x10000u; // a handle holds a 16-bit slot
    // Runs after the clamp on max_effects, so the derived counts follow the clamped value: 1000
    // effects give room for 3000 emitters and 1000 ribbon emitters.
    if (info.max_emitters == 0) info.max_emitters = info.max_effects * 3;
    if (info.max_ribbon_emitters == 0) info.max_ribbon_emitters = info.max_effects;
    stage->info = info;
    stage->max_step_ms = VYR_STAGE_MAX_STEP_MS;
    stage->warmup_step_ms = info.frame_length;
    stage->control_block_size = info.control_block_size;

    stage->random = vyr_CreateRandom(vyr__clock_seed());
    stage->random_ribbons = vyr_CreateRandom(vyr__clock_seed());

    pthread_mutex_init(&stage->slot_mutex, nullptr);
    pthread_mutex_init(&stage->tick_mutex, nullptr);
    pthread_mutex_init(&stage->state_mutex, nullptr);
    pthread_cond_init(&stage->work_done, nullptr);
    pthread_cond_init(&stage->work_start, nullptr);

    stage->particle_arrays.bucket_size = 32;
    stage->spawn_location_arrays.bucket_size = 8;
    stage->flags = info.keep_previous_instances ? VYR_STAGE_KEEP_PREVIOUS_INSTANCES : 0u;

    const uint32_t effects = stage->info.max_effects;
    const uint32_t emitters = stage->info.max_emitters;
    stage->active_effects[0].reserve(effects);
    stage->active_effects[1].reserve(effects);
    stage->control_emitters.reserve(emitters);
    stage->free_effects.reserve(effects);
    // Alignments are set before the matching reserve calls, as those make the first allocation.
    stage->particle_emitter_states.alignment = 16;
    stage->ribbon_emitter_states.alignment = 16;
    stage->effect_states.alignment = 16;
    stage->ribbon_emitter_rows.alignment = 16;
    stage->particle_emitter_states.reserve(emitters);
    stage->ribbon_emitter_states.reserve(stage->info.max_ribbon_emitters);
    stage->effect_states.reserve(effects);
    stage->effect_generations.resize(effects);
    // Generations start at 1, so the first handle of slot 0 is 0x00010000 and not 0. The array is
    // sized for every slot up front and is not shrunk by a clear, which lets generations outlive
    // the effect states.
    for (uint32_t i = 0; i < effects; i++) stage->effect_generations.data[i] = 1;
    stage->spawn_work_entries.reserve(emitters);
    stage->ribbon_work_entries.reserve(effects);
    stage->control_work_entries.alignment = 16;
    stage->control_work_entries.reserve(emitters);
    stage->age_work_entries.reserve(emitters);

    if (info.order_effects) stage->flags |= VYR_STAGE_ORDER_EFFECTS;

    if (info.gpu_particle_capacity > 0) {
        // The rounded capacity goes into stage->info before the allocator is made, because the
        // allocator and its add-pool hook read it from there.
        stage->info.gpu_particle_capacity = vyr__stage_gpu_capacity(info.gpu_particle_capacity);
        vyr__create_gpu_allocator(stage);
    }

    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) stage->layer_max_instances[layer] = info.max_particles;

    const uint32_t rows = vyr__stage_instance_capacity(info.max_particles);
    vyr__init_buffer(&stage->instances[0], rows);
    // The second buffer holds rows only when previous instances are kept; otherwise it is an empty
    // buffer with no memory.
    vyr__init_buffer(&stage->instances[1], info.keep_previous_instances ? rows : 0);
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) vyr__init_buffer(&stage->capture_instances[set][layer], 0);
    }
    return stage;
}

// The tick queues jobs that point into these vectors, so they grow only while no tick runs; from
// inside the stage's own tick the call does nothing.
void vyr_SetStageWorkQueueSizes(vyr_stage_s* stage, uint32_t spawn_entries, uint32_t control_entries, uint32_t age_entries) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !vyr__stage_wait_for_work(stage)) return;
    // The spawn count also sizes the ribbon queue, and the age count also sizes the sort queue.
    stage->spawn_work_entries.reserve(spawn_entries);
    stage->ribbon_work_entries.reserve(spawn_entries);
    stage->control_work_entries.reserve(control_entries);
    stage->age_work_entries.reserve(age_entries);
    stage->sort_work_entries.reserve(age_entries);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Waiting and the update thread
// ------------------------------------------------------------------------------------------------

void vyr__stage_wait_out_hold_locked(vyr_stage_s* stage, uint64_t self) {
    // Call with state_mutex locked; it is locked again on return. The mutex is let go during each
    // sleep, otherwise the holder could not take it to end its hold. The condition is tested again
    // under the lock, so on return no other thread holds the stage.
    while (vyr__stage_held_by_other_locked(stage, self)) {
        pthread_mutex_unlock(&stage->state_mutex);
        vyr__thread_sleep_ms(1);
        pthread_mutex_lock(&stage->state_mutex);
    }
}

// A snapshot: the answer can change as soon as the mutex is released. A hold by the calling thread
// does not count.
bool vyr__stage_held_by_other_thread(vyr_stage_s* stage) {
    pthread_mutex_lock(&stage->state_mutex);
    const bool held = vyr__stage_held_by_other_locked(stage, vyr__current_thread_id());
    pthread_mutex_unlock(&stage->state_mutex);
    return held;
}

// Polls with 1 ms sleeps while another thread holds the stage for recording.
static void vyr__wait_for_hold(vyr_stage_s* stage) {
    pthread_mutex_lock(&stage->state_mutex);
    vyr__stage_wait_out_hold_locked(stage, vyr__current_thread_id());
    pthread_mutex_unlock(&stage->state_mutex);
}

// Waits first for another thread's hold to end and then for the work in progress. The callers
// below rely on it before they change or free the stage's memory.
void vyr__stage_wait_until_idle(vyr_stage_s* stage) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG)) return; // a registry entry that is no live stage has nothing to wait for
    vyr__wait_for_hold(stage);
    vyr__stage_wait_for_work(stage);
}

// Does nothing if no thread was created, so it can be called on any live stage. The quit flag is
// set only once the current work is done, and under state_mutex, so the thread sees it together
// with the signal.
void vyr__stage_stop_update_thread(vyr_stage_s* stage) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG)) return;
    pthread_mutex_lock(&stage->state_mutex);
    if (!stage->thread_created) {
        pthread_mutex_unlock(&stage->state_mutex);
        return;
    }
    while (stage->busy) pthread_cond_wait(&stage->work_done, &stage->state_mutex);
    stage->thread_quit = 1;
    pthread_cond_signal(&stage->work_start);
    // Unlocked before the join: the update thread needs this mutex to wake from its wait, and
    // joining while holding it would never end.
    pthread_mutex_unlock(&stage->state_mutex);
    vyr__join_thread(&stage->update_thread);
    pthread_mutex_lock(&stage->state_mutex);
    stage->update_thread = 0;
    stage->thread_created = 0;
    pthread_mutex_unlock(&stage->state_mutex);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Clearing and reconfiguring
// ------------------------------------------------------------------------------------------------

// Empties a bank or list, keeping its memory.
static void vyr__empty_soa(vyr_soa_buffer_s* buffer) {
    buffer->size = 0;
    buffer->start_index = 0;
}

// Gives the banks and lists of the current active list's emitters back to their pools.
static void vyr__pool_active_emitters(vyr_stage_s* stage) {
    vyr_vector_t<vyr_effect_index_s>* active = &stage->active_effects[stage->active_list & 1];
    for (uint32_t i = 0; i < active->size; i++) {
        uint32_t slot = active->data[i].slot;
        // Slots and emitter indexes read from the lists are checked against the current arrays,
        // and entries out of range are skipped.
        if (slot >= stage->effect_states.size) continue;
        vyr_effect_state_s* effect = &stage->effect_states.data[slot];
        vyr_vector_t<uint32_t>* emitters = &effect->emitters[stage->active_list & 1];
        for (uint32_t e = 0; e < emitters->size; e++) {
            uint32_t emitter = emitters->data[e];
            if (emitter >= stage->particle_emitter_states.size) continue;
            vyr__free_particle_list(stage, emitter);
            vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[emitter];
            // Only emitters that act as a spawn location source and have been given a list have
            // one to return.
            if ((state->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) && state->spawn_location_list != VYR_NONE) {
                vyr__free_spawn_location_list(stage, emitter);
            }
        }
        // Freed here and again with every effect state below: free() leaves an empty vector, so the
        // second free is a no-op rather than a double free.
        effect->emitters[0].free();
        effect->emitters[1].free();
    }
}

// Clearing proper, once the stage is idle.
static void vyr__clear_stage(vyr_stage_s* stage, bool free_memory) {
    if (free_memory) {
        vyr__free_all_particle_lists(stage);
        vyr__free_all_spawn_location_lists(stage);
        vyr__stage_free_pools(stage);
    } else {
        // Emptied before they go back to the pools, so a bank taken from there later starts with
        // no particles but keeps its memory.
        for (uint32_t i = 0; i < stage->particle_banks.size; i++) vyr__empty_soa(&stage->particle_banks.data[i]);
        for (uint32_t i = 0; i < stage->spawn_location_lists.size; i++) vyr__empty_soa(&stage->spawn_location_lists.data[i]);
        // Must run while the active list and the effects' emitter lists are still filled, since it
        // finds the banks through them; both are cleared below.
        vyr__pool_active_emitters(stage);
    }

    stage->active_effects[0].clear();
    stage->active_effects[1].clear();
    stage->control_emitters.clear();

    // The arrays inside each record are released before the vectors of records are cleared, as
    // after that the loops would have no records to visit.
    for (uint32_t i = 0; i < stage->effect_states.size; i++) vyr__free_effect_state_arrays(&stage->effect_states.data[i]);
    for (uint32_t i = 0; i < stage->ribbon_emitter_states.size; i++) vyr__free_ribbon_emitter_state_arrays(&stage->ribbon_emitter_states.data[i]);
    for (uint32_t i = 0; i < stage->ribbon_buckets.data.size; i++) vyr__free_ribbon_bucket_arrays(&stage->ribbon_buckets.data.data[i]);
    vyr__clear_gpu_groups(stage);
    stage->ribbon_buckets.map.clear();
    stage->ribbon_buckets.data.clear();
    stage->ribbon_buckets.walk_position = 0;
    stage->ribbon_emitter_rows.clear();
    stage->free_effects.clear();
    stage->free_particle_emitters.clear();
    stage->free_ribbon_rows.clear();
    stage->free_ribbon_emitters.clear();

    for (uint32_t i = 0; i < stage->particle_emitter_states.size; i++) vyr__free_particle_emitter_state_arrays(&stage->particle_emitter_states.data[i]);
    stage->particle_emitter_states.clear();
    stage->ribbon_emitter_states.clear();

    // The effect states hold the pointers to these sets, so this comes before effect_states is
    // cleared.
    vyr__free_all_user_spawn_locations(stage);

    // Makes handles from before the clear fail once their slots are used again: slot 0 goes from
    // generation 1 to 2, so the old 0x00010000 no longer equals the new 0x00020000. Until a slot
    // is reused, the empty effect_states array already refuses them.
    for (uint32_t i = 0; i < stage->effect_generations.size; i++) stage->effect_generations.data[i]++;

    stage->effect_states.clear();
    stage->spawn_work_entries.clear();
    stage->ribbon_work_entries.clear();
    stage->control_ribbon_work_entries.clear();
    stage->control_work_entries.clear();
    stage->age_work_entries.clear();
    stage->warmup_lists[0].clear();
    stage->warmup_lists[1].clear();

    vyr__stage_clear_flags(stage, VYR_STAGE_WARMING_UP | VYR_STAGE_NO_OUTPUT | VYR_STAGE_LAST_TICK_NO_OUTPUT);

    // Only the counts go to zero; the instance buffers keep their memory and capacity for the next
    // tick, even when free_memory is set.
    stage->instances[0].count = 0;
    stage->instances[1].count = 0;
    memset(stage->layer_counts, 0, sizeof(stage->layer_counts));
    memset(stage->layer_starts, 0, sizeof(stage->layer_starts));
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
        stage->capture_instances[0][layer].count = 0;
        if (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) stage->capture_instances[1][layer].count = 0;
    }
    stage->ribbon_job_counters[1] = 0;
    stage->ribbon_job_counters[2] = 0;
    stage->ribbon_job_counters[3] = 0;
    stage->ribbon_count = 0;
    stage->particle_count = 0;
}

// Ends all effects and leaves the stage ready for new ones with the same limits. With free_memory
// the particle banks and spawn location lists are released; without it they are emptied and pooled
// for reuse. It blocks until the stage is idle.
void vyr_ClearStage(vyr_stage_s* stage, bool free_memory) {
    if (!stage) return;
    // From inside its own tick the wait below would never end.
    if (vyr__stage_updating_on_this_thread == stage) return;
    vyr__stage_wait_until_idle(stage);
    vyr__clear_stage(stage, free_memory);
}

// A clear that always frees the banks and lists, whereas vyr_ClearStage leaves that choice to the
// caller.
void vyr_ReconfigureStage(vyr_stage_s* stage, uint32_t sort_passes) {
    (void)sort_passes; // taken for its callers; the stage keeps no sort-pass count
    if (!stage || vyr__stage_updating_on_this_thread == stage) return;
    vyr__stage_wait_until_idle(stage);
    vyr__clear_stage(stage, true);
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) stage->capture_uids[0][layer].clear();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Freeing
// ------------------------------------------------------------------------------------------------

template <typename T>
static void vyr__free_soa_records(vyr_vector_t<vyr_soa_buffer_s>* buffers, vyr_bucket_array_t<T>* records) {
    // Each buffer's own memory goes first, while the vector that lists the buffers still exists.
    for (uint32_t i = 0; i < buffers->size; i++) vyr__free_soa_buffer(&buffers->data[i]);
    buffers->free();
    records->free();
}

// The order is fixed: wait for idle, stop the update thread, purge the queue, and only then free
// memory those could still use. The mutexes and conditions are destroyed near the end because the
// waiting and stopping steps use them. Nothing happens without the stage tag or from inside the
// stage's own tick.
void vyr_FreeStage(vyr_stage_s* stage) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG)) return;
    // Its own update thread cannot join itself.
    if (vyr__stage_updating_on_this_thread == stage) return;
    vyr__stage_wait_until_idle(stage);
    vyr__stage_stop_update_thread(stage);

    // No worker may still hold a token of the stage's queue once its memory goes.
    vyr__purge_work_queue(&stage->work_queue);

    vyr__free_soa_records(&stage->particle_banks, &stage->particle_arrays);
    vyr__free_soa_records(&stage->spawn_location_lists, &stage->spawn_location_arrays);
    vyr__free_gpu_arrays(stage);
    vyr__context_free(stage->gpu_allocator_memory);
    vyr__context_free(stage->gpu_allocator);
    stage->gpu_allocator_memory = nullptr;
    stage->gpu_allocator = nullptr;
    vyr__stage_free_pools(stage);
    for (uint32_t i = 0; i < stage->ribbon_buckets.data.size; i++) vyr__free_ribbon_bucket_arrays(&stage->ribbon_buckets.data.data[i]);
    stage->ribbon_buckets.free();
    for (uint32_t set = 0; set < 2; set++) {
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) {
            stage->capture_uids[set][layer].free();
            vyr__free_buffer(&stage->capture_instances[set][layer]);
        }
    }
    vyr__free_buffer(&stage->instances[0]);
    vyr__free_buffer(&stage->instances[1]);
    stage->active_effects[0].free();
    stage->active_effects[1].free();
    stage->control_emitters.free();
    stage->free_effects.free();
    stage->effect_generations.free();
    stage->free_particle_emitters.free();
    stage->free_ribbon_rows.free();
    stage->free_ribbon_emitters.free();
    // These loops free what each record owns and must run before the vectors themselves are freed
    // below.
    for (uint32_t i = 0; i < stage->effect_states.size; i++) vyr__free_effect_state_arrays(&stage->effect_states.data[i]);
    for (uint32_t i = 0; i < stage->ribbon_emitter_states.size; i++) vyr__free_ribbon_emitter_state_arrays(&stage->ribbon_emitter_states.data[i]);
    for (uint32_t i = 0; i < stage->particle_emitter_states.size; i++) vyr__free_particle_emitter_state_arrays(&stage->particle_emitter_states.data[i]);
    vyr__free_all_user_spawn_locations(stage);
    stage->effect_states.free();
    stage->particle_emitter_states.free();
    stage->ribbon_emitter_rows.free();
    stage->ribbon_emitter_states.free();
    stage->sort_work_entries.free();
    stage->spawn_work_entries.free();
    stage->ribbon_work_entries.free();
    stage->control_work_entries.free();
    stage->control_ribbon_work_entries.free();
    stage->age_work_entries.free();
    stage->queued_spawn_entries.free();
    stage->phase_jobs.free();
    stage->phase_order.free();
    stage->warmup_lists[0].free();
    stage->warmup_lists[1].free();
    stage->user_spawn_runs.free();

    // Taken out of the registry while the stage record still exists, so the context does not keep
    // a pointer to freed memory.
    vyr__unregister_stage(stage);

    pthread_cond_destroy(&stage->work_start);
    pthread_cond_destroy(&stage->work_done);
    pthread_mutex_destroy(&stage->state_mutex);
    pthread_mutex_destroy(&stage->tick_mutex);
    pthread_mutex_destroy(&stage->slot_mutex);
    stage->tag = 0;
    vyr__context_free(stage);
}

// The stage: the particle library's particle manager. A host creates one from a vyr_stage_info_s,
// adds effects of a library to it, steps it and reads back its instances. This header holds the
// stage record, its creation record and flag word, the effect and spawn-location handles, the
// particle-memory pools, and creating, clearing, reconfiguring and freeing a stage.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <pthread.h>

#include "vyr/bucket_array.h"
#include "vyr/containers.h"
#include "vyr/random.h"
#include "vyr/soa_buffer.h"
#include "vyr/stage_records.h"
#include "vyr/stage_services.h"
#include "vyr/work_queue.h"

// The stage flag word.
#define VYR_STAGE_TICKS_RUNNING 0x1u
#define VYR_STAGE_SPAWNING_OFF 0x2u
#define VYR_STAGE_REFRESH_BASE_VALUES 0x40u
#define VYR_STAGE_LOOPED_RECORDING 0x200u
#define VYR_STAGE_SINGLE_THREADED 0x1000u
#define VYR_STAGE_KEEP_PREVIOUS_INSTANCES 0x2000u
#define VYR_STAGE_HELD_FOR_RECORDING 0x4000u
#define VYR_STAGE_CAPTURE_ON 0x8000u
#define VYR_STAGE_KEEP_BOUNDING_BOXES 0x20000u
#define VYR_STAGE_ORDER_EFFECTS 0x80000u
#define VYR_STAGE_RIBBONS_TO_DRAW 0x100000u
#define VYR_STAGE_WARMING_UP 0x800000u
#define VYR_STAGE_SORT_KEYS_IN_USE 0x1000000u
#define VYR_STAGE_NO_OUTPUT 0x2000000u
#define VYR_STAGE_LAST_TICK_NO_OUTPUT 0x4000000u
#define VYR_STAGE_GPU_FRAME_TAKEN 0x8000000u
#define VYR_STAGE_GPU_SIMULATION_OFF 0x10000000u

#define VYR_STAGE_MAX_STEP_MS 240.0f
#define VYR_GPU_CAPACITY_GRANULE 64u           // GPU particle capacity is rounded up to this
#define VYR_GPU_RANGE_RECORD_BYTES 64u         // block-record bytes per granule of GPU range (header, links, extension, spare)
#define VYR_INVALID_EFFECT_HANDLE 0xFFFFFFFFu
#define VYR_INVALID_SPAWN_LOCATION_HANDLE 0xFFFFFFFFFFFFFFFFull

// The creation record; vyr_CreateStageInfo fills the defaults.
struct vyr_stage_info_s {
    double frame_length;               // ms of one frame; the first warm-up step
    uint32_t max_particles;            // sizes the instance buffers and per-layer maxima
    uint32_t max_effects;              // effect slots
    uint32_t max_emitters;             // particle emitter states; 0: 3 x max_effects
    uint32_t max_ribbon_segments;
    uint32_t max_ribbons;
    uint32_t max_ribbon_emitters;      // ribbon emitter states; 0: max_effects
    uint32_t ribbon_segment_subdivisions;
    uint32_t control_block_size;       // particles per control job
    uint32_t gpu_particle_capacity;    // above 0: a GPU range sub-allocator
    uint8_t keep_previous_instances;   // keep the previous instance buffer
    uint8_t order_effects;             // order active effects by sort key and depth
};

// A typeless growable buffer; the stage's instance buffers are two of them.
struct vyr_buffer_t {
    uint32_t count;
    uint32_t capacity;
    uint32_t element_size;
    uint32_t alignment;
    void* data;
};

// The work handed to the update thread.
struct vyr_update_request_s {
    vyr_stage_s* stage;
    double elapsed_ms;
    uint32_t ticks;
    uint32_t output_ticks;
};

struct vyr_allocator;

// The record handed to the host's spawn callback with each chunk of new particles.
struct vyr_spawn_callback_info_s {
    uint32_t effect_handle;                       // generation << 16 | effect slot
    vyr_effect_descriptor_s* emitter_descriptor;
    uint64_t location_handle;                     // the run's user spawn location; VYR_INVALID_SPAWN_LOCATION_HANDLE without runs
    const uint32_t* uids;                         // uid of the chunk's first particle
    uint32_t location_user_data;                  // the location's user data; 0 without runs
    uint32_t run_index;                           // index of the chunk's first particle within the run
    uint32_t run_count;                           // particles of the run (of the whole entry without runs)
    uint32_t chunk_count;                         // particles in this chunk (contiguous bank rows)
    uint8_t relative;                             // 1 when the emitter has relative_position
};

// The host's spawn callback: gets a chunk of new particles (its record and its first position_x,
// position_y and position_z) and may move them in place.
typedef void (*vyr_spawn_callback)(const vyr_spawn_callback_info_s* info, float* position_x, float* position_y, float* position_z, void* user_data);

struct alignas(16) vyr_stage_s {
    uint32_t tag;                                              // VYR_STAGE_TAG
    vyr_vector_t<vyr_soa_buffer_s> particle_banks;             // a particle id is bank index << 20 | row
    vyr_bucket_array_t<vyr_particle_soa_s> particle_arrays;    // bucket size 32: addresses stay put
    vyr_vector_t<vyr_soa_buffer_s> spawn_location_lists;
    vyr_bucket_array_t<vyr_spawn_location_soa_s> spawn_location_arrays; // bucket size 8
    vyr_storage_map_t<vyr_vector_t<uint32_t>> particle_bank_pool;        // path hash -> pooled bank indexes
    vyr_storage_map_t<vyr_vector_t<uint32_t>> spawn_location_list_pool;  // path hash -> pooled list indexes
    vyr_storage_map_t<vyr_ribbon_bucket_s> ribbon_buckets;     // walk_position is the tick's bucket_iterator
    vyr_vector_t<vyr_gpu_particle_group_s> gpu_groups;
    vyr_vector_t<uint32_t> free_gpu_groups;
    vyr_allocator* gpu_allocator;                              // null without GPU capacity
    void* gpu_allocator_memory;                                // its block records
    vyr_vector_t<vyr_gpu_emitter_row_s> gpu_emitter_rows;      // rebuilt when a frame is taken
    vyr_vector_t<vyr_gpu_row64_s> gpu_spawn_rows;              // spawn blocks, runs, multipliers and force rows of the recorded ticks
    vyr_vector_t<vyr_gpu_row64_s> gpu_frame_rows;              // a taken frame's tick records, then its spawn rows
    vyr_vector_t<vyr_gpu_location_row_s> gpu_location_rows;    // packed user spawn locations of a taken frame
    vyr_vector_t<vyr_gpu_particle_spawn_s> gpu_particle_rows;  // CPU particles handed over
    vyr_vector_t<vyr_gpu_pack_job_s> gpu_pack_jobs;            // one per group
    uint32_t gpu_frame_counter;                                // frames taken; spawn-location sets are packed once per frame
    vyr_vector_t<vyr_gpu_range_move_s> gpu_range_moves;        // made since the last taken frame, then that frame's
    vyr_vector_t<vyr_gpu_old_range_s> gpu_old_ranges;          // ranges left by moves, held until the host has copied from them
    uint32_t gpu_range_move_total;                             // running total of ranges moved with live particles
    uint64_t gpu_unplaced_spawns;                              // running total of spawns that found no GPU slot
    uint32_t gpu_instance_start;                               // first GPU instance: the CPU instance count of the tick
    uint32_t gpu_instance_total;                               // GPU instances of the tick
    uint32_t gpu_layer_starts[VYR_STAGE_LAYERS];               // first GPU instance of each layer
    uint32_t gpu_layer_counts[VYR_STAGE_LAYERS];               // GPU instances of each layer
    vyr_vector_t<vyr_sort_work_entry_s> sort_work_entries;
    vyr_vector_t<vyr_spawn_work_entry_s> spawn_work_entries;
    vyr_update_request_s update_request;
    vyr_vector_t<vyr_ribbon_work_entry_s> ribbon_work_entries;
    vyr_vector_t<vyr_control_work_entry_s> control_work_entries;
    vyr_vector_t<vyr_control_ribbon_work_entry_s> control_ribbon_work_entries;
    vyr_vector_t<vyr_age_work_entry_s> age_work_entries;
    vyr_vector_t<vyr_warmup_entry_s> warmup_lists[2];
    vyr_vector_t<vyr_effect_index_s> active_effects[2];        // active_list names the current one
    vyr_vector_t<uint32_t> control_emitters;
    vyr_vector_t<vyr_effect_index_s> free_effects;             // last in, first out
    vyr_vector_t<uint32_t> effect_generations;                 // one per effect slot, from 1
    vyr_vector_t<uint32_t> free_particle_emitters;
    vyr_vector_t<uint32_t> free_ribbon_rows;
    vyr_vector_t<uint32_t> free_ribbon_emitters;
    vyr_vector_t<vyr_effect_state_s> effect_states;
    vyr_vector_t<vyr_particle_emitter_state_s> particle_emitter_states;
    vyr_vector_t<vyr_ribbon_emitter_row_s> ribbon_emitter_rows;
    vyr_vector_t<vyr_ribbon_emitter_state_s> ribbon_emitter_states;
    vyr_vector_t<vyr_spawn_work_entry_s*> queued_spawn_entries;
    vyr_vector_t<vyr_user_spawn_locations_s*> user_spawn_location_sets;
    vyr_vector_t<vyr_user_spawn_run_s> user_spawn_runs;
    vyr_vector_t<vyr_capture_uid_s> capture_uids[2][VYR_STAGE_LAYERS]; // set chosen by buffer_parity
    vyr_spawn_callback spawn_callback;                         // the host's spawn callback, null when none
    void* spawn_callback_user_data;
    vyr_work_queue_s work_queue;
    vyr_vector_t<vyr_phase_job_s> phase_jobs;                  // the tick phase being built, each job with its share
    vyr_vector_t<vyr_work_queue_entry_s> phase_order;          // the published phase's jobs, grouped by share
    vyr_work_phase_s phase;                                    // the published phase, until the tick joins it
    vyr_stage_info_s info;                                     // with the emitter defaults applied
    vyr_buffer_t instances[2];                                 // current and previous
    vyr_buffer_t capture_instances[2][VYR_STAGE_LAYERS];
    uint32_t buffer_parity;
    uint32_t ticks_remaining;
    uint32_t layer_max_instances[VYR_STAGE_LAYERS];
    uint32_t active_list;
    uint32_t instance_iterator;
    uint32_t segment_bytes;
    uint32_t ribbon_bytes;
    uint32_t ribbon_emitter_bytes;
    uint32_t ribbon_count;
    uint32_t particle_count;
    uint32_t layer_counts[VYR_STAGE_LAYERS];
    uint32_t layer_starts[VYR_STAGE_LAYERS];
    uint32_t ribbon_job_counters[4];
    uint32_t control_block_size;
    pthread_mutex_t slot_mutex;
    pthread_mutex_t tick_mutex;
    pthread_mutex_t state_mutex;
    pthread_cond_t work_done;
    pthread_cond_t work_start;
    pthread_t update_thread;                                   // 0 when none
    uint8_t busy;                                              // under state_mutex
    uint8_t thread_created;
    uint8_t thread_quit;
    uint32_t id;
    uint64_t holder_thread;                                    // holds the stage for recording (flag 0x4000)
    vyr_random_s random;
    vyr_random_s random_ribbons;
    vyr_vec3_t camera_forward;
    vyr_vec3_t camera_position;
    uint32_t ribbon_uid_counter;
    float recording_loop_length;
    uint32_t flags;
    double frame_delta_ms;
    float max_step_ms;
    double warmup_step_ms;
    alignas(16) float frame_delta_ms4[4];
    double frame_delta_s;
    alignas(16) float frame_delta_s4[4];
};

// The stage whose ticks the calling thread runs (set by the update code), null otherwise. It is
// constant-initialised, so every file reads it directly, without a TLS wrapper call (through which
// the undefined-behaviour sanitizer's null check misfires on gcc 12).
extern thread_local constinit vyr_stage_s* vyr__stage_updating_on_this_thread;

// The flag word is changed by host setters that do not wait while the update thread ticks, so
// every change after creation is an atomic read-modify-write and every read an atomic load.
inline uint32_t vyr__stage_flags(const vyr_stage_s* stage) { return __atomic_load_n(&stage->flags, __ATOMIC_ACQUIRE); } // the flag word now
inline void vyr__stage_set_flags(vyr_stage_s* stage, uint32_t bits) { __atomic_fetch_or(&stage->flags, bits, __ATOMIC_ACQ_REL); }     // sets bits
// Holding for recording: whether a thread other than `self` holds the stage (state_mutex held), the
// same test taking the lock itself, and polling (1 ms sleeps, state_mutex held on entry and return)
// until no other thread holds it.
inline bool vyr__stage_held_by_other_locked(const vyr_stage_s* stage, uint64_t self) {
    return (__atomic_load_n(&stage->flags, __ATOMIC_ACQUIRE) & VYR_STAGE_HELD_FOR_RECORDING) && stage->holder_thread != self;
}
bool vyr__stage_held_by_other_thread(vyr_stage_s* stage);
void vyr__stage_wait_out_hold_locked(vyr_stage_s* stage, uint64_t self);
inline void vyr__stage_clear_flags(vyr_stage_s* stage, uint32_t bits) { __atomic_fetch_and(&stage->flags, ~bits, __ATOMIC_ACQ_REL); } // clears bits

// Appends to a list whose count the non-waiting queries read while the tick runs (the active lists,
// control_emitters, free_effects): the row is written first, then the count is stored atomically.
template <typename T>
inline T* vyr__stage_list_append(vyr_vector_t<T>* list, const T& value) {
    if (list->size == list->capacity) list->grow_to(list->grow_capacity(list->size + 1));
    T* row = &list->data[list->size];
    *row = value;
    __atomic_store_n(&list->size, list->size + 1, __ATOMIC_RELEASE);
    return row;
}

// Adds an effect descriptor of a library to the stage (the editor's road; a host adds templates).
uint32_t vyr__add_effect_to_stage(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor); // the effect handle; VYR_INVALID_EFFECT_HANDLE when refused

// Effect handle: (generation << 16) | slot in 32 bits, so a slot holds at most 65536 effects
// (max_effects is capped there) and a handle can match again after 65536 reuses of its slot.
// Spawn-location handle: (effect handle << 32) | (generation << 20) | index.
bool vyr__effect_handle_valid(const vyr_stage_s* stage, uint32_t handle);         // slot in range and generation matching
bool vyr__spawn_location_handle_valid(const vyr_stage_s* stage, uint64_t handle); // effect valid, takes locations, record generation matching
uint32_t vyr__effect_handle(const vyr_stage_s* stage, uint32_t slot);             // the current handle of a slot
uint32_t vyr__stage_instance_capacity(uint32_t max_particles);                    // max(8, max_particles rounded down to 4, plus 4)
bool vyr__stage_runs_inline(const vyr_stage_s* stage);                         // single-threaded, or the library has no worker threads: jobs run on the tick thread
uint32_t vyr__stage_gpu_capacity(uint32_t capacity);                              // rounded up to a multiple of 64

void vyr__free_particle_list(vyr_stage_s* stage, uint32_t emitter);       // gives an emitter's bank back to its descriptor's pool
void vyr__free_spawn_location_list(vyr_stage_s* stage, uint32_t emitter); // gives an emitter's spawn-location list back to the pool
void vyr__free_all_particle_lists(vyr_stage_s* stage);                   // frees every bank's memory
void vyr__free_all_spawn_location_lists(vyr_stage_s* stage);             // frees every spawn-location list's memory
void vyr__free_all_user_spawn_locations(vyr_stage_s* stage);             // frees every user spawn-location set
void vyr__resize_particle_soa_callback(vyr_soa_buffer_s* buffer, uint32_t first_new_row); // grow hook of every particle bank
void vyr__toggle_sprites_with_uid(vyr_stage_s* stage, bool on);          // capture on (reserves uid records) or off (frees them)
void vyr__clear_gpu_groups(vyr_stage_s* stage);                          // gives every GPU group's range back and empties the group lists and frame arrays
void vyr__free_gpu_arrays(vyr_stage_s* stage);                           // clears the groups and frees the group lists and frame arrays
void vyr__clear_user_spawn_locations(vyr_user_spawn_locations_s* set);   // empties a set, invalidating its handles

// Seams for the per-record arrays other modules own.
void vyr__free_effect_state_arrays(vyr_effect_state_s* state);                   // depth lists and emitter-index lists
void vyr__free_particle_emitter_state_arrays(vyr_particle_emitter_state_s* state);
void vyr__free_ribbon_emitter_state_arrays(vyr_ribbon_emitter_state_s* state);
void vyr__free_ribbon_bucket_arrays(vyr_ribbon_bucket_s* bucket);               // also resets its counters
void vyr__stage_free_pools(vyr_stage_s* stage);                                 // frees both pools' lists and keys

// Ribbon simulation in a stage: the ribbon buckets that group ribbon emitters by caller key and
// segment count, paths sampled into cached runs of segments, the per-tick emitter update that starts
// ribbons, and the control and ages jobs that run over every bucket's ribbons.
#pragma once

#include "vyrelight.h"

struct vyr_emitter_path_s;
struct vyr_library_s;
struct vyr_work_queue_s;

// Bucket keys: (caller key << 32) | segment count.
inline uint64_t vyr__ribbon_bucket_key(uint32_t caller_key, uint32_t segment_count) { return ((uint64_t)caller_key << 32) | segment_count; } // the key of a bucket
inline bool vyr__ribbon_buffer_readable(const vyr_ribbon_bucket_s* bucket) { // the bucket's ribbon buffer has all its arrays
    return bucket->ribbon_buffer.data && bucket->ribbon_buffer.arrays.size >= VYR_RIBBON_ARRAY_COUNT;
}
template <typename T>
inline T* vyr__ribbon_array(vyr_ribbon_bucket_s* bucket, uint32_t array) { // one per-ribbon array of a readable buffer, unchecked
    return (T*)bucket->ribbon_buffer.arrays.data[array].pointer;
}

// ---- Buckets and paths (ribbon_buckets.cpp) -------------------------------------------------------
uint32_t vyr__get_ribbon_samples_per_segment(vyr_graph_list_s* list); // 1, 2, 4 or 8, from the clip-size graph
uint64_t vyr__ribbon_path_cache_key(const vyr_library_s* library, uint32_t path_index, uint32_t samples); // XXH64 of library id, samples, path index, path hash
vyr_ribbon_bucket_s* vyr__init_ribbon_segment_buffer(vyr_stage_s* stage, uint64_t bucket_key, const vyr_ribbon_buffer_info_s* info, uint32_t caller_key); // makes or re-initialises the bucket of the key; a null info gives the default
vyr_ribbon_bucket_s* vyr__find_ribbon_bucket(vyr_stage_s* stage, uint64_t bucket_key); // null when absent
uint32_t vyr__cached_ribbon_path_run(const vyr_ribbon_bucket_s* bucket, uint64_t path_key); // first segment of the bucket's run of a path cache key; VYR_NONE when not cached
void vyr__release_ribbon_slot(vyr_ribbon_bucket_s* bucket, uint32_t slot); // alive bit off, slot onto the free slots, live count - 1
void vyr__release_ribbon_emitter_ribbons(vyr_stage_s* stage, vyr_ribbon_bucket_s* fallback, vyr_ribbon_emitter_state_s* state); // the current list's ribbons back to the bucket of the state's key (else `fallback`, if any), lists emptied, state retired

// ---- Jobs (ribbon_control.cpp, ribbon_emitters.cpp) -----------------------------------------------
void vyr__control_ribbons(vyr_work_queue_s* queue, void* entry);      // graphs over each ribbon's life and image frames; entry: vyr_control_ribbon_work_entry_s
void vyr__control_ribbons_ages(vyr_work_queue_s* queue, void* entry); // ages, repeats and releases ribbons, widens the draw bounds; entry: vyr_control_ribbon_work_entry_s
void vyr__update_ribbon_bucket_emitters(vyr_work_queue_s* queue, void* entry); // updates or retires the bucket's emitters; entry: vyr_ribbon_work_entry_s
void vyr__update_ribbon_emitter(uint32_t emitter, vyr_work_queue_s* queue, vyr_ribbon_work_entry_s* entry); // one emitter's tick: place it, start its ribbons
void vyr__finish_ribbon_emitter_jobs(vyr_stage_s* stage); // on the tick thread after the emitter jobs: uids of new ribbons and retired rows, in bucket order
vyr_quaternion_t vyr__turn_up_to(vyr_vec3_t direction); // the shortest turn taking +y to a unit direction (a half turn about x near -y)

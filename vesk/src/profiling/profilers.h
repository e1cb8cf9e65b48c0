// The CPU and GPU profilers of a context: their records, the smoothing they share, and the steps
// the frame cycle and frame execution call (collection at frame begin, the zones execution opens).
// Everything runs on the context's thread and allocates only at creation.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_PROFILE_NO_ZONE 0xFFFFFFFFu       // no pass zone open
#define VESK_PROFILE_DEFAULT_ALPHA 0.1f
#define VESK_PROFILE_MINIMUM_ALPHA 0.001f
#define VESK_GPU_PROFILE_ZONE_CAPACITY (VESK_GPU_PROFILE_QUERY_CAPACITY / 2)
#define VESK_PROFILE_SLOTS 2                   // frame-in-flight slots

struct vesk_gpu_profiler_t {
    uint32_t query_capacity;                   // timestamp queries per slot (512)
    uint32_t used_queries[VESK_PROFILE_SLOTS]; // next free query per slot; a zone takes two
    vesk_gpu_profile_zone_s* zones[VESK_PROFILE_SLOTS]; // per slot: zone i uses queries 2i and 2i + 1
    uint64_t* timestamps[VESK_PROFILE_SLOTS];  // per slot, the read-back values (owned by the backend record)
    vesk_gpu_profile_zone_s* results;          // the last read-back frame's zones
    uint32_t result_count;
    double total_time;                         // microseconds, earliest start to latest end
    vesk_gpu_profile_smoothed_s* smoothed;
    uint32_t smoothed_count;
    double smoothed_total;
    float alpha;                               // within 0.001 to 1
    float timestamp_period;                    // nanoseconds per tick
    uint32_t enabled;
    uint32_t zone_stack[VESK_GPU_PROFILE_MAX_DEPTH]; // first query of each open zone, innermost last
    uint32_t depth;
    uint32_t last_pass_zone;                   // first query of the zone execution opened for the running pass
    void* backend;                             // the backend's record: query pools and result arrays
};

struct vesk_cpu_profiler_t {
    vesk_cpu_profile_zone_s* zones;            // this frame's zones
    uint32_t zone_count;
    uint32_t zone_capacity;                    // 256
    uint64_t start_times[VESK_CPU_PROFILE_MAX_DEPTH]; // microseconds, per open zone
    uint32_t zone_stack[VESK_CPU_PROFILE_MAX_DEPTH];  // zone index of each open zone, innermost last
    uint32_t depth;
    vesk_cpu_profile_zone_s* results;          // the last finished frame's zones
    uint32_t result_count;
    double total_time;
    vesk_cpu_profile_smoothed_s* smoothed;
    uint32_t smoothed_count;
    double smoothed_total;
    float alpha;
    uint32_t pass_zone;                        // the CPU zone of the running pass, VESK_PROFILE_NO_ZONE when none
    uint64_t frame_start;                      // microseconds
    uint32_t enabled;
};

// Wall-clock microseconds: seconds x 1,000,000 + nanoseconds / 1,000.
uint64_t vesk__profile_now_microseconds();
// Alpha kept within 0.001 to 1.
float vesk__clamp_profile_alpha(float alpha);

// Smooths a frame's zones into the smoothed entries (capacity entries at most) with alpha, then
// ages, removes and orders the entries. Zones flagged idle are skipped.
void vesk__smooth_cpu_profile(const vesk_cpu_profile_zone_s* zones, uint32_t zone_count, vesk_cpu_profile_smoothed_s* smoothed,
                              uint32_t* smoothed_count, uint32_t capacity, float alpha);
void vesk__smooth_gpu_profile(const vesk_gpu_profile_zone_s* zones, uint32_t zone_count, vesk_gpu_profile_smoothed_s* smoothed,
                              uint32_t* smoothed_count, uint32_t capacity, float alpha);
// The smoothed total: the total itself while the smoothed total is 0, else the exponential blend.
double vesk__smooth_profile_total(double smoothed_total, double total, float alpha);

// CPU profiler on its own record (the context functions forward here).
bool vesk__initialise_cpu_profiler(vesk_cpu_profiler_t* profiler, yorp_allocator* allocator); // arrays from the allocator; false when short
void vesk__free_cpu_profiler(vesk_cpu_profiler_t* profiler, yorp_allocator* allocator);
void vesk__begin_cpu_zone(vesk_cpu_profiler_t* profiler, const char* name, uint64_t now);     // opens a zone with a formatted name
void vesk__end_cpu_zone(vesk_cpu_profiler_t* profiler, uint64_t now);                         // closes the innermost zone
// Closes what is open, copies the zones into the results, totals and smooths them, and starts
// the next frame at now.
void vesk__collect_cpu_profile(vesk_cpu_profiler_t* profiler, uint64_t now);

// GPU profiler of a context.
bool vesk__initialise_gpu_profiler(vesk_context_t* context);   // the backend and arrays; disabled (false) when the queries cannot be made
void vesk__free_gpu_profiler(vesk_context_t* context);        // pools destroyed, arrays freed
void vesk__collect_gpu_profile(vesk_context_t* context);      // frame begin: read back, smooth, reset the slot's queries

// Profilers of a context together: made from the create-info flags, freed at clean-up.
bool vesk__initialise_profilers(vesk_context_t* context, uint32_t info_flags);
void vesk__free_profilers(vesk_context_t* context);
// Frame begin: the GPU and CPU collections.
void vesk__collect_profiles(vesk_context_t* context);

// Execution's zones: the CPU profiler of the context when it is on, else null.
vesk_cpu_profiler_t* vesk__active_cpu_profiler(vesk_context_t* context);
// The zone execution opens round a pass: a GPU zone of depth 0 with the pass's queue kind (not
// pushed on the stack); it becomes the last pass zone. Nothing without a profiler on the list.
void vesk__begin_gpu_pass_zone(vesk_command_list_t* list, const char* name, uint32_t queue_kind);
void vesk__end_gpu_pass_zone(vesk_command_list_t* list);

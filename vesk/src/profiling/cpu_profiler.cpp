// The CPU profiler: named, nested zones timed with the wall clock, collected when a frame begins.

#include <stdio.h>
#include <string.h>

#include "context/context.h"
#include "memory/host_memory.h"
#include "profiling/profilers.h"

// Records timed zones into a fixed array during a frame and publishes them when the next one
// starts. A begin appends a zone and pushes its index and start time on a stack; an end pops the
// stack and writes the elapsed time, so zones close in reverse order of opening. Collecting closes
// what is still open, copies the zones to a second array for readers, updates the smoothed values
// and empties the first. The arrays are allocated once here, and the functions that record zones
// reach them through vesk__active_cpu_profiler.
bool vesk__initialise_cpu_profiler(vesk_cpu_profiler_t* profiler, yorp_allocator* allocator) {
    memset(profiler, 0, sizeof(*profiler));
    uint64_t zone_bytes = sizeof(vesk_cpu_profile_zone_s) * VESK_CPU_PROFILE_CAPACITY;
    uint64_t smoothed_bytes = sizeof(vesk_cpu_profile_smoothed_s) * VESK_CPU_PROFILE_CAPACITY;
    profiler->zones = (vesk_cpu_profile_zone_s*)vesk__allocate(allocator, zone_bytes);
    profiler->results = (vesk_cpu_profile_zone_s*)vesk__allocate(allocator, zone_bytes);
    profiler->smoothed = (vesk_cpu_profile_smoothed_s*)vesk__allocate(allocator, smoothed_bytes);
    if (!profiler->zones || !profiler->results || !profiler->smoothed) {
        vesk__free_cpu_profiler(profiler, allocator);
        return false;
    }
    memset(profiler->zones, 0, zone_bytes);
    memset(profiler->results, 0, zone_bytes);
    memset(profiler->smoothed, 0, smoothed_bytes);
    profiler->zone_capacity = VESK_CPU_PROFILE_CAPACITY;
    profiler->enabled = 1;
    profiler->alpha = VESK_PROFILE_DEFAULT_ALPHA;
    profiler->pass_zone = VESK_PROFILE_NO_ZONE;
    return true;
}

// Also cleans up after a failed initialisation, when some arrays may be null. Clearing the record
// afterwards leaves zones null, which vesk__active_cpu_profiler reads as no profiler.
void vesk__free_cpu_profiler(vesk_cpu_profiler_t* profiler, yorp_allocator* allocator) {
    if (profiler->zones) yorp_Free(allocator, profiler->zones);
    if (profiler->results) yorp_Free(allocator, profiler->results);
    if (profiler->smoothed) yorp_Free(allocator, profiler->smoothed);
    memset(profiler, 0, sizeof(*profiler));
}

void vesk__begin_cpu_zone(vesk_cpu_profiler_t* profiler, const char* name, uint64_t now) {
    if (profiler->zone_count >= profiler->zone_capacity || profiler->depth >= VESK_CPU_PROFILE_MAX_DEPTH) return;
    vesk_cpu_profile_zone_s* zone = &profiler->zones[profiler->zone_count];
    // The name is passed as an argument, not as the format, so a percent sign left in it stays
    // plain text; a name longer than the field is cut.
    snprintf(zone->name, sizeof(zone->name), "%s", name);
    zone->time = 0.0;
    zone->depth = profiler->depth + 1;
    zone->idle = 0;
    // The stack holds indexes into zones, as a parent and its latest child need not be neighbours.
    // After A opens, B opens and closes and C opens, the stack is 0, 2, with A at depth 1 and B
    // and C at depth 2.
    profiler->zone_stack[profiler->depth] = profiler->zone_count;
    profiler->start_times[profiler->depth] = now;
    profiler->depth++;
    profiler->zone_count++;
}

void vesk__end_cpu_zone(vesk_cpu_profiler_t* profiler, uint64_t now) {
    if (profiler->depth == 0) return;
    profiler->depth--;
    uint64_t start = profiler->start_times[profiler->depth];
    // A wall clock set back mid-zone gives 0, not an enormous unsigned difference.
    profiler->zones[profiler->zone_stack[profiler->depth]].time = now > start ? (double)(now - start) : 0.0;
}

// The sum of the positive times of the zones at the smallest depth present.
static double outermost_total(const vesk_cpu_profile_zone_s* zones, uint32_t count) {
    uint32_t smallest = UINT32_MAX;
    // Only the outermost zones count, because a parent's time already contains its children's.
    // Zones of 10 and 6 at depth 1, with a child of 4 at depth 2, total 16 and not 20.
    for (uint32_t i = 0; i < count; ++i) smallest = zones[i].depth < smallest ? zones[i].depth : smallest;
    double total = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (zones[i].depth == smallest && zones[i].time > 0.0) total += zones[i].time;
    }
    return total;
}

void vesk__collect_cpu_profile(vesk_cpu_profiler_t* profiler, uint64_t now) {
    while (profiler->depth > 0) vesk__end_cpu_zone(profiler, now);
    // A frame without zones clears the results and the total but leaves the smoothed values as
    // they were, so they do not sink towards zero.
    if (profiler->zone_count == 0) {
        profiler->result_count = 0;
        profiler->total_time = 0.0;
    } else {
        // Readers get this copy, so the next frame can refill zones from index 0 while the results
        // stay put until the next collect.
        memcpy(profiler->results, profiler->zones, sizeof(vesk_cpu_profile_zone_s) * profiler->zone_count);
        profiler->result_count = profiler->zone_count;
        profiler->total_time = outermost_total(profiler->results, profiler->result_count);
        vesk__smooth_cpu_profile(profiler->results, profiler->result_count, profiler->smoothed, &profiler->smoothed_count,
                                 profiler->zone_capacity, profiler->alpha);
        profiler->smoothed_total = vesk__smooth_profile_total(profiler->smoothed_total, profiler->total_time, profiler->alpha);
    }
    profiler->zone_count = 0;
    profiler->depth = 0;
    profiler->frame_start = now;
}

// ------------------------------------------------------------------------------------------------
// The context's CPU profiler
// ------------------------------------------------------------------------------------------------

vesk_cpu_profiler_t* vesk__active_cpu_profiler(vesk_context_t* context) {
    if (!context || !context->cpu_profiler.zones || !context->cpu_profiler.enabled) return nullptr;
    return &context->cpu_profiler;
}

void vesk_BeginCPUProfile(vesk_context_t* context, const char* format, ...) {
    vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context);
    if (!profiler || !format) return;
    char name[VESK_PROFILE_NAME_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    vesk__begin_cpu_zone(profiler, name, vesk__profile_now_microseconds());
}

void vesk_EndCPUProfile(vesk_context_t* context) {
    if (vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context)) vesk__end_cpu_zone(profiler, vesk__profile_now_microseconds());
}

vesk_cpu_profile_zone_s* vesk_MarkCPUProfileIdle(vesk_context_t* context) {
    vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context);
    if (!profiler || profiler->depth == 0) return nullptr;
    // The innermost open zone is one below depth. The mark travels with the zone into the results,
    // and beginning a zone clears it, as the slots are reused.
    vesk_cpu_profile_zone_s* zone = &profiler->zones[profiler->zone_stack[profiler->depth - 1]];
    zone->idle = 1;
    return zone;
}

void vesk_EnableCPUProfiling(vesk_context_t* context, bool enabled) {
    // A context made without the CPU profiler has no zone arrays to switch on.
    if (!context || !context->cpu_profiler.zones) return;
    context->cpu_profiler.enabled = enabled ? 1 : 0;
    if (enabled) context->flags |= vesk_context_flag_cpu_profiling;
    else context->flags &= ~(uint32_t)vesk_context_flag_cpu_profiling;
}

void vesk_SetCPUProfileSmoothingAlpha(vesk_context_t* context, float alpha) {
    if (context) context->cpu_profiler.alpha = vesk__clamp_profile_alpha(alpha);
}

// Hands out the profiler's own array, which the next collect that finds zones overwrites. Read
// only count entries: after an empty frame the pointer is still set while count is 0.
const vesk_cpu_profile_zone_s* vesk_GetCPUProfileResults(vesk_context_t* context, uint32_t* count) {
    if (count) *count = context ? context->cpu_profiler.result_count : 0;
    return context ? context->cpu_profiler.results : nullptr;
}

const vesk_cpu_profile_smoothed_s* vesk_GetCPUProfileSmoothedResults(vesk_context_t* context, uint32_t* count) {
    if (count) *count = context ? context->cpu_profiler.smoothed_count : 0;
    return context ? context->cpu_profiler.smoothed : nullptr;
}

double vesk_GetCPUProfileTotalTime(vesk_context_t* context) { return context ? context->cpu_profiler.total_time : 0.0; }
double vesk_GetCPUProfileSmoothedTotalTime(vesk_context_t* context) { return context ? context->cpu_profiler.smoothed_total : 0.0; }

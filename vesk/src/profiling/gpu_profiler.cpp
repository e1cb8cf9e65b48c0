// The GPU profiler: named, nested zones of recorded commands bracketed by timestamp queries, one
// query pool per frame-in-flight slot, read back when the slot comes round again.

#include <stdio.h>
#include <string.h>

#include "commands/command_list.h"
#include "context/context.h"
#include "device/device.h"
#include "memory/host_memory.h"
#include "profiling/profilers.h"

// Times recorded GPU commands, from writing timestamps during recording to smoothed times a caller
// can fetch. Opening a zone claims two neighbouring queries and a record in the current slot, and
// closing it writes the second query. At frame begin, collection turns the slot's ticks into
// microseconds, blends them into the smoothed entries, and then empties the slot for new
// recording. The slot counts and the zone stack live in one record per context, so a zone has to
// open and close within the same frame.
static bool allocate_gpu_arrays(vesk_gpu_profiler_t* profiler, yorp_allocator* allocator) {
    uint64_t zone_bytes = sizeof(vesk_gpu_profile_zone_s) * VESK_GPU_PROFILE_ZONE_CAPACITY;
    uint64_t smoothed_bytes = sizeof(vesk_gpu_profile_smoothed_s) * VESK_GPU_PROFILE_ZONE_CAPACITY;
    for (auto& zones : profiler->zones) {
        zones = (vesk_gpu_profile_zone_s*)vesk__allocate(allocator, zone_bytes);
        if (!zones) return false;
        memset(zones, 0, zone_bytes);
    }
    profiler->results = (vesk_gpu_profile_zone_s*)vesk__allocate(allocator, zone_bytes);
    profiler->smoothed = (vesk_gpu_profile_smoothed_s*)vesk__allocate(allocator, smoothed_bytes);
    if (!profiler->results || !profiler->smoothed) return false;
    memset(profiler->results, 0, zone_bytes);
    memset(profiler->smoothed, 0, smoothed_bytes);
    return true;
}

// Builds in an order that failure can undo: a zeroed record, the backend, then the arrays. Because
// vesk__free_gpu_profiler tests each pointer, it can clean up after an allocation that stopped
// half way.
bool vesk__initialise_gpu_profiler(vesk_context_t* context) {
    vesk_gpu_profiler_t* profiler = &context->gpu_profiler;
    memset(profiler, 0, sizeof(*profiler));
    profiler->query_capacity = VESK_GPU_PROFILE_QUERY_CAPACITY;
    profiler->enabled = 1;
    vesk_platform_t* platform = context->device->platform;
    if (!platform->create_gpu_profiler_backend || !platform->create_gpu_profiler_backend(context, profiler)) {
        profiler->enabled = 0;
        return false;
    }
    if (!allocate_gpu_arrays(profiler, vesk__context_allocator(context))) {
        vesk__free_gpu_profiler(context);
        return false;
    }
    profiler->alpha = VESK_PROFILE_DEFAULT_ALPHA;
    // Zero is a real query index, the first of a slot, so a zeroed field would look like an open
    // pass zone.
    profiler->last_pass_zone = VESK_PROFILE_NO_ZONE;
    context->flags |= vesk_context_flag_gpu_profiling;
    return true;
}

void vesk__free_gpu_profiler(vesk_context_t* context) {
    vesk_gpu_profiler_t* profiler = &context->gpu_profiler;
    yorp_allocator* allocator = vesk__context_allocator(context);
    if (profiler->backend && context->device->platform->cleanup_gpu_profiler_backend) {
        context->device->platform->cleanup_gpu_profiler_backend(profiler);
    }
    for (auto* zones : profiler->zones) {
        if (zones) yorp_Free(allocator, zones);
    }
    if (profiler->results) yorp_Free(allocator, profiler->results);
    if (profiler->smoothed) yorp_Free(allocator, profiler->smoothed);
    // Zeroing also clears the enabled field and the backend, so list_profiler returns null for a
    // list that still points at this record.
    memset(profiler, 0, sizeof(*profiler));
    context->flags &= ~(uint32_t)vesk_context_flag_gpu_profiling;
}

// Reads back the slot's zones into the results with their times, and the frame's span.
static void read_back_slot(vesk_gpu_profiler_t* profiler, vesk_platform_t* platform, uint32_t slot) {
    // Cleared before the early return, so a slot without queries or a failed read-back reports an
    // empty frame instead of repeating the previous one.
    profiler->result_count = 0;
    profiler->total_time = 0.0;
    uint32_t used = profiler->used_queries[slot];
    if (used == 0 || !platform->readback_gpu_timestamps(profiler, slot, used)) return;
    const uint64_t* stamps = profiler->timestamps[slot];
    // The period is in nanoseconds per tick: at 1 ns, 4000 ticks give 4 microseconds.
    double microseconds_per_tick = (double)profiler->timestamp_period / 1000.0;
    uint32_t count = used / 2;
    uint64_t earliest = UINT64_MAX, latest = 0;
    for (uint32_t z = 0; z < count; ++z) {
        uint64_t start = stamps[2 * z], end = stamps[2 * z + 1];
        vesk_gpu_profile_zone_s zone = profiler->zones[slot][z];
        // A zone whose end was never written reads as no time, never as a wrapped difference.
        zone.time = end > start ? (double)(end - start) * microseconds_per_tick : 0.0;
        profiler->results[z] = zone;
        if (start < earliest) earliest = start;
        if (end > latest) latest = end;
    }
    profiler->result_count = count;
    // The span from first start to last end, not the sum of the zones. At 1 ns per tick, zones
    // from 1000 to 5000 and from 3000 to 9000 take 4 and 6 microseconds, but the total is 8.
    profiler->total_time = latest > earliest ? (double)(latest - earliest) * microseconds_per_tick : 0.0;
}

// Has to run before the new frame records its first zone, since it empties the slot that recording
// then fills.
void vesk__collect_gpu_profile(vesk_context_t* context) {
    vesk_gpu_profiler_t* profiler = &context->gpu_profiler;
    if (!(context->flags & vesk_context_flag_gpu_profiling) || !profiler->enabled || !profiler->backend) return;
    vesk_platform_t* platform = context->device->platform;
    // The current slot's work has just been waited for, so its queries are final: reading them
    // needs no wait on the GPU, and never waits on queries whose commands were not submitted.
    uint32_t slot = context->frame_in_flight;
    read_back_slot(profiler, platform, slot);
    // Without results the smoothed entries are neither blended nor aged, while the total below
    // still moves towards 0: at alpha 0.1, 100 becomes 90.
    if (profiler->result_count > 0) {
        vesk__smooth_gpu_profile(profiler->results, profiler->result_count, profiler->smoothed, &profiler->smoothed_count,
                                 profiler->query_capacity / 2, profiler->alpha);
    }
    profiler->smoothed_total = vesk__smooth_profile_total(profiler->smoothed_total, profiler->total_time, profiler->alpha);
    // The reset follows the read-back, which still needs the old stamps and count. Clearing the
    // depth and pass zone drops zones left open, whose query indexes mean nothing in an emptied
    // slot.
    platform->reset_gpu_query_pool(profiler, slot);
    profiler->used_queries[slot] = 0;
    profiler->depth = 0;
    profiler->last_pass_zone = VESK_PROFILE_NO_ZONE;
}

// ------------------------------------------------------------------------------------------------
// Zones
// ------------------------------------------------------------------------------------------------

static vesk_gpu_profiler_t* list_profiler(vesk_command_list_t* list) {
    if (!list || !list->gpu_profiler || !list->gpu_profiler->enabled || !list->gpu_profiler->backend) return nullptr;
    return list->gpu_profiler;
}

// Takes the next two queries of the slot and writes the start timestamp; the zone's first query,
// or VESK_PROFILE_NO_ZONE when the slot has no two queries left.
static uint32_t open_zone(vesk_command_list_t* list, vesk_gpu_profiler_t* profiler, const char* name, uint32_t queue_kind, uint32_t depth) {
    uint32_t slot = list->context->frame_in_flight;
    uint32_t query = profiler->used_queries[slot];
    // Both queries are claimed at once, so the end stamp keeps its place even if later zones fill
    // the slot. With 512 queries, 510 is the last start accepted and belongs to zone 255.
    if (query + 2 > profiler->query_capacity) return VESK_PROFILE_NO_ZONE;
    list->device->platform->write_timestamp(list, profiler, slot, query, 0);
    vesk_gpu_profile_zone_s* zone = &profiler->zones[slot][query / 2];
    snprintf(zone->name, sizeof(zone->name), "%s", name);
    zone->time = 0.0;
    zone->queue_kind = queue_kind;
    zone->depth = depth;
    // Records are reused when the slot comes round, so an idle mark from an earlier frame has to
    // go.
    zone->idle = 0;
    profiler->used_queries[slot] = query + 2;
    return query;
}

void vesk_BeginGPUProfile(vesk_command_list_t* list, const char* format, ...) {
    vesk_gpu_profiler_t* profiler = list_profiler(list);
    // The stack holds 8 open zones: a ninth is ignored like a zone without queries.
    if (!profiler || !format || profiler->depth >= VESK_GPU_PROFILE_MAX_DEPTH) return;
    char name[VESK_PROFILE_NAME_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    // Depths start at 1 here because depth 0 belongs to the pass zones.
    uint32_t query = open_zone(list, profiler, name, 0, profiler->depth + 1);
    if (query == VESK_PROFILE_NO_ZONE) return;
    profiler->zone_stack[profiler->depth++] = query;
}

void vesk_EndGPUProfile(vesk_command_list_t* list) {
    vesk_gpu_profiler_t* profiler = list_profiler(list);
    if (!profiler || profiler->depth == 0) return;
    // The stack holds the zone's first query, and the end stamp goes into the one after it: a zone
    // opened on query 2 closes on query 3.
    uint32_t query = profiler->zone_stack[--profiler->depth];
    list->device->platform->write_timestamp(list, profiler, list->context->frame_in_flight, query + 1, 1);
}

// When no queries are left, the pass zone becomes VESK_PROFILE_NO_ZONE and the matching end call
// writes nothing.
void vesk__begin_gpu_pass_zone(vesk_command_list_t* list, const char* name, uint32_t queue_kind) {
    vesk_gpu_profiler_t* profiler = list_profiler(list);
    if (!profiler) return;
    profiler->last_pass_zone = open_zone(list, profiler, name, queue_kind, 0);
}

void vesk__end_gpu_pass_zone(vesk_command_list_t* list) {
    vesk_gpu_profiler_t* profiler = list_profiler(list);
    if (!profiler || profiler->last_pass_zone == VESK_PROFILE_NO_ZONE) return;
    list->device->platform->write_timestamp(list, profiler, list->context->frame_in_flight, profiler->last_pass_zone + 1, 1);
    profiler->last_pass_zone = VESK_PROFILE_NO_ZONE;
}

// Marks the innermost open zone, or the pass zone when the stack is empty. Smoothing skips idle
// zones, so the smoothed entry keeps its time and ages as unseen instead of being pulled down; the
// raw results and the total still include the zone.
void vesk_MarkProfileIdle(vesk_command_list_t* list) {
    if (vesk_gpu_profiler_t* profiler = list_profiler(list)) {
        uint32_t slot = list->context->frame_in_flight;
        uint32_t query = profiler->depth > 0 ? profiler->zone_stack[profiler->depth - 1] : profiler->last_pass_zone;
        if (query != VESK_PROFILE_NO_ZONE) profiler->zones[slot][query / 2].idle = 1;
    }
    vesk_cpu_profiler_t* cpu = list ? vesk__active_cpu_profiler(list->context) : nullptr;
    if (cpu && cpu->pass_zone != VESK_PROFILE_NO_ZONE && cpu->depth > 0) vesk_MarkCPUProfileIdle(list->context);
}

void vesk_EnableGPUProfiling(vesk_context_t* context, bool enabled) {
    // The backend test keeps a profiler that has been freed from being switched on again.
    if (context && context->gpu_profiler.backend) context->gpu_profiler.enabled = enabled ? 1 : 0;
}

// Used from the next collection on. An alpha of 1 turns smoothing off, since each new value
// replaces the old one; a NaN becomes 0.001.
void vesk_SetGPUProfileSmoothingAlpha(vesk_context_t* context, float alpha) {
    if (context) context->gpu_profiler.alpha = vesk__clamp_profile_alpha(alpha);
}

// Returns the profiler's own array, which the next collection overwrites and
// vesk__free_gpu_profiler frees. Entries past the count are left over from earlier frames.
const vesk_gpu_profile_zone_s* vesk_GetGPUProfileResults(vesk_context_t* context, uint32_t* count) {
    if (count) *count = context ? context->gpu_profiler.result_count : 0;
    return context ? context->gpu_profiler.results : nullptr;
}

// Can hold zones that the raw results lack, because unseen entries stay until they pass the age
// limit.
const vesk_gpu_profile_smoothed_s* vesk_GetGPUProfileSmoothedResults(vesk_context_t* context, uint32_t* count) {
    if (count) *count = context ? context->gpu_profiler.smoothed_count : 0;
    return context ? context->gpu_profiler.smoothed : nullptr;
}

double vesk_GetGPUProfileTotalTime(vesk_context_t* context) { return context ? context->gpu_profiler.total_time : 0.0; }
double vesk_GetGPUProfileSmoothedTotalTime(vesk_context_t* context) { return context ? context->gpu_profiler.smoothed_total : 0.0; }

// ------------------------------------------------------------------------------------------------
// Both profilers of a context
// ------------------------------------------------------------------------------------------------

bool vesk__initialise_profilers(vesk_context_t* context, uint32_t info_flags) {
    // A GPU profiler that cannot be made stays disabled; the context is still usable.
    if (info_flags & vesk_context_info_flag_gpu_profiler) vesk__initialise_gpu_profiler(context);
    if (info_flags & vesk_context_info_flag_cpu_profiler) {
        // Unlike the GPU part, a CPU profiler that cannot be made fails the whole call.
        if (!vesk__initialise_cpu_profiler(&context->cpu_profiler, vesk__context_allocator(context))) return false;
        context->flags |= vesk_context_flag_cpu_profiling;
    }
    return true;
}

void vesk__free_profilers(vesk_context_t* context) {
    vesk__free_gpu_profiler(context);
    vesk__free_cpu_profiler(&context->cpu_profiler, vesk__context_allocator(context));
    context->flags &= ~(uint32_t)vesk_context_flag_cpu_profiling;
}

// The clock is read after the GPU collection, so the time spent on read-back falls before the next
// CPU frame starts.
void vesk__collect_profiles(vesk_context_t* context) {
    vesk__collect_gpu_profile(context);
    if (vesk_cpu_profiler_t* profiler = vesk__active_cpu_profiler(context)) vesk__collect_cpu_profile(profiler, vesk__profile_now_microseconds());
}

// Smoothing of profiler results over frames, shared by the CPU and GPU profilers: each zone of a
// frame is matched to a smoothed entry by depth and name, its time, variance and interval are
// blended exponentially, unseen entries age out, and the entries are kept in display order.

#include <string.h>
#include <time.h>

#include "profiling/profilers.h"

uint64_t vesk__profile_now_microseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

float vesk__clamp_profile_alpha(float alpha) {
    // A NaN becomes the minimum rather than passing both comparisons.
    if (!(alpha >= VESK_PROFILE_MINIMUM_ALPHA)) return VESK_PROFILE_MINIMUM_ALPHA;
    return alpha > 1.0f ? 1.0f : alpha;
}

double vesk__smooth_profile_total(double smoothed_total, double total, float alpha) {
    if (smoothed_total == 0.0) return total;
    return (1.0 - alpha) * smoothed_total + alpha * total;
}

// The queue kind is copied for GPU entries only.
static void copy_queue_kind(vesk_cpu_profile_smoothed_s*, const vesk_cpu_profile_zone_s&) {}
static void copy_queue_kind(vesk_gpu_profile_smoothed_s* entry, const vesk_gpu_profile_zone_s& zone) { entry->queue_kind = zone.queue_kind; }

template <typename Entry, typename Zone>
static Entry* find_unseen_entry(Entry* smoothed, uint32_t count, const Zone& zone) {
    for (uint32_t e = 0; e < count; ++e) {
        Entry* entry = &smoothed[e];
        if (!entry->seen && entry->depth == zone.depth && strncmp(entry->name, zone.name, VESK_PROFILE_NAME_SIZE) == 0) return entry;
    }
    return nullptr;
}

template <typename Entry, typename Zone>
static void blend_entry(Entry* entry, const Zone& zone, uint32_t order, float alpha) {
    double t = zone.time;
    entry->time = (1.0 - alpha) * entry->time + alpha * t;
    double deviation = t - entry->time;
    entry->variance = (1.0 - alpha) * entry->variance + alpha * deviation * deviation;
    double frames = (double)entry->frames_since_seen + 1.0;
    entry->interval = entry->interval == 0.0 ? frames : (1.0 - alpha) * entry->interval + alpha * frames;
    entry->display_order = order;
    copy_queue_kind(entry, zone);
    entry->seen = 1;
}

template <typename Entry, typename Zone>
static void start_entry(Entry* entry, const Zone& zone, uint32_t order) {
    memset(entry, 0, sizeof(*entry));
    memcpy(entry->name, zone.name, VESK_PROFILE_NAME_SIZE);
    entry->name[VESK_PROFILE_NAME_SIZE - 1] = 0;
    entry->time = zone.time;
    entry->depth = zone.depth;
    entry->display_order = order;
    copy_queue_kind(entry, zone);
    entry->seen = 1;
}

// Seen entries restart their count; unseen ones age, are removed past the limit, and otherwise
// take the order right after the entry before them.
template <typename Entry>
static uint32_t age_entries(Entry* smoothed, uint32_t count) {
    uint32_t running = 0;
    uint32_t kept = 0;
    for (uint32_t e = 0; e < count; ++e) {
        Entry entry = smoothed[e];
        if (entry.seen) {
            entry.frames_since_seen = 0;
            running = entry.display_order + 1;
        } else {
            entry.frames_since_seen++;
            if (entry.frames_since_seen > VESK_PROFILE_UNSEEN_FRAME_LIMIT) continue;
            entry.display_order = running;
        }
        smoothed[kept++] = entry;
    }
    return kept;
}

// A stable insertion sort: the entries are nearly in order already, and nothing is allocated.
template <typename Entry>
static void sort_by_display_order(Entry* smoothed, uint32_t count) {
    for (uint32_t e = 1; e < count; ++e) {
        Entry entry = smoothed[e];
        uint32_t at = e;
        while (at > 0 && smoothed[at - 1].display_order > entry.display_order) {
            smoothed[at] = smoothed[at - 1];
            --at;
        }
        smoothed[at] = entry;
    }
}

template <typename Entry, typename Zone>
static void smooth(const Zone* zones, uint32_t zone_count, Entry* smoothed, uint32_t* smoothed_count, uint32_t capacity, float alpha) {
    uint32_t count = *smoothed_count;
    for (uint32_t e = 0; e < count; ++e) smoothed[e].seen = 0;
    for (uint32_t i = 0; i < zone_count; ++i) {
        const Zone& zone = zones[i];
        if (zone.idle) continue;
        uint32_t order = 2 * i + 1;
        if (Entry* entry = find_unseen_entry(smoothed, count, zone)) {
            blend_entry(entry, zone, order, alpha);
            continue;
        }
        if (capacity == 0) continue;
        // A full array gives its last entry to the newcomer.
        Entry* entry = count < capacity ? &smoothed[count++] : &smoothed[count - 1];
        start_entry(entry, zone, order);
    }
    count = age_entries(smoothed, count);
    sort_by_display_order(smoothed, count);
    *smoothed_count = count;
}

void vesk__smooth_cpu_profile(const vesk_cpu_profile_zone_s* zones, uint32_t zone_count, vesk_cpu_profile_smoothed_s* smoothed,
                              uint32_t* smoothed_count, uint32_t capacity, float alpha) {
    smooth(zones, zone_count, smoothed, smoothed_count, capacity, alpha);
}

void vesk__smooth_gpu_profile(const vesk_gpu_profile_zone_s* zones, uint32_t zone_count, vesk_gpu_profile_smoothed_s* smoothed,
                              uint32_t* smoothed_count, uint32_t capacity, float alpha) {
    smooth(zones, zone_count, smoothed, smoothed_count, capacity, alpha);
}

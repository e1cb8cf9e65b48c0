// Deferred frees: the two parity lists, the per-update release, and holding lists back until the GPU
// has reached the submission points recorded for them.

#include "device/deferred_frees.h"

#include <string.h>

#include "core/object_cleanup.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/vector.h"

#define VESK__NO_TIMELINE_SLOT 0xFFFFFFFFu

static uint32_t current_parity(const vesk_device_t* device) { return device->update_counter & 1u; }

// ------------------------------------------------------------------------------------------------
// Releasing
// ------------------------------------------------------------------------------------------------

// Releases the objects, then the buffers, of two vectors and frees the vectors. Returns the number
// of entries walked. The vectors must be detached from the device first: a release may queue
// further frees on the device's lists.
static uint32_t release_detached(vesk_device_t* device, void** objects, vesk_buffer_t** buffers) {
    uint32_t walked = vesk__vec_count(objects) + vesk__vec_count(buffers);
    for (uint32_t i = 0; i < vesk__vec_count(objects); ++i) vesk__free_handle(objects[i]);
    for (uint32_t i = 0; i < vesk__vec_count(buffers); ++i) vesk__release_deferred_buffer(device, buffers[i]);
    vesk__vec_free(vesk__device_allocator(device), objects);
    vesk__vec_free(vesk__device_allocator(device), buffers);
    return walked;
}

// Releases the two lists of a parity, detaching them first. Returns the entries walked.
static uint32_t release_parity(vesk_device_t* device, uint32_t parity) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    void** objects = deferred->objects[parity];
    vesk_buffer_t** buffers = deferred->buffers[parity];
    deferred->objects[parity] = nullptr;
    deferred->buffers[parity] = nullptr;
    return release_detached(device, objects, buffers);
}

// Nothing queued can wait: the device is waited idle and the object released at once.
static void release_now(vesk_device_t* device, void* object, vesk_buffer_t* buffer) {
    device->platform->wait_for_idle_device(device);
    if (object) vesk__free_handle(object);
    if (buffer) vesk__release_deferred_buffer(device, buffer);
}

void vesk__defer_object(vesk_device_t* device, void* object) {
    if (!object) return;
    if (!vesk__vec_push(vesk__device_allocator(device), device->deferred.objects[current_parity(device)], object)) {
        release_now(device, object, nullptr);
    }
}

void vesk__defer_buffer(vesk_device_t* device, vesk_buffer_t* buffer) {
    if (!buffer) return;
    if (!vesk__vec_push(vesk__device_allocator(device), device->deferred.buffers[current_parity(device)], buffer)) {
        release_now(device, nullptr, buffer);
    }
}

// ------------------------------------------------------------------------------------------------
// Tracked submission timelines and their points
// ------------------------------------------------------------------------------------------------

bool vesk__track_submission_timeline(vesk_device_t* device, vesk_execution_timeline_t* timeline) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    for (uint32_t i = 0; i < vesk__vec_count(deferred->timelines); ++i) {
        if (!deferred->timelines[i].timeline) {
            deferred->timelines[i].timeline = timeline;
            deferred->timelines[i].completed = 0;
            return true;
        }
    }
    vesk_tracked_timeline_t tracked = {timeline, 1, 0};
    return vesk__vec_push(vesk__device_allocator(device), deferred->timelines, tracked) != nullptr;
}

void vesk__untrack_submission_timeline(vesk_device_t* device, vesk_execution_timeline_t* timeline) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    for (uint32_t i = 0; i < vesk__vec_count(deferred->timelines); ++i) {
        vesk_tracked_timeline_t* tracked = &deferred->timelines[i];
        if (tracked->timeline != timeline) continue;
        tracked->timeline = nullptr;
        tracked->generation++;
        tracked->completed = 0;
    }
}

void vesk__free_tracked_timelines(vesk_device_t* device) {
    vesk__vec_free(vesk__device_allocator(device), device->deferred.timelines);
}

// Records, into points (emptied first), how far every tracked timeline is scheduled now. Timelines
// with nothing scheduled beyond what is known reached are left out. False when memory runs out.
static bool record_points(vesk_device_t* device, vesk_timeline_point_t*& points) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    if (points) vesk__vec_set_count(points, 0);
    for (uint32_t i = 0; i < vesk__vec_count(deferred->timelines); ++i) {
        const vesk_tracked_timeline_t* tracked = &deferred->timelines[i];
        if (!tracked->timeline) continue;
        uint64_t value = vesk__timeline_value(tracked->timeline);
        if (value <= tracked->completed) continue;
        vesk_timeline_point_t point = {i, tracked->generation, value};
        if (!vesk__vec_push(vesk__device_allocator(device), points, point)) return false;
    }
    return true;
}

// True once the GPU has reached the point. A point on a timeline untracked since is reached.
static bool point_reached(vesk_device_t* device, const vesk_timeline_point_t* point) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    if (point->slot >= vesk__vec_count(deferred->timelines)) return true;
    vesk_tracked_timeline_t* tracked = &deferred->timelines[point->slot];
    if (!tracked->timeline || tracked->generation != point->generation) return true;
    if (point->value <= tracked->completed) return true;
    // The backend's wait looks at a timeline's own value; a copy carrying the point's value asks
    // whether the GPU has got that far, without waiting.
    vesk_execution_timeline_t probe = *tracked->timeline;
    probe.value = point->value;
    if (device->platform->wait_for_timeline(&probe, 0) != vesk_wait_done) return false;
    tracked->completed = point->value;
    return true;
}

static bool points_reached(vesk_device_t* device, const vesk_timeline_point_t* points) {
    for (uint32_t i = 0; i < vesk__vec_count(points); ++i) {
        if (!point_reached(device, &points[i])) return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// The update
// ------------------------------------------------------------------------------------------------

// A list whose two updates have passed: released when its points are reached, else handed to a
// held batch (its vectors move there; the list starts afresh). Returns the entries released.
static uint32_t drain_list(vesk_device_t* device, uint32_t parity) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    if (vesk__vec_count(deferred->objects[parity]) == 0 && vesk__vec_count(deferred->buffers[parity]) == 0) return 0;
    if (deferred->unknown[parity]) {
        device->platform->wait_for_idle_device(device);
        deferred->unknown[parity] = 0;
    } else if (!points_reached(device, deferred->points[parity])) {
        vesk_deferred_batch_t batch = {deferred->objects[parity], deferred->buffers[parity], deferred->points[parity], 0};
        if (vesk__vec_push(vesk__device_allocator(device), deferred->held, batch)) {
            deferred->objects[parity] = nullptr;
            deferred->buffers[parity] = nullptr;
            deferred->points[parity] = nullptr;
            return 0;
        }
        // No room to hold them back: wait until the GPU is done instead.
        device->platform->wait_for_idle_device(device);
    }
    return release_parity(device, parity);
}

// Releases the held batches whose points are now reached, oldest first. Returns the entries released.
static uint32_t drain_held(vesk_device_t* device) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    uint32_t released = 0;
    uint32_t i = 0;
    while (i < vesk__vec_count(deferred->held)) {
        vesk_deferred_batch_t* batch = &deferred->held[i];
        if (!points_reached(device, batch->points)) {
            ++i;
            continue;
        }
        vesk_deferred_batch_t done = *batch;
        vesk__vec_remove(deferred->held, i);
        vesk__vec_free(vesk__device_allocator(device), done.points);
        released += release_detached(device, done.objects, done.buffers);
    }
    return released;
}

uint32_t vesk_UpdateDevice(vesk_device_t* device) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    device->update_counter++;
    uint32_t parity = current_parity(device);
    uint32_t closing = parity ^ 1u;
    // The list filled since the last update stops being current: what it waits for is what has been
    // scheduled on the GPU up to now.
    if (vesk__vec_count(deferred->objects[closing]) > 0 || vesk__vec_count(deferred->buffers[closing]) > 0) {
        deferred->unknown[closing] = record_points(device, deferred->points[closing]) ? 0u : 1u;
    }
    uint32_t released = drain_list(device, parity);
    return released + drain_held(device);
}

void vesk__release_all_deferred(vesk_device_t* device) {
    vesk_deferred_frees_t* deferred = &device->deferred;
    yorp_allocator* allocator = vesk__device_allocator(device);
    // Held batches are the oldest frees; they go first. Releases may queue further frees, so the
    // lists are walked until they stay empty.
    for (;;) {
        while (vesk__vec_count(deferred->held) > 0) {
            vesk_deferred_batch_t batch = deferred->held[0];
            vesk__vec_remove(deferred->held, 0);
            vesk__vec_free(allocator, batch.points);
            release_detached(device, batch.objects, batch.buffers);
        }
        bool empty = true;
        for (uint32_t parity = 0; parity < 2; ++parity) {
            if (vesk__vec_count(deferred->objects[parity]) + vesk__vec_count(deferred->buffers[parity]) > 0) empty = false;
            release_parity(device, parity);
        }
        if (empty) break;
    }
    vesk__vec_free(allocator, deferred->held);
    for (uint32_t parity = 0; parity < 2; ++parity) {
        vesk__vec_free(allocator, deferred->points[parity]);
        deferred->unknown[parity] = 0;
    }
}

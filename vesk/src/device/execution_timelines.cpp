// Execution timelines made by callers: creation, deferred freeing, a context's utility timeline, and
// waiting for a timeline's value.

#include <string.h>

#include "context/context.h"
#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "device/queues.h"

// Creates, frees and waits on timeline records, each tied to the device that made it. A record is
// filled in first, because the platform backend builds on it, and is counted as live only once the
// backend succeeds. Freeing only queues the record with the device's deferred frees.
vesk_execution_timeline_t* vesk_CreateExecutionTimeline(vesk_device_t* device) {
    if (!device) return nullptr;
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_execution_timeline_t* timeline =
        (vesk_execution_timeline_t*)vesk__allocate(allocator, sizeof(vesk_execution_timeline_t));
    if (!timeline) return nullptr;
    vesk__initialise_timeline_record(timeline, device);
    if (!device->platform->create_execution_timeline_backend(device, timeline)) {
        // The backend releases what it made of a failed semaphore; the record goes too.
        vesk__clear_object_header(timeline);
        yorp_Free(allocator, timeline);
        return nullptr;
    }
    __atomic_add_fetch(&device->live_execution_timelines, 1, __ATOMIC_RELAXED);
    return timeline;
}

void vesk_FreeExecutionTimeline(vesk_execution_timeline_t* timeline) {
    if (!timeline || timeline->header != vesk__object_word(vesk_struct_type_execution_timeline)) return;
    if (timeline->free_requested) return;
    // Set before deferring, so a second call on a record still waiting in the queue does nothing
    // instead of queueing it twice.
    timeline->free_requested = 1;
    vesk__defer_object(timeline->device, timeline);
}

vesk_execution_timeline_t* vesk_GetUtilityTimeline(vesk_context_t* context) {
    // Made on first use. A failed creation leaves the field null, so the next call tries again.
    if (!context->utility_timeline) context->utility_timeline = vesk_CreateExecutionTimeline(context->device);
    return context->utility_timeline;
}

vesk_wait_status vesk_WaitForSignal(vesk_execution_timeline_t* timeline, uint64_t timeout_microseconds) {
    // The header is checked before the device pointer is followed.
    if (!timeline || timeline->header != vesk__object_word(vesk_struct_type_execution_timeline)) return vesk_wait_error;
    return timeline->device->platform->wait_for_timeline(timeline, timeout_microseconds);
}

// Deferred frees: the Free functions of the renderer's objects queue the object on one of two device
// lists, chosen by the parity of the device's update counter; vesk_UpdateDevice releases a list two
// updates after it was filled (the next-but-one update), which covers both frames in flight of a
// context driven once per update.
//
// Two updates are not proof that the GPU is done: a frame submitted late in one main-loop pass may
// still run when the next-but-one update comes. So the device also tracks its submission timelines
// (every timeline that submissions signal: the device queues' timelines, and the frame timelines a
// context registers), and when a list stops being the current one it records how far each of those
// timelines was scheduled then. A list whose time has come is released only once every one of its
// points has been reached on the GPU; until then it waits, held, and later updates look at it again.
// Nothing is destroyed while a submission made before its free can still use it.
//
// Lists are appended on the thread that drives the device (the main loop), without a lock.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

struct vesk_buffer_t;
struct vesk_execution_timeline_t;

// A point on a tracked submission timeline: where it will stand once the submissions scheduled so
// far have finished.
typedef struct vesk_timeline_point_t {
    uint32_t slot;                          // the tracked timeline's slot
    uint32_t generation;                    // the slot's generation when the point was taken
    uint64_t value;
} vesk_timeline_point_t;

// One tracked submission timeline. An untracked slot's generation moves on, so points taken on it
// count as reached: a timeline is untracked only once the work it tracks is over.
typedef struct vesk_tracked_timeline_t {
    vesk_execution_timeline_t* timeline;    // null while the slot is unused
    uint32_t generation;
    uint64_t completed;                     // highest value known to be reached on the GPU
} vesk_tracked_timeline_t;

// Objects whose two updates have passed, waiting for the GPU to reach their points.
typedef struct vesk_deferred_batch_t {
    void** objects;                         // renderer vectors, as the lists they came from
    vesk_buffer_t** buffers;
    vesk_timeline_point_t* points;
    uint32_t unknown;                       // 1 when the points could not be recorded: wait for the device to be idle
} vesk_deferred_batch_t;

// What the device keeps for deferred frees.
typedef struct vesk_deferred_frees_t {
    void** objects[2];                      // renderer vectors of object pointers, by update parity
    vesk_buffer_t** buffers[2];             // renderer vectors of buffer pointers, by update parity
    vesk_timeline_point_t* points[2];       // what each list waits for, taken when its parity stopped being current
    uint32_t unknown[2];                    // 1 when a list's points could not be recorded
    vesk_deferred_batch_t* held;            // renderer vector of batches still waiting for the GPU
    vesk_tracked_timeline_t* timelines;     // renderer vector of tracked submission timelines
} vesk_deferred_frees_t;

// Queues an object for release by the next-but-one update (and not before the GPU is done with
// the submissions made so far). When the list cannot grow, the device is waited idle and the
// object released at once.
void vesk__defer_object(vesk_device_t* device, void* object);
// The same for a buffer.
void vesk__defer_buffer(vesk_device_t* device, vesk_buffer_t* buffer);

// Registers a timeline that submissions signal, so deferred frees wait for it. False when memory
// runs out (the caller then waits for the device to be idle before releasing anything it frees).
bool vesk__track_submission_timeline(vesk_device_t* device, vesk_execution_timeline_t* timeline);
// Forgets a tracked timeline; every point taken on it counts as reached from now on. Call once the
// work submitted against it has finished (the device idle), before its semaphore is destroyed.
void vesk__untrack_submission_timeline(vesk_device_t* device, vesk_execution_timeline_t* timeline);

// Releases every deferred object and buffer at once, held ones included, and frees the lists
// (device destruction and reset, with the device idle). The tracked timelines stay.
void vesk__release_all_deferred(vesk_device_t* device);
// Frees the tracked-timeline table.
void vesk__free_tracked_timelines(vesk_device_t* device);

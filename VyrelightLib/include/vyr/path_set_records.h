// The records of a Path emitter's path instances: a path set is one group of instances (the
// emitter's own, or one user spawn location's) and owns a run of slots, one instance each.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

#define VYR_PATH_SET_UNBOUND 0xFFFFFFFFu    // key of a set not yet bound to the emitter or a location
#define VYR_PATH_SLOT_NOT_STARTED 0xFFFFFFFFu // instance of a slot whose stagger time has not come

// One group of path instances.
struct vyr_path_set_s {
    uint32_t key;          // 0: the emitter's own set; the location's id for a location's set; VYR_PATH_SET_UNBOUND when new
    uint32_t seed;         // seed of the instance rotations, made when the set is bound
    uint32_t cursor;       // next slot to try
    uint32_t active_count; // slots within the cycle limit at the last refresh
    double clock;          // the set's running time, ms
};
static_assert(sizeof(vyr_path_set_s) == 24, "a path set is 24 bytes");

// One path instance.
struct vyr_path_slot_s {
    uint64_t rotation; // packed quaternion (x bits 0-15, y 16-31, z 32-47, w 48-63)
    uint32_t instance; // slot index + slots per set x cycle; VYR_PATH_SLOT_NOT_STARTED before its start
    float progress;    // path parameter (in nodes) of the slot's next particle on a grid walk
};
static_assert(sizeof(vyr_path_slot_s) == 16, "a path slot is 16 bytes");

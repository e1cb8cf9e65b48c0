// XXH64, one-shot and streaming. Every name used as a key in the library is hashed with seed 0.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

// Streaming state; holds no pointers and owns no memory, so it may be copied or embedded freely.
struct vyr_hasher_s {
    uint64_t v1, v2, v3, v4;    // lane accumulators
    uint8_t buffer[32];         // bytes not yet consumed as a full stripe
    uint64_t buffered_count;    // 0..31 between calls
    uint64_t total_length;      // bytes fed since the last reset
};

void vyr__hasher_reset(vyr_hasher_s* hasher, uint64_t seed);                  // starts a new digest
void vyr__hasher_add(vyr_hasher_s* hasher, const void* data, uint64_t length); // feeds bytes; nothing for null or 0
uint64_t vyr__get_hash(const vyr_hasher_s* hasher);                           // digest of all bytes fed; state unchanged
uint64_t vyr__hash_name(vyr_hasher_s* hasher, const char* name);              // key of a NUL-terminated name (seed 0, NUL excluded)

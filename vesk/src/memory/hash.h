// Hashing: the one-shot vesk_Hash (public, in vesk.h) and the streaming hasher the frame graph uses
// to hash its descriptions. Both are XXH64 through the system xxhash library.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#define VESK_HASHER_STATE_BYTES 88

// XXH64 streaming state (accumulators, a 32-byte buffer and the lengths), kept opaque here so that
// only hash.cpp includes xxhash.
typedef struct vesk_hasher_t {
    alignas(8) unsigned char state[VESK_HASHER_STATE_BYTES];
} vesk_hasher_t;

void vesk__hash_initialise(vesk_hasher_t* hasher, uint64_t seed);                   // XXH64 reset with the seed
void vesk__hasher_add(vesk_hasher_t* hasher, const void* data, uint64_t length);    // XXH64 update; null or empty adds nothing
uint64_t vesk__hasher_digest(const vesk_hasher_t* hasher);                          // XXH64 of everything added so far

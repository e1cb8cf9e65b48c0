// Hashing: XXH64, one-shot and streaming (every name used as a key in the library is hashed with
// seed 0), and the one 32-bit finaliser behind uids, per-particle randomness and the noise lattice.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <smmintrin.h>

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

// The 32-bit finaliser (xor-shift 15, multiply 0x85EBCA6B, xor-shift 13, multiply 0xC2B2AE35,
// xor-shift 16): every input bit reaches every output bit. Scalar, and four lanes at once.
inline uint32_t vyr__hash_mix32(uint32_t h) {
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

VYR_FORCE_INLINE __m128i vyr__wide_hash_mix32(__m128i h) {
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
    h = _mm_mullo_epi32(h, _mm_set1_epi32((int32_t)0x85EBCA6Bu));
    h = _mm_xor_si128(h, _mm_srli_epi32(h, 13));
    h = _mm_mullo_epi32(h, _mm_set1_epi32((int32_t)0xC2B2AE35u));
    return _mm_xor_si128(h, _mm_srli_epi32(h, 16));
}

// XXH64 through the system xxhash library: one-shot and streaming.

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "memory/hash.h"

// The state is used in place through a cast, so a library whose state differs in size must stop
// the build.
static_assert(sizeof(XXH64_state_t) == VESK_HASHER_STATE_BYTES, "the hasher holds exactly one XXH64 state");
static_assert(alignof(XXH64_state_t) <= alignof(vesk_hasher_t), "the hasher's storage is aligned for the state");

static XXH64_state_t* state_of(vesk_hasher_t* hasher) {
    return (XXH64_state_t*)hasher->state;
}

uint64_t vesk_Hash(const void* data, uint64_t length, uint64_t seed) {
    // A null pointer hashes as empty input whatever its length, so the result then depends on the
    // seed alone.
    if (!data || length == 0) return XXH64(nullptr, 0, seed);
    return XXH64(data, (size_t)length, seed);
}

void vesk__hash_initialise(vesk_hasher_t* hasher, uint64_t seed) {
    XXH64_reset(state_of(hasher), seed);
}

void vesk__hasher_add(vesk_hasher_t* hasher, const void* data, uint64_t length) {
    if (!data || length == 0) return;
    XXH64_update(state_of(hasher), data, (size_t)length);
}

uint64_t vesk__hasher_digest(const vesk_hasher_t* hasher) {
    // Digesting leaves the state as it was, so more data can be added and digested afterwards.
    return XXH64_digest((const XXH64_state_t*)hasher->state);
}

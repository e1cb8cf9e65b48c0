// Streams the input in pieces whose lengths come from its first bytes and checks that the streamed
// digest equals the one-shot digest; also checks that a digest taken midway changes nothing.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: number of split points (0..15) and whether a nonzero seed is used; the next bytes give
    // the piece lengths; the rest is the message.
    const size_t splits = data[0] & 15;
    const bool seeded = (data[0] & 16) != 0;
    size_t header = 1 + splits;
    if (header > size) header = size;
    const uint8_t* lengths = data + 1;
    const uint8_t* message = data + header;
    const size_t message_size = size - header;
    const uint64_t seed = seeded ? 0x9E3779B185EBCA87ull * (uint64_t)(data[0] + 1) : 0;

    vyr_hasher_s one_shot_state;
    const uint64_t expected = vyr_Hash(&one_shot_state, message, message_size, seed);

    vyr_hasher_s hasher;
    vyr__hasher_reset(&hasher, seed);
    size_t at = 0;
    for (size_t i = 0; i + 1 < header; ++i) {
        size_t piece = lengths[i];
        if (piece > message_size - at) piece = message_size - at;
        vyr__hasher_add(&hasher, message + at, piece);
        at += piece;
        // A digest in the middle must not disturb the state.
        vyr_hasher_s before;
        memcpy(&before, &hasher, sizeof(before));
        (void)vyr__get_hash(&hasher);
        if (memcmp(&before, &hasher, sizeof(before)) != 0) abort();
    }
    vyr__hasher_add(&hasher, message + at, message_size - at);

    if (vyr__get_hash(&hasher) != expected) abort();
    if (vyr__get_hash(&one_shot_state) != expected) abort();
    if (hasher.total_length != message_size || hasher.buffered_count != (message_size & 31)) abort();
    if (memcmp(hasher.buffer, one_shot_state.buffer, hasher.buffered_count) != 0) abort();
    return 0;
}

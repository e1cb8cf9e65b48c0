// XXH64, one-shot and streaming, written from the published algorithm.
//
// The input is consumed in 32-byte stripes: four lanes of eight bytes, each lane a little-endian u64
// folded into its own accumulator. Whole stripes are read straight from the caller's bytes; only the
// 0..31 bytes left over at the end of a call go through the state's buffer. The digest merges the
// lanes (when at least one stripe was consumed), adds the total length, folds in the leftover bytes
// 8, then 4, then 1 at a time, and finishes with the avalanche.

#include "vyrelight.h"

#include <string.h>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Unaligned little-endian reads; memcpy compiles to a single load.
inline uint64_t read64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint32_t read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline uint64_t round64(uint64_t acc, uint64_t input) {
    acc += input * kPrime2;
    acc = rotl64(acc, 31);
    return acc * kPrime1;
}

inline uint64_t merge_round(uint64_t acc, uint64_t lane) {
    acc ^= round64(0, lane);
    return acc * kPrime1 + kPrime4;
}

// Copies n < 32 bytes with at most two overlapping fixed-size moves per size class, writing exactly
// dst[0, n). Cheaper than a call to memcpy for the short tails every call leaves behind.
inline void copy_short(uint8_t* dst, const uint8_t* src, uint64_t n) {
    if (n >= 16) {
        uint8_t a[16], b[16];
        memcpy(a, src, 16);
        memcpy(b, src + n - 16, 16);
        memcpy(dst, a, 16);
        memcpy(dst + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, src, 8);
        memcpy(&b, src + n - 8, 8);
        memcpy(dst, &a, 8);
        memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, src, 4);
        memcpy(&b, src + n - 4, 4);
        memcpy(dst, &a, 4);
        memcpy(dst + n - 4, &b, 4);
    } else if (n > 0) {
        // 1 to 3 bytes: first, middle and last (some may coincide).
        const uint8_t first = src[0], middle = src[n >> 1], last = src[n - 1];
        dst[0] = first;
        dst[n >> 1] = middle;
        dst[n - 1] = last;
    }
}

struct lanes_s {
    uint64_t v1, v2, v3, v4;
};

// Consumes every whole stripe of [p, p + length) and returns the first byte not consumed. The lanes
// live in registers for the whole loop; this is the hot path for large inputs.
inline const uint8_t* consume_stripes(lanes_s* lanes, const uint8_t* p, uint64_t length) {
    uint64_t v1 = lanes->v1, v2 = lanes->v2, v3 = lanes->v3, v4 = lanes->v4;
    const uint8_t* const last = p + (length & ~(uint64_t)31);
    while (p < last) {
        v1 = round64(v1, read64(p));
        v2 = round64(v2, read64(p + 8));
        v3 = round64(v3, read64(p + 16));
        v4 = round64(v4, read64(p + 24));
        p += 32;
    }
    lanes->v1 = v1;
    lanes->v2 = v2;
    lanes->v3 = v3;
    lanes->v4 = v4;
    return p;
}

inline uint64_t merge_lanes(const lanes_s& lanes) {
    uint64_t h = rotl64(lanes.v1, 1) + rotl64(lanes.v2, 7) + rotl64(lanes.v3, 12) + rotl64(lanes.v4, 18);
    h = merge_round(h, lanes.v1);
    h = merge_round(h, lanes.v2);
    h = merge_round(h, lanes.v3);
    h = merge_round(h, lanes.v4);
    return h;
}

// Folds the final 0..31 bytes into h and applies the avalanche.
inline uint64_t finish(uint64_t h, const uint8_t* p, uint64_t count) {
    while (count >= 8) {
        h ^= round64(0, read64(p));
        h = rotl64(h, 27) * kPrime1 + kPrime4;
        p += 8;
        count -= 8;
    }
    if (count >= 4) {
        h ^= (uint64_t)read32(p) * kPrime1;
        h = rotl64(h, 23) * kPrime2 + kPrime3;
        p += 4;
        count -= 4;
    }
    while (count > 0) {
        h ^= (uint64_t)(*p) * kPrime5;
        h = rotl64(h, 11) * kPrime1;
        ++p;
        --count;
    }
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

inline uint64_t start_value(const lanes_s& lanes, uint64_t total_length) {
    // Before the first stripe lane 3 still holds the seed.
    return total_length >= 32 ? merge_lanes(lanes) : lanes.v3 + kPrime5;
}

inline void reset_lanes(lanes_s* lanes, uint64_t seed) {
    lanes->v1 = seed + kPrime1 + kPrime2;
    lanes->v2 = seed + kPrime2;
    lanes->v3 = seed;
    lanes->v4 = seed - kPrime1;
}

inline lanes_s load_lanes(const vyr_hasher_s* hasher) {
    return lanes_s{hasher->v1, hasher->v2, hasher->v3, hasher->v4};
}

inline void store_lanes(vyr_hasher_s* hasher, const lanes_s& lanes) {
    hasher->v1 = lanes.v1;
    hasher->v2 = lanes.v2;
    hasher->v3 = lanes.v3;
    hasher->v4 = lanes.v4;
}

} // namespace

void vyr__hasher_reset(vyr_hasher_s* hasher, uint64_t seed) {
    lanes_s lanes;
    reset_lanes(&lanes, seed);
    store_lanes(hasher, lanes);
    hasher->buffered_count = 0;
    hasher->total_length = 0;
}

void vyr__hasher_add(vyr_hasher_s* hasher, const void* data, uint64_t length) {
    if (!data || length == 0) return;
    const uint8_t* p = (const uint8_t*)data;
    uint64_t buffered = hasher->buffered_count;
    hasher->total_length += length;

    if (length < 32 - buffered) {
        copy_short(hasher->buffer + buffered, p, length);
        hasher->buffered_count = buffered + length;
        return;
    }

    lanes_s lanes = load_lanes(hasher);
    if (buffered) {
        // Top the buffer up to one stripe and consume it.
        const uint64_t fill = 32 - buffered;
        copy_short(hasher->buffer + buffered, p, fill);
        p += fill;
        length -= fill;
        consume_stripes(&lanes, hasher->buffer, 32);
    }
    const uint8_t* rest = consume_stripes(&lanes, p, length);
    store_lanes(hasher, lanes);

    const uint64_t tail = length & 31;
    copy_short(hasher->buffer, rest, tail);
    hasher->buffered_count = tail;
}

uint64_t vyr__get_hash(const vyr_hasher_s* hasher) {
    const lanes_s lanes = load_lanes(hasher);
    uint64_t h = start_value(lanes, hasher->total_length) + hasher->total_length;
    return finish(h, hasher->buffer, hasher->buffered_count & 31);
}

uint64_t vyr_Hash(vyr_hasher_s* hasher, const void* data, uint64_t length, uint64_t seed) {
    vyr_hasher_s scratch;
    if (!hasher) hasher = &scratch;
    if (!data) length = 0;
    const uint8_t* p = (const uint8_t*)data;

    // One pass: stripes from the input, the tail folded from the input as well (it is also copied
    // into the state so the caller may go on streaming).
    lanes_s lanes;
    reset_lanes(&lanes, seed);
    const uint8_t* rest = consume_stripes(&lanes, p, length);
    const uint64_t tail = length & 31;
    store_lanes(hasher, lanes);
    copy_short(hasher->buffer, rest, tail);
    hasher->buffered_count = tail;
    hasher->total_length = length;

    const uint64_t h = start_value(lanes, length) + length;
    return finish(h, rest, tail);
}

uint64_t vyr__hash_name(vyr_hasher_s* hasher, const char* name) {
    return vyr_Hash(hasher, name, name ? strlen(name) : 0, 0);
}

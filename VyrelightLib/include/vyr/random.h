// xorshift128+ generators (shifts 23, 18, 5). Plain values: copying one copies its sequence.
// The drawing functions are inline: the simulation calls them per particle.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"

struct vyr_random_s {
    uint64_t seeds[2];
};

inline uint64_t vyr__random_next(vyr_random_s* random);                // one step; the raw 64-bit output
inline float vyr__random_draw(uint64_t output);                        // a raw output as a float in [0, 1]

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline uint64_t vyr__random_next(vyr_random_s* random) {
    const uint64_t s0 = random->seeds[0];
    const uint64_t s1 = random->seeds[1];
    const uint64_t output = s0 + s1; // taken before the step
    const uint64_t x = s0 ^ (s0 << 23);
    random->seeds[0] = s1;
    random->seeds[1] = x ^ s1 ^ (x >> 18) ^ (s1 >> 5);
    return output;
}

// The u64 becomes a double (rounded), is scaled exactly by 2^-64 and rounded to float; outputs within
// 2^39 of 2^64 therefore give exactly 1.0.
// The conversion goes by the two 32-bit halves, each exact as a double and scaled exactly, so that
// their sum is the one rounding a direct conversion makes: the same bits, without the branch on the
// top bit that an unsigned 64-bit conversion takes (a coin toss per draw, mispredicted half the time).
inline float vyr__random_draw(uint64_t output) {
    const double high = (double)(int64_t)(output >> 32) * 0x1p-32;
    const double low = (double)(int64_t)(output & 0xFFFFFFFFu) * 0x1p-64;
    return (float)(high + low);
}

// Float to integer with truncation toward zero, saturating where the value leaves the target range
// (a plain conversion would be undefined there; in range the result is the same).
inline int32_t vyr__random_trunc_i32(float value) {
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return (int32_t)value;
}

inline uint32_t vyr__random_trunc_u32(float value) {
    if (value >= 4294967296.0f) return UINT32_MAX;
    if (!(value > 0.0f)) return 0;
    return (uint32_t)value;
}

inline void vyr_AdvanceRandom(vyr_random_s* random) {
    (void)vyr__random_next(random);
}

inline float vyr_GenerateRandom(vyr_random_s* random) {
    return vyr__random_draw(vyr__random_next(random));
}

inline float vyr_RandomRangeZeroToMax(vyr_random_s* random, float max) {
    return vyr_GenerateRandom(random) * max;
}

inline float vyr_RandomRangeFromTo(vyr_random_s* random, float from, float to) {
    return to - vyr_GenerateRandom(random) * (to - from);
}

inline int32_t vyr_RandomRangeFromToInt(vyr_random_s* random, int32_t from, int32_t to) {
    // The span is formed in 64 bits so that extreme bounds do not overflow; the maths is single precision.
    const float span = (float)((int64_t)to - (int64_t)from + 1);
    return vyr__random_trunc_i32(vyr_GenerateRandom(random) * span + (float)from);
}

inline uint32_t vyr_RandomRangeZeroToMaxUInt(vyr_random_s* random, uint32_t max) {
    return vyr__random_trunc_u32(vyr_GenerateRandom(random) * (float)max);
}

inline int32_t vyr_RandomRangeZeroToMaxInt(vyr_random_s* random, int32_t max) {
    return vyr__random_trunc_i32(vyr_GenerateRandom(random) * (float)max);
}

inline void vyr_AlterRandomSeedU64(vyr_random_s* random, uint64_t value) {
    random->seeds[0] *= value;
    random->seeds[1] += value;
}

inline void vyr_AlterRandomSeedU32(vyr_random_s* random, uint32_t value) {
    vyr_AlterRandomSeedU64(random, value);
}

// The seeded index permutation, the shifted low-discrepancy sequence and the stepped-angle
// iterator that the spawn paths share.

#include "spawn/spawn_sequences.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Sequences
// ------------------------------------------------------------------------------------------------

// Kensler's hashed permutation ("Correlated Multi-Jittered Sampling", 2013): a bijection on the
// integers below the next power of two, cycle-walked until the value falls below n, then rotated
// by the seed.
uint32_t vyr__permute_index(uint32_t i, uint32_t n, uint32_t seed) {
    if (n == 0) return 0;
    const uint32_t p = seed;
    uint32_t w = n - 1;
    w |= w >> 1;
    w |= w >> 2;
    w |= w >> 4;
    w |= w >> 8;
    w |= w >> 16;
    do {
        i ^= p;
        i *= 0xE170893Du;
        i ^= p >> 16;
        i ^= (i & w) >> 4;
        i ^= p >> 8;
        i *= 0x0929EB3Fu;
        i ^= p >> 23;
        i ^= (i & w) >> 1;
        i *= 1u | p >> 27;
        i *= 0x6935FA69u;
        i ^= (i & w) >> 11;
        i *= 0x74DCB303u;
        i ^= (i & w) >> 2;
        i *= 0x9E501CC3u;
        i ^= (i & w) >> 2;
        i *= 0xC860A3DFu;
        i &= w;
        i ^= i >> 5;
    } while (i >= n);
    // The rotation is taken without wrapping: a 32-bit sum that wraps past 2^32 would shift part of
    // the range by 2^32 mod n and map two indexes to one.
    return (uint32_t)(((uint64_t)i + p) % n);
}

float vyr__shifted_sequence(uint32_t index, uint32_t base, uint32_t seed, uint32_t salt) {
    float v = 0.0f;
    if (base >= 2) {
        const float inverse = 1.0f / (float)base;
        float f = inverse;
        while (index > 0) {
            v += (float)(index % base) * f;
            if (index < base) break;
            index /= base;
            f *= inverse;
        }
    }

    // The shift: the top 24 bits of the finalised seed, as a fraction.
    const float u = (float)(vyr__hash_mix32(seed ^ salt) >> 8) * 0x1p-24f;

    float r = v + u;
    if (r >= 1.0f) r -= 1.0f;
    if (r >= 1.0f) r = 0.0f; // v + u rounded up to 2: the wrapped value is 0
    return r;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Angle steps
// ------------------------------------------------------------------------------------------------

static uint32_t cycle_scramble(uint32_t counter, uint32_t cycle, uint32_t seed) {
    return ((cycle ? counter / cycle : 0u) * 0x9E3779B9u) ^ seed;
}

void vyr__begin_angle_steps(vyr_angle_step_iterator_s* it, const vyr_angle_steps_s* steps, float range, float base, uint32_t start,
                            uint32_t seed) {
    const uint32_t d = steps->divisions;
    uint32_t m = d > 1 ? d : 1;
    if (m > VYR_MAX_ANGLE_DIVISIONS) m = VYR_MAX_ANGLE_DIVISIONS;
    const float jitter_factor = steps->jitter;
    uint32_t mode = steps->distribution;
    const bool ping_pong = mode == vyr_angle_distribution_ping_pong;

    if (range >= VYR_FULL_CIRCLE_RANGE) {
        // A whole circle: the divisions share it, the last one a step short of the first.
        it->step = range / (float)m;
        it->base = base;
        it->jitter = it->step * jitter_factor * 0.5f;
        if (d > 1) {
            it->cycle = ping_pong ? 2 * m - 2 : m;
        } else {
            mode = vyr_angle_distribution_sequential;
            it->cycle = m;
        }
    } else if (d < 2) {
        it->step = 0.0f;
        it->base = base;
        it->jitter = 0.0f;
        mode = vyr_angle_distribution_sequential;
        it->cycle = 1;
    } else {
        // Part of a circle: the divisions span the range, both ends included, centred on base.
        it->step = range / (float)(m - 1);
        it->base = base - range * 0.5f;
        it->jitter = it->step * jitter_factor * 0.5f;
        it->cycle = ping_pong ? 2 * m - 2 : m;
    }
    it->mode = mode;
    it->divisions = m;
    it->position = start % it->cycle;
    it->counter = start;
    it->seed = seed;
    it->scramble = cycle_scramble(start, it->cycle, seed);
}

uint32_t vyr__next_angle_step_index(vyr_angle_step_iterator_s* it) {
    const uint32_t k = it->position;
    uint32_t index = k;
    if (it->mode == vyr_angle_distribution_ping_pong) {
        index = k < it->divisions ? k : it->cycle - k;
    } else if (it->mode == vyr_angle_distribution_shuffled) {
        index = vyr__permute_index(k, it->divisions, it->scramble);
    }

    it->counter += 1;
    if (k + 1 >= it->cycle) {
        it->position = 0;
        it->scramble = cycle_scramble(it->counter, it->cycle, it->seed);
    } else {
        it->position = k + 1;
    }
    return index;
}

float vyr__next_angle_step(vyr_angle_step_iterator_s* it, vyr_random_s* random) {
    const uint32_t index = vyr__next_angle_step_index(it);
    float angle = (float)index * it->step + it->base;
    if (it->jitter > 0.0f) {
        const float r = vyr_GenerateRandom(random);
        angle += it->jitter - 2.0f * it->jitter * r;
    }
    return angle;
}

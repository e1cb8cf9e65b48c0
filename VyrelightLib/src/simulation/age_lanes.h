// The ageing of four lanes, shared by the ageing pass and the loop that moves, writes and ages a
// fresh emitter's control block in one go (instance_output.cpp).
#pragma once

#include <smmintrin.h>

#include "vyrelight.h"
#include "spawn/spawn_frame.h"

inline constexpr uint32_t kVyrAgeLivesMask = 0xFFu;
inline constexpr uint32_t kVyrAgeRowMask = 0xFFFFFu;

// What every lane of one job shares, worked out once per job: each lane's outcome then takes a
// few masks. "Marks" are flag bits to set in each lane (0x200 dead, 0x100 no previous instance).
struct vyr_age_pass_s {
    __m128 tick;                                 // the tick's step, ms
    __m128 max_life;                             // the emitter's maximum particle life, ms
    __m128i restarts;                            // single shots that are not released: a life over starts the next
    __m128i over_mark;                           // set where a life is over: dead unless restarting, and 0x100 unless a wrapped single sprite
    __m128i finished_mark;                       // hard-expired: every particle dead
    __m128i limit_mark;                          // single with a shot limit above 0: dead once a life over reaches the limit
    __m128i shot_limit;                          // single_shot_limit in each lane
    const vyr_user_spawn_locations_s* locations; // set when the particles follow their user spawn locations
};

// Per lane, whether the particle's user spawn location is gone (missing, not in use or of another
// generation: the particle dies) and whether it is live but expiring (counts as a release).
inline void vyr__look_up_locations(const vyr_user_spawn_locations_s* set, const uint32_t* ids, __m128i* gone, __m128i* expiring) {
    alignas(16) uint32_t dead[4];
    alignas(16) uint32_t ending[4];
    for (uint32_t lane = 0; lane < 4; lane++) {
        const uint32_t id = ids[lane];
        const uint32_t index = id & kVyrAgeRowMask;
        bool live = false;
        bool expires = false;
        if (index < set->locations.size) {
            const vyr_user_spawn_location_s& location = set->locations.data[index];
            live = (location.flags & VYR_LOCATION_IN_USE) && ((location.generation << 20) | index) == id;
            expires = live && (location.flags & VYR_LOCATION_EXPIRING);
        }
        dead[lane] = live ? 0u : ~0u;
        ending[lane] = expires ? ~0u : 0u;
    }
    *gone = _mm_load_si128((const __m128i*)dead);
    *expiring = _mm_load_si128((const __m128i*)ending);
}

// Ages four lanes in place (each pointer addresses four 16-byte-aligned values). Returns the lanes,
// as bits 0 to 3, that the front may drop: stored age at least the emitter's maximum particle life,
// and no live particle in the row. kTracking: the pass may follow user spawn locations.
//
// A lane whose life is over (age times inverse life at least 1) counts one more completed life
// (saturating at 255); a single shot that is not released starts its next life at age 0, any
// other particle dies; so does a limited single shot reaching its limit, every particle of a
// hard-expired emitter, and a particle whose spawn location is gone (an expiring one releases).
template <bool kTracking>
inline int vyr__age_lanes(const vyr_age_pass_s& pass, float* age, const float* inverse_max_age, float* age_fraction, uint32_t* flags,
                     const uint32_t* location_ids) {
    const __m128 a = _mm_add_ps(_mm_load_ps(age), pass.tick);
    const __m128 inverse = _mm_load_ps(inverse_max_age);
    const __m128i over = _mm_castps_si128(_mm_cmpge_ps(_mm_mul_ps(a, inverse), _mm_set1_ps(1.0f)));
    const __m128i lives_mask = _mm_set1_epi32((int)kVyrAgeLivesMask);
    const __m128i dead_mark = _mm_set1_epi32((int)VYR_PARTICLE_DEAD);

    // Completed lives, saturating at 255 (over is -1 in a lane, so subtracting it counts one).
    __m128i f = _mm_load_si128((const __m128i*)flags);
    const __m128i full = _mm_cmpeq_epi32(_mm_and_si128(f, lives_mask), lives_mask);
    f = _mm_sub_epi32(f, _mm_andnot_si128(full, over));
    const __m128i shot_mark = _mm_and_si128(pass.limit_mark, _mm_cmpeq_epi32(_mm_and_si128(f, lives_mask), pass.shot_limit));

    __m128i restarts = pass.restarts;
    __m128i over_mark = pass.over_mark;
    __m128i always_mark = pass.finished_mark;
    if (kTracking && pass.locations) {
        __m128i gone, expiring;
        vyr__look_up_locations(pass.locations, location_ids, &gone, &expiring);
        restarts = _mm_andnot_si128(expiring, restarts);
        over_mark = _mm_or_si128(over_mark, _mm_and_si128(expiring, dead_mark));
        always_mark = _mm_or_si128(always_mark, _mm_and_si128(gone, dead_mark));
    }

    const __m128 stored = _mm_andnot_ps(_mm_castsi128_ps(_mm_and_si128(over, restarts)), a);
    _mm_store_ps(age, stored);
    _mm_store_ps(age_fraction, _mm_mul_ps(stored, inverse));
    f = _mm_or_si128(f, _mm_or_si128(_mm_and_si128(over, _mm_or_si128(over_mark, shot_mark)), always_mark));
    _mm_store_si128((__m128i*)flags, f);

    // A row may leave the front once it is older than the emitter's maximum life and holds no
    // particle still alive: the host's and a location's life multipliers let a particle outlive the
    // authored maximum, and it must not be dropped while it is drawn. (A row never spawned into has
    // no inverse life and counts as holding nothing.)
    const __m128i has_life = _mm_castps_si128(_mm_cmpgt_ps(inverse, _mm_setzero_ps()));
    const __m128i alive = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(f, dead_mark), dead_mark), has_life);
    const __m128 old_enough = _mm_andnot_ps(_mm_castsi128_ps(alive), _mm_cmpge_ps(stored, pass.max_life));
    return _mm_movemask_ps(old_enough);
}

// The front count of one group's passed lanes while counting: all four on, else the leading ones
// and the count stops.
inline void vyr__count_front(int passed, uint32_t* front, bool* counting) {
    if (passed == 0xF) {
        *front += 4;
    } else {
        *front += (uint32_t)__builtin_ctz(~(uint32_t)passed);
        *counting = false;
    }
}


// Seeding of the xorshift128+ generators. The drawing functions are inline in vyr/random.h.

#include "vyrelight.h"

#include <time.h>

vyr_random_s vyr_CreateRandom(uint32_t seed) {
    vyr_random_s random;
    vyr_RandomReseed(&random, seed);
    return random;
}

void vyr_RandomReseed(vyr_random_s* random, uint64_t seed) {
    vyr_RandomReseed2(random, seed, seed * 2);
}

void vyr_RandomReseed2(vyr_random_s* random, uint64_t seed0, uint64_t seed1) {
    random->seeds[0] = seed0;
    random->seeds[1] = seed1;
    vyr_AdvanceRandom(random);
}

// Real-time clock in milliseconds, truncated to 32 bits.
static uint32_t realtime_milliseconds() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

void vyr_RandomReseedTime(vyr_random_s* random) {
    const uint32_t first = realtime_milliseconds();
    const uint32_t second = realtime_milliseconds();
    vyr_RandomReseed2(random, first, (uint64_t)second * 2);
}

/*
 * Times back-to-back start-up phases: each end appends the seconds since the previous readings,
 * which BeginStartupPhases must have set first.
 */
#include "app/startup_phases.h"

#include <stdio.h>
#include <time.h>

namespace vyr_editor {

static uint64_t clock_us(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    // Drops part microseconds: 2 s and 1999 ns give 2000001.
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

void BeginStartupPhases(StartupPhases* phases) {
    phases->last_wall_us = clock_us(CLOCK_MONOTONIC);
    phases->last_cpu_us = clock_us(CLOCK_PROCESS_CPUTIME_ID);
    phases->text.clear();
}

void EndStartupPhase(StartupPhases* phases, const char* name) {
    const uint64_t wall = clock_us(CLOCK_MONOTONIC), cpu = clock_us(CLOCK_PROCESS_CPUTIME_ID);
    // A longer part is cut to 95 characters, from its end.
    char part[96];
    snprintf(part, sizeof part, "%s%s %.2f/%.2f", phases->text.empty() ? "" : ", ", name,
             (double)(wall - phases->last_wall_us) / 1e6, (double)(cpu - phases->last_cpu_us) / 1e6);
    phases->text += part;
    // Keeps the readings taken before formatting, so no time falls between phases.
    phases->last_wall_us = wall;
    phases->last_cpu_us = cpu;
}

} // namespace vyr_editor

// The fixed-step timer's operations at a given clock reading. The public functions read the clock
// and call these; tests drive them with readings of their own.
#pragma once

#include <time.h>

#include "vesk/vesk.h"

uint64_t vesk__microsecs_of(const timespec* reading);                       // seconds × 1,000,000 + nanoseconds / 1,000
uint32_t vesk__millisecs_of(const timespec* reading);                       // seconds × 1,000 + nanoseconds / 1,000,000, low 32 bits
vesk_timer_t* vesk__create_timer_at(vesk_timer_t* timer, double update_frequency, double now); // vesk_CreateTimer with the clock at now (µs)
void vesk__timer_reset_at(vesk_timer_t* timer, double now);                 // vesk_TimerReset with the clock at now
double vesk__timer_tick_at(vesk_timer_t* timer, double now);                // vesk_TimerTick with the clock at now
void vesk__timer_accumulate_at(vesk_timer_t* timer, double now);            // vesk_TimerAccumulate with the clock at now

// The fixed-step update timer and the clock it reads.
#include "maths/timer.h"

#include <math.h>

//-------------------------------------------------------------------------------------------------
// Clock
//-------------------------------------------------------------------------------------------------

static constexpr uint64_t microsecs_per_second = 1000000;
static constexpr uint64_t nanosecs_per_microsec = 1000;
static constexpr uint64_t millisecs_per_second = 1000;
static constexpr uint64_t nanosecs_per_millisec = 1000000;

// A steady clock: frame times measured with it never jump when the system's date is changed.
static timespec clock_reading() {
    timespec reading;
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return reading;
}

uint64_t vesk__microsecs_of(const timespec* reading) {
    return (uint64_t)reading->tv_sec * microsecs_per_second + (uint64_t)reading->tv_nsec / nanosecs_per_microsec;
}

uint32_t vesk__millisecs_of(const timespec* reading) {
    return (uint32_t)((uint64_t)reading->tv_sec * millisecs_per_second +
                      (uint64_t)reading->tv_nsec / nanosecs_per_millisec);
}

uint64_t vesk_Microsecs() {
    timespec reading = clock_reading();
    return vesk__microsecs_of(&reading);
}

uint32_t vesk_Millisecs() {
    timespec reading = clock_reading();
    return vesk__millisecs_of(&reading);
}

static double clock_now() { return (double)vesk_Microsecs(); }

//-------------------------------------------------------------------------------------------------
// Creation and settings
//-------------------------------------------------------------------------------------------------

static constexpr double microsecs_per_second_f = 1000000.0;
static constexpr double millisecs_per_second_f = 1000.0;
static constexpr double millisecs_per_microsec = 0.001;

static void set_frequency(vesk_timer_t* timer, double frequency) {
    timer->update_frequency = frequency;
    timer->update_tick_length = microsecs_per_second_f / frequency;
    timer->update_time = 1.0 / frequency;
}

// A tick length that is not a positive number (a frequency of zero, below zero or NaN) runs no
// updates: otherwise taking a negative tick out would grow the accumulator for ever.
static bool has_usable_tick(const vesk_timer_t* timer) {
    return timer->update_tick_length > 0.0 && isfinite(timer->update_tick_length);
}

vesk_timer_t* vesk__create_timer_at(vesk_timer_t* timer, double update_frequency, double now) {
    *timer = {};
    set_frequency(timer, update_frequency);
    timer->max_elapsed = VESK_TIMER_DEFAULT_MAX_FRAMES * timer->update_tick_length;
    timer->start_time = now;
    timer->current_time = now;
    return timer;
}

vesk_timer_t* vesk_CreateTimer(vesk_timer_t* timer, double update_frequency) {
    return vesk__create_timer_at(timer, update_frequency, clock_now());
}

// The limit is kept as a count of ticks, so a stall is followed by as many updates at the new rate
// as at the old one (and a slower rate still fits one whole tick). A timer that had no usable rate
// gets the default count.
void vesk_TimerSetUpdateFrequency(vesk_timer_t* timer, double frequency) {
    double max_frames = VESK_TIMER_DEFAULT_MAX_FRAMES;
    if (has_usable_tick(timer)) max_frames = timer->max_elapsed / timer->update_tick_length;
    set_frequency(timer, frequency);
    vesk_TimerSetMaxFrames(timer, max_frames);
}

void vesk_TimerSetMaxFrames(vesk_timer_t* timer, double frames) { timer->max_elapsed = frames * timer->update_tick_length; }

//-------------------------------------------------------------------------------------------------
// Readings
//-------------------------------------------------------------------------------------------------

void vesk__timer_reset_at(vesk_timer_t* timer, double now) {
    timer->start_time = now;
    timer->current_time = now;
}

double vesk__timer_tick_at(vesk_timer_t* timer, double now) {
    timer->delta_time = now - timer->start_time;
    return timer->delta_time;
}

void vesk_TimerReset(vesk_timer_t* timer) { vesk__timer_reset_at(timer, clock_now()); }
double vesk_TimerTick(vesk_timer_t* timer) { return vesk__timer_tick_at(timer, clock_now()); }
double vesk_TimerDeltaTime(vesk_timer_t* timer) { return timer->delta_time; }
double vesk_TimerUpdateFrequency(vesk_timer_t* timer) { return timer->update_frequency; }
double vesk_TimerFrameLength(vesk_timer_t* timer) { return timer->update_tick_length; }
double vesk_TimerFrameLengthMillisecs(vesk_timer_t* timer) { return timer->update_tick_length * millisecs_per_microsec; }
double vesk_TimerUpdateTime(vesk_timer_t* timer) { return timer->update_time; }

//-------------------------------------------------------------------------------------------------
// The frame's updates
//-------------------------------------------------------------------------------------------------

void vesk__timer_accumulate_at(vesk_timer_t* timer, double now) {
    double frame = fabs(now - timer->current_time);
    if (frame > VESK_TIMER_MAX_FRAME_TIME) frame = VESK_TIMER_MAX_FRAME_TIME;
    timer->update_count = 0;
    timer->current_time = now;
    timer->accumulator = fmin(timer->accumulator + frame, timer->max_elapsed);
}

void vesk_TimerAccumulate(vesk_timer_t* timer) { vesk__timer_accumulate_at(timer, clock_now()); }

// Taking ticks out one by one leaves rounding errors: after a stall capped at four ticks, three
// subtractions can leave a hair less than the fourth. A tick short by no more than this fraction
// of itself still counts as whole, so a stall runs exactly its capped number of updates.
static constexpr double whole_tick_tolerance = 1e-9;

// Truncated toward zero, and kept within what an s32 holds (converting beyond it is undefined).
int32_t vesk_TimerPendingTicks(vesk_timer_t* timer) {
    if (!has_usable_tick(timer)) return 0;
    double ticks = trunc(timer->accumulator / timer->update_tick_length + whole_tick_tolerance);
    if (!(ticks == ticks)) return 0;
    if (ticks >= (double)INT32_MAX) return INT32_MAX;
    if (ticks <= (double)INT32_MIN) return INT32_MIN;
    return (int32_t)ticks;
}

bool vesk_TimerDoUpdate(vesk_timer_t* timer) {
    return has_usable_tick(timer) && timer->accumulator >= timer->update_tick_length * (1.0 - whole_tick_tolerance);
}

void vesk_TimerUnAccumulate(vesk_timer_t* timer) {
    timer->accumulator -= timer->update_tick_length;
    timer->update_count += 1;
    timer->time_passed += timer->update_time;
    timer->millisecs_passed += timer->update_time * millisecs_per_second_f;
}

double vesk_TimerSet(vesk_timer_t* timer) {
    timer->lerp = timer->accumulator / timer->update_tick_length;
    return timer->lerp;
}

double vesk_TimerLerp(vesk_timer_t* timer) { return timer->update_count > 1 ? 1.0 : timer->lerp; }

bool vesk_TimerUpdateWasRun(vesk_timer_t* timer) { return timer->update_count > 0; }

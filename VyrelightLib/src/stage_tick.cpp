// One tick of a stage, as far as the stage itself goes: the instance buffers are swapped and
// emptied, the step sizes set, and the end-of-tick flags and particle count written. The effect,
// spawn, control, ageing, ribbon and ordering steps come in between once effects run in a stage;
// until then a test can stand in for them through vyr__stage_tick_hook.
//
// Values the non-waiting queries read (instance count, particle count, seconds step) are written
// with atomic stores, as the flag word is changed with atomic operations.

#include <string.h>

#include "vyr/stage_update.h"

void (*vyr__stage_tick_hook)(vyr_stage_s* stage, double elapsed_ms, bool output) = nullptr;

static inline void vyr__store_count(uint32_t* count, uint32_t value) {
    __atomic_store_n(count, value, __ATOMIC_RELAXED);
}

// On an output tick a kept previous buffer takes the last output: the two buffers swap counts,
// capacities and memory (their row size and alignment are the same) and the capture set flips.
// Every tick then starts with an empty current buffer.
static void vyr__turn_instance_buffers(vyr_stage_s* stage, bool output) {
    if (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) {
        if (output) {
            stage->buffer_parity ^= 1u;
            vyr_buffer_t* current = &stage->instances[0];
            vyr_buffer_t* previous = &stage->instances[1];
            const uint32_t current_count = current->count;
            vyr__store_count(&current->count, previous->count);
            vyr__store_count(&previous->count, current_count);
            void* data = current->data;
            current->data = previous->data;
            previous->data = data;
            const uint32_t capacity = current->capacity;
            current->capacity = previous->capacity;
            previous->capacity = capacity;
        }
    } else {
        stage->buffer_parity = 0;
    }
    vyr__stage_clear_flags(stage, VYR_STAGE_RIBBONS_TO_DRAW);
    memset(stage->layer_counts, 0, sizeof(stage->layer_counts));
    vyr__store_count(&stage->instances[0].count, 0);
}

// The tick's step: milliseconds clamped to max_step_ms, seconds from the unclamped time.
static void vyr__set_step_sizes(vyr_stage_s* stage, double elapsed_ms) {
    const double step_ms = elapsed_ms < (double)stage->max_step_ms ? elapsed_ms : (double)stage->max_step_ms;
    double step_s = elapsed_ms / 1000.0; // not const: clang's __atomic_store takes a plain pointer
    stage->frame_delta_ms = step_ms;
    __atomic_store(&stage->frame_delta_s, &step_s, __ATOMIC_RELAXED);
    for (uint32_t lane = 0; lane < 4; lane++) {
        stage->frame_delta_ms4[lane] = (float)step_ms;
        stage->frame_delta_s4[lane] = (float)step_s;
    }
}

void vyr__update_stage_tick(vyr_stage_s* stage, double elapsed_ms, bool output) {
    vyr__turn_instance_buffers(stage, output);
    vyr__set_step_sizes(stage, elapsed_ms);
    if (!output) vyr__stage_set_flags(stage, VYR_STAGE_NO_OUTPUT);

    if (vyr__stage_tick_hook) vyr__stage_tick_hook(stage, elapsed_ms, output);

    vyr__stage_clear_flags(stage, VYR_STAGE_REFRESH_BASE_VALUES | VYR_STAGE_NO_OUTPUT | VYR_STAGE_LAST_TICK_NO_OUTPUT);
    if (!output) vyr__stage_set_flags(stage, VYR_STAGE_LAST_TICK_NO_OUTPUT);
    vyr__store_count(&stage->particle_count, __atomic_load_n(&stage->instances[0].count, __ATOMIC_RELAXED));
}

// What a stage's last ticks produced: its instance buffers and its counts. The counts are read
// with relaxed atomic loads: the update thread may be writing them.

#include "vyrelight.h"
#include "stage/stage_update.h"

// A relaxed load gives a whole value but no ordering, so two counts read in a row may come from
// different moments of a tick.
static inline uint32_t vyr__load_count(const uint32_t* count) {
    return __atomic_load_n(count, __ATOMIC_RELAXED);
}

// The current buffer, once the update thread is idle.
static const vyr_buffer_t* vyr__settled_instances(vyr_stage_s* stage, uint32_t which) {
    // The wait comes first because an output tick can swap the two buffers' pointers, counts and
    // capacities.
    vyr_CompleteStageWork(stage);
    return &stage->instances[which];
}

void* vyr_GetInstanceBuffer(vyr_stage_s* stage) {
    if (!stage) return nullptr;
    return vyr__settled_instances(stage, 0)->data;
}

uint32_t vyr_GetInstanceCount(vyr_stage_s* stage) {
    if (!stage) return 0;
    return vyr__settled_instances(stage, 0)->count;
}

void* vyr_GetInstanceBufferByLayer(vyr_stage_s* stage, uint32_t layer) {
    if (!stage || layer >= VYR_STAGE_LAYERS) return nullptr;
    const vyr_buffer_t* buffer = vyr__settled_instances(stage, 0);
    if (!buffer->data) return nullptr;
    // The layer start is in rows: start 300 with 64-byte rows gives byte 19200. The size_t cast
    // keeps the product out of 32 bits.
    return (uint8_t*)buffer->data + (size_t)stage->layer_starts[layer] * buffer->element_size;
}

uint32_t vyr_GetInstanceCountByLayer(vyr_stage_s* stage, uint32_t layer) {
    if (!stage || layer >= VYR_STAGE_LAYERS) return 0;
    vyr_CompleteStageWork(stage);
    return stage->layer_counts[layer];
}

void* vyr_GetPreviousInstanceBuffer(vyr_stage_s* stage) {
    if (!stage) return nullptr;
    const vyr_buffer_t* buffer = vyr__settled_instances(stage, 1);
    return (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) ? buffer->data : nullptr;
}

uint32_t vyr_GetPreviousInstanceCount(vyr_stage_s* stage) {
    if (!stage) return 0;
    const vyr_buffer_t* buffer = vyr__settled_instances(stage, 1);
    return (vyr__stage_flags(stage) & VYR_STAGE_KEEP_PREVIOUS_INSTANCES) ? buffer->count : 0;
}

// Doesn't wait. A tick sets this count to 0 at its start, so a read during one can be low;
// vyr_GetParticleCount reads a copy stored at the tick's end.
uint32_t vyr_TotalSpriteCount(vyr_stage_s* stage) {
    return stage ? vyr__load_count(&stage->instances[0].count) : 0;
}

uint32_t vyr_GetParticleCount(vyr_stage_s* stage) {
    return stage ? vyr__load_count(&stage->particle_count) : 0;
}

uint32_t vyr_GetRibbonCount(vyr_stage_s* stage) {
    return stage ? vyr__load_count(&stage->ribbon_count) : 0;
}

// Comes from the unclamped time: a 250 ms tick with max_step_ms 100 gives 0.25 here, though
// frame_delta_ms is 100. Warm-up rounds store their own step here.
double vyr_GetUpdateTime(vyr_stage_s* stage) {
    if (!stage) return 0.0;
    double seconds;
    __atomic_load(&stage->frame_delta_s, &seconds, __ATOMIC_RELAXED);
    return seconds;
}

uint32_t vyr_GetEffectCount(vyr_stage_s* stage) {
    if (!stage) return 0;
    // The tick fills the other list and flips active_list near its end, so the low bit names the
    // last completed list.
    const uint32_t list = vyr__load_count(&stage->active_list) & 1u;
    return vyr__load_count(&stage->active_effects[list].size);
}

// The tick empties this list at its start, and in each warm-up round, so a read during a tick can
// be low.
uint32_t vyr_GetEmitterCount(vyr_stage_s* stage) {
    return stage ? vyr__load_count(&stage->control_emitters.size) : 0;
}

uint32_t vyr_GetFreeEffectCount(vyr_stage_s* stage) {
    return stage ? vyr__load_count(&stage->free_effects.size) : 0;
}

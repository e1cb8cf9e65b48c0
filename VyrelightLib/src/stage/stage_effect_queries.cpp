// A host's per-effect settings of a stage (sort key, GPU key, user data, soft expiry of every effect)
// and its reads of the instance buffer effect by effect: one effect's range of a layer, the effects in
// list order, and runs of effects with one sort key joined into one range.

#include "vyrelight.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

static vyr_effect_state_s* vyr__effect_state(vyr_stage_s* stage, uint32_t effect_handle) {
    if (!vyr__effect_handle_valid(stage, effect_handle)) return nullptr;
    return &stage->effect_states.data[effect_handle & 0xFFFFu];
}

// ------------------------------------------------------------------------------------------------
// Sort keys
// ------------------------------------------------------------------------------------------------

// Whether a ribbon emitter of the effect in `slot` has live ribbons in its current list.
static bool vyr__effect_has_live_ribbons(const vyr_stage_s* stage, uint32_t slot) {
    const uint32_t current = stage->active_list & 1;
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        const vyr_vector_t<uint32_t>* list = &stage->ribbon_buckets.data.data[b].emitter_lists[current];
        for (uint32_t row : *list) {
            if (row >= stage->ribbon_emitter_states.size) continue;
            const vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
            if (state->effect_slot == slot && state->ribbon_lists[current].size) return true;
        }
    }
    return false;
}

// Takes the effect's ribbon emitters out of both lists of every bucket, keeping the order of the
// rest, and gathers those of the current lists into `moved`.
static void vyr__take_out_ribbon_emitters(vyr_stage_s* stage, uint32_t slot, vyr_vector_t<uint32_t>* moved) {
    const uint32_t current = stage->active_list & 1;
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        for (uint32_t l = 0; l < 2; l++) {
            vyr_vector_t<uint32_t>* list = &stage->ribbon_buckets.data.data[b].emitter_lists[l];
            uint32_t kept = 0;
            for (uint32_t i = 0; i < list->size; i++) {
                const uint32_t row = list->data[i];
                const bool ours = row < stage->ribbon_emitter_states.size && stage->ribbon_emitter_states.data[row].effect_slot == slot;
                if (!ours) list->data[kept++] = row;
                else if (l == current) moved->push_back(row);
            }
            list->size = kept;
        }
    }
}

void vyr_SetEffectSortKey(vyr_stage_s* stage, uint32_t effect_handle, uint32_t key) {
    vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    if (!effect || effect->sort_key == key) return;
    if (vyr__stage_held_by_other_thread(stage) || !vyr__stage_wait_for_work(stage)) return;

    pthread_mutex_lock(&stage->slot_mutex);
    const uint32_t slot = effect_handle & 0xFFFFu;
    // The ticks waited for may have ended the effect: its slot is then no longer this handle's.
    if (!vyr__effect_handle_valid(stage, effect_handle) || effect->sort_key == key || vyr__effect_has_live_ribbons(stage, slot)) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return;
    }
    effect->sort_key = key;
    if (key) vyr__stage_set_flags(stage, VYR_STAGE_SORT_KEYS_IN_USE);

    const uint32_t current = stage->active_list & 1;
    vyr_vector_t<uint32_t> moved;
    memset((void*)&moved, 0, sizeof(moved));
    vyr__take_out_ribbon_emitters(stage, slot, &moved);
    for (uint32_t row : moved) {
        vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
        vyr_ribbon_bucket_s* bucket = vyr__attach_ribbon_emitter_to_bucket(stage, state, vyr__get_ribbon_emitter_properties(state->descriptor), key);
        bucket->emitter_lists[current].push_back(row);
    }
    moved.free();

    for (uint32_t row : effect->emitters[current]) {
        if (row >= stage->particle_emitter_states.size) continue;
        vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[row];
        if (state->ribbon_source >= stage->ribbon_emitter_states.size) continue;
        vyr__set_state_ribbon_source_key(&state->common, stage->ribbon_emitter_states.data[state->ribbon_source].bucket_key);
    }
    pthread_mutex_unlock(&stage->slot_mutex);
}

uint32_t vyr_GetEffectSortKey(vyr_stage_s* stage, uint32_t effect_handle) {
    const vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    return effect ? effect->sort_key : 0u;
}

// ------------------------------------------------------------------------------------------------
// GPU key, user data, expiry
// ------------------------------------------------------------------------------------------------

void vyr_SetEffectGPUKey(vyr_stage_s* stage, uint32_t effect_handle, uint32_t key) {
    vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    if (effect) effect->gpu_key = key;
}

uint32_t vyr_GetEffectGPUKey(vyr_stage_s* stage, uint32_t effect_handle) {
    const vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    return effect ? effect->gpu_key : VYR_NONE;
}

void vyr_SetEffectUserData(vyr_stage_s* stage, uint32_t effect_handle, uint64_t data) {
    vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    if (effect) effect->user_data = data;
}

void vyr_SoftExpireAll(vyr_stage_s* stage) {
    if (!stage) return;
    for (const vyr_effect_index_s& row : stage->active_effects[stage->active_list & 1]) {
        if (row.slot < stage->effect_states.size) vyr__effect_set_flags(&stage->effect_states.data[row.slot], VYR_EFFECT_SOFT_EXPIRED);
    }
}

// ------------------------------------------------------------------------------------------------
// Instances by effect
// ------------------------------------------------------------------------------------------------

// The effect's instances of a layer in the current buffer; null when they do not lie inside it.
static void* vyr__effect_instances(vyr_stage_s* stage, const vyr_effect_state_s* effect, uint32_t layer, uint32_t* count) {
    const vyr_buffer_t* buffer = &stage->instances[0];
    const uint64_t first = (uint64_t)stage->layer_starts[layer] + effect->layer_ranges[VYR_LAYER_RANGE_FIRST + layer];
    const uint32_t rows = effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer];
    *count = rows;
    if (!buffer->data || first + rows > buffer->capacity) return nullptr;
    return (char*)buffer->data + first * VYR_INSTANCE_SIZE;
}

void* vyr_GetEffectInstanceBuffer(vyr_stage_s* stage, uint32_t effect_handle, uint32_t layer, uint32_t* count) {
    const vyr_effect_state_s* effect = vyr__effect_state(stage, effect_handle);
    if (!effect || layer >= VYR_STAGE_LAYERS) return nullptr;
    uint32_t rows = 0;
    void* instances = vyr__effect_instances(stage, effect, layer, &rows);
    if (instances && count) *count = rows;
    return instances;
}

void vyr_ResetInstanceBufferLoopIndex(vyr_stage_s* stage) {
    if (stage) stage->instance_iterator = 0;
}

// The effect of a current-list row, or null for a row naming no slot.
static const vyr_effect_state_s* vyr__listed_effect(const vyr_stage_s* stage, const vyr_effect_index_s* row) {
    return row->slot < stage->effect_states.size ? &stage->effect_states.data[row->slot] : nullptr;
}

static uint32_t vyr__listed_count(const vyr_stage_s* stage, const vyr_effect_index_s* row, uint32_t layer) {
    const vyr_effect_state_s* effect = vyr__listed_effect(stage, row);
    return effect ? effect->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] : 0u;
}

bool vyr_GetNextInstanceBuffer(vyr_stage_s* stage, uint32_t layer, void** instances, void** depth_lists, uint32_t* count) {
    *instances = nullptr;
    *depth_lists = nullptr;
    *count = 0;
    if (!stage || layer >= VYR_STAGE_LAYERS || !vyr__stage_wait_for_work(stage)) return false;
    const vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[stage->active_list & 1];
    if (stage->instance_iterator >= list->size) return false;
    const vyr_effect_state_s* effect = vyr__listed_effect(stage, &list->data[stage->instance_iterator++]);
    if (!effect) return true; // a row naming no effect has no instances
    uint32_t rows = 0;
    *instances = vyr__effect_instances(stage, effect, layer, &rows);
    *count = *instances ? rows : 0u;
    *depth_lists = (void*)&effect->layer_instances[2 * layer];
    return true;
}

bool vyr_GetNextInstanceKeyRange(vyr_stage_s* stage, uint32_t layer, uint32_t* key, void** instances, uint32_t* count) {
    *key = 0;
    *instances = nullptr;
    *count = 0;
    if (!stage || layer >= VYR_STAGE_LAYERS || !vyr__stage_wait_for_work(stage)) return false;
    const vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[stage->active_list & 1];
    uint32_t i = stage->instance_iterator;
    while (i < list->size && vyr__listed_count(stage, &list->data[i], layer) == 0) i++;
    if (i >= list->size) {
        stage->instance_iterator = i;
        return false;
    }
    const uint32_t run_key = list->data[i].sort_key;
    uint32_t rows = 0;
    void* first = vyr__effect_instances(stage, vyr__listed_effect(stage, &list->data[i]), layer, &rows);
    uint64_t total = 0;
    for (; i < list->size; i++) {
        const uint32_t effect_rows = vyr__listed_count(stage, &list->data[i], layer);
        if (effect_rows == 0) continue;
        if (list->data[i].sort_key != run_key) break;
        total += effect_rows;
    }
    stage->instance_iterator = i;
    *key = run_key;
    // The run is one range of the buffer; one that would reach past it is not handed out.
    const uint64_t first_row = first ? (uint64_t)((char*)first - (char*)stage->instances[0].data) / VYR_INSTANCE_SIZE : 0;
    if (!first || first_row + total > stage->instances[0].capacity) return true;
    *instances = first;
    *count = (uint32_t)total;
    return true;
}

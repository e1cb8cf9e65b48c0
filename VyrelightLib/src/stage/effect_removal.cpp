// Removing one effect from a stage at once, as the end of an effect does: its emitter rows, particle
// banks, spawn-location lists and ribbon rows go back to the free lists and pools, and its slot, with
// a new generation, onto the free effect slots. The release steps here are shared with purging
// and restarting (effect_purge_restart.cpp).

#include "ribbons/ribbon_simulation.h"
#include "stage/effect_control.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

// Keeps the rows of `list` whose ribbon-emitter state does not belong to `slot`, in order; the removed
// rows are appended to `removed` when it is given.
static void vyr__drop_effect_ribbon_rows(vyr_stage_s* stage, vyr_vector_t<uint32_t>* list, uint32_t slot, vyr_vector_t<uint32_t>* removed) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list->size; i++) {
        const uint32_t row = list->data[i];
        const bool ours = row < stage->ribbon_emitter_states.size && stage->ribbon_emitter_states.data[row].effect_slot == slot;
        if (!ours) list->data[kept++] = row;
        else if (removed) removed->push_back(row);
    }
    list->size = kept;
}

void vyr__drop_effect_warmup(vyr_stage_s* stage, uint32_t slot) {
    for (uint32_t l = 0; l < 2; l++) {
        vyr_vector_t<vyr_warmup_entry_s>* list = &stage->warmup_lists[l];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list->size; i++) {
            if (list->data[i].effect_slot != slot) list->data[kept++] = list->data[i];
        }
        list->size = kept;
    }
    if (slot < stage->effect_states.size) vyr__effect_clear_flags(&stage->effect_states.data[slot], VYR_EFFECT_WARMUP_QUEUED);
}

void vyr__release_effect_particle_emitters(vyr_stage_s* stage, uint32_t slot) {
    const vyr_vector_t<uint32_t>* emitters = &stage->effect_states.data[slot].emitters[stage->active_list & 1];
    for (uint32_t e = 0; e < emitters->size; e++) {
        const uint32_t row = emitters->data[e];
        if (row >= stage->particle_emitter_states.size) continue;
        vyr__free_particle_list(stage, row);
        vyr_particle_emitter_state_s* state = &stage->particle_emitter_states.data[row];
        if ((state->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE) && state->spawn_location_list != VYR_NONE) {
            vyr__free_spawn_location_list(stage, row);
        }
        vyr__release_gpu_group(stage, state);
        stage->free_particle_emitters.push_back(row);
    }
}

// The ribbons of the row's current list are released into the bucket that holds them (alive bit
// cleared, slot onto the free slots, the bucket's live count down), the row's lists emptied, and the
// row and its GPU row go onto the free lists.
void vyr__release_ribbon_emitter(vyr_stage_s* stage, vyr_ribbon_bucket_s* bucket, uint32_t row) {
    if (row >= stage->ribbon_emitter_states.size) return;
    vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
    vyr__release_ribbon_emitter_ribbons(stage, bucket, state);
    stage->free_ribbon_rows.push_back(vyr__state_emitter_row(&state->common));
    stage->free_ribbon_emitters.push_back(row);
}

void vyr__release_effect_emitters(vyr_stage_s* stage, uint32_t slot) {
    const uint32_t current = stage->active_list & 1;
    vyr__release_effect_particle_emitters(stage, slot);

    vyr_vector_t<uint32_t> ribbons;
    memset((void*)&ribbons, 0, sizeof(ribbons));
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[b];
        const uint32_t first = ribbons.size;
        vyr__drop_effect_ribbon_rows(stage, &bucket->emitter_lists[current], slot, &ribbons);
        for (uint32_t i = first; i < ribbons.size; i++) vyr__release_ribbon_emitter(stage, bucket, ribbons.data[i]);
        vyr__drop_effect_ribbon_rows(stage, &bucket->emitter_lists[current ^ 1], slot, nullptr);
    }
    ribbons.free();

    vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    effect->emitters[0].clear();
    effect->emitters[1].clear();
    effect->emitter_count_this_tick = 0;
    effect->active_emitters = 0;
}

void vyr__retire_effect_slot(vyr_stage_s* stage, uint32_t slot) {
    vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    if (effect->spawn_locations) vyr__clear_user_spawn_locations(effect->spawn_locations);
    effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
    // A freed slot left in the warm-up lists would be stepped by the next tick.
    vyr__drop_effect_warmup(stage, slot);
    if (slot < stage->effect_generations.size) stage->effect_generations.data[slot]++;
}

void vyr__remove_effect_from_stage(vyr_stage_s* stage, uint32_t effect_handle) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !vyr__stage_wait_for_work(stage)) return;

    pthread_mutex_lock(&stage->slot_mutex);
    if (!vyr__effect_handle_valid(stage, effect_handle)) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return;
    }
    const uint32_t slot = effect_handle & 0xFFFFu;
    vyr__release_effect_emitters(stage, slot);
    vyr__effect_set_flags(&stage->effect_states.data[slot], VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED);
    vyr__retire_effect_slot(stage, slot);

    vyr_vector_t<vyr_effect_index_s>* active = &stage->active_effects[stage->active_list & 1];
    for (uint32_t i = 0; i < active->size; i++) {
        if (active->data[i].slot != slot) continue;
        const vyr_effect_index_s row = active->data[i];
        memmove((void*)(active->data + i), (const void*)(active->data + i + 1), (size_t)(active->size - i - 1) * sizeof(row));
        active->size--;
        stage->free_effects.push_back(row);
        break;
    }
    pthread_mutex_unlock(&stage->slot_mutex);
}

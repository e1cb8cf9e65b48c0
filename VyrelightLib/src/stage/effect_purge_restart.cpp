// What the library refresh does to the effects running in a stage: purging the hard-expired ones
// (their emitters, banks, lists, GPU groups and ribbons go back, their slots onto the free list) and
// restarting one effect in place from its reloaded descriptor, keeping the host's settings.
//
// [SECTION] Purging
// [SECTION] Restarting

#include "stage/effect_control.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

static const uint32_t kHardExpired = VYR_EFFECT_SOFT_EXPIRED | VYR_EFFECT_HARD_EXPIRED;

static void vyr__copy_rows(vyr_vector_t<uint32_t>* to, const vyr_vector_t<uint32_t>* from) {
    to->clear();
    if (from->size == 0) return;
    to->reserve(from->size);
    memcpy(to->data, from->data, (size_t)from->size * sizeof(uint32_t));
    to->size = from->size;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Purging
// ------------------------------------------------------------------------------------------------

// Every bucket's list `next` is rebuilt from its list `current`: a ribbon emitter of a hard-expired
// effect is released, every other one carried over with its ribbons. All buckets are walked, from
// the first, whatever the walk position was left at, so no bucket keeps a stale list.
static void vyr__purge_ribbon_emitters(vyr_stage_s* stage, uint32_t current, uint32_t next) {
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[b];
        vyr_vector_t<uint32_t>* from = &bucket->emitter_lists[current];
        vyr_vector_t<uint32_t>* to = &bucket->emitter_lists[next];
        to->clear();
        for (uint32_t i = 0; i < from->size; i++) {
            const uint32_t row = from->data[i];
            if (row >= stage->ribbon_emitter_states.size) continue;
            vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[row];
            const uint32_t slot = state->effect_slot;
            const bool expired = slot < stage->effect_states.size && (vyr__effect_flags(&stage->effect_states.data[slot]) & kHardExpired) == kHardExpired;
            if (expired) {
                vyr__release_ribbon_emitter(stage, bucket, row);
                continue;
            }
            vyr__copy_rows(&state->ribbon_lists[next], &state->ribbon_lists[current]);
            to->push_back(row);
        }
    }
    stage->ribbon_buckets.walk_position = 0;
}

void vyr__purge_expired_effects(vyr_stage_s* stage) {
    // Not from inside the stage's own tick, which walks the list being rebuilt here.
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !vyr__stage_wait_for_work(stage)) return;

    pthread_mutex_lock(&stage->slot_mutex);
    const uint32_t current = stage->active_list & 1u;
    const uint32_t next = current ^ 1u;
    vyr_vector_t<vyr_effect_index_s>* from = &stage->active_effects[current];
    vyr_vector_t<vyr_effect_index_s>* to = &stage->active_effects[next];
    to->clear();
    for (uint32_t i = 0; i < from->size; i++) {
        const vyr_effect_index_s row = from->data[i];
        if (row.slot >= stage->effect_states.size) continue;
        vyr_effect_state_s* effect = &stage->effect_states.data[row.slot];
        if ((vyr__effect_flags(effect) & kHardExpired) != kHardExpired) {
            vyr__copy_rows(&effect->emitters[next], &effect->emitters[current]);
            to->push_back(row);
            continue;
        }
        vyr__release_effect_particle_emitters(stage, row.slot);
        effect->emitters[0].clear();
        effect->emitters[1].clear();
        effect->emitter_count_this_tick = 0;
        effect->active_emitters = 0;
        vyr__retire_effect_slot(stage, row.slot);
        stage->free_effects.push_back(row);
    }
    vyr__purge_ribbon_emitters(stage, current, next);
    __atomic_store_n(&stage->active_list, next, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&stage->slot_mutex);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Restarting
// ------------------------------------------------------------------------------------------------

// What a restart keeps of the host's settings.
struct vyr_effect_host_settings_s {
    vyr_vec3_t local_position;
    vyr_quaternion_t rotation;
    float pitch, yaw, roll;
    float life_multiplier;
    float particle_width_multiplier;
    float particle_height_multiplier;
    float velocity_multiplier;
    float spin_multiplier[3];
    float intensity_multiplier;
    float splatter_multiplier;
    float weight_multiplier;
    float emitter_size[3];
    float overall_scale;
    float noise_base_offset;
    uint64_t user_data;
    uint32_t sort_key;
    uint32_t gpu_key;
    uint32_t state_flags; // the host-set scale, orientation and emitter size
};

static vyr_effect_host_settings_s vyr__take_host_settings(const vyr_effect_state_s* effect) {
    vyr_effect_host_settings_s kept;
    kept.local_position = effect->local_position;
    kept.rotation = effect->rotation;
    kept.pitch = effect->pitch;
    kept.yaw = effect->yaw;
    kept.roll = effect->roll;
    kept.life_multiplier = effect->life_multiplier;
    kept.particle_width_multiplier = effect->particle_width_multiplier;
    kept.particle_height_multiplier = effect->particle_height_multiplier;
    kept.velocity_multiplier = effect->velocity_multiplier;
    memcpy(kept.spin_multiplier, effect->spin_multiplier, sizeof(kept.spin_multiplier));
    kept.intensity_multiplier = effect->intensity_multiplier;
    kept.splatter_multiplier = effect->splatter_multiplier;
    kept.weight_multiplier = effect->weight_multiplier;
    memcpy(kept.emitter_size, effect->emitter_size, sizeof(kept.emitter_size));
    kept.overall_scale = effect->overall_scale;
    kept.noise_base_offset = effect->noise_base_offset;
    kept.user_data = effect->user_data;
    kept.sort_key = effect->sort_key;
    kept.gpu_key = effect->gpu_key;
    kept.state_flags = vyr__effect_flags(effect) & (VYR_EFFECT_HOST_SCALE | VYR_EFFECT_HOST_ORIENTATION | VYR_EFFECT_HOST_EMITTER_SIZE);
    return kept;
}

static void vyr__put_back_host_settings(vyr_effect_state_s* effect, const vyr_effect_host_settings_s* kept) {
    effect->local_position = kept->local_position;
    effect->rotation = kept->rotation;
    effect->pitch = kept->pitch;
    effect->yaw = kept->yaw;
    effect->roll = kept->roll;
    effect->life_multiplier = kept->life_multiplier;
    effect->particle_width_multiplier = kept->particle_width_multiplier;
    effect->particle_height_multiplier = kept->particle_height_multiplier;
    effect->velocity_multiplier = kept->velocity_multiplier;
    memcpy(effect->spin_multiplier, kept->spin_multiplier, sizeof(kept->spin_multiplier));
    effect->intensity_multiplier = kept->intensity_multiplier;
    effect->splatter_multiplier = kept->splatter_multiplier;
    effect->weight_multiplier = kept->weight_multiplier;
    memcpy(effect->emitter_size, kept->emitter_size, sizeof(kept->emitter_size));
    effect->overall_scale = kept->overall_scale;
    effect->noise_base_offset = kept->noise_base_offset;
    effect->user_data = kept->user_data;
    effect->sort_key = kept->sort_key;
    effect->gpu_key = kept->gpu_key;
    vyr__effect_set_flags(effect, kept->state_flags);
}

static bool vyr__slot_is_active(const vyr_stage_s* stage, uint32_t slot) {
    const vyr_vector_t<vyr_effect_index_s>* list = &stage->active_effects[stage->active_list & 1u];
    for (uint32_t i = 0; i < list->size; i++) {
        if (list->data[i].slot == slot) return true;
    }
    return false;
}

// Only a live slot is restarted: building emitters for a slot on the free list would leave rows
// that nothing ever releases. The restart waits for the update thread (it is a no-op wait between
// updates, as the refresh calls it) and is refused from the stage's own tick.
void vyr__restart_stage_effect(vyr_stage_s* stage, uint32_t effect_slot) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !vyr__stage_wait_for_work(stage)) return;

    pthread_mutex_lock(&stage->slot_mutex);
    if (effect_slot >= stage->effect_states.size || !vyr__slot_is_active(stage, effect_slot)) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return;
    }
    vyr_effect_state_s* effect = &stage->effect_states.data[effect_slot];
    vyr_effect_descriptor_s* descriptor = effect->descriptor;
    if (!vyr__has_tag(descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) {
        pthread_mutex_unlock(&stage->slot_mutex);
        return;
    }
    vyr_effect_host_settings_s kept = vyr__take_host_settings(effect);

    // Emitters, ribbons and this tick's instance ranges go; so does a warm-up still queued, which
    // the reset queues again from the descriptor.
    vyr__release_effect_emitters(stage, effect_slot);
    stage->ribbon_buckets.walk_position = 0;
    for (uint32_t i = 0; i < 2 * VYR_STAGE_LAYERS; i++) effect->layer_instances[i].clear();
    effect->instance_total = 0;
    memset(effect->layer_ranges, 0, sizeof(effect->layer_ranges));
    vyr__drop_effect_warmup(stage, effect_slot);

    vyr__reset_effect_state(stage, effect_slot, descriptor);
    effect = &stage->effect_states.data[effect_slot];
    // The keys go back before the build: the sort key is the caller key of the ribbon buckets the
    // ribbon emitters are attached to.
    effect->sort_key = kept.sort_key;
    effect->gpu_key = kept.gpu_key;
    if (vyr__stage_has_emitter_rows_for(stage, descriptor)) {
        vyr__build_stage_effect_emitters(stage, effect_slot, descriptor);
    } else {
        kept.state_flags |= kHardExpired; // removed by the next purge or tick
    }
    effect = &stage->effect_states.data[effect_slot];
    if (effect->spawn_locations) effect->spawn_locations->flags |= VYR_LOCATION_SET_RESTART;
    vyr__put_back_host_settings(effect, &kept);
    pthread_mutex_unlock(&stage->slot_mutex);
}

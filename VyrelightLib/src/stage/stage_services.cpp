// What the effect model and the thread code ask of the stages, the sprite data and the ribbons.
// Stage creation, waiting, the update thread's stop and freeing live in stage.cpp, adding effects in
// stage_effects.cpp, restarting, expiring and purging effects in effect_control.cpp and
// effect_purge_restart.cpp, the effect lifetime in effect_lifetime.cpp; the walks over a stage's
// effects and emitters are here. Animation managers live in animation_manager.cpp. The GPU shape
// rows and the ribbon bucket id are complete here.

#include "vyrelight.h"

#include <math.h>
#include <stdio.h>
#include <string.h>


// The visitor may restart or expire the effect it is handed: neither changes the active list, and
// the list is read again at every step.
void vyr__stage_for_each_active_effect(vyr_stage_s* stage, vyr_stage_effect_visitor visit, void* user_data) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !visit) return;
    for (uint32_t i = 0; i < stage->active_effects[stage->active_list & 1].size; i++) {
        const uint32_t slot = stage->active_effects[stage->active_list & 1].data[i].slot;
        if (slot >= stage->effect_states.size) continue;
        const vyr_effect_state_s* state = &stage->effect_states.data[slot];
        vyr_stage_effect_ref_s ref = {slot, vyr__effect_handle(stage, slot), state->library, state->descriptor};
        visit(stage, &ref, user_data);
    }
}

// Live emitters only: the particle emitters of the current active list's effects and the ribbon
// emitters of the buckets' current lists (free rows may name descriptors that are gone).
void vyr__stage_for_each_shape_cache(vyr_stage_s* stage, vyr_library_s* library, vyr_stage_shape_cache_visitor visit, void* user_data) {
    if (!vyr__has_tag(stage, VYR_STAGE_TAG) || !visit) return;
    const uint32_t current = stage->active_list & 1;
    const vyr_vector_t<vyr_effect_index_s>* active = &stage->active_effects[current];
    for (uint32_t i = 0; i < active->size; i++) {
        const uint32_t slot = active->data[i].slot;
        if (slot >= stage->effect_states.size || stage->effect_states.data[slot].library != library) continue;
        const vyr_vector_t<uint32_t>* emitters = &stage->effect_states.data[slot].emitters[current];
        for (uint32_t e = 0; e < emitters->size; e++) {
            if (emitters->data[e] >= stage->particle_emitter_states.size) continue;
            vyr_particle_emitter_state_s* emitter = &stage->particle_emitter_states.data[emitters->data[e]];
            visit(emitter->descriptor, &emitter->common.image, user_data);
        }
    }
    for (uint32_t b = 0; b < stage->ribbon_buckets.data.size; b++) {
        const vyr_vector_t<uint32_t>* emitters = &stage->ribbon_buckets.data.data[b].emitter_lists[current];
        for (uint32_t e = 0; e < emitters->size; e++) {
            if (emitters->data[e] >= stage->ribbon_emitter_states.size) continue;
            vyr_ribbon_emitter_state_s* emitter = &stage->ribbon_emitter_states.data[emitters->data[e]];
            if (emitter->library == library) visit(emitter->descriptor, &emitter->common.image, user_data);
        }
    }
}

void vyr__update_ribbon_bucket_id(vyr_effect_descriptor_s* descriptor) {
    vyr_ribbon_emitter_properties_s* ribbon = vyr__get_ribbon_emitter_properties(descriptor);
    if (ribbon) ribbon->bucket_id = ribbon->ribbon_segment_count;
}

// Rows of one shape: one per whole frame; a frame count below 1 (or not a number) gets none.
// Counts beyond any real animation are capped so that a damaged count cannot size a huge list.
#define VYR_MAX_SHAPE_FRAMES 65536u

static uint32_t vyr__shape_row_count(float frame_count) {
    if (!(frame_count >= 1.0f)) return 0;
    if (frame_count >= (float)VYR_MAX_SHAPE_FRAMES) return VYR_MAX_SHAPE_FRAMES;
    return (uint32_t)floorf(frame_count);
}

void vyr__build_gpu_shape_data(vyr_vector_t<vyr_image_data_s>* shapes, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup) {
    if (!shapes || !list) return;
    if (list->rows.data) list->rows.size = 0;
    for (uint32_t s = 0; s < shapes->size; s++) {
        vyr_image_data_s* shape = &shapes->data[s];
        shape->image_index = list->rows.size;
        uint32_t frames = vyr__shape_row_count(shape->frame_count);
        for (uint32_t frame = 0; frame < frames; frame++) {
            vyr_gpu_image_data_s row;
            memset((void*)&row, 0, sizeof(row));
            row.image_key = shape->image_hash;
            row.frame_count = (float)frames;
            vyr_gpu_image_data_s* stored = &list->rows.push_back(row);
            if (uv_lookup && shape->image) uv_lookup(shape->image, stored, (int)frame);
        }
    }
}

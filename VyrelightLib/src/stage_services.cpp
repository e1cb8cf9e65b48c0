// What the effect model and the thread code ask of the stages, the sprite data and the ribbons.
// Stage creation, waiting, the update thread's stop and freeing live in stage.cpp; the calls below
// that act on the effects running in a stage stay empty until effects can be added to one (no stage
// holds an effect yet), and no animation manager is ever created. The GPU shape rows and the ribbon
// bucket id are complete here.

#include "vyr/stage_services.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vyr/context.h"

void vyr_FreeAnimationManager(vyr_animation_manager_s* manager) {
}

void vyr__animation_manager_clear_instance_callback(vyr_animation_manager_s* manager) {
}

float vyr__get_effect_lifetime(vyr_effect_descriptor_s* effect, float frame_length) {
    return 0.0f;
}

void vyr__restart_stage_effect(vyr_stage_s* stage, uint32_t effect_slot) {
}

void vyr__purge_expired_effects(vyr_stage_s* stage) {
}

void vyr_HardExpireEffect(vyr_stage_s* stage, uint32_t effect_handle) {
}

void vyr__stage_for_each_active_effect(vyr_stage_s* stage, vyr_stage_effect_visitor visit, void* user_data) {
}

void vyr__stage_for_each_shape_cache(vyr_stage_s* stage, vyr_library_s* library, vyr_stage_shape_cache_visitor visit, void* user_data) {
}

uint32_t vyr_AddEffectTemplateToStage(vyr_stage_s* stage, vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG)) return VYR_NONE;
    if (effect_template->flags & VYR_TEMPLATE_MARKED_FOR_DELETION) {
        if (!(effect_template->flags & VYR_TEMPLATE_REFUSED_NOTICE_PRINTED)) {
            effect_template->flags |= VYR_TEMPLATE_REFUSED_NOTICE_PRINTED;
            printf("Effect that this template was based on has been deleted from the library.\n");
        }
        return VYR_NONE;
    }
    return VYR_NONE;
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
            row.width = shape->width;
            row.height = shape->height;
            row.frame_count = (float)frames;
            vyr_gpu_image_data_s* stored = &list->rows.push_back(row);
            if (uv_lookup && shape->image) uv_lookup(shape->image, stored, (int)frame);
        }
    }
}

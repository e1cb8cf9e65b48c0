// What the effect model asks of the stages, the sprite data and the ribbons: maximum lives, effect
// lifetimes, ribbon bucket ids, GPU shape rows, restarting and purging effects in place, and the
// walks over the effects a stage runs. The host's stage, effect and animation-manager functions
// are declared in vyrelight.h.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"
#include "vyr/effect_template.h"
#include "vyr/shapes.h"

struct vyr_stage_s;
struct vyr_animation_manager_s;

void vyr__stage_adopt_resize_callbacks(vyr_stage_s* stage);   // context switch: its particle banks' set resize callbacks become this library's own
void vyr__animation_manager_clear_instance_callback(vyr_animation_manager_s* manager); // context switch: clears the host's instance callback
float vyr__get_max_life(vyr_effect_descriptor_s* descriptor);    // longest particle life of an emitter, ms
float vyr__update_emitter_max_life(vyr_effect_descriptor_s* descriptor); // stores it in the common state
float vyr__get_effect_lifetime(vyr_effect_descriptor_s* effect, float frame_length); // 0 for an effect that never ends
void vyr__update_ribbon_bucket_id(vyr_effect_descriptor_s* descriptor);
void vyr__build_gpu_shape_data(vyr_vector_t<vyr_image_data_s>* shapes, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup);
void vyr__restart_stage_effect(vyr_stage_s* stage, uint32_t effect_slot); // restarts a live slot from its descriptor, keeping the host's settings; waits for the update thread
void vyr__purge_expired_effects(vyr_stage_s* stage);                       // removes every hard-expired effect; waits for the update thread

// Walks over what a stage runs, for the library refresh and the shape refresh. Both run while the
// stage's update thread is idle; a visitor may restart or expire the effect it is handed.
struct vyr_stage_effect_ref_s {
    uint32_t effect_slot;                // place in the stage's effect array (vyr__restart_stage_effect)
    uint32_t effect_handle;              // the handle the host holds (vyr_HardExpireEffect)
    vyr_library_s* library;              // the library the effect was added from
    vyr_effect_descriptor_s* descriptor; // as added: check its tag before reading it
};
typedef void (*vyr_stage_effect_visitor)(vyr_stage_s* stage, const vyr_stage_effect_ref_s* effect, void* user_data);
typedef void (*vyr_stage_shape_cache_visitor)(vyr_effect_descriptor_s* descriptor, vyr_image_data_s** cached_shape, void* user_data);
void vyr__stage_for_each_active_effect(vyr_stage_s* stage, vyr_stage_effect_visitor visit, void* user_data); // every effect of the current active list
void vyr__stage_for_each_shape_cache(vyr_stage_s* stage, vyr_library_s* library, vyr_stage_shape_cache_visitor visit, void* user_data); // the cached shape pointer of every emitter and ribbon-emitter state of the library's effects, with its live descriptor

// Questions asked of an effect and its emitters without running it: does it end by itself, the
// longest loop length in it, how many descriptors it holds, which emitters serve others as spawn
// sources, and the encoding of the emission-step layout.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"

// Layout of stepped emission angles, kept in flag bits 1 (layout 1) and 2 (layout 2) of the steps.
enum vyr_emission_step_layout : uint32_t {
    vyr_emission_step_layout_0 = 0,
    vyr_emission_step_layout_1 = 1,
    vyr_emission_step_layout_2 = 2,
};

#define VYR_STEPS_RESTART 0x1u
#define VYR_STEPS_LAYOUT_1 0x2u
#define VYR_STEPS_LAYOUT_2 0x4u

bool vyr__is_emitter_type(const vyr_effect_descriptor_s* descriptor);   // an emitter or a ribbon emitter
bool vyr__is_finite_emitter(vyr_effect_descriptor_s* descriptor);       // a single shot with a limit, or amounts that end at 0 or below
bool vyr__is_finite_effect(vyr_effect_descriptor_s* effect);            // every child that is not hidden ends by itself
bool vyr__has_emission_range(vyr_effect_descriptor_s* emitter);         // some node of its velocity-over-life graph is not 0
vyr_preview_camera_settings_s* vyr__effect_camera_settings(vyr_effect_descriptor_s* descriptor); // its preview-camera record; null when it has none
float vyr__get_effect_highest_loop_length(const vyr_effect_descriptor_s* descriptor); // the largest loop length of it and its descendants
uint32_t vyr__count_all_effects(const vyr_effect_descriptor_s* descriptor, uint32_t count); // count plus the descriptors of its subtree, itself included
void vyr__update_source_emitter_flags(vyr_effect_descriptor_s* effect); // spawn-source marks of its emitters, recomputed from their pairings
// The particles one spawn of a grid emitter matched to its grid points makes: the grid's point count
// for its emission type (Area, Line, Ellipse, Disc, Cylinder, Icosphere), else `amount`.
float vyr__grid_points_spawn_amount(const vyr_common_state_properties_s& common, const vyr_shared_emitter_properties_s* shared,
                                    float amount);
vyr_emission_step_layout vyr__get_emission_step_layout(const vyr_angle_steps_s* steps); // 2 for bit 2, else 1 for bit 1, else 0
void vyr__set_emission_step_layout(vyr_angle_steps_s* steps, uint32_t layout); // any layout but 1 and 2 leaves both bits clear

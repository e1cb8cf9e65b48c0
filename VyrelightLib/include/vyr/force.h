// An emitter's forces: eight slots in its particle-emitter record, the first force_count in use.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/types.h"

#define VYR_MAX_FORCES 8

enum vyr_force_type : uint32_t {
    vyr_force_wind = 0,
    vyr_force_attract = 1,
    vyr_force_vortex = 2,
    vyr_force_shockwave = 3,
    vyr_force_noise = 4,
};

enum vyr_force_space : uint32_t {
    vyr_force_space_world = 0,
    vyr_force_space_effect = 1,
    vyr_force_space_emitter = 2,
};

struct vyr_force_s {
    uint32_t type;        // vyr_force_type
    uint32_t space;       // vyr_force_space
    uint32_t enabled;     // 1 active, 0 muted
    uint32_t wave_list;   // slot of the force's one-graph list (kind 4); VYR_NONE when none
    vyr_vec3_t direction; // wind direction
    vyr_vec3_t origin;
    vyr_vec3_t axis;      // vortex axis
    float strength;       // units per second; negative attract pulls in
    float radius;
    float delay;          // emitter age in milliseconds before the force acts
    // The kind block, cleared when the type changes.
    union {
        float radial_ratio;      // vortex
        float shockwave_speed;   // shockwave
        uint32_t noise_algorithm; // noise: 0 none, 1 white, 2 simplex, 3 curl, 4 value
    };
    union {
        float axial_ratio;         // vortex
        float shockwave_thickness; // shockwave
    };
    float fluctuation;        // vortex
    float fluctuation_speed;  // vortex, revolutions per second
    uint32_t lobes;           // vortex; 0 counts as 1, capped at 8
    uint32_t seed;            // vortex
};
static_assert(sizeof(vyr_force_s) == 88, "a force slot is 88 bytes");

// The initial force: every field 0 except enabled 1, no wave list and direction (1, 0, 0).
inline vyr_force_s vyr__initial_force(void) {
    vyr_force_s force = {};
    force.enabled = 1;
    force.wave_list = 0xFFFFFFFFu;
    force.direction = {1.0f, 0.0f, 0.0f};
    return force;
}

struct vyr_library_s;
struct vyr_effect_descriptor_s;
struct vyr_particle_emitter_properties_s;

// A vortex's fluctuation at one time: the lobe count and a_k cos(theta_k), then a_k sin(theta_k).
struct vyr_vortex_fluctuation_s {
    uint32_t count;
    float cos_terms[3];
    float sin_terms[3];
};

void vyr__init_emitter_force(vyr_force_s* force);                       // an initial force
void vyr__set_emitter_force_type(vyr_force_s* force, uint32_t type);    // stores the type, clears the kind block
vyr_force_s* vyr__add_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t type); // null when eight are in use
vyr_force_s* vyr__resolve_force_slot(vyr_effect_descriptor_s* descriptor, vyr_particle_emitter_properties_s* properties, uint32_t index); // appends wind forces up to index; null past eight
void vyr__delete_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t index);
bool vyr__move_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t from, uint32_t to); // the ones between shift by one; false past the forces in use
void vyr__clear_emitter_forces(vyr_effect_descriptor_s* descriptor);
void vyr__copy_emitter_forces(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target); // each with its own wave list
void vyr__copy_emitter_properties(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target);
void vyr__get_vortex_fluctuation(const vyr_force_s* force, float time, float window, vyr_vortex_fluctuation_s* out); // seconds

// The two words the simulation reads in place of a particle emitter's many settings: the control
// profile (which forces setup, noise kind and position update the control job runs) and the cached
// state flags (what the spawn and control jobs test). Both are derived from the emitter's records,
// forces and graphs and kept on its descriptor (common.control_profile and cached_state_flags); the
// stage copies them into each emitter state it builds. Computing a profile also tidies the settings
// an emitter cannot use: a GPU emitter loses the CPU-only switches, an Other Emitter emitter its
// relative position.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"

// Control profile bits.
enum vyr_control_profile_bit : uint32_t {
    vyr_profile_noise_simplex = 0x1u,        // an enabled noise force uses Simplex
    vyr_profile_noise_curl = 0x2u,           // an enabled noise force uses Curl
    vyr_profile_noise_white = 0x4u,          // an enabled noise force uses White Noise
    vyr_profile_path = 0x10u,                // emission type Path
    vyr_profile_path_rotation = 0x20u,       // a Path emitter whose path has a rotation range, pitch or yaw
    vyr_profile_edge_traversal = 0x40u,      // edge traversal on a Line or Path emitter
    vyr_profile_edge_kill = 0x80u,           // with edge traversal, end behaviour Kill
    vyr_profile_edge_loop = 0x100u,          // with edge traversal, end behaviour Loop
    vyr_profile_stretch = 0x200u,            // the overtime stretch graph is not 0 everywhere
    vyr_profile_ribbon_source = 0x400u,      // Spawn on Ribbon whose paired emitter is a ribbon emitter
    vyr_profile_spin_3d = 0x800u,            // free or vector-aligned billboard that spins
    vyr_profile_spin_roll = 0x1000u,         // camera-facing billboard that rolls
    vyr_profile_path_trajectory = 0x2000u,   // use_path_as_trajectory on a Line or Path emitter
    vyr_profile_line_still = 0x4000u,        // a Line emitter without overtime velocity
    vyr_profile_line_moving = 0x8000u,       // a Line emitter with overtime velocity
    vyr_profile_noise_value = 0x10000u,      // an enabled noise force uses Value
    vyr_profile_forces = 0x20000u,           // the emitter has an enabled force
};

// Cached state-flag bits (particle emitters only; every other descriptor keeps 0).
enum vyr_cached_state_bit : uint32_t {
    vyr_state_lifetime_uniform_size = 0x20u,     // property lifetime_uniform_size
    vyr_state_single = 0x100u,                   // state single
    vyr_state_no_edge_traversal = 0x200u,        // property edge_traversal clear
    vyr_state_absolute_angle = 0x1000u,          // angle setting not 1 and no relative_angle
    vyr_state_edge_traversal = 0x2000u,          // edge traversal on a Line or Path emitter
    vyr_state_end_loop = 0x8000u,                // end behaviour Loop
    vyr_state_end_kill = 0x10000u,               // end behaviour Kill
    vyr_state_line_bounded = 0x40000u,           // edge traversal on a Line emitter that loops or kills
    vyr_state_angle_bit = 0x200000u,             // angle setting bit 0
    vyr_state_billboard_3d = 0x1000000u,         // billboard option Free Align or Align to Vector
    vyr_state_path = 0x2000000u,                 // emission type Path
    vyr_state_path_rotation_range = 0x8000000u,  // the emitter's path has a rotation range above 0
    vyr_state_relative_angle = 0x10000000u,      // relative_angle with billboard option 0 or 1
    vyr_state_wrap_single = 0x40000000u,         // wrap_single_sprite on an unlimited single shot
};

// Property bits a GPU emitter cannot use: edge traversal, the alternative lifetime samplings and the path trajectory.
#define VYR_GPU_UNSUPPORTED_PROPERTIES 0xB808u

void vyr__sanitize_gpu_emitter(vyr_effect_descriptor_s* descriptor);          // drops what a run_on_gpu emitter cannot use; others untouched
void vyr__update_emitter_control_profile(vyr_effect_descriptor_s* descriptor); // sanitises, then recomputes a particle emitter's profile
void vyr__update_emitter_state_flags(vyr_effect_descriptor_s* descriptor);     // recomputes cached_state_flags (0 for all but particle emitters)
void vyr__update_emitter_states_of_effect(vyr_effect_descriptor_s* effect);    // both words of each direct child; null does nothing
void vyr__update_library_control_profiles(vyr_library_s* library);             // both words of every emitter of the library, templates included

// Emission directions: the direction a new particle leaves its emitter in. A base direction comes
// from the emitter's direction mode and the particle's place on the emission shape; it is turned by
// the emission pitch and yaw (and an emission step), scattered within the emission range and
// normalised. Path tangents are tilted about their own frame instead.
#pragma once

#include <math.h>

#include "vyrelight.h"

// One stepped emission angle.
struct vyr_emission_step_s {
    float angle;        // step angle theta
    float polar_sine;   // sine and cosine of the polar angle (Ring and Cap layouts)
    float polar_cosine;
    float jitter_cone;  // half-angle of the scatter cone; 0 for none
    uint8_t ring;       // Ring or Cap layout (a direction at the polar angle, azimuth theta); clear for Fan
};

// The sines and cosines of an emission pitch and yaw, taken once per spawn job.
struct vyr_emission_turn_s {
    float pitch_cosine, pitch_sine;
    float yaw_cosine, yaw_sine;
};
inline vyr_emission_turn_s vyr__emission_turn(float pitch, float yaw) { // the turn of pitch about x then yaw about y
    return {cosf(pitch), sinf(pitch), cosf(yaw), sinf(yaw)};
}

// The base direction v turned by pitch a about x and yaw b about y, then by the step (when given),
// swizzled for camera-facing Point and User emitters, and carried by the emitter's world rotation
// unless it is relative. Not normalised.
vyr_vec3_t vyr__orient_emission_direction(const vyr_particle_emitter_state_s& emitter, uint32_t emission_type, vyr_vec3_t v, float pitch, float yaw,
                                          const vyr_emission_step_s* step);

// The same with the pitch and yaw given by their sines and cosines.
vyr_vec3_t vyr__orient_emission_direction(const vyr_particle_emitter_state_s& emitter, uint32_t emission_type, vyr_vec3_t v,
                                          const vyr_emission_turn_s& turn, const vyr_emission_step_s* step);

// The unit direction of a particle at local position p (the size factors f scale the emitter size):
// base direction by the direction mode, oriented, scattered within the step's jitter cone or half
// the range (two draws from random only when that half-angle is not 0). Both Ways flips the
// emitter's toggle.
vyr_vec3_t vyr__get_emission_direction_3d(uint32_t emission_type, uint32_t emission_direction, vyr_random_s* random,
                                          vyr_particle_emitter_state_s* emitter, const vyr_emission_step_s* step, float pitch, float yaw,
                                          float range, vyr_vec3_t p, vyr_vec3_t f);

// The same with the pitch and yaw given by their sines and cosines.
vyr_vec3_t vyr__get_emission_direction_3d(uint32_t emission_type, uint32_t emission_direction, vyr_random_s* random,
                                          vyr_particle_emitter_state_s* emitter, const vyr_emission_step_s* step, const vyr_emission_turn_s& turn,
                                          float range, vyr_vec3_t p, vyr_vec3_t f);

// d normalised, tilted by a about the frame's side axis, then by b about its second axis.
vyr_vec3_t vyr__tilt_direction_relative_to_frame(vyr_vec3_t d, float a, float b);

inline vyr_vec3_t vyr__normalize_fast(vyr_vec3_t v) { // v times the 0x5F3759DF inverse length (a zero vector stays zero)
    const float s = vyr__fast_inverse_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * s, v.y * s, v.z * s};
}

// Noise forces: a noise force pushes the particles of its emitter along a direction taken from a
// noise field, four particles at a time. Four algorithms: 1 white noise (a random direction per
// particle that turns smoothly with its age), 2 simplex (three simplex samples, normalised),
// 3 curl (the curl of the simplex gradient field, not normalised) and 4 value (the normalised
// gradient of value noise); 0 applies nothing.
//
// The kernels work on a vyr_noise_lanes_s of four particles and leave an acceleration; the apply
// functions gather the lanes from a bank row, the block's context and a resolved noise record,
// apply the falloff and the speed bias and add the result to the context's force acceleration.
//
// The field scale D = resolution × resolution lookup × overall scale can be 0 (a zero resolution
// graph or a zero overall scale) or not finite; lanes with such a D get no noise, never a NaN.
#pragma once

#include <smmintrin.h>
#include <string.h>

#include "vyrelight.h"
#include "simulation/control_policies.h"

// The noise algorithms of a noise force's `noise_algorithm`.
enum vyr_noise_algorithm : uint32_t {
    vyr_noise_algorithm_none = 0,
    vyr_noise_algorithm_white = 1,
    vyr_noise_algorithm_simplex = 2,
    vyr_noise_algorithm_curl = 3,
    vyr_noise_algorithm_value = 4,
};

// Bits of the context's flags word that the noise set-up sets: each lookup's curved and oscillating
// bits (VYR_LOOKUP_*) shifted by 4 (turbulence), 6 (resolution) or 8 (motion randomness), and:
#define VYR_CONTEXT_NOISE_SPEED_BIAS 0x10000u

// Bits of a resolved record's flags word that the noise reads.
#define VYR_NOISE_RECORD_BEZIER_PROFILE 0x1u
#define VYR_NOISE_RECORD_FALLOFF 0x2u

#define VYR_NOISE_WHITE_TIME_SALT 0x27D4EB2Fu
#define VYR_NOISE_WHITE_SALT_X 0x1B56C4F9u
#define VYR_NOISE_WHITE_SALT_Y 0x68E31DA4u
#define VYR_NOISE_WHITE_SALT_Z 0xB5297A4Du
#define VYR_NOISE_WHITE_TIME_RATE 1.3333333e-5f // cells of the white noise per (resolution × ms)
#define VYR_NOISE_CURL_SCALE 30.857f

// What a noise kernel reads of four particles (one value per lane).
struct alignas(16) vyr_noise_lanes_s {
    __m128 position[3];   // field sample point before scaling
    __m128 offset[3];     // the particle's noise offset
    __m128 resolution;    // the particle's noise resolution n
    __m128 age_fraction;  // a
    __m128 age;           // ms
    __m128i uid;
    __m128 resolution_lookup; // the resolution graph R at the age fraction
    __m128 overall_scale; // the block's overall scale s
    __m128 magnitude;     // turbulence (or motion randomness) × strength × falloff
};

// The part of a resolved force record that a noise force reads, one value each.
struct vyr_noise_record_s {
    uint32_t algorithm;         // vyr_noise_algorithm
    uint32_t flags;             // VYR_NOISE_RECORD_*
    float strength;             // already times the effect's noise
    float origin[3];            // falloff centre
    float inverse_radius;       // 1 / falloff radius
    const vyr_graph_s* profile; // falloff profile; null without a falloff
};

// ---- Kernels: four particles, no per-lane branches ----------------------------------------------
void vyr__wide_noise_simplex(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]); // normalised simplex direction × magnitude
void vyr__wide_noise_curl(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]);    // curl × 30.857 × magnitude
void vyr__wide_noise_value(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]);   // normalised value-noise gradient × magnitude
void vyr__wide_noise_white(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]);   // smoothly turning hashed direction × magnitude
void vyr__wide_noise_field_point(const vyr_noise_lanes_s& lanes, __m128 point[3], __m128* valid); // c = p / D + o × s; mask of lanes with a usable D
void vyr__wide_noise_speed_bias(__m128 bias_k, __m128 bias_j, const __m128 velocity[3], __m128 acceleration[3]); // g(1 + kσ) + v̂σj(g·v̂)
bool vyr__noise_speed_bias_pair(float bias, float* k, float* j); // k and j of a speed bias; false (nothing written) when it is 0
__m128 vyr__wide_noise_falloff(const vyr_noise_record_s& record, const __m128 position[3]); // profile factor of the distance; 1 without a falloff

// ---- The noise step of a block of four rows --------------------------------------------------------
// Each adds the noise acceleration of rows row .. row + 3 of the bank to the context's force lanes.
void vyr__wide_apply_noise_record(const vyr_noise_record_s& record, vyr_particle_soa_s& bank, uint32_t row,
                                  vyr_position_policy_context& context); // by the record's algorithm
void vyr__wide_apply_noise_kind(uint32_t algorithm, const vyr_noise_record_s& record, vyr_particle_soa_s& bank, uint32_t row,
                                vyr_position_policy_context& context); // one algorithm, whatever the record says
// The acceleration of one algorithm for rows row .. row + 3, speed bias included, into `g`: the field
// is sampled at the context's positions, the falloff measured from `falloff_position`.
void vyr__wide_noise_acceleration(uint32_t algorithm, const vyr_noise_record_s& record, const vyr_particle_soa_s& bank, uint32_t row,
                                  const vyr_position_policy_context& context, const __m128 falloff_position[3], __m128 g[3]);

// Sets up the noise lookups of the context for a noise record of `algorithm`: the lookups' graphs,
// easings and flag bits, the motion randomness amount, and the speed bias of the emitter's
// `noise_speed_bias` (flag VYR_CONTEXT_NOISE_SPEED_BIAS when it is not 0).
// Also sets the overall-scale lanes from the entry.
void vyr__setup_noise_lookups(const vyr_control_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter, uint32_t algorithm,
                              float noise_speed_bias, vyr_position_policy_context& context);

// ---- The forces step's entry points, one per algorithm ----------------------------------------
// `Record` is the resolved force record: `param_a` holds the algorithm in its first word, and
// `strength`, `origin`, `inverse_radius`, `profile` and `flags` the falloff. The location frame is
// not read (these are the forms for forces not timed per location).
template <typename Record>
inline vyr_noise_record_s vyr__noise_record_of(const Record* record) { // the noise fields of a resolved record
    vyr_noise_record_s out;
    memcpy(&out.algorithm, &record->param_a, sizeof(uint32_t));
    out.flags = record->flags;
    memcpy(&out.strength, &record->strength, sizeof(float));
    for (int axis = 0; axis < 3; ++axis) memcpy(&out.origin[axis], &record->origin[axis], sizeof(float));
    memcpy(&out.inverse_radius, &record->inverse_radius, sizeof(float));
    out.profile = record->profile;
    return out;
}
template <typename Record, typename Frame>
inline void vyr__wide_apply_noise_value_force(const Record* record, vyr_particle_soa_s& bank, uint32_t row,
                                              vyr_position_policy_context& context, const Frame*) { // value noise
    vyr__wide_apply_noise_kind(vyr_noise_algorithm_value, vyr__noise_record_of(record), bank, row, context);
}
template <typename Record, typename Frame>
inline void vyr__wide_apply_white_noise_force(const Record* record, vyr_particle_soa_s& bank, uint32_t row,
                                              vyr_position_policy_context& context, const Frame*) { // white noise
    vyr__wide_apply_noise_kind(vyr_noise_algorithm_white, vyr__noise_record_of(record), bank, row, context);
}
template <typename Record, typename Frame>
inline void vyr__wide_apply_noise_simplex_force(const Record* record, vyr_particle_soa_s& bank, uint32_t row,
                                                vyr_position_policy_context& context, const Frame*) { // simplex noise
    vyr__wide_apply_noise_kind(vyr_noise_algorithm_simplex, vyr__noise_record_of(record), bank, row, context);
}
template <typename Record, typename Frame>
inline void vyr__wide_apply_noise_curl_force(const Record* record, vyr_particle_soa_s& bank, uint32_t row,
                                             vyr_position_policy_context& context, const Frame*) { // curl noise
    vyr__wide_apply_noise_kind(vyr_noise_algorithm_curl, vyr__noise_record_of(record), bank, row, context);
}

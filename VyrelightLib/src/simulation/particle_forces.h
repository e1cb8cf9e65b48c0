// Forces acting on particles: the records a control block resolves from its emitter's force slots
// (wind, attract, vortex, shockwave, noise) and the 4-wide steps that add their acceleration. The
// resolved records a control work entry carries (vyr_forces_block_s) are in vyr/stage_records.h.
#pragma once

#include <xmmintrin.h>

#include "vyrelight.h"

struct vyr_graph_s;
struct vyr_force_s;
struct vyr_particle_emitter_state_s;
struct vyr_effect_state_s;

#define VYR_CONTEXT_FORCES_RESOLVED 0x20000u
#define VYR_CONTEXT_SHARED_POSITION_FORCES 0x100000u
#define VYR_CONTEXT_LOCATION_POSITION_FORCES 0x200000u
#define VYR_CONTEXT_LOCATION_NOISE_FALLOFF 0x400000u
#define VYR_CONTEXT_LOCATION_CLOCKS 0x800000u

// The space the forces of one block are resolved into.
struct vyr_force_space_s {
    vyr_particle_emitter_state_s* emitter;
    vyr_effect_state_s* effect;
    vyr_quaternion_t inverse_rotation; // the emitter's world rotation, conjugated
    float position_scale;              // the block's overall scale
    float radius_scale;                // 1 for relative particles, else position_scale
    float tick_seconds;
    uint8_t relative;                  // particle positions are stored relative to the emitter
};

// An attract, vortex or shockwave force in the block's space.
struct vyr_resolved_position_force_s {
    vyr_vec3_t position;
    vyr_vec3_t axis;      // vortex: unit axis
    float strength;
    float inverse_radius; // shockwave: 1 / thickness
    float front;          // shockwave: front now, or at location age 0
    float front_speed;    // shockwave per location: per millisecond
    float front_limit;
    float radial_ratio, axial_ratio;
    vyr_vec3_t basis_u, basis_v; // vortex fluctuation: perpendicular to the axis
    uint32_t lobe_count;
    float lobe_cos[3], lobe_sin[3];
    float motion_speed[3], motion_phase[3], motion_amplitude[3], motion_half_interval; // per-location fluctuation
    const vyr_graph_s* profile;
    uint32_t flags; // VYR_RESOLVED_FORCE_BEZIER, VYR_RESOLVED_FORCE_FLUCTUATION
};

void vyr__setup_force_space(vyr_force_space_s* space, vyr_particle_emitter_state_s* emitter, vyr_effect_state_s* effect, float overall_scale,
                            uint32_t emission_type, double frame_delta_ms); // the space an emitter's forces resolve into this tick
bool vyr__resolve_wind_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, vyr_vec3_t* accumulator); // false for a zero direction
bool vyr__resolve_position_force(const vyr_force_s* force, const vyr_force_space_s* space, float strength, bool per_location,
                                 vyr_resolved_position_force_s* out); // false when the force resolves to nothing
bool vyr__resolve_noise_falloff(const vyr_force_s* force, const vyr_force_space_s* space, float strength,
                                vyr_resolved_position_force_s* out); // a noise force's falloff centre, radius and profile; false without a falloff
bool vyr__force_needs_location_clock(const vyr_force_s* force);      // timed per spawn location
void vyr__write_position_force_record(uint32_t type, const vyr_resolved_position_force_s* in, vyr_force_resolved_s* out); // the shared record

__m128 vyr__wide_sample_force_profile(const vyr_force_resolved_s* record, __m128 t); // 0 on lanes with t >= 1
__m128 vyr__wide_vortex_lobe_factor(const vyr_force_resolved_s* record, __m128 rx, __m128 ry, __m128 rz); // the stored lobe terms
void vyr__wide_apply_vortex_force(const vyr_force_resolved_s* record, const __m128 p[3], __m128 a[3]);    // adds to a
void vyr__wide_apply_attract_force(const vyr_force_resolved_s* record, const __m128 p[3], __m128 a[3]);   // adds to a
void vyr__wide_apply_shockwave_force(const vyr_force_resolved_s* record, const __m128 p[3], __m128 a[3]); // adds to a

// ---- Forces timed and placed per user spawn location ----------------------------------------------

// The location frame of four lanes: which lanes have a live location, their clocks and their places.
struct alignas(16) vyr_wide_location_frame_s {
    __m128 located;      // all bits set on lanes with a live location
    __m128 clock;        // wrapped location age, ms (0 without clocks or a location)
    __m128 position[3];  // the location's position (0 without one)
    __m128 rotation[4];  // x, y, z, w (identity without one)
    uint32_t shared_id;  // the lanes' one location id when all four are equal and live, else VYR_NONE
    bool any_located;
    bool rotated;        // the set records rotations and frames are on
};

float vyr__wrapped_location_age(const vyr_forces_block_s* block, double location_age); // the location's clock for this emitter, ms
uint32_t vyr__location_force_reach(const vyr_user_spawn_locations_s* locations, const vyr_forces_block_s* block, const vyr_force_s* force,
                                   const vyr_resolved_position_force_s* resolved); // 0 none, 1 some, 2 all of the live locations
uint32_t vyr__timed_force_reach(const vyr_user_spawn_locations_s* locations, const vyr_forces_block_s* block, const vyr_force_s* force,
                                float emitter_age); // a wind or noise force: timed per location when it needs their clocks, else by the emitter's age
void vyr__wide_location_frame(const vyr_forces_block_s* block, const uint32_t ids[4], bool clocks, vyr_wide_location_frame_s* frame); // looks up four lanes
void vyr__wide_location_frame_position(const vyr_forces_block_s* block, const vyr_wide_location_frame_s* frame, const __m128 p[3],
                                       __m128 q[3]); // positions in each lane's location frame (p itself without frames or a location)
void vyr__wide_apply_location_forces(const vyr_forces_block_s* block, const vyr_wide_location_frame_s* frame, const __m128 p[3],
                                     vyr_fluctuation_cache_s* caches, uint32_t context_flags, __m128 a[3]); // location-timed wind and per-location position forces

// The position-policy context of a control job and the setup policies that fill it. Before the
// control job moves a block of particles it fills one context on its stack: the graph lookups the
// variant samples (graph, easing, curved, oscillating, chosen once), the drag factors of the tick,
// the spawn impulse, the path and line values and the forces. The position-update variant
// (position_update.h) then reads the context for every group of four particles.
//
// Every "lanes" field holds four floats; the setup policies store one value in all four.
#pragma once

#include <smmintrin.h>

#include "vyrelight.h"

// Slots of the context's graph and easing arrays.
enum vyr_context_graph_slot : uint32_t {
    vyr_context_graph_velocity = 0,
    vyr_context_graph_weight = 1,
    vyr_context_graph_velocity_turbulance = 2,
    vyr_context_graph_noise_resolution = 3,
    vyr_context_graph_motion_randomness = 4,
    vyr_context_graph_count = 5,
};

// Bits of the context's flags word that the setup policies here set; the forces and noise setups
// own 0x10 to 0x200, 0x10000, 0x20000 and 0x100000 to 0x800000.
#define VYR_CONTEXT_VELOCITY_CURVED 0x1u
#define VYR_CONTEXT_VELOCITY_OSCILLATES 0x2u
#define VYR_CONTEXT_WEIGHT_CURVED 0x4u
#define VYR_CONTEXT_WEIGHT_OSCILLATES 0x8u
#define VYR_CONTEXT_SPAWN_IMPULSE 0x40000u
#define VYR_CONTEXT_DRAG_VARIATION 0x80000u
#define VYR_CONTEXT_LOCATION_FORCES 0xE00000u // per-location force timing: the variants with the generic forces step

// Bits of a graph lookup set-up.
#define VYR_LOOKUP_CURVED 0x1u
#define VYR_LOOKUP_OSCILLATES 0x2u

// How a pass works out a graph's lookups, chosen once when the pass is set up.
enum vyr_lookup_kind : uint32_t {
    vyr_lookup_fixed = 0,    // constant easing: one value whatever the fraction (a zeroed lookup reads 0)
    vyr_lookup_straight = 1, // linear easing, no Bezier, no oscillator: start + (end - start) x, inline
    vyr_lookup_sampled = 2,  // any other graph: the sampler
};

// A graph lookup of a pass: the fixed value or the straight line's terms in registers, so the two
// common kinds take no call per lookup; the others go through the sampler.
struct alignas(16) vyr_wide_lookup_s {
    __m128 base;                      // fixed: the value; straight: the start value
    __m128 span;                      // straight: end - start
    vyr_wide_graph_sampler_s sampler; // sampled: the graph, its easing and its switches
    uint32_t kind;                    // vyr_lookup_kind
};

// A per-location vortex record's cached lobe terms: the location they were computed for, then amplitude x cos and x sin of the three lobes.
struct vyr_fluctuation_cache_s {
    uint32_t location_id;
    float values[6];
};

struct vyr_particle_emitter_state_s;

struct alignas(16) vyr_position_policy_context {
    __m128 position[3];                 // working x, y, z of the block
    __m128 velocity[3];                 // new velocity of the block
    __m128 force_acceleration[3];       // from the forces step
    __m128 noise_speed_bias[2];         // for the noise forces
    __m128 weight;                      // weight value x base_weight; the velocity step zeroes it after use
    __m128 speed;                       // velocity value x base_velocity
    __m128 drag_factor;                 // a = 1 - e^(-k t)
    __m128 drag_time;                   // b = a / k (t when k is not positive)
    __m128 drag_factor_spread;          // a' - a for the rate k + drag variation
    __m128 drag_time_spread;            // b' - b
    __m128 spawn_impulse;
    __m128 spawn_impulse_variation;
    __m128 lookup_value;                // what the graphs are sampled at
    __m128 velocity_adjuster;           // "overtime_velocity_adjuster" at the emitter's age
    __m128 overall_scale;
    __m128 velocity_value;              // the sampled velocity graph
    __m128 weight_value;                // the sampled weight graph
    __m128 path_length;                 // the path's node count - 3
    __m128 emitter_size[3];             // width, height, depth (a line's length is the height)
    __m128 handle[3];
    __m128 path_values[3];              // working path position, extrusion and base velocity
    __m128 motion_randomness_variation; // for the noise forces
    __m128i loop_mark;                  // the particle flag of no previous frame
    __m128 tick_ms;                     // the stage's step, milliseconds, in every lane
    __m128 tick_s;                      // the stage's step, seconds, in every lane
    __m128 tick_share;                  // min(age / tick_ms, 1) of the block, from the velocity step
    vyr_control_work_entry_s* entry;
    vyr_particle_emitter_state_s* emitter;
    vyr_emitter_path_s* path;
    const vyr_graph_s* graphs[vyr_context_graph_count];   // by vyr_context_graph_slot
    vyr_wide_easing_function easings[vyr_context_graph_count];
    vyr_wide_lookup_s velocity_lookup;  // the velocity graph, set with graphs[vyr_context_graph_velocity]
    vyr_wide_lookup_s weight_lookup;    // the weight graph
    __m128 constant_force[3];           // summed wind acceleration
    uint32_t flags;                     // VYR_CONTEXT_* and the forces' bits
    vyr_fluctuation_cache_s fluctuation[8];
};

// ---- Graph lookups (the rule of every 4-wide lookup of the control job) ------------------------
// The easing comes from the graph's easing type; easing type 0 is neither curved nor oscillating,
// whatever the flags say; otherwise curved with the Bezier flag, oscillating with the oscillator
// flag and a non-zero amplitude and frequency. A missing graph looks up as 0 everywhere.
uint32_t vyr__setup_graph_lookup(const vyr_graph_s* graph, vyr_wide_easing_function* easing); // VYR_LOOKUP_* bits; the easing through `easing`
const vyr_graph_s* vyr__control_graph(const vyr_graph_list_s* list, uint32_t index); // a graph of the emitter's list; an all-zero graph when missing
vyr_wide_graph_sampler_s vyr__control_sampler(const vyr_graph_list_s* list, uint32_t index); // the lookup of a graph of the list as a sampler
inline __m128 vyr__lookup_graph(const vyr_graph_s* graph, vyr_wide_easing_function easing, uint32_t lookup_bits,
                                __m128 x); // four lookups at once
void vyr__setup_wide_lookup(vyr_wide_lookup_s* lookup, const vyr_wide_graph_sampler_s& sampler); // the lookup's kind and terms for a sampler
VYR_FORCE_INLINE __m128 vyr__wide_lookup(const vyr_wide_lookup_s& lookup, __m128 x); // four lookups at once, the same bytes as the sampler

// ---- Setup policies: each fills its fields of the context from the work entry -------------------
struct vyr_setup_vecolity_lookup_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // velocity lookup, drag, drag variation, spawn impulse
};
struct vyr_setup_weight_lookup_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // weight lookup
};
struct vyr_setup_forces_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // forces and noise lookups (particle_forces.cpp)
};
struct vyr_setup_path_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // path length, emitter size, handle, adjuster, scale, loop mark
};
struct vyr_setup_line_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // the line's length in the emitter-height lanes
};
struct vyr_setup_path_life_policy {
    static void apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context); // path length from the entry's node count
};

// The drag of one tick for a rate k per second over t seconds: a = 1 - e^(-k t) and b = a / k, or
// a = 0 and b = t when k is not positive.
void vyr__drag_factors(float k, float t, float* a, float* b);
// The emitter's "overtime_velocity_adjuster" at its age (ms) on its oscillator clock; 0 without the graph.
float vyr__control_velocity_adjuster(const vyr_control_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter);

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline __m128 vyr__lookup_graph(const vyr_graph_s* graph, vyr_wide_easing_function easing, uint32_t lookup_bits, __m128 x) {
    const vyr_wide_graph_sampler_s sampler = {graph, easing, (lookup_bits & VYR_LOOKUP_CURVED) != 0, (lookup_bits & VYR_LOOKUP_OSCILLATES) != 0};
    return vyr__sample_wide_graph(&sampler, x);
}

// The straight kind computes the sampler's own expression, start + (end - start) x, from the same
// cached values; the fixed kind's value was the sampler's own at set-up.
VYR_FORCE_INLINE __m128 vyr__wide_lookup(const vyr_wide_lookup_s& lookup, __m128 x) {
    if (lookup.kind == vyr_lookup_straight) return _mm_add_ps(lookup.base, _mm_mul_ps(lookup.span, x));
    if (lookup.kind == vyr_lookup_fixed) return lookup.base;
    return vyr__sample_wide_graph(&lookup.sampler, x);
}

// How many particles an emitter spawns in one tick: its fractional spawn quantity from the amount
// graphs and settings (continuous rates, single shots with and without decay, spawning over distance,
// area rates, grids, paths, Other Emitter sources, user spawn locations), the whole count of the tick
// with its sub-tick phase carried from tick to tick, the decay release of single shots, and the user
// spawn runs with the sharing of a count over them.
//
// Times are milliseconds unless named otherwise; a spawn phase is in ticks (0 = the tick's start).
#pragma once

#include "vyrelight.h"

struct vyr_graph_s;

// What vyr__user_spawn_location_runs needs of an emitter to weigh each of its user spawn locations.
struct vyr_user_spawn_amount_source_s {
    const vyr_graph_s* base_amount;      // the emitter's base_amount graph (null: 0)
    const vyr_graph_s* variation_amount; // the emitter's variation_amount graph (null: 0)
    const vyr_graph_s* global_amount;    // the effect's global_amount graph (null: 0)
    float spawn_amount;                  // a single shot's amount
    float spawn_amount_variation;
    float decay_amount;                  // 0 unless the single shot decays (amount not 0, time above 0)
    float decay_time;                    // ms; 0 unless the single shot decays
    float decay_shape;
    float frame_ms;                      // the tick's step
    float delay;                         // the emitter's delay_spawning, ms
    float loop_length;                   // the emitter's loop length, ms (0: none)
    float distance_rate;                 // particles per unit of a location's move; 0: no spawning over distance
    float max_distance_rate;             // a cap on the distance term; 0: none
    float inverse_area;                  // 1 / the area factor with use_spawn_ratio, else 1; 0 without a distance rate
    float width_select, height_select, depth_select; // which location size multipliers scale the amount
    uint8_t single;                      // the emitter is a single shot
};

inline uint32_t vyr__whole_count(double value) { // truncated to a whole count; 0 for NaN or below 0, saturating at 0xFFFFFFFF
    if (!(value > 0.0)) return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)value;
}

// Emitter state flags of the spawn step.
#define VYR_EMITTER_STATE_EXPIRED 0x10u       // its effect hard-expired: released this tick
#define VYR_EMITTER_STATE_SINGLE_DONE 0x20000u // the single shot has released everything
#define VYR_EMITTER_STATE_NO_SPAWN 0x20008u    // single shot done, or soft-expired
#define VYR_EMITTER_STATE_PATH_SLOTS 0x8000000u // one particle per path slot (vyr_state_path_rotation_range)

// The upper bound of particles the emitter in row `emitter` spawns this tick. Writes the emitter's
// spawn_quantity (the tick's fractional quantity Q) and, as the case asks, its spawn_phase,
// spawn_interval, single_elapsed and state_flags; re-seeds the entry's generator; may append user
// spawn runs to the stage and set the entry's first_run, run_count and source_count. A quantity that
// is not a positive finite number counts as nothing.
uint32_t vyr__new_sprites_needed(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, uint32_t emitter, vyr_effect_state_s* effect,
                                 vyr_shared_emitter_properties_s* shared);

// The whole number of particles of the tick from the emitter's quantity and carried phase, at most
// the entry's amount (single shots too); writes the emitter's spawn_phase and spawn_interval and the
// entry's spawn_phase and spawn_interval.
uint32_t vyr__tick_spawn_count(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s* emitter);

// Particles of a decaying single shot of n released between t0 and t1 of its decay time T with the
// given shape: the difference of floor((1 - (1 - t / T)^(1 + shape)) x n) at both ends. Consecutive
// intervals from 0 to T add up to floor(n). A decay time that is not above 0 releases everything at
// once (in the interval that starts at 0).
uint32_t vyr__single_decay_spawn_amount(float n, float t0, float t1, float T, float shape);

// Appends one run per live user spawn location of `set` that spawns for the emitter this tick,
// weighted by its amount; *first = the runs' count on entry, *count = the runs appended. Returns the
// total of the weights.
double vyr__user_spawn_location_runs(const vyr_user_spawn_locations_s* set, vyr_vector_t<vyr_user_spawn_run_s>* runs, vyr_random_s* random,
                                     const vyr_user_spawn_amount_source_s* source, uint32_t* first, uint32_t* count);

// Shares `total` particles over the n runs from `first` on by their weights, with a golden-ratio
// phase carried in *phase unless `fixed_phase`; what rounding leaves goes to the last run that got
// particles. The runs that got particles move to the front of the range in order; returns their number.
uint32_t vyr__share_user_spawn_runs(vyr_vector_t<vyr_user_spawn_run_s>* runs, uint32_t first, uint32_t n, uint32_t total, bool fixed_phase,
                                    float* phase);

// The factor by which use_spawn_ratio scales a continuous emitter's amount for its emission type and
// emitter size (width, height, depth); 1 for types without one.
float vyr__spawn_area_factor(uint32_t emission_type, const float* emitter_size);

// Small routines every spawn path shares, all pure functions of their arguments:
//   [SECTION] Sequences      the seeded index permutation and the shifted low-discrepancy sequence
//   [SECTION] Emission grid  the grid mode flags, the grid point count and the walk from a point
//                            number to grid coordinates
//   [SECTION] Angle steps    the stepped-angle iterator behind emission, roll and path angles
//   [SECTION] Resolvers      the spawn values that scale an emitter's spawn graphs by its effect's
//                            global values
#pragma once

#include "vyrelight.h"

struct vyr_common_state_properties_s;
struct vyr_shared_emitter_properties_s;
struct vyr_spawn_work_entry_s;
struct vyr_particle_emitter_state_s;
struct vyr_graph_s;

// ------------------------------------------------------------------------------------------------
// [SECTION] Sequences
// ------------------------------------------------------------------------------------------------

// Position of i in a pseudo-random permutation of 0 .. n - 1 chosen by seed (the hashed permutation
// of correlated multi-jittered sampling). n = 0 has no permutation and gives 0.
uint32_t vyr__permute_index(uint32_t i, uint32_t n, uint32_t seed);

// The radical inverse of index in base `base` shifted by a hash of seed ^ salt, wrapped into [0, 1).
// A base below 2 has no radical inverse: only the shift is returned.
float vyr__shifted_sequence(uint32_t index, uint32_t base, uint32_t seed, uint32_t salt);

// ------------------------------------------------------------------------------------------------
// [SECTION] Emission grid
// ------------------------------------------------------------------------------------------------

// Grid mode flags (0: the emitter does not spawn on a grid).
#define VYR_GRID_MODE_ON 0x20000u        // grid spawning on
#define VYR_GRID_MODE_RANDOM 0x40000u    // random grid points; always 0x60000 and nothing else
#define VYR_GRID_MODE_REVERSE 0x80000u   // walk the grid in reverse order
#define VYR_GRID_MODE_OPEN_ENDS 0x4000u  // an Area without its two z faces
#define VYR_GRID_MODE_FILL_AREA 0x2000u  // the whole lattice, not its surface

// The grid mode of an emitter from its emission type, its state flags (flags A) and property flags
// (flags B); writes the three grid counts (rows, columns, depth; each at least 1) to dims when the
// emitter is eligible (Area, Line, and Cylinder or Disc without fill_area spawning on a grid).
uint32_t vyr__generated_grid_setup(uint32_t emission_type, uint32_t state_flags, uint32_t property_flags,
                                   const vyr_shared_emitter_properties_s* shared, uint32_t* dims);

// The same from a spawn work entry (its emission type and shared properties) and its emitter's
// state (its flag words).
uint32_t vyr__generated_grid_setup(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t* dims);

// vyr__grid_points_spawn_amount (the grid's point count) is public: the editor shows it.

// The icosphere point set (0 to 5) that a grid-row setting selects: trunc(rows) clamped to 0..5.
uint32_t vyr__icosphere_set_for_rows(float rows);

// Writes the grid coordinates (x, y, z) of point number n of an emission type's grid with the given
// grid mode flags and counts dims = (X, Y, Z). Numbers past the grid's point count continue the
// pattern; callers wrap n by the count. Counts of 0 are taken as 1.
void vyr__grid_march_point(uint32_t type, uint32_t grid_flags, const uint32_t* dims, uint32_t n, uint32_t* out);

// The points of one pass of a grid walk (a generated walk wraps its point numbers by it): Line Y,
// Cylinder X x Y, Area the whole lattice when filled, else its rings or closed surface, others X.
uint32_t vyr__grid_pass_points(uint32_t type, uint32_t grid_flags, const uint32_t* dims);
// The inverse of vyr__grid_march_point within one pass: the point number whose coordinates are
// `point`, each first clamped to the grid; a point off the walk's surface maps to a nearby one.
uint32_t vyr__grid_walk_index(uint32_t type, uint32_t grid_flags, const uint32_t* dims, const uint32_t* point);

// ------------------------------------------------------------------------------------------------
// [SECTION] Angle steps
// ------------------------------------------------------------------------------------------------

enum vyr_angle_distribution : uint32_t {
    vyr_angle_distribution_random = 0,
    vyr_angle_distribution_sequential = 1,
    vyr_angle_distribution_ping_pong = 2,
    vyr_angle_distribution_shuffled = 3,
};

#define VYR_FULL_CIRCLE_RANGE 6.2821856f        // a range at least this wide is a whole circle
#define VYR_MAX_ANGLE_DIVISIONS 0x7FFFFFFFu     // a Ping Pong cycle of 2 x divisions - 2 still fits 32 bits

// One walk through stepped angles (a local of the spawn job that uses it).
struct vyr_angle_step_iterator_s {
    float base;         // angle of division 0, radians
    float step;         // angle between neighbouring divisions
    float jitter;       // half-width of the random offset added to every angle; 0 for none
    uint32_t divisions; // at least 1
    uint32_t cycle;     // positions in one cycle: 2 x divisions - 2 for Ping Pong with more than one division
    uint32_t position;  // position within the current cycle
    uint32_t counter;   // running count of angles, from the start value on
    uint32_t seed;      // seed of the Shuffled order
    uint32_t scramble;  // permutation seed of the current cycle
    uint32_t mode;      // vyr_angle_distribution
};
static_assert(sizeof(vyr_angle_step_iterator_s) == 40, "the angle-step iterator is ten 32-bit fields");

// Starts a walk over `steps` spanning `range` radians around `base` (from `base` on for a whole
// circle), as if `start` angles had already been taken; `seed` fixes the Shuffled order.
void vyr__begin_angle_steps(vyr_angle_step_iterator_s* it, const vyr_angle_steps_s* steps, float range, float base, uint32_t start,
                            uint32_t seed);
// The next angle of the walk; draws once from `random` when the walk has jitter.
uint32_t vyr__next_angle_step_index(vyr_angle_step_iterator_s* it); // the next division's index, advancing the walk (no jitter drawn)
float vyr__next_angle_step(vyr_angle_step_iterator_s* it, vyr_random_s* random);

// ------------------------------------------------------------------------------------------------
// [SECTION] Resolvers
// ------------------------------------------------------------------------------------------------

// Entries of an effect's global values: its global graphs of the tick times the host multipliers.
enum vyr_global_value_index : uint32_t {
    vyr_global_value_life = 0,
    vyr_global_value_width = 1,
    vyr_global_value_height = 2,
    vyr_global_value_velocity = 3,
    vyr_global_value_roll_spin = 4,
    vyr_global_value_pitch_spin = 5,
    vyr_global_value_yaw_spin = 6,
    vyr_global_value_intensity = 7,
    vyr_global_value_splatter = 8,
    vyr_global_value_weight = 9,
    vyr_global_value_count = 10,
};

struct vyr_spawn_emission_s {
    float splatter;
    float pitch;
    float yaw;
    float range;
};

struct vyr_spawn_spin_s {
    float roll;
    float pitch;
    float yaw;
    float roll_variation;
    float pitch_variation;
    float yaw_variation;
};

struct vyr_spawn_size_s {
    float width;
    float height;
    float width_variation;
    float height_variation;
};

// The emission values from the samples of the emitter's graphs "property_splatter",
// "emitter_property_emission_pitch", "emitter_property_emission_yaw" and
// "emitter_property_emission_range": the splatter times the global splatter, the angles as they are.
vyr_spawn_emission_s vyr__resolve_spawn_emission(float splatter, float pitch, float yaw, float range, const float* global_values);
// The spin values from the samples of the base and variation roll, pitch and yaw spin graphs, each
// times the matching global spin.
vyr_spawn_spin_s vyr__resolve_spawn_spin(float base_roll, float base_pitch, float base_yaw, float variation_roll, float variation_pitch,
                                         float variation_yaw, const float* global_values);
// The size values from the samples of the base and variation width and height graphs, scaled by the
// global width and height. With `base_uniform_size` in the property flags the height is taken from
// the width graph: the scaled width itself when the effect flags have `global_uniform_size`, else
// the width graph times the global height.
vyr_spawn_size_s vyr__resolve_spawn_size(float base_width, float base_height, float variation_width, float variation_height,
                                         uint32_t property_flags, uint32_t effect_flags, const float* global_values);

// The record-reading forms a spawn job calls once: the emitter's graphs sampled at the spawn's age
// (the entry's emitter_age, ms) and the emitter's age_seconds, scaled by the entry's global values
// (taken as 1 when the entry has none). A graph the emitter lacks samples as 0.
vyr_spawn_emission_s vyr__resolve_spawn_emission(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);
vyr_spawn_spin_s vyr__resolve_spawn_spin(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);
vyr_spawn_size_s vyr__resolve_spawn_size(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);

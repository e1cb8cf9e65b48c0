// The records from which particles of an emitter simulated on the GPU are generated: one spawn
// block per emitter and tick (320 bytes, uploaded as five 64-byte rows), one spawn run per user
// spawn location (64 bytes) and, for a location with its own multipliers, one multipliers record
// (64 bytes). The GPU uploads them as they are, so every layout below is binding: floats are 32-bit
// IEEE, integers little-endian, unnamed bytes 0 (the builders zero each record first).
//
// Every particle is generated from these records, its number among the tick's particles and a
// stateless hash, so particles come out alike in any order and on any number of threads.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

struct vyr_stage_s;
struct vyr_spawn_work_entry_s;
struct vyr_particle_emitter_state_s;
struct vyr_user_spawn_run_s;
struct vyr_gpu_particle_spawn_s;

// Bits of a spawn block's flags.
#define VYR_GPU_SPAWN_RELATIVE 0x1u            // flags A relative_position
#define VYR_GPU_SPAWN_RANDOM_VALUE 0x2u        // draw a random value per particle (flags A 0x1)
#define VYR_GPU_SPAWN_RANDOM_FRAME 0x4u        // random start frame of an image of more than one frame
#define VYR_GPU_SPAWN_UNIFORM_SIZE 0x8u        // flags B base_uniform_size
#define VYR_GPU_SPAWN_BILLBOARD_3D 0x10u       // three rotation angles and spins
#define VYR_GPU_SPAWN_FIXED_PITCH 0x20u        // pitch angle not randomised
#define VYR_GPU_SPAWN_FIXED_YAW 0x40u          // yaw angle not randomised
#define VYR_GPU_SPAWN_FIXED_ROLL 0x80u         // roll angle not randomised
#define VYR_GPU_SPAWN_RELATIVE_ANGLE 0x100u    // add the user spawn location's rotation
#define VYR_GPU_SPAWN_CONE 0x200u              // scatter directions in the emission cone
#define VYR_GPU_SPAWN_NOISE_OFFSETS 0x400u     // a Simplex, Curl or Value noise force
#define VYR_GPU_SPAWN_NOISE 0x800u             // any noise force
#define VYR_GPU_SPAWN_USER 0x1000u             // emission type User
#define VYR_GPU_SPAWN_FILL_AREA 0x2000u        // flags A fill_area
#define VYR_GPU_SPAWN_OPEN_ENDS 0x4000u        // flags B area_open_ends
#define VYR_GPU_SPAWN_UNIFORM 0x8000u          // flags A uniform_distribution
#define VYR_GPU_SPAWN_SHAPE 0x10000u           // an emission shape (not Point, not User)
#define VYR_GPU_SPAWN_GRID 0x20000u            // grid spawning
#define VYR_GPU_SPAWN_GRID_RANDOM 0x40000u     // random grid points
#define VYR_GPU_SPAWN_GRID_REVERSE 0x80000u    // grid walked in reverse order
#define VYR_GPU_SPAWN_EMISSION_STEPS 0x100000u // stepped emission directions
#define VYR_GPU_SPAWN_ROLL_STEPS 0x200000u     // stepped roll angles

// Bits of a spawn run's flags.
#define VYR_GPU_RUN_ROTATED 0x1u               // the location set rotates and this location is turned
#define VYR_GPU_RUN_LIFE 0x2u                  // multipliers filled with a life multiplier other than 1

// One emitter's spawning of one tick.
struct vyr_gpu_spawn_block_s {
    uint32_t uid_counter;            // the work entry's uid_counter
    uint32_t flags;                  // VYR_GPU_SPAWN_*
    uint32_t zero;
    uint32_t run_count;              // user spawn runs that follow the block
    float direction[3];              // base emission direction, oriented, world space unless relative
    float cone_cos;                  // cos(range / 2) with VYR_GPU_SPAWN_CONE
    float rotated_handle[3];         // handle turned by the emitter's world rotation (not relative, not auto-centred)
    float splatter;
    float noise_step[3];             // base noise steps x the emitter's age in seconds, with VYR_GPU_SPAWN_NOISE
    float noise_resolution;          // variation noise resolution + 0.01, with VYR_GPU_SPAWN_NOISE
    float angle_offset_pitch;
    float angle_offset_yaw;
    float angle_offset_roll;
    float frame_count;               // frames of the emitter's shape image
    float base_width, base_height, width_variation, height_variation;
    float frame_length;              // the stage's frame length, ms
    float inverse_frame_length;
    float overall_scale;
    float velocity;                  // the global velocity value
    float base_life, life_variation; // ms
    float base_weight, weight_variation;
    float spin[3];                   // base roll, pitch and yaw spin
    float spin_variation[3];
    float impulse, impulse_variation;
    float noise_offset_variation, noise_offset; // with VYR_GPU_SPAWN_NOISE
    float image_start_frame;
    float arc[2];                    // Ellipse: cos_end, cos_start; Disc: clamped arc, offset; else arc size, offset
    uint32_t spawned_before;         // particles the emitter spawned before this tick
    uint32_t unused_a[2];
    float emitter_size[3];           // width, height, depth of the tick
    uint32_t emission_type;
    float rotation[4];               // the emitter's world rotation (x, y, z, w); identity when relative
    float orientation[4];            // the emission orientation (x, y, z, w)
    float handle[3];
    uint32_t emission_direction;
    uint32_t grid_start;             // with VYR_GPU_SPAWN_GRID: point of the first particle
    uint32_t grid_points[3];         // with VYR_GPU_SPAWN_GRID: points per axis, each at least 1
    float step_axis[3];              // axis of stepped emission directions
    float emission_range;
    float emission_jitter, roll_jitter;
    uint32_t divisions;              // emission divisions | roll divisions << 16, each at most 0xFFFF
    uint32_t distributions;          // emission distribution | roll distribution << 2 | step flags << 4 | roll step flags << 8
    uint32_t emitter_position;       // the emitter's position among its effect's emitters
    uint32_t unused_b[3];
};
static_assert(sizeof(vyr_gpu_spawn_block_s) == 320, "spawn blocks are five 64-byte rows");
static_assert(offsetof(vyr_gpu_spawn_block_s, flags) == 4 && offsetof(vyr_gpu_spawn_block_s, zero) == 8 &&
                  offsetof(vyr_gpu_spawn_block_s, run_count) == 12 && offsetof(vyr_gpu_spawn_block_s, direction) == 16 &&
                  offsetof(vyr_gpu_spawn_block_s, cone_cos) == 28 && offsetof(vyr_gpu_spawn_block_s, rotated_handle) == 32 &&
                  offsetof(vyr_gpu_spawn_block_s, splatter) == 44 && offsetof(vyr_gpu_spawn_block_s, noise_step) == 48 &&
                  offsetof(vyr_gpu_spawn_block_s, noise_resolution) == 60 && offsetof(vyr_gpu_spawn_block_s, angle_offset_pitch) == 64 &&
                  offsetof(vyr_gpu_spawn_block_s, angle_offset_yaw) == 68 && offsetof(vyr_gpu_spawn_block_s, angle_offset_roll) == 72 &&
                  offsetof(vyr_gpu_spawn_block_s, frame_count) == 76 && offsetof(vyr_gpu_spawn_block_s, base_width) == 80 &&
                  offsetof(vyr_gpu_spawn_block_s, base_height) == 84 && offsetof(vyr_gpu_spawn_block_s, width_variation) == 88 &&
                  offsetof(vyr_gpu_spawn_block_s, height_variation) == 92 && offsetof(vyr_gpu_spawn_block_s, frame_length) == 96 &&
                  offsetof(vyr_gpu_spawn_block_s, inverse_frame_length) == 100 && offsetof(vyr_gpu_spawn_block_s, overall_scale) == 104 &&
                  offsetof(vyr_gpu_spawn_block_s, velocity) == 108 && offsetof(vyr_gpu_spawn_block_s, base_life) == 112 &&
                  offsetof(vyr_gpu_spawn_block_s, life_variation) == 116 && offsetof(vyr_gpu_spawn_block_s, base_weight) == 120 &&
                  offsetof(vyr_gpu_spawn_block_s, weight_variation) == 124 && offsetof(vyr_gpu_spawn_block_s, spin) == 128 &&
                  offsetof(vyr_gpu_spawn_block_s, spin_variation) == 140 && offsetof(vyr_gpu_spawn_block_s, impulse) == 152 &&
                  offsetof(vyr_gpu_spawn_block_s, impulse_variation) == 156 && offsetof(vyr_gpu_spawn_block_s, noise_offset_variation) == 160 &&
                  offsetof(vyr_gpu_spawn_block_s, noise_offset) == 164 && offsetof(vyr_gpu_spawn_block_s, image_start_frame) == 168 &&
                  offsetof(vyr_gpu_spawn_block_s, arc) == 172 && offsetof(vyr_gpu_spawn_block_s, spawned_before) == 180 &&
                  offsetof(vyr_gpu_spawn_block_s, emitter_size) == 192 && offsetof(vyr_gpu_spawn_block_s, emission_type) == 204 &&
                  offsetof(vyr_gpu_spawn_block_s, rotation) == 208 && offsetof(vyr_gpu_spawn_block_s, orientation) == 224 &&
                  offsetof(vyr_gpu_spawn_block_s, handle) == 240 && offsetof(vyr_gpu_spawn_block_s, emission_direction) == 252 &&
                  offsetof(vyr_gpu_spawn_block_s, grid_start) == 256 && offsetof(vyr_gpu_spawn_block_s, grid_points) == 260 &&
                  offsetof(vyr_gpu_spawn_block_s, step_axis) == 272 && offsetof(vyr_gpu_spawn_block_s, emission_range) == 284 &&
                  offsetof(vyr_gpu_spawn_block_s, emission_jitter) == 288 && offsetof(vyr_gpu_spawn_block_s, roll_jitter) == 292 &&
                  offsetof(vyr_gpu_spawn_block_s, divisions) == 296 && offsetof(vyr_gpu_spawn_block_s, distributions) == 300 &&
                  offsetof(vyr_gpu_spawn_block_s, emitter_position) == 304,
              "the spawn block layout the GPU reads");

// The particles one user spawn location gives the emitter in one tick.
struct vyr_gpu_spawn_run_s {
    uint32_t location_id;            // location index | generation << 20
    uint32_t first_particle;         // index of the run's first particle among the tick's particles
    uint32_t count;                  // particles of the run
    uint32_t none;                   // 0xFFFFFFFF
    float position[3];               // the location's position + the run's offset
    uint32_t flags;                  // VYR_GPU_RUN_*
    float previous_position[3];      // the location's previous position + the run's offset
    float roll;                      // with VYR_GPU_RUN_ROTATED: the roll angle of the location's rotation
    uint64_t rotation;               // the location's packed rotation
    uint32_t user_data;              // the location's user data
    uint32_t step_start;             // the run's step start index
};
static_assert(sizeof(vyr_gpu_spawn_run_s) == 64, "spawn runs are 64 bytes");
static_assert(offsetof(vyr_gpu_spawn_run_s, first_particle) == 4 && offsetof(vyr_gpu_spawn_run_s, count) == 8 &&
                  offsetof(vyr_gpu_spawn_run_s, none) == 12 && offsetof(vyr_gpu_spawn_run_s, position) == 16 &&
                  offsetof(vyr_gpu_spawn_run_s, flags) == 28 && offsetof(vyr_gpu_spawn_run_s, previous_position) == 32 &&
                  offsetof(vyr_gpu_spawn_run_s, roll) == 44 && offsetof(vyr_gpu_spawn_run_s, rotation) == 48 &&
                  offsetof(vyr_gpu_spawn_run_s, user_data) == 56 && offsetof(vyr_gpu_spawn_run_s, step_start) == 60,
              "the spawn run layout the GPU reads");

// A user spawn location's own multipliers of the particles it spawns.
struct vyr_gpu_spawn_multipliers_s {
    float particle_width;
    float particle_height;           // particle_width with the effect's global_uniform_size
    float velocity;
    float inverse_life;              // 1 / life; 3.4028235e38 when life <= 0
    float spin;
    float intensity;
    float splatter;
    float weight;
    float noise_offset;              // added
    float emitter_size[3];           // width, height, depth of the emission shape
    uint32_t zero[4];
};
static_assert(sizeof(vyr_gpu_spawn_multipliers_s) == 64, "spawn multipliers are 64 bytes");
static_assert(offsetof(vyr_gpu_spawn_multipliers_s, particle_height) == 4 && offsetof(vyr_gpu_spawn_multipliers_s, velocity) == 8 &&
                  offsetof(vyr_gpu_spawn_multipliers_s, inverse_life) == 12 && offsetof(vyr_gpu_spawn_multipliers_s, spin) == 16 &&
                  offsetof(vyr_gpu_spawn_multipliers_s, intensity) == 20 && offsetof(vyr_gpu_spawn_multipliers_s, splatter) == 24 &&
                  offsetof(vyr_gpu_spawn_multipliers_s, weight) == 28 && offsetof(vyr_gpu_spawn_multipliers_s, noise_offset) == 32 &&
                  offsetof(vyr_gpu_spawn_multipliers_s, emitter_size) == 36 && offsetof(vyr_gpu_spawn_multipliers_s, zero) == 48,
              "the spawn multipliers layout the GPU reads");

// The 28 four-byte values of a generated particle's packed row (vyr_gpu_particle_spawn_s).
#define VYR_GPU_SPAWN_VALUES 28u
enum vyr_gpu_spawn_value : uint32_t {
    vyr_gpu_spawn_position = 0,        // 0-2 position, 3 zero
    vyr_gpu_spawn_impulse = 4,         // 4-6 velocity from the spawn impulse
    vyr_gpu_spawn_age = 7,             // ms
    vyr_gpu_spawn_uid = 8,
    vyr_gpu_spawn_inverse_max_age = 9,
    vyr_gpu_spawn_direction = 10,      // packed 10:10:10
    vyr_gpu_spawn_velocity = 11,
    vyr_gpu_spawn_weight = 12,
    vyr_gpu_spawn_width = 13,
    vyr_gpu_spawn_height = 14,
    vyr_gpu_spawn_intensity = 15,
    vyr_gpu_spawn_random_value = 16,
    vyr_gpu_spawn_rotation = 17,       // a float roll, or three packed angles in 3D
    vyr_gpu_spawn_spin = 18,           // 18-20 roll, pitch and yaw spin, 21 zero
    vyr_gpu_spawn_location_id = 22,
    vyr_gpu_spawn_user_data = 23,
    vyr_gpu_spawn_noise_offset = 24,   // 24-26
    vyr_gpu_spawn_noise_value = 27,
};

// Keys of the hash channels: channel c of a particle with uid x is (mix(x ^ (key | c)) >> 8) x 2^-24.
#define VYR_GPU_SPAWN_CHANNEL_KEY 0x51A70000u
float vyr__gpu_spawn_channel(uint32_t x, uint32_t channel); // a 24-bit value of [0, 1) for one channel of a particle

// Fills the emitter's spawn block of the tick from its spawn work entry and its state.
void vyr__build_gpu_spawn_block(vyr_stage_s* stage, const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter,
                                vyr_gpu_spawn_block_s* block);
// Fills a user spawn run's record (its first particle is number `first_particle` of the tick) and,
// when its location has its own multipliers, the multipliers record; returns whether it did.
bool vyr__build_gpu_spawn_run(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* spawn_run, uint32_t first_particle,
                              vyr_gpu_spawn_run_s* run, vyr_gpu_spawn_multipliers_s* multipliers);
// Generates particle number j of the tick (of `run`, with `multipliers` or null) as a packed row
// and its image frame; a pure function of its arguments.
void vyr__generate_gpu_spawn(const vyr_gpu_spawn_block_s* block, const vyr_gpu_spawn_run_s* run,
                             const vyr_gpu_spawn_multipliers_s* multipliers, uint32_t j, vyr_gpu_particle_spawn_s* row, float* image_frame);

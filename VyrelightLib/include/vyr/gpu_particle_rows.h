// The rows a stage hands to the host's GPU particle shaders, byte for byte: the 64-byte tick record
// of a GPU group, the 64-byte row kind shared by spawn blocks, spawn runs, multipliers and force
// rows, the 128-byte emitter row, the 112-byte packed particle, the 32-byte packed spawn location,
// and the frame, buffer-size and statistics records the host reads. The shaders read these layouts
// as they stand; every size and offset is checked below.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

struct vyr_stage_s;

// One 64-byte row of the stage's 64-byte array (spawn blocks as five rows, spawn runs, per-location
// multipliers, force rows; tick records are copied in front of them when a frame is taken).
struct vyr_gpu_row64_s {
    uint32_t words[16];
};
static_assert(sizeof(vyr_gpu_row64_s) == 64, "64-byte GPU rows");

// Bits of a tick record's flag word (bytes 56-59).
#define VYR_GPU_TICK_HAS_SPAWN_BLOCK 0x1u   // first_row indexes the tick's spawn block

// One GPU group's record of one tick.
struct vyr_gpu_tick_record_s {
    uint32_t head;               // after this tick's retirements
    uint32_t alive;              // after this tick's particles were added
    uint32_t added;              // spawn count of the tick's spawn entry, or the CPU particles handed over
    uint32_t first_row;          // spawn block's first 64-byte row, or packed_first of handed-over particles
    float delta_ms;              // the tick's frame_delta_ms
    float delta_s;               // the tick's frame_delta_s
    float overall_scale;         // the effect's
    float velocity_adjuster;     // overtime_velocity_adjuster at the emitter's age
    float drag;                  // F(d)
    float drag_integral;         // G(d)
    float drag_variation;        // F(d + v) - F(d) when v > 0
    float drag_variation_integral; // G(d + v) - G(d) when v > 0
    uint32_t first_force_row;    // in the 64-byte array
    uint32_t force_row_count;
    uint32_t flags;              // VYR_GPU_TICK_*
    float newer_ms;              // written when a frame is taken: delta_ms summed over the newer records
};
static_assert(sizeof(vyr_gpu_tick_record_s) == 64, "tick records are 64 bytes");
static_assert(offsetof(vyr_gpu_tick_record_s, first_row) == 12, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, delta_ms) == 16, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, delta_s) == 20, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, overall_scale) == 24, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, velocity_adjuster) == 28, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, drag) == 32, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, drag_integral) == 36, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, drag_variation) == 40, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, drag_variation_integral) == 44, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, first_force_row) == 48, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, force_row_count) == 52, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, flags) == 56, "tick record layout");
static_assert(offsetof(vyr_gpu_tick_record_s, newer_ms) == 60, "tick record layout");

// Force row kinds and bits (bytes 0-3 of a force row).
#define VYR_GPU_FORCE_WIND 0u
#define VYR_GPU_FORCE_ATTRACT 1u
#define VYR_GPU_FORCE_VORTEX 2u
#define VYR_GPU_FORCE_SHOCKWAVE 3u
#define VYR_GPU_FORCE_NOISE 4u
#define VYR_GPU_FORCE_BEZIER_PROFILE 0x100u   // profile values are a Bezier curve's
#define VYR_GPU_FORCE_FALLOFF 0x200u          // noise with a falloff radius and centre
#define VYR_GPU_FORCE_FLUCTUATION 0x400u      // followed by a fluctuation row
#define VYR_GPU_FORCE_PER_LOCATION 0x800u     // placed or timed by each particle's spawn location (a shockwave's front runs on its clock)
#define VYR_GPU_FORCE_DELAYED 0x1000u         // bytes 12-15 hold the force's delay (per-location clock)

// A force row as the recorder writes it (64 bytes; a fluctuation row reuses the words as its own).
struct vyr_gpu_force_row_s {
    uint32_t kind;               // VYR_GPU_FORCE_* kind and bits
    float strength;
    float inverse_radius;
    float delay_or_front;        // the shockwave front (with 0x800: at location age 0), else the delay (ms) with 0x800 or 0x1000
    float position[3];           // also the noise falloff centre
    float radial_or_front_speed; // front_speed of a per-location shockwave, else radial_ratio
    float axis[3];               // also the summed wind vector
    float axial_or_front_limit;  // front_limit of a per-location shockwave, else axial_ratio
    float profile[4];            // first value, two control values, second value
};
static_assert(sizeof(vyr_gpu_force_row_s) == 64, "force rows are 64 bytes");
static_assert(offsetof(vyr_gpu_force_row_s, delay_or_front) == 12, "force row layout");
static_assert(offsetof(vyr_gpu_force_row_s, position) == 16, "force row layout");
static_assert(offsetof(vyr_gpu_force_row_s, radial_or_front_speed) == 28, "force row layout");
static_assert(offsetof(vyr_gpu_force_row_s, axis) == 32, "force row layout");
static_assert(offsetof(vyr_gpu_force_row_s, axial_or_front_limit) == 44, "force row layout");
static_assert(offsetof(vyr_gpu_force_row_s, profile) == 48, "force row layout");

// Bits of an emitter row's flag word (value 6).
#define VYR_GPU_EMITTER_PREVIOUS_FRAME 0x1u
#define VYR_GPU_EMITTER_ALIGN_VELOCITY 0x2u       // vector_align_type 1
#define VYR_GPU_EMITTER_ALIGN_VECTOR 0x4u         // vector_align_type 2
#define VYR_GPU_EMITTER_RANDOM_COLOR 0x8u
#define VYR_GPU_EMITTER_LIFETIME_UNIFORM_SIZE 0x10u
#define VYR_GPU_EMITTER_BASE_UNIFORM_SIZE 0x20u
#define VYR_GPU_EMITTER_DO_NOT_RENDER 0x40u
#define VYR_GPU_EMITTER_SPIN_ROLL 0x80u
#define VYR_GPU_EMITTER_SPIN_3D 0x100u
#define VYR_GPU_EMITTER_BILLBOARD_3D 0x200u
#define VYR_GPU_EMITTER_RELATIVE_ANGLE 0x400u
#define VYR_GPU_EMITTER_IMAGE_PLAY_ONCE 0x800u
#define VYR_GPU_EMITTER_IMAGE_REVERSE 0x1000u
#define VYR_GPU_EMITTER_DRAG_VARIATION 0x2000u
#define VYR_GPU_EMITTER_ALWAYS 0x4000u
#define VYR_GPU_EMITTER_RELATIVE_FRAME 0x8000u   // a relative emitter without user locations: placed by its row's location_offset, rotation and place row
#define VYR_GPU_EMITTER_RELATIVE_LOCATIONS_ROTATED 0x10000u  // kind (a) locations, the set has rotations
#define VYR_GPU_EMITTER_ALIGN_RELATIVE 0x20000u               // with 0x2, relative_position
#define VYR_GPU_EMITTER_NOISE 0x40000u                        // with (algorithm - 1) << 19
#define VYR_GPU_EMITTER_NOISE_ALGORITHM_SHIFT 19u
#define VYR_GPU_EMITTER_NOISE_SPEED_BIAS 0x400000u
#define VYR_GPU_EMITTER_LOCATION_CLOCKS 0x800000u
#define VYR_GPU_EMITTER_WORLD_LOCATIONS_ROTATED 0x1000000u   // kind (b) locations, the set has rotations
#define VYR_GPU_EMITTER_LOCATION_FRAMES 0x2000000u           // kind (b): per-location rows act in each particle's location frame

// One GPU group's row of a frame (32 four-byte values).
struct vyr_gpu_emitter_row_s {
    uint32_t range_start;                // 0
    uint32_t range_capacity;             // 1
    uint32_t first_tick_record;          // 2: in the frame's 64-byte array
    uint32_t tick_record_count;          // 3
    uint32_t oldest_head;                // 4
    uint32_t live_slots;                 // 5: min(alive + retired - first_record_retired, range_capacity)
    uint32_t flags;                      // 6: VYR_GPU_EMITTER_*
    uint32_t compute_node_start;         // 7
    uint32_t properties_row;             // 8: GPU emitter-properties row << 16
    uint32_t instance_offset;            // 9
    uint32_t previous_instance_offset;   // 10
    uint32_t previous_retired;           // 11
    uint32_t previous_added;             // 12
    float intensity;                     // 13
    float stretch;                       // 14
    float image_frame_rate;              // 15
    float image_end_frame;               // 16
    float relative_angle;                // 17
    uint32_t first_location_row;         // 18: with VYR_GPU_EMITTER_RELATIVE_FRAME the row holding the emitter's world position
    uint32_t location_count;             // 19
    float rotation[4];                   // 20-23: x, y, z, w
    float location_offset[3];            // 24-26
    float noise_speed_bias[2];           // 27, 28
    uint32_t gpu_key;                    // 29
    float delay_spawning;                // 30
    float loop_length;                   // 31
};
static_assert(sizeof(vyr_gpu_emitter_row_s) == 128, "GPU emitter rows are 128 bytes");
static_assert(offsetof(vyr_gpu_emitter_row_s, flags) == 6 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, instance_offset) == 9 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, intensity) == 13 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, first_location_row) == 18 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, rotation) == 20 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, location_offset) == 24 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, noise_speed_bias) == 27 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, gpu_key) == 29 * 4, "GPU emitter row layout");
static_assert(offsetof(vyr_gpu_emitter_row_s, loop_length) == 31 * 4, "GPU emitter row layout");

// One CPU-spawned particle handed over to the GPU (28 four-byte values).
struct vyr_gpu_particle_spawn_s {
    float position[3];                   // 0-2
    uint32_t zero;                       // 3
    float velocity[3];                   // 4-6
    float age;                           // 7
    uint32_t uid;                        // 8
    float inverse_max_age;               // 9
    uint32_t velocity_normal;            // 10: packed direction
    float base_velocity;                 // 11
    float base_weight;                   // 12
    float base_width;                    // 13
    float base_height;                   // 14
    float intensity_factor;              // 15
    float gradient_position;             // 16
    uint32_t rotations;                  // 17: packed angles (3D) or the roll angle's float bits
    float base_spin[3];                  // 18-20
    float image_frame;                   // 21: at the particle's birth
    uint32_t spawn_location_id;          // 22
    uint32_t multiplier;                 // 23: the live location's user data (as generated rows carry it), else the dead bit 0x200
    float noise[4];                      // 24-27: offsets x, y, z and resolution
};
static_assert(sizeof(vyr_gpu_particle_spawn_s) == 112, "packed particles are 112 bytes");
static_assert(offsetof(vyr_gpu_particle_spawn_s, velocity) == 4 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, uid) == 8 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, intensity_factor) == 15 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, base_spin) == 18 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, image_frame) == 21 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, spawn_location_id) == 22 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, multiplier) == 23 * 4, "packed particle layout");
static_assert(offsetof(vyr_gpu_particle_spawn_s, noise) == 24 * 4, "packed particle layout");

// One user spawn-location record packed for the GPU.
struct vyr_gpu_location_row_s {
    float position[3];                   // 0-11
    uint32_t id;                         // 12-15: index | generation << 20 when active, else 0xFFFFFFFF
    uint64_t rotation;                   // 16-23: packed quaternion
    float age;                           // 24-27: ms
    uint32_t paused;                     // 28-31: 1 or 0
};
static_assert(sizeof(vyr_gpu_location_row_s) == 32, "packed spawn locations are 32 bytes");
static_assert(offsetof(vyr_gpu_location_row_s, id) == 12, "packed spawn location layout");
static_assert(offsetof(vyr_gpu_location_row_s, rotation) == 16, "packed spawn location layout");
static_assert(offsetof(vyr_gpu_location_row_s, age) == 24, "packed spawn location layout");
static_assert(offsetof(vyr_gpu_location_row_s, paused) == 28, "packed spawn location layout");

// A tracking entry of a GPU group: a batch of particles and the time they have all expired by.
struct vyr_gpu_tracking_entry_s {
    double expiry_ms;                    // on the group's clock
    uint32_t count;
    uint32_t unused;
};
static_assert(sizeof(vyr_gpu_tracking_entry_s) == 16, "tracking entries are 16 bytes");

// A pack job: one group's CPU particles to write as packed rows.
struct vyr_gpu_pack_job_s {
    vyr_stage_s* stage;
    uint32_t group;
    uint32_t tracking;                   // 1: the job dates the batch with one tracking entry
};
static_assert(sizeof(vyr_gpu_pack_job_s) == 16, "pack-job entries are 16 bytes");

// A GPU group's range moved while particles lived in it (its effect gained spawn locations). Before
// simulating the frame that reports it, the host copies the live slots, oldest first, from the old
// range to the start of the new one in each of the buffer's three regions: slot
// old_start + (first + i) % old_capacity to new_start + i for i below count. The old range stays
// the group's until the host gives it back with vyr_ReleaseGPUParticleRanges.
struct vyr_gpu_range_move_s {
    uint32_t old_start;
    uint32_t old_capacity;
    uint32_t new_start;
    uint32_t new_capacity;
    uint32_t first;                      // the oldest live slot, relative to old_start
    uint32_t count;                      // live slots, at most old_capacity
    uint32_t emitter;                    // particle-emitter state row of the group
    uint32_t unused;
};
static_assert(sizeof(vyr_gpu_range_move_s) == 32, "range moves are 32 bytes");

// What vyr_GetGPUParticleFrame hands the host. The pointers point into the stage's arrays, which
// the next tick empties: copy the frame (vyr_CopyGPUParticleUpload) before updating the stage again.
struct vyr_gpu_particle_frame_s {
    const vyr_gpu_emitter_row_s* emitter_rows;
    const vyr_gpu_tick_record_s* tick_rows;     // start of the 64-byte region
    const vyr_gpu_row64_s* spawn_rows;          // behind the tick records in the same region
    const vyr_gpu_particle_spawn_s* particle_rows;
    const vyr_gpu_location_row_s* location_rows;
    uint32_t emitter_count;
    uint32_t tick_count;
    uint32_t spawn_count;
    uint32_t particle_count;
    uint32_t location_count;
    uint32_t instance_start;                    // first GPU instance: the CPU instance count
    uint32_t instance_total;                    // alive summed over the groups
    uint32_t layer_starts[4];
    uint32_t layer_counts[4];
    uint64_t upload_size;
    uint64_t spawn_offset;                      // 256-aligned
    uint64_t location_offset;                   // 256-aligned
    uint64_t particle_offset;                   // a multiple of 1,792
    uint32_t spawn_index;                       // spawn_offset / 64
    uint32_t location_index;                    // location_offset / 32
    uint32_t particle_index;                    // particle_offset / 112
    const vyr_gpu_range_move_s* range_moves;    // to copy before the frame's simulation
    uint32_t range_move_count;
    uint32_t frame_number;                      // hand it to vyr_ReleaseGPUParticleRanges once the GPU is done with the frame
};

// The three regions of the host's GPU particle buffer for a stage's GPU capacity n.
struct vyr_gpu_particle_buffer_sizes_s {
    uint64_t total;                             // 0 when n is 0
    uint64_t region1_size;                      // n x 32, at 0
    uint64_t region2_offset;                    // 256-aligned
    uint64_t region2_size;                      // n x 64
    uint64_t region3_offset;                    // 256-aligned
    uint64_t region3_size;                      // n x 16
    uint32_t region2_index;                     // region2_offset / 64
    uint32_t region3_index;                     // region3_offset / 16
};
static_assert(sizeof(vyr_gpu_particle_buffer_sizes_s) == 56, "buffer sizes record");
static_assert(offsetof(vyr_gpu_particle_buffer_sizes_s, region2_index) == 48, "buffer sizes record");

// GPU particle statistics of a stage.
struct vyr_gpu_particle_stats_s {
    uint32_t capacity;                          // the stage's GPU capacity
    uint32_t range_slots;                       // range_capacity summed over live groups with a range
    uint32_t alive;                             // alive summed over those groups
    uint32_t groups_with_range;
    uint32_t groups_without_range;
    uint64_t unplaced_spawns;                   // running total of spawns that found no GPU slot
    uint32_t held_ranges;                       // ranges groups moved out of, not yet given back
    uint32_t range_moves;                       // running total of ranges moved with live particles
};
static_assert(offsetof(vyr_gpu_particle_stats_s, unplaced_spawns) == 24, "stats record");

#define VYR_GPU_UPLOAD_ALIGNMENT 256u
#define VYR_GPU_PARTICLE_UPLOAD_ALIGNMENT 1792u // the smallest multiple of 256 and 112

// The records a stage keeps in its member arrays: effect states and their active-list rows, particle
// and ribbon emitter states, the array records of particle banks and spawn-location lists, ribbon
// buckets and rows, GPU groups, user spawn-location sets and the per-tick job records. The modules
// that run ribbons, GPU groups and jobs in a stage add their own fields to theirs, keeping the owned
// arrays named here so that clearing and freeing give them back.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <smmintrin.h>
#include <stddef.h>
#include <string.h>

#include "vyr/containers.h"
#include "vyr/random.h"
#include "vyr/descriptor.h"
#include "vyr/gpu_particle_rows.h"
#include "vyr/ribbon_rows.h"
#include "vyr/soa_buffer.h"
#include "vyr/maths.h"
#include "vyr/path_set_records.h"
#include "vyr/types.h"

#define VYR_STAGE_LAYERS 4            // depth layers of the instance output
#define VYR_INSTANCE_SIZE 48          // bytes of one sprite instance row
#define VYR_INSTANCE_ALIGNMENT 16
#define VYR_CAPTURE_UID_SIZE 12       // bytes of one capture uid record

// One entry of an ordering list: particle id (bank index << 20 | row) and its depth or age key.
struct vyr_depth_entry_s {
    uint32_t particle_id;
    float depth;
};

// An entry of an active-effect list or of the free effect slots. A removed effect's row goes onto
// the free list unchanged; a slot taken from there keeps the row's slot and depth.
struct vyr_effect_index_s {
    uint32_t slot;
    float depth;       // distance from the camera, for ordering
    uint32_t sort_key; // the tick orders by sort key, then depth
};
static_assert(sizeof(vyr_effect_index_s) == 12, "active-list rows are 12 bytes");

struct vyr_user_spawn_locations_s;

// Bits of an effect state's state_flags.
#define VYR_EFFECT_SOFT_EXPIRED 0x8u         // no more spawning
#define VYR_EFFECT_HARD_EXPIRED 0x10u        // always with 0x8: removed by the next purge or tick
#define VYR_EFFECT_TELEPORT 0x80u            // the next tick places the effect without interpolating
#define VYR_EFFECT_HOST_SCALE 0x100u         // the host set overall_scale
#define VYR_EFFECT_HOST_ORIENTATION 0x200u   // the host set the orientation
#define VYR_EFFECT_HOST_EMITTER_SIZE 0x400u  // the host set emitter_size
#define VYR_EFFECT_WARMUP_QUEUED 0x1000u     // in the first warm-up list
#define VYR_EFFECT_HAS_SPAWN_LOCATIONS 0x2000u // the effect has a user spawn-location set
#define VYR_EFFECT_ATTACHED_TO_CAMERA 0x100000u // kept at the camera: placed without a trail, its ribbons following (their state bit of the same value)

// layer_ranges holds four words per depth layer, field by field: word field + layer.
#define VYR_LAYER_RANGE_COUNT 0u        // instances the effect's emitters reserved this tick
#define VYR_LAYER_RANGE_FIRST 4u        // the effect's first instance within the layer
#define VYR_LAYER_RANGE_LIST_START 8u   // entries its ordering list held at the start of the tick
#define VYR_LAYER_RANGE_CURRENT_LIST 12u // which of the layer's two ordering lists is current

// One effect slot of a stage, in memory order.
struct vyr_effect_state_s {
    vyr_quaternion_t rotation;                       // orientation (w, x, y, z)
    double age;                                      // ms, wrapped by the loop length
    double running_time;                             // ms, never wrapped: warm-up targets
    double age_seconds;
    float idle_time;                                 // ms while no emitter runs
    float idle_timeout;                              // the effect lives while idle_timeout >= idle_time
    uint32_t effect_flags;                           // the descriptor's VYR_EFFECT_* flags
    uint32_t state_flags;                            // VYR_EFFECT_SOFT_EXPIRED ...
    vyr_vec3_t translation;                          // transform graphs' translation at the age
    vyr_vec3_t local_position;                       // set by the host
    vyr_vec3_t world_position;
    vyr_vec3_t previous_world_position;
    float pitch, yaw, roll;                          // radians; rotation is built from them
    vyr_vec3_t bounds_min;
    float bounds_min_spare;
    vyr_vec3_t bounds_max;
    float bounds_max_spare;
    vyr_library_s* library;
    vyr_effect_descriptor_s* descriptor;             // the effect as added
    uint32_t graph_list_index;                       // global graphs
    uint32_t transform_graph_list_index;
    uint64_t user_data;                              // the host's value
    float global_values[10];                         // global graph samples times the host multipliers
    float life_multiplier;
    float particle_width_multiplier;
    float particle_height_multiplier;
    float velocity_multiplier;
    float spin_multiplier[3];                        // roll, pitch, yaw
    float intensity_multiplier;
    float splatter_multiplier;
    float weight_multiplier;
    float emitter_size[3];                           // width, height, depth multipliers of every emitter
    float stretch;
    float noise;
    float overall_scale;
    float noise_base_offset;
    uint32_t sort_passes;
    uint32_t active_emitters;                        // emitters still running
    uint32_t sort_key;                               // also the caller key of its ribbon buckets
    uint32_t gpu_key;                                // copied into its GPU emitter rows
    float bookmark_times[VYR_MAX_BOOKMARKS];         // 0: unused slot
    uint8_t bookmarks_crossed;                       // bit i: bookmark i crossed
    vyr_vector_t<vyr_depth_entry_s> layer_instances[2 * VYR_STAGE_LAYERS]; // layer L: lists 2L and 2L + 1
    uint32_t layer_ranges[4 * VYR_STAGE_LAYERS];     // VYR_LAYER_RANGE_* + layer
    uint32_t instance_total;                         // instances its emitters reserved this tick
    vyr_vector_t<uint32_t> emitters[2];              // particle-emitter state rows, one per active-list buffer
    uint32_t emitter_count_this_tick;
    vyr_user_spawn_locations_s* spawn_locations;     // user spawn-location set, null when none
};

// An effect's state flags are read and changed atomically everywhere: the host's controls that do not
// wait for the update thread (expiry, teleport, host-set scale and orientation) set bits while the
// tick sets and clears others, and a plain read-modify-write on either side could drop the other's bit.
inline uint32_t vyr__effect_flags(const vyr_effect_state_s* effect) { return __atomic_load_n(&effect->state_flags, __ATOMIC_ACQUIRE); } // the flag word now
inline void vyr__effect_set_flags(vyr_effect_state_s* effect, uint32_t bits) { __atomic_fetch_or(&effect->state_flags, bits, __ATOMIC_ACQ_REL); } // sets bits
inline void vyr__effect_clear_flags(vyr_effect_state_s* effect, uint32_t bits) { __atomic_fetch_and(&effect->state_flags, ~bits, __ATOMIC_ACQ_REL); } // clears bits
inline void vyr__effect_store_flags(vyr_effect_state_s* effect, uint32_t word) { __atomic_store_n(&effect->state_flags, word, __ATOMIC_RELEASE); } // replaces the word

// Bits a particle emitter state adds to its descriptor's cached state flags.
#define VYR_EMITTER_STATE_TELEPORT 0x80u             // the first tick places the emitter without interpolating
#define VYR_EMITTER_STATE_FACE_CAMERA 0x4000000u     // camera-facing angles to solve (property orient_to_camera)
#define VYR_EMITTER_STATE_RELATIVE_RIBBON 0x80000000u // spawns on a relative ribbon emitter of an effect without user locations

// {location generation, counter} per user spawn location of an emitter.
struct vyr_location_sequence_s {
    uint32_t generation;
    uint32_t counter;
};

// One live particle emitter of a stage, in memory order.
struct vyr_particle_emitter_state_s {
    vyr_common_state_properties_s common; // the descriptor's, with three places reused (accessors below)
    double age;                           // ms, wrapped by the emitter's loop length
    double age_seconds;
    double spawn_phase;                   // sub-tick time of the next particle, in ticks
    double spawn_quantity;                // particles due this tick
    double spawn_interval;                // 1 / spawn_quantity of the previous tick
    vyr_vec3_t handle;
    vyr_vec3_t bounds_min;
    float bounds_min_spare;
    vyr_vec3_t bounds_max;
    float bounds_max_spare;
    vyr_vec3_t local_position;            // inside its effect
    vyr_vec3_t world_position;
    vyr_vec3_t previous_world_position;
    vyr_quaternion_t previous_rotation;
    vyr_quaternion_t rotation;
    float local_rotation[3];              // pitch, yaw, roll inside its effect
    vyr_vec3_t location_offset;           // from the effect's host position, with user spawn locations
    uint32_t effect_slot;
    uint32_t instance_offset_spare;
    uint32_t instance_offset;             // first instance within its effect's range of its layer
    uint32_t emitter_index;               // among the emitters built for its effect (ribbons count too)
    uint32_t spawn_location_list;         // its own list (a source) or its source's; VYR_NONE when none
    uint32_t ribbon_source;               // ribbon-emitter state it spawns on; VYR_NONE when none
    uint32_t particle_bank;               // VYR_NONE when none
    uint32_t instance_count;              // live plus new particles this tick
    vyr_effect_descriptor_s* descriptor;  // the emitter descriptor (its path hash keys the pools)
    vyr_library_s* library;
    float cursor[3];                      // grid and source read positions of the spawn steps
    float run_phase;                      // sharing of particles over user spawn runs
    float spawn_bookkeeping[3];
    float emitter_size[3];                // width, height, depth of this tick
    float both_ways_toggle;
    uint32_t spawn_counter;               // particles spawned so far
    float single_elapsed;                 // ms since a decaying single shot started releasing
    uint32_t state_flags;                 // cached state flags plus VYR_EMITTER_STATE_*
    uint32_t ribbon_counter;              // next ribbon to spawn on
    uint32_t path_slots_per_set;
    vyr_vector_t<vyr_location_sequence_s> location_sequences; // the three arrays the emitter owns
    vyr_vector_t<vyr_path_set_s> path_sets;   // set 0 the emitter's, set l + 1 user spawn location l's
    vyr_vector_t<vyr_path_slot_s> path_slots; // set s owns [s x path_slots_per_set, (s + 1) x path_slots_per_set)
};

// Places of a state's copy of the common state properties that the stage reuses: the GPU group of a
// particle emitter or the GPU row of a ribbon emitter (the spare slot word), the image frame rate
// (the spare word after delay_spawning) and the bucket key of the ribbon emitter a particle emitter
// spawns on (the second and third of the three spare words).
inline uint32_t vyr__state_gpu_group(const vyr_common_state_properties_s* common) { return common->reserved_slot; }
inline void vyr__set_state_gpu_group(vyr_common_state_properties_s* common, uint32_t group) { common->reserved_slot = group; }
inline uint32_t vyr__state_emitter_row(const vyr_common_state_properties_s* common) { return common->reserved_slot; }
inline void vyr__set_state_emitter_row(vyr_common_state_properties_s* common, uint32_t row) { common->reserved_slot = row; }
inline float vyr__state_image_frame_rate(const vyr_common_state_properties_s* common) {
    float rate;
    memcpy(&rate, &common->reserved_a, sizeof(rate));
    return rate;
}
inline void vyr__set_state_image_frame_rate(vyr_common_state_properties_s* common, float rate) { memcpy(&common->reserved_a, &rate, sizeof(rate)); }
inline uint64_t vyr__state_ribbon_source_key(const vyr_common_state_properties_s* common) {
    uint64_t key;
    memcpy(&key, &common->reserved_b[1], sizeof(key));
    return key;
}
inline void vyr__set_state_ribbon_source_key(vyr_common_state_properties_s* common, uint64_t key) { memcpy(&common->reserved_b[1], &key, sizeof(key)); }

// The 33 per-particle arrays of a particle bank; row i of every array is one particle. The bank's
// buffer lays them out in another order (particle_banks.cpp).
struct vyr_particle_soa_s {
    uint32_t* uid;
    uint32_t* instance_index;     // last output slot, depth layer in bits 28-29
    float* age;                   // ms
    float* inverse_max_age;
    float* age_fraction;
    float* position_x;
    float* position_y;
    float* position_z;
    float* velocity_x;
    float* velocity_y;
    float* velocity_z;
    uint32_t* rotations;
    uint32_t* velocity_normal;    // packed direction
    uint64_t* orientation;        // packed quaternion
    uint32_t* depth_index;
    float* path_position;
    float* path_extrusion;
    uint32_t* spawn_location_id;  // location index | generation << 20
    uint32_t* flags;              // low byte lives; 0x100 no previous frame; 0x200 dead
    float* base_velocity;
    float* base_weight;
    float* base_width;
    float* base_height;
    float* noise_offset_x;
    float* noise_offset_y;
    float* noise_offset_z;
    float* noise_resolution;
    float* base_spin_roll;
    float* base_spin_pitch;
    float* base_spin_yaw;
    float* intensity_factor;
    float* gradient_position;
    float* image_frame;
    // The instance writer's kept orientation of a 2D particle whose roll does not spin: the roll it
    // last turned into a packed quaternion (float bits) and that quaternion's two words. All three
    // are written together, and zero words mean nothing is kept (no roll packs to zero words).
    uint32_t* kept_roll;
    uint32_t* kept_roll_first;
    uint32_t* kept_roll_second;
};
static_assert(sizeof(vyr_particle_soa_s) == 36 * sizeof(void*), "a particle bank has 36 arrays");
#define VYR_PARTICLE_ATTRIBUTE_ARRAYS 33u // a bank's first arrays: the particle's own state; the rest are worked out from it

// The 9 arrays of a spawn-location list; row i belongs to row i of the source's bank.
struct vyr_spawn_location_soa_s {
    float* position_x;            // world position
    float* position_y;
    float* position_z;
    float* previous_position_x;   // world position of the previous tick
    float* previous_position_y;
    float* previous_position_z;
    float* age_fraction;          // capped at 1
    float* timer;                 // ms since the source particle spawned
    float* amount;                // its amount of the current tick
};
static_assert(sizeof(vyr_spawn_location_soa_s) == 9 * sizeof(void*), "a spawn-location list has 9 arrays");

// {location id, step} of one user spawn location of a ribbon emitter.
struct vyr_location_angle_step_s {
    uint32_t location_id;
    uint32_t step;
};

#define VYR_RIBBON_MOTION_HISTORY 20u      // motion samples a lagging ribbon emitter keeps
#define VYR_RIBBON_LAG_SAMPLES 16u         // lag samples of its GPU row
#define VYR_RIBBON_LAG_CLOCK_WRAP 1000000.0f // ms: the lag clock restarts past this

// Bits of a ribbon emitter state's state_flags.
#define VYR_RIBBON_STATE_SOFT_EXPIRED 0x8u
#define VYR_RIBBON_STATE_RETIRED 0x10u
#define VYR_RIBBON_STATE_TELEPORT 0x80u        // also while it waits for its delay
#define VYR_RIBBON_STATE_DONE_SPAWNING 0x20000u
#define VYR_RIBBON_STATE_ATTACHED_TO_CAMERA 0x100000u
#define VYR_RIBBON_STATE_SOLVE_CAMERA_FACING 0x4000000u

// One place of a ribbon emitter's motion history.
struct vyr_motion_sample_s {
    float time;                           // lag clock, ms
    vyr_vec3_t position;                  // world position
    float rotation[4];                    // world rotation w, x, y, z
};

// One live ribbon emitter of a stage: the fields set when its effect is built; the ribbon update
// keeps the rest of its run-time record here too.
struct vyr_ribbon_emitter_state_s {
    double age;                           // ms
    double age_seconds;
    double spawn_accumulator;             // progress towards the next ribbon
    double amount;                        // ribbons per second, or per shot
    double spawn_interval;
    vyr_vec3_t handle;
    uint32_t ribbon_flags;                // the descriptor's VYR_RIBBON_*
    vyr_vec3_t local_position;
    vyr_vec3_t world_position;
    vyr_vec3_t captured_position;         // world position of the previous tick
    vyr_quaternion_t rotation;            // world rotation
    vyr_vec3_t local_rotation;            // Euler angles
    vyr_vec3_t bounds_min;
    vyr_vec3_t bounds_max;
    vyr_common_state_properties_s common; // frame rate and GPU row in its reused places
    uint32_t index_in_effect;             // among the emitters built for its effect
    uint32_t effect_slot;
    uint32_t state_flags;
    uint32_t segment_count;               // "ribbon_segment_count"
    uint32_t ribbon_count;                // live ribbons
    float run_phase;                      // carried over user spawn runs
    uint32_t angle_step;                  // saved path-rotation step
    float single_elapsed;                 // single-decay timer, ms
    vyr_effect_descriptor_s* descriptor;
    vyr_library_s* library;
    vyr_vector_t<uint32_t> ribbon_lists[2]; // ribbon slots in its bucket, one list per active-list buffer
    vyr_vector_t<vyr_location_angle_step_s> location_angle_steps; // the third array it owns
    uint64_t bucket_key;                  // (caller key << 32) | segment count
    uint32_t path_segment_start;          // first segment of its path's run; VYR_NONE when none
    uint32_t morph_segment_start;         // the same for the morph path
    uint32_t path_segment_count;          // samples per segment x segment count
    uint32_t samples_per_segment;         // 1, 2, 4 or 8
    vyr_vec3_t emitter_size;              // emitter-size graphs x the effect's multipliers; zero for point emitters
    float lag_clock;                      // ms, restarts at 0 past VYR_RIBBON_LAG_CLOCK_WRAP
    float lag_window;                     // ms; 0 without "ribbon_lag"
    uint32_t history_head;                // newest motion sample
    uint32_t history_count;               // at most VYR_RIBBON_MOTION_HISTORY
    vyr_motion_sample_s history[VYR_RIBBON_MOTION_HISTORY];
    float lag_x[VYR_RIBBON_LAG_SAMPLES];  // the emitter's places over the lag window, newest first
    float lag_y[VYR_RIBBON_LAG_SAMPLES];
    float lag_z[VYR_RIBBON_LAG_SAMPLES];
    int16_t lag_rotations[VYR_RIBBON_LAG_SAMPLES][4]; // x, y, z, w times 32767
};

// Bits of a GPU group's flags.
#define VYR_GPU_GROUP_IN_FRAME 0x1u          // got an emitter row in the last taken frame
#define VYR_GPU_GROUP_RECORD 0x2u            // record this group this tick (set by the spawn step)
#define VYR_GPU_GROUP_HAND_OVER 0x4u         // the emitter's bank holds CPU-spawned particles to hand over
#define VYR_GPU_GROUP_MIN_TRACKING 64u       // tracking ring capacity of a new group

struct vyr_spawn_work_entry_s;

// A GPU-simulated emitter of a stage: a range of the stage's GPU particle buffer used as a ring of
// slots, the batches of particles living in it (tracking ring, oldest first) and the tick records
// made since the last taken frame.
struct vyr_gpu_particle_group_s {
    uint32_t emitter;                     // particle-emitter state row; VYR_NONE = unused record
    uint32_t emitter_properties;          // library slot of its particle-emitter properties
    uint32_t range_start;                 // first slot of its range
    uint32_t range_capacity;              // slots, a multiple of 64; 0 when no range could be had
    uint32_t head;                        // oldest live slot, relative to range_start
    uint32_t tail;                        // slot after the newest particle
    uint32_t alive;
    uint32_t layer;                       // depth layer 0-3
    void* range_block;                    // the range allocator's block (its extension), null without a range
    double clock;                         // ms
    uint32_t retired;                     // particles retired (running)
    uint32_t added;                       // particles added (running)
    uint32_t first_record_retired;        // retired when the first tick record after the last frame was made
    uint32_t frame_retired;               // retired and added when the group last got an emitter row
    uint32_t frame_added;
    uint32_t frame_instance_offset;       // instance_offset then
    uint32_t instance_offset;             // first sprite instance of its particles, set by the tick
    uint32_t packed_first;                // first row of its packed CPU particles
    uint32_t packed_count;                // 0 when the tick had a spawn entry
    uint32_t expired_at_spawn;            // particles of this tick's spawn spawned already expired (path emission)
    vyr_spawn_work_entry_s* spawn_entry;  // the tick's spawn entry when the GPU generates the particles itself
    uint32_t flags;                       // VYR_GPU_GROUP_*
    uint32_t tracking_capacity;           // ring capacity, the entries the array holds
    vyr_gpu_tracking_entry_s* tracking;
    vyr_vector_t<vyr_gpu_tick_record_s> spawn_records; // tick records for the next frame
    uint32_t tracking_start;
    uint32_t tracking_count;
};

// A range a GPU group moved out of: given back to the range allocator once the host has copied
// its particles out (the frame reporting the move has been taken and released).
struct vyr_gpu_old_range_s {
    void* block;                          // the range allocator's block (its extension)
    uint32_t frame;                       // the taken frame that reported the move; 0 until taken
    uint32_t emitter;                     // particle-emitter state row of the group that moved
    uint32_t start;                       // the range's first slot and size, as the move reported them
    uint32_t capacity;
};

// Bits of a user spawn-location set's flags.
#define VYR_LOCATION_SET_ROTATED 0x1u         // some live location has a rotation other than the identity
#define VYR_LOCATION_SET_PARTICLE_SCALED 0x2u // some live location has custom particle multipliers
#define VYR_LOCATION_SET_RESTART 0x4u         // restart every location at the next apply
#define VYR_LOCATION_SET_EMITTER_SIZED 0x8u   // some live location has custom emitter-size multipliers

// Bits of a user spawn location's flags.
#define VYR_LOCATION_IN_USE 0x1u
#define VYR_LOCATION_SINGLE_TICK 0x2u
#define VYR_LOCATION_PAUSED 0x4u              // no spawning, age not advanced
#define VYR_LOCATION_PARTICLE_SCALED 0x8u
#define VYR_LOCATION_COUNTDOWN 0x10u
#define VYR_LOCATION_EXPIRING 0x20u
#define VYR_LOCATION_EMITTER_SIZED 0x40u      // width, height or depth multiplier not 1
#define VYR_LOCATION_NEW 0x80u                // the spawn step does not age it in its first tick

#define VYR_PACKED_IDENTITY_ROTATION 0x7FFF000000000000ull // packed quaternion: x, y, z, w in 16 bits each, w on top

// The live record of one user spawn location.
struct vyr_user_spawn_location_s {
    vyr_vec3_t position;                  // world space, or local for relative emitters
    vyr_vec3_t previous_position;         // at the previous apply
    uint32_t flags;                       // VYR_LOCATION_*
    uint32_t generation;                  // of its index when it was made
    uint64_t rotation;                    // packed quaternion; VYR_PACKED_IDENTITY_ROTATION for none
    double age;                           // ms since it was made, advanced by the spawn step
    double previous_age;                  // age before the last advance; -1 when new
};

// The applied settings of one user spawn location.
struct vyr_user_spawn_location_settings_s {
    float particle_width, particle_height, velocity, life, spin, intensity, splatter, weight; // multipliers, 1 by default
    float noise_offset;                   // added, 0 by default
    float width, height, depth;           // emitter-size multipliers, 1 by default
    float life_factor;                    // the highest life multiplier applied so far, at least 1
    float countdown;                      // ms left before the location is freed
    uint32_t user_data;
};
static_assert(sizeof(vyr_user_spawn_location_settings_s) == 60, "location settings are 15 words");

// Bits of a spawn-location request's flags: the host's side of one location index.
#define VYR_LOCATION_REQUEST_NEW 0x1u              // waiting in `pending` to become a location
#define VYR_LOCATION_REQUEST_SINGLE_TICK 0x2u
#define VYR_LOCATION_REQUEST_NO_LIFETIME 0x4u      // lives until removed, whatever the effect's lifetime
#define VYR_LOCATION_REQUEST_TELEPORT 0x8u         // the next apply moves the previous position too
#define VYR_LOCATION_REQUEST_SETTINGS 0x10u        // the next apply copies the request settings
#define VYR_LOCATION_REQUEST_PAUSED 0x20u
#define VYR_LOCATION_REQUEST_SOFT_EXPIRE 0x40u

#define VYR_LOCATION_INDEX_BITS 20u
#define VYR_LOCATION_INDEX_MASK 0xFFFFFu
#define VYR_LOCATION_GENERATION_MASK 0xFFFu        // generations wrap at 12 bits, the width a handle and a particle id keep
#define VYR_MAX_SPAWN_LOCATION_INDEXES 0x100000u   // indexes one set can hand out

// The host's side of one location index.
struct vyr_user_spawn_location_request_s {
    vyr_vec3_t position;
    uint32_t generation;                  // moves on each time the index is removed or cleared
    uint32_t flags;                       // VYR_LOCATION_REQUEST_*
};

// The host's settings of one location index.
struct vyr_user_spawn_location_request_settings_s {
    uint64_t rotation;                    // packed quaternion, VYR_PACKED_IDENTITY_ROTATION by default
    float particle_width, particle_height, velocity, life, spin, intensity, splatter, weight; // 1 by default
    float noise_offset;                   // 0 by default
    float width, height, depth;           // 1 by default
    float expire_time;                    // ms of a soft expire; 0 or less: the effect's expire time x the life factor
    uint32_t user_data;
};

// An effect's set of user spawn locations. The host's calls write `requests`, `request_settings`,
// `pending` and `free_indexes`; once per update, before the ticks, the apply step turns them into
// `locations`, `settings` and `active`, which the ticks read.
struct vyr_user_spawn_locations_s {
    vyr_vector_t<vyr_user_spawn_location_s> locations;          // by location index
    vyr_vector_t<vyr_user_spawn_location_settings_s> settings;  // applied settings, by location index
    vyr_vector_t<uint32_t> active;        // indexes of the live locations, in the order the spawn code visits them
    vyr_vector_t<vyr_user_spawn_location_request_s> requests;   // one per index ever handed out
    vyr_vector_t<vyr_user_spawn_location_request_settings_s> request_settings; // by index
    vyr_vector_t<uint32_t> pending;       // indexes added since the last apply
    vyr_vector_t<uint32_t> free_indexes;  // a stack: the last index pushed is taken first
    uint32_t effect_slot;                 // the owning effect's slot
    float default_lifetime;               // ms: the effect's lifetime when the set was made; 0 or less: until removed
    uint32_t flags;                       // VYR_LOCATION_SET_*
    uint32_t gpu_offset;                  // first row of its locations in the stage's GPU location array
    uint32_t gpu_stamp;                   // stage frame counter of its last GPU packing
};

// What the control job leaves beside each captured instance while a recording captures.
struct vyr_capture_uid_s {
    uint32_t uid;             // particle uid
    uint32_t frames_alive;    // trunc((age ms + 0.1) / frame length ms)
    uint32_t properties_slot; // the emitter's particle-emitter properties slot
};
static_assert(sizeof(vyr_capture_uid_s) == VYR_CAPTURE_UID_SIZE, "capture uid records are 12 bytes");

struct vyr_warmup_entry_s {
    uint32_t effect_slot;
    float target_ms;
};

// Per-tick job records. The tick's modules fill in their fields.
struct vyr_stage_s;
struct vyr_particle_soa_s;
struct vyr_particle_emitter_properties_s;
struct vyr_shared_emitter_properties_s;
template <typename T>
struct vyr_bucket_array_t;

// One depth layer's insertion-sort job of one tick (an effect with guaranteed draw order).
struct vyr_sort_work_entry_s {
    vyr_bucket_array_t<vyr_particle_soa_s>* banks;     // the stage's particle_arrays, by bank index
    vyr_vector_t<vyr_depth_entry_s>* list;             // the layer's current ordering list of one effect
};

// One particle emitter's spawn job of one tick: filled by the effect's spawn step, consumed by the
// spawn pipeline on a worker.
struct vyr_spawn_work_entry_s {
    vyr_random_s random;                               // copy of the stage's ribbon generator when made; re-seeded per stage
    vyr_stage_s* stage;
    vyr_particle_emitter_properties_s* emitter_properties;
    vyr_shared_emitter_properties_s* shared_properties;
    float* global_values;                              // the parent effect's ten global values
    uint32_t emitter_index;                            // row of the emitter's state
    uint32_t effect_slot;
    uint32_t emission_type;                            // 0 Point .. 10 User
    uint32_t effect_flags;                             // the effect's flags; 0x2 and 0x8 removed for a GPU group
    vyr_particle_soa_s* particles;                     // the emitter's bank
    vyr_user_spawn_locations_s* spawn_locations;       // null unless the effect spawns at user locations (not for types 7, 8)
    uint32_t first_run;                                // first of its runs in the stage's user_spawn_runs
    uint32_t current_run;                              // run cursor of the anchor, relative to first_run
    uint32_t run_end;                                  // particles up to the end of the current run
    vyr_quaternion_t rotation;                         // the emitter's world rotation at spawn (per location: location x emitter)
    float size_multipliers[3];                         // width, height, depth of the current location; 1 otherwise
    uint32_t run_count;                                // runs that received particles
    uint32_t source_count;                             // single-shot Other Emitter: source locations releasing this tick
    vyr_vector_t<vyr_depth_entry_s>* depth_list;       // the effect's current ordering list of the layer, null when unordered
    double spawn_interval;                             // ticks between two particles
    double spawn_phase;                                // sub-tick time of the first new particle, in ticks
    uint32_t depth_list_start;                         // entries of the depth list before this spawn
    uint32_t amount;                                   // upper bound of new particles after the instance-space clamp
    uint32_t spawn_count;                              // particles to spawn this tick
    uint32_t bank_start;                               // first new row, from the bank's ring start
    uint32_t next_list;                                // active-effect list being built this tick
    float overall_scale;
    float emitter_age;                                 // ms: lookup time of every spawn stage
    uint32_t uid_counter;                              // emitter index x 0x9E3779B9 + spawn_counter, wrapping
    uint32_t sequence_start;                           // the emitter's spawn_counter before this spawn
    uint32_t gpu_capacity;                             // free slots of its GPU group; VYR_NONE without one
    uint32_t grid_start;                               // grid point of the first new particle (GPU grids at user locations)
};
struct vyr_ribbon_bucket_s;
// One ribbon bucket's emitter update of one tick; zeroed, then given the generator, the stage and the
// bucket. The rest is scratch of the emitter being updated.
struct vyr_ribbon_work_entry_s {
    vyr_random_s random;                               // copy of the stage's ribbon generator
    vyr_stage_s* stage;
    vyr_ribbon_bucket_s* bucket;
    vyr_shared_emitter_properties_s* shared_properties;
    uint32_t effect_slot;
    uint32_t effect_flags;                             // copy of the effect's flag word
    float* global_values;                              // the effect's global values of this tick
    vyr_graph_list_s* graph_list;                      // the emitter's ribbon graphs
    uint32_t spawned;                                  // ribbons started
    uint32_t spawn_count;                              // ribbons to start
    double accumulator;                                // as used this tick
    double interval;
    float overall_scale;
    vyr_user_spawn_locations_s* spawn_locations;       // null when the effect has none
    uint32_t current_run;
    uint32_t run_count;
};
// One block of a particle emitter's bank for the control job of one tick. Offsets count rows from
// the bank's ring start rounded down to a multiple of 4, so particle k of the emitter sits at offset
// k + ring_misalignment of the emitter's first entry. The tick fills the fields up to
// ring_misalignment, instance_offset, emitter_index, stage, the property pointers, instance_target
// and the three global values (particle_control.h cuts the blocks); the job fills the rest.
// ---- The forces a control block resolves from its emitter's force slots ----------------------------

// Bits of a resolved force record.
#define VYR_RESOLVED_FORCE_BEZIER 0x1u      // sample the profile as a cubic Bezier
#define VYR_RESOLVED_FORCE_FALLOFF 0x2u     // noise: falloff radius on
#define VYR_RESOLVED_FORCE_FLUCTUATION 0x4u // vortex fluctuation on
#define VYR_RESOLVED_FORCE_CLOCKED 0x8u     // acts on a lane once its location's clock passes delay

// One resolved force of a block; every __m128 holds one value in four lanes.
struct alignas(16) vyr_force_resolved_s {
    __m128 axis[3];   // vortex axis; a location-timed wind's acceleration
    __m128 origin[3];
    __m128 strength;
    __m128 inverse_radius;
    __m128 param_a;   // vortex radial ratio; shockwave front; noise algorithm (first word)
    __m128 param_b;   // vortex axial ratio; shockwave front speed
    union {
        __m128 front_limit; // shockwave
        struct {
            float basis_u[3];
            float basis_v[3];
            uint32_t lobe_count;
            float lobe_cos[3];
            float lobe_sin[3];
        } lobes; // vortex
    };
    float lobe_speed[3];     // per-location fluctuation, revolutions per ms
    float lobe_phase[3];     // turns at location age 0
    float lobe_amplitude[3];
    const vyr_graph_s* profile;
    uint32_t flags; // VYR_RESOLVED_FORCE_*
    float delay;    // ms
};

struct vyr_fluctuation_cache_s;

// The forces block of a control work entry.
struct alignas(16) vyr_forces_block_s {
    vyr_force_resolved_s resolved[8]; // kind order 0 to 4
    uint32_t resolved_count;
    uint32_t kind_start[5];
    uint32_t kind_count[5];
    uint32_t kind_shared_end[5];       // records from here on act per spawn location
    vyr_user_spawn_locations_s* spawn_locations;
    vyr_vec3_t location_anchor;
    uint8_t no_location_frames;
    float emitter_delay;
    float loop_length;
    float inverse_loop_length;
};

struct vyr_buffer_t;
struct alignas(16) vyr_control_work_entry_s {
    float path_node_count;                             // job: the path's built node count; 0 without a path
    uint32_t block_start;                              // first offset of the entry, a multiple of 4
    uint32_t block_end;                                // block_start + min(particles or offsets left, block size)
    uint32_t block_end_aligned;                        // the walk's end, a multiple of 4
    uint32_t ring_misalignment;                        // first entry: lane of the ring start's particle; 0 for later entries
    uint32_t instance_offset;                          // the emitter's particles in its earlier entries
    uint32_t first_instance;                           // job: instance_offset + the emitter's instance_offset + layer_base
    uint32_t layer_base;                               // job: the effect's first instance in the layer + the layer's start
    uint32_t end_instance;                             // job: first_instance + the entry's particles
    uint32_t emitter_index;                            // row of the emitter's state
    vyr_stage_s* stage;
    vyr_graph_list_s* graph_list;                      // job: the emitter's 58 graphs
    uint32_t layer;                                    // job: depth layer 0-3
    vyr_particle_emitter_properties_s* properties;
    vyr_shared_emitter_properties_s* shared_properties;
    vyr_buffer_t* instance_target;                     // the current instance buffer, or the layer's capture buffer while capturing
    vyr_vector_t<vyr_depth_entry_s>* depth_list;       // job: the effect's current ordering list of the layer
    vyr_emitter_path_s* path;                          // job: null without a path
    bool life_based_on_path;                           // job: a path emitter sampling its graphs by path position
    float overall_scale;                               // job: the effect's overall scale
    float global_stretch;
    float global_intensity;
    float global_noise;
    vyr_forces_block_s forces;                         // job: the emitter's resolved forces for the block
    bool ages;                                         // the block ages its lanes after its control passes
    uint32_t age_front;                                // job: the block's leading lanes that may leave the front
};
// One ribbon bucket's control or ages job of one tick.
struct vyr_control_ribbon_work_entry_s {
    uint32_t emitter;                                  // the job's current emitter index
    vyr_stage_s* stage;
    vyr_ribbon_bucket_s* bucket;
    uint32_t live_ribbons;                             // 0 when queued; the ages job counts the ribbons it keeps
};
// One particle emitter's ageing job of one tick, over its whole bank.
struct vyr_age_work_entry_s {
    int32_t last_row;                                  // bank count - 1; -1 for an empty bank
    uint32_t emitter_index;                            // row of the particle emitter state
    uint32_t end_aligned;                              // lanes to age from the ring start rounded down to 4
    uint32_t ring_misalignment;                        // (ring start mod capacity) & 3
    vyr_particle_emitter_properties_s* particle_properties;
    vyr_shared_emitter_properties_s* shared_properties;
    vyr_stage_s* stage;
};
// The particles one user spawn location gives one emitter in one tick.
struct vyr_user_spawn_run_s {
    uint32_t location;                                 // index of the location in its set
    uint32_t count;                                    // particles it spawns for the emitter this tick
    float weight;                                      // its amount for the tick
    uint32_t sequence_start;                           // its own spawn counter for angle steps
    vyr_vec3_t offset;                                 // the emitter's place relative to the location
};

// The push-constant block of a ribbon bucket's compute dispatch: the first 108 bytes of the bucket.
// Bytes 44 to 103 belong to the host.
struct vyr_ribbon_dispatch_block_s {
    float camera_position[3];             // the stage's camera position at the dispatch
    uint32_t zero;                        // 0
    uint32_t segment_count;               // segments per ribbon of the bucket
    uint32_t one;                         // 1 from creation
    uint32_t index_offset;                // indices of the dispatches before this one
    uint32_t vertex_offset;               // vertices of the dispatches before this one
    uint32_t ribbon_span;                 // highest live slot + 1 - lowest live slot
    uint32_t ribbon_offset;               // ribbons of the dispatches before this one
    uint32_t segment_rebase;              // the bucket's first segment in a batch minus its lowest segment start
    uint32_t host[15];                    // the host's binding indices and timings
    uint32_t emitter_row_base;            // ribbon emitter rows of a batch before this stage's
};
static_assert(sizeof(vyr_ribbon_dispatch_block_s) == 108, "the ribbon dispatch block is 108 bytes");
static_assert(offsetof(vyr_ribbon_dispatch_block_s, zero) == 12 && offsetof(vyr_ribbon_dispatch_block_s, segment_count) == 16 &&
                  offsetof(vyr_ribbon_dispatch_block_s, one) == 20 && offsetof(vyr_ribbon_dispatch_block_s, index_offset) == 24 &&
                  offsetof(vyr_ribbon_dispatch_block_s, vertex_offset) == 28 && offsetof(vyr_ribbon_dispatch_block_s, ribbon_span) == 32 &&
                  offsetof(vyr_ribbon_dispatch_block_s, ribbon_offset) == 36 && offsetof(vyr_ribbon_dispatch_block_s, segment_rebase) == 40 &&
                  offsetof(vyr_ribbon_dispatch_block_s, host) == 44 && offsetof(vyr_ribbon_dispatch_block_s, emitter_row_base) == 104,
              "the ribbon dispatch block layout the compute pass reads");

// The geometry counts of ribbons of n segments: {2n + 2, 4n, 12n, 0, 0, 0, 0, 0}. A bucket's copy
// is made for one segment; its ribbon index count is 12 x the bucket's segment count.
struct vyr_ribbon_buffer_info_s {
    uint32_t vertex_count;
    uint32_t triangle_count;
    uint32_t index_count;
    uint32_t unused_3;
    uint32_t ribbon_index_count;          // word 4
    uint32_t unused[3];
};
static_assert(sizeof(vyr_ribbon_buffer_info_s) == 32, "ribbon buffer infos are 32 bytes");
static_assert(offsetof(vyr_ribbon_buffer_info_s, index_count) == 8 && offsetof(vyr_ribbon_buffer_info_s, ribbon_index_count) == 16,
              "ribbon buffer info words");

#define VYR_RIBBON_BUCKET_TRAILING_WORD 2u // the word a bucket is made with after its path cache

// Ribbons sharing a caller key and a segment count, so one compute dispatch serves them all.
struct vyr_ribbon_bucket_s {
    vyr_ribbon_dispatch_block_s dispatch; // first: the bucket's address is the dispatch block's
    vyr_ribbon_buffer_info_s buffer_info;
    uint32_t live_ribbons;                // ribbons alive in the bucket
    uint32_t counters[4];                 // draw bounds, VYR_BUCKET_* (stage_tick.h): reset each tick, widened by the age job
    vyr_soa_buffer_s ribbon_buffer;       // one slot per ribbon, the VYR_RIBBON_ARRAY_* arrays, read through its array table
    vyr_vector_t<vyr_ribbon_segment_s> path_segments; // paths sampled into segments, run after run
    vyr_vector_t<uint32_t> free_ribbons;  // released slots, taken from the back
    vyr_vector_t<uint32_t> emitter_lists[2]; // ribbon-emitter state rows, one list per active-list buffer
    vyr_vector_t<uint32_t> updated_emitters; // ribbon-emitter state rows the emitter update updated this tick
    vyr_vector_t<vyr_user_spawn_run_s> user_spawn_runs; // scratch of the emitter update
    vyr_storage_map_t<uint32_t> path_cache; // path cache key -> first segment of the path's run
    uint32_t trailing_word;               // VYR_RIBBON_BUCKET_TRAILING_WORD
    uint32_t caller_key;                  // the high half of its key
    vyr_vector_t<uint32_t> started_ribbons;  // slots started by this tick's emitter update, given uids after it in bucket order
    vyr_vector_t<uint32_t> retired_emitters; // emitters retired by this tick's emitter update, given back after it in bucket order
};
static_assert(offsetof(vyr_ribbon_bucket_s, buffer_info) == 108, "the buffer info follows the dispatch block");

// The arrays of a bucket's ribbon buffer, in block order.
#define VYR_RIBBON_ARRAY_ROWS 0u          // vyr_ribbon_row_s
#define VYR_RIBBON_ARRAY_AGE 1u           // f32 ms
#define VYR_RIBBON_ARRAY_LIFE 2u          // f32 ms, at least 1
#define VYR_RIBBON_ARRAY_RANDOM 3u        // f32 drawn at spawn
#define VYR_RIBBON_ARRAY_IMAGE_FRAME 4u   // f32
#define VYR_RIBBON_ARRAY_SPARE 5u
#define VYR_RIBBON_ARRAY_PATH_PARAMETER 6u // f32
#define VYR_RIBBON_ARRAY_REPEAT_COUNT 7u  // u32
#define VYR_RIBBON_ARRAY_UID 8u           // u32 from the stage's ribbon uid counter
#define VYR_RIBBON_ARRAY_COUNT 9u
#define VYR_RIBBON_BUFFER_BLOCK 4u        // slots grow in fours
#define VYR_RIBBON_BUFFER_ALIGNMENT 16u
#define VYR_RIBBON_BUFFER_FIRST_CAPACITY 12u

// Places of the stage's four ribbon job counters: the tick zeroes the first; the others only grow
// until the stage is cleared, shared by the jobs of a tick through atomic adds.
#define VYR_RIBBON_COUNTER_TICK 0u        // zeroed by every tick
#define VYR_RIBBON_COUNTER_RIBBONS 1u     // ribbon slots taken, against max_ribbons
#define VYR_RIBBON_COUNTER_SEGMENTS 2u    // segments of those ribbons, against max_ribbon_segments
#define VYR_RIBBON_COUNTER_PATH_SEGMENTS 3u // path segments sampled, against max_ribbon_segments

// The 416-byte GPU row of one ribbon emitter.
struct alignas(16) vyr_ribbon_emitter_row_s {
    int16_t rotation[4];              // world rotation x, y, z, w times 32767
    uint32_t compute_node_start;      // first row of the descriptor's graph nodes in the GPU node buffer
    uint32_t shader_type;             // "ribbon_shader_type"
    float position[3];                // world position (relative emitters only)
    float age;                        // ms
    float previous_position[3];       // position of the previous tick (relative emitters only)
    uint32_t morph_segment_start;     // VYR_NONE when none
    float noise[4];                   // frequency, speed, phase range, lock rate
    float fixed_angle_normal[3];      // "ribbon_fixed_angle_normal_x", "_y", "_z"
    uint32_t segment_word;            // path segment count, noise octaves and algorithm in the top byte
    uint32_t image_index;
    float lag_time;                   // "ribbon_lag_time"
    float lag_window;                 // ms
    float lag_x[16];
    float lag_y[16];
    float lag_z[16];
    uint32_t unused;
    int16_t lag_rotations[16][4];     // x, y, z, w times 32767
};
static_assert(sizeof(vyr_ribbon_emitter_row_s) == 416, "ribbon emitter rows are 416 bytes");
static_assert(offsetof(vyr_ribbon_emitter_row_s, compute_node_start) == 8 && offsetof(vyr_ribbon_emitter_row_s, shader_type) == 12 &&
                  offsetof(vyr_ribbon_emitter_row_s, position) == 16 && offsetof(vyr_ribbon_emitter_row_s, age) == 28 &&
                  offsetof(vyr_ribbon_emitter_row_s, previous_position) == 32 && offsetof(vyr_ribbon_emitter_row_s, morph_segment_start) == 44 &&
                  offsetof(vyr_ribbon_emitter_row_s, noise) == 48 && offsetof(vyr_ribbon_emitter_row_s, fixed_angle_normal) == 64 &&
                  offsetof(vyr_ribbon_emitter_row_s, segment_word) == 76 && offsetof(vyr_ribbon_emitter_row_s, image_index) == 80 &&
                  offsetof(vyr_ribbon_emitter_row_s, lag_time) == 84 && offsetof(vyr_ribbon_emitter_row_s, lag_window) == 88 &&
                  offsetof(vyr_ribbon_emitter_row_s, lag_x) == 92 && offsetof(vyr_ribbon_emitter_row_s, lag_y) == 156 &&
                  offsetof(vyr_ribbon_emitter_row_s, lag_z) == 220 && offsetof(vyr_ribbon_emitter_row_s, unused) == 284 &&
                  offsetof(vyr_ribbon_emitter_row_s, lag_rotations) == 288,
              "the ribbon emitter row layout the compute pass reads");

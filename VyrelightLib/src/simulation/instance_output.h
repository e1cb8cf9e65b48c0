// Instance output: the control job turns the particles of its work entry into 48-byte sprite
// instances, four particles at a time, and writes each into its slot of the particle's depth layer
// (the stage's current instance buffer, or the layer's capture buffer while recording captures).
// The same pass keeps the depth values of ordered effects, the links between a particle's instances
// in consecutive outputs, the emitter's bounding box and a spawn source's spawn-location list. The
// instance row's binding layout is vyr_instance_s (vyr/instance.h).
#pragma once

#include <stddef.h>

#include "vyrelight.h"
#include "simulation/control_policies.h"

// The pass's graph samplers.
enum vyr_instance_sampler : uint32_t {
    vyr_sampler_stretch = 0,
    vyr_sampler_roll_spin = 1,
    vyr_sampler_pitch_spin = 2,
    vyr_sampler_yaw_spin = 3,
    vyr_sampler_width = 4,
    vyr_sampler_height = 5,
    vyr_sampler_intensity = 6,
    vyr_sampler_curved_alpha = 7,
    vyr_sampler_alpha_sharpness = 8,
    vyr_sampler_gradient_mapper = 9,
    vyr_sampler_count = 10,
};

// Switches of the pass.
#define VYR_PASS_RELATIVE 0x1u            // positions are emitter-local: rotate, scale, place at the emitter
#define VYR_PASS_RELATIVE_PATH 0x2u       // a relative path emitter: rotate, scale, place
#define VYR_PASS_ALIGN_RELATIVE 0x4u      // travel-direction alignment turns with the emitter
#define VYR_PASS_LOCATION_ROTATIONS 0x8u  // the locations carry rotations
#define VYR_PASS_SPAWN_SOURCE 0x10u       // keeps a spawn-location list
#define VYR_PASS_BILLBOARD_3D 0x20u
#define VYR_PASS_SPIN_2D 0x40u
#define VYR_PASS_SPIN_3D 0x80u
#define VYR_PASS_RELATIVE_ANGLE 0x100u
#define VYR_PASS_SIZE_ON_PATH 0x200u
#define VYR_PASS_LIFETIME_UNIFORM_SIZE 0x400u
#define VYR_PASS_BASE_UNIFORM_SIZE 0x800u
#define VYR_PASS_NOT_DRAWN 0x1000u
#define VYR_PASS_COLOR_ON_PATH 0x2000u
#define VYR_PASS_RANDOM_COLOR 0x4000u
#define VYR_PASS_REVERSE_ANIMATION 0x8000u
#define VYR_PASS_PLAY_ONCE 0x10000u
#define VYR_PASS_ORDERED 0x20000u
#define VYR_PASS_BOUNDS 0x40000u
#define VYR_PASS_KEEP_ROLL 0x80000u        // 2D rolls that do not spin: their quaternions are kept per particle

// Where particle positions are brought to world space from: the emitter's place and turn this tick,
// or (for a spawn source's previous positions) last tick's, with the locations' previous positions.
struct alignas(16) vyr_instance_frame_s {
    __m128 offset[3];             // the position offset
    __m128 emitter_position[3];
    vyr_quaternion_t rotation;    // the emitter's world rotation
    uint32_t previous_locations;  // 1: the locations' previous positions
};

struct vyr_spawn_location_soa_s;
struct vyr_user_spawn_locations_s;

// Everything the per-particle work of one job needs, set up once (vyr__setup_instance_pass).
struct alignas(16) vyr_instance_pass_s {
    vyr_stage_s* stage;
    vyr_particle_emitter_state_s* emitter;
    vyr_soa_buffer_s* bank;
    vyr_particle_soa_s* particles;
    vyr_control_work_entry_s* entry;
    vyr_instance_s* instances;            // the target's first instance
    uint32_t instance_capacity;           // rows the target holds
    vyr_instance_frame_s current;
    vyr_instance_frame_s previous;
    __m128 overall_scale;
    __m128 stretch_factor;
    float roll_angle;                     // the emitter's roll for relative angles
    __m128 zero_sine;                     // vyrWideSinCos of 0 (about 0.0037 and 1): the fixed terms of roll-only turns
    __m128 zero_cosine;
    vyr_wide_lookup_s lookups[vyr_sampler_count];  // the graphs by vyr_instance_sampler, their kinds chosen once
    vyr_user_spawn_locations_s* locations; // the user spawn-location set, null when none
    vyr_spawn_location_soa_s* source_list; // the spawn-location list's arrays, null unless a spawn source
    uint32_t switches;                    // VYR_PASS_*
    uint32_t stream_rows;                 // 1: rows go out with streaming stores (nothing reads them before the renderer)
    uint32_t vector_align_type;           // 0 none, 1 travel direction, 2 the emitter's up
    __m128 size_path_scale;               // 1 / (path nodes - 3) with size on path
    __m128 color_path_scale;              // the same with colour on path
    __m128 frame_advance;                 // image frames per tick
    __m128 end_frame;
    __m128 end_frame_plus_one;
    __m128 global_intensity;
    uint32_t gpu_slot_bits;               // the GPU particle-properties slot << 16
    uint32_t layer_base;
    uint32_t layer_bits;                  // layer << 28
    uint32_t captured_bits;               // bit 31 for wrap-single emitters
    uint32_t parity;                      // the stage's buffer parity
    uint32_t first_offset;                // the entry's first particle offset
    uint32_t end_offset;                  // one past its last
    uint32_t misalignment;                // the bank's ring start lane: particle k sits at offset k + misalignment
    uint32_t instance_end;                // the emitter's reserved instances
    uint32_t ordered_end;                 // depth indexes below this have a slot (ordered effects)
    vyr_vector_t<vyr_depth_entry_s>* depth_list;
    vyr_vec3_t camera_position;
    __m128 bounds_min[3];                 // this job's box of written positions
    __m128 bounds_max[3];
};

void vyr__setup_instance_pass(vyr_control_work_entry_s* entry, vyr_instance_pass_s* pass); // fills the pass for the entry
void vyr__write_instances(vyr_instance_pass_s* pass);          // the writer loop over the entry's blocks, then the bounding box
// True (the default): the writer of a common plain pass whose graph kinds are known before it
// starts (every graph constant, or every one but a straight gradient mapper) has them as constants;
// false: every pass tests its lookups' kinds as it goes. The rows are the same either way.
extern bool vyr__writer_known_kinds;
// The position update and the writer of a fresh emitter's entry in one loop: when the pass writes
// the default rows (vyr_summed_wind_steps moving the particles, as `variant` and the context set up
// by vyr__setup_position_update say), moves and writes every block and returns true; otherwise
// does nothing and returns false, and the two passes run one after the other. The same bytes.
// A block that ages with its control passes (vyr__begin_block_ageing) ages in the same loop, each
// group after its rows are written: then `*aged` is set and the block is not to be aged again.
bool vyr__move_and_write_instances(vyr_instance_pass_s* pass, uint32_t variant, vyr_position_policy_context& context, bool* aged);
extern bool vyr__move_with_writer; // true (the default); false: never in one loop
extern bool vyr__move_with_ageing; // true (the default); false: the block ages in its own pass after the loop
void vyr__store_spawn_source_positions(vyr_instance_pass_s* pass, bool previous); // world positions into the spawn-location list (previous: fields 4-6)
void vyr__advance_image_frames(vyr_instance_pass_s* pass);     // image_frame += frame advance over the entry's blocks

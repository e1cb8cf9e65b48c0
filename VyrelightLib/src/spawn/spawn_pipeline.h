// The spawn job and its pipeline. The per-effect spawn step leaves one spawn work entry per particle
// emitter and tick, with the new particles' bank rows already reserved; the spawn job fills those
// rows through a fixed sequence of stages, each one loop over the entry's new particles:
//   generated spawning (GPU emitters at user locations) | age and life | spawn-source timers |
//   user-run ages | placement by emission type | location emitter-size multipliers | velocity |
//   weight | micro-update (splatter, direction, impulse, ordering) | noise values | image frame |
//   size | spin and angles | user-location modifiers | the host's spawn callback.
// Every stage that draws random numbers re-seeds its own copy of the entry's generator with a salt
// of its own, so the stages never disturb each other's streams; the age stage draws from the entry's
// generator itself.
//
// The helpers below are shared by every spawn stage (emission shapes, the micro-update, and the
// path, ribbon and generated stages): the row of a new particle, the salted generator, the uid mix,
// emitter-graph sampling and the walk over the entry's user spawn runs.
#pragma once

#include "vyrelight.h"
#include "spawn/spawn_sequences.h"

// Places of the graphs the spawn stages sample in an emitter's property graph list.
enum vyr_emitter_graph_index : uint32_t {
    vyr_emitter_graph_emission_pitch = 0,
    vyr_emitter_graph_emission_yaw = 1,
    vyr_emitter_graph_emission_range = 2,
    vyr_emitter_graph_splatter = 3,
    vyr_emitter_graph_emitter_width = 4,
    vyr_emitter_graph_emitter_height = 5,
    vyr_emitter_graph_emitter_depth = 6,
    vyr_emitter_graph_extrusion = 7,
    vyr_emitter_graph_arc_size = 8,
    vyr_emitter_graph_arc_offset = 9,
    vyr_emitter_graph_base_life = 10,
    vyr_emitter_graph_base_width = 13,
    vyr_emitter_graph_base_height = 14,
    vyr_emitter_graph_base_weight = 15,
    vyr_emitter_graph_base_pitch_spin = 16,
    vyr_emitter_graph_base_yaw_spin = 17,
    vyr_emitter_graph_base_roll_spin = 18,
    vyr_emitter_graph_variation_life = 19,
    vyr_emitter_graph_variation_width = 22,
    vyr_emitter_graph_variation_height = 23,
    vyr_emitter_graph_variation_weight = 24,
    vyr_emitter_graph_variation_path_trajectory_scale = 25,
    vyr_emitter_graph_variation_pitch_spin = 26,
    vyr_emitter_graph_variation_yaw_spin = 27,
    vyr_emitter_graph_variation_roll_spin = 28,
    vyr_emitter_graph_variation_noise_resolution = 29,
    vyr_emitter_graph_factor_life = 54,
    vyr_emitter_graph_factor_size = 55,
    vyr_emitter_graph_factor_velocity = 56,
    vyr_emitter_graph_factor_intensity = 57,
};

#define VYR_RIBBON_GRAPH_OVERLENGTH_WIDTH 36u // "ribbon_overlength_width" in a ribbon emitter's graph list

// Emission types.
enum vyr_emission_type : uint32_t {
    vyr_emission_point = 0,
    vyr_emission_area = 1,
    vyr_emission_line = 2,
    vyr_emission_ellipse = 3,
    vyr_emission_cylinder = 4,
    vyr_emission_icosphere = 5,
    vyr_emission_path = 6,
    vyr_emission_other_emitter = 7,
    vyr_emission_spawn_on_ribbon = 8,
    vyr_emission_disc = 9,
    vyr_emission_user = 10,
};

// Salts of the spawn stages' generators.
enum vyr_spawn_salt : uint32_t {
    vyr_salt_image_frame = 3,
    vyr_salt_size = 5,
    vyr_salt_noise = 6,
    vyr_salt_spin = 8,
    vyr_salt_ribbon = 10,
    vyr_salt_line = 12,
    vyr_salt_area = 14,
    vyr_salt_ellipse = 16,
    vyr_salt_icosphere = 18,
    vyr_salt_cylinder = 19,
    vyr_salt_weight = 20,
    vyr_salt_disc = 21,
    vyr_salt_disc_shifts = 22,
    vyr_salt_micro_update = 24,
    vyr_salt_path = 26,
    vyr_salt_ellipse_shifts = 27,
};

#define VYR_PARTICLE_NO_PREVIOUS 0x100u // particle flag: no previous instance to link to
#define VYR_PARTICLE_DEAD 0x200u        // particle flag: dead, waiting to be removed

// ---- The job and the pipeline ------------------------------------------------------------------
void vyr__do_spawn_work(vyr_work_queue_s* queue, void* entry); // the spawn job of one vyr_spawn_work_entry_s
void vyr__run_spawn_pipeline(vyr_stage_s* stage, vyr_spawn_work_entry_s* entry, vyr_particle_emitter_state_s& emitter); // every stage in order
void vyr__spawn_particle_age(vyr_work_queue_s* queue, void* entry);      // flags, age, uid, life, intensity and gradient position
void vyr__spawn_particle_velocity(vyr_work_queue_s* queue, void* entry); // base velocity from the global velocity
void vyr__spawn_particle_size(vyr_work_queue_s* queue, void* entry);     // base width and height
void vyr__call_spawn_callback(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter); // the host's callback, chunk by chunk (User emitters)

// ---- Shared helpers of the spawn stages ----------------------------------------------------------
inline vyr_particle_emitter_state_s* vyr__spawn_emitter(const vyr_spawn_work_entry_s* entry); // the entry's emitter state
inline vyr_soa_buffer_s* vyr__spawn_bank(const vyr_spawn_work_entry_s* entry);                // the entry's particle bank
inline uint32_t vyr__spawn_row(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t j); // bank row of new particle j
inline vyr_random_s vyr__spawn_random(const vyr_random_s& seeds, uint32_t emitter_index, uint32_t salt); // seeds (s0 x m, s1 + m), m = index + salt
inline uint32_t vyr__uid_mix(uint32_t h);       // the 32-bit finaliser behind uids and per-particle randomness
inline float vyr__uid_signed_unit(uint32_t h);  // mix(h) as a signed 32-bit value x 2^-32: [-0.5, 0.5)
inline uint32_t vyr__float_bits(float value);   // the bits of a float (2D roll angles live in the u32 rotations array)
inline float vyr__bits_float(uint32_t bits);
const vyr_graph_s* vyr__get_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index); // null when the emitter has no such graph
float vyr__sample_emitter_graph(const vyr_particle_emitter_state_s& emitter, uint32_t index, float age_ms); // at the emitter's age_seconds; 0 without the graph
// The emission pitch, yaw and half range that tilt a Path Gradient direction away from its path's
// tangent, sampled at the entry's emitter age; `on` is false (and the angles 0) for any other direction.
struct vyr_path_gradient_s {
    bool on;
    float pitch, yaw, half_range;
};
vyr_path_gradient_s vyr__spawn_path_gradient(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter);
uint32_t vyr__spawn_grid_count(float count); // a grid count setting as a whole number from 1 to 2^20 (NaN and values below 1 give 1)

// Walks the entry's new particles over its user spawn runs: run r takes its `count` particles, in order.
struct vyr_spawn_run_cursor_s {
    const vyr_user_spawn_run_s* runs; // null without runs
    uint32_t run_count;
    uint32_t run;                     // run of the current particle; run_count past the last
    uint32_t index;                   // the current particle's place within its run
};
void vyr__begin_spawn_runs(vyr_spawn_run_cursor_s* cursor, const vyr_spawn_work_entry_s* entry); // at particle 0
void vyr__next_spawn_run_particle(vyr_spawn_run_cursor_s* cursor);                               // on to the next particle
inline const vyr_user_spawn_run_s* vyr__spawn_run(const vyr_spawn_run_cursor_s* cursor) { // the current particle's run; null when none
    return cursor->run < cursor->run_count ? &cursor->runs[cursor->run] : nullptr;
}
const vyr_user_spawn_location_s* vyr__spawn_run_location(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run); // null when out of range
const vyr_user_spawn_location_settings_s* vyr__spawn_run_settings(const vyr_spawn_work_entry_s* entry, const vyr_user_spawn_run_s* run); // null when out of range

// ---- Stages of the emission paths kept in modules of their own ------------------------------------
// Generated spawning lives in spawn_generated.cpp, spawning on ribbons in ribbon_spawning.cpp.
void vyr__spawn_particle_generated(vyr_spawn_work_entry_s* entry);            // GPU emitters at user locations: the CPU road of generated spawning
void vyr__spawn_particle_other_ribbon_emitter(vyr_spawn_work_entry_s* entry); // Spawn on Ribbon: particles on the linked ribbons
float vyr__ribbon_source_progress(vyr_stage_s* stage, const vyr_particle_emitter_state_s& emitter, uint32_t segment); // life fraction (0-1) of the ribbon at entry `segment` (taken round the list) of the linked ribbon emitter's current list

// ---------------------------------------------------------------------------------------------------
// Inline definitions
// ---------------------------------------------------------------------------------------------------

inline vyr_particle_emitter_state_s* vyr__spawn_emitter(const vyr_spawn_work_entry_s* entry) {
    return &entry->stage->particle_emitter_states.data[entry->emitter_index];
}

inline vyr_soa_buffer_s* vyr__spawn_bank(const vyr_spawn_work_entry_s* entry) {
    return &entry->stage->particle_banks.data[vyr__spawn_emitter(entry)->particle_bank];
}

inline uint32_t vyr__spawn_row(const vyr_soa_buffer_s* bank, const vyr_spawn_work_entry_s* entry, uint32_t j) {
    return (uint32_t)(((uint64_t)bank->start_index + entry->bank_start + j) % bank->capacity);
}

inline vyr_random_s vyr__spawn_random(const vyr_random_s& seeds, uint32_t emitter_index, uint32_t salt) {
    const uint64_t m = (uint64_t)emitter_index + salt;
    vyr_random_s random;
    random.seeds[0] = seeds.seeds[0] * m;
    random.seeds[1] = seeds.seeds[1] + m;
    return random;
}

inline uint32_t vyr__uid_mix(uint32_t h) {
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline float vyr__uid_signed_unit(uint32_t h) {
    return (float)(int32_t)vyr__uid_mix(h) * 0x1p-32f;
}

inline uint32_t vyr__float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float vyr__bits_float(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

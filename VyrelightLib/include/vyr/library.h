// The effect library: the in-memory model of one library file. A tree of descriptors (descriptor.h)
// plus every record they own. Each kind of record lives in one library-wide slot array and descriptors
// name their records by 32-bit slot index (VYR_NONE: none). Arrays whose records come and go with
// descriptors keep a free list; a released slot is handed out again (last released first) before the
// array grows. Indexes stay valid for the life of the library; record addresses only until the next
// take in that array.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/bucket_array.h"
#include "vyr/color_ramp.h"
#include "vyr/effect_template.h"
#include "vyr/force.h"
#include "vyr/graph.h"
#include "vyr/load_report.h"
#include "vyr/path.h"
#include "vyr/shapes.h"
#include "vyr/sprite_data.h"
#include "vyr/stream.h"

struct vyr_effect_descriptor_s;
struct vyr_common_state_properties_s;

// Angle-setting bits of a particle emitter.
#define VYR_ANGLE_ALIGN_ROLL 0x1u
#define VYR_ANGLE_RANDOM_ROLL 0x2u
#define VYR_ANGLE_SPECIFY_ROLL 0x4u
#define VYR_ANGLE_ALIGN_WITH_EMISSION 0x8u
#define VYR_ANGLE_RANDOM_PITCH 0x10u
#define VYR_ANGLE_RANDOM_YAW 0x20u
#define VYR_ANGLE_SPECIFY_PITCH 0x40u
#define VYR_ANGLE_SPECIFY_YAW 0x80u

// Emission directions: which way a new particle leaves its emitter (emission_direction).
enum vyr_emission_direction : uint32_t {
    vyr_direction_inwards = 0,
    vyr_direction_outwards = 1,
    vyr_direction_both_ways = 2,
    vyr_direction_specified = 3,
    vyr_direction_surface = 4,
    vyr_direction_path_gradient = 5,
};

// An emitter's particle settings.
struct vyr_particle_emitter_properties_s {
    uint32_t vector_align_type;   // 0-3
    uint32_t angle_setting;       // VYR_ANGLE_*
    uint32_t emission_direction;  // vyr_emission_direction
    uint32_t noise_algorithm;
    uint32_t end_behaviour;       // at the end of a line or path: 0 loop, 1 kill, 2 let free
    float drag_half_life;
    float drag_variation;
    float noise_speed_bias;
    float spawn_impulse;
    float spawn_impulse_variation;
    float spawn_distance_spacing;  // never below 0
    float spawn_distance_max_rate; // never below 0
    vyr_angle_steps_s emission_steps; // flags: 1 restart, 2 layout 1, 4 layout 2
    vyr_angle_steps_s roll_steps;     // flags: 1 restart
    vyr_force_s forces[VYR_MAX_FORCES];
    uint32_t force_count;          // 0-8
    // Spawning extras the lifetime estimates read; no text key carries them.
    uint32_t extra_rate_switch;
    float extra_amount;
};
static_assert(offsetof(vyr_particle_emitter_properties_s, extra_rate_switch) == 788,
              "the stored particle-emitter settings are the first 788 bytes");

// Emission types: the shape an emitter spawns its particles on or from (shared settings'
// emission_type). Types 7 and 8 spawn from a sibling named by paired_emitter_hash.
enum vyr_emission_type : uint32_t {
    vyr_emission_point = 0,
    vyr_emission_area = 1,          // a box
    vyr_emission_line = 2,
    vyr_emission_ellipse = 3,       // an ellipsoid
    vyr_emission_cylinder = 4,
    vyr_emission_icosphere = 5,
    vyr_emission_path = 6,          // the emitter's path
    vyr_emission_other_emitter = 7, // at the particles of a sibling emitter
    vyr_emission_spawn_on_ribbon = 8, // along the ribbons of a sibling ribbon emitter
    vyr_emission_disc = 9,
    vyr_emission_user = 10,         // at the host's user spawn locations
};

// True for the emission types that spawn from another emitter (Other Emitter, Spawn on Ribbon).
inline bool vyr__emits_from_another_emitter(uint32_t emission_type) {
    return emission_type == vyr_emission_other_emitter || emission_type == vyr_emission_spawn_on_ribbon;
}

// Settings that emitters and ribbon emitters share.
struct vyr_shared_emitter_properties_s {
    float image_frame_rate;
    float image_start_frame;
    uint32_t emission_type;       // vyr_emission_type
    float grid_rows, grid_columns, grid_depth;
    uint32_t repeat_count;        // single-shot repeats; no text key
    float repeat_interval;        // milliseconds between repeats; no text key
    uint64_t image_hash;          // shape key
    uint32_t spawn_amount;
    uint32_t spawn_amount_variation;
    uint32_t single_shot_limit;
    uint32_t single_decay_amount;
    float single_decay_time;      // never below 0
    float single_decay_shape;     // never below 0
    uint64_t paired_emitter_hash; // emission types 7/8: path hash of the source sibling; 0 none
    uint32_t layer;               // 0-3
    float base_noise_step_x, base_noise_step_y, base_noise_step_z;
    float noise_offset_variation; // never below 0
    float scale_value;            // lifetime scale of single shots; no text key
};
static_assert(sizeof(vyr_shared_emitter_properties_s) == 96, "shared emitter settings are 96 bytes");

// A ribbon emitter's own settings.
struct vyr_ribbon_emitter_properties_s {
    uint32_t ribbon_segment_count;
    uint64_t bucket_id;           // the segment count, copied by vyr__update_ribbon_bucket_id
    float ribbon_fixed_angle_normal_x, ribbon_fixed_angle_normal_y, ribbon_fixed_angle_normal_z;
    uint32_t ribbon_shader_type;
    float ribbon_noise_frequency;
    float ribbon_noise_speed;
    float ribbon_noise_phase_range;
    float ribbon_noise_lock_rate;
    uint32_t ribbon_noise_algorithm;
    uint32_t ribbon_noise_octaves;
    float ribbon_lag_time;
};
static_assert(sizeof(vyr_ribbon_emitter_properties_s) == 64, "ribbon settings are 64 bytes");
static_assert(offsetof(vyr_ribbon_emitter_properties_s, bucket_id) == 8, "the bucket id is read as the third u32");

// A particle emitter's row for GPU simulation and drawing (eight 32-bit words, uploaded unchanged).
struct vyr_gpu_particle_properties_s {
    float image_handle_x;
    float image_handle_y;
    uint32_t color_ramp_location; // bitmap index * 256 + row
    uint32_t flags;               // bits 0-1: billboard option
    uint32_t image_index;         // first GPU row of the linked shape
    uint32_t reserved[3];
};
static_assert(sizeof(vyr_gpu_particle_properties_s) == 32, "GPU particle rows are 32 bytes");

struct vyr_camera_settings_s {
    float position_x, position_y, position_z;
    float pitch;        // radians
    float yaw;          // radians
    float fov;          // radians
    float floor_height;
    float isometric_scale;
    uint8_t isometric;
    uint8_t hide_floor;
};
static_assert(sizeof(vyr_camera_settings_s) == 36, "camera settings are 36 bytes");

// An effect's sprite-sheet export settings.
// Bits of vyr_sprite_sheet_settings_s::animation_flags.
#define VYR_SPRITE_SHEET_NEEDS_RECORDING 0x4u // the recorded sprite data is out of date

struct vyr_sprite_sheet_settings_s {
    float frame_width;
    float frame_height;
    float zoom;
    uint32_t frames;
    uint32_t export_frame_count;
    float current_time;           // playback time in milliseconds; not stored
    uint32_t current_frame;
    uint32_t frame_offset;
    uint32_t extra_frames_count;
    uint32_t seed;
    uint32_t animation_flags;     // 1 loop, 2 seamless, 4 needs recording, 8 transparency, 0x10 auto-set frames
    uint32_t animation_view_mode; // 1 perspective, 2 isometric, 4 2D
    uint32_t export_state;        // 0 idle, 1 requested, 2 exported; not stored
    uint32_t reserved[2];
    float playback_speed;
    float animation_offset_into_camera;
    uint32_t color_option;        // 0-3
    uint32_t export_option;
    vyr_camera_settings_s camera;
    float scale;
    float position_x, position_y, position_z;
};
static_assert(sizeof(vyr_sprite_sheet_settings_s) == 128, "sprite-sheet settings are 128 bytes");

// An effect's sprite-data recording settings.
struct vyr_sprite_data_settings_s {
    uint32_t frames;                 // "sprite_data_frames"
    uint32_t frames_after_compression;
    uint32_t reserved_a;             // 1
    uint32_t reserved_b;             // 0
    float animation_length_in_time;  // milliseconds, written by recording
    uint32_t frame_offset;           // "sprite_data_frame_offset"
    uint32_t extra_frames_count;     // "sprite_data_extra_frames_count"
    uint32_t seed;                   // "sprite_data_seed"
    uint32_t flags;                  // "sprite_data_flags": 1 loop, 4 needs recording, 8, 0x10 auto-set frames
    uint32_t reserved_c;             // 1
    uint32_t reserved_d[3];          // 0
    float playback_speed;            // "sprite_data_playback_speed"
    float recording_frame_rate;      // "sprite_data_recording_frame_rate"
};
static_assert(sizeof(vyr_sprite_data_settings_s) == 60, "sprite-data settings are 60 bytes");

// An effect's preview camera in the editor.
struct vyr_preview_camera_settings_s {
    vyr_camera_settings_s camera;
    uint32_t preview_camera_view_mode; // 1 for an effect's own settings, 0 detached
    float preview_effect_z_offset;
    float preview_camera_speed;
    uint8_t preview_attach_effect_to_camera;
};
static_assert(sizeof(vyr_preview_camera_settings_s) == 52, "preview camera settings are 52 bytes");

// The library statistics saved beside the library as "stats.struct" (72 bytes, little-endian).
struct vyr_library_stats_s {
    uint32_t root_count;
    uint32_t emitter_count;         // emitters with a parent
    uint32_t ribbon_emitter_count;  // ribbon emitters with a parent
    uint32_t zero;
    uint32_t shape_count;
    uint8_t reserved[52];
};
static_assert(sizeof(vyr_library_stats_s) == 72, "stats.struct is 72 bytes");

struct vyr_library_s {
    uint32_t tag;                    // 0x71F8
    uint32_t error_status;           // result flags of the last load
    uint32_t library_id;
    vyr_storage_map_t<vyr_effect_descriptor_s*> effect_paths; // XXH64 of a path -> descriptor
    vyr_vector_t<vyr_effect_descriptor_s*> effects;           // roots in display order
    vyr_storage_map_t<vyr_image_data_s> particle_shapes;
    vyr_storage_map_t<vyr_shape_file_s> shape_files;
    vyr_vector_t<vyr_particle_emitter_properties_s> particle_emitter_properties;
    vyr_vector_t<vyr_shared_emitter_properties_s> shared_properties;
    vyr_vector_t<vyr_ribbon_emitter_properties_s> ribbon_properties;
    vyr_vector_t<vyr_gpu_particle_properties_s> gpu_particle_properties;
    vyr_storage_map_t<vyr_sprite_data_s> sprite_data;
    vyr_bucket_array_t<vyr_emitter_path_s> paths;              // 8 per bucket
    vyr_vector_t<vyr_graph_list_s> graph_lists;                // element alignment 16
    vyr_vector_t<vyr_sprite_sheet_settings_s> sprite_sheet_settings;
    vyr_vector_t<vyr_sprite_data_settings_s> sprite_data_settings;
    vyr_vector_t<vyr_preview_camera_settings_s> preview_camera_settings;
    vyr_vector_t<uint32_t> free_graph_lists;
    vyr_vector_t<uint32_t> free_particle_emitter_properties;
    vyr_vector_t<uint32_t> free_shared_properties;
    vyr_vector_t<uint32_t> free_ribbon_properties;
    vyr_vector_t<uint32_t> free_gpu_particle_properties;
    vyr_vector_t<uint32_t> free_paths;
    vyr_gpu_shapes_s* gpu_shapes;
    vyr_color_ramp_bitmap_data_t color_ramps;
    uint32_t library_version;        // 1 in a new library
    uint32_t file_version;           // 6 in a new library
    vyr_vector_t<vyr_effect_template_s*> effect_templates;
    vyr_stream_s file_path;          // file or folder the library was loaded from
    uint32_t uid;                    // last descriptor uid handed out
    vyr_uv_lookup_callback uv_lookup;
    // What the editor keeps with its libraries.
    vyr_str_t<256> name;             // file name or display name
    uint8_t has_file;                // the library was loaded from or saved to a file
    uint8_t unsaved_changes;
    vyr_load_report_s load_report;   // what the load that made it left out
    // Paths in the path map that are not what the names make them (".N" variants, registrations from
    // outside the tree) as of the last rebuild: while 0, tree edits update the map in place.
    uint32_t path_variant_count;
};

#define VYR_LIBRARY_VERSION 1
#define VYR_LIBRARY_FILE_VERSION 6

// ---- Library object ----------------------------------------------------------------------------
void vyr__init_library(vyr_library_s* library);      // the containers of an allocated library
bool vyr__library_name_exists(vyr_library_s* library, const vyr_effect_descriptor_s* descriptor, const char* name);
void vyr__push_library_roots(vyr_library_s* library, vyr_vector_t<vyr_effect_descriptor_s*>* out);
vyr_library_stats_s vyr__create_library_stats(vyr_library_s* library);
bool vyr__names_equal(const char* a, const char* b); // equal ignoring ASCII case

// ---- Record defaults ---------------------------------------------------------------------------
vyr_particle_emitter_properties_s vyr__default_particle_emitter_properties(void);
vyr_shared_emitter_properties_s vyr__default_shared_emitter_properties(void);
vyr_ribbon_emitter_properties_s vyr__default_ribbon_emitter_properties(void);
vyr_sprite_sheet_settings_s vyr__default_sprite_sheet_settings(void);
vyr_sprite_data_settings_s vyr__default_sprite_data_settings(void);
vyr_preview_camera_settings_s vyr__default_preview_camera_settings(uint32_t view_mode);
vyr_camera_settings_s vyr__default_camera_settings(void);
void vyr__init_emitter_properties(vyr_particle_emitter_properties_s* properties); // the defaults, eight initial forces

// ---- Free lists: released slots, the last released handed out first ----------------------------------
bool vyr__slot_can_be_released(const vyr_vector_t<uint32_t>* free_list, uint32_t slot, uint32_t count); // one of `count` records and not on the list yet
uint32_t vyr__pop_free_slot(vyr_vector_t<uint32_t>* free_list); // the last released slot, taken off the list; VYR_NONE when empty

// ---- Taking slots ------------------------------------------------------------------------------
uint32_t vyr__allocate_library_particle_emitter_properties(vyr_library_s* library);
uint32_t vyr__allocate_library_shared_properties(vyr_library_s* library);
uint32_t vyr__allocate_library_ribbon_emitter_properties(vyr_library_s* library);
uint32_t vyr__allocate_library_particle_gpu_properties(vyr_library_s* library);
uint32_t vyr__allocate_library_preview_camera_settings(vyr_library_s* library); // view mode 0
void vyr__add_library_sprite_sheet_settings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);
void vyr__add_library_sprite_data_settings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);
void vyr__add_library_preview_camera_settings_effect(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);

// ---- Cloning slots (source and destination may be one library) ------------------------------------
uint32_t vyr__clone_library_particle_emitter_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination);
uint32_t vyr__clone_library_shared_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination);
uint32_t vyr__clone_library_ribbon_emitter_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination);
uint32_t vyr__clone_library_gpu_particle_properties(vyr_library_s* source, uint32_t index, vyr_library_s* destination);

// ---- Releasing slots ---------------------------------------------------------------------------
// A slot already on its free list is not released again.
void vyr__free_library_property_slots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common);
void vyr__free_library_state_slots(vyr_library_s* library, uint32_t type, const vyr_common_state_properties_s* common);

// The record at `slot` of one of a library's slot arrays; null for a missing library or a slot past
// the array.
template <typename T>
T* vyr__library_record(vyr_library_s* library, vyr_vector_t<T> vyr_library_s::*array, uint32_t slot) {
    if (!library || slot >= (library->*array).size) return nullptr;
    return &(library->*array).data[slot];
}

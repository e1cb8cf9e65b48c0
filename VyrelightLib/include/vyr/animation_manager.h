// The animation manager: plays recorded effects (sprite data) without simulating them. The adding
// step appends each effect's recorded sprite and ribbon rows and its metrics record; the host starts
// instances of those effects and, once per frame, updates the manager (advancing time, looping or
// ending instances and culling them through its visibility callback) or cycles it (rebuilding the
// per-frame buffers without advancing time). What it leaves for the GPU: one 64-byte row per visible
// instance, the running sprite and ribbon offsets of those rows, emitter and ribbon property rows
// and the ribbon groups with their offsets.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/color_ramp.h"
#include "vyr/containers.h"
#include "vyr/instance.h"
#include "vyr/load_report.h"
#include "vyr/ribbon_rows.h"
#include "vyr/shapes.h"
#include "vyr/sprite_data.h"
#include "vyr/types.h"

struct vyr_effect_descriptor_s;
struct vyr_library_s;
struct vyr_sprite_data_settings_s;
struct vyr_animation_manager_s;

#define VYR_ANIMATION_INSTANCE_SIZE 64u
#define VYR_ANIMATION_EMITTER_ROW_SIZE 32u
#define VYR_ANIMATION_RIBBON_ROW_SIZE 68u
#define VYR_ANIMATION_RIBBON_GROUP_SIZE 40u
#define VYR_ANIMATION_LOOPS 0x1u            // animation flags of an effect and of its instances
#define VYR_ANIMATION_MANAGER_ANIMATED_SHAPES 0x1u // manager flags: an animated shape is in view
#define VYR_ANIMATION_MANAGER_CREATED 0x2u  // manager flags: set at creation
#define VYR_ANIMATION_DEFAULT_RATE 60.0f    // frames per second of recordings made for a new manager

// One playing instance of an added effect. The visible rows copy it byte for byte: a GPU format.
struct vyr_animation_instance_s {
    float position[3];
    float scale;                  // 1.0 when started
    uint32_t sprite_count;        // sprites in the current frame
    uint32_t ribbon_count;        // ribbons in the current frame
    uint32_t frame_count;         // frames of the effect
    uint32_t sprite_start;        // first sprite row of the current frame in the manager's sprite rows
    uint32_t ribbon_start;        // first ribbon row of the current frame
    uint32_t metrics_index;       // the effect's record in the manager's sprite-data map
    float current_time;           // ms
    float animation_length;       // ms
    uint32_t zero_a;
    uint32_t animation_flags;     // VYR_ANIMATION_LOOPS
    uint32_t zero_b[2];
};
static_assert(sizeof(vyr_animation_instance_s) == VYR_ANIMATION_INSTANCE_SIZE, "animation instances are 64 bytes");
static_assert(offsetof(vyr_animation_instance_s, scale) == 12 && offsetof(vyr_animation_instance_s, sprite_count) == 16 &&
                  offsetof(vyr_animation_instance_s, ribbon_count) == 20 && offsetof(vyr_animation_instance_s, frame_count) == 24 &&
                  offsetof(vyr_animation_instance_s, sprite_start) == 28 && offsetof(vyr_animation_instance_s, ribbon_start) == 32 &&
                  offsetof(vyr_animation_instance_s, metrics_index) == 36 && offsetof(vyr_animation_instance_s, current_time) == 40 &&
                  offsetof(vyr_animation_instance_s, animation_length) == 44 && offsetof(vyr_animation_instance_s, zero_a) == 48 &&
                  offsetof(vyr_animation_instance_s, animation_flags) == 52 && offsetof(vyr_animation_instance_s, zero_b) == 56,
              "the animation instance layout the playback passes read");

// A particle emitter's row: the library's GPU particle row with the manager's own colour-ramp row,
// the emitter's state flags or-ed in and its shape's image index and frame count.
struct vyr_animation_emitter_properties_s {
    float handle[2];              // image handle x, y ("handle")
    uint32_t color_ramp_index;    // row in the manager's colour ramps: bitmap * 256 + row ("color_ramp_index")
    uint32_t flags;               // the library row's flags | the cached state flags ("flags")
    uint32_t start_frame_index;   // first GPU shape row of the emitter's shape ("start_frame_index")
    float animation_frames;       // the shape's frame count ("animation_frames")
    uint32_t reserved[2];
};
static_assert(sizeof(vyr_animation_emitter_properties_s) == VYR_ANIMATION_EMITTER_ROW_SIZE, "emitter property rows are 32 bytes");
static_assert(offsetof(vyr_animation_emitter_properties_s, color_ramp_index) == 8 &&
                  offsetof(vyr_animation_emitter_properties_s, flags) == 12 &&
                  offsetof(vyr_animation_emitter_properties_s, start_frame_index) == 16 &&
                  offsetof(vyr_animation_emitter_properties_s, animation_frames) == 20,
              "the emitter property row layout");

// A ribbon emitter's row (68 bytes, 17 words).
struct vyr_animation_ribbon_properties_s {
    uint32_t segment_count;       // "ribbon_segment_count"
    uint32_t path_segment_count;  // segment count x samples per segment
    uint32_t one;                 // 1
    uint32_t shader_type;         // "ribbon_shader_type"
    uint32_t color_ramp_index;    // row in the manager's colour ramps
    uint32_t zero;
    float shape_frame_count;
    uint32_t image_index;         // first GPU shape row of the emitter's shape
    uint32_t state_flags;         // the descriptor's cached state flags
    uint32_t compute_node_start;  // the descriptor's first compute node
    uint32_t group_index;         // the ribbon group of its segment count
    uint32_t segment_start;       // first path segment in the manager's segments; 0xFFFFFFFF until one is known
    float noise_frequency;        // "ribbon_noise_frequency"
    float noise_speed;            // "ribbon_noise_speed"
    float noise_phase_range;      // "ribbon_noise_phase_range"
    float noise_lock_rate;        // "ribbon_noise_lock_rate"
    uint32_t noise;               // "ribbon_noise_octaves" << 4 | "ribbon_noise_algorithm" with "ribbon_noise", else 0
};
static_assert(sizeof(vyr_animation_ribbon_properties_s) == VYR_ANIMATION_RIBBON_ROW_SIZE, "ribbon property rows are 68 bytes");
static_assert(offsetof(vyr_animation_ribbon_properties_s, color_ramp_index) == 16 &&
                  offsetof(vyr_animation_ribbon_properties_s, shape_frame_count) == 24 &&
                  offsetof(vyr_animation_ribbon_properties_s, image_index) == 28 &&
                  offsetof(vyr_animation_ribbon_properties_s, state_flags) == 32 &&
                  offsetof(vyr_animation_ribbon_properties_s, compute_node_start) == 36 &&
                  offsetof(vyr_animation_ribbon_properties_s, group_index) == 40 &&
                  offsetof(vyr_animation_ribbon_properties_s, segment_start) == 44 &&
                  offsetof(vyr_animation_ribbon_properties_s, noise_frequency) == 48 &&
                  offsetof(vyr_animation_ribbon_properties_s, noise) == 64,
              "the ribbon property row layout");

// The ribbons of one segment count drawn this frame, with their places in the ribbon, vertex and
// index buffers.
struct vyr_animation_ribbon_group_s {
    uint32_t segment_count;       // the key
    uint32_t zero_a;
    uint32_t segments;            // the segment count again
    uint32_t subdivisions;        // 1
    uint32_t zero_b;
    uint32_t ribbon_count;        // ribbons this frame
    uint32_t ribbon_offset;       // ribbons of the groups before it
    uint32_t index_offset;
    uint32_t vertex_offset;
    uint32_t zero_c;
};
static_assert(sizeof(vyr_animation_ribbon_group_s) == VYR_ANIMATION_RIBBON_GROUP_SIZE, "ribbon groups are 40 bytes");
static_assert(offsetof(vyr_animation_ribbon_group_s, ribbon_count) == 20 && offsetof(vyr_animation_ribbon_group_s, ribbon_offset) == 24 &&
                  offsetof(vyr_animation_ribbon_group_s, index_offset) == 28 && offsetof(vyr_animation_ribbon_group_s, vertex_offset) == 32,
              "the ribbon group layout");

// Summary of the arrays the host uploads after an update or cycle.
struct vyr_animation_buffer_metrics_s {
    uint64_t total_sprite_memory;        // bytes of sprite rows added to the manager
    uint32_t sprite_offsets_count;
    uint32_t instance_count;             // visible instance rows
    uint64_t sprite_offsets_size;        // sprite offsets x 4
    uint64_t instances_size;             // visible rows x 64
    uint32_t total_sprites_to_draw;
    uint32_t unused_a;
    uint64_t unused_b;
    uint32_t ribbon_offsets_count;
    uint32_t ribbon_offsets_size;        // ribbon offsets x 4
    uint32_t total_ribbons_to_draw;
    uint32_t unused_c;
    uint64_t unused_d;
};
static_assert(sizeof(vyr_animation_buffer_metrics_s) == 72, "the buffer metrics record");
static_assert(offsetof(vyr_animation_buffer_metrics_s, sprite_offsets_count) == 8 &&
                  offsetof(vyr_animation_buffer_metrics_s, sprite_offsets_size) == 16 &&
                  offsetof(vyr_animation_buffer_metrics_s, instances_size) == 24 &&
                  offsetof(vyr_animation_buffer_metrics_s, total_sprites_to_draw) == 32 &&
                  offsetof(vyr_animation_buffer_metrics_s, ribbon_offsets_count) == 48 &&
                  offsetof(vyr_animation_buffer_metrics_s, total_ribbons_to_draw) == 56,
              "the buffer metrics layout");

// The host's visibility test of one instance at its current frame: false leaves it undrawn this frame.
// It runs inside the update and must not start, clear or reset instances of the manager.
typedef bool (*vyr_animation_visibility_callback)(vyr_animation_manager_s* manager, uint64_t user_data, vyr_vec3_t centre, float radius);

struct vyr_animation_manager_s {
    uint32_t tag;                                          // 0x371F8
    vyr_vector_t<vyr_instance_s> sprite_rows;              // one block per added effect; alignment 16
    vyr_vector_t<vyr_animation_instance_s> instances;
    vyr_vector_t<uint32_t> active_instances[2];            // instance indexes; current_list selects one
    vyr_vector_t<uint32_t> free_instances;
    vyr_vector_t<vyr_animation_instance_s> visible_instances; // one row per instance drawn this frame
    vyr_vector_t<uint32_t> sprite_offsets;                 // running sprite total up to and including each visible row
    vyr_vector_t<vyr_animation_emitter_properties_s> emitter_properties;
    vyr_vector_t<uint64_t> emitter_shape_keys;             // per emitter property row: its shape's image hash, 0 for none
    vyr_storage_map_t<vyr_sprite_data_metrics_s> sprite_data; // effect path hash -> its record
    vyr_storage_map_t<vyr_image_data_s> shapes;            // image hash -> shape
    uint32_t current_list;                                 // 0 or 1
    vyr_animation_buffer_metrics_s buffer_metrics;
    vyr_color_ramp_bitmap_data_t color_ramps;              // colour-graph hash -> row
    uint32_t flags;                                        // VYR_ANIMATION_MANAGER_*
    float update_rate;                                     // frames per second of recordings made for it
    uint64_t user_data;
    vyr_animation_visibility_callback visibility_callback;
    vyr_vector_t<uint32_t> ribbon_offsets;                 // running ribbon total up to and including each visible row
    vyr_vector_t<vyr_ribbon_data_s> ribbon_rows;           // 64 bytes each
    vyr_vector_t<vyr_ribbon_segment_s> ribbon_segments;    // 16 bytes each
    vyr_vector_t<vyr_animation_ribbon_properties_s> ribbon_properties;
    vyr_vector_t<uint32_t> ribbon_property_max_counts;     // per ribbon property row: the most ribbons it shows in a frame
    vyr_vector_t<uint64_t> ribbon_shape_keys;              // per ribbon property row: its shape's image hash, 0 for none
    vyr_vector_t<vyr_animation_ribbon_group_s> ribbon_groups; // one per distinct segment count
    // Which writing of the sprite rows the manager holds: a new number (from the sprite data's
    // count, vyr__next_sprite_data_generation) each time they are reset, added to or loaded.
    uint64_t sprite_rows_generation;
    vyr_load_report_s load_report;                         // what the last sprite-data load left out, by name
};

// ---- Lifecycle ---------------------------------------------------------------------------------------
void vyr__animation_manager_clear_instance_callback(vyr_animation_manager_s* manager); // context switch: clears the host's visibility callback

// ---- Filling (called by the adding of sprite data) ---------------------------------------------------
// Appends the property rows of every particle and ribbon emitter under `descriptor`; `emitter_rows` and
// `ribbon_rows` (indexed by the library's particle-emitter and ribbon-emitter property slots, sized by the
// caller) get the new row of each emitter; `animated_shapes` is set when an emitter animates a shape of
// more than one frame.
void vyr__add_effect_emitter_properties(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor,
                                        vyr_vector_t<uint32_t>* emitter_rows, vyr_vector_t<uint32_t>* ribbon_rows, bool* animated_shapes);
// Stores `record` under `key` (an effect's path hash, or the hash of its name in a loaded package) and
// takes over its arrays; a record already under the key is overwritten in place, its arrays freed, so
// instances playing it keep their record index. Returns the record's index.
uint32_t vyr__store_animation_manager_record(vyr_animation_manager_s* manager, uint64_t key, const vyr_sprite_data_metrics_s* record);
uint32_t vyr__animation_manager_color_ramp_row(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor); // the emitter's ramp row, plotted on first use
uint32_t vyr__animation_ribbon_group_of(vyr_animation_manager_s* manager, uint32_t segment_count); // the group of a segment count, made on first use
// Adds to each of the record's ribbon property rows its largest count in one ribbon frame; `property_rows`
// holds ribbon_frames.size x ribbon_property_count counts.
void vyr__add_ribbon_property_max_counts(vyr_animation_manager_s* manager, const vyr_sprite_data_metrics_s* record);

// The animation manager: plays recorded effects (sprite data) without simulating them. The adding
// step appends each effect's recorded sprite and ribbon rows and its metrics record; the host starts
// instances of those effects and, once per frame, updates the manager (advancing time, looping or
// ending instances and culling them through its visibility callback) or cycles it (rebuilding the
// per-frame buffers without advancing time). What it leaves for the GPU: one 64-byte row per visible
// instance, the running sprite and ribbon offsets of those rows, emitter and ribbon property rows
// and the ribbon groups with their offsets.
#pragma once

#include "vyr/color_ramp.h"
#include "vyr/containers.h"
#include "simulation/instance_output.h"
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
};

// ---- Lifecycle ---------------------------------------------------------------------------------------
vyr_animation_manager_s* vyr_CreateAnimationManager(uint32_t max_instances, uint32_t sprite_rows); // registered; null without memory
void vyr_ClearAllAnimationInstances(vyr_animation_manager_s* manager); // every instance gone; offsets, metrics and list index kept
void vyr_ResetAnimationManager(vyr_animation_manager_s* manager);      // empty again for new sprite data; capacities, rate, callback and user data kept
void vyr_FreeAnimationManager(vyr_animation_manager_s* manager);       // ignores null and objects without the manager tag
void vyr__animation_manager_clear_instance_callback(vyr_animation_manager_s* manager); // context switch: clears the host's visibility callback

// ---- Host settings -----------------------------------------------------------------------------------
void vyr_SetAnimationManagerUserData(vyr_animation_manager_s* manager, uint64_t user_data); // handed back to the callback
void vyr_SetAnimationManagerInstanceCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback); // the one visibility callback
void vyr_SetAnimationManagerCullCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback);     // the same callback

// ---- Instances ---------------------------------------------------------------------------------------
int32_t vyr_AddAnimationInstanceByKey(vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t start_frame); // instance index, or -1
int32_t vyr_AddAnimationInstance(vyr_animation_manager_s* manager, const char* effect_path, uint32_t start_frame); // keyed by XXH64 of the path
void vyr_SetAnimationPosition(vyr_animation_manager_s* manager, int32_t index, vyr_vec3_t position); // ignores an invalid index
void vyr_SetAnimationScale(vyr_animation_manager_s* manager, int32_t index, float scale);            // ignores an invalid index
vyr_animation_instance_s* vyr_GetAnimationInstance(vyr_animation_manager_s* manager, int32_t index); // null for an invalid index
bool vyr_AnimationIDIsValid(int32_t id);                                                             // id != -1

// ---- Per frame ---------------------------------------------------------------------------------------
void vyr_UpdateAnimationManager(vyr_animation_manager_s* manager, float elapsed_ms); // advances, loops, ends and culls, then rebuilds the buffers
void vyr_CycleAnimationManager(vyr_animation_manager_s* manager);                   // rebuilds the buffers at the current times, drawing every instance

// ---- Filling (called by the adding of sprite data) ---------------------------------------------------
void vyr_AddEffectShapes(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor); // copies the shapes of the subtree's emitters not yet held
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

// ---- Buffers and queries -----------------------------------------------------------------------------
void vyr_UpdateAnimationManagerBufferMetrics(vyr_animation_manager_s* manager); // counts and sizes from the current arrays
vyr_animation_buffer_metrics_s* vyr_GetAnimationBufferMetrics(vyr_animation_buffer_metrics_s* out, vyr_animation_manager_s* manager); // copies the record; returns out
uint32_t vyr_GetTotalSpritesThatNeedDrawing(vyr_animation_manager_s* manager); // sprites of the visible rows, at the last update or cycle
uint32_t vyr_GetTotalRibbonsThatNeedDrawing(vyr_animation_manager_s* manager); // ribbons of the visible rows, at the last update or cycle
uint32_t vyr_GetTotalInstancesBeingUpdated(vyr_animation_manager_s* manager);   // instances of the current active list
uint32_t vyr_GetAnimationInstancesCount(vyr_animation_manager_s* manager);      // visible rows
void* vyr_GetAnimationInstancesBufferPointer(vyr_animation_manager_s* manager); // 64-byte visible rows
uint64_t vyr_GetAnimationInstancesSizeInBytes(vyr_animation_manager_s* manager); // visible rows x 64
void* vyr_GetOffsetsBufferPointer(vyr_animation_manager_s* manager);            // u32 sprite offsets
uint64_t vyr_GetOffsetsSizeInBytes(vyr_animation_manager_s* manager); // sprite offsets x 4
void* vyr_GetRibbonOffsetsBufferPointer(vyr_animation_manager_s* manager);      // u32 ribbon offsets
uint64_t vyr_GetRibbonOffsetsSizeInBytes(vyr_animation_manager_s* manager); // ribbon offsets x 4
uint32_t vyr_GetTotalSpriteDataCount(vyr_animation_manager_s* manager);         // sprite rows held
void* vyr_GetSpriteDataBufferPointer(vyr_animation_manager_s* manager);         // 48-byte sprite rows
uint64_t vyr_GetSpriteDataSizeInBytes(vyr_animation_manager_s* manager);        // sprite rows x 48
uint32_t vyr_GetAnimationEmitterPropertyCount(vyr_animation_manager_s* manager); // emitter property rows
void* vyr_GetAnimationEmitterPropertiesBufferPointer(vyr_animation_manager_s* manager); // 32-byte rows
uint64_t vyr_GetAnimationEmitterPropertySizeInBytes(vyr_animation_manager_s* manager); // emitter property rows x 32
void* vyr_GetAnimationRibbonPropertiesBufferPointer(vyr_animation_manager_s* manager);  // 68-byte rows
uint64_t vyr_GetAnimationRibbonPropertySizeInBytes(vyr_animation_manager_s* manager); // ribbon property rows x 68
void* vyr_GetAnimationRibbonSegmentsBufferPointer(vyr_animation_manager_s* manager);   // 16-byte segments
uint64_t vyr_GetAnimationRibbonSegmentsSizeInBytes(vyr_animation_manager_s* manager); // ribbon segments x 16
void* vyr_GetAnimationRibbonDataBufferPointer(vyr_animation_manager_s* manager);       // 64-byte ribbon rows
void* vyr_GetRibbonDataBufferPointer(vyr_animation_manager_s* manager);                // the same
uint64_t vyr_GetAnimationRibbonDataSizeInBytes(vyr_animation_manager_s* manager); // ribbon rows x 64
void* vyr_GetAnimationRibbonGroupsBufferPointer(vyr_animation_manager_s* manager);     // 40-byte ribbon groups
uint32_t vyr_GetAnimationRibbonGroupCount(vyr_animation_manager_s* manager); // one group per distinct segment count
bool vyr_AnimationManagerHasRibbons(vyr_animation_manager_s* manager);          // it holds a ribbon row
bool vyr_HasAnimatedShapes(vyr_animation_manager_s* manager);                   // an animated shape was in view at the last update or cycle
vyr_image_data_s* vyr_GetParticleShapesAnimationManager(vyr_animation_manager_s* manager, uint32_t* count); // the shapes; writes their count
uint32_t vyr_GetAnimationColorRampBitmapCount(vyr_animation_manager_s* manager); // bitmaps of its colour ramps
vyr_bitmap_s* vyr_GetAnimationColorRampBitmap(vyr_animation_manager_s* manager, uint32_t i); // null past the last
// Rebuilds the list's GPU shape rows from the manager's shapes and points the emitter and ribbon property
// rows whose shape is known (by the key lists above) at their shape's new first row.
void vyr_BuildAnimationManagerGPUShapeData(vyr_animation_manager_s* manager, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup);
uint64_t vyr_CalculateAnimationInstanceBufferSize(uint64_t n);                  // n x 64
uint64_t vyr_CalculateAnimationOffsetsBufferSize(uint64_t n);                   // n x 4
vyr_vec2_t vyr_GetSpriteScale(const vyr_instance_s* sprite, vyr_vec2_t* out);   // width and height of a sprite row, also written to out
void* vyr_GetSpriteImagePointer(void);                                          // always null
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // null without a settings slot
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettingsByPath(vyr_library_s* library, const char* path); // null for an unknown path

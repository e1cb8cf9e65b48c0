// Property graphs: a curve of nodes per property, over the effect's time, over a particle's life, over a
// ribbon's length or as a factor. Graphs live in graph lists, one list per descriptor in a library slot.
// Nodes sit in buckets so node pointers (the editor's selection, returned nodes) stay valid while nodes
// are added. Two-node graphs (types 55-93 and 100) always hold exactly two nodes, at frames 0 and 1, and
// keep their values spread over four lanes for the 4-wide particle update.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <smmintrin.h>

#include "vyr/bucket_array.h"
#include "vyr/types.h"

struct vyr_library_s;
struct vyr_effect_descriptor_s;

// What a descriptor is; the same numbers name the kind of a graph list (plus 4 force, 5 transform).
enum vyr_effect_descriptor_type : uint32_t {
    vyr_type_effect = 0,
    vyr_type_emitter = 1,
    vyr_type_ribbon_emitter = 2,
    vyr_type_folder = 3,
    vyr_type_force = 4,     // graph lists only: one force's wave graph
    vyr_type_transform = 5, // graph lists only: the six transform graphs
};

// Graph types, named as the library text names their properties.
enum vyr_graph_type : uint32_t {
    vyr_graph_global_life = 0,
    vyr_graph_global_amount = 1,
    vyr_graph_global_velocity = 2,
    vyr_graph_global_noise = 3,
    vyr_graph_global_width = 4,
    vyr_graph_global_height = 5,
    vyr_graph_global_weight = 6,
    vyr_graph_global_roll_spin = 7,
    vyr_graph_global_pitch_spin = 8,
    vyr_graph_global_yaw_spin = 9,
    vyr_graph_global_stretch = 10,
    vyr_graph_global_overall_scale = 11,
    vyr_graph_global_intensity = 12,
    vyr_graph_global_splatter = 13,
    vyr_graph_global_emitter_width = 14,
    vyr_graph_global_emitter_height = 15,
    vyr_graph_global_emitter_depth = 16,
    vyr_graph_property_emission_pitch = 17,
    vyr_graph_property_emission_yaw = 18,
    vyr_graph_property_emission_range = 19,
    vyr_graph_property_splatter = 20,
    vyr_graph_property_emitter_width = 21,
    vyr_graph_property_emitter_height = 22,
    vyr_graph_property_emitter_depth = 23,
    vyr_graph_property_extrusion = 24,
    vyr_graph_property_arc_size = 25,
    vyr_graph_property_arc_offset = 26,
    vyr_graph_base_life = 27,
    vyr_graph_base_amount = 28,
    vyr_graph_base_velocity = 29,
    vyr_graph_base_width = 30,
    vyr_graph_base_height = 31,
    vyr_graph_base_weight = 32,
    vyr_graph_base_pitch_spin = 33,
    vyr_graph_base_yaw_spin = 34,
    vyr_graph_base_roll_spin = 35,
    vyr_graph_variation_life = 36,
    vyr_graph_variation_amount = 37,
    vyr_graph_variation_velocity = 38,
    vyr_graph_variation_width = 39,
    vyr_graph_variation_height = 40,
    vyr_graph_variation_weight = 41,
    vyr_graph_variation_path_trajectory_scale = 42,
    vyr_graph_variation_pitch_spin = 43,
    vyr_graph_variation_yaw_spin = 44,
    vyr_graph_variation_roll_spin = 45,
    vyr_graph_variation_noise_resolution = 46,
    vyr_graph_variation_motion_randomness = 47,
    vyr_graph_overtime_red = 48,
    vyr_graph_overtime_green = 49,
    vyr_graph_overtime_blue = 50,
    vyr_graph_overtime_blendfactor = 51,
    vyr_graph_overtime_heat_response = 52,
    vyr_graph_overtime_velocity_adjuster = 53,
    vyr_graph_overtime_unused = 54, // no list holds it
    vyr_graph_overtime_intensity = 55,
    vyr_graph_overtime_alpha_sharpness = 56,
    vyr_graph_overtime_curved_alpha = 57,
    vyr_graph_overtime_gradient_mapper = 58,
    vyr_graph_overtime_velocity = 59,
    vyr_graph_overtime_width = 60,
    vyr_graph_overtime_height = 61,
    vyr_graph_overtime_overall_scale = 62,
    vyr_graph_overtime_weight = 63,
    vyr_graph_overtime_pitch_spin = 64,
    vyr_graph_overtime_yaw_spin = 65,
    vyr_graph_overtime_roll_spin = 66,
    vyr_graph_overtime_stretch = 67,
    vyr_graph_overtime_velocity_turbulance = 68,
    vyr_graph_overtime_direction_turbulance = 69,
    vyr_graph_overtime_direction = 70,
    vyr_graph_overtime_noise_resolution = 71,
    vyr_graph_overtime_motion_randomness = 72,
    vyr_graph_overtime_uv_offset_y = 73,
    vyr_graph_overtime_uv_scale_y = 74,
    vyr_graph_overtime_clip_offset = 75,
    vyr_graph_overtime_clip_size = 76,
    vyr_graph_overtime_morph_amount = 77,
    vyr_graph_overtime_noise_amount = 78,
    vyr_graph_overtime_noise_scroll = 79,
    vyr_graph_overtime_lag_amount = 80,
    vyr_graph_overlength_intensity = 81,
    vyr_graph_overlength_alpha_sharpness = 82,
    vyr_graph_overlength_curved_alpha = 83,
    vyr_graph_overlength_gradient_map = 84,
    vyr_graph_overlength_width = 85,
    vyr_graph_overlength_fixed_angle = 86,
    vyr_graph_overlength_morph_bias = 87,
    vyr_graph_overlength_noise_envelope = 88,
    vyr_graph_overlength_lag_profile = 89,
    vyr_graph_factor_life = 90,
    vyr_graph_factor_size = 91,
    vyr_graph_factor_velocity = 92,
    vyr_graph_factor_intensity = 93,
    vyr_graph_transform_roll = 94,
    vyr_graph_transform_pitch = 95,
    vyr_graph_transform_yaw = 96,
    vyr_graph_transform_translate_x = 97,
    vyr_graph_transform_translate_y = 98,
    vyr_graph_transform_translate_z = 99,
    vyr_graph_force_wave = 100,
    vyr_graph_none = 101, // no graph: the editor's empty graph id
};

// Easing of a two-node graph; every value not listed samples as linear.
enum vyr_graph_easing_type : uint32_t {
    vyr_easing_constant = 0,
    vyr_easing_in_cubic = 4,
    vyr_easing_out_cubic = 5,
    vyr_easing_in_out_cubic = 6,
    vyr_easing_linear = 16,
    vyr_easing_smoothstep = 17,
    vyr_easing_out_in = 18,
};

typedef uint32_t vyr_graph_preset; // value-range class 0-40; larger numbers act as the "other" row

// How much of a running preview an edit rebuilds (no edit has tier 2).
enum vyr_change_tier : uint32_t {
    vyr_change_tier_refresh = 0,             // applied to the live particles
    vyr_change_tier_refresh_and_redraw = 1,  // the emitter's control data, redrawn while paused
    vyr_change_tier_restart = 3,             // the effect restarts
    vyr_change_tier_restart_when_single = 4, // a restart when the emitter spawns once or the preview is paused
    vyr_change_tier_of_graph_type = 5,       // not a tier: what vyr_GetGraphChangeTier gives the edited graph's type
};

#define VYR_GRAPH_PRESET_COUNT 41
#define VYR_EFFECT_GRAPH_COUNT 17
#define VYR_EMITTER_GRAPH_COUNT 58
#define VYR_RIBBON_GRAPH_COUNT 41
#define VYR_TRANSFORM_GRAPH_COUNT 6
#define VYR_FORCE_GRAPH_COUNT 1
#define VYR_GRAPH_BUCKET_SIZE 8

// Places of the graphs in each kind of graph list. An effect's list holds its 17 global graphs at the
// index of their type (vyr_graph_global_*); a force's list holds its one wave graph at 0.
// An emitter's list: its 58 graphs.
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
    vyr_emitter_graph_base_amount = 11,
    vyr_emitter_graph_base_velocity = 12,
    vyr_emitter_graph_base_width = 13,
    vyr_emitter_graph_base_height = 14,
    vyr_emitter_graph_base_weight = 15,
    vyr_emitter_graph_base_pitch_spin = 16,
    vyr_emitter_graph_base_yaw_spin = 17,
    vyr_emitter_graph_base_roll_spin = 18,
    vyr_emitter_graph_variation_life = 19,
    vyr_emitter_graph_variation_amount = 20,
    vyr_emitter_graph_variation_velocity = 21,
    vyr_emitter_graph_variation_width = 22,
    vyr_emitter_graph_variation_height = 23,
    vyr_emitter_graph_variation_weight = 24,
    vyr_emitter_graph_variation_path_trajectory_scale = 25,
    vyr_emitter_graph_variation_pitch_spin = 26,
    vyr_emitter_graph_variation_yaw_spin = 27,
    vyr_emitter_graph_variation_roll_spin = 28,
    vyr_emitter_graph_variation_noise_resolution = 29,
    vyr_emitter_graph_variation_motion_randomness = 30,
    vyr_emitter_graph_overtime_red = 31,
    vyr_emitter_graph_overtime_green = 32,
    vyr_emitter_graph_overtime_blue = 33,
    vyr_emitter_graph_overtime_blendfactor = 34,
    vyr_emitter_graph_overtime_velocity_adjuster = 35,
    vyr_emitter_graph_overtime_intensity = 36,
    vyr_emitter_graph_overtime_alpha_sharpness = 37,
    vyr_emitter_graph_overtime_curved_alpha = 38,
    vyr_emitter_graph_overtime_heat_response = 39,
    vyr_emitter_graph_overtime_gradient_mapper = 40,
    vyr_emitter_graph_overtime_velocity = 41,
    vyr_emitter_graph_overtime_width = 42,
    vyr_emitter_graph_overtime_height = 43,
    vyr_emitter_graph_overtime_weight = 44,
    vyr_emitter_graph_overtime_pitch_spin = 45,
    vyr_emitter_graph_overtime_yaw_spin = 46,
    vyr_emitter_graph_overtime_roll_spin = 47,
    vyr_emitter_graph_overtime_stretch = 48,
    vyr_emitter_graph_overtime_velocity_turbulance = 49,
    vyr_emitter_graph_overtime_direction_turbulance = 50,
    vyr_emitter_graph_overtime_direction = 51,
    vyr_emitter_graph_overtime_noise_resolution = 52,
    vyr_emitter_graph_overtime_motion_randomness = 53,
    vyr_emitter_graph_factor_life = 54,
    vyr_emitter_graph_factor_size = 55,
    vyr_emitter_graph_factor_velocity = 56,
    vyr_emitter_graph_factor_intensity = 57,
    vyr_emitter_graph_count = 58,
};

// A ribbon emitter's list: its 41 graphs.
enum vyr_ribbon_graph_index : uint32_t {
    vyr_ribbon_graph_splatter = 0,
    vyr_ribbon_graph_emitter_width = 1,
    vyr_ribbon_graph_emitter_height = 2,
    vyr_ribbon_graph_emitter_depth = 3,
    vyr_ribbon_graph_extrusion = 4,
    vyr_ribbon_graph_arc_size = 5,
    vyr_ribbon_graph_arc_offset = 6,
    vyr_ribbon_graph_base_life = 7,
    vyr_ribbon_graph_base_amount = 8,
    vyr_ribbon_graph_base_width = 9,
    vyr_ribbon_graph_variation_life = 10,
    vyr_ribbon_graph_variation_amount = 11,
    vyr_ribbon_graph_variation_width = 12,
    vyr_ribbon_graph_overtime_red = 13,
    vyr_ribbon_graph_overtime_green = 14,
    vyr_ribbon_graph_overtime_blue = 15,
    vyr_ribbon_graph_overtime_blendfactor = 16,
    vyr_ribbon_graph_overtime_intensity = 17,
    vyr_ribbon_graph_overtime_alpha_sharpness = 18,
    vyr_ribbon_graph_overtime_curved_alpha = 19,
    vyr_ribbon_graph_overtime_gradient_mapper = 20,
    vyr_ribbon_graph_overtime_heat_response = 21,
    vyr_ribbon_graph_overtime_width = 22,
    vyr_ribbon_graph_overtime_overall_scale = 23,
    vyr_ribbon_graph_overtime_uv_offset_y = 24,
    vyr_ribbon_graph_overtime_uv_scale_y = 25,
    vyr_ribbon_graph_overtime_clip_offset = 26,
    vyr_ribbon_graph_overtime_clip_size = 27,
    vyr_ribbon_graph_overtime_morph_amount = 28,
    vyr_ribbon_graph_overtime_noise_amount = 29,
    vyr_ribbon_graph_overtime_noise_scroll = 30,
    vyr_ribbon_graph_overtime_lag_amount = 31,
    vyr_ribbon_graph_overlength_intensity = 32,
    vyr_ribbon_graph_overlength_alpha_sharpness = 33,
    vyr_ribbon_graph_overlength_curved_alpha = 34,
    vyr_ribbon_graph_overlength_gradient_map = 35,
    vyr_ribbon_graph_overlength_width = 36,
    vyr_ribbon_graph_overlength_fixed_angle = 37,
    vyr_ribbon_graph_overlength_morph_bias = 38,
    vyr_ribbon_graph_overlength_noise_envelope = 39,
    vyr_ribbon_graph_overlength_lag_profile = 40,
    vyr_ribbon_graph_count = 41,
};

// A transform list: the six transform graphs, in the order of their types.
enum vyr_transform_graph_index : uint32_t {
    vyr_transform_graph_roll = 0,
    vyr_transform_graph_pitch = 1,
    vyr_transform_graph_yaw = 2,
    vyr_transform_graph_translate_x = 3,
    vyr_transform_graph_translate_y = 4,
    vyr_transform_graph_translate_z = 5,
    vyr_transform_graph_count = 6,
};
#define VYR_FORCE_GRAPH_BUCKET_SIZE 2

// Node flags.
#define VYR_NODE_CURVED 0x1u            // the node is a Bezier node
#define VYR_NODE_CURVES_INITIALISED 0x8u // handles placed by hand or read: automatic placement leaves them
// Graph flags.
#define VYR_GRAPH_BEZIER 0x1u           // "use_bezier_sampling": two-node graphs sample the cubic
#define VYR_GRAPH_OSCILLATOR 0x2u       // "enable_oscillator"
#define VYR_GRAPH_MULTI_NODE 0x4u       // "multi_node"

struct vyr_attribute_node_s {
    float frame;          // x: milliseconds (time graphs, up to 20000) or 0-1 (life, length, factor)
    float value;
    float left_x, left_y;   // Bezier handle before the node
    float right_x, right_y; // Bezier handle after the node
    uint32_t flags;       // VYR_NODE_*
    uint32_t index;       // position in the graph, rewritten by every reindex
    uint32_t id;          // unique within the graph; the editor keeps a selection by id
};

struct vyr_oscillator_s {
    float frequency;
    float amplitude;
    float offset_x;
    float offset_y;
};

// Lanes of the wide cache.
enum vyr_graph_cache_lane : uint32_t {
    vyr_cache_frequency = 0,
    vyr_cache_amplitude = 1,
    vyr_cache_offset_x = 2,
    vyr_cache_offset_y = 3,
    vyr_cache_start = 4,     // two-node graphs: node 0's value
    vyr_cache_end = 5,       // node 1's value
    vyr_cache_control_1 = 6, // first control value (Bezier handle or straight third)
    vyr_cache_control_2 = 7, // second control value
};

struct alignas(16) vyr_graph_s {
    __m128 cache[8];      // each value in all four lanes, indexed by vyr_graph_cache_lane
    vyr_graph_preset preset;
    uint32_t type;        // vyr_graph_type; written by the resets, 0 in a new list
    uint32_t easing;      // vyr_graph_easing_type
    uint32_t node_id_counter;
    vyr_bucket_array_t<vyr_attribute_node_s> nodes;
    uint32_t reserved_word; // every graph operation leaves it 0
    vyr_oscillator_s oscillator;
    uint32_t oscillator_type; // kept, copied and stored; the samplers always use a sine
    uint32_t flags;       // VYR_GRAPH_*
    uint32_t padding[7];  // zero; keeps the record at the size the editor's state hashes expect
};
static_assert(sizeof(vyr_graph_s) == 240, "the editor hashes graphs as 240-byte records");
static_assert(alignof(vyr_graph_s) == 16, "the wide cache is read with aligned loads");

// One library slot of graphs.
struct vyr_graph_list_s {
    vyr_vector_t<vyr_graph_s> graphs; // element alignment 16
    uint32_t kind;                    // vyr_effect_descriptor_type: 0, 1, 2, 4 force, 5 transform
    uint32_t color_interpolation_mode; // vyr_color_interpolation_mode of the colour ramp
    uint32_t color_ramp_location;      // row | bitmap << 16 | 0x80000000 when the row is private
};

// Names one graph of a library.
struct vyr_graph_id_s {
    uint32_t type;        // vyr_graph_type
    uint32_t graph_index; // index of the graph within its list
    uint32_t list_slot;   // slot of the list in the library
};

// ---- Graph lists -------------------------------------------------------------------------------
uint32_t vyr__add_library_graphs(vyr_library_s* library, uint32_t kind);   // new (or reused) list slot
uint32_t vyr__add_library_transform_graphs(vyr_library_s* library);        // kind 5, six graphs
void vyr__add_library_effect_graphs(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // shares the outermost ancestor's list for nested effects
void vyr__free_library_graph_list(vyr_library_s* library, uint32_t slot);  // slot back on the free list, node storage freed
void vyr__free_graph_list_graphs(vyr_graph_list_s* list);                  // every graph left without nodes
vyr_graph_list_s* vyr__get_library_graph_list(vyr_library_s* library, uint32_t slot);
vyr_graph_s* vyr__get_effect_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index);
vyr_graph_s* vyr__get_effect_transform_graph_by_index(vyr_effect_descriptor_s* descriptor, uint32_t index);
uint32_t vyr__get_effect_graph_index_by_type(vyr_effect_descriptor_s* descriptor, uint32_t type); // property list below 94, else transform list
vyr_graph_s* vyr__get_graph(vyr_library_s* library, vyr_graph_id_s id);
void vyr__copy_graph_list(vyr_graph_list_s* source, vyr_graph_list_s* target);
uint32_t vyr__graph_type_of_list_index(uint32_t kind, uint32_t index);     // the type a list index holds; vyr_graph_none when none
uint32_t vyr__graph_list_index_of_type(uint32_t kind, uint32_t type);      // the reverse; VYR_NONE when the list has no such graph

// ---- One graph ---------------------------------------------------------------------------------
void vyr__init_graph(vyr_graph_s* graph, uint32_t bucket_size);  // zeroes the record
void vyr__free_graph(vyr_graph_s* graph);                         // frees the node storage
void vyr__copy_graph(const vyr_graph_s* source, vyr_graph_s* target, bool copy_all);
void vyr__update_lerp_graph(vyr_graph_s* graph);                  // two-node cache, or multi-node + linear
void vyr__clear_lerp_graph(vyr_graph_s* graph);
void vyr__update_graph_wide_oscillator(vyr_graph_s* graph);
void vyr__multiply_all_graph_values(vyr_graph_s* graph, float factor);
inline uint32_t vyr__graph_node_count(const vyr_graph_s* graph) { return graph->nodes.size; }
uint32_t vyr__graph_node_position(const vyr_graph_s* graph, const vyr_attribute_node_s* node); // storage place of a node of the graph; VYR_NONE when it is not one
void vyr__truncate_graph_nodes(vyr_graph_s* graph, uint32_t count); // keeps the first count nodes and frees the buckets left empty
inline vyr_attribute_node_s* vyr__graph_node(vyr_graph_s* graph, uint32_t i) { return &graph->nodes[i]; }
inline const vyr_attribute_node_s* vyr__graph_node(const vyr_graph_s* graph, uint32_t i) { return &graph->nodes[i]; }

// ---- Nodes -------------------------------------------------------------------------------------
vyr_attribute_node_s* vyr__add_graph_node_values(vyr_graph_s* graph, float frame, float value, uint32_t flags,
                                                 float left_x, float left_y, float right_x, float right_y);
vyr_attribute_node_s* vyr__append_graph_node_values(vyr_graph_s* graph, float frame, float value, uint32_t flags,
                                                    float left_x, float left_y, float right_x, float right_y);
vyr_attribute_node_s* vyr__add_graph_node(vyr_graph_s* graph, const vyr_attribute_node_s* node); // null when the frame exists
vyr_attribute_node_s* vyr__insert_graph_node(vyr_graph_s* graph, float frame, float value); // keeps nodes sorted by frame
vyr_attribute_node_s* vyr__find_graph_node(vyr_graph_s* graph, const vyr_attribute_node_s* node);
bool vyr__set_node(vyr_graph_s* graph, vyr_attribute_node_s* node, float* frame, float* value); // true when the order changed
bool vyr__sort_graph(vyr_graph_s* graph);
void vyr__flip_graph(vyr_graph_s* graph);
void vyr__reindex_graph(vyr_graph_s* graph);
void vyr__unset_curves(vyr_graph_s* graph, uint32_t i);                  // automatic handles of node i
void vyr__set_adjacent_node_curves(vyr_graph_s* graph, vyr_attribute_node_s* node);
inline bool vyr__is_node_curve(const vyr_attribute_node_s* node) { return node->flags & VYR_NODE_CURVED; }
inline bool vyr__node_curves_are_initialised(const vyr_attribute_node_s* node) { return node->flags & VYR_NODE_CURVES_INITIALISED; }
inline void vyr__set_node_curve_initialised(vyr_attribute_node_s* node) { node->flags |= VYR_NODE_CURVES_INITIALISED; }
float vyr__graph_value_by_index(const vyr_graph_s* graph, uint32_t i);
void vyr__assign_node_data(vyr_attribute_node_s* node, const char* const* fields, uint32_t field_count); // fields 1-7 of a node line
vyr_attribute_node_s* vyr__add_emitter_color_overtime(vyr_effect_descriptor_s* descriptor, float frame, vyr_vec3_t rgb);

// ---- Type predicates and change tiers (the sets differ on purpose) -------------------------------
bool vyr__is_lerp_graph_type(uint32_t type);                  // 55-93, 100
inline bool vyr__is_lerp_graph(const vyr_graph_s* graph) { return vyr__is_lerp_graph_type(graph->type); }
bool vyr__is_gpu_graph_type(uint32_t type);                   // 55-93
bool vyr__is_overtime_graph(const vyr_graph_s* graph);        // 48-80 except 53
bool vyr__is_overtime_graph_type(uint32_t type);              // 48-80 except 71
bool vyr__is_overtime_percentage_graph_type(uint32_t type);   // 48-80 except 53 and 70
bool vyr__is_overtime_graph_that_does_affect_position(const vyr_graph_s* graph); // 59, 63, 68, 71, 72
bool vyr__is_overlength_graph(const vyr_graph_s* graph);      // 81-89
bool vyr__is_factor_graph(const vyr_graph_s* graph);          // 90-93
bool vyr__is_color_graph_type(uint32_t type);                 // 48-52
bool vyr__is_global_graph_type(uint32_t type);                // 0-16
bool vyr__is_global_percentage_graph_type(uint32_t type);     // 0-16
bool vyr__is_transform_graph_type(uint32_t type);             // 94-99
bool vyr__is_angle_graph_type(uint32_t type);
bool vyr__is_angle_graph(const vyr_graph_s* graph);           // the type set plus 70 and 86
bool vyr__is_angle_overtime_graph_type(uint32_t type);        // 70
bool vyr__is_everythine_else_graph_type(uint32_t type);
vyr_change_tier vyr__get_graph_change_tier(uint32_t type, bool transform);

// ---- Presets, clamps and curve constraints -------------------------------------------------------
vyr_vec2_t vyr__get_min_graph_values(vyr_graph_preset preset);       // (0, min value)
vyr_vec2_t vyr__get_max_graph_values(vyr_graph_preset preset);       // (max frame, max value)
vyr_vec2_t vyr__get_min_graph_curve_values(vyr_graph_preset preset); // handle limits
vyr_vec2_t vyr__get_max_graph_curve_values(vyr_graph_preset preset);
bool vyr__graph_curves_can_overshoot(vyr_graph_preset preset);
void vyr__drag_graph_values(vyr_graph_preset preset, float* frame_speed, float* value_speed);
void vyr__clamp_node(const vyr_graph_s* graph, vyr_attribute_node_s* node);
void vyr__clamp_graph_nodes(vyr_graph_s* graph);
void vyr__set_node_curve_frames(vyr_graph_s* graph);
void vyr__set_node_curve(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float* frame, float* value);
bool vyr__curve_stays_in_graph_range(const vyr_graph_s* graph, float p0, float p1, float p2, float p3);
void vyr__constrain_curve_handle(vyr_graph_s* graph, vyr_attribute_node_s* node, bool left, float previous_value);
void vyr__constrain_curve_segment(vyr_graph_s* graph, vyr_attribute_node_s* node, vyr_attribute_node_s* next);
void vyr__constrain_graph_curves(vyr_graph_s* graph);
bool vyr__delete_graph_node(vyr_graph_s* graph, vyr_attribute_node_s* node); // false (nothing removed) for the last node

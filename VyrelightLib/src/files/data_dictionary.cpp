// The data-type dictionary: the kind of every key of the particle library's key=value texts (effect
// library properties, sprite data, the settings the library and the editor share). Lookups hash the
// key; the tables below are entered in order, one list per kind.

#include "vyrelight.h"


// [SECTION] Keys by kind
// Both spellings "overall" and "overal" are keys ("global_overall_scale", "global_overal_scale",
// "overtime_overall_scale", "overtime_overal_scale").

static const char* const vyr__text_keys[] = {
    "name",
};
// Kind int. vyr__parse_data_line stores such a value as an int entry, which fills signed_value and
// flag_value but leaves float_value at zero. Moving a key here from the float list would therefore
// make vyr__get_data_float_value return 0 for it, whatever the text says.
static const char* const vyr__signed_keys[] = {
    "blend_mode", "emission_type", "emission_direction", "noise_algorithm", "color_interpolation_mode",
    "end_behaviour", "emission_distribution", "emission_layout", "roll_distribution", "path_extrusion_type",
    "path_generator_type", "path_rotation_distribution", "extra_frames_count", "animation_view_mode",
    "color_option", "export_option", "preview_camera_view_mode",
};
// Kind uint. The key=value reader recognises these keys but has no case for the kind:
// "frame_count=64" is looked up successfully, reaches the default branch of vyr__parse_data_line
// and stores nothing. A key whose value has to come back through that reader needs the int, float,
// bool or text list.
static const char* const vyr__unsigned_keys[] = {
    "image_index", "spawn_amount", "spawn_amount_variation", "single_shot_limit", "single_decay_amount",
    "version", "angle_setting", "billboard_option", "vector_align_type", "emission_divisions",
    "roll_divisions", "sort_passes", "ribbon_segment_count", "ribbon_shader_type", "ribbon_noise_algorithm",
    "ribbon_noise_octaves", "sampling_type", "easing_type", "oscillator_type", "path_node_count",
    "maximum_active_paths", "maximum_path_cycles", "path_rotation_divisions", "start_offset",
    "frames_after_compression", "real_frames", "frame_count", "total_sprites", "total_memory_for_sprites",
    "flags", "animation_flags", "total_ribbons", "total_memory_for_ribbons", "ribbon_start_offset",
    "ribbon_segment_start_offset", "ribbon_property_start", "ribbon_property_count", "index_offset",
    "ribbon_count", "captured_offset", "start_frame_index", "color_ramp_index", "frames",
    "export_frame_count", "current_frame", "frame_offset", "layer", "seed", "sprite_data_seed",
    "sprite_data_flags", "sprite_data_frames", "sprite_data_frame_offset", "sprite_data_extra_frames_count",
};
// Kind float. The reader parses a double and narrows it, so 1e39 is stored as infinity. The writer
// prints with %f, six decimals, so 0.0000001 goes out as 0.000000 and comes back as zero.
static const char* const vyr__float_keys[] = {
    "image_handle_x", "image_handle_y", "single_decay_time", "single_decay_shape", "image_start_frame",
    "image_end_frame", "image_frame_rate", "delay_spawning", "warmup_time", "grid_rows", "grid_columns",
    "grid_depth", "loop_length", "noise_base_offset_range", "emitter_handle_x", "emitter_handle_y",
    "emitter_handle_z", "angle_offset", "angle_offset_pitch", "angle_offset_yaw", "multiply_blend_factor",
    "drag_half_life", "noise_speed_bias", "base_noise_step_x", "base_noise_step_y", "base_noise_step_z",
    "noise_offset_variation", "spawn_impulse", "spawn_impulse_variation", "spawn_rate_over_distance",
    "spawn_distance_spacing", "spawn_distance_max_rate", "emission_jitter", "roll_jitter", "drag_variation",
    "ribbon_noise_frequency", "ribbon_noise_speed", "ribbon_noise_phase_range", "ribbon_noise_lock_rate",
    "ribbon_lag_time", "ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y",
    "ribbon_fixed_angle_normal_z", "oscillator_frequency", "oscillator_amplitude", "oscillator_offset_x",
    "oscillator_offset_y", "path_rotation_range", "path_rotation_pitch", "path_rotation_yaw",
    "path_rotation_lifetime", "path_rotation_stagger", "path_rotation_jitter", "path_handle_x",
    "path_handle_y", "path_handle_z", "animation_time", "animation_length_in_time", "animation_frames",
    "playback_speed", "position_x", "position_y", "position_z", "animation_offset_into_camera", "frame_width",
    "frame_height", "zoom", "scale", "sprite_data_playback_speed", "sprite_data_recording_frame_rate",
    "camera_position_x", "camera_position_y", "camera_position_z", "camera_pitch", "camera_yaw", "camera_fov",
    "camera_floor_height", "camera_isometric_scale", "camera_free_speed", "camera_ray_offset",
    "preview_camera_position_x", "preview_camera_position_y", "preview_camera_position_z",
    "preview_camera_pitch", "preview_camera_yaw", "preview_camera_fov", "preview_camera_floor_height",
    "preview_camera_isometric_scale", "preview_camera_speed", "preview_effect_z_offset",
};
// Kind bool. Values are read as whole numbers and anything but zero is true: "loop=2" sets
// flag_value to true and signed_value to 1, and is written back as "loop=1". A setting with more
// than two states would lose its value here and belongs with the int keys.
static const char* const vyr__bool_keys[] = {
    "disable_billboard", "emission_steps_restart", "emission_ring", "roll_steps_restart", "random_color",
    "exclude_from_global_hue", "relative_position", "run_on_gpu", "relative_angle",
    "match_amount_to_grid_points", "image_handle_auto_center", "single", "wrap_single_sprite", "one_shot",
    "spawn_on_grid", "grid_spawn_clockwise", "fill_area", "grid_spawn_random", "uniform_distribution",
    "area_open_ends", "emitter_handle_auto_center", "edge_traversal", "image_reverse_animation",
    "image_play_once", "image_animate", "image_random_start_frame", "global_uniform_size",
    "base_uniform_size", "lifetime_uniform_size", "use_spawn_ratio", "draw_order_by_age",
    "draw_order_by_depth", "guaranteed_draw_order", "include_in_sprite_data_export", "user_spawn_locations",
    "use_path_for_direction", "alt_velocity_lifetime_sampling", "alt_color_lifetime_sampling",
    "alt_size_lifetime_sampling", "use_simple_motion_randomness", "spawn_location_source", "use_color_hint",
    "hidden", "use_path_as_trajectory", "orient_to_camera", "resimulate_on_edit", "static_ribbon",
    "ribbon_path_morph", "ribbon_noise", "ribbon_lag", "ribbon_orient_to_surface_normal", "enable_oscillator",
    "multi_node", "use_bezier_sampling", "path_mode_origin", "path_mode_node", "path_reverse_direction",
    "path_rotation_range_yaw_only", "path_rotation_steps_restart", "animation_magenta_mask",
    "animation_magenta_mask_always", "loop", "seamless", "export_with_transparency", "camera_isometric",
    "camera_hide_floor", "preview_camera_isometric", "preview_camera_hide_floor",
    "preview_attach_effect_to_camera",
};
// Kind u64. Like the uint keys, these and the vec3, vec2, graph node and transform node keys below
// are known to the dictionary but fall to the default branch of vyr__parse_data_line, so that
// reader leaves the store unchanged for them.
static const char* const vyr__u64_keys[] = {
    "image_hash", "paired_emitter_hash", "path_hash",
};
static const char* const vyr__vec3_keys[] = {
    "min_corner", "max_corner",
};
static const char* const vyr__vec2_keys[] = {
    "handle",
};
// Kind graph_node. Spellings such as "overtime_velocity_turbulance" are part of the format: a
// lookup hashes the exact characters, so a respelled entry no longer matches texts that hold the
// old one. To accept a second spelling, add it as a further key and raise the asserted count.
static const char* const vyr__graph_node_keys[] = {
    "global_life", "global_amount", "global_velocity", "global_noise", "global_width", "global_height",
    "global_weight", "global_spin", "global_roll_spin", "global_pitch_spin", "global_yaw_spin",
    "global_stretch", "global_overall_scale", "global_overal_scale", "global_intensity", "global_splatter",
    "global_emitter_width", "global_emitter_height", "global_emitter_depth", "property_emission_pitch",
    "property_emission_yaw", "property_emission_range", "property_splatter", "property_emitter_width",
    "property_emitter_height", "property_emitter_depth", "property_extrusion", "property_arc_size",
    "property_arc_offset", "base_life", "base_amount", "base_velocity", "base_width", "base_height",
    "base_weight", "base_spin", "base_roll_spin", "base_pitch_spin", "base_yaw_spin", "variation_life",
    "variation_amount", "variation_velocity", "variation_width", "variation_height",
    "variation_path_trajectory_scale", "variation_weight", "variation_spin", "variation_roll_spin",
    "variation_pitch_spin", "variation_yaw_spin", "variation_noise_resolution", "variation_motion_randomness",
    "overtime_velocity", "overtime_width", "overtime_height", "overtime_overal_scale",
    "overtime_overall_scale", "overtime_weight", "overtime_spin", "overtime_roll_spin", "overtime_pitch_spin",
    "overtime_yaw_spin", "overtime_stretch", "overtime_red", "overtime_green", "overtime_blue",
    "overtime_opacity", "overtime_blendfactor", "overtime_heat_response", "overtime_intensity",
    "overtime_red_hint", "overtime_green_hint", "overtime_blue_hint", "overtime_blendfactor_hint",
    "overtime_alpha_sharpness", "overtime_curved_alpha", "overtime_gradient_mapper",
    "overtime_velocity_turbulance", "overtime_direction_turbulance", "overtime_velocity_adjuster",
    "overtime_direction", "overtime_noise_resolution", "overtime_motion_randomness", "overtime_uv_offset_y",
    "overtime_uv_scale_y", "factor_life", "factor_velocity", "factor_size", "factor_intensity",
    "overlength_intensity", "overlength_alpha_sharpness", "overlength_curved_alpha",
    "overlength_gradient_map", "overlength_width", "overlength_fixed_angle", "overlength_morph_bias",
    "overtime_morph_amount", "overtime_noise_amount", "overtime_noise_scroll", "overlength_noise_envelope",
    "overtime_lag_amount", "overlength_lag_profile", "overtime_clip_offset", "overtime_clip_size",
    "overtime_clip_start", "overtime_clip_end",
};
// Kind transform_node. The prefix "propery_" is matched as it stands, for the same reason as the
// graph node spellings.
static const char* const vyr__transform_node_keys[] = {
    "transform_roll", "transform_pitch", "transform_yaw", "propery_emitter_roll", "propery_emitter_pitch",
    "propery_emitter_yaw", "transform_translate_x", "transform_translate_y", "transform_translate_z",
    "keyframe_translate_x", "keyframe_translate_y", "keyframe_translate_z",
};

// One row of the table that fills the dictionary: a key array and the single kind shared by its
// keys. The row borrows the static array and owns nothing.
struct vyr__key_list {
    vyr_data_type kind;
    const char* const* keys;
    // The sole bound for the fill loop, since the key arrays have no closing null pointer.
    uint32_t count;
};

// Takes the array itself, not a pointer to it, because the count comes from sizeof. With 8-byte
// pointers vyr__signed_keys gives 136 / 8 = 17; a plain pointer would give 8 / 8 = 1 and all keys
// after the first would be left out.
#define VYR__KEY_LIST(kind, keys) {kind, keys, (uint32_t)(sizeof(keys) / sizeof(keys[0]))}

// An array missing from this table is never entered, and its keys are then reported as unknown.
// Keep a key in one list only, since a lookup gives back a single kind. Keys must also stay within
// 63 characters and hold no "=", or vyr__parse_data_line cannot deliver them to the lookup.
static const vyr__key_list vyr__key_lists[] = {
    VYR__KEY_LIST(vyr_data_type_text, vyr__text_keys),
    VYR__KEY_LIST(vyr_data_type_int, vyr__signed_keys),
    VYR__KEY_LIST(vyr_data_type_uint, vyr__unsigned_keys),
    VYR__KEY_LIST(vyr_data_type_float, vyr__float_keys),
    VYR__KEY_LIST(vyr_data_type_bool, vyr__bool_keys),
    VYR__KEY_LIST(vyr_data_type_u64, vyr__u64_keys),
    VYR__KEY_LIST(vyr_data_type_vec3, vyr__vec3_keys),
    VYR__KEY_LIST(vyr_data_type_vec2, vyr__vec2_keys),
    VYR__KEY_LIST(vyr_data_type_graph_node, vyr__graph_node_keys),
    VYR__KEY_LIST(vyr_data_type_transform_node, vyr__transform_node_keys),
};

// These counts catch a slip the compiler accepts: without the comma between "zoom" and "scale" the
// two literals join into "zoomscale", both keys vanish and the float list drops from 90 to 89.
// Change the number together with its list. The ten counts add up to 354 keys; a misspelt key is
// not noticed here.
static_assert(sizeof(vyr__text_keys) / sizeof(vyr__text_keys[0]) == 1, "text keys");
static_assert(sizeof(vyr__signed_keys) / sizeof(vyr__signed_keys[0]) == 17, "signed keys");
static_assert(sizeof(vyr__unsigned_keys) / sizeof(vyr__unsigned_keys[0]) == 53, "unsigned keys");
static_assert(sizeof(vyr__float_keys) / sizeof(vyr__float_keys[0]) == 90, "float keys");
static_assert(sizeof(vyr__bool_keys) / sizeof(vyr__bool_keys[0]) == 69, "bool keys");
static_assert(sizeof(vyr__u64_keys) / sizeof(vyr__u64_keys[0]) == 3, "u64 keys");
static_assert(sizeof(vyr__vec3_keys) / sizeof(vyr__vec3_keys[0]) == 2, "vec3 keys");
static_assert(sizeof(vyr__vec2_keys) / sizeof(vyr__vec2_keys[0]) == 1, "vec2 keys");
static_assert(sizeof(vyr__graph_node_keys) / sizeof(vyr__graph_node_keys[0]) == 106, "graph node keys");
static_assert(sizeof(vyr__transform_node_keys) / sizeof(vyr__transform_node_keys[0]) == 12, "transform node keys");

// [SECTION] The dictionary

void vyr__initialise_dictionary(vyr_data_types_dictionary_s* dictionary) {
    // The map leads to positions in data, so the two are emptied together; clearing just one would
    // leave them out of step. This also lets the function run again on a dictionary that was
    // filled before.
    dictionary->kinds.map.clear();
    dictionary->kinds.data.clear();
    // Room is made up front for the whole key set, so that the inserts below need not keep growing
    // the storage.
    dictionary->kinds.map.reserve(VYR_DATA_DICTIONARY_KEYS);
    dictionary->kinds.data.reserve(VYR_DATA_DICTIONARY_KEYS);
    for (const vyr__key_list& list : vyr__key_lists) {
        for (uint32_t i = 0; i < list.count; i++) dictionary->kinds.Insert(list.keys[i], list.kind);
    }
    // Must stay the last step. The release store pairs with the acquire load in
    // vyr__context_dictionary: a thread that sees 1 also sees all the inserts above. Set any
    // earlier, it would let a thread on the path without the lock search a half-filled map.
    __atomic_store_n(&dictionary->initialised, 1u, __ATOMIC_RELEASE);
}

// Gives the current context's dictionary, filling it on first use, or null when there is no
// current context. The result points into the context, so it must not be used after the context is
// gone.
vyr_data_types_dictionary_s* vyr__context_dictionary(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return nullptr;
    vyr_data_types_dictionary_s* dictionary = &context->data_types;
    // Once the dictionary is filled, calls return here and take no lock.
    if (__atomic_load_n(&dictionary->initialised, __ATOMIC_ACQUIRE)) return dictionary;
    // Two threads may load their first files at once: one fills the dictionary, the other waits.
    vyr__spin_lock(&context->dictionary_lock);
    // Checked again under the lock, because another thread may have finished the fill while this
    // one waited. Without the second check the waiting thread would clear and refill the map while
    // the first is already reading it.
    if (!__atomic_load_n(&dictionary->initialised, __ATOMIC_ACQUIRE)) vyr__initialise_dictionary(dictionary);
    vyr__spin_unlock(&context->dictionary_lock);
    return dictionary;
}

// Frees the storage and resets the flag, so a later vyr__context_dictionary call fills the
// dictionary anew. It takes no lock and writes the flag plainly, so no other thread may be using
// or fetching the dictionary at that time.
void vyr__free_dictionary(vyr_data_types_dictionary_s* dictionary) {
    dictionary->kinds.free();
    dictionary->initialised = 0;
}

// Returns false for a null or unknown key and then leaves *kind untouched; kind may be null to ask
// just whether the key is known. The dictionary must be non-null, so check the result of
// vyr__context_dictionary first. The length leaves out the closing NUL: "name" is passed with 4.
bool vyr__get_data_type(vyr_data_types_dictionary_s* dictionary, const char* key, size_t length, vyr_data_type* kind) {
    if (!key) return false;
    // Hashed in a hasher of our own: lookups from several threads at once write nothing shared.
    vyr_hasher_s hasher;
    // The seed 0 and the length have to give the same hash that Insert derived from the listed
    // key, otherwise no key would be found. The search goes by this hash, not by comparing text.
    uint32_t index = dictionary->kinds.GetIndex(vyr_Hash(&hasher, key, length, 0));
    if (index == VYR_NONE) return false;
    if (kind) *kind = dictionary->kinds.data[index];
    return true;
}

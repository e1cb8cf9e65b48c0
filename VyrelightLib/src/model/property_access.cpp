// Every setting of an effect, emitter or ribbon emitter by its text name.
//
// [SECTION] The property table
// [SECTION] Finding a property's record
// [SECTION] The getter
// [SECTION] The setters
//
// One table row per name: the record the value lives in, its kind, the rule it is stored by and
// where in the record it sits. The getter and the five setters walk the same table, so a name is
// read back from the place it was stored in, and a setter handles only the names of its own kind
// (plus "frame_offset", which the integer setter also takes): a value is never stored through
// the wrong type.

#include "vyrelight.h"

#include <math.h>
#include <string.h>


// ------------------------------------------------------------------------------------------------
// [SECTION] The property table
// ------------------------------------------------------------------------------------------------

// Which record a property lives in, and so which descriptors have it.
enum vyr__property_record : uint8_t {
    // Offsets of these rows count from the start of vyr_effect_descriptor_s, so fields of the
    // descriptor and fields of its nested common part both resolve from one base pointer.
    vyr_record_descriptor,          // the descriptor itself: every type but folders
    // The shared properties act as a gate here and not as the base: vyr__record_of looks them up,
    // and when they exist it still answers the descriptor, where "delay_spawning" and
    // "image_end_frame" are kept.
    vyr_record_descriptor_shared,   // a descriptor field stored only when the descriptor has shared properties
    // An effect or a ribbon emitter answers 0 to both a read and a store of these names, although
    // the field exists in its descriptor too.
    vyr_record_descriptor_emitter,  // a descriptor field of emitters only
    // Found through the library by the descriptor's graph_list index, so the value belongs to the
    // list and not to the descriptor itself.
    vyr_record_graph_list,          // the descriptor's graph list
    vyr_record_shared,              // vyr_shared_emitter_properties_s
    vyr_record_particle,            // vyr_particle_emitter_properties_s: emitters
    vyr_record_gpu,                 // vyr_gpu_particle_properties_s: emitters
    vyr_record_ribbon,              // vyr_ribbon_emitter_properties_s: ribbon emitters
    // A read does not make the path: the getter answers 0 for a descriptor without one. A store
    // does make it, even a store of false to a path flag.
    vyr_record_path,                // the descriptor's current path, made on the first store
    // Kept in an array of the library and reached by the slot number in the effect's descriptor;
    // the two effect records below work the same way.
    vyr_record_sprite_sheet,        // effects
    vyr_record_sprite_data,         // effects
    vyr_record_preview_camera,      // effects
};

// How a value is stored and read back.
enum vyr__property_rule : uint8_t {
    // Setters write four bytes whatever the kind, and the getter copies eight for a u64 row. No
    // setter here passes the u64 kind, so "image_hash" and "paired_emitter_hash" can be read
    // through the table but not stored through it.
    vyr_rule_plain,               // stored and read as it is
    vyr_rule_setter_only,         // stored as it is; the getter does not know it
    // With a = 5, as for "sort_passes", 3 stores 3 and 9 stores 5.
    vyr_rule_at_most,             // the smaller of the value and a (unsigned)
    // The comparison is on the unsigned bits, so it also catches negative input on integer rows:
    // for "emission_distribution" with a = 4, -1 arrives as 0xFFFFFFFF and stores 0.
    vyr_rule_zero_from,           // a or more (unsigned) stores 0
    // For "emission_direction" a is 6 and b is 1, so 7 stores 1 while 5 stores 5. The signed
    // comparison leaves a negative value as it is, unlike the rule above.
    vyr_rule_signed_from,         // a or more (signed) stores b
    // Used for the division counts, which therefore are at least 1 after any store through this
    // table.
    vyr_rule_zero_stores_one,     // 0 stores 1
    vyr_rule_at_least_zero,       // the larger of 0 and the value
    // NaN stores 0, because fmaxf answers its other argument when one is NaN.
    vyr_rule_zero_to_one,         // 0 for a negative value, at most 1
    // NaN stores -1 here: fmaxf gives back the lower bound, and fminf then keeps it.
    vyr_rule_minus_one_to_one,    // -1 to 1
    // Both 0.0 and -0.0 compare equal to 0 and store 5; other values, negative ones included, are
    // stored unchanged.
    vyr_rule_zero_stores_five,    // 0 stores 5
    // With b set, two flags exclude each other: storing true under "draw_order_by_depth" clears
    // the by-age bit. Storing false clears bit a alone and does not switch the other flag on, so
    // both can be off.
    vyr_rule_flag,                // bit a of a u32 word; setting it also clears the bits b
    // Bits set this way are cleared through the whole word instead: storing 0 under
    // "animation_flags" writes 4, which drops the loop, seamless and transparency bits together.
    vyr_rule_flag_set_only,       // bit a: true sets it, false leaves it as it is
    // Read and written as a single byte; a four-byte store here would run over the three bytes
    // that follow it in the record.
    vyr_rule_byte,                // a u8 boolean
    vyr_rule_byte_always_clear,   // a u8 boolean that every store clears
    // What is read back is not what was stored: storing 3 writes 7, and the getter then answers 4.
    // The low bits of "animation_flags" are read through the names of their own flags.
    vyr_rule_with_four,           // stored with bit 4 set; the getter answers only bit 4
    // The word is shared with other GPU particle flags, so a store replaces two bits and keeps
    // thirty; a value of 6 stores 2.
    vyr_rule_low_two_bits,        // the low 2 bits of a u32 word; the other bits stay
    // Shares its word with "emission_steps_restart" (bit 0x1), which a store keeps, and with
    // "emission_ring", which is the same 0x2 bit under another name.
    vyr_rule_emission_layout,     // layout bits 0x2 (1) and 0x4 (2) of the emission steps' flags
    // The row's offset names the spacing, but a store changes two fields of the particle record:
    // the spacing and the maximum rate.
    vyr_rule_rate_over_distance,  // an older setting turned into the spawn spacing; setter only
};

// One row of the table, filled by position, so a change to the order of these fields must be
// carried into VYR_ROW, VYR_RULE, VYR_FLAG and the "frame_offset" row that is written out by hand.
// A value's address is the start of its record, from vyr__record_of, plus the offset.
struct vyr__property_s {
    const char* name;
    vyr__property_record record;
    // Decides which setter may store the value and which member of the answer's union the caller
    // should read.
    uint8_t kind;       // vyr_data_type: 1, 2, 3, 5 or 7
    vyr__property_rule rule;
    // Set for "frame_offset" alone. The integer's 32 bits are stored unchanged in the unsigned
    // field.
    uint8_t also_int;   // the integer setter stores it too
    uint32_t offset;    // of the value (or flag word) in its record
    // Held unsigned for all rules; vyr_rule_signed_from casts it back to int32_t before comparing.
    uint32_t a;         // the rule's first number (a bound, or a flag bit)
    // For a flag row 0 means that setting the flag clears no other bit, since the mask ~0 keeps
    // the whole word.
    uint32_t b;         // the rule's second number (a stored value, or the bits a flag clears)
};

#define VYR_D(field) (uint32_t) offsetof(vyr_effect_descriptor_s, field)
// The common part lies inside the descriptor, so its own offset is added to the field's; the sum
// can be used with the same base pointer as VYR_D.
#define VYR_C(field) (uint32_t)(offsetof(vyr_effect_descriptor_s, common) + offsetof(vyr_common_state_properties_s, field))
// Takes nested fields as well, such as emission_steps.flags or camera.pitch, so a value inside a
// sub-structure needs no record of its own.
#define VYR_AT(type, field) (uint32_t) offsetof(type, field)

// Short names for the kinds to keep the rows narrow; they and the row macros are undefined again
// right after the table.
#define VYR_I32 vyr_data_type_int
#define VYR_U32 vyr_data_type_uint
#define VYR_F32 vyr_data_type_float
#define VYR_BOOL vyr_data_type_bool
#define VYR_U64 vyr_data_type_u64

// Rows of a record, with the plain rule and no numbers unless given.
#define VYR_ROW(name, record, kind, offset) {name, record, kind, vyr_rule_plain, 0, offset, 0, 0}
// For a row whose stored value can differ from the one given, or which the getter treats
// specially. a and b must be written even when the rule ignores them.
#define VYR_RULE(name, record, kind, rule, offset, a, b) {name, record, kind, rule, 0, offset, a, b}
// A flag that stands alone. A flag that has to switch another one off needs VYR_RULE with
// vyr_rule_flag and the other bit as b.
#define VYR_FLAG(name, record, offset, bit) {name, record, VYR_BOOL, vyr_rule_flag, 0, offset, bit, 0}

// These aliases only shorten the rows below; unlike the macros they stay defined for the rest of
// the source.
typedef vyr_shared_emitter_properties_s vyr__shared;
typedef vyr_particle_emitter_properties_s vyr__particle;
typedef vyr_gpu_particle_properties_s vyr__gpu;
typedef vyr_ribbon_emitter_properties_s vyr__ribbon;
typedef vyr_emitter_path_s vyr__path;
typedef vyr_sprite_sheet_settings_s vyr__sheet;
typedef vyr_sprite_data_settings_s vyr__data;
typedef vyr_preview_camera_settings_s vyr__preview;

// In the getter's search order: descriptor fields and flag words, shared properties, particle and
// GPU or ribbon properties, the path, the effect settings.
static const vyr__property_s vyr__properties[] = {
    // Descriptor fields.
    VYR_RULE("version", vyr_record_descriptor, VYR_U32, vyr_rule_setter_only, VYR_D(version), 0, 0),
    VYR_RULE("sort_passes", vyr_record_descriptor, VYR_U32, vyr_rule_at_most, VYR_D(sort_passes), 5, 0),
    VYR_RULE("loop_length", vyr_record_descriptor, VYR_F32, vyr_rule_at_least_zero, VYR_C(loop_length), 0, 0),
    VYR_ROW("emitter_handle_x", vyr_record_descriptor, VYR_F32, VYR_D(emitter_handle_x)),
    VYR_ROW("emitter_handle_y", vyr_record_descriptor, VYR_F32, VYR_D(emitter_handle_y)),
    VYR_ROW("emitter_handle_z", vyr_record_descriptor, VYR_F32, VYR_D(emitter_handle_z)),
    VYR_ROW("warmup_time", vyr_record_descriptor, VYR_F32, VYR_D(warmup_time)),
    VYR_RULE("noise_base_offset_range", vyr_record_descriptor, VYR_F32, vyr_rule_at_least_zero, VYR_D(noise_base_offset_range), 0, 0),
    VYR_ROW("delay_spawning", vyr_record_descriptor_shared, VYR_F32, VYR_C(delay_spawning)),
    VYR_ROW("image_end_frame", vyr_record_descriptor_shared, VYR_F32, VYR_C(image_end_frame)),
    VYR_ROW("angle_offset", vyr_record_descriptor_emitter, VYR_F32, VYR_C(angle_offset)),
    VYR_ROW("angle_offset_pitch", vyr_record_descriptor_emitter, VYR_F32, VYR_C(angle_offset_pitch)),
    VYR_ROW("angle_offset_yaw", vyr_record_descriptor_emitter, VYR_F32, VYR_C(angle_offset_yaw)),
    VYR_ROW("color_interpolation_mode", vyr_record_graph_list, VYR_I32, VYR_AT(vyr_graph_list_s, color_interpolation_mode)),

    // State flags.
    VYR_FLAG("random_color", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_RANDOM_COLOR),
    VYR_FLAG("relative_position", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_RELATIVE_POSITION),
    VYR_FLAG("single", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_SINGLE),
    VYR_FLAG("spawn_on_grid", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_SPAWN_ON_GRID),
    VYR_FLAG("grid_spawn_clockwise", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_GRID_SPAWN_CLOCKWISE),
    VYR_FLAG("fill_area", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_FILL_AREA),
    VYR_FLAG("emitter_handle_auto_center", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_EMITTER_HANDLE_AUTO_CENTER),
    VYR_FLAG("image_animate", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_IMAGE_ANIMATE),
    VYR_FLAG("image_reverse_animation", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_IMAGE_REVERSE_ANIMATION),
    VYR_FLAG("image_play_once", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_IMAGE_PLAY_ONCE),
    VYR_FLAG("image_random_start_frame", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_IMAGE_RANDOM_START_FRAME),
    VYR_FLAG("grid_spawn_random", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_GRID_SPAWN_RANDOM),
    VYR_FLAG("spawn_location_source", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_SPAWN_LOCATION_SOURCE),
    VYR_FLAG("use_color_hint", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_USE_COLOR_HINT),
    VYR_FLAG("exclude_from_global_hue", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE),
    VYR_FLAG("hidden", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_HIDDEN),
    VYR_FLAG("uniform_distribution", vyr_record_descriptor, VYR_C(state_flags), VYR_STATE_UNIFORM_DISTRIBUTION),

    // Property flags.
    VYR_FLAG("edge_traversal", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_EDGE_TRAVERSAL),
    VYR_FLAG("base_uniform_size", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_BASE_UNIFORM_SIZE),
    VYR_FLAG("lifetime_uniform_size", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_LIFETIME_UNIFORM_SIZE),
    VYR_FLAG("wrap_single_sprite", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_WRAP_SINGLE_SPRITE),
    VYR_FLAG("use_spawn_ratio", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_USE_SPAWN_RATIO),
    VYR_FLAG("area_open_ends", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_AREA_OPEN_ENDS),
    VYR_FLAG("match_amount_to_grid_points", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS),
    VYR_FLAG("run_on_gpu", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_RUN_ON_GPU),
    VYR_FLAG("alt_velocity_lifetime_sampling", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING),
    VYR_FLAG("alt_color_lifetime_sampling", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING),
    VYR_FLAG("alt_size_lifetime_sampling", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING),
    VYR_FLAG("relative_angle", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_RELATIVE_ANGLE),
    VYR_FLAG("use_path_as_trajectory", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_USE_PATH_AS_TRAJECTORY),
    VYR_FLAG("orient_to_camera", vyr_record_descriptor, VYR_C(property_flags), VYR_PROPERTY_ORIENT_TO_CAMERA),

    // Ribbon flags.
    VYR_FLAG("static_ribbon", vyr_record_descriptor, VYR_D(ribbon_flags), VYR_RIBBON_STATIC),
    VYR_FLAG("ribbon_path_morph", vyr_record_descriptor, VYR_D(ribbon_flags), VYR_RIBBON_PATH_MORPH),
    VYR_FLAG("ribbon_noise", vyr_record_descriptor, VYR_D(ribbon_flags), VYR_RIBBON_NOISE),
    VYR_FLAG("ribbon_lag", vyr_record_descriptor, VYR_D(ribbon_flags), VYR_RIBBON_LAG),
    VYR_FLAG("ribbon_orient_to_surface_normal", vyr_record_descriptor, VYR_D(ribbon_flags), VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL),

    // Effect flags; the two draw orders exclude each other.
    VYR_RULE("draw_order_by_depth", vyr_record_descriptor, VYR_BOOL, vyr_rule_flag, VYR_D(effect_flags), VYR_EFFECT_DRAW_ORDER_BY_DEPTH, VYR_EFFECT_DRAW_ORDER_BY_AGE),
    VYR_FLAG("guaranteed_draw_order", vyr_record_descriptor, VYR_D(effect_flags), VYR_EFFECT_GUARANTEED_DRAW_ORDER),
    VYR_RULE("draw_order_by_age", vyr_record_descriptor, VYR_BOOL, vyr_rule_flag, VYR_D(effect_flags), VYR_EFFECT_DRAW_ORDER_BY_AGE, VYR_EFFECT_DRAW_ORDER_BY_DEPTH),
    VYR_FLAG("include_in_sprite_data_export", vyr_record_descriptor, VYR_D(effect_flags), VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT),
    VYR_FLAG("global_uniform_size", vyr_record_descriptor, VYR_D(effect_flags), VYR_EFFECT_GLOBAL_UNIFORM_SIZE),
    VYR_FLAG("user_spawn_locations", vyr_record_descriptor, VYR_D(effect_flags), VYR_EFFECT_USER_SPAWN_LOCATIONS),

    // Shared emitter properties.
    VYR_ROW("image_frame_rate", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, image_frame_rate)),
    VYR_ROW("image_start_frame", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, image_start_frame)),
    VYR_ROW("emission_type", vyr_record_shared, VYR_I32, VYR_AT(vyr__shared, emission_type)),
    VYR_ROW("grid_rows", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, grid_rows)),
    VYR_ROW("grid_columns", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, grid_columns)),
    VYR_ROW("grid_depth", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, grid_depth)),
    VYR_ROW("image_hash", vyr_record_shared, VYR_U64, VYR_AT(vyr__shared, image_hash)),
    VYR_ROW("paired_emitter_hash", vyr_record_shared, VYR_U64, VYR_AT(vyr__shared, paired_emitter_hash)),
    VYR_ROW("spawn_amount", vyr_record_shared, VYR_U32, VYR_AT(vyr__shared, spawn_amount)),
    VYR_ROW("spawn_amount_variation", vyr_record_shared, VYR_U32, VYR_AT(vyr__shared, spawn_amount_variation)),
    VYR_ROW("single_shot_limit", vyr_record_shared, VYR_U32, VYR_AT(vyr__shared, single_shot_limit)),
    VYR_ROW("single_decay_amount", vyr_record_shared, VYR_U32, VYR_AT(vyr__shared, single_decay_amount)),
    VYR_RULE("single_decay_time", vyr_record_shared, VYR_F32, vyr_rule_at_least_zero, VYR_AT(vyr__shared, single_decay_time), 0, 0),
    VYR_RULE("single_decay_shape", vyr_record_shared, VYR_F32, vyr_rule_at_least_zero, VYR_AT(vyr__shared, single_decay_shape), 0, 0),
    VYR_RULE("layer", vyr_record_shared, VYR_U32, vyr_rule_at_most, VYR_AT(vyr__shared, layer), 3, 0),
    VYR_ROW("base_noise_step_x", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, base_noise_step_x)),
    VYR_ROW("base_noise_step_y", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, base_noise_step_y)),
    VYR_ROW("base_noise_step_z", vyr_record_shared, VYR_F32, VYR_AT(vyr__shared, base_noise_step_z)),
    VYR_RULE("noise_offset_variation", vyr_record_shared, VYR_F32, vyr_rule_at_least_zero, VYR_AT(vyr__shared, noise_offset_variation), 0, 0),

    // Particle-emitter properties.
    VYR_RULE("vector_align_type", vyr_record_particle, VYR_U32, vyr_rule_zero_from, VYR_AT(vyr__particle, vector_align_type), 4, 0),
    VYR_ROW("angle_setting", vyr_record_particle, VYR_U32, VYR_AT(vyr__particle, angle_setting)),
    VYR_RULE("emission_direction", vyr_record_particle, VYR_I32, vyr_rule_signed_from, VYR_AT(vyr__particle, emission_direction), 6, 1),
    VYR_ROW("noise_algorithm", vyr_record_particle, VYR_I32, VYR_AT(vyr__particle, noise_algorithm)),
    VYR_ROW("end_behaviour", vyr_record_particle, VYR_I32, VYR_AT(vyr__particle, end_behaviour)),
    VYR_ROW("drag_half_life", vyr_record_particle, VYR_F32, VYR_AT(vyr__particle, drag_half_life)),
    VYR_ROW("drag_variation", vyr_record_particle, VYR_F32, VYR_AT(vyr__particle, drag_variation)),
    VYR_RULE("noise_speed_bias", vyr_record_particle, VYR_F32, vyr_rule_minus_one_to_one, VYR_AT(vyr__particle, noise_speed_bias), 0, 0),
    VYR_ROW("spawn_impulse", vyr_record_particle, VYR_F32, VYR_AT(vyr__particle, spawn_impulse)),
    VYR_ROW("spawn_impulse_variation", vyr_record_particle, VYR_F32, VYR_AT(vyr__particle, spawn_impulse_variation)),
    VYR_RULE("spawn_distance_spacing", vyr_record_particle, VYR_F32, vyr_rule_at_least_zero, VYR_AT(vyr__particle, spawn_distance_spacing), 0, 0),
    VYR_RULE("spawn_distance_max_rate", vyr_record_particle, VYR_F32, vyr_rule_at_least_zero, VYR_AT(vyr__particle, spawn_distance_max_rate), 0, 0),
    VYR_RULE("spawn_rate_over_distance", vyr_record_particle, VYR_F32, vyr_rule_rate_over_distance, VYR_AT(vyr__particle, spawn_distance_spacing), 0, 0),
    VYR_RULE("emission_distribution", vyr_record_particle, VYR_I32, vyr_rule_zero_from, VYR_AT(vyr__particle, emission_steps.distribution), 4, 0),
    VYR_RULE("roll_distribution", vyr_record_particle, VYR_I32, vyr_rule_zero_from, VYR_AT(vyr__particle, roll_steps.distribution), 4, 0),
    VYR_RULE("emission_divisions", vyr_record_particle, VYR_U32, vyr_rule_zero_stores_one, VYR_AT(vyr__particle, emission_steps.divisions), 0, 0),
    VYR_RULE("roll_divisions", vyr_record_particle, VYR_U32, vyr_rule_zero_stores_one, VYR_AT(vyr__particle, roll_steps.divisions), 0, 0),
    VYR_RULE("emission_jitter", vyr_record_particle, VYR_F32, vyr_rule_zero_to_one, VYR_AT(vyr__particle, emission_steps.jitter), 0, 0),
    VYR_RULE("roll_jitter", vyr_record_particle, VYR_F32, vyr_rule_zero_to_one, VYR_AT(vyr__particle, roll_steps.jitter), 0, 0),
    VYR_RULE("emission_layout", vyr_record_particle, VYR_I32, vyr_rule_emission_layout, VYR_AT(vyr__particle, emission_steps.flags), 0, 0),
    VYR_FLAG("emission_steps_restart", vyr_record_particle, VYR_AT(vyr__particle, emission_steps.flags), 0x1),
    VYR_FLAG("emission_ring", vyr_record_particle, VYR_AT(vyr__particle, emission_steps.flags), 0x2),
    VYR_FLAG("roll_steps_restart", vyr_record_particle, VYR_AT(vyr__particle, roll_steps.flags), 0x1),

    // The GPU particle-properties row.
    VYR_ROW("image_handle_x", vyr_record_gpu, VYR_F32, VYR_AT(vyr__gpu, image_handle_x)),
    VYR_ROW("image_handle_y", vyr_record_gpu, VYR_F32, VYR_AT(vyr__gpu, image_handle_y)),
    VYR_RULE("billboard_option", vyr_record_gpu, VYR_U32, vyr_rule_low_two_bits, VYR_AT(vyr__gpu, flags), 0, 0),

    // Ribbon emitter properties.
    VYR_ROW("ribbon_segment_count", vyr_record_ribbon, VYR_U32, VYR_AT(vyr__ribbon, ribbon_segment_count)),
    VYR_ROW("ribbon_shader_type", vyr_record_ribbon, VYR_U32, VYR_AT(vyr__ribbon, ribbon_shader_type)),
    VYR_ROW("ribbon_noise_algorithm", vyr_record_ribbon, VYR_U32, VYR_AT(vyr__ribbon, ribbon_noise_algorithm)),
    VYR_ROW("ribbon_noise_octaves", vyr_record_ribbon, VYR_U32, VYR_AT(vyr__ribbon, ribbon_noise_octaves)),
    VYR_ROW("ribbon_noise_frequency", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_noise_frequency)),
    VYR_ROW("ribbon_noise_speed", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_noise_speed)),
    VYR_ROW("ribbon_noise_phase_range", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_noise_phase_range)),
    VYR_ROW("ribbon_noise_lock_rate", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_noise_lock_rate)),
    VYR_ROW("ribbon_lag_time", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_lag_time)),
    VYR_ROW("ribbon_fixed_angle_normal_x", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_fixed_angle_normal_x)),
    VYR_ROW("ribbon_fixed_angle_normal_y", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_fixed_angle_normal_y)),
    VYR_ROW("ribbon_fixed_angle_normal_z", vyr_record_ribbon, VYR_F32, VYR_AT(vyr__ribbon, ribbon_fixed_angle_normal_z)),

    // The current path; the two path modes exclude each other.
    VYR_ROW("maximum_active_paths", vyr_record_path, VYR_U32, VYR_AT(vyr__path, maximum_active_paths)),
    VYR_ROW("maximum_path_cycles", vyr_record_path, VYR_U32, VYR_AT(vyr__path, maximum_path_cycles)),
    VYR_ROW("path_node_count", vyr_record_path, VYR_U32, VYR_AT(vyr__path, path_node_count)),
    VYR_RULE("path_rotation_divisions", vyr_record_path, VYR_U32, vyr_rule_zero_stores_one, VYR_AT(vyr__path, rotation_steps.divisions), 0, 0),
    VYR_ROW("path_extrusion_type", vyr_record_path, VYR_I32, VYR_AT(vyr__path, path_extrusion_type)),
    VYR_RULE("path_rotation_distribution", vyr_record_path, VYR_I32, vyr_rule_zero_from, VYR_AT(vyr__path, rotation_steps.distribution), 4, 0),
    VYR_ROW("path_rotation_range", vyr_record_path, VYR_F32, VYR_AT(vyr__path, path_rotation_range)),
    VYR_ROW("path_rotation_pitch", vyr_record_path, VYR_F32, VYR_AT(vyr__path, path_rotation_pitch)),
    VYR_ROW("path_rotation_yaw", vyr_record_path, VYR_F32, VYR_AT(vyr__path, path_rotation_yaw)),
    VYR_ROW("path_rotation_lifetime", vyr_record_path, VYR_F32, VYR_AT(vyr__path, path_rotation_lifetime)),
    VYR_ROW("path_rotation_stagger", vyr_record_path, VYR_F32, VYR_AT(vyr__path, path_rotation_stagger)),
    VYR_ROW("path_handle_x", vyr_record_path, VYR_F32, VYR_AT(vyr__path, offset.x)),
    VYR_ROW("path_handle_y", vyr_record_path, VYR_F32, VYR_AT(vyr__path, offset.y)),
    VYR_ROW("path_handle_z", vyr_record_path, VYR_F32, VYR_AT(vyr__path, offset.z)),
    VYR_RULE("path_rotation_jitter", vyr_record_path, VYR_F32, vyr_rule_zero_to_one, VYR_AT(vyr__path, rotation_steps.jitter), 0, 0),
    VYR_RULE("path_mode_origin", vyr_record_path, VYR_BOOL, vyr_rule_flag, VYR_AT(vyr__path, flags), VYR_PATH_MODE_ORIGIN, VYR_PATH_MODE_NODE),
    VYR_RULE("path_mode_node", vyr_record_path, VYR_BOOL, vyr_rule_flag, VYR_AT(vyr__path, flags), VYR_PATH_MODE_NODE, VYR_PATH_MODE_ORIGIN),
    VYR_FLAG("path_reverse_direction", vyr_record_path, VYR_AT(vyr__path, flags), VYR_PATH_REVERSE_DIRECTION),
    VYR_FLAG("path_rotation_range_yaw_only", vyr_record_path, VYR_AT(vyr__path, flags), VYR_PATH_ROTATION_RANGE_YAW_ONLY),
    VYR_FLAG("path_rotation_steps_restart", vyr_record_path, VYR_AT(vyr__path, rotation_steps.flags), 0x1),

    // Sprite-sheet settings.
    VYR_ROW("frame_width", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, frame_width)),
    VYR_ROW("frame_height", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, frame_height)),
    VYR_ROW("zoom", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, zoom)),
    VYR_ROW("scale", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, scale)),
    VYR_ROW("playback_speed", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, playback_speed)),
    VYR_ROW("animation_offset_into_camera", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, animation_offset_into_camera)),
    VYR_ROW("position_x", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, position_x)),
    VYR_ROW("position_y", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, position_y)),
    VYR_ROW("position_z", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, position_z)),
    VYR_ROW("camera_position_x", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.position_x)),
    VYR_ROW("camera_position_y", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.position_y)),
    VYR_ROW("camera_position_z", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.position_z)),
    VYR_ROW("camera_pitch", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.pitch)),
    VYR_ROW("camera_yaw", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.yaw)),
    VYR_ROW("camera_fov", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.fov)),
    VYR_ROW("camera_floor_height", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.floor_height)),
    VYR_ROW("camera_isometric_scale", vyr_record_sprite_sheet, VYR_F32, VYR_AT(vyr__sheet, camera.isometric_scale)),
    VYR_ROW("frames", vyr_record_sprite_sheet, VYR_U32, VYR_AT(vyr__sheet, frames)),
    VYR_ROW("export_frame_count", vyr_record_sprite_sheet, VYR_U32, VYR_AT(vyr__sheet, export_frame_count)),
    VYR_ROW("current_frame", vyr_record_sprite_sheet, VYR_U32, VYR_AT(vyr__sheet, current_frame)),
    VYR_ROW("seed", vyr_record_sprite_sheet, VYR_U32, VYR_AT(vyr__sheet, seed)),
    {"frame_offset", vyr_record_sprite_sheet, VYR_U32, vyr_rule_plain, 1, VYR_AT(vyr__sheet, frame_offset), 0, 0},
    VYR_ROW("extra_frames_count", vyr_record_sprite_sheet, VYR_I32, VYR_AT(vyr__sheet, extra_frames_count)),
    VYR_ROW("animation_view_mode", vyr_record_sprite_sheet, VYR_I32, VYR_AT(vyr__sheet, animation_view_mode)),
    VYR_ROW("export_option", vyr_record_sprite_sheet, VYR_I32, VYR_AT(vyr__sheet, export_option)),
    VYR_RULE("color_option", vyr_record_sprite_sheet, VYR_I32, vyr_rule_signed_from, VYR_AT(vyr__sheet, color_option), 4, 0),
    VYR_RULE("animation_flags", vyr_record_sprite_sheet, VYR_U32, vyr_rule_with_four, VYR_AT(vyr__sheet, animation_flags), 0, 0),
    VYR_RULE("loop", vyr_record_sprite_sheet, VYR_BOOL, vyr_rule_flag_set_only, VYR_AT(vyr__sheet, animation_flags), 0x1, 0),
    VYR_RULE("seamless", vyr_record_sprite_sheet, VYR_BOOL, vyr_rule_flag_set_only, VYR_AT(vyr__sheet, animation_flags), 0x2, 0),
    VYR_RULE("export_with_transparency", vyr_record_sprite_sheet, VYR_BOOL, vyr_rule_flag_set_only, VYR_AT(vyr__sheet, animation_flags), 0x8, 0),
    VYR_RULE("camera_isometric", vyr_record_sprite_sheet, VYR_BOOL, vyr_rule_byte_always_clear, VYR_AT(vyr__sheet, camera.isometric), 0, 0),
    VYR_RULE("camera_hide_floor", vyr_record_sprite_sheet, VYR_BOOL, vyr_rule_byte, VYR_AT(vyr__sheet, camera.hide_floor), 0, 0),

    // Sprite-data settings.
    VYR_ROW("sprite_data_frames", vyr_record_sprite_data, VYR_U32, VYR_AT(vyr__data, frames)),
    VYR_ROW("sprite_data_frame_offset", vyr_record_sprite_data, VYR_U32, VYR_AT(vyr__data, frame_offset)),
    VYR_ROW("sprite_data_extra_frames_count", vyr_record_sprite_data, VYR_U32, VYR_AT(vyr__data, extra_frames_count)),
    VYR_ROW("sprite_data_seed", vyr_record_sprite_data, VYR_U32, VYR_AT(vyr__data, seed)),
    VYR_RULE("sprite_data_flags", vyr_record_sprite_data, VYR_U32, vyr_rule_with_four, VYR_AT(vyr__data, flags), 0, 0),
    VYR_ROW("sprite_data_playback_speed", vyr_record_sprite_data, VYR_F32, VYR_AT(vyr__data, playback_speed)),
    VYR_ROW("sprite_data_recording_frame_rate", vyr_record_sprite_data, VYR_F32, VYR_AT(vyr__data, recording_frame_rate)),

    // Preview-camera settings.
    VYR_ROW("preview_camera_position_x", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.position_x)),
    VYR_ROW("preview_camera_position_y", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.position_y)),
    VYR_ROW("preview_camera_position_z", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.position_z)),
    VYR_ROW("preview_camera_pitch", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.pitch)),
    VYR_ROW("preview_camera_yaw", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.yaw)),
    VYR_ROW("preview_camera_fov", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.fov)),
    VYR_ROW("preview_camera_floor_height", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, camera.floor_height)),
    VYR_RULE("preview_camera_isometric_scale", vyr_record_preview_camera, VYR_F32, vyr_rule_zero_stores_five, VYR_AT(vyr__preview, camera.isometric_scale), 0, 0),
    VYR_ROW("preview_effect_z_offset", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, preview_effect_z_offset)),
    VYR_ROW("preview_camera_speed", vyr_record_preview_camera, VYR_F32, VYR_AT(vyr__preview, preview_camera_speed)),
    VYR_ROW("preview_camera_view_mode", vyr_record_preview_camera, VYR_I32, VYR_AT(vyr__preview, preview_camera_view_mode)),
    VYR_RULE("preview_camera_isometric", vyr_record_preview_camera, VYR_BOOL, vyr_rule_byte, VYR_AT(vyr__preview, camera.isometric), 0, 0),
    VYR_RULE("preview_camera_hide_floor", vyr_record_preview_camera, VYR_BOOL, vyr_rule_byte, VYR_AT(vyr__preview, camera.hide_floor), 0, 0),
    VYR_RULE("preview_attach_effect_to_camera", vyr_record_preview_camera, VYR_BOOL, vyr_rule_byte, VYR_AT(vyr__preview, preview_attach_effect_to_camera), 0, 0),
};

#undef VYR_D
#undef VYR_C
#undef VYR_AT
#undef VYR_I32
#undef VYR_U32
#undef VYR_F32
#undef VYR_BOOL
#undef VYR_U64
#undef VYR_ROW
#undef VYR_RULE
#undef VYR_FLAG

// Worked out from the array, so a new row is counted without further change. The descriptor's own
// "name" has no row and is not part of the count.
uint32_t vyr__get_property_count(void) {
    return (uint32_t)(sizeof(vyr__properties) / sizeof(vyr__properties[0]));
}

// Lets a caller list the table by counting index up from 0 until null comes back. The text
// returned is a string literal and needs no freeing. Names that the getter refuses, such as
// "version", are listed too.
const char* vyr__get_property_name(uint32_t index, uint32_t* kind) {
    // Past the end, `kind` is left as the caller had it.
    if (index >= vyr__get_property_count()) return nullptr;
    if (kind) *kind = vyr__properties[index].kind;
    return vyr__properties[index].name;
}

// The table's rows by name: an open-addressed index of FNV-1a hashes, built once. A name the table
// holds twice is found at its first row, as a walk down the table finds it.
namespace {

// The power of two lets a mask do the work of a remainder. At four slots to a row it has room for
// 256 rows; beyond that the assertion in the constructor stops the build and this number has to be
// doubled.
constexpr uint32_t kPropertyIndexSize = 1024; // a power of two, over four times the rows

// Used both to build the index and to search it; the two must agree, or a stored name would be
// looked for in the wrong slots. The multiplication wraps at 32 bits, which is well defined for
// unsigned numbers.
uint32_t vyr__name_hash(const char* name) {
    uint32_t hash = 2166136261u;
    // Reading through unsigned char keeps bytes from 0x80 up positive, so a name hashes alike
    // whether plain char is signed or not.
    for (const unsigned char* c = (const unsigned char*)name; *c; c++) hash = (hash ^ *c) * 16777619u;
    return hash;
}

// Collisions are settled by linear probing: a name whose slot is taken moves on to the next free
// one, wrapping from slot 1023 to slot 0. Nothing is ever removed, which is what lets a search
// stop at the first empty slot.
struct vyr__property_index_s {
    // The row is kept plus one so that 0 can mean empty: row 0 is stored as 1. With 256 rows at
    // the most, sixteen bits are plenty.
    uint16_t rows[kPropertyIndexSize]; // row + 1; 0 for an empty slot

    vyr__property_index_s() {
        // A build-time check: besides keeping probes short, the free slots guarantee that the
        // probing loops here and in vyr__find_property come to an end.
        static_assert(sizeof(vyr__properties) / sizeof(vyr__properties[0]) * 4 <= kPropertyIndexSize, "the index keeps a quarter full");
        // The loop below reads slots before it has written them, so they must all start out empty.
        memset(rows, 0, sizeof(rows));
        const uint32_t count = (uint32_t)(sizeof(vyr__properties) / sizeof(vyr__properties[0]));
        // Rows are entered from the top of the table down, which is why the first of two equal
        // names wins.
        for (uint32_t row = 0; row < count; row++) {
            const char* name = vyr__properties[row].name;
            // The mask 1023 keeps the low ten bits of the hash, so the start is a valid slot in
            // any case.
            uint32_t at = vyr__name_hash(name) & (kPropertyIndexSize - 1);
            while (rows[at] && strcmp(vyr__properties[rows[at] - 1].name, name) != 0) at = (at + 1) & (kPropertyIndexSize - 1);
            // Probing stops either at an empty slot or at a slot that holds the same name already;
            // only the first case adds an entry.
            if (!rows[at]) rows[at] = (uint16_t)(row + 1); // a repeated name keeps its first row
        }
    }
};

} // namespace

// The row for a name, or null when the table has none. The getter and vyr__assign both come
// through here, so a name leads both to the same row. The comparison is exact, including upper and
// lower case.
static const vyr__property_s* vyr__find_property(const char* name) {
    if (!name) return nullptr;
    // Built on the first call that gets this far and constant from then on; C++ makes the
    // initialisation of a local static safe when several threads arrive at once.
    static const vyr__property_index_s index;
    // Follows the same slots as the constructor did, starting from the same hash.
    for (uint32_t at = vyr__name_hash(name) & (kPropertyIndexSize - 1); index.rows[at]; at = (at + 1) & (kPropertyIndexSize - 1)) {
        // Takes back the 1 that was added when the row was stored.
        const vyr__property_s& property = vyr__properties[index.rows[at] - 1];
        // The text must be compared as well, because different names can share a slot or be pushed
        // into each other's neighbourhood.
        if (strcmp(property.name, name) == 0) return &property;
    }
    // An empty slot was reached: had the name been in the table, the constructor would have put it
    // in that slot or in an earlier one of the same walk.
    return nullptr;
}

// The name held by a setter's key; null when its text does not end within its 256 bytes.
static const char* vyr__key_text(const vyr_str_t<256>* key) {
    // The hash and strcmp both read up to the terminator, so its presence is established first,
    // without looking beyond the array.
    if (!key || !memchr(key->text, 0, sizeof(key->text))) return nullptr;
    return key->text;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Finding a property's record
// ------------------------------------------------------------------------------------------------

// Slot `slot` of an effect's settings array; null when the descriptor is not an effect or the slot
// lies outside the array (an emitter's settings slots are 0 and would name another effect's record).
template <typename T>
static uint8_t* vyr__effect_settings(vyr_effect_descriptor_s* descriptor, vyr_vector_t<T> vyr_library_s::*array, uint32_t slot) {
    // One function serves the three settings arrays: the caller names the array by a pointer to
    // member, and the result is given as bytes so that a row's offset can be added to it.
    vyr_library_s* library = descriptor->library;
    // The order matters: the type is tested before the slot is given any meaning, and the library
    // before its array is touched. A slot equal to the size is already outside.
    if (descriptor->type != vyr_type_effect || !library || slot >= (library->*array).size) return nullptr;
    // Points into the array's own storage, so it is meant for use at once and not for keeping
    // while the array may grow.
    return (uint8_t*)&(library->*array).data[slot];
}

// The start of the record `record` of the descriptor; null when the descriptor does not have it.
// With `make_path` a descriptor without a path is given one first.
static uint8_t* vyr__record_of(vyr_effect_descriptor_s* descriptor, vyr__property_record record, bool make_path) {
    // Folders are turned away before the switch, so no name in the table can be read from or
    // stored in one; "name" alone works for them, as it does not pass through here.
    if (descriptor->type == vyr_type_folder) return nullptr;
    switch (record) {
    case vyr_record_descriptor:
        // Whether the field means anything for this type is not checked: an emitter accepts a
        // store to an effect flag such as "draw_order_by_age".
        return (uint8_t*)descriptor;
    case vyr_record_descriptor_shared:
        // Answers the descriptor and not the record just looked up, since the row's offset was
        // taken from the descriptor.
        return vyr__get_shared_emitter_properties(descriptor) ? (uint8_t*)descriptor : nullptr;
    case vyr_record_descriptor_emitter:
        return descriptor->type == vyr_type_emitter ? (uint8_t*)descriptor : nullptr;
    case vyr_record_graph_list:
        // A null from any of these lookups is passed on, and both callers turn it into a result of
        // 0.
        return (uint8_t*)vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    case vyr_record_shared:
        return (uint8_t*)vyr__get_shared_emitter_properties(descriptor);
    case vyr_record_particle:
        // The type is tested first so that the particle lookup is not made for an effect or a
        // ribbon emitter; the GPU and ribbon records below are guarded in the same way.
        return descriptor->type == vyr_type_emitter ? (uint8_t*)vyr__get_particle_emitter_properties(descriptor) : nullptr;
    case vyr_record_gpu:
        return descriptor->type == vyr_type_emitter ? (uint8_t*)vyr__get_gpu_particle_properties(descriptor) : nullptr;
    case vyr_record_ribbon:
        return descriptor->type == vyr_type_ribbon_emitter ? (uint8_t*)vyr__get_ribbon_emitter_properties(descriptor) : nullptr;
    case vyr_record_path:
        // The library is tested because vyr__create_emitter_path_attributes uses it without a
        // check. The new path starts with the default settings (32 nodes, 12 rotation steps, one
        // active path, one cycle), and the store that asked for it then changes one of them.
        if (make_path && descriptor->library && descriptor->common.path == VYR_NONE) vyr__create_emitter_path_attributes(descriptor);
        // Looked up after the step above, so that a path made just now is found through the index
        // written into the descriptor.
        return (uint8_t*)vyr__get_path(descriptor);
    case vyr_record_sprite_sheet:
        return vyr__effect_settings(descriptor, &vyr_library_s::sprite_sheet_settings, descriptor->sprite_sheet_settings);
    case vyr_record_sprite_data:
        return vyr__effect_settings(descriptor, &vyr_library_s::sprite_data_settings, descriptor->sprite_data_settings);
    case vyr_record_preview_camera:
        return vyr__effect_settings(descriptor, &vyr_library_s::preview_camera_settings, descriptor->preview_camera_settings);
    }
    // Reached only for a value outside the enumeration; a new record kind needs its own case
    // above, or its rows will answer 0.
    return nullptr;
}

// Addresses here are byte pointers worked out from an offset; copying the bytes reads the word
// without requiring a uint32_t object or any alignment at that place.
static uint32_t vyr__load_u32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// Also carries floats and signed integers: the caller hands over their 32 bits through the union,
// and they are written without conversion.
static void vyr__store_u32(uint8_t* at, uint32_t value) {
    memcpy(at, &value, sizeof(value));
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The getter
// ------------------------------------------------------------------------------------------------

int vyr_GetDescriptorProperty(vyr_effect_descriptor_s* descriptor, const char* name, vyr_descriptor_property_s* answer) {
    // Every refusal returns 0 and leaves `answer` untouched, so a caller must look at the result
    // before reading it.
    if (!descriptor || !name || !answer) return 0;
    // The name is text inside the descriptor and fits no rule of the table, so it is answered
    // before the search, and for folders as well.
    if (strcmp(name, "name") == 0) {
        answer->kind = vyr_data_type_text;
        answer->value.u64 = 0;
        // Points at the descriptor's own text and is not a copy: it follows a later renaming and
        // must not outlive the descriptor.
        answer->value.text = descriptor->name.text;
        return 1;
    }
    const vyr__property_s* property = vyr__find_property(name);
    // Both rules are for storing only. For the rate over distance, reading at its offset would
    // give the spacing, which is the reciprocal of what was stored.
    if (!property || property->rule == vyr_rule_setter_only || property->rule == vyr_rule_rate_over_distance) return 0;
    // With false a read changes nothing in the library: asking for "path_rotation_yaw" on a
    // descriptor without a path gives 0 and creates none.
    uint8_t* record = vyr__record_of(descriptor, property->record, false);
    if (!record) return 0;
    const uint8_t* at = record + property->offset;

    // Filled in locally and copied out whole at the end.
    vyr_descriptor_property_s result;
    result.kind = property->kind;
    // Most cases below write one or four of the eight bytes; clearing them first gives the rest a
    // known value.
    result.value.u64 = 0;
    switch (property->rule) {
    case vyr_rule_flag:
    case vyr_rule_flag_set_only:
        // Masks the word with bit a and compares with 0, so a high bit does not get lost on the
        // way to a bool.
        result.value.boolean = (vyr__load_u32(at) & property->a) != 0;
        break;
    case vyr_rule_byte:
    case vyr_rule_byte_always_clear:
        // Any byte other than 0 counts as true, not just the 1 that the setter writes.
        result.value.boolean = *at != 0;
        break;
    case vyr_rule_with_four:
        // Answers 4 or 0 and never the other bits; the stored word 7 reads as 4.
        result.value.u32 = vyr__load_u32(at) & 4u;
        break;
    case vyr_rule_low_two_bits:
        result.value.u32 = vyr__load_u32(at) & 3u;
        break;
    case vyr_rule_emission_layout: {
        uint32_t flags = vyr__load_u32(at);
        // Bit 0x4 is tested first, so a word holding both bits, 0x6, reads as layout 2. With
        // neither bit the answer is 0.
        result.value.i32 = (flags & 0x4u) ? 2 : (flags & 0x2u) ? 1 : 0;
        break;
    }
    default:
        // Only the hashes need eight bytes. Every other kind that gets here is four bytes wide and
        // is copied as raw bits, so a float put in through u32 is read back correctly through the
        // union's float member.
        if (property->kind == vyr_data_type_u64) memcpy(&result.value.u64, at, sizeof(uint64_t));
        else memcpy(&result.value.u32, at, sizeof(uint32_t));
        break;
    }
    *answer = result;
    return 1;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The setters
// ------------------------------------------------------------------------------------------------

// A value handed to a setter, by the setter's kind.
union vyr__property_value {
    // All members start at the same address, so an integer or a float written by a setter can be
    // stored as the 32 bits of u32.
    int32_t i32;
    uint32_t u32;
    float f32;
    bool boolean;
};

// Stores `value` of `kind` under `key`; 1 when something was stored.
static int vyr__assign(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key, uint32_t kind, vyr__property_value value) {
    // The checks run from name to kind to record, and nothing is changed until all have passed. A
    // misspelt name or a wrong kind therefore leaves the descriptor as it was and makes no path.
    const char* name = vyr__key_text(key);
    if (!descriptor || !name) return 0;
    const vyr__property_s* property = vyr__find_property(name);
    if (!property) return 0;
    // No conversion takes place: storing "layer", an unsigned row, through the integer or the
    // float setter returns 0. "frame_offset" is the one row that two setters accept.
    bool kind_matches = property->kind == kind || (property->also_int && kind == vyr_data_type_int);
    if (!kind_matches) return 0;
    // True lets the first store of a path setting create the path. Name and kind are known to fit
    // by now.
    uint8_t* record = vyr__record_of(descriptor, property->record, true);
    if (!record) return 0;
    uint8_t* at = record + property->offset;

    // Each case limits or reshapes the value before it is written. A new rule needs a case here,
    // and one in the getter too if it cannot be read back as plain bits.
    switch (property->rule) {
    case vyr_rule_plain:
    case vyr_rule_setter_only:
        // Float rows come through here as well, u32 then holding the float's bit pattern. Boolean
        // rows do not: each of them has a flag or byte rule.
        vyr__store_u32(at, value.u32);
        break;
    case vyr_rule_at_most:
        vyr__store_u32(at, value.u32 < property->a ? value.u32 : property->a);
        break;
    case vyr_rule_zero_from:
        // For "vector_align_type", where a is 4, 3 is kept while 4 and above become 0 and not 3:
        // an unknown choice falls back to the first one.
        vyr__store_u32(at, value.u32 >= property->a ? 0u : value.u32);
        break;
    case vyr_rule_signed_from:
        // b is a replacement and not a limit: "color_option" has 4 and 0, so 4 or 9 stores 0.
        vyr__store_u32(at, value.i32 >= (int32_t)property->a ? property->b : value.u32);
        break;
    case vyr_rule_zero_stores_one:
        vyr__store_u32(at, value.u32 ? value.u32 : 1u);
        break;
    case vyr_rule_at_least_zero: {
        float stored = fmaxf(0.0f, value.f32); // NaN stores 0
        memcpy(at, &stored, sizeof(float));
        break;
    }
    case vyr_rule_zero_to_one: {
        // The lower bound is applied first, which also disposes of NaN; 1.7 stores 1, -0.3 stores
        // 0 and 0.4 is kept.
        float stored = fminf(fmaxf(0.0f, value.f32), 1.0f);
        memcpy(at, &stored, sizeof(float));
        break;
    }
    case vyr_rule_minus_one_to_one: {
        float stored = fminf(fmaxf(-1.0f, value.f32), 1.0f);
        memcpy(at, &stored, sizeof(float));
        break;
    }
    case vyr_rule_zero_stores_five: {
        float stored = value.f32 == 0.0f ? 5.0f : value.f32;
        memcpy(at, &stored, sizeof(float));
        break;
    }
    case vyr_rule_flag: {
        uint32_t flags = vyr__load_u32(at);
        // Setting adds bit a and removes the bits b in one step, so the two path modes are never
        // both on after a store of true. Clearing leaves b alone: turning off a mode that is
        // already off does not disturb the other.
        flags = value.boolean ? ((flags | property->a) & ~property->b) : (flags & ~property->a);
        vyr__store_u32(at, flags);
        break;
    }
    case vyr_rule_flag_set_only:
        // False stores nothing, yet the function still returns 1 for it.
        if (value.boolean) vyr__store_u32(at, vyr__load_u32(at) | property->a);
        break;
    case vyr_rule_byte:
        *at = value.boolean ? 1 : 0;
        break;
    case vyr_rule_byte_always_clear:
        *at = 0;
        break;
    case vyr_rule_with_four:
        // Replaces the whole word, including bits that were set one by one through "loop" or
        // "seamless"; set those after this word, not before it.
        vyr__store_u32(at, value.u32 | 4u);
        break;
    case vyr_rule_low_two_bits:
        // With a word of 0xD and a value of 2, the upper bits 0xC are kept and the result is 0xE.
        vyr__store_u32(at, (vyr__load_u32(at) & ~3u) | (value.u32 & 3u));
        break;
    case vyr_rule_emission_layout: {
        // Both layout bits are cleared first, so at most one of them is set afterwards; any value
        // other than 1 or 2 leaves both clear. Bit 0x1, the restart flag, passes through.
        uint32_t flags = vyr__load_u32(at) & ~0x6u;
        if (value.i32 == 1) flags |= 0x2u;
        else if (value.i32 == 2) flags |= 0x4u;
        vyr__store_u32(at, flags);
        break;
    }
    case vyr_rule_rate_over_distance: {
        // The typed record is needed because this rule writes two fields, while `at` reaches just
        // one.
        vyr_particle_emitter_properties_s* particle = (vyr_particle_emitter_properties_s*)record;
        // A rate of 4 per unit becomes a spacing of 0.25. Zero, a negative rate and NaN all fail
        // the comparison and store 0, so there is no division by zero.
        particle->spawn_distance_spacing = value.f32 > 0.0f ? 1.0f / value.f32 : 0.0f;
        // Resets any maximum rate stored earlier, so when both are given,
        // "spawn_distance_max_rate" has to be stored after the rate over distance.
        particle->spawn_distance_max_rate = 0.0f;
        break;
    }
    }
    // Tells that the name, kind and record were found, not that the value went in unchanged: it
    // may have been limited, replaced or, for a set-only flag, ignored.
    return 1;
}

// Handles the one text property, the name, and does not use the table. Unlike the other setters it
// works on folders too, since no record is looked up.
int vyr__assign_effector_property_str(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, const char* text) {
    const char* key = vyr__key_text(name);
    // Any other key gives 0, even one the table knows, because no row there is of the text kind.
    if (!descriptor || !key || !text || strcmp(key, "name") != 0) return 0;
    // A control character (a line feed above all) would break the library text and the undo
    // records the name is written into; such a name is refused. A long name is cut at 63 characters.
    for (const unsigned char* c = (const unsigned char*)text; *c; c++) {
        // Tabs and line ends fall below 0x20 and are refused. Bytes from 0x80 up are accepted, so
        // names in UTF-8 get through.
        if (*c < 0x20 || *c == 0x7F) return 0;
    }
    // Reached only after the whole text has been checked, so a refused name leaves the old one in
    // place.
    vyr__set_effect_name(descriptor, text);
    return 1;
}

// Stores rows of the int kind, and "frame_offset" besides; an unsigned row such as "seed" has to
// go through the unsigned setter.
int vyr__assign_effector_property_int(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, int32_t value) {
    vyr__property_value v;
    v.u32 = 0;
    v.i32 = value;
    return vyr__assign(descriptor, name, vyr_data_type_int, v);
}

int vyr__assign_effector_property_u32(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, uint32_t value) {
    vyr__property_value v;
    v.u32 = value;
    return vyr__assign(descriptor, name, vyr_data_type_uint, v);
}

// The float setter; a whole-number setting given here is refused and not rounded.
int vyr__assign_effector_property(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, float value) {
    vyr__property_value v;
    v.f32 = value;
    return vyr__assign(descriptor, name, vyr_data_type_float, v);
}

int vyr__assign_effector_property_bool(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, bool value) {
    vyr__property_value v;
    // A bool fills just one byte of the union, so the word is cleared first and the other bytes
    // have a known value when the union is passed on.
    v.u32 = 0;
    v.boolean = value;
    return vyr__assign(descriptor, name, vyr_data_type_bool, v);
}

// Text names of graphs and settings.
//
// [SECTION] Graph types to property names
// [SECTION] The graph index table
// [SECTION] Easing and colour-interpolation display names
// [SECTION] One graph setting as text
// [SECTION] One graph as node lines
// [SECTION] Force graphs by their written names
//
// Every number is formatted through vyr_str_t::Setf and vyr_stream_s::AddLine, which format in the
// "C" locale whatever locale the process has set, so a saved or recorded line reads back anywhere.

#include "vyrelight.h"

#include <string.h>


// ------------------------------------------------------------------------------------------------
// [SECTION] Graph types to property names
// ------------------------------------------------------------------------------------------------

namespace {

// Pairs a name with its type. The type is never searched for at run time; it is there so that the
// compiler can check that each row stands at the index equal to its type.
struct graph_type_name_s {
    vyr_graph_type type;
    const char* name;
};

// The property name of each graph type, in the order of the types ("" for the type no list holds).
constexpr graph_type_name_s kGraphTypeNames[] = {
    {vyr_graph_global_life, "global_life"},
    {vyr_graph_global_amount, "global_amount"},
    {vyr_graph_global_velocity, "global_velocity"},
    {vyr_graph_global_noise, "global_noise"},
    {vyr_graph_global_width, "global_width"},
    {vyr_graph_global_height, "global_height"},
    {vyr_graph_global_weight, "global_weight"},
    {vyr_graph_global_roll_spin, "global_roll_spin"},
    {vyr_graph_global_pitch_spin, "global_pitch_spin"},
    {vyr_graph_global_yaw_spin, "global_yaw_spin"},
    {vyr_graph_global_stretch, "global_stretch"},
    {vyr_graph_global_overall_scale, "global_overall_scale"},
    {vyr_graph_global_intensity, "global_intensity"},
    {vyr_graph_global_splatter, "global_splatter"},
    {vyr_graph_global_emitter_width, "global_emitter_width"},
    {vyr_graph_global_emitter_height, "global_emitter_height"},
    {vyr_graph_global_emitter_depth, "global_emitter_depth"},
    {vyr_graph_property_emission_pitch, "property_emission_pitch"},
    {vyr_graph_property_emission_yaw, "property_emission_yaw"},
    {vyr_graph_property_emission_range, "property_emission_range"},
    {vyr_graph_property_splatter, "property_splatter"},
    {vyr_graph_property_emitter_width, "property_emitter_width"},
    {vyr_graph_property_emitter_height, "property_emitter_height"},
    {vyr_graph_property_emitter_depth, "property_emitter_depth"},
    {vyr_graph_property_extrusion, "property_extrusion"},
    {vyr_graph_property_arc_size, "property_arc_size"},
    {vyr_graph_property_arc_offset, "property_arc_offset"},
    {vyr_graph_base_life, "base_life"},
    {vyr_graph_base_amount, "base_amount"},
    {vyr_graph_base_velocity, "base_velocity"},
    {vyr_graph_base_width, "base_width"},
    {vyr_graph_base_height, "base_height"},
    {vyr_graph_base_weight, "base_weight"},
    {vyr_graph_base_pitch_spin, "base_pitch_spin"},
    {vyr_graph_base_yaw_spin, "base_yaw_spin"},
    {vyr_graph_base_roll_spin, "base_roll_spin"},
    {vyr_graph_variation_life, "variation_life"},
    {vyr_graph_variation_amount, "variation_amount"},
    {vyr_graph_variation_velocity, "variation_velocity"},
    {vyr_graph_variation_width, "variation_width"},
    {vyr_graph_variation_height, "variation_height"},
    {vyr_graph_variation_weight, "variation_weight"},
    {vyr_graph_variation_path_trajectory_scale, "variation_path_trajectory_scale"},
    {vyr_graph_variation_pitch_spin, "variation_pitch_spin"},
    {vyr_graph_variation_yaw_spin, "variation_yaw_spin"},
    {vyr_graph_variation_roll_spin, "variation_roll_spin"},
    {vyr_graph_variation_noise_resolution, "variation_noise_resolution"},
    {vyr_graph_variation_motion_randomness, "variation_motion_randomness"},
    {vyr_graph_overtime_red, "overtime_red"},
    {vyr_graph_overtime_green, "overtime_green"},
    {vyr_graph_overtime_blue, "overtime_blue"},
    {vyr_graph_overtime_blendfactor, "overtime_blendfactor"},
    {vyr_graph_overtime_heat_response, "overtime_heat_response"},
    {vyr_graph_overtime_velocity_adjuster, "overtime_velocity_adjuster"},
    {vyr_graph_overtime_unused, ""},
    {vyr_graph_overtime_intensity, "overtime_intensity"},
    {vyr_graph_overtime_alpha_sharpness, "overtime_alpha_sharpness"},
    {vyr_graph_overtime_curved_alpha, "overtime_curved_alpha"},
    {vyr_graph_overtime_gradient_mapper, "overtime_gradient_mapper"},
    {vyr_graph_overtime_velocity, "overtime_velocity"},
    {vyr_graph_overtime_width, "overtime_width"},
    {vyr_graph_overtime_height, "overtime_height"},
    {vyr_graph_overtime_overall_scale, "overtime_overall_scale"},
    {vyr_graph_overtime_weight, "overtime_weight"},
    {vyr_graph_overtime_pitch_spin, "overtime_pitch_spin"},
    {vyr_graph_overtime_yaw_spin, "overtime_yaw_spin"},
    {vyr_graph_overtime_roll_spin, "overtime_roll_spin"},
    {vyr_graph_overtime_stretch, "overtime_stretch"},
    {vyr_graph_overtime_velocity_turbulance, "overtime_velocity_turbulance"},
    {vyr_graph_overtime_direction_turbulance, "overtime_direction_turbulance"},
    {vyr_graph_overtime_direction, "overtime_direction"},
    {vyr_graph_overtime_noise_resolution, "overtime_noise_resolution"},
    {vyr_graph_overtime_motion_randomness, "overtime_motion_randomness"},
    {vyr_graph_overtime_uv_offset_y, "overtime_uv_offset_y"},
    {vyr_graph_overtime_uv_scale_y, "overtime_uv_scale_y"},
    {vyr_graph_overtime_clip_offset, "overtime_clip_offset"},
    {vyr_graph_overtime_clip_size, "overtime_clip_size"},
    {vyr_graph_overtime_morph_amount, "overtime_morph_amount"},
    {vyr_graph_overtime_noise_amount, "overtime_noise_amount"},
    {vyr_graph_overtime_noise_scroll, "overtime_noise_scroll"},
    {vyr_graph_overtime_lag_amount, "overtime_lag_amount"},
    {vyr_graph_overlength_intensity, "overlength_intensity"},
    {vyr_graph_overlength_alpha_sharpness, "overlength_alpha_sharpness"},
    {vyr_graph_overlength_curved_alpha, "overlength_curved_alpha"},
    {vyr_graph_overlength_gradient_map, "overlength_gradient_map"},
    {vyr_graph_overlength_width, "overlength_width"},
    {vyr_graph_overlength_fixed_angle, "overlength_fixed_angle"},
    {vyr_graph_overlength_morph_bias, "overlength_morph_bias"},
    {vyr_graph_overlength_noise_envelope, "overlength_noise_envelope"},
    {vyr_graph_overlength_lag_profile, "overlength_lag_profile"},
    {vyr_graph_factor_life, "factor_life"},
    {vyr_graph_factor_size, "factor_size"},
    {vyr_graph_factor_velocity, "factor_velocity"},
    {vyr_graph_factor_intensity, "factor_intensity"},
    {vyr_graph_transform_roll, "transform_roll"},
    {vyr_graph_transform_pitch, "transform_pitch"},
    {vyr_graph_transform_yaw, "transform_yaw"},
    {vyr_graph_transform_translate_x, "transform_translate_x"},
    {vyr_graph_transform_translate_y, "transform_translate_y"},
    {vyr_graph_transform_translate_z, "transform_translate_z"},
    {vyr_graph_force_wave, "force_wave"},
    {vyr_graph_none, "emitterGraphMaxIndex"},
};

// Evaluated by the compiler. It is true only when row i holds type i for every row, which is what
// lets vyr__graph_type_name index the table directly instead of searching it.
constexpr bool names_follow_types() {
    for (uint32_t i = 0; i < sizeof(kGraphTypeNames) / sizeof(kGraphTypeNames[0]); i++) {
        if (kGraphTypeNames[i].type != i) return false;
    }
    return true;
}
// Both halves are needed. The order check alone would pass a table that lacks its last rows, and a
// lookup of those types would then read past the end. A type added to the enum without a row here,
// or a row put in the wrong place, stops the build.
static_assert(names_follow_types() && sizeof(kGraphTypeNames) / sizeof(kGraphTypeNames[0]) == vyr_graph_none + 1,
              "one name per graph type, in the order of the types");

} // namespace

// Never returns null: a number past the last type gives "" just as the unused type does, so
// callers can read name[0] or format the result without a check. vyr_graph_none itself is within
// the table and gives its own row's text.
static const char* vyr__graph_type_name(uint32_t type) { return type <= vyr_graph_none ? kGraphTypeNames[type].name : ""; }

vyr_str_t<64> vyr__graph_type_to_property_string(uint32_t type) {
    const char* name = vyr__graph_type_name(type);
    vyr_str_t<64> text;
    // Only a name with characters is copied in; for the unused type and for numbers out of range
    // the string stays as it was constructed.
    if (name[0]) text = vyr_str_t<64>(name);
    return text;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The graph index table: a written graph name to the graph's index in its list. The
// readers put "emitter_" or "ribbon_" before the written name of an emitter's or a ribbon
// emitter's list graph; effect and transform graphs are looked up as written. Older names stay
// as aliases of the graphs that replaced them.
// ------------------------------------------------------------------------------------------------

struct vyr__graph_index_name_s {
    // The key of the lookup, matched as a whole and with its prefix. "ribbon_base_life" and
    // "base_life" are different names with different indexes.
    const char* name;
    // Position within one kind of graph list, not a vyr_graph_type. Base life is type 27 by its
    // row in kGraphTypeNames, yet index 10 in an emitter's list and 7 in a ribbon emitter's. The
    // same index recurs across the groups ("global_life", "transform_roll" and "force_wave" are
    // all 0), so it means something only together with the right list.
    uint32_t index;
};

// An alias is simply another row with the same index: "global_spin" and "global_roll_spin" both
// give 7. Files that use an older name depend on its row, so a row should not be dropped when a
// graph is renamed; add the new name beside it. The indexes must follow the order in which the
// graph lists are laid out, since readers go straight from the index to the graph.
static const vyr__graph_index_name_s vyr__graph_index_names[] = {
    // effect
    {"global_life", 0}, {"global_amount", 1}, {"global_velocity", 2}, {"global_noise", 3},
    {"global_width", 4}, {"global_height", 5}, {"global_weight", 6}, {"global_roll_spin", 7},
    {"global_spin", 7}, {"global_pitch_spin", 8}, {"global_yaw_spin", 9}, {"global_stretch", 10},
    {"global_overall_scale", 11}, {"global_overal_scale", 11}, {"global_intensity", 12},
    {"global_splatter", 13}, {"global_emitter_width", 14}, {"global_emitter_height", 15},
    {"global_emitter_depth", 16},
    // emitter
    {"emitter_property_emission_pitch", 0}, {"emitter_property_emission_yaw", 1},
    {"emitter_property_emission_range", 2}, {"emitter_property_splatter", 3},
    {"emitter_property_emitter_width", 4}, {"emitter_property_emitter_height", 5},
    {"emitter_property_emitter_depth", 6}, {"emitter_property_extrusion", 7},
    {"emitter_property_arc_size", 8}, {"emitter_property_arc_offset", 9}, {"emitter_base_life", 10},
    {"emitter_base_amount", 11}, {"emitter_base_velocity", 12}, {"emitter_base_width", 13},
    {"emitter_base_height", 14}, {"emitter_base_weight", 15}, {"emitter_base_pitch_spin", 16},
    {"emitter_base_yaw_spin", 17}, {"emitter_base_roll_spin", 18}, {"emitter_base_spin", 18},
    {"emitter_variation_life", 19}, {"emitter_variation_amount", 20}, {"emitter_variation_velocity", 21},
    {"emitter_variation_width", 22}, {"emitter_variation_height", 23}, {"emitter_variation_weight", 24},
    {"emitter_variation_path_trajectory_scale", 25}, {"emitter_variation_pitch_spin", 26},
    {"emitter_variation_yaw_spin", 27}, {"emitter_variation_roll_spin", 28}, {"emitter_variation_spin", 28},
    {"emitter_variation_noise_resolution", 29}, {"emitter_variation_motion_randomness", 30},
    {"emitter_overtime_red", 31}, {"emitter_overtime_green", 32}, {"emitter_overtime_blue", 33},
    {"emitter_overtime_blendfactor", 34}, {"emitter_overtime_opacity", 34},
    {"emitter_overtime_velocity_adjuster", 35}, {"emitter_overtime_intensity", 36},
    {"emitter_overtime_alpha_sharpness", 37}, {"emitter_overtime_curved_alpha", 38},
    {"emitter_overtime_heat_response", 39}, {"emitter_overtime_gradient_mapper", 40},
    {"emitter_overtime_velocity", 41}, {"emitter_overtime_width", 42}, {"emitter_overtime_scale", 42},
    {"emitter_overtime_height", 43}, {"emitter_overtime_weight", 44}, {"emitter_overtime_pitch_spin", 45},
    {"emitter_overtime_yaw_spin", 46}, {"emitter_overtime_roll_spin", 47}, {"emitter_overtime_spin", 47},
    {"emitter_overtime_stretch", 48}, {"emitter_overtime_velocity_turbulance", 49},
    {"emitter_overtime_direction_turbulance", 50}, {"emitter_overtime_direction", 51},
    {"emitter_overtime_noise_resolution", 52}, {"emitter_overtime_motion_randomness", 53},
    {"emitter_factor_life", 54}, {"emitter_factor_size", 55}, {"emitter_factor_velocity", 56},
    {"emitter_factor_intensity", 57},
    // emitter (unprefixed)
    {"base_life", 10}, {"base_amount", 11}, {"base_velocity", 12}, {"base_width", 13}, {"base_height", 14},
    {"base_weight", 15}, {"base_pitch_spin", 16}, {"base_yaw_spin", 17}, {"base_roll_spin", 18},
    {"base_spin", 18}, {"variation_life", 19}, {"variation_amount", 20}, {"variation_velocity", 21},
    {"variation_width", 22}, {"variation_height", 23}, {"variation_weight", 24},
    {"variation_path_trajectory_scale", 25}, {"variation_pitch_spin", 26}, {"variation_yaw_spin", 27},
    {"variation_roll_spin", 28}, {"variation_spin", 28}, {"variation_noise_resolution", 29},
    {"variation_motion_randomness", 30}, {"overtime_red", 31}, {"overtime_green", 32}, {"overtime_blue", 33},
    {"overtime_blendfactor", 34}, {"overtime_opacity", 34}, {"overtime_velocity_adjuster", 35},
    {"overtime_intensity", 36}, {"overtime_alpha_sharpness", 37}, {"overtime_curved_alpha", 38},
    {"overtime_heat_response", 39}, {"overtime_gradient_mapper", 40}, {"overtime_velocity", 41},
    {"overtime_width", 42}, {"overtime_scale", 42}, {"overtime_height", 43}, {"overtime_weight", 44},
    {"overtime_pitch_spin", 45}, {"overtime_yaw_spin", 46}, {"overtime_roll_spin", 47}, {"overtime_spin", 47},
    {"overtime_stretch", 48}, {"overtime_velocity_turbulance", 49}, {"overtime_direction_turbulance", 50},
    {"overtime_direction", 51}, {"overtime_noise_resolution", 52}, {"overtime_motion_randomness", 53},
    {"factor_life", 54}, {"factor_size", 55}, {"factor_velocity", 56}, {"factor_intensity", 57},
    // ribbon emitter
    {"ribbon_property_splatter", 0}, {"ribbon_property_emitter_width", 1},
    {"ribbon_property_emitter_height", 2}, {"ribbon_property_emitter_depth", 3},
    {"ribbon_property_extrusion", 4}, {"ribbon_property_arc_size", 5}, {"ribbon_property_arc_offset", 6},
    {"ribbon_base_life", 7}, {"ribbon_base_amount", 8}, {"ribbon_base_width", 9},
    {"ribbon_variation_life", 10}, {"ribbon_variation_amount", 11}, {"ribbon_variation_width", 12},
    {"ribbon_overtime_red", 13}, {"ribbon_overtime_green", 14}, {"ribbon_overtime_blue", 15},
    {"ribbon_overtime_blendfactor", 16}, {"ribbon_overtime_opacity", 16}, {"ribbon_overtime_intensity", 17},
    {"ribbon_overtime_alpha_sharpness", 18}, {"ribbon_overtime_curved_alpha", 19},
    {"ribbon_overtime_gradient_mapper", 20}, {"ribbon_overtime_heat_response", 21},
    {"ribbon_overtime_width", 22}, {"ribbon_overtime_overall_scale", 23},
    {"ribbon_overtime_overal_scale", 23}, {"ribbon_overtime_uv_offset_y", 24},
    {"ribbon_overtime_uv_scale_y", 25}, {"ribbon_overtime_clip_offset", 26},
    {"ribbon_overtime_clip_start", 26}, {"ribbon_overtime_clip_size", 27}, {"ribbon_overtime_clip_end", 27},
    {"ribbon_overtime_morph_amount", 28}, {"ribbon_overtime_noise_amount", 29},
    {"ribbon_overtime_noise_scroll", 30}, {"ribbon_overtime_lag_amount", 31},
    {"ribbon_overlength_intensity", 32}, {"ribbon_overlength_alpha_sharpness", 33},
    {"ribbon_overlength_curved_alpha", 34}, {"ribbon_overlength_gradient_map", 35},
    {"ribbon_overlength_width", 36}, {"ribbon_overlength_fixed_angle", 37},
    {"ribbon_overlength_morph_bias", 38}, {"ribbon_overlength_noise_envelope", 39},
    {"ribbon_overlength_lag_profile", 40},
    // transform
    {"transform_roll", 0}, {"property_emitter_roll", 0}, {"transform_pitch", 1},
    {"property_emitter_pitch", 1}, {"transform_yaw", 2}, {"property_emitter_yaw", 2},
    {"transform_translate_x", 3}, {"keyframe_translate_x", 3}, {"transform_translate_y", 4},
    {"keyframe_translate_y", 4}, {"transform_translate_z", 5}, {"keyframe_translate_z", 5},
    // force
    {"force_wave", 0},
};
// Adding or removing a row stops the build until VYR_GRAPH_INDEX_NAME_COUNT agrees. The same
// constant sizes the reservations in vyr__initialise_graph_indexes, so table and storage stay in
// step.
static_assert(sizeof(vyr__graph_index_names) / sizeof(vyr__graph_index_names[0]) == VYR_GRAPH_INDEX_NAME_COUNT,
              "the graph index table holds 193 names");

// Fills the current context's table from the list above. It has to run with a context set, and
// before the first call of vyr__get_graph_index_by_name; without a context it does nothing and
// says nothing.
void vyr__initialise_graph_indexes(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    // Room for all the names is asked for once, in the map and in the data, so that the inserts
    // below need not grow them step by step.
    context->graph_indexes.map.reserve(VYR_GRAPH_INDEX_NAME_COUNT);
    context->graph_indexes.data.reserve(VYR_GRAPH_INDEX_NAME_COUNT);
    for (const vyr__graph_index_name_s& entry : vyr__graph_index_names) context->graph_indexes.Insert(entry.name, entry.index);
}

// Turns a written name into an index by hashing it and looking the hash up. VYR_NONE answers every
// failure alike: no context, a null name or a name that is not in the table. Callers must test for
// it before they index a list.
uint32_t vyr__get_graph_index_by_name(const char* name) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || !name) return VYR_NONE;
    // The table is only read after the library has started: the name is hashed in a hasher of our
    // own, so lookups from several threads write nothing shared.
    vyr_hasher_s hasher;
    // The text is hashed without its NUL and with seed 0. The key has to equal the one stored when
    // the table was filled, so a change to the hashing on either side would make every lookup
    // miss.
    uint64_t key = vyr_Hash(&hasher, name, strlen(name), 0);
    uint32_t at = context->graph_indexes.GetIndex(key);
    // Any position outside the data counts as not found, which also covers a table that has not
    // been filled yet.
    if (at >= context->graph_indexes.data.size) return VYR_NONE;
    return context->graph_indexes.data.data[at];
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Easing and colour-interpolation display names
// ------------------------------------------------------------------------------------------------

vyr_str_t<32> vyr__graph_sampling_type_to_string(uint32_t easing) {
    // Stays null for an easing that is not listed, and the function then returns an empty string,
    // so the caller can tell an unknown easing from a named one.
    const char* name = nullptr;
    switch (easing) {
    case vyr_easing_constant: name = "Constant"; break;
    case vyr_easing_in_cubic: name = "Ease In Quad"; break;
    case vyr_easing_out_cubic: name = "Ease Out Quad"; break;
    case vyr_easing_in_out_cubic: name = "Ease In Out Cubic"; break;
    case vyr_easing_linear: name = "Linear"; break;
    case vyr_easing_smoothstep: name = "Smooth Step"; break;
    case vyr_easing_out_in: name = "Ease Out In Cubic"; break;
    default: break;
    }
    return name ? vyr_str_t<32>(name) : vyr_str_t<32>();
}

// These are names for display. Unlike the easing names, a mode outside 0 to 3 gives a word,
// "Unknown", and not an empty string.
vyr_str_t<32> vyr__get_color_interpolation_as_string(uint32_t mode) {
    switch (mode) {
    case 0: return vyr_str_t<32>("Linear SRGB");
    case 1: return vyr_str_t<32>("OKLCH");
    case 2: return vyr_str_t<32>("HSL");
    case 3: return vyr_str_t<32>("Linear RGB");
    default: return vyr_str_t<32>("Unknown");
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] One graph setting as text. The flag settings are written as the value of their bit
// (an enabled oscillator is 2, a multi-node graph 4); readers take any value but 0 as set.
// ------------------------------------------------------------------------------------------------

// True when the key's text ends within its 256 bytes and equals `name`.
static bool vyr__key_is(const vyr_str_t<256>* key, const char* name) {
    // memchr has to come first: strcmp reads on to a NUL, and in a key that fills all its bytes
    // without one it would run past the end of the array. Such a key equals no name.
    return memchr(key->text, 0, sizeof(key->text)) && strcmp(key->text, name) == 0;
}

// Finds the setting by comparing the key with each known name in turn. A null graph, a null key or
// an unknown key gives an empty string, which differs from a setting whose value is zero: that one
// is written as "0" or "0.000000".
vyr_str_t<256> vyr__get_graph_property_as_string(const vyr_graph_s* graph, const vyr_str_t<256>* key) {
    vyr_str_t<256> text;
    if (!graph || !key) return text;
    // Whole numbers and flags are written without a decimal point, the oscillator's reals with six
    // decimals: an amplitude of 0.5 gives "0.500000". A new setting needs its own branch here,
    // with the conversion that fits its type.
    if (vyr__key_is(key, "easing_type")) text.Setf("%u", graph->easing);
    else if (vyr__key_is(key, "enable_oscillator")) text.Setf("%i", (int)(graph->flags & VYR_GRAPH_OSCILLATOR));
    else if (vyr__key_is(key, "use_bezier_sampling")) text.Setf("%i", (int)(graph->flags & VYR_GRAPH_BEZIER));
    else if (vyr__key_is(key, "multi_node")) text.Setf("%i", (int)(graph->flags & VYR_GRAPH_MULTI_NODE));
    else if (vyr__key_is(key, "oscillator_type")) text.Setf("%i", (int)graph->oscillator_type);
    else if (vyr__key_is(key, "oscillator_frequency")) text.Setf("%f", (double)graph->oscillator.frequency);
    else if (vyr__key_is(key, "oscillator_amplitude")) text.Setf("%f", (double)graph->oscillator.amplitude);
    else if (vyr__key_is(key, "oscillator_offset_x")) text.Setf("%f", (double)graph->oscillator.offset_x);
    else if (vyr__key_is(key, "oscillator_offset_y")) text.Setf("%f", (double)graph->oscillator.offset_y);
    return text;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] One graph as node lines: frame, value, curved bit and the two handles, optionally after
// the graph's property name. These are the node lines of the library text.
// ------------------------------------------------------------------------------------------------

vyr_stream_s vyr__get_graph_as_string(vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, bool with_name) {
    (void)descriptor; // the lines depend on the graph alone
    vyr_stream_s stream;
    // Starts the stream from all zero bytes, so that AddLine begins with an empty one and the
    // return for a null graph hands back an empty stream too.
    memset((void*)&stream, 0, sizeof(stream));
    if (!graph) return stream;
    // Looked up once, as it is the same for every node. It is used only when with_name is set; a
    // type without a name then gives lines that begin with the comma.
    const char* name = vyr__graph_type_name(graph->type);
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) {
        const vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        // Keeps the bit at its place in the flags and does not turn it into 1, in the way the flag
        // settings above are written.
        int curved = (int)(node->flags & VYR_NODE_CURVED);
        // The two forms differ only in the leading name. A node at frame 0 with value 1, not
        // curved and with its handles at zero, gives
        // 0.000000,1.000000,0,0.000000,0.000000,0.000000,0.000000 and, for a base life graph with
        // the name, the same after "base_life,". The order of the fields is the file format, so it
        // must stay the same in both forms.
        bool added = with_name
                         ? stream.AddLine("%s,%f,%f,%i,%f,%f,%f,%f", name, (double)node->frame, (double)node->value, curved,
                                          (double)node->left_x, (double)node->left_y, (double)node->right_x, (double)node->right_y)
                         : stream.AddLine("%f,%f,%i,%f,%f,%f,%f", (double)node->frame, (double)node->value, curved,
                                          (double)node->left_x, (double)node->left_y, (double)node->right_x, (double)node->right_y);
        if (!added) break; // out of memory: the lines so far
    }
    return stream;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Force graphs by their written names: the graph's property name, an underscore and the
// force's number ("force_wave_0"). Only the name's own bytes and the emitter's used force slots
// are read; a number too long for any force count never wraps round to a small one.
// ------------------------------------------------------------------------------------------------

vyr_graph_s* vyr__get_force_graph_from_saved_name(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name) {
    // Forces are looked up in emitter properties, so any other type of descriptor is refused
    // before its properties are asked for as an emitter's.
    if (!descriptor || !name || descriptor->type != vyr_type_emitter) return nullptr;
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return nullptr;

    // The length is bounded by the array, so a name that fills it without a NUL is still read only
    // within its own bytes.
    size_t length = strnlen(name->text, sizeof(name->text));
    if (length == 0) return nullptr;
    // The full length stands for "no underscore found", as no character can be at that position.
    size_t underscore = length;
    // Searches backwards because the graph name has underscores of its own: in "force_wave_0" the
    // one wanted is at 10, not the one at 5. The test lowers i after comparing it, so the loop
    // ends after position 0 without the unsigned index wrapping round.
    for (size_t i = length; i-- > 0;) {
        if (name->text[i] == '_') {
            underscore = i;
            break;
        }
    }
    // Refuses a name with no underscore, with nothing before the last one ("_0") or with nothing
    // after it ("force_wave_"). Below this line there is at least one character on each side.
    if (underscore == length || underscore == 0 || underscore == length - 1) return nullptr;

    // The stored count is held to VYR_MAX_FORCES, so that a larger value in the properties cannot
    // lead the index below past the force slots.
    uint32_t force_count = properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
    uint64_t number = 0;
    for (size_t i = underscore + 1; i < length; i++) {
        char c = name->text[i];
        // Every character after the underscore must be a digit; a sign, a space or a letter
        // refuses the whole name. Leading zeros are accepted, so "force_wave_00" is also force 0.
        if (c < '0' || c > '9') return nullptr;
        number = number * 10 + (uint64_t)(c - '0');
        // Were VYR_MAX_FORCES 4, "99" would go 9, held to 5, then 5 * 10 + 9 = 59, held to 5
        // again. The number therefore stays small, cannot overflow however many digits follow, and
        // still fails the test against force_count.
        if (number > VYR_MAX_FORCES) number = VYR_MAX_FORCES + 1; // past every count; further digits keep it there
    }
    // Also refuses every number when the emitter has no forces. Only after this test may the
    // number index the forces.
    if (number >= force_count) return nullptr;
    uint32_t list_slot = properties->forces[number].wave_list;
    // A force slot can be in use and still have no graph list; VYR_NONE marks that.
    if (list_slot == VYR_NONE) return nullptr;

    // As large as the name itself. The underscore is before the last character of the name, so the
    // copied part and its NUL always fit.
    char graph_name[sizeof(name->text)];
    memcpy(graph_name, name->text, underscore);
    graph_name[underscore] = 0;
    // The part before the number goes through the same table as any other graph name: "force_wave"
    // gives index 0.
    uint32_t index = vyr__get_graph_index_by_name(graph_name);
    vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, list_slot);
    // The table knows the names of all kinds of graph, so a found index need not belong to a
    // force's list. "base_life_0" gets index 10 and is refused here unless the list has more than
    // 10 graphs.
    if (index == VYR_NONE || !list || index >= list->graphs.size) return nullptr;
    // The graph inside the library's list, not a copy: what the caller writes through it changes
    // that list, and the pointer holds only as long as the list's graphs stay where they are.
    return &list->graphs.data[index];
}

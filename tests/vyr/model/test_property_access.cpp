// Property access by name. One table walks every property key: for each, the descriptor types it
// belongs to, its kind, a value to store, the answer the getter gives back and the value found in
// the record field the key names, with each clamp at its bounds and the flag words' exclusive
// pairs. Every descriptor a key does not belong to (a folder always) must answer 0 and be left
// byte for byte as it was, with every record of the library. Then the setter-only and getter-only
// keys, the name setter's refusals, and the records a descriptor lacks.

#include <math.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

// The records of a descriptor, for reading the fields a key names.
vyr_shared_emitter_properties_s* Shared(vyr_effect_descriptor_s* d) { return vyr__get_shared_emitter_properties(d); }
// These accessors do not check for a missing record. The table test calls a field reader only for
// descriptor types that have the key.
vyr_particle_emitter_properties_s* Particle(vyr_effect_descriptor_s* d) { return vyr__get_particle_emitter_properties(d); }
vyr_gpu_particle_properties_s* Gpu(vyr_effect_descriptor_s* d) { return vyr__get_gpu_particle_properties(d); }
vyr_ribbon_emitter_properties_s* Ribbon(vyr_effect_descriptor_s* d) { return vyr__get_ribbon_emitter_properties(d); }
// The path is looked up at the moment of the call, so a reader also finds the path that the Set
// just before it created.
vyr_emitter_path_s* Path(vyr_effect_descriptor_s* d) { return vyr__get_path(d); }
// This and the following accessors go through d->library, so they cannot be used on a descriptor
// that has none.
vyr_graph_list_s* List(vyr_effect_descriptor_s* d) { return vyr__get_library_graph_list(d->library, d->common.graph_list); }
// The slot is used without looking at the type. An emitter's slot is 0 and would lead to the first
// effect's record, so this is meaningful for effects with a valid slot; the same holds for Data
// and Preview.
vyr_sprite_sheet_settings_s* Sheet(vyr_effect_descriptor_s* d) { return &d->library->sprite_sheet_settings.data[d->sprite_sheet_settings]; }
vyr_sprite_data_settings_s* Data(vyr_effect_descriptor_s* d) { return &d->library->sprite_data_settings.data[d->sprite_data_settings]; }
vyr_preview_camera_settings_s* Preview(vyr_effect_descriptor_s* d) { return &d->library->preview_camera_settings.data[d->preview_camera_settings]; }

// A plain function pointer keeps Row a simple aggregate, so the long table can be written with
// braces alone.
typedef double (*FieldReader)(vyr_effect_descriptor_s* d);
// The unary plus converts the captureless lambda to a function pointer. Returning double lets one
// column hold floats, flags and 32-bit integers, since a double represents each of those exactly.
#define FIELD(expr) +[](vyr_effect_descriptor_s* d) -> double { return (double)(expr); }
// An unsigned field holding -2 would turn into 4294967294.0; going through int32_t first gives
// -2.0 again.
#define SIGNED(expr) FIELD((int32_t)(expr))
// Yields 0 or 1 for the single bit, so bits set by earlier rows in the same word do not disturb
// the comparison.
#define BIT(word, bit) FIELD(((word) & (bit)) != 0)

// The values are 1 shifted left by the descriptor type, which is how the table test picks them, so
// they depend on effect, emitter and ribbon emitter being types 0, 1 and 2.
enum : uint32_t { E = 1, M = 2, R = 4, ALL = E | M | R };
// The same numbers choose the setter in Set and are compared with the kind the getter reports.
enum : uint32_t { I32 = vyr_data_type_int, U32 = vyr_data_type_uint, F32 = vyr_data_type_float, BOOL = vyr_data_type_bool };

// The three numbers are separate because storing may clamp and answering may filter. "sort_passes"
// set to 9 answers and stores 5, whereas "animation_flags" set to 1 stores 5 but answers 4.
struct Row {
    const char* name;
    uint32_t kind;   // the getter's kind, and which setter stores the value
    uint32_t types;  // E, M, R: the descriptor types that have the key
    // Given as a double and converted by Set to the row's kind. The unsigned rows hold no negative
    // value, since that conversion would be undefined.
    double set;
    double answer;   // what the getter gives back
    double stored;   // what the field holds
    // Reads the record directly, bypassing the getter, so a setter and a getter that agree on the
    // wrong field are still caught.
    FieldReader field;
};

// The descriptor bytes and every record of the library, to prove a call changed nothing.
std::vector<uint8_t> Snapshot(vyr_library_s* library, std::initializer_list<vyr_effect_descriptor_s*> descriptors) {
    std::vector<uint8_t> bytes;
    // Appends raw memory, padding and pointers included. That works because two snapshots are
    // taken of the same objects in place, not of copies.
    auto add = [&](const void* p, size_t n) { bytes.insert(bytes.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    // The element count goes in ahead of the elements, so a record added or removed shows up even
    // if the others keep their bytes. An empty array is skipped because its data pointer may be
    // null.
    auto add_vector = [&](const auto& v) {
        add(&v.size, sizeof(v.size));
        if (v.size) add(v.data, (size_t)v.size * sizeof(v.data[0]));
    };
    for (vyr_effect_descriptor_s* d : descriptors) add(d, sizeof(*d));
    add_vector(library->shared_properties);
    add_vector(library->particle_emitter_properties);
    add_vector(library->gpu_particle_properties);
    add_vector(library->ribbon_properties);
    add_vector(library->graph_lists);
    add_vector(library->sprite_sheet_settings);
    add_vector(library->sprite_data_settings);
    add_vector(library->preview_camera_settings);
    add_vector(library->free_paths);
    // The number of paths is recorded as well, so a refused path key that still took a new slot
    // from the library would be noticed.
    add(&library->paths.size, sizeof(library->paths.size));
    // Only the settings block of a path is taken. Its control points and built nodes lie outside
    // this block and are not compared.
    for (uint32_t i = 0; i < library->paths.size; i++) add(&library->paths[i], VYR_PATH_SETTINGS_SIZE);
    return bytes;
}

vyr_str_t<256> Key(const char* text) { return vyr_str_t<256>(text); }

// Sends the value through the one setter that matches the kind and returns that setter's answer, 1
// for stored and 0 for refused. Pairing a key with a foreign kind is how the tests reach a wrong
// setter.
int Set(vyr_effect_descriptor_s* d, const char* name, uint32_t kind, double value) {
    // The setters take a pointer to a 256-byte string object, so the key is copied into a local
    // whose address can be passed; the getter takes plain text instead.
    vyr_str_t<256> key = Key(name);
    switch (kind) {
    case I32: return vyr__assign_effector_property_int(d, &key, (int32_t)value);
    case U32: return vyr__assign_effector_property_u32(d, &key, (uint32_t)value);
    case F32: return vyr__assign_effector_property(d, &key, (float)value);
    case BOOL: return vyr__assign_effector_property_bool(d, &key, value != 0);
    default: return 0;
    }
}

// The getter's value as a number of its kind.
double AnswerValue(const vyr_descriptor_property_s& p) {
    // The kind says which member of the value is valid, so it must be looked at before any of them
    // is read.
    switch (p.kind) {
    case I32: return p.value.i32;
    case U32: return p.value.u32;
    case F32: return p.value.f32;
    case BOOL: return p.value.boolean ? 1 : 0;
    // Above 2^53 a double drops low digits, so large hashes are compared as integers in their own
    // test and not through this function.
    case vyr_data_type_u64: return (double)p.value.u64;
    // NaN equals nothing, so an unexpected kind, text included, fails a comparison instead of
    // passing as some number.
    default: return NAN;
    }
}

// The four descriptors stand for the ways a key can be received: an effect with its own settings
// records, two kinds of emitter with different records, and a folder, which refuses the table's
// keys.
class PropertyAccessTest : public test_kit::LibraryTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the descriptors are added to the library the
        // fixture provides.
        LibraryTest::SetUp();
        effect = AddRoot(vyr_type_effect, "Fire");
        emitter = AddChild(effect, vyr_type_emitter, "Sparks"); // no path yet: path keys make one
        ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
        folder = AddRoot(vyr_type_folder, "Folder");
    }
    // Tests take this before and after a group of calls and compare the two with ==. A descriptor
    // created later is not in the list and needs an explicit Snapshot.
    std::vector<uint8_t> World() { return Snapshot(library, {effect, emitter, ribbon, folder}); }

    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
    vyr_effect_descriptor_s* folder = nullptr;
};

// Rows run in order on the same descriptors, so a row may depend on the ones before it.
const Row kRows[] = {
    // Descriptor fields.
    {"sort_passes", U32, ALL, 3, 3, 3, FIELD(d->sort_passes)},
    {"sort_passes", U32, ALL, 9, 5, 5, FIELD(d->sort_passes)},
    {"sort_passes", U32, ALL, 0xFFFFFFFF, 5, 5, FIELD(d->sort_passes)},
    {"loop_length", F32, ALL, 250, 250, 250, FIELD(d->common.loop_length)},
    {"loop_length", F32, ALL, -1, 0, 0, FIELD(d->common.loop_length)},
    {"emitter_handle_x", F32, ALL, 1.5, 1.5, 1.5, FIELD(d->emitter_handle_x)},
    {"emitter_handle_y", F32, ALL, -2.5, -2.5, -2.5, FIELD(d->emitter_handle_y)},
    {"emitter_handle_z", F32, ALL, 3.25, 3.25, 3.25, FIELD(d->emitter_handle_z)},
    {"warmup_time", F32, ALL, 100, 100, 100, FIELD(d->warmup_time)},
    {"noise_base_offset_range", F32, ALL, 2, 2, 2, FIELD(d->noise_base_offset_range)},
    {"noise_base_offset_range", F32, ALL, -3, 0, 0, FIELD(d->noise_base_offset_range)},
    {"delay_spawning", F32, ALL, 40, 40, 40, FIELD(d->common.delay_spawning)},
    {"image_end_frame", F32, ALL, 12, 12, 12, FIELD(d->common.image_end_frame)},
    {"angle_offset", F32, M, 1.25, 1.25, 1.25, FIELD(d->common.angle_offset)},
    {"angle_offset_pitch", F32, M, 0.5, 0.5, 0.5, FIELD(d->common.angle_offset_pitch)},
    {"angle_offset_yaw", F32, M, -0.75, -0.75, -0.75, FIELD(d->common.angle_offset_yaw)},
    {"color_interpolation_mode", I32, ALL, 2, 2, 2, FIELD(List(d)->color_interpolation_mode)},

    // State flags, each set and cleared.
#define STATE(name, bit) {name, BOOL, ALL, 1, 1, 1, BIT(d->common.state_flags, bit)}, {name, BOOL, ALL, 0, 0, 0, BIT(d->common.state_flags, bit)}
    STATE("random_color", 0x1), STATE("relative_position", 0x2), STATE("single", 0x4), STATE("spawn_on_grid", 0x8),
    STATE("grid_spawn_clockwise", 0x10), STATE("fill_area", 0x20), STATE("emitter_handle_auto_center", 0x40),
    STATE("image_animate", 0x80), STATE("image_reverse_animation", 0x100), STATE("image_play_once", 0x200),
    STATE("image_random_start_frame", 0x400), STATE("grid_spawn_random", 0x1000), STATE("spawn_location_source", 0x2000),
    STATE("use_color_hint", 0x8000), STATE("exclude_from_global_hue", 0x20000), STATE("hidden", 0x40000),
    STATE("uniform_distribution", 0x100000),
#undef STATE

    // Property flags.
#define PROPERTY(name, bit) {name, BOOL, ALL, 1, 1, 1, BIT(d->common.property_flags, bit)}, {name, BOOL, ALL, 0, 0, 0, BIT(d->common.property_flags, bit)}
    PROPERTY("edge_traversal", 0x8), PROPERTY("base_uniform_size", 0x10), PROPERTY("lifetime_uniform_size", 0x20),
    PROPERTY("wrap_single_sprite", 0x40), PROPERTY("use_spawn_ratio", 0x80), PROPERTY("area_open_ends", 0x100),
    PROPERTY("match_amount_to_grid_points", 0x200), PROPERTY("run_on_gpu", 0x400), PROPERTY("alt_velocity_lifetime_sampling", 0x800),
    PROPERTY("alt_color_lifetime_sampling", 0x1000), PROPERTY("alt_size_lifetime_sampling", 0x2000), PROPERTY("relative_angle", 0x4000),
    PROPERTY("use_path_as_trajectory", 0x8000), PROPERTY("orient_to_camera", 0x10000),
#undef PROPERTY

    // Ribbon flags ("static_ribbon" false clears 0x2).
#define RIBBON(name, bit) {name, BOOL, ALL, 1, 1, 1, BIT(d->ribbon_flags, bit)}, {name, BOOL, ALL, 0, 0, 0, BIT(d->ribbon_flags, bit)}
    RIBBON("static_ribbon", 0x2), RIBBON("ribbon_path_morph", 0x20), RIBBON("ribbon_noise", 0x40), RIBBON("ribbon_lag", 0x80),
    RIBBON("ribbon_orient_to_surface_normal", 0x100),
#undef RIBBON

    // Effect flags; the field column holds the draw-order bits 0x2 and 0x8 together.
#define EFFECT(name, bit) {name, BOOL, ALL, 1, 1, 1, BIT(d->effect_flags, bit)}, {name, BOOL, ALL, 0, 0, 0, BIT(d->effect_flags, bit)}
    EFFECT("guaranteed_draw_order", 0x4), EFFECT("include_in_sprite_data_export", 0x20), EFFECT("global_uniform_size", 0x40),
    EFFECT("user_spawn_locations", 0x400),
#undef EFFECT
    {"draw_order_by_depth", BOOL, ALL, 1, 1, 0x2, FIELD(d->effect_flags & 0xA)},
    {"draw_order_by_age", BOOL, ALL, 1, 1, 0x8, FIELD(d->effect_flags & 0xA)},   // clears depth
    {"draw_order_by_depth", BOOL, ALL, 0, 0, 0x8, FIELD(d->effect_flags & 0xA)}, // clearing leaves age
    {"draw_order_by_depth", BOOL, ALL, 1, 1, 0x2, FIELD(d->effect_flags & 0xA)}, // clears age
    {"draw_order_by_age", BOOL, ALL, 0, 0, 0x2, FIELD(d->effect_flags & 0xA)},   // clearing leaves depth
    {"draw_order_by_depth", BOOL, ALL, 0, 0, 0, FIELD(d->effect_flags & 0xA)},

    // Shared emitter properties.
    {"image_frame_rate", F32, ALL, 24, 24, 24, FIELD(Shared(d)->image_frame_rate)},
    {"image_start_frame", F32, ALL, 3, 3, 3, FIELD(Shared(d)->image_start_frame)},
    {"emission_type", I32, ALL, 5, 5, 5, FIELD(Shared(d)->emission_type)},
    {"grid_rows", F32, ALL, 4, 4, 4, FIELD(Shared(d)->grid_rows)},
    {"grid_columns", F32, ALL, 5, 5, 5, FIELD(Shared(d)->grid_columns)},
    {"grid_depth", F32, ALL, 6, 6, 6, FIELD(Shared(d)->grid_depth)},
    {"spawn_amount", U32, ALL, 70, 70, 70, FIELD(Shared(d)->spawn_amount)},
    {"spawn_amount_variation", U32, ALL, 71, 71, 71, FIELD(Shared(d)->spawn_amount_variation)},
    {"single_shot_limit", U32, ALL, 72, 72, 72, FIELD(Shared(d)->single_shot_limit)},
    {"single_decay_amount", U32, ALL, 73, 73, 73, FIELD(Shared(d)->single_decay_amount)},
    {"single_decay_time", F32, ALL, 500, 500, 500, FIELD(Shared(d)->single_decay_time)},
    {"single_decay_time", F32, ALL, -1, 0, 0, FIELD(Shared(d)->single_decay_time)},
    {"single_decay_shape", F32, ALL, 2, 2, 2, FIELD(Shared(d)->single_decay_shape)},
    {"single_decay_shape", F32, ALL, -0.5, 0, 0, FIELD(Shared(d)->single_decay_shape)},
    {"layer", U32, ALL, 2, 2, 2, FIELD(Shared(d)->layer)},
    {"layer", U32, ALL, 7, 3, 3, FIELD(Shared(d)->layer)},
    {"base_noise_step_x", F32, ALL, 0.1, 0.1f, 0.1f, FIELD(Shared(d)->base_noise_step_x)},
    {"base_noise_step_y", F32, ALL, 0.2, 0.2f, 0.2f, FIELD(Shared(d)->base_noise_step_y)},
    {"base_noise_step_z", F32, ALL, 0.3, 0.3f, 0.3f, FIELD(Shared(d)->base_noise_step_z)},
    {"noise_offset_variation", F32, ALL, 9, 9, 9, FIELD(Shared(d)->noise_offset_variation)},
    {"noise_offset_variation", F32, ALL, -9, 0, 0, FIELD(Shared(d)->noise_offset_variation)},

    // Particle-emitter properties.
    {"vector_align_type", U32, M, 3, 3, 3, FIELD(Particle(d)->vector_align_type)},
    {"vector_align_type", U32, M, 4, 0, 0, FIELD(Particle(d)->vector_align_type)},
    {"angle_setting", U32, M, 0x95, 0x95, 0x95, FIELD(Particle(d)->angle_setting)},
    {"emission_direction", I32, M, 5, 5, 5, SIGNED(Particle(d)->emission_direction)},
    {"emission_direction", I32, M, 6, 1, 1, SIGNED(Particle(d)->emission_direction)},
    {"emission_direction", I32, M, -2, -2, -2, SIGNED(Particle(d)->emission_direction)},
    {"noise_algorithm", I32, M, 3, 3, 3, FIELD(Particle(d)->noise_algorithm)},
    {"end_behaviour", I32, M, 2, 2, 2, FIELD(Particle(d)->end_behaviour)},
    {"drag_half_life", F32, M, 0.75, 0.75, 0.75, FIELD(Particle(d)->drag_half_life)},
    {"drag_variation", F32, M, 0.125, 0.125, 0.125, FIELD(Particle(d)->drag_variation)},
    {"noise_speed_bias", F32, M, 0.5, 0.5, 0.5, FIELD(Particle(d)->noise_speed_bias)},
    {"noise_speed_bias", F32, M, -3, -1, -1, FIELD(Particle(d)->noise_speed_bias)},
    {"noise_speed_bias", F32, M, 2, 1, 1, FIELD(Particle(d)->noise_speed_bias)},
    {"spawn_impulse", F32, M, 8, 8, 8, FIELD(Particle(d)->spawn_impulse)},
    {"spawn_impulse_variation", F32, M, 1.5, 1.5, 1.5, FIELD(Particle(d)->spawn_impulse_variation)},
    {"spawn_distance_spacing", F32, M, 0.5, 0.5, 0.5, FIELD(Particle(d)->spawn_distance_spacing)},
    {"spawn_distance_spacing", F32, M, -0.5, 0, 0, FIELD(Particle(d)->spawn_distance_spacing)},
    {"spawn_distance_max_rate", F32, M, 100, 100, 100, FIELD(Particle(d)->spawn_distance_max_rate)},
    {"spawn_distance_max_rate", F32, M, -100, 0, 0, FIELD(Particle(d)->spawn_distance_max_rate)},
    {"emission_distribution", I32, M, 3, 3, 3, FIELD(Particle(d)->emission_steps.distribution)},
    {"emission_distribution", I32, M, 4, 0, 0, FIELD(Particle(d)->emission_steps.distribution)},
    {"emission_distribution", I32, M, -1, 0, 0, FIELD(Particle(d)->emission_steps.distribution)}, // unsigned compare
    {"roll_distribution", I32, M, 2, 2, 2, FIELD(Particle(d)->roll_steps.distribution)},
    {"roll_distribution", I32, M, 9, 0, 0, FIELD(Particle(d)->roll_steps.distribution)},
    {"emission_divisions", U32, M, 7, 7, 7, FIELD(Particle(d)->emission_steps.divisions)},
    {"emission_divisions", U32, M, 0, 1, 1, FIELD(Particle(d)->emission_steps.divisions)},
    {"roll_divisions", U32, M, 9, 9, 9, FIELD(Particle(d)->roll_steps.divisions)},
    {"roll_divisions", U32, M, 0, 1, 1, FIELD(Particle(d)->roll_steps.divisions)},
    {"emission_jitter", F32, M, 0.25, 0.25, 0.25, FIELD(Particle(d)->emission_steps.jitter)},
    {"emission_jitter", F32, M, -0.5, 0, 0, FIELD(Particle(d)->emission_steps.jitter)},
    {"emission_jitter", F32, M, 1.5, 1, 1, FIELD(Particle(d)->emission_steps.jitter)},
    {"roll_jitter", F32, M, 0.75, 0.75, 0.75, FIELD(Particle(d)->roll_steps.jitter)},
    {"roll_jitter", F32, M, -2, 0, 0, FIELD(Particle(d)->roll_steps.jitter)},
    {"roll_jitter", F32, M, 3, 1, 1, FIELD(Particle(d)->roll_steps.jitter)},
    // The emission steps' flag word: restart 0x1, layout 1 0x2 (also "emission_ring"), layout 2 0x4.
    {"emission_steps_restart", BOOL, M, 1, 1, 0x1, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_layout", I32, M, 1, 1, 0x3, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_layout", I32, M, 2, 2, 0x5, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_layout", I32, M, 3, 0, 0x1, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_ring", BOOL, M, 1, 1, 0x3, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_ring", BOOL, M, 0, 0, 0x1, FIELD(Particle(d)->emission_steps.flags)},
    {"emission_steps_restart", BOOL, M, 0, 0, 0, FIELD(Particle(d)->emission_steps.flags)},
    {"roll_steps_restart", BOOL, M, 1, 1, 0x1, FIELD(Particle(d)->roll_steps.flags)},

    // The GPU row; "billboard_option" holds the low 2 bits of its flag word.
    {"image_handle_x", F32, M, 0.25, 0.25, 0.25, FIELD(Gpu(d)->image_handle_x)},
    {"image_handle_y", F32, M, 0.625, 0.625, 0.625, FIELD(Gpu(d)->image_handle_y)},
    {"billboard_option", U32, M, 3, 3, 3, FIELD(Gpu(d)->flags)},
    {"billboard_option", U32, M, 6, 2, 2, FIELD(Gpu(d)->flags)},

    // Ribbon emitter properties.
    {"ribbon_segment_count", U32, R, 64, 64, 64, FIELD(Ribbon(d)->ribbon_segment_count)},
    {"ribbon_shader_type", U32, R, 2, 2, 2, FIELD(Ribbon(d)->ribbon_shader_type)},
    {"ribbon_noise_algorithm", U32, R, 3, 3, 3, FIELD(Ribbon(d)->ribbon_noise_algorithm)},
    {"ribbon_noise_octaves", U32, R, 4, 4, 4, FIELD(Ribbon(d)->ribbon_noise_octaves)},
    {"ribbon_noise_frequency", F32, R, 5.5, 5.5, 5.5, FIELD(Ribbon(d)->ribbon_noise_frequency)},
    {"ribbon_noise_speed", F32, R, 6.5, 6.5, 6.5, FIELD(Ribbon(d)->ribbon_noise_speed)},
    {"ribbon_noise_phase_range", F32, R, 7.5, 7.5, 7.5, FIELD(Ribbon(d)->ribbon_noise_phase_range)},
    {"ribbon_noise_lock_rate", F32, R, 8.5, 8.5, 8.5, FIELD(Ribbon(d)->ribbon_noise_lock_rate)},
    {"ribbon_lag_time", F32, R, 90, 90, 90, FIELD(Ribbon(d)->ribbon_lag_time)},
    {"ribbon_fixed_angle_normal_x", F32, R, 0.5, 0.5, 0.5, FIELD(Ribbon(d)->ribbon_fixed_angle_normal_x)},
    {"ribbon_fixed_angle_normal_y", F32, R, -0.5, -0.5, -0.5, FIELD(Ribbon(d)->ribbon_fixed_angle_normal_y)},
    {"ribbon_fixed_angle_normal_z", F32, R, 0.25, 0.25, 0.25, FIELD(Ribbon(d)->ribbon_fixed_angle_normal_z)},

    // The current path (the emitter gets one at its first path key).
    {"maximum_active_paths", U32, ALL, 3, 3, 3, FIELD(Path(d)->maximum_active_paths)},
    {"maximum_path_cycles", U32, ALL, 4, 4, 4, FIELD(Path(d)->maximum_path_cycles)},
    {"path_node_count", U32, ALL, 16, 16, 16, FIELD(Path(d)->path_node_count)},
    {"path_rotation_divisions", U32, ALL, 6, 6, 6, FIELD(Path(d)->rotation_steps.divisions)},
    {"path_rotation_divisions", U32, ALL, 0, 1, 1, FIELD(Path(d)->rotation_steps.divisions)},
    {"path_extrusion_type", I32, ALL, 1, 1, 1, FIELD(Path(d)->path_extrusion_type)},
    {"path_rotation_distribution", I32, ALL, 3, 3, 3, FIELD(Path(d)->rotation_steps.distribution)},
    {"path_rotation_distribution", I32, ALL, 4, 0, 0, FIELD(Path(d)->rotation_steps.distribution)},
    {"path_rotation_range", F32, ALL, 1.5, 1.5, 1.5, FIELD(Path(d)->path_rotation_range)},
    {"path_rotation_pitch", F32, ALL, 0.25, 0.25, 0.25, FIELD(Path(d)->path_rotation_pitch)},
    {"path_rotation_yaw", F32, ALL, -0.25, -0.25, -0.25, FIELD(Path(d)->path_rotation_yaw)},
    {"path_rotation_lifetime", F32, ALL, 300, 300, 300, FIELD(Path(d)->path_rotation_lifetime)},
    {"path_rotation_stagger", F32, ALL, 20, 20, 20, FIELD(Path(d)->path_rotation_stagger)},
    {"path_handle_x", F32, ALL, 1, 1, 1, FIELD(Path(d)->offset.x)},
    {"path_handle_y", F32, ALL, 2, 2, 2, FIELD(Path(d)->offset.y)},
    {"path_handle_z", F32, ALL, 3, 3, 3, FIELD(Path(d)->offset.z)},
    {"path_rotation_jitter", F32, ALL, 0.5, 0.5, 0.5, FIELD(Path(d)->rotation_steps.jitter)},
    {"path_rotation_jitter", F32, ALL, -1, 0, 0, FIELD(Path(d)->rotation_steps.jitter)},
    {"path_rotation_jitter", F32, ALL, 2, 1, 1, FIELD(Path(d)->rotation_steps.jitter)},
    {"path_mode_origin", BOOL, ALL, 1, 1, 0x2, FIELD(Path(d)->flags & 0x6)},
    {"path_mode_node", BOOL, ALL, 1, 1, 0x4, FIELD(Path(d)->flags & 0x6)},   // clears origin
    {"path_mode_origin", BOOL, ALL, 0, 0, 0x4, FIELD(Path(d)->flags & 0x6)}, // clearing leaves node
    {"path_mode_origin", BOOL, ALL, 1, 1, 0x2, FIELD(Path(d)->flags & 0x6)}, // clears node
    {"path_mode_node", BOOL, ALL, 0, 0, 0x2, FIELD(Path(d)->flags & 0x6)},
    {"path_reverse_direction", BOOL, ALL, 1, 1, 1, BIT(Path(d)->flags, 0x10)},
    {"path_rotation_range_yaw_only", BOOL, ALL, 1, 1, 1, BIT(Path(d)->flags, 0x20)},
    {"path_rotation_range_yaw_only", BOOL, ALL, 0, 0, 0, BIT(Path(d)->flags, 0x20)},
    {"path_rotation_steps_restart", BOOL, ALL, 1, 1, 1, BIT(Path(d)->rotation_steps.flags, 0x1)},

    // Sprite-sheet settings (effects only).
    {"frame_width", F32, E, 128, 128, 128, FIELD(Sheet(d)->frame_width)},
    {"frame_height", F32, E, 64, 64, 64, FIELD(Sheet(d)->frame_height)},
    {"zoom", F32, E, 2, 2, 2, FIELD(Sheet(d)->zoom)},
    {"scale", F32, E, 3, 3, 3, FIELD(Sheet(d)->scale)},
    {"playback_speed", F32, E, 0.5, 0.5, 0.5, FIELD(Sheet(d)->playback_speed)},
    {"animation_offset_into_camera", F32, E, 9, 9, 9, FIELD(Sheet(d)->animation_offset_into_camera)},
    {"position_x", F32, E, 1, 1, 1, FIELD(Sheet(d)->position_x)},
    {"position_y", F32, E, 2, 2, 2, FIELD(Sheet(d)->position_y)},
    {"position_z", F32, E, 3, 3, 3, FIELD(Sheet(d)->position_z)},
    {"camera_position_x", F32, E, 4, 4, 4, FIELD(Sheet(d)->camera.position_x)},
    {"camera_position_y", F32, E, 5, 5, 5, FIELD(Sheet(d)->camera.position_y)},
    {"camera_position_z", F32, E, 6, 6, 6, FIELD(Sheet(d)->camera.position_z)},
    {"camera_pitch", F32, E, 0.5, 0.5, 0.5, FIELD(Sheet(d)->camera.pitch)},
    {"camera_yaw", F32, E, 0.75, 0.75, 0.75, FIELD(Sheet(d)->camera.yaw)},
    {"camera_fov", F32, E, 1.25, 1.25, 1.25, FIELD(Sheet(d)->camera.fov)},
    {"camera_floor_height", F32, E, -4, -4, -4, FIELD(Sheet(d)->camera.floor_height)},
    {"camera_isometric_scale", F32, E, 7, 7, 7, FIELD(Sheet(d)->camera.isometric_scale)},
    {"frames", U32, E, 48, 48, 48, FIELD(Sheet(d)->frames)},
    {"export_frame_count", U32, E, 12, 12, 12, FIELD(Sheet(d)->export_frame_count)},
    {"current_frame", U32, E, 5, 5, 5, FIELD(Sheet(d)->current_frame)},
    {"seed", U32, E, 1234, 1234, 1234, FIELD(Sheet(d)->seed)},
    {"frame_offset", U32, E, 3, 3, 3, FIELD(Sheet(d)->frame_offset)},
    {"extra_frames_count", I32, E, 2, 2, 2, FIELD(Sheet(d)->extra_frames_count)},
    {"animation_view_mode", I32, E, 2, 2, 2, FIELD(Sheet(d)->animation_view_mode)},
    {"export_option", I32, E, 1, 1, 1, FIELD(Sheet(d)->export_option)},
    {"color_option", I32, E, 3, 3, 3, FIELD(Sheet(d)->color_option)},
    {"color_option", I32, E, 4, 0, 0, FIELD(Sheet(d)->color_option)},
    // "animation_flags" is stored with 0x4 added and answered as its 0x4 alone; "loop" (0x1),
    // "seamless" (0x2) and "export_with_transparency" (0x8) only ever set their bits.
    {"animation_flags", U32, E, 1, 4, 0x5, FIELD(Sheet(d)->animation_flags)},
    {"loop", BOOL, E, 0, 1, 0x5, FIELD(Sheet(d)->animation_flags)},
    {"seamless", BOOL, E, 1, 1, 0x7, FIELD(Sheet(d)->animation_flags)},
    {"export_with_transparency", BOOL, E, 1, 1, 0xF, FIELD(Sheet(d)->animation_flags)},
    {"seamless", BOOL, E, 0, 1, 0xF, FIELD(Sheet(d)->animation_flags)},
    {"animation_flags", U32, E, 0, 4, 0x4, FIELD(Sheet(d)->animation_flags)},
    {"loop", BOOL, E, 0, 0, 0x4, FIELD(Sheet(d)->animation_flags)},
    {"loop", BOOL, E, 1, 1, 0x5, FIELD(Sheet(d)->animation_flags)},
    {"camera_isometric", BOOL, E, 1, 0, 0, FIELD(Sheet(d)->camera.isometric)},
    {"camera_hide_floor", BOOL, E, 1, 1, 1, FIELD(Sheet(d)->camera.hide_floor)},
    {"camera_hide_floor", BOOL, E, 0, 0, 0, FIELD(Sheet(d)->camera.hide_floor)},

    // Sprite-data settings (effects only).
    {"sprite_data_frames", U32, E, 40, 40, 40, FIELD(Data(d)->frames)},
    {"sprite_data_frame_offset", U32, E, 2, 2, 2, FIELD(Data(d)->frame_offset)},
    {"sprite_data_extra_frames_count", U32, E, 6, 6, 6, FIELD(Data(d)->extra_frames_count)},
    {"sprite_data_seed", U32, E, 99, 99, 99, FIELD(Data(d)->seed)},
    {"sprite_data_flags", U32, E, 1, 4, 0x5, FIELD(Data(d)->flags)},
    {"sprite_data_flags", U32, E, 0, 4, 0x4, FIELD(Data(d)->flags)},
    {"sprite_data_playback_speed", F32, E, 2, 2, 2, FIELD(Data(d)->playback_speed)},
    {"sprite_data_recording_frame_rate", F32, E, 30, 30, 30, FIELD(Data(d)->recording_frame_rate)},

    // Preview-camera settings (effects only).
    {"preview_camera_position_x", F32, E, 1, 1, 1, FIELD(Preview(d)->camera.position_x)},
    {"preview_camera_position_y", F32, E, 2, 2, 2, FIELD(Preview(d)->camera.position_y)},
    {"preview_camera_position_z", F32, E, 3, 3, 3, FIELD(Preview(d)->camera.position_z)},
    {"preview_camera_pitch", F32, E, 0.25, 0.25, 0.25, FIELD(Preview(d)->camera.pitch)},
    {"preview_camera_yaw", F32, E, 0.5, 0.5, 0.5, FIELD(Preview(d)->camera.yaw)},
    {"preview_camera_fov", F32, E, 1, 1, 1, FIELD(Preview(d)->camera.fov)},
    {"preview_camera_floor_height", F32, E, -2, -2, -2, FIELD(Preview(d)->camera.floor_height)},
    {"preview_camera_isometric_scale", F32, E, 2.5, 2.5, 2.5, FIELD(Preview(d)->camera.isometric_scale)},
    {"preview_camera_isometric_scale", F32, E, 0, 5, 5, FIELD(Preview(d)->camera.isometric_scale)},
    {"preview_effect_z_offset", F32, E, 8, 8, 8, FIELD(Preview(d)->preview_effect_z_offset)},
    {"preview_camera_speed", F32, E, 12, 12, 12, FIELD(Preview(d)->preview_camera_speed)},
    {"preview_camera_view_mode", I32, E, 2, 2, 2, FIELD(Preview(d)->preview_camera_view_mode)},
    {"preview_camera_isometric", BOOL, E, 1, 1, 1, FIELD(Preview(d)->camera.isometric)},
    {"preview_camera_hide_floor", BOOL, E, 1, 1, 1, FIELD(Preview(d)->camera.hide_floor)},
    {"preview_attach_effect_to_camera", BOOL, E, 1, 1, 1, FIELD(Preview(d)->preview_attach_effect_to_camera)},
    {"preview_attach_effect_to_camera", BOOL, E, 0, 0, 0, FIELD(Preview(d)->preview_attach_effect_to_camera)},
};

// Keys outside the table: setter-only ("version", "spawn_rate_over_distance") and getter-only
// ("image_hash", "paired_emitter_hash"), each tested on its own below, and "name".
const char* const kOtherKeys[] = {"version", "spawn_rate_over_distance", "image_hash", "paired_emitter_hash", "name"};
// Names are counted once however many rows they have. A new property key therefore needs a row or
// an entry in kOtherKeys and this number raised, or the size check at the end of the table test
// fails.
const uint32_t kPropertyKeyCount = 187; // every key of the property table, "name" included

TEST_F(PropertyAccessTest, EveryKeyStoresClampsAndAnswersOnlyOnItsOwnDescriptors) {
    vyr_effect_descriptor_s* const descriptors[] = {effect, emitter, ribbon, folder};
    // The rows form the outer loop, so each descriptor meets them in table order. The draw-order
    // rows need this: "draw_order_by_age" is expected to clear the depth bit that the row before
    // it set.
    for (const Row& row : kRows) {
        for (vyr_effect_descriptor_s* d : descriptors) {
            // The folder is ruled out before the shift, so even a row marked ALL does not apply to
            // it. For the others the type number picks the bit: a ribbon emitter, type 2, tests
            // against R = 4.
            bool has = d->type != vyr_type_folder && (row.types & (1u << d->type));
            SCOPED_TRACE(std::string(row.name) + " = " + std::to_string(row.set) + " on " + d->name.text);
            // Taken afresh for every row and descriptor, because rows that do store change the
            // records the next comparison starts from.
            std::vector<uint8_t> before = World();
            int stored = Set(d, row.name, row.kind, row.set);

            vyr_descriptor_property_s answer;
            // The record is filled with a known pattern so that a refusing getter that merely
            // zeroed it would be noticed too.
            memset(&answer, 0xAB, sizeof(answer));
            int answered = vyr_GetDescriptorProperty(d, row.name, &answer);
            if (has) {
                EXPECT_EQ(stored, 1);
                // This must stop the test on failure, since otherwise the checks below would read
                // the 0xAB filler as if it were an answer.
                ASSERT_EQ(answered, 1);
                EXPECT_EQ(answer.kind, row.kind);
                // The expected number is rounded to float first, as the stored one was: 0.1
                // becomes about 0.1000000015 on both sides. The integers expected in the table are
                // small enough to pass through float unchanged.
                EXPECT_EQ(AnswerValue(answer), (double)(float)row.answer);
                // For grouped flags this column holds the whole group: storing "path_mode_node"
                // over origin answers 1 but leaves 0x4, which proves that 0x2 was cleared.
                EXPECT_EQ(row.field(d), (double)(float)row.stored);
            } else {
                EXPECT_EQ(stored, 0);
                EXPECT_EQ(answered, 0);
                vyr_descriptor_property_s untouched;
                memset(&untouched, 0xAB, sizeof(untouched));
                EXPECT_EQ(memcmp(&answer, &untouched, sizeof(answer)), 0) << "a refused answer record is not written";
                // The snapshot is compared after both calls, so it covers the setter and the
                // getter, and its path count also shows that an unsuitable key made no path.
                EXPECT_TRUE(World() == before) << "a key of another record changed something";
            }
        }
    }

    // The table covers every key, each of the kind the data-type dictionary gives it.
    vyr_data_types_dictionary_s dictionary;
    // The dictionary is a local one that this test sets up and frees; it is compared with the
    // table, not used by the setters above.
    memset(&dictionary, 0, sizeof(dictionary));
    vyr__initialise_dictionary(&dictionary);
    std::set<std::string> names;
    for (const Row& row : kRows) {
        names.insert(row.name);
        // Starts as a kind no row uses, so a lookup that fails to write it cannot match by
        // accident.
        vyr_data_type kind = vyr_data_type_unused;
        EXPECT_TRUE(vyr__get_data_type(&dictionary, row.name, strlen(row.name), &kind)) << row.name;
        EXPECT_EQ((uint32_t)kind, row.kind) << row.name;
    }
    vyr__free_dictionary(&dictionary);
    // insert reports false for a name already present, so these keys must not also appear as table
    // rows.
    for (const char* name : kOtherKeys) EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(names.size(), kPropertyKeyCount);
}

TEST_F(PropertyAccessTest, SetterOnlyAndGetterOnlyKeys) {
    vyr_descriptor_property_s answer;
    // "version": stored, never answered.
    EXPECT_EQ(Set(effect, "version", U32, 7), 1);
    // The field is read directly because the getter refuses "version" and cannot confirm the
    // store.
    EXPECT_EQ(effect->version, 7u);
    EXPECT_EQ(vyr_GetDescriptorProperty(effect, "version", &answer), 0);
    EXPECT_EQ(Set(folder, "version", U32, 7), 0);
    EXPECT_EQ(folder->version, 0u);

    // "spawn_rate_over_distance": the older form of the spacing, on emitters only.
    struct Case {
        float rate, spacing;
    };
    // A positive rate is turned into its reciprocal: 4 gives a spacing of 1 / 4 = 0.25 and 0.5
    // gives 2. Zero and negative rates give 0, so nothing is divided by zero.
    for (Case c : {Case{4.0f, 0.25f}, Case{0.0f, 0.0f}, Case{-2.0f, 0.0f}, Case{0.5f, 2.0f}}) {
        // Set again on each pass, so that the 0 expected below shows this store cleared the
        // maximum rate and not an earlier one.
        Particle(emitter)->spawn_distance_max_rate = 200.0f;
        EXPECT_EQ(Set(emitter, "spawn_rate_over_distance", F32, c.rate), 1);
        EXPECT_EQ(Particle(emitter)->spawn_distance_spacing, c.spacing) << c.rate;
        EXPECT_EQ(Particle(emitter)->spawn_distance_max_rate, 0.0f) << c.rate;
        // The old key can be written but not read back; the value it produces is held in the
        // spacing field, which has its own key.
        EXPECT_EQ(vyr_GetDescriptorProperty(emitter, "spawn_rate_over_distance", &answer), 0);
    }
    std::vector<uint8_t> before = World();
    EXPECT_EQ(Set(effect, "spawn_rate_over_distance", F32, 4), 0);
    EXPECT_EQ(Set(ribbon, "spawn_rate_over_distance", F32, 4), 0);
    // One comparison is enough for both refusals, since neither call may change anything.
    EXPECT_TRUE(World() == before);

    // The two hashes: answered as kind 7, stored by no setter.
    Shared(emitter)->image_hash = 0xFEDCBA9876543210ull;
    // No setter takes the hashes, so the test writes them into the shared record itself before
    // asking the getter.
    Shared(emitter)->paired_emitter_hash = 42;
    ASSERT_EQ(vyr_GetDescriptorProperty(emitter, "image_hash", &answer), 1);
    EXPECT_EQ(answer.kind, (uint32_t)vyr_data_type_u64);
    // Compared as a 64-bit integer: this value has more digits than a double can hold, so
    // AnswerValue would round it.
    EXPECT_EQ(answer.value.u64, 0xFEDCBA9876543210ull);
    ASSERT_EQ(vyr_GetDescriptorProperty(emitter, "paired_emitter_hash", &answer), 1);
    EXPECT_EQ(answer.value.u64, 42u);
    before = World();
    // The four numeric kinds are tried in turn, because a key missing from one setter could still
    // be present in another.
    for (uint32_t kind : {I32, U32, F32, BOOL}) EXPECT_EQ(Set(emitter, "image_hash", kind, 1), 0);
    EXPECT_TRUE(World() == before);
    EXPECT_EQ(vyr_GetDescriptorProperty(folder, "image_hash", &answer), 0);

    // "frame_offset" is taken by the integer setter too.
    vyr_str_t<256> key = Key("frame_offset");
    // This is the one row key that two setters accept, so the wrong-kind test below has to skip it
    // for the integer setter.
    EXPECT_EQ(vyr__assign_effector_property_int(effect, &key, 11), 1);
    EXPECT_EQ(Sheet(effect)->frame_offset, 11u);
}

TEST_F(PropertyAccessTest, FlagWordsKeepTheirOtherBits) {
    // The bit lies outside the two that "billboard_option" uses, so the result must be 0x100 + 2 =
    // 0x102; overwriting the whole word would leave just 2.
    Gpu(emitter)->flags = 0x100;
    EXPECT_EQ(Set(emitter, "billboard_option", U32, 2), 1);
    EXPECT_EQ(Gpu(emitter)->flags, 0x102u);
    // Bits 0x8 and 0x10 belong to neither the restart flag nor the layouts. Layout 2 adds 0x4,
    // which makes 0x18 + 0x4 = 0x1C.
    Particle(emitter)->emission_steps.flags = 0x18;
    EXPECT_EQ(Set(emitter, "emission_layout", I32, 2), 1);
    EXPECT_EQ(Particle(emitter)->emission_steps.flags, 0x1Cu);
    // Starts at 1 so that the 0 read back must come from the setter, which clears the field even
    // when asked to store true.
    Sheet(effect)->camera.isometric = 1;
    EXPECT_EQ(Set(effect, "camera_isometric", BOOL, 1), 1);
    EXPECT_EQ(Sheet(effect)->camera.isometric, 0) << "the setter always clears it";
    vyr_descriptor_property_s answer;
    ASSERT_EQ(vyr_GetDescriptorProperty(effect, "camera_isometric", &answer), 1);
    EXPECT_FALSE(answer.value.boolean);
}

TEST_F(PropertyAccessTest, PathKeysGiveTheDescriptorAPathOnFirstStore) {
    // The test is meaningful only if the emitter really starts without a path, so it stops here
    // otherwise.
    ASSERT_EQ(emitter->common.path, VYR_NONE);
    vyr_descriptor_property_s answer;
    // Reading must have no side effects: the getter refuses the key while no path exists, and the
    // slot is checked again to show it was left empty.
    EXPECT_EQ(vyr_GetDescriptorProperty(emitter, "path_mode_node", &answer), 0) << "the getter makes no path";
    EXPECT_EQ(emitter->common.path, VYR_NONE);
    EXPECT_EQ(Set(emitter, "path_mode_node", BOOL, 1), 1);
    ASSERT_NE(emitter->common.path, VYR_NONE);
    // The whole word is compared, so a new path must begin with no other flag set.
    EXPECT_EQ(Path(emitter)->flags, VYR_PATH_MODE_NODE);
    EXPECT_EQ(Path(emitter)->path_node_count, 32u) << "a new path's defaults";
    // The slot index is what the descriptor stores, so comparing it shows whether a later key
    // replaced the path.
    uint32_t path = emitter->common.path;
    EXPECT_EQ(Set(emitter, "path_handle_x", F32, 2), 1);
    EXPECT_EQ(emitter->common.path, path) << "later keys use the same path";

    // While the loader reads a second path, the path slot names it and the keys go there.
    uint32_t second = vyr__allocate_library_path(library);
    // The ribbon's existing path is moved aside before the path slot is redirected; in the other
    // order its index would be lost and the last check could not reach it.
    ribbon->common.second_path = ribbon->common.path;
    ribbon->common.path = second;
    // The setter looks at common.path alone, so 0.5 lands in the newly allocated path while the
    // one held in second_path keeps 0.
    EXPECT_EQ(Set(ribbon, "path_rotation_range", F32, 0.5f), 1);
    EXPECT_EQ(vyr__get_library_path(library, second)->path_rotation_range, 0.5f);
    EXPECT_EQ(vyr__get_library_path(library, ribbon->common.second_path)->path_rotation_range, 0.0f);
}

TEST_F(PropertyAccessTest, GetterAnswersByDescriptorType) {
    vyr_descriptor_property_s answer;
    for (vyr_effect_descriptor_s* d : {effect, emitter, ribbon, folder}) {
        ASSERT_EQ(vyr_GetDescriptorProperty(d, "name", &answer), 1);
        EXPECT_EQ(answer.kind, (uint32_t)vyr_data_type_text);
        // This compares addresses, not characters: the answer points into the descriptor's own
        // name, so it is not a copy, and the text behind it changes when the name does.
        EXPECT_EQ(answer.value.text, d->name.text);
    }
    // A folder answers its name and nothing else.
    for (const Row& row : kRows) EXPECT_EQ(vyr_GetDescriptorProperty(folder, row.name, &answer), 0) << row.name;
    // "frames" is an effect's; an emitter's settings slots are 0, which name the first effect's records.
    EXPECT_EQ(vyr_GetDescriptorProperty(effect, "frames", &answer), 1);
    // Slot 0 is a valid index, so a range check alone would return the first effect's frames here.
    // The descriptor's type has to be checked as well.
    EXPECT_EQ(vyr_GetDescriptorProperty(emitter, "frames", &answer), 0);
    EXPECT_EQ(vyr_GetDescriptorProperty(ribbon, "frames", &answer), 0);
}

// The sprite-sheet, sprite-data and preview-camera setters write only an effect's own records: an
// emitter's slots (0) name another effect's, and an effect whose slot lies past the array has none.
TEST_F(PropertyAccessTest, EffectSettingsAreWrittenOnlyThroughAnEffectsOwnSlots) {
    // The two arrays are read by the same index, so a key and its kind must stay in step. The
    // choice covers three settings records and, for the sheet and the preview camera, a boolean as
    // well.
    const char* keys[] = {"frames", "sprite_data_frames", "preview_camera_speed", "loop", "preview_camera_isometric"};
    const uint32_t kinds[] = {U32, U32, F32, BOOL, BOOL};
    std::vector<uint8_t> before = World();
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(Set(emitter, keys[i], kinds[i], 3), 0) << keys[i];
        EXPECT_EQ(Set(ribbon, keys[i], kinds[i], 3), 0) << keys[i];
    }
    // The first effect's records are part of this snapshot, so a write through an emitter's slot 0
    // would show here.
    EXPECT_TRUE(World() == before);

    vyr_effect_descriptor_s* orphan = AddRoot(vyr_type_effect, "Orphan");
    // The three slots are out of range in different ways: exactly at the end, which catches an
    // off-by-one check, some way past it, and the VYR_NONE marker.
    orphan->sprite_sheet_settings = library->sprite_sheet_settings.size;
    orphan->sprite_data_settings = library->sprite_data_settings.size + 5;
    orphan->preview_camera_settings = VYR_NONE;
    // The earlier snapshot cannot be reused, since the new effect has been added to the library
    // and its slots changed. World does not know this descriptor, so the list is written out.
    before = Snapshot(library, {effect, emitter, ribbon, folder, orphan});
    vyr_descriptor_property_s answer;
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(Set(orphan, keys[i], kinds[i], 3), 0) << keys[i];
        // The getter has to make the same range check as the setters, or it would read past the
        // end of the arrays.
        EXPECT_EQ(vyr_GetDescriptorProperty(orphan, keys[i], &answer), 0) << keys[i];
    }
    EXPECT_TRUE(Snapshot(library, {effect, emitter, ribbon, folder, orphan}) == before);
}

TEST_F(PropertyAccessTest, UnknownNamesAndWrongKindsChangeNothing) {
    // Besides unknown words the list holds near misses, a capital letter, a trailing space and a
    // trailing newline, so names must match exactly, without trimming or case folding.
    const char* unknown[] = {"", "no_such_key", "Layer", "layer ", "frames\n", "global_life", "force_wave",
                             // dictionary keys no descriptor property stands for
                             "blend_mode", "path_generator_type", "image_index", "multiply_blend_factor", "disable_billboard",
                             "image_handle_auto_center", "one_shot", "use_path_for_direction", "use_simple_motion_randomness",
                             "resimulate_on_edit", "path_hash", "easing_type", "enable_oscillator", "total_sprites"};
    // A single snapshot covers all the refusals in this test, including those with null arguments,
    // so it is compared only after whole groups of calls.
    std::vector<uint8_t> before = World();
    vyr_descriptor_property_s answer;
    for (vyr_effect_descriptor_s* d : {effect, emitter, ribbon, folder}) {
        for (const char* name : unknown) {
            for (uint32_t kind : {I32, U32, F32, BOOL}) EXPECT_EQ(Set(d, name, kind, 1), 0) << name;
            vyr_str_t<256> key = Key(name);
            // The text setter is separate from the four that Set can reach, so it is called on its
            // own for each name.
            EXPECT_EQ(vyr__assign_effector_property_str(d, &key, "x"), 0) << name;
            EXPECT_EQ(vyr_GetDescriptorProperty(d, name, &answer), 0) << name;
        }
        // Known keys through a setter of another kind.
        for (const Row& row : kRows) {
            for (uint32_t kind : {I32, U32, F32, BOOL}) {
                // Two pairs are left out because they would succeed: a key with its own kind and
                // "frame_offset" with the integer setter. On a descriptor without the key even
                // those are refused, but the table test covers that.
                if (kind == row.kind || (kind == I32 && strcmp(row.name, "frame_offset") == 0)) continue;
                EXPECT_EQ(Set(d, row.name, kind, 1), 0) << row.name << " kind " << kind;
            }
            vyr_str_t<256> key = Key(row.name);
            // No table key is a text key; "name" is the one this setter accepts, and it is not in
            // the table.
            EXPECT_EQ(vyr__assign_effector_property_str(d, &key, "x"), 0) << row.name;
        }
    }
    EXPECT_TRUE(World() == before);
    // The descriptor's bytes are in the snapshot already; this names the likeliest change, a path
    // created before the kind was checked.
    EXPECT_EQ(emitter->common.path, VYR_NONE) << "no path made for a refused key";

    // Null arguments and a key that does not end within its 256 bytes.
    vyr_str_t<256> layer = Key("layer");
    EXPECT_EQ(vyr__assign_effector_property_u32(nullptr, &layer, 1), 0);
    // Each pointer is left out in turn while the others are valid, so one check cannot cover for
    // another; the getter's answer pointer is tried the same way.
    EXPECT_EQ(vyr__assign_effector_property_u32(emitter, nullptr, 1), 0);
    EXPECT_EQ(vyr_GetDescriptorProperty(nullptr, "layer", &answer), 0);
    EXPECT_EQ(vyr_GetDescriptorProperty(emitter, nullptr, &answer), 0);
    EXPECT_EQ(vyr_GetDescriptorProperty(emitter, "layer", nullptr), 0);
    vyr_str_t<256> unterminated;
    // All 256 bytes are filled, so the text has no terminator and a plain string comparison or
    // length scan could run past the object.
    memset(unterminated.text, 'a', sizeof(unterminated.text));
    // The length is set to the full size too, so neither the stored length nor the text gives an
    // end inside the buffer, and the key must be refused.
    unterminated.length = 256;
    EXPECT_EQ(vyr__assign_effector_property_u32(emitter, &unterminated, 1), 0);
    EXPECT_TRUE(World() == before);
}

TEST_F(PropertyAccessTest, NameSetterRefusesControlCharactersAndCutsLongNames) {
    vyr_str_t<256> key = Key("name");
    // The name belongs to the descriptor itself and needs no record, so this is the one key that a
    // folder takes as well.
    for (vyr_effect_descriptor_s* d : {effect, emitter, ribbon, folder}) {
        EXPECT_EQ(vyr__assign_effector_property_str(d, &key, "Smoke puff"), 1);
        EXPECT_STREQ(d->name.text, "Smoke puff");
        // The stored length counts the terminator: "Smoke puff" has 10 characters, which makes 11.
        EXPECT_EQ(d->name.length, 11u);
    }
    // The samples include a newline at the start and in the middle, a carriage return at the end,
    // a tab, a bell, the delete character 0x7F and an escape sequence.
    const char* refused[] = {"a\nb", "line\r", "\n16776972", "tab\there", "bell\a", "del\x7f", "\x1b[0m"};
    for (const char* name : refused) {
        EXPECT_EQ(vyr__assign_effector_property_str(emitter, &key, name), 0) << name;
        // A refused name is rejected as a whole, not filtered, so the earlier name stays and
        // "a\nb" does not become "ab".
        EXPECT_STREQ(emitter->name.text, "Smoke puff");
    }
    // A null text is refused like an invalid one, and the key itself is still valid here.
    EXPECT_EQ(vyr__assign_effector_property_str(emitter, &key, nullptr), 0);

    // 63 characters are kept whole; longer names are cut there.
    std::string exact(63, 'x');
    EXPECT_EQ(vyr__assign_effector_property_str(emitter, &key, exact.c_str()), 1);
    EXPECT_EQ(std::string(emitter->name.text), exact);
    // 63 characters and the terminator make 64, the longest name that is kept whole.
    EXPECT_EQ(emitter->name.length, 64u);
    std::string longer = std::string(70, 'y');
    // Being too long is not an error: the call still answers 1, and 70 characters are cut to 63,
    // so a caller that cares has to check the length beforehand.
    EXPECT_EQ(vyr__assign_effector_property_str(emitter, &key, longer.c_str()), 1);
    EXPECT_EQ(std::string(emitter->name.text), std::string(63, 'y'));
    EXPECT_EQ(emitter->name.length, 64u);
    // Non-ASCII text is kept (it is not a control character).
    EXPECT_EQ(vyr__assign_effector_property_str(emitter, &key, "Funken \xc3\xa4"), 1);
    // The two last bytes are negative where char is signed, so a control-character check on plain
    // char values must not take them for codes below 0x20.
    EXPECT_STREQ(emitter->name.text, "Funken \xc3\xa4");
}

// A descriptor without the records a key needs: descriptor fields still work, record keys do
// nothing, and a path is made only when the descriptor belongs to a library.
TEST_F(PropertyAccessTest, RecordsADescriptorLacks) {
    // A descriptor created on its own has no library, so every key that needs a record must notice
    // this before it looks a slot up.
    vyr_effect_descriptor_s* bare = vyr_CreateEffectDescriptor(vyr_type_emitter);
    ASSERT_NE(bare, nullptr);
    vyr_descriptor_property_s answer;
    // The warm-up time is stored in the descriptor and needs no record, so it works here and shows
    // that the later refusals are not general.
    EXPECT_EQ(Set(bare, "warmup_time", F32, 5), 1);
    EXPECT_EQ(bare->warmup_time, 5.0f);
    // Both fields are in the descriptor too, yet setter and getter treat them as belonging to the
    // shared properties and refuse them while that record is missing.
    for (const char* name : {"delay_spawning", "image_end_frame"}) {
        EXPECT_EQ(Set(bare, name, F32, 5), 0) << name << ": only with shared properties";
        EXPECT_EQ(vyr_GetDescriptorProperty(bare, name, &answer), 0) << name;
    }
    EXPECT_EQ(bare->common.delay_spawning, 0.0f);
    // The interpolation mode is kept in the graph list, so it fails for want of that list; the
    // next keys do the same for the shared, particle and GPU records.
    EXPECT_EQ(Set(bare, "color_interpolation_mode", I32, 1), 0);
    EXPECT_EQ(Set(bare, "layer", U32, 1), 0);
    EXPECT_EQ(Set(bare, "vector_align_type", U32, 1), 0);
    // The GPU slot of a new descriptor is 0, which looks like a valid index, so the slot number by
    // itself does not show that the record is missing.
    EXPECT_EQ(Set(bare, "image_handle_x", F32, 1), 0);
    EXPECT_EQ(Set(bare, "path_handle_x", F32, 1), 0) << "no library to make a path in";
    EXPECT_EQ(bare->common.path, VYR_NONE);

    // Setting the library pointer is enough for a path to be made; the descriptor does not have to
    // be added to the library's effects first.
    bare->library = library;
    EXPECT_EQ(Set(bare, "path_handle_x", F32, 1), 1);
    // The slot must be valid before Path follows it on the next line, so a failure stops the test
    // here.
    ASSERT_NE(bare->common.path, VYR_NONE);
    EXPECT_EQ(Path(bare)->offset.x, 1.0f);
    bare->common.gpu_particle_properties = VYR_NONE; // created as 0, which is the emitter's row
    vyr__free_effect(bare);                        // gives its path back to the library
}

} // namespace

// Control profiles and cached state flags of particle emitters: the GPU tidy-up, the two words of
// one emitter, of the direct emitters of an effect and of every emitter of a library.

#include "vyrelight.h"

#include <string.h>


namespace {

// Emission types and end behaviours the two words look at.
constexpr uint32_t end_loop = 0;
// Both words compare the end behaviour by equality, so a value other than these two sets neither a
// loop nor a kill bit.
constexpr uint32_t end_kill = 1;

// Noise algorithms of a noise force.
constexpr uint32_t noise_white = 1;
constexpr uint32_t noise_simplex = 2;
constexpr uint32_t noise_curl = 3;
constexpr uint32_t noise_value = 4;

// The records both words are computed from; a particle emitter always has all three.
struct emitter_records_s {
    vyr_particle_emitter_properties_s* particle;
    vyr_shared_emitter_properties_s* shared;
    vyr_gpu_particle_properties_s* gpu;
};

// All three records are fetched even when one is missing. After a false return some pointers may
// be null, so both update functions stop there.
bool get_emitter_records(vyr_effect_descriptor_s* descriptor, emitter_records_s* records) {
    records->particle = vyr__get_particle_emitter_properties(descriptor);
    records->shared = vyr__get_shared_emitter_properties(descriptor);
    records->gpu = vyr__get_gpu_particle_properties(descriptor);
    return records->particle && records->shared && records->gpu;
}

// The low two bits give an option from 0 to 3. Options 1 and 3 share bit 0, which turns on
// three-axis spin in the profile and the 3D billboard state flag.
uint32_t billboard_option(const emitter_records_s* records) {
    return records->gpu->flags & 0x3u;
}

bool is_line_or_path(uint32_t emission_type) {
    return emission_type == vyr_emission_line || emission_type == vyr_emission_path;
}

// The emitter graph of a type; null when the emitter has no graph list.
const vyr_graph_s* emitter_graph(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    // Without a library graph_max reads 0, so the stretch and spin bits stay off and a line
    // emitter counts as still.
    if (!descriptor->library) return nullptr;
    return vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(vyr_type_emitter, type));
}

float graph_max(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    const vyr_graph_s* graph = emitter_graph(descriptor, type);
    return graph ? vyr__get_graph_max_value(graph) : 0.0f;
}

// (max base + max variation) x max overtime of one spin axis.
float spin_product(vyr_effect_descriptor_s* descriptor, uint32_t base, uint32_t variation, uint32_t overtime) {
    // Maxima of 2 for base, 1 for variation and 0.5 for overtime give 1.5. An overtime maximum of
    // 0 cancels the axis however large the base is. The maxima are taken separately and need not
    // fall at the same time.
    return (graph_max(descriptor, base) + graph_max(descriptor, variation)) * graph_max(descriptor, overtime);
}

// A NaN spin counts as spinning.
bool is_non_zero(float value) {
    // Negative values count as non-zero; -0.0f compares equal to 0 and does not.
    return !(value == 0.0f);
}

uint32_t force_bits(const vyr_particle_emitter_properties_s* particle) {
    uint32_t bits = 0;
    // The stored count is capped so that the loop does not go past VYR_MAX_FORCES entries.
    uint32_t count = particle->force_count < VYR_MAX_FORCES ? particle->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < count; i++) {
        const vyr_force_s* force = &particle->forces[i];
        if (!force->enabled) continue;
        // This bit is set before the type test, so an enabled noise force sets it together with
        // its algorithm's bit. Two noise forces with different algorithms set both algorithm bits.
        bits |= vyr_profile_forces;
        if (force->type != vyr_force_noise) continue;
        switch (force->noise_algorithm) {
        case noise_simplex: bits |= vyr_profile_noise_simplex; break;
        case noise_curl: bits |= vyr_profile_noise_curl; break;
        case noise_white: bits |= vyr_profile_noise_white; break;
        case noise_value: bits |= vyr_profile_noise_value; break;
        // An unknown algorithm still leaves vyr_profile_forces set, only without a noise bit.
        default: break;
        }
    }
    return bits;
}

// Whether the emitter the hash names in the library is a ribbon emitter.
bool pairs_with_ribbon(vyr_library_s* library, uint64_t paired_hash) {
    if (!library) return false;
    const vyr_effect_descriptor_s* paired = vyr__get_library_effect_by_key(library, paired_hash);
    return paired && paired->type == vyr_type_ribbon_emitter;
}

// Any non-zero (or NaN) node on the graph.
bool graph_has_non_zero_node(const vyr_graph_s* graph) {
    if (!graph) return false;
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) {
        // The nodes are read one by one because a maximum would hide negative values: nodes of -5
        // and 0 peak at 0, yet the line moves.
        if (is_non_zero(vyr__graph_node(graph, i)->value)) return true;
    }
    return false;
}

uint32_t compute_control_profile(vyr_effect_descriptor_s* descriptor, const emitter_records_s* records) {
    const uint32_t emission_type = records->shared->emission_type;
    const uint32_t properties = descriptor->common.property_flags;
    const uint32_t end_behaviour = records->particle->end_behaviour;
    uint32_t profile = force_bits(records->particle);

    if (emission_type == vyr_emission_path) {
        profile |= vyr_profile_path;
        const vyr_emitter_path_s* path = vyr__get_path(descriptor);
        // The path bit is already set, so a path emitter without path data still gets it. Any one
        // non-zero rotation value is enough for the rotation bit.
        if (path && (is_non_zero(path->path_rotation_range) || is_non_zero(path->path_rotation_pitch) ||
                     is_non_zero(path->path_rotation_yaw))) {
            profile |= vyr_profile_path_rotation;
        }
    } else if (emission_type == vyr_emission_spawn_on_ribbon) {
        // The answer depends on another descriptor, so the stored profile goes stale when the
        // paired emitter is added, removed or changes type, until the next update.
        if (pairs_with_ribbon(descriptor->library, records->shared->paired_emitter_hash)) profile |= vyr_profile_ribbon_source;
    }

    if ((properties & VYR_PROPERTY_EDGE_TRAVERSAL) && is_line_or_path(emission_type)) {
        profile |= vyr_profile_edge_traversal;
        if (end_behaviour == end_loop) profile |= vyr_profile_edge_loop;
        else if (end_behaviour == end_kill) profile |= vyr_profile_edge_kill;
    }

    if (is_non_zero(graph_max(descriptor, vyr_graph_overtime_stretch))) profile |= vyr_profile_stretch;

    // A line emitter gets exactly one of the two line bits; other emission types get neither.
    if (emission_type == vyr_emission_line) {
        const bool moving = graph_has_non_zero_node(emitter_graph(descriptor, vyr_graph_overtime_velocity));
        profile |= moving ? vyr_profile_line_moving : vyr_profile_line_still;
    }

    if ((properties & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) && is_line_or_path(emission_type)) profile |= vyr_profile_path_trajectory;

    const float roll = spin_product(descriptor, vyr_graph_base_roll_spin, vyr_graph_variation_roll_spin, vyr_graph_overtime_roll_spin);
    // With bit 0 set, spin on any axis sets the 3D bit, even if only roll turns: roll 1.5 with
    // pitch and yaw 0 gives vyr_profile_spin_3d, not vyr_profile_spin_roll. Options 0 and 2 look
    // at roll alone.
    if (billboard_option(records) & 0x1u) {
        const float pitch = spin_product(descriptor, vyr_graph_base_pitch_spin, vyr_graph_variation_pitch_spin, vyr_graph_overtime_pitch_spin);
        const float yaw = spin_product(descriptor, vyr_graph_base_yaw_spin, vyr_graph_variation_yaw_spin, vyr_graph_overtime_yaw_spin);
        if (is_non_zero(roll) || is_non_zero(pitch) || is_non_zero(yaw)) profile |= vyr_profile_spin_3d;
    } else if (is_non_zero(roll)) {
        profile |= vyr_profile_spin_roll;
    }
    return profile;
}

uint32_t compute_state_flags(vyr_effect_descriptor_s* descriptor, const emitter_records_s* records) {
    // The upper-case VYR_STATE_* bits are read from this word, while the lower-case vyr_state_*
    // bits are the ones returned. They are two separate sets and must not be mixed.
    const uint32_t states = descriptor->common.state_flags;
    const uint32_t properties = descriptor->common.property_flags;
    const uint32_t emission_type = records->shared->emission_type;
    const uint32_t end_behaviour = records->particle->end_behaviour;
    const uint32_t angle_setting = records->particle->angle_setting;
    const uint32_t billboard = billboard_option(records);
    const bool edge_traversal = (properties & VYR_PROPERTY_EDGE_TRAVERSAL) != 0;
    uint32_t flags = 0;

    if (properties & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) flags |= vyr_state_lifetime_uniform_size;
    if (states & VYR_STATE_SINGLE) flags |= vyr_state_single;
    if (!edge_traversal) flags |= vyr_state_no_edge_traversal;
    if (angle_setting != 1 && !(properties & VYR_PROPERTY_RELATIVE_ANGLE)) flags |= vyr_state_absolute_angle;
    // This is not the opposite of vyr_state_no_edge_traversal: an emitter with the property that
    // is neither line nor path gets neither flag.
    if (edge_traversal && is_line_or_path(emission_type)) flags |= vyr_state_edge_traversal;
    if (end_behaviour == end_loop) flags |= vyr_state_end_loop;
    if (end_behaviour == end_kill) flags |= vyr_state_end_kill;
    // Lines only: a looping path with edge traversal gets the traversal and loop flags but not
    // this one.
    if (edge_traversal && emission_type == vyr_emission_line && (end_behaviour == end_loop || end_behaviour == end_kill)) {
        flags |= vyr_state_line_bounded;
    }
    // This tests the low bit, while the absolute angle test above compares with 1. A setting of 3
    // without the relative angle property therefore sets both flags.
    if (angle_setting & 0x1u) flags |= vyr_state_angle_bit;
    if (billboard == 1 || billboard == 3) flags |= vyr_state_billboard_3d;
    if (emission_type == vyr_emission_path) flags |= vyr_state_path;
    const vyr_emitter_path_s* path = vyr__get_path(descriptor);
    // The path is looked up whatever the emission type, and only a range above 0 counts. The
    // profile's rotation bit is stricter on type but takes any non-zero value: a range of -1 on a
    // path emitter sets that bit and not this flag.
    if (path && path->path_rotation_range > 0.0f) flags |= vyr_state_path_rotation_range;
    // With the relative angle property and option 2 or 3, neither this flag nor the absolute angle
    // flag is set.
    if ((properties & VYR_PROPERTY_RELATIVE_ANGLE) && billboard <= 1) flags |= vyr_state_relative_angle;
    // vyr__sanitize_gpu_emitter sets the limit of a single GPU emitter to 1, so after a profile
    // update such an emitter no longer meets this test.
    if ((properties & VYR_PROPERTY_WRAP_SINGLE_SPRITE) && (states & VYR_STATE_SINGLE) && records->shared->single_shot_limit == 0) {
        flags |= vyr_state_wrap_single;
    }
    return flags;
}

// Both words of one descriptor by its type: a particle emitter its profile, then its state flags; a
// ribbon emitter its state flags; anything else nothing.
void update_descriptor(vyr_effect_descriptor_s* descriptor) {
    if (descriptor->type == vyr_type_emitter) {
        // The profile has to come first: its update tidies GPU emitters, changing property flags
        // and the single shot limit that the state flags are then computed from.
        vyr__update_emitter_control_profile(descriptor);
        vyr__update_emitter_state_flags(descriptor);
    } else if (descriptor->type == vyr_type_ribbon_emitter) {
        // For this type the call only resets cached_state_flags to 0, since nothing is computed
        // for types other than vyr_type_emitter.
        vyr__update_emitter_state_flags(descriptor);
    }
}

} // namespace

void vyr__sanitize_gpu_emitter(vyr_effect_descriptor_s* descriptor) {
    // The tidy-up edits the descriptor in place, and running it again on the result changes
    // nothing more.
    if (!descriptor || !(descriptor->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) return;
    descriptor->common.property_flags &= ~VYR_GPU_UNSUPPORTED_PROPERTIES;
    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(descriptor);
    // Any other limit, such as 0 or 5, becomes 1, but only for single emitters.
    if (shared && (descriptor->common.state_flags & VYR_STATE_SINGLE) && shared->single_shot_limit != 1) shared->single_shot_limit = 1;
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(descriptor);
    // A zero or negative rate is replaced by 200; a positive one is kept.
    if (particle && particle->spawn_distance_max_rate <= 0.0f) particle->spawn_distance_max_rate = 200.0f;
    // A GPU emitter always spawns at user spawn locations.
    if (descriptor->parent && descriptor->parent->type == vyr_type_effect) descriptor->parent->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
}

void vyr__update_emitter_control_profile(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type != vyr_type_emitter) return;
    vyr__sanitize_gpu_emitter(descriptor);
    emitter_records_s records;
    if (!get_emitter_records(descriptor, &records)) {
        // The profile is reset so that no value from an earlier update remains. The GPU tidy-up
        // has already been applied by then.
        descriptor->common.control_profile = 0;
        return;
    }
    // This clears the bit in the descriptor's own state, and changing the emission type later does
    // not bring it back.
    if (records.shared->emission_type == vyr_emission_other_emitter) descriptor->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
    descriptor->common.control_profile = compute_control_profile(descriptor, &records);
}

void vyr__update_emitter_state_flags(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    // The word is cleared before the type and record checks, so every early return below leaves 0
    // and not an old value.
    descriptor->cached_state_flags = 0;
    if (descriptor->type != vyr_type_emitter) return;
    emitter_records_s records;
    if (!get_emitter_records(descriptor, &records)) return;
    descriptor->cached_state_flags = compute_state_flags(descriptor, &records);
}

void vyr__update_emitter_states_of_effect(vyr_effect_descriptor_s* effect) {
    if (!effect) return;
    // Only direct children are visited, and null slots are skipped. Emitters further down keep
    // their words until they are updated themselves.
    for (uint32_t i = 0; i < effect->children.size; i++) {
        if (effect->children.data[i]) update_descriptor(effect->children.data[i]);
    }
}

void vyr__update_library_control_profiles(vyr_library_s* library) {
    if (!library) return;
    // The callback needs no type filter because update_descriptor ignores the types that have no
    // words to compute.
    vyr__walk_library(library, [](vyr_effect_descriptor_s* descriptor) {
        update_descriptor(descriptor);
        return false;
    });
}

// The eight position-update instances, choosing one for an emitter and running its setup policies.

#include "vyrelight.h"
#include "simulation/position_update.h"

namespace {

// The families of the choice before the forces setup has said whether forces are timed per location.
enum family_e : uint32_t {
    family_path_trajectory,
    family_path_loop,
    family_path_kill,
    family_line_trajectory,
    // This family and the next each split into two variants once the forces setup has run, so six
    // families give 4 + 2 x 2 = 8 variants.
    family_path_life,
    family_forces,
};

// The first match wins, so the order of the tests matters. A path emitter with neither the
// trajectory property nor edge traversal falls through to the later tests and can end in the
// path-life or forces family.
uint32_t choose_family(uint32_t profile, uint32_t property_flags, uint32_t end_behaviour, bool life_based_on_path) {
    const bool path = (profile & vyr_profile_path) != 0;
    const bool edge = (profile & vyr_profile_edge_traversal) != 0;
    const bool trajectory = (property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0;
    if (path && trajectory) return family_path_trajectory; // with or without edge traversal
    // End behaviour 0 loops; every other value kills at the path's ends.
    if (path && edge) return end_behaviour != 0 ? family_path_kill : family_path_loop;
    // The trajectory bit tested here comes from the control profile, not from the property flags
    // used for paths above, and counts only together with one of the line bits.
    if ((profile & vyr_profile_path_trajectory) && (profile & (vyr_profile_line_still | vyr_profile_line_moving))) return family_line_trajectory;
    if (life_based_on_path) return family_path_life;
    return family_forces;
}

// Whether the forces step of a variant without per-location timing adds nothing to the summed wind:
// no vortex, attract or shockwave record acts on every particle, and no noise.
bool only_summed_wind(const vyr_forces_block_s& forces) {
    // The loop relies on the kinds from attract to shockwave having consecutive values. A kind's
    // shared records start at kind_start and stop before kind_shared_end: 3 and 5 mean two
    // records, 3 and 3 none.
    for (uint32_t kind = vyr_force_attract; kind <= vyr_force_shockwave; kind++) {
        if (forces.kind_shared_end[kind] > forces.kind_start[kind]) return false;
    }
    return forces.kind_count[vyr_force_noise] == 0;
}

} // namespace

uint32_t vyr__choose_position_variant(uint32_t control_profile, uint32_t property_flags, uint32_t end_behaviour, bool life_based_on_path,
                                      uint32_t context_flags) {
    // Only the path-life and forces families look at this flag, so for them the context flags must
    // be the ones left after the forces setup.
    const bool per_location = (context_flags & VYR_CONTEXT_LOCATION_FORCES) != 0;
    switch (choose_family(control_profile, property_flags, end_behaviour, life_based_on_path)) {
    case family_path_trajectory: return vyr_variant_path_trajectory;
    case family_path_loop: return vyr_variant_path_loop;
    case family_path_kill: return vyr_variant_path_kill;
    case family_line_trajectory: return vyr_variant_line_trajectory;
    case family_path_life: return per_location ? vyr_variant_path_life_generic_forces : vyr_variant_path_life_inline_forces;
    default: return per_location ? vyr_variant_generic_forces : vyr_variant_inline_forces;
    }
}

uint32_t vyr__setup_position_update(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    const vyr_particle_emitter_state_s* emitter = &entry->stage->particle_emitter_states.data[entry->emitter_index];
    const uint32_t profile = emitter->common.control_profile;
    const uint32_t property_flags = emitter->common.property_flags;
    // An entry without properties counts as end behaviour 0, which makes an edge-traversal path
    // loop.
    const uint32_t end_behaviour = entry->properties ? entry->properties->end_behaviour : 0u;
    const uint32_t family = choose_family(profile, property_flags, end_behaviour, entry->life_based_on_path);
    switch (family) {
    case family_path_trajectory:
    case family_path_loop:
    case family_path_kill:
        // The path families set up no weight lookup or forces because their step lists read
        // neither.
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        vyr_setup_path_policy::apply(entry, context);
        break;
    case family_line_trajectory:
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        vyr_setup_weight_lookup_policy::apply(entry, context);
        vyr_setup_line_policy::apply(entry, context);
        break;
    case family_path_life:
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        vyr_setup_weight_lookup_policy::apply(entry, context);
        vyr_setup_forces_policy::apply(entry, context);
        vyr_setup_path_life_policy::apply(entry, context);
        break;
    default:
        vyr_setup_vecolity_lookup_policy::apply(entry, context);
        vyr_setup_weight_lookup_policy::apply(entry, context);
        vyr_setup_forces_policy::apply(entry, context);
        break;
    }
    // The final choice waits until here because the forces policy has to run before context.flags
    // can tell per-location timing. The family is worked out again from the same values, with
    // life_based_on_path read afresh from the entry.
    return vyr__choose_position_variant(profile, property_flags, end_behaviour, entry->life_based_on_path, context.flags);
}

bool vyr__summed_wind_only(uint32_t variant, vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    // The path-life variant is turned away even with nothing but wind, since the shortened step
    // list takes its lookup value from the age fraction.
    if (variant != vyr_variant_inline_forces || !only_summed_wind(entry->forces)) return false;
    // The forces step would give every block the summed wind: it is set once instead.
    for (uint32_t axis = 0; axis < 3; axis++) context.force_acceleration[axis] = context.constant_force[axis];
    return true;
}

void vyr__run_position_update(uint32_t variant, vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    switch (variant) {
    case vyr_variant_path_trajectory:
        // The graph value places the particle directly: 0.25 on a path of length 8 gives path
        // position 2. The scale step must follow the path point and precede the store.
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_load_path, vyr_apply_load_position,
                                       vyr_apply_update_path_position_trajectory, vyr_apply_path_position, vyr_apply_path_scale_variation,
                                       vyr_apply_store_path_position_edge_traversal>(entry, context);
        break;
    case vyr_variant_path_loop:
        // The wrap comes before the point is evaluated, so a particle at 6.2 on a path of length 6
        // is drawn from 0.2. It adds or subtracts one length at most.
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_load_path, vyr_apply_load_position,
                                       vyr_apply_update_path_position, vyr_apply_path_end_loop, vyr_apply_path_position,
                                       vyr_apply_store_path_position_edge_traversal>(entry, context);
        break;
    case vyr_variant_path_kill:
        // A killed particle is only flagged here and still gets a position this tick: a negative
        // path position becomes 0, and one past the end is evaluated at the path's end.
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_load_path, vyr_apply_load_position,
                                       vyr_apply_update_path_position, vyr_apply_path_end_kill, vyr_apply_path_position,
                                       vyr_apply_store_path_position_edge_traversal>(entry, context);
        break;
    case vyr_variant_line_trajectory:
        // The position is rebuilt from the graph each tick, so nothing accumulates: value 0.5,
        // size 200, scale 1 and base velocity 1 give 100 along y before any rotation.
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_load_position, vyr_apply_position_line_trajectory,
                                       vyr_apply_store_position>(entry, context);
        break;
    case vyr_variant_path_life_generic_forces:
        // The first step must precede both lookups, which sample at its result: path position 2 of
        // length 8 gives 0.25.
        vyr__update_particles_position<vyr_apply_life_based_on_path, vyr_apply_lookup_velocity, vyr_apply_lookup_weight, vyr_apply_load_position,
                                       vyr_apply_forces_policy<true>, vyr_apply_velocity, vyr_apply_position>(entry, context);
        break;
    case vyr_variant_path_life_inline_forces:
        vyr__update_particles_position<vyr_apply_life_based_on_path, vyr_apply_lookup_velocity, vyr_apply_lookup_weight, vyr_apply_load_position,
                                       vyr_apply_forces_policy<false>, vyr_apply_velocity, vyr_apply_position>(entry, context);
        break;
    case vyr_variant_generic_forces:
        // Forces come before velocity, which consumes them, and velocity before position, which
        // reuses its share of the tick: a particle aged 5 ms in a 20 ms tick moves a quarter step.
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_lookup_weight, vyr_apply_load_position,
                                       vyr_apply_forces_policy<true>, vyr_apply_velocity, vyr_apply_position>(entry, context);
        break;
    case vyr_variant_inline_forces:
        // This call also fills the context's force acceleration when it returns true, so it has to
        // come before the loop starts.
        if (vyr__summed_wind_only(variant, entry, context)) {
            vyr__update_particles_position<vyr_summed_wind_steps>(entry, context);
            break;
        }
        vyr__update_particles_position<vyr_apply_load_life, vyr_apply_lookup_velocity, vyr_apply_lookup_weight, vyr_apply_load_position,
                                       vyr_apply_forces_policy<false>, vyr_apply_velocity, vyr_apply_position>(entry, context);
        break;
    default:
        break;
    }
}

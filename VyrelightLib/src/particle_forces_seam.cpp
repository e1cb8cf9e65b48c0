// Where the control job applies forces and noise to its particles. Until forces act on particles the
// setup resolves nothing and the step adds no acceleration, so the context's force lanes stay 0.

#include "vyr/position_update.h"

// Resolves the emitter's forces and sets up the noise lookups; nothing is resolved yet.
void vyr_setup_forces_policy::apply(vyr_control_work_entry_s* entry, vyr_position_policy_context& context) {
    context.emitter = &entry->stage->particle_emitter_states.data[entry->emitter_index];
}

// Adds the acceleration of forces timed per user spawn location; none yet.
template <>
void vyr_apply_forces_policy<true>::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context&) {}

// Adds the acceleration of forces acting the same on every lane; none yet.
template <>
void vyr_apply_forces_policy<false>::apply(uint32_t, vyr_stage_s*, vyr_particle_soa_s&, vyr_position_policy_context&) {}

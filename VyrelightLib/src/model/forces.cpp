// An emitter's forces: the eight force slots of its particle-emitter record, the first force_count of
// them in use and the rest initial forces. Each force in use owns a one-graph list (kind 4) holding
// its wave profile; adding, deleting, clearing and copying forces take and release those lists, so no
// two forces ever share one. Also the copy of a whole particle-emitter record and the vortex
// fluctuation that the editor draws.

#include <math.h>
#include <string.h>

#include "vyrelight.h"
#include "simulation/simulation_services.h"

namespace {

uint32_t forces_in_use(const vyr_particle_emitter_properties_s* properties) {
    return properties->force_count < VYR_MAX_FORCES ? properties->force_count : VYR_MAX_FORCES;
}

void release_wave_list(vyr_library_s* library, vyr_force_s* force) {
    if (force->wave_list != VYR_NONE) vyr__free_library_graph_list(library, force->wave_list);
    force->wave_list = VYR_NONE;
}

// The defaults a newly added force of `type` gets over an initial force.
void apply_type_defaults(vyr_force_s* force, uint32_t type) {
    switch (type) {
    case vyr_force_wind:
        force->direction = {1.0f, 0.0f, 0.0f};
        force->strength = 1.0f;
        break;
    case vyr_force_attract:
        force->strength = -1.0f;
        force->radius = 5.0f;
        break;
    case vyr_force_vortex:
        force->axis = {0.0f, 1.0f, 0.0f};
        force->strength = 5.0f;
        force->radius = 5.0f;
        force->radial_ratio = 0.0f;
        force->axial_ratio = 0.0f;
        force->fluctuation = 0.0f;
        force->fluctuation_speed = 0.5f;
        force->lobes = 3;
        force->seed = 0;
        break;
    case vyr_force_shockwave:
        force->strength = 10.0f;
        force->radius = 5.0f;
        force->shockwave_speed = 5.0f;
        force->shockwave_thickness = 1.0f;
        break;
    case vyr_force_noise:
        force->strength = 1.0f;
        force->noise_algorithm = 4; // value noise
        break;
    default:
        break;
    }
}

// Takes the next slot of the record for a new force with its own wave list; null when all eight are
// in use. The wave graph gets its default nodes only when asked (the force-line reader supplies them).
vyr_force_s* append_force(vyr_library_s* library, vyr_particle_emitter_properties_s* properties, bool wave_nodes) {
    if (properties->force_count >= VYR_MAX_FORCES) return nullptr;
    vyr_force_s* force = &properties->forces[properties->force_count++];
    vyr__init_emitter_force(force);
    force->wave_list = vyr__add_library_graphs(library, vyr_type_force);
    vyr__reset_force_graphs(library, force->wave_list, wave_nodes);
    return force;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// One force
// ------------------------------------------------------------------------------------------------

void vyr__init_emitter_force(vyr_force_s* force) {
    *force = vyr__initial_force();
}

void vyr__set_emitter_force_type(vyr_force_s* force, uint32_t type) {
    force->type = type;
    force->noise_algorithm = 0; // the whole first kind value
    force->axial_ratio = 0.0f;
    force->fluctuation = 0.0f;
    force->fluctuation_speed = 0.0f;
    force->lobes = 0;
    force->seed = 0;
}

// ------------------------------------------------------------------------------------------------
// The forces of an emitter
// ------------------------------------------------------------------------------------------------

vyr_force_s* vyr__add_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return nullptr;
    vyr_force_s* force = append_force(descriptor->library, properties, true);
    if (!force) return nullptr;
    vyr__set_emitter_force_type(force, type);
    force->space = vyr_force_space_emitter;
    apply_type_defaults(force, type);
    return force;
}

vyr_force_s* vyr__resolve_force_slot(vyr_effect_descriptor_s* descriptor, vyr_particle_emitter_properties_s* properties, uint32_t index) {
    // An index past the eighth slot could never be reached: refuse it before appending anything.
    if (!descriptor || !properties || index >= VYR_MAX_FORCES) return nullptr;
    while (index >= properties->force_count) {
        vyr_force_s* force = append_force(descriptor->library, properties, false);
        if (!force) return nullptr;
        vyr__set_emitter_force_type(force, vyr_force_wind);
        force->space = vyr_force_space_emitter;
        force->direction = {1.0f, 0.0f, 0.0f};
        force->strength = 1.0f;
    }
    return &properties->forces[index];
}

void vyr__delete_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return;
    const uint32_t count = forces_in_use(properties);
    if (index >= count) return; // no such force
    release_wave_list(descriptor->library, &properties->forces[index]);
    memmove((void*)&properties->forces[index], (const void*)&properties->forces[index + 1],
            (count - index - 1) * sizeof(vyr_force_s));
    properties->force_count = count - 1;
    vyr__init_emitter_force(&properties->forces[count - 1]);
}

bool vyr__move_emitter_force(vyr_effect_descriptor_s* descriptor, uint32_t from, uint32_t to) {
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return false;
    const uint32_t count = forces_in_use(properties);
    if (from >= count || to >= count) return false;
    if (from == to) return true;
    // The force keeps its wave lists: they belong to the record, which only changes place.
    const vyr_force_s moving = properties->forces[from];
    if (from < to)
        memmove((void*)&properties->forces[from], (const void*)&properties->forces[from + 1], (to - from) * sizeof(vyr_force_s));
    else
        memmove((void*)&properties->forces[to + 1], (const void*)&properties->forces[to], (from - to) * sizeof(vyr_force_s));
    memcpy((void*)&properties->forces[to], (const void*)&moving, sizeof(vyr_force_s));
    return true;
}

void vyr__clear_emitter_forces(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type != vyr_type_emitter) return;
    vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(descriptor);
    if (!properties) return;
    for (uint32_t i = 0; i < forces_in_use(properties); i++) release_wave_list(descriptor->library, &properties->forces[i]);
    for (uint32_t i = 0; i < VYR_MAX_FORCES; i++) vyr__init_emitter_force(&properties->forces[i]);
    properties->force_count = 0;
}

void vyr__copy_emitter_forces(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target) {
    if (source == target) return; // a record already equals itself
    const uint32_t s = forces_in_use(source);
    const uint32_t t = forces_in_use(target);
    for (uint32_t i = s; i < t; i++) {
        release_wave_list(library, &target->forces[i]);
        vyr__init_emitter_force(&target->forces[i]);
    }
    for (uint32_t i = 0; i < s; i++) {
        const vyr_force_s* from = &source->forces[i];
        uint32_t list = i < t ? target->forces[i].wave_list : VYR_NONE;
        if (from->wave_list == VYR_NONE) {
            if (list != VYR_NONE) vyr__free_library_graph_list(library, list);
            list = VYR_NONE;
        } else {
            // A target slot that names the source's own list (a record copied byte for byte) takes a
            // list of its own too: two forces sharing a list would lose it to the first release.
            if (list == VYR_NONE || list == from->wave_list) list = vyr__add_library_graphs(library, vyr_type_force);
            vyr__copy_graph_list(vyr__get_library_graph_list(library, from->wave_list), vyr__get_library_graph_list(library, list));
        }
        target->forces[i] = *from;
        target->forces[i].wave_list = list;
        target->forces[i].enabled = from->enabled ? 1 : 0;
    }
    target->force_count = s;
}

void vyr__copy_emitter_properties(vyr_library_s* library, const vyr_particle_emitter_properties_s* source, vyr_particle_emitter_properties_s* target) {
    if (source == target) return;
    vyr__copy_emitter_forces(library, source, target);
    vyr_force_s forces[VYR_MAX_FORCES];
    memcpy((void*)forces, (const void*)target->forces, sizeof(forces));
    const uint32_t force_count = target->force_count;
    memcpy((void*)target, (const void*)source, sizeof(*target));
    memcpy((void*)target->forces, (const void*)forces, sizeof(forces));
    target->force_count = force_count;
}

// ------------------------------------------------------------------------------------------------
// Vortex fluctuation
// ------------------------------------------------------------------------------------------------

void vyr__get_vortex_fluctuation(const vyr_force_s* force, float time, float window, vyr_vortex_fluctuation_s* out) {
    vyr_vortex_fluctuation_motion_s motion;
    vyr__get_vortex_fluctuation_motion(force, window, &motion);
    const float u = time - motion.time_offset;
    const float speeds[3] = {motion.f0, motion.f1, motion.f2};
    const float phases[3] = {motion.phase0, motion.phase1, motion.phase2};
    const float amplitudes[3] = {motion.a0, motion.a1, motion.a2};
    out->count = motion.lobe_count;
    for (int k = 0; k < 3; k++) {
        const float turns = u * speeds[k];
        const float theta = (turns - floorf(turns)) * 6.2831855f + phases[k];
        out->cos_terms[k] = amplitudes[k] * cosf(theta);
        out->sin_terms[k] = amplitudes[k] * sinf(theta);
    }
}

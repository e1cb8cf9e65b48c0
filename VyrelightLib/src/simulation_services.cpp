// What the effect model asks of the particle simulation, in the form it takes until the simulation
// exists: no icosphere point sets, run-time flag words of 0 (their creation value), and a vortex
// fluctuation motion that holds the lobe count and the time offset with no fluctuation.

#include "vyr/simulation_services.h"

#include <string.h>

void vyr__make_icospheres(void) {
}

void vyr__update_emitter_state_flags(vyr_effect_descriptor_s* descriptor) {
    descriptor->cached_state_flags = 0;
}

void vyr__update_emitter_control_profile(vyr_effect_descriptor_s* descriptor) {
    descriptor->common.control_profile = 0;
}

void vyr__update_library_control_profiles(vyr_library_s* library) {
    vyr__walk_descriptors(library->effects.data, library->effects.size, [](vyr_effect_descriptor_s* descriptor) {
        if (descriptor->type == vyr_type_emitter) vyr__update_emitter_control_profile(descriptor);
        if (descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter) vyr__update_emitter_state_flags(descriptor);
        return false;
    });
}

void vyr__get_vortex_fluctuation_motion(const vyr_force_s* force, float window, vyr_vortex_fluctuation_motion_s* motion) {
    memset((void*)motion, 0, sizeof(*motion));
    uint32_t lobes = force->lobes;
    if (lobes < 1) lobes = 1;
    if (lobes > 8) lobes = 8;
    motion->lobe_count = lobes;
    motion->time_offset = window * 0.5f;
}

// Effects the editor's tests and benchmarks edit: particle emitters with forces and paths, a ribbon
// emitter and a sub-effect, built with the particle library's kit. It needs no test framework.
#pragma once

#include <stdio.h>

#include "support/vyr/library_builder.h"

namespace test_kit {

// An effect named `name` with `emitters` Point emitters ("E0" ...), each with a vortex force and a
// path, a ribbon emitter "R" with its path, and a sub-effect "Sub" with one emitter under E0.
inline vyr_effect_descriptor_s* RichEffect(vyr_library_s* library, const char* name, uint32_t emitters) {
    vyr_effect_descriptor_s* effect = NewEffect(library, name);
    for (uint32_t i = 0; i < emitters; i++) {
        char emitter_name[16];
        snprintf(emitter_name, sizeof emitter_name, "E%u", i);
        vyr_effect_descriptor_s* emitter = NewPointEmitter(effect, emitter_name, 20.0f + (float)i);
        SetGraph(emitter, vyr_graph_base_life, 500.0f);
        vyr__add_emitter_force(emitter, vyr_force_vortex);
        vyr__create_emitter_path_attributes(emitter);
        vyr_emitter_path_s* path = vyr__get_path(emitter);
        for (uint32_t p = path->points.size; p < 6; p++) path->points.push_back({0.0f, (float)p, 0.0f});
        vyr__build_path_nodes(path);
    }
    const vyr_str_t<64> ribbon_name("R");
    vyr__add_new_ribbon_to_effect(effect, &ribbon_name);
    if (emitters) {
        vyr_effect_descriptor_s* sub = NewDescriptor(library, effect->children.data[0], vyr_type_effect, "Sub");
        vyr__reset_effect_graphs(sub, true);
        NewPointEmitter(sub, "S0", 5.0f);
    }
    vyr__update_all_library_graphs(library);
    return effect;
}

} // namespace test_kit

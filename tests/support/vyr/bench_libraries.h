// Building large effect libraries for the benchmarks with the kit's library builder: effects with
// emitters attached by hand, the way the loader leaves them, and graphs filled with nodes like the
// defaults a reset gives.
#pragma once

#include <stdio.h>

#include "support/vyr/library_builder.h"
#include "vyrelight.h"

namespace test_kit {

// A root effect and an emitter under it with their slots (the kit's library builder), left unindexed
// like the large libraries below.
inline vyr_effect_descriptor_s* AddEffect(vyr_library_s* library, const char* name) {
    return test_kit::NewDescriptor(library, nullptr, vyr_type_effect, name, false);
}

inline vyr_effect_descriptor_s* AddEmitter(vyr_effect_descriptor_s* effect, const char* name) {
    return test_kit::NewDescriptor(effect->library, effect, vyr_type_emitter, name, false);
}

// Gives every graph of the emitter's list its type and one node of `value` at frame 0; two-node
// types then get their second node and cache.
inline void FillEmitterGraphs(vyr_effect_descriptor_s* emitter, float value) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(emitter->library, emitter->common.graph_list);
    for (uint32_t g = 0; g < list->graphs.size; g++) {
        vyr_graph_s* graph = &list->graphs.data[g];
        graph->type = vyr__graph_type_of_list_index(list->kind, g);
        vyr__add_graph_node_values(graph, 0, value, 0, 0, value, 0, value);
        vyr__update_lerp_graph(graph);
    }
}

// A library of `emitters` emitters under effects of ten each; `fill` sets up emitter i.
template <typename Fill>
inline vyr_library_s* LibraryOfEmitters(uint32_t emitters, Fill fill) {
    vyr_library_s* library = vyr_CreateLibrary();
    char name[64];
    vyr_effect_descriptor_s* effect = nullptr;
    for (uint32_t i = 0; i < emitters; i++) {
        if (i % 10 == 0) {
            snprintf(name, sizeof(name), "Effect %u", i / 10);
            effect = AddEffect(library, name);
        }
        snprintf(name, sizeof(name), "Emitter %u", i);
        fill(AddEmitter(effect, name), i);
    }
    return library;
}

} // namespace test_kit

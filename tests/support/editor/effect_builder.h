// Effects the editor's tests and benchmarks edit: particle emitters with forces and paths, a ribbon
// emitter and a sub-effect, built with the particle library's kit. It needs no test framework.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <string>

#include "support/vyr/library_builder.h"

namespace test_kit {

// What a load derives from the records of a library built in place: every graph's two-node form and
// the colour ramps with the GPU rows' words, the paths, the emitters' states, maximum lives,
// spawn-source marks and bucket keys and the image indices, so that the edit door's checked mode
// finds the library as an opened one. The context's compute nodes are left to the fixture, whose
// block count allows for the table they grow (HistoryTest::FillContextTables).
inline void DeriveAsLoaded(vyr_library_s* library) {
    vyr__update_all_library_graphs(library);
    vyr__update_library_effect_paths(library);
    vyr__walk_library(library, [](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter) vyr__update_emitter_max_life(d);
        if (d->type == vyr_type_ribbon_emitter) vyr__update_ribbon_bucket_id(d);
        if (d->type == vyr_type_effect) vyr__update_source_emitter_flags(d);
        return false;
    });
    vyr__update_library_control_profiles(library);
    vyr__update_library_image_indexes(library);
}

// Lays out the context's compute nodes of every library, as a load does; the blocks the context's
// table took (the context keeps them: a fixture counts them out of the blocks a test gives back).
inline int32_t LayOutComputeNodes() {
    const int32_t before = vyrGetAllocator()->blocks_in_use;
    vyr__update_library_compute_nodes();
    return vyrGetAllocator()->blocks_in_use - before;
}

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
    DeriveAsLoaded(library);
    return effect;
}

// The descriptor at a path of names, "Root/Child/Child"; null when a name is missing.
inline vyr_effect_descriptor_s* FindByPath(vyr_library_s* library, const std::string& path) {
    vyr_effect_descriptor_s* at = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        vyr_effect_descriptor_s* next = nullptr;
        const vyr_vector_t<vyr_effect_descriptor_s*>& list = at ? at->children : library->effects;
        for (vyr_effect_descriptor_s* d : list)
            if (name == d->name.c_str()) next = d;
        if (!next) return nullptr;
        at = next;
        start = end + 1;
    }
    return at;
}

// A small fountain "Sparks" (one emitter, 100 particles a second, each living a second) in a library
// of its own, its template and a single-threaded stage of at most 1000 particles to run it on.
struct FountainStage {
    vyr_library_s* library = nullptr;
    vyr_effect_template_s* effect_template = nullptr;
    vyr_stage_s* stage = nullptr;

    // False when any part could not be made (what was made is freed by Free).
    bool Make() {
        library = vyr_CreateLibrary();
        if (!library) return false;
        Fountain(library, "Sparks", 1, 100.0f, 1000.0f, 10.0f);
        effect_template = vyr_CreateEffectTemplate(library, "Sparks");
        if (!effect_template) return false;
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 1000;
        stage = vyr_CreateStage(info);
        if (!stage) return false;
        vyr_ForceStageSingleThreaded(stage, true);
        return true;
    }
    // Frees the stage, the template and the library, and the context's registries once they are empty
    // (they keep their arrays once they have held an object).
    void Free() {
        if (stage) vyr_FreeStage(stage);
        if (effect_template) vyr_FreeEffectTemplate(effect_template);
        if (library) vyr_FreeLibrary(library);
        stage = nullptr, effect_template = nullptr, library = nullptr;
        vyrCurrentContext->stages.free();
        if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    }
};

} // namespace test_kit

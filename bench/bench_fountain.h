// The fountain effect the whole-stage benchmarks run: Point emitters spraying every which way, built
// in a library with constant graphs, and the set-up and tear-down of a run around it.
#pragma once

#include <stdio.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "vyrelight.h"
#include "simulation/control_policies.h"
#include "stage/stage_update.h"

namespace vyr_bench {

// A descriptor of `type` with its library slots, attached under `parent` (or as a root).
inline vyr_effect_descriptor_s* AddDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* parent, uint32_t type, const char* name) {
    vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
    vyr__set_effect_name(descriptor, name);
    descriptor->library = library;
    vyr_common_state_properties_s* common = &descriptor->common;
    common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
    common->shared_properties = vyr__allocate_library_shared_properties(library);
    common->graph_list = vyr__add_library_graphs(library, type);
    common->transform_graph_list = vyr__add_library_transform_graphs(library);
    if (type == vyr_type_emitter) {
        common->gpu_particle_properties = vyr__allocate_library_particle_gpu_properties(library);
    } else {
        vyr__add_library_sprite_sheet_settings(library, descriptor);
        vyr__add_library_sprite_data_settings(library, descriptor);
        vyr__add_library_preview_camera_settings_effect(library, descriptor);
    }
    descriptor->uid = ++library->uid;
    descriptor->parent = parent;
    if (parent) parent->children.push_back(descriptor);
    else library->effects.push_back(descriptor);
    vyr__reindex_library(library);
    vyr__update_library_effect_paths(library);
    return descriptor;
}

// An emitter graph (types 17 and up) or an effect's global graph (types 0 to 16) made constant.
inline void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
    const uint32_t index = type >= vyr_graph_property_emission_pitch ? type - vyr_graph_property_emission_pitch : type;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(descriptor, index), value);
    if (descriptor->type == vyr_type_emitter) vyr__update_emitter_max_life(descriptor);
}

// Seeds the stage, runs `warm_up` ticks of `tick_ms`, then times one tick (and its completion) per
// benchmark iteration; returns the wall-clock seconds per tick (0 without iterations).
inline double TimeStageTicks(benchmark::State& state, vyr_stage_s* stage, uint32_t warm_up, double tick_ms) {
    vyr_SetStageSeed(stage, 7);
    for (uint32_t tick = 0; tick < warm_up; tick++) vyr_UpdateStage(stage, tick_ms);
    vyr_CompleteStageWork(stage);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        vyr_UpdateStage(stage, tick_ms);
        vyr_CompleteStageWork(stage);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() ? seconds / (double)state.iterations() : 0.0;
}

// The fountain: `emitters` Point emitters of `rate` particles a second each, living `life_ms` and
// flying off at `speed` units a second in every direction.
inline vyr_effect_descriptor_s* Fountain(vyr_library_s* library, uint32_t emitters, float rate, float life_ms, float speed) {
    vyr_effect_descriptor_s* effect = AddDescriptor(library, nullptr, vyr_type_effect, "Fountain");
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_transform_graphs(effect, true);
    for (uint32_t i = 0; i < emitters; i++) {
        char name[16];
        snprintf(name, sizeof name, "E%u", i);
        vyr_effect_descriptor_s* emitter = AddDescriptor(library, effect, vyr_type_emitter, name);
        emitter->common.state_flags |= VYR_STATE_ENABLED;
        vyr__reset_emitter_graphs(emitter, true);
        vyr__reset_transform_graphs(emitter, true);
        SetGraph(emitter, vyr_graph_base_amount, rate);
        SetGraph(emitter, vyr_graph_variation_amount, 0.0f);
        SetGraph(emitter, vyr_graph_property_emitter_width, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_height, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_depth, 1.0f);
        SetGraph(emitter, vyr_graph_base_life, life_ms);
        SetGraph(emitter, vyr_graph_variation_life, 0.0f);
        SetGraph(emitter, vyr_graph_base_velocity, speed);
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), speed);
        SetGraph(emitter, vyr_graph_property_emission_range, 360.0f);
    }
    vyr__update_all_library_graphs(library);
    return effect;
}

// A fountain in a library of its own and a stage for it, in fresh library memory with `workers`
// worker threads (none: everything runs inline).
struct FountainRun {
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_stage_s* stage = nullptr; // null when it could not be created
    uint32_t workers = 0;

    // False, with nothing started, when the library memory cannot be had.
    bool Start(size_t memory, uint32_t worker_count, uint32_t emitters, float rate, float life_ms, float speed, uint32_t max_particles) {
        if (!vyr_InitialiseVyrelightMemory(memory, nullptr)) return false;
        workers = worker_count;
        vyrCurrentContext->requested_worker_count = workers;
        if (workers) vyr_ResumeVyrelight();
        library = vyr_CreateLibrary();
        effect = Fountain(library, emitters, rate, life_ms, speed);
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = max_particles;
        stage = vyr_CreateStage(info);
        return true;
    }

    // Frees the stage and the library, stops the workers and gives the memory back.
    void Stop() {
        if (stage) vyr_FreeStage(stage);
        vyr_FreeLibrary(library);
        if (workers) vyr_SuspendVyrelight();
        vyrCurrentContext->stages.free();
        if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
        vyr__release_context_memory(false);
    }
};

} // namespace vyr_bench

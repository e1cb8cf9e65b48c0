// Whole stage ticks of a stage holding about 500,000 live particles (four Point emitters of 240,000
// particles a second, each living 520 ms), run inline and on 1, 2 and 4 worker threads (the argument
// is the worker count). Each iteration is one 16.666 ms tick with output, waited for to its end; the
// stage is brought to its steady state before the timing.
//
// Counters: particles (live after the last tick), particles_per_s (particle updates per second),
// ns_per_particle, and speedup (the inline tick's time over this one's; only when the inline run
// came first).

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <chrono>

#include "vyr/context.h"
#include "vyr/control_policies.h"
#include "vyr/descriptor.h"
#include "vyr/graph.h"
#include "vyr/graph_defaults.h"
#include "vyr/library.h"
#include "vyr/stage_effects.h"
#include "vyr/stage_output.h"
#include "vyr/stage_services.h"
#include "vyr/stage_settings.h"
#include "vyr/stage_update.h"
#include "vyr/work_queue.h"

namespace {

const uint32_t kEmitters = 4;
const float kRate = 240000.0f; // particles a second per emitter
const float kLifeMs = 520.0f;
const float kSpeed = 30.0f;
const double kTickMs = 16.666;
const uint32_t kWarmUpTicks = 60;

double inline_seconds_per_tick = 0.0; // the 0-worker run's wall time per tick, for the speedup

// A descriptor of `type` with its library slots, attached under `parent` (or as a root).
vyr_effect_descriptor_s* AddDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* parent, uint32_t type, const char* name) {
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
void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
    const uint32_t index = type >= vyr_graph_property_emission_pitch ? type - vyr_graph_property_emission_pitch : type;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(descriptor, index), value);
    if (descriptor->type == vyr_type_emitter) vyr__update_emitter_max_life(descriptor);
}

// The fountain: `kEmitters` Point emitters spraying every which way.
vyr_effect_descriptor_s* Fountain(vyr_library_s* library) {
    vyr_effect_descriptor_s* effect = AddDescriptor(library, nullptr, vyr_type_effect, "Fountain");
    vyr__reset_effect_graphs(effect, true);
    vyr__reset_transform_graphs(effect, true);
    for (uint32_t i = 0; i < kEmitters; i++) {
        char name[16];
        snprintf(name, sizeof name, "E%u", i);
        vyr_effect_descriptor_s* emitter = AddDescriptor(library, effect, vyr_type_emitter, name);
        emitter->common.state_flags |= VYR_STATE_ENABLED;
        vyr__reset_emitter_graphs(emitter, true);
        vyr__reset_transform_graphs(emitter, true);
        SetGraph(emitter, vyr_graph_base_amount, kRate);
        SetGraph(emitter, vyr_graph_variation_amount, 0.0f);
        SetGraph(emitter, vyr_graph_property_emitter_width, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_height, 1.0f);
        SetGraph(emitter, vyr_graph_property_emitter_depth, 1.0f);
        SetGraph(emitter, vyr_graph_base_life, kLifeMs);
        SetGraph(emitter, vyr_graph_variation_life, 0.0f);
        SetGraph(emitter, vyr_graph_base_velocity, kSpeed);
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_control_graph_velocity), kSpeed);
        SetGraph(emitter, vyr_graph_property_emission_range, 360.0f);
    }
    vyr__update_all_library_graphs(library);
    return effect;
}

void BM_StageTick(benchmark::State& state) {
    const uint32_t workers = (uint32_t)state.range(0);
    if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyrCurrentContext->requested_worker_count = workers;
    if (workers) vyr_ResumeVyrelight();

    vyr_library_s* library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = Fountain(library);
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 4;
    info.max_emitters = 8;
    info.max_particles = 600000;
    vyr_stage_s* stage = vyr_CreateStage(info);
    if (!stage || vyr__add_effect_to_stage(stage, effect) == VYR_INVALID_EFFECT_HANDLE) {
        state.SkipWithError("no stage");
    } else {
        vyr_SetStageSeed(stage, 7);
        for (uint32_t tick = 0; tick < kWarmUpTicks; tick++) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);

        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            vyr_UpdateStage(stage, kTickMs);
            vyr_CompleteStageWork(stage);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double seconds_per_tick = state.iterations() ? seconds / (double)state.iterations() : 0.0;

        const double particles = (double)vyr_GetParticleCount(stage);
        state.counters["particles"] = particles;
        if (seconds_per_tick > 0.0) {
            state.counters["particles_per_s"] = particles / seconds_per_tick;
            state.counters["ns_per_particle"] = particles > 0.0 ? seconds_per_tick * 1e9 / particles : 0.0;
            if (workers == 0) inline_seconds_per_tick = seconds_per_tick;
            else if (inline_seconds_per_tick > 0.0) state.counters["speedup"] = inline_seconds_per_tick / seconds_per_tick;
        }
    }
    if (stage) vyr_FreeStage(stage);
    vyr_FreeLibrary(library);
    if (workers) vyr_SuspendVyrelight();
    vyrCurrentContext->stages.free();
    if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    vyr__release_context_memory(false);
}

} // namespace

BENCHMARK(BM_StageTick)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

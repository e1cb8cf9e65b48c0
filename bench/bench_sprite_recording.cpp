// Recording 64 frames of an effect of about 5,000 live particles (two Point emitters of 5,000
// particles a second, each living 500 ms) into sprite data, at 60 frames a second, and compressing
// it. Arguments: playback speed in percent (100: no compression, 50: compressed to half the frames)
// and the worker count. Each iteration is one whole recording (two simulated passes, linking,
// stretch baking, compression and its link jobs) into a record freed before the next.
//
// Counters: rows (recorded sprite rows), compressed_rows, frames, and block_bytes (the bytes of the
// record's row blocks, recorded plus compressed when it has its own: the record's peak memory).

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include "vyr/context.h"
#include "vyr/control_policies.h"
#include "vyr/descriptor.h"
#include "vyr/graph.h"
#include "vyr/graph_defaults.h"
#include "vyr/library.h"
#include "vyr/sprite_data.h"
#include "vyr/stage_effects.h"
#include "vyr/stage_services.h"
#include "vyr/work_queue.h"

namespace {

const uint32_t kEmitters = 2;
const float kRate = 5000.0f; // particles a second per emitter
const float kLifeMs = 500.0f;
const float kSpeed = 30.0f;
const uint32_t kFrames = 64;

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

void SetGraph(vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
    const uint32_t index = type >= vyr_graph_property_emission_pitch ? type - vyr_graph_property_emission_pitch : type;
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(descriptor, index), value);
    if (descriptor->type == vyr_type_emitter) vyr__update_emitter_max_life(descriptor);
}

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

void BM_RecordSpriteData(benchmark::State& state) {
    const float speed = (float)state.range(0) / 100.0f;
    const uint32_t workers = (uint32_t)state.range(1);
    if (!vyr_InitialiseVyrelightMemory(512u << 20, nullptr)) {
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
    info.max_particles = 20000;
    vyr_stage_s* stage = vyr_CreateStage(info);
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr__free_sprite_data(&record);
    if (!stage) {
        state.SkipWithError("no stage");
    } else {
        double rows = 0, compressed_rows = 0, frames = 0, block_bytes = 0;
        for (auto _ : state) {
            vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
            settings.frames = kFrames;
            settings.flags = 0;
            settings.seed = 7;
            settings.playback_speed = speed;
            vyr__record_sprite_data(stage, effect, &settings, &record, 60.0f, nullptr, nullptr);
            rows = record.recorded_sprites.size;
            compressed_rows = record.compressed_sprites.size;
            frames = record.recorded.frame_count;
            block_bytes = (double)record.recorded_sprites.block_bytes +
                          (vyr__sprite_data_compressed(&record) ? (double)record.compressed_sprites.block_bytes : 0.0);
            state.PauseTiming();
            vyr__free_sprite_data(&record);
            state.ResumeTiming();
        }
        state.counters["rows"] = rows;
        state.counters["compressed_rows"] = compressed_rows;
        state.counters["frames"] = frames;
        state.counters["block_bytes"] = block_bytes;
    }
    vyr__free_sprite_data(&record);
    if (stage) vyr_FreeStage(stage);
    vyr_FreeLibrary(library);
    if (workers) vyr_SuspendVyrelight();
    vyrCurrentContext->stages.free();
    if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    vyr__release_context_memory(false);
}

} // namespace

BENCHMARK(BM_RecordSpriteData)->Args({100, 0})->Args({50, 0})->Args({100, 2})->Args({50, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

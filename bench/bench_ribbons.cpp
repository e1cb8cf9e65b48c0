// Ribbon simulation: paths sampled into segments, and whole stage ticks of a stage full of ribbon
// emitters (64 emitters in 8 effects of different sort keys, so 8 buckets; each emitter starts 200
// ribbons a second living 1000 ms, of 16 segments on a 32-point path), run inline and on 2 and 4
// worker threads (the argument is the worker count). Each iteration is one 16.666 ms tick, waited
// for to its end, after the stage has reached its steady state.
//
// Counters: BM_SamplePath segments_per_s (path samples written per second); BM_RibbonTick ribbons
// (live after the last tick), ribbons_per_s (ribbons updated per second through the emitter, control
// and age jobs of a tick), segments_per_s (the segments of those ribbons per second) and
// emitter_updates_per_s.

#include <benchmark/benchmark.h>

#include <vector>

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

#include "support/vyr/bench_fountain.h"

namespace {

const uint32_t kEffects = 8;
const uint32_t kEmittersPerEffect = 8;
const float kRate = 200.0f;     // ribbons a second per emitter
const float kLifeMs = 1000.0f;
const uint32_t kSegments = 16;  // per ribbon
const uint32_t kPathPoints = 32;
const double kTickMs = 16.666;
const uint32_t kWarmUpTicks = 90;

// A built path of `points` points on a helix.
void FillPath(vyr_emitter_path_s* path, uint32_t points) {
    path->points.clear();
    for (uint32_t i = 0; i < points; i++) path->points.push_back({cosf(0.4f * (float)i), 0.25f * (float)i, sinf(0.4f * (float)i)});
    vyr__build_path_nodes(path);
}

vyr_effect_descriptor_s* AddRibbon(vyr_library_s* library, vyr_effect_descriptor_s* effect, const char* name) {
    vyr_effect_descriptor_s* ribbon = test_kit::NewDescriptor(library, effect, vyr_type_ribbon_emitter, name, false);
    vyr_common_state_properties_s* common = &ribbon->common;
    common->state_flags |= VYR_STATE_ENABLED;
    ribbon->ribbon_flags |= VYR_RIBBON_STATIC;
    vyr__reset_ribbon_graphs(ribbon, true);
    vyr__reset_transform_graphs(ribbon, true);
    const struct {
        uint32_t graph;
        float value;
    } graphs[] = {{vyr_ribbon_graph_base_amount, kRate},      {vyr_ribbon_graph_variation_amount, 0.0f}, {vyr_ribbon_graph_base_life, kLifeMs},
                  {vyr_ribbon_graph_variation_life, 200.0f}, {vyr_ribbon_graph_base_width, 1.0f},      {vyr_ribbon_graph_variation_width, 0.5f},
                  {vyr_ribbon_graph_splatter, 0.0f},         {vyr_ribbon_graph_emitter_width, 2.0f},   {vyr_ribbon_graph_emitter_height, 1.0f},
                  {vyr_ribbon_graph_emitter_depth, 2.0f}};
    for (const auto& g : graphs) vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(ribbon, g.graph), g.value);
    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = kSegments;
    vyr__get_shared_emitter_properties(ribbon)->emission_type = vyr_emission_area; // area
    FillPath(vyr__get_library_path(library, common->path), kPathPoints);
    return ribbon;
}

void BM_SamplePath(benchmark::State& state) {
    if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_emitter_path_s* path = vyr__get_library_path(library, vyr__add_emitter_path_attributes(library));
    FillPath(path, kPathPoints);
    const uint32_t n = (uint32_t)state.range(0);
    std::vector<vyr_ribbon_segment_s> segments((n + 3) & ~3u);
    for (auto _ : state) {
        vyr__sample_path_into_segments(path, segments.data(), n);
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments_per_s"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
    vyr_FreeLibrary(library);
    if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    vyr__release_context_memory(false);
}

void BM_RibbonTick(benchmark::State& state) {
    const uint32_t workers = (uint32_t)state.range(0);
    if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyrCurrentContext->requested_worker_count = workers;
    if (workers) vyr_ResumeVyrelight();
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = kEffects;
    info.max_ribbon_emitters = kEffects * kEmittersPerEffect;
    info.max_ribbons = 100000;
    info.max_ribbon_segments = 4000000;
    vyr_stage_s* stage = vyr_CreateStage(info);
    for (uint32_t e = 0; e < kEffects && stage; e++) {
        char name[16];
        snprintf(name, sizeof name, "Ribbons%u", e);
        vyr_effect_descriptor_s* effect = test_kit::NewDescriptor(library, nullptr, vyr_type_effect, name);
        vyr__reset_effect_graphs(effect, true);
        vyr__reset_transform_graphs(effect, true);
        for (uint32_t i = 0; i < kEmittersPerEffect; i++) {
            snprintf(name, sizeof name, "R%u", i);
            AddRibbon(library, effect, name);
        }
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        vyr__update_all_library_graphs(library);
        const uint32_t handle = vyr__add_effect_to_stage(stage, effect);
        if (handle == VYR_INVALID_EFFECT_HANDLE) {
            state.SkipWithError("effect not added");
            break;
        }
        vyr_SetEffectSortKey(stage, handle, e + 1); // a bucket per effect
    }
    if (stage) {
        const double per_tick = test_kit::TimeStageTicks(state, stage, kWarmUpTicks, kTickMs);
        const double ribbons = (double)stage->ribbon_count;
        state.counters["ribbons"] = ribbons;
        state.counters["buckets"] = (double)stage->ribbon_buckets.size();
        if (per_tick > 0.0) {
            state.counters["ribbons_per_s"] = ribbons / per_tick;
            state.counters["segments_per_s"] = ribbons * kSegments / per_tick;
            state.counters["emitter_updates_per_s"] = (double)(kEffects * kEmittersPerEffect) / per_tick;
        }
        vyr_FreeStage(stage);
    } else {
        state.SkipWithError("no stage");
    }
    vyr_FreeLibrary(library);
    if (workers) vyr_SuspendVyrelight();
    vyrCurrentContext->stages.free();
    if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    vyr__release_context_memory(false);
}

} // namespace

BENCHMARK(BM_SamplePath)->Arg(64)->Arg(1024);
BENCHMARK(BM_RibbonTick)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole-stage benchmarks' runs of the fountain effect (the kit's library builder makes it): the
// set-up and tear-down of a run around it, and the timing of its ticks.
#pragma once

#include <stdio.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "support/vyr/library_builder.h"
#include "vyrelight.h"
#include "simulation/control_policies.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

namespace test_kit {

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

// A fountain in a library of its own and a stage for it, in fresh library memory with `workers`
// worker threads (none: everything runs inline).
struct FountainRun {
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_stage_s* stage = nullptr; // null when it could not be created
    uint32_t workers = 0;
    bool started = false; // StartOnStage() got the library memory

    // False, with nothing started, when the library memory cannot be had.
    bool Start(size_t memory, uint32_t worker_count, uint32_t emitters, float rate, float life_ms, float speed, uint32_t max_particles) {
        if (!vyr_InitialiseVyrelightMemory(memory, nullptr)) return false;
        workers = worker_count;
        vyrCurrentContext->requested_worker_count = workers;
        if (workers) vyr_ResumeVyrelight();
        library = vyr_CreateLibrary();
        effect = test_kit::Fountain(library, "Fountain", emitters, rate, life_ms, speed);
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = max_particles;
        stage = vyr_CreateStage(info);
        return true;
    }

    // Start() with `memory` of library memory, then the fountain added to the stage; false, with the
    // benchmark skipped for the reason, when either fails. Stop() is due whenever `started`.
    bool StartOnStage(benchmark::State& state, size_t memory, uint32_t worker_count, uint32_t emitters, float rate, float life_ms, float speed,
                      uint32_t max_particles) {
        started = Start(memory, worker_count, emitters, rate, life_ms, speed, max_particles);
        if (!started) {
            state.SkipWithError("no library memory");
            return false;
        }
        if (!stage || vyr__add_effect_to_stage(stage, effect) == VYR_INVALID_EFFECT_HANDLE) {
            state.SkipWithError("no stage");
            return false;
        }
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

} // namespace test_kit

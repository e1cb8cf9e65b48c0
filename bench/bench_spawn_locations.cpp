// The host side of user spawn locations: every location of an effect moved by the host and the
// stage's apply step run over them, as each update does. Reports "per_location", the time of one
// location's move and apply. Half the locations carry a life multiplier changed every iteration, so
// the apply also copies settings and recomputes the set's marks.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/vyr/bench_libraries.h"

#include "vyrelight.h"
#include "stage/spawn_locations.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

namespace {

void BM_MoveAndApply(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr_library_s* library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* effect = test_kit::AddEffect(library, "Located");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_effect_descriptor_s* emitter = test_kit::AddEmitter(effect, "Emitter");
    emitter->common.state_flags |= VYR_STATE_ENABLED;
    test_kit::FillEmitterGraphs(emitter, 1.0f);

    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 2;
    info.max_emitters = 4;
    vyr_stage_s* stage = vyr_CreateStage(info);
    const uint32_t handle = vyr__add_effect_to_stage(stage, effect);
    std::vector<uint64_t> locations;
    for (uint32_t i = 0; i < count; i++) {
        const vyr_vec3_t position = {(float)i, 0.0f, 0.0f};
        locations.push_back(vyr_AddSpawnLocation(stage, handle, &position, VYR_SPAWN_LOCATION_NO_LIFETIME));
    }
    vyr__apply_user_spawn_locations(stage, 16.0f);

    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (uint32_t i = 0; i < count; i++) {
            const vyr_vec3_t position = {(float)i, step, 0.0f};
            vyr_UpdateSpawnLocation(stage, locations[i], &position);
            if (i & 1) vyr_SetSpawnLocationLifeMultiplier(stage, locations[i], 1.0f + (float)((uint32_t)step & 1));
        }
        vyr__apply_user_spawn_locations(stage, 16.0f);
        benchmark::DoNotOptimize(stage->user_spawn_location_sets.data[0]->flags);
    }
    state.counters["per_location"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    vyr_FreeStage(stage);
    vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
}

BENCHMARK(BM_MoveAndApply)->Arg(16)->Arg(1024);

} // namespace

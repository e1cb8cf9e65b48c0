// GPU particle ticks beside CPU ticks of the same effect, at about 100,000 and 1,000,000 live
// particles (one Point fountain emitter living 1 s, spawning that many a second, ticks of 1/60 s):
// - BM_GPUParticleTick: lavapipe (validation off, no window); the effect's emitter runs on the GPU,
//   the CPU spawns and hands the particles over; timed per tick: the stage's tick, taking its GPU
//   frame, the upload and the simulation dispatch waited for ("simulate_particles").
// - BM_CPUParticleTick: the same emitter on the CPU, the stage's tick with 7 worker threads.
// Counter ms_per_tick; live = particles alive at the end.
#include <chrono>

#include <benchmark/benchmark.h>

#include "gpu_particles/gpu_particles.h"
#include "preview/preview.h"
#include "render/render_shaders.h"
#include "support/vesk/test_device.h"
#include "support/vyr/bench_fountain.h"

using namespace vyr_editor;

namespace {

constexpr float kLifeMs = 1000.0f;
constexpr double kTickMs = 1000.0 / 60.0;
constexpr uint32_t kWarmUpTicks = 66; // a life and a little: the population is steady
constexpr uint32_t kCPUWorkers = 7;

// The fountain of `particles` a second as a GPU emitter whose particles the CPU spawns and hands over.
void MakeGPUEmitter(test_kit::FountainRun* run, uint32_t particles) {
    vyr_effect_descriptor_s* emitter = run->effect->children.data[0];
    emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    emitter->common.gpu_particle_capacity = particles + particles / 4;
    vyr__update_library_control_profiles(run->library);
    vyr__update_all_library_graphs(run->library);
    vyr__update_library_compute_nodes();
    run->effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS; // the profile update set it
}

void BM_GPUParticleTick(benchmark::State& state) {
    const uint32_t particles = (uint32_t)state.range(0);
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    if (!gpu.device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    test_kit::FountainRun run;
    if (!vyr_InitialiseVyrelightMemory(2048u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    run.started = true;
    run.library = vyr_CreateLibrary();
    run.effect = test_kit::Fountain(run.library, "Fountain", 1, (float)particles, kLifeMs, 3.0f);
    MakeGPUEmitter(&run, particles);
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_effects = 4;
    info.max_emitters = 8;
    info.max_particles = particles / 8;
    info.gpu_particle_capacity = particles + particles / 4 + 64;
    run.stage = vyr_CreateStage(info);
    GPUParticles simulation;
    if (!run.stage || vyr__add_effect_to_stage(run.stage, run.effect) == VYR_INVALID_EFFECT_HANDLE ||
        !PrepareGPUParticleCompute(gpu.device, run.stage, &simulation)) {
        state.SkipWithError("no GPU stage or simulation");
        run.Stop();
        return;
    }
    const uint32_t lookups = UploadGPUGraphLookupsNow(gpu.device, &simulation);
    vyr_SetStageSeed(run.stage, 7);
    auto tick = [&] {
        vyr_UpdateStage(run.stage, kTickMs);
        vyr_gpu_particle_frame_s frame;
        if (vyr_GetGPUParticleFrame(run.stage, &frame)) SimulateGPUParticleFrameNow(gpu.device, &simulation, frame, lookups);
    };
    for (uint32_t t = 0; t < kWarmUpTicks; t++) tick();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vyr_gpu_particle_stats_s stats;
    vyr_GetGPUParticleStats(&stats, run.stage);
    state.counters["ms_per_tick"] = state.iterations() ? 1000.0 * seconds / (double)state.iterations() : 0.0;
    state.counters["live"] = stats.alive;
    ReleaseGPUParticles(&simulation);
    vesk_WaitForIdleDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    CloseResourcePackage();
    vyr__free_graph_lookups();
    run.Stop();
}
BENCHMARK(BM_GPUParticleTick)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CPUParticleTick(benchmark::State& state) {
    const uint32_t particles = (uint32_t)state.range(0);
    test_kit::FountainRun run;
    if (!run.StartOnStage(state, 2048u << 20, kCPUWorkers, 1, (float)particles, kLifeMs, 3.0f, particles + particles / 4)) {
        if (run.started) run.Stop();
        return;
    }
    const double seconds = test_kit::TimeStageTicks(state, run.stage, kWarmUpTicks, kTickMs);
    state.counters["ms_per_tick"] = 1000.0 * seconds;
    state.counters["live"] = vyr_GetParticleCount(run.stage);
    run.Stop();
}
BENCHMARK(BM_CPUParticleTick)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

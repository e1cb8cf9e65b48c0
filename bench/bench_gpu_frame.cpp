// Recording and packing a GPU frame of 100,000 particles.
//
// BM_GpuFrameHandOver: 100,000 particles the CPU spawned for five GPU emitters are handed over: the
// recorder dates them and the pack jobs write their 112-byte rows (inline, or on `workers` worker
// threads), then the frame is taken and copied into an upload buffer. The bank is refilled outside
// the timing before each iteration (the arg is the worker count).
//
// BM_GpuFrameGenerated: a whole tick of a GPU emitter that spawns 100,000 particles a tick at 100 user
// spawn locations, which the GPU generates itself (spawn block and runs only), then the frame is
// taken and copied.
//
// Counter: ns_per_particle.

#include <benchmark/benchmark.h>

#include <vector>

#include "vyrelight.h"
#include "gpu/gpu_group_spawn.h"
#include "gpu/gpu_particles.h"
#include "stage/spawn_locations.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

#include "support/vyr/bench_fountain.h"

namespace {

const uint32_t kParticles = 100000;
const double kTickMs = 20.0;
const float kRate = (float)kParticles / 0.02f; // particles a second: 100,000 a tick
const uint32_t kLocations = 100;
const uint32_t kEmitters = 5;

struct GpuRun {
    test_kit::FountainRun run;
    vyr_stage_s* stage = nullptr;
    uint32_t handle = VYR_INVALID_EFFECT_HANDLE;

    bool Start(uint32_t workers, bool at_locations) {
        // At user spawn locations every location spawns at the emitter's rate; otherwise the
        // particles come from kEmitters emitters (an amount graph stops at 1,000,000 a second).
        const uint32_t emitters = at_locations ? 1u : kEmitters;
        const float rate = at_locations ? kRate / (float)kLocations : kRate / (float)kEmitters;
        if (!run.Start(512u << 20, workers, emitters, rate, 10.0f, 10.0f, 4 * kParticles)) return false;
        for (uint32_t e = 0; e < emitters; e++) {
            vyr_effect_descriptor_s* emitter = run.effect->children.data[e];
            emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
            emitter->common.gpu_particle_capacity = 4 * kParticles / emitters;
        }
        vyr__update_library_control_profiles(run.library);
        if (!at_locations) run.effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 4 * kParticles;
        info.gpu_particle_capacity = 4 * kParticles;
        stage = vyr_CreateStage(info);
        if (!stage) return false;
        handle = vyr__add_effect_to_stage(stage, run.effect);
        if (handle == VYR_INVALID_EFFECT_HANDLE) return false;
        if (at_locations) {
            for (uint32_t i = 0; i < kLocations; i++) {
                const vyr_vec3_t place = {(float)i, 0.0f, 0.0f};
                vyr_AddSpawnLocation(stage, handle, &place, VYR_SPAWN_LOCATION_NO_LIFETIME);
            }
        }
        return true;
    }

    void Stop() {
        if (stage) vyr_FreeStage(stage);
        run.Stop();
    }

    vyr_particle_emitter_state_s* Emitter(uint32_t e) {
        const vyr_effect_state_s* effect = &stage->effect_states.data[handle & 0xFFFF];
        return &stage->particle_emitter_states.data[effect->emitters[stage->active_list].data[e]];
    }
};

// Takes the frame and copies it; the frame record and upload buffer are the caller's.
void TakeAndCopy(vyr_stage_s* stage, vyr_gpu_particle_frame_s* frame, std::vector<uint8_t>* upload) {
    vyr_GetGPUParticleFrame(stage, frame);
    if (upload->size() < frame->upload_size) upload->resize(frame->upload_size);
    vyr_CopyGPUParticleUpload(frame, upload->data());
}

void BM_GpuFrameHandOver(benchmark::State& state) {
    GpuRun gpu;
    if (!gpu.Start((uint32_t)state.range(0), false)) {
        state.SkipWithError("no stage");
        gpu.Stop();
        return;
    }
    vyr_stage_s* stage = gpu.stage;
    // One tick spawns the particles into the bank (and hands them over); its rows stay in the bank.
    vyr_UpdateStage(stage, kTickMs);
    vyr_CompleteStageWork(stage);
    vyr_gpu_particle_group_s* groups[kEmitters];
    vyr_soa_buffer_s* banks[kEmitters];
    uint32_t counts[kEmitters];
    uint32_t total = 0;
    for (uint32_t e = 0; e < kEmitters; e++) {
        vyr_particle_emitter_state_s* emitter = gpu.Emitter(e);
        groups[e] = vyr__emitter_gpu_group(stage, emitter);
        banks[e] = &stage->particle_banks.data[emitter->particle_bank];
        counts[e] = groups[e] ? groups[e]->alive : 0u; // what the tick handed over is still in the bank's rows
        total += counts[e];
    }
    if (total != kParticles) {
        state.SkipWithError("the tick did not spawn 100,000 particles");
        gpu.Stop();
        return;
    }
    vyr_gpu_particle_frame_s frame;
    std::vector<uint8_t> upload;
    for (auto _ : state) {
        state.PauseTiming();
        vyr__stage_clear_flags(stage, VYR_STAGE_GPU_FRAME_TAKEN);
        vyr__empty_gpu_frame(stage);
        for (uint32_t e = 0; e < kEmitters; e++) {
            banks[e]->size = counts[e];
            banks[e]->start_index = 0;
            groups[e]->alive = groups[e]->head = groups[e]->tail = 0;
            groups[e]->tracking_count = groups[e]->tracking_start = 0;
            groups[e]->flags |= VYR_GPU_GROUP_RECORD;
        }
        state.ResumeTiming();

        vyr__record_gpu_groups(stage);
        vyr__complete_work_queue(&stage->work_queue);
        TakeAndCopy(stage, &frame, &upload);
    }
    if (frame.particle_count != kParticles) state.SkipWithError("the frame did not hold every particle");
    state.counters["ns_per_particle"] = benchmark::Counter((double)kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    gpu.Stop();
}

void BM_GpuFrameGenerated(benchmark::State& state) {
    GpuRun gpu;
    if (!gpu.Start(0, true)) {
        state.SkipWithError("no stage");
        gpu.Stop();
        return;
    }
    vyr_stage_s* stage = gpu.stage;
    vyr_gpu_particle_frame_s frame;
    std::vector<uint8_t> upload;
    for (int t = 0; t < 3; t++) {
        vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
        TakeAndCopy(stage, &frame, &upload);
    }
    uint32_t spawned = 0;
    for (auto _ : state) {
        vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
        TakeAndCopy(stage, &frame, &upload);
        spawned = frame.tick_count ? frame.tick_rows[0].added : 0u;
    }
    state.counters["spawned"] = spawned;
    state.counters["ns_per_particle"] = benchmark::Counter((double)kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    gpu.Stop();
}

} // namespace

BENCHMARK(BM_GpuFrameHandOver)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GpuFrameGenerated)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The stage tick against the speed of memory, in one process: first a memory-limit kernel that
// moves the bytes a control pass moves per particle (kReadArrays bank arrays of four bytes read,
// kWrittenArrays of them written back, one 48-byte instance row streamed out) over as many
// particles as the fountain holds, on 1, 2, 3, 5 and 8 threads; then whole ticks of a fountain of
// four Point emitters (about 4,000 new particles per emitter per tick, about 512,000 live) inline
// and on 1, 2, 4 and 7 workers, i.e. on the same 1, 2, 3, 5 and 8 threads, the tick thread included.
//
// Spawning is timed by difference, inline: the same fountain spawning twice as many particles a tick
// at half their life holds as many live particles, so its extra time per tick over the inline
// tick's is the cost of the extra new particles (spawn_ns_per_new_particle). BM_SpawnJobs times the
// spawn jobs alone: after the warm-up it reruns the last tick's spawn entries (copies, so every run
// starts from the same generators) on the tick thread, and prints spawn_job_ns_per_new_particle.
//
// Counters: ns_per_particle (both), bytes_per_particle and GB_per_s (the kernel), particles,
// limit_ratio (the tick's ns per particle over the kernel's best at the same thread count; only
// when the kernel ran first in the same process), and speedup_per_worker (the inline tick's best
// time over this one's, divided by the worker count; only when the inline tick ran first). Run with
// --benchmark_repetitions on a loaded machine: the bests then stand for the machine's limit.
//
// The kernel is the floor no tick can beat on this machine: each of its threads streams a
// contiguous share of the arrays with 4-wide loads, a few adds and stores, and non-temporal row
// stores, so it runs at the memory's speed, not the core's.

#include <benchmark/benchmark.h>

#include <smmintrin.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "spawn/spawn_pipeline.h"
#include "stage/stage_effects.h"
#include "vyrelight.h"
#include "stage/stage_update.h"

#include "support/vyr/bench_fountain.h"
#include "support/vyr/spawn_entry.h"

namespace {

// The fountain.
const uint32_t kEmitters = 4;
const double kTickMs = 16.666;
const float kRate = 240000.0f;   // particles a second per emitter: 4,000 a tick
const float kLifeMs = 533.3f;    // 32 ticks: 128,000 live particles per emitter
const float kSpeed = 30.0f;
const uint32_t kMaxParticles = 600000;
const uint32_t kWarmUpTicks = 60;

// The spawn-timing fountain: twice the new particles at half the life, as many live.
const float kSpawnRateFactor = 2.0f;
const double kNewParticlesPerTick = (double)kEmitters * kRate * kTickMs / 1000.0;

// The bytes a control pass moves per particle.
const uint32_t kReadArrays = 20;    // four-byte bank arrays read
const uint32_t kWrittenArrays = 11; // of those, written back
const uint32_t kRowBytes = VYR_INSTANCE_SIZE;
const uint32_t kBytesPerParticle = kReadArrays * 4 + kWrittenArrays * 4 + kRowBytes;
const uint32_t kKernelParticles = 512000;

const int kMaxThreads = 8;
double limit_ns_per_particle[kMaxThreads + 1] = {}; // by thread count: the kernel's best run (repetitions included)
double inline_seconds_per_tick = 0.0; // the inline tick's best run

// Keeps the smaller of `*best` and `value`; a 0 best is none yet.
void KeepBest(double* best, double value) {
    if (*best == 0.0 || value < *best) *best = value;
}

// The arrays the kernel streams: kReadArrays arrays of floats and a row buffer.
struct KernelArrays {
    std::vector<float*> arrays;
    float* rows = nullptr;
    uint32_t particles = 0;

    void Allocate(uint32_t count) {
        particles = count;
        for (uint32_t a = 0; a < kReadArrays; a++) {
            float* p = (float*)aligned_alloc(64, (size_t)count * sizeof(float));
            for (uint32_t i = 0; i < count; i++) p[i] = (float)((i + a) % 97) * 0.01f;
            arrays.push_back(p);
        }
        rows = (float*)aligned_alloc(64, (size_t)count * kRowBytes);
        for (size_t i = 0; i < (size_t)count * kRowBytes / sizeof(float); i++) rows[i] = 0.0f;
    }
    void Free() {
        for (float* p : arrays) free(p);
        free(rows);
        arrays.clear();
    }
};

// One thread's share [begin, end) of the kernel: per group of four particles, every array read, the
// first kWrittenArrays of them written back nudged by the sum of the rest, and four 48-byte rows
// (twelve 16-byte stores) streamed out.
void RunKernelShare(const KernelArrays* k, uint32_t begin, uint32_t end) {
    const __m128 step = _mm_set1_ps(0.001f);
    float* arrays[kReadArrays];
    for (uint32_t a = 0; a < kReadArrays; a++) arrays[a] = k->arrays[a];
    for (uint32_t i = begin; i < end; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (uint32_t a = kWrittenArrays; a < kReadArrays; a++) sum = _mm_add_ps(sum, _mm_load_ps(arrays[a] + i));
        __m128 nudge = _mm_mul_ps(sum, step);
        __m128 row[3] = {nudge, nudge, nudge};
        for (uint32_t a = 0; a < kWrittenArrays; a++) {
            const __m128 v = _mm_add_ps(_mm_load_ps(arrays[a] + i), nudge);
            _mm_store_ps(arrays[a] + i, v);
            row[a % 3] = _mm_add_ps(row[a % 3], v);
        }
        float* out = k->rows + (size_t)i * (kRowBytes / sizeof(float));
        for (uint32_t r = 0; r < 4 * kRowBytes / 16; r++) _mm_stream_ps(out + r * 4, row[r % 3]);
    }
}

// Runs the kernel over every particle on `threads` threads (the calling one among them), each on a
// contiguous share of a multiple of 16 particles, and waits for all of them.
void RunKernel(const KernelArrays* k, uint32_t threads) {
    const uint32_t share = (k->particles / threads + 15u) & ~15u;
    std::vector<std::thread> helpers;
    for (uint32_t t = 1; t < threads; t++) {
        const uint32_t begin = t * share < k->particles ? t * share : k->particles;
        const uint32_t end = begin + share < k->particles ? begin + share : k->particles;
        helpers.emplace_back(RunKernelShare, k, begin, end);
    }
    RunKernelShare(k, 0, share < k->particles ? share : k->particles);
    for (std::thread& helper : helpers) helper.join();
    _mm_sfence();
}

void BM_MemoryLimit(benchmark::State& state) {
    const uint32_t threads = (uint32_t)state.range(0);
    KernelArrays k;
    k.Allocate(kKernelParticles);
    RunKernel(&k, threads); // every page touched once before the timing
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RunKernel(&k, threads);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    k.Free();
    if (!state.iterations()) return;
    const double ns = seconds * 1e9 / (double)state.iterations() / (double)kKernelParticles;
    if (threads <= (uint32_t)kMaxThreads) KeepBest(&limit_ns_per_particle[threads], ns);
    state.counters["ns_per_particle"] = ns;
    state.counters["bytes_per_particle"] = kBytesPerParticle;
    state.counters["GB_per_s"] = (double)kBytesPerParticle / ns;
}

void BM_StageTick(benchmark::State& state) {
    const uint32_t workers = (uint32_t)state.range(0);
    test_kit::FountainRun run;
    if (run.StartOnStage(state, 256u << 20, workers, kEmitters, kRate, kLifeMs, kSpeed, kMaxParticles)) {
        vyr_stage_s* stage = run.stage;
        const double seconds_per_tick = test_kit::TimeStageTicks(state, stage, kWarmUpTicks, kTickMs);
        const double particles = (double)vyr_GetParticleCount(stage);
        state.counters["particles"] = particles;
        if (seconds_per_tick > 0.0 && particles > 0.0) {
            const double ns = seconds_per_tick * 1e9 / particles;
            const uint32_t threads = workers + 1;
            state.counters["ns_per_particle"] = ns;
            if (threads <= (uint32_t)kMaxThreads && limit_ns_per_particle[threads] > 0.0) {
                state.counters["limit_ratio"] = ns / limit_ns_per_particle[threads];
            }
            if (workers == 0) KeepBest(&inline_seconds_per_tick, seconds_per_tick);
            else if (inline_seconds_per_tick > 0.0) state.counters["speedup_per_worker"] = inline_seconds_per_tick / seconds_per_tick / (double)workers;
        }
    }
    if (run.started) run.Stop();
}

// Inline only: the time it adds to the inline tick's best, per extra new particle.
void BM_SpawnCost(benchmark::State& state) {
    test_kit::FountainRun run;
    if (run.StartOnStage(state, 256u << 20, 0, kEmitters, kRate * kSpawnRateFactor, kLifeMs / kSpawnRateFactor, kSpeed, kMaxParticles)) {
        vyr_stage_s* stage = run.stage;
        const double seconds_per_tick = test_kit::TimeStageTicks(state, stage, kWarmUpTicks, kTickMs);
        const double particles = (double)vyr_GetParticleCount(stage);
        state.counters["particles"] = particles;
        if (seconds_per_tick > 0.0 && inline_seconds_per_tick > 0.0) {
            const double extra = kNewParticlesPerTick * (kSpawnRateFactor - 1.0);
            state.counters["spawn_ns_per_new_particle"] = (seconds_per_tick - inline_seconds_per_tick) * 1e9 / extra;
        }
    }
    if (run.started) run.Stop();
}

// The spawn jobs alone: after the warm-up, one entry of a tick's new particles per emitter, over
// the first rows of its bank, run again and again inline.
void BM_SpawnJobs(benchmark::State& state) {
    test_kit::FountainRun run;
    if (run.StartOnStage(state, 256u << 20, 0, kEmitters, kRate, kLifeMs, kSpeed, kMaxParticles)) {
        vyr_stage_s* stage = run.stage;
        vyr_SetStageSeed(stage, 7);
        for (uint32_t tick = 0; tick < kWarmUpTicks; tick++) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
        const uint32_t count = (uint32_t)(kRate * kTickMs / 1000.0);
        std::vector<vyr_spawn_work_entry_s> entries;
        for (const vyr_effect_index_s& effect : stage->active_effects[stage->active_list]) {
            for (uint32_t row : stage->effect_states.data[effect.slot].emitters[stage->active_list]) {
                vyr_spawn_work_entry_s entry = test_kit::SpawnEntry(stage, effect.slot, row, count);
                entry.emitter_age = (float)stage->particle_emitter_states.data[row].age;
                entries.push_back(entry);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            for (const vyr_spawn_work_entry_s& entry : entries) {
                vyr_spawn_work_entry_s copy = entry;
                vyr__do_spawn_work(&stage->work_queue, &copy);
            }
            benchmark::ClobberMemory();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double new_particles = (double)count * (double)entries.size();
        if (state.iterations() && new_particles > 0.0) {
            state.counters["new_particles"] = new_particles;
            state.counters["spawn_job_ns_per_new_particle"] = seconds * 1e9 / (double)state.iterations() / new_particles;
        }
    }
    if (run.started) run.Stop();
}

} // namespace

BENCHMARK(BM_MemoryLimit)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageTick)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpawnCost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpawnJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

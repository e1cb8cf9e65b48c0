// The stage tick against the speed of memory, in one process. The kernel moves the bytes a control
// pass moves per particle: kReadArrays bank arrays of four bytes read, kWrittenArrays of them
// written back, one 48-byte instance row streamed out, each array loaded once per group of four
// into registers. BM_MemoryLimit runs it over arrays of its own (laid end to end, as a bank lays
// out its arrays) on 1, 2, 3, 5 and 8 threads. BM_StageTick runs whole ticks of a fountain of four
// Point emitters (about 4,000 new particles per emitter per tick, about 512,000 live) inline and on
// 1, 2, 4 and 7 workers, and before each tick a pass of the same kernel over the stage's own bank
// arrays and instance buffer on as many threads as the tick has (the tick thread included). Its
// per-particle loops run the processor's best build (level4:1, AVX-512 where the processor has it)
// and, inline and on 4 workers, the SSE 4.1 build too (level4:0: the fourth level turned off as the
// tests turn it off), so both paths keep their figures; the label says which build ran.
//
// The kernel's threads persist across passes (sleeping between them) and the shares rotate from
// pass to pass, so no thread starts inside a timing and none finds its share in its own caches.
// What once made the kernel twice as slow as memory: its arrays were reached through a table walked
// per particle, its three row registers were an array indexed by a loop counter (so they lived on
// the stack, each add a load and a store), and its row stores picked their register by a division.
//
// BM_FountainFill times the fountain's first 40 ticks on a fresh stage, inline: the banks fill over
// the first 32 (a bank that needs more rows grows by half again while the library's pools have
// room, moving its arrays and clearing only the new rows), so these ticks cost several times a
// steady one. Each run starts in fresh library memory, so the first touch of every page is timed too.
//
// Spawning is timed by difference, inline: the same fountain spawning twice as many particles a tick
// at half their life holds as many live particles, so its extra time per tick over the inline
// tick's is the cost of the extra new particles (spawn_ns_per_new_particle). BM_SpawnJobs times the
// spawn jobs alone: after the warm-up it reruns the last tick's spawn entries (copies, so every run
// starts from the same generators) on the tick thread, and prints spawn_job_ns_per_new_particle.
//
// Counters: ns_per_particle (medians of the iterations), kernel_ns_per_particle (BM_StageTick: the
// kernel beside the tick), limit_ratio (the tick's median over its kernel's), paired_ratio (the median
// of each iteration's tick over the kernel run just before it: a shared machine's load, which comes
// and goes over seconds, weighs on both halves of a pair alike, so this ratio holds still where the
// two medians drift apart, as they do on 7 workers), cpu_ns_per_particle and
// kernel_cpu_ns_per_particle (inline: the thread's CPU time, which a loaded machine disturbs less), bytes_per_particle and
// GB_per_s (BM_MemoryLimit), particles, and speedup_per_worker (the inline tick's time over this
// one's, divided by the worker count; only when the inline tick ran first). The stage ticks always run five
// repetitions, whose medians are the figures to quote, with the load.

#include <benchmark/benchmark.h>

#include <smmintrin.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/vector_level.h"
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

double inline_seconds_per_tick = 0.0; // the inline tick's best run

// Keeps the smaller of `*best` and `value`; a 0 best is none yet.
void KeepBest(double* best, double value) {
    if (*best == 0.0 || value < *best) *best = value;
}

// The median of `values` (which it sorts); 0 for none.
double Median(std::vector<double>* values) {
    if (values->empty()) return 0.0;
    std::sort(values->begin(), values->end());
    const size_t n = values->size();
    return n % 2 ? (*values)[n / 2] : 0.5 * ((*values)[n / 2 - 1] + (*values)[n / 2]);
}

// The calling thread's CPU time, seconds.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// One contiguous run of particles for the kernel: the arrays it reads (the first kWrittenArrays of
// them written back) at row 0 of the run, and where the run's rows go.
struct KernelSpan {
    float* arrays[kReadArrays];
    float* rows;
    uint32_t count; // a multiple of 4
};

// The kernel over one span, four particles at a time: the nine arrays only read are summed as they
// are loaded, each written array is loaded once, nudged by that sum, stored and added into one of
// three row registers, and the group's four 48-byte rows are streamed out. Everything stays in
// registers: the arrays are named one by one (no pointer table walked per particle, no row array
// indexed by a loop counter), so the loop is loads, a few adds and stores. `keep` is all zeros at
// run time, but the compiler cannot know it: stores of value | keep write back the values they read
// (the stage's arrays keep their state) without being dropped as stores of what is there.
template <int kArray>
VYR_FORCE_INLINE void NudgeWritten(float* const* arrays, uint32_t i, __m128 nudge, __m128 keep, __m128* rows) {
    if constexpr (kArray < (int)kWrittenArrays) {
        __m128 v = _mm_load_ps(arrays[kArray] + i);
        rows[kArray % 3] = _mm_add_ps(rows[kArray % 3], _mm_add_ps(v, nudge));
        _mm_store_ps(arrays[kArray] + i, _mm_or_ps(v, keep));
        NudgeWritten<kArray + 1>(arrays, i, nudge, keep, rows);
    }
}

template <int kArray>
VYR_FORCE_INLINE __m128 SumRead(float* const* arrays, uint32_t i, __m128 sum) {
    if constexpr (kArray < (int)kReadArrays) return SumRead<kArray + 1>(arrays, i, _mm_add_ps(sum, _mm_load_ps(arrays[kArray] + i)));
    else return sum;
}

void RunKernelSpan(const KernelSpan& span, uint32_t begin, uint32_t end, __m128 keep) {
    float* arrays[kReadArrays];
    for (uint32_t a = 0; a < kReadArrays; a++) arrays[a] = span.arrays[a];
    float* const rows = span.rows;
    const __m128 step = _mm_set1_ps(0.001f);
    for (uint32_t i = begin; i < end; i += 4) {
        const __m128 nudge = _mm_mul_ps(SumRead<kWrittenArrays>(arrays, i, _mm_setzero_ps()), step);
        __m128 row[3] = {nudge, nudge, nudge};
        NudgeWritten<0>(arrays, i, nudge, keep, row);
        float* out = rows + (size_t)i * (kRowBytes / sizeof(float));
        _mm_stream_ps(out + 0, row[0]);
        _mm_stream_ps(out + 4, row[1]);
        _mm_stream_ps(out + 8, row[2]);
        _mm_stream_ps(out + 12, row[1]);
        _mm_stream_ps(out + 16, row[2]);
        _mm_stream_ps(out + 20, row[0]);
        _mm_stream_ps(out + 24, row[2]);
        _mm_stream_ps(out + 28, row[0]);
        _mm_stream_ps(out + 32, row[1]);
        _mm_stream_ps(out + 36, row[0]);
        _mm_stream_ps(out + 40, row[1]);
        _mm_stream_ps(out + 44, row[2]);
    }
}

// The kernel's work: spans laid end to end, cut into `parts` shares of whole groups of 16
// particles. Share s of pass p runs on thread (s + p) mod parts, so no thread finds its share of
// the last pass in its own caches.
struct KernelWork {
    std::vector<KernelSpan> spans;
    uint32_t particles = 0;

    void Add(const KernelSpan& span) {
        if (span.count < 4) return;
        spans.push_back(span);
        particles += span.count;
    }

    // Share `share` of `parts`, with `keep` as the kernel takes it.
    void RunShare(uint32_t share, uint32_t parts, __m128 keep) const {
        const uint32_t size = (particles / parts + 15u) & ~15u;
        const uint32_t first = share * size < particles ? share * size : particles;
        const uint32_t last = first + size < particles ? first + size : particles;
        uint32_t at = 0;
        for (const KernelSpan& span : spans) {
            const uint32_t lo = first > at ? first - at : 0u;
            const uint32_t hi = last - at < span.count ? last - at : span.count;
            if (last > at && lo < hi) RunKernelSpan(span, lo, hi & ~3u, keep);
            at += span.count;
            if (at >= last) break;
        }
        _mm_sfence();
    }
};

// Threads that run the kernel's shares on call, the calling thread among them: helpers sleep on
// the pass number between passes (no thread is started inside the timing).
struct KernelCrew {
    std::vector<std::thread> helpers;
    std::atomic<uint32_t> pass{0};
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> stop{false};
    const KernelWork* work = nullptr;
    uint32_t threads = 1;
    __m128 keep;

    void Start(uint32_t thread_count) {
        threads = thread_count < 1 ? 1u : thread_count;
        __m128 zero = _mm_setzero_ps();
        __asm__ volatile("" : "+x"(zero)); // opaque: the compiler cannot fold the stores
        keep = zero;
        for (uint32_t t = 1; t < threads; t++) {
            helpers.emplace_back([this, t] {
                uint32_t seen = 0;
                for (;;) {
                    pass.wait(seen, std::memory_order_acquire);
                    seen = pass.load(std::memory_order_acquire);
                    if (stop.load(std::memory_order_acquire)) return;
                    work->RunShare((t + seen) % threads, threads, keep);
                    finished.fetch_add(1, std::memory_order_release);
                    finished.notify_one();
                }
            });
        }
    }

    // One pass over `w` on every thread; returns once every share is done.
    void Run(const KernelWork* w) {
        work = w;
        finished.store(0, std::memory_order_relaxed);
        const uint32_t p = pass.fetch_add(1, std::memory_order_release) + 1;
        pass.notify_all();
        w->RunShare(p % threads, threads, keep);
        for (uint32_t done = finished.load(std::memory_order_acquire); done + 1 < threads; done = finished.load(std::memory_order_acquire)) {
            finished.wait(done, std::memory_order_acquire);
        }
    }

    void Stop() {
        stop.store(true, std::memory_order_release);
        pass.fetch_add(1, std::memory_order_release);
        pass.notify_all();
        for (std::thread& helper : helpers) helper.join();
        helpers.clear();
    }
};

// Arrays of its own for the kernel: kReadArrays arrays of `count` floats end to end in one block,
// as a particle bank lays out its arrays, each a cache line further than the last from a 4 KB
// boundary, and a row buffer. (Arrays of 512,000 floats end to end would all start at the same
// place within a 4 KB page: every load would then wait on the store before it to another array,
// which the processor takes for the same address by its low twelve bits, and the kernel would run
// at half the memory's speed. A bank's arrays meet that too when its capacity is a multiple of 1024.)
struct OwnArrays {
    float* block = nullptr;
    float* rows = nullptr;

    KernelSpan Allocate(uint32_t count) {
        const size_t stride = (size_t)count + 16; // floats: 64 bytes more than the array
        block = (float*)aligned_alloc(64, stride * kReadArrays * sizeof(float));
        rows = (float*)aligned_alloc(64, (size_t)count * kRowBytes);
        KernelSpan span;
        for (uint32_t a = 0; a < kReadArrays; a++) {
            span.arrays[a] = block + (size_t)a * stride;
            for (uint32_t i = 0; i < count; i++) span.arrays[a][i] = (float)((i + a) % 97) * 0.01f;
        }
        memset(rows, 0, (size_t)count * kRowBytes);
        span.rows = rows;
        span.count = count & ~3u;
        return span;
    }
    void Free() {
        free(block);
        free(rows);
    }
};

// The stage's own arrays for the kernel: per bank the twenty arrays a control job reads, the
// eleven it writes first, over the bank's live rows counted from its array start, and the rows
// into the stage's instance buffer, bank after bank, where the control jobs write theirs.
void AddStageSpans(vyr_stage_s* stage, KernelWork* work) {
    vyr_buffer_t* target = &stage->instances[0];
    uint32_t row = 0;
    for (uint32_t b = 0; b < stage->particle_banks.size; b++) {
        const vyr_soa_buffer_s* bank = &stage->particle_banks.data[b];
        vyr_particle_soa_s& p = stage->particle_arrays[b];
        const uint32_t count = (bank->size < bank->capacity ? bank->size : bank->capacity) & ~3u;
        if (!bank->data || count == 0 || row + count > target->capacity) continue;
        float* const arrays[kReadArrays] = {
            // Written back: the working fields of a control pass.
            p.age, p.age_fraction, p.position_x, p.position_y, p.position_z, p.velocity_x, p.velocity_y, p.velocity_z, p.image_frame,
            (float*)p.instance_index, (float*)p.flags,
            // Read only.
            (float*)p.uid, p.inverse_max_age, (float*)p.rotations, (float*)p.velocity_normal, p.base_velocity, p.base_weight, p.base_width,
            p.base_height, p.intensity_factor};
        KernelSpan span;
        memcpy(span.arrays, arrays, sizeof(arrays));
        span.rows = (float*)((char*)target->data + (size_t)row * kRowBytes);
        span.count = count;
        work->Add(span);
        row += count;
    }
}

void BM_MemoryLimit(benchmark::State& state) {
    const uint32_t threads = (uint32_t)state.range(0);
    OwnArrays own;
    KernelWork work;
    work.Add(own.Allocate(kKernelParticles));
    KernelCrew crew;
    crew.Start(threads);
    crew.Run(&work); // every page touched once before the timing
    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        crew.Run(&work);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    crew.Stop();
    own.Free();
    if (runs.empty()) return;
    const double ns = Median(&runs) * 1e9 / (double)work.particles;
    state.counters["ns_per_particle"] = ns;
    state.counters["bytes_per_particle"] = kBytesPerParticle;
    state.counters["GB_per_s"] = (double)kBytesPerParticle / ns;
}

// Whole ticks of the fountain, each beside a pass of the kernel over the stage's own arrays on as
// many threads as the tick has (workers + 1): per iteration the kernel runs, then the tick. The
// medians of both and their ratio come from the same run, the same memory and the same moments of
// a shared machine's load.
void BM_StageTick(benchmark::State& state) {
    const uint32_t workers = (uint32_t)state.range(0);
    // The second argument 0 runs the SSE 4.1 loops (the fourth level turned off, as the tests do).
    const bool level4 = state.range(1) != 0;
    const bool allowed = vyr__level4_allowed;
    vyr__level4_allowed = level4 && allowed;
    state.SetLabel(vyr__use_level4() ? "widest build" : "SSE 4.1");
    test_kit::FountainRun run;
    if (run.StartOnStage(state, 256u << 20, workers, kEmitters, kRate, kLifeMs, kSpeed, kMaxParticles)) {
        vyr_stage_s* stage = run.stage;
        vyr_SetStageSeed(stage, 7);
        for (uint32_t tick = 0; tick < kWarmUpTicks; tick++) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
        KernelCrew crew;
        crew.Start(workers + 1);
        std::vector<double> ticks, kernels, tick_cpu, kernel_cpu, pairs;
        double particles = 0.0, kernel_particles = 0.0;
        for (auto _ : state) {
            // The workers' watch for a next phase is over before the kernel starts.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            KernelWork work;
            AddStageSpans(stage, &work);
            const double cpu_start = ThreadSeconds();
            const auto start = std::chrono::steady_clock::now();
            crew.Run(&work);
            const auto middle = std::chrono::steady_clock::now();
            const double cpu_middle = ThreadSeconds();
            vyr_UpdateStage(stage, kTickMs);
            vyr_CompleteStageWork(stage);
            const auto end = std::chrono::steady_clock::now();
            const double cpu_end = ThreadSeconds();
            kernel_cpu.push_back((cpu_middle - cpu_start) / (double)work.particles);
            tick_cpu.push_back((cpu_end - cpu_middle) / (double)vyr_GetParticleCount(stage));
            kernels.push_back(std::chrono::duration<double>(middle - start).count() / (double)work.particles);
            ticks.push_back(std::chrono::duration<double>(end - middle).count() / (double)vyr_GetParticleCount(stage));
            pairs.push_back(ticks.back() / kernels.back());
            particles = (double)vyr_GetParticleCount(stage);
            kernel_particles = (double)work.particles;
        }
        crew.Stop();
        state.counters["particles"] = particles;
        const double tick_ns = Median(&ticks) * 1e9;
        const double kernel_ns = Median(&kernels) * 1e9;
        if (tick_ns > 0.0 && kernel_ns > 0.0 && kernel_particles > 0.0) {
            state.counters["ns_per_particle"] = tick_ns;
            state.counters["kernel_ns_per_particle"] = kernel_ns;
            state.counters["limit_ratio"] = tick_ns / kernel_ns;
            state.counters["paired_ratio"] = Median(&pairs);
            if (workers == 0) {
                // Inline, the tick thread's own CPU time: what the tick costs, whatever else the machine runs.
                state.counters["cpu_ns_per_particle"] = Median(&tick_cpu) * 1e9;
                state.counters["kernel_cpu_ns_per_particle"] = Median(&kernel_cpu) * 1e9;
            }
            const double seconds_per_tick = tick_ns * 1e-9 * particles;
            if (level4 && workers == 0) KeepBest(&inline_seconds_per_tick, seconds_per_tick);
            else if (level4 && inline_seconds_per_tick > 0.0) state.counters["speedup_per_worker"] = inline_seconds_per_tick / seconds_per_tick / (double)workers;
        }
    }
    if (run.started) run.Stop();
    vyr__level4_allowed = allowed;
}

// Inline: the fountain's first 40 ticks on a fresh stage, in which its banks fill (32 ticks of
// life) and then hold steady. Counters: fill_ms (the 40 ticks), ms_per_tick.
void BM_FountainFill(benchmark::State& state) {
    const uint32_t ticks = 40;
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        test_kit::FountainRun run;
        if (!run.StartOnStage(state, 256u << 20, 0, kEmitters, kRate, kLifeMs, kSpeed, kMaxParticles)) {
            if (run.started) run.Stop();
            break;
        }
        vyr_SetStageSeed(run.stage, 7);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t tick = 0; tick < ticks; tick++) vyr_UpdateStage(run.stage, kTickMs);
        vyr_CompleteStageWork(run.stage);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        run.Stop();
        state.ResumeTiming();
    }
    if (!runs.empty()) {
        const double ms = Median(&runs) * 1e3;
        state.counters["fill_ms"] = ms;
        state.counters["ms_per_tick"] = ms / ticks;
    }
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
        std::vector<double> runs, cpu;
        for (auto _ : state) {
            const double cpu_start = ThreadSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (const vyr_spawn_work_entry_s& entry : entries) {
                vyr_spawn_work_entry_s copy = entry;
                vyr__do_spawn_work(&stage->work_queue, &copy);
            }
            benchmark::ClobberMemory();
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu.push_back(ThreadSeconds() - cpu_start);
        }
        const double new_particles = (double)count * (double)entries.size();
        if (!runs.empty() && new_particles > 0.0) {
            state.counters["new_particles"] = new_particles;
            state.counters["spawn_job_ns_per_new_particle"] = Median(&runs) * 1e9 / new_particles;
            state.counters["cpu_ns_per_new_particle"] = Median(&cpu) * 1e9 / new_particles;
        }
    }
    if (run.started) run.Stop();
}

} // namespace

BENCHMARK(BM_MemoryLimit)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageTick)
    ->ArgNames({"workers", "level4"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({7, 1})
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FountainFill)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpawnCost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpawnJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Whole stage ticks of a stage holding about 500,000 live particles (four Point emitters of 240,000
// particles a second, each living 520 ms), run inline and on 1, 2 and 4 worker threads (the argument
// is the worker count). Each iteration is one 16.666 ms tick with output, waited for to its end; the
// stage is brought to its steady state before the timing.
//
// Counters: particles (live after the last tick), particles_per_s (particle updates per second),
// ns_per_particle, and speedup (the inline tick's time over this one's; only when the inline run
// came first).

#include <benchmark/benchmark.h>


#include "stage/stage_effects.h"
#include "vyrelight.h"
#include "stage/stage_update.h"

#include "support/vyr/bench_fountain.h"

namespace {

const uint32_t kEmitters = 4;
const float kRate = 240000.0f; // particles a second per emitter
const float kLifeMs = 520.0f;
const float kSpeed = 30.0f;
const double kTickMs = 16.666;
const uint32_t kWarmUpTicks = 60;

double inline_seconds_per_tick = 0.0; // the 0-worker run's wall time per tick, for the speedup

void BM_StageTick(benchmark::State& state) {
    const uint32_t workers = (uint32_t)state.range(0);
    test_kit::FountainRun run;
    if (run.StartOnStage(state, 256u << 20, workers, kEmitters, kRate, kLifeMs, kSpeed, 600000)) {
        vyr_stage_s* stage = run.stage;
        const double seconds_per_tick = test_kit::TimeStageTicks(state, stage, kWarmUpTicks, kTickMs);

        const double particles = (double)vyr_GetParticleCount(stage);
        state.counters["particles"] = particles;
        if (seconds_per_tick > 0.0) {
            state.counters["particles_per_s"] = particles / seconds_per_tick;
            state.counters["ns_per_particle"] = particles > 0.0 ? seconds_per_tick * 1e9 / particles : 0.0;
            if (workers == 0) inline_seconds_per_tick = seconds_per_tick;
            else if (inline_seconds_per_tick > 0.0) state.counters["speedup"] = inline_seconds_per_tick / seconds_per_tick;
        }
    }
    if (run.started) run.Stop();
}

} // namespace

BENCHMARK(BM_StageTick)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

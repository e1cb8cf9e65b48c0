// Building the six icosphere point sets once (42 to 40,962 points each), as the first library load
// of a context does: the subdivision, the copies and the sorts. The sets are freed between runs,
// outside the timing.

#include <benchmark/benchmark.h>

#include "vyrelight.h"
#include "spawn/icospheres.h"

namespace {

void BM_MakeIcospheres(benchmark::State& state) {
    if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    for (auto _ : state) {
        vyr__make_icospheres();
        benchmark::DoNotOptimize(vyrCurrentContext->icospheres[VYR_ICOSPHERE_COUNT - 1].data);
        state.PauseTiming();
        vyr__free_icospheres();
        state.ResumeTiming();
    }
    vyr__release_context_memory(false);
}
BENCHMARK(BM_MakeIcospheres)->Unit(benchmark::kMillisecond);

} // namespace

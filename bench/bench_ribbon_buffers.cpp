// Ribbon batches and dispatch walks over a stage whose buckets were filled as a tick leaves them:
// 8 buckets of 16 segments per ribbon, each with `ribbons` live slots and a 512-segment path run
// (the argument is the ribbons per bucket). One iteration copies the stage into a batch and walks
// its dispatches, as a host does once per frame.
//
// Counters: ribbons_per_s (ribbon rows batched and dispatched per second) and bytes_per_s (bytes
// copied into staging per second).

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "vyrelight.h"
#include "ribbons/ribbon_simulation.h"
#include "stage/stage_tick.h"

namespace {

const uint32_t kBuckets = 8;
const uint32_t kSegmentsPerRibbon = 16;
const uint32_t kPathSegments = 512;
const uint32_t kEmitterRows = 64;

void FillBucket(vyr_stage_s* stage, uint32_t key, uint32_t ribbons) {
    const vyr_ribbon_buffer_info_s info = {4, 4, 12, 0, 12 * kSegmentsPerRibbon, {0, 0, 0}};
    vyr_ribbon_bucket_s* bucket = vyr__init_ribbon_segment_buffer(stage, vyr__ribbon_bucket_key(key, kSegmentsPerRibbon), &info, key);
    vyr_soa_buffer_s* buffer = &bucket->ribbon_buffer;
    vyr__grow_soa_arrays(buffer, buffer->capacity, ribbons, true, false);
    buffer->size = ribbons;
    vyr_ribbon_row_s* rows = (vyr_ribbon_row_s*)buffer->arrays.data[VYR_RIBBON_ARRAY_ROWS].pointer;
    for (uint32_t s = 0; s < ribbons; s++) {
        memset(&rows[s], 0, sizeof(rows[s]));
        rows[s].segment = VYR_RIBBON_ROW_ALIVE;
    }
    for (uint32_t k = 0; k < kPathSegments; k++) bucket->path_segments.push_back({{0.0f, (float)k, 0.0f}, 0});
    bucket->live_ribbons = ribbons;
    bucket->counters[VYR_BUCKET_LOWEST_RIBBON] = 0;
    bucket->counters[VYR_BUCKET_HIGHEST_RIBBON] = ribbons - 1;
    bucket->counters[VYR_BUCKET_LOWEST_SEGMENT] = 0;
    bucket->counters[VYR_BUCKET_HIGHEST_SEGMENT] = kPathSegments;
}

void BM_RibbonBatch(benchmark::State& state) {
    const uint32_t ribbons = (uint32_t)state.range(0);
    if (!vyr_InitialiseVyrelightMemory(256u << 20, nullptr)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    info.max_particles = 16;
    vyr_stage_s* stage = vyr_CreateStage(info);
    for (uint32_t b = 0; b < kBuckets; b++) FillBucket(stage, b, ribbons);
    for (uint32_t e = 0; e < kEmitterRows; e++) {
        vyr_ribbon_emitter_row_s row;
        memset((void*)&row, 0, sizeof row);
        stage->ribbon_emitter_rows.push_back(row);
    }

    std::vector<uint8_t> segments((size_t)kBuckets * kPathSegments * 16), rows((size_t)kBuckets * ribbons * 48), emitters((size_t)kEmitterRows * 416);
    uint64_t indices = 0;
    for (auto _ : state) {
        vyr_ribbon_batch_s batch;
        vyr_BeginRibbonBatch(&batch, segments.data(), segments.size(), rows.data(), rows.size(), emitters.data(), emitters.size());
        vyr_ribbon_batch_totals_s totals;
        if (!vyr_AddStageToRibbonBatch(&batch, stage, &totals)) {
            state.SkipWithError("the batch did not fit");
            break;
        }
        vyr_ribbon_dispatch_s dispatch;
        vyr_CreateRibbonBatchDispatch(&dispatch, &totals);
        while (vyr_NextRibbonDispatch(stage, &dispatch)) indices += dispatch.index_count;
        benchmark::DoNotOptimize(indices);
        benchmark::ClobberMemory();
    }
    const double bytes = (double)(segments.size() + rows.size() + emitters.size());
    state.counters["ribbons_per_s"] = benchmark::Counter((double)kBuckets * ribbons, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_s"] = benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate);

    vyr_FreeStage(stage);
    vyrCurrentContext->stages.free();
    vyr__release_context_memory(false);
}

} // namespace

BENCHMARK(BM_RibbonBatch)->Arg(64)->Arg(1024)->Arg(8192);

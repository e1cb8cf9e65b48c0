// Jobs per second through the work queues: one producer adds a batch of tiny jobs and completes
// it, with the editor's default worker count (P - 2 on P processors) and with no workers (every
// job inline).

#include <unistd.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "vyrelight.h"

namespace {

void TinyJob(vyr_work_queue_s*, void* data) {
    ++*(uint32_t*)data;
}

uint32_t DefaultWorkers() {
    uint32_t processors = vyr_HardwareConcurrencySafe();
    return processors > 2 ? processors - 2 : 0;
}

// range(0): jobs per batch; range(1): 1 for the default workers, 0 for none.
void BM_WorkQueueBatch(benchmark::State& state) {
    const uint32_t batch = (uint32_t)state.range(0);
    const uint32_t workers = state.range(1) ? DefaultWorkers() : 0;
    vyr_storage_s* context = vyr_InitialiseVyrelightMemory(16u << 20, nullptr);
    context->requested_worker_count = workers;
    vyr_ResumeVyrelight();

    std::vector<uint32_t> slots(batch, 0);
    vyr_work_queue_s queue = {};
    for (auto _ : state) {
        for (uint32_t i = 0; i < batch; i++) vyr__add_work_queue_entry(&queue, &slots[i], TinyJob);
        vyr__complete_work_queue(&queue);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
    state.counters["workers"] = workers;

    vyr_SuspendVyrelight();
    vyr__release_context_memory(false);
}

BENCHMARK(BM_WorkQueueBatch)
    ->ArgNames({"jobs", "workers"})
    ->Args({127, 0})
    ->Args({127, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseRealTime();

} // namespace

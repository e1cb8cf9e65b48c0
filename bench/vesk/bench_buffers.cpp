// What routing a buffer request costs: the allocator key alone (hashing the request), and a whole
// vesk_CreateBuffer + vesk_FreeBufferNow pair (key, map lookup, range taken and returned) on the
// mock backend, so no driver time is counted. Requests cycle through the three memory types and
// small and large sizes, so every lookup lands on one of six allocators with pools already made.
//
// Each iteration is one request: "Time" is the wall time per request.

#include <benchmark/benchmark.h>

#include <vector>

#include "buffers/buffer_allocators.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kRequestCount = 64;

struct routing_fixture {
    test_kit::test_device mock{test_kit::mock()};
    vesk_buffer_info_t infos[kRequestCount];
    uint64_t sizes[kRequestCount];

    routing_fixture() {
        mock.device->buffer_alignment = 256;
        mock.device->options.small_buffer_threshold = VESK_SMALL_BUFFER_THRESHOLD;
        vesk__set_default_memory_pool_sizes(mock.device);
        for (uint32_t i = 0; i < kRequestCount; ++i) {
            vesk_CreateBufferInfo(&infos[i], 1 + i % 7, i % 3);
            sizes[i] = (i / 3) % 2 ? 256 * 1024 + i * 512 : 256 + i * 64;
            vesk_FreeBufferNow(vesk_CreateBuffer(mock.device, sizes[i], &infos[i])); // pools made up front
        }
    }
    ~routing_fixture() {
        vesk__free_buffer_allocators(mock.device);
        test_kit::mock_reset();
    }
};

void BM_AllocatorKey(benchmark::State& state) {
    routing_fixture fixture;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk__allocator_key(fixture.mock.device, fixture.sizes[i], &fixture.infos[i]));
        i = (i + 1) % kRequestCount;
    }
}
BENCHMARK(BM_AllocatorKey);

// One request per iteration: created, then freed at once.
void run_requests(benchmark::State& state, routing_fixture& fixture) {
    uint32_t i = 0;
    for (auto _ : state) {
        vesk_buffer_t* buffer = vesk_CreateBuffer(fixture.mock.device, fixture.sizes[i], &fixture.infos[i]);
        benchmark::DoNotOptimize(buffer);
        vesk_FreeBufferNow(buffer);
        i = (i + 1) % kRequestCount;
    }
}

void BM_CreateAndFreeBuffer(benchmark::State& state) {
    routing_fixture fixture;
    run_requests(state, fixture);
}
BENCHMARK(BM_CreateAndFreeBuffer);

// The same with 1,000 buffers live in the allocators, so ranges are split from fragmented pools.
void BM_CreateAndFreeBufferAmongLive(benchmark::State& state) {
    routing_fixture fixture;
    std::vector<vesk_buffer_t*> live;
    for (uint32_t i = 0; i < 1000; ++i) {
        uint32_t r = (i * 7) % kRequestCount;
        live.push_back(vesk_CreateBuffer(fixture.mock.device, fixture.sizes[r] / 4 + 256, &fixture.infos[r]));
    }
    run_requests(state, fixture);
    for (vesk_buffer_t* buffer : live) vesk_FreeBufferNow(buffer);
}
BENCHMARK(BM_CreateAndFreeBufferAmongLive);

} // namespace

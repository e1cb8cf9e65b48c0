// The frame graph's CPU cost per frame on a backend that does nothing: building and compiling an
// editor-like graph (18 passes, 21 resources, a bloom chain and a GUI pass), the same when the graph
// is also cached, and a steady cached frame (key, lookup, and a walk of the compiled plan that runs
// every task). The cached frame reports the blocks it takes from or gives back to the context and
// device allocators per frame, which must be 0.

#include <benchmark/benchmark.h>

#include "support/vesk/editor_like_graph.h"

namespace {

// Backend operations the builder and compiler call, doing nothing: the mock backend records every
// call, which would grow without bound over a benchmark's millions of frames.
alignas(16) unsigned char quiet_record[1024];
vesk_frame_graph_semaphores_t* quiet_semaphores(vesk_context_t*, const char*) { return (vesk_frame_graph_semaphores_t*)quiet_record; }
void* quiet_context_backend(vesk_context_t*) { return quiet_record; }
void* quiet_linear_backend(yorp_linear_allocator_t*) { return quiet_record; }
void quiet_buffer_barrier(vesk_resource_node_t*, vesk_execution_barriers_t*, int, uint64_t, uint64_t, uint32_t, uint32_t, uint64_t,
                          uint64_t) {}
void quiet_image_barrier(vesk_resource_node_t*, vesk_execution_barriers_t*, int, uint64_t, uint64_t, uint32_t, uint32_t, uint32_t,
                         uint32_t, uint64_t, uint64_t) {}
uint32_t quiet_sample_count(vesk_context_t*) { return 1; }

void quieten(vesk_platform_t* platform) {
    platform->get_frame_graph_semaphores = quiet_semaphores;
    platform->new_frame_graph_context_backend = quiet_context_backend;
    platform->new_execution_barriers_backend = quiet_linear_backend;
    platform->new_submission_batch_backend = quiet_linear_backend;
    platform->add_memory_buffer_barrier = quiet_buffer_barrier;
    platform->add_image_barrier = quiet_image_barrier;
    platform->get_msaa_sample_count = quiet_sample_count;
}

struct bench_context {
    test_kit::frame_graph_context fixture;
    test_kit::editor_graph_imports imports;
    vesk_frame_graph_cache_key_t key = {};
    bench_context() {
        quieten(fixture.device()->platform);
        vesk_InitialiseCacheKey(&key, fixture.context(), nullptr, 0);
    }
};

void BM_BuildAndCompileEditorGraph(benchmark::State& state) {
    bench_context bench;
    uint64_t bytes = 0;
    for (auto _ : state) {
        bench.fixture.begin_frame();
        vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(bench.fixture.context(), bench.imports);
        benchmark::DoNotOptimize(graph);
        bytes = bench.fixture.context()->frame_graph_allocators[bench.fixture.context()->frame_in_flight].current_offset;
        bench.fixture.end_frame();
    }
    state.counters["graph_bytes"] = (double)bytes;
}
BENCHMARK(BM_BuildAndCompileEditorGraph)->Unit(benchmark::kMicrosecond);

// Each frame builds under the same key, so the cached graph is replaced (its block freed) and the
// slot gets a fresh block: the cost of a frame that misses the cache.
void BM_BuildCompileAndCacheEditorGraph(benchmark::State& state) {
    bench_context bench;
    for (auto _ : state) {
        bench.fixture.begin_frame();
        vesk_frame_graph_t* graph = test_kit::build_editor_like_graph(bench.fixture.context(), bench.imports, &bench.key);
        benchmark::DoNotOptimize(graph);
        bench.fixture.end_frame();
    }
    state.counters["cached_bytes"] = (double)vesk_GetFrameGraphCachedSize(vesk_GetCachedFrameGraph(bench.fixture.context(), &bench.key));
}
BENCHMARK(BM_BuildCompileAndCacheEditorGraph)->Unit(benchmark::kMicrosecond);

void BM_CachedEditorFrame(benchmark::State& state) {
    bench_context bench;
    bench.fixture.begin_frame();
    uint64_t task_calls = 0;
    test_kit::build_editor_like_graph(bench.fixture.context(), bench.imports, &bench.key, &task_calls);
    bench.fixture.end_frame();

    test_kit::allocator_touches() = 0;
    test_kit::count_allocator_touches(bench.fixture.allocator_of_context());
    test_kit::count_allocator_touches(bench.fixture.device_owner.allocator());
    uint64_t frames = 0;
    for (auto _ : state) {
        bench.fixture.begin_frame();
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, bench.fixture.context(), nullptr, 0);
        vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(bench.fixture.context(), &key);
        benchmark::DoNotOptimize(test_kit::walk_compiled_plan(graph));
        bench.fixture.end_frame();
        ++frames;
    }
    test_kit::stop_counting_allocator_touches(bench.fixture.allocator_of_context());
    test_kit::stop_counting_allocator_touches(bench.fixture.device_owner.allocator());
    state.counters["allocator_blocks_per_frame"] = frames ? (double)test_kit::allocator_touches().load() / (double)frames : 0.0;
    state.counters["tasks_per_frame"] = frames ? (double)task_calls / (double)frames : 0.0;
}
BENCHMARK(BM_CachedEditorFrame)->Unit(benchmark::kMicrosecond);

} // namespace

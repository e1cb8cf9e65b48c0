// Graph sampling: multi-node graphs of 2, 8, 64 and 256 nodes sampled by frame (with and without the
// oscillator path, per sample and per four samples), and two-node graphs sampled 4-wide against the
// scalar sampler, plain, with the oscillator, with Bezier and with both. Inputs are random and made
// before timing; every result goes through benchmark::DoNotOptimize. The counter "per_sample" is the
// time of one sample, "per_4_lanes" the time of four (one 4-wide call, or four scalar calls).

#include <benchmark/benchmark.h>

#include "support/vyr/bench_support.h"

#include <stdint.h>

#include "vyrelight.h"

namespace {

constexpr uint32_t kSamples = 4096;
constexpr uint32_t kGroups = kSamples / 4;

void SetTimePerSample(benchmark::State& state, uint32_t samples) {
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct alignas(16) Inputs {
    float frames[kSamples];    // 0 to 20000 milliseconds
    float fractions[kSamples]; // 0 to 1
};

const Inputs& inputs() {
    static Inputs* in = [] {
        Inputs* p = new Inputs;
        vyr_random_s random = vyr_CreateRandom(11);
        for (uint32_t i = 0; i < kSamples; ++i) {
            p->frames[i] = vyr_RandomRangeZeroToMax(&random, 20000.0f);
            p->fractions[i] = vyr_GenerateRandom(&random);
        }
        return p;
    }();
    return *in;
}

// The library's memory, taken once for the whole program.
void ensure_memory() {
    static bool ready = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    (void)ready;
}

// A time graph of `count` nodes spread evenly over 0 to 20000 with random values and handles.
void make_multi_node_graph(vyr_graph_s* graph, uint32_t count) {
    ensure_memory();
    vyr__init_graph(graph, VYR_GRAPH_BUCKET_SIZE);
    graph->easing = vyr_easing_linear;
    graph->flags = VYR_GRAPH_MULTI_NODE;
    vyr_random_s random = vyr_CreateRandom(count);
    for (uint32_t i = 0; i < count; ++i) {
        vyr_attribute_node_s node = {};
        node.frame = count > 1 ? 20000.0f * (float)i / (float)(count - 1) : 0.0f;
        node.value = vyr_RandomRangeFromTo(&random, 0.0f, 10.0f);
        node.left_x = node.right_x = node.frame;
        node.left_y = vyr_RandomRangeFromTo(&random, 0.0f, 10.0f);
        node.right_y = vyr_RandomRangeFromTo(&random, 0.0f, 10.0f);
        node.index = i;
        node.id = i;
        graph->nodes.push_back(node);
    }
}

// A two-node graph with smoothstep easing and its wide cache filled.
void make_two_node_graph(vyr_graph_s* graph, bool bezier, bool oscillator) {
    ensure_memory();
    vyr__init_graph(graph, VYR_GRAPH_BUCKET_SIZE);
    graph->type = vyr_graph_overtime_width;
    graph->easing = vyr_easing_smoothstep;
    graph->flags = (bezier ? VYR_GRAPH_BEZIER : 0) | (oscillator ? VYR_GRAPH_OSCILLATOR : 0);
    graph->oscillator = {3.0f, 0.4f, 0.1f, 0.2f};
    vyr_attribute_node_s a = {}, b = {};
    a.value = 2.0f;
    a.right_y = 7.0f;
    b.frame = 1.0f;
    b.value = 4.0f;
    b.left_y = -1.0f;
    b.index = 1;
    b.id = 1;
    graph->nodes.push_back(a);
    graph->nodes.push_back(b);
    graph->cache[vyr_cache_frequency] = _mm_set1_ps(graph->oscillator.frequency);
    graph->cache[vyr_cache_amplitude] = _mm_set1_ps(graph->oscillator.amplitude);
    graph->cache[vyr_cache_offset_x] = _mm_set1_ps(graph->oscillator.offset_x);
    graph->cache[vyr_cache_offset_y] = _mm_set1_ps(graph->oscillator.offset_y);
    graph->cache[vyr_cache_start] = _mm_set1_ps(a.value);
    graph->cache[vyr_cache_end] = _mm_set1_ps(b.value);
    graph->cache[vyr_cache_control_1] = _mm_set1_ps(bezier ? a.right_y : a.value + (b.value - a.value) * 0.33333334f);
    graph->cache[vyr_cache_control_2] = _mm_set1_ps(bezier ? b.left_y : a.value + (b.value - a.value) * 0.6666667f);
}

// ------------------------------------------------------------------------------------------------
// Multi-node graphs by frame
// ------------------------------------------------------------------------------------------------
void BM_SampleMultiNodeGraph(benchmark::State& state) {
    const Inputs& in = inputs();
    vyr_graph_s graph;
    make_multi_node_graph(&graph, (uint32_t)state.range(0));
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; ++i) {
            float v = vyr__sample_multi_node_graph(&graph, in.frames[i], 0.0);
            benchmark::DoNotOptimize(v);
        }
    }
    SetTimePerSample(state, kSamples);
    vyr__free_graph(&graph);
}
BENCHMARK(BM_SampleMultiNodeGraph)->Arg(2)->Arg(8)->Arg(64)->Arg(256);

void BM_GraphValueByAge(benchmark::State& state) {
    const Inputs& in = inputs();
    vyr_graph_s graph;
    make_multi_node_graph(&graph, (uint32_t)state.range(0));
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; ++i) {
            float v = vyr__get_graph_value_by_age(&graph, in.frames[i]);
            benchmark::DoNotOptimize(v);
        }
    }
    SetTimePerSample(state, kSamples);
    vyr__free_graph(&graph);
}
BENCHMARK(BM_GraphValueByAge)->Arg(2)->Arg(8)->Arg(64)->Arg(256);

// Four particles' worth: the 4-wide sampler serves two-node graphs only, so a multi-node graph costs
// four scalar calls per group of lanes.
void BM_SampleMultiNodeGraphFourSamples(benchmark::State& state) {
    const Inputs& in = inputs();
    vyr_graph_s graph;
    make_multi_node_graph(&graph, (uint32_t)state.range(0));
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; i += 4) {
            float v0 = vyr__sample_multi_node_graph(&graph, in.frames[i], 0.0);
            float v1 = vyr__sample_multi_node_graph(&graph, in.frames[i + 1], 0.0);
            float v2 = vyr__sample_multi_node_graph(&graph, in.frames[i + 2], 0.0);
            float v3 = vyr__sample_multi_node_graph(&graph, in.frames[i + 3], 0.0);
            benchmark::DoNotOptimize(v0);
            benchmark::DoNotOptimize(v1);
            benchmark::DoNotOptimize(v2);
            benchmark::DoNotOptimize(v3);
        }
    }
    test_kit::SetTimePerFourLanes(state, kGroups);
    vyr__free_graph(&graph);
}
BENCHMARK(BM_SampleMultiNodeGraphFourSamples)->Arg(2)->Arg(8)->Arg(64)->Arg(256);

// ------------------------------------------------------------------------------------------------
// Two-node graphs: 4-wide against scalar. Argument bits: 1 Bezier, 2 oscillator.
// ------------------------------------------------------------------------------------------------
const char* two_node_label(int64_t variant) {
    static const char* labels[] = {"plain", "bezier", "oscillator", "bezier+oscillator"};
    return labels[variant & 3];
}

void BM_SampleWideGraph(benchmark::State& state) {
    const Inputs& in = inputs();
    vyr_graph_s graph;
    make_two_node_graph(&graph, state.range(0) & 1, state.range(0) & 2);
    vyr_wide_graph_sampler_s sampler;
    vyr__init_wide_graph_sampler(&sampler, &graph);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; i += 4) {
            __m128 v = vyr__sample_wide_graph(&sampler, _mm_load_ps(in.fractions + i));
            benchmark::DoNotOptimize(v);
        }
    }
    test_kit::SetTimePerFourLanes(state, kGroups);
    state.SetLabel(two_node_label(state.range(0)));
    vyr__free_graph(&graph);
}
BENCHMARK(BM_SampleWideGraph)->Arg(0)->Arg(2)->Arg(1)->Arg(3);

void BM_SampleGraph(benchmark::State& state) {
    const Inputs& in = inputs();
    vyr_graph_s graph;
    make_two_node_graph(&graph, state.range(0) & 1, state.range(0) & 2);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; ++i) {
            float v = vyr__sample_graph(&graph, in.fractions[i]);
            benchmark::DoNotOptimize(v);
        }
    }
    SetTimePerSample(state, kSamples);
    test_kit::SetTimePerFourLanes(state, kGroups);
    state.SetLabel(two_node_label(state.range(0)));
    vyr__free_graph(&graph);
}
BENCHMARK(BM_SampleGraph)->Arg(0)->Arg(2)->Arg(1)->Arg(3);

} // namespace

// The renderer's hot maths helpers over a few thousand inputs each pass: the 4x4 matrix product,
// a matrix applied to vectors, the 16-bit and 10-bit packers and half floats. Every result is
// stored, so nothing folds away; items per second count matrices, vectors or packed values.

#include <benchmark/benchmark.h>

#include <vector>

#include "vesk/vesk.h"

namespace {

constexpr int kCount = 4096;

// Inputs in a spread of magnitudes, from a fixed linear congruential sequence.
std::vector<float> values(int count, float spread) {
    std::vector<float> out(count);
    uint32_t state = 12345;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = ((float)(state >> 8) / (float)(1u << 24) * 2.0f - 1.0f) * spread;
    }
    return out;
}

std::vector<vesk_matrix4> matrices(int count) {
    std::vector<float> f = values(count * 16, 4.0f);
    std::vector<vesk_matrix4> out(count);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) out[i].v[c] = {f[i * 16 + c * 4], f[i * 16 + c * 4 + 1], f[i * 16 + c * 4 + 2], f[i * 16 + c * 4 + 3]};
    return out;
}

void BM_MatrixTransform(benchmark::State& state) {
    std::vector<vesk_matrix4> a = matrices(kCount), b = matrices(kCount), out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = vesk_MatrixTransform(&a[i], &b[kCount - 1 - i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixTransform);

void BM_MatrixTransformVector(benchmark::State& state) {
    vesk_matrix4 m = vesk_Perspective(1.2f, 1.5f, 0.1f, 100.0f);
    std::vector<float> f = values(kCount * 4, 50.0f);
    std::vector<vesk_vec4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = vesk_MatrixTransformVector(&m, {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], 1.0f});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixTransformVector);

void BM_Pack16bit4SNorm(benchmark::State& state) {
    std::vector<float> f = values(kCount * 4, 1.0f);
    std::vector<uint64_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = vesk_Pack16bit4SNorm(f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Pack16bit4SNorm);

void BM_Pack10bit(benchmark::State& state) {
    std::vector<float> f = values(kCount * 3, 1.0f);
    std::vector<uint32_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            vesk_vec3 v = {f[i * 3], f[i * 3 + 1], f[i * 3 + 2]};
            out[i] = vesk_Pack10bit(&v, (uint32_t)i);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Pack10bit);

void BM_FloatToHalf(benchmark::State& state) {
    std::vector<float> f = values(kCount, 70000.0f);  // normals, subnormals, zeros and overflows
    for (int i = 0; i < kCount; i += 7) f[i] *= 1e-9f;
    std::vector<uint16_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = vesk_FloatToHalf(f[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToHalf);

}  // namespace

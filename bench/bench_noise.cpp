// The 4-wide noise functions against four calls of their scalar forms, over the same 4096 points.
// The counter "per_4_lanes" is the time for one group of four points.

#include <benchmark/benchmark.h>

#include "support/vyr/bench_support.h"

#include <random>
#include <vector>

#include "maths/noise.h"

namespace {

// Runs wide and scalar forms of simplex noise, its gradient, value noise and curl noise over the
// same random points. points() creates the coordinates and the output arrays together on first
// use, and the benchmarks share them. Each lambda reads from index i and stores at the same index,
// four points at a time for the wide form and one for the scalar.
constexpr uint32_t kPoints = 4096;

// The alignas applies to each array in its declaration, as the aligned loads and stores require.
struct points_t {
    alignas(16) float x[kPoints], y[kPoints], z[kPoints], offset[kPoints];
    alignas(16) float out_x[kPoints], out_y[kPoints], out_z[kPoints];
};

// Built once and kept for the life of the process. The fixed seed repeats the same points on each
// run, though another standard library's distribution may turn the same engine output into
// different floats.
points_t& points() {
    static points_t* p = [] {
        points_t* p = new points_t();
        std::mt19937 engine(5);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        // Only the curl passes read these offsets.
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < kPoints; ++i) {
            p->x[i] = coordinate(engine);
            p->y[i] = coordinate(engine);
            p->z[i] = coordinate(engine);
            p->offset[i] = unit(engine);
        }
        return p;
    }();
    return *p;
}


void BM_WideSimplex(benchmark::State& state) {
    points_t& p = points();
    // i is the first point of a group and must be a multiple of 4: i = 8 covers points 8 to 11.
    test_kit::TimeLanes(state, kPoints, 4, [&p](uint32_t i) {
        // Simplex noise is one number per point, so only out_x is written; the other passes fill
        // all three output arrays.
        _mm_store_ps(p.out_x + i, vyr__wide_simplex_noise_3d(_mm_load_ps(p.x + i), _mm_load_ps(p.y + i), _mm_load_ps(p.z + i)));
    });
}
BENCHMARK(BM_WideSimplex);

void BM_ScalarSimplex(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 1, [&p](uint32_t i) { p.out_x[i] = vyr__simplex_noise_3d(p.x[i], p.y[i], p.z[i]); });
}
BENCHMARK(BM_ScalarSimplex);

void BM_WideSimplexGradient(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 4, [&p](uint32_t i) {
        // The wide call returns its three components in registers, so storing them is a separate
        // step within the timed work; the scalar form writes straight to the arrays.
        __m128 gx, gy, gz;
        vyr__wide_simplex_noise_3d_gradient(_mm_load_ps(p.x + i), _mm_load_ps(p.y + i), _mm_load_ps(p.z + i), &gx, &gy, &gz);
        test_kit::StoreWide3(p.out_x, p.out_y, p.out_z, i, gx, gy, gz);
    });
}
BENCHMARK(BM_WideSimplexGradient);

void BM_ScalarSimplexGradient(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 1, [&p](uint32_t i) {
        vyr__simplex_noise_3d_gradient(p.x[i], p.y[i], p.z[i], &p.out_x[i], &p.out_y[i], &p.out_z[i]);
    });
}
BENCHMARK(BM_ScalarSimplexGradient);

void BM_WideValueNoise(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 4, [&p](uint32_t i) {
        __m128 a, b, c;
        vyr__wide_value_noise_3d(_mm_load_ps(p.x + i), _mm_load_ps(p.y + i), _mm_load_ps(p.z + i), &a, &b, &c);
        test_kit::StoreWide3(p.out_x, p.out_y, p.out_z, i, a, b, c);
    });
}
BENCHMARK(BM_WideValueNoise);

void BM_ScalarValueNoise(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 1, [&p](uint32_t i) {
        vyr__value_noise_3d(p.x[i], p.y[i], p.z[i], &p.out_x[i], &p.out_y[i], &p.out_z[i]);
    });
}
BENCHMARK(BM_ScalarValueNoise);

void BM_WideCurl(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 4, [&p](uint32_t i) {
        __m128 cx, cy, cz;
        // Each point brings its own offset as a fourth input, and the scalar pass reads the same
        // one.
        vyr__wide_curl_noise_3d(_mm_load_ps(p.x + i), _mm_load_ps(p.y + i), _mm_load_ps(p.z + i), _mm_load_ps(p.offset + i),
                                &cx, &cy, &cz);
        test_kit::StoreWide3(p.out_x, p.out_y, p.out_z, i, cx, cy, cz);
    });
}
BENCHMARK(BM_WideCurl);

void BM_ScalarCurl(benchmark::State& state) {
    points_t& p = points();
    test_kit::TimeLanes(state, kPoints, 1, [&p](uint32_t i) {
        vyr__curl_noise_3d(p.x[i], p.y[i], p.z[i], p.offset[i], &p.out_x[i], &p.out_y[i], &p.out_z[i]);
    });
}
BENCHMARK(BM_ScalarCurl);

} // namespace

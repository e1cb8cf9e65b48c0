// Emitter paths of 2,048 control points (the size of the editor's path buffers) on an unevenly
// stepped helix: building the nodes and arc lengths, and spacing the whole path evenly (which
// rebuilds it). Items are control points.

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "vyrelight.h"

namespace {

bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

constexpr uint32_t kPoints = 2048;

std::vector<vyr_vec3_t> helix() {
    std::vector<vyr_vec3_t> points;
    float angle = 0.0f;
    for (uint32_t i = 0; i < kPoints; i++) {
        angle += (i % 3 == 0) ? 0.3f : 0.05f;
        points.push_back({cosf(angle) * 4.0f, 0.01f * (float)i, sinf(angle) * 4.0f});
    }
    return points;
}

// A standalone path holding `points`.
void make_path(vyr_emitter_path_s* path, const std::vector<vyr_vec3_t>& points) {
    memset((void*)path, 0, sizeof(*path));
    vyr__initialise_path(path);
    path->points.resize((uint32_t)points.size());
    memcpy((void*)path->points.data, points.data(), points.size() * sizeof(vyr_vec3_t));
}

void BM_BuildPath(benchmark::State& state) {
    const std::vector<vyr_vec3_t> points = helix();
    vyr_emitter_path_s path;
    make_path(&path, points);
    vyr__build_path_nodes(&path); // the node buffer and arc lengths are sized once
    for (auto _ : state) {
        vyr__build_path_nodes(&path);
        benchmark::DoNotOptimize(path.length);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    vyr__free_path_memory(&path);
}
BENCHMARK(BM_BuildPath);

void BM_SpacePathEvenly(benchmark::State& state) {
    const std::vector<vyr_vec3_t> points = helix();
    vyr_emitter_path_s path;
    make_path(&path, points);
    vyr__build_path_nodes(&path);
    for (auto _ : state) {
        // Every pass spaces the same uneven points (restoring them costs a 24 KiB copy).
        memcpy((void*)path.points.data, points.data(), points.size() * sizeof(vyr_vec3_t));
        vyr__space_path_nodes_evenly(&path, -1, -1);
        benchmark::DoNotOptimize(path.length);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    vyr__free_path_memory(&path);
}
BENCHMARK(BM_SpacePathEvenly);

} // namespace

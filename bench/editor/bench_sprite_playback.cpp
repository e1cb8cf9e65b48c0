// Sprite-data playback of one frame of 10,000 and 100,000 recorded sprites (every row linked to a
// row of the frame before, played with interpolation at a time between frames, at a place and a
// scale):
// - BM_PlaybackCompute: lavapipe (validation off, no window); per frame the instance row and totals
//   sent and the playback compute ("sprite_data_playback.comp.spv") dispatched and waited for; the
//   recorded rows were sent once before.
// - BM_PlaybackOnCPU: the same billboards made on the CPU (PlaybackRowsOnCPU), one thread.
// - BM_UnchangedRowsCheck: what each shown frame pays to learn that the recorded rows on the GPU are
//   still current: the record and its generation compared (lavapipe device, nothing sent).
// - BM_UnchangedRowsHash: the same learned by hashing the rows' bytes (how it was done before the
//   records carried a generation), for comparison.
// Counter ms_per_frame.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "preview/preview.h"
#include "render/render_shaders.h"
#include "preview/sprite_playback.h"
#include "lavapipe_bench.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

// Two frames of `sprites` rows each, the second's rows linked to the first's; the frame plays the
// second a third of the way in.
void MakeRows(uint32_t sprites, std::vector<vyr_instance_s>* rows, PlaybackFrame* frame) {
    rows->assign((size_t)sprites * 2, vyr_instance_s{});
    for (uint32_t i = 0; i < sprites * 2; i++) {
        vyr_instance_s& row = (*rows)[i];
        row.position[0] = (float)(i % 97) * 0.1f;
        row.position[1] = (float)(i % 89) * 0.1f;
        row.position[2] = (float)(i % 83) * 0.1f;
        row.size = 0x01000100u;
        row.captured_index = i >= sprites ? i - sprites : 0xFFFFFFFFu;
    }
    vyr_animation_instance_s instance = {};
    instance.position[0] = 1.0f;
    instance.scale = 2.0f;
    instance.sprite_count = sprites;
    instance.sprite_start = sprites;
    instance.frame_count = 2;
    instance.animation_length = 1000.0f / 30.0f;
    instance.current_time = instance.animation_length * (1.0f + 1.0f / 3.0f) / 2.0f;
    frame->instances.assign(1, instance);
    frame->totals.assign(1, sprites);
    frame->sprites = sprites;
}

// ms_per_frame: the wall time since `start` over the iterations.
void CountMsPerFrame(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_frame"] = state.iterations() ? seconds * 1000.0 / (double)state.iterations() : 0.0;
}

// The playback, its context and what the device still holds of them, released.
void ReleasePlaybackBench(SpritePlayback* playback, vesk_context_t* context, vesk_device_t* device) {
    ReleaseSpritePlayback(playback);
    if (context) vesk_DestroyContext(context);
    vesk_WaitForIdleDevice(device);
    vesk_UpdateDevice(device);
    vesk_UpdateDevice(device);
}

void BM_PlaybackCompute(benchmark::State& state) {
    const uint32_t sprites = (uint32_t)state.range(0);
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    if (!StartLavapipeBench(state, gpu, VYR_RESOURCE_PACKAGE_FILE)) return;
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    SpritePlayback playback;
    std::vector<vyr_instance_s> rows;
    PlaybackFrame frame;
    MakeRows(sprites, &rows, &frame);
    if (!context || !PrepareSpritePlayback(context, &playback) || !UploadPlaybackRows(&playback, rows.data(), (uint32_t)rows.size(), &rows, 1)) {
        state.SkipWithError("no playback compute");
    } else {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (!PlayFrameNow(&playback, frame, kPlaybackGPUInterpolation, 0)) state.SkipWithError("the frame did not play");
        }
        CountMsPerFrame(state, start);
    }
    ReleasePlaybackBench(&playback, context, gpu.device);
    CloseResourcePackage();
}

void BM_PlaybackOnCPU(benchmark::State& state) {
    const uint32_t sprites = (uint32_t)state.range(0);
    std::vector<vyr_instance_s> rows, out;
    PlaybackFrame frame;
    MakeRows(sprites, &rows, &frame);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PlaybackRowsOnCPU(rows.data(), (uint32_t)rows.size(), frame, kPlaybackGPUInterpolation, &out);
        benchmark::DoNotOptimize(out.data());
    }
    CountMsPerFrame(state, start);
}

void BM_UnchangedRowsCheck(benchmark::State& state) {
    const uint32_t sprites = (uint32_t)state.range(0);
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    if (!gpu.device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    std::vector<vyr_instance_s> rows;
    PlaybackFrame frame;
    MakeRows(sprites, &rows, &frame);
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    SpritePlayback playback;
    playback.context = context;
    playback.device = gpu.device;
    if (!context || !UploadPlaybackRows(&playback, rows.data(), (uint32_t)rows.size(), &rows, 1)) {
        state.SkipWithError("the rows were not sent");
    } else {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (!UploadPlaybackRows(&playback, rows.data(), (uint32_t)rows.size(), &rows, 1) || playback.uploads != 1)
                state.SkipWithError("the unchanged rows were sent again");
        }
        CountMsPerFrame(state, start);
    }
    ReleasePlaybackBench(&playback, context, gpu.device);
}

void BM_UnchangedRowsHash(benchmark::State& state) {
    const uint32_t sprites = (uint32_t)state.range(0);
    std::vector<vyr_instance_s> rows;
    PlaybackFrame frame;
    MakeRows(sprites, &rows, &frame);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        vyr_hasher_s hasher;
        benchmark::DoNotOptimize(vyr_Hash(&hasher, rows.data(), rows.size() * sizeof(vyr_instance_s), rows.size()));
    }
    CountMsPerFrame(state, start);
}

} // namespace

BENCHMARK(BM_PlaybackCompute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackOnCPU)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedRowsCheck)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UnchangedRowsHash)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

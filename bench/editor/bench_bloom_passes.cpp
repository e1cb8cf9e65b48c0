// The preview's bloom chain alone on lavapipe (validation off, no window): a 940 x 480 half-float
// source (the preview's size in the default layout of a 1600 x 1000 window) of seeded random light
// through the chain's downsampling and upsampling computes of 7 levels, one command graph a frame
// flushed and waited for. Counter cpu_ms_per_frame: the whole process's CPU time per frame (lavapipe
// runs the computes on its own threads, so the benchmark's CPU time alone would miss them).
// VYR_BENCH_RESOURCE_PACKAGE names another resource package to take the computes from (another
// build's, to compare its shaders in alternated runs).
#include <stdlib.h>
#include <time.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/frame_graph_plan.h"
#include "render/post_processing.h"
#include "render/render_shaders.h"
#include "lavapipe_bench.h"
#include "platform/resource_package.h"
#include "support/vesk/layer_frame.h"
#include "vyr/color_ramp.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kWidth = 940, kHeight = 480, kMips = 7;

double process_cpu_ms() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

// The chain's two computes on `source` (no composite: the tone mapping reads the chain).
vesk_frame_graph_t* BloomGraph(vesk_context_t* context, vesk_image_t* source, BloomPassData* data) {
    if (!vesk_BeginCommandGraph(context, "Bloom", nullptr)) return nullptr;
    vesk_resource_node_t* hdr = vesk_ImportImageResource("Preview Tab Target", source, nullptr);
    BloomImages images = {kMips, kWidth, kHeight, nullptr, nullptr, true};
    BloomNodes nodes = {};
    AddBloomPasses(hdr, images, data, &nodes);
    vesk_FlagResourceAsEssential(nodes.up);
    return vesk_EndFrameGraph();
}

void BM_BloomPasses(benchmark::State& state) {
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    const char* package = getenv("VYR_BENCH_RESOURCE_PACKAGE");
    if (!StartLavapipeBench(state, gpu, package && package[0] ? package : VYR_RESOURCE_PACKAGE_FILE)) return;
    vesk_context_t* context = test_kit::headless_context(gpu.device);
    PreviewPipelines pipelines = {};
    ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr);
    vesk_sampler_info_t sampler_info;
    vesk_sampler_handle sampler = vesk_CreateSampler(gpu.device, vesk_CreateSamplerInfo(&sampler_info));
    PostProcessingPasses passes = {};
    PreparePostProcessingPasses(&passes, &pipelines, vesk_AcquireSamplerIndex(gpu.device, sampler), nullptr, false);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> light(0.0f, 3.0f);
    std::vector<uint16_t> halves((size_t)kWidth * kHeight * 4);
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = vyr__float_to_half(i % 4 == 3 ? 1.0f : light(random));
    vesk_image_info_t info = vesk_CreateImageInfo(kWidth, kHeight);
    info.format = vesk_format_r16g16b16a16_sfloat;
    info.flags = vesk_image_flag_device_local | vesk_image_flag_storage | vesk_image_flag_sampled | vesk_image_flag_transfer_dst;
    vesk_image_handle source = vesk_CreateImageWithPixels(gpu.device, halves.data(), halves.size() * 2, &info);
    if (!context || !vesk_GetImage(source) || !vesk_GetCompute(pipelines.bloom.computes[BloomShader_Downsample])) {
        state.SkipWithError("the bloom computes could not be made");
        return;
    }
    BloomPassData data = passes.bloom;
    // The first frames make the transients and the driver's shader variants.
    for (int i = 0; i < 3; ++i) vesk_FlushFrameGraphAndWait(BloomGraph(context, vesk_GetImage(source), &data));
    const double start = process_cpu_ms();
    for (auto _ : state) {
        if (vesk_FlushFrameGraphAndWait(BloomGraph(context, vesk_GetImage(source), &data)) != vesk_flush_done) {
            state.SkipWithError("the graph did not run");
            break;
        }
    }
    state.counters["cpu_ms_per_frame"] = state.iterations() ? (process_cpu_ms() - start) / (double)state.iterations() : 0.0;
    vesk_ReleaseAllImageIndexes(gpu.device, vesk_GetImage(source));
    vesk_FreeImage(source);
    vesk_FreeSampler(sampler);
    ReleasePipelines(&pipelines);
    vesk_DestroyContext(context);
    vesk_WaitForIdleDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    CloseResourcePackage();
}
BENCHMARK(BM_BloomPasses)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

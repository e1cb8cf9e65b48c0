// The preview's bloom chain alone on lavapipe (validation off, no window): a 940 x 480 half-float
// source (the preview's size in the default layout of a 1600 x 1000 window) of seeded random light
// through the chain's downsampling and upsampling computes of 7 levels, one command graph a frame
// flushed and waited for. Counter cpu_ms_per_frame: the whole process's CPU time per frame (lavapipe
// runs the computes on its own threads, so the benchmark's CPU time alone would miss them).
// BM_TonemapPass: the preview's tone mapping alone of such a source with the bloom of a 7-level
// upsample chain over an 8-bit background, into a target of the source's size, 8 bits a channel
// (format:0) or half floats (format:1).
// VYR_BENCH_RESOURCE_PACKAGE names another resource package to take the shaders from (another
// build's, to compare its shaders in alternated runs).
#include <stdlib.h>
#include <time.h>

#include <initializer_list>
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

// What both benchmarks set up: the device with the resource package, a headless context, the
// preview's pipelines and post-processing passes with their sampler, and the pixels of a source of
// seeded random light (half floats; alpha 1, or random when `random_alpha`).
struct PostBench {
    test_kit::test_device gpu{test_kit::lavapipe_for_benchmarks()};
    vesk_context_t* context = nullptr;
    PreviewPipelines pipelines = {};
    vesk_sampler_handle sampler = {};
    PostProcessingPasses passes = {};
    std::vector<uint16_t> light;
};

bool StartPostBench(benchmark::State& state, PostBench* bench, bool random_alpha) {
    const char* package = getenv("VYR_BENCH_RESOURCE_PACKAGE");
    if (!StartLavapipeBench(state, bench->gpu, package && package[0] ? package : VYR_RESOURCE_PACKAGE_FILE)) return false;
    vesk_device_t* device = bench->gpu.device;
    bench->context = test_kit::headless_context(device);
    ConfigurePreviewPipelines(&bench->pipelines, device, nullptr);
    vesk_sampler_info_t sampler_info;
    bench->sampler = vesk_CreateSampler(device, vesk_CreateSamplerInfo(&sampler_info));
    PreparePostProcessingPasses(&bench->passes, &bench->pipelines, vesk_AcquireSamplerIndex(device, bench->sampler), nullptr, false);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> light(0.0f, 3.0f);
    bench->light.resize((size_t)kWidth * kHeight * 4);
    for (size_t i = 0; i < bench->light.size(); ++i) {
        bench->light[i] = vyr__float_to_half(i % 4 != 3 ? light(random) : random_alpha ? light(random) / 3.0f : 1.0f);
    }
    return true;
}

// A half-float image of the source's size and `mips` levels holding the source's pixels (level 0).
vesk_image_handle LightImage(const PostBench& bench, uint32_t mips, uint32_t flags) {
    vesk_image_info_t info = vesk_CreateImageInfo(kWidth, kHeight);
    info.format = vesk_format_r16g16b16a16_sfloat;
    info.mip_levels = mips;
    info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst | flags;
    return vesk_CreateImageWithPixels(bench.gpu.device, bench.light.data(), bench.light.size() * 2, &info);
}

// Runs three frames of `graph` (the transients and the driver's shader variants are made then), then
// one a benchmark iteration, each flushed and waited for; counts the process's CPU a frame.
template <class Graph>
void TimeFrames(benchmark::State& state, Graph graph) {
    for (int i = 0; i < 3; ++i) vesk_FlushFrameGraphAndWait(graph());
    const double start = process_cpu_ms();
    for (auto _ : state) {
        if (vesk_FlushFrameGraphAndWait(graph()) != vesk_flush_done) {
            state.SkipWithError("the graph did not run");
            break;
        }
    }
    state.counters["cpu_ms_per_frame"] = state.iterations() ? (process_cpu_ms() - start) / (double)state.iterations() : 0.0;
}

// Frees `images` and what StartPostBench made.
void EndPostBench(PostBench* bench, std::initializer_list<vesk_image_handle> images) {
    vesk_device_t* device = bench->gpu.device;
    for (vesk_image_handle image : images) {
        vesk_ReleaseAllImageIndexes(device, vesk_GetImage(image));
        vesk_FreeImage(image);
    }
    vesk_FreeSampler(bench->sampler);
    ReleasePipelines(&bench->pipelines);
    vesk_DestroyContext(bench->context);
    vesk_WaitForIdleDevice(device);
    vesk_UpdateDevice(device);
    vesk_UpdateDevice(device);
    CloseResourcePackage();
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
    PostBench bench;
    if (!StartPostBench(state, &bench, false)) return;
    vesk_image_handle source = LightImage(bench, 1, vesk_image_flag_storage);
    if (!bench.context || !vesk_GetImage(source) || !vesk_GetCompute(bench.pipelines.bloom.computes[BloomShader_Downsample])) {
        state.SkipWithError("the bloom computes could not be made");
        return;
    }
    BloomPassData data = bench.passes.bloom;
    TimeFrames(state, [&] { return BloomGraph(bench.context, vesk_GetImage(source), &data); });
    EndPostBench(&bench, {source});
}
BENCHMARK(BM_BloomPasses)->Iterations(60)->Unit(benchmark::kMillisecond);

// The tone mapping of `source` with the bloom of `up` over `background` into a transient target.
vesk_frame_graph_t* TonemapGraph(vesk_context_t* context, vesk_image_t* source, vesk_image_t* up, vesk_image_t* background,
                                 uint32_t format, TonemapPassData* data) {
    if (!vesk_BeginCommandGraph(context, "Tonemap", nullptr)) return nullptr;
    vesk_resource_node_t* hdr = vesk_ImportImageResource("Preview Tab Target", source, nullptr);
    vesk_resource_node_t* bloom = vesk_ImportImageResource(kPreviewChainNames.upsampler, up, nullptr);
    vesk_resource_node_t* ground = vesk_ImportImageResource(kPreviewChainNames.background, background, nullptr);
    vesk_image_resource_info_t info = {format, vesk_image_resource_array_view, kWidth, kHeight, 1, 1};
    vesk_resource_node_t* target = vesk_AddTransientImageResource(kPreviewChainNames.tonemapped, &info);
    vesk_BeginRenderPass(kPreviewChainNames.tonemap_pass);
    vesk_ConnectInput(hdr), vesk_ConnectInput(ground), vesk_ConnectInput(bloom), vesk_ConnectOutput(target);
    vesk_SetPassTask(DrawTonemap, data);
    vesk_EndPass();
    vesk_FlagResourceAsEssential(target);
    return vesk_EndFrameGraph();
}

void BM_TonemapPass(benchmark::State& state) {
    PostBench bench;
    if (!StartPostBench(state, &bench, true)) return;
    vesk_image_handle source = LightImage(bench, 1, 0);
    vesk_image_handle up = LightImage(bench, kMips, 0); // level 0 filled, the rest as made
    std::vector<uint8_t> ground((size_t)kWidth * kHeight * 4, 90);
    vesk_image_info_t ground_info = vesk_CreateImageInfo(kWidth, kHeight);
    ground_info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst;
    vesk_image_handle background = vesk_CreateImageWithPixels(bench.gpu.device, ground.data(), ground.size(), &ground_info);
    if (!bench.context || !vesk_GetImage(source) || !vesk_GetImage(up) || !vesk_GetImage(background)) {
        state.SkipWithError("the images could not be made");
        return;
    }
    TonemapPassData data = bench.passes.tonemap;
    const uint32_t format = state.range(0) == 0 ? vesk_format_r8g8b8a8_unorm : vesk_format_r16g16b16a16_sfloat;
    TimeFrames(state, [&] {
        return TonemapGraph(bench.context, vesk_GetImage(source), vesk_GetImage(up), vesk_GetImage(background), format, &data);
    });
    EndPostBench(&bench, {source, up, background});
}
BENCHMARK(BM_TonemapPass)->ArgNames({"format"})->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

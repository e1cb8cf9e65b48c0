// The preview's bloom chain on lavapipe with the validation layer on: both compute shaders of the
// resource package build their compute objects; without the package neither is made, each with a line;
// the first downsampled level keeps the bright part of a flat image as the threshold and knee say;
// the three bloom passes of a frame graph, run on a known image and read back level by level: a flat
// image of odd size gives every texel of every level (the dispatches cover the partial groups) and
// a composite of the source plus the chain's sum, for chains of 2 and 7 levels; a bright dot
// spreads a symmetric glow that fades with distance; over seeded random images of odd and even
// sizes every texel of the upsample chain is the tent of bilinear taps of the level above plus the
// downsample chain's level beside it, as a direct sum on the CPU gives it.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "render/frame_graph_plan.h"
#include "render/post_processing.h"
#include "render/preview_render.h"
#include "render/render_shaders.h"
#include "support/editor/library_memory.h"
#include "support/vesk/image_readback.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"
#include "vyr/color_ramp.h"

using namespace vyr_editor;

namespace {

// The package is read into the library's memory.
class BloomComputeOnGpu : public test_kit::LibraryMemoryTest {};

// Frees the record, lets the device destroy what it deferred, then runs the device's own checks.
void Release(test_kit::test_device& gpu, BloomComputes* bloom) {
    ReleaseBloomCompute(bloom);
    vesk_WaitForIdleDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    gpu.destroy();
}

TEST_F(BloomComputeOnGpu, BothComputesAreBuiltFromThePackage) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    BloomComputes bloom = {};
    EXPECT_TRUE(PrepareBloomCompute(gpu.device, &bloom)) << gpu.log_text();
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        EXPECT_NE(vesk_GetCompute(bloom.computes[i]), nullptr) << kBloomShaderEntries[i].name;
    }
    Release(gpu, &bloom);
    for (uint32_t i = 0; i < BloomShader_Count; ++i) EXPECT_FALSE(vesk_IsValidHandle(bloom.shaders[i]));
    CloseResourcePackage();
}

TEST_F(BloomComputeOnGpu, WithoutThePackageNeitherIsMadeAndEachGetsALine) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    CloseResourcePackage();
    SetResourcePackagePath("no such folder/resources.pkg");
    BloomComputes bloom = {};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PrepareBloomCompute(gpu.device, &bloom));
    const std::string printed = testing::internal::GetCapturedStdout();
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        EXPECT_FALSE(vesk_IsValidHandle(bloom.computes[i]));
        EXPECT_NE(printed.find(std::string("The bloom compute of the shader \"") + kBloomShaderEntries[i].name + "\" could not be made"),
                  std::string::npos)
            << printed;
    }
    Release(gpu, &bloom);
    CloseResourcePackage();
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
}

// The downsample block: destination storage index, source sampled index, 0, sampler, threshold, knee.
struct DownsamplePush {
    uint32_t destination, source, zero, sampler;
    float threshold, knee;
};
static_assert(sizeof(DownsamplePush) == 24, "the bloom push constants");

// A flat 16 x 16 HDR image of (2, 0.5, 0) downsampled once into 8 x 8: brightness 2 against each
// threshold and knee; every texel of the level comes out the same.
TEST_F(BloomComputeOnGpu, TheFirstLevelKeepsTheBrightPart) {
    struct Row {
        float threshold, knee;
        float expected[3];
    };
    const Row rows[] = {
        {0.0f, 0.0f, {2.0f, 0.5f, 0.0f}},  // later levels: everything passes
        {1.0f, 0.5f, {1.0f, 0.25f, 0.0f}}, // above the knee: scaled by (2 - 1) / 2
        {1.5f, 1.0f, {0.5625f, 0.140625f, 0.0f}}, // inside the knee: the soft step 1.5^2 / 4 = 0.5625 beats 2 - 1.5
        {3.0f, 0.5f, {0.0f, 0.0f, 0.0f}},  // below threshold - knee: nothing
    };
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    BloomComputes bloom = {};
    ASSERT_TRUE(PrepareBloomCompute(gpu.device, &bloom)) << gpu.log_text();
    vesk_image_info_t info = vesk_CreateImageInfo(16, 16);
    info.format = vesk_format_r16g16b16a16_sfloat;
    info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst;
    vesk_image_handle source = vesk_CreateImage(gpu.device, &info);
    info.width = info.height = 8;
    info.flags = vesk_image_flag_device_local | vesk_image_flag_storage | vesk_image_flag_sampled | vesk_image_flag_transfer_src;
    vesk_image_handle level = vesk_CreateImage(gpu.device, &info);
    ASSERT_NE(vesk_GetImage(source), nullptr);
    ASSERT_NE(vesk_GetImage(level), nullptr);
    vesk_sampler_info_t sampler_info;
    vesk_sampler_handle sampler = vesk_CreateSampler(gpu.device, vesk_CreateSamplerInfo(&sampler_info));
    DownsamplePush push = {};
    push.destination = vesk_AcquireStorageImageIndex(gpu.device, vesk_GetImage(level), vesk_bindless_binding_storage_images);
    push.source = vesk_AcquireSampledImageIndex(gpu.device, vesk_GetImage(source), vesk_bindless_binding_textures);
    push.sampler = vesk_AcquireSamplerIndex(gpu.device, sampler);

    const float flat[4] = {2.0f, 0.5f, 0.0f, 1.0f};
    uint32_t colour[4];
    memcpy(colour, flat, sizeof(colour));
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(vesk_imm_ClearColorImage(queue, vesk_GetImage(source), colour), 1);
    vesk_imm_TransitionImage(queue, vesk_GetImage(source), vesk_resource_state_shader_read, 0, 1, 0, 1);
    ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "threshold " << row.threshold << " knee " << row.knee);
        push.threshold = row.threshold;
        push.knee = row.knee;
        queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_compute);
        ASSERT_NE(queue, nullptr);
        vesk_imm_TransitionImage(queue, vesk_GetImage(level), vesk_resource_state_general, 0, 1, 0, 1);
        ASSERT_EQ(vesk_imm_BindComputePipeline(queue, vesk_GetCompute(bloom.computes[BloomShader_Downsample])), 1);
        vesk_imm_SendPushConstants(queue, &push, sizeof(push));
        vesk_imm_DispatchCompute(queue, 1, 1, 1);
        ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
        const std::vector<uint8_t> bytes = test_kit::read_back_levels(gpu.device, vesk_GetImage(level));
        ASSERT_EQ(bytes.size(), 8u * 8 * 8);
        for (uint32_t texel = 0; texel < 64; ++texel) {
            uint16_t half[4];
            memcpy(half, &bytes[texel * 8], sizeof(half));
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(vyr__half_to_float(half[c]), row.expected[c], 2e-3f) << "texel " << texel << " channel " << c;
            EXPECT_EQ(vyr__half_to_float(half[3]), 1.0f) << "texel " << texel;
        }
    }
    vesk_ReleaseAllImageIndexes(gpu.device, vesk_GetImage(level));
    vesk_ReleaseAllImageIndexes(gpu.device, vesk_GetImage(source));
    vesk_FreeImage(level);
    vesk_FreeImage(source);
    vesk_FreeSampler(sampler);
    Release(gpu, &bloom);
    CloseResourcePackage();
}

// ---- The three passes of a frame graph ---------------------------------------------------------

// The source image, the chain's computes and the composite template, and what a run reads back.
class BloomPassesOnGpu : public BloomComputeOnGpu {
protected:
    void SetUp() override {
        BloomComputeOnGpu::SetUp();
        ASSERT_NE(gpu.device, nullptr);
        context = test_kit::headless_context(gpu.device);
        ASSERT_NE(context, nullptr);
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        // Without a GUI template only its copies are missing.
        ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr);
        ASSERT_NE(pipelines.templates[PreviewPipeline_BloomComposite], nullptr);
        ASSERT_NE(vesk_GetCompute(pipelines.bloom.computes[BloomShader_Upsample]), nullptr) << gpu.log_text();
        vesk_sampler_info_t info;
        sampler = vesk_CreateSampler(gpu.device, vesk_CreateSamplerInfo(&info));
        PostProcessingPasses passes = {};
        PreparePostProcessingPasses(&passes, &pipelines, vesk_AcquireSamplerIndex(gpu.device, sampler), nullptr, false);
        data = passes.bloom;
    }
    void TearDown() override {
        for (vesk_buffer_t* buffer : buffers) vesk_FreeBufferNow(buffer);
        FreeSource();
        vesk_FreeSampler(sampler);
        ReleasePipelines(&pipelines);
        vesk_DestroyContext(context);
        Release(gpu, &unused);
        CloseResourcePackage();
        BloomComputeOnGpu::TearDown();
    }

    void FreeSource() {
        if (vesk_image_t* image = vesk_GetImage(source)) vesk_ReleaseAllImageIndexes(gpu.device, image);
        if (vesk_IsValidHandle(source)) vesk_FreeImage(source);
        source = {};
    }

    // A width x height half-float source whose texel (x, y) is colour(x, y) (in place of an earlier one).
    template <typename Colour>
    void MakeSource(uint32_t w, uint32_t h, Colour colour) {
        FreeSource();
        width = w, height = h;
        std::vector<uint16_t> halves(w * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const std::array<float, 4> c = colour(x, y);
                for (int k = 0; k < 4; ++k) halves[(y * w + x) * 4 + k] = vyr__float_to_half(c[k]);
            }
        }
        vesk_image_info_t info = vesk_CreateImageInfo(w, h);
        info.format = vesk_format_r16g16b16a16_sfloat;
        info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst;
        source = vesk_CreateImageWithPixels(gpu.device, halves.data(), halves.size() * 2, &info);
        ASSERT_NE(vesk_GetImage(source), nullptr);
    }

    // A host-readable buffer for one level read back, imported under `name`.
    vesk_resource_node_t* ReadBackBuffer(const std::string& name, uint32_t level) {
        const uint64_t bytes = (uint64_t)std::max(1u, width >> level) * std::max(1u, height >> level) * 8;
        vesk_buffer_info_t info;
        vesk_CreateBufferInfo(&info, vesk_buffer_type_storage, vesk_memory_type_gpu_to_cpu);
        vesk_buffer_t* buffer = vesk_CreateBuffer(gpu.device, bytes, &info);
        EXPECT_NE(buffer, nullptr);
        buffers.push_back(buffer);
        names.push_back(name);
        return vesk_ImportBufferResource(names.back().c_str(), buffer, nullptr);
    }

    // What one read-back copies: a level of an image into a buffer.
    struct Copy {
        const char* image;
        uint32_t level;
        std::string buffer;
    };
    static void CopyLevels(vesk_command_list_t* list, void* user) {
        for (const Copy& copy : *(std::vector<Copy>*)user) {
            vesk_cmd_CopyImageToBuffer(list, vesk_GetPassInputResource(list, copy.image), vesk_GetPassOutputResource(list, copy.buffer.c_str()),
                                       copy.level);
        }
    }

    // Runs the source through the bloom passes with a chain of `mips` levels and reads back every
    // written level of both chains and the composite; by image name, the texels of each level.
    std::map<std::string, std::vector<std::vector<float>>> Run(uint32_t mips) {
        copies.clear();
        for (uint32_t level = 1; level < mips; ++level) copies.push_back({"Downsampler", level, "Down " + std::to_string(level)});
        for (uint32_t level = 1; level < mips; ++level) copies.push_back({"Upsampler", level, "Up " + std::to_string(level)});
        copies.push_back({"Composite Target", 0, "Composite"});
        const size_t first_buffer = buffers.size();
        vesk_BeginCommandGraph(context, "Bloom", nullptr);
        vesk_resource_node_t* hdr = vesk_ImportImageResource("Preview Tab Target", vesk_GetImage(source), nullptr);
        BloomImages images = {mips, width, height, nullptr, nullptr, true};
        BloomNodes nodes = {};
        AddBloomPasses(hdr, images, &data, &nodes);
        EXPECT_STREQ(nodes.pass_names[0], "Downsampler Pass");
        std::vector<vesk_resource_node_t*> outputs;
        for (const Copy& copy : copies) outputs.push_back(ReadBackBuffer(copy.buffer, copy.level));
        vesk_BeginTransferPass("Read Back");
        for (vesk_resource_node_t* image : {nodes.down, nodes.up, nodes.composite}) vesk_ConnectInput(image);
        for (vesk_resource_node_t* output : outputs) vesk_ConnectOutput(output);
        vesk_DoNotCull();
        vesk_SetPassTask(CopyLevels, &copies);
        vesk_EndPass();
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        std::map<std::string, std::vector<std::vector<float>>> levels;
        for (size_t i = 0; i < copies.size(); ++i) {
            const Copy& copy = copies[i];
            std::vector<std::vector<float>>& list = levels[copy.image];
            if (list.size() <= copy.level) list.resize(copy.level + 1);
            const uint32_t texels = std::max(1u, width >> copy.level) * std::max(1u, height >> copy.level);
            const uint16_t* halves = (const uint16_t*)vesk_BufferData(buffers[first_buffer + i]);
            for (uint32_t t = 0; t < texels * 4; ++t) list[copy.level].push_back(vyr__half_to_float(halves[t]));
        }
        return levels;
    }

    test_kit::test_device gpu;
    vesk_context_t* context = nullptr;
    PreviewPipelines pipelines = {};
    BloomComputes unused = {};
    vesk_sampler_handle sampler = {};
    BloomPassData data = {};
    vesk_image_handle source = {};
    uint32_t width = 0, height = 0;
    std::vector<vesk_buffer_t*> buffers;
    std::list<std::string> names;
    std::vector<Copy> copies;
};

// A flat (2, 0.5, 0) source of 101 x 67 (odd, not whole groups): with the default threshold 1 and
// knee 0.5 the bright part is L = (1, 0.25, 0) on every written level of the downsample chain; the
// upsample chain's level j is (mips - j) L down to level 2, and its level 1 adds the downsample
// chain's own, mips L (with two levels it is the copied L, which the composite counts twice); level
// 0 of neither chain is written; the composite is the source plus alpha 0.4 times mips L.
TEST_F(BloomPassesOnGpu, AFlatImageFillsEveryLevelAndSumsTheChain) {
    MakeSource(101, 67, [](uint32_t, uint32_t) { return std::array<float, 4>{2.0f, 0.5f, 0.0f, 1.0f}; });
    const float bright[3] = {1.0f, 0.25f, 0.0f};
    const float source_colour[3] = {2.0f, 0.5f, 0.0f};
    for (uint32_t mips : {2u, 7u}) {
        SCOPED_TRACE(testing::Message() << mips << " levels");
        auto levels = Run(mips);
        ASSERT_EQ(levels["Downsampler"].size(), mips);
        ASSERT_EQ(levels["Upsampler"].size(), mips);
        EXPECT_TRUE(levels["Downsampler"][0].empty()) << "level 0 of the downsample chain is never written";
        EXPECT_TRUE(levels["Upsampler"][0].empty()) << "level 0 of the upsample chain is never written";
        auto expect_level = [&](const std::vector<float>& texels, float scale, const float* add, const char* what) {
            size_t wrong = 0;
            for (size_t t = 0; t < texels.size() / 4; ++t) {
                for (int c = 0; c < 3; ++c) wrong += std::fabs(texels[t * 4 + c] - (add[c] + scale * bright[c])) > 0.02f * (1.0f + scale) ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0u) << what << " of " << texels.size() / 4 << " texels";
        };
        const float none[3] = {0.0f, 0.0f, 0.0f};
        for (uint32_t level = 1; level < mips; ++level) expect_level(levels["Downsampler"][level], 1.0f, none, "down level");
        for (uint32_t level = 2; level < mips; ++level) expect_level(levels["Upsampler"][level], (float)(mips - level), none, "up level");
        expect_level(levels["Upsampler"][1], mips == 2 ? 1.0f : (float)mips, none, "up level 1");
        expect_level(levels["Composite Target"][0], 0.4f * (float)mips, source_colour, "composite");
    }
}

// A 2 x 2 dot of (8, 8, 8) in the middle of a black 64 x 64 source: the composite keeps the dot,
// glows around it, the same on both sides, weaker further out, nothing in the corners.
TEST_F(BloomPassesOnGpu, ABrightDotSpreadsASymmetricFadingGlow) {
    MakeSource(64, 64, [](uint32_t x, uint32_t y) {
        const bool dot = (x == 31 || x == 32) && (y == 31 || y == 32);
        return dot ? std::array<float, 4>{8.0f, 8.0f, 8.0f, 1.0f} : std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};
    });
    auto levels = Run(kDefaultBloomMipLevels);
    const std::vector<float>& composite = levels["Composite Target"][0];
    ASSERT_EQ(composite.size(), 64u * 64 * 4);
    auto red = [&](uint32_t x, uint32_t y) { return composite[(y * 64 + x) * 4]; };
    EXPECT_GE(red(31, 31), 8.0f);
    EXPECT_GT(red(31, 36), 0.01f) << "glow beside the dot";
    EXPECT_GT(red(31, 36), red(31, 44)) << "weaker further out";
    EXPECT_NEAR(red(27, 31), red(36, 31), 0.1f * red(27, 31) + 1e-3f) << "left and right alike";
    EXPECT_NEAR(red(31, 27), red(31, 36), 0.1f * red(31, 27) + 1e-3f) << "above and below alike";
    EXPECT_LT(red(0, 0), 0.02f);
    EXPECT_EQ(composite[(0 * 64 + 0) * 4 + 3], 0.0f) << "the source's alpha is kept";
}

// A level of a chain read back (width x height texels of 4 floats) at `position` (its texel units,
// centres at .5), bilinearly and clamped at its edges as the chain's shaders read it.
std::array<float, 3> BilinearAt(const std::vector<float>& texels, uint32_t width, uint32_t height, float x, float y) {
    auto axis = [](float position, uint32_t size, uint32_t* a, uint32_t* b) {
        const float p = std::clamp(position - 0.5f, 0.0f, (float)(size - 1));
        *a = (uint32_t)std::floor(p);
        *b = std::min(*a + 1, size - 1);
        return p - (float)*a;
    };
    uint32_t x0, x1, y0, y1;
    const float fx = axis(x, width, &x0, &x1), fy = axis(y, height, &y0, &y1);
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c) {
        auto at = [&](uint32_t tx, uint32_t ty) { return texels[((size_t)ty * width + tx) * 4 + c]; };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx, bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
        out[c] = top + (bottom - top) * fy;
    }
    return out;
}

// Each upsampled level from the levels the GPU wrote above and beside it: every texel is the sum of
// the 3 x 3 bilinear taps one texel of its level apart, weighted 1 2 1 by 1 2 1 over 16, plus the
// downsample chain's level above read bilinearly at its place (and at level 1 the chain's own
// texel), within the half floats' rounding. Random sources, their seeds named on failure.
TEST_F(BloomPassesOnGpu, EveryUpsampledTexelIsTheTentOfTheLevelAboveAndTheChainBeside) {
    struct Case {
        uint32_t width, height, mips, seed;
    };
    for (const Case& c : {Case{101, 67, 7, 1}, Case{64, 48, 4, 2}, Case{37, 90, 5, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.mips << " levels, seed " << c.seed);
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> value(0.0f, 4.0f);
        MakeSource(c.width, c.height, [&](uint32_t, uint32_t) { return std::array<float, 4>{value(random), value(random), value(random), 1.0f}; });
        if (HasFatalFailure()) return;
        auto levels = Run(c.mips);
        const auto& up = levels["Upsampler"];
        const auto& down = levels["Downsampler"];
        ASSERT_EQ(up.size(), c.mips);
        for (uint32_t level = c.mips - 1; level-- > 1;) {
            const uint32_t w = std::max(1u, c.width >> level), h = std::max(1u, c.height >> level);
            const uint32_t aw = std::max(1u, c.width >> (level + 1)), ah = std::max(1u, c.height >> (level + 1));
            ASSERT_EQ(up[level].size(), (size_t)w * h * 4);
            size_t wrong = 0;
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    const float cx = ((float)x + 0.5f) / (float)w * (float)aw, cy = ((float)y + 0.5f) / (float)h * (float)ah;
                    const float dx = (float)aw / (float)w, dy = (float)ah / (float)h;
                    float want[3] = {};
                    for (int j = -1; j <= 1; ++j) {
                        for (int i = -1; i <= 1; ++i) {
                            const float weight = (i == 0 ? 2.0f : 1.0f) * (j == 0 ? 2.0f : 1.0f) / 16.0f;
                            const auto tap = BilinearAt(up[level + 1], aw, ah, cx + (float)i * dx, cy + (float)j * dy);
                            for (int k = 0; k < 3; ++k) want[k] += weight * tap[k];
                        }
                    }
                    const auto beside = BilinearAt(down[level + 1], aw, ah, cx, cy);
                    for (int k = 0; k < 3; ++k) {
                        want[k] += beside[k];
                        if (level == 1) want[k] += down[1][((size_t)y * w + x) * 4 + k];
                        const float got = up[level][((size_t)y * w + x) * 4 + k];
                        wrong += std::fabs(got - want[k]) > 2e-3f * (1.0f + std::fabs(want[k])) ? 1 : 0;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << "level " << level << " of " << w << " x " << h;
        }
    }
}

} // namespace

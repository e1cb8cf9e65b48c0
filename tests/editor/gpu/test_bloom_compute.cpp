// The preview's bloom chain on lavapipe with the validation layer on: both compute shaders of the
// resource package build their compute objects; without the package neither is made, each with a line;
// the first downsampled level keeps the bright part of a flat image as the threshold and knee say.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/render_shaders.h"
#include "support/editor/library_memory.h"
#include "support/vesk/image_readback.h"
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

} // namespace

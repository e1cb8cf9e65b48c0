// Shape image stores uploaded on lavapipe with the validation layer on: images of awkward sizes and
// formats (5 x 5 one-channel, 1 x 1, 4,097 wide, BC7 levels, a 2 x 2 sheet of frames) staged in one
// buffer and uploaded in one command buffer, every copy aligned as Vulkan requires (a misaligned
// copy is a validation message, which fails the test), read back equal; the same with the BC7
// shape taken from its decoded pixels when the GPU is treated as unable to sample it; and only the
// pending images of a store go up.
#include <gtest/gtest.h>

#include <vector>

#include "render/block_shapes.h"
#include "render/render_resources.h"
#include "shape_files/shape_files.h"
#include "shapes/shape_store.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"
#include "support/vesk/image_readback.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kSampler = 7;

// RGBA texels whose every byte names its place.
std::vector<uint8_t> Numbered(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> rgba((uint64_t)width * height * 4);
    for (uint64_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint8_t)(i * 7 + seed * 31 + i / 4093);
    return rgba;
}

// Texels x of a sheet's rectangle in the channels a format keeps, rows tight.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& rgba, uint32_t sheet_width, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                            uint32_t format) {
    const uint32_t channels = ShapeFormatChannels(format);
    std::vector<uint8_t> out((uint64_t)width * height * channels);
    for (uint32_t j = 0; j < height; ++j)
        PackShapeTexels(format, &rgba[((uint64_t)(y + j) * sheet_width + x) * 4], width, &out[(uint64_t)j * width * channels]);
    return out;
}

class ShapeUploads : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        ASSERT_NE(gpu.device, nullptr);
    }
    void TearDown() override {
        ForceBlockShapeCpuFallback(false);
        FreeShapeImages(&store);
        vesk_WaitForIdleDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        gpu.destroy();
        LibraryMemoryTest::TearDown();
    }
    ShapeImage* Add(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t frames, uint32_t frame_width, uint32_t frame_height,
                    uint32_t format) {
        vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, width, height);
        return AddShapeImage(&store, &bitmap, false, frames, frame_width, frame_height, format);
    }
    // A BC7 shape of 16 x 16 with its decoded pixels and its block levels.
    ShapeImage* AddBc7() {
        bc7_file = ktx2_test::ShapeFile(vyr_image_format_rgba_bc7, 16, 16, 1, false);
        vesk_bitmap_t decoded = {};
        EXPECT_TRUE(DecodeShapePixels(bc7_file.data(), (int64_t)bc7_file.size(), vyr_image_format_rgba_bc7, 0, 0, &decoded));
        bc7_pixels.assign(decoded.data, decoded.data + decoded.size);
        ShapeImage* image = AddShapeImage(&store, &decoded, true, 1, 0, 0, vyr_image_format_rgba_bc7);
        vyr_stream_s file = {};
        vyr__copy_data_to_stream(&file, bc7_file.data(), bc7_file.size());
        EXPECT_TRUE(AttachShapeBlockLevels(image, &file));
        file.Free();
        return image;
    }
    // Level 0 of every layer of an uploaded image.
    std::vector<uint8_t> LevelZero(const ShapeImage* image) {
        vesk_image_t* gpu_image = vesk_GetImage(image->gpu_image);
        if (!gpu_image) return {};
        std::vector<uint8_t> all = test_kit::read_back_levels(gpu.device, gpu_image);
        const uint64_t bytes = test_kit::level_layer_bytes(*vesk_ImageInfo(gpu_image), 0) * image->frame_count;
        return all.size() >= bytes ? std::vector<uint8_t>(all.begin(), all.begin() + bytes) : std::vector<uint8_t>();
    }
    void ExpectReady(const ShapeImage* image) {
        vesk_image_t* gpu_image = vesk_GetImage(image->gpu_image);
        ASSERT_NE(gpu_image, nullptr);
        EXPECT_EQ(image->bitmap.data, nullptr);
        EXPECT_EQ(image->block_levels, nullptr);
        for (uint32_t frame = 0; frame < image->frame_count; ++frame) {
            EXPECT_EQ(image->regions[frame].image_bindless_index, vesk_ImageDescriptorIndex(gpu_image, kSampledArrayBinding));
            EXPECT_EQ(image->regions[frame].sampler_bindless_index, kSampler);
        }
    }

    test_kit::test_device gpu;
    ShapeImageStore store = {};
    std::vector<uint8_t> bc7_file, bc7_pixels;
};

TEST_F(ShapeUploads, AwkwardSizesGoUpTogetherAlignedAndReadBackEqual) {
    std::vector<uint8_t> grey = Numbered(5, 5, 1), one = Numbered(1, 1, 2), wide = Numbered(4097, 2, 3), sheet = Numbered(64, 64, 4);
    ShapeImage* small = Add(grey, 5, 5, 1, 0, 0, vyr_image_format_luminance_png); // 25 bytes: the next image starts misaligned unless padded
    ShapeImage* bc7 = AddBc7();
    ShapeImage* pixel = Add(one, 1, 1, 1, 0, 0, vyr_image_format_rgba_png);
    ShapeImage* strip = Add(wide, 4097, 2, 1, 0, 0, vyr_image_format_alpha_png);
    ShapeImage* frames = Add(sheet, 64, 64, 4, 32, 32, vyr_image_format_rgba_png);
    ASSERT_TRUE(small && bc7 && pixel && strip && frames);
    ASSERT_EQ(store.pending, 5u);

    EXPECT_EQ(UploadPendingShapeImages(gpu.device, &store, kSampler), 5u) << gpu.log_text();
    EXPECT_EQ(store.pending, 0u);
    for (const ShapeImage* image : {small, bc7, pixel, strip, frames}) ExpectReady(image);

    // The BC7 shape went up as its stored levels: the block format with the file's 5 levels.
    const vesk_image_info_t* bc7_info = vesk_ImageInfo(vesk_GetImage(bc7->gpu_image));
    EXPECT_EQ(bc7_info->format, ShapeFormatBlockGpuFormat(vyr_image_format_rgba_bc7));
    EXPECT_EQ(bc7_info->mip_levels, 5u);
    // Plain images carry a made mip chain and read back equal at level 0, in their format's channels.
    EXPECT_EQ(vesk_ImageInfo(vesk_GetImage(strip->gpu_image))->mip_levels, 13u);
    EXPECT_EQ(LevelZero(small), Packed(grey, 5, 0, 0, 5, 5, vyr_image_format_luminance_png));
    EXPECT_EQ(LevelZero(pixel), one);
    EXPECT_EQ(LevelZero(strip), Packed(wide, 4097, 0, 0, 4097, 2, vyr_image_format_alpha_png));
    std::vector<uint8_t> layers;
    for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<uint8_t> cell = Packed(sheet, 64, 32 * (k % 2), 32 * (k / 2), 32, 32, vyr_image_format_rgba_png);
        layers.insert(layers.end(), cell.begin(), cell.end());
    }
    EXPECT_EQ(LevelZero(frames), layers);
}

// Without block sampling the BC7 shape goes up from its decoded pixels (RGBA with a mip chain),
// behind a one-channel 5 x 5 image, and reads back as the decoded pixels.
TEST_F(ShapeUploads, BlockShapeFallsBackToItsDecodedPixels) {
    ForceBlockShapeCpuFallback(true);
    std::vector<uint8_t> grey = Numbered(5, 5, 1);
    Add(grey, 5, 5, 1, 0, 0, vyr_image_format_luminance_png);
    ShapeImage* bc7 = AddBc7();
    EXPECT_EQ(UploadPendingShapeImages(gpu.device, &store, kSampler), 2u) << gpu.log_text();
    ExpectReady(bc7);
    const vesk_image_info_t* info = vesk_ImageInfo(vesk_GetImage(bc7->gpu_image));
    EXPECT_EQ(info->format, ShapeFormatGpuFormat(vyr_image_format_rgba_bc7));
    EXPECT_EQ(info->mip_levels, 5u);
    EXPECT_EQ(LevelZero(bc7), bc7_pixels);
}

// An upload with nothing pending does nothing; of five images, three uploaded, only the two new
// ones go up next.
TEST_F(ShapeUploads, OnlyPendingImagesGoUp) {
    EXPECT_EQ(UploadPendingShapeImages(gpu.device, &store, kSampler), 0u);
    std::vector<uint8_t> rgba = Numbered(4, 4, 5);
    for (int i = 0; i < 3; ++i) Add(rgba, 4, 4, 1, 0, 0, vyr_image_format_rgba_png);
    EXPECT_EQ(UploadPendingShapeImages(gpu.device, &store, kSampler), 3u);
    std::vector<vesk_image_handle> before;
    for (ShapeImage* image : store.images) before.push_back(image->gpu_image);
    Add(rgba, 4, 4, 1, 0, 0, vyr_image_format_rgba_png);
    AddDefaultShapeImage(&store);
    EXPECT_EQ(UploadPendingShapeImages(gpu.device, &store, kSampler), 2u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(store.images[i]->gpu_image.value, before[i].value);
    EXPECT_EQ(LevelZero(store.images[4]), std::vector<uint8_t>(vyr_default_shape, vyr_default_shape + kDefaultShapeBytes));
    EXPECT_EQ(store.pending, 0u);
}

} // namespace

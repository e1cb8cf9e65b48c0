// Atlas images on lavapipe with the validation layer on: a packed collection uploaded into a
// 2D-array image reads back layer for layer as the host packed it, ready for sampling; an image
// larger than a layer gives no atlas.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include <vulkan/vulkan.h>

#include "resources/images.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct headless_context {
    vesk_context_t* context = nullptr;
    explicit headless_context(vesk_device_t* device) {
        vesk_create_context_info_t info = {};
        info.context_memory_size = 2u << 20;
        context = vesk_CreateHeadlessContext(device, &info);
    }
    ~headless_context() {
        if (context) vesk_DestroyContext(context);
    }
};

// A device, a headless context on it and an empty RGBA8 collection, freed at the end of the test.
struct atlas_test {
    test_kit::test_device gpu;
    headless_context host{gpu.device};
    vesk_image_collection_t collection;
    explicit atlas_test(uint32_t capacity) {
        vesk_CreateImageAtlasCollection(&collection, vesk_format_r8g8b8a8_unorm, capacity);
        EXPECT_NE(host.context, nullptr);
    }
    ~atlas_test() { vesk_FreeImageCollection(&collection); }
};

void AddSquare(vesk_image_collection_t* collection, uint8_t id, uint32_t side) {
    Bytes pixels(side * side * 4);
    for (uint32_t i = 0; i < side * side; i++) {
        pixels[i * 4] = id, pixels[i * 4 + 1] = (uint8_t)i, pixels[i * 4 + 2] = (uint8_t)(i >> 8), pixels[i * 4 + 3] = 255;
    }
    ASSERT_NE(vesk_AddImageAtlasPixels(collection, pixels.data(), pixels.size(), side, side, vesk_format_r8g8b8a8_unorm), nullptr);
}

// Layer 0 back from the GPU equals the host's layer 0, and the image is ready for sampling.
void ExpectLayerZeroArrived(vesk_device_t* device, vesk_image_t* image, const vesk_image_collection_t& collection) {
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    Bytes back(vesk_ImageReadBackSize(image), 0xCD);
    ASSERT_EQ(back.size(), collection.bitmap_array.layers[0].size);
    ASSERT_EQ(vesk_CopyImageToBitmap(device, image, back.data()), 1);
    EXPECT_EQ(memcmp(back.data(), collection.bitmap_array.data, back.size()), 0);
}

TEST(ImageAtlas, LayersArriveAsPacked) {
    atlas_test t(3);
    ASSERT_NE(t.host.context, nullptr);
    for (uint8_t id = 1; id <= 3; id++) AddSquare(&t.collection, id, 100);
    // Device local, sampled, transfer source (for the read-back) and destination.
    const vesk_image_handle handle = vesk_CreateImageAtlas(t.host.context, &t.collection, 128, 128, 0x189);
    vesk_image_t* image = vesk_GetImage(handle);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(t.collection.bitmap_array.layer_count, 3u);
    EXPECT_EQ(image->info.layer_count, 3u);
    EXPECT_EQ(image->info.width, 128u);
    EXPECT_EQ(image->info.mip_levels, 1u);
    EXPECT_NE(image->info.flags & vesk_image_flag_array_view, 0u);
    ExpectLayerZeroArrived(t.gpu.device, image, t.collection);
    vesk_FreeImageNow(handle);
}

TEST(ImageAtlas, DefaultFlagsMakeAMipChain) {
    atlas_test t(4);
    ASSERT_NE(t.host.context, nullptr);
    for (uint8_t id = 1; id <= 4; id++) AddSquare(&t.collection, id, 30);
    uint32_t width = 16, height = 16;
    ASSERT_TRUE(vesk_GetBestFit(&t.collection, &width, &height));
    const vesk_image_handle handle = vesk_CreateImageAtlas(t.host.context, &t.collection, width, height, 0);
    vesk_image_t* image = vesk_GetImage(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.layer_count, 1u);
    EXPECT_GT(image->info.mip_levels, 1u);
    ExpectLayerZeroArrived(t.gpu.device, image, t.collection);
    vesk_FreeImageNow(handle);
}

TEST(ImageAtlas, AnImageLargerThanALayerGivesNoAtlas) {
    atlas_test t(1);
    ASSERT_NE(t.host.context, nullptr);
    AddSquare(&t.collection, 1, 200);
    testing::internal::CaptureStdout();
    const vesk_image_handle handle = vesk_CreateImageAtlas(t.host.context, &t.collection, 128, 128, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(vesk_GetDeviceResourceCount(t.gpu.device, vesk_device_store_images), test_kit::kDeviceImages) << "the device's own images only";
}

} // namespace

// Shape image stores without a GPU: the regions and UV rows of added images and the store's
// swap-with-last removal.
#include <gtest/gtest.h>

#include <vector>

#include "render/shape_images.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"

using namespace vyr_editor;

namespace {

class ShapeImages : public test_kit::LibraryMemoryTest {
protected:
    void TearDown() override {
        FreeShapeImageMemory(&store);
        LibraryMemoryTest::TearDown();
    }
    ShapeImageStore store = {};
};

// A 4-frame animation from a 2 x 2 sheet of 32 x 32 frames: 4 regions of 32 x 32, one per layer,
// all with the half-texel inset of one frame.
TEST_F(ShapeImages, AnimatedImageHasOneRegionPerLayerWithTheFrameInset) {
    std::vector<uint8_t> rgba(64 * 64 * 4, 9);
    vesk_bitmap_t sheet = ktx2_test::WrapRgba(rgba, 64, 64);
    ShapeImage* image = AddShapeImage(&store, &sheet, false, 4, 32, 32, vyr_image_format_rgba_png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((uintptr_t)image % 16, 0u);
    EXPECT_EQ((uintptr_t)image->regions % 16, 0u);
    EXPECT_NE(image->bitmap.data, rgba.data()); // copied
    EXPECT_EQ(image->owns_pixels, 1);
    EXPECT_EQ(store.pending, 1u);
    for (uint32_t i = 0; i < 4; ++i) {
        const vesk_atlas_region_t& region = image->regions[i];
        EXPECT_EQ(region.layer_index, i);
        EXPECT_EQ(region.frames, 4u);
        EXPECT_EQ(region.width, 32u);
        EXPECT_FLOAT_EQ(region.uv[0], 1.0f / 64.0f);
        EXPECT_FLOAT_EQ(region.uv[1], 1.0f / 64.0f);
        EXPECT_FLOAT_EQ(region.uv[2], 63.0f / 64.0f);
        EXPECT_FLOAT_EQ(region.uv[3], 63.0f / 64.0f);
        EXPECT_EQ(region.uv_packed, vesk_Pack16bit4SNorm(1.0f / 64.0f, 1.0f / 64.0f, 63.0f / 64.0f, 63.0f / 64.0f));
    }
}

TEST_F(ShapeImages, UvRowCarriesBindlessIndexAndLayer) {
    std::vector<uint8_t> still(8 * 8 * 4, 255);
    vesk_bitmap_t still_bitmap = ktx2_test::WrapRgba(still, 8, 8);
    ShapeImage* image = AddShapeImage(&store, &still_bitmap, false, 1, 0, 0, vyr_image_format_rgba_raw);
    ASSERT_NE(image, nullptr);
    image->regions[0].image_bindless_index = 5;
    vyr_gpu_image_data_s row = {};
    EditorShapeUV(image->regions, &row, 0);
    EXPECT_EQ(row.texture_index, 0x00050000u);
    EXPECT_FLOAT_EQ(row.uv[0], 0.5f / 8.0f);
    EXPECT_EQ(row.packed_uv, image->regions[0].uv_packed);
    // Frame 3 of a 4-frame image bound at index 5.
    std::vector<uint8_t> rgba(16 * 16 * 4, 1);
    vesk_bitmap_t sheet = ktx2_test::WrapRgba(rgba, 16, 16);
    ShapeImage* animated = AddShapeImage(&store, &sheet, false, 4, 8, 8, vyr_image_format_rgba_png);
    for (uint32_t i = 0; i < 4; ++i) animated->regions[i].image_bindless_index = 5;
    EditorShapeUV(animated->regions, &row, 3);
    EXPECT_EQ(row.texture_index, 0x00050003u);
    // An index past 16 bits would name another image: it reads as 0 instead.
    animated->regions[3].image_bindless_index = 0x10005;
    EditorShapeUV(animated->regions, &row, 3);
    EXPECT_EQ(row.texture_index, 3u);
}

TEST_F(ShapeImages, FreeingTheFirstOfThreeMovesTheLastIntoItsSlot) {
    std::vector<uint8_t> rgba(8 * 8 * 4, 255);
    vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, 8, 8);
    ShapeImage* first = AddShapeImage(&store, &bitmap, false, 1, 0, 0, vyr_image_format_rgba_raw);
    ShapeImage* second = AddShapeImage(&store, &bitmap, false, 1, 0, 0, vyr_image_format_rgba_raw);
    ShapeImage* third = AddShapeImage(&store, &bitmap, false, 1, 0, 0, vyr_image_format_rgba_raw);
    ASSERT_TRUE(first && second && third);
    FreeShapeImage(first);
    ASSERT_EQ(store.images.size, 2u);
    EXPECT_EQ(store.images[0], third);
    EXPECT_EQ(third->index, 0u);
    EXPECT_EQ(store.images[1], second);
    EXPECT_EQ(store.pending, 3u); // a single free leaves pending alone; FreeShapeImages clears it
    FreeShapeImages(&store);
    EXPECT_EQ(store.images.size, 0u);
    EXPECT_EQ(store.images.data, nullptr);
    EXPECT_EQ(store.pending, 0u);
}

} // namespace

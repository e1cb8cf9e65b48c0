// GPU shapes lists: one 48-byte row per animation frame of every shape image, each image told its
// first row, the host's UV callback per frame, rebuilding from an empty list, and the list's own
// operations.

#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace {

using GpuShapes = test_kit::ContextTest;

// The row's fields are copied while the callback runs, so a later write to the row cannot hide
// what the callback was shown.
struct UvCall {
    void* image;
    uint64_t key;
    float frame_count;
    int frame;
};
// Shared by the callback, which has no argument for passing test state, and the test, which must
// clear it before each build it counts.
std::vector<UvCall> calls;

void RecordUv(void* image, vyr_gpu_image_data_s* row, int frame) {
    calls.push_back({image, row->image_key, row->frame_count, frame});
    // Steps of 0.25 are exact in a float, so the tests can compare with ==: frame 2 gives uv[0] =
    // 0.5 and uv[2] = 0.75.
    row->uv[0] = 0.25f * (float)frame;
    row->uv[2] = 0.25f * (float)(frame + 1);
}

vyr_image_data_s Image(void* host, uint64_t key, float frames) {
    vyr_image_data_s image;
    memset((void*)&image, 0, sizeof(image));
    image.image = host;
    image.image_hash = key;
    image.frame_count = frames;
    // A start value that neither image should end with, so finding 0 and 1 later proves that the
    // build wrote the index.
    image.image_index = 999;
    return image;
}

TEST_F(GpuShapes, AStillAndAFourFrameImageGiveFiveRowsAndTheSameRowsWhenRebuilt) {
    int hosts[2];
    vyr_vector_t<vyr_image_data_s> images = {};
    images.push_back(Image(&hosts[0], 0x1111, 1.0f));
    images.push_back(Image(&hosts[1], 0x2222, 4.0f));
    vyr_gpu_shapes_s* list = vyr_CreateGPUShapesList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tag, 0x571F8u);
    EXPECT_EQ(vyr_GetGPUShapesCount(list), 0u);

    std::vector<uint8_t> first_build;
    // The second pass builds into the filled list without clearing it first. Still finding five
    // rows shows that a build replaces the old rows instead of appending to them.
    for (int pass = 0; pass < 2; pass++) {
        calls.clear();
        vyr__build_gpu_shape_data(&images, list, RecordUv);
        ASSERT_EQ(vyr_GetGPUShapesCount(list), 5u);
        EXPECT_EQ(vyr_GetGPUShapesSizeInBytes(list), 240u);
        EXPECT_EQ(images[0].image_index, 0u);
        // The still takes row 0 alone, so the four frames of the second image fill rows 1 to 4.
        EXPECT_EQ(images[1].image_index, 1u);
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].image, &hosts[0]);
        EXPECT_EQ(calls[0].key, 0x1111u); // the row is prepared before the callback
        EXPECT_EQ(calls[0].frame_count, 1.0f);
        for (int f = 0; f < 4; f++) {
            EXPECT_EQ(calls[1 + f].image, &hosts[1]);
            EXPECT_EQ(calls[1 + f].frame, f);
            EXPECT_EQ(calls[1 + f].frame_count, 4.0f);
        }
        // Row 3 is the second image's first row, 1, plus frame 2, which is why uv[0] is 0.5 below.
        const vyr_gpu_image_data_s* row = vyr_GetGPUShape(list, 3);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->image_key, 0x2222u);
        EXPECT_EQ(row->uv[0], 0.5f);
        // The comparison covers all 5 * 48 = 240 bytes, so a field left unset by the build could
        // show up as a difference between passes.
        const uint8_t* bytes = (const uint8_t*)list->rows.data;
        if (pass == 0) first_build.assign(bytes, bytes + 240);
        else EXPECT_EQ(memcmp(first_build.data(), bytes, 240), 0);
    }
    EXPECT_EQ(vyr_GetGPUShape(list, 5), nullptr); // past the count

    // Without a callback the texture coordinates stay 0.
    vyr__build_gpu_shape_data(&images, list, nullptr);
    ASSERT_EQ(vyr_GetGPUShapesCount(list), 5u);
    // The earlier passes left 0.5 and 0.75 here, so 0 also proves that old row contents do not
    // survive a rebuild.
    EXPECT_EQ(vyr_GetGPUShape(list, 3)->uv[0], 0.0f);
    EXPECT_EQ(vyr_GetGPUShape(list, 3)->uv[2], 0.0f);

    // Clearing keeps the memory; adding appends.
    const uint32_t capacity = list->rows.capacity;
    vyr_ClearGPUShapesList(list);
    EXPECT_EQ(vyr_GetGPUShapesCount(list), 0u);
    EXPECT_EQ(list->rows.capacity, capacity);
    vyr_gpu_image_data_s row;
    memset((void*)&row, 0, sizeof(row));
    row.image_key = 7;
    vyr_AddGPUShape(list, row);
    EXPECT_EQ(vyr_GetGPUShape(list, 0)->image_key, 7u);
    // A 48-byte row is a multiple of 16, so when the first row is aligned to 16 bytes the rows
    // after it are too.
    EXPECT_EQ((uintptr_t)vyr_GetGPUShape(list, 0) % 16, 0u);
    vyr_FreeGPUShapesList(list);
    images.free();
}

TEST_F(GpuShapes, AnEmptyListGrowsToEightRowsFirst) {
    vyr_gpu_shapes_s* list = vyr_CreateGPUShapesList();
    vyr_gpu_image_data_s row;
    memset((void*)&row, 0, sizeof(row));
    vyr_AddGPUShape(list, row);
    EXPECT_EQ(list->rows.capacity, 8u);
    for (int i = 0; i < 8; i++) vyr_AddGPUShape(list, row);
    // One row plus eight more makes nine, one past the capacity of 8, and the list grows by half
    // to 12.
    EXPECT_EQ(list->rows.capacity, 12u);
    vyr_FreeGPUShapesList(list);
}

} // namespace

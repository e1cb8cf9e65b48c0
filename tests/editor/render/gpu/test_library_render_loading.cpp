// A host's way to a library's particles on lavapipe with the validation layer on: the shipped sample
// library loaded from its folder with the set's callbacks (every shape an uploaded image with its
// index), finalised (colour ramps, shape rows and properties on the GPU, read back equal), refreshed
// after a shape is added on disk and after nothing changed, and sprite data recorded from it
// finalised twice into storage buffers of its own (read back equal).
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "render/graph_lookups.h"
#include "render/render_resources.h"
#include "support/editor/render_set.h"
#include "support/temporary_folder.h"

using namespace vyr_editor;

namespace {

const char* const kSamples = VYR_EDITOR_TEST_SOURCE_DIR "/../../editor/samples/Sample Effects";

class LibraryRenderLoading : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        MakeSet();
        library_path = folder.path + "/Sample Effects";
        std::filesystem::copy(kSamples, library_path, std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        vyr_FreeLibrary(library);
        RenderSetTest::TearDown();
    }
    void Load() {
        library = vesk_vyr_LoadLibrary(context, &resources, library_path.c_str());
        ASSERT_NE(library, nullptr);
    }
    // Every store entry is uploaded: an image, a bindless index, no CPU pixels left, nothing pending.
    void ExpectEveryShapeUploaded(uint32_t count) {
        ASSERT_EQ(resources.images.count, count);
        EXPECT_EQ(resources.images.pending, 0u);
        EXPECT_EQ(resources.images.failed, 0u);
        for (uint32_t i = 0; i < resources.images.count; ++i) {
            const vyr_render_image_s* entry = resources.images.images[i];
            EXPECT_NE(vesk_GetImage(entry->image), nullptr) << i;
            EXPECT_NE(entry->index, 0u) << i;
            EXPECT_EQ(entry->bitmap.data, nullptr) << i;
        }
    }
    // The set's shape-row buffer holds the library's rows, each naming its image's index.
    void ExpectRowsOnGpu() {
        vyr_gpu_shapes_s* shapes = vyr_GetLibraryGPUShapes(library);
        const uint32_t rows = vyr_GetGPUShapesCount(shapes);
        ASSERT_GT(rows, 0u);
        const uint64_t bytes = (uint64_t)rows * kShapeRowBytes;
        const std::vector<uint8_t> gpu_rows = ReadBuffer(resources.image_data, bytes);
        EXPECT_EQ(memcmp(gpu_rows.data(), vyr_GetGPUShapesArray(shapes), bytes), 0);
        for (uint32_t i = 0; i < rows; ++i) EXPECT_NE(vyr_GetGPUShapesArray(shapes)[i].texture_index >> 16, 0u) << i;
    }
    test_kit::temporary_folder folder;
    std::string library_path;
    vyr_library_s* library = nullptr;
};

TEST_F(LibraryRenderLoading, TheSampleLibraryLoadsAndFinalisesDrawable) {
    Load();
    ExpectEveryShapeUploaded(3);
    vesk_vyr_FinaliseLibrary(context, &resources, library);
    EXPECT_NE(vesk_GetImage(resources.color_ramps), nullptr);
    EXPECT_NE(resources.color_ramp_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_GE(resources.color_ramp_layers, 1u);
    ExpectRowsOnGpu();
    const uint64_t property_bytes = vyr_GetParticlePropertiesBufferSizeInBytes(library);
    ASSERT_GT(property_bytes, 0u);
    EXPECT_EQ(memcmp(ReadBuffer(resources.particle_properties, property_bytes).data(), vyr_GetParticlePropertiesBuffer(library),
                     property_bytes),
              0);
}

// A refresh with nothing new on disk changes nothing; one after a shape was added to the library's
// text and folder loads and uploads it, and the rows and lookups follow.
TEST_F(LibraryRenderLoading, ARefreshUploadsAShapeAddedOnDisk) {
    Load();
    vesk_vyr_FinaliseLibrary(context, &resources, library);
    vyr_graph_lookup_buffers_s lookups = {};
    vyr_refresh_result_s result;
    EXPECT_EQ(vesk_vyr_RefreshLibrary(context, &resources, library, &lookups, &result), 0u);
    EXPECT_EQ(lookups.dirty[0], 0u);
    EXPECT_EQ(resources.images.count, 3u);

    std::vector<uint8_t> halo(8 * 8 * 4);
    for (size_t i = 0; i < halo.size(); ++i) halo[i] = (uint8_t)(i * 13);
    ASSERT_NE(stbi_write_png((library_path + "/shapes/halo.png").c_str(), 8, 8, 4, halo.data(), 8 * 4), 0);
    std::string text;
    {
        std::ifstream in(library_path + "/effects.txt", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string after = "spark.png,0,1,32,32,1,12502016633583821901\n";
    const size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + after.size(), "halo.png,0,1,8,8,1,777\n");
    text.replace(text.find("library_version=1"), 17, "library_version=2");
    std::ofstream(library_path + "/effects.txt", std::ios::binary) << text;

    EXPECT_EQ(vesk_vyr_RefreshLibrary(context, &resources, library, &lookups, &result), 1u);
    EXPECT_TRUE(result.flags & VYR_REFRESH_SHAPES_CHANGED) << result.flags;
    EXPECT_EQ(result.shapes_added, 1u);
    EXPECT_EQ(result.shapes_removed, 0u);
    ExpectEveryShapeUploaded(4);
    ExpectRowsOnGpu();
    EXPECT_EQ(lookups.dirty[0], 1u);
    EXPECT_EQ(lookups.dirty[1], 1u);
}

// Sprite data recorded from the sample fire: its rows and emitter properties go into buffers of their
// own with their indexes; a second finalise makes new ones and lets the old indexes go once no
// frame can read them; an empty manager makes no buffers.
TEST_F(LibraryRenderLoading, SpriteDataFinalisesIntoItsOwnBuffers) {
    Load();
    vyr_stage_info_s info;
    vyr_stage_s* stage = vyr_CreateStage(*vyr_CreateStageInfo(&info, 0));
    ASSERT_NE(stage, nullptr);
    vyr_animation_manager_s* manager = vyr_CreateAnimationManager(64, 200000);
    ASSERT_NE(manager, nullptr);
    vyr_gpu_shapes_s* shapes = vyr_CreateGPUShapesList();
    ASSERT_NE(shapes, nullptr);

    // A file that is not there loads nothing and uploads nothing.
    const uint32_t images_before = resources.images.count;
    EXPECT_NE(vesk_vyr_LoadSpriteData(context, &resources, (folder.path + "/missing.vyrsd").c_str(), manager), 0u);
    EXPECT_EQ(resources.images.count, images_before);
    EXPECT_TRUE(vesk_vyr_FinaliseSpriteData(context, &resources, manager, shapes)) << gpu.log_text();
    EXPECT_EQ(resources.sprite_data, nullptr);
    EXPECT_EQ(resources.sprite_data_index, VESK_NO_BINDLESS_INDEX);

    const float camera[3] = {0.0f, 0.0f, -10.0f};
    vyr_effect_descriptor_s* fire = vyr_GetLibraryRootDescriptor(library, 0);
    vyr_AddSpriteData(manager, fire, stage, camera, nullptr);
    vyr_AddEffectShapes(manager, fire);
    const uint64_t sprite_bytes = vyr_GetSpriteDataSizeInBytes(manager);
    const uint64_t property_bytes = vyr_GetAnimationEmitterPropertySizeInBytes(manager);
    ASSERT_GT(sprite_bytes, 0u);
    ASSERT_GT(property_bytes, 0u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(vesk_vyr_FinaliseSpriteData(context, &resources, manager, shapes)) << gpu.log_text();
        ASSERT_NE(resources.sprite_data, nullptr);
        ASSERT_NE(resources.emitter_properties, nullptr);
        EXPECT_NE(resources.sprite_data_index, VESK_NO_BINDLESS_INDEX);
        EXPECT_NE(resources.emitter_properties_index, resources.sprite_data_index);
        EXPECT_EQ(memcmp(ReadBuffer(resources.sprite_data, sprite_bytes).data(), vyr_GetSpriteDataBufferPointer(manager), sprite_bytes), 0);
        EXPECT_EQ(memcmp(ReadBuffer(resources.emitter_properties, property_bytes).data(),
                         vyr_GetAnimationEmitterPropertiesBufferPointer(manager), property_bytes),
                  0);
        EXPECT_GT(vyr_GetGPUShapesCount(shapes), 0u);
    }
    vyr_FreeAnimationManager(manager);
    vyr_FreeStage(stage);
    vyr_FreeGPUShapesList(shapes);
}

} // namespace

// A shape converted while a recording is loaded for playback: the players' copies of the shape (the
// preview's playback manager and the export views' manager) take the new image's regions and
// format, so the GPU shape rows rebuilt for playback name the new image's texture and never the
// freed one's; copies of other shapes keep theirs.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>

#include "app/composition.h"
#include "editor.h"
#include "shapes/shape_context.h"
#include "shapes/shape_conversions.h"
#include "shapes/shape_store.h"
#include "support/vyr/test_support.h"

using namespace vyr_editor;

namespace {

vyr_image_data_s ShapeCopy(uint64_t key, vesk_atlas_region_t* regions, uint32_t frames, uint32_t format) {
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    shape.image = regions;
    shape.image_hash = key;
    shape.width = shape.height = 8.0f;
    shape.frame_count = (float)frames;
    shape.format = format;
    return shape;
}

// The texture words of the manager's GPU shape rows, rebuilt as playback builds them.
std::vector<uint32_t> TextureWords(vyr_animation_manager_s* manager) {
    vyr_gpu_shapes_s* list = vyr_CreateGPUShapesList();
    vyr_BuildAnimationManagerGPUShapeData(manager, list, EditorShapeUV);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < vyr_GetGPUShapesCount(list); ++i) words.push_back(vyr_GetGPUShapesArray(list)[i].texture_index >> 16);
    vyr_FreeGPUShapesList(list);
    return words;
}

class PlaybackShapeConversion : public test_kit::ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        // The context's registry of managers grows once and keeps that memory.
        vyr_FreeAnimationManager(vyr_CreateAnimationManager(4, 16));
        blocks_before = vyrGetAllocator()->blocks_in_use;
    }
};

TEST_F(PlaybackShapeConversion, BothPlayersCopiesFollowTheConvertedImage) {
    auto editor = std::make_unique<Editor>();
    vesk_atlas_region_t old_regions[2] = {}, new_regions[2] = {}, other[1] = {};
    old_regions[0].image_bindless_index = old_regions[1].image_bindless_index = 11;
    new_regions[0].image_bindless_index = new_regions[1].image_bindless_index = 22;
    other[0].image_bindless_index = 33;
    for (vyr_animation_manager_s** slot : {&editor->preview.render.playback_manager, &editor->sprite_export.manager}) {
        *slot = vyr_CreateAnimationManager(4, 16);
        ASSERT_NE(*slot, nullptr);
        (*slot)->shapes.SetIndex(100, ShapeCopy(100, old_regions, 2, 3));
        (*slot)->shapes.SetIndex(200, ShapeCopy(200, other, 1, 3));
        EXPECT_EQ(TextureWords(*slot), (std::vector<uint32_t>{11, 11, 33}));
    }

    ShapeContext shapes = ShapeContextOf(editor.get());
    RekeyShapeReferences(shapes, 100, 101, old_regions, new_regions, 7);

    for (vyr_animation_manager_s* manager : {editor->preview.render.playback_manager, editor->sprite_export.manager}) {
        const uint32_t converted = manager->shapes.GetIndex(100);
        ASSERT_NE(converted, VYR_NONE);
        EXPECT_EQ(manager->shapes.data.data[converted].image, (void*)new_regions);
        EXPECT_EQ(manager->shapes.data.data[converted].format, 7u);
        EXPECT_EQ(manager->shapes.data.data[manager->shapes.GetIndex(200)].format, 3u) << "another shape keeps its format";
        EXPECT_EQ(TextureWords(manager), (std::vector<uint32_t>{22, 22, 33}));
    }
    for (vyr_animation_manager_s** slot : {&editor->preview.render.playback_manager, &editor->sprite_export.manager}) {
        vyr_FreeAnimationManager(*slot);
        *slot = nullptr;
    }
}

} // namespace

// MSDF fonts on lavapipe with the validation layer on: a font generated from DejaVu Sans gets its
// atlas as a 2D-array image bound in binding 3, a font read from its cache file gets a 2D image in
// binding 1, and every glyph carries the atlas's and the sampler's bindless indexes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "resources/images.h"
#include "support/vesk/dejavu_font.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"

namespace {

constexpr uint32_t kSamplerIndex = 5;

void ExpectBound(const vesk_msdf_font_t& font, uint32_t binding) {
    vesk_image_t* image = vesk_GetImage(font.atlas_image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.width, font.collection.bitmap_array.layers[0].width);
    EXPECT_NE(font.bindless_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_EQ(image->bindless_indexes[binding], font.bindless_index);
    EXPECT_EQ(font.push_constants.image_binding, binding);
    EXPECT_EQ(font.push_constants.image_index, font.bindless_index);
    EXPECT_EQ(font.push_constants.sampler_index, kSamplerIndex);
    EXPECT_EQ(font.characters['A'].region.image_bindless_index, font.bindless_index);
    EXPECT_EQ(font.characters['A'].region.sampler_bindless_index, kSamplerIndex);
    EXPECT_EQ(font.characters[' '].region.image_bindless_index, 0u) << "no bitmap, no binding";
}

TEST(MsdfFontImages, CreatedAndLoadedFontsAreBound) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device, &info);
    ASSERT_NE(context, nullptr);

    vesk_msdf_font_t created;
    ASSERT_EQ(vesk_CreateMSDF(&created, context, test_kit::kDejaVuSansPath, kSamplerIndex, 24, 3), &created);
    ExpectBound(created, 3);
    EXPECT_EQ(vesk_GetImage(created.atlas_image)->info.flags & vesk_image_flag_array_view,
              (uint32_t)vesk_image_flag_array_view);
    EXPECT_EQ(created.context, context);

    test_kit::temporary_folder folder;
    const std::string path = folder.path + "/font.vfnt";
    ASSERT_TRUE(vesk_SaveMSDF(&created, path.c_str()));
    vesk_msdf_font_t loaded;
    ASSERT_EQ(vesk_LoadMSDF(&loaded, context, path.c_str(), kSamplerIndex), &loaded);
    unlink(path.c_str());
    EXPECT_EQ(loaded.loaded, 1u);
    ExpectBound(loaded, 1);
    EXPECT_EQ(vesk_GetImage(loaded.atlas_image)->info.layer_count, 1u);

    vesk_FreeImageNow(created.atlas_image);
    vesk_FreeImageNow(loaded.atlas_image);
    vesk_FreeFont(&created);
    vesk_FreeFont(&loaded);
    vesk_DestroyContext(context);
}

} // namespace

// A gradient edit reaches the GPU: after a stop is added to an emitter's colour over life (and after
// a second edit of the same gradient), the colour-ramp image on lavapipe, read back, holds the
// emitter's new ramp row as the library plotted it, and every other row as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "editor.h"
#include "support/editor/effect_builder.h"
#include "support/editor/render_set.h"
#include "support/vesk/image_readback.h"

using namespace vyr_editor;

namespace {

class GradientRampOnGpu : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        MakeSet();
        library = vyr_CreateLibrary();
        effect = test_kit::RichEffect(library, "Fire", 2);
        editor = std::make_unique<Editor>();
        editor->document.library = library;
        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library)) << gpu.log_text();
        editor->preview.render.library_render_resources = resources;
    }
    void TearDown() override {
        resources = editor->preview.render.library_render_resources; // the set, as the edits left it
        editor->preview.render.library_render_resources = {};
        editor->document.library = nullptr;
        editor.reset();
        vyr_FreeLibrary(library);
        RenderSetTest::TearDown();
    }
    std::vector<uint8_t> ReadRamps() {
        vesk_image_t* image = vesk_GetImage(editor->preview.render.library_render_resources.color_ramps);
        return image ? test_kit::read_back_levels(gpu.device, image) : std::vector<uint8_t>();
    }
    // The GPU's bytes and the library's bytes of every row agree.
    void ExpectImageEqualsBitmaps(const std::vector<uint8_t>& image) {
        constexpr size_t kLayer = VYR_COLOR_RAMP_BITMAP_BYTES;
        const uint32_t count = vyr_GetColorRampBitmapCount(library);
        ASSERT_GE(image.size(), kLayer * count);
        for (uint32_t b = 0; b < count; ++b) {
            const uint8_t* cpu = (const uint8_t*)vyr_GetColorRampBitmap(library, b)->pixels;
            for (uint32_t row = 0; row < VYR_COLOR_RAMP_SIZE; ++row) {
                const size_t offset = row * (size_t)VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL;
                ASSERT_EQ(memcmp(image.data() + kLayer * b + offset, cpu + offset, VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL), 0)
                    << "bitmap " << b << " row " << row;
            }
        }
    }
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    std::unique_ptr<Editor> editor;
};

TEST_F(GradientRampOnGpu, EditedRowIsUploadedAndReadsBackEqual) {
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    EditContext door = EditContextOf(editor.get());
    const std::vector<uint8_t> before = ReadRamps();
    ExpectImageEqualsBitmaps(before);

    // A red stop in the middle of the first emitter's gradient, as the gradient editor adds it.
    vyr__add_emitter_color_overtime(emitter, 0.5f, {1.0f, 0.0f, 0.0f});
    RefreshGradient(door, &editor->preview.render, emitter);
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    const uint32_t location = list->color_ramp_location;
    const std::vector<uint8_t> after = ReadRamps();
    ExpectImageEqualsBitmaps(after);
    EXPECT_NE(memcmp(after.data(), before.data(), before.size() < after.size() ? before.size() : after.size()), 0);

    // The middle texel of the emitter's row is now the red stop.
    const size_t row_offset = ((size_t)((location >> 16) & 0x7FFF) * VYR_COLOR_RAMP_SIZE + (location & 0xFFFF)) * VYR_COLOR_RAMP_SIZE * 8;
    const uint16_t* middle = (const uint16_t*)(after.data() + row_offset) + 128 * 4;
    EXPECT_NEAR(vyr__half_to_float(middle[0]), 1.0f, 1e-3f);
    EXPECT_NEAR(vyr__half_to_float(middle[1]), 0.0f, 1e-3f);
    EXPECT_NEAR(vyr__half_to_float(middle[2]), 0.0f, 1e-3f);

    // A second edit of the same gradient re-uploads the same row.
    vyr_graph_s* green = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_green);
    for (uint32_t k = 0; k < vyr__graph_node_count(green); ++k) vyr__graph_node(green, k)->value = 1.0f;
    RefreshGradient(door, &editor->preview.render, emitter);
    EXPECT_EQ(list->color_ramp_location, location);
    const std::vector<uint8_t> again = ReadRamps();
    ExpectImageEqualsBitmaps(again);
    const uint16_t* yellow = (const uint16_t*)(again.data() + row_offset) + 128 * 4;
    EXPECT_NEAR(vyr__half_to_float(yellow[1]), 1.0f, 1e-3f);
}

} // namespace

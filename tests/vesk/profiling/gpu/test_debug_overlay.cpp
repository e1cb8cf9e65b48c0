// The debug overlay drawn for real on lavapipe: a headless context made with the overlay queues
// text (the built-in font, a line feed, a character outside the font) and a solid rectangle; a
// render pass draws the queue into a 64 x 64 image, which is read back and compared with the
// reference beside this file. Exact facts are checked besides the reference: ink and paper pixels
// of a glyph where the font table puts them (bit 0 the leftmost pixel), the rectangle's exact
// colour, and an empty queue afterwards. The validation layer watches everything.
//
// The reference, tests/vesk/gpu/debug_overlay_reference.ppm (binary PPM, 64 x 64), is regenerated on
// purpose by running this test with VESK_UPDATE_REFERENCE_IMAGES=1 in the environment:
//   VESK_UPDATE_REFERENCE_IMAGES=1 ctest --test-dir build/release -R DebugOverlayOnGpu
// which writes the rendered image over it (and says so); review the picture before committing it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_list.h"
#include "context/context.h"
#include "profiling/debug_overlay.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"
#include "vulkan/vk_backend.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kSize = 64;
constexpr int kChannelTolerance = 3;
constexpr const char* kReferenceFile = VESK_TEST_SOURCE_DIR "/gpu/debug_overlay_reference.ppm";
constexpr float kBackground[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr uint32_t kPaper = 0x1A1A1Au;       // the clear, 0.1 of 255
constexpr uint32_t kRectColour = 0xFF3366CCu; // red 0xCC, green 0x66, blue 0x33

void overlay_task(vesk_command_list_t* list, void*) { vesk__flush_debug_overlay(list, kSize, kSize); }

// RGB of every pixel, row by row (the overlay's blend writes its own alpha, which is not compared).
std::vector<uint32_t> draw_overlay(test_device& gpu) {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 4u << 20;
    info.flags = vesk_context_info_flag_debug_overlay;
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device, &info);
    EXPECT_NE(context, nullptr) << gpu.log_text();
    if (!context) return {};
    EXPECT_TRUE(context->flags & vesk_context_flag_debug_overlay);
    std::vector<uint32_t> pixels;
    {
        raw_image target(gpu.device, kSize, kSize, raw_image::attachment);
        raw_image readback(gpu.device, kSize, kSize, raw_image::host_readable);
        EXPECT_TRUE(target.ok && readback.ok);
        EXPECT_EQ(vesk_DrawDebugText(context, 2, 2, 0xFFFFFFFFu, "AB\n%s", "x\x01"), 18.0f);
        vesk_DrawDebugText(context, 2, 20, 0xFF00FFFFu, "Hi!");
        vesk_DrawDebugRect(context, 40, 40, 20, 12, kRectColour);
        EXPECT_EQ(vesk_BeginCommandGraph(context, "Overlay", nullptr), 1);
        vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
        test_kit::declare_draw_and_copy(color, &readback.image, kBackground, overlay_task);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(graph), vesk_flush_done) << gpu.log_text();
        EXPECT_EQ(context->debug_overlay.vertex_count, 0u) << "the flush empties the queue";
        EXPECT_EQ(context->debug_overlay.index_count, 0u);
        for (uint32_t value : readback.pixels()) pixels.push_back(value & 0xFFFFFFu);
    }
    vesk_DestroyContext(context);
    return pixels;
}

TEST(DebugOverlayOnGpu, TextAndRectangleMatchTheReference) {
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation));
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_NE(gpu.device->debug_font.push.font_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_NE(gpu.device->debug_font.push.sampler_index, VESK_NO_BINDLESS_INDEX);
    std::vector<uint32_t> pixels = draw_overlay(gpu);
    ASSERT_EQ(pixels.size(), (size_t)kSize * kSize);
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kSize + x]; };

    // 'A' at (2, 2): its top row 0x0C has ink at bits 2 and 3, so pixels 4 and 5 of the row are
    // white and pixels 2 and 3 paper; its third row 0x33 inks bits 0, 1, 4, 5.
    EXPECT_EQ(at(4, 2), 0xFFFFFFu);
    EXPECT_EQ(at(5, 2), 0xFFFFFFu);
    EXPECT_EQ(at(2, 2), kPaper);
    EXPECT_EQ(at(3, 2), kPaper);
    EXPECT_EQ(at(2, 4), 0xFFFFFFu);
    EXPECT_EQ(at(4, 4), kPaper);
    EXPECT_EQ(at(6, 4), 0xFFFFFFu);
    // The rectangle is exactly its colour (RGB), inside and at its corners; the paper just outside.
    EXPECT_EQ(at(40, 40), kRectColour & 0xFFFFFFu);
    EXPECT_EQ(at(59, 51), kRectColour & 0xFFFFFFu);
    EXPECT_EQ(at(50, 45), kRectColour & 0xFFFFFFu);
    EXPECT_EQ(at(60, 45), kPaper);
    EXPECT_EQ(at(39, 45), kPaper);

    std::vector<uint32_t> reference = test_kit::reference_pixels(kReferenceFile, pixels, kSize, kSize);
    ASSERT_EQ(reference.size(), (size_t)kSize * kSize) << "no usable reference at " << kReferenceFile << "; run with "
                                                      << test_kit::kUpdateReferenceVariable << "=1 to write it";
    EXPECT_EQ(test_kit::pixels_off(pixels, reference, kChannelTolerance), 0u);
}

// The test render pass is made once from a list's rendering description and cached under hash 0.
TEST(DebugOverlayOnGpu, TheTestRenderPassIsMadeOnce) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_command_list_t list = {};
    list.device = gpu.device;
    list.rendering.color_attachment_count = 2;
    list.rendering.color_formats[0] = vesk_format_r8g8b8a8_unorm;
    list.rendering.color_formats[1] = vesk_format_r8g8b8a8_unorm;
    list.rendering.depth_format = gpu.device->depth_format;
    EXPECT_EQ(vesk__vk_find_legacy_render_pass(gpu.device, 0), VK_NULL_HANDLE);
    vesk__create_test_render_pass(gpu.device, &list);
    VkRenderPass first = vesk__vk_find_legacy_render_pass(gpu.device, 0);
    EXPECT_NE(first, VK_NULL_HANDLE);
    vesk__create_test_render_pass(gpu.device, &list);
    EXPECT_EQ(vesk__vk_find_legacy_render_pass(gpu.device, 0), first);
}

} // namespace

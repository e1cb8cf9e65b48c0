// MSDF text on lavapipe with the validation layer on: text laid out into a font layer's instances
// (pen, handles, line feeds, spacing, skipped bytes, the cut at 1024 bytes) checked against a
// hand-built font; then DejaVu Sans drawn through the text pipeline of shaders/font.{vert,frag} into
// a transient image copied into an imported one, with lit pixels only inside the glyph boxes, every
// box lit, and the picture compared with a reference image; the same text drawn with the font read
// back from its cache file (a 2D atlas in binding 1) gives the same picture; a shadow shows offset.

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "layers/layers.h"
#include "pipelines/pipelines.h"
#include "support/vesk/dejavu_font.h"
#include "support/vesk/test_device.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"
#include "support/temporary_folder.h"
#include "vesk/vesk.h"

namespace {

using test_kit::test_device;
using test_kit::headless_context;
using test_kit::raw_image;

constexpr const char* kVertexShader = VESK_TEST_SOURCE_DIR "/../../../shaders/font.vert";
constexpr const char* kFragmentShader = VESK_TEST_SOURCE_DIR "/../../../shaders/font.frag";
constexpr const char* kReferenceFile = VESK_TEST_SOURCE_DIR "/gpu/msdf_text_reference.ppm";

// The instances the layer's current set holds.
std::vector<vesk_font_instance_t> Instances(vesk_layer_t* layer) {
    auto* first = (const vesk_font_instance_t*)vesk_BufferData(vesk_GetLayerStagingVertexBuffer(layer));
    return std::vector<vesk_font_instance_t>(first, first + vesk_GetInstanceLayerCount(layer));
}

// ------------------------------------------------------------------------------------------------
// Laying text out
// ------------------------------------------------------------------------------------------------

// A font of three glyphs: a and b with bitmaps, c without (a space-like glyph), a line feed; 16
// pixels, tallest glyph top 7; an atlas index so that it draws.
vesk_msdf_font_t HandBuiltFont() {
    vesk_msdf_font_t font = {};
    font.size = 16;
    font.max_top = 7;
    font.bindless_index = 3;
    auto glyph = [&](unsigned char code, float advance, uint64_t uv) {
        vesk_font_character_t& c = font.characters[code];
        c.advance = advance;
        c.left = 1;
        c.top = 7;
        c.width = 6;
        c.height = 8;
        c.region.width = 6;
        c.region.height = 8;
        c.region.uv_packed = uv;
        c.region.layer_index = code == 'b' ? 1 : 0;
    };
    glyph('a', 10, 0x1111);
    glyph('b', 12, 0x2222);
    font.characters['c'].advance = 5;
    font.characters['c'].flags = vesk_font_character_no_bitmap;
    font.characters['\n'].flags = vesk_font_character_line_break;
    font.push_constants.image_index = 3;
    return font;
}

TEST(MsdfText, TextIsLaidOutIntoOneInstancePerDrawnCharacter) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_layer_handle handle = vesk_CreateFontLayer(context, "Text", 4);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->instance_size, sizeof(vesk_font_instance_t));
    vesk_SetLayerColor(layer, 1, 2, 3, 4);
    vesk_msdf_font_t font = HandBuiltFont();
    vesk_font_resources_t resources = {};

    // Pen at x - handle_x x width; baseline at y + (max top - handle_y x font size) x size. At size 2
    // with spacing 1 "ab" is 46 wide and a line is 32 high; a glyph's corner is (pen + 2, baseline - 14).
    struct Case {
        const char* text;
        float handle_x, handle_y, size, spacing;
        float pen;                          // returned
        std::vector<std::array<float, 2>> corners; // of the instances, in order
    } cases[] = {
        {"ab", 0, 0, 2, 1, 146, {{102, 50}, {123, 50}}},
        {"acb", 0, 0, 2, 1, 157, {{102, 50}, {134, 50}}}, // c advances, draws nothing
        {"a\xC3\xA9" "b\x80", 0, 0, 2, 1, 146, {{102, 50}, {123, 50}}}, // bytes above 127 neither draw nor advance
        {"ab", 1, 0, 2, 1, 100, {{56, 50}, {77, 50}}},     // the right edge at x
        {"ab", 0, 1, 2, 1, 146, {{102, 18}, {123, 18}}},   // lifted by one line
        {"a\nb", 0, 0, 2, 1, 126, {{102, 50}, {103, 82}}}, // the next line, after the break's spacing as measured
        {"\t\x01" "a", 0, 0, 1, 0, 110, {{101, 50}}}, // control characters without a bitmap draw nothing
        {"", 0.5f, 0.5f, 2, 1, 100, {}},
    };
    for (const Case& k : cases) {
        vesk_SetMSDFFontDrawing(layer, &font, &resources);
        const uint32_t first = vesk_GetInstanceLayerCount(layer);
        EXPECT_FLOAT_EQ(vesk_DrawMSDFText(layer, "%s", 100, 50, k.handle_x, k.handle_y, k.size, k.spacing, k.text), k.pen)
            << k.text;
        std::vector<vesk_font_instance_t> all = Instances(layer);
        ASSERT_EQ(all.size() - first, k.corners.size()) << k.text;
        for (size_t i = 0; i < k.corners.size(); ++i) {
            const vesk_font_instance_t& instance = all[first + i];
            EXPECT_FLOAT_EQ(instance.position[0], k.corners[i][0]) << k.text << " #" << i;
            EXPECT_FLOAT_EQ(instance.position[1], k.corners[i][1]) << k.text << " #" << i;
            EXPECT_EQ(instance.colour, 0x04030201u);
        }
    }
    // The instance's uv, packed size (pixels x 32767 / 4096, truncated) and layer.
    vesk_ResetLayerInstructions(layer);
    vesk_SetMSDFFontDrawing(layer, &font, &resources);
    vesk_DrawMSDFText(layer, "ab", 0, 0, 0, 0, 2, 0);
    std::vector<vesk_font_instance_t> ab = Instances(layer);
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[0].uv, 0x1111u);
    EXPECT_EQ(ab[1].uv, 0x2222u);
    EXPECT_EQ(ab[0].size[0], 95);  // 12 pixels
    EXPECT_EQ(ab[0].size[1], 127); // 16 pixels
    EXPECT_EQ(ab[1].layer, 1u);
    // A glyph wider than 4096 pixels keeps the largest size instead of wrapping negative.
    vesk_DrawMSDFText(layer, "a", 0, 0, 0, 0, 1000, 0);
    EXPECT_EQ(Instances(layer).back().size[0], 32767);

    // The instruction: text mode, the font, its push constants, starting at the set's count.
    vesk_EndInstanceInstructions(layer);
    ASSERT_EQ(vesk_GetLayerInstructionCount(layer), 1u);
    const vesk_layer_instruction_t* instruction = vesk_GetLayerInstruction(layer, 0);
    EXPECT_EQ(instruction->draw_mode, (uint32_t)vesk_layer_draw_text);
    EXPECT_EQ(instruction->asset, &font);
    EXPECT_EQ(instruction->first, 0u);
    EXPECT_EQ(instruction->count, 3u);
    EXPECT_EQ(memcmp(instruction->push_constants, &font.push_constants, sizeof(font.push_constants)), 0);

    // Formatting, and a text longer than the format buffer: cut at 1023 bytes, never written past.
    vesk_ResetLayerInstructions(layer);
    vesk_SetMSDFFontDrawing(layer, &font, &resources);
    EXPECT_FLOAT_EQ(vesk_DrawMSDFText(layer, "%c%d%s", 0, 0, 0, 0, 1, 0, 'a', 7, "b"), 22.0f); // '7' has no glyph
    const std::string long_text(3000, 'a');
    vesk_ResetLayerInstructions(layer);
    vesk_SetMSDFFontDrawing(layer, &font, &resources);
    EXPECT_FLOAT_EQ(vesk_DrawMSDFText(layer, "%s", 0, 0, 0, 0, 1, 0, long_text.c_str()), 10.0f * (VESK_FONT_TEXT_BYTES - 1));
    EXPECT_EQ(vesk_GetInstanceLayerCount(layer), VESK_FONT_TEXT_BYTES - 1);

    // No text instruction open, or a font without an atlas (a failed creation): nothing is drawn.
    vesk_ResetLayerInstructions(layer);
    vesk_StartInstanceDrawing(layer, nullptr);
    EXPECT_EQ(vesk_DrawMSDFText(layer, "ab", 5, 0, 0, 0, 1, 0), 5.0f);
    vesk_SetMSDFFontDrawing(layer, nullptr, &resources);
    EXPECT_EQ(vesk_DrawMSDFText(layer, "ab", 5, 0, 0, 0, 1, 0), 5.0f);
    vesk_msdf_font_t failed = {};
    failed.bindless_index = VESK_NO_BINDLESS_INDEX;
    vesk_SetMSDFFontDrawing(layer, &failed, &resources);
    EXPECT_EQ(vesk_DrawMSDFText(layer, "ab", 5, 0, 0, 0, 1, 0), 5.0f);
    vesk_SetMSDFFontDrawing(layer, &font, &resources);
    font.bindless_index = VESK_NO_BINDLESS_INDEX;
    EXPECT_EQ(vesk_DrawMSDFText(layer, "ab", 5, 0, 0, 0, 1, 0), 27.0f);
    EXPECT_EQ(vesk_GetInstanceLayerCount(layer), 0u);

    vesk_FreeLayer(handle);
    vesk_DestroyContext(context);
}

// ------------------------------------------------------------------------------------------------
// Drawing on the GPU
// ------------------------------------------------------------------------------------------------

constexpr uint32_t kWidth = 192, kHeight = 64;
constexpr uint32_t kLit = 64;    // a channel above this is a text pixel
constexpr uint32_t kSolid = 200; // a pixel fully inside a glyph

// What one picture of text is checked with.
struct drawn_text {
    std::vector<vesk_font_instance_t> instances;
    std::vector<uint32_t> pixels;
    float pen = 0;
    uint32_t instructions = 0;
};

uint32_t Brightness(uint32_t pixel) { return std::max({pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF}); }

// Draws two texts with the font in one frame and reads the picture back.
drawn_text DrawText(test_device& gpu, vesk_context_t* context, vesk_msdf_font_t* font, const vesk_font_resources_t& resources) {
    drawn_text result;
    raw_image readback(gpu.device, kWidth, kHeight, raw_image::host_readable);
    EXPECT_TRUE(readback.ok);
    vesk_layer_handle handle = vesk_CreateFontLayer(context, "Text", 8);
    vesk_layer_t* layer = vesk_GetLayer(handle);
    EXPECT_NE(layer, nullptr);
    if (!layer || !readback.ok) return result;
    vesk_SetLayerViewPort(layer, 0, 0, kWidth, kHeight, (float)kWidth, (float)kHeight);
    const float transform[4] = {2.0f / kWidth, 2.0f / kHeight, -1.0f, -1.0f}; // a headless context has no swapchain
    vesk_SetFontTransform(font, transform);

    EXPECT_EQ(vesk_BeginFrame(context), 1);
    vesk_SetMSDFFontDrawing(layer, font, &resources);
    vesk_SetLayerColor(layer, 255, 255, 255, 255);
    result.pen = vesk_DrawMSDFText(layer, "Vyrelight", 4, 4, 0, 0, 1, 0);
    vesk_SetLayerColor(layer, 255, 160, 0, 255);
    vesk_DrawMSDFText(layer, "small %s", kWidth - 4, kHeight - 4, 1, 1, 0.5f, 1, "text");
    vesk_BeginFrameGraph(context, "Text frame", nullptr);
    test_kit::declare_layer_frame(layer, readback, test_kit::draw_instance_layer);
    vesk_frame_graph_t* graph = vesk_EndFrameGraph();
    EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
    vesk_EndFrame(context, graph);
    EXPECT_TRUE(vesk_RenderGraphWasExecuted(graph)) << gpu.log_text();
    EXPECT_EQ(vesk_WaitForIdleDevice(gpu.device), 0);

    result.instances = Instances(layer);
    result.instructions = vesk_GetLayerInstructionCount(layer);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) result.pixels.push_back(readback.pixel(x, y));
    }
    vesk_FreeLayer(handle);
    return result;
}

// Every lit pixel lies in some glyph's box, and every box holds a solid pixel.
void ExpectPixelsInGlyphBoxes(const drawn_text& drawn) {
    struct box {
        float x0, y0, x1, y1;
    };
    std::vector<box> boxes;
    for (const vesk_font_instance_t& i : drawn.instances) {
        boxes.push_back({i.position[0], i.position[1], i.position[0] + i.size[0] / VESK_FONT_INSTANCE_SIZE_SCALE,
                         i.position[1] + i.size[1] / VESK_FONT_INSTANCE_SIZE_SCALE});
    }
    std::vector<bool> solid(boxes.size(), false);
    uint32_t outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t brightness = Brightness(drawn.pixels[y * kWidth + x]);
            if (brightness <= kLit) continue;
            const float cx = x + 0.5f, cy = y + 0.5f;
            bool inside = false;
            for (size_t b = 0; b < boxes.size(); ++b) {
                if (cx < boxes[b].x0 || cx > boxes[b].x1 || cy < boxes[b].y0 || cy > boxes[b].y1) continue;
                inside = true;
                if (brightness > kSolid) solid[b] = true;
            }
            outside += inside ? 0 : 1;
        }
    }
    EXPECT_EQ(outside, 0u) << "text pixels outside every glyph box";
    for (size_t b = 0; b < boxes.size(); ++b) EXPECT_TRUE(solid[b]) << "glyph " << b << " drew nothing";
}

TEST(MsdfText, TextDrawnThroughAFontLayerMatchesItsGlyphBoxesAndTheReference) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    vesk_sampler_info_t sampler_info;
    vesk_sampler_handle sampler = vesk_CreateSampler(gpu.device, vesk_CreateSamplerInfo(&sampler_info));
    const uint32_t sampler_index = vesk_AcquireSamplerIndex(gpu.device, sampler);
    ASSERT_NE(sampler_index, VESK_NO_BINDLESS_INDEX);
    vesk_font_resources_t resources = vesk_CreateFontResources(context, kVertexShader, kFragmentShader);
    ASSERT_NE(resources.pipeline, nullptr) << gpu.log_text();

    vesk_msdf_font_t created;
    vesk_CreateMSDF(&created, context, test_kit::kDejaVuSansPath, sampler_index, 32, 4);
    ASSERT_NE(created.bindless_index, VESK_NO_BINDLESS_INDEX);
    drawn_text first = DrawText(gpu, context, &created, resources);

    // "Vyrelight" and "smalltext": one instance per visible character, in one text instruction.
    EXPECT_EQ(first.instances.size(), 18u);
    EXPECT_EQ(first.instructions, 1u);
    EXPECT_FLOAT_EQ(first.pen, 4 + vesk_TextWidth(&created, "Vyrelight", 1, 0));
    ExpectPixelsInGlyphBoxes(first);
    std::vector<uint32_t> reference = test_kit::reference_pixels(kReferenceFile, first.pixels, kWidth, kHeight);
    ASSERT_FALSE(reference.empty()) << "no reference image; run with " << test_kit::kUpdateReferenceVariable << "=1";
    EXPECT_LE(test_kit::pixels_off_kept(kReferenceFile, first.pixels, reference, kWidth, kHeight, 8, (size_t)kWidth * kHeight / 200), (size_t)kWidth * kHeight / 200);

    // The font read back from its cache file samples a 2D atlas in binding 1: the same picture.
    test_kit::temporary_folder folder;
    const std::string path = folder.path + "/dejavu.vfnt";
    ASSERT_TRUE(vesk_SaveMSDF(&created, path.c_str()));
    vesk_msdf_font_t loaded;
    vesk_LoadMSDF(&loaded, context, path.c_str(), sampler_index);
    unlink(path.c_str());
    ASSERT_EQ(loaded.push_constants.image_binding, (uint32_t)vesk_bindless_binding_textures);
    drawn_text second = DrawText(gpu, context, &loaded, resources);
    EXPECT_EQ(second.instances.size(), first.instances.size());
    EXPECT_LE(test_kit::pixels_off(second.pixels, first.pixels, 8), (size_t)kWidth * kHeight / 200);

    // A red shadow 3 pixels down and right: red pixels appear, lying where the glyphs lie 3 pixels back.
    vesk_SetFontShadowColor(&created, 1, 0, 0, 1);
    vesk_SetFontShadowOffset(&created, 3, 3);
    created.push_constants.settings[2] = 1; // shadow strength
    drawn_text shadowed = DrawText(gpu, context, &created, resources);
    uint32_t red = 0, behind_glyph = 0;
    for (uint32_t y = 3; y < kHeight; ++y) {
        for (uint32_t x = 3; x < kWidth; ++x) {
            const uint32_t pixel = shadowed.pixels[y * kWidth + x];
            const uint32_t r = pixel & 0xFF, g = pixel >> 8 & 0xFF, b = pixel >> 16 & 0xFF;
            if (r <= kLit || g * 8 > r || b * 8 > r) continue;
            red++;
            behind_glyph += Brightness(first.pixels[(y - 3) * kWidth + x - 3]) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100u);
    EXPECT_GE(behind_glyph * 10, red * 9) << "shadow pixels not offset from the glyphs";
    EXPECT_GT(test_kit::pixels_off(shadowed.pixels, first.pixels, 8), 0u);

    vesk_FreeFontResources(&resources);
    vesk_FreeImageNow(created.atlas_image);
    vesk_FreeImageNow(loaded.atlas_image);
    vesk_FreeFont(&created);
    vesk_FreeFont(&loaded);
    vesk_FreeSamplerNow(sampler);
    vesk_DestroyContext(context);
}

// A shader file that is not there, or is not a shader, leaves no pipeline (and no shader behind);
// precompiled SPIR-V is taken as it is.
TEST(MsdfText, FontResourcesFromMissingOrPrecompiledShaders) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_context_t* context = headless_context(gpu.device);
    ASSERT_NE(context, nullptr);
    test_kit::temporary_folder folder;
    const std::string missing = folder.path + "/missing.spv";
    testing::internal::CaptureStdout();
    vesk_font_resources_t none = vesk_CreateFontResources(context, missing.c_str(), kFragmentShader);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.pipeline, nullptr);

    // SPIR-V files compiled from the same GLSL.
    std::string spirv[2] = {folder.path + "/font_vert.spv", folder.path + "/font_frag.spv"};
    const char* sources[2] = {kVertexShader, kFragmentShader};
    for (int i = 0; i < 2; ++i) {
        vesk_shader_handle shader = vesk_CreateShaderFromFile(gpu.device, sources[i], "font", i, nullptr, 1);
        vesk_shader_t* record = vesk_GetShader(shader);
        ASSERT_NE(record, nullptr);
        FILE* file = fopen(spirv[i].c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(vesk_GetCompiledShader(record), 1, vesk_GetCompiledShaderSize(record), file);
        fclose(file);
        vesk_FreeShader(shader);
    }
    vesk_font_resources_t precompiled = vesk_CreateFontResources(context, spirv[0].c_str(), spirv[1].c_str());
    ASSERT_NE(precompiled.pipeline, nullptr);
    EXPECT_STREQ(precompiled.pipeline->name, VESK_FONT_PIPELINE_NAME);
    vesk_FreeFontResources(&precompiled);
    EXPECT_EQ(precompiled.pipeline, nullptr);
    for (const std::string& p : spirv) unlink(p.c_str());
    vesk_DestroyContext(context);
}

} // namespace

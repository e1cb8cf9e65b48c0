// Sprite-sheet export on lavapipe with the validation layer on: a seeded fountain is recorded for
// the sheet, drawn frame by frame with the preview's particle shaders into the export's own frame
// target, and written as a PNG that reads back equal to its reference (4 x 4 frames of 128 pixels);
// strips and separate images get their sizes and names; transparency writes straight alpha and its
// absence opaque pixels; the file goes through the safe save (no temporary left) and a cancelled
// save dialog writes nothing. With the post-processing pipelines each frame is tone-mapped (the
// default settings leave the sheet as drawn) and, with bloom on, bloomed: the glow spreads past
// the particles and the sheet matches its own reference.
//
// The references, tests/editor/export/gpu/sprite_sheet_fountain_4x4.ppm and sprite_sheet_fountain_bloom_4x4.ppm,
// are regenerated on purpose with VESK_UPDATE_REFERENCE_IMAGES=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "app/composition.h"
#include "editor.h"
#include "render/pipelines.h"
#include "export/sprite_export.h"
#include "support/editor/render_set.h"
#include "support/temporary_folder.h"
#include "support/vesk/reference_image.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr int kReferenceTolerance = 8;
constexpr size_t kReferenceAllowance = 40;
constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/export/gpu/";

struct Png {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

Png ReadPng(const std::string& path) {
    Png png;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (!data) return png;
    png.pixels.resize((size_t)png.width * png.height);
    memcpy(png.pixels.data(), data, png.pixels.size() * 4);
    stbi_image_free(data);
    return png;
}

bool CancelDialog(const char*, const char*, FilePatterns, std::string*) { return false; }

class SpriteSheetExport : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        vesk_vyr_InitVyrelightRenderResources(context, &resources, shaders[0], shaders[1], shaders[2], shaders[3], shaders[4]);
        ASSERT_NE(vesk_GetLayer(resources.layer), nullptr);
        editor = std::make_unique<Editor>();
        editor->app.dialogs.save_file = CancelDialog;

        library = vyr_CreateLibrary();
        fountain = test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(fountain->children.data[0], vyr_emitter_graph_overtime_blendfactor), 1.0f);
        vyr__update_all_library_graphs(library);
        vyr__update_library_effect_paths(library);
        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library)) << gpu.log_text();
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        shape.format = vyr_image_format_rgba_raw;
        shape.width = shape.height = 2;
        shape.frame_count = 1;
        vesk_vyr_ShapeLoader("white", &shape, white, sizeof(white), &resources);
        ASSERT_EQ(vesk__vyr_upload_pending_shapes(&resources), 1u);
        vyr_gpu_image_data_s rows[8] = {};
        for (vyr_gpu_image_data_s& row : rows) {
            row.uv[2] = row.uv[3] = 1.0f;
            row.texture_index = ((vyr_render_image_s*)vyr_GetImagePointer(&shape))->index << 16;
            row.frame_count = 1.0f;
        }
        ASSERT_TRUE(vesk__vyr_upload_rows(context, &resources.image_data, &resources.image_data_index, rows, sizeof(rows), 48, "image data", "%zu"));
        ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, &resources, library));

        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 4000;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        editor->preview.preview_stage = stage;
        editor->sprite_export.exported_effect = fountain;
        sheet = SpriteSheetSettingsOf(fountain);
        ASSERT_NE(sheet, nullptr);
        *sheet = vyr__default_sprite_sheet_settings();
        // The camera two units back and a little up, level, looking along -z at the fountain.
        sheet->camera.position_x = 0.0f, sheet->camera.position_y = 0.3f, sheet->camera.position_z = 2.0f;
        sheet->camera.pitch = 0.0f;
        sheet->camera.yaw = -1.5707963f;
        sheet->seed = 7;
    }
    void TearDown() override {
        if (editor) {
            ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
            vyr_CleanupEditorMemory(editor.get());
        }
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        vyrCurrentContext->stages.free();
        vesk_vyr_FreeVyrelightRenderResources(&resources);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    // Records the sheet with `frames` frames of `side` pixels and exports `exported` of them in
    // `layout` to `path`; the export's result.
    int32_t Export(uint32_t frames, uint32_t exported, uint32_t side, uint32_t layout, bool transparent, const std::string& path,
                   const PreviewPipelines* post = nullptr, bool bloom = false) {
        sheet->frames = frames;
        sheet->export_frame_count = exported;
        sheet->frame_width = sheet->frame_height = (float)side;
        sheet->export_option = layout;
        sheet->animation_flags = transparent ? (sheet->animation_flags | kSpriteFlagTransparency) : (sheet->animation_flags & ~kSpriteFlagTransparency);
        editor->sprite_export.frame_size_edit[0] = editor->sprite_export.frame_size_edit[1] = (float)side;
        SheetCameraFromSettings(*sheet, &editor->sprite_export.sheet_camera);
        RecordFrames(&editor->sprite_export, &editor->app.update_rate, stage);
        return ExportSpriteSheet(SpriteExportContextOf(editor.get()), {context, &resources, post, bloom}, path.c_str());
    }

    vesk_shader_handle shaders[RenderShader_Count] = {};
    vyr_image_data_s shape = {};
    std::unique_ptr<Editor> editor;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* fountain = nullptr;
    vyr_stage_s* stage = nullptr;
    vyr_sprite_sheet_settings_s* sheet = nullptr;
    test_kit::temporary_folder folder;
};

size_t LitPixels(const std::vector<uint32_t>& pixels, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t stride) {
    size_t lit = 0;
    for (uint32_t y = y0; y < y0 + h; y++)
        for (uint32_t x = x0; x < x0 + w; x++) lit += (pixels[(size_t)y * stride + x] & 0x00FFFFFFu) != 0;
    return lit;
}

TEST_F(SpriteSheetExport, ASeededSheetMatchesItsReference) {
    const std::string path = folder.at("fountain.png");
    ASSERT_EQ(Export(64, 16, 128, SheetLayout_Sheet, false, path), SheetExportResult_Written) << gpu.log_text();
    EXPECT_EQ(sheet->export_state, (uint32_t)SheetExport_Finished);
    EXPECT_TRUE(editor->sprite_export.sheet_done);
    const Png png = ReadPng(path);
    ASSERT_EQ(png.width, 512);
    ASSERT_EQ(png.height, 512);
    // Every cell holds its frame: the fountain grows, so later cells light more pixels.
    EXPECT_GT(LitPixels(png.pixels, 384, 384, 128, 128, 512), LitPixels(png.pixels, 128, 0, 128, 128, 512));
    EXPECT_GT(LitPixels(png.pixels, 128, 0, 128, 128, 512), 0u);
    for (uint32_t pixel : png.pixels) ASSERT_EQ(pixel >> 24, 255u) << "opaque without the transparency flag";
    const std::string reference_file = std::string(kReferenceFolder) + "sprite_sheet_fountain_4x4.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, png.pixels, 512, 512);
    ASSERT_FALSE(reference.empty()) << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, png.pixels, reference, 512, 512, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
    // The safe save leaves only the file.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// The sheet exported through the post-processing passes: tone mapping with the default settings
// leaves it as the plain export's reference; bloom spreads a glow around the particles (more lit
// pixels, none darker) and matches its reference.
TEST_F(SpriteSheetExport, BloomAndToneMappingApplyToTheExportedSheet) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    PreviewPipelines pipelines = {};
    ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr);
    ASSERT_NE(pipelines.templates[PreviewPipeline_Tonemap], nullptr) << gpu.log_text();
    const std::string tone_mapped_path = folder.at("tone_mapped.png");
    ASSERT_EQ(Export(64, 16, 128, SheetLayout_Sheet, false, tone_mapped_path, &pipelines, false), SheetExportResult_Written) << gpu.log_text();
    const std::string bloom_path = folder.at("bloom.png");
    ASSERT_EQ(Export(64, 16, 128, SheetLayout_Sheet, false, bloom_path, &pipelines, true), SheetExportResult_Written) << gpu.log_text();
    ReleasePipelines(&pipelines);

    const Png tone_mapped = ReadPng(tone_mapped_path);
    ASSERT_EQ(tone_mapped.width, 512);
    ASSERT_EQ(tone_mapped.height, 512);
    const std::vector<uint32_t> plain = test_kit::read_ppm(std::string(kReferenceFolder) + "sprite_sheet_fountain_4x4.ppm", 512, 512);
    ASSERT_EQ(plain.size(), tone_mapped.pixels.size());
    EXPECT_LE(test_kit::pixels_off(tone_mapped.pixels, plain, kReferenceTolerance), kReferenceAllowance)
        << "the default tone mapping changes nothing";

    const Png bloom = ReadPng(bloom_path);
    ASSERT_EQ(bloom.pixels.size(), tone_mapped.pixels.size());
    size_t darker = 0;
    for (size_t i = 0; i < bloom.pixels.size(); i++) {
        ASSERT_EQ(bloom.pixels[i] >> 24, 255u) << "opaque without the transparency flag";
        for (int c = 0; c < 3; c++) darker += ((bloom.pixels[i] >> (8 * c)) & 0xFF) + 2 < ((tone_mapped.pixels[i] >> (8 * c)) & 0xFF);
    }
    EXPECT_EQ(darker, 0u) << "bloom only adds light";
    const size_t lit = LitPixels(tone_mapped.pixels, 0, 0, 512, 512, 512), glowing = LitPixels(bloom.pixels, 0, 0, 512, 512, 512);
    EXPECT_GT(glowing, lit + lit / 10) << "the glow spreads past the particles";
    const std::string reference_file = std::string(kReferenceFolder) + "sprite_sheet_fountain_bloom_4x4.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, bloom.pixels, 512, 512);
    ASSERT_FALSE(reference.empty()) << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, bloom.pixels, reference, 512, 512, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

TEST_F(SpriteSheetExport, TransparencyWritesStraightAlpha) {
    const std::string path = folder.at("clear.png");
    ASSERT_EQ(Export(32, 4, 64, SheetLayout_Strip, true, path), SheetExportResult_Written) << gpu.log_text();
    const Png png = ReadPng(path);
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 64);
    size_t clear = 0, covered = 0;
    for (uint32_t pixel : png.pixels) {
        const uint32_t a = pixel >> 24;
        clear += a == 0;
        covered += a > 0;
        if (a == 0) { EXPECT_EQ(pixel, 0u) << "nothing behind a clear pixel"; }
    }
    EXPECT_GT(clear, png.pixels.size() / 2) << "the background is transparent";
    EXPECT_GT(covered, 0u);
    // Straight alpha: the colour times the coverage is what the opaque export of the same seeded
    // recording shows over its black background.
    const std::string opaque_path = folder.at("opaque.png");
    ASSERT_EQ(Export(32, 4, 64, SheetLayout_Strip, false, opaque_path), SheetExportResult_Written) << gpu.log_text();
    const Png opaque = ReadPng(opaque_path);
    ASSERT_EQ(opaque.pixels.size(), png.pixels.size());
    size_t mismatched = 0;
    for (size_t i = 0; i < png.pixels.size(); i++) {
        const uint32_t straight = png.pixels[i], shown = opaque.pixels[i];
        const uint32_t a = straight >> 24;
        for (int c = 0; c < 3; c++) {
            const float premultiplied = (float)((straight >> (8 * c)) & 0xFF) * (float)a / 255.0f;
            if (fabsf(premultiplied - (float)((shown >> (8 * c)) & 0xFF)) > 2.5f) mismatched++;
        }
    }
    EXPECT_LE(mismatched, 4u);
}

namespace {

// Whether a notice of that title lists, in its message, every text of `parts`.
bool NoticeSays(Editor* editor, const char* title, std::initializer_list<std::string> parts) {
    for (const Notification& notice : editor->notifications.notifications) {
        if (strcmp(notice.title.c_str(), title) != 0 || !notice.message.data) continue;
        const std::string message(notice.message.data, notice.message.size);
        bool all = true;
        for (const std::string& part : parts) all = all && message.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

} // namespace

// Ten frames of 100 x 100 pixels in a 512-wide sheet: five to a row, each cell holds exactly the
// frame that the same recording writes as a separate image, in order; the notices say where the
// sheet and the images were written.
TEST_F(SpriteSheetExport, EveryFrameLandsWholeInItsOwnCell) {
    constexpr uint32_t kFrames = 10, kSide = 100;
    const std::string sheet_path = folder.at("cells.png");
    ASSERT_EQ(Export(kFrames, kFrames, kSide, SheetLayout_Sheet, false, sheet_path), SheetExportResult_Written) << gpu.log_text();
    EXPECT_TRUE(NoticeSays(editor.get(), "Sprite sheet has been exported.", {sheet_path}));
    const Png png = ReadPng(sheet_path);
    ASSERT_EQ(png.width, 512);
    ASSERT_EQ(png.height, 200);
    const std::string frames_path = folder.at("frame.png");
    ASSERT_EQ(Export(kFrames, kFrames, kSide, SheetLayout_SeparateImages, false, frames_path), SheetExportResult_Written) << gpu.log_text();
    EXPECT_TRUE(NoticeSays(editor.get(), "Separate images have been exported.", {"10 frames written as " + folder.at("frame0000.png"), folder.at("frame0009.png")}));
    for (uint32_t i = 0; i < kFrames; i++) {
        const Png frame = ReadPng(SeparateFrameFileName(frames_path, i));
        ASSERT_EQ(frame.width, (int)kSide) << i;
        ASSERT_GT(LitPixels(frame.pixels, 0, 0, kSide, kSide, kSide), 0u) << "frame " << i << " shows the fountain";
        const uint32_t x0 = (i % 5) * kSide, y0 = (i / 5) * kSide;
        size_t apart = 0;
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                const uint32_t a = png.pixels[(size_t)(y0 + y) * png.width + x0 + x], b = frame.pixels[(size_t)y * kSide + x];
                for (int c = 0; c < 4; c++) apart += abs((int)((a >> (8 * c)) & 0xFF) - (int)((b >> (8 * c)) & 0xFF)) > 2;
            }
        }
        EXPECT_LE(apart, 8u) << "cell " << i << " holds frame " << i;
    }
    // The twelve columns right of the five cells stay empty.
    EXPECT_EQ(LitPixels(png.pixels, 500, 0, 12, 200, 512), 0u);
}

TEST_F(SpriteSheetExport, SeparateImagesAndACancelledDialog) {
    const std::string path = folder.at("spark.final.png");
    ASSERT_EQ(Export(6, 3, 32, SheetLayout_SeparateImages, false, path), SheetExportResult_Written) << gpu.log_text();
    for (int i = 0; i < 3; i++) {
        const Png png = ReadPng(folder.at("spark000" + std::to_string(i) + ".png"));
        EXPECT_EQ(png.width, 32) << i;
        EXPECT_EQ(png.height, 32) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.at("spark0003.png")));
    EXPECT_FALSE(std::filesystem::exists(path));

    // The save dialog is cancelled: nothing is written, the window still hears that it is done.
    const std::string other = folder.path + "/cancelled";
    std::filesystem::create_directory(other);
    editor->sprite_export.sheet_done = false;
    EXPECT_EQ(Export(4, 4, 32, SheetLayout_Sheet, false, ""), SheetExportResult_Cancelled);
    EXPECT_TRUE(editor->sprite_export.sheet_done);
    EXPECT_EQ(sheet->export_state, (uint32_t)SheetExport_Finished);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "only the three frames of the first export";
}

// A transparent sheet shows what the preview shows: for additive particles (which draw light
// without coverage), alpha-blended ones and both together, the straight colour of the transparent
// export laid over black at its alpha is the opaque export of the same seeded recording, and the
// particles keep a coverage of their own, whether the frames are tone-mapped or not.
TEST_F(SpriteSheetExport, TransparentSheetsOfAdditiveAlphaBlendedAndMixedEffectsShowTheirParticles) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    PreviewPipelines pipelines = {};
    ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr);
    ASSERT_NE(pipelines.templates[PreviewPipeline_Tonemap], nullptr) << gpu.log_text();
    struct Case {
        const char* name;
        std::vector<float> blends; // the blend factor of each emitter: 0 additive, 1 alpha blended
    };
    const Case cases[] = {{"additive", {0.0f}}, {"alpha blended", {1.0f}}, {"mixed", {0.0f, 1.0f}}};
    for (const Case& c : cases) {
        while (fountain->children.size < c.blends.size()) {
            vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(fountain, "E1", 120.0f);
            test_kit::SetGraph(emitter, vyr_graph_base_life, 900.0f);
            test_kit::SetGraph(emitter, vyr_graph_variation_life, 0.0f);
            test_kit::SetGraph(emitter, vyr_graph_base_velocity, 1.0f);
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), 1.0f);
            test_kit::SetGraph(emitter, vyr_graph_property_emission_range, 360.0f);
        }
        for (uint32_t e = 0; e < c.blends.size(); e++)
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(fountain->children.data[e], vyr_emitter_graph_overtime_blendfactor), c.blends[e]);
        vyr__update_all_library_graphs(library);
        vyr__update_library_effect_paths(library);
        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(&resources, library)) << c.name << gpu.log_text();
        ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, &resources, library)) << c.name;

        // Drawn as is, and through the tone mapping the editor's own export always runs.
        for (const PreviewPipelines* post : {(const PreviewPipelines*)nullptr, (const PreviewPipelines*)&pipelines}) {
            const std::string name = std::string(c.name) + (post ? " tone-mapped" : "");
            const std::string clear_path = folder.at(name + " clear.png");
            const std::string opaque_path = folder.at(name + " opaque.png");
            ASSERT_EQ(Export(32, 4, 64, SheetLayout_Strip, true, clear_path, post), SheetExportResult_Written) << name << gpu.log_text();
            ASSERT_EQ(Export(32, 4, 64, SheetLayout_Strip, false, opaque_path, post), SheetExportResult_Written) << name << gpu.log_text();
            const Png clear = ReadPng(clear_path), opaque = ReadPng(opaque_path);
            ASSERT_EQ(clear.pixels.size(), opaque.pixels.size()) << name;
            ASSERT_GT(LitPixels(opaque.pixels, 0, 0, opaque.width, opaque.height, opaque.width), 100u) << name << ": the particles show";
            size_t covered = 0, mismatched = 0;
            for (size_t i = 0; i < clear.pixels.size(); i++) {
                const uint32_t a = clear.pixels[i] >> 24;
                covered += a > 0;
                for (int ch = 0; ch < 3; ch++) {
                    const float over_black = (float)((clear.pixels[i] >> (8 * ch)) & 0xFF) * (float)a / 255.0f;
                    mismatched += fabsf(over_black - (float)((opaque.pixels[i] >> (8 * ch)) & 0xFF)) > 2.5f;
                }
            }
            EXPECT_GT(covered, 100u) << name << ": the transparent sheet is not empty";
            EXPECT_LE(mismatched, 4u) << name;
        }
    }
    ReleasePipelines(&pipelines);
}

// The recording fields reach the exported image: a 16-frame strip of 48-pixel frames exported again
// with the same settings is the same image; another seed sends the particles elsewhere; an offset of
// 3 frames starts the strip 3 frames later (its cell i is the first strip's cell i + 3).
TEST_F(SpriteSheetExport, SeedAndOffsetChangeTheExportedFrames) {
    constexpr uint32_t kFrames = 16, kSide = 48;
    const std::string base_path = folder.at("base.png");
    ASSERT_EQ(Export(kFrames, kFrames, kSide, SheetLayout_Strip, false, base_path), SheetExportResult_Written) << gpu.log_text();
    const Png base = ReadPng(base_path);
    ASSERT_EQ(base.width, (int)(kFrames * kSide));
    ASSERT_EQ(base.height, (int)kSide);
    ASSERT_GT(LitPixels(base.pixels, 5 * kSide, 0, kSide, kSide, base.width), 0u);
    // The pixels of cell `cell` of a strip that differ from cell `other` of the base by more than a little.
    auto cells_apart = [&](const Png& png, uint32_t cell, uint32_t other) {
        size_t apart = 0;
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                const uint32_t a = png.pixels[(size_t)y * png.width + cell * kSide + x];
                const uint32_t b = base.pixels[(size_t)y * base.width + other * kSide + x];
                for (int c = 0; c < 3; c++) apart += abs((int)((a >> (8 * c)) & 0xFF) - (int)((b >> (8 * c)) & 0xFF)) > 2;
            }
        }
        return apart;
    };
    struct Case {
        const char* name;
        uint32_t seed, offset;
        uint32_t shift;     // cell i compared with the base's cell i + shift
        bool same;          // the compared cells match
    };
    const Case cases[] = {
        {"the same settings", 7, 0, 0, true},
        {"another seed", 8, 0, 0, false},
        {"three frames of offset", 7, 3, 3, true},
        {"the offset's cells against the same cells", 7, 3, 0, false},
    };
    for (const Case& c : cases) {
        sheet->seed = c.seed;
        sheet->frame_offset = c.offset;
        const std::string path = folder.at(std::string("case") + std::to_string(&c - cases) + ".png");
        ASSERT_EQ(Export(kFrames, kFrames, kSide, SheetLayout_Strip, false, path), SheetExportResult_Written) << c.name << gpu.log_text();
        const Png png = ReadPng(path);
        ASSERT_EQ(png.pixels.size(), base.pixels.size()) << c.name;
        size_t apart = 0;
        for (uint32_t cell = 2; cell + c.shift < kFrames; cell++) apart += cells_apart(png, cell, cell + c.shift);
        if (c.same) {
            EXPECT_LE(apart, 8u) << c.name;
        } else {
            EXPECT_GT(apart, 100u) << c.name;
        }
    }
}

} // namespace

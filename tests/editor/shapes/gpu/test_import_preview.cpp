// The Import Shape dialog's preview on lavapipe with the validation layer on, the dialog driven by
// the GUI test driver: the texture is a sampled RGBA image of the picture's size with the 2D-array
// view the GUI draws through, bound to its region; a format without blocks shows at once, a block
// format first shows the image as it is with "Compressing preview..." and then, read back, exactly
// the compressed look the encoder makes; previews made stale by a newer choice or a closed dialog
// are dropped, and superseded ones never run.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/composition.h"
#include "render/render_resources.h"
#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_context.h"
#include "shapes/shape_conversions.h"
#include "shapes/shape_encoder.h"
#include "shapes/shape_import_jobs.h"
#include "shapes/shapes_panel.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/shape_images.h"
#include "support/vesk/image_readback.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kPreviewSampler = 6;
constexpr uint32_t kWidth = 64, kHeight = 32;

class ImportPreview : public test_kit::EditorGuiTest {
protected:
    // The shapes' context of the editor under test, as the Shapes window makes it.
    ShapeContext& Context() {
        shape_context = ShapeContextOf(editor.get());
        return shape_context;
    }
    ShapeContext shape_context = {};
    void SetUp() override {
        EditorGuiTest::SetUp();
        ASSERT_NE(gpu.device, nullptr);
        StopShapeEncoder();
        HoldShapeEncoder(false);
        editor->preview.render.library_render_resources.device = gpu.device;
        editor->preview.render.library_render_resources.sampler_index = kPreviewSampler;
        source = shape_test::MakeImage(shape_test::kGlow, kWidth, kHeight); // colour and soft alpha: RGBA is its lossless format
        draw = [this] {
            if (apply_jobs) ProcessShapeConversions(Context());
            DrawImportShapeModal(Context());
        };
    }
    void TearDown() override {
        HoldShapeEncoder(false);
        StopShapeEncoder();
        ReleaseImportPreview(&Panel());
        vesk_WaitForIdleDevice(gpu.device);
        for (int i = 0; i < 3; ++i) vesk_UpdateDevice(gpu.device); // the deferred frees
        editor->preview.render.library_render_resources = {};
        EditorGuiTest::TearDown();
        gpu.destroy();
    }
    ShapePanel& Panel() { return editor->shapes.panel; }
    // Opens the dialog on a copy of the source image.
    void Open() {
        vesk_bitmap_t wrapped = ktx2_test::WrapRgba(source, kWidth, kHeight);
        vesk_bitmap_t copy = {};
        ASSERT_TRUE(CopyShapePixels(&wrapped, &copy));
        BeginShapeImport(Context(), copy, "glow.png", false);
        Step(2);
        ASSERT_TRUE(gui_driver_popup_open(driver, kImportShapeModal));
    }
    // Picks a format from the dialog's combo as the user does.
    void ChooseFormat(uint32_t format) {
        Click(kImportShapeModal, "Format");
        Step();
        ASSERT_TRUE(gui_driver_click(driver, {nullptr, ShapeFormatName(format)})) << gui_driver_last_error(driver);
        Step();
        ASSERT_EQ(Panel().import_format, format);
    }
    // What the preview must show for a format: the source converted and, for a block format, compressed.
    std::vector<uint8_t> Expected(uint32_t format) {
        std::vector<uint8_t> pixels = source;
        vesk_bitmap_t bitmap = ktx2_test::WrapRgba(pixels, kWidth, kHeight);
        ConvertShapePixels(&bitmap, format);
        if (ShapeFormatIsBlockCompressed(format)) PreviewShapeCompression(&bitmap, format);
        return pixels;
    }
    // The preview texture read back; checks on the way that it is what the GUI can draw.
    std::vector<uint8_t> Shown() {
        vesk_image_t* image = vesk_GetImage(Panel().import_preview_image);
        EXPECT_NE(image, nullptr);
        if (!image) return {};
        const vesk_image_info_t* info = vesk_ImageInfo(image);
        EXPECT_EQ(info->width, kWidth);
        EXPECT_EQ(info->height, kHeight);
        EXPECT_EQ(info->format, (uint32_t)vesk_format_r8g8b8a8_unorm);
        EXPECT_EQ(info->mip_levels, 1u);
        const uint32_t needed = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst | vesk_image_flag_array_view;
        EXPECT_EQ(info->flags & needed, needed);
        vesk_image_view_create_info_t view = {};
        vesk_CreateViewImageInfo(&view, image);
        EXPECT_EQ(view.view_type, (uint32_t)vesk_view_type_2d_array); // the GUI's shader samples a 2D array
        const vesk_atlas_region_t& region = Panel().import_preview_region;
        EXPECT_EQ(region.image_bindless_index, vesk_ImageDescriptorIndex(image, kSampledArrayBinding));
        EXPECT_NE(region.image_bindless_index, VESK_NO_BINDLESS_INDEX);
        EXPECT_EQ(region.sampler_bindless_index, kPreviewSampler);
        EXPECT_EQ(region.width, kWidth);
        EXPECT_EQ(region.height, kHeight);
        return test_kit::read_back_levels(gpu.device, image);
    }
    // Whether the dialog's last frame drew the preview texture.
    bool DialogDrewPreview() {
        ImGuiWindow* window = ImGui::FindWindowByName(kImportShapeModal);
        if (!window || !window->DrawList) return false;
        for (const ImDrawCmd& command : window->DrawList->CmdBuffer)
            if (command.TextureId == (ImTextureID)&Panel().import_preview_region) return true;
        return false;
    }
    // Steps frames until nothing is in flight (at most a minute).
    void StepUntilEncoded() {
        for (int i = 0; i < 3000 && ShapeEncodingBusy(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(ShapeEncodingBusy());
        Step();
    }
    static bool WaitForFinished(uint32_t count) {
        for (int i = 0; i < 6000 && FinishedShapeEncodeCount() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return FinishedShapeEncodeCount() >= count;
    }

    test_kit::test_device gpu;
    std::vector<uint8_t> source;
    bool apply_jobs = true; // the frames apply finished jobs, as the interface frame does
};

TEST_F(ImportPreview, ABlockFormatShowsTheImageFirstThenItsCompressedLook) {
    Open();
    // The lossless format needs no blocks: its picture is there at once, nothing queued.
    ASSERT_EQ(Panel().import_format, NarrowestLosslessShapeFormat(AnalyseShapePixels(&Panel().import_bitmap)));
    ASSERT_FALSE(ShapeFormatIsBlockCompressed(Panel().import_format));
    EXPECT_FALSE(Panel().import_preview_pending);
    EXPECT_FALSE(ShapeEncodingBusy());
    EXPECT_EQ(Shown(), Expected(Panel().import_format)) << gpu.log_text();
    EXPECT_TRUE(DialogDrewPreview());
    EXPECT_FALSE(gui_driver_text_shown(driver, kImportShapeModal, kCompressingPreview));

    HoldShapeEncoder(true); // the preview waits, so the dialog can be seen meanwhile
    ChooseFormat(vyr_image_format_rgba_bc7);
    Step();
    EXPECT_TRUE(Panel().import_preview_pending);
    EXPECT_EQ(PendingShapeEncodeCount(), 1u);
    EXPECT_TRUE(gui_driver_text_shown(driver, kImportShapeModal, kCompressingPreview));
    EXPECT_EQ(Shown(), source); // the image as it is, until the compressed look is back
    EXPECT_TRUE(DialogDrewPreview());
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_FALSE(Panel().import_preview_pending);
    EXPECT_FALSE(gui_driver_text_shown(driver, kImportShapeModal, kCompressingPreview));
    const std::vector<uint8_t> compressed = Expected(vyr_image_format_rgba_bc7);
    EXPECT_NE(compressed, source); // the soft glow does not survive BC7 byte for byte
    EXPECT_EQ(Shown(), compressed);
    EXPECT_TRUE(DialogDrewPreview());
}

// A newer choice cancels a queued preview and outdates a finished one: switching from a block
// format to a plain one shows the plain picture at once and the finished job changes nothing.
TEST_F(ImportPreview, PreviewsOutdatedByANewerChoiceAreDropped) {
    Open();
    HoldShapeEncoder(true);
    ChooseFormat(vyr_image_format_rgba_bc7);
    ChooseFormat(vyr_image_format_luminance_bc4);
    EXPECT_EQ(PendingShapeEncodeCount(), 1u); // the BC7 preview never runs
    EXPECT_EQ(ShapeEncodeCount(), 1u);
    apply_jobs = false; // the BC4 preview finishes before the next choice, and waits to be taken back
    HoldShapeEncoder(false);
    ASSERT_TRUE(WaitForFinished(1));
    ChooseFormat(vyr_image_format_luminance_png);
    EXPECT_FALSE(Panel().import_preview_pending);
    apply_jobs = true;
    StepUntilEncoded();
    EXPECT_EQ(Shown(), Expected(vyr_image_format_luminance_png));

    // A preview that comes back after the dialog closed is dropped as well.
    HoldShapeEncoder(true);
    ChooseFormat(vyr_image_format_alpha_bc4);
    const std::vector<uint8_t> before = Shown();
    Click(kImportShapeModal, "Cancel##importshape");
    Step();
    EXPECT_FALSE(gui_driver_popup_open(driver, kImportShapeModal));
    HoldShapeEncoder(false);
    StepUntilEncoded();
    EXPECT_EQ(Shown(), before);
}

} // namespace

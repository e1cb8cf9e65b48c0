// The images of the Markdown views on lavapipe with the validation layer on: an image link names an
// entry of the resource package, which is decoded and uploaded once and shows from the next call at
// its own size; a missing or undecodable entry, an over-long link or no device caches nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "help/help.h"
#include "preview/preview.h"
#include "shape_files/shape_files.h"
#include "support/editor/library_memory.h"
#include "support/temporary_folder.h"
#include "support/vesk/test_device.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kMarkdownSampler = 5;

class MarkdownImages : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        kept_package_path = GetResourcePackagePath();
        ASSERT_NE(gpu.device, nullptr);
    }
    void TearDown() override {
        ReleaseMarkdownImages(&cache, true);
        CloseResourcePackage();
        SetResourcePackagePath(kept_package_path.c_str());
        vesk_WaitForIdleDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        gpu.destroy();
        LibraryMemoryTest::TearDown();
    }
    // A package holding a 3 x 2 PNG under "docs/images/dot.png" and bytes that are no image.
    void WritePackage() {
        std::vector<uint8_t> rgba(3 * 2 * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint8_t)(i * 37);
        vesk_bitmap_t bitmap = {};
        bitmap.width = 3, bitmap.height = 2, bitmap.channels = 4, bitmap.bytes_per_pixel = 4, bitmap.stride = 12;
        bitmap.size = rgba.size();
        bitmap.format = vesk_format_r8g8b8a8_unorm;
        bitmap.data = rgba.data();
        vyr_vector_t<uint8_t> png = {};
        ASSERT_TRUE(EncodeShapePixels(&bitmap, vyr_image_format_rgba_png, 1, 0, 0, false, &png));
        const std::string path = folder.at("images.pkg");
        vyr_package_s* package = vyr__create_package(path.c_str());
        vyr__add_package_bytes(package, "docs/images/dot.png", png.data, png.size);
        const char* broken = "not an image at all";
        vyr__add_package_bytes(package, "docs/images/broken.png", broken, strlen(broken));
        ASSERT_TRUE(vyr__save_package_disk(package));
        vyr__free_package(package);
        png.free();
        CloseResourcePackage();
        SetResourcePackagePath(path.c_str());
    }
    MarkdownImage Image(const std::string& link, vesk_device_t* device) {
        return CachedMarkdownImage(&cache, device, kMarkdownSampler, link.data(), (uint32_t)link.size());
    }

    test_kit::test_device gpu;
    test_kit::temporary_folder folder;
    MarkdownImageCache cache;
    std::string kept_package_path; // the path before the test, given back after it
};

TEST_F(MarkdownImages, AnImageLoadsOnceAndShowsFromTheNextCallAtItsOwnSize) {
    WritePackage();
    EXPECT_FALSE(Image("docs/images/dot.png", nullptr).valid); // no device: nothing loaded or kept
    EXPECT_EQ(cache.entries.size(), 0u);
    EXPECT_FALSE(Image("docs/images/dot.png", gpu.device).valid); // loaded now, shown from the next call
    ASSERT_EQ(cache.entries.size(), 1u);
    const MarkdownImage shown = Image("docs/images/dot.png", gpu.device);
    ASSERT_TRUE(shown.valid);
    EXPECT_EQ(cache.entries.size(), 1u); // not loaded twice
    EXPECT_EQ(shown.size.x, 3.0f);
    EXPECT_EQ(shown.size.y, 2.0f);
    const MarkdownImageEntry& entry = cache.entries.data[0];
    EXPECT_EQ(shown.texture, (ImTextureID)entry.region);
    EXPECT_NE(entry.region->image_bindless_index, VESK_NO_BINDLESS_INDEX);
    EXPECT_EQ(entry.region->sampler_bindless_index, kMarkdownSampler);
    EXPECT_EQ(shown.uv0.x, 0.0f);
    EXPECT_EQ(shown.uv1.y, 1.0f);
    vesk_image_t* image = vesk_GetImage(entry.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(vesk_ImageInfo(image)->width, 3u);
    EXPECT_EQ(vesk_ImageInfo(image)->height, 2u);
}

TEST_F(MarkdownImages, AMissingOrBrokenEntryOrAnOverLongLinkCachesNothingAndIsTriedAgain) {
    WritePackage();
    const std::string kLinks[] = {"docs/images/none.png", "docs/images/broken.png", std::string(300, 'a'), ""};
    for (const std::string& link : kLinks) {
        EXPECT_FALSE(Image(link, gpu.device).valid) << link;
        EXPECT_FALSE(Image(link, gpu.device).valid) << link;
    }
    EXPECT_EQ(cache.entries.size(), 0u);
}

} // namespace

// Shape records without a GPU: the default image and shape, the PNG write callback, and the
// shape loader callbacks fed crafted library records (NaN, negative or huge sizes and frame counts,
// raw pixels past the file, frames that do not fit their sheet), directly and through a package.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "shapes/shape_store.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_memory.h"
#include "support/editor/shape_records.h"
#include "support/vyr/package_image.h"

using namespace vyr_editor;

namespace {

std::string StorePng(uint32_t width, uint32_t height) { return test_kit::PngBytes(width, height, 200); }

vyr_image_data_s Record(uint32_t format, float width, float height, float frames, uint64_t key = 77) {
    return test_kit::ShapeRecord(format, width, height, frames, key);
}

class ShapeStore : public test_kit::LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        TakeUnreadableShapeCount();
    }
    void TearDown() override {
        ReleaseShapes(&shapes);
        LibraryMemoryTest::TearDown();
    }
    Shapes shapes;
};

TEST_F(ShapeStore, DefaultImageAndShapeAreTheWhiteDisc) {
    ShapeImage* image = AddDefaultShapeImage(&shapes.library_shape_images);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frame_width, 8u);
    EXPECT_EQ(image->frame_count, 1u);
    EXPECT_EQ(image->format, (uint32_t)vyr_image_format_rgba_raw);
    ASSERT_EQ(image->bitmap.size, 256u);
    EXPECT_EQ(memcmp(image->bitmap.data, vyr_default_shape, 256), 0);
    // Row 0 is white at columns 3 and 4 only; row 3 is white all across.
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(vyr_default_shape[x * 4 + 3], (x == 3 || x == 4) ? 255 : 0) << x;
        EXPECT_EQ(vyr_default_shape[(3 * 8 + x) * 4], 255) << x;
    }
    const uint64_t key = AddDefaultShape(&shapes, image);
    EXPECT_EQ(key, DefaultShapeKey());
    const ParticleShape& shape = shapes.library_shapes.data[shapes.library_shapes.GetIndex(key)];
    EXPECT_STREQ(shape.name.text, "default_shape.png"); // the same file every opened library holds
    EXPECT_EQ(shape.file_bytes.size, DefaultShapeFile().size());
    EXPECT_EQ(shape.format, (uint32_t)vyr_image_format_rgba_png);
    EXPECT_FLOAT_EQ(shape.size[0], 8.0f);
    EXPECT_EQ(shape.region, image->regions);
    // Another library's default shape has the same key; a second add keeps the one record.
    EXPECT_EQ(AddDefaultShape(&shapes, image), key);
    EXPECT_EQ(shapes.library_shapes.size(), 1u);
}

TEST_F(ShapeStore, StillRecordRefusesASecondRecordForOneImage) {
    ShapeImage* image = AddDefaultShapeImage(&shapes.library_shape_images);
    const float size[2] = {8.0f, 8.0f};
    EXPECT_EQ(AddShapeMemory(&shapes.library_shapes, image, "folder/smoke.png", "abc", 3, size, 41), 41u);
    EXPECT_EQ(AddShapeMemory(&shapes.library_shapes, image, "other.png", "abcd", 4, size, 42), 0u);
    ASSERT_EQ(shapes.library_shapes.size(), 1u);
    const ParticleShape& shape = shapes.library_shapes.data[0];
    EXPECT_STREQ(shape.name.text, "smoke.png");
    EXPECT_STREQ(shape.label.text, "folder/smoke.png");
    EXPECT_EQ(shape.file_bytes.size, 3u);
    EXPECT_EQ(shape.frame_regions, nullptr);
    EXPECT_TRUE(shape.analysis.grey && shape.analysis.opaque && shape.analysis.white);
}

TEST_F(ShapeStore, PngWriteCallbackAppendsEveryCall) {
    vyr_stream_s stream = {};
    SavePngToMemory(&stream, (void*)"abc", 3);
    SavePngToMemory(&stream, (void*)"de", 2);
    ASSERT_EQ(stream.size, 5u);
    EXPECT_EQ(memcmp(stream.data, "abcde", 5), 0);
    stream.Free();
}

TEST_F(ShapeStore, BitmapInfoTellsAllWhite) {
    std::vector<uint8_t> rgba(4 * 4, 255);
    vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, 2, 2);
    EXPECT_EQ(GetBitmapInfo(&bitmap).all_white, 1);
    rgba[4 + 1] = 254;
    EXPECT_EQ(GetBitmapInfo(&bitmap).all_white, 0);
    rgba[4 + 1] = 255;
    rgba[3] = 0; // alpha does not count
    EXPECT_EQ(GetBitmapInfo(&bitmap).all_white, 1);
    EXPECT_EQ(GetBitmapInfo(&bitmap).second, 1);
    EXPECT_EQ(GetBitmapInfo(&bitmap).third, 0);
}

// A PNG record with format 0 is detected as PNG; a 4-frame sheet record gives one image of 4 layers.
TEST_F(ShapeStore, LoaderDecodesAndKeysTheRecord) {
    const std::string png = StorePng(128, 128);
    vyr_image_data_s record = Record(vyr_image_format_unknown, 64, 64, 4);
    ShapeLoader("sheet.png", &record, png.data(), (int)png.size(), &shapes);
    EXPECT_EQ(record.format, (uint32_t)vyr_image_format_rgba_png);
    ASSERT_EQ(shapes.library_shape_images.images.size, 1u);
    ShapeImage* image = shapes.library_shape_images.images[0];
    EXPECT_EQ(image->frame_count, 4u);
    EXPECT_EQ(image->frame_width, 64u);
    EXPECT_EQ(image->bitmap.width, 128u);
    EXPECT_EQ(vyr_GetImagePointer(&record), image->regions);
    const ParticleShape& shape = shapes.library_shapes.data[shapes.library_shapes.GetIndex(77)];
    EXPECT_EQ(shape.frame_count, 4u);
    EXPECT_EQ(shape.frame_regions, image->regions);
    EXPECT_EQ(shape.format, (uint32_t)vyr_image_format_rgba_png);
    EXPECT_EQ(shape.file_bytes.size, png.size());
    EXPECT_EQ(TakeUnreadableShapeCount(), 0u);
    // The import and preset loaders fill their own map and store.
    vyr_image_data_s imported = Record(vyr_image_format_rgba_png, 128, 128, 1, 78);
    ShapeLoaderImporter("a.png", &imported, png.data(), (int)png.size(), &shapes);
    vyr_image_data_s preset = Record(vyr_image_format_rgba_png, 128, 128, 1, 79);
    PresetShapeLoader("b.png", &preset, png.data(), (int)png.size(), &shapes);
    EXPECT_EQ(shapes.import_shapes.size(), 1u);
    EXPECT_EQ(shapes.import_shape_images.images.size, 1u);
    EXPECT_EQ(shapes.preset_shape_images.images.size, 1u);
    EXPECT_EQ(shapes.preset_shapes.size(), 1u) << "preset shapes outlive a new or opened library";
    EXPECT_EQ(shapes.library_shapes.size(), 1u);
}

// A block shape's record gets its KTX2 levels for the upload, owned apart from the file bytes.
TEST_F(ShapeStore, LoadedBlockShapeHoldsItsLevels) {
    const std::vector<uint8_t> file = ktx2_test::ShapeFile(vyr_image_format_rgba_bc7, 16, 16, 1, true);
    ASSERT_FALSE(file.empty());
    vyr_image_data_s record = Record(vyr_image_format_rgba_bc7, 16, 16, 1);
    ShapeLoader("glow.ktx2", &record, file.data(), (int)file.size(), &shapes);
    ShapeImage* image = shapes.library_shape_images.images[0];
    ASSERT_NE(image->block_levels, nullptr);
    EXPECT_EQ(image->block_levels->level_count, 5u);
    EXPECT_NE(image->bitmap.data, nullptr);
    // Attaching again replaces the record; a plain format gets none.
    const ParticleShape& shape = shapes.library_shapes.data[0];
    EXPECT_TRUE(AttachShapeBlockLevels(image, &shape.file_bytes));
    image->format = vyr_image_format_rgba_png;
    EXPECT_FALSE(AttachShapeBlockLevels(image, &shape.file_bytes));
    EXPECT_EQ(image->block_levels, nullptr);

    // A file of level 0 alone that leaves its mips to the reader (levelCount 0) gets no block levels:
    // its decoded pixels are uploaded, with the mip chain the upload makes.
    const std::vector<uint8_t> base = ktx2_test::BaseLevelFile(145, 16, 16, 16, 0x40);
    vyr_image_data_s mipless = Record(vyr_image_format_rgba_bc7, 16, 16, 1, 78);
    ShapeLoader("base.ktx2", &mipless, base.data(), (int)base.size(), &shapes);
    EXPECT_EQ(TakeUnreadableShapeCount(), 0u);
    ShapeImage* decoded = shapes.library_shape_images.images[1];
    EXPECT_NE(decoded->bitmap.data, nullptr);
    EXPECT_EQ(decoded->block_levels, nullptr);
}

// Crafted records: each is counted unreadable once and kept without pixels (drawing blank), with a
// frame count of 1; nothing is decoded or allocated from the crafted numbers.
TEST_F(ShapeStore, CraftedRecordsAreCountedUnreadableAndKeptBlank) {
    const std::string png = StorePng(64, 64);
    const std::string raw(16, '\x7f');
    // A PNG whose image-data chunk claims 256 MiB: the decoder would allocate that before finding
    // the file 80 bytes long.
    std::string long_chunk = StorePng(8, 8);
    const size_t idat = long_chunk.find("IDAT");
    long_chunk.replace(idat - 4, 4, std::string("\x10\x00\x13\x49", 4));
    // A PNG header of 16384 x 16384 with almost no image data: more pixels than its bytes inflate to.
    std::string huge_header = StorePng(1, 1);
    huge_header.replace(16, 8, std::string("\x00\x00\x40\x00\x00\x00\x40\x00", 8));
    struct Case {
        const char* what;
        uint32_t format;
        float width, height, frames;
        const std::string* bytes;
    };
    const Case cases[] = {
        {"NaN width", vyr_image_format_rgba_png, NAN, 64, 1, &png},
        {"NaN frames", vyr_image_format_rgba_png, 32, 32, NAN, &png},
        {"negative height", vyr_image_format_rgba_png, 64, -64, 1, &png},
        {"negative frames", vyr_image_format_rgba_png, 32, 32, -4, &png},
        {"huge width", vyr_image_format_rgba_png, 1e9f, 64, 1, &png},
        {"infinite height", vyr_image_format_rgba_png, 64, INFINITY, 1, &png},
        {"huge frames", vyr_image_format_rgba_png, 1, 1, 4096, &png},
        {"frames past the sheet", vyr_image_format_rgba_png, 64, 64, 2, &png},
        {"frame wider than the sheet", vyr_image_format_rgba_png, 16384, 1, 2, &png},
        {"raw pixels past the file", vyr_image_format_rgba_raw, 16384, 16384, 1, &raw},
        {"raw size of 0", vyr_image_format_rgba_raw, 0, 0, 1, &raw},
        {"unknown format", 12, 64, 64, 1, &png},
        {"not an image", vyr_image_format_rgba_png, 64, 64, 1, &raw},
        {"PNG chunk past the file", vyr_image_format_rgba_png, 8, 8, 1, &long_chunk},
        {"PNG pixels past what its bytes hold", vyr_image_format_rgba_png, 8, 8, 1, &huge_header},
    };
    uint64_t key = 100;
    for (const Case& c : cases) {
        vyr_image_data_s record = Record(c.format, c.width, c.height, c.frames, ++key);
        ShapeLoader(c.what, &record, c.bytes->data(), (int)c.bytes->size(), &shapes);
        EXPECT_EQ(TakeUnreadableShapeCount(), 1u) << c.what;
        const uint32_t index = shapes.library_shapes.GetIndex(key);
        ASSERT_NE(index, VYR_NONE) << c.what;
        const ParticleShape& shape = shapes.library_shapes.data[index];
        ASSERT_NE(shape.image, nullptr) << c.what;
        EXPECT_EQ(shape.image->bitmap.data, nullptr) << c.what;
        EXPECT_EQ(shape.image->frame_count, 1u) << c.what;
        EXPECT_EQ(ShapeImagePlainBytes(shape.image), 0u) << c.what;
        EXPECT_EQ(record.frame_count, 1.0f) << c.what;
        EXPECT_TRUE(isfinite(record.width) && record.width >= 0.0f && record.width <= 16384.0f) << c.what;
        EXPECT_EQ(vyr_GetImagePointer(&record), shape.image->regions) << c.what;
    }
    // A raw shape whose file holds its pixels loads.
    const std::string pixels(2 * 2 * 4, '\x10');
    vyr_image_data_s record = Record(vyr_image_format_rgba_raw, 2, 2, 1, 999);
    ShapeLoader("raw", &record, pixels.data(), (int)pixels.size(), &shapes);
    EXPECT_EQ(TakeUnreadableShapeCount(), 0u);
    EXPECT_NE(shapes.library_shapes.data[shapes.library_shapes.GetIndex(999)].image->bitmap.data, nullptr);
}

// Through a package: shape lines whose sizes and frame counts the library reader lets through (up
// to 65536 a side and 4096 frames) but no shape may have are refused by the editor's loader.
TEST_F(ShapeStore, PackageShapeLinesPastTheLimitsAreRefused) {
    const std::string png = StorePng(8, 8);
    const std::string text = test_kit::Lines({"library_version=1", "file_version=6", "16776966", "big,0,1,65536,65536,5,1,big.raw",
                                    "many,1,4096,8,8,1,2,many.png", "fine,2,1,8,8,1,3,fine.png", "16776967", "16776972"});
    const std::string image = test_kit::PackageImage(text, {{"big.raw", std::string(64, 'x')}, {"many.png", png + " "}, {"fine.png", png}});
    vyr_library_s* library =
        vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), ShapeLoader, EditorShapeUV, &shapes);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(TakeUnreadableShapeCount(), 2u);
    EXPECT_EQ(shapes.library_shapes.size(), 3u);
    uint32_t with_pixels = 0;
    for (ShapeImage* image_record : shapes.library_shape_images.images) with_pixels += image_record->bitmap.data != nullptr;
    EXPECT_EQ(with_pixels, 1u);
    vyr_FreeLibrary(library);
}

} // namespace

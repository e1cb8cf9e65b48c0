// KTX textures on lavapipe with the validation layer on: files written by the test kit's KTX 1 writer
// are loaded into images whose every mip level and layer reads back byte for byte as written (a
// mipmapped 2D texture, a cube map, an array of cube maps viewed as a cube array, a 2D array, block
// formats with partial blocks, the other byte order), and files the loader must refuse (missing, cut
// short, damaged, in a format it cannot upload, 3D, larger than the GPU's images) give the null
// handle with a line saying why, and leave no image behind.

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/vesk/test_device.h"
#include "support/vesk/image_readback.h"
#include "support/vesk/ktx1_writer.h"

#include "assets/ktx_textures.h"
#include "resources/images.h"
#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_kit::Ktx1Texture;
using test_kit::MakeKtx1;
using test_kit::WriteKtx1;

// A file in a folder of the test's own, removed at the end of its scope.
struct fixture_file {
    // Members are built in declaration order and path is made from folder.path, so folder must
    // stay first. It is also destroyed after the destructor's body, by which time the file in it
    // has been unlinked.
    test_kit::temporary_folder folder;
    std::string path;
    explicit fixture_file(const Bytes& bytes, const char* name = "texture.ktx") : path(folder.path + "/" + name) {
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        // A constructor cannot use the fatal ASSERT macros, so a failed open is recorded above and
        // left here, before fwrite and fclose would get a null FILE.
        if (!file) return;
        // Empty input still leaves a file of zero bytes, which the "empty" refusal case relies on;
        // only the write is skipped, as data() of an empty vector may be null.
        if (!bytes.empty()) {
            EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        }
        fclose(file);
    }
    ~fixture_file() { unlink(path.c_str()); }
};

// Loads with the console captured; returns what was printed.
std::string LoadCapturingConsole(vesk_device_t* device, const std::string& path, vesk_image_handle* handle) {
    // GoogleTest allows one stdout capture at a time. Nothing between start and end can return
    // early, so the next call can start its own.
    testing::internal::CaptureStdout();
    *handle = vesk_LoadKTX(device, path.c_str());
    return testing::internal::GetCapturedStdout();
}

// Joins the levels in order, level 0 first and with no padding, which is the layout both the
// loaded record and the GPU read-back are compared with.
Bytes Concatenated(const std::vector<Bytes>& levels) {
    Bytes all;
    for (const Bytes& level : levels) all.insert(all.end(), level.begin(), level.end());
    return all;
}

TEST(KtxTextures, LoadedRecordHoldsEveryLevel) {
    // 256 x 64 with 9 levels: each level's size, offset and extent, one buffer for all.
    const Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgba8(), 256, 64, 9);
    fixture_file file(WriteKtx1(texture));
    vesk_image_collection_t loaded;
    // The device is null: this test checks the host-side record alone and needs no GPU. The
    // assertion is fatal because loaded has not been set up before this call.
    ASSERT_TRUE(vesk__load_ktx(&loaded, nullptr, file.path.c_str()));
    // Each side halves per level and stops at 1: the height gets there at level 6, while the width
    // goes on to level 8.
    const uint32_t extents[9][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(loaded.bitmap_array.layer_count, 9u);
    // Running sum of the sizes so far, as levels must lie back to back: level 0 takes 256 x 64 x 4
    // = 65536 bytes, so level 1 starts at 65536 and, with its 16384 bytes, level 2 at 81920.
    uint64_t offset = 0;
    for (uint32_t level = 0; level < 9; level++) {
        const vesk_bitmap_meta_t& record = loaded.bitmap_array.layers[level];
        EXPECT_EQ(record.width, extents[level][0]) << level;
        EXPECT_EQ(record.height, extents[level][1]) << level;
        EXPECT_EQ(record.size, (uint64_t)extents[level][0] * extents[level][1] * 4) << level;
        EXPECT_EQ(record.offset, offset) << level;
        offset += record.size;
    }
    // After the loop offset is the sum of all nine levels, 87388 bytes.
    EXPECT_EQ(loaded.bitmap_array.total_size, offset);
    EXPECT_EQ(Bytes(loaded.bitmap_array.data, loaded.bitmap_array.data + offset), Concatenated(texture.levels));
    EXPECT_EQ(loaded.format, (uint32_t)vesk_format_r8g8b8a8_unorm);
    EXPECT_EQ(loaded.texture_layer_count, 1u);
    EXPECT_EQ(loaded.flags, (uint32_t)vesk_image_collection_loaded_texture);
    EXPECT_EQ(loaded.copy_regions, nullptr);
    vesk_FreeImageCollection(&loaded);
}

TEST(KtxTextures, UploadsReadBackByteForByte) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    struct Case {
        const char* name;
        Ktx1Texture texture;
        // Expected results. Cube faces count as layers, so one cube map has 6 and an array of two
        // has 2 x 6 = 12.
        uint32_t layers, view_type, collection_flags;
    };
    Ktx1Texture swapped = MakeKtx1(test_kit::Ktx1R16f(), 6, 5, 3, 2);
    // The read-back is still compared with swapped.levels, so the file's byte order must not show
    // in the 16-bit texels on the GPU.
    swapped.other_byte_order = true;
    const uint32_t loaded = vesk_image_collection_loaded_texture;
    const uint32_t cube = vesk_image_collection_cube_map, array = vesk_image_collection_array;
    // For the partial blocks: BC1 packs 4 x 4 pixels into 8 bytes, so 10 x 6 needs 3 x 2 blocks
    // (48 bytes) and the next level, 5 x 3, needs 2 x 1 (16 bytes).
    const std::vector<Case> cases = {
        {"2D RGBA8 256 x 64, 9 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 256, 64, 9), 1, vesk_view_type_2d, loaded},
        {"cube map RGBA8 16 x 16, 5 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 16, 16, 5, 0, 6), 6, vesk_view_type_cube,
         loaded | cube},
        {"array of 2 cube maps 8 x 8, 4 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 8, 8, 4, 2, 6), 12,
         vesk_view_type_cube_array, loaded | cube | array},
        {"array of 3 RGBA8 layers 7 x 5, 3 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 7, 5, 3, 3), 3,
         vesk_view_type_2d_array, loaded | array},
        {"BC1 10 x 6, 4 levels: partial blocks", MakeKtx1(test_kit::Ktx1Bc1(), 10, 6, 4), 1, vesk_view_type_2d, loaded},
        {"BC7 cube 8 x 8, 4 levels", MakeKtx1(test_kit::Ktx1Bc7(), 8, 8, 4, 0, 6), 6, vesk_view_type_cube, loaded | cube},
        {"R16F array in the other byte order", swapped, 2, vesk_view_type_2d_array, loaded | array},
        {"mip count 0: one level", MakeKtx1(test_kit::Ktx1Rgba8(), 4, 4, 0), 1, vesk_view_type_2d, loaded},
        {"R16F 1D 9 wide: one row high", MakeKtx1(test_kit::Ktx1R16f(), 9, 0, 4), 1, vesk_view_type_2d, loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture_file file(WriteKtx1(c.texture));
        vesk_image_collection_t record;
        // The file is loaded twice: here for the record's flags, which the image handle does not
        // give, and below through the public call that uploads it.
        ASSERT_TRUE(vesk__load_ktx(&record, gpu.device, file.path.c_str()));
        EXPECT_EQ(record.flags, c.collection_flags);
        vesk_FreeImageCollection(&record);

        vesk_image_handle handle;
        const std::string console = LoadCapturingConsole(gpu.device, file.path, &handle);
        vesk_image_t* image = vesk_GetImage(handle);
        ASSERT_NE(image, nullptr) << console;
        EXPECT_EQ(console, "");
        EXPECT_EQ(image->info.width, c.texture.width);
        // A 1D texture has height 0 in the file but becomes an image one row high.
        EXPECT_EQ(image->info.height, c.texture.height ? c.texture.height : 1u);
        // A file may state 0 mip levels and still store one, so the expected count is that of the
        // stored levels.
        EXPECT_EQ(image->info.mip_levels, test_kit::Ktx1StoredLevels(c.texture));
        EXPECT_EQ(image->info.layer_count, c.layers);
        EXPECT_EQ(vesk__whole_image_view_type(&image->info), c.view_type);
        // Only the low 16 bits are compared; cube maps differ from the rest by the one bit 0x400.
        EXPECT_EQ(image->info.flags & 0xFFFF, (c.collection_flags & cube) ? 0x589u : 0x189u);
        // 5 is VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL.
        EXPECT_EQ(vesk_ImageRawLayout(image), 5u) << "ready for sampling";
        EXPECT_EQ(test_kit::read_back_levels(gpu.device, image), Concatenated(c.texture.levels));
        vesk_FreeImageNow(handle);
    }
    // Each case freed its image, so only the device's own may remain.
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), test_kit::kDeviceImages);
}

TEST(KtxTextures, RefusedFilesGiveNoImage) {
    test_kit::test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    const Bytes good = WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8(), 16, 16, 5));
    Bytes cut = good;
    // The pixels alone take 1024 + 256 + 64 + 16 + 4 = 1364 bytes, so half the file keeps the
    // 64-byte header but loses pixel data.
    cut.resize(good.size() / 2);
    Bytes damaged = good;
    // Byte 3 is the X in the identifier that opens a KTX file; all other bytes stay valid, so
    // nothing else can cause the refusal.
    damaged[3] = 'Y';
    Ktx1Texture volume = MakeKtx1(test_kit::Ktx1Rgba8(), 4, 4, 1);
    volume.depth = 3;
    // The depth was changed after MakeKtx1, so the levels are filled again to match it before the
    // file is written.
    test_kit::Ktx1FillLevels(volume);
    Ktx1Texture etc2 = MakeKtx1(test_kit::Ktx1Compressed(vesk__gl_compressed_rgb8_etc2, vesk__gl_rgb, 4, 4, 8), 8, 8, 1);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* console; // what the line on standard output starts with
    };
    const std::vector<Case> cases = {
        {"cut in half", cut, "Tiny_Ktx ERROR: "},
        {"a damaged identifier", damaged, "Tiny_Ktx ERROR: "},
        {"empty", Bytes(), "Tiny_Ktx ERROR: "},
        {"R8G8B8A8 USCALED", WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8Uscaled(), 4, 4, 1)), "KTX file "},
        {"3D", WriteKtx1(volume), "KTX file "},
        {"ETC2, which this GPU cannot sample", WriteKtx1(etc2), "KTX file "},
        {"wider than the GPU's images", WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8(), 32768, 1, 1)), "KTX file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture_file file(c.bytes);
        vesk_image_handle handle;
        const std::string console = LoadCapturingConsole(gpu.device, file.path, &handle);
        EXPECT_EQ(handle.value, 0u);
        // rfind from position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(console.rfind(c.console, 0), 0u) << console;
    }
    vesk_image_handle handle;
    const std::string missing = gpu.folder.path + "/missing.ktx";
    // The path is known here, so the whole line is compared, not just its start.
    EXPECT_EQ(LoadCapturingConsole(gpu.device, missing, &handle), "Failed to open KTX file: " + missing + "\n");
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), test_kit::kDeviceImages)
        << "no image left behind";
}

} // namespace

// Images, views and their transfers on lavapipe, with the validation layer (synchronization
// validation included) failing the test on any message: creation of every kind of image, uploads
// read back byte for byte, generated mips against a box filter, the refusal of mips on block formats,
// destruction and the bindless indexes an image gives back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "buffers/buffers.h"
#include "device/device.h"
#include "resources/images.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_immediate.h"

using test_kit::test_device;

namespace {

// Upload needs transfer destination usage and read-back needs transfer source usage, so each image
// built from these flags can go both ways in the tests below.
constexpr uint32_t kTextureFlags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_src |
                                   vesk_image_flag_transfer_dst;

// The C++ standard fixes the sequence of std::mt19937, so a seed gives the same bytes on every
// platform and a failing comparison can be repeated. Each byte is the low 8 bits of one 32-bit
// draw.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = (uint8_t)(generator() & 0xFF);
    return bytes;
}

// The default of one mip matters for uploads: a test that wants a chain either passes a count or
// adds the generate flag to the result.
vesk_image_info_t texture_info(uint32_t width, uint32_t height, uint32_t format, uint32_t mips = 1) {
    vesk_image_info_t info = vesk_CreateImageInfo(width, height);
    info.format = format;
    info.mip_levels = mips;
    info.flags = kTextureFlags;
    return info;
}

TEST(GpuImages, EveryKindOfImageIsMadeWithItsDefaultView) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    uint32_t before = vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images);
    EXPECT_EQ(before, test_kit::kDeviceImages) << "the default 2D and cube images and the overlay font";

    // Order matters here: the checks after the loop pick rows by position (0, 1, 8, 9 and 10) and
    // expect 11 new images. Add a row at the end and raise that count; a row put in the middle
    // would shift the checks onto other kinds.
    struct kind {
        const char* name;
        uint32_t width, height, depth, layers, format, flags;
    } kinds[] = {
        {"2D with a full chain", 64, 32, 1, 1, 37, kTextureFlags | vesk_image_flag_generate_mipmaps},
        {"cube", 16, 16, 1, 6, 37, kTextureFlags | vesk_image_flag_cubemap},
        {"cube array", 16, 16, 1, 12, 37, kTextureFlags | vesk_image_flag_cubemap},
        {"2D array of one layer", 16, 16, 1, 1, 37, kTextureFlags | vesk_image_flag_array_view},
        {"2D array", 16, 16, 1, 3, 37, kTextureFlags},
        {"volume", 8, 8, 4, 1, 37, kTextureFlags},
        {"depth attachment", 32, 32, 1, 1, vesk_format_d32_sfloat, vesk_image_flag_depth_attachment | vesk_image_flag_sampled},
        {"depth and stencil", 32, 32, 1, 1, vesk_format_d24_unorm_s8_uint,
         vesk_image_flag_depth_attachment | vesk_image_flag_sampled},
        {"storage", 8, 8, 1, 1, vesk_format_r16g16b16a16_sfloat, vesk_image_flag_storage | vesk_image_flag_sampled},
        {"host visible", 8, 8, 1, 1, 37, vesk_image_flag_host_visible | vesk_image_flag_host_coherent | vesk_image_flag_transfer_dst},
        {"large enough for its own memory", 1024, 1024, 1, 1, 37, kTextureFlags},
    };
    std::vector<vesk_image_handle> handles;
    for (const kind& k : kinds) {
        vesk_image_info_t info = vesk_CreateImageInfo3D(k.width, k.height, k.depth);
        info.layer_count = k.layers;
        info.format = k.format;
        info.flags = k.flags;
        // The cubemap bit is masked out, so the question covers only the other flags of the row.
        // Asserting here stops with the row's name before an unsupported format reaches image
        // creation.
        ASSERT_TRUE(vesk_IsImageFormatSupported(gpu.device, k.format, k.flags & ~(uint32_t)vesk_image_flag_cubemap)) << k.name;
        vesk_image_handle handle = vesk_CreateImage(gpu.device, &info);
        vesk_image_t* image = vesk_GetImage(handle);
        ASSERT_NE(image, nullptr) << k.name;
        // Vulkan allows a view only on an image with some usage that a view can serve, and
        // transfer usage alone is not enough. Only the host visible row has none of these three
        // flags, so it alone expects a null view.
        bool viewable = k.flags & (vesk_image_flag_sampled | vesk_image_flag_depth_attachment | vesk_image_flag_storage);
        EXPECT_EQ(image->default_view.view != nullptr, viewable) << k.name << ": a transfer-only image has no view";
        EXPECT_EQ(vesk_ImageInfo(image)->aspect_flags, vesk__format_view_aspect(k.format)) << k.name;
        auto* backend = (vesk_image_backend_t*)image->backend;
        // The view aspect and the barrier aspect are checked apart because they can differ for a
        // combined format: a shader reads depth or stencil through a view of one aspect, while a
        // layout barrier normally has to name both.
        EXPECT_EQ(backend->aspect, vesk__format_barrier_aspect(k.format)) << k.name;
        handles.push_back(handle);
    }
    // The larger side sets the length of the chain: 64x32 goes through widths 64, 32, 16, 8, 4, 2,
    // 1, which is 7 levels, with the height held at 1 once it gets there.
    EXPECT_EQ(vesk_ImageInfo(vesk_GetImage(handles[0]))->mip_levels, 7u);
    EXPECT_EQ(vesk_ImageRawLayout(vesk_GetImage(handles[8])), (uint32_t)VK_IMAGE_LAYOUT_GENERAL) << "storage images start general";
    EXPECT_EQ(vesk_ImageRawLayout(vesk_GetImage(handles[0])), (uint32_t)VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_NE(vesk_ImageInfo(vesk_GetImage(handles[9]))->flags & vesk_image_flag_dedicated_memory, 0u) << "host visible";
    EXPECT_NE(vesk_ImageInfo(vesk_GetImage(handles[10]))->flags & vesk_image_flag_dedicated_memory, 0u) << "4 MiB";
    // The cube needs only 16 x 16 x 4 bytes x 6 faces = 6144 bytes, against 4 MiB for the image
    // above, so it shares a block instead of having its own memory.
    EXPECT_EQ(vesk_ImageInfo(vesk_GetImage(handles[1]))->flags & vesk_image_flag_dedicated_memory, 0u) << "a pool block";
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), before + 11);

    // A created but not yet alive image does not resolve.
    vesk_image_info_t info = texture_info(4, 4, 37);
    // This is the lower-level creation call, which leaves the last step to its caller: the handle
    // exists, but lookups give null until vesk__mark_image_alive is called on it.
    vesk_image_handle reserved = vesk__create_image(gpu.device, &info);
    EXPECT_EQ(vesk_GetImage(reserved), nullptr);
    vesk__mark_image_alive(reserved);
    EXPECT_NE(vesk_GetImage(reserved), nullptr);

    // Format questions outside the formats there are are not asked of the GPU.
    EXPECT_FALSE(vesk_IsImageFormatSupported(gpu.device, 0, vesk_image_flag_sampled));
    EXPECT_FALSE(vesk_IsImageFormatSupported(gpu.device, 186, vesk_image_flag_sampled));
    EXPECT_FALSE(vesk_IsImageFormatSupported(gpu.device, vesk_format_astc_4x4_unorm_block, vesk_image_flag_sampled))
        << "lavapipe has no ASTC";
    EXPECT_TRUE(vesk_IsImageFormatSupported(gpu.device, vesk_format_bc7_unorm_block, vesk_image_flag_sampled));
    // Images left alive go with the device.
}

TEST(GpuImages, ViewsAndViewArraysAreMadeAndFreed) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    // Five levels are the full chain of a 16x16 image (16, 8, 4, 2, 1), and two layers make the
    // view that covers all of it an array view.
    vesk_image_info_t info = texture_info(16, 16, 37, 5);
    info.layer_count = 2;
    vesk_image_t* image = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    ASSERT_NE(image, nullptr);

    vesk_image_view_create_info_t whole;
    vesk_CreateViewImageInfo(&whole, image);
    EXPECT_EQ(whole.view_type, (uint32_t)vesk_view_type_2d_array);
    EXPECT_EQ(whole.mip_count, 5u);
    EXPECT_EQ(whole.layer_count, 2u);
    // A plain 2D view may cover only one layer in Vulkan, so this one narrows the image to a
    // single level and layer, where the view above takes everything.
    vesk_image_view_create_info_t one = {vesk_view_type_2d, 2, 1, 1, 1};
    vesk_image_view_handle first = vesk_CreateImageView(gpu.device, image, &whole);
    vesk_image_view_handle second = vesk_CreateImageView(gpu.device, image, &one);
    vesk_image_view_array_handle mips = vesk_CreateImageViewsPerMip(gpu.device, image);
    ASSERT_NE(vesk_GetImageView(first), nullptr);
    ASSERT_NE(vesk_GetImageView(second), nullptr);
    ASSERT_NE(vesk_GetImageViewArray(mips), nullptr);
    EXPECT_EQ(vesk_GetImageViewArray(mips)->count, 5u);

    // A view array's views go into per-mip bindless slots.
    uint32_t* indexes = vesk_AcquireImageMipIndexes(gpu.device, image, vesk_GetImageViewArray(mips),
                                                    vesk_bindless_binding_texture_arrays, vesk_descriptor_type_sampled_image);
    EXPECT_EQ(vesk__vec_count(indexes), 5u);

    // The immediate free needs no device update: the handle stops resolving at once. The other
    // view and the array take the deferred path, which the updates below drive.
    vesk_FreeImageViewNow(first);
    EXPECT_EQ(vesk_GetImageView(first), nullptr);
    vesk_FreeImageView(second);
    vesk_FreeImageView(second); // queued once
    vesk_FreeImageViewArray(mips);
    EXPECT_NE(vesk_GetImageView(second), nullptr) << "destroyed two device updates later";
    // The deferred objects need two updates before they go; the third leaves a margin, so the
    // checks below don't depend on the exact update that destroys them.
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_GetImageView(second), nullptr);
    EXPECT_EQ(vesk_GetImageViewArray(mips), nullptr);
    // A null lookup only shows that the handle is stale; the zero count shows that the array also
    // left the device's store.
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_image_view_arrays), 0u);
}

TEST(GpuImages, FreedImagesGiveTheirBindlessIndexesBack) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = texture_info(4, 4, 37);
    vesk_image_handle deferred = vesk_CreateImage(gpu.device, &info);
    vesk_image_handle now = vesk_CreateImage(gpu.device, &info);
    std::vector<uint8_t> pixels = random_bytes(64, 7);
    // The upload leaves the image in the shader-read layout, which it should have before its
    // descriptor is written. The 64 bytes are 4 x 4 texels of 4 bytes.
    ASSERT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), pixels.size(), vesk_GetImage(deferred), 4, 4), 1);
    ASSERT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), pixels.size(), vesk_GetImage(now), 4, 4), 1);
    uint32_t a = vesk_AcquireSampledImageIndex(gpu.device, vesk_GetImage(deferred), vesk_bindless_binding_textures);
    uint32_t b = vesk_AcquireSampledImageIndex(gpu.device, vesk_GetImage(now), vesk_bindless_binding_textures);
    EXPECT_EQ(vesk_ImageDescriptorIndex(vesk_GetImage(now), vesk_bindless_binding_textures), b);
    // An image keeps a separate index for each binding, and a binding it was never put into
    // answers with the no-index value rather than 0, which is a valid slot.
    EXPECT_EQ(vesk_ImageDescriptorIndex(vesk_GetImage(now), vesk_bindless_binding_samplers), VESK_NO_BINDLESS_INDEX);

    // No release call comes first: freeing the image gives back the index it holds, so the slot is
    // already invalid two lines down.
    vesk_FreeImageNow(now);
    EXPECT_EQ(vesk_GetImage(now), nullptr);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, b, vesk_bindless_binding_textures));
    vesk_FreeImage(deferred);
    vesk_FreeImage(deferred); // a second free is ignored
    // The slot has to outlive the free call, because work submitted earlier may still read the
    // descriptor; it is given back together with the image during the updates.
    EXPECT_TRUE(vesk_IsBindlessIndexValid(gpu.device, a, vesk_bindless_binding_textures)) << "still in use until its updates";
    for (int i = 0; i < 3; ++i) vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_GetImage(deferred), nullptr);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, a, vesk_bindless_binding_textures));
    vesk_FreeImageNow(now); // stale: nothing
    // Only the device's own images remain, so neither the repeated free nor the stale one took the
    // count down twice.
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), test_kit::kDeviceImages);
}

// Uploads then reads back mip 0 of an image of the format, byte for byte.
void expect_round_trip(test_device& gpu, uint32_t width, uint32_t height, uint32_t format, uint64_t bytes, uint32_t seed) {
    vesk_image_info_t info = texture_info(width, height, format);
    vesk_image_t* image = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    ASSERT_NE(image, nullptr) << format;
    // The caller works out the byte count by hand, so this checks the size calculation against an
    // independent figure before that figure sizes the buffers.
    EXPECT_EQ(vesk_ImageReadBackSize(image), bytes) << format;
    std::vector<uint8_t> pixels = random_bytes(bytes, seed);
    ASSERT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), pixels.size(), image, width, height), 1) << format;
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Filling with a known byte instead of leaving zeros makes a region that the copy never wrote
    // show up as a run of 0xCD in the comparison.
    std::vector<uint8_t> back(bytes, 0xCD);
    ASSERT_EQ(vesk_CopyImageToBitmap(gpu.device, image, back.data()), 1) << format;
    EXPECT_EQ(back, pixels) << format;
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << "read-back keeps the layout";
}

TEST(GpuImages, UploadsReadBackByteForByte) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    // The sizes are those of tightly packed rows: 5 x 3 x 4 = 60 bytes here and 7 x 5 x 1 = 35 on
    // the next line. The odd widths would expose padding added to the rows.
    expect_round_trip(gpu, 5, 3, vesk_format_r8g8b8a8_unorm, 60, 1);
    expect_round_trip(gpu, 7, 5, vesk_format_r8_unorm, 35, 2);
    // BC1 stores each 4x4 block in 8 bytes, so 8x8 is 2 x 2 blocks, or 32 bytes. The 5x5 BC4 image
    // below rounds up to 2 x 2 blocks of 8 bytes and gives 32 as well.
    expect_round_trip(gpu, 8, 8, vesk_format_bc1_rgba_unorm_block, 32, 3);
    expect_round_trip(gpu, 5, 5, vesk_format_bc4_unorm_block, 32, 4); // partial blocks count whole

    // An image made with its pixels holds them.
    std::vector<uint8_t> pixels = random_bytes(4 * 4 * 4, 5);
    vesk_image_info_t info = texture_info(4, 4, 37);
    vesk_image_t* image = vesk_GetImage(vesk_CreateImageWithPixels(gpu.device, pixels.data(), pixels.size(), &info));
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> back(pixels.size());
    ASSERT_EQ(vesk_CopyImageToBitmap(gpu.device, image, back.data()), 1);
    EXPECT_EQ(back, pixels);
}

TEST(GpuImages, UploadsOfTooFewBytesAreRefused) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = texture_info(8, 8, 37);
    vesk_image_t* image = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    // One byte less than the 256 that 8 x 8 texels of 4 bytes need.
    std::vector<uint8_t> pixels(8 * 8 * 4 - 1);
    EXPECT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), pixels.size(), image, 8, 8), 0) << "one byte short";
    // The stated size is well above the 288 bytes that 9 x 8 texels take, so only the width can
    // cause the refusal. The vector holds 255 bytes, so the call has to refuse before it reads any
    // pixels.
    EXPECT_EQ(vesk_CopyBitmapToImage(gpu.device, pixels.data(), 1 << 20, image, 9, 8), 0) << "wider than the image";
    uint32_t before = vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images);
    vesk_image_handle none = vesk_CreateImageWithPixels(gpu.device, pixels.data(), pixels.size(), &info);
    EXPECT_EQ(none.value, 0u) << "a failed upload gives no image";
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), before) << "and leaves none behind";
    std::vector<uint8_t> back(8 * 8 * 4);
    // Both uploads above were refused, so the image still counts as never written; a refused
    // upload that had marked it as filled would make this read-back succeed.
    EXPECT_EQ(vesk_CopyImageToBitmap(gpu.device, image, back.data()), 0) << "an image never written has nothing to read";
}

// Reads one mip level of layer 0 back through a raw copy on an immediate buffer.
std::vector<uint8_t> read_mip(test_device& gpu, vesk_image_t* image, uint32_t mip) {
    // The shift has no floor of 1, so the mip must be one where neither side reaches 0. For the
    // 8x8 image that calls this, mips 1 to 3 give sides 4, 2 and 1. The size below also assumes 4
    // bytes per texel.
    uint32_t width = image->info.width >> mip, height = image->info.height >> mip;
    std::vector<uint8_t> bytes((size_t)width * height * 4);
    vesk_buffer_t* buffer = vesk_CreateStagingBuffer(gpu.device, bytes.size(), nullptr);
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    EXPECT_NE(queue, nullptr);
    // The level count of 100 is larger than any chain used here, so the request covers all levels
    // and the one being copied is in the layout that the copy command names.
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_source, 0, 100, 0, 1);
    VkBufferImageCopy region = {};
    // The staging buffer record is a range inside a Vulkan buffer, so the copy has to start at the
    // record's offset; 0 could land in another range.
    region.bufferOffset = buffer->offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(vesk__vk_immediate_command_buffer(queue), ((vesk_image_backend_t*)image->backend)->image,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, (VkBuffer)gpu.device->platform->get_buffer_ptr(buffer), 1, &region);
    // Going back to shader-read puts the image in the state it had on entry, so the caller can
    // read one mip after another.
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, 100, 0, 1);
    // The bytes are read straight after this call, so the copy must have finished on the GPU when
    // it returns. The memcpy must also come before the buffer is freed.
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));
    memcpy(bytes.data(), vesk_BufferData(buffer), bytes.size());
    vesk_FreeBufferNow(buffer);
    return bytes;
}

TEST(GpuImages, GeneratedMipsAreTheBoxFilterOfTheLevelAbove) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = texture_info(8, 8, vesk_format_r8g8b8a8_unorm);
    // The info still says one mip; the flag is what extends it to the full chain of 4 levels (8,
    // 4, 2, 1) when the image is created.
    info.flags |= vesk_image_flag_generate_mipmaps;
    std::vector<uint8_t> pixels = random_bytes(8 * 8 * 4, 11);
    vesk_image_t* image = vesk_GetImage(vesk_CreateImageWithPixels(gpu.device, pixels.data(), pixels.size(), &info));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.mip_levels, 4u);
    EXPECT_EQ(vesk_ImageRawLayout(image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    std::vector<uint8_t> level = pixels;
    for (uint32_t mip = 1; mip < 4; ++mip) {
        uint32_t side = 8 >> mip;
        std::vector<uint8_t> expected((size_t)side * side * 4);
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t above = side * 2;
                    // Reads one channel of the level above, whose rows are twice as wide. At side
                    // 4 the row is 8 texels, so at(3, 2) reads byte (2 * 8 + 3) * 4 + c = 76 + c.
                    auto at = [&](uint32_t ax, uint32_t ay) { return (uint32_t)level[(ay * above + ax) * 4 + c]; };
                    uint32_t sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    // Adding 2 before dividing rounds to the nearest value, with halves going up:
                    // a sum of 9 gives 11 / 4 = 2, and a sum of 10 gives 12 / 4 = 3.
                    expected[(y * side + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
                }
            }
        }
        std::vector<uint8_t> got = read_mip(gpu, image, mip);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The GPU may round the average the other way, so a difference of one step is
            // accepted. Comparing as int keeps the subtraction from wrapping.
            ASSERT_LE(std::abs((int)got[i] - (int)expected[i]), 1) << "mip " << mip << " byte " << i;
        }
        // Starting from the GPU's own result also keeps rounding differences from adding up down
        // the chain, so a tolerance of 1 is enough at each level.
        level = got; // the next level filters what the GPU made
    }
}

TEST(GpuImages, MipsOfABlockCompressedImageAreRefusedNotCrashed) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_image_info_t info = texture_info(16, 16, vesk_format_bc7_unorm_block, 3);
    vesk_image_t* image = vesk_GetImage(vesk_CreateImage(gpu.device, &info));
    ASSERT_NE(image, nullptr);
    // BC7 takes 16 bytes per 4x4 block, so the 16 blocks of the image need exactly 256 bytes. The
    // size is right, which leaves the three-level chain as the reason for the refusal.
    std::vector<uint8_t> blocks = random_bytes(16 * 16, 13);
    EXPECT_EQ(vesk_CopyBitmapToImage(gpu.device, blocks.data(), blocks.size(), image, 16, 16), 0);

    // The generator is also called directly, since the upload path refuses on its own. The refusal
    // must leave the command buffer usable, so it still has to end successfully.
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
    ASSERT_NE(queue, nullptr);
    uint32_t layout = vesk_ImageRawLayout(image);
    EXPECT_EQ(vesk_imm_GenerateMipMaps(queue, image), 0);
    EXPECT_EQ(vesk_ImageRawLayout(image), layout) << "nothing recorded";
    EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue));

    uint32_t before = vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images);
    // Creation with pixels goes through the same refusal: the image made for the upload must be
    // removed again, which the unchanged count shows.
    EXPECT_EQ(vesk_CreateImageWithPixels(gpu.device, blocks.data(), blocks.size(), &info).value, 0u);
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_images), before);
}

TEST(GpuImages, TheDefaultImagesAreReadyAndFillFreeSlots) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_device_t* device = gpu.device;
    ASSERT_NE(device->default_image, nullptr);
    ASSERT_NE(device->default_cube_image, nullptr);
    ASSERT_NE(device->default_array_view, nullptr);
    EXPECT_NE(device->default_cube_array_view, nullptr) << "lavapipe has cube arrays";
    EXPECT_EQ(vesk_ImageRawLayout(device->default_image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(vesk_ImageRawLayout(device->default_cube_image), (uint32_t)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(device->default_cube_image->info.layer_count, 6u);

    // A given-back slot of every image binding shows its default again (binding 3 through the
    // 2D-array view): the writes pass validation.
    vesk_image_info_t info = texture_info(4, 4, 37);
    info.flags |= vesk_image_flag_cubemap;
    info.layer_count = 6;
    vesk_image_t* cube = vesk_GetImage(vesk_CreateImage(device, &info));
    vesk_image_info_t flat_info = texture_info(4, 4, 37);
    flat_info.flags |= vesk_image_flag_array_view;
    vesk_image_t* flat = vesk_GetImage(vesk_CreateImage(device, &flat_info));
    // Reusing info for the plain image is fine only because the cube has already been created from
    // it; the flat image has its own copy with the array-view flag.
    vesk_image_t* plain = vesk_GetImage(vesk_CreateImage(device, &(info = texture_info(4, 4, 37))));
    std::vector<uint8_t> pixels(64, 0x7F);
    ASSERT_EQ(vesk_CopyBitmapToImage(device, pixels.data(), 64, flat, 4, 4), 1);
    ASSERT_EQ(vesk_CopyBitmapToImage(device, pixels.data(), 64, plain, 4, 4), 1);
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    // The cube gets no pixels, so a transition of its one level and all 6 layers takes the place
    // of an upload in bringing it to the shader-read layout before its descriptor is written.
    vesk_imm_TransitionImage(queue, cube, vesk_resource_state_shader_read, 0, 1, 0, 6);
    ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue));
    // The plain image takes a slot in two bindings, so the single release call for it below has to
    // give back both.
    vesk_AcquireSampledImageIndex(device, plain, vesk_bindless_binding_textures);
    vesk_AcquireSampledImageIndex(device, flat, vesk_bindless_binding_texture_arrays);
    vesk_AcquireSampledImageIndex(device, plain, vesk_bindless_binding_sampled_images);
    vesk_AcquireSampledImageIndex(device, cube, vesk_bindless_binding_cube_textures);
    vesk_ReleaseAllImageIndexes(device, plain);
    vesk_ReleaseAllImageIndexes(device, flat);
    vesk_ReleaseAllImageIndexes(device, cube);
    // A reset makes them again.
    vesk_ResetDevice(device);
    EXPECT_NE(device->default_image, nullptr);
    EXPECT_NE(device->default_array_view, nullptr);
    // The count is back to the device's own images, so the reset destroyed the three made here and
    // created the defaults once, with no duplicates.
    EXPECT_EQ(vesk_GetDeviceResourceCount(device, vesk_device_store_images), test_kit::kDeviceImages);
}

} // namespace

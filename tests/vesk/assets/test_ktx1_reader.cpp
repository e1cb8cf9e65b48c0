// The KTX 1 reader: round trips through the test kit's writer (mipmapped 2D with row padding, cube
// maps, arrays of cubes, 3D, block formats, the other byte order, key/value data, a file that starts
// inside a larger stream), the GL to Vulkan format table (against the GL and Vulkan headers' own
// numbers), the scaled formats the loader turns away, and files the reader refuses: a bad identifier,
// a cut at every header field and inside level data, inconsistent sizes and absurd counts, each with
// a message and without allocating anything for the file.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <vulkan/vulkan_core.h>

#include <set>
#include <tuple>

#include "support/vesk/ktx1_writer.h"

#include "assets/ktx1_reader.h"
#include "assets/ktx_textures.h"
#include "resources/pixel_formats.h"
#include "vesk/vesk.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_kit::Ktx1MemoryFile;
using test_kit::Ktx1Texture;
using test_kit::MakeKtx1;
using test_kit::WriteKtx1;

// A reader over its own copy of a file; destroyed (with every level it read) at the end of the scope.
struct Reader {
    // Members are constructed in the order they are declared, so bytes is filled before file is
    // built over it. Keep this order, or file would be built from a vector that does not exist
    // yet.
    Bytes bytes;
    Ktx1MemoryFile file;
    // The context works on the address of file, which is why a test can change file.position or
    // file.size and have the next read see it. A Reader therefore has to stay where it was built:
    // pass it by reference, never by copy, since two copies would also destroy the same context
    // twice.
    vesk__ktx1_context* context;
    explicit Reader(const Bytes& file_bytes) : bytes(file_bytes), file(bytes) {
        const vesk__ktx1_callbacks_t callbacks = Ktx1MemoryFile::Callbacks();
        context = vesk__ktx1_create_context(&callbacks, &file);
    }
    // The destructor's body runs before the members are destroyed, so file is still alive when the
    // context gives its memory back through the callbacks.
    ~Reader() { vesk__ktx1_destroy_context(context); }
};

// Reads the whole file and checks what comes back against the texture it was written from.
void ExpectRoundTrip(const Ktx1Texture& texture, const Bytes& file_bytes) {
    Reader reader(file_bytes);
    // A failed ASSERT leaves only this helper, so the caller goes on with its next texture. The
    // error list is tested before it is indexed because a failure that reported nothing would
    // leave it empty.
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context)) << (reader.file.errors.empty() ? "" : reader.file.errors[0]);
    const vesk__ktx1_header_t* header = vesk__ktx1_header(reader.context);
    ASSERT_NE(header, nullptr);
    // The expected values are in this machine's byte order, so for files written in the other
    // order these checks also show that the header fields were swapped on the way in.
    EXPECT_EQ(header->pixel_width, texture.width);
    EXPECT_EQ(header->pixel_height, texture.height);
    EXPECT_EQ(header->number_of_faces, texture.faces);
    EXPECT_EQ(header->number_of_array_elements, texture.array_elements);
    EXPECT_EQ(header->gl_internal_format, texture.format.gl_internal_format);
    // The count of stored levels is compared, not texture.mip_levels, because a header may say 0
    // levels and still be followed by one, as in the case "mip count 0 stores one level".
    ASSERT_EQ(vesk__ktx1_mip_level_count(reader.context), test_kit::Ktx1StoredLevels(texture));
    for (uint32_t level = 0; level < test_kit::Ktx1StoredLevels(texture); level++) {
        const uint64_t size = vesk__ktx1_image_size(reader.context, level);
        ASSERT_EQ(size, texture.levels[level].size()) << "level " << level;
        // The returned memory belongs to the context and lives until a reset or the context's
        // destruction, so nothing is freed here. The second call below has to return the same
        // pointer, which shows that the level is kept and not read again.
        const uint8_t* data = (const uint8_t*)vesk__ktx1_image_raw_data(reader.context, level);
        ASSERT_NE(data, nullptr) << "level " << level;
        EXPECT_EQ(Bytes(data, data + size), texture.levels[level]) << "level " << level;
        EXPECT_EQ(vesk__ktx1_image_raw_data(reader.context, level), data) << "a level is read once";
    }
    // The level count itself is the first index out of range. It gives size 0 and a null pointer,
    // and because the error list is checked after these calls, asking for such a level must not
    // report an error either.
    EXPECT_EQ(vesk__ktx1_image_size(reader.context, test_kit::Ktx1StoredLevels(texture)), 0u);
    EXPECT_EQ(vesk__ktx1_image_raw_data(reader.context, test_kit::Ktx1StoredLevels(texture)), nullptr);
    EXPECT_TRUE(reader.file.errors.empty());
    // The extra 4096 bytes leave room for the context, which is allocated through the same
    // callbacks and may be larger than a very small file.
    EXPECT_LE(reader.file.largest_allocation, file_bytes.size() + 4096) << "no allocation larger than the file";

    // Into the caller's memory, levels in reverse order: the same bytes, and nothing kept.
    Reader into(file_bytes);
    // A second context over its own memory file is used, so nothing the first one kept can serve
    // these reads and the allocation figures start again.
    ASSERT_TRUE(vesk__ktx1_read_header(into.context));
    // The comparison happens before the decrement, so 3 levels are visited as 2, 1, 0 and the
    // unsigned counter is never used after wrapping. Going backwards means each level has to be
    // found by its own place in the file, not by where the previous read stopped.
    for (uint32_t level = test_kit::Ktx1StoredLevels(texture); level-- > 0;) {
        // One byte more than the level is allocated and filled with 0xEE as a guard. A level of 64
        // bytes gets a buffer of 65, and a write that runs over by one changes out[64].
        Bytes out(vesk__ktx1_image_size(into.context, level) + 1, 0xEE);
        ASSERT_TRUE(vesk__ktx1_read_image_into(into.context, level, out.data())) << "level " << level;
        EXPECT_EQ(out.back(), 0xEE) << "nothing past the level";
        // The guard has to go before the comparison, since vectors of different lengths are never
        // equal.
        out.pop_back();
        EXPECT_EQ(out, texture.levels[level]) << "level " << level;
    }
    // Level 0 of the first round trip is 256 x 64 x 4 = 65536 bytes, so a temporary copy of it
    // would break this limit of 4096. For textures whose levels are smaller than the limit the
    // check says little.
    EXPECT_LE(into.file.largest_allocation, 4096u) << "the 64 KiB level of rows stored packed is read straight into place";
}

// ------------------------------------------------------------------------------------------------
// Round trips
// ------------------------------------------------------------------------------------------------

TEST(Ktx1Reader, RoundTrips) {
    // The name goes into the trace of a failure, since all cases run through the same helper and
    // fail on the same lines.
    struct Case {
        const char* name;
        Ktx1Texture texture;
    };
    // The numbers after the format are width, height, mip levels, array elements and faces. Widths
    // are chosen so that rows do not end on a 4-byte boundary: 5 RGB8 pixels are 15 bytes and are
    // stored as 16, 3 pixels are 9 stored as 12. The BC1 image of 10 x 6 needs 3 x 2 blocks, the
    // last column and row only partly covered.
    std::vector<Case> cases = {
        {"RGBA8 256 x 64, 9 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 256, 64, 9)},
        {"RGB8 5 x 3, rows padded to 4 bytes", MakeKtx1(test_kit::Ktx1Rgb8(), 5, 3, 3)},
        {"cube map RGBA8 16 x 16, 5 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 16, 16, 5, 0, 6)},
        {"cube map RGB8 3 x 3: faces padded", MakeKtx1(test_kit::Ktx1Rgb8(), 3, 3, 2, 0, 6)},
        {"array of 2 cubes, 8 x 8, 4 levels", MakeKtx1(test_kit::Ktx1Rgba8(), 8, 8, 4, 2, 6)},
        {"array of 3 RGB8 layers 7 x 2", MakeKtx1(test_kit::Ktx1Rgb8(), 7, 2, 3, 3)},
        {"BC1 10 x 6: partial blocks", MakeKtx1(test_kit::Ktx1Bc1(), 10, 6, 4)},
        {"BC7 cube 8 x 8", MakeKtx1(test_kit::Ktx1Bc7(), 8, 8, 4, 0, 6)},
        {"R16F 1D 9 wide", MakeKtx1(test_kit::Ktx1R16f(), 9, 0, 4)},
        {"mip count 0 stores one level", MakeKtx1(test_kit::Ktx1Rgba8(), 4, 4, 0)},
        {"RGBA8 USCALED is still read", MakeKtx1(test_kit::Ktx1Rgba8Uscaled(), 2, 2, 2)},
    };
    // The volume is set up field by field because it needs a depth. The levels may be filled only
    // once format, sizes and mip count are set, as their byte counts follow from them: here 4 x 3
    // x 5, then 2 x 1 x 2, then 1 x 1 x 1.
    Ktx1Texture volume;
    volume.format = test_kit::Ktx1R16f();
    volume.width = 4, volume.height = 3, volume.depth = 5, volume.mip_levels = 3;
    test_kit::Ktx1FillLevels(volume);
    cases.push_back({"3D R16F 4 x 3 x 5", volume});
    // The flag is set after MakeKtx1 has filled the levels, so those bytes stay the expected
    // result and the reader has to hand back exactly them. Level 1 is 3 pixels wide, 6 bytes
    // stored as 8, so padding and byte order meet in one row.
    Ktx1Texture swapped_half = MakeKtx1(test_kit::Ktx1R16f(), 6, 5, 3, 2);
    swapped_half.other_byte_order = true;
    cases.push_back({"R16F array in the other byte order", swapped_half});
    // The components here are 4 bytes wide, against 2 in the half float case above, so the width
    // of the swap has to follow the file's type and cannot be fixed.
    Ktx1Texture swapped_float = MakeKtx1(test_kit::Ktx1Rgba32f(), 3, 3, 2, 0, 6);
    swapped_float.other_byte_order = true;
    cases.push_back({"RGBA32F cube in the other byte order", swapped_float});
    Ktx1Texture with_keys = MakeKtx1(test_kit::Ktx1Rgba8(), 4, 2, 3);
    // Two pairs are stored, so the reader has to step from the first to the second. The levels
    // come after the whole block, and a wrong step over it would show up as wrong level bytes.
    with_keys.key_values = test_kit::Ktx1KeyValue("KTXorientation", "S=r,T=d");
    const Bytes second = test_kit::Ktx1KeyValue("tool", "x");
    with_keys.key_values.insert(with_keys.key_values.end(), second.begin(), second.end());
    cases.push_back({"key/value data", with_keys});

    for (const Case& c : cases) {
        // Adds the case's name to every failure reported inside the helper until the end of this
        // iteration.
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(c.texture, WriteKtx1(c.texture));
    }
}

TEST(Ktx1Reader, LevelSizesOfA256By64Chain) {
    const Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgba8(), 256, 64, 9);
    Reader reader(WriteKtx1(texture));
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    // Each side is halved and rounded down but never goes below 1, so the shorter side reaches 1
    // at level 6 while the longer goes on to level 8. The sizes run from 65536 bytes at level 0
    // down to 4 at level 8.
    const uint32_t sizes[][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (uint32_t level = 0; level < 9; level++) {
        EXPECT_EQ(vesk__ktx1_image_size(reader.context, level), 4ull * sizes[level][0] * sizes[level][1]) << level;
    }
}

TEST(Ktx1Reader, CubeArrayLevelsHoldEveryLayerInOrder) {
    // Layer i of a level is array element i / 6, face i % 6: each layer a block of its own bytes.
    Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgba8(), 2, 2, 1, 2, 6);
    // There are 2 elements x 6 faces = 12 layers of 2 x 2 x 4 = 16 bytes, 192 in all. Each byte
    // holds its own index, and as 191 still fits in 8 bits no value repeats, so any swapped or
    // shifted layer is noticed. Layer 7, which is face 1 of element 1, starts with 112.
    for (uint32_t layer = 0; layer < 12; layer++) {
        for (uint32_t i = 0; i < 16; i++) texture.levels[0][layer * 16 + i] = (uint8_t)(layer * 16 + i);
    }
    Reader reader(WriteKtx1(texture));
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    ASSERT_EQ(vesk__ktx1_image_size(reader.context, 0), 12u * 16);
    const uint8_t* data = (const uint8_t*)vesk__ktx1_image_raw_data(reader.context, 0);
    ASSERT_NE(data, nullptr);
    // ASSERT stops at the first wrong byte; EXPECT could print a failure for each of the 192.
    for (uint32_t i = 0; i < 12 * 16; i++) ASSERT_EQ(data[i], i);
}

TEST(Ktx1Reader, AFileInsideALargerStreamIsReadFromWhereTheStreamStands) {
    const Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgb8(), 3, 3, 2);
    // Seven bytes is not a multiple of 4, so a reader that measured offsets or padding from the
    // start of the stream instead of the start of the file would land in the wrong place.
    Bytes stream = {1, 2, 3, 4, 5, 6, 7};
    const Bytes file = WriteKtx1(texture);
    stream.insert(stream.end(), file.begin(), file.end());
    Reader reader(stream);
    // The position is moved after the context was created and before the header is read, so the
    // start of the file has to be taken from the stream when the header is read.
    reader.file.position = 7;
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    // Level 1 is asked for without reading level 0 first, so the reader has to seek to it. An
    // offset that left out the start of the file would land 7 bytes too early.
    const uint8_t* data = (const uint8_t*)vesk__ktx1_image_raw_data(reader.context, 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + vesk__ktx1_image_size(reader.context, 1)), texture.levels[1]);
}

TEST(Ktx1Reader, ResetForgetsTheFileAndALaterReadStartsAfresh) {
    const Bytes file = WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8(), 4, 4, 3));
    Reader reader(file);
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    ASSERT_NE(vesk__ktx1_image_raw_data(reader.context, 0), nullptr);
    // The context itself stays usable after a reset, but pointers it returned earlier are dead.
    // That is why the test keeps none and only asks again below, where the header, the level count
    // and the data all have to be gone.
    vesk__ktx1_reset(reader.context); // frees level 0 (LSan checks)
    EXPECT_EQ(vesk__ktx1_header(reader.context), nullptr);
    EXPECT_EQ(vesk__ktx1_mip_level_count(reader.context), 0u);
    EXPECT_EQ(vesk__ktx1_image_raw_data(reader.context, 0), nullptr);
    // A reset does not rewind the stream, and the header is read from wherever the stream stands,
    // so the caller has to move it back to the start of the file.
    reader.file.position = 0;
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    EXPECT_EQ(vesk__ktx1_mip_level_count(reader.context), 3u);
}

TEST(Ktx1Reader, ContextsNeedReadSeekAndTell) {
    vesk__ktx1_callbacks_t callbacks = Ktx1MemoryFile::Callbacks();
    // Both calls below pass a null stream, so the context has to be refused because of the
    // callbacks alone.
    callbacks.tell = nullptr;
    EXPECT_EQ(vesk__ktx1_create_context(&callbacks, nullptr), nullptr);
    EXPECT_EQ(vesk__ktx1_create_context(nullptr, nullptr), nullptr);
    // Without allocation callbacks the reader uses the general heap.
    const Bytes file = WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8(), 2, 2, 2));
    Ktx1MemoryFile memory(file);
    // The callbacks are fetched again because tell was cleared above. The allocation pair is
    // removed together, so memory is taken from and returned to the same heap.
    callbacks = Ktx1MemoryFile::Callbacks();
    callbacks.alloc = nullptr;
    callbacks.free = nullptr;
    vesk__ktx1_context* context = vesk__ktx1_create_context(&callbacks, &memory);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(vesk__ktx1_read_header(context));
    EXPECT_NE(vesk__ktx1_image_raw_data(context, 1), nullptr);
    // This context is destroyed by hand because Reader always passes the full set of callbacks. It
    // has to happen while memory, the stream it reads from, is still in scope.
    vesk__ktx1_destroy_context(context);
    // By now both a context and a level have been allocated, so a count of 0 shows that neither
    // went through the memory file's callbacks.
    EXPECT_EQ(memory.allocations, 0u);
}

// ------------------------------------------------------------------------------------------------
// Formats
// ------------------------------------------------------------------------------------------------

TEST(Ktx1Reader, FormatsFromGl) {
    struct Case {
        // The order matches the arguments of vesk__ktx1_crack_format_from_gl. All four have the
        // same type, so two values swapped in a row would still compile and only show up as a
        // wrong result.
        uint32_t type, format, internal_format, base_internal_format;
        // 0 is VK_FORMAT_UNDEFINED and stands for a combination the reader does not know.
        uint32_t expected;
    } cases[] = {
        {GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8, GL_RGBA, VK_FORMAT_R8G8B8A8_UNORM},
        {GL_UNSIGNED_BYTE, GL_RGBA, GL_SRGB8_ALPHA8, GL_RGBA, VK_FORMAT_R8G8B8A8_SRGB},
        {GL_UNSIGNED_BYTE, GL_BGRA, GL_RGBA8, GL_RGBA, VK_FORMAT_B8G8R8A8_UNORM},
        {GL_BYTE, GL_RG, GL_RG8_SNORM, GL_RG, VK_FORMAT_R8G8_SNORM},
        {GL_UNSIGNED_BYTE, GL_RED_INTEGER, GL_R8UI, GL_RED, VK_FORMAT_R8_UINT},
        {GL_UNSIGNED_BYTE, GL_RGB, GL_SRGB8, GL_RGB, VK_FORMAT_R8G8B8_SRGB},
        {GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, GL_RGBA8, GL_RGBA, VK_FORMAT_A8B8G8R8_UNORM_PACK32},
        {GL_UNSIGNED_SHORT_5_6_5, GL_RGB, GL_RGB565, GL_RGB, VK_FORMAT_R5G6B5_UNORM_PACK16},
        {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA, GL_RGB5_A1, GL_RGBA, VK_FORMAT_A1R5G5B5_UNORM_PACK16},
        {GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, GL_RGB10_A2, GL_RGBA, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {GL_UNSIGNED_SHORT, GL_RGBA, GL_RGBA16, GL_RGBA, VK_FORMAT_R16G16B16A16_UNORM},
        {GL_HALF_FLOAT, GL_RED, GL_R16F, GL_RED, VK_FORMAT_R16_SFLOAT},
        {GL_FLOAT, GL_RGBA, GL_RGBA32F, GL_RGBA, VK_FORMAT_R32G32B32A32_SFLOAT},
        {GL_INT, GL_RG_INTEGER, GL_RG32I, GL_RG, VK_FORMAT_R32G32_SINT},
        {GL_UNSIGNED_INT_10F_11F_11F_REV, GL_RGB, GL_R11F_G11F_B10F, GL_RGB, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
        {GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, VK_FORMAT_D16_UNORM},
        // Unsized internal formats: the pixel format and type decide, plain formats first.
        {GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_RGBA, VK_FORMAT_R8G8B8A8_UNORM},
        {GL_BYTE, GL_RGBA, GL_RGBA, GL_RGBA, VK_FORMAT_R8G8B8A8_SNORM},
        {GL_UNSIGNED_BYTE, GL_RGB, GL_RGB, GL_RGB, VK_FORMAT_R8G8B8_UNORM},
        {GL_HALF_FLOAT, GL_RGBA, GL_RGBA, GL_RGBA, VK_FORMAT_R16G16B16A16_SFLOAT},
        // Scaled integers.
        {GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8UI, GL_RGBA, VK_FORMAT_R8G8B8A8_USCALED},
        {GL_SHORT, GL_RG, GL_RG16I, GL_RG, VK_FORMAT_R16G16_SSCALED},
        // Block formats: the internal format alone.
        {0, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, VK_FORMAT_BC1_RGB_UNORM_BLOCK},
        {0, 0, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_RGBA, VK_FORMAT_BC3_SRGB_BLOCK},
        {0, 0, GL_COMPRESSED_SIGNED_RG_RGTC2, GL_RG, VK_FORMAT_BC5_SNORM_BLOCK},
        {0, 0, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_RGB, VK_FORMAT_BC6H_UFLOAT_BLOCK},
        {0, 0, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_RGBA, VK_FORMAT_BC7_SRGB_BLOCK},
        {0, 0, 0x8D64 /* ETC1 */, GL_RGB, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK},
        {0, 0, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK},
        {0, 0, GL_COMPRESSED_SIGNED_R11_EAC, GL_RED, VK_FORMAT_EAC_R11_SNORM_BLOCK},
        {0, 0, GL_COMPRESSED_RGBA_ASTC_5x4_KHR, GL_RGBA, VK_FORMAT_ASTC_5x4_UNORM_BLOCK},
        {0, 0, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_RGBA, VK_FORMAT_ASTC_12x12_SRGB_BLOCK},
        // Unknown.
        {GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_LUMINANCE, GL_LUMINANCE, 0},
        {GL_FLOAT, GL_RGBA, GL_RGBA8, GL_RGBA, 0},
        {0, 0, GL_RGBA8, GL_RGBA, 0},
        {GL_UNSIGNED_BYTE, GL_RGBA, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA, 0},
    };
    // The internal format alone does not decide for uncompressed data. GL_RGBA8 gives R8G8B8A8
    // with GL_RGBA bytes, B8G8R8A8 with GL_BGRA, a packed format with the 8_8_8_8_REV type, and 0
    // with GL_FLOAT or with no type at all. Block formats are the reverse: they need type and
    // format 0, so BC7 with GL_UNSIGNED_BYTE is unknown.
    for (const Case& c : cases) {
        EXPECT_EQ(vesk__ktx1_crack_format_from_gl(c.type, c.format, c.internal_format, c.base_internal_format), c.expected)
            << std::hex << "type 0x" << c.type << " format 0x" << c.format << " internal 0x" << c.internal_format;
    }
}

// Every row is reachable, its pixel size agrees with the pixel-format table, and no two rows share a key.
TEST(Ktx1Reader, FormatTableIsConsistent) {
    uint32_t count = 0;
    const vesk__ktx1_gl_format_row* rows = vesk__ktx1_gl_format_table(&count);
    // Without a lower bound an empty table would pass, because the loop below would check nothing.
    ASSERT_GT(count, 150u);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
    for (uint32_t i = 0; i < count; i++) {
        const vesk__ktx1_gl_format_row& row = rows[i];
        // The set refuses a key it already holds and reports this in second, so a repeated
        // combination of internal format, format and type fails at its later row.
        EXPECT_TRUE(keys.insert({row.gl_internal_format, row.gl_format, row.gl_type}).second) << "row " << i;
        // Looks each row up through the public function. If an earlier row answered for the same
        // values, its Vulkan format would come back and differ from this one. The base internal
        // format is passed as 0, so the other three values have to be enough.
        EXPECT_EQ(vesk__ktx1_crack_format_from_gl(row.gl_type, row.gl_format, row.gl_internal_format, 0), row.vk_format)
            << "row " << i;
        const vesk__format_info info = vesk__get_format_info(row.vk_format);
        // A GL type of 0 marks a block format. It has no size per pixel, so only its block size is
        // checked and the pixel checks below are skipped.
        if (row.gl_type == 0) {
            EXPECT_GT(info.bytes_per_block, 0u) << "row " << i;
            continue;
        }
        const uint32_t pixel_bytes = vesk__ktx1_gl_pixel_bytes(row.gl_type, row.gl_format);
        EXPECT_GT(pixel_bytes, 0u) << "row " << i;
        // Where the pixel-format table gives no size per pixel, there is nothing to compare with
        // and the check above for a nonzero GL size has to do.
        if (info.bytes_per_pixel) {
            EXPECT_EQ(pixel_bytes, info.bytes_per_pixel) << "row " << i;
        }
    }
}

TEST(Ktx1Reader, ScaledFormatsAreNotUploaded) {
    // These are VkFormat numbers, in pairs of USCALED and SSCALED: 11 and 12 are R8, 39 and 40 are
    // R8G8B8A8. The file at the end of this test uses 39.
    const uint32_t scaled[] = {11, 12, 18, 19, 25, 26, 32, 33, 39, 40, 46, 47, 53,
                               54, 60, 61, 66, 67, 72, 73, 79, 80, 86, 87, 93, 94};
    std::set<uint32_t> refused(std::begin(scaled), std::end(scaled));
    // The range runs well past 184, the last format of the core Vulkan 1.0 list, so the upper end
    // is tested too. A format that is accepted maps to itself; 0, the scaled ones and everything
    // from 185 on give 0.
    for (uint32_t format = 0; format < 300; format++) {
        const bool uploaded = format >= 1 && format <= 184 && !refused.count(format);
        EXPECT_EQ(vesk__convert_tktx_format(format), uploaded ? format : 0u) << format;
    }
    // A USCALED file is read, and its format is turned away.
    Reader reader(WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8Uscaled(), 4, 4, 1)));
    // Reading and uploading are separate decisions: the header is accepted and the format is
    // recognised, and only the conversion for upload says no.
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    const vesk__ktx1_header_t* h = vesk__ktx1_header(reader.context);
    const uint32_t format =
        vesk__ktx1_crack_format_from_gl(h->gl_type, h->gl_format, h->gl_internal_format, h->gl_base_internal_format);
    EXPECT_EQ(format, (uint32_t)VK_FORMAT_R8G8B8A8_USCALED);
    EXPECT_EQ(vesk__convert_tktx_format(format), 0u);
}

// ------------------------------------------------------------------------------------------------
// Refused files
// ------------------------------------------------------------------------------------------------

// The file is refused with a message, and the only allocation is the context's.
void ExpectRefused(const Bytes& file, const char* what) {
    Reader reader(file);
    ASSERT_NE(reader.context, nullptr);
    EXPECT_FALSE(vesk__ktx1_read_header(reader.context)) << what;
    EXPECT_FALSE(reader.file.errors.empty()) << what << ": refused without a message";
    // The context is allocated through the counting callbacks, which accounts for the one. A
    // second allocation would mean that memory was taken for a file before its header had been
    // found good.
    EXPECT_EQ(reader.file.allocations, 1u) << what;
    // A refused header must not stay visible in part: afterwards the context answers as if nothing
    // had been read.
    EXPECT_EQ(vesk__ktx1_header(reader.context), nullptr) << what;
    EXPECT_EQ(vesk__ktx1_image_raw_data(reader.context, 0), nullptr) << what;
}

TEST(Ktx1Reader, RefusesAFileCutAnywhere) {
    // Small but with everything that has a place in the file: key/value data, six faces, and
    // padded rows at each level, 15 bytes stored as 16, 6 as 8 and 3 as 4.
    Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgb8(), 5, 5, 3, 0, 6);
    texture.key_values = test_kit::Ktx1KeyValue("key", "value");
    const Bytes file = WriteKtx1(texture);
    // Shows first that the whole file is accepted, so that the refusals below come from the cut
    // and not from the texture.
    ExpectRoundTrip(texture, file);
    // Every cut: inside the identifier, at every header field, inside the key/value data, at and after
    // each level's size and inside its data.
    for (size_t cut = 0; cut < file.size(); cut++) {
        ExpectRefused(Bytes(file.begin(), file.begin() + cut), ("cut at " + std::to_string(cut)).c_str());
    }
}

TEST(Ktx1Reader, RefusesBadHeaders) {
    // A valid file to start from, with the full chain of 16, 8, 4, 2, 1. Its 5 levels are the most
    // this size allows, which makes 6 the smallest count beyond the chain.
    const Bytes good = WriteKtx1(MakeKtx1(test_kit::Ktx1Rgba8(), 16, 16, 5));
    struct Case {
        const char* what;
        // Byte offset in the file of the 32-bit value to overwrite. This file has no key/value
        // data, so the size of level 0, 16 x 16 x 4 = 1024, stands right after the header at 64.
        // Setting the key/value length to 4 makes that block swallow it.
        size_t offset;
        uint32_t value;
        // Some rules involve two fields: six faces are fine for a square image, so the height has
        // to change along with the face count. Since 0 means unused, a second change cannot be
        // aimed at offset 0.
        size_t second_offset = 0; // another field to set, when not 0
        uint32_t second_value = 0;
    } cases[] = {
        {"bad identifier", 1, 0x3158544B},
        {"identifier of KTX 2", 4, 0xBB303220},
        {"endianness word", test_kit::ktx1_endianness, 0x04030202},
        {"mip levels 1000", test_kit::ktx1_mip_levels, 1000},
        {"mip levels beyond the chain", test_kit::ktx1_mip_levels, 6},
        {"width 2^31", test_kit::ktx1_pixel_width, 0x80000000u},
        {"height 2^31", test_kit::ktx1_pixel_height, 0x80000000u},
        {"depth 2^31", test_kit::ktx1_pixel_depth, 0x80000000u},
        {"width 0", test_kit::ktx1_pixel_width, 0},
        {"array elements 2^31", test_kit::ktx1_array_elements, 0x80000000u},
        {"array elements 2^16 + 1", test_kit::ktx1_array_elements, 0x10001},
        {"3 faces", test_kit::ktx1_faces, 3},
        {"0 faces", test_kit::ktx1_faces, 0},
        {"6 faces of a non-square image", test_kit::ktx1_pixel_height, 8, test_kit::ktx1_faces, 6},
        {"6 faces of a 3D image", test_kit::ktx1_pixel_depth, 16, test_kit::ktx1_faces, 6},
        {"a 3D image without a height", test_kit::ktx1_pixel_height, 0, test_kit::ktx1_pixel_depth, 16},
        {"unknown internal format", test_kit::ktx1_gl_internal_format, 0x1234},
        {"unknown type", test_kit::ktx1_gl_type, 0x1234},
        {"type size 3", test_kit::ktx1_gl_type_size, 3},
        {"key/value data past the file", test_kit::ktx1_key_value_bytes, 0xFFFFFFF0u},
        {"key/value data cutting a level size", test_kit::ktx1_key_value_bytes, 4},
        {"level 0 size off by 4", 64, 16 * 16 * 4 + 4},
        {"level 0 size 4 GiB", 64, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up and a refusal belongs to
        // the named fields.
        Bytes file = good;
        test_kit::Ktx1SetU32(file, c.offset, c.value);
        if (c.second_offset) test_kit::Ktx1SetU32(file, c.second_offset, c.second_value);
        ExpectRefused(file, c.what);
    }

    Bytes swapped_garbage = good;
    // The endianness word now announces the other byte order while the remaining fields keep this
    // one. The reader swaps them, and a width of 16 turns into 0x10000000.
    test_kit::Ktx1SetU32(swapped_garbage, test_kit::ktx1_endianness, 0x01020304);
    ExpectRefused(swapped_garbage, "the other byte order with fields in this one");
}

TEST(Ktx1Reader, RefusesInconsistentKeyValueData) {
    Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgba8(), 4, 4, 1);
    texture.key_values = test_kit::Ktx1KeyValue("key", "value");
    Bytes file = WriteKtx1(texture);
    // With key/value data present, the length of the first pair is the first word after the
    // header. Only the pair's own length is changed; the header still gives the true length of the
    // block.
    test_kit::Ktx1SetU32(file, vesk__ktx1_header_bytes, 0x7FFFFFFF); // a pair far larger than the block
    ExpectRefused(file, "a key/value pair past its block");

    // The texture was not touched by the change above, which was made in the written file. Two
    // bytes are too few even for the 4-byte length that starts a pair.
    texture.key_values.resize(texture.key_values.size() + 2); // 2 stray bytes: no room for another pair
    ExpectRefused(WriteKtx1(texture), "key/value data not a whole number of pairs");
}

// Headers that promise more than the file holds: refused before any level is allocated.
TEST(Ktx1Reader, RefusesPromisesTheFileDoesNotKeep) {
    struct Case {
        const char* what;
        Ktx1Texture texture;
    };
    // The textures are made tiny and enlarged afterwards, so the test never has to fill a gigabyte
    // of levels itself.
    Case cases[] = {
        {"1 GiB of RGBA8", MakeKtx1(test_kit::Ktx1Rgba8(), 1, 1, 1)},
        {"65536 array elements of BC7", MakeKtx1(test_kit::Ktx1Bc7(), 4, 4, 1)},
        {"a 3D texture of 2^16 x 2^16 x 2^16", MakeKtx1(test_kit::Ktx1Rgba8(), 1, 1, 1)},
    };
    // 16384 x 16384 x 4 bytes is 2^30, exactly 1 GiB, which still fits the 32-bit level size in
    // the file.
    cases[0].texture.width = cases[0].texture.height = 16384;
    cases[1].texture.array_elements = 65536;
    cases[2].texture.width = cases[2].texture.height = cases[2].texture.depth = 65536;
    for (Case& c : cases) {
        c.texture.levels.clear(); // the writer writes the header only
        // The header and a first level size that agree with it, then a few bytes of data.
        Bytes file = WriteKtx1(c.texture);
        // Cuts the file back to the bare header, so the level size appended below lands directly
        // behind it.
        file.resize(vesk__ktx1_header_bytes);
        // Computed in 64 bits because the volume comes to 2^50 bytes. A type of 0 marks the block
        // format, where each 4 x 4 layer is a single 16-byte block, 1 MiB for 65536 layers. A
        // depth of 0 means the image is not 3D and counts as one slice.
        const uint64_t level_bytes = c.texture.format.gl_type == 0
                                         ? 16ull * c.texture.array_elements
                                         : 4ull * c.texture.width * c.texture.height * (c.texture.depth ? c.texture.depth : 1);
        // The field holds 32 bits, so the volume's 2^50 is stored as 0. A reader that multiplied
        // in 32 bits would also get 0 and find the field correct, so this case needs the sizes to
        // be worked out in 64 bits.
        test_kit::Ktx1PutU32(file, (uint32_t)level_bytes, false);
        file.resize(file.size() + 64, 0xAB);
        ExpectRefused(file, c.what);
    }
}

TEST(Ktx1Reader, ALevelCutAfterTheHeaderWasReadIsRefusedWhenRead) {
    // The reader checks the file's length when it reads the header; a stream that shrinks after that
    // still gives an error, not garbage.
    const Ktx1Texture texture = MakeKtx1(test_kit::Ktx1Rgba8(), 8, 8, 2);
    const Bytes file = WriteKtx1(texture);
    Reader reader(file);
    ASSERT_TRUE(vesk__ktx1_read_header(reader.context));
    // Leaves the header, the size of level 0 and 100 of its 8 x 8 x 4 = 256 bytes, so the read
    // starts normally and runs out partway.
    reader.file.size = vesk__ktx1_header_bytes + 4 + 100;
    EXPECT_EQ(vesk__ktx1_image_raw_data(reader.context, 0), nullptr);
    EXPECT_FALSE(reader.file.errors.empty());
    reader.file.size = file.size();
    // The failed attempt must not be remembered as the level's result: once the stream is whole
    // again, the same call on the same context has to read the level anew.
    EXPECT_NE(vesk__ktx1_image_raw_data(reader.context, 0), nullptr) << "a later read may succeed";
}

// ------------------------------------------------------------------------------------------------
// The GL names are GL's numbers.
// ------------------------------------------------------------------------------------------------

static_assert(vesk__gl_byte == GL_BYTE && vesk__gl_unsigned_byte == GL_UNSIGNED_BYTE);
// These comparisons are made while compiling, so a wrong constant in the reader stops the build
// and needs no test run to be found.
static_assert(vesk__gl_short == GL_SHORT && vesk__gl_unsigned_short == GL_UNSIGNED_SHORT);
static_assert(vesk__gl_int == GL_INT && vesk__gl_unsigned_int == GL_UNSIGNED_INT);
static_assert(vesk__gl_float == GL_FLOAT && vesk__gl_half_float == GL_HALF_FLOAT);
static_assert(vesk__gl_unsigned_short_4_4_4_4 == GL_UNSIGNED_SHORT_4_4_4_4);
static_assert(vesk__gl_unsigned_short_5_5_5_1 == GL_UNSIGNED_SHORT_5_5_5_1);
static_assert(vesk__gl_unsigned_int_8_8_8_8 == GL_UNSIGNED_INT_8_8_8_8);
static_assert(vesk__gl_unsigned_int_10_10_10_2 == GL_UNSIGNED_INT_10_10_10_2);
static_assert(vesk__gl_unsigned_short_5_6_5 == GL_UNSIGNED_SHORT_5_6_5);
// A packed type and its REV partner have the same component widths and differ only in which end of
// the word the first component takes. Mixing up the two numbers would give the right size with the
// channels reversed.
static_assert(vesk__gl_unsigned_short_5_6_5_rev == GL_UNSIGNED_SHORT_5_6_5_REV);
static_assert(vesk__gl_unsigned_short_4_4_4_4_rev == GL_UNSIGNED_SHORT_4_4_4_4_REV);
static_assert(vesk__gl_unsigned_short_1_5_5_5_rev == GL_UNSIGNED_SHORT_1_5_5_5_REV);
static_assert(vesk__gl_unsigned_int_8_8_8_8_rev == GL_UNSIGNED_INT_8_8_8_8_REV);
static_assert(vesk__gl_unsigned_int_2_10_10_10_rev == GL_UNSIGNED_INT_2_10_10_10_REV);
static_assert(vesk__gl_unsigned_int_24_8 == GL_UNSIGNED_INT_24_8);
static_assert(vesk__gl_unsigned_int_10f_11f_11f_rev == GL_UNSIGNED_INT_10F_11F_11F_REV);
static_assert(vesk__gl_unsigned_int_5_9_9_9_rev == GL_UNSIGNED_INT_5_9_9_9_REV);
static_assert(vesk__gl_float_32_unsigned_int_24_8_rev == GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
static_assert(vesk__gl_stencil_index == GL_STENCIL_INDEX && vesk__gl_depth_component == GL_DEPTH_COMPONENT);
static_assert(vesk__gl_red == GL_RED && vesk__gl_alpha == GL_ALPHA && vesk__gl_rgb == GL_RGB && vesk__gl_rgba == GL_RGBA);
static_assert(vesk__gl_luminance == GL_LUMINANCE && vesk__gl_luminance_alpha == GL_LUMINANCE_ALPHA);
static_assert(vesk__gl_bgr == GL_BGR && vesk__gl_bgra == GL_BGRA && vesk__gl_rg == GL_RG);
static_assert(vesk__gl_rg_integer == GL_RG_INTEGER && vesk__gl_depth_stencil == GL_DEPTH_STENCIL);
// The integer pixel formats are what separates plain integers from scaled ones: GL_R8UI with
// GL_RED_INTEGER is R8_UINT, while GL_RGBA8UI with plain GL_RGBA is R8G8B8A8_USCALED.
static_assert(vesk__gl_red_integer == GL_RED_INTEGER && vesk__gl_rgb_integer == GL_RGB_INTEGER);
static_assert(vesk__gl_rgba_integer == GL_RGBA_INTEGER && vesk__gl_bgr_integer == GL_BGR_INTEGER);
static_assert(vesk__gl_bgra_integer == GL_BGRA_INTEGER);
// From here on the constants are internal formats, compared with a header's gl_internal_format;
// the ones above are pixel types and pixel formats.
static_assert(vesk__gl_rgb8 == GL_RGB8 && vesk__gl_rgb16 == GL_RGB16 && vesk__gl_rgba4 == GL_RGBA4);
static_assert(vesk__gl_rgb5_a1 == GL_RGB5_A1 && vesk__gl_rgba8 == GL_RGBA8 && vesk__gl_rgb10_a2 == GL_RGB10_A2);
static_assert(vesk__gl_rgba16 == GL_RGBA16 && vesk__gl_depth_component16 == GL_DEPTH_COMPONENT16);
static_assert(vesk__gl_r8 == GL_R8 && vesk__gl_r16 == GL_R16 && vesk__gl_rg8 == GL_RG8 && vesk__gl_rg16 == GL_RG16);
static_assert(vesk__gl_r16f == GL_R16F && vesk__gl_r32f == GL_R32F && vesk__gl_rg16f == GL_RG16F);
static_assert(vesk__gl_rg32f == GL_RG32F && vesk__gl_r8i == GL_R8I && vesk__gl_r8ui == GL_R8UI);
static_assert(vesk__gl_r16i == GL_R16I && vesk__gl_r16ui == GL_R16UI && vesk__gl_r32i == GL_R32I);
static_assert(vesk__gl_r32ui == GL_R32UI && vesk__gl_rg8i == GL_RG8I && vesk__gl_rg8ui == GL_RG8UI);
static_assert(vesk__gl_rg16i == GL_RG16I && vesk__gl_rg16ui == GL_RG16UI && vesk__gl_rg32i == GL_RG32I);
static_assert(vesk__gl_rg32ui == GL_RG32UI && vesk__gl_rgba32f == GL_RGBA32F && vesk__gl_rgb32f == GL_RGB32F);
static_assert(vesk__gl_rgba16f == GL_RGBA16F && vesk__gl_rgb16f == GL_RGB16F);
static_assert(vesk__gl_r11f_g11f_b10f == GL_R11F_G11F_B10F && vesk__gl_rgb9_e5 == GL_RGB9_E5);
static_assert(vesk__gl_srgb8 == GL_SRGB8 && vesk__gl_srgb8_alpha8 == GL_SRGB8_ALPHA8);
static_assert(vesk__gl_depth_component32f == GL_DEPTH_COMPONENT32F && vesk__gl_stencil_index8 == GL_STENCIL_INDEX8);
static_assert(vesk__gl_rgb565 == GL_RGB565 && vesk__gl_rgba32ui == GL_RGBA32UI && vesk__gl_rgb32ui == GL_RGB32UI);
static_assert(vesk__gl_rgba16ui == GL_RGBA16UI && vesk__gl_rgb16ui == GL_RGB16UI && vesk__gl_rgba8ui == GL_RGBA8UI);
static_assert(vesk__gl_rgb8ui == GL_RGB8UI && vesk__gl_rgba32i == GL_RGBA32I && vesk__gl_rgb32i == GL_RGB32I);
static_assert(vesk__gl_rgba16i == GL_RGBA16I && vesk__gl_rgb16i == GL_RGB16I && vesk__gl_rgba8i == GL_RGBA8I);
static_assert(vesk__gl_rgb8i == GL_RGB8I && vesk__gl_r8_snorm == GL_R8_SNORM && vesk__gl_rg8_snorm == GL_RG8_SNORM);
static_assert(vesk__gl_rgb8_snorm == GL_RGB8_SNORM && vesk__gl_rgba8_snorm == GL_RGBA8_SNORM);
static_assert(vesk__gl_r16_snorm == GL_R16_SNORM && vesk__gl_rg16_snorm == GL_RG16_SNORM);
static_assert(vesk__gl_rgb16_snorm == GL_RGB16_SNORM && vesk__gl_rgba16_snorm == GL_RGBA16_SNORM);
static_assert(vesk__gl_sr8 == GL_SR8_EXT && vesk__gl_srg8 == GL_SRG8_EXT && vesk__gl_rgb10_a2ui == GL_RGB10_A2UI);
static_assert(vesk__gl_compressed_rgb_s3tc_dxt1 == GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
static_assert(vesk__gl_compressed_rgba_s3tc_dxt1 == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
static_assert(vesk__gl_compressed_rgba_s3tc_dxt3 == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
static_assert(vesk__gl_compressed_rgba_s3tc_dxt5 == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
// DXT1 has separate numbers with and without alpha, for sRGB as well as linear, and Vulkan
// likewise keeps BC1 RGB and BC1 RGBA apart, so the two must not be merged.
static_assert(vesk__gl_compressed_srgb_s3tc_dxt1 == GL_COMPRESSED_SRGB_S3TC_DXT1_EXT);
static_assert(vesk__gl_compressed_srgb_alpha_s3tc_dxt1 == GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT);
static_assert(vesk__gl_compressed_srgb_alpha_s3tc_dxt3 == GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT);
static_assert(vesk__gl_compressed_srgb_alpha_s3tc_dxt5 == GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT);
static_assert(vesk__gl_etc1_rgb8 == 0x8D64); // GL_ETC1_RGB8_OES, an OpenGL ES name
static_assert(vesk__gl_compressed_red_rgtc1 == GL_COMPRESSED_RED_RGTC1);
static_assert(vesk__gl_compressed_signed_red_rgtc1 == GL_COMPRESSED_SIGNED_RED_RGTC1);
static_assert(vesk__gl_compressed_rg_rgtc2 == GL_COMPRESSED_RG_RGTC2);
static_assert(vesk__gl_compressed_signed_rg_rgtc2 == GL_COMPRESSED_SIGNED_RG_RGTC2);
static_assert(vesk__gl_compressed_rgba_bptc_unorm == GL_COMPRESSED_RGBA_BPTC_UNORM);
static_assert(vesk__gl_compressed_srgb_alpha_bptc_unorm == GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM);
// GL names the signed float format first, whereas Vulkan numbers BC6H UFLOAT before SFLOAT, so the
// pair is easy to cross when rows are edited.
static_assert(vesk__gl_compressed_rgb_bptc_signed_float == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT);
static_assert(vesk__gl_compressed_rgb_bptc_unsigned_float == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT);
static_assert(vesk__gl_compressed_r11_eac == GL_COMPRESSED_R11_EAC);
static_assert(vesk__gl_compressed_signed_r11_eac == GL_COMPRESSED_SIGNED_R11_EAC);
static_assert(vesk__gl_compressed_rg11_eac == GL_COMPRESSED_RG11_EAC);
static_assert(vesk__gl_compressed_signed_rg11_eac == GL_COMPRESSED_SIGNED_RG11_EAC);
static_assert(vesk__gl_compressed_rgb8_etc2 == GL_COMPRESSED_RGB8_ETC2);
static_assert(vesk__gl_compressed_srgb8_etc2 == GL_COMPRESSED_SRGB8_ETC2);
static_assert(vesk__gl_compressed_rgb8_punchthrough_alpha1_etc2 == GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2);
static_assert(vesk__gl_compressed_srgb8_punchthrough_alpha1_etc2 == GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2);
static_assert(vesk__gl_compressed_rgba8_etc2_eac == GL_COMPRESSED_RGBA8_ETC2_EAC);
static_assert(vesk__gl_compressed_srgb8_alpha8_etc2_eac == GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC);
static_assert(vesk__gl_compressed_rgba_astc_4x4 == GL_COMPRESSED_RGBA_ASTC_4x4_KHR);
static_assert(vesk__gl_compressed_rgba_astc_5x4 == GL_COMPRESSED_RGBA_ASTC_5x4_KHR);
static_assert(vesk__gl_compressed_rgba_astc_5x5 == GL_COMPRESSED_RGBA_ASTC_5x5_KHR);
static_assert(vesk__gl_compressed_rgba_astc_6x5 == GL_COMPRESSED_RGBA_ASTC_6x5_KHR);
static_assert(vesk__gl_compressed_rgba_astc_6x6 == GL_COMPRESSED_RGBA_ASTC_6x6_KHR);
static_assert(vesk__gl_compressed_rgba_astc_8x5 == GL_COMPRESSED_RGBA_ASTC_8x5_KHR);
static_assert(vesk__gl_compressed_rgba_astc_8x6 == GL_COMPRESSED_RGBA_ASTC_8x6_KHR);
static_assert(vesk__gl_compressed_rgba_astc_8x8 == GL_COMPRESSED_RGBA_ASTC_8x8_KHR);
static_assert(vesk__gl_compressed_rgba_astc_10x5 == GL_COMPRESSED_RGBA_ASTC_10x5_KHR);
static_assert(vesk__gl_compressed_rgba_astc_10x6 == GL_COMPRESSED_RGBA_ASTC_10x6_KHR);
static_assert(vesk__gl_compressed_rgba_astc_10x8 == GL_COMPRESSED_RGBA_ASTC_10x8_KHR);
static_assert(vesk__gl_compressed_rgba_astc_10x10 == GL_COMPRESSED_RGBA_ASTC_10x10_KHR);
static_assert(vesk__gl_compressed_rgba_astc_12x10 == GL_COMPRESSED_RGBA_ASTC_12x10_KHR);
static_assert(vesk__gl_compressed_rgba_astc_12x12 == GL_COMPRESSED_RGBA_ASTC_12x12_KHR);
// The sRGB formats repeat the 14 block sizes of the linear list above in the same order, so a size
// added to one list needs its partner in the other.
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_4x4 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_5x4 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_5x5 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_6x5 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_6x6 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_8x5 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_8x6 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_8x8 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_10x5 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_10x6 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_10x8 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_10x10 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_12x10 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR);
static_assert(vesk__gl_compressed_srgb8_alpha8_astc_12x12 == GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR);

} // namespace

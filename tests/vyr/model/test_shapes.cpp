// Library shapes: format detection, the refreshed format and header dimensions over PNG and KTX2
// header fixtures cut at every size that matters (ASan proves nothing is read past the size),
// shape-file records, finding shapes by file path, linking emitters (own key, fallback, neither),
// removing a shape and re-linking, usage queries, GPU rows and image indexes, UV packing and the
// byte layout of one row, and the getters.

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;
using Bytes = std::vector<uint8_t>;

// Writes the most significant byte first, the order PNG uses for its integers: 300 (0x12C) becomes
// 00 00 01 2C. The vector is indexed without a bounds check, so it must already hold at + 4 bytes;
// the fixture builders resize before they call this.
void PutBE(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(value >> (24 - 8 * i));
}

// KTX2 stores its header fields least significant byte first: 145 (0x91) becomes 91 00 00 00. As
// with PutBE, the four bytes must already exist.
void PutLE(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(value >> (8 * i));
}

// A PNG signature and IHDR chunk (33 bytes) of the given size and colour type.
Bytes Png(uint32_t width, uint32_t height, uint8_t colour_type = 6) {
    // After the 8 signature bytes come the chunk length, 13 in big-endian order, and the chunk
    // type, so the IHDR data begins at offset 16.
    Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 33 is 8 signature bytes, 4 of length, 4 of type, 13 of data and 4 of checksum. What is not
    // set below stays zero, the checksum included, so the fixture suits only readers that do not
    // verify it.
    bytes.resize(33, 0);
    // Width takes bytes 16 to 19 and height bytes 20 to 23, so 24 bytes are the least that give
    // both; the dimension cases cut at 24 and 23.
    PutBE(bytes, 16, width);
    PutBE(bytes, 20, height);
    bytes[24] = 8;           // bit depth
    // The colour type is the 26th byte, which is why the format cases cut a PNG at 26 bytes and at
    // 25.
    bytes[25] = colour_type;
    return bytes;
}

// The first 48 bytes of a KTX2 file header.
Bytes Ktx2(uint32_t vk_format, uint32_t width = 64, uint32_t height = 32, uint32_t layers = 0) {
    // The 12-byte KTX2 identifier. The 32-bit fields follow it directly, starting with the Vulkan
    // format at offset 12.
    Bytes bytes = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    // Fields not written below stay zero: the pixel depth at 28 and the supercompression scheme at
    // 44.
    bytes.resize(48, 0);
    PutLE(bytes, 12, vk_format);
    PutLE(bytes, 16, 1); // typeSize
    PutLE(bytes, 20, width);
    PutLE(bytes, 24, height);
    // The layer count ends at byte 35, so a reader of width, height and layers needs 36 bytes.
    // KTX2 uses zero here for a texture that is not an array.
    PutLE(bytes, 32, layers);
    PutLE(bytes, 36, 1); // faceCount
    PutLE(bytes, 40, 1); // levelCount
    return bytes;
}

// The first `size` bytes of `bytes` in a heap block of exactly that size, so ASan flags any read
// past it.
struct Exact {
    std::unique_ptr<uint8_t[]> block;
    uint64_t size;
    // The parameter hides the member of the same name, so the block is sized from the argument
    // even though block is initialised before the member size. Size 0 gets a one-byte block, so
    // the empty cases pass a non-null pointer with size 0.
    Exact(const Bytes& bytes, size_t size) : block(new uint8_t[size ? size : 1]), size(size) {
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes. The shorter length is copied; a size beyond the fixture would leave the tail
        // of the block uninitialised, so the cases keep size within it.
        if (!bytes.empty()) memcpy(block.get(), bytes.data(), size < bytes.size() ? size : bytes.size());
    }
    const void* data() const { return block.get(); }
};

// ------------------------------------------------------------------------------------------------
// Image bytes
// ------------------------------------------------------------------------------------------------

TEST(ShapeFormats, DetectIsPngOnlyWithTheWholeSignature) {
    // The size is kept apart from the bytes so that one fixture can be cut at several lengths.
    // Seven signature bytes, a KTX2 header and sixteen copies of the first signature byte all come
    // out as raw: detection here tells PNG from everything else and does not report KTX2.
    struct Case {
        Bytes bytes;
        size_t size;
        vyr_image_format expected;
    } cases[] = {
        {Png(4, 4), 8, vyr_image_format_rgba_png},
        {Png(4, 4), 33, vyr_image_format_rgba_png},
        {Png(4, 4), 7, vyr_image_format_rgba_raw},
        {Ktx2(145), 48, vyr_image_format_rgba_raw},
        {Bytes(16, 0x89), 16, vyr_image_format_rgba_raw},
        {Bytes(), 0, vyr_image_format_rgba_raw},
    };
    for (const Case& c : cases) {
        Exact bytes(c.bytes, c.size);
        EXPECT_EQ(vyr__detect_image_format(bytes.data(), bytes.size), c.expected) << "size " << c.size;
    }
    // A null pointer must win over a non-zero size, or the signature check would read through it.
    EXPECT_EQ(vyr__detect_image_format(nullptr, 100), vyr_image_format_rgba_raw);
}

TEST(ShapeFormats, RefreshedFormatFromColourTypeOrVulkanFormat) {
    // Single-channel images are ambiguous, so the previous format settles them: a grey PNG or a
    // BC4 texture stays alpha if the shape was alpha and becomes luminance otherwise. For the
    // other layouts the bytes alone decide, as when BC7 replaces an alpha BC4 shape and gives RGBA
    // BC7.
    struct Case {
        const char* name;
        Bytes bytes;
        // The cuts sit on the field each format depends on. A PNG needs 26 bytes to include its
        // colour type at offset 25, and a KTX2 file needs 16 to include its Vulkan format at 12 to
        // 15; one byte fewer gives unknown.
        size_t size;
        vyr_image_format previous;
        vyr_image_format expected;
    } cases[] = {
        {"grey PNG, was alpha BC4", Png(8, 8, 0), 33, vyr_image_format_alpha_bc4, vyr_image_format_alpha_png},
        {"grey PNG, was alpha PNG", Png(8, 8, 0), 26, vyr_image_format_alpha_png, vyr_image_format_alpha_png},
        {"grey PNG, was RGBA", Png(8, 8, 0), 33, vyr_image_format_rgba_png, vyr_image_format_luminance_png},
        {"grey-alpha PNG", Png(8, 8, 4), 33, vyr_image_format_alpha_bc4, vyr_image_format_luminance_alpha_png},
        {"RGB PNG", Png(8, 8, 2), 33, vyr_image_format_alpha_png, vyr_image_format_rgba_png},
        {"RGBA PNG", Png(8, 8, 6), 33, vyr_image_format_luminance_png, vyr_image_format_rgba_png},
        {"PNG without the colour type", Png(8, 8, 0), 25, vyr_image_format_rgba_png, vyr_image_format_unknown},
        {"BC4 unsigned, alpha", Ktx2(139), 48, vyr_image_format_alpha_png, vyr_image_format_alpha_bc4},
        {"BC4 signed, alpha", Ktx2(140), 16, vyr_image_format_alpha_bc4, vyr_image_format_alpha_bc4},
        {"BC4, luminance", Ktx2(139), 48, vyr_image_format_luminance_bc4, vyr_image_format_luminance_bc4},
        {"BC5 from alpha", Ktx2(141), 48, vyr_image_format_alpha_bc4, vyr_image_format_luminance_alpha_bc5},
        {"BC5 signed", Ktx2(142), 48, vyr_image_format_rgba_png, vyr_image_format_luminance_alpha_bc5},
        {"BC7", Ktx2(145), 48, vyr_image_format_alpha_bc4, vyr_image_format_rgba_bc7},
        {"BC7 sRGB", Ktx2(146), 48, vyr_image_format_rgba_png, vyr_image_format_rgba_bc7},
        {"BC6H", Ktx2(143), 48, vyr_image_format_rgba_png, vyr_image_format_unknown},
        {"RGBA8", Ktx2(37), 48, vyr_image_format_rgba_png, vyr_image_format_unknown},
        {"KTX2 without the format", Ktx2(145), 15, vyr_image_format_rgba_png, vyr_image_format_unknown},
        {"neither", Bytes(48, 7), 48, vyr_image_format_rgba_png, vyr_image_format_unknown},
        {"empty", Bytes(), 0, vyr_image_format_rgba_png, vyr_image_format_unknown},
    };
    for (const Case& c : cases) {
        Exact bytes(c.bytes, c.size);
        EXPECT_EQ(vyr__refreshed_image_format(bytes.data(), bytes.size, c.previous), c.expected) << c.name;
    }
    // Null gives unknown here, whereas detection answers raw for the same input.
    EXPECT_EQ(vyr__refreshed_image_format(nullptr, 48, vyr_image_format_rgba_png), vyr_image_format_unknown);
}

TEST(ShapeFormats, DimensionsFromTheHeaderAtTheSizeBoundaries) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t size;
        bool read;
        // The height 0x01020304 has four different bytes, so a reader that mixes up the byte order
        // cannot pass by accident. A KTX2 layer count of 0 is read as 1 frame, and a PNG always
        // counts as 1.
        uint32_t width, height, frames;
        bool is_ktx;
    } cases[] = {
        {"PNG of 24 bytes", Png(300, 0x01020304), 24, true, 300, 0x01020304, 1, false},
        {"PNG of 23 bytes", Png(300, 200), 23, false, 0, 0, 0, false},
        {"KTX2 of 36 bytes, no layers", Ktx2(145, 640, 480, 0), 36, true, 640, 480, 1, true},
        {"KTX2 with 6 layers", Ktx2(141, 16, 8, 6), 48, true, 16, 8, 6, true},
        {"KTX2 of 35 bytes", Ktx2(145, 640, 480, 2), 35, false, 0, 0, 0, false},
        {"neither", Bytes(64, 1), 64, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exact bytes(c.bytes, c.size);
        // 77 appears in no case, so a value still at 77 shows that the call did not write it.
        uint32_t width = 77, height = 77, frames = 77;
        // On success the flag starts as the opposite of what is expected, so the check passes only
        // if the call sets it. On failure it starts true and must still be true afterwards.
        bool is_ktx = c.read ? !c.is_ktx : true;
        ASSERT_EQ(vyr__read_image_dimensions(bytes.data(), bytes.size, &width, &height, &frames, &is_ktx), c.read);
        if (c.read) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(frames, c.frames);
            EXPECT_EQ(is_ktx, c.is_ktx);
        } else { // outputs untouched
            EXPECT_EQ(width, 77u);
            EXPECT_EQ(frames, 77u);
            EXPECT_TRUE(is_ktx);
        }
    }
    // The outputs are null too, so a failed read must not write through them.
    EXPECT_FALSE(vyr__read_image_dimensions(nullptr, 64, nullptr, nullptr, nullptr, nullptr));
}

// ------------------------------------------------------------------------------------------------
// Shape records, finding and linking
// ------------------------------------------------------------------------------------------------

class ShapeTest : public LibraryTest {
protected:
    // A shape with `key` appended to the library's shape map.
    vyr_image_data_s* AddShape(uint64_t key, const char* name, float frames = 1.0f, float width = 32.0f, float height = 16.0f) {
        vyr_image_data_s shape;
        // Fields the helper does not set, such as the host image pointer and the format, start as
        // zero. The cast to void* keeps the compiler from warning about clearing a class type this
        // way. The name must be assigned after this line or it would be wiped.
        memset((void*)&shape, 0, sizeof(shape));
        shape.name = vyr_str_t<256>(name);
        shape.image_hash = key;
        shape.frame_count = frames;
        shape.width = width;
        shape.height = height;
        // The result points into the library's shape array. It holds until that array moves, which
        // growing the list can cause, so it should not be kept across many additions.
        return &library->particle_shapes.SetIndex(key, shape);
    }
    // An emitter (or ribbon emitter) under `effect` whose shape key is `key`.
    vyr_effect_descriptor_s* AddEmitter(vyr_effect_descriptor_s* effect, const char* name, uint64_t key,
                                        uint32_t type = vyr_type_emitter) {
        vyr_effect_descriptor_s* emitter = AddChild(effect, type, name);
        // Only the key is stored. The link in common.image is made by
        // vyr__update_library_particle_shape_references, which tests run once their shapes and
        // emitters are in place.
        vyr__get_shared_emitter_properties(emitter)->image_hash = key;
        return emitter;
    }
    static uint64_t KeyOf(vyr_effect_descriptor_s* descriptor) {
        return vyr__get_shared_emitter_properties(descriptor)->image_hash;
    }
    // The emitter's link is null or names a shape of the current list that carries its key.
    void ExpectLinkValid(vyr_effect_descriptor_s* emitter) {
        vyr_image_data_s* image = emitter->common.image;
        // Being unlinked is a valid state; tests that expect a particular link check it
        // separately.
        if (!image) return;
        const vyr_vector_t<vyr_image_data_s>& shapes = library->particle_shapes.data;
        // The range is checked before the shape is read, so a link into an old, released array is
        // reported rather than dereferenced. A failed ASSERT leaves only this helper, and the
        // caller goes on with its next emitter.
        ASSERT_GE(image, shapes.data) << emitter->name.text;
        ASSERT_LT(image, shapes.data + shapes.size) << emitter->name.text;
        EXPECT_EQ(image->image_hash, KeyOf(emitter)) << emitter->name.text;
    }
};

TEST_F(ShapeTest, ShapeFileRecordsOverwriteInPlaceAndCutLongNames) {
    Bytes png = Png(512, 128);
    vyr__record_library_shape_file(library, 50, "sheet.png", png.data(), png.size());
    // Twelve bytes of text are neither PNG nor KTX2; the record is still made, with width and
    // height 0.
    vyr__record_library_shape_file(library, 10, "raw.bin", "not an image", 12);
    ASSERT_EQ(library->shape_files.size(), 2u);
    const vyr_shape_file_s& sheet = library->shape_files.data[library->shape_files.GetIndex(50)];
    EXPECT_STREQ(sheet.file_name.text, "sheet.png");
    EXPECT_EQ(sheet.width, 512u);
    EXPECT_EQ(sheet.height, 128u);
    const vyr_shape_file_s& raw = library->shape_files.data[library->shape_files.GetIndex(10)];
    EXPECT_EQ(raw.width, 0u);
    EXPECT_EQ(raw.height, 0u);
    // Entries stay in the order they were added, 50 at index 0 and 10 at index 1, while the key
    // map is sorted. That is why an entry is reached through GetIndex and not by its position in
    // the map.
    EXPECT_EQ(library->shape_files.map[0].key, 10u); // pairs stay in key order

    Bytes ktx = Ktx2(145, 64, 64, 4);
    const std::string long_name(300, 'n');
    // Recording key 50 again must replace name and dimensions together: the width goes from 512 to
    // 64 and the entry count stays 2.
    vyr__record_library_shape_file(library, 50, long_name.c_str(), ktx.data(), ktx.size());
    ASSERT_EQ(library->shape_files.size(), 2u);
    EXPECT_EQ(library->shape_files.GetIndex(50), 0u); // the same entry, overwritten
    const vyr_shape_file_s& replaced = library->shape_files.data[0];
    EXPECT_EQ(strlen(replaced.file_name.text), 255u);
    // The stored length counts the terminating zero: 300 characters are cut to 255 plus the
    // terminator, 256 in all.
    EXPECT_EQ(replaced.file_name.length, 256u);
    EXPECT_EQ(replaced.width, 64u);
}

TEST_F(ShapeTest, FindByLastPathComponentIgnoringCase) {
    AddShape(1, "Spark.png");
    vyr_image_data_s* flare = AddShape(2, "flare.png");
    vyr_image_data_s* smoke = AddShape(3, "Smoke");
    // A shape file record shares the key of its shape, which ties a file name to a shape of
    // another name. The null data with size 0 is accepted and leaves only the name to search by.
    vyr__record_library_shape_file(library, 3, "Smoke_Sheet.ktx2", nullptr, 0);
    vyr__record_library_shape_file(library, 2, "other.png", nullptr, 0);

    // Both slash and backslash separate components, also within one path. The last component is
    // compared whole, extension included, so "flare" does not find "flare.png" while "smoke" finds
    // the shape named without one. An empty last component, as in "shapes/", matches nothing.
    struct Case {
        const char* path;
        vyr_image_data_s* expected;
    } cases[] = {
        {"C:\\Effects\\Shapes\\FLARE.PNG", flare},
        {"/home/me/shapes/flare.png", flare},
        {"mixed/dirs\\Flare.Png", flare},
        {"dir/SMOKE_SHEET.KTX2", smoke},      // by the file it was stored in
        {"smoke", smoke},
        {"shapes\\OTHER.png", flare},          // the file name of shape 2's entry
        {"flare", nullptr},
        {"shapes/", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(vyr__find_library_shape(library, c.path), c.expected) << c.path;
    EXPECT_EQ(vyr__find_library_shape(library, nullptr), nullptr);
}

TEST_F(ShapeTest, LinkingByKeyThenFallbackElseUnlinked) {
    AddShape(100, "four frames", 4.0f);
    AddShape(200, "still", 1.0f);
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Effect");
    vyr_effect_descriptor_s* own = AddEmitter(effect, "own", 100);
    vyr_effect_descriptor_s* ribbon = AddEmitter(effect, "ribbon", 100, vyr_type_ribbon_emitter);
    vyr_effect_descriptor_s* fallback = AddEmitter(effect, "fallback", 999);
    // This emitter sits inside an effect that is itself under an emitter, so it is linked only if
    // the walk goes down through both kinds.
    vyr_effect_descriptor_s* nested = AddEmitter(AddChild(own, vyr_type_effect, "Sub"), "nested", 200);

    vyr__update_library_particle_shape_references(library, 200);
    // Taken after the last shape was added, so the addresses compared below are those of the
    // current array.
    vyr_image_data_s* shapes = library->particle_shapes.data.data;
    EXPECT_EQ(own->common.image, &shapes[0]);
    // The end frame is the index of the last frame, the frame count less one: 4 frames give 3, and
    // a still with 1 frame gives 0.
    EXPECT_EQ(own->common.image_end_frame, 3.0f);
    EXPECT_EQ(ribbon->common.image, &shapes[0]);
    EXPECT_EQ(nested->common.image, &shapes[1]);
    EXPECT_EQ(nested->common.image_end_frame, 0.0f);
    EXPECT_EQ(fallback->common.image, &shapes[1]);
    EXPECT_EQ(KeyOf(fallback), 200u); // the key is rewritten to the fallback
    EXPECT_EQ(effect->common.image, nullptr); // effects are not linked

    // Neither key known: nothing changes.
    vyr_effect_descriptor_s* lonely = AddEmitter(effect, "lonely", 999);
    // An arbitrary marker that shows whether the call touches the end frame of an emitter it
    // cannot link.
    lonely->common.image_end_frame = 7.0f;
    vyr__update_library_particle_shape_references(library, 555);
    EXPECT_EQ(lonely->common.image, nullptr);
    EXPECT_EQ(KeyOf(lonely), 999u);
    EXPECT_EQ(lonely->common.image_end_frame, 7.0f);
    EXPECT_EQ(own->common.image, &shapes[0]);
}

TEST_F(ShapeTest, RemovingTheSecondOfThreeAndRelinking) {
    // The keys are added out of order, so array positions (30, 10, 20) differ from the sorted key
    // order (10, 20, 30). Removing key 10 takes the middle array entry but the first map pair,
    // which exposes any mix-up of the two.
    AddShape(30, "first");
    AddShape(10, "second", 2.0f);
    vyr_image_data_s* third = AddShape(20, "third", 3.0f);
    third->image_hash = 12345; // set again from its key by the removal
    for (uint64_t key : {30u, 10u, 20u}) vyr__record_library_shape_file(library, key, "file", nullptr, 0);
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Effect");
    vyr_effect_descriptor_s* on_first = AddEmitter(effect, "on first", 30);
    vyr_effect_descriptor_s* on_second = AddEmitter(effect, "on second", 10);
    vyr_effect_descriptor_s* on_third = AddEmitter(effect, "on third", 20);
    // No shape has key 0, so there is no usable fallback and each emitter links by its own key.
    vyr__update_library_particle_shape_references(library, 0);

    EXPECT_FALSE(vyr__remove_library_shape(library, 999));
    ASSERT_TRUE(vyr__remove_library_shape(library, 10));
    EXPECT_FALSE(vyr__library_shape_exists(library, 10));
    // The entries and the key map are separate lists and must shrink together; a leftover pair
    // would point at the wrong shape.
    ASSERT_EQ(library->particle_shapes.size(), 2u);
    ASSERT_EQ(library->particle_shapes.map.size, 2u);
    EXPECT_STREQ(library->particle_shapes.data[1].name.text, "third");
    // The third shape moves from index 2 to 1, so its map pair must be lowered as well, while key
    // 30 in front of the gap keeps index 0.
    EXPECT_EQ(library->particle_shapes.GetIndex(20), 1u);
    EXPECT_EQ(library->particle_shapes.GetIndex(30), 0u);
    EXPECT_EQ(library->particle_shapes.data[1].image_hash, 20u);
    // Removing a shape also drops the file record with the same key, and the record indexes behind
    // it close up in the same way.
    ASSERT_EQ(library->shape_files.size(), 2u);
    EXPECT_EQ(library->shape_files.GetIndex(10), VYR_NONE);
    EXPECT_EQ(library->shape_files.GetIndex(20), 1u);

    // Re-linking with an unknown fallback: no emitter is left on a removed or moved shape.
    vyr__update_library_particle_shape_references(library, 999);
    for (vyr_effect_descriptor_s* emitter : {on_first, on_second, on_third}) ExpectLinkValid(emitter);
    EXPECT_EQ(on_second->common.image, nullptr);
    // This emitter's key never changed, but its shape moved down one place, so the old pointer
    // would now be wrong.
    EXPECT_EQ(on_third->common.image, &library->particle_shapes.data[1]);
    EXPECT_FALSE(vyr__is_library_shape_used(library, 10));
    EXPECT_TRUE(vyr__is_library_shape_used(library, 20));

    // With a known fallback the orphan takes it.
    vyr__update_library_particle_shape_references(library, 30);
    EXPECT_EQ(on_second->common.image, &library->particle_shapes.data[0]);
    EXPECT_EQ(KeyOf(on_second), 30u);

    // Growing the shape list moves it; re-linking follows.
    for (uint64_t key = 1000; key < 1040; key++) AddShape(key, "more");
    // The list now holds 42 shapes. Pointers taken before it grew may refer to the old array, so
    // linking must be run again after additions as well as after removals.
    vyr__update_library_particle_shape_references(library, 30);
    for (vyr_effect_descriptor_s* emitter : {on_first, on_second, on_third}) ExpectLinkValid(emitter);
    EXPECT_TRUE(vyr__is_library_shape_used(library, 20));
}

TEST_F(ShapeTest, UsageCountsParticleEmittersForTheLibraryAndBothKindsInASubtree) {
    AddShape(1, "a");
    AddShape(2, "b");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* effect = AddChild(folder, vyr_type_effect, "Effect");
    vyr_effect_descriptor_s* emitter = AddEmitter(effect, "emitter", 1);
    vyr_effect_descriptor_s* ribbon = AddEmitter(effect, "ribbon", 2, vyr_type_ribbon_emitter);
    // Fallback 0 is unknown, so the emitter links to shape 1 and the ribbon to shape 2 by their
    // own keys.
    vyr__update_library_particle_shape_references(library, 0);

    EXPECT_TRUE(vyr__is_library_shape_used(library, 1));
    EXPECT_FALSE(vyr__is_library_shape_used(library, 2)); // ribbons are not counted
    EXPECT_TRUE(vyr__effect_uses_shape(folder, 2));
    // The descriptor asked about counts itself, not just what lies below it.
    EXPECT_TRUE(vyr__effect_uses_shape(ribbon, 2));
    EXPECT_FALSE(vyr__effect_uses_shape(emitter, 2));
    EXPECT_FALSE(vyr__effect_uses_shape(folder, 3));
}

// ------------------------------------------------------------------------------------------------
// GPU rows
// ------------------------------------------------------------------------------------------------

struct ShapeUvCall {
    void* image;
    int frame;
};
// The UV callback receives no user pointer, so its calls are recorded in a variable at namespace
// scope. It outlives a single test, so each check clears it first.
std::vector<ShapeUvCall> uv_calls;

// Each frame of a shape gets texture 7 and a quarter of the image per frame along x.
void QuarterUv(void* image, vyr_gpu_image_data_s* row, int frame) {
    uv_calls.push_back({image, frame});
    // Frame 2, for example, covers u from 0.5 to 0.75 and the full height.
    vyr_SetGPUImageTextureInfo(row, 7, 0.25f * (float)frame, 0.0f, 0.25f * (float)(frame + 1), 1.0f);
}

TEST_F(ShapeTest, GpuRowsOnePerFrameAndImageIndexes) {
    // Only the addresses matter: they tell in the recorded calls which shape a row was built for.
    int images[3];
    AddShape(1, "four", 4.0f, 64.0f, 64.0f)->image = &images[0];
    // A shape with 0 frames gets no row and causes no callback.
    AddShape(2, "none", 0.0f)->image = &images[1];
    AddShape(3, "still", 1.0f, 8.0f, 4.0f)->image = &images[2];
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Effect");
    vyr_effect_descriptor_s* on_still = AddEmitter(effect, "on still", 3);
    vyr_effect_descriptor_s* unlinked = AddEmitter(effect, "unlinked", 999);
    vyr__update_library_particle_shape_references(library, 0);
    // A marker that must be gone after the update, which sets the index of an unlinked emitter to
    // 0.
    vyr__get_gpu_particle_properties(unlinked)->image_index = 55;

    vyr_SetLibraryUVLookup(library, QuarterUv);
    for (int pass = 0; pass < 2; pass++) { // a second update starts from an empty list
        uv_calls.clear();
        vyr_UpdateLibraryGPUImageData(library);
        vyr_gpu_shapes_s* list = vyr_GetLibraryGPUShapes(library);
        // 4 rows for the first shape, none for the second and 1 for the third.
        ASSERT_EQ(list->rows.size, 5u);
        EXPECT_EQ(vyr_GetLibraryImage(library, 0)->image_index, 0u);
        // An image index is the row at which a shape starts. The second shape starts at 4 but
        // takes no row, so the third starts at 4 too.
        EXPECT_EQ(vyr_GetLibraryImage(library, 1)->image_index, 4u);
        EXPECT_EQ(vyr_GetLibraryImage(library, 2)->image_index, 4u);
        ASSERT_EQ(uv_calls.size(), 5u);
        for (int f = 0; f < 4; f++) {
            EXPECT_EQ(uv_calls[f].image, &images[0]);
            EXPECT_EQ(uv_calls[f].frame, f);
        }
        EXPECT_EQ(uv_calls[4].image, &images[2]);
        EXPECT_EQ(uv_calls[4].frame, 0);
        const vyr_gpu_image_data_s* rows = vyr_GetGPUShapesArray(list);
        EXPECT_EQ(rows[2].uv[0], 0.5f);
        EXPECT_EQ(rows[2].texture_index, 7u);
        // Each row of a shape repeats its whole frame count, not its own frame number.
        EXPECT_EQ(rows[3].frame_count, 4.0f);
        EXPECT_EQ(rows[4].frame_count, 1.0f);
        EXPECT_EQ(rows[4].image_key, 3u);
        EXPECT_EQ(vyr__get_gpu_particle_properties(on_still)->image_index, 4u);
        EXPECT_EQ(vyr__get_gpu_particle_properties(unlinked)->image_index, 0u);
    }

    // Building another list with another callback leaves the emitters' rows alone.
    vyr__get_gpu_particle_properties(on_still)->image_index = 77;
    vyr_gpu_shapes_s other;
    // The list must start as empty, since building works on whatever rows it already holds.
    memset(&other, 0, sizeof(other));
    uv_calls.clear();
    vyr_BuildLibraryGPUShapeData(library, &other, nullptr);
    EXPECT_EQ(other.rows.size, 5u);
    // With a null callback the rows are still built but keep texture index 0, and the library's
    // own callback is not used in its place.
    EXPECT_EQ(other.rows[0].texture_index, 0u);
    EXPECT_TRUE(uv_calls.empty());
    EXPECT_EQ(vyr__get_gpu_particle_properties(on_still)->image_index, 77u);
    // The list belongs to the test and not to the library, so its rows are released here.
    other.rows.free();

    // Without shapes the list is emptied and every emitter's image index becomes 0.
    for (uint64_t key : {1u, 2u, 3u}) vyr__remove_library_shape(library, key);
    // Linking again after the removals clears the links to shapes that no longer exist before the
    // update reads them.
    vyr__update_library_particle_shape_references(library, 0);
    vyr_UpdateLibraryGPUImageData(library);
    EXPECT_EQ(vyr_GetLibraryGPUShapes(library)->rows.size, 0u);
    // The storage is gone as well, not just the size, so callers must not expect a valid pointer
    // from an empty list.
    EXPECT_EQ(vyr_GetLibraryGPUShapes(library)->rows.data, nullptr);
    EXPECT_EQ(vyr__get_gpu_particle_properties(on_still)->image_index, 0u);
}

uint16_t PackedLane(const vyr_gpu_image_data_s& row, int lane) {
    // Lane 0 is the lowest 16 bits. The lanes follow the order of the UV arguments, so lane 3
    // holds the last one.
    return (uint16_t)(row.packed_uv >> (16 * lane));
}

TEST(ShapeRows, PackedUvsTruncateTowardZeroAndKeepSixteenBits) {
    // Each value is multiplied by 32767, truncated to a 32-bit integer and cut to its low 16 bits.
    // So 0.5 gives 16383.5 and then 16383, and -0.5 gives -16383, which is 0xC001. 2.0 gives 65534
    // and is not clamped to 1. Huge values stop at 2147483520 (0x7FFFFF80), the largest float
    // below 2^31, which leaves 0xFF80; the lower limit, 0x80000000, leaves 0.
    struct Case {
        float value;
        uint16_t packed;
    } cases[] = {
        {1.0f, 32767},    {0.5f, 16383},  {0.0f, 0},         {0.25f, 8191},
        {-0.5f, 0xC001},  {-1.0f, 0x8001}, {2.0f, 0xFFFE},    {1e-6f, 0},
        {NAN, 0},         {1e30f, 0xFF80}, {INFINITY, 0xFF80}, {-1e30f, 0}, // clamped to the int32 range
    };
    for (const Case& c : cases) {
        vyr_gpu_image_data_s row;
        memset((void*)&row, 0, sizeof(row));
        // The value goes into the first and last lanes with the constants 0 and 1 between them, so
        // swapped lanes show up.
        vyr_SetGPUImageTextureInfo(&row, 3, c.value, 0.0f, 1.0f, c.value);
        EXPECT_EQ(PackedLane(row, 0), c.packed) << c.value;
        EXPECT_EQ(PackedLane(row, 1), 0u) << c.value;
        EXPECT_EQ(PackedLane(row, 2), 32767u) << c.value;
        EXPECT_EQ(PackedLane(row, 3), c.packed) << c.value;
    }
}

TEST(ShapeRows, OneRowByteForByte) {
    vyr_gpu_image_data_s row;
    memset((void*)&row, 0, sizeof(row));
    // The two halves differ, so a wrong order of the 32-bit words would be caught.
    row.image_key = 0x4200000042800000ull;
    row.frame_count = 4.0f;
    vyr_SetGPUImageTextureInfo(&row, 0x01020304, 0.5f, 0.25f, 1.0f, -1.0f);
    // The offsets are 0 for the UVs, 16 for the packed UVs, 24 for the key, 32 for the texture
    // index and 36 for the frame count. The last 8 bytes are still zero from the memset. Values
    // are in little-endian order: 0x01020304 is stored as 04 03 02 01.
    const uint8_t expected[48] = {
        0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF, // UVs
        0xFF, 0x3F, 0xFF, 0x1F, 0xFF, 0x7F, 0x01, 0x80,                                                 // 16383, 8191, 32767, -32767
        0x00, 0x00, 0x80, 0x42, 0x00, 0x00, 0x00, 0x42,                                                 // image key
        0x04, 0x03, 0x02, 0x01,                                                                         // texture index
        0x00, 0x00, 0x80, 0x40,                                                                         // 4 frames
        0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(memcmp(&row, expected, sizeof(expected)), 0);
}

TEST_F(ShapeTest, Getters) {
    // 33.9 shows that the width is truncated, not rounded. The NaN height must come out as 0,
    // since converting it straight to an integer is undefined in C++.
    vyr_image_data_s* shape = AddShape(1, "a", 3.0f, 33.9f, NAN);
    shape->format = vyr_image_format_rgba_bc7;
    AddShape(2, "b", 1e30f);
    EXPECT_EQ(vyr_GetLibraryImageCount(library), 2u);
    EXPECT_EQ(vyr_GetLibraryImage(library, 1), &library->particle_shapes.data[1]);
    uint32_t count = 0;
    EXPECT_EQ(vyr_GetParticleShapesLibrary(library, &count), shape);
    EXPECT_EQ(count, 2u);
    int host = 0;
    vyr_SetImagePointer(shape, &host);
    EXPECT_EQ(vyr_GetImagePointer(shape), &host);
    EXPECT_EQ(vyr_GetImageWidth(shape), 33);
    EXPECT_EQ(vyr_GetImageHeight(shape), 0); // not a number
    EXPECT_EQ(vyr_GetImageFrameCount(shape), 3);
    // 1e30 does not fit an int, so the result stops at 2147483520, the largest float below 2^31.
    EXPECT_EQ(vyr_GetImageFrameCount(vyr_GetLibraryImage(library, 1)), 2147483520);
    EXPECT_EQ(vyr_GetImageFormat(shape), vyr_image_format_rgba_bc7);
    EXPECT_EQ(vyr_GetLibraryGPUShapes(library), library->gpu_shapes);

    uint8_t pixels[16] = {};
    // The values follow the order of the struct's fields, so a change to that order must be
    // repeated here. The size of 16 is 2 by 2 pixels of 4 bytes.
    vyr_bitmap_s bitmap = {2, 2, 4, 1, 8, sizeof(pixels), pixels};
    EXPECT_EQ(vyr_GetBitmapData(&bitmap), pixels);
    EXPECT_EQ(vyr_GetBitmapWidth(&bitmap), 2u);
    EXPECT_EQ(vyr_GetBitmapHeight(&bitmap), 2u);
    EXPECT_EQ(vyr_GetBitmapSize(&bitmap), 16u);
}

} // namespace

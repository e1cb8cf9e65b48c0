// The shape refresh: a still shape resized with and without permission, sprite sheets grown, re-laid
// or refused, KTX2 arrays, the bytes of another shape, an unknown name, what a success changes (keys
// in both maps, emitters, GPU rows, the host's callbacks), reading the file again from a folder or a
// package (never through a name that leads out of "shapes"), and counting the shape frames a library
// package declares.

#include <gtest/gtest.h>

#include "support/vyr/file_support.h"
#include "support/vyr/library_fixture.h"
#include "support/vyr/library_text_support.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace {

using test_kit::ShapeKey;
using test_kit::temporary_folder;
using test_kit::WriteFile;


// Appends the value as four bytes, highest first, the order PNG uses for its integers: 256 becomes
// 00 00 01 00. The shift has to be signed, because the loop ends when it drops to -8.
void PutBigEndian(std::string* bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back((char)((value >> shift) & 0xFF));
}

// The head of an RGBA PNG of that size (signature and IHDR chunk); `salt` makes the bytes unique.
std::string Png(uint32_t width, uint32_t height, const std::string& salt) {
    // The table has no terminating zero, so its size is passed on explicitly below. The cast is
    // needed because 0x89 does not fit a signed char in a braced list.
    static const char signature[8] = {(char)0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::string bytes(signature, sizeof(signature));
    // The length of the IHDR payload: 4 bytes of width, 4 of height and the 5 bytes that follow
    // them.
    PutBigEndian(&bytes, 13);
    bytes += "IHDR";
    PutBigEndian(&bytes, width);
    PutBigEndian(&bytes, height);
    // Bit depth 8 and colour type 6 (RGBA), then three zero bytes. The explicit length 5 keeps
    // those zeros; without it the string would end after the second byte.
    bytes += std::string("\x08\x06\x00\x00\x00", 5);
    PutBigEndian(&bytes, 0); // CRC
    // A shape's key is worked out from its bytes, so two images of one size need different salts
    // to count as different shapes.
    return bytes + salt;
}

// The head of a BC7 KTX2 file.
std::string Ktx(uint32_t width, uint32_t height, uint32_t layers) {
    static const unsigned char identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    // Fields that are not set below stay zero, which leaves the header with no depth, faces or mip
    // levels filled in.
    std::string bytes(48, '\0');
    memcpy(&bytes[0], identifier, sizeof(identifier));
    // Pairs of byte offset and value. They are copied in the machine's own byte order, which
    // matches KTX2's little-endian fields only on a little-endian machine.
    const uint32_t fields[][2] = {{12, 145}, {20, width}, {24, height}, {32, layers}};
    for (const auto& field : fields) memcpy(&bytes[field[0]], &field[1], sizeof(uint32_t));
    return bytes;
}

// Plays the host program: the refresh receives its two callbacks and a pointer to it as user data,
// and the tests read from its lists which shapes were loaded and which were handed back.
struct Host {
    std::vector<std::string> loaded;
    std::vector<uint64_t> removed; // keys of the records handed back
    int image = 0;
    static void Load(const char* name, vyr_image_data_s* shape, const void*, int, void* user_data) {
        Host* host = (Host*)user_data;
        host->loaded.push_back(name);
        shape->image_hash = 1; // a loader may touch any field; the key stays the bytes'
        vyr_SetImagePointer(shape, &host->image);
    }
    // Notes the key the record carries at the time of the call, which lets a test tell the old
    // record from its replacement.
    static void Remove(vyr_image_data_s* shape, void* user_data) {
        ((Host*)user_data)->removed.push_back(shape->image_hash);
    }
};

// Maps every frame to the whole of one texture. Having a lookup installed changes the result: the
// same re-laid sheet expects 0x4108 without it and 0x4188 with it.
void UVLookup(void*, vyr_gpu_image_data_s* row, int) {
    vyr_SetGPUImageTextureInfo(row, 1, 0.0f, 0.0f, 1.0f, 1.0f);
}

const std::string kStill = Png(32, 32, "still");
const std::string kSheet = Png(256, 64, "sheet"); // four 64 x 64 frames in a row
const std::string kOther = Png(16, 16, "other");

// A library with a still shape, a 4-frame sheet and another shape, and an effect whose emitters use
// the first two (the sheet's emitter starting at its last frame).
class ShapeRefreshTest : public test_kit::LibraryTest {
protected:
    // Runs before each test and is also called by the table test for every case, so it must build
    // the whole library from nothing. The base class goes first because the library is used
    // straight after.
    void SetUp() override {
        LibraryTest::SetUp();
        // The shape's name and its file name differ on purpose, so the tests can tell a lookup by
        // one from a lookup by the other.
        AddShape("still.png", "still_file.png", kStill, 1, 32, 32);
        AddShape("sheet.png", "sheet.png", kSheet, 4, 64, 64);
        AddShape("other.png", "other.png", kOther, 1, 16, 16);
        vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
        still_user = AddChild(fire, vyr_type_emitter, "A");
        sheet_user = AddChild(fire, vyr_type_emitter, "B");
        vyr__get_shared_emitter_properties(still_user)->image_hash = ShapeKey(kStill);
        vyr__get_shared_emitter_properties(sheet_user)->image_hash = ShapeKey(kSheet);
        // Frame 3 is the last of four, so any refresh that leaves fewer frames has to pull this
        // value back.
        vyr__get_shared_emitter_properties(sheet_user)->image_start_frame = 3.0f;
        vyr__update_library_particle_shape_references(library, ShapeKey(kStill));
    }

    // Registers a shape in both of the library's maps under the same key. Width and height are
    // those of one frame, 64 x 64 for the sheet, while the image bytes declare the full 256 x 64.
    void AddShape(const char* name, const char* file, const std::string& bytes, float frames, float width, float height) {
        vyr_image_data_s shape;
        // Zeroes every field that is not set below. The cast to void* keeps the compiler from
        // warning about clearing a class type.
        memset((void*)&shape, 0, sizeof(shape));
        shape.name = vyr_str_t<256>(name);
        shape.image_hash = ShapeKey(bytes);
        shape.frame_count = frames;
        shape.width = width;
        shape.height = height;
        shape.format = vyr_image_format_rgba_png;
        shape.image = &host.image;
        library->particle_shapes.SetIndex(shape.image_hash, shape);
        vyr__record_library_shape_file(library, shape.image_hash, file, bytes.data(), bytes.size());
    }

    // Returns the refresh's result bits unchanged, so tests can compare the exact set and notice
    // an extra bit as well as a lost one.
    uint32_t Refresh(const char* name, const std::string& bytes, uint32_t allow_resize, uint32_t frame_count) {
        return vyr_RefreshShapeFromMemory(library, name, bytes.data(), (uint32_t)bytes.size(), allow_resize, frame_count, Host::Load, Host::Remove, &host);
    }

    // Gives null for a name the library lacks. The pointer leads into the library's own array, so
    // look the shape up again after a refresh instead of keeping an old pointer.
    vyr_image_data_s* Shape(const char* name) { return vyr__find_library_shape(library, name); }

    // Lives as long as the test object and is not reset by SetUp, so a test that calls SetUp again
    // must clear the lists itself.
    Host host;
    vyr_effect_descriptor_s* still_user = nullptr;
    vyr_effect_descriptor_s* sheet_user = nullptr;
};

// ------------------------------------------------------------------------------------------------
// The cases
// ------------------------------------------------------------------------------------------------

struct Case {
    const char* what;
    const char* shape;
    std::string bytes;
    uint32_t allow_resize;
    // Zero asks for no particular count: a sheet then keeps its 4 frames, and a KTX2 array takes
    // its count from its layers. A count that contradicts the layers is refused.
    uint32_t frame_count;
    bool uv_lookup;
    uint32_t expected;
    // All zero for the unknown name, where there is no shape to compare and the loop skips these
    // checks.
    uint32_t frames, width, height; // the shape's layout afterwards
};

TEST_F(ShapeRefreshTest, EachCaseGivesItsResultAndLayout) {
    // The re-laid sheet shows the arithmetic: the recorded sheet has 256 / 64 = 4 columns, 8
    // frames then need 2 rows, and a 200 x 64 image gives frames of 50 x 32. With 250 pixels, 250
    // / 4 is not whole, so the sheet is refused.
    const Case cases[] = {
        {"a still shape resized without permission", "still.png", Png(64, 48, "new"), 0, 0, true, 0x2000, 1, 32, 32},
        {"a still shape resized", "still.png", Png(64, 48, "new"), 1, 0, true, 0x4088, 1, 64, 48},
        {"new bytes of the same size", "still.png", Png(32, 32, "new"), 0, 0, false, 0x8, 1, 32, 32},
        {"its own bytes again", "still.png", kStill, 1, 0, true, 0, 1, 32, 32},
        {"the bytes of another shape", "still.png", kOther, 1, 0, true, 0x1000, 1, 32, 32},
        {"neither PNG nor KTX2", "still.png", std::string(64, 'x'), 1, 0, true, 0x10, 1, 32, 32},
        {"no bytes", "still.png", "", 1, 0, true, 0x10, 1, 32, 32},
        {"a PNG of width 0", "still.png", Png(0, 32, "zero"), 1, 0, true, 0x2000, 1, 32, 32},
        {"a name the library does not have", "smoke.png", Png(64, 48, "new"), 1, 0, true, 0x800, 0, 0, 0},
        {"a sheet of 8 frames in one row", "sheet.png", Png(512, 64, "wide"), 0, 8, false, 0x4108, 8, 64, 64},
        {"a sheet of 8 frames in two rows", "sheet.png", Png(256, 128, "tall"), 0, 8, false, 0x4108, 8, 64, 64},
        {"a sheet re-laid as 4 columns and 2 rows", "sheet.png", Png(200, 64, "odd"), 0, 8, false, 0x4108, 8, 50, 32},
        {"a sheet re-laid with a UV lookup", "sheet.png", Png(200, 64, "odd"), 0, 8, true, 0x4188, 8, 50, 32},
        {"a sheet of the same count, larger", "sheet.png", Png(512, 128, "big"), 1, 0, false, 0x4008, 4, 128, 128},
        {"a sheet that does not divide", "sheet.png", Png(250, 64, "bad"), 1, 0, false, 0x2000, 4, 64, 64},
        {"a sheet grown past a frame count limit", "sheet.png", Png(512, 64, "wide"), 0, 100000, false, 0x2000, 4, 64, 64},
        {"a KTX2 array of 6 layers", "sheet.png", Ktx(64, 64, 6), 1, 0, false, 0x4108, 6, 64, 64},
        {"a KTX2 array against another frame count", "sheet.png", Ktx(64, 64, 6), 1, 4, false, 0x2000, 4, 64, 64},
        {"a KTX2 array of a billion layers", "sheet.png", Ktx(64, 64, 1000000000), 1, 0, false, 0x10, 4, 64, 64},
        {"a PNG wider than any image", "still.png", Png(1u << 31, 32, "huge"), 1, 0, false, 0x10, 1, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp once, so each pass first takes that library
        // down and builds a new one. The last library is left for the framework's own TearDown.
        TearDown();
        host.loaded.clear();
        host.removed.clear();
        SetUp();
        // Set after SetUp so that it lands on the library this case uses.
        library->uv_lookup = c.uv_lookup ? UVLookup : nullptr;
        // Read before the refresh, since a success overwrites the key in the record.
        const uint64_t old_key = Shape(c.shape) ? Shape(c.shape)->image_hash : 0;
        EXPECT_EQ(Refresh(c.shape, c.bytes, c.allow_resize, c.frame_count), c.expected);
        vyr_image_data_s* shape = Shape(c.shape);
        if (!shape) continue;
        EXPECT_EQ(vyr_GetImageFrameCount(shape), (int)c.frames);
        EXPECT_EQ(vyr_GetImageWidth(shape), (int)c.width);
        EXPECT_EQ(vyr_GetImageHeight(shape), (int)c.height);
        const bool replaced = (c.expected & VYR_SHAPE_REFRESH_REPLACED) != 0;
        // Also proves that the key comes from the bytes, because the Load callback has written 1
        // into the same field.
        EXPECT_EQ(shape->image_hash, replaced ? ShapeKey(c.bytes) : old_key);
        EXPECT_EQ(host.loaded.size(), replaced ? 1u : 0u) << "nothing is loaded when nothing changes";
        if (c.expected & VYR_SHAPE_REFRESH_GPU_ROWS) {
            // With the sheet at 8 frames and two still shapes the total is 1 + 8 + 1 = 10 rows.
            uint32_t rows = 0; // one per frame of every shape
            for (const vyr_image_data_s& each : library->particle_shapes.data) rows += (uint32_t)each.frame_count;
            EXPECT_EQ(library->gpu_shapes->rows.size, rows);
            EXPECT_EQ(library->gpu_shapes->rows.data[shape->image_index].image_key, shape->image_hash);
        }
    }
}

TEST_F(ShapeRefreshTest, ASuccessMovesEveryReferenceToTheNewKey) {
    vyr_image_data_s* sheet = Shape("sheet.png");
    // The position is worked out now, while the pointer is known to be good; afterwards only the
    // index is used.
    const uint32_t index = (uint32_t)(sheet - library->particle_shapes.data.data);
    // Two layers are fewer than the sheet's four frames, which forces the emitter's start frame of
    // 3 to change.
    const std::string bytes = Ktx(64, 64, 2);
    ASSERT_EQ(Refresh("sheet.png", bytes, 1, 0), 0x4108u);
    const uint64_t key = ShapeKey(bytes);

    EXPECT_EQ(library->particle_shapes.GetIndex(key), index) << "the record keeps its place";
    EXPECT_EQ(library->particle_shapes.GetIndex(ShapeKey(kSheet)), VYR_NONE);
    EXPECT_EQ(library->particle_shapes.data.data[index].image_hash, key);
    EXPECT_EQ(library->particle_shapes.data.data[index].format, (uint32_t)vyr_image_format_rgba_bc7);
    const uint32_t file = library->shape_files.GetIndex(key);
    ASSERT_NE(file, VYR_NONE);
    EXPECT_STREQ(library->shape_files.data.data[file].file_name.text, "sheet.png");
    EXPECT_EQ(library->shape_files.data.data[file].width, 64u);
    EXPECT_EQ(library->shape_files.GetIndex(ShapeKey(kSheet)), VYR_NONE);
    // Still three entries: the new key takes the place of the old one and is not added beside it.
    EXPECT_EQ(library->shape_files.size(), 3u);

    vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(sheet_user);
    EXPECT_EQ(shared->image_hash, key);
    EXPECT_EQ(shared->image_start_frame, 1.0f) << "within the two frames left";
    EXPECT_EQ(sheet_user->common.image, &library->particle_shapes.data.data[index]);
    // The last frame index, 2 - 1 = 1.
    EXPECT_EQ(sheet_user->common.image_end_frame, 1.0f);
    EXPECT_EQ(host.loaded, std::vector<std::string>{"sheet.png"});
    EXPECT_EQ(host.removed, std::vector<uint64_t>{ShapeKey(kSheet)}) << "the old record, with its host image";
}

TEST_F(ShapeRefreshTest, ASheetLayoutThatCannotBeWorkedOutIsRefused) {
    // No recorded sheet size for a sheet: its columns cannot be known.
    uint32_t file = library->shape_files.GetIndex(ShapeKey(kSheet));
    // Wipes only the recorded size of the file. The two images tried next are accepted in the
    // table above, with 0x4008 and 0x4108, so the lost size alone causes the refusal.
    library->shape_files.data.data[file].width = 0;
    library->shape_files.data.data[file].height = 0;
    EXPECT_EQ(Refresh("sheet.png", Png(512, 128, "big"), 1, 0), 0x2000u);
    EXPECT_EQ(Refresh("sheet.png", Png(200, 64, "odd"), 0, 8), 0x2000u);
    // A recorded sheet narrower than one frame: no columns at all.
    library->shape_files.data.data[file].width = 32;
    // 32 / 64 is 0 in whole numbers, and a sheet cannot be laid out in zero columns.
    library->shape_files.data.data[file].height = 64;
    EXPECT_EQ(Refresh("sheet.png", Png(200, 64, "odd"), 0, 8), 0x2000u);
    // A shape without a frame size.
    Shape("sheet.png")->width = 0;
    EXPECT_EQ(Refresh("sheet.png", Png(512, 64, "wide"), 0, 8), 0x2000u);
    // Checked once at the end: if any of the four refusals had replaced the shape, its key would
    // have changed or the host would have been called.
    EXPECT_EQ(Shape("sheet.png")->image_hash, ShapeKey(kSheet));
    EXPECT_TRUE(host.loaded.empty());
}

// ------------------------------------------------------------------------------------------------
// From the library's folder or package
// ------------------------------------------------------------------------------------------------

TEST_F(ShapeRefreshTest, TheFileIsReadAgainFromAFolderOrAPackage) {
    temporary_folder temp;
    const std::string folder = temp.at("library");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/shapes").c_str(), 0755), 0);
    // The library was built in memory and has no file path yet, so there is nowhere to read from,
    // although the name is known.
    EXPECT_EQ(vyr_RefreshShape(library, "still.png", 1, 0, Host::Load, Host::Remove, &host), 0x10u) << "no path";
    library->file_path.SetText(folder.c_str());
    EXPECT_EQ(vyr_RefreshShape(library, "smoke.png", 1, 0, Host::Load, Host::Remove, &host), 0x800u);
    EXPECT_EQ(vyr_RefreshShape(library, "still.png", 1, 0, Host::Load, Host::Remove, &host), 0x10u) << "no file";

    const std::string resized = Png(64, 48, "resized");
    // Written under the recorded file name, not the shape's name: the refresh finds the shape as
    // "still.png" but opens "still_file.png".
    ASSERT_TRUE(WriteFile(folder + "/shapes/still_file.png", resized));
    EXPECT_EQ(vyr_RefreshShape(library, "STILL_FILE.PNG", 1, 0, Host::Load, Host::Remove, &host), 0x4008u) << "found by its file name";
    EXPECT_EQ(Shape("still.png")->image_hash, ShapeKey(resized));

    const std::string package = temp.at("library.vyr");
    // The height of 96 differs from the 48 read from the folder, so the check below can pass only
    // if the package was read.
    const std::string taller = Png(64, 96, "taller");
    ASSERT_TRUE(WriteFile(package, test_kit::PackageImage("library_version=1\n", {{"still_file.png", taller}})));
    // Changing the path is enough to switch from folder to package; the calls stay the same.
    library->file_path.SetText(package.c_str());
    EXPECT_EQ(vyr_RefreshShape(library, "still.png", 1, 0, Host::Load, Host::Remove, &host), 0x4008u);
    EXPECT_EQ(vyr_GetImageHeight(Shape("still.png")), 96);
    EXPECT_EQ(vyr_RefreshShape(library, "other.png", 1, 0, Host::Load, Host::Remove, &host), 0x10u) << "no such entry";
}

TEST_F(ShapeRefreshTest, AFileNameNeverLeadsOutOfTheShapesFolder) {
    temporary_folder temp;
    const std::string folder = temp.at("library");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/shapes").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/shapes/sub").c_str(), 0755), 0);
    // A valid image with resizing allowed, so if one of the paths leading to it were followed, the
    // refresh would succeed instead of giving 0x10.
    const std::string secret = Png(64, 64, "secret");
    ASSERT_TRUE(WriteFile(temp.at("secret.png"), secret));
    ASSERT_TRUE(WriteFile(folder + "/shapes/sub/secret.png", secret));
    // The link itself sits in "shapes" under a plain name, so checking the name's text alone would
    // not stop it.
    ASSERT_EQ(symlink(temp.at("secret.png").c_str(), (folder + "/shapes/link.png").c_str()), 0);
    library->file_path.SetText(folder.c_str());

    const char* names[] = {"../../secret.png", "sub/secret.png", "sub\\secret.png", "link.png", "..", "a\x01.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Records a new file name under the key the shape already has. The shape itself is still
        // called "still.png", so each refresh finds it and must then turn down the file name.
        vyr__record_library_shape_file(library, ShapeKey(kStill), name, kStill.data(), kStill.size());
        EXPECT_EQ(vyr_RefreshShape(library, "still.png", 1, 0, Host::Load, Host::Remove, &host), 0x10u);
        EXPECT_EQ(Shape("still.png")->image_hash, ShapeKey(kStill));
    }
    EXPECT_TRUE(host.loaded.empty());
}

// ------------------------------------------------------------------------------------------------
// Counting shape frames
// ------------------------------------------------------------------------------------------------

TEST(ShapeCount, TheFramesOfEveryShapeLineAreAddedUp) {
    // This test has no fixture, so it sets up the library's memory itself, 64 MiB, and releases it
    // at the end.
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    temporary_folder temp;
    const std::string path = temp.at("library.vyr");
    // The third piece of a line is its frame count, and only lines between 16776966 and 16776967
    // count: 1 + 4 + 16 = 21. The 50 and the 100 would show up in the total if their lines were
    // let in.
    const std::string text =
        "library_version=1\nfile_version=6\n16776966\n"
        "still.png,0,1,8,8,1,11\n"
        "sheet.png,0,4,8,8,1,12,sheet_file.png\n"
        "name=not a shape line\n"
        "big.png,0,16,8,8,1,13\n"
        "short,0,50,8\n" // four pieces: not counted
        "16776967\n"
        "late.png,0,100,8,8,1,14\n" // after the shapes: not counted
        "16776972\n";
    ASSERT_TRUE(WriteFile(path, test_kit::PackageImage(text)));
    EXPECT_EQ(vyr_GetShapeCountInLibrary(path.c_str()), 21u);

    // The expected total is exactly the limit, so -5 must not lower it and 99999999 must not push
    // it higher. Five pieces are enough for a line to count.
    ASSERT_TRUE(WriteFile(path, test_kit::PackageImage("library_version=1\n16776966\na,0,-5,8,8\nb,0,99999999,8,8\n16776967\n")));
    EXPECT_EQ(vyr_GetShapeCountInLibrary(path.c_str()), (uint32_t)VYR_MAX_READ_SHAPE_FRAMES) << "counts are read as the loader reads them";

    ASSERT_TRUE(WriteFile(path, test_kit::PackageImage("", {{"other.txt", "x"}}, 6, false)));
    // Failure is -5 stored in an unsigned number, so a caller must test for it before using the
    // result as a count. A file that is too short, a missing file and a null path give the same
    // value.
    EXPECT_EQ(vyr_GetShapeCountInLibrary(path.c_str()), 0xFFFFFFFBu);
    ASSERT_TRUE(WriteFile(path, "VYR!short"));
    EXPECT_EQ(vyr_GetShapeCountInLibrary(path.c_str()), 0xFFFFFFFBu);
    EXPECT_EQ(vyr_GetShapeCountInLibrary(temp.at("missing.vyr").c_str()), 0xFFFFFFFBu);
    EXPECT_EQ(vyr_GetShapeCountInLibrary(nullptr), 0xFFFFFFFBu);
    vyr__release_context_memory(false);
}

} // namespace

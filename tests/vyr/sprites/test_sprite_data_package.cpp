// Sprite-data packages: the writer's text and entries, loading them back into a fresh animation
// manager, and loading packages that are damaged or made by hand.

#include <float.h>
#include <math.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "support/comma_locale.h"
#include "support/vyr/file_support.h"
#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::temporary_folder;

// The explicit length of 8 takes just the PNG signature, and the words after it stand in for an
// image body. That is enough here because LoadShape stores the bytes without decoding them.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png pixels";
// A hex escape runs on for as long as hex digits follow, so the letter after "\xAB" matters. K is
// not a hex digit, which ends the escape there without splitting the literal.
const std::string kKtx = "\xABKTX 20\xBB\r\n\x1a\n ktx pixels";

// The seed of 0 must stay the same as in ExpectSameRecords, which hashes names with seed 0 to find
// records. The tests use this one function both for effect names and for the bytes of shape files,
// so a changed seed would break both kinds of lookup.
uint64_t Hash(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

// The host's shape files for the writer, found by key.
struct ShapeFiles {
    // ShapeFile hands out pointers into these strings, so the vector must not grow or change while
    // a package is being built.
    std::vector<std::pair<uint64_t, std::string>> files;
    // Runs parallel to files: formats[i] belongs to files[i]. Whoever adds a file must push a
    // format as well, or ShapeFile reads past the end of this vector.
    std::vector<uint32_t> formats;
    int calls = 0;
};

// Searches the host's files in order and answers with the first one whose key matches. The bytes
// are lent, not copied, and stay owned by the ShapeFiles behind user_data.
bool ShapeFile(uint64_t key, const void** bytes, uint64_t* size, uint32_t* format, void* user_data) {
    ShapeFiles* shapes = (ShapeFiles*)user_data;
    shapes->calls++;
    for (size_t i = 0; i < shapes->files.size(); i++) {
        if (shapes->files[i].first != key) continue;
        *bytes = shapes->files[i].second.data();
        *size = shapes->files[i].second.size();
        *format = shapes->formats[i];
        return true;
    }
    // The outputs are left untouched for an unknown key. The writer then stores no file for that
    // shape, though it still writes the shape's line in the text.
    return false;
}

// The shapes the loader was asked to make.
struct LoadedShapes {
    // Names and bytes are pushed together, so index i in both belongs to the same call. They pile
    // up over several loads in one test, so a later block has to count from the size it found
    // before its own load.
    std::vector<std::string> names;
    std::vector<std::string> bytes;
    // When false, LoadShape still records the call but leaves the image unset, which the loader
    // reports as a shape that was not made (0x8000).
    bool make = true;
};

// Just the address is used: it gives a shape a non-null image without any graphics device.
int g_image = 0;

// Copies the name and the bytes so that a test can compare them after the load has returned,
// whatever then happens to the loader's buffers. The recording comes before the check of make, so
// a declined shape is counted too.
void LoadShape(const char* name, vyr_image_data_s* image, const void* bytes, uint64_t size, void* user_data) {
    LoadedShapes* loaded = (LoadedShapes*)user_data;
    loaded->names.push_back(name);
    loaded->bytes.push_back(std::string((const char*)bytes, (size_t)size));
    if (loaded->make) image->image = &g_image;
}

// Takes the length from the stream and not from a terminator, because package bytes contain zeros.
std::string Bytes(const vyr_stream_s* stream) { return std::string(stream->data, (size_t)stream->size); }

// A package of the given entries in order, with the row size in the header.
std::string MakePackage(const std::vector<std::pair<std::string, std::string>>& entries, uint64_t user_word = 48) {
    // The header word defaults to 48, the size of a sprite row that the loader accepts; passing 0
    // or 24 makes a package that is refused with flag 256. Entries keep the order given, and names
    // are not checked here, so a test can build any mix it needs.
    vyr_package_s* package = vyr__create_package(nullptr);
    package->header.user_word = user_word;
    for (const auto& entry : entries) EXPECT_TRUE(vyr__add_package_bytes(package, entry.first.c_str(), entry.second.data(), entry.second.size()));
    vyr_stream_s* image = vyr__save_package_memory(package);
    // The bytes are copied out before the stream is freed; the returned string depends on neither
    // the stream nor the package.
    std::string bytes = Bytes(image);
    vyr__free_stream(image);
    vyr__free_package(package);
    return bytes;
}

// The entries of a package image, in order.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& image) {
    std::vector<std::pair<std::string, std::string>> entries;
    vyr_package_s* package = vyr__create_package(nullptr);
    // The stream is a view over the caller's string, so image has to stay alive until the package
    // has been read and freed.
    vyr_stream_s view = vyr__view_stream(image.data(), image.size());
    // An EXPECT and not an ASSERT, because the fatal form returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(vyr__load_package_stream(&view, package), 0u);
    for (uint32_t i = 0; i < package->entries.size(); i++) {
        vyr_package_entry_info_t* entry = vyr__get_package_file(package, package->entries.data[i].name);
        // An entry with null data becomes an empty string, which keeps the null pointer out of the
        // std::string constructor.
        entries.push_back({entry->name, std::string(entry->data.data ? entry->data.data : "", (size_t)entry->size)});
    }
    vyr__free_package(package);
    return entries;
}

// Returns a marker for an absent entry, so that a test can tell it from an entry that exists with
// no bytes: an empty ribbon_data gives "", a package lacking it gives "(missing)".
std::string Entry(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        if (entry.first == name) return entry.second;
    }
    return "(missing)";
}

// Overwrites the bytes in place and keeps the entry's position. A name that is not in the list
// changes nothing and raises no failure, so the caller has to spell it right.
void Replace(std::vector<std::pair<std::string, std::string>>* entries, const std::string& name, const std::string& bytes) {
    for (auto& entry : *entries) {
        if (entry.first == name) entry.second = bytes;
    }
}

void Remove(std::vector<std::pair<std::string, std::string>>* entries, const std::string& name) {
    for (size_t i = 0; i < entries->size(); i++) {
        // Stepping i back after the erase makes the loop look at the element that moved into the
        // gap. At i = 0 the unsigned index wraps to its largest value and the loop's increment
        // brings it back to 0.
        if ((*entries)[i].first == name) entries->erase(entries->begin() + (long)i--);
    }
}

// Replaces the first occurrence and leaves later ones alone. As Sparks is the first record in the
// text, a pattern shared with Smoke hits Sparks. A pattern that is not found fails the test, so a
// damage case cannot quietly run on undamaged text.
std::string Substitute(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Holds what the tests share: the managers to free, the files the host offers to the writer, and
// the shapes the loader was asked for. FilledManager feeds host, Build reads it through ShapeFile,
// and Load fills loaded through LoadShape. GoogleTest makes a new fixture object for each test, so
// nothing carries over between tests.
class SpriteDataPackageTest : public test_kit::LibraryTest {
protected:
    void TearDown() override {
        // Managers go first, while the library context they were created in still exists.
        for (vyr_animation_manager_s* m : managers) vyr_FreeAnimationManager(m);
        managers.clear();
        // The context's own list is freed once no manager is left in it; with a manager still
        // registered, the storage is in use and is left alone.
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        vyr__free_dictionary(&vyrCurrentContext->data_types); // the loader fills it on first use
        // Comes last, since the steps above still reach into vyrCurrentContext.
        test_kit::LibraryTest::TearDown();
    }

    // Tests get their managers here and do not free them: the pointer is kept in managers and
    // released in TearDown, also when an ASSERT ends the test early.
    vyr_animation_manager_s* NewManager() {
        vyr_animation_manager_s* m = vyr_CreateAnimationManager(10, 100);
        EXPECT_NE(m, nullptr);
        managers.push_back(m);
        return m;
    }

    // A manager filled by hand with two effects, two emitter rows, one ribbon emitter with ribbons,
    // two shapes and one colour ramp; every float is exact in six decimals.
    vyr_animation_manager_s* FilledManager() {
        vyr_animation_manager_s* m = NewManager();
        // Six rows shared out by the records below: Sparks has rows 0 to 3, two for each of its
        // two frames, and Smoke has rows 4 and 5.
        for (uint32_t i = 0; i < 6; i++) {
            vyr_instance_s row;
            // Clears padding and unset fields too. ExpectSameRows compares whole rows with memcmp,
            // so leftover stack bytes would show up as differences.
            memset((void*)&row, 0, sizeof(row));
            row.position[0] = 0.5f * (float)i;
            row.position[1] = -2.25f;
            row.stretch = 1.0f;
            row.quaternion[3] = 0x7FFF;
            row.size = 0x00400040u + i;
            row.alpha = 0xFF000000u | i;
            // The upper 16 bits hold a link that the loader checks, so they stay at 0 or 1, within
            // the two emitter rows made below. For i = 3 the value is 0x10000 | 0x8000 | 3 =
            // 0x18003.
            row.frame = ((i & 1u) << 16) | 0x8000u | i;
            // Links each row to the one before it, and 0xFFFFFFFF marks the first row as having no
            // link. A link at or beyond the row count would be cleared on loading and the rows
            // would no longer match.
            row.captured_index = i ? i - 1 : 0xFFFFFFFFu;
            m->sprite_rows.push_back(row);
        }
        // The second row is the one spelled out in the text test: handle 0.5 and 0.25, flags 0x301
        // written as 769, start frame 4, colour ramp row 1.
        for (uint32_t i = 0; i < 2; i++) {
            vyr_animation_emitter_properties_s row;
            memset((void*)&row, 0, sizeof(row));
            row.handle[0] = 0.5f;
            row.handle[1] = 0.25f * (float)i;
            row.color_ramp_index = i;
            row.flags = 0x300u + i;
            row.start_frame_index = 4 * i;
            row.animation_frames = 4.0f;
            m->emitter_properties.push_back(row);
        }
        vyr_animation_ribbon_properties_s ribbon;
        memset((void*)&ribbon, 0, sizeof(ribbon));
        // The loader carries this count into the ribbon group it makes for the emitter, which the
        // round-trip test checks as 8.
        ribbon.segment_count = 8;
        ribbon.one = 1;
        ribbon.segment_start = 1;
        m->ribbon_properties.push_back(ribbon);
        for (uint32_t i = 0; i < 3; i++) {
            vyr_ribbon_segment_s segment;
            memset((void*)&segment, 0, sizeof(segment));
            segment.position[0] = (float)i;
            m->ribbon_segments.push_back(segment);
        }
        // Two ribbons, one for each frame of Sparks; the second is captured from the first and the
        // first has no link.
        for (uint32_t i = 0; i < 2; i++) {
            vyr_ribbon_data_s row;
            memset((void*)&row, 0, sizeof(row));
            row.width = 0.125f;
            row.segment_start = i;
            row.captured_index = i ? 0 : 0xFFFFFFFFu;
            row.playback = 0xFFFFu;
            m->ribbon_rows.push_back(row);
        }

        vyr_sprite_data_metrics_s a;
        memset((void*)&a, 0, sizeof(a));
        a.name = vyr_str_t<64>("Sparks");
        a.path_hash = Hash("Sparks");
        // The totals must agree with the rows and frames, since a record that reaches past the
        // rows is dropped on loading. Here 2 frames of 2 sprites make 4 sprites, or 4 * 48 = 192
        // bytes, and 2 ribbons of 64 bytes make 128.
        a.frames_after_compression = 2;
        a.real_frames = 4;
        a.frame_count = 2;
        a.animation_length_in_time = 33.5f;
        a.total_sprites = 4;
        a.total_memory_for_sprites = 4 * 48;
        a.animation_flags = 1;
        a.flags = 1;
        a.total_ribbons = 2;
        a.total_memory_for_ribbons = 128;
        a.ribbon_property_count = 1;
        for (uint32_t f = 0; f < 2; f++) {
            vyr_frame_meta_s frame;
            memset((void*)&frame, 0, sizeof(frame));
            // One sprite in layer 0 and one in layer 2. Frame 0 gets offsets 0,1,1,1 and frame 1
            // gets 2,3,3,3: an empty layer still carries the offset at which the next sprite would
            // start.
            frame.index_offset[0] = 2 * f;
            frame.sprite_count[0] = 1;
            for (uint32_t l = 1; l < 4; l++) frame.index_offset[l] = 2 * f + 1;
            frame.sprite_count[2] = 1;
            frame.total_sprites = 2;
            // Equal to index_offset[0] on purpose. The text has no line for the frame start, so a
            // loaded frame gets it from the first offset.
            frame.frame_start = 2 * f;
            frame.min_corner[0] = -1.5f;
            frame.max_corner[0] = 1.5f;
            // The height differs between the frames (2, then 3), so a mix-up of their corners
            // would be noticed, and the sphere centre of frame 1 is not at the origin.
            frame.max_corner[1] = 2.0f + (float)f;
            a.frames.push_back(frame);
            // Written to the text as index_offset f, captured_offset f and ribbon_count 1, so
            // frame 1 uses ribbon row 1, the last of the two.
            vyr_ribbon_frame_meta_s ribbon_frame = {f, f, 1};
            a.ribbon_frames.push_back(ribbon_frame);
            // One count for each frame and ribbon emitter: 2 frames times 1 emitter gives two
            // values. Neither may exceed the ribbon count of its frame.
            a.property_rows.push_back(1u);
        }
        m->sprite_data.SetIndex(a.path_hash, a);

        vyr_sprite_data_metrics_s b;
        memset((void*)&b, 0, sizeof(b));
        // The comma in the name shows that name lines are not cut at commas, although other lines
        // of the text use commas to part their values.
        b.name = vyr_str_t<64>("Smoke, thick");
        b.path_hash = Hash("Smoke, thick");
        // Begins right after the four rows of Sparks. With two sprites it ends exactly at row 6,
        // so moving it to 5, as one damage case does, already reaches past the rows.
        b.start_offset = 4;
        b.frame_count = 1;
        b.total_sprites = 2;
        vyr_frame_meta_s frame;
        memset((void*)&frame, 0, sizeof(frame));
        // The sprites all sit in layer 3, so the three empty layers before it share the same
        // offset of 4.
        for (uint32_t l = 0; l < 4; l++) frame.index_offset[l] = 4;
        frame.sprite_count[3] = 2;
        frame.total_sprites = 2;
        frame.frame_start = 4;
        b.frames.push_back(frame);
        m->sprite_data.SetIndex(b.path_hash, b);

        const std::string* files[2] = {&kPng, &kKtx};
        const char* names[2] = {"spark.png", "smoke.ktx2"};
        for (uint32_t s = 0; s < 2; s++) {
            vyr_image_data_s shape;
            memset((void*)&shape, 0, sizeof(shape));
            shape.name = vyr_str_t<256>(names[s]);
            // Shapes are keyed by the hash of their file's bytes, and the host list below uses the
            // same key, which is how ShapeFile finds the file for a shape.
            shape.image_hash = Hash(*files[s]);
            shape.width = 64.0f;
            shape.height = 32.0f;
            shape.frame_count = s ? 4.0f : 1.0f;
            shape.format = s ? 9u : 1u;
            m->shapes.SetIndex(shape.image_hash, shape);
            host.files.push_back({shape.image_hash, *files[s]});
            // The host gives format 0 for the PNG although the shape itself has 1. The text test
            // expects 1 in the written line, so a 0 from the host must not end up there for this
            // shape.
            host.formats.push_back(s ? 9u : 0u);
        }

        vyr_bitmap_s bitmap;
        memset((void*)&bitmap, 0, sizeof(bitmap));
        bitmap.width = bitmap.height = 256;
        bitmap.bytes_per_pixel = 8;
        bitmap.owned = 1;
        // 256 pixels of 8 bytes make a row of 2048 bytes.
        bitmap.stride = 2048;
        bitmap.size = VYR_COLOR_RAMP_BITMAP_BYTES;
        bitmap.pixels = vyrAllocateAligned(VYR_COLOR_RAMP_BITMAP_BYTES, 16);
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so lost
        // or shifted bytes show up in the comparison (i = 37 gives 259, stored as 3).
        for (uint32_t i = 0; i < VYR_COLOR_RAMP_BITMAP_BYTES; i++) ((uint8_t*)bitmap.pixels)[i] = (uint8_t)(i * 7);
        m->color_ramps.color_ramp_bitmaps.push_back(bitmap);
        // Two rows, matching the ramp indices 0 and 1 that the emitter rows use.
        m->color_ramps.row_count = 2;
        return m;
    }

    vyr_sprite_data_save_info_s Info() {
        vyr_sprite_data_save_info_s info;
        memset((void*)&info, 0, sizeof(info));
        info.shape_file = ShapeFile;
        // Points at the fixture's member and not at a local, so the returned info stays usable
        // after this function ends.
        info.user_data = &host;
        return info;
    }

    // Builds the package in memory and returns its bytes as a string, so tests can take it apart,
    // damage it or load it. If the build gives null, the test fails but goes on with an empty
    // string instead of reading through the null pointer.
    std::string Build(vyr_animation_manager_s* m) {
        vyr_sprite_data_save_info_s info = Info();
        vyr_stream_s* image = vyr_BuildSpriteDataPackage(m, &info);
        EXPECT_NE(image, nullptr);
        std::string bytes = image ? Bytes(image) : std::string();
        if (image) vyr__free_stream(image);
        return bytes;
    }

    // Returns the loader's flags, where 0 means that nothing was left out or went unread. Passing
    // with_loader as false gives a null callback, the case in which rows and records load but
    // shapes do not.
    uint32_t Load(const std::string& image, vyr_animation_manager_s* m, bool with_loader = true) {
        return vyr_LoadSpriteDataFromMemory(image.data(), image.size(), m, with_loader ? LoadShape : nullptr, &loaded);
    }

    // What the last load into the manager left out, in its own words.
    static std::string Told(const vyr_animation_manager_s* m) {
        // The first call, with no buffer, returns the length, and the second fills a string of
        // that size. The extra byte in the second call is room for the terminator, which lands on
        // the one std::string already keeps.
        std::string text(vyr_DescribeSpriteDataLoad(m, nullptr, 0), '\0');
        vyr_DescribeSpriteDataLoad(m, text.data(), (uint32_t)text.size() + 1);
        return text;
    }

    std::vector<vyr_animation_manager_s*> managers;
    ShapeFiles host;
    LoadedShapes loaded;
};

// Compares the records of a with those of b one by one. The ASSERTs return from this function but
// not from the calling test, so a caller carries on after a size mismatch.
void ExpectSameRecords(vyr_animation_manager_s* a, vyr_animation_manager_s* b) {
    ASSERT_EQ(a->sprite_data.size(), b->sprite_data.size());
    for (uint32_t i = 0; i < a->sprite_data.size(); i++) {
        const vyr_sprite_data_metrics_s& x = a->sprite_data.data.data[i];
        // Finds the partner by the hash of its name and not by position, so the order of records
        // in b does not matter. The index has to be checked before use, because 0xFFFFFFFF means
        // not found.
        const uint32_t j = b->sprite_data.GetIndex(vyr_Hash(&b->sprite_data.hasher, x.name.text, x.name.characters(), 0));
        ASSERT_NE(j, 0xFFFFFFFFu) << x.name.text;
        const vyr_sprite_data_metrics_s& y = b->sprite_data.data.data[j];
        SCOPED_TRACE(x.name.text);
        EXPECT_STREQ(x.name.text, y.name.text);
        EXPECT_EQ(x.start_offset, y.start_offset);
        EXPECT_EQ(x.frames_after_compression, y.frames_after_compression);
        EXPECT_EQ(x.real_frames, y.real_frames);
        EXPECT_EQ(x.frame_count, y.frame_count);
        EXPECT_FLOAT_EQ(x.animation_length_in_time, y.animation_length_in_time);
        EXPECT_EQ(x.total_sprites, y.total_sprites);
        EXPECT_EQ(x.total_memory_for_sprites, y.total_memory_for_sprites);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.animation_flags, y.animation_flags);
        EXPECT_EQ(x.total_ribbons, y.total_ribbons);
        EXPECT_EQ(x.total_memory_for_ribbons, y.total_memory_for_ribbons);
        EXPECT_EQ(x.ribbon_start_offset, y.ribbon_start_offset);
        EXPECT_EQ(x.ribbon_segment_start_offset, y.ribbon_segment_start_offset);
        EXPECT_EQ(x.ribbon_property_start, y.ribbon_property_start);
        EXPECT_EQ(x.ribbon_property_count, y.ribbon_property_count);
        ASSERT_EQ(x.frames.size, y.frames.size);
        for (uint32_t f = 0; f < x.frames.size; f++) {
            const vyr_frame_meta_s& p = x.frames.data[f];
            const vyr_frame_meta_s& q = y.frames.data[f];
            EXPECT_EQ(0, memcmp(p.index_offset, q.index_offset, sizeof(p.index_offset)));
            EXPECT_EQ(0, memcmp(p.sprite_count, q.sprite_count, sizeof(p.sprite_count)));
            EXPECT_EQ(p.total_sprites, q.total_sprites);
            // Checks the loaded frame against itself: the start is not stored in the text and has
            // to follow from the first layer's offset.
            EXPECT_EQ(q.frame_start, q.index_offset[0]);
            for (int c = 0; c < 3; c++) {
                // Corners travel as text with six decimals, so the comparison allows an error of
                // that size; the counts and offsets above are whole numbers and must match
                // exactly.
                EXPECT_NEAR(p.min_corner[c], q.min_corner[c], 1e-6f);
                EXPECT_NEAR(p.max_corner[c], q.max_corner[c], 1e-6f);
            }
        }
        ASSERT_EQ(x.ribbon_frames.size, y.ribbon_frames.size);
        // Keeps memcmp away from empty vectors, whose data may be null; memcmp requires valid
        // pointers even for a length of 0.
        if (x.ribbon_frames.size) {
            EXPECT_EQ(0, memcmp(x.ribbon_frames.data, y.ribbon_frames.data, x.ribbon_frames.size * sizeof(vyr_ribbon_frame_meta_s)));
        }
        ASSERT_EQ(x.property_rows.size, y.property_rows.size);
        if (x.property_rows.size) {
            EXPECT_EQ(0, memcmp(x.property_rows.data, y.property_rows.data, x.property_rows.size * 4));
        }
    }
}

// Compares raw bytes, padding included, so it suits rows that were cleared with memset before
// being filled, as FilledManager does.
template <typename T>
void ExpectSameRows(const vyr_vector_t<T>& a, const vyr_vector_t<T>& b) {
    ASSERT_EQ(a.size, b.size);
    if (a.size) {
        EXPECT_EQ(0, memcmp(a.data, b.data, (size_t)a.size * sizeof(T)));
    }
}

// ------------------------------------------------------------------------------------------------
// Writing and loading back
// ------------------------------------------------------------------------------------------------

TEST_F(SpriteDataPackageTest, WrittenPackageLoadsBackIntoAFreshManagerWithTheSameRowsAndRecords) {
    vyr_animation_manager_s* source = FilledManager();
    const std::string image = Build(source);
    vyr_animation_manager_s* loaded_manager = NewManager();
    ASSERT_EQ(Load(image, loaded_manager), 0u);

    ExpectSameRows(source->sprite_rows, loaded_manager->sprite_rows);
    ExpectSameRows(source->emitter_properties, loaded_manager->emitter_properties);
    ExpectSameRows(source->ribbon_rows, loaded_manager->ribbon_rows);
    ExpectSameRows(source->ribbon_segments, loaded_manager->ribbon_segments);
    ExpectSameRows(source->ribbon_properties, loaded_manager->ribbon_properties);
    ExpectSameRecords(source, loaded_manager);
    // FilledManager sets neither the buffer metrics, the ribbon groups nor the maximum counts, so
    // what is checked from here on was worked out by the loader. The largest of the stored ribbon
    // counts 1 and 1 gives a maximum of 1.
    EXPECT_EQ(loaded_manager->buffer_metrics.total_sprite_memory, (uint64_t)source->sprite_rows.size * VYR_RECORDED_INSTANCE_BYTES);
    ASSERT_EQ(loaded_manager->ribbon_groups.size, 1u);
    EXPECT_EQ(loaded_manager->ribbon_groups.data[0].segment_count, 8u);
    ASSERT_EQ(loaded_manager->ribbon_property_max_counts.size, 1u);
    EXPECT_EQ(loaded_manager->ribbon_property_max_counts.data[0], 1u);

    // The bounding sphere comes from the corners.
    const vyr_sprite_data_metrics_s& sparks = loaded_manager->sprite_data.data.data[loaded_manager->sprite_data.GetIndex(Hash("Sparks"))];
    // Frame 1 of Sparks spans -1.5 to 1.5 in x and 0 to 3 in y, so the centre is at y = 1.5 and
    // the radius is the length of the half extents, sqrt(2.25 + 2.25), about 2.12.
    EXPECT_FLOAT_EQ(sparks.frames.data[1].bounding_sphere[1], 1.5f);
    EXPECT_FLOAT_EQ(sparks.frames.data[1].bounding_sphere[3], sqrtf(1.5f * 1.5f + 1.5f * 1.5f));

    // Shapes: made by the loader from the stored files, keyed by the hash of their bytes.
    ASSERT_EQ(loaded_manager->shapes.size(), 2u);
    ASSERT_EQ(loaded.names.size(), 2u);
    for (uint32_t s = 0; s < 2; s++) {
        const vyr_image_data_s& want = source->shapes.data.data[s];
        const vyr_image_data_s& got = loaded_manager->shapes.data.data[loaded_manager->shapes.GetIndex(want.image_hash)];
        EXPECT_STREQ(got.name.text, want.name.text);
        EXPECT_EQ(got.format, want.format);
        EXPECT_EQ(got.frame_count, want.frame_count);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // Compares by position, which holds because this is the first load in the test and the
        // shapes are loaded in the order of their lines. After the second load below, loaded holds
        // four calls.
        EXPECT_EQ(loaded.bytes[s], host.files[s].second);
    }

    ASSERT_EQ(loaded_manager->color_ramps.color_ramp_bitmaps.size, 1u);
    EXPECT_EQ(0, memcmp(loaded_manager->color_ramps.color_ramp_bitmaps.data[0].pixels, source->color_ramps.color_ramp_bitmaps.data[0].pixels,
                        VYR_COLOR_RAMP_BITMAP_BYTES));

    // A second load into the same manager replaces everything rather than piling records on rows
    // they do not belong to.
    ASSERT_EQ(Load(image, loaded_manager), 0u);
    ExpectSameRows(source->sprite_rows, loaded_manager->sprite_rows);
    EXPECT_EQ(loaded_manager->emitter_properties.size, 2u);
    EXPECT_EQ(loaded_manager->color_ramps.color_ramp_bitmaps.size, 1u);
}

TEST_F(SpriteDataPackageTest, WriterTextAndEntriesFollowTheFormat) {
    vyr_animation_manager_s* m = FilledManager();
    m->sprite_data.data.data[0].path_hash = 0xFEDCBA9876543210ull; // a path hash beyond 32 bits
    const auto entries = Entries(Build(m));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.first);
    // The order is part of the check: the text, then the shape files, the colour ramps and the
    // sprite rows, and the three ribbon entries at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"data.txt", "spark.png", "smoke.ktx2", "color_ramp_0", "sprite_data", "ribbon_data",
                                               "ribbon_segment_data", "ribbon_properties"}));
    // The sizes are whole rows: 6 sprites of 48 bytes, 2 ribbons of 64, 3 segments of 16 and one
    // ribbon emitter of 68.
    EXPECT_EQ(Entry(entries, "sprite_data").size(), 6u * 48);
    EXPECT_EQ(Entry(entries, "ribbon_data").size(), 2u * 64);
    EXPECT_EQ(Entry(entries, "ribbon_segment_data").size(), 3u * 16);
    EXPECT_EQ(Entry(entries, "ribbon_properties").size(), 68u);
    EXPECT_EQ(Entry(entries, "color_ramp_0").size(), (size_t)VYR_COLOR_RAMP_BITMAP_BYTES);

    const std::string text = Entry(entries, "data.txt");
    // The full record of Sparks as it stands at the start of the text. Frames come between
    // 16776981 and 16776982, with their layer lines nested between 16776983 and 16776984; ribbon
    // frames and then the ribbon counts follow. Floats carry six decimals, and a changed order or
    // spelling fails the comparison.
    const std::string sparks =
        "16776979\nname=Sparks\npath_hash=18364758544493064720\nframes_after_compression=2\nreal_frames=4\nframe_count=2\n"
        "animation_length_in_time=33.500000\ntotal_sprites=4\ntotal_memory_for_sprites=192\nstart_offset=0\ntotal_ribbons=2\n"
        "total_memory_for_ribbons=128\nribbon_start_offset=0\nribbon_segment_start_offset=0\nribbon_property_start=0\n"
        "ribbon_property_count=1\nflags=1\nanimation_flags=1\n"
        "16776981\n16776983\nindex_offset,0,1,1,1\nsprite_count,1,0,1,0\n16776984\ntotal_sprites=2\n"
        "min_corner=-1.500000,0.000000,0.000000\nmax_corner=1.500000,2.000000,0.000000\n16776982\n"
        "16776981\n16776983\nindex_offset,2,3,3,3\nsprite_count,1,0,1,0\n16776984\ntotal_sprites=2\n"
        "min_corner=-1.500000,0.000000,0.000000\nmax_corner=1.500000,3.000000,0.000000\n16776982\n"
        "16776991\nindex_offset=0\nribbon_count=1\ncaptured_offset=0\n16776992\n"
        "16776991\nindex_offset=1\nribbon_count=1\ncaptured_offset=1\n16776992\n"
        "16776993\n1\n16776994\n16776993\n1\n16776994\n16776980\n";
    EXPECT_EQ(text.substr(0, sparks.size()), sparks);
    // The end of the text: the second emitter row, the shape lines and the end tag. A shape line
    // has eight pieces, among them the name first, then from the third on the frame count, width,
    // height, format, hash of the bytes and the name of the entry with the file.
    const std::string tail =
        "16776962\nanimation_frames=4.000000\nflags=769\nhandle=0.500000,0.250000\nstart_frame_index=4\ncolor_ramp_index=1\n16776963\n"
        "16776966\n"
        "spark.png,0,1,64,32,1," + std::to_string(Hash(kPng)) + ",spark.png\n"
        "smoke.ktx2,0,4,64,32,9," + std::to_string(Hash(kKtx)) + ",smoke.ktx2\n"
        "16776967\n16776972\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("name=Smoke, thick\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n'); // no terminating NUL in the entry
}

TEST_F(SpriteDataPackageTest, ShapesSharingANameGetUniqueEntriesAndUnknownShapesNoEntry) {
    vyr_animation_manager_s* m = FilledManager();
    // A third shape with the name of the first, and one called like the package's own entries.
    const std::string other = kPng + " other";
    const std::string unknown = "not the host's";
    const char* names[2] = {"spark.png", "sprite_data"};
    const std::string* files[2] = {&other, &unknown};
    for (int s = 0; s < 2; s++) {
        vyr_image_data_s shape;
        memset((void*)&shape, 0, sizeof(shape));
        shape.name = vyr_str_t<256>(names[s]);
        shape.image_hash = Hash(*files[s]);
        // Width, height and format stay 0 from the memset, which gives the line
        // "sprite_data,0,1,0,0,0," looked for below.
        shape.frame_count = 1.0f;
        m->shapes.SetIndex(shape.image_hash, shape);
    }
    // Just the second spark.png becomes known to the host. The shape called sprite_data is not
    // added, so ShapeFile answers false for it.
    host.files.push_back({Hash(other), other});
    host.formats.push_back(0);

    const auto entries = Entries(Build(m));
    EXPECT_EQ(Entry(entries, "sprite_data").size(), 6u * 48); // not replaced by the shape of that name
    EXPECT_EQ(entries.size(), 1u + 3u + 1u + 4u);             // the text, three shape files, the ramp, the rows

    // One shape line per manager shape; each names the entry that holds its file, if any.
    const std::string text = Entry(entries, "data.txt");
    // Adding 9 skips the tag itself, eight digits and a line break, so begin is the start of the
    // first shape line.
    const size_t begin = text.find("16776966\n") + 9;
    const size_t end = text.find("16776967\n");
    std::vector<std::string> entry_names;
    // Walks line by line up to the closing tag. The entry name is what follows the last comma of a
    // line.
    for (size_t at = begin; at < end; at = text.find('\n', at) + 1) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        entry_names.push_back(line.substr(line.rfind(',') + 1));
    }
    ASSERT_EQ(entry_names.size(), 4u);
    EXPECT_NE(entry_names[0], entry_names[2]);
    EXPECT_EQ(Entry(entries, entry_names[0]), kPng);
    EXPECT_EQ(Entry(entries, entry_names[1]), kKtx);
    EXPECT_EQ(Entry(entries, entry_names[2]), other);
    // A shape without a file still gets an entry name in its line. It must not be that of the
    // sprite rows, or the loader would take those rows for the shape's file.
    EXPECT_NE(entry_names[3], "sprite_data");
    EXPECT_EQ(Entry(entries, entry_names[3]), "(missing)");
    EXPECT_NE(text.find("sprite_data,0,1,0,0,0,"), std::string::npos); // unknown to the host: format 0

    // The shape without a file is left out, by name.
    vyr_animation_manager_s* back = NewManager();
    EXPECT_EQ(Load(Build(m), back), VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SOME_NOT_LOADED);
    EXPECT_EQ(back->shapes.size(), 3u);
    EXPECT_EQ(Told(back), "shape \"sprite_data\" (file \"" + entry_names[3] + "\"): its file is not in the sprite data (line 100)\n");
}

// A shape whose name is no plain file name (a path, "..", a leading dot) is stored under a plain entry
// name, which the loader takes: the package loads back whole, the shape keeping its name.
TEST_F(SpriteDataPackageTest, ShapesNamedLikePathsAreStoredUnderPlainEntryNames) {
    vyr_animation_manager_s* m = NewManager();
    const char* const names[] = {"../../etc/passwd", "sub/dir\\spark.png", ".hidden..png"};
    for (const char* name : names) {
        // Adding the name makes the bytes differ, so the three shapes get three hashes. With equal
        // bytes they would share one key and the manager would hold one shape.
        const std::string file = kPng + name;
        vyr_image_data_s shape;
        memset((void*)&shape, 0, sizeof(shape));
        shape.name = vyr_str_t<256>(name);
        shape.image_hash = Hash(file);
        shape.frame_count = 1.0f;
        m->shapes.SetIndex(shape.image_hash, shape);
        host.files.push_back({shape.image_hash, file});
        host.formats.push_back(1);
    }
    const std::string image = Build(m);
    for (const auto& entry : Entries(image)) EXPECT_TRUE(vyr__shape_file_name_is_safe(entry.first.c_str())) << entry.first;
    vyr_animation_manager_s* back = NewManager();
    EXPECT_EQ(Load(image, back), 0u) << Told(back);
    ASSERT_EQ(back->shapes.size(), 3u);
    for (const char* name : names) {
        bool found = false;
        // Looks for the name among all loaded shapes, so the test does not depend on their order.
        for (const vyr_image_data_s& shape : back->shapes.data) found |= strcmp(shape.name.text, name) == 0;
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(SpriteDataPackageTest, ManagerWithoutRibbonsWritesEmptyRibbonEntriesAndLoadsThem) {
    vyr_animation_manager_s* m = NewManager();
    vyr_sprite_data_metrics_s a;
    memset((void*)&a, 0, sizeof(a));
    a.name = vyr_str_t<64>("Plain");
    m->sprite_data.SetIndex(Hash("Plain"), a);
    const std::string image = Build(m);
    const auto entries = Entries(image);
    // An empty string means that the entry is there with no bytes; a package without it would give
    // "(missing)" and fail.
    EXPECT_EQ(Entry(entries, "ribbon_data"), "");
    EXPECT_EQ(Entry(entries, "ribbon_segment_data"), "");
    EXPECT_EQ(Entry(entries, "ribbon_properties"), "");
    // This tag opens a ribbon frame, so a manager without ribbons must not write it.
    EXPECT_EQ(Entry(entries, "data.txt").find("16776991"), std::string::npos);

    vyr_animation_manager_s* back = NewManager();
    EXPECT_EQ(Load(image, back), 0u);
    EXPECT_EQ(back->sprite_data.size(), 1u);
    EXPECT_EQ(back->ribbon_rows.size, 0u);
}

TEST_F(SpriteDataPackageTest, NumbersAreWrittenAndReadInTheCLocale) {
    // The locale covers both the writing and the reading. Either side using the locale's decimal
    // comma would turn 33.500000 into another number or break the corner lines, whose values are
    // parted by commas.
    ASSERT_TRUE(test_kit::use_comma_decimal_locale(LC_NUMERIC)) << COMMA_LOCALE_MISSING;
    vyr_animation_manager_s* m = FilledManager();
    const std::string image = Build(m);
    vyr_animation_manager_s* back = NewManager();
    const uint32_t result = Load(image, back);
    // Set back before the checks, so that a failing expectation cannot leave the comma locale
    // active for later tests.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(result, 0u);
    EXPECT_NE(Entry(Entries(image), "data.txt").find("animation_length_in_time=33.500000"), std::string::npos);
    ExpectSameRecords(m, back);
}

// ------------------------------------------------------------------------------------------------
// Loading damaged and hand-made packages
// ------------------------------------------------------------------------------------------------

TEST_F(SpriteDataPackageTest, FileLevelFailuresGiveTheirFlags) {
    temporary_folder folder;
    // One manager takes all the failing loads and then the good one, which shows that a refused
    // file does not stop a later load from working.
    vyr_animation_manager_s* m = NewManager();
    const std::string good = Build(FilledManager());
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t flags;
    };
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    std::string no_inventory = good;
    const uint64_t past_end = good.size() + 100;
    // Overwrites the 8 bytes at offset 16 of the header, where the position of the inventory is
    // stored, with a position 100 bytes beyond the end of the file.
    memcpy(&no_inventory[16], &past_end, 8);
    auto entries = Entries(good);
    auto no_text = entries;
    Remove(&no_text, "data.txt");
    auto no_sprites = entries;
    Remove(&no_sprites, "sprite_data");
    // A file that is empty, missing or given as a null path gives 64, while one that has bytes but
    // too few gives 128. A wrong row size shares flag 256 with a wrong magic, and both required
    // entries give 2 when absent.
    const Case cases[] = {
        {"empty file", "", 64u},
        {"63 bytes", good.substr(0, 63), 128u},
        {"bad magic", bad_magic, 256u},
        {"row size 0", MakePackage(entries, 0), 256u},
        {"row size 24", MakePackage(entries, 24), 256u},
        {"no data.txt", MakePackage(no_text), 2u},
        {"no sprite_data", MakePackage(no_sprites), 2u},
        {"inventory past the end", no_inventory, 512u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is written again for each case, so the file always holds the bytes of the
        // current case when it is loaded.
        const std::string path = folder.at("case.vyrsd");
        ASSERT_TRUE(test_kit::WriteFile(path, c.bytes));
        EXPECT_EQ(vyr_LoadSpriteData(path.c_str(), m, LoadShape, &loaded), c.flags);
    }
    EXPECT_EQ(vyr_LoadSpriteData(folder.at("missing.vyrsd").c_str(), m, LoadShape, &loaded), 64u);
    EXPECT_EQ(vyr_LoadSpriteData(nullptr, m, LoadShape, &loaded), 64u);

    const std::string path = folder.at("good.vyrsd");
    ASSERT_TRUE(test_kit::WriteFile(path, good));
    EXPECT_EQ(vyr_LoadSpriteData(path.c_str(), m, LoadShape, &loaded), 0u);
    EXPECT_EQ(m->sprite_rows.size, 6u);
}

// Damage in the text or the entries: what it reaches is left out and told, a line the load could not
// use counted (16), a record or entry left out named with its line (0x80000 with 16), and whatever is
// kept lies within the rows.
TEST_F(SpriteDataPackageTest, DamagedTextAndEntriesAreLeftOutWithFlagsAndNoOverrun) {
    const std::string good = Build(FilledManager());
    const auto entries = Entries(good);
    const std::string text = Entry(entries, "data.txt");
    // The layer lines of the first frame of Sparks. Several cases swap them as a pair, which makes
    // the place in the text unmistakable.
    const std::string frame0 = "index_offset,0,1,1,1\nsprite_count,1,0,1,0\n";
    constexpr uint32_t kUnread = VYR_SPRITE_DATA_SOME_NOT_LOADED;
    constexpr uint32_t kLeftOut = VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SOME_NOT_LOADED;
    struct Case {
        const char* what;
        std::string text;            // data.txt, or empty for the good one
        std::vector<std::pair<std::string, std::string>> replace; // entries replaced
        uint32_t flags;
        uint32_t records;            // records kept
        std::string told;            // a line of the load's description; empty: the description is empty
    };
    // A name buffer of 64 characters holds 63 and a terminator, so 64 is the first length that
    // does not fit and 63 the longest that does.
    const std::string long_name(64, 'n');
    const std::string longest_name(63, 'n');
    const std::string sparks_past_rows = "effect \"Sparks\": it names rows the sprite data does not hold (line 1)";
    // Sums behind some cases: 9 sprites from offset 1 reach row 10 of 6; start offset 5 plus 2
    // sprites gives 7; ribbon 1 plus 2 gives 3 of 2. Offset 4294967295 plus 1 would wrap to 0 in
    // 32 bits, so it has to be caught in wider arithmetic. Cutting the sprite rows to 287 bytes
    // leaves five whole ones, enough for Sparks but not for Smoke. Dropping the last 9 characters
    // of the text removes the end tag and its line break.
    const Case cases[] = {
        {"good", "", {}, 0u, 2u, ""},
        {"64-character effect name", Substitute(text, "name=Sparks\n", "name=" + long_name + "\n"), {}, kLeftOut, 1u,
         "effect \"" + long_name + "\": its name is longer than 63 characters (line 1)"},
        {"63-character effect name", Substitute(text, "name=Sparks\n", "name=" + longest_name + "\n"), {}, 0u, 2u, ""},
        {"frame count above the frame records", Substitute(text, "frame_count=2\n", "frame_count=3\n"), {}, kLeftOut, 1u, sparks_past_rows},
        {"frame past the sprite rows", Substitute(text, "sprite_count,1,0,1,0\n", "sprite_count,1,0,9,0\n"), {}, kLeftOut, 1u, sparks_past_rows},
        {"huge index offset", Substitute(text, frame0, "index_offset,4294967295,1,1,1\nsprite_count,1,0,1,0\n"), {}, kLeftOut, 1u, sparks_past_rows},
        {"start offset past the rows", Substitute(text, "start_offset=4\n", "start_offset=5\n"), {}, kLeftOut, 1u,
         "effect \"Smoke, thick\": it names rows the sprite data does not hold (line 54)"},
        {"four-piece index line", Substitute(text, frame0, "index_offset,0,1,1\nsprite_count,1,0,1,0\n"), {}, kUnread, 2u,
         "1 line of the sprite data text could not be read"},
        {"six-piece index line", Substitute(text, frame0, "index_offset,0,1,1,1,1\nsprite_count,1,0,1,0\n"), {}, kUnread, 2u,
         "1 line of the sprite data text could not be read"},
        {"negative count", Substitute(text, "real_frames=4\n", "real_frames=-4\n"), {}, kUnread, 2u, "1 line of the sprite data text could not be read"},
        {"count past 32 bits", Substitute(text, "real_frames=4\n", "real_frames=4294967296\n"), {}, kUnread, 2u, "could not be read"},
        {"unknown effect key", Substitute(text, "real_frames=4\n", "real_frames=4\nbogus_key=1\n"), {}, kUnread, 2u, "could not be read"},
        {"line without pieces", Substitute(text, "real_frames=4\n", "real_frames=4\nlonely\n"), {}, kUnread, 2u, "could not be read"},
        {"ribbon frame past the rows", Substitute(text, "index_offset=1\nribbon_count=1\n", "index_offset=1\nribbon_count=2\n"), {}, kLeftOut, 1u,
         sparks_past_rows},
        {"ribbon counts missing", Substitute(text, "16776993\n1\n16776994\n16776993\n1\n16776994\n", ""), {}, kLeftOut, 1u, sparks_past_rows},
        {"ribbon count above its frame's ribbons", Substitute(text, "16776993\n1\n16776994\n", "16776993\n5\n16776994\n"), {}, kLeftOut, 1u,
         sparks_past_rows},
        {"ribbon counts without ribbon frames",
         Substitute(text,
                    "16776991\nindex_offset=0\nribbon_count=1\ncaptured_offset=0\n16776992\n"
                    "16776991\nindex_offset=1\nribbon_count=1\ncaptured_offset=1\n16776992\n",
                    ""),
         {}, kLeftOut, 1u, sparks_past_rows},
        {"closing tags without opening", "16776980\n16776982\n16776984\n16776992\n16776994\n16776963\n16776967\n" + text, {}, kUnread, 2u,
         "7 lines of the sprite data text could not be read (the first is line 1)"},
        {"frame outside an effect", "16776981\ntotal_sprites=5\n16776982\n" + text, {}, kUnread, 2u, "3 lines of the sprite data text could not be read"},
        {"effect never closed", Substitute(text, "16776980\n", ""), {}, kLeftOut, 1u, "effect \"Sparks\": another record begins before it ends (line 1)"},
        {"effect closed twice", Substitute(text, "16776980\n", "16776980\n16776980\n"), {}, kUnread, 2u, "1 line of the sprite data text could not be read"},
        {"value block without its value", Substitute(text, "16776993\n1\n16776994\n16776993\n1\n", "16776993\n16776994\n16776993\n1\n"), {},
         kLeftOut, 1u, "effect \"Sparks\""},
        {"no end tag", text.substr(0, text.size() - 9), {}, kUnread, 2u, "the sprite data text is cut short"},
        {"text stops mid-record", text.substr(0, 200), {}, kLeftOut, 0u, "effect \"Sparks\": the sprite data text ends before it does (line 1)"},
        {"sprite rows cut mid-row", "", {{"sprite_data", Entry(entries, "sprite_data").substr(0, 5 * 48 + 47)}}, kLeftOut, 1u,
         "entry \"sprite_data\": its bytes end inside a row"},
        {"ribbon rows cut", "", {{"ribbon_data", Entry(entries, "ribbon_data").substr(0, 70)}}, kLeftOut, 1u, "entry \"ribbon_data\": its bytes end inside a row"},
        {"short colour ramp", "", {{"color_ramp_0", "short ramp"}}, kLeftOut, 2u, "entry \"color_ramp_0\": its bytes end inside a row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an undamaged copy and a new manager, so damage and records from
        // one case cannot affect the next.
        auto changed = entries;
        if (!c.text.empty()) Replace(&changed, "data.txt", c.text);
        for (const auto& r : c.replace) Replace(&changed, r.first, r.second);
        vyr_animation_manager_s* m = NewManager();
        EXPECT_EQ(Load(MakePackage(changed), m), c.flags);
        EXPECT_EQ(m->sprite_data.size(), c.records);
        const std::string told = Told(m);
        // An empty expectation asks for an empty description; any other is looked for as a part of
        // it, so a case may name just the words it cares about.
        if (c.told.empty()) EXPECT_EQ(told, "");
        else EXPECT_NE(told.find(c.told), std::string::npos) << told;
        // Whatever was kept lies within the rows.
        for (const vyr_sprite_data_metrics_s& e : m->sprite_data.data) {
            // Added in 64 bits, so that a start close to the 32-bit limit cannot wrap round and
            // pass as small.
            EXPECT_LE((uint64_t)e.start_offset + e.total_sprites, m->sprite_rows.size);
            // There may be more frame records than the count says, but not fewer, since the count
            // decides how far the frames are used.
            EXPECT_LE(e.frame_count, e.frames.size);
            for (const vyr_frame_meta_s& f : e.frames) EXPECT_LE((uint64_t)f.frame_start + f.total_sprites, m->sprite_rows.size);
        }
        for (const vyr_instance_s& row : m->sprite_rows) {
            // Holds for damaged rows as well, because links beyond the kept rows are cleared to
            // 0xFFFFFFFF on loading.
            EXPECT_TRUE(row.captured_index == 0xFFFFFFFFu || row.captured_index < m->sprite_rows.size);
        }
        // Playing every kept record never puts more ribbons in the groups than the instances draw.
        for (uint32_t i = 0; i < m->sprite_data.size(); i++) vyr_AddAnimationInstanceByKey(m, m->sprite_data.map.data[i].key, 0);
        for (int step = 0; step < 3; step++) {
            vyr_UpdateAnimationManager(m, 10.0f);
            uint64_t grouped = 0;
            // Adds up what the groups would draw after each step. A ribbon count larger than its
            // frame's ribbons, such as the 5 against 1 above, would push this sum past the number
            // of ribbons there are, which is why such a record is dropped.
            for (const vyr_animation_ribbon_group_s& g : m->ribbon_groups) grouped += g.ribbon_count;
            EXPECT_LE(grouped, vyr_GetTotalRibbonsThatNeedDrawing(m));
        }
    }
}

TEST_F(SpriteDataPackageTest, CornersAtTheLargestFloatLoadBackWithoutFlags) {
    vyr_animation_manager_s* source = FilledManager();
    vyr_sprite_data_metrics_s& sparks = source->sprite_data.data.data[source->sprite_data.GetIndex(Hash("Sparks"))];
    // The largest float takes 39 digits before the point, so the writer needs room for them and
    // the reader must not take them for an overflow. The value is a whole number, so six decimals
    // lose nothing and the check below can be exact.
    sparks.frames.data[0].min_corner[2] = -FLT_MAX;
    sparks.frames.data[0].max_corner[2] = FLT_MAX;
    vyr_animation_manager_s* m = NewManager();
    ASSERT_EQ(Load(Build(source), m), 0u);
    const vyr_sprite_data_metrics_s& got = m->sprite_data.data.data[m->sprite_data.GetIndex(Hash("Sparks"))];
    EXPECT_EQ(got.frames.data[0].min_corner[2], -FLT_MAX);
    EXPECT_EQ(got.frames.data[0].max_corner[2], FLT_MAX);
}

// Rows added to a loaded manager find their shapes in the GPU list, and the loaded rows keep theirs.
TEST_F(SpriteDataPackageTest, EffectsAddedAfterALoadKeepEveryRowsShapeIndex) {
    vyr_animation_manager_s* m = NewManager();
    ASSERT_EQ(Load(Build(FilledManager()), m), 0u);
    ASSERT_EQ(m->emitter_properties.size, 2u);
    ASSERT_EQ(m->ribbon_properties.size, 1u);
    // Noted before anything is added, to be compared after the shape list has been built.
    const uint32_t loaded_index[2] = {m->emitter_properties.data[0].start_frame_index, m->emitter_properties.data[1].start_frame_index};
    const uint32_t loaded_ribbon_index = m->ribbon_properties.data[0].image_index;

    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Added");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Flames");
    vyr_effect_descriptor_s* trail = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr_image_data_s shape = {};
    // Any key will do that differs from those of the two loaded shapes, so that this becomes a
    // third shape.
    shape.image_hash = 77;
    shape.frame_count = 2.0f;
    emitter->common.image = &shape;
    // The emitter and the ribbon emitter share one shape, so both new rows must end up with the
    // same index.
    trail->common.image = &shape;
    vyr_AddEffectShapes(m, effect);
    vyr__add_effect_emitter_properties(m, effect, nullptr, nullptr, nullptr);
    ASSERT_EQ(m->emitter_properties.size, 3u);
    ASSERT_EQ(m->ribbon_properties.size, 2u);

    // The manager's shapes in order: the two loaded ones (1 and 4 frames), then the added one.
    vyr_gpu_shapes_s list = {};
    // The list begins zeroed, so the tag and the row alignment are set by hand before it is passed
    // on.
    list.tag = VYR_GPU_SHAPES_TAG;
    list.rows.alignment = 16;
    vyr_BuildAnimationManagerGPUShapeData(m, &list, nullptr);
    EXPECT_EQ(m->emitter_properties.data[0].start_frame_index, loaded_index[0]);
    EXPECT_EQ(m->emitter_properties.data[1].start_frame_index, loaded_index[1]);
    // Indices count frames and not shapes: the loaded shapes take 1 and 4 frames, indices 0 to 4,
    // so the added shape starts at 5.
    EXPECT_EQ(m->emitter_properties.data[2].start_frame_index, 5u);
    EXPECT_EQ(m->ribbon_properties.data[0].image_index, loaded_ribbon_index);
    EXPECT_EQ(m->ribbon_properties.data[1].image_index, 5u);
    // The list is a local outside the manager, so TearDown does not free its rows.
    list.rows.free();
}

TEST_F(SpriteDataPackageTest, HandMadePackagesFollowTheReadingRules) {
    constexpr uint32_t kLeftOut = VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SOME_NOT_LOADED;
    // One zeroed sprite row. Its captured index of 0 points at row 0, which exists, so it does not
    // count as a link past the rows.
    const std::string sprites(48, '\0');
    const std::string shape_bytes = kPng;
    // Puts the given text and the single sprite row into a package, followed by any further
    // entries. There are no ribbon entries unless a case adds them.
    auto package = [&](const std::string& text, std::vector<std::pair<std::string, std::string>> more = {}) {
        std::vector<std::pair<std::string, std::string>> entries = {{"data.txt", text}, {"sprite_data", sprites}};
        for (auto& e : more) entries.push_back(e);
        return MakePackage(entries);
    };
    // Left without its closing tag so that a case can append more lines before ending the record.
    // Its one sprite fits the single row of the package.
    const std::string effect = "16776979\nname=Twice\nframe_count=1\ntotal_sprites=1\n16776981\n16776983\nindex_offset,0,1,1,1\n"
                               "sprite_count,1,0,0,0\n16776984\ntotal_sprites=1\n16776982\n";

    {
        SCOPED_TRACE("two records of one name: the second replaces the first");
        vyr_animation_manager_s* m = NewManager();
        EXPECT_EQ(Load(package(effect + "real_frames=1\n16776980\n" + effect + "real_frames=2\n16776980\n16776972\n"), m), 0u);
        ASSERT_EQ(m->sprite_data.size(), 1u);
        EXPECT_EQ(m->sprite_data.data.data[0].real_frames, 2u);
        // One frame and not two: the second record replaces the first with its frames instead of
        // adding to them.
        EXPECT_EQ(m->sprite_data.data.data[0].frames.size, 1u);
        // The index of the last record set must be that of the replaced slot, 0, and not of a new
        // one.
        EXPECT_EQ(m->sprite_data.last_index, 0u);
    }
    {
        SCOPED_TRACE("colour ramps 0 and 2 without 1: only 0");
        vyr_animation_manager_s* m = NewManager();
        const std::string ramp(VYR_COLOR_RAMP_BITMAP_BYTES, '\x11');
        // Ramps are read by number from 0 until one is missing, so the gap at 1 leaves ramp 2
        // unread and it is reported as unused.
        EXPECT_EQ(Load(package("16776972\n", {{"color_ramp_0", ramp}, {"color_ramp_2", ramp}}), m), kLeftOut);
        EXPECT_EQ(m->color_ramps.color_ramp_bitmaps.size, 1u);
        EXPECT_EQ(Told(m), "entry \"color_ramp_2\": nothing in the sprite data reads it\n");
    }
    {
        SCOPED_TRACE("a short colour ramp fills the start of its bitmap, the rest stays zero");
        vyr_animation_manager_s* m = NewManager();
        EXPECT_EQ(Load(package("16776972\n", {{"color_ramp_0", "\x01\x02\x03"}}), m), kLeftOut);
        ASSERT_EQ(m->color_ramps.color_ramp_bitmaps.size, 1u);
        const uint8_t* pixels = (const uint8_t*)m->color_ramps.color_ramp_bitmaps.data[0].pixels;
        EXPECT_EQ(pixels[2], 3);
        EXPECT_EQ(pixels[3], 0);
        EXPECT_EQ(pixels[VYR_COLOR_RAMP_BITMAP_BYTES - 1], 0);
    }
    {
        SCOPED_TRACE("empty colour-ramp entries do not each take a whole bitmap: the first short one ends the ramps");
        vyr_animation_manager_s* m = NewManager();
        const std::string ramp(VYR_COLOR_RAMP_BITMAP_BYTES, '\x22');
        std::vector<std::pair<std::string, std::string>> ramps = {{"color_ramp_0", ramp}};
        for (int n = 1; n < 64; n++) ramps.push_back({"color_ramp_" + std::to_string(n), ""});
        EXPECT_EQ(Load(package("16776972\n", ramps), m), kLeftOut);
        // The full ramp 0 and the short ramp 1, which still gets its own bitmap. Reading stops
        // there, so 62 further empty entries cost no memory, and the row count is 2 * 256 = 512.
        EXPECT_EQ(m->color_ramps.color_ramp_bitmaps.size, 2u);
        EXPECT_EQ(m->color_ramps.row_count, 2u * 256u);
        EXPECT_EQ(vyr_GetSpriteDataLoadReport(m)->item_count, 1u + 62u); // the short one, and each one after it
    }
    {
        SCOPED_TRACE("shape lines: six pieces read the format and no hash; fewer than five are left out and named; long names are cut");
        vyr_animation_manager_s* m = NewManager();
        const std::string long_name(300, 's');
        const std::string text = "16776966\nshape.png,0,2,16,8,4\nshape.png,0,2\n" + long_name + ",0,1,1,1\n16776967\n16776972\n";
        EXPECT_EQ(Load(package(text, {{"shape.png", shape_bytes}}), m), kLeftOut);
        EXPECT_EQ(Told(m), "shape \"shape.png\": its line in the sprite data text is damaged (line 3)\nshape \"" + long_name.substr(0, 255) + "\" (file \"" +
                               long_name.substr(0, 255) + "\"): its file is not in the sprite data (line 4)\n");
        ASSERT_EQ(m->shapes.size(), 1u);
        const vyr_image_data_s& shape = m->shapes.data.data[0];
        EXPECT_EQ(shape.format, 4u);
        // Without a hash in the line, the key comes from the stored bytes.
        EXPECT_EQ(shape.image_hash, Hash(shape_bytes));
        EXPECT_EQ(shape.frame_count, 2.0f);
        EXPECT_EQ(shape.width, 16.0f);
        EXPECT_EQ(shape.height, 8.0f);
        EXPECT_EQ(loaded.names.back(), "shape.png");
    }
    {
        SCOPED_TRACE("a line without a format is told from its bytes; the eighth piece names the entry");
        vyr_animation_manager_s* m = NewManager();
        // The first line has neither a format nor an entry name, so its own name finds the entry
        // and the PNG signature gives format 1. The second gives format 0 and names its entry; its
        // 64 bytes are 4 * 4 pixels of 4 bytes, which is taken as format 5.
        const std::string text = "16776966\nfirst,0,1,4,4\nsecond,0,1,4,4,0,0,stored_second\n16776967\n16776972\n";
        EXPECT_EQ(Load(package(text, {{"first", shape_bytes}, {"stored_second", std::string(4 * 4 * 4, '\x7f')}}), m), 0u);
        ASSERT_EQ(m->shapes.size(), 2u);
        EXPECT_EQ(m->shapes.data.data[0].format, 1u);
        EXPECT_EQ(m->shapes.data.data[1].format, 5u);
        EXPECT_STREQ(m->shapes.data.data[1].name.text, "second");
    }
    {
        SCOPED_TRACE("lines naming the same stored bytes make one shape: the loader is asked once and its image kept");
        vyr_animation_manager_s* m = NewManager();
        // The blocks of this test share loaded, so the calls of this load are counted from here.
        const size_t calls_before = loaded.names.size();
        std::string text = "16776966\n";
        for (int n = 0; n < 50; n++) text += "copy" + std::to_string(n) + ",0,1,4,4,1,0,shape.png\n";
        text += "16776967\n16776972\n";
        EXPECT_EQ(Load(package(text, {{"shape.png", shape_bytes}}), m), 0u);
        ASSERT_EQ(m->shapes.size(), 1u);
        EXPECT_STREQ(m->shapes.data.data[0].name.text, "copy0");
        EXPECT_EQ(loaded.names.size() - calls_before, 1u);
    }
    {
        SCOPED_TRACE("without a shape loader rows and records still load");
        vyr_animation_manager_s* m = NewManager();
        // The record closes before the shape lines begin. Even though the file of the shape is in
        // the package, no shape is made and the result is just the flag for a missing loader.
        EXPECT_EQ(Load(package(effect + "16776980\n16776966\nshape.png,0,1,4,4,1,0\n16776967\n16776972\n", {{"shape.png", shape_bytes}}), m, false),
                  0x2000u);
        EXPECT_EQ(m->sprite_data.size(), 1u);
        EXPECT_EQ(m->shapes.size(), 0u);
    }
    {
        SCOPED_TRACE("a shape the loader does not make");
        vyr_animation_manager_s* m = NewManager();
        loaded.make = false;
        EXPECT_EQ(Load(package("16776966\nshape.png,0,1,4,4,1,0\n16776967\n16776972\n", {{"shape.png", shape_bytes}}), m), 0x8000u);
        // Set back because the blocks of this test share the fixture's loaded.
        loaded.make = true;
    }
    {
        SCOPED_TRACE("without ribbon entries the ribbon rows stay empty; the lines after the end tag are not read, and are told");
        vyr_animation_manager_s* m = NewManager();
        EXPECT_EQ(Load(package("16776972\n" + effect + "16776980\n"), m), kLeftOut);
        EXPECT_EQ(m->ribbon_rows.size, 0u);
        EXPECT_EQ(m->sprite_data.size(), 0u);
        EXPECT_EQ(Told(m), "effect \"Twice\": it comes after the end of the sprite data (line 2)\n"
                           "12 lines after line 1 of the sprite data text were not read\n");
    }
    {
        SCOPED_TRACE("links past the rows are cleared");
        std::string rows(2 * 48, '\0');
        const uint32_t captured = 7, frame = 5u << 16;
        // Within a 48-byte row the captured index is at byte 44 and the frame word at byte 40. The
        // first row links to row 7 of 2, and the second has 5 in the upper half of its frame word
        // although the package holds no emitter rows.
        memcpy(&rows[44], &captured, 4);
        memcpy(&rows[48 + 40], &frame, 4);
        vyr_animation_manager_s* m = NewManager();
        EXPECT_EQ(Load(MakePackage({{"data.txt", "16776972\n"}, {"sprite_data", rows}}), m), kLeftOut);
        // Both links are covered by one message for the entry and not by one for each row.
        EXPECT_EQ(Told(m), "entry \"sprite_data\": some of its rows link past the rows, and those links were cleared\n");
        EXPECT_EQ(m->sprite_rows.data[0].captured_index, 0xFFFFFFFFu);
        EXPECT_EQ(m->sprite_rows.data[1].frame >> 16, 0u);
    }
}

// The manager's sprite rows carry a generation that every load, reset and added effect renews (a
// load of the very same bytes too: the rows were written again); a package refused before anything
// was read leaves the rows and their generation alone.
TEST_F(SpriteDataPackageTest, EveryLoadOrResetGivesTheSpriteRowsANewGeneration) {
    vyr_animation_manager_s* source = FilledManager();
    const std::string image = Build(source);
    vyr_animation_manager_s* m = NewManager();
    // Beginning with 0 means that a manager's generation may not be 0 at any of the checks.
    std::vector<uint64_t> seen = {0};
    auto expect_new = [&](const char* writer) {
        SCOPED_TRACE(writer);
        // Compares with all earlier values and not just the last, so a counter that returns to an
        // old value is caught.
        for (uint64_t earlier : seen) EXPECT_NE(m->sprite_rows_generation, earlier);
        seen.push_back(m->sprite_rows_generation);
    };
    expect_new("made");
    ASSERT_EQ(Load(image, m), 0u);
    expect_new("loaded");
    ASSERT_EQ(Load(image, m), 0u);
    expect_new("loaded again");
    const uint64_t kept = m->sprite_rows_generation;
    // These bytes are no package, so the load has to fail before it touches the manager. The rows
    // and the generation are then compared with what the load before left.
    EXPECT_NE(Load(std::string("not a package at all, not at all"), m), 0u);
    EXPECT_EQ(m->sprite_rows_generation, kept) << "nothing was read";
    ExpectSameRows(source->sprite_rows, m->sprite_rows);
    vyr_ResetAnimationManager(m);
    expect_new("reset");
}

} // namespace

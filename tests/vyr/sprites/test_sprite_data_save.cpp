// Saving the marked effects of a library as a sprite-data package: which effects are recorded, the
// package a game loads back, and saves that must not touch the disk.

#include <string.h>

#include <string>
#include <vector>

#include "support/vyr/file_support.h"
#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::temporary_folder;

// The eight signature bytes of a PNG with plain text after them, so the content is told from other
// files by its start but holds no picture. Nothing in these tests decodes it: LoadSavedShape
// ignores the bytes it is handed. As a namespace-scope constant it outlives every test, which lets
// SavedShapeFile hand out a pointer to it.
const std::string kShape = std::string("\x89PNG\r\n\x1a\n", 8) + "one shared shape";

// What the callbacks below leave behind for a test to check. Info() passes its address as
// user_data, and the callbacks cast that pointer back to Host.
struct Host {
    std::vector<std::string> progress;
    int bounds_calls = 0;
    // Set by AddShape and compared by SavedShapeFile. It stays 0 in tests that add no shape.
    uint64_t key = 0;
};

// Answers for the one shape that AddShape registered and returns false for another key, leaving
// the outputs unset. The caller gets a pointer into kShape, not a copy, so it must not free or
// change the bytes.
bool SavedShapeFile(uint64_t key, const void** bytes, uint64_t* size, uint32_t* format, void* user_data) {
    if (key != ((Host*)user_data)->key) return false;
    *bytes = kShape.data();
    *size = kShape.size();
    *format = 0;
    return true;
}

// The main thread's part: every frame gets a box from its sprites' positions.
void Bounds(vyr_animation_manager_s* manager, void* user_data) {
    ((Host*)user_data)->bounds_calls++;
    // The corners are made up so that a test can recognise them: the minimum is -1, -2, -3 on the
    // three axes, and the maximum is 2 plus the frame's sprite count on each. A frame with 5
    // sprites gets 7, 7, 7, and an empty frame still gets a box with max above min.
    for (vyr_sprite_data_metrics_s& e : manager->sprite_data.data) {
        for (vyr_frame_meta_s& f : e.frames) {
            for (int a = 0; a < 3; a++) {
                f.min_corner[a] = -1.0f - (float)a;
                f.max_corner[a] = 2.0f + (float)f.total_sprites;
            }
        }
    }
}

// The text is copied into a std::string, so the list stays valid whatever the caller does with its
// buffer afterwards.
void Progress(const char* text, void* user_data) { ((Host*)user_data)->progress.push_back(text); }

// Its address serves as a non-null image handle for loaded shapes; the value itself is not read in
// these tests.
int g_saved_image = 0;
void LoadSavedShape(const char*, vyr_image_data_s* image, const void*, uint64_t, void*) { image->image = &g_saved_image; }

// Keeps two managers apart: `manager` takes the recordings and is what gets saved, `back` starts
// empty and receives the loaded package. Comparing the two shows what survived the trip through
// the format.
class SpriteDataSaveTest : public test_kit::SpawnStageTest {
protected:
    void SetUp() override {
        test_kit::SpawnStageTest::SetUp();
        manager = vyr_CreateAnimationManager(10, 1000);
        ASSERT_NE(manager, nullptr);
        back = vyr_CreateAnimationManager(10, 1000);
        ASSERT_NE(back, nullptr);
    }
    // Undoes SetUp in reverse: the managers go first, then the context's list of managers once it
    // is empty, then the dictionary of data types. The base TearDown has to come last because the
    // lines before it still use vyrCurrentContext.
    void TearDown() override {
        vyr_FreeAnimationManager(manager);
        vyr_FreeAnimationManager(back);
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        vyr__free_dictionary(&vyrCurrentContext->data_types);
        test_kit::SpawnStageTest::TearDown();
    }

    // A library shape every emitter made by MarkedEffect uses.
    void AddShape() { host.key = test_kit::AddShape(library, "shared.png", kShape.data(), kShape.size(), 16.0f); }

    // A root effect marked for export with one steady emitter of the shared shape, recorded for
    // `frames` frames.
    vyr_effect_descriptor_s* MarkedEffect(const char* name, uint32_t frames) {
        vyr_effect_descriptor_s* effect = Effect(name);
        effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        // The effect holds an index into the library's settings array, not the settings
        // themselves, so the frame count is written through the library.
        library->sprite_data_settings.data[effect->sprite_data_settings].frames = frames;
        vyr_effect_descriptor_s* emitter = Emitter(effect, "emitter", 120.0f);
        // Without a call to AddShape the library has no shapes and the emitter keeps the image it
        // was created with.
        if (library->particle_shapes.size()) emitter->common.image = &library->particle_shapes.data.data[0];
        // Comes after the emitter is set up, so the library's graphs are brought up to date with
        // it before a test records the effect.
        vyr__update_all_library_graphs(library);
        return effect;
    }

    vyr_sprite_data_save_info_s Info() {
        vyr_sprite_data_save_info_s info;
        // Zeroing first gives the fields not assigned below a known value. The cast to void* tells
        // the compiler that overwriting the whole struct is intended.
        memset((void*)&info, 0, sizeof(info));
        info.stage = stage;
        info.shape_file = SavedShapeFile;
        info.bounds = Bounds;
        info.progress = Progress;
        info.user_data = &host;
        return info;
    }

    vyr_animation_manager_s* manager = nullptr;
    vyr_animation_manager_s* back = nullptr;
    Host host;
    temporary_folder folder;
};

// Covers the early way out of a save: with no marked root effect, the result is its own code and
// neither the file nor the host's progress list is touched.
TEST_F(SpriteDataSaveTest, NothingMarkedAtTheRootWritesNoFile) {
    const std::string path = folder.at("effects.vyrsd");
    // A file with known content at the target lets the checks at the end tell "left alone" apart
    // from "emptied" or "rewritten".
    ASSERT_TRUE(test_kit::WriteFile(path, "old file"));
    vyr_sprite_data_save_info_s info = Info();

    Effect("unmarked");
    EXPECT_EQ(vyr_SaveSpriteDataPackage(library, manager, path.c_str(), &info), VYR_SPRITE_SAVE_NOTHING_MARKED);

    // A marked effect inside a folder is not looked at.
    vyr_effect_descriptor_s* group = AddRoot(vyr_type_folder, "folder");
    vyr_effect_descriptor_s* inside = AddChild(group, vyr_type_effect, "inside");
    inside->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    EXPECT_EQ(vyr_SaveSpriteDataPackage(library, manager, path.c_str(), &info), VYR_SPRITE_SAVE_NOTHING_MARKED);

    EXPECT_EQ(test_kit::ReadFile(path), "old file");
    // Listing the whole folder also catches a stray temporary file beside the target, which
    // reading the target alone would miss.
    EXPECT_EQ(test_kit::Listing(folder.path), std::vector<std::string>{"effects.vyrsd"});
    // The save returns before its first progress report, so a host shows nothing for a save that
    // had nothing to do.
    EXPECT_TRUE(host.progress.empty());
}

// Follows the full path: record both marked effects, let the host fill the boxes, write the file,
// load it into the second manager and play from there.
TEST_F(SpriteDataSaveTest, MarkedRootEffectsAreRecordedWrittenAndLoadBackAlike) {
    StartWorkers(2); // the recordings run on the stage's workers
    AddShape();
    vyr_effect_descriptor_s* sparks = MarkedEffect("Sparks", 6);
    MarkedEffect("Embers", 4);
    Effect("Left out");
    const std::string path = folder.at("effects.vyrsd");
    vyr_sprite_data_save_info_s info = Info();
    ASSERT_EQ(vyr_SaveSpriteDataPackage(library, manager, path.c_str(), &info), VYR_SPRITE_SAVE_OK);

    // The order matters here: effects are reported in the order they were added, and the boxes are
    // calculated after the last recording and before the file is written. "Left out" does not
    // appear because it carries no export flag.
    EXPECT_EQ(host.progress, (std::vector<std::string>{"Recording data for: Sparks", "Recording data for: Embers", "Calculating Bounding Boxes",
                                                        "Saving File..."}));
    // One call serves the whole manager, which is why Bounds loops over all effects itself.
    EXPECT_EQ(host.bounds_calls, 1);
    ASSERT_EQ(manager->sprite_data.size(), 2u);
    ASSERT_EQ(manager->shapes.size(), 1u); // two effects, one shape
    EXPECT_GT(manager->sprite_rows.size, 0u);

    // What a game gets back.
    ASSERT_EQ(vyr_LoadSpriteData(path.c_str(), back, LoadSavedShape, nullptr), 0u);
    ASSERT_EQ(back->sprite_rows.size, manager->sprite_rows.size);
    // A sprite row takes 48 bytes, so the comparison covers each row in full, including the packed
    // fields.
    EXPECT_EQ(0, memcmp(back->sprite_rows.data, manager->sprite_rows.data, (size_t)manager->sprite_rows.size * 48));
    ASSERT_EQ(back->emitter_properties.size, manager->emitter_properties.size);
    for (uint32_t i = 0; i < back->emitter_properties.size; i++) {
        EXPECT_EQ(back->emitter_properties.data[i].flags, manager->emitter_properties.data[i].flags);
        EXPECT_EQ(back->emitter_properties.data[i].color_ramp_index, manager->emitter_properties.data[i].color_ramp_index);
        EXPECT_EQ(back->emitter_properties.data[i].start_frame_index, manager->emitter_properties.data[i].start_frame_index);
    }
    ASSERT_EQ(back->sprite_data.size(), 2u);
    for (const vyr_sprite_data_metrics_s& want : manager->sprite_data.data) {
        SCOPED_TRACE(want.name.text);
        // Looked up by hash, so the test does not depend on the loaded effects having the same
        // order as the saved ones.
        const uint32_t index = back->sprite_data.GetIndex(want.path_hash); // a root's path is its name
        ASSERT_NE(index, 0xFFFFFFFFu);
        const vyr_sprite_data_metrics_s& got = back->sprite_data.data.data[index];
        EXPECT_EQ(got.start_offset, want.start_offset);
        EXPECT_EQ(got.frame_count, want.frame_count);
        EXPECT_EQ(got.real_frames, want.real_frames);
        EXPECT_EQ(got.frames_after_compression, want.frames_after_compression);
        EXPECT_EQ(got.total_sprites, want.total_sprites);
        EXPECT_EQ(got.total_memory_for_sprites, want.total_memory_for_sprites);
        EXPECT_EQ(got.animation_flags, want.animation_flags);
        EXPECT_NEAR(got.animation_length_in_time, want.animation_length_in_time, 1e-3f);
        ASSERT_EQ(got.frames.size, want.frames.size);
        for (uint32_t f = 0; f < got.frames.size; f++) {
            // The 32 bytes run past index_offset into the counts stored after it, so this check
            // relies on the two being neighbours in vyr_frame_meta_s.
            EXPECT_EQ(0, memcmp(got.frames.data[f].index_offset, want.frames.data[f].index_offset, 32)); // offsets and counts
            EXPECT_EQ(got.frames.data[f].total_sprites, want.frames.data[f].total_sprites);
            // The third axis from Bounds: -1 - 2 = -3. Finding it here shows that the host's boxes
            // were in place before the file was written.
            EXPECT_EQ(got.frames.data[f].min_corner[2], -3.0f);
        }
    }
    EXPECT_EQ(back->shapes.size(), 1u);
    EXPECT_EQ(back->color_ramps.color_ramp_bitmaps.size, manager->color_ramps.color_ramp_bitmaps.size);

    // The loaded effects play.
    EXPECT_NE(vyr_AddAnimationInstance(back, sparks->path.text, 0), -1);
    // The update has to run before the sprite count is asked for, since the new instance is taken
    // into account there.
    vyr_UpdateAnimationManager(back, 20.0f);
    EXPECT_GT(vyr_GetTotalSpritesThatNeedDrawing(back), 0u);
}

TEST_F(SpriteDataSaveTest, AFailedWriteLeavesTheOldFile) {
    MarkedEffect("Sparks", 4);
    const std::string path = folder.at("effects.vyrsd");
    ASSERT_TRUE(test_kit::WriteFile(path, "old file"));
    vyr_sprite_data_save_info_s info = Info();
    // The old content is 8 bytes and fits under the limit, while the package does not, so the
    // write breaks off partway. The target must then still hold its old content, with no partial
    // file beside it.
    const uint32_t result = test_kit::WithFileSizeLimit(64, [&]() { return vyr_SaveSpriteDataPackage(library, manager, path.c_str(), &info); });
    EXPECT_EQ(result, VYR_SPRITE_SAVE_FAILED);
    EXPECT_EQ(test_kit::ReadFile(path), "old file");
    EXPECT_EQ(test_kit::Listing(folder.path), std::vector<std::string>{"effects.vyrsd"});
    // The other kind of failure: the target's folder does not exist. It runs outside the size
    // limit and reports the same result code.
    EXPECT_EQ(vyr_SaveSpriteDataPackage(library, manager, folder.at("no/such/folder.vyrsd").c_str(), &info), VYR_SPRITE_SAVE_FAILED);
}

// Adds one record twice. Rows are appended both times, but the effect keeps a single entry, which
// points at the newer copy. With 40 rows, the first add fills 0 to 39, the second 40 to 79, and
// the entry's start_offset is 40.
TEST_F(SpriteDataSaveTest, AddingRebasesRowsOntoTheManagerAndReplacesTheRecordOfTheSameEffect) {
    vyr_effect_descriptor_s* effect = MarkedEffect("Sparks", 8);
    vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
    settings.frames = 8;
    settings.seed = 5;
    settings.playback_speed = 0.5f; // compressed: the weights are not all 1
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr__record_sprite_data(stage, effect, &settings, &record, 50.0f, nullptr, nullptr);
    const uint32_t rows = record.compressed_sprites.size;
    ASSERT_GT(rows, 0u);

    vyr_AddSpriteData(manager, effect, stage, nullptr, &record);
    vyr_AddSpriteData(manager, effect, stage, nullptr, &record);
    ASSERT_EQ(manager->sprite_rows.size, 2 * rows); // the first add's rows stay
    ASSERT_EQ(manager->sprite_data.size(), 1u);
    EXPECT_EQ(manager->emitter_properties.size, 2u);
    const vyr_sprite_data_metrics_s& kept = manager->sprite_data.data.data[0];
    EXPECT_STREQ(kept.name.text, "Sparks");
    EXPECT_EQ(kept.start_offset, rows);
    EXPECT_EQ(kept.total_sprites, rows);
    EXPECT_EQ(kept.total_memory_for_sprites, rows * 48);
    EXPECT_EQ(kept.frames_after_compression, record.compressed.frame_count);
    EXPECT_EQ(kept.real_frames, record.recorded.frame_count);
    // The memory total covers both copies, whereas the entry's own total_memory_for_sprites counts
    // just the one it points at.
    EXPECT_EQ(manager->buffer_metrics.total_sprite_memory, 2ull * rows * 48);
    ASSERT_EQ(kept.frames.size, record.compressed.frames.size);
    for (uint32_t f = 0; f < kept.frames.size; f++) {
        // Frame offsets index the manager's shared row array, not the record, so all four layers
        // move up by the rows that were there before.
        for (uint32_t l = 0; l < 4; l++) EXPECT_EQ(kept.frames.data[f].index_offset[l], record.compressed.frames.data[f].index_offset[l] + rows);
    }
    bool partial_weight = false;
    for (uint32_t i = 0; i < rows; i++) {
        const vyr_instance_s& want = record.compressed_sprite_arrays.instances[i];
        const vyr_instance_s& got = manager->sprite_rows.data[rows + i];
        const float weight = record.compressed_sprite_arrays.weights[i];
        // Remembers whether a weight below 1 turned up at all. If they were all 1, the packing
        // check on alpha would pass with a constant 255.
        partial_weight = partial_weight || weight < 1.0f;
        // The no-link marker must be copied as it is; adding the row offset to it would turn it
        // into an ordinary index.
        EXPECT_EQ(got.captured_index, want.captured_index == VYR_SPRITE_DATA_NO_LINK ? VYR_SPRITE_DATA_NO_LINK : want.captured_index + rows);
        // The weight sits in the top 8 bits of alpha and is cut off, not rounded: 0.5 * 255 =
        // 127.5 is stored as 127. The lower 24 bits keep the recorded value.
        EXPECT_EQ(got.alpha >> 24, (uint32_t)(weight * 255.0f));
        EXPECT_EQ(got.alpha & 0xFFFFFFu, want.alpha & 0xFFFFFFu);
        EXPECT_EQ(got.frame >> 16, 1u); // the second add's emitter row
        EXPECT_EQ(got.frame & 0xFFFFu, want.frame & 0xFFFFu);
        EXPECT_EQ(0, memcmp(got.position, want.position, sizeof(got.position)));
    }
    EXPECT_TRUE(partial_weight);
    // No ribbons: the ribbon arrays stay as they were and there are no per-frame ribbon counts.
    EXPECT_EQ(manager->ribbon_rows.size, 0u);
    EXPECT_EQ(manager->ribbon_segments.size, 0u);
    EXPECT_EQ(kept.property_rows.size, 0u);
    vyr__free_sprite_data(&record);
}

// A view loads its recording again after every recording and every switch of view: the manager is
// reset and the record added anew. Its row block and the library's memory stay as the first load
// left them, however often (they grew by half on every load, until the context ran out of memory).
TEST_F(SpriteDataSaveTest, AManagerResetAndLoadedAgainKeepsItsRowBlockAndTheMemoryItUses) {
    vyr_effect_descriptor_s* effect = MarkedEffect("Sparks", 8);
    vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
    settings.frames = 8;
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr__record_sprite_data(stage, effect, &settings, &record, 60.0f, nullptr, nullptr);
    ASSERT_GT(record.compressed_sprites.size, 0u);
    auto load = [&]() {
        vyr_ResetAnimationManager(manager);
        vyr_AddSpriteData(manager, effect, stage, nullptr, &record);
        // A failed ASSERT inside a lambda leaves the lambda, not the test, so the checks further
        // down still run.
        ASSERT_EQ(manager->sprite_rows.size, record.compressed_sprites.size);
    };
    // The first load is allowed to allocate. The baseline is taken after it, so that the loop
    // measures repeats alone.
    load();
    const uint32_t capacity = manager->sprite_rows.capacity;
    const vyr_allocator* allocator = vyrGetAllocator();
    // Used memory is compared, not free memory, because the pool's total may differ between the
    // two readings.
    const uint64_t used = allocator->total_pool_size - allocator->total_free_size;
    for (int i = 0; i < 20; i++) load();
    EXPECT_EQ(manager->sprite_rows.capacity, capacity);
    EXPECT_EQ(allocator->total_pool_size - allocator->total_free_size, used);
    vyr__free_sprite_data(&record);
}

// Recorded ribbons made by hand: two ribbon emitters, three ribbon frames.
TEST_F(SpriteDataSaveTest, AddingRibbonsRebasesRowsAndSegmentsAndCountsRibbonsPerFrameAndRow) {
    vyr_effect_descriptor_s* effect = Effect("Trails");
    vyr_effect_descriptor_s* ribbons[2];
    for (int r = 0; r < 2; r++) {
        ribbons[r] = AddChild(effect, vyr_type_ribbon_emitter, r ? "second" : "first");
        vyr__reset_ribbon_graphs(ribbons[r], true);
        vyr__reset_transform_graphs(ribbons[r], true);
    }
    vyr__update_all_library_graphs(library);

    // Something already in the manager, so every offset has to move; its ramps already fill bitmap 0.
    manager->color_ramps.row_count = 300;
    vyr_ribbon_segment_s segment;
    memset((void*)&segment, 0, sizeof(segment));
    // Five segments here and three rows below: the counts differ so that using one offset in place
    // of the other gives a wrong result.
    for (int i = 0; i < 5; i++) manager->ribbon_segments.push_back(segment);
    vyr_ribbon_data_s earlier;
    memset((void*)&earlier, 0, sizeof(earlier));
    for (int i = 0; i < 3; i++) manager->ribbon_rows.push_back(earlier);

    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr__init_soa_buffer(&record.compressed_sprites);
    vyr__init_sprite_data_soa(&record.compressed_sprites, &record.compressed_sprite_arrays, 4);
    vyr__init_soa_buffer(&record.compressed_ribbons);
    vyr__init_ribbon_data_soa(&record.compressed_ribbons, &record.compressed_ribbon_arrays, 8);
    // Frame 0: one ribbon of the first emitter; frame 1: both; frame 2: two of the second.
    const uint32_t owner[5] = {0, 0, 1, 1, 1};
    for (uint32_t i = 0; i < 5; i++) {
        vyr_ribbon_data_s& row = record.compressed_ribbon_arrays.ribbons[i];
        memset((void*)&row, 0, sizeof(row));
        // The last row has no segments of its own, and 0xFFFFFFFF marks that. The marker must come
        // through the add without an offset.
        row.segment_start = i == 4 ? 0xFFFFFFFFu : i;
        row.captured_index = i == 0 ? VYR_SPRITE_DATA_NO_LINK : i - 1;
        row.image = 0x1234u;
        // Ties the row to its emitter. The add uses this slot to find which of the manager's
        // property rows the ribbon belongs to.
        record.compressed_ribbon_arrays.capture_records[i].properties_slot = ribbons[owner[i]]->common.emitter_properties;
        record.compressed_ribbon_arrays.weights[i] = 0.5f;
    }
    // Rows were written straight into the arrays, so the buffer's size has to be set by hand. It
    // must stay within the 8 passed at setup.
    record.compressed_ribbons.size = 5;
    const vyr_ribbon_frame_meta_s frames[3] = {{0, 0, 1}, {1, 1, 2}, {3, 3, 2}};
    for (const vyr_ribbon_frame_meta_s& f : frames) record.compressed.ribbon_frames.push_back(f);
    record.compressed.total_ribbons = 5;
    for (int i = 0; i < 4; i++) record.ribbon_segments.push_back(segment);
    // One entry for each ribbon property slot of the library, all starting as "no segments"; the
    // second emitter's entry is then pointed at segment 2.
    for (uint32_t s = 0; s < library->ribbon_properties.size; s++) record.ribbon_segment_starts.push_back(0xFFFFFFFFu);
    record.ribbon_segment_starts.data[ribbons[1]->common.emitter_properties] = 2;

    vyr_AddSpriteData(manager, effect, stage, nullptr, &record);

    ASSERT_EQ(manager->ribbon_properties.size, 2u);
    ASSERT_EQ(manager->ribbon_rows.size, 3u + 5u);
    EXPECT_EQ(manager->ribbon_segments.size, 5u + 4u);
    ASSERT_EQ(manager->sprite_data.size(), 1u);
    const vyr_sprite_data_metrics_s& kept = manager->sprite_data.data.data[0];
    EXPECT_EQ(kept.ribbon_start_offset, 3u);
    EXPECT_EQ(kept.ribbon_segment_start_offset, 5u);
    EXPECT_EQ(kept.total_ribbons, 5u);
    EXPECT_EQ(kept.total_memory_for_ribbons, 5u * 64);
    EXPECT_EQ(kept.ribbon_property_start, 0u);
    EXPECT_EQ(kept.ribbon_property_count, 2u);
    EXPECT_EQ(manager->ribbon_properties.data[0].segment_start, 0xFFFFFFFFu);
    // The first emitter's marker stays unchanged, while the second's start moves by the five
    // segments already present: 2 + 5 = 7.
    EXPECT_EQ(manager->ribbon_properties.data[1].segment_start, 2u + 5u);
    for (uint32_t i = 0; i < 5; i++) {
        const vyr_ribbon_data_s& row = manager->ribbon_rows.data[3 + i];
        // Links move by the three earlier rows: recorded row 1 pointed at 0 and now points at 3,
        // where row 0 ended up.
        EXPECT_EQ(row.captured_index, i == 0 ? VYR_SPRITE_DATA_NO_LINK : i - 1 + 3);
        EXPECT_EQ(row.segment_start, i == 4 ? 0xFFFFFFFFu : i + 5);
        // The property row is in the upper 16 bits and the weight in the lower 16, cut off: 0.5 *
        // 65535 = 32767.5 becomes 32767.
        EXPECT_EQ(row.playback, owner[i] << 16 | 32767u);
        // The ramp as a live ribbon row holds it: its row in bits 8-15, its bitmap in bits 0-14.
        const uint32_t v = manager->ribbon_properties.data[owner[i]].color_ramp_index; // bitmap * 256 + row
        ASSERT_GE(v, 300u);
        // For v = 300 the ramp row is 300 & 255 = 44 and the bitmap is 1, giving 44 * 256 + 1 =
        // 11265 in the upper half of image.
        EXPECT_EQ(row.image >> 16, ((v & 0xFFu) << 8) | 1u);
        EXPECT_EQ(row.image & 0xFFFFu, 0x1234u);
    }
    // Per frame, per row: {1, 0}, {1, 1}, {0, 2}; the most each row shows is 1 and 2.
    ASSERT_EQ(kept.property_rows.size, 6u);
    // Flattened as frame * 2 + row, with 2 the number of ribbon property rows; frame 2, row 1 is
    // entry 5.
    const uint32_t counts[6] = {1, 0, 1, 1, 0, 2};
    EXPECT_EQ(0, memcmp(kept.property_rows.data, counts, sizeof(counts)));
    ASSERT_EQ(manager->ribbon_property_max_counts.size, 2u);
    EXPECT_EQ(manager->ribbon_property_max_counts.data[0], 1u);
    EXPECT_EQ(manager->ribbon_property_max_counts.data[1], 2u);
    ASSERT_EQ(kept.ribbon_frames.size, 3u);
    // The frame's recorded offset 3 plus the three rows that were already in the manager.
    EXPECT_EQ(kept.ribbon_frames.data[2].index_offset, 6u);
    // Freed before the package is built, so what follows depends on the manager's own data and not
    // on the record.
    vyr__free_sprite_data(&record);

    // What is written loads back with the same ribbon rows, counts and groups.
    const std::string path = folder.at("trails.vyrsd");
    vyr_sprite_data_save_info_s info = Info();
    // Builds the package in memory, so the round trip needs no file. The stream belongs to the
    // test and is freed once the load has read from it.
    vyr_stream_s* image = vyr_BuildSpriteDataPackage(manager, &info);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(vyr_LoadSpriteDataFromMemory(image->data, image->size, back, LoadSavedShape, nullptr), 0u);
    vyr__free_stream(image);
    ASSERT_EQ(back->ribbon_rows.size, manager->ribbon_rows.size);
    // Compares all eight rows, the three placed in the manager beforehand as well as the five
    // added.
    EXPECT_EQ(0, memcmp(back->ribbon_rows.data, manager->ribbon_rows.data, manager->ribbon_rows.size * sizeof(vyr_ribbon_data_s)));
    ASSERT_EQ(back->ribbon_properties.size, 2u);
    EXPECT_EQ(0, memcmp(back->ribbon_properties.data, manager->ribbon_properties.data, 2 * sizeof(vyr_animation_ribbon_properties_s)));
    ASSERT_EQ(back->ribbon_property_max_counts.size, 2u);
    EXPECT_EQ(back->ribbon_property_max_counts.data[1], 2u);
    EXPECT_EQ(back->ribbon_groups.size, manager->ribbon_groups.size);
    EXPECT_EQ(back->sprite_data.data.data[0].property_rows.size, 6u);
}

} // namespace

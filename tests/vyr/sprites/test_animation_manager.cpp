// The animation manager on small hand-built managers: starting instances and reusing free ones,
// update against cycle, looping and ending, culling through the host callback, the running sprite
// and ribbon offsets, the ribbon groups, the buffer metrics and queries, clearing, reset and free;
// the emitter and ribbon property rows and shapes copied from a library; freeing at the library's end.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "vyrelight.h"

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

namespace {

// One frame at 60 frames per second, about 16.67 ms, matching the update rate of 60 a new manager
// starts with. Stepping an update by this amount moves an instance on by one frame.
const float kFrameMs = 1000.0f / 60.0f;

// Hashes the characters of the path without the terminating zero. AddRecord stores records under
// this key, and it has to equal the key the manager derives from a path, or starting "Fire" by
// name would find nothing.
uint64_t PathKey(const char* path) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, path, strlen(path), 0);
}

// A recorded effect to add by hand: sprites per frame, and optionally ribbons per frame for each of
// its ribbon property rows.
struct RecordSpec {
    // Gives both the record's name and its key, so two records meant to live in the same manager
    // need different paths.
    const char* path = "Fire";
    std::vector<uint32_t> sprites;                   // one entry per frame
    bool loops = false;
    // The sentinel is negative because 0 is a real length: it makes the recording a still, which
    // one of the tests relies on.
    float length = -1.0f;                            // ms; < 0: frames x 1000 / 60
    uint32_t flags = 0;
    // Each inner vector needs as many entries as the first one, because the record's property
    // count is taken from frame 0 alone.
    std::vector<std::vector<uint32_t>> ribbons;      // [frame][ribbon property] counts
    // The row in the manager's ribbon_properties that the first count of each frame belongs to. It
    // is copied into the record only when ribbons is not empty.
    uint32_t ribbon_property_start = 0;
};

// Appends the effect's sprite rows (each row's x is its frame, y its row within the frame) and its
// record with frame records whose bounding sphere sits at (frame, 0, 0) with radius 1.
uint32_t AddRecord(vyr_animation_manager_s* manager, const RecordSpec& spec) {
    // Zeroed as raw bytes so that the arrays inside start out empty and every field not set below
    // is 0. The cast to void* keeps compilers from warning about memset on a class type.
    vyr_sprite_data_metrics_s record;
    memset((void*)&record, 0, sizeof(record));
    record.name = vyr_str_t<64>(spec.path);
    record.path_hash = PathKey(spec.path);
    // Taken before any row is appended: the sprite rows of all records share one array, and this
    // is where this record's part begins.
    record.start_offset = manager->sprite_rows.size;
    const uint32_t frames = (uint32_t)spec.sprites.size();
    // All three counts agree, which describes a recording that was not compressed. A test that
    // wants a compressed one changes real_frames afterwards.
    record.frame_count = record.real_frames = record.frames_after_compression = frames;
    record.animation_length_in_time = spec.length >= 0.0f ? spec.length : (float)frames * kFrameMs;
    record.animation_flags = spec.loops ? VYR_ANIMATION_LOOPS : 0;
    record.flags = spec.flags;
    // Ribbon rows are shared by all records as well, so the running row starts at the current end
    // of the array instead of at 0.
    uint32_t ribbon_row = manager->ribbon_rows.size;
    for (uint32_t f = 0; f < frames; f++) {
        vyr_frame_meta_s meta;
        memset((void*)&meta, 0, sizeof(meta));
        // The frame's first row as an index into the whole shared array, read before the frame's
        // rows are pushed. With sprites {2, 3, 4} in an empty manager the frames start at rows 0,
        // 2 and 5.
        meta.index_offset[0] = meta.frame_start = manager->sprite_rows.size;
        meta.sprite_count[0] = meta.total_sprites = spec.sprites[f];
        // Putting the frame number into the sphere's centre lets a cull callback reveal which
        // frame was tested: a centre x of 5 before scale and position means frame 5.
        meta.bounding_sphere[0] = (float)f;
        meta.bounding_sphere[3] = 1.0f;
        record.frames.push_back(meta);
        for (uint32_t s = 0; s < spec.sprites[f]; s++) {
            vyr_instance_s row;
            memset((void*)&row, 0, sizeof(row));
            row.position[0] = (float)f;
            row.position[1] = (float)s;
            manager->sprite_rows.push_back(row);
        }
        record.total_sprites += spec.sprites[f];
    }
    // Counts 48 bytes per sprite row, the figure the metrics test expects back: four rows give 192
    // bytes.
    record.total_memory_for_sprites = record.total_sprites * 48;
    // Added up over the records, since the manager's total covers all of them. The clearing test
    // relies on it staying put when only instances are removed.
    manager->buffer_metrics.total_sprite_memory += record.total_memory_for_sprites;
    // Without ribbons the property range and the ribbon frames keep their zeros, so an instance of
    // this record adds nothing to the ribbon totals.
    if (!spec.ribbons.empty()) {
        record.ribbon_property_start = spec.ribbon_property_start;
        record.ribbon_property_count = (uint32_t)spec.ribbons[0].size();
        for (const std::vector<uint32_t>& frame : spec.ribbons) {
            // The first two members both take the frame's first ribbon row, and the count is
            // summed up in the loop below. For {{1, 0, 0}, {2, 3, 1}, {0, 1, 5}} in an empty
            // manager the frames start at rows 0, 1 and 7.
            vyr_ribbon_frame_meta_s meta = {ribbon_row, ribbon_row, 0};
            for (uint32_t count : frame) {
                // The counts lie flat, frame after frame, so the count of property p in frame f is
                // at f times ribbon_property_count plus p.
                record.property_rows.push_back(count);
                meta.ribbon_count += count;
            }
            // The rows are blank because the tests look only at how many there are and where a
            // frame's rows begin, not at what they hold.
            for (uint32_t r = 0; r < meta.ribbon_count; r++) {
                vyr_ribbon_data_s ribbon;
                memset((void*)&ribbon, 0, sizeof(ribbon));
                manager->ribbon_rows.push_back(ribbon);
            }
            ribbon_row += meta.ribbon_count;
            record.ribbon_frames.push_back(meta);
        }
    }
    manager->sprite_data.SetIndex(record.path_hash, record);
    // Looks the index up by key instead of taking the last position, so the result is the one
    // instances carry in metrics_index.
    return manager->sprite_data.GetIndex(record.path_hash);
}

// A ribbon group and a property row naming it, as the adding step leaves them.
void AddRibbonProperty(vyr_animation_manager_s* manager, uint32_t segments) {
    // Zeroed first, so that whatever a test does not set reads as 0.
    vyr_animation_ribbon_properties_s row = {};
    row.segment_count = segments;
    // Equal segment counts share a group, and a count not seen before gets a new one: calls with
    // 8, 4 and 8 leave two groups, and the third row names group 0 again.
    row.group_index = vyr__animation_ribbon_group_of(manager, segments);
    manager->ribbon_properties.push_back(row);
}

// Copies the running sprite totals out of the manager, so the result stays as it was when a later
// update or cycle rewrites the buffer. Entries are four bytes each, hence the division. Entry i is
// the number of sprites drawn by visible rows 0 to i.
std::vector<uint32_t> Offsets(vyr_animation_manager_s* manager) {
    const uint32_t* data = (const uint32_t*)vyr_GetOffsetsBufferPointer(manager);
    return std::vector<uint32_t>(data, data + vyr_GetOffsetsSizeInBytes(manager) / 4);
}

// The same snapshot for ribbons. There is one entry per visible row even when nothing has ribbons,
// so three plain instances give {0, 0, 0}.
std::vector<uint32_t> RibbonOffsets(vyr_animation_manager_s* manager) {
    const uint32_t* data = (const uint32_t*)vyr_GetRibbonOffsetsBufferPointer(manager);
    return std::vector<uint32_t>(data, data + vyr_GetRibbonOffsetsSizeInBytes(manager) / 4);
}

// Here i is a position among the drawn rows, not an instance id; the two differ as soon as an
// earlier instance is culled or has ended. The pointer leads into the manager's own buffer and i
// is not checked, so tests assert the visible count first.
const vyr_animation_instance_s* Visible(vyr_animation_manager_s* manager, uint32_t i) {
    return (const vyr_animation_instance_s*)vyr_GetAnimationInstancesBufferPointer(manager) + i;
}

// The frame a visible row shows: the x of its first sprite row.
float ShownFrame(vyr_animation_manager_s* manager, uint32_t i) {
    // Works because AddRecord writes the frame number into each row's x and an update points
    // sprite_start at the shown frame's first row. The frame must have at least one sprite, or the
    // row read belongs to a later frame.
    return manager->sprite_rows.data[Visible(manager, i)->sprite_start].position[0];
}

// Gives each test a fresh manager with room for 8 instances and 64 sprite rows on top of the
// library fixture. A test that needs another capacity creates a manager of its own and frees it
// itself.
class AnimationManagerTest : public test_kit::LibraryTest {
protected:
    void SetUp() override {
        // The base goes first because creating a manager enters it in the current context's
        // registry, so the context has to exist by then.
        LibraryTest::SetUp();
        manager = vyr_CreateAnimationManager(8, 64);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        // The manager may be null here, as one test frees it early and clears the pointer; freeing
        // null does nothing.
        vyr_FreeAnimationManager(manager);
        // The registry keeps its storage after its last entry has left, so it is released here
        // while the context still exists. The size check keeps it from being dropped under a
        // manager that is still registered.
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        LibraryTest::TearDown();
    }
    vyr_animation_manager_s* manager = nullptr;
};

// ------------------------------------------------------------------------------------------------
// Creation, registry and the empty state
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, ANewManagerIsRegisteredEmptyAndAllZero) {
    EXPECT_EQ(manager->tag, VYR_ANIMATION_MANAGER_TAG);
    // The registry is keyed by the manager's address, so the pointer itself is the lookup key.
    EXPECT_NE(vyrCurrentContext->animation_managers.GetIndex((uint64_t)(uintptr_t)manager), VYR_NONE);
    EXPECT_FLOAT_EQ(manager->update_rate, 60.0f);
    EXPECT_EQ(manager->flags, VYR_ANIMATION_MANAGER_CREATED);
    // Both lists have the full capacity because each update carries the surviving instances from
    // one list to the other, and either one may have to hold all of them.
    EXPECT_EQ(manager->active_instances[0].capacity, 8u);
    EXPECT_EQ(manager->active_instances[1].capacity, 8u);
    EXPECT_EQ(manager->sprite_rows.capacity, 64u);
    EXPECT_EQ((uintptr_t)manager->sprite_rows.data % 16, 0u);

    vyr_animation_buffer_metrics_s zero = {}, metrics;
    // Filled with a pattern so that the comparison with zero shows every byte was written by the
    // call, the unused fields included.
    memset((void*)&metrics, 0xAB, sizeof(metrics));
    EXPECT_EQ(vyr_GetAnimationBufferMetrics(&metrics, manager), &metrics);
    EXPECT_EQ(memcmp(&metrics, &zero, sizeof(zero)), 0);
    // The casts bring the mixed 32-bit and 64-bit results to one type, which the braced list needs
    // for the loop to compile.
    for (uint64_t count : {(uint64_t)vyr_GetTotalSpritesThatNeedDrawing(manager), (uint64_t)vyr_GetTotalRibbonsThatNeedDrawing(manager),
                           (uint64_t)vyr_GetTotalInstancesBeingUpdated(manager), (uint64_t)vyr_GetAnimationInstancesCount(manager),
                           vyr_GetAnimationInstancesSizeInBytes(manager), vyr_GetOffsetsSizeInBytes(manager),
                           vyr_GetRibbonOffsetsSizeInBytes(manager), (uint64_t)vyr_GetTotalSpriteDataCount(manager),
                           (uint64_t)vyr_GetAnimationEmitterPropertyCount(manager), vyr_GetAnimationEmitterPropertySizeInBytes(manager),
                           vyr_GetAnimationRibbonPropertySizeInBytes(manager), vyr_GetAnimationRibbonSegmentsSizeInBytes(manager),
                           vyr_GetAnimationRibbonDataSizeInBytes(manager), (uint64_t)vyr_GetAnimationColorRampBitmapCount(manager)}) {
        EXPECT_EQ(count, 0u);
    }
    EXPECT_FALSE(vyr_AnimationManagerHasRibbons(manager));
    EXPECT_FALSE(vyr_HasAnimatedShapes(manager));
    // Starts at 99 so that reading 0 afterwards proves the count was written and not merely left
    // alone.
    uint32_t shapes = 99;
    vyr_GetParticleShapesAnimationManager(manager, &shapes);
    EXPECT_EQ(shapes, 0u);
}

TEST_F(AnimationManagerTest, FreeChecksTheTagAndLeavesTheRegistry) {
    // Registered second, so it holds index 1 until the fixture's manager leaves.
    vyr_animation_manager_s* second = vyr_CreateAnimationManager(2, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vyrCurrentContext->animation_managers.size(), 2u);

    // Something that is not a manager is left alone.
    uint32_t not_a_manager[16] = {VYR_STAGE_TAG};
    // Only the tag in the first word is there to be read as a manager's; it belongs to another
    // kind of object, so the call must return before it touches any other field.
    vyr_FreeAnimationManager((vyr_animation_manager_s*)not_a_manager);
    vyr_FreeAnimationManager(nullptr);
    EXPECT_EQ(vyrCurrentContext->animation_managers.size(), 2u);

    // The first leaves; the second's entry moves down and is still found.
    vyr_FreeAnimationManager(manager);
    // Cleared so that TearDown does not free the same manager a second time.
    manager = nullptr;
    ASSERT_EQ(vyrCurrentContext->animation_managers.size(), 1u);
    const uint32_t index = vyrCurrentContext->animation_managers.GetIndex((uint64_t)(uintptr_t)second);
    ASSERT_EQ(index, 0u);
    // The key lookup and the array behind it have to agree after the move: the key now gives 0,
    // and slot 0 must hold the second manager.
    EXPECT_EQ(vyrCurrentContext->animation_managers.data.data[0], second);
    vyr_FreeAnimationManager(second);
}

// ------------------------------------------------------------------------------------------------
// Starting instances
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, AStartedInstanceTakesItsEffectsRecordAndStartFrameTime) {
    RecordSpec spec;
    spec.sprites = {2, 3, 4, 5};
    spec.loops = true;
    const uint32_t record = AddRecord(manager, spec);
    // A compressed recording: 8 frames simulated, 4 kept.
    manager->sprite_data.data.data[record].real_frames = 8;

    const int32_t id = vyr_AddAnimationInstance(manager, "Fire", 2);
    ASSERT_EQ(id, 0);
    EXPECT_TRUE(vyr_AnimationIDIsValid(id));
    const vyr_animation_instance_s* instance = vyr_GetAnimationInstance(manager, id);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->scale, 1.0f);
    // Each kept frame stands for 8 / 4 = 2 simulated ones, so start frame 2 begins at 2 x 16.67 x
    // 2, about 66.7 ms. Without the ratio it would be 33.3 ms.
    EXPECT_FLOAT_EQ(instance->current_time, 2.0f * (1000.0f / 60.0f) * 2.0f);
    EXPECT_EQ(instance->frame_count, 4u);
    EXPECT_EQ(instance->sprite_count, 4u);
    // Frame 2's rows begin at row 5, yet a new instance has sprite_start 0. The row of the shown
    // frame is filled in by an update or a cycle, so ShownFrame means nothing before one of those
    // has run.
    EXPECT_EQ(instance->sprite_start, 0u);
    EXPECT_EQ(instance->metrics_index, record);
    EXPECT_EQ(instance->animation_flags, VYR_ANIMATION_LOOPS);
    EXPECT_FLOAT_EQ(instance->animation_length, 4.0f * kFrameMs);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 1u);
    // Starting by key reaches the same record as starting by path and takes the next index, here
    // 1.
    EXPECT_EQ(vyr_AddAnimationInstanceByKey(manager, PathKey("Fire"), 0), 1);
}

TEST_F(AnimationManagerTest, RefusedStartsReturnMinusOneAndChangeNothing) {
    RecordSpec spec;
    spec.sprites = {1, 1, 1};
    AddRecord(manager, spec);
    // A record that exists but has no frames, so even start frame 0 lies outside it.
    RecordSpec empty;
    empty.path = "Empty";
    AddRecord(manager, empty);

    // The cases are an unknown path, a record without frames, the first frame past the end (3 of
    // 3), and the largest unsigned value, which would wrap to 0 if the range check added one to
    // it.
    struct Case {
        const char* path;
        uint32_t start_frame;
    } cases[] = {{"Smoke", 0}, {"Empty", 0}, {"Fire", 3}, {"Fire", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        EXPECT_EQ(vyr_AddAnimationInstance(manager, c.path, c.start_frame), -1) << c.path << " " << c.start_frame;
    }
    EXPECT_EQ(vyr_AddAnimationInstance(manager, nullptr, 0), -1);
    EXPECT_EQ(vyr_AddAnimationInstanceByKey(nullptr, PathKey("Fire"), 0), -1);
    // A refused start must not use up an index: the instance array stays empty, so the next
    // accepted start would still get 0.
    EXPECT_EQ(manager->instances.size, 0u);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 0u);
    EXPECT_FALSE(vyr_AnimationIDIsValid(-1));
}

TEST_F(AnimationManagerTest, TheManagerIsFullAtItsInstanceCapacityWhicheverListIsCurrent) {
    // Capacity 2 makes the limit easy to reach. The sprite rows start with no capacity at all and
    // grow when AddRecord pushes into them.
    vyr_animation_manager_s* small = vyr_CreateAnimationManager(2, 0);
    RecordSpec spec;
    spec.sprites = {1, 1, 1, 1};
    spec.loops = true;
    AddRecord(small, spec);

    EXPECT_EQ(vyr_AddAnimationInstance(small, "Fire", 0), 0);
    vyr_UpdateAnimationManager(small, 1.0f); // list 1 is now current and list 0 is empty
    ASSERT_EQ(small->current_list, 1u);
    EXPECT_EQ(vyr_AddAnimationInstance(small, "Fire", 0), 1);
    // One instance moved over in the update and one was started since, so the current list holds
    // two. Measuring fullness on list 0, which the update left empty, would wrongly admit a third.
    EXPECT_EQ(vyr_AddAnimationInstance(small, "Fire", 0), -1);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(small), 2u);
    vyr_UpdateAnimationManager(small, 1.0f);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(small), 2u);
    // Capacities of still 2 show that the limit was kept by refusing the start and not by growing
    // the arrays.
    EXPECT_EQ(small->active_instances[0].capacity, 2u);
    EXPECT_EQ(small->instances.capacity, 2u);
    vyr_FreeAnimationManager(small);
}

TEST_F(AnimationManagerTest, AnEndedInstancesIndexIsReusedAndKeepsItsPosition) {
    RecordSpec spec;
    spec.sprites = {1, 1};
    AddRecord(manager, spec);
    const int32_t first = vyr_AddAnimationInstance(manager, "Fire", 0);
    const int32_t second = vyr_AddAnimationInstance(manager, "Fire", 0);
    vyr_SetAnimationPosition(manager, first, {5.0f, 6.0f, 7.0f});
    vyr_SetAnimationScale(manager, first, 3.0f);

    // Past its length a non-looping instance ends: not drawn, not kept, its index free.
    vyr_UpdateAnimationManager(manager, 2.0f * kFrameMs + 1.0f);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 0u);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 0u);
    // An assertion rather than an expectation, because the reuse checks below depend on both
    // indexes being free.
    ASSERT_EQ(manager->free_instances.size, 2u);

    // The last freed index comes back first.
    EXPECT_EQ(vyr_AddAnimationInstance(manager, "Fire", 1), second);
    EXPECT_EQ(vyr_AddAnimationInstance(manager, "Fire", 0), first);
    const vyr_animation_instance_s* reused = vyr_GetAnimationInstance(manager, first);
    // Reuse resets scale and time but leaves the position of the instance that held the index
    // before, so a host has to set the position of each instance it starts.
    EXPECT_FLOAT_EQ(reused->position[0], 5.0f);
    EXPECT_FLOAT_EQ(reused->position[2], 7.0f);
    EXPECT_FLOAT_EQ(reused->scale, 1.0f);
    EXPECT_FLOAT_EQ(reused->current_time, 0.0f);
    // Still two entries: both starts took free indexes and did not append.
    EXPECT_EQ(manager->instances.size, 2u);
}

TEST_F(AnimationManagerTest, ARecordStoredAgainUnderItsKeyReplacesTheOldOneInPlace) {
    RecordSpec spec;
    spec.sprites = {1, 1, 1};
    spec.loops = true;
    AddRecord(manager, spec);
    RecordSpec other;
    other.path = "Other";
    // A second record at index 1, so that the checks on the replaced record can tell index 0 from
    // simply the latest one.
    other.sprites = {9};
    AddRecord(manager, other);
    const int32_t id = vyr_AddAnimationInstance(manager, "Fire", 0);

    // A newer recording of Fire: two frames of 5 and 6 sprites.
    vyr_sprite_data_metrics_s newer = manager->sprite_data.data.data[0];
    // The three arrays are zeroed in the copy so that the frames pushed below build new arrays
    // that belong to the newer record alone.
    memset((void*)&newer.frames, 0, sizeof(newer.frames));
    memset((void*)&newer.ribbon_frames, 0, sizeof(newer.ribbon_frames));
    memset((void*)&newer.property_rows, 0, sizeof(newer.property_rows));
    newer.frame_count = 2;
    for (uint32_t sprites : {5u, 6u}) {
        vyr_frame_meta_s meta = {};
        meta.total_sprites = sprites;
        newer.frames.push_back(meta);
    }
    EXPECT_EQ(vyr__store_animation_manager_record(manager, PathKey("Fire"), &newer), 0u);
    // Stores the record from a pointer to its own slot. The six sprites counted below show that
    // its frames survive being both source and target.
    EXPECT_EQ(vyr__store_animation_manager_record(manager, PathKey("Fire"), &manager->sprite_data.data.data[0]), 0u);
    EXPECT_EQ(manager->sprite_data.size(), 2u);
    // Storing again sets last_index to the replaced slot, here 0, although the most recently added
    // record is at index 1.
    EXPECT_EQ(manager->sprite_data.last_index, 0u);
    vyr_CycleAnimationManager(manager);
    // The running instance picks up the new data through its unchanged metrics_index: at time 0 a
    // cycle shows frame 1, which now has 6 sprites.
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 6u);
    EXPECT_EQ(vyr_GetAnimationInstance(manager, id)->metrics_index, 0u);
    EXPECT_EQ(vyr__store_animation_manager_record(nullptr, 1, &newer), VYR_NONE);
}

TEST_F(AnimationManagerTest, AccessorsIgnoreInvalidIndexes) {
    RecordSpec spec;
    spec.sprites = {1};
    AddRecord(manager, spec);
    vyr_AddAnimationInstance(manager, "Fire", 0);
    // With one live instance index 1 is the first one past the end; the others are far out of
    // range or negative.
    for (int32_t index : {-1, 1, 1000, -7}) {
        vyr_SetAnimationPosition(manager, index, {1.0f, 1.0f, 1.0f});
        vyr_SetAnimationScale(manager, index, 9.0f);
        EXPECT_EQ(vyr_GetAnimationInstance(manager, index), nullptr);
    }
    // The only instance must be untouched, which shows that the ignored calls did not write to a
    // neighbouring slot either.
    EXPECT_FLOAT_EQ(manager->instances.data[0].position[0], 0.0f);
    EXPECT_FLOAT_EQ(manager->instances.data[0].scale, 1.0f);
}

// ------------------------------------------------------------------------------------------------
// Update and cycle
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, UpdateAdvancesFramesAndBuildsTheVisibleRowsAndRunningOffsets) {
    RecordSpec fire;
    // The frames have different sprite counts, so the offsets checked below also tell which frame
    // each instance contributed.
    fire.sprites = {2, 3, 4, 5};
    fire.loops = true;
    AddRecord(manager, fire);
    RecordSpec smoke;
    smoke.path = "Smoke";
    smoke.sprites = {7, 1};
    smoke.loops = true;
    AddRecord(manager, smoke);

    const int32_t a = vyr_AddAnimationInstance(manager, "Fire", 0);
    const int32_t b = vyr_AddAnimationInstance(manager, "Smoke", 0);
    const int32_t c = vyr_AddAnimationInstance(manager, "Fire", 2);
    vyr_SetAnimationPosition(manager, b, {1.0f, 2.0f, 3.0f});

    // Started at frame 0, the first update shows frame 1.
    vyr_UpdateAnimationManager(manager, 1.0f);
    ASSERT_EQ(vyr_GetAnimationInstancesCount(manager), 3u);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 1.0f);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 1), 1.0f);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 2), 3.0f);
    EXPECT_EQ(Visible(manager, 0)->sprite_count, 3u);
    EXPECT_EQ(Visible(manager, 1)->sprite_count, 1u);
    EXPECT_EQ(Visible(manager, 2)->sprite_count, 5u);
    // Each visible row is the instance byte for byte.
    EXPECT_EQ(memcmp(Visible(manager, 1), vyr_GetAnimationInstance(manager, b), 64), 0);
    // Running sums of the shown frames' sprites: Fire's frame 1 has 3, Smoke's frame 1 adds 1 to
    // make 4, and Fire's frame 3 adds 5 to make 9.
    EXPECT_EQ(Offsets(manager), (std::vector<uint32_t>{3, 4, 9}));
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 9u);
    EXPECT_EQ(RibbonOffsets(manager), (std::vector<uint32_t>{0, 0, 0}));

    // Two frames on: Fire from 0 shows frame 3, Smoke (2 frames) has looped to frame 0, and Fire from 2
    // has looped too.
    vyr_UpdateAnimationManager(manager, 2.0f * kFrameMs);
    // The time is now 2 frames and 1 ms, and the frame shown is the one after the last completed
    // step, so 3 and not 2.
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 3.0f);
    // In the update where an instance wraps it shows frame 0, although its time of 1 ms is the
    // same that showed frame 1 after the first update.
    EXPECT_FLOAT_EQ(ShownFrame(manager, 1), 0.0f);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 2), 0.0f);
    EXPECT_NEAR(vyr_GetAnimationInstance(manager, b)->current_time, 1.0f, 1e-3f);
    EXPECT_NEAR(vyr_GetAnimationInstance(manager, c)->current_time, 1.0f, 1e-3f);
    // Fire's frame 3 has 5 sprites, Smoke's frame 0 adds 7 to make 12, and Fire's frame 0 adds 2
    // to make 14.
    EXPECT_EQ(Offsets(manager), (std::vector<uint32_t>{5, 12, 14}));
    EXPECT_EQ(a, 0);
}

TEST_F(AnimationManagerTest, ALoopingInstanceKeepsTheRemainderAndALongStepKeepsItWithinTheLength) {
    RecordSpec spec;
    spec.sprites = {1, 1, 1, 1};
    spec.loops = true;
    AddRecord(manager, spec);
    const int32_t id = vyr_AddAnimationInstance(manager, "Fire", 3);
    const float length = 4.0f * kFrameMs;
    // From frame 3 this reaches 4 frames and 2 ms, which is 2 ms beyond the length. The 2 ms are
    // carried into the next round and not dropped.
    vyr_UpdateAnimationManager(manager, kFrameMs + 2.0f);
    EXPECT_NEAR(vyr_GetAnimationInstance(manager, id)->current_time, 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 0.0f);

    // A hitch of ten lengths still leaves a time inside the animation.
    vyr_UpdateAnimationManager(manager, 10.0f * length + kFrameMs);
    const float time = vyr_GetAnimationInstance(manager, id)->current_time;
    // Taking off the length just once would leave a time of more than nine lengths, which would
    // index far past the four frames. The remainder over the whole length is what keeps it in
    // range.
    EXPECT_GE(time, 0.0f);
    EXPECT_LT(time, length);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 1u);
}

TEST_F(AnimationManagerTest, ARecordingWithoutLengthIsAStillOfItsFirstFrame) {
    RecordSpec still;
    still.sprites = {4, 2};
    still.length = 0.0f;
    still.loops = true;
    AddRecord(manager, still);
    RecordSpec once = still;
    // Differs from the still only in not looping, so the two instances separate the rule for
    // length 0 from the rule for ending.
    once.path = "Once";
    once.loops = false;
    AddRecord(manager, once);
    vyr_AddAnimationInstance(manager, "Fire", 1);
    vyr_AddAnimationInstance(manager, "Once", 0);

    vyr_CycleAnimationManager(manager);
    ASSERT_EQ(vyr_GetAnimationInstancesCount(manager), 2u);
    // Started at frame 1 but shown at frame 0: with no length there is no frame duration to place
    // a time on, so the start frame has no effect.
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 0.0f);
    // Several updates, because the looping still has to stay at time 0 instead of adding up the
    // steps. The one that does not loop ends along the way.
    for (int i = 0; i < 3; i++) vyr_UpdateAnimationManager(manager, 5.0f);
    ASSERT_EQ(vyr_GetAnimationInstancesCount(manager), 1u);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 0.0f);
    EXPECT_FLOAT_EQ(Visible(manager, 0)->current_time, 0.0f);
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 4u);
}

TEST_F(AnimationManagerTest, CycleNeitherAdvancesNorEndsNorCullsAndRepeatsItsRows) {
    RecordSpec spec;
    spec.sprites = {1, 2, 3};
    AddRecord(manager, spec);
    vyr_AddAnimationInstance(manager, "Fire", 0);
    const int32_t late = vyr_AddAnimationInstance(manager, "Fire", 1);
    // Refuses everything, so any row that a cycle produces proves it did not ask the callback.
    vyr_SetAnimationManagerCullCallback(manager, [](vyr_animation_manager_s*, uint64_t, vyr_vec3_t, float) { return false; });

    // Past the length without looping: a cycle keeps it (showing frame 0) where an update would end it.
    vyr_GetAnimationInstance(manager, late)->current_time = 3.0f * kFrameMs + 5.0f;
    vyr_CycleAnimationManager(manager);
    ASSERT_EQ(vyr_GetAnimationInstancesCount(manager), 2u);
    // Keeps the raw bytes of the visible rows, since the next cycle writes into the same buffer.
    std::vector<uint8_t> rows((const uint8_t*)vyr_GetAnimationInstancesBufferPointer(manager),
                              (const uint8_t*)vyr_GetAnimationInstancesBufferPointer(manager) + vyr_GetAnimationInstancesSizeInBytes(manager));
    const std::vector<uint32_t> offsets = Offsets(manager);
    // The first instance is at time 0 and shows frame 1 with 2 sprites; the late one shows frame 0
    // with 1 sprite, which makes 3.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{2, 3}));
    EXPECT_FLOAT_EQ(ShownFrame(manager, 1), 0.0f);

    vyr_CycleAnimationManager(manager);
    EXPECT_EQ(Offsets(manager), offsets);
    // Comparing bytes shows that a cycle leaves no trace in the instances: running it again
    // without an update in between gives the same rows.
    EXPECT_EQ(memcmp(rows.data(), vyr_GetAnimationInstancesBufferPointer(manager), rows.size()), 0);
    EXPECT_FLOAT_EQ(vyr_GetAnimationInstance(manager, 0)->current_time, 0.0f);

    // The update that follows ends the late one and culls the other through the callback.
    vyr_UpdateAnimationManager(manager, 1.0f);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 0u);
    // The two reasons for not being drawn differ here: the late instance has ended and left the
    // list, while the refused one is still being updated.
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 1u);
}

// What the cull callback works with, reached through the manager's user data: the limit on the
// sphere centre's x up to which it accepts, and a record of every sphere it was asked about. It
// has to outlive all updates made while the callback is set.
struct CullLog {
    float max_x;
    std::vector<vyr_vec3_t> centres;
    std::vector<float> radii;
};

TEST_F(AnimationManagerTest, ACulledInstanceKeepsPlayingAndReappearsWhenAccepted) {
    RecordSpec spec;
    spec.sprites = {1, 1, 1, 1, 1, 1};
    spec.loops = true;
    AddRecord(manager, spec);
    const int32_t id = vyr_AddAnimationInstance(manager, "Fire", 0);
    vyr_SetAnimationPosition(manager, id, {10.0f, 1.0f, 2.0f});

    CullLog log = {100.0f, {}, {}};
    // User data is a plain 64-bit number, so the address goes through uintptr_t here and back the
    // same way inside the callback.
    vyr_SetAnimationManagerUserData(manager, (uint64_t)(uintptr_t)&log);
    vyr_SetAnimationManagerInstanceCallback(manager, [](vyr_animation_manager_s*, uint64_t user, vyr_vec3_t centre, float radius) {
        CullLog* cull = (CullLog*)(uintptr_t)user;
        cull->centres.push_back(centre);
        cull->radii.push_back(radius);
        // Returning true draws the instance. The test changes max_x between updates to hide it and
        // bring it back without touching the manager.
        return centre.x <= cull->max_x;
    });

    vyr_UpdateAnimationManager(manager, 1.0f); // frame 1: sphere centre (1, 0, 0) + position
    // The callback runs once per instance and update, so one update of one instance makes one
    // entry.
    ASSERT_EQ(log.centres.size(), 1u);
    EXPECT_FLOAT_EQ(log.centres[0].x, 11.0f);
    EXPECT_FLOAT_EQ(log.centres[0].y, 1.0f);
    EXPECT_FLOAT_EQ(log.centres[0].z, 2.0f);
    EXPECT_FLOAT_EQ(log.radii[0], 1.0f);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 1u);

    log.max_x = 0.0f;
    vyr_UpdateAnimationManager(manager, kFrameMs);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 0u);
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 0u);
    // A culled instance leaves no offset entry at all, not one with an unchanged total, so the
    // offsets always match the visible rows one to one.
    EXPECT_EQ(vyr_GetOffsetsSizeInBytes(manager), 0u);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 1u);

    // It played on while hidden: accepted again two frames later it shows frame 4.
    log.max_x = 100.0f;
    vyr_UpdateAnimationManager(manager, kFrameMs);
    ASSERT_EQ(vyr_GetAnimationInstancesCount(manager), 1u);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 3.0f);
    vyr_UpdateAnimationManager(manager, kFrameMs);
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 4.0f);

    // A scaled instance is tested with its sphere scaled about its position.
    vyr_SetAnimationScale(manager, id, -2.0f);
    vyr_UpdateAnimationManager(manager, kFrameMs);
    // The update shows frame 5, so the centre is 5 x -2 + 10 = 0 and the position itself is not
    // scaled. The radius uses the size of the scale without its sign, so it is 2 and not -2.
    EXPECT_FLOAT_EQ(log.centres.back().x, 10.0f - 2.0f * 5.0f);
    EXPECT_FLOAT_EQ(log.radii.back(), 2.0f);
}

TEST_F(AnimationManagerTest, AnimatedShapesFlagFollowsTheDrawnInstances) {
    RecordSpec animated;
    animated.sprites = {1, 1};
    animated.loops = true;
    // The record flag that the manager collects from the instances it draws and reports through
    // vyr_HasAnimatedShapes.
    animated.flags = 1;
    AddRecord(manager, animated);
    RecordSpec still = animated;
    still.path = "Still";
    still.flags = 0;
    AddRecord(manager, still);
    const int32_t id = vyr_AddAnimationInstance(manager, "Still", 0);
    vyr_UpdateAnimationManager(manager, 1.0f);
    EXPECT_FALSE(vyr_HasAnimatedShapes(manager));
    vyr_AddAnimationInstance(manager, "Fire", 0);
    vyr_CycleAnimationManager(manager);
    EXPECT_TRUE(vyr_HasAnimatedShapes(manager));
    // Counts the callback's calls through the user data, which lets it answer differently for the
    // first and the second instance.
    uint32_t calls = 0;
    vyr_SetAnimationManagerUserData(manager, (uint64_t)(uintptr_t)&calls);
    vyr_SetAnimationManagerCullCallback(manager, [](vyr_animation_manager_s*, uint64_t user, vyr_vec3_t, float) {
        return (*(uint32_t*)(uintptr_t)user)++ == 0; // only the first (Still) is drawn
    });
    vyr_UpdateAnimationManager(manager, 1.0f);
    EXPECT_EQ(calls, 2u);
    // Fire is still playing but was not drawn, so the flag has to be worked out anew from the
    // visible rows in each update and not kept from the cycle before.
    EXPECT_FALSE(vyr_HasAnimatedShapes(manager));
    EXPECT_FLOAT_EQ(ShownFrame(manager, 0), 1.0f);
    EXPECT_EQ(id, 0);
}

// ------------------------------------------------------------------------------------------------
// Ribbons
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, RibbonCountsFillTheGroupsTheirOffsetsAndTheRunningRibbonOffsets) {
    // Two ribbon properties of 8 segments (group 0) and one of 4 (group 1).
    AddRibbonProperty(manager, 8);
    AddRibbonProperty(manager, 4);
    AddRibbonProperty(manager, 8);
    ASSERT_EQ(manager->ribbon_groups.size, 2u);

    RecordSpec spec;
    spec.sprites = {1, 1, 1};
    spec.loops = true;
    // Columns are ribbon properties in the order added above, so in each frame the first and third
    // counts go to group 0 and the middle one to group 1.
    spec.ribbons = {{1, 0, 0}, {2, 3, 1}, {0, 1, 5}};
    AddRecord(manager, spec);
    RecordSpec plain;
    plain.path = "Plain";
    plain.sprites = {1, 1, 1};
    plain.loops = true;
    AddRecord(manager, plain);
    EXPECT_TRUE(vyr_AnimationManagerHasRibbons(manager));

    vyr_AddAnimationInstance(manager, "Fire", 0);  // shows frame 1: 6 ribbons
    vyr_AddAnimationInstance(manager, "Plain", 0); // none
    vyr_AddAnimationInstance(manager, "Fire", 1);  // shows frame 2: 6 ribbons
    vyr_UpdateAnimationManager(manager, 1.0f);

    // Fire's frame 1 has 2 + 3 + 1 = 6 ribbons, Plain repeats the total without adding to it, and
    // Fire's frame 2 adds 0 + 1 + 5 to reach 12.
    EXPECT_EQ(RibbonOffsets(manager), (std::vector<uint32_t>{6, 6, 12}));
    EXPECT_EQ(vyr_GetTotalRibbonsThatNeedDrawing(manager), 12u);
    EXPECT_EQ(Visible(manager, 0)->ribbon_count, 6u);
    // Frame 0 has a single ribbon, so frame 1 starts at row 1, and after its six ribbons frame 2
    // starts at row 7. These are rows in the shared array, not within the frame.
    EXPECT_EQ(Visible(manager, 0)->ribbon_start, 1u);
    EXPECT_EQ(Visible(manager, 2)->ribbon_start, 7u);
    EXPECT_EQ(Visible(manager, 1)->ribbon_count, 0u);

    // Points at the manager's own groups, so the checks after the cycle and the clearing below
    // read the new values through the same pointer.
    const vyr_animation_ribbon_group_s* groups = (const vyr_animation_ribbon_group_s*)vyr_GetAnimationRibbonGroupsBufferPointer(manager);
    ASSERT_EQ(vyr_GetAnimationRibbonGroupCount(manager), 2u);
    // Group 0 (8 segments): frame 1 gives 2 + 1, frame 2 gives 0 + 5. Group 1 (4 segments): 3 + 1.
    EXPECT_EQ(groups[0].ribbon_count, 8u);
    EXPECT_EQ(groups[1].ribbon_count, 4u);
    EXPECT_EQ(groups[0].ribbon_offset, 0u);
    EXPECT_EQ(groups[0].vertex_offset, 0u);
    EXPECT_EQ(groups[0].index_offset, 0u);
    // A group's offsets are the sums over the groups before it, so group 1 starts after the 8
    // ribbons of group 0 and its offsets move whenever that count does.
    EXPECT_EQ(groups[1].ribbon_offset, 8u);
    // Group 0's 8 ribbons of 8 segments at 4 vertices per segment come to 256 vertices.
    EXPECT_EQ(groups[1].vertex_offset, 8u * 8u * 2u * 2u);
    // Eight segments have 7 gaps between them; at 12 indices per gap, with 1 subdivision and 8
    // ribbons, that makes 672.
    EXPECT_EQ(groups[1].index_offset, 8u * 1u * 7u * 12u);

    // The counts start again each frame.
    vyr_CycleAnimationManager(manager);
    // The cycle draws the same frames again. Had the counts not been cleared first, this would
    // read 16.
    EXPECT_EQ(groups[0].ribbon_count, 8u);
    vyr_ClearAllAnimationInstances(manager);
    vyr_UpdateAnimationManager(manager, 1.0f);
    EXPECT_EQ(groups[0].ribbon_count, 0u);
    EXPECT_EQ(groups[1].ribbon_offset, 0u);
    EXPECT_EQ(vyr_GetTotalRibbonsThatNeedDrawing(manager), 0u);
}

TEST_F(AnimationManagerTest, RibbonCountsOutsideTheRowsAreSkipped) {
    AddRibbonProperty(manager, 8);
    RecordSpec spec;
    spec.sprites = {1, 1};
    spec.ribbons = {{1, 1}, {2, 2}};      // two properties, but only one row exists
    spec.ribbon_property_start = 0;
    AddRecord(manager, spec);
    manager->ribbon_properties.data[0].group_index = 5; // and a group that does not exist
    vyr_AddAnimationInstance(manager, "Fire", 0);
    // At time 0 the cycle shows frame 1, whose counts are {2, 2}. The first names a group out of
    // range and the second a property row out of range, so neither may be used as an index.
    vyr_CycleAnimationManager(manager);
    EXPECT_EQ(manager->ribbon_groups.data[0].ribbon_count, 0u);
    // The total comes from the frame's own ribbon count of 2 + 2 and not from the groups, so
    // skipping both counts does not lower it.
    EXPECT_EQ(vyr_GetTotalRibbonsThatNeedDrawing(manager), 4u);
}

// ------------------------------------------------------------------------------------------------
// Metrics, clearing and reset
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, MetricsCountTheVisibleRowsInBytes) {
    // A manager of its own, because the fixture's holds only 8 instances and this test starts ten.
    vyr_animation_manager_s* big = vyr_CreateAnimationManager(16, 0);
    RecordSpec spec;
    spec.sprites = {2, 2};
    spec.loops = true;
    AddRecord(big, spec);
    for (int i = 0; i < 10; i++) vyr_AddAnimationInstance(big, "Fire", 0);
    vyr_UpdateAnimationManager(big, 1.0f);

    vyr_animation_buffer_metrics_s metrics;
    vyr_GetAnimationBufferMetrics(&metrics, big);
    EXPECT_EQ(metrics.instance_count, 10u);
    // Each visible row takes 64 bytes and each offset 4, so ten instances give 640 and 40.
    EXPECT_EQ(metrics.instances_size, 640u);
    EXPECT_EQ(metrics.sprite_offsets_count, 10u);
    EXPECT_EQ(metrics.sprite_offsets_size, 40u);
    EXPECT_EQ(metrics.ribbon_offsets_count, 10u);
    EXPECT_EQ(metrics.ribbon_offsets_size, 40u);
    // Ten instances with two sprites each. The memory checked next counts the recorded rows, 4 x
    // 48 = 192, however many instances play them.
    EXPECT_EQ(metrics.total_sprites_to_draw, 20u);
    EXPECT_EQ(metrics.total_sprite_memory, 4u * 48u);
    EXPECT_EQ(metrics.unused_a | metrics.unused_b | metrics.unused_c | metrics.unused_d, 0u);
    EXPECT_EQ(vyr_GetAnimationInstancesSizeInBytes(big), 640u);
    EXPECT_EQ(vyr_GetOffsetsSizeInBytes(big), 40u);
    // Despite its name this counts sprite rows, not records: one record with two frames of two
    // sprites gives 4.
    EXPECT_EQ(vyr_GetTotalSpriteDataCount(big), 4u);
    EXPECT_EQ(vyr_GetSpriteDataSizeInBytes(big), 4u * 48u);
    EXPECT_EQ(vyr_CalculateAnimationInstanceBufferSize(10), 640u);
    EXPECT_EQ(vyr_CalculateAnimationOffsetsBufferSize(10), 40u);

    // Recomputed on demand from the arrays as they stand.
    big->visible_instances.size = 3;
    vyr_UpdateAnimationManagerBufferMetrics(big);
    EXPECT_EQ(vyr_GetAnimationBufferMetrics(&metrics, big)->instances_size, 192u);
    vyr_FreeAnimationManager(big);
}

TEST_F(AnimationManagerTest, ClearingRemovesEveryInstanceAndWhatTheyDrew) {
    RecordSpec spec;
    spec.sprites = {3, 3};
    spec.loops = true;
    AddRecord(manager, spec);
    vyr_AddAnimationInstance(manager, "Fire", 0);
    vyr_AddAnimationInstance(manager, "Fire", 0);
    vyr_UpdateAnimationManager(manager, 1.0f);
    const uint32_t list = manager->current_list;

    vyr_ClearAllAnimationInstances(manager);
    EXPECT_EQ(manager->instances.size, 0u);
    // The free list is emptied along with the instances, as its indexes would point past the end.
    // Ids start again from 0, so an id kept from before the clearing may name a new instance.
    EXPECT_EQ(manager->free_instances.size, 0u);
    EXPECT_EQ(vyr_GetTotalInstancesBeingUpdated(manager), 0u);
    EXPECT_EQ(vyr_GetAnimationInstancesCount(manager), 0u);
    EXPECT_EQ(vyr_GetOffsetsSizeInBytes(manager), 0u);
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 0u);
    EXPECT_EQ(manager->current_list, list);
    // Sprite memory belongs to the records, which clearing does not remove.
    EXPECT_EQ(manager->buffer_metrics.total_sprite_memory, 6u * 48u);
    // An update of nothing still flips the lists.
    vyr_UpdateAnimationManager(manager, 1.0f);
    EXPECT_EQ(manager->current_list, list ^ 1);
    EXPECT_EQ(vyr_GetTotalSpritesThatNeedDrawing(manager), 0u);
    // The records stay: new instances start at once.
    EXPECT_EQ(vyr_AddAnimationInstance(manager, "Fire", 0), 0);
}

TEST_F(AnimationManagerTest, ResetEmptiesEverythingButKeepsCapacitiesAndHostSettings) {
    RecordSpec spec;
    spec.sprites = {3, 3};
    spec.ribbons = {{1}, {2}};
    AddRibbonProperty(manager, 8);
    AddRecord(manager, spec);
    // One entry is put by hand into each array that the records above do not fill, so that the
    // reset has something to empty everywhere.
    vyr_animation_emitter_properties_s row = {};
    manager->emitter_properties.push_back(row);
    vyr_image_data_s shape = {};
    shape.image_hash = 77;
    manager->shapes.SetIndex(77, shape);
    manager->ribbon_segments.resize(3);
    vyr_AddAnimationInstance(manager, "Fire", 0);
    // The user data, the callback and the update rate are the host's settings, each given a value
    // other than its default so that a reset to defaults would show.
    vyr_SetAnimationManagerUserData(manager, 1234);
    vyr_SetAnimationManagerCullCallback(manager, [](vyr_animation_manager_s*, uint64_t, vyr_vec3_t, float) { return true; });
    manager->update_rate = 30.0f;
    vyr_UpdateAnimationManager(manager, 1.0f);

    vyr_ResetAnimationManager(manager);
    vyr_animation_buffer_metrics_s zero = {}, metrics;
    EXPECT_EQ(memcmp(vyr_GetAnimationBufferMetrics(&metrics, manager), &zero, sizeof(zero)), 0);
    EXPECT_EQ(manager->sprite_rows.size, 0u);
    EXPECT_EQ(manager->sprite_data.size(), 0u);
    // The lookup by key has to forget the record too; an old index left in the map would point
    // into an empty array.
    EXPECT_EQ(manager->sprite_data.GetIndex(PathKey("Fire")), VYR_NONE);
    EXPECT_EQ(manager->shapes.size(), 0u);
    EXPECT_EQ(manager->instances.size, 0u);
    EXPECT_EQ(manager->emitter_properties.size, 0u);
    EXPECT_EQ(manager->ribbon_properties.size + manager->ribbon_groups.size + manager->ribbon_rows.size + manager->ribbon_segments.size, 0u);
    EXPECT_EQ(manager->color_ramps.row_count, 0u);
    EXPECT_EQ(manager->sprite_rows.capacity, 64u);
    EXPECT_EQ(manager->active_instances[0].capacity, 8u);
    EXPECT_EQ(manager->tag, VYR_ANIMATION_MANAGER_TAG);
    EXPECT_EQ(manager->user_data, 1234u);
    EXPECT_NE(manager->visibility_callback, nullptr);
    EXPECT_FLOAT_EQ(manager->update_rate, 30.0f);
    // The record is gone, so the start is refused although instance slots are free.
    EXPECT_EQ(vyr_AddAnimationInstance(manager, "Fire", 0), -1);

    // Filled again after a reset, it plays as new.
    AddRecord(manager, spec);
    EXPECT_EQ(vyr_AddAnimationInstance(manager, "Fire", 0), 0);
    vyr__animation_manager_clear_instance_callback(manager);
    EXPECT_EQ(manager->visibility_callback, nullptr);
}

// ------------------------------------------------------------------------------------------------
// Rows copied from a library
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, EmitterPropertiesAreCopiedWithSharedRampsRibbonGroupsAndSlotMaps) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* flames = AddChild(effect, vyr_type_emitter, "Flames");
    vyr_effect_descriptor_s* sparks = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* trail = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    // An effect nested under Sparks, there to show that the walk goes into sub-effects before the
    // next sibling: Embers gets row 2, after Flames and Sparks.
    vyr_effect_descriptor_s* sub = AddChild(sparks, vyr_type_effect, "Burst");
    vyr_effect_descriptor_s* embers = AddChild(sub, vyr_type_emitter, "Embers");
    vyr_effect_descriptor_s* tail = AddChild(effect, vyr_type_ribbon_emitter, "Tail");
    vyr_effect_descriptor_s* wisp = AddChild(effect, vyr_type_ribbon_emitter, "Wisp");

    // Embers look different from the other two emitters, which share a ramp.
    vyr_graph_list_s* embers_list = vyr__get_library_graph_list(library, embers->common.graph_list);
    // The old nodes are dropped before the new points go in, so that Embers gets a colour ramp
    // unlike the one Flames and Sparks share.
    embers_list->graphs.data[31].nodes.size = 0;
    test_kit::AddStraightPoints(&embers_list->graphs.data[31], {{0.0f, 0.25f}, {1.0f, 0.5f}});

    vyr_image_data_s library_shape = {};
    library_shape.image_hash = 0x1234;
    library_shape.frame_count = 4.0f;
    library_shape.image_index = 17;
    vyr_image_data_s still_shape = library_shape;
    still_shape.image_hash = 0x5678;
    still_shape.frame_count = 1.0f;
    still_shape.image_index = 3;
    flames->common.image = &library_shape;
    sparks->common.image = &still_shape;
    sparks->common.state_flags |= VYR_STATE_IMAGE_ANIMATE; // one frame: not animated
    trail->common.image = &library_shape;
    // The manager already holds a copy of the animated shape, with its own first row.
    vyr_image_data_s copy = library_shape;
    // Differs from the library's 17, so the rows checked below show which of the two copies the
    // start frame was read from.
    copy.image_index = 40;
    manager->shapes.SetIndex(copy.image_hash, copy);

    vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(flames);
    gpu->image_handle_x = 0.25f;
    // The row's flags combine this value with the cached state flags set next: 0x2 and 0x40 give
    // the 0x42 expected below.
    gpu->flags = 0x2;
    flames->cached_state_flags = 0x40;
    flames->common.state_flags |= VYR_STATE_IMAGE_ANIMATE;
    vyr_ribbon_emitter_properties_s* trail_ribbon = vyr__get_ribbon_emitter_properties(trail);
    trail_ribbon->ribbon_segment_count = 16;
    trail_ribbon->ribbon_shader_type = 2;
    trail_ribbon->ribbon_noise_frequency = 1.5f;
    trail_ribbon->ribbon_noise_octaves = 3;
    trail_ribbon->ribbon_noise_algorithm = 2;
    // The octaves and the algorithm reach the row only when this flag is set. Tail has octaves but
    // no flag, and its noise word stays 0.
    trail->ribbon_flags |= VYR_RIBBON_NOISE;
    trail->cached_state_flags = 0x9;
    trail->compute_node_start = 76;
    vyr__get_ribbon_emitter_properties(tail)->ribbon_segment_count = 8;
    vyr__get_ribbon_emitter_properties(tail)->ribbon_noise_octaves = 3; // noise off: no noise word
    // The same count as Trail, so Wisp must join group 0 although Tail's group was created in
    // between.
    vyr__get_ribbon_emitter_properties(wisp)->ribbon_segment_count = 16;

    vyr_vector_t<uint32_t> emitter_rows = {}, ribbon_rows = {};
    // The maps translate a library property slot into a manager row, so each is as long as the
    // library array it is indexed by. Particle and ribbon emitters need separate maps because
    // their slots come from different arrays.
    emitter_rows.resize(library->particle_emitter_properties.size);
    ribbon_rows.resize(library->ribbon_properties.size);
    // Every slot starts as VYR_NONE, which tells a slot that was not copied from one that went to
    // row 0.
    for (uint32_t& r : emitter_rows) r = VYR_NONE;
    for (uint32_t& r : ribbon_rows) r = VYR_NONE;
    bool animated = false;
    vyr__add_effect_emitter_properties(manager, effect, &emitter_rows, &ribbon_rows, &animated);

    EXPECT_TRUE(animated);
    ASSERT_EQ(vyr_GetAnimationEmitterPropertyCount(manager), 3u);
    EXPECT_EQ(vyr_GetAnimationEmitterPropertySizeInBytes(manager), 96u);
    EXPECT_EQ(emitter_rows.data[flames->common.emitter_properties], 0u);
    EXPECT_EQ(emitter_rows.data[sparks->common.emitter_properties], 1u);
    EXPECT_EQ(emitter_rows.data[embers->common.emitter_properties], 2u);
    // Only emitters get rows, so the effect's own slot keeps its initial value.
    EXPECT_EQ(emitter_rows.data[effect->common.emitter_properties], VYR_NONE);
    const vyr_animation_emitter_properties_s* rows = (const vyr_animation_emitter_properties_s*)vyr_GetAnimationEmitterPropertiesBufferPointer(manager);
    EXPECT_FLOAT_EQ(rows[0].handle[0], 0.25f);
    EXPECT_EQ(rows[0].flags, 0x42u);
    EXPECT_EQ(rows[0].start_frame_index, 40u); // the manager's copy
    EXPECT_FLOAT_EQ(rows[0].animation_frames, 4.0f);
    EXPECT_EQ(rows[1].start_frame_index, 3u);  // the library's shape
    // Flames and Sparks look alike and so point at the same ramp row; rows are shared by content,
    // not handed out per emitter.
    EXPECT_EQ(rows[0].color_ramp_index, rows[1].color_ramp_index);
    EXPECT_NE(rows[2].color_ramp_index, rows[0].color_ramp_index);

    ASSERT_EQ(manager->ribbon_properties.size, 3u);
    EXPECT_EQ(vyr_GetAnimationRibbonPropertySizeInBytes(manager), 3u * 68u);
    EXPECT_EQ(ribbon_rows.data[trail->common.emitter_properties], 0u);
    EXPECT_EQ(ribbon_rows.data[tail->common.emitter_properties], 1u);
    EXPECT_EQ(ribbon_rows.data[wisp->common.emitter_properties], 2u);
    ASSERT_EQ(manager->ribbon_groups.size, 2u);
    EXPECT_EQ(manager->ribbon_groups.data[0].segment_count, 16u);
    EXPECT_EQ(manager->ribbon_groups.data[0].segments, 16u);
    EXPECT_EQ(manager->ribbon_groups.data[0].subdivisions, 1u);
    EXPECT_EQ(manager->ribbon_groups.data[1].segment_count, 8u);
    const vyr_animation_ribbon_properties_s* ribbon = &manager->ribbon_properties.data[0];
    EXPECT_EQ(ribbon->segment_count, 16u);
    // Only the rule is checked, a multiple of 16 that is at least 16, and not an exact value.
    EXPECT_EQ(ribbon->path_segment_count % 16u, 0u);
    EXPECT_GE(ribbon->path_segment_count, 16u);
    EXPECT_EQ(ribbon->one, 1u);
    EXPECT_EQ(ribbon->shader_type, 2u);
    EXPECT_EQ(ribbon->image_index, 40u);
    EXPECT_FLOAT_EQ(ribbon->shape_frame_count, 4.0f);
    EXPECT_EQ(ribbon->state_flags, 0x9u);
    EXPECT_EQ(ribbon->compute_node_start, 76u);
    EXPECT_EQ(ribbon->group_index, 0u);
    EXPECT_EQ(ribbon->segment_start, VYR_NONE);
    EXPECT_FLOAT_EQ(ribbon->noise_frequency, 1.5f);
    // The octaves sit above the lowest four bits and the algorithm in them: 3 and 2 give 48 + 2 =
    // 50.
    EXPECT_EQ(ribbon->noise, (3u << 4) | 2u);
    EXPECT_EQ(manager->ribbon_properties.data[1].group_index, 1u);
    EXPECT_EQ(manager->ribbon_properties.data[1].noise, 0u);
    EXPECT_EQ(manager->ribbon_properties.data[2].group_index, 0u);
    EXPECT_EQ(manager->ribbon_property_max_counts.size, 3u);

    // Ramps were plotted into the manager's own bitmaps, one row per distinct look.
    EXPECT_EQ(vyr_GetAnimationColorRampBitmapCount(manager), 1u);
    ASSERT_NE(vyr_GetAnimationColorRampBitmap(manager, 0), nullptr);
    // One past the last bitmap gives null, so a host can also walk the bitmaps until it gets none.
    EXPECT_EQ(vyr_GetAnimationColorRampBitmap(manager, 1), nullptr);
    EXPECT_EQ(manager->color_ramps.color_ramp_ids.size(), manager->color_ramps.row_count);

    // Adding the same effect again reuses every ramp row.
    const uint32_t ramp_rows = manager->color_ramps.row_count;
    // The two maps and the animated flag are optional and may be null when the caller does not
    // need them.
    vyr__add_effect_emitter_properties(manager, effect, nullptr, nullptr, nullptr);
    EXPECT_EQ(manager->color_ramps.row_count, ramp_rows);
    // Unlike ramps and groups, property rows are appended again on every call, so three become
    // six.
    EXPECT_EQ(vyr_GetAnimationEmitterPropertyCount(manager), 6u);
    EXPECT_EQ(manager->ribbon_groups.size, 2u);
    emitter_rows.free();
    ribbon_rows.free();
}

TEST_F(AnimationManagerTest, EffectShapesAreCopiedOnceAndTheGPUListRepointsTheRows) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* flames = AddChild(effect, vyr_type_emitter, "Flames");
    vyr_effect_descriptor_s* smoke = AddChild(effect, vyr_type_emitter, "Smoke");
    vyr_effect_descriptor_s* trail = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr_effect_descriptor_s* sub = AddChild(flames, vyr_type_effect, "Burst");
    vyr_effect_descriptor_s* embers = AddChild(sub, vyr_type_emitter, "Embers");
    // An emitter without an image: it adds no shape but still gets a property row.
    AddChild(effect, vyr_type_emitter, "Bare");

    vyr_image_data_s a = {}, b = {}, c = {};
    a.image_hash = 1;
    a.frame_count = 2.0f;
    a.image_index = 50;
    b.image_hash = 2;
    b.frame_count = 3.0f;
    b.image_index = 60;
    c.image_hash = 3;
    c.frame_count = 1.0f;
    c.image_index = 70;
    flames->common.image = &b;
    smoke->common.image = &b;
    trail->common.image = &a;
    embers->common.image = &c;

    vyr_AddEffectShapes(manager, effect);
    // The second call finds each shape's hash already present and must add nothing; the third,
    // with no manager, must simply return.
    vyr_AddEffectShapes(manager, effect);
    vyr_AddEffectShapes(nullptr, effect);
    uint32_t count = 0;
    vyr_image_data_s* shapes = vyr_GetParticleShapesAnimationManager(manager, &count);
    ASSERT_EQ(count, 3u);
    // The order follows the walk through the effect: Flames brings shape 2, Embers beneath it
    // brings 3, Smoke's is already there, and Trail brings 1.
    EXPECT_EQ(shapes[0].image_hash, 2u);
    EXPECT_EQ(shapes[1].image_hash, 3u);
    EXPECT_EQ(shapes[2].image_hash, 1u);

    vyr__add_effect_emitter_properties(manager, effect, nullptr, nullptr, nullptr);
    ASSERT_EQ(manager->emitter_properties.size, 4u);
    EXPECT_EQ(manager->emitter_properties.data[0].start_frame_index, 60u);

    // The manager's list orders the rows by its own shapes: b (3 rows), c (1), a (2).
    vyr_gpu_shapes_s list = {};
    // The list is built by hand on the stack, so the tag and the row alignment are set here before
    // the build call uses it.
    list.tag = VYR_GPU_SHAPES_TAG;
    list.rows.alignment = 16;
    vyr_BuildAnimationManagerGPUShapeData(manager, &list, nullptr);
    // One row per animation frame, so 3 + 1 + 2 rows for b, c and a. A shape's first row is the
    // sum of the frames before it, which puts a at row 4.
    EXPECT_EQ(list.rows.size, 6u);
    EXPECT_EQ(manager->emitter_properties.data[0].start_frame_index, 0u); // Flames: b
    EXPECT_EQ(manager->emitter_properties.data[1].start_frame_index, 3u); // Embers: c
    EXPECT_EQ(manager->emitter_properties.data[2].start_frame_index, 0u); // Smoke: b
    EXPECT_EQ(manager->emitter_properties.data[3].start_frame_index, 0u); // Bare: no shape
    EXPECT_EQ(manager->ribbon_properties.data[0].image_index, 4u);        // Trail: a
    // The rows were allocated by the build call into a list that only this test owns, so they are
    // released here.
    list.rows.free();
}

// ------------------------------------------------------------------------------------------------
// Library-level queries
// ------------------------------------------------------------------------------------------------

TEST_F(AnimationManagerTest, SpriteScaleInvertsThePackedSizes) {
    struct Case {
        float width, height;
    } cases[] = {{1.0f, 2.0f}, {0.5f, 100.0f}, {127.0f, 0.0f}, {64.0f, 65.0f}};
    for (const Case& c : cases) {
        vyr_instance_s sprite = {};
        // Height goes into the upper 16 bits and width into the lower, in steps of 1 / 511.984375.
        // The largest size used, 127, gives 65022 and still fits. The fraction is cut off, so 1.0
        // is stored as 511 and comes back as about 0.998, within the tolerance below.
        sprite.size = ((uint32_t)(c.height * 511.984375f) & 0xFFFFu) << 16 | ((uint32_t)(c.width * 511.984375f) & 0xFFFFu);
        // Starts at values no size can give, so a call that does not write the output is noticed.
        vyr_vec2_t out = {-1.0f, -1.0f};
        const vyr_vec2_t scale = vyr_GetSpriteScale(&sprite, &out);
        EXPECT_NEAR(scale.x, c.width, 1.0f / 511.0f);
        EXPECT_NEAR(scale.y, c.height, 1.0f / 511.0f);
        EXPECT_FLOAT_EQ(out.x, scale.x);
        EXPECT_FLOAT_EQ(out.y, scale.y);
    }
    EXPECT_EQ(vyr_GetSpriteImagePointer(), nullptr);
}

TEST_F(AnimationManagerTest, SpriteDataSettingsAreFoundByDescriptorAndByPath) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_sprite_data_settings_s* settings = vyr_GetEffectSpriteDataSettings(library, effect);
    ASSERT_NE(settings, nullptr);
    // The settings are found through the index stored in the descriptor and returned as a pointer
    // into the library's array, not as a copy.
    EXPECT_EQ(settings, &library->sprite_data_settings.data[effect->sprite_data_settings]);
    EXPECT_EQ(settings->frames, 32u);
    EXPECT_EQ(vyr_GetEffectSpriteDataSettingsByPath(library, "Fire"), settings);
    EXPECT_EQ(vyr_GetEffectSpriteDataSettingsByPath(library, "Smoke"), nullptr);
    EXPECT_EQ(vyr_GetEffectSpriteDataSettingsByPath(library, nullptr), nullptr);
    EXPECT_EQ(vyr_GetEffectSpriteDataSettings(nullptr, effect), nullptr);
    // An index far beyond the array, which must give null instead of an address past its end.
    folder->sprite_data_settings = 1000;
    EXPECT_EQ(vyr_GetEffectSpriteDataSettings(library, folder), nullptr);
}

// ------------------------------------------------------------------------------------------------
// The library's end
// ------------------------------------------------------------------------------------------------

TEST(AnimationManagerEndTest, ManagersStillRegisteredAreFreedAtTheEndWithoutALeak) {
    // The test begins and ends the library itself, which is why it does not use the fixture; a
    // context left over from an earlier test would spoil both steps.
    ASSERT_EQ(vyr_GetContext(), nullptr);
    ASSERT_NE(vyr_BeginVyrelight(1, 16u << 20, nullptr), nullptr);
    vyr_animation_manager_s* first = vyr_CreateAnimationManager(4, 16);
    vyr_animation_manager_s* second = vyr_CreateAnimationManager(4, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    RecordSpec spec;
    spec.sprites = {2, 2};
    spec.ribbons = {{1}, {1}};
    AddRibbonProperty(first, 4);
    AddRecord(first, spec);
    AddRecord(second, spec);
    vyr_AddAnimationInstance(first, "Fire", 0);
    // An update makes the first manager fill its lists and visible rows too, so that the shutdown
    // has more to release than the records.
    vyr_UpdateAnimationManager(first, 1.0f);
    vyr_image_data_s shape = {};
    // Gives the second manager a shape map, so that the two managers between them hold different
    // kinds of storage.
    second->shapes.SetIndex(9, shape);

    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // Text may still sit in the C library's output buffer, so it is flushed before the capture is
    // read.
    fflush(stdout);
    // The match is exact, so a single extra line printed during the shutdown fails the test.
    // Neither manager was freed by hand, which leaves that to the shutdown.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Successful shutdown of Vyrelight.\n");
    EXPECT_EQ(vyr_GetContext(), nullptr);
}

} // namespace

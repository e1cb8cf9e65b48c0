// A host's per-effect settings and reads of a stage: sort keys (the flag that stays, ribbon emitters
// moving buckets, the refusals), GPU keys, user data, soft expiry of every effect, one effect's
// instances of a layer, and the two walks over the current list (effect by effect, and runs of one
// sort key) with their ends, resets and layers out of range.

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"

#include "stage/stage_effects.h"
#include "vyrelight.h"

namespace {

// Every test gets one stage of its own, made from the default info with room for 100 particles.
// Most tests don't run an update: the helpers write handles' slots, instance ranges and the busy
// flag straight into the stage, and the query functions are then called on that state.
class StageEffectQueries : public test_kit::LibraryTest {
protected:
    // The info is filled by vyr_CreateStageInfo before max_particles is set, because the struct
    // starts uninitialised and the defaults would overwrite an earlier value.
    void SetUp() override {
        LibraryTest::SetUp();
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 100;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
    }
    // The base teardown comes last, since the two lines before it still use the stage and the
    // current context.
    void TearDown() override {
        vyr_FreeStage(stage);
        vyrCurrentContext->stages.free();
        LibraryTest::TearDown();
    }

    // Particle emitters come first among the children and ribbon emitters after them, named C0, C1
    // and so on. Effect("Fire", 1, 2) therefore has its particle emitter at child 0 and its
    // ribbons at children 1 and 2. The segment count of 6 is the low half of the bucket keys that
    // the ribbon test looks up.
    vyr_effect_descriptor_s* Effect(const char* name, uint32_t particles, uint32_t ribbons = 0) {
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, name);
        for (uint32_t i = 0; i < particles + ribbons; i++) {
            vyr_effect_descriptor_s* child = AddChild(effect, i < particles ? vyr_type_emitter : vyr_type_ribbon_emitter, ("C" + std::to_string(i)).c_str());
            child->common.state_flags |= VYR_STATE_ENABLED;
            if (i >= particles) vyr__get_ribbon_emitter_properties(child)->ribbon_segment_count = 6;
        }
        return effect;
    }
    // Only the low 16 bits, the slot, are used and the generation is not checked, so this also
    // reaches the slot of an effect that was already removed.
    vyr_effect_state_s* State(uint32_t handle) { return &stage->effect_states.data[handle & 0xFFFF]; }

    // Marks the stage busy as a running update would, and returns a thread that 20 ms later does
    // `tick` under the state mutex and ends the update.
    template <typename Tick>
    std::thread FinishUpdateLater(Tick tick) {
        // The flag is raised on the calling thread before the helper thread exists, so the next
        // stage call of the test already finds the stage busy.
        pthread_mutex_lock(&stage->state_mutex);
        stage->busy = 1;
        pthread_mutex_unlock(&stage->state_mutex);
        return std::thread([this, tick] {
            // The pause gives the test's thread time to enter the call under test while the stage
            // is still busy.
            usleep(20000);
            pthread_mutex_lock(&stage->state_mutex);
            // The tick's writes and the end of busy share one locked section, so a waiter that
            // sees busy at 0 also sees everything the tick wrote. The caller must join the
            // returned thread before the stage goes away.
            tick();
            stage->busy = 0;
            pthread_cond_broadcast(&stage->work_done);
            pthread_mutex_unlock(&stage->state_mutex);
        });
    }

    // Gives an effect `count` instances of `layer` starting at `first` within the layer.
    void Instances(uint32_t handle, uint32_t layer, uint32_t first, uint32_t count) {
        // One array holds both values, first rows and counts, each at its own offset plus the
        // layer. The first row is relative to the layer's start: with layer_starts[2] at 30, a
        // first of 5 means buffer row 35.
        State(handle)->layer_ranges[VYR_LAYER_RANGE_FIRST + layer] = first;
        State(handle)->layer_ranges[VYR_LAYER_RANGE_COUNT + layer] = count;
    }
    // The cast to char* makes the offset count in bytes, so row 35 lies 35 * VYR_INSTANCE_SIZE
    // bytes into the buffer.
    void* Row(uint32_t row) { return (char*)stage->instances[0].data + row * VYR_INSTANCE_SIZE; }

    vyr_stage_s* stage = nullptr;
};

// Slot 0 with generation 7. The slot is in use in the tests that pass this handle, but by an
// effect added once, so only a check of the generation can turn it away.
const uint32_t kStale = (7u << 16) | 0u;

TEST_F(StageEffectQueries, KeysAndUserDataAreKeptPerEffect) {
    const uint32_t handle = vyr__add_effect_to_stage(stage, Effect("Fire", 1));
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 0u);
    EXPECT_EQ(vyr_GetEffectGPUKey(stage, handle), 0xFFFFFFFFu);

    vyr_SetEffectSortKey(stage, handle, 5);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 5u);
    EXPECT_TRUE(stage->flags & VYR_STAGE_SORT_KEYS_IN_USE);
    vyr_SetEffectSortKey(stage, handle, 0);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 0u);
    EXPECT_TRUE(stage->flags & VYR_STAGE_SORT_KEYS_IN_USE) << "the flag stays once set";

    vyr_SetEffectGPUKey(stage, handle, 42);
    EXPECT_EQ(vyr_GetEffectGPUKey(stage, handle), 42u);
    // The value needs 33 bits, so user data cut to 32 bits would come back as 0x23456789 and fail.
    vyr_SetEffectUserData(stage, handle, 0x123456789ull);
    EXPECT_EQ(State(handle)->user_data, 0x123456789ull);

    // Invalid handles: nothing changes, neutral results.
    for (uint32_t bad : {VYR_INVALID_EFFECT_HANDLE, kStale, (1u << 16) | 9u}) {
        // kStale points at the live slot 0 and slot 9 was never filled, so the refusals cover a
        // wrong generation as well as a slot without an effect.
        vyr_SetEffectSortKey(stage, bad, 3);
        vyr_SetEffectGPUKey(stage, bad, 3);
        vyr_SetEffectUserData(stage, bad, 3);
        EXPECT_EQ(vyr_GetEffectSortKey(stage, bad), 0u) << bad;
        EXPECT_EQ(vyr_GetEffectGPUKey(stage, bad), 0xFFFFFFFFu) << bad;
    }
    // The live effect is read again because kStale shares its slot: a setter that ignored the
    // generation would have left a 3 here.
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 0u);
    EXPECT_EQ(vyr_GetEffectGPUKey(stage, handle), 42u);
    EXPECT_EQ(State(handle)->user_data, 0x123456789ull);

    // A key change waits while another thread holds the stage: it is refused.
    stage->flags |= VYR_STAGE_HELD_FOR_RECORDING;
    // Any id other than the caller's makes the holder look like another thread, so no second
    // thread is needed.
    stage->holder_thread = vyr__current_thread_id() + 1;
    vyr_SetEffectSortKey(stage, handle, 8);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 0u);
    stage->flags &= ~VYR_STAGE_HELD_FOR_RECORDING;
}

TEST_F(StageEffectQueries, ASortKeyMovesTheEffectsRibbonEmittersToItsBuckets) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1, 2);
    // The particle emitter spawns on the first ribbon emitter.
    vyr_effect_descriptor_s* trail = fire->children.data[1];
    trail->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    vyr__get_shared_emitter_properties(fire->children.data[0])->emission_type = vyr_emission_spawn_on_ribbon;
    // The pairing has to be on the descriptor before the add, because ribbon_source is already
    // expected to be resolved when the add returns.
    vyr__get_shared_emitter_properties(fire->children.data[0])->paired_emitter_hash = trail->path_hash;
    // Smoke's ribbon also has 6 segments and shares the bucket, which shows whether a key change
    // moves one effect's emitters or the whole bucket.
    const uint32_t keep = vyr__add_effect_to_stage(stage, Effect("Smoke", 0, 1));
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    const uint32_t current = stage->active_list;
    vyr_particle_emitter_state_s* rider = &stage->particle_emitter_states.data[State(handle)->emitters[current].data[0]];
    ASSERT_NE(rider->ribbon_source, VYR_NONE);
    EXPECT_EQ(vyr__state_ribbon_source_key(&rider->common), 6u);
    // The old bucket is remembered by index, as the key change adds a bucket to the same array. It
    // holds three emitters now: one of Smoke and two of Fire.
    const uint32_t old_bucket = stage->ribbon_buckets.GetIndex(6);
    ASSERT_EQ(stage->ribbon_buckets.data.data[old_bucket].emitter_lists[current].size, 3u);

    vyr_SetEffectSortKey(stage, handle, 5);
    // A bucket key carries the effect's sort key in the high 32 bits and the segment count in the
    // low 32. Sort key 5 with 6 segments gives 21474836486, and sort key 0 leaves plain 6.
    const uint64_t key = (5ull << 32) | 6u;
    const uint32_t new_bucket = stage->ribbon_buckets.GetIndex(key);
    ASSERT_NE(new_bucket, VYR_NONE);
    const vyr_ribbon_bucket_s* moved = &stage->ribbon_buckets.data.data[new_bucket];
    ASSERT_EQ(moved->emitter_lists[current].size, 2u);
    EXPECT_EQ(moved->caller_key, 5u);
    for (uint32_t row : moved->emitter_lists[current]) EXPECT_EQ(stage->ribbon_emitter_states.data[row].bucket_key, key);
    const vyr_ribbon_bucket_s* old = &stage->ribbon_buckets.data.data[old_bucket];
    ASSERT_EQ(old->emitter_lists[current].size, 1u) << "the other effect's emitter stays";
    EXPECT_EQ(stage->ribbon_emitter_states.data[old->emitter_lists[current].data[0]].effect_slot, keep & 0xFFFF);
    EXPECT_EQ(vyr__state_ribbon_source_key(&rider->common), key) << "the rider follows its ribbon";

    // With live ribbons the key stays as it is.
    stage->ribbon_emitter_states.data[moved->emitter_lists[current].data[0]].ribbon_lists[current].push_back(0);
    vyr_SetEffectSortKey(stage, handle, 9);
    EXPECT_EQ(vyr_GetEffectSortKey(stage, handle), 5u);
    EXPECT_EQ(stage->ribbon_buckets.GetIndex((9ull << 32) | 6u), VYR_NONE);
}

TEST_F(StageEffectQueries, SoftExpireAllMarksEveryEffectOfTheCurrentList) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    const uint32_t a = vyr__add_effect_to_stage(stage, fire);
    const uint32_t b = vyr__add_effect_to_stage(stage, fire);
    const uint32_t gone = vyr__add_effect_to_stage(stage, fire);
    vyr__remove_effect_from_stage(stage, gone);
    // Zeroed after the removal so that any flag written to the freed slot would show.
    State(gone)->state_flags = 0;
    vyr_SoftExpireAll(stage);
    EXPECT_TRUE(State(a)->state_flags & VYR_EFFECT_SOFT_EXPIRED);
    EXPECT_TRUE(State(b)->state_flags & VYR_EFFECT_SOFT_EXPIRED);
    EXPECT_FALSE(State(a)->state_flags & VYR_EFFECT_HARD_EXPIRED);
    EXPECT_EQ(State(gone)->state_flags, 0u) << "a free slot is not in the list";
}

TEST_F(StageEffectQueries, AnEffectsInstancesOfALayer) {
    const uint32_t handle = vyr__add_effect_to_stage(stage, Effect("Fire", 1));
    stage->layer_starts[2] = 30;
    // Layer 2 starts at row 30 and the effect's range at 5 within it, which gives row 35. The
    // count pointer is optional, as the call with nullptr shows.
    Instances(handle, 2, 5, 7);
    uint32_t count = 99;
    EXPECT_EQ(vyr_GetEffectInstanceBuffer(stage, handle, 2, &count), Row(35));
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(vyr_GetEffectInstanceBuffer(stage, handle, 2, nullptr), Row(35));

    struct Case {
        uint32_t handle, layer;
    };
    for (Case c : {Case{VYR_INVALID_EFFECT_HANDLE, 2}, Case{kStale, 2}, Case{handle, 4}, Case{handle, 0xFFFFFFFFu}}) {
        // Set again in each round, so a write by any single refused call is noticed. Layer
        // 0xFFFFFFFF is among the cases because a bounds check that adds to it would wrap round.
        count = 99;
        EXPECT_EQ(vyr_GetEffectInstanceBuffer(stage, c.handle, c.layer, &count), nullptr) << c.handle << " " << c.layer;
        EXPECT_EQ(count, 99u) << "count untouched";
    }
    Instances(handle, 2, 100, 7); // a range past the buffer's rows is not handed out
    EXPECT_EQ(vyr_GetEffectInstanceBuffer(stage, handle, 2, &count), nullptr);
}

TEST_F(StageEffectQueries, TheEffectWalkEndsUntilItIsReset) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    uint32_t handles[3];
    for (uint32_t& h : handles) h = vyr__add_effect_to_stage(stage, fire);
    stage->layer_starts[1] = 10;
    // The middle effect gets no range. This walk still returns it, with count 0 and the layer's
    // first row 10; the third effect starts at 10 + 4 = 14.
    Instances(handles[0], 1, 0, 4);
    Instances(handles[2], 1, 4, 2);

    // The second pass must give the same three results, which proves that the reset returns the
    // walk to the first effect.
    for (int pass = 0; pass < 2; pass++) {
        const uint32_t expected_count[3] = {4, 0, 2};
        void* const expected_rows[3] = {Row(10), Row(10), Row(14)};
        for (uint32_t i = 0; i < 3; i++) {
            void* instances = nullptr;
            void* depth_lists = nullptr;
            uint32_t count = 99;
            ASSERT_TRUE(vyr_GetNextInstanceBuffer(stage, 1, &instances, &depth_lists, &count)) << pass << i;
            EXPECT_EQ(count, expected_count[i]);
            EXPECT_EQ(instances, expected_rows[i]);
            EXPECT_EQ(depth_lists, (void*)&State(handles[i])->layer_instances[2]);
        }
        // An ended walk stays ended instead of starting over, and each further call clears the
        // outputs, which are seeded with other values here.
        for (int again = 0; again < 3; again++) {
            void* instances = Row(0);
            void* depth_lists = Row(0);
            uint32_t count = 99;
            EXPECT_FALSE(vyr_GetNextInstanceBuffer(stage, 1, &instances, &depth_lists, &count));
            EXPECT_EQ(instances, nullptr);
            EXPECT_EQ(depth_lists, nullptr);
            EXPECT_EQ(count, 0u);
        }
        vyr_ResetInstanceBufferLoopIndex(stage);
    }
    void* instances = Row(0);
    void* depth_lists = Row(0);
    uint32_t count = 99;
    EXPECT_FALSE(vyr_GetNextInstanceBuffer(stage, 4, &instances, &depth_lists, &count)) << "no layer 4";
    EXPECT_EQ(instances, nullptr);
    EXPECT_EQ(count, 0u);
    // The last pass ended with a reset, so 0 means that the call with a bad layer did not advance
    // the walk.
    EXPECT_EQ(stage->instance_iterator, 0u);
}

TEST_F(StageEffectQueries, TheKeyWalkJoinsRunsOfOneKeyAndSkipsEffectsWithoutInstances) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 0);
    struct Case {
        const char* name;
        uint32_t keys[4];
        uint32_t counts[4];
        uint32_t runs;
        uint32_t run_keys[3], run_counts[3], run_first[3];
    };
    // Neighbouring effects with instances and the same key form one run, and an empty effect
    // neither starts nor splits one. Keys 1 2 1 with counts 3 0 4 give a single run of 7 from row
    // 0. In "three runs" the key 2 effects do have instances, so key 1 comes back as a run of its
    // own at row 3.
    const Case cases[] = {
        {"1 1 2, the middle empty", {1, 1, 2, 0}, {3, 0, 5, 0}, 2, {1, 2}, {3, 5}, {0, 3}},
        {"an empty effect of another key inside a run", {1, 2, 1, 0}, {3, 0, 4, 0}, 1, {1}, {7}, {0}},
        {"empty at both ends", {4, 1, 1, 3}, {0, 2, 2, 0}, 1, {1}, {4}, {0}},
        {"three runs", {1, 2, 2, 1}, {1, 1, 1, 1}, 3, {1, 2, 1}, {1, 2, 1}, {0, 1, 3}},
        {"nothing", {1, 2, 3, 4}, {0, 0, 0, 0}, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        vyr_ClearStage(stage, false);
        uint32_t first = 0;
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
            // The key is written to the effect's row in the current list, which is where the walk
            // takes it from. Row i belongs to the i-th add because the stage was just cleared.
            stage->active_effects[stage->active_list].data[i].sort_key = c.keys[i];
            // The ranges are packed without gaps, so a joined run is one stretch of rows that a
            // first row and a count can describe.
            Instances(handle, 0, first, c.counts[i]);
            first += c.counts[i];
        }
        vyr_ResetInstanceBufferLoopIndex(stage);
        for (uint32_t r = 0; r < c.runs; r++) {
            uint32_t key = 99, count = 99;
            void* instances = nullptr;
            ASSERT_TRUE(vyr_GetNextInstanceKeyRange(stage, 0, &key, &instances, &count)) << c.name << r;
            EXPECT_EQ(key, c.run_keys[r]) << c.name << r;
            EXPECT_EQ(count, c.run_counts[r]) << c.name << r;
            EXPECT_EQ(instances, Row(c.run_first[r])) << c.name << r;
        }
        for (int again = 0; again < 2; again++) {
            uint32_t key = 99, count = 99;
            void* instances = Row(0);
            EXPECT_FALSE(vyr_GetNextInstanceKeyRange(stage, 0, &key, &instances, &count)) << c.name;
            EXPECT_EQ(key, 0u);
            EXPECT_EQ(instances, nullptr);
            EXPECT_EQ(count, 0u);
        }
    }
    uint32_t key = 99, count = 99;
    void* instances = Row(0);
    vyr_ResetInstanceBufferLoopIndex(stage);
    EXPECT_FALSE(vyr_GetNextInstanceKeyRange(stage, 7, &key, &instances, &count)) << "no layer 7";
    EXPECT_EQ(instances, nullptr);
}

// The waiting reads wait for the update thread, and from the stage's own tick they give nothing.
// A sort key is set once the update thread is idle: an effect that the running ticks ended meanwhile
// is no longer the handle's, and its freed slot keeps its key.
TEST_F(StageEffectQueries, ASortKeyIsNotSetOnAnEffectThatEndedWhileItWaited) {
    const uint32_t handle = vyr__add_effect_to_stage(stage, Effect("Fire", 1));
    const uint32_t slot = handle & 0xFFFF;
    std::thread finisher = FinishUpdateLater([this, slot] {
        // What the tick does when the effect ends: the slot's generation moves on and it is freed.
        __atomic_fetch_add(&stage->effect_generations.data[slot], 1u, __ATOMIC_RELAXED);
        // The effect is the only one in the stage, so its row is row 0 of the current list. It
        // moves to the free list and the active list becomes empty.
        stage->free_effects.push_back(stage->active_effects[stage->active_list].data[0]);
        stage->active_effects[stage->active_list].size = 0;
    });
    // The handle is still valid when this call starts and stale once the wait ends, so its
    // validity has to be judged after the wait.
    vyr_SetEffectSortKey(stage, handle, 9);
    finisher.join();
    // The slot is read directly because the getter answers 0 for a stale handle whatever the slot
    // holds.
    EXPECT_EQ(stage->effect_states.data[slot].sort_key, 0u);
    EXPECT_FALSE(vyr__stage_flags(stage) & VYR_STAGE_SORT_KEYS_IN_USE);
}

TEST_F(StageEffectQueries, TheWalksWaitForTheUpdateThread) {
    const uint32_t handle = vyr__add_effect_to_stage(stage, Effect("Fire", 0));
    Instances(handle, 0, 0, 3);
    std::thread finisher = FinishUpdateLater([this, handle] {
        Instances(handle, 0, 0, 5); // the tick's output, written before it is done
    });
    uint32_t key = 0, count = 0;
    void* instances = nullptr;
    // Reading without waiting would return the 3 instances set before the tick; 5 proves that the
    // call waited for the tick's output.
    EXPECT_TRUE(vyr_GetNextInstanceKeyRange(stage, 0, &key, &instances, &count));
    EXPECT_EQ(count, 5u);
    // Joined only after the read, since joining earlier would make the 5 visible without any wait
    // in the walk itself.
    finisher.join();

    vyr_ResetInstanceBufferLoopIndex(stage);
    // Makes this thread look like the one running the stage's update. The walk was just reset and
    // the effect has instances, so the refusal comes from this marker alone; waiting here would
    // mean waiting for itself.
    vyr__stage_updating_on_this_thread = stage;
    void* depth_lists = nullptr;
    EXPECT_FALSE(vyr_GetNextInstanceBuffer(stage, 0, &instances, &depth_lists, &count));
    vyr__stage_updating_on_this_thread = nullptr;
}

} // namespace

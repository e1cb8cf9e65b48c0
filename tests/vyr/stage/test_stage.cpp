// Stages: creation defaults and sizes, seeding, handles, clearing with and without giving memory
// back, the registry, waiting for a recording hold, and the library's end freeing live stages.

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace {

// Stages register in the context; the registry's arrays go back before the leak check.
class StageTest : public test_kit::ContextTest {
protected:
    // The size check does not stop the teardown, so the registry's memory is still released after
    // a failure. The base teardown runs last because the lines before it read the current context.
    void TearDown() override {
        EXPECT_EQ(vyrCurrentContext->stages.size(), 0u) << "a stage was left registered";
        vyrCurrentContext->stages.free();
        test_kit::ContextTest::TearDown();
    }
};

// The default order of 0 leaves effect ordering off; a test that wants ordering passes 1.
vyr_stage_info_s DefaultInfo(uint32_t order = 0) {
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, order);
    return info;
}

uint32_t ClockMs() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

// The registry is keyed by the stage's address and the pointer is never dereferenced here, so this
// may also be asked about a stage already freed; the answer is then VYR_NONE.
uint32_t RegistryIndex(vyr_stage_s* stage) {
    return vyrCurrentContext->stages.GetIndex((uint64_t)(uintptr_t)stage);
}

// An effect slot with no emitters, as the effect code would leave it after adding an effect.
uint32_t AddEffectSlot(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor) {
    vyr_effect_state_s state;
    // Zeroing makes the lists inside the state start empty, which the later push_back calls on its
    // emitters and layers depend on.
    memset((void*)&state, 0, sizeof(state));
    state.descriptor = descriptor;
    // The size is read before the push, so it is the index the new state will get.
    uint32_t slot = stage->effect_states.size;
    stage->effect_states.push_back(state);
    stage->active_effects[stage->active_list].push_back({slot, 0.0f, 0});
    // The handle packs the slot's generation above bit 16 and the slot index below it: slot 1 at
    // generation 1 is 0x10001. Callers get the slot back with `& 0xFFFF`.
    return vyr__effect_handle(stage, slot);
}

// A bank of one float array (enough for the pools) held by a new emitter of the effect in `slot`.
uint32_t AddEmitterWithBank(vyr_stage_s* stage, uint32_t slot, vyr_effect_descriptor_s* descriptor, bool location_source) {
    vyr_soa_buffer_s bank;
    memset((void*)&bank, 0, sizeof(bank));
    vyr__init_soa_buffer(&bank);
    vyr_particle_soa_s arrays = {};
    uint32_t bank_index = stage->particle_banks.size;
    // The layout is completed against the record stored in the stage, not the local `arrays`,
    // which ends with this function. Each call pushes one record and one bank, so both keep the
    // same index.
    vyr_particle_soa_s* record = &stage->particle_arrays.push_back(arrays);
    vyr__add_soa_array(&bank, 0, sizeof(float));
    vyr__complete_soa_layout(&bank, record, 100);
    // A size other than zero lets a test see that clearing really empties the bank.
    bank.size = 10;
    stage->particle_banks.push_back(bank);

    vyr_particle_emitter_state_s emitter;
    memset((void*)&emitter, 0, sizeof(emitter));
    emitter.descriptor = descriptor;
    emitter.particle_bank = bank_index;
    // This has to be set by hand after the memset, because 0 would name the first spawn location
    // list instead of none.
    emitter.spawn_location_list = VYR_NONE;
    if (location_source) {
        // The flag and the list index are set together, so an emitter marked as a source has a
        // list of its own to be pooled or freed.
        emitter.common.state_flags = VYR_STATE_SPAWN_LOCATION_SOURCE;
        vyr_soa_buffer_s list;
        memset((void*)&list, 0, sizeof(list));
        vyr__init_soa_buffer(&list);
        vyr_spawn_location_soa_s location_arrays = {};
        vyr_spawn_location_soa_s* location_record = &stage->spawn_location_arrays.push_back(location_arrays);
        vyr__add_soa_array(&list, 0, sizeof(float));
        vyr__complete_soa_layout(&list, location_record, 100);
        list.size = 5;
        emitter.spawn_location_list = stage->spawn_location_lists.size;
        stage->spawn_location_lists.push_back(list);
    }
    emitter.path_slots.push_back({VYR_PACKED_IDENTITY_ROTATION, 7, 0.0f}); // an owned array the clear must give back
    uint32_t row = stage->particle_emitter_states.size;
    stage->particle_emitter_states.push_back(emitter);
    // The address is taken from the array's storage and used at once; a later push to
    // effect_states could move the array and leave it dangling.
    vyr_effect_state_s* effect = &stage->effect_states.data[slot];
    effect->emitters[stage->active_list].push_back(row);
    // Layer 3 also gets an allocation, so clearing has a per-layer list to release as well as the
    // emitter list.
    effect->layer_instances[3].push_back({row, 1.0f});
    return bank_index;
}

TEST_F(StageTest, CreateStageInfoFillsTheDefaults) {
    vyr_stage_info_s info;
    // Filling the struct with a pattern first means a field that vyr_CreateStageInfo forgets holds
    // 0x5A bytes instead of a zero that might pass by luck.
    memset((void*)&info, 0x5A, sizeof(info));
    EXPECT_EQ(vyr_CreateStageInfo(&info, 0), &info);
    // This is the double nearest to 1000 / 60, so the exact comparison holds, and creation can
    // later be checked against 1000.0 / 60.0.
    EXPECT_EQ(info.frame_length, 16.666666666666668);
    EXPECT_EQ(info.max_particles, 5000u);
    EXPECT_EQ(info.max_effects, 1000u);
    // Zero here asks vyr_CreateStage to pick the number; the next test sees it become 3000
    // emitters and 1000 ribbon emitters.
    EXPECT_EQ(info.max_emitters, 0u);
    EXPECT_EQ(info.max_ribbon_segments, 32678u);
    EXPECT_EQ(info.max_ribbons, 1000u);
    EXPECT_EQ(info.max_ribbon_emitters, 0u);
    EXPECT_EQ(info.ribbon_segment_subdivisions, 1u);
    EXPECT_EQ(info.control_block_size, 4096u);
    EXPECT_EQ(info.gpu_particle_capacity, 0u);
    EXPECT_EQ(info.keep_previous_instances, 1);
    EXPECT_EQ(info.order_effects, 0);
    // Ordering is turned on by the value 1 alone. The values 2 and 0xFFFFFFFF show that the
    // argument is not treated as a plain true or false.
    for (uint32_t order : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(DefaultInfo(order).order_effects, order == 1 ? 1 : 0) << order;
}

TEST_F(StageTest, CreateAppliesTheEmitterDefaultsAndReservesEveryList) {
    // The next id is read before creating, so the test does not depend on how many ids were used
    // earlier in the process.
    const uint32_t first_id = vyrCurrentContext->next_stage_id;
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->tag, 0x171F8u);
    EXPECT_EQ(stage->id, first_id);
    EXPECT_EQ((uintptr_t)stage % 16, 0u);
    EXPECT_EQ(stage->info.max_emitters, 3000u);
    EXPECT_EQ(stage->info.max_ribbon_emitters, 1000u);
    EXPECT_EQ(stage->max_step_ms, 240.0f);
    EXPECT_EQ(stage->warmup_step_ms, 1000.0 / 60.0);
    EXPECT_EQ(stage->control_block_size, 4096u);
    // The whole word is compared, so a stray extra flag on a new stage fails the test too.
    EXPECT_EQ(stage->flags, VYR_STAGE_KEEP_PREVIOUS_INSTANCES);
    EXPECT_EQ(stage->particle_arrays.bucket_size, 32u);
    EXPECT_EQ(stage->spawn_location_arrays.bucket_size, 8u);
    EXPECT_EQ(stage->active_effects[0].capacity, 1000u);
    EXPECT_EQ(stage->active_effects[1].capacity, 1000u);
    EXPECT_EQ(stage->free_effects.capacity, 1000u);
    EXPECT_EQ(stage->effect_states.capacity, 1000u);
    EXPECT_EQ(stage->ribbon_work_entries.capacity, 1000u);
    EXPECT_EQ(stage->ribbon_emitter_states.capacity, 1000u);
    for (auto capacity : {stage->control_emitters.capacity, stage->particle_emitter_states.capacity, stage->spawn_work_entries.capacity,
                          stage->control_work_entries.capacity, stage->age_work_entries.capacity}) {
        EXPECT_EQ(capacity, 3000u);
    }
    EXPECT_EQ((uintptr_t)stage->control_work_entries.data % 16, 0u);
    EXPECT_EQ((uintptr_t)stage->effect_states.data % 16, 0u);
    ASSERT_EQ(stage->effect_generations.size, 1000u);
    // Generations start at 1, so a handle whose upper half is 0 matches no slot of a new stage.
    for (uint32_t g : stage->effect_generations) ASSERT_EQ(g, 1u);
    for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) EXPECT_EQ(stage->layer_max_instances[layer], 5000u);
    EXPECT_EQ(stage->gpu_allocator, nullptr);
    EXPECT_EQ(stage->update_thread, (pthread_t)0);

    // The second stage is made while the first is alive. Its explicit limits must survive
    // unchanged, where the zeros of the first were replaced, and its warm-up step must follow the
    // 10 ms frame length.
    vyr_stage_info_s explicit_info = DefaultInfo(1);
    explicit_info.max_effects = 10;
    explicit_info.max_emitters = 7;
    explicit_info.max_ribbon_emitters = 3;
    explicit_info.keep_previous_instances = 0;
    explicit_info.frame_length = 10.0;
    vyr_stage_s* second = vyr_CreateStage(explicit_info);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, first_id + 1);
    EXPECT_EQ(second->info.max_emitters, 7u);
    EXPECT_EQ(second->info.max_ribbon_emitters, 3u);
    EXPECT_EQ(second->particle_emitter_states.capacity, 7u);
    EXPECT_EQ(second->warmup_step_ms, 10.0);
    EXPECT_EQ(second->flags, VYR_STAGE_ORDER_EFFECTS);

    // The first size goes to the spawn and ribbon queues, the second to the control queue and the
    // third to the age and sort queues. The control queue was reserved for 7 emitters, so asking
    // for 5 leaves it at 7.
    vyr_SetStageWorkQueueSizes(second, 20, 5, 30); // grows, never shrinks
    EXPECT_EQ(second->spawn_work_entries.capacity, 20u);
    EXPECT_EQ(second->ribbon_work_entries.capacity, 20u);
    EXPECT_EQ(second->control_work_entries.capacity, 7u);
    EXPECT_EQ(second->age_work_entries.capacity, 30u);
    EXPECT_EQ(second->sort_work_entries.capacity, 30u);
    vyr_FreeStage(second);
    vyr_FreeStage(stage);
}

TEST_F(StageTest, InstanceBuffersAndGpuCapacityAreSizedAsTheInfoAsks) {
    struct Case {
        uint32_t max_particles;
        uint32_t rows;
    };
    // The cases fit the next multiple of four strictly above the particle count, with a floor of
    // 8: 5000 is already a multiple and still becomes 5004, 10 becomes 12, and 0, 1 and 4 all end
    // at 8.
    for (Case c : {Case{5000, 5004}, Case{1, 8}, Case{4, 8}, Case{10, 12}, Case{0, 8}}) {
        EXPECT_EQ(vyr__stage_instance_capacity(c.max_particles), c.rows) << c.max_particles;
    }
    for (uint8_t keep : {0, 1}) {
        vyr_stage_info_s info = DefaultInfo();
        info.max_particles = 10;
        info.keep_previous_instances = keep;
        vyr_stage_s* stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        for (uint32_t b = 0; b < 2; b++) {
            const vyr_buffer_t& buffer = stage->instances[b];
            EXPECT_EQ(buffer.element_size, 48u);
            EXPECT_EQ(buffer.alignment, 16u);
            EXPECT_EQ(buffer.count, 0u);
            // The first buffer is expected for both settings. The second exists only when previous
            // instances are kept, and otherwise must have no memory and a capacity of 0.
            bool allocated = b == 0 || keep;
            EXPECT_EQ(buffer.capacity, allocated ? 12u : 0u) << (int)keep << b;
            EXPECT_EQ(buffer.data != nullptr, allocated);
            if (buffer.data) {
                EXPECT_EQ((uintptr_t)buffer.data % 16, 0u);
            }
        }
        vyr_FreeStage(stage);
    }

    struct GpuCase {
        uint32_t asked;
        uint32_t kept;
    };
    // A request of 0 stays 0 and creates no allocator. The other requests are rounded up, 1 to 64
    // and 100 to 128, while 64 and 4096 are kept as they are.
    for (GpuCase c : {GpuCase{0, 0}, GpuCase{1, 64}, GpuCase{64, 64}, GpuCase{100, 128}, GpuCase{4096, 4096}}) {
        vyr_stage_info_s info = DefaultInfo();
        info.gpu_particle_capacity = c.asked;
        vyr_stage_s* stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->info.gpu_particle_capacity, c.kept) << c.asked;
        EXPECT_EQ(stage->gpu_allocator != nullptr, c.kept > 0) << c.asked;
        if (c.kept) {
            // The whole range can be taken in one piece, and starts at 0.
            uint64_t* range = (uint64_t*)vyr_AllocateRemote(stage->gpu_allocator, c.kept);
            ASSERT_NE(range, nullptr) << c.asked;
            // The block returned by the allocator describes the range: its first word is the size
            // and its second the offset. An offset of 0 with the full size means nothing was lost
            // to rounding or bookkeeping.
            EXPECT_EQ(range[0], c.kept);
            EXPECT_EQ(range[1], 0u);
            // The first request took everything, so even 64 more must be refused with null.
            EXPECT_EQ(vyr_AllocateRemote(stage->gpu_allocator, 64), nullptr);
            vyr_gpu_particle_group_s group;
            memset((void*)&group, 0, sizeof(group));
            group.range_block = range; // given back when the stage is freed
            group.range_capacity = c.kept;
            stage->gpu_groups.push_back(group);
        }
        vyr_FreeStage(stage);
    }
}

TEST_F(StageTest, BothGeneratorsAreSeededFromTheRealtimeClock) {
    // Reading the clock on both sides of the creation brackets the seed, so the test need not know
    // the exact millisecond used.
    const uint32_t before = ClockMs();
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    const uint32_t after = ClockMs();
    ASSERT_NE(stage, nullptr);
    auto seeded_between = [&](const vyr_random_s& random) {
        // The loop ends on inequality and not on `<=`, so it survives the 32-bit wrap: with before
        // 0xFFFFFFFF and after 0 it tries 0xFFFFFFFF and 0, then stops at 1.
        for (uint32_t ms = before; ms != after + 1; ms++) {
            vyr_random_s expected = vyr_CreateRandom(ms);
            if (expected.seeds[0] == random.seeds[0] && expected.seeds[1] == random.seeds[1]) return true;
        }
        return false;
    };
    // Each generator is searched for separately, so the two may have been seeded in different
    // milliseconds of the bracket.
    EXPECT_TRUE(seeded_between(stage->random));
    EXPECT_TRUE(seeded_between(stage->random_ribbons));
    vyr_FreeStage(stage);
}

TEST_F(StageTest, HandlesAreRefusedWhenStaleOrOutOfRange) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_effect_descriptor_s descriptor;
    memset((void*)&descriptor, 0, sizeof(descriptor));
    descriptor.effect_flags = VYR_EFFECT_USER_SPAWN_LOCATIONS;

    // Slot 0 already has generation 1 at this point, so the generation alone would match. The
    // refusal has to come from the number of effect states.
    EXPECT_FALSE(vyr__effect_handle_valid(stage, (1u << 16) | 0)) << "no effect state yet";
    uint32_t first = AddEffectSlot(stage, &descriptor);
    uint32_t second = AddEffectSlot(stage, &descriptor);
    EXPECT_EQ(first, (1u << 16) | 0);
    EXPECT_EQ(second, (1u << 16) | 1);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, first));
    EXPECT_TRUE(vyr__effect_handle_valid(stage, second));
    // The cases are the invalid constant, a generation ahead of the slot's, generation 0, slot 2
    // just past the two in use, and slot 0xFFFF, which lies beyond the 1000 generations too and
    // must be refused before that array is indexed.
    for (uint32_t bad : {VYR_INVALID_EFFECT_HANDLE, (2u << 16) | 0, (0u << 16) | 1, (1u << 16) | 2, (1u << 16) | 0xFFFF}) {
        EXPECT_FALSE(vyr__effect_handle_valid(stage, bad)) << std::hex << bad;
    }

    // A spawn-location set of the second effect: record 1 at generation 3.
    vyr_user_spawn_locations_s* set = (vyr_user_spawn_locations_s*)vyrAllocate(sizeof(vyr_user_spawn_locations_s));
    memset((void*)set, 0, sizeof(*set));
    set->requests.push_back({{0, 0, 0}, 1, 0});
    set->requests.push_back({{0, 0, 0}, 3, 0});
    stage->user_spawn_location_sets.push_back(set);
    stage->effect_states.data[1].spawn_locations = set;
    // The upper 32 bits are the effect handle, the record's generation starts at bit 20 and the
    // record index fills the bits below. With effect 0x10001, generation 3 and record 1 this is
    // 0x0001000100300001.
    const uint64_t location = ((uint64_t)second << 32) | (3u << 20) | 1;
    EXPECT_TRUE(vyr__spawn_location_handle_valid(stage, location));
    // After the invalid constant come a wrong generation for record 1, record 2 past the end of
    // two, an effect that has no set at all, and a valid-looking record under an effect handle
    // that is itself refused.
    for (uint64_t bad : std::initializer_list<uint64_t>{VYR_INVALID_SPAWN_LOCATION_HANDLE, ((uint64_t)second << 32) | (2u << 20) | 1, ((uint64_t)second << 32) | (1u << 20) | 2,
                         ((uint64_t)first << 32) | (1u << 20) | 0, ((uint64_t)0xFFFFFFFFu << 32) | (3u << 20) | 1}) {
        EXPECT_FALSE(vyr__spawn_location_handle_valid(stage, bad)) << std::hex << bad;
    }
    // The effect state holds a pointer to this descriptor, so changing the flag takes effect at
    // once, without touching the stage.
    descriptor.effect_flags = 0;
    EXPECT_FALSE(vyr__spawn_location_handle_valid(stage, location)) << "the effect takes no user locations";
    descriptor.effect_flags = VYR_EFFECT_USER_SPAWN_LOCATIONS;

    vyr_ClearStage(stage, false);
    EXPECT_EQ(stage->user_spawn_location_sets.size, 0u);
    EXPECT_FALSE(vyr__effect_handle_valid(stage, first));
    EXPECT_FALSE(vyr__spawn_location_handle_valid(stage, location));
    // Clearing raised the generation of slot 0 from 1 to 2, so the reused slot gets handle 0x20000
    // while the old 0x10000 stays refused. Without that step an old handle would silently reach
    // the new effect.
    uint32_t again = AddEffectSlot(stage, &descriptor);
    EXPECT_EQ(again & 0xFFFF, first & 0xFFFF) << "the slot is free again";
    EXPECT_EQ(again, (2u << 16) | 0) << "with a higher generation";
    EXPECT_FALSE(vyr__effect_handle_valid(stage, first));
    EXPECT_TRUE(vyr__effect_handle_valid(stage, again));
    vyr_FreeStage(stage);
}

TEST_F(StageTest, ClearingWithoutFreeingPoolsBanksAndWithFreeingGivesTheirMemoryBack) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_effect_descriptor_s effect, sprite, source;
    for (vyr_effect_descriptor_s* d : {&effect, &sprite, &source}) memset((void*)d, 0, sizeof(*d));
    // The pools are looked up by path_hash, so the two emitters need different hashes to land in
    // separate pools.
    sprite.path_hash = 0x1111;
    source.path_hash = 0x2222;

    uint32_t handle = AddEffectSlot(stage, &effect);
    uint32_t sprite_bank = AddEmitterWithBank(stage, handle & 0xFFFF, &sprite, false);
    uint32_t source_bank = AddEmitterWithBank(stage, handle & 0xFFFF, &source, true);
    // A second effect, not active, whose lists the clear must still free once.
    AddEffectSlot(stage, &effect);
    // Cutting the active list back to one entry leaves the second effect's state in place but
    // listed nowhere as active.
    stage->active_effects[stage->active_list].size = 1;
    // Row 0 already belongs to the first effect. A clear that also released the emitters of
    // inactive effects would pool the sprite bank twice, which the pool size of 1 checked below
    // would reveal.
    stage->effect_states.data[1].emitters[1].push_back(0);
    // The first three flags describe a passing condition and must be gone after the clear. The
    // ordering flag, like the one for keeping previous instances, is a setting and must stay.
    stage->flags |= VYR_STAGE_WARMING_UP | VYR_STAGE_NO_OUTPUT | VYR_STAGE_LAST_TICK_NO_OUTPUT | VYR_STAGE_ORDER_EFFECTS;
    stage->particle_count = 9;
    stage->instances[0].count = 9;
    stage->ribbon_job_counters[0] = 5;
    stage->ribbon_job_counters[3] = 5;

    vyr_ClearStage(stage, false);
    EXPECT_EQ(stage->effect_states.size, 0u);
    EXPECT_EQ(stage->particle_emitter_states.size, 0u);
    EXPECT_EQ(stage->active_effects[0].size + stage->active_effects[1].size, 0u);
    EXPECT_EQ(stage->flags, VYR_STAGE_KEEP_PREVIOUS_INSTANCES | VYR_STAGE_ORDER_EFFECTS);
    EXPECT_EQ(stage->particle_count, 0u);
    EXPECT_EQ(stage->instances[0].count, 0u);
    EXPECT_EQ(stage->ribbon_job_counters[0], 5u) << "the tick zeroes the first counter";
    EXPECT_EQ(stage->ribbon_job_counters[3], 0u);
    EXPECT_EQ(stage->effect_states.capacity, 1000u) << "capacities are kept";

    // Banks stay, empty with their memory, pooled under their descriptors.
    ASSERT_EQ(stage->particle_banks.size, 2u);
    for (const vyr_soa_buffer_s& bank : stage->particle_banks) {
        EXPECT_EQ(bank.size, 0u);
        EXPECT_NE(bank.data, nullptr);
    }
    ASSERT_EQ(stage->spawn_location_lists.size, 1u);
    EXPECT_EQ(stage->spawn_location_lists.data[0].size, 0u);
    uint32_t sprite_pool = stage->particle_bank_pool.GetIndex(0x1111);
    uint32_t source_pool = stage->particle_bank_pool.GetIndex(0x2222);
    ASSERT_NE(sprite_pool, VYR_NONE);
    ASSERT_NE(source_pool, VYR_NONE);
    ASSERT_EQ(stage->particle_bank_pool.data.data[sprite_pool].size, 1u);
    EXPECT_EQ(stage->particle_bank_pool.data.data[sprite_pool].data[0], sprite_bank);
    EXPECT_EQ(stage->particle_bank_pool.data.data[source_pool].data[0], source_bank);
    uint32_t list_pool = stage->spawn_location_list_pool.GetIndex(0x2222);
    ASSERT_NE(list_pool, VYR_NONE);
    // Only the second emitter was a location source, so a list is pooled under 0x2222 and nothing
    // is under 0x1111.
    EXPECT_EQ(stage->spawn_location_list_pool.data.data[list_pool].size, 1u);
    EXPECT_EQ(stage->spawn_location_list_pool.GetIndex(0x1111), VYR_NONE);

    // Freeing one descriptor's pooled memory leaves the other's.
    vyr_FreeParticleListsMemory(stage, &sprite);
    EXPECT_EQ(stage->particle_banks.data[sprite_bank].data, nullptr);
    EXPECT_NE(stage->particle_banks.data[source_bank].data, nullptr);

    // The sprite bank has no memory left by now, so this clear also shows that a full release
    // copes with a bank already given back.
    vyr_ClearStage(stage, true);
    EXPECT_EQ(stage->particle_bank_pool.size(), 0u);
    EXPECT_EQ(stage->spawn_location_list_pool.size(), 0u);
    for (const vyr_soa_buffer_s& bank : stage->particle_banks) EXPECT_EQ(bank.data, nullptr);
    EXPECT_EQ(stage->spawn_location_lists.data[0].data, nullptr);
    vyr_FreeStage(stage);
}

TEST_F(StageTest, CaptureAndReconfigureKeepOrGiveBackTheirRecords) {
    vyr_stage_info_s info = DefaultInfo();
    info.max_particles = 100;
    vyr_stage_s* stage = vyr_CreateStage(info);
    ASSERT_NE(stage, nullptr);
    vyr__toggle_sprites_with_uid(stage, true);
    EXPECT_TRUE(stage->flags & VYR_STAGE_CAPTURE_ON);
    for (uint32_t set = 0; set < 2; set++) {
        // Each layer of both sets is reserved for the stage's whole max_particles, here 100.
        for (uint32_t layer = 0; layer < VYR_STAGE_LAYERS; layer++) EXPECT_EQ(stage->capture_uids[set][layer].capacity, 100u);
    }
    stage->capture_uids[0][2].push_back({1, 2, 3});
    vyr_ReconfigureStage(stage, 3);
    EXPECT_EQ(stage->capture_uids[0][2].size, 0u);
    EXPECT_EQ(stage->capture_uids[0][2].capacity, 100u) << "emptied, memory kept";
    vyr__toggle_sprites_with_uid(stage, false);
    EXPECT_FALSE(stage->flags & VYR_STAGE_CAPTURE_ON);
    // A set and layer that never held a record are checked here, so turning capture off must
    // release more than the lists that were used.
    EXPECT_EQ(stage->capture_uids[1][3].data, nullptr);
    vyr_FreeStage(stage);
}

TEST_F(StageTest, FreeingUnregistersAndMovesLaterStagesDown) {
    vyr_stage_s* stages[3];
    for (auto& stage : stages) ASSERT_NE(stage = vyr_CreateStage(DefaultInfo()), nullptr);
    EXPECT_EQ(vyrCurrentContext->stages.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(vyrCurrentContext->stages.data.data[RegistryIndex(stages[i])], stages[i]);

    // Removing the first stage tells shifting from swapping: filling the gap with the last stage
    // would put stages[2] at index 0, but the order must be kept, with stages[1] at 0 and
    // stages[2] at 1.
    vyr_FreeStage(stages[0]);
    EXPECT_EQ(vyrCurrentContext->stages.size(), 2u);
    EXPECT_EQ(RegistryIndex(stages[0]), VYR_NONE);
    EXPECT_EQ(RegistryIndex(stages[1]), 0u);
    EXPECT_EQ(RegistryIndex(stages[2]), 1u);
    EXPECT_EQ(vyrCurrentContext->stages.data.data[0], stages[1]);

    // The value equals the low 16 bits of the stage tag 0x171F8 without being the tag. The array
    // is just 16 bytes long, so the refusal must come before anything further into a stage is
    // read.
    uint32_t not_a_stage[4] = {0x71F8, 0, 0, 0};
    vyr_FreeStage(nullptr);
    vyr_FreeStage((vyr_stage_s*)not_a_stage);
    EXPECT_EQ(vyrCurrentContext->stages.size(), 2u);

    vyr_FreeStage(stages[2]);
    vyr_FreeStage(stages[1]);
    EXPECT_EQ(vyrCurrentContext->stages.size(), 0u);
}

// Clearing waits while another thread holds the stage for recording, then while it is busy.
TEST_F(StageTest, ClearingWaitsForTheRecordingHoldAndTheUpdateThread) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    // The phases only go up: a thread descheduled past a phase still sees the later one.
    std::atomic<int> phase{0};
    std::atomic<bool> cleared{false}, handed_over{false};
    std::thread holder([&] {
        // The flag and the holder's id are written under one lock, so another thread cannot see a
        // held stage with an outdated holder.
        pthread_mutex_lock(&stage->state_mutex);
        stage->flags |= VYR_STAGE_HELD_FOR_RECORDING;
        stage->holder_thread = vyr__current_thread_id();
        pthread_mutex_unlock(&stage->state_mutex);
        vyr_ClearStage(stage, false); // the holder itself is let through
        phase = 1;
        while (phase < 2) std::this_thread::yield();
        // The hold is lifted and busy is set inside the same lock. Between two separate locks the
        // clearer could find the stage neither held nor busy and go ahead too early.
        pthread_mutex_lock(&stage->state_mutex);
        stage->flags &= ~VYR_STAGE_HELD_FOR_RECORDING;
        stage->busy = 1; // ticks handed over, not yet done
        pthread_mutex_unlock(&stage->state_mutex);
        handed_over = true;
        while (phase < 3) std::this_thread::yield();
        // busy drops under the mutex and the broadcast follows, so a thread that has just checked
        // busy and is about to sleep cannot miss the wake-up.
        pthread_mutex_lock(&stage->state_mutex);
        stage->busy = 0;
        pthread_cond_broadcast(&stage->work_done);
        pthread_mutex_unlock(&stage->state_mutex);
    });
    while (phase != 1) std::this_thread::yield();
    // The clearer starts only after phase 1, when the hold is in place and the holder's own clear
    // has returned.
    std::thread clearer([&] {
        vyr_ClearStage(stage, true);
        cleared = true;
    });
    // The pause gives a clear that wrongly does not wait time to finish and be noticed. A clearer
    // that is slow to start cannot make the check fail.
    usleep(20000);
    EXPECT_FALSE(cleared) << "held by another thread";
    phase = 2;
    // Waiting for the hand-over makes the next check look at the busy state and not at the
    // recording hold again.
    EXPECT_TRUE(test_kit::WaitFor([&] { return handed_over.load(); }));
    usleep(20000);
    EXPECT_FALSE(cleared) << "busy";
    phase = 3;
    if (!test_kit::WaitFor([&] { return cleared.load(); })) {
        // Joining a clearer that never returns would hang the whole run: say what it waits on and end.
        pthread_mutex_lock(&stage->state_mutex);
        const bool held = vyr__stage_flags(stage) & VYR_STAGE_HELD_FOR_RECORDING;
        const uint32_t busy = stage->busy;
        pthread_mutex_unlock(&stage->state_mutex);
        // trylock returns 0 when it took the mutex, so a success must be undone at once. It is
        // used because a plain lock could hang here as well.
        const bool tick_free = pthread_mutex_trylock(&stage->tick_mutex) == 0;
        if (tick_free) pthread_mutex_unlock(&stage->tick_mutex);
        ADD_FAILURE() << "clearing never ended: held " << held << ", busy " << busy << ", tick mutex free " << tick_free;
        // _exit does not flush stdio, so the failure text is pushed out by hand. It also skips
        // destructors, and destroying a std::thread that was not joined would call std::terminate.
        fflush(stdout);
        _exit(1);
    }
    holder.join();
    clearer.join();
    vyr_FreeStage(stage);
}

// Freeing stops an update thread that waits for work: quit, signal, join.
TEST_F(StageTest, FreeingStopsAWaitingUpdateThread) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    auto loop = [](void* argument) -> void* {
        vyr_stage_s* s = (vyr_stage_s*)argument;
        // The quit flag is tested under the mutex before each wait, so a quit set before the
        // thread first sleeps is seen, and a spurious wake-up only leads to another wait.
        pthread_mutex_lock(&s->state_mutex);
        while (!s->thread_quit) pthread_cond_wait(&s->work_start, &s->state_mutex);
        pthread_mutex_unlock(&s->state_mutex);
        return nullptr;
    };
    // Holding the mutex across the creation keeps the new thread from its first look at the stage
    // until thread_created is set as well.
    pthread_mutex_lock(&stage->state_mutex);
    ASSERT_EQ(pthread_create(&stage->update_thread, nullptr, loop, stage), 0);
    stage->thread_created = 1;
    pthread_mutex_unlock(&stage->state_mutex);
    vyr__stage_stop_update_thread(stage);
    EXPECT_EQ(stage->update_thread, (pthread_t)0);
    EXPECT_EQ(stage->thread_created, 0);
    EXPECT_EQ(stage->thread_quit, 1);
    vyr_FreeStage(stage);
}

// A host callback inside the stage's own tick cannot clear or free it: the wait would never end.
TEST_F(StageTest, ClearingAndFreeingAreRefusedFromTheStagesOwnTick) {
    vyr_stage_s* stage = vyr_CreateStage(DefaultInfo());
    ASSERT_NE(stage, nullptr);
    vyr_effect_descriptor_s descriptor;
    memset((void*)&descriptor, 0, sizeof(descriptor));
    uint32_t handle = AddEffectSlot(stage, &descriptor);
    // Setting the marker by hand puts this thread in the position of a callback running inside the
    // tick, without running one.
    vyr__stage_updating_on_this_thread = stage;
    vyr_ClearStage(stage, false);
    vyr_ReconfigureStage(stage, 0);
    vyr_FreeStage(stage);
    vyr__stage_updating_on_this_thread = nullptr;
    // Both checks are needed: the registry entry shows the stage was not freed, and the handle
    // still being valid shows it was not cleared, since a clear raises the slot's generation.
    EXPECT_EQ(RegistryIndex(stage), 0u);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, handle));
    vyr_FreeStage(stage);
}

// Several threads may run this job on the same counter, so the addition is atomic. Relaxed order
// is enough because the total is read only after the queue has been completed.
void CountJob(vyr_work_queue_s*, void* data) {
    __atomic_fetch_add((uint32_t*)data, 1u, __ATOMIC_RELAXED);
}

// The library's end frees stages still registered, with workers running, and reports no leak.
TEST(StageEnd, EndFreesStagesStillRegistered) {
    ASSERT_EQ(vyr_GetContext(), nullptr);
    ASSERT_NE(vyr_BeginVyrelight(3, 32 << 20, nullptr), nullptr);
    vyr_stage_info_s info = DefaultInfo();
    info.gpu_particle_capacity = 1000;
    for (int i = 0; i < 3; i++) {
        vyr_stage_s* stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        vyr__toggle_sprites_with_uid(stage, true);
        vyr_effect_descriptor_s descriptor;
        memset((void*)&descriptor, 0, sizeof(descriptor));
        descriptor.path_hash = 42;
        uint32_t handle = AddEffectSlot(stage, &descriptor);
        AddEmitterWithBank(stage, handle & 0xFFFF, &descriptor, true);
        // Clearing only the middle stage gives the library's end two kinds to free: one with its
        // banks in the pools and one with live effects and emitters.
        if (i == 1) vyr_ClearStage(stage, false);
        // Jobs on the stage's queue leave tokens behind that freeing must purge.
        uint32_t runs = 0;
        for (int job = 0; job < 50; job++) vyr__add_work_queue_entry(&stage->work_queue, &runs, CountJob);
        // The jobs write to the local `runs`, so the queue must be finished before the loop body
        // ends and that variable goes away.
        vyr__complete_work_queue(&stage->work_queue);
        EXPECT_EQ(runs, 50u);
    }
    // One stage is freed by hand first, so the end works on a registry whose remaining entries
    // have already moved down.
    vyr_FreeStage(vyrCurrentContext->stages.data.data[0]);
    EXPECT_EQ(vyrCurrentContext->stages.size(), 2u);
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // stdout may be buffered while it is captured, so it is flushed before the text is read back.
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(vyr_GetContext(), nullptr);
    // The message is searched for and not compared with the whole output, so other lines printed
    // during shutdown do not matter.
    EXPECT_NE(out.find("Successful shutdown of Vyrelight.\n"), std::string::npos) << out;
}

} // namespace

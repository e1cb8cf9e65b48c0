// Ageing and removal of particles: the lane rules (lives, restarts, shot limits, releases, expiry,
// wrapped single sprites), trimming the ring front versus compaction with the ordering lists and a
// spawn source's location rows following, the ring wrap, user spawn locations that go away, the
// age entry's loop end, and banks filled by the real spawn step, on the tick thread and on workers,
// without allocating once they have grown.

#include <algorithm>

#include "support/vyr/particle_ageing_fixture.h"

#include "vyrelight.h"
#include "simulation/particle_control.h"
#include "spawn/spawn_amounts.h"

namespace {

using test_kit::AgeingTest;

const uint32_t kDead = VYR_PARTICLE_DEAD;
const uint32_t kNoPrevious = VYR_PARTICLE_NO_PREVIOUS;

// ------------------------------------------------------------------------------------------------
// Lane rules
// ------------------------------------------------------------------------------------------------

struct LaneCase {
    const char* name;
    bool single;
    uint32_t shot_limit;
    uint32_t emitter_state;  // bits added to the emitter state's flags
    uint32_t stage_flags;    // bits added to the stage's flags
    float age;               // ms before the pass; every life is 100 ms, the tick 20 ms
    uint32_t flags;          // the particle's flags before
    float expected_age;
    uint32_t expected_flags;
};

TEST_F(AgeingTest, EachLaneFollowsTheLifeRules) {
    const LaneCase cases[] = {
        {"young", false, 0, 0, 0, 50, 0, 70, 0},
        {"life over: dead, unlinked, one life", false, 0, 0, 0, 90, 0, 110, kDead | kNoPrevious | 1},
        {"a life count at 255 stays there", false, 0, 0, 0, 90, 0xFF, 110, kDead | kNoPrevious | 0xFF},
        {"single: the next life starts", true, 0, 0, 0, 90, 0, 0, kNoPrevious | 1},
        {"single below its shot limit", true, 2, 0, 0, 90, 0, 0, kNoPrevious | 1},
        {"single reaching its shot limit", true, 2, 0, 0, 90, 1, 0, kDead | kNoPrevious | 2},
        {"single with spawning off", true, 0, 0, VYR_STAGE_SPAWNING_OFF, 90, 0, 110, kDead | kNoPrevious | 1},
        {"single, soft-expired", true, 0, VYR_EFFECT_SOFT_EXPIRED, 0, 90, 0, 110, kDead | kNoPrevious | 1},
        {"single released but still young", true, 0, VYR_EFFECT_SOFT_EXPIRED, 0, 50, 0, 70, 0},
        {"hard-expired: every particle dies", false, 0, VYR_EMITTER_STATE_EXPIRED, 0, 10, 0, 30, kDead},
        {"single, hard-expired", true, 0, VYR_EMITTER_STATE_EXPIRED, 0, 10, 0, 30, kDead},
        {"wrapped single sprite: no unlink", true, 0, vyr_state_wrap_single, 0, 90, 0, 0, 1},
        {"wrapped single sprite held for recording", true, 0, vyr_state_wrap_single, VYR_STAGE_HELD_FOR_RECORDING, 90, 0, 110, kDead | 1},
    };
    const uint32_t handle = AddEffect(0, 100.0f);
    Step(20.0);
    vyr_particle_emitter_state_s* emitter = EmitterState(handle, 0);
    const vyr_particle_emitter_state_s saved = *emitter;
    for (const LaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        emitter->common.state_flags = saved.common.state_flags | (c.single ? VYR_STATE_SINGLE : 0u);
        emitter->state_flags = saved.state_flags | c.emitter_state | (c.single ? vyr_state_single : 0u);
        Shared(emitter->descriptor)->single_shot_limit = c.shot_limit;
        vyr__stage_set_flags(stage, c.stage_flags);
        stage->holder_thread = vyr__current_thread_id();
        Fill(handle, 0, {c.age}, 100.0f, {c.flags});
        Age(handle);
        vyr__stage_clear_flags(stage, c.stage_flags);
        vyr_particle_soa_s* p = Arrays(handle);
        // The particle's row is 0 whether it was trimmed, compacted or kept.
        EXPECT_FLOAT_EQ(p->age[0], c.expected_age);
        EXPECT_FLOAT_EQ(p->age_fraction[0], c.expected_age / 100.0f);
        EXPECT_EQ(p->flags[0], c.expected_flags);
    }
}

// ------------------------------------------------------------------------------------------------
// Trimming versus compaction
// ------------------------------------------------------------------------------------------------

struct RemovalCase {
    const char* name;
    uint32_t effect_flags;
    bool single_limited;            // a single shot with a shot limit of 1: its particles die at their life's end
    uint32_t start;                 // ring start in the 104-row bank
    std::vector<float> ages;        // lives of 100 ms, ticks of 10 ms: 95 dies, 50 lives
    std::vector<uint32_t> survivors;
    uint32_t expected_start;
};

TEST_F(AgeingTest, DeadRowsAreTrimmedFromTheFrontOrCompactedWithTheirListsFollowing) {
    const uint32_t depth = VYR_EFFECT_DRAW_ORDER_BY_DEPTH, age = VYR_EFFECT_DRAW_ORDER_BY_AGE;
    const RemovalCase cases[] = {
        // Plain emitters drop only the old front; a dead particle behind a live one waits.
        {"plain: the old front goes", 0, false, 0, {95, 95, 95, 95, 95, 50, 95, 50}, {6, 7, 8}, 5},
        {"plain: a live front keeps every row", 0, false, 0, {50, 95, 95}, {1, 2, 3}, 0},
        {"plain: misaligned ring start", 0, false, 6, {95, 95, 50, 95}, {3, 4}, 8},
        {"plain: across the ring's end", 0, false, 102, {95, 95, 95, 50, 95}, {4, 5}, 1},
        {"plain: everything old", 0, false, 5, {95, 95, 95}, {}, 8},
        // Ordered effects and single shots compact: every dead row goes, survivors keep their order.
        {"by depth", depth, false, 0, {50, 95, 50, 95, 50}, {1, 3, 5}, 2},
        {"by depth: misaligned", depth, false, 3, {95, 50, 50, 95, 95, 50}, {2, 3, 6}, 6},
        {"by depth: across the ring's end", depth, false, 100, {50, 95, 50, 50, 95, 95, 50, 95}, {1, 3, 4, 7}, 0},
        {"by depth: nothing dead", depth, false, 7, {10, 20, 30}, {1, 2, 3}, 7},
        {"by depth: everything dead", depth, false, 7, {95, 95}, {}, 9},
        {"by age", age, false, 0, {95, 50, 95, 50}, {2, 4}, 2},
        {"single shot", 0, true, 0, {95, 50, 95, 50}, {2, 4}, 2},
        {"single shot across the ring's end", 0, true, 102, {50, 95, 50, 95, 50}, {1, 3, 5}, 0},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t handle = AddEffect(c.effect_flags, 100.0f, 0.0f, c.single_limited ? VYR_STATE_SINGLE : 0u);
        Step(10.0);
        vyr_particle_emitter_state_s* emitter = EmitterState(handle, 0);
        if (c.single_limited) {
            emitter->state_flags |= vyr_state_single;
            Shared(emitter->descriptor)->single_shot_limit = 1;
        }
        Fill(handle, c.start, c.ages, 100.0f);
        Age(handle);

        vyr_soa_buffer_s* bank = Bank(handle, 0);
        EXPECT_EQ(Uids(handle), c.survivors);
        EXPECT_EQ(bank->start_index, c.expected_start);
        for (uint32_t k = 0; k < bank->size; k++) {
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            const uint32_t uid = Arrays(handle)->uid[row];
            // Every attribute moved with its particle.
            EXPECT_FLOAT_EQ(Arrays(handle)->age[row], c.ages[uid - 1] + 10.0f) << "uid " << uid;
        }
        if (c.effect_flags) {
            // Removed particles' pairs are marked, moved ones name their new rows; age keys follow.
            const uint32_t live = CheckLists(handle, true);
            EXPECT_EQ(live, c.survivors.size());
            vyr_vector_t<vyr_depth_entry_s>* list = List(handle);
            ASSERT_EQ(list->size, c.ages.size());
            for (uint32_t k = 0; k < list->size; k++) {
                const bool survives = std::find(c.survivors.begin(), c.survivors.end(), k + 1) != c.survivors.end();
                EXPECT_EQ(list->data[k].particle_id != VYR_NONE, survives) << "pair " << k;
                if (!survives) continue;
                const uint32_t row = list->data[k].particle_id & 0xFFFFF;
                EXPECT_EQ(Arrays(handle)->uid[row], k + 1);
                const bool moved = row != (c.start + k) % bank->capacity;
                const float key = c.effect_flags == age && moved ? c.ages[k] + 10.0f : (float)k;
                EXPECT_FLOAT_EQ(list->data[k].depth, key) << "pair " << k;
            }
            // The tick's compaction then drops the marked pairs and renumbers the rest.
            vyr__compact_depth_lists(stage, State(handle));
            EXPECT_EQ(List(handle)->size, c.survivors.size());
            CheckLists(handle);
        }
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// A bank sized exactly (106 rows, not a multiple of 4) is aged lane by lane over its ring's wrap.
TEST_F(AgeingTest, AnExactlySizedBankIsAgedAcrossItsWrap) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "compacted single shot" : "trimmed front");
        const uint32_t handle = AddEffect(0, 100.0f, 0.0f, single ? VYR_STATE_SINGLE : 0u);
        Step(10.0);
        if (single) Shared(EmitterState(handle, 0)->descriptor)->single_shot_limit = 1;
        vyr_soa_buffer_s* bank = Bank(handle, 0);
        vyr__grow_soa_arrays(bank, bank->capacity, 106, false, true);
        ASSERT_EQ(bank->capacity, 106u);
        for (uint32_t row = 0; row < 106; row++) Arrays(handle)->age[row] = -1000.0f;
        Fill(handle, 103, {95, 95, 95, 50, 95}, 100.0f);
        Age(handle);
        // Eight lanes from row 100: rows 100 to 105, 0 and 1.
        for (uint32_t row = 0; row < 106; row++) {
            const bool aged = row >= 100 || row < 2;
            EXPECT_EQ(Arrays(handle)->age[row] == -1000.0f, !aged) << "row " << row;
        }
        EXPECT_EQ(Uids(handle), single ? std::vector<uint32_t>({4}) : std::vector<uint32_t>({4, 5}));
        EXPECT_EQ(bank->start_index, single ? 1u : 0u);
        vyr__remove_effect_from_stage(stage, handle);
    }
}

TEST_F(AgeingTest, ADeadParticleWaitsUntilTheFrontIsOlderThanTheMaximumLife) {
    const uint32_t handle = AddEffect(0, 1000.0f);
    Step(100.0);
    EmitterState(handle, 0)->common.max_life = 1000.0f;
    // The front particle lives 1000 ms, the one behind it 150 ms.
    Fill(handle, 0, {0, 0}, 1000.0f);
    Arrays(handle)->inverse_max_age[1] = 1.0f / 150.0f;
    Age(handle);
    Age(handle);
    EXPECT_TRUE(Arrays(handle)->flags[1] & kDead);
    EXPECT_EQ(Bank(handle, 0)->size, 2u);
    for (uint32_t t = 0; t < 7; t++) Age(handle);
    EXPECT_EQ(Bank(handle, 0)->size, 2u) << "900 ms: the front is still younger than 1000 ms";
    Age(handle);
    EXPECT_EQ(Bank(handle, 0)->size, 0u);
    EXPECT_EQ(Bank(handle, 0)->start_index, 2u);
    EXPECT_EQ(Bank(handle, 0)->last_trim, 2u);
}

TEST_F(AgeingTest, TheLoopEndCoversEveryLiveRowFromTheRoundedStart) {
    const uint32_t cases[][3] = {{0, 0, 0}, {0, 3, 4}, {1, 0, 4}, {4, 0, 4}, {4, 1, 8}, {5, 3, 8}, {6, 2, 8}, {6, 3, 12}, {10, 3, 16}};
    for (const auto& c : cases) EXPECT_EQ(vyr__age_end_aligned(c[0], c[1]), c[2]) << c[0] << " rows, misalignment " << c[1];

    const uint32_t handle = AddEffect(0, 100.0f);
    Step(1.0);
    Fill(handle, 6, std::vector<float>(10, 1.0f), 100.0f);
    vyr__simulate_emitter_age(stage, EmitterRow(handle, 0));
    vyr__complete_work_queue(&stage->work_queue);
    ASSERT_EQ(stage->age_work_entries.size, 1u);
    const vyr_age_work_entry_s& entry = stage->age_work_entries.data[0];
    EXPECT_EQ(entry.last_row, 9);
    EXPECT_EQ(entry.ring_misalignment, 2u);
    EXPECT_EQ(entry.end_aligned, 12u);
    EXPECT_EQ(entry.emitter_index, EmitterRow(handle, 0));
    EXPECT_EQ(entry.shared_properties, Shared(EmitterState(handle, 0)->descriptor));
    EXPECT_EQ(entry.stage, stage);
    // Rows 4 to 15 were aged, the rows around them not.
    for (uint32_t row = 0; row < 20; row++) EXPECT_EQ(Arrays(handle)->age[row] != 1.0f, row >= 4 && row < 16) << "row " << row;
}

// ------------------------------------------------------------------------------------------------
// User spawn locations and spawn sources
// ------------------------------------------------------------------------------------------------

// A plain emitter's control blocks age it (each block its own lanes, the front counts combined in
// block order, then the trim) exactly as its age job does: every block size, ring start and front
// (all gone, a live particle in the first, a middle or the last block, a dead particle past the
// front) leaves the same bank and the same arrays. Ordered effects and single shots keep their jobs.
TEST_F(AgeingTest, ControlBlocksAgeAPlainEmitterAsItsAgeJobDoes) {
    const uint32_t handle = AddEffect(0, 100.0f);
    Step(1.0);
    const uint32_t e = EmitterRow(handle, 0);
    vyr_soa_buffer_s* bank = Bank(handle, 0);
    vyr_particle_soa_s* p = Arrays(handle);
    ASSERT_EQ(bank->capacity % 4, 0u);
    ASSERT_TRUE(vyr__ages_with_control(stage, e, Shared(EmitterState(handle, 0)->descriptor)));
    const uint32_t n = 40;
    std::vector<std::vector<float>> fronts;
    for (uint32_t live : {0u, 1u, 9u, 17u, 39u, n}) { // ages of 99.5 die this tick, 10 live on
        std::vector<float> ages(n, 99.5f);
        for (uint32_t k = live; k < n; k++) ages[k] = 10.0f;
        fronts.push_back(ages);
    }
    const uint32_t capacity = bank->capacity;
    for (uint32_t block_size : {4u, 8u, 12u, 4096u}) {
        for (uint32_t start : {0u, 1u, 2u, 3u, 6u, capacity - 5, capacity - 2}) {
            for (size_t f = 0; f < fronts.size(); f++) {
                SCOPED_TRACE(testing::Message() << "blocks of " << block_size << ", ring start " << start << ", front " << f);
                std::vector<uint32_t> flags(n, 0u);
                flags[n / 2] = VYR_PARTICLE_DEAD; // dead but behind live rows: stays until the front reaches it
                Fill(handle, start, fronts[f], 100.0f, flags);
                const std::vector<float> age0(p->age, p->age + capacity), fraction0(p->age_fraction, p->age_fraction + capacity);
                const std::vector<uint32_t> flags0(p->flags, p->flags + capacity);
                const auto restore = [&] {
                    std::copy(age0.begin(), age0.end(), p->age);
                    std::copy(fraction0.begin(), fraction0.end(), p->age_fraction);
                    std::copy(flags0.begin(), flags0.end(), p->flags);
                    bank->start_index = start;
                    bank->size = n;
                    bank->last_trim = 0;
                };

                restore();
                Age(handle);
                const uint32_t job_start = bank->start_index, job_size = bank->size, job_trim = bank->last_trim;
                const std::vector<float> job_age(p->age, p->age + capacity), job_fraction(p->age_fraction, p->age_fraction + capacity);
                const std::vector<uint32_t> job_flags(p->flags, p->flags + capacity);

                restore();
                stage->control_block_size = block_size;
                stage->control_work_entries.clear();
                const uint32_t blocks = vyr__append_control_entries(stage, e);
                ASSERT_GT(blocks, 0u);
                for (vyr_control_work_entry_s& entry : stage->control_work_entries) {
                    entry.ages = true; // as the tick marks them
                    vyr__age_control_block(&entry);
                }
                vyr__finish_control_ageing(stage, stage->control_work_entries.data, blocks);
                stage->control_work_entries.clear();
                EXPECT_EQ(bank->start_index, job_start);
                EXPECT_EQ(bank->size, job_size);
                EXPECT_EQ(bank->last_trim, job_trim);
                EXPECT_TRUE(std::equal(job_age.begin(), job_age.end(), p->age));
                EXPECT_TRUE(std::equal(job_fraction.begin(), job_fraction.end(), p->age_fraction));
                EXPECT_TRUE(std::equal(job_flags.begin(), job_flags.end(), p->flags));
            }
        }
    }

    const uint32_t ordered = AddEffect(VYR_EFFECT_DRAW_ORDER_BY_AGE, 100.0f);
    EXPECT_FALSE(vyr__ages_with_control(stage, EmitterRow(ordered, 0), Shared(EmitterState(ordered, 0)->descriptor))) << "ordered effects compact";
    const uint32_t single = AddEffect(0, 100.0f, 0.0f, VYR_STATE_SINGLE);
    EmitterState(single, 0)->state_flags |= vyr_state_single;
    EXPECT_FALSE(vyr__ages_with_control(stage, EmitterRow(single, 0), Shared(EmitterState(single, 0)->descriptor))) << "single shots compact";
}

TEST_F(AgeingTest, ParticlesOfAGoneSpawnLocationDieAndAnExpiringOneReleasesSingleShots) {
    const uint32_t handle = AddEffect(0, 100.0f, 0.0f, VYR_STATE_RELATIVE_POSITION | VYR_STATE_SINGLE);
    Step(20.0);
    vyr_effect_state_s* state = State(handle);
    vyr_user_spawn_locations_s* set = vyr__create_user_spawn_location_set(stage);
    state->spawn_locations = set;
    state->state_flags |= VYR_EFFECT_HAS_SPAWN_LOCATIONS;
    EmitterState(handle, 0)->state_flags |= vyr_state_single;
    vyr_user_spawn_location_s location = {};
    location.flags = VYR_LOCATION_IN_USE;
    location.generation = 3;
    set->locations.push_back(location);                         // 0: live
    location.flags = 0;
    set->locations.push_back(location);                         // 1: freed
    location.flags = VYR_LOCATION_IN_USE | VYR_LOCATION_EXPIRING;
    set->locations.push_back(location);                         // 2: expiring
    const uint32_t ids[] = {3u << 20 | 0, 2u << 20 | 0, 3u << 20 | 1, 3u << 20 | 2, 3u << 20 | 2, 3u << 20 | 7};
    Fill(handle, 0, {90, 10, 10, 10, 90, 10}, 100.0f);
    for (uint32_t k = 0; k < 6; k++) Arrays(handle)->spawn_location_id[k] = ids[k];
    Age(handle);
    // Live location: the single shot restarts. Another generation, a freed location, an index
    // past the set: dead at once. Expiring: alive until its life ends, then not restarted.
    EXPECT_EQ(Uids(handle), (std::vector<uint32_t>{1, 4}));
    EXPECT_FLOAT_EQ(Arrays(handle)->age[4], 0.0f);
    EXPECT_FLOAT_EQ(Arrays(handle)->age[5], 30.0f);

    // Without relative_position the locations are not followed.
    EmitterState(handle, 0)->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
    Fill(handle, 0, {10, 10}, 100.0f);
    Arrays(handle)->spawn_location_id[0] = ids[1];
    Arrays(handle)->spawn_location_id[1] = ids[5];
    Age(handle);
    EXPECT_EQ(Uids(handle), (std::vector<uint32_t>{1, 2}));
}

TEST_F(AgeingTest, ASpawnSourcesLocationRowsFollowItsBank) {
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "compacted single shot" : "trimmed front");
        const uint32_t handle = AddEffect(0, 100.0f, 0.0f, VYR_STATE_SPAWN_LOCATION_SOURCE | (single ? VYR_STATE_SINGLE : 0u));
        Step(10.0);
        vyr_particle_emitter_state_s* emitter = EmitterState(handle, 0);
        ASSERT_NE(emitter->spawn_location_list, VYR_NONE);
        vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[emitter->spawn_location_list];
        vyr_spawn_location_soa_s* rows = &stage->spawn_location_arrays[emitter->spawn_location_list];
        if (single) {
            emitter->state_flags |= vyr_state_single;
            Shared(emitter->descriptor)->single_shot_limit = 1;
        }
        // Ring from row 102 across the end; every location row carries its particle's uid.
        Fill(handle, 102, {95, 50, 95, 50, 50}, 100.0f);
        list->start_index = 102;
        list->size = 5;
        for (uint32_t k = 0; k < 5; k++) {
            const uint32_t row = (102 + k) % 104;
            rows->position_x[row] = rows->previous_position_y[row] = rows->age_fraction[row] = rows->timer[row] = rows->amount[row] = (float)(k + 1);
        }
        Age(handle);
        vyr_soa_buffer_s* bank = Bank(handle, 0);
        EXPECT_EQ(list->size, bank->size);
        EXPECT_EQ(list->start_index, bank->start_index);
        EXPECT_EQ(Uids(handle), single ? std::vector<uint32_t>({2, 4, 5}) : std::vector<uint32_t>({2, 3, 4, 5}));
        for (uint32_t k = 0; k < bank->size; k++) {
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            const float uid = (float)Arrays(handle)->uid[row];
            EXPECT_EQ(rows->position_x[row], uid) << "ring place " << k;
            EXPECT_EQ(rows->previous_position_y[row], uid);
            EXPECT_EQ(rows->age_fraction[row], uid);
            EXPECT_EQ(rows->timer[row], uid);
            EXPECT_EQ(rows->amount[row], uid);
        }
        vyr__remove_effect_from_stage(stage, handle);
    }
}

// ------------------------------------------------------------------------------------------------
// Banks filled by the spawn step
// ------------------------------------------------------------------------------------------------

TEST_F(AgeingTest, ASpawnedBankKeepsItsLiveParticlesAndDropsItsOldFront) {
    // 1000 particles a second of 200 ms: 20 a tick, about 200 alive, a ring that wraps many times.
    const uint32_t handle = AddEffect(0, 200.0f, 1000.0f);
    Step(20.0);
    uint32_t wraps = 0, last_start = 0;
    for (uint32_t t = 0; t < 200; t++) {
        SpawnTick();
        Age(handle);
        vyr_soa_buffer_s* bank = Bank(handle, 0);
        vyr_particle_soa_s* p = Arrays(handle);
        wraps += bank->start_index < last_start;
        last_start = bank->start_index;
        // Nothing older than the life stays past the tick after it died; nothing alive is dropped.
        ASSERT_LE(bank->size, 224u) << "tick " << t;
        uint32_t alive = 0;
        for (uint32_t k = 0; k < bank->size; k++) {
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            alive += !(p->flags[row] & kDead);
        }
        if (bank->size) {
            EXPECT_LT(p->age[bank->start_index], 200.0f) << "the old front was dropped, tick " << t;
        }
        if (t > 20) {
            EXPECT_GE(alive, 180u) << "tick " << t;
            EXPECT_LE(alive, 200u) << "tick " << t;
        }
    }
    EXPECT_GT(wraps, 5u);
}

// The host's life multiplier scales each particle's life at its spawn. Ageing must let the particle
// live that life whatever the emitter's authored maximum: 100 particles a second of 500 ms keep
// about 50 x m alive, the oldest of them near the end of its scaled life, plain or ordered alike.
TEST_F(AgeingTest, ParticlesLiveTheirLifeAsTheHostsMultiplierScalesIt) {
    const uint32_t depth = VYR_EFFECT_DRAW_ORDER_BY_DEPTH, age = VYR_EFFECT_DRAW_ORDER_BY_AGE;
    for (const uint32_t order : {0u, depth, age}) {
        for (const float multiplier : {0.5f, 1.0f, 1.2f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << (order == depth ? "by depth" : order == age ? "by age" : "plain") << ", multiplier " << multiplier);
            const uint32_t handle = AddEffect(order, 500.0f, 100.0f);
            vyr_SetEffectLifeMultiplier(stage, handle, multiplier);
            stage->camera_position = {0.0f, 0.0f, -20.0f};
            Step(20.0);
            for (uint32_t t = 0; t < 100; t++) {
                if (order) OrderedTick();
                else SpawnTick(), Age(handle);
            }
            const vyr_soa_buffer_s* bank = Bank(handle, 0);
            const vyr_particle_soa_s* p = Arrays(handle);
            uint32_t alive = 0;
            float oldest = 0.0f;
            for (uint32_t k = 0; k < bank->size; k++) {
                const uint32_t row = (bank->start_index + k) % bank->capacity;
                if (p->flags[row] & kDead) continue;
                alive++;
                oldest = std::max(oldest, p->age_fraction[row]);
            }
            // Two particles a 20 ms tick, 10 ms apart, aged 20 ms after their tick: ages 20, 30, ...
            // below the scaled life remain.
            EXPECT_NEAR((float)alive, 50.0f * multiplier - 2.0f, 1.0f);
            EXPECT_GT(oldest, 0.9f) << "the oldest drawn particle is near the end of its life";
            EXPECT_LE(bank->size, (uint32_t)(50.0f * std::max(multiplier, 1.0f)) + 8u) << "dead rows still leave the bank";
            if (order) CheckLists(handle, true);
            vyr__remove_effect_from_stage(stage, handle);
        }
    }
}

TEST_F(AgeingTest, SingleShotsOfTheSpawnStepLoopUntilTheirLimit) {
    const uint32_t handle = AddEffect(0, 100.0f, 0.0f, VYR_STATE_SINGLE);
    vyr_particle_emitter_state_s* emitter = EmitterState(handle, 0);
    Shared(emitter->descriptor)->spawn_amount = 30;
    Shared(emitter->descriptor)->single_shot_limit = 3;
    Step(25.0);
    uint32_t peak = 0;
    for (uint32_t t = 0; t < 20; t++) {
        SpawnTick();
        Age(handle);
        peak = std::max(peak, Bank(handle, 0)->size);
    }
    EXPECT_EQ(peak, 30u);
    EXPECT_EQ(Bank(handle, 0)->size, 0u) << "three lives of 100 ms, then gone";
}

// Two emitters of one depth-ordered effect share the layer list; their ages run as jobs.
TEST_F(AgeingTest, OrderedEmittersKeepTheirSharedListRightOnWorkerThreads) {
    StartWorkers();
    ASSERT_GT(vyrCurrentContext->worker_count, 0u);
    vyr_effect_descriptor_s* effect = Effect("Ordered");
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    for (const char* name : {"A", "B"}) {
        vyr_effect_descriptor_s* emitter = Emitter(effect, name, 3000.0f);
        Shared(emitter)->emission_type = vyr_emission_area;
        SetGraph(emitter, vyr_graph_base_life, 150.0f);
        SetGraph(emitter, vyr_graph_variation_life, 100.0f);
        SetGraph(emitter, vyr_graph_property_emitter_width, 10.0f);
        vyr__update_emitter_max_life(emitter);
    }
    vyr__update_emitter_states_of_effect(effect);
    const uint32_t handle = Add(effect);
    State(handle)->sort_passes = 2;
    stage->camera_position = {0.0f, 0.0f, -20.0f};
    Step(16.0);
    for (uint32_t t = 0; t < 60; t++) {
        OrderedTick();
        ASSERT_GT(CheckLists(handle), 0u) << "tick " << t;
    }
}

TEST_F(AgeingTest, NothingIsAllocatedOnceTheBanksAndListsHaveGrown) {
    const uint32_t plain = AddEffect(0, 300.0f, 2000.0f);
    const uint32_t ordered = AddEffect(VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER, 300.0f, 2000.0f);
    const uint32_t single = AddEffect(VYR_EFFECT_DRAW_ORDER_BY_AGE, 100.0f, 0.0f, VYR_STATE_SINGLE);
    Shared(EmitterState(single, 0)->descriptor)->spawn_amount = 50;
    Step(16.0);
    for (uint32_t t = 0; t < 60; t++) OrderedTick();
    const int32_t blocks = vyrGetAllocator()->blocks_in_use;
    for (uint32_t t = 0; t < 60; t++) OrderedTick();
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks);
    EXPECT_GT(Bank(plain, 0)->size, 0u);
    EXPECT_GT(CheckLists(ordered), 0u);
    EXPECT_GT(CheckLists(single), 0u);
}

} // namespace

// The per-effect spawn step: the anchor along the emitter's move and at user spawn locations, the
// effect's clocks (loops and bookmarks), spawn delays, host moves spread over an update, expiry
// back to the free lists with a new generation, warm-up steps, the routing of entries, bank growth
// that moves a ring under an ordering list, user spawn locations, the GPU grid walk and the
// record-reading resolvers.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_stage_fixture.h"

#include "spawn/spawn_anchor.h"
#include "spawn/spawn_sequences.h"

namespace {

class SpawnStep : public test_kit::SpawnStageTest {
protected:
    // A live location of `set` at `position`, last at `previous`, with the default settings.
    static void AddLocation(vyr_user_spawn_locations_s* set, vyr_vec3_t position, vyr_vec3_t previous, uint64_t rotation = VYR_PACKED_IDENTITY_ROTATION) {
        // Appends one location to the set's parallel arrays. The active entry has to be pushed
        // before the location, while locations.size is still the new index, and a location and its
        // settings must share that index. The set's flags aren't touched, so a test that turns or
        // sizes a location sets them itself.
        vyr_user_spawn_location_s location = {};
        location.position = position;
        location.previous_position = previous;
        location.flags = VYR_LOCATION_IN_USE;
        location.generation = 1;
        location.rotation = rotation;
        location.previous_age = -1.0;
        vyr_user_spawn_location_settings_s settings = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
        set->active.push_back(set->locations.size);
        set->locations.push_back(location);
        set->settings.push_back(settings);
    }
};

bool NearVec(vyr_vec3_t a, vyr_vec3_t b) {
    return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f;
}

// ------------------------------------------------------------------------------------------------
// The anchor
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnStep, TheAnchorBlendsTheEmittersMoveWithoutRuns) {
    vyr_particle_emitter_state_s emitter = {};
    emitter.world_position = {10.0f, 2.0f, 0.0f};
    emitter.previous_world_position = {0.0f, 2.0f, 4.0f};
    // With no locations and no runs on the entry, the anchor depends on the fraction alone: 0
    // gives the emitter's previous position, 1 the present one and 0.5 the point (5, 2, 2). The
    // particle number, 0 to 2 here, has no effect.
    vyr_spawn_work_entry_s entry = {};
    entry.stage = stage;
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 0, 0.5f), {5.0f, 2.0f, 2.0f})) << "the midpoint";
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 1, 0.0f), emitter.previous_world_position));
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 2, 1.0f), emitter.world_position));
}

TEST_F(SpawnStep, TheAnchorWalksTheRunsAndTakesEachLocationsRotationAndSize) {
    vyr_user_spawn_locations_s set = {};
    AddLocation(&set, {0, 10, 0}, {0, 0, 0});
    // A quarter turn about z: (x, y, z, w) = (0, 0, sin 45°, cos 45°) x 32767.
    const uint64_t quarter = ((uint64_t)(uint16_t)23169 << 48) | ((uint64_t)(uint16_t)23169 << 32);
    AddLocation(&set, {100, 0, 0}, {100, 0, 0}, quarter);
    set.settings.data[1].width = 2.0f;
    set.settings.data[1].height = 3.0f;
    set.settings.data[1].depth = 4.0f;
    set.flags = VYR_LOCATION_SET_ROTATED | VYR_LOCATION_SET_EMITTER_SIZED;

    // The stage keeps the runs of its emitters in one list, and an entry finds its part by
    // first_run and run_count. This leading run names location 5, which the set of two doesn't
    // have, so an entry that read from the start of the list would go wrong at once.
    stage->user_spawn_runs.push_back({5, 7, 1.0f, 0, {0, 0, 0}}); // another emitter's run
    stage->user_spawn_runs.push_back({0, 2, 1.0f, 0, {1, 0, 0}});
    stage->user_spawn_runs.push_back({1, 3, 1.0f, 0, {0, 0, 0}});

    vyr_particle_emitter_state_s emitter = {};
    emitter.rotation = {1, 0, 0, 0};
    vyr_spawn_work_entry_s entry = {};
    entry.stage = stage;
    entry.spawn_locations = &set;
    entry.first_run = 1;
    entry.run_count = 2;
    // Loads the first run before an anchor is asked for: run_end becomes 2, the run's count, and
    // rotation and size multipliers come from its location, here identity and 1.
    vyr__begin_spawn_runs(&entry, emitter);
    EXPECT_EQ(entry.run_end, 2u);
    EXPECT_NEAR(entry.rotation.w, 1.0f, 1e-4f);
    EXPECT_EQ(entry.size_multipliers[0], 1.0f);

    // A run spreads its particles back along the location's last move: of 2 particles, number 0 is
    // at (0, 10, 0) and number 1 half way to (0, 0, 0). The run's own offset (1, 0, 0) is added to
    // both.
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 0, 0.0f), {1, 10, 0})) << "a run's first particle at the location now";
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 1, 0.0f), {1, 5, 0})) << "the next one half way back";
    EXPECT_EQ(entry.current_run, 0u);
    // Particle 2 reaches run_end, so the anchor call itself moves the entry on to the next run:
    // run_end grows by 3 to 5, and rotation and size are reloaded. They fit a particle only after
    // its anchor has been asked for.
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 2, 0.0f), {100, 0, 0}));
    EXPECT_EQ(entry.current_run, 1u);
    EXPECT_EQ(entry.run_end, 5u);
    EXPECT_NEAR(entry.rotation.z, 0.70710677f, 1e-4f) << "the second location's turn";
    EXPECT_EQ(entry.size_multipliers[0], 2.0f);
    EXPECT_EQ(entry.size_multipliers[2], 4.0f);
    EXPECT_TRUE(NearVec(vyr__spawn_anchor(&entry, emitter, 9, 0.0f), {100, 0, 0})) << "past the last run it stays in the last run";
    EXPECT_EQ(entry.current_run, 1u);

    set.locations.free();
    set.settings.free();
    set.active.free();
}

// ------------------------------------------------------------------------------------------------
// Clocks, delays, moves
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnStep, LoopsWrapTheAgeAndClearTheCrossedBookmarks) {
    SetStep(stage, 16.0);
    vyr_effect_descriptor_s* effect = Effect("Loop");
    effect->common.loop_length = 1000.0f;
    effect->bookmarks[0].time = 100.0f;
    effect->bookmarks[2].time = 300.0f; // after the free slot at 1: never reached
    const uint32_t handle = Add(effect);
    vyr_effect_state_s* state = State(handle);
    // One 16 ms step takes the age from 990 to 1006 and the loop takes off 1000. The crossed bit
    // is set by hand to show that the wrap clears it; at age 6 the bookmark at 100 isn't due again
    // yet.
    state->age = 990.0;
    state->bookmarks_crossed = 0x1;
    Tick();
    EXPECT_DOUBLE_EQ(state->age, 6.0);
    EXPECT_EQ(state->bookmarks_crossed, 0u);
    while (state->age < 400.0) Tick();
    EXPECT_EQ(state->bookmarks_crossed, 0x1u) << "the zero ends the chain";

    // Without a loop the clock is the running time less the warm-up.
    vyr_effect_descriptor_s* plain = Effect("Plain");
    plain->bookmarks[0].time = 50.0f;
    plain->bookmarks[1].time = 70.0f;
    plain->warmup_time = 40.0f;
    const uint32_t second = Add(plain);
    // Takes the effect out of the warm-up queue, both flag and list, so that the ticks below run
    // the clock up from its start. It begins at 16 - 40 = -24, below both bookmarks.
    State(second)->state_flags &= ~VYR_EFFECT_WARMUP_QUEUED;
    stage->warmup_lists[0].clear();
    std::vector<uint8_t> crossed;
    for (uint32_t i = 0; i < 8; i++) {
        Tick();
        crossed.push_back(State(second)->bookmarks_crossed);
    }
    // running time 16, 32, ... ; t = running time - 40 reaches 50 at 96 and 70 at 112.
    EXPECT_EQ(crossed, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 3, 3}));
}

TEST_F(SpawnStep, ADelayedEmitterNeitherAgesNorSpawnsButKeepsTheEffectAlive) {
    vyr_effect_descriptor_s* effect = Effect("Late");
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 50.0f);
    // At 20 ms a tick the delay lasts 25 ticks, so index 24 is the first to spawn, and 50 per
    // second gives 1 particle a tick. After 26 ticks the emitter has aged 2 ticks, 40 ms. If the
    // wait counted as idle time, a long delay could expire the effect before it spawned.
    emitter->common.delay_spawning = 500.0f;
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    const std::vector<uint32_t> counts = Counts(row, 26);
    for (uint32_t t = 0; t < 24; t++) EXPECT_EQ(counts[t], 0u) << "tick " << t;
    EXPECT_EQ(counts[24], 1u) << "the effect reaches 500 ms on its 25th tick";
    EXPECT_EQ(counts[25], 1u);
    EXPECT_EQ(State(handle)->idle_time, 0.0f);
    EXPECT_DOUBLE_EQ(stage->particle_emitter_states.data[row].age, 40.0) << "aged only since the delay ended";
}

// A looping effect goes back into its emitter's delay while the emitter's particles still live:
// they keep their instance rows, counted in the buffer and the effect's ranges, and stale offsets
// of the last tick are not reused.
TEST_F(SpawnStep, LiveParticlesKeepTheirInstancesWhileALoopTakesTheEmitterBackIntoItsDelay) {
    vyr_effect_descriptor_s* effect = Effect("Looping");
    effect->common.loop_length = 1000.0f;
    vyr_effect_descriptor_s* first = Emitter(effect, "A", 50.0f);
    Emitter(effect, "B", 50.0f);
    // Only the first emitter is delayed. It spawns from 200 ms to the end of the loop and then
    // waits again while its earlier particles live on. The second goes on spawning, so its rows
    // could run into the first one's if those weren't counted.
    first->common.delay_spawning = 200.0f;
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    while (State(handle)->age < 900.0) Tick();
    const uint32_t live_before = Bank(handle, 0)->size;
    ASSERT_GT(live_before, 0u);
    while (State(handle)->age >= 100.0) Tick(); // the tick that wraps the effect's age
    ASSERT_LT(State(handle)->age, 200.0);
    // A box left from an earlier tick must not survive the step. The minimum restarts at the
    // largest float, so that the first position compared with it replaces it.
    stage->particle_emitter_states.data[row].bounds_min = {-5.0f, -5.0f, -5.0f}; // as the last control job left them
    Tick(); // a whole tick inside the delay
    const vyr_particle_emitter_state_s* delayed = &stage->particle_emitter_states.data[row];
    EXPECT_EQ(delayed->bounds_min.x, 3.4028235e38f) << "the bounds start afresh";
    const uint32_t live = Bank(handle, 0)->size;
    const uint32_t others = Bank(handle, 1)->size;
    EXPECT_EQ(delayed->instance_count, live);
    EXPECT_EQ(stage->instances[0].count, live + others) << "every live particle has a row of the buffer";
    EXPECT_EQ(State(handle)->instance_total, live + others);
    EXPECT_EQ(stage->layer_counts[0], live + others);
    const vyr_particle_emitter_state_s* other = &stage->particle_emitter_states.data[EmitterRow(handle, 1)];
    // Two half-open ranges are apart when one ends at or before the start of the other. An offset
    // kept from the last tick could fail this once the other emitter's count has changed.
    const bool apart = delayed->instance_offset + delayed->instance_count <= other->instance_offset ||
                       other->instance_offset + other->instance_count <= delayed->instance_offset;
    EXPECT_TRUE(apart) << "the two emitters' rows do not overlap";
}

TEST_F(SpawnStep, AHostMoveIsSpreadOverTheTicksOfAnUpdateAndATeleportJumps) {
    vyr_effect_descriptor_s* effect = Effect("Move");
    const uint32_t handle = Add(effect);
    Tick();
    vyr_effect_state_s* state = State(handle);
    state->local_position = {30.0f, 0.0f, 0.0f};
    const float expected[3] = {10.0f, 20.0f, 30.0f};
    // Each tick covers 1 / ticks_remaining of the distance still left: 30 / 3, then 20 / 2, then
    // 10 / 1, so 10 each time. Dividing by the ticks left and not by the total makes the last one
    // land on the target.
    for (uint32_t n = 3; n >= 1; n--) {
        stage->ticks_remaining = n;
        Tick();
        EXPECT_FLOAT_EQ(state->world_position.x, expected[3 - n]) << n << " ticks left";
    }
    state->local_position = {-60.0f, 0.0f, 0.0f};
    // Without the flag, 3 ticks left would cover a third of the 90 units and stop at 0. The
    // teleport goes the whole way in one tick and takes the previous position along, so nothing is
    // blended across the gap.
    state->state_flags |= VYR_EFFECT_TELEPORT;
    stage->ticks_remaining = 3;
    Tick();
    EXPECT_FLOAT_EQ(state->world_position.x, -60.0f);
    EXPECT_FLOAT_EQ(state->previous_world_position.x, -60.0f) << "no motion trail";
    stage->ticks_remaining = 0;
}

// ------------------------------------------------------------------------------------------------
// Expiry
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnStep, AnIdleEffectExpiresAndItsSlotGoesBackWithANewGeneration) {
    // 20 ms ticks reach the 1000 ms timeout exactly on the 50th idle tick, which still lives.
    vyr_effect_descriptor_s* effect = Effect("Idle");
    const uint32_t handle = Add(effect);
    // A handle holds the slot in its low 16 bits and the slot's generation above them. Release
    // raises the generation from 1 to 2, which keeps the old handle invalid even after the slot is
    // used again.
    const uint32_t slot = handle & 0xFFFF;
    uint32_t ticks = 0;
    // Marking and releasing are two steps: a marked effect stays in the active list with a valid
    // handle, and the following tick frees its slot. The cap of 100 keeps a missed expiry from
    // looping for ever.
    while (!(State(handle)->state_flags & VYR_EFFECT_HARD_EXPIRED) && ticks < 100) {
        Tick();
        ticks++;
    }
    EXPECT_EQ(ticks, 51u) << "marked on the first idle tick past the timeout";
    EXPECT_EQ(stage->active_effects[stage->active_list].size, 1u) << "one more tick";
    EXPECT_TRUE(vyr__effect_handle_valid(stage, handle));
    Tick();
    EXPECT_EQ(stage->active_effects[stage->active_list].size, 0u);
    EXPECT_FALSE(vyr__effect_handle_valid(stage, handle));
    EXPECT_EQ(stage->effect_generations.data[slot], 2u);
    ASSERT_EQ(stage->free_effects.size, 1u);
    EXPECT_EQ(stage->free_effects.data[0].slot, slot);
    EXPECT_EQ(Add(Effect("Next")), (2u << 16) | slot) << "the slot is reused under its new generation";
}

TEST_F(SpawnStep, AnExpiringEffectReleasesItsEmittersAndBanks) {
    vyr_effect_descriptor_s* effect = Effect("Spent");
    Emitter(effect, "E", 0.0f); // spawns nothing, so the effect idles
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    // The bank number is read now because expiry sets the emitter's particle_bank to VYR_NONE.
    const uint32_t bank = EmitterState(handle, 0)->particle_bank;
    while (!(State(handle)->state_flags & VYR_EFFECT_HARD_EXPIRED)) Tick();
    EXPECT_EQ(State(handle)->emitters[stage->active_list].size, 0u) << "no emitter is carried on";
    ASSERT_EQ(stage->free_particle_emitters.size, 1u);
    EXPECT_EQ(stage->free_particle_emitters.data[0], row);
    EXPECT_EQ(stage->particle_emitter_states.data[row].particle_bank, VYR_NONE);
    // Taking a bank by the emitter's path hash shows that expiry put it back under that key. The
    // next tick frees the effect itself and must not add the emitter's row again, or one row could
    // be handed out twice.
    EXPECT_EQ(vyr__take_particle_bank(stage, effect->children.data[0]->path_hash), bank) << "the bank waits in its pool";
    Tick();
    EXPECT_EQ(stage->free_effects.size, 1u);
    EXPECT_EQ(stage->free_particle_emitters.size, 1u) << "released once";
}

TEST_F(SpawnStep, AnEffectAtUserSpawnLocationsNeverIdles) {
    vyr_effect_descriptor_s* effect = Effect("Host");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    const uint32_t handle = Add(effect);
    // 100 ticks of 20 ms are twice the 1000 ms timeout, and the effect has neither emitters nor
    // locations. It has to wait all the same, since locations can be added later; soft expiry ends
    // that exemption.
    for (uint32_t i = 0; i < 100; i++) Tick();
    EXPECT_EQ(State(handle)->idle_time, 0.0f);
    EXPECT_TRUE(vyr__effect_handle_valid(stage, handle));
    // Soft-expired it idles like any other.
    State(handle)->state_flags |= VYR_EFFECT_SOFT_EXPIRED;
    Tick();
    EXPECT_GT(State(handle)->idle_time, 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Warm-up, routing and banks
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnStep, AWarmUpStepKeepsTheListsAndReservesNoInstances) {
    vyr_effect_descriptor_s* effect = Effect("Warm");
    Emitter(effect, "E", 100.0f);
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    vyr__stage_set_flags(stage, VYR_STAGE_WARMING_UP);
    const uint32_t current = stage->active_list;
    // Warm-up steps one effect several times in a row, so a step must not append to the next
    // tick's list, or the effect would be listed once per step. Emptying that list first makes an
    // append show.
    stage->active_effects[current ^ 1u].clear();
    for (uint32_t i = 0; i < 3; i++) {
        stage->spawn_work_entries.clear();
        stage->control_emitters.clear();
        vyr__simulate_effect_spawn(stage, stage->active_effects[current].data[0], current);
    }
    vyr__stage_clear_flags(stage, VYR_STAGE_WARMING_UP);
    EXPECT_EQ(stage->active_list, current);
    EXPECT_EQ(stage->active_effects[current].size, 1u) << "nothing appended";
    EXPECT_EQ(stage->active_effects[current ^ 1u].size, 0u);
    EXPECT_EQ(State(handle)->emitters[current].size, 1u);
    ASSERT_EQ(stage->control_emitters.size, 1u);
    EXPECT_EQ(stage->control_emitters.data[0], row);
    EXPECT_EQ(stage->instances[0].count, 0u);
    EXPECT_EQ(Bank(handle, 0)->size, 6u) << "the particles are spawned";
    // Each step spawns 100 * 0.02 = 2 particles, 6 in three steps. The third starts with 4 alive
    // and adds an upper bound of 3, one above the 2 it spawns, while the instance buffer's own
    // count stays 0.
    EXPECT_EQ(stage->particle_emitter_states.data[row].instance_count, 4u + 3u) << "live plus the bound, not reserved";
}

TEST_F(SpawnStep, PlainEntriesGoToTheQueueAtOnceOrderedOnesAreParkedWithTheirOrderingRecords) {
    vyr_effect_descriptor_s* plain = Effect("Plain");
    Emitter(plain, "E", 100.0f);
    vyr_effect_descriptor_s* ordered = Effect("Ordered");
    ordered->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    Emitter(ordered, "E", 100.0f);
    const uint32_t a = Add(plain);
    const uint32_t b = Add(ordered);
    const uint32_t row_a = EmitterRow(a, 0), row_b = EmitterRow(b, 0);
    Tick();
    // The one parked entry is the ordered emitter's; the plain one isn't held back. An ordering
    // list can still grow while the effect is being stepped, and growth can move the records that
    // a job already running would write to.
    ASSERT_EQ(stage->queued_spawn_entries.size, 1u);
    EXPECT_EQ(stage->queued_spawn_entries.data[0], EntryOf(row_b));
    EXPECT_EQ(EntryOf(row_a)->spawn_count, 2u);
    EXPECT_EQ(EntryOf(row_a)->depth_list, nullptr);
    const vyr_spawn_work_entry_s* entry = EntryOf(row_b);
    ASSERT_NE(entry->depth_list, nullptr);
    EXPECT_EQ(entry->depth_list, &State(b)->layer_instances[0]);
    // The step appends one record per reserved particle and keeps the index of the first, so the
    // job knows which records are its own. On the second tick that index is 2, behind the first
    // tick's two.
    EXPECT_EQ(entry->depth_list_start, 0u);
    ASSERT_EQ(entry->depth_list->size, 2u);
    EXPECT_EQ(entry->depth_list->data[1].particle_id, VYR_NONE) << "unused until the spawn job writes it";
    // The uid counter is the row times a large odd constant plus the particles spawned before, in
    // wrapping 32-bit arithmetic. That spaces the rows' uids apart, and the second tick's + 2 goes
    // on where the first two uids ended.
    EXPECT_EQ(entry->uid_counter, row_b * 0x9E3779B9u);
    Tick();
    EXPECT_EQ(EntryOf(row_b)->depth_list_start, 2u);
    EXPECT_EQ(EntryOf(row_b)->uid_counter, row_b * 0x9E3779B9u + 2u);
    EXPECT_EQ(EntryOf(row_b)->bank_start, 2u);
    EXPECT_EQ(State(b)->layer_ranges[VYR_LAYER_RANGE_LIST_START], 2u);
}

TEST_F(SpawnStep, ABankThatGrowsFromAMovedRingRewritesItsOrderingRecords) {
    vyr_effect_descriptor_s* effect = Effect("Ordered");
    effect->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    Emitter(effect, "E", 5000.0f); // 100 per tick
    const uint32_t handle = Add(effect);
    vyr_soa_buffer_s* bank = Bank(handle, 0);
    const uint32_t index = EmitterState(handle, 0)->particle_bank;
    vyr_particle_soa_s* arrays = &stage->particle_arrays[index];
    vyr_vector_t<vyr_depth_entry_s>* list = &State(handle)->layer_instances[0];
    ASSERT_EQ(bank->capacity, 104u);
    // 60 live particles in a ring that starts at row 50 and wraps.
    bank->start_index = 50;
    // Rows 50 to 103 hold the first 54 particles and rows 0 to 5 the other 6. Particle and record
    // point at each other, the record by bank number << 20 | row, the particle by depth_index. The
    // depth k tells which particle a record belongs to once its id has changed.
    bank->size = 60;
    list->clear();
    for (uint32_t k = 0; k < 60; k++) {
        const uint32_t row = (50 + k) % bank->capacity;
        arrays->depth_index[row] = k;
        list->push_back({(index << 20) | row, (float)k});
    }
    Tick();
    // 60 live and 100 new particles don't fit in 104 rows, so the bank grows and is laid out from
    // row 0 in ring order. Particle 54 moves from row 0 to row 54, for example, and a record with
    // its old id would point at another particle.
    ASSERT_GE(bank->capacity, 160u);
    EXPECT_EQ(bank->start_index, 0u);
    EXPECT_EQ(bank->size, 160u);
    ASSERT_EQ(list->size, 160u);
    for (uint32_t k = 0; k < 60; k++) {
        EXPECT_EQ(list->data[k].particle_id, (index << 20) | k) << "particle " << k;
        EXPECT_EQ(list->data[k].depth, (float)k);
    }
}

// ------------------------------------------------------------------------------------------------
// User spawn locations and grids
// ------------------------------------------------------------------------------------------------

TEST_F(SpawnStep, AtUserSpawnLocationsTheCountIsSharedOverRunsAndTheEntryIsParked) {
    vyr_effect_descriptor_s* effect = Effect("Host");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 500.0f); // 10 per tick at each location
    Shared(emitter)->emission_type = vyr_emission_point;
    // Stepped angles give each run a position to carry on from: sequence_start is 0 on the first
    // tick with locations and 10 on the second, after 10 particles at that location.
    Properties(emitter)->emission_steps.distribution = 1; // a Point emitter stepping its angles
    const uint32_t handle = Add(effect);
    const uint32_t row = EmitterRow(handle, 0);
    vyr_user_spawn_locations_s* set = State(handle)->spawn_locations;
    ASSERT_NE(set, nullptr);
    Tick();
    EXPECT_EQ(EntryOf(row)->spawn_count, 0u) << "no location yet";
    EXPECT_EQ(EntryOf(row)->run_count, 0u);

    AddLocation(set, {0, 0, 0}, {0, 0, 0});
    AddLocation(set, {5, 0, 0}, {5, 0, 0});
    set->locations.data[0].age = set->locations.data[1].age = 100.0;
    for (uint32_t tick = 0; tick < 2; tick++) {
        Tick();
        vyr_spawn_work_entry_s* entry = EntryOf(row);
        EXPECT_EQ(entry->spawn_locations, set);
        // The rate holds for each location, so 500 * 0.02 = 10 particles at 2 locations make 20,
        // split into one run per location.
        EXPECT_EQ(entry->spawn_count, 20u);
        ASSERT_EQ(entry->run_count, 2u);
        ASSERT_EQ(stage->queued_spawn_entries.size, 1u);
        EXPECT_EQ(stage->queued_spawn_entries.data[0], entry);
        const vyr_user_spawn_run_s* runs = stage->user_spawn_runs.data + entry->first_run;
        EXPECT_EQ(runs[0].count, 10u);
        EXPECT_EQ(runs[1].count, 10u);
        EXPECT_EQ(entry->run_end, runs[0].count);
        // Each location counts its own angle steps.
        EXPECT_EQ(runs[0].sequence_start, tick * 10u);
        EXPECT_EQ(runs[1].sequence_start, tick * 10u);
    }
    EXPECT_DOUBLE_EQ(set->locations.data[0].age, 140.0) << "the step ages the locations";
}

TEST_F(SpawnStep, GridWalkIndexesInvertTheMarch) {
    struct Case {
        uint32_t type, flags;
        uint32_t dims[3];
    };
    // The walk index turns coordinates back into the point number. The areas here are at least 3
    // thick in x: at 1 a side point comes twice in a ring, and a point with two numbers has no
    // single inverse.
    const Case cases[] = {
        {2, VYR_GRID_MODE_ON, {1, 5, 1}},
        {4, VYR_GRID_MODE_ON, {3, 4, 1}},
        {9, VYR_GRID_MODE_ON, {7, 1, 1}},
        {1, VYR_GRID_MODE_ON | VYR_GRID_MODE_FILL_AREA, {3, 3, 3}},
        {1, VYR_GRID_MODE_ON | VYR_GRID_MODE_OPEN_ENDS, {3, 4, 2}},
        {1, VYR_GRID_MODE_ON | VYR_GRID_MODE_OPEN_ENDS, {4, 1, 3}},
        {1, VYR_GRID_MODE_ON, {3, 3, 3}},
        {1, VYR_GRID_MODE_ON, {4, 1, 3}},
        {1, VYR_GRID_MODE_ON, {3, 3, 1}},
    };
    for (const Case& c : cases) {
        const uint32_t n = vyr__grid_pass_points(c.type, c.flags, c.dims);
        for (uint32_t i = 0; i < n; i++) {
            uint32_t point[3];
            vyr__grid_march_point(c.type, c.flags, c.dims, i, point);
            EXPECT_EQ(vyr__grid_walk_index(c.type, c.flags, c.dims, point), i) << "type " << c.type << " flags " << c.flags << " point " << i;
        }
    }
    const uint32_t closed[3] = {3, 3, 3};
    EXPECT_EQ(vyr__grid_pass_points(1, VYR_GRID_MODE_ON, closed), 26u);
    const uint32_t far[3] = {9, 9, 9};
    // A line uses y alone, so 9 is held to 3 - 1 = 2, which is also the index.
    EXPECT_EQ(vyr__grid_walk_index(2, VYR_GRID_MODE_ON, closed, far), 2u) << "coordinates are clamped to the grid";
}

TEST_F(SpawnStep, AGeneratedGridAtUserLocationsCarriesItsCursor) {
    vyr_effect_descriptor_s* effect = Effect("Grid");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 500.0f); // 10 per tick
    emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;        // no GPU range here: spawned on the CPU
    emitter->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
    emitter->common.state_flags &= ~VYR_STATE_GRID_SPAWN_CLOCKWISE;
    Shared(emitter)->emission_type = vyr_emission_area;
    Shared(emitter)->grid_rows = 3;
    Shared(emitter)->grid_columns = 3;
    Shared(emitter)->grid_depth = 1;
    const uint32_t handle = Add(effect);
    AddLocation(State(handle)->spawn_locations, {0, 0, 0}, {0, 0, 0});
    const uint32_t row = EmitterRow(handle, 0);
    // A 3 x 3 face walked in reverse (Area without grid_spawn_clockwise): 10 points step back by 1.
    Tick();
    // The face has 9 points, so 10 steps in reverse from point 0 wrap to (0 - 10) mod 9 = 8, which
    // is x = 8 % 3 = 2 and y = 8 / 3 = 2. The second tick starts there and ends at point 7, so (1,
    // 2).
    EXPECT_EQ(EntryOf(row)->grid_start, 0u);
    EXPECT_EQ(stage->particle_emitter_states.data[row].cursor[0], 2.0f);
    EXPECT_EQ(stage->particle_emitter_states.data[row].cursor[1], 2.0f);
    Tick();
    EXPECT_EQ(EntryOf(row)->grid_start, 8u);
    EXPECT_EQ(stage->particle_emitter_states.data[row].cursor[0], 1.0f);
    EXPECT_EQ(stage->particle_emitter_states.data[row].cursor[1], 2.0f);
}

TEST_F(SpawnStep, TheResolversReadTheEmittersGraphsAtTheSpawnsAgeAndTheGlobalValues) {
    vyr_effect_descriptor_s* effect = Effect("Values");
    // Both uniform-size flags are cleared, this one and the emitter's below, so that the height
    // comes from its own graph and global factor, 6 * 2 = 12. The host's width multiplier changes
    // the width alone.
    effect->effect_flags &= ~VYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    SetGraph(effect, vyr_graph_global_splatter, 3.0f);
    SetGraph(effect, vyr_graph_global_width, 0.5f);
    SetGraph(effect, vyr_graph_global_height, 2.0f);
    SetGraph(effect, vyr_graph_global_yaw_spin, 4.0f);
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 50.0f);
    SetGraph(emitter, vyr_graph_property_splatter, 2.0f);
    SetGraph(emitter, vyr_graph_property_emission_range, 1.5f);
    SetGraph(emitter, vyr_graph_base_width, 4.0f);
    SetGraph(emitter, vyr_graph_base_height, 6.0f);
    SetGraph(emitter, vyr_graph_variation_height, 1.0f);
    SetGraph(emitter, vyr_graph_base_yaw_spin, 0.25f);
    emitter->common.property_flags &= ~VYR_PROPERTY_BASE_UNIFORM_SIZE;
    const uint32_t handle = Add(effect);
    State(handle)->particle_width_multiplier = 2.0f;
    EmitterState(handle, 0)->local_rotation[1] = 1.0f;
    Tick();
    const uint32_t row = EmitterRow(handle, 0);
    const vyr_spawn_work_entry_s* entry = EntryOf(row);
    const vyr_particle_emitter_state_s& state = stage->particle_emitter_states.data[row];
    const vyr_spawn_emission_s emission = vyr__resolve_spawn_emission(entry, state);
    EXPECT_FLOAT_EQ(emission.splatter, 6.0f);
    EXPECT_FLOAT_EQ(emission.range, 1.5f);
    const vyr_spawn_size_s size = vyr__resolve_spawn_size(entry, state);
    EXPECT_FLOAT_EQ(size.width, 4.0f) << "4 x 0.5 x the host's 2";
    EXPECT_FLOAT_EQ(size.height, 12.0f);
    EXPECT_FLOAT_EQ(size.height_variation, 2.0f);
    EXPECT_FLOAT_EQ(vyr__resolve_spawn_spin(entry, state).yaw, 1.0f);
    EXPECT_LT(entry->rotation.w, 0.99f) << "the entry carries the emitter's turned rotation";
    EXPECT_EQ(entry->rotation.w, state.rotation.w);
    EXPECT_EQ(entry->rotation.z, state.rotation.z);
}

// The spawn step and the spawn job together: what the step reserves, the job it queues fills in.
TEST_F(SpawnStep, TheQueuedJobsFillEveryReservedRow) {
    vyr_effect_descriptor_s* effect = Effect("Fountain");
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 100.0f);
    SetGraph(emitter, vyr_graph_base_life, 1000.0f);
    SetGraph(emitter, vyr_graph_variation_life, 0.0f);
    const uint32_t handle = Add(effect);
    Tick();
    Tick();
    const vyr_soa_buffer_s* bank = Bank(handle, 0);
    const vyr_particle_soa_s* particles = (const vyr_particle_soa_s*)bank->user_structure;
    ASSERT_EQ(bank->size, 4u) << "two particles a tick at 100 per second and 20 ms ticks";
    std::vector<uint32_t> uids;
    for (uint32_t i = 0; i < bank->size; i++) {
        // The live particles form a ring, so the row wraps at the capacity. An age can't pass 40
        // ms, the length of the two ticks run.
        const uint32_t row = (bank->start_index + i) % bank->capacity;
        EXPECT_FLOAT_EQ(particles->inverse_max_age[row], 1.0f / 1000.0f) << "row " << row;
        EXPECT_GE(particles->age[row], 0.0f);
        EXPECT_LE(particles->age[row], 40.0f);
        EXPECT_EQ(particles->flags[row] & VYR_PARTICLE_DEAD, 0u);
        EXPECT_FLOAT_EQ(particles->position_x[row], 0.0f);
        EXPECT_FLOAT_EQ(particles->position_y[row], 0.0f);
        EXPECT_FLOAT_EQ(particles->position_z[row], 0.0f);
        uids.push_back(particles->uid[row]);
    }
    // std::unique only drops equal neighbours, so the uids have to be sorted first.
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end()) << "every particle has its own uid";
    EXPECT_EQ(EmitterState(handle, 0)->spawn_counter, 4u);
}

} // namespace

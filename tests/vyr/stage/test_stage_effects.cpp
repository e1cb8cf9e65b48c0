// Effects in a stage: the handle lifecycle (slots, generations, stale handles, reused slots), the
// reset state and the emitter rows, pooled banks and spawn-location lists reused without allocating,
// refusals that change nothing, warm-up, templates, links between emitters, the bank and list layouts,
// ribbon buckets, GPU eligibility, user spawn-location sets, the walks over a stage's effects, and
// adding from several threads at once.

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"
#include "stage/spawn_locations.h"
#include "stage/stage_effects.h"
#include "stage/stage_update.h"

namespace {

// The default stage is small on purpose: 8 effects, 6 particle emitters and 3 ribbon emitters, so
// that a few adds exhaust a pool. Tests build descriptors with Effect, Emitter and Ribbon, add
// them, and then look at the stage's arrays directly through State, Particle and Snapshot.
class StageEffects : public test_kit::StagesTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        stage = NewStage(8, 6, 3);
    }

    vyr_stage_s* NewStage(uint32_t max_effects, uint32_t max_emitters, uint32_t max_ribbon_emitters) {
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = max_effects;
        info.max_emitters = max_emitters;
        info.max_ribbon_emitters = max_ribbon_emitters;
        vyr_stage_s* created = KeptStage(info);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_NE(created, nullptr);
        return created;
    }

    // A root effect with `particles` particle emitters and `ribbons` ribbon emitters, all enabled.
    vyr_effect_descriptor_s* Effect(const char* name, uint32_t particles, uint32_t ribbons = 0) {
        // All particle emitters come before the ribbons, so children.data[0] is P0 and the first
        // ribbon sits at index `particles`. The ribbons have 4 segments each and therefore share a
        // bucket.
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, name);
        for (uint32_t i = 0; i < particles; i++) Emitter(effect, ("P" + std::to_string(i)).c_str());
        for (uint32_t i = 0; i < ribbons; i++) Ribbon(effect, ("R" + std::to_string(i)).c_str(), 4);
        return effect;
    }
    // The enabled flag is set by hand because adding an effect builds no row for a child without
    // it.
    vyr_effect_descriptor_s* Emitter(vyr_effect_descriptor_s* effect, const char* name) {
        vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, name);
        emitter->common.state_flags |= VYR_STATE_ENABLED;
        return emitter;
    }
    // The segment count picks the bucket that the ribbon emitter joins when its effect is added.
    vyr_effect_descriptor_s* Ribbon(vyr_effect_descriptor_s* effect, const char* name, uint32_t segments) {
        vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, name);
        ribbon->common.state_flags |= VYR_STATE_ENABLED;
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = segments;
        return ribbon;
    }

    // Takes the slot from the low 16 bits and leaves the generation unchecked, so a handle whose
    // slot was reused reads the new effect's state.
    vyr_effect_state_s* State(uint32_t handle) { return &stage->effect_states.data[handle & 0xFFFF]; }
    // `i` counts the particle emitter rows that were built, in child order. Ribbon emitters live
    // in another pool and children that were left out have no row, so `i` can differ from the
    // child index. Look the pointer up again after an add or a removal.
    vyr_particle_emitter_state_s* Particle(uint32_t handle, uint32_t i) {
        return &stage->particle_emitter_states.data[State(handle)->emitters[stage->active_list].data[i]];
    }

    // Everything adding may change, to show that a refusal changed nothing.
    struct Snapshot {
        // Only sizes are kept, of the live rows as well as the free lists. A refused add that took
        // a row and gave it back through a free list would still change a pair of these numbers.
        uint32_t effects, active, free_effects, particles, free_particles, ribbons, free_ribbons, banks, lists, buckets;
        bool operator==(const Snapshot& o) const {
            return effects == o.effects && active == o.active && free_effects == o.free_effects && particles == o.particles &&
                   free_particles == o.free_particles && ribbons == o.ribbons && free_ribbons == o.free_ribbons && banks == o.banks &&
                   lists == o.lists && buckets == o.buckets;
        }
    };
    // Takes the stage as a parameter and counts the current one of the two active lists.
    Snapshot Take(vyr_stage_s* s) {
        return {s->effect_states.size, s->active_effects[s->active_list].size, s->free_effects.size, s->particle_emitter_states.size,
                s->free_particle_emitters.size, s->ribbon_emitter_states.size, s->free_ribbon_emitters.size, s->particle_banks.size,
                s->spawn_location_lists.size, s->ribbon_buckets.size()};
    }

    vyr_stage_s* stage = nullptr;
};

// ------------------------------------------------------------------------------------------------
// Handles and the reset state
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, HandlesNameSlotsAndAdvanceTheirGenerationWhenRemoved) {
    // A handle is generation << 16 | slot, and a slot's first generation is 1, so the first two
    // adds give 0x10000 and 0x10001.
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    const uint32_t first = vyr__add_effect_to_stage(stage, fire);
    const uint32_t second = vyr__add_effect_to_stage(stage, fire);
    EXPECT_EQ(first, (1u << 16) | 0u);
    EXPECT_EQ(second, (1u << 16) | 1u) << "one descriptor twice takes two slots";
    EXPECT_TRUE(vyr__effect_handle_valid(stage, first));
    EXPECT_TRUE(vyr__effect_handle_valid(stage, second));
    ASSERT_EQ(stage->active_effects[stage->active_list].size, 2u);

    vyr__remove_effect_from_stage(stage, first);
    EXPECT_FALSE(vyr__effect_handle_valid(stage, first)) << "a removed effect's handle is stale";
    EXPECT_TRUE(vyr__effect_handle_valid(stage, second));
    // The removal itself moves slot 0 from generation 1 to 2, which is what turns the old handle
    // stale before the slot is reused.
    EXPECT_EQ(stage->effect_generations.data[0], 2u);
    ASSERT_EQ(stage->free_effects.size, 1u);
    EXPECT_EQ(stage->active_effects[stage->active_list].size, 1u);
    // Without the generation check, slot 0 would enter the free list twice and two later effects
    // could end up sharing it.
    vyr__remove_effect_from_stage(stage, first); // a stale handle removes nothing
    EXPECT_EQ(stage->free_effects.size, 1u);

    // Marks the one free row, so the next add can be seen to take exactly this row: the depth
    // survives and the sort key goes back to 0.
    stage->free_effects.data[0].depth = 7.5f;
    stage->free_effects.data[0].sort_key = 9;
    const uint32_t again = vyr__add_effect_to_stage(stage, fire);
    EXPECT_EQ(again, (2u << 16) | 0u) << "the reused slot with generation + 1";
    EXPECT_FALSE(vyr__effect_handle_valid(stage, first));
    // Removing the first effect left the second alone at index 0 of the list, so the new row is at
    // index 1 although it names slot 0.
    const vyr_effect_index_s& row = stage->active_effects[stage->active_list].data[1];
    EXPECT_EQ(row.slot, 0u);
    EXPECT_EQ(row.depth, 7.5f) << "the popped row's depth";
    EXPECT_EQ(row.sort_key, 0u);

    // This check only turns away the invalid constant; handles the stage never gave out pass it.
    // Whether a handle still names a live effect is answered by vyr__effect_handle_valid.
    for (uint32_t handle : {0u, 1u, 0x12345u, (5u << 16) | 3u}) EXPECT_TRUE(vyr_EffectIDIsValid(handle)) << handle;
    EXPECT_FALSE(vyr_EffectIDIsValid(VYR_INVALID_EFFECT_HANDLE));
    EXPECT_EQ(vyr_AddRawEffectToStage(stage, fire), 0u);
    EXPECT_EQ(vyr_AddRawEffectToStage(nullptr, nullptr), 0u);
    EXPECT_EQ(stage->active_effects[stage->active_list].size, 2u) << "a raw add adds nothing";
}

TEST_F(StageEffects, AddingResetsTheStateAndBuildsOneRowPerEnabledEmitter) {
    // The children are A, Off, Hidden, Trail and B, in that order. Off and Hidden get no row,
    // which leaves A, Trail and B with the indexes 0, 1 and 2 within the effect.
    vyr_effect_descriptor_s* fire = Effect("Fire", 0);
    vyr_effect_descriptor_s* a = Emitter(fire, "A");
    vyr_effect_descriptor_s* off = Emitter(fire, "Off");
    // There are two ways for a child to be left out: Off isn't enabled, while Hidden stays enabled
    // and is skipped for its hidden flag.
    off->common.state_flags &= ~VYR_STATE_ENABLED;
    vyr_effect_descriptor_s* hidden = Emitter(fire, "Hidden");
    hidden->common.state_flags |= VYR_STATE_HIDDEN;
    Ribbon(fire, "Trail", 4);
    vyr_effect_descriptor_s* b = Emitter(fire, "B");
    // These descriptor values differ from a fresh state's defaults, so each can be recognised in
    // the effect state after the add.
    fire->effect_flags = VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    fire->sort_passes = 3;
    fire->bookmarks[2].time = 250.0f;
    fire->user_data = (void*)0x1234;
    // The cached flags are carried into the emitter's own state flags, while the camera property
    // turns into a state flag with another name, VYR_EMITTER_STATE_FACE_CAMERA.
    a->cached_state_flags = vyr_state_single;
    a->common.property_flags |= VYR_PROPERTY_ORIENT_TO_CAMERA;

    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    const vyr_effect_state_s* state = State(handle);
    EXPECT_EQ(state->descriptor, fire);
    EXPECT_EQ(state->library, library);
    EXPECT_EQ(state->graph_list_index, fire->common.graph_list);
    EXPECT_EQ(state->transform_graph_list_index, fire->common.transform_graph_list);
    EXPECT_EQ(state->user_data, 0x1234u);
    EXPECT_EQ(state->effect_flags, VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    // An exact comparison: a new effect has the teleport flag and nothing else, so no flag of a
    // slot's earlier life may remain.
    EXPECT_EQ(state->state_flags, VYR_EFFECT_TELEPORT);
    EXPECT_EQ(state->idle_timeout, 1000.0f);
    EXPECT_EQ(state->idle_time, 0.0f);
    // Multipliers start at 1 so that they leave the descriptor's values unchanged until a caller
    // sets them.
    for (float m : {state->life_multiplier, state->particle_width_multiplier, state->particle_height_multiplier, state->velocity_multiplier,
                    state->spin_multiplier[0], state->spin_multiplier[1], state->spin_multiplier[2], state->intensity_multiplier,
                    state->splatter_multiplier, state->weight_multiplier}) {
        EXPECT_EQ(m, 1.0f);
    }
    EXPECT_EQ(state->sort_passes, 3u);
    EXPECT_EQ(state->sort_key, 0u);
    EXPECT_EQ(state->gpu_key, 0xFFFFFFFFu);
    EXPECT_EQ(state->bookmark_times[2], 250.0f);
    EXPECT_EQ(state->active_emitters, 3u) << "two particle emitters and the ribbon";

    ASSERT_EQ(state->emitters[stage->active_list].size, 2u);
    const vyr_particle_emitter_state_s* first = Particle(handle, 0);
    const vyr_particle_emitter_state_s* second = Particle(handle, 1);
    EXPECT_EQ(first->descriptor, a);
    EXPECT_EQ(second->descriptor, b);
    // The index counts particle and ribbon emitters together, so it can't be used to index the
    // particle emitter list: B is at position 1 there and has index 2.
    EXPECT_EQ(first->emitter_index, 0u);
    EXPECT_EQ(second->emitter_index, 2u) << "the ribbon emitter was built in between";
    EXPECT_EQ(stage->ribbon_emitter_states.data[0].index_in_effect, 1u);
    EXPECT_EQ(first->effect_slot, handle & 0xFFFF);
    EXPECT_EQ(first->state_flags, vyr_state_single | VYR_EMITTER_STATE_TELEPORT | VYR_EMITTER_STATE_FACE_CAMERA);
    EXPECT_EQ(second->state_flags, VYR_EMITTER_STATE_TELEPORT);
    // A link that isn't there is stored as VYR_NONE and not as 0, because 0 is a valid index into
    // these arrays.
    EXPECT_EQ(vyr__state_gpu_group(&first->common), VYR_NONE);
    EXPECT_EQ(first->spawn_location_list, VYR_NONE);
    EXPECT_EQ(first->ribbon_source, VYR_NONE);
    EXPECT_NE(first->particle_bank, second->particle_bank);
    EXPECT_EQ(first->common.graph_list, a->common.graph_list) << "the common state is copied";
}

TEST_F(StageEffects, AnEffectWithoutEnabledChildrenStillTakesASlot) {
    vyr_effect_descriptor_s* empty = Effect("Empty", 0);
    vyr_effect_descriptor_s* muted = Effect("Muted", 1);
    // Two routes to an effect without rows: Empty has no children at all, and Muted has one that
    // isn't enabled.
    muted->children.data[0]->common.state_flags &= ~VYR_STATE_ENABLED;
    for (vyr_effect_descriptor_s* effect : {empty, muted}) {
        const uint32_t handle = vyr__add_effect_to_stage(stage, effect);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE) << effect->name.c_str();
        EXPECT_EQ(State(handle)->state_flags, VYR_EFFECT_TELEPORT);
        EXPECT_EQ(State(handle)->active_emitters, 0u);
        EXPECT_EQ(State(handle)->emitters[stage->active_list].size, 0u);
    }
    // The adds succeeded without touching the emitter or bank pools, so such effects cost no more
    // than their slot.
    EXPECT_EQ(stage->particle_emitter_states.size, 0u);
    EXPECT_EQ(stage->particle_banks.size, 0u);
}

// ------------------------------------------------------------------------------------------------
// Pools
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, ReaddingReusesThePooledBanksAndListsWithoutAllocating) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 2);
    vyr_effect_descriptor_s* source = fire->children.data[0];
    // Being a spawn location source is what gives the first emitter a location list, so the list's
    // reuse can be checked beside the banks'.
    source->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    const uint32_t banks[2] = {Particle(handle, 0)->particle_bank, Particle(handle, 1)->particle_bank};
    const uint32_t list = Particle(handle, 0)->spawn_location_list;
    ASSERT_NE(list, VYR_NONE);
    void* bank_memory = stage->particle_banks.data[banks[0]].data;
    // Leaves the bank and the list dirty, so the zeros expected after the second add must come
    // from a reset on reuse.
    stage->particle_banks.data[banks[0]].size = 7; // particles left behind
    stage->particle_banks.data[banks[0]].start_index = 3;
    stage->spawn_location_lists.data[list].size = 7;

    vyr__remove_effect_from_stage(stage, handle);
    EXPECT_EQ(stage->free_particle_emitters.size, 2u);
    // Counted after the removal so that the difference covers the second add alone.
    const int32_t blocks = vyrGetAllocator()->blocks_in_use;
    const uint32_t again = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(again, VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks) << "nothing new was allocated";
    EXPECT_EQ(stage->particle_banks.size, 2u);
    EXPECT_EQ(stage->spawn_location_lists.size, 1u);
    // Compared as sets, since the two emitters may get each other's earlier bank.
    std::set<uint32_t> reused = {Particle(again, 0)->particle_bank, Particle(again, 1)->particle_bank};
    EXPECT_EQ(reused, (std::set<uint32_t>{banks[0], banks[1]}));
    EXPECT_EQ(stage->particle_banks.data[banks[0]].data, bank_memory);
    EXPECT_EQ(stage->particle_banks.data[banks[0]].size, 0u) << "a bank taken from the pool is emptied";
    EXPECT_EQ(stage->particle_banks.data[banks[0]].start_index, 0u);
    EXPECT_EQ(Particle(again, 0)->spawn_location_list, list);
    EXPECT_EQ(stage->spawn_location_lists.data[list].size, 0u);

    // Another descriptor does not take them; a descriptor whose pooled memory was freed gets new banks.
    vyr__remove_effect_from_stage(stage, again);
    // Fire's two banks are idle in the pool at this point, but they are kept for Fire's
    // descriptor, so Smoke causes a third bank.
    vyr__add_effect_to_stage(stage, Effect("Smoke", 1));
    EXPECT_EQ(stage->particle_banks.size, 3u);
    vyr_FreeEffectListsMemory(stage, fire);
    // Only the memory goes; the record stays in the array with a null pointer, so the indexes of
    // the other banks don't move.
    EXPECT_EQ(stage->particle_banks.data[banks[0]].data, nullptr);
    const uint32_t fresh = vyr__add_effect_to_stage(stage, fire);
    // 3 records plus 2 new ones for Fire's emitters. Far below the limit on banks, the add appends
    // records instead of filling the two emptied ones.
    EXPECT_EQ(stage->particle_banks.size, 5u) << "freed banks left the pool";
    EXPECT_NE(stage->particle_banks.data[Particle(fresh, 0)->particle_bank].data, nullptr);
}

// A particle id is bank << 20 | row, so a stage keeps at most 4096 banks: past them an emitter takes a
// record whose memory was given back, or no bank at all, never an index whose ids name another bank.
TEST_F(StageEffects, BanksStopAtTheLimitOfParticleIdsAndReuseRecordsGivenBack) {
    // With 20 bits for the row, a 32-bit id has 12 bits left for the bank, which is 4096 values.
    // Bank 4096 shifted left by 20 would wrap to 0 and give the same ids as bank 0.
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    vyr_vector_t<uint32_t> pooled;
    memset((void*)&pooled, 0, sizeof(pooled));
    for (uint32_t i = 0; i < 4096; i++) {
        vyr_soa_buffer_s record;
        memset((void*)&record, 0, sizeof(record));
        vyr__init_soa_buffer(&record);
        stage->particle_banks.push_back(record);
        // particle_banks and particle_arrays use the same index, so each record needs its partner
        // in the other array.
        stage->particle_arrays.push_back(vyr_particle_soa_s{});
        pooled.push_back(i);
    }
    // All records are filed under a single made-up key. The array is then full and neither of the
    // keys tried next owns a pooled bank.
    stage->particle_bank_pool.SetIndex(0x5EED, pooled); // every record is still some descriptor's

    EXPECT_EQ(vyr__take_particle_bank(stage, 0x1234), VYR_NONE);
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(Particle(handle, 0)->particle_bank, VYR_NONE) << "no bank rather than one whose ids alias bank 0";
    EXPECT_EQ(stage->particle_banks.size, 4096u);
    // An update has to cope with an emitter whose bank is VYR_NONE: it runs through and yields no
    // instances.
    vyr_UpdateStage(stage, 16.0);
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(vyr_GetInstanceCount(stage), 0u);

    // Clearing gives every bank's memory back; the records are laid out again in place.
    vyr_ClearStage(stage, true);
    const uint32_t again = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(again, VYR_INVALID_EFFECT_HANDLE);
    const uint32_t bank = Particle(again, 0)->particle_bank;
    // The clear freed memory but dropped no records, so the new emitter gets one of the existing
    // 4096 and the array doesn't grow past the limit.
    ASSERT_LT(bank, 4096u);
    EXPECT_NE(stage->particle_banks.data[bank].data, nullptr);
    EXPECT_EQ(stage->particle_banks.size, 4096u);
    EXPECT_NE(vyr__take_particle_bank(stage, 0x1234), bank) << "a record in use is not handed out twice";
}

// ------------------------------------------------------------------------------------------------
// Refusals
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, RefusalsChangeNothing) {
    // 8 effect slots, 6 particle-emitter rows, 3 ribbon-emitter rows.
    ASSERT_NE(vyr__add_effect_to_stage(stage, Effect("Four", 4)), VYR_INVALID_EFFECT_HANDLE);
    // The two adds leave 2 of the 6 particle rows and 1 of the 3 ribbon rows.
    ASSERT_NE(vyr__add_effect_to_stage(stage, Effect("Ribbons", 0, 2)), VYR_INVALID_EFFECT_HANDLE);
    struct Case {
        const char* name;
        uint32_t particles, ribbons;
        bool taken;
    };
    // Three needs 3 rows where 2 are left, and TwoRibbons needs 2 where 1 is left. Two and
    // OneRibbon fit exactly and come after the refusals, so they would fail if a refused add had
    // kept a row.
    for (Case c : {Case{"Three", 3, 0, false}, Case{"TwoRibbons", 0, 2, false}, Case{"Two", 2, 0, true}, Case{"OneRibbon", 0, 1, true}}) {
        // Taken before the descriptor is created, which changes the library and not the stage.
        const Snapshot before = Take(stage);
        const uint32_t handle = vyr__add_effect_to_stage(stage, Effect(c.name, c.particles, c.ribbons));
        EXPECT_EQ(handle != VYR_INVALID_EFFECT_HANDLE, c.taken) << c.name;
        if (!c.taken) {
            EXPECT_TRUE(Take(stage) == before) << c.name;
        }
    }
    // Every row is taken now; a freed row counts again.
    EXPECT_EQ(vyr__add_effect_to_stage(stage, Effect("One", 1)), VYR_INVALID_EFFECT_HANDLE);

    // Effect slots run out at max_effects.
    vyr_effect_descriptor_s* empty = Effect("Empty", 0);
    while (stage->effect_states.size < stage->info.max_effects) ASSERT_NE(vyr__add_effect_to_stage(stage, empty), VYR_INVALID_EFFECT_HANDLE);
    // Four effects were accepted above, so the loop adds four empty ones to reach 8. They need no
    // emitter rows, which makes the slot count the only limit met here.
    const Snapshot full = Take(stage);
    EXPECT_EQ(vyr__add_effect_to_stage(stage, empty), VYR_INVALID_EFFECT_HANDLE);
    EXPECT_TRUE(Take(stage) == full);
    EXPECT_EQ(vyr__add_effect_to_stage(nullptr, empty), VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(vyr__add_effect_to_stage(stage, nullptr), VYR_INVALID_EFFECT_HANDLE);
}

TEST_F(StageEffects, AddingIsRefusedOnTheStagesOwnUpdateThreadAndWhileAnotherThreadHoldsIt) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    const Snapshot before = Take(stage);
    // Marks this thread as the one running the stage's update. An add from inside the update is
    // refused instead of waiting for the update to end.
    vyr__stage_updating_on_this_thread = stage;
    EXPECT_EQ(vyr__add_effect_to_stage(stage, fire), VYR_INVALID_EFFECT_HANDLE);
    vyr__stage_updating_on_this_thread = nullptr;

    stage->flags |= VYR_STAGE_HELD_FOR_RECORDING;
    // An id that isn't the caller's is enough to stand for another thread holding the stage.
    stage->holder_thread = vyr__current_thread_id() + 1;
    EXPECT_EQ(vyr__add_effect_to_stage(stage, fire), VYR_INVALID_EFFECT_HANDLE);
    EXPECT_TRUE(Take(stage) == before);
    // The hold flag is still set and only the owner changes, so the result depends on who holds
    // the stage and not on the hold itself.
    stage->holder_thread = vyr__current_thread_id();
    EXPECT_NE(vyr__add_effect_to_stage(stage, fire), VYR_INVALID_EFFECT_HANDLE) << "the holder itself may add";
    stage->flags &= ~VYR_STAGE_HELD_FOR_RECORDING;
}

// ------------------------------------------------------------------------------------------------
// Warm-up, templates, seeds
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, WarmUpIsQueuedOnceWithTheLargestTarget) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    fire->warmup_time = 500.0f;
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    const uint32_t slot = handle & 0xFFFF;
    EXPECT_TRUE(State(handle)->state_flags & VYR_EFFECT_WARMUP_QUEUED);
    // The add has queued 500. Then 300 is below it and changes nothing, 800 raises the target, and
    // 700 leaves 800 in place. An effect that is already queued never gets a second entry.
    for (float target : {300.0f, 800.0f, 700.0f}) vyr__add_warmup_effect(stage, slot, target);
    ASSERT_EQ(stage->warmup_lists[0].size, 1u);
    EXPECT_EQ(stage->warmup_lists[0].data[0].effect_slot, slot);
    EXPECT_EQ(stage->warmup_lists[0].data[0].target_ms, 800.0f);

    // The descriptor's time is read when an effect is added: the new effect isn't queued and the
    // entry of the first one stays.
    fire->warmup_time = 0.0f;
    const uint32_t cold = vyr__add_effect_to_stage(stage, fire);
    EXPECT_FALSE(State(cold)->state_flags & VYR_EFFECT_WARMUP_QUEUED);
    EXPECT_EQ(stage->warmup_lists[0].size, 1u);
}

TEST_F(StageEffects, ATemplateAddsItsCopyAndADeletedSourceIsReportedOnce) {
    Effect("Fire", 1);
    vyr_effect_template_s* fire = vyr_CreateEffectTemplate(library, "Fire");
    ASSERT_NE(fire, nullptr);
    const uint32_t handle = vyr_AddEffectTemplateToStage(stage, fire);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    // The stage runs the template's own descriptor and not the library's "Fire", so the template
    // has to outlive the effects added from it.
    EXPECT_EQ(State(handle)->descriptor, fire->effect);
    EXPECT_EQ(State(handle)->emitters[stage->active_list].size, 1u);

    // Set by hand, with the library's effect left in place, so the refusal depends on this flag
    // alone.
    fire->flags |= VYR_TEMPLATE_MARKED_FOR_DELETION;
    const Snapshot before = Take(stage);
    std::string printed[2];
    for (std::string& out : printed) {
        // Output is captured separately for each attempt, since both are refused but only the
        // first may print.
        testing::internal::CaptureStdout();
        EXPECT_EQ(vyr_AddEffectTemplateToStage(stage, fire), VYR_INVALID_EFFECT_HANDLE);
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(printed[0], "Effect that this template was based on has been deleted from the library.\n");
    EXPECT_EQ(printed[1], "");
    EXPECT_TRUE(Take(stage) == before);
    EXPECT_EQ(vyr_AddEffectTemplateToStage(stage, nullptr), VYR_INVALID_EFFECT_HANDLE);
    // The stage goes first because its effect still points at the template's descriptor. The list
    // of kept stages is emptied with it, as its entry no longer names a live stage.
    vyr_FreeStage(stage);
    stages.clear();
    vyr_FreeEffectTemplate(fire);
}

TEST_F(StageEffects, TheNoiseOffsetIsADrawOfTheStagesGenerator) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 0);
    fire->noise_base_offset_range = 10.0f;
    vyr_stage_s* twin = NewStage(8, 6, 3);
    // Replaces the seeds that the stages were created with, so both start from the same known
    // sequence.
    for (vyr_stage_s* s : {stage, twin}) s->random = vyr_CreateRandom(1234);
    // A separate generator with the same seed predicts the offsets: each is one draw times the
    // range of 10. The second prediction is the very next draw, so each of these adds may use only
    // one.
    vyr_random_s expected = vyr_CreateRandom(1234);
    const float first = vyr_GenerateRandom(&expected) * 10.0f;
    const float second = vyr_GenerateRandom(&expected) * 10.0f;
    const uint32_t a = vyr__add_effect_to_stage(stage, fire);
    const uint32_t b = vyr__add_effect_to_stage(stage, fire);
    EXPECT_EQ(State(a)->noise_base_offset, first);
    EXPECT_EQ(State(b)->noise_base_offset, second);
    EXPECT_NE(first, second);
    const uint32_t c = vyr__add_effect_to_stage(twin, fire);
    EXPECT_EQ(twin->effect_states.data[c & 0xFFFF].noise_base_offset, first) << "the same seed, the same offset";
    // With another seed the twin's second add must differ from the value that the first stage got
    // in second place.
    twin->random = vyr_CreateRandom(99);
    const uint32_t d = vyr__add_effect_to_stage(twin, fire);
    EXPECT_NE(twin->effect_states.data[d & 0xFFFF].noise_base_offset, second);
}

// ------------------------------------------------------------------------------------------------
// Links between emitters
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, EmittersThatSpawnFromOthersTakeTheirSourceOfTheSameEffect) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 0);
    vyr_effect_descriptor_s* source = Emitter(fire, "Source");
    source->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    vyr_effect_descriptor_s* follower = Emitter(fire, "Follower");
    vyr_effect_descriptor_s* orphan = Emitter(fire, "Orphan");
    vyr_effect_descriptor_s* trail = Ribbon(fire, "Trail", 4);
    // The ribbon is a source and relative as well, because the relative link checked below needs
    // the flag on both ends.
    trail->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE | VYR_STATE_RELATIVE_POSITION;
    vyr_effect_descriptor_s* rider = Emitter(fire, "Rider");
    rider->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    vyr_effect_descriptor_s* loose = Emitter(fire, "Loose");
    vyr_effect_descriptor_s* other = Effect("Other", 1);
    other->children.data[0]->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    vyr_effect_descriptor_s* ribbon_rider = Ribbon(fire, "RibbonRider", 4);

    // A link is described by an emission type and the path hash of the source. Below, type 7 is
    // paired with a particle emitter and resolves to its location list, while type 8 is paired
    // with a ribbon emitter and resolves to its row.
    auto pair = [](vyr_effect_descriptor_s* d, uint32_t type, uint64_t hash) {
        vyr__get_shared_emitter_properties(d)->emission_type = type;
        vyr__get_shared_emitter_properties(d)->paired_emitter_hash = hash;
    };
    pair(follower, 7, source->path_hash);
    // The hash names a real source, but in another effect. The search stays within the effect
    // being added, so the link remains empty.
    pair(orphan, 7, other->children.data[0]->path_hash); // a source of another effect
    pair(rider, 8, trail->path_hash);
    pair(loose, 8, trail->path_hash);
    pair(ribbon_rider, 7, source->path_hash);

    // The same effect is added without and with user spawn locations; the links must resolve alike
    // and only the relative flag may differ.
    for (bool locations : {false, true}) {
        fire->effect_flags = locations ? VYR_EFFECT_USER_SPAWN_LOCATIONS : 0u;
        const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        // These indexes count particle emitters alone, so Trail, which sits between Orphan and
        // Rider, is skipped and Rider is number 3.
        const vyr_particle_emitter_state_s *s = Particle(handle, 0), *f = Particle(handle, 1), *o = Particle(handle, 2), *r = Particle(handle, 3),
                                           *l = Particle(handle, 4);
        ASSERT_NE(s->spawn_location_list, VYR_NONE);
        EXPECT_EQ(f->spawn_location_list, s->spawn_location_list);
        EXPECT_EQ(f->ribbon_source, VYR_NONE);
        EXPECT_EQ(o->spawn_location_list, VYR_NONE) << "an unresolved link keeps none";
        EXPECT_EQ(o->ribbon_source, VYR_NONE);
        // The index is used to reach the ribbon emitter's state, so the next check proves that it
        // names Trail and not RibbonRider.
        const vyr_ribbon_emitter_state_s* t = &stage->ribbon_emitter_states.data[r->ribbon_source];
        EXPECT_EQ(t->descriptor, trail);
        // The rider carries the bucket key of its ribbon, so it can be grouped with it without a
        // lookup of the ribbon's state.
        EXPECT_EQ(vyr__state_ribbon_source_key(&r->common), t->bucket_key);
        EXPECT_EQ(l->ribbon_source, r->ribbon_source);
        EXPECT_EQ(r->spawn_location_list, VYR_NONE);
        EXPECT_EQ((r->state_flags & VYR_EMITTER_STATE_RELATIVE_RIBBON) != 0, !locations) << "both relative, without user locations";
        EXPECT_FALSE(l->state_flags & VYR_EMITTER_STATE_RELATIVE_RIBBON) << "only the ribbon is relative";
        // Needed for the second round: the effect has 5 particle emitters and the stage has room
        // for only 6.
        vyr__remove_effect_from_stage(stage, handle);
    }
}

TEST_F(StageEffects, EdgeTraversalAndPathTrajectoryMakeAnEmitterRelative) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 3);
    // The two causes sit in different fields: edge traversal in the cached state flags, path
    // trajectory in the control profile. The third emitter has neither and shows that the flag
    // isn't simply given to all.
    fire->children.data[0]->cached_state_flags = vyr_state_edge_traversal;
    fire->children.data[1]->common.control_profile = vyr_profile_path_trajectory;
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    EXPECT_TRUE(Particle(handle, 0)->common.state_flags & VYR_STATE_RELATIVE_POSITION);
    EXPECT_TRUE(Particle(handle, 1)->common.state_flags & VYR_STATE_RELATIVE_POSITION);
    EXPECT_FALSE(Particle(handle, 2)->common.state_flags & VYR_STATE_RELATIVE_POSITION);
    // The flag goes into the emitter's own copy of the common state, so one effect's add can't
    // change what later adds read from the descriptor.
    EXPECT_FALSE(fire->children.data[0]->common.state_flags & VYR_STATE_RELATIVE_POSITION) << "the descriptor is only read";
}

// ------------------------------------------------------------------------------------------------
// Layouts
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, ABanksArraysLieInTheBufferOrderAndStartAsFinishedRows) {
    const uint32_t handle = vyr__add_effect_to_stage(stage, Effect("Fire", 1));
    vyr_soa_buffer_s* bank = &stage->particle_banks.data[Particle(handle, 0)->particle_bank];
    // The buffer's bookkeeping and the struct of typed pointers describe the same memory; the
    // buffer writes the array addresses into the fields of this struct.
    vyr_particle_soa_s* arrays = (vyr_particle_soa_s*)bank->user_structure;
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(bank->capacity, 104u);
    EXPECT_EQ(bank->granularity, 4u);
    EXPECT_EQ(bank->trim_extra, 4u);
    EXPECT_EQ(bank->alignment, 16u);
    EXPECT_EQ(bank->resize_callback, vyr__resize_particle_soa_callback);

    // Field numbers (1-based, in the struct's order) as the buffer lays them out: the particle's
    // attributes, then the writer's kept roll quaternions.
    const uint32_t order[36] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 15, 31, 24, 25, 26, 27,
                                12, 16, 17, 18, 14, 32, 33, 19, 20, 21, 22, 23, 28, 29, 30, 34, 35, 36};
    // Views the struct as a plain array of pointers, so field number n is entry n - 1.
    void* const* fields = (void* const*)arrays;
    ASSERT_EQ(bank->arrays.size, 36u);
    for (uint32_t k = 0; k < 36; k++) {
        const vyr_soa_data_s& array = bank->arrays.data[k];
        // The memory order isn't the struct's order. At k = 22 the list names field 14, whose
        // pointer lies 13 pointers into the struct and which is the one array with 8-byte
        // elements.
        EXPECT_EQ(array.field_offset, (order[k] - 1) * sizeof(void*)) << k;
        EXPECT_EQ(array.element_size, order[k] == 14 ? 8u : 4u) << k;
        EXPECT_EQ(fields[order[k] - 1], array.pointer) << k;
        EXPECT_EQ((uintptr_t)array.pointer % 16, 0u) << k;
        if (k) {
            // Rising addresses confirm that the arrays really lie in memory in the listed order.
            EXPECT_GT((char*)array.pointer, (char*)bank->arrays.data[k - 1].pointer) << k;
        }
    }

    // A row counts as finished when its age, inverse maximum age and age fraction are 1 and its
    // flags are 0. Capacity and pointers are read at each call, so the same check works after the
    // buffer has grown.
    auto finished_from = [&](uint32_t first) {
        for (uint32_t row = first; row < bank->capacity; row++) {
            if (arrays->age[row] != 1.0f || arrays->inverse_max_age[row] != 1.0f || arrays->age_fraction[row] != 1.0f || arrays->flags[row] != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(finished_from(0));
    for (uint32_t row = 0; row < bank->capacity; row++) {
        // The OR of several fields is 0 only if each of them is, so one comparison covers all
        // three.
        ASSERT_EQ(arrays->uid[row] | arrays->orientation[row] | (uint64_t)arrays->depth_index[row], 0u);
        ASSERT_EQ(arrays->position_x[row] + arrays->image_frame[row] + arrays->base_spin_yaw[row], 0.0f);
        ASSERT_EQ(arrays->kept_roll[row] | arrays->kept_roll_first[row] | arrays->kept_roll_second[row], 0u) << "nothing kept";
    }
    // Marks a row in use to see whether growing carries the old contents over.
    arrays->age[0] = 5.0f;
    // Growing may move the arrays, but `arrays` stays usable because it is the struct whose
    // pointers the buffer updates. The check after it starts at 104, the old capacity, since row 0
    // no longer looks finished.
    vyr__grow_soa_arrays(bank, bank->capacity, 200, true, false);
    EXPECT_EQ(arrays->age[0], 5.0f) << "kept";
    EXPECT_TRUE(finished_from(104)) << "the hook runs for the rows added";

    // A spawn source's list: nine float arrays in field order, no hook.
    vyr_effect_descriptor_s* smoke = Effect("Smoke", 1);
    smoke->children.data[0]->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
    const uint32_t source = vyr__add_effect_to_stage(stage, smoke);
    const vyr_soa_buffer_s* list = &stage->spawn_location_lists.data[Particle(source, 0)->spawn_location_list];
    const vyr_spawn_location_soa_s* locations = (const vyr_spawn_location_soa_s*)list->user_structure;
    EXPECT_EQ(list->capacity, 104u);
    EXPECT_EQ(list->trim_extra, 4u);
    EXPECT_EQ(list->alignment, 16u);
    EXPECT_EQ(list->resize_callback, nullptr);
    ASSERT_EQ(list->arrays.size, 9u);
    for (uint32_t k = 0; k < 9; k++) {
        EXPECT_EQ(list->arrays.data[k].field_offset, k * sizeof(void*));
        EXPECT_EQ(list->arrays.data[k].element_size, 4u);
        EXPECT_EQ(((void* const*)locations)[k], list->arrays.data[k].pointer);
        EXPECT_EQ((uintptr_t)list->arrays.data[k].pointer % 16, 0u);
    }
    // The last row is plain zero and not 1 as in a bank, because no resize hook fills the rows of
    // a location list.
    EXPECT_EQ(locations->age_fraction[103], 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Ribbons, GPU groups, user spawn locations
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, RibbonEmittersJoinTheBucketOfTheirSegmentCount) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 0);
    // A and B have 4 segments and C has 8, which makes two buckets for three ribbon emitters. With
    // sort key 0 the bucket key is the segment count alone, hence the lookups of 4 and 8.
    vyr_effect_descriptor_s* a = Ribbon(fire, "A", 4);
    Ribbon(fire, "B", 4);
    Ribbon(fire, "C", 8);
    a->compute_node_start = 77;
    a->ribbon_flags = VYR_RIBBON_STATIC;
    vyr__get_ribbon_emitter_properties(a)->ribbon_shader_type = 2;
    vyr__get_ribbon_emitter_properties(a)->ribbon_fixed_angle_normal_y = 1.0f;
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    EXPECT_EQ(State(handle)->active_emitters, 3u);
    ASSERT_EQ(stage->ribbon_buckets.size(), 2u);
    const uint32_t four = stage->ribbon_buckets.GetIndex(4), eight = stage->ribbon_buckets.GetIndex(8);
    ASSERT_NE(four, VYR_NONE);
    ASSERT_NE(eight, VYR_NONE);
    const vyr_ribbon_bucket_s* bucket = &stage->ribbon_buckets.data.data[four];
    ASSERT_EQ(bucket->emitter_lists[stage->active_list].size, 2u);
    // Each bucket keeps two lists, and an add goes only into the one that is current.
    EXPECT_EQ(bucket->emitter_lists[stage->active_list ^ 1].size, 0u);
    EXPECT_EQ(bucket->dispatch.segment_count, 4u);

    const vyr_ribbon_emitter_state_s* state = &stage->ribbon_emitter_states.data[bucket->emitter_lists[stage->active_list].data[0]];
    EXPECT_EQ(state->descriptor, a);
    EXPECT_EQ(state->bucket_key, 4u);
    EXPECT_EQ(state->segment_count, 4u);
    EXPECT_EQ(state->ribbon_flags, VYR_RIBBON_STATIC);
    // Each of the 4 segments is divided into the emitter's number of samples. The start is still
    // VYR_NONE, as an add gives out no place for the path segments.
    EXPECT_EQ(state->path_segment_count, 4u * state->samples_per_segment);
    EXPECT_EQ(state->path_segment_start, VYR_NONE);
    // The emitter's state and this row live in separate arrays with free lists of their own, so
    // the row has to be found through the index kept in the state.
    const vyr_ribbon_emitter_row_s* row = &stage->ribbon_emitter_rows.data[vyr__state_emitter_row(&state->common)];
    EXPECT_EQ(row->compute_node_start, 77u);
    EXPECT_EQ(row->shader_type, 2u);
    EXPECT_EQ(row->fixed_angle_normal[1], 1.0f);
    EXPECT_EQ(stage->ribbon_emitter_rows.size, 3u);

    // Removal gives the rows back; the next build takes them again.
    vyr__remove_effect_from_stage(stage, handle);
    EXPECT_EQ(stage->free_ribbon_emitters.size, 3u);
    EXPECT_EQ(stage->free_ribbon_rows.size, 3u);
    // Removal empties the bucket's list but keeps the bucket, so its index can still be used here.
    EXPECT_EQ(stage->ribbon_buckets.data.data[four].emitter_lists[stage->active_list].size, 0u);
    vyr__add_effect_to_stage(stage, fire);
    // Three again and not six: the second add took the freed states and rows instead of appending.
    EXPECT_EQ(stage->ribbon_emitter_states.size, 3u);
    EXPECT_EQ(stage->ribbon_emitter_rows.size, 3u);
    EXPECT_EQ(stage->free_ribbon_rows.size, 0u);
}

TEST_F(StageEffects, SamplesPerSegmentFollowTheClipSizeGraph) {
    vyr_effect_descriptor_s* trail = Ribbon(Effect("Fire", 0), "Trail", 4);
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, trail->common.graph_list);
    ASSERT_NE(list, nullptr);
    vyr_graph_s* clip = &list->graphs.data[27];
    struct Case {
        std::vector<float> values;
        uint32_t easing, type, samples;
    };
    // The expected samples match 1 divided by the smallest clip size read, rounded up to a power
    // of two and held at 8. For 0.3 that is 3.33, so 4; for 0.2 it is 5, so 8. No nodes, zero and
    // negative sizes also give 8. With 0.6 and 0.2, reading both nodes gives 8, while reading just
    // 0.6 gives 1.67 and so 2.
    const Case cases[] = {
        {{}, 16, 60, 8},           {{1.0f}, 16, 60, 1},        {{0.5f, 2.0f}, 16, 60, 2}, {{0.3f}, 16, 60, 4},
        {{0.2f}, 16, 60, 8},       {{0.0f}, 16, 60, 8},        {{-1.0f}, 16, 60, 8},      {{0.6f, 0.2f}, 16, 60, 8},
        {{0.6f, 0.2f}, 0, 60, 2},  {{0.6f, 0.2f}, 0, 10, 8}, // easing 0 on a two-node type reads the first node only
    };
    for (const Case& c : cases) {
        // All cases share one graph, so the nodes of the case before have to go first.
        vyr__truncate_graph_nodes(clip, 0);
        for (uint32_t i = 0; i < c.values.size(); i++) vyr__append_graph_node_values(clip, (float)i, c.values[i], 0, 0, 0, 0, 0);
        clip->easing = c.easing;
        clip->type = c.type;
        EXPECT_EQ(vyr__get_ribbon_samples_per_segment(list), c.samples) << c.values.size() << " " << c.easing << " " << c.type;
    }
    // Without a graph list the result is the same as for a graph without nodes.
    EXPECT_EQ(vyr__get_ribbon_samples_per_segment(nullptr), 8u);
}

TEST_F(StageEffects, OnlyEligibleEmittersAskForAGpuGroup) {
    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    // This capacity is what sets the stage apart from the fixture's own, which appears in the
    // table as the one without a GPU range.
    info.gpu_particle_capacity = 256;
    vyr_stage_s* gpu = KeptStage(info);
    // Both states are zeroed and never added to a stage, so the check sees only the flags that a
    // case sets and finds no shared properties.
    vyr_effect_state_s effect = {};
    vyr_particle_emitter_state_s emitter = {};
    struct Case {
        const char* name;
        vyr_stage_s* stage;
        uint32_t stage_flags, property_flags, state_flags, effect_flags;
        bool eligible;
    };
    const uint32_t on_gpu = VYR_PROPERTY_RUN_ON_GPU;
    const Case cases[] = {
        {"plain", gpu, 0, on_gpu, 0, 0, true},
        {"cpu emitter", gpu, 0, 0, 0, 0, false},
        {"no gpu range", stage, 0, on_gpu, 0, 0, false},
        {"simulation off", gpu, VYR_STAGE_GPU_SIMULATION_OFF, on_gpu, 0, 0, false},
        {"held", gpu, VYR_STAGE_HELD_FOR_RECORDING, on_gpu, 0, 0, false},
        {"spawn source", gpu, 0, on_gpu, VYR_STATE_SPAWN_LOCATION_SOURCE, 0, false},
        {"single shot shooting without end (no shared properties: no shot limit)", gpu, 0, on_gpu, VYR_STATE_SINGLE, 0, false},
        {"relative at its own place (a point emitter: no shared properties)", gpu, 0, on_gpu, VYR_STATE_RELATIVE_POSITION, 0, true},
        {"relative at user locations", gpu, 0, on_gpu, VYR_STATE_RELATIVE_POSITION, VYR_EFFECT_HAS_SPAWN_LOCATIONS, true},
    };
    for (const Case& c : cases) {
        // The cases share two stages, so the flags are put back after each; otherwise "simulation
        // off" would make the cases after it fail.
        const uint32_t kept = c.stage->flags;
        c.stage->flags |= c.stage_flags;
        emitter.common.property_flags = c.property_flags;
        emitter.common.state_flags = c.state_flags;
        effect.state_flags = c.effect_flags;
        EXPECT_EQ(vyr__emitter_can_take_gpu_group(c.stage, &effect, &emitter), c.eligible) << c.name;
        c.stage->flags = kept;
    }
    // An eligible emitter is built with a group and a range; it keeps a bank for what the CPU spawns.
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    fire->children.data[0]->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    // The descriptor asks for 100 particles and the range checked below holds 128, so the request
    // is rounded up.
    fire->children.data[0]->common.gpu_particle_capacity = 100;
    const uint32_t handle = vyr__add_effect_to_stage(gpu, fire);
    const uint32_t row = gpu->effect_states.data[handle & 0xFFFF].emitters[0].data[0];
    const vyr_particle_emitter_state_s* state = &gpu->particle_emitter_states.data[row];
    ASSERT_EQ(vyr__state_gpu_group(&state->common), 0u);
    // The link runs both ways: the emitter knows its group, and the group names the emitter's row.
    EXPECT_EQ(gpu->gpu_groups.data[0].emitter, row);
    EXPECT_EQ(gpu->gpu_groups.data[0].range_capacity, 128u);
    EXPECT_NE(state->particle_bank, VYR_NONE);
}

TEST_F(StageEffects, AnEffectAtUserLocationsGetsOneSetForItsSlot) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 1);
    fire->effect_flags = VYR_EFFECT_USER_SPAWN_LOCATIONS;
    // Takes slot 0 first, so the effect with locations gets slot 1 and a set left at slot 0 would
    // be noticed.
    const uint32_t plain = vyr__add_effect_to_stage(stage, Effect("Plain", 0));
    EXPECT_EQ(State(plain)->spawn_locations, nullptr);
    const uint32_t handle = vyr__add_effect_to_stage(stage, fire);
    vyr_user_spawn_locations_s* set = State(handle)->spawn_locations;
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(State(handle)->state_flags & VYR_EFFECT_HAS_SPAWN_LOCATIONS);
    EXPECT_EQ(set->effect_slot, handle & 0xFFFF);
    EXPECT_EQ(set->default_lifetime, 0.0f) << "the lifetime of an effect that never ends";
    ASSERT_EQ(stage->user_spawn_location_sets.size, 1u);
    EXPECT_EQ(stage->user_spawn_location_sets.data[0], set);

    // A location of the old life is cleared when the slot is taken again; the set is kept.
    const vyr_vec3_t origin = {0.0f, 0.0f, 0.0f};
    // Leaves one location pending in the first life of the slot, so there is something to clear.
    const uint64_t location = vyr_AddSpawnLocation(stage, handle, &origin, 0);
    ASSERT_NE(location, VYR_INVALID_SPAWN_LOCATION_HANDLE);
    vyr__remove_effect_from_stage(stage, handle);
    const uint32_t again = vyr__add_effect_to_stage(stage, fire);
    EXPECT_EQ(again & 0xFFFF, handle & 0xFFFF);
    // The same pointer as before: the set belongs to the slot and is handed to the next effect
    // there that uses locations.
    EXPECT_EQ(State(again)->spawn_locations, set);
    ASSERT_EQ(set->requests.size, 1u);
    EXPECT_EQ(set->requests.data[0].generation, 2u) << "cleared by the removal and again by the new add";
    EXPECT_EQ(set->pending.size, 0u);
    EXPECT_EQ(set->free_indexes.size, 1u);
    // Joins the new effect's valid handle with the low half of the old location's handle. The
    // effect part passes, so the refusal has to come from the location's own generation, which has
    // moved on.
    EXPECT_FALSE(vyr_SpawnLocationIsValid(stage, ((uint64_t)again << 32) | (uint32_t)location));
    EXPECT_EQ(stage->user_spawn_location_sets.size, 1u);
}

// ------------------------------------------------------------------------------------------------
// Walks
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, TheWalksVisitLiveEffectsAndTheShapeCachesOfALibrary) {
    vyr_effect_descriptor_s* fire = Effect("Fire", 2, 1);
    const uint32_t first = vyr__add_effect_to_stage(stage, fire);
    // Added between the two others, so its removal shows that the walk skips an effect from the
    // middle and still gives the rest in the order they were added.
    const uint32_t removed = vyr__add_effect_to_stage(stage, Effect("Gone", 1));
    const uint32_t last = vyr__add_effect_to_stage(stage, Effect("Smoke", 0));
    vyr__remove_effect_from_stage(stage, removed);

    std::vector<vyr_stage_effect_ref_s> seen;
    vyr__stage_for_each_active_effect(
        stage, [](vyr_stage_s*, const vyr_stage_effect_ref_s* ref, void* out) { ((std::vector<vyr_stage_effect_ref_s>*)out)->push_back(*ref); }, &seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].effect_handle, first);
    EXPECT_EQ(seen[0].effect_slot, first & 0xFFFF);
    EXPECT_EQ(seen[0].descriptor, fire);
    EXPECT_EQ(seen[0].library, library);
    EXPECT_EQ(seen[1].effect_handle, last);

    struct Cache {
        vyr_effect_descriptor_s* descriptor;
        vyr_image_data_s** shape;
    };
    std::vector<Cache> caches;
    auto collect = [](vyr_effect_descriptor_s* d, vyr_image_data_s** shape, void* out) { ((std::vector<Cache>*)out)->push_back({d, shape}); };
    vyr__stage_for_each_shape_cache(stage, library, collect, &caches);
    ASSERT_EQ(caches.size(), 3u) << "two particle emitters and a ribbon emitter; the removed effect's emitter is free";
    // The callback gets the address of the pointer inside the emitter's state and not the image
    // itself, so it could replace the cached pointer. Particle emitters are visited before ribbon
    // emitters.
    EXPECT_EQ(caches[0].shape, &Particle(first, 0)->common.image);
    EXPECT_EQ(caches[1].descriptor, fire->children.data[1]);
    EXPECT_EQ(caches[2].descriptor, fire->children.data[2]);
    caches.clear();
    // Null stands for a library that owns none of the effects, so nothing may be collected.
    vyr__stage_for_each_shape_cache(stage, nullptr, collect, &caches);
    EXPECT_TRUE(caches.empty()) << "another library's effects are not visited";
}

// ------------------------------------------------------------------------------------------------
// Threads
// ------------------------------------------------------------------------------------------------

TEST_F(StageEffects, ThreadsAddingAtOnceGetDistinctSlotsAndRows) {
    const uint32_t threads = 4, per_thread = 6;
    // Room for exactly 24 effects and 48 particle emitters, which is what the threads add
    // together. A slot or row lost in a race would make a later add fail.
    vyr_stage_s* busy = NewStage(threads * per_thread, threads * per_thread * 2, threads * per_thread);
    vyr_effect_descriptor_s* effects[threads];
    for (uint32_t t = 0; t < threads; t++) {
        // The descriptors are made before the threads start, so only the adds to the stage run at
        // the same time. Odd threads have a ribbon emitter too, and thread 3 uses user spawn
        // locations.
        effects[t] = Effect(("E" + std::to_string(t)).c_str(), 2, t % 2);
        effects[t]->children.data[0]->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
        effects[t]->effect_flags = t == 3 ? VYR_EFFECT_USER_SPAWN_LOCATIONS : 0u;
    }
    std::vector<uint32_t> handles[threads];
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; t++) {
        // `t` is captured by value because the loop changes it while the threads run. Each thread
        // appends only to its own vector, so the vectors need no lock.
        workers.emplace_back([&, t] {
            for (uint32_t i = 0; i < per_thread; i++) handles[t].push_back(vyr__add_effect_to_stage(busy, effects[t]));
        });
    }
    // The results and the stage are read only once all the threads have ended.
    for (std::thread& worker : workers) worker.join();

    std::set<uint32_t> slots;
    for (uint32_t t = 0; t < threads; t++) {
        for (uint32_t handle : handles[t]) {
            ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
            EXPECT_TRUE(vyr__effect_handle_valid(busy, handle));
            EXPECT_EQ(busy->effect_states.data[handle & 0xFFFF].descriptor, effects[t]);
            slots.insert(handle & 0xFFFF);
        }
    }
    // A set drops duplicates, so a size of 24 proves that no two adds were given the same slot.
    EXPECT_EQ(slots.size(), threads * per_thread);
    EXPECT_EQ(busy->active_effects[busy->active_list].size, threads * per_thread);
    EXPECT_EQ(busy->particle_emitter_states.size, threads * per_thread * 2);
    EXPECT_EQ(busy->particle_banks.size, threads * per_thread * 2);
    // Each effect has one source emitter, which makes 24 lists. Only thread 3's six effects use
    // user locations, so there are 6 sets.
    EXPECT_EQ(busy->spawn_location_lists.size, threads * per_thread);
    EXPECT_EQ(busy->user_spawn_location_sets.size, per_thread);
    std::set<uint32_t> banks;
    for (const vyr_particle_emitter_state_s& emitter : busy->particle_emitter_states) banks.insert(emitter.particle_bank);
    EXPECT_EQ(banks.size(), threads * per_thread * 2) << "every emitter has its own bank";
}

} // namespace

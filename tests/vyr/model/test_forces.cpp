// Emitter forces: the defaults of each force type, a full set refusing a ninth force, deleting and
// clearing with their wave lists, the force-line reader's slot resolving, changing a force's type,
// copying forces and whole particle-emitter records (never sharing a wave list, a record copied onto
// itself untouched), and the vortex fluctuation against values worked out here from the mixer.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <set>
#include <vector>

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"
#include "vyrelight.h"
#include "simulation/simulation_services.h"

namespace {

using test_kit::Values;

// Checks how an emitter's record of forces is filled, reordered, emptied and copied, and how a
// vortex force's fluctuation is computed. Each force names a wave list by its index in the
// library, so most tests check two things together: the bytes of the force slots, and whether a
// list number has been put among the library's free lists. Emitters are made under one root
// effect, which also serves as the descriptor that is not an emitter. The fluctuation tests need
// no library: they compute the same motion in double precision from the seed and compare it with
// the float results.
class ForceTest : public test_kit::LibraryTest {
protected:
    void SetUp() override {
        test_kit::LibraryTest::SetUp();
        effect = AddRoot(vyr_type_effect, "Fire");
    }

    vyr_effect_descriptor_s* NewEmitter(const char* name) { return AddChild(effect, vyr_type_emitter, name); }
    // This is the live record inside the emitter, not a copy. Tests that compare with an earlier
    // state must first copy it by value.
    vyr_particle_emitter_properties_s* Record(vyr_effect_descriptor_s* emitter) {
        return vyr__get_particle_emitter_properties(emitter);
    }
    // The wave is the first graph of the list. The number must name a real list, so VYR_NONE must
    // not be passed.
    vyr_graph_s* Wave(uint32_t list) { return &vyr__get_library_graph_list(library, list)->graphs.data[0]; }
    // False only means that the number is not among the released lists; it does not show that some
    // force still uses it.
    bool ListIsFree(uint32_t list) {
        for (uint32_t i = 0; i < library->free_graph_lists.size; i++) {
            if (library->free_graph_lists.data[i] == list) return true;
        }
        return false;
    }

    vyr_effect_descriptor_s* effect = nullptr;
};

// Compares the raw bytes, wave list number included, so it suits forces that were moved or reset
// whole. Where the list number is expected to differ, tests adjust it and use ExpectForce.
bool SameForce(const vyr_force_s& a, const vyr_force_s& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// Compares field by field so that a failure names the field. The wave list is compared as well, so
// a caller that cannot predict its number copies it into the expected force first.
void ExpectForce(const vyr_force_s& actual, const vyr_force_s& expected) {
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.space, expected.space);
    EXPECT_EQ(actual.enabled, expected.enabled);
    EXPECT_EQ(actual.wave_list, expected.wave_list);
    // The three components are compared as one vector, so a mismatch prints all of them together.
    EXPECT_EQ((std::vector<float>{actual.direction.x, actual.direction.y, actual.direction.z}),
              (std::vector<float>{expected.direction.x, expected.direction.y, expected.direction.z}));
    EXPECT_EQ((std::vector<float>{actual.origin.x, actual.origin.y, actual.origin.z}),
              (std::vector<float>{expected.origin.x, expected.origin.y, expected.origin.z}));
    EXPECT_EQ((std::vector<float>{actual.axis.x, actual.axis.y, actual.axis.z}),
              (std::vector<float>{expected.axis.x, expected.axis.y, expected.axis.z}));
    EXPECT_EQ(actual.strength, expected.strength);
    EXPECT_EQ(actual.radius, expected.radius);
    EXPECT_EQ(actual.delay, expected.delay);
    EXPECT_EQ(actual.noise_algorithm, expected.noise_algorithm); // the whole first kind value
    EXPECT_EQ(actual.axial_ratio, expected.axial_ratio);
    EXPECT_EQ(actual.fluctuation, expected.fluctuation);
    EXPECT_EQ(actual.fluctuation_speed, expected.fluctuation_speed);
    EXPECT_EQ(actual.lobes, expected.lobes);
    EXPECT_EQ(actual.seed, expected.seed);
}

// ------------------------------------------------------------------------------------------------
// Adding
// ------------------------------------------------------------------------------------------------

TEST_F(ForceTest, EachTypeGetsItsDefaultsAndAWaveOfItsOwn) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    struct Case {
        uint32_t type;
        vyr_force_s expected;
    };
    // Starts from zero and fills in what the types share, so a field that a case below does not
    // set is expected to be zero. A force of type 0, for instance, must have radius 0.
    auto base = [](uint32_t type) {
        vyr_force_s force = {};
        force.type = type;
        force.space = 2;
        force.enabled = 1;
        force.direction = {1, 0, 0};
        return force;
    };
    std::vector<Case> cases;
    {
        vyr_force_s f = base(0);
        f.strength = 1;
        cases.push_back({0, f});
    }
    {
        vyr_force_s f = base(1);
        f.strength = -1;
        f.radius = 5;
        cases.push_back({1, f});
    }
    {
        vyr_force_s f = base(2);
        f.axis = {0, 1, 0};
        f.strength = 5;
        f.radius = 5;
        f.fluctuation_speed = 0.5f;
        f.lobes = 3;
        cases.push_back({2, f});
    }
    {
        vyr_force_s f = base(3);
        f.strength = 10;
        f.radius = 5;
        f.shockwave_speed = 5;
        f.shockwave_thickness = 1;
        cases.push_back({3, f});
    }
    {
        vyr_force_s f = base(4);
        f.strength = 1;
        f.noise_algorithm = 4;
        cases.push_back({4, f});
    }
    // It is still added, with the shared values and a wave list, but its strength stays 0.
    cases.push_back({7, base(7)}); // an unknown type gets no defaults

    // Collects the list numbers; if two forces shared one, the set would end up smaller than the
    // number of cases.
    std::set<uint32_t> lists;
    // The index doubles as the expected slot, since each add appends. There is room for eight
    // forces, so growing the table past eight cases would stop at the assertion below.
    for (uint32_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(testing::Message() << "type " << cases[i].type);
        vyr_force_s* force = vyr__add_emitter_force(emitter, cases[i].type);
        ASSERT_EQ(force, &Record(emitter)->forces[i]);
        EXPECT_EQ(Record(emitter)->force_count, i + 1);
        vyr_force_s expected = cases[i].expected;
        // The number depends on what the library hands out, so it is taken from the result here
        // and checked on its own afterwards.
        expected.wave_list = force->wave_list;
        ExpectForce(*force, expected);
        ASSERT_NE(force->wave_list, VYR_NONE);
        EXPECT_EQ(vyr__get_library_graph_list(library, force->wave_list)->kind, (uint32_t)vyr_type_force);
        lists.insert(force->wave_list);
        const vyr_graph_s* wave = Wave(force->wave_list);
        EXPECT_EQ(wave->type, (uint32_t)vyr_graph_force_wave);
        // Two nodes of 1 leave the strength unscaled over the whole wave.
        EXPECT_EQ(Values(wave), (std::vector<float>{1.0f, 1.0f}));
    }
    EXPECT_EQ(lists.size(), cases.size());
}

TEST_F(ForceTest, NinthForceIsRefusedWithoutChange) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    // The types cycle as 0, 1, 2, 3, 4, 0, 1, 2, which fills all eight slots.
    for (uint32_t i = 0; i < VYR_MAX_FORCES; i++) ASSERT_NE(vyr__add_emitter_force(emitter, i % 5), nullptr);
    vyr_particle_emitter_properties_s before = *Record(emitter);
    // Both counts are needed to show that no list was taken: a new list would raise the first, and
    // reusing a released one would lower the second.
    const uint32_t list_count = library->graph_lists.size;
    const uint32_t free_count = library->free_graph_lists.size;

    EXPECT_EQ(vyr__add_emitter_force(emitter, vyr_force_wind), nullptr);
    // Slots count from 0, so 8 is the first one past the end.
    EXPECT_EQ(vyr__resolve_force_slot(emitter, Record(emitter), 8), nullptr);
    EXPECT_EQ(memcmp(&before, Record(emitter), sizeof(before)), 0);
    EXPECT_EQ(library->graph_lists.size, list_count);
    EXPECT_EQ(library->free_graph_lists.size, free_count);
}

// ------------------------------------------------------------------------------------------------
// Deleting, clearing, resolving, changing the type
// ------------------------------------------------------------------------------------------------

TEST_F(ForceTest, DeletingMovesLaterForcesDownWithTheirLists) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    vyr__add_emitter_force(emitter, vyr_force_wind);
    vyr__add_emitter_force(emitter, vyr_force_attract);
    vyr__add_emitter_force(emitter, vyr_force_vortex);
    vyr_particle_emitter_properties_s* record = Record(emitter);
    // Copied by value, because deleting shifts the slots and overwrites them.
    const vyr_force_s second = record->forces[1], third = record->forces[2];
    const uint32_t deleted_list = record->forces[0].wave_list;

    // An index at or past the count is not a force: nothing happens.
    const vyr_particle_emitter_properties_s before = *record;
    vyr__delete_emitter_force(emitter, 3);
    // The largest index catches a bounds check written as index + 1, which would wrap round to 0
    // and pass.
    vyr__delete_emitter_force(emitter, 0xFFFFFFFFu);
    EXPECT_EQ(memcmp(&before, record, sizeof(before)), 0);

    // The forces at 1 and 2 move to 0 and 1, and the vacated slot 2 goes back to the initial
    // force.
    vyr__delete_emitter_force(emitter, 0);
    EXPECT_EQ(record->force_count, 2u);
    EXPECT_TRUE(SameForce(record->forces[0], second));
    EXPECT_TRUE(SameForce(record->forces[1], third));
    EXPECT_TRUE(SameForce(record->forces[2], vyr__initial_force()));
    // Only the deleted force's list is released. A moved force carries its list number along, so
    // freeing that one too would leave a force in use naming a released list.
    EXPECT_TRUE(ListIsFree(deleted_list));
    EXPECT_FALSE(ListIsFree(second.wave_list));

    // Deleting the last force in use.
    vyr__delete_emitter_force(emitter, 1);
    EXPECT_EQ(record->force_count, 1u);
    EXPECT_TRUE(SameForce(record->forces[1], vyr__initial_force()));
    EXPECT_TRUE(ListIsFree(third.wave_list));
}

TEST_F(ForceTest, MovingShiftsTheForcesBetweenAndKeepsEachList) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    for (uint32_t type : {vyr_force_wind, vyr_force_attract, vyr_force_vortex, vyr_force_shockwave})
        ASSERT_NE(vyr__add_emitter_force(emitter, type), nullptr);
    vyr_particle_emitter_properties_s* record = Record(emitter);
    const vyr_force_s f[4] = {record->forces[0], record->forces[1], record->forces[2], record->forces[3]};
    // The order reads by place: for 0 to 3 it is 1, 2, 3, 0, so place 0 then holds original 1 and
    // place 3 holds original 0.
    const struct {
        uint32_t from, to;
        bool moved;
        int order[4];   // which of the original four stands in each place afterwards
    } cases[] = {
        {0, 3, true, {1, 2, 3, 0}},   // down: the ones between move up
        {3, 0, true, {3, 0, 1, 2}},   // up: the ones between move down
        {1, 2, true, {0, 2, 1, 3}},
        {2, 2, true, {0, 1, 2, 3}},   // onto itself
        {4, 0, false, {0, 1, 2, 3}},  // past the forces in use: nothing moves
        {0, 4, false, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // Writing the snapshot back restores the start for each case. That is enough because a
        // move neither takes nor releases lists, as the checks after the loop confirm.
        for (int i = 0; i < 4; i++) record->forces[i] = f[i];
        EXPECT_EQ(vyr__move_emitter_force(emitter, c.from, c.to), c.moved);
        EXPECT_EQ(record->force_count, 4u);
        for (int i = 0; i < 4; i++) EXPECT_TRUE(SameForce(record->forces[i], f[c.order[i]])) << "place " << i;
    }
    for (int i = 0; i < 4; i++) EXPECT_FALSE(ListIsFree(f[i].wave_list));
    // With no forces, even 0 to 0 is out of range and returns false, while moving a force in use
    // onto itself returns true.
    EXPECT_FALSE(vyr__move_emitter_force(effect, 0, 0)) << "an effect has no forces in use";
}

TEST_F(ForceTest, ClearingReleasesEveryListOfAnEmitterOnly) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    for (uint32_t i = 0; i < 3; i++) vyr__add_emitter_force(emitter, i);
    std::vector<uint32_t> lists;
    // The numbers are saved now because clearing resets the slots that hold them.
    for (uint32_t i = 0; i < 3; i++) lists.push_back(Record(emitter)->forces[i].wave_list);

    // An effect holds a particle-emitter record too, but is not an emitter.
    vyr__add_emitter_force(effect, vyr_force_noise);
    // Clearing goes by the kind of descriptor, not by whether it has a record, so the force just
    // added to the effect stays.
    vyr__clear_emitter_forces(effect);
    EXPECT_EQ(vyr__get_particle_emitter_properties(effect)->force_count, 1u);
    vyr__clear_emitter_forces(nullptr);

    vyr__clear_emitter_forces(emitter);
    EXPECT_EQ(Record(emitter)->force_count, 0u);
    // All eight slots are checked, not just the three that were filled.
    for (uint32_t i = 0; i < VYR_MAX_FORCES; i++) EXPECT_TRUE(SameForce(Record(emitter)->forces[i], vyr__initial_force())) << i;
    for (uint32_t list : lists) EXPECT_TRUE(ListIsFree(list));
    vyr__delete_emitter_force(effect, 0);
}

TEST_F(ForceTest, ResolvingAppendsWindForcesWithEmptyWaves) {
    vyr_effect_descriptor_s* emitter = NewEmitter("Sparks");
    vyr__add_emitter_force(emitter, vyr_force_vortex);
    vyr_particle_emitter_properties_s* record = Record(emitter);
    const vyr_force_s vortex = record->forces[0];

    // One force is in use, so asking for slot 3 has to add slots 1, 2 and 3, and the count becomes
    // 4.
    vyr_force_s* slot = vyr__resolve_force_slot(emitter, record, 3);
    EXPECT_EQ(slot, &record->forces[3]);
    EXPECT_EQ(record->force_count, 4u);
    EXPECT_TRUE(SameForce(record->forces[0], vortex));
    // Starting from the vortex's own list means the final size of 4 also shows that no appended
    // force shares it.
    std::set<uint32_t> lists = {vortex.wave_list};
    for (uint32_t i = 1; i < 4; i++) {
        SCOPED_TRACE(i);
        const vyr_force_s& force = record->forces[i];
        // The expected values are built from the initial force, not from the defaults that adding
        // a force gives; only the space and the strength are set on top.
        vyr_force_s expected = vyr__initial_force();
        expected.space = vyr_force_space_emitter;
        expected.strength = 1.0f;
        expected.wave_list = force.wave_list;
        ExpectForce(force, expected);
        lists.insert(force.wave_list);
        const vyr_graph_s* wave = Wave(force.wave_list);
        // An added force starts with two nodes of 1, but here the wave has none. Nodes written to
        // it later do not end up mixed with defaults.
        EXPECT_EQ(vyr__graph_node_count(wave), 0u);
        EXPECT_EQ(wave->type, (uint32_t)vyr_graph_force_wave);
        EXPECT_EQ(wave->preset, 21u);
        EXPECT_EQ(wave->easing, (uint32_t)vyr_easing_constant);
    }
    EXPECT_EQ(lists.size(), 4u);

    // A slot in use is handed back as it is; one past the eighth is refused before anything is added.
    EXPECT_EQ(vyr__resolve_force_slot(emitter, record, 0), &record->forces[0]);
    // The range check must come before the filling. Otherwise the call would fail and still leave
    // the count at 8 instead of 4.
    EXPECT_EQ(vyr__resolve_force_slot(emitter, record, 9), nullptr);
    EXPECT_EQ(record->force_count, 4u);
    // Slot 7 is the highest valid one, so this adds slots 4 to 7.
    EXPECT_EQ(vyr__resolve_force_slot(emitter, record, 7), &record->forces[7]);
    EXPECT_EQ(record->force_count, 8u);
}

TEST_F(ForceTest, ChangingTheTypeClearsOnlyTheKindBlock) {
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_vortex;
    force.space = vyr_force_space_effect;
    force.enabled = 0;
    // Just a number here: the calls below are given the force but no library, so they cannot look
    // the list up or release it.
    force.wave_list = 12;
    force.direction = {0, 0, 1};
    force.origin = {1, 2, 3};
    force.axis = {0, 1, 0};
    force.strength = 4;
    force.radius = 6;
    force.delay = 250;
    force.radial_ratio = 0.5f;
    force.axial_ratio = 0.25f;
    force.fluctuation = 1.5f;
    force.fluctuation_speed = 2;
    force.lobes = 5;
    force.seed = 99;

    // Everything outside the kind block is expected to survive, including the disabled state and
    // the list number. The kind values become zero; changing the type does not bring in the
    // defaults that adding a shockwave would.
    vyr_force_s expected = force;
    expected.type = vyr_force_shockwave;
    expected.noise_algorithm = 0;
    expected.axial_ratio = 0;
    expected.fluctuation = 0;
    expected.fluctuation_speed = 0;
    expected.lobes = 0;
    expected.seed = 0;
    vyr__set_emitter_force_type(&force, vyr_force_shockwave);
    ExpectForce(force, expected);

    // This wipes the list number too, and it has no library to release the list with. A caller
    // holding a real list must release it first.
    vyr__init_emitter_force(&force);
    EXPECT_TRUE(SameForce(force, vyr__initial_force()));
}

// ------------------------------------------------------------------------------------------------
// Copying
// ------------------------------------------------------------------------------------------------

TEST_F(ForceTest, CopyingForcesKeepsReleasesAndTakesListsButNeverShares) {
    vyr_effect_descriptor_s* a = NewEmitter("A");
    vyr_effect_descriptor_s* b = NewEmitter("B");
    vyr__add_emitter_force(a, vyr_force_vortex);
    vyr__add_emitter_force(a, vyr_force_noise);
    for (uint32_t i = 0; i < 4; i++) vyr__add_emitter_force(b, vyr_force_wind);
    vyr_particle_emitter_properties_s* source = Record(a);
    vyr_particle_emitter_properties_s* target = Record(b);
    source->forces[0].enabled = 7; // read as on
    // A single node of 5 differs from the default wave of two ones, so the check below can tell a
    // copied wave from an untouched one.
    vyr__clear_graph_to_one(Wave(source->forces[0].wave_list), 5.0f);
    std::vector<uint32_t> target_lists;
    for (uint32_t i = 0; i < 4; i++) target_lists.push_back(target->forces[i].wave_list);

    // The target shrinks from four forces to two. Its first two keep their list numbers and
    // receive the source's wave contents, while the other two release theirs.
    vyr__copy_emitter_forces(library, source, target);
    EXPECT_EQ(target->force_count, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target->forces[i].wave_list, target_lists[i]); // kept
        vyr_force_s expected = source->forces[i];
        expected.wave_list = target_lists[i];
        // Any nonzero value counts as on, and the copy stores it as 1, so the source's 7 is not
        // carried over.
        expected.enabled = 1;
        ExpectForce(target->forces[i], expected);
        EXPECT_EQ(Values(Wave(target_lists[i])), Values(Wave(source->forces[i].wave_list)));
    }
    EXPECT_TRUE(ListIsFree(target_lists[2]));
    EXPECT_TRUE(ListIsFree(target_lists[3]));
    EXPECT_TRUE(SameForce(target->forces[2], vyr__initial_force()));
    EXPECT_TRUE(SameForce(target->forces[3], vyr__initial_force()));
    // The copy's waves are its own.
    vyr__clear_graph_to_one(Wave(source->forces[0].wave_list), 9.0f);
    EXPECT_EQ(Values(Wave(target_lists[0]))[0], 5.0f);

    // A source force without a wave list releases the target's.
    vyr__free_library_graph_list(library, source->forces[1].wave_list);
    // The list has just been released, so the number is cleared to keep the source from naming a
    // list that may be handed out again.
    source->forces[1].wave_list = VYR_NONE;
    vyr__copy_emitter_forces(library, source, target);
    EXPECT_EQ(target->forces[1].wave_list, VYR_NONE);
    EXPECT_TRUE(ListIsFree(target_lists[1]));

    // A record copied onto itself is left as it is, lists included.
    const vyr_particle_emitter_properties_s before = *source;
    // Without a check for this case, releasing or refilling the target's lists would act on the
    // source's own.
    vyr__copy_emitter_forces(library, source, source);
    EXPECT_EQ(memcmp(&before, source, sizeof(before)), 0);
    EXPECT_FALSE(ListIsFree(source->forces[0].wave_list));

    // A target that names the source's own lists (a byte copy of the record) gets lists of its own.
    vyr__clear_emitter_forces(b);
    // The source now has three forces: slots 0 and 2 with lists and slot 1 without, which is why
    // the checks below look at 0 and 2.
    vyr__add_emitter_force(a, vyr_force_attract);
    // B's own lists were released just before, so overwriting their numbers loses none. Both
    // records now name the same lists, and treating those as the target's own would leave two
    // forces sharing a wave.
    memcpy((void*)target->forces, (const void*)source->forces, sizeof(source->forces));
    target->force_count = source->force_count;
    vyr__copy_emitter_forces(library, source, target);
    EXPECT_NE(target->forces[0].wave_list, source->forces[0].wave_list);
    EXPECT_NE(target->forces[2].wave_list, source->forces[2].wave_list);
    EXPECT_NE(target->forces[0].wave_list, VYR_NONE);
    // The 9 was written to the source's wave earlier, so the new list holds the copied contents
    // and not a default.
    EXPECT_EQ(Values(Wave(target->forces[0].wave_list)), std::vector<float>{9.0f});
}

TEST_F(ForceTest, CopyingPropertiesGivesEveryFieldAndIndependentWaves) {
    vyr_effect_descriptor_s* a = NewEmitter("A");
    vyr_effect_descriptor_s* b = NewEmitter("B");
    vyr_particle_emitter_properties_s* source = Record(a);
    vyr_particle_emitter_properties_s* target = Record(b);
    // These fields lie outside the force slots, so they show that the whole record is copied.
    source->drag_half_life = 3.5f;
    source->angle_setting = VYR_ANGLE_ALIGN_ROLL;
    source->noise_algorithm = 2;
    source->emission_steps.divisions = 7;
    source->extra_amount = 4.0f;
    vyr__add_emitter_force(a, vyr_force_vortex);
    vyr__add_emitter_force(a, vyr_force_shockwave);
    vyr__add_emitter_force(b, vyr_force_wind);

    vyr__copy_emitter_properties(library, source, target);
    // The source's bytes are the expected result except for the two list numbers, which are taken
    // from the target. Comparing all the bytes also covers fields that the test never names.
    vyr_particle_emitter_properties_s expected = *source;
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_NE(target->forces[i].wave_list, source->forces[i].wave_list);
        expected.forces[i].wave_list = target->forces[i].wave_list;
    }
    EXPECT_EQ(memcmp(&expected, target, sizeof(expected)), 0);

    // Changing one wave and then clearing the source's forces tests independence both ways: the
    // contents stay at the default ones, and the target's lists are not released along with the
    // source's.
    vyr__clear_graph_to_one(Wave(source->forces[1].wave_list), 3.0f);
    EXPECT_EQ(Values(Wave(target->forces[1].wave_list)), (std::vector<float>{1.0f, 1.0f}));
    vyr__clear_emitter_forces(a);
    EXPECT_FALSE(ListIsFree(target->forces[0].wave_list));
    EXPECT_FALSE(ListIsFree(target->forces[1].wave_list));
}

// ------------------------------------------------------------------------------------------------
// Vortex fluctuation
// ------------------------------------------------------------------------------------------------

// The 32-bit mixer, step by step in 64-bit arithmetic.
uint32_t Mix(uint64_t x) {
    // Two 32-bit factors fit in a 64-bit product, and the mask then keeps the low half, as
    // unsigned 32-bit overflow would. Each step can be undone, so different seeds give different
    // results, and 0 stays 0.
    x &= 0xFFFFFFFFull;
    x ^= x >> 15;
    x = (x * 0x85EBCA6Bull) & 0xFFFFFFFFull;
    x ^= x >> 13;
    x = (x * 0xC2B2AE35ull) & 0xFFFFFFFFull;
    x ^= x >> 16;
    return (uint32_t)x;
}

// Reads the bits as a signed number and scales it to the range from -1 up to but not including 1:
// 0x40000000 gives 0.5 and 0x80000000 gives -1.
double Unit(uint32_t x) { return (x >= 0x80000000u ? (double)x - 4294967296.0 : (double)x) / 2147483648.0; }

// Near zero the quotient is replaced by its limit of 1, which also avoids dividing by zero. A
// negative argument would take that branch as well, so the caller passes an absolute value.
double Sinc(double x) { return x > 0.0001 ? sin(x) / x : 1.0; }

// Speeds are in turns per second and phases in radians, so a speed has to be multiplied by two pi
// before a phase is added.
struct Motion {
    uint32_t count;
    double speed[3], phase[3], amplitude[3], offset;
};

Motion ExpectedMotion(uint32_t lobes, uint32_t seed, double depth, double speed, double window) {
    Motion m;
    m.count = lobes == 0 ? 1 : lobes > 8 ? 8 : lobes;
    const uint32_t c = Mix(seed);
    // The shares add up to 1, so without averaging the three amplitudes add up to the whole depth:
    // for a depth of 2 they are 1, 0.6 and 0.4.
    const double shares[3] = {0.5, 0.3, 0.2};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t ck = c + k;
        double factor = 1.0;
        if (k > 0) {
            // The factor lies between 0.4 and 1.6. The first term skips this and keeps exactly 1,
            // so its speed depends on the lobes and the speed setting alone.
            factor = Unit(Mix(ck ^ 0x68E31DA4u)) * 0.6 + 1.0;
            // A draw of its own decides the direction. Values from -1 to -0.4 cover three tenths
            // of the range, so about that share of the mixer's results turn the term backwards.
            if (Unit(Mix(ck ^ 0x68E31DA5u)) < -0.4) factor = -factor;
        }
        // The terms use count, count + 1 and count + 2. With 3 lobes at speed 0.5, the first runs
        // at 1.5 turns per second and the other two start from 2 and 2.5 before their factors.
        m.speed[k] = (m.count + k) * speed * factor;
        m.phase[k] = Unit(Mix(ck ^ 0x68E31DA6u)) * M_PI;
        // Averaging a sine wave over the window scales it by sin(x)/x with x = pi * speed *
        // window. At 1.5 turns and a window of 0.1, x is about 0.471 and the scale about 0.963.
        // The absolute value makes a backward term shrink just as much as a forward one.
        m.amplitude[k] = shares[k] * depth * Sinc(fabs(m.speed[k]) * M_PI * window);
    }
    // Half the window moves the evaluated moment back to the middle of a window that ends at the
    // given time.
    m.offset = 0.5 * window;
    return m;
}

vyr_vortex_fluctuation_motion_s Compute(uint32_t lobes, uint32_t seed, float depth, float speed, float window) {
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_vortex;
    force.lobes = lobes;
    force.seed = seed;
    force.fluctuation = depth;
    force.fluctuation_speed = speed;
    vyr_vortex_fluctuation_motion_s motion;
    // All bits set makes every float a NaN, so a field the call fails to write cannot pass the
    // comparison.
    memset(&motion, 0xFF, sizeof(motion));
    vyr__get_vortex_fluctuation_motion(&force, window, &motion);
    return motion;
}

void ExpectMotion(const vyr_vortex_fluctuation_motion_s& m, const Motion& e) {
    EXPECT_EQ(m.lobe_count, e.count);
    // The two arrays must keep the same order, since the field number in a failure message is an
    // index into both.
    const float actual[10] = {m.f0, m.f1, m.f2, m.phase0, m.phase1, m.phase2, m.a0, m.a1, m.a2, m.time_offset};
    const double expected[10] = {e.speed[0], e.speed[1], e.speed[2], e.phase[0], e.phase[1], e.phase[2],
                                 e.amplitude[0], e.amplitude[1], e.amplitude[2], e.offset};
    // The tolerance grows with the expected value: about 2e-6 near zero and 2.2e-5 at a speed of
    // 10, in step with how float rounding grows.
    for (int i = 0; i < 10; i++) EXPECT_NEAR(actual[i], expected[i], 2e-6 * (1.0 + fabs(expected[i]))) << "field " << i;
}

// The expected motions are built on Mix, so it is held to fixed numbers first; otherwise a mistake
// in it would be hard to tell from one in the fluctuation code.
TEST(VortexFluctuationTest, MixerPinnedValues) {
    EXPECT_EQ(Mix(0), 0u);
    EXPECT_EQ(Mix(1), 0x514E28B7u);
    EXPECT_EQ(Mix(12345), 0x3C46C9DCu);
    EXPECT_EQ(Mix(0xDEADBEEFu), 0xE26F6EFFu);
    // This input is what seed 0 uses for its first phase, because 0 mixes to 0. The result divided
    // by 2^31 is about 0.479, and times pi gives the 1.50466 expected below.
    EXPECT_EQ(Mix(0x68E31DA6u), 0x3D4E2AABu);
}

TEST(VortexFluctuationTest, MotionMatchesTheMixerForSeveralSeeds) {
    // Seed 0 and 0xDEADBEEF worked out beforehand; the second lobe of 0xDEADBEEF turns backwards.
    vyr_vortex_fluctuation_motion_s zero = Compute(3, 0, 2.0f, 0.5f, 0.1f);
    EXPECT_NEAR(zero.f1, 2.0715930f, 1e-5);
    EXPECT_NEAR(zero.f2, 3.2184219f, 1e-5);
    EXPECT_NEAR(zero.phase0, 1.5046594f, 1e-5);
    EXPECT_NEAR(zero.phase1, -0.7560538f, 1e-5);
    EXPECT_NEAR(zero.a0, 0.9633978f, 1e-5);
    EXPECT_NEAR(zero.a2, 0.3352457f, 1e-5);
    vyr_vortex_fluctuation_motion_s beef = Compute(3, 0xDEADBEEFu, 2.0f, 0.5f, 0.1f);
    EXPECT_NEAR(beef.f1, -2.9402706f, 1e-5);
    EXPECT_NEAR(beef.phase1, 2.6318885f, 1e-5);
    // The term turns backwards, yet its amplitude is positive: the direction is carried by the
    // sign of the speed alone.
    EXPECT_NEAR(beef.a1, 0.5182424f, 1e-5);

    struct Case {
        uint32_t lobes, seed;
        float depth, speed, window;
    } cases[] = {
        {3, 0, 2.0f, 0.5f, 0.1f},    {3, 1, 2.0f, 0.5f, 0.1f},       {3, 12345, 2.0f, 0.5f, 0.1f},
        {3, 0xDEADBEEFu, 2.0f, 0.5f, 0.1f}, {1, 7, 0.5f, 3.0f, 0.016f}, {8, 0xFFFFFFFFu, 1.0f, -1.25f, 0.25f},
        {0, 42, 1.0f, 1.0f, 0.05f},  {20, 42, 1.0f, 1.0f, 0.05f}, // 0 counts as 1 lobe, 20 as 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lobes " << c.lobes << " seed " << c.seed);
        ExpectMotion(Compute(c.lobes, c.seed, c.depth, c.speed, c.window),
                     ExpectedMotion(c.lobes, c.seed, c.depth, c.speed, c.window));
    }
    EXPECT_EQ(Compute(0, 42, 1.0f, 1.0f, 0.05f).lobe_count, 1u);
    // One lobe at speed 1 with the first term's factor of 1 gives exactly 1, so no tolerance is
    // needed.
    EXPECT_EQ(Compute(0, 42, 1.0f, 1.0f, 0.05f).f0, 1.0f);
}

TEST(VortexFluctuationTest, AveragingFallsToTheWholeDepthAsTheWindowVanishes) {
    // No speed, or no window: sin(x)/x is taken as 1.
    for (const vyr_vortex_fluctuation_motion_s& m : {Compute(3, 5, 2.0f, 0.0f, 0.5f), Compute(3, 5, 2.0f, 1.0f, 0.0f)}) {
        // A depth of 2 times the first share of 0.5 is 1. Either zero makes x zero, so nothing is
        // lost to averaging.
        EXPECT_EQ(m.a0, 1.0f);
        EXPECT_FLOAT_EQ(m.a1, 0.6f);
        EXPECT_FLOAT_EQ(m.a2, 0.4f);
    }
    // Just past the cut-off the average is a hair below the depth, and it never jumps there.
    const float window = 0.001f / (3.0f * 3.1415927f); // x = 0.001 for the first lobe
    const vyr_vortex_fluctuation_motion_s m = Compute(3, 5, 2.0f, 1.0f, window);
    // For small x, sin(x)/x is close to 1 - x²/6, which at 0.001 is about 1.7e-7 below 1. That x
    // lies above the cut-off of 0.0001, so the quotient itself is being tested.
    EXPECT_NEAR(m.a0, 1.0 - 0.001 * 0.001 / 6.0, 1e-6);
    EXPECT_LE(m.a0, 1.0f);
    // A window of whole turns averages a lobe to nothing.
    const vyr_vortex_fluctuation_motion_s whole = Compute(2, 5, 2.0f, 1.0f, 0.5f); // first lobe: 2 turns a second
    // Two turns per second over half a second is one whole turn, so x is pi and its sine is zero.
    EXPECT_NEAR(whole.a0, 0.0f, 1e-6);
}

TEST(VortexFluctuationTest, FluctuationTermsFollowTheMotion) {
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_vortex;
    force.lobes = 0; // evaluated with one lobe
    force.seed = 1;
    force.fluctuation = 2.0f;
    force.fluctuation_speed = 0.75f;
    const float window = 0.1f;
    // One lobe is passed because the force's 0 is evaluated as 1. The window is the same float
    // value on both sides, so its rounding does not add to the difference.
    const Motion e = ExpectedMotion(1, 1, 2.0, 0.75, window);
    for (float time : {0.0f, 0.37f, 2.5f, 11.0f}) {
        SCOPED_TRACE(time);
        vyr_vortex_fluctuation_s out;
        vyr__get_vortex_fluctuation(&force, time, window, &out);
        EXPECT_EQ(out.count, 1u);
        const double u = time - e.offset;
        for (int k = 0; k < 3; k++) {
            const double turns = u * e.speed[k];
            // Dropping whole turns keeps the angle small, and floor also handles the negative
            // moment at time 0: -0.05 seconds at 0.75 turns per second is -0.0375 turns, which
            // becomes 0.9625.
            const double theta = (turns - floor(turns)) * 2.0 * M_PI + e.phase[k];
            // The tolerance is ten times the base one used for the motion, since rounding in the
            // time and the turns also passes through the angle.
            EXPECT_NEAR(out.cos_terms[k], e.amplitude[k] * cos(theta), 2e-5) << k;
            EXPECT_NEAR(out.sin_terms[k], e.amplitude[k] * sin(theta), 2e-5) << k;
        }
    }
    // Without depth there is nothing to draw.
    force.fluctuation = 0.0f;
    vyr_vortex_fluctuation_s still;
    vyr__get_vortex_fluctuation(&force, 1.0f, window, &still);
    // With zero depth each amplitude is zero, whatever the speeds and phases are.
    for (int k = 0; k < 3; k++) EXPECT_EQ(still.cos_terms[k] + still.sin_terms[k], 0.0f);
}

} // namespace

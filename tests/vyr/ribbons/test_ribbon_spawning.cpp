// Spawning on another emitter's ribbons: the path parameter on a grid (far end or start by the
// clockwise flag) and drawn (a four-node path keeps it in segment 0), ribbons used round the list
// across ticks, the link that is missing, the three ways a position is composed (ribbon space with
// and without a relative spawner, world rows), the Path Gradient direction, and the source progress
// the later spawn stages read.

#include <gtest/gtest.h>

#include "support/vyr/spawn_fixture.h"
#include "support/vyr/ribbon_fill.h"

#include "spawn/emission_directions.h"
#include "vyrelight.h"
#include "ribbons/ribbon_spawning.h"

namespace {

using test_kit::ListRibbons;
using test_kit::SetRibbon;

const vyr_quaternion_t kIdentity = {1.0f, 0.0f, 0.0f, 0.0f};
// Used by SetRibbonScale as a plain index into the ribbon emitter's graph list, so it has to
// follow any change in the order of that list.
const uint32_t kOverallScaleGraph = 23; // "ribbon_overtime_overall_scale"

// Compares component by component, so a failure names the axis that is off, and `what` says which
// vector it was.
void ExpectNear(vyr_vec3_t got, vyr_vec3_t want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

vyr_vec3_t Add(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vyr_vec3_t Scale(vyr_vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The calls have an order: Make builds the effect in the library, Begin starts it and fetches the
// running ribbon state and its bucket, then a test writes ribbons with SetRibbon and ListRibbons
// and calls Spawn. The pointers `ribbon` and `bucket` are null until Begin has run. A test that
// spawns a second time calls ResetBank(0) first.
class RibbonSpawning : public test_kit::SpawnTest {
protected:
    // Emitter 0 of the effect spawns on ribbon emitter R, whose path runs through (0, k, 0) for
    // k = 0 .. nodes - 1: its Catmull-Rom point at parameter d is (0, d + 1, 0).
    void Make(uint32_t nodes) {
        rider = AddEmitter(vyr_emission_spawn_on_ribbon);
        ribbon_descriptor = AddChild(effect, vyr_type_ribbon_emitter, "R");
        ribbon_descriptor->common.state_flags |= VYR_STATE_ENABLED | VYR_STATE_SPAWN_LOCATION_SOURCE;
        vyr__get_ribbon_emitter_properties(ribbon_descriptor)->ribbon_segment_count = 6;
        vyr__reset_ribbon_graphs(ribbon_descriptor, true);
        vyr_emitter_path_s* path = vyr__get_library_path(library, ribbon_descriptor->common.path);
        // On evenly spaced points in a line the curve is linear, and segment i runs from node i +
        // 1 to node i + 2. Parameter 1.5 is halfway through segment 1, between nodes 2 and 3, so y
        // is 2.5. N nodes give N - 3 segments.
        for (uint32_t k = 0; k < nodes; k++) path->points.push_back({0.0f, (float)k, 0.0f});
        vyr__build_path_nodes(path);
        ASSERT_EQ(path->path_node_count, nodes);
        // The pairing goes by path hash. Starting the effect turns it into the index
        // `ribbon_source`, which Begin checks before using it.
        vyr__get_shared_emitter_properties(rider)->paired_emitter_hash = ribbon_descriptor->path_hash;
        SetRibbonScale(1.0f);
    }
    void Begin() {
        Start();
        ASSERT_NE(Emitter(0)->ribbon_source, VYR_NONE);
        ribbon = &stage->ribbon_emitter_states.data[Emitter(0)->ribbon_source];
        bucket = test_kit::BucketOf(stage, ribbon);
        ASSERT_NE(bucket, nullptr);
    }
    // Gives the overall scale graph one constant value. Node 0 is written directly after the
    // clear, so the scale is exactly `value`. The position test calls this after Begin and expects
    // the new scale at the next spawn.
    void SetRibbonScale(float value) {
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, ribbon_descriptor->common.graph_list);
        vyr_graph_s* graph = &list->graphs.data[kOverallScaleGraph];
        vyr__clear_graph_to_one(graph, value);
        graph->nodes[0].value = value;
        graph->flags = 0;
    }
    // Runs only the ribbon position stage, not the whole spawn pipeline. The entry is returned by
    // value after the stage has changed it, so a caller can read a reduced `spawn_count` and still
    // reach the reserved rows through Row.
    vyr_spawn_work_entry_s Spawn(uint32_t count, double phase = 0.0) {
        vyr_spawn_work_entry_s entry = Entry(0, count);
        entry.spawn_phase = phase;
        for (uint32_t j = 0; j < count; j++) entry.particles->flags[Row(entry, j)] = 0; // as the age stage leaves them
        vyr__spawn_particle_other_ribbon_emitter(&entry);
        return entry;
    }
    float PathPosition(const vyr_spawn_work_entry_s& entry, uint32_t j) { return entry.particles->path_position[Row(entry, j)]; }
    // Indexed by the ribbon's slot in the bucket, not by its place in the active list.
    float* PathParameters() { return vyr__ribbon_array<float>(bucket, VYR_RIBBON_ARRAY_PATH_PARAMETER); }

    vyr_effect_descriptor_s* rider = nullptr;
    vyr_effect_descriptor_s* ribbon_descriptor = nullptr;
    vyr_ribbon_emitter_state_s* ribbon = nullptr;
    vyr_ribbon_bucket_s* bucket = nullptr;
};

TEST_F(RibbonSpawning, AGridPutsTheParticleWhereItsRibbonIsInItsLife) {
    Make(8); // N - 3 = 5
    Begin();
    Emitter(0)->common.state_flags |= VYR_STATE_SPAWN_ON_GRID;
    struct Case {
        const char* what;
        bool clockwise;
        float life;
        float parameter;
    };
    // With 5 segments a clockwise grid gives 5 * life and a counter-clockwise one 5 * (1 - life):
    // a life of 0.4 gives 2 one way and 3 the other.
    const Case cases[] = {
        {"a new ribbon, counter-clockwise: the far end", false, 0.0f, 5.0f},
        {"a new ribbon, clockwise: the start", true, 0.0f, 0.0f},
        {"a ribbon at 0.4, clockwise", true, 0.4f, 2.0f},
        {"a ribbon at 0.4, counter-clockwise", false, 0.4f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The emitter is shared by the cases, so the flag is set or cleared each time and never
        // carried over from the case before.
        if (c.clockwise) Emitter(0)->common.state_flags |= VYR_STATE_GRID_SPAWN_CLOCKWISE;
        else Emitter(0)->common.state_flags &= ~VYR_STATE_GRID_SPAWN_CLOCKWISE;
        // Slot 2 is listed as entry 0, so code that mixed up the list entry and the slot would
        // read or store the parameter in the wrong place.
        SetRibbon(bucket, 2, {0.0f, 0.0f, 0.0f}, c.life);
        ListRibbons(ribbon, stage->active_list, {2});
        ResetBank(0);
        const vyr_spawn_work_entry_s entry = Spawn(1);
        EXPECT_NEAR(PathParameters()[2], c.parameter, 1e-3f) << "the ribbon keeps its path parameter";
        EXPECT_NEAR(PathPosition(entry, 0), c.parameter, 1e-3f);
        ExpectNear(Position(entry, 0), {0.0f, c.parameter + 1.0f, 0.0f}, 1e-3f, "on the path");
        EXPECT_FALSE(entry.particles->flags[Row(entry, 0)] & VYR_PARTICLE_DEAD);
    }
}

TEST_F(RibbonSpawning, AFourNodePathKeepsDrawnParametersInSegmentZero) {
    Make(4);
    Begin();
    SetRibbon(bucket, 0, {0.0f, 0.0f, 0.0f}, 0.5f);
    ListRibbons(ribbon, stage->active_list, {0});
    const vyr_spawn_work_entry_s entry = Spawn(200);
    // Both start at the opposite end of the range, so the first draw already replaces them.
    float low = 1.0f, high = 0.0f;
    for (uint32_t j = 0; j < 200; j++) {
        const float u = PathPosition(entry, j);
        ASSERT_GE(u, 0.0f);
        // The upper bound is strict because 1.0 would belong to segment 1, and four nodes have
        // only segment 0.
        ASSERT_LT(u, 1.0f);
        low = fminf(low, u);
        high = fmaxf(high, u);
        ExpectNear(Position(entry, j), {0.0f, u + 1.0f, 0.0f}, 1e-4f, "on the only segment");
    }
    // For uniform draws the chance that 200 of them all miss the lowest tenth is 0.9 to the power
    // 200, below one in a billion, so these bounds do not make the test flaky.
    EXPECT_LT(low, 0.1f) << "the draws spread over the segment";
    EXPECT_GT(high, 0.9f);
    // On a grid, this ribbon at half its life would have stored 0.5, so the zero tells the two
    // ways apart.
    EXPECT_EQ(PathParameters()[0], 0.0f) << "drawn parameters are not stored";
}

TEST_F(RibbonSpawning, RibbonsAreUsedRoundTheListAcrossTicks) {
    Make(6);
    Begin();
    Emitter(0)->common.state_flags |= VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE;
    // The path lies at x = 0, so the x of a particle is that of its ribbon and names the slot: 0,
    // 10 or 20. The life fractions 0, 0.25 and 0.5 tell the slots apart in the progress checks.
    for (uint32_t slot = 0; slot < 3; slot++) SetRibbon(bucket, slot, {10.0f * (float)slot, 0.0f, 0.0f}, 0.25f * (float)slot);
    ListRibbons(ribbon, stage->active_list, {2, 0, 1}); // list entries 0, 1, 2 hold slots 2, 0, 1
    Emitter(0)->ribbon_counter = 4;                     // 4 mod 3: list entry 1 first

    const vyr_spawn_work_entry_s entry = Spawn(7);
    EXPECT_EQ(Emitter(0)->cursor[1], 1.0f) << "the first list entry of the tick";
    // The walk takes entries 1, 2, 0, 1, 2, 0, 1, and the list turns these into slots 0, 1, 2, 0,
    // 1, 2, 0.
    const uint32_t expected_slots[7] = {0, 1, 2, 0, 1, 2, 0};
    for (uint32_t j = 0; j < 7; j++) EXPECT_EQ(Position(entry, j).x, 10.0f * (float)expected_slots[j]) << "particle " << j;
    // Starting at 4 and using 7 ribbons gives 11, and 11 mod 3 is 2.
    EXPECT_EQ(Emitter(0)->ribbon_counter, 2u) << "the counter stays within the list";

    // The source progress of a list entry is its ribbon's life fraction, the entry taken round the list.
    EXPECT_NEAR(vyr__ribbon_source_progress(stage, *Emitter(0), 1), 0.0f, 1e-4f);
    EXPECT_NEAR(vyr__ribbon_source_progress(stage, *Emitter(0), 5), 0.25f, 1e-4f) << "entry 5 is entry 2: slot 1";

    // The next tick goes on with the ribbon after the last one used.
    ResetBank(0);
    // The counter stands at 2, so this particle takes list entry 2, which holds slot 1 at x = 10.
    const vyr_spawn_work_entry_s next = Spawn(1);
    EXPECT_EQ(Emitter(0)->cursor[1], 2.0f);
    EXPECT_EQ(Position(next, 0).x, 10.0f);
}

TEST_F(RibbonSpawning, FactorGraphsReadTheRibbonEachParticleIsPlacedOn) {
    Make(6);
    Begin();
    SetRibbon(bucket, 0, {0.0f, 0.0f, 0.0f}, 0.0f);
    SetRibbon(bucket, 1, {5.0f, 0.0f, 0.0f}, 1.0f);
    ListRibbons(ribbon, stage->active_list, {0, 1});
    SetGraph(0, vyr_emitter_graph_base_life, 100.0f);
    // Without variation the life is base times factor, so the expected ages are exact.
    SetGraph(0, vyr_emitter_graph_variation_life, 0.0f);
    // The factor runs from 1 at source progress 0 to 3 at progress 1, so the two ribbons give
    // lives of 100 and 300.
    SetLine(0, vyr_emitter_graph_factor_life, 1.0f, 3.0f);
    // The old start differs from the new one on purpose. A factor read before the position stage
    // has stored the new start would pair particle 0 with entry 0, and the two lives would come
    // out swapped.
    Emitter(0)->cursor[1] = 0.0f;   // where the last tick's walk started
    Emitter(0)->ribbon_counter = 3; // this tick's starts at list entry 1

    vyr_spawn_work_entry_s entry = Entry(0, 2);
    // The whole pipeline is needed here, because the life is set by a later stage than the one
    // Spawn calls.
    vyr__run_spawn_pipeline(stage, &entry, *Emitter(0));
    EXPECT_EQ(Position(entry, 0).x, 5.0f) << "particle 0 on the ribbon at the end of its life";
    EXPECT_NEAR(1.0f / entry.particles->inverse_max_age[Row(entry, 0)], 300.0f, 0.01f) << "its life factor too";
    EXPECT_EQ(Position(entry, 1).x, 0.0f) << "particle 1 on the new ribbon";
    EXPECT_NEAR(1.0f / entry.particles->inverse_max_age[Row(entry, 1)], 100.0f, 0.01f);
}

TEST_F(RibbonSpawning, WithoutALinkNothingSpawns) {
    Make(6);
    Begin();
    SetRibbon(bucket, 0, {0.0f, 0.0f, 0.0f}, 0.5f);
    ListRibbons(ribbon, stage->active_list, {0});
    // The link is cut after Begin, so a live, listed ribbon is still there and the missing link
    // alone stops the spawn.
    Emitter(0)->ribbon_source = VYR_NONE;
    const vyr_spawn_work_entry_s entry = Spawn(3);
    EXPECT_EQ(entry.spawn_count, 0u);
    EXPECT_EQ(vyr__ribbon_source_progress(stage, *Emitter(0), 0), 0.0f);
    // The loop covers the three rows that were reserved, not the `spawn_count` of 0. Spawn cleared
    // their flags, so the dead bit was set by the stage.
    for (uint32_t j = 0; j < 3; j++) EXPECT_TRUE(entry.particles->flags[Row(entry, j)] & VYR_PARTICLE_DEAD) << "reserved rows leave at the next ageing";
}

TEST_F(RibbonSpawning, RibbonsOutOfReachGiveExpiredParticles) {
    Make(3); // no Catmull-Rom segment
    Begin();
    SetRibbon(bucket, 0, {0.0f, 0.0f, 0.0f}, 0.5f);
    ListRibbons(ribbon, stage->active_list, {0});
    vyr_spawn_work_entry_s entry = Spawn(2);
    EXPECT_TRUE(entry.particles->flags[Row(entry, 0)] & VYR_PARTICLE_DEAD) << "a path too short";

    vyr_emitter_path_s* path = vyr__get_library_path(library, ribbon_descriptor->common.path);
    // The fourth node gives the path its first segment, so from here on slot 0 can be used and
    // only the list decides the outcome.
    path->points.push_back({0.0f, 3.0f, 0.0f});
    vyr__build_path_nodes(path);
    // The walk begins at entry 0, so particle 0 gets slot 0 and particle 1 gets slot 40. One bad
    // slot expires its own particle and leaves the other alone.
    ListRibbons(ribbon, stage->active_list, {0, 40});
    ResetBank(0);
    entry = Spawn(2);
    EXPECT_FALSE(entry.particles->flags[Row(entry, 0)] & VYR_PARTICLE_DEAD);
    EXPECT_TRUE(entry.particles->flags[Row(entry, 1)] & VYR_PARTICLE_DEAD) << "a slot past the bucket's ribbons";

    // With an empty list there is no entry to take round the list, and a count of zero cannot
    // serve as a divisor, so this case has to be caught before the modulo.
    ListRibbons(ribbon, stage->active_list, {});
    ResetBank(0);
    entry = Spawn(2);
    EXPECT_TRUE(entry.particles->flags[Row(entry, 0)] & VYR_PARTICLE_DEAD) << "an empty list";
}

TEST_F(RibbonSpawning, PositionsComeFromRibbonSpaceOrFromWorldRows) {
    Make(6);
    Begin();
    Emitter(0)->common.state_flags |= VYR_STATE_SPAWN_ON_GRID | VYR_STATE_GRID_SPAWN_CLOCKWISE;
    // With pitch, yaw and range at zero, the direction is the path's tangent alone.
    Properties(0)->emission_direction = vyr_direction_path_gradient;
    SetGraph(0, vyr_emitter_graph_emission_pitch, 0.0f);
    SetGraph(0, vyr_emitter_graph_emission_yaw, 0.0f);
    SetGraph(0, vyr_emitter_graph_emission_range, 0.0f);
    // A scale other than 1 shows what it applies to: only the path point in world rows, the
    // ribbon's base as well in ribbon space.
    SetRibbonScale(2.0f);
    // Sine and cosine of 45 degrees, so each quaternion built from it, w first, is a turn of 90
    // degrees.
    const float s = 0.70710677f;
    const vyr_quaternion_t about_z = {s, 0.0f, 0.0f, s};
    const vyr_vec3_t base = {1.0f, 2.0f, 3.0f};
    SetRibbon(bucket, 0, base, 0.5f, about_z); // clockwise grid: parameter 1.5, point (0, 2.5, 0)
    ListRibbons(ribbon, stage->active_list, {0});
    // A quarter turn about x, unlike the ribbon's own turn about z, so leaving out either one or
    // swapping their order changes the result.
    ribbon->rotation = {s, s, 0.0f, 0.0f};
    ribbon->captured_position = {0.0f, 0.0f, 0.0f};
    // The emitter moves from the captured position to this one over the tick. At spawn phase 0.25
    // it has reached (1, 2, 0), the offset in the world spawner case.
    ribbon->world_position = {4.0f, 8.0f, 0.0f};

    // Packed and unpacked once, so the expected values use the same rounded quaternion as the
    // ribbon row holds.
    const vyr_quaternion_t q = vyr__unpack16bit_quaternion_from_gpu(vyr__pack16bit_quaternion_for_gpu(about_z));
    const vyr_vec3_t c = {0.0f, 2.5f, 0.0f};
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(q, c);
    struct Case {
        const char* what;
        bool ribbon_relative;
        bool rider_relative;
        bool locations;
        vyr_vec3_t want;
        vyr_vec3_t direction;
    };
    const vyr_vec3_t tangent = vyr__rotate_vector_quaternion(q, {0.0f, 1.0f, 0.0f});
    // By hand, the turned point is (-2.5, 0, 0). World rows give (1, 2, 3) + (-5, 0, 0) = (-4, 2,
    // 3). The relative spawner gives 2 * (-1.5, 2, 3) = (-3, 4, 6). The world spawner turns that
    // about x to (-3, -6, 4) and adds (1, 2, 0), giving (-2, -4, 4).
    const Case cases[] = {
        {"world rows", false, false, false, Add(base, vyr__rotate_vector_quaternion(q, Scale(c, 2.0f))), tangent},
        {"ribbon space, relative spawner", true, true, false, Scale(Add(base, turned), 2.0f), tangent},
        {"ribbon space, world spawner: moved with the ribbon emitter over the tick", true, false, false,
         Add({1.0f, 2.0f, 0.0f}, Scale(vyr__rotate_vector_quaternion(ribbon->rotation, Add(base, turned)), 2.0f)),
         vyr__rotate_vector_quaternion(ribbon->rotation, tangent)},
        {"a relative ribbon of an effect with user locations holds world rows", true, true, true,
         Add(base, vyr__rotate_vector_quaternion(q, Scale(c, 2.0f))), tangent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.ribbon_relative) ribbon->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        else ribbon->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
        if (k.rider_relative) Emitter(0)->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
        else Emitter(0)->common.state_flags &= ~VYR_STATE_RELATIVE_POSITION;
        if (k.locations) EffectState()->state_flags |= VYR_EFFECT_HAS_SPAWN_LOCATIONS;
        else EffectState()->state_flags &= ~VYR_EFFECT_HAS_SPAWN_LOCATIONS;
        ResetBank(0);
        const vyr_spawn_work_entry_s entry = Spawn(1, 0.25);
        ExpectNear(Position(entry, 0), k.want, 1e-3f, "position");
        // The same packed bits are expected in all cases, even where the ribbon emitter's rotation
        // turns the position and the direction.
        EXPECT_EQ(entry.particles->orientation[Row(entry, 0)], vyr__pack16bit_quaternion_for_gpu(about_z)) << "the ribbon's orientation";
        ExpectNear(test_kit::Unpack10(entry.particles->velocity_normal[Row(entry, 0)]), k.direction, 0.01f, "the path's tangent, turned");
    }

    // An emission pitch and yaw tilt the tangent (0, 1, 0) about its own frame before the ribbon's
    // orientation turns it: worked by hand, 0.7 about (0, 0, 1), then -0.4 about (-1, 0, 0).
    SetGraph(0, vyr_emitter_graph_emission_pitch, 0.4f);
    SetGraph(0, vyr_emitter_graph_emission_yaw, -0.7f);
    ribbon->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    Emitter(0)->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    EffectState()->state_flags &= ~VYR_EFFECT_HAS_SPAWN_LOCATIONS;
    // The flags set just above choose ribbon space with a relative spawner, so the ribbon
    // emitter's rotation stays out of the expected direction.
    ResetBank(0);
    const vyr_spawn_work_entry_s tilted = Spawn(1, 0.25);
    // The first turn takes (0, 1, 0) to (-sin 0.7, cos 0.7, 0) = (-0.6442, 0.7648, 0). The second
    // splits 0.7648 into y = 0.7648 * cos 0.4 = 0.7045 and z = 0.7648 * sin 0.4 = 0.2978.
    ExpectNear(test_kit::Unpack10(tilted.particles->velocity_normal[Row(tilted, 0)]),
               vyr__rotate_vector_quaternion(q, {-0.6442f, 0.7045f, 0.2978f}), 0.01f, "the tilted tangent, turned");
}

} // namespace

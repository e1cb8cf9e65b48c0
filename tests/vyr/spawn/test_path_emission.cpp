// Path emitters on a stage: particles placed on the path by random draws and by grid walks, arc and
// linear extrusion, path instances with their rotations, stagger, renewal and cycle limits, the
// trajectory start, path-gradient directions, and paths that are empty, too short or closed. Also
// the path-set records themselves: binding, resizing, the refusal of oversized sets and the reset
// of a location's set whose clock runs backwards.

#include <math.h>

#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/spawn_fixture.h"
#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "spawn/emission_directions.h"
#include "maths/gpu_packing.h"
#include "spawn/path_emission.h"
#include "spawn/path_sets.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_update.h"

namespace {

const float kPathPi = 3.14159265f;

// One new particle as the spawn step left it.
struct Spawned {
    vyr_vec3_t p;
    // Measured in segments from node 1: the spline runs between the inner nodes, so position u on
    // a path through (0, k, 0) lies at y = u + 1, and N nodes give N - 3 segments.
    float path_position;
    // With linear extrusion this is the offset along x; with arc extrusion it is the angle in
    // radians about the y axis.
    float extrusion;
    // A particle that found no place on the path still takes a row and is counted, but carries
    // VYR_PARTICLE_DEAD here.
    uint32_t flags;
    // A packed quaternion, compared as raw bits with vyr__pack16bit_quaternion_for_gpu of the
    // expected turn, so a match is exact.
    uint64_t orientation;
    // The packed emission direction; the gradient cases read it through Unpack10 and allow 0.01
    // for the packing.
    uint32_t normal;
    float base_velocity;
};

// The first and last points only shape the curve and are never reached: Line(5) has nodes y = 0 ..
// 4, but particles lie between y = 1 and y = 3, which is positions 0 to 2.
std::vector<vyr_vec3_t> Line(uint32_t count, float x = 0.0f, float z = 0.0f) { // points (x, k, z), k = 0 .. count - 1
    std::vector<vyr_vec3_t> points;
    for (uint32_t k = 0; k < count; k++) points.push_back({x, (float)k, z});
    return points;
}

using test_kit::Unpack10;

// A case calls Make, changes the path or the emitter, calls Start and then reads particles with
// Next or Ticks. Make fills effect, emitter and path; Start fills handle and row, which Next and
// State index with, so neither may be used earlier. After a TearDown and SetUp inside a test, Make
// and Start have to run again before these members are used.
class PathEmission : public test_kit::SpawnStageTest {
public:
    using SpawnStageTest::Properties;
    using SpawnStageTest::SetGraph;
    using SpawnStageTest::Shared;

    // One effect with one Path emitter of `rate` particles per second on a path through `points`;
    // the emitter's handle stays at its origin and the path keeps one plain instance.
    void Make(const std::vector<vyr_vec3_t>& points, float rate) {
        effect = Effect("Paths");
        emitter = Emitter(effect, "Path", rate);
        // With the flag cleared the handle stays at 0, so the expected positions need no offset
        // for the centre of the path.
        emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
        Shared(emitter)->emission_type = vyr_emission_path;
        path = vyr__get_library_path(library, vyr__create_emitter_path_attributes(emitter));
        for (const vyr_vec3_t& p : points) path->points.push_back(p);
        // The nodes are derived from the points, so this has to follow the loop that adds them.
        vyr__build_path_nodes(path);
        // Arc size and offset of 0 make the arc angle 0, so a case that sets no extrusion sees its
        // particles on the path itself.
        SetGraph(emitter, vyr_graph_property_arc_size, 0.0f);
        SetGraph(emitter, vyr_graph_property_arc_offset, 0.0f);
    }

    // Adds the effect to the stage once the settings are made; the stage's draws are seeded, so a
    // case sees the same particles on every run.
    void Start() {
        vyr_SetStageSeed(stage, 0x5EED);
        // The graphs set by Make and by the case are brought into the library's tables here,
        // before the effect is added, so SetGraph calls belong ahead of Start.
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        handle = Add(effect);
        row = EmitterRow(handle, 0);
    }

    // The particles the next tick spawns.
    std::vector<Spawned> Next() {
        // Runs one 20 ms tick and copies its new particles out in spawn order, expired ones
        // included. The copies stay readable after later ticks, which lets a check compare several
        // ticks at once.
        Tick();
        std::vector<Spawned> out;
        const vyr_spawn_work_entry_s* entry = EntryOf(row);
        // A tick without a work entry for the emitter gives an empty vector, so an emitter whose
        // paths have ended shows up as a count of 0 and not as a failure.
        if (!entry) return out;
        const vyr_soa_buffer_s* bank = &stage->particle_banks.data[stage->particle_emitter_states.data[row].particle_bank];
        const vyr_particle_soa_s* a = entry->particles;
        for (uint32_t j = 0; j < entry->spawn_count; j++) {
            // The j-th new particle does not sit at row j of the bank; vyr__spawn_row finds its
            // row from the bank and the entry.
            const uint32_t r = vyr__spawn_row(bank, entry, j);
            out.push_back({{a->position_x[r], a->position_y[r], a->position_z[r]}, a->path_position[r], a->path_extrusion[r], a->flags[r],
                           a->orientation[r], a->velocity_normal[r], a->base_velocity[r]});
        }
        return out;
    }

    // Runs all n ticks before anything is checked, so a check that also looks at State() sees the
    // state after the last tick.
    std::vector<std::vector<Spawned>> Ticks(uint32_t n) {
        std::vector<std::vector<Spawned>> ticks;
        for (uint32_t t = 0; t < n; t++) ticks.push_back(Next());
        return ticks;
    }

    // Looks the record up in the stage's table on each call. Tests that tick call it again after
    // each tick; those that keep the pointer do not tick while they hold it.
    vyr_particle_emitter_state_s* State() { return &stage->particle_emitter_states.data[row]; }

    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_emitter_path_s* path = nullptr;
    uint32_t handle = 0;
    uint32_t row = 0;
};

// The tolerance holds for each component by itself, not for the distance between the two points.
void ExpectPathNear(vyr_vec3_t a, vyr_vec3_t b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// ------------------------------------------------------------------------------------------------
// The table of placements
// ------------------------------------------------------------------------------------------------

struct PathCase {
    // Used as the trace text, so a failure inside the shared loop names its row.
    const char* name;
    std::vector<vyr_vec3_t> points;
    // One tick spawns rate x 0.02 particles: 50 gives 1, 150 gives 3 and 1500 gives 30. The
    // expected counts below rest on this.
    float rate;      // particles per second (20 ms ticks)
    uint32_t ticks;
    // Runs between Make and Start, so its changes reach the library's tables; null means the plain
    // path is used as Make leaves it.
    std::function<void(PathEmission*, vyr_effect_descriptor_s*, vyr_emitter_path_s*)> setup;
    // Receives one inner vector for each tick, empty ones included, after all the ticks have run.
    std::function<void(PathEmission*, const std::vector<std::vector<Spawned>>&)> check;
};

// Every particle of every tick, in order.
std::vector<Spawned> All(const std::vector<std::vector<Spawned>>& ticks) {
    std::vector<Spawned> all;
    for (const auto& t : ticks) all.insert(all.end(), t.begin(), t.end());
    return all;
}

std::vector<float> Positions(const std::vector<std::vector<Spawned>>& ticks) {
    std::vector<float> positions;
    for (const Spawned& s : All(ticks)) positions.push_back(s.path_position);
    return positions;
}

// Counts expired particles too, so a tick in which every spawn expired differs from a tick that
// spawned nothing.
std::vector<uint32_t> TickCounts(const std::vector<std::vector<Spawned>>& ticks) {
    std::vector<uint32_t> counts;
    for (const auto& t : ticks) counts.push_back((uint32_t)t.size());
    return counts;
}

// Rows count per segment, so a step is 1 / rows: 4 rows give 0.25 and 1 row steps from node to
// node. Both direction flags are cleared first, so flags = 0 means a backward walk whatever the
// emitter had set before.
void Grid(vyr_effect_descriptor_s* e, float rows, uint32_t flags) {
    e->common.state_flags &= ~(VYR_STATE_GRID_SPAWN_CLOCKWISE | VYR_STATE_GRID_SPAWN_RANDOM);
    e->common.state_flags |= VYR_STATE_SPAWN_ON_GRID | flags;
    vyr__get_shared_emitter_properties(e)->grid_rows = rows;
}

// Lifetime and stagger are in milliseconds. Zero cycles means no limit and zero lifetime means no
// renewal by time. The cycle limit applies to the instance number: with 2 cycles only instances 0
// and 1 may spawn, however many slots are active.
void Instances(vyr_emitter_path_s* p, float range, uint32_t active, uint32_t cycles, float lifetime, float stagger) {
    p->path_rotation_range = range;
    p->maximum_active_paths = active;
    p->maximum_path_cycles = cycles;
    p->path_rotation_lifetime = lifetime;
    p->path_rotation_stagger = stagger;
}

TEST_F(PathEmission, PlacementTable) {
    const PathCase cases[] = {
        {"random draws lie on the spline and on the y axis", Line(5), 500.0f, 3, nullptr,
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             // 500 per second over 3 ticks of 20 ms is 3 x 10 = 30.
             ASSERT_EQ(All(ticks).size(), 30u);
             for (const Spawned& s : All(ticks)) {
                 EXPECT_GE(s.path_position, 0.0f);
                 // Five nodes have two segments, so a draw may reach 2 but not pass it.
                 EXPECT_LE(s.path_position, 2.0f);
                 ExpectPathNear(s.p, {0.0f, s.path_position + 1.0f, 0.0f}, 1e-4f, "on the line");
                 EXPECT_FALSE(s.flags & VYR_PARTICLE_DEAD);
             }
         }},
        {"linear extrusion moves along x by up to half the extrusion", Line(5), 1500.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s* p) {
             // Type 1 is the linear extrusion, which shifts along x instead of turning about y.
             p->path_extrusion_type = 1;
             t->SetGraph(e, vyr_graph_property_extrusion, 2.0f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             // Both start at the far end of the allowed range, so the first particle replaces
             // them; a tick without particles fails the two checks at the end.
             float lowest = 1.0f, highest = -1.0f;
             for (const Spawned& s : All(ticks)) {
                 EXPECT_FLOAT_EQ(s.p.x, s.extrusion);
                 EXPECT_LE(fabsf(s.p.x), 1.0f);
                 EXPECT_NEAR(s.p.y, s.path_position + 1.0f, 1e-4f);
                 lowest = fminf(lowest, s.p.x);
                 highest = fmaxf(highest, s.p.x);
             }
             // A draw from one side only would pass the bound of 1.0 above; these two checks show
             // that the 30 draws spread to both sides of the path.
             EXPECT_LT(lowest, -0.5f);
             EXPECT_GT(highest, 0.5f);
         }},
        {"an arc extrusion turns the point about y and the size scales it", Line(4, 1.0f, 1.0f), 250.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) {
             // Make left the arc size at 0, so the angle has no random part and equals the offset
             // of a quarter turn.
             t->SetGraph(e, vyr_graph_property_arc_offset, kPathPi * 0.5f);
             t->SetGraph(e, vyr_graph_property_emitter_width, 2.0f);
             t->SetGraph(e, vyr_graph_property_emitter_height, 3.0f);
             t->SetGraph(e, vyr_graph_property_emitter_depth, 4.0f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             ASSERT_EQ(All(ticks).size(), 5u);
             for (const Spawned& s : All(ticks)) {
                 EXPECT_FLOAT_EQ(s.extrusion, kPathPi * 0.5f);
                 // The turn comes first and the size second: (1, y, 1) becomes (-1, y, 1) and then
                 // (-2, 3y, 4). Scaling first would give (-4, 3y, 2), so unequal sizes make the
                 // order visible.
                 ExpectPathNear(s.p, {-2.0f, 3.0f * (s.path_position + 1.0f), 4.0f}, 1e-4f, "(1, y, 1) turned a quarter about y");
             }
         }},
        {"an arc of angle 0 leaves the point as it is, apart from the size", Line(4, 1.0f), 250.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) {
             t->SetGraph(e, vyr_graph_property_emitter_width, 2.0f);
             t->SetGraph(e, vyr_graph_property_emitter_height, 3.0f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             for (const Spawned& s : All(ticks)) ExpectPathNear(s.p, {2.0f, 3.0f * (s.path_position + 1.0f), 0.0f}, 1e-4f, "scaled only");
         }},
        {"a grid walk steps forward through a 4-node path and wraps", Line(4), 50.0f, 9,
         [](PathEmission*, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) { Grid(e, 4.0f, VYR_STATE_GRID_SPAWN_CLOCKWISE); },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             // Four rows on the single segment give 0 to 0.75. Position 1.0 is not a row of its
             // own: the fifth step wraps to 0. Quarters are exact in binary, so the floats can be
             // compared for equality.
             const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
             EXPECT_EQ(Positions(ticks), expected);
         }},
        {"a grid walk without clockwise steps backward from the end", Line(4), 50.0f, 6,
         [](PathEmission*, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) { Grid(e, 4.0f, 0); },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             // The backward walk starts at the last row, 0.75, visits 0 and wraps to 0.75 again,
             // so it uses the same four rows as the forward walk.
             const std::vector<float> expected = {0.75f, 0.5f, 0.25f, 0.0f, 0.75f, 0.5f};
             EXPECT_EQ(Positions(ticks), expected);
         }},
        {"random grid points fall on the rows", Line(6), 1000.0f, 1,
         [](PathEmission*, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) { Grid(e, 4.0f, VYR_STATE_GRID_SPAWN_RANDOM); },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             ASSERT_EQ(All(ticks).size(), 20u);
             for (const Spawned& s : All(ticks)) {
                 // Rows lie 1 / 4 apart on each of the three segments, so four times a valid
                 // position is a whole number.
                 const float quarters = s.path_position * 4.0f;
                 EXPECT_FLOAT_EQ(quarters, truncf(quarters)) << s.path_position;
             }
         }},
        {"rotated instances: each particle takes the next slot and is turned by it", Line(5), 150.0f, 2,
         [](PathEmission*, vyr_effect_descriptor_s*, vyr_emitter_path_s* p) { Instances(p, 1.0f, 3, 0, 0.0f, 0.0f); },
         [](PathEmission* t, const std::vector<std::vector<Spawned>>& ticks) {
             EXPECT_EQ(TickCounts(ticks), (std::vector<uint32_t>{3, 3}));
             // Set 0 belongs to the emitter itself; sets 1 and up serve user spawn locations.
             const vyr_path_set_s& set = t->State()->path_sets.data[0];
             for (const auto& tick : ticks) {
                 for (uint32_t j = 0; j < tick.size(); j++) {
                     const Spawned& s = tick[j];
                     // Three particles a tick use up the three slots, so particle j meets slot j
                     // in both ticks. With no lifetime and no grid walk, slot j still holds
                     // instance j, which is why j is passed as slot and as instance.
                     const uint64_t expected = vyr__pack16bit_quaternion_for_gpu(vyr__path_instance_rotation(t->path, set.seed, j, j));
                     EXPECT_EQ(s.orientation, expected) << "slot " << j;
                     const vyr_vec3_t on_path = vyr__rotate_vector_quaternion(vyr__unpack16bit_quaternion_from_gpu(s.orientation),
                                                                              {0.0f, s.path_position + 1.0f, 0.0f});
                     ExpectPathNear(s.p, on_path, 1e-4f, "turned by the slot's rotation");
                 }
             }
             // Comparing with vyr__path_instance_rotation alone would also pass if it returned one
             // rotation for every slot.
             std::set<uint64_t> distinct;
             for (const Spawned& s : ticks[0]) distinct.insert(s.orientation);
             EXPECT_EQ(distinct.size(), 3u);
         }},
        {"one active path: every particle shares its rotation", Line(5), 250.0f, 2,
         [](PathEmission*, vyr_effect_descriptor_s*, vyr_emitter_path_s* p) { Instances(p, 2.0f, 1, 0, 0.0f, 0.0f); },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             std::set<uint64_t> distinct;
             for (const Spawned& s : All(ticks)) distinct.insert(s.orientation);
             EXPECT_EQ(All(ticks).size(), 10u);
             EXPECT_EQ(distinct.size(), 1u);
             // A single shared value could also come from a path that was not turned at all, so
             // the identity is ruled out.
             EXPECT_NE(*distinct.begin(), VYR_PACKED_IDENTITY_ROTATION);
         }},
        {"a cycle limit ends the paths once their lifetime renews them past it", Line(5), 100.0f, 4,
         [](PathEmission*, vyr_effect_descriptor_s*, vyr_emitter_path_s* p) { Instances(p, 1.0f, 2, 2, 50.0f, 0.0f); },
         [](PathEmission* t, const std::vector<std::vector<Spawned>>& ticks) {
             // The two slots hold instances 0 and 1 at 20 and 40 ms. At 60 ms one lifetime of 50
             // ms has passed, they would take instances 2 and 3, and both are past the limit of 2
             // cycles, so nothing more spawns.
             EXPECT_EQ(TickCounts(ticks), (std::vector<uint32_t>{2, 2, 0, 0}));
             EXPECT_EQ(t->State()->path_sets.data[0].active_count, 0u);
         }},
        {"a grid walk over rotated paths runs out of cycles: the rest spawn expired", Line(4), 150.0f, 2,
         [](PathEmission*, vyr_effect_descriptor_s* e, vyr_emitter_path_s* p) {
             // There is no lifetime here; the instance is used up by the walk reaching the end of
             // the path, and with one cycle no other follows it.
             Instances(p, 1.0f, 1, 1, 0.0f, 0.0f);
             Grid(e, 2.0f, VYR_STATE_GRID_SPAWN_CLOCKWISE);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             // All three particles of the first tick are still counted. Two rows give 0 and 0.5,
             // and the third step leaves the path, so that particle is written as expired; the
             // next tick spawns none.
             EXPECT_EQ(TickCounts(ticks), (std::vector<uint32_t>{3, 0}));
             ASSERT_EQ(ticks[0].size(), 3u);
             EXPECT_EQ(ticks[0][0].path_position, 0.0f);
             EXPECT_EQ(ticks[0][1].path_position, 0.5f);
             EXPECT_FALSE(ticks[0][1].flags & VYR_PARTICLE_DEAD);
             EXPECT_TRUE(ticks[0][2].flags & VYR_PARTICLE_DEAD);
         }},
        {"path gradient: the direction is the path's tangent", Line(5), 250.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) {
             t->Properties(e)->emission_direction = vyr_direction_path_gradient;
             // A range of 0 removes the random spread, so the direction can be compared with one
             // fixed vector.
             t->SetGraph(e, vyr_graph_property_emission_range, 0.0f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             ASSERT_EQ(All(ticks).size(), 5u);
             // The path runs straight up, so its tangent is +y at each position, wherever the
             // random draws land.
             for (const Spawned& s : All(ticks)) ExpectPathNear(Unpack10(s.normal), {0.0f, 1.0f, 0.0f}, 0.01f, "up the path");
         }},
        {"path gradient with a pitch tilts the tangent", Line(5), 250.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) {
             t->Properties(e)->emission_direction = vyr_direction_path_gradient;
             t->SetGraph(e, vyr_graph_property_emission_range, 0.0f);
             t->SetGraph(e, vyr_graph_property_emission_pitch, kPathPi * 0.5f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             ASSERT_EQ(All(ticks).size(), 5u);
             // A quarter turn off the path, about the tangent's frame axis t = z x y = -x.
             for (const Spawned& s : All(ticks)) ExpectPathNear(Unpack10(s.normal), {0.0f, 0.0f, 1.0f}, 0.01f, "tilted");
         }},
        {"path gradient with a pitch and a yaw tilts the tangent about both frame axes", Line(5), 250.0f, 1,
         [](PathEmission* t, vyr_effect_descriptor_s* e, vyr_emitter_path_s*) {
             t->Properties(e)->emission_direction = vyr_direction_path_gradient;
             t->SetGraph(e, vyr_graph_property_emission_range, 0.0f);
             t->SetGraph(e, vyr_graph_property_emission_pitch, 0.4f);
             t->SetGraph(e, vyr_graph_property_emission_yaw, -0.7f);
         },
         [](PathEmission*, const std::vector<std::vector<Spawned>>& ticks) {
             ASSERT_EQ(All(ticks).size(), 5u);
             // Worked by hand: (0, 1, 0) turned by 0.7 about m = (0, 0, 1), then by -0.4 about t = (-1, 0, 0).
             for (const Spawned& s : All(ticks)) ExpectPathNear(Unpack10(s.normal), {-0.6442f, 0.7045f, 0.2978f}, 0.01f, "tilted");
         }},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once and will run TearDown after the body, so
        // tearing down first keeps the calls in pairs and gives each row a fresh stage and
        // library.
        TearDown();
        SetUp();
        Make(c.points, c.rate);
        if (c.setup) c.setup(this, emitter, path);
        Start();
        // The expected positions of the table hold only with the handle at the origin, so this is
        // checked before any of them.
        EXPECT_EQ(State()->handle.x, 0.0f);
        c.check(this, Ticks(c.ticks));
    }
}

// ------------------------------------------------------------------------------------------------
// Instances over time
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, LifetimeRenewsInstancesAndTheirRotations) {
    Make(Line(5), 100.0f);
    Instances(path, 1.0f, 2, 0, 50.0f, 0.0f);
    Start();
    // Ticks end at 20, 40, 60, 80, 100 ms: slot j holds instance j + 2 x trunc(clock / 50).
    const uint32_t expected[5][2] = {{0, 1}, {0, 1}, {2, 3}, {2, 3}, {4, 5}};
    uint64_t first_rotation = 0;
    for (uint32_t t = 0; t < 5; t++) {
        Next();
        // Read again after each tick and not kept, since the tick may change the slot table.
        const vyr_path_slot_s* slots = State()->path_slots.data;
        EXPECT_EQ(slots[0].instance, expected[t][0]) << "tick " << t;
        EXPECT_EQ(slots[1].instance, expected[t][1]) << "tick " << t;
        // A slot's rotation follows from the path, the set's seed, the slot and the instance
        // number alone, so the test can compute it again without following the generator's draws.
        const uint64_t rotation = vyr__pack16bit_quaternion_for_gpu(vyr__path_instance_rotation(path, State()->path_sets.data[0].seed, 0, slots[0].instance));
        EXPECT_EQ(slots[0].rotation, rotation) << "tick " << t;
        if (t == 0) first_rotation = slots[0].rotation;
        if (t == 2) {
            // At 60 ms slot 0 goes from instance 0 to instance 2. A renewal adds the number of
            // slots, so two slots never hold the same instance.
            EXPECT_NE(slots[0].rotation, first_rotation) << "a new instance, a new rotation";
        }
    }
}

// Each slot starts after its stagger time; the share of started slots scales the amount.
TEST_F(PathEmission, StaggeredSlotsStartOneByOne) {
    Make(Line(5), 150.0f);
    Instances(path, 1.0f, 3, 0, 0.0f, 50.0f);
    Start();
    // Ticks end at 20, 40, 60, 80, 100 ms; slot j starts at 50 j ms.
    const uint32_t active[5] = {1, 1, 2, 2, 3};
    for (uint32_t t = 0; t < 5; t++) {
        // Slot 1 starts at 50 ms and is first seen in the tick ending at 60; slot 2 starts at 100
        // ms and counts in the tick that ends exactly then.
        Next();
        EXPECT_EQ(State()->path_sets.data[0].active_count, active[t]) << "tick " << t;
        // The rate gives 3 particles a tick, scaled by active / 3: one started slot leaves 3 x 1/3
        // = 1 particle, two leave 2.
        EXPECT_NEAR(State()->spawn_quantity, (double)active[t], 1e-5) << "tick " << t;
        EXPECT_EQ(State()->path_slots.data[2].instance, t < 4 ? VYR_PATH_SLOT_NOT_STARTED : 2u) << "tick " << t;
    }
}

// Without a lifetime an instance is never renewed: its rotation is made once.
TEST_F(PathEmission, LifetimeZeroKeepsEveryInstanceForEver) {
    Make(Line(5), 100.0f);
    // The cycle limit equals the slot count: instances 0 and 1 are just within it, so one renewal
    // would end the path and the count of 2 below would drop to 0.
    Instances(path, 1.0f, 2, 2, 0.0f, 0.0f);
    Start();
    Next();
    const uint64_t rotation = State()->path_slots.data[1].rotation;
    // Twenty more ticks are 400 ms, and the amount must not fall in any of them.
    for (uint32_t t = 0; t < 20; t++) EXPECT_EQ(Next().size(), 2u);
    EXPECT_EQ(State()->path_slots.data[0].instance, 0u);
    EXPECT_EQ(State()->path_slots.data[1].instance, 1u);
    EXPECT_EQ(State()->path_slots.data[1].rotation, rotation);
}

// A stepped rotation distribution turns each instance by its step's yaw after the pitch.
TEST_F(PathEmission, SteppedInstanceRotationsFollowTheirDivisions) {
    Make(Line(5), 150.0f);
    Instances(path, kPathPi, 3, 0, 0.0f, 0.0f);
    // Three steps in sequence over the range set above, in place of random draws.
    path->rotation_steps = {vyr_angle_distribution_sequential, 3, 0.0f, 0};
    path->path_rotation_pitch = 0.25f;
    Start();
    const std::vector<Spawned> spawned = Next();
    ASSERT_EQ(spawned.size(), 3u);
    // The steps include both ends of the range and are centred on yaw 0: pi / (3 - 1) = pi / 2
    // apart, starting at -pi / 2.
    const float angles[3] = {-kPathPi * 0.5f, 0.0f, kPathPi * 0.5f};
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(spawned[j].orientation, vyr__pack16bit_quaternion_for_gpu(vyr__path_turn(angles[j], 0.25f))) << j;
    }
}

// ------------------------------------------------------------------------------------------------
// The trajectory start
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, TrajectoryParticlesStartAtThePathsFirstPoint) {
    Make(Line(5, 1.0f), 500.0f);
    // With this flag the path is the particle's later course, so particles start at its beginning
    // instead of being spread along it.
    emitter->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    path->path_extrusion_type = 1;
    SetGraph(emitter, vyr_graph_property_extrusion, 0.5f);
    SetGraph(emitter, vyr_graph_variation_path_trajectory_scale, 0.5f);
    // There is only one active path, yet the orientations below differ from particle to particle:
    // here the steps are taken by each particle and not by each slot.
    Instances(path, kPathPi, 1, 0, 0.0f, 0.0f);
    path->rotation_steps = {vyr_angle_distribution_sequential, 3, 0.0f, 0};
    Start();
    const float angles[3] = {-kPathPi * 0.5f, 0.0f, kPathPi * 0.5f};
    // Counts across both ticks on purpose. The first tick uses 10 particles, so the second has to
    // begin with angle 10 % 3 = 1; a count restarted each tick would begin with 0 and fail.
    uint32_t taken = 0;
    // Both start outside the range 1 to 1.5 of the scale, so the first particle replaces them.
    float low = 2.0f, high = 0.0f;
    for (uint32_t t = 0; t < 2; t++) {
        const std::vector<Spawned> spawned = Next();
        ASSERT_EQ(spawned.size(), 10u);
        for (const Spawned& s : spawned) {
            EXPECT_EQ(s.path_position, 0.0f);
            // Node 1 is (1, 1, 0). The orientation is stored for later, but the start itself is
            // not turned by it: a yaw of pi / 2 would move x away from 1.
            EXPECT_NEAR(s.p.x, 1.0f + s.extrusion, 1e-5f) << "node 1, moved by the extrusion, not rotated";
            EXPECT_NEAR(s.p.y, 1.0f, 1e-5f);
            EXPECT_LE(fabsf(s.extrusion), 0.25f);
            // The variation of 0.5 is added on top of 1, so the scale never falls below 1.
            EXPECT_GE(s.base_velocity, 1.0f);
            EXPECT_LE(s.base_velocity, 1.5f);
            low = fminf(low, s.base_velocity);
            high = fmaxf(high, s.base_velocity);
            // The steps carry on from the emitter's count of earlier particles.
            EXPECT_EQ(s.orientation, vyr__pack16bit_quaternion_for_gpu(vyr__path_turn(angles[taken % 3], 0.0f))) << taken;
            taken++;
        }
    }
    EXPECT_GT(high - low, 0.2f) << "the trajectory scale varies";
}

// ------------------------------------------------------------------------------------------------
// Paths that are empty, too short or closed
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, AnEmptyPathSpawnsAtItsOrigin) {
    Make({}, 250.0f);
    Start();
    // Four nodes are the fewest that have a segment, so the particles of an empty path find a
    // place on it and stay alive, unlike those of the two-point path in the next test.
    ASSERT_EQ(path->path_node_count, 4u) << "built as four points at the origin";
    const std::vector<Spawned> spawned = Next();
    ASSERT_EQ(spawned.size(), 5u);
    for (const Spawned& s : spawned) {
        EXPECT_FALSE(s.flags & VYR_PARTICLE_DEAD);
        ExpectPathNear(s.p, {0.0f, 0.0f, 0.0f}, 1e-6f, "at the origin");
    }
}

TEST_F(PathEmission, PathsWithoutASegmentSpawnExpiredParticles) {
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant == 0 ? "two points" : "no path at all");
        TearDown();
        SetUp();
        Make(Line(2), 250.0f);
        // Cut after Make and before Start, so the emitter is added to the stage as a path emitter
        // without a path.
        if (variant == 1) emitter->common.path = VYR_NONE;
        Start();
        const std::vector<Spawned> spawned = Next();
        // The amount is not reduced when there is nowhere to spawn: all five take rows, are
        // flagged as expired and have position 0.
        ASSERT_EQ(spawned.size(), 5u);
        for (const Spawned& s : spawned) {
            EXPECT_TRUE(s.flags & VYR_PARTICLE_DEAD);
            EXPECT_EQ(s.path_position, 0.0f);
        }
    }
}

TEST_F(PathEmission, AClosedPathWalksRoundAndBackToItsStart) {
    // Eight points of the unit circle, the first three repeated: node 1 follows node N - 2.
    std::vector<vyr_vec3_t> points;
    // Taking k % 8 before the cosine and sine makes points 8, 9 and 10 bit for bit equal to 0, 1
    // and 2, so the ends meet without a rounding gap.
    for (uint32_t k = 0; k < 11; k++) points.push_back({cosf(2.0f * kPathPi * (float)(k % 8) / 8.0f), 0.0f, sinf(2.0f * kPathPi * (float)(k % 8) / 8.0f)});
    Make(points, 50.0f);
    Grid(emitter, 1.0f, VYR_STATE_GRID_SPAWN_CLOCKWISE);
    Start();
    std::vector<vyr_vec3_t> walked;
    for (uint32_t t = 0; t < 10; t++) {
        const std::vector<Spawned> spawned = Next();
        ASSERT_EQ(spawned.size(), 1u);
        walked.push_back(spawned[0].p);
        // Eleven nodes give eight segments, and one row per segment makes each step a whole node,
        // so the ninth particle is back at position 0.
        EXPECT_EQ(spawned[0].path_position, (float)(t % 8));
    }
    // Position t is node t + 1; the last one, t = 7, is points[8], which repeats points[0].
    for (uint32_t t = 0; t < 8; t++) ExpectPathNear(walked[t], points[t + 1], 1e-5f, "a node of the circle");
    ExpectPathNear(walked[8], walked[0], 1e-6f, "round to the start");

    // Points between the nodes stay close to the circle all the way round, across the seam too.
    TearDown();
    SetUp();
    // No grid this time: 2500 per second gives 50 random draws in the single tick, spread over the
    // eight segments.
    Make(points, 2500.0f);
    Start();
    for (const Spawned& s : Next()) {
        const float radius = sqrtf(s.p.x * s.p.x + s.p.z * s.p.z);
        // Neighbouring points are 45 degrees apart, so a straight line between them would dip to a
        // radius of cos(22.5 degrees) = 0.924. The tolerance of 0.03 therefore demands a curve and
        // not a chord.
        EXPECT_NEAR(radius, 1.0f, 0.03f) << s.path_position;
    }
}

// ------------------------------------------------------------------------------------------------
// User spawn locations and the GPU count
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, ExpiredSpawnsAreCountedInTheEmittersGpuGroup) {
    Make(Line(4), 150.0f);
    Instances(path, 1.0f, 1, 1, 0.0f, 0.0f);
    // Two rows and one cycle let two of the three particles find a place; the third runs past the
    // end.
    Grid(emitter, 2.0f, VYR_STATE_GRID_SPAWN_CLOCKWISE);
    Start();
    Next();
    // Run the tick's spawn step again over a fresh set, now with a GPU group on the emitter.
    vyr_spawn_work_entry_s* entry = EntryOf(row);
    ASSERT_NE(entry, nullptr);
    vyr_gpu_particle_group_s group;
    // The zeroed group starts with expired_at_spawn = 0, so the count read below comes from the
    // one spawn call.
    memset((void*)&group, 0, sizeof(group));
    group.emitter = row;
    stage->gpu_groups.push_back(group);
    // State() is the emitter's record; its group link is the index of the group just pushed, which
    // is the last one.
    vyr__set_state_gpu_group(&State()->common, stage->gpu_groups.size - 1);
    // The first run used the slot up, so it is put back to instance 0 by hand. The -0.5 lies one
    // step of 1 / 2 before the path's start, so the walk again gives 0, then 0.5, then passes the
    // end.
    vyr_path_slot_s* slot = &State()->path_slots.data[0];
    *slot = {slot->rotation, 0, -0.5f};
    // The slot count has to be put back along with the slot, so that the second run finds an
    // active path.
    State()->path_sets.data[0].active_count = 1;
    vyr__spawn_particle_path(entry);
    EXPECT_EQ(stage->gpu_groups.data[stage->gpu_groups.size - 1].expired_at_spawn, 1u);
    // The link is cut before the test ends, since the group was pushed by hand.
    vyr__set_state_gpu_group(&State()->common, VYR_NONE);
}

// Particles of user spawn runs take the path instances of their location's set, and are scaled by
// the location's emitter-size multipliers.
TEST_F(PathEmission, RunsUseTheirLocationsSetAndSize) {
    Make(Line(5), 150.0f);
    Instances(path, 1.0f, 1, 0, 0.0f, 0.0f);
    Start();
    // An ordinary tick supplies the work entry with its three rows; the test then hands the same
    // entry a location set and runs and spawns into those rows again.
    Next();
    vyr_spawn_work_entry_s* entry = EntryOf(row);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->spawn_count, 3u);

    vyr_user_spawn_locations_s* set = vyr__create_user_spawn_location_set(stage);
    ASSERT_NE(set, nullptr);
    set->flags = VYR_LOCATION_SET_EMITTER_SIZED;
    for (uint32_t l = 0; l < 2; l++) {
        vyr_user_spawn_location_s location = {};
        // The previous position equals the current one, so the location does not move and
        // particles cannot be spread between the two.
        location.position = location.previous_position = {100.0f * (float)(l + 1), 0.0f, 0.0f};
        location.flags = VYR_LOCATION_IN_USE | (l ? VYR_LOCATION_EMITTER_SIZED : 0u);
        location.generation = 3 + l;
        location.rotation = VYR_PACKED_IDENTITY_ROTATION;
        set->locations.push_back(location);
        // The one value that differs between the locations doubles the emitter height of the
        // second; it shows up in the expected y before the turn.
        vyr_user_spawn_location_settings_s settings = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, l ? 2.0f : 1.0f, 1, 1, 0, 0};
        set->settings.push_back(settings);
        vyr_random_s random = {{11 + l, 13}};
        // Location l uses set l + 1, since set 0 is the emitter's own. The key holds the
        // location's index in its low bits and the generation from bit 20 up: 0x300000 for the
        // first, 0x400001 for the second. The result 1.0 means that the only slot has started.
        EXPECT_EQ(vyr__refresh_spawn_path_set(State(), Shared(emitter), &random, l + 1, l | (3 + l) << 20, 20.0, true), 1.0f);
    }
    EXPECT_NE(State()->path_sets.data[1].seed, State()->path_sets.data[2].seed);

    entry->spawn_locations = set;
    // Taken before the two pushes, so it is the index of the first of them.
    entry->first_run = stage->user_spawn_runs.size;
    entry->run_count = 2;
    // The first run gives two particles to location 0 and the next gives one to location 1,
    // together the entry's three.
    stage->user_spawn_runs.push_back({0, 2, 2.0f, 0, {0.0f, 0.0f, 0.0f}});
    stage->user_spawn_runs.push_back({1, 1, 1.0f, 0, {0.0f, 0.0f, 0.0f}});
    // An identity rotation lets the expected positions be the turned path point plus the location,
    // with no further turn.
    entry->rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    vyr__begin_spawn_runs(entry, *State());
    vyr__spawn_particle_path(entry);

    const vyr_soa_buffer_s* bank = Bank(handle, 0);
    const vyr_particle_soa_s* a = entry->particles;
    for (uint32_t j = 0; j < 3; j++) {
        // Particles 0 and 1 belong to the first run and particle 2 to the second.
        const uint32_t l = j < 2 ? 0 : 1;
        const uint32_t r = vyr__spawn_row(bank, entry, j);
        // With one slot per set, set l + 1 has its slot at index l + 1.
        EXPECT_EQ(a->orientation[r], State()->path_slots.data[l + 1].rotation) << j;
        // The size is applied along the path's own axis before the instance turns the point; the
        // location is added last.
        const vyr_vec3_t local = vyr__rotate_vector_quaternion(vyr__unpack16bit_quaternion_from_gpu(a->orientation[r]),
                                                               {0.0f, (a->path_position[r] + 1.0f) * (l ? 2.0f : 1.0f), 0.0f});
        ExpectPathNear({a->position_x[r], a->position_y[r], a->position_z[r]}, {local.x + 100.0f * (float)(l + 1), local.y, local.z}, 1e-4f,
                   "at the location, on its own instance");
    }
}

// Whole stage updates: path emitters with renewed, staggered and cycle-limited instances and a
// rotated grid walk give the same instances whether the jobs run inline or on worker threads.
TEST_F(PathEmission, WholeUpdatesAreTheSameOnWorkers) {
    Make(Line(6, 0.5f), 300.0f);
    // Renewal, stagger and the limit all come into play in the 2400 ms below: four slots reach
    // instance 40 after 40 / 4 = 10 renewals of 120 ms, which is 1200 ms after the first slot
    // starts.
    Instances(path, 1.5f, 4, 40, 120.0f, 30.0f);
    path->path_extrusion_type = 1;
    SetGraph(emitter, vyr_graph_property_extrusion, 1.0f);
    vyr_effect_descriptor_s* walker = Emitter(effect, "Walker", 200.0f);
    Shared(walker)->emission_type = vyr_emission_path;
    vyr_emitter_path_s* walked = vyr__get_library_path(library, vyr__create_emitter_path_attributes(walker));
    for (const vyr_vec3_t& p : Line(4, 1.0f)) walked->points.push_back(p);
    vyr__build_path_nodes(walked);
    Instances(walked, 2.0f, 2, 6, 0.0f, 0.0f);
    Grid(walker, 5.0f, VYR_STATE_GRID_SPAWN_CLOCKWISE);
    // Start is not used, as it would add the effect to the fixture's stage; each pass below makes
    // a stage of its own, but the tables still have to be updated first.
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);

    std::vector<std::vector<uint8_t>> inline_ticks;
    // The pass without workers has to come first, since it records the ticks that the second pass
    // is compared with.
    for (uint32_t workers : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        StartWorkers(workers);
        vyr_stage_s* s = NewStage(5000);
        s->control_block_size = 64;
        EXPECT_NE(vyr__add_effect_to_stage(s, effect), VYR_INVALID_EFFECT_HANDLE);
        // Both passes use the same seed, so any difference between them comes from how the jobs
        // ran.
        vyr_SetStageSeed(s, 77);
        uint32_t most = 0;
        for (uint32_t tick = 0; tick < 120; tick++) {
            vyr_UpdateStage(s, 20.0);
            // Completes the tick's work before the instance buffer is read, as the update may have
            // left jobs to the workers.
            vyr_CompleteStageWork(s);
            const uint32_t count = vyr_GetInstanceCount(s);
            const uint8_t* rows = (const uint8_t*)vyr_GetInstanceBuffer(s);
            // Copied out, because the next tick writes new instances while the recorded ticks are
            // needed until the second pass.
            std::vector<uint8_t> bytes(rows, rows + (size_t)count * VYR_INSTANCE_SIZE);
            if (count > most) most = count;
            if (!workers) {
                inline_ticks.push_back(bytes);
            } else {
                // Compares the number of instances and every byte of them, with no tolerance; the
                // first tick that differs ends the test.
                ASSERT_TRUE(bytes == inline_ticks[tick]) << "tick " << tick;
            }
        }
        // Two runs that draw nothing would match as well, so at least one tick must have shown
        // instances.
        EXPECT_GT(most, 0u);
    }
}

// ------------------------------------------------------------------------------------------------
// The set records
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, SetsAreBoundResizedAndRefused) {
    EXPECT_EQ(vyr__mix64(0), 0xE220A8397B1DCDAFull) << "the SplitMix64 step";
    Make(Line(5), 100.0f);
    Instances(path, 1.0f, 3, 0, 0.0f, 0.0f);
    Start();
    vyr_particle_emitter_state_s* s = State();
    vyr_random_s random = {{0x1234, 0x5678}};

    // Binding: the seed mixes the set index and key with the generator's first word.
    vyr_path_set_s* set = vyr__get_path_set(s, path, 2, 0x300005, &random);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(s->path_sets.size, 3u);
    EXPECT_EQ(s->path_slots.size, 9u);
    EXPECT_EQ(set->key, 0x300005u);
    EXPECT_EQ(set->seed, (uint32_t)vyr__mix64(((2ull << 32) | 0x300005u) ^ 0x1234u));
    // Set 1 exists only because set 2 was asked for, so it stays unbound until something asks for
    // it with a key.
    EXPECT_EQ(s->path_sets.data[1].key, VYR_PATH_SET_UNBOUND);
    // A set's slots are contiguous: set 2 starts at 2 x 3 = 6. Binding does not start them; that
    // takes a refresh with a clock.
    for (uint32_t j = 6; j < 9; j++) EXPECT_EQ(s->path_slots.data[j].instance, VYR_PATH_SLOT_NOT_STARTED);
    // Serves as a mark: it survives while the set is kept and returns to 0 when the set is bound
    // again.
    set->clock = 500.0;
    EXPECT_EQ(vyr__get_path_set(s, path, 2, 0x300005, &random)->clock, 500.0) << "the same key keeps the set";
    // Same location index, next generation: a new location in the same place must not inherit the
    // clock of the earlier one.
    EXPECT_EQ(vyr__get_path_set(s, path, 2, 0x400005, &random)->clock, 0.0) << "another key rebinds it";

    // Another slot count empties every set; a huge one is capped, and sets past the slot bound are refused.
    path->maximum_active_paths = 0xFFFFFFFFu;
    // The pointer is fetched again, since the change of slot count rebuilds both tables and the
    // earlier one may no longer point into them.
    set = vyr__get_path_set(s, path, 0, 0, &random);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(s->path_slots_per_set, VYR_MAX_PATH_SLOTS_PER_SET);
    // The three earlier sets are gone and only the one asked for is back, because their slots were
    // laid out for three per set.
    EXPECT_EQ(s->path_sets.size, 1u);
    EXPECT_EQ(s->path_slots.size, VYR_MAX_PATH_SLOTS_PER_SET);
    EXPECT_EQ(vyr__get_path_set(s, path, 0xFFFFF, 1, &random), nullptr);
    // A refusal returns null and leaves the tables at their earlier size, so callers must be ready
    // for the null.
    EXPECT_EQ(s->path_sets.size, 1u);
}

TEST_F(PathEmission, ALocationsSetFollowsItsAgeAndRestartsWhenItRunsBackwards) {
    Make(Line(5), 100.0f);
    Instances(path, 1.0f, 2, 0, 50.0f, 30.0f);
    Start();
    vyr_particle_emitter_state_s* s = State();
    vyr_random_s random = {{7, 9}};
    // With the last argument true the time is the location's age and replaces the clock. The
    // result is the share of started slots, here 1 of 2.
    EXPECT_EQ(vyr__refresh_spawn_path_set(s, Shared(emitter), &random, 1, 0x100000, 10.0, true), 0.5f) << "slot 1 starts at 30 ms";
    EXPECT_EQ(vyr__refresh_spawn_path_set(s, Shared(emitter), &random, 1, 0x100000, 120.0, true), 1.0f);
    // Set 1 with two slots per set begins at slot index 1 x 2 = 2, and each renewal adds 2 to the
    // instance: 0 + 2 x 2 = 4.
    EXPECT_EQ(s->path_slots.data[2].instance, 4u) << "trunc(120 / 50) = 2 renewals";
    // An age of 20 after 120 can only mean that the location began again, so the set starts afresh
    // and slot 1 waits for its 30 ms once more.
    EXPECT_EQ(vyr__refresh_spawn_path_set(s, Shared(emitter), &random, 1, 0x100000, 20.0, true), 0.5f);
    EXPECT_EQ(s->path_sets.data[1].clock, 20.0);
    EXPECT_EQ(s->path_slots.data[2].instance, 0u) << "restarted";
    EXPECT_EQ(s->path_slots.data[3].instance, VYR_PATH_SLOT_NOT_STARTED);

    // The emitter's own set moves by the frame length instead.
    const double before = s->path_sets.data[0].clock;
    // With the last argument false the same time is added to the clock, which is why the value
    // before the call is needed.
    vyr__refresh_spawn_path_set(s, Shared(emitter), &random, 0, 0, 20.0, false);
    EXPECT_EQ(s->path_sets.data[0].clock, before + 20.0);
}

// ------------------------------------------------------------------------------------------------
// Rotations
// ------------------------------------------------------------------------------------------------

TEST_F(PathEmission, RandomPathRotationsStayWithinTheirRange) {
    vyr_random_s random = vyr_CreateRandom(99);
    for (uint32_t k = 0; k < 200; k++) {
        // Yaw only: a turn about y between yaw - range / 2 and yaw + range / 2.
        const vyr_quaternion_t q = vyr__get_path_rotation_3d(&random, 1.0f, 0.0f, 0.5f, true);
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.z, 0.0f, 1e-6f);
        // A turn by theta about y has w = cos(theta / 2) and y = sin(theta / 2), so the angle is
        // twice their arc tangent. Yaw 0.5 with range 1 gives 0 to 1; the margin covers rounding.
        const float theta = 2.0f * atan2f(q.y, q.w);
        EXPECT_GE(theta, -0.00001f);
        EXPECT_LE(theta, 1.00001f);

        // A cone: the y axis leans by at most half the range.
        const vyr_vec3_t up = vyr__rotate_vector_quaternion(vyr__get_path_rotation_3d(&random, 0.8f, 0.0f, 0.0f, false), {0.0f, 1.0f, 0.0f});
        // The y part of the turned axis is the cosine of its lean, which falls as the lean grows,
        // so the largest lean of 0.8 / 2 = 0.4 gives a lower bound of about 0.921.
        EXPECT_GE(up.y, cosf(0.4f) - 1e-5f);
    }
    const vyr_quaternion_t fixed = vyr__get_path_rotation_3d(&random, 0.0f, 0.3f, 0.2f, false);
    // The arguments are swapped between the two: vyr__get_path_rotation_3d takes pitch and then
    // yaw, vyr__path_turn yaw and then pitch. With range 0 nothing random is left and both must
    // agree.
    const vyr_quaternion_t turn = vyr__path_turn(0.2f, 0.3f);
    // Compared by component, so the signs must agree too, although q and -q are the same rotation.
    EXPECT_FLOAT_EQ(fixed.w, turn.w);
    EXPECT_FLOAT_EQ(fixed.x, turn.x);
    EXPECT_FLOAT_EQ(fixed.y, turn.y);
    EXPECT_FLOAT_EQ(fixed.z, turn.z);
}

} // namespace

// Generated spawning: particles built from a spawn block, a spawn run and their number alone. Rows
// do not depend on the order particles are generated in; lives, ages, anchors, grid walks, uniform
// sizes, Both Ways, the size-vector fallback and roll steps follow the block; and the CPU road of a
// GPU emitter at user spawn locations writes exactly the generated rows into its bank, with their
// ordering records.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vyr/spawn_stage_fixture.h"

#include "vyr/gpu_spawn_records.h"
#include "vyr/spawn_pipeline.h"
#include "vyr/control_profiles.h"
#include "vyr/spawn_locations.h"
#include "vyr/stage_update.h"

namespace {

// Holds one generated particle as raw 32-bit words, so that whole rows can be compared bit for bit
// whatever type a word holds. The image frame stands apart because the generator returns it
// through its own pointer.
struct Row {
    uint32_t v[VYR_GPU_SPAWN_VALUES];
    float image_frame;

    // Reinterprets the bits of a word as a float and converts nothing, so it only makes sense for
    // slots that store floats. memcpy does this without breaking the aliasing rules.
    float F(uint32_t i) const {
        float f;
        memcpy(&f, &v[i], sizeof f);
        return f;
    }
    vyr_vec3_t Position() const { return {F(0), F(1), F(2)}; }
    // Unpacks three 10-bit fields, x in the highest bits. The scale is 2/1022, so 0 gives -1, 511
    // gives 0 and 1022 gives 1. One step is about 0.002, which is why the direction checks need a
    // tolerance.
    vyr_vec3_t Direction() const {
        const uint32_t p = v[vyr_gpu_spawn_direction];
        return {(float)((p >> 20) & 0x3FF) * 0.0019569471f - 1.0f, (float)((p >> 10) & 0x3FF) * 0.0019569471f - 1.0f,
                (float)(p & 0x3FF) * 0.0019569471f - 1.0f};
    }
    // Compares bits, not values: 0.0 and -0.0 count as different, and two NaNs with the same bits
    // count as equal.
    bool operator==(const Row& o) const { return !memcmp(v, o.v, sizeof v) && !memcmp(&image_frame, &o.image_frame, sizeof image_frame); }
};

// The cast lays the generator's struct over the word array, so the struct must not be larger than
// VYR_GPU_SPAWN_VALUES words. The row starts uninitialised, so any word the generator left
// unwritten would make comparisons meaningless. A null multipliers pointer means the run has none.
Row Generate(const vyr_gpu_spawn_block_s& block, const vyr_gpu_spawn_run_s& run, const vyr_gpu_spawn_multipliers_s* multipliers, uint32_t j) {
    Row row;
    vyr__generate_gpu_spawn(&block, &run, multipliers, j, (vyr_gpu_particle_spawn_s*)row.v, &row.image_frame);
    return row;
}

// A world-space block of 20 ms ticks: a 1000 ms life, unit sizes, no rotation, direction up.
vyr_gpu_spawn_block_s Block(uint32_t type = vyr_emission_point, uint32_t flags = 0) {
    vyr_gpu_spawn_block_s block;
    // Clearing the block first means a test sets only the fields it is about; variations, jitter,
    // splatter and grid settings stay at zero.
    memset(&block, 0, sizeof block);
    block.uid_counter = 0x1234567u;
    // Point and user emission get no shape flag; the other types do, so callers pass only the
    // flags particular to their test.
    block.flags = flags | (type != vyr_emission_point && type != vyr_emission_user ? VYR_GPU_SPAWN_SHAPE : 0u);
    block.emission_type = type;
    block.direction[1] = 1.0f;
    block.frame_length = 20.0f;
    // Must stay the reciprocal of frame_length (1/20 = 0.05). The life test relies on this value
    // as the cap on the inverse life.
    block.inverse_frame_length = 0.05f;
    block.overall_scale = 1.0f;
    block.base_life = 1000.0f;
    block.base_width = block.base_height = 1.0f;
    // A w of 1 with x, y and z left at zero is the identity quaternion, so neither rotation turns
    // anything.
    block.rotation[3] = block.orientation[3] = 1.0f;
    block.emitter_size[0] = block.emitter_size[1] = block.emitter_size[2] = 1.0f;
    block.emission_direction = 3; // Specified
    block.step_axis[2] = 1.0f;
    return block;
}

// Builds a run that owns the particle numbers from first to first + count - 1: SpawnRun(5, 4)
// covers 5, 6, 7 and 8. With equal positions, as by default, the location does not move during the
// tick.
vyr_gpu_spawn_run_s SpawnRun(uint32_t first, uint32_t count, vyr_vec3_t position = {0, 0, 0}, vyr_vec3_t previous = {0, 0, 0}) {
    vyr_gpu_spawn_run_s run;
    memset(&run, 0, sizeof run);
    // A non-zero id, 2097155, and the user data of 77 below let a test see that both reach the row
    // unchanged.
    run.location_id = 3u | 2u << 20;
    run.first_particle = first;
    run.count = count;
    run.none = VYR_NONE;
    run.position[0] = position.x, run.position[1] = position.y, run.position[2] = position.z;
    run.previous_position[0] = previous.x, run.previous_position[1] = previous.y, run.previous_position[2] = previous.z;
    run.rotation = VYR_PACKED_IDENTITY_ROTATION;
    run.user_data = 77;
    return run;
}

float Dot(vyr_vec3_t a, vyr_vec3_t b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// ------------------------------------------------------------------------------------------------
// Pure generation
// ------------------------------------------------------------------------------------------------

TEST(GeneratedSpawn, RowsDoNotDependOnTheOrderParticlesAreGeneratedIn) {
    // The cases switch on different generator features together, so a dependence on order in any
    // of these paths shows up under the case's name.
    struct Case {
        const char* name;
        vyr_gpu_spawn_block_s block;
    };
    std::vector<Case> cases;
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_point, VYR_GPU_SPAWN_CONE | VYR_GPU_SPAWN_RANDOM_VALUE | VYR_GPU_SPAWN_NOISE |
                                                                VYR_GPU_SPAWN_NOISE_OFFSETS | VYR_GPU_SPAWN_RANDOM_FRAME);
        b.cone_cos = 0.5f, b.splatter = 2.0f, b.frame_count = 8.0f, b.noise_offset_variation = 3.0f, b.impulse = 4.0f, b.impulse_variation = 1.0f;
        cases.push_back({"point, cone, splatter, noise", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_area);
        b.emission_direction = 4; // Surface: the face normals
        b.life_variation = 500.0f, b.width_variation = 2.0f, b.height_variation = 1.0f;
        cases.push_back({"area surface", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_ellipse, VYR_GPU_SPAWN_UNIFORM | VYR_GPU_SPAWN_FILL_AREA);
        b.arc[0] = -1.0f, b.arc[1] = 1.0f, b.emission_direction = 1;
        cases.push_back({"uniform filled ellipse", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_cylinder, VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_GRID_REVERSE);
        // 7 x 3 x 1 is 21 points, so the 64 particles walk the grid three times and start a fourth
        // pass, which brings wrapping into the order check.
        b.grid_points[0] = 7, b.grid_points[1] = 3, b.grid_points[2] = 1, b.grid_start = 5, b.arc[0] = 6.2831855f, b.emission_direction = 2;
        cases.push_back({"cylinder grid, reversed, both ways", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_disc, VYR_GPU_SPAWN_UNIFORM | VYR_GPU_SPAWN_ROLL_STEPS);
        // The roll step count goes in the high 16 bits of divisions and its distribution starts at
        // bit 2 of distributions. The emission steps in the next case use the low bits of both
        // fields.
        b.arc[0] = 3.0f, b.angle_offset_roll = 2.0f, b.divisions = 5u << 16, b.distributions = 3u << 2, b.roll_jitter = 0.5f;
        cases.push_back({"uniform disc, shuffled roll steps", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_user, VYR_GPU_SPAWN_EMISSION_STEPS | VYR_GPU_SPAWN_BILLBOARD_3D | VYR_GPU_SPAWN_RELATIVE_ANGLE);
        b.emission_range = 1.5f, b.divisions = 6, b.distributions = 2u | 0x4u << 4, b.emission_jitter = 1.0f;
        b.angle_offset_pitch = b.angle_offset_yaw = b.angle_offset_roll = 3.0f;
        cases.push_back({"user, cap steps, 3D angles", b});
    }
    // The previous position differs from the current one, and the run is also rotated and rolled,
    // so anchor spreading and run rotation take part in the comparison.
    vyr_gpu_spawn_run_s run = SpawnRun(0, 64, {1, 2, 3}, {4, 5, 6});
    run.flags = VYR_GPU_RUN_ROTATED;
    // 0x5A82 is 23170, and 23170/32767 is about 0.7071. Equal x and w make a quarter turn about
    // the x axis.
    run.rotation = 0x5A82000000005A82ull; // x and w at 0.7071
    run.roll = 1.5707964f;

    std::vector<uint32_t> order(64);
    for (uint32_t j = 0; j < 64; j++) order[j] = j;
    // The fixed seed gives the same shuffled order on repeated runs with one standard library, so
    // a failure can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> in_order;
        for (uint32_t j = 0; j < 64; j++) in_order.push_back(Generate(c.block, run, nullptr, j));
        // Generates the 64 rows a second time in shuffled order. State carried from one call to
        // the next would make a row differ from its first version.
        for (uint32_t j : order) ASSERT_EQ(Generate(c.block, run, nullptr, j), in_order[j]) << j;
        // Rows differ from particle to particle: the hash channels are keyed by the particle's number.
        EXPECT_NE(in_order[0].v[vyr_gpu_spawn_uid], in_order[1].v[vyr_gpu_spawn_uid]);
        EXPECT_EQ(in_order[9].v[vyr_gpu_spawn_uid], vyr__uid_mix(c.block.uid_counter + 9));
    }
}

TEST(GeneratedSpawn, LivesBelowOneMillisecondAndLifeFactorsOfZero) {
    struct Case {
        float life;
        float life_multiplier; // 0: no multipliers
        float inverse;
    };
    // With no multiplier the inverse is 1/life, with the life held to at least 1 ms, so 0 and 0.5
    // ms both give 1. The multiplier scales the inverse, not the life: 0.001 x 0.5 = 0.0005, a
    // life of 2000 ms. The cap of 0.05 belongs to the multiplier path, since a plain 4 ms life
    // keeps its 0.25.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 0.25f},
        // A life factor of 0 makes the multiplier the largest float: the frame length caps the life.
        {1000.0f, 3.4028235e38f, 0.05f},
        {1000.0f, 0.5f, 0.0005f},
    };
    for (const Case& c : cases) {
        vyr_gpu_spawn_block_s block = Block();
        block.base_life = c.life;
        vyr_gpu_spawn_run_s run = SpawnRun(0, 4);
        // The fields are filled by position and the fourth is the life multiplier, so a change in
        // the struct's order would silently change what this test sets.
        vyr_gpu_spawn_multipliers_s multipliers = {1, 1, 1, c.life_multiplier, 1, 1, 1, 1, 0, {1, 1, 1}, {}};
        // The run's flag and the multipliers pointer are set together, so the plain cases take the
        // path with neither.
        if (c.life_multiplier != 0.0f) run.flags |= VYR_GPU_RUN_LIFE;
        const Row row = Generate(block, run, c.life_multiplier != 0.0f ? &multipliers : nullptr, 2);
        EXPECT_FLOAT_EQ(row.F(vyr_gpu_spawn_inverse_max_age), c.inverse) << c.life << " ms x " << c.life_multiplier;
    }
}

// The run's first particle is at the location's current position with age 0; later ones spread
// back towards its previous position over the tick.
TEST(GeneratedSpawn, AgesAndAnchorsSpreadOverTheRun) {
    vyr_gpu_spawn_block_s block = Block();
    const vyr_gpu_spawn_run_s run = SpawnRun(5, 4, {10, 0, 0}, {0, 0, 0});
    // The fraction of the way back is k/count, not k/(count - 1): 10 - 10 x 1/4 = 7.5, and the
    // last particle stops at 2.5, short of the previous position. Ages follow the same fraction,
    // 20 ms / 4 = 5 ms apart.
    const float expected_x[] = {10.0f, 7.5f, 5.0f, 2.5f};
    for (uint32_t k = 0; k < 4; k++) {
        // Particles are asked for by their number in the whole batch, while age and anchor depend
        // on the number less first_particle, so number 5 here has age 0.
        const Row row = Generate(block, run, nullptr, 5 + k);
        EXPECT_FLOAT_EQ(row.F(vyr_gpu_spawn_age), 5.0f * (float)k) << k;
        EXPECT_FLOAT_EQ(row.F(0), expected_x[k]) << k;
        EXPECT_EQ(row.v[vyr_gpu_spawn_location_id], run.location_id);
        EXPECT_EQ(row.v[vyr_gpu_spawn_user_data], 77u);
    }
    // A lone particle has fraction 0/1, so the distant previous position must have no effect.
    const Row single = Generate(block, SpawnRun(0, 1, {1, 2, 3}, {9, 9, 9}), nullptr, 0);
    EXPECT_FLOAT_EQ(single.F(vyr_gpu_spawn_age), 0.0f);
    EXPECT_FLOAT_EQ(single.F(0), 1.0f);
    EXPECT_FLOAT_EQ(single.F(1), 2.0f);
    EXPECT_FLOAT_EQ(single.F(2), 3.0f);
}

TEST(GeneratedSpawn, GridWalksWrapAndReverseOverTheSamePoints) {
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t flags;
        uint32_t dims[3];
        uint32_t points;
    };
    // points is the length of one pass. The unfilled 3 x 3 x 3 area leaves out its one inner
    // point, 27 - 1 = 26, while the filled 2 x 3 x 2 area uses all 12.
    const Case cases[] = {
        {"line", vyr_emission_line, 0, {1, 5, 1}, 5},
        {"cylinder", vyr_emission_cylinder, 0, {4, 3, 1}, 12},
        {"area surface", vyr_emission_area, 0, {3, 3, 3}, 26},
        {"filled area", vyr_emission_area, VYR_GPU_SPAWN_FILL_AREA, {2, 3, 2}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyr_gpu_spawn_block_s forward = Block(c.type, c.flags | VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_RELATIVE);
        memcpy(forward.grid_points, c.dims, sizeof c.dims);
        // Starting part-way round shifts where a pass begins but not which points it visits, so
        // the wrap and reverse checks must still hold.
        forward.grid_start = 3;
        forward.arc[0] = 6.2831855f;
        vyr_gpu_spawn_block_s reverse = forward;
        reverse.flags |= VYR_GPU_SPAWN_GRID_REVERSE;
        // The run is far longer than the largest number used, 26 + 25 = 51, so the wrap comes from
        // the grid and not from the end of the run.
        const vyr_gpu_spawn_run_s run = SpawnRun(0, 1000);
        std::vector<vyr_vec3_t> seen;
        for (uint32_t j = 0; j < c.points; j++) {
            const vyr_vec3_t p = Generate(forward, run, nullptr, j).Position();
            const vyr_vec3_t wrapped = Generate(forward, run, nullptr, j + c.points).Position();
            EXPECT_EQ(memcmp(&p, &wrapped, sizeof p), 0) << j;
            // A reverse pass mirrors the forward one from the same start: with 5 points, reverse
            // number 4 lands on forward number 0. The comparison is exact, so both walks must
            // compute a point the same way.
            const vyr_vec3_t back = Generate(reverse, run, nullptr, c.points - 1 - j).Position();
            EXPECT_EQ(memcmp(&p, &back, sizeof p), 0) << "the reverse walk visits the points backwards " << j;
            for (const vyr_vec3_t& q : seen) EXPECT_FALSE(q.x == p.x && q.y == p.y && q.z == p.z) << "one pass visits each point once " << j;
            seen.push_back(p);
        }
    }
}

TEST(GeneratedSpawn, UniformSizeSharesTheWidthDraw) {
    for (bool uniform : {false, true}) {
        vyr_gpu_spawn_block_s block = Block(vyr_emission_point, uniform ? VYR_GPU_SPAWN_UNIFORM_SIZE : 0u);
        block.base_width = 1.0f, block.base_height = 5.0f, block.width_variation = 2.0f, block.height_variation = 3.0f;
        uint32_t apart = 0;
        for (uint32_t j = 0; j < 32; j++) {
            const Row row = Generate(block, SpawnRun(0, 32), nullptr, j);
            const float w = row.F(vyr_gpu_spawn_width), h = row.F(vyr_gpu_spawn_height);
            ASSERT_GE(w, 1.0f);
            ASSERT_LT(w, 3.0f);
            if (uniform) {
                // The height takes the width's variation as well as its draw: (5 + 2u) - (1 + 2u)
                // = 4. Using its own variation of 3 would give 4 + u.
                ASSERT_FLOAT_EQ(h - w, 4.0f) << j;
            } else if (fabsf(h - w - 4.0f) > 1e-3f) {
                // With draws u and v the difference is 4 + 3v - 2u, which can come near 4 by
                // chance, so the test asks for more than half of the 32 rows and not for all of
                // them.
                apart++;
            }
        }
        if (!uniform) {
            EXPECT_GT(apart, 16u) << "separate draws for width and height";
        }
    }
}

TEST(GeneratedSpawn, BothWaysAlternatesByParticleNumberAndEarlierCount) {
    for (uint32_t before : {0u, 1u, 6u}) {
        vyr_gpu_spawn_block_s block = Block(vyr_emission_area, VYR_GPU_SPAWN_FILL_AREA | VYR_GPU_SPAWN_RELATIVE);
        block.emission_direction = 2;
        // Counts the particles spawned earlier, so the alternation can carry on from one batch to
        // the next. After 1 earlier particle, number 9 gives 10, which is even, and goes inwards.
        block.spawned_before = before;
        for (uint32_t j : {9u, 2u, 7u, 0u, 5u}) {
            const Row row = Generate(block, SpawnRun(0, 10), nullptr, j);
            // The location is at the origin, so the sign of this product tells whether the
            // particle moves away from the centre or towards it.
            const float d = Dot(row.Direction(), row.Position());
            if ((j + before) & 1u) {
                EXPECT_GT(d, 0.0f) << "outwards " << j << " after " << before;
            } else {
                EXPECT_LT(d, 0.0f) << "inwards " << j << " after " << before;
            }
        }
    }
}

// A Line of height 0 puts every point at the origin: the size vector gives the direction.
TEST(GeneratedSpawn, AReferencePointAtTheOriginTakesTheSizeVector) {
    vyr_gpu_spawn_block_s block = Block(vyr_emission_line);
    block.emission_direction = 1;
    // The expected direction is (1, 0, 2) divided by its length, the square root of 5: 0.4472 and
    // 0.8944. The tolerance of 0.004 is about two steps of the packed direction.
    block.emitter_size[0] = 1.0f, block.emitter_size[1] = 0.0f, block.emitter_size[2] = 2.0f;
    const vyr_vec3_t d = Generate(block, SpawnRun(0, 1), nullptr, 0).Direction();
    EXPECT_NEAR(d.x, 0.4472136f, 4e-3f);
    EXPECT_NEAR(d.y, 0.0f, 4e-3f);
    EXPECT_NEAR(d.z, 0.8944272f, 4e-3f);
    // Multipliers stretch the size vector too.
    vyr_gpu_spawn_multipliers_s multipliers = {1, 1, 1, 1, 1, 1, 1, 1, 0, {2, 1, 1}, {}};
    // Doubling x makes the size vector (2, 0, 2), hence two equal components of 0.7071. The run's
    // flags stay 0 here: the pointer alone brings the stretch in.
    const vyr_vec3_t m = Generate(block, SpawnRun(0, 1), &multipliers, 0).Direction();
    EXPECT_NEAR(m.x, 0.7071068f, 4e-3f);
    EXPECT_NEAR(m.z, 0.7071068f, 4e-3f);
}

TEST(GeneratedSpawn, RollStepsOverPartOfACircle) {
    struct Case {
        uint32_t divisions;
        uint32_t distribution;
        std::vector<float> angles; // of k = 0, 1, 2, ...
    };
    const float r = 1.0f;
    // Several divisions spread evenly with both ends included, so 3 over an angle of 1 give 0, 0.5
    // and 1, while a single division sits in the middle. Distribution 1 jumps back to the start
    // after the last step; 2 turns round without repeating the end.
    const Case cases[] = {
        {1, 1, {0.5f, 0.5f, 0.5f}},
        {3, 1, {0.0f, 0.5f, 1.0f, 0.0f}},
        {3, 2, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}}, // Ping Pong
    };
    for (const Case& c : cases) {
        vyr_gpu_spawn_block_s block = Block(vyr_emission_point, VYR_GPU_SPAWN_ROLL_STEPS);
        block.angle_offset_roll = r;
        block.divisions = c.divisions << 16;
        block.distributions = c.distribution << 2 | 0x100u; // restart: from k alone
        vyr_gpu_spawn_run_s run = SpawnRun(0, 8);
        // A non-zero start shows that the restart flag ignores it: were it used, three divisions
        // would begin at 0.5 and not at 0.
        run.step_start = 1;
        for (uint32_t k = 0; k < c.angles.size(); k++) {
            EXPECT_FLOAT_EQ(Generate(block, run, nullptr, k).F(vyr_gpu_spawn_rotation), c.angles[k]) << c.divisions << " divisions, k " << k;
        }
    }
    // Without the restart flag the run's step start carries the walk on.
    vyr_gpu_spawn_block_s block = Block(vyr_emission_point, VYR_GPU_SPAWN_ROLL_STEPS);
    block.angle_offset_roll = r;
    block.divisions = 3u << 16;
    block.distributions = 1u << 2;
    vyr_gpu_spawn_run_s run = SpawnRun(0, 8);
    run.step_start = 1;
    // The walk begins at step 1 + 0, the second of 0, 0.5 and 1.
    EXPECT_FLOAT_EQ(Generate(block, run, nullptr, 0).F(vyr_gpu_spawn_rotation), 0.5f);
}

// ------------------------------------------------------------------------------------------------
// The CPU road
// ------------------------------------------------------------------------------------------------

class GeneratedSpawnStage : public vyr_test::SpawnStageTest {};

TEST_F(GeneratedSpawnStage, AGpuEmitterAtUserLocationsWritesTheGeneratedRowsAndOrderingRecords) {
    vyr_effect_descriptor_s* effect = Effect("Located");
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS | VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
    // 500 a second over 0.02 s is 10 particles for one location, so the two locations together
    // give the 20 checked below.
    vyr_effect_descriptor_s* emitter = Emitter(effect, "E", 500.0f); // 10 a 20 ms tick
    emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    Shared(emitter)->emission_type = vyr_emission_area;
    SetGraph(emitter, vyr_graph_base_life, 1000.0f);
    SetGraph(emitter, vyr_graph_variation_life, 400.0f);
    SetGraph(emitter, vyr_graph_property_splatter, 0.5f);
    // The graphs and flags were edited directly, so these updates must come after the edits and
    // before the effect is added.
    vyr__update_emitter_max_life(emitter);
    vyr__update_emitter_states_of_effect(effect);
    vyr__update_all_library_graphs(library);
    const uint32_t handle = Add(effect);
    // The locations lie 10 apart in x and 50 in z, far more than the spread allowed below, so a
    // row written for the wrong location cannot pass.
    const vyr_vec3_t a = {10, 0, 0}, b = {0, 0, 50};
    const uint64_t first = vyr_AddSpawnLocation(stage, handle, &a, 0);
    const uint64_t second = vyr_AddSpawnLocation(stage, handle, &b, 0);
    // Only one location gets a multiplier, so both outcomes of building a run, with and without
    // multipliers, are met in one tick.
    vyr_SetSpawnLocationLifeMultiplier(stage, second, 2.0f);

    for (uint32_t tick = 0; tick < 3; tick++) {
        vyr__apply_user_spawn_locations(stage, 20.0f);
        Tick();
        // Entries at user locations wait for the tick to queue them once every effect has stepped.
        for (vyr_spawn_work_entry_s* queued : stage->queued_spawn_entries) vyr__do_spawn_work(&stage->work_queue, queued);
        const uint32_t row = EmitterRow(handle, 0);
        const vyr_spawn_work_entry_s* entry = EntryOf(row);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->spawn_count, 20u) << "ten a location";
        ASSERT_EQ(entry->run_count, 2u);
        ASSERT_NE(entry->depth_list, nullptr);
        const vyr_particle_emitter_state_s* state = EmitterState(handle, 0);
        const vyr_soa_buffer_s* bank = Bank(handle, 0);
        const vyr_particle_soa_s* p = &stage->particle_arrays[state->particle_bank];

        // The rows are the generated rows of the tick's block and runs.
        vyr_gpu_spawn_block_s block;
        // The block is rebuilt after the work has run, so the comparison needs the entry and the
        // emitter state to still hold what the work used.
        vyr__build_gpu_spawn_block(stage, entry, state, &block);
        EXPECT_EQ(block.run_count, 2u);
        // Runs on across the runs without resetting: the first covers 0 to 9 and the second 10 to
        // 19. It is also passed on as the next run's first particle.
        uint32_t j = 0;
        for (uint32_t r = 0; r < entry->run_count; r++) {
            vyr_gpu_spawn_run_s run;
            vyr_gpu_spawn_multipliers_s multipliers;
            // The result says whether the multipliers were filled in. They are uninitialised
            // otherwise, which is why null is passed to Generate in that case.
            const bool filled = vyr__build_gpu_spawn_run(entry, &stage->user_spawn_runs.data[entry->first_run + r], j, &run, &multipliers);
            EXPECT_EQ(filled, run.location_id == (uint32_t)second) << "only the second location has its own multipliers";
            for (uint32_t k = 0; k < run.count; k++, j++) {
                const Row expected = Generate(block, run, filled ? &multipliers : nullptr, j);
                // Turns the particle's number within the entry into its slot in the bank; the
                // columns below must be read at this slot, not at j.
                const uint32_t at = vyr__spawn_row(bank, entry, j);
                EXPECT_EQ(p->uid[at], expected.v[vyr_gpu_spawn_uid]);
                EXPECT_EQ(p->flags[at], VYR_PARTICLE_NO_PREVIOUS);
                EXPECT_EQ(p->instance_index[at], VYR_NONE);
                EXPECT_EQ(p->spawn_location_id[at], run.location_id);
                // Floats are compared exactly here and below, since both roads should do the same
                // arithmetic. A tolerance would hide a second, slightly different implementation.
                EXPECT_EQ(p->position_x[at], expected.F(0));
                EXPECT_EQ(p->position_y[at], expected.F(1));
                EXPECT_EQ(p->position_z[at], expected.F(2));
                EXPECT_EQ(p->velocity_normal[at], expected.v[vyr_gpu_spawn_direction]);
                EXPECT_EQ(p->age[at], expected.F(vyr_gpu_spawn_age));
                EXPECT_EQ(p->inverse_max_age[at], expected.F(vyr_gpu_spawn_inverse_max_age));
                // A stored product that must agree with the two columns above: an age of 2 ms in a
                // life of 1000 ms gives 0.002.
                EXPECT_EQ(p->age_fraction[at], expected.F(vyr_gpu_spawn_age) * expected.F(vyr_gpu_spawn_inverse_max_age));
                EXPECT_EQ(p->base_width[at], expected.F(vyr_gpu_spawn_width));
                EXPECT_EQ(p->rotations[at], expected.v[vyr_gpu_spawn_rotation]);
                EXPECT_EQ(p->image_frame[at], expected.image_frame);
                // Particles of a run spread from the location over the tick, within the splatter and the unit box.
                const vyr_vec3_t where = run.location_id == (uint32_t)first ? a : b;
                EXPECT_LE(fabsf(p->position_x[at] - where.x), 1.01f);
                EXPECT_LE(fabsf(p->position_z[at] - where.z), 1.01f);
                // Its ordering record, keyed by age, in the place the spawn step reserved.
                const uint32_t place = p->depth_index[at];
                // This stops the test on a mismatch because the place is used next as an index
                // into the depth list.
                ASSERT_EQ(place, entry->depth_list_start + j);
                // The id packs the bank above the low 20 bits and the slot below them: bank 3,
                // slot 5 is 3145733. A slot of 1048576 or more would spill into the bank bits.
                EXPECT_EQ(entry->depth_list->data[place].particle_id, state->particle_bank << 20 | at);
                EXPECT_EQ(entry->depth_list->data[place].depth, p->age[at]);
            }
        }
        // Shows that the runs add up to the entry's full count, so no spawned row escaped the
        // checks above.
        EXPECT_EQ(j, entry->spawn_count);
    }
}

} // namespace

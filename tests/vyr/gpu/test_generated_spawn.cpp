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

#include "support/vyr/spawn_stage_fixture.h"

#include "vyrelight.h"
#include "spawn/spawn_generated.h"
#include "spawn/spawn_pipeline.h"
#include "stage/spawn_locations.h"
#include "stage/stage_update.h"

namespace {

// One generated particle as raw 32-bit words, because the packed record mixes floats with integers
// such as the uid and the packed direction. The image frame stands apart since the generator hands
// it back through its own pointer.
struct Row {
    uint32_t v[VYR_GPU_SPAWN_VALUES];
    float image_frame;

    // Reinterprets the stored bits and converts nothing, so it is meaningful just for the words
    // that hold floats. The copy through memcpy avoids reading a uint32_t through a float pointer,
    // which the language leaves undefined.
    float F(uint32_t i) const {
        float f;
        memcpy(&f, &v[i], sizeof f);
        return f;
    }
    vyr_vec3_t Position() const { return {F(0), F(1), F(2)}; }
    // Unpacks three 10-bit fields: x from bits 20 to 29, y from 10 to 19 and z from 0 to 9. The
    // factor is 2 / 1022, so a field of 0 gives -1, 511 gives about 0 and 1022 gives about 1. One
    // step is therefore about 0.002, which is why direction checks below allow an error of 4e-3.
    vyr_vec3_t Direction() const {
        const uint32_t p = v[vyr_gpu_spawn_direction];
        return {(float)((p >> 20) & 0x3FF) * 0.0019569471f - 1.0f, (float)((p >> 10) & 0x3FF) * 0.0019569471f - 1.0f,
                (float)(p & 0x3FF) * 0.0019569471f - 1.0f};
    }
    // Compares bits and not values. Some words are integers whose bits can read as NaN, and a NaN
    // never equals itself as a float; the comparison also tells 0.0 from -0.0.
    bool operator==(const Row& o) const { return !memcmp(v, o.v, sizeof v) && !memcmp(&image_frame, &o.image_frame, sizeof image_frame); }
};

// j is the particle's number within the whole tick and not its offset in the run: a run starting
// at 5 is asked for 5, 6 and so on. A null multipliers pointer means the location has none of its
// own. The copy takes sizeof row.v bytes, so the packed record must hold at least
// VYR_GPU_SPAWN_VALUES words.
Row Generate(const vyr_gpu_spawn_block_s& block, const vyr_gpu_spawn_run_s& run, const vyr_gpu_spawn_multipliers_s* multipliers, uint32_t j) {
    Row row;
    vyr_gpu_particle_spawn_s packed;
    vyr__generate_gpu_spawn(&block, &run, multipliers, j, &packed, &row.image_frame);
    memcpy(row.v, &packed, sizeof row.v);
    return row;
}

// A world-space block of 20 ms ticks: a 1000 ms life, unit sizes, no rotation, direction up.
vyr_gpu_spawn_block_s Block(uint32_t type = vyr_emission_point, uint32_t flags = 0) {
    vyr_gpu_spawn_block_s block;
    // Whatever is not set below stays zero, so variations, splatter, grid counts and step settings
    // are off until a test turns them on.
    memset(&block, 0, sizeof block);
    block.uid_counter = 0x1234567u;
    // The shape flag follows from the type, so a test that picks another type through the
    // parameter gets a consistent block. Changing emission_type afterwards would leave the flag
    // behind.
    block.flags = flags | (type != vyr_emission_point && type != vyr_emission_user ? VYR_GPU_SPAWN_SHAPE : 0u);
    block.emission_type = type;
    block.direction[1] = 1.0f;
    block.frame_length = 20.0f;
    // Must stay the reciprocal of frame_length, here 1 / 20 = 0.05. The two are separate inputs,
    // so a test that changes one has to change the other as well.
    block.inverse_frame_length = 0.05f;
    block.overall_scale = 1.0f;
    block.base_life = 1000.0f;
    block.base_width = block.base_height = 1.0f;
    // Both quaternions are stored x, y, z, w, so a 1 in the last element over zeros is the
    // identity.
    block.rotation[3] = block.orientation[3] = 1.0f;
    block.emitter_size[0] = block.emitter_size[1] = block.emitter_size[2] = 1.0f;
    block.emission_direction = vyr_direction_specified;
    block.step_axis[2] = 1.0f;
    return block;
}

// Builds an unrotated run that covers particle numbers first to first + count - 1. The default
// positions are both the origin, which keeps the location still over the tick; different ones make
// the particles spread between them.
vyr_gpu_spawn_run_s SpawnRun(uint32_t first, uint32_t count, vyr_vec3_t position = {0, 0, 0}, vyr_vec3_t previous = {0, 0, 0}) {
    vyr_gpu_spawn_run_s run;
    memset(&run, 0, sizeof run);
    // The low 20 bits are the location's index, here 3, and the bits above them hold 2. The shift
    // binds tighter than the bitwise or.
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
    struct Case {
        const char* name;
        // A whole block by value, so a case can set its own mix of flags and fields without
        // affecting the next one.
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
        b.emission_direction = vyr_direction_surface; // the face normals
        b.life_variation = 500.0f, b.width_variation = 2.0f, b.height_variation = 1.0f;
        cases.push_back({"area surface", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_ellipse, VYR_GPU_SPAWN_UNIFORM | VYR_GPU_SPAWN_FILL_AREA);
        b.arc[0] = -1.0f, b.arc[1] = 1.0f, b.emission_direction = vyr_direction_outwards;
        cases.push_back({"uniform filled ellipse", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_cylinder, VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_GRID_REVERSE);
        // The grid has 7 x 3 = 21 points, so the 64 particles go round it three times and one
        // point further, starting from an offset and walking backwards.
        b.grid_points[0] = 7, b.grid_points[1] = 3, b.grid_points[2] = 1, b.grid_start = 5, b.arc[0] = 6.2831855f, b.emission_direction = vyr_direction_both_ways;
        cases.push_back({"cylinder grid, reversed, both ways", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_disc, VYR_GPU_SPAWN_UNIFORM | VYR_GPU_SPAWN_ROLL_STEPS);
        // The count of roll divisions sits in the upper 16 bits of divisions and the roll
        // distribution in bits 2 and 3 of distributions. The lower bits of both belong to the
        // emission steps, which the next case uses.
        b.arc[0] = 3.0f, b.angle_offset_roll = 2.0f, b.divisions = 5u << 16, b.distributions = 3u << 2, b.roll_jitter = 0.5f;
        cases.push_back({"uniform disc, shuffled roll steps", b});
    }
    {
        vyr_gpu_spawn_block_s b = Block(vyr_emission_user, VYR_GPU_SPAWN_EMISSION_STEPS | VYR_GPU_SPAWN_BILLBOARD_3D | VYR_GPU_SPAWN_RELATIVE_ANGLE);
        b.emission_range = 1.5f, b.divisions = 6, b.distributions = 2u | 0x4u << 4, b.emission_jitter = 1.0f;
        b.angle_offset_pitch = b.angle_offset_yaw = b.angle_offset_roll = 3.0f;
        cases.push_back({"user, cap steps, 3D angles", b});
    }
    // The positions differ, so the anchor also moves from particle to particle, and a result that
    // leaned on the previously generated particle would show up in the positions.
    vyr_gpu_spawn_run_s run = SpawnRun(0, 64, {1, 2, 3}, {4, 5, 6});
    run.flags = VYR_GPU_RUN_ROTATED;
    run.rotation = 0x5A82000000005A82ull; // x and w at 0.7071
    // Has to agree with the packed rotation above: 2 atan2(0.7071, 0.7071) is a quarter turn,
    // 1.5707964.
    run.roll = 1.5707964f;

    std::vector<uint32_t> order(64);
    for (uint32_t j = 0; j < 64; j++) order[j] = j;
    // The fixed seed makes a failure repeatable with the same standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> in_order;
        for (uint32_t j = 0; j < 64; j++) in_order.push_back(Generate(c.block, run, nullptr, j));
        // Generates the particles a second time in shuffled order and wants identical bits. Any
        // state kept between calls would make at least some rows differ from the first pass.
        for (uint32_t j : order) ASSERT_EQ(Generate(c.block, run, nullptr, j), in_order[j]) << j;
        // Rows differ from particle to particle: the hash channels are keyed by the particle's number.
        EXPECT_NE(in_order[0].v[vyr_gpu_spawn_uid], in_order[1].v[vyr_gpu_spawn_uid]);
        // The uid is the hash of the block's counter plus the particle's number, so the counter
        // alone keeps ticks apart and no generator state has to be carried over.
        EXPECT_EQ(in_order[9].v[vyr_gpu_spawn_uid], vyr__hash_mix32(c.block.uid_counter + 9));
    }
}

TEST(GeneratedSpawn, LivesBelowOneMillisecondAndLifeFactorsOfZero) {
    struct Case {
        float life;
        float life_multiplier; // 0: no multipliers
        float inverse;
    };
    // Without multipliers a life below 1 ms counts as 1 ms, hence an inverse of 1 for both 0 and
    // 0.5 ms, while 4 ms gives 0.25. With them the inverse life is scaled: 1 / 1000 x 0.5 =
    // 0.0005, a life of 2000 ms. The limit of 0.05, one frame length, is seen just in the case
    // whose run carries the life flag.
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
        vyr_gpu_spawn_multipliers_s multipliers = {1, 1, 1, c.life_multiplier, 1, 1, 1, 1, 0, {1, 1, 1}, {}};
        // The flag and the multipliers go together here: the fourth value above is the inverse
        // life factor, and the run's flag says that there is one to apply.
        if (c.life_multiplier != 0.0f) run.flags |= VYR_GPU_RUN_LIFE;
        const Row row = Generate(block, run, c.life_multiplier != 0.0f ? &multipliers : nullptr, 2);
        EXPECT_FLOAT_EQ(row.F(vyr_gpu_spawn_inverse_max_age), c.inverse) << c.life << " ms x " << c.life_multiplier;
    }
}

// The run's first particle is at the location's current position with age 0; later ones spread
// back towards its previous position over the tick.
TEST(GeneratedSpawn, AgesAndAnchorsSpreadOverTheRun) {
    vyr_gpu_spawn_block_s block = Block();
    // The run starts at particle 5, so the expected values come out right just if the generator
    // subtracts first_particle before it spreads. Particle 5 + k gets age 20 x k / 4, which is 0,
    // 5, 10 and 15 ms, and x = 10 - 10 x k / 4.
    const vyr_gpu_spawn_run_s run = SpawnRun(5, 4, {10, 0, 0}, {0, 0, 0});
    const float expected_x[] = {10.0f, 7.5f, 5.0f, 2.5f};
    for (uint32_t k = 0; k < 4; k++) {
        const Row row = Generate(block, run, nullptr, 5 + k);
        EXPECT_FLOAT_EQ(row.F(vyr_gpu_spawn_age), 5.0f * (float)k) << k;
        EXPECT_FLOAT_EQ(row.F(0), expected_x[k]) << k;
        EXPECT_EQ(row.v[vyr_gpu_spawn_location_id], run.location_id);
        EXPECT_EQ(row.v[vyr_gpu_spawn_user_data], 77u);
    }
    // With a single particle there is nothing to spread: it sits at the current position with age
    // 0, and the far-off previous position must not show in the result.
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
        // Distinct points in one pass. The area surface has 3 x 3 x 3 = 27 grid points less the
        // one in the middle, so 26; filling the area keeps the inside too, giving 2 x 3 x 2 = 12.
        // A line walks the second dimension alone.
        uint32_t points;
    };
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
        // A start away from 0 makes the walk wrap inside a single pass, so the wrap is tested in
        // both directions and not just between passes.
        forward.grid_start = 3;
        forward.arc[0] = 6.2831855f;
        vyr_gpu_spawn_block_s reverse = forward;
        reverse.flags |= VYR_GPU_SPAWN_GRID_REVERSE;
        // The count is large enough for j + points to stay inside the run. Both positions are the
        // origin, since a moving anchor would put two visits to the same grid point at different
        // places and the bitwise comparison would fail.
        const vyr_gpu_spawn_run_s run = SpawnRun(0, 1000);
        std::vector<vyr_vec3_t> seen;
        for (uint32_t j = 0; j < c.points; j++) {
            const vyr_vec3_t p = Generate(forward, run, nullptr, j).Position();
            const vyr_vec3_t wrapped = Generate(forward, run, nullptr, j + c.points).Position();
            EXPECT_EQ(memcmp(&p, &wrapped, sizeof p), 0) << j;
            // The two walks mirror each other over one pass with the same grid_start. For the line
            // of 5 points, forward particle 0 must match reverse particle 4, and forward 4 must
            // match reverse 0.
            const vyr_vec3_t back = Generate(reverse, run, nullptr, c.points - 1 - j).Position();
            EXPECT_EQ(memcmp(&p, &back, sizeof p), 0) << "the reverse walk visits the points backwards " << j;
            // Exact comparison is enough because repeated visits give identical bits, as the wrap
            // check above demands. Together with the loop's length it shows that the walk covers
            // as many distinct points as the case lists.
            for (const vyr_vec3_t& q : seen) EXPECT_FALSE(q.x == p.x && q.y == p.y && q.z == p.z) << "one pass visits each point once " << j;
            seen.push_back(p);
        }
    }
}

TEST(GeneratedSpawn, UniformSizeSharesTheWidthDraw) {
    for (bool uniform : {false, true}) {
        vyr_gpu_spawn_block_s block = Block(vyr_emission_point, uniform ? VYR_GPU_SPAWN_UNIFORM_SIZE : 0u);
        // The variations differ on purpose. In uniform mode the draw added to the width, 0 to 2,
        // is added to the height as well and the height's own variation of 3 plays no part, so
        // height - width stays at 5 - 1 = 4.
        block.base_width = 1.0f, block.base_height = 5.0f, block.width_variation = 2.0f, block.height_variation = 3.0f;
        uint32_t apart = 0;
        for (uint32_t j = 0; j < 32; j++) {
            const Row row = Generate(block, SpawnRun(0, 32), nullptr, j);
            const float w = row.F(vyr_gpu_spawn_width), h = row.F(vyr_gpu_spawn_height);
            ASSERT_GE(w, 1.0f);
            ASSERT_LT(w, 3.0f);
            if (uniform) {
                ASSERT_FLOAT_EQ(h - w, 4.0f) << j;
            } else if (fabsf(h - w - 4.0f) > 1e-3f) {
                // Counts particles whose height does not follow the width. A few may land near a
                // difference of 4 by chance, so the check below asks for more than half of the 32
                // and not for all of them.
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
        block.emission_direction = vyr_direction_both_ways;
        // Carries the alternation across ticks. After one earlier particle, particle 0 has the odd
        // sum 1 and goes outwards, where with no earlier ones it would go inwards.
        block.spawned_before = before;
        // Deliberately out of sequence: the side must come from the particle's number and not from
        // how many calls were made before.
        for (uint32_t j : {9u, 2u, 7u, 0u, 5u}) {
            const Row row = Generate(block, SpawnRun(0, 10), nullptr, j);
            // The location is at the origin, so the position is also the offset from the area's
            // centre. A positive product means that the direction points away from the centre.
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
    block.emission_direction = vyr_direction_outwards;
    // The height is 0 as the case needs, while x and z give the fallback something to normalise:
    // (1, 0, 2) / sqrt(5) = (0.4472, 0, 0.8944).
    block.emitter_size[0] = 1.0f, block.emitter_size[1] = 0.0f, block.emitter_size[2] = 2.0f;
    const vyr_vec3_t d = Generate(block, SpawnRun(0, 1), nullptr, 0).Direction();
    EXPECT_NEAR(d.x, 0.4472136f, 4e-3f);
    EXPECT_NEAR(d.y, 0.0f, 4e-3f);
    EXPECT_NEAR(d.z, 0.8944272f, 4e-3f);
    // Multipliers stretch the size vector too.
    vyr_gpu_spawn_multipliers_s multipliers = {1, 1, 1, 1, 1, 1, 1, 1, 0, {2, 1, 1}, {}};
    // The emitter size factors of (2, 1, 1) turn the size into (2, 0, 2), so x and z become equal
    // at 0.7071. Leaving the factors out of the fallback would give the values above again.
    const vyr_vec3_t m = Generate(block, SpawnRun(0, 1), &multipliers, 0).Direction();
    EXPECT_NEAR(m.x, 0.7071068f, 4e-3f);
    EXPECT_NEAR(m.z, 0.7071068f, 4e-3f);
}

TEST(GeneratedSpawn, RollStepsOverPartOfACircle) {
    struct Case {
        uint32_t divisions;
        uint32_t distribution;
        // For three divisions over a range of 1 the angles include both ends: 0, 0.5, 1. The plain
        // walk then jumps back to 0, while Ping Pong turns round without repeating the end, a
        // cycle of four steps. A single division has no ends to span and takes the middle, 0.5.
        std::vector<float> angles; // of k = 0, 1, 2, ...
    };
    const float r = 1.0f;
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
        // Not zero on purpose. If the restart flag were ignored, the walk would begin one step
        // late and k = 0 of the three-division cases would give 0.5 and not 0.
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
    // Step start 1 plus k = 0 picks the second of the angles 0, 0.5 and 1.
    EXPECT_FLOAT_EQ(Generate(block, run, nullptr, 0).F(vyr_gpu_spawn_rotation), 0.5f);
}

// Records a host or a stale tick can produce: an empty run, a frame of no length, grid counts of 0,
// a particle before its run, zero sizes. Every value stays finite.
TEST(GeneratedSpawn, DegenerateRecordsGiveFiniteRows) {
    const uint32_t types[] = {vyr_emission_point, vyr_emission_area, vyr_emission_line, vyr_emission_ellipse, vyr_emission_cylinder, vyr_emission_disc};
    for (uint32_t type : types) {
        for (uint32_t grid : {0u, VYR_GPU_SPAWN_GRID, VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_GRID_RANDOM}) {
            vyr_gpu_spawn_block_s block = Block(type, grid | VYR_GPU_SPAWN_CONE);
            // Both are zeroed together, so neither a division by the length nor a life limit taken
            // from its inverse has a usable value to work with.
            block.frame_length = 0.0f;
            block.inverse_frame_length = 0.0f;
            block.emitter_size[0] = block.emitter_size[1] = block.emitter_size[2] = 0.0f;
            block.emission_direction = vyr_direction_surface; // a gradient over zero semi-axes
            // An empty run that starts at particle 10: spreading over its count would divide by
            // zero, and particle 0 lies before it, so an unsigned j - first_particle wraps to
            // 4294967286.
            vyr_gpu_spawn_run_s run = SpawnRun(10, 0);
            run.flags = VYR_GPU_RUN_LIFE;
            vyr_gpu_spawn_multipliers_s multipliers = {1, 1, 1, 3.4028235e38f, 1, 1, 1, 1, 0, {1, 1, 1}, {}};
            for (uint32_t j : {0u, 10u, 11u, 0xFFFFFFFFu}) {
                const Row row = Generate(block, run, &multipliers, j);
                for (uint32_t i = 0; i < VYR_GPU_SPAWN_VALUES; i++) {
                    // The uid, direction, location id and user data are integers in disguise, and
                    // valid ones can have the bits of a NaN or an infinity, so a finiteness check
                    // on them would fail for no reason.
                    if (i == vyr_gpu_spawn_uid || i == vyr_gpu_spawn_direction || i == vyr_gpu_spawn_rotation || i == vyr_gpu_spawn_location_id ||
                        i == vyr_gpu_spawn_user_data || i == 3 || i == 21) {
                        continue;
                    }
                    ASSERT_TRUE(isfinite(row.F(i))) << "type " << type << " grid " << grid << " j " << j << " value " << i;
                }
                ASSERT_EQ(row.F(vyr_gpu_spawn_age), 0.0f);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The CPU road
// ------------------------------------------------------------------------------------------------

class GeneratedSpawnStage : public test_kit::SpawnStageTest {
protected:
    // An ordered effect at user spawn locations with one GPU Area emitter of 500 particles a second
    // (10 a 20 ms tick) at two locations: `first` at a, `second` at b with a life multiplier of 2.
    uint32_t Located(const char* name = "Located") {
        // Works on the fixture's current stage and stores the emitter and both location ids in
        // members. A test that wants another stage has to set it before calling this, and a second
        // call overwrites the members.
        vyr_effect_descriptor_s* effect = Effect(name);
        effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS | VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
        emitter = Emitter(effect, "E", 500.0f);
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        Shared(emitter)->emission_type = vyr_emission_area;
        SetGraph(emitter, vyr_graph_base_life, 1000.0f);
        SetGraph(emitter, vyr_graph_variation_life, 400.0f);
        SetGraph(emitter, vyr_graph_property_splatter, 0.5f);
        SetGraph(emitter, vyr_graph_property_emission_pitch, 0.5f);
        SetGraph(emitter, vyr_graph_property_emission_yaw, 0.8f);
        SetGraph(emitter, vyr_graph_property_emission_range, 1.0f);
        SetGraph(emitter, vyr_graph_base_velocity, 0.0f); // particles stay where they spawn
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_velocity), 0.0f);
        // These three calls come after the last graph edit and before the effect is added. A test
        // that edits the graphs later repeats them in the same order, so what is derived from the
        // graphs matches the new values.
        vyr__update_emitter_max_life(emitter);
        vyr__update_emitter_states_of_effect(effect);
        vyr__update_all_library_graphs(library);
        const uint32_t handle = Add(effect);
        first = vyr_AddSpawnLocation(stage, handle, &a, 0);
        second = vyr_AddSpawnLocation(stage, handle, &b, 0);
        // Gives just the second location multipliers of its own, so one tick covers a run with
        // them and a run without.
        vyr_SetSpawnLocationLifeMultiplier(stage, second, 2.0f);
        return handle;
    }

    // One tick with its queued spawn entries run; the emitter's entry.
    const vyr_spawn_work_entry_s* Step(uint32_t handle) {
        // The location step comes before the tick and uses the same 20 ms, since the tick spawns
        // from the runs at those locations.
        vyr__apply_user_spawn_locations(stage, 20.0f);
        Tick();
        // Entries at user locations wait for the tick to queue them once every effect has stepped.
        for (vyr_spawn_work_entry_s* queued : stage->queued_spawn_entries) vyr__do_spawn_work(&stage->work_queue, queued);
        return EntryOf(EmitterRow(handle, 0));
    }

    vyr_effect_descriptor_s* emitter = nullptr;
    // The locations are 10 apart in x and 50 apart in z, far more than the 1.01 that the position
    // checks allow, so a particle at the wrong location cannot pass.
    const vyr_vec3_t a = {10, 0, 0}, b = {0, 0, 50};
    // Full 64-bit ids; particles and runs carry just the low 32 bits, which is why comparisons
    // cast them down.
    uint64_t first = 0, second = 0;
};

// The block stores x, y, z, w, but the library's quaternion is initialised with w first, so the
// elements are reordered here.
vyr_vec3_t Turn(const float* q, vyr_vec3_t v) {
    return vyr__rotate_vector_quaternion({q[3], q[0], q[1], q[2]}, v);
}

TEST_F(GeneratedSpawnStage, TheBlockDescribesTheEmittersTick) {
    const uint32_t handle = Located();
    // The first tick is there just to raise the count of earlier particles: ten at each of two
    // locations, the 20 expected in spawned_before below.
    Step(handle);
    const vyr_spawn_work_entry_s* entry = Step(handle);
    ASSERT_NE(entry, nullptr);
    // A copy, so the rotation and flags set below reach the block builder without disturbing the
    // emitter on the stage.
    vyr_particle_emitter_state_s state = *EmitterState(handle, 0);
    const float turn[4] = {0.0f, 0.38268343f, 0.0f, 0.9238795f}; // 45 degrees about y
    state.rotation = {turn[3], turn[0], turn[1], turn[2]};
    // The 70000 divisions do not fit the 16 bits the block has for them. The count must stop at
    // 65535, since cutting off the high bits would leave 4464.
    Properties(emitter)->emission_steps = {1, 70000, 0.25f, 0x5};
    Properties(emitter)->roll_steps = {3, 4, 0.5f, 0x1};
    Properties(emitter)->angle_setting = 0;
    state.common.property_flags &= ~VYR_PROPERTY_BASE_UNIFORM_SIZE;

    vyr_gpu_spawn_block_s block;
    vyr__build_gpu_spawn_block(stage, entry, &state, &block);
    EXPECT_EQ(block.uid_counter, entry->uid_counter);
    EXPECT_EQ(block.spawned_before, 20u) << "the particles of the first tick";
    EXPECT_EQ(block.run_count, 2u);
    EXPECT_EQ(block.zero, 0u);
    // Compared as a whole, so an unexpected flag fails too. The uniform size flag was cleared
    // above for this, and the emission steps set above add no flag of their own for this Area
    // emitter.
    EXPECT_EQ(block.flags, VYR_GPU_SPAWN_SHAPE | VYR_GPU_SPAWN_CONE | VYR_GPU_SPAWN_ROLL_STEPS);
    EXPECT_FLOAT_EQ(block.frame_length, 20.0f);
    EXPECT_FLOAT_EQ(block.inverse_frame_length, 0.05f);
    EXPECT_FLOAT_EQ(block.base_life, 1000.0f);
    EXPECT_FLOAT_EQ(block.life_variation, 400.0f);
    EXPECT_FLOAT_EQ(block.splatter, 0.5f);
    EXPECT_EQ(block.emission_type, (uint32_t)vyr_emission_area);
    EXPECT_EQ(block.divisions, 0xFFFFu | 4u << 16) << "divisions kept to 16 bits";
    // From the low end: emission distribution 1 in bits 0 and 1, roll distribution 3 in bits 2 and
    // 3, emission step flags 0x5 from bit 4 and roll step flags 0x1 from bit 8, together 0x15D.
    EXPECT_EQ(block.distributions, 1u | 3u << 2 | 0x5u << 4 | 0x1u << 8);
    EXPECT_FLOAT_EQ(block.emission_jitter, 0.25f);
    EXPECT_FLOAT_EQ(block.roll_jitter, 0.5f);
    EXPECT_EQ(block.emitter_position, state.emitter_index);
    EXPECT_EQ(memcmp(block.rotation, turn, sizeof turn), 0);

    // The emission orientation turns directions as the CPU's emission directions do: the base
    // direction is up oriented as a Point emitter, the step axis z as the emitter's own type.
    const vyr_vec3_t up = Turn(block.orientation, {0, 1, 0});
    EXPECT_NEAR(up.x, block.direction[0], 1e-5f);
    EXPECT_NEAR(up.y, block.direction[1], 1e-5f);
    EXPECT_NEAR(up.z, block.direction[2], 1e-5f);
    // Guards the three comparisons above: with no turn at all, x would be 0 on both sides and they
    // would hold without proving anything.
    EXPECT_GT(fabsf(up.x), 0.1f) << "pitch, yaw and the world rotation all turn it";
    const vyr_vec3_t z = Turn(block.orientation, {0, 0, 1});
    EXPECT_NEAR(z.x, block.step_axis[0], 1e-5f);
    EXPECT_NEAR(z.y, block.step_axis[1], 1e-5f);
    EXPECT_NEAR(z.z, block.step_axis[2], 1e-5f);

    // A relative emitter on a grid.
    state.common.state_flags |= VYR_STATE_RELATIVE_POSITION | VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA;
    Shared(emitter)->grid_rows = 3.0f, Shared(emitter)->grid_columns = 2.0f, Shared(emitter)->grid_depth = 0.0f;
    vyr__build_gpu_spawn_block(stage, entry, &state, &block);
    EXPECT_EQ(block.flags & (VYR_GPU_SPAWN_RELATIVE | VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_FILL_AREA | VYR_GPU_SPAWN_GRID_RANDOM),
              VYR_GPU_SPAWN_RELATIVE | VYR_GPU_SPAWN_GRID | VYR_GPU_SPAWN_FILL_AREA);
    EXPECT_EQ(block.grid_points[0], 3u);
    EXPECT_EQ(block.grid_points[1], 2u);
    EXPECT_EQ(block.grid_points[2], 1u) << "a count below 1 is 1";
    EXPECT_EQ(block.grid_start, entry->grid_start);
    const float identity[4] = {0, 0, 0, 1};
    // The state still has its 45 degree turn, yet the block of a relative emitter carries the
    // identity and a zero handle, so generated positions stay in the emitter's own space.
    EXPECT_EQ(memcmp(block.rotation, identity, sizeof identity), 0);
    const float none[3] = {0, 0, 0};
    EXPECT_EQ(memcmp(block.rotated_handle, none, sizeof none), 0);
}

TEST_F(GeneratedSpawnStage, RunsCarryTheirLocationAndItsMultipliers) {
    const uint32_t handle = Located();
    vyr_SetSpawnLocationRotation(stage, first, 0.0f, 0.0f, 0.70710677f, 0.70710677f);
    vyr_SetSpawnLocationUserData(stage, first, 41);
    vyr_SetSpawnLocationParticleWidthMultiplier(stage, second, 3.0f);
    vyr_SetSpawnLocationWidthMultiplier(stage, second, 0.5f);
    const vyr_spawn_work_entry_s* entry = Step(handle);
    ASSERT_NE(entry, nullptr);
    // A copy, so the effect flags can change from case to case while the stage's entry stays as it
    // is.
    vyr_spawn_work_entry_s copy = *entry;

    struct Case {
        uint64_t location;
        uint32_t effect_flags;
        float life;
        bool filled;
        uint32_t flags;
    };
    // The life flag depends on the life factor alone, while the multipliers are filled for any
    // factor that is not 1. The third case shows the difference: with a life of 1 the run has no
    // flag, but the width factors still need the record.
    const Case cases[] = {
        {first, 0, 1.0f, false, VYR_GPU_RUN_ROTATED},
        {second, 0, 2.0f, true, VYR_GPU_RUN_LIFE},
        {second, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, 1.0f, true, 0},
        {second, 0, 0.0f, true, VYR_GPU_RUN_LIFE},
    };
    for (const Case& c : cases) {
        // The low 20 bits of a location id index the settings array, and writing there sets a life
        // of 0 directly.
        const uint32_t index = (uint32_t)c.location & 0xFFFFFu;
        State(handle)->spawn_locations->settings.data[index].life = c.life;
        copy.effect_flags = c.effect_flags;
        const vyr_user_spawn_run_s spawn_run = {index, 6, 1.0f, 11, {1, 2, 3}};
        vyr_gpu_spawn_run_s run;
        vyr_gpu_spawn_multipliers_s multipliers;
        // Filled with a visible pattern, so the check for zeros further down shows that the
        // builder clears the record even when it returns false, and not that it was empty to begin
        // with.
        memset(&multipliers, 0xAB, sizeof multipliers);
        EXPECT_EQ(vyr__build_gpu_spawn_run(&copy, &spawn_run, 9, &run, &multipliers), c.filled);
        EXPECT_EQ(run.location_id, (uint32_t)c.location);
        EXPECT_EQ(run.first_particle, 9u);
        EXPECT_EQ(run.count, 6u);
        EXPECT_EQ(run.none, VYR_NONE);
        EXPECT_EQ(run.step_start, 11u);
        EXPECT_EQ(run.flags, c.flags);
        const vyr_vec3_t at = c.location == first ? a : b;
        EXPECT_FLOAT_EQ(run.position[0], at.x + 1.0f);
        EXPECT_FLOAT_EQ(run.position[2], at.z + 3.0f);
        if (c.location == first) {
            EXPECT_EQ(run.user_data, 41u);
            EXPECT_NEAR(run.roll, 0.0f, 1e-4f) << "2 atan2(x, w) of a turn about z";
            EXPECT_NE(run.rotation, VYR_PACKED_IDENTITY_ROTATION);
        }
        if (!c.filled) {
            const vyr_gpu_spawn_multipliers_s zero = {};
            EXPECT_EQ(memcmp(&multipliers, &zero, sizeof zero), 0);
            continue;
        }
        EXPECT_FLOAT_EQ(multipliers.particle_width, 3.0f);
        // Under the uniform size flag the height takes the width's factor of 3; otherwise it keeps
        // its own, which was left at 1.
        EXPECT_FLOAT_EQ(multipliers.particle_height, c.effect_flags ? 3.0f : 1.0f);
        // The inverse is stored so that the generator can multiply: a life of 2 gives 0.5. A life
        // of 0 has no inverse and takes the largest float, the value tested above under lives
        // below one millisecond.
        EXPECT_FLOAT_EQ(multipliers.inverse_life, c.life > 0.0f ? 1.0f / c.life : 3.4028235e38f);
        EXPECT_FLOAT_EQ(multipliers.emitter_size[0], 0.5f);
        EXPECT_EQ(multipliers.zero[0] | multipliers.zero[1] | multipliers.zero[2] | multipliers.zero[3], 0u);
    }
}

TEST_F(GeneratedSpawnStage, AGpuEmitterAtUserLocationsWritesTheGeneratedRowsAndOrderingRecords) {
    const uint32_t handle = Located();
    for (uint32_t tick = 0; tick < 3; tick++) {
        const vyr_spawn_work_entry_s* entry = Step(handle);
        ASSERT_NE(entry, nullptr);
        // 500 particles a second over 0.02 s is 10, and each of the two locations emits the full
        // rate.
        ASSERT_EQ(entry->spawn_count, 20u) << "ten a location";
        ASSERT_EQ(entry->run_count, 2u);
        ASSERT_NE(entry->depth_list, nullptr);
        const vyr_particle_emitter_state_s* state = EmitterState(handle, 0);
        const vyr_soa_buffer_s* bank = Bank(handle, 0);
        const vyr_particle_soa_s* p = &stage->particle_arrays[state->particle_bank];

        // The rows are the generated rows of the tick's block and runs.
        vyr_gpu_spawn_block_s block;
        vyr__build_gpu_spawn_block(stage, entry, state, &block);
        EXPECT_EQ(block.run_count, 2u);
        uint32_t j = 0;
        for (uint32_t r = 0; r < entry->run_count; r++) {
            vyr_gpu_spawn_run_s run;
            vyr_gpu_spawn_multipliers_s multipliers;
            // j doubles as the run's first particle number, so the runs are numbered without gaps:
            // the first covers 0 to 9 and the second 10 to 19.
            const bool filled = vyr__build_gpu_spawn_run(entry, &stage->user_spawn_runs.data[entry->first_run + r], j, &run, &multipliers);
            EXPECT_EQ(filled, run.location_id == (uint32_t)second) << "only the second location has its own multipliers";
            for (uint32_t k = 0; k < run.count; k++, j++) {
                const Row expected = Generate(block, run, filled ? &multipliers : nullptr, j);
                // Maps the particle's number to its row in the bank, so the checks follow the
                // bank's layout and do not assume that rows start at 0.
                const uint32_t at = vyr__spawn_row(bank, entry, j);
                EXPECT_EQ(p->uid[at], expected.v[vyr_gpu_spawn_uid]);
                EXPECT_EQ(p->flags[at], VYR_PARTICLE_NO_PREVIOUS);
                EXPECT_EQ(p->instance_index[at], VYR_NONE);
                EXPECT_EQ(p->spawn_location_id[at], run.location_id);
                EXPECT_EQ(p->position_x[at], expected.F(0));
                EXPECT_EQ(p->position_y[at], expected.F(1));
                EXPECT_EQ(p->position_z[at], expected.F(2));
                EXPECT_EQ(p->velocity_normal[at], expected.v[vyr_gpu_spawn_direction]);
                EXPECT_EQ(p->age[at], expected.F(vyr_gpu_spawn_age));
                EXPECT_EQ(p->inverse_max_age[at], expected.F(vyr_gpu_spawn_inverse_max_age));
                // Exact equality is fair here because the expected side is the same product of the
                // same two floats.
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
                // Records lie in particle order from the entry's start, and the row keeps its
                // place in the list, so the link is checked both ways: from row to record here and
                // from record to row in the next check.
                ASSERT_EQ(place, entry->depth_list_start + j);
                // The particle's id has the bank above bit 20 and the row below it.
                EXPECT_EQ(entry->depth_list->data[place].particle_id, state->particle_bank << 20 | at);
                EXPECT_EQ(entry->depth_list->data[place].depth, p->age[at]);
            }
        }
        // The runs together account for the whole spawn count, so no row of the tick went
        // unchecked.
        EXPECT_EQ(j, entry->spawn_count);

        // Rows the runs do not fill are spawned dead, with their ordering records, rather than left
        // holding an earlier particle.
        if (tick == 2) {
            // Runs just on the last tick, because it overwrites live rows with dead ones and a
            // further tick would start from them. The copy keeps the spawn count of 20 but has no
            // runs to fill it.
            vyr_spawn_work_entry_s copy = *entry;
            copy.run_count = 0;
            vyr__spawn_particle_generated(&copy);
            for (uint32_t i = 0; i < copy.spawn_count; i++) {
                const uint32_t at = vyr__spawn_row(bank, &copy, i);
                EXPECT_EQ(p->flags[at], VYR_PARTICLE_NO_PREVIOUS | VYR_PARTICLE_DEAD) << i;
                EXPECT_EQ(entry->depth_list->data[copy.depth_list_start + i].particle_id, state->particle_bank << 20 | at);
            }
        }
    }
}

// Through the stage's own update, inline and on workers: the located particles live on, each at
// its own location.
TEST_F(GeneratedSpawnStage, UpdatesSpawnGeneratedParticlesAtEachLocation) {
    for (uint32_t workers : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        StartWorkers(workers);
        stage = NewStage(5000);
        // Both rounds add an effect to the same library, so each gets a name of its own.
        const uint32_t handle = Located(workers ? "Located2" : "Located0");
        for (uint32_t tick = 0; tick < 5; tick++) vyr_UpdateStage(stage, 20.0);
        // Waits for the workers; reading the bank before this could meet rows that are still being
        // written.
        vyr_CompleteStageWork(stage);
        const vyr_soa_buffer_s* bank = Bank(handle, 0);
        const vyr_particle_soa_s* p = &stage->particle_arrays[EmitterState(handle, 0)->particle_bank];
        uint32_t at_first = 0, at_second = 0;
        for (uint32_t k = 0; k < bank->size; k++) {
            // The bank is a ring: the k-th particle in use is counted from start_index and wraps
            // at the capacity.
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            ASSERT_FALSE(p->flags[row] & VYR_PARTICLE_DEAD) << k;
            const bool is_first = p->spawn_location_id[row] == (uint32_t)first;
            ASSERT_TRUE(is_first || p->spawn_location_id[row] == (uint32_t)second) << k;
            const vyr_vec3_t where = is_first ? a : b;
            ASSERT_LE(fabsf(p->position_x[row] - where.x), 1.01f) << k;
            ASSERT_LE(fabsf(p->position_z[row] - where.z), 1.01f) << k;
            (is_first ? at_first : at_second)++;
        }
        // Five ticks of 10 particles. The shortest life is 1000 ms and just 100 ms have passed, so
        // none can have died yet.
        EXPECT_EQ(at_first, 50u);
        EXPECT_EQ(at_second, 50u);
        // Puts the fixture's first stage back, so code after this does not go on using the one
        // made for this round.
        stage = stages.front();
    }
}

// Short lives over many ticks: the bank's ring wraps past its end while generated rows keep
// landing after the live ones, each at its own location and within its life.
TEST_F(GeneratedSpawnStage, GeneratedRowsFollowTheRingAcrossItsEnd) {
    StartWorkers(2);
    stage = NewStage(5000);
    const uint32_t handle = Located("Wrapping");
    // Lives of 90 to 130 ms, doubled at the second location, last from about 5 to 13 ticks.
    // Particles die and free rows throughout the 400 ticks, which keeps the start of the ring
    // moving.
    SetGraph(emitter, vyr_graph_base_life, 90.0f);
    SetGraph(emitter, vyr_graph_variation_life, 40.0f);
    vyr__update_emitter_max_life(emitter);
    vyr__update_emitter_states_of_effect(emitter->parent);
    vyr__update_all_library_graphs(library);
    bool wrapped = false;
    for (uint32_t tick = 0; tick < 400; tick++) {
        vyr_UpdateStage(stage, 20.0);
        vyr_CompleteStageWork(stage);
        const vyr_soa_buffer_s* bank = Bank(handle, 0);
        const vyr_particle_soa_s* p = &stage->particle_arrays[EmitterState(handle, 0)->particle_bank];
        // True once the rows in use run past the last row and continue at row 0. It is remembered
        // over all ticks because a single tick may well not show it.
        wrapped |= bank->start_index + bank->size > bank->capacity;
        for (uint32_t k = 0; k < bank->size; k++) {
            const uint32_t row = (bank->start_index + k) % bank->capacity;
            // Dead rows can lie between live ones, since lives vary and are twice as long at the
            // second location, so particles do not die in the order they were spawned.
            if (p->flags[row] & VYR_PARTICLE_DEAD) continue;
            const bool is_first = p->spawn_location_id[row] == (uint32_t)first;
            ASSERT_TRUE(is_first || p->spawn_location_id[row] == (uint32_t)second) << tick << " " << k;
            const vyr_vec3_t where = is_first ? a : b;
            ASSERT_LE(fabsf(p->position_x[row] - where.x), 1.01f) << tick << " " << k;
            ASSERT_LE(fabsf(p->position_z[row] - where.z), 1.01f) << tick << " " << k;
            ASSERT_LE(p->age_fraction[row], 1.0f) << tick << " " << k;
        }
    }
    // Without this the test could pass while the ring never reached its end, which would leave the
    // case it is about untested.
    EXPECT_TRUE(wrapped) << "the ring crossed the end of the bank's arrays";
    stage = stages.front();
}

} // namespace

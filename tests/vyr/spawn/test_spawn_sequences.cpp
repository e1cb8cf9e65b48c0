// The spawn paths' shared routines: the seeded permutation, the shifted sequence, the emission grid
// (mode flags, point counts, the walk from a point number to coordinates), the angle-step iterator
// and the spawn value resolvers.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <array>
#include <set>
#include <vector>

#include "vyrelight.h"
#include "spawn/spawn_sequences.h"

namespace {

// Shared by the permutation test and the range check of the shifted sequence: zero, small values,
// the top bit alone and values next to the 32-bit limit, where seed arithmetic wraps.
const uint32_t kSeeds[] = {0u, 1u, 7u, 0x9E3779B9u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFF0u, 0xFFFFFFFFu};

// ------------------------------------------------------------------------------------------------
// Sequences
// ------------------------------------------------------------------------------------------------

TEST(SpawnSequences, PermutationIsABijectionForEveryRangeAndSeed) {
    for (uint32_t seed : kSeeds) {
        for (uint32_t n = 1; n <= 64; n++) {
            std::vector<int> hits(n, 0);
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t j = vyr__permute_index(i, n, seed);
                // The assertion has to stop the test here, since j indexes hits and a value of n
                // or more would write past the vector. With n inputs and n slots, a count of 1 in
                // each slot shows that no value repeats and none is left out.
                ASSERT_LT(j, n) << "n " << n << " seed " << seed;
                hits[j]++;
            }
            for (uint32_t j = 0; j < n; j++) ASSERT_EQ(hits[j], 1) << "n " << n << " seed " << seed << " value " << j;
        }
    }
    // One element: always 0. No elements: 0 too, where the walk would never end.
    for (uint32_t i : {0u, 1u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(vyr__permute_index(i, 1, 0x1234u), 0u);
    EXPECT_EQ(vyr__permute_index(3, 0, 0x1234u), 0u);
}

// The set keeps the distinct orders of 16 seeds. The bound of 12 leaves room for a few seeds to
// share an order, while a permutation that ignored its seed would leave a single entry.
TEST(SpawnSequences, PermutationOrderDependsOnTheSeed) {
    std::set<std::vector<uint32_t>> orders;
    for (uint32_t seed = 0; seed < 16; seed++) {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < 10; i++) order.push_back(vyr__permute_index(i, 10, seed * 0x9E3779B9u));
        orders.insert(order);
    }
    EXPECT_GE(orders.size(), 12u);
}

// Each value is the radical inverse of the index, its digits mirrored behind the point, plus a
// shift made from seed ^ salt, wrapped into [0, 1). In base 2 index 6 is 110, mirrored 0.011, so
// 0.375; in base 3 index 3 is 10, mirrored 0.01, so 1/9.
TEST(SpawnSequences, ShiftedSequenceValues) {
    struct Case {
        uint32_t index, base, seed, salt;
        float expected;
    };
    // With seed ^ salt = 0 the shift is 0 and the values are the radical inverse itself.
    const float shift1 = 5328424.0f * 0x1p-24f;  // the shift of seed 1
    // A shift this large makes the wrap visible: 0.5 + shift5 is (8388608 + 13372755) / 2^24, and
    // taking away 1 leaves 4984147 / 2^24, the value expected for index 1 with seed 5.
    const float shift5 = 13372755.0f * 0x1p-24f; // the shift of seed 5, above one half
    const Case cases[] = {
        {0, 2, 0, 0, 0.0f},      {1, 2, 0, 0, 0.5f},       {2, 2, 0, 0, 0.25f},     {3, 2, 0, 0, 0.75f},
        {4, 2, 0, 0, 0.125f},    {5, 2, 0, 0, 0.625f},     {6, 2, 0, 0, 0.375f},    {7, 2, 0, 0, 0.875f},
        {1, 3, 0, 0, 1.0f / 3},  {3, 3, 0, 0, 1.0f / 9},   {1, 5, 9, 9, 0.2f},      {0, 2, 1, 0, shift1},
        {0, 2, 0, 1, shift1},    {1, 2, 1, 0, 0.5f + shift1}, {0, 2, 5, 0, shift5}, {1, 2, 5, 0, 4984147.0f * 0x1p-24f},
        {9, 0, 1, 0, shift1},    {9, 1, 1, 0, shift1}, // no radical inverse below base 2: the shift alone
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(vyr__shifted_sequence(c.index, c.base, c.seed, c.salt), c.expected)
            << "index " << c.index << " base " << c.base << " seed " << c.seed << " salt " << c.salt;
    }
    // The upper bound is the delicate one. Index 0xFFFFFFFF in base 2 mirrors to 1 - 2^-32, which
    // no float can hold and which rounds to 1.0, yet the result has to stay below 1.
    for (uint32_t base : {2u, 3u, 5u, 7u}) {
        for (uint32_t index : {0u, 1u, 100u, 65535u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            for (uint32_t seed : kSeeds) {
                const float v = vyr__shifted_sequence(index, base, seed, 0x51u);
                EXPECT_GE(v, 0.0f);
                EXPECT_LT(v, 1.0f);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Emission grid
// ------------------------------------------------------------------------------------------------

vyr_shared_emitter_properties_s Shared(uint32_t type, float rows, float columns, float depth) {
    vyr_shared_emitter_properties_s shared;
    memset((void*)&shared, 0, sizeof(shared));
    shared.emission_type = type;
    shared.grid_rows = rows;
    shared.grid_columns = columns;
    shared.grid_depth = depth;
    return shared;
}

// The setup turns the emitter's state and property flags into one word of grid mode bits and
// writes the counts as whole numbers. A result of 0 means that no generated grid applies, and the
// counts are then left as they were.
TEST(SpawnGrid, SetupFlagsAndCounts) {
    const uint32_t grid = VYR_STATE_SPAWN_ON_GRID;
    const uint32_t fill = VYR_STATE_FILL_AREA;
    const uint32_t clockwise = VYR_STATE_GRID_SPAWN_CLOCKWISE;
    const uint32_t random = VYR_STATE_GRID_SPAWN_RANDOM;
    const uint32_t open = VYR_PROPERTY_AREA_OPEN_ENDS;
    const float nan = NAN;
    struct Case {
        const char* name;
        uint32_t type, state, property;
        float rows, columns, depth;
        uint32_t expected;
        std::array<uint32_t, 3> dims; // 0, 0, 0: not written
    };
    // Bit 0x80000 is set for an area or line without the clockwise flag, but for a cylinder or
    // disc with it. Random drops the bits for direction, fill and open ends, hence 0x60000. A
    // filled cylinder or disc gets no grid at all.
    const Case cases[] = {
        {"no grid", 1, fill, 0, 3, 3, 3, 0, {0, 0, 0}},
        {"area", 1, grid, 0, 3, 4, 5, 0xA0000, {3, 4, 5}},
        {"area clockwise", 1, grid | clockwise, 0, 3, 4, 5, 0x20000, {3, 4, 5}},
        {"area filled", 1, grid | fill, 0, 3, 3, 3, 0xA2000, {3, 3, 3}},
        {"area open ends", 1, grid | clockwise, open, 3, 3, 3, 0x24000, {3, 3, 3}},
        {"area random", 1, grid | random | fill, open, 3, 3, 3, 0x60000, {3, 3, 3}},
        {"line", 2, grid, 0, 1, 5, 1, 0xA0000, {1, 5, 1}},
        {"line clockwise", 2, grid | clockwise, 0, 1, 5, 1, 0x20000, {1, 5, 1}},
        {"cylinder", 4, grid, 0, 8, 2, 1, 0x20000, {8, 2, 1}},
        {"cylinder clockwise", 4, grid | clockwise, 0, 8, 2, 1, 0xA0000, {8, 2, 1}},
        {"cylinder filled", 4, grid | fill, 0, 8, 2, 1, 0, {0, 0, 0}},
        {"disc clockwise", 9, grid | clockwise, 0, 12, 1, 1, 0xA0000, {12, 1, 1}},
        {"disc filled", 9, grid | fill, 0, 12, 1, 1, 0, {0, 0, 0}},
        {"ellipse", 3, grid, 0, 3, 3, 3, 0, {0, 0, 0}},
        {"icosphere", 5, grid, 0, 3, 3, 3, 0, {0, 0, 0}},
        {"point", 0, grid, 0, 3, 3, 3, 0, {0, 0, 0}},
        {"counts from odd settings", 1, grid, 0, 2.9f, -4, nan, 0xA0000, {2, 1, 1}},
        {"huge counts saturate", 1, grid, 0, 1e20f, INFINITY, 0.5f, 0xA0000, {0xFFFFFFFFu, 0xFFFFFFFFu, 1}},
    };
    for (const Case& c : cases) {
        const vyr_shared_emitter_properties_s shared = Shared(c.type, c.rows, c.columns, c.depth);
        // Starting at zero makes an unwritten output visible, as a written count is at least 1:
        // 2.9 becomes 2, while -4, NaN and 0.5 become 1. Values too large for 32 bits are held at
        // 0xFFFFFFFF, since converting them directly would be undefined.
        uint32_t dims[3] = {0, 0, 0};
        EXPECT_EQ(vyr__generated_grid_setup(c.type, c.state, c.property, &shared, dims), c.expected) << c.name;
        EXPECT_EQ(dims[0], c.dims[0]) << c.name;
        EXPECT_EQ(dims[1], c.dims[1]) << c.name;
        EXPECT_EQ(dims[2], c.dims[2]) << c.name;
    }
}

// A closed area counts the full lattice less its inner block: 4 x 5 x 6 gives 120 - 2 * 3 * 4 =
// 96. With open ends it is the depth times one ring, 6 * (2 * 4 + 2 * 5 - 4) = 84, where the 4
// takes out corners counted twice.
TEST(SpawnGrid, PointCounts) {
    const uint32_t fill = VYR_STATE_FILL_AREA;
    const uint32_t open = VYR_PROPERTY_AREA_OPEN_ENDS;
    struct Case {
        const char* name;
        uint32_t type, state, property;
        float rows, columns, depth;
        float expected;
    };
    // A line reads its columns, an ellipse or disc its rows, a cylinder both. An area flat in y
    // needs a rule of its own, since the ring formula would give 2 * 3 + 2 * 1 - 4 = 4 for a row
    // of 3. The 1 x 3 x 3 box has two faces of 3 and a ring of 4, so 10 for 9 distinct points.
    const Case cases[] = {
        {"area closed surface", 1, 0, 0, 3, 3, 3, 26},
        {"area filled", 1, fill, 0, 3, 3, 3, 27},
        {"area open ends", 1, 0, open, 3, 3, 3, 24},
        {"area closed 4 x 5 x 6", 1, 0, 0, 4, 5, 6, 4 * 5 * 6 - 2 * 3 * 4},
        {"area open 4 x 5 x 6", 1, 0, open, 4, 5, 6, 6 * (2 * 4 + 2 * 5 - 4)},
        {"area one point", 1, 0, 0, 1, 1, 1, 1},
        {"area flat in y", 1, 0, 0, 3, 1, 3, 9},
        {"area flat in z", 1, 0, 0, 3, 3, 1, 9},
        {"area open flat in y", 1, 0, open, 3, 1, 2, 6},
        {"area one thick in x", 1, 0, 0, 1, 3, 3, 10}, // each side point of a ring comes twice
        {"line", 2, 0, 0, 9, 5, 9, 5},
        {"ellipse", 3, 0, 0, 7, 5, 9, 7},
        {"disc", 9, 0, 0, 7, 5, 9, 7},
        {"cylinder", 4, 0, 0, 7, 5, 9, 35},
        {"cylinder below 1", 4, 0, 0, 0, -3, 9, 1},
        {"icosphere 9 rows", 5, 0, 0, 9, 1, 1, 40962},
        {"icosphere 2 rows", 5, 0, 0, 2, 1, 1, 642},
        {"icosphere 0 rows", 5, 0, 0, 0, 1, 1, 162},
        {"icosphere NaN rows", 5, 0, 0, NAN, 1, 1, 162},
        {"point keeps the amount", 0, 0, 0, 3, 3, 3, 17.5f},
        {"path keeps the amount", 6, 0, 0, 3, 3, 3, 17.5f},
    };
    for (const Case& c : cases) {
        vyr_common_state_properties_s common;
        memset((void*)&common, 0, sizeof(common));
        common.state_flags = c.state;
        common.property_flags = c.property;
        const vyr_shared_emitter_properties_s shared = Shared(c.type, c.rows, c.columns, c.depth);
        EXPECT_FLOAT_EQ(vyr__grid_points_spawn_amount(common, &shared, 17.5f), c.expected) << c.name;
    }
    // Rows are cut to a whole number and held between 0 and 5. The range check has to come before
    // the conversion, which is undefined in C++ for -1 or 1e30 to an unsigned integer.
    EXPECT_EQ(vyr__icosphere_set_for_rows(-1.0f), 0u);
    EXPECT_EQ(vyr__icosphere_set_for_rows(3.7f), 3u);
    EXPECT_EQ(vyr__icosphere_set_for_rows(1e30f), 5u);
}

using GridPoint = std::array<uint32_t, 3>;

GridPoint March(uint32_t type, uint32_t flags, std::array<uint32_t, 3> dims, uint32_t n) {
    GridPoint p;
    vyr__grid_march_point(type, flags, dims.data(), n, p.data());
    return p;
}

// The box is walked layer by layer in z: the face at z = 0 takes points 0 to 8, the middle layer
// gives its 8 rim points as 9 to 16, and the far face takes 17 to 25, which makes the 26 of the
// point count.
TEST(SpawnGrid, MarchOnAClosedBoxFaceRingFace) {
    const std::array<uint32_t, 3> dims = {3, 3, 3};
    const uint32_t closed = VYR_GRID_MODE_ON;
    for (uint32_t n = 0; n < 9; n++) EXPECT_EQ(March(1, closed, dims, n), (GridPoint{n % 3, n / 3, 0})) << n;
    // The ring goes row by row in y and not around the edge. Its middle row jumps from x = 0 to x
    // = 2, because (1, 1, 1) lies inside the box.
    const GridPoint ring[8] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}};
    for (uint32_t n = 9; n < 17; n++) EXPECT_EQ(March(1, closed, dims, n), ring[n - 9]) << n;
    for (uint32_t n = 17; n < 26; n++) EXPECT_EQ(March(1, closed, dims, n), (GridPoint{(n - 17) % 3, (n - 17) / 3, 2})) << n;

    // The other types.
    EXPECT_EQ(March(2, VYR_GRID_MODE_ON, {1, 5, 1}, 4), (GridPoint{0, 4, 0}));
    EXPECT_EQ(March(9, VYR_GRID_MODE_ON, {12, 1, 1}, 7), (GridPoint{7, 0, 0}));
    EXPECT_EQ(March(4, VYR_GRID_MODE_ON, {8, 2, 1}, 11), (GridPoint{3, 1, 0}));
    EXPECT_EQ(March(1, VYR_GRID_MODE_ON | VYR_GRID_MODE_FILL_AREA, {3, 4, 5}, 3 * 4 * 2 + 3 + 2), (GridPoint{2, 1, 2}));
    // Counts whose product passes 32 bits, and counts of 0, still give a point.
    EXPECT_EQ(March(1, VYR_GRID_MODE_ON, {65536, 65536, 3}, 0xFFFFFFFFu), (GridPoint{65535, 65535, 0}));
    // 65536 * 65536 is 2^32, which is 0 in 32-bit arithmetic, so a layer size kept in 32 bits
    // would end in a division by zero. Point 0xFFFFFFFF is the last of the first layer.
    EXPECT_EQ(March(1, VYR_GRID_MODE_ON | VYR_GRID_MODE_FILL_AREA, {65536, 65536, 3}, 0xFFFFFFFFu), (GridPoint{65535, 65535, 0}));
    // Counts of 0 act as 1, so x is 5 % 1 = 0 and y is 5 / 1 = 5. The march doesn't hold y to the
    // column count here.
    EXPECT_EQ(March(4, VYR_GRID_MODE_ON, {0, 0, 0}, 5), (GridPoint{0, 5, 0}));
}

// For every small Area lattice, the first `count` march points (count from the point-count rule)
// lie in the lattice, on the part of it the mode covers, and cover all of it.
TEST(SpawnGrid, AreaMarchCoversExactlyTheCountedPoints) {
    // The march reads grid mode bits while the point count reads the emitter's state and property
    // flags, so each mode spells out one setting in both forms. If they disagreed, count and walk
    // would describe different shapes.
    struct Mode {
        const char* name;
        uint32_t grid_flags, state, property;
    };
    const Mode modes[] = {
        {"closed", VYR_GRID_MODE_ON, 0, 0},
        {"open ends", VYR_GRID_MODE_ON | VYR_GRID_MODE_OPEN_ENDS, 0, VYR_PROPERTY_AREA_OPEN_ENDS},
        {"filled", VYR_GRID_MODE_ON | VYR_GRID_MODE_FILL_AREA, VYR_STATE_FILL_AREA, 0},
    };
    for (const Mode& mode : modes) {
        for (uint32_t X = 1; X <= 4; X++) {
            for (uint32_t Y = 1; Y <= 4; Y++) {
                for (uint32_t Z = 1; Z <= 4; Z++) {
                    vyr_common_state_properties_s common;
                    memset((void*)&common, 0, sizeof(common));
                    common.state_flags = mode.state;
                    common.property_flags = mode.property;
                    const vyr_shared_emitter_properties_s shared = Shared(1, (float)X, (float)Y, (float)Z);
                    // The count comes from the point-count rule and not from the expected set
                    // below. Too small a count then shows as missing points, too large a one as
                    // points off the shape or repeated.
                    const uint32_t count = (uint32_t)vyr__grid_points_spawn_amount(common, &shared, 0.0f);

                    std::set<GridPoint> expected;
                    for (uint32_t x = 0; x < X; x++)
                        for (uint32_t y = 0; y < Y; y++)
                            for (uint32_t z = 0; z < Z; z++) {
                                bool on = x == 0 || x == X - 1 || y == 0 || y == Y - 1;
                                if (mode.grid_flags & VYR_GRID_MODE_FILL_AREA) on = true;
                                else if (!(mode.grid_flags & VYR_GRID_MODE_OPEN_ENDS)) on = on || z == 0 || z == Z - 1;
                                if (on) expected.insert({x, y, z});
                            }
                    std::set<GridPoint> seen;
                    for (uint32_t n = 0; n < count; n++) {
                        const GridPoint p = March(1, mode.grid_flags, {X, Y, Z}, n);
                        ASSERT_TRUE(expected.count(p)) << mode.name << " " << X << "x" << Y << "x" << Z << " point " << n;
                        seen.insert(p);
                    }
                    EXPECT_EQ(seen, expected) << mode.name << " " << X << "x" << Y << "x" << Z;
                    // Only a lattice one point thick in x walks a side point twice per ring.
                    if (X > 1) {
                        EXPECT_EQ(seen.size(), count) << mode.name << " " << X << "x" << Y << "x" << Z;
                    }
                }
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Angle steps
// ------------------------------------------------------------------------------------------------

const float kSequencePi = 3.14159265f;

// Over a full circle the step is range / divisions and division 0 lies on the base angle. Over
// part of a circle it is range / (divisions - 1), centred on the base with both ends included: 3 /
// (4 - 1) = 1 around 1.5 runs from 0 to 3.
TEST(AngleSteps, SequencesOfTheDistributions) {
    struct Case {
        const char* name;
        uint32_t distribution, divisions;
        float range, base;
        uint32_t start;
        std::vector<float> expected;
    };
    // A range of 3 over 4 divisions around 1.5 puts division k at angle k.
    const Case cases[] = {
        {"full circle, 4", 1, 4, 2 * kSequencePi, 0.25f, 0, {0.25f, 0.25f + kSequencePi / 2, 0.25f + kSequencePi, 0.25f + 3 * kSequencePi / 2, 0.25f}},
        {"half circle, 3, ends included", 1, 3, kSequencePi, 0.0f, 0, {-kSequencePi / 2, 0.0f, kSequencePi / 2, -kSequencePi / 2}},
        {"sequential, started at 6", 1, 4, 3.0f, 1.5f, 6, {2, 3, 0, 1, 2}},
        {"ping pong, 4", 2, 4, 3.0f, 1.5f, 0, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"ping pong, 2", 2, 2, 1.0f, 0.5f, 0, {0, 1, 0, 1}},
        {"ping pong, started at 4", 2, 4, 3.0f, 1.5f, 4, {2, 1, 0, 1}},
        {"ping pong, full circle", 2, 4, 2 * kSequencePi, 0.0f, 0, {0, kSequencePi / 2, kSequencePi, 3 * kSequencePi / 2, kSequencePi, kSequencePi / 2, 0}},
        {"ping pong, 1, as sequential", 2, 1, 3.0f, 1.5f, 0, {1.5f, 1.5f, 1.5f}},
        {"full circle, 1 division", 3, 1, 2 * kSequencePi, 0.5f, 0, {0.5f, 0.5f}},
        {"part of a circle, 0 divisions", 1, 0, 3.0f, 1.5f, 9, {1.5f, 1.5f}},
        {"random mode walks in order", 0, 3, 2.0f, 1.0f, 0, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        const vyr_angle_steps_s steps = {c.distribution, c.divisions, 0.0f, 0};
        vyr_angle_step_iterator_s it;
        // The start is reduced by the cycle. Sequential over 4 started at 6 begins at division 2.
        // Ping pong over 4 has a cycle of 2 * (4 - 1) = 6, as its turning points aren't repeated,
        // so position 4 is division 6 - 4 = 2. One division would make that cycle 0 and is walked
        // as sequential.
        vyr__begin_angle_steps(&it, &steps, c.range, c.base, c.start, 0x1234u);
        vyr_random_s random = vyr_CreateRandom(3);
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_NEAR(vyr__next_angle_step(&it, &random), c.expected[i], 1e-5f) << c.name << ", angle " << i;
        }
    }
}

// Turns the shuffled walk back into division numbers. Rounding to the nearest is needed because an
// angle a hair under 3 would be cut to 2. The null generator is allowed as the steps carry no
// jitter.
std::vector<uint32_t> ShuffledIndexes(uint32_t divisions, uint32_t start, uint32_t seed, uint32_t count) {
    const vyr_angle_steps_s steps = {vyr_angle_distribution_shuffled, divisions, 0.0f, 0};
    vyr_angle_step_iterator_s it;
    // step 1, base 0: the angle is the division index.
    vyr__begin_angle_steps(&it, &steps, (float)(divisions - 1), (float)(divisions - 1) * 0.5f, start, seed);
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < count; i++) indexes.push_back((uint32_t)lroundf(vyr__next_angle_step(&it, nullptr)));
    return indexes;
}

TEST(AngleSteps, ShuffledVisitsEveryDivisionOncePerCycleInASeededOrder) {
    // Forty steps over 5 divisions are 8 whole cycles. The walk starts at 0 so that each slice of
    // 5 is one cycle; from another start a slice would straddle two orders and could repeat a
    // division.
    const std::vector<uint32_t> walk = ShuffledIndexes(5, 0, 77, 40);
    std::set<std::vector<uint32_t>> orders;
    for (uint32_t cycle = 0; cycle < 8; cycle++) {
        std::vector<uint32_t> order(walk.begin() + cycle * 5, walk.begin() + cycle * 5 + 5);
        EXPECT_EQ(std::set<uint32_t>(order.begin(), order.end()), (std::set<uint32_t>{0, 1, 2, 3, 4})) << "cycle " << cycle;
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u) << "every cycle has its own order";
    EXPECT_EQ(ShuffledIndexes(5, 0, 77, 40), walk) << "the same seed gives the same walk";
    EXPECT_NE(ShuffledIndexes(5, 0, 78, 40), walk);
}

// A walk can be resumed from its position alone. Starts up to 19 pass the end of the first cycle,
// the longest here being 2 * (7 - 1) = 12 for ping pong over 7.
TEST(AngleSteps, AWalkBegunLaterJoinsTheWalkFromZero) {
    for (uint32_t distribution = 0; distribution < 4; distribution++) {
        for (uint32_t divisions : {1u, 2u, 5u, 7u}) {
            const vyr_angle_steps_s steps = {distribution, divisions, 0.0f, 0};
            std::vector<float> from_zero;
            vyr_angle_step_iterator_s it;
            vyr__begin_angle_steps(&it, &steps, 2.5f, 0.0f, 0, 99);
            for (uint32_t i = 0; i < 40; i++) from_zero.push_back(vyr__next_angle_step(&it, nullptr));
            for (uint32_t start = 0; start < 20; start++) {
                vyr__begin_angle_steps(&it, &steps, 2.5f, 0.0f, start, 99);
                for (uint32_t i = start; i < 40; i++) {
                    // The comparison is exact, so an angle has to come from its position and not
                    // from adding up steps, where rounding would depend on where the walk began.
                    ASSERT_EQ(vyr__next_angle_step(&it, nullptr), from_zero[i])
                        << "distribution " << distribution << " divisions " << divisions << " start " << start;
                }
            }
        }
    }
}

TEST(AngleSteps, JitterDrawsOnceWithinItsWidthAndNoneWithout) {
    const vyr_angle_steps_s jittered = {1, 4, 0.5f, 0};
    vyr_angle_step_iterator_s it;
    vyr__begin_angle_steps(&it, &jittered, 2 * kSequencePi, 0.0f, 0, 0);
    // The jitter is half the setting's share of a step, applied to both sides: pi / 2 * 0.5 * 0.5
    // = pi / 8.
    EXPECT_FLOAT_EQ(it.jitter, (kSequencePi / 2) * 0.5f * 0.5f);
    vyr_random_s random = vyr_CreateRandom(11);
    // The copy runs in step with the real generator. One number drawn from it per angle predicts
    // the offset, from +jitter at 0 to -jitter at 1, and equal seeds afterwards show a single
    // draw.
    vyr_random_s shadow = random;
    for (uint32_t i = 0; i < 16; i++) {
        const float r = vyr_GenerateRandom(&shadow);
        const float clean = (float)(i % 4) * (kSequencePi / 2);
        EXPECT_NEAR(vyr__next_angle_step(&it, &random), clean + it.jitter - 2.0f * it.jitter * r, 1e-6f);
        EXPECT_EQ(random.seeds[0], shadow.seeds[0]);
    }
    // No jitter: the generator is never touched (a null one is fine).
    const vyr_angle_steps_s plain = {1, 4, 0.0f, 0};
    vyr__begin_angle_steps(&it, &plain, 2 * kSequencePi, 0.0f, 0, 0);
    EXPECT_FLOAT_EQ(vyr__next_angle_step(&it, nullptr), 0.0f);
    // Part of a circle with one division has no jitter whatever the setting.
    const vyr_angle_steps_s single = {1, 1, 1.0f, 0};
    // One division on part of a circle has no step, as range / (1 - 1) would divide by zero. The
    // angle is the base itself, and the jitter is 0 even at the full setting.
    vyr__begin_angle_steps(&it, &single, 1.0f, 0.3f, 0, 0);
    EXPECT_EQ(it.jitter, 0.0f);
    EXPECT_FLOAT_EQ(vyr__next_angle_step(&it, nullptr), 0.3f);
}

TEST(AngleSteps, HugeDivisionCountsKeepACycle) {
    for (uint32_t distribution = 0; distribution < 4; distribution++) {
        const vyr_angle_steps_s steps = {distribution, 0xFFFFFFFFu, 0.0f, 0};
        vyr_angle_step_iterator_s it;
        // With 0xFFFFFFFF divisions ping pong's 2 * (divisions - 1) would overflow 32 bits, so the
        // count is capped. The cycle has to stay above 0 because positions are reduced by it, here
        // from a start just under the 32-bit limit.
        vyr__begin_angle_steps(&it, &steps, 1.0f, 0.0f, 0xFFFFFFF0u, 5);
        EXPECT_GT(it.cycle, 0u);
        EXPECT_LE(it.divisions, VYR_MAX_ANGLE_DIVISIONS);
        for (uint32_t i = 0; i < 4; i++) EXPECT_TRUE(isfinite(vyr__next_angle_step(&it, nullptr)));
    }
}

// ------------------------------------------------------------------------------------------------
// Resolvers
// ------------------------------------------------------------------------------------------------

TEST(SpawnResolvers, GraphSamplesScaledByTheGlobalValues) {
    // life, width, height, velocity, roll, pitch, yaw spin, intensity, splatter, weight
    const float globals[vyr_global_value_count] = {1, 2, 3, 1, 5, 7, 11, 1, 13, 1};

    // The factors other than 1 are different primes, so one taken from the wrong slot gives a
    // wrong product. Of the emission values only splatter is scaled, 0.5 * 13 = 6.5.
    const vyr_spawn_emission_s emission = vyr__resolve_spawn_emission(0.5f, 0.1f, 0.2f, 0.3f, globals);
    EXPECT_FLOAT_EQ(emission.splatter, 6.5f);
    EXPECT_FLOAT_EQ(emission.pitch, 0.1f);
    EXPECT_FLOAT_EQ(emission.yaw, 0.2f);
    EXPECT_FLOAT_EQ(emission.range, 0.3f);

    const vyr_spawn_spin_s spin = vyr__resolve_spawn_spin(1, 2, 3, 4, 5, 6, globals);
    EXPECT_FLOAT_EQ(spin.roll, 5);
    EXPECT_FLOAT_EQ(spin.pitch, 14);
    EXPECT_FLOAT_EQ(spin.yaw, 33);
    EXPECT_FLOAT_EQ(spin.roll_variation, 20);
    EXPECT_FLOAT_EQ(spin.pitch_variation, 35);
    EXPECT_FLOAT_EQ(spin.yaw_variation, 66);

    struct Case {
        const char* name;
        uint32_t property_flags, effect_flags;
        vyr_spawn_size_s expected;
    };
    // Separate sizes give a height of 30 * 3 = 90 even with the effect's flag set. The emitter's
    // uniform flag takes the width as the height, 10 * 3 = 30, and with the effect's flag the
    // width's factor too, 10 * 2 = 20. The height variation keeps its own factor, 5 * 3 = 15.
    const Case cases[] = {
        {"separate sizes", 0, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, {20, 90, 4, 15}},
        {"uniform size", VYR_PROPERTY_BASE_UNIFORM_SIZE, 0, {20, 30, 4, 15}},
        {"uniform size, global uniform size", VYR_PROPERTY_BASE_UNIFORM_SIZE, VYR_EFFECT_GLOBAL_UNIFORM_SIZE, {20, 20, 4, 15}},
    };
    for (const Case& c : cases) {
        const vyr_spawn_size_s size = vyr__resolve_spawn_size(10, 30, 2, 5, c.property_flags, c.effect_flags, globals);
        EXPECT_FLOAT_EQ(size.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(size.height, c.expected.height) << c.name;
        EXPECT_FLOAT_EQ(size.width_variation, c.expected.width_variation) << c.name;
        EXPECT_FLOAT_EQ(size.height_variation, c.expected.height_variation) << c.name;
    }
}

} // namespace

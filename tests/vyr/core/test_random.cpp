// xorshift128+ generators: pinned states and outputs, seeding, the float draw and the range functions,
// including what they return when a draw rounds up to exactly 1.0.

#include <gtest/gtest.h>

#include <time.h>

#include "vyrelight.h"

namespace {

vyr_random_s make_state(uint64_t s0, uint64_t s1) {
    vyr_random_s random;
    random.seeds[0] = s0;
    random.seeds[1] = s1;
    return random;
}

TEST(Random, PinnedStatesAndOutputs) {
    vyr_random_s random = make_state(0, 0);
    vyr_RandomReseed2(&random, 1, 2);
    EXPECT_EQ(random.seeds[0], 2u);
    EXPECT_EQ(random.seeds[1], 0x800023u);
    EXPECT_EQ(vyr__random_next(&random), 0x800025u);

    const vyr_random_s created = vyr_CreateRandom(5);
    EXPECT_EQ(created.seeds[0], 10u);
    EXPECT_EQ(created.seeds[1], 0x28000AFu);

    // One step by hand: output is the sum before the step, then the 23/18/5 shifts.
    vyr_random_s stepped = make_state(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
    const uint64_t x = 0x0123456789ABCDEFull ^ (0x0123456789ABCDEFull << 23);
    const uint64_t s1 = 0xFEDCBA9876543210ull;
    EXPECT_EQ(vyr__random_next(&stepped), 0x0123456789ABCDEFull + 0xFEDCBA9876543210ull);
    EXPECT_EQ(stepped.seeds[0], s1);
    EXPECT_EQ(stepped.seeds[1], x ^ s1 ^ (x >> 18) ^ (s1 >> 5));
}

TEST(Random, SeedingFormsAgree) {
    for (uint32_t seed : {0u, 1u, 5u, 0xFFFFFFFFu}) {
        const vyr_random_s created = vyr_CreateRandom(seed);
        vyr_random_s reseeded = make_state(99, 99);
        vyr_RandomReseed(&reseeded, seed);
        vyr_random_s pair = make_state(99, 99);
        vyr_RandomReseed2(&pair, seed, 2 * (uint64_t)seed); // the doubled seed is not cut to 32 bits
        EXPECT_EQ(created.seeds[0], reseeded.seeds[0]);
        EXPECT_EQ(created.seeds[1], reseeded.seeds[1]);
        EXPECT_EQ(created.seeds[0], pair.seeds[0]);
        EXPECT_EQ(created.seeds[1], pair.seeds[1]);
    }
    // The 64-bit form doubles in 64 bits.
    vyr_random_s wide = make_state(0, 0);
    vyr_RandomReseed(&wide, 0x8000000000000001ull);
    vyr_random_s expected = make_state(0x8000000000000001ull, 2);
    vyr_AdvanceRandom(&expected);
    EXPECT_EQ(wide.seeds[0], expected.seeds[0]);
    EXPECT_EQ(wide.seeds[1], expected.seeds[1]);
}

TEST(Random, SameSeedSameSequenceAndCopiesFollowIt) {
    vyr_random_s a = vyr_CreateRandom(1234);
    vyr_random_s b = vyr_CreateRandom(1234);
    vyr_random_s other = vyr_CreateRandom(1235);
    int differences = 0;
    for (int i = 0; i < 1000; ++i) {
        const float draw = vyr_GenerateRandom(&a);
        ASSERT_EQ(draw, vyr_GenerateRandom(&b));
        differences += draw != vyr_GenerateRandom(&other);
        if (i == 500) {
            vyr_random_s copy = a;
            vyr_random_s original = a;
            EXPECT_EQ(vyr__random_next(&copy), vyr__random_next(&original));
        }
    }
    EXPECT_GT(differences, 990);
}

TEST(Random, ZeroSeedGivesOnlyZeros) {
    // Pinned behaviour: seed 0 is the all-zero state, which never leaves zero.
    vyr_random_s random = vyr_CreateRandom(0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vyr__random_next(&random), 0u);
    EXPECT_EQ(vyr_RandomRangeFromTo(&random, 3.0f, 8.0f), 8.0f);
    EXPECT_EQ(vyr_RandomRangeFromToInt(&random, -4, 9), -4);
}

TEST(Random, FloatDrawIsOutputTimesTwoToMinus64) {
    struct Case {
        uint64_t output;
        float draw;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1ull << 63, 0.5f},
        {1ull << 62, 0.25f},
        {1, 0x1p-64f},
        {0xFFFFFF0000000000ull, 0x0.FFFFFFp0f},            // largest float below 1
        {0xFFFFFF8000000000ull, 1.0f},                     // halfway rounds to even: 1.0
        {0xFFFFFFFFFFFFFFFFull, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__random_draw(c.output), c.draw) << std::hex << c.output;
        vyr_random_s random = make_state(c.output, 0); // output = s0 + s1
        EXPECT_EQ(vyr_GenerateRandom(&random), c.draw) << std::hex << c.output;
    }
    vyr_random_s random = vyr_CreateRandom(77);
    for (int i = 0; i < 100000; ++i) {
        const float draw = vyr_GenerateRandom(&random);
        ASSERT_GE(draw, 0.0f);
        ASSERT_LE(draw, 1.0f);
    }
}

// The draw converts the output by its 32-bit halves: the same bits as the direct (rounded) conversion
// of the whole output, at the outputs where a rounding could go the other way (ties and near-ties
// at the double's last bit and at the float's, with the top bit set and clear) and over many draws.
TEST(Random, DrawMatchesTheDirectConversion) {
    const auto direct = [](uint64_t output) { return (float)((double)output * 0x1p-64); };
    const uint64_t highs[] = {0, 1, 0x00000000FFFFFFFFull, 0x0000000100000000ull, 0x00FFFFFF00000000ull, 0x7FFFFFFF00000000ull,
                              0x8000000000000000ull, 0xC90FDAA200000000ull, 0xFFFFFF0000000000ull, 0xFFFFFFFF00000000ull};
    const uint64_t lows[] = {0, 1, 0x3FF, 0x400, 0x401, 0x7FF, 0xC00, 0xBFF, 0x7FFFFFFF, 0x80000000, 0x80000400, 0xFFFFF7FF, 0xFFFFFFFF};
    for (uint64_t high : highs) {
        for (uint64_t low : lows) {
            for (uint64_t bit : {0ull, 1ull << 39, 1ull << 40, 1ull << 11, (1ull << 40) - (1ull << 11)}) {
                const uint64_t output = high + low + bit;
                EXPECT_EQ(vyr__random_draw(output), direct(output)) << std::hex << output;
            }
        }
    }
    vyr_random_s random = vyr_CreateRandom(1234);
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t output = vyr__random_next(&random);
        ASSERT_EQ(vyr__random_draw(output), direct(output)) << std::hex << output;
    }
}

TEST(Random, RangesOverManyDraws) {
    vyr_random_s random = vyr_CreateRandom(42);
    int counts[10] = {};
    for (int i = 0; i < 100000; ++i) {
        const int32_t digit = vyr_RandomRangeFromToInt(&random, 0, 9);
        ASSERT_GE(digit, 0);
        ASSERT_LE(digit, 9);
        ++counts[digit];
        const float value = vyr_RandomRangeFromTo(&random, -2.0f, 6.0f);
        ASSERT_GE(value, -2.0f);
        ASSERT_LE(value, 6.0f);
        const float scaled = vyr_RandomRangeZeroToMax(&random, 3.0f);
        ASSERT_GE(scaled, 0.0f);
        ASSERT_LE(scaled, 3.0f);
        ASSERT_LT(vyr_RandomRangeZeroToMaxUInt(&random, 7), 7u);
        const int32_t negative = vyr_RandomRangeZeroToMaxInt(&random, -5);
        ASSERT_GT(negative, -5);
        ASSERT_LE(negative, 0);
        const int32_t shifted = vyr_RandomRangeFromToInt(&random, -3, 3);
        ASSERT_GE(shifted, -3); // truncation toward zero: -3 comes from draws near 0 only
        ASSERT_LE(shifted, 3);
    }
    for (int digit = 0; digit < 10; ++digit) EXPECT_NEAR(counts[digit], 10000, 600) << digit;

    for (float a : {0.0f, 1.5f, -7.25f, 1e30f}) EXPECT_EQ(vyr_RandomRangeFromTo(&random, a, a), a);
    EXPECT_EQ(vyr_RandomRangeFromToInt(&random, 4, 4), 4);
}

TEST(Random, RangeMathsIsSinglePrecision) {
    // Replays each range function's formula in floats on a copy of the generator.
    vyr_random_s random = vyr_CreateRandom(9);
    for (int i = 0; i < 1000; ++i) {
        vyr_random_s copy = random;
        const float draw = vyr_GenerateRandom(&copy);
        vyr_random_s r = random;
        EXPECT_EQ(vyr_RandomRangeFromTo(&r, 0.1f, 0.7f), 0.7f - draw * (0.7f - 0.1f));
        r = random;
        EXPECT_EQ(vyr_RandomRangeZeroToMax(&r, 0.3f), draw * 0.3f);
        r = random;
        EXPECT_EQ(vyr_RandomRangeFromToInt(&r, -100, 1000), (int32_t)(draw * 1101.0f + -100.0f));
        r = random;
        EXPECT_EQ(vyr_RandomRangeZeroToMaxUInt(&r, 1000000), (uint32_t)(draw * 1000000.0f));
        random = copy;
    }
}

TEST(Random, DrawOfExactlyOne) {
    // An output within 2^39 of 2^64 draws 1.0; the range functions then reach their upper ends.
    const vyr_random_s top = make_state(0xFFFFFFFFFFFFFFFFull, 0);
    vyr_random_s r = top;
    EXPECT_EQ(vyr_GenerateRandom(&r), 1.0f);
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMax(&r, 5.0f), 5.0f);
    r = top;
    EXPECT_EQ(vyr_RandomRangeFromTo(&r, 2.0f, 9.0f), 2.0f); // to - 1 * (to - from)
    r = top;
    EXPECT_EQ(vyr_RandomRangeFromToInt(&r, 0, 9), 10); // one past the end: callers that index must clamp
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMaxUInt(&r, 9), 9u);
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMaxInt(&r, 9), 9);
    // Extreme bounds saturate instead of overflowing the integer conversion.
    r = top;
    EXPECT_EQ(vyr_RandomRangeFromToInt(&r, INT32_MIN, INT32_MAX), INT32_MAX);
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMaxUInt(&r, UINT32_MAX), UINT32_MAX);
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMaxInt(&r, INT32_MAX), INT32_MAX);
    r = top;
    EXPECT_EQ(vyr_RandomRangeZeroToMaxInt(&r, INT32_MIN), INT32_MIN);
}

TEST(Random, AlterSeedsWithoutStepping) {
    vyr_random_s random = make_state(3, 10);
    vyr_AlterRandomSeedU64(&random, 7);
    EXPECT_EQ(random.seeds[0], 21u);
    EXPECT_EQ(random.seeds[1], 17u);
    vyr_AlterRandomSeedU32(&random, 0xFFFFFFFFu);
    EXPECT_EQ(random.seeds[0], 21ull * 0xFFFFFFFFull);
    EXPECT_EQ(random.seeds[1], 17ull + 0xFFFFFFFFull);
    random = make_state(0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull);
    vyr_AlterRandomSeedU64(&random, 2); // both wrap around
    EXPECT_EQ(random.seeds[0], 0u);
    EXPECT_EQ(random.seeds[1], 1u);
}

TEST(Random, ReseedFromClock) {
    timespec before = {};
    clock_gettime(CLOCK_REALTIME, &before);
    vyr_random_s random = make_state(0, 0);
    vyr_RandomReseedTime(&random);
    const uint32_t now_ms = (uint32_t)((uint64_t)before.tv_sec * 1000u + (uint64_t)before.tv_nsec / 1000000u);
    // After the one step, s0 holds the second seed: twice the second clock reading in milliseconds.
    EXPECT_EQ(random.seeds[0] % 2, 0u);
    EXPECT_LT(random.seeds[0], 1ull << 33);
    const uint32_t second_ms = (uint32_t)(random.seeds[0] / 2);
    EXPECT_LT((uint32_t)(second_ms - now_ms), 1000u);
    EXPECT_NE(random.seeds[1], 0u);
}

} // namespace

// 4-wide maths against the scalar forms over random inputs, the artefacts of the polynomial sine and
// cosine, and the permutation between the packed-quaternion layouts of the producer and the reader.

#include <gtest/gtest.h>

#include <math.h>

#include "vyrelight.h"
#include "maths/wide_maths.h"

namespace {

constexpr int kSamples = 10000;

// What the polynomial allows: the sine is sqrt(1 - cos²) of a cosine that is 0.9999933 at 0, so it is
// off by up to about 0.0037 near whole half-turns; the cosine is within about 1e-5 for these angles.
constexpr float kSineTolerance = 0.004f;
constexpr float kCosineTolerance = 2e-5f;
// A quaternion component is a product of three such sines and cosines.
constexpr float kPackedEulerTolerance = 0.006f;

struct Lanes {
    float v[4];
};

Lanes wide_lanes(__m128 value) {
    Lanes out;
    _mm_storeu_ps(out.v, value);
    return out;
}

struct PackedLane {
    int16_t low_first, high_first, low_second, high_second;
};

PackedLane packed_lane(__m128i first, __m128i second, int lane) {
    int32_t a[4], b[4];
    _mm_storeu_si128((__m128i*)a, first);
    _mm_storeu_si128((__m128i*)b, second);
    return {(int16_t)(a[lane] & 0xFFFF), (int16_t)((uint32_t)a[lane] >> 16), (int16_t)(b[lane] & 0xFFFF),
            (int16_t)((uint32_t)b[lane] >> 16)};
}

// The quaternion as the packed transform reads it: first = (x, y), second = (z, w).
vyr_quaternion_t reader_quaternion(PackedLane p) {
    return {p.high_second / 32767.0f, p.low_first / 32767.0f, p.high_first / 32767.0f, p.low_second / 32767.0f};
}

__m128 random_lanes(vyr_random_s* random, float from, float to) {
    float v[4];
    for (float& x : v) x = vyr_RandomRangeFromTo(random, from, to);
    return _mm_loadu_ps(v);
}

TEST(WideMaths, SinCosArtefactsAndSymmetry) {
    __m128 s, c;
    vyrWideSinCos(_mm_setr_ps(0.0f, -0.0f, 3.1415927f, 1.5707964f), &s, &c);
    const Lanes sines = wide_lanes(s), cosines = wide_lanes(c);
    EXPECT_NEAR(sines.v[0], 0.0037f, 0.0002f); // not 0
    EXPECT_EQ(sines.v[1], -sines.v[0]);        // the input's sign, -0 included
    EXPECT_EQ(cosines.v[0], 0.9999933f);
    EXPECT_NEAR(sines.v[2], 0.0037f, 0.0002f); // π reduces to the positive half
    EXPECT_EQ(cosines.v[2], -0.9999933f);
    EXPECT_NEAR(sines.v[3], 1.0f, 1e-3f);
    EXPECT_NEAR(cosines.v[3], 0.0f, 1e-5f);

    vyr_random_s random = vyr_CreateRandom(1);
    for (int i = 0; i < 1000; ++i) {
        const __m128 a = random_lanes(&random, -40, 40);
        __m128 s1, c1, s2, c2;
        vyrWideSinCos(a, &s1, &c1);
        vyrWideSinCos(_mm_xor_ps(a, _mm_set1_ps(-0.0f)), &s2, &c2);
        const Lanes p = wide_lanes(s1), n = wide_lanes(s2), cp = wide_lanes(c1), cn = wide_lanes(c2);
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(n.v[k], -p.v[k]);
            ASSERT_EQ(cn.v[k], cp.v[k]);
        }
    }
}

TEST(WideMaths, SinCosFollowsLibm) {
    vyr_random_s random = vyr_CreateRandom(2);
    float worst_sine = 0, worst_cosine = 0;
    for (int i = 0; i < kSamples; ++i) {
        const __m128 a = random_lanes(&random, -50, 50);
        __m128 s, c;
        vyrWideSinCos(a, &s, &c);
        const Lanes angles = wide_lanes(a), sines = wide_lanes(s), cosines = wide_lanes(c);
        for (int k = 0; k < 4; ++k) {
            worst_sine = fmaxf(worst_sine, fabsf(sines.v[k] - sinf(angles.v[k])));
            worst_cosine = fmaxf(worst_cosine, fabsf(cosines.v[k] - cosf(angles.v[k])));
        }
    }
    EXPECT_LT(worst_sine, kSineTolerance);
    EXPECT_LT(worst_cosine, kCosineTolerance);
}

TEST(WideMaths, EulerOfZeroAnglesCarriesTheSineArtefact) {
    __m128i first, second;
    const __m128 zero = _mm_setzero_ps();
    vyr__wide_euler_to_packed_quaternion(zero, zero, zero, &first, &second);
    for (int lane = 0; lane < 4; ++lane) {
        const PackedLane p = packed_lane(first, second, lane);
        // first = (y, z), second = (x, w): about 120 units each for x, y, z (0.0036), and w is 32766.
        EXPECT_NEAR(p.low_first, 120, 3);
        EXPECT_NEAR(p.high_first, 120, 3);
        EXPECT_NEAR(p.low_second, 120, 3);
        EXPECT_EQ(p.high_second, 32766);
    }
}

// The roll-only form keeps the pitch and yaw terms of the sine artefact, so it packs every roll,
// the odd ones included, to the bytes of the full Euler form.
TEST(WideMaths, RollOnlyPackingGivesTheBytesOfTheFullEulerForm) {
    __m128 zero_sine, zero_cosine;
    const __m128 zero = _mm_setzero_ps();
    vyrWideSinCos(zero, &zero_sine, &zero_cosine);
    const float odd[] = {0.0f, -0.0f, 3.1415927f, -3.1415927f, 6.2831855f, 1e-30f, 1e6f, -1e6f, INFINITY, -INFINITY, NAN, 3.4e38f};
    for (uint32_t i = 0; i < sizeof(odd) / sizeof(odd[0]); i += 4) {
        const __m128 roll = _mm_loadu_ps(odd + i);
        __m128i full_first, full_second, roll_first, roll_second;
        vyr__wide_euler_to_packed_quaternion(zero, zero, roll, &full_first, &full_second);
        vyr__wide_roll_to_packed_quaternion(roll, zero_sine, zero_cosine, &roll_first, &roll_second);
        EXPECT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi8(full_first, roll_first)), 0xFFFF) << "rolls from " << i;
        EXPECT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi8(full_second, roll_second)), 0xFFFF) << "rolls from " << i;
    }
    vyr_random_s random = vyr_CreateRandom(11);
    for (int i = 0; i < kSamples; ++i) {
        const __m128 roll = random_lanes(&random, -40, 40);
        __m128i full_first, full_second, roll_first, roll_second;
        vyr__wide_euler_to_packed_quaternion(zero, zero, roll, &full_first, &full_second);
        vyr__wide_roll_to_packed_quaternion(roll, zero_sine, zero_cosine, &roll_first, &roll_second);
        ASSERT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi8(full_first, roll_first)), 0xFFFF);
        ASSERT_EQ(_mm_movemask_epi8(_mm_cmpeq_epi8(full_second, roll_second)), 0xFFFF);
    }
}

TEST(WideMaths, EulerToPackedFollowsTheScalarQuaternion) {
    vyr_random_s random = vyr_CreateRandom(3);
    for (int i = 0; i < kSamples; ++i) {
        const __m128 a = random_lanes(&random, -7, 7), b = random_lanes(&random, -7, 7),
                     c = random_lanes(&random, -7, 7);
        __m128i first, second;
        vyr__wide_euler_to_packed_quaternion(a, b, c, &first, &second);
        const Lanes la = wide_lanes(a), lb = wide_lanes(b), lc = wide_lanes(c);
        for (int k = 0; k < 4; ++k) {
            const vyr_quaternion_t q = vyr__euler_to_quaternion(la.v[k], lb.v[k], lc.v[k]);
            const PackedLane p = packed_lane(first, second, k);
            // The producer's layout: first = (y low, z high), second = (x low, w high).
            ASSERT_NEAR(p.low_first / 32767.0f, q.y, kPackedEulerTolerance);
            ASSERT_NEAR(p.high_first / 32767.0f, q.z, kPackedEulerTolerance);
            ASSERT_NEAR(p.low_second / 32767.0f, q.x, kPackedEulerTolerance);
            ASSERT_NEAR(p.high_second / 32767.0f, q.w, kPackedEulerTolerance);
        }
    }
    // Half-turns, where a component is a full unit, must not wrap round to the opposite sign.
    const __m128 pi = _mm_set1_ps(3.1415927f), zero = _mm_setzero_ps();
    __m128i first, second;
    vyr__wide_euler_to_packed_quaternion(zero, zero, pi, &first, &second);
    EXPECT_GT(packed_lane(first, second, 0).low_second, 32700); // x
    vyr__wide_euler_to_packed_quaternion(pi, zero, zero, &first, &second);
    EXPECT_GT(packed_lane(first, second, 0).low_first, 32700); // y
    vyr__wide_euler_to_packed_quaternion(zero, pi, zero, &first, &second);
    EXPECT_GT(packed_lane(first, second, 0).high_first, 32700); // z
}

// The simulation relies on this: a roll c alone is read by the packed transform as (0, 0, sin(c/2),
// cos(c/2)), that is with its x component in the reader's z.
TEST(WideMaths, RollAloneIsReadAsATurnAboutZ) {
    vyr_random_s random = vyr_CreateRandom(4);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < 1000; ++i) {
        const __m128 c = random_lanes(&random, -7, 7);
        __m128i first, second;
        vyr__wide_euler_to_packed_quaternion(zero, zero, c, &first, &second);

        __m128 x = random_lanes(&random, -0.5f, 0.5f), y = random_lanes(&random, -0.5f, 0.5f),
               z = random_lanes(&random, -0.5f, 0.5f);
        const Lanes vx = wide_lanes(x), vy = wide_lanes(y), vz = wide_lanes(z);
        vyr__wide_transform_packed_quaternion_vec3(first, second, &x, &y, &z);
        const Lanes rx = wide_lanes(x), ry = wide_lanes(y), rz = wide_lanes(z), angles = wide_lanes(c);

        for (int k = 0; k < 4; ++k) {
            const vyr_quaternion_t read = reader_quaternion(packed_lane(first, second, k));
            const float half = angles.v[k] * 0.5f;
            ASSERT_NEAR(read.x, 0.0f, kPackedEulerTolerance);
            ASSERT_NEAR(read.y, 0.0f, kPackedEulerTolerance);
            ASSERT_NEAR(read.z, sinf(half), kPackedEulerTolerance);
            ASSERT_NEAR(read.w, cosf(half), kPackedEulerTolerance);

            const vyr_quaternion_t about_z = {cosf(half), 0, 0, sinf(half)};
            const vyr_vec3_t expected = vyr__rotate_vector_quaternion(about_z, {vx.v[k], vy.v[k], vz.v[k]});
            // The small x and y that the sine artefact leaves tilt the turn slightly.
            ASSERT_NEAR(rx.v[k], expected.x, 0.03f);
            ASSERT_NEAR(ry.v[k], expected.y, 0.03f);
            ASSERT_NEAR(rz.v[k], expected.z, 0.03f);
        }
    }
}

TEST(WideMaths, TransformsFollowTheScalarRotation) {
    vyr_random_s random = vyr_CreateRandom(5);
    float worst_plain = 0, worst_packed = 0;
    for (int i = 0; i < kSamples; ++i) {
        const vyr_quaternion_t q = vyr__euler_to_quaternion(vyr_RandomRangeFromTo(&random, -4, 4),
                                                            vyr_RandomRangeFromTo(&random, -4, 4),
                                                            vyr_RandomRangeFromTo(&random, -4, 4));
        const __m128 x0 = random_lanes(&random, -100, 100), y0 = random_lanes(&random, -100, 100),
                     z0 = random_lanes(&random, -100, 100);
        const Lanes vx = wide_lanes(x0), vy = wide_lanes(y0), vz = wide_lanes(z0);

        __m128 x = x0, y = y0, z = z0;
        vyr__wide_transform_quaternion_vec3(q, &x, &y, &z);
        Lanes rx = wide_lanes(x), ry = wide_lanes(y), rz = wide_lanes(z);
        for (int k = 0; k < 4; ++k) {
            const vyr_vec3_t e = vyr__rotate_vector_quaternion(q, {vx.v[k], vy.v[k], vz.v[k]});
            worst_plain = fmaxf(worst_plain, fmaxf(fabsf(rx.v[k] - e.x), fmaxf(fabsf(ry.v[k] - e.y), fabsf(rz.v[k] - e.z))));
        }

        // Four arbitrary packed quaternions (any 16-bit words), checked against the scalar rotation by
        // the unpacked components.
        int32_t words[8];
        for (int32_t& w : words) w = (int32_t)(uint32_t)vyr__random_next(&random);
        const __m128i first = _mm_loadu_si128((const __m128i*)words);
        const __m128i second = _mm_loadu_si128((const __m128i*)(words + 4));
        x = x0, y = y0, z = z0;
        vyr__wide_transform_packed_quaternion_vec3(first, second, &x, &y, &z);
        rx = wide_lanes(x), ry = wide_lanes(y), rz = wide_lanes(z);
        for (int k = 0; k < 4; ++k) {
            const vyr_quaternion_t lane_q = reader_quaternion(packed_lane(first, second, k));
            const vyr_vec3_t e = vyr__rotate_vector_quaternion(lane_q, {vx.v[k], vy.v[k], vz.v[k]});
            worst_packed = fmaxf(worst_packed, fmaxf(fabsf(rx.v[k] - e.x), fmaxf(fabsf(ry.v[k] - e.y), fabsf(rz.v[k] - e.z))));
        }
    }
    // The same expressions in the same order: equal, not merely close.
    EXPECT_EQ(worst_plain, 0.0f);
    EXPECT_EQ(worst_packed, 0.0f);
}

TEST(WideMaths, EasingFollowsTheScalarCurves) {
    struct Pair {
        uint32_t type;
        vyr_easing_function scalar;
        vyr_wide_easing_function wide;
    };
    const Pair pairs[] = {
        {0, vyr__ease_constant, vyr__wide_ease_constant},
        {1, vyr__ease_linear, vyr__wide_ease_linear},
        {4, vyr__ease_in_cubic, vyr__wide_ease_in_cubic},
        {5, vyr__ease_out_cubic, vyr__wide_ease_out_cubic},
        {6, vyr__ease_in_out_cubic, vyr__wide_ease_in_out_cubic},
        {17, vyr__ease_smoothstep, vyr__wide_ease_smoothstep},
        {18, vyr__ease_out_in, vyr__wide_ease_out_in},
    };
    vyr_random_s random = vyr_CreateRandom(6);
    for (const Pair& pair : pairs) {
        EXPECT_EQ(vyr__wide_easing_for_type(pair.type), pair.wide);
        EXPECT_EQ(wide_lanes(pair.wide(_mm_set1_ps(0.5f))).v[0], pair.scalar(0.5f)) << pair.type;
        for (int i = 0; i < kSamples; ++i) {
            const __m128 t = random_lanes(&random, 0, 1);
            const Lanes in = wide_lanes(t), out = wide_lanes(pair.wide(t));
            for (int k = 0; k < 4; ++k) ASSERT_EQ(out.v[k], pair.scalar(in.v[k])) << pair.type << " t " << in.v[k];
        }
    }
    EXPECT_EQ(wide_lanes(vyr__wide_ease_in_out_cubic(_mm_set1_ps(0.5f))).v[0], 0.5f);
    EXPECT_EQ(wide_lanes(vyr__wide_ease_out_in(_mm_set1_ps(0.5f))).v[0], 0.5f);
    EXPECT_EQ(vyr__wide_easing_for_type(99), vyr__wide_ease_linear);
}

TEST(WideMaths, CatmullRomFollowsTheArraysForm) {
    constexpr uint32_t kNodes = 64;
    float xs[kNodes], ys[kNodes], zs[kNodes];
    vyr_random_s random = vyr_CreateRandom(7);
    for (uint32_t i = 0; i < kNodes; ++i) {
        xs[i] = vyr_RandomRangeFromTo(&random, -50, 50);
        ys[i] = vyr_RandomRangeFromTo(&random, -50, 50);
        zs[i] = vyr_RandomRangeFromTo(&random, -50, 50);
    }
    for (int i = 0; i < kSamples; ++i) {
        int32_t indexes[4];
        for (int32_t& index : indexes) index = vyr_RandomRangeZeroToMaxInt(&random, kNodes - 4);
        const __m128 t = random_lanes(&random, 0, 1);
        __m128 x, y, z;
        vyr__wide_catmull_rom_spline_3d(_mm_loadu_si128((const __m128i*)indexes), t, xs, ys, zs, &x, &y, &z);
        const Lanes ts = wide_lanes(t), rx = wide_lanes(x), ry = wide_lanes(y), rz = wide_lanes(z);
        for (int k = 0; k < 4; ++k) {
            vyr_vec3_t expected;
            vyr__catmull_rom_spline_3d_soa(xs, ys, zs, (uint32_t)indexes[k], ts.v[k], &expected);
            ASSERT_EQ(rx.v[k], expected.x);
            ASSERT_EQ(ry.v[k], expected.y);
            ASSERT_EQ(rz.v[k], expected.z);
        }
    }
    // Ends: t = 0 is the lane's second point, t = 1 its third.
    __m128 x, y, z;
    const vyrWideArrayi indexes = _mm_setr_epi32(0, 5, 60, 17);
    vyr__wide_catmull_rom_spline_3d(indexes, _mm_setr_ps(0, 1, 0, 1), xs, ys, zs, &x, &y, &z);
    const Lanes rx = wide_lanes(x), rz = wide_lanes(z);
    EXPECT_EQ(rx.v[0], xs[1]);
    EXPECT_EQ(rx.v[1], xs[7]);
    EXPECT_EQ(rz.v[2], zs[61]);
    EXPECT_EQ(rz.v[3], zs[19]);
}

} // namespace

// Noise: the lattice hash pinned by hand, the fixed points of simplex and value noise, the 4-wide
// forms against the scalar forms bit for bit, the simplex gradient against finite differences of the
// noise, and curl noise against its definition from three gradients.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "maths/noise.h"

namespace {

struct point_t {
    float x, y, z;
};

uint32_t bits(float value) {
    uint32_t u;
    memcpy(&u, &value, 4);
    return u;
}

float lane(__m128 v, int i) {
    float f[4];
    _mm_storeu_ps(f, v);
    return f[i];
}

__m128 lanes(const point_t* p, float point_t::*axis) {
    return _mm_setr_ps(p[0].*axis, p[1].*axis, p[2].*axis, p[3].*axis);
}

// Random points in several ranges, plus the points where the algorithms have their corners: lattice
// points, the tie planes of the corner choice (x0 = y0, y0 = z0, x0 = z0), negative coordinates
// around the floor, large coordinates.
std::vector<point_t> test_points(uint32_t count) {
    std::mt19937 engine(20240611);
    std::vector<point_t> points;
    const float ranges[] = {1.0f, 8.0f, 100.0f, 50000.0f};
    for (uint32_t n = 0; n < count; ++n) {
        const float range = ranges[n % 4];
        std::uniform_real_distribution<float> coordinate(-range, range);
        point_t p = {coordinate(engine), coordinate(engine), coordinate(engine)};
        switch (n % 16) {
        case 5: p.y = p.x; break;                                     // x0 = y0 in the skewed cell
        case 6: p.z = p.y; break;                                     // y0 = z0
        case 7: p.z = p.x; break;                                     // x0 = z0
        case 8: p.y = p.z = p.x; break;                               // the main diagonal
        case 9: p = {floorf(p.x), floorf(p.y), floorf(p.z)}; break;  // lattice points
        default: break;
        }
        points.push_back(p);
    }
    return points;
}

TEST(Noise, LatticeHashPinnedByHand) {
    struct {
        int32_t i, j, k;
        uint32_t hash;
    } const cases[] = {
        {0, 0, 0, 0x00000000u}, // mixing 0 gives 0
        {1, 0, 0, 0x60134A8Bu}, // mix(1619)
        {0, 1, 0, 0xD56F35A8u}, // mix(31337)
        {0, 0, 1, 0xC49A631Cu}, // mix(6971)
        {1, 1, 1, 0x5D7AADF9u}, // mix(32956 ^ 6971)
        {-1, 2, -3, 0x92D4DE9Fu},
        {100000, -7, 123456, 0x4FA12457u}, // products wrap around 2^32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyr__noise_lattice_hash(c.i, c.j, c.k), c.hash) << c.i << "," << c.j << "," << c.k;
    }
    EXPECT_EQ(vyr__hash_mix32(1619u), 0x60134A8Bu);
}

TEST(Noise, SimplexIsZeroAtTheOrigin) {
    EXPECT_EQ(vyr__simplex_noise_3d(0, 0, 0), 0.0f);
    EXPECT_EQ(lane(vyr__wide_simplex_noise_3d(_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()), 0), 0.0f);
    float gx, gy, gz;
    vyr__simplex_noise_3d_gradient(0, 0, 0, &gx, &gy, &gz);
    // Only the first corner reaches the origin: r = 0.5, d = 0, so the gradient is r^4 g = g / 16
    // with g the gradient vector of hash 0 (u = x, v = y, both positive).
    EXPECT_EQ(gx, 0.0625f);
    EXPECT_EQ(gy, 0.0625f);
    EXPECT_EQ(gz, 0.0f);
}

TEST(Noise, ValueNoiseAtLatticePointsIsTheHashFields) {
    struct {
        int32_t i, j, k;
        float first, second, third; // (field * 0.0019569471 - 1) worked out by hand
    } const cases[] = {
        {0, 0, 0, -1.0f, -1.0f, -1.0f},
        {1, 0, 0, 0.0039138623f, -0.589041109f, 0.2739725621f},
        {0, 1, 0, -0.3307240918f, 0.9041095283f, -0.1702544296f},
        {-1, 2, -3, -0.4109589229f, -0.3913894519f, 0.3131115041f},
    };
    for (const auto& c : cases) {
        float a, b, t;
        const float returned = vyr__value_noise_3d((float)c.i, (float)c.j, (float)c.k, &a, &b, &t);
        EXPECT_NEAR(a, c.first, 1e-6f);
        EXPECT_NEAR(b, c.second, 1e-6f);
        EXPECT_NEAR(t, c.third, 1e-6f);
        EXPECT_EQ(returned, t);
        // Exactly the field values: every weight is 0, so the blend adds nothing.
        const uint32_t h = vyr__noise_lattice_hash(c.i, c.j, c.k);
        EXPECT_EQ(a, (float)((h >> 20) & 1023) * 0.0019569471f - 1.0f);
        EXPECT_EQ(b, (float)((h >> 10) & 1023) * 0.0019569471f - 1.0f);
        EXPECT_EQ(t, (float)(h & 1023) * 0.0019569471f - 1.0f);
    }
}

TEST(Noise, EqualLanesGiveEqualValues) {
    const __m128 x = _mm_setr_ps(0.3f, -4.7f, 0.3f, -4.7f);
    const __m128 y = _mm_setr_ps(1.9f, 12.25f, 1.9f, 12.25f);
    const __m128 z = _mm_setr_ps(-2.2f, 0.5f, -2.2f, 0.5f);
    __m128 out[4][3];
    out[0][0] = vyr__wide_simplex_noise_3d(x, y, z);
    vyr__wide_simplex_noise_3d_gradient(x, y, z, &out[1][0], &out[1][1], &out[1][2]);
    vyr__wide_value_noise_3d(x, y, z, &out[2][0], &out[2][1], &out[2][2]);
    vyr__wide_curl_noise_3d(x, y, z, _mm_set1_ps(0.25f), &out[3][0], &out[3][1], &out[3][2]);
    const int used[4] = {1, 3, 3, 3};
    for (int f = 0; f < 4; ++f) {
        for (int c = 0; c < used[f]; ++c) {
            EXPECT_EQ(bits(lane(out[f][c], 0)), bits(lane(out[f][c], 2))) << f << "/" << c;
            EXPECT_EQ(bits(lane(out[f][c], 1)), bits(lane(out[f][c], 3))) << f << "/" << c;
            EXPECT_NE(lane(out[f][c], 0), lane(out[f][c], 1)) << f << "/" << c;
        }
    }
}

// The 4-wide and scalar forms run the same operations, so they agree bit for bit.
TEST(Noise, WideFormsMatchScalarFormsBitForBit) {
    const std::vector<point_t> points = test_points(10000);
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> offsets(0.0f, 1.0f);
    for (size_t n = 0; n < points.size(); n += 4) {
        const point_t* p = &points[n];
        const __m128 x = lanes(p, &point_t::x), y = lanes(p, &point_t::y), z = lanes(p, &point_t::z);
        const float offset[4] = {offsets(engine), offsets(engine), offsets(engine), offsets(engine)};
        const __m128 simplex = vyr__wide_simplex_noise_3d(x, y, z);
        __m128 gx, gy, gz, v1, v2, v3, cx, cy, cz;
        vyr__wide_simplex_noise_3d_gradient(x, y, z, &gx, &gy, &gz);
        const __m128 returned = vyr__wide_value_noise_3d(x, y, z, &v1, &v2, &v3);
        vyr__wide_curl_noise_3d(x, y, z, _mm_loadu_ps(offset), &cx, &cy, &cz);
        for (int l = 0; l < 4; ++l) {
            float s_gx, s_gy, s_gz, s_v1, s_v2, s_v3, s_cx, s_cy, s_cz;
            const float s_simplex = vyr__simplex_noise_3d(p[l].x, p[l].y, p[l].z);
            vyr__simplex_noise_3d_gradient(p[l].x, p[l].y, p[l].z, &s_gx, &s_gy, &s_gz);
            const float s_returned = vyr__value_noise_3d(p[l].x, p[l].y, p[l].z, &s_v1, &s_v2, &s_v3);
            vyr__curl_noise_3d(p[l].x, p[l].y, p[l].z, offset[l], &s_cx, &s_cy, &s_cz);
            const uint32_t wide[] = {bits(lane(simplex, l)), bits(lane(gx, l)), bits(lane(gy, l)), bits(lane(gz, l)),
                                     bits(lane(v1, l)),      bits(lane(v2, l)), bits(lane(v3, l)), bits(lane(returned, l)),
                                     bits(lane(cx, l)),      bits(lane(cy, l)), bits(lane(cz, l))};
            const uint32_t scalar[] = {bits(s_simplex), bits(s_gx), bits(s_gy), bits(s_gz), bits(s_v1), bits(s_v2),
                                       bits(s_v3),      bits(s_returned), bits(s_cx), bits(s_cy), bits(s_cz)};
            for (int k = 0; k < 11; ++k) {
                ASSERT_EQ(wide[k], scalar[k]) << "output " << k << " at (" << p[l].x << ", " << p[l].y << ", "
                                              << p[l].z << ")";
            }
        }
    }
}

// Non-finite and huge inputs stay defined (the lattice conversion saturates like SSE does) and the
// two forms still agree; a NaN's sign and payload depend on operand order, so NaNs only need to
// match as NaNs.
bool same(float a, float b) {
    return (isnan(a) && isnan(b)) || bits(a) == bits(b);
}

TEST(Noise, NonFiniteAndHugeInputsAgree) {
    const point_t points[] = {{NAN, 0, 0}, {INFINITY, 1, 2}, {-INFINITY, 3e9f, -3e9f}, {1e30f, -1e30f, 5}, {3e9f, 2, -7}};
    for (const point_t& p : points) {
        const __m128 x = _mm_set1_ps(p.x), y = _mm_set1_ps(p.y), z = _mm_set1_ps(p.z);
        EXPECT_TRUE(same(lane(vyr__wide_simplex_noise_3d(x, y, z), 0), vyr__simplex_noise_3d(p.x, p.y, p.z)));
        __m128 a, b, c;
        float sa, sb, sc;
        vyr__wide_value_noise_3d(x, y, z, &a, &b, &c);
        vyr__value_noise_3d(p.x, p.y, p.z, &sa, &sb, &sc);
        EXPECT_TRUE(same(lane(a, 0), sa));
        EXPECT_TRUE(same(lane(c, 0), sc));
    }
    // Beyond 2^31 the lattice coordinate saturates, but the noise stays finite.
    EXPECT_TRUE(isfinite(vyr__simplex_noise_3d(3e9f, 2, -7)));
}

// The gradient is the derivative of noise / 32. Central differences with step h in float: the
// truncation error is O(h^2) and the rounding error about ulp(noise) / h; for coordinates within +-8
// the largest error seen over 300000 comparisons is 1.2e-5, against gradients of up to 0.089.
TEST(Noise, SimplexGradientMatchesFiniteDifferences) {
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> coordinate(-8.0f, 8.0f);
    const float h = 2e-3f;
    const float tolerance = 5e-5f;
    float largest_error = 0.0f, largest_gradient = 0.0f;
    for (int n = 0; n < 2000; ++n) {
        const float p[3] = {coordinate(engine), coordinate(engine), coordinate(engine)};
        float g[3];
        vyr__simplex_noise_3d_gradient(p[0], p[1], p[2], &g[0], &g[1], &g[2]);
        for (int axis = 0; axis < 3; ++axis) {
            float plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]};
            plus[axis] += h;
            minus[axis] -= h;
            const float step = plus[axis] - minus[axis]; // the step the floats really took
            const float difference = (vyr__simplex_noise_3d(plus[0], plus[1], plus[2]) -
                                      vyr__simplex_noise_3d(minus[0], minus[1], minus[2])) /
                                     32.0f / step;
            ASSERT_NEAR(g[axis], difference, tolerance) << "axis " << axis << " at (" << p[0] << ", " << p[1] << ", "
                                                        << p[2] << ")";
            largest_error = fmaxf(largest_error, fabsf(g[axis] - difference));
            largest_gradient = fmaxf(largest_gradient, fabsf(g[axis]));
        }
    }
    EXPECT_GT(largest_gradient, 0.05f); // the comparison was not vacuous
    RecordProperty("largest_error", std::to_string(largest_error));
}

TEST(Noise, CurlIsBuiltFromThreeShiftedGradients) {
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int n = 0; n < 200; ++n) {
        const float x = coordinate(engine), y = coordinate(engine), z = coordinate(engine);
        const float offset = coordinate(engine);
        float g0[3], g1[3], g2[3];
        vyr__simplex_noise_3d_gradient(x, y, z, &g0[0], &g0[1], &g0[2]);
        const float s1 = 100.0f + offset, s2 = 200.0f + offset;
        vyr__simplex_noise_3d_gradient(x + s1, y + s1, z + s1, &g1[0], &g1[1], &g1[2]);
        vyr__simplex_noise_3d_gradient(x + s2, y + s2, z + s2, &g2[0], &g2[1], &g2[2]);
        float c[3];
        vyr__curl_noise_3d(x, y, z, offset, &c[0], &c[1], &c[2]);
        EXPECT_EQ(c[0], g2[1] - g1[2]);
        EXPECT_EQ(c[1], g0[2] - g2[0]);
        EXPECT_EQ(c[2], g1[0] - g0[1]);
    }
}

// Simplex noise with this kernel and scale stays within about +-0.42 (the extreme seen over 4 million
// points is 0.41615); value-noise components stay within the field range.
TEST(Noise, ValuesStayInRange) {
    const std::vector<point_t> points = test_points(4000);
    float low = 0, high = 0;
    for (const point_t& p : points) {
        const float n = vyr__simplex_noise_3d(p.x, p.y, p.z);
        low = fminf(low, n);
        high = fmaxf(high, n);
        float a, b, c;
        vyr__value_noise_3d(p.x, p.y, p.z, &a, &b, &c);
        for (float v : {a, b, c}) {
            ASSERT_GE(v, -1.0f);
            ASSERT_LE(v, 1.0022f); // field 1023 is the largest
        }
    }
    EXPECT_GE(low, -0.42f);
    EXPECT_LE(high, 0.42f);
    EXPECT_LT(low, -0.3f);
    EXPECT_GT(high, 0.3f);
}

} // namespace

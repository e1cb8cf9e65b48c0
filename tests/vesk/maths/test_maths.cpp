// The renderer's vector and matrix maths: products and inverse against double-precision
// references, the camera matrices by where they send known points, frustum planes, and tables of
// packed fields and half floats worked out by hand.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "support/vesk/maths_reference.h"
#include "vesk/vesk.h"

using namespace test_kit;

namespace {

constexpr double kPi = 3.14159265358979323846;

const double kMatrixA[4][4] = {{2, -1, 0.5, 3}, {0.25, 4, -2, 1}, {1, 0, 3, -1}, {0.5, 2, 1, 1}};
const double kMatrixB[4][4] = {{1, 2, 0, -1}, {-3, 0.5, 1, 2}, {0, 1, -1, 4}, {2, 0, 1, 1}};

double depth_of(const vesk_matrix4& projection, double eye_z) {
    double in[4] = {0, 0, eye_z, 1}, out[4];
    apply(to_rows(projection), in, out);
    return out[2] / out[3];
}

float bits_to_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The value a half float stands for, decoded by the IEEE layout.
double half_value(uint16_t h) {
    int exponent = (h >> 10) & 0x1F;
    int mantissa = h & 0x3FF;
    double sign = (h & 0x8000) ? -1.0 : 1.0;
    if (exponent == 0) return sign * mantissa * pow(2.0, -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    return sign * (1.0 + mantissa / 1024.0) * pow(2.0, exponent - 15);
}

}  // namespace

//-------------------------------------------------------------------------------------------------
// Vectors and scalars
//-------------------------------------------------------------------------------------------------

TEST(VeskMaths, VectorArithmeticMatchesHandWorkedValues) {
    vesk_vec3 a = vesk_Vec3Set(1, 2, 3), b = vesk_Vec3Set(4, -5, 6);
    vesk_vec3 cross = vesk_CrossProduct(a, b);  // (2·6 − 3·(−5), 3·4 − 1·6, 1·(−5) − 2·4)
    EXPECT_EQ(cross.x, 27.0f);
    EXPECT_EQ(cross.y, 6.0f);
    EXPECT_EQ(cross.z, -13.0f);
    EXPECT_EQ(vesk_DotProduct3(a, b), 12.0f);
    EXPECT_EQ(vesk_DotProduct4(vesk_Vec4Set(1, 2, 3, 4), vesk_Vec4Set1(2)), 20.0f);
    EXPECT_EQ(vesk_LengthVec3NS(a), 14.0f);
    EXPECT_FLOAT_EQ(vesk_LengthVec3(a), (float)sqrt(14.0));
    EXPECT_EQ(vesk_LengthVec2(vesk_Vec2Set(3, 4)), 5.0f);
    EXPECT_EQ(vesk_LengthVec4NS(vesk_Vec4Set(1, 1, 1, 1)), 4.0f);
    EXPECT_EQ(vesk_Distance(1, 1, 4, 5), 5.0f);

    vesk_vec3 flipped = vesk_FlipVec3(a);
    EXPECT_EQ(flipped.z, -3.0f);
    vesk_vec4 quotient = vesk_DivVec4(vesk_Vec4Set(1, 2, 3, 4), vesk_Vec4Set(2, 4, 6, 8));
    EXPECT_EQ(quotient.w, 0.5f);
    vesk_ivec3 sum = vesk_AddiVec3({1, -2, 3}, {10, 20, -30});
    EXPECT_EQ(sum.y, 18);
    EXPECT_EQ(sum.z, -27);

    vesk_vec3 unit = vesk_NormalizeVec3(vesk_Vec3Set(0, 3, 4));
    EXPECT_FLOAT_EQ(unit.y, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    vesk_vec3 zero = vesk_NormalizeVec3(vesk_Vec3Set1(0));  // no check: callers test for finiteness
    EXPECT_TRUE(isnan(zero.x) && isnan(zero.y) && isnan(zero.z));
}

TEST(VeskMaths, InterpolationAnglesAndColours) {
    EXPECT_FLOAT_EQ(vesk_Lerp(2, 10, 0.25f), 4.0f);
    vesk_vec3 from = {0, 10, -4}, to = {8, 20, 4};
    vesk_vec3 mid = vesk_LerpVec3(&from, &to, 0.75f);
    EXPECT_FLOAT_EQ(mid.x, 6.0f);
    EXPECT_FLOAT_EQ(mid.y, 17.5f);
    EXPECT_FLOAT_EQ(mid.z, 2.0f);

    EXPECT_NEAR(vesk_Radians(180), kPi, 1e-6);
    EXPECT_NEAR(vesk_Degrees((float)(kPi / 2)), 90.0, 1e-4);

    EXPECT_EQ(vesk_ColorSet(0x1FF, 0x02, 0x103, 0x04), 0x040302FFu);  // each channel keeps its low 8 bits
    EXPECT_EQ(vesk_ColorSet1(0xAB), 0xABABABABu);
}

// Encoding a linear intensity for display brightens it (0.5 → about 0.73); raising to 2.2 would
// darken it, which is the decoding direction.
TEST(VeskMaths, LinearToSRGBEncodes) {
    for (double x : {0.0, 0.05, 0.5, 0.8, 1.0})
        EXPECT_NEAR(vesk_LinearToSRGB((float)x), pow(x, 1.0 / 2.2), 1e-6) << x;
    EXPECT_GT(vesk_LinearToSRGB(0.5f), 0.5f);
}

//-------------------------------------------------------------------------------------------------
// Matrices
//-------------------------------------------------------------------------------------------------

TEST(VeskMaths, ProductsMatchTheTextbookProduct) {
    vesk_matrix4 a = from_rows(kMatrixA), b = from_rows(kMatrixB);
    dmat4 expected = multiply(to_rows(a), to_rows(b));
    vesk_matrix4 product = vesk_MatrixTransform(&a, &b);
    expect_matrix_near(product, expected, 1e-5);

    double in[4] = {0.5, -2, 3, 1}, out[4];
    apply(to_rows(a), in, out);
    vesk_vec4 v = vesk_MatrixTransformVector(&a, vesk_Vec4Set(0.5f, -2, 3, 1));
    EXPECT_NEAR(v.x, out[0], 1e-5);
    EXPECT_NEAR(v.y, out[1], 1e-5);
    EXPECT_NEAR(v.z, out[2], 1e-5);
    EXPECT_NEAR(v.w, out[3], 1e-5);

    vesk_matrix4 transposed = vesk_TransposeMatrix4(&a);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(element(transposed, r, c), kMatrixA[c][r]);

    vesk_vec4 s = vesk_Vec4Set(2, 3, -1, 0.5f);
    vesk_matrix4 scaled = vesk_ScaleMatrix4x4(&a, &s);  // column i times s[i]
    EXPECT_EQ(element(scaled, 1, 1), 12.0f);
    EXPECT_EQ(element(scaled, 2, 2), -3.0f);
    EXPECT_EQ(element(scaled, 0, 3), 1.5f);
    vesk_matrix4 all_scaled = vesk_ScaleMatrix4(&a, -2);
    EXPECT_EQ(element(all_scaled, 1, 0), -0.5f);

    vesk_matrix4 identity = vesk_M4(1);
    expect_matrix_near(vesk_MatrixTransform(&identity, &a), to_rows(a), 0);
    vesk_matrix4 columns = vesk_M4SetWithVecs({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    EXPECT_EQ(element(columns, 3, 1), 8.0f);
    EXPECT_EQ(element(columns, 0, 3), 13.0f);
}

TEST(VeskMaths, TranslationTimesRotationRotatesFirst) {
    vesk_matrix4 translation = vesk_M4(1);
    translation.v[3] = {10, 20, 30, 1};
    vesk_matrix4 rotation = vesk_Matrix4RotateZ((float)(kPi / 2));
    vesk_matrix4 both = vesk_MatrixTransform(&translation, &rotation);
    // RotateZ turns a column vector by −angle: (1, 0, 0) → (cos, −sin, 0) = (0, −1, 0); then +translation.
    vesk_vec4 p = vesk_MatrixTransformVector(&both, vesk_Vec4Set(1, 0, 0, 1));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 19, 1e-5);
    EXPECT_NEAR(p.z, 30, 1e-5);
    EXPECT_EQ(p.w, 1.0f);
}

TEST(VeskMaths, AxisRotationsTurnByMinusTheAngle) {
    double angle = 0.4;
    struct Case {
        vesk_matrix4 rotation;
        vesk_vec4 in;
        double x, y, z;
    } cases[] = {
        {vesk_Matrix4RotateX((float)angle), {0, 1, 0, 0}, 0, cos(angle), -sin(angle)},
        {vesk_Matrix4RotateY((float)angle), {0, 0, 1, 0}, -sin(angle), 0, cos(angle)},
        {vesk_Matrix4RotateZ((float)angle), {1, 0, 0, 0}, cos(angle), -sin(angle), 0},
    };
    for (const Case& c : cases) {
        vesk_vec4 out = vesk_MatrixTransformVector(&c.rotation, c.in);
        EXPECT_NEAR(out.x, c.x, 1e-6);
        EXPECT_NEAR(out.y, c.y, 1e-6);
        EXPECT_NEAR(out.z, c.z, 1e-6);
    }
}

TEST(VeskMaths, InverseUndoesTheMatrix) {
    vesk_matrix4 a = from_rows(kMatrixA);
    vesk_matrix4 inverse = vesk_Inverse(&a);
    dmat4 identity;
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
    expect_matrix_near(vesk_M4(1), multiply(to_rows(a), to_rows(inverse)), 1e-5);
    expect_matrix_near(vesk_M4(1), multiply(to_rows(inverse), to_rows(a)), 1e-5);

    vesk_matrix4 projection = vesk_Perspective(1.2f, 1.5f, 0.1f, 100.0f);
    vesk_matrix4 inverse_projection = vesk_Inverse(&projection);
    expect_matrix_near(vesk_MatrixTransform(&projection, &inverse_projection), identity, 1e-4);

    vesk_matrix4 singular = vesk_M4(1);
    singular.v[2] = singular.v[1];  // two equal columns
    vesk_matrix4 none = vesk_Inverse(&singular);
    EXPECT_FALSE(isfinite(element(none, 0, 0)));
}

//-------------------------------------------------------------------------------------------------
// Camera matrices
//-------------------------------------------------------------------------------------------------

TEST(VeskMaths, PerspectiveMapsNearToZeroAndFarToOne) {
    vesk_matrix4 p = vesk_Perspective(1.5708f, 16.0f / 9.0f, 0.1f, 1000.0f);
    EXPECT_NEAR(element(p, 1, 1), 1.0, 1e-4);
    EXPECT_NEAR(element(p, 0, 0), 0.5625, 1e-4);
    EXPECT_NEAR(depth_of(p, -0.1), 0.0, 1e-6);
    EXPECT_NEAR(depth_of(p, -1000.0), 1.0, 1e-6);
    EXPECT_EQ(element(p, 3, 2), -1.0f);
    EXPECT_EQ(element(p, 3, 3), 0.0f);
    expect_matrix_near(p, reference_perspective(1.5708, 16.0 / 9.0, 0.1, 1000.0), 1e-4);

    // Half the field of view up at eye depth 1 lands on the top edge: no y flip.
    double in[4] = {0, tan(0.5), -1, 1}, out[4];
    apply(to_rows(vesk_Perspective(1.0f, 1.0f, 0.5f, 10.0f)), in, out);
    EXPECT_NEAR(out[1] / out[3], 1.0, 1e-6);
}

TEST(VeskMaths, OrthoMapsTheBoxToClipSpace) {
    vesk_matrix4 o = vesk_Ortho(-4, 12, -3, 5, 0.5f, 20.5f);
    struct Case {
        double x, y, z, ndc_x, ndc_y, depth;
    } cases[] = {
        {-4, -3, -0.5, -1, -1, 0},
        {12, 5, -20.5, 1, 1, 1},
        {4, 1, -10.5, 0, 0, 0.5},
    };
    for (const Case& c : cases) {
        double in[4] = {c.x, c.y, c.z, 1}, out[4];
        apply(to_rows(o), in, out);
        EXPECT_NEAR(out[0], c.ndc_x, 1e-6);
        EXPECT_NEAR(out[1], c.ndc_y, 1e-6);
        EXPECT_NEAR(out[2], c.depth, 1e-6);
        EXPECT_EQ(out[3], 1.0);
    }
}

TEST(VeskMaths, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    vesk_matrix4 view = vesk_LookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    dmat4 expected;
    for (int i = 0; i < 4; ++i) expected.m[i][i] = 1;
    expected.m[2][3] = -5;
    expect_matrix_near(view, expected, 1e-6);

    // An arbitrary view: the eye goes to the origin, the centre onto the −z axis, up stays up.
    dvec3 eye = {1, 2, 3}, center = {4, -1, 2};
    vesk_matrix4 tilted = vesk_LookAt({1, 2, 3}, {4, -1, 2}, {0, 1, 0});
    dmat4 rows = to_rows(tilted);
    double e[4] = {eye.x, eye.y, eye.z, 1}, c[4] = {center.x, center.y, center.z, 1}, out[4];
    apply(rows, e, out);
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 0, 1e-5);
    EXPECT_NEAR(out[2], 0, 1e-5);
    apply(rows, c, out);
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 0, 1e-5);
    EXPECT_NEAR(out[2], -sqrt(dot(sub(center, eye), sub(center, eye))), 1e-5);
    double world_up[4] = {0, 1, 0, 0};
    apply(rows, world_up, out);
    EXPECT_NEAR(out[0], 0, 1e-6);  // no roll: world up has no screen-x component
    EXPECT_GT(out[1], 0);
}

//-------------------------------------------------------------------------------------------------
// Frustum planes
//-------------------------------------------------------------------------------------------------

class VeskFrustum : public ::testing::Test {
protected:
    // A camera at (0, 0, 10) looking down −z: near 1, far 50, 90° vertical field, square aspect.
    void SetUp() override {
        vesk_matrix4 view = vesk_LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        vesk_matrix4 projection = vesk_Perspective((float)(kPi / 2), 1.0f, 1.0f, 50.0f);
        vesk_CalculateFrustumPlanes(&view, &projection, planes);
    }
    bool point_in(float x, float y, float z) {
        vesk_vec3 p = {x, y, z};
        return vesk_IsPointInFrustum(planes, &p);
    }
    vesk_vec4 planes[6];
};

TEST_F(VeskFrustum, PointsInsideAndBeyondEachPlane) {
    for (const vesk_vec4& plane : planes)
        EXPECT_NEAR(sqrt((double)plane.x * plane.x + (double)plane.y * plane.y + (double)plane.z * plane.z), 1.0, 1e-6);
    // Eye depth d is world z = 10 − d; the half-width at depth d is d (90° field).
    EXPECT_TRUE(point_in(0, 0, 0));
    EXPECT_TRUE(point_in(9.9f, -9.9f, 0));
    EXPECT_FALSE(point_in(10.1f, 0, 0));
    EXPECT_FALSE(point_in(-10.1f, 0, 0));
    EXPECT_FALSE(point_in(0, 10.1f, 0));
    EXPECT_FALSE(point_in(0, -10.1f, 0));
    EXPECT_FALSE(point_in(0, 0, 10 - 50.5f));  // beyond far
    EXPECT_TRUE(point_in(0, 0, 10 - 49.5f));
    EXPECT_TRUE(point_in(0, 0, 10 - 1.01f));
}

// With depth 0..1 the near plane is where clip z reaches 0. Built as for a −1..1 depth range, it
// would sit at about half the near distance and let closer points through.
TEST_F(VeskFrustum, NearPlaneSitsAtTheNearDistance) {
    EXPECT_FALSE(point_in(0, 0, 10 - 0.99f));
    EXPECT_FALSE(point_in(0, 0, 10 - 0.7f));
    vesk_vec3 centre = {0, 0, 10 - 0.7f};
    EXPECT_FALSE(vesk_IsSphereInFrustum(planes, &centre, 0.2f));
    EXPECT_TRUE(vesk_IsSphereInFrustum(planes, &centre, 0.4f));
}

TEST_F(VeskFrustum, SpheresTouchingFromOutsideAreOutside) {
    vesk_vec3 beyond_far = {0, 0, 10 - 52.0f};
    EXPECT_FALSE(vesk_IsSphereInFrustum(planes, &beyond_far, 1.5f));
    EXPECT_TRUE(vesk_IsSphereInFrustum(planes, &beyond_far, 2.5f));
    // The far plane is exactly 2 from the centre: touching from outside counts as outside.
    EXPECT_FALSE(vesk_IsSphereInFrustum(planes, &beyond_far, 2.0f));
    vesk_vec3 inside = {0, 0, 0};
    EXPECT_TRUE(vesk_IsSphereInFrustum(planes, &inside, 0.1f));
}

//-------------------------------------------------------------------------------------------------
// Packing
//-------------------------------------------------------------------------------------------------

TEST(VeskPacking, FieldsWorkedByHand) {
    struct Case {
        const char* what;
        uint64_t actual, expected;
    };
    vesk_vec3 unit_x_half_y = {1, 0.5f, 0}, x_minus_z = {1, 0, -1};
    const Case cases[] = {
        {"4 snorm", vesk_Pack16bit4SNorm(1, -1, 0.5f, 0), 0x00003FFF80017FFFull},
        {"2 snorm", vesk_Pack16bit2SNorm(-0.5f, 0.25f), 0x1FFFC001u},  // −16383 → 0xC001, 8191 → 0x1FFF
        {"2 scaled", vesk_Pack16bit2SScaled(-1, 1, 1), 0x7FFF8001u},
        {"4 scaled", vesk_Pack16bit4SScaled(1, -2, 3, 0, 2, 3), 0x00007FFF80013FFFull},
        {"zw packed", vesk_Pack16bit4SScaledZWPacked(0xDEADBEEFu, 0.5f, -0.5f, 1), 0xDEADBEEFC0013FFFull},
        {"stretch", vesk_Pack16bitStretch(10, -1), 0x80011999u},  // 6553.4 → 6553
        {"8 bit", vesk_Pack8bit(1, -1, 0.5f), 0x003F817Fu},
        {"8 bit x3", vesk_Pack8bitx3(&unit_x_half_y), 0x00FF7F00u},
        {"10 bit", vesk_Pack10bit(&x_minus_z, 3), 0xDFF00201u},  // 511 << 20 | 0x201 | 3 << 30
        {"10 bit extra", vesk_Pack10bit(&x_minus_z, 6), 0x9FF00201u},  // only the low two bits of 6
        {"4 half", vesk_Pack16bit4SFloat(1, -2, 0.5f, 65504), 0x7BFF3800C0003C00ull},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what << std::hex << " got 0x" << c.actual;
}

// Values beyond a field hold at its limit instead of wrapping round to the other sign (1.01 as a
// snorm would otherwise come back as about −0.99), and NaN packs as 0.
TEST(VeskPacking, OutOfRangeValuesSaturate) {
    vesk_vec3 big = {2, -3, 1e30f}, negative = {-0.5f, 1.5f, NAN};
    struct Case {
        const char* what;
        uint64_t actual, expected;
    };
    const Case cases[] = {
        {"snorm above", vesk_Pack16bit2SNorm(1.01f, -1.01f), 0x80007FFFu},
        {"snorm nan", vesk_Pack16bit2SNorm(NAN, 1e30f), 0x7FFF0000u},
        {"scaled by zero", vesk_Pack16bit2SScaled(1, -1, 0), 0x80007FFFu},
        {"stretch above", vesk_Pack16bitStretch(60, 0), 0x00007FFFu},
        {"8 bit", vesk_Pack8bit(1.5f, -1.5f, 0), 0x0000807Fu},
        {"8 bit x3 unsigned", vesk_Pack8bitx3(&negative), 0x0000FF00u},  // x −0.5 → 0, y 1.5 → 255, z NaN → 0
        {"10 bit", vesk_Pack10bit(&big, 0), 0x1FF801FFu},  // x 511, y −512 → 0x200, z 511
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what << std::hex << " got 0x" << c.actual;
}

TEST(VeskPacking, HalfFloatTable) {
    struct Case {
        float in;
        uint16_t expected;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65535.0f, 0x7BFF},        // below 65536 the largest finite half, by truncation
        {65536.0f, 0x7C00},
        {1e6f, 0x7C00},
        {-1e6f, 0xFC00},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
        {NAN, 0x7E00},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {0x1p-14f, 0x0400},       // smallest normal half
        {0x1p-15f, 0x0200},       // subnormal
        {0x1p-20f, 0x0010},
        {0x1p-24f, 0x0001},       // smallest subnormal half
        {0x1p-25f, 0x0000},       // truncated to zero
        {-0x1p-26f, 0x8000},
        {1.0f + 0x1p-10f, 0x3C01},
        {1.0f + 0x3p-12f, 0x3C00}, // rounding would give 0x3C01; truncation never rounds up
    };
    for (const Case& c : cases)
        EXPECT_EQ(vesk_FloatToHalf(c.in), c.expected) << c.in << std::hex << " got 0x" << vesk_FloatToHalf(c.in);
}

// Across the whole finite range of a half, the packed value never exceeds the float's magnitude and
// falls short of it by less than one step of the half's precision there.
TEST(VeskPacking, HalfFloatTruncatesAcrossTheRange) {
    for (uint32_t bits = 0x33000000u; bits < 0x47800000u; bits += 0x1357u) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            float f = bits_to_float(bits | sign);
            double magnitude = fabs((double)f);
            double packed = half_value(vesk_FloatToHalf(f));
            ASSERT_EQ(packed < 0, sign != 0 && packed != 0) << f;
            double step = magnitude < 0x1p-14 ? 0x1p-24 : pow(2.0, floor(log2(magnitude)) - 10);
            ASSERT_LE(fabs(packed), magnitude) << f;
            ASSERT_LT(magnitude - fabs(packed), step) << f;
        }
    }
}

TEST(VeskMaths, PowersOfTwo) {
    struct Case {
        uint64_t n, next, round_up;
    } cases[] = {
        {0, 1, 0},
        {1, 2, 1},
        {3, 4, 4},
        {200, 256, 256},
        {256, 512, 256},
        {(1ull << 40) + 1, 1ull << 41, 1ull << 41},
        {(1ull << 63) - 1, 1ull << 63, 1ull << 63},
        {1ull << 63, 0, 1ull << 63},  // nothing above it fits in 64 bits
        {(1ull << 63) + 1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk_GetNextPower(c.n), c.next) << c.n;
        EXPECT_EQ(vesk_RoundUpToNearestPower(c.n), c.round_up) << c.n;
    }
}

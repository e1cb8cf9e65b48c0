// Scalar maths: lengths, the rotation convention pinned by known rotations, world transforms, cones,
// the face-turning angles (checked by turning the face with them), easing curves and Catmull-Rom ends.

#include <gtest/gtest.h>

#include <math.h>

#include "vyrelight.h"

namespace {

// Checks the scalar vector, quaternion, cone, easing and spline functions against hand-worked
// values, and against each other over random input. EulerQuaternionsTurnKnownVectors pins the
// rotation convention that the later tests lean on: angles solved for a face or a camera are
// turned back into a quaternion, applied to the face's axis and compared with the wanted
// direction. Tests that draw random input seed their own generator with a fixed number and pass it
// to the helpers by pointer, so they share no state, run in any order and repeat the same inputs.
constexpr float kHalfPi = 1.5707964f;

// Uses EXPECT, so a mismatch in x still lets y and z be reported. A tolerance of 0 asks for equal
// values, which the spline test relies on.
void expect_near_vec3(vyr_vec3_t actual, vyr_vec3_t expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// For two unit vectors this is close to the angle between them in radians, so a limit of 2e-3
// means about 0.11 degrees. A NaN component makes the result NaN, which fails the ASSERT_LT checks
// instead of slipping through.
float distance(vyr_vec3_t a, vyr_vec3_t b) {
    return vyr__length_vec3({a.x - b.x, a.y - b.y, a.z - b.z});
}

// Draws points in the cube from -1 to 1 until one lies inside the unit ball. Without the upper
// bound the directions would crowd toward the cube's corners; the lower bound drops points so
// short that normalising them would magnify rounding. About half the draws are accepted, so the
// number of generator steps per call varies.
vyr_vec3_t random_unit(vyr_random_s* random) {
    for (;;) {
        const vyr_vec3_t v = {vyr_RandomRangeFromTo(random, -1.0f, 1.0f), vyr_RandomRangeFromTo(random, -1.0f, 1.0f),
                              vyr_RandomRangeFromTo(random, -1.0f, 1.0f)};
        const float length = vyr__length_vec3(v);
        if (length > 0.05f && length <= 1.0f) return vyr__normalize_vec3(v);
    }
}

// The range of -4 to 4 reaches past a half-turn on both sides, so angles that wrap round are
// covered too.
vyr_quaternion_t random_rotation(vyr_random_s* random) {
    return vyr__euler_to_quaternion(vyr_RandomRangeFromTo(random, -4.0f, 4.0f),
                                    vyr_RandomRangeFromTo(random, -4.0f, 4.0f),
                                    vyr_RandomRangeFromTo(random, -4.0f, 4.0f));
}

TEST(Maths, LengthsAndNormalisation) {
    EXPECT_FLOAT_EQ(vyr__length_vec3({3.0f, 4.0f, 12.0f}), 13.0f);
    // One Newton step leaves the fast length within 0.2 % of the exact one.
    for (vyr_vec3_t v : {vyr_vec3_t{1, 0, 0}, vyr_vec3_t{3, 4, 12}, vyr_vec3_t{1e-3f, 2e-3f, 0}, vyr_vec3_t{-500, 20, 7}}) {
        const float exact = vyr__length_vec3(v);
        EXPECT_NEAR(vyr__vec3_length_fast(v), exact, exact * 0.002f);
    }
    // Holds the approximation itself in place: 1 / 0.9983071 is about 1.0017, inside the 0.2 %
    // allowed above. A more exact square root would fail here.
    EXPECT_NEAR(vyr__vec3_length_fast({1, 0, 0}), 1.0f / 0.9983071f, 1e-6f); // the estimate, not 1

    // A zero vector has no direction. It has to come back as exact zeros, not as the NaN that 0 /
    // 0 would give.
    const vyr_vec3_t zero = vyr__normalize_vec3({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    expect_near_vec3(vyr__normalize_vec3({0, -3, 4}), {0, -0.6f, 0.8f}, 1e-7f);

    EXPECT_FLOAT_EQ(vyr_DegreesToRadians(180.0f), 180.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(vyr_RadiansToDegrees(1.0f), 57.29578f);
}

TEST(Maths, EulerQuaternionsTurnKnownVectors) {
    const vyr_quaternion_t identity = vyr__euler_to_quaternion(0, 0, 0);
    EXPECT_EQ(identity.w, 1.0f);
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.y, 0.0f);
    EXPECT_EQ(identity.z, 0.0f);

    // Each case sets one angle to a quarter turn and picks a vector that this turn moves, which
    // shows the axis each angle works about: angles.x turns about y, angles.y about z and angles.z
    // about x.
    struct Case {
        vyr_vec3_t angles, from, to;
    };
    // The library's (conjugate) convention: these are the opposite turns of the textbook formula.
    const Case cases[] = {
        {{0, kHalfPi, 0}, {1, 0, 0}, {0, -1, 0}},
        {{kHalfPi, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, kHalfPi}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const vyr_quaternion_t q = vyr__euler_to_quaternion(c.angles.x, c.angles.y, c.angles.z);
        expect_near_vec3(vyr__rotate_vector_quaternion(q, c.from), c.to, 1e-6f);
        // The conjugate turns it back.
        expect_near_vec3(vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(q), c.to), c.from, 1e-6f);
    }
}

TEST(Maths, HamiltonProductTurnsByTheLeftFactorFirst) {
    vyr_random_s random = vyr_CreateRandom(11);
    for (int i = 0; i < 200; ++i) {
        const vyr_quaternion_t a = random_rotation(&random), b = random_rotation(&random);
        const vyr_vec3_t v = {vyr_RandomRangeFromTo(&random, -5, 5), vyr_RandomRangeFromTo(&random, -5, 5),
                              vyr_RandomRangeFromTo(&random, -5, 5)};
        // The operand order matters because rotations do not commute: a * b has to equal turning
        // by a and then by b. Swapping the factors would break each place that composes a local
        // rotation with a parent's.
        const vyr_vec3_t both = vyr__rotate_vector_quaternion(a * b, v);
        const vyr_vec3_t stepwise = vyr__rotate_vector_quaternion(b, vyr__rotate_vector_quaternion(a, v));
        ASSERT_LT(distance(both, stepwise), 1e-4f);
    }
}

TEST(Maths, Transform3dBuildsOnTheParent) {
    vyr_transform_state_s parent = {};
    parent.position = {1, 2, 3};
    parent.rotation = vyr__euler_to_quaternion(0, kHalfPi, 0); // (1, 0, 0) -> (0, -1, 0), (0, 1, 0) -> (1, 0, 0)
    parent.scale = 2.5f;

    float scale = 0;
    vyr_vec3_t position;
    vyr_quaternion_t rotation;
    const vyr_vec3_t angles = {kHalfPi, 0, 0};
    // The two vectors before the rotation output are added first, (1, 0, 0) + (0, 1, 0) = (1, 1,
    // 0), and the parent's rotation then turns the sum to (1, -1, 0). The parent's scale of 2.5 is
    // handed on through the scale output but does not stretch the offset, or x would end at 3.5
    // instead of 2.
    vyr__transform_3d(angles, &scale, &position, {1, 0, 0}, {0, 1, 0}, &rotation, &parent);
    EXPECT_EQ(scale, 2.5f);
    expect_near_vec3(position, {2, 1, 3}, 1e-6f); // (1, 2, 3) + turned (1, 1, 0)

    // World rotation = local ⊗ parent: the local turn first, then the parent's.
    const vyr_quaternion_t local = vyr__euler_to_quaternion(angles.x, angles.y, angles.z);
    const vyr_quaternion_t expected = local * parent.rotation;
    EXPECT_FLOAT_EQ(rotation.w, expected.w);
    EXPECT_FLOAT_EQ(rotation.x, expected.x);
    EXPECT_FLOAT_EQ(rotation.y, expected.y);
    EXPECT_FLOAT_EQ(rotation.z, expected.z);
    // (1, 0, 0) -> local (0, 0, 1) -> parent leaves z alone.
    expect_near_vec3(vyr__rotate_vector_quaternion(rotation, {1, 0, 0}), {0, 0, 1}, 1e-6f);
}

TEST(Maths, VectorInCone) {
    // Axis along -z: only z flips.
    expect_near_vec3(vyr__vector_in_cone({0, 0, -1}, 0.8f, 0.5f), {0.6f * cosf(0.5f), 0.6f * sinf(0.5f), -0.8f}, 1e-6f);
    // The arguments are the axis, the cosine of the angle away from it and the angle around it. A
    // cosine of 0.8 leaves a sine of sqrt(1 - 0.64) = 0.6, the radius of the circle on which x and
    // y lie.
    expect_near_vec3(vyr__vector_in_cone({0, 0, 1}, 0.8f, 0.5f), {0.6f * cosf(0.5f), 0.6f * sinf(0.5f), 0.8f}, 1e-6f);
    // The rotation axis is normalised with the fast inverse square root: not quite (1, 0, 0).
    const vyr_vec3_t along_x = vyr__vector_in_cone({1, 0, 0}, 1.0f, 0.0f);
    EXPECT_NEAR(along_x.x, 0.998307f, 1e-5f);
    EXPECT_NEAR(along_x.y, 0.0f, 1e-6f);
    EXPECT_NEAR(along_x.z, 0.0f, 1e-6f);
    // A cosine a rounding step above 1 gives the axis direction, not NaN.
    const vyr_vec3_t over = vyr__vector_in_cone({0, 0, 1}, 1.0000001f, 0.3f);
    // 1 - cos² is slightly negative here, and its plain square root would be NaN. NaN compares
    // unequal to 0, so these checks would catch it.
    EXPECT_EQ(over.x, 0.0f);
    EXPECT_EQ(over.y, 0.0f);

    // Random axes: the angle to the axis is the one asked for, within the fast normalisation's error.
    vyr_random_s random = vyr_CreateRandom(5);
    for (int i = 0; i < 1000; ++i) {
        const vyr_vec3_t axis = random_unit(&random);
        const float cos_theta = vyr_RandomRangeFromTo(&random, -1, 1);
        // 6.3 is just over a full turn (about 6.2832), so the whole circle round the axis is drawn
        // from.
        const vyr_vec3_t d = vyr__vector_in_cone(axis, cos_theta, vyr_RandomRangeFromTo(&random, 0, 6.3f));
        ASSERT_NEAR(vyr__length_vec3(d), 1.0f, 0.01f);
        ASSERT_NEAR(vyr__dot_vec3(d, axis), cos_theta, 0.01f);
    }
}

TEST(Maths, RandomVectorInConeCoversTheCap) {
    vyr_random_s random = vyr_CreateRandom(77);
    const float half_angle = 0.6f;
    const vyr_vec3_t axis = vyr__normalize_vec3({1, 2, -0.5f});
    double sum_cos = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const vyr_vec3_t d = vyr__random_vector_in_cone(&random, axis, half_angle);
        const float c = vyr__dot_vec3(d, axis);
        // The 0.01 of slack is for the fast normalisation, which can shorten the direction a
        // little and so lower its dot product with the axis.
        ASSERT_GE(c, cosf(half_angle) - 0.01f);
        sum_cos += c;
    }
    // Uniform over the cap: cos theta is uniform on [cos(half angle), 1].
    EXPECT_NEAR(sum_cos / n, (1.0 + cos(half_angle)) / 2.0, 0.003);

    // Two draws a direction, from the same generator state the same direction.
    vyr_random_s a = vyr_CreateRandom(9), b = vyr_CreateRandom(9);
    const vyr_vec3_t first = vyr__random_vector_in_cone(&a, {0, 0, 1}, 1.0f);
    // Stepping b twice by hand must leave both seed words equal to a's. A change in the number of
    // draws would shift each later value taken from the same generator.
    vyr_AdvanceRandom(&b);
    vyr_AdvanceRandom(&b);
    EXPECT_EQ(a.seeds[0], b.seeds[0]);
    EXPECT_EQ(a.seeds[1], b.seeds[1]);
    vyr_random_s c = vyr_CreateRandom(9);
    const vyr_vec3_t again = vyr__random_vector_in_cone(&c, {0, 0, 1}, 1.0f);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.z, again.z);
}

TEST(Maths, SolvedFaceAnglesTurnTheFaceOntoTheDirection) {
    // The index is the face value passed to the solver: 0 and 1 are +y and -y, 2 and 3 are +x and
    // -x, 4 and 5 are +z and -z.
    const vyr_vec3_t faces[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    vyr_random_s random = vyr_CreateRandom(3);
    for (uint32_t face = 0; face < 7; ++face) {
        const vyr_vec3_t f = faces[face < 6 ? face : 0]; // any value above 5 is +y
        const uint32_t face_value = face < 6 ? face : 9;
        for (int i = 0; i < 2000; ++i) {
            const vyr_vec3_t d = random_unit(&random);
            // Random starting angles show which component the solver keeps. The kept one also goes
            // into the quaternion below, so the two solved angles must work together with whatever
            // it holds.
            const vyr_vec3_t before = {vyr_RandomRangeFromTo(&random, -3, 3), vyr_RandomRangeFromTo(&random, -3, 3),
                                       vyr_RandomRangeFromTo(&random, -3, 3)};
            vyr_vec3_t angles = before;
            vyr__solve_face_rotations(d, face_value, &angles);
            if (face == 4 || face == 5) {
                // angles.y is the turn about z, which leaves a face along z where it is, so this
                // is the component kept for these two faces.
                ASSERT_EQ(angles.y, before.y);
            } else {
                ASSERT_EQ(angles.z, before.z); // the roll already there is kept
            }
            const vyr_quaternion_t q = vyr__euler_to_quaternion(angles.x, angles.y, angles.z);
            ASSERT_LT(distance(vyr__rotate_vector_quaternion(q, f), d), 2e-3f) << "face " << face;
        }
    }
}

TEST(Maths, CameraFacingTurnsPlusYTowardTheCamera) {
    vyr_random_s random = vyr_CreateRandom(21);
    for (int i = 0; i < 1000; ++i) {
        vyr_transform_state_s state = {};
        state.position = {vyr_RandomRangeFromTo(&random, -10, 10), vyr_RandomRangeFromTo(&random, -10, 10),
                          vyr_RandomRangeFromTo(&random, -10, 10)};
        state.rotation = random_rotation(&random);
        state.scale = 1;
        const vyr_vec3_t local = {vyr_RandomRangeFromTo(&random, -2, 2), vyr_RandomRangeFromTo(&random, -2, 2),
                                  vyr_RandomRangeFromTo(&random, -2, 2)};
        const vyr_vec3_t camera = {vyr_RandomRangeFromTo(&random, -20, 20), vyr_RandomRangeFromTo(&random, -20, 20),
                                   vyr_RandomRangeFromTo(&random, -20, 20)};
        // Starting from 5 exposes an angle that is not written. Unlike the face solver, this one
        // sets angles.z to 0 instead of keeping it.
        vyr_vec3_t angles = {5, 5, 5};
        ASSERT_TRUE(vyr__solve_camera_facing_rotations(camera, &state, local, &angles));
        EXPECT_EQ(angles.z, 0.0f);

        // The effect placed with these angles under this parent faces the camera with +y.
        float scale;
        vyr_vec3_t point;
        vyr_quaternion_t world;
        // Runs the solved angles through the parent as an effect would be placed: point is the
        // effect's world position and world its rotation, so the parent's own turn must already be
        // allowed for in the angles.
        vyr__transform_3d(angles, &scale, &point, local, {0, 0, 0}, &world, &state);
        const vyr_vec3_t to_camera = vyr__normalize_vec3({camera.x - point.x, camera.y - point.y, camera.z - point.z});
        ASSERT_LT(distance(vyr__rotate_vector_quaternion(world, {0, 1, 0}), to_camera), 2e-3f);
    }

    // The camera at the effect's point: no direction, angles untouched.
    vyr_transform_state_s state = {};
    state.position = {1, 2, 3};
    state.rotation = vyr__euler_to_quaternion(0.3f, 1.1f, -0.4f);
    vyr_vec3_t angles = {0.25f, 0.5f, 0.75f};
    const vyr_vec3_t local = {0.5f, 0, 0};
    const vyr_vec3_t at_point = vyr__rotate_vector_quaternion(state.rotation, local);
    const vyr_vec3_t camera = {1 + at_point.x, 2 + at_point.y, 3 + at_point.z};
    EXPECT_FALSE(vyr__solve_camera_facing_rotations(camera, &state, local, &angles));
    EXPECT_FALSE(vyr__solve_camera_facing_rotations({NAN, 0, 0}, &state, local, &angles));
    // Each coordinate fits in a float, but its square overflows to infinity, so no usable length
    // comes out and the call has to refuse.
    EXPECT_FALSE(vyr__solve_camera_facing_rotations({3e38f, -3e38f, 0}, &state, local, &angles));
    // Checked after all three refused calls, so none of them may have written even part of the
    // angles.
    EXPECT_EQ(angles.x, 0.25f);
    EXPECT_EQ(angles.y, 0.5f);
    EXPECT_EQ(angles.z, 0.75f);
}

TEST(Maths, EasingCurvesAndTheirTypes) {
    struct Case {
        uint32_t type;
        vyr_easing_function function;
        float at_quarter, at_half, at_three_quarters;
    };
    // Worked at a quarter: in cubic is 0.25³ = 0.015625, out cubic is 1 - 0.75³ = 0.578125, and
    // smoothstep is 0.25² * (3 - 0.5) = 0.15625. The out-in curve is ahead of linear at a quarter
    // and behind it at three quarters, so it is slowest in the middle.
    const Case cases[] = {
        {0, vyr__ease_constant, 0.0f, 0.0f, 0.0f},
        {1, vyr__ease_linear, 0.25f, 0.5f, 0.75f},
        {4, vyr__ease_in_cubic, 0.015625f, 0.125f, 0.421875f},
        {5, vyr__ease_out_cubic, 0.578125f, 0.875f, 0.984375f},
        {6, vyr__ease_in_out_cubic, 0.0625f, 0.5f, 0.9375f},
        {17, vyr__ease_smoothstep, 0.15625f, 0.5f, 0.84375f},
        {18, vyr__ease_out_in, 0.375f, 0.5f, 0.625f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__easing_for_type(c.type), c.function) << c.type;
        EXPECT_FLOAT_EQ(c.function(0.25f), c.at_quarter) << c.type;
        EXPECT_EQ(c.function(0.5f), c.at_half) << c.type;
        EXPECT_FLOAT_EQ(c.function(0.75f), c.at_three_quarters) << c.type;
        // The constant curve stays at 0 and does not reach 1, so the end checks leave it out.
        if (c.type != 0) {
            EXPECT_EQ(c.function(0.0f), 0.0f) << c.type;
            EXPECT_EQ(c.function(1.0f), 1.0f) << c.type;
        }
    }
    // Numbers without a curve of their own, in the gaps between the known types as well as past
    // them, fall back to linear, so an unknown type still gives a callable function.
    for (uint32_t other : {2u, 3u, 7u, 16u, 19u, 255u}) EXPECT_EQ(vyr__easing_for_type(other), vyr__ease_linear);
}

TEST(Maths, CatmullRomRunsFromP1ToP2) {
    // The fourth component is 9 in every node and must not affect the results.
    const vyr_vec4_t p[4] = {{-1, 0, 2, 9}, {0, 1, 3, 9}, {2, 1.5f, -1, 9}, {4, 0, 0, 9}};
    // The same four nodes behind a leading 7. With five entries, index 1 reads up to the last one,
    // and a form that ignored the index would pick up the 7.
    const float xs[5] = {7, -1, 0, 2, 4}, ys[5] = {7, 0, 1, 1.5f, 0}, zs[5] = {7, 2, 3, -1, 0};
    vyr_vec3_t out, soa;
    vyr__catmull_rom_spline_3d(p[0], p[1], p[2], p[3], 0.0f, &out);
    expect_near_vec3(out, {0, 1, 3}, 0);
    vyr__catmull_rom_spline_3d(p[0], p[1], p[2], p[3], 1.0f, &out);
    expect_near_vec3(out, {2, 1.5f, -1}, 0);

    // Gradient: (p2 - p0) / 2 at the start, (p3 - p1) / 2 at the end.
    vyr__catmull_rom_spline_gradient_3d(p[0], p[1], p[2], p[3], 0.0f, &out);
    // Worked through: (2 - -1) / 2 = 1.5, (1.5 - 0) / 2 = 0.75 and (-1 - 2) / 2 = -1.5.
    expect_near_vec3(out, {1.5f, 0.75f, -1.5f}, 1e-6f);
    vyr__catmull_rom_spline_gradient_3d(p[0], p[1], p[2], p[3], 1.0f, &out);
    expect_near_vec3(out, {2, -0.5f, -1.5f}, 1e-6f);

    // The arrays form reads entries index .. index + 3; the gradient form the first four it is given.
    for (float t : {0.0f, 0.3f, 0.5f, 0.99f, 1.0f}) {
        vyr__catmull_rom_spline_3d(p[0], p[1], p[2], p[3], t, &out);
        vyr__catmull_rom_spline_3d_soa(xs, ys, zs, 1, t, &soa);
        // Zero tolerance: both forms have to give equal results, so a change to the arithmetic of
        // one needs the same change in the other.
        expect_near_vec3(soa, out, 0);
        vyr__catmull_rom_spline_gradient_3d(p[0], p[1], p[2], p[3], t, &out);
        expect_near_vec3(vyr__catmull_rom_spline_gradient_3d_soa(xs + 1, ys + 1, zs + 1, t), out, 0);
    }
}

} // namespace

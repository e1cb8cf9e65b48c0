// Emission directions and the spawn micro-update: orienting by pitch, yaw and steps, the base
// direction of every mode, cone scatter and its draws, tilting path tangents; then, on a stage, the
// micro-update's splatter, stepped layouts, stored face normals, local directions, impulse and
// ordering records.

#include <math.h>

#include <vector>

#include "support/vyr/spawn_fixture.h"

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "maths/lane_trig.h"
#include "spawn/spawn_frame.h"

namespace {

using test_kit::Length;
using test_kit::Unpack10;

float Dot(vyr_vec3_t a, vyr_vec3_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The angle between a direction (normalised by the fast inverse square root, perhaps packed) and a unit axis.
float Angle(vyr_vec3_t d, vyr_vec3_t axis) {
    const float c = Dot(d, axis) / Length(d);
    return acosf(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c));
}

void ExpectNear(vyr_vec3_t actual, vyr_vec3_t expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A relative emitter state (no world rotation applied) of the given size.
vyr_particle_emitter_state_s EmitterState(float w = 2.0f, float h = 4.0f, float d = 6.0f) {
    vyr_particle_emitter_state_s state;
    memset((void*)&state, 0, sizeof state);
    state.rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    state.common.state_flags = VYR_STATE_RELATIVE_POSITION;
    state.emitter_size[0] = w;
    state.emitter_size[1] = h;
    state.emitter_size[2] = d;
    return state;
}

vyr_random_s Seeds() { return vyr_CreateRandom(1234); }

// ------------------------------------------------------------------------------------------------
// Orienting
// ------------------------------------------------------------------------------------------------

TEST(EmissionDirections, OrientTurnsByPitchYawAndSteps) {
    const float half_pi = VYR_PI * 0.5f;
    vyr_emission_step_s fan = {half_pi, 0.0f, 0.0f, 0.0f, 0};
    vyr_emission_step_s ring = {0.0f, sinf(0.5f), cosf(0.5f), 0.0f, 1};
    vyr_emission_step_s ring_turned = {half_pi, sinf(0.5f), cosf(0.5f), 0.0f, 1};
    struct Case {
        vyr_vec3_t v;
        float pitch, yaw;
        const vyr_emission_step_s* step;
        vyr_vec3_t expected;
    } cases[] = {
        {{0, 1, 0}, 0, 0, nullptr, {0, 1, 0}},
        {{0, 1, 0}, half_pi, 0, nullptr, {0, 0, 1}},              // pitch about x
        {{1, 0, 0}, 0, half_pi, nullptr, {0, 0, 1}},              // yaw about y
        {{0, 1, 0}, 0, 0, &fan, {-1, 0, 0}},                      // a Fan turns about the emitter's z axis
        {{0, 1, 0}, 0, 0, &ring, {0, cosf(0.5f), sinf(0.5f)}},    // a Ring tilts by its polar angle at azimuth 0
        {{0, 1, 0}, 0, 0, &ring_turned, {sinf(0.5f), cosf(0.5f), 0}}, // and goes round at azimuth theta
    };
    vyr_particle_emitter_state_s state = EmitterState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.x * 100 + c.expected.y * 10 + c.expected.z);
        ExpectNear(vyr__orient_emission_direction(state, vyr_emission_area, c.v, c.pitch, c.yaw, c.step), c.expected);
    }
}

TEST(EmissionDirections, CameraFacingPointEmittersSwizzleAndWorldEmittersTurn) {
    vyr_particle_emitter_state_s state = EmitterState();
    state.common.property_flags = VYR_PROPERTY_ORIENT_TO_CAMERA;
    const vyr_vec3_t v = {0.2f, 0.6f, -0.3f};
    for (uint32_t type : {vyr_emission_point, vyr_emission_user}) ExpectNear(vyr__orient_emission_direction(state, type, v, 0, 0, nullptr), {-0.6f, -0.3f, -0.2f});
    ExpectNear(vyr__orient_emission_direction(state, vyr_emission_area, v, 0, 0, nullptr), v);

    state.common.state_flags = 0; // not relative: carried by the world rotation
    state.rotation = vyr__euler_to_quaternion(0.3f, 0.7f, -0.4f);
    ExpectNear(vyr__orient_emission_direction(state, vyr_emission_area, v, 0, 0, nullptr), vyr__rotate_vector_quaternion(state.rotation, v));
}

// ------------------------------------------------------------------------------------------------
// Base directions
// ------------------------------------------------------------------------------------------------

TEST(EmissionDirections, BaseDirectionOfEveryMode) {
    const vyr_vec3_t p = {1.0f, -2.0f, 2.0f}; // length 3
    const vyr_vec3_t out = {1.0f / 3, -2.0f / 3, 2.0f / 3}, in = {-1.0f / 3, 2.0f / 3, -2.0f / 3}, up = {0, 1, 0};
    struct Case {
        uint32_t type, mode;
        vyr_vec3_t p;
        vyr_vec3_t expected;
    } cases[] = {
        {vyr_emission_point, vyr_direction_outwards, p, up},   // Point and User always go up
        {vyr_emission_user, vyr_direction_inwards, p, up},
        {vyr_emission_area, vyr_direction_outwards, p, out},
        {vyr_emission_area, vyr_direction_inwards, p, in},
        {vyr_emission_area, vyr_direction_specified, p, up},
        {vyr_emission_path, vyr_direction_path_gradient, p, up},
        {vyr_emission_area, vyr_direction_surface, p, up},     // an Area's faces take the stored normal instead
        {vyr_emission_area, vyr_direction_outwards, {0, 0, 0}, {2.0f / 7.4833147f, 4.0f / 7.4833147f, 6.0f / 7.4833147f}}, // the size at the origin
        // The ellipsoid's gradient: semi-axes 1, 2, 3 at (1, 0, 0) and (0, 0, 3).
        {vyr_emission_ellipse, vyr_direction_surface, {1, 0, 0}, {1, 0, 0}},
        {vyr_emission_icosphere, vyr_direction_surface, {0, 0, 3}, {0, 0, 1}},
        {vyr_emission_cylinder, vyr_direction_surface, {0, 2, 3}, {0, 0, 1}}, // a Cylinder's has no y part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.mode);
        vyr_particle_emitter_state_s state = EmitterState();
        vyr_random_s random = Seeds();
        const vyr_vec3_t d = vyr__get_emission_direction_3d(c.type, c.mode, &random, &state, nullptr, 0, 0, 0, c.p, {1, 1, 1});
        ExpectNear(d, c.expected, 2e-3f); // normalised with the fast inverse square root
        EXPECT_EQ(random.seeds[0], Seeds().seeds[0]) << "a range of 0 draws nothing";
    }
}

TEST(EmissionDirections, ZeroPositionAndSizeGiveAZeroDirection) {
    vyr_particle_emitter_state_s state = EmitterState(0, 0, 0);
    vyr_random_s random = Seeds();
    const vyr_vec3_t d = vyr__get_emission_direction_3d(vyr_emission_area, vyr_direction_outwards, &random, &state, nullptr, 0, 0, 0, {0, 0, 0}, {1, 1, 1});
    ExpectNear(d, {0, 0, 0}, 0.0f);
}

TEST(EmissionDirections, BothWaysAlternatesInwardsFirstAcrossCalls) {
    vyr_particle_emitter_state_s state = EmitterState();
    vyr_random_s random = Seeds();
    const vyr_vec3_t p = {0, 0, 2};
    for (int i = 0; i < 5; i++) {
        const vyr_vec3_t d = vyr__get_emission_direction_3d(vyr_emission_area, vyr_direction_both_ways, &random, &state, nullptr, 0, 0, 0, p, {1, 1, 1});
        EXPECT_NEAR(d.z, i % 2 == 0 ? -1.0f : 1.0f, 2e-3f) << i;
        EXPECT_EQ(state.both_ways_toggle, i % 2 == 0 ? 1.0f : 0.0f) << "the toggle is kept on the emitter";
    }
}

TEST(EmissionDirections, ConeScatterStaysWithinHalfTheRangeAndTakesTwoDraws) {
    vyr_particle_emitter_state_s state = EmitterState();
    const float range = 1.2f;
    vyr_random_s random = Seeds();
    double sum_x = 0, sum_z = 0;
    float widest = 0.0f;
    for (int i = 0; i < 10000; i++) {
        vyr_random_s expected = random;
        vyr_AdvanceRandom(&expected);
        vyr_AdvanceRandom(&expected);
        const vyr_vec3_t d = vyr__get_emission_direction_3d(vyr_emission_point, vyr_direction_specified, &random, &state, nullptr, 0, 0, range, {}, {1, 1, 1});
        ASSERT_EQ(random.seeds[0], expected.seeds[0]) << "two draws per scattered direction";
        ASSERT_NEAR(Length(d), 1.0f, 2e-3f);
        widest = fmaxf(widest, Angle(d, {0, 1, 0}));
        sum_x += d.x;
        sum_z += d.z;
    }
    EXPECT_LE(widest, range * 0.5f + 1e-4f);
    EXPECT_GE(widest, range * 0.5f - 0.02f) << "the cone is filled out to its rim";
    EXPECT_NEAR(sum_x / 10000, 0.0, 0.01);
    EXPECT_NEAR(sum_z / 10000, 0.0, 0.01);
}

// The spawn's sines, cosines and cone directions give the same bits one at a time and four lanes at
// a time, and stay close to libm's.
TEST(EmissionDirections, ConeDirectionsHaveTheSameBitsOneAtATimeAndFourWide) {
    const vyr_vec3_t axes[] = {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, -0.48f, 0.64f}};
    vyr_random_s random = Seeds();
    for (const vyr_vec3_t& axis : axes) {
        const vyr_cone_frame_s frame = vyr__cone_frame(axis);
        for (int i = 0; i < 4000; i++) {
            alignas(16) float angle[4], cosine[4];
            for (int k = 0; k < 4; k++) {
                angle[k] = (vyr_GenerateRandom(&random) - 0.5f) * 8.0f * VYR_PI;
                cosine[k] = 1.0f - vyr_GenerateRandom(&random) * 2.0f;
            }
            alignas(16) float s[4], c[4], x[4], y[4], z[4];
            __m128 ws, wc, wx, wy, wz;
            vyr__wide_lane_sin_cos(_mm_load_ps(angle), &ws, &wc);
            vyr__wide_vectors_in_cone_frame(frame, _mm_load_ps(cosine), _mm_load_ps(angle), &wx, &wy, &wz);
            _mm_store_ps(s, ws);
            _mm_store_ps(c, wc);
            _mm_store_ps(x, wx);
            _mm_store_ps(y, wy);
            _mm_store_ps(z, wz);
            for (int k = 0; k < 4; k++) {
                float one_s, one_c;
                vyr__lane_sin_cos(angle[k], &one_s, &one_c);
                ASSERT_EQ(vyr__float_bits(one_s), vyr__float_bits(s[k])) << angle[k];
                ASSERT_EQ(vyr__float_bits(one_c), vyr__float_bits(c[k])) << angle[k];
                ASSERT_NEAR(one_s, sinf(angle[k]), 2e-6f) << angle[k];
                ASSERT_NEAR(one_c, cosf(angle[k]), 2e-6f) << angle[k];
                const vyr_vec3_t d = vyr__vector_in_cone_frame(frame, cosine[k], angle[k]);
                ASSERT_EQ(vyr__float_bits(d.x), vyr__float_bits(x[k]));
                ASSERT_EQ(vyr__float_bits(d.y), vyr__float_bits(y[k]));
                ASSERT_EQ(vyr__float_bits(d.z), vyr__float_bits(z[k]));
                ASSERT_NEAR(Dot(d, axis), cosine[k], 5e-3f) << "at its angle from the axis (the turn axis takes the fast inverse root)";
            }
        }
    }
}

TEST(EmissionDirections, TiltTurnsATangentAboutItsOwnFrame) {
    struct Case {
        vyr_vec3_t d;
        float a, b;
    } cases[] = {{{3, 0, 0}, 0, 0}, {{1, 2, 3}, 0.4f, 0}, {{1, 2, 3}, 0, -0.7f}, {{0, 5, 0}, 0.3f, 0}, {{0, -1, 0.0001f}, 0, 0.5f}, {{0, 0, 0}, 0.2f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a * 10 + c.b);
        const vyr_vec3_t t = vyr__tilt_direction_relative_to_frame(c.d, c.a, c.b);
        const float length = Length(c.d);
        if (length == 0.0f) {
            ExpectNear(t, {0, 0, 0}, 0.0f);
            continue;
        }
        const vyr_vec3_t n = {c.d.x / length, c.d.y / length, c.d.z / length};
        EXPECT_NEAR(Length(t), 1.0f, 1e-5f);
        // One turn of a or b moves the direction by that angle; a near-vertical tangent still has a frame.
        EXPECT_NEAR(acosf(fminf(Dot(t, n), 1.0f)), fabsf(c.a) + fabsf(c.b), 2e-3f);
    }
}

// The tilt against values worked out by hand from its definition: the frame t = up x n (up the z
// axis for a near-vertical n), m = n x t, and the library's rotation of a vector by a quaternion
// (v + 2 (u x p) with u = w v + v x p), which turns the other way from the right-hand rule: the
// result is n turned by -b about m, then by -a about t.
TEST(EmissionDirections, TiltGivesTheWorkedDirections) {
    struct Case {
        vyr_vec3_t d;
        float a, b;
        vyr_vec3_t want;
    } cases[] = {
        {{1, 2, 3}, 0.4f, 0.0f, {0.1803f, 0.8214f, 0.5410f}},
        {{1, 2, 3}, 0.0f, -0.7f, {0.8156f, 0.4088f, 0.4095f}},
        {{1, 2, 3}, 0.4f, -0.7f, {0.7491f, 0.6283f, 0.2101f}},
        {{3, 0, 0}, 0.5f, 0.25f, {0.8503f, 0.4645f, 0.2474f}},
        {{0, 0, -2}, -0.6f, 0.3f, {0.2955f, -0.5394f, -0.7885f}},
        {{-2, 1, 0.5f}, 1.2f, 0.8f, {-0.1194f, 0.6944f, -0.7096f}},
        {{0, 5, 0}, 0.3f, 0.0f, {0.0f, 0.9553f, 0.2955f}},              // vertical: the z axis as auxiliary
        {{0, -1, 0.0001f}, 0.2f, 0.5f, {-0.4794f, -0.8601f, 0.1744f}},  // near-vertical downwards
        {{0, 1, 0}, 1.5707964f, 0.0f, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "d (" << c.d.x << ", " << c.d.y << ", " << c.d.z << "), a " << c.a << ", b " << c.b);
        ExpectNear(vyr__tilt_direction_relative_to_frame(c.d, c.a, c.b), c.want, 2e-4f);
    }
}

// ------------------------------------------------------------------------------------------------
// The micro-update on a stage
// ------------------------------------------------------------------------------------------------

class MicroUpdate : public test_kit::SpawnTest {
protected:
    void Make(uint32_t type, uint32_t direction, uint32_t flags = VYR_STATE_RELATIVE_POSITION) {
        AddEmitter(type);
        Start();
        Emitter(0)->common.state_flags = (Emitter(0)->common.state_flags & ~(VYR_STATE_RELATIVE_POSITION | VYR_STATE_FILL_AREA)) | flags;
        Properties(0)->emission_direction = direction;
        Properties(0)->spawn_impulse = 0.0f;
        Properties(0)->spawn_impulse_variation = 0.0f;
        Properties(0)->emission_steps = {};
    }
    // An entry whose particles sit at `at` with ages 0, 1, 2, ... and uids 100, 101, ...
    vyr_spawn_work_entry_s Prepared(uint32_t count, vyr_vec3_t at = {0, 0, 0}) {
        vyr_spawn_work_entry_s entry = Entry(0, count);
        for (uint32_t j = 0; j < count; j++) {
            const uint32_t row = Row(entry, j);
            entry.particles->position_x[row] = at.x;
            entry.particles->position_y[row] = at.y;
            entry.particles->position_z[row] = at.z;
            entry.particles->age[row] = (float)j;
            entry.particles->uid[row] = 100 + j;
        }
        return entry;
    }
    vyr_vec3_t Direction(const vyr_spawn_work_entry_s& entry, uint32_t j) { return Unpack10(entry.particles->velocity_normal[Row(entry, j)]); }
};

TEST_F(MicroUpdate, SplatterScattersInsideItsBallScaledByTheOverallScale) {
    Make(vyr_emission_point, vyr_direction_specified, 0); // world space: the overall scale applies
    SetGraph(0, vyr_emitter_graph_splatter, 2.0f);
    EffectState()->global_values[vyr_global_value_splatter] = 0.5f; // radius 1
    vyr_spawn_work_entry_s entry = Prepared(10000, {5, 5, 5});
    entry.overall_scale = 3.0f;
    vyr__spawn_particle_micro_update(&entry);
    uint32_t inner = 0;
    for (uint32_t j = 0; j < 10000; j++) {
        const vyr_vec3_t p = Position(entry, j);
        const float r = Length({p.x - 5, p.y - 5, p.z - 5});
        ASSERT_LE(r, 3.0f + 1e-4f);
        inner += r <= 1.5f;
    }
    EXPECT_NEAR(inner / 10000.0, 0.125, 0.015) << "uniform in the ball";

    // No splatter: positions untouched.
    TearDown();
    SetUp();
    Make(vyr_emission_area, vyr_direction_specified);
    vyr_spawn_work_entry_s still = Prepared(50, {1, 2, 3});
    vyr__spawn_particle_micro_update(&still);
    for (uint32_t j = 0; j < 50; j++) ExpectNear(Position(still, j), {1, 2, 3}, 0.0f);
}

TEST_F(MicroUpdate, FanStepsContinueAcrossTicksUnlessRestarted) {
    for (uint32_t restart : {0u, 1u}) {
        TearDown();
        SetUp();
        Make(vyr_emission_point, vyr_direction_specified);
        Properties(0)->emission_steps = {vyr_angle_distribution_sequential, 4, 0.0f, restart};
        SetGraph(0, vyr_emitter_graph_emission_range, VYR_PI); // four divisions across pi: -pi/2, -pi/6, pi/6, pi/2
        std::vector<float> xs;
        for (int tick = 0; tick < 2; tick++) {
            vyr_spawn_work_entry_s entry = Prepared(3);
            vyr__spawn_particle_micro_update(&entry);
            for (uint32_t j = 0; j < 3; j++) xs.push_back(Direction(entry, j).x);
        }
        const float third = VYR_PI / 3.0f;
        const int expected[2][6] = {{0, 1, 2, 3, 0, 1}, {0, 1, 2, 0, 1, 2}};
        for (uint32_t k = 0; k < 6; k++) EXPECT_NEAR(xs[k], -sinf(-VYR_PI * 0.5f + expected[restart][k] * third), 3e-3f) << k;
    }
}

TEST_F(MicroUpdate, CapLayoutSpreadsOverItsCapAndOneDivisionStaysOnTheAxis) {
    for (uint32_t divisions : {1u, 64u}) {
        TearDown();
        SetUp();
        Make(vyr_emission_point, vyr_direction_specified);
        Properties(0)->emission_steps = {vyr_angle_distribution_sequential, divisions, 0.0f, 0x4};
        SetGraph(0, vyr_emitter_graph_emission_range, 1.0f);
        vyr_spawn_work_entry_s entry = Prepared(64);
        vyr__spawn_particle_micro_update(&entry);
        float widest = 0.0f;
        for (uint32_t j = 0; j < 64; j++) widest = fmaxf(widest, Angle(Direction(entry, j), {0, 1, 0}));
        if (divisions == 1) {
            EXPECT_LT(widest, 3e-3f) << "h = 0: every direction on the axis";
        } else {
            EXPECT_LE(widest, 0.5f + 3e-3f);
            EXPECT_GT(widest, 0.45f) << "the spiral reaches the rim of the cap";
        }
    }
}

TEST_F(MicroUpdate, EdgeTraversingLinesGoStraightUp) {
    Make(vyr_emission_line, vyr_direction_outwards);
    Emitter(0)->common.control_profile |= vyr_profile_edge_traversal;
    SetGraph(0, vyr_emitter_graph_emission_pitch, 1.0f);
    vyr_spawn_work_entry_s entry = Prepared(5, {0, 3, 0});
    vyr__spawn_particle_micro_update(&entry);
    for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(entry.particles->velocity_normal[Row(entry, j)], 0x1FFFF9FFu);
}

TEST_F(MicroUpdate, AreaFaceNormalsAreTurnedAndScattered) {
    Make(vyr_emission_area, vyr_direction_surface);
    SetGraph(0, vyr_emitter_graph_emission_pitch, VYR_PI * 0.5f);
    vyr_spawn_work_entry_s entry = Prepared(20);
    for (uint32_t j = 0; j < 20; j++) entry.particles->velocity_normal[Row(entry, j)] = vyr__pack10bit_unsigned({0, 1, 0});
    vyr__spawn_particle_micro_update(&entry);
    for (uint32_t j = 0; j < 20; j++) ExpectNear(Direction(entry, j), {0, 0, 1}, 4e-3f);

    SetGraph(0, vyr_emitter_graph_emission_range, 0.8f);
    vyr_spawn_work_entry_s scattered = Prepared(2000);
    for (uint32_t j = 0; j < 2000; j++) scattered.particles->velocity_normal[Row(scattered, j)] = vyr__pack10bit_unsigned({0, 1, 0});
    vyr__spawn_particle_micro_update(&scattered);
    for (uint32_t j = 0; j < 2000; j++) ASSERT_LE(Angle(Direction(scattered, j), {0, 0, 1}), 0.4f + 4e-3f);
}

TEST_F(MicroUpdate, WorldDirectionsOutwardsFromTheEmitterFollowItsRotation) {
    // Mode L: a world-space Ellipse point is taken back into the emitter's frame, so Outwards points
    // away from the emitter's anchor in world space whatever the emitter's rotation.
    Make(vyr_emission_ellipse, vyr_direction_outwards, 0);
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->rotation = vyr__euler_to_quaternion(0.4f, 1.1f, -0.3f);
    emitter->world_position = emitter->previous_world_position = {10, 0, 0};
    vyr_spawn_work_entry_s entry = Entry(0, 200);
    entry.rotation = emitter->rotation;
    entry.overall_scale = 2.0f;
    vyr__spawn_particle_ellipsoid(&entry);
    vyr__spawn_particle_micro_update(&entry);
    for (uint32_t j = 0; j < 200; j++) {
        const vyr_vec3_t p = Position(entry, j);
        vyr_vec3_t away = {p.x - 10, p.y, p.z};
        const float length = Length(away);
        away = {away.x / length, away.y / length, away.z / length};
        ASSERT_LT(Angle(Direction(entry, j), away), 0.004f) << j; // within the 10-bit packing's step
    }
}

TEST_F(MicroUpdate, ImpulseFollowsTheDirectionWithAHashedMagnitude) {
    Make(vyr_emission_point, vyr_direction_specified);
    Properties(0)->spawn_impulse = 5.0f;
    Properties(0)->spawn_impulse_variation = 2.0f;
    vyr_spawn_work_entry_s entry = Prepared(500);
    vyr__spawn_particle_micro_update(&entry);
    for (uint32_t j = 0; j < 500; j++) {
        const uint32_t row = Row(entry, j);
        const vyr_vec3_t v = {entry.particles->velocity_x[row], entry.particles->velocity_y[row], entry.particles->velocity_z[row]};
        const float m = 5.0f + vyr__uid_signed_unit((100 + j) ^ 0x2545F491u) * 2.0f * 2.0f;
        ASSERT_GE(m, 3.0f);
        ASSERT_LT(m, 7.0f);
        const vyr_vec3_t d = Direction(entry, j);
        ExpectNear(v, {d.x * m, d.y * m, d.z * m}, 1e-5f);
    }
}

// Directions scattered round one axis are taken four particles at a time, splatter from three draws
// a particle: the distributions stay those of a uniform cap and a uniform ball, and a job's first
// particles come out the same whether the job takes them four by four or one by one.
TEST_F(MicroUpdate, ScatterAndSplatterKeepTheirDistributionsFourByFourOrOneByOne) {
    struct Case {
        float range;          // the cap's half-angle is half of it
        double mean_cosine;   // of the angle to the axis: (1 + cos(half-angle)) / 2
    } cases[] = {{2.0f * VYR_PI, 0.0}, {1.2f, (1.0 + cos(0.6)) / 2.0}, {0.0f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range);
        TearDown();
        SetUp();
        Make(vyr_emission_point, vyr_direction_specified, 0); // world space: the overall scale applies
        SetGraph(0, vyr_emitter_graph_emission_range, c.range);
        SetGraph(0, vyr_emitter_graph_splatter, 2.0f);
        const uint32_t n = 20003; // five thousand groups of four and three particles one by one
        vyr_spawn_work_entry_s entry = Prepared(n, {5, 5, 5});
        vyr_spawn_work_entry_s few = entry; // the same generator, three particles: all one by one
        vyr__spawn_particle_micro_update(&entry);
        double sum[3] = {}, squares[3] = {}, cosine = 0.0, radius2 = 0.0;
        for (uint32_t j = 0; j < n; j++) {
            const vyr_vec3_t d = Direction(entry, j);
            const vyr_vec3_t p = Position(entry, j);
            const double v[3] = {d.x, d.y, d.z};
            for (uint32_t axis = 0; axis < 3; axis++) {
                sum[axis] += v[axis];
                squares[axis] += v[axis] * v[axis];
            }
            cosine += d.y / Length(d);
            radius2 += (double)(p.x - 5) * (p.x - 5) + (double)(p.y - 5) * (p.y - 5) + (double)(p.z - 5) * (p.z - 5);
        }
        EXPECT_NEAR(cosine / n, c.mean_cosine, 0.01) << "the cap is filled evenly";
        EXPECT_NEAR(sum[0] / n, 0.0, 0.01) << "no side is favoured";
        EXPECT_NEAR(sum[2] / n, 0.0, 0.01);
        EXPECT_NEAR(squares[0] / n, squares[2] / n, 0.01) << "the spread is the same round the axis";
        if (c.range > 6.0f) {
            EXPECT_NEAR(squares[1] / n, 1.0 / 3.0, 0.015) << "the whole sphere";
        }
        EXPECT_NEAR(radius2 / n, 0.6 * 4.0, 0.06) << "uniform in the ball of radius 2: a mean square radius of 3/5 of 4";

        // The first three particles of a job of three (taken one by one) are placed as the job of n
        // placed them, bit for bit. (Their directions differ: the direction pass draws after the
        // splatter pass's draws of every particle of the job.)
        const vyr_vec3_t placed[3] = {Position(entry, 0), Position(entry, 1), Position(entry, 2)};
        few.spawn_count = 3;
        for (uint32_t j = 0; j < 3; j++) {
            const uint32_t row = Row(few, j);
            few.particles->position_x[row] = few.particles->position_y[row] = few.particles->position_z[row] = 5.0f;
        }
        vyr__spawn_particle_micro_update(&few);
        for (uint32_t j = 0; j < 3; j++) ExpectNear(Position(few, j), placed[j], 0.0f);

        // Without splatter, a job of seven takes its first four particles four-wide and a job of
        // three one by one, from the same draws: the same directions and impulses, bit for bit.
        SetGraph(0, vyr_emitter_graph_splatter, 0.0f);
        Properties(0)->spawn_impulse = 5.0f;
        Properties(0)->spawn_impulse_variation = 2.0f;
        vyr_spawn_work_entry_s seven = Prepared(7);
        vyr_spawn_work_entry_s three = seven;
        three.spawn_count = 3;
        vyr__spawn_particle_micro_update(&seven);
        uint32_t wide[3];
        float speed[3];
        for (uint32_t j = 0; j < 3; j++) {
            wide[j] = seven.particles->velocity_normal[Row(seven, j)];
            speed[j] = seven.particles->velocity_x[Row(seven, j)];
        }
        vyr__spawn_particle_micro_update(&three);
        for (uint32_t j = 0; j < 3; j++) {
            EXPECT_EQ(three.particles->velocity_normal[Row(three, j)], wide[j]) << j;
            EXPECT_EQ(three.particles->velocity_x[Row(three, j)], speed[j]) << j;
        }
    }
}

TEST_F(MicroUpdate, OrderingRecordsGoIntoTheReservedRows) {
    struct Case {
        uint32_t flags;
        bool depth_key;
    } cases[] = {{VYR_EFFECT_DRAW_ORDER_BY_DEPTH, true}, {VYR_EFFECT_DRAW_ORDER_BY_AGE, false},
                 {VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_DRAW_ORDER_BY_AGE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        Make(vyr_emission_point, vyr_direction_specified);
        stage->camera_position = {0, 0, -2};
        vyr_vector_t<vyr_depth_entry_s> list = {};
        for (uint32_t i = 0; i < 3; i++) list.push_back({7, 7.0f}); // earlier entries of the list
        list.resize(3 + 4);
        vyr_spawn_work_entry_s entry = Prepared(4, {0, 1, 0});
        entry.effect_flags = c.flags;
        entry.depth_list = &list;
        entry.depth_list_start = 3;
        vyr__spawn_particle_micro_update(&entry);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(list.data[i].particle_id, 7u);
        for (uint32_t j = 0; j < 4; j++) {
            const uint32_t row = Row(entry, j);
            EXPECT_EQ(entry.particles->depth_index[row], 3 + j);
            EXPECT_EQ(list.data[3 + j].particle_id, Emitter(0)->particle_bank << 20 | row);
            EXPECT_EQ(list.data[3 + j].depth, c.depth_key ? 5.0f : (float)j);
        }
        list.free();
    }
}

} // namespace

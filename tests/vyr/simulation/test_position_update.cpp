// The position-update variants against closed forms: constant weight, drag with and without a push,
// the clamped tick for velocities and the unclamped one for displacement, partial first ticks, the
// single emitter's impulse, drag variation, graph lookups; paths (loop, kill, trajectory, extrusion,
// rotation, graphs by path position) and lines used as trajectories.

#include <math.h>

#include <gtest/gtest.h>

#include "support/vyr/particle_control_fixture.h"

namespace {

using test_kit::ControlTest;

// The four variants that move particles by velocity; with no forces acting they move alike.
const uint32_t kForceVariants[] = {vyr_variant_inline_forces, vyr_variant_generic_forces, vyr_variant_path_life_inline_forces,
                                   vyr_variant_path_life_generic_forces};

class PositionUpdate : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        StartDriftingEmitter();
    }

    void SetVelocity(uint32_t k, vyr_vec3_t v) {
        const uint32_t row = Row(0, k);
        Particles(0)->velocity_x[row] = v.x;
        Particles(0)->velocity_y[row] = v.y;
        Particles(0)->velocity_z[row] = v.z;
    }

    // A path of `n` nodes (x, i, 0), i = 0 .. n - 1: along the straight, evenly spaced nodes the
    // spline at node index i and fraction t is (x, i + 1 + t, 0).
    vyr_emitter_path_s* MakePath(uint32_t n, float x = 0.0f) {
        const uint32_t index = vyr__allocate_library_path(library);
        vyr_emitter_path_s* path = vyr__get_library_path(library, index);
        for (uint32_t i = 0; i < n; i++) path->points.push_back({x, (float)i, 0.0f});
        vyr__build_path_nodes(path);
        Emitter(0)->common.path = index;
        return path;
    }
};

// ------------------------------------------------------------------------------------------------
// Velocity and position
// ------------------------------------------------------------------------------------------------

TEST_F(PositionUpdate, ConstantWeightFallsAsTheSumOfItsTicks) {
    Lerp(0, vyr_emitter_graph_overtime_weight, 10.0f, 10.0f);
    const float t = 0.02f;
    for (uint32_t variant : kForceVariants) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        for (uint32_t k = 0; k < 4; k++) {
            SetVelocity(k, {0.0f, 0.0f, 0.0f});
            Particles(0)->position_y[Row(0, k)] = 0.0f;
        }
        for (uint32_t n = 1; n <= 5; n++) {
            EXPECT_EQ(StepPositions(variant), variant);
            EXPECT_NEAR(Velocity(0, 1).y, -10.0f * t * (float)n, 1e-5f) << "tick " << n;
            EXPECT_NEAR(Position(0, 1).y, -10.0f * t * t * (float)(n * (n + 1) / 2), 1e-6f) << "tick " << n;
            EXPECT_EQ(Position(0, 1).x, 1.0f) << "no sideways drift";
        }
    }
}

// The velocity integrates over the clamped tick (240 ms) while the displacement of the tick uses the
// whole elapsed second.
TEST_F(PositionUpdate, VelocitiesUseTheClampedTickAndDisplacementTheElapsedTime) {
    Lerp(0, vyr_emitter_graph_overtime_weight, 10.0f, 10.0f);
    SetTick(240.0, 1.0);
    for (uint32_t k = 0; k < 4; k++) Particles(0)->age[Row(0, k)] = 1000.0f;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_inline_forces);
    EXPECT_NEAR(Velocity(0, 2).y, -2.4f, 1e-5f);
    EXPECT_NEAR(Position(0, 2).y, -2.4f, 1e-5f);
}

TEST_F(PositionUpdate, DragDecaysTheVelocityByEToTheMinusRateTimesTime) {
    Properties(0)->drag_half_life = 2.0f;
    SetVelocity(0, {3.0f, 0.0f, 0.0f});
    const float t = 0.02f;
    float x = Position(0, 0).x;
    for (uint32_t n = 1; n <= 10; n++) {
        StepPositions();
        const float v = 3.0f * expf(-2.0f * t * (float)n);
        x += v * t;
        EXPECT_NEAR(Velocity(0, 0).x, v, 1e-5f) << "tick " << n;
        EXPECT_NEAR(Position(0, 0).x, x, 1e-5f) << "tick " << n;
    }
}

// With drag k the push of the velocity graph drives the velocity towards push / k.
TEST_F(PositionUpdate, APushUnderDragApproachesItsTerminalVelocity) {
    Properties(0)->drag_half_life = 1.0f;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 5.0f, 5.0f); // along the particles' direction (0, 1, 0)
    const float t = 0.02f;
    for (uint32_t n = 1; n <= 50; n++) StepPositions();
    EXPECT_NEAR(Velocity(0, 3).y, 5.0f * (1.0f - expf(-1.0f * t * 50.0f)), 1e-4f);
    EXPECT_NEAR(Velocity(0, 3).x, 0.0f, 1e-5f);

    // Without drag the push simply accumulates: v = push x t per tick.
    Properties(0)->drag_half_life = 0.0f;
    SetVelocity(3, {0.0f, 0.0f, 0.0f});
    StepPositions();
    EXPECT_NEAR(Velocity(0, 3).y, 5.0f * t, 1e-6f);
}

// A particle half a tick old moves half as far and gains half the velocity; one born this instant
// stays where it was born.
TEST_F(PositionUpdate, YoungParticlesMoveForTheirShareOfTheTick) {
    Lerp(0, vyr_emitter_graph_overtime_weight, 10.0f, 10.0f);
    const float ages[] = {100.0f, 10.0f, 0.0f, 20.0f};
    for (uint32_t k = 0; k < 4; k++) {
        Particles(0)->age[Row(0, k)] = ages[k];
        SetVelocity(k, {1.0f, 0.0f, 0.0f});
    }
    StepPositions();
    const float t = 0.02f;
    EXPECT_NEAR(Position(0, 0).x - 0.0f, t, 1e-6f);
    EXPECT_NEAR(Position(0, 1).x - 1.0f, 0.5f * t, 1e-6f);
    EXPECT_EQ(Position(0, 2).x, 2.0f);
    EXPECT_EQ(Position(0, 2).y, 0.0f);
    EXPECT_NEAR(Velocity(0, 1).y, -10.0f * t * 0.5f, 1e-6f);
    EXPECT_EQ(Velocity(0, 2).y, 0.0f);
    EXPECT_NEAR(Position(0, 3).x - 3.0f, t, 1e-6f) << "a whole tick old";
}

TEST_F(PositionUpdate, ASingleEmitterThrowsItsNewParticlesWithTheImpulse) {
    Emitter(0)->state_flags |= vyr_state_single;
    Properties(0)->spawn_impulse = 1.0f;
    Properties(0)->spawn_impulse_variation = 1.0f;
    for (uint32_t k = 0; k < 3; k++) Particles(0)->age[Row(0, k)] = 0.0f;
    SetVelocity(3, {0.25f, 0.0f, 0.0f});
    StepPositions();
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t uid = Particles(0)->uid[Row(0, k)];
        const float s = 2.0f * vyr__uid_signed_unit(uid ^ 0x2545F491u) * 1.0f + 1.0f;
        EXPECT_GE(s, 0.0f);
        EXPECT_LT(s, 2.0f);
        EXPECT_NEAR(Velocity(0, k).y, s, 1e-5f) << "particle " << k;
        EXPECT_EQ(Position(0, k).y, 0.0f) << "no distance in its first instant";
    }
    EXPECT_EQ(Velocity(0, 3).x, 0.25f) << "an older particle keeps its velocity";
}

TEST_F(PositionUpdate, DragVariationSpreadsTheDragByEachParticlesUid) {
    Properties(0)->drag_half_life = 1.0f;
    Properties(0)->drag_variation = 3.0f;
    for (uint32_t k = 0; k < 4; k++) SetVelocity(k, {1.0f, 0.0f, 0.0f});
    StepPositions();
    const float t = 0.02f;
    const float a = 1.0f - expf(-t), a2 = 1.0f - expf(-4.0f * t);
    for (uint32_t k = 0; k < 4; k++) {
        const float u = 2.0f * vyr__uid_signed_unit(Particles(0)->uid[Row(0, k)] ^ 0x9E3779B9u) * 0.5f + 0.5f;
        EXPECT_NEAR(Velocity(0, k).x, 1.0f - (a + u * (a2 - a)), 1e-6f) << "particle " << k;
    }
}

// The displacement is scaled by the effect's overall scale and by the velocity adjuster.
TEST_F(PositionUpdate, OverallScaleAndTheVelocityAdjusterScaleTheDisplacement) {
    EffectState()->overall_scale = 4.0f;
    SetGraph(0, vyr_emitter_graph_overtime_velocity_adjuster, 0.5f);
    SetVelocity(0, {1.0f, 0.0f, 0.0f});
    StepPositions();
    EXPECT_NEAR(Position(0, 0).x, 0.02f * 0.5f * 4.0f, 1e-6f);
    EXPECT_EQ(Velocity(0, 0).x, 1.0f) << "the velocity itself is not scaled";
}

// The velocity graph is looked up at the age fraction through its easing, curve and oscillator.
TEST_F(PositionUpdate, TheVelocityLookupFollowsTheGraphsEasing) {
    const float t = 0.02f;
    Particles(0)->age_fraction[0] = 0.25f;
    Particles(0)->base_velocity[0] = 2.0f;
    struct case_s {
        float start;
        uint32_t easing, flags;
        float value; // of the graph start -> 4 at 0.25
    };
    const case_s cases[] = {
        {0.0f, vyr_easing_linear, 0, 1.0f},
        {0.0f, vyr_easing_smoothstep, 0, 4.0f * 0.15625f},
        {1.0f, vyr_easing_constant, VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR, 1.0f}, // constant easing: the start, no oscillation
    };
    for (const case_s& c : cases) {
        Lerp(0, vyr_emitter_graph_overtime_velocity, c.start, 4.0f, c.easing, c.flags);
        Graph(0, vyr_emitter_graph_overtime_velocity)->oscillator = {3.0f, 1.0f, 0.0f, 0.0f};
        SetVelocity(0, {0.0f, 0.0f, 0.0f});
        StepPositions();
        EXPECT_NEAR(Velocity(0, 0).y, c.value * 2.0f * t, 1e-5f) << "easing " << c.easing;
    }
}

// ------------------------------------------------------------------------------------------------
// Paths
// ------------------------------------------------------------------------------------------------

class PathUpdate : public PositionUpdate {
protected:
    void SetUp() override {
        PositionUpdate::SetUp();
        path = MakePath(8); // L = 5
        vyr_particle_emitter_state_s* emitter = Emitter(0);
        Shared(0)->emission_type = vyr_emission_path;
        emitter->common.control_profile = vyr_profile_path | vyr_profile_edge_traversal;
        emitter->emitter_size[0] = 2.0f;
        emitter->emitter_size[1] = 3.0f;
        emitter->emitter_size[2] = 4.0f;
        emitter->handle = {0.5f, 0.0f, 0.0f};
        Lerp(0, vyr_emitter_graph_overtime_velocity, 25.0f, 25.0f); // 0.5 path nodes per 20 ms tick
        for (uint32_t k = 0; k < 4; k++) Particles(0)->path_position[Row(0, k)] = 1.0f;
        Particles(0)->path_position[0] = 4.75f;
    }
    vyr_emitter_path_s* path = nullptr;
};

TEST_F(PathUpdate, ALoopingPathParticleContinuesFromTheStartWithoutALink) {
    Properties(0)->end_behaviour = 0;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_path_loop);
    EXPECT_FLOAT_EQ(Particles(0)->path_position[0], 0.25f);
    EXPECT_EQ(Particles(0)->flags[0], VYR_PARTICLE_NO_PREVIOUS);
    EXPECT_NEAR(Position(0, 0).x, 0.5f * 2.0f, 1e-5f) << "the handle, times the width";
    EXPECT_NEAR(Position(0, 0).y, 1.25f * 3.0f, 1e-5f);
    EXPECT_NEAR(Position(0, 0).z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Particles(0)->path_position[1], 1.5f);
    EXPECT_NEAR(Position(0, 1).y, 2.5f * 3.0f, 1e-5f);
    EXPECT_EQ(Particles(0)->flags[1], 0u);
}

TEST_F(PathUpdate, AKilledPathParticleIsEvaluatedAtThePathsEnd) {
    for (uint32_t end_behaviour : {1u, 2u}) {
        Properties(0)->end_behaviour = end_behaviour;
        Particles(0)->path_position[0] = 4.75f;
        Particles(0)->flags[0] = 0;
        EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_path_kill);
        EXPECT_FLOAT_EQ(Particles(0)->path_position[0], 5.25f) << "kept for its last evaluation";
        EXPECT_EQ(Particles(0)->flags[0], VYR_PARTICLE_DEAD);
        EXPECT_NEAR(Position(0, 0).y, 6.0f * 3.0f, 1e-5f) << "node 6, the last the spline reaches";
    }
    // Far outside the path on either side: the spline reads no node outside the path.
    Particles(0)->path_position[0] = 1000.0f;
    Particles(0)->path_position[1] = -1000.0f;
    Particles(0)->path_position[2] = NAN;
    StepPositions();
    EXPECT_NEAR(Position(0, 0).y, 6.0f * 3.0f, 1e-3f);
    EXPECT_NEAR(Position(0, 1).y, 1.0f * 3.0f, 1e-3f) << "raised to the start";
    EXPECT_EQ(Particles(0)->path_position[1], 0.0f);
}

TEST_F(PathUpdate, ATrajectoryPlacesParticlesByTheirVelocityLookupAlongThePath) {
    Emitter(0)->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 1.0f);
    Particles(0)->base_velocity[0] = 2.0f; // the trajectory's scale
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_path_trajectory);
    EXPECT_FLOAT_EQ(Particles(0)->path_position[0], 2.5f) << "0.5 of the path's length 5";
    EXPECT_NEAR(Position(0, 0).y, 3.5f * 2.0f * 3.0f, 1e-4f);
    EXPECT_NEAR(Position(0, 0).x, 0.5f * 2.0f * 2.0f, 1e-5f);

    // The same without edge traversal.
    Emitter(0)->common.control_profile = vyr_profile_path;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_path_trajectory);
}

TEST_F(PathUpdate, ExtrusionTurnsOrShiftsThePointAndOrientationTurnsIt) {
    path = MakePath(8, 1.0f);
    Emitter(0)->handle = {0.0f, 0.0f, 0.0f};
    Emitter(0)->emitter_size[0] = Emitter(0)->emitter_size[1] = Emitter(0)->emitter_size[2] = 1.0f;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 0.0f);
    Particles(0)->path_extrusion[1] = VYR_PI / 2.0f;
    Particles(0)->path_extrusion[2] = 0.75f;

    path->path_extrusion_type = 0; // arc: turned about the y axis
    StepPositions();
    EXPECT_NEAR(Position(0, 1).x, 0.0f, 2e-3f);
    EXPECT_NEAR(Position(0, 1).z, 1.0f, 2e-3f);
    EXPECT_NEAR(Position(0, 1).y, 2.0f, 1e-5f);
    EXPECT_NEAR(Position(0, 3).x, 1.0f, 1e-3f) << "no extrusion angle: unchanged";

    path->path_extrusion_type = 1; // linear: shifted along x
    StepPositions();
    EXPECT_NEAR(Position(0, 2).x, 1.75f, 1e-5f);

    // With a rotation range the point turns by the particle's orientation.
    const vyr_quaternion_t quarter = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    Particles(0)->orientation[3] = vyr__pack16bit_quaternion_for_gpu(quarter);
    Emitter(0)->state_flags |= vyr_state_path_rotation_range;
    StepPositions();
    const vyr_vec3_t want = vyr__rotate_vector_quaternion(vyr__unpack16bit_quaternion_from_gpu(Particles(0)->orientation[3]), {1.0f, 2.0f, 0.0f});
    EXPECT_NEAR(Position(0, 3).x, want.x, 1e-5f);
    EXPECT_NEAR(Position(0, 3).y, want.y, 1e-5f);
    EXPECT_NEAR(Position(0, 3).z, want.z, 1e-5f);
}

// A path emitter that samples its graphs by path position moves by forces like any other, with
// the velocity graph looked up at path position / (nodes - 3).
TEST_F(PathUpdate, GraphsByPathPositionLookUpAtTheShareOfThePath) {
    Emitter(0)->common.control_profile = vyr_profile_path;
    Emitter(0)->common.property_flags |= VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 1.0f);
    Particles(0)->path_position[0] = 2.5f;
    Particles(0)->age_fraction[0] = 0.9f;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_path_life_inline_forces);
    EXPECT_NEAR(Velocity(0, 0).y, 0.5f * 0.02f, 1e-6f) << "looked up at 2.5 / 5";
    EXPECT_FLOAT_EQ(Particles(0)->path_position[0], 2.5f) << "forces do not walk the path";
}

// ------------------------------------------------------------------------------------------------
// Lines used as trajectories
// ------------------------------------------------------------------------------------------------

TEST_F(PositionUpdate, ALineTrajectoryPlacesParticlesAlongTheLineByTheirAgeFraction) {
    vyr_particle_emitter_state_s* emitter = Emitter(0);
    emitter->emitter_size[1] = 4.0f;
    EffectState()->overall_scale = 2.0f;
    Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 1.0f);
    for (uint32_t k = 0; k < 4; k++) SetVelocity(k, {9.0f, 9.0f, 9.0f});

    emitter->common.control_profile = vyr_profile_path_trajectory | vyr_profile_line_still;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_line_trajectory);
    EXPECT_FLOAT_EQ(Position(0, 1).x, 0.0f);
    EXPECT_FLOAT_EQ(Position(0, 1).y, 0.5f * 4.0f * 2.0f);
    EXPECT_FLOAT_EQ(Position(0, 1).z, 0.0f);
    StepPositions();
    EXPECT_FLOAT_EQ(Position(0, 1).y, 4.0f) << "time does not enter";

    emitter->common.control_profile = vyr_profile_path_trajectory | vyr_profile_line_moving;
    const vyr_quaternion_t quarter = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    Particles(0)->orientation[1] = vyr__pack16bit_quaternion_for_gpu(quarter);
    StepPositions();
    const vyr_vec3_t want = vyr__rotate_vector_quaternion(vyr__unpack16bit_quaternion_from_gpu(Particles(0)->orientation[1]), {0.0f, 4.0f, 0.0f});
    EXPECT_NEAR(Position(0, 1).x, want.x, 1e-5f);
    EXPECT_NEAR(Position(0, 1).y, want.y, 1e-5f);
    EXPECT_NEAR(fabsf(want.x), 4.0f, 1e-3f) << "a quarter turn about z";
}

} // namespace

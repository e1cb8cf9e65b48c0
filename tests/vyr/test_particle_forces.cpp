// Forces on particles: every 4-wide step against a scalar reference on random inputs, and the
// resolving of force slots into records.

#include <math.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "vyr/graph.h"
#include "vyr/particle_forces.h"
#include "vyr/simulation_services.h"
#include "vyr/stage_records.h"

namespace {

// Compares two evaluations of one random force: Record::Init draws a force and its Profile, keeps
// the plain values in `in` for the reference_ functions, and has them packed into `out` for the
// wide steps. Both sides start from the same positions and accelerations, and the results are
// compared lane by lane through lane() and expect_close(). The resolving tests use Space instead,
// which supplies an unrotated, unscaled frame so that expected numbers can be worked out by hand.
// The engine has a fixed seed, so a run repeats exactly, and adding or reordering a draw changes
// every later value.
struct Rng {
    std::mt19937 engine{1234};
    float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
};

// Lane 0 is the first argument of _mm_setr_ps. The buffer is aligned because _mm_store_ps requires
// a 16-byte boundary.
float lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

// The same approximate reciprocal square root as the 4-wide steps, one value at a time.
float rsqrt1(float s2) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s2 > 1e-12f ? s2 : 1e-12f))); }

// A force's strength curve held twice: as scalars for Sample() and as cached control points in the
// graph for the wide steps.
struct Profile {
    alignas(16) vyr_graph_s graph;
    float p0, p1, p2, p3;
    bool bezier;
    void Init(Rng& rng, bool curved) {
        memset(&graph, 0, sizeof(graph));
        // The comma operators fix the order of the draws; as function arguments they could be
        // evaluated in any order and the sequence would depend on the compiler.
        p0 = rng(-2, 2), p1 = rng(-2, 2), p2 = rng(-2, 2), p3 = rng(-2, 2);
        bezier = curved;
        // Each control point fills all four lanes, so every particle of a wide step sees the same
        // curve.
        graph.cache[vyr_cache_start] = _mm_set1_ps(p0);
        graph.cache[vyr_cache_control_1] = _mm_set1_ps(p1);
        graph.cache[vyr_cache_control_2] = _mm_set1_ps(p2);
        graph.cache[vyr_cache_end] = _mm_set1_ps(p3);
    }
    // Expects t >= 0. A straight profile with p0 = 2 and p3 = -2 gives 1 at t = 0.25 and ignores
    // p1 and p2.
    float Sample(float t) const {
        // The curve is cut to zero at its end instead of holding p3, so a force stops at its
        // radius.
        if (t >= 1.0f) return 0.0f;
        const float u = 1.0f - t;
        if (bezier) return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
        return p0 + (p3 - p0) * t;
    }
};

// A random record of the given kind with its scalar values.
struct Record {
    vyr_resolved_position_force_s in;
    vyr_force_resolved_s out;
    Profile profile;
    uint32_t type;
    // The profile comes first because the flags depend on its kind, and the packing comes last
    // because it reads the finished `in`. Since in.profile points into this same record, a copied
    // Record would still refer to the original's graph.
    void Init(Rng& rng, uint32_t kind, bool fluctuation) {
        type = kind;
        memset(&in, 0, sizeof(in));
        profile.Init(rng, rng(0, 1) < 0.5f);
        in.position = {rng(-3, 3), rng(-3, 3), rng(-3, 3)};
        vyr_vec3_t a = {rng(-1, 1), rng(-1, 1), rng(-1, 1)};
        const float l = sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
        // The vortex projects onto the axis without dividing by its length, so the axis must be a
        // unit vector.
        in.axis = {a.x / l, a.y / l, a.z / l};
        in.strength = rng(-5, 5);
        // A radius of 4 is stored as 0.25, so a particle at distance 3 samples the profile at
        // 0.75.
        in.inverse_radius = 1.0f / rng(2, 8);
        in.front = rng(0, 6);
        in.radial_ratio = rng(-1, 1);
        in.axial_ratio = rng(-1, 1);
        in.profile = &profile.graph;
        in.flags = profile.bezier ? VYR_RESOLVED_FORCE_BEZIER : 0u;
        if (fluctuation) {
            in.flags |= VYR_RESOLVED_FORCE_FLUCTUATION;
            // u perpendicular to the axis, v = axis x u.
            vyr_vec3_t u = {in.axis.y, -in.axis.x, 0.0f};
            const float lu = sqrtf(u.x * u.x + u.y * u.y);
            u = {u.x / lu, u.y / lu, 0.0f};
            in.basis_u = u;
            in.basis_v = {in.axis.y * u.z - in.axis.z * u.y, in.axis.z * u.x - in.axis.x * u.z, in.axis.x * u.y - in.axis.y * u.x};
            // Truncation gives 0 to 7, hence 1 to 8 lobes, the range the clamping test below
            // expects.
            in.lobe_count = 1 + (uint32_t)rng(0, 7.99f);
            for (int k = 0; k < 3; k++) in.lobe_cos[k] = rng(-0.5f, 0.5f), in.lobe_sin[k] = rng(-0.5f, 0.5f);
        }
        vyr__write_position_force_record(kind, &in, &out);
    }
};

// Scalar references of the three position forces.
void reference_vortex(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float ax = r.axis.x, ay = r.axis.y, az = r.axis.z;
    // Height along the axis. Removing it leaves the radial part, so the profile is sampled by
    // distance from the axis line, not from the position.
    const float h = ax * d[0] + ay * d[1] + az * d[2];
    const float rx = d[0] - ax * h, ry = d[1] - ay * h, rz = d[2] - az * h;
    const float s2 = rx * rx + ry * ry + rz * rz;
    // On the axis s2 is 0, the clamp keeps inv finite and n becomes zero, so only the axial term
    // is left.
    const float inv = rsqrt1(s2);
    const float nx = rx * inv, ny = ry * inv, nz = rz * inv;
    float f = profile.Sample(s2 * inv * r.inverse_radius) * r.strength;
    if (r.flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
        const float c = r.basis_u.x * nx + r.basis_u.y * ny + r.basis_u.z * nz;
        const float s = r.basis_v.x * nx + r.basis_v.y * ny + r.basis_v.z * nz;
        const float theta = atan2f(s, c);
        // The approximate reciprocal root leaves n slightly off unit length. len^n with cos and
        // sin of n * theta are the parts of (c + i s)^n, so that small error is carried into the
        // factor as well.
        const float len = sqrtf(c * c + s * s);
        float factor = 1.0f;
        for (int k = 0; k < 3; k++) {
            // Three consecutive harmonics: a lobe count of 3 uses 3, 4 and 5.
            const float n = (float)(r.lobe_count + k);
            const float m = powf(len, n);
            factor += r.lobe_cos[k] * m * cosf(n * theta) + r.lobe_sin[k] * m * sinf(n * theta);
        }
        f *= factor;
    }
    // The bracketed difference is axis x n, the swirl direction: axis (0, 1, 0) with n (1, 0, 0)
    // gives (0, 0, -1).
    a[0] += f * (nx * r.radial_ratio + (ay * nz - az * ny) + ax * r.axial_ratio);
    a[1] += f * (ny * r.radial_ratio + (az * nx - ax * nz) + ay * r.axial_ratio);
    a[2] += f * (nz * r.radial_ratio + (ax * ny - ay * nx) + az * r.axial_ratio);
}

void reference_attract(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float f = profile.Sample(s2 * rsqrt1(s2) * r.inverse_radius) * r.strength;
    // The offset is not normalised, so the push also scales with distance. A positive f pushes
    // away from the position, a negative one pulls towards it.
    for (int i = 0; i < 3; i++) a[i] += d[i] * f;
}

void reference_shockwave(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float inv = rsqrt1(s2);
    // Distance behind the front in radii: front 5, distance 3 and radius 4 give 0.5. Particles the
    // front has not reached get a negative t and are left alone.
    const float t = (r.front - s2 * inv) * r.inverse_radius;
    if (t < 0.0f || t >= 1.0f) return;
    // Unlike the attract force, inv makes the offset a unit direction here.
    const float f = profile.Sample(t) * r.strength * inv;
    for (int i = 0; i < 3; i++) a[i] += d[i] * f;
}

// The tolerance is absolute near zero and relative for large values: 2e-4 at 0, 2e-3 at 9.
void expect_close(float expected, float actual) { EXPECT_NEAR(expected, actual, 2e-4f * (1.0f + fabsf(expected))); }

TEST(ParticleForces, WideStepsMatchTheScalarReference) {
    Rng rng;
    struct Case { uint32_t kind; bool fluctuation; } cases[] = {
        {vyr_force_attract, false}, {vyr_force_vortex, false}, {vyr_force_vortex, true}, {vyr_force_shockwave, false}};
    for (const Case& c : cases) {
        for (int round = 0; round < 200; round++) {
            Record record;
            record.Init(rng, c.kind, c.fluctuation);
            float p[4][3], a[4][3];
            __m128 wp[3], wa[3];
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 3; j++) p[i][j] = rng(-8, 8), a[i][j] = rng(-1, 1);
            for (int j = 0; j < 3; j++) {
                // Turns the layout round: p[i] is one particle, while wp[j] holds one coordinate
                // of all four. The accelerations start non-zero, so a step that overwrote them
                // instead of adding would fail.
                wp[j] = _mm_setr_ps(p[0][j], p[1][j], p[2][j], p[3][j]);
                wa[j] = _mm_setr_ps(a[0][j], a[1][j], a[2][j], a[3][j]);
            }
            // Puts the first particle exactly on the packed origin once per case, to exercise the
            // zero-distance clamp. wp is rebuilt because p changed after it was filled.
            if (round == 0) for (int j = 0; j < 3; j++) p[0][j] = lane(record.out.origin[j], 0), wp[j] = _mm_setr_ps(p[0][j], p[1][j], p[2][j], p[3][j]);
            for (int i = 0; i < 4; i++) {
                if (c.kind == vyr_force_vortex) reference_vortex(record.in, record.profile, p[i], a[i]);
                if (c.kind == vyr_force_attract) reference_attract(record.in, record.profile, p[i], a[i]);
                if (c.kind == vyr_force_shockwave) reference_shockwave(record.in, record.profile, p[i], a[i]);
            }
            if (c.kind == vyr_force_vortex) vyr__wide_apply_vortex_force(&record.out, wp, wa);
            if (c.kind == vyr_force_attract) vyr__wide_apply_attract_force(&record.out, wp, wa);
            if (c.kind == vyr_force_shockwave) vyr__wide_apply_shockwave_force(&record.out, wp, wa);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 3; j++) {
                    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " fluctuation " << c.fluctuation << " round " << round);
                    expect_close(a[i][j], lane(wa[j], i));
                }
        }
    }
}

// A force space over a still emitter and effect at the origin.
struct Space {
    // The space points at its sibling members, so a Space must stay where it was built.
    vyr_particle_emitter_state_s emitter;
    vyr_effect_state_s effect;
    vyr_force_space_s space;
    Space() {
        memset(&emitter, 0, sizeof(emitter));
        memset(&effect, 0, sizeof(effect));
        // Identity quaternions, scalar first; the zeroes left by memset would not be a rotation.
        emitter.rotation = {1, 0, 0, 0};
        effect.rotation = {1, 0, 0, 0};
        memset(&space, 0, sizeof(space));
        space.emitter = &emitter;
        space.effect = &effect;
        space.inverse_rotation = {1, 0, 0, 0};
        space.position_scale = space.radius_scale = 1.0f;
        space.tick_seconds = 1.0f / 60.0f;
    }
};

TEST(ParticleForces, WindsSumAndAZeroDirectionIsSkipped) {
    Space s;
    vyr_force_s wind = vyr__initial_force();
    wind.direction = {0, 3, 0};
    vyr_vec3_t sum = {0, 0, 0};
    // Only the direction counts, not its length: (0, 3, 0) at 2 adds (0, 2, 0), and (4, 0, 0) at 1
    // adds (1, 0, 0) to the same sum.
    EXPECT_TRUE(vyr__resolve_wind_force(&wind, &s.space, 2.0f, &sum));
    wind.direction = {4, 0, 0};
    EXPECT_TRUE(vyr__resolve_wind_force(&wind, &s.space, 1.0f, &sum));
    wind.direction = {0, 0, 0};
    EXPECT_FALSE(vyr__resolve_wind_force(&wind, &s.space, 1.0f, &sum));
    EXPECT_FLOAT_EQ(sum.x, 1.0f);
    EXPECT_FLOAT_EQ(sum.y, 2.0f);
    EXPECT_FLOAT_EQ(sum.z, 0.0f);
}

TEST(ParticleForces, PositionForceResolving) {
    Space s;
    vyr_resolved_position_force_s out;
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_vortex;
    force.wave_list = 0; // a list slot; no library, so no profile graph
    force.radius = 2.0f;
    force.axis = {0, -5, 0};
    force.fluctuation = 0.5f;
    // ASSERT stops the test here, since `out` has no initial values for the checks below to read.
    ASSERT_TRUE(vyr__resolve_position_force(&force, &s.space, 1.0f, false, &out));
    // Straight down: the basis is the half turn about x, which keeps (1, 0, 0).
    EXPECT_FLOAT_EQ(out.axis.y, -1.0f);
    EXPECT_NEAR(out.basis_u.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.basis_v.z, 1.0f, 1e-6f); // (0, -1, 0) x (1, 0, 0)
    EXPECT_FLOAT_EQ(out.inverse_radius, 0.5f);
    force.axis = {0, 0, 0};
    EXPECT_FALSE(vyr__resolve_position_force(&force, &s.space, 1.0f, false, &out));
    // A valid axis is put back so that the missing wave list alone explains the refusal.
    force.axis = {0, 1, 0};
    force.wave_list = VYR_NONE;
    EXPECT_FALSE(vyr__resolve_position_force(&force, &s.space, 1.0f, false, &out));

    // A shockwave resolved for now is dropped once its front passes the radius.
    vyr_force_s wave = vyr__initial_force();
    wave.type = vyr_force_shockwave;
    wave.wave_list = 0;
    wave.radius = 10.0f;
    wave.shockwave_thickness = 1.0f;
    wave.shockwave_speed = 10.0f; // 0.01 per ms
    s.emitter.age = 500.0;
    ASSERT_TRUE(vyr__resolve_position_force(&wave, &s.space, 1.0f, false, &out));
    EXPECT_NEAR(out.front, 5.0f, 1e-5f);
    // At 0.01 per ms the front would be at 11, beyond the radius of 10.
    s.emitter.age = 1100.0;
    EXPECT_FALSE(vyr__resolve_position_force(&wave, &s.space, 1.0f, false, &out));
    // The same age is accepted when the flag is true, and the front's speed and limit are read
    // from the result instead.
    ASSERT_TRUE(vyr__resolve_position_force(&wave, &s.space, 1.0f, true, &out));
    EXPECT_FLOAT_EQ(out.front_speed, 0.01f);
    EXPECT_FLOAT_EQ(out.front_limit, 10.0f);
}

TEST(ParticleForces, LobeCountIsClampedToOneToEight) {
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_vortex;
    force.fluctuation = 1.0f;
    vyr_vortex_fluctuation_motion_s motion;
    force.lobes = 0;
    vyr__get_vortex_fluctuation_motion(&force, 0.016f, &motion);
    EXPECT_EQ(motion.lobe_count, 1u);
    force.lobes = 20;
    vyr__get_vortex_fluctuation_motion(&force, 0.016f, &motion);
    EXPECT_EQ(motion.lobe_count, 8u);
}

TEST(ParticleForces, AttractOutsideItsRadiusDoesNothing) {
    Rng rng;
    Record record;
    record.Init(rng, vyr_force_attract, false);
    const float r = 1.0f / record.in.inverse_radius;
    // One percent beyond the radius leaves room for the error of the approximate root, so t is
    // surely at least 1.
    __m128 p[3] = {_mm_set1_ps(record.in.position.x + r * 1.01f), _mm_set1_ps(record.in.position.y), _mm_set1_ps(record.in.position.z)};
    __m128 a[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    vyr__wide_apply_attract_force(&record.out, p, a);
    // Exact comparison is right because nothing but zero may be added to zero. All lanes hold the
    // same particle, so one is enough.
    for (int j = 0; j < 3; j++) EXPECT_EQ(lane(a[j], 0), 0.0f);
}

} // namespace

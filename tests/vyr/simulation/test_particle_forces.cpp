// Forces on particles: every 4-wide step against a scalar reference on random inputs, and the
// resolving of force slots into records.

#include <math.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "simulation/control_policies.h"
#include "support/vyr/particle_control_fixture.h"
#include "vyrelight.h"
#include "simulation/noise_force.h"
#include "simulation/particle_forces.h"
#include "simulation/simulation_services.h"
#include "spawn/spawn_anchor.h"

namespace {

// The seed is fixed, so a test that starts with a fresh Rng sees the same sequence on every run
// with the same standard library. Each call advances the shared engine, so adding, removing or
// reordering a draw changes all the random values after it.
struct Rng {
    std::mt19937 engine{1234};
    float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
};

// Lane 0 is the lowest element, which matches the _mm_setr_ps order in Lanes::Widen, so lane i
// belongs to particle i. The array must stay 16-byte aligned because _mm_store_ps requires it.
float lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

// The same approximate reciprocal square root as the 4-wide steps, one value at a time.
float rsqrt1(float s2) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s2 > 1e-12f ? s2 : 1e-12f))); }

// Holds one curve twice: as plain floats for Sample and broadcast into the graph cache for the
// 4-wide steps. Record keeps a pointer to this graph in its own in.profile, so a Record or a
// LocationScene must stay where it was initialised; a copy would still point at the old graph.
struct Profile {
    alignas(16) vyr_graph_s graph;
    float p0, p1, p2, p3;
    bool bezier;
    // All four control points are drawn even for a straight profile, which uses only the first and
    // last, so the choice of curve does not shift the random sequence.
    void Init(Rng& rng, bool curved) {
        memset(&graph, 0, sizeof(graph));
        p0 = rng(-2, 2), p1 = rng(-2, 2), p2 = rng(-2, 2), p3 = rng(-2, 2);
        bezier = curved;
        graph.cache[vyr_cache_start] = _mm_set1_ps(p0);
        graph.cache[vyr_cache_control_1] = _mm_set1_ps(p1);
        graph.cache[vyr_cache_control_2] = _mm_set1_ps(p2);
        graph.cache[vyr_cache_end] = _mm_set1_ps(p3);
    }
    float Sample(float t) const {
        // The profile cuts off at the end of its range instead of holding its last value. With p0
        // = 1 and p3 = 2 a straight profile gives 1.5 at t = 0.5, but 0 rather than 2 at t = 1.
        // The vortex and attract references rely on this to stop acting at the radius.
        if (t >= 1.0f) return 0.0f;
        const float u = 1.0f - t;
        if (bezier) return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
        return p0 + (p3 - p0) * t;
    }
};

// A random record of the given kind with its scalar values.
struct Record {
    // The scalar references read this form of the force, and the 4-wide steps read the record
    // below that is written from it.
    vyr_resolved_position_force_s in;
    vyr_force_resolved_s out;
    Profile profile;
    uint32_t type;
    void Init(Rng& rng, uint32_t kind, bool fluctuation) {
        type = kind;
        memset(&in, 0, sizeof(in));
        profile.Init(rng, rng(0, 1) < 0.5f);
        in.position = {rng(-3, 3), rng(-3, 3), rng(-3, 3)};
        vyr_vec3_t a = {rng(-1, 1), rng(-1, 1), rng(-1, 1)};
        // The references take a plain dot product with the axis to split an offset into an axial
        // and a radial part, which is only right for an axis of unit length.
        const float l = sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
        in.axis = {a.x / l, a.y / l, a.z / l};
        in.strength = rng(-5, 5);
        // The radius lies between 2 and 8 while Lanes draws coordinates up to 8 from the origin,
        // so the rounds cover particles both inside and outside. At distance 4 with a radius of 5
        // the profile is read at t = 0.8.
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
            // The vector is the axis crossed with z, so its dot product with the axis is zero. It
            // has no length for an axis exactly along z, so an axis set by hand must not point
            // that way.
            const float lu = sqrtf(u.x * u.x + u.y * u.y);
            u = {u.x / lu, u.y / lu, 0.0f};
            in.basis_u = u;
            in.basis_v = {in.axis.y * u.z - in.axis.z * u.y, in.axis.z * u.x - in.axis.x * u.z, in.axis.x * u.y - in.axis.y * u.x};
            // The draw is truncated to 0 to 7, giving 1 to 8 lobes, the range that the resolving
            // step clamps to.
            in.lobe_count = 1 + (uint32_t)rng(0, 7.99f);
            for (int k = 0; k < 3; k++) in.lobe_cos[k] = rng(-0.5f, 0.5f), in.lobe_sin[k] = rng(-0.5f, 0.5f);
        }
        // Must come last, because the record is built from what the scalar values hold at this
        // moment. A later change to in has to be repeated in out by hand, as LocationScene::Init
        // does for the shockwave.
        vyr__write_position_force_record(kind, &in, &out);
    }
};

// Scalar references of the three position forces.
void reference_vortex(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float ax = r.axis.x, ay = r.axis.y, az = r.axis.z;
    // The part of the offset along the axis. Removing it leaves the radial offset: for axis (0, 1,
    // 0) and offset (3, 5, 4), h is 5, the radial offset is (3, 0, 4) and s2 is 25.
    const float h = ax * d[0] + ay * d[1] + az * d[2];
    const float rx = d[0] - ax * h, ry = d[1] - ay * h, rz = d[2] - az * h;
    const float s2 = rx * rx + ry * ry + rz * rz;
    // On the axis s2 is 0; rsqrt1 raises it to 1e-12, so the direction comes out as zero instead
    // of NaN.
    const float inv = rsqrt1(s2);
    const float nx = rx * inv, ny = ry * inv, nz = rz * inv;
    // s2 times the reciprocal root is the distance itself, so t is the distance from the axis as a
    // fraction of the radius. It carries the same approximation error as the direction.
    float f = profile.Sample(s2 * inv * r.inverse_radius) * r.strength;
    if (r.flags & VYR_RESOLVED_FORCE_FLUCTUATION) {
        // The radial direction expressed in the u, v basis gives its angle around the axis, which
        // is where the lobes are placed.
        const float c = r.basis_u.x * nx + r.basis_u.y * ny + r.basis_u.z * nz;
        const float s = r.basis_v.x * nx + r.basis_v.y * ny + r.basis_v.z * nz;
        const float theta = atan2f(s, c);
        // The approximate root leaves the direction slightly off unit length, so len is close to 1
        // but not equal to it. On the axis it is 0, which removes every harmonic and leaves the
        // factor at 1.
        const float len = sqrtf(c * c + s * s);
        float factor = 1.0f;
        for (int k = 0; k < 3; k++) {
            // Three neighbouring harmonics are summed: a lobe count of 3 uses 3, 4 and 5 waves
            // around the axis.
            const float n = (float)(r.lobe_count + k);
            // Multiplying (c, s) by itself n times as a complex number gives len to the power n
            // times the cosine and sine of n theta. Without this power the reference would treat
            // the direction as exactly unit length.
            const float m = powf(len, n);
            factor += r.lobe_cos[k] * m * cosf(n * theta) + r.lobe_sin[k] * m * sinf(n * theta);
        }
        f *= factor;
    }
    // The push is the sum of a radial, a tangential and an axial part. The tangential part, axis x
    // direction, has a fixed weight of 1: for axis (0, 1, 0) and direction (1, 0, 0) it points
    // along (0, 0, -1).
    a[0] += f * (nx * r.radial_ratio + (ay * nz - az * ny) + ax * r.axial_ratio);
    a[1] += f * (ny * r.radial_ratio + (az * nx - ax * nz) + ay * r.axial_ratio);
    a[2] += f * (nz * r.radial_ratio + (ax * ny - ay * nx) + az * r.axial_ratio);
}

// The offset is not normalised, so the push grows with distance: an offset of 3 with a profile
// value of 1 and a strength of 2 gives 6. A positive strength pushes away from the position, and a
// particle exactly on it gets nothing.
void reference_attract(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float f = profile.Sample(s2 * rsqrt1(s2) * r.inverse_radius) * r.strength;
    for (int i = 0; i < 3; i++) a[i] += d[i] * f;
}

// Acts only in a band behind the front, and unlike the attract force pushes along the normalised
// offset, so distance matters only through the profile. Here inverse_radius is one over the width
// of the band.
void reference_shockwave(const vyr_resolved_position_force_s& r, const Profile& profile, const float p[3], float a[3]) {
    const float d[3] = {p[0] - r.position.x, p[1] - r.position.y, p[2] - r.position.z};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float inv = rsqrt1(s2);
    // t is 0 at the front and grows towards the centre. With the front at 5 and inverse_radius
    // 0.5, a particle at 4 reads the profile at 0.5, one at 6 gets -0.5 and one at 2 gets 1.5, and
    // both of those are left alone.
    const float t = (r.front - s2 * inv) * r.inverse_radius;
    // Sample cuts off only at t = 1 and above, so particles that the front has not reached yet
    // have to be rejected here.
    if (t < 0.0f || t >= 1.0f) return;
    const float f = profile.Sample(t) * r.strength * inv;
    for (int i = 0; i < 3; i++) a[i] += d[i] * f;
}

// Four random positions and accelerations, and the same transposed into 4-wide registers.
struct Lanes {
    float p[4][3], a[4][3];
    __m128 wp[3], wa[3];
    // The references later add to the scalar a while wa keeps the starting accelerations. Both
    // sides therefore start from the same values and can be compared after their own step.
    explicit Lanes(Rng& rng) {
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 3; j++) p[i][j] = rng(-8, 8), a[i][j] = rng(-1, 1);
        Widen();
    }
    // Has to be called again after any change to p, and before a reference has added to a;
    // otherwise the 4-wide side would start from accelerations that already contain the force.
    void Widen() {
        for (int j = 0; j < 3; j++) {
            wp[j] = _mm_setr_ps(p[0][j], p[1][j], p[2][j], p[3][j]);
            wa[j] = _mm_setr_ps(a[0][j], a[1][j], a[2][j], a[3][j]);
        }
    }
};

// The tolerance is absolute near zero and relative for large values: 2e-4 around an expected 0,
// and 2e-3 around an expected 9.
void expect_close(float expected, float actual) { EXPECT_NEAR(expected, actual, 2e-4f * (1.0f + fabsf(expected))); }

// One generator runs through all cases, so the rounds of a later case depend on the draws of the
// earlier ones.
TEST(ParticleForces, WideStepsMatchTheScalarReference) {
    Rng rng;
    struct Case { uint32_t kind; bool fluctuation; } cases[] = {
        {vyr_force_attract, false}, {vyr_force_vortex, false}, {vyr_force_vortex, true}, {vyr_force_shockwave, false}};
    for (const Case& c : cases) {
        for (int round = 0; round < 200; round++) {
            Record record;
            record.Init(rng, c.kind, c.fluctuation);
            Lanes lanes(rng);
            // The first round of each case puts particle 0 exactly on the force's position, where
            // the distance is zero and only the lower bound in the reciprocal root keeps the
            // result finite.
            if (round == 0) {
                for (int j = 0; j < 3; j++) lanes.p[0][j] = lane(record.out.origin[j], 0);
                lanes.Widen();
            }
            for (int i = 0; i < 4; i++) {
                if (c.kind == vyr_force_vortex) reference_vortex(record.in, record.profile, lanes.p[i], lanes.a[i]);
                if (c.kind == vyr_force_attract) reference_attract(record.in, record.profile, lanes.p[i], lanes.a[i]);
                if (c.kind == vyr_force_shockwave) reference_shockwave(record.in, record.profile, lanes.p[i], lanes.a[i]);
            }
            if (c.kind == vyr_force_vortex) vyr__wide_apply_vortex_force(&record.out, lanes.wp, lanes.wa);
            if (c.kind == vyr_force_attract) vyr__wide_apply_attract_force(&record.out, lanes.wp, lanes.wa);
            if (c.kind == vyr_force_shockwave) vyr__wide_apply_shockwave_force(&record.out, lanes.wp, lanes.wa);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 3; j++) {
                    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " fluctuation " << c.fluctuation << " round " << round);
                    expect_close(lanes.a[i][j], lane(lanes.wa[j], i));
                }
        }
    }
}

// A force space over a still emitter and effect at the origin.
struct Space {
    // The space below points at this emitter and the effect, so a test changes the emitter's age
    // directly and the next resolve sees it. For the same reason a Space must not be copied.
    vyr_particle_emitter_state_s emitter;
    vyr_effect_state_s effect;
    vyr_force_space_s space;
    Space() {
        memset(&emitter, 0, sizeof(emitter));
        memset(&effect, 0, sizeof(effect));
        // Quaternions are stored w first, so this is the identity. The zeroed state from memset
        // would not be a valid rotation.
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
    // The length of the direction must not count: (0, 3, 0) with a factor of 2 adds 2 along y, and
    // (4, 0, 0) with a factor of 1 adds 1 along x.
    wind.direction = {0, 3, 0};
    vyr_vec3_t sum = {0, 0, 0};
    EXPECT_TRUE(vyr__resolve_wind_force(&wind, &s.space, 2.0f, &sum));
    wind.direction = {4, 0, 0};
    EXPECT_TRUE(vyr__resolve_wind_force(&wind, &s.space, 1.0f, &sum));
    wind.direction = {0, 0, 0};
    // The false return goes with an untouched sum, which the checks below confirm from the two
    // earlier winds.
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
    ASSERT_TRUE(vyr__resolve_position_force(&force, &s.space, 1.0f, false, &out));
    // Straight down: the basis is the half turn about x, which keeps (1, 0, 0).
    EXPECT_FLOAT_EQ(out.axis.y, -1.0f);
    EXPECT_NEAR(out.basis_u.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.basis_v.z, 1.0f, 1e-6f); // (0, -1, 0) x (1, 0, 0)
    EXPECT_FLOAT_EQ(out.inverse_radius, 0.5f);
    // A vortex needs an axis, so one without direction is refused instead of being normalised into
    // NaN.
    force.axis = {0, 0, 0};
    EXPECT_FALSE(vyr__resolve_position_force(&force, &s.space, 1.0f, false, &out));
    // The axis is made valid again so that the refusal below can come only from the missing
    // profile list.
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
    // 500 ms at 0.01 per ms puts the front at 5, half way to the radius of 10.
    s.emitter.age = 500.0;
    ASSERT_TRUE(vyr__resolve_position_force(&wave, &s.space, 1.0f, false, &out));
    EXPECT_NEAR(out.front, 5.0f, 1e-5f);
    // Now the front would be at 11, beyond the radius of 10.
    s.emitter.age = 1100.0;
    EXPECT_FALSE(vyr__resolve_position_force(&wave, &s.space, 1.0f, false, &out));
    // With the fourth argument true the emitter's age no longer decides. The wave that was just
    // refused is resolved, with a speed and a limit from which a front can be worked out for any
    // clock.
    ASSERT_TRUE(vyr__resolve_position_force(&wave, &s.space, 1.0f, true, &out));
    EXPECT_FLOAT_EQ(out.front_speed, 0.01f);
    EXPECT_FLOAT_EQ(out.front_limit, 10.0f);
}

// Checks both ends of the clamp: 0 lobes become 1 and 20 become 8.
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
    // One percent beyond the radius is a wider margin than the error of the approximate reciprocal
    // root, so the profile is certainly read past t = 1. The result can then be required to be
    // exactly zero rather than small.
    __m128 p[3] = {_mm_set1_ps(record.in.position.x + r * 1.01f), _mm_set1_ps(record.in.position.y), _mm_set1_ps(record.in.position.z)};
    __m128 a[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    vyr__wide_apply_attract_force(&record.out, p, a);
    for (int j = 0; j < 3; j++) EXPECT_EQ(lane(a[j], 0), 0.0f);
}

// ---- Forces per user spawn location --------------------------------------------------------------

uint64_t pack_rotation(float w, float x, float y, float z) {
    // Scales a component from [-1, 1] to a signed 16-bit integer. The cast through uint16_t drops
    // the sign extension; without it a negative component would fill all the higher bits and
    // overwrite its neighbours. For example -1 becomes 0x8001.
    auto c = [](float v) { return (uint64_t)(uint16_t)(int16_t)lrintf(v * 32767.0f); };
    // The arguments come w first, but x takes the lowest 16 bits and w the highest.
    return c(x) | c(y) << 16 | c(z) << 32 | c(w) << 48;
}

// v + 2 u x (w v + u x v), the location rotation of the forces step.
void rotate_scalar(const float q[4], float sign, float v[3]) {
    // q is ordered x, y, z, w, unlike the arguments of pack_rotation. A sign of -1 negates the
    // vector part, which gives the inverse rotation of a unit quaternion. With q = (0, 0, 0.7071,
    // 0.7071), (1, 0, 0) turns into (0, 1, 0), and with sign -1 into (0, -1, 0).
    const float ux = q[0] * sign, uy = q[1] * sign, uz = q[2] * sign, w = q[3];
    const float t[3] = {w * v[0] + uy * v[2] - uz * v[1], w * v[1] + uz * v[0] - ux * v[2], w * v[2] + ux * v[1] - uy * v[0]};
    // The result is built separately because each component needs all three of the old ones.
    const float r[3] = {v[0] + 2 * (uy * t[2] - uz * t[1]), v[1] + 2 * (uz * t[0] - ux * t[2]), v[2] + 2 * (ux * t[1] - uy * t[0])};
    v[0] = r[0], v[1] = r[1], v[2] = r[2];
}

struct LocationScene {
    // The set points at these arrays and the block points at the set, so a scene has to be
    // initialised and used in place.
    vyr_user_spawn_location_s locations[4];
    uint32_t generations[4], active[4];
    vyr_user_spawn_locations_s set;
    vyr_forces_block_s block;
    // Indexed like block.resolved. The first two slots hold the winds, which have no Record, so
    // the position forces begin at index 2.
    Record records[8];
    float wind[2][3], wind_delay[2];
    vyr_fluctuation_cache_s caches[8];

    void Init(Rng& rng, bool fluctuation, bool frames, bool rotated) {
        memset(&set, 0, sizeof(set));
        memset(&block, 0, sizeof(block));
        for (uint32_t i = 0; i < 4; i++) {
            memset(&locations[i], 0, sizeof(locations[i]));
            locations[i].position = {rng(-5, 5), rng(-5, 5), rng(-5, 5)};
            locations[i].flags = i == 3 ? 0u : VYR_LOCATION_IN_USE; // location 3 was removed
            // A particle's location id is the generation shifted left by 20 bits, plus the index.
            // Location 0 is therefore addressed as 1 << 20 | 0, and any other generation in the id
            // no longer matches.
            locations[i].generation = i + 1;
            float q[4] = {rng(-1, 1), rng(-1, 1), rng(-1, 1), rng(-1, 1)};
            const float n = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            // The quaternion is normalised first because packing needs every component within [-1,
            // 1].
            locations[i].rotation = rotated ? pack_rotation(q[3] / n, q[0] / n, q[1] / n, q[2] / n) : VYR_PACKED_IDENTITY_ROTATION;
            // Ages run up to three loops of 1000 ms, so many clocks have to be wrapped.
            locations[i].age = rng(0, 3000);
            active[i] = i;
        }
        set.locations.data = locations, set.locations.size = 4;
        // Only the first three locations are listed as active, in agreement with the cleared flag
        // of location 3.
        set.active.data = active, set.active.size = 3;
        set.flags = rotated ? VYR_LOCATION_SET_ROTATED : 0u;
        block.spawn_locations = &set;
        block.location_anchor = {rng(-2, 2), rng(-2, 2), rng(-2, 2)};
        block.no_location_frames = frames ? 0 : 1;
        block.emitter_delay = rng(0, 200);
        block.loop_length = 1000.0f;
        block.inverse_loop_length = 1.0f / 1000.0f;
        // Two location-timed winds, then a vortex, an attract and a shockwave per location.
        uint32_t n = 0;
        block.kind_start[0] = 0;
        for (int w = 0; w < 2; w++, n++) {
            vyr_force_resolved_s* r = &block.resolved[n];
            memset(r, 0, sizeof(*r));
            // The drawn vector is used as the wind's full acceleration, without normalising. The
            // scalar copy is what Reference adds.
            for (int j = 0; j < 3; j++) wind[w][j] = rng(-1, 1), r->axis[j] = _mm_set1_ps(wind[w][j]);
            r->flags = VYR_RESOLVED_FORCE_CLOCKED;
            // Delays stay within the loop length, so depending on the location's clock a wind may
            // or may not have started.
            r->delay = wind_delay[w] = rng(0, 1000);
        }
        block.kind_count[0] = block.kind_shared_end[0] = 2;
        const uint32_t kinds[3] = {vyr_force_attract, vyr_force_vortex, vyr_force_shockwave};
        for (uint32_t kind : kinds) {
            // The slots of each kind are contiguous. For the position forces kind_shared_end
            // equals kind_start, so the span between the two is empty.
            block.kind_start[kind] = block.kind_shared_end[kind] = n;
            Record& rec = records[n];
            rec.Init(rng, kind, kind == vyr_force_vortex && fluctuation);
            rec.out.delay = rng(0, 1000);
            // About three in ten position forces stay unclocked. They act on every live location
            // whatever their delay says.
            if (rng(0, 1) < 0.7f) rec.out.flags |= VYR_RESOLVED_FORCE_CLOCKED;
            if (kind == vyr_force_shockwave) {
                // The front is a line over the location's clock, param_a + param_b * clock. Each
                // chained assignment sets the scalar and the wide value together, which keeps the
                // reference and the tested step on the same wave.
                rec.out.param_a = _mm_set1_ps(rec.in.front = rng(-5, 0));
                rec.out.param_b = _mm_set1_ps(rec.in.front_speed = rng(0, 0.02f));
                rec.out.front_limit = _mm_set1_ps(rec.in.front_limit = rng(3, 10));
            }
            // The lobes turn with the location's clock here, so speed, phase and amplitude are set
            // in place of fixed coefficients. They live only in rec.out, and Reference reads them
            // from there.
            if (rec.in.flags & VYR_RESOLVED_FORCE_FLUCTUATION)
                for (int k = 0; k < 3; k++)
                    rec.out.lobe_speed[k] = rng(-0.01f, 0.01f), rec.out.lobe_phase[k] = rng(0, 1), rec.out.lobe_amplitude[k] = rng(0, 0.5f);
            // The block gets a copy, so every adjustment to rec.out has to be made before this
            // line.
            block.resolved[n] = rec.out;
            block.kind_count[kind] = 1;
            n++;
        }
        // Kind 4 starts after the last record and keeps the count of 0 from the memset.
        block.kind_start[4] = block.kind_shared_end[4] = n;
        block.resolved_count = n;
        // No cache entry belongs to a location yet, so the first pass of the step cannot find a
        // match.
        for (auto& c : caches) c.location_id = VYR_NONE;
    }

    // The forces of one lane, one value at a time.
    void Reference(uint32_t id, const float p[3], float a[3]) {
        const uint32_t index = id & 0xFFFFFu;
        // An id finds its location only if the index is in range, the slot is in use and the
        // generation matches. The range check comes first because the others read the array. For 9
        // << 20 | 0 the slot exists, but its generation is 1, so the lookup gives null.
        const vyr_user_spawn_location_s* l = index < 4 && (locations[index].flags & VYR_LOCATION_IN_USE) &&
                                                     locations[index].generation == id >> 20 ? &locations[index] : nullptr;
        const float z = l ? vyr__wrapped_location_age(&block, l->age) : 0.0f;
        // A particle without a live location feels the winds at once, whatever their delay; one
        // with a location waits until its clock reaches the delay.
        for (int w = 0; w < 2; w++)
            if (!l || z >= wind_delay[w])
                for (int j = 0; j < 3; j++) a[j] += wind[w][j];
        // The position forces need a location's clock and frame, so a particle without one gets
        // none of them.
        if (!l) return;
        const vyr_quaternion_t rq = vyr__unpack_location_rotation(l->rotation);
        const float q[4] = {rq.x, rq.y, rq.z, rq.w};
        // The set's rotated flag counts only when location frames are used at all, so rotated
        // scenes without frames must give unrotated results.
        const bool rotated = !block.no_location_frames && (set.flags & VYR_LOCATION_SET_ROTATED);
        float pp[3] = {p[0], p[1], p[2]};
        if (!block.no_location_frames) {
            // Moves the particle into the location's frame: offset from the location, turned by
            // its rotation, then placed around the anchor. A particle exactly on its location thus
            // lands on the anchor, wherever the location is.
            const float d[3] = {p[0] - l->position.x, p[1] - l->position.y, p[2] - l->position.z};
            float v[3] = {d[0], d[1], d[2]};
            if (rotated) rotate_scalar(q, 1.0f, v);
            pp[0] = v[0] + block.location_anchor.x, pp[1] = v[1] + block.location_anchor.y, pp[2] = v[2] + block.location_anchor.z;
        }
        // Position forces are summed apart from a, because they are in the location's frame and
        // have to be turned back at the end. The winds already added to a must not be turned.
        float b[3] = {0, 0, 0};
        for (uint32_t i = 2; i < block.resolved_count; i++) {
            Record& rec = records[i];
            const bool acts = !(rec.out.flags & VYR_RESOLVED_FORCE_CLOCKED) || rec.out.delay <= z;
            if (rec.type == vyr_force_vortex && acts) {
                // Works on a copy, since the lobe coefficients depend on this particle's clock and
                // the record is shared by all four.
                vyr_resolved_position_force_s in = rec.in;
                if (in.flags & VYR_RESOLVED_FORCE_FLUCTUATION)
                    for (int k = 0; k < 3; k++) {
                        // Phase and speed are in whole turns. A phase of 0.25 and a speed of 0.001
                        // per ms reach 0.75 turns at a clock of 500, where the cosine is 0 and the
                        // sine is -1.
                        const float phi = 6.2831855f * (rec.out.lobe_phase[k] + rec.out.lobe_speed[k] * z);
                        in.lobe_cos[k] = rec.out.lobe_amplitude[k] * cosf(phi);
                        in.lobe_sin[k] = rec.out.lobe_amplitude[k] * sinf(phi);
                    }
                reference_vortex(in, rec.profile, pp, b);
            }
            if (rec.type == vyr_force_attract && acts) reference_attract(rec.in, rec.profile, pp, b);
            if (rec.type == vyr_force_shockwave) {
                vyr_resolved_position_force_s in = rec.in;
                // A shockwave is timed by its front alone, so neither the clocked flag nor the
                // delay is looked at. While the front is still negative every particle lies ahead
                // of it, and reference_shockwave adds nothing.
                in.front = z * rec.in.front_speed + rec.in.front;
                if (in.front <= rec.in.front_limit) reference_shockwave(in, rec.profile, pp, b);
            }
        }
        // Turns the summed push back with the inverse of the rotation that was applied to the
        // position.
        if (rotated) rotate_scalar(q, -1.0f, b);
        for (int j = 0; j < 3; j++) a[j] += b[j];
    }
};

TEST(ParticleForces, LocationStepMatchesTheScalarReference) {
    Rng rng;
    for (int variant = 0; variant < 8; variant++) {
        // The three low bits of the variant switch the options independently. Variant 5, for
        // example, has fluctuation and a rotated set but no location frames.
        const bool fluctuation = variant & 1, frames = variant & 2, rotated = variant & 4;
        for (int round = 0; round < 100; round++) {
            LocationScene scene;
            scene.Init(rng, fluctuation, frames, rotated);
            // Live, stale-generation, removed and out-of-range ids; every other round all four share one location.
            uint32_t ids[4];
            const uint32_t pool[6] = {1u << 20 | 0, 2u << 20 | 1, 3u << 20 | 2, 9u << 20 | 0, 4u << 20 | 3, 1u << 20 | 77};
            // Odd rounds use one of the three live ids for all four particles: round 1 takes the
            // second, round 3 the first and round 5 the third.
            for (int i = 0; i < 4; i++) ids[i] = round & 1 ? pool[round % 3] : pool[(uint32_t)rng(0, 5.99f)];
            Lanes lanes(rng);
            // Adds to the scalar accelerations only. The wide registers were filled when lanes was
            // built and still hold the starting values.
            for (int i = 0; i < 4; i++) scene.Reference(ids[i], lanes.p[i], lanes.a[i]);
            vyr_wide_location_frame_s frame;
            vyr__wide_location_frame(&scene.block, ids, true, &frame);
            // Twice, so that the second pass of a shared location reads the fluctuation cache.
            for (int pass = 0; pass < 2; pass++) {
                // Each pass starts again from the original accelerations, so both are held to the
                // same expected result and the forces are not added twice.
                __m128 out[3] = {lanes.wa[0], lanes.wa[1], lanes.wa[2]};
                vyr__wide_apply_location_forces(&scene.block, &frame, lanes.wp, scene.caches,
                                                VYR_CONTEXT_LOCATION_POSITION_FORCES | VYR_CONTEXT_LOCATION_CLOCKS, out);
                for (int i = 0; i < 4; i++)
                    for (int j = 0; j < 3; j++) {
                        SCOPED_TRACE(testing::Message() << "variant " << variant << " round " << round << " lane " << i << " pass " << pass);
                        EXPECT_NEAR(lanes.a[i][j], lane(out[j], i), 1e-3f * (1.0f + fabsf(lanes.a[i][j])));
                    }
            }
        }
    }
}

TEST(ParticleForces, LocationReachAndClocks) {
    Rng rng;
    LocationScene scene;
    scene.Init(rng, false, true, false);
    scene.block.emitter_delay = 100.0f;
    scene.locations[0].age = 700.0;  // clock 600
    scene.locations[1].age = 500.0;  // clock 400
    scene.locations[2].age = 1650.0; // clock 1550, wrapped to 550
    // The emitter delay of 100 is subtracted before wrapping at 1000: 1650 gives 1550 and then
    // 550. An age below the delay gives 0, not a negative clock.
    EXPECT_FLOAT_EQ(vyr__wrapped_location_age(&scene.block, 1650.0), 550.0f);
    EXPECT_FLOAT_EQ(vyr__wrapped_location_age(&scene.block, 50.0), 0.0f);
    vyr_force_s force = vyr__initial_force();
    force.type = vyr_force_attract;
    force.delay = 500.0f;
    // The result is 0 when the force acts on no active location, 1 for some and 2 for all. With
    // clocks of 600, 400 and 550, a delay of 500 has passed for two of the three.
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, nullptr), 1u);
    force.delay = 300.0f;
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, nullptr), 2u);
    // No wrapped clock reaches 900. The third location would at its unwrapped 1550, so this also
    // shows that the wrapped clock is the one compared.
    force.delay = 900.0f;
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, nullptr), 0u);
    force.delay = 0.0f;
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, nullptr), 2u);
    // With no active locations there is nothing to reach, so the answer is 0 and not 2.
    scene.set.active.size = 0;
    force.delay = 10.0f;
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, nullptr), 0u);
    // A shockwave reaches a location while its front is inside [0, limit].
    scene.set.active.size = 3;
    force.type = vyr_force_shockwave;
    vyr_resolved_position_force_s wave = {};
    // Only the second front lies inside [0, 1], so the wave reaches some of the locations but not
    // all.
    wave.front = -4.0f, wave.front_speed = 0.01f, wave.front_limit = 1.0f; // fronts 2, 0, 1.5
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, &wave), 1u);
    // The fronts are now -2, -4 and -2.5. None has set out yet, so the wave reaches no location.
    wave.front = -8.0f;
    EXPECT_EQ(vyr__location_force_reach(&scene.set, &scene.block, &force, &wave), 0u);
}

// ---- The forces in the control job ---------------------------------------------------------------

class ForcesChain : public test_kit::ControlTest {
protected:
    // Leaves four particles at rest at x = 1 to 4 with no forces. After one step a velocity is
    // then just the acceleration times the 0.02 s tick, which is what the expected values below
    // rely on.
    void SetUp() override {
        ControlTest::SetUp();
        StartDriftingEmitter();
        Properties(0)->force_count = 0;
        stage->effect_states.data[Emitter(0)->effect_slot].noise = 1.0f;
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t row = Row(0, k);
            vyr_particle_soa_s* bank = Particles(0);
            bank->position_x[row] = (float)k + 1.0f, bank->position_y[row] = 0.0f, bank->position_z[row] = 0.0f;
            bank->velocity_x[row] = bank->velocity_y[row] = bank->velocity_z[row] = 0.0f;
        }
    }
    // Forces take their slots in the order of the calls. Each slot is reset to the initial values
    // first, so a test sets only what it needs.
    vyr_force_s* AddForce(uint32_t type) {
        vyr_particle_emitter_properties_s* properties = Properties(0);
        vyr_force_s* force = &properties->forces[properties->force_count++];
        *force = vyr__initial_force();
        force->type = type;
        return force;
    }
    // A force profile of constant value 1.
    uint32_t ConstantProfile() {
        const uint32_t list = vyr__add_library_graphs(library, vyr_type_force);
        vyr_graph_s* graph = &vyr__get_library_graph_list(library, list)->graphs.data[0];
        // The same value throughout makes the push independent of where within the radius a
        // particle is. An attract force then gives offset times strength up to its radius. The
        // returned list index goes into a force's wave_list.
        for (uint32_t lane = vyr_cache_start; lane <= vyr_cache_control_2; lane++) graph->cache[lane] = _mm_set1_ps(1.0f);
        graph->flags = 0;
        return list;
    }
};

TEST_F(ForcesChain, MutedForcesResolveNothingAndWindsSum) {
    vyr_force_s* muted = AddForce(vyr_force_wind);
    muted->enabled = 0;
    StepPositions();
    EXPECT_EQ(position_flags & VYR_CONTEXT_FORCES_RESOLVED, 0u);
    EXPECT_EQ(Velocity(0, 0).x, 0.0f);

    AddForce(vyr_force_wind)->strength = 3.0f;                         // along x
    vyr_force_s* up = AddForce(vyr_force_wind);
    // The length of 2 must not count, so the expected push along y is 5 and not 10.
    up->direction = {0.0f, 2.0f, 0.0f};
    up->strength = 5.0f;
    AddForce(vyr_force_wind)->direction = {0.0f, 0.0f, 0.0f};           // skipped
    Emitter(0)->common.control_profile |= vyr_profile_forces;
    EXPECT_EQ(StepPositions(), (uint32_t)vyr_variant_inline_forces);
    EXPECT_NE(position_flags & VYR_CONTEXT_FORCES_RESOLVED, 0u);
    // 3 times 0.02 gives 0.06. The muted force in the first slot and the wind without direction
    // must add nothing to this.
    EXPECT_NEAR(Velocity(0, 2).x, 3.0f * 0.02f, 1e-6f);
    EXPECT_NEAR(Velocity(0, 2).y, 5.0f * 0.02f, 1e-6f);
}

TEST_F(ForcesChain, AttractPushesOutwardWithinItsRadius) {
    vyr_force_s* force = AddForce(vyr_force_attract);
    force->strength = 2.0f;
    // Lies between the third particle at x = 3 and the fourth at x = 4. The first three should
    // reach velocities of 0.04, 0.08 and 0.12.
    force->radius = 3.5f;
    force->wave_list = ConstantProfile();
    Emitter(0)->common.control_profile |= vyr_profile_forces;
    StepPositions();
    EXPECT_NE(position_flags & VYR_CONTEXT_SHARED_POSITION_FORCES, 0u);
    // Particles at x = 1, 2, 3 are pushed by x * 2; the one at 4 is outside the radius.
    for (uint32_t k = 0; k < 3; k++) EXPECT_NEAR(Velocity(0, k).x, ((float)k + 1.0f) * 2.0f * 0.02f, 1e-5f) << k;
    EXPECT_EQ(Velocity(0, 3).x, 0.0f);
}

// An emitter whose particles are stored relative to it (relative_position in its emitter flag word)
// gets its forces turned into its own frame: a world-space wind along x on an emitter turned 90
// degrees about y pushes its particles along the emitter's own turned x, and a world-space attract force
// placed at the emitter's world position sits at the emitter's origin.
TEST_F(ForcesChain, RelativeEmittersResolveForcesInTheirOwnFrame) {
    const float h = sqrtf(0.5f);
    Emitter(0)->rotation = {h, 0.0f, h, 0.0f}; // 90 degrees about y
    Emitter(0)->world_position = {100.0f, 0.0f, 0.0f};
    Emitter(0)->common.state_flags |= VYR_STATE_RELATIVE_POSITION;
    Emitter(0)->common.control_profile |= vyr_profile_forces;
    AddForce(vyr_force_wind)->strength = 3.0f; // along world x
    vyr_force_s* attract = AddForce(vyr_force_attract);
    attract->origin = {100.0f, 0.0f, 0.0f};
    attract->strength = 2.0f;
    attract->radius = 3.5f;
    attract->wave_list = ConstantProfile();
    StepPositions();
    // World x seen from the emitter's frame lies along z; the attract pushes along the particles'
    // x from the emitter's origin (x = 1, 2, 3 inside the radius, 4 outside).
    const vyr_vec3_t wind = vyr__rotate_vector_quaternion(vyr__conjugate_quaternion(Emitter(0)->rotation), {3.0f * 0.02f, 0.0f, 0.0f});
    // Makes sure that the whole wind has moved to z before the loop uses it, so the x values below
    // show the attract force by itself.
    ASSERT_NEAR(fabsf(wind.z), 3.0f * 0.02f, 1e-5f);
    for (uint32_t k = 0; k < 4; k++) {
        const vyr_vec3_t v = Velocity(0, k);
        const float pushed = k < 3 ? ((float)k + 1.0f) * 2.0f * 0.02f : 0.0f;
        EXPECT_NEAR(v.x, pushed + wind.x, 1e-4f) << k;
        EXPECT_NEAR(v.y, 0.0f, 1e-5f) << k;
        EXPECT_NEAR(v.z, wind.z, 1e-5f) << k;
    }
}

// A noise force in the control job for each algorithm: it moves the particles, and a zero
// resolution graph, a zero particle resolution or a zero overall scale leaves the field algorithms
// without noise and every velocity and position finite.
TEST_F(ForcesChain, NoiseMovesParticlesAndAZeroScaleGivesNoNaN) {
    // Indexed by the algorithm number, which starts at 1, so the first entry is only a filler.
    const uint32_t profile_bits[5] = {0, vyr_profile_noise_white, vyr_profile_noise_simplex, vyr_profile_noise_curl, vyr_profile_noise_value};
    enum { normal, zero_resolution_graph, zero_particle_resolution, zero_overall_scale };
    for (uint32_t algorithm = 1; algorithm <= 4; algorithm++) {
        for (int scale_case = normal; scale_case <= zero_overall_scale; scale_case++) {
            SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " case " << scale_case);
            // The framework has already run SetUp for the first combination, so only the later
            // ones rebuild the stage.
            if (algorithm > 1 || scale_case > normal) { // a fresh stage for every case
                TearDown();
                SetUp();
            }
            // A fatal failure inside SetUp leaves only SetUp itself, so it has to be checked here
            // before the incomplete stage is used.
            if (HasFatalFailure()) return;
            vyr_force_s* force = AddForce(vyr_force_noise);
            force->noise_algorithm = algorithm;
            force->strength = 4.0f;
            Emitter(0)->common.control_profile |= vyr_profile_forces | profile_bits[algorithm];
            SetGraph(0, vyr_emitter_graph_variation_motion_randomness, 1.0f);
            vyr__update_all_library_graphs(library);
            // The fixture's straight lookups again, over the caches the update rebuilt.
            Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 0.0f);
            Lerp(0, vyr_emitter_graph_overtime_weight, 0.0f, 0.0f);
            SetGraph(0, vyr_emitter_graph_overtime_velocity_adjuster, 1.0f);
            const float R = scale_case == zero_resolution_graph ? 0.0f : 1.0f;
            Lerp(0, vyr_emitter_graph_overtime_velocity_turbulance, 1.0f, 1.0f);
            Lerp(0, vyr_emitter_graph_overtime_noise_resolution, R, R);
            Lerp(0, vyr_emitter_graph_overtime_motion_randomness, 1.0f, 1.0f);
            if (scale_case == zero_overall_scale) EffectState()->overall_scale = 0.0f;
            vyr_particle_soa_s* bank = Particles(0);
            for (uint32_t k = 0; k < 4; k++) {
                const uint32_t row = Row(0, k);
                // Offsets along x of 0, 0.25, 0.5 and 0.75 place the four particles at different
                // points of the noise field.
                bank->noise_offset_x[row] = 0.25f * (float)k, bank->noise_offset_y[row] = 0.5f, bank->noise_offset_z[row] = -0.75f;
                bank->noise_resolution[row] = scale_case == zero_particle_resolution ? 0.0f : 3.0f;
            }
            StepPositions();
            // Without this check the cases that expect no movement would also pass if the forces
            // had never been resolved.
            ASSERT_NE(position_flags & VYR_CONTEXT_FORCES_RESOLVED, 0u);
            float moved = 0.0f;
            for (uint32_t k = 0; k < 4; k++) {
                const vyr_vec3_t v = Velocity(0, k);
                const uint32_t row = Row(0, k);
                EXPECT_TRUE(isfinite(v.x) && isfinite(v.y) && isfinite(v.z)) << k;
                EXPECT_TRUE(isfinite(bank->position_x[row]) && isfinite(bank->position_y[row]) && isfinite(bank->position_z[row])) << k;
                moved += fabsf(v.x) + fabsf(v.y) + fabsf(v.z);
            }
            // White noise is not sampled from a field, so a zero scale or resolution does not stop
            // it and the particles must still move. The field algorithms must give exactly zero.
            const bool field = algorithm != vyr_noise_algorithm_white;
            if (scale_case == normal || !field) EXPECT_GT(moved, 0.0f);
            else EXPECT_EQ(moved, 0.0f);
        }
    }
}

// Forces timed per user spawn location in the control job of a stage with two locations: an
// emitter-space attract force, wind and white noise, each with a delay of 500 ms. Particles of the
// location past the delay are pushed; those of the younger location stand still until it too is
// old enough, when every force acts on both.
TEST_F(ForcesChain, ForcesActPerSpawnLocation) {
    Fill(0, 8, 0);
    vyr_particle_soa_s* bank = Particles(0);
    vyr_user_spawn_location_s locations[2] = {};
    locations[0].position = {0.0f, 0.0f, 0.0f};
    locations[1].position = {10.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 2; i++) {
        locations[i].flags = VYR_LOCATION_IN_USE;
        locations[i].generation = 1;
        locations[i].rotation = VYR_PACKED_IDENTITY_ROTATION;
    }
    locations[0].age = 700.0, locations[1].age = 300.0;
    uint32_t active[2] = {0, 1};
    vyr_user_spawn_locations_s set = {};
    set.locations.data = locations, set.locations.size = 2;
    set.active.data = active, set.active.size = 2;
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t row = Row(0, k);
        const uint32_t location = k < 4 ? 0u : 1u;
        // Generation 1 in the upper bits matches the locations set up above; with any other the
        // particles would count as having no location.
        bank->spawn_location_id[row] = 1u << 20 | location;
        // Each particle sits (k mod 4) + 1 along x from its own location.
        bank->position_x[row] = locations[location].position.x + (float)(k % 4) + 1.0f;
        bank->position_y[row] = bank->position_z[row] = 0.0f;
        bank->noise_offset_x[row] = bank->noise_offset_y[row] = bank->noise_offset_z[row] = 0.0f;
        bank->noise_resolution[row] = 1.0f;
    }
    // Without an emitter delay or a loop, a location's clock is simply its age: 700 is past the
    // 500 ms delay and 300 is not.
    Emitter(0)->common.delay_spawning = 0.0f;
    Emitter(0)->common.loop_length = 0.0f;
    vyr_force_s* attract = AddForce(vyr_force_attract);
    attract->space = vyr_force_space_emitter;
    attract->strength = 2.0f;
    // Wide enough to hold both groups, so the second group can stand still only because of its
    // clock and not because of distance.
    attract->radius = 100.0f;
    attract->delay = 500.0f;
    attract->wave_list = ConstantProfile();
    vyr_force_s* wind = AddForce(vyr_force_wind);
    wind->space = vyr_force_space_emitter;
    wind->direction = {0.0f, 0.0f, 1.0f};
    wind->strength = 3.0f;
    wind->delay = 500.0f;
    vyr_force_s* noise = AddForce(vyr_force_noise);
    noise->space = vyr_force_space_emitter;
    noise->noise_algorithm = vyr_noise_algorithm_white;
    noise->strength = 1.0f;
    noise->delay = 500.0f;
    SetGraph(0, vyr_emitter_graph_variation_motion_randomness, 1.0f);
    vyr__update_all_library_graphs(library);
    Lerp(0, vyr_emitter_graph_overtime_velocity, 0.0f, 0.0f);
    Lerp(0, vyr_emitter_graph_overtime_weight, 0.0f, 0.0f);
    SetGraph(0, vyr_emitter_graph_overtime_velocity_adjuster, 1.0f);
    Lerp(0, vyr_emitter_graph_overtime_motion_randomness, 1.0f, 1.0f);
    Emitter(0)->common.control_profile |= vyr_profile_forces | vyr_profile_noise_white;
    // The effect now points at a local variable of this test, so the pointer has to be cleared
    // before the test returns and the fixture is torn down.
    EffectState()->spawn_locations = &set;

    auto speed = [&](uint32_t k) {
        const vyr_vec3_t v = Velocity(0, k);
        return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    };
    Run(0); // the whole control job, instances included
    for (uint32_t k = 0; k < 8; k++) {
        const vyr_vec3_t v = Velocity(0, k);
        EXPECT_TRUE(isfinite(v.x) && isfinite(v.y) && isfinite(v.z)) << k;
        if (k < 4) {
            // Attract: x times 2 in the location's frame, wind 3 along z, and noise of length 1 on top.
            const float attract_x = ((float)k + 1.0f) * 2.0f * 0.02f;
            // The tolerance is the noise itself: a vector of length 1 over 0.02 s can shift a
            // component by at most 0.02, with one percent to spare.
            EXPECT_NEAR(v.x, attract_x, 0.02f * 1.01f) << k;
            EXPECT_NEAR(v.z, 3.0f * 0.02f, 0.02f * 1.01f) << k;
            EXPECT_GT(speed(k), 0.0f) << k;
        } else {
            // The clock of 300 has not reached the delay, so the velocity must be exactly zero and
            // not merely small.
            EXPECT_EQ(speed(k), 0.0f) << k;
        }
    }

    // Once the younger location passes the delay too, both groups feel the same forces in their own frames.
    locations[1].age = 900.0;
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t row = Row(0, k);
        // Clears what the first run left behind, so both groups start alike: at rest and at
        // offsets of 1 to 4 from their own location.
        bank->velocity_x[row] = bank->velocity_y[row] = bank->velocity_z[row] = 0.0f;
        bank->position_x[row] = locations[k < 4 ? 0 : 1].position.x + (float)(k % 4) + 1.0f;
        bank->position_y[row] = bank->position_z[row] = 0.0f;
        bank->uid[row] = 1000 + k % 4; // the same noise direction for the two groups
    }
    Run(0);
    for (uint32_t k = 0; k < 4; k++) {
        const vyr_vec3_t a = Velocity(0, k), b = Velocity(0, k + 4);
        // Particles k and k + 4 share an offset and a uid, so they must end with the same velocity
        // although their locations are 10 apart.
        EXPECT_NEAR(a.x, b.x, 1e-5f) << k;
        EXPECT_NEAR(a.y, b.y, 1e-5f) << k;
        EXPECT_NEAR(a.z, b.z, 1e-5f) << k;
        EXPECT_GT(speed(k + 4), 0.0f) << k;
    }
    EffectState()->spawn_locations = nullptr;
}

} // namespace

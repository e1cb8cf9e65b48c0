// Noise forces: every 4-wide kernel against a lane-by-lane scalar reference on random particles,
// the speed bias and its pair, the whole step of a block of four rows, the forces step's noise
// (shared, clocked per location, with a falloff per location) against a scalar reference, and
// fields whose scale is 0 or not finite giving no noise rather than NaN.

#include <math.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "maths/noise.h"
#include "simulation/noise_force.h"
#include "simulation/particle_forces.h"
#include "simulation/position_update.h"
#include "spawn/spawn_anchor.h"

namespace {

// Stores all four lanes and picks one, so `lane` can be a run-time index; it must lie in 0 to 3,
// since nothing checks it.
float Lane(__m128 v, int lane) {
    alignas(16) float out[4];
    _mm_store_ps(out, v);
    return out[lane];
}

// Uses the approximate reciprocal square root instruction, not 1 / sqrtf. Its relative error can
// reach about 3.7e-4, well above the 1e-5 that ExpectNear allows, so reference and kernel agree
// that closely only while they share the same estimate.
float Rsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

// Reads the hash as a signed integer and scales it by 2^-32, giving -0.5 to 0.5: a hash of
// 0x40000000 becomes 0.25 and 0x80000000 becomes -0.5. Callers double it to get -1 to 1.
float Unit(uint32_t h) { return (float)(int32_t)vyr__hash_mix32(h) * 0x1p-32f; }

// One particle of a block of lanes.
struct Particle {
    // Position p and offset o place the particle in the noise field; n, R and s multiply into the
    // field's scale, and s also scales the offset. The age fraction a shifts the simplex and curl
    // samples, while age drives white noise alone. The magnitude m multiplies the finished vector.
    float p[3], o[3], n, a, age, R, s, m;
    uint32_t uid;
};

// Unpacks one lane into plain scalars. The uid goes through an integer store because its bits are
// hashed and must not be converted to float.
Particle Take(const vyr_noise_lanes_s& lanes, int lane) {
    Particle q;
    for (int axis = 0; axis < 3; ++axis) {
        q.p[axis] = Lane(lanes.position[axis], lane);
        q.o[axis] = Lane(lanes.offset[axis], lane);
    }
    q.n = Lane(lanes.resolution, lane);
    q.a = Lane(lanes.age_fraction, lane);
    q.age = Lane(lanes.age, lane);
    q.R = Lane(lanes.resolution_lookup, lane);
    q.s = Lane(lanes.overall_scale, lane);
    q.m = Lane(lanes.magnitude, lane);
    alignas(16) uint32_t uids[4];
    _mm_store_si128((__m128i*)uids, lanes.uid);
    q.uid = uids[lane];
    return q;
}

// The field point of the scalar reference; false when the lane gets no noise.
bool FieldPoint(const Particle& q, float c[3]) {
    // The three factors form one divisor, so a zero in one of them, or a product too small for a
    // float, switches the field off.
    const float d = q.n * q.R * q.s;
    // Written as !(d > 0) so that a NaN is rejected together with zero and negative values; d <= 0
    // would let a NaN through. The second test catches infinity.
    if (!(d > 0.0f) || !isfinite(d)) return false;
    for (int axis = 0; axis < 3; ++axis) {
        // A larger divisor stretches the field. With p = 10, n = 2, R = 0.5, s = 2 and o = 3, d is
        // 2 and the coordinate is 10 / 2 + 3 * 2 = 11.
        c[axis] = q.p[axis] / d + q.o[axis] * q.s;
        // A tiny but positive d can still overflow the division, so the result is checked as well
        // as the divisor.
        if (!isfinite(c[axis])) return false;
    }
    return true;
}

// Gives the vector length m whatever its own length was. The floor of 1e-12 keeps a zero vector at
// zero instead of multiplying it by infinity; vectors shorter than 1e-6 come out shorter than m.
void NormaliseScaled(float x, float y, float z, float m, float out[3]) {
    const float inverse = Rsqrt(fmaxf(x * x + y * y + z * z, 1e-12f));
    out[0] = x * inverse * m;
    out[1] = y * inverse * m;
    out[2] = z * inverse * m;
}

// Samples one scalar field three times, for y and z at points moved by 100 plus the age fraction
// along that axis. The x component therefore stays put while a particle ages in place, and the
// other two drift.
void ScalarSimplex(const Particle& q, float out[3]) {
    float c[3];
    out[0] = out[1] = out[2] = 0.0f;
    // The output is cleared before this test, so a rejected lane returns exact zeros and not stale
    // values. The curl and value references rely on the same order.
    if (!FieldPoint(q, c)) return;
    const float shift = 100.0f + q.a;
    NormaliseScaled(vyr__simplex_noise_3d(c[0], c[1], c[2]), vyr__simplex_noise_3d(c[0], c[1] + shift, c[2]),
                    vyr__simplex_noise_3d(c[0], c[1], c[2] + shift), q.m, out);
}

// Treats three far-apart samples of one field as the components of a vector potential and returns
// its curl. Unlike the other references it does not normalise, so the strength varies from place
// to place.
void ScalarCurl(const Particle& q, float out[3]) {
    float c[3];
    out[0] = out[1] = out[2] = 0.0f;
    if (!FieldPoint(q, c)) return;
    float g0[3], g1[3], g2[3];
    // Both shifts apply to all three axes and grow with the age fraction, so the second and third
    // potentials slide past the first during a particle's life.
    const float s1 = 100.0f + q.a, s2 = 200.0f + q.a;
    vyr__simplex_noise_3d_gradient(c[0], c[1], c[2], &g0[0], &g0[1], &g0[2]);
    vyr__simplex_noise_3d_gradient(c[0] + s1, c[1] + s1, c[2] + s1, &g1[0], &g1[1], &g1[2]);
    vyr__simplex_noise_3d_gradient(c[0] + s2, c[1] + s2, c[2] + s2, &g2[0], &g2[1], &g2[2]);
    // With g0, g1 and g2 as gradients of potentials P0, P1 and P2, the terms are dP2/dy - dP1/dz,
    // dP0/dz - dP2/dx and dP1/dx - dP0/dy. Swapping an index or a sign gives a field that is no
    // longer a curl.
    const float curl[3] = {g2[1] - g1[2], g0[2] - g2[0], g1[0] - g0[1]};
    for (int axis = 0; axis < 3; ++axis) out[axis] = curl[axis] * VYR_NOISE_CURL_SCALE * q.m;
}

// Takes its direction from the three outputs of a single noise call. The age fraction plays no
// part here, so the result changes only through the field point and the magnitude.
void ScalarValue(const Particle& q, float out[3]) {
    float c[3];
    out[0] = out[1] = out[2] = 0.0f;
    if (!FieldPoint(q, c)) return;
    float g[3];
    vyr__value_noise_3d(c[0], c[1], c[2], &g[0], &g[1], &g[2]);
    NormaliseScaled(g[0], g[1], g[2], q.m, out);
}

// Needs no field point: the direction depends on uid, resolution and age alone. Time is cut into
// cells, each with a hashed vector, and the result blends from one cell's vector to the next.
void ScalarWhite(const Particle& q, float out[3]) {
    const float u = Unit(q.uid ^ VYR_NOISE_WHITE_TIME_SALT);
    // The first term is a start phase from 0 to 256 cells taken from the uid, so particles do not
    // all turn at the same moment; u = 0.25 gives (0.25 + 0.5) * 256 = 192. The second term
    // advances it with age, faster for a higher resolution.
    float tau = ((2.0f * u) * 0.5f + 0.5f) * 256.0f + VYR_NOISE_WHITE_TIME_RATE * q.n * q.age;
    // An infinite or NaN resolution or age must be replaced before the conversion to an integer,
    // where it would have no usable value.
    if (!isfinite(tau)) tau = 0.0f;
    // Truncation equals rounding down because tau is not negative for the resolutions and ages fed
    // to this reference. That keeps f between 0 and 1.
    const int32_t cell = _mm_cvttss_si32(_mm_set_ss(tau));
    const float f = tau - (float)cell;
    // Smoothstep weight of the next cell: f = 0.25 gives 0.0625 * 2.5 = 0.15625. Its slope is zero
    // at both ends, so the blend has no kink at a cell border.
    const float w = f * f * (3.0f - 2.0f * f);
    // The hash for cell + 1 becomes the current hash once the next cell begins, which makes the
    // blend continuous across the border.
    const uint32_t hc = vyr__hash_mix32(q.uid ^ (uint32_t)cell), hn = vyr__hash_mix32(q.uid ^ (uint32_t)(cell + 1));
    const uint32_t salts[3] = {VYR_NOISE_WHITE_SALT_X, VYR_NOISE_WHITE_SALT_Y, VYR_NOISE_WHITE_SALT_Z};
    float component[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Each axis salts the cell hash and hashes it again, so one cell hash yields three
        // different components between -1 and 1.
        component[axis] = 2.0f * Unit(hn ^ salts[axis]) * w + 2.0f * Unit(hc ^ salts[axis]) * (1.0f - w);
    }
    NormaliseScaled(component[0], component[1], component[2], q.m, out);
}

// Scales the part of g along the velocity apart from the rest. For g = (3, 4, 0) and v = (2, 0,
// 0), k = -1 and j = 1 leave about (3, 0, 0), noise along the motion; k = 0 and j = -1 leave about
// (0, 4, 0), noise across it.
void ScalarSpeedBias(float k, float j, const float v[3], float g[3]) {
    const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float q = Rsqrt(fmaxf(length2, 1e-8f));
    // Close to 1 for a moving particle and exactly 0 at rest, fading in between once the squared
    // speed drops below the 1e-8 floor. Multiplying both k and j by it leaves the noise of a
    // resting particle unchanged without a branch.
    const float sigma = q * q * length2;
    const float h[3] = {v[0] * q, v[1] * q, v[2] * q};
    const float along = g[0] * h[0] + g[1] * h[1] + g[2] * h[2];
    const float keep = 1.0f + k * sigma, share = sigma * j * along;
    for (int axis = 0; axis < 3; ++axis) g[axis] = g[axis] * keep + h[axis] * share;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 50 allows
// 5e-4. The separate finite check reports a NaN or an infinity as such.
void ExpectNear(float wide, float scalar) {
    EXPECT_TRUE(isfinite(wide));
    EXPECT_NEAR(wide, scalar, 1e-5f * fmaxf(1.0f, fabsf(scalar)));
}

// Pairs a four-lane kernel with its scalar reference, so that one loop can run the same checks on
// each algorithm.
struct Kernel {
    const char* name;
    void (*wide)(const vyr_noise_lanes_s&, __m128*);
    void (*scalar)(const Particle&, float*);
};

// The order matters: two tests below pick the reference by index, 0 for simplex, 1 for curl and 2
// for value. New entries belong at the end.
const Kernel kKernels[] = {
    {"simplex", vyr__wide_noise_simplex, ScalarSimplex},
    {"curl", vyr__wide_noise_curl, ScalarCurl},
    {"value", vyr__wide_noise_value, ScalarValue},
    {"white", vyr__wide_noise_white, ScalarWhite},
};

class NoiseForceTest : public ::testing::Test {
protected:
    // The fixed seed, in a fixture that is built anew for each test, makes a failure repeat with
    // the same numbers. An extra draw in a test shifts all values drawn after it.
    std::mt19937 random{1234};

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

    // Draws four unrelated particles whose resolution, lookup and scale are all positive. The
    // smallest divisor is 0.01 * 0.1 * 0.1 = 1e-4, so the field algorithms take their normal path;
    // tests of the rejected path overwrite these lanes.
    vyr_noise_lanes_s RandomLanes() {
        alignas(16) float v[12][4];
        alignas(16) uint32_t uid[4];
        // Rows 0 to 2 are the position, 3 to 5 the offset, then resolution, age fraction, age,
        // resolution lookup, overall scale and magnitude. The loads below rely on this order.
        const float range[12][2] = {{-50, 50}, {-50, 50}, {-50, 50}, {-10, 10}, {-10, 10}, {-10, 10},
                                    {0.01f, 5}, {0, 1},    {0, 20000}, {0.1f, 3}, {0.1f, 2}, {-5, 5}};
        for (int field = 0; field < 12; ++field)
            for (int lane = 0; lane < 4; ++lane) v[field][lane] = Uniform(range[field][0], range[field][1]);
        for (int lane = 0; lane < 4; ++lane) uid[lane] = (uint32_t)random();
        vyr_noise_lanes_s lanes;
        for (int axis = 0; axis < 3; ++axis) {
            lanes.position[axis] = _mm_load_ps(v[axis]);
            lanes.offset[axis] = _mm_load_ps(v[3 + axis]);
        }
        lanes.resolution = _mm_load_ps(v[6]);
        lanes.age_fraction = _mm_load_ps(v[7]);
        lanes.age = _mm_load_ps(v[8]);
        lanes.resolution_lookup = _mm_load_ps(v[9]);
        lanes.overall_scale = _mm_load_ps(v[10]);
        lanes.magnitude = _mm_load_ps(v[11]);
        lanes.uid = _mm_load_si128((const __m128i*)uid);
        return lanes;
    }

    // Runs the kernel once on all four lanes and the reference once per lane, so a lane that leaks
    // into its neighbour shows up as a mismatch.
    void ExpectKernelMatches(const Kernel& kernel, const vyr_noise_lanes_s& lanes) {
        __m128 wide[3];
        kernel.wide(lanes, wide);
        for (int lane = 0; lane < 4; ++lane) {
            float scalar[3];
            kernel.scalar(Take(lanes, lane), scalar);
            for (int axis = 0; axis < 3; ++axis) ExpectNear(Lane(wide[axis], lane), scalar[axis]);
        }
    }
};

// Each algorithm four lanes at a time equals the scalar reference lane by lane.
TEST_F(NoiseForceTest, WideKernelsMatchScalarReference) {
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        // New lanes for each block give 2000 particles per kernel.
        for (int block = 0; block < 500; ++block) ExpectKernelMatches(kernel, RandomLanes());
    }
}

// A resolution, a resolution lookup or an overall scale of 0 (or a field scale that is not
// finite) gives the field algorithms no noise and no NaN; white noise needs no field scale.
TEST_F(NoiseForceTest, ZeroOrBadFieldScaleGivesNoNaN) {
    const float inf = INFINITY;
    // Covers a zero in each factor and in all of them, a negative divisor, infinity and NaN. In
    // the last case no factor is zero, but 1e-30 * 1e-30 underflows to 0 in a float.
    const struct {
        float n, R, s;
    } cases[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}, {-1, 1, 1}, {inf, 1, 1}, {NAN, 1, 1}, {1e-30f, 1e-30f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        // The other inputs stay random and finite, so a NaN in the output can only stem from the
        // field scale under test.
        vyr_noise_lanes_s lanes = RandomLanes();
        lanes.resolution = _mm_set1_ps(c.n);
        lanes.resolution_lookup = _mm_set1_ps(c.R);
        lanes.overall_scale = _mm_set1_ps(c.s);
        for (const Kernel& kernel : kKernels) {
            SCOPED_TRACE(kernel.name);
            __m128 g[3];
            kernel.wide(lanes, g);
            for (int axis = 0; axis < 3; ++axis)
                for (int lane = 0; lane < 4; ++lane) {
                    const float value = Lane(g[axis], lane);
                    EXPECT_TRUE(isfinite(value));
                    // White noise does not divide by the field scale and may return a real vector
                    // here; for it a finite result is enough, even with an infinite or NaN
                    // resolution. The comparison with 0.0f accepts a negative zero too.
                    if (kernel.wide != vyr__wide_noise_white) {
                        EXPECT_EQ(value, 0.0f);
                    }
                }
        }
    }
}

// The speed bias equals the scalar form; a particle at rest is unchanged; the pair of a bias.
TEST_F(NoiseForceTest, SpeedBias) {
    // Each row holds a bias, the expected k and j, and whether the bias is on. The bias is limited
    // to -1 to 1; then j equals it, and k is its negative for a positive bias and 0 otherwise. So
    // 2 gives (-1, 1) and -3 gives (0, -1). A NaN counts as off.
    const struct {
        float bias, k, j;
        bool on;
    } pairs[] = {{0, 0, 0, false}, {2, -1, 1, true}, {1, -1, 1, true}, {-3, 0, -1, true}, {0.5f, -0.5f, 0.5f, true},
                 {-0.5f, 0, -0.5f, true}, {NAN, 0, 0, false}};
    for (const auto& p : pairs) {
        // 7 is not an expected value of either output, so a pair that reports on without writing
        // its results fails.
        float k = 7, j = 7;
        EXPECT_EQ(vyr__noise_speed_bias_pair(p.bias, &k, &j), p.on) << p.bias;
        if (p.on) {
            EXPECT_EQ(k, p.k) << p.bias;
            EXPECT_EQ(j, p.j) << p.bias;
        }
    }
    for (int block = 0; block < 200; ++block) {
        // Drawn independently, so the kernel is also tested on pairs that no single bias would
        // produce.
        const float k = Uniform(-1, 0), j = Uniform(-1, 1);
        alignas(16) float v[3][4], g[3][4];
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < 4; ++lane) {
                v[axis][lane] = lane == 0 ? 0.0f : Uniform(-10, 10); // lane 0 at rest
                g[axis][lane] = Uniform(-5, 5);
            }
        const __m128 velocity[3] = {_mm_load_ps(v[0]), _mm_load_ps(v[1]), _mm_load_ps(v[2])};
        __m128 wide[3] = {_mm_load_ps(g[0]), _mm_load_ps(g[1]), _mm_load_ps(g[2])};
        vyr__wide_noise_speed_bias(_mm_set1_ps(k), _mm_set1_ps(j), velocity, wide);
        for (int lane = 0; lane < 4; ++lane) {
            const float vl[3] = {v[0][lane], v[1][lane], v[2][lane]};
            float gl[3] = {g[0][lane], g[1][lane], g[2][lane]};
            ScalarSpeedBias(k, j, vl, gl);
            for (int axis = 0; axis < 3; ++axis) {
                ExpectNear(Lane(wide[axis], lane), gl[axis]);
                if (lane == 0) {
                    // Exact equality, stricter than the check above: at rest the factor is 1 and
                    // the added share is 0, so not even rounding may change the noise.
                    EXPECT_EQ(Lane(wide[axis], lane), g[axis][lane]);
                }
            }
        }
    }
}

// A constant two-node lookup of `value`.
void ConstantGraph(vyr_graph_s* graph, float value) {
    // Start, end and both control points hold the same value, so a straight and a Bezier lookup
    // return it at whatever age. The clearing comes first because it would wipe the cache.
    memset((void*)graph, 0, sizeof(*graph));
    graph->easing = vyr_easing_linear;
    graph->cache[vyr_cache_start] = _mm_set1_ps(value);
    graph->cache[vyr_cache_end] = _mm_set1_ps(value);
    graph->cache[vyr_cache_control_1] = _mm_set1_ps(value);
    graph->cache[vyr_cache_control_2] = _mm_set1_ps(value);
}

// The whole step of a block: the lookups, the strength and the speed bias, added to the force
// lanes; a zero resolution lookup or a zero overall scale adds nothing and no NaN.
TEST_F(NoiseForceTest, BlockStepAddsLookedUpNoise) {
    alignas(16) static vyr_graph_s turbulence, resolution, motion;
    // The strength and lookups are chosen so that both paths reach the magnitude 3: 1.5 * 2 for
    // the field algorithms, and 0.75 * 2 * 2 for white noise with the variation set below.
    const float T = 1.5f, M = 0.75f, strength = 2.0f;
    alignas(16) float ox[4], oy[4], oz[4], n[4], a[4], age[4], vx[4], vy[4], vz[4];
    alignas(16) uint32_t uid[4];
    // The bank points at the local arrays, so refilling them in the loop changes what the step
    // reads without touching the bank again.
    vyr_particle_soa_s bank = {};
    bank.noise_offset_x = ox, bank.noise_offset_y = oy, bank.noise_offset_z = oz, bank.noise_resolution = n;
    bank.age_fraction = a, bank.age = age, bank.uid = uid;
    bank.velocity_x = vx, bank.velocity_y = vy, bank.velocity_z = vz;
    // No falloff flag, hence the null profile. The algorithm field stays 0 because this call takes
    // the algorithm as an argument.
    const vyr_noise_record_s record = {0, 0, strength, {0, 0, 0}, 0, nullptr};

    for (float R : {0.8f, 0.0f}) {
        for (float s : {1.25f, 0.0f}) {
            // Starts at 0 to include the case of no algorithm, which must leave the force lanes as
            // they were.
            for (uint32_t algorithm = 0; algorithm <= vyr_noise_algorithm_value; ++algorithm) {
                SCOPED_TRACE(algorithm);
                const vyr_noise_lanes_s lanes = RandomLanes();
                for (int lane = 0; lane < 4; ++lane) {
                    const Particle q = Take(lanes, lane);
                    ox[lane] = q.o[0], oy[lane] = q.o[1], oz[lane] = q.o[2], n[lane] = q.n;
                    a[lane] = q.a, age[lane] = q.age, uid[lane] = q.uid;
                    vx[lane] = Uniform(-3, 3), vy[lane] = Uniform(-3, 3), vz[lane] = Uniform(-3, 3);
                }
                alignas(16) vyr_position_policy_context context = {};
                ConstantGraph(&turbulence, T);
                ConstantGraph(&resolution, R);
                ConstantGraph(&motion, M);
                const vyr_graph_s* graphs[3] = {&turbulence, &resolution, &motion};
                const uint32_t slots[3] = {vyr_context_graph_velocity_turbulance, vyr_context_graph_noise_resolution,
                                           vyr_context_graph_motion_randomness};
                for (int g = 0; g < 3; ++g) {
                    // The graph and its easing have to sit at the same slot, and the easing is set
                    // up after the graph has been filled.
                    context.graphs[slots[g]] = graphs[g];
                    vyr__setup_graph_lookup(graphs[g], &context.easings[slots[g]]);
                }
                context.motion_randomness_variation = _mm_set1_ps(2.0f);
                context.overall_scale = _mm_set1_ps(s);
                float k, j;
                vyr__noise_speed_bias_pair(0.5f, &k, &j);
                context.noise_speed_bias[0] = _mm_set1_ps(k);
                context.noise_speed_bias[1] = _mm_set1_ps(j);
                context.flags = VYR_CONTEXT_NOISE_SPEED_BIAS;
                for (int axis = 0; axis < 3; ++axis) {
                    context.position[axis] = lanes.position[axis];
                    // Starts at 1, not 0, so that a step which overwrites the force lanes instead
                    // of adding to them fails.
                    context.force_acceleration[axis] = _mm_set1_ps(1.0f);
                }
                vyr__wide_apply_noise_kind(algorithm, record, bank, 0, context);

                for (int lane = 0; lane < 4; ++lane) {
                    Particle q = Take(lanes, lane);
                    // The random lookup, scale and magnitude drawn in `lanes` never reach the
                    // step; the reference has to take the values put into the graphs and the
                    // context.
                    q.R = R;
                    q.s = s;
                    float g[3] = {0, 0, 0};
                    if (algorithm == vyr_noise_algorithm_white) {
                        q.m = M * 2.0f * strength;
                        ScalarWhite(q, g);
                    } else if (algorithm != vyr_noise_algorithm_none) {
                        q.m = T * strength;
                        // Translates the algorithm number into an index of kKernels: 2 is simplex,
                        // 3 is curl and the remaining one is value. White noise and no noise were
                        // handled above.
                        kKernels[algorithm == 2 ? 0 : algorithm == 3 ? 1 : 2].scalar(q, g);
                    }
                    if (algorithm != vyr_noise_algorithm_none) {
                        const float v[3] = {vx[lane], vy[lane], vz[lane]};
                        ScalarSpeedBias(k, j, v, g);
                    }
                    for (int axis = 0; axis < 3; ++axis) ExpectNear(Lane(context.force_acceleration[axis], lane), 1.0f + g[axis]);
                    // With a zero lookup or scale the field algorithms must leave the lanes at
                    // exactly 1. White noise is exempt, as it uses neither factor.
                    if (algorithm >= vyr_noise_algorithm_simplex && (R == 0.0f || s == 0.0f)) {
                        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Lane(context.force_acceleration[axis], lane), 1.0f);
                    }
                }
            }
        }
    }
}

// The falloff: the profile at the distance over the radius inside it, 0 from the radius on, 1
// without a falloff; a NaN distance gets nothing.
TEST_F(NoiseForceTest, Falloff) {
    alignas(16) static vyr_graph_s profile;
    ConstantGraph(&profile, 0.5f);
    // An inverse radius of 0.25 means a radius of 4. The distances 0 and 3 give fractions 0 and
    // 0.75 and take the profile's 0.5; 5 gives 1.25 and takes 0.
    vyr_noise_record_s record = {vyr_noise_algorithm_simplex, VYR_NOISE_RECORD_FALLOFF, 1.0f, {1, 2, 3}, 0.25f, &profile};
    const __m128 position[3] = {_mm_setr_ps(1, 4, 1, NAN), _mm_setr_ps(2, 2, 7, 2), _mm_setr_ps(3, 3, 3, 3)};
    const __m128 factor = vyr__wide_noise_falloff(record, position); // distances 0, 3, 5 (past the radius 4), NaN
    EXPECT_EQ(Lane(factor, 0), 0.5f);
    EXPECT_EQ(Lane(factor, 1), 0.5f);
    EXPECT_EQ(Lane(factor, 2), 0.0f);
    EXPECT_EQ(Lane(factor, 3), 0.0f);
    // Without the flag the position must not matter at all: even the lane with the NaN returns 1.
    record.flags = 0;
    const __m128 none = vyr__wide_noise_falloff(record, position);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(Lane(none, lane), 1.0f);
}

// The falloff samples the profile as the attract, vortex and shockwave forces do: straight (or as a
// Bezier) over the distance fraction, whatever easing the profile graph carries.
TEST_F(NoiseForceTest, FalloffSamplesTheProfileAsTheOtherForces) {
    alignas(16) static vyr_graph_s profile;
    ConstantGraph(&profile, 1.0f);
    // The profile falls from 1 to 0, and control points at 2/3 and 1/3 make the Bezier the same
    // straight line, 1 - t. Both ways of sampling can thus be held to one expected value.
    profile.cache[vyr_cache_end] = _mm_set1_ps(0.0f);
    profile.cache[vyr_cache_control_1] = _mm_set1_ps(2.0f / 3.0f);
    profile.cache[vyr_cache_control_2] = _mm_set1_ps(1.0f / 3.0f);
    const __m128 position[3] = {_mm_setr_ps(0, 1, 2, 3), _mm_setzero_ps(), _mm_setzero_ps()}; // fractions 0, 0.25, 0.5, 0.75
    // Easings that would bend or flatten the line if the falloff applied them.
    const uint32_t easings[3] = {vyr_easing_constant, vyr_easing_in_cubic, vyr_easing_smoothstep};
    for (uint32_t easing : easings) {
        // The step is the flag itself, so the loop runs twice: once without the flag and once with
        // it.
        for (uint32_t bezier = 0; bezier <= VYR_NOISE_RECORD_BEZIER_PROFILE; bezier += VYR_NOISE_RECORD_BEZIER_PROFILE) {
            SCOPED_TRACE(testing::Message() << "easing " << easing << " bezier " << bezier);
            profile.easing = easing;
            const vyr_noise_record_s record = {vyr_noise_algorithm_simplex, VYR_NOISE_RECORD_FALLOFF | bezier, 1.0f, {0, 0, 0}, 0.25f, &profile};
            alignas(16) vyr_force_resolved_s force;
            memset((void*)&force, 0, sizeof(force));
            force.profile = &profile;
            force.flags = bezier;
            // The same profile sampled by the function of the other forces, at the fractions that
            // the four positions have with a radius of 4.
            const __m128 expected = vyr__wide_sample_force_profile(&force, _mm_setr_ps(0.0f, 0.25f, 0.5f, 0.75f));
            const __m128 factor = vyr__wide_noise_falloff(record, position);
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_NEAR(Lane(factor, lane), Lane(expected, lane), 2e-3f) << lane;
                // Also compares with the line itself, 1 - 0.25 * lane, so a mistake shared by both
                // samplers would not cancel out.
                EXPECT_NEAR(Lane(factor, lane), 1.0f - 0.25f * (float)lane, 2e-3f) << lane;
            }
        }
    }
}

// The set-up: missing graphs look up as 0 (so the field algorithms add nothing), the overall scale
// comes from the entry, and the speed bias is on for any bias but 0.
TEST_F(NoiseForceTest, SetupLookups) {
    // Entry and emitter are left zeroed apart from the scale, which is how the lookups come to
    // have no graphs behind them.
    alignas(16) vyr_control_work_entry_s entry = {};
    entry.overall_scale = 2.0f;
    vyr_particle_emitter_state_s emitter = {};
    for (float bias : {0.0f, 2.0f, -0.25f}) {
        for (uint32_t algorithm : {vyr_noise_algorithm_white, vyr_noise_algorithm_curl}) {
            alignas(16) vyr_position_policy_context context = {};
            vyr__setup_noise_lookups(&entry, &emitter, algorithm, bias, context);
            EXPECT_EQ(Lane(context.overall_scale, 3), 2.0f);
            EXPECT_EQ((context.flags & VYR_CONTEXT_NOISE_SPEED_BIAS) != 0, bias != 0.0f);
            if (bias == 2.0f) {
                EXPECT_EQ(Lane(context.noise_speed_bias[0], 0), -1.0f);
                EXPECT_EQ(Lane(context.noise_speed_bias[1], 0), 1.0f);
            }
            // The lookup whose absence silences the algorithm: motion randomness scales white
            // noise, and the noise resolution divides the field of curl.
            const uint32_t slot = algorithm == vyr_noise_algorithm_white ? vyr_context_graph_motion_randomness
                                                                         : vyr_context_graph_noise_resolution;
            // The set-up must leave a graph in the slot even when the emitter has none. ASSERT
            // ends the test here, because the step below samples that slot.
            ASSERT_NE(context.graphs[slot], nullptr);
            alignas(16) float zero[4] = {};
            alignas(16) uint32_t uid[4] = {1, 2, 3, 4};
            vyr_particle_soa_s bank = {};
            bank.noise_offset_x = bank.noise_offset_y = bank.noise_offset_z = bank.noise_resolution = zero;
            bank.age_fraction = bank.age = bank.velocity_x = bank.velocity_y = bank.velocity_z = zero;
            bank.uid = uid;
            // Strength 1 and no falloff, so the record itself cannot be the reason for a zero
            // result.
            const vyr_noise_record_s record = {algorithm, 0, 1.0f, {0, 0, 0}, 0, nullptr};
            vyr__wide_apply_noise_record(record, bank, 0, context);
            for (int axis = 0; axis < 3; ++axis)
                for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(Lane(context.force_acceleration[axis], lane), 0.0f);
        }
    }
}

// The per-algorithm entry points read the record's noise fields and run their own algorithm.
TEST_F(NoiseForceTest, EntryPointsReadResolvedRecord) {
    alignas(16) static vyr_graph_s profile;
    ConstantGraph(&profile, 0.5f);
    alignas(16) vyr_force_resolved_s resolved;
    memset((void*)&resolved, 0, sizeof(resolved));
    resolved.origin[0] = _mm_set1_ps(1.0f), resolved.origin[1] = _mm_set1_ps(2.0f), resolved.origin[2] = _mm_set1_ps(3.0f);
    resolved.strength = _mm_set1_ps(4.0f);
    resolved.inverse_radius = _mm_set1_ps(0.5f);
    // The algorithm number travels as integer bits in a float vector and must be read back as
    // bits; a float conversion would turn it into another number.
    resolved.param_a = _mm_castsi128_ps(_mm_set1_epi32(vyr_noise_algorithm_curl));
    resolved.profile = &profile;
    resolved.flags = VYR_NOISE_RECORD_FALLOFF | VYR_NOISE_RECORD_BEZIER_PROFILE;
    const vyr_noise_record_s record = vyr__noise_record_of(&resolved);
    EXPECT_EQ(record.algorithm, (uint32_t)vyr_noise_algorithm_curl);
    EXPECT_EQ(record.strength, 4.0f);
    EXPECT_EQ(record.origin[2], 3.0f);
    EXPECT_EQ(record.inverse_radius, 0.5f);
    EXPECT_EQ(record.profile, &profile);
    EXPECT_EQ(record.flags, resolved.flags);

    alignas(16) float zero[4] = {}, one[4] = {1, 1, 1, 1};
    alignas(16) uint32_t uid[4] = {1, 2, 3, 4};
    vyr_particle_soa_s bank = {};
    bank.noise_offset_x = bank.noise_offset_y = bank.noise_offset_z = zero;
    bank.noise_resolution = one;
    bank.age_fraction = bank.age = bank.velocity_x = bank.velocity_y = bank.velocity_z = zero;
    bank.uid = uid;
    alignas(16) vyr_position_policy_context context = {};
    context.motion_randomness_variation = _mm_set1_ps(1.0f);
    alignas(16) static vyr_graph_s motion;
    ConstantGraph(&motion, 1.0f);
    context.graphs[vyr_context_graph_motion_randomness] = &motion;
    vyr__setup_graph_lookup(&motion, &context.easings[vyr_context_graph_motion_randomness]);
    // The particles sit on the record's origin, so the distance is 0 and the falloff is the
    // profile's constant 0.5.
    context.position[0] = _mm_set1_ps(1.0f), context.position[1] = _mm_set1_ps(2.0f), context.position[2] = _mm_set1_ps(3.0f);
    // The white-noise entry point runs white noise whatever `param_a` says: a unit direction x 4 x 0.5.
    vyr__wide_apply_white_noise_force(&resolved, bank, 0, context, (const void*)nullptr);
    for (int lane = 0; lane < 4; ++lane) {
        float length2 = 0;
        for (int axis = 0; axis < 3; ++axis) length2 += Lane(context.force_acceleration[axis], lane) * Lane(context.force_acceleration[axis], lane);
        // The direction has unit length and motion lookup and variation are both 1, so 4 * 0.5 = 2
        // remains. The tolerance leaves room for the approximate normalisation, which can be off
        // by about 7e-4 at this length.
        EXPECT_NEAR(sqrtf(length2), 2.0f, 2e-3f);
    }
}

// Two particles with the same uid, resolution and age take the same white-noise direction; it
// moves from one hashed vector to the next once per 75000 / n ms of age.
TEST_F(NoiseForceTest, WhiteNoiseTurnsOncePerCell) {
    // Positions, offsets and age fractions stay random per lane. Lanes 0 and 1 must still agree,
    // which shows that white noise ignores them.
    vyr_noise_lanes_s lanes = RandomLanes();
    lanes.uid = _mm_set1_epi32(0x1234567);
    lanes.resolution = _mm_set1_ps(2.0f);
    lanes.magnitude = _mm_set1_ps(1.0f);
    const float period = 75000.0f / 2.0f;
    const float u = Unit(0x1234567u ^ VYR_NOISE_WHITE_TIME_SALT);
    // The same start phase as in ScalarWhite, in cells, before age adds to it.
    const float start = ((2.0f * u) * 0.5f + 0.5f) * 256.0f;
    // For a start phase of 10.25 the next cell is 0.75 cells away, which is 0.75 * 37500 = 28125
    // ms.
    const float to_cell = (ceilf(start) - start) * period; // age at which the next cell starts
    // Lanes 0 and 1 share an age; lanes 2 and 3 are one and two cells later. One millisecond is
    // about 2.7e-5 of a cell, so the weight of the following vector is practically 0.
    lanes.age = _mm_setr_ps(to_cell + 1.0f, to_cell + 1.0f, to_cell + period + 1.0f, to_cell + 2.0f * period + 1.0f);
    __m128 g[3];
    vyr__wide_noise_white(lanes, g);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Lane(g[axis], 0), Lane(g[axis], 1));
    // Just past a cell start the direction is (almost) the cell's own vector, different per cell.
    float d01 = 0, d12 = 0;
    for (int axis = 0; axis < 3; ++axis) {
        d01 += fabsf(Lane(g[axis], 1) - Lane(g[axis], 2));
        d12 += fabsf(Lane(g[axis], 2) - Lane(g[axis], 3));
    }
    EXPECT_GT(d01, 1e-3f);
    EXPECT_GT(d12, 1e-3f);
}

// ---- The noise in the forces step ------------------------------------------------------------------

uint64_t PackRotation(const float q[4]) { // x, y, z, w
    // The casts through int16_t and uint16_t cut a negative value to its own 16 bits: -1 becomes
    // 0x8001. Widened directly, its sign bits would overwrite the components packed above it.
    auto c = [](float v) { return (uint64_t)(uint16_t)(int16_t)lrintf(v * 32767.0f); };
    return c(q[0]) | c(q[1]) << 16 | c(q[2]) << 32 | c(q[3]) << 48;
}

// v + 2 u x (w v + u x v), the location rotation of the forces step.
void RotateScalar(const vyr_quaternion_t& q, float v[3]) {
    // The quaternion must have unit length. A quarter turn about z, (0, 0, 0.707, 0.707), takes
    // (1, 0, 0) to t = (0.707, 0.707, 0) and then to (0, 1, 0). The result is built in r first
    // because v is both input and output.
    const float ux = q.x, uy = q.y, uz = q.z, w = q.w;
    const float t[3] = {w * v[0] + uy * v[2] - uz * v[1], w * v[1] + uz * v[0] - ux * v[2], w * v[2] + ux * v[1] - uy * v[0]};
    const float r[3] = {v[0] + 2 * (uy * t[2] - uz * t[1]), v[1] + 2 * (uz * t[0] - ux * t[2]), v[2] + 2 * (ux * t[1] - uy * t[0])};
    v[0] = r[0], v[1] = r[1], v[2] = r[2];
}

// One way a noise record reaches the forces step.
struct StepCase {
    const char* name;
    bool per_location_step; // the step of forces timed per location
    bool clocked;           // the record acts once a lane's clock passes its delay
    bool located_falloff;   // the falloff is centred in each lane's location frame
    bool rotated;           // the locations carry rotations
};

// The plain shared record goes through both variants of the step, while clocks and located
// falloffs go through the per-location one.
const StepCase kStepCases[] = {
    {"shared", false, false, false, false},
    {"shared in the per-location step", true, false, false, false},
    {"clocked per location", true, true, false, false},
    {"falloff per location", true, false, true, true},
    {"clocked, falloff per location", true, true, true, false},
};

// A block with one noise record, its lookups, a bank of four particles and a set of locations.
struct NoiseStep {
    // Bank, context, block and location set hold pointers into this same struct, so it has to be
    // filled in place; a copy would still point at the original.
    alignas(16) vyr_control_work_entry_s entry;
    alignas(16) vyr_position_policy_context context;
    alignas(16) vyr_graph_s turbulence, resolution, motion, profile;
    alignas(16) float ox[4], oy[4], oz[4], n[4], a[4], age[4], vx[4], vy[4], vz[4];
    alignas(16) uint32_t uid[4], ids[4];
    vyr_particle_soa_s bank;
    vyr_user_spawn_location_s locations[3];
    uint32_t active[3];
    vyr_user_spawn_locations_s set;
    // The plain values behind the graphs and vectors, kept so that the reference can be computed
    // without unpacking them.
    float T, M, variation, strength, p[4][3], wind[3], k, j;
    bool bias;
};

// Falloff of the scalar reference: profile 1 - t inside the radius, 0 from it on.
float ScalarFalloff(const vyr_noise_record_s& record, const float at[3]) {
    if (!(record.flags & VYR_NOISE_RECORD_FALLOFF)) return 1.0f;
    const float d[3] = {at[0] - record.origin[0], at[1] - record.origin[1], at[2] - record.origin[2]};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // s2 times its reciprocal root is the distance. The floor matters at the centre, where 0 times
    // infinity would be NaN. A distance of 3 with a radius of 6 gives t = 0.5 and a falloff of
    // 0.5.
    const float t = s2 * Rsqrt(fmaxf(s2, 1e-12f)) * record.inverse_radius;
    // A NaN fails the comparison and yields 0, in line with the Falloff test.
    return t < 1.0f ? 1.0f - t : 0.0f;
}

TEST_F(NoiseForceTest, ForcesStepMatchesScalarReference) {
    static NoiseStep step; // large and 16-byte aligned
    for (const StepCase& c : kStepCases) {
        for (uint32_t algorithm = vyr_noise_algorithm_white; algorithm <= vyr_noise_algorithm_value; ++algorithm) {
            for (int round = 0; round < 60; ++round) {
                SCOPED_TRACE(testing::Message() << c.name << " algorithm " << algorithm << " round " << round);
                NoiseStep& t = step;
                // Clears what the previous round left, above all the flags, the location ids and
                // the force lanes.
                memset((void*)&t, 0, sizeof(t));
                t.T = Uniform(0.2f, 2), t.M = Uniform(0.2f, 2), t.variation = Uniform(0.5f, 2), t.strength = Uniform(-3, 3);
                ConstantGraph(&t.turbulence, t.T);
                ConstantGraph(&t.resolution, Uniform(0.3f, 2));
                ConstantGraph(&t.motion, t.M);
                ConstantGraph(&t.profile, 1.0f);
                // The control points stay at 1; that has no effect because the record does not ask
                // for a Bezier profile.
                t.profile.cache[vyr_cache_end] = _mm_set1_ps(0.0f); // 1 - t
                const vyr_vec3_t anchor = {Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2)};

                // The record: the algorithm, the strength and a falloff of radius 6 round a random origin.
                vyr_force_resolved_s* record = &t.entry.forces.resolved[0];
                // Writes the integer bits into the first lane of param_a alone; the other lanes
                // stay 0 from the clearing.
                memcpy(&record->param_a, &algorithm, sizeof(algorithm));
                record->strength = _mm_set1_ps(t.strength);
                const float origin[3] = {Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)};
                for (int axis = 0; axis < 3; ++axis) record->origin[axis] = _mm_set1_ps(origin[axis]);
                record->inverse_radius = _mm_set1_ps(1.0f / 6.0f);
                record->profile = &t.profile;
                // ScalarFalloff tests VYR_NOISE_RECORD_FALLOFF in the record made from these
                // flags, so both names have to stand for the same bit.
                record->flags = VYR_RESOLVED_FORCE_FALLOFF | (c.clocked ? VYR_RESOLVED_FORCE_CLOCKED : 0u);
                // Delays up to 1000 against a loop of 1500 leave some lanes before their delay and
                // others past it.
                record->delay = Uniform(0, 1000);
                vyr_forces_block_s* block = &t.entry.forces;
                block->resolved_count = 1;
                // Kind 4 is the noise: its range starts at record 0 and holds one record. The
                // kinds below it get empty ranges so that the step does not run the record as
                // another force.
                block->kind_start[4] = 0, block->kind_count[4] = 1, block->kind_shared_end[4] = 1;
                for (int kind = 0; kind < 4; ++kind) block->kind_start[kind] = block->kind_shared_end[kind] = 0;
                block->location_anchor = anchor;
                block->no_location_frames = c.located_falloff ? 0 : 1;
                block->emitter_delay = Uniform(0, 100);
                block->loop_length = 1500.0f, block->inverse_loop_length = 1.0f / 1500.0f;

                // Three locations: 0 and 1 live, 2 removed; lanes also take a stale generation and an unknown index.
                for (uint32_t i = 0; i < 3; ++i) {
                    vyr_user_spawn_location_s& l = t.locations[i];
                    l.position = {Uniform(-4, 4), Uniform(-4, 4), Uniform(-4, 4)};
                    l.flags = i < 2 ? VYR_LOCATION_IN_USE : 0u;
                    // Generations start at 1 and match the upper bits of the first three ids in
                    // the pool below.
                    l.generation = i + 1;
                    l.age = Uniform(0, 3000);
                    float q[4] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
                    const float norm = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                    // The rotation formula holds for unit quaternions, and packing needs
                    // components between -1 and 1.
                    for (float& v : q) v /= norm;
                    l.rotation = c.rotated ? PackRotation(q) : VYR_PACKED_IDENTITY_ROTATION;
                    t.active[i] = i;
                }
                t.set.locations.data = t.locations, t.set.locations.size = 3;
                // Two active entries leave out the removed location, although its index was
                // written to the array as well.
                t.set.active.data = t.active, t.set.active.size = 2;
                t.set.flags = c.rotated ? VYR_LOCATION_SET_ROTATED : 0u;
                block->spawn_locations = &t.set;
                // An id keeps the generation above bit 20 and the index in the low 20 bits. In
                // order: two live locations, the removed one with a matching generation, location
                // 0 with stale generation 7, and index 55, which does not exist.
                const uint32_t pool[5] = {1u << 20 | 0, 2u << 20 | 1, 3u << 20 | 2, 7u << 20 | 0, 1u << 20 | 55};
                // In each fourth round all lanes share one id, and over the 60 rounds each id gets
                // its turn; the other rounds mix them. The limit 4.99 keeps the truncated index at
                // 4 or less.
                for (int lane = 0; lane < 4; ++lane) t.ids[lane] = round % 4 == 0 ? pool[round % 5] : pool[(uint32_t)Uniform(0, 4.99f)];

                // The particles.
                const vyr_noise_lanes_s lanes = RandomLanes();
                for (int lane = 0; lane < 4; ++lane) {
                    const Particle q = Take(lanes, lane);
                    t.ox[lane] = q.o[0], t.oy[lane] = q.o[1], t.oz[lane] = q.o[2], t.n[lane] = q.n;
                    t.a[lane] = q.a, t.age[lane] = q.age, t.uid[lane] = q.uid;
                    t.vx[lane] = Uniform(-3, 3), t.vy[lane] = Uniform(-3, 3), t.vz[lane] = Uniform(-3, 3);
                    // A smaller range than in RandomLanes, so that with a radius of 6 particles
                    // fall both inside and outside the falloff.
                    for (int axis = 0; axis < 3; ++axis) t.p[lane][axis] = Uniform(-6, 6);
                }
                t.bank.noise_offset_x = t.ox, t.bank.noise_offset_y = t.oy, t.bank.noise_offset_z = t.oz, t.bank.noise_resolution = t.n;
                t.bank.age_fraction = t.a, t.bank.age = t.age, t.bank.uid = t.uid;
                t.bank.velocity_x = t.vx, t.bank.velocity_y = t.vy, t.bank.velocity_z = t.vz;
                t.bank.spawn_location_id = t.ids;

                // The context as the setup leaves it.
                vyr_position_policy_context& context = t.context;
                context.entry = &t.entry;
                const vyr_graph_s* graphs[3] = {&t.turbulence, &t.resolution, &t.motion};
                const uint32_t slots[3] = {vyr_context_graph_velocity_turbulance, vyr_context_graph_noise_resolution,
                                           vyr_context_graph_motion_randomness};
                for (int g = 0; g < 3; ++g) {
                    context.graphs[slots[g]] = graphs[g];
                    vyr__setup_graph_lookup(graphs[g], &context.easings[slots[g]]);
                }
                context.motion_randomness_variation = _mm_set1_ps(t.variation);
                context.overall_scale = _mm_set1_ps(Uniform(0.5f, 2));
                context.flags = VYR_CONTEXT_FORCES_RESOLVED;
                // Odd rounds use the speed bias. Biases up to 1.5 either way also reach the
                // limited range of the pair.
                t.bias = round % 2 == 1;
                if (t.bias) {
                    vyr__noise_speed_bias_pair(Uniform(-1.5f, 1.5f), &t.k, &t.j);
                    context.noise_speed_bias[0] = _mm_set1_ps(t.k), context.noise_speed_bias[1] = _mm_set1_ps(t.j);
                    context.flags |= VYR_CONTEXT_NOISE_SPEED_BIAS;
                }
                // Clocks and located falloffs must be announced in the context too; the clock flag
                // on the record and the frame setting in the block are set separately above.
                if (c.clocked) context.flags |= VYR_CONTEXT_LOCATION_CLOCKS;
                if (c.located_falloff) context.flags |= VYR_CONTEXT_LOCATION_NOISE_FALLOFF;
                for (int axis = 0; axis < 3; ++axis) {
                    t.wind[axis] = Uniform(-1, 1);
                    // A constant force under the noise shows that a lane whose record does not act
                    // still receives the other forces.
                    context.constant_force[axis] = _mm_set1_ps(t.wind[axis]);
                    context.position[axis] = _mm_setr_ps(t.p[0][axis], t.p[1][axis], t.p[2][axis], t.p[3][axis]);
                }
                if (c.per_location_step) vyr_apply_forces_policy<true>::apply(0, nullptr, t.bank, context);
                else vyr_apply_forces_policy<false>::apply(0, nullptr, t.bank, context);

                const vyr_noise_record_s noise = vyr__noise_record_of(record);
                for (int lane = 0; lane < 4; ++lane) {
                    // The lane's location, clock and frame position.
                    const uint32_t index = t.ids[lane] & 0xFFFFFu;
                    // Repeats the lookup for one lane. The bounds test comes first because index
                    // 55 would read past the array; a removed location or a stale generation also
                    // ends as null.
                    const vyr_user_spawn_location_s* l = index < 3 && (t.locations[index].flags & VYR_LOCATION_IN_USE) &&
                                                                 t.locations[index].generation == t.ids[lane] >> 20
                                                             ? &t.locations[index]
                                                             : nullptr;
                    const float clock = l && c.clocked ? vyr__wrapped_location_age(block, l->age) : 0.0f;
                    float centre[3] = {t.p[lane][0], t.p[lane][1], t.p[lane][2]};
                    if (l && c.located_falloff) {
                        // Moves the particle into its location's frame: subtract the location,
                        // rotate, then add the anchor. Rotating before the subtraction would turn
                        // about the world origin. Reading from &x as an array relies on x, y and z
                        // lying next to each other.
                        for (int axis = 0; axis < 3; ++axis) centre[axis] = t.p[lane][axis] - (&l->position.x)[axis];
                        // Unpacks the stored rotation instead of using the original quaternion, so
                        // that the 16-bit rounding is the same on both sides.
                        if (c.rotated) RotateScalar(vyr__unpack_location_rotation(l->rotation), centre);
                        for (int axis = 0; axis < 3; ++axis) centre[axis] += (&anchor.x)[axis];
                    }
                    // A delay of 400 with a clock of 250 keeps the record off. A lane without a
                    // live location has no clock to wait for, so the delay does not hold it back.
                    bool acts = !c.clocked || !l || record->delay <= clock;
                    // A located falloff has no centre without a location, so this overrides the
                    // line above and such a lane gets no noise.
                    if (c.located_falloff && !l) acts = false;

                    Particle q = Take(lanes, lane);
                    // The field is sampled at the particle's own position; `centre` serves the
                    // falloff alone. Using it here would make the noise pattern move with the
                    // location.
                    for (int axis = 0; axis < 3; ++axis) q.p[axis] = t.p[lane][axis];
                    // The graph is constant, so its start value is what the lookup returns at
                    // whatever age.
                    q.R = _mm_cvtss_f32(t.resolution.cache[vyr_cache_start]);
                    q.s = _mm_cvtss_f32(context.overall_scale);
                    const float falloff = ScalarFalloff(noise, centre);
                    float g[3] = {0, 0, 0};
                    if (algorithm == vyr_noise_algorithm_white) {
                        q.m = t.M * t.variation * t.strength * falloff;
                        ScalarWhite(q, g);
                    } else {
                        q.m = t.T * t.strength * falloff;
                        kKernels[algorithm == vyr_noise_algorithm_simplex ? 0 : algorithm == vyr_noise_algorithm_curl ? 1 : 2].scalar(q, g);
                    }
                    if (t.bias) {
                        const float v[3] = {t.vx[lane], t.vy[lane], t.vz[lane]};
                        ScalarSpeedBias(t.k, t.j, v, g);
                    }
                    for (int axis = 0; axis < 3; ++axis) {
                        // A record that does not act takes away the noise but not the wind, which
                        // must arrive unchanged.
                        const float expected = t.wind[axis] + (acts ? g[axis] : 0.0f);
                        const float wide = Lane(context.force_acceleration[axis], lane);
                        EXPECT_TRUE(isfinite(wide));
                        // Wider than ExpectNear, as the result here also passes through the
                        // falloff and the location frame.
                        EXPECT_NEAR(wide, expected, 2e-4f * fmaxf(1.0f, fabsf(expected))) << "lane " << lane << " axis " << axis;
                    }
                }
            }
        }
    }
}

} // namespace

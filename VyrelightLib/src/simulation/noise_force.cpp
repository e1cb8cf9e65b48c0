// Noise forces, four particles at a time: the kernels of the four algorithms, the falloff, the
// speed bias, the noise step of one block and the set-up of the noise lookups.

#include "maths/noise.h"
#include "simulation/noise_force.h"
#include "simulation/particle_control.h"
#include "simulation/position_update.h"

// ------------------------------------------------------------------------------------------------
// Helpers
// ------------------------------------------------------------------------------------------------

// v × rsqrt(max(|v|², 1e-12)) × m on every axis.
static VYR_FORCE_INLINE void vyr__noise_normalise_scaled(__m128 x, __m128 y, __m128 z, __m128 m, __m128 out[3]) {
    // Squared length per lane, used to estimate 1 / |v| without a square root or a division. For
    // (3, 4, 0) and m = 2 it is 25, the inverse about 0.2, and the result about (1.2, 1.6, 0).
    const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    // The floor keeps the inverse finite for a zero vector, so the result is 0 × 1e6 × m = 0
    // instead of NaN. Vectors shorter than 1e-6 therefore come out shorter than m. The reciprocal
    // root is a hardware estimate, so even ordinary lengths match m only approximately.
    const __m128 inverse = _mm_rsqrt_ps(_mm_max_ps(length2, _mm_set1_ps(1e-12f)));
    out[0] = _mm_mul_ps(_mm_mul_ps(x, inverse), m);
    out[1] = _mm_mul_ps(_mm_mul_ps(y, inverse), m);
    out[2] = _mm_mul_ps(_mm_mul_ps(z, inverse), m);
}

// Lanes outside the mask become 0.
static VYR_FORCE_INLINE void vyr__noise_mask(__m128 mask, __m128 out[3]) {
    for (int axis = 0; axis < 3; ++axis) out[axis] = _mm_and_ps(out[axis], mask);
}

// Mask of lanes holding a finite value.
static VYR_FORCE_INLINE __m128 vyr__noise_finite(__m128 v) {
    // Clearing the sign bit lets one compare cover both positive and negative overflow.
    const __m128 abs = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_cmple_ps(abs, _mm_set1_ps(3.4028235e38f)); // false for inf and NaN
}

// ------------------------------------------------------------------------------------------------
// Kernels
// ------------------------------------------------------------------------------------------------

// D = n × R × s; a lane whose D is not positive and finite, or whose point is not finite, is left
// out (its point is set to 0 so the noise arithmetic stays finite).
void vyr__wide_noise_field_point(const vyr_noise_lanes_s& lanes, __m128 point[3], __m128* valid) {
    const __m128 scale = _mm_mul_ps(_mm_mul_ps(lanes.resolution, lanes.resolution_lookup), lanes.overall_scale);
    // The ordered compare is false for a NaN scale as well as for 0 and negative ones.
    __m128 usable = _mm_and_ps(_mm_cmpgt_ps(scale, _mm_setzero_ps()), vyr__noise_finite(scale));
    // Unusable lanes divide by 1, which keeps zero and NaN divisors out of the division; their
    // points are cleared at the end.
    const __m128 divisor = _mm_blendv_ps(_mm_set1_ps(1.0f), scale, usable);
    for (int axis = 0; axis < 3; ++axis) {
        // The offset is scaled by s alone, so a change of resolution does not alter the shift it
        // gives. With n = 2, R = 0.5 and s = 2, D is 2; a position of 10 and an offset of 3 give
        // 10 / 2 + 3 × 2 = 11.
        point[axis] = _mm_add_ps(_mm_div_ps(lanes.position[axis], divisor), _mm_mul_ps(lanes.offset[axis], lanes.overall_scale));
        // A tiny but positive D can still overflow the quotient: 1000 / 1e-37 is beyond the float
        // range. One such axis drops the whole lane.
        usable = _mm_and_ps(usable, vyr__noise_finite(point[axis]));
    }
    // This needs its own loop, because the mask is complete only after the third axis; masking in
    // the loop above would leave x and y set when z fails.
    for (int axis = 0; axis < 3; ++axis) point[axis] = _mm_and_ps(point[axis], usable);
    *valid = usable;
}

// Builds a vector from one scalar field by sampling it at the point, at the point moved in y, and
// at the point moved in z.
void vyr__wide_noise_simplex(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]) {
    __m128 c[3], valid;
    vyr__wide_noise_field_point(lanes, c, &valid);
    // Without a shift the three samples would be equal and every direction would lie on the
    // diagonal. The age fraction slides the second and third sample by one unit over a change from
    // 0 to 1, so the direction drifts even if the point stands still.
    const __m128 shift = _mm_add_ps(_mm_set1_ps(100.0f), lanes.age_fraction);
    const __m128 n1 = vyr__wide_simplex_noise_3d(c[0], c[1], c[2]);
    const __m128 n2 = vyr__wide_simplex_noise_3d(c[0], _mm_add_ps(c[1], shift), c[2]);
    const __m128 n3 = vyr__wide_simplex_noise_3d(c[0], c[1], _mm_add_ps(c[2], shift));
    vyr__noise_normalise_scaled(n1, n2, n3, lanes.magnitude, acceleration);
    // Zeroing the point is not enough to silence a left-out lane: its shifted samples at about 100
    // on y or z can still be non-zero, so the result is cleared too.
    vyr__noise_mask(valid, acceleration);
}

void vyr__wide_noise_curl(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]) {
    __m128 c[3], valid;
    vyr__wide_noise_field_point(lanes, c, &valid);
    __m128 curl[3];
    vyr__wide_curl_noise_3d(c[0], c[1], c[2], lanes.age_fraction, &curl[0], &curl[1], &curl[2]);
    const __m128 scale = _mm_set1_ps(VYR_NOISE_CURL_SCALE);
    // The curl keeps its own length, so the push varies over the field and vanishes where the curl
    // does; the magnitude is a factor here, not the resulting length.
    for (int axis = 0; axis < 3; ++axis) acceleration[axis] = _mm_mul_ps(_mm_mul_ps(curl[axis], scale), lanes.magnitude);
    vyr__noise_mask(valid, acceleration);
}

// The age fraction is not read here, so the direction changes only when the sample point does. A
// zero gradient gives no push, through the floor in the normalisation.
void vyr__wide_noise_value(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]) {
    __m128 c[3], valid;
    vyr__wide_noise_field_point(lanes, c, &valid);
    __m128 g[3];
    vyr__wide_value_noise_3d(c[0], c[1], c[2], &g[0], &g[1], &g[2]);
    vyr__noise_normalise_scaled(g[0], g[1], g[2], lanes.magnitude, acceleration);
    vyr__noise_mask(valid, acceleration);
}

// 2 · U(H(h ^ salt)) with U(x) = signed x × 2^-32.
static VYR_FORCE_INLINE __m128 vyr__white_component(__m128i h, uint32_t salt) {
    // The salt differs per axis, so one cell hash yields three different components. With U within
    // ±0.5, the doubling brings each to within ±1.
    const __m128 u = vyr__wide_uid_signed_unit(_mm_xor_si128(h, _mm_set1_epi32((int32_t)salt)));
    return _mm_mul_ps(_mm_set1_ps(2.0f), u);
}

// The time coordinate τ per particle passes one cell every 1 / (1.3333333e-5 × n) ms; the
// direction blends the hashed vectors of the cell and the next by smoothstep.
void vyr__wide_noise_white(const vyr_noise_lanes_s& lanes, __m128 acceleration[3]) {
    const __m128 u = vyr__wide_uid_signed_unit(_mm_xor_si128(lanes.uid, _mm_set1_epi32((int32_t)VYR_NOISE_WHITE_TIME_SALT)));
    // Reduces to (u + 0.5) × 256, so u = -0.25 starts the particle at cell coordinate 64. Starting
    // points that depend on the uid keep particles of equal age from crossing cell borders
    // together.
    const __m128 start = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), u), _mm_set1_ps(0.5f)), _mm_set1_ps(0.5f)),
                                    _mm_set1_ps(256.0f));
    // A resolution of 100 passes a cell every 750 ms. The resolution graph has no part in this
    // rate.
    __m128 tau = _mm_add_ps(start, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(VYR_NOISE_WHITE_TIME_RATE), lanes.resolution), lanes.age));
    tau = _mm_and_ps(tau, vyr__noise_finite(tau)); // a NaN or infinite clock stays in cell 0
    // Truncation equals a floor only while τ is not negative; below 0 the fraction f would be
    // negative and the blend would leave the range 0 to 1.
    const __m128i cell = _mm_cvttps_epi32(tau);
    const __m128 f = _mm_sub_ps(tau, _mm_cvtepi32_ps(cell));
    // 3f² - 2f³ has zero slope at f = 0 and f = 1, so the blend eases in and out of each cell. For
    // f = 0.25 the weight is 0.0625 × 2.5 = 0.15625.
    const __m128 w = _mm_mul_ps(_mm_mul_ps(f, f), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), f)));
    const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), w);
    const __m128i hc = vyr__wide_hash_mix32(_mm_xor_si128(lanes.uid, cell));
    // Uses the same hash the following cell will use as its own, so when τ crosses the border the
    // blend carries on from the vector it had reached.
    const __m128i hn = vyr__wide_hash_mix32(_mm_xor_si128(lanes.uid, _mm_add_epi32(cell, _mm_set1_epi32(1))));
    const uint32_t salts[3] = {VYR_NOISE_WHITE_SALT_X, VYR_NOISE_WHITE_SALT_Y, VYR_NOISE_WHITE_SALT_Z};
    __m128 component[3];
    for (int axis = 0; axis < 3; ++axis) {
        component[axis] = _mm_add_ps(_mm_mul_ps(vyr__white_component(hn, salts[axis]), w),
                                     _mm_mul_ps(vyr__white_component(hc, salts[axis]), rest));
    }
    // Normalising after the blend restores the length that mixing two different directions
    // shortens. No validity mask is needed, as no field point is involved and τ was made finite
    // above.
    vyr__noise_normalise_scaled(component[0], component[1], component[2], lanes.magnitude, acceleration);
}

// q = rsqrt(max(|v|², 1e-8)); σ = q²|v|²; v̂ = v q; g' = g (1 + k σ) + v̂ (σ j (g · v̂)).
void vyr__wide_noise_speed_bias(__m128 bias_k, __m128 bias_j, const __m128 velocity[3], __m128 acceleration[3]) {
    const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(velocity[0], velocity[0]), _mm_mul_ps(velocity[1], velocity[1])),
                                      _mm_mul_ps(velocity[2], velocity[2]));
    const __m128 q = _mm_rsqrt_ps(_mm_max_ps(length2, _mm_set1_ps(1e-8f)));
    // σ is about 1 for a moving particle and fades to 0 near rest, where v̂ has no dependable
    // direction. At |v| = 1e-5, |v|² is 1e-10 and q² is 1e8, giving σ = 0.01.
    const __m128 sigma = _mm_mul_ps(_mm_mul_ps(q, q), length2);
    const __m128 hx = _mm_mul_ps(velocity[0], q), hy = _mm_mul_ps(velocity[1], q), hz = _mm_mul_ps(velocity[2], q);
    // Taken before the writes below, since the acceleration is updated in place and all three axes
    // need the dot product of the original vector.
    const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(acceleration[0], hx), _mm_mul_ps(acceleration[1], hy)),
                                    _mm_mul_ps(acceleration[2], hz));
    // At σ = 1 the part of g along v̂ is scaled by 1 + k + j and the part across it by 1 + k. With
    // k = -0.5 and j = 0.5 the along part is kept and the across part halved.
    const __m128 keep = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(bias_k, sigma));
    const __m128 share = _mm_mul_ps(_mm_mul_ps(sigma, bias_j), along);
    acceleration[0] = _mm_add_ps(_mm_mul_ps(acceleration[0], keep), _mm_mul_ps(hx, share));
    acceleration[1] = _mm_add_ps(_mm_mul_ps(acceleration[1], keep), _mm_mul_ps(hy, share));
    acceleration[2] = _mm_add_ps(_mm_mul_ps(acceleration[2], keep), _mm_mul_ps(hz, share));
}

// A positive bias weakens the noise across the velocity, a negative one the noise along it. A bias
// of -0.5 gives k = 0 and j = -0.5: the across part stays whole and the along part is halved.
bool vyr__noise_speed_bias_pair(float bias, float* k, float* j) {
    if (bias != bias || bias == 0.0f) return false; // 0, or NaN: no bias
    // Biases beyond ±1 act as ±1, where one part is removed entirely; going further would reverse
    // its sign.
    if (bias < -1.0f) {
        *k = 0.0f;
        *j = -1.0f;
    } else if (bias > 1.0f) {
        *k = -1.0f;
        *j = 1.0f;
    } else {
        *k = bias > 0.0f ? -bias : 0.0f;
        *j = bias;
    }
    return true;
}

// dist = |p - origin|; t = dist / radius; profile(min(t, 1)) for t < 1, else 0. The profile is read
// as the other forces read theirs: straight (or as a Bezier) over t, without the graph's easing.
__m128 vyr__wide_noise_falloff(const vyr_noise_record_s& record, const __m128 position[3]) {
    if (!(record.flags & VYR_NOISE_RECORD_FALLOFF) || !record.profile) return _mm_set1_ps(1.0f);
    const __m128 dx = _mm_sub_ps(position[0], _mm_set1_ps(record.origin[0]));
    const __m128 dy = _mm_sub_ps(position[1], _mm_set1_ps(record.origin[1]));
    const __m128 dz = _mm_sub_ps(position[2], _mm_set1_ps(record.origin[2]));
    const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    // |d|² × 1 / |d| gives the distance, and exactly 0 at the origin, where the floor keeps the
    // inverse finite.
    const __m128 dist = _mm_mul_ps(length2, _mm_rsqrt_ps(_mm_max_ps(length2, _mm_set1_ps(1e-12f))));
    // A distance of 5 with an inverse radius of 0.1 reads the profile at 0.5.
    const __m128 t = _mm_mul_ps(dist, _mm_set1_ps(record.inverse_radius));
    vyr_wide_graph_sampler_s sampler;
    sampler.graph = record.profile;
    sampler.easing = vyr__wide_ease_linear;
    sampler.curved = (record.flags & VYR_NOISE_RECORD_BEZIER_PROFILE) != 0;
    sampler.oscillate = false;
    // The radius itself counts as outside: at t = 1 the factor is 0 even if the profile ends above
    // 0.
    const __m128 inside = _mm_cmplt_ps(t, _mm_set1_ps(1.0f)); // false for NaN
    // Lanes outside, or with a NaN distance, are sampled at 0 so that the sampler gets values from
    // 0 to 1; the mask on the result then clears them.
    const __m128 clamped = _mm_and_ps(_mm_min_ps(t, _mm_set1_ps(1.0f)), inside);
    return _mm_and_ps(vyr__sample_wide_graph(&sampler, clamped), inside);
}

// ------------------------------------------------------------------------------------------------
// The noise step of one block
// ------------------------------------------------------------------------------------------------

// The context's lookup of `slot`; a lookup the set-up has not filled reads as 0.
static __m128 vyr__noise_lookup(const vyr_position_policy_context& context, uint32_t slot, uint32_t shift, __m128 fraction) {
    const vyr_graph_s* graph = context.graphs[slot];
    // A missing turbulence or motion graph makes the magnitude 0, and a missing resolution graph
    // makes D 0, so in each case the block gets no noise.
    if (!graph || !context.easings[slot]) return _mm_setzero_ps();
    return vyr__lookup_graph(graph, context.easings[slot], (context.flags >> shift) & 3u, fraction);
}

void vyr__wide_noise_acceleration(uint32_t algorithm, const vyr_noise_record_s& record, const vyr_particle_soa_s& bank, uint32_t row,
                                  const vyr_position_policy_context& context, const __m128 falloff_position[3], __m128 g[3]) {
    // Cleared before the range test, so an algorithm outside 1 to 4 returns zero lanes rather than
    // leaving the caller's array unset.
    g[0] = g[1] = g[2] = _mm_setzero_ps();
    if (algorithm < vyr_noise_algorithm_white || algorithm > vyr_noise_algorithm_value) return;
    vyr_noise_lanes_s lanes;
    for (int axis = 0; axis < 3; ++axis) lanes.position[axis] = context.position[axis];
    // The loads here are aligned ones: each array address at this row must be a multiple of 16
    // bytes, so with aligned arrays the row must be a multiple of four.
    lanes.offset[0] = _mm_load_ps(bank.noise_offset_x + row);
    lanes.offset[1] = _mm_load_ps(bank.noise_offset_y + row);
    lanes.offset[2] = _mm_load_ps(bank.noise_offset_z + row);
    lanes.resolution = _mm_load_ps(bank.noise_resolution + row);
    lanes.age_fraction = _mm_load_ps(bank.age_fraction + row);
    lanes.age = _mm_load_ps(bank.age + row);
    lanes.uid = _mm_load_si128((const __m128i*)(bank.uid + row));
    lanes.overall_scale = context.overall_scale;
    const __m128 falloff = vyr__wide_noise_falloff(record, falloff_position);
    const __m128 strength = _mm_set1_ps(record.strength);

    if (algorithm == vyr_noise_algorithm_white) {
        const __m128 motion = vyr__noise_lookup(context, vyr_context_graph_motion_randomness, 8, lanes.age_fraction);
        // The white kernel does not read this lane; it is set so that the struct holds no
        // indeterminate value.
        lanes.resolution_lookup = _mm_setzero_ps();
        // A motion lookup of 0.5, a variation of 2, a strength of 3 and a falloff of 0.5 give 1.5.
        lanes.magnitude = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(motion, context.motion_randomness_variation), strength), falloff);
        vyr__wide_noise_white(lanes, g);
    } else {
        const __m128 turbulence = vyr__noise_lookup(context, vyr_context_graph_velocity_turbulance, 4, lanes.age_fraction);
        lanes.resolution_lookup = vyr__noise_lookup(context, vyr_context_graph_noise_resolution, 6, lanes.age_fraction);
        lanes.magnitude = _mm_mul_ps(_mm_mul_ps(turbulence, strength), falloff);
        // The range test at the top makes value noise the only algorithm left for the final else;
        // a new algorithm needs both places changed.
        if (algorithm == vyr_noise_algorithm_simplex) vyr__wide_noise_simplex(lanes, g);
        else if (algorithm == vyr_noise_algorithm_curl) vyr__wide_noise_curl(lanes, g);
        else vyr__wide_noise_value(lanes, g);
    }
    // Runs on the finished acceleration, with strength and falloff already in it. The bias is
    // linear in g, so that scaling does not affect the proportions it produces.
    if (context.flags & VYR_CONTEXT_NOISE_SPEED_BIAS) {
        const __m128 velocity[3] = {_mm_load_ps(bank.velocity_x + row), _mm_load_ps(bank.velocity_y + row),
                                    _mm_load_ps(bank.velocity_z + row)};
        vyr__wide_noise_speed_bias(context.noise_speed_bias[0], context.noise_speed_bias[1], velocity, g);
    }
}

void vyr__wide_apply_noise_kind(uint32_t algorithm, const vyr_noise_record_s& record, vyr_particle_soa_s& bank, uint32_t row,
                                vyr_position_policy_context& context) {
    // The acceleration function makes the same test; leaving here just avoids adding zeros.
    if (algorithm < vyr_noise_algorithm_white || algorithm > vyr_noise_algorithm_value) return;
    __m128 g[3];
    vyr__wide_noise_acceleration(algorithm, record, bank, row, context, context.position, g);
    // Adds to the lanes, so several noise records and other forces on the same block accumulate.
    for (int axis = 0; axis < 3; ++axis) context.force_acceleration[axis] = _mm_add_ps(context.force_acceleration[axis], g[axis]);
}

void vyr__wide_apply_noise_record(const vyr_noise_record_s& record, vyr_particle_soa_s& bank, uint32_t row,
                                  vyr_position_policy_context& context) {
    vyr__wide_apply_noise_kind(record.algorithm, record, bank, row, context);
}

// ------------------------------------------------------------------------------------------------
// Set-up
// ------------------------------------------------------------------------------------------------

static void vyr__setup_noise_lookup(const vyr_graph_list_s* graphs, uint32_t index, uint32_t slot, uint32_t shift,
                                    vyr_position_policy_context& context) {
    const vyr_graph_s* graph = vyr__control_graph(graphs, index);
    context.graphs[slot] = graph;
    const uint32_t bits = vyr__setup_graph_lookup(graph, &context.easings[slot]);
    // Clears the slot's two old bits before setting the new ones, as the context may hold earlier
    // bits. With shift 6 and bits 2 it clears 0xC0 and sets 0x80. The slots sit side by side, so
    // the value must fit in two bits.
    context.flags = (context.flags & ~(3u << shift)) | (bits << shift);
}

// Must run before the noise step reads the context, and for the same algorithm: white fills the
// motion randomness slot, the others the turbulence and resolution slots, and neither touches the
// other's.
void vyr__setup_noise_lookups(const vyr_control_work_entry_s* entry, const vyr_particle_emitter_state_s* emitter, uint32_t algorithm,
                              float noise_speed_bias, vyr_position_policy_context& context) {
    const vyr_graph_list_s* graphs = entry->graph_list;
    if (algorithm == vyr_noise_algorithm_white) {
        float amount = 0.0f;
        // Without the graph list, or with one too short to hold this graph, the amount stays 0 and
        // white noise has no magnitude.
        if (graphs && vyr_emitter_graph_variation_motion_randomness < graphs->graphs.size) {
            // Sampled once at the emitter's age and spread over all four lanes, unlike the graph
            // below, which is read at each particle's age fraction.
            amount = vyr__sample_multi_node_graph(&graphs->graphs.data[vyr_emitter_graph_variation_motion_randomness], (float)emitter->age,
                                                  emitter->age_seconds);
        }
        context.motion_randomness_variation = _mm_set1_ps(amount);
        vyr__setup_noise_lookup(graphs, vyr_emitter_graph_overtime_motion_randomness, vyr_context_graph_motion_randomness, 8, context);
    } else {
        vyr__setup_noise_lookup(graphs, vyr_emitter_graph_overtime_velocity_turbulance, vyr_context_graph_velocity_turbulance, 4, context);
        vyr__setup_noise_lookup(graphs, vyr_emitter_graph_overtime_noise_resolution, vyr_context_graph_noise_resolution, 6, context);
    }
    // The field algorithms need this both in D and as the factor on the offset.
    context.overall_scale = _mm_set1_ps(entry->overall_scale);
    float k, j;
    // k and j hold nothing when this returns false, so they are read only inside the branch.
    if (vyr__noise_speed_bias_pair(noise_speed_bias, &k, &j)) {
        context.noise_speed_bias[0] = _mm_set1_ps(k);
        context.noise_speed_bias[1] = _mm_set1_ps(j);
        context.flags |= VYR_CONTEXT_NOISE_SPEED_BIAS;
    }
}

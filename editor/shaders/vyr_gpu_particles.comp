#version 450
// "simulate_particles": the GPU particles of one emitter row of a stage's GPU particle frame, one
// invocation per slot of the row's live range (oldest head onward). Each invocation replays the
// frame's tick records in order, the way the particle library's CPU simulation runs a tick:
// particles handed over in a tick are loaded from their packed rows, then every live particle gets
// the velocity step (velocity and weight graphs at its life fraction, summed wind, drag), the
// position step and its ageing; a particle whose life is over is marked skipped (flags bit 0).
// After the last tick each slot the emitter still counts as alive writes its 48-byte sprite instance
// (the library's instance layout) into the instance buffer, at the emitter row's instance offset
// less the frame's first GPU instance plus the particle's place from the head: size, intensity and
// alpha from the lookups at its life fraction, its kept roll, its image frame and properties row.
// An instance links to the particle's instance of the last taken frame as the library's instance
// writer links its own: frame bit 15 set and that instance's slot in the last word, when the emitter
// row carries the last frame's instance offset and the particle was among its instances (its place
// from the head, moved on by the particles retired since, is below the number alive then); else
// frame bit 15 clear and its own slot. Slots count in the stage's instance numbering (the row's
// instance offsets), where the GPU instances follow the CPU's.
//
// The pool (binding 5): region 1 holds 32-byte records (position, flags, velocity, age in ms), region
// 2 64-byte records whose first word is the particle id followed by what the steps read, region 3
// 16-byte records of its roll, pitch and yaw spins. Region 2 keeps, behind the id, what the instance
// needs of the packed particle (base sizes, intensity factor, gradient position, roll and image
// frame) and its noise offsets. The upload block (binding 5) holds the 128-byte emitter rows, then the 64-byte tick and
// spawn rows, the packed spawn locations and the 112-byte packed particles at the offsets the push
// constants give. The graph lookups (binding 5) are the library's 48-byte compute-node rows.
//
// Particles of a tick with a spawn block (an emitter at user spawn locations) are generated here from
// the block and its spawn runs as the library's generated road makes them on the CPU (shapes, grids,
// stepped emission directions and rolls).
//
// Noise forces (white, simplex, curl and value noise, with falloff and speed bias) are the library's.
// Attract, vortex and shockwave forces placed or timed at each spawn location act in the particle's
// location frame by its location's clock, and so do noise forces timed by each location's clock or
// with a falloff placed at each location; a relative emitter's instances at user spawn locations are
// placed and turned by the emitter and the location, those of a relative emitter at its own place
// by the emitter's frame; a relative emitter's velocity alignment is turned by it (and its location),
// an alignment to the emitter's up axis by the emitter (and a relative emitter's location).
//
// Single-shot emitters that shoot more than once are not simulated here: their particles' lives
// restart, and they stay on the CPU.
#extension GL_EXT_nonuniform_qualifier : require

layout(local_size_x = 256) in;

layout(push_constant) uniform SimulationPush {
    uint emitter_row;
    uint pool_particles;  // the pool's storage index, once per view
    uint pool_identities;
    uint pool_spare;
    uint instance_buffer; // storage index of the frame's GPU instance buffer; 0xFFFFFFFF writes none
    uint lookup_buffer;   // graph lookups of the frame in flight
    uint upload_rows;     // "GPU Particle Upload", once per view
    uint upload_ticks;
    uint upload_packed;
    uint upload_spare;
    uint region2;         // element offsets in the pool
    uint region3;
    uint tick_index;      // 64-byte rows, in 64-byte units
    uint packed_index;    // 112-byte rows, in 112-byte units
    uint location_index;  // 32-byte rows, in 32-byte units
    uint instance_start;  // the frame's first GPU instance: emitter rows' offsets count from it
} push;

struct Particle {
    vec3 position;
    uint flags;
    vec3 velocity;
    float age;
};

struct Identity {
    uint id;
    float inverse_max_age;
    uint direction;       // packed 10:10:10
    float base_velocity;
    float base_weight;
    float base_width;
    float base_height;
    float intensity_factor;
    float gradient_position;
    uint rotations;       // the roll's float bits
    float image_frame;    // advanced each tick
    uint spare[5];        // 0-3: the noise offsets and resolution, 4: its spawn location's id
};

struct ComputeNode {
    float start, control_1, control_2, end;
    float frequency, amplitude, offset_x, offset_y;
    uint easing, flags, zero_a, zero_b;
};

layout(std430, set = 0, binding = 5) buffer Particles { Particle rows[]; } particles[];
layout(std430, set = 0, binding = 5) buffer Identities { Identity rows[]; } identities[];
layout(std430, set = 0, binding = 5) buffer Spins { vec4 rows[]; } spins[];
layout(std430, set = 0, binding = 5) readonly buffer Words { uint words[]; } upload[];
layout(std430, set = 0, binding = 5) readonly buffer Lookups { ComputeNode rows[]; } lookups[];
layout(std430, set = 0, binding = 5) writeonly buffer Instances { uvec4 quarters[]; } instances[];

const uint kSkipped = 0x1u;             // region-1 flag: no live particle in the slot
const uint kTickHasSpawnBlock = 0x1u;   // tick record flag: the GPU generates the tick's particles
const uint kForceKindMask = 0xFFu;
const uint kForceWind = 0u;
const uint kForceAttract = 1u;
const uint kForceVortex = 2u;
const uint kForceShockwave = 3u;
const uint kForceBezierProfile = 0x100u;
const uint kForceFluctuation = 0x400u;  // a fluctuation row follows
const uint kForcePerLocation = 0x800u;
const uint kForceDelayed = 0x1000u;
const uint kForceNoise = 4u;
const uint kForceFalloff = 0x200u;         // noise with a falloff radius and centre
const uint kEmitterNoise = 0x40000u;       // with (algorithm - 1) << kNoiseAlgorithmShift
const uint kEmitterNoiseSpeedBias = 0x400000u;
const uint kNoiseAlgorithmShift = 19u;
const uint kNoiseWhite = 1u, kNoiseSimplex = 2u, kNoiseCurl = 3u, kNoiseValue = 4u;
const uint kEasingConstant = 0u;
#ifdef VYR_GPU_PARTICLES_ALTERED
const float kDirectionScale = 0.00196; // a deliberately wrong constant: the check must fail
#else
const float kDirectionScale = 0.0019569471; // 2 / 1022: a 10-bit field to -1 .. 1
#endif
// Rows of an emitter's graph lookups (its qualifying graphs in list order).
const uint kVelocityLookupRow = 4u;
const uint kWeightLookupRow = 7u;
const uint kIntensityLookupRow = 0u;
const uint kAlphaSharpnessLookupRow = 1u;
const uint kCurvedAlphaLookupRow = 2u;
const uint kGradientLookupRow = 3u;
const uint kWidthLookupRow = 5u;
const uint kHeightLookupRow = 6u;
const uint kPitchSpinLookupRow = 8u;
const uint kYawSpinLookupRow = 9u;
const uint kRollSpinLookupRow = 10u;
const uint kStretchLookupRow = 11u;
const uint kTurbulenceLookupRow = 12u;
const uint kNoiseResolutionLookupRow = 15u;
const uint kMotionRandomnessLookupRow = 16u;
// Emitter row flags the instance reads.
const uint kEmitterRandomColour = 0x8u;
const uint kEmitterLifetimeUniformSize = 0x10u;
const uint kEmitterBaseUniformSize = 0x20u;
const uint kEmitterDoNotRender = 0x40u;
const uint kEmitterSpinRoll = 0x80u;
const uint kEmitterSpin3D = 0x100u;
const uint kEmitterBillboard3D = 0x200u;
const uint kEmitterRelativeAngle = 0x400u;
const uint kEmitterPlayOnce = 0x800u;
const uint kEmitterReverse = 0x1000u;
const uint kEmitterPreviousFrame = 0x1u;   // values 10-12: the last frame's instance offset, retired and added since
const uint kEmitterAlignVelocity = 0x2u;
const uint kEmitterAlignVector = 0x4u;
const uint kEmitterDragVariation = 0x2000u;
const uint kDragVariationKey = 0x9E3779B9u; // the hash key of a particle's drag share
const uint kNoIndex = 0xFFFFFFFFu;
const uint kMaxFrame = 0x7FFFu;
const uint kInstanceLinkMark = 0x8000u;  // frame bit: the last word names the particle's previous instance

uint Word(uint at) { return upload[nonuniformEXT(push.upload_rows)].words[at]; }
float WordFloat(uint at) { return uintBitsToFloat(Word(at)); }

vec3 UnpackDirection(uint packed) {
    return vec3(float((packed >> 20) & 0x3FFu), float((packed >> 10) & 0x3FFu), float(packed & 0x3FFu)) * kDirectionScale - 1.0;
}

const uint kNodeBezier = 0x1u;      // compute node flags
const uint kNodeOscillator = 0x2u;
const uint kEasingInCubic = 4u, kEasingOutCubic = 5u, kEasingInOutCubic = 6u, kEasingSmoothstep = 17u, kEasingOutIn = 18u;

// The eased fraction of a graph's easing type, as the library's curves give it (constant: 0).
float Ease(uint easing, float t) {
    precise float e;
    if (easing == kEasingConstant) e = 0.0;
    else if (easing == kEasingInCubic) e = (t * t) * t;
    else if (easing == kEasingOutCubic) e = 1.0 - ((1.0 - t) * (1.0 - t)) * (1.0 - t);
    else if (easing == kEasingInOutCubic) {
        float u = 2.0 - 2.0 * t;
        e = t <= 0.5 ? ((4.0 * t) * t) * t : 1.0 - ((u * u) * u) * 0.5;
    } else if (easing == kEasingSmoothstep) e = (t * t) * (3.0 - 2.0 * t);
    else if (easing == kEasingOutIn) {
        float u = t - 0.5;
        e = t <= 0.5 ? t * (2.0 - 2.0 * t) : (2.0 * u) * u + 0.5;
    } else e = t;
    return e;
}

// The library's polynomial cosine of an angle: whole turns off, folded into the first quadrant.
float PolynomialCosine(float angle) {
    precise float a = abs(angle);
    precise float turns = trunc(a * 0.1591549);
    a = a - turns * 6.2831855;
    bool past_quarter = a >= 1.570796, past_three_quarters = a >= 4.712389;
    precise float folded = past_three_quarters ? 6.2831855 - a : (past_quarter ? 3.1415927 - a : a);
    precise float h = folded * folded;
    precise float c = 0.041487746 + h * -0.0012712094;
    c = -0.49991244 + h * c;
    c = 0.9999933 + h * c;
    return past_quarter && !past_three_quarters ? -c : c;
}

// A two-node graph at fraction x as the CPU's lookups give it: the eased fraction, the Bezier of the
// four values or the line between the two, and the oscillator's factor when it runs.
float LookUp(uint row, float x) {
    ComputeNode node = lookups[nonuniformEXT(push.lookup_buffer)].rows[row];
    if (node.easing == kEasingConstant) return node.start;
    precise float e = Ease(node.easing, x);
    precise float value;
    if ((node.flags & kNodeBezier) != 0u) {
        float m = 1.0 - e;
        value = ((((m * m) * m) * node.start + (((3.0 * m) * m) * e) * node.control_1) + (((3.0 * m) * e) * e) * node.control_2) +
                ((e * e) * e) * node.end;
    } else {
        value = node.start + (node.end - node.start) * e;
    }
    if ((node.flags & kNodeOscillator) != 0u && node.amplitude != 0.0 && node.frequency != 0.0) {
        // The sine of the angle, as the cosine of its distance from a quarter turn.
        float angle = ((e + node.offset_x) * node.frequency) * 6.2831855;
        value = value * ((PolynomialCosine(1.570796 - angle) * node.amplitude + 0.5) + node.offset_y);
    }
    return value;
}

// A position force's profile at t (distance over radius, or the shockwave band): the Bezier of its
// four values or the line between the first and the last, held at t = 1, and 0 from t = 1 on.
float ForceProfile(uint at, float t) {
    float p0 = WordFloat(at + 12u), c1 = WordFloat(at + 13u), c2 = WordFloat(at + 14u), p3 = WordFloat(at + 15u);
    float tc = min(t, 1.0);
    float value;
    if ((Word(at) & kForceBezierProfile) != 0u) {
        float u = 1.0 - tc, uu = u * u, tt = tc * tc;
        value = ((uu * u) * p0 + (3.0 * (uu * tc)) * c1) + ((3.0 * (u * tt)) * c2 + (tt * tc) * p3);
    } else {
        value = p0 + (p3 - p0) * tc;
    }
    return t < 1.0 ? value : 0.0;
}

float InverseLength(float s2) { return inversesqrt(max(s2, 1e-12)); }

// A fluctuating vortex's strength factor at the unit radial direction n, from its fluctuation row at
// `at` (the lobes' basis u and v, lobe count, and each lobe's amplitude x cos and x sin of its phase):
// 1 + the three lobes' terms, (c + i s) raised to the lobe count by repeated squaring.
float LobeFactor(uint at, vec3 n) {
    vec3 u = vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
    vec3 v = vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
    precise float c = (u.x * n.x + u.y * n.y) + u.z * n.z;
    precise float s = (v.x * n.x + v.y * n.y) + v.z * n.z;
    precise float cn = 1.0, sn = 0.0, bc = c, bs = s;
    for (uint k = Word(at + 3u); k != 0u; k >>= 1) {
        if ((k & 1u) != 0u) {
            precise float nc = cn * bc - sn * bs;
            sn = cn * bs + sn * bc;
            cn = nc;
        }
        precise float qc = bc * bc - bs * bs;
        bs = 2.0 * (bc * bs);
        bc = qc;
    }
    precise float c1 = cn * c - sn * s, s1 = cn * s + sn * c;
    precise float c2 = c1 * c - s1 * s, s2 = c1 * s + s1 * c;
    precise float f = 1.0;
    f = f + (WordFloat(at + 8u) * cn + WordFloat(at + 12u) * sn);
    f = f + (WordFloat(at + 9u) * c1 + WordFloat(at + 13u) * s1);
    f = f + (WordFloat(at + 10u) * c2 + WordFloat(at + 14u) * s2);
    return f;
}

// The library's 32-bit hash finaliser.
uint HashMix32(uint h) {
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}
// A particle's signed unit of key `key`: its hashed id as a signed value x 2^-32, in [-0.5, 0.5).
float IdSignedUnit(uint id, uint key) { return float(int(HashMix32(id ^ key))) * exp2(-32.0); }

// ------------------------------------------------------------------------------------------------
// Noise forces: the library's table-free lattice noise (simplex, its gradient and curl, three-field
// value noise) and the white noise of hashed directions, with the same operations in the same order.
// The library normalises with the processor's reciprocal square-root estimate (about 12 bits); here
// the exact one is taken, so a noise direction differs from the CPU's by up to about 4e-4 of its length.
// ------------------------------------------------------------------------------------------------

const uvec3 kNoisePrimes = uvec3(1619u, 31337u, 6971u);
const float kNoiseFieldScale = 0.0019569471;   // a 10-bit value-noise field f becomes f x scale - 1
const float kNoiseCurlScale = 30.857;
const float kNoiseWhiteTimeRate = 1.3333333e-5; // cells of the white noise per (resolution x ms)
const uint kNoiseWhiteTimeSalt = 0x27D4EB2Fu;
const uvec3 kNoiseWhiteSalts = uvec3(0x1B56C4F9u, 0x68E31DA4u, 0xB5297A4Du);

bool Finite(float v) { return abs(v) <= 3.4028235e38; } // false for inf and NaN

// v / |v| x m, the length floored at sqrt(floor2).
vec3 NormaliseScaled(vec3 v, float m, float floor2) {
    precise float length2 = (v.x * v.x + v.y * v.y) + v.z * v.z;
    float inverse = inversesqrt(max(length2, floor2));
    return (v * inverse) * m;
}

// The corner hash of the lattice products l0 (the floored point) or l1 (one step on) chosen by `step`.
uint CornerHash(uvec3 l0, uvec3 l1, bvec3 step) {
    uvec3 c = mix(l0, l1, step);
    return HashMix32((c.x + c.y) ^ c.z);
}

// The gradient of hash h at offset d: (+/-u) + (+/-v), and as a vector +/-1 on the axes of u and v.
float GradientDot(uint h, vec3 d) {
    float u = (h & 8u) == 0u ? d.x : d.y;
    float v = (h & 12u) == 0u ? d.y : ((h & 13u) == 12u ? d.x : d.z);
    return ((h & 1u) != 0u ? -u : u) + ((h & 2u) != 0u ? -v : v);
}
vec3 GradientVector(uint h) {
    float su = (h & 1u) != 0u ? -1.0 : 1.0, sv = (h & 2u) != 0u ? -1.0 : 1.0;
    bool u_is_x = (h & 8u) == 0u, v_is_y = (h & 12u) == 0u, v_is_x = (h & 13u) == 12u;
    return vec3((u_is_x ? su : 0.0) + (v_is_x ? sv : 0.0), (u_is_x ? 0.0 : su) + (v_is_y ? sv : 0.0), (v_is_x || v_is_y) ? 0.0 : sv);
}

// The simplex holding p: its four corners' hashes and offsets.
void SimplexCell(vec3 p, out uint h[4], out vec3 d[4]) {
    precise float s = ((p.x + p.y) + p.z) * 0.33333334;
    precise vec3 f = floor(p + s);
    precise float t = ((f.x + f.y) + f.z) * 0.16666667;
    precise vec3 o = p - (f - t);
    // Corner steps: ties go to x before y before z.
    bool x_ge_y = o.x >= o.y, x_ge_z = o.x >= o.z, y_ge_z = o.y >= o.z;
    bool y_gt_x = o.y > o.x, z_gt_y = o.z > o.y, z_gt_x = o.z > o.x;
    bvec3 s1 = bvec3(x_ge_y && x_ge_z, y_ge_z && y_gt_x, z_gt_y && z_gt_x);
    bvec3 s2 = bvec3(x_ge_y || x_ge_z, y_ge_z || y_gt_x, z_gt_y || z_gt_x);
    d[0] = o;
    d[1] = (o - vec3(s1)) + 0.16666667;
    d[2] = (o - vec3(s2)) + 0.33333334;
    d[3] = o - 0.5;
    uvec3 l0 = uvec3(ivec3(f)) * kNoisePrimes, l1 = l0 + kNoisePrimes;
    h[0] = HashMix32((l0.x + l0.y) ^ l0.z);
    h[1] = CornerHash(l0, l1, s1);
    h[2] = CornerHash(l0, l1, s2);
    h[3] = HashMix32((l1.x + l1.y) ^ l1.z);
}

float SimplexKernel(vec3 d) {
    precise float d2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
    return max(0.5 - d2, 0.0);
}

float SimplexNoise(vec3 p) {
    uint h[4];
    vec3 d[4];
    SimplexCell(p, h, d);
    precise float n[4];
    for (int c = 0; c < 4; ++c) {
        float r = SimplexKernel(d[c]);
        precise float r2 = r * r;
        n[c] = (r2 * r2) * GradientDot(h[c], d[c]);
    }
    return (((n[0] + n[1]) + n[2]) + n[3]) * 32.0;
}

// The noise's gradient before its scaling by 32: per corner -8 r^3 (g . d) d + r^4 g.
vec3 SimplexGradient(vec3 p) {
    uint h[4];
    vec3 d[4];
    SimplexCell(p, h, d);
    precise vec3 t[4];
    for (int c = 0; c < 4; ++c) {
        float r = SimplexKernel(d[c]);
        precise float r2 = r * r;
        precise float r3 = r2 * r, r4 = r2 * r2;
        precise float a = (-8.0 * r3) * GradientDot(h[c], d[c]);
        t[c] = a * d[c] + r4 * GradientVector(h[c]);
    }
    return ((t[0] + t[1]) + t[2]) + t[3];
}

// The three 10-bit fields of a corner hash as values field x scale - 1.
vec3 NoiseFields(uint h) {
    return vec3(uvec3(h >> 20, h >> 10, h) & 1023u) * kNoiseFieldScale - 1.0;
}

vec3 NoiseLerp(vec3 a, vec3 b, float w) { return a + w * (b - a); }

vec3 ValueNoise(vec3 p) {
    vec3 f = floor(p);
    precise vec3 t = p - f;
    precise vec3 w = (t * t) * (3.0 - 2.0 * t);
    uvec3 l0 = uvec3(ivec3(f)) * kNoisePrimes, l1 = l0 + kNoisePrimes;
    vec3 v[8];
    for (uint c = 0u; c < 8u; ++c) v[c] = NoiseFields(CornerHash(l0, l1, bvec3((c & 1u) != 0u, (c & 2u) != 0u, (c & 4u) != 0u)));
    vec3 x00 = NoiseLerp(v[0], v[1], w.x), x10 = NoiseLerp(v[2], v[3], w.x);
    vec3 x01 = NoiseLerp(v[4], v[5], w.x), x11 = NoiseLerp(v[6], v[7], w.x);
    return NoiseLerp(NoiseLerp(x00, x10, w.y), NoiseLerp(x01, x11, w.y), w.z);
}

// What the noise of one particle reads besides its force row.
struct NoiseParticle {
    vec3 velocity;
    float age;             // ms
    float age_fraction;
    uint id;
    vec3 offset;           // its noise offsets
    float resolution;      // its noise resolution
    float overall_scale;   // the tick's
    uint emitter_row;      // word of its emitter row
    uint lookup_start;
};

// The noise force of the row at `at` on a particle at p: the emitter's algorithm, its strength by
// the turbulence (or motion randomness) graph and the falloff (measured at falloff_at: p, or its
// place in its spawn location's frame), then the speed bias.
vec3 NoiseForce(uint at, vec3 p, vec3 falloff_at, NoiseParticle n) {
    uint flags = Word(n.emitter_row + 6u);
    if ((flags & kEmitterNoise) == 0u) return vec3(0.0);
    uint algorithm = ((flags >> kNoiseAlgorithmShift) & 3u) + 1u;
    float strength = WordFloat(at + 1u);
    float falloff = 1.0;
    if ((Word(at) & kForceFalloff) != 0u) {
        vec3 d = falloff_at - vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
        precise float s2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
        falloff = ForceProfile(at, (s2 * InverseLength(s2)) * WordFloat(at + 2u));
    }
    vec3 g = vec3(0.0);
    if (algorithm == kNoiseWhite) {
        float motion = LookUp(n.lookup_start + kMotionRandomnessLookupRow, n.age_fraction);
        float magnitude = (motion * strength) * falloff;
        float u = IdSignedUnit(n.id, kNoiseWhiteTimeSalt);
        precise float tau = ((2.0 * u) * 0.5 + 0.5) * 256.0 + (kNoiseWhiteTimeRate * n.resolution) * n.age;
        if (!Finite(tau)) tau = 0.0; // a NaN or infinite clock stays in cell 0
        int cell = int(tau);
        precise float f = tau - float(cell);
        precise float w = (f * f) * (3.0 - 2.0 * f);
        precise float rest = 1.0 - w;
        uint hc = HashMix32(n.id ^ uint(cell)), hn = HashMix32(n.id ^ uint(cell + 1));
        vec3 component;
        for (int axis = 0; axis < 3; ++axis) {
            precise float next = 2.0 * IdSignedUnit(hn, kNoiseWhiteSalts[axis]);
            precise float here = 2.0 * IdSignedUnit(hc, kNoiseWhiteSalts[axis]);
            component[axis] = next * w + here * rest;
        }
        g = NormaliseScaled(component, magnitude, 1e-12);
    } else {
        float turbulence = LookUp(n.lookup_start + kTurbulenceLookupRow, n.age_fraction);
        float resolution_lookup = LookUp(n.lookup_start + kNoiseResolutionLookupRow, n.age_fraction);
        float magnitude = (turbulence * strength) * falloff;
        // The field point p / D + o x s with D = n x R x s; no noise where D is not positive and finite.
        precise float scale = (n.resolution * resolution_lookup) * n.overall_scale;
        bool usable = scale > 0.0 && Finite(scale);
        precise vec3 c = p / (usable ? scale : 1.0) + n.offset * n.overall_scale;
        usable = usable && Finite(c.x) && Finite(c.y) && Finite(c.z);
        if (!usable) return vec3(0.0);
        if (algorithm == kNoiseSimplex) {
            float shift = 100.0 + n.age_fraction;
            vec3 v = vec3(SimplexNoise(c), SimplexNoise(vec3(c.x, c.y + shift, c.z)), SimplexNoise(vec3(c.x, c.y, c.z + shift)));
            g = NormaliseScaled(v, magnitude, 1e-12);
        } else if (algorithm == kNoiseCurl) {
            vec3 g0 = SimplexGradient(c);
            vec3 g1 = SimplexGradient(c + (100.0 + n.age_fraction));
            vec3 g2 = SimplexGradient(c + (200.0 + n.age_fraction));
            vec3 curl = vec3(g2.y - g1.z, g0.z - g2.x, g1.x - g0.y);
            g = (curl * kNoiseCurlScale) * magnitude;
        } else {
            g = NormaliseScaled(ValueNoise(c), magnitude, 1e-12);
        }
    }
    if ((flags & kEmitterNoiseSpeedBias) != 0u) {
        // g (1 + k s) + v^ s j (g . v^), with s = q^2 |v|^2 and q the reciprocal length of v.
        float k = WordFloat(n.emitter_row + 27u), j = WordFloat(n.emitter_row + 28u);
        vec3 v = n.velocity;
        precise float length2 = (v.x * v.x + v.y * v.y) + v.z * v.z;
        float q = inversesqrt(max(length2, 1e-8));
        precise float sigma = (q * q) * length2;
        precise vec3 hat = v * q;
        precise float along = (g.x * hat.x + g.y * hat.y) + g.z * hat.z;
        precise float keep = 1.0 + k * sigma;
        precise float share = (sigma * j) * along;
        g = g * keep + hat * share;
    }
    return g;
}

// The acceleration of a tick's shared force rows at position p, summed in the library's order: the
// summed wind row, then vortex, attract and shockwave rows as the recorder wrote them. Rows timed or
// placed by the spawn locations are LocationForces', and the noise row NoiseRowForce's (added after
// these, in that order, as the library adds them).
vec3 SummedForces(uint first_row, uint count, vec3 p) {
    vec3 a = vec3(0.0);
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        uint fluctuation = kNoIndex;
        if ((kind & kForceFluctuation) != 0u) {
            fluctuation = at + 16u; // its fluctuation row is not a force of its own
            ++r;
        }
        uint type = kind & kForceKindMask;
        if ((kind & (kForceDelayed | kForcePerLocation)) != 0u || type == kForceNoise) continue;
        if (type == kForceWind) {
            a += vec3(WordFloat(at + 8u), WordFloat(at + 9u), WordFloat(at + 10u));
            continue;
        }
        vec3 d = p - vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
        float strength = WordFloat(at + 1u), inverse_radius = WordFloat(at + 2u);
        if (type == kForceAttract) {
            float s2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
            float f = ForceProfile(at, (s2 * InverseLength(s2)) * inverse_radius) * strength;
            a += d * f;
        } else if (type == kForceVortex) {
            vec3 axis = vec3(WordFloat(at + 8u), WordFloat(at + 9u), WordFloat(at + 10u));
            float h = (axis.x * d.x + axis.y * d.y) + axis.z * d.z;
            vec3 radial = d - axis * h;
            float s2 = (radial.x * radial.x + radial.y * radial.y) + radial.z * radial.z;
            float inv = InverseLength(s2);
            vec3 n = radial * inv;
            float f = ForceProfile(at, (s2 * inv) * inverse_radius) * strength;
            if (fluctuation != kNoIndex) f *= LobeFactor(fluctuation, n);
            float ra = WordFloat(at + 7u), rb = WordFloat(at + 11u);
            a.x += f * ((n.x * ra + (axis.y * n.z - axis.z * n.y)) + axis.x * rb);
            a.y += f * ((n.y * ra + (axis.z * n.x - axis.x * n.z)) + axis.y * rb);
            a.z += f * ((n.z * ra + (axis.x * n.y - axis.y * n.x)) + axis.z * rb);
        } else if (type == kForceShockwave) {
            float s2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
            float inv = InverseLength(s2);
            float t = (WordFloat(at + 3u) - s2 * inv) * inverse_radius;
            float f = t >= 0.0 ? (ForceProfile(at, t) * strength) * inv : 0.0;
            a += d * f;
        }
    }
    return a;
}

// ------------------------------------------------------------------------------------------------
// Generated particles: a tick whose record names a spawn block makes its new particles here, each
// from the block, the spawn run (one per user spawn location) that holds it, the run's multipliers
// and its number j among the tick's particles, as the library's generated road makes them on the
// CPU. Every random number is a hash of the particle's uid and a channel.
// ------------------------------------------------------------------------------------------------

const uint kSpawnChannelKey = 0x51A70000u;
const uint kChannelLife = 0x1u, kChannelRandomValue = 0x2u, kChannelImageFrame = 0x3u, kChannelWidth = 0x4u, kChannelHeight = 0x5u;
const uint kChannelWeight = 0x6u, kChannelRollSpin = 0x7u, kChannelPitchSpin = 0x8u, kChannelYawSpin = 0x9u, kChannelPitch = 0xAu;
const uint kChannelYaw = 0xBu, kChannelRoll = 0xCu, kChannelSplatterCosine = 0xDu, kChannelSplatterAzimuth = 0xEu;
const uint kChannelSplatterRadius = 0xFu, kChannelConeCosine = 0x10u, kChannelConeAzimuth = 0x11u, kChannelNoiseX = 0x12u;
const uint kChannelFace = 0x15u, kChannelShapeA = 0x16u, kChannelShapeB = 0x17u, kChannelShapeC = 0x18u;
const uint kChannelShiftA = 0x19u, kChannelShiftB = 0x1Au, kChannelShiftC = 0x1Bu;
const uint kImpulseKey = 0x2545F491u;
// Spawn block flags.
const uint kSpawnRelative = 0x1u, kSpawnRandomValue = 0x2u, kSpawnRandomFrame = 0x4u, kSpawnUniformSize = 0x8u;
const uint kSpawnBillboard3D = 0x10u, kSpawnFixedPitch = 0x20u, kSpawnFixedYaw = 0x40u, kSpawnFixedRoll = 0x80u;
const uint kSpawnRelativeAngle = 0x100u, kSpawnCone = 0x200u, kSpawnNoiseOffsets = 0x400u, kSpawnNoise = 0x800u;
const uint kSpawnFillArea = 0x2000u, kSpawnOpenEnds = 0x4000u, kSpawnUniform = 0x8000u, kSpawnShape = 0x10000u;
const uint kSpawnGrid = 0x20000u, kSpawnGridRandom = 0x40000u, kSpawnGridReverse = 0x80000u;
const uint kSpawnEmissionSteps = 0x100000u, kSpawnRollSteps = 0x200000u;
const uint kChannelEmissionJitter = 0x1Cu, kChannelRollJitter = 0x1Du;
const uint kDistributionPingPong = 2u, kDistributionShuffled = 3u;
const float kFullCircleRange = 6.2821856;
const float kGoldenAngle = 2.3999631;
// Spawn run flags.
const uint kRunRotated = 0x1u, kRunLife = 0x2u;
// Emission types and directions the shapes read.
const uint kEmissionArea = 1u, kEmissionLine = 2u, kEmissionEllipse = 3u, kEmissionCylinder = 4u, kEmissionDisc = 9u;
const uint kDirectionInwards = 0u, kDirectionOutwards = 1u, kDirectionBothWays = 2u, kDirectionSurface = 4u;
const float kTwoPi = 6.2831855;
const float kInverseTwoPi = 0.15915494;

float SpawnChannel(uint x, uint channel) { return float(HashMix32(x ^ (kSpawnChannelKey | channel)) >> 8) * exp2(-24.0); }

// A value of [0, 1) times a count, truncated and kept below the count.
uint Cell(float u, uint count) {
    float v = u * float(count);
    uint c = v > 0.0 ? uint(v) : 0u;
    return c < count ? c : count - 1u;
}

float Wrapped(float v) { return v >= 1.0 ? v - 1.0 : v; }

// The radical inverse of k in `base`, summed in single precision.
float Halton(uint k, uint base) {
    float factor = 1.0 / float(base), value = 0.0, f = factor;
    while (k > 0u) {
        value += float(k % base) * f;
        k /= base;
        f *= factor;
    }
    return value;
}

// A sequence value of `index` shifted by the hashed seed and salt, wrapped into [0, 1).
float ShiftedSequence(uint index, uint base, uint seed, uint salt) {
    float v = 0.0;
    float inverse = 1.0 / float(base), f = inverse;
    while (index > 0u) {
        v += float(index % base) * f;
        if (index < base) break;
        index /= base;
        f *= inverse;
    }
    float r = v + float(HashMix32(seed ^ salt) >> 8) * exp2(-24.0);
    if (r >= 1.0) r -= 1.0;
    if (r >= 1.0) r = 0.0;
    return r;
}

// The library's 0x5F3759DF estimate of 1 / sqrt(s) with one Newton step.
float FastInverseSqrt(float s) {
    float i = uintBitsToFloat(0x5F3759DFu - (floatBitsToUint(s) >> 1));
    return (1.5 - 0.5 * s * i * i) * i;
}

vec3 NormalizeExact(vec3 v) {
    float length = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0 ? vec3(v.x / length, v.y / length, v.z / length) : v;
}

// A quaternion as (w, x, y, z) in a vec4's x, y, z, w: the library's order.
vec4 StoredQuaternion(vec4 xyzw) { return vec4(xyzw.w, xyzw.x, xyzw.y, xyzw.z); }
vec4 QuaternionProduct(vec4 a, vec4 b) {
    return vec4(a.x * b.x - a.y * b.y - a.z * b.z - a.w * b.w, a.x * b.y + a.y * b.x + a.z * b.w - a.w * b.z,
                a.x * b.z - a.y * b.w + a.z * b.x + a.w * b.y, a.x * b.w + a.y * b.z - a.z * b.y + a.w * b.x);
}
vec3 RotateByQuaternion(vec4 q, vec3 v) {
    float ux = q.x * v.x + (v.y * q.w - v.z * q.z);
    float uy = q.x * v.y + (v.z * q.y - v.x * q.w);
    float uz = q.x * v.z + (v.x * q.z - v.y * q.y);
    return vec3(v.x + 2.0 * (uy * q.w - uz * q.z), v.y + 2.0 * (uz * q.y - ux * q.w), v.z + 2.0 * (ux * q.z - uy * q.y));
}
float SignedShort(uint bits) { return float(int(bits << 16) >> 16); }
vec4 UnpackQuaternion(uint low, uint high) {
    return vec4(SignedShort(high >> 16) / 32767.0, SignedShort(low) / 32767.0, SignedShort(low >> 16) / 32767.0, SignedShort(high) / 32767.0);
}

// The library's polynomial sine and cosine (a reduction by quarter turns, odd and even polynomials).
vec2 LaneSinCos(float x) {
    precise float q = (x * 0.63661975 + 12582912.0) - 12582912.0;
    precise float r = ((x - q * 1.5703125) - q * 4.837512969970703125e-4) - q * 7.54978995489188216e-8;
    precise float z = r * r;
    precise float s = r + r * z * ((-1.9515295891e-4 * z + 8.3321608736e-3) * z + -1.6666654611e-1);
    precise float c = (1.0 - 0.5 * z) + z * z * ((2.443315711809948e-5 * z + -1.388731625493765e-3) * z + 4.166664568298827e-2);
    int quadrant = int(q) & 3;
    float sv = (quadrant & 1) != 0 ? c : s;
    float cv = (quadrant & 1) != 0 ? s : c;
    return vec2((quadrant & 2) != 0 ? -sv : sv, ((quadrant + 1) & 2) != 0 ? -cv : cv);
}

// The unit direction at cos theta from the (unit) axis, azimuth phi, as the library turns +z onto the axis.
vec3 VectorInCone(vec3 axis, float cos_theta, float phi) {
    float sin_squared = 1.0 - cos_theta * cos_theta;
    float s = sin_squared > 0.0 ? sqrt(sin_squared) : 0.0;
    vec2 sc = LaneSinCos(phi);
    float dx = s * sc.y, dy = s * sc.x, dz = cos_theta;
    if (axis.x == 0.0 && axis.y == 0.0) return vec3(dx, dy, axis.z < 0.0 ? -dz : dz);
    float inverse = FastInverseSqrt(axis.x * axis.x + axis.y * axis.y);
    float kx = -axis.y * inverse, ky = axis.x * inverse;
    float ca = clamp(axis.z, -1.0, 1.0);
    float sa2 = 1.0 - ca * ca;
    float sa = sa2 > 0.0 ? sqrt(sa2) : 0.0;
    float kdx = ky * dz - 0.0 * dy;
    float kdy = 0.0 * dx - kx * dz;
    float kdz = kx * dy - ky * dx;
    float along = (kx * dx + ky * dy + 0.0 * dz) * (1.0 - ca);
    return vec3(dx * ca + kdx * sa + kx * along, dy * ca + kdy * sa + ky * along, dz * ca + kdz * sa + 0.0 * along);
}

// The library's 10-bit field of a component: trunc(c x 511 + 511) of the exact sum, c held to -1 .. 1.
uint Pack10Field(float c) {
    c = isnan(c) ? 0.0 : clamp(c, -1.0, 1.0);
    precise float t = fma(c, 511.0, 511.0);
    float whole = trunc(t);
    // A sum that rounded up onto a whole number truncates to the one below it.
    precise float below = fma(c, 511.0, 511.0 - whole);
    if (whole == t && below < 0.0) whole -= 1.0;
    return uint(whole);
}
uint Pack10(vec3 v) { return (Pack10Field(v.x) << 20) | (Pack10Field(v.y) << 10) | Pack10Field(v.z); }

vec3 GenVec3(uint at) { return vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u)); }

struct ShapePoint {
    vec3 point;
    vec3 normal;
};

// The spacing of a grid axis: the size over count - 1 gaps, or the whole size for one or two points.
float GridSpacing(float size, uint count) { return float(count) - 1.0 > 1.0 ? size / (float(count) - 1.0) : size; }

// Points of one pass of the grid walk.
uint GridPassPoints(uint type, uint flags, uvec3 d) {
    if (type == kEmissionLine) return d.y;
    if (type == kEmissionCylinder) return d.x * d.y;
    if (type == kEmissionArea) {
        uint per = d.y == 1u ? d.x : 2u * d.x + 2u * d.y - 4u;
        if ((flags & kSpawnFillArea) != 0u) return d.x * d.y * d.z;
        if ((flags & kSpawnOpenEnds) != 0u) return per * d.z;
        if (d.z == 1u) return d.x * d.y;
        return 2u * d.x * d.y + per * (d.z - 2u);
    }
    return d.x;
}

// Position o of a ring around an X x Y face (Y > 1): the bottom row, the two sides by turns rising a
// row every two points, the top row.
uvec2 GridRingPoint(uint o, uint X, uint Y, uint L) {
    if (o < X) return uvec2(o, 0u);
    if (o < L - X) return uvec2(((o - X) & 1u) != 0u ? X - 1u : 0u, (o - X) / 2u + 1u);
    return uvec2(X + o - L, Y - 1u);
}

// The grid coordinates of point n of the walk.
uvec3 GridMarchPoint(uint type, uint flags, uvec3 d, uint n) {
    uint X = d.x, Y = d.y, Z = d.z;
    if (type == kEmissionLine) return uvec3(0u, n, 0u);
    if (type != kEmissionArea && type != kEmissionCylinder) return uvec3(n, 0u, 0u);
    if (type == kEmissionCylinder) return uvec3(n % X, n / X, 0u);
    if ((flags & kSpawnFillArea) != 0u) return uvec3(n % X, (n / X) % Y, n / (X * Y));
    uint L = 2u * Y + 2u * X - 4u;
    if ((flags & kSpawnOpenEnds) != 0u) {
        if (Y == 1u) return uvec3(n % X, 0u, n / X);
        return uvec3(GridRingPoint(n % L, X, Y, L), n / L);
    }
    uint face = X * Y;
    if (Z == 1u || n < face) return uvec3(n % X, n / X, 0u);
    uint M = Y == 1u ? X : L;
    uint middle = (Z - 2u) * M;
    uint k = n - face;
    if (k < middle) {
        if (Y == 1u) return uvec3(k % M, 0u, k / M + 1u);
        return uvec3(GridRingPoint(k % M, X, Y, L), k / M + 1u);
    }
    uint m = k - middle;
    return uvec3(m % X, m / X, Z - 1u);
}

// Particle j's point of a grid (random points, or the walk from the block's first point).
ShapePoint GridShapePoint(uint block, uint j, uint x, vec3 size) {
    uint flags = Word(block + 1u), type = Word(block + 51u);
    uvec3 d = max(uvec3(Word(block + 65u), Word(block + 66u), Word(block + 67u)), uvec3(1u));
    bool surface = type == kEmissionArea && (flags & kSpawnFillArea) == 0u;
    ShapePoint out_point = ShapePoint(vec3(0.0), vec3(0.0, 1.0, 0.0));
    uvec3 c;
    if ((flags & kSpawnGridRandom) != 0u) {
        c = uvec3(Cell(SpawnChannel(x, kChannelShapeA), d.x), Cell(SpawnChannel(x, kChannelShapeB), d.y), Cell(SpawnChannel(x, kChannelShapeC), d.z));
        if (surface) {
            uint f = Cell(SpawnChannel(x, kChannelFace), (flags & kSpawnOpenEnds) != 0u ? 4u : 6u);
            if (f == 0u) { c.x = 0u; out_point.normal = vec3(-1.0, 0.0, 0.0); }
            else if (f == 1u) { c.x = d.x - 1u; out_point.normal = vec3(1.0, 0.0, 0.0); }
            else if (f == 2u) { c.y = 0u; out_point.normal = vec3(0.0, -1.0, 0.0); }
            else if (f == 3u) { c.y = d.y - 1u; out_point.normal = vec3(0.0, 1.0, 0.0); }
            else if (f == 4u) { c.z = d.z - 1u; out_point.normal = vec3(0.0, 0.0, 1.0); }
            else { c.z = 0u; out_point.normal = vec3(0.0, 0.0, -1.0); }
        }
    } else {
        uint points = max(GridPassPoints(type, flags, d), 1u);
        uint m = j % points, start = Word(block + 64u);
        uint n = (flags & kSpawnGridReverse) != 0u ? (points + start - m - 1u) % points : (m + start) % points;
        c = GridMarchPoint(type, flags, d, n);
        if (surface) {
            out_point.normal = vec3(c.x == 0u ? -1.0 : (c.x == d.x - 1u ? 1.0 : 0.0), c.y == 0u ? -1.0 : (c.y == d.y - 1u ? 1.0 : 0.0),
                                    c.z == 0u ? -1.0 : (c.z == d.z - 1u ? 1.0 : 0.0));
        }
    }
    float arc = WordFloat(block + 43u), off = WordFloat(block + 44u);
    if (type == kEmissionArea) {
        out_point.point = vec3(float(c.x) * GridSpacing(size.x, d.x) - size.x * 0.5, float(c.y) * GridSpacing(size.y, d.y) - size.y * 0.5,
                               float(c.z) * GridSpacing(size.z, d.z) - size.z * 0.5);
    } else if (type == kEmissionLine) {
        out_point.point = vec3(0.0, float(c.y) * GridSpacing(size.y, d.y), 0.0);
    } else if (type == kEmissionCylinder) {
        float phi = float(c.x) * arc / float(d.x) + off;
        out_point.point = vec3(size.x * 0.5 * cos(phi), float(c.y) * GridSpacing(size.y, d.y), -size.z * 0.5 * sin(phi));
    } else if (type == kEmissionDisc) {
        float phi = float(c.x) * arc / float(d.x) + off;
        out_point.point = vec3(size.x * 0.5 * cos(phi), 0.0, -size.z * 0.5 * sin(phi));
    }
    return out_point;
}

// The shape point of particle j (w its uid, x its uid hash) on a shape of `size`; `block` is the
// block's first word.
ShapePoint SpawnShapePoint(uint block, uint j, uint w, uint x, vec3 size) {
    uint flags = Word(block + 1u), type = Word(block + 51u);
    if ((flags & kSpawnGrid) != 0u) return GridShapePoint(block, j, x, size);
    float hw = size.x * 0.5, hh = size.y * 0.5, hd = size.z * 0.5;
    bool fill = (flags & kSpawnFillArea) != 0u, uniform_spread = (flags & kSpawnUniform) != 0u;
    float a = SpawnChannel(x, kChannelShapeA), b = SpawnChannel(x, kChannelShapeB), c = SpawnChannel(x, kChannelShapeC);
    float arc = WordFloat(block + 43u), off = WordFloat(block + 44u);
    uint uid_counter = Word(block);
    ShapePoint out_point = ShapePoint(vec3(0.0), vec3(0.0, 1.0, 0.0));
    if (type == kEmissionArea) {
        out_point.point = vec3(a * size.x - hw, b * size.y - hh, c * size.z - hd);
        if (!fill) {
            uint f = Cell(SpawnChannel(x, kChannelFace), (flags & kSpawnOpenEnds) != 0u ? 4u : 6u);
            if (f == 0u) { out_point.point.x = -hw; out_point.normal = vec3(-1.0, 0.0, 0.0); }
            else if (f == 1u) { out_point.point.x = hw; out_point.normal = vec3(1.0, 0.0, 0.0); }
            else if (f == 2u) { out_point.point.y = -hh; out_point.normal = vec3(0.0, -1.0, 0.0); }
            else if (f == 3u) { out_point.point.y = hh; out_point.normal = vec3(0.0, 1.0, 0.0); }
            else if (f == 4u) { out_point.point.z = hd; out_point.normal = vec3(0.0, 0.0, 1.0); }
            else { out_point.point.z = -hd; out_point.normal = vec3(0.0, 0.0, -1.0); }
        }
    } else if (type == kEmissionLine) {
        out_point.point = vec3(0.0, a * size.y, 0.0);
    } else if (type == kEmissionEllipse) {
        if (uniform_spread) {
            uint k = w + 1u;
            a = ShiftedSequence(k, 2u, uid_counter, kSpawnChannelKey | kChannelShiftA);
            b = Wrapped(Halton(k, 3u) + SpawnChannel(uid_counter, kChannelShiftB));
            c = Wrapped(Halton(k, 5u) + SpawnChannel(uid_counter, kChannelShiftC));
        }
        float theta = kTwoPi * a;
        float kappa = arc + b * (off - arc);
        float s2 = 1.0 - kappa * kappa;
        float s = s2 < 0.0 ? 0.0 : sqrt(s2);
        float rho = fill ? pow(c, 0.33333334) : 1.0;
        out_point.point = vec3(hw * rho * s * cos(theta), hh * rho * kappa, hd * rho * s * sin(theta));
    } else if (type == kEmissionCylinder) {
        if (fill) {
            float rho = sqrt(a), phi = kTwoPi * b;
            out_point.point = vec3(hw * rho * cos(phi), c * size.y, hd * rho * sin(phi));
        } else {
            float phi = a * arc + off;
            out_point.point = vec3(hw * cos(phi), b * size.y, -hd * sin(phi));
        }
    } else if (type == kEmissionDisc) {
        if (uniform_spread) {
            uint k = w + 1u;
            a = ShiftedSequence(k, 2u, uid_counter, kSpawnChannelKey | kChannelShiftA);
            b = Wrapped(Halton(k, 3u) + SpawnChannel(uid_counter, kChannelShiftC));
        }
        float phi = a * arc + off;
        float rho = fill ? sqrt(b) : 1.0;
        out_point.point = vec3(hw * rho * cos(phi), 0.0, -hd * rho * sin(phi));
    }
    return out_point;
}

float GradientComponent(float p, float size) {
    float half_size = size * 0.5;
    float squared = half_size * half_size;
    return squared != 0.0 ? 2.0 * p / squared : 0.0;
}

// Kensler's hashed permutation of i below n: cycle-walked below the next power of two, then rotated by the seed.
uint PermuteIndex(uint i, uint n, uint p) {
    if (n == 0u) return 0u;
    uint w = n - 1u;
    w |= w >> 1;
    w |= w >> 2;
    w |= w >> 4;
    w |= w >> 8;
    w |= w >> 16;
    do {
        i ^= p;
        i *= 0xE170893Du;
        i ^= p >> 16;
        i ^= (i & w) >> 4;
        i ^= p >> 8;
        i *= 0x0929EB3Fu;
        i ^= p >> 23;
        i ^= (i & w) >> 1;
        i *= 1u | p >> 27;
        i *= 0x6935FA69u;
        i ^= (i & w) >> 11;
        i *= 0x74DCB303u;
        i ^= (i & w) >> 2;
        i *= 0x9E501CC3u;
        i ^= (i & w) >> 2;
        i *= 0xC860A3DFu;
        i &= w;
        i ^= i >> 5;
    } while (i >= n);
    uint r = i + p % n;
    return r >= n ? r - n : r;
}

// The division of a stepped walk that count m reaches among n divisions, in the distribution's order.
uint StepIndex(uint m, uint n, uint distribution, uint seed) {
    if (n < 2u) return 0u;
    if (distribution == kDistributionPingPong) {
        uint cycle = 2u * n - 2u;
        uint q = m % cycle;
        return q >= n ? cycle - q : q;
    }
    if (distribution == kDistributionShuffled) return PermuteIndex(m % n, n, (m / n) * 0x9E3779B9u ^ seed);
    return m % n;
}

// The direction e stepped about the axis k: a Fan turns it by theta, a Ring or Cap puts it at the
// polar angle (cosine c, sine s) and azimuth theta.
vec3 FanDirection(vec3 e, vec3 k, float theta) {
    vec3 ke = vec3(k.y * e.z - k.z * e.y, k.z * e.x - k.x * e.z, k.x * e.y - k.y * e.x);
    float ct = cos(theta), st = sin(theta);
    return vec3(e.x * ct + ke.x * st, e.y * ct + ke.y * st, e.z * ct + ke.z * st);
}
vec3 RingDirection(vec3 e, vec3 k, float theta, float c, float s) {
    vec3 ke = vec3(k.y * e.z - k.z * e.y, k.z * e.x - k.x * e.z, k.x * e.y - k.y * e.x);
    float ct = cos(theta), st = sin(theta);
    return vec3(e.x * c + (k.x * ct - ke.x * st) * s, e.y * c + (k.y * ct - ke.y * st) * s, e.z * c + (k.z * ct - ke.z * st) * s);
}

// The emission direction e of particle k of its run stepped by the emitter's divisions.
vec3 StepDirection(uint block, vec3 e, uint k, uint step_start, uint x) {
    uint divisions = Word(block + 74u), distributions = Word(block + 75u);
    uint n = divisions & 0xFFFFu;
    uint step_flags = (distributions >> 4) & 0xFu;
    uint m = (step_flags & 0x1u) != 0u ? k : k + step_start;
    uint i = StepIndex(m, n, distributions & 3u, Word(block + 76u));
    float range = WordFloat(block + 71u), jitter_share = WordFloat(block + 72u);
    vec3 axis = GenVec3(block + 68u);
    if ((step_flags & 0x4u) != 0u) {
        float h = n >= 2u ? (1.0 - cos(range * 0.5)) / float(n) : 0.0;
        float c = 1.0 - (float(i) + 0.5) * h;
        float s2 = 1.0 - c * c;
        vec3 d = RingDirection(e, axis, float(i) * kGoldenAngle, c, s2 > 0.0 ? sqrt(s2) : 0.0);
        float half_angle = 0.5 * jitter_share * sqrt(kTwoPi * h);
        if (half_angle != 0.0) {
            d = VectorInCone(NormalizeExact(d), 1.0 - SpawnChannel(x, kChannelConeCosine) * (1.0 - cos(half_angle)),
                             kTwoPi * SpawnChannel(x, kChannelConeAzimuth));
        }
        return d;
    }
    float count = float(n > 1u ? n : 1u);
    bool is_ring = (step_flags & 0x2u) != 0u;
    float step, start;
    if (is_ring) {
        step = kTwoPi / count;
        start = 0.0;
    } else if (range >= kFullCircleRange) {
        step = range / count;
        start = 0.0;
    } else if (n < 2u) {
        step = 0.0;
        start = 0.0;
    } else {
        step = range / float(n - 1u);
        start = -range * 0.5;
    }
    float theta = float(i) * step + start;
    float jitter = 0.5 * step * jitter_share;
    if (jitter > 0.0) theta += (2.0 * SpawnChannel(x, kChannelEmissionJitter) - 1.0) * jitter;
    if (!is_ring) return FanDirection(e, axis, theta);
    return RingDirection(e, axis, theta, cos(range * 0.5), sin(range * 0.5));
}

// The stepped roll angle of particle k of its run.
float RollStep(uint block, uint k, uint step_start, uint x) {
    uint d = Word(block + 74u) >> 16, distributions = Word(block + 75u);
    uint m = (distributions & 0x100u) != 0u ? k : k + step_start;
    uint i = StepIndex(m, d, (distributions >> 2) & 3u, Word(block + 76u));
    float r = WordFloat(block + 18u);
    float step, angle;
    if (r >= kFullCircleRange) {
        step = r / float(d > 1u ? d : 1u);
        angle = float(i) * step;
    } else if (d >= 2u) {
        step = r / float(d - 1u);
        angle = float(i) * step;
    } else {
        step = 0.0;
        angle = r * 0.5;
    }
    float jitter = 0.5 * step * WordFloat(block + 73u);
    if (jitter > 0.0) angle += (2.0 * SpawnChannel(x, kChannelRollJitter) - 1.0) * jitter;
    return angle;
}

// The base direction on an emission shape by the emitter's direction mode, before its orientation.
vec3 ShapeBaseDirection(uint block, uint j, vec3 o, ShapePoint shape, vec3 size) {
    uint type = Word(block + 51u), mode = Word(block + 63u);
    vec3 p = (o + shape.point) + GenVec3(block + 60u);
    if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0) p = size;
    vec3 base = vec3(0.0, 1.0, 0.0);
    if (mode == kDirectionOutwards) base = NormalizeExact(p);
    else if (mode == kDirectionInwards) base = NormalizeExact(-p);
    else if (mode == kDirectionBothWays) base = ((j + Word(block + 45u)) & 1u) != 0u ? NormalizeExact(p) : NormalizeExact(-p);
    else if (mode == kDirectionSurface) {
        if (type == kEmissionEllipse || type == kEmissionCylinder) {
            vec3 s = o + shape.point;
            vec3 n = vec3(GradientComponent(s.x, size.x), GradientComponent(s.y, size.y), GradientComponent(s.z, size.z));
            if (type == kEmissionCylinder) n.y = 0.0;
            float length = 1.0 / FastInverseSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            base = vec3(n.x / length, n.y / length, n.z / length);
        } else if (type == kEmissionArea && (Word(block + 1u) & kSpawnFillArea) == 0u) {
            base = shape.normal;
        }
    }
    return base;
}

// Generates particle j of the tick from the spawn block at 64-byte row `block_row` of the frame;
// false when no spawn run holds it (the CPU spawns such a row dead).
bool GenerateSpawn(uint block_row, uint j, inout Particle p, inout Identity identity, out vec4 noise, out vec4 spin) {
    uint block = (push.tick_index + block_row) * 16u;
    uint flags = Word(block + 1u), runs = Word(block + 3u);
    uint run = 0xFFFFFFFFu;
    for (uint r = 0u; r < runs; ++r) {
        uint at = (push.tick_index + block_row + 5u + r) * 16u;
        uint first = Word(at + 1u), count = Word(at + 2u);
        if (j >= first && j - first < count) {
            run = at;
            break;
        }
    }
    noise = vec4(0.0);
    spin = vec4(0.0);
    if (run == 0xFFFFFFFFu) {
        p.flags = kSkipped;
        return false;
    }
    uint multipliers = Word(run + 3u);
    bool has_multipliers = multipliers != 0xFFFFFFFFu;
    uint mult = (push.tick_index + multipliers) * 16u;
    bool relative = (flags & kSpawnRelative) != 0u, shaped = (flags & kSpawnShape) != 0u;
    bool rotated = (Word(run + 7u) & kRunRotated) != 0u && !relative;
    vec4 location_rotation = UnpackQuaternion(Word(run + 12u), Word(run + 13u));
    uint run_count = Word(run + 2u);
    uint w = j + Word(block);
    uint x = HashMix32(w);
    uint k = j - Word(run + 1u);

    // Age within the tick and the life, held by the location's life multiplier and the frame rate.
    float frame_length = WordFloat(block + 24u);
    float age = float(k) * frame_length / float(run_count != 0u ? run_count : 1u);
    float life = SpawnChannel(x, kChannelLife) * WordFloat(block + 29u) + WordFloat(block + 28u);
    float inverse_max_age = life > 1.0 ? 1.0 / life : 1.0;
    if (has_multipliers && (Word(run + 7u) & kRunLife) != 0u) {
        inverse_max_age *= WordFloat(mult + 3u);
        float inverse_frame_length = WordFloat(block + 25u);
        if (inverse_frame_length > 0.0) inverse_max_age = min(inverse_max_age, inverse_frame_length);
    }

    // The anchor, splatter and shape point.
    vec3 anchor = vec3(0.0);
    if (!relative) {
        float t = frame_length > 0.0 ? 1.0 - age / frame_length : 1.0;
        anchor = GenVec3(run + 4u) * t + GenVec3(run + 8u) * (1.0 - t);
    }
    vec3 o = vec3(0.0);
    float splatter = WordFloat(block + 11u);
    if (splatter != 0.0) {
        float c = 1.0 - 2.0 * SpawnChannel(x, kChannelSplatterCosine);
        float phi = kTwoPi * SpawnChannel(x, kChannelSplatterAzimuth);
        float rho = pow(SpawnChannel(x, kChannelSplatterRadius), 1.0 / 3.0) * splatter;
        float s2 = 1.0 - c * c;
        float s = s2 < 0.0 ? 0.0 : sqrt(s2);
        o = vec3(s * cos(phi), s * sin(phi), c) * rho;
        if (has_multipliers) o *= WordFloat(mult + 6u);
    }
    vec3 emitter_size = GenVec3(block + 48u);
    vec3 size = emitter_size;
    vec3 location_size = has_multipliers ? GenVec3(mult + 9u) : vec3(1.0);
    if (has_multipliers) size *= location_size;
    ShapePoint shape = ShapePoint(vec3(0.0), vec3(0.0, 1.0, 0.0));
    if (shaped) {
        shape = SpawnShapePoint(block, j, w, x, emitter_size);
        if (has_multipliers) shape.point *= location_size;
    }

    // The position.
    float overall_scale = WordFloat(block + 26u);
    vec3 position;
    if (!shaped) {
        position = relative ? o : (anchor + GenVec3(block + 8u)) + o * overall_scale;
    } else if (relative) {
        position = o + shape.point;
    } else {
        vec4 q = StoredQuaternion(vec4(GenVec3(block + 52u), WordFloat(block + 55u)));
        if (rotated) q = QuaternionProduct(location_rotation, q);
        position = anchor + RotateByQuaternion(q, (o + shape.point) + GenVec3(block + 60u)) * overall_scale;
    }

    // The direction: the emitter's, or the shape's turned by the emission orientation; the cone.
    vec3 direction = GenVec3(block + 4u);
    if (shaped) {
        vec4 orientation = StoredQuaternion(vec4(GenVec3(block + 56u), WordFloat(block + 59u)));
        direction = RotateByQuaternion(orientation, ShapeBaseDirection(block, j, o, shape, size));
    }
    if ((flags & kSpawnEmissionSteps) != 0u) direction = StepDirection(block, direction, k, Word(run + 15u), x);
    if ((flags & kSpawnCone) != 0u) {
        float cone_cos = WordFloat(block + 7u);
        direction = VectorInCone(direction, 1.0 - SpawnChannel(x, kChannelConeCosine) * (1.0 - cone_cos), kTwoPi * SpawnChannel(x, kChannelConeAzimuth));
    }
    direction = direction * FastInverseSqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (rotated) direction = RotateByQuaternion(location_rotation, direction);
    uint packed_direction = Pack10(direction);

    // The spawn impulse along the packed direction, varied.
    vec3 impulse = vec3(0.0);
    float impulse_base = WordFloat(block + 38u), impulse_variation = WordFloat(block + 39u);
    if (impulse_base != 0.0 || impulse_variation != 0.0) {
        float v = float(int(HashMix32(x ^ kImpulseKey))) * exp2(-32.0) * 2.0;
        impulse = UnpackDirection(packed_direction) * (v * impulse_variation + impulse_base);
    }

    // Sizes, weight and velocity, with the location's multipliers.
    float width_draw = SpawnChannel(x, kChannelWidth);
    float width = width_draw * WordFloat(block + 22u) + WordFloat(block + 20u);
    float height = (flags & kSpawnUniformSize) != 0u ? width_draw * WordFloat(block + 22u) + WordFloat(block + 21u)
                                                     : SpawnChannel(x, kChannelHeight) * WordFloat(block + 23u) + WordFloat(block + 21u);
    float weight = 0.0;
    float base_weight = WordFloat(block + 30u), weight_variation = WordFloat(block + 31u);
    if (base_weight != 0.0) {
        weight = base_weight;
        if (weight_variation > 0.0) weight += (2.0 * SpawnChannel(x, kChannelWeight) - 1.0) * weight_variation;
    }
    float velocity = WordFloat(block + 27u);
    // Roll, pitch and yaw spins (pitch and yaw only for 3D billboards).
    spin.x = (2.0 * SpawnChannel(x, kChannelRollSpin) - 1.0) * WordFloat(block + 35u) + WordFloat(block + 32u);
    if ((flags & kSpawnBillboard3D) != 0u) {
        spin.y = (2.0 * SpawnChannel(x, kChannelPitchSpin) - 1.0) * WordFloat(block + 36u) + WordFloat(block + 33u);
        spin.z = (2.0 * SpawnChannel(x, kChannelYawSpin) - 1.0) * WordFloat(block + 37u) + WordFloat(block + 34u);
    }
    if (has_multipliers) {
        spin *= WordFloat(mult + 4u);
        width *= WordFloat(mult);
        height *= WordFloat(mult + 1u);
        weight *= WordFloat(mult + 7u);
        velocity *= WordFloat(mult + 2u);
    }

    // The rotation word: three packed angles in 3D, else the roll's float bits.
    uint rotation_word;
    if ((flags & kSpawnBillboard3D) == 0u) {
        float roll = WordFloat(block + 18u);
        if ((flags & kSpawnFixedRoll) == 0u) roll *= SpawnChannel(x, kChannelRoll);
        if ((flags & kSpawnRollSteps) != 0u) roll = RollStep(block, k, Word(run + 15u), x);
        if (rotated && (flags & kSpawnRelativeAngle) != 0u) roll += WordFloat(run + 11u);
        rotation_word = floatBitsToUint(roll);
    } else {
        float pitch = WordFloat(block + 16u), yaw = WordFloat(block + 17u), roll = WordFloat(block + 18u);
        if ((flags & kSpawnFixedPitch) == 0u) pitch *= SpawnChannel(x, kChannelPitch);
        if ((flags & kSpawnFixedYaw) == 0u) yaw *= SpawnChannel(x, kChannelYaw);
        if ((flags & kSpawnFixedRoll) == 0u) roll *= SpawnChannel(x, kChannelRoll);
        if (rotated && (flags & kSpawnRelativeAngle) != 0u) {
            vec4 own = QuaternionProduct(QuaternionProduct(vec4(cos(yaw * 0.5), 0.0, sin(yaw * 0.5), 0.0), vec4(cos(pitch * 0.5), sin(pitch * 0.5), 0.0, 0.0)),
                                         vec4(cos(roll * 0.5), 0.0, 0.0, sin(roll * 0.5)));
            vec4 q = QuaternionProduct(vec4(location_rotation.x, -location_rotation.yzw), own);
            float sine = 2.0 * (q.x * q.y - q.z * q.w);
            pitch = asin(clamp(sine, -1.0, 1.0));
            yaw = atan(2.0 * (q.x * q.z + q.y * q.w), 1.0 - 2.0 * (q.y * q.y + q.z * q.z));
            roll = atan(2.0 * (q.x * q.w + q.y * q.z), 1.0 - 2.0 * (q.y * q.y + q.w * q.w));
        }
        rotation_word = Pack10(vec3(pitch * kInverseTwoPi, yaw * kInverseTwoPi, roll * kInverseTwoPi));
    }

    // Noise offsets of the three axes and the noise resolution.
    if ((flags & kSpawnNoiseOffsets) != 0u) {
        for (uint axis = 0u; axis < 3u; ++axis) {
            noise[axis] = SpawnChannel(x, kChannelNoiseX + axis) * WordFloat(block + 40u) + WordFloat(block + 41u) + WordFloat(block + 12u + axis);
            if (has_multipliers) noise[axis] += WordFloat(mult + 8u);
        }
    }
    noise.w = (flags & kSpawnNoise) != 0u ? WordFloat(block + 15u) : 0.0;

    p.position = position;
    p.flags = 0u;
    p.velocity = impulse;
    identity.spare[4] = Word(run); // the location's id
    p.age = age;
    identity.id = x;
    identity.inverse_max_age = inverse_max_age;
    identity.direction = packed_direction;
    identity.base_velocity = velocity;
    identity.base_weight = weight;
    identity.base_width = width;
    identity.base_height = height;
    identity.intensity_factor = has_multipliers ? WordFloat(mult + 5u) : 1.0;
    identity.gradient_position = (flags & kSpawnRandomValue) != 0u ? SpawnChannel(x, kChannelRandomValue) : 0.0;
    identity.rotations = rotation_word;
    identity.image_frame = (flags & kSpawnRandomFrame) != 0u ? SpawnChannel(x, kChannelImageFrame) * WordFloat(block + 19u) : WordFloat(block + 42u);
    return true;
}

void LoadHandedOver(uint row, inout Particle p, inout Identity identity, out vec4 spin) {
    uint at = (push.packed_index + row) * 28u;
    p.position = vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
    p.flags = 0u;
    p.velocity = vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
    p.age = WordFloat(at + 7u);
    identity.id = Word(at + 8u);
    identity.inverse_max_age = WordFloat(at + 9u);
    identity.direction = Word(at + 10u);
    identity.base_velocity = WordFloat(at + 11u);
    identity.base_weight = WordFloat(at + 12u);
    identity.base_width = WordFloat(at + 13u);
    identity.base_height = WordFloat(at + 14u);
    identity.intensity_factor = WordFloat(at + 15u);
    identity.gradient_position = WordFloat(at + 16u);
    identity.rotations = Word(at + 17u);
    identity.image_frame = WordFloat(at + 21u);
    for (uint i = 0u; i < 4u; ++i) identity.spare[i] = Word(at + 24u + i); // noise offsets and resolution
    identity.spare[4] = Word(at + 22u);
    spin = vec4(WordFloat(at + 18u), WordFloat(at + 19u), WordFloat(at + 20u), 0.0);
}

// trunc(v) held to low .. high as the library packs; NaN gives 0.
int TruncHeld(float v, float low, float high) {
    if (isnan(v)) return 0;
    return int(clamp(v, low, high));
}
uint PackPair16(float a, float b, float scale) {
    return (uint(TruncHeld(a * scale, -32768.0, 32767.0)) & 0xFFFFu) | (uint(TruncHeld(b * scale, -32768.0, 32767.0)) << 16);
}
uint PackUnitBytes(float a, float b, float c) {
    return uint(TruncHeld(a * 255.0, 0.0, 255.0)) | (uint(TruncHeld(b * 255.0, 0.0, 255.0)) << 8) | (uint(TruncHeld(c * 255.0, 0.0, 255.0)) << 16);
}
uint PackSignedBytes(vec3 v) {
    return (uint(TruncHeld(v.x * 127.0, -127.0, 127.0)) & 0xFFu) | ((uint(TruncHeld(v.y * 127.0, -127.0, 127.0)) & 0xFFu) << 8) |
           ((uint(TruncHeld(v.z * 127.0, -127.0, 127.0)) & 0xFFu) << 16);
}
uint PackComponents(float low, float high) {
    return (uint(int(clamp(low * 32767.0, -32767.0, 32767.0))) & 0xFFFFu) | (uint(int(clamp(high * 32767.0, -32767.0, 32767.0))) << 16);
}

// The image frame to write for an advanced frame, looped or played once, maybe reversed.
float WrittenFrame(float frame, float end, uint flags) {
    bool reverse = (flags & kEmitterReverse) != 0u;
    if ((flags & kEmitterPlayOnce) != 0u) return reverse ? max(end - frame, 0.0) : min(frame, end);
    float period = end + 1.0;
    float looped = frame - trunc(frame / period) * period;
    return reverse ? end - looped : looped;
}

// Instances placed and turned by the emitter and its spawn locations (below).
vec3 InstancePosition(uint row, float overall_scale, vec3 p, uint id);
vec3 AlignmentVector(uint row, uint id, vec3 direction);
vec4 TurnedBillboard(uint row, uint id, vec4 q);
uint TurnedRoll(uint row, uint id, float roll);

// The particle's 48-byte sprite instance at `slot` of the instance buffer (`last`: the last tick
// record's word). `life` is its life fraction as the last tick began (the library writes instances
// before ageing them); `shown`: it was alive then (a particle whose life ended earlier has no size).
// `captured` is the last word; `linked` marks it as the particle's previous instance.
void WriteInstance(uint row, uint last, uint slot, Particle p, Identity identity, vec4 spin, uint lookup_start, float life, bool shown,
                   uint captured, bool linked) {
    uint flags = Word(row + 6u);
    float x = min(life, 1.0);
    float stretch = LookUp(lookup_start + kStretchLookupRow, life) * WordFloat(row + 14u);
    uint first, second;
    if ((flags & kEmitterBillboard3D) == 0u) {
        // A 2D roll (spun by its graph, turned by the emitter): the library's Euler quaternion of
        // (0, 0, r) has the roll's sine in x; packed (y, z) then (x, w).
        float roll = uintBitsToFloat(identity.rotations);
        if ((flags & kEmitterSpinRoll) != 0u) roll += LookUp(lookup_start + kRollSpinLookupRow, life) * spin.x;
        if ((flags & kEmitterRelativeAngle) != 0u) roll += WordFloat(row + 17u);
        float half_roll = 0.5 * roll;
        first = PackComponents(0.0, 0.0);
        second = PackComponents(sin(half_roll), cos(half_roll));
        if ((flags & kEmitterRelativeAngle) != 0u) {
            uint turned = TurnedRoll(row, identity.spare[4], roll);
            if (turned != kNoIndex) second = turned;
        }
    } else {
        // A 3D billboard: its three packed angles as turns, spun by their graphs.
        vec3 turns = vec3(float((identity.rotations >> 20) & 0x3FFu), float((identity.rotations >> 10) & 0x3FFu), float(identity.rotations & 0x3FFu));
        vec3 angles = (turns * 0.0019569471 - 1.0) * kTwoPi; // pitch, yaw, roll
        if ((flags & kEmitterSpin3D) != 0u) {
            angles.x += LookUp(lookup_start + kPitchSpinLookupRow, life) * spin.y;
            angles.y += LookUp(lookup_start + kYawSpinLookupRow, life) * spin.z;
            angles.z += LookUp(lookup_start + kRollSpinLookupRow, life) * spin.x;
        }
        vec3 sines = sin(angles * 0.5), cosines = cos(angles * 0.5);
        float sa = sines.x, ca = cosines.x, sb = sines.y, cb = cosines.y, sc = sines.z, cc = cosines.z;
        float w = (cc * ca) * cb + (sc * sa) * sb;
        float qx = (sc * ca) * cb - (cc * sa) * sb;
        float qy = (cc * sa) * cb + (sc * ca) * sb;
        float qz = (cc * ca) * sb - (sc * sa) * cb;
        if ((flags & kEmitterRelativeAngle) != 0u) {
            vec4 turned = TurnedBillboard(row, identity.spare[4], vec4(w, qx, qy, qz));
            w = turned.x, qx = turned.y, qy = turned.z, qz = turned.w;
        }
        first = PackComponents(qy, qz);
        second = PackComponents(qx, w);
    }
    float width_value = LookUp(lookup_start + kWidthLookupRow, x);
    float w = identity.base_width * width_value, h;
    if ((flags & kEmitterLifetimeUniformSize) != 0u) {
        h = identity.base_height * width_value;
        if ((flags & kEmitterBaseUniformSize) != 0u) h = min(w, h);
    } else {
        h = identity.base_height * LookUp(lookup_start + kHeightLookupRow, x);
    }
    float overall_scale = WordFloat(last + 6u);
    shown = shown && (flags & kEmitterDoNotRender) == 0u;
    uint size = shown ? PackPair16(w * overall_scale, h * overall_scale, 511.984375) : 0u;
    bool aligned = (flags & (kEmitterAlignVelocity | kEmitterAlignVector)) != 0u;
    uint alignment = aligned ? PackSignedBytes(AlignmentVector(row, identity.spare[4], UnpackDirection(identity.direction))) : 0u;
    float intensity = LookUp(lookup_start + kIntensityLookupRow, life) * WordFloat(row + 13u) * identity.intensity_factor;
    float gradient = (flags & kEmitterRandomColour) != 0u ? identity.gradient_position : LookUp(lookup_start + kGradientLookupRow, life);
    uint colour = PackPair16(intensity, gradient, 255.9921875);
    uint alpha = PackUnitBytes(LookUp(lookup_start + kCurvedAlphaLookupRow, life), LookUp(lookup_start + kAlphaSharpnessLookupRow, life), life);
    float end = clamp(WordFloat(row + 16u), 0.0, float(kMaxFrame));
    uint frame = uint(TruncHeld(WrittenFrame(identity.image_frame, end, flags), 0.0, float(kMaxFrame))) | Word(row + 8u);
    if (linked) frame |= kInstanceLinkMark;
    uint index = push.instance_buffer;
    vec3 drawn_at = InstancePosition(row, overall_scale, p.position, identity.spare[4]);
    instances[nonuniformEXT(index)].quarters[slot * 3u] = uvec4(floatBitsToUint(drawn_at), floatBitsToUint(stretch));
    instances[nonuniformEXT(index)].quarters[slot * 3u + 1u] = uvec4(first, second, size, alignment);
    instances[nonuniformEXT(index)].quarters[slot * 3u + 2u] = uvec4(colour, alpha, frame, captured);
}

// Whether the particle's spawn location (`id`) is still the one in the frame's location rows, and
// its clock at a tick `newer_ms` before the frame was taken: its age less the emitter's spawn delay
// (never below 0), wrapped by the emitter's loop length.
bool LocationClock(uint row, uint id, float newer_ms, out float clock) {
    clock = 0.0;
    uint index = id & 0xFFFFFu;
    if (id == 0xFFFFFFFFu || index >= Word(row + 19u)) return false;
    uint at = (push.location_index + Word(row + 18u) + index) * 8u;
    if (Word(at + 3u) != id) return false;
    float a = (WordFloat(at + 6u) - newer_ms) - WordFloat(row + 30u);
    if (!(a > 0.0)) a = 0.0;
    float loop_length = WordFloat(row + 31u);
    if (loop_length > 0.0) a -= floor(a * (1.0 / loop_length)) * loop_length;
    clock = a;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Forces timed or placed per spawn location: the winds that reach only some locations, and vortex,
// attract and shockwave rows that act in each particle's location frame (an emitter whose forces the
// locations place) or only by its location's clock (a relative emitter). As the library steps them:
// the winds once the location's clock has passed their delay (at once without a location), then the
// position forces summed apart, measured from the particle's place in its location's frame, turned
// back out of it and added only for a particle whose location still lives.
// ------------------------------------------------------------------------------------------------

const uint kEmitterLocationFrames = 0x2000000u;
const uint kEmitterWorldLocationsRotated = 0x1000000u;
const float kLocationRotationScale = 1.0 / 32767.0;

struct LocationFrame {
    bool located;
    float clock;   // the location's wrapped age, ms (0 without a location)
    vec3 position;
    vec4 rotation; // x, y, z, w
};

float LocationComponent(uint bits) { return float(int(bits << 16) >> 16) * kLocationRotationScale; }

LocationFrame FindLocationFrame(uint row, uint id, float newer_ms) {
    LocationFrame frame = LocationFrame(false, 0.0, vec3(0.0), vec4(0.0, 0.0, 0.0, 1.0));
    frame.located = LocationClock(row, id, newer_ms, frame.clock);
    if (!frame.located) return frame;
    uint at = (push.location_index + Word(row + 18u) + (id & 0xFFFFFu)) * 8u;
    frame.position = vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
    uint low = Word(at + 4u), high = Word(at + 5u);
    frame.rotation = vec4(LocationComponent(low), LocationComponent(low >> 16), LocationComponent(high), LocationComponent(high >> 16));
    return frame;
}

// v + 2 u x (w v + u x v) with u = sign (x, y, z): the rotation (sign 1) or its inverse (-1).
vec3 TurnByLocation(vec4 q, float sign, vec3 v) {
    precise float ux = q.x * sign, uy = q.y * sign, uz = q.z * sign;
    precise float tx = q.w * v.x + (uy * v.z - uz * v.y);
    precise float ty = q.w * v.y + (uz * v.x - ux * v.z);
    precise float tz = q.w * v.z + (ux * v.y - uy * v.x);
    precise vec3 turned;
    turned.x = v.x + 2.0 * (uy * tz - uz * ty);
    turned.y = v.y + 2.0 * (uz * tx - ux * tz);
    turned.z = v.z + 2.0 * (ux * ty - uy * tx);
    return turned;
}

// Amplitude x cos and x sin of each lobe's phase at the location's clock, by the library's
// polynomials: from the fluctuation row's phases (words 7, 11, 15), amplitudes (8-10) and speeds
// per ms (12-14).
void LocationLobeTerms(uint at, float clock, out vec3 lc, out vec3 ls) {
    for (uint k = 0u; k < 3u; ++k) {
        float phase = WordFloat(at + 7u + 4u * k);
        precise float g = (0.5 + phase) + WordFloat(at + 12u + k) * clock;
        g = g - floor(g);
        precise float x = (g - 0.5) * 3.1415927;
        precise float x2 = x * x;
        precise float sn = -1.8363e-4 * x2 + 0.00830629;
        sn = sn * x2 + -0.16664824;
        sn = (sn * x2 + 0.9999966) * x;
        precise float cs = -0.0012712094 * x2 + 0.041487746;
        cs = cs * x2 + -0.49991244;
        cs = cs * x2 + 0.9999933;
        float amplitude = WordFloat(at + 8u + k);
        precise float c = amplitude * (1.0 - 2.0 * (sn * sn));
        precise float s = amplitude * (2.0 * (sn * cs));
        lc[k] = c;
        ls[k] = s;
    }
}

// 1 + the three lobes' terms at the unit radial direction n, with lobe terms lc and ls.
float LocationLobeFactor(uint at, vec3 n, vec3 lc, vec3 ls) {
    vec3 u = vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
    vec3 v = vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
    precise float c = (u.x * n.x + u.y * n.y) + u.z * n.z;
    precise float s = (v.x * n.x + v.y * n.y) + v.z * n.z;
    precise float cn = 1.0, sn = 0.0, bc = c, bs = s;
    for (uint k = Word(at + 3u); k != 0u; k >>= 1) {
        if ((k & 1u) != 0u) {
            precise float nc = cn * bc - sn * bs;
            sn = cn * bs + sn * bc;
            cn = nc;
        }
        precise float qc = bc * bc - bs * bs;
        bs = 2.0 * (bc * bs);
        bc = qc;
    }
    precise float c1 = cn * c - sn * s, s1 = cn * s + sn * c;
    precise float c2 = c1 * c - s1 * s, s2 = c1 * s + s1 * c;
    precise float f = 1.0;
    f = f + (lc.x * cn + ls.x * sn);
    f = f + (lc.y * c1 + ls.y * s1);
    f = f + (lc.z * c2 + ls.z * s2);
    return f;
}

bool LocationFramesRotated(uint row) {
    uint flags = Word(row + 6u);
    return (flags & kEmitterLocationFrames) != 0u && (flags & kEmitterWorldLocationsRotated) != 0u;
}

// The particle's place in its (live) location's frame, p itself without frames; the rows of a frame
// are measured from the emitter's place among its locations.
vec3 LocationFramePosition(uint row, LocationFrame frame, vec3 p) {
    if ((Word(row + 6u) & kEmitterLocationFrames) == 0u) return p;
    vec3 q = p - frame.position;
    if (LocationFramesRotated(row)) q = TurnByLocation(frame.rotation, 1.0, q);
    return q;
}

// Adds the tick's location rows' acceleration at position p to a, for a particle of spawn location `id`.
void LocationForces(uint row, uint first_row, uint count, vec3 p, uint id, float newer_ms, inout vec3 a) {
    LocationFrame frame = FindLocationFrame(row, id, newer_ms);
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        if ((kind & kForceFluctuation) != 0u) ++r;
        if ((kind & kForceKindMask) == kForceWind && (kind & kForceDelayed) != 0u) {
            if (!frame.located || WordFloat(at + 3u) <= frame.clock) a += vec3(WordFloat(at + 8u), WordFloat(at + 9u), WordFloat(at + 10u));
        }
    }
    if (!frame.located) return;
    bool rotated = LocationFramesRotated(row);
    vec3 q = LocationFramePosition(row, frame, p);
    vec3 b = vec3(0.0);
    bool any = false;
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        uint fluctuation = kNoIndex;
        if ((kind & kForceFluctuation) != 0u) {
            fluctuation = at + 16u;
            ++r;
        }
        uint type = kind & kForceKindMask;
        if ((kind & kForcePerLocation) == 0u || type == kForceWind || type > kForceShockwave) continue;
        any = true;
        vec3 d = q - vec3(WordFloat(at + 4u), WordFloat(at + 5u), WordFloat(at + 6u));
        float strength = WordFloat(at + 1u), inverse_radius = WordFloat(at + 2u);
        if (type == kForceShockwave) {
            // The front runs on the location's clock; past its limit it no longer acts.
            precise float front = frame.clock * WordFloat(at + 7u) + WordFloat(at + 3u);
            if (front > WordFloat(at + 11u)) continue;
            float s2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
            float inv = InverseLength(s2);
            float t = (front - s2 * inv) * inverse_radius;
            float f = t >= 0.0 ? (ForceProfile(at, t) * strength) * inv : 0.0;
            b += d * f;
            continue;
        }
        // A vortex or attract force acts once the location's clock has passed its delay.
        if (!(WordFloat(at + 3u) <= frame.clock)) continue;
        if (type == kForceAttract) {
            float s2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
            float f = ForceProfile(at, (s2 * InverseLength(s2)) * inverse_radius) * strength;
            b += d * f;
            continue;
        }
        vec3 axis = vec3(WordFloat(at + 8u), WordFloat(at + 9u), WordFloat(at + 10u));
        float h = (axis.x * d.x + axis.y * d.y) + axis.z * d.z;
        vec3 radial = d - axis * h;
        float s2 = (radial.x * radial.x + radial.y * radial.y) + radial.z * radial.z;
        float inv = InverseLength(s2);
        vec3 n = radial * inv;
        float f = ForceProfile(at, (s2 * inv) * inverse_radius) * strength;
        if (fluctuation != kNoIndex) {
            vec3 lc, ls;
            LocationLobeTerms(fluctuation, frame.clock, lc, ls);
            f *= LocationLobeFactor(fluctuation, n, lc, ls);
        }
        float ra = WordFloat(at + 7u), rb = WordFloat(at + 11u);
        b.x += f * ((n.x * ra + (axis.y * n.z - axis.z * n.y)) + axis.x * rb);
        b.y += f * ((n.y * ra + (axis.z * n.x - axis.x * n.z)) + axis.y * rb);
        b.z += f * ((n.z * ra + (axis.x * n.y - axis.y * n.x)) + axis.z * rb);
    }
    if (!any) return;
    if (rotated) b = TurnByLocation(frame.rotation, -1.0, b);
    a += b;
}

// Adds the tick's noise row at position p to a, after every other force as the library adds it. A
// noise timed by the locations' clocks acts once the particle's location clock has passed its delay
// (at once without a live location); a falloff placed per location is measured from the particle's
// place in its location's frame, and leaves a particle without a live location untouched.
void NoiseRowForce(uint row, uint first_row, uint count, vec3 p, uint id, float newer_ms, NoiseParticle noise, inout vec3 a) {
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        if ((kind & kForceFluctuation) != 0u) ++r;
        if ((kind & kForceKindMask) != kForceNoise) continue;
        vec3 falloff_at = p;
        if ((kind & (kForceDelayed | kForcePerLocation)) != 0u) {
            LocationFrame frame = FindLocationFrame(row, id, newer_ms);
            if ((kind & kForceDelayed) != 0u && frame.located && !(WordFloat(at + 3u) <= frame.clock)) continue;
            if ((kind & kForcePerLocation) != 0u) {
                if (!frame.located) continue;
                falloff_at = LocationFramePosition(row, frame, p);
            }
        }
        a += NoiseForce(at, p, falloff_at, noise);
    }
}

// ------------------------------------------------------------------------------------------------
// Instances placed and turned by the emitter and its spawn locations. A relative emitter keeps its
// particles in its own frame; without user spawn locations the instance takes the particle's place
// plus the emitter's handle, turned by the emitter, scaled and set at the emitter's world position.
// A relative emitter at user spawn locations: the instance takes the particle's place
// plus the emitter's offset among its locations, turned by the emitter, then by the particle's
// location (when the set has rotations), scaled and set at the location. A 3D billboard with a
// relative angle is turned by the location and then the emitter (each conjugated); a 2D roll with a
// relative angle at turned locations takes the location's turn about the view axis.
// ------------------------------------------------------------------------------------------------

const uint kEmitterRelativeLocationsRotated = 0x10000u;

// A relative emitter at user spawn locations: its row names locations that are not kind (b)'s.
bool RelativeAtLocations(uint row) { return Word(row + 19u) != 0u && (Word(row + 6u) & kEmitterLocationFrames) == 0u; }

float PackedComponent(uint bits) { return float(int(bits << 16) >> 16) / 32767.0; }

// The location rotation of a live location as (w, x, y, z), divided as the instance writer divides.
bool InstanceLocation(uint row, uint id, out vec3 position, out vec4 rotation) {
    position = vec3(0.0);
    rotation = vec4(1.0, 0.0, 0.0, 0.0);
    float clock;
    if (!LocationClock(row, id, 0.0, clock)) return false;
    uint at = (push.location_index + Word(row + 18u) + (id & 0xFFFFFu)) * 8u;
    position = vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
    uint low = Word(at + 4u), high = Word(at + 5u);
    rotation = vec4(PackedComponent(high >> 16), PackedComponent(low), PackedComponent(low >> 16), PackedComponent(high));
    return true;
}

const uint kEmitterRelativeFrame = 0x8000u;

vec3 InstancePosition(uint row, float overall_scale, vec3 p, uint id) {
    if ((Word(row + 6u) & kEmitterRelativeFrame) != 0u) {
        // A relative emitter at its own place: offset by its handle, turned by it, scaled and set at
        // its world position (its own location row).
        uint at = (push.location_index + Word(row + 18u)) * 8u;
        precise vec3 q = p + vec3(WordFloat(row + 24u), WordFloat(row + 25u), WordFloat(row + 26u));
        q = RotateByQuaternion(StoredQuaternion(vec4(WordFloat(row + 20u), WordFloat(row + 21u), WordFloat(row + 22u), WordFloat(row + 23u))), q);
        precise vec3 world = q * overall_scale + vec3(WordFloat(at), WordFloat(at + 1u), WordFloat(at + 2u));
        return world;
    }
    if (!RelativeAtLocations(row)) return p;
    vec3 place;
    vec4 turn;
    if (!InstanceLocation(row, id, place, turn)) return p;
    precise vec3 q = p + vec3(WordFloat(row + 24u), WordFloat(row + 25u), WordFloat(row + 26u));
    q = RotateByQuaternion(StoredQuaternion(vec4(WordFloat(row + 20u), WordFloat(row + 21u), WordFloat(row + 22u), WordFloat(row + 23u))), q);
    if ((Word(row + 6u) & kEmitterRelativeLocationsRotated) != 0u) q = RotateByQuaternion(turn, q);
    precise vec3 world = q * overall_scale + place;
    return world;
}

const uint kEmitterAlignRelative = 0x20000u;

// The vector an aligned particle is drawn along: its velocity direction, turned by a relative
// emitter, or the emitter's up axis turned by the emitter (whatever its space); either then turned
// by the particle's location when a relative emitter's locations are turned.
vec3 AlignmentVector(uint row, uint id, vec3 direction) {
    uint flags = Word(row + 6u);
    vec4 turn_of_emitter = StoredQuaternion(vec4(WordFloat(row + 20u), WordFloat(row + 21u), WordFloat(row + 22u), WordFloat(row + 23u)));
    if ((flags & kEmitterAlignVector) != 0u) direction = RotateByQuaternion(turn_of_emitter, vec3(0.0, 1.0, 0.0));
    else if ((flags & kEmitterAlignRelative) != 0u) direction = RotateByQuaternion(turn_of_emitter, direction);
    else return direction;
    if (RelativeAtLocations(row) && (Word(row + 6u) & kEmitterRelativeLocationsRotated) != 0u) {
        vec3 place;
        vec4 turn;
        InstanceLocation(row, id, place, turn);
        direction = RotateByQuaternion(turn, direction);
    }
    return direction;
}

// conj(a) x q, a and q as (w, x, y, z).
vec4 ConjugateTimes(vec4 a, vec4 q) {
    precise float aw = a.x, ax = -a.y, ay = -a.z, az = -a.w;
    precise vec4 r;
    r.x = ((aw * q.x - ax * q.y) - ay * q.z) - az * q.w;
    r.y = ((aw * q.y + ax * q.x) + ay * q.w) - az * q.z;
    r.z = ((aw * q.z - ax * q.w) + ay * q.x) + az * q.y;
    r.w = ((aw * q.w + ax * q.z) - ay * q.y) + az * q.x;
    return r;
}

// A relative-angle 3D billboard's quaternion (w, x, y, z) turned back by its location and the emitter.
vec4 TurnedBillboard(uint row, uint id, vec4 q) {
    vec3 place;
    vec4 turn;
    if (RelativeAtLocations(row) && (Word(row + 6u) & kEmitterRelativeLocationsRotated) != 0u) {
        InstanceLocation(row, id, place, turn);
        q = ConjugateTimes(turn, q);
    }
    return ConjugateTimes(StoredQuaternion(vec4(WordFloat(row + 20u), WordFloat(row + 21u), WordFloat(row + 22u), WordFloat(row + 23u))), q);
}

// A relative-angle roll at a turned location: the packed second word of the roll about the view
// axis combined with the location's x and w, or 0xFFFFFFFF when the roll is not turned so.
uint TurnedRoll(uint row, uint id, float roll) {
    if (!RelativeAtLocations(row) || (Word(row + 6u) & kEmitterRelativeLocationsRotated) == 0u) return kNoIndex;
    vec3 place;
    vec4 turn;
    InstanceLocation(row, id, place, turn);
    precise float length2 = turn.y * turn.y + turn.x * turn.x;
    precise float norm = 0.999 / sqrt(max(length2, 1e-30));
    float nx = length2 == 0.0 ? 0.0 : turn.y * norm;
    float nw = length2 == 0.0 ? 1.0 : turn.x * norm;
    float s = sin(roll * 0.5), c = cos(roll * 0.5);
    precise float qz = c * nx + s * nw;
    precise float qw = c * nw - s * nx;
    return PackComponents(qz, qw);
}

void main() {
    uint row = push.emitter_row * 32u;
    uint range_start = Word(row), capacity = Word(row + 1u);
    uint first_tick = Word(row + 2u), tick_count = Word(row + 3u);
    uint oldest_head = Word(row + 4u), live_slots = Word(row + 5u);
    uint lookup_start = Word(row + 7u);
    uint k = gl_GlobalInvocationID.x;
    if (k >= live_slots || capacity == 0u) return;
    uint position_in_range = (oldest_head + k) % capacity;
    uint slot = range_start + position_in_range;

    Particle p = particles[nonuniformEXT(push.pool_particles)].rows[slot];
    Identity identity = identities[nonuniformEXT(push.pool_identities)].rows[push.region2 + slot];
    vec4 spin = spins[nonuniformEXT(push.pool_spare)].rows[push.region3 + slot]; // roll, pitch and yaw spins
    float life_seen = 0.0;  // the life fraction the last tick's instance shows
    bool alive_in_tick = false;
    for (uint t = 0u; t < tick_count; ++t) {
        alive_in_tick = false;
        uint at = (push.tick_index + first_tick + t) * 16u;
        uint head = Word(at), alive = Word(at + 1u), added = Word(at + 2u), first_row = Word(at + 3u);
        float delta_ms = WordFloat(at + 4u), delta_s = WordFloat(at + 5u);
        float overall_scale = WordFloat(at + 6u), adjuster = WordFloat(at + 7u);
        float drag = WordFloat(at + 8u), drag_integral = WordFloat(at + 9u);
        float drag_variation = WordFloat(at + 10u), drag_variation_integral = WordFloat(at + 11u);
        uint first_force = Word(at + 12u), force_count = Word(at + 13u), tick_flags = Word(at + 14u);

        uint offset = (position_in_range + capacity - head) % capacity;
        if (offset >= alive) continue; // retired, or not yet added
        if (offset >= alive - added) {
            if ((tick_flags & kTickHasSpawnBlock) != 0u) {
                vec4 noise;
                if (!GenerateSpawn(first_row, offset - (alive - added), p, identity, noise, spin)) continue; // spawned dead
                for (uint i = 0u; i < 4u; ++i) identity.spare[i] = floatBitsToUint(noise[i]);
            } else {
                LoadHandedOver(first_row + offset - (alive - added), p, identity, spin);
            }
        }
        if ((p.flags & kSkipped) != 0u) continue;
        alive_in_tick = true;

        // The velocity step.
        float x = p.age * identity.inverse_max_age;
        life_seen = x;
        float speed = LookUp(lookup_start + kVelocityLookupRow, x) * identity.base_velocity;
        float weight = LookUp(lookup_start + kWeightLookupRow, x) * identity.base_weight;
        vec3 direction = UnpackDirection(identity.direction);
        NoiseParticle noise;
        noise.velocity = p.velocity;
        noise.age = p.age;
        noise.age_fraction = x;
        noise.id = identity.id;
        noise.offset = vec3(uintBitsToFloat(identity.spare[0]), uintBitsToFloat(identity.spare[1]), uintBitsToFloat(identity.spare[2]));
        noise.resolution = uintBitsToFloat(identity.spare[3]);
        noise.overall_scale = overall_scale;
        noise.emitter_row = row;
        noise.lookup_start = lookup_start;
        vec3 force = SummedForces(first_force, force_count, p.position);
        LocationForces(row, first_force, force_count, p.position, identity.spare[4], WordFloat(at + 15u), force);
        NoiseRowForce(row, first_force, force_count, p.position, identity.spare[4], WordFloat(at + 15u), noise, force);
        float share = delta_ms > 0.0 ? min(p.age / delta_ms, 1.0) : 1.0;
        vec3 target = direction * speed + force - vec3(0.0, weight, 0.0);
        if ((Word(row + 6u) & kEmitterDragVariation) != 0u) {
            // Each particle's drag lies between the emitter's and that of its drag plus variation.
            float u = 2.0 * IdSignedUnit(identity.id, kDragVariationKey) * 0.5 + 0.5;
            drag += u * drag_variation;
            drag_integral += u * drag_variation_integral;
        }
        float gain = drag_integral * share;
        float keep = 1.0 - share * drag;
        p.velocity = target * gain + p.velocity * keep;

        // The position step, then ageing.
        float step = delta_s * adjuster * share * overall_scale;
        p.position += p.velocity * step;
        p.age += delta_ms;
        identity.image_frame += WordFloat(row + 15u) * delta_s;
        if (p.age * identity.inverse_max_age >= 1.0) p.flags |= kSkipped;
    }
    // The instance of a slot the last tick counts as alive.
    if (push.instance_buffer != kNoIndex && tick_count > 0u) {
        uint last = (push.tick_index + first_tick + tick_count - 1u) * 16u;
        uint offset = (position_in_range + capacity - Word(last)) % capacity, alive = Word(last + 1u);
        if (offset < alive) {
            // Among the last frame's instances unless added since; there it stood behind the
            // particles retired since.
            uint own = Word(row + 9u) + offset;
            bool linked = (Word(row + 6u) & kEmitterPreviousFrame) != 0u && offset + Word(row + 12u) < alive;
            uint captured = linked ? Word(row + 10u) + offset + Word(row + 11u) : own;
            WriteInstance(row, last, own - push.instance_start, p, identity, spin, lookup_start, life_seen, alive_in_tick, captured, linked);
        }
    }
    particles[nonuniformEXT(push.pool_particles)].rows[slot] = p;
    identities[nonuniformEXT(push.pool_identities)].rows[push.region2 + slot] = identity;
    spins[nonuniformEXT(push.pool_spare)].rows[push.region3 + slot] = spin;
}

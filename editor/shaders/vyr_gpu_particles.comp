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
//
// The pool (binding 5): region 1 holds 32-byte records (position, flags, velocity, age in ms), region
// 2 64-byte records whose first word is the particle id followed by what the steps read, region 3 is
// spare. Region 2 keeps, behind the id, what the instance needs of the packed particle (base sizes,
// intensity factor, gradient position, roll and image frame). The upload block (binding 5) holds the 128-byte emitter rows, then the 64-byte tick and
// spawn rows, the packed spawn locations and the 112-byte packed particles at the offsets the push
// constants give. The graph lookups (binding 5) are the library's 48-byte compute-node rows.
//
// Not simulated here yet (such emitters do not match the CPU): particles the GPU would generate from
// a spawn block, noise and delayed forces, forces placed at each spawn location, vortex fluctuation, curved or eased velocity and
// weight graphs, spawn impulse and single-shot lives; instances of relative emitters,
// spinning or 3D billboards and ordered effects.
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
    uint spare[5];
};

struct ComputeNode {
    float start, control_1, control_2, end;
    float frequency, amplitude, offset_x, offset_y;
    uint easing, flags, zero_a, zero_b;
};

layout(std430, set = 0, binding = 5) buffer Particles { Particle rows[]; } particles[];
layout(std430, set = 0, binding = 5) buffer Identities { Identity rows[]; } identities[];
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
const uint kStretchLookupRow = 11u;
// Emitter row flags the instance reads.
const uint kEmitterRandomColour = 0x8u;
const uint kEmitterLifetimeUniformSize = 0x10u;
const uint kEmitterBaseUniformSize = 0x20u;
const uint kEmitterDoNotRender = 0x40u;
const uint kEmitterPlayOnce = 0x800u;
const uint kEmitterReverse = 0x1000u;
const uint kEmitterAlignVelocity = 0x2u;
const uint kEmitterDragVariation = 0x2000u;
const uint kDragVariationKey = 0x9E3779B9u; // the hash key of a particle's drag share
const uint kNoIndex = 0xFFFFFFFFu;
const uint kMaxFrame = 0x7FFFu;

uint Word(uint at) { return upload[nonuniformEXT(push.upload_rows)].words[at]; }
float WordFloat(uint at) { return uintBitsToFloat(Word(at)); }

vec3 UnpackDirection(uint packed) {
    return vec3(float((packed >> 20) & 0x3FFu), float((packed >> 10) & 0x3FFu), float(packed & 0x3FFu)) * kDirectionScale - 1.0;
}

// A two-node graph at fraction x as the CPU's lookups give it: constant easing holds the first
// value; every other graph is sampled as a straight line between its two values.
float LookUp(uint row, float x) {
    ComputeNode node = lookups[nonuniformEXT(push.lookup_buffer)].rows[row];
    if (node.easing == kEasingConstant) return node.start;
    return node.start + (node.end - node.start) * x;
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

// The acceleration of a tick's force rows at position p, summed in the library's order: the wind
// rows, then vortex, attract and shockwave rows as the recorder wrote them.
vec3 SummedForces(uint first_row, uint count, vec3 p) {
    vec3 a = vec3(0.0);
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        if ((kind & kForceFluctuation) != 0u) ++r; // its fluctuation row is not a force of its own
        if ((kind & (kForceDelayed | kForcePerLocation | kForceFluctuation)) != 0u) continue;
        uint type = kind & kForceKindMask;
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

void LoadHandedOver(uint row, inout Particle p, inout Identity identity) {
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

// The particle's 48-byte sprite instance at `slot` of the instance buffer (`last`: the last tick
// record's word). `life` is its life fraction as the last tick began (the library writes instances
// before ageing them); `shown`: it was alive then (a particle whose life ended earlier has no size).
void WriteInstance(uint row, uint last, uint slot, Particle p, Identity identity, uint lookup_start, float life, bool shown) {
    uint flags = Word(row + 6u);
    float x = min(life, 1.0);
    float stretch = LookUp(lookup_start + kStretchLookupRow, life) * WordFloat(row + 14u);
    // A 2D roll that does not spin: the library's Euler quaternion of (0, 0, r) has the roll's sine
    // in x; packed (y, z) then (x, w).
    float half_roll = 0.5 * uintBitsToFloat(identity.rotations);
    uint first = PackComponents(0.0, 0.0);
    uint second = PackComponents(sin(half_roll), cos(half_roll));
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
    uint alignment = (flags & kEmitterAlignVelocity) != 0u ? PackSignedBytes(UnpackDirection(identity.direction)) : 0u;
    float intensity = LookUp(lookup_start + kIntensityLookupRow, life) * WordFloat(row + 13u) * identity.intensity_factor;
    float gradient = (flags & kEmitterRandomColour) != 0u ? identity.gradient_position : LookUp(lookup_start + kGradientLookupRow, life);
    uint colour = PackPair16(intensity, gradient, 255.9921875);
    uint alpha = PackUnitBytes(LookUp(lookup_start + kCurvedAlphaLookupRow, life), LookUp(lookup_start + kAlphaSharpnessLookupRow, life), life);
    float end = clamp(WordFloat(row + 16u), 0.0, float(kMaxFrame));
    uint frame = uint(TruncHeld(WrittenFrame(identity.image_frame, end, flags), 0.0, float(kMaxFrame))) | Word(row + 8u);
    uint index = push.instance_buffer;
    instances[nonuniformEXT(index)].quarters[slot * 3u] = uvec4(floatBitsToUint(p.position), floatBitsToUint(stretch));
    instances[nonuniformEXT(index)].quarters[slot * 3u + 1u] = uvec4(first, second, size, alignment);
    instances[nonuniformEXT(index)].quarters[slot * 3u + 2u] = uvec4(colour, alpha, frame, slot);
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
                p.flags = kSkipped; // generated on the GPU: not simulated here yet
                identity.id = 0xFFFFFFFFu;
                continue;
            }
            LoadHandedOver(first_row + offset - (alive - added), p, identity);
        }
        if ((p.flags & kSkipped) != 0u) continue;
        alive_in_tick = true;

        // The velocity step.
        float x = p.age * identity.inverse_max_age;
        life_seen = x;
        float speed = LookUp(lookup_start + kVelocityLookupRow, x) * identity.base_velocity;
        float weight = LookUp(lookup_start + kWeightLookupRow, x) * identity.base_weight;
        vec3 direction = UnpackDirection(identity.direction);
        vec3 force = SummedForces(first_force, force_count, p.position);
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
        uint offset = (position_in_range + capacity - Word(last)) % capacity;
        if (offset < Word(last + 1u)) WriteInstance(row, last, Word(row + 9u) - push.instance_start + offset, p, identity, lookup_start, life_seen, alive_in_tick);
    }
    particles[nonuniformEXT(push.pool_particles)].rows[slot] = p;
    identities[nonuniformEXT(push.pool_identities)].rows[push.region2 + slot] = identity;
}

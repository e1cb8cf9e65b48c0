#version 450
// "simulate_particles": the GPU particles of one emitter row of a stage's GPU particle frame, one
// invocation per slot of the row's live range (oldest head onward). Each invocation replays the
// frame's tick records in order, the way the particle library's CPU simulation runs a tick:
// particles handed over in a tick are loaded from their packed rows, then every live particle gets
// the velocity step (velocity and weight graphs at its life fraction, summed wind, drag), the
// position step and its ageing; a particle whose life is over is marked skipped (flags bit 0).
//
// The pool (binding 5): region 1 holds 32-byte records (position, flags, velocity, age in ms), region
// 2 64-byte records whose first word is the particle id followed by what the steps read, region 3 is
// spare. The upload block (binding 5) holds the 128-byte emitter rows, then the 64-byte tick and
// spawn rows, the packed spawn locations and the 112-byte packed particles at the offsets the push
// constants give. The graph lookups (binding 5) are the library's 48-byte compute-node rows.
//
// Not simulated here yet (such emitters do not match the CPU): particles the GPU would generate from
// a spawn block, attract, vortex, shockwave, noise and delayed forces, curved or eased velocity and
// weight graphs, drag variation, spawn impulse and single-shot lives.
#extension GL_EXT_nonuniform_qualifier : require

layout(local_size_x = 256) in;

layout(push_constant) uniform SimulationPush {
    uint emitter_row;
    uint pool_particles;  // the pool's storage index, once per view
    uint pool_identities;
    uint pool_spare;
    uint instance_buffer; // the instance layer's vertex descriptor (not written yet)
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
    uint zero;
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
    uint spare[11];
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

const uint kSkipped = 0x1u;             // region-1 flag: no live particle in the slot
const uint kTickHasSpawnBlock = 0x1u;   // tick record flag: the GPU generates the tick's particles
const uint kForceKindMask = 0xFFu;
const uint kForceWind = 0u;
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

// The summed wind of a tick's force rows.
vec3 SummedWind(uint first_row, uint count) {
    vec3 wind = vec3(0.0);
    for (uint r = 0u; r < count; ++r) {
        uint at = (push.tick_index + first_row + r) * 16u;
        uint kind = Word(at);
        if ((kind & kForceKindMask) != kForceWind || (kind & kForceDelayed) != 0u) continue;
        wind += vec3(WordFloat(at + 8u), WordFloat(at + 9u), WordFloat(at + 10u));
    }
    return wind;
}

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
    for (uint t = 0u; t < tick_count; ++t) {
        uint at = (push.tick_index + first_tick + t) * 16u;
        uint head = Word(at), alive = Word(at + 1u), added = Word(at + 2u), first_row = Word(at + 3u);
        float delta_ms = WordFloat(at + 4u), delta_s = WordFloat(at + 5u);
        float overall_scale = WordFloat(at + 6u), adjuster = WordFloat(at + 7u);
        float drag = WordFloat(at + 8u), drag_integral = WordFloat(at + 9u);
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

        // The velocity step.
        float x = p.age * identity.inverse_max_age;
        float speed = LookUp(lookup_start + kVelocityLookupRow, x) * identity.base_velocity;
        float weight = LookUp(lookup_start + kWeightLookupRow, x) * identity.base_weight;
        vec3 direction = UnpackDirection(identity.direction);
        vec3 force = SummedWind(first_force, force_count);
        float share = delta_ms > 0.0 ? min(p.age / delta_ms, 1.0) : 1.0;
        vec3 target = direction * speed + force - vec3(0.0, weight, 0.0);
        float gain = drag_integral * share;
        float keep = 1.0 - share * drag;
        p.velocity = target * gain + p.velocity * keep;

        // The position step, then ageing.
        float step = delta_s * adjuster * share * overall_scale;
        p.position += p.velocity * step;
        p.age += delta_ms;
        if (p.age * identity.inverse_max_age >= 1.0) p.flags |= kSkipped;
    }
    particles[nonuniformEXT(push.pool_particles)].rows[slot] = p;
    identities[nonuniformEXT(push.pool_identities)].rows[push.region2 + slot] = identity;
}

// Path sets: binding, upkeep and instance rotations of a Path emitter's groups of path instances.

#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "spawn/path_emission.h"
#include "spawn/path_sets.h"
#include "spawn/spawn_frame.h"
#include "spawn/spawn_sequences.h"

// Sums and products wrap modulo 2^64. The constant added first keeps an input of 0 from mapping to
// 0, since the shifts and multiplications alone would leave it there.
uint64_t vyr__mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// The result is at least 1, so callers may divide by it. Without a rotation range the single slot
// still carries the progress of a grid walk.
uint32_t vyr__path_slots_per_set(const vyr_particle_emitter_state_s* emitter, const vyr_emitter_path_s* path) {
    if (!(emitter->state_flags & vyr_state_path_rotation_range)) return 1;
    const uint32_t d = path->maximum_active_paths;
    if (d == 0) return 1;
    return d < VYR_MAX_PATH_SLOTS_PER_SET ? d : VYR_MAX_PATH_SLOTS_PER_SET;
}

void vyr__reset_path_set(vyr_path_set_s* set, vyr_path_slot_s* first, uint32_t count) {
    set->cursor = 0;
    set->active_count = 0;
    set->clock = 0.0;
    // Slots go back to not started, so the next refresh begins them anew; until then take_slot
    // finds nothing valid in the set.
    for (uint32_t j = 0; j < count; j++) first[j] = {VYR_PACKED_IDENTITY_ROTATION, VYR_PATH_SLOT_NOT_STARTED, 0.0f};
}

vyr_path_set_s* vyr__get_path_set(vyr_particle_emitter_state_s* emitter, const vyr_emitter_path_s* path, uint32_t set_index, uint32_t key,
                                  const vyr_random_s* random) {
    const uint32_t d = vyr__path_slots_per_set(emitter, path);
    // Set k's slots begin at k x d, so a changed d would misplace every set. Both arrays are
    // emptied, and each set is bound again when next asked for.
    if (d != emitter->path_slots_per_set) {
        emitter->path_sets.clear();
        emitter->path_slots.clear();
        emitter->path_slots_per_set = d;
    }
    // Computed in 64 bits so that a large set index can't wrap past the limit. With d = 4096,
    // index 255 needs exactly 1048576 slots and fits, while index 256 is refused.
    const uint64_t needed_slots = ((uint64_t)set_index + 1) * d;
    if (needed_slots > VYR_MAX_PATH_SLOTS_PER_EMITTER) return nullptr;
    if (set_index >= emitter->path_sets.size) {
        const uint32_t old_sets = emitter->path_sets.size;
        emitter->path_sets.resize(set_index + 1);
        // The unbound key makes the comparison below fail on first use, so a new set gets its seed
        // and its zero-filled slots are reset before they are used.
        for (uint32_t s = old_sets; s <= set_index; s++) emitter->path_sets.data[s] = {VYR_PATH_SET_UNBOUND, 0, 0, 0, 0.0};
    }
    if (needed_slots > emitter->path_slots.size) {
        const uint32_t old_slots = emitter->path_slots.size;
        emitter->path_slots.resize((uint32_t)needed_slots);
        for (uint32_t s = old_slots; s < (uint32_t)needed_slots; s++) emitter->path_slots.data[s] = {0, 0, 0.0f};
    }

    vyr_path_set_s* set = &emitter->path_sets.data[set_index];
    if (set->key == key) return set;
    set->key = key;
    set->seed = (uint32_t)vyr__mix64((((uint64_t)set_index << 32) | key) ^ random->seeds[0]);
    vyr__reset_path_set(set, &emitter->path_slots.data[(size_t)set_index * d], d);
    return set;
}

void vyr__refresh_path_set(vyr_path_set_s* set, vyr_path_slot_s* first, uint32_t count, const vyr_emitter_path_s* path, bool compute_rotations,
                           bool keep_slots, float start_progress) {
    const uint32_t limit = compute_rotations ? path->maximum_path_cycles : 0;
    const double stagger = path->path_rotation_stagger;
    const double lifetime = path->path_rotation_lifetime;
    set->active_count = 0;
    for (uint32_t j = 0; j < count; j++) {
        vyr_path_slot_s* slot = &first[j];
        const double start = (double)j * stagger;
        // Slot j waits until j x stagger. With a stagger of 500 and a clock of 1200, slots 0 to 2
        // have started and slot 3 waits for 1500, uncounted.
        if (set->clock < start) continue;
        if (keep_slots) {
            // Only the start happens here. Afterwards the spawn step owns the slot's progress and
            // instance, which a refresh must not overwrite, so the rotation lifetime plays no
            // part.
            if (slot->instance == VYR_PATH_SLOT_NOT_STARTED) {
                slot->instance = j;
                slot->progress = start_progress;
                if (compute_rotations && (limit == 0 || j < limit)) {
                    slot->rotation = vyr__pack16bit_quaternion_for_gpu(vyr__path_instance_rotation(path, set->seed, j, j));
                }
            }
        } else {
            uint32_t instance = j;
            if (lifetime > 0.0) {
                const double cycles = floor((set->clock - start) / lifetime);
                // Slot j steps through instances j, j + count, j + 2 x count, so no two slots
                // share one. With j = 1, count = 4, start 500, lifetime 2000 and clock 5000,
                // floor(2.25) = 2 cycles give instance 9.
                const double renewed = (double)j + (double)count * cycles;
                // Capped before the cast, because converting a double beyond the uint32_t range is
                // undefined.
                instance = renewed < 4294967294.0 ? (uint32_t)renewed : 0xFFFFFFFEu;
            }
            if (instance != slot->instance) {
                slot->instance = instance;
                if (compute_rotations && (limit == 0 || instance < limit)) {
                    slot->rotation = vyr__pack16bit_quaternion_for_gpu(vyr__path_instance_rotation(path, set->seed, j, instance));
                }
            }
        }
        // A slot past the cycle limit keeps its instance number but isn't counted, matching
        // slot_valid, which gives it no particles.
        if (limit == 0 || slot->instance < limit) set->active_count++;
    }
}

vyr_quaternion_t vyr__path_instance_rotation(const vyr_emitter_path_s* path, uint32_t seed, uint32_t slot, uint32_t instance) {
    // A generator of the instance's own, so that an instance keeps its rotation whenever it is made.
    vyr_random_s random;
    // The forced low bit keeps this word non-zero, so the generator never starts from an all-zero
    // state.
    const uint64_t s0 = vyr__mix64(((uint64_t)instance << 32) | seed) | 1u;
    const uint64_t t = vyr__mix64(((uint64_t)seed << 32) | instance);
    const uint64_t u = t ^ (t << 23);
    random.seeds[0] = s0;
    random.seeds[1] = u ^ s0 ^ (u >> 18) ^ (s0 >> 5);

    const float range = path->path_rotation_range;
    const float pitch = path->path_rotation_pitch;
    const float yaw = path->path_rotation_yaw;
    if (path->rotation_steps.distribution == vyr_angle_distribution_random) {
        return vyr__get_path_rotation_3d(&random, range, pitch, yaw, (path->flags & VYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0);
    }
    vyr_angle_step_iterator_s steps;
    // With the flag, all instances of a slot begin at the same step: slot 1 of 4 uses 1 for
    // instances 1, 5 and 9. Without it, each begins at its own number.
    const uint32_t start = (path->rotation_steps.flags & 0x1u) ? slot : instance;
    vyr__begin_angle_steps(&steps, &path->rotation_steps, range, yaw, start, seed);
    const float theta = vyr__next_angle_step(&steps, &random);
    return vyr__path_turn(theta, pitch);
}

float vyr__refresh_spawn_path_set(vyr_particle_emitter_state_s* emitter, const vyr_shared_emitter_properties_s* shared, vyr_random_s* random,
                                  uint32_t set_index, uint32_t key, double time, bool location_clock) {
    const vyr_emitter_path_s* path = emitter->descriptor ? vyr__get_path(emitter->descriptor) : nullptr;
    if (!vyr__path_is_usable(path)) return 0.0f;
    // Binding comes before the clock moves, since a new key resets the clock. It may also change
    // the slots per set and resize the arrays, so the count and slot pointer are read afterwards.
    vyr_path_set_s* set = vyr__get_path_set(emitter, path, set_index, key, random);
    if (!set) return 0.0f;
    const uint32_t d = emitter->path_slots_per_set;
    vyr_path_slot_s* first = &emitter->path_slots.data[(size_t)set_index * d];
    if (location_clock) {
        // The reset zeroes the clock, so it must precede the assignment.
        if (set->clock > time) vyr__reset_path_set(set, first, d);
        set->clock = time;
    } else {
        set->clock += time;
    }

    const uint32_t a = emitter->common.state_flags;
    const bool keep = (a & VYR_STATE_SPAWN_ON_GRID) && !(a & VYR_STATE_GRID_SPAWN_RANDOM);
    const float nodes = (float)(path->path_node_count - 3);
    // Starts lie one step outside the walk because take_slot moves before it reads. With 7 nodes
    // (4 segments) and 4 grid rows, a clockwise walk goes from -0.25 to 0 and the other from 4 to
    // 3.75.
    float start_progress = nodes;
    if (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) {
        start_progress = -1.0f / (float)vyr__spawn_grid_count(shared ? shared->grid_rows : 1.0f);
    }
    vyr__refresh_path_set(set, first, d, path, (emitter->state_flags & vyr_state_path_rotation_range) != 0, keep, start_progress);
    return (float)set->active_count / (float)d;
}
